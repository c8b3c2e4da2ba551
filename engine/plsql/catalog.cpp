/*
 * Reads and writes the engine's catalogue tables under main: stored PL/SQL source, roles and their
 * grants, default roles, EXECUTE grants and password hashes. exec and query are the shared paths
 * to the connection, with positional parameters bound in order. On a PostgreSQL server each role
 * change is mirrored as a server role or membership. Most changes end with bumpVersion so sessions
 * notice the catalogue changed. installScript builds the tables per dialect; hashPassword,
 * verifyPassword and derive produce and check salted PBKDF2-SHA256 hashes.
 */
#include "engine/plsql/catalog.h"

#include "engine/backend/postgres.h"
#include "engine/database_state.h"
#include "engine/plsql/registered.h"
#include "engine/privileges.h"
#include "engine/sql/emit.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <set>

namespace kdb::plsql::catalog {

namespace {

// Lower-case hex, two characters per byte, high nibble first: byte 0xA5 gives "a5", so 32 bytes
// give 64 characters.
std::string toHex(const unsigned char* p, std::size_t n) {
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        out += hex[p[i] >> 4];
        out += hex[p[i] & 15];
    }
    return out;
}

// PBKDF2 rounds for new hashes; each stored hash carries its own count, so changing this leaves
// older hashes verifiable.
constexpr int kIterations = 10000;

// Returns the 32-byte PBKDF2-SHA256 output as 64 hex characters. The salt fed in is the hex text
// itself, not the bytes it spells, so hashPassword, verifyPassword and the server check must all
// pass the same hex string.
std::string derive(const std::string& password, const std::string& saltHex, int iterations) {
    unsigned char out[32];
    PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                      reinterpret_cast<const unsigned char*>(saltHex.data()),
                      static_cast<int>(saltHex.size()), iterations, EVP_sha256(), sizeof out, out);
    return toHex(out, sizeof out);
}

} // namespace

// Runs a statement to completion and discards any rows; params[i] fills ?(i+1), as bind index 0
// fills ?1 throughout.
void exec(Session::Impl& s, const std::string& sql, const std::vector<Value>& params) {
    auto c = s.connection().prepare(sql);
    for (std::size_t i = 0; i < params.size(); ++i)
        c->bind(static_cast<int>(i), params[i]);
    while (c->step()) {
    }
}

// Returns every row as values; a column whose zero-based index is listed in dateColumns is asked
// for as a date, the others as stored.
std::vector<std::vector<Value>> query(Session::Impl& s, const std::string& sql,
                                      const std::vector<Value>& params, const std::vector<int>& dateColumns) {
    auto c = s.connection().prepare(sql);
    for (std::size_t i = 0; i < params.size(); ++i)
        c->bind(static_cast<int>(i), params[i]);
    std::vector<std::vector<Value>> rows;
    while (c->step()) {
        std::vector<Value> row;
        for (int i = 0; i < c->columnCount(); ++i) {
            bool asDate = std::find(dateColumns.begin(), dateColumns.end(), i) != dateColumns.end();
            row.push_back(c->column(i, asDate));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

namespace {

// One row with role '' holds a user's mode; LIST and EXCEPT add a row per role. No
// rows: DEFAULT ROLE ALL. Databases made before the table get it with their first
// change of default roles.
void ensureDefaultRoles(Session::Impl& s) {
    // A server database has every catalogue table from its creation.
    if (s.onServer())
        return;
    // IF NOT EXISTS makes this a no-op after the first call, so every writer of the table can call
    // it first.
    s.connection().execute("CREATE TABLE IF NOT EXISTS main.KDB_DEFAULT_ROLES (grantee TEXT NOT NULL,"
                           " role TEXT NOT NULL, mode TEXT NOT NULL, PRIMARY KEY (grantee, role))");
}

// On a server an engine role is a role of the server (`<database>$<ROLE>`, no login)
// and a grant of a role the server's membership, so a user's role reaches on the server
// what its roles are granted. The server counts every role granted, enabled or not,
// and a role's password is the engine's alone: the engine's checks stay the finer ones.
std::string serverRole(Session::Impl& s, const std::string& name) {
    // Quoted, so the whole `<database>$<ROLE>` name, its case included, is one identifier in
    // GRANT, REVOKE and DROP OWNED.
    return sql::quoteIdentifier(s.database().loginRole(name));
}

// On a server the name is compared in lower case, as PostgreSQL folds the unquoted names
// installScript uses; in SQLite the name is matched as written.
bool hasTable(Session::Impl& s, const char* name) {
    if (s.onServer())
        return !query(s, "SELECT 1 FROM pg_tables WHERE schemaname = 'main' AND tablename = lower(?1)",
                      {Value(std::string(name))})
                    .empty();
    return !query(s, "SELECT 1 FROM main.sqlite_master WHERE type = 'table' AND name = ?1",
                  {Value(std::string(name))})
                .empty();
}

} // namespace

// Both scripts can run again on an existing database: every object uses IF NOT EXISTS, or OR
// REPLACE for the server view, and the version row is inserted only into an empty table. Only the
// server script has the pending column and the DBA_JOBS column comments.
std::string installScript(backend::Dialect dialect) {
    if (dialect == backend::Dialect::Postgres)
        // The server's types: day serials and numbers as NUMERIC, text as TEXT.
        return "CREATE SCHEMA IF NOT EXISTS main;"
               "CREATE TABLE IF NOT EXISTS main.KDB_DEFAULT_ROLES (grantee TEXT NOT NULL, role TEXT NOT NULL,"
               " mode TEXT NOT NULL, PRIMARY KEY (grantee, role));"
               // `pending`: a statement of the unit could not be registered (a table it
               // reads did not exist yet): registering is tried again after DDL.
               "CREATE TABLE IF NOT EXISTS main.KDB_PLSQL_SOURCE (owner TEXT NOT NULL, name TEXT NOT NULL,"
               " type TEXT NOT NULL, source TEXT NOT NULL, pending BOOLEAN NOT NULL DEFAULT false,"
               " PRIMARY KEY (owner, name, type));"
               "CREATE TABLE IF NOT EXISTS main.KDB_PLSQL_VERSION (v BIGINT NOT NULL);"
               "INSERT INTO main.KDB_PLSQL_VERSION SELECT 1 WHERE NOT EXISTS (SELECT 1 FROM "
               "main.KDB_PLSQL_VERSION);"
               "CREATE TABLE IF NOT EXISTS main.KDB_ROLES (name TEXT PRIMARY KEY, password TEXT);"
               "CREATE TABLE IF NOT EXISTS main.KDB_ROLE_GRANTS (grantee TEXT NOT NULL, role TEXT NOT NULL,"
               " PRIMARY KEY (grantee, role));"
               "CREATE TABLE IF NOT EXISTS main.KDB_EXECUTE_GRANTS (owner TEXT NOT NULL, name TEXT NOT NULL,"
               " grantee TEXT NOT NULL, PRIMARY KEY (owner, name, grantee));"
               "CREATE TABLE IF NOT EXISTS main.KDB_JOBS (JOB NUMERIC NOT NULL, LOG_USER TEXT NOT NULL,"
               " PRIV_USER TEXT NOT NULL, SCHEMA_USER TEXT NOT NULL, LAST_DATE NUMERIC,"
               " THIS_DATE NUMERIC, NEXT_DATE NUMERIC NOT NULL, TOTAL_TIME NUMERIC DEFAULT 0 NOT NULL,"
               " BROKEN TEXT DEFAULT 'N' NOT NULL, INTERVAL TEXT, FAILURES NUMERIC,"
               " WHAT TEXT NOT NULL, THIS_RUNNER TEXT);"
               "CREATE UNIQUE INDEX IF NOT EXISTS I_JOB_JOB ON main.KDB_JOBS (JOB);"
               // The view engine statements read: its names in upper case as the engine writes
               // them, its declared types on the column comments as for the engine's tables.
               "CREATE OR REPLACE VIEW main.\"DBA_JOBS\" AS SELECT JOB AS \"JOB\", LOG_USER AS \"LOG_USER\","
               " PRIV_USER AS \"PRIV_USER\", SCHEMA_USER AS \"SCHEMA_USER\", LAST_DATE AS \"LAST_DATE\","
               " THIS_DATE AS \"THIS_DATE\", NEXT_DATE AS \"NEXT_DATE\", TOTAL_TIME AS \"TOTAL_TIME\","
               " BROKEN AS \"BROKEN\", INTERVAL AS \"INTERVAL\", FAILURES AS \"FAILURES\", WHAT AS \"WHAT\""
               " FROM main.KDB_JOBS;" +
               [] {
                   // One COMMENT per DBA_JOBS column carrying the engine's declared type, e.g.
                   // COMMENT ON COLUMN main."DBA_JOBS"."JOB" IS 'NUMBER';
                   std::string comments;
                   for (auto [column, type] : {std::pair{"JOB", "NUMBER"},
                                               {"LOG_USER", "VARCHAR2(128)"},
                                               {"PRIV_USER", "VARCHAR2(128)"},
                                               {"SCHEMA_USER", "VARCHAR2(128)"},
                                               {"LAST_DATE", "DATE"},
                                               {"THIS_DATE", "DATE"},
                                               {"NEXT_DATE", "DATE"},
                                               {"TOTAL_TIME", "NUMBER"},
                                               {"BROKEN", "VARCHAR2(1)"},
                                               {"INTERVAL", "VARCHAR2(200)"},
                                               {"FAILURES", "NUMBER"},
                                               {"WHAT", "VARCHAR2(4000)"}})
                       comments += std::string("COMMENT ON COLUMN main.\"DBA_JOBS\".\"") + column +
                                   "\" IS '" + type + "';";
                   return comments;
               }();
    // The SQLite script names Oracle types directly and creates the view only when it is missing.
    return "CREATE TABLE IF NOT EXISTS main.KDB_DEFAULT_ROLES (grantee TEXT NOT NULL,"
           " role TEXT NOT NULL, mode TEXT NOT NULL, PRIMARY KEY (grantee, role));" +
           std::string(
               "CREATE TABLE IF NOT EXISTS main.KDB_PLSQL_SOURCE (owner TEXT NOT NULL, name TEXT NOT NULL, "
               "type "
               "TEXT NOT NULL,"
               " source TEXT NOT NULL, PRIMARY KEY (owner, name, type));"
               "CREATE TABLE IF NOT EXISTS main.KDB_PLSQL_VERSION (v INTEGER NOT NULL);"
               "INSERT INTO main.KDB_PLSQL_VERSION SELECT 1 WHERE NOT EXISTS (SELECT 1 FROM "
               "main.KDB_PLSQL_VERSION);"
               "CREATE TABLE IF NOT EXISTS main.KDB_ROLES (name TEXT PRIMARY KEY, password TEXT);"
               "CREATE TABLE IF NOT EXISTS main.KDB_ROLE_GRANTS (grantee TEXT NOT NULL, role TEXT NOT NULL,"
               " PRIMARY KEY (grantee, role));"
               "CREATE TABLE IF NOT EXISTS main.KDB_EXECUTE_GRANTS (owner TEXT NOT NULL, name TEXT NOT NULL,"
               " grantee TEXT NOT NULL, PRIMARY KEY (owner, name, grantee));"
               "CREATE TABLE IF NOT EXISTS main.KDB_JOBS (JOB NUMBER NOT NULL, LOG_USER VARCHAR2(128) NOT "
               "NULL,"
               " PRIV_USER VARCHAR2(128) NOT NULL, SCHEMA_USER VARCHAR2(128) NOT NULL, LAST_DATE DATE,"
               " THIS_DATE DATE, NEXT_DATE DATE NOT NULL, TOTAL_TIME NUMBER DEFAULT 0 NOT NULL,"
               " BROKEN VARCHAR2(1) DEFAULT 'N' NOT NULL, INTERVAL VARCHAR2(200), FAILURES NUMBER,"
               " WHAT VARCHAR2(4000) NOT NULL, THIS_RUNNER VARCHAR2(100));"
               "CREATE UNIQUE INDEX IF NOT EXISTS main.I_JOB_JOB ON KDB_JOBS (JOB);"
               "CREATE VIEW IF NOT EXISTS main.DBA_JOBS AS SELECT JOB, LOG_USER, PRIV_USER, SCHEMA_USER, "
               "LAST_DATE,"
               " THIS_DATE, NEXT_DATE, TOTAL_TIME, BROKEN, INTERVAL, FAILURES, WHAT FROM KDB_JOBS;");
}

// The whole multi-statement script for the connection's dialect runs in one execute call.
void install(Session::Impl& s) {
    s.connection().execute(installScript(s.connection().dialect()));
}

// 0 when the table has no row; install inserts 1.
long long version(Session::Impl& s) {
    auto rows = query(s, "SELECT v FROM main.KDB_PLSQL_VERSION");
    return rows.empty() ? 0 : static_cast<long long>(rows[0][0].number());
}

// Only announces the change; the stored KDB_PLSQL_VERSION row is not touched here.
void bumpVersion(Session::Impl& s) {
    // Translations may name stored functions: they are made again.
    s.announceCatalogChange();
}

// Empty when no unit of that owner, name and type is stored.
std::optional<std::string> source(Session::Impl& s, const std::string& owner, const std::string& name,
                                  const std::string& type) {
    auto rows =
        query(s, "SELECT source FROM main.KDB_PLSQL_SOURCE WHERE owner = ?1 AND name = ?2 AND type = ?3",
              {Value(owner), Value(name), Value(type)});
    if (rows.empty())
        return std::nullopt;
    return rows[0][0].toString();
}

// PACKAGE BODY rows are skipped, so a package reports PACKAGE; with several matches, the first row
// the query returns wins.
std::optional<std::string> unitType(Session::Impl& s, const std::string& owner, const std::string& name) {
    auto rows = query(
        s, "SELECT type FROM main.KDB_PLSQL_SOURCE WHERE owner = ?1 AND name = ?2 AND type <> 'PACKAGE BODY'",
        {Value(owner), Value(name)});
    if (rows.empty())
        return std::nullopt;
    return rows[0][0].toString();
}

// An upsert: storing a unit again replaces its source under the same key. Registration and the
// announcement follow the write, so both see the new text.
void storeSource(Session::Impl& s, const std::string& owner, const std::string& name, const std::string& type,
                 const std::string& text) {
    exec(s,
         "INSERT INTO main.KDB_PLSQL_SOURCE (owner, name, type, source) VALUES (?1, ?2, ?3, ?4) ON CONFLICT "
         "(owner, name, type) DO UPDATE SET source = excluded.source",
         {Value(owner), Value(name), Value(type), Value(text)});
    registered::registerUnit(s, owner, name, type);
    bumpVersion(s);
}

// Dropping a PACKAGE also removes its PACKAGE BODY; the result says whether any row was deleted.
bool dropSource(Session::Impl& s, const std::string& owner, const std::string& name,
                const std::string& type) {
    auto before = s.connection().changes();
    (void)before;
    exec(s,
         "DELETE FROM main.KDB_PLSQL_SOURCE WHERE owner = ?1 AND name = ?2 AND (type = ?3 OR (?3 = 'PACKAGE' "
         "AND "
         "type = 'PACKAGE BODY'))",
         {Value(owner), Value(name), Value(type)});
    // Read straight after the DELETE, before registerUnit and bumpVersion run statements of their
    // own.
    bool any = s.connection().changes() > 0;
    registered::registerUnit(s, owner, name, type);
    bumpVersion(s);
    return any;
}

// The stored form is "pbkdf2-sha256$10000$<32 hex salt>$<64 hex hash>". Each call takes a fresh
// 16-byte random salt, so the same password hashes differently every time.
std::string hashPassword(const std::string& password) {
    unsigned char salt[16];
    RAND_bytes(salt, sizeof salt);
    std::string saltHex = toHex(salt, sizeof salt);
    return "pbkdf2-sha256$" + std::to_string(kIterations) + "$" + saltHex + "$" +
           derive(password, saltHex, kIterations);
}

bool verifyPassword(const std::string& password, const std::string& stored) {
    // Only the first three '$' matter: the count lies between the first and second, the hex salt
    // between the second and third, and the hash is the rest; the text before the first is not
    // checked. Text with fewer than three '$' never verifies.
    auto a = stored.find('$'), b = stored.find('$', a + 1), c = stored.find('$', b + 1);
    if (a == std::string::npos || b == std::string::npos || c == std::string::npos)
        return false;
    int iterations = std::stoi(stored.substr(a + 1, b - a - 1));
    std::string salt = stored.substr(b + 1, c - b - 1);
    std::string expected = stored.substr(c + 1);
    std::string got = derive(password, salt, iterations);
    // A length check, then a constant-time comparison with CRYPTO_memcmp.
    return got.size() == expected.size() && CRYPTO_memcmp(got.data(), expected.data(), got.size()) == 0;
}

bool userExists(Session::Impl& s, const std::string& user) {
    return !query(s, "SELECT 1 FROM main.KDB_USERS WHERE NAME = ?1", {Value(user)}).empty();
}

bool roleExists(Session::Impl& s, const std::string& role) {
    return !query(s, "SELECT 1 FROM main.KDB_ROLES WHERE name = ?1", {Value(role)}).empty();
}

// An empty password stores NULL, which checkRolePassword reads as no password. On a server the
// matching server role is created after the catalogue row.
void createRole(Session::Impl& s, const std::string& role, const std::string& password) {
    exec(s, "INSERT INTO main.KDB_ROLES (name, password) VALUES (?1, ?2)",
         {Value(role), password.empty() ? Value() : Value(hashPassword(password))});
    if (s.onServer())
        backend::createServerRole(s.connection(), s.database().loginRole(role));
    bumpVersion(s);
}

// changes() is taken right after the first DELETE, so the result says whether the role existed.
// The role's grants in both directions, its EXECUTE grants, its privileges and its default-role
// rows also go. On a server its objects and its server role are dropped only when it existed.
bool dropRole(Session::Impl& s, const std::string& role) {
    exec(s, "DELETE FROM main.KDB_ROLES WHERE name = ?1", {Value(role)});
    bool any = s.connection().changes() > 0;
    exec(s, "DELETE FROM main.KDB_ROLE_GRANTS WHERE role = ?1 OR grantee = ?1", {Value(role)});
    exec(s, "DELETE FROM main.KDB_EXECUTE_GRANTS WHERE grantee = ?1", {Value(role)});
    privileges::dropGranteeGrants(s, role);
    ensureDefaultRoles(s);
    exec(s, "DELETE FROM main.KDB_DEFAULT_ROLES WHERE role = ?1", {Value(role)});
    if (s.onServer() && any) {
        s.connection().execute("DROP OWNED BY " + serverRole(s, role));
        backend::dropServerRole(s.connection(), s.database().loginRole(role));
    }
    bumpVersion(s);
    return any;
}

// On a server a role's password hash is unreadable: the server tells its salt and work
// factor ("pbkdf2-sha256$N$salt", NULL without a password) and compares a hash derived
// here with the stored one, so neither the password nor the stored hash travels.
bool roleHasPassword(Session::Impl& s, const std::string& role) {
    if (s.onServer())
        return !query(s, "SELECT main.kdb_role_password_salt(?1)", {Value(role)})[0][0].isNull();
    auto rows = query(s, "SELECT password FROM main.KDB_ROLES WHERE name = ?1", {Value(role)});
    return !rows.empty() && !rows[0][0].isNull();
}

// A role without a password accepts any password text; an unknown role accepts none.
bool checkRolePassword(Session::Impl& s, const std::string& role, const std::string& password) {
    if (s.onServer()) {
        // Checked first, since a NULL salt below returns true.
        if (!roleExists(s, role))
            return false;
        Value salted = query(s, "SELECT main.kdb_role_password_salt(?1)", {Value(role)})[0][0];
        if (salted.isNull())
            return true;
        std::string text = salted.toString();
        // In "pbkdf2-sha256$N$salt" the count is the text between the two '$' and the salt is
        // everything after the second. The verifier derived from them is sent to the server, which
        // does the comparison.
        auto a = text.find('$'), b = text.find('$', a + 1);
        if (a == std::string::npos || b == std::string::npos)
            return false;
        std::string verifier = derive(password, text.substr(b + 1), std::stoi(text.substr(a + 1, b - a - 1)));
        auto rows = query(s, "SELECT main.kdb_role_password_check(?1, ?2)", {Value(role), Value(verifier)});
        // Only a result of exactly 1 accepts; no row or a NULL rejects.
        return !rows.empty() && !rows[0][0].isNull() && rows[0][0].number() == 1;
    }
    auto rows = query(s, "SELECT password FROM main.KDB_ROLES WHERE name = ?1", {Value(role)});
    if (rows.empty())
        return false;
    if (rows[0][0].isNull())
        return true;
    return verifyPassword(password, rows[0][0].toString());
}

// ON CONFLICT ignores a repeated grant. On a server the grantee's server role becomes a member of
// the role's.
void grantRole(Session::Impl& s, const std::string& role, const std::string& grantee) {
    exec(s, "INSERT INTO main.KDB_ROLE_GRANTS (grantee, role) VALUES (?1, ?2) ON CONFLICT DO NOTHING",
         {Value(grantee), Value(role)});
    if (s.onServer())
        s.connection().execute("GRANT " + serverRole(s, role) + " TO " + serverRole(s, grantee));
    bumpVersion(s);
}

// Every role reachable from grantee through role grants, in the order a depth-first walk meets
// them. The seen set stops cycles and duplicates: with (grantee, role) rows (A, B) and (B, A),
// grantedRoles("A") yields B then A, each once. The grantee itself appears only when a cycle leads
// back to it.
std::vector<std::string> grantedRoles(Session::Impl& s, const std::string& grantee) {
    std::set<std::string> seen;
    std::vector<std::string> todo{grantee}, out;
    while (!todo.empty()) {
        std::string g = todo.back();
        todo.pop_back();
        for (auto& row : query(s, "SELECT role FROM main.KDB_ROLE_GRANTS WHERE grantee = ?1", {Value(g)})) {
            std::string r = row[0].toString();
            if (seen.insert(r).second) {
                out.push_back(r);
                todo.push_back(r);
            }
        }
    }
    return out;
}

// Only direct grants, sorted by role name, unlike grantedRoles.
std::vector<std::string> directRoles(Session::Impl& s, const std::string& grantee) {
    std::vector<std::string> out;
    for (auto& row :
         query(s, "SELECT role FROM main.KDB_ROLE_GRANTS WHERE grantee = ?1 ORDER BY role", {Value(grantee)}))
        out.push_back(row[0].toString());
    return out;
}

// On a server the membership is revoked too.
void revokeRole(Session::Impl& s, const std::string& role, const std::string& grantee) {
    exec(s, "DELETE FROM main.KDB_ROLE_GRANTS WHERE grantee = ?1 AND role = ?2",
         {Value(grantee), Value(role)});
    if (s.onServer())
        s.connection().execute("REVOKE " + serverRole(s, role) + " FROM " + serverRole(s, grantee));
    // Granted again later, the role is default only when the mode says so.
    ensureDefaultRoles(s);
    exec(s, "DELETE FROM main.KDB_DEFAULT_ROLES WHERE grantee = ?1 AND role = ?2",
         {Value(grantee), Value(role)});
    bumpVersion(s);
}

// ALL is stored as no rows at all. Any other mode writes a marker row with role '' that carries
// the mode, so a mode with an empty list still reads back. One row per listed role follows; a role
// listed twice is kept once.
void setDefaultRoles(Session::Impl& s, const std::string& user, const std::string& mode,
                     const std::vector<std::string>& roles) {
    ensureDefaultRoles(s);
    exec(s, "DELETE FROM main.KDB_DEFAULT_ROLES WHERE grantee = ?1", {Value(user)});
    if (mode == "ALL")
        return;
    exec(s, "INSERT INTO main.KDB_DEFAULT_ROLES (grantee, role, mode) VALUES (?1, '', ?2)",
         {Value(user), Value(mode)});
    for (auto& r : roles)
        exec(s,
             "INSERT INTO main.KDB_DEFAULT_ROLES (grantee, role, mode) VALUES (?1, ?2, ?3) ON CONFLICT DO "
             "NOTHING",
             {Value(user), Value(r), Value(mode)});
}

// Adds role and every role it reaches, skipping any already in enabled, so the order of first
// addition is kept.
void addWithNested(Session::Impl& s, const std::string& role, std::vector<std::string>& enabled) {
    auto add = [&](const std::string& r) {
        if (std::find(enabled.begin(), enabled.end(), r) == enabled.end())
            enabled.push_back(r);
    };
    add(role);
    for (auto& nested : grantedRoles(s, role))
        add(nested);
}

// Builds the roles a new session starts with: the user's direct roles, filtered by the
// default-role mode, each with its nested roles. With no KDB_DEFAULT_ROLES table or no rows for
// the user, the mode stays ALL.
std::vector<std::string> signInRoles(Session::Impl& s, const std::string& user) {
    // A database being created has no role tables yet.
    if (!hasTable(s, "KDB_ROLE_GRANTS"))
        return {};
    std::string mode = "ALL";
    std::set<std::string> listed;
    if (hasTable(s, "KDB_DEFAULT_ROLES")) {
        for (auto& row :
             query(s, "SELECT role, mode FROM main.KDB_DEFAULT_ROLES WHERE grantee = ?1", {Value(user)})) {
            // Every row carries the mode, so the last one read sets it; the marker row adds no
            // role.
            mode = row[1].toString();
            if (!row[0].toString().empty())
                listed.insert(row[0].toString());
        }
    }
    std::vector<std::string> enabled;
    for (auto& r : directRoles(s, user)) {
        // E.g. mode EXCEPT with B listed and direct roles A and B: A is a default role, B is not.
        bool isDefault =
            mode == "ALL" || (mode == "LIST" && listed.count(r)) || (mode == "EXCEPT" && !listed.count(r));
        // A role with a password is enabled only by SET ROLE with the password, even
        // when it is a default role.
        if (isDefault && !roleHasPassword(s, r))
            addWithNested(s, r, enabled);
    }
    return enabled;
}

void grantExecute(Session::Impl& s, const std::string& owner, const std::string& name,
                  const std::string& grantee) {
    // A repeated grant is ignored.
    exec(s,
         "INSERT INTO main.KDB_EXECUTE_GRANTS (owner, name, grantee) VALUES (?1, ?2, ?3) ON CONFLICT DO "
         "NOTHING",
         {Value(owner), Value(name), Value(grantee)});
    // On a server the grantee (and whoever runs the grantee's programs) may now call the
    // statements the owner registered for its programs, and nothing else of the owner's.
    registered::syncGrants(s);
    bumpVersion(s);
}

void revokeExecute(Session::Impl& s, const std::string& owner, const std::string& name,
                   const std::string& grantee) {
    // Revoking a grant that does not exist deletes nothing, yet still syncs and announces.
    exec(s, "DELETE FROM main.KDB_EXECUTE_GRANTS WHERE owner = ?1 AND name = ?2 AND grantee = ?3",
         {Value(owner), Value(name), Value(grantee)});
    registered::syncGrants(s);
    bumpVersion(s);
}

// A PUBLIC grant satisfies any list of grantees, even an empty one; otherwise a listed grantee
// must hold the grant.
bool hasExecuteGrant(Session::Impl& s, const std::string& owner, const std::string& name,
                     const std::vector<std::string>& grantees) {
    for (auto& row : query(s, "SELECT grantee FROM main.KDB_EXECUTE_GRANTS WHERE owner = ?1 AND name = ?2",
                           {Value(owner), Value(name)})) {
        std::string g = row[0].toString();
        if (g == "PUBLIC" || std::find(grantees.begin(), grantees.end(), g) != grantees.end())
            return true;
    }
    return false;
}

} // namespace kdb::plsql::catalog
