// The SQL half's statements: DML and queries run through a cached translation, DDL
// handled by the engine itself.
#pragma once

#include "engine/backend/backend.h"
#include "engine/session_impl.h"
#include "engine/sql/ast.h"
#include "engine/sql/emit.h"

#include <memory>
#include <string_view>

namespace kdb {

// A query or DML statement, its translation cached per schema and text.
std::unique_ptr<Statement::Impl> makeSqlStatement(Session::Impl& session, std::string_view text);
// DDL, COMMIT, ROLLBACK and ALTER SESSION, run by the engine itself.
std::unique_ptr<Statement::Impl> makeDdlStatement(Session::Impl& session, sql::SqlStatement statement,
                                                  std::string text);

// Says a storage failure in Oracle's words; `translation` names the statement's target.
Error oracleError(Session::Impl& session, const backend::Failure& failure,
                  const sql::Translation* translation);

} // namespace kdb
