// The installation settings the library needs when it opens its own connection: the
// database directory, the account it signs in as and that account's password, and the
// role password. They come from the configuration file named by KERAN_CONFIG:
//
//   [database]
//   path = /var/lib/keran/db     ; the database directory, or instead
//   server = postgresql://host:5432/keran   ; a database on a PostgreSQL server
//   user = INTEGRACAO            ; the account of a self-made connection
//   role_password = ...          ; password of the application role KERAN_USER
//   [user:INTEGRACAO]
//   password = ...
//
// (the shared configuration file of the tools, plus `user` in [database]). The file is
// refused when users other than its owner can read it. Passwords are kept in memory
// only and never written anywhere.
#pragma once

#include <filesystem>
#include <string>

namespace session {

struct InstallationSettings {
    std::filesystem::path databasePath; // empty when the database is on a server
    std::string databaseServer;         // the server database's URL, or empty
    std::string user;
    std::string password;
    std::string rolePassword;
};

// The configuration file: KERAN_CONFIG; empty when the variable is not set.
std::filesystem::path configurationFile();

// Reads the settings; throws std::runtime_error with a readable message (never holding
// a password) when the file or a setting is missing.
InstallationSettings loadInstallationSettings(const std::filesystem::path& file);

} // namespace session
