#include "engine/front_door.h"

#include "engine/plsql/plsql.h"
#include "engine/session_impl.h"
#include "engine/sql/lexer.h"
#include "engine/sql/parser.h"
#include "engine/statement_sql.h"

#include <vector>

namespace kdb {

namespace {

using sql::Token;

// CREATE OR REPLACE EDITIONABLE PACKAGE BODY: the longest lead any class needs.
constexpr std::size_t kLeadingTokens = 6;

bool isStoredProgramWord(const Token& t) {
    return t.isWord("PROCEDURE") || t.isWord("FUNCTION") || t.isWord("PACKAGE");
}

StatementClass classifyCreate(const std::vector<Token>& t) {
    if (t.size() > 1 && t[1].isWord("ROLE"))
        return StatementClass::Role;
    std::size_t i = 1;
    if (i < t.size() && t[i].isWord("OR"))
        i += 2; // OR REPLACE
    while (i < t.size() && (t[i].isWord("EDITIONABLE") || t[i].isWord("NONEDITIONABLE")))
        ++i;
    return i < t.size() && isStoredProgramWord(t[i]) ? StatementClass::StoredProgram : StatementClass::Ddl;
}

StatementClass classifyTokens(const std::vector<Token>& t) {
    if (t.empty())
        return StatementClass::Invalid;
    auto word = [&](std::size_t i, std::string_view w) { return i < t.size() && t[i].isWord(w); };
    const Token& first = t[0];
    if (first.isWord("SELECT") || first.isWord("WITH") || first.isOp("("))
        return StatementClass::Query;
    if (first.isWord("INSERT") || first.isWord("UPDATE") || first.isWord("DELETE") || first.isWord("MERGE"))
        return StatementClass::Dml;
    if (first.isWord("BEGIN") || first.isWord("DECLARE"))
        return StatementClass::PlsqlBlock;
    if (first.isWord("GRANT") || first.isWord("REVOKE"))
        return StatementClass::Privilege;
    if (first.isWord("COMMIT") || first.isWord("ROLLBACK"))
        return StatementClass::Transaction;
    if (first.isWord("CREATE"))
        return classifyCreate(t);
    if (first.isWord("DROP")) {
        if (word(1, "ROLE"))
            return StatementClass::Role;
        return t.size() > 1 && isStoredProgramWord(t[1]) ? StatementClass::DropStoredProgram
                                                         : StatementClass::Ddl;
    }
    if (first.isWord("ALTER")) {
        if (word(1, "SESSION"))
            return StatementClass::SessionControl;
        // ALTER USER name DEFAULT ROLE ...; ALTER USER name IDENTIFIED BY ... is DDL.
        if (word(1, "USER") && word(3, "DEFAULT"))
            return StatementClass::Role;
        return StatementClass::Ddl;
    }
    if (first.isWord("TRUNCATE"))
        return StatementClass::Ddl;
    if (first.isWord("SET") && word(1, "ROLE"))
        return StatementClass::Role;
    return StatementClass::Invalid;
}

// Query and DML run through a translation cached per schema and text; DDL, COMMIT,
// ROLLBACK and ALTER SESSION the engine runs itself. Text that is no statement fails
// here the way the SQL parser says.
std::unique_ptr<Statement::Impl> prepareSqlClass(Session::Impl& session, StatementClass cls,
                                                 std::string_view text) {
    switch (cls) {
    case StatementClass::Query:
    case StatementClass::Dml:
        return makeSqlStatement(session, text);
    case StatementClass::Ddl:
    case StatementClass::Transaction:
    case StatementClass::SessionControl:
        return makeDdlStatement(session, sql::parseStatement(text), std::string(text));
    case StatementClass::Invalid:
        (void)sql::parseStatement(text); // says what is wrong: a bad character, an unknown word ...
        throw oraError(ora::InvalidStatement);
    default:
        throw oraError(ora::InvalidStatement);
    }
}

} // namespace

StatementClass classify(std::string_view text) {
    // A query or DML, the statements prepared most often, is told by its first token.
    std::vector<Token> lead = sql::leadingTokens(text, 1);
    if (!lead.empty() && (lead[0].isWord("CREATE") || lead[0].isWord("DROP") || lead[0].isWord("ALTER") ||
                          lead[0].isWord("SET")))
        lead = sql::leadingTokens(text, kLeadingTokens);
    return classifyTokens(lead);
}

std::unique_ptr<Statement::Impl> prepareStatement(Session::Impl& session, std::string_view text) {
    switch (StatementClass cls = classify(text)) {
    case StatementClass::PlsqlBlock:
        return plsql::prepareBlock(session, text);
    case StatementClass::StoredProgram:
        return plsql::prepareCreateProgram(session, text);
    case StatementClass::DropStoredProgram:
        return plsql::prepareDropProgram(session, text);
    case StatementClass::Privilege:
    case StatementClass::Role:
        return plsql::prepareRoleStatement(session, sql::parseStatement(text));
    default:
        return prepareSqlClass(session, cls, text);
    }
}

std::unique_ptr<Statement::Impl> prepareSqlStatement(Session::Impl& session, std::string_view text) {
    return prepareSqlClass(session, classify(text), text);
}

} // namespace kdb
