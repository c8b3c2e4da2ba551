// Object privileges on tables, views and sequences: SELECT, INSERT, UPDATE and DELETE
// granted to users, roles or PUBLIC, and checked on every execution of a statement
// against the rights it runs with. SYSTEM and an object's owner hold every privilege
// on it; anyone else needs a grant to the user, to PUBLIC or to one of the roles
// that count (the session's enabled roles; none inside a stored program or a view,
// which run with their owner's direct grants).
#pragma once

#include "engine/session_impl.h"
#include "engine/sql/emit.h"

#include <string>
#include <vector>

namespace kdb::privileges {

// Whose privileges apply: a user and the roles that count for it.
struct Rights {
    std::string user;
    std::vector<std::string> roles;
};

// The privileges of `rights` on SCHEMA.NAME, as sql::Access bits.
unsigned held(Session::Impl& s, const Rights& rights, const std::string& schema, const std::string& name);

// Throws unless `rights` (or, inside a view, the view's owner) may do every access:
// ORA-00942 (ORA-02289 for a sequence) when it holds no privilege at all on the
// object, ORA-01031 when it may see it but not do this.
void check(Session::Impl& s, const Rights& rights, const std::vector<sql::Access>& accesses);

// Grant storage. `privilege` holds sql::Access bits.
void grant(Session::Impl& s, const std::string& schema, const std::string& name, unsigned privilege,
           const std::string& grantee);
void revoke(Session::Impl& s, const std::string& schema, const std::string& name, unsigned privilege,
            const std::string& grantee);
// An object dropped takes its grants along; so does a user or role dropped as grantee.
void dropObjectGrants(Session::Impl& s, const std::string& schema, const std::string& name);
void dropGranteeGrants(Session::Impl& s, const std::string& grantee);

void install(Session::Impl& s);

} // namespace kdb::privileges
