// keran-jobqueue as a real process: jobs run on their interval, failing jobs end
// broken, removed jobs stop, one runner per database, signals and kills; and two
// processes creating the same job number at once.
#include "tests/engine/plsql/support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

// Passed to posix_spawn so the child runs with the test's environment.
extern char** environ;

using namespace plsql_test;
using kdb::Value;

namespace {

using namespace std::chrono_literals;

// A child whose standard output and error are appended to one file; if still owned when dropped it
// is killed with SIGKILL and reaped.
class Process {
public:
    Process(std::vector<std::string> args, const fs::path& output) {
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Descriptor 1 is opened on the output file, created with mode 0600, and descriptor 2 is
        // then made a copy of it.
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        // posix_spawn searches no PATH, so argv[0] must be a path; on failure pid_ stays -1 and
        // the destructor does nothing.
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Process() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    // Sends a signal and waits for the exit status (-1 when killed by a signal).
    int stop(int signal) {
        kill(pid_, signal);
        return wait();
    }
    // Blocks until the child ends and clears pid_ so the destructor skips it; gives the exit code,
    // or -1 when a signal ended it.
    int wait() {
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

// A missing file yields an empty string.
std::string readAll(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The database holds app.execucoes, one row per run of app.marca, and app.falha, which always
// raises ORA-20050; keran.conf names the database path.
class JobQueueProcess : public ::testing::Test {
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
        config = dir.path() / "keran.conf";
        {
            std::ofstream out(config);
            out << "[database]\npath = " << dir.path().string() << "\n";
        }
        chmod(config.c_str(), 0600);
        log = dir.path() / "jobqueue.log";
    }
    // Starts keran-jobqueue polling every 0.2 seconds, with any extra arguments after; every
    // runner of a test appends to the same jobqueue.log.
    std::unique_ptr<Process> runner(std::vector<std::string> extra = {}) {
        std::vector<std::string> args{KERAN_JOBQUEUE, "--config", config.string(), "--poll-seconds", "0.2"};
        args.insert(args.end(), extra.begin(), extra.end());
        return std::make_unique<Process>(args, log);
    }
    Value count(const std::string& sql) { return scalar(*system, sql); }
    TempDir dir;
    std::shared_ptr<kdb::Database> db;
    std::unique_ptr<kdb::Session> system, app;
    fs::path config, log;
};

TEST_F(JobQueueProcess, RunsEveryThreeSecondsBreaksFailuresAndStopsRemovedJobs) {
    app->execute(
        "BEGIN DBMS_JOB.ISUBMIT(1, ' begin     app.marca(1);     COMMIT;        end;             ', SYSDATE, "
        "'(sysdate + (1/24/60) *0.05)'); END;");
    // Job 2 always fails, so its next runs follow the failure back-off rather than SYSDATE + 1.
    app->execute("BEGIN DBMS_JOB.ISUBMIT(2, 'app.falha;', SYSDATE, 'SYSDATE + 1'); END;");
    // Back-off minutes of a tenth of a millisecond: 16 failures within seconds.
    auto p = runner({"--minute-seconds", "0.0001"});

    // Waits up to twelve seconds for at least three runs of job 1.
    ASSERT_TRUE(waitFor(*system, "SELECT CASE WHEN COUNT(*) >= 3 THEN 1 ELSE 0 END FROM app.execucoes", 12s));
    auto st = system->prepare("SELECT quando FROM app.execucoes ORDER BY quando");
    st->execute();
    std::vector<double> at;
    while (st->fetch())
        at.push_back(st->value(0).number());
    // SYSDATE counts whole seconds, and a loaded machine may start a run late.
    for (std::size_t i = 1; i < at.size(); ++i) {
        // Each gap, converted from days to seconds, must lie between 1.9 and 6.1 around the
        // three-second interval.
        EXPECT_GE((at[i] - at[i - 1]) * 86400, 1.9) << i;
        EXPECT_LE((at[i] - at[i - 1]) * 86400, 6.1) << i;
    }
    double last = scalar(*system, "SELECT LAST_DATE FROM DBA_JOBS WHERE JOB = 1").number();
    double next = scalar(*system, "SELECT NEXT_DATE FROM DBA_JOBS WHERE JOB = 1").number();
    // NEXT_DATE must be LAST_DATE plus about three seconds, within 1.1.
    EXPECT_NEAR((next - last) * 86400, 3.0, 1.1);
    // LAST_DATE must match the last recorded run to within 2.1 seconds.
    EXPECT_NEAR(last, at.back(), 2.1 / 86400);

    ASSERT_TRUE(waitFor(*system, "SELECT COUNT(*) FROM DBA_JOBS WHERE JOB = 2 AND BROKEN = 'Y'", 20s));
    // The job turns broken after exactly 16 failures.
    EXPECT_EQ(count("SELECT FAILURES FROM DBA_JOBS WHERE JOB = 2"), Value(16));

    app->execute("BEGIN DBMS_JOB.REMOVE(1); END;");
    Value before = count("SELECT COUNT(*) FROM app.execucoes");
    // Four seconds exceeds the three-second interval, so a job still scheduled would have added a
    // row.
    std::this_thread::sleep_for(4s);
    EXPECT_EQ(count("SELECT COUNT(*) FROM app.execucoes"), before);

    // A second runner of the same database is refused.
    Process second({KERAN_JOBQUEUE, "--config", config.string()}, dir.path() / "second.log");
    // A second runner on the same config exits 1 and writes its reason to its own log.
    EXPECT_EQ(second.wait(), 1);
    EXPECT_NE(readAll(dir.path() / "second.log").find("another job queue"), std::string::npos);

    // SIGTERM ends the first runner with status 0, after which its log must name both jobs'
    // outcomes.
    EXPECT_EQ(p->stop(SIGTERM), 0);
    std::string text = readAll(log);
    EXPECT_NE(text.find("job 1 (APP) ok"), std::string::npos) << text;
    EXPECT_NE(text.find("job 2 (APP) failed (16 failures, now broken): ORA-20050: sem servico"),
              std::string::npos)
        << text;
}

TEST_F(JobQueueProcess, KilledMidJobLeavesNothingAndTheJobRunsAgain) {
    // Job 3 inserts and then sleeps two seconds, so a kill during the sleep lands before the job
    // finishes.
    app->execute(
        "BEGIN DBMS_JOB.ISUBMIT(3, 'app.marca(3); DBMS_LOCK.SLEEP(2);', SYSDATE, 'SYSDATE + 1'); END;");
    {
        auto p = runner();
        // A non-null THIS_DATE means the runner has started job 3.
        ASSERT_TRUE(
            waitFor(*system, "SELECT COUNT(*) FROM DBA_JOBS WHERE JOB = 3 AND THIS_DATE IS NOT NULL", 10s));
        // Death by signal gives -1; leaving the block then destroys p with pid_ already cleared.
        EXPECT_EQ(p->stop(SIGKILL), -1);
    }
    // The insert made by the killed run was not kept.
    EXPECT_EQ(count("SELECT COUNT(*) FROM app.execucoes"), Value(0));
    // A fresh runner runs job 3 again and this time records LAST_DATE.
    auto p = runner();
    ASSERT_TRUE(waitFor(*system, "SELECT COUNT(*) FROM app.execucoes", 10s));
    ASSERT_TRUE(
        waitFor(*system, "SELECT COUNT(*) FROM DBA_JOBS WHERE JOB = 3 AND LAST_DATE IS NOT NULL", 10s));
    EXPECT_EQ(p->stop(SIGINT), 0);
}

TEST_F(JobQueueProcess, TerminationLetsTheRunningJobFinish) {
    // Job 4 sleeps before inserting, so its row exists only if the job completes.
    app->execute(
        "BEGIN DBMS_JOB.ISUBMIT(4, 'DBMS_LOCK.SLEEP(1.5); app.marca(4);', SYSDATE, 'SYSDATE + 1'); END;");
    auto p = runner();
    ASSERT_TRUE(
        waitFor(*system, "SELECT COUNT(*) FROM DBA_JOBS WHERE JOB = 4 AND THIS_DATE IS NOT NULL", 10s));
    // Status 0 with one row means the runner let the running job finish before exiting on SIGTERM.
    EXPECT_EQ(p->stop(SIGTERM), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM app.execucoes WHERE job = 4"), Value(1));
}

TEST_F(JobQueueProcess, ConfigurationReadableByOthersIsRefused) {
    // Read permission for group and others makes the job queue exit 1.
    chmod(config.c_str(), 0644);
    Process p({KERAN_JOBQUEUE, "--config", config.string()}, log);
    EXPECT_EQ(p.wait(), 1);
}

TEST_F(JobQueueProcess, TwoProcessesNeverShareAJobNumber) {
    // Both children wait for the same instant, then submit job 42.
    auto start = std::chrono::system_clock::now() + 500ms;
    std::vector<pid_t> children;
    for (int i = 0; i < 2; ++i) {
        // Each child opens its own Database and exits 0 on success, 1 on the unique-constraint
        // error, 3 on any other kdb error and 4 on any other exception.
        pid_t pid = fork();
        if (pid == 0) {
            int code = 2;
            try {
                auto db2 = kdb::Database::open(dir.path());
                auto s = db2->connect("APP", "AppPw1");
                std::this_thread::sleep_until(start);
                s->execute("BEGIN DBMS_JOB.ISUBMIT(42, 'app.marca(42);', SYSDATE + 1, 'SYSDATE + 1'); END;");
                code = 0;
            } catch (const kdb::Error& e) {
                code = std::string(e.what()).rfind("ORA-00001: unique constraint (SYS.I_JOB_JOB) violated",
                                                   0) == 0
                           ? 1
                           : 3;
            } catch (...) {
                code = 4;
            }
            // _exit leaves the child without running the parent's exit handlers or test teardown.
            _exit(code);
        }
        children.push_back(pid);
    }
    std::vector<int> codes;
    for (pid_t c : children) {
        int status = 0;
        waitpid(c, &status, 0);
        codes.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    }
    // Sorting removes the children's order, so the check is one success and one duplicate error.
    std::sort(codes.begin(), codes.end());
    EXPECT_EQ(codes, (std::vector<int>{0, 1}));
    // Exactly one job 42 row must exist.
    EXPECT_EQ(count("SELECT COUNT(*) FROM DBA_JOBS WHERE JOB = 42"), Value(1));
}

} // namespace
