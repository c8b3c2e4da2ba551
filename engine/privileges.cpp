#include "engine/privileges.h"

#include <algorithm>

namespace kdb::privileges {

namespace {

using sql::Access;

constexpr const char* kTable = "CREATE TABLE IF NOT EXISTS main.KDB_OBJECT_GRANTS (SCHEMA_NAME TEXT NOT NULL,"
                               " NAME TEXT NOT NULL, GRANTEE TEXT NOT NULL, PRIVILEGES INTEGER NOT NULL,"
                               " PRIMARY KEY (SCHEMA_NAME, NAME, GRANTEE))";

bool counts(const Rights& rights, const std::string& grantee) {
    return grantee == rights.user || grantee == "PUBLIC" ||
           std::find(rights.roles.begin(), rights.roles.end(), grantee) != rights.roles.end();
}

} // namespace

void install(Session::Impl& s) {
    s.connection().execute(kTable);
}

unsigned held(Session::Impl& s, const Rights& rights, const std::string& schema, const std::string& name) {
    constexpr unsigned all = Access::Select | Access::Insert | Access::Update | Access::Delete;
    if (rights.user == "SYSTEM" || rights.user == schema)
        return all;
    unsigned bits = 0;
    try {
        auto c = s.connection().prepare(
            "SELECT GRANTEE, PRIVILEGES FROM main.KDB_OBJECT_GRANTS WHERE SCHEMA_NAME = ?1 AND NAME = ?2");
        c->bind(0, Value(schema));
        c->bind(1, Value(name));
        while (c->step())
            if (counts(rights, c->column(0, false).toString()))
                bits |= static_cast<unsigned>(c->column(1, false).number());
    } catch (const backend::Failure& f) {
        // A database made before object grants existed has none to give.
        if (f.kind() != backend::FailureKind::NoTable)
            throw;
    }
    return bits;
}

void check(Session::Impl& s, const Rights& rights, const std::vector<sql::Access>& accesses) {
    for (const auto& a : accesses) {
        // Inside a view its owner's own grants count, never the roles of whoever reads it.
        Rights viewOwner{a.viewOwner, {}};
        const Rights& who = a.viewOwner.empty() ? rights : viewOwner;
        unsigned bits = held(s, who, a.schema, a.name);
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
        "ON CONFLICT (SCHEMA_NAME, NAME, GRANTEE) DO UPDATE SET PRIVILEGES = PRIVILEGES | "
        "excluded.PRIVILEGES");
    c->bind(0, Value(schema));
    c->bind(1, Value(name));
    c->bind(2, Value(grantee));
    c->bind(3, Value(static_cast<double>(privilege)));
    c->step();
}

void revoke(Session::Impl& s, const std::string& schema, const std::string& name, unsigned privilege,
            const std::string& grantee) {
    install(s);
    auto c = s.connection().prepare("UPDATE main.KDB_OBJECT_GRANTS SET PRIVILEGES = PRIVILEGES & ~?4 "
                                    "WHERE SCHEMA_NAME = ?1 AND NAME = ?2 AND GRANTEE = ?3");
    c->bind(0, Value(schema));
    c->bind(1, Value(name));
    c->bind(2, Value(grantee));
    c->bind(3, Value(static_cast<double>(privilege)));
    c->step();
    c.reset();
    s.connection().execute("DELETE FROM main.KDB_OBJECT_GRANTS WHERE PRIVILEGES = 0");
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
