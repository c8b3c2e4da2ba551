// scripts/make-demo-db --server: the demo database made on a PostgreSQL server, with a
// private configuration that names the server database and no administrator's login;
// an existing server database kept unless --force; an administrator's URL holding a
// password refused before anything is made.
#include "platform/config/config.h"
#include "tests/tools/server_database.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int status = -1;
    std::string output;
};

std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs make-demo-db with the given arguments, standard output and error together.
Outcome makeDemoDb(const std::string& arguments) {
    const std::string command = "KERAN_SQL=" + quoted(KERAN_SQL_PATH) + " " +
                                quoted(std::string(KERAN_SOURCE_DIR) + "/scripts/make-demo-db") + " " +
                                arguments + " 2>&1";
    Outcome r;
    FILE* p = popen(command.c_str(), "r");
    char buf[4096];
    std::size_t n;
    while (p && (n = fread(buf, 1, sizeof buf, p)) > 0)
        r.output.append(buf, n);
    const int status = p ? pclose(p) : -1;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

class MakeDemoDbOnServer : public ::testing::Test {
protected:
    void SetUp() override {
        if (tools_test::adminUrl().empty())
            GTEST_SKIP() << tools_test::kNoServer;
        char tmpl[] = "/tmp/keran-demo-server-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        name_ = tools_test::uniqueName();
    }
    void TearDown() override {
        if (!name_.empty())
            tools_test::dropServerDatabase(name_);
        if (!dir_.empty())
            fs::remove_all(dir_);
    }
    std::string arguments(const std::string& extra = "") const {
        return extra + quoted(dir_.string()) + " --server " + quoted(tools_test::adminUrl()) + " --name " +
               name_;
    }
    fs::path dir_;
    std::string name_;
};

TEST_F(MakeDemoDbOnServer, RefusesAnAdministratorsUrlHoldingAPassword) {
    for (const std::string url : {"postgresql://keran_admin:Segredo-9@127.0.0.1:1/postgres",
                                  "postgresql://keran_admin@127.0.0.1:1/postgres?password=Segredo-9"}) {
        Outcome r = makeDemoDb(quoted(dir_.string()) + " --server " + quoted(url) + " --name " + name_);
        EXPECT_EQ(r.status, 2) << url;
        EXPECT_NE(r.output.find("must not hold a password"), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("Segredo-9"), std::string::npos) << r.output;
        EXPECT_FALSE(fs::exists(dir_ / "keran.conf"));
    }
}

TEST_F(MakeDemoDbOnServer, MakesTheDemoOnTheServerAndKeepsAnExistingOneUnlessForced) {
    Outcome made = makeDemoDb(arguments());
    ASSERT_EQ(made.status, 0) << made.output;
    EXPECT_TRUE(tools_test::serverDatabaseExists(name_));

    const fs::path conf = dir_ / "keran.conf";
    struct stat st {};
    ASSERT_EQ(stat(conf.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const config::Config cfg = config::Config::load(conf);
    EXPECT_EQ(cfg.databaseServer(), tools_test::databaseUrl(name_));
    std::stringstream text;
    text << std::ifstream(conf).rdbuf();
    EXPECT_EQ(text.str().find("keran_admin"), std::string::npos) << "no administrator's login";
    EXPECT_EQ(text.str().find("passfile"), std::string::npos);
    for (const char* user : {"SYSTEM", "GESTOR", "KERAN_MAT"})
        EXPECT_EQ(made.output.find(cfg.userPassword(user).value_or("?")), std::string::npos)
            << "a password was shown";

    // Every user signs in with their own password, which the server checks.
    auto db = kdb::Database::openServer(*cfg.databaseServer());
    auto gestor = db->connect("GESTOR", *cfg.userPassword("GESTOR"));
    gestor->execute("SET ROLE KERAN_USER IDENTIFIED BY " + *cfg.rolePassword());
    auto q = gestor->prepare("select count(*) n from keran_mat.integracao_recurso");
    q->execute();
    ASSERT_TRUE(q->fetch());
    EXPECT_EQ(q->value(0), kdb::Value(12));
    q.reset();
    gestor.reset();

    Outcome again = makeDemoDb(arguments());
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.output.find("already holds a database " + name_), std::string::npos) << again.output;
    EXPECT_EQ(config::Config::load(conf).userPassword("GESTOR"), cfg.userPassword("GESTOR"))
        << "left as it was";

    Outcome forced = makeDemoDb(arguments("--force "));
    ASSERT_EQ(forced.status, 0) << forced.output;
    const config::Config fresh = config::Config::load(conf);
    EXPECT_NE(fresh.userPassword("GESTOR"), cfg.userPassword("GESTOR"));
    EXPECT_NO_THROW(db->connect("GESTOR", *fresh.userPassword("GESTOR")));
    EXPECT_THROW(db->connect("GESTOR", *cfg.userPassword("GESTOR")), kdb::Error);
}

} // namespace
