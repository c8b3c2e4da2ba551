#include "engine/sql/ast.h"

namespace kdb::sql {

std::string toString(const Identifier& id) {
    if (!id.quoted)
        return id.name;
    return "\"" + id.name + "\"";
}

std::string toString(const std::vector<Identifier>& dotted) {
    std::string out;
    for (const auto& part : dotted) {
        if (!out.empty())
            out += '.';
        out += toString(part);
    }
    return out;
}

Expr::~Expr() = default;
Select::~Select() = default;

ExprPtr Expr::clone() const {
    auto e = std::make_unique<Expr>(kind);
    e->text = text;
    e->unit = unit;
    e->name = name;
    for (const auto& a : args)
        e->args.push_back(a ? a->clone() : nullptr);
    if (subquery)
        e->subquery = subquery->clone();
    e->negated = negated;
    e->distinct = distinct;
    e->outerJoin = outerJoin;
    e->hasOperand = hasOperand;
    e->hasElse = hasElse;
    e->parenthesized = parenthesized;
    e->begin = begin;
    e->end = end;
    return e;
}

namespace {

std::string quoteString(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'')
            out += '\'';
        out += c;
    }
    return out + "'";
}

} // namespace

std::string Expr::toString() const {
    auto arg = [&](std::size_t i) { return args[i]->toString(); };
    switch (kind) {
    case ExprKind::Number:
        return text;
    case ExprKind::String:
        return quoteString(text);
    case ExprKind::Null:
        return "NULL";
    case ExprKind::Bind:
        return ":" + text;
    case ExprKind::Name:
        return sql::toString(name) + (outerJoin ? "(+)" : "");
    case ExprKind::Star:
        return name.empty() ? "*" : sql::toString(name) + ".*";
    case ExprKind::Unary:
        return text == "NOT" ? "NOT " + arg(0) : text + arg(0);
    case ExprKind::Binary:
        return "(" + arg(0) + " " + text + " " + arg(1) + ")";
    case ExprKind::Function: {
        std::string out = sql::toString(name);
        if (!parenthesized)
            return out;
        out += "(";
        if (distinct)
            out += "DISTINCT ";
        for (std::size_t i = 0; i < args.size(); ++i)
            out += (i ? ", " : "") + arg(i);
        return out + ")";
    }
    case ExprKind::Case: {
        std::string out = "CASE";
        std::size_t i = 0;
        if (hasOperand)
            out += " " + arg(i++);
        std::size_t pairsEnd = args.size() - (hasElse ? 1 : 0);
        for (; i + 1 < pairsEnd; i += 2)
            out += " WHEN " + arg(i) + " THEN " + arg(i + 1);
        if (hasElse)
            out += " ELSE " + arg(args.size() - 1);
        return out + " END";
    }
    case ExprKind::Like:
        return arg(0) + (negated ? " NOT LIKE " : " LIKE ") + arg(1) +
               (args.size() > 2 ? " ESCAPE " + arg(2) : "");
    case ExprKind::In: {
        std::string out = arg(0) + (negated ? " NOT IN (" : " IN (");
        if (subquery)
            return out + subquery->toString() + ")";
        for (std::size_t i = 1; i < args.size(); ++i)
            out += (i > 1 ? ", " : "") + arg(i);
        return out + ")";
    }
    case ExprKind::Between:
        return arg(0) + (negated ? " NOT BETWEEN " : " BETWEEN ") + arg(1) + " AND " + arg(2);
    case ExprKind::IsNull:
        return arg(0) + (negated ? " IS NOT NULL" : " IS NULL");
    case ExprKind::Exists:
        return "EXISTS (" + subquery->toString() + ")";
    case ExprKind::Subquery:
        return "(" + subquery->toString() + ")";
    case ExprKind::Interval:
        return "INTERVAL " + quoteString(text) + " " + unit;
    case ExprKind::List: {
        std::string out = "(";
        for (std::size_t i = 0; i < args.size(); ++i)
            out += (i ? ", " : "") + arg(i);
        return out + ")";
    }
    }
    return {};
}

TableRef TableRef::clone() const {
    TableRef r;
    r.name = name;
    if (subquery)
        r.subquery = subquery->clone();
    r.alias = alias;
    r.join = join;
    if (on)
        r.on = on->clone();
    r.using_ = using_;
    return r;
}

std::unique_ptr<Select> Select::clone() const {
    auto s = std::make_unique<Select>();
    for (const auto& c : cores) {
        SelectCore core;
        core.distinct = c.distinct;
        for (const auto& item : c.items) {
            SelectItem copy;
            copy.expr = item.expr->clone();
            copy.alias = item.alias;
            copy.sourceText = item.sourceText;
            core.items.push_back(std::move(copy));
        }
        for (const auto& f : c.from)
            core.from.push_back(f.clone());
        if (c.where)
            core.where = c.where->clone();
        for (const auto& g : c.groupBy)
            core.groupBy.push_back(g->clone());
        if (c.having)
            core.having = c.having->clone();
        s->cores.push_back(std::move(core));
    }
    s->ops = ops;
    for (const auto& o : orderBy)
        s->orderBy.push_back({o.expr->clone(), o.descending, o.nullsFirst});
    s->forUpdate = forUpdate;
    return s;
}

std::string Select::toString() const {
    static const char* joinWords[] = {", ",           " JOIN ",      " LEFT JOIN ",
                                      " RIGHT JOIN ", " FULL JOIN ", " CROSS JOIN "};
    static const char* opWords[] = {" UNION ", " UNION ALL ", " INTERSECT ", " MINUS "};
    std::string out;
    for (std::size_t i = 0; i < cores.size(); ++i) {
        if (i > 0)
            out += opWords[static_cast<int>(ops[i - 1])];
        const SelectCore& c = cores[i];
        out += c.distinct ? "SELECT DISTINCT " : "SELECT ";
        for (std::size_t k = 0; k < c.items.size(); ++k) {
            if (k)
                out += ", ";
            out += c.items[k].expr->toString();
            if (c.items[k].alias) {
                out += ' ';
                out += sql::toString(*c.items[k].alias);
            }
        }
        out += " FROM ";
        for (std::size_t k = 0; k < c.from.size(); ++k) {
            const TableRef& f = c.from[k];
            if (k)
                out += joinWords[static_cast<int>(f.join)];
            if (f.subquery) {
                out += '(';
                out += f.subquery->toString();
                out += ')';
            } else {
                out += sql::toString(f.name);
            }
            if (f.alias) {
                out += ' ';
                out += sql::toString(*f.alias);
            }
            if (f.on)
                out += " ON " + f.on->toString();
        }
        if (c.where)
            out += " WHERE " + c.where->toString();
        if (!c.groupBy.empty()) {
            out += " GROUP BY ";
            for (std::size_t k = 0; k < c.groupBy.size(); ++k)
                out += (k ? ", " : "") + c.groupBy[k]->toString();
        }
        if (c.having)
            out += " HAVING " + c.having->toString();
    }
    if (!orderBy.empty()) {
        out += " ORDER BY ";
        for (std::size_t k = 0; k < orderBy.size(); ++k) {
            if (k)
                out += ", ";
            out += orderBy[k].expr->toString();
            if (orderBy[k].descending)
                out += " DESC";
        }
    }
    return out;
}

std::string ColumnDef::typeText() const {
    if (type == "VARCHAR2" || type == "CHAR" || type == "RAW")
        return type + "(" + std::to_string(size) + ")";
    if (type == "NUMBER" && size > 0) {
        if (scale >= 0)
            return "NUMBER(" + std::to_string(size) + "," + std::to_string(scale) + ")";
        return "NUMBER(" + std::to_string(size) + ")";
    }
    return type;
}

} // namespace kdb::sql
