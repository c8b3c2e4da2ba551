// The embedded database engine's C++ API: the only header that layers above the
// engine include. It runs Oracle-dialect SQL and PL/SQL on SQLite storage or on a
// PostgreSQL server.
#pragma once

#include "engine/decimal.h"
#include "engine/ora_codes.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kdb {

// An Oracle error: `code` is the ORA number (942 for ORA-00942), `what()` the full
// Oracle text, for instance "ORA-00942: table or view does not exist". PL/SQL errors
// carry their whole stack ("ORA-20001: x\nORA-06512: at line 3").
class Error : public std::runtime_error {
public:
    Error(int code, const std::string& text);
    int code() const noexcept { return code_; }

private:
    int code_;
};

// Builds an Error from its code and message: Error(ora::TableNotFound, ...) reads
// "ORA-00942: table or view does not exist" when `message` is empty.
Error oraError(int code, std::string_view message = {});

using Blob = std::vector<std::uint8_t>;

// Dates are day serials: days since 1899-12-30, the fraction is the time of day.
struct Date {
    double serial = 0;
    bool operator==(const Date&) const = default;
};

// One SQL value. An empty text is NULL, as in Oracle: Value(std::string()) is null.
// Numbers are exact decimals; a double becomes the shortest decimal that reads back
// as it (Value(0.1) holds 0.1).
class Value {
public:
    enum class Kind { Null, Number, Text, Date, Blob };

    Value() = default;
    Value(double n) : v_(Decimal::fromDouble(n)) {}
    Value(int n) : v_(Decimal(n)) {}
    Value(long long n) : v_(Decimal(n)) {}
    Value(Decimal n) : v_(n) {}
    Value(std::string s);
    Value(const char* s) : Value(std::string(s)) {}
    Value(Date d) : v_(d) {}
    Value(Blob b) : v_(std::move(b)) {}
    static Value date(double serial) { return Value(Date{serial}); }
    // Holds `s` as a text (NULL when empty), in the storage of the text it holds when
    // it holds one: a reader filling the same values row after row allocates once.
    void setText(std::string_view s);

    Kind kind() const noexcept { return static_cast<Kind>(v_.index()); }
    bool isNull() const noexcept { return v_.index() == 0; }
    double number() const;           // Number or Date serial; text is converted (ORA-01722)
    Decimal decimal() const;         // the exact number; as number() for other kinds
    const std::string& text() const; // only for Kind::Text
    double dateSerial() const;       // only for Kind::Date
    const Blob& blob() const;        // only for Kind::Blob
    std::string toString() const;    // Oracle's default conversion to text; "" for NULL

    bool operator==(const Value&) const = default;

private:
    std::variant<std::monostate, Decimal, std::string, Date, Blob> v_;
};

enum class ColumnType { Unknown, Number, Varchar2, Char, Date, Clob, Blob };

struct ColumnInfo {
    std::string name; // as Oracle names it: unquoted identifiers in upper case
    ColumnType type = ColumnType::Unknown;
    int size = 0; // VARCHAR2(n) / CHAR(n) length; 0 when unknown
    // NUMBER(p, s) of a table column: values stored are rounded to s places and may
    // have at most p - s integer digits. A precision of 0 means none is set.
    int precision = 0;
    int scale = 0;
};

class Session;

// A prepared statement: SQL, a PL/SQL block or DDL. Binds are by name, case ignored
// (":1" is the name "1"). After execute() a query is positioned before its first row.
// A statement belongs to the session that prepared it and must not outlive it.
class Statement {
public:
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    const std::vector<std::string>& paramNames() const; // upper case, first-appearance order
    void bind(std::string_view name, const Value& value);
    void clearBindings();
    void execute();
    bool fetch(); // next row; false at the end
    bool isQuery() const;
    const std::vector<ColumnInfo>& columns() const;
    const Value& value(std::size_t column) const; // of the current row
    long long rowsAffected() const;
    Value boundValue(std::string_view name) const; // OUT / IN OUT value after a PL/SQL block

    struct Impl;

private:
    friend class Session;
    explicit Statement(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// One signed-in connection. Statements autocommit unless begin() started a transaction.
class Session {
public:
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    std::unique_ptr<Statement> prepare(std::string_view sql);
    // Prepares, binds the given values by name, executes; returns the rows affected.
    long long execute(std::string_view sql, const std::vector<std::pair<std::string, Value>>& binds = {});
    void begin();
    void commit();
    void rollback();
    bool inTransaction() const;
    const std::string& user() const; // upper case

    struct Impl;
    Impl& impl() { return *impl_; }

private:
    friend class Database;
    explicit Session(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// A database is a directory (main.db plus one file per schema, attached by name) or a
// database on a PostgreSQL server, whose schemas are the server's.
class Database : public std::enable_shared_from_this<Database> {
public:
    // Creates an empty database with the administrative user SYSTEM.
    static std::shared_ptr<Database> create(const std::filesystem::path& dir,
                                            std::string_view systemPassword);
    static std::shared_ptr<Database> open(const std::filesystem::path& dir);
    // A database on a PostgreSQL server. `adminUrl` is a libpq URL whose login may create
    // databases and roles (the throwaway server's URL names a passfile); `name` is the new
    // server database. The returned database's url() names host, port and database only.
    static std::shared_ptr<Database> createOnServer(std::string_view adminUrl, std::string_view name,
                                                    std::string_view systemPassword);
    // Opens a database on a server by URL (host, port, dbname; no user, no password).
    static std::shared_ptr<Database> openServer(std::string_view url);
    ~Database();

    // ORA-01017 for an unknown user or a wrong password. On a server every user is a
    // login role of the server (`<database>$<USER>`) and the server checks the password;
    // an unreachable server is ORA-12541.
    std::unique_ptr<Session> connect(std::string_view user, std::string_view password);
    const std::filesystem::path& path() const; // empty for a database on a server
    bool onServer() const;
    const std::string& url() const; // "" for a directory database

    struct Impl;

private:
    explicit Database(std::unique_ptr<Impl> impl);
    std::unique_ptr<Session> connectToServer(const std::string& name, std::string_view password);
    std::unique_ptr<Impl> impl_;
};

} // namespace kdb
