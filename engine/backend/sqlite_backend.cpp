// The SQLite storage: the only file of the engine that includes sqlite3.h.
#include "engine/backend/backend.h"

#include <sqlite3.h>

#include <cerrno>
#include <cmath>
#include <exception>
#include <memory>
#include <optional>

namespace kdb::backend {
namespace {

// Failures of our own functions travel through SQLite as an error text; the
// original exception is kept here and rethrown to the caller.
thread_local std::exception_ptr pendingError;

// Turns a failed SQLite call into a Failure and never returns. An exception left by one of our
// callbacks wins over SQLite's own text, so the caller sees the original error; it is cleared
// first so that it is raised only once.
[[noreturn]] void raise(sqlite3* db, int rc) {
    if (pendingError) {
        std::exception_ptr e = pendingError;
        pendingError = nullptr;
        std::rethrow_exception(e);
    }
    int extended = sqlite3_extended_errcode(db);
    std::string message = sqlite3_errmsg(db);
    // Returns the part of the message after the prefix, or the whole message if the prefix is
    // absent, e.g. "UNIQUE constraint failed: t.a" with "constraint failed: " gives "t.a".
    auto after = [&](std::string_view prefix) {
        std::size_t p = message.find(prefix);
        return p == std::string::npos ? message : message.substr(p + prefix.size());
    };
    // Constraint kinds are told apart only by the extended code, which the connection enables with
    // sqlite3_extended_result_codes, so they are checked before the primary code.
    switch (extended) {
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY:
        throw Failure(FailureKind::Unique, after("constraint failed: "));
    case SQLITE_CONSTRAINT_NOTNULL:
        throw Failure(FailureKind::NotNull, after("constraint failed: "));
    case SQLITE_CONSTRAINT_CHECK:
        throw Failure(FailureKind::Check, after("constraint failed: "));
    default:
        break;
    }
    // The low byte of an extended code is its primary code, so for example every SQLITE_IOERR_*
    // variant lands in the SQLITE_IOERR case.
    switch (rc & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        throw Failure(FailureKind::Busy, message);
    case SQLITE_TOOBIG:
        throw Failure(FailureKind::TooBig, message);
    case SQLITE_FULL:
        throw Failure(FailureKind::Full, message);
    case SQLITE_IOERR: {
        // A write refused for the size of the file (a file size limit) is a full disk
        // too, when the storage still knows why the write failed.
        int err = sqlite3_system_errno(db);
        throw Failure(err == EFBIG || err == ENOSPC ? FailureKind::Full : FailureKind::Io, message);
    }
    default:
        break;
    }
    // Missing tables and columns have no result code of their own, so they are recognised by the
    // start of the message, and the name after the prefix is kept.
    if (message.rfind("no such table: ", 0) == 0)
        throw Failure(FailureKind::NoTable, after("no such table: "));
    if (message.rfind("no such column: ", 0) == 0)
        throw Failure(FailureKind::NoColumn, after("no such column: "));
    if (message.find("syntax error") != std::string::npos)
        throw Failure(FailureKind::Syntax, message);
    throw Failure(FailureKind::Other, message);
}

// Numbers go into the storage in the form it holds exactly: INTEGER for a 64-bit
// integer, REAL when the double reads back as the same decimal (every number of up to
// 15 significant digits), otherwise a BLOB of the tag, the sign, the exponent and the
// digits (complemented for a negative number), which NUMBER columns' affinity leaves as
// it is and which sorts by value among such BLOBs.
constexpr std::string_view kWideNumberTag{"\0KDN", 4};

// Exactly one of integer, real or wide is meaningful, chosen by form; the other two keep their
// defaults.
struct StoredNumber {
    enum class Form { Integer, Real, Wide } form;
    long long integer = 0;
    double real = 0;
    std::string wide;
};

// Chooses the storage form for a decimal, trying the cheapest exact form first: INTEGER, then
// REAL, then the wide BLOB.
StoredNumber storedNumber(const Decimal& d) {
    if (auto i = d.toInt64())
        return {StoredNumber::Form::Integer, *i, 0, {}};
    double real = d.toDouble();
    // A number of up to 15 significant digits always survives the double round trip; a longer one
    // is REAL only if converting the double back gives the same decimal.
    if (d.significantDigits() <= 15 || Decimal::fromDouble(real) == d)
        return {StoredNumber::Form::Real, 0, real, {}};
    bool negative = d.sign() < 0;
    // The exponent (the power of ten of the leading digit, as wideNumber's scale shows) is biased
    // by 32768 into 0..65535 and written big-endian, so byte order matches numeric order; for a
    // negative number it is mirrored so that larger magnitudes sort lower.
    unsigned exponent = static_cast<unsigned>(d.exponent() + 32768);
    if (negative)
        exponent = 65535 - exponent;
    std::string wide(kWideNumberTag);
    wide += negative ? '\x01' : '\x02';
    wide += static_cast<char>(exponent >> 8);
    wide += static_cast<char>(exponent & 0xFF);
    // A negative number's digits are complemented ('1' becomes '8'), which reverses their order to
    // match the mirrored exponent.
    for (char c : d.digitText())
        wide += negative ? static_cast<char>('9' - c + '0') : c;
    if (negative)
        wide += '~'; // after every digit, so that -1.2 sorts above -1.25
    return {StoredNumber::Form::Wide, 0, 0, std::move(wide)};
}

// Reverses storedNumber's wide form; returns nothing for bytes that lack the tag, are too short to
// hold the sign and exponent, or, when negative, lack the final '~'.
std::optional<Decimal> wideNumber(std::string_view bytes) {
    if (!bytes.starts_with(kWideNumberTag) || bytes.size() < kWideNumberTag.size() + 4)
        return std::nullopt;
    bytes.remove_prefix(kWideNumberTag.size());
    bool negative = bytes[0] == '\x01';
    unsigned exponent = static_cast<unsigned char>(bytes[1]) << 8 | static_cast<unsigned char>(bytes[2]);
    if (negative)
        exponent = 65535 - exponent;
    std::string digits(bytes.substr(3));
    if (negative) {
        if (digits.empty() || digits.back() != '~')
            return std::nullopt;
        digits.pop_back();
        for (char& c : digits)
            c = static_cast<char>('9' - c + '0');
    }
    // The digits are read as an integer scaled by 10^scale: digits "12345" with exponent 2 give
    // scale 2 - 5 + 1 = -2, so "12345E-2", which is 123.45.
    int scale = static_cast<int>(exponent) - 32768 - static_cast<int>(digits.size()) + 1;
    auto d = Decimal::tryParse(digits + "E" + std::to_string(scale));
    if (d && negative)
        d = -*d;
    return d;
}

// A BLOB carrying the wide-number tag is read back as a number; any other BLOB stays raw bytes.
Value blobValue(const void* data, int size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    std::string_view bytes(static_cast<const char*>(data), static_cast<std::size_t>(size));
    if (auto d = wideNumber(bytes))
        return Value(*d);
    return Value(Blob(p, p + size));
}

// Converts a callback argument into a Value, mapping each SQLite storage class to the matching
// kind and anything else to null.
Value readValue(sqlite3_value* v) {
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        return Value(static_cast<long long>(sqlite3_value_int64(v)));
    case SQLITE_FLOAT:
        return Value(sqlite3_value_double(v));
    case SQLITE_TEXT:
        return Value(std::string(reinterpret_cast<const char*>(sqlite3_value_text(v)),
                                 static_cast<std::size_t>(sqlite3_value_bytes(v))));
    case SQLITE_BLOB:
        return blobValue(sqlite3_value_blob(v), sqlite3_value_bytes(v));
    default:
        return Value();
    }
}

// Integral doubles below 9e15 in magnitude fit within the 2^53 range where a double holds every
// integer, so the int64 cast is exact; e.g. 86400.0 becomes 86400 and 0.5 stays REAL.
bool isWholeNumber(double d) {
    return std::floor(d) == d && std::fabs(d) < 9.0e15;
}

// Stores a callback's result in the same forms that bind uses for parameters, so computed values
// compare and sort like stored ones; SQLITE_TRANSIENT makes SQLite copy buffers that are local
// here.
void setResult(sqlite3_context* ctx, const Value& v) {
    switch (v.kind()) {
    case Value::Kind::Null:
        sqlite3_result_null(ctx);
        break;
    case Value::Kind::Number: {
        StoredNumber n = storedNumber(v.decimal());
        if (n.form == StoredNumber::Form::Integer)
            sqlite3_result_int64(ctx, n.integer);
        else if (n.form == StoredNumber::Form::Real)
            sqlite3_result_double(ctx, n.real);
        else
            sqlite3_result_blob(ctx, n.wide.data(), static_cast<int>(n.wide.size()), SQLITE_TRANSIENT);
        break;
    }
    case Value::Kind::Date: {
        double d = v.number();
        if (isWholeNumber(d))
            sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(d));
        else
            sqlite3_result_double(ctx, d);
        break;
    }
    case Value::Kind::Text:
        sqlite3_result_text(ctx, v.text().data(), static_cast<int>(v.text().size()), SQLITE_TRANSIENT);
        break;
    case Value::Kind::Blob:
        sqlite3_result_blob(ctx, v.blob().data(), static_cast<int>(v.blob().size()), SQLITE_TRANSIENT);
        break;
    }
}

// Bridges SQLite to a registered ScalarFunction; an exception cannot cross the C callback, so it
// is stored in pendingError and SQLite receives only its text.
void callFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    auto* fn = static_cast<ScalarFunction*>(sqlite3_user_data(ctx));
    try {
        std::vector<Value> args;
        args.reserve(static_cast<std::size_t>(argc));
        for (int i = 0; i < argc; ++i)
            args.push_back(readValue(argv[i]));
        setResult(ctx, (*fn)(args));
    } catch (const std::exception& e) {
        pendingError = std::current_exception();
        sqlite3_result_error(ctx, e.what(), -1);
    }
}

// One group's aggregate, kept in the storage's per-group context.
void stepAggregate(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    auto* factory = static_cast<AggregateFactory*>(sqlite3_user_data(ctx));
    // On its first call for a group SQLite returns zeroed memory, so the slot holds null until the
    // factory fills it; a null return means allocation failed.
    auto** slot = static_cast<Aggregate**>(sqlite3_aggregate_context(ctx, sizeof(Aggregate*)));
    if (!slot) {
        sqlite3_result_error_nomem(ctx);
        return;
    }
    try {
        // The raw pointer is owned by the slot until finishAggregate takes it back into a
        // unique_ptr.
        if (!*slot)
            *slot = (*factory)().release();
        // The argument vector is reused across steps on the same thread and cleared on each call.
        thread_local std::vector<Value> args;
        args.clear();
        for (int i = 0; i < argc; ++i)
            args.push_back(readValue(argv[i]));
        (*slot)->step(args);
    } catch (const std::exception& e) {
        pendingError = std::current_exception();
        sqlite3_result_error(ctx, e.what(), -1);
    }
}

void finishAggregate(sqlite3_context* ctx) {
    auto* factory = static_cast<AggregateFactory*>(sqlite3_user_data(ctx));
    // A size of 0 does not allocate, so slot is null when step never ran for this group.
    auto** slot = static_cast<Aggregate**>(sqlite3_aggregate_context(ctx, 0));
    // Taking ownership here deletes the aggregate whichever way this function exits.
    std::unique_ptr<Aggregate> aggregate(slot ? *slot : nullptr);
    try {
        // A group with no rows (an aggregate over an empty table) still has a result.
        if (!aggregate)
            aggregate = (*factory)();
        setResult(ctx, aggregate->result());
    } catch (const std::exception& e) {
        pendingError = std::current_exception();
        sqlite3_result_error(ctx, e.what(), -1);
    }
}

// Owns one prepared statement and finalizes it on destruction; the Cursor interface counts
// parameters from 0, while SQLite counts them from 1.
class SqliteCursor final : public Cursor {
public:
    SqliteCursor(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
    ~SqliteCursor() override { sqlite3_finalize(stmt_); }

    int parameterCount() const override { return sqlite3_bind_parameter_count(stmt_); }
    std::string parameterName(int index) const override {
        const char* n = sqlite3_bind_parameter_name(stmt_, index + 1);
        return n ? n : "";
    }
    void bind(int index, const Value& v) override {
        int rc = SQLITE_OK;
        switch (v.kind()) {
        case Value::Kind::Null:
            rc = sqlite3_bind_null(stmt_, index + 1);
            break;
        case Value::Kind::Number: {
            StoredNumber n = storedNumber(v.decimal());
            if (n.form == StoredNumber::Form::Integer)
                rc = sqlite3_bind_int64(stmt_, index + 1, n.integer);
            else if (n.form == StoredNumber::Form::Real)
                rc = sqlite3_bind_double(stmt_, index + 1, n.real);
            else
                rc = sqlite3_bind_blob(stmt_, index + 1, n.wide.data(), static_cast<int>(n.wide.size()),
                                       SQLITE_TRANSIENT);
            break;
        }
        case Value::Kind::Date: {
            double d = v.number();
            rc = isWholeNumber(d) ? sqlite3_bind_int64(stmt_, index + 1, static_cast<sqlite3_int64>(d))
                                  : sqlite3_bind_double(stmt_, index + 1, d);
            break;
        }
        case Value::Kind::Text:
            rc = sqlite3_bind_text(stmt_, index + 1, v.text().data(), static_cast<int>(v.text().size()),
                                   SQLITE_TRANSIENT);
            break;
        case Value::Kind::Blob:
            rc = sqlite3_bind_blob(stmt_, index + 1, v.blob().data(), static_cast<int>(v.blob().size()),
                                   SQLITE_TRANSIENT);
            break;
        }
        if (rc != SQLITE_OK)
            raise(db_, rc);
    }
    void clearBindings() override { sqlite3_clear_bindings(stmt_); }
    void reset() override { sqlite3_reset(stmt_); }
    // pendingError is cleared first so that an exception left over from an earlier call cannot be
    // raised for this step.
    bool step() override {
        pendingError = nullptr;
        int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        // The statement is reset after an error so that it can be stepped again, and then the
        // step's code is raised.
        sqlite3_reset(stmt_);
        raise(db_, rc);
    }
    int columnCount() const override { return sqlite3_column_count(stmt_); }
    std::string columnName(int c) const override {
        const char* n = sqlite3_column_name(stmt_, c);
        return n ? n : "";
    }
    std::string columnDeclaredType(int c) const override {
        const char* t = sqlite3_column_decltype(stmt_, c);
        return t ? t : "";
    }
    // With asDate, INTEGER and FLOAT columns become date values; TEXT and BLOB ignore the flag.
    Value column(int c, bool asDate) const override {
        switch (sqlite3_column_type(stmt_, c)) {
        case SQLITE_INTEGER: {
            long long i = sqlite3_column_int64(stmt_, c);
            return asDate ? Value::date(static_cast<double>(i)) : Value(i);
        }
        case SQLITE_FLOAT: {
            double d = sqlite3_column_double(stmt_, c);
            return asDate ? Value::date(d) : Value(d);
        }
        case SQLITE_TEXT: {
            const char* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, c));
            return Value(std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, c))));
        }
        case SQLITE_BLOB:
            return blobValue(sqlite3_column_blob(stmt_, c), sqlite3_column_bytes(stmt_, c));
        default:
            return Value();
        }
    }
    bool readOnly() const override { return sqlite3_stmt_readonly(stmt_) != 0; }

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_;
};

class SqliteConnection final : public Connection {
public:
    // Opens or creates the file, then turns on extended result codes, which raise relies on to
    // tell constraint kinds apart.
    SqliteConnection(const std::filesystem::path& file, int busyTimeoutMs) {
        int rc = sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        if (rc != SQLITE_OK) {
            // sqlite3_open_v2 may return a handle even when it fails; its message is read before
            // the handle is closed, and a null handle means allocation failed.
            std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            db_ = nullptr;
            throw Failure(FailureKind::Other, message);
        }
        sqlite3_extended_result_codes(db_, 1);
        sqlite3_busy_timeout(db_, busyTimeoutMs);
        // Every connection uses WAL journaling with NORMAL sync, and LIKE is case-sensitive.
        execute("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA case_sensitive_like=ON;");
    }
    ~SqliteConnection() override { sqlite3_close_v2(db_); }

    Dialect dialect() const override { return Dialect::Sqlite; }

    // Runs a script of one or more statements without reading any rows; the copy into std::string
    // supplies the terminating NUL that sqlite3_exec needs.
    void execute(std::string_view script) override {
        std::string text(script);
        pendingError = nullptr;
        char* err = nullptr;
        // The error text from sqlite3_exec is freed unused, because raise reads the message from
        // the connection itself.
        int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &err);
        sqlite3_free(err);
        if (rc != SQLITE_OK)
            raise(db_, rc);
    }

    // Compiles a single statement, marked as long-lived, into a Cursor that shares this
    // connection's handle.
    std::unique_ptr<Cursor> prepare(std::string_view sql) override {
        sqlite3_stmt* stmt = nullptr;
        pendingError = nullptr;
        int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                    &stmt, nullptr);
        if (rc != SQLITE_OK)
            raise(db_, rc);
        return std::make_unique<SqliteCursor>(db_, stmt);
    }

    void attach(const std::filesystem::path& file, std::string_view schema) override {
        // The file path is bound as a parameter, and the schema name is placed inside double
        // quotes in the SQL text.
        auto cursor = prepare("ATTACH DATABASE ?1 AS \"" + std::string(schema) + "\"");
        cursor->bind(0, Value(file.string()));
        cursor->step();
        // A freshly created schema file joins the WAL regime of the others.
        execute("PRAGMA \"" + std::string(schema) + "\".journal_mode=WAL");
    }

    // Returns whether any row matches, comparing schema names without regard to case.
    bool isAttached(std::string_view schema) override {
        auto cursor = prepare("SELECT 1 FROM pragma_database_list WHERE name = ?1 COLLATE NOCASE");
        cursor->bind(0, Value(std::string(schema)));
        return cursor->step();
    }

    long long changes() override { return sqlite3_changes64(db_); }
    // SQLite is in autocommit mode except while a transaction is open.
    bool inTransaction() override { return sqlite3_get_autocommit(db_) == 0; }

    void defineFunction(const std::string& name, int arguments, ScalarFunction function,
                        bool deterministic) override {
        // SQLite owns the holder from here on and deletes it through the destructor lambda when
        // the function is replaced or the connection closes, and also when registration fails.
        auto* holder = new ScalarFunction(std::move(function));
        int flags = SQLITE_UTF8 | (deterministic ? SQLITE_DETERMINISTIC : 0);
        int rc =
            sqlite3_create_function_v2(db_, name.c_str(), arguments, flags, holder, callFunction, nullptr,
                                       nullptr, [](void* p) { delete static_cast<ScalarFunction*>(p); });
        if (rc != SQLITE_OK)
            raise(db_, rc);
    }

    // Aggregates are always registered as deterministic; the factory builds a fresh Aggregate for
    // each group.
    void defineAggregate(const std::string& name, int arguments, AggregateFactory factory) override {
        auto* holder = new AggregateFactory(std::move(factory));
        int rc = sqlite3_create_function_v2(db_, name.c_str(), arguments, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                            holder, nullptr, stepAggregate, finishAggregate,
                                            [](void* p) { delete static_cast<AggregateFactory*>(p); });
        if (rc != SQLITE_OK)
            raise(db_, rc);
    }

private:
    sqlite3* db_ = nullptr;
};

} // namespace

// Creates a connection; opening, configuring and failure reporting happen in SqliteConnection's
// constructor.
std::unique_ptr<Connection> openSqlite(const std::filesystem::path& file, int busyTimeoutMs) {
    return std::make_unique<SqliteConnection>(file, busyTimeoutMs);
}

} // namespace kdb::backend
