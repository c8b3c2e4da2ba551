// Runs SQL behaviour scripts against a fresh database per file.
//
//   # comment
//   statement ok                  the statement succeeds
//   statement error ORA-00942     it fails with this code (the text may follow the code)
//   statement count 3             it succeeds and changes 3 rows
//   query [rowsort]               the rows it returns, one per line, cells joined by '|'
//   columns                       its result columns as NAME:TYPE[(size)], one line
//   connect NAME PASSWORD         switches to (or opens) a session; SYSTEM's password is "system"
//
// The SQL runs up to "----" (query, columns) or a blank line. NULL prints as NULL,
// dates as YYYY-MM-DD[ HH24:MI:SS], numbers in their shortest form.
#include "engine/kdb.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <unistd.h>

namespace {

std::string trimRight(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\r' || s.back() == '\t'))
        s.pop_back();
    return s;
}

std::string dateText(double serial) {
    long long days = static_cast<long long>(std::floor(serial));
    long long secs = std::llround((serial - static_cast<double>(days)) * 86400.0);
    if (secs >= 86400) {
        secs -= 86400;
        ++days;
    }
    long long z = days - 25569 + 719468;
    long long era = (z >= 0 ? z : z - 146096) / 146097;
    long long doe = z - era * 146097;
    long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long y = yoe + era * 400;
    long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    long long mp = (5 * doy + 2) / 153;
    long long d = doy - (153 * mp + 2) / 5 + 1;
    long long m = mp < 10 ? mp + 3 : mp - 9;
    if (m <= 2)
        ++y;
    char buf[128];
    if (secs == 0)
        std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lld", y, m, d);
    else
        std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld", y, m, d, secs / 3600,
                      secs / 60 % 60, secs % 60);
    return buf;
}

std::string cell(const kdb::Value& v) {
    switch (v.kind()) {
    case kdb::Value::Kind::Null:
        return "NULL";
    case kdb::Value::Kind::Number: {
        char buf[64];
        auto r = std::to_chars(buf, buf + sizeof buf, v.number());
        return std::string(buf, r.ptr);
    }
    case kdb::Value::Kind::Date:
        return dateText(v.dateSerial());
    case kdb::Value::Kind::Text:
        return v.text();
    case kdb::Value::Kind::Blob:
        return "BLOB(" + std::to_string(v.blob().size()) + ")";
    }
    return {};
}

std::string typeName(const kdb::ColumnInfo& c) {
    switch (c.type) {
    case kdb::ColumnType::Number:
        return "NUMBER";
    case kdb::ColumnType::Varchar2:
        return c.size ? "VARCHAR2(" + std::to_string(c.size) + ")" : "VARCHAR2";
    case kdb::ColumnType::Char:
        return "CHAR(" + std::to_string(c.size) + ")";
    case kdb::ColumnType::Date:
        return "DATE";
    case kdb::ColumnType::Clob:
        return "CLOB";
    case kdb::ColumnType::Blob:
        return "BLOB";
    case kdb::ColumnType::Unknown:
        return "UNKNOWN";
    }
    return "?";
}

struct Runner {
    std::string file;
    std::shared_ptr<kdb::Database> db;
    std::map<std::string, std::unique_ptr<kdb::Session>> sessions;
    kdb::Session* current = nullptr;
    int failures = 0;

    void fail(int line, const std::string& sql, const std::string& message) {
        ++failures;
        std::cerr << file << ":" << line << ": " << message << "\n  " << sql << "\n";
    }

    void record(int line, const std::string& kind, const std::string& sql,
                const std::vector<std::string>& expected) {
        std::istringstream head(kind);
        std::string word, mode, arg;
        head >> word >> mode;
        std::getline(head, arg);
        arg.erase(0, arg.find_first_not_of(' '));
        if (word == "statement") {
            try {
                auto st = current->prepare(sql);
                st->execute();
                if (mode == "error")
                    return fail(line, sql, "expected " + arg + " but the statement succeeded");
                if (mode == "count" && std::to_string(st->rowsAffected()) != arg)
                    return fail(line, sql,
                                "expected " + arg + " rows changed, got " +
                                    std::to_string(st->rowsAffected()));
            } catch (const kdb::Error& e) {
                std::string what = e.what();
                if (mode != "error")
                    return fail(line, sql, "unexpected error: " + what);
                if (what.compare(0, arg.size(), arg) != 0)
                    return fail(line, sql, "expected " + arg + ", got " + what);
            }
            return;
        }
        try {
            auto st = current->prepare(sql);
            st->execute();
            std::vector<std::string> actual;
            if (word == "columns") {
                std::string line;
                for (const auto& c : st->columns())
                    line += (line.empty() ? "" : " ") + c.name + ":" + typeName(c);
                actual.push_back(line);
            } else {
                while (st->fetch()) {
                    std::string row;
                    for (std::size_t i = 0; i < st->columns().size(); ++i)
                        row += (i ? "|" : "") + cell(st->value(i));
                    actual.push_back(row);
                }
                if (mode == "rowsort")
                    std::sort(actual.begin(), actual.end());
            }
            if (actual != expected) {
                std::string message = "result differs\n  expected:\n";
                for (const auto& r : expected)
                    message += "    " + r + "\n";
                message += "  actual:\n";
                for (const auto& r : actual)
                    message += "    " + r + "\n";
                fail(line, sql, message);
            }
        } catch (const kdb::Error& e) {
            fail(line, sql, std::string("unexpected error: ") + e.what());
        }
    }

    void connect(const std::string& user, const std::string& password) {
        std::string key = user;
        for (char& c : key)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        auto& s = sessions[key];
        if (!s)
            s = db->connect(user, password);
        current = s.get();
    }

    int run() {
        std::ifstream in(file);
        if (!in) {
            std::cerr << "cannot read " << file << "\n";
            return 1;
        }
        char tmpl[] = "/tmp/kdb-sqltest-XXXXXX";
        if (!mkdtemp(tmpl))
            return 1;
        std::filesystem::path dir = std::filesystem::path(tmpl) / "db";
        db = kdb::Database::create(dir, "system");
        connect("SYSTEM", "system");
        std::vector<std::string> lines;
        for (std::string l; std::getline(in, l);)
            lines.push_back(trimRight(l));
        std::size_t i = 0;
        while (i < lines.size()) {
            const std::string& l = lines[i];
            if (l.empty() || l[0] == '#') {
                ++i;
                continue;
            }
            int at = static_cast<int>(i + 1);
            if (l.rfind("connect ", 0) == 0) {
                std::istringstream words(l.substr(8));
                std::string user, password;
                words >> user >> password;
                try {
                    connect(user, password);
                } catch (const kdb::Error& e) {
                    fail(at, l, e.what());
                }
                ++i;
                continue;
            }
            std::string kind = l;
            ++i;
            std::string sql;
            while (i < lines.size() && !lines[i].empty() && lines[i] != "----")
                sql += (sql.empty() ? "" : "\n") + lines[i++];
            std::vector<std::string> expected;
            if (i < lines.size() && lines[i] == "----") {
                ++i;
                while (i < lines.size() && !lines[i].empty())
                    expected.push_back(lines[i++]);
            }
            if (kind.rfind("query", 0) == 0 && kind.find("rowsort") != std::string::npos)
                std::sort(expected.begin(), expected.end());
            record(at, kind, sql, expected);
        }
        sessions.clear();
        db.reset();
        std::filesystem::remove_all(tmpl);
        return failures == 0 ? 0 : 1;
    }
};

} // namespace

int main(int argc, char** argv) {
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        Runner r;
        r.file = argv[i];
        try {
            status |= r.run();
        } catch (const std::exception& e) {
            std::cerr << argv[i] << ": " << e.what() << "\n";
            status = 1;
        }
    }
    return status;
}
