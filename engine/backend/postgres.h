// What only the PostgreSQL storage offers beyond the seam: managing the server's
// login roles.
#pragma once

#include "engine/backend/backend.h"

#include <string>
#include <string_view>

namespace kdb::backend {

// Makes `role` a login role of the server with `password` (creating it when missing),
// through `admin`, a connection to that server allowed to manage roles. Only the
// SCRAM verifier made here leaves the process: the password itself never reaches
// the server or its logs.
void setServerLogin(Connection& admin, std::string_view role, std::string_view password);

// The address of another database on the server `url` names: its host and port with
// `database`, without user, password or passfile. Empty when `url` cannot be read.
std::string serverDatabaseUrl(std::string_view url, std::string_view database);
// The database a server URL names ("" when it names none).
std::string serverDatabaseName(std::string_view url);

} // namespace kdb::backend
