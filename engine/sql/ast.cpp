/*
 * Prints syntax-tree nodes back as SQL, deep-copies them and compares two trees by structure.
 * Printing and comparing both work from the statement down: SqlStatement calls Select, ColumnDef
 * and TableConstraint, which call Expr, which calls Select again for sub-queries. The helpers in
 * the anonymous namespace treat two null child pointers as equal and one null pointer as unequal.
 * Lists must match item by item in the same order. Binary operators are always printed inside
 * parentheses, so the printed text parses back to the same shape without tracking precedence.
 */
#include "engine/sql/ast.h"

#include <charconv>

namespace kdb::sql {

// Unquoted names print bare. Quoted names get their double quotes back, so a second parse keeps
// their exact spelling and case.
std::string toString(const Identifier& id) {
    if (!id.quoted)
        return id.name;
    return "\"" + id.name + "\"";
}

// Joins the parts with dots, so {SCOTT, "Emp"} prints SCOTT."Emp". An empty vector gives an empty
// string, which callers use for "no name".
std::string toString(const std::vector<Identifier>& dotted) {
    std::string out;
    for (const auto& part : dotted) {
        if (!out.empty())
            out += '.';
        out += toString(part);
    }
    return out;
}

// The destructors are defined here, where Select is a complete type. The header's
// unique_ptr<Select> members can only be destroyed once Select's definition is visible.
Expr::~Expr() = default;
Select::~Select() = default;

// A deep copy: every field is copied, including the source span. Each child node gets its own new
// copy, so the clone shares nothing with the original.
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

// Comma-separated names, as in "A, B, C". An empty vector gives an empty string.
std::string joined(const std::vector<Identifier>& names) {
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i)
        out += (i ? ", " : "") + sql::toString(names[i]);
    return out;
}

// Words within one privilege are joined by spaces and privileges by commas, so {{CREATE, SESSION},
// {SELECT}} prints "CREATE SESSION, SELECT".
std::string privilegeList(const std::vector<std::vector<Identifier>>& privileges) {
    std::string out;
    for (std::size_t i = 0; i < privileges.size(); ++i) {
        out += i ? ", " : "";
        for (std::size_t w = 0; w < privileges[i].size(); ++w)
            out += (w ? " " : "") + sql::toString(privileges[i][w]);
    }
    return out;
}

// None and All print only their keyword and ignore `roles`. List and AllExcept print the role
// names.
std::string roleList(RoleChoice choice, const std::vector<RoleItem>& roles) {
    switch (choice) {
    case RoleChoice::None:
        return "NONE";
    case RoleChoice::All:
        return "ALL";
    case RoleChoice::AllExcept:
    case RoleChoice::List:
        break;
    }
    // With AllExcept the listed roles are the ones excluded, hence the prefix. A role's password
    // is printed as a double-quoted word after IDENTIFIED BY.
    std::string out = choice == RoleChoice::AllExcept ? "ALL EXCEPT " : "";
    for (std::size_t i = 0; i < roles.size(); ++i) {
        out += (i ? ", " : "") + sql::toString(roles[i].name);
        if (roles[i].password)
            out += " IDENTIFIED BY \"" + *roles[i].password + "\"";
    }
    return out;
}

// std::to_chars without a format gives the shortest text that reads back to the same double, so
// 1.0 prints "1" and 0.5 prints "0.5". 64 bytes is more than any double needs in this form.
std::string numberText(double v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// Two nulls are equal, and a null never equals a non-null. Otherwise the trees are compared
// deeply.
bool same(const ExprPtr& a, const ExprPtr& b) {
    return a ? b && a->sameAs(*b) : !b;
}

bool same(const std::unique_ptr<Select>& a, const std::unique_ptr<Select>& b) {
    return a ? b && a->sameAs(*b) : !b;
}

// Lists are equal only if their sizes match and each pair at the same position matches under `eq`,
// so order matters.
template <class T, class Eq> bool sameList(const std::vector<T>& a, const std::vector<T>& b, Eq eq) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!eq(a[i], b[i]))
            return false;
    return true;
}

bool sameExprs(const std::vector<ExprPtr>& a, const std::vector<ExprPtr>& b) {
    return sameList(a, b, [](const ExprPtr& x, const ExprPtr& y) { return same(x, y); });
}

// Each single quote is doubled, so O'Neil prints as 'O''Neil'.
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

// `arg` dereferences args[i] with no check, so every kind printed through it needs that argument
// present and non-null.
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
        // NOT is followed by a space. The sign operators attach directly, as in -x.
        return text == "NOT" ? "NOT " + arg(0) : text + arg(0);
    case ExprKind::Binary:
        // Every binary node is wrapped in parentheses: a + b inside * c prints ((a + b) * c). This
        // keeps grouping without precedence rules, and sameAs does not look at the extra
        // parentheses.
        return "(" + arg(0) + " " + text + " " + arg(1) + ")";
    case ExprKind::Function: {
        std::string out = sql::toString(name);
        // A dotted name with no parentheses, such as SYSDATE, prints as the bare name.
        if (!parenthesized)
            return out;
        // For CAST, `unit` holds the target type text and args[0] the value.
        if (!unit.empty() && sql::toString(name) == "CAST") // CAST(x AS type)
            return out + "(" + arg(0) + " AS " + unit + ")";
        // Any other function with a non-empty `unit` is printed in the TRIM form. args[0] is the
        // source and the optional args[1] is the character, as in TRIM(LEADING 'x' FROM s).
        if (!unit.empty()) // TRIM(LEADING c FROM s)
            return out + "(" + unit + (args.size() > 1 ? " " + arg(1) : "") + " FROM " + arg(0) + ")";
        out += "(";
        if (distinct)
            out += "DISTINCT ";
        for (std::size_t i = 0; i < args.size(); ++i)
            out += (i ? ", " : "") + arg(i);
        out += ")";
        // The ordering is a Select with no cores, so its text is just " ORDER BY k" with a leading
        // space. substr(1) strips the space, giving WITHIN GROUP (ORDER BY k).
        if (subquery)
            out += " WITHIN GROUP (" + subquery->toString().substr(1) + ")";
        return out;
    }
    case ExprKind::Case: {
        std::string out = "CASE";
        std::size_t i = 0;
        if (hasOperand)
            out += " " + arg(i++);
        // Example: hasOperand and hasElse are set and args has six entries. i starts at 1,
        // pairsEnd is 5, the pairs are (1,2) and (3,4), and ELSE is args[5].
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
        // With a sub-query only args[0] is printed. Any list entries are ignored.
        if (subquery)
            return out + subquery->toString() + ")";
        // The list starts at args[1], so the comma test is i > 1, not i > 0.
        for (std::size_t i = 1; i < args.size(); ++i)
            out += (i > 1 ? ", " : "") + arg(i);
        return out + ")";
    }
    case ExprKind::Between:
        return arg(0) + (negated ? " NOT BETWEEN " : " BETWEEN ") + arg(1) + " AND " + arg(2);
    case ExprKind::IsNull:
        return arg(0) + (negated ? " IS NOT NULL" : " IS NULL");
    // EXISTS and scalar sub-query nodes need a non-null `subquery`.
    case ExprKind::Exists:
        return "EXISTS (" + subquery->toString() + ")";
    case ExprKind::Subquery:
        return "(" + subquery->toString() + ")";
    case ExprKind::Interval:
        // The amount is printed as a quoted string and the unit as a bare word, as in INTERVAL '5'
        // DAY.
        return "INTERVAL " + quoteString(text) + " " + unit;
    case ExprKind::List: {
        std::string out = "(";
        for (std::size_t i = 0; i < args.size(); ++i)
            out += (i ? ", " : "") + arg(i);
        return out + ")";
    }
    }
    // Reached only for a kind value outside the enumerators, which prints as an empty string.
    return {};
}

// Name, alias, join kind and USING columns are copied by value. The sub-query and ON condition are
// deep-copied when present.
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

// Rebuilt field by field because the owned pointers cannot be copied. Each select item, GROUP BY
// entry and ORDER BY expression must be non-null, since each is cloned without a check.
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
    // Both tables are indexed by the enum's numeric value. Their entries must stay in the same
    // order as JoinKind and SetOp.
    static const char* joinWords[] = {", ",           " JOIN ",      " LEFT JOIN ",
                                      " RIGHT JOIN ", " FULL JOIN ", " CROSS JOIN "};
    static const char* opWords[] = {" UNION ", " UNION ALL ", " INTERSECT ", " MINUS "};
    std::string out;
    for (std::size_t i = 0; i < cores.size(); ++i) {
        // ops[i - 1] links core i to the core before it, so `ops` needs at least cores.size() - 1
        // entries.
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
        // FROM is always written, even when `from` is empty.
        out += " FROM ";
        for (std::size_t k = 0; k < c.from.size(); ++k) {
            const TableRef& f = c.from[k];
            // The first table's join kind is never printed. Each later table is preceded by the
            // words for its own kind: [a Comma, b Left ON c] prints "a LEFT JOIN b ON c".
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
            if (!f.using_.empty())
                out += " USING (" + joined(f.using_) + ")";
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
    // ORDER BY and FOR UPDATE belong to the whole compound query, so they are printed once, after
    // the last core.
    if (!orderBy.empty()) {
        out += " ORDER BY ";
        for (std::size_t k = 0; k < orderBy.size(); ++k) {
            if (k)
                out += ", ";
            out += orderBy[k].expr->toString();
            if (orderBy[k].descending)
                out += " DESC";
            // An unset nullsFirst prints nothing. true and false print NULLS FIRST and NULLS LAST.
            if (orderBy[k].nullsFirst)
                out += *orderBy[k].nullsFirst ? " NULLS FIRST" : " NULLS LAST";
        }
    }
    if (forUpdate)
        out += " FOR UPDATE";
    return out;
}

// Source spans and texts as written (result column names, view texts) are not part
// of the tree's meaning and are left out of the comparisons; so are the parentheses
// written around an operand, which the printer puts wherever precedence may need them.
// Only a function's own parentheses change what a name means.
bool Expr::sameAs(const Expr& o) const {
    // Every scalar field is compared whatever the kind. Two nodes therefore differ if a field
    // their kind does not use was set differently.
    return kind == o.kind && text == o.text && unit == o.unit && name == o.name && negated == o.negated &&
           distinct == o.distinct && outerJoin == o.outerJoin && hasOperand == o.hasOperand &&
           hasElse == o.hasElse && (kind != ExprKind::Function || parenthesized == o.parenthesized) &&
           sameExprs(args, o.args) && same(subquery, o.subquery);
}

// Select items are compared by expression and alias only, so sourceText never affects the result.
// `ops` is compared as one whole vector.
bool Select::sameAs(const Select& o) const {
    auto sameItem = [](const SelectItem& a, const SelectItem& b) {
        return same(a.expr, b.expr) && a.alias == b.alias;
    };
    auto sameRef = [](const TableRef& a, const TableRef& b) {
        return a.name == b.name && same(a.subquery, b.subquery) && a.alias == b.alias && a.join == b.join &&
               same(a.on, b.on) && a.using_ == b.using_;
    };
    auto sameCore = [&](const SelectCore& a, const SelectCore& b) {
        return a.distinct == b.distinct && sameList(a.items, b.items, sameItem) &&
               sameList(a.from, b.from, sameRef) && same(a.where, b.where) &&
               sameExprs(a.groupBy, b.groupBy) && same(a.having, b.having);
    };
    auto sameOrder = [](const OrderItem& a, const OrderItem& b) {
        return same(a.expr, b.expr) && a.descending == b.descending && a.nullsFirst == b.nullsFirst;
    };
    return sameList(cores, o.cores, sameCore) && ops == o.ops && sameList(orderBy, o.orderBy, sameOrder) &&
           forUpdate == o.forUpdate;
}

// VARCHAR2, CHAR and RAW always print a length, even 0. NUMBER prints precision only when size >
// 0, and scale only together with it: NUMBER(10,2). Every other type prints its bare name, such as
// DATE.
std::string ColumnDef::typeText() const {
    if (type == "VARCHAR2" || type == "CHAR" || type == "RAW")
        return type + "(" + std::to_string(size) + ")";
    if (type == "NUMBER" && size > 0) {
        if (scale)
            return "NUMBER(" + std::to_string(size) + "," + std::to_string(*scale) + ")";
        return "NUMBER(" + std::to_string(size) + ")";
    }
    return type;
}

// The clauses follow a fixed order: identity, DEFAULT, NOT NULL, constraint name, PRIMARY KEY,
// UNIQUE.
std::string ColumnDef::toString() const {
    std::string out = sql::toString(name) + " " + typeText();
    if (identity)
        out += " GENERATED BY DEFAULT ON NULL AS IDENTITY";
    if (defaultValue)
        out += " DEFAULT " + defaultValue->toString();
    // NOT NULL is left out next to PRIMARY KEY, which already implies it in SQL.
    if (notNull && !primaryKey)
        out += " NOT NULL";
    // The constraint name is printed only before an inline PRIMARY KEY or UNIQUE. A name set
    // without either flag does not appear in the output.
    if ((primaryKey || unique) && constraintName)
        out += " CONSTRAINT " + sql::toString(*constraintName);
    if (primaryKey)
        out += " PRIMARY KEY";
    if (unique)
        out += " UNIQUE";
    return out;
}

// The default expression is compared deeply. All other fields are compared by value.
bool ColumnDef::sameAs(const ColumnDef& o) const {
    return name == o.name && type == o.type && size == o.size && scale == o.scale && notNull == o.notNull &&
           primaryKey == o.primaryKey && unique == o.unique && identity == o.identity &&
           same(defaultValue, o.defaultValue) && constraintName == o.constraintName;
}

std::string TableConstraint::toString() const {
    // The optional name becomes a "CONSTRAINT name " prefix in front of every kind.
    std::string out = name ? "CONSTRAINT " + sql::toString(*name) + " " : "";
    switch (kind) {
    case Kind::PrimaryKey:
        return out + "PRIMARY KEY (" + joined(columns) + ")";
    case Kind::Unique:
        return out + "UNIQUE (" + joined(columns) + ")";
    case Kind::Check:
        // A CHECK constraint needs a non-null `check`.
        return out + "CHECK (" + check->toString() + ")";
    case Kind::ForeignKey:
        out += "FOREIGN KEY (" + joined(columns) + ") REFERENCES " + sql::toString(refTable);
        // REFERENCES may omit the column list, in which case only the table is printed.
        if (!refColumns.empty())
            out += " (" + joined(refColumns) + ")";
        return out;
    }
    // Reached only for an out-of-range kind, which prints just the prefix.
    return out;
}

bool TableConstraint::sameAs(const TableConstraint& o) const {
    // All fields are compared regardless of kind, so an unused field set on one side makes the
    // constraints differ.
    return kind == o.kind && name == o.name && columns == o.columns && same(check, o.check) &&
           refTable == o.refTable && refColumns == o.refColumns;
}

// target, alias and WHERE texts are built once for every kind, even the kinds that do not use
// them.
std::string SqlStatement::toString() const {
    const std::string target = sql::toString(table);
    const std::string aliasText = alias ? " " + sql::toString(*alias) : "";
    const std::string whereText = where ? " WHERE " + where->toString() : "";
    // The password is wrapped in double quotes, so it reads back as a quoted identifier.
    auto identifiedBy = [&] { return " IDENTIFIED BY \"" + password + "\""; };
    switch (kind) {
    case StatementKind::Select:
        return select->toString();
    case StatementKind::Insert: {
        std::string out = "INSERT INTO " + target + aliasText;
        if (!columns.empty())
            out += " (" + joined(columns) + ")";
        // A source query takes precedence: when `select` is set, `values` is not printed.
        if (select)
            return out + " " + select->toString();
        // Each row gets its own VALUES clause, so two rows print "VALUES (1) VALUES (2)".
        for (const auto& row : values) {
            out += " VALUES (";
            for (std::size_t i = 0; i < row.size(); ++i)
                out += (i ? ", " : "") + row[i]->toString();
            out += ")";
        }
        return out;
    }
    case StatementKind::Update: {
        std::string out = "UPDATE " + target + aliasText + " SET ";
        for (std::size_t i = 0; i < assignments.size(); ++i)
            out += (i ? ", " : "") + sql::toString(assignments[i].first) + " = " +
                   assignments[i].second->toString();
        return out + whereText;
    }
    case StatementKind::Delete:
        return "DELETE FROM " + target + aliasText + whereText;
    case StatementKind::CreateTable: {
        std::string out = std::string("CREATE ") + (temporary ? "GLOBAL TEMPORARY " : "") + "TABLE " + target;
        // CREATE TABLE ... AS SELECT returns before any column definitions or constraints are
        // printed.
        if (select)
            return out + " AS " + select->toString();
        out += " (";
        // `first` is shared by both loops, so constraints follow the column definitions inside one
        // parenthesised list.
        bool first = true;
        for (const auto& c : columnDefs) {
            out += (first ? "" : ", ") + c.toString();
            first = false;
        }
        for (const auto& c : constraints) {
            out += (first ? "" : ", ") + c.toString();
            first = false;
        }
        out += ")";
        // A temporary table without preserveRows prints ON COMMIT DELETE ROWS. preserveRows prints
        // PRESERVE ROWS whether or not the table is temporary.
        if (temporary || preserveRows)
            out += preserveRows ? " ON COMMIT PRESERVE ROWS" : " ON COMMIT DELETE ROWS";
        return out;
    }
    case StatementKind::DropTable:
        return "DROP TABLE " + target + (cascade ? " CASCADE CONSTRAINTS" : "");
    case StatementKind::TruncateTable:
        return "TRUNCATE TABLE " + target;
    case StatementKind::AlterTable: {
        std::string out = "ALTER TABLE " + target;
        // The action is chosen by exact string match. Any alterAction other than the two handled
        // here prints as an ADD (...) column list.
        if (alterAction == "DROP COLUMN")
            return out + " DROP COLUMN " + joined(dropColumns);
        if (alterAction == "ADD CONSTRAINT")
            return out + " ADD " + constraints.front().toString();
        out += " ADD (";
        for (std::size_t i = 0; i < columnDefs.size(); ++i)
            out += (i ? ", " : "") + columnDefs[i].toString();
        return out + ")";
    }
    case StatementKind::CreateView: {
        // The view body is printed from the parsed `select` tree, not from viewText.
        std::string out = std::string("CREATE ") + (orReplace ? "OR REPLACE " : "") + "VIEW " + target;
        if (!columns.empty())
            out += " (" + joined(columns) + ")";
        return out + " AS " + select->toString();
    }
    case StatementKind::DropView:
        return "DROP VIEW " + target;
    case StatementKind::CreateIndex: {
        std::string out = std::string("CREATE ") + (unique ? "UNIQUE " : "") + "INDEX " +
                          sql::toString(indexName) + " ON " + target + " (";
        for (std::size_t i = 0; i < columns.size(); ++i)
            out += (i ? ", " : "") + sql::toString(columns[i]) + (descending[i] ? " DESC" : "");
        return out + ")";
    }
    case StatementKind::DropIndex:
        return "DROP INDEX " + sql::toString(indexName);
    case StatementKind::CreateSequence:
        // The defaults start = 1 and increment = 1 print as "1" through numberText.
        return "CREATE SEQUENCE " + target + " START WITH " + numberText(start) + " INCREMENT BY " +
               numberText(increment);
    case StatementKind::DropSequence:
        return "DROP SEQUENCE " + target;
    case StatementKind::CreateUser:
        return "CREATE USER " + target + identifiedBy();
    case StatementKind::AlterUser:
        return "ALTER USER " + target + identifiedBy();
    case StatementKind::DropUser:
        return "DROP USER " + target + (cascade ? " CASCADE" : "");
    case StatementKind::Commit:
        return "COMMIT";
    case StatementKind::Rollback:
        return "ROLLBACK";
    case StatementKind::AlterSession: {
        std::string out = "ALTER SESSION SET";
        // ALTER SESSION reuses `assignments` as setting and value pairs.
        for (const auto& [setting, value] : assignments)
            out += " " + sql::toString(setting) + " = " + value->toString();
        return out;
    }
    case StatementKind::Grant:
    case StatementKind::Revoke: {
        const bool grant = kind == StatementKind::Grant;
        std::string out = (grant ? "GRANT " : "REVOKE ") + privilegeList(privileges);
        // An empty `table` means a system privilege or a role, which has no ON clause.
        if (!table.empty())
            out += " ON " + target;
        out += (grant ? " TO " : " FROM ") + joined(grantees);
        // withOption holds a single word, so GRANT prints WITH GRANT OPTION.
        if (withOption)
            out += " WITH " + sql::toString(*withOption) + " OPTION";
        return out;
    }
    case StatementKind::CreateRole:
        // An empty password means the IDENTIFIED BY clause is left out.
        return "CREATE ROLE " + target + (password.empty() ? "" : identifiedBy());
    case StatementKind::DropRole:
        return "DROP ROLE " + target;
    case StatementKind::SetRole:
        // SET ROLE names no user. DEFAULT ROLE takes its user from `table`.
        return "SET ROLE " + roleList(roleChoice, roles);
    case StatementKind::AlterUserDefaultRole:
        return "ALTER USER " + target + " DEFAULT ROLE " + roleList(roleChoice, roles);
    }
    // Reached only for a kind value outside the enumerators.
    return {};
}

// Every field is compared regardless of kind, except viewText, the sub-query as written, which is
// left out like the other source texts. INSERT rows, assignments, column definitions and
// constraints must match in order.
bool SqlStatement::sameAs(const SqlStatement& o) const {
    auto sameRow = [](const std::vector<ExprPtr>& a, const std::vector<ExprPtr>& b) {
        return sameExprs(a, b);
    };
    auto sameAssignment = [](const std::pair<Identifier, ExprPtr>& a,
                             const std::pair<Identifier, ExprPtr>& b) {
        return a.first == b.first && same(a.second, b.second);
    };
    auto sameDef = [](const ColumnDef& a, const ColumnDef& b) { return a.sameAs(b); };
    auto sameConstraint = [](const TableConstraint& a, const TableConstraint& b) { return a.sameAs(b); };
    return kind == o.kind && same(select, o.select) && table == o.table && alias == o.alias &&
           columns == o.columns && sameList(values, o.values, sameRow) &&
           sameList(assignments, o.assignments, sameAssignment) && same(where, o.where) &&
           sameList(columnDefs, o.columnDefs, sameDef) &&
           sameList(constraints, o.constraints, sameConstraint) && descending == o.descending &&
           orReplace == o.orReplace && temporary == o.temporary && preserveRows == o.preserveRows &&
           unique == o.unique && ifExists == o.ifExists && cascade == o.cascade && indexName == o.indexName &&
           password == o.password && start == o.start && increment == o.increment &&
           alterAction == o.alterAction && dropColumns == o.dropColumns && privileges == o.privileges &&
           grantees == o.grantees && withOption == o.withOption && roleChoice == o.roleChoice &&
           roles == o.roles;
}

} // namespace kdb::sql
