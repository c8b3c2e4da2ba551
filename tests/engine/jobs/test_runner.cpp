// The job queue in-process: due jobs in order, outcomes recorded, back-off, broken
// jobs, the job variables of WHAT, and recovery after a dead runner; on a server,
// runners and sessions sharing one queue.
#include "engine/jobs/dbms_job.h"
#include "engine/jobs/queue.h"
#include "engine/jobs/trusted.h"
#include "engine/plsql/catalog.h"
#include "tests/engine/plsql/support.h"

#include "tests/engine/server_database.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

using namespace plsql_test;
using kdb::Value;

namespace {

// Fixture for the in-process tests: a fresh database with user APP, a table app.execucoes,
// app.marca that records the job number it is given, and app.falha that always raises ORA-20050.
// Its storage may be local files or a server, and trusted() and the dead-runner test ask
// db->onServer() to tell which.
class Runner : public ::testing::Test {
protected:
    void SetUp() override {
        if (auto why = serverSkipReason(); !why.empty())
            GTEST_SKIP() << why;
        db = createDatabase(dir.path(), "SysPw1");
        system = db->connect("SYSTEM", "SysPw1");
        runScript(*system, R"(CREATE USER app IDENTIFIED BY AppPw1;
CREATE TABLE app.execucoes (job NUMBER, quando DATE);
CREATE OR REPLACE PROCEDURE app.marca(p_job IN NUMBER) IS
BEGIN
    INSERT INTO app.execucoes (job, quando) VALUES (p_job, SYSDATE);
END;
/
CREATE OR REPLACE PROCEDURE app.falha IS
BEGIN
    RAISE_APPLICATION_ERROR(-20050, 'sem servico');
END;
/
)");
        app = db->connect("APP", "AppPw1");
    }
    // Splices its arguments into an ISUBMIT block, so any quote inside what must already be
    // doubled, and next and interval are SQL text passed as they stand. For example, submit(1,
    // "app.marca(job);", "SYSDATE - 1/1440", "'SYSDATE + 1'") makes job 1 due a minute ago and
    // repeat daily.
    void submit(int job, const std::string& what, const std::string& next, const std::string& interval) {
        app->execute("BEGIN DBMS_JOB.ISUBMIT(" + std::to_string(job) + ", '" + what + "', " + next + ", " +
                     interval + "); END;");
    }
    // Reads one DBA_JOBS column of job n through SYSTEM, so it sees every owner's jobs.
    Value job(int n, const char* column) {
        return scalar(*system,
                      std::string("SELECT ") + column + " FROM DBA_JOBS WHERE JOB = " + std::to_string(n));
    }
    // The runner's way in as a job's owner, on either storage.
    std::unique_ptr<kdb::Session::Impl> trusted(const std::string& user) const {
        return db->onServer() ? kdb::jobs::signInTrustedOnServer(db->url(), "SysPw1", user)
                              : kdb::jobs::signInTrusted(dir.path(), user);
    }
    // The log vector is captured by reference, so it must outlive the returned queue; each line
    // the queue reports is appended to it.
    kdb::jobs::JobQueue queue(std::vector<std::string>& log) {
        return kdb::jobs::JobQueue([this](const std::string& u) { return trusted(u); },
                                   [&log](const std::string& l) { log.push_back(l); });
    }
    TempDir dir;
    std::shared_ptr<kdb::Database> db;
    std::unique_ptr<kdb::Session> system, app;
};

// Only jobs 1 and 2 are due: job 3 is due tomorrow and job 4 is broken. Job 2 is due two minutes
// ago and job 1 one minute ago, so job 2 must be logged first.
TEST_F(Runner, RunsDueUnbrokenJobsInNextDateOrder) {
    submit(1, "app.marca(job);", "SYSDATE - 1/1440", "'SYSDATE + 1'");
    submit(2, "app.marca(job);", "SYSDATE - 2/1440", "NULL");
    submit(3, "app.marca(job);", "SYSDATE + 1", "'SYSDATE + 1'");
    submit(4, "app.marca(job);", "SYSDATE - 3/1440", "'SYSDATE + 1'");
    app->execute("BEGIN DBMS_JOB.BROKEN(4, TRUE, SYSDATE - 3/1440); END;");

    std::vector<std::string> log;
    std::atomic<bool> stop{false};
    auto q = queue(log);
    // runDue returns how many jobs it ran.
    EXPECT_EQ(q.runDue(stop), 2);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_NE(log[0].find("job 2 (APP) ok"), std::string::npos) << log[0];
    EXPECT_NE(log[0].find("removed"), std::string::npos) << log[0];
    EXPECT_NE(log[1].find("job 1 (APP) ok"), std::string::npos) << log[1];

    EXPECT_EQ(scalar(*system, "SELECT COUNT(*) FROM app.execucoes"), Value(2));
    EXPECT_EQ(scalar(*system, "SELECT COUNT(*) FROM DBA_JOBS WHERE JOB = 2"), Value(0))
        << "NULL interval runs once";
    // Dates come back as day numbers, so 5.0 / 86400 allows five seconds either way.
    EXPECT_NEAR(job(1, "LAST_DATE").number(), nowSerial(), 5.0 / 86400);
    EXPECT_NEAR(job(1, "NEXT_DATE").number(), nowSerial() + 1, 5.0 / 86400);
    EXPECT_TRUE(job(1, "THIS_DATE").isNull());
    EXPECT_EQ(job(1, "FAILURES"), Value(0));
    EXPECT_EQ(q.runDue(stop), 0) << "nothing is due any more";
}

// After failure i the next date lies 2^(i-1) minutes ahead, capped at a day: 1, 2, 4 and so on up
// to 1024 minutes at the 11th, then 1440 from the 12th on. The 16th failure marks the job broken.
TEST_F(Runner, FailuresBackOffDoublingAndBreakTheJobAtSixteen) {
    submit(5, "app.falha;", "SYSDATE", "'SYSDATE + 1'");
    auto s = trusted("APP");
    double minutes = 1;
    for (int i = 1; i <= 16; ++i) {
        auto o = kdb::jobs::runJob(*s, 5);
        ASSERT_FALSE(o.ok);
        // Only the first line of the error is checked: "ORA-20050: sem servico" plus its newline
        // is 23 characters.
        EXPECT_EQ(o.error.substr(0, 23), "ORA-20050: sem servico\n");
        EXPECT_EQ(job(5, "FAILURES"), Value(i));
        EXPECT_NEAR(job(5, "NEXT_DATE").number(), nowSerial() + minutes / 1440, 5.0 / 86400) << i;
        EXPECT_EQ(job(5, "BROKEN"), Value(i < 16 ? "N" : "Y"));
        // The cap keeps the expected delay at a day once doubling would pass 1440 minutes.
        minutes = std::min(minutes * 2, 1440.0);
    }
    // Mended and made to work, one success clears the failures.
    app->execute("BEGIN DBMS_JOB.WHAT(5, 'app.marca(job);'); DBMS_JOB.BROKEN(5, FALSE); END;");
    EXPECT_TRUE(kdb::jobs::runJob(*s, 5).ok);
    EXPECT_EQ(job(5, "FAILURES"), Value(0));
    EXPECT_EQ(job(5, "BROKEN"), Value("N"));
}

// Inside WHAT, job, next_date and broken are variables. Values assigned to them win over the
// interval and the broken flag, so the next date is two days ahead rather than one.
TEST_F(Runner, WhatReadsAndSetsTheJobVariables) {
    submit(6, "app.marca(job); next_date := SYSDATE + 2; broken := TRUE;", "SYSDATE", "'SYSDATE + 1'");
    auto s = trusted("APP");
    EXPECT_TRUE(kdb::jobs::runJob(*s, 6).ok);
    EXPECT_EQ(scalar(*system, "SELECT MAX(job) FROM app.execucoes"), Value(6));
    EXPECT_NEAR(job(6, "NEXT_DATE").number(), nowSerial() + 2, 5.0 / 86400);
    EXPECT_EQ(job(6, "BROKEN"), Value("Y"));
}

// DBMS_JOB.RUN runs job 7 even though it is broken and not yet due. It then clears BROKEN and
// takes the next date from the interval, one day from now.
TEST_F(Runner, RunExecutesAJobNowAndMendsIt) {
    submit(7, "app.marca(job);", "SYSDATE + 5", "'SYSDATE + 1'");
    app->execute("BEGIN DBMS_JOB.BROKEN(7, TRUE); END;");
    app->execute("BEGIN DBMS_JOB.RUN(7); END;");
    EXPECT_EQ(scalar(*system, "SELECT COUNT(*) FROM app.execucoes WHERE job = 7"), Value(1));
    EXPECT_EQ(job(7, "BROKEN"), Value("N"));
    EXPECT_NEAR(job(7, "NEXT_DATE").number(), nowSerial() + 1, 5.0 / 86400);
}

// Setting THIS_DATE marks job 8 as claimed. A claimed job is skipped until its claim is shown to
// be dead.
TEST_F(Runner, JobMarkedRunningByADeadRunnerRunsAgain) {
    submit(8, "app.marca(job);", "SYSDATE - 1/1440", "'SYSDATE + 1'");
    auto s = trusted("SYSTEM");
    std::vector<std::string> log;
    std::atomic<bool> stop{false};
    auto q = queue(log);
    // On a server the claim records the backend process id of session s. Closing s ends that
    // process, and polling then retries up to 50 times at 100 ms, about five seconds in all.
    if (db->onServer()) {
        // On a server the claim names its runner's server process: while that process
        // lives the job is its; once it is gone, any runner takes the job.
        kdb::plsql::catalog::exec(*s, "UPDATE main.KDB_JOBS SET THIS_DATE = NEXT_DATE, THIS_RUNNER = "
                                      "pg_backend_pid()::text WHERE JOB = 8");
        EXPECT_EQ(q.runDue(stop), 0) << "a job that is running is not started twice";
        s.reset();
        // The server notices the closed connection a moment later.
        for (int i = 0; i < 50 && q.runDue(stop) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(scalar(*system, "SELECT COUNT(*) FROM app.execucoes WHERE job = 8"), Value(1));
        return;
    }
    // Local storage records no runner, so the claim stays until recover() clears it.
    kdb::plsql::catalog::exec(*s, "UPDATE main.KDB_JOBS SET THIS_DATE = NEXT_DATE WHERE JOB = 8");
    EXPECT_EQ(q.runDue(stop), 0) << "a job that is running is not started twice";
    q.recover();
    EXPECT_EQ(q.runDue(stop), 1);
}

// The job's session must report USER as APP for app.quem to insert 1. Signing in as a user that
// does not exist throws kdb::Error.
TEST_F(Runner, JobRunsWithItsOwnersRights) {
    // The job's owner is the schema that submitted it; USER in its session is that owner.
    runScript(*system, R"(CREATE OR REPLACE PROCEDURE app.quem IS
BEGIN
    INSERT INTO app.execucoes (job, quando) VALUES (CASE WHEN USER = 'APP' THEN 1 ELSE 0 END, SYSDATE);
END;
/
)");
    submit(9, "app.quem;", "SYSDATE", "'SYSDATE + 1'");
    auto s = trusted("APP");
    EXPECT_TRUE(kdb::jobs::runJob(*s, 9).ok);
    EXPECT_EQ(scalar(*system, "SELECT job FROM app.execucoes"), Value(1));
    EXPECT_THROW(trusted("NINGUEM"), kdb::Error);
}

// Runners and sessions sharing one database on a PostgreSQL server (KERAN_PG_URL).
class SharedServer : public ::testing::Test {
protected:
    // Skipped unless a test server URL is configured. The database lives on that server, so
    // separate connections share one queue.
    void SetUp() override {
        if (!testServerUrl())
            GTEST_SKIP() << "KERAN_PG_URL is not set: no PostgreSQL server to share";
        db = createTestServerDatabase("SysPw1");
        system = db->connect("SYSTEM", "SysPw1");
        runScript(*system, R"(CREATE USER app IDENTIFIED BY AppPw1;
CREATE TABLE app.execucoes (job NUMBER, quando DATE);
CREATE OR REPLACE PROCEDURE app.marca(p_job IN NUMBER) IS
BEGIN
    INSERT INTO app.execucoes (job, quando) VALUES (p_job, SYSDATE);
END;
/
)");
    }
    std::shared_ptr<kdb::Database> db;
    std::unique_ptr<kdb::Session> system;
};

// Each of the 24 jobs is due and has a NULL interval, so it is removed after one run. Two threads
// poll for 20 rounds each, and the sum of their runDue counts must be exactly 24: a job run by
// both would push the sum above 24.
TEST_F(SharedServer, TwoRunnersNeverRunAJobTwice) {
    auto app = db->connect("APP", "AppPw1");
    constexpr int kJobs = 24;
    for (int i = 1; i <= kJobs; ++i)
        app->execute("BEGIN DBMS_JOB.ISUBMIT(" + std::to_string(i) +
                     ", 'app.marca(job);', SYSDATE - 1/1440, NULL); END;");
    std::atomic<bool> stop{false};
    std::atomic<int> ran{0};
    std::mutex logMutex;
    std::vector<std::string> log;
    // Each thread owns its own JobQueue and trusted sign-ins. Only the log vector is shared,
    // guarded by logMutex.
    auto runner = [&] {
        kdb::jobs::JobQueue q(
            [this](const std::string& u) { return kdb::jobs::signInTrustedOnServer(db->url(), "SysPw1", u); },
            [&](const std::string& line) {
                std::lock_guard lock(logMutex);
                log.push_back(line);
            });
        for (int round = 0; round < 20; ++round)
            ran += q.runDue(stop);
    };
    std::thread a(runner), b(runner);
    a.join();
    b.join();
    EXPECT_EQ(ran.load(), kJobs);
    EXPECT_EQ(scalar(*system, "SELECT COUNT(*) FROM app.execucoes"), Value(kJobs));
    EXPECT_EQ(scalar(*system, "SELECT COUNT(DISTINCT job) FROM app.execucoes"), Value(kJobs));
    EXPECT_EQ(scalar(*system, "SELECT COUNT(*) FROM DBA_JOBS"), Value(0));
    for (const auto& line : log)
        EXPECT_NE(line.find(" ok in "), std::string::npos) << line;
}

// Two sessions each submit 8 jobs at the same time. All 16 numbers must be distinct, and a maximum
// of 16 means they fill 1 through 16 with none skipped.
TEST_F(SharedServer, SessionsRacingForJobNumbersGetDifferentOnes) {
    constexpr int kEach = 8;
    std::atomic<int> failures{0};
    auto submitter = [&] {
        auto s = db->connect("APP", "AppPw1");
        for (int i = 0; i < kEach; ++i) {
            try {
                s->execute(
                    "DECLARE j NUMBER; BEGIN DBMS_JOB.SUBMIT(j, 'app.marca(job);', SYSDATE + 1, NULL); END;");
            } catch (const kdb::Error&) {
                // An error counts as a failure instead of stopping the thread, so every submission
                // is still attempted.
                ++failures;
            }
        }
    };
    std::thread a(submitter), b(submitter);
    a.join();
    b.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(scalar(*system, "SELECT COUNT(DISTINCT job) FROM DBA_JOBS"), Value(2 * kEach));
    EXPECT_EQ(scalar(*system, "SELECT MAX(job) FROM DBA_JOBS"), Value(2 * kEach));
}

} // namespace
