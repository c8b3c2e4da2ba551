// Databases on a PostgreSQL server through the public API: creation, sign-in as the
// user's own server login role, DDL kept by the engine's catalogue and by the server,
// and the server's own grants. Needs KERAN_PG_URL (scripts/pg-server start DIR prints
// one); without it every test here is skipped with a message saying so.
#include "engine/backend/postgres.h"
#include "engine/kdb.h"
#include "engine/ora_codes.h"
#include "tests/engine/server_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

using namespace kdb;

using server_test::oraCode;
using server_test::scalar;

namespace {

std::vector<std::string> column(Session& s, const std::string& sql) {
    auto st = s.prepare(sql);
    st->execute();
    std::vector<std::string> out;
    while (st->fetch())
        out.push_back(st->value(0).toString());
    return out;
}

using ServerDatabase = server_test::ServerFixture;

TEST_F(ServerDatabase, UsersSignInWithTheirOwnServerLogin) {
    EXPECT_TRUE(db->onServer());
    EXPECT_TRUE(db->path().empty());
    // The address names host, port and database only: never a login or a password file.
    EXPECT_EQ(db->url().find("passfile"), std::string::npos);
    EXPECT_EQ(db->url().find("keran_admin"), std::string::npos);
    EXPECT_EQ(system->user(), "SYSTEM");

    system->execute("CREATE USER clerk IDENTIFIED BY \"Clerk#1\"");
    auto reopened = Database::openServer(db->url());
    EXPECT_TRUE(reopened->onServer());
    auto clerk = reopened->connect("clerk", "Clerk#1");
    EXPECT_EQ(clerk->user(), "CLERK");

    struct Case {
        const char* user;
        const char* password;
    };
    for (Case c :
         {Case{"CLERK", "wrong"}, Case{"CLERK", ""}, Case{"NOBODY", "Clerk#1"}, Case{"SYSTEM", "Clerk#1"}})
        EXPECT_EQ(oraCode([&] { reopened->connect(c.user, c.password); }), ora::LogonDenied)
            << c.user << "/" << c.password;

    // A new password replaces the old one on the server; a dropped user is refused.
    clerk->execute("ALTER USER clerk IDENTIFIED BY \"Clerk#2\"");
    EXPECT_EQ(oraCode([&] { db->connect("CLERK", "Clerk#1"); }), ora::LogonDenied);
    db->connect("CLERK", "Clerk#2");
    // Nothing is left of what the user's programs registered.
    auto catalogue = direct("SYSTEM", kSystemPassword);
    auto registered = [&] {
        auto c = catalogue->prepare("SELECT count(*) FROM main.kdb_unit_statements WHERE owner = 'CLERK'");
        return c->step() ? c->column(0, false).toString() : "";
    };
    clerk->execute("CREATE PROCEDURE one AS n NUMBER; BEGIN SELECT 1 INTO n FROM dual; END;");
    EXPECT_EQ(registered(), "1");
    clerk.reset();
    system->execute("DROP USER clerk");
    EXPECT_EQ(oraCode([&] { db->connect("CLERK", "Clerk#2"); }), ora::LogonDenied);
    EXPECT_EQ(registered(), "0");
}

TEST_F(ServerDatabase, TheServerKeepsOnlyAVerifierOfEachPassword) {
    system->execute("CREATE USER keeper IDENTIFIED BY \"Keeper#Secret9\"");
    auto admin = backend::openPostgres({testServerUrl(), "", ""});
    std::string name = db->url().substr(db->url().rfind('/') + 1);
    auto c = admin->prepare("SELECT rolpassword FROM pg_authid WHERE rolname = ?1");
    for (std::string user : {"SYSTEM", "KEEPER"}) {
        c->reset();
        c->bind(0, Value(name + "$" + user));
        ASSERT_TRUE(c->step()) << user;
        std::string stored = c->column(0, false).toString();
        EXPECT_EQ(stored.rfind("SCRAM-SHA-256$", 0), 0u) << user;
        EXPECT_EQ(stored.find("Keeper#Secret9"), std::string::npos);
    }
    // The engine's own user table holds names, no hashes.
    EXPECT_EQ(oraCode([&] { scalar(*system, "SELECT COUNT(*) FROM KDB_USERS"); }), ora::TableNotFound);
}

TEST(ServerDatabaseLogin, UnreachableServerIsNoListener) {
    auto db = Database::openServer("postgresql://127.0.0.1:1/kdbt_nowhere");
    EXPECT_TRUE(db->onServer());
    EXPECT_EQ(oraCode([&] { db->connect("SYSTEM", "x"); }), ora::NoListener);
    EXPECT_EQ(
        oraCode([] { Database::createOnServer("postgresql://127.0.0.1:1/postgres", "kdbt_nowhere", "x"); }),
        ora::NoListener);
}

TEST_F(ServerDatabase, CreatingTheSameDatabaseTwiceIsRefused) {
    std::string name = db->url().substr(db->url().rfind('/') + 1);
    EXPECT_EQ(oraCode([&] { Database::createOnServer(testServerUrl(), name, "Other#1"); }),
              ora::CreateDatabaseFailed);
    EXPECT_EQ(oraCode([&] { Database::createOnServer(testServerUrl(), "Bad Name; DROP", "Other#1"); }),
              ora::CreateDatabaseFailed);
    // The refused attempt left the existing database and its sessions alone.
    EXPECT_EQ(scalar(*system, "SELECT 1 FROM DUAL").toString(), "1");
}

TEST(ServerDatabaseCreation, AFailureHalfWayTakesBackTheDatabaseAndItsNewRoles) {
    if (!testServerUrl())
        GTEST_SKIP() << "KERAN_PG_URL is not set: no PostgreSQL server to create databases on";
    auto admin = backend::openPostgres({testServerUrl(), "", ""});
    const std::string name = "kdbt_" + std::to_string(getpid()) + "_halfway";
    const std::string system = name + "$SYSTEM";
    // The server's databases and roles by that name ("<name>$...").
    auto left = [&](const char* sql) {
        auto c = admin->prepare(sql);
        c->bind(0, Value(name));
        std::vector<std::string> names;
        while (c->step())
            names.push_back(c->column(0, false).text());
        return names;
    };
    const char* roles = "SELECT rolname::text FROM pg_roles WHERE left(rolname, length(?1::text) + 1) = "
                        "?1::text || '$'";
    const char* databases = "SELECT datname::text FROM pg_database WHERE datname = ?1::text";

    // A role left under SYSTEM's login name that takes no connection: the server database
    // and its roles are made, then SYSTEM's first sign-in fails.
    admin->execute("CREATE ROLE \"" + system + "\" NOLOGIN CONNECTION LIMIT 0");
    EXPECT_NE(oraCode([&] { Database::createOnServer(testServerUrl(), name, "Sys#Pass1"); }), 0);
    EXPECT_TRUE(left(databases).empty());
    EXPECT_EQ(left(roles), std::vector<std::string>{system}) << "only the role that was there before stays";

    // Once the fault is gone, the same name is created as if nothing had happened.
    admin->execute("ALTER ROLE \"" + system + "\" CONNECTION LIMIT -1");
    auto db = Database::createOnServer(testServerUrl(), name, "Sys#Pass1");
    EXPECT_EQ(scalar(*db->connect("SYSTEM", "Sys#Pass1"), "SELECT 1 FROM DUAL").toString(), "1");
    db.reset();
    admin->execute("DROP DATABASE \"" + name + "\" WITH (FORCE)");
    for (const auto& role : left(roles))
        admin->execute("DROP ROLE \"" + role + "\"");
}

TEST_F(ServerDatabase, TablesSequencesIndexesAndViewsRoundTrip) {
    system->execute("CREATE USER shop IDENTIFIED BY \"Shop#1\"");
    auto shop = db->connect("SHOP", "Shop#1");
    shop->execute("CREATE TABLE items (id NUMBER GENERATED BY DEFAULT ON NULL AS IDENTITY PRIMARY KEY, "
                  "name VARCHAR2(10) NOT NULL, price NUMBER(8,2), added DATE)");
    shop->execute("CREATE SEQUENCE item_seq START WITH 100 INCREMENT BY 5");
    shop->execute("CREATE INDEX items_name ON items (name)");
    shop->execute("CREATE VIEW cheap AS SELECT name FROM items WHERE price < 10");

    // The engine reads the declared types back, not the server's.
    auto st = shop->prepare("SELECT id, name, price, added FROM items");
    st->execute();
    ASSERT_EQ(st->columns().size(), 4u);
    EXPECT_EQ(st->columns()[1].type, ColumnType::Varchar2);
    EXPECT_EQ(st->columns()[1].size, 10);
    EXPECT_EQ(st->columns()[3].type, ColumnType::Date);

    shop->execute("INSERT INTO items (name, price) VALUES ('pen', 2.5)");
    shop->execute("INSERT INTO items (id, name, price) VALUES (NULL, 'book', 29.995)");
    EXPECT_EQ(column(*shop, "SELECT id || ':' || name FROM items ORDER BY id"),
              (std::vector<std::string>{"1:pen", "2:book"}));
    EXPECT_EQ(column(*shop, "SELECT name FROM cheap"), std::vector<std::string>{"pen"});
    // NUMBER(8,2) rounds what it stores.
    EXPECT_EQ(scalar(*shop, "SELECT SUM(price) FROM items").toString(), "32.5");
    EXPECT_EQ(scalar(*shop, "SELECT item_seq.NEXTVAL FROM dual").toString(), "100");
    EXPECT_EQ(scalar(*shop, "SELECT item_seq.NEXTVAL FROM dual").toString(), "105");
    EXPECT_EQ(scalar(*shop, "SELECT item_seq.CURRVAL FROM dual").toString(), "105");
    // Lengths stay the engine's checks; a failed statement changes nothing.
    EXPECT_EQ(oraCode([&] { shop->execute("INSERT INTO items (name) VALUES ('much too long')"); }),
              ora::ValueTooLarge);
    EXPECT_EQ(oraCode([&] { shop->execute("INSERT INTO items (id, name) VALUES (1, 'dup')"); }),
              ora::UniqueViolated);
    EXPECT_EQ(oraCode([&] { shop->execute("CREATE INDEX items_name ON items (price)"); }), ora::NameInUse);

    shop->execute("ALTER TABLE items ADD CONSTRAINT items_uk UNIQUE (name)");
    EXPECT_EQ(oraCode([&] { shop->execute("INSERT INTO items (name) VALUES ('pen')"); }),
              ora::UniqueViolated);
    shop->execute("ALTER TABLE items ADD (note VARCHAR2(5))");
    shop->execute("UPDATE items SET note = 'ok' WHERE name = 'pen'");
    EXPECT_EQ(scalar(*shop, "SELECT note FROM items WHERE id = 1").toString(), "ok");
    shop->execute("TRUNCATE TABLE items");
    EXPECT_EQ(scalar(*shop, "SELECT COUNT(*) FROM items").toString(), "0");
    shop->execute("DROP INDEX items_name");
    shop->execute("DROP VIEW cheap");
    shop->execute("DROP SEQUENCE item_seq");
    shop->execute("DROP TABLE items");
    EXPECT_EQ(oraCode([&] { scalar(*shop, "SELECT COUNT(*) FROM items"); }), ora::TableNotFound);
    EXPECT_EQ(oraCode([&] { scalar(*shop, "SELECT item_seq.NEXTVAL FROM dual"); }), ora::SequenceNotFound);
}

TEST_F(ServerDatabase, TemporaryTablesArePrivateToEachSession) {
    system->execute("CREATE USER tmp IDENTIFIED BY \"Tmp#1\"");
    auto a = db->connect("TMP", "Tmp#1");
    a->execute("CREATE GLOBAL TEMPORARY TABLE scratch (n NUMBER) ON COMMIT PRESERVE ROWS");
    a->execute("CREATE GLOBAL TEMPORARY TABLE pending (n NUMBER) ON COMMIT DELETE ROWS");
    auto b = db->connect("TMP", "Tmp#1");
    a->execute("INSERT INTO scratch VALUES (1)");
    b->execute("INSERT INTO scratch VALUES (2)");
    b->execute("INSERT INTO scratch VALUES (3)");
    EXPECT_EQ(column(*a, "SELECT n FROM scratch"), std::vector<std::string>{"1"});
    EXPECT_EQ(column(*b, "SELECT n FROM scratch ORDER BY n"), (std::vector<std::string>{"2", "3"}));

    a->begin();
    a->execute("INSERT INTO pending VALUES (7)");
    EXPECT_EQ(scalar(*a, "SELECT COUNT(*) FROM pending").toString(), "1");
    a->commit();
    EXPECT_EQ(scalar(*a, "SELECT COUNT(*) FROM pending").toString(), "0");
    // A session signed in later sees the table empty.
    auto c = db->connect("TMP", "Tmp#1");
    EXPECT_EQ(scalar(*c, "SELECT COUNT(*) FROM scratch").toString(), "0");
}

TEST_F(ServerDatabase, AUserReadsAnotherSchemaOnlyWithAGrantOnTheServerToo) {
    system->execute("CREATE USER owner1 IDENTIFIED BY \"Owner#1\"");
    system->execute("CREATE USER reader IDENTIFIED BY \"Reader#1\"");
    auto owner = db->connect("OWNER1", "Owner#1");
    owner->execute("CREATE TABLE secrets (v VARCHAR2(20))");
    owner->execute("INSERT INTO secrets VALUES ('hidden')");
    // SYSTEM creates a table in the user's schema: it is the user's on the server.
    system->execute("CREATE TABLE owner1.notes (v VARCHAR2(20))");
    owner->execute("INSERT INTO owner1.notes VALUES ('mine')");

    auto reader = db->connect("READER", "Reader#1");
    EXPECT_EQ(oraCode([&] { scalar(*reader, "SELECT v FROM owner1.secrets"); }), ora::TableNotFound);
    auto server = direct("READER", "Reader#1");
    auto read = [&](const std::string& table) {
        try {
            auto c = server->prepare("SELECT count(*) FROM \"OWNER1\"." + table);
            c->step();
            return true;
        } catch (const backend::Failure&) {
            return false;
        }
    };
    EXPECT_FALSE(read("\"SECRETS\""));
    EXPECT_FALSE(read("\"NOTES\""));

    owner->execute("GRANT SELECT ON secrets TO reader");
    EXPECT_EQ(scalar(*reader, "SELECT v FROM owner1.secrets").toString(), "hidden");
    EXPECT_TRUE(read("\"SECRETS\""));
    EXPECT_FALSE(read("\"NOTES\""));
    owner->execute("REVOKE SELECT ON secrets FROM reader");
    EXPECT_FALSE(read("\"SECRETS\""));

    // A program runs with its owner's rights: whoever may execute it reaches the
    // owner's rows through it.
    owner->execute(
        "CREATE OR REPLACE PROCEDURE note(p IN VARCHAR2) IS BEGIN INSERT INTO notes VALUES (p); END;");
    EXPECT_NE(oraCode([&] { reader->execute("BEGIN owner1.note('theirs'); END;"); }), 0);
    owner->execute("GRANT EXECUTE ON note TO reader");
    reader->execute("BEGIN owner1.note('theirs'); END;");
    EXPECT_EQ(scalar(*owner, "SELECT COUNT(*) FROM notes").toString(), "2");

    // A user's role reaches no other engine database on the same server.
    auto other = createTestServerDatabase("Other#1");
    std::string otherName = other->url().substr(other->url().rfind('/') + 1);
    EXPECT_EQ(oraCode([&] {
                  backend::openPostgres({backend::serverDatabaseUrl(db->url(), otherName),
                                         db->url().substr(db->url().rfind('/') + 1) + "$READER", "Reader#1"});
              }),
              ora::LogonDenied);
}

// A program stored before the table it writes exists runs with its owner's rights once
// the table is made, by its owner or by SYSTEM, in every process.
TEST_F(ServerDatabase, AProgramStoredBeforeItsTableRunsWithItsOwnersRightsOnceTheTableExists) {
    system->execute("CREATE USER owner2 IDENTIFIED BY \"Owner#2\"");
    system->execute("CREATE USER reader2 IDENTIFIED BY \"Reader#2\"");
    auto owner = db->connect("OWNER2", "Owner#2");
    auto reader = Database::openServer(db->url())->connect("READER2", "Reader#2");
    for (const char* table : {"later", "later_by_system"}) {
        const std::string t = table;
        owner->execute("CREATE OR REPLACE PROCEDURE note_" + t + "(p IN VARCHAR2) AS BEGIN INSERT INTO " + t +
                       " VALUES (p); END;");
        owner->execute("GRANT EXECUTE ON note_" + t + " TO reader2");
        EXPECT_NE(oraCode([&] { reader->execute("BEGIN owner2.note_" + t + "('early'); END;"); }), 0) << t;
        if (t == "later")
            owner->execute("CREATE TABLE later (v VARCHAR2(20))");
        else
            system->execute("CREATE TABLE owner2.later_by_system (v VARCHAR2(20))");
        EXPECT_EQ(oraCode([&] { reader->execute("BEGIN owner2.note_" + t + "('theirs'); END;"); }), 0) << t;
        EXPECT_EQ(scalar(*owner, "SELECT COUNT(*) FROM " + t).toString(), "1") << t;
        // The reader still has no right on the table itself.
        EXPECT_NE(oraCode([&] { scalar(*reader, "SELECT COUNT(*) FROM owner2." + t); }), 0) << t;
    }
}

// A view replaced by another process (another workstation) is read as it stands now by
// the statements this process prepared before, and by its programs.
TEST_F(ServerDatabase, AViewReplacedElsewhereIsReadAsItStandsNow) {
    system->execute("CREATE TABLE items (n NUMBER)");
    system->execute("INSERT INTO items VALUES (1)");
    system->execute("INSERT INTO items VALUES (2)");
    system->execute("CREATE VIEW picked AS SELECT n FROM items WHERE n = 1");
    system->execute("CREATE FUNCTION pick RETURN NUMBER IS x NUMBER; BEGIN SELECT n INTO x FROM picked; "
                    "RETURN x; END;");
    auto elsewhere = Database::openServer(db->url())->connect("SYSTEM", kSystemPassword);
    auto prepared = elsewhere->prepare("SELECT n FROM picked");
    auto read = [&] {
        prepared->execute();
        return prepared->fetch() ? prepared->value(0).toString() : "none";
    };
    const std::string call = "SELECT pick FROM dual";
    EXPECT_EQ(read(), "1");
    EXPECT_EQ(scalar(*elsewhere, "SELECT n FROM picked").toString(), "1");
    EXPECT_EQ(scalar(*elsewhere, call).toString(), "1");

    system->execute("CREATE OR REPLACE VIEW picked AS SELECT n FROM items WHERE n = 2");
    EXPECT_EQ(read(), "2");
    EXPECT_EQ(scalar(*elsewhere, "SELECT n FROM picked").toString(), "2");
    EXPECT_EQ(scalar(*elsewhere, call).toString(), "2");
}

} // namespace
