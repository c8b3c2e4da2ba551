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

} // namespace
