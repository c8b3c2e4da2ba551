#include "engine/backend/postgres.h"
#include "engine/backend/postgres_catalog_security.h"
#include "engine/backend/postgres_functions.h"
#include "engine/database_state.h"
#include "engine/kdb_c.h"
#include "engine/plsql/plsql.h"
#include "engine/scope_exit.h"
#include "engine/session_impl.h"
#include "engine/sql/lexer.h"
#include "engine/users.h"

#include <algorithm>
#include <system_error>

namespace kdb {

struct Database::Impl {
    std::shared_ptr<DatabaseState> state;
};

namespace {

// The engine's own catalogue in main.db. Schemas are users: a user's objects live
// in the file named after it, created with the first object; SYSTEM's objects live
// in main.db and every user sees them without a schema prefix.
constexpr const char* kCatalogue = R"(
CREATE TABLE KDB_USERS (NAME TEXT PRIMARY KEY, SALT BLOB NOT NULL, HASH BLOB NOT NULL, ITERATIONS INTEGER NOT NULL, CREATED REAL);
CREATE TABLE KDB_SCHEMAS (NAME TEXT PRIMARY KEY, FILE TEXT NOT NULL);
CREATE TABLE KDB_SEQUENCES (SCHEMA_NAME TEXT, NAME TEXT, NEXT_VALUE REAL NOT NULL, INCREMENT REAL NOT NULL, PRIMARY KEY (SCHEMA_NAME, NAME));
CREATE TABLE KDB_CONSTRAINTS (SCHEMA_NAME TEXT, TABLE_NAME TEXT, NAME TEXT, KIND TEXT, COLUMNS TEXT);
CREATE TABLE KDB_TEMP_TABLES (SCHEMA_NAME TEXT, NAME TEXT, DDL TEXT NOT NULL, PRESERVE INTEGER NOT NULL, PRIMARY KEY (SCHEMA_NAME, NAME));
CREATE TABLE KDB_VIEWS (SCHEMA_NAME TEXT, NAME TEXT, TEXT TEXT NOT NULL, PRIMARY KEY (SCHEMA_NAME, NAME));
CREATE TABLE KDB_VIEW_COLUMNS (SCHEMA_NAME TEXT, VIEW_NAME TEXT, POSITION INTEGER, NAME TEXT, TYPE INTEGER, SIZE INTEGER);
CREATE TABLE KDB_COUNTERS (NAME TEXT PRIMARY KEY, VALUE INTEGER NOT NULL);
)";

// The same catalogue on a server, in its schema `main`, with the server's types. Users
// are the server's login roles: the server keeps their passwords, so KDB_USERS holds
// names only. The identity function gives a row inserted with its key empty the
// table's highest key + 1, as the trigger of the embedded storage does, even to a
// user who may insert into the table but not read it.
constexpr const char* kServerCatalogue = R"(
CREATE SCHEMA IF NOT EXISTS main;
CREATE TABLE main.KDB_USERS (NAME TEXT PRIMARY KEY, CREATED NUMERIC);
CREATE TABLE main.KDB_SCHEMAS (NAME TEXT PRIMARY KEY, FILE TEXT NOT NULL);
CREATE TABLE main.KDB_SEQUENCES (SCHEMA_NAME TEXT, NAME TEXT, NEXT_VALUE NUMERIC NOT NULL, INCREMENT NUMERIC NOT NULL, PRIMARY KEY (SCHEMA_NAME, NAME));
CREATE TABLE main.KDB_CONSTRAINTS (SCHEMA_NAME TEXT, TABLE_NAME TEXT, NAME TEXT, KIND TEXT, COLUMNS TEXT);
CREATE TABLE main.KDB_TEMP_TABLES (SCHEMA_NAME TEXT, NAME TEXT, DDL TEXT NOT NULL, PRESERVE NUMERIC NOT NULL, PRIMARY KEY (SCHEMA_NAME, NAME));
CREATE TABLE main.KDB_VIEWS (SCHEMA_NAME TEXT, NAME TEXT, TEXT TEXT NOT NULL, PRIMARY KEY (SCHEMA_NAME, NAME));
CREATE TABLE main.KDB_VIEW_COLUMNS (SCHEMA_NAME TEXT, VIEW_NAME TEXT, POSITION NUMERIC, NAME TEXT, TYPE NUMERIC, SIZE NUMERIC);
CREATE TABLE main.KDB_COUNTERS (NAME TEXT PRIMARY KEY, VALUE NUMERIC NOT NULL);
CREATE FUNCTION main.kdb_identity() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog AS $f$
DECLARE
    next numeric;
BEGIN
    -- It reads with SYSTEM's rights: only the table a row is being inserted into, never
    -- a view (whose rows a user could draw from anywhere).
    IF TG_OP <> 'INSERT' OR TG_WHEN <> 'BEFORE' OR TG_LEVEL <> 'ROW'
       OR (SELECT relkind FROM pg_class WHERE oid = TG_RELID) NOT IN ('r', 'p') THEN
        RAISE EXCEPTION 'insufficient privileges' USING ERRCODE = '42501';
    END IF;
    IF to_jsonb(NEW) ->> TG_ARGV[0] IS NULL THEN
        EXECUTE format('SELECT coalesce(max(%I), 0) + 1 FROM %I.%I', TG_ARGV[0], TG_TABLE_SCHEMA, TG_TABLE_NAME)
            INTO next;
        NEW := jsonb_populate_record(NEW, jsonb_build_object(TG_ARGV[0], next));
    END IF;
    RETURN NEW;
END
$f$;
)";

// A server database's name: it prefixes every login role of the database, so it stays
// short and plain.
bool plainServerName(std::string_view name) {
    if (name.empty() || name.size() > 40 || (name[0] >= '0' && name[0] <= '9'))
        return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    return true;
}

std::unique_ptr<backend::Connection> openMain(const DatabaseState& state) {
    try {
        return backend::openSqlite(DatabaseState::mainFile(state.directory), state.busyTimeoutMs);
    } catch (const backend::Failure&) {
        throw oraError(ora::NotAvailable, "ORACLE not available");
    }
}

// The server's roles of database `name` ("<name>$..."), by the naming rule that keeps
// the databases of one server apart.
std::vector<std::string> serverRolesOf(backend::Connection& admin, const std::string& name) {
    auto c = admin.prepare(
        "SELECT rolname::text FROM pg_roles WHERE left(rolname, length(?1::text) + 1) = ?1::text || '$'");
    c->bind(0, Value(name));
    std::vector<std::string> roles;
    while (c->step())
        roles.push_back(c->column(0, false).text());
    return roles;
}

// Takes back a server database whose creation failed half-way, and the roles made for
// it (not those that were there before), so that creating it again can succeed. The
// creation's own error is the one worth reporting: a failure here is left unsaid.
void dropHalfMadeServerDatabase(std::string_view adminUrl, const std::string& name,
                                const std::vector<std::string>& rolesBefore) noexcept {
    try {
        auto admin = backend::openPostgres({std::string(adminUrl), "", ""});
        admin->execute("DROP DATABASE IF EXISTS " + sql::quoteIdentifier(name) + " WITH (FORCE)");
        for (const auto& role : serverRolesOf(*admin, name))
            if (std::find(rolesBefore.begin(), rolesBefore.end(), role) == rolesBefore.end())
                admin->execute("DROP ROLE IF EXISTS " + sql::quoteIdentifier(role));
    } catch (...) {
    }
}

std::string userName(std::string_view user) {
    // A name typed in double quotes keeps its case; any other folds to upper case.
    if (user.size() >= 2 && user.front() == '"' && user.back() == '"')
        return std::string(user.substr(1, user.size() - 2));
    return sql::upperAscii(user);
}

} // namespace

Database::Database(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Database::~Database() = default;

std::shared_ptr<Database> Database::create(const std::filesystem::path& dir,
                                           std::string_view systemPassword) {
    if (systemPassword.empty())
        throw oraError(ora::InvalidPassword);
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec)
        throw oraError(ora::CreateDatabaseFailed, "CREATE DATABASE failed: cannot create directory");
    if (std::filesystem::exists(DatabaseState::mainFile(dir)))
        throw oraError(ora::CreateDatabaseFailed, "CREATE DATABASE failed: database exists");
    auto state = std::make_shared<DatabaseState>();
    state->directory = dir;
    {
        auto conn = openMain(*state);
        PasswordHash h = hashPassword(systemPassword);
        try {
            conn->execute("BEGIN IMMEDIATE");
            conn->execute(kCatalogue);
            auto c = conn->prepare("INSERT INTO KDB_USERS (NAME, SALT, HASH, ITERATIONS, CREATED) VALUES "
                                   "('SYSTEM', ?1, ?2, ?3, NULL)");
            c->bind(0, Value(h.salt));
            c->bind(1, Value(h.hash));
            c->bind(2, Value(h.iterations));
            c->step();
            c.reset();
            conn->execute("COMMIT");
        } catch (const backend::Failure&) {
            throw oraError(ora::CreateDatabaseFailed, "CREATE DATABASE failed");
        }
    }
    auto impl = std::make_unique<Impl>();
    impl->state = state;
    std::shared_ptr<Database> db(new Database(std::move(impl)));
    auto system = db->connect("SYSTEM", systemPassword);
    plsql::installCatalog(system->impl());
    return db;
}

std::shared_ptr<Database> Database::createOnServer(std::string_view adminUrl, std::string_view name,
                                                   std::string_view systemPassword) {
    if (systemPassword.empty())
        throw oraError(ora::InvalidPassword);
    if (!plainServerName(name))
        throw oraError(ora::CreateDatabaseFailed,
                       "CREATE DATABASE failed: a server database name is lower-case letters, digits and _");
    std::string url = backend::serverDatabaseUrl(adminUrl, name);
    if (url.empty())
        throw oraError(ora::NoListener);
    auto state = std::make_shared<DatabaseState>();
    state->serverUrl = url;
    state->serverName = std::string(name);
    std::string database = sql::quoteIdentifier(state->serverName);
    std::string system = sql::quoteIdentifier(state->loginRole("SYSTEM"));
    std::string everyone = sql::quoteIdentifier(backend::everyoneRole(state->serverName));
    std::string temporary = sql::quoteIdentifier(backend::temporaryRole(state->serverName));
    std::vector<std::string> rolesBefore;
    {
        auto admin = backend::openPostgres({std::string(adminUrl), "", ""});
        rolesBefore = serverRolesOf(*admin, state->serverName);
        try {
            admin->execute("CREATE DATABASE " + database);
        } catch (const backend::Failure& f) {
            throw oraError(ora::CreateDatabaseFailed, f.detail() == "SQLSTATE 42P04"
                                                          ? "CREATE DATABASE failed: database exists"
                                                          : "CREATE DATABASE failed");
        }
    }
    // From here on the database is this call's: whatever fails takes it back, with the
    // roles made for it, once the sessions below are closed.
    auto undo = ScopeExit([&] { dropHalfMadeServerDatabase(adminUrl, state->serverName, rolesBefore); });
    {
        auto admin = backend::openPostgres({std::string(adminUrl), "", ""});
        try {
            // SYSTEM owns the database and manages its users' roles, without the right to
            // manage the server's (see below); every user's role is a member of the
            // database's PUBLIC role, which alone may connect and reach the catalogue.
            backend::setServerLogin(*admin, state->loginRole("SYSTEM"), systemPassword);
            std::string rights = sql::quoteIdentifier(state->rightsRole("SYSTEM"));
            std::string definer = sql::quoteIdentifier(state->definerRole("SYSTEM"));
            for (const std::string& role : {everyone, rights, definer, temporary})
                admin->execute("DO $r$BEGIN CREATE ROLE " + role +
                               " NOLOGIN; EXCEPTION WHEN duplicate_object THEN NULL; END$r$");
            admin->execute("ALTER ROLE " + system + " LOGIN NOCREATEROLE; ALTER DATABASE " + database +
                           " OWNER TO " + system + "; REVOKE ALL ON DATABASE " + database +
                           " FROM PUBLIC; GRANT CONNECT, " + "TEMPORARY ON DATABASE " + database + " TO " +
                           everyone + "; GRANT " + everyone + " TO " + system + " WITH ADMIN OPTION; GRANT " +
                           rights + " TO " + system + " WITH ADMIN OPTION; GRANT " + rights + ", " +
                           everyone + " TO " + definer + "; GRANT " + definer + " TO " + system + "; GRANT " +
                           temporary + " TO " + system + "; GRANT TEMPORARY ON DATABASE " + database +
                           " TO " + temporary + "; ALTER DATABASE " + database + " SET search_path = public");
        } catch (const backend::Failure&) {
            throw oraError(ora::CreateDatabaseFailed, "CREATE DATABASE failed");
        }
    }
    {
        // SYSTEM manages the roles of this database through the administrator's functions.
        // Only SYSTEM writes server-side functions in the new database, and nobody calls
        // those of the server that run a query given as text. An administrator
        // that is not the server's superuser may not take that from the users: the
        // catalogue's own checks do not depend on it.
        std::string inDatabase = backend::sameLoginOtherDatabase(adminUrl, name);
        if (inDatabase.empty())
            throw oraError(ora::CreateDatabaseFailed, "CREATE DATABASE failed");
        try {
            auto admin = backend::openPostgres({inDatabase, "", ""});
            backend::installRoleFunctions(*admin, state->loginRole("SYSTEM"));
            backend::restrictServerLanguages(*admin, state->loginRole("SYSTEM"));
        } catch (const backend::Failure&) {
            throw oraError(ora::CreateDatabaseFailed, "CREATE DATABASE failed");
        }
    }
    {
        auto conn = backend::openPostgres({url, state->loginRole("SYSTEM"), std::string(systemPassword)});
        try {
            conn->execute("BEGIN");
            conn->execute("CREATE SCHEMA main; GRANT USAGE ON SCHEMA main TO " + everyone +
                          "; REVOKE CREATE ON SCHEMA public FROM PUBLIC");
            conn->execute(kServerCatalogue);
            conn->execute("INSERT INTO main.KDB_USERS (NAME, CREATED) VALUES ('SYSTEM', NULL)");
            conn->execute("COMMIT");
        } catch (const backend::Failure&) {
            throw oraError(ora::CreateDatabaseFailed, "CREATE DATABASE failed");
        }
    }
    auto impl = std::make_unique<Impl>();
    impl->state = state;
    std::shared_ptr<Database> db(new Database(std::move(impl)));
    auto session = db->connect("SYSTEM", systemPassword);
    try {
        plsql::installCatalog(session->impl());
        // The storage functions the printed statements call, in schema public.
        backend::installServerFunctions(session->impl().connection());
        // Every user's session reads the catalogue and changes what the server lets it:
        // its own rows. SYSTEM's own tables, made later in the same schema, are reached
        // only through grants.
        backend::secureServerCatalogue(session->impl().connection(), state->serverName);
    } catch (const backend::Failure&) {
        throw oraError(ora::CreateDatabaseFailed, "CREATE DATABASE failed");
    }
    undo.release();
    return db;
}

std::shared_ptr<Database> Database::openServer(std::string_view url) {
    auto impl = std::make_unique<Impl>();
    impl->state = std::make_shared<DatabaseState>();
    impl->state->serverName = backend::serverDatabaseName(url);
    impl->state->serverUrl = backend::serverDatabaseUrl(url, impl->state->serverName);
    if (impl->state->serverName.empty() || impl->state->serverUrl.empty())
        throw oraError(ora::NoListener);
    return std::shared_ptr<Database>(new Database(std::move(impl)));
}

std::shared_ptr<Database> Database::open(const std::filesystem::path& dir) {
    if (!std::filesystem::exists(DatabaseState::mainFile(dir)))
        throw oraError(ora::NotAvailable, "ORACLE not available");
    auto impl = std::make_unique<Impl>();
    impl->state = std::make_shared<DatabaseState>();
    impl->state->directory = dir;
    return std::shared_ptr<Database>(new Database(std::move(impl)));
}

std::unique_ptr<Session> Database::connect(std::string_view user, std::string_view password) {
    std::string name = userName(user);
    if (impl_->state->onServer())
        return connectToServer(name, password);
    auto conn = openMain(*impl_->state);
    PasswordHash stored;
    try {
        auto c = conn->prepare("SELECT SALT, HASH, ITERATIONS FROM KDB_USERS WHERE NAME = ?1");
        c->bind(0, Value(name));
        if (c->step()) {
            Value salt = c->column(0, false), hash = c->column(1, false);
            if (salt.kind() == Value::Kind::Blob)
                stored.salt = salt.blob();
            if (hash.kind() == Value::Kind::Blob)
                stored.hash = hash.blob();
            stored.iterations = static_cast<int>(c->column(2, false).number());
        }
    } catch (const backend::Failure&) {
        throw oraError(ora::NotAvailable, "ORACLE not available");
    }
    // The same work is done for an unknown user, so timing does not tell names apart.
    if (stored.iterations == 0) {
        verifyPassword(password, PasswordHash{Blob(16), Blob(32), 100000});
        throw oraError(ora::LogonDenied);
    }
    if (!verifyPassword(password, stored))
        throw oraError(ora::LogonDenied);
    try {
        auto impl = std::make_unique<Session::Impl>(impl_->state, std::move(conn), name);
        plsql::signIn(*impl);
        return std::unique_ptr<Session>(new Session(std::move(impl)));
    } catch (const backend::Failure&) {
        throw oraError(ora::NotAvailable, "ORACLE not available");
    }
}

// The server checks the password: the session signs in as the user's own login role.
std::unique_ptr<Session> Database::connectToServer(const std::string& name, std::string_view password) {
    if (password.empty() || name.empty())
        throw oraError(ora::LogonDenied);
    auto conn = backend::openPostgres(
        {impl_->state->serverUrl, impl_->state->loginRole(name), std::string(password)});
    try {
        // The server knows the engine user by the login role: USER and the server's
        // checks read it from there, never from a setting the session could change.
        conn->execute("SELECT set_config('search_path', 'public', false)");
        auto impl = std::make_unique<Session::Impl>(impl_->state, std::move(conn), name);
        plsql::signIn(*impl);
        return std::unique_ptr<Session>(new Session(std::move(impl)));
    } catch (const backend::Failure&) {
        throw oraError(ora::NotAvailable, "ORACLE not available");
    }
}

const std::filesystem::path& Database::path() const {
    return impl_->state->directory;
}

bool Database::onServer() const {
    return impl_->state->onServer();
}

const std::string& Database::url() const {
    return impl_->state->serverUrl;
}

} // namespace kdb

// ---------------------------------------------------------------- C API

struct kdb_database {
    std::shared_ptr<kdb::Database> db;
};

struct kdb_session {
    std::unique_ptr<kdb::Session> session;
};

namespace {
thread_local std::string lastError;

template <typename F> auto guarded(F&& f) -> decltype(f()) {
    try {
        lastError.clear();
        return f();
    } catch (const std::exception& e) {
        lastError = e.what();
    } catch (...) {
        lastError = kdb::oraError(kdb::ora::Internal, "internal error code").what();
    }
    return nullptr;
}
} // namespace

extern "C" {

kdb_database* kdb_open(const char* directory) {
    return guarded([&]() -> kdb_database* {
        if (!directory)
            throw kdb::oraError(kdb::ora::NotAvailable, "ORACLE not available");
        const std::string_view location(directory);
        const bool server = location.starts_with("postgresql://") || location.starts_with("postgres://");
        return new kdb_database{server ? kdb::Database::openServer(location)
                                       : kdb::Database::open(directory)};
    });
}

void kdb_close(kdb_database* db) {
    delete db;
}

kdb_session* kdb_connect(kdb_database* db, const char* user, const char* password) {
    return guarded([&]() -> kdb_session* {
        if (!db || !user || !password)
            throw kdb::oraError(kdb::ora::LogonDenied);
        return new kdb_session{db->db->connect(user, password)};
    });
}

void kdb_disconnect(kdb_session* session) {
    delete session;
}

const char* kdb_last_error(void) {
    return lastError.c_str();
}

} // extern "C"

kdb::Session* kdb_session_cpp(kdb_session* session) {
    return session ? session->session.get() : nullptr;
}
