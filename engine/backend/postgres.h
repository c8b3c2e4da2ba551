// What only the PostgreSQL storage offers beyond the seam: managing the server's
// login roles.
#pragma once

#include "engine/backend/backend.h"

#include <string>
#include <string_view>

namespace kdb::backend {

// Makes `role` a login role of the server with `password` (creating it when missing),
// through `admin`, a connection to that server allowed to manage roles, or through the
// role's own connection for its own password. Only the
// SCRAM verifier made here leaves the process: the password itself never reaches
// the server or its logs.
void setServerLogin(Connection& admin, std::string_view role, std::string_view password);
// The same for a role of the database SYSTEM's connection `system` is signed in to,
// through the functions its administrator installed there (SYSTEM may not manage
// roles itself). A role changes its own password through setServerLogin.
void setDatabaseLogin(Connection& system, std::string_view role, std::string_view password);
// Through SYSTEM's connection, as above: makes `role` (when missing) with SYSTEM as its
// administrator, or drops it. Roles of other databases are refused.
void createServerRole(Connection& system, const std::string& role);
void dropServerRole(Connection& system, const std::string& role);

// The address of another database on the server `url` names: its host and port with
// `database`, without user, password or passfile. Empty when `url` cannot be read.
std::string serverDatabaseUrl(std::string_view url, std::string_view database);
// The database a server URL names ("" when it names none).
std::string serverDatabaseName(std::string_view url);

} // namespace kdb::backend
