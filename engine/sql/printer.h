// How a bound statement is written in the SQL of one storage. The binder (emit.cpp)
// resolves names against the catalogue, derives types and applies Oracle's rules; at
// every point where two storages read SQL differently it asks the printer of the
// database's dialect what to write. A printer holds no state: one serves every statement.
#pragma once

#include "engine/backend/backend.h"
#include "engine/decimal.h"
#include "engine/kdb.h"

#include <optional>
#include <string>
#include <vector>

namespace kdb::sql {

// An expression compiled to the storage's SQL, with the type the binder derived for it.
struct Emitted {
    std::string sql;
    ColumnType type = ColumnType::Unknown;
    int size = 0;
    // A truth value rather than a number: a comparison, AND, OR, NOT, LIKE, IN,
    // BETWEEN, IS NULL, EXISTS. SQLite treats the two alike; PostgreSQL does not.
    bool condition = false;
};

// A sort key of LISTAGG ... WITHIN GROUP (ORDER BY ...).
struct ListaggKey {
    Emitted key;
    bool descending = false;
    bool nullsFirst = false;
};

class Printer {
public:
    virtual ~Printer() = default;

    // Whether the storage calls the engine's stored functions back from inside a
    // statement (storedFunctionCall). When it cannot, a call whose arguments are the
    // same for every row runs before the statement and one in the select list per row
    // read.
    virtual bool callsBackStoredFunctions() const = 0;
    // A stored function of the engine called back by the storage: kdb_call('NAME', ...).
    std::string storedFunctionCall(const std::string& dotted,
                                   const std::vector<std::string>& arguments) const;

    // A condition used as a value: 1, 0 or NULL.
    virtual Emitted value(Emitted v) const = 0;
    // A value used as a condition: it holds when it is not 0.
    virtual std::string condition(const Emitted& v) const = 0;

    // A number literal as written; `value` is what it reads as.
    virtual std::string numberLiteral(const std::string& text, const Decimal& value) const = 0;
    // A parameter that nothing around it gives a type (IS NULL, DECODE's match).
    virtual std::string untypedParameter(const Emitted& v) const = 0;
    // An operand of date arithmetic, read as a number.
    virtual std::string arithmeticOperand(const Emitted& v) const = 0;
    // Operands compared or merged with each other (=, IN, COALESCE, NVL): those whose
    // type the statement does not tell are given the type of the others.
    virtual void alignUntyped(const std::vector<Emitted*>& operands) const = 0;
    // DECODE's match of a subject and a search, where NULL matches NULL.
    virtual std::string nullSafeMatch(Emitted subject, Emitted search) const = 0;
    // An operand of LIKE.
    virtual std::string likeOperand(const Emitted& v) const = 0;
    // What follows a LIKE pattern written without ESCAPE, so that no character escapes.
    virtual std::string likeWithoutEscape() const = 0;

    // A call of one of the engine's storage functions (kdb_substr, kdb_add...).
    virtual Emitted call(const std::string& function, const std::vector<Emitted>& arguments, ColumnType type,
                         int size) const = 0;
    // The argument of an aggregate function `function` (count, max, kdb_sum...).
    virtual std::string aggregateArgument(const std::string& function, const Emitted& argument) const = 0;
    // LISTAGG(value, separator) WITHIN GROUP (ORDER BY keys); `value` is already text.
    virtual Emitted listagg(const Emitted& value, const std::optional<Emitted>& separator,
                            const std::vector<ListaggKey>& keys) const = 0;

    // A value written into a column of a table, when the storage needs it converted
    // before the column's own rules apply; nullopt when it does not.
    virtual std::optional<std::string> storedInto(const Emitted& v, const ColumnInfo& column) const = 0;

    // The name of a result column without an alias, from the expression's text.
    virtual std::string expressionColumnName(const std::string& text) const = 0;
    // The alias of a derived table (FROM (SELECT ...)) the storage needs named, taking
    // the next number of `counter`; "" when the storage needs none (and `counter` stays).
    virtual std::string derivedTableAlias(int& counter) const = 0;
    // What separates the tables of a FROM list written before its outer joins.
    virtual std::string tableSeparator() const = 0;
    // The end of a derived table that keeps the storage from merging it into the query
    // around it (a limit that takes every row).
    virtual std::string everyRow() const = 0;

    // A bound of ROWNUM (ROWNUM <= :n), as kdb_rownum_limit takes it.
    virtual std::string rownumBound(const Emitted& v) const = 0;
    // The LIMIT of a query whose ROWNUM bounds are `bounds`.
    virtual std::string rownumLimit(const std::string& bounds) const = 0;
    // The WHERE of a query whose rows are counted as they pass with `counter`: the
    // counter is reset (with the outer query's `outerColumn` and `outerRow` for a
    // correlated sub-query), the plain conditions hold, and a row is accepted when
    // `all` holds for it with its number ("" when there is none).
    virtual std::string countedCondition(const std::string& counter, const std::string& outerColumn,
                                         const std::string& outerRow, const std::string& plain,
                                         const std::string& all) const = 0;
};

// The printer of a storage dialect.
const Printer& printerFor(backend::Dialect dialect);

// The name Oracle gives an expression column without an alias: its text in upper
// case with the blanks removed (quoted literals kept as written), at most 30 bytes; with
// `wholeCharacters` a UTF-8 character is never cut.
std::string expressionName(const std::string& text, bool wholeCharacters);

// Printers of the two storages.
const Printer& sqlitePrinter();
const Printer& postgresPrinter();

} // namespace kdb::sql
