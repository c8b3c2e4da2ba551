// Stored procedures, functions and packages: catalogue, per-session state, calls
// from SQL, EXECUTE privileges and roles.
#include "tests/engine/plsql/support.h"

#include <gtest/gtest.h>

using namespace plsql_test;
using kdb::Value;

namespace {

class Stored : public ::testing::Test {
protected:
    void SetUp() override {
        if (auto why = serverSkipReason(); !why.empty())
            GTEST_SKIP() << why;
        db = createDatabase(dir.path(), "SysPw1");
        system = db->connect("SYSTEM", "SysPw1");
        runScript(*system, R"(CREATE USER app IDENTIFIED BY AppPw1;
CREATE USER clerk IDENTIFIED BY ClerkPw1;
CREATE OR REPLACE PACKAGE app.pkg_estado IS
    PROCEDURE set_valor(p IN NUMBER);
    FUNCTION get_valor RETURN NUMBER;
END pkg_estado;
/
CREATE OR REPLACE PACKAGE BODY app.pkg_estado IS
    g_valor NUMBER := 1;
    PROCEDURE set_valor(p IN NUMBER) IS
    BEGIN
        g_valor := p;
    END set_valor;
    FUNCTION get_valor RETURN NUMBER IS
    BEGIN
        RETURN g_valor;
    END get_valor;
END pkg_estado;
/
CREATE OR REPLACE FUNCTION app.dobro(p IN NUMBER) RETURN NUMBER IS
BEGIN
    RETURN p * 2;
END;
/
CREATE ROLE app_user IDENTIFIED BY RolePw9;
GRANT EXECUTE ON app.pkg_estado TO app_user;
)");
    }
    std::unique_ptr<kdb::Session> connect(const std::string& user, const std::string& pw) {
        return db->connect(user, pw);
    }
    TempDir dir;
    std::shared_ptr<kdb::Database> db;
    std::unique_ptr<kdb::Session> system;
};

TEST_F(Stored, PackageVariablesLivePerSession) {
    auto other = connect("SYSTEM", "SysPw1");
    system->execute("BEGIN APP.PKG_ESTADO.SET_VALOR(:v); END;", {{"V", Value(7.0)}});
    EXPECT_EQ(scalar(*system, "select APP.PKG_ESTADO.get_valor VALOR from dual"), Value(7));
    EXPECT_EQ(scalar(*system, "select app.pkg_estado.GET_VALOR() from dual"), Value(7));
    EXPECT_EQ(scalar(*other, "select APP.PKG_ESTADO.GET_VALOR from dual"), Value(1));
}

TEST_F(Stored, FunctionsAreCalledFromSql) {
    EXPECT_EQ(scalar(*system, "SELECT app.dobro(21) FROM dual"), Value(42));
    EXPECT_EQ(scalar(*system, "SELECT NVL(app.dobro(NULL), 0) + app.dobro(1) x FROM dual"), Value(2));
}

TEST_F(Stored, FunctionThatQueriesKeepsEveryRowOfTheOuterQuery) {
    // The function runs its own query while the outer one is between rows.
    runScript(*system, R"(CREATE TABLE app.firma (nome VARCHAR2(30), doc VARCHAR2(20));
INSERT INTO app.firma VALUES ('Alfa', '12.345');
INSERT INTO app.firma VALUES ('Beta', '67-890');
INSERT INTO app.firma VALUES ('Gama', '1/1');
CREATE OR REPLACE FUNCTION app.so_digitos(p IN VARCHAR2) RETURN VARCHAR2 IS
    n NUMBER;
BEGIN
    SELECT COUNT(*) INTO n FROM app.firma;
    RETURN REPLACE(REPLACE(REPLACE(p, '.'), '-'), '/') || '#' || n;
END;
/
)");
    auto st = system->prepare("select nome, app.so_digitos(doc), doc from app.firma");
    st->execute();
    std::vector<std::string> rows;
    while (st->fetch())
        rows.push_back(st->value(0).text() + "|" + st->value(1).text() + "|" + st->value(2).text());
    EXPECT_EQ(rows,
              (std::vector<std::string>{"Alfa|12345#3|12.345", "Beta|67890#3|67-890", "Gama|11#3|1/1"}));
}

TEST_F(Stored, ClosingASessionThatRanStoredCodeRollsBackAndFreesTheTable) {
    runScript(*system, R"(CREATE TABLE app.nota (id NUMBER);
CREATE OR REPLACE PROCEDURE app.anota(p IN NUMBER) IS
    n NUMBER;
BEGIN
    INSERT INTO app.nota VALUES (p);
    SELECT COUNT(*) INTO n FROM app.nota;
END;
/
)");
    {
        auto s = connect("SYSTEM", "SysPw1");
        s->begin();
        s->execute("BEGIN app.anota(1); END;");
        EXPECT_EQ(scalar(*s, "SELECT app.dobro(COUNT(*)) FROM app.nota"), Value(2));
    }
    EXPECT_EQ(scalar(*system, "SELECT COUNT(*) FROM app.nota"), Value(0));
    system->execute("BEGIN app.anota(2); END;");
    EXPECT_EQ(scalar(*system, "SELECT SUM(id) FROM app.nota"), Value(2));
}

TEST_F(Stored, ReplacingAUnitReachesOtherSessions) {
    auto other = connect("SYSTEM", "SysPw1");
    EXPECT_EQ(scalar(*other, "SELECT app.dobro(2) FROM dual"), Value(4));
    system->execute(
        "CREATE OR REPLACE FUNCTION app.dobro(p IN NUMBER) RETURN NUMBER IS\nBEGIN\n  RETURN p * 3;\nEND;");
    EXPECT_EQ(scalar(*other, "SELECT app.dobro(2) FROM dual"), Value(6));
    system->execute("DROP FUNCTION app.dobro");
    EXPECT_NE(errorOf(*other, "BEGIN :x := app.dobro(2); END;", {{"x", Value()}}), "");
}

TEST_F(Stored, UnitWithSyntaxErrorsIsRefusedAndNotStored) {
    std::string e = errorOf(*system, "CREATE OR REPLACE PROCEDURE app.ruim IS\nBEGIN\n  x := ;\nEND;");
    EXPECT_EQ(e.substr(0, 10), "ORA-06550:");
    EXPECT_EQ(errorOf(*system, "BEGIN app.ruim; END;"),
              "ORA-06550: line 1, column 7:\nPLS-00201: identifier 'APP.RUIM' must be declared");
    EXPECT_NE(errorOf(*system, "CREATE OR REPLACE PACKAGE BODY app.sem_spec IS\nEND;"), "");
}

TEST_F(Stored, ExecuteNeedsAGrantThroughAnEnabledRole) {
    auto clerk = connect("CLERK", "ClerkPw1");
    const char* call = "BEGIN APP.PKG_ESTADO.SET_VALOR(2); END;";
    EXPECT_EQ(
        errorOf(*clerk, call),
        "ORA-06550: line 1, column 7:\nPLS-00201: identifier 'APP.PKG_ESTADO.SET_VALOR' must be declared");
    // The owner always may; a grant to the user or to one of its roles lets others.
    auto owner = connect("APP", "AppPw1");
    EXPECT_EQ(errorOf(*owner, call), "");
    system->execute("GRANT app_user TO clerk");
    auto clerk2 = connect("CLERK", "ClerkPw1");
    // A role with a password is off at sign-in, default role or not, until SET ROLE
    // names it with the password.
    EXPECT_NE(errorOf(*clerk2, call), "");
    EXPECT_EQ(errorOf(*clerk2, "SET ROLE APP_USER IDENTIFIED BY wrong"),
              "ORA-01979: missing or invalid password for role 'APP_USER'");
    EXPECT_NE(errorOf(*clerk2, call), "");
    EXPECT_EQ(errorOf(*clerk2, "SET ROLE APP_USER IDENTIFIED BY RolePw9"), "");
    EXPECT_EQ(errorOf(*clerk2, call), "");
    EXPECT_EQ(errorOf(*clerk2, "SET ROLE NONE"), "");
    EXPECT_NE(errorOf(*clerk2, call), "");
    // A function the session may not execute is unknown to its SQL too.
    EXPECT_NE(errorOf(*clerk2, "SELECT app.dobro(1) FROM dual"), "");
}

TEST_F(Stored, RoleStatementsCheckTheirArguments) {
    auto clerk = connect("CLERK", "ClerkPw1");
    EXPECT_EQ(errorOf(*clerk, "SET ROLE APP_USER IDENTIFIED BY RolePw9"),
              "ORA-01924: role 'APP_USER' not granted or does not exist");
    EXPECT_EQ(errorOf(*clerk, "CREATE ROLE outro"), "ORA-01031: insufficient privileges");
    EXPECT_EQ(errorOf(*system, "CREATE ROLE app_user"),
              "ORA-01921: role name 'APP_USER' conflicts with another user or role name");
    EXPECT_EQ(errorOf(*clerk, "CREATE OR REPLACE PROCEDURE app.p IS BEGIN NULL; END;"),
              "ORA-01031: insufficient privileges");
}

// Default roles: which granted roles a new session starts with. RA and RB have no
// password, RN is granted to RB only, APP_USER has a password. Each letter of the
// result is a program the session may run: A (through RA), B (RB), N (RN, nested in
// RB), P (APP_USER); '-' where it may not.
class DefaultRoles : public Stored {
protected:
    void SetUp() override {
        Stored::SetUp();
        if (IsSkipped())
            return;
        runScript(*system, R"(CREATE OR REPLACE FUNCTION app.fa RETURN NUMBER IS BEGIN RETURN 1; END;
/
CREATE OR REPLACE FUNCTION app.fb RETURN NUMBER IS BEGIN RETURN 1; END;
/
CREATE OR REPLACE FUNCTION app.fn RETURN NUMBER IS BEGIN RETURN 1; END;
/
CREATE ROLE ra;
CREATE ROLE rb;
CREATE ROLE rn IDENTIFIED BY NestPw1;
CREATE ROLE r_outro;
GRANT EXECUTE ON app.fa TO ra;
GRANT EXECUTE ON app.fb TO rb;
GRANT EXECUTE ON app.fn TO rn;
GRANT rn TO rb;
GRANT ra, rb, app_user TO clerk;
)");
    }
    static std::string mayRun(kdb::Session& s) {
        std::string out;
        for (const char* call : {"BEGIN :x := app.fa; END;", "BEGIN :x := app.fb; END;",
                                 "BEGIN :x := app.fn; END;", "BEGIN :x := app.pkg_estado.get_valor; END;"}) {
            std::string e = errorOf(s, call, {{"x", Value()}});
            out += e.empty() ? "ABNP"[out.size()] : '-';
        }
        return out;
    }
    std::string signedIn() { return mayRun(*connect("CLERK", "ClerkPw1")); }
};

TEST_F(DefaultRoles, ASessionStartsWithTheDefaultRolesThatNeedNoPassword) {
    struct Case {
        std::vector<std::string> statements; // run by SYSTEM before CLERK signs in
        std::string expected;
    };
    const Case cases[] = {
        {{}, "ABN-"}, // nothing stored: every granted role, as DEFAULT ROLE ALL
        {{"ALTER USER clerk DEFAULT ROLE ALL"}, "ABN-"},
        {{"ALTER USER clerk DEFAULT ROLE NONE"}, "----"},
        {{"ALTER USER clerk DEFAULT ROLE ra"}, "A---"},
        {{"alter user CLERK default role RB"}, "-BN-"},
        {{"ALTER USER clerk DEFAULT ROLE app_user"}, "----"},
        {{"ALTER USER clerk DEFAULT ROLE ra, app_user"}, "A---"},
        {{"ALTER USER clerk DEFAULT ROLE ALL EXCEPT rb"}, "A---"},
        {{"ALTER USER clerk DEFAULT ROLE ALL EXCEPT ra, rb"}, "----"},
        {{"ALTER USER clerk DEFAULT ROLE NONE", "ALTER USER clerk DEFAULT ROLE ALL"}, "ABN-"},
        // A role granted again is default only when the stored mode makes it one.
        {{"ALTER USER clerk DEFAULT ROLE ra, rb", "REVOKE rb FROM clerk", "GRANT rb TO clerk"}, "A---"},
        {{"ALTER USER clerk DEFAULT ROLE ALL EXCEPT ra", "REVOKE ra FROM clerk", "GRANT ra TO clerk"},
         "ABN-"},
        {{"ALTER USER clerk DEFAULT ROLE NONE", "GRANT r_outro TO clerk"}, "----"},
        // A user dropped and created again starts over with DEFAULT ROLE ALL.
        {{"ALTER USER clerk DEFAULT ROLE NONE", "DROP USER clerk", "CREATE USER clerk IDENTIFIED BY ClerkPw1",
          "GRANT ra TO clerk"},
         "A---"},
    };
    for (const auto& c : cases) {
        std::string label = c.statements.empty() ? std::string("(none)") : c.statements.back();
        SCOPED_TRACE(label);
        for (const auto& st : c.statements)
            ASSERT_EQ(errorOf(*system, st), "") << st;
        EXPECT_EQ(signedIn(), c.expected);
        system->execute("ALTER USER clerk DEFAULT ROLE ALL");
        ASSERT_EQ(errorOf(*system, "GRANT ra, rb, app_user TO clerk"), "");
        errorOf(*system, "REVOKE r_outro FROM clerk"); // granted by one case only
    }
}

TEST_F(DefaultRoles, SetRoleChangesTheRolesOfTheSessionOnly) {
    system->execute("ALTER USER clerk DEFAULT ROLE NONE");
    auto clerk = connect("CLERK", "ClerkPw1");
    struct Case {
        std::string statement;
        std::string expected;
    };
    const Case cases[] = {
        {"SET ROLE app_user IDENTIFIED BY RolePw9", "---P"},
        {"SET ROLE ALL", "ABN-"}, // roles with a password are left out
        {"SET ROLE ALL EXCEPT rb", "A---"},
        {"SET ROLE rb", "-BN-"},
        {"SET ROLE ra, app_user IDENTIFIED BY RolePw9", "A--P"},
        {"SET ROLE NONE", "----"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statement);
        ASSERT_EQ(errorOf(*clerk, c.statement), "");
        EXPECT_EQ(mayRun(*clerk), c.expected);
    }
    // A session keeps its roles when the user's default roles change.
    clerk->execute("SET ROLE ra");
    system->execute("ALTER USER clerk DEFAULT ROLE ALL");
    EXPECT_EQ(mayRun(*clerk), "A---");
    EXPECT_EQ(signedIn(), "ABN-");
    // Changed before the session runs any program, the setting still does not reach it.
    auto early = connect("CLERK", "ClerkPw1");
    system->execute("ALTER USER clerk DEFAULT ROLE NONE");
    EXPECT_EQ(mayRun(*early), "ABN-");
    EXPECT_EQ(errorOf(*clerk, "SET ROLE ALL EXCEPT r_outro"),
              "ORA-01924: role 'R_OUTRO' not granted or does not exist");
}

TEST_F(DefaultRoles, AlterUserDefaultRoleChecksItsArguments) {
    const std::pair<std::string, std::string> cases[] = {
        {"ALTER USER clerk DEFAULT ROLE r_outro", "ORA-01955: DEFAULT ROLE 'R_OUTRO' not granted to user"},
        {"ALTER USER clerk DEFAULT ROLE ra, rn", "ORA-01955: DEFAULT ROLE 'RN' not granted to user"},
        {"ALTER USER clerk DEFAULT ROLE ALL EXCEPT r_outro",
         "ORA-01955: DEFAULT ROLE 'R_OUTRO' not granted to user"},
        {"ALTER USER clerk DEFAULT ROLE nada", "ORA-01919: role 'NADA' does not exist"},
        {"ALTER USER ninguem DEFAULT ROLE NONE", "ORA-01918: user 'NINGUEM' does not exist"},
        {"ALTER USER clerk DEFAULT NONE", "ORA-00922: missing or invalid option"},
        {"ALTER USER clerk DEFAULT ROLE", "ORA-00921: unexpected end of SQL command"},
        {"ALTER USER clerk DEFAULT ROLE NONE ra", "ORA-00933: SQL command not properly ended"},
    };
    for (const auto& [statement, error] : cases)
        EXPECT_EQ(errorOf(*system, statement), error) << statement;
    // Only an administrator changes default roles, even the user's own.
    auto clerk = connect("CLERK", "ClerkPw1");
    EXPECT_EQ(errorOf(*clerk, "ALTER USER clerk DEFAULT ROLE NONE"), "ORA-01031: insufficient privileges");
    // Nothing of a refused statement is kept.
    EXPECT_EQ(signedIn(), "ABN-");
}

} // namespace
