#include "engine/jobs/trusted.h"

#include "engine/database_state.h"
#include "engine/plsql/catalog.h"

namespace kdb::jobs {

std::unique_ptr<Session::Impl> signInTrusted(const std::filesystem::path& directory,
                                             const std::string& user) {
    static std::shared_ptr<DatabaseState> state;
    if (!state || state->directory != directory) {
        state = std::make_shared<DatabaseState>();
        state->directory = directory;
    }
    auto connection = backend::openSqlite(DatabaseState::mainFile(directory), state->busyTimeoutMs);
    auto session = std::make_unique<Session::Impl>(state, std::move(connection), user);
    if (user != "SYSTEM" && !plsql::catalog::userExists(*session, user))
        throw oraError(ora::UserNotFound, "user '" + user + "' does not exist");
    session->refreshStorage();
    return session;
}

} // namespace kdb::jobs
