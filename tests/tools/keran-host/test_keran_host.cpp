// keran-host run as a program against the built library and a host database.
#include "../../session/session_fixture.h"
#include "tests/tools/server_database.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <future>
#include <sys/wait.h>
#include <thread>

using sessiontest::HostDatabase;

namespace {

struct Outcome {
    int status;
    std::string output;
};

std::string quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

Outcome run(const std::string& arguments, const std::string& host = KERAN_HOST_PATH) {
    // The minimal platform stands in for the ERP's screen: windows really show and
    // modal loops really run, with nothing drawn anywhere.
    const std::string command = "QT_QPA_PLATFORM=minimal " + quoted(host) + " " + arguments + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return {-1, "popen failed"};
    std::string output;
    std::array<char, 512> buffer{};
    while (std::fgets(buffer.data(), buffer.size(), pipe))
        output += buffer.data();
    const int status = ::pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

class KeranHost : public testing::Test {
protected:
    void SetUp() override {
        config_ = HostDatabase::get().writeConfig("host.conf", "GESTOR",
                                                  hostdb_test::testPasswords().at("KERAN_USER"));
    }
    void expectNoPassword(const std::string& output) {
        for (const auto& [user, password] : hostdb_test::testPasswords())
            EXPECT_EQ(output.find(password), std::string::npos) << "password of " << user << " shown";
    }
    std::filesystem::path config_;
};

TEST_F(KeranHost, LoadsSynchronisesAndReleasesTheLibrary) {
    // The console opens modally or modelessly and is closed by the scripted session.
    for (const char* extra : {"", " --language 3 --company 7", " --modeless"}) {
        const Outcome r = run("--config " + quoted(config_) + " --user GESTOR --library " +
                              quoted(KERAN_LIBRARY_PATH) + " --close-after 1500" + extra);
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_NE(r.output.find("synchronised"), std::string::npos) << r.output;
        expectNoPassword(r.output);
    }
}

TEST_F(KeranHost, RefusesWhatItCannotUse) {
    struct Case {
        std::string arguments;
        int status;
        const char* message;
    };
    const std::string base = "--config " + quoted(config_) + " --user GESTOR";
    const Case cases[] = {
        {base + " --library /nao/existe/libkeran.so", 3, "cannot load the library"},
        {base + " --library " + quoted(KERAN_NOEXPORTS_PATH), 3, "does not export DBSync"},
        {"--config " + quoted(config_) + " --user NINGUEM --library " + quoted(KERAN_LIBRARY_PATH), 1,
         "no password for user NINGUEM"},
        {"--config " + quoted(config_), 2, "no user"},
        {base + " --language x", 2, "--language needs a number"},
    };
    for (const Case& c : cases) {
        const Outcome r = run(c.arguments);
        EXPECT_EQ(r.status, c.status) << c.arguments << "\n" << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
        expectNoPassword(r.output);
    }
    ::chmod(config_.c_str(), 0644);
    const Outcome r = run(base + " --library " + quoted(KERAN_LIBRARY_PATH));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("other users"), std::string::npos) << r.output;
}

TEST_F(KeranHost, BrowsesATableOrReportsWhyNot) {
    const std::string base = "--config " + quoted(config_) + " --user GESTOR --browse ";
    struct Case {
        std::string table;
        int status;
        const char* message;
    } cases[] = {
        {"keran_mat.integracao_recurso --close-after 1500", 0, "closed the browse window"},
        {"KERAN_MAT.NAO_EXISTE", 1, "ORA-00942"},
        {quoted("KERAN_MAT.INTEGRACAO_API WHERE 1=1"), 2, "--browse needs a SCHEMA.TABLE name"},
        {"INTEGRACAO_API", 2, "--browse needs a SCHEMA.TABLE name"},
    };
    for (const Case& c : cases) {
        const Outcome r = run(base + c.table);
        EXPECT_EQ(r.status, c.status) << c.table << "\n" << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
        expectNoPassword(r.output);
    }
}

TEST_F(KeranHost, AFailedLoadIsReportedByDBSyncInsteadOfEndingTheHost) {
    // The translation file beside the host's program cannot be read (a directory has
    // its name): the load step fails, the host carries on and learns it from DBSync.
    hostdb_test::TempDir pasta("keran-host-load");
    const std::filesystem::path host = pasta.path() / "keran-host";
    std::filesystem::copy_file(KERAN_HOST_PATH, host);
    std::filesystem::permissions(host, std::filesystem::perms::owner_all);
    std::filesystem::create_directory(pasta.path() / "traducaodevexpress.ini");
    const Outcome r = run("--config " + quoted(config_) + " --user GESTOR --library " +
                              quoted(KERAN_LIBRARY_PATH) + " --close-after 1500",
                          host.string());
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("the library failed: The integration library was not loaded"), std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("traducaodevexpress.ini"), std::string::npos) << r.output;
    expectNoPassword(r.output);
}

// On a PostgreSQL server: the demo made by scripts/make-demo-db, the console open
// modelessly, and GESTOR's server sessions ended under it.
TEST(KeranHostOnServer, ALostConnectionEndsTheHostWithStatusOne) {
    if (tools_test::adminUrl().empty())
        GTEST_SKIP() << tools_test::kNoServer;
    hostdb_test::TempDir dir("keran-host-server");
    const std::string name = tools_test::uniqueName();
    struct Drop {
        std::string name;
        ~Drop() { tools_test::dropServerDatabase(name); }
    } drop{name};
    const std::string make = "KERAN_SQL=" + quoted(KERAN_SQL_PATH) + " " +
                             quoted(std::string(KERAN_SOURCE_DIR) + "/scripts/make-demo-db") + " " +
                             quoted(dir.path().string()) + " --server " + quoted(tools_test::adminUrl()) +
                             " --name " + name + " > /dev/null 2>&1";
    ASSERT_EQ(std::system(make.c_str()), 0);
    const std::string config = (dir.path() / "keran.conf").string();

    auto running = std::async(std::launch::async, [&] {
        return run("--config " + quoted(config) + " --user GESTOR --library " + quoted(KERAN_LIBRARY_PATH) +
                   " --modeless --close-after 6000");
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (tools_test::sessionsOf(name, "GESTOR") == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_GE(tools_test::terminateSessions(name, "GESTOR"), 1);
    const Outcome lost = running.get();
    EXPECT_EQ(lost.status, 1) << lost.output;
    EXPECT_NE(lost.output.find("keran-host: ORA-03113: end-of-file on communication channel"),
              std::string::npos)
        << lost.output;
    EXPECT_EQ(lost.output.find("synchronised"), std::string::npos) << lost.output;
}

} // namespace
