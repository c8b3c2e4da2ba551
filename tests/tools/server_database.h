// A database of its own on the test server (KERAN_PG_URL, an administrator's URL that
// scripts/pg-server prints) for the tools' tests, and the server-side faults they cause.
#pragma once

#include "engine/backend/backend.h"
#include "engine/kdb.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

namespace tools_test {

// The administrator's URL, or "" when no server is configured.
inline std::string adminUrl() {
    const char* url = std::getenv("KERAN_PG_URL");
    return url ? url : "";
}

inline const char* kNoServer = "KERAN_PG_URL is not set: no PostgreSQL server to run the tools against "
                               "(scripts/pg-server start DIR prints one)";

// "postgresql://HOST:PORT/NAME": a database on the same server, without any login.
inline std::string databaseUrl(const std::string& name) {
    std::string rest = adminUrl();
    rest = rest.substr(rest.find("://") + 3);
    rest = rest.substr(0, rest.find('/'));
    return "postgresql://" + rest.substr(rest.find('@') + 1) + "/" + name;
}

// A fresh database name for this process.
inline std::string uniqueName() {
    static std::atomic<int> n{0};
    return "kdbt_" + std::to_string(getpid()) + "_t" + std::to_string(++n);
}

inline std::unique_ptr<kdb::backend::Connection> admin() {
    return kdb::backend::openPostgres({adminUrl(), "", ""});
}

inline std::string quoted(const std::string& name) {
    std::string out = "\"";
    for (char c : name)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

// The login roles of a server database: "<database>$<USER>".
inline std::vector<std::string> loginRoles(kdb::backend::Connection& a, const std::string& database) {
    auto c = a.prepare(
        "SELECT rolname::text FROM pg_roles WHERE left(rolname, length(?1::text) + 1) = ?1::text || '$'");
    c->bind(0, kdb::Value(database));
    std::vector<std::string> roles;
    while (c->step())
        roles.push_back(c->column(0, false).text());
    return roles;
}

// Drops the database (closing its sessions) and its login roles.
inline void dropServerDatabase(const std::string& database) {
    auto a = admin();
    a->execute("DROP DATABASE IF EXISTS " + quoted(database) + " WITH (FORCE)");
    for (const auto& role : loginRoles(*a, database))
        a->execute("DROP ROLE IF EXISTS " + quoted(role));
}

// Whether the server database exists.
inline bool serverDatabaseExists(const std::string& database) {
    auto a = admin();
    auto c = a->prepare("SELECT count(*) FROM pg_database WHERE datname = ?1::text");
    c->bind(0, kdb::Value(database));
    c->step();
    return c->column(0, false).number() > 0;
}

// Ends the server sessions of `user` (every user when empty) on the database, as a
// crashed server or a cut cable would; returns how many there were.
inline int terminateSessions(const std::string& database, const std::string& user = "") {
    auto a = admin();
    auto c = a->prepare("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity "
                        "WHERE datname = ?1::text AND (coalesce(?2::text, '') = '' OR usename = "
                        "?1::text || '$' || ?2::text)");
    c->bind(0, kdb::Value(database));
    c->bind(1, kdb::Value(user));
    c->step();
    return static_cast<int>(c->column(0, false).number());
}

// How many server sessions `user` has on the database.
inline int sessionsOf(const std::string& database, const std::string& user) {
    auto a = admin();
    auto c = a->prepare("SELECT count(*) FROM pg_stat_activity WHERE datname = ?1::text AND usename = "
                        "?1::text || '$' || ?2::text");
    c->bind(0, kdb::Value(database));
    c->bind(1, kdb::Value(user));
    c->step();
    return static_cast<int>(c->column(0, false).number());
}

} // namespace tools_test
