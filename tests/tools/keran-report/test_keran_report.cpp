// keran-report run as a program with no display at all: a query's listing to a PDF
// file or to standard output, and a refused query that writes nothing.
#include "engine/kdb.h"
#include "platform/config/config.h"
#include "tests/platform/report/pdf_pages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/wait.h>

namespace {

struct Outcome {
    int status;
    std::string out, err;
};

class KeranReport : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/keran-report-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        config_ = dir_ / "keran.conf";
        config::writePrivateFile(config_, "[database]\npath = db\n[user:SYSTEM]\npassword = Sys-Pass1\n");
        auto db = kdb::Database::create(dir_ / "db", "Sys-Pass1");
        auto s = db->connect("SYSTEM", "Sys-Pass1");
        s->execute("CREATE TABLE item (id NUMBER, nome VARCHAR2(30), data DATE)");
        for (int i = 1; i <= 120; ++i)
            s->execute("INSERT INTO item VALUES (" + std::to_string(i) + ", 'item " + std::to_string(i) +
                       "', SYSDATE)");
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Runs the program with no display variables set.
    Outcome run(const std::vector<std::string>& args) {
        const std::filesystem::path out = dir_ / "stdout.bin", err = dir_ / "stderr.txt";
        std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " KERAN_REPORT_BINARY;
        for (const auto& a : args)
            cmd += " '" + a + "'";
        cmd += " > '" + out.string() + "' 2> '" + err.string() + "'";
        const int status = std::system(cmd.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                reporttest::readFile(out.string()).toStdString(),
                reporttest::readFile(err.string()).toStdString()};
    }

    std::vector<std::string> args(const std::string& sql, const std::string& out) {
        return {"--config", config_.string(), "--user", "system", "--title",
                "Itens",    "--sql",          sql,      "--out",  out};
    }

    std::filesystem::path dir_, config_;
};

TEST_F(KeranReport, WritesTheListingToAFileOrToStandardOutput) {
    const std::string pdf = (dir_ / "itens.pdf").string();
    const Outcome file = run(args("SELECT id, nome, data FROM item ORDER BY id", pdf));
    ASSERT_EQ(file.status, 0) << file.err;
    EXPECT_EQ(file.out, "");
    const auto pages = reporttest::pdfPageSizes(reporttest::readFile(pdf));
    ASSERT_EQ(pages.size(), 3u); // 54 rows a page
    EXPECT_NEAR(pages[0].width(), reporttest::kA4Width, 1);
    EXPECT_NEAR(pages[0].height(), reporttest::kA4Height, 1);

    const Outcome piped = run(args("SELECT id FROM item WHERE id <= 10", "-"));
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out.rfind("%PDF-", 0), 0u);
    EXPECT_EQ(reporttest::pdfPageSizes(QByteArray::fromStdString(piped.out)).size(), 1u);
}

TEST_F(KeranReport, RefusedQueryGivesTheOraTextAndWritesNoFile) {
    const std::filesystem::path pdf = dir_ / "falha.pdf";
    const struct {
        const char* sql;
        int status;
        const char* message;
    } cases[] = {
        {"SELECT * FROM nao_existe", 1, "ORA-00942"},
        {"SELECT id FROM", 1, "ORA-"},
        {"DELETE FROM item", 2, "--sql takes a query"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        const Outcome o = run(args(c.sql, pdf.string()));
        EXPECT_EQ(o.status, c.status);
        EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
        EXPECT_FALSE(std::filesystem::exists(pdf));
        for (const auto& entry : std::filesystem::directory_iterator(dir_))
            EXPECT_EQ(entry.path().filename().string().find("falha"), std::string::npos) << entry.path();
        const Outcome piped = run(args(c.sql, "-"));
        EXPECT_EQ(piped.status, c.status);
        EXPECT_EQ(piped.out, "");
    }
    // The refused DELETE did not run: the 120 rows still fill three pages.
    const Outcome all = run(args("SELECT id FROM item", "-"));
    EXPECT_EQ(reporttest::pdfPageSizes(QByteArray::fromStdString(all.out)).size(), 3u);
}

} // namespace
