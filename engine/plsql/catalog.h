// The procedural half's catalogue tables: stored program sources, roles, grants of
// roles and of EXECUTE, and the job table behind DBA_JOBS. They live in the main
// database and are reached through the storage connection of the session, inside
// its transaction.
#pragma once

#include "engine/session_impl.h"

#include <optional>
#include <string>
#include <vector>

namespace kdb::plsql::catalog {

// The statements that create the catalogue tables missing from a database, in the
// storage's own dialect.
std::string installScript(backend::Dialect dialect);
void install(Session::Impl& s);

// A counter raised by every change of stored programs or grants, so sessions know
// when their compiled units and privilege answers are stale.
long long version(Session::Impl& s);
void bumpVersion(Session::Impl& s);

std::optional<std::string> source(Session::Impl& s, const std::string& owner, const std::string& name,
                                  const std::string& type);
// PROCEDURE, FUNCTION or PACKAGE when OWNER.NAME is a stored unit.
std::optional<std::string> unitType(Session::Impl& s, const std::string& owner, const std::string& name);
void storeSource(Session::Impl& s, const std::string& owner, const std::string& name, const std::string& type,
                 const std::string& text);
bool dropSource(Session::Impl& s, const std::string& owner, const std::string& name, const std::string& type);

// Roles and grants.
bool userExists(Session::Impl& s, const std::string& user);
bool roleExists(Session::Impl& s, const std::string& role);
void createRole(Session::Impl& s, const std::string& role, const std::string& password);
bool dropRole(Session::Impl& s, const std::string& role);
bool checkRolePassword(Session::Impl& s, const std::string& role, const std::string& password);
bool roleHasPassword(Session::Impl& s, const std::string& role);
void grantRole(Session::Impl& s, const std::string& role, const std::string& grantee);
std::vector<std::string> grantedRoles(Session::Impl& s, const std::string& grantee); // direct and nested
std::vector<std::string> directRoles(Session::Impl& s, const std::string& grantee);
void revokeRole(Session::Impl& s, const std::string& role, const std::string& grantee);
// Default roles, as ALTER USER ... DEFAULT ROLE stores them: `mode` is "ALL" (also
// what a user without a stored setting has), "NONE", "LIST" (only `roles`) or
// "EXCEPT" (all but `roles`).
void setDefaultRoles(Session::Impl& s, const std::string& user, const std::string& mode,
                     const std::vector<std::string>& roles);
// The roles a session of `user` starts with: its default roles that need no
// password, each with the roles granted to it.
std::vector<std::string> signInRoles(Session::Impl& s, const std::string& user);
// A role with the roles granted to it, for enabling it.
void addWithNested(Session::Impl& s, const std::string& role, std::vector<std::string>& enabled);
void grantExecute(Session::Impl& s, const std::string& owner, const std::string& name,
                  const std::string& grantee);
void revokeExecute(Session::Impl& s, const std::string& owner, const std::string& name,
                   const std::string& grantee);
bool hasExecuteGrant(Session::Impl& s, const std::string& owner, const std::string& name,
                     const std::vector<std::string>& grantees);

// Runs a catalogue statement with positional parameters (?1, ?2 ...).
void exec(Session::Impl& s, const std::string& sql, const std::vector<Value>& params = {});
std::vector<std::vector<Value>> query(Session::Impl& s, const std::string& sql,
                                      const std::vector<Value>& params = {},
                                      const std::vector<int>& dateColumns = {});

std::string hashPassword(const std::string& password);
bool verifyPassword(const std::string& password, const std::string& stored);

} // namespace kdb::plsql::catalog
