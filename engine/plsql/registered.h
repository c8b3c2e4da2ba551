// Statements a stored program's owner registers on a server, so that its programs run them
// with the owner's rights in whoever's session calls them, and no session gets the owner's
// rights for anything else. Each static SQL statement of a program, as the engine
// translates it for the owner, becomes a server function owned by the owner's definer
// role (SECURITY DEFINER), callable by whoever may run one of the owner's programs. A
// statement the owner could not register (dynamic SQL, a translation that depends on the
// values bound at run time) runs with the rights of the session's own user, so the server
// refuses it when that user lacks them.
#pragma once

#include "engine/database_state.h"
#include "engine/session_impl.h"

#include <optional>
#include <string>

namespace kdb::plsql::registered {

// The server function `owner` registered for the storage text `sql`; nothing when none
// (or when the storage is not a server).
std::optional<DatabaseState::Registered> lookup(Session::Impl& s, const std::string& owner,
                                                const std::string& text);

// Registers the static statements of `owner`'s unit NAME of TYPE, as stored. Run by the
// owner's session (or SYSTEM's) right after storing the unit.
void registerUnit(Session::Impl& s, const std::string& owner, const std::string& name,
                  const std::string& type);

// Brings EXECUTE on every registered statement in line with the catalogue's EXECUTE grants:
// whoever may run one of an owner's programs, directly or through another owner's
// programs, may run the owner's registered statements.
void syncGrants(Session::Impl& s);

} // namespace kdb::plsql::registered
