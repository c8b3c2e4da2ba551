// Faults of the storage: a write that cannot grow a file, a write lock held past the
// busy timeout, and keran-sql and keran-jobqueue killed in the middle of a
// transaction. Each gives an Oracle error or leaves whole, consistent files.
#include "tests/engine/plsql/support.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

extern char** environ;

using namespace plsql_test;
using kdb::Value;
using namespace std::chrono_literals;

namespace {

// PRAGMA integrity_check of every file of the database ("ok" each), read by a plain
// storage connection as a later process would open them.
std::vector<std::string> integrityProblems(const fs::path& dir) {
    std::vector<std::string> problems;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() != ".db")
            continue;
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(entry.path().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            problems.push_back(entry.path().filename().string() + ": cannot open");
            sqlite3_close(db);
            continue;
        }
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW) {
            std::string line = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            if (line != "ok")
                problems.push_back(entry.path().filename().string() + ": " + line);
        }
        sqlite3_finalize(st);
        sqlite3_close(db);
    }
    return problems;
}

class StorageFaults : public ::testing::Test {
protected:
    void SetUp() override {
        if (auto why = serverSkipReason(); !why.empty())
            GTEST_SKIP() << why;
        db = createDatabase(dir.path(), "SysPw1");
        system = db->connect("SYSTEM", "SysPw1");
        runScript(*system, R"(CREATE USER app IDENTIFIED BY AppPw1;
CREATE TABLE app.t (id NUMBER PRIMARY KEY, txt VARCHAR2(4000));
INSERT INTO app.t VALUES (1, 'primeira');
)");
        app = db->connect("APP", "AppPw1");
    }
    double rows() { return scalar(*system, "SELECT COUNT(*) FROM app.t").number(); }

    // A block that writes about 6 MB in one statement.
    static constexpr const char* kBigWrite = "BEGIN FOR i IN 100001..102000 LOOP INSERT INTO app.t VALUES "
                                             "(i, RPAD('x', 3000, 'x')); END LOOP; END;";

    TempDir dir;
    std::shared_ptr<kdb::Database> db;
    std::unique_ptr<kdb::Session> system, app;
};

// The errors of a write the storage could not make: ORA-01653 when it knows that a
// file could not grow, ORA-01114 when the write failed without saying why.
bool cannotWrite(const std::string& error) {
    return error.rfind("ORA-01653:", 0) == 0 || error.rfind("ORA-01114:", 0) == 0;
}

// Files may grow only `bytes` beyond the largest one now, while the guard lives.
class FileSizeLimit {
public:
    FileSizeLimit(const fs::path& dir, off_t bytes) {
        off_t largest = 0;
        for (const auto& entry : fs::directory_iterator(dir))
            largest = std::max<off_t>(largest, static_cast<off_t>(fs::file_size(entry.path())));
        getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit limited = saved_;
        limited.rlim_cur = static_cast<rlim_t>(largest + bytes);
        // Past the limit write() fails with EFBIG instead of the process being killed.
        oldHandler_ = signal(SIGXFSZ, SIG_IGN);
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        signal(SIGXFSZ, oldHandler_);
    }

private:
    rlimit saved_{};
    sighandler_t oldHandler_{};
};

TEST_F(StorageFaults, AWriteThatCannotGrowTheFilesFailsAsUnableToExtendAndChangesNothing) {
    std::string sqlError, blockError, inTransaction;
    double before = 0, afterSql = 0, afterBlock = 0;
    {
        FileSizeLimit limit(dir.path(), 64 * 1024);
        // Each statement doubles the rows, 4 kB each, until the files cannot grow.
        for (int i = 0; i < 8 && sqlError.empty(); ++i) {
            before = rows();
            sqlError = errorOf(*app, "INSERT INTO app.t SELECT id + (SELECT MAX(id) FROM app.t), "
                                     "RPAD('z', 4000, 'z') FROM app.t");
        }
        afterSql = rows();
        blockError = errorOf(*app, kBigWrite);
        afterBlock = rows();
        // Inside a transaction the storage may have to undo all of it, not only the
        // failed statement: the error then says that the transaction is gone.
        app->begin();
        app->execute("UPDATE app.t SET txt = 'antes' WHERE id = 1");
        inTransaction = errorOf(*app, kBigWrite);
        app->commit();
    }
    EXPECT_TRUE(cannotWrite(sqlError)) << sqlError;
    EXPECT_TRUE(cannotWrite(blockError)) << blockError;
    EXPECT_EQ(afterSql, before);
    EXPECT_EQ(afterBlock, before);
    EXPECT_TRUE(cannotWrite(inTransaction)) << inTransaction;
    bool lost = inTransaction.find("ORA-02091: transaction rolled back") != std::string::npos;
    EXPECT_EQ(scalar(*system, "SELECT txt FROM app.t WHERE id = 1"), Value(lost ? "primeira" : "antes"))
        << inTransaction;
    EXPECT_EQ(rows(), before);
    EXPECT_EQ(integrityProblems(dir.path()), std::vector<std::string>{});
    // With room again the same work succeeds.
    EXPECT_EQ(errorOf(*app, kBigWrite), "");
}

TEST_F(StorageFaults, AWriteLockHeldPastTheTimeoutIsResourceBusyAndChangesNothing) {
    // Another program holds the write lock of the schema's file for longer than the
    // engine's busy timeout (30 s).
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open_v2((dir.path() / "app.db").c_str(), &holder, SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    std::string error = errorOf(*app, "UPDATE app.t SET txt = 'mudou' WHERE id = 1");
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    EXPECT_EQ(error.substr(0, 10), "ORA-00054:") << error;
    EXPECT_EQ(scalar(*system, "SELECT txt FROM app.t WHERE id = 1"), Value("primeira"));
    EXPECT_EQ(errorOf(*app, "UPDATE app.t SET txt = 'mudou' WHERE id = 1"), "");
}

// A process of ours, killed at the end of the test if still running.
class Child {
public:
    Child(std::vector<std::string> args, const fs::path& output, int* stdinFd = nullptr) {
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        int fds[2] = {-1, -1};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (stdinFd) {
            if (pipe(fds) != 0)
                return;
            posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
            posix_spawn_file_actions_addclose(&actions, fds[1]);
        }
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        if (stdinFd) {
            close(fds[0]);
            *stdinFd = fds[1];
        }
    }
    ~Child() { kill9(); }
    void kill9() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

private:
    pid_t pid_ = -1;
};

class KilledProcesses : public StorageFaults {
protected:
    void SetUp() override {
        StorageFaults::SetUp();
        if (IsSkipped())
            return;
        config = dir.path() / "keran.conf";
        {
            std::ofstream out(config);
            out << "[database]\npath = " << dir.path().string() << "\n[user:APP]\npassword = AppPw1\n";
        }
        chmod(config.c_str(), 0600);
        output = dir.path() / "saida.log";
        system->execute("CREATE TABLE app.marcas (n NUMBER)");
    }
    fs::path config, output;
};

TEST_F(KilledProcesses, KeranSqlKilledInATransactionLeavesWholeFilesAndNothingHalfCommitted) {
    int in = -1;
    Child sql({KERAN_SQL, "--config", config.string(), "--user", "APP"}, output, &in);
    ASSERT_GE(in, 0);
    // A block commits a mark, then writes rows and waits inside its open transaction.
    std::string script =
        "BEGIN INSERT INTO app.marcas VALUES (1); COMMIT;\n"
        "FOR i IN 2..500 LOOP INSERT INTO app.t VALUES (i, RPAD('x', 2000, 'x')); END LOOP;\n"
        "UPDATE app.t SET txt = 'meio' WHERE id = 1;\n"
        "DBMS_LOCK.SLEEP(60); END;\n/\n";
    ASSERT_EQ(write(in, script.data(), script.size()), static_cast<ssize_t>(script.size()));
    ASSERT_TRUE(waitFor(*system, "SELECT COUNT(*) FROM app.marcas", 20s));
    std::this_thread::sleep_for(1s);
    sql.kill9();
    close(in);
    EXPECT_EQ(integrityProblems(dir.path()), std::vector<std::string>{});
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(scalar(*system, "SELECT txt FROM app.t WHERE id = 1"), Value("primeira"));
    EXPECT_EQ(errorOf(*app, "INSERT INTO app.t VALUES (2, 'depois')"), "");
}

TEST_F(KilledProcesses, KeranJobqueueKilledInAJobLeavesWholeFilesAndNothingHalfCommitted) {
    app->execute("BEGIN DBMS_JOB.ISUBMIT(7, 'INSERT INTO app.marcas VALUES (7); COMMIT; FOR i IN 2..500 LOOP "
                 "INSERT INTO app.t VALUES (i, RPAD(''x'', 2000, ''x'')); END LOOP; DBMS_LOCK.SLEEP(60); "
                 "COMMIT;', SYSDATE, 'SYSDATE + 1'); END;");
    Child runner({KERAN_JOBQUEUE, "--config", config.string(), "--poll-seconds", "0.2"}, output);
    // The job commits its mark, then writes rows it has not committed when killed.
    ASSERT_TRUE(waitFor(*system, "SELECT COUNT(*) FROM app.marcas", 20s));
    std::this_thread::sleep_for(1s);
    runner.kill9();
    EXPECT_EQ(integrityProblems(dir.path()), std::vector<std::string>{});
    EXPECT_EQ(rows(), 1);
    // The job is still queued and a new runner takes it again.
    EXPECT_EQ(scalar(*system, "SELECT COUNT(*) FROM dba_jobs WHERE job = 7"), Value(1));
}

} // namespace
