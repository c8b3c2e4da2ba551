// SQLite: the storage calls the engine's functions back, so a stored function runs
// inside the statement, a truth value is a number, and a value of any type goes where
// any other may.
#include "engine/sql/emit.h"
#include "engine/sql/printer.h"

namespace kdb::sql {

namespace {

class SqlitePrinter final : public Printer {
public:
    bool callsBackStoredFunctions() const override { return true; }

    Emitted value(Emitted v) const override { return v; }
    std::string condition(const Emitted& v) const override { return v.sql; }

    // A literal the storage reads exactly (a 64-bit integer, up to 15 digits) stands as
    // written; a wider one is read by the engine.
    std::string numberLiteral(const std::string& text, const Decimal& value) const override {
        if (value.toInt64() || value.significantDigits() <= 15)
            return text;
        return "kdb_number(" + quoteLiteral(text) + ")";
    }

    std::string untypedParameter(const Emitted& v) const override { return v.sql; }
    std::string arithmeticOperand(const Emitted& v) const override { return v.sql; }
    void alignUntyped(const std::vector<Emitted*>&) const override {}
    std::string nullSafeMatch(Emitted subject, Emitted search) const override {
        return subject.sql + " IS " + search.sql;
    }
    std::string likeOperand(const Emitted& v) const override { return v.sql; }
    std::string likeWithoutEscape() const override { return ""; }

    Emitted call(const std::string& function, const std::vector<Emitted>& arguments, ColumnType type,
                 int size) const override {
        std::string out = function + "(";
        for (std::size_t i = 0; i < arguments.size(); ++i)
            out += (i ? ", " : "") + arguments[i].sql;
        return {out + ")", type, size};
    }

    std::string aggregateArgument(const std::string&, const Emitted& argument) const override {
        return argument.sql;
    }

    // kdb_listagg(value, separator, key1, order1, ...): an order is 1 for descending
    // plus 2 for NULLs first.
    Emitted listagg(const Emitted& value, const std::optional<Emitted>& separator,
                    const std::vector<ListaggKey>& keys) const override {
        std::vector<Emitted> arguments = {value, separator ? *separator : Emitted{"NULL"}};
        for (const ListaggKey& k : keys) {
            arguments.push_back(k.key);
            arguments.push_back(
                {std::to_string((k.descending ? 1 : 0) + (k.nullsFirst ? 2 : 0)), ColumnType::Number});
        }
        return call("kdb_listagg", arguments, ColumnType::Varchar2, 0);
    }

    std::optional<std::string> storedInto(const Emitted&, const ColumnInfo&) const override {
        return std::nullopt;
    }

    std::string expressionColumnName(const std::string& text) const override {
        return expressionName(text, false);
    }
    std::string derivedTableAlias(int&) const override { return ""; }
    std::string tableSeparator() const override { return ", "; }
    std::string everyRow() const override { return " LIMIT -1"; }

    std::string rownumBound(const Emitted& v) const override { return v.sql; }
    std::string rownumLimit(const std::string& bounds) const override {
        return "kdb_rownum_limit(" + bounds + ")";
    }
    // The storage evaluates a condition that names none of the query's tables once,
    // before it reads rows: the reset stands first.
    std::string countedCondition(const std::string& counter, const std::string& outerColumn,
                                 const std::string&, const std::string& plain,
                                 const std::string& all) const override {
        return "kdb_rownum_reset(" + counter + outerColumn + ") AND " +
               (plain.empty() ? "" : plain + " AND ") + "kdb_rownum_accept(" + counter + ", " +
               (all.empty() ? "1" : all) + ")";
    }
};

} // namespace

const Printer& sqlitePrinter() {
    static const SqlitePrinter printer;
    return printer;
}

} // namespace kdb::sql
