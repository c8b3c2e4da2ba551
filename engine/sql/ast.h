// The syntax tree of the Oracle-dialect SQL the engine accepts. Every node can print
// itself back as SQL (toString) and compare itself with another tree (sameAs: the same
// tree, whatever the spacing and case it was written in), which keeps round-trip tests
// short: parse, print, parse again, compare.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kdb::sql {

// A name as written: unquoted names are already folded to upper case.
struct Identifier {
    std::string name;
    bool quoted = false;
    bool operator==(const Identifier&) const = default;
};

std::string toString(const Identifier& id);
std::string toString(const std::vector<Identifier>& dotted);

struct Select;
struct Expr;
using ExprPtr = std::unique_ptr<Expr>;

enum class ExprKind {
    Number, // text = literal as written
    String, // text = value ('' is NULL, as in Oracle)
    Null,
    Bind,     // text = upper-case name
    Name,     // dotted name: column, pseudo-column (SYSDATE, USER, ROWNUM), seq.NEXTVAL, stored function
    Star,     // * or qualifier.* (in select lists and COUNT(*))
    Unary,    // text = "-", "+", "NOT"
    Binary,   // text = "+", "-", "*", "/", "||", "=", "<>", "<", "<=", ">", ">=", "AND", "OR"
    Function, // name = dotted name; args; distinct; LISTAGG's WITHIN GROUP ordering is the
              // orderBy of `subquery` (a Select without cores); TRIM(LEADING|TRAILING|BOTH
              // [c] FROM s) has unit = the mode, args = s [, c]
    Case,     // args: [operand?] when1, then1, ..., [else]; flags: hasOperand, hasElse
    Like,     // args: subject, pattern, [escape]; negated
    In,       // args: subject, list...; or subject + subquery; negated
    Between,  // args: subject, low, high; negated
    IsNull,   // args: subject; negated
    Exists,   // subquery
    Subquery, // scalar sub-query
    Interval, // text = amount, unit = DAY | HOUR | MINUTE | SECOND | MONTH | YEAR
    List,     // parenthesised list, used as IN's right side when it holds several items
};

struct Expr {
    ExprKind kind;
    std::string text;
    std::string unit;
    std::vector<Identifier> name;
    std::vector<ExprPtr> args;
    std::unique_ptr<Select> subquery;
    bool negated = false;
    bool distinct = false;
    bool outerJoin = false; // column marked with (+)
    bool hasOperand = false;
    bool hasElse = false;
    bool parenthesized = false; // Function written with parentheses (a dotted name without them is a Name)
    std::size_t begin = 0, end = 0; // source span, for result column names

    explicit Expr(ExprKind k) : kind(k) {}
    ~Expr();
    ExprPtr clone() const;
    std::string toString() const;
    bool sameAs(const Expr& other) const;
};

enum class JoinKind { Comma, Inner, Left, Right, Full, Cross };

struct TableRef {
    std::vector<Identifier> name; // [schema.]table, empty for a sub-query
    std::unique_ptr<Select> subquery;
    std::optional<Identifier> alias;
    JoinKind join = JoinKind::Comma; // how it joins the items before it
    ExprPtr on;
    std::vector<Identifier> using_; // JOIN ... USING (cols)

    TableRef clone() const;
};

struct SelectItem {
    ExprPtr expr; // Star for * and t.*
    std::optional<Identifier> alias;
    std::string sourceText; // as written, for the column name of an expression
};

struct OrderItem {
    ExprPtr expr;
    bool descending = false;
    std::optional<bool> nullsFirst;
};

struct SelectCore {
    bool distinct = false;
    std::vector<SelectItem> items;
    std::vector<TableRef> from;
    ExprPtr where;
    std::vector<ExprPtr> groupBy;
    ExprPtr having;
};

enum class SetOp { Union, UnionAll, Intersect, Minus };

struct Select {
    std::vector<SelectCore> cores; // cores[i] joins cores[i-1] through ops[i-1]
    std::vector<SetOp> ops;
    std::vector<OrderItem> orderBy;
    bool forUpdate = false;

    ~Select();
    std::unique_ptr<Select> clone() const;
    std::string toString() const;
    bool sameAs(const Select& other) const;
};

struct ColumnDef {
    Identifier name;
    std::string type; // NUMBER, VARCHAR2, CHAR, DATE, CLOB, BLOB, INTEGER...
    int size = 0;     // length or precision
    std::optional<int> scale;
    bool notNull = false;
    bool primaryKey = false;
    bool unique = false;
    bool identity = false; // GENERATED [BY DEFAULT [ON NULL]] AS IDENTITY
    ExprPtr defaultValue;
    std::optional<Identifier> constraintName; // of the inline PRIMARY KEY / UNIQUE
    std::string typeText() const;             // "VARCHAR2(10)"
    std::string toString() const;
    bool sameAs(const ColumnDef& other) const;
};

struct TableConstraint {
    enum class Kind { PrimaryKey, Unique, Check, ForeignKey } kind = Kind::PrimaryKey;
    std::optional<Identifier> name;
    std::vector<Identifier> columns;
    ExprPtr check;
    std::vector<Identifier> refTable;
    std::vector<Identifier> refColumns;

    std::string toString() const;
    bool sameAs(const TableConstraint& other) const;
};

enum class StatementKind {
    Select,
    Insert,
    Update,
    Delete,
    CreateTable,
    DropTable,
    TruncateTable,
    AlterTable,
    CreateView,
    DropView,
    CreateIndex,
    DropIndex,
    CreateSequence,
    DropSequence,
    CreateUser,
    AlterUser,
    DropUser,
    Commit,
    Rollback,
    AlterSession, // NLS_DATE_LANGUAGE is honoured; other settings are fixed (territory Brazil)
    // Roles and grants: the procedural half runs them.
    Grant,
    Revoke,
    CreateRole,
    DropRole,
    SetRole,
    AlterUserDefaultRole,
};

// Which roles SET ROLE enables, or ALTER USER ... DEFAULT ROLE names.
enum class RoleChoice { List, None, All, AllExcept };

struct RoleItem {
    Identifier name;
    std::optional<std::string> password; // SET ROLE name IDENTIFIED BY password
    bool operator==(const RoleItem&) const = default;
};

struct SqlStatement {
    StatementKind kind = StatementKind::Select;
    std::unique_ptr<Select> select; // SELECT, INSERT ... SELECT, CREATE VIEW
    std::vector<Identifier> table;  // target of DML/DDL
    std::optional<Identifier> alias;
    std::vector<Identifier> columns;          // INSERT columns, view column names, index columns
    std::vector<std::vector<ExprPtr>> values; // INSERT VALUES rows
    std::vector<std::pair<Identifier, ExprPtr>> assignments; // UPDATE SET, ALTER SESSION SET
    ExprPtr where;
    std::vector<ColumnDef> columnDefs; // CREATE TABLE, ALTER TABLE ADD
    std::vector<TableConstraint> constraints;
    std::vector<bool> descending; // per index column
    bool orReplace = false;
    bool temporary = false;    // GLOBAL TEMPORARY
    bool preserveRows = false; // ON COMMIT PRESERVE ROWS
    bool unique = false;       // CREATE UNIQUE INDEX
    bool ifExists = false;
    bool cascade = false;
    std::vector<Identifier> indexName;
    std::string password;            // CREATE/ALTER USER ... IDENTIFIED BY
    double start = 1, increment = 1; // CREATE SEQUENCE
    std::string viewText;            // the sub-query of CREATE VIEW as written
    std::string alterAction;         // ADD | MODIFY | DROP COLUMN | ADD CONSTRAINT
    std::vector<Identifier> dropColumns;
    // GRANT / REVOKE: each privilege or role word by word ("CREATE SESSION"), the object
    // after ON in `table` (empty for system privileges and roles), the grantees after
    // TO / FROM and the name of WITH ... OPTION.
    std::vector<std::vector<Identifier>> privileges;
    std::vector<Identifier> grantees;
    std::optional<Identifier> withOption;
    // SET ROLE, ALTER USER ... DEFAULT ROLE (the user in `table`): the roles named,
    // or with AllExcept the roles left out.
    RoleChoice roleChoice = RoleChoice::List;
    std::vector<RoleItem> roles;

    // The statement as SQL the parser reads back to the same tree. A password is
    // printed as the quoted identifier it was given as.
    std::string toString() const;
    bool sameAs(const SqlStatement& other) const;
};

} // namespace kdb::sql
