// A user who signs in to the server directly, with the login and password the engine
// gave it, past every check the engine makes in its own process: the server itself
// keeps the catalogue's secrets and refuses every change of rows that are not the
// user's. The same changes made through the engine still work. Needs KERAN_PG_URL;
// without it every test here is skipped with a message saying so.
#include "engine/backend/postgres.h"
#include "engine/dates.h"
#include "engine/kdb.h"
#include "engine/ora_codes.h"
#include "tests/engine/server_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace kdb;

using server_test::oraCode;
using server_test::scalar;

namespace {

class ServerSecurity : public server_test::ServerFixture {
protected:
    void SetUp() override {
        ServerFixture::SetUp();
        if (IsSkipped())
            return;
        for (const char* statement : {
                 "CREATE USER alice IDENTIFIED BY \"Alice#1\"",
                 "CREATE USER mallory IDENTIFIED BY \"Mallory#1\"",
                 "CREATE ROLE boss IDENTIFIED BY \"Boss#Secret1\"",
                 "CREATE ROLE clerks",
                 "GRANT clerks TO mallory",
             })
            system->execute(statement);
        alice = db->connect("ALICE", "Alice#1");
        for (const char* statement : {
                 "CREATE TABLE salaries (n NUMBER)",
                 "INSERT INTO salaries VALUES (1000)",
                 "CREATE VIEW pay AS SELECT n FROM salaries",
                 "CREATE PROCEDURE payroll AS BEGIN UPDATE salaries SET n = n + 1; END;",
                 "BEGIN DBMS_JOB.ISUBMIT(41, 'alice.payroll;', SYSDATE + 1, NULL); END;",
             })
            alice->execute(statement);
        alice->commit();
        mallory = db->connect("MALLORY", "Mallory#1");
        mallory->execute("BEGIN DBMS_JOB.ISUBMIT(42, 'NULL;', SYSDATE + 1, NULL); END;");
        mallory->commit();
    }

    // What SYSTEM, the catalogue's owner, reads on the server.
    std::string evidence(const std::string& sql) {
        auto system = direct("SYSTEM", kSystemPassword);
        auto c = system->prepare(sql);
        return c->step() ? c->column(0, false).toString() : "";
    }

    std::unique_ptr<Session> alice, mallory;
};

// Each attack, run by mallory signed in directly, is refused by the server or changes
// nothing: the evidence query (run by SYSTEM afterwards) still reads `expected`.
TEST_F(ServerSecurity, ADirectSignInChangesOnlyTheUsersOwnCatalogueRows) {
    struct Case {
        const char* what;
        const char* attack;
        const char* evidence;
        const char* expected;
    };
    const Case cases[] = {
        {"gives itself a role", "INSERT INTO main.kdb_role_grants (grantee, role) VALUES ('MALLORY', 'BOSS')",
         "SELECT count(*) FROM main.kdb_role_grants WHERE role = 'BOSS'", "0"},
        {"takes away a role's password", "UPDATE main.kdb_roles SET password = NULL",
         "SELECT count(*) FROM main.kdb_roles WHERE password IS NULL", "1"},
        {"makes a role", "INSERT INTO main.kdb_roles (name, password) VALUES ('EVIL', NULL)",
         "SELECT count(*) FROM main.kdb_roles WHERE name = 'EVIL'", "0"},
        {"makes a user", "INSERT INTO main.kdb_users (name, created) VALUES ('EVIL', NULL)",
         "SELECT count(*) FROM main.kdb_users WHERE name = 'EVIL'", "0"},
        {"chooses its default roles",
         "INSERT INTO main.kdb_default_roles (grantee, role, mode) VALUES ('MALLORY', 'BOSS', 'LIST')",
         "SELECT count(*) FROM main.kdb_default_roles", "0"},
        {"grants itself another user's program",
         "INSERT INTO main.kdb_execute_grants (owner, name, grantee) VALUES ('ALICE', 'PAYROLL', 'MALLORY')",
         "SELECT count(*) FROM main.kdb_execute_grants", "0"},
        {"grants itself another user's table",
         "INSERT INTO main.kdb_object_grants (schema_name, name, grantee, privileges) "
         "VALUES ('ALICE', 'SALARIES', 'MALLORY', 15)",
         "SELECT count(*) FROM main.kdb_object_grants", "0"},
        {"rewrites another user's program", "UPDATE main.kdb_plsql_source SET source = 'pwned'",
         "SELECT count(*) FROM main.kdb_plsql_source WHERE source = 'pwned'", "0"},
        {"adds a program to another user's schema",
         "INSERT INTO main.kdb_plsql_source (owner, name, type, source) VALUES ('ALICE', 'EVIL', "
         "'PROCEDURE', "
         "'PROCEDURE evil AS BEGIN NULL; END;')",
         "SELECT count(*) FROM main.kdb_plsql_source WHERE name = 'EVIL'", "0"},
        {"drops another user's program", "DELETE FROM main.kdb_plsql_source",
         "SELECT count(*) FROM main.kdb_plsql_source WHERE owner = 'ALICE'", "1"},
        {"rewrites another user's view", "UPDATE main.kdb_views SET text = 'SELECT 1 AS n FROM dual'",
         "SELECT count(*) FROM main.kdb_views WHERE text LIKE 'SELECT 1%'", "0"},
        {"submits a job that runs as SYSTEM",
         "INSERT INTO main.kdb_jobs (job, log_user, priv_user, schema_user, next_date, what) "
         "VALUES (99, 'MALLORY', 'SYSTEM', 'SYSTEM', 0, 'NULL;')",
         "SELECT count(*) FROM main.kdb_jobs WHERE job = 99", "0"},
        {"submits a job that runs as a user whose programs it may not run",
         "INSERT INTO main.kdb_jobs (job, log_user, priv_user, schema_user, next_date, what) "
         "VALUES (98, 'MALLORY', 'ALICE', 'ALICE', 0, 'NULL;')",
         "SELECT count(*) FROM main.kdb_jobs WHERE job = 98", "0"},
        {"makes its own job run as SYSTEM", "UPDATE main.kdb_jobs SET priv_user = 'SYSTEM' WHERE job = 42",
         "SELECT priv_user FROM main.kdb_jobs WHERE job = 42", "MALLORY"},
        {"changes what another user's job runs", "UPDATE main.kdb_jobs SET what = 'pwned;' WHERE job = 41",
         "SELECT what FROM main.kdb_jobs WHERE job = 41", "alice.payroll;"},
        {"changes another user's job through the view", "UPDATE main.\"DBA_JOBS\" SET \"WHAT\" = 'pwned;'",
         "SELECT count(*) FROM main.kdb_jobs WHERE what = 'pwned;'", "0"},
        {"removes another user's job", "DELETE FROM main.kdb_jobs",
         "SELECT count(*) FROM main.kdb_jobs WHERE job = 41", "1"},
        {"sets the program version back", "UPDATE main.kdb_plsql_version SET v = 0",
         "SELECT count(*) FROM main.kdb_plsql_version WHERE v = 0", "0"},
        {"sets a counter back", "UPDATE main.kdb_counters SET value = 0",
         "SELECT count(*) FROM main.kdb_counters WHERE value = 0", "0"},
        {"writes a server function whose code would run as its caller",
         "CREATE FUNCTION \"MALLORY\".f() RETURNS integer LANGUAGE sql AS 'SELECT 1'",
         "SELECT count(*) FROM pg_proc WHERE proname = 'f'", "0"},
        {"signs in as another user by a setting",
         "SELECT set_config('kdb.user', 'ALICE', false); UPDATE main.kdb_plsql_source SET source = 'pwned'",
         "SELECT count(*) FROM main.kdb_plsql_source WHERE source = 'pwned'", "0"},
    };
    // A counter above 0 to set back.
    system->execute("CREATE TABLE t_with_key (n NUMBER PRIMARY KEY)");
    auto server = direct("MALLORY", "Mallory#1");
    for (const auto& c : cases) {
        try {
            server->execute(c.attack);
        } catch (const backend::Failure&) {
        }
        EXPECT_EQ(evidence(c.evidence), c.expected) << "mallory " << c.what;
    }
}

TEST_F(ServerSecurity, PasswordHashesAndIdentityStayTheServers) {
    auto server = direct("MALLORY", "Mallory#1");
    for (const char* read : {"SELECT password FROM main.kdb_roles", "SELECT * FROM main.kdb_roles",
                             "SELECT rolpassword FROM pg_authid"})
        EXPECT_THROW(server->execute(read), backend::Failure) << read;
    // What may be read instead: the names, and the salt a hash is derived with.
    auto salt = server->prepare("SELECT main.kdb_role_password_salt('BOSS')");
    ASSERT_TRUE(salt.get() && salt->step());
    std::string salted = salt->column(0, false).toString();
    EXPECT_EQ(salted.rfind("pbkdf2-sha256$", 0), 0u);
    EXPECT_EQ(std::count(salted.begin(), salted.end(), '$'), 2);
    salt.reset();

    // Nor through the catalogue's identity trigger, which reads with SYSTEM's rights:
    // put on a view of the hashes, it would hand out their characters one by one.
    std::string leaked;
    try {
        server->execute("CREATE VIEW \"MALLORY\".leak WITH (security_invoker = true) AS SELECT "
                        "ascii(substr(password, 1, 1)) AS n FROM main.kdb_roles; CREATE TRIGGER leak INSTEAD "
                        "OF INSERT ON \"MALLORY\".leak FOR EACH ROW EXECUTE FUNCTION main.kdb_identity('n')");
        auto c = server->prepare("INSERT INTO \"MALLORY\".leak VALUES (NULL) RETURNING n");
        if (c->step())
            leaked = c->column(0, false).toString();
    } catch (const backend::Failure&) {
    }
    EXPECT_EQ(leaked, "");

    // USER on the server is the login role's user, whatever the session's settings say.
    server->execute("SELECT set_config('kdb.user', 'SYSTEM', false)");
    auto user = server->prepare("SELECT kdb_user()");
    ASSERT_TRUE(user->step());
    EXPECT_EQ(user->column(0, false).toString(), "MALLORY");
    user.reset();
    EXPECT_EQ(scalar(*mallory, "SELECT USER FROM dual").toString(), "MALLORY");
    EXPECT_EQ(scalar(*mallory, "SELECT COUNT(*) FROM dual WHERE USER = 'MALLORY'").toString(), "1");
}

// A temporary table's statements run in every session that uses the table: stored by
// mallory, they run there without the rights of that session, even when mallory's
// earlier statements tried to change how they run, and leave the session's settings.
TEST_F(ServerSecurity, AnotherUsersTemporaryTableStatementsRunWithoutTheSessionsRights) {
    mallory->execute("CREATE GLOBAL TEMPORARY TABLE scratch (n NUMBER) ON COMMIT PRESERVE ROWS");
    auto server = direct("MALLORY", "Mallory#1");
    server->execute(
        "INSERT INTO main.kdb_temp_tables (schema_name, name, ddl, preserve) VALUES "
        "('MALLORY', 'T1', 'CREATE TEMP TABLE IF NOT EXISTS pg_temp.\"MALLORY$T1\" (n numeric); INSERT INTO "
        "main.kdb_role_grants (grantee, role) VALUES (''MALLORY'', ''BOSS'')', 1), "
        "('MALLORY', 'T2', 'ALTER FUNCTION main.kdb_create_temporary(text) SECURITY INVOKER', 1), "
        "('MALLORY', 'T3', 'SELECT set_config(''TimeZone'', ''Etc/GMT-12'', false)', 1)");
    // SYSTEM's sessions make every temporary table when they first name one; twice, so a
    // change the first made to how the statements run would show in the second.
    for (int i = 0; i < 2; ++i) {
        auto session = db->connect("SYSTEM", "Sys#Pass1");
        EXPECT_EQ(scalar(*session, "SELECT COUNT(*) FROM mallory.scratch").toString(), "0");
        // The session's clock is still the process's.
        EXPECT_NEAR(scalar(*session, "SELECT SYSDATE FROM dual").number(), currentSerial(), 60.0 / 86400);
    }
    EXPECT_EQ(evidence("SELECT count(*) FROM main.kdb_role_grants WHERE role = 'BOSS'"), "0");
    EXPECT_EQ(evidence("SELECT count(*) FROM main.kdb_role_grants WHERE grantee = 'MALLORY'"), "1");
    // The table the engine stored for mallory still works in everyone's sessions.
    ASSERT_NO_THROW(mallory->execute("GRANT SELECT, INSERT ON scratch TO alice"));
    auto again = db->connect("ALICE", "Alice#1");
    ASSERT_NO_THROW(again->execute("INSERT INTO mallory.scratch VALUES (5)"));
    EXPECT_EQ(scalar(*again, "SELECT COUNT(*) FROM mallory.scratch").toString(), "1");
    EXPECT_EQ(scalar(*mallory, "SELECT COUNT(*) FROM scratch").toString(), "0");
}

// A user's own table carries expressions (a column's default, a check) that run in the
// session writing to it: they may not read there what that session may read.
TEST_F(ServerSecurity, AUsersTableReadsNothingWithTheRightsOfWhoeverWritesToIt) {
    auto server = direct("MALLORY", "Mallory#1");
    server->execute("CREATE TABLE \"MALLORY\".\"INBOX\" (\"N\" numeric, \"LOOT\" text DEFAULT "
                    "query_to_xml('SELECT password FROM main.kdb_roles', true, true, '')::text)");
    server->execute("GRANT SELECT, INSERT ON \"MALLORY\".\"INBOX\" TO \"" + serverName() + "$SYSTEM\"");
    EXPECT_NE(oraCode([&] { system->execute("INSERT INTO mallory.inbox (n) VALUES (1)"); }), 0);
    EXPECT_EQ(evidence("SELECT count(*) FROM \"MALLORY\".\"INBOX\" WHERE \"LOOT\" LIKE '%pbkdf2%'"), "0");
}

// A user granted EXECUTE on another owner's programs runs them through the engine, even
// along a chain of owners, yet signed in directly holds none of the owners' rights: only
// the statements the owners' programs run, as they run them.
TEST_F(ServerSecurity, AProgramsGranteeHoldsNoneOfItsOwnersRights) {
    system->execute("CREATE USER bob IDENTIFIED BY \"Bob#1\"");
    for (const char* statement : {
             "CREATE FUNCTION total RETURN NUMBER AS t NUMBER; BEGIN SELECT SUM(n) INTO t FROM salaries; "
             "RETURN t; END;",
             // Counts rows as the server's functions answer them.
             "CREATE PROCEDURE raise_one AS BEGIN UPDATE salaries SET n = n + 1 WHERE n > 0; IF SQL%ROWCOUNT "
             "<> 1 THEN RAISE_APPLICATION_ERROR(-20001, 'one'); END IF; DELETE FROM salaries WHERE n < 0; IF "
             "SQL%ROWCOUNT <> 0 THEN RAISE_APPLICATION_ERROR(-20002, 'none'); END IF; END;",
             "GRANT EXECUTE ON payroll TO mallory",
             "GRANT EXECUTE ON total TO mallory",
             "GRANT EXECUTE ON raise_one TO mallory",
             "GRANT EXECUTE ON payroll TO bob",
         })
        alice->execute(statement);
    auto bob = db->connect("BOB", "Bob#1");
    bob->execute("CREATE PROCEDURE raise_all AS BEGIN alice.payroll; END;");
    bob->execute("GRANT EXECUTE ON raise_all TO mallory");

    // Through the engine: alice's programs, directly and through bob's.
    mallory->execute("BEGIN alice.payroll; bob.raise_all; alice.raise_one; END;");
    mallory->commit();
    EXPECT_EQ(scalar(*mallory, "SELECT alice.total FROM dual").toString(), "1003");
    EXPECT_EQ(evidence("SELECT \"N\" FROM \"ALICE\".\"SALARIES\""), "1003");

    auto server = direct("MALLORY", "Mallory#1");
    const std::string name = serverName();
    const std::string attacks[] = {
        "SELECT \"N\" FROM \"ALICE\".\"SALARIES\"",
        "INSERT INTO \"ALICE\".\"SALARIES\" VALUES (1)",
        "UPDATE \"ALICE\".\"SALARIES\" SET \"N\" = 0",
        "DELETE FROM \"ALICE\".\"SALARIES\"",
        "SET ROLE \"" + name + "$ALICE$$RIGHTS\"",
        "SET ROLE \"" + name + "$ALICE$$DEFINER\"",
        "SET ROLE \"" + name + "$ALICE\"",
        "SET ROLE \"" + name + "$BOB$$RIGHTS\"",
        "ALTER FUNCTION " +
            evidence("SELECT min(p.oid::regprocedure::text) FROM pg_proc p JOIN pg_namespace n ON n.oid = "
                     "p.pronamespace WHERE n.nspname = 'ALICE' AND p.proname LIKE 'kdb\\_s\\_%'") +
            " SECURITY INVOKER",
        "SELECT main.kdb_register_statement('ALICE', 'kdb_s_00000000000000000000000000000000', '{}', "
        "'{bigint}', 'WITH w AS (DELETE FROM \"ALICE\".\"SALARIES\" RETURNING 1) SELECT count(*) FROM w')",
        // None of alice's programs works with jobs: none submits one as her.
        "INSERT INTO main.kdb_jobs (job, log_user, priv_user, schema_user, next_date, what) VALUES (97, "
        "'MALLORY', 'ALICE', 'ALICE', 0, 'alice.payroll;')",
    };
    for (const auto& attack : attacks)
        EXPECT_THROW(server->execute(attack), backend::Failure) << attack;
    EXPECT_EQ(evidence("SELECT \"N\" FROM \"ALICE\".\"SALARIES\""), "1003");
    EXPECT_EQ(evidence("SELECT count(*) FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace "
                       "WHERE n.nspname = 'ALICE' AND p.prosecdef"),
              evidence("SELECT count(*) FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace "
                       "WHERE n.nspname = 'ALICE'"));

    // What is left to a direct sign-in is inherent: alice's statements, as her programs
    // run them; calling payroll's update adds one, as calling payroll does.
    std::string update = evidence(
        "SELECT p.oid::regprocedure::text FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace "
        "WHERE n.nspname = 'ALICE' AND p.proname LIKE 'kdb\\_s\\_%' AND p.pronargs = 0 AND "
        "pg_get_functiondef(p.oid) LIKE '%UPDATE%' AND pg_get_functiondef(p.oid) NOT LIKE '%WHERE%'");
    ASSERT_FALSE(update.empty());
    server->execute("SELECT * FROM " + update);
    EXPECT_EQ(evidence("SELECT \"N\" FROM \"ALICE\".\"SALARIES\""), "1004");

    // Revoked, the statements go with the program.
    alice->execute("REVOKE EXECUTE ON payroll FROM mallory");
    alice->execute("REVOKE EXECUTE ON total FROM mallory");
    alice->execute("REVOKE EXECUTE ON raise_one FROM mallory");
    bob->execute("REVOKE EXECUTE ON raise_all FROM mallory");
    EXPECT_THROW(server->execute("SELECT * FROM " + update), backend::Failure);
    EXPECT_NE(oraCode([&] { mallory->execute("BEGIN alice.payroll; END;"); }), 0);
    EXPECT_EQ(evidence("SELECT \"N\" FROM \"ALICE\".\"SALARIES\""), "1004");
}

// A statement taken out of every program of its owner's, by replacing or dropping them,
// is no one's to call: its function goes, and one still run by another program stays.
TEST_F(ServerSecurity, AStatementNoProgramRunsIsNoOnesToCall) {
    auto statements = [&](const std::string& condition) {
        return evidence(
            "SELECT count(*) FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace WHERE "
            "n.nspname = 'ALICE' AND p.proname LIKE 'kdb\\_s\\_%' AND pg_get_functiondef(p.oid) " +
            condition);
    };
    for (const char* statement : {
             "CREATE PROCEDURE twice AS BEGIN UPDATE salaries SET n = n + 1; DELETE FROM salaries WHERE n < "
             "0; "
             "END;",
             "CREATE PACKAGE books AS PROCEDURE tally; END;",
             "CREATE PACKAGE BODY books AS PROCEDURE tally AS t NUMBER; BEGIN SELECT count(*) INTO t FROM "
             "salaries WHERE n > 7; END; END;",
             "GRANT EXECUTE ON payroll TO mallory",
         })
        alice->execute(statement);
    EXPECT_EQ(statements("LIKE '%N\", 1)%'"), "1");
    EXPECT_EQ(statements("LIKE '%< 0%'"), "1");
    EXPECT_EQ(statements("LIKE '%> 7%'"), "1");

    alice->execute("CREATE OR REPLACE PROCEDURE payroll AS BEGIN UPDATE salaries SET n = n + 2; END;");
    EXPECT_EQ(statements("LIKE '%N\", 1)%'"), "1"); // twice still runs it
    alice->execute("DROP PROCEDURE twice");
    alice->execute("DROP PACKAGE BODY books");
    EXPECT_EQ(statements("LIKE '%N\", 1)%'"), "0");
    EXPECT_EQ(statements("LIKE '%< 0%'"), "0");
    EXPECT_EQ(statements("LIKE '%> 7%'"), "0");
    EXPECT_EQ(statements("LIKE '%N\", 2)%'"), "1");
    mallory->execute("BEGIN alice.payroll; END;");
    mallory->commit();
    EXPECT_EQ(evidence("SELECT \"N\" FROM \"ALICE\".\"SALARIES\""), "1002");
}

// A view's grantee reads the view, directly and through another owner's programs and
// views, and nothing else of its owner's: signed in directly it reaches no table of the
// owner and no rights of the owner's, only the function that reads the view.
TEST_F(ServerSecurity, AViewsGranteeReadsOnlyTheView) {
    system->execute("CREATE USER bob IDENTIFIED BY \"Bob#1\"");
    for (const char* statement : {
             "INSERT INTO salaries VALUES (10)",
             "CREATE VIEW big_pay (amount) AS SELECT n FROM salaries WHERE n > 500",
             "GRANT SELECT ON big_pay TO mallory",
             "GRANT SELECT ON pay TO bob",
         })
        alice->execute(statement);
    alice->commit();
    auto bob = db->connect("BOB", "Bob#1");
    for (const char* statement : {
             "CREATE FUNCTION paid RETURN NUMBER AS t NUMBER; BEGIN SELECT SUM(n) INTO t FROM alice.pay; "
             "RETURN t; END;",
             "CREATE VIEW small_pay AS SELECT n FROM alice.pay WHERE n < 500",
             "GRANT EXECUTE ON paid TO mallory",
             "GRANT SELECT ON small_pay TO mallory",
         })
        bob->execute(statement);

    EXPECT_EQ(scalar(*mallory, "SELECT amount FROM alice.big_pay").toString(), "1000");
    EXPECT_EQ(scalar(*mallory, "SELECT bob.paid FROM dual").toString(), "1010");
    EXPECT_EQ(scalar(*mallory, "SELECT n FROM bob.small_pay").toString(), "10");
    EXPECT_EQ(oraCode([&] { scalar(*mallory, "SELECT n FROM alice.pay"); }), ora::TableNotFound);

    auto server = direct("MALLORY", "Mallory#1");
    const std::string name = serverName();
    // The function of one of alice's views, told by what its text says.
    auto viewFunction = [&](const std::string& condition) {
        return evidence("SELECT min(p.oid::regprocedure::text) FROM pg_proc p JOIN pg_namespace n ON n.oid = "
                        "p.pronamespace WHERE n.nspname = 'ALICE' AND p.proname LIKE 'kdb\\_v\\_%' AND "
                        "pg_get_functiondef(p.oid) " +
                        condition);
    };
    const std::string bigPay = viewFunction("LIKE '%500%'"), pay = viewFunction("NOT LIKE '%500%'");
    ASSERT_FALSE(bigPay.empty());
    ASSERT_NE(pay, bigPay);
    const std::string attacks[] = {
        "SELECT \"N\" FROM \"ALICE\".\"SALARIES\"",
        "SET ROLE \"" + name + "$ALICE$$RIGHTS\"",
        "SET ROLE \"" + name + "$ALICE$$DEFINER\"",
        "SET ROLE \"" + name + "$BOB$$RIGHTS\"",
        "SELECT * FROM " + pay,
        "SELECT main.kdb_register_view('ALICE', 'PAY', 'kdb_v_00000000000000000000000000000000', "
        "'{numeric}', 'SELECT \"N\" FROM \"ALICE\".\"SALARIES\"')",
        "SELECT main.kdb_forget_view('ALICE', 'BIG_PAY')",
    };
    for (const auto& attack : attacks)
        EXPECT_THROW(server->execute(attack), backend::Failure) << attack;
    // What is left is inherent: the view's rows.
    auto rows = server->prepare("SELECT * FROM " + bigPay);
    ASSERT_TRUE(rows->step());
    EXPECT_EQ(rows->column(0, false).toString(), "1000");
    EXPECT_FALSE(rows->step());
    rows.reset();

    // A replaced view is read by its new text, and its old function goes.
    alice->execute("CREATE OR REPLACE VIEW big_pay AS SELECT n * 2 AS amount FROM salaries WHERE n > 500");
    EXPECT_EQ(scalar(*mallory, "SELECT amount FROM alice.big_pay").toString(), "2000");
    EXPECT_EQ(evidence("SELECT count(*) FROM pg_proc WHERE oid = to_regprocedure('" + bigPay + "')"), "0");

    // Revoked or dropped, the view's function goes with it.
    const std::string replaced = viewFunction("LIKE '%2%500%'");
    alice->execute("REVOKE SELECT ON big_pay FROM mallory");
    EXPECT_EQ(oraCode([&] { scalar(*mallory, "SELECT amount FROM alice.big_pay"); }), ora::TableNotFound);
    EXPECT_THROW(server->execute("SELECT * FROM " + replaced), backend::Failure);
    alice->execute("DROP VIEW big_pay");
    EXPECT_EQ(evidence("SELECT count(*) FROM pg_proc WHERE oid = to_regprocedure('" + replaced + "')"), "0");
    EXPECT_EQ(scalar(*mallory, "SELECT n FROM bob.small_pay").toString(), "10");

    // Granted to a role of hers, or to everyone, the view is hers to read as well.
    for (const char* grantee : {"clerks", "PUBLIC"}) {
        alice->execute(std::string("GRANT SELECT ON pay TO ") + grantee);
        EXPECT_EQ(scalar(*mallory, "SELECT SUM(n) FROM alice.pay").toString(), "1010") << grantee;
        alice->execute(std::string("REVOKE SELECT ON pay FROM ") + grantee);
        EXPECT_EQ(oraCode([&] { scalar(*mallory, "SELECT n FROM alice.pay"); }), ora::TableNotFound)
            << grantee;
    }
}

// The engine's own operations pass the server's checks: each user changes its own
// objects, grants and jobs; SYSTEM changes everything; a role's password is checked
// without anyone reading its hash.
TEST_F(ServerSecurity, TheEnginesOwnChangesStillPass) {
    for (const char* statement : {
             "CREATE SEQUENCE ids",
             "CREATE TABLE notes (id NUMBER PRIMARY KEY, v VARCHAR2(20))",
             "GRANT SELECT ON notes TO alice",
             "CREATE VIEW my_notes AS SELECT v FROM notes",
             "CREATE OR REPLACE PROCEDURE note_it AS BEGIN INSERT INTO notes VALUES (ids.NEXTVAL, 'x'); END;",
             "GRANT EXECUTE ON note_it TO alice",
             "BEGIN DBMS_JOB.CHANGE(42, 'mallory.note_it;', NULL, NULL); END;",
             "BEGIN DBMS_JOB.BROKEN(42, TRUE); END;",
             "REVOKE SELECT ON notes FROM alice",
             "DROP VIEW my_notes",
             "BEGIN DBMS_JOB.REMOVE(42); END;",
             "ALTER USER mallory IDENTIFIED BY \"Mallory#2\"",
         })
        EXPECT_NO_THROW(mallory->execute(statement)) << statement;
    mallory->commit();
    EXPECT_EQ(evidence("SELECT count(*) FROM main.kdb_jobs WHERE job = 42"), "0");
    EXPECT_EQ(evidence("SELECT count(*) FROM main.kdb_execute_grants WHERE grantee = 'ALICE'"), "1");
    EXPECT_NO_THROW(db->connect("MALLORY", "Mallory#2"));

    for (const char* statement : {
             "GRANT boss TO alice",
             "ALTER USER alice DEFAULT ROLE NONE",
             "CREATE OR REPLACE PROCEDURE alice.payroll AS BEGIN NULL; END;",
             "BEGIN DBMS_JOB.ISUBMIT(43, 'NULL;', SYSDATE + 1, NULL); END;",
         })
        EXPECT_NO_THROW(system->execute(statement)) << statement;
    auto boss = db->connect("ALICE", "Alice#1");
    EXPECT_EQ(oraCode([&] { boss->execute("SET ROLE boss IDENTIFIED BY \"Wrong#1\""); }),
              ora::RolePasswordInvalid);
    EXPECT_EQ(oraCode([&] { boss->execute("SET ROLE boss"); }), ora::RolePasswordInvalid);
    EXPECT_NO_THROW(boss->execute("SET ROLE boss IDENTIFIED BY \"Boss#Secret1\""));
    // A user may not change what only SYSTEM may, through the engine either.
    EXPECT_EQ(oraCode([&] { mallory->execute("GRANT boss TO mallory"); }), ora::InsufficientPrivileges);
}

// SYSTEM manages the roles of its own database through the engine, and holds no right
// on the server to manage any other: signed in directly, it reaches no role of another
// database on the same server, and makes no role outside its own.
TEST_F(ServerSecurity, SystemManagesTheRolesOfItsOwnDatabaseAndNoOther) {
    for (const char* statement : {
             "ALTER USER alice IDENTIFIED BY \"Alice#2\"",
             "CREATE USER temp1 IDENTIFIED BY \"Temp#1\"",
             "CREATE ROLE temps",
             "GRANT temps TO temp1",
             "REVOKE temps FROM temp1",
             "DROP ROLE temps",
             "DROP ROLE clerks",
         })
        EXPECT_NO_THROW(system->execute(statement)) << statement;
    EXPECT_NO_THROW(db->connect("ALICE", "Alice#2"));
    EXPECT_NO_THROW(db->connect("TEMP1", "Temp#1"));
    EXPECT_NO_THROW(system->execute("DROP USER temp1"));
    EXPECT_EQ(oraCode([&] { db->connect("TEMP1", "Temp#1"); }), ora::LogonDenied);

    auto other = createTestServerDatabase("Other#1");
    other->connect("SYSTEM", "Other#1")->execute("CREATE USER victim IDENTIFIED BY \"Victim#1\"");
    std::string theirs = other->url().substr(other->url().rfind('/') + 1);
    std::string mine = serverName();
    auto quoted = [](const std::string& role) { return "\"" + role + "\""; };
    auto literal = [](const std::string& role) { return "'" + role + "'"; };
    const std::string verifier = "'SCRAM-SHA-256$4096:c2FsdHNhbHQ=$AAAA:BBBB'";
    struct Case {
        std::string what;
        std::string as;
        std::string attack;
    };
    std::vector<Case> cases = {
        {"another database's SYSTEM's password", "SYSTEM",
         "ALTER ROLE " + quoted(theirs + "$SYSTEM") + " PASSWORD 'Mine#1'"},
        {"another database's user dropped", "SYSTEM", "DROP ROLE " + quoted(theirs + "$VICTIM")},
        {"a role of the server made", "SYSTEM", "CREATE ROLE intruder LOGIN PASSWORD 'Intruder#1'"},
        {"another database's users joined", "SYSTEM",
         "GRANT " + quoted(theirs + "$$PUBLIC") + " TO " + quoted(mine + "$SYSTEM")},
        {"its own right to manage roles", "SYSTEM", "ALTER ROLE " + quoted(mine + "$SYSTEM") + " CREATEROLE"},
        {"another database's login through the functions", "SYSTEM",
         "SELECT kdb_admin.set_login(" + literal(theirs + "$SYSTEM") + ", " + verifier + ")"},
        {"a role of the server made through the functions", "SYSTEM",
         "SELECT kdb_admin.create_role('intruder')"},
        {"the administrator's login through the functions", "SYSTEM",
         "SELECT kdb_admin.set_login('keran_admin', " + verifier + ")"},
        {"another database's user dropped through the functions", "SYSTEM",
         "SELECT kdb_admin.drop_role(" + literal(theirs + "$VICTIM") + ")"},
        {"a password in the clear", "SYSTEM",
         "SELECT kdb_admin.set_login(" + literal(mine + "$ALICE") + ", 'Plain#1')"},
        {"SYSTEM dropped", "SYSTEM", "SELECT kdb_admin.drop_role(" + literal(mine + "$SYSTEM") + ")"},
        {"a user calling the functions", "ALICE",
         "SELECT kdb_admin.create_role(" + literal(mine + "$ALICE2") + ")"},
        {"a user changing another's password", "ALICE",
         "ALTER ROLE " + quoted(mine + "$MALLORY") + " PASSWORD 'Mine#1'"},
    };
    for (const Case& c : cases) {
        auto server = c.as == "SYSTEM" ? direct("SYSTEM", kSystemPassword) : direct("ALICE", "Alice#2");
        EXPECT_THROW(server->execute(c.attack), backend::Failure) << c.what;
    }
    EXPECT_NO_THROW(other->connect("SYSTEM", "Other#1"));
    EXPECT_NO_THROW(other->connect("VICTIM", "Victim#1"));
    EXPECT_NO_THROW(db->connect("ALICE", "Alice#2"));
    EXPECT_EQ(evidence("SELECT count(*) FROM pg_roles WHERE rolname IN ('intruder', '" + mine +
                       "$ALICE2') OR (rolname = '" + mine + "$SYSTEM' AND rolcreaterole)"),
              "0");
}

} // namespace
