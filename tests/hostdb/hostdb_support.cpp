/*
 * Helpers that build a test host database and print query results for tests. buildDatabase runs
 * the sorted .sql install scripts of the source tree as SYSTEM, then any extra scripts, and swaps
 * password markers for values from one fixed test map before each script runs. Query results
 * become '|'-joined text lines, so tests compare them as string vectors. TempDir gives each build
 * a fresh directory with a random name and deletes it, ignoring errors, when the object is
 * destroyed. connectWithRole signs a user in with the same map and turns on the KERAN_USER role
 * for every user except SYSTEM.
 */
#include "tests/hostdb/hostdb_support.h"

#include "engine/dates.h"
#include "engine/script.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace hostdb_test {

fs::path sourceDir() {
    return fs::path(KERAN_SOURCE_DIR);
}

// Replaces every marker of each name; the search resumes after the inserted password, so a
// password that contains a marker is not expanded again. A marker still present after all names
// are done names an unknown password and throws.
std::string fillPasswords(std::string text, const std::map<std::string, std::string>& passwords) {
    for (const auto& [name, password] : passwords) {
        const std::string mark = "{{SENHA:" + name + "}}";
        for (std::size_t at = text.find(mark); at != std::string::npos;
             at = text.find(mark, at + password.size()))
            text.replace(at, mark.size(), password);
    }
    if (text.find("{{SENHA:") != std::string::npos)
        throw std::runtime_error("script names an unknown password");
    return text;
}

std::string readFile(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f)
        throw std::runtime_error("cannot read " + path.string());
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

bool runScript(kdb::Session& session, const fs::path& file,
               const std::map<std::string, std::string>& passwords) {
    const std::string text = fillPasswords(readFile(file), passwords);
    // A script is optional only when its text starts with "-- Optional": rfind from position 0
    // matches at offset 0 and nowhere else.
    const bool optional = text.rfind("-- Optional", 0) == 0;
    for (const kdb::ScriptStatement& statement : kdb::splitScript(text)) {
        const std::string& stmt = statement.text;
        // A statement without a terminator means the file ended inside it. This throws even for
        // optional scripts, after the earlier statements have run.
        if (!statement.terminated)
            throw std::runtime_error(file.filename().string() + " ends inside the statement of line " +
                                     std::to_string(statement.line));
        try {
            session.execute(stmt);
        } catch (const std::exception& e) {
            // An optional script stops at its first failing statement; the statements before it
            // have already been executed.
            if (optional)
                return false;
            // The message keeps only the first 160 characters of the failing statement, with each
            // password from the map replaced by "****".
            std::string head = stmt.substr(0, 160);
            for (const auto& [name, password] : passwords) // never show a password
                for (std::size_t at = head.find(password); at != std::string::npos; at = head.find(password))
                    head.replace(at, password.size(), "****");
            throw std::runtime_error(file.filename().string() + ": " + e.what() + "\n  in: " + head);
        }
    }
    return true;
}

double serialOf(int year, int month, int day, int hour, int minute, int second) {
    return kdb::serialFromCivil({year, month, day, hour, minute, second});
}

std::string formatDate(double serial) {
    return kdb::isoDateTimeText(serial);
}

std::string formatValue(const kdb::Value& v) {
    switch (v.kind()) {
    case kdb::Value::Kind::Null:
        return "NULL";
    case kdb::Value::Kind::Number: {
        double n = v.number();
        char buf[64];
        // A whole number below 1e15 in magnitude prints without a decimal point, so 12.0 gives
        // "12". Anything else uses 15 significant digits, so 2.5 gives "2.5". The bound also keeps
        // the long long cast in range.
        if (std::fabs(n) < 1e15 && n == std::floor(n))
            std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(n));
        else
            std::snprintf(buf, sizeof buf, "%.15g", n);
        return buf;
    }
    case kdb::Value::Kind::Text:
        return v.text();
    case kdb::Value::Kind::Date:
        return formatDate(v.dateSerial());
    case kdb::Value::Kind::Blob:
        return "blob:" + std::to_string(v.blob().size());
    }
    // Reached only for a kind the switch does not list.
    return "?";
}

// Reads the statement to its end: first the header of column names, then one line per fetched row.
// A single-column count query gives {"N", "12"}.
std::vector<std::string> fetchAll(kdb::Statement& statement) {
    std::vector<std::string> out;
    std::string header;
    for (std::size_t i = 0; i < statement.columns().size(); ++i)
        header += (i ? "|" : "") + statement.columns()[i].name;
    out.push_back(header);
    while (statement.fetch()) {
        std::string row;
        for (std::size_t i = 0; i < statement.columns().size(); ++i)
            row += (i ? "|" : "") + formatValue(statement.value(i));
        out.push_back(row);
    }
    return out;
}

// One map, made on first use and shared by builds and sign-ins. at() on a name that is not in it
// throws std::out_of_range.
const std::map<std::string, std::string>& testPasswords() {
    static const std::map<std::string, std::string> p = {
        {"SYSTEM", "TSYSTEM1"},
        {"KERAN", "TKERAN1"},
        {"KERAN_MAT", "TKERANMAT1"},
        {"KERAN_FIS", "TKERANFIS1"},
        {"KERAN_PEC", "TKERANPEC1"},
        {"KERAN_PCP", "TKERANPCP1"},
        {"KERAN_USER", "TPAPEL1"},
        {"GESTOR", "TGESTOR1"},
        {"OPERADOR", "TOPERADOR1"},
        {"AUDITOR", "TAUDITOR1"},
        {"API", "TAPI1"},
    };
    return p;
}

// Tries up to 100 random suffixes. create_directory returns false when the name already exists, so
// a clash just tries again.
TempDir::TempDir(std::string_view prefix) {
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path p = fs::temp_directory_path() / (std::string(prefix) + "-" + std::to_string(rd()));
        if (fs::create_directory(p)) {
            path_ = p;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary directory");
}

// Uses the error_code overload so that a failed removal never throws from the destructor.
TempDir::~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
}

// Host scripts run sorted by path, so file-name prefixes decide their order; extra scripts run
// after them in the order given. A failing non-optional script throws and leaves the partly built
// database in dir.
void buildDatabase(const fs::path& dir, const std::vector<fs::path>& extraScripts) {
    const auto& pw = testPasswords();
    auto db = kdb::Database::create(dir, pw.at("SYSTEM"));
    auto system = db->connect("SYSTEM", pw.at("SYSTEM"));
    std::vector<fs::path> host;
    for (const auto& entry : fs::directory_iterator(sourceDir() / "hostdb"))
        if (entry.path().extension() == ".sql")
            host.push_back(entry.path());
    std::sort(host.begin(), host.end());
    for (const auto& f : host)
        runScript(*system, f, pw);
    for (const auto& f : extraScripts)
        runScript(*system, f, pw);
}

std::unique_ptr<kdb::Session> connectWithRole(kdb::Database& db, const std::string& user) {
    const auto& pw = testPasswords();
    auto session = db.connect(user, pw.at(user));
    // SYSTEM keeps its own privileges. Every other user enables KERAN_USER with the role password
    // from the map.
    if (user != "SYSTEM")
        session->execute("SET ROLE KERAN_USER IDENTIFIED BY " + pw.at("KERAN_USER"));
    return session;
}

} // namespace hostdb_test
