// keran-jobqueue processes sharing the job queue of one database on a PostgreSQL server:
// a due job runs once however many runners poll, a runner killed during a job leaves
// nothing behind and another runner takes the job, a lost connection stops a runner,
// and sessions racing for a job number get different numbers. Skipped, saying so,
// without a server (KERAN_PG_URL).
#include "tests/engine/jobs/process.h"
#include "tests/engine/plsql/support.h"
#include "tests/tools/server_database.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

using namespace jobs_test;
using namespace plsql_test;
using kdb::Value;

namespace {

using namespace std::chrono_literals;

class JobQueueOnServer : public ::testing::Test {
protected:
    void SetUp() override {
        if (tools_test::adminUrl().empty())
            GTEST_SKIP() << tools_test::kNoServer;
        name = tools_test::uniqueName();
        db = kdb::Database::createOnServer(tools_test::adminUrl(), name, "SysPw1");
        system = db->connect("SYSTEM", "SysPw1");
        runScript(*system, R"(CREATE USER app IDENTIFIED BY AppPw1;
CREATE TABLE app.execucoes (job NUMBER, quando DATE);
CREATE TABLE app.numeros (n NUMBER);
CREATE OR REPLACE PROCEDURE app.marca(p_job IN NUMBER) IS
BEGIN
    INSERT INTO app.execucoes (job, quando) VALUES (p_job, SYSDATE);
END;
/
)");
        app = db->connect("APP", "AppPw1");
        config = dir.path() / "keran.conf";
        {
            std::ofstream out(config);
            out << "[database]\nserver = " << db->url() << "\n[user:SYSTEM]\npassword = SysPw1\n";
        }
        chmod(config.c_str(), 0600);
    }
    void TearDown() override {
        app.reset();
        system.reset();
        db.reset();
        if (!name.empty())
            tools_test::dropServerDatabase(name);
    }
    std::unique_ptr<Process> runner(const std::string& log) {
        return std::make_unique<Process>(
            std::vector<std::string>{KERAN_JOBQUEUE, "--config", config.string(), "--poll-seconds", "0.2"},
            dir.path() / log);
    }
    Value count(const std::string& sql) { return scalar(*system, sql); }

    TempDir dir;
    std::string name;
    std::shared_ptr<kdb::Database> db;
    std::unique_ptr<kdb::Session> system, app;
    fs::path config;
};

TEST_F(JobQueueOnServer, TwoRunnersNeverRunAJobTwice) {
    // Jobs that run once each, long enough for both runners to be busy at once.
    for (int job = 1; job <= 12; ++job)
        app->execute("BEGIN DBMS_JOB.ISUBMIT(" + std::to_string(job) + ", 'app.marca(" + std::to_string(job) +
                     "); DBMS_LOCK.SLEEP(0.3);', SYSDATE, NULL); END;");
    auto a = runner("a.log");
    auto b = runner("b.log");
    ASSERT_TRUE(
        waitFor(*system, "SELECT CASE WHEN COUNT(*) >= 12 THEN 1 ELSE 0 END FROM app.execucoes", 40s));
    ASSERT_TRUE(waitFor(*system, "SELECT CASE WHEN COUNT(*) = 0 THEN 1 ELSE 0 END FROM DBA_JOBS", 10s));
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(a->stop(SIGTERM), 0);
    EXPECT_EQ(b->stop(SIGTERM), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM app.execucoes"), Value(12));
    EXPECT_EQ(count("SELECT COUNT(DISTINCT job) FROM app.execucoes"), Value(12));
    // The queue really was shared: each runner ran some of the jobs.
    const std::string logA = readAll(dir.path() / "a.log"), logB = readAll(dir.path() / "b.log");
    EXPECT_NE(logA.find(") ok"), std::string::npos) << logA;
    EXPECT_NE(logB.find(") ok"), std::string::npos) << logB;
}

TEST_F(JobQueueOnServer, ARunnerKilledDuringAJobLeavesNothingAndAnotherTakesTheJob) {
    app->execute(
        "BEGIN DBMS_JOB.ISUBMIT(3, 'app.marca(3); DBMS_LOCK.SLEEP(2);', SYSDATE, 'SYSDATE + 1'); END;");
    auto first = runner("first.log");
    ASSERT_TRUE(
        waitFor(*system, "SELECT COUNT(*) FROM DBA_JOBS WHERE JOB = 3 AND THIS_DATE IS NOT NULL", 15s));
    // A second runner is already polling when the first one dies.
    auto second = runner("second.log");
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(first->stop(SIGKILL), -1);
    ASSERT_TRUE(
        waitFor(*system, "SELECT COUNT(*) FROM DBA_JOBS WHERE JOB = 3 AND LAST_DATE IS NOT NULL", 20s))
        << readAll(dir.path() / "second.log");
    EXPECT_EQ(count("SELECT COUNT(*) FROM app.execucoes"), Value(1)) << "the killed run left nothing";
    EXPECT_EQ(count("SELECT COUNT(*) FROM DBA_JOBS WHERE JOB = 3 AND THIS_DATE IS NULL AND FAILURES = 0"),
              Value(1));
    EXPECT_EQ(second->stop(SIGTERM), 0);
    EXPECT_NE(readAll(dir.path() / "second.log").find("job 3 (APP) ok"), std::string::npos);
}

TEST_F(JobQueueOnServer, ALostConnectionStopsTheRunnerWithNothingHalfCommitted) {
    app->execute("BEGIN DBMS_JOB.ISUBMIT(5, 'app.marca(5); DBMS_LOCK.SLEEP(2); app.marca(5);', SYSDATE, "
                 "'SYSDATE + 1'); END;");
    auto p = runner("lost.log");
    ASSERT_TRUE(
        waitFor(*system, "SELECT COUNT(*) FROM DBA_JOBS WHERE JOB = 5 AND THIS_DATE IS NOT NULL", 15s));
    // The runner signs in with SYSTEM's login: its sessions (and this test's own) end.
    EXPECT_GE(tools_test::terminateSessions(name, "SYSTEM"), 1);
    EXPECT_EQ(p->waitAtMost(20), 1);
    EXPECT_NE(readAll(dir.path() / "lost.log")
                  .find("keran-jobqueue: ORA-03113: end-of-file on communication channel"),
              std::string::npos)
        << readAll(dir.path() / "lost.log");
    system = db->connect("SYSTEM", "SysPw1");
    EXPECT_EQ(count("SELECT COUNT(*) FROM app.execucoes"), Value(0));
}

TEST_F(JobQueueOnServer, SessionsRacingForAJobNumberGetDifferentNumbers) {
    // Every child waits for the same instant, then submits a job and keeps its number.
    constexpr int racers = 4;
    auto start = std::chrono::system_clock::now() + 800ms;
    std::vector<pid_t> children;
    for (int i = 0; i < racers; ++i) {
        pid_t pid = fork();
        if (pid == 0) {
            int code = 2;
            try {
                auto db2 = kdb::Database::openServer(db->url());
                auto s = db2->connect("APP", "AppPw1");
                std::this_thread::sleep_until(start);
                s->execute("DECLARE j NUMBER; BEGIN DBMS_JOB.SUBMIT(j, 'app.marca(0);', SYSDATE + 1, "
                           "'SYSDATE + 1'); INSERT INTO app.numeros (n) VALUES (j); END;");
                code = 0;
            } catch (...) {
                code = 3;
            }
            _exit(code);
        }
        children.push_back(pid);
    }
    for (pid_t c : children) {
        int status = 0;
        waitpid(c, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(count("SELECT COUNT(DISTINCT n) FROM app.numeros"), Value(racers));
    EXPECT_EQ(count("SELECT COUNT(*) FROM DBA_JOBS"), Value(racers));
}

} // namespace
