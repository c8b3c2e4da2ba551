// The seam between the SQL half of the engine and its procedural half (PL/SQL
// interpreter, stored programs, roles, DBMS_JOB). The session calls these; the
// procedural half calls back into the session to run SQL.
#pragma once

#include "engine/kdb.h"

#include <memory>
#include <string_view>
#include <vector>

namespace kdb::plsql {

// True when the statement belongs to the procedural half: an anonymous block
// (BEGIN / DECLARE), CREATE [OR REPLACE] PROCEDURE | FUNCTION | PACKAGE [BODY],
// CREATE ROLE, GRANT, SET ROLE, DROP PROCEDURE | FUNCTION | PACKAGE | ROLE.
bool handles(std::string_view sql);

// Prepares such a statement for the session.
std::unique_ptr<Statement::Impl> prepare(Session::Impl& session, std::string_view sql);

// Whether an upper-case dotted name ("KERAN.PKG_KERAN.GET_EMPRESA", "KERAN.SO_NUMERO")
// names a stored function the session may call from SQL.
bool isFunction(Session::Impl& session, std::string_view dottedName);

// Calls a stored function from SQL.
Value callFunction(Session::Impl& session, std::string_view dottedName, const std::vector<Value>& args);

// Creates the procedural half's catalogue objects (stored program sources, roles,
// the job table and the view DBA_JOBS) in a database being created.
void installCatalog(Session::Impl& session);

} // namespace kdb::plsql
