// A PostgreSQL server: the engine's functions are installed on it with typed
// parameters (engine/backend/postgres_functions.h), a truth value is not a number, a
// parameter alone has no type, and the engine's stored functions cannot be called back
// from inside a statement.
#include "engine/backend/postgres_functions.h"
#include "engine/sql/emit.h"
#include "engine/sql/printer.h"

namespace kdb::sql {

namespace {

using backend::ServerFunction;
using ServerParameter = backend::ServerType;
using Type = ColumnType;

// The type of a server function's parameter `i`; nullopt past its last one.
std::optional<ServerParameter> parameterOf(const ServerFunction& f, std::size_t i) {
    if (i < f.parameters.size())
        return f.parameters[i];
    if (f.variadic && !f.parameters.empty())
        return f.parameters.back();
    return std::nullopt;
}

std::string serverType(Type t) {
    switch (t) {
    case Type::Number:
    case Type::Date:
        return "numeric";
    case Type::Blob:
        return "bytea";
    default:
        return "text";
    }
}

bool isText(Type t) {
    return t == Type::Varchar2 || t == Type::Char || t == Type::Clob;
}

class PostgresPrinter final : public Printer {
public:
    bool callsBackStoredFunctions() const override { return false; }

    // A condition reads as 1, 0 or NULL.
    Emitted value(Emitted v) const override {
        if (v.condition) {
            v.sql = "(" + v.sql + ")::integer";
            v.condition = false;
            v.type = Type::Number;
        }
        return v;
    }

    // A number holds when it is not 0, as it does on SQLite.
    std::string condition(const Emitted& v) const override {
        if (!v.condition)
            return "(" + v.sql + " <> 0)";
        return v.sql;
    }

    // The server reads every literal exactly.
    std::string numberLiteral(const std::string& text, const Decimal&) const override { return text; }

    // A parameter that nothing around it gives a type reads as the engine's text of its value.
    std::string untypedParameter(const Emitted& v) const override {
        bool bare = v.sql.size() > 1 && v.sql[0] == '?' &&
                    v.sql.find_first_not_of("0123456789", 1) == std::string::npos;
        return bare ? "kdb_text(" + v.sql + ")" : v.sql;
    }

    std::string arithmeticOperand(const Emitted& v) const override {
        if (v.type == Type::Unknown && v.sql != "NULL")
            return "(" + v.sql + ")::numeric";
        return v.sql;
    }

    // The server compares and merges only values of one type: an operand whose type
    // the statement does not tell (a bind, NULL, a stored function) is read as the type
    // of the others.
    void alignUntyped(const std::vector<Emitted*>& operands) const override {
        Type known = Type::Unknown;
        for (const Emitted* o : operands)
            if (o->type != Type::Unknown && o->type != Type::Blob) {
                known = o->type;
                break;
            }
        if (known == Type::Unknown)
            return;
        for (Emitted* o : operands)
            if (o->type == Type::Unknown && o->sql != "NULL")
                o->sql = serverType(known) == "text" ? "kdb_text(" + o->sql + ")"
                                                     : "(" + o->sql + ")::" + serverType(known);
    }

    std::string nullSafeMatch(Emitted subject, Emitted search) const override {
        if (search.sql == "NULL")
            return "(" + untypedParameter(subject) + " IS NULL)";
        alignUntyped({&subject, &search});
        return untypedParameter(subject) + " IS NOT DISTINCT FROM " + untypedParameter(search);
    }

    // LIKE reads text: numbers and dates convert as Oracle converts them.
    std::string likeOperand(const Emitted& v) const override {
        if (v.type == Type::Number)
            return "kdb_to_char(" + v.sql + ")";
        if (v.type == Type::Date)
            return "kdb_datetext(" + v.sql + ")";
        if (v.type == Type::Unknown && v.sql != "NULL")
            return "kdb_text(" + v.sql + ")";
        return v.sql;
    }

    // The server's default escape is the backslash.
    std::string likeWithoutEscape() const override { return " ESCAPE ''"; }

    // Each argument is read as the type the server's function declares, converted as
    // Oracle converts it.
    Emitted call(const std::string& function, const std::vector<Emitted>& arguments, Type type,
                 int size) const override {
        std::string out = function + "(";
        const ServerFunction* signature = backend::serverFunction(function);
        for (std::size_t i = 0; i < arguments.size(); ++i)
            out += (i ? ", " : "") + (signature ? argument(*signature, arguments, i) : arguments[i].sql);
        return {out + ")", type, size};
    }

    std::string aggregateArgument(const std::string& function, const Emitted& a) const override {
        if (const ServerFunction* signature = backend::serverFunction(function))
            return argument(*signature, {a}, 0);
        return a.sql;
    }

    // The server's own string_agg, ordered as the engine orders: texts by their bytes,
    // NULLs last unless asked first.
    Emitted listagg(const Emitted& value, const std::optional<Emitted>& separator,
                    const std::vector<ListaggKey>& keys) const override {
        auto text = [&](const Emitted& v) {
            if (v.type == Type::Number || v.type == Type::Date)
                return "kdb_text(" + v.sql + ")";
            return v.type == Type::Unknown ? "kdb_text(" + v.sql + ")" : v.sql;
        };
        std::string out = "string_agg(" + text(value) + ", " + (separator ? text(*separator) : "NULL::text");
        for (std::size_t k = 0; k < keys.size(); ++k) {
            const ListaggKey& item = keys[k];
            out += (k ? ", " : " ORDER BY ") + item.key.sql +
                   (isText(item.key.type) ? " COLLATE \"C\"" : "") + (item.descending ? " DESC" : "") +
                   (item.nullsFirst ? " NULLS FIRST" : " NULLS LAST");
        }
        return {out + ")", Type::Varchar2, 0};
    }

    // NULL goes in as it is; a number or a date stored into a text column is written
    // as Oracle writes it.
    std::optional<std::string> storedInto(const Emitted& v, const ColumnInfo& column) const override {
        if (v.sql == "NULL")
            return v.sql;
        if (!isText(column.type))
            return std::nullopt;
        if (v.type == Type::Number || v.type == Type::Date)
            return call(v.type == Type::Date ? "kdb_datetext" : "kdb_to_char", {v}, Type::Varchar2, 0).sql;
        if (v.type == Type::Unknown)
            return "kdb_text(" + v.sql + ")";
        return std::nullopt;
    }

    // The server takes only whole UTF-8 characters in a name.
    std::string expressionColumnName(const std::string& text) const override {
        return expressionName(text, true);
    }
    // The server names every derived table.
    std::string derivedTableAlias(int& counter) const override {
        return " AS " + quoteIdentifier("KDB$D" + std::to_string(++counter));
    }
    // A join's condition sees only the tables joined before it when commas separate them.
    std::string tableSeparator() const override { return " CROSS JOIN "; }
    std::string everyRow() const override { return " OFFSET 0"; }

    // kdb_rownum_limit takes its bounds as text and reads them as numbers.
    std::string rownumBound(const Emitted& v) const override { return "(" + v.sql + ")::text"; }
    // The server takes no limit as NULL rather than -1.
    std::string rownumLimit(const std::string& bounds) const override {
        return "nullif(kdb_rownum_limit(" + bounds + "), -1)";
    }
    // The server runs a scalar sub-query that reads no table of its own query level
    // once per execution of that query, before its rows, and again whenever a column of
    // an outer row it names changes. It inlines the reset and drops the unused outer
    // column, so a condition that always holds names that column.
    std::string countedCondition(const std::string& counter, const std::string& outerColumn,
                                 const std::string& outerRow, const std::string& plain,
                                 const std::string& all) const override {
        return "((SELECT kdb_rownum_reset(" + counter + outerColumn + ")" + outerRow + ") <> 0) AND " +
               (plain.empty() ? "" : plain + " AND ") + "(kdb_rownum_accept(" + counter + ", " +
               (all.empty() ? "1" : "(" + all + ")::integer") + ") <> 0)";
    }

private:
    std::string argument(const ServerFunction& signature, const std::vector<Emitted>& args,
                         std::size_t i) const {
        const Emitted& a = args[i];
        std::optional<ServerParameter> declared = parameterOf(signature, i);
        if (!declared)
            return a.sql;
        bool textual = isText(a.type);
        switch (*declared) {
        case ServerParameter::Numeric:
            if (textual)
                return call("kdb_number", {a}, Type::Number, 0).sql;
            if (a.type == Type::Unknown && a.sql != "NULL")
                return "(" + a.sql + ")::numeric";
            return a.sql;
        case ServerParameter::Text:
            // A number reads as the engine writes it (".5", not "0.5"), also when only the
            // value bound tells it is one.
            if (a.type == Type::Number || a.type == Type::Date || a.type == Type::Unknown ||
                a.type == Type::Blob)
                return a.sql == "NULL" ? a.sql : "kdb_text(" + a.sql + ")";
            return a.sql;
        case ServerParameter::Bytea:
            if (a.type != Type::Blob && a.sql != "NULL")
                return "(" + a.sql + ")::bytea";
            return a.sql;
        case ServerParameter::Any: {
            // A polymorphic parameter takes the type of the other arguments; when none of
            // them tells it, an untyped one is read as text.
            if (a.type != Type::Unknown)
                return a.sql;
            for (std::size_t k = 0; k < args.size(); ++k)
                if (k != i && args[k].type != Type::Unknown &&
                    parameterOf(signature, k) == ServerParameter::Any)
                    return "(" + a.sql + ")::" + serverType(args[k].type);
            return "(" + a.sql + ")::text";
        }
        }
        return a.sql;
    }
};

} // namespace

const Printer& postgresPrinter() {
    static const PostgresPrinter printer;
    return printer;
}

} // namespace kdb::sql
