// The server's own guard of the engine catalogue. Every engine user signs in to the
// server with its own login role, so it may also reach the server past the engine:
// what the engine checks in process the server checks again here, for whoever asks.
#pragma once

#include "engine/backend/backend.h"

#include <string>
#include <string_view>

namespace kdb::backend {

// Server roles of a database besides its users' login roles: the role every user's
// role belongs to, and the role temporary tables of other users are made as.
std::string everyoneRole(const std::string& database);
std::string temporaryRole(const std::string& database);
// The role that owns and runs the statements `user` registered for its programs.
std::string definerRole(const std::string& database, const std::string& user);

// The connection string of `url` (its login included) for another database of the
// same server; empty when `url` cannot be read.
std::string sameLoginOtherDatabase(std::string_view url, std::string_view database);

// Keeps the users of a new server database from writing server-side functions, and
// from calling those of the server that run a query given as text, whose code would
// run with the rights of whoever touches the user's tables (SYSTEM included). Run
// through `admin` connected to the new database; languages and built-in functions
// belong to the server's superuser, so an administrator that is none is refused:
// false then.
bool restrictServerLanguages(Connection& admin, const std::string& systemRole);

// Lets the new database's SYSTEM (`systemRole`) manage the server roles of that
// database, and no other, without the server-wide right to manage roles: run through
// `admin` connected to the new database.
void installRoleFunctions(Connection& admin, const std::string& systemRole);

// Installs the server's checks on the catalogue in schema `main`: every user reads the
// catalogue but no password hash; a user's role writes only the rows of its own
// objects, grants and jobs; SYSTEM (the catalogue's owner) writes everything. Run once
// by SYSTEM when the database is created, after the catalogue's tables exist.
void secureServerCatalogue(Connection& system, const std::string& database);

} // namespace kdb::backend
