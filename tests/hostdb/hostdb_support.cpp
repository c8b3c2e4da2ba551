#include "tests/hostdb/hostdb_support.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <random>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace hostdb_test {

fs::path sourceDir() {
    return fs::path(KERAN_SOURCE_DIR);
}

namespace {

std::string trim(std::string_view s) {
    std::size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string_view::npos)
        return {};
    std::size_t e = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(b, e - b + 1));
}

bool startsProceduralUnit(const std::string& line) {
    static const std::regex unit(
        R"(^\s*(BEGIN|DECLARE)\b|^\s*CREATE\s+(OR\s+REPLACE\s+)?(PROCEDURE|FUNCTION|PACKAGE)\b)",
        std::regex::icase);
    return std::regex_search(line, unit);
}

} // namespace

std::vector<std::string> splitScript(std::string_view text) {
    std::vector<std::string> out;
    std::string current;
    bool procedural = false;
    std::istringstream in{std::string(text)};
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::string t = trim(line);
        if (current.empty()) {
            if (t.empty() || t.rfind("--", 0) == 0)
                continue;
            procedural = startsProceduralUnit(line);
        }
        if (procedural) {
            if (t == "/") {
                out.push_back(current);
                current.clear();
                continue;
            }
            current += line + "\n";
            continue;
        }
        current += line + "\n";
        if (!t.empty() && t.back() == ';') {
            std::string stmt = trim(current);
            stmt.pop_back(); // the terminator
            out.push_back(stmt);
            current.clear();
        }
    }
    if (!trim(current).empty())
        throw std::runtime_error("script ends inside a statement: " + current);
    return out;
}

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
    const bool optional = text.rfind("-- Optional", 0) == 0;
    for (const std::string& stmt : splitScript(text)) {
        try {
            session.execute(stmt);
        } catch (const std::exception& e) {
            if (optional)
                return false;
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
    using namespace std::chrono;
    const sys_days epoch = sys_days(1899y / December / 30);
    const sys_days d = sys_days(std::chrono::year(year) / month / day);
    return static_cast<double>((d - epoch).count()) + (hour * 3600 + minute * 60 + second) / 86400.0;
}

std::string formatDate(double serial) {
    using namespace std::chrono;
    double whole = std::floor(serial);
    long long secs = std::llround((serial - whole) * 86400.0);
    if (secs >= 86400) {
        whole += 1;
        secs -= 86400;
    }
    const year_month_day ymd{sys_days(1899y / December / 30) + days(static_cast<long long>(whole))};
    std::ostringstream out;
    out << std::setfill('0') << std::setw(4) << static_cast<int>(ymd.year()) << '-' << std::setw(2)
        << static_cast<unsigned>(ymd.month()) << '-' << std::setw(2) << static_cast<unsigned>(ymd.day())
        << ' ' << std::setw(2) << secs / 3600 << ':' << std::setw(2) << (secs / 60) % 60 << ':'
        << std::setw(2) << secs % 60;
    return out.str();
}

std::string formatValue(const kdb::Value& v) {
    switch (v.kind()) {
    case kdb::Value::Kind::Null:
        return "NULL";
    case kdb::Value::Kind::Number: {
        double n = v.number();
        char buf[64];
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
    return "?";
}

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

TempDir::~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
}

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
    if (user != "SYSTEM")
        session->execute("SET ROLE KERAN_USER IDENTIFIED BY " + pw.at("KERAN_USER"));
    return session;
}

} // namespace hostdb_test
