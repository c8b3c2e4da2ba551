#include "platform/config/config.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

class ConfigFile : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/keran-config-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::filesystem::path dir_;
};

TEST_F(ConfigFile, ReadsSectionsIgnoringCaseOfNamesAndResolvesThePathFromTheFile) {
    auto file = dir_ / "keran.conf";
    config::writePrivateFile(file, "; accounts\n[Database]\npath = demo\nrole_password = r0le\n\n"
                                   "[user:SYSTEM]\npassword =  s3 cret \n[api]\ntimeout_ms=5000\n");
    auto cfg = config::Config::load(file);
    EXPECT_EQ(cfg.databasePath(), dir_ / "demo");
    EXPECT_EQ(cfg.userPassword("system"), "s3 cret");
    EXPECT_EQ(cfg.rolePassword(), "r0le");
    EXPECT_EQ(cfg.apiTimeoutMs(), 5000);
    EXPECT_FALSE(cfg.userPassword("keran").has_value());
}

TEST_F(ConfigFile, DefaultsTheApiTimeout) {
    EXPECT_EQ(config::Config::parse("[database]\npath=/x\n").apiTimeoutMs(), 120000);
}

TEST_F(ConfigFile, RefusesAFileOthersCanReadOrChange) {
    auto file = dir_ / "keran.conf";
    config::writePrivateFile(file, "[database]\npath=x\n");
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    for (mode_t mode : {0640, 0604, 0620}) {
        chmod(file.c_str(), mode);
        EXPECT_THROW(config::Config::load(file), config::ConfigError) << std::oct << mode;
    }
}

TEST_F(ConfigFile, ReportsMalformedLinesAndMissingFiles) {
    EXPECT_THROW(config::Config::parse("[database\npath=x\n"), config::ConfigError);
    EXPECT_THROW(config::Config::parse("path=x\n"), config::ConfigError);
    EXPECT_THROW(config::Config::parse("[database]\njust words\n"), config::ConfigError);
    EXPECT_THROW(config::Config::load(dir_ / "missing.conf"), config::ConfigError);
    EXPECT_THROW(config::Config::parse("[api]\ntimeout_ms=soon\n").apiTimeoutMs(), config::ConfigError);
}

TEST_F(ConfigFile, NamesADatabaseServerByHostPortAndDatabaseOnly) {
    const struct {
        const char* url;
        bool accepted;
        const char* message; // part of the refusal
    } cases[] = {
        {"postgresql://127.0.0.1:55432/keran_demo", true, ""},
        {"postgres://db.example/keran", true, ""},
        {"postgresql://[::1]:5432/keran", true, ""},
        {"postgresql://gestor:Segredo1@127.0.0.1:55432/keran", false, "must not name a login or a password"},
        {"postgresql://gestor@127.0.0.1/keran", false, "must not name a login or a password"},
        {"postgresql://127.0.0.1/keran?password=Segredo1", false, "only the host, the port and the database"},
        {"postgresql://127.0.0.1/keran?passfile=/tmp/pgpass", false,
         "only the host, the port and the database"},
        {"postgresql://127.0.0.1:99999/keran", false, "postgresql://HOST[:PORT]/DATABASE"},
        {"postgresql://127.0.0.1:/keran", false, "postgresql://HOST[:PORT]/DATABASE"},
        {"postgresql://127.0.0.1", false, "postgresql://HOST[:PORT]/DATABASE"},
        {"host=127.0.0.1 dbname=keran", false, "postgresql://HOST[:PORT]/DATABASE"},
    };
    for (const auto& c : cases) {
        const auto cfg = config::Config::parse(std::string("[database]\nserver = ") + c.url + "\n");
        if (c.accepted) {
            EXPECT_EQ(cfg.databaseServer(), c.url);
            continue;
        }
        try {
            cfg.databaseServer();
            ADD_FAILURE() << c.url << " was accepted";
        } catch (const config::ConfigError& e) {
            const std::string text = e.what();
            EXPECT_NE(text.find(c.message), std::string::npos) << c.url << ": " << text;
            // The refusal never repeats what it refused: it may hold a password.
            EXPECT_EQ(text.find("Segredo1"), std::string::npos) << text;
        }
    }
}

TEST_F(ConfigFile, TellsAServerFromADirectory) {
    EXPECT_FALSE(config::Config::parse("[database]\npath = /srv/keran\n").databaseServer().has_value());
    const auto server = config::Config::parse("[database]\nserver = postgresql://127.0.0.1/k\n");
    EXPECT_THROW(server.databasePath(), config::ConfigError);
    const auto both =
        config::Config::parse("[database]\npath = /srv/keran\nserver = postgresql://127.0.0.1/k\n");
    EXPECT_THROW(both.databaseServer(), config::ConfigError);
}

} // namespace
