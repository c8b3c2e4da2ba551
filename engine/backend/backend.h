// The storage seam: the one place that knows which database library runs the
// translated SQL. Everything above it speaks kdb::Value and these interfaces.
#pragma once

#include "engine/kdb.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kdb::backend {

// Why the storage refused a statement, so the session can say it in Oracle's words.
// Full: the storage could not grow a file (disk full, file size limit); Io: a read or
// write of a file failed otherwise.
enum class FailureKind { Syntax, NoTable, NoColumn, Unique, NotNull, Check, Busy, TooBig, Full, Io, Other };

class Failure : public std::runtime_error {
public:
    Failure(FailureKind kind, std::string detail)
        : std::runtime_error(detail), kind_(kind), detail_(std::move(detail)) {}
    FailureKind kind() const noexcept { return kind_; }
    // The object the storage named: a table, "TABLE.COLUMN" list, a column...
    const std::string& detail() const noexcept { return detail_; }

private:
    FailureKind kind_;
    std::string detail_;
};

// A prepared statement of the storage. Parameters and columns count from 0.
class Cursor {
public:
    virtual ~Cursor() = default;
    virtual int parameterCount() const = 0;
    virtual std::string parameterName(int index) const = 0; // as written, e.g. ":NAME"; "" when anonymous
    virtual void bind(int index, const Value& value) = 0;
    virtual void clearBindings() = 0;
    virtual void reset() = 0;
    virtual bool step() = 0; // true while a row is available
    virtual int columnCount() const = 0;
    virtual std::string columnName(int column) const = 0;
    virtual std::string columnDeclaredType(int column) const = 0; // "" for expressions
    // The current row's value; `asDate` turns a number into a Date.
    virtual Value column(int column, bool asDate) const = 0;
    // The same into `into`, which may keep the storage of the value it held.
    virtual void read(int column, bool asDate, Value& into) const { into = this->column(column, asDate); }
    virtual bool readOnly() const = 0;
};

// A scalar function the storage calls back; arguments arrive as Values (dates as numbers).
using ScalarFunction = std::function<Value(const std::vector<Value>&)>;

// An aggregate the storage feeds one group at a time: a fresh object per group.
class Aggregate {
public:
    virtual ~Aggregate() = default;
    virtual void step(const std::vector<Value>& arguments) = 0;
    virtual Value result() = 0;
};
using AggregateFactory = std::function<std::unique_ptr<Aggregate>()>;

// An aggregate that needs its whole group at once (LISTAGG sorts it): the rows are
// collected, each as the arguments received for it, and handed over at the end.
using GroupFunction = std::function<Value(const std::vector<std::vector<Value>>&)>;
inline AggregateFactory collectingAggregate(GroupFunction finish) {
    class Collecting : public Aggregate {
    public:
        explicit Collecting(GroupFunction finish) : finish_(std::move(finish)) {}
        void step(const std::vector<Value>& arguments) override { rows_.push_back(arguments); }
        Value result() override { return finish_(rows_); }

    private:
        GroupFunction finish_;
        std::vector<std::vector<Value>> rows_;
    };
    return [finish = std::move(finish)] { return std::make_unique<Collecting>(finish); };
}

// The SQL dialect a connection speaks: the statement printer and the catalogue's own
// statements are chosen by it.
enum class Dialect { Sqlite, Postgres };

// What the storage makes of a statement without running it: the text it runs (its
// parameters as it numbers them) and the types it infers for its parameters and columns.
struct StatementShape {
    std::string sql;
    std::vector<std::string> parameterTypes, columnTypes;
};

// One connection to the storage.
class Connection {
public:
    virtual ~Connection() = default;
    virtual Dialect dialect() const = 0;
    virtual void execute(std::string_view script) = 0;
    virtual std::unique_ptr<Cursor> prepare(std::string_view sql) = 0;
    virtual void attach(const std::filesystem::path& file, std::string_view schema) = 0;
    virtual bool isAttached(std::string_view schema) = 0;
    virtual long long changes() = 0;
    virtual bool inTransaction() = 0;
    // `arguments` -1 accepts any count. Deterministic functions may be factored out by the planner.
    virtual void defineFunction(const std::string& name, int arguments, ScalarFunction function,
                                bool deterministic) = 0;
    virtual void defineAggregate(const std::string& name, int arguments, AggregateFactory factory) = 0;
    // `samples` give a parameter the type a value of their kind binds as (a null: none,
    // the storage infers it). Nothing on a storage that cannot tell; throws when the
    // storage refuses the statement.
    virtual std::optional<StatementShape> describe(std::string_view sql, const std::vector<Value>& samples) {
        (void)sql;
        (void)samples;
        return std::nullopt;
    }
    // Whether another connection has changed the catalogue (tables, views, grants) since
    // the last call: what was compiled against it may be stale. Always false on a
    // storage that cannot tell.
    virtual bool catalogChanged() { return false; }
    // Tells the other connections that this one changed the catalogue, once its
    // transaction commits.
    virtual void announceCatalogChange() {}
};

// Opens (creating when missing) a SQLite file in WAL mode with a busy timeout.
std::unique_ptr<Connection> openSqlite(const std::filesystem::path& file, int busyTimeoutMs);

// Where and as whom to reach a PostgreSQL server. `url` is a libpq URL or
// "key=value" text naming the host, port and database (never a password: the
// session's own login is given apart). An empty user or password leaves the URL's.
struct ServerLogin {
    std::string url;
    std::string user;
    std::string password;
};

// Connects to a PostgreSQL server. A server that cannot be reached is ORA-12541, a
// login the server refuses ORA-01017; a connection lost later is ORA-03113. Numbers
// travel as NUMERIC, dates as their day serials; a statement that fails inside an
// open transaction is undone alone, as on SQLite. The storage's functions are the
// server's own, installed with the database under the same names, so defineFunction
// and defineAggregate leave the server as it is.
std::unique_ptr<Connection> openPostgres(const ServerLogin& login);

} // namespace kdb::backend
