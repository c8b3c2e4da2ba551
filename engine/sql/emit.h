// Compiles a parsed statement to the storage's SQL. A binder resolves names against the
// catalogue, derives types and applies Oracle's rules for outer joins, NULLs, dates and
// functions; the printer of the storage's dialect (printer.h: SQLite or PostgreSQL)
// writes the SQL.
#pragma once

#include "engine/backend/backend.h"
#include "engine/kdb.h"
#include "engine/sql/ast.h"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kdb::sql {

struct TableInfo {
    std::string schema;  // Oracle schema, upper case
    std::string name;    // Oracle name
    std::string storage; // reference in the storage SQL, e.g. "KERAN_MAT"."INTEGRACAO_LOG"
    std::vector<ColumnInfo> columns;
    bool view = false; // a view is expanded where it is used, from its Oracle text
    std::string viewText;
    bool temporary = false;
};

// One object a statement reads or changes, and what it does to it: checked on every
// execution against the rights of whoever runs it, since the same translation serves
// sessions with different roles enabled.
struct Access {
    enum : unsigned { Select = 1, Insert = 2, Update = 4, Delete = 8 };
    std::string schema, name;
    unsigned privilege = Select;
    bool sequence = false;
    std::string viewOwner; // inside a view: the view's owner, whose rights apply; else ""
};

// What the emitter needs to know about the database.
class Catalog {
public:
    virtual ~Catalog() = default;
    virtual std::string currentSchema() = 0;
    // The dialect the statements are printed in: the storage's.
    virtual backend::Dialect dialect() { return backend::Dialect::Sqlite; }
    // Looks `name` up in `schema`; with `orShared` a miss there falls back to the
    // shared objects of SYSTEM (DUAL-like catalogue views such as DBA_JOBS).
    virtual std::optional<TableInfo> findTable(const std::string& schema, const std::string& name,
                                               bool orShared) = 0;
    virtual bool isStoredFunction(const std::string& dottedName) = 0;
    virtual bool sequenceExists(const std::string& schema, const std::string& name) = 0;
    // Throws as if the object did not exist when whoever compiles the statement (or,
    // inside a view, the view's owner) holds no privilege at all on it, so its
    // columns are never told to them. What the statement does is checked on every run.
    virtual void requireVisible(const Access&) {}
    // The storage's function that reads the view `owner`.`name` (which stands for `query`,
    // as translateView gives it) with the owner's rights, when `reader` (empty: whoever
    // compiles the statement) may not read the view's tables itself; nothing when the
    // view is read in place.
    virtual std::optional<std::string> viewReader(const std::string& /*owner*/, const std::string& /*name*/,
                                                  const std::string& /*query*/,
                                                  const std::string& /*reader*/) {
        return std::nullopt;
    }
};

// A stored function of the engine that a statement for a server calls with the same
// arguments for every row: the session runs it once before the statement and binds its
// result to the storage parameter `parameter` (an index into Translation::params, whose
// name starts with "KDB$CALL" and is never the caller's to bind). An argument is a
// literal value, the index of one of the statement's own parameters, or computed in the
// engine from literals and those parameters (":n - 1"). A call in a branch of a CASE
// whose conditions the engine can decide the same way runs only when that branch is
// taken (a function that calls itself through SQL stops); otherwise its parameter is NULL.
struct EngineCall {
    // Reads the values bound to the statement's parameters, in the order of params.
    using Computed = std::function<Value(const std::vector<Value>&)>;
    struct Argument {
        Value literal;
        int parameter = -1; // >= 0: the value bound to params[parameter]
        Computed computed;  // when set, the value
        // When set, the value is what the storage answers to "SELECT <query>" with the
        // statement's parameters: an expression the same for every row that only the
        // storage computes (TO_CHAR(SYSDATE, 'YYYY'), USER); a date when `date`.
        std::string query;
        bool date = false;
        Value value(const std::vector<Value>& params) const {
            if (computed)
                return computed(params);
            return parameter >= 0 ? params[static_cast<std::size_t>(parameter)] : literal;
        }
    };
    std::string function; // "SCHEMA.PACKAGE.NAME" as the catalogue resolves it
    std::size_t parameter = 0;
    std::vector<Argument> arguments;
    std::function<bool(const std::vector<Value>&)> when; // unset: the call always runs
    bool runs(const std::vector<Value>& params) const { return !when || when(params); }
};

// A result column of a query for a server that is a stored function of the engine
// called with values of the row: the server returns the arguments in further columns
// past the query's own (`arguments`, dates marked in `dates`) and the session calls the
// function for each row it reads.
struct RowCall {
    std::string function;
    std::size_t column = 0;
    std::vector<std::size_t> arguments;
    std::vector<bool> dates;
};

// A compiled DML statement or query, reusable by any session of the same user.
struct Translation {
    StatementKind kind = StatementKind::Select;
    std::string sql;
    std::vector<std::string> params;       // bind names; storage parameter ?N is params[N-1]
    std::vector<ColumnInfo> columns;       // of a query
    bool writes = false;                   // changes data (DML, NEXTVAL)
    std::string targetSchema, targetTable; // of INSERT/UPDATE/DELETE
    std::vector<Access> accesses;          // every table, view and sequence it names
    std::vector<EngineCall> engineCalls;   // on a server: stored functions run before it
    std::vector<RowCall> rowCalls;         // on a server: stored functions run per row read
    bool readsViews = false;               // expands a view in place
};

// Whether a parameter of a translation carries an engine call's result.
bool isEngineCallParameter(const std::string& name);

// `dateBinds` names the binds whose values are dates: on a server a date travels as its
// day number, and what the statement does with a bind (TO_CHAR's formats) follows its type.
Translation translate(const SqlStatement& statement, Catalog& catalog,
                      const std::set<std::string>& dateBinds = {});
// Compiles one expression that refers to no table (a column DEFAULT); binds are refused.
// `accesses` (when given) receives the sequences it names.
std::string translateExpression(const Expr& expression, Catalog& catalog,
                                std::vector<Access>* accesses = nullptr);
// Compiles a query; `columns` receives its result columns, `accesses` (when given)
// the objects it reads.
std::string translateQuery(const Select& query, Catalog& catalog, std::vector<ColumnInfo>& columns,
                           std::vector<std::string>& params, std::vector<Access>* accesses = nullptr);

// The query a view stands for, read in its owner's schema with its owner's rights and its
// own column names: the same text wherever the view is read.
std::string translateView(const TableInfo& view, Catalog& catalog);

// Parses a declared type as the storage keeps it ("VARCHAR2(30)") back into a column type.
ColumnType columnTypeFromDeclared(const std::string& declared, int* size);
// Reads the precision and scale of a declared "NUMBER(p[,s])" into `column`.
void numberShapeFromDeclared(const std::string& declared, ColumnInfo& column);
std::string quoteIdentifier(const std::string& name);
std::string quoteLiteral(const std::string& text);

} // namespace kdb::sql
