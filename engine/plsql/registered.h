// Statements a stored program's owner registers on a server, so that its programs run them
// with the owner's rights in whoever's session calls them, and no session gets the owner's
// rights for anything else. Each static SQL statement of a program, as the engine
// translates it for the owner, becomes a server function owned by the owner's definer
// role (SECURITY DEFINER), callable by whoever may run one of the owner's programs. A
// statement the owner could not register (dynamic SQL, a translation that depends on the
// values bound at run time) runs with the rights of the session's own user, so the server
// refuses it when that user lacks them. A view's query is registered the same way, for
// whoever was granted SELECT on the view.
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

// Registers the static statements of `owner`'s unit NAME of TYPE, as stored, and drops the
// functions of statements no unit of the owner's runs any more (all of the unit's, when
// it is no longer stored). Run by the owner's session (or SYSTEM's) right after storing
// or dropping the unit. A unit with a statement that could not be translated (a table
// it reads does not exist yet) is kept as pending.
void registerUnit(Session::Impl& s, const std::string& owner, const std::string& name,
                  const std::string& type);

// Tries again to register the pending units this session may register (its user's;
// SYSTEM's: everyone's), from DDL that may have made what they lacked; the DDL then
// tells the other processes.
void registerPending(Session::Impl& s);

// The server function with which whoever was granted SELECT on `owner`'s view NAME reads
// it, when the view still stands for `query`; nothing when none.
std::optional<std::string> viewFunction(Session::Impl& s, const std::string& owner, const std::string& name,
                                        const std::string& query);

// Registers what `owner`'s view NAME reads as the function its readers call, unless it is
// registered already. Run by the owner's session (or SYSTEM's).
void registerView(Session::Impl& s, const std::string& owner, const std::string& name);

// Drops the function of `owner`'s view NAME, which is being replaced or dropped.
void forgetView(Session::Impl& s, const std::string& owner, const std::string& name);

// Brings EXECUTE on every registered statement in line with the catalogue's EXECUTE grants:
// whoever may run one of an owner's programs, directly or through another owner's
// programs, may run the owner's registered statements.
void syncGrants(Session::Impl& s);

} // namespace kdb::plsql::registered
