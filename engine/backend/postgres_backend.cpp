// The PostgreSQL storage: the only file of the engine that includes libpq-fe.h.
#include "engine/backend/postgres.h"
#include "engine/ora_codes.h"

#include <libpq-fe.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>

namespace kdb::backend {
namespace {

// Type numbers of the server's built-in types that results carry.
constexpr Oid kBool = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kText = 25, kOid = 26,
              kFloat4 = 700, kFloat8 = 701, kNumeric = 1700;

struct ResultDeleter {
    void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

std::string field(const PGresult* r, int code) {
    const char* f = PQresultErrorField(r, code);
    return f ? f : "";
}

// The text between the first pair of double quotes of a message: the object it names.
std::string quotedName(const std::string& message) {
    std::size_t a = message.find('"');
    std::size_t b = a == std::string::npos ? a : message.find('"', a + 1);
    return b == std::string::npos ? std::string() : message.substr(a + 1, b - a - 1);
}

std::string unquoted(std::string name) {
    while (!name.empty() && (name.front() == ' ' || name.front() == '"'))
        name.erase(0, 1);
    while (!name.empty() && (name.back() == ' ' || name.back() == '"'))
        name.pop_back();
    return name;
}

// "Key (A, B)=(1, 2) already exists." of table T -> "T.A, T.B", the form the session
// turns into the constraint's name. The values are never passed on.
std::string uniqueColumns(const std::string& table, const std::string& detail) {
    std::size_t open = detail.find('(');
    std::size_t close = detail.find(")=");
    if (open == std::string::npos || close == std::string::npos || close < open)
        return table;
    std::string list = detail.substr(open + 1, close - open - 1), out;
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t comma = list.find(',', start);
        std::string column = unquoted(list.substr(start, comma == std::string::npos ? comma : comma - start));
        out += (out.empty() ? "" : ", ") + table + "." + column;
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return out;
}

// A refused statement in the storage's terms. The server's own message stays here:
// only the objects it names and the SQLSTATE travel on.
[[noreturn]] void raise(PGconn* conn, const PGresult* r) {
    if (PQstatus(conn) == CONNECTION_BAD)
        throw oraError(ora::EndOfChannel);
    std::string state = r ? field(r, PG_DIAG_SQLSTATE) : "";
    std::string message = r ? field(r, PG_DIAG_MESSAGE_PRIMARY) : "";
    std::string table = r ? field(r, PG_DIAG_TABLE_NAME) : "";
    // An Oracle error a server function of the engine raised: its text is the engine's.
    if (state == "KD000" && message.size() > 10 && message.rfind("ORA-", 0) == 0)
        throw Error(std::atoi(message.substr(4, 5).c_str()), message);
    // A pattern the server's regular expressions refuse, named as the engine does.
    if (state == "2201B") {
        auto has = [&](const char* words) { return message.find(words) != std::string::npos; };
        if (has("parentheses"))
            throw oraError(ora::RegexpUnmatchedParenthesis, "unmatched parentheses in regular expression");
        if (has("brackets"))
            throw oraError(ora::RegexpUnmatchedBracket, "unmatched bracket in regular expression");
        if (has("backreference"))
            throw oraError(ora::RegexpInvalidBackReference, "invalid back reference in regular expression");
        if (has("character range"))
            throw oraError(ora::RegexpInvalidRange, "invalid range in regular expression");
        if (has("character class"))
            throw oraError(ora::RegexpInvalidClass, "invalid character class in regular expression");
        throw oraError(ora::RegexpInternal, "regular expression internal error");
    }
    if (state == "23505")
        throw Failure(FailureKind::Unique, uniqueColumns(table, field(r, PG_DIAG_MESSAGE_DETAIL)));
    if (state == "23502")
        throw Failure(FailureKind::NotNull, table + "." + field(r, PG_DIAG_COLUMN_NAME));
    if (state == "23514")
        throw Failure(FailureKind::Check, field(r, PG_DIAG_CONSTRAINT_NAME));
    if (state == "42P01")
        throw Failure(FailureKind::NoTable, quotedName(message));
    // No privilege on the object reads as no object, as in the engine's own checks.
    if (state == "42501")
        throw Failure(FailureKind::NoTable, quotedName(message));
    if (state == "42703")
        throw Failure(FailureKind::NoColumn, quotedName(message));
    if (state == "42601")
        throw Failure(FailureKind::Syntax, "SQLSTATE " + state);
    if (state == "40P01" || state == "40001" || state == "55P03" || state == "57014")
        throw Failure(FailureKind::Busy, "SQLSTATE " + state);
    if (state == "54000")
        throw Failure(FailureKind::TooBig, "SQLSTATE " + state);
    if (state == "53100")
        throw Failure(FailureKind::Full, "SQLSTATE " + state);
    if (state.rfind("58", 0) == 0)
        throw Failure(FailureKind::Io, "SQLSTATE " + state);
    throw Failure(FailureKind::Other, "SQLSTATE " + (state.empty() ? std::string("unknown") : state));
}

// A statement written with SQLite's parameters (?NNN, ?, :NAME, @NAME) as the
// server's ($1...). Names repeat the same number, as SQLite's do.
struct Rewritten {
    std::string sql;
    std::vector<std::string> names; // by number - 1: ":NAME", "?NNN" or ""
};

bool isNameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
}

Rewritten rewriteParameters(std::string_view in) {
    Rewritten out;
    out.sql.reserve(in.size() + 8);
    std::map<std::string, int> byName;
    auto numberFor = [&](const std::string& name) {
        auto it = byName.find(name);
        if (it != byName.end())
            return it->second;
        out.names.push_back(name);
        int n = static_cast<int>(out.names.size());
        byName[name] = n;
        return n;
    };
    std::size_t i = 0;
    while (i < in.size()) {
        char c = in[i];
        if (c == '\'' || c == '"') {
            std::size_t end = i + 1;
            while (end < in.size()) {
                if (in[end] == c) {
                    if (end + 1 < in.size() && in[end + 1] == c) {
                        end += 2;
                        continue;
                    }
                    break;
                }
                ++end;
            }
            end = std::min(end + 1, in.size());
            out.sql.append(in.substr(i, end - i));
            i = end;
        } else if (c == '-' && i + 1 < in.size() && in[i + 1] == '-') {
            std::size_t end = in.find('\n', i);
            end = end == std::string_view::npos ? in.size() : end;
            out.sql.append(in.substr(i, end - i));
            i = end;
        } else if (c == '/' && i + 1 < in.size() && in[i + 1] == '*') {
            std::size_t end = in.find("*/", i + 2);
            end = end == std::string_view::npos ? in.size() : end + 2;
            out.sql.append(in.substr(i, end - i));
            i = end;
        } else if (c == ':' && i + 1 < in.size() && in[i + 1] == ':') {
            out.sql += "::";
            i += 2;
        } else if ((c == ':' || c == '@') && i + 1 < in.size() && isNameChar(in[i + 1])) {
            std::size_t end = i + 1;
            while (end < in.size() && isNameChar(in[end]))
                ++end;
            out.sql += "$" + std::to_string(numberFor(std::string(in.substr(i, end - i))));
            i = end;
        } else if (c == '?') {
            std::size_t end = i + 1;
            while (end < in.size() && in[end] >= '0' && in[end] <= '9')
                ++end;
            int number;
            if (end > i + 1) {
                number = std::atoi(std::string(in.substr(i + 1, end - i - 1)).c_str());
                if (number < 1)
                    throw Failure(FailureKind::Syntax, "parameter ?0");
                while (static_cast<int>(out.names.size()) < number)
                    out.names.emplace_back();
                std::string name(in.substr(i, end - i));
                out.names[static_cast<std::size_t>(number - 1)] = name;
                byName[name] = number;
            } else {
                out.names.emplace_back();
                number = static_cast<int>(out.names.size());
            }
            out.sql += "$" + std::to_string(number);
            i = end;
        } else {
            out.sql += c;
            ++i;
        }
    }
    return out;
}

std::string upperWord(std::string_view text, std::size_t& at) {
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    std::string word;
    while (at < text.size() && std::isalpha(static_cast<unsigned char>(text[at])))
        word += static_cast<char>(std::toupper(static_cast<unsigned char>(text[at++])));
    return word;
}

// The transaction statements the engine writes in SQLite's words, in the server's.
// Returns nullopt for any other text.
std::optional<std::string> transactionControl(std::string_view text) {
    std::size_t at = 0;
    std::string first = upperWord(text, at);
    if (first == "BEGIN") {
        std::size_t next = at;
        std::string mode = upperWord(text, next);
        if (mode == "IMMEDIATE" || mode == "DEFERRED" || mode == "EXCLUSIVE" || mode == "TRANSACTION")
            at = next;
        return "BEGIN" + std::string(text.substr(at));
    }
    if (first == "COMMIT" || first == "END" || first == "ROLLBACK" || first == "SAVEPOINT" ||
        first == "RELEASE")
        return std::string(text);
    return std::nullopt;
}

// The process's time zone by name: TZ, or the zone /etc/localtime links to; "" when
// neither says.
std::string localTimeZone() {
    if (const char* tz = std::getenv("TZ"); tz && *tz)
        return tz[0] == ':' ? tz + 1 : tz;
    std::error_code error;
    std::string target = std::filesystem::read_symlink("/etc/localtime", error).string();
    std::size_t at = target.find("zoneinfo/");
    return error || at == std::string::npos ? std::string() : target.substr(at + 9);
}

class PostgresConnection;

class PostgresCursor final : public Cursor {
public:
    PostgresCursor(PostgresConnection& owner, Rewritten statement, bool readOnly)
        : owner_(owner), statement_(std::move(statement)), values_(statement_.names.size()),
          readOnly_(readOnly) {}
    ~PostgresCursor() override;

    int parameterCount() const override { return static_cast<int>(statement_.names.size()); }
    std::string parameterName(int index) const override {
        return statement_.names.at(static_cast<std::size_t>(index));
    }
    void bind(int index, const Value& value) override {
        if (index < 0 || index >= parameterCount())
            throw Failure(FailureKind::Other, "parameter out of range");
        values_[static_cast<std::size_t>(index)] = value;
    }
    void clearBindings() override {
        for (auto& v : values_)
            v = Value();
    }
    void reset() override;
    bool step() override;
    int columnCount() const override;
    std::string columnName(int column) const override;
    std::string columnDeclaredType(int column) const override;
    Value column(int column, bool asDate) const override;
    void read(int column, bool asDate, Value& into) const override;
    bool readOnly() const override { return readOnly_; }

private:
    friend class PostgresConnection;
    void take(Result result);

    PostgresConnection& owner_;
    Rewritten statement_;
    std::vector<Value> values_;
    bool readOnly_;
    bool started_ = false;
    Result result_; // the current row's: one row while the rows stream in
    int row_ = -1;
    int rows_ = 0;
    std::vector<Oid> types_; // of the result's columns
    // While set, the connection may still read this cursor's rows and write the two
    // below (under its stream lock); once clear, it never touches the cursor again.
    std::atomic<bool> attached_{false};
    Result drained_;             // rows read out ahead of the reader, not yet stepped to
    std::exception_ptr failure_; // what ended the rows read out, raised after them
};

class PostgresConnection final : public Connection {
public:
    explicit PostgresConnection(const ServerLogin& login) {
        std::vector<const char*> keys{"dbname"}, values{login.url.c_str()};
        if (!login.user.empty()) {
            keys.push_back("user");
            values.push_back(login.user.c_str());
        }
        if (!login.password.empty()) {
            keys.push_back("password");
            values.push_back(login.password.c_str());
        }
        for (auto [k, v] : {std::pair{"client_encoding", "UTF8"}, std::pair{"application_name", "keran"},
                            std::pair{"connect_timeout", "10"}}) {
            keys.push_back(k);
            values.push_back(v);
        }
        keys.push_back(nullptr);
        values.push_back(nullptr);
        conn_ = PQconnectdbParams(keys.data(), values.data(), 1);
        if (!conn_)
            throw oraError(ora::NoListener);
        if (PQstatus(conn_) != CONNECTION_OK) {
            // The server was reached when it asked for a password: then it refused the
            // login, whatever the reason (an unknown user reads the same).
            bool refused = PQconnectionNeedsPassword(conn_) || PQconnectionUsedPassword(conn_);
            PQfinish(conn_);
            conn_ = nullptr;
            throw oraError(refused ? ora::LogonDenied : ora::NoListener);
        }
        PQsetNoticeProcessor(
            conn_, [](void*, const char*) {}, nullptr);
        execute("SET datestyle = ISO; SET extra_float_digits = 3; LISTEN kdb_catalog");
        // SYSDATE on the server is the engine's local time: the session takes the
        // process's time zone when the server knows it.
        if (std::string zone = localTimeZone(); !zone.empty()) {
            try {
                auto set = prepare("SELECT set_config('TimeZone', ?1, false)");
                set->bind(0, Value(zone));
                set->step();
            } catch (const Failure&) {
                // A zone the server does not know: its own stays.
            }
        }
    }
    ~PostgresConnection() override {
        {
            std::lock_guard lock(streamMutex_);
            closing_ = true;
            if (streaming_)
                streaming_->attached_ = false;
            streaming_ = nullptr;
        }
        streamWake_.notify_all();
        if (watcher_.joinable())
            watcher_.join();
        if (conn_)
            PQfinish(conn_);
    }

    Dialect dialect() const override { return Dialect::Postgres; }

    void execute(std::string_view script) override {
        if (auto control = transactionControl(script)) {
            run(*control);
            return;
        }
        std::string text(script);
        guarded([&] { return Result(PQexec(conn_, text.c_str())); });
    }

    std::optional<StatementShape> describe(std::string_view sql, const std::vector<Value>& samples) override {
        StatementShape shape;
        shape.sql = rewriteParameters(sql).sql;
        std::vector<Oid> types;
        for (const Value& v : samples)
            types.push_back(v.kind() == Value::Kind::Text                                      ? kText
                            : v.kind() == Value::Kind::Blob                                    ? kBytea
                            : v.kind() == Value::Kind::Number || v.kind() == Value::Kind::Date ? kNumeric
                                                                                               : 0);
        // Named: the savepoints around each step would take the place of an unnamed one.
        guarded([&] {
            return Result(PQprepare(conn_, "kdb_describe", shape.sql.c_str(), static_cast<int>(types.size()),
                                    types.data()));
        });
        Result d = guarded([&] { return Result(PQdescribePrepared(conn_, "kdb_describe")); });
        guarded([&] { return Result(PQexec(conn_, "DEALLOCATE kdb_describe")); });
        // The types' names as the server writes them in a function's signature.
        std::string oids;
        for (int i = 0; i < PQnparams(d.get()); ++i)
            oids += (oids.empty() ? "" : ",") + std::to_string(PQparamtype(d.get(), i));
        for (int i = 0; i < PQnfields(d.get()); ++i)
            oids += (oids.empty() ? "" : ",") + std::to_string(PQftype(d.get(), i));
        if (oids.empty())
            return shape;
        std::string names = "SELECT pg_catalog.format_type(t, NULL) FROM unnest('{" + oids +
                            "}'::oid[]) WITH ORDINALITY AS u(t, i) ORDER BY i";
        Result n = guarded([&] { return Result(PQexec(conn_, names.c_str())); });
        for (int i = 0; i < PQntuples(n.get()); ++i)
            (i < PQnparams(d.get()) ? shape.parameterTypes : shape.columnTypes)
                .push_back(PQgetvalue(n.get(), i, 0));
        return shape;
    }

    std::unique_ptr<Cursor> prepare(std::string_view sql) override {
        std::size_t at = 0;
        std::string first = upperWord(sql, at);
        bool reads = first == "SELECT" || first == "WITH" || first == "VALUES";
        return std::make_unique<PostgresCursor>(*this, rewriteParameters(sql), reads);
    }

    // A schema of the engine is a schema of the server, created with its first object.
    void attach(const std::filesystem::path&, std::string_view schema) override {
        execute("CREATE SCHEMA IF NOT EXISTS \"" + std::string(schema) + "\"");
    }

    bool isAttached(std::string_view schema) override {
        auto cursor = prepare("SELECT 1 FROM pg_namespace WHERE upper(nspname) = upper(?1)");
        cursor->bind(0, Value(std::string(schema)));
        return cursor->step();
    }

    long long changes() override {
        std::lock_guard lock(streamMutex_);
        return changes_;
    }

    bool inTransaction() override {
        if (std::lock_guard lock(streamMutex_); streaming_)
            return streamInTransaction_;
        auto status = PQtransactionStatus(conn_);
        return status == PQTRANS_INTRANS || status == PQTRANS_INERROR || status == PQTRANS_ACTIVE;
    }

    // Other sessions' catalogue changes arrive as notifications, read with whatever the
    // connection receives; a look at the socket takes those that wait there.
    bool catalogChanged() override {
        std::lock_guard lock(streamMutex_);
        if (!streaming_)
            PQconsumeInput(conn_);
        bool changed = false;
        while (PGnotify* n = PQnotifies(conn_)) {
            changed = changed || n->be_pid != PQbackendPID(conn_);
            PQfreemem(n);
        }
        return changed;
    }

    void announceCatalogChange() override { execute("NOTIFY kdb_catalog"); }

    void defineFunction(const std::string&, int, ScalarFunction, bool) override {}
    void defineAggregate(const std::string&, int, AggregateFactory) override {}

    // CREATE ROLE and ALTER ROLE take no parameters: the role is written as a quoted
    // identifier and the password as its SCRAM verifier, both escaped by libpq. Through
    // SYSTEM (`bySystem`) the database's role functions take both as parameters.
    void setLogin(std::string_view role, std::string_view password, bool bySystem) {
        std::string name(role), secret(password);
        bool present = false;
        if (!bySystem) {
            auto exists = prepare("SELECT 1 FROM pg_roles WHERE rolname = ?1");
            exists->bind(0, Value(name));
            present = exists->step();
        } // the connection is free again before it is asked anything
        char* verifier = PQencryptPasswordConn(conn_, secret.c_str(), name.c_str(), "scram-sha-256");
        std::fill(secret.begin(), secret.end(), '\0');
        if (!verifier)
            raise(conn_, nullptr);
        if (bySystem) {
            std::string text(verifier);
            PQfreemem(verifier);
            auto set = prepare("SELECT kdb_admin.set_login(?1, ?2)");
            set->bind(0, Value(name));
            set->bind(1, Value(text));
            set->step();
            return;
        }
        char* identifier = PQescapeIdentifier(conn_, name.c_str(), name.size());
        char* literal = PQescapeLiteral(conn_, verifier, std::strlen(verifier));
        PQfreemem(verifier);
        std::string sql;
        if (identifier && literal)
            // A role may change its own password, not its other attributes.
            sql = std::string(present ? "ALTER ROLE " : "CREATE ROLE ") + identifier +
                  (present ? " PASSWORD " : " LOGIN PASSWORD ") + literal;
        PQfreemem(identifier);
        PQfreemem(literal);
        if (sql.empty())
            raise(conn_, nullptr);
        execute(sql);
    }

    // Runs one statement with its parameters; inside a transaction a failure undoes
    // only this statement, as a failed statement does on SQLite. `reads`: the statement
    // only reads.
    Result query(const std::string& sql, const std::vector<Value>& values, bool reads = false) {
        try {
            return run(sql, values, reads);
        } catch (const Failure& f) {
            if (f.detail() != "SQLSTATE 0A000")
                throw;
        }
        return run(sql, values, reads);
    }

private:
    // Whether `sql` names parameter $n (or says "$n" in a literal, which is taken alike).
    static bool namesParameter(const std::string& sql, std::size_t n) {
        const std::string mark = "$" + std::to_string(n);
        for (auto at = sql.find(mark); at != std::string::npos; at = sql.find(mark, at + 1)) {
            auto after = at + mark.size();
            if (after == sql.size() || !std::isdigit(static_cast<unsigned char>(sql[after])))
                return true;
        }
        return false;
    }

    // A statement's values as the server takes them, and the key of its prepared form.
    struct Parameters {
        std::vector<Oid> types;
        std::vector<std::string> texts;
        std::vector<const char*> pointers;
        std::vector<int> lengths, formats;
        std::string key; // the text and parameter types: one prepared statement each
        int count() const { return static_cast<int>(types.size()); }
    };

    static std::unique_ptr<Parameters> parameters(const std::string& sql, const std::vector<Value>& values) {
        auto p = std::make_unique<Parameters>();
        p->types.assign(values.size(), 0);
        p->texts.resize(values.size());
        p->pointers.assign(values.size(), nullptr);
        p->lengths.assign(values.size(), 0);
        p->formats.assign(values.size(), 0);
        for (std::size_t i = 0; i < values.size(); ++i) {
            const Value& v = values[i];
            switch (v.kind()) {
            case Value::Kind::Null:
                // A NULL the text never names (an argument the engine used before
                // the statement) needs a type the server cannot infer from it.
                if (!namesParameter(sql, i + 1))
                    p->types[i] = kText;
                continue;
            case Value::Kind::Number:
                p->types[i] = kNumeric;
                p->texts[i] = v.decimal().toString();
                break;
            case Value::Kind::Date:
                p->types[i] = kNumeric;
                p->texts[i] = Decimal::fromDouble(v.dateSerial()).toString();
                break;
            case Value::Kind::Text:
                p->types[i] = kText;
                p->texts[i] = v.text();
                break;
            case Value::Kind::Blob:
                p->types[i] = kBytea;
                p->texts[i].assign(v.blob().begin(), v.blob().end());
                p->formats[i] = 1;
                break;
            }
            p->pointers[i] = p->texts[i].data();
            p->lengths[i] = static_cast<int>(p->texts[i].size());
        }
        p->key = sql;
        for (Oid t : p->types)
            p->key += "," + std::to_string(t);
        return p;
    }

    // The name of the prepared statement for `p`, made on first use; "" when the
    // statement is planned for its values at each run, or when the server refused to
    // prepare it (then `refused` holds why).
    std::string preparedFor(const std::string& sql, const Parameters& p, Result& refused) {
        if (plannedPerRun_.count(p.key))
            return "";
        auto it = prepared_.find(p.key);
        if (it == prepared_.end()) {
            if (prepared_.size() >= kPreparedLimit && PQtransactionStatus(conn_) == PQTRANS_IDLE) {
                Result drop(PQexec(conn_, "DEALLOCATE ALL"));
                prepared_.clear();
                plannedPerRun_.clear();
            }
            std::string name = "kdb_" + std::to_string(++preparedCounter_);
            Result made(PQprepare(conn_, name.c_str(), sql.c_str(), p.count(), p.types.data()));
            if (!made || PQresultStatus(made.get()) != PGRES_COMMAND_OK) {
                refused = std::move(made);
                return "";
            }
            it = prepared_.emplace(p.key, name).first;
        }
        return it->second;
    }

    Result run(const std::string& sql, const std::vector<Value>& values, bool reads) {
        return guarded([&] {
            auto p = parameters(sql, values);
            // A statement is parsed and planned once per text and parameter types.
            Result refused;
            std::string name = preparedFor(sql, *p, refused);
            if (refused)
                return refused;
            if (name.empty())
                return Result(PQexecParams(conn_, sql.c_str(), p->count(), p->types.data(),
                                           p->pointers.data(), p->lengths.data(), p->formats.data(), 0));
            const auto started = std::chrono::steady_clock::now();
            Result r(PQexecPrepared(conn_, name.c_str(), p->count(), p->pointers.data(), p->lengths.data(),
                                    p->formats.data(), 0));
            if (reads && !values.empty() && PQresultStatus(r.get()) == PGRES_TUPLES_OK)
                timed(p->key, started);
            // A plan the server can no longer use (a table changed under it) is made anew.
            if (r && PQresultStatus(r.get()) == PGRES_FATAL_ERROR &&
                field(r.get(), PG_DIAG_SQLSTATE) == "0A000")
                prepared_.erase(p->key);
            return r;
        });
    }

    // A long read is planned for its values at each run from then on, as a statement
    // sent with its values is: its planning is small beside it, and the plan the server
    // keeps for any values can walk an index row by row where these values ask for
    // another way (a range of many rows).
    void timed(const std::string& key, std::chrono::steady_clock::time_point started) {
        if (std::chrono::steady_clock::now() - started >= kLongRead)
            plannedPerRun_.insert(key);
    }

public:
    // Starts a query whose rows `cursor` reads as they arrive, and returns its first row
    // (or its end: a result of no rows). Until the last row has arrived the connection
    // serves nothing else: another statement first reads the rest out into the cursor,
    // and so does a watcher when the reader pauses (a grid showing its first rows), so
    // that the server's statement, its snapshot and its locks never wait on a reader.
    Result openStream(PostgresCursor& cursor, const std::string& sql, const std::vector<Value>& values) {
        for (bool again = true;; again = false) {
            finishStream();
            streamInTransaction_ = inTransaction();
            streamInside_ = PQtransactionStatus(conn_) == PQTRANS_INTRANS;
            if (streamInside_)
                run("SAVEPOINT kdb_statement");
            auto p = parameters(sql, values);
            Result refused;
            std::string name = preparedFor(sql, *p, refused);
            if (refused)
                refuse(streamInside_, refused.get());
            int sent = name.empty()
                           ? PQsendQueryParams(conn_, sql.c_str(), p->count(), p->types.data(),
                                               p->pointers.data(), p->lengths.data(), p->formats.data(), 0)
                           : PQsendQueryPrepared(conn_, name.c_str(), p->count(), p->pointers.data(),
                                                 p->lengths.data(), p->formats.data(), 0);
            if (!sent)
                refuse(streamInside_, nullptr);
            PQsetSingleRowMode(conn_);
            std::lock_guard lock(streamMutex_);
            streaming_ = &cursor;
            cursor.attached_ = true;
            streamKey_ = p->key;
            streamTimed_ = !values.empty() && !name.empty();
            streamStarted_ = std::chrono::steady_clock::now();
            try {
                Result first = nextRow();
                if (!streaming_) {
                    cursor.attached_ = false;
                    return first;
                }
                streamShape_.reset(PQcopyResult(first.get(), PG_COPYRES_ATTRS));
                lastRead_ = std::chrono::steady_clock::now();
                if (!watcher_.joinable())
                    watcher_ = std::thread([this] { watch(); });
                // Woken only from its rest: a busy connection's many short streams cost
                // the watcher no more than a look every pause.
                if (std::exchange(watcherResting_, false))
                    streamWake_.notify_one();
                return first;
            } catch (const Failure& f) {
                cursor.attached_ = false;
                // A plan the server can no longer use is made anew, once.
                if (!again || f.detail() != "SQLSTATE 0A000")
                    throw;
            } catch (...) {
                cursor.attached_ = false;
                throw;
            }
        }
    }

    // The next rows of `cursor`: a row of its stream, the rows read out ahead of it, or
    // null when none remain (after raising the error that ended them, if one did).
    Result next(PostgresCursor& cursor) {
        if (cursor.attached_) {
            std::lock_guard lock(streamMutex_);
            if (streaming_ == &cursor) {
                Result r;
                try {
                    r = nextRow();
                } catch (...) {
                    cursor.attached_ = false;
                    throw;
                }
                if (!streaming_)
                    cursor.attached_ = false;
                lastRead_ = std::chrono::steady_clock::now();
                return r;
            }
            cursor.attached_ = false;
        }
        if (cursor.drained_)
            return std::move(cursor.drained_);
        if (cursor.failure_)
            std::rethrow_exception(std::exchange(cursor.failure_, nullptr));
        return nullptr;
    }

    // Reads the rest of a stream nobody will read: the connection is free after it.
    void abandon(PostgresCursor& cursor) noexcept {
        std::lock_guard lock(streamMutex_);
        try {
            while (streaming_ == &cursor)
                nextRow();
        } catch (...) {
            // An error after the reader stopped reading: the statement is undone anyway.
        }
        cursor.drained_.reset();
        cursor.failure_ = nullptr;
        cursor.attached_ = false;
    }

private:
    // Under the stream lock: the stream's next row, or its end (a result of no rows,
    // after which the stream is closed); an error closes it too, undoing the statement,
    // and is raised.
    Result nextRow() {
        Result r(PQgetResult(conn_));
        auto status = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
        if (status == PGRES_SINGLE_TUPLE)
            return r;
        if (r)
            while (Result after{PQgetResult(conn_)}) {
            }
        streaming_ = nullptr;
        if (status != PGRES_TUPLES_OK) {
            if (r && field(r.get(), PG_DIAG_SQLSTATE) == "0A000")
                prepared_.erase(streamKey_);
            refuse(streamInside_, r.get());
        }
        check(r.get());
        if (streamInside_)
            check(Result(PQexec(conn_, "RELEASE SAVEPOINT kdb_statement")).get());
        if (streamTimed_)
            timed(streamKey_, streamStarted_);
        return r;
    }

    // Under the stream lock: reads the rest of the stream into `cursor`, which steps
    // through it after the row it is on; an error that ended it comes after them.
    void readOut(PostgresCursor& cursor) {
        Result rest(PQcopyResult(streamShape_.get(), PG_COPYRES_ATTRS));
        const int columns = rest ? PQnfields(rest.get()) : 0;
        int n = 0;
        try {
            if (!rest)
                throw std::bad_alloc();
            while (streaming_ == &cursor) {
                Result r = nextRow();
                for (int row = 0; row < PQntuples(r.get()); ++row, ++n)
                    for (int c = 0; c < columns; ++c) {
                        bool null = PQgetisnull(r.get(), row, c);
                        if (!PQsetvalue(rest.get(), n, c, null ? nullptr : PQgetvalue(r.get(), row, c),
                                        null ? -1 : PQgetlength(r.get(), row, c)))
                            throw std::bad_alloc();
                    }
            }
        } catch (...) {
            // Out of memory too: the rows kept so far, then the failure.
            cursor.failure_ = std::current_exception();
            while (streaming_ == &cursor) {
                try {
                    nextRow();
                } catch (...) {
                }
            }
        }
        cursor.drained_ = std::move(rest);
        cursor.attached_ = false;
    }

    // The watcher's thread: a stream whose reader has paused is read out into its cursor.
    // With no stream open it rests until the next stream wakes it.
    void watch() {
        std::unique_lock lock(streamMutex_);
        while (!closing_) {
            if (!streaming_) {
                watcherResting_ = true;
                streamWake_.wait(lock, [this] { return closing_ || !watcherResting_; });
                continue;
            }
            const auto due = lastRead_ + kReaderPause;
            if (std::chrono::steady_clock::now() < due) {
                streamWake_.wait_until(lock, due);
                continue;
            }
            readOut(*streaming_);
        }
    }

public:
    // The declared type of a result column that comes straight from a table, as the
    // server spells it in upper case ("NUMERIC", "TEXT"...); "" for an expression.
    std::string declaredType(Oid table, int column) {
        if (table == InvalidOid || column <= 0)
            return "";
        auto key = std::pair{table, column};
        auto it = declaredTypes_.find(key);
        if (it != declaredTypes_.end())
            return it->second;
        std::string type;
        Result r = query("SELECT format_type(atttypid, atttypmod) FROM pg_attribute WHERE attrelid = "
                         "$1::bigint::oid AND attnum = $2::int",
                         {Value(static_cast<long long>(table)), Value(column)});
        if (PQntuples(r.get()) == 1)
            for (char c : std::string(PQgetvalue(r.get(), 0, 0)))
                if (c != '"')
                    type += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        declaredTypes_[key] = type;
        return type;
    }

private:
    // Frees the connection of a stream still arriving, into its cursor.
    void finishStream() {
        std::lock_guard lock(streamMutex_);
        if (streaming_)
            readOut(*streaming_);
    }

    Result run(const std::string& sql) {
        finishStream();
        Result r(PQexec(conn_, sql.c_str()));
        check(r.get());
        return r;
    }

    void check(const PGresult* r) {
        auto status = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            raise(conn_, r);
        const char* count = PQcmdTuples(const_cast<PGresult*>(r));
        if (count && *count)
            changes_ = std::atoll(count);
    }

    // Undoes a refused statement (inside a transaction, only it) and raises its error.
    [[noreturn]] void refuse(bool inside, const PGresult* r) {
        if (inside && PQstatus(conn_) == CONNECTION_OK)
            Result undo(
                PQexec(conn_, "ROLLBACK TO SAVEPOINT kdb_statement; RELEASE SAVEPOINT kdb_statement"));
        raise(conn_, r);
    }

    template <typename Run> Result guarded(Run run) {
        finishStream();
        bool inside = PQtransactionStatus(conn_) == PQTRANS_INTRANS;
        if (inside)
            this->run("SAVEPOINT kdb_statement");
        Result r = run();
        auto status = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            refuse(inside, r.get());
        check(r.get());
        if (inside)
            this->run("RELEASE SAVEPOINT kdb_statement");
        return r;
    }

    static constexpr std::size_t kPreparedLimit = 2000;
    static constexpr std::chrono::milliseconds kLongRead{10};
    static constexpr std::chrono::milliseconds kReaderPause{100};

    PGconn* conn_ = nullptr;
    long long changes_ = 0;
    std::map<std::string, std::string> prepared_; // text and parameter types -> statement name
    std::set<std::string> plannedPerRun_;         // long reads, by the same key
    long long preparedCounter_ = 0;
    std::map<std::pair<Oid, int>, std::string> declaredTypes_;
    // The query whose rows are still arriving, and what its end needs. The stream lock
    // guards them and the connection while they arrive; the watcher's thread, made with
    // the first stream, reads out a stream whose reader paused.
    std::mutex streamMutex_;
    std::condition_variable streamWake_;
    std::thread watcher_;
    bool closing_ = false;
    bool watcherResting_ = false; // it waits for a stream to start
    std::chrono::steady_clock::time_point lastRead_;
    Result streamShape_; // its columns
    PostgresCursor* streaming_ = nullptr;
    bool streamInTransaction_ = false; // the transaction state it started in
    bool streamInside_ = false;        // it runs under the savepoint of a statement
    bool streamTimed_ = false;         // its time may make it planned at each run
    std::string streamKey_;
    std::chrono::steady_clock::time_point streamStarted_;
};

PostgresCursor::~PostgresCursor() {
    if (attached_)
        owner_.abandon(*this);
}

void PostgresCursor::reset() {
    if (attached_)
        owner_.abandon(*this);
    started_ = false;
    result_.reset();
    drained_.reset();
    failure_ = nullptr;
    row_ = -1;
    rows_ = 0;
    types_.clear();
}

// A query's rows stream in one at a time while the caller reads them; another
// statement's result comes whole.
bool PostgresCursor::step() {
    if (!started_) {
        started_ = true;
        take(readOnly_ ? owner_.openStream(*this, statement_.sql, values_)
                       : owner_.query(statement_.sql, values_, false));
    }
    while (row_ + 1 >= rows_) {
        Result next = owner_.next(*this);
        if (!next) {
            row_ = rows_;
            return false;
        }
        take(std::move(next));
    }
    ++row_;
    return true;
}

void PostgresCursor::take(Result result) {
    result_ = std::move(result);
    row_ = -1;
    rows_ = PQntuples(result_.get());
    if (types_.empty()) {
        types_.resize(static_cast<std::size_t>(PQnfields(result_.get())));
        for (std::size_t c = 0; c < types_.size(); ++c)
            types_[c] = PQftype(result_.get(), static_cast<int>(c));
    }
}

int PostgresCursor::columnCount() const {
    return result_ ? PQnfields(result_.get()) : 0;
}

std::string PostgresCursor::columnName(int column) const {
    const char* n = result_ ? PQfname(result_.get(), column) : nullptr;
    return n ? n : "";
}

std::string PostgresCursor::columnDeclaredType(int column) const {
    if (!result_)
        return "";
    return owner_.declaredType(PQftable(result_.get(), column), PQftablecol(result_.get(), column));
}

Value PostgresCursor::column(int column, bool asDate) const {
    Value v;
    read(column, asDate, v);
    return v;
}

// A whole number of up to 18 digits, the common number, read without the general parser.
std::optional<long long> smallInteger(const char* text, int size) {
    const bool negative = text[0] == '-';
    if (size - negative > 18 || size == negative)
        return std::nullopt;
    long long n = 0;
    for (int i = negative; i < size; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        n = n * 10 + (text[i] - '0');
    }
    return negative ? -n : n;
}

void PostgresCursor::read(int column, bool asDate, Value& into) const {
    const PGresult* r = result_.get();
    if (!r || row_ < 0 || row_ >= rows_ || column < 0 || column >= static_cast<int>(types_.size())) {
        into = Value();
        return;
    }
    const int size = PQgetlength(r, row_, column);
    // NULL reads as an empty value, and no other value of these types is empty but a
    // text, which is NULL anyway.
    if (size == 0) {
        into = Value();
        return;
    }
    const char* text = PQgetvalue(r, row_, column);
    switch (types_[static_cast<std::size_t>(column)]) {
    case kBool:
        into = Value(text[0] == 't' ? 1 : 0);
        return;
    case kInt2:
    case kInt4:
    case kInt8:
    case kOid:
    case kNumeric:
    case kFloat4:
    case kFloat8: {
        // A date read as its day serial straight to the nearest double: the value a
        // decimal of up to 38 digits gives, without building the decimal first.
        if (asDate && size <= 38 && std::isdigit(static_cast<unsigned char>(text[size - 1]))) {
            double serial = 0;
            auto [end, error] = std::from_chars(text, text + size, serial);
            if (error == std::errc() && end == text + size) {
                into = Value::date(serial);
                return;
            }
        }
        if (!asDate)
            if (auto n = smallInteger(text, size)) {
                into = Value(*n);
                return;
            }
        auto d = Decimal::tryParse(std::string_view(text, static_cast<std::size_t>(size)));
        if (!d)
            into.setText(std::string_view(text, static_cast<std::size_t>(size))); // NaN, Infinity
        else
            into = asDate ? Value::date(d->toDouble()) : Value(*d);
        return;
    }
    case kBytea: {
        std::size_t length = 0;
        unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &length);
        if (!bytes)
            throw Failure(FailureKind::Other, "bytea");
        Blob blob(bytes, bytes + length);
        PQfreemem(bytes);
        into = Value(std::move(blob));
        return;
    }
    default:
        into.setText(std::string_view(text, static_cast<std::size_t>(size)));
    }
}

} // namespace

std::unique_ptr<Connection> openPostgres(const ServerLogin& login) {
    return std::make_unique<PostgresConnection>(login);
}

void setServerLogin(Connection& admin, std::string_view role, std::string_view password) {
    auto* server = dynamic_cast<PostgresConnection*>(&admin);
    if (!server)
        throw Failure(FailureKind::Other, "not a server connection");
    server->setLogin(role, password, false);
}

void setDatabaseLogin(Connection& system, std::string_view role, std::string_view password) {
    auto* server = dynamic_cast<PostgresConnection*>(&system);
    if (!server)
        throw Failure(FailureKind::Other, "not a server connection");
    server->setLogin(role, password, true);
}

namespace {

// Calls the database's role function `function` for `role` through SYSTEM's connection.
void callRoleFunction(Connection& system, const char* function, const std::string& role) {
    auto c = system.prepare(std::string("SELECT kdb_admin.") + function + "(?1)");
    c->bind(0, Value(role));
    c->step();
}

} // namespace

void createServerRole(Connection& system, const std::string& role) {
    callRoleFunction(system, "create_role", role);
}

void dropServerRole(Connection& system, const std::string& role) {
    callRoleFunction(system, "drop_role", role);
}

namespace {

std::map<std::string, std::string> parseConninfo(std::string_view url) {
    std::map<std::string, std::string> out;
    std::string text(url);
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(text.c_str(), &error);
    if (error)
        PQfreemem(error);
    if (!options)
        return out;
    for (PQconninfoOption* o = options; o->keyword; ++o)
        if (o->val && *o->val)
            out[o->keyword] = o->val;
    PQconninfoFree(options);
    return out;
}

// A URL component written with its reserved characters percent-encoded.
std::string urlPart(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~' || c == '$')
            out += static_cast<char>(c);
        else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

} // namespace

std::string serverDatabaseUrl(std::string_view url, std::string_view database) {
    auto options = parseConninfo(url);
    if (options.empty())
        return "";
    std::string host = options.count("host")       ? options["host"]
                       : options.count("hostaddr") ? options["hostaddr"]
                                                   : "";
    std::string out = "postgresql://";
    if (host.find(':') != std::string::npos && host.front() != '/')
        out += "[" + host + "]";
    else if (!host.empty() && host.front() != '/')
        out += urlPart(host);
    if (options.count("port"))
        out += ":" + urlPart(options["port"]);
    out += "/" + urlPart(std::string(database));
    if (!host.empty() && host.front() == '/')
        out += "?host=" + urlPart(host);
    return out;
}

std::string serverDatabaseName(std::string_view url) {
    auto options = parseConninfo(url);
    return options.count("dbname") ? options["dbname"] : "";
}

} // namespace kdb::backend
