// The job runner's privileged way in: a session signed in as a job's owner without
// its password. Only the runner process uses it; it is not part of the engine's API.
#pragma once

#include "engine/session_impl.h"

#include <filesystem>
#include <memory>
#include <string>

namespace kdb::jobs {

// ORA-01918 when the user does not exist (any more).
std::unique_ptr<Session::Impl> signInTrusted(const std::filesystem::path& directory, const std::string& user);

// The same on a database on a server (`url` as Database::url() gives it): the runner
// signs in with SYSTEM's login role and password and takes the job owner's role for the
// session, so the server grants the job what its owner holds.
std::unique_ptr<Session::Impl>
signInTrustedOnServer(const std::string& url, const std::string& systemPassword, const std::string& user);

} // namespace kdb::jobs
