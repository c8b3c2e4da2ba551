// A tool's session on the configured database, signed in as one configured user.
#pragma once

#include "engine/kdb_c.h"
#include "platform/config/config.h"

#include <string>

namespace tools {

// Opens the configuration's database (its directory or its server) and signs in as `user` with the password
// the configuration holds for it; anyone but SYSTEM also enables the application role, as the ERP's own
// sessions do. Passwords are wiped from memory once used. Throws with the engine's text when the database or
// the sign-in refuses; closes both when destroyed.
class SignedSession {
public:
    SignedSession(const config::Config& config, const std::string& user);
    ~SignedSession();
    SignedSession(const SignedSession&) = delete;
    SignedSession& operator=(const SignedSession&) = delete;

    kdb_session* session() const { return session_; }

private:
    void close() noexcept;

    kdb_database* db_ = nullptr;
    kdb_session* session_ = nullptr;
};

} // namespace tools
