// Runs SQL behaviour scripts against a fresh database per file.
//
//   # comment
//   statement ok                  the statement succeeds
//   statement error ORA-00942     it fails with this code (the text may follow the code)
//   statement count 3             it succeeds and changes 3 rows
//   query [rowsort]               the rows it returns, one per line, cells joined by '|'
//   columns                       its result columns as NAME:TYPE[(size)], one line
//   connect NAME PASSWORD         switches to (or opens) a session; SYSTEM's password is "system"
//   skipif postgres REASON        the next directive does not run on a server database
//
// With --server the files run on a fresh database of the PostgreSQL server KERAN_PG_URL
// names, each file on its own database. Without the variable the runner says why and
// exits 77, which ctest counts as skipped. A file named in server_pending.list beside it
// ("name: reason") is skipped whole on the server, saying so; a directive under
// "skipif postgres" is skipped and named, never silently.
//
// The SQL runs up to "----" (query, columns) or a blank line. NULL prints as NULL,
// dates as YYYY-MM-DD[ HH24:MI:SS], numbers as their exact decimal. Any other
// directive is a failure naming the file and line, and its block is skipped.
//
// Every statement the SQL parser reads is also printed back and parsed again, and must
// give the same tree and the same text; in a PL/SQL block, so is every SQL statement
// and SQL expression it embeds.
#include "engine/dates.h"
#include "engine/front_door.h"
#include "engine/kdb.h"
#include "engine/plsql/parser.h"
#include "engine/sql/parser.h"
#include "tests/engine/server_database.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <unistd.h>

namespace {

std::string trimRight(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\r' || s.back() == '\t'))
        s.pop_back();
    return s;
}

// A date at midnight shows as its day alone.
std::string dateText(double serial) {
    std::string text = kdb::isoDateTimeText(serial);
    if (text.ends_with(" 00:00:00"))
        text.resize(text.size() - 9);
    return text;
}

std::string cell(const kdb::Value& v) {
    switch (v.kind()) {
    case kdb::Value::Kind::Null:
        return "NULL";
    case kdb::Value::Kind::Number: {
        // The exact decimal, with the zero before the point that Oracle leaves out.
        std::string text = v.toString();
        if (text.starts_with("."))
            text.insert(0, "0");
        else if (text.starts_with("-."))
            text.insert(1, "0");
        return text;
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

// A directive line, read strictly.
struct Directive {
    enum class Kind { StatementOk, StatementError, StatementCount, Query, Columns } kind;
    std::string argument; // the error expected, or the count
    bool rowsort = false;
};

std::optional<Directive> readDirective(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string word; in >> word;)
        w.push_back(word);
    // The expected error: all that follows "statement error", blanks inside kept.
    auto errorText = [&] {
        std::istringstream head(line);
        std::string word, text;
        head >> word >> word;
        std::getline(head, text);
        return text.substr(text.find_first_not_of(' '));
    };
    if (w.size() == 2 && w[0] == "statement" && w[1] == "ok")
        return Directive{Directive::Kind::StatementOk, {}};
    if (w.size() >= 3 && w[0] == "statement" && w[1] == "error")
        return Directive{Directive::Kind::StatementError, errorText()};
    if (w.size() == 3 && w[0] == "statement" && w[1] == "count" &&
        w[2].find_first_not_of("0123456789") == std::string::npos)
        return Directive{Directive::Kind::StatementCount, w[2]};
    if (w.size() == 1 && w[0] == "query")
        return Directive{Directive::Kind::Query, {}};
    if (w.size() == 2 && w[0] == "query" && w[1] == "rowsort")
        return Directive{Directive::Kind::Query, {}, true};
    if (w.size() == 1 && w[0] == "columns")
        return Directive{Directive::Kind::Columns, {}};
    return std::nullopt;
}

// The SQL texts a PL/SQL block hands to the SQL front end, as statements.
void embeddedSql(const kdb::plsql::Expr* e, std::vector<std::string>& out);

void embeddedSql(const std::vector<kdb::plsql::StmtPtr>& list, std::vector<std::string>& out) {
    for (const auto& s : list) {
        if (s->sql)
            out.push_back(s->sql->text);
        embeddedSql(s->expr.get(), out);
        embeddedSql(s->expr2.get(), out);
        for (const auto& [condition, body] : s->branches) {
            embeddedSql(condition.get(), out);
            embeddedSql(body, out);
        }
        embeddedSql(s->elseBody, out);
        for (const auto& a : s->usingArgs)
            embeddedSql(a.get(), out);
        if (s->block) {
            for (const auto& d : s->block->decls)
                embeddedSql(d.init.get(), out);
            embeddedSql(s->block->body, out);
            for (const auto& h : s->block->handlers)
                embeddedSql(h.body, out);
        }
    }
}

void embeddedSql(const kdb::plsql::Expr* e, std::vector<std::string>& out) {
    if (!e)
        return;
    if (e->sql)
        out.push_back("SELECT " + e->sql->text + " FROM DUAL");
    for (const auto& a : e->args)
        embeddedSql(a.get(), out);
}

// The exit status ctest counts as a skipped test.
constexpr int kSkipped = 77;

// The reason a file is not run on the server yet, from server_pending.list beside it;
// "" when it runs.
std::string pendingOnServer(const std::filesystem::path& file) {
    std::ifstream list(file.parent_path() / "server_pending.list");
    std::string name = file.stem().string();
    for (std::string line; std::getline(list, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        std::size_t colon = line.find(':');
        if (colon != std::string::npos && line.substr(0, colon) == name)
            return trimRight(line.substr(line.find_first_not_of(' ', colon + 1)));
    }
    return {};
}

struct Runner {
    std::string file;
    bool server = false;
    int skipped = 0;
    std::shared_ptr<kdb::Database> db;
    std::map<std::string, std::unique_ptr<kdb::Session>> sessions;
    kdb::Session* current = nullptr;
    int failures = 0;

    void skip(int line, const std::string& reason) {
        ++skipped;
        std::cout << file << ":" << line << ": skipped on the server: " << reason << "\n";
    }

    void fail(int line, const std::string& sql, const std::string& message) {
        ++failures;
        std::cerr << file << ":" << line << ": " << message << "\n  " << sql << "\n";
    }

    // Parse, print, parse again: the same tree and the same text. A text the parser
    // refuses has nothing to print; whether it should fail is the directive's business.
    void roundTrip(int line, const std::string& sql) {
        std::optional<kdb::sql::SqlStatement> first;
        try {
            first = kdb::sql::parseStatement(sql);
        } catch (const kdb::Error&) {
            return;
        }
        const std::string printed = first->toString();
        try {
            auto second = kdb::sql::parseStatement(printed);
            if (!second.sameAs(*first))
                fail(line, sql, "printed back as a different statement:\n  " + printed);
            else if (second.toString() != printed)
                fail(line, sql,
                     "prints differently the second time:\n  " + printed + "\n  " + second.toString());
        } catch (const kdb::Error& e) {
            fail(line, sql,
                 "printed back as text that does not parse (" + std::string(e.what()) + "):\n  " + printed);
        }
    }

    void verifyPrinting(int line, const std::string& sql) {
        const kdb::StatementClass cls = kdb::classify(sql);
        if (cls != kdb::StatementClass::PlsqlBlock && cls != kdb::StatementClass::StoredProgram &&
            cls != kdb::StatementClass::DropStoredProgram) {
            roundTrip(line, sql);
            return;
        }
        // Stored units are checked when they are created.
        std::unique_ptr<kdb::plsql::Routine> block;
        try {
            block = kdb::plsql::parseAnonymous(sql);
        } catch (const kdb::Error&) {
            return;
        }
        std::vector<std::string> texts;
        for (const auto& d : block->body->decls)
            embeddedSql(d.init.get(), texts);
        embeddedSql(block->body->body, texts);
        for (const auto& h : block->body->handlers)
            embeddedSql(h.body, texts);
        for (const auto& text : texts)
            roundTrip(line, text);
    }

    void record(int line, const Directive& d, const std::string& sql,
                const std::vector<std::string>& expected) {
        verifyPrinting(line, sql);
        using Kind = Directive::Kind;
        if (d.kind == Kind::StatementOk || d.kind == Kind::StatementError || d.kind == Kind::StatementCount) {
            try {
                auto st = current->prepare(sql);
                st->execute();
                if (d.kind == Kind::StatementError)
                    return fail(line, sql, "expected " + d.argument + " but the statement succeeded");
                if (d.kind == Kind::StatementCount && std::to_string(st->rowsAffected()) != d.argument)
                    return fail(line, sql,
                                "expected " + d.argument + " rows changed, got " +
                                    std::to_string(st->rowsAffected()));
            } catch (const kdb::Error& e) {
                std::string what = e.what();
                if (d.kind != Kind::StatementError)
                    return fail(line, sql, "unexpected error: " + what);
                if (what.compare(0, d.argument.size(), d.argument) != 0)
                    return fail(line, sql, "expected " + d.argument + ", got " + what);
            }
            return;
        }
        try {
            auto st = current->prepare(sql);
            st->execute();
            std::vector<std::string> actual;
            if (d.kind == Kind::Columns) {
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
                if (d.rowsort)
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
        if (server) {
            db = createTestServerDatabase("system");
            if (!db) {
                std::cerr << "cannot create a server database\n";
                return 1;
            }
        } else {
            if (!mkdtemp(tmpl))
                return 1;
            std::filesystem::path dir = std::filesystem::path(tmpl) / "db";
            db = kdb::Database::create(dir, "system");
        }
        connect("SYSTEM", "system");
        std::vector<std::string> lines;
        for (std::string l; std::getline(in, l);)
            lines.push_back(trimRight(l));
        std::size_t i = 0;
        while (i < lines.size()) {
            if (lines[i].empty() || lines[i][0] == '#') {
                ++i;
                continue;
            }
            // "skipif postgres REASON" holds back the directive that follows it.
            std::string skipReason;
            if (lines[i].rfind("skipif ", 0) == 0) {
                std::istringstream words(lines[i].substr(7));
                std::string storage;
                words >> storage >> std::ws;
                std::getline(words, skipReason);
                if (storage != "postgres" || skipReason.empty())
                    fail(static_cast<int>(i + 1), lines[i], "skipif takes \"postgres\" and a reason");
                if (!server)
                    skipReason.clear();
                ++i;
                if (i == lines.size() || lines[i].empty()) {
                    fail(static_cast<int>(i), lines[i - 1], "skipif holds back no directive");
                    continue;
                }
            }
            const std::string& l = lines[i];
            int at = static_cast<int>(i + 1);
            if (l.rfind("connect ", 0) == 0) {
                ++i;
                if (!skipReason.empty()) {
                    skip(at, skipReason);
                    continue;
                }
                std::istringstream words(l.substr(8));
                std::string user, password, extra;
                words >> user >> password >> extra;
                if (password.empty() || !extra.empty()) {
                    fail(at, l, "connect takes a user and a password");
                } else {
                    try {
                        connect(user, password);
                    } catch (const kdb::Error& e) {
                        fail(at, l, e.what());
                    }
                }
                continue;
            }
            const std::optional<Directive> directive = readDirective(l);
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
            if (!directive) {
                fail(at, sql, "unknown directive \"" + l + "\"");
                continue;
            }
            if (!skipReason.empty()) {
                skip(at, skipReason);
                continue;
            }
            if (directive->rowsort)
                std::sort(expected.begin(), expected.end());
            record(at, *directive, sql, expected);
        }
        if (skipped > 0)
            std::cout << file << ": " << skipped << " directive(s) skipped on the server\n";
        sessions.clear();
        db.reset();
        if (!server)
            std::filesystem::remove_all(tmpl);
        return failures == 0 ? 0 : 1;
    }
};

} // namespace

int main(int argc, char** argv) {
    bool server = argc > 1 && std::string_view(argv[1]) == "--server";
    if (server) {
        if (!testServerUrl()) {
            std::cout << "SKIP: KERAN_PG_URL names no PostgreSQL server (scripts/pg-server start DIR "
                         "prints one); the scripts run on SQLite only\n";
            return kSkipped;
        }
    }
    int status = 0;
    int pending = 0;
    for (int i = server ? 2 : 1; i < argc; ++i) {
        Runner r;
        r.file = argv[i];
        r.server = server;
        if (server) {
            if (std::string reason = pendingOnServer(r.file); !reason.empty()) {
                std::cout << "SKIP: " << r.file << " does not run on the server yet: " << reason << "\n";
                ++pending;
                continue;
            }
        }
        try {
            status |= r.run();
        } catch (const std::exception& e) {
            std::cerr << argv[i] << ": " << e.what() << "\n";
            status = 1;
        }
    }
    if (status == 0 && pending > 0 && pending == argc - 2)
        return kSkipped;
    return status;
}
