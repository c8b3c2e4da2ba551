// Anonymous blocks: statements, expressions, errors and their Oracle texts.
#include "tests/engine/plsql/support.h"

#include <gtest/gtest.h>

using namespace plsql_test;

namespace {

const char* kSetup = R"(CREATE USER app IDENTIFIED BY AppPw1;
CREATE TABLE app.t (id NUMBER PRIMARY KEY, nome VARCHAR2(30));
INSERT INTO app.t (id, nome) VALUES (1, 'um');
INSERT INTO app.t (id, nome) VALUES (2, 'dois');
CREATE OR REPLACE PACKAGE app.pkg IS
    g NUMBER := 10;
    PROCEDURE setg(p IN NUMBER);
    FUNCTION getg RETURN NUMBER;
    PROCEDURE dobra(p IN OUT NUMBER, q OUT VARCHAR2);
    FUNCTION soma(a IN NUMBER, b IN NUMBER DEFAULT 1) RETURN NUMBER;
    PROCEDURE falha(p IN VARCHAR2);
END pkg;
/
CREATE OR REPLACE PACKAGE BODY app.pkg IS
    PROCEDURE setg(p IN NUMBER) IS
    BEGIN
        g := p;
    END setg;
    FUNCTION getg RETURN NUMBER IS
    BEGIN
        RETURN g;
    END;
    PROCEDURE dobra(p IN OUT NUMBER, q OUT VARCHAR2) IS
    BEGIN
        p := p * 2;
        q := 'x' || p;
    END;
    FUNCTION soma(a IN NUMBER, b IN NUMBER DEFAULT 1) RETURN NUMBER IS
    BEGIN
        RETURN a + b;
    END;
    PROCEDURE falha(p IN VARCHAR2) IS
    BEGIN
        RAISE_APPLICATION_ERROR(-20002, p);
    END;
END pkg;
/
CREATE OR REPLACE FUNCTION app.conta(p IN NUMBER) RETURN NUMBER IS
BEGIN
    RETURN CASE WHEN p > 0 THEN 1 + app.conta(p - 1) ELSE 0 END;
END;
/
)";

// Builds a new database for each test, because these tests write to app.t. Members are destroyed
// in reverse order of declaration: system, then db, then dir. So the session closes before the
// database, and the database before its directory is removed.
class Blocks : public ::testing::Test {
protected:
    void SetUp() override {
        if (auto why = serverSkipReason(); !why.empty())
            GTEST_SKIP() << why;
        db = createDatabase(dir.path(), "SysPw1");
        system = db->connect("SYSTEM", "SysPw1");
        runScript(*system, kSetup);
    }
    TempDir dir;
    std::shared_ptr<kdb::Database> db;
    std::unique_ptr<kdb::Session> system;
};

// A null error means the block must succeed and the OUT bind R must equal result; when error is
// set, result is ignored. A null Value bound to r provides the slot the block writes into.
struct BlockCase {
    const char* name;
    const char* block;
    Binds binds;
    kdb::Value result; // the OUT bind R
    const char* error; // the whole error text when the block fails
};

// ctest and failure reports show a case by its name, not its bytes.
void PrintTo(const BlockCase& c, std::ostream* os) {
    *os << c.name;
}

// The cases only read the fixture's rows: one database serves them all.
class BlockCases : public ::testing::TestWithParam<BlockCase> {
protected:
    // Only the skip check runs per case, because the shared database is prepared once in
    // SetUpTestSuite.
    void SetUp() override {
        if (auto why = serverSkipReason(); !why.empty())
            GTEST_SKIP() << why;
    }
    static void SetUpTestSuite() {
        dir = new TempDir();
        db = createDatabase(dir->path(), "SysPw1");
        // release() hands the session to a raw static pointer. TearDownTestSuite deletes it before
        // resetting db, so the session closes before its database.
        system = db->connect("SYSTEM", "SysPw1").release();
        runScript(*system, kSetup);
    }
    static void TearDownTestSuite() {
        delete system;
        db.reset();
        delete dir;
    }
    static TempDir* dir;
    static std::shared_ptr<kdb::Database> db;
    static kdb::Session* system;
};

TempDir* BlockCases::dir = nullptr;
std::shared_ptr<kdb::Database> BlockCases::db;
kdb::Session* BlockCases::system = nullptr;

// Each case prepares and runs its block on the suite's shared SYSTEM session.
TEST_P(BlockCases, RunsAsOracleDoes) {
    const BlockCase& c = GetParam();
    // Returns the executed statement so the caller can read OUT binds after execute.
    const auto run = [&] {
        auto st = system->prepare(c.block);
        for (auto& [n, v] : c.binds)
            st->bind(n, v);
        st->execute();
        return st;
    };
    // A compilation error comes from prepare, a run-time one from execute.
    if (c.error) {
        try {
            run();
            // A block expected to fail that runs cleanly fails the test here. The catch then
            // compares the whole error text, including every stack line.
            FAIL() << "no error";
        } catch (const kdb::Error& e) {
            EXPECT_EQ(e.what(), std::string(c.error));
        }
        return;
    }
    // The cases bind "r", but the value is read as "R", because bind names are upper-cased, as
    // BindsAreListedInOrderOfAppearance shows.
    EXPECT_EQ(run()->boundValue("R"), c.result);
}

using kdb::Value;

INSTANTIATE_TEST_SUITE_P(
    Plsql, BlockCases,
    ::testing::Values(
        BlockCase{"arithmetic", "BEGIN :r := 1 + 2 * 3; END;", {{"r", Value()}}, Value(7), nullptr},
        BlockCase{"lower_case_blanks",
                  "  begin :r := 'a' || NULL || 'b'; end;   ",
                  {{"r", Value()}},
                  Value("ab"),
                  nullptr},
        BlockCase{"if_elsif",
                  "DECLARE v NUMBER := 2; BEGIN IF v > 3 THEN :r := 'big'; ELSIF v > 1 THEN :r := 'mid'; "
                  "ELSE :r := 'small'; END IF; END;",
                  {{"r", Value()}},
                  Value("mid"),
                  nullptr},
        BlockCase{"null_condition_is_not_true",
                  "DECLARE v NUMBER; BEGIN IF v = 1 THEN :r := 'eq'; ELSE :r := 'else'; "
                  "END IF; END;",
                  {{"r", Value()}},
                  Value("else"),
                  nullptr},
        BlockCase{"boolean_variable",
                  "DECLARE b BOOLEAN := 1 < 2; BEGIN IF b AND NOT FALSE THEN :r := 1; END IF; END;",
                  {{"r", Value()}},
                  Value(1),
                  nullptr},
        BlockCase{"sql_function",
                  "BEGIN :r := SUBSTR('abcdef', 2, 3) || NVL(NULL, 'z'); END;",
                  {{"r", Value()}},
                  Value("bcdz"),
                  nullptr},
        BlockCase{"like_through_sql",
                  "DECLARE v VARCHAR2(10) := 'abc'; BEGIN IF v LIKE 'a%' AND v IN ('abc', 'x') "
                  "THEN :r := 1; ELSE :r := 0; END IF; END;",
                  {{"r", Value()}},
                  Value(1),
                  nullptr},
        BlockCase{"select_into",
                  "DECLARE v VARCHAR2(30); BEGIN SELECT nome INTO v FROM app.t WHERE id = :id; :r := v; END;",
                  {{"id", Value(2)}, {"r", Value()}},
                  Value("dois"),
                  nullptr},
        BlockCase{
            "recursion_through_sql", "BEGIN :r := app.conta(4); END;", {{"r", Value()}}, Value(4), nullptr},
        BlockCase{"computed_arguments_through_sql",
                  "DECLARE v NUMBER := 3; BEGIN SELECT CASE v WHEN 3 THEN app.pkg.soma(v * 2, -v) "
                  "ELSE app.conta(1 / (v - 3)) END INTO :r FROM dual; END;",
                  {{"r", Value()}},
                  Value(3),
                  nullptr},
        BlockCase{"select_into_bind",
                  "BEGIN SELECT nome INTO :r FROM app.t WHERE id = 1; END;",
                  {{"r", Value()}},
                  Value("um"),
                  nullptr},
        BlockCase{"no_data_found",
                  "DECLARE v NUMBER;\nBEGIN\n  SELECT id INTO v FROM app.t WHERE id = 99;\nEND;",
                  {},
                  Value(),
                  "ORA-01403: no data found\nORA-06512: at line 3"},
        BlockCase{"too_many_rows",
                  "DECLARE v NUMBER; BEGIN SELECT id INTO v FROM app.t; END;",
                  {},
                  Value(),
                  "ORA-01422: exact fetch returns more than requested number of rows\nORA-06512: at line 1"},
        BlockCase{"handler_no_data_found",
                  "DECLARE v NUMBER; BEGIN SELECT id INTO v FROM app.t WHERE id = 9; "
                  "EXCEPTION WHEN NO_DATA_FOUND THEN :r := 'nada'; END;",
                  {{"r", Value()}},
                  Value("nada"),
                  nullptr},
        BlockCase{"others_sqlerrm",
                  "BEGIN app.pkg.falha('boom'); EXCEPTION WHEN OTHERS THEN :r := SQLERRM; END;",
                  {{"r", Value()}},
                  Value("ORA-20002: boom"),
                  nullptr},
        BlockCase{"raise_application_error",
                  "BEGIN\n  RAISE_APPLICATION_ERROR(-20001, 'x');\nEND;",
                  {},
                  Value(),
                  "ORA-20001: x\nORA-06512: at line 2"},
        // A length that is not a whole number that fits is refused where it stands.
        BlockCase{"length_not_whole",
                  "DECLARE s VARCHAR2(.2); BEGIN NULL; END;",
                  {},
                  Value(),
                  "ORA-06550: line 1, column 20:\nPLS-00103: Encountered the symbol \".2\""},
        BlockCase{"length_too_big",
                  "DECLARE s VARCHAR2(99999999999); BEGIN NULL; END;",
                  {},
                  Value(),
                  "ORA-06550: line 1, column 20:\nPLS-00103: Encountered the symbol \"99999999999\""},
        // An unknown field of a loop's record is an error the block can report, not an abort.
        BlockCase{
            "unknown_record_field",
            "DECLARE s VARCHAR2(10); BEGIN FOR c IN (SELECT 1 id FROM dual) LOOP s := c.nome; END LOOP; END;",
            {},
            Value(),
            "ORA-06550: PLS-00302: component 'NOME' must be declared"},
        BlockCase{"unknown_procedure",
                  "BEGIN\n  NULL;\n  nao_existe(1);\nEND;",
                  {},
                  Value(),
                  "ORA-06550: line 3, column 3:\nPLS-00201: identifier 'NAO_EXISTE' must be declared"},
        BlockCase{
            "unknown_package_procedure",
            "BEGIN app.pkg.nao_existe; END;",
            {},
            Value(),
            "ORA-06550: line 1, column 7:\nPLS-00201: identifier 'APP.PKG.NAO_EXISTE' must be declared"},
        BlockCase{"error_stack_through_package",
                  "BEGIN\n  app.pkg.falha('x');\nEND;",
                  {},
                  Value(),
                  "ORA-20002: x\nORA-06512: at \"APP.PKG\", line 21\nORA-06512: at line 2"},
        BlockCase{"in_out_and_out",
                  "DECLARE n NUMBER := 4; s VARCHAR2(10); BEGIN app.pkg.dobra(n, s); :r := s || n; END;",
                  {{"r", Value()}},
                  Value("x88"),
                  nullptr},
        BlockCase{"out_binds",
                  "BEGIN app.pkg.dobra(:n, :r); END;",
                  {{"n", Value(3)}, {"r", Value()}},
                  Value("x6"),
                  nullptr},
        BlockCase{"named_and_default_arguments",
                  "BEGIN :r := app.pkg.soma(b => 5, a => 1) + app.pkg.soma(2); END;",
                  {{"r", Value()}},
                  Value(9),
                  nullptr},
        BlockCase{"for_loop",
                  "DECLARE s NUMBER := 0; BEGIN FOR i IN 1..4 LOOP s := s + i; END LOOP; :r := s; END;",
                  {{"r", Value()}},
                  Value(10),
                  nullptr},
        BlockCase{"cursor_loop",
                  "DECLARE s VARCHAR2(100); BEGIN FOR c IN (SELECT id, nome FROM app.t ORDER BY id) LOOP "
                  "s := s || c.id || c.nome; END LOOP; :r := s; END;",
                  {{"r", Value()}},
                  Value("1um2dois"),
                  nullptr},
        BlockCase{"while_exit",
                  "DECLARE i NUMBER := 0; BEGIN WHILE i < 10 LOOP i := i + 1; EXIT WHEN i = 3; END LOOP; "
                  ":r := i; END;",
                  {{"r", Value()}},
                  Value(3),
                  nullptr},
        BlockCase{"nested_block_handler",
                  "BEGIN BEGIN :r := 1 / 0; EXCEPTION WHEN ZERO_DIVIDE THEN :r := 'z'; END; END;",
                  {{"r", Value()}},
                  Value("z"),
                  nullptr},
        BlockCase{"buffer_too_small",
                  "DECLARE v VARCHAR2(2); BEGIN v := 'abc'; END;",
                  {},
                  Value(),
                  "ORA-06502: PL/SQL: numeric or value error: character string buffer too small\nORA-06512: "
                  "at line 1"},
        BlockCase{"dates",
                  "DECLARE d DATE := SYSDATE; BEGIN :r := TRUNC(d + 1) - TRUNC(d); END;",
                  {{"r", Value()}},
                  Value(1),
                  nullptr},
        // A date variable keeps its type in SQL: TO_CHAR formats it as a date.
        BlockCase{"date_formats",
                  "DECLARE d DATE := TO_DATE('06/03/2024 13:45', 'DD/MM/YYYY HH24:MI'); v VARCHAR2(40); "
                  "BEGIN SELECT TO_CHAR(d, 'DD/MM/YYYY HH24:MI') INTO v FROM DUAL; "
                  ":r := v || ' ' || TO_CHAR(d + 1, 'DD'); END;",
                  {{"r", Value()}},
                  Value("06/03/2024 13:45 07"),
                  nullptr},
        BlockCase{"rowcount",
                  "BEGIN UPDATE app.t SET nome = nome WHERE id > 0; IF SQL%FOUND THEN :r := SQL%ROWCOUNT; "
                  "END IF; END;",
                  {{"r", Value()}},
                  Value(2),
                  nullptr},
        BlockCase{"reraise",
                  "BEGIN BEGIN RAISE NO_DATA_FOUND; EXCEPTION WHEN OTHERS THEN RAISE; END; "
                  "EXCEPTION WHEN NO_DATA_FOUND THEN :r := SQLCODE; END;",
                  {{"r", Value()}},
                  Value(100),
                  nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// :num appears twice with two different spellings but is listed once, upper-cased, in the place
// where it first appears. Binding a name the block does not use throws.
TEST_F(Blocks, BindsAreListedInOrderOfAppearance) {
    auto st = system->prepare("begin\n  app.pkg.dobra(:Num, :Texto);\n  :num := :num + 1;\nend;");
    EXPECT_EQ(st->paramNames(), (std::vector<std::string>{"NUM", "TEXTO"}));
    EXPECT_THROW(st->bind("OUTRO", Value(1)), kdb::Error);
}

// In the first block, the failure undoes the insert. In the second, the COMMIT inside the block
// keeps row 3, and only row 4, inserted after the commit, is undone, so the count is 1.
TEST_F(Blocks, FailedBlockChangesNothingButItsCommitsStay) {
    EXPECT_NE(errorOf(*system,
                      "BEGIN INSERT INTO app.t VALUES (3, 'c'); RAISE_APPLICATION_ERROR(-20001, 'no'); END;"),
              "");
    EXPECT_TRUE(scalar(*system, "SELECT COUNT(*) FROM app.t WHERE id = 3") == Value(0));
    EXPECT_NE(errorOf(*system,
                      "BEGIN INSERT INTO app.t VALUES (3, 'c'); COMMIT; "
                      "INSERT INTO app.t VALUES (4, 'd'); RAISE_APPLICATION_ERROR(-20001, 'no'); END;"),
              "");
    EXPECT_TRUE(scalar(*system, "SELECT COUNT(*) FROM app.t WHERE id IN (3, 4)") == Value(1));
}

// When the caller has begun a transaction, the block's insert becomes part of it, and the caller's
// rollback removes it.
TEST_F(Blocks, BlockJoinsTheCallersTransaction) {
    system->begin();
    system->execute("BEGIN INSERT INTO app.t VALUES (5, 'e'); END;");
    system->rollback();
    EXPECT_TRUE(scalar(*system, "SELECT COUNT(*) FROM app.t WHERE id = 5") == Value(0));
}

// nao_existe is rejected when the block is prepared, so the insert and COMMIT before it never run.
// By contrast, in FailedBlockChangesNothingButItsCommitsStay the commit stays because that failure
// happens at run time.
TEST_F(Blocks, UnknownProcedureStopsTheBlockBeforeItRuns) {
    EXPECT_NE(errorOf(*system, "BEGIN INSERT INTO app.t VALUES (6, 'f'); COMMIT; nao_existe; END;"), "");
    EXPECT_TRUE(scalar(*system, "SELECT COUNT(*) FROM app.t WHERE id = 6") == Value(0));
}

} // namespace
