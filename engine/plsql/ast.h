// The tree of a PL/SQL unit: anonymous blocks, procedures, functions and packages.
// Names of variables are resolved while parsing (declarations come before use), so
// a variable reference is a slot number; calls are resolved when they first run.
#pragma once

#include "engine/kdb.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kdb::plsql {

enum class VarType { Any, Number, Text, Date, Boolean, Record };

struct Expr;
struct Stmt;
struct Routine;
using ExprPtr = std::unique_ptr<Expr>;
using StmtPtr = std::unique_ptr<Stmt>;

// Where a variable lives: a slot of the running routine, or of the package's
// per-session state.
struct VarRef {
    bool package = false;
    int slot = -1;
    std::string field;           // a record's field (cursor loop variable), upper case
    VarType type = VarType::Any; // declared type, for conversion on assignment
    int size = 0;                // VARCHAR2(n)
    std::string bind;            // a bind of the block (SELECT ... INTO :name)
};

// SQL text taken from the source with every PL/SQL variable turned into a bind
// (`:PLV_n`); the block's own binds keep their names.
struct SqlText {
    std::string text;
    std::vector<std::pair<std::string, VarRef>> variables; // bind name -> variable
    std::vector<std::string> hostBinds;                    // binds of the block used here
};

struct Expr {
    enum class Kind { Literal, Var, Bind, Neg, Not, Binary, IsNull, Call, Sql };
    Kind kind = Kind::Literal;
    int line = 1, column = 1;
    Value value;                       // Literal
    bool boolean = false;              // Literal TRUE/FALSE (value 1/0)
    VarRef var;                        // Var
    std::string name;                  // Bind name, Binary operator, Call's dotted name (upper case)
    std::vector<std::string> parts;    // Call name parts
    std::vector<ExprPtr> args;         // operands / arguments
    std::vector<std::string> argNames; // named notation: "" for positional
    bool negated = false;              // IS NOT NULL
    bool hasParens = false;            // Call written with an argument list
    std::unique_ptr<SqlText> sql;      // Sql: evaluated as SELECT <text> FROM DUAL

    std::string toString() const;
};

struct VarDecl {
    std::string name;
    VarType type = VarType::Any;
    int size = 0; // VARCHAR2(n)
    bool constant = false;
    ExprPtr init;
    int slot = -1;
    int line = 1;
};

struct Handler {
    std::vector<std::string> names; // OTHERS, NO_DATA_FOUND, TOO_MANY_ROWS, DUP_VAL_ON_INDEX...
    std::vector<StmtPtr> body;
};

struct Block {
    std::vector<VarDecl> decls;
    std::vector<StmtPtr> body;
    std::vector<Handler> handlers;
};

struct Stmt {
    enum class Kind {
        Null,
        Assign,
        If,
        Sql,
        SelectInto,
        Call,
        Raise,
        Commit,
        Rollback,
        Return,
        Block,
        Loop,
        While,
        ForRange,
        ForQuery,
        Exit,
        ExecuteImmediate
    };
    Kind kind = Kind::Null;
    int line = 1, column = 1;

    VarRef target;          // Assign, loop variable
    std::string bindTarget; // Assign to a block bind (:name := ...)
    ExprPtr expr;           // Assign value, Return value, Call (a Call expression), Exit WHEN, While cond
    ExprPtr expr2;          // ForRange upper bound
    std::vector<std::pair<ExprPtr, std::vector<StmtPtr>>> branches; // If: cond -> body
    std::vector<StmtPtr> elseBody;                                  // If else / loop body
    std::unique_ptr<SqlText> sql;                                   // Sql, SelectInto, ForQuery
    std::vector<VarRef> into;                                       // SelectInto targets
    std::vector<ExprPtr> usingArgs;                                 // ExecuteImmediate USING
    std::unique_ptr<Block> block;                                   // Block
    std::string exception;                                          // Raise: a named exception, "" re-raises
    bool reverse = false;                                           // FOR ... IN REVERSE

    std::string toString() const;
};

struct Param {
    enum class Mode { In, Out, InOut };
    std::string name;
    Mode mode = Mode::In;
    VarType type = VarType::Any;
    ExprPtr defaultValue;
    int slot = -1;
};

// A procedure, a function or an anonymous block.
struct Routine {
    std::string owner;   // schema; "" for an anonymous block
    std::string package; // "" when standalone
    std::string name;    // "" for an anonymous block
    bool isFunction = false;
    VarType returnType = VarType::Any;
    std::vector<Param> params;
    std::unique_ptr<Block> body; // null for a declaration in a package header
    int slotCount = 0;
    int firstLine = 1;

    std::string qualifiedName() const; // OWNER.PACKAGE.NAME or OWNER.NAME
};

// A package: its header and body compiled together.
struct Package {
    std::string owner, name;
    std::vector<VarDecl> variables; // header's, then the body's
    int slotCount = 0;
    std::map<std::string, std::unique_ptr<Routine>> routines; // by upper-case name
    std::map<std::string, bool> published;                    // names the header declares
    std::unique_ptr<Block> init;                              // the body's initialisation part
    int initSlots = 0;
    std::string specSource, bodySource; // as compiled, to notice replacements
};

// What a CREATE statement defines.
struct UnitHeader {
    std::string type; // PROCEDURE, FUNCTION, PACKAGE, PACKAGE BODY
    std::string owner, name;
    std::string source; // from the unit's keyword to its end, as stored
};

} // namespace kdb::plsql
