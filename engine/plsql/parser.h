// Parses PL/SQL text into the tree of ast.h.
#pragma once

#include "engine/plsql/ast.h"

#include <memory>
#include <string>
#include <string_view>

namespace kdb::plsql {

// An anonymous block ("BEGIN ... END;" or "DECLARE ... BEGIN ... END;"), blanks and
// case as written. With `jobVariables` the names JOB, NEXT_DATE and BROKEN are
// predeclared in slots 0, 1 and 2, as a job's WHAT block sees them.
std::unique_ptr<Routine> parseAnonymous(std::string_view text, bool jobVariables = false);

// The header of a CREATE [OR REPLACE] PROCEDURE | FUNCTION | PACKAGE [BODY] statement;
// `defaultOwner` is the schema of an unqualified name.
UnitHeader parseCreateHeader(std::string_view text, const std::string& defaultOwner);

// A stored procedure or function from its stored source ("PROCEDURE name ...").
std::unique_ptr<Routine> parseRoutineSource(std::string_view source, const std::string& owner);

// A package from its stored header and body sources; `body` may be empty
// (a header without body: variables only).
std::unique_ptr<Package> parsePackageSources(std::string_view spec, std::string_view body,
                                             const std::string& owner);

// Whether the text is an anonymous block or a CREATE of a stored unit.
bool startsBlock(std::string_view text);

} // namespace kdb::plsql
