#include "engine/privileges.h"

#include "engine/database_state.h"
#include "engine/plsql/catalog.h"
#include "engine/plsql/registered.h"

#include <algorithm>

namespace kdb::privileges {

namespace {

using sql::Access;

constexpr const char* kTable = "CREATE TABLE IF NOT EXISTS main.KDB_OBJECT_GRANTS (SCHEMA_NAME TEXT NOT NULL,"
                               " NAME TEXT NOT NULL, GRANTEE TEXT NOT NULL, PRIVILEGES INTEGER NOT NULL,"
                               " PRIMARY KEY (SCHEMA_NAME, NAME, GRANTEE))";

// The server's own grant of the same privileges on a table or sequence, to the grantee's
// login role (PUBLIC: the database's role every user's role belongs to), so the role
// reaches on the server what it reaches through the engine (an engine role is a server
// role too). Views are the engine's own and have none.
void serverGrant(Session::Impl& s, bool give, const std::string& schema, const std::string& name,
                 unsigned privilege, const std::string& grantee) {
    if (!s.onServer())
        return;
    auto c = s.connection().prepare("SELECT c.relkind::text, n.nspname FROM pg_class c JOIN pg_namespace n "
                                    "ON n.oid = c.relnamespace WHERE "
                                    "c.relname = ?1 AND n.nspname = ?2 AND c.relkind IN ('r', 'p', 'S')");
    c->bind(0, Value(name));
    c->bind(1, Value(schema == "SYSTEM" ? std::string("main") : schema));
    if (!c->step())
        return;
    bool sequence = c->column(0, false).toString() == "S";
    c.reset();
    if (grantee != "PUBLIC") {
        auto known = s.connection().prepare("SELECT 1 FROM pg_roles WHERE rolname = ?1");
        known->bind(0, Value(s.database().loginRole(grantee)));
        if (!known->step())
            return;
    }
    std::string list;
    auto add = [&](unsigned bit, const char* word) {
        if (privilege & bit)
            list += (list.empty() ? "" : ", ") + std::string(word);
    };
    if (sequence) {
        add(Access::Select, "USAGE, SELECT");
    } else {
        add(Access::Select, "SELECT");
        add(Access::Insert, "INSERT");
        add(Access::Update, "UPDATE");
        add(Access::Delete, "DELETE");
    }
    if (list.empty())
        return;
    std::string role = sql::quoteIdentifier(s.database().loginRole(grantee));
    std::string object = (sequence ? "SEQUENCE " : "TABLE ") +
                         sql::quoteIdentifier(schema == "SYSTEM" ? "main" : schema) + "." +
                         sql::quoteIdentifier(name);
    // A user's stored programs reach what the user was granted.
    std::string roles = role;
    auto rights = s.connection().prepare("SELECT 1 FROM pg_roles WHERE rolname = ?1");
    rights->bind(0, Value(s.database().rightsRole(grantee)));
    if (grantee != "PUBLIC" && rights->step())
        roles += ", " + sql::quoteIdentifier(s.database().rightsRole(grantee));
    rights.reset();
    if (give)
        s.connection().execute("GRANT USAGE ON SCHEMA " +
                               sql::quoteIdentifier(schema == "SYSTEM" ? "main" : schema) + " TO " + roles +
                               "; GRANT " + list + " ON " + object + " TO " + roles);
    else
        s.connection().execute("REVOKE " + list + " ON " + object + " FROM " + roles);
}

// A view is the engine's own, expanded where it is read. On a server its owner's tables are
// not the grantee's to read: the grantee reads the view through the function the owner
// registered for it (made now if the view has none yet and this session may make it),
// EXECUTE on which follows the SELECT grants of the view.
void serverViewGrant(Session::Impl& s, bool give, const std::string& schema, const std::string& name,
                     unsigned privilege) {
    if (!s.onServer() || !(privilege & Access::Select))
        return;
    auto view = s.connection().prepare("SELECT 1 FROM main.KDB_VIEWS WHERE SCHEMA_NAME = ?1 AND NAME = ?2");
    view->bind(0, Value(schema));
    view->bind(1, Value(name));
    if (!view->step())
        return;
    view.reset();
    if (give) {
        try {
            plsql::registered::registerView(s, schema, name);
        } catch (const std::exception&) {
            // Another grantor's session may not make the owner's function.
        }
    }
    plsql::registered::syncGrants(s);
}

bool counts(const Rights& rights, const std::string& grantee) {
    return grantee == rights.user || grantee == "PUBLIC" ||
           std::find(rights.roles.begin(), rights.roles.end(), grantee) != rights.roles.end();
}

} // namespace

void install(Session::Impl& s) {
    // On a server the table is made with the database, and only SYSTEM may create
    // tables in the catalogue's schema.
    if (s.onServer() && !s.isAdministrator())
        return;
    s.connection().execute(kTable);
}

namespace {

constexpr unsigned kAll = Access::Select | Access::Insert | Access::Update | Access::Delete;

bool ownsAll(const Rights& rights, const std::string& schema) {
    return rights.user == "SYSTEM" || rights.user == schema;
}

using Object = std::pair<std::string, std::string>; // schema, name

struct GrantRow {
    Object object;
    std::string grantee;
    unsigned privileges = 0;
};

// The grants on `objects`, read in one statement.
std::vector<GrantRow> grantsOn(Session::Impl& s, const std::vector<Object>& objects) {
    std::vector<GrantRow> rows;
    if (objects.empty())
        return rows;
    std::string sql = "SELECT SCHEMA_NAME, NAME, GRANTEE, PRIVILEGES FROM main.KDB_OBJECT_GRANTS WHERE ";
    for (std::size_t i = 0; i < objects.size(); ++i)
        sql += (i ? " OR (SCHEMA_NAME = ?" : "(SCHEMA_NAME = ?") + std::to_string(2 * i + 1) +
               " AND NAME = ?" + std::to_string(2 * i + 2) + ")";
    try {
        auto c = s.connection().prepare(sql);
        for (std::size_t i = 0; i < objects.size(); ++i) {
            c->bind(static_cast<int>(2 * i), Value(objects[i].first));
            c->bind(static_cast<int>(2 * i + 1), Value(objects[i].second));
        }
        while (c->step())
            rows.push_back({{c->column(0, false).toString(), c->column(1, false).toString()},
                            c->column(2, false).toString(),
                            static_cast<unsigned>(c->column(3, false).number())});
    } catch (const backend::Failure& f) {
        // A database made before object grants existed has none to give.
        if (f.kind() != backend::FailureKind::NoTable)
            throw;
    }
    return rows;
}

unsigned heldIn(const std::vector<GrantRow>& rows, const Rights& rights, const Object& object) {
    if (ownsAll(rights, object.first))
        return kAll;
    unsigned bits = 0;
    for (const auto& row : rows)
        if (row.object == object && counts(rights, row.grantee))
            bits |= row.privileges;
    return bits;
}

} // namespace

unsigned held(Session::Impl& s, const Rights& rights, const std::string& schema, const std::string& name) {
    if (ownsAll(rights, schema))
        return kAll;
    Object object{schema, name};
    return heldIn(grantsOn(s, {object}), rights, object);
}

void check(Session::Impl& s, const Rights& rights, const std::vector<sql::Access>& accesses) {
    // Inside a view its owner's own grants count, never the roles of whoever reads it.
    auto whose = [&](const sql::Access& a) { return a.viewOwner.empty() ? rights : Rights{a.viewOwner, {}}; };
    // The grants of every object whose owner does not run the statement, in one read.
    std::vector<Object> objects;
    for (const auto& a : accesses) {
        Object object{a.schema, a.name};
        if (!ownsAll(whose(a), a.schema) &&
            std::find(objects.begin(), objects.end(), object) == objects.end())
            objects.push_back(std::move(object));
    }
    const std::vector<GrantRow> rows = grantsOn(s, objects);
    for (const auto& a : accesses) {
        unsigned bits = heldIn(rows, whose(a), {a.schema, a.name});
        if ((bits & a.privilege) == a.privilege)
            continue;
        if (bits == 0)
            throw a.sequence ? oraError(ora::SequenceNotFound) : oraError(ora::TableNotFound);
        throw oraError(ora::InsufficientPrivileges);
    }
}

void grant(Session::Impl& s, const std::string& schema, const std::string& name, unsigned privilege,
           const std::string& grantee) {
    install(s);
    auto c = s.connection().prepare(
        "INSERT INTO main.KDB_OBJECT_GRANTS (SCHEMA_NAME, NAME, GRANTEE, PRIVILEGES) VALUES (?1, ?2, ?3, ?4) "
        "ON CONFLICT (SCHEMA_NAME, NAME, GRANTEE) DO UPDATE SET PRIVILEGES = KDB_OBJECT_GRANTS.PRIVILEGES | "
        "excluded.PRIVILEGES");
    c->bind(0, Value(schema));
    c->bind(1, Value(name));
    c->bind(2, Value(grantee));
    c->bind(3, Value(static_cast<double>(privilege)));
    c->step();
    c.reset();
    serverGrant(s, true, schema, name, privilege, grantee);
    serverViewGrant(s, true, schema, name, privilege);
}

void revoke(Session::Impl& s, const std::string& schema, const std::string& name, unsigned privilege,
            const std::string& grantee) {
    install(s);
    auto c = s.connection().prepare(
        "UPDATE main.KDB_OBJECT_GRANTS SET PRIVILEGES = PRIVILEGES & ~CAST(?4 AS INTEGER) "
        "WHERE SCHEMA_NAME = ?1 AND NAME = ?2 AND GRANTEE = ?3");
    c->bind(0, Value(schema));
    c->bind(1, Value(name));
    c->bind(2, Value(grantee));
    c->bind(3, Value(static_cast<double>(privilege)));
    c->step();
    c.reset();
    s.connection().execute("DELETE FROM main.KDB_OBJECT_GRANTS WHERE PRIVILEGES = 0");
    serverGrant(s, false, schema, name, privilege, grantee);
    serverViewGrant(s, false, schema, name, privilege);
}

void dropObjectGrants(Session::Impl& s, const std::string& schema, const std::string& name) {
    install(s);
    auto c =
        s.connection().prepare("DELETE FROM main.KDB_OBJECT_GRANTS WHERE SCHEMA_NAME = ?1 AND NAME = ?2");
    c->bind(0, Value(schema));
    c->bind(1, Value(name));
    c->step();
}

void dropGranteeGrants(Session::Impl& s, const std::string& grantee) {
    install(s);
    auto c = s.connection().prepare("DELETE FROM main.KDB_OBJECT_GRANTS WHERE GRANTEE = ?1");
    c->bind(0, Value(grantee));
    c->step();
}

} // namespace kdb::privileges
