/*
 * Finds the configuration file through KERAN_CONFIG and reads from it the database location, the
 * library's account and its passwords. A file that names no database or no account is refused with
 * an error.
 */
#include "session/Installation.h"

#include "platform/config/config.h"

#include <cstdlib>
#include <stdexcept>

namespace session {

std::filesystem::path configurationFile() {
    const char* env = std::getenv("KERAN_CONFIG");
    return env ? std::filesystem::path(env) : std::filesystem::path();
}

InstallationSettings loadInstallationSettings(const std::filesystem::path& file) {
    if (file.empty())
        throw std::runtime_error("No configuration file: set KERAN_CONFIG");
    const config::Config cfg = config::Config::load(file);
    InstallationSettings s;
    // A server setting wins: databasePath is then left empty and is not read.
    if (auto server = cfg.databaseServer())
        s.databaseServer = *server;
    else
        s.databasePath = cfg.databasePath();
    if (s.databasePath.empty() && s.databaseServer.empty())
        throw std::runtime_error("The configuration file has no database path ([database] path)");
    s.user = cfg.value("database", "user");
    if (s.user.empty())
        throw std::runtime_error("The configuration file names no account for the library ([database] user)");
    // A missing password becomes an empty string rather than an error.
    s.password = cfg.userPassword(s.user).value_or("");
    s.rolePassword = cfg.rolePassword().value_or("");
    return s;
}

} // namespace session
