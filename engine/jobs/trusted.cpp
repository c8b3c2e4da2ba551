/*
 * Opens a session as a job's owner without a password, on a directory database or on a server.
 * Both paths reuse one DatabaseState per database across calls, open a fresh connection, build a
 * Session::Impl for the user, and reject any user other than SYSTEM that the catalogue does not
 * know (ORA-01918).
 */
#include "engine/jobs/trusted.h"

#include "engine/backend/postgres.h"
#include "engine/database_state.h"
#include "engine/plsql/catalog.h"

#include <map>
#include <mutex>

namespace kdb::jobs {

std::unique_ptr<Session::Impl> signInTrusted(const std::filesystem::path& directory,
                                             const std::string& user) {
    // Kept between calls, so successive sessions on the same directory share one state; a call for
    // a different directory replaces it.
    static std::shared_ptr<DatabaseState> state;
    if (!state || state->directory != directory) {
        state = std::make_shared<DatabaseState>();
        state->directory = directory;
    }
    auto connection = backend::openSqlite(DatabaseState::mainFile(directory), state->busyTimeoutMs);
    auto session = std::make_unique<Session::Impl>(state, std::move(connection), user);
    // SYSTEM is let in without a catalogue lookup.
    if (user != "SYSTEM" && !plsql::catalog::userExists(*session, user))
        throw oraError(ora::UserNotFound, "user '" + user + "' does not exist");
    session->refreshStorage();
    return session;
}

std::unique_ptr<Session::Impl>
signInTrustedOnServer(const std::string& url, const std::string& systemPassword, const std::string& user) {
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<DatabaseState>> states;
    std::shared_ptr<DatabaseState> state;
    {
        std::lock_guard lock(mutex);
        // operator[] makes an empty entry the first time a url is seen; it is filled just below,
        // so later calls for that url reuse the same state.
        auto& known = states[url];
        if (!known) {
            known = std::make_shared<DatabaseState>();
            known->serverName = backend::serverDatabaseName(url);
            known->serverUrl = backend::serverDatabaseUrl(url, known->serverName);
        }
        state = known;
    }
    // The connection always signs in with SYSTEM's login role, whoever owns the job.
    auto connection = backend::openPostgres({state->serverUrl, state->loginRole("SYSTEM"), systemPassword});
    auto session = std::make_unique<Session::Impl>(state, std::move(connection), user);
    if (user != "SYSTEM" && !plsql::catalog::userExists(*session, user))
        throw oraError(ora::UserNotFound, "user '" + user + "' does not exist");
    // The job runs as its owner's role: the server checks it, and USER says it, as for
    // the owner's own sessions.
    auto c = session->connection().prepare("SELECT set_config('role', ?1, false)");
    // The false argument of set_config keeps the role for the whole session rather than only the
    // current transaction.
    c->bind(0, Value(state->loginRole(user)));
    c->step();
    return session;
}

} // namespace kdb::jobs
