/*
 * Builds the fixtures the procedural tests share: a scratch directory that is deleted with its
 * contents on destruction, a database on files or on a test server depending on whether server
 * storage is requested, and the host database made by running the hostdb scripts with their
 * password placeholders filled in. runScript splits a script and runs its statements one by one,
 * labelling any failure with the statement that caused it. scalar, errorOf and waitFor wrap
 * prepare, execute and fetch for checks that need one value. serverSkipReason matches the running
 * googletest test against a fixed table so a fixture can skip before it opens a database.
 */
#include "tests/engine/plsql/support.h"

#include "engine/dates.h"
#include "engine/script.h"
#include "tests/engine/server_database.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace plsql_test {

// mkdtemp replaces the six X's of the pattern in place and creates the directory, so it must be
// given the string's writable buffer. path_ is set only after that succeeds, and a failure throws
// before any directory exists.
TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "kdb-plsql-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    // The error_code overload makes a failed removal fail quietly instead of throwing from the
    // destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

namespace {

// Reads the whole file as one string. A file that cannot be opened throws with its path in the
// message.
std::string readFile(const fs::path& p) {
    std::ifstream in(p);
    if (!in)
        throw std::runtime_error("cannot read " + p.string());
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

} // namespace

// Stops at the first failing statement; the statements before it have already run. The kdb::Error
// is rethrown as a runtime_error that carries the first 300 characters of the statement, so long
// package bodies stay readable in test output.
void runScript(kdb::Session& session, std::string_view text) {
    for (auto& statement : kdb::splitScript(text)) {
        try {
            session.execute(statement.text);
        } catch (const kdb::Error& e) {
            throw std::runtime_error(std::string(e.what()) + "\nin: " + statement.text.substr(0, 300));
        }
    }
}

// Built once on the first call. std::map keeps the keys in name order, and buildHostDatabase
// replaces placeholders in that order. The keys are user names plus one role.
const std::map<std::string, std::string>& passwords() {
    static const std::map<std::string, std::string> p = {
        {"SYSTEM", "SysTest1"},    {"KERAN", "KeranTest1"},   {"KERAN_MAT", "MatTest1"},
        {"KERAN_FIS", "FisTest1"}, {"KERAN_PEC", "PecTest1"}, {"KERAN_PCP", "PcpTest1"},
        {"KERAN_USER", "ROLE9X7"}, {"GESTOR", "GestorTest1"}, {"OPERADOR", "OperTest1"},
        {"AUDITOR", "AudTest1"},   {"API", "ApiTest1"},
    };
    return p;
}

bool onServerStorage() {
    return serverStorageRequested();
}

// On server storage, a missing server URL throws instead of falling back to files, and `dir` is
// not used.
std::shared_ptr<kdb::Database> createDatabase(const fs::path& dir, std::string_view systemPassword) {
    if (!onServerStorage())
        return kdb::Database::create(dir, systemPassword);
    if (!testServerUrl())
        throw std::runtime_error("KERAN_STORAGE=postgres needs KERAN_PG_URL (scripts/pg-server start DIR)");
    return createTestServerDatabase(systemPassword);
}

namespace {

// Tests that do not pass on the server yet, with the reason: "Suite.Test" or "Suite.*".
struct ServerSkip {
    const char* test;
    const char* reason;
};
// Each entry has the form "Suite.*", "Suite.Test" or "Suite.Prefix", where Prefix is a
// parameterised test name up to its first '/'.
constexpr ServerSkip kServerSkips[] = {
    // The embedded storage's own files and processes.
    {"JobQueueProcess.*", "runs keran-jobqueue on a database directory"},
    {"StorageFaults.*", "makes faults in the embedded storage's files"},
    {"KilledProcesses.*", "checks the embedded storage's files after a kill"},
};

} // namespace

std::string serverSkipReason() {
    if (!onServerStorage())
        return {};
    // current_test_info is null when no test is running, for example during SetUpTestSuite, and
    // then nothing is skipped.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    if (!info)
        return {};
    std::string suite = info->test_suite_name(), name = info->name();
    // Parameterised suites carry an instantiation prefix ("Cases/BlockCases") and a
    // case suffix ("RunsAsOracleDoes/dates"): an entry names either the case or all.
    if (auto slash = suite.rfind('/'); slash != std::string::npos)
        suite = suite.substr(slash + 1);
    // For "RunsAsOracleDoes/dates" this gives "RunsAsOracleDoes". A name without '/' makes find
    // return npos, so substr keeps the whole name.
    std::string all = name.substr(0, name.find('/'));
    for (const auto& skip : kServerSkips) {
        std::string test = skip.test;
        // The first matching entry gives the reason; the order of the table does not matter for a
        // single test.
        if (test == suite + ".*" || test == suite + "." + name || test == suite + "." + all)
            return "not yet on the PostgreSQL storage: " + std::string(skip.reason);
    }
    return {};
}

// The scripts run in a fixed order: the top-level hostdb .sql files in sorted path order, then the
// two demo files, then the test fixture. Each file runs as SYSTEM after its password placeholders
// are replaced.
std::shared_ptr<kdb::Database> buildHostDatabase(const fs::path& dir) {
    auto db = createDatabase(dir, passwords().at("SYSTEM"));
    auto system = db->connect("SYSTEM", passwords().at("SYSTEM"));
    fs::path root = KERAN_SOURCE_DIR;
    std::vector<fs::path> files;
    // directory_iterator does not go into demo/ and returns entries in no set order, which is why
    // the files are sorted next.
    for (auto& e : fs::directory_iterator(root / "hostdb"))
        if (e.path().extension() == ".sql")
            files.push_back(e.path());
    std::sort(files.begin(), files.end());
    files.push_back(root / "hostdb" / "demo" / "00_usuarios_demo.sql");
    files.push_back(root / "hostdb" / "demo" / "10_procedimentos_demo.sql");
    files.push_back(root / "tests" / "engine" / "plsql" / "host_fixture.sql");
    for (auto& f : files) {
        std::string text = readFile(f);
        for (auto& [name, pw] : passwords()) {
            std::string mark = "{{SENHA:" + name + "}}";
            // Every "{{SENHA:NAME}}" mark for each user or role in passwords() is replaced by that
            // name's password before the script runs.
            for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark))
                text.replace(at, mark.size(), pw);
        }
        try {
            runScript(*system, text);
        } catch (const std::exception& e) {
            // The file name goes in front of runScript's message, so a failure names both the file
            // and the statement.
            throw std::runtime_error(f.filename().string() + ": " + e.what());
        }
    }
    return db;
}

// Binds by name in the order given and reads only the first column of the first row. A query with
// no rows returns a default-constructed Value.
kdb::Value scalar(kdb::Session& session, std::string_view sql, const Binds& binds) {
    auto st = session.prepare(sql);
    for (auto& [n, v] : binds)
        st->bind(n, v);
    st->execute();
    if (!st->fetch())
        return {};
    return st->value(0);
}

// Only kdb::Error is caught, so any other exception still reaches the test. Success gives an empty
// string.
std::string errorOf(kdb::Session& session, std::string_view sql, const Binds& binds) {
    try {
        session.execute(sql, binds);
        return {};
    } catch (const kdb::Error& e) {
        return e.what();
    }
}

double nowSerial() {
    return kdb::currentSerial();
}

// Polls every 100 ms on the steady clock, so changes to the wall clock do not shorten or stretch
// the wait. A limit of 1000 ms allows about ten queries. A zero limit returns false without
// running the query.
bool waitFor(kdb::Session& session, std::string_view sql, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        kdb::Value v = scalar(session, sql);
        if (!v.isNull() && v.number() != 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

} // namespace plsql_test
