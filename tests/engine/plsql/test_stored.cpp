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
        db = kdb::Database::create(dir.path(), "SysPw1");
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
    while (st->fetch()) rows.push_back(st->value(0).text() + "|" + st->value(1).text() + "|" + st->value(2).text());
    EXPECT_EQ(rows, (std::vector<std::string>{"Alfa|12345#3|12.345", "Beta|67890#3|67-890", "Gama|11#3|1/1"}));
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
    system->execute("CREATE OR REPLACE FUNCTION app.dobro(p IN NUMBER) RETURN NUMBER IS\nBEGIN\n  RETURN p * 3;\nEND;");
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
    EXPECT_EQ(errorOf(*clerk, call),
              "ORA-06550: line 1, column 7:\nPLS-00201: identifier 'APP.PKG_ESTADO.SET_VALOR' must be declared");
    // The owner always may; a grant to the user or to one of its roles lets others.
    auto owner = connect("APP", "AppPw1");
    EXPECT_EQ(errorOf(*owner, call), "");
    system->execute("GRANT app_user TO clerk");
    auto clerk2 = connect("CLERK", "ClerkPw1");
    EXPECT_EQ(errorOf(*clerk2, call), "");
    EXPECT_EQ(errorOf(*clerk2, "SET ROLE NONE"), "");
    EXPECT_NE(errorOf(*clerk2, call), "");
    EXPECT_EQ(errorOf(*clerk2, "SET ROLE APP_USER IDENTIFIED BY wrong"),
              "ORA-01979: missing or invalid password for role 'APP_USER'");
    EXPECT_NE(errorOf(*clerk2, call), "");
    EXPECT_EQ(errorOf(*clerk2, "SET ROLE APP_USER IDENTIFIED BY RolePw9"), "");
    EXPECT_EQ(errorOf(*clerk2, call), "");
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

} // namespace
