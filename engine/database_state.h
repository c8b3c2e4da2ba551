// What every session of one open database shares: where it lives (a directory or a
// database on a server) and the cache of translated statements.
#pragma once

#include "engine/backend/postgres_catalog_security.h"
#include "engine/sql/emit.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kdb {

struct DatabaseState {
    std::filesystem::path directory;
    int busyTimeoutMs = 30000;
    // A database on a server: its address (host, port, database; never a login) and
    // the server database's name, which prefixes the login roles of its users.
    std::string serverUrl;
    std::string serverName;
    bool onServer() const { return !serverUrl.empty(); }
    // The server role of an engine user or role; PUBLIC's is the role every user's belongs to.
    std::string loginRole(const std::string& user) const {
        return user == "PUBLIC" ? backend::everyoneRole(serverName) : serverName + "$" + user;
    }
    // The server role holding what a user's stored programs reach with the user's rights
    // (its tables and sequences, and what was granted to the user itself).
    std::string rightsRole(const std::string& user) const { return serverName + "$" + user + "$$RIGHTS"; }
    // The role that owns, and runs, the statements a user registered for its programs: a
    // member of the user's rights role and of PUBLIC's, of which no user is a member
    // (SYSTEM aside), so no session can act as it or change what its functions do.
    std::string definerRole(const std::string& user) const { return backend::definerRole(serverName, user); }

    // A statement an owner registered on the server for its programs: the server function
    // that runs it with the owner's rights, and the types of the function's parameters.
    struct Registered {
        std::string function; // "schema".name
        std::vector<std::string> parameterTypes;
    };
    // Known answers, by owner and function name; nullopt: not registered.
    std::optional<std::optional<Registered>> registered(const std::string& key) {
        std::lock_guard lock(mutex_);
        auto it = registered_.find(key);
        if (it == registered_.end())
            return std::nullopt;
        return it->second;
    }
    void rememberRegistered(const std::string& key, std::optional<Registered> answer) {
        std::lock_guard lock(mutex_);
        if (registered_.size() > 4096)
            registered_.clear();
        registered_[key] = std::move(answer);
    }

    // Translations keyed by user and statement text. Any DDL clears it, because
    // a translation depends on the tables and views it names.
    std::shared_ptr<const sql::Translation> cached(const std::string& key) {
        std::lock_guard lock(mutex_);
        auto it = cache_.find(key);
        return it == cache_.end() ? nullptr : it->second;
    }
    void store(const std::string& key, std::shared_ptr<const sql::Translation> translation) {
        std::lock_guard lock(mutex_);
        if (cache_.size() > 4096)
            cache_.clear();
        cache_[key] = std::move(translation);
    }
    void forgetRegistered() {
        std::lock_guard lock(mutex_);
        registered_.clear();
    }
    void invalidate() {
        std::lock_guard lock(mutex_);
        invalidateLocked();
    }
    // The catalogue's version as a session read it: a version other than the one last
    // read means translations may be stale.
    void followVersion(long long version) {
        std::lock_guard lock(mutex_);
        long long before = std::exchange(version_, version);
        if (before != -1 && before != version)
            invalidateLocked();
    }
    // Counts invalidations: a statement or program compiled under an older generation
    // is compiled again before it runs.
    std::uint64_t generation() const { return generation_; }

    static std::filesystem::path mainFile(const std::filesystem::path& dir) { return dir / "main.db"; }

private:
    void invalidateLocked() {
        cache_.clear();
        registered_.clear();
        ++generation_;
    }

    std::mutex mutex_;
    long long version_ = -1;
    std::unordered_map<std::string, std::shared_ptr<const sql::Translation>> cache_;
    std::unordered_map<std::string, std::optional<Registered>> registered_;
    std::atomic<std::uint64_t> generation_{0};
};

} // namespace kdb
