// The seam between the SQL half of the engine and its procedural half (PL/SQL
// interpreter, stored programs, roles, DBMS_JOB). The session calls these; the
// procedural half calls back into the session to run SQL.
//
// The PL/SQL it runs: anonymous blocks (BEGIN / DECLARE, any blanks and case),
// nested blocks, variables of NUMBER, VARCHAR2(n), DATE, BOOLEAN and %TYPE, CONSTANT,
// :=, IF / ELSIF / ELSE, LOOP, WHILE, FOR i IN a..b, FOR r IN (SELECT ...), EXIT
// [WHEN], SELECT ... INTO variables or binds (ORA-01403, ORA-01422), INSERT / UPDATE /
// DELETE / MERGE with variables and binds, SQL%ROWCOUNT / %FOUND / %NOTFOUND, calls
// with positional or named (=>) arguments, IN / OUT / IN OUT parameters and
// defaults, RETURN, NULL, COMMIT, ROLLBACK, RAISE [name], EXECUTE IMMEDIATE,
// RAISE_APPLICATION_ERROR, EXCEPTION WHEN name | OTHERS with SQLERRM and SQLCODE.
// Expressions that are more than names, literals, arithmetic, || and comparisons
// (LIKE, IN, BETWEEN, CASE, SQL functions ...) are evaluated by the SQL front end.
// Built in: DBMS_JOB, DBMS_SESSION.SET_NLS, DBMS_OUTPUT (discarded), DBMS_LOCK.SLEEP.
//
// Stored programs run with their owner's rights. A session may call another schema's
// program when it holds EXECUTE on it, directly or through an enabled role (GRANT
// EXECUTE ON schema.unit TO user | role | PUBLIC); otherwise the name is unknown to
// it (PLS-00201). A session starts with the user's default roles (ALTER USER ...
// DEFAULT ROLE; all granted roles unless changed) except roles with a password;
// SET ROLE enables only the roles it names, checking the password of a role that has one.
#pragma once

#include "engine/kdb.h"
#include "engine/privileges.h"
#include "engine/sql/ast.h"

#include <memory>
#include <string_view>
#include <vector>

namespace kdb::plsql {

// The procedural half's statements, each handed over by the front door
// (engine/front_door.h) once it has told the statement's class.
//
// An anonymous block: BEGIN ... or DECLARE ...
std::unique_ptr<Statement::Impl> prepareBlock(Session::Impl& session, std::string_view text);
// CREATE [OR REPLACE] [[NON]EDITIONABLE] PROCEDURE | FUNCTION | PACKAGE [BODY].
std::unique_ptr<Statement::Impl> prepareCreateProgram(Session::Impl& session, std::string_view text);
// DROP PROCEDURE | FUNCTION | PACKAGE [BODY] [schema.]name.
std::unique_ptr<Statement::Impl> prepareDropProgram(Session::Impl& session, std::string_view text);
// GRANT, REVOKE, CREATE ROLE, DROP ROLE, SET ROLE, ALTER USER ... DEFAULT ROLE, as the
// SQL parser reads them (sql::parseStatement).
std::unique_ptr<Statement::Impl> prepareRoleStatement(Session::Impl& session, const sql::SqlStatement& st);

// Whether an upper-case dotted name ("KERAN.PKG_KERAN.GET_EMPRESA", "KERAN.SO_NUMERO")
// names a stored function the session may call from SQL.
bool isFunction(Session::Impl& session, std::string_view dottedName);

// Calls a stored function from SQL.
Value callFunction(Session::Impl& session, std::string_view dottedName, const std::vector<Value>& args);

// Whose rights the statement about to run has, and in whose schema its names
// resolve: the owner of the running stored program (roles off), the owner of a job
// (with its roles), else the session's user with its enabled roles.
privileges::Rights currentRights(Session::Impl& session);
std::string currentUser(Session::Impl& session);

// Enables the signed-in user's default roles in a new session.
void signIn(Session::Impl& session);

// Creates the procedural half's catalogue objects (stored program sources, roles,
// the job table and the view DBA_JOBS) in a database being created.
void installCatalog(Session::Impl& session);

} // namespace kdb::plsql
