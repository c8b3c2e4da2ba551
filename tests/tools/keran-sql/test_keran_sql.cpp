// keran-sql: how it shows values, and the program itself run on a
// real database: creation, result sets, CSV, errors and the exit status; on a database
// directory and on a database on a PostgreSQL server.
#include "platform/config/config.h"
#include "tests/tools/server_database.h"
#include "tools/keran-sql/script.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

TEST(ShellOutput, ShowsValuesAsTheShellPrintsThem) {
    EXPECT_EQ(kdb::shell::displayValue(kdb::Value()), "");
    EXPECT_EQ(kdb::shell::displayValue(kdb::Value(0.5)), "0.5");
    EXPECT_EQ(kdb::shell::displayValue(kdb::Value(12)), "12");
    EXPECT_EQ(kdb::shell::displayValue(kdb::Value::date(45357 + 0.5)), "2024-03-06 12:00:00");
    EXPECT_EQ(kdb::shell::csvField("a,b"), "\"a,b\"");
    EXPECT_EQ(kdb::shell::csvField("say \"x\""), "\"say \"\"x\"\"\"");
    EXPECT_EQ(kdb::shell::csvField("plain"), "plain");
}

struct Outcome {
    int status;
    std::string out, err;
};

class KeranSql : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/keran-sql-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        config_ = dir_ / "keran.conf";
        config::writePrivateFile(config_, "[database]\npath = db\n[user:SYSTEM]\npassword = Sys-Pass1\n"
                                          "[user:keran_mat]\npassword = mat pass\n");
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    Outcome run(const std::vector<std::string>& args, const std::string& input = "") {
        std::filesystem::path in = dir_ / "stdin.txt", out = dir_ / "stdout.txt", err = dir_ / "stderr.txt";
        std::ofstream(in) << input;
        std::string cmd = KERAN_SQL_BINARY;
        for (const auto& a : args)
            cmd += " '" + a + "'";
        cmd += " < '" + in.string() + "' > '" + out.string() + "' 2> '" + err.string() + "'";
        int status = std::system(cmd.c_str());
        auto slurp = [](const std::filesystem::path& p) {
            std::ifstream f(p);
            return std::string(std::istreambuf_iterator<char>(f), {});
        };
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out), slurp(err)};
    }

    std::filesystem::path dir_, config_;
};

TEST_F(KeranSql, CreatesRunsScriptsAndReportsFailures) {
    ASSERT_EQ(run({"--create", "--config", config_.string()}).status, 0);
    EXPECT_TRUE(std::filesystem::exists(dir_ / "db" / "main.db"));
    EXPECT_EQ(run({"--create", "--config", config_.string()}).status, 1) << "an existing database is kept";

    Outcome setup =
        run({"--config", config_.string(), "--user", "system"},
            "create user keran_mat identified by \"mat pass\";\n"
            "create table keran_mat.t (id number, nome varchar2(10), d date);\n"
            "insert into keran_mat.t values (1, 'a,b', to_date('06/03/2024 12:00', 'DD/MM/YYYY HH24:MI'));\n"
            "insert into keran_mat.t values (2.5, null, null);\n");
    EXPECT_EQ(setup.status, 0) << setup.err;

    std::ofstream(dir_ / "q.sql") << "select id, nome, d from t order by id;\nselect count(*) n from t\n/\n";
    Outcome csv =
        run({"--config", config_.string(), "--user", "KERAN_MAT", "--csv", (dir_ / "q.sql").string()});
    EXPECT_EQ(csv.status, 0) << csv.err;
    EXPECT_EQ(csv.out, "ID,NOME,D\r\n1,\"a,b\",2024-03-06 12:00:00\r\n2.5,,\r\nN\r\n2\r\n");
    EXPECT_EQ(csv.out.find("mat pass"), std::string::npos);

    // A failing statement is reported and the rest still runs; the exit status says so.
    Outcome bad =
        run({"--config", config_.string(), "--user", "keran_mat"},
            "select nada from t;\ninsert into t (id) values (3);\nselect count(*) from nao_existe;\n");
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err, "ORA-00904: \"NADA\": invalid identifier\nORA-00942: table or view does not exist\n");
    Outcome count =
        run({"--config", config_.string(), "--user", "keran_mat", "--csv"}, "select count(*) from t;\n");
    EXPECT_EQ(count.out, "COUNT(*)\r\n3\r\n");

    // Table output lines columns up by characters, so accented text does not push them.
    Outcome table = run({"--config", config_.string(), "--user", "keran_mat"},
                        "select 'Situação' s, 1 n from dual union all select 'ok', 2 from dual;\n");
    EXPECT_EQ(table.out, "S        N\n-------- -\nSituação 1\nok       2\n\n2 rows selected\n\n");
}

TEST_F(KeranSql, RefusesUnsafeConfigurationsAndUnknownAccounts) {
    ASSERT_EQ(run({"--create", "--config", config_.string()}).status, 0);
    Outcome noUser = run({"--config", config_.string(), "--user", "nobody"}, "select 1 from dual;\n");
    EXPECT_EQ(noUser.status, 1);
    EXPECT_NE(noUser.err.find("no password for user nobody"), std::string::npos);

    config::writePrivateFile(dir_ / "wrong.conf", "[database]\npath = db\n[user:system]\npassword = wrong\n");
    Outcome wrong =
        run({"--config", (dir_ / "wrong.conf").string(), "--user", "system"}, "select 1 from dual;\n");
    EXPECT_EQ(wrong.status, 1);
    EXPECT_EQ(wrong.err, "ORA-01017: invalid username/password; logon denied\n");

    chmod(config_.c_str(), 0644);
    Outcome open = run({"--config", config_.string(), "--user", "system"}, "select 1 from dual;\n");
    EXPECT_EQ(open.status, 1);
    EXPECT_NE(open.err.find("chmod 600"), std::string::npos);
    EXPECT_EQ(open.err.find("Sys-Pass1"), std::string::npos);
}

// The same program on a database of its own on the test server.
class KeranSqlOnServer : public KeranSql {
protected:
    void SetUp() override {
        if (tools_test::adminUrl().empty())
            GTEST_SKIP() << tools_test::kNoServer;
        KeranSql::SetUp();
        name_ = tools_test::uniqueName();
        config::writePrivateFile(config_, "[database]\nserver = " + tools_test::databaseUrl(name_) +
                                              "\n[user:SYSTEM]\npassword = Sys-Pass1\n"
                                              "[user:keran_mat]\npassword = mat pass\n");
    }
    void TearDown() override {
        if (!name_.empty())
            tools_test::dropServerDatabase(name_);
        KeranSql::TearDown();
    }
    void create() {
        Outcome made = run({"--create", "--config", config_.string()}, tools_test::adminUrl() + "\n");
        ASSERT_EQ(made.status, 0) << made.err;
        EXPECT_EQ(made.out, "database created at " + tools_test::databaseUrl(name_) + "\n");
    }
    std::string name_;
};

TEST_F(KeranSqlOnServer, CreatesFromTheAdministratorsUrlOnStandardInputAndRunsScripts) {
    Outcome noAdmin = run({"--create", "--config", config_.string()});
    EXPECT_EQ(noAdmin.status, 1);
    EXPECT_NE(noAdmin.err.find("standard input"), std::string::npos) << noAdmin.err;
    EXPECT_FALSE(tools_test::serverDatabaseExists(name_));

    create();
    Outcome again = run({"--create", "--config", config_.string()}, tools_test::adminUrl() + "\n");
    EXPECT_EQ(again.status, 1) << "an existing database is kept";
    EXPECT_NE(again.err.find("exists"), std::string::npos) << again.err;

    Outcome setup =
        run({"--config", config_.string(), "--user", "system"},
            "create user keran_mat identified by \"mat pass\";\n"
            "create table keran_mat.t (id number, nome varchar2(10), d date);\n"
            "insert into keran_mat.t values (1, 'a,b', to_date('06/03/2024 12:00', 'DD/MM/YYYY HH24:MI'));\n"
            "insert into keran_mat.t values (2.5, null, null);\n");
    EXPECT_EQ(setup.status, 0) << setup.err;
    Outcome csv = run({"--config", config_.string(), "--user", "KERAN_MAT", "--csv"},
                      "select id, nome, d from t order by id;\nselect count(*) n from t\n/\n");
    EXPECT_EQ(csv.status, 0) << csv.err;
    EXPECT_EQ(csv.out, "ID,NOME,D\r\n1,\"a,b\",2024-03-06 12:00:00\r\n2.5,,\r\nN\r\n2\r\n");

    // The server checks each user's own password.
    config::writePrivateFile(dir_ / "wrong.conf", "[database]\nserver = " + tools_test::databaseUrl(name_) +
                                                      "\n[user:keran_mat]\npassword = wrong\n");
    Outcome wrong =
        run({"--config", (dir_ / "wrong.conf").string(), "--user", "keran_mat"}, "select 1 from dual;\n");
    EXPECT_EQ(wrong.status, 1);
    EXPECT_EQ(wrong.err, "ORA-01017: invalid username/password; logon denied\n");

    // A configuration that holds a login in the server's URL is refused before anything runs.
    config::writePrivateFile(dir_ / "shared.conf",
                             "[database]\nserver = postgresql://keran_mat:Shared-Pw1@127.0.0.1:1/" + name_ +
                                 "\n[user:keran_mat]\npassword = mat pass\n");
    Outcome shared =
        run({"--config", (dir_ / "shared.conf").string(), "--user", "keran_mat"}, "select 1 from dual;\n");
    EXPECT_EQ(shared.status, 1);
    EXPECT_NE(shared.err.find("must not name a login or a password"), std::string::npos) << shared.err;
    EXPECT_EQ(shared.err.find("Shared-Pw1"), std::string::npos);
}

TEST_F(KeranSqlOnServer, ALostConnectionEndsTheRunAndLeavesNothingHalfCommitted) {
    create();
    Outcome setup = run({"--config", config_.string(), "--user", "system"},
                        "create user keran_mat identified by \"mat pass\";\n"
                        "create table keran_mat.t (id number, nome varchar2(10));\n");
    ASSERT_EQ(setup.status, 0) << setup.err;

    // The block's first row is on the server, uncommitted, when its connection drops.
    auto running = std::async(std::launch::async, [&] {
        return run({"--config", config_.string(), "--user", "keran_mat"},
                   "begin\n  insert into t values (1, 'meio');\n  dbms_lock.sleep(3);\n"
                   "  insert into t values (2, 'fim');\nend;\n/\n"
                   "insert into t values (3, 'depois');\n");
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (tools_test::sessionsOf(name_, "KERAN_MAT") == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_GE(tools_test::terminateSessions(name_, "KERAN_MAT"), 1);
    Outcome lost = running.get();
    EXPECT_EQ(lost.status, 1);
    // The block's error and its stack, then nothing: no later statement ran.
    EXPECT_EQ(lost.err.rfind("ORA-03113: end-of-file on communication channel\n", 0), 0u) << lost.err;
    EXPECT_EQ(lost.err.find("ORA-03113", 1), std::string::npos) << lost.err;

    Outcome left =
        run({"--config", config_.string(), "--user", "keran_mat", "--csv"}, "select count(*) n from t;\n");
    EXPECT_EQ(left.status, 0) << left.err;
    EXPECT_EQ(left.out, "N\r\n0\r\n");
}

} // namespace
