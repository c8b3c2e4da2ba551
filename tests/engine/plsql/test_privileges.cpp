// Object privileges on tables, views and sequences: who may read and change another
// schema's objects (grants to users, roles and PUBLIC; stored programs, views and jobs
// with their owner's rights), the DDL only owners may run, and the host's own grants.
#include "tests/engine/plsql/support.h"

#include <gtest/gtest.h>

#include <array>

using namespace plsql_test;
using kdb::Value;

namespace {

constexpr const char* kOk = "";
constexpr const char* k942 = "ORA-00942";
constexpr const char* k1031 = "ORA-01031";

class Privileges : public ::testing::Test {
protected:
    void SetUp() override {
        if (auto why = serverSkipReason(); !why.empty())
            GTEST_SKIP() << why;
        db = createDatabase(dir.path(), "SysPw1");
        system = db->connect("SYSTEM", "SysPw1");
        // LOJA owns the table; LEITOR reads and updates it through role R_LEITOR;
        // NINGUEM holds nothing on it. DEFINIDOR holds SELECT and INSERT directly and
        // every privilege through R_TUDO, which must not count inside its programs and
        // views; SO_ROLE holds only R_TUDO. TAREFAS owns jobs and holds R_LEITOR.
        runScript(*system, R"(CREATE USER loja IDENTIFIED BY LojaPw1;
CREATE USER leitor IDENTIFIED BY LeitorPw1;
CREATE USER ninguem IDENTIFIED BY NinguemPw1;
CREATE USER definidor IDENTIFIED BY DefPw1;
CREATE USER so_role IDENTIFIED BY SoRolePw1;
CREATE USER tarefas IDENTIFIED BY TarefasPw1;
CREATE TABLE loja.t (id NUMBER PRIMARY KEY, v VARCHAR2(10));
INSERT INTO loja.t VALUES (1, 'a');
INSERT INTO loja.t VALUES (2, 'b');
CREATE SEQUENCE loja.s START WITH 1;
CREATE ROLE r_leitor;
CREATE ROLE r_tudo;
GRANT SELECT, UPDATE ON loja.t TO r_leitor;
GRANT ALL ON loja.t TO r_tudo;
GRANT r_leitor TO leitor;
GRANT r_leitor TO tarefas;
GRANT r_tudo TO definidor;
GRANT r_tudo TO so_role;
GRANT SELECT, INSERT ON loja.t TO definidor;
CREATE VIEW definidor.v AS SELECT id, v FROM loja.t;
GRANT SELECT ON loja.t TO so_role;
CREATE VIEW so_role.v AS SELECT id, v FROM loja.t;
REVOKE SELECT ON loja.t FROM so_role;
GRANT SELECT ON definidor.v TO ninguem;
GRANT SELECT ON so_role.v TO ninguem;
CREATE OR REPLACE PROCEDURE definidor.executar(p_sql IN VARCHAR2) IS
BEGIN
    EXECUTE IMMEDIATE p_sql;
END;
/
GRANT EXECUTE ON definidor.executar TO ninguem;
)");
    }

    std::unique_ptr<kdb::Session> connect(const std::string& user) {
        static const std::map<std::string, std::string> pw{
            {"LOJA", "LojaPw1"},     {"LEITOR", "LeitorPw1"},  {"NINGUEM", "NinguemPw1"},
            {"DEFINIDOR", "DefPw1"}, {"SO_ROLE", "SoRolePw1"}, {"TAREFAS", "TarefasPw1"},
            {"SYSTEM", "SysPw1"}};
        return db->connect(user, pw.at(user));
    }

    // Runs `sql` as the actor and returns its error text ("" when it succeeds).
    std::string runAs(const std::string& actor, const std::string& sql) {
        if (actor == "PROGRAM") // NINGUEM calls DEFINIDOR's procedure, which runs the text
            return errorOf(*connect("NINGUEM"), "BEGIN definidor.executar(:s); END;", {{"s", Value(sql)}});
        if (actor == "JOB") { // TAREFAS's job, run by SYSTEM: it has TAREFAS's rights and roles
            std::string quoted;
            for (char c : sql)
                quoted += c == '\'' ? std::string("''") : std::string(1, c);
            auto owner = connect("TAREFAS");
            auto st =
                owner->prepare("DECLARE j NUMBER; BEGIN DBMS_JOB.SUBMIT(j, :w, SYSDATE + 1); :j := j; END;");
            st->bind("w", Value("EXECUTE IMMEDIATE '" + quoted + "';"));
            st->bind("j", Value());
            st->execute();
            return errorOf(*system, "BEGIN DBMS_JOB.RUN(:j); END;", {{"j", st->boundValue("j")}});
        }
        return errorOf(*connect(actor), sql);
    }

    TempDir dir;
    std::shared_ptr<kdb::Database> db;
    std::unique_ptr<kdb::Session> system;
};

// Whether an error text carries the expected code ("" for success).
::testing::AssertionResult hasOutcome(const std::string& error, const std::string& expected) {
    if (expected.empty() ? error.empty() : error.find(expected) != std::string::npos)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "got \"" << error << "\", expected \"" << (expected.empty() ? "success" : expected) << "\"";
}

TEST_F(Privileges, EachActorMayDoWhatItsGrantsAllow) {
    struct Case {
        const char* actor;
        const char* object;
        std::array<const char*, 4> expected; // SELECT, INSERT, UPDATE, DELETE
    };
    // A statement a program builds as it runs is not one its owner registered on a
    // server beforehand: there it runs with the caller's own rights, as the server cannot
    // tell the engine running the program from the caller signed in by itself.
    const char* const dynamicAsOwner = onServerStorage() ? k942 : kOk;
    const Case cases[] = {
        {"NINGUEM", "loja.t", {k942, k942, k942, k942}},
        {"LEITOR", "loja.t", {kOk, k1031, kOk, k1031}},
        {"LOJA", "loja.t", {kOk, kOk, kOk, kOk}},
        {"SYSTEM", "loja.t", {kOk, kOk, kOk, kOk}},
        // DEFINIDOR's direct grants count in its program, its role does not.
        {"PROGRAM", "loja.t", {dynamicAsOwner, dynamicAsOwner, k1031, k1031}},
        {"SO_ROLE", "loja.t", {kOk, kOk, kOk, kOk}},
        // A job has its owner's rights (roles included), not its runner's.
        {"JOB", "loja.t", {kOk, k1031, kOk, k1031}},
        // A view reads with its owner's direct grants; it is never changed through.
        {"NINGUEM", "definidor.v", {kOk, "ORA-01732", "ORA-01732", "ORA-01732"}},
        {"NINGUEM", "so_role.v", {k942, "ORA-01732", "ORA-01732", "ORA-01732"}},
        {"LEITOR", "definidor.v", {k942, k942, k942, k942}},
    };
    int next = 100;
    for (const Case& c : cases) {
        std::string o = c.object;
        const std::array<std::string, 4> statements{
            "SELECT COUNT(*) FROM " + o,
            "INSERT INTO " + o + " (id, v) VALUES (" + std::to_string(next++) + ", 'x')",
            "UPDATE " + o + " SET v = 'y' WHERE id = 1",
            "DELETE FROM " + o + " WHERE id = " + std::to_string(next++),
        };
        for (std::size_t i = 0; i < statements.size(); ++i)
            EXPECT_TRUE(hasOutcome(runAs(c.actor, statements[i]), c.expected[i]))
                << c.actor << ": " << statements[i];
    }
}

TEST_F(Privileges, EachObjectOfAStatementNeedsItsOwnGrant) {
    // The grants of all the objects a statement names are read together; each object
    // is still judged by its own, and a view's contents by its owner's.
    const struct {
        const char* actor;
        const char* sql;
        const char* expected;
    } cases[] = {
        {"NINGUEM", "SELECT COUNT(*) FROM definidor.v a, definidor.v b", kOk},
        {"NINGUEM", "SELECT COUNT(*) FROM definidor.v, loja.t", k942},
        {"NINGUEM", "SELECT COUNT(*) FROM so_role.v, definidor.v", k942},
        {"LEITOR", "UPDATE loja.t SET v = (SELECT MAX(v) FROM definidor.v) WHERE id = 1", k942},
        {"LEITOR", "DELETE FROM loja.t WHERE id IN (SELECT id FROM loja.t)", k1031},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(hasOutcome(runAs(c.actor, c.sql), c.expected)) << c.actor << ": " << c.sql;
    connect("DEFINIDOR")->execute("GRANT SELECT ON definidor.v TO leitor");
    EXPECT_TRUE(hasOutcome(runAs("LEITOR", cases[3].sql), kOk));
}

TEST_F(Privileges, AProgramCallsTheProgramsItsOwnerMayRunWhoeverCallsIt) {
    // NINGUEM runs DEFINIDOR's function through a role; it calls LOJA's, which reads
    // LOJA's table: each program with its owner's rights, down the chain.
    runScript(*system, R"(CREATE OR REPLACE FUNCTION loja.contar RETURN NUMBER IS
    n NUMBER;
BEGIN
    SELECT COUNT(*) INTO n FROM loja.t;
    RETURN n;
END;
/
GRANT EXECUTE ON loja.contar TO definidor;
CREATE OR REPLACE FUNCTION definidor.contar_mais RETURN NUMBER IS
BEGIN
    RETURN loja.contar + 1;
END;
/
CREATE ROLE r_contar;
GRANT EXECUTE ON definidor.contar_mais TO r_contar;
GRANT r_contar TO ninguem;
)");
    auto ninguem = connect("NINGUEM");
    const std::string call = "DECLARE n NUMBER; BEGIN n := definidor.contar_mais; :n := n; END;";
    auto st = ninguem->prepare(call);
    st->bind("n", Value());
    st->execute();
    EXPECT_EQ(st->boundValue("n").toString(), "3");
    // Without the grant DEFINIDOR's function no longer reaches LOJA's.
    system->execute("REVOKE EXECUTE ON loja.contar FROM definidor");
    EXPECT_NE(errorOf(*connect("NINGUEM"), call, {{"n", Value()}}), "");
}

TEST_F(Privileges, ACachedStatementIsCheckedForEverySessionAndEveryRun) {
    system->execute("ALTER USER leitor DEFAULT ROLE NONE");
    auto withRole = connect("LEITOR");
    auto without = connect("LEITOR");
    withRole->execute("SET ROLE r_leitor");
    const char* sql = "SELECT v FROM loja.t WHERE id = 1";
    EXPECT_EQ(scalar(*withRole, sql), Value("a"));
    // Same user and text, so the same translation: the other session still lacks the role.
    EXPECT_TRUE(hasOutcome(errorOf(*without, sql), k942));
    // A statement kept prepared is checked again when the roles or the grants change.
    auto st = withRole->prepare(sql);
    st->execute();
    withRole->execute("SET ROLE NONE");
    EXPECT_THROW(st->execute(), kdb::Error);
    withRole->execute("SET ROLE r_leitor");
    st->execute();
    system->execute("REVOKE SELECT ON loja.t FROM r_leitor");
    EXPECT_THROW(st->execute(), kdb::Error);
}

TEST_F(Privileges, GrantsNeedTheOwnerAnExistingObjectAndAKnownGrantee) {
    auto loja = connect("LOJA");
    auto leitor = connect("LEITOR");
    const std::pair<const char*, const char*> cases[] = {
        {"GRANT SELECT ON loja.nada TO ninguem", k942},
        {"GRANT SELECT ON loja.t TO fantasma", "ORA-01917"},
        {"GRANT EXECUTE ON loja.t TO ninguem", "ORA-02224"},
        {"GRANT SELECT ON definidor.executar TO ninguem", "ORA-02225"},
    };
    for (auto [sql, expected] : cases)
        EXPECT_TRUE(hasOutcome(errorOf(*loja, sql), expected)) << sql;
    // Only the owner or SYSTEM grants; who cannot see the object is not told it exists.
    EXPECT_TRUE(hasOutcome(errorOf(*leitor, "GRANT SELECT ON loja.t TO ninguem"), k1031));
    EXPECT_TRUE(hasOutcome(errorOf(*connect("NINGUEM"), "GRANT SELECT ON loja.t TO ninguem"), k942));
    // PUBLIC reaches everyone; REVOKE takes back only what it names.
    EXPECT_EQ(errorOf(*loja, "GRANT SELECT, DELETE ON t TO PUBLIC"), "");
    auto ninguem = connect("NINGUEM");
    EXPECT_EQ(errorOf(*ninguem, "SELECT * FROM loja.t"), "");
    EXPECT_EQ(errorOf(*loja, "REVOKE DELETE ON t FROM PUBLIC"), "");
    EXPECT_EQ(errorOf(*ninguem, "SELECT * FROM loja.t"), "");
    EXPECT_TRUE(hasOutcome(errorOf(*ninguem, "DELETE FROM loja.t"), k1031));
    EXPECT_EQ(errorOf(*loja, "REVOKE ALL ON t FROM PUBLIC"), "");
    EXPECT_TRUE(hasOutcome(errorOf(*ninguem, "SELECT * FROM loja.t"), k942));
    // A table dropped and made again starts without the old grants.
    EXPECT_EQ(errorOf(*loja, "GRANT SELECT ON t TO ninguem"), "");
    EXPECT_EQ(errorOf(*loja, "DROP TABLE t"), "");
    EXPECT_EQ(errorOf(*loja, "CREATE TABLE t (id NUMBER)"), "");
    EXPECT_TRUE(hasOutcome(errorOf(*ninguem, "SELECT * FROM loja.t"), k942));
}

TEST_F(Privileges, OnlyOwnersChangeTheirSchemasAndCopiesNeedTheRightToRead) {
    auto leitor = connect("LEITOR"); // may read loja.t through its role
    auto ninguem = connect("NINGUEM");
    const std::pair<const char*, const char*> cases[] = {
        {"DROP TABLE loja.t", k1031},
        {"TRUNCATE TABLE loja.t", k1031},
        {"ALTER TABLE loja.t ADD (w NUMBER)", k1031},
        {"CREATE INDEX loja.t_v ON loja.t (v)", k1031},
        {"CREATE TABLE loja.minha (id NUMBER)", k1031},
        {"CREATE VIEW loja.minha AS SELECT 1 x FROM dual", k1031},
        {"CREATE SEQUENCE loja.minha", k1031},
        {"DROP SEQUENCE loja.s", "ORA-02289"},
    };
    for (auto [sql, expected] : cases)
        EXPECT_TRUE(hasOutcome(errorOf(*leitor, sql), expected)) << sql;
    EXPECT_TRUE(hasOutcome(errorOf(*ninguem, "DROP TABLE loja.t"), k942));
    // A copy or a view reads with the rights of its owner.
    EXPECT_TRUE(hasOutcome(errorOf(*ninguem, "CREATE TABLE copia AS SELECT * FROM loja.t"), k942));
    EXPECT_EQ(errorOf(*leitor, "CREATE TABLE copia AS SELECT * FROM loja.t"), "");
    EXPECT_TRUE(hasOutcome(errorOf(*leitor, "CREATE VIEW vista AS SELECT * FROM loja.t"), k942));
    EXPECT_EQ(scalar(*system, "SELECT COUNT(*) FROM loja.t"), Value(2));
}

TEST_F(Privileges, ASequenceNeedsSelectForNextval) {
    auto ninguem = connect("NINGUEM");
    EXPECT_TRUE(hasOutcome(errorOf(*ninguem, "SELECT loja.s.NEXTVAL FROM dual"), "ORA-02289"));
    system->execute("GRANT SELECT ON loja.s TO ninguem");
    EXPECT_EQ(scalar(*ninguem, "SELECT loja.s.NEXTVAL FROM dual"), Value(1));
    EXPECT_TRUE(hasOutcome(errorOf(*system, "GRANT INSERT ON loja.s TO ninguem"), "ORA-02205"));
}

TEST_F(Privileges, TheEngineCatalogueIsSystemsAlone) {
    auto loja = connect("LOJA");
    for (const char* sql : {"SELECT * FROM system.kdb_jobs", "SELECT * FROM system.kdb_object_grants",
                            "INSERT INTO system.kdb_execute_grants VALUES ('LOJA', 'X', 'LOJA')",
                            "UPDATE system.kdb_plsql_source SET source = 'x'"})
        EXPECT_TRUE(hasOutcome(errorOf(*loja, sql), k942)) << sql;
}

TEST(PrivilegesOfPasswords, AlterUserTakesTheSamePasswordsAsCreateUser) {
    TempDir dir;
    auto db = createDatabase(dir.path(), "SysPw1");
    auto system = db->connect("SYSTEM", "SysPw1");
    system->execute("CREATE USER alvo IDENTIFIED BY Inicial1");
    const char* tokens[] = {"Simples1", "\"Com Espaco\"", "'texto'", "123", "+", ""};
    int n = 0;
    for (const char* token : tokens) {
        std::string created =
            errorOf(*system, "CREATE USER u" + std::to_string(n++) + " IDENTIFIED BY " + token);
        std::string altered = errorOf(*system, std::string("ALTER USER alvo IDENTIFIED BY ") + token);
        EXPECT_EQ(created.substr(0, 9), altered.substr(0, 9)) << token;
    }
}

TEST(HostPrivileges, ASignInWithoutTheApplicationRoleReachesNoApplicationTable) {
    TempDir dir;
    auto db = buildHostDatabase(dir.path());
    auto gestor = db->connect("GESTOR", passwords().at("GESTOR"));
    for (const char* sql :
         {"SELECT senha FROM keran_mat.integracao_api", "DELETE FROM keran_mat.integracao_log",
          "DELETE FROM keran_mat.integracao_log_item", "SELECT * FROM dba_jobs"})
        EXPECT_TRUE(hasOutcome(errorOf(*gestor, sql), k942)) << sql;
    // With the role the library reads what it needs, and still deletes no log rows.
    gestor->execute("SET ROLE KERAN_USER IDENTIFIED BY \"" + passwords().at("KERAN_USER") + "\"");
    EXPECT_EQ(errorOf(*gestor, "SELECT senha FROM keran_mat.integracao_api"), "");
    EXPECT_TRUE(hasOutcome(errorOf(*gestor, "DELETE FROM keran_mat.integracao_log"), k1031));
    EXPECT_TRUE(hasOutcome(errorOf(*gestor, "UPDATE keran_mat.integracao_api SET senha = 'x'"), k1031));
    // The application's log package, KERAN_MAT's, runs for GESTOR through the role.
    EXPECT_EQ(errorOf(*gestor, "BEGIN keran_mat.pkg_integracao_log.inserir_log(1, 'pelo papel', 'x', "
                               "'Executada', '{}', '{}', 'OK', 0, NULL); END;"),
              "");
    EXPECT_EQ(
        scalar(*gestor, "SELECT COUNT(*) FROM keran_mat.integracao_log WHERE identificador = 'pelo papel'")
            .toString(),
        "1");
}

} // namespace
