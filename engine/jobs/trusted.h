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

} // namespace kdb::jobs
