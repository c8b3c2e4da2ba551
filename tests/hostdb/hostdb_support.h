// Builds host databases from the install scripts of hostdb/ with the real engine,
// and prints query results in a form tests compare line by line.
#pragma once

#include "engine/kdb.h"

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace hostdb_test {

namespace fs = std::filesystem;

// The source tree (hostdb/ and tests/hostdb/ are read from it).
fs::path sourceDir();

// Replaces every {{SENHA:NAME}} by the password of NAME.
std::string fillPasswords(std::string text, const std::map<std::string, std::string>& passwords);

std::string readFile(const fs::path& path);

// Runs every statement of a script file, split as keran-sql reads it; an error names the file and statement.
// A script whose first line starts with "-- Optional" stops at its first error
// and returns false instead.
bool runScript(kdb::Session& session, const fs::path& file,
               const std::map<std::string, std::string>& passwords);

// "2024-03-05 10:00:00" for a day serial.
std::string formatDate(double serial);
// Day serial of a civil date-time.
double serialOf(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
// One value as text: NULL, numbers in shortest form, dates as above, blobs as blob:<size>.
std::string formatValue(const kdb::Value& value);

// The result of a query: first line the column names, then one line per row,
// values separated by '|'.
std::vector<std::string> fetchAll(kdb::Statement& statement);

// The passwords the test databases use (test-only values).
const std::map<std::string, std::string>& testPasswords();

// A fresh temporary directory, removed with the object.
class TempDir {
public:
    explicit TempDir(std::string_view prefix);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Creates a database in `dir` and runs, as SYSTEM, the host scripts, then the
// given extra script files in order.
void buildDatabase(const fs::path& dir, const std::vector<fs::path>& extraScripts);

// Signs in and enables the application role, as the library's own connection does.
std::unique_ptr<kdb::Session> connectWithRole(kdb::Database& db, const std::string& user);

} // namespace hostdb_test
