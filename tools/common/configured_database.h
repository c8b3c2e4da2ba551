// The database a configuration names: a directory ([database] path) or a database on a
// PostgreSQL server ([database] server).
#pragma once

#include "engine/kdb.h"
#include "platform/config/config.h"

#include <exception>
#include <memory>
#include <string>

namespace tools {

// What kdb_open takes for it: the server's URL, else the directory.
std::string databaseLocation(const config::Config& config);
// Opens it (the server is reached only when a user signs in).
std::shared_ptr<kdb::Database> openDatabase(const config::Config& config);
// Whether `e` reports the loss of the server connection (ORA-03113): the session is
// gone, the server rolled back its open transaction, and a tool stops with status 1.
bool connectionLost(const std::exception& e);

} // namespace tools
