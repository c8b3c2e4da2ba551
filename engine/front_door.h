// Where every statement a session prepares comes in: its class is told once, from its
// first tokens, and the statement goes straight to the code that runs that class.
#pragma once

#include "engine/kdb.h"

#include <memory>
#include <string_view>

namespace kdb {

enum class StatementClass {
    Invalid,           // no statement the engine knows (empty text, an unknown first word)
    Query,             // SELECT, WITH ... SELECT, ( SELECT ... )
    Dml,               // INSERT, UPDATE, DELETE, MERGE
    Ddl,               // CREATE, ALTER, DROP, TRUNCATE of tables, views, indexes, sequences, users
    Transaction,       // COMMIT, ROLLBACK
    SessionControl,    // ALTER SESSION
    PlsqlBlock,        // BEGIN ..., DECLARE ...
    StoredProgram,     // CREATE [OR REPLACE] [[NON]EDITIONABLE] PROCEDURE | FUNCTION | PACKAGE [BODY]
    DropStoredProgram, // DROP PROCEDURE | FUNCTION | PACKAGE [BODY]
    Privilege,         // GRANT, REVOKE
    Role,              // CREATE ROLE, DROP ROLE, SET ROLE, ALTER USER ... DEFAULT ROLE
};

// The class of a statement's text; blanks, comments and case do not matter. Never
// throws: text that is no statement is Invalid, and its handler says why.
StatementClass classify(std::string_view text);

// Any statement the public API prepares (and EXECUTE IMMEDIATE runs).
std::unique_ptr<Statement::Impl> prepareStatement(Session::Impl& session, std::string_view text);

// A statement of the SQL half only (a query, DML, DDL, COMMIT, ROLLBACK, ALTER SESSION):
// SQL written inside PL/SQL. ORA-00900 for a PL/SQL block, a stored program or a role
// or privilege statement.
std::unique_ptr<Statement::Impl> prepareSqlStatement(Session::Impl& session, std::string_view text);

} // namespace kdb
