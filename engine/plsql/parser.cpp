/*
 * Turns PL/SQL source text into Routine and Package trees for the engine to run. The whole text is
 * tokenized up front with the SQL lexer. A recursive-descent Parser then walks the tokens with a
 * cursor, keeping a stack of name-to-slot scopes, and numbering each declared variable in the
 * Routine that routine_ points at. Expressions are parsed natively where possible; otherwise they
 * are copied as SQL text, with PL/SQL variables rewritten into PLV_n binds. The free functions at
 * the end build one Parser per text, and pass a package spec's variable map on to the body's
 * parser.
 */
#include "engine/plsql/parser.h"

#include "engine/front_door.h"
#include "engine/sql/lexer.h"

#include <charconv>
#include <set>
#include <unordered_map>

namespace kdb::plsql {

using sql::Token;
using sql::TokenKind;

namespace {

// What a scope records per name. The type is kept here as well as in ref because declare() stores
// Record as Any in ref.type, and readers still need to know that the name is a record whose field
// must be named.
struct VarInfo {
    VarRef ref;
    VarType type = VarType::Any;
};

// Reports the token's line and column; an End token is shown as end-of-file whatever `what` says.
Error syntaxError(const Token& t, const std::string& what) {
    return oraError(ora::PlsqlCompilation,
                    "line " + std::to_string(t.line) + ", column " + std::to_string(t.column) +
                        ":\nPLS-00103: Encountered the symbol \"" +
                        (t.kind == TokenKind::End ? std::string("end-of-file") : what) + "\"");
}

// declare() writes to routine_->slotCount, so routine_ must point at a live Routine whenever a
// variable or parameter is declared.
class Parser {
public:
    // text_ is a view, so the caller's text must outlive the Parser; sqlText() and createHeader()
    // slice it for their output.
    Parser(std::string_view text) : text_(text), toks_(sql::tokenize(text)) {}

    // --- units ---------------------------------------------------------------------

    std::unique_ptr<Routine> anonymous(bool jobVariables) {
        auto r = std::make_unique<Routine>();
        // Every slot declared while this block is parsed is counted in r.
        routine_ = r.get();
        scopes_.emplace_back();
        // These names are declared in an outer scope before the block's own scope, so they take
        // slots 0, 1 and 2 and a DECLARE section can shadow them.
        if (jobVariables) {
            declare("JOB", VarType::Number);
            declare("NEXT_DATE", VarType::Date);
            declare("BROKEN", VarType::Boolean);
        }
        // block(true) makes the DECLARE keyword optional.
        r->body = block(true);
        // The closing ';' is optional, but nothing else may follow it.
        acceptOp(";");
        if (at().kind != TokenKind::End)
            throw syntaxError(at(), at().value);
        scopes_.pop_back();
        return r;
    }

    // The source starts at the FUNCTION or PROCEDURE keyword, with no CREATE prefix, and bodies
    // are allowed.
    std::unique_ptr<Routine> routineSource(const std::string& owner) {
        bool isFunction = acceptWord("FUNCTION");
        if (!isFunction)
            expectWord("PROCEDURE");
        auto r = subprogram(isFunction, owner, "", true);
        acceptOp(";");
        return r;
    }

    // Reads PACKAGE name IS|AS, then the declarations, then END with an optional name. Subprograms
    // are read without bodies and marked published.
    void packageSpec(Package& p) {
        expectWord("PACKAGE");
        dotted();
        if (!acceptWord("IS"))
            expectWord("AS");
        packageDeclarations(p, true);
        expectWord("END");
        // Consumes a trailing package name after END, if one is there.
        if (at().kind == TokenKind::Identifier && !at().isWord("END"))
            next();
        acceptOp(";");
    }

    // Body subprograms may replace the spec's entries. An optional BEGIN section becomes p.init,
    // and its slots are counted in a local Routine whose count is copied to p.initSlots.
    void packageBody(Package& p) {
        expectWord("PACKAGE");
        expectWord("BODY");
        dotted();
        if (!acceptWord("IS"))
            expectWord("AS");
        packageDeclarations(p, false);
        if (acceptWord("BEGIN")) {
            auto init = std::make_unique<Block>();
            Routine holder;
            // routine_ points at a stack object here, so it is cleared again once the section is
            // parsed.
            routine_ = &holder;
            scopes_.emplace_back();
            init->body = statements({"END", "EXCEPTION"});
            if (acceptWord("EXCEPTION"))
                init->handlers = handlers();
            scopes_.pop_back();
            p.init = std::move(init);
            p.initSlots = holder.slotCount;
            routine_ = nullptr;
        }
        expectWord("END");
        if (at().kind == TokenKind::Identifier)
            next();
        acceptOp(";");
    }

    // Positions a throwaway parser just before the package name; parsePackageSources uses this to
    // learn the name before the spec is parsed.
    void expectPackage() {
        expectWord("PACKAGE");
        acceptWord("BODY");
    }

    // Package-level names stay visible while the body is parsed.
    std::unordered_map<std::string, VarInfo> packageScope;

    // Only the header is parsed. The source is the text from the unit keyword to the end, with
    // trailing whitespace and '/' trimmed. For example, "CREATE OR REPLACE PROCEDURE p IS BEGIN
    // NULL; END;\n/" gives the source "PROCEDURE p IS BEGIN NULL; END;".
    UnitHeader createHeader(const std::string& defaultOwner) {
        UnitHeader h;
        expectWord("CREATE");
        if (acceptWord("OR"))
            expectWord("REPLACE");
        // Both markers are accepted only in this order; neither is recorded.
        acceptWord("EDITIONABLE");
        acceptWord("NONEDITIONABLE");
        std::size_t start = at().offset;
        if (acceptWord("PROCEDURE")) {
            h.type = "PROCEDURE";
        } else if (acceptWord("FUNCTION")) {
            h.type = "FUNCTION";
        } else if (acceptWord("PACKAGE")) {
            h.type = acceptWord("BODY") ? "PACKAGE BODY" : "PACKAGE";
        } else {
            throw syntaxError(at(), at().value);
        }
        auto parts = dotted();
        // A bare name takes defaultOwner, and owner.name splits. Three or more parts are a syntax
        // error.
        if (parts.size() == 1) {
            h.owner = defaultOwner;
            h.name = parts[0];
        } else if (parts.size() == 2) {
            h.owner = parts[0];
            h.name = parts[1];
        } else {
            throw syntaxError(at(), parts.back());
        }
        std::string_view rest = text_.substr(start);
        while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\n' || rest.back() == '\r' ||
                                 rest.back() == '\t' || rest.back() == '/'))
            rest.remove_suffix(1);
        h.source = std::string(rest);
        return h;
    }

    // Reads at least one name, then more after each '.', so "a.b.c" gives {"a","b","c"}.
    std::vector<std::string> dotted() {
        std::vector<std::string> parts;
        parts.push_back(name());
        while (at().isOp(".")) {
            next();
            parts.push_back(name());
        }
        return parts;
    }

private:
    // Lookahead past the end yields the last token instead of reading out of range; toks_ must not
    // be empty.
    const Token& at(std::size_t ahead = 0) const {
        std::size_t i = pos_ + ahead;
        return i < toks_.size() ? toks_[i] : toks_.back();
    }
    // Never steps past the last token, so loops that wait for the End token still stop.
    void next() {
        if (pos_ + 1 < toks_.size())
            ++pos_;
    }
    bool acceptWord(std::string_view w) {
        if (at().isWord(w)) {
            next();
            return true;
        }
        return false;
    }
    void expectWord(std::string_view w) {
        if (!acceptWord(w))
            throw syntaxError(at(), at().value);
    }
    bool acceptOp(std::string_view op) {
        if (at().isOp(op)) {
            next();
            return true;
        }
        return false;
    }
    void expectOp(std::string_view op) {
        if (!acceptOp(op))
            throw syntaxError(at(), at().value);
    }
    // Accepts plain and quoted identifiers; anything else is reported at the current token.
    std::string name() {
        const Token& t = at();
        if (t.kind != TokenKind::Identifier && t.kind != TokenKind::QuotedIdentifier)
            throw syntaxError(t, t.value);
        next();
        return t.value;
    }

    // --- scopes --------------------------------------------------------------------

    VarRef declare(const std::string& n, VarType type, int size = 0) {
        VarRef ref;
        ref.type = type == VarType::Record ? VarType::Any : type;
        ref.size = size;
        ref.slot = routine_->slotCount++;
        scopes_.back()[n] = VarInfo{ref, type};
        return ref;
    }

    // The innermost scope wins, then outer scopes, then package variables, so a local shadows a
    // package variable of the same name.
    const VarInfo* lookup(const std::string& n) const {
        for (auto it = scopes_.rbegin(); it != scopes_.rend(); ++it) {
            auto f = it->find(n);
            if (f != it->end())
                return &f->second;
        }
        auto f = packageScope.find(n);
        return f == packageScope.end() ? nullptr : &f->second;
    }

    // --- declarations --------------------------------------------------------------

    VarType typeSpec(int* size) {
        // [schema.]table.column%TYPE and friends read as untyped.
        auto parts = dotted();
        // %TYPE or %ROWTYPE: the attribute name is consumed, and the result is untyped with no
        // size.
        if (acceptOp("%")) {
            name();
            return VarType::Any;
        }
        const std::string& t = parts.back();
        VarType vt = VarType::Any;
        if (t == "NUMBER" || t == "INTEGER" || t == "PLS_INTEGER" || t == "BINARY_INTEGER" || t == "FLOAT" ||
            t == "DECIMAL" || t == "NUMERIC" || t == "INT" || t == "SMALLINT" || t == "NATURAL" ||
            t == "POSITIVE" || t == "SIMPLE_INTEGER")
            vt = VarType::Number;
        else if (t == "VARCHAR2" || t == "VARCHAR" || t == "CHAR" || t == "NVARCHAR2" || t == "CLOB" ||
                 t == "NCHAR" || t == "LONG" || t == "STRING")
            vt = VarType::Text;
        else if (t == "DATE" || t == "TIMESTAMP")
            vt = VarType::Date;
        else if (t == "BOOLEAN")
            vt = VarType::Boolean;
        if (acceptOp("(")) {
            if (at().kind == TokenKind::Number && size) {
                const std::string& digits = at().value;
                const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), *size);
                if (ec != std::errc() || end != digits.data() + digits.size())
                    throw syntaxError(at(), digits);
            }
            while (!at().isOp(")") && at().kind != TokenKind::End)
                next();
            expectOp(")");
        }
        return vt;
    }

    // Declarations of a block, up to BEGIN.
    void declarations(std::vector<VarDecl>& out) {
        for (;;) {
            const Token& t = at();
            if (t.isWord("BEGIN") || t.isWord("END") || t.kind == TokenKind::End)
                return;
            if (t.isWord("PRAGMA")) {
                while (!at().isOp(";") && at().kind != TokenKind::End)
                    next();
                expectOp(";");
                continue;
            }
            if (t.isWord("PROCEDURE") || t.isWord("FUNCTION") || t.isWord("CURSOR") || t.isWord("TYPE"))
                throw syntaxError(t, t.value);
            VarDecl d;
            d.line = t.line;
            d.name = name();
            // Exceptions take no slot and are not entered in any scope.
            if (acceptWord("EXCEPTION")) {
                // User-defined exceptions are raised by name and caught by OTHERS.
                expectOp(";");
                continue;
            }
            d.constant = acceptWord("CONSTANT");
            d.type = typeSpec(&d.size);
            if (acceptWord("NOT"))
                expectWord("NULL");
            // The initializer is parsed before declare() runs, so it cannot see its own variable.
            // A BOOLEAN target makes a SQL fallback yield 1/0.
            if (acceptOp(":=") || acceptWord("DEFAULT"))
                d.init = expression({";"}, d.type == VarType::Boolean);
            expectOp(";");
            d.slot = declare(d.name, d.type, d.size).slot;
            out.push_back(std::move(d));
        }
    }

    // routine_ stays null between initializers, and each initializer is parsed against a local
    // Routine that is dropped afterwards.
    void packageDeclarations(Package& p, bool header) {
        routine_ = nullptr;
        // Variable initialisers of a package run in the package's own frame.
        Routine holder;
        initHolder_ = &holder;
        declarationsForPackage(p, header);
        initHolder_ = nullptr;
    }

    // The spec marks each subprogram as published and stores it only if its key is new. The body
    // stores a subprogram when it has a body, or when the key is absent. So a body forward
    // declaration without a body never replaces the spec's entry, and a full definition always
    // does.
    void declarationsForPackage(Package& p, bool header) {
        for (;;) {
            const Token& t = at();
            if (t.isWord("BEGIN") || t.isWord("END") || t.kind == TokenKind::End)
                return;
            if (t.isWord("PROCEDURE") || t.isWord("FUNCTION")) {
                bool isFunction = t.isWord("FUNCTION");
                next();
                auto r = subprogram(isFunction, p.owner, p.name, !header);
                expectOp(";");
                std::string key = r->name;
                if (header) {
                    p.published[key] = true;
                    if (!p.routines.count(key))
                        p.routines[key] = std::move(r);
                } else if (r->body || !p.routines.count(key)) {
                    p.routines[key] = std::move(r);
                }
                continue;
            }
            if (t.isWord("PRAGMA")) {
                while (!at().isOp(";") && at().kind != TokenKind::End)
                    next();
                expectOp(";");
                continue;
            }
            VarDecl d;
            d.line = t.line;
            d.name = name();
            if (acceptWord("EXCEPTION")) {
                expectOp(";");
                continue;
            }
            d.constant = acceptWord("CONSTANT");
            d.type = typeSpec(&d.size);
            if (acceptWord("NOT"))
                expectWord("NULL");
            if (acceptOp(":=") || acceptWord("DEFAULT")) {
                // routine_ points at the throwaway holder only while the initializer is parsed.
                routine_ = initHolder_;
                d.init = expression({";"}, d.type == VarType::Boolean);
                routine_ = nullptr;
            }
            expectOp(";");
            VarRef ref;
            ref.package = true;
            ref.type = d.type;
            ref.size = d.size;
            // Package variables are numbered in the Package itself, so the spec and body parsers,
            // sharing *p, continue one sequence of slots.
            ref.slot = p.slotCount++;
            packageScope[d.name] = VarInfo{ref, d.type};
            d.slot = ref.slot;
            p.variables.push_back(std::move(d));
        }
    }

    // Parameters are declared in a new scope, taking slots of the new Routine. routine_ is saved
    // and restored so that the enclosing unit's counting resumes afterwards. The owner comes from
    // a two-part name only outside a package.
    std::unique_ptr<Routine> subprogram(bool isFunction, const std::string& owner, const std::string& package,
                                        bool allowBody) {
        auto r = std::make_unique<Routine>();
        r->owner = owner;
        r->package = package;
        r->isFunction = isFunction;
        r->firstLine = at().line;
        auto parts = dotted();
        r->name = parts.back();
        if (parts.size() == 2 && package.empty())
            r->owner = parts[0];
        Routine* saved = routine_;
        routine_ = r.get();
        scopes_.emplace_back();
        if (acceptOp("(")) {
            do {
                Param p;
                p.name = name();
                if (acceptWord("IN")) {
                    p.mode = acceptWord("OUT") ? Param::Mode::InOut : Param::Mode::In;
                } else if (acceptWord("OUT")) {
                    p.mode = Param::Mode::Out;
                }
                acceptWord("NOCOPY");
                p.type = typeSpec(nullptr);
                // A default is parsed before its parameter is declared, and it stops at ',' or ')'
                // at depth 0.
                if (acceptOp(":=") || acceptWord("DEFAULT"))
                    p.defaultValue = expression({",", ")"}, false);
                p.slot = declare(p.name, p.type).slot;
                r->params.push_back(std::move(p));
            } while (acceptOp(","));
            expectOp(")");
        }
        if (isFunction) {
            expectWord("RETURN");
            r->returnType = typeSpec(nullptr);
        }
        // These modifiers are consumed and not recorded.
        while (acceptWord("DETERMINISTIC") || acceptWord("PIPELINED") || acceptWord("PARALLEL_ENABLE") ||
               acceptWord("RESULT_CACHE")) {
        }
        if (acceptWord("AUTHID"))
            name();
        // Spec declarations pass allowBody false, so any IS/AS there is left for the caller and
        // fails at its expectOp(";").
        if (allowBody && (at().isWord("IS") || at().isWord("AS"))) {
            next();
            r->body = block(false);
            if (at().kind == TokenKind::Identifier)
                next(); // END name
        }
        scopes_.pop_back();
        routine_ = saved;
        return r;
    }

    // [DECLARE decls] BEGIN stmts [EXCEPTION handlers] END  (the END's name and ';' are the caller's)
    std::unique_ptr<Block> block(bool anonymous) {
        auto b = std::make_unique<Block>();
        scopes_.emplace_back();
        if (anonymous) {
            if (acceptWord("DECLARE"))
                declarations(b->decls);
        } else {
            declarations(b->decls);
        }
        expectWord("BEGIN");
        b->body = statements({"END", "EXCEPTION"});
        if (acceptWord("EXCEPTION"))
            b->handlers = handlers();
        expectWord("END");
        scopes_.pop_back();
        return b;
    }

    // Each WHEN a OR b THEN handler keeps its names as written, OTHERS included, and its body runs
    // up to END or the next WHEN.
    std::vector<Handler> handlers() {
        std::vector<Handler> hs;
        while (acceptWord("WHEN")) {
            Handler h;
            h.names.push_back(name());
            while (acceptWord("OR"))
                h.names.push_back(name());
            expectWord("THEN");
            h.body = statements({"END", "WHEN"});
            hs.push_back(std::move(h));
        }
        return hs;
    }

    // --- statements ----------------------------------------------------------------

    std::vector<StmtPtr> statements(std::initializer_list<std::string_view> stops) {
        std::vector<StmtPtr> out;
        for (;;) {
            const Token& t = at();
            if (t.kind == TokenKind::End)
                throw syntaxError(t, "");
            for (auto s : stops)
                if (t.isWord(s)) {
                    if (out.empty())
                        throw syntaxError(t, t.value);
                    return out;
                }
            out.push_back(statement());
        }
    }

    StmtPtr make(Stmt::Kind k, const Token& t) {
        auto s = std::make_unique<Stmt>();
        s->kind = k;
        s->line = t.line;
        s->column = t.column;
        return s;
    }

    // Labels are discarded: skip to the first '>', step over it, then take one more '>' if
    // present.
    StmtPtr statement() {
        while (at().isOp("<") && at(1).isOp("<")) { // <<label>>
            while (!at().isOp(">") && at().kind != TokenKind::End)
                next();
            next();
            acceptOp(">");
        }
        const Token t = at();
        if (t.isWord("BEGIN") || t.isWord("DECLARE")) {
            auto s = make(Stmt::Kind::Block, t);
            s->block = block(true);
            // A label after the nested block's END is consumed.
            if (at().kind == TokenKind::Identifier && !at().isWord("END"))
                next();
            expectOp(";");
            return s;
        }
        if (t.isWord("NULL")) {
            next();
            expectOp(";");
            return make(Stmt::Kind::Null, t);
        }
        if (t.isWord("IF"))
            return ifStatement();
        if (t.isWord("LOOP") || t.isWord("WHILE") || t.isWord("FOR"))
            return loop();
        if (t.isWord("EXIT")) {
            next();
            auto s = make(Stmt::Kind::Exit, t);
            if (acceptWord("WHEN"))
                s->expr = expression({";"}, true);
            expectOp(";");
            return s;
        }
        if (t.isWord("RETURN")) {
            next();
            auto s = make(Stmt::Kind::Return, t);
            if (!at().isOp(";"))
                s->expr = expression({";"}, routine_ && routine_->returnType == VarType::Boolean);
            expectOp(";");
            return s;
        }
        if (t.isWord("RAISE")) {
            next();
            auto s = make(Stmt::Kind::Raise, t);
            if (!at().isOp(";"))
                s->exception = dotted().back();
            expectOp(";");
            return s;
        }
        if (t.isWord("COMMIT") || t.isWord("ROLLBACK")) {
            next();
            acceptWord("WORK");
            auto s = make(t.isWord("COMMIT") ? Stmt::Kind::Commit : Stmt::Kind::Rollback, t);
            expectOp(";");
            return s;
        }
        if (t.isWord("SELECT") || t.isWord("WITH"))
            return selectInto();
        if (t.isWord("INSERT") || t.isWord("UPDATE") || t.isWord("DELETE") || t.isWord("MERGE") ||
            t.isWord("LOCK")) {
            auto s = make(Stmt::Kind::Sql, t);
            // DML is copied as SQL up to the ';' at depth 0, with variables rewritten into binds.
            s->sql = sqlText({}, false);
            expectOp(";");
            return s;
        }
        if (t.isWord("EXECUTE") && at(1).isWord("IMMEDIATE")) {
            next();
            next();
            auto s = make(Stmt::Kind::ExecuteImmediate, t);
            // The dynamic SQL expression stops at INTO or USING, and INTO is accepted only before
            // USING.
            s->expr = expression({";", "USING", "INTO"}, false);
            if (acceptWord("INTO")) {
                do
                    s->into.push_back(target());
                while (acceptOp(","));
            }
            if (acceptWord("USING")) {
                do {
                    acceptWord("IN");
                    s->usingArgs.push_back(expression({",", ";"}, false));
                } while (acceptOp(","));
            }
            expectOp(";");
            return s;
        }
        // Assignment to a host bind such as ":x := 1".
        if (t.kind == TokenKind::Bind && at(1).isOp(":=")) {
            next();
            next();
            auto s = make(Stmt::Kind::Assign, t);
            s->bindTarget = t.value;
            s->expr = expression({";"}, false);
            expectOp(";");
            return s;
        }
        if (t.kind == TokenKind::Identifier || t.kind == TokenKind::QuotedIdentifier) {
            // Assignment or procedure call.
            std::size_t start = pos_;
            // Scans ahead to tell "a.b := ..." from "a.b(...);", then rewinds so that target() or
            // call() reads the name again.
            auto parts = dotted();
            if (at().isOp(":=")) {
                pos_ = start;
                auto s = make(Stmt::Kind::Assign, t);
                // Only assignment to a whole BOOLEAN variable, not to a record field, is parsed as
                // a condition.
                const VarInfo* info = lookup(t.value);
                s->target = target();
                expectOp(":=");
                s->expr =
                    expression({";"}, info && info->type == VarType::Boolean && s->target.field.empty());
                expectOp(";");
                return s;
            }
            pos_ = start;
            auto s = make(Stmt::Kind::Call, t);
            // call(true) is used, so a name followed by '%' is not rejected here.
            s->expr = call(true);
            expectOp(";");
            return s;
        }
        throw syntaxError(t, t.value);
    }

    // A bind, or a declared variable with an optional .field; an unknown name raises PLS-00201.
    VarRef target() {
        const Token t = at();
        if (t.kind == TokenKind::Bind) {
            next();
            VarRef ref;
            ref.bind = t.value;
            return ref;
        }
        std::string n = name();
        const VarInfo* info = lookup(n);
        if (!info)
            throw oraError(ora::PlsqlCompilation,
                           "line " + std::to_string(t.line) + ", column " + std::to_string(t.column) +
                               ":\nPLS-00201: identifier '" + n + "' must be declared");
        VarRef ref = info->ref;
        if (acceptOp("."))
            ref.field = name();
        return ref;
    }

    StmtPtr ifStatement() {
        auto s = make(Stmt::Kind::If, at());
        expectWord("IF");
        for (;;) {
            // Each IF and ELSIF condition is parsed as a boolean.
            auto cond = expression({"THEN"}, true);
            expectWord("THEN");
            auto body = statements({"ELSIF", "ELSE", "END"});
            s->branches.emplace_back(std::move(cond), std::move(body));
            if (acceptWord("ELSIF"))
                continue;
            break;
        }
        if (acceptWord("ELSE"))
            s->elseBody = statements({"END"});
        expectWord("END");
        expectWord("IF");
        expectOp(";");
        return s;
    }

    // The loop body is stored in elseBody for every loop kind. A FOR loop opens its own scope, and
    // the loop variable is declared after its bounds or query are parsed, so these see only outer
    // names. The variable stays visible until END LOOP.
    StmtPtr loop() {
        const Token t = at();
        StmtPtr s;
        bool scoped = false;
        if (acceptWord("WHILE")) {
            s = make(Stmt::Kind::While, t);
            s->expr = expression({"LOOP"}, true);
        } else if (acceptWord("FOR")) {
            std::string var = name();
            expectWord("IN");
            scopes_.emplace_back();
            scoped = true;
            // A cursor FOR loop over "(SELECT ...)": the query text stops at the closing ')', and
            // the row variable is a Record whose fields are read as r.col.
            if (at().isOp("(")) {
                s = make(Stmt::Kind::ForQuery, t);
                next();
                s->sql = sqlText({}, false);
                expectOp(")");
                s->target = declare(var, VarType::Record);
            } else {
                s = make(Stmt::Kind::ForRange, t);
                s->reverse = acceptWord("REVERSE");
                s->expr = expression({".."}, false);
                expectOp("..");
                s->expr2 = expression({"LOOP"}, false);
                s->target = declare(var, VarType::Number);
            }
        } else {
            s = make(Stmt::Kind::Loop, t);
        }
        expectWord("LOOP");
        s->elseBody = statements({"END"});
        expectWord("END");
        expectWord("LOOP");
        // A label after END LOOP is consumed.
        if (at().kind == TokenKind::Identifier)
            next();
        expectOp(";");
        if (scoped)
            scopes_.pop_back();
        return s;
    }

    // The INTO list is cut out of the SQL by sqlText(); a SELECT without one raises PLS-00428.
    StmtPtr selectInto() {
        auto s = make(Stmt::Kind::SelectInto, at());
        s->sql = sqlText({}, true, &s->into);
        if (s->into.empty())
            throw oraError(ora::PlsqlCompilation,
                           "line " + std::to_string(s->line) + ", column " + std::to_string(s->column) +
                               ":\nPLS-00428: an INTO clause is expected in this SELECT statement");
        expectOp(";");
        return s;
    }

    // --- SQL text --------------------------------------------------------------------

    // Copies SQL from the current token to the closing ';' or ')' at depth 0, turning
    // variables into binds. With `selectInto` the INTO list is cut out into `into`.
    std::unique_ptr<SqlText> sqlText(std::set<std::string> stops, bool selectInto,
                                     std::vector<VarRef>* into = nullptr) {
        auto out = std::make_unique<SqlText>();
        int depth = 0;
        bool first = true;
        std::size_t prevEnd = std::string::npos;
        bool insertColumns = false, sawInsertInto = false;
        int insertDepth = -1;
        bool inSet = false;
        bool cutInto = selectInto;
        while (true) {
            const Token& t = at();
            if (t.kind == TokenKind::End)
                throw syntaxError(t, "");
            // This check runs before depth changes, so a ')' ends the text only when it closes
            // nothing opened inside it.
            if (depth == 0 && (t.isOp(";") || t.isOp(")")))
                break;
            if (depth == 0 && t.kind == TokenKind::Identifier && stops.count(t.value))
                break;
            if (t.isOp("("))
                ++depth;
            if (t.isOp(")"))
                --depth;
            // Copies whatever lies between the previous token and this one in the source.
            if (prevEnd != std::string::npos && t.offset > prevEnd)
                out->text.append(text_.substr(prevEnd, t.offset - prevEnd));
            prevEnd = t.offset + t.length;
            if (first && t.isWord("INSERT"))
                sawInsertInto = true;
            first = false;
            // "SELECT a INTO v FROM t" yields the text "SELECT a  FROM t" and into=[v]. The gap
            // before INTO was copied and a space is added, but nothing is copied between the
            // targets and FROM, because prevEnd is reset.
            if (cutInto && depth == 0 && t.isWord("INTO")) {
                next();
                do
                    into->push_back(target());
                while (acceptOp(","));
                cutInto = false;
                prevEnd = std::string::npos;
                out->text.push_back(' ');
                continue;
            }
            // After a leading INSERT, the first '(' seen before VALUES or SELECT opens the column
            // list, whose names stay as text. depth was already raised for this '(' and is lowered
            // before its ')' is tested, hence the strict "<".
            if (sawInsertInto && !insertColumns && t.isOp("(") && insertDepth < 0) {
                insertColumns = true;
                insertDepth = depth;
            } else if (insertColumns && t.isOp(")") && depth < insertDepth) {
                insertColumns = false;
                sawInsertInto = false;
            } else if (sawInsertInto && (t.isWord("VALUES") || t.isWord("SELECT"))) {
                sawInsertInto = false;
            }
            if (t.isWord("SET"))
                inSet = true;
            if (t.isWord("WHERE"))
                inSet = false;
            bool column = insertColumns;
            // Inside SET, a name right after SET or ',' and followed by '=' is a column. In "SET x
            // = x + 1" only the second x can become a bind.
            if (inSet && depth == 0 && at(1).isOp("=") && pos_ > 0 &&
                (toks_[pos_ - 1].isWord("SET") || toks_[pos_ - 1].isOp(",")))
                column = true;
            // Host binds are copied as written, and each distinct one is listed once in hostBinds.
            if (t.kind == TokenKind::Bind) {
                bool known = false;
                for (auto& b : out->hostBinds)
                    known = known || b == t.value;
                if (!known)
                    out->hostBinds.push_back(t.value);
                out->text.append(text_.substr(t.offset, t.length));
                next();
                continue;
            }
            // A name is left as text when it follows '.' (a qualified column), or precedes '(' (a
            // call) or '=>' (a named argument).
            if ((t.kind == TokenKind::Identifier || t.kind == TokenKind::QuotedIdentifier) && !column &&
                !(pos_ > 0 && toks_[pos_ - 1].isOp(".")) && !at(1).isOp("(") && !at(1).isOp("=>")) {
                const VarInfo* info = lookup(t.value);
                // A bare record name, with no field, is copied as text.
                if (info && (info->type != VarType::Record || at(1).isOp("."))) {
                    VarRef ref = info->ref;
                    if (info->type == VarType::Record) {
                        // Skips the name and '.', takes the field token as written, and moves
                        // prevEnd past it so the field is not copied again.
                        next();
                        next();
                        ref.field = at().value;
                        prevEnd = at().offset + at().length;
                    } else if (at(1).isOp(".")) {
                        // a table alias that happens to share a variable's name
                        out->text.append(text_.substr(t.offset, t.length));
                        next();
                        continue;
                    }
                    // Every occurrence gets a new bind, even of the same variable, so "x + x"
                    // gives :PLV_1 + :PLV_2.
                    std::string bind = "PLV_" + std::to_string(out->variables.size() + 1);
                    out->variables.emplace_back(bind, ref);
                    out->text += ":" + bind;
                    next();
                    continue;
                }
            }
            out->text.append(text_.substr(t.offset, t.length));
            next();
        }
        return out;
    }

    // --- expressions ---------------------------------------------------------------

    // Parses an expression natively when it can; otherwise keeps it as SQL text up to
    // one of `stops` at depth 0.
    ExprPtr expression(std::set<std::string> stops, bool condition) {
        std::size_t start = pos_;
        if (auto e = orExpr()) {
            const Token& t = at();
            bool stopped = t.kind == TokenKind::End ||
                           (t.kind == TokenKind::Operator && stops.count(t.value)) ||
                           (t.kind == TokenKind::Identifier && stops.count(t.value));
            if (stopped)
                return e;
        }
        pos_ = start;
        const Token first = at();
        std::set<std::string> sqlStops;
        // ';' and ')' are dropped because sqlText() already stops on them at depth 0.
        for (auto& s : stops)
            if (s != ";" && s != ")")
                sqlStops.insert(s);
        auto text = sqlText(sqlStops, false);
        auto e = std::make_unique<Expr>();
        e->kind = Expr::Kind::Sql;
        e->line = first.line;
        e->column = first.column;
        // The text appears twice, so "x LIKE 'a%'" becomes "CASE WHEN :PLV_1 LIKE 'a%' THEN 1 WHEN
        // NOT (:PLV_1 LIKE 'a%') THEN 0 END". When neither test holds, the result is NULL.
        if (condition)
            text->text = "CASE WHEN " + text->text + " THEN 1 WHEN NOT (" + text->text + ") THEN 0 END";
        e->boolean = condition;
        e->sql = std::move(text);
        return e;
    }

    // The native expression parsers below return nullptr where the expression needs the
    // SQL front end (LIKE, IN, CASE, sub-queries...): expression() then reads it as SQL.
    ExprPtr binary(std::string op, ExprPtr l, ExprPtr r, const Token& t) {
        // A null operand from an unsupported sub-expression makes the whole result null, which
        // passes the fallback up to expression().
        if (!l || !r)
            return nullptr;
        auto e = std::make_unique<Expr>();
        e->kind = Expr::Kind::Binary;
        e->name = std::move(op);
        e->line = t.line;
        e->column = t.column;
        e->args.push_back(std::move(l));
        e->args.push_back(std::move(r));
        return e;
    }

    // Precedence, lowest first: OR, AND, NOT, comparison, + - ||, * /, unary sign, primary. Each
    // binary level associates to the left.
    ExprPtr orExpr() {
        auto l = andExpr();
        while (l && at().isWord("OR")) {
            const Token t = at();
            next();
            l = binary("OR", std::move(l), andExpr(), t);
        }
        return l;
    }
    ExprPtr andExpr() {
        auto l = notExpr();
        while (l && at().isWord("AND")) {
            const Token t = at();
            next();
            l = binary("AND", std::move(l), notExpr(), t);
        }
        return l;
    }
    ExprPtr notExpr() {
        if (at().isWord("NOT")) {
            const Token t = at();
            next();
            auto inner = notExpr();
            if (!inner)
                return nullptr;
            auto e = std::make_unique<Expr>();
            e->kind = Expr::Kind::Not;
            e->line = t.line;
            e->column = t.column;
            e->args.push_back(std::move(inner));
            return e;
        }
        return comparison();
    }
    // Allows at most one comparison, without chaining; the spellings !=, ^= and ~= are all stored
    // as "<>".
    ExprPtr comparison() {
        auto l = additive();
        if (!l)
            return nullptr;
        const Token t = at();
        if (t.kind == TokenKind::Operator &&
            (t.value == "=" || t.value == "<>" || t.value == "!=" || t.value == "^=" || t.value == "~=" ||
             t.value == "<" || t.value == ">" || t.value == "<=" || t.value == ">=")) {
            next();
            std::string op = t.value == "!=" || t.value == "^=" || t.value == "~=" ? "<>" : t.value;
            return binary(op, std::move(l), additive(), t);
        }
        if (t.isWord("IS")) {
            next();
            auto e = std::make_unique<Expr>();
            e->kind = Expr::Kind::IsNull;
            e->line = t.line;
            e->column = t.column;
            e->negated = acceptWord("NOT");
            expectWord("NULL");
            e->args.push_back(std::move(l));
            return e;
        }
        // LIKE, BETWEEN and IN, plain or negated, return null so that the expression is read as
        // SQL.
        if (t.isWord("LIKE") || t.isWord("BETWEEN") || t.isWord("IN") ||
            (t.isWord("NOT") && (at(1).isWord("LIKE") || at(1).isWord("BETWEEN") || at(1).isWord("IN"))))
            return nullptr;
        return l;
    }
    ExprPtr additive() {
        auto l = multiplicative();
        // "||" shares precedence with + and -, so "a || b + c" groups as "(a || b) + c".
        while (l && (at().isOp("+") || at().isOp("-") || at().isOp("||"))) {
            const Token t = at();
            next();
            l = binary(t.value, std::move(l), multiplicative(), t);
        }
        return l;
    }
    ExprPtr multiplicative() {
        auto l = unary();
        while (l && (at().isOp("*") || at().isOp("/"))) {
            const Token t = at();
            next();
            l = binary(t.value, std::move(l), unary(), t);
        }
        return l;
    }
    ExprPtr unary() {
        const Token t = at();
        if (t.isOp("-")) {
            next();
            auto inner = unary();
            if (!inner)
                return nullptr;
            auto e = std::make_unique<Expr>();
            e->kind = Expr::Kind::Neg;
            e->line = t.line;
            e->column = t.column;
            e->args.push_back(std::move(inner));
            return e;
        }
        // A unary plus is dropped.
        if (t.isOp("+")) {
            next();
            return unary();
        }
        return primary();
    }

    ExprPtr primary() {
        const Token t = at();
        auto e = std::make_unique<Expr>();
        e->line = t.line;
        e->column = t.column;
        switch (t.kind) {
        case TokenKind::Number:
            next();
            e->kind = Expr::Kind::Literal;
            // Numeric literals are stored as doubles.
            e->value = Value(std::stod(t.value));
            return e;
        case TokenKind::String:
            next();
            e->kind = Expr::Kind::Literal;
            e->value = Value(t.value);
            return e;
        case TokenKind::Bind:
            next();
            e->kind = Expr::Kind::Bind;
            e->name = t.value;
            return e;
        case TokenKind::Operator:
            if (t.isOp("(")) {
                next();
                auto inner = orExpr();
                if (!inner || !acceptOp(")"))
                    return nullptr;
                return inner;
            }
            return nullptr;
        case TokenKind::Identifier:
        case TokenKind::QuotedIdentifier:
            break;
        case TokenKind::End:
            throw syntaxError(t, "");
        }
        // NULL is a Literal that keeps the default Value.
        if (t.isWord("NULL")) {
            next();
            e->kind = Expr::Kind::Literal;
            return e;
        }
        // TRUE and FALSE are stored as 1 and 0 and flagged boolean.
        if (t.isWord("TRUE") || t.isWord("FALSE")) {
            next();
            e->kind = Expr::Kind::Literal;
            e->boolean = true;
            e->value = Value(t.isWord("TRUE") ? 1 : 0);
            return e;
        }
        // These start constructs that only the SQL front end reads.
        if (t.isWord("CASE") || t.isWord("DATE") || t.isWord("INTERVAL") || t.isWord("EXISTS") ||
            t.isWord("SELECT") || t.isWord("TIMESTAMP"))
            return nullptr;
        if (t.isWord("SQL") && at(1).isOp("%")) { // SQL%ROWCOUNT, SQL%FOUND, SQL%NOTFOUND
            next();
            next();
            e->kind = Expr::Kind::Call;
            // Stored as a call whose name is "SQL%" plus the attribute, for example
            // "SQL%ROWCOUNT".
            e->parts = {"SQL", name()};
            e->name = "SQL%" + e->parts[1];
            return e;
        }
        // A variable (or a record's field), else a call of a function.
        if (const VarInfo* info = lookup(t.value); info && !at(1).isOp("(")) {
            next();
            e->kind = Expr::Kind::Var;
            e->var = info->ref;
            if (info->type == VarType::Record) {
                expectOp(".");
                e->var.field = name();
            }
            return e;
        }
        return call(false);
    }

    // name[.name...] [(args)]
    ExprPtr call(bool statement) {
        const Token t = at();
        auto e = std::make_unique<Expr>();
        e->kind = Expr::Kind::Call;
        e->line = t.line;
        e->column = t.column;
        e->parts = dotted();
        if (!statement && at().isOp("%"))
            return nullptr;
        for (std::size_t i = 0; i < e->parts.size(); ++i)
            e->name += (i ? "." : "") + e->parts[i];
        if (acceptOp("(")) {
            e->hasParens = true;
            if (!at().isOp(")")) {
                do {
                    std::string argName;
                    if ((at().kind == TokenKind::Identifier || at().kind == TokenKind::QuotedIdentifier) &&
                        at(1).isOp("=>")) {
                        argName = at().value;
                        next();
                        next();
                    }
                    e->argNames.push_back(argName);
                    // Each argument is a full expression that stops at ',' or ')' at depth 0.
                    e->args.push_back(expression({",", ")"}, false));
                } while (acceptOp(","));
            }
            expectOp(")");
        }
        return e;
    }

    std::string_view text_;
    std::vector<Token> toks_;
    // Index into toks_. It is reset directly when statement() or expression() rewinds.
    std::size_t pos_ = 0;
    Routine* routine_ = nullptr;
    // Frame in which package variable initializers are parsed; set only during
    // packageDeclarations().
    Routine* initHolder_ = nullptr;
    // Innermost scope last. It is pushed and popped around units, blocks, subprograms and FOR
    // loops.
    std::vector<std::unordered_map<std::string, VarInfo>> scopes_;
};

} // namespace

std::unique_ptr<Routine> parseAnonymous(std::string_view text, bool jobVariables) {
    Parser p(text);
    return p.anonymous(jobVariables);
}

UnitHeader parseCreateHeader(std::string_view text, const std::string& defaultOwner) {
    Parser p(text);
    return p.createHeader(defaultOwner);
}

std::unique_ptr<Routine> parseRoutineSource(std::string_view source, const std::string& owner) {
    Parser p(source);
    return p.routineSource(owner);
}

// A probe parser reads the package name first, because subprograms in the spec record it. The
// spec's packageScope is copied into the body's parser, so body code resolves spec variables to
// the same slots. With an empty body, only the spec is parsed.
std::unique_ptr<Package> parsePackageSources(std::string_view spec, std::string_view body,
                                             const std::string& owner) {
    auto pkg = std::make_unique<Package>();
    pkg->owner = owner;
    Parser ps(spec);
    {
        auto probe = Parser(spec);
        probe.expectPackage();
        pkg->name = probe.dotted().back();
    }
    ps.packageSpec(*pkg);
    if (!body.empty()) {
        Parser pb(body);
        pb.packageScope = ps.packageScope;
        pb.packageBody(*pkg);
    }
    return pkg;
}

// True when classify() sees an anonymous block or a stored-program definition.
bool startsBlock(std::string_view text) {
    const StatementClass c = classify(text);
    return c == StatementClass::PlsqlBlock || c == StatementClass::StoredProgram;
}

} // namespace kdb::plsql
