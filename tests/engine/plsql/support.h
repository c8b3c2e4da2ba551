// Test support for the procedural half: temporary databases, the host's install
// scripts run the way keran-sql runs them, and short ways to run statements.
#pragma once

#include "engine/kdb.h"

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace plsql_test {

namespace fs = std::filesystem;

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Runs every statement of a script text in the session, split as keran-sql reads it.
void runScript(kdb::Session& session, std::string_view text);

// Test-only passwords of the host's users and of the role KERAN_USER.
const std::map<std::string, std::string>& passwords();

// A new empty database with SYSTEM's password: in `dir`, or on the PostgreSQL server of
// KERAN_PG_URL when KERAN_STORAGE=postgres (a fresh server database per call; `dir` is
// then unused). KERAN_STORAGE=postgres without KERAN_PG_URL is an error, never a silent
// fall-back to files.
std::shared_ptr<kdb::Database> createDatabase(const fs::path& dir, std::string_view systemPassword);

// True when the suites run against a server (KERAN_STORAGE=postgres).
bool onServerStorage();

// Why the current test does not run on the server yet, or "" when it runs there (always
// "" on the embedded storage). Fixtures call it first: if (auto why = ...; !why.empty())
// GTEST_SKIP() << why;
std::string serverSkipReason();

// Creates a database in `dir` with the host's schemas and packages (hostdb/), the
// demo's users and integration procedures, and the catalogue rows of host_fixture.sql.
std::shared_ptr<kdb::Database> buildHostDatabase(const fs::path& dir);

using Binds = std::vector<std::pair<std::string, kdb::Value>>;

// The first column of the first row of a query (NULL when there is no row).
kdb::Value scalar(kdb::Session& session, std::string_view sql, const Binds& binds = {});

// The text of the error a statement raises; "" when it succeeds.
std::string errorOf(kdb::Session& session, std::string_view sql, const Binds& binds = {});

// Waits until the query returns a true (non-null, non-zero) value or `limit` has passed.
bool waitFor(kdb::Session& session, std::string_view sql, std::chrono::milliseconds limit);

// The current time as a day serial, as the engine's SYSDATE gives it.
double nowSerial();

} // namespace plsql_test
