// What only the PostgreSQL storage offers beyond the seam: managing the server's
// login roles.
#pragma once

#include "engine/backend/backend.h"

#include <string_view>

namespace kdb::backend {

// Makes `role` a login role of the server with `password` (creating it when missing),
// through `admin`, a connection to that server allowed to manage roles. Only the
// SCRAM verifier made here leaves the process: the password itself never reaches
// the server or its logs.
void setServerLogin(Connection& admin, std::string_view role, std::string_view password);

} // namespace kdb::backend
