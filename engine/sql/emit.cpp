/*
 * Translates a parsed Oracle-dialect statement or expression into the SQL of the catalogue's
 * storage dialect. Each public entry point builds a fresh Binder, which resolves names through a
 * chain of Scope frames against the Catalog, types every expression as an Emitted value, and asks
 * the Printer how each piece is spelled. While compiling, the binder accumulates shared state:
 * bind parameters in order of first appearance, checked table accesses, engine calls run before
 * the statement, and per-row calls. It also swaps what ROWNUM reads and the guard of CASE branches
 * as it enters and leaves queries. run and the translate functions copy that state into the
 * result, and the select list is compiled before WHERE so binds are numbered in written order.
 */
#include "engine/sql/emit.h"

#include "engine/scope_exit.h"
#include "engine/sql/function_table.h"
#include "engine/sql/lexer.h"
#include "engine/sql/parser.h"
#include "engine/sql/printer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string_view>
#include <utility>

namespace kdb::sql {

// Doubles every embedded double quote so the name reads back unchanged: a"b becomes "a""b".
std::string quoteIdentifier(const std::string& name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

// Doubles every embedded single quote: O'Neil becomes 'O''Neil'.
std::string quoteLiteral(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += '\'';
        out += c;
    }
    return out + "'";
}

// Upper-cases the declared type, reads an integer after the first '(' as a size, and matches the
// text before it. For example, "varchar2(30)" gives Varchar2 with *size 30, while "NUMBER(10,2)"
// gives Number with *size 0, because only the text types report a size. `size` may be null.
ColumnType columnTypeFromDeclared(const std::string& declared, int* size) {
    std::string d = upperAscii(declared);
    int n = 0;
    std::size_t open = d.find('(');
    // atoi stops at the first non-digit, so "30)" reads as 30 and "10,2)" as 10.
    if (open != std::string::npos)
        n = std::atoi(d.c_str() + open + 1);
    // With no '(' present, open is npos and substr keeps the whole string.
    std::string base = d.substr(0, open);
    // Reset before matching so that numeric, date, large-object and unknown types all report 0.
    if (size)
        *size = 0;
    if (base == "VARCHAR2" || base == "VARCHAR" || base == "NVARCHAR2") {
        if (size)
            *size = n;
        return ColumnType::Varchar2;
    }
    if (base == "CHAR" || base == "NCHAR") {
        if (size)
            *size = n;
        return ColumnType::Char;
    }
    if (base == "NUMBER" || base == "INTEGER" || base == "FLOAT" || base == "DECIMAL")
        return ColumnType::Number;
    if (base == "DATE" || base == "TIMESTAMP")
        return ColumnType::Date;
    if (base == "CLOB")
        return ColumnType::Clob;
    if (base == "BLOB" || base == "RAW")
        return ColumnType::Blob;
    return ColumnType::Unknown;
}

// The pattern matches only text that starts exactly with "NUMBER(", with no upper-casing here.
// "NUMBER(10,2)" sets precision 10 and scale 2. "NUMBER(5)" scans one value, giving precision 5
// and scale 0. "INTEGER", plain "NUMBER" or a precision of 0 leave the column unchanged.
void numberShapeFromDeclared(const std::string& declared, ColumnInfo& column) {
    int precision = 0, scale = 0;
    if (std::sscanf(declared.c_str(), "NUMBER(%d,%d)", &precision, &scale) >= 1 && precision > 0) {
        column.precision = precision;
        column.scale = scale;
    }
}

namespace {

using Type = ColumnType;
// Whether the engine calls of a statement run, from the values bound to its parameters.
using EngineGuard = std::function<bool(const std::vector<Value>&)>;

// The code passed to oraError, with an "unimplemented feature" message, when an engine call has
// arguments that vary per row.
constexpr int kUnimplementedFeature = 3001;

// Oracle functions that are one call of a storage function with the same arguments.
struct PlainFunction {
    std::string_view oracleName;
    std::string_view storageName;
    // Inclusive bounds on the argument count, checked through arity before the call is printed.
    std::size_t minArgs, maxArgs;
    // The type carried by the printed call, which later conversions and comparisons rely on.
    Type result;
};

// Searched linearly by exact name. function() consults the table-function registry first, so a
// name found in both takes the registry's entry.
constexpr PlainFunction kPlainFunctions[] = {
    {"INSTR", "kdb_instr", 2, 4, Type::Number},
    {"LENGTH", "kdb_length", 1, 1, Type::Number},
    {"UPPER", "kdb_upper", 1, 1, Type::Varchar2},
    {"LOWER", "kdb_lower", 1, 1, Type::Varchar2},
    {"INITCAP", "kdb_initcap", 1, 1, Type::Varchar2},
    {"TRIM", "kdb_trim", 1, 1, Type::Varchar2},
    {"LTRIM", "kdb_ltrim", 1, 2, Type::Varchar2},
    {"RTRIM", "kdb_rtrim", 1, 2, Type::Varchar2},
    {"REPLACE", "kdb_replace", 2, 3, Type::Varchar2},
    {"TRANSLATE", "kdb_translate", 3, 3, Type::Varchar2},
    {"CONCAT", "kdb_concat", 2, 2, Type::Varchar2},
    {"NEXT_DAY", "kdb_next_day", 2, 2, Type::Date},
    {"LAST_DAY", "kdb_last_day", 1, 1, Type::Date},
    {"ADD_MONTHS", "kdb_add_months", 2, 2, Type::Date},
    {"MONTHS_BETWEEN", "kdb_months_between", 2, 2, Type::Number},
    {"TO_NUMBER", "kdb_to_number", 1, 3, Type::Number},
    {"MOD", "kdb_mod", 2, 2, Type::Number},
    {"REMAINDER", "kdb_remainder", 2, 2, Type::Number},
    {"ABS", "kdb_abs", 1, 1, Type::Number},
    {"SIGN", "kdb_sign", 1, 1, Type::Number},
    {"FLOOR", "kdb_floor", 1, 1, Type::Number},
    {"CEIL", "kdb_ceil", 1, 1, Type::Number},
    {"POWER", "kdb_power", 2, 2, Type::Number},
    {"SQRT", "kdb_sqrt", 1, 1, Type::Number},
    {"CHR", "kdb_chr", 1, 1, Type::Varchar2},
    {"ASCII", "kdb_ascii", 1, 1, Type::Number},
    {"HEXTORAW", "kdb_hextoraw", 1, 1, Type::Blob},
    {"RAWTOHEX", "kdb_rawtohex", 1, 1, Type::Varchar2},
};

// Returns a pointer into the static table, valid for the program's lifetime, or nullptr when no
// entry has exactly this name.
const PlainFunction* findPlainFunction(std::string_view name) {
    for (const PlainFunction& f : kPlainFunctions)
        if (f.oracleName == name)
            return &f;
    return nullptr;
}

// One FROM entry as compiled: resolveIn searches its columns, and fromSql is pasted into the FROM
// clause verbatim.
struct Source {
    std::string alias;   // as referenced: upper case unless quoted
    std::string schema;  // Oracle schema of a table ("" for a sub-query)
    std::string table;   // Oracle table name
    std::string fromSql; // what goes into FROM, alias included
    // For a view, its declared columns; for a sub-query, the result columns of the compiled query;
    // for DUAL, the single DUMMY column.
    std::vector<ColumnInfo> columns;
};

// A name-lookup frame: one per query core, chained to the enclosing query so correlated
// sub-queries can see outer columns.
struct Scope {
    // Searched in order by resolveIn; its indexes are the ones ColumnRef, onConds and deps use.
    std::vector<Source> sources;
    // Not owned: it points at the enclosing frame, which lives on the caller's stack while the
    // nested query compiles.
    Scope* parent = nullptr;
    // For ORDER BY: the names of the query's result columns.
    const std::vector<ColumnInfo>* outputs = nullptr;
    // Set for ORDER BY on a compound or re-wrapped query. A one-part name that is not a result
    // column then skips every table and falls through to pseudo-columns and functions, and orderBy
    // writes a bare name as the quoted result column.
    bool compound = false;
    // The derived table that numbers the rows of a grouped query with ROWNUM: columns
    // are read from it as "alias$column".
    std::string numberedRows;
};

// A source index into Scope::sources plus a pointer into that source's columns. The pointer is
// valid only while the sources vector is left unchanged.
struct ColumnRef {
    std::size_t source;
    const ColumnInfo* column;
};

// Aggregate names receive special treatment: they stop engine computation, mark a query as
// grouped, and may wrap ROWNUM in a grouped query.
bool isAggregate(const std::string& n) {
    return n == "COUNT" || n == "SUM" || n == "AVG" || n == "MAX" || n == "MIN" || n == "LISTAGG" ||
           n == "MEDIAN";
}

// Error text only: each part is wrapped in double quotes and joined by dots, so [S, T] gives
// "S"."T". Unlike quoteIdentifier, embedded quotes are not doubled.
std::string displayName(const std::vector<Identifier>& parts) {
    std::string out;
    for (const auto& p : parts) {
        if (!out.empty())
            out += '.';
        out += "\"" + p.name + "\"";
    }
    return out;
}

// Compiles one statement: resolves its names against the catalogue, derives the types
// of its expressions and applies Oracle's rules, asking the printer of the storage's
// dialect how each piece is written.
class Binder {
public:
    // schema_ takes the catalogue's current schema at construction, so unqualified names resolve
    // there until a view expansion switches it. dateBinds names the binds to be typed as DATE.
    explicit Binder(Catalog& catalog, std::set<std::string> dateBinds = {})
        : catalog_(catalog), schema_(catalog.currentSchema()), printer_(printerFor(catalog.dialect())),
          dateBinds_(std::move(dateBinds)) {}

    // Compiles one expression with an empty scope, so any column reference fails as an invalid
    // identifier. An expression that needs a bind raises IllegalVariable, since nothing supplies
    // its value.
    std::string standalone(const Expr& e, std::vector<Access>* accesses) {
        Scope scope;
        std::string sql = expr(e, scope).sql;
        if (!params_.empty())
            throw oraError(ora::IllegalVariable);
        if (accesses)
            *accesses = accesses_;
        return sql;
    }

    // Compiles a top-level query without run's bookkeeping. rowCallsAllowed_ stays false, so no
    // column is left for the engine, and only the parameters and accesses are returned.
    std::string query(const Select& s, std::vector<ColumnInfo>& columns, std::vector<std::string>& params,
                      std::vector<Access>* accesses) {
        std::string sql = select(s, nullptr, &columns);
        params = params_;
        if (accesses)
            *accesses = accesses_;
        return sql;
    }

    // Compiles a view's stored text under its owner's schema and rights; see viewQuery.
    std::string view(const TableInfo& info) { return viewQuery(info); }

    // Dispatches on the statement kind, then copies everything gathered during compilation into
    // the Translation. Every INSERT, UPDATE and DELETE counts as writing, and so does a SELECT
    // that used NEXTVAL or CURRVAL.
    Translation run(const SqlStatement& st) {
        Translation t;
        t.kind = st.kind;
        switch (st.kind) {
        case StatementKind::Select: {
            Scope scope;
            // Set just before the outermost select, whose std::exchange consumes it. Per-row calls
            // are allowed only where the printer cannot call stored functions back.
            rowCallsAllowed_ = !printer_.callsBackStoredFunctions();
            t.sql = select(*st.select, nullptr, &t.columns);
            t.rowCalls = rowCalls_;
            break;
        }
        case StatementKind::Insert:
            t.sql = insert(st, t);
            break;
        case StatementKind::Update:
            t.sql = update(st, t);
            break;
        case StatementKind::Delete:
            t.sql = remove(st, t);
            break;
        default:
            throw oraError(ora::InvalidStatement);
        }
        t.params = params_;
        t.writes = writes_ || st.kind != StatementKind::Select;
        t.accesses = accesses_;
        t.engineCalls = engineCalls_;
        t.readsViews = readsViews_;
        return t;
    }

    // A query; `columns` receives its result columns.
    std::string select(const Select& s, Scope* parent, std::vector<ColumnInfo>* columns) {
        // firstColumns ends up holding the names and types of the compound result: names come from
        // the first branch, and types from the first branch that knows them.
        std::vector<ColumnInfo> firstColumns;
        std::string out;
        // Only the outermost query of a statement, alone and unsorted, may leave a column
        // for the engine to compute.
        bool rowCalls = std::exchange(rowCallsAllowed_, false) && s.cores.size() == 1 && s.orderBy.empty() &&
                        !s.cores[0].distinct;
        for (std::size_t i = 0; i < s.cores.size(); ++i) {
            if (i > 0) {
                // ops[i - 1] joins core i - 1 to core i; Minus is spelled EXCEPT.
                switch (s.ops[i - 1]) {
                case SetOp::Union:
                    out += " UNION ";
                    break;
                case SetOp::UnionAll:
                    out += " UNION ALL ";
                    break;
                case SetOp::Intersect:
                    out += " INTERSECT ";
                    break;
                case SetOp::Minus:
                    out += " EXCEPT ";
                    break;
                }
            }
            std::vector<ColumnInfo> cols;
            // A fresh frame per branch: each branch resolves names against its own FROM and the
            // parent only.
            Scope scope;
            scope.parent = parent;
            // Cleared so that, after selectCore, it tells whether this core alone ended with a
            // LIMIT.
            limitedCore_ = false;
            std::string core =
                selectCore(s.cores[i], scope, cols, s.cores.size() == 1 ? &s.orderBy : nullptr, rowCalls);
            // A branch of a compound query cannot carry its own LIMIT in the storage.
            if (limitedCore_ && s.cores.size() > 1)
                core = "SELECT * FROM (" + core + ")" + derivedAlias();
            if (i == 0) {
                firstColumns = cols;
            } else {
                // Every branch must match the first branch's column count. Types left Unknown by
                // the first branch take the later branch's type, so SELECT NULL ... UNION SELECT 1
                // ... yields a Number column.
                if (cols.size() != firstColumns.size())
                    throw oraError(ora::ResultColumnCount);
                for (std::size_t k = 0; k < cols.size(); ++k)
                    if (firstColumns[k].type == Type::Unknown)
                        firstColumns[k].type = cols[k].type;
            }
            out += core;
        }
        // The compound ORDER BY resolves against the first branch's result columns, with compound
        // set so names never reach a branch's tables.
        if (s.cores.size() > 1 && !s.orderBy.empty()) {
            Scope scope;
            scope.parent = parent;
            scope.outputs = &firstColumns;
            scope.compound = true;
            out += orderBy(s.orderBy, scope);
        }
        if (columns)
            *columns = firstColumns;
        return out;
    }

private:
    // ------------------------------------------------------------ names

    std::string bindParam(const std::string& name) {
        // A repeated bind name reuses its first position. index is taken before push_back, so it
        // equals the new entry's position. With params [A], binding B appends it and returns "?2",
        // and binding A again returns "?1".
        auto it = std::find(params_.begin(), params_.end(), name);
        std::size_t index = it - params_.begin();
        if (it == params_.end())
            params_.push_back(name);
        return "?" + std::to_string(index + 1);
    }

    // A one-part name is looked up in schema_ with the catalogue's third argument true; a two-part
    // name gives schema and table with false. Any other length, or a name not found, raises
    // TableNotFound.
    TableInfo table(const std::vector<Identifier>& name) {
        std::optional<TableInfo> info;
        if (name.size() == 1)
            info = catalog_.findTable(schema_, name[0].name, true);
        else if (name.size() == 2)
            info = catalog_.findTable(name[0].name, name[1].name, false);
        if (!info)
            throw oraError(ora::TableNotFound);
        return *info;
    }

    // Handles three cases: a sub-query in FROM, the built-in DUAL, or a catalogue table or view,
    // which is checked for SELECT access first.
    Source tableSource(const TableRef& ref, Scope* parent) {
        Source src;
        if (ref.subquery) {
            std::vector<ColumnInfo> cols;
            std::string sql = select(*ref.subquery, parent, &cols);
            // An unaliased sub-query gets KDB$SUBQUERYn, where n comes from subqueries_, which
            // viewQuery resets so a view's text does not depend on where it is read.
            src.alias = ref.alias ? ref.alias->name : "KDB$SUBQUERY" + std::to_string(++subqueries_);
            src.columns = cols;
            src.fromSql = "(" + sql + ") AS " + quoteIdentifier(src.alias);
            return src;
        }
        // Only an unquoted one-part DUAL is built in: one Varchar2(1) column DUMMY holding 'X',
        // with no catalogue lookup or access check. A quoted or qualified DUAL goes to the
        // catalogue.
        if (ref.name.size() == 1 && !ref.name[0].quoted && ref.name[0].name == "DUAL") {
            src.alias = ref.alias ? ref.alias->name : "DUAL";
            src.table = "DUAL";
            src.columns = {{"DUMMY", Type::Varchar2, 1}};
            src.fromSql = "(SELECT 'X' AS \"DUMMY\") AS " + quoteIdentifier(src.alias);
            return src;
        }
        TableInfo info = table(ref.name);
        access(info.schema, info.name, Access::Select);
        src.alias = ref.alias ? ref.alias->name : info.name;
        src.schema = info.schema;
        src.table = info.name;
        if (info.view) {
            // Views are expanded in place, resolved in their owner's schema and read
            // with their owner's rights, so a view may read tables of any schema its
            // owner may read. On a server a reader who is not the owner reads them
            // through the owner's function instead, as the server lets no one else read
            // the owner's tables.
            std::size_t params = params_.size();
            readsViews_ = true;
            std::string sql = viewQuery(info);
            if (params_.size() == params)
                if (auto reader = catalog_.viewReader(info.schema, info.name, sql, viewOwner_)) {
                    std::string columns;
                    for (std::size_t i = 0; i < info.columns.size(); ++i)
                        columns += (i ? ", " : "") + quoteIdentifier("kdb_c" + std::to_string(i + 1)) +
                                   " AS " + quoteIdentifier(info.columns[i].name);
                    sql = "SELECT " + columns + " FROM " + *reader + "()";
                }
            src.columns = info.columns;
            src.fromSql = "(" + sql + ") AS " + quoteIdentifier(src.alias);
            return src;
        }
        src.columns = info.columns;
        // info.storage is the storage-side name the catalogue gives the table, aliased with the
        // Oracle alias that columnSql qualifies columns by.
        src.fromSql = info.storage + " AS " + quoteIdentifier(src.alias);
        return src;
    }

    // The query of a view as its owner reads it, under the view's own column names.
    std::string viewQuery(const TableInfo& info) {
        // More than 32 nested expansions are treated as a circular definition. The depth is
        // lowered again once this view has compiled.
        if (++viewDepth_ > 32)
            throw oraError(ora::CircularView, "circular view definition encountered");
        Parser parser(info.viewText);
        auto query = parser.parseSelect();
        // schema_ and viewOwner_ switch to the owner, so unqualified names resolve in the owner's
        // schema and access checks record the owner's rights, and both are restored afterwards.
        std::string saved = schema_, savedOwner = viewOwner_;
        // Its own derived tables are numbered from one, so its text does not depend on
        // where it is read.
        int savedSubqueries = std::exchange(subqueries_, 0);
        schema_ = info.schema;
        viewOwner_ = info.schema;
        std::vector<ColumnInfo> cols;
        std::string sql = select(*query, nullptr, &cols);
        schema_ = saved;
        viewOwner_ = savedOwner;
        subqueries_ = savedSubqueries;
        --viewDepth_;
        // The declared column count must equal the query's; otherwise the view is reported as
        // having errors.
        if (info.columns.size() != cols.size())
            throw oraError(ora::ViewHasErrors,
                           "view \"" + info.schema + "\".\"" + info.name + "\" has errors");
        // A view with its own column names renames the query's columns.
        bool renamed = false;
        // The query is wrapped only when some name differs. For example, view V(X) AS SELECT A
        // FROM T becomes SELECT "KDB$V"."A" AS "X" FROM (...) AS "KDB$V".
        for (std::size_t i = 0; i < cols.size(); ++i)
            renamed = renamed || cols[i].name != info.columns[i].name;
        if (!renamed)
            return sql;
        std::string outer;
        for (std::size_t i = 0; i < cols.size(); ++i)
            outer += (i ? ", " : "") + std::string("\"KDB$V\".") + quoteIdentifier(cols[i].name) + " AS " +
                     quoteIdentifier(info.columns[i].name);
        return "SELECT " + outer + " FROM (" + sql + ") AS \"KDB$V\"";
    }

    // Exact, case-sensitive match; returns the first column so named, as a pointer into the
    // source's own vector.
    static const ColumnInfo* findColumn(const Source& s, const std::string& name) {
        for (const auto& c : s.columns)
            if (c.name == name)
                return &c;
        return nullptr;
    }

    // Resolves a column reference in one scope; nullopt when that scope has no such column.
    std::optional<ColumnRef> resolveIn(const Scope& scope, const std::vector<Identifier>& parts) {
        // One part matches any source, two parts match alias.column, and three match
        // schema.table.column. More than three never resolve. A second match across sources raises
        // AmbiguousColumn: with ID in both E and D, "ID" throws but "E.ID" resolves.
        const std::string& column = parts.back().name;
        std::optional<ColumnRef> found;
        for (std::size_t i = 0; i < scope.sources.size(); ++i) {
            const Source& s = scope.sources[i];
            if (parts.size() == 2 && s.alias != parts[0].name)
                continue;
            if (parts.size() == 3 && !(s.schema == parts[0].name && s.table == parts[1].name))
                continue;
            if (parts.size() > 3)
                return std::nullopt;
            if (const ColumnInfo* c = findColumn(s, column)) {
                if (found)
                    throw oraError(ora::AmbiguousColumn);
                found = ColumnRef{i, c};
            }
        }
        return found;
    }

    // Writes the column as the scope currently reads it; see sourceColumnSql.
    std::string columnSql(const Scope& scope, const ColumnRef& ref) {
        return sourceColumnSql(scope, scope.sources[ref.source], *ref.column);
    }

    // Alias E with column SAL gives "E"."SAL". Once a grouped ROWNUM query sets numberedRows to
    // "KDB$ROWS1", it gives "KDB$ROWS1"."E$SAL", the column of the numbering derived table.
    static std::string sourceColumnSql(const Scope& scope, const Source& source, const ColumnInfo& column) {
        if (!scope.numberedRows.empty())
            return scope.numberedRows + "." + quoteIdentifier(source.alias + "$" + column.name);
        return quoteIdentifier(source.alias) + "." + quoteIdentifier(column.name);
    }

    // Resolution order: columns from the innermost scope outward, checking result columns first
    // where a scope has them. Then come the pseudo-columns, then sequences, then a stored function
    // with no arguments, and otherwise InvalidIdentifier. So a real column named USER or ROWNUM
    // shadows the pseudo-column.
    Emitted name(const Expr& e, Scope& scope) {
        const auto& parts = e.name;
        // Columns, innermost scope first.
        for (Scope* s = &scope; s; s = s->parent) {
            // Result columns match only one-part names and carry that output's type and size.
            if (s->outputs && parts.size() == 1) {
                for (std::size_t k = 0; k < s->outputs->size(); ++k)
                    if ((*s->outputs)[k].name == parts[0].name)
                        return {quoteIdentifier(parts[0].name), (*s->outputs)[k].type, (*s->outputs)[k].size};
                // Stops the scope walk: an ORDER BY name that is not a result column may still be
                // a pseudo-column or function, but never a table column.
                if (s->compound)
                    break;
            }
            if (auto ref = resolveIn(*s, parts))
                return {columnSql(*s, *ref), ref->column->type, ref->column->size};
        }
        const std::string& last = parts.back().name;
        if (parts.size() == 1 && !parts[0].quoted) {
            if (last == "SYSDATE" || last == "SYSTIMESTAMP" || last == "CURRENT_DATE")
                return {"kdb_sysdate()", Type::Date, 0};
            if (last == "USER")
                return {"kdb_user()", Type::Varchar2, 30};
            // ROWNUM reads whatever the query being compiled set: row_number() OVER (), a counter
            // call, the numbered-rows column, or "1" inside VALUES.
            if (last == "ROWNUM")
                return {rownumSql_, Type::Number, 0};
        }
        // seq.NEXTVAL or schema.seq.NEXTVAL. The sequence must exist, SELECT access is recorded as
        // a sequence, and the statement counts as writing because the sequence advances. The
        // argument is the literal 'SCHEMA.SEQ'.
        if (!parts.back().quoted && (last == "NEXTVAL" || last == "CURRVAL") && parts.size() >= 2 &&
            parts.size() <= 3) {
            std::string schema = parts.size() == 3 ? parts[0].name : schema_;
            std::string seq = parts[parts.size() - 2].name;
            if (!catalog_.sequenceExists(schema, seq))
                throw oraError(ora::SequenceNotFound);
            access(schema, seq, Access::Select, true);
            writes_ = true;
            return {std::string(last == "NEXTVAL" ? "kdb_nextval(" : "kdb_currval(") +
                        quoteLiteral(schema + "." + seq) + ")",
                    Type::Number, 0};
        }
        std::string dotted = storedName(parts);
        // Where the storage cannot call stored functions back, the call runs in the engine before
        // the statement and arrives as a parameter.
        if (catalog_.isStoredFunction(dotted)) {
            if (!printer_.callsBackStoredFunctions())
                return engineCall(dotted, {});
            return {printer_.storedFunctionCall(dotted, {}), Type::Unknown, 0};
        }
        throw oraError(ora::InvalidIdentifier, displayName(parts) + ": invalid identifier");
    }

    // Joins the parts with dots, unquoted, as the catalogue names stored programs; compare
    // displayName.
    static std::string storedName(const std::vector<Identifier>& parts) {
        std::string dotted;
        for (const auto& p : parts) {
            if (!dotted.empty())
                dotted += '.';
            dotted += p.name;
        }
        return dotted;
    }

    // ------------------------------------------------------------ expressions

    // An expression used as a value: a condition reads as 1, 0 or NULL.
    Emitted expr(const Expr& e, Scope& scope) { return printer_.value(raw(e, scope)); }

    // An expression used as a condition: a number holds when it is not 0.
    std::string condition(const Expr& e, Scope& scope) { return printer_.condition(raw(e, scope)); }

    // Builds the untyped form of an expression. Conditions set Emitted's fourth member to true,
    // which the printer's value and condition forms see.
    Emitted raw(const Expr& e, Scope& scope) {
        switch (e.kind) {
        case ExprKind::Number:
            return {numberLiteral(e.text), Type::Number, 0};
        case ExprKind::String:
            // The size is the literal's length in bytes, so 'abc' is Varchar2 of size 3.
            return {quoteLiteral(e.text), Type::Varchar2, static_cast<int>(e.text.size())};
        case ExprKind::Null:
            return {"NULL", Type::Unknown, 0};
        case ExprKind::Bind:
            // Binds are Unknown unless named in dateBinds_, which makes them Date for arithmetic,
            // comparisons and the date forms of TRUNC, ROUND and TO_CHAR.
            return {bindParam(e.text), dateBinds_.count(e.text) ? Type::Date : Type::Unknown, 0};
        case ExprKind::Name:
            return name(e, scope);
        case ExprKind::Star:
            // A bare * is accepted only as a select item or inside COUNT(*), both handled before
            // reaching here.
            throw oraError(ora::MissingExpression);
        case ExprKind::Unary: {
            if (e.text == "NOT")
                return {"(NOT " + condition(*e.args[0], scope) + ")", Type::Number, 0, true};
            Emitted a = expr(*e.args[0], scope);
            // The storage negates its own integers and doubles exactly; a wider
            // number or a text needs the engine's own arithmetic.
            if (e.text == "-" && (e.args[0]->kind != ExprKind::Number || a.sql.rfind("kdb_", 0) == 0) &&
                a.type != Type::Date)
                return print("kdb_neg", {a}, Type::Number);
            // An Unknown operand, such as a bind, is typed Number once negated.
            return {"(" + e.text + a.sql + ")", a.type == Type::Unknown ? Type::Number : a.type, 0};
        }
        case ExprKind::Binary:
            return binary(e, scope);
        case ExprKind::Function:
            return function(e, scope);
        case ExprKind::Case: {
            // Where the engine's stored functions run before the statement, those in a
            // branch run only when the engine can tell the branch is taken, when its
            // conditions allow it.
            EngineGuard outerGuard = guard_;
            // Restores the enclosing guard even when compiling a branch throws.
            ScopeExit restoreGuard([&] { guard_ = outerGuard; });
            std::vector<Decided> earlier;
            std::string out = "CASE";
            std::size_t i = 0;
            std::optional<Computed> operand;
            bool engineCalls = !printer_.callsBackStoredFunctions();
            // A simple CASE can be decided only when its operand is engine-computable; a searched
            // CASE starts out decidable.
            if (engineCalls && e.hasOperand)
                operand = computedInEngine(*e.args[0]);
            bool decided = engineCalls && (!e.hasOperand || operand);
            if (e.hasOperand)
                out += " " + expr(*e.args[i++], scope).sql;
            // Arguments after the optional operand come in WHEN/THEN pairs, and a trailing ELSE is
            // excluded from the pairs.
            std::size_t pairsEnd = e.args.size() - (e.hasElse ? 1 : 0);
            Type type = Type::Unknown;
            int size = 0;
            for (; i + 1 < pairsEnd + 1 && i < pairsEnd; i += 2) {
                std::optional<Decided> own;
                if (decided && e.hasOperand) {
                    if (auto value = computedInEngine(*e.args[i]))
                        own = comparedInEngine("=", *operand, std::move(*value));
                } else if (decided) {
                    own = decidedInEngine(*e.args[i]);
                }
                // Once one condition is not engine-decidable, decided stays false, and the later
                // branches' engine calls keep only the enclosing guard.
                decided = own.has_value();
                Emitted w = e.hasOperand ? expr(*e.args[i], scope) : Emitted{condition(*e.args[i], scope)};
                if (decided)
                    guard_ = branchGuard(outerGuard, earlier, own);
                Emitted t = expr(*e.args[i + 1], scope);
                guard_ = outerGuard;
                if (decided)
                    earlier.push_back(std::move(*own));
                // The CASE takes the type of the first branch result with a known type, and the
                // largest THEN size.
                if (type == Type::Unknown)
                    type = t.type;
                size = std::max(size, t.size);
                out += " WHEN " + w.sql + " THEN " + t.sql;
            }
            if (e.hasElse) {
                if (decided)
                    guard_ = branchGuard(outerGuard, earlier, std::nullopt);
                Emitted el = expr(*e.args.back(), scope);
                if (type == Type::Unknown)
                    type = el.type;
                out += " ELSE " + el.sql;
            }
            return {out + " END", type, size};
        }
        case ExprKind::Like: {
            // Each operand passes through the printer's likeOperand. Without ESCAPE, the printer
            // may append its own clause.
            std::string out = "(" + printer_.likeOperand(expr(*e.args[0], scope)) +
                              (e.negated ? " NOT LIKE " : " LIKE ") +
                              printer_.likeOperand(expr(*e.args[1], scope));
            if (e.args.size() > 2)
                out += " ESCAPE " + printer_.likeOperand(expr(*e.args[2], scope));
            else
                out += printer_.likeWithoutEscape();
            return {out + ")", Type::Number, 0, true};
        }
        case ExprKind::In: {
            // The sub-query is compiled with this scope as parent so it may correlate with the
            // outer query.
            if (e.subquery)
                return {"(" + expr(*e.args[0], scope).sql + (e.negated ? " NOT IN (" : " IN (") +
                            select(*e.subquery, &scope, nullptr) + "))",
                        Type::Number, 0, true};
            // The left operand and every list item convert together: 'x' IN (1, 2) turns 'x' into
            // kdb_number('x').
            std::vector<Emitted> operands = compared(e.args, scope);
            std::string out = "(" + operands[0].sql + (e.negated ? " NOT IN (" : " IN (");
            for (std::size_t i = 1; i < operands.size(); ++i)
                out += (i > 1 ? ", " : "") + operands[i].sql;
            return {out + "))", Type::Number, 0, true};
        }
        case ExprKind::Between: {
            std::vector<Emitted> operands = compared(e.args, scope);
            return {"(" + operands[0].sql + (e.negated ? " NOT BETWEEN " : " BETWEEN ") + operands[1].sql +
                        " AND " + operands[2].sql + ")",
                    Type::Number, 0, true};
        }
        case ExprKind::IsNull:
            return {"(" + printer_.untypedParameter(expr(*e.args[0], scope)) +
                        (e.negated ? " IS NOT NULL)" : " IS NULL)"),
                    Type::Number, 0, true};
        case ExprKind::Exists:
            return {"EXISTS (" + select(*e.subquery, &scope, nullptr) + ")", Type::Number, 0, true};
        // A scalar sub-query must return exactly one column, and takes that column's type and
        // size.
        case ExprKind::Subquery: {
            std::vector<ColumnInfo> cols;
            std::string sql = select(*e.subquery, &scope, &cols);
            if (cols.size() != 1)
                throw oraError(ora::TooManyValues);
            return {"(" + sql + ")", cols[0].type, cols[0].size};
        }
        case ExprKind::Interval:
            return interval(e);
        case ExprKind::List: {
            // A parenthesised single expression is that expression; a multi-element list where one
            // value is expected raises MissingRightParen.
            if (e.args.size() == 1)
                return expr(*e.args[0], scope);
            throw oraError(ora::MissingRightParen);
        }
        }
        throw oraError(ora::MissingExpression);
    }

    Emitted interval(const Expr& e) {
        // The text must parse as a number, but it goes into the SQL as written. Day, hour, minute
        // and second become fractions of a day, so INTERVAL '6' HOUR is (6/24.0). MONTH and YEAR
        // reach here only outside date arithmetic and raise PrecisionOutOfRangeDatetime.
        double n = 0;
        try {
            n = std::stod(e.text);
        } catch (...) {
            throw oraError(ora::InvalidInterval);
        }
        (void)n;
        if (e.unit == "DAY")
            return {"(" + e.text + ")", Type::Number, 0};
        if (e.unit == "HOUR")
            return {"(" + e.text + "/24.0)", Type::Number, 0};
        if (e.unit == "MINUTE")
            return {"(" + e.text + "/1440.0)", Type::Number, 0};
        if (e.unit == "SECOND")
            return {"(" + e.text + "/86400.0)", Type::Number, 0};
        throw oraError(ora::PrecisionOutOfRangeDatetime);
    }

    Emitted binary(const Expr& e, Scope& scope) {
        const std::string& op = e.text;
        // The whole chain of || becomes one kdb_concat call, with dates turned to text first. The
        // size is the sum of the operand sizes only while every typed operand has one: 'ab' ||
        // 'cde' has size 5, and a Number operand (size 0) makes it 0. NULL and binds add 0.
        if (op == "||") {
            std::vector<const Expr*> operands;
            collectConcat(e, operands);
            std::vector<Emitted> args;
            int size = 0;
            bool sized = true;
            for (std::size_t i = 0; i < operands.size(); ++i) {
                Emitted a = expr(*operands[i], scope);
                if (a.type == Type::Date)
                    a = print("kdb_datetext", {a}, Type::Varchar2, a.size);
                if (a.size == 0 && a.type != Type::Unknown)
                    sized = false;
                size += a.size;
                args.push_back(a);
            }
            return print("kdb_concat", args, Type::Varchar2, sized ? size : 0);
        }
        if (op == "AND" || op == "OR") {
            return {"(" + condition(*e.args[0], scope) + " " + op + " " + condition(*e.args[1], scope) + ")",
                    Type::Number, 0, true};
        }
        // date +/- INTERVAL 'n' MONTH|YEAR moves by calendar months
        const Expr& right = *e.args[1];
        // d + INTERVAL '2' YEAR becomes kdb_add_months(d, (2*12)), and d - INTERVAL '3' MONTH
        // passes -3.
        if ((op == "+" || op == "-") && right.kind == ExprKind::Interval &&
            (right.unit == "MONTH" || right.unit == "YEAR")) {
            Emitted l = expr(*e.args[0], scope);
            std::string months = right.unit == "YEAR" ? "(" + right.text + "*12)" : right.text;
            return print("kdb_add_months", {l, {(op == "-" ? "-" : "") + months, Type::Number}}, Type::Date);
        }
        Emitted l = expr(*e.args[0], scope);
        Emitted r = expr(right, scope);
        // Division always goes through kdb_div and is typed Number, whatever the operand types.
        if (op == "/")
            return print("kdb_div", {l, r}, Type::Number);
        if (op == "+" || op == "-" || op == "*") {
            // Date + anything gives a Date, Date - non-date gives a Date, Date - Date gives a
            // Number of days, and everything else gives a Number.
            Type t = Type::Number;
            if (op == "+" && (l.type == Type::Date || r.type == Type::Date))
                t = Type::Date;
            if (op == "-" && l.type == Type::Date && r.type != Type::Date)
                t = Type::Date;
            // Numbers add up in exact decimal; dates stay day serials of the storage.
            if (l.type != Type::Date && r.type != Type::Date) {
                std::string fn = op == "+" ? "kdb_add" : op == "-" ? "kdb_sub" : "kdb_mul";
                return print(fn, {l, r}, Type::Number);
            }
            // Text operands are converted as Oracle does (ORA-01722 when not a number).
            auto number = [&](const Emitted& v) {
                if (v.type == Type::Varchar2 || v.type == Type::Char)
                    return print("kdb_number", {v}, Type::Number).sql;
                return printer_.arithmeticOperand(v);
            };
            return {"(" + number(l) + " " + op + " " + number(r) + ")", t, 0};
        }
        // Only comparisons convert their operands; any other operator is written as it stands.
        if (op == "=" || op == "<>" || op == "<" || op == "<=" || op == ">" || op == ">=")
            comparable(l, r);
        return {"(" + l.sql + " " + op + " " + r.sql + ")", Type::Number, 0, true};
    }

    // Operands compared with each other convert as Oracle converts them: text met by a
    // number becomes a number (ORA-01722 when it is none), text met by a date reads in
    // the session's date format. Operands of one kind compare as they are.
    void comparable(Emitted& a, Emitted& b) {
        // Converts both operands in place through convertCompared.
        std::vector<Emitted*> both = {&a, &b};
        convertCompared(both);
    }

    // Compiles every operand, then converts them as one group, so a single number among them turns
    // every text operand numeric.
    std::vector<Emitted> compared(const std::vector<ExprPtr>& args, Scope& scope) {
        std::vector<Emitted> operands;
        for (const auto& a : args)
            operands.push_back(expr(*a, scope));
        std::vector<Emitted*> all;
        for (auto& o : operands)
            all.push_back(&o);
        convertCompared(all);
        return operands;
    }

    // The target is Number if any operand is a Number, otherwise Date if any is a Date. Only text
    // operands convert. For example, date_col = '01-JAN-20' wraps the text in kdb_date_in, and the
    // printer then aligns the untyped ones.
    void convertCompared(const std::vector<Emitted*>& operands) {
        auto any = [&](Type t) {
            return std::any_of(operands.begin(), operands.end(),
                               [&](const Emitted* o) { return o->type == t; });
        };
        Type target = any(Type::Number) ? Type::Number : any(Type::Date) ? Type::Date : Type::Unknown;
        if (target != Type::Unknown)
            for (Emitted* o : operands)
                if (o->type == Type::Varchar2 || o->type == Type::Char || o->type == Type::Clob)
                    *o = convertTo(*o, target);
        printer_.alignUntyped(operands);
    }

    static void collectConcat(const Expr& e, std::vector<const Expr*>& out) {
        // Flattens nested || into a left-to-right operand list: a || (b || c) gives [a, b, c].
        if (e.kind == ExprKind::Binary && e.text == "||" && !e.parenthesized) {
            collectConcat(*e.args[0], out);
            collectConcat(*e.args[1], out);
        } else if (e.kind == ExprKind::Binary && e.text == "||") {
            collectConcat(*e.args[0], out);
            collectConcat(*e.args[1], out);
        } else {
            out.push_back(&e);
        }
    }

    void arity(const Expr& e, std::size_t min, std::size_t max) {
        // Raises InvalidArgumentCount outside [min, max].
        if (e.args.size() < min || e.args.size() > max)
            throw oraError(ora::InvalidArgumentCount);
    }

    Emitted call(const std::string& fn, const Expr& e, Scope& scope, Type type, std::size_t min,
                 std::size_t max) {
        // Compiles the arguments in order with no conversion, and prints one storage call typed as
        // given.
        arity(e, min, max);
        std::vector<Emitted> args;
        for (const auto& a : e.args)
            args.push_back(expr(*a, scope));
        return print(fn, args, type);
    }

    Emitted print(const std::string& fn, const std::vector<Emitted>& args, Type type, int size = 0) const {
        // Every storage function call goes through the printer, which may spell it differently per
        // dialect.
        return printer_.call(fn, args, type, size);
    }

    Emitted function(const Expr& e, Scope& scope) {
        // The order of checks decides which meaning wins. Qualified or quoted names are stored
        // calls; then come LISTAGG and TRIM with a unit, then the table-function registry, the
        // plain table, aggregates and special forms; anything else is a stored call.
        if (e.name.size() > 1 || e.name[0].quoted)
            return storedCall(e, scope);
        const std::string& f = e.name[0].name;
        if (f == "LISTAGG")
            return listagg(e, scope);
        // TRIM with a LEADING, TRAILING or BOTH-style unit: the unit as a literal, then the first
        // argument, then the second or a single space.
        if (f == "TRIM" && !e.unit.empty())
            return print("kdb_trim_from",
                         {{quoteLiteral(e.unit), Type::Varchar2},
                          expr(*e.args[0], scope),
                          e.args.size() > 1 ? expr(*e.args[1], scope) : Emitted{"' '", Type::Varchar2}},
                         Type::Varchar2);
        if (const TableFunction* t = findTableFunction(f))
            return call(t->storageName, e, scope, t->result, static_cast<std::size_t>(t->minArgs),
                        static_cast<std::size_t>(t->maxArgs));
        if (const PlainFunction* p = findPlainFunction(f))
            return call(std::string(p->storageName), e, scope, p->result, p->minArgs, p->maxArgs);
        if (isAggregate(f)) {
            // An aggregate takes exactly one argument, and COUNT(*) is the only star form.
            if (e.args.size() != 1)
                throw oraError(ora::InvalidArgumentCount);
            if (f == "COUNT" && e.args[0]->kind == ExprKind::Star)
                return {"count(*)", Type::Number, 0};
            Emitted a = expr(*e.args[0], scope);
            // Sums and averages are the engine's own, exact in decimal.
            std::string fn = f == "COUNT"    ? "count"
                             : f == "SUM"    ? "kdb_sum"
                             : f == "AVG"    ? "kdb_avg"
                             : f == "MEDIAN" ? "kdb_median"
                             : f == "MAX"    ? "max"
                                             : "min";
            // MAX and MIN keep the argument's type, MEDIAN keeps a Date, and the rest are Numbers;
            // every aggregate keeps the argument's size.
            Type t =
                (f == "MAX" || f == "MIN" || (f == "MEDIAN" && a.type == Type::Date)) ? a.type : Type::Number;
            return {fn + "(" + (e.distinct ? "DISTINCT " : "") + printer_.aggregateArgument(fn, a) + ")", t,
                    a.size};
        }
        if (f == "NVL") {
            // The second argument converts to the first one's type.
            arity(e, 2, 2);
            Emitted a = expr(*e.args[0], scope), b = expr(*e.args[1], scope);
            // NVL(num_col, '0') turns '0' into kdb_number('0'). The SQL then differs, so kdb_nvl
            // is printed; same-typed arguments become a plain coalesce.
            Emitted converted = convertTo(b, a.type);
            Type type = a.type != Type::Unknown ? a.type : b.type;
            if (converted.sql != b.sql)
                return print("kdb_nvl", {a, converted}, type, std::max(a.size, b.size));
            printer_.alignUntyped({&a, &converted});
            return {"coalesce(" + a.sql + ", " + converted.sql + ")", type, std::max(a.size, b.size)};
        }
        if (f == "COALESCE") {
            if (e.args.size() < 2)
                throw oraError(ora::InvalidArgumentCount);
            std::vector<Emitted> args;
            std::vector<Emitted*> operands;
            Type t = Type::Unknown;
            // The type is the first argument's known type. No argument is converted, and the size
            // is 0.
            for (const auto& arg : e.args) {
                args.push_back(expr(*arg, scope));
                if (t == Type::Unknown)
                    t = args.back().type;
            }
            for (auto& a : args)
                operands.push_back(&a);
            printer_.alignUntyped(operands);
            std::string out = "coalesce(";
            for (std::size_t i = 0; i < args.size(); ++i)
                out += (i ? ", " : "") + args[i].sql;
            return {out + ")", t, 0};
        }
        if (f == "NVL2") {
            // The third argument converts to the second one's type.
            arity(e, 3, 3);
            Emitted a = expr(*e.args[0], scope), b = expr(*e.args[1], scope), c = expr(*e.args[2], scope);
            // Converts the third argument to the second's type, printing kdb_nvl2 when that
            // changed anything, and a CASE on IS NOT NULL otherwise.
            Emitted converted = convertTo(c, b.type);
            Type type = b.type != Type::Unknown ? b.type : c.type;
            if (converted.sql != c.sql)
                return print("kdb_nvl2", {a, b, converted}, type);
            printer_.alignUntyped({&b, &c});
            return {"(CASE WHEN " + a.sql + " IS NOT NULL THEN " + b.sql + " ELSE " + c.sql + " END)", type,
                    0};
        }
        if (f == "NULLIF") {
            arity(e, 2, 2);
            Emitted a = expr(*e.args[0], scope), b = expr(*e.args[1], scope);
            printer_.alignUntyped({&a, &b});
            // Takes the type and size of the first argument.
            return {"nullif(" + a.sql + ", " + b.sql + ")", a.type, a.size};
        }
        if (f == "DECODE") {
            if (e.args.size() < 3)
                throw oraError(ora::NotEnoughArguments, "not enough arguments for function");
            // The subject and the searches compare as the first search's type; the
            // results are returned as the first result's type.
            Type searchType = expr(*e.args[1], scope).type;
            Type resultType = e.args.size() > 3 ? expr(*e.args[2], scope).type : Type::Unknown;
            Emitted subject = convertTo(expr(*e.args[0], scope), searchType);
            std::string out = "(CASE";
            Type type = Type::Unknown;
            int size = 0;
            std::size_t i = 1;
            for (; i + 1 < e.args.size(); i += 2) {
                Emitted search = convertTo(expr(*e.args[i], scope), searchType);
                Emitted result = convertTo(expr(*e.args[i + 1], scope), resultType);
                if (type == Type::Unknown)
                    type = result.type;
                size = std::max(size, result.size);
                // DECODE matches NULL to NULL
                out += " WHEN " + printer_.nullSafeMatch(subject, search) + " THEN " + result.sql;
            }
            if (i < e.args.size()) {
                Emitted def = convertTo(expr(*e.args[i], scope), resultType);
                if (type == Type::Unknown)
                    type = def.type;
                size = std::max(size, def.size);
                out += " ELSE " + def.sql;
            }
            return {out + " END)", type, size};
        }
        if (f == "SUBSTR") {
            // SUBSTR(x, 1, 5) has size 5; with no literal length, the size is the source's.
            Emitted r = call("kdb_substr", e, scope, Type::Varchar2, 2, 3);
            if (e.args.size() == 3)
                r.size = literalSize(*e.args[2]);
            if (r.size == 0)
                r.size = expr(*e.args[0], scope).size;
            return r;
        }
        if (f == "RPAD" || f == "LPAD") {
            // A constant width is the width of the column (rpad(' ', 30) is VARCHAR2(30)).
            Emitted r = call(f == "RPAD" ? "kdb_rpad" : "kdb_lpad", e, scope, Type::Varchar2, 2, 3);
            // The literal width is the result size; a non-literal width leaves it 0.
            r.size = literalSize(*e.args[1]);
            return r;
        }
        if (f == "TRUNC" || f == "ROUND") {
            arity(e, 1, 2);
            Emitted a = expr(*e.args[0], scope);
            // The date form is chosen for a Date argument or for a literal format: TRUNC(x, 'MM')
            // becomes kdb_trunc_date. A non-date Unknown operand keeps the result Unknown.
            bool isDate = a.type == Type::Date || (e.args.size() == 2 && e.args[1]->kind == ExprKind::String);
            std::string fn = f == "TRUNC" ? (isDate ? "kdb_trunc_date" : "kdb_trunc")
                                          : (isDate ? "kdb_round_date" : "kdb_round");
            std::vector<Emitted> args = {a};
            if (e.args.size() == 2)
                args.push_back(expr(*e.args[1], scope));
            return print(fn, args,
                         isDate ? Type::Date : (a.type == Type::Unknown ? Type::Unknown : Type::Number));
        }
        if (f == "TO_CHAR") {
            arity(e, 1, 3);
            std::vector<Emitted> args = {expr(*e.args[0], scope)};
            for (std::size_t i = 1; i < e.args.size(); ++i)
                args.push_back(expr(*e.args[i], scope));
            bool date = args[0].type == Type::Date;
            // Names of months and days come in the session's date language.
            if (date && e.args.size() == 2)
                args.push_back({"kdb_date_language()", Type::Varchar2});
            return print(date ? "kdb_to_char_date" : "kdb_to_char", args, Type::Varchar2);
        }
        if (f == "TO_DATE") {
            arity(e, 1, 3);
            std::vector<Emitted> args;
            for (const auto& a : e.args)
                args.push_back(expr(*a, scope));
            // With exactly a format, the session's date language is appended as a third argument.
            if (e.args.size() == 2)
                args.push_back({"kdb_date_language()", Type::Varchar2});
            return print("kdb_to_date", args, Type::Date);
        }
        if (f == "CAST" && !e.unit.empty())
            return cast(e, scope);
        if (f == "GREATEST" || f == "LEAST") {
            if (e.args.empty())
                throw oraError(ora::InvalidArgumentCount);
            // Every argument converts to the first one's type before they are compared.
            std::vector<Emitted> args = {expr(*e.args[0], scope)};
            for (std::size_t i = 1; i < e.args.size(); ++i)
                args.push_back(convertTo(expr(*e.args[i], scope), args[0].type));
            return print(f == "GREATEST" ? "kdb_greatest" : "kdb_least", args, args[0].type, args[0].size);
        }
        return storedCall(e, scope);
    }

    // A value converted implicitly to the type another argument decides, as Oracle
    // converts: text to a number or a date, a number or a date to text. Unknown types
    // (binds, stored functions) and NULL stay as they are.
    static Emitted convertTo(Emitted v, Type target) {
        // Date-to-Number and Number-to-Date raise InconsistentDatatypes. Any other target, such as
        // Clob, Blob or Unknown, leaves the value unchanged.
        bool textual = v.type == Type::Varchar2 || v.type == Type::Char || v.type == Type::Clob;
        switch (target) {
        case Type::Number:
            if (textual)
                return {"kdb_number(" + v.sql + ")", Type::Number, 0};
            if (v.type == Type::Date)
                throw oraError(ora::InconsistentDatatypes,
                               "inconsistent datatypes: expected NUMBER got DATE");
            break;
        case Type::Date:
            if (textual)
                return {"kdb_date_in(" + v.sql + ")", Type::Date, 0};
            if (v.type == Type::Number)
                throw oraError(ora::InconsistentDatatypes,
                               "inconsistent datatypes: expected DATE got NUMBER");
            break;
        case Type::Varchar2:
        case Type::Char:
            if (v.type == Type::Number)
                return {"kdb_to_char(" + v.sql + ")", Type::Varchar2, 0};
            if (v.type == Type::Date)
                return {"kdb_datetext(" + v.sql + ")", Type::Varchar2, 0};
            break;
        default:
            break;
        }
        return v;
    }

    // LISTAGG(x, sep) WITHIN GROUP (ORDER BY k1, ...): the value as text, the separator
    // and the sort keys, NULLs sorted as the largest values.
    Emitted listagg(const Expr& e, Scope& scope) {
        // The WITHIN GROUP clause is held as e.subquery, whose ORDER BY supplies the keys, and a
        // missing clause raises MissingKeyword. Ascending keys put NULLs last and descending keys
        // put them first, unless stated otherwise.
        arity(e, 1, 2);
        if (!e.subquery)
            throw oraError(ora::MissingKeyword);
        Emitted value = convertTo(expr(*e.args[0], scope), Type::Varchar2);
        std::optional<Emitted> separator;
        if (e.args.size() > 1)
            separator = expr(*e.args[1], scope);
        std::vector<ListaggKey> keys;
        for (const OrderItem& item : e.subquery->orderBy)
            keys.push_back(
                {expr(*item.expr, scope), item.descending, item.nullsFirst.value_or(item.descending)});
        return printer_.listagg(value, separator, keys);
    }

    std::string numberLiteral(const std::string& text) const {
        // The printer gets both the literal's text and its parsed decimal to choose how the
        // storage writes it.
        return printer_.numberLiteral(text, Decimal::parse(text));
    }

    // CAST(x AS type): the type as the parser wrote it in `unit`, "NUMBER(10,2)".
    Emitted cast(const Expr& e, Scope& scope) {
        // For "NUMBER(10,2)", type is NUMBER and inside is "10,2". The loop splits at p = 0 to
        // "10", then at p = 3 to "2", and stops at p = 5. The substr drops the '(' and the final
        // ')'.
        Emitted a = expr(*e.args[0], scope);
        std::string type = e.unit.substr(0, e.unit.find('('));
        std::vector<std::string> sizes;
        if (std::size_t open = e.unit.find('('); open != std::string::npos) {
            std::string inside = e.unit.substr(open + 1, e.unit.size() - open - 2);
            for (std::size_t p = 0; p <= inside.size();) {
                std::size_t comma = std::min(inside.find(',', p), inside.size());
                sizes.push_back(inside.substr(p, comma - p));
                p = comma + 1;
            }
        }
        auto size = [&](std::size_t i, const char* missing) { return i < sizes.size() ? sizes[i] : missing; };
        if (type == "NUMBER" || type == "INTEGER" || type == "DECIMAL" || type == "NUMERIC") {
            if (a.type == Type::Date)
                throw oraError(ora::InconsistentDatatypes,
                               "inconsistent datatypes: expected NUMBER got DATE");
            // INTEGER gives precision 38 and scale 0. A bare NUMBER gives -1 and -1. NUMBER(5)
            // becomes 5 with scale 0. DECIMAL or NUMERIC without a scale get scale 0.
            std::string precision = type == "INTEGER" ? "38" : size(0, "-1");
            std::string scale = type == "INTEGER" ? "0" : size(1, type == "NUMBER" ? "-1" : "0");
            if (precision != "-1" && scale == "-1")
                scale = "0";
            return print("kdb_cast_number", {a, {precision, Type::Number}, {scale, Type::Number}},
                         Type::Number);
        }
        if (type == "VARCHAR2" || type == "VARCHAR" || type == "CHAR") {
            Emitted value = a.type == Type::Date ? print("kdb_datetext", {a}, Type::Varchar2) : a;
            // VARCHAR2 and VARCHAR default to 4000 and CHAR to 1; the third argument is 1 for CHAR
            // and 0 otherwise. CAST(x AS VARCHAR2(20)) has size 20.
            std::string n = size(0, type == "CHAR" ? "1" : "4000");
            return print("kdb_cast_text",
                         {value, {n, Type::Number}, {type == "CHAR" ? "1" : "0", Type::Number}},
                         type == "CHAR" ? Type::Char : Type::Varchar2, std::stoi(n));
        }
        if (type == "DATE") {
            // A Date passes through unchanged, a Number is refused, and anything else goes through
            // kdb_to_date.
            if (a.type == Type::Date)
                return {a.sql, Type::Date, 0};
            if (a.type == Type::Number)
                throw oraError(ora::InconsistentDatatypes,
                               "inconsistent datatypes: expected DATE got NUMBER");
            return print("kdb_to_date", {a}, Type::Date);
        }
        throw oraError(ora::InvalidDatatype);
    }

    // Passes the current subqueries_ count without advancing it.
    std::string derivedAlias() { return printer_.derivedTableAlias(subqueries_); }

    // A stored program of the engine runs in the engine, which a storage that cannot call
    // it back from inside a statement does not reach: a call whose arguments are the same for every row runs
    // once before the statement and reaches it as a parameter; any other is refused.
    Emitted engineCall(const std::string& dotted, const std::vector<ExprPtr>& args) {
        // Every argument must be fixed for the statement; otherwise this throws the
        // unimplemented-feature error. The call carries the current CASE guard and binds a
        // parameter named KDB$CALLn, where n is its 1-based place in engineCalls_. With two
        // parameters already bound, the first call is "?3" with parameter index 2.
        EngineCall call;
        call.function = dotted;
        for (const auto& a : args) {
            EngineCall::Argument argument;
            if (!engineArgument(*a, argument))
                throw oraError(kUnimplementedFeature, "unimplemented feature: function " + dotted +
                                                          " called from SQL on a server database with "
                                                          "arguments that change from row to row");
            call.arguments.push_back(std::move(argument));
        }
        call.when = guard_;
        std::string sql = bindParam("KDB$CALL" + std::to_string(engineCalls_.size() + 1));
        // The name is new to params_, so bindParam appended it and it sits last.
        call.parameter = params_.size() - 1;
        engineCalls_.push_back(std::move(call));
        return {sql, Type::Unknown, 0};
    }

    bool engineArgument(const Expr& e, EngineCall::Argument& out) {
        // Tries the forms in order: a literal, NULL (which leaves every member unset), a bind by
        // parameter index, a negative literal, an engine-computed closure, and finally storage SQL
        // compiled with no tables in scope. false means the argument can change per row.
        switch (e.kind) {
        case ExprKind::Number:
            out.literal = Value(Decimal::parse(e.text));
            return true;
        case ExprKind::String:
            out.literal = Value(e.text);
            return true;
        case ExprKind::Null:
            return true;
        case ExprKind::Bind:
            // Registers the bind so the lookup below finds its position.
            bindParam(e.text);
            out.parameter =
                static_cast<int>(std::find(params_.begin(), params_.end(), e.text) - params_.begin());
            return true;
        case ExprKind::Unary:
            if (e.text == "-" && e.args[0]->kind == ExprKind::Number) {
                out.literal = Value(Decimal::parse("-" + e.args[0]->text));
                return true;
            }
            break;
        default:
            break;
        }
        if (auto computed = computedInEngine(e)) {
            out.computed = std::move(*computed);
            return true;
        }
        if (!rowFreeButColumns(e))
            return false;
        // Compiled with no table in scope: a column makes it fail, and so the argument
        // is one that changes from row to row.
        try {
            Scope none;
            Emitted value = expr(e, none);
            out.query = value.sql;
            out.date = value.type == Type::Date;
        } catch (const Error&) {
            return false;
        }
        return true;
    }

    // Whether `e` has nothing in it that changes from row to row, columns apart (which
    // only the tables in scope tell): no row number, sequence, aggregate or sub-query.
    static bool rowFreeButColumns(const Expr& e) {
        // A name that is not one of these pseudo-columns is allowed here, because the trial
        // compile with no tables rejects real columns.
        switch (e.kind) {
        case ExprKind::Name: {
            const std::string& last = e.name.back().name;
            return !(last == "ROWNUM" || last == "ROWID" || last == "LEVEL" || last == "NEXTVAL" ||
                     last == "CURRVAL");
        }
        case ExprKind::Star:
        case ExprKind::Exists:
        case ExprKind::Subquery:
            return false;
        case ExprKind::Function:
            if (e.name.size() == 1 && isAggregate(e.name[0].name))
                return false;
            break;
        default:
            break;
        }
        if (e.subquery)
            return false;
        for (const auto& a : e.args)
            if (!rowFreeButColumns(*a))
                return false;
        return true;
    }

    using Computed = EngineCall::Computed;
    using Decided = std::function<std::optional<bool>(const std::vector<Value>&)>;

    // An expression of literals and the statement's parameters alone, with operators
    // the engine computes as the storage does: the engine works it out before the
    // statement runs. nullopt for anything else.
    std::optional<Computed> computedInEngine(const Expr& e) {
        // Builds closures over the vector of parameter values, indexed by bind position. For :A +
        // 1, with :A the second parameter, it computes arithmetic("+", p[1], 1).
        switch (e.kind) {
        case ExprKind::Number: {
            Value v(Decimal::parse(e.text));
            return [v](const std::vector<Value>&) { return v; };
        }
        case ExprKind::String: {
            Value v(e.text);
            return [v](const std::vector<Value>&) { return v; };
        }
        case ExprKind::Null:
            return [](const std::vector<Value>&) { return Value(); };
        case ExprKind::Bind: {
            // Registering here gives the bind a position, so the index is valid when the closure
            // later reads p.
            bindParam(e.text);
            auto index =
                static_cast<std::size_t>(std::find(params_.begin(), params_.end(), e.text) - params_.begin());
            return [index](const std::vector<Value>& p) { return p[index]; };
        }
        case ExprKind::Unary: {
            if (e.text != "-" && e.text != "+")
                return std::nullopt;
            auto a = computedInEngine(*e.args[0]);
            if (!a)
                return std::nullopt;
            if (e.text == "+")
                return a;
            return [a = std::move(*a)](const std::vector<Value>& p) {
                Value v = a(p);
                // Negation keeps NULL as NULL.
                return v.isNull() ? v : Value(-v.decimal());
            };
        }
        case ExprKind::Binary: {
            // Only these operators are computed here; comparisons go through decidedInEngine.
            static const std::set<std::string> operators = {"+", "-", "*", "/", "||"};
            if (!operators.count(e.text))
                return std::nullopt;
            auto l = computedInEngine(*e.args[0]);
            if (!l)
                return std::nullopt;
            auto r = computedInEngine(*e.args[1]);
            if (!r)
                return std::nullopt;
            return [op = e.text, l = std::move(*l), r = std::move(*r)](const std::vector<Value>& p) {
                return arithmetic(op, l(p), r(p));
            };
        }
        case ExprKind::Function:
            return functionInEngine(e);
        default:
            return std::nullopt;
        }
    }

    // Oracle's functions of NULL, DECODE and the engine's own deterministic functions,
    // on arguments the engine works out itself.
    std::optional<Computed> functionInEngine(const Expr& e) {
        // Only NVL, NVL2, COALESCE, DECODE and deterministic registry functions qualify, without
        // DISTINCT, and only when every argument is itself engine-computable.
        if (e.name.size() != 1 || e.name[0].quoted || e.distinct)
            return std::nullopt;
        const std::string& f = e.name[0].name;
        const TableFunction* table = findTableFunction(f);
        bool known =
            f == "NVL" || f == "NVL2" || f == "COALESCE" || f == "DECODE" || (table && table->deterministic);
        if (!known)
            return std::nullopt;
        std::vector<Computed> args;
        for (const auto& a : e.args) {
            auto c = computedInEngine(*a);
            if (!c)
                return std::nullopt;
            args.push_back(std::move(*c));
        }
        const std::size_t n = args.size();
        // Returns the first non-NULL argument, or NULL when all are NULL.
        if ((f == "NVL" && n == 2) || (f == "COALESCE" && n >= 2))
            return [args](const std::vector<Value>& p) {
                for (const auto& a : args)
                    if (Value v = a(p); !v.isNull())
                        return v;
                return Value();
            };
        if (f == "NVL2" && n == 3)
            return
                [args](const std::vector<Value>& p) { return args[0](p).isNull() ? args[2](p) : args[1](p); };
        if (f == "DECODE" && n >= 3)
            // NULL matches NULL; a text search compares the subject as text.
            return [args](const std::vector<Value>& p) {
                Value subject = args[0](p);
                bool asText = false;
                std::size_t i = 1;
                for (; i + 1 < args.size(); i += 2) {
                    Value search = args[i](p);
                    if (i == 1)
                        asText = search.kind() == Value::Kind::Text;
                    bool match = subject.isNull() || search.isNull() ? subject.isNull() && search.isNull()
                                 : asText                            ? subject.toString() == search.toString()
                                                                     : compared(subject, search) == 0;
                    if (match)
                        return args[i + 1](p);
                }
                return i < args.size() ? args[i](p) : Value();
            };
        // A registry function's argument count must fit its bounds, and a negative maxArgs means
        // no upper bound.
        if (table && table->deterministic && static_cast<int>(n) >= table->minArgs &&
            (table->maxArgs < 0 || static_cast<int>(n) <= table->maxArgs))
            return [call = table->call, args](const std::vector<Value>& p) {
                FunctionArgs values;
                for (const auto& a : args)
                    values.push_back(a(p));
                return call(values);
            };
        return std::nullopt;
    }

    static Value arithmetic(const std::string& op, const Value& l, const Value& r) {
        // || is checked before NULLs, so it joins the text of both values even when one is NULL.
        if (op == "||")
            return Value(l.toString() + r.toString());
        if (l.isNull() || r.isNull())
            return Value();
        bool ld = l.kind() == Value::Kind::Date, rd = r.kind() == Value::Kind::Date;
        // Date plus number gives a date in either order; date minus date gives a number of days;
        // date minus number gives a date.
        if (op == "+" && ld != rd)
            return Value::date(ld ? l.dateSerial() + r.number() : r.dateSerial() + l.number());
        if (op == "-" && ld)
            return rd ? Value(l.dateSerial() - r.dateSerial()) : Value::date(l.dateSerial() - r.number());
        Decimal a = l.decimal(), b = r.decimal();
        if (op == "+")
            return Value(a + b);
        if (op == "-")
            return Value(a - b);
        if (op == "*")
            return Value(a * b);
        return Value(a / b);
    }

    // A condition on literals and the statement's parameters alone, which the engine
    // decides (true, false or unknown) before the statement runs; nullopt for any other.
    std::optional<Decided> decidedInEngine(const Expr& c) {
        // Three-valued AND and OR. For AND, either side false gives false, then any unknown gives
        // unknown, and otherwise true; OR mirrors this with true.
        if (c.kind == ExprKind::Binary && (c.text == "AND" || c.text == "OR")) {
            auto l = decidedInEngine(*c.args[0]);
            if (!l)
                return std::nullopt;
            auto r = decidedInEngine(*c.args[1]);
            if (!r)
                return std::nullopt;
            bool both = c.text == "AND";
            return [both, l = std::move(*l),
                    r = std::move(*r)](const std::vector<Value>& p) -> std::optional<bool> {
                std::optional<bool> a = l(p), b = r(p);
                if (a == !both || b == !both)
                    return !both;
                if (!a || !b)
                    return std::nullopt;
                return both;
            };
        }
        if (c.kind == ExprKind::Unary && c.text == "NOT") {
            auto a = decidedInEngine(*c.args[0]);
            if (!a)
                return std::nullopt;
            return [a = std::move(*a)](const std::vector<Value>& p) -> std::optional<bool> {
                auto v = a(p);
                return v ? std::optional<bool>(!*v) : std::nullopt;
            };
        }
        if (c.kind == ExprKind::IsNull) {
            auto a = computedInEngine(*c.args[0]);
            if (!a)
                return std::nullopt;
            return
                [negated = c.negated, a = std::move(*a)](const std::vector<Value>& p) -> std::optional<bool> {
                    // IS NULL is never unknown: it is true or false for every value.
                    return a(p).isNull() != negated;
                };
        }
        // <>, != and ^= all fall to the "not equal" case in comparedInEngine.
        static const std::set<std::string> comparisons = {"=", "<>", "!=", "^=", "<", "<=", ">", ">="};
        if (c.kind != ExprKind::Binary || !comparisons.count(c.text))
            return std::nullopt;
        auto l = computedInEngine(*c.args[0]);
        if (!l)
            return std::nullopt;
        auto r = computedInEngine(*c.args[1]);
        if (!r)
            return std::nullopt;
        return comparedInEngine(c.text, std::move(*l), std::move(*r));
    }

    // Two values that are not NULL, compared as the storage compares them.
    static std::strong_ordering compared(const Value& a, const Value& b) {
        // Two texts compare as strings. A date on either side compares as day serials through
        // fromDouble. Everything else compares as decimals.
        if (a.kind() == Value::Kind::Text && b.kind() == Value::Kind::Text)
            return a.text() <=> b.text();
        if (a.kind() == Value::Kind::Date || b.kind() == Value::Kind::Date)
            return Decimal::fromDouble(a.number()) <=> Decimal::fromDouble(b.number());
        return a.decimal() <=> b.decimal();
    }

    static Decided comparedInEngine(const std::string& op, Computed l, Computed r) {
        // NULL on either side makes the comparison unknown; any operator not listed explicitly
        // means not equal.
        return [op, l = std::move(l), r = std::move(r)](const std::vector<Value>& p) -> std::optional<bool> {
            Value a = l(p), b = r(p);
            if (a.isNull() || b.isNull())
                return std::nullopt;
            std::strong_ordering order = compared(a, b);
            if (op == "=")
                return order == 0;
            if (op == "<")
                return order < 0;
            if (op == "<=")
                return order <= 0;
            if (op == ">")
                return order > 0;
            if (op == ">=")
                return order >= 0;
            return order != 0;
        };
    }

    // The guard of a CASE branch: the enclosing guard holds, no earlier condition is
    // true, and the branch's own (none for ELSE) is.
    static EngineGuard branchGuard(const EngineGuard& outer, const std::vector<Decided>& earlier,
                                   const std::optional<Decided>& own) {
        // Unknown never counts as true. With CASE WHEN :a = 1 THEN f() WHEN :a = 2 THEN g() END
        // and :a = 2, f's guard fails, and g's guard passes because the earlier condition is
        // false.
        return [outer, earlier, own](const std::vector<Value>& p) {
            if (outer && !outer(p))
                return false;
            for (const Decided& d : earlier)
                if (d(p) == true)
                    return false;
            return !own || (*own)(p) == true;
        };
    }

    static int literalSize(const Expr& e) {
        // A positive literal below 32768 gives its integer part: 30 gives 30, 2.9 gives 2, and 0
        // or 40000 give 0, meaning no known width.
        if (e.kind != ExprKind::Number)
            return 0;
        try {
            double d = std::stod(e.text);
            return d > 0 && d < 32768 ? static_cast<int>(d) : 0;
        } catch (...) {
            return 0;
        }
    }

    Emitted storedCall(const Expr& e, Scope& scope) {
        // A name the catalogue does not know as a stored function raises InvalidIdentifier.
        // Otherwise the call either runs in the engine or is written as the printer's call back
        // into the engine, typed Unknown.
        std::string dotted = storedName(e.name);
        if (!catalog_.isStoredFunction(dotted))
            throw oraError(ora::InvalidIdentifier, displayName(e.name) + ": invalid identifier");
        if (!printer_.callsBackStoredFunctions())
            return engineCall(dotted, e.args);
        std::vector<std::string> arguments;
        for (const auto& a : e.args)
            arguments.push_back(expr(*a, scope).sql);
        return {printer_.storedFunctionCall(dotted, arguments), Type::Unknown, 0};
    }

    // ------------------------------------------------------------ SELECT

    static bool containsAggregate(const Expr& e) {
        // Looks through arguments but not into sub-queries, so an aggregate in a nested query does
        // not make the outer one grouped.
        if (e.kind == ExprKind::Function && e.name.size() == 1 && !e.name[0].quoted &&
            isAggregate(e.name[0].name))
            return true;
        for (const auto& a : e.args)
            if (a && containsAggregate(*a))
                return true;
        return false;
    }

    static bool hasAggregate(const SelectCore& core) {
        // Checks only the select items; HAVING and ORDER BY do not make a query aggregate here.
        for (const auto& item : core.items)
            if (containsAggregate(*item.expr))
                return true;
        return false;
    }

    static bool isRownum(const Expr& e) {
        // Only unquoted one-part ROWNUM; callers also check that it does not resolve to a real
        // column.
        return e.kind == ExprKind::Name && e.name.size() == 1 && !e.name[0].quoted &&
               e.name[0].name == "ROWNUM";
    }

    bool mentionsRownum(const Expr& e, Scope& scope) {
        // Does not look into sub-queries, whose ROWNUM is their own.
        if (isRownum(e) && !resolveIn(scope, e.name))
            return true;
        for (const auto& a : e.args)
            if (a && mentionsRownum(*a, scope))
                return true;
        return false;
    }

    // An expression with the same value for every row of a query: literals, binds and
    // what is computed from them alone.
    static bool sameForEveryRow(const Expr& e) {
        // Names (columns, SYSDATE, ROWNUM) count as varying, and so do CASE, LIKE and sub-queries.
        // A function must be one-part, not an aggregate, and have no sub-query.
        switch (e.kind) {
        case ExprKind::Number:
        case ExprKind::String:
        case ExprKind::Null:
        case ExprKind::Bind:
            return true;
        case ExprKind::Unary:
        case ExprKind::Binary:
        case ExprKind::Function:
            if (e.kind == ExprKind::Function &&
                (e.name.size() != 1 || isAggregate(e.name[0].name) || e.subquery))
                return false;
            return std::all_of(e.args.begin(), e.args.end(),
                               [](const ExprPtr& a) { return a && sameForEveryRow(*a); });
        default:
            return false;
        }
    }

    // The arguments of kdb_rownum_limit for a plain bound: "ROWNUM op x", "x op ROWNUM"
    // or "ROWNUM BETWEEN x AND y" with bounds the same for every row; nullopt otherwise.
    std::optional<std::string> rownumBound(const Expr& c, Scope& scope) {
        // ROWNUM <= :n gives "'<=', :n's SQL". 10 > ROWNUM is flipped to "'<', 10". ROWNUM BETWEEN
        // 2 AND 5 gives "'>=', 2, '<=', 5", and != or ^= are written as '<>'. NOT BETWEEN or
        // varying bounds give nullopt.
        auto rownum = [&](const Expr& e) { return isRownum(e) && !resolveIn(scope, e.name); };
        if (c.kind == ExprKind::Between && !c.negated && rownum(*c.args[0]) && sameForEveryRow(*c.args[1]) &&
            sameForEveryRow(*c.args[2]))
            return "'>=', " + boundSql(*c.args[1], scope) + ", '<=', " + boundSql(*c.args[2], scope);
        if (c.kind != ExprKind::Binary || c.args.size() != 2)
            return std::nullopt;
        static const std::map<std::string, std::string> flipped = {{"=", "="},   {"<>", "<>"}, {"!=", "<>"},
                                                                   {"^=", "<>"}, {"<", ">"},   {"<=", ">="},
                                                                   {">", "<"},   {">=", "<="}};
        auto op = flipped.find(c.text);
        if (op == flipped.end())
            return std::nullopt;
        std::string written = c.text == "!=" || c.text == "^=" ? "<>" : c.text;
        if (rownum(*c.args[0]) && sameForEveryRow(*c.args[1]))
            return quoteLiteral(written) + ", " + boundSql(*c.args[1], scope);
        if (rownum(*c.args[1]) && sameForEveryRow(*c.args[0]))
            return quoteLiteral(op->second) + ", " + boundSql(*c.args[0], scope);
        return std::nullopt;
    }

    // The printer decides how a bound is passed to kdb_rownum_limit.
    std::string boundSql(const Expr& e, Scope& scope) { return printer_.rownumBound(expr(e, scope)); }

    // A condition with ROWNUM that is not a plain bound: the rows are counted as they
    // pass. The count starts once per execution: the storage evaluates a condition that
    // names none of the query's tables before it reads rows (once per run of the
    // statement, or once per row of the outer query for a correlated sub-query, whose
    // column it names for that reason). A row is given the next number when the whole
    // condition holds for it with that number. The conditions without ROWNUM stand on
    // their own as well, so the storage can still use them to find rows.
    std::string countedCondition(const std::vector<const Expr*>& plain,
                                 const std::vector<const Expr*>& numbered, Scope& scope,
                                 const std::string& counter) {
        // The plain conditions are compiled once on their own and again as the start of the full
        // condition.
        std::string plainSql;
        for (const Expr* c : plain)
            plainSql += (plainSql.empty() ? "" : " AND ") + condition(*c, scope);
        std::string saved = rownumSql_;
        // While the numbered conditions compile, ROWNUM reads kdb_rownum_next, which hands out the
        // next number.
        rownumSql_ = "kdb_rownum_next(" + counter + ")";
        std::string all = plainSql;
        for (const Expr* c : numbered)
            all += (all.empty() ? "" : " AND ") + condition(*c, scope);
        rownumSql_ = saved;
        std::string outerColumn, outerRow;
        // In a correlated sub-query, the outer query's first column is compared with itself, which
        // is true even for NULL because of IS NOT DISTINCT FROM. Naming it ties the counter's
        // restart to each outer row.
        if (scope.parent && !scope.parent->sources.empty() && !scope.parent->sources[0].columns.empty()) {
            const Source& outer = scope.parent->sources[0];
            std::string column = sourceColumnSql(*scope.parent, outer, outer.columns[0]);
            outerColumn = ", " + column;
            outerRow = " WHERE " + column + " IS NOT DISTINCT FROM " + column;
        }
        return printer_.countedCondition(counter, outerColumn, outerRow, plainSql, all);
    }

    // Whether a grouped query names ROWNUM outside its WHERE. Outside the arguments of
    // aggregates it must stand within a GROUP BY expression, as any column must.
    bool groupedRownum(const SelectCore& core, const std::vector<OrderItem>* order, Scope& scope) {
        // GROUP BY expressions that mention ROWNUM count as well.
        bool any = false;
        for (const auto& g : core.groupBy)
            any = any || mentionsRownum(*g, scope);
        std::vector<const Expr*> outputs;
        for (const auto& item : core.items)
            outputs.push_back(item.expr.get());
        if (core.having)
            outputs.push_back(core.having.get());
        if (order)
            for (const auto& o : *order)
                outputs.push_back(o.expr.get());
        for (const Expr* e : outputs) {
            if (!mentionsRownum(*e, scope))
                continue;
            any = true;
            // DISTINCT with no GROUP BY or aggregates forms no groups, so ROWNUM may stand
            // anywhere.
            if (core.distinct && core.groupBy.empty() && !hasAggregate(core))
                continue;
            if (ungroupedRownum(*e, core.groupBy, scope))
                throw oraError(core.groupBy.empty() ? ora::NotSingleGroup : ora::NotGroupByExpression);
        }
        return any;
    }

    bool ungroupedRownum(const Expr& e, const std::vector<ExprPtr>& groupBy, Scope& scope) {
        // A whole GROUP BY expression covers any ROWNUM inside it. With GROUP BY ROWNUM, SELECT
        // ROWNUM + 1 passes: the sum is not a group, but its ROWNUM argument is.
        if (std::any_of(groupBy.begin(), groupBy.end(), [&](const ExprPtr& g) { return g->sameAs(e); }))
            return false;
        if (e.kind == ExprKind::Function && e.name.size() == 1 && !e.name[0].quoted &&
            isAggregate(e.name[0].name))
            return false;
        if (isRownum(e) && !resolveIn(scope, e.name))
            return true;
        if (e.kind == ExprKind::Subquery || e.kind == ExprKind::Exists)
            return false;
        return std::any_of(e.args.begin(), e.args.end(),
                           [&](const ExprPtr& a) { return a && ungroupedRownum(*a, groupBy, scope); });
    }

    static std::string newCounter() {
        // A process-wide atomic counter gives each counted query its own name across binders and
        // threads: 'rownum1', 'rownum2' and so on.
        static std::atomic<long long> counters{0};
        return quoteLiteral("rownum" + std::to_string(++counters));
    }

    static void conjuncts(const Expr* e, std::vector<const Expr*>& out) {
        // Splits only top-level AND: a AND (b OR c) AND d gives [a, b OR c, d], and a null WHERE
        // adds nothing.
        if (!e)
            return;
        if (e->kind == ExprKind::Binary && e->text == "AND") {
            conjuncts(e->args[0].get(), out);
            conjuncts(e->args[1].get(), out);
        } else {
            out.push_back(e);
        }
    }

    // Collects the (+)-marked names of an expression, refusing marks under OR or IN.
    static void outerMarks(const Expr& e, bool underOr, std::vector<const Expr*>& marks) {
        if (e.kind == ExprKind::Name && e.outerJoin) {
            if (underOr)
                throw oraError(ora::OuterJoinInOrIn);
            marks.push_back(&e);
        }
        // Once under OR or IN, every mark below raises OuterJoinInOrIn.
        bool orHere = underOr || (e.kind == ExprKind::Binary && e.text == "OR") || e.kind == ExprKind::In;
        for (const auto& a : e.args)
            if (a)
                outerMarks(*a, orHere, marks);
    }

    static void plainNames(const Expr& e, std::vector<const Expr*>& names) {
        // Collects every unmarked name, including pseudo-columns; sourceOf later keeps only those
        // that resolve in this scope.
        if (e.kind == ExprKind::Name && !e.outerJoin)
            names.push_back(&e);
        for (const auto& a : e.args)
            if (a)
                plainNames(*a, names);
    }

    std::optional<std::size_t> sourceOf(Scope& scope, const Expr& nameExpr) {
        // nullopt for names that resolve to no source of this scope, such as outer columns.
        if (auto ref = resolveIn(scope, nameExpr.name))
            return ref->source;
        return std::nullopt;
    }

    // A select item the engine computes for each row read, where the storage cannot
    // call it back: a stored function, named with its schema or package, whose
    // arguments change from row to row.
    bool isRowCall(const Expr& e) {
        // Needs a stored function named with at least two parts and an argument that changes per
        // row; fixed arguments take the engine-call path instead. params_ is restored because
        // probing with engineArgument registers binds.
        if (e.kind != ExprKind::Function || e.name.size() < 2 || e.subquery)
            return false;
        if (!catalog_.isStoredFunction(storedName(e.name)))
            return false;
        EngineCall::Argument ignored;
        std::vector<std::string> savedParams = params_;
        bool constant = std::all_of(e.args.begin(), e.args.end(),
                                    [&](const ExprPtr& a) { return engineArgument(*a, ignored); });
        params_ = savedParams;
        return !constant;
    }

    std::string selectCore(const SelectCore& core, Scope& scope, std::vector<ColumnInfo>& columns,
                           const std::vector<OrderItem>* order, bool rowCalls = false) {
        // Steps in order: sources, ROWNUM classification, outer-join placement, FROM, select list,
        // WHERE, the numbered-rows derived table, GROUP BY, HAVING, then LIMIT and ORDER BY. Each
        // step relies on state the previous one set.
        std::vector<std::string> rowCallArguments;
        bool ansi = false;
        for (const auto& ref : core.from) {
            // Any explicit join keyword makes the FROM ANSI, which forbids (+) marks.
            if (ref.join != JoinKind::Comma)
                ansi = true;
            // Each FROM sub-query sees the enclosing query's scope, but not its sibling sources.
            scope.sources.push_back(tableSource(ref, scope.parent));
        }
        // Outer joins written with (+): each marked conjunct becomes part of the ON
        // clause of the one table it marks; the rest stays in WHERE.
        std::vector<const Expr*> all;
        conjuncts(core.where.get(), all);
        // ROWNUM numbers the rows as they pass the condition. Plain bounds
        // ("ROWNUM <= :n", "ROWNUM > 1") tell how many rows pass at the start: a LIMIT.
        // Any other use counts the rows as they pass.
        bool grouped = core.distinct || !core.groupBy.empty() || core.having || hasAggregate(core);
        std::vector<const Expr*> rownumConds;
        // Conditions that mention ROWNUM leave `all`, so they never become ON or plain WHERE
        // terms.
        std::erase_if(all, [&](const Expr* c) {
            bool numbered = mentionsRownum(*c, scope);
            if (numbered)
                rownumConds.push_back(c);
            return numbered;
        });
        // In a grouped query ROWNUM outside the WHERE still numbers the rows that pass
        // it, before they are grouped: the rows are counted.
        bool numberedGroups = grouped && groupedRownum(core, order, scope);
        std::optional<std::string> rowLimit;
        std::string counter;
        if (!rownumConds.empty() || numberedGroups) {
            std::string bounds;
            // Every ROWNUM condition must be a plain bound, and a grouped query must read a single
            // table, because the limit then wraps that one table. WHERE ROWNUM <= 10 AND ROWNUM >
            // 2 gives the bounds "'<=', 10, '>', 2". Any other form switches to counting.
            bool plain = !numberedGroups && (!grouped || scope.sources.size() == 1);
            for (std::size_t k = 0; plain && k < rownumConds.size(); ++k) {
                auto bound = rownumBound(*rownumConds[k], scope);
                plain = bound.has_value();
                if (plain)
                    bounds += (k ? ", " : "") + *bound;
            }
            if (plain)
                rowLimit = printer_.rownumLimit(bounds);
            else
                counter = newCounter();
        }
        std::string savedRownum = rownumSql_;
        // With a counter, ROWNUM in the select list reads the current count; the ScopeExit
        // restores the caller's form on any exit.
        rownumSql_ = counter.empty() ? "row_number() OVER ()" : "kdb_rownum_current(" + counter + ")";
        ScopeExit restoreRownum([&] { rownumSql_ = savedRownum; });
        std::vector<const Expr*> whereConds;
        std::map<std::size_t, std::vector<const Expr*>> onConds;
        std::map<std::size_t, std::set<std::size_t>> deps;
        for (const Expr* c : all) {
            std::vector<const Expr*> marks;
            outerMarks(*c, false, marks);
            // Unmarked conditions, and marked ones whose marks name no source of this query, stay
            // in WHERE.
            if (marks.empty()) {
                whereConds.push_back(c);
                continue;
            }
            if (ansi)
                throw oraError(ora::OldStyleOuterJoinWithAnsi);
            std::set<std::size_t> marked;
            for (const Expr* m : marks)
                if (auto s = sourceOf(scope, *m))
                    marked.insert(*s);
            // A conjunct may mark only one table; OneOuterJoinedTable otherwise.
            if (marked.size() > 1)
                throw oraError(ora::OneOuterJoinedTable);
            if (marked.empty()) {
                whereConds.push_back(c);
                continue;
            }
            // Other tables the conjunct names must be joined before x. For WHERE a.id = b.id(+),
            // deps[b] = {a}, giving a LEFT JOIN b ON a.id = b.id.
            std::size_t x = *marked.begin();
            std::vector<const Expr*> names;
            plainNames(*c, names);
            for (const Expr* n : names)
                if (auto s = sourceOf(scope, *n)) {
                    if (*s != x)
                        deps[x].insert(*s);
                }
            onConds[x].push_back(c);
        }
        std::string from;
        if (onConds.empty()) {
            // With no (+) marks, the FROM is written as parsed, with its ON and USING clauses.
            for (std::size_t i = 0; i < core.from.size(); ++i) {
                const TableRef& ref = core.from[i];
                if (i > 0) {
                    switch (ref.join) {
                    case JoinKind::Comma:
                        from += ", ";
                        break;
                    case JoinKind::Inner:
                        from += " JOIN ";
                        break;
                    case JoinKind::Left:
                        from += " LEFT JOIN ";
                        break;
                    case JoinKind::Right:
                        from += " RIGHT JOIN ";
                        break;
                    case JoinKind::Full:
                        from += " FULL JOIN ";
                        break;
                    case JoinKind::Cross:
                        from += " CROSS JOIN ";
                        break;
                    }
                }
                from += scope.sources[i].fromSql;
                if (ref.on)
                    from += " ON " + condition(*ref.on, scope);
                if (!ref.using_.empty()) {
                    from += " USING (";
                    for (std::size_t k = 0; k < ref.using_.size(); ++k)
                        from += (k ? ", " : "") + quoteIdentifier(ref.using_[k].name);
                    from += ")";
                }
            }
        } else {
            // Unmarked tables come first, separated by the printer's tableSeparator. Marked tables
            // are then LEFT JOINed once their dependencies are placed. All tables being marked, or
            // a cycle that stops progress, raises TwoTablesOuterJoined.
            std::vector<bool> placed(scope.sources.size(), false);
            bool first = true;
            for (std::size_t i = 0; i < scope.sources.size(); ++i) {
                if (onConds.count(i))
                    continue;
                from += (first ? "" : printer_.tableSeparator()) + scope.sources[i].fromSql;
                first = false;
                placed[i] = true;
            }
            if (first)
                throw oraError(ora::TwoTablesOuterJoined);
            std::size_t remaining = onConds.size();
            while (remaining > 0) {
                bool progress = false;
                for (auto& [x, conds] : onConds) {
                    if (placed[x])
                        continue;
                    bool ready =
                        std::all_of(deps[x].begin(), deps[x].end(), [&](std::size_t d) { return placed[d]; });
                    if (!ready)
                        continue;
                    from += " LEFT JOIN " + scope.sources[x].fromSql + " ON ";
                    for (std::size_t k = 0; k < conds.size(); ++k)
                        from += (k ? " AND " : "") + condition(*conds[k], scope);
                    placed[x] = true;
                    --remaining;
                    progress = true;
                }
                if (!progress)
                    throw oraError(ora::TwoTablesOuterJoined);
            }
        }

        // The storage groups rows after it has read them all, too late to read their
        // numbers: a grouped query with ROWNUM numbers its rows in a derived table
        // first, which the rest of the query reads instead of the tables.
        std::string countedRownum = rownumSql_;
        std::string numberedRows;
        if (numberedGroups) {
            // Select items, GROUP BY, HAVING and ORDER BY now read columns through this derived
            // table, and ROWNUM reads its KDB$ROWNUM column.
            numberedRows = quoteIdentifier("KDB$ROWS" + std::to_string(++subqueries_));
            scope.numberedRows = numberedRows;
            rownumSql_ = numberedRows + ".\"KDB$ROWNUM\"";
        }

        std::string items;
        for (const auto& item : core.items) {
            // Expands into every source's columns, or only those of the source matching alias (one
            // part) or schema.table (two parts), each aliased by its own name. No match raises
            // InvalidIdentifier.
            if (item.expr->kind == ExprKind::Star) {
                bool any = false;
                for (const Source& s : scope.sources) {
                    if (!item.expr->name.empty()) {
                        const auto& q = item.expr->name;
                        bool match = q.size() == 1 ? s.alias == q[0].name
                                                   : (s.schema == q[0].name && s.table == q[1].name);
                        if (!match)
                            continue;
                    }
                    any = true;
                    for (const auto& c : s.columns) {
                        if (!items.empty())
                            items += ", ";
                        items += sourceColumnSql(scope, s, c) + " AS " + quoteIdentifier(c.name);
                        columns.push_back(c);
                    }
                }
                if (!any)
                    throw oraError(ora::InvalidIdentifier,
                                   displayName(item.expr->name) + ": invalid identifier");
                continue;
            }
            // The column is named by its alias, else by the last part of a plain name, else by the
            // printer from the item's source text.
            ColumnInfo info;
            if (item.alias)
                info.name = item.alias->name;
            else if (item.expr->kind == ExprKind::Name)
                info.name = item.expr->name.back().name;
            else
                info.name = printer_.expressionColumnName(item.sourceText);
            // The column is emitted as NULL for the engine to fill. Its arguments are appended
            // after the query's columns as KDB$ARGk, and call.arguments holds their argument
            // indexes for now.
            if (rowCalls && isRowCall(*item.expr)) {
                RowCall call;
                call.function = storedName(item.expr->name);
                call.column = columns.size();
                for (const auto& a : item.expr->args) {
                    Emitted argument = expr(*a, scope);
                    call.arguments.push_back(rowCallArguments.size());
                    call.dates.push_back(argument.type == Type::Date);
                    rowCallArguments.push_back(argument.sql);
                }
                rowCalls_.push_back(std::move(call));
                if (!items.empty())
                    items += ", ";
                items += "NULL AS " + quoteIdentifier(info.name);
                columns.push_back(info);
                continue;
            }
            Emitted v = expr(*item.expr, scope);
            info.type = v.type;
            info.size = v.size;
            if (!items.empty())
                items += ", ";
            items += v.sql + " AS " + quoteIdentifier(info.name);
            columns.push_back(info);
        }
        // The arguments of the engine's per-row calls follow the query's own columns.
        for (std::size_t k = 0; k < rowCallArguments.size(); ++k)
            items += ", " + rowCallArguments[k] + " AS " + quoteIdentifier("KDB$ARG" + std::to_string(k + 1));
        // Shifts argument indexes to result column positions: with two columns, the first argument
        // becomes column 2, counting from 0.
        for (RowCall& call : rowCalls_)
            for (std::size_t& argument : call.arguments)
                argument += columns.size();
        // The WHERE reads the tables themselves; it is compiled after the select list so
        // that binds are numbered in the order they are written.
        scope.numberedRows.clear();
        // WHERE reads the counted form; the outer form is restored afterwards for GROUP BY, HAVING
        // and ORDER BY.
        std::string outerRownum = std::exchange(rownumSql_, countedRownum);
        std::string where;
        if (!counter.empty()) {
            where = " WHERE " + countedCondition(whereConds, rownumConds, scope, counter);
        } else if (!whereConds.empty()) {
            where = " WHERE ";
            for (std::size_t k = 0; k < whereConds.size(); ++k)
                where += (k ? " AND " : "") + condition(*whereConds[k], scope);
        }
        // The derived table carries every column of every source as alias$column, plus ROWNUM,
        // with the WHERE applied inside. The outer query therefore drops its WHERE.
        if (numberedGroups) {
            std::string numbered;
            for (const Source& s : scope.sources)
                for (const auto& c : s.columns)
                    numbered += quoteIdentifier(s.alias) + "." + quoteIdentifier(c.name) + " AS " +
                                quoteIdentifier(s.alias + "$" + c.name) + ", ";
            // A limit that takes every row keeps the storage from merging the derived
            // table into the query.
            from = "(SELECT " + numbered + countedRownum + " AS \"KDB$ROWNUM\" FROM " + from + where +
                   printer_.everyRow() + ") AS " + numberedRows;
            where.clear();
            scope.numberedRows = numberedRows;
        }
        rownumSql_ = outerRownum;
        std::string out = core.distinct ? "SELECT DISTINCT " : "SELECT ";
        // SELECT count(*) FROM t WHERE ROWNUM <= 5 limits t before it is counted, reusing t's
        // alias so that column references still resolve. The limit is then dropped so it is not
        // applied twice.
        if (rowLimit && grouped) {
            // Rows are counted before they are grouped: the limit goes on the one table.
            const Source& only = scope.sources[0];
            out += items + " FROM (SELECT * FROM " + from + where + " LIMIT " + *rowLimit + ") AS " +
                   quoteIdentifier(only.alias);
            rowLimit.reset();
        } else {
            out += items + " FROM " + from + where;
        }
        if (!core.groupBy.empty()) {
            out += " GROUP BY ";
            for (std::size_t k = 0; k < core.groupBy.size(); ++k)
                out += (k ? ", " : "") + expr(*core.groupBy[k], scope).sql;
        }
        if (core.having)
            out += " HAVING " + condition(*core.having, scope);
        // ROWNUM in the select list without a counter is row_number() OVER (), which must number
        // rows before they are sorted.
        bool numberedItems = counter.empty() &&
                             std::any_of(core.items.begin(), core.items.end(),
                                         [&](const SelectItem& i) { return mentionsRownum(*i.expr, scope); });
        // After a LIMIT, or with numbered items, the sort applies to the rows already limited or
        // numbered, and resolves against result columns only. limitedCore_ tells select to wrap
        // compound branches.
        if (rowLimit || (numberedItems && !grouped)) {
            if (rowLimit) {
                out += " LIMIT " + *rowLimit;
                limitedCore_ = true;
            }
            // Oracle numbers the rows before it sorts them.
            if (order && !order->empty()) {
                Scope outer;
                outer.parent = scope.parent;
                outer.outputs = &columns;
                outer.compound = true;
                return "SELECT * FROM (" + out + ")" + derivedAlias() + orderBy(*order, outer);
            }
        }
        if (order && !order->empty()) {
            // Result-column aliases become visible to ORDER BY only for this clause.
            scope.outputs = &columns;
            out += orderBy(*order, scope);
            scope.outputs = nullptr;
        }
        return out;
    }

    std::string orderBy(const std::vector<OrderItem>& items, Scope& scope) {
        // In a compound scope a bare name is the quoted result column; otherwise the expression is
        // compiled. Ascending keys put NULLs last and descending keys put them first, unless
        // stated otherwise.
        std::string out = " ORDER BY ";
        for (std::size_t k = 0; k < items.size(); ++k) {
            const OrderItem& item = items[k];
            std::string term;
            if (scope.compound && item.expr->kind == ExprKind::Name) {
                term = quoteIdentifier(item.expr->name.back().name);
            } else {
                term = expr(*item.expr, scope).sql;
            }
            // Oracle sorts NULLs as the largest values.
            bool nullsFirst = item.nullsFirst.value_or(item.descending);
            out += (k ? ", " : "") + term + (item.descending ? " DESC" : "") +
                   (nullsFirst ? " NULLS FIRST" : " NULLS LAST");
        }
        return out;
    }

    // ------------------------------------------------------------ DML

    Source target(const SqlStatement& st, Translation& t) {
        // A one-part DUAL, quoted or not, raises InsufficientPrivileges. Access is checked for the
        // statement's kind, views are refused, and fromSql carries no alias because the callers
        // add it.
        if (st.table.size() == 1 && st.table[0].name == "DUAL")
            throw oraError(ora::InsufficientPrivileges);
        TableInfo info = table(st.table);
        access(info.schema, info.name,
               st.kind == StatementKind::Insert   ? Access::Insert
               : st.kind == StatementKind::Update ? Access::Update
                                                  : Access::Delete);
        if (info.view)
            throw oraError(ora::ViewNotUpdatable, "data manipulation operation not legal on this view");
        t.targetSchema = info.schema;
        t.targetTable = info.name;
        Source src;
        src.alias = st.alias ? st.alias->name : info.name;
        src.schema = info.schema;
        src.table = info.name;
        src.columns = info.columns;
        src.fromSql = info.storage;
        return src;
    }

    // A value stored into a typed column converts as Oracle converts it: text into a
    // DATE reads in the default date format, text into a NUMBER must be a number, and a
    // NUMBER(p, s) column rounds to its scale and refuses too many digits (ORA-01438).
    // The storage may need the value converted first.
    std::string stored(const Emitted& v, const ColumnInfo* column) const {
        // The printer is asked first, and only its refusal falls back to the rules below. Unknown
        // counts as text here, so a bind into a DATE goes through kdb_date_in. '12.345' into
        // NUMBER(5,2) becomes kdb_cast_number(kdb_number_in('12.345'), 5, 2).
        if (!column)
            return v.sql;
        if (auto converted = printer_.storedInto(v, *column))
            return *converted;
        bool textual = v.type == Type::Unknown || v.type == Type::Varchar2 || v.type == Type::Char;
        if (column->type == Type::Date && textual)
            return print("kdb_date_in", {v}, Type::Date).sql;
        if (column->type != Type::Number)
            return v.sql;
        Emitted number = textual ? print("kdb_number_in", {v}, Type::Number) : v;
        if (column->precision > 0)
            return print("kdb_cast_number",
                         {number,
                          {std::to_string(column->precision), Type::Number},
                          {std::to_string(column->scale), Type::Number}},
                         Type::Number)
                .sql;
        return number.sql;
    }

    std::string insert(const SqlStatement& st, Translation& t) {
        // With no column list, every table column in catalogue order is used; a listed name
        // missing from the table raises InvalidIdentifier.
        Source src = target(st, t);
        std::vector<std::string> cols;
        if (st.columns.empty()) {
            for (const auto& c : src.columns)
                cols.push_back(c.name);
        } else {
            for (const auto& c : st.columns) {
                if (!findColumn(src, c.name))
                    throw oraError(ora::InvalidIdentifier, "\"" + c.name + "\": invalid identifier");
                cols.push_back(c.name);
            }
        }
        std::string out = "INSERT INTO " + src.fromSql + " (";
        for (std::size_t i = 0; i < cols.size(); ++i)
            out += (i ? ", " : "") + quoteIdentifier(cols[i]);
        out += ") ";
        if (st.select) {
            std::vector<ColumnInfo> selected;
            std::string q = select(*st.select, nullptr, &selected);
            // The query's column count must match the target list exactly.
            if (selected.size() < cols.size())
                throw oraError(ora::NotEnoughValues);
            if (selected.size() > cols.size())
                throw oraError(ora::TooManyValues);
            // The selected values convert into the columns as VALUES do.
            std::string names, values;
            // Selected columns are named KDB$1, KDB$2 and so on through a WITH clause, so each can
            // be converted by position. The plain query is used when no column needs converting.
            bool converted = false;
            for (std::size_t i = 0; i < cols.size(); ++i) {
                std::string name = quoteIdentifier("KDB$" + std::to_string(i + 1));
                std::string value =
                    stored({name, selected[i].type, selected[i].size}, findColumn(src, cols[i]));
                converted = converted || value != name;
                names += (i ? ", " : "") + name;
                values += (i ? ", " : "") + value;
            }
            if (!converted)
                return out + q;
            return out + "SELECT " + values + " FROM (WITH \"KDB$SELECTED\"(" + names + ") AS (" + q +
                   ") SELECT * FROM \"KDB$SELECTED\")" + derivedAlias();
        }
        Scope scope; // VALUES sees no table
        // A row of VALUES is the one row its statement inserts.
        std::string savedRownum = rownumSql_;
        // Inside VALUES, ROWNUM is the constant 1.
        rownumSql_ = "1";
        ScopeExit restoreRownum([&] { rownumSql_ = savedRownum; });
        for (const auto& row : st.values) {
            if (row.size() < cols.size())
                throw oraError(ora::NotEnoughValues);
            if (row.size() > cols.size())
                throw oraError(ora::TooManyValues);
            out += "VALUES (";
            for (std::size_t i = 0; i < row.size(); ++i)
                out += (i ? ", " : "") + stored(expr(*row[i], scope), findColumn(src, cols[i]));
            out += ")";
        }
        return out;
    }

    std::string update(const SqlStatement& st, Translation& t) {
        // The target is the only source. ROWNUM in WHERE or in any assigned value starts a
        // counter, and SET values read its current count.
        Source src = target(st, t);
        Scope scope;
        scope.sources.push_back(src);
        std::string out = "UPDATE " + src.fromSql + " AS " + quoteIdentifier(src.alias) + " SET ";
        bool numbered = st.where && mentionsRownum(*st.where, scope);
        for (const auto& assignment : st.assignments)
            numbered = numbered || mentionsRownum(*assignment.second, scope);
        std::string counter = numbered ? newCounter() : "";
        std::string savedRownum = rownumSql_;
        if (numbered)
            rownumSql_ = "kdb_rownum_current(" + counter + ")";
        ScopeExit restoreRownum([&] { rownumSql_ = savedRownum; });
        for (std::size_t i = 0; i < st.assignments.size(); ++i) {
            const auto& [column, value] = st.assignments[i];
            // Each assigned column must exist and is converted into its declared type through
            // stored.
            const ColumnInfo* info = findColumn(src, column.name);
            if (!info)
                throw oraError(ora::InvalidIdentifier, "\"" + column.name + "\": invalid identifier");
            out += (i ? ", " : "") + quoteIdentifier(column.name) + " = " + stored(expr(*value, scope), info);
        }
        return out + dmlWhere(st, scope, counter);
    }

    std::string remove(const SqlStatement& st, Translation& t) {
        // A counter is needed only when the WHERE mentions ROWNUM.
        Source src = target(st, t);
        Scope scope;
        scope.sources.push_back(src);
        std::string out = "DELETE FROM " + src.fromSql + " AS " + quoteIdentifier(src.alias);
        bool numbered = st.where && mentionsRownum(*st.where, scope);
        return out + dmlWhere(st, scope, numbered ? newCounter() : "");
    }

    // The WHERE of an UPDATE or DELETE; with ROWNUM anywhere in the statement the rows
    // are counted as they pass (`counter` not empty).
    std::string dmlWhere(const SqlStatement& st, Scope& scope, const std::string& counter) {
        // Without a counter the WHERE is compiled whole; otherwise the ROWNUM conjuncts are split
        // off as in selectCore.
        if (counter.empty())
            return st.where ? " WHERE " + condition(*st.where, scope) : "";
        std::vector<const Expr*> all, numbered;
        conjuncts(st.where.get(), all);
        std::erase_if(all, [&](const Expr* c) {
            bool uses = mentionsRownum(*c, scope);
            if (uses)
                numbered.push_back(c);
            return uses;
        });
        return " WHERE " + countedCondition(all, numbered, scope, counter);
    }

    void access(const std::string& schema, const std::string& name, unsigned privilege,
                bool sequence = false) {
        // Visibility is checked on every use and may throw. Uses of the same object under the same
        // view owner merge their privilege bits: SELECT then UPDATE of one table gives one entry
        // with both bits.
        catalog_.requireVisible({schema, name, privilege, sequence, viewOwner_});
        for (auto& a : accesses_)
            if (a.schema == schema && a.name == name && a.viewOwner == viewOwner_) {
                a.privilege |= privilege;
                return;
            }
        accesses_.push_back({schema, name, privilege, sequence, viewOwner_});
    }

    Catalog& catalog_;
    std::string schema_;     // where unqualified names are looked up
    const Printer& printer_; // writes the storage's SQL
    std::string viewOwner_;  // the owner of the view being expanded, whose rights apply inside it
    // One entry per object and view owner, with its accumulated privilege bits.
    std::vector<Access> accesses_;
    // Current view-expansion nesting, bounded at 32.
    int viewDepth_ = 0;
    // Bind and engine-call names, in order of first appearance; position i is written as ?(i+1).
    std::vector<std::string> params_;
    std::set<std::string> dateBinds_; // binds known to carry dates
    // Stored calls to run before the statement, each feeding its parameter.
    std::vector<EngineCall> engineCalls_;
    EngineGuard guard_; // when the engine calls compiled now run; unset: always
    // Select-list columns the engine fills per returned row.
    std::vector<RowCall> rowCalls_;
    // Set once any view was expanded while compiling.
    bool readsViews_ = false;
    bool rowCallsAllowed_ = false; // the next query compiled is a statement's outermost one
    bool writes_ = false;
    // Numbers generated derived-table aliases; reset within each view expansion.
    int subqueries_ = 0;
    std::string rownumSql_ = "row_number() OVER ()"; // what ROWNUM reads in the query being compiled
    bool limitedCore_ = false;                       // the core just compiled ends with a LIMIT
};

} // namespace

bool isEngineCallParameter(const std::string& name) {
    // Matches the names engineCall generates: "KDB$CALL3" is one, and an ordinary bind is not.
    return name.rfind("KDB$CALL", 0) == 0;
}

Translation translate(const SqlStatement& statement, Catalog& catalog,
                      const std::set<std::string>& dateBinds) {
    // A fresh Binder per statement, so no parameters, accesses or counters carry over between
    // statements.
    return Binder(catalog, dateBinds).run(statement);
}

std::string translateExpression(const Expr& expression, Catalog& catalog, std::vector<Access>* accesses) {
    // Compiles an expression with no tables or binds in scope.
    return Binder(catalog).standalone(expression, accesses);
}

std::string translateView(const TableInfo& view, Catalog& catalog) {
    // Compiles a view's text under its owner's schema and rights.
    return Binder(catalog).view(view);
}

std::string translateQuery(const Select& query, Catalog& catalog, std::vector<ColumnInfo>& columns,
                           std::vector<std::string>& params, std::vector<Access>* accesses) {
    // Compiles a query with no per-row engine calls, returning its columns and parameters.
    return Binder(catalog).query(query, columns, params, accesses);
}

} // namespace kdb::sql
