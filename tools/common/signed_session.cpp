/*
 * SignedSession opens the configured database and signs in as a user with that user's password
 * from the configuration. For any user other than SYSTEM it then enables the KERAN_USER role with
 * the configured role password. Passwords are wiped once used, or on failure. Any failure closes
 * what was opened and rethrows.
 */
#include "tools/common/signed_session.h"

#include "engine/kdb.h"
#include "platform/http/http.h"
#include "tools/common/configured_database.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace tools {

namespace {

// The comparison ignores case, so "system" also counts.
bool isSystem(std::string user) {
    std::transform(user.begin(), user.end(), user.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return user == "SYSTEM";
}

} // namespace

// A missing or empty password is refused before the database is opened.
SignedSession::SignedSession(const config::Config& config, const std::string& user) {
    std::string password = config.userPassword(user).value_or("");
    if (password.empty())
        throw std::runtime_error("the configuration has no password for " + user);
    try {
        const std::string location = databaseLocation(config);
        db_ = kdb_open(location.c_str());
        if (!db_)
            throw std::runtime_error(kdb_last_error());
        session_ = kdb_connect(db_, user.c_str(), password.c_str());
        http::wipe(password);
        if (!session_)
            throw std::runtime_error(kdb_last_error());
        if (!isSystem(user)) {
            std::string role = config.rolePassword().value_or("");
            try {
                kdb_session_cpp(session_)->execute("SET ROLE KERAN_USER IDENTIFIED BY " + role);
            } catch (...) {
                http::wipe(role);
                throw;
            }
            http::wipe(role);
        }
    } catch (...) {
        http::wipe(password);
        close();
        throw;
    }
}

SignedSession::~SignedSession() {
    close();
}

// The session is disconnected before the database is closed. Setting both handles to null lets
// close() run again without freeing anything twice.
void SignedSession::close() noexcept {
    if (session_)
        kdb_disconnect(session_);
    if (db_)
        kdb_close(db_);
    session_ = nullptr;
    db_ = nullptr;
}

} // namespace tools
