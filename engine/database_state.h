// What every session of one open database shares: where it lives (a directory or a
// database on a server) and the cache of translated statements.
#pragma once

#include "engine/sql/emit.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace kdb {

struct DatabaseState {
    std::filesystem::path directory;
    int busyTimeoutMs = 30000;
    // A database on a server: its address (host, port, database; never a login) and
    // the server database's name, which prefixes the login roles of its users.
    std::string serverUrl;
    std::string serverName;
    bool onServer() const { return !serverUrl.empty(); }
    std::string loginRole(const std::string& user) const { return serverName + "$" + user; }
    // The server role holding what a user's stored programs reach with the user's rights
    // (its tables and sequences, and what was granted to the user itself); whoever may
    // execute one of its programs is a member.
    std::string rightsRole(const std::string& user) const { return serverName + "$" + user + "$$RIGHTS"; }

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
    void invalidate() {
        std::lock_guard lock(mutex_);
        cache_.clear();
    }

    static std::filesystem::path mainFile(const std::filesystem::path& dir) { return dir / "main.db"; }

private:
    std::mutex mutex_;
    std::unordered_map<std::string, std::shared_ptr<const sql::Translation>> cache_;
};

} // namespace kdb
