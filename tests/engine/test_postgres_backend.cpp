// The PostgreSQL storage under the engine's storage seam, against a real server named
// by KERAN_PG_URL (scripts/pg-server start DIR prints one). Without it the tests that
// need a server are skipped with a message saying so.
#include "engine/backend/postgres.h"
#include "engine/jobs/dbms_job.h"
#include "engine/ora_codes.h"
#include "engine/plsql/catalog.h"
#include "tests/engine/server_database.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>

using namespace kdb;
using namespace kdb::backend;

using server_test::oraCode;

namespace {

const char* serverUrl() {
    const char* url = std::getenv("KERAN_PG_URL");
    return url && *url ? url : nullptr;
}

// Each test works in a schema of its own, dropped afterwards.
class PostgresBackend : public ::testing::Test {
protected:
    void SetUp() override {
        if (!serverUrl())
            GTEST_SKIP() << "KERAN_PG_URL is not set: no PostgreSQL server to test against";
        db = openPostgres({serverUrl(), "", ""});
        schema = "KT_" + std::to_string(getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        db->execute("DROP SCHEMA IF EXISTS \"" + schema + "\" CASCADE");
        db->attach({}, schema);
        db->execute("SET search_path = \"" + schema + "\"");
    }
    void TearDown() override {
        if (db && !schema.empty())
            db->execute("DROP SCHEMA IF EXISTS \"" + schema + "\" CASCADE");
    }
    long long count(const std::string& table) {
        auto c = db->prepare("SELECT count(*) FROM " + table);
        c->step();
        return static_cast<long long>(c->column(0, false).number());
    }

    std::unique_ptr<Connection> db;
    std::string schema;
};

TEST(PostgresBackendLogin, ServerNotListeningIsNoListener) {
    EXPECT_EQ(oraCode([] {
                  openPostgres({"postgresql://127.0.0.1:1/postgres", "nobody", "x"});
              }),
              ora::NoListener);
}

TEST_F(PostgresBackend, ValuesAndParametersRoundTrip) {
    EXPECT_EQ(db->dialect(), Dialect::Postgres);
    db->execute("CREATE TABLE T (N NUMERIC, S TEXT, B BYTEA, D NUMERIC)");
    auto ins = db->prepare("INSERT INTO T (N, S, B, D) VALUES (?1, :S, ?, :S2)");
    ASSERT_EQ(ins->parameterCount(), 4);
    EXPECT_EQ(ins->parameterName(0), "?1");
    EXPECT_EQ(ins->parameterName(1), ":S");
    EXPECT_EQ(ins->parameterName(2), "");
    Decimal wide = Decimal::parse("12345678901234567890.123456789012345678");
    ins->bind(0, Value(wide));
    ins->bind(1, Value("it's ':x' ?1"));
    ins->bind(2, Value(Blob{0, 1, 2, 255}));
    ins->bind(3, Value::date(45000.5));
    EXPECT_FALSE(ins->step());
    EXPECT_EQ(db->changes(), 1);
    ins->reset();
    ins->clearBindings();
    ins->bind(0, Value(Decimal::parse("0.1")));
    EXPECT_FALSE(ins->step());

    // A name used twice is one parameter; quoted text and casts are left alone.
    auto q = db->prepare("SELECT N + :X, S, B, D, '?2 :Y', 2::numeric * :X FROM T WHERE N > :X ORDER BY N");
    ASSERT_EQ(q->parameterCount(), 1);
    q->bind(0, Value(Decimal::parse("0.05")));
    ASSERT_TRUE(q->step());
    EXPECT_EQ(q->column(0, false), Value(Decimal::parse("0.15")));
    EXPECT_TRUE(q->column(1, false).isNull());
    EXPECT_TRUE(q->column(2, false).isNull());
    EXPECT_EQ(q->column(4, false), Value("?2 :Y"));
    EXPECT_EQ(q->column(5, false), Value(Decimal::parse("0.1")));
    ASSERT_TRUE(q->step());
    EXPECT_EQ(q->column(0, false), Value(wide + Decimal::parse("0.05")));
    EXPECT_EQ(q->column(1, false), Value("it's ':x' ?1"));
    EXPECT_EQ(q->column(2, false), Value(Blob{0, 1, 2, 255}));
    EXPECT_EQ(q->column(3, true), Value::date(45000.5));
    EXPECT_FALSE(q->step());
    EXPECT_TRUE(q->readOnly());
    EXPECT_FALSE(ins->readOnly());

    auto types = db->prepare("SELECT N, S, N + 1 FROM T");
    ASSERT_TRUE(types->step());
    EXPECT_EQ(types->columnDeclaredType(0), "NUMERIC");
    EXPECT_EQ(types->columnDeclaredType(1), "TEXT");
    EXPECT_EQ(types->columnDeclaredType(2), "");
}

TEST_F(PostgresBackend, ValuesReadRowAfterRowIntoOneSlotKeepNothingOfTheLast) {
    // Numbers as the server writes them, read back as the same decimals; each row's
    // value goes where the row before left its own, as a statement's row does.
    const std::vector<std::string> numbers{"0",
                                           "-7",
                                           "100",
                                           "-120",
                                           "999999999999999999",
                                           "-999999999999999999",
                                           "1000000000000000000",
                                           "123456789012345678901234567890",
                                           "12.50",
                                           "-0.05",
                                           "45663.694444444444444"};
    std::string list;
    for (const auto& n : numbers)
        list += (list.empty() ? "'" : ", '") + n + "'";
    auto q = db->prepare("SELECT x::numeric, CASE WHEN i % 2 = 1 THEN 'row ' || x || ' in a text long enough "
                         "for storage of its own' WHEN i % 4 = 0 THEN 'short' END, i::int4, i::int8 * -1 "
                         "FROM unnest(ARRAY[" +
                         list + "]) WITH ORDINALITY AS u(x, i) ORDER BY i");
    Value number, text, small, large;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        ASSERT_TRUE(q->step());
        q->read(0, false, number);
        q->read(1, false, text);
        q->read(2, false, small);
        q->read(3, false, large);
        EXPECT_EQ(number, Value(Decimal::parse(numbers[i]))) << numbers[i];
        const long long row = static_cast<long long>(i + 1);
        EXPECT_EQ(text, row % 2 == 1
                            ? Value("row " + numbers[i] + " in a text long enough for storage of its own")
                        : row % 4 == 0 ? Value("short")
                                       : Value())
            << numbers[i];
        EXPECT_EQ(small, Value(row));
        EXPECT_EQ(large, Value(-row));
        q->read(0, true, number);
        EXPECT_EQ(number, Value::date(Decimal::parse(numbers[i]).toDouble())) << numbers[i];
    }
    EXPECT_FALSE(q->step());
}

// A query's rows are read while they arrive. Another statement on the connection in
// the meantime finds it free and leaves the reader every row it had not read; an error
// the server meets half-way surfaces at its row, after the rows before it, and inside a
// transaction undoes only that query.
TEST_F(PostgresBackend, RowsReadAsTheyArriveSurviveOtherStatementsAndFailAtTheirRow) {
    db->execute("CREATE TABLE T (N NUMERIC, S TEXT)");
    db->execute("INSERT INTO T SELECT g, repeat('x', g % 50) FROM generate_series(1, 3000) g");
    const std::string failing = "SELECT g, 1 / (g - 2000) FROM generate_series(1, 3000) g";
    // Steps `q` to its end from row `from`: the rows read, or where it failed (-row).
    auto readOut = [](Cursor& q, int from) {
        int row = from;
        try {
            while (q.step()) {
                ++row;
                EXPECT_EQ(q.column(0, false), Value(row));
                if (q.columnCount() == 2 && q.column(1, false).kind() == Value::Kind::Text) {
                    EXPECT_EQ(q.column(1, false).text(),
                              std::string(static_cast<std::size_t>(row % 50), 'x'));
                }
            }
        } catch (const Failure&) {
            return -(row + 1);
        }
        return row;
    };
    for (bool transaction : {false, true}) {
        SCOPED_TRACE(transaction ? "in a transaction" : "outside a transaction");
        if (transaction)
            db->execute("BEGIN");
        db->execute("INSERT INTO T VALUES (-1, 'before')");
        auto q = db->prepare("SELECT N, S FROM T WHERE N > 0 ORDER BY N");
        auto bad = db->prepare(failing);
        ASSERT_TRUE(q->step());
        ASSERT_TRUE(bad->step());
        EXPECT_EQ(db->inTransaction(), transaction);
        // Both started; each other statement now runs between their rows.
        for (int i = 2; i <= 10; ++i) {
            ASSERT_TRUE(q->step());
            EXPECT_EQ(q->column(0, false), Value(i));
            ASSERT_TRUE(bad->step());
        }
        db->execute("INSERT INTO T VALUES (-2, 'between')");
        EXPECT_EQ(count("T"), 3002);
        EXPECT_EQ(readOut(*q, 10), 3000);
        EXPECT_EQ(readOut(*bad, 10), -2000);
        // Read straight through, the error comes at the same row.
        auto again = db->prepare(failing);
        EXPECT_EQ(readOut(*again, 0), -2000);
        // A query left half-read frees the connection when reset or dropped.
        auto half = db->prepare("SELECT N FROM T WHERE N > 0 ORDER BY N");
        ASSERT_TRUE(half->step());
        half->reset();
        EXPECT_EQ(readOut(*half, 0), 3000);
        ASSERT_TRUE(db->prepare("SELECT N FROM T")->step());
        EXPECT_EQ(db->inTransaction(), transaction);
        if (transaction)
            db->execute("COMMIT");
        EXPECT_EQ(count("T WHERE N < 0"), 2);
        db->execute("DELETE FROM T WHERE N < 0");
    }
}

// A reader that pauses half-way (a grid showing its first rows) does not keep the
// server's statement open: the rest is read out for it, so that another session's lock
// on the table is not kept waiting, and the reader still gets every row.
TEST_F(PostgresBackend, AReaderThatPausesKeepsNoLockOnTheServer) {
    db->execute("CREATE TABLE T (N NUMERIC, S TEXT)");
    // More than the connection's buffers hold: the server would wait on the reader.
    db->execute("INSERT INTO T SELECT g, repeat('y', 200) FROM generate_series(1, 100000) g");
    auto q = db->prepare("SELECT N, S FROM T ORDER BY N");
    ASSERT_TRUE(q->step());
    auto other = openPostgres({serverUrl(), "", ""});
    other->execute("SET search_path = \"" + schema + "\"");
    other->execute("SET lock_timeout = '3s'");
    other->execute("BEGIN");
    EXPECT_NO_THROW(other->execute("LOCK TABLE T IN ACCESS EXCLUSIVE MODE"));
    other->execute("ROLLBACK");
    int rows = 1;
    while (q->step()) {
        ++rows;
        ASSERT_EQ(q->column(0, false), Value(rows));
    }
    EXPECT_EQ(rows, 100000);
}

TEST_F(PostgresBackend, RefusalsNameTheObjectNeverTheServerText) {
    // Names keep the case they are written in when quoted, as the engine writes them.
    db->execute("CREATE TABLE \"T\" (\"ID\" NUMERIC, \"A\" NUMERIC, \"NAME\" TEXT NOT NULL, CONSTRAINT T_PK "
                "PRIMARY KEY (\"ID\", \"A\"), CONSTRAINT \"KDB_LEN$NAME$3\" CHECK (length(\"NAME\") <= 3))");
    db->execute("INSERT INTO \"T\" VALUES (1, 1, 'x')");
    struct Case {
        const char* sql;
        FailureKind kind;
        std::string detail;
    } cases[] = {
        {"INSERT INTO \"T\" VALUES (1, 1, 'y')", FailureKind::Unique, "T.ID, T.A"},
        {"INSERT INTO \"T\" (\"ID\", \"A\") VALUES (2, 2)", FailureKind::NotNull, "T.NAME"},
        {"UPDATE \"T\" SET \"NAME\" = 'long'", FailureKind::Check, "KDB_LEN$NAME$3"},
        {"SELECT * FROM \"MISSING\"", FailureKind::NoTable, "MISSING"},
        {"SELECT \"NOPE\" FROM \"T\"", FailureKind::NoColumn, "NOPE"},
        {"SELEC 1", FailureKind::Syntax, "SQLSTATE 42601"},
        {"SELECT 1 / 0", FailureKind::Other, "SQLSTATE 22012"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        try {
            auto cursor = db->prepare(c.sql);
            cursor->step();
            ADD_FAILURE() << "no failure";
        } catch (const Failure& f) {
            EXPECT_EQ(f.kind(), c.kind);
            EXPECT_EQ(f.detail(), c.detail);
        }
    }
}

TEST_F(PostgresBackend, FailedStatementInATransactionUndoesOnlyItself) {
    db->execute("CREATE TABLE T (ID NUMERIC PRIMARY KEY)");
    db->execute("BEGIN IMMEDIATE");
    EXPECT_TRUE(db->inTransaction());
    db->execute("INSERT INTO T VALUES (1)");
    EXPECT_THROW(db->execute("INSERT INTO T VALUES (1)"), Failure);
    EXPECT_THROW(db->prepare("SELECT * FROM MISSING")->step(), Failure);
    db->execute("SAVEPOINT S1");
    db->execute("INSERT INTO T VALUES (2)");
    db->execute("ROLLBACK TO S1");
    db->execute("RELEASE S1");
    db->execute("INSERT INTO T VALUES (3)");
    db->execute("COMMIT");
    EXPECT_FALSE(db->inTransaction());
    auto c = db->prepare("SELECT ID FROM T ORDER BY ID");
    std::vector<Value> ids;
    while (c->step())
        ids.push_back(c->column(0, false));
    EXPECT_EQ(ids, (std::vector<Value>{Value(1), Value(3)}));
}

// A read that takes long is planned for its values at each run after the first: every
// kind of value still reaches it as bound, and inside a transaction a failing run still
// undoes only itself.
TEST_F(PostgresBackend, ALongReadRunsAgainWithEachValueAsBound) {
    auto q = db->prepare("SELECT 10 / ?1::numeric, ?2::text, ?3::bytea, (SELECT 1 FROM pg_sleep(0.02))");
    struct Run {
        Value n, s, b;
        bool fails;
    };
    const std::vector<Run> runs = {
        {Value(Decimal::parse("2.5")), Value("it's ?1"), Value(Blob{0, 1, 255}), false},
        {Value(), Value(), Value(), false},
        {Value(Decimal::parse("0")), Value("x"), Value(Blob{7}), true},
        {Value(Decimal::parse("-0.001")), Value("ação"), Value(Blob{255, 0}), false},
    };
    db->execute("BEGIN");
    for (int round = 0; round < 2; ++round)
        for (const Run& run : runs) {
            q->reset();
            q->bind(0, run.n);
            q->bind(1, run.s);
            q->bind(2, run.b);
            if (run.fails) {
                EXPECT_THROW(q->step(), Failure);
                continue;
            }
            ASSERT_TRUE(q->step());
            EXPECT_EQ(q->column(0, false),
                      run.n.isNull() ? Value() : Value(Decimal::parse("10") / run.n.decimal()));
            EXPECT_EQ(q->column(1, false), run.s);
            EXPECT_EQ(q->column(2, false), run.b);
        }
    EXPECT_TRUE(db->inTransaction());
    db->execute("COMMIT");
}

TEST_F(PostgresBackend, ATableChangedUnderARepeatedStatementReadsInItsNewShape) {
    db->execute("CREATE TABLE T (A NUMERIC)");
    db->execute("INSERT INTO T VALUES (1)");
    auto columns = [&] {
        auto c = db->prepare("SELECT * FROM T");
        EXPECT_TRUE(c->step());
        return c->columnCount();
    };
    EXPECT_EQ(columns(), 1);
    db->execute("BEGIN");
    db->execute("ALTER TABLE T ADD COLUMN B NUMERIC");
    EXPECT_EQ(columns(), 2);
    db->execute("COMMIT");
    EXPECT_EQ(columns(), 2);
}

TEST_F(PostgresBackend, SchemasAreAttachedOnce) {
    std::string other = schema + "_B";
    EXPECT_FALSE(db->isAttached(other));
    db->attach({}, other);
    db->attach({}, other);
    EXPECT_TRUE(db->isAttached(other));
    db->execute("CREATE TABLE \"" + other + "\".X (A NUMERIC)");
    EXPECT_EQ(count("\"" + other + "\".X"), 0);
    db->execute("DROP SCHEMA \"" + other + "\" CASCADE");
}

TEST_F(PostgresBackend, LoginsAndALostConnection) {
    // Names and passwords with quotes in them stay names and passwords.
    std::string role = "KT_LOGIN_" + std::to_string(getpid()) + "_O'\"x";
    setServerLogin(*db, role, "first'pass");
    setServerLogin(*db, role, "Right-pass'1");
    auto stored = db->prepare("SELECT rolpassword FROM pg_authid WHERE rolname = ?1");
    stored->bind(0, Value(role));
    ASSERT_TRUE(stored->step());
    EXPECT_EQ(stored->column(0, false).toString().rfind("SCRAM-SHA-256$", 0), 0u);
    std::string url = serverUrl();
    std::unique_ptr<Connection> user;
    ASSERT_EQ(oraCode([&] { user = openPostgres({url, role, "Right-pass'1"}); }), 0);
    EXPECT_EQ(oraCode([&] { openPostgres({url, role, "first'pass"}); }), ora::LogonDenied);
    EXPECT_EQ(oraCode([&] { openPostgres({url, role + "_unknown", "Right-pass'1"}); }), ora::LogonDenied);

    auto pid = user->prepare("SELECT pg_backend_pid()");
    ASSERT_TRUE(pid->step());
    auto kill = db->prepare("SELECT pg_terminate_backend(?1::int)");
    kill->bind(0, pid->column(0, false));
    kill->step();
    EXPECT_EQ(oraCode([&] { user->prepare("SELECT 1")->step(); }), ora::EndOfChannel);
    user.reset();
    auto drop = db->prepare("SELECT format('DROP ROLE %I', ?1::text)");
    drop->bind(0, Value(role));
    ASSERT_TRUE(drop->step());
    db->execute(drop->column(0, false).toString());
}

// Job runners sharing a server: the catalogue made in the server's dialect, and the
// claim that gives a job to one live runner only.
TEST(PostgresJobClaim, AJobGoesToOneLiveRunnerOnly) {
    if (!serverUrl())
        GTEST_SKIP() << "KERAN_PG_URL is not set: no PostgreSQL server to test against";
    auto admin = openPostgres({serverUrl(), "", ""});
    admin->execute("DROP SCHEMA IF EXISTS main CASCADE");
    admin->execute(plsql::catalog::installScript(Dialect::Postgres));
    admin->execute(plsql::catalog::installScript(Dialect::Postgres)); // a second time changes nothing
    const int jobs = 100;
    auto add =
        admin->prepare("INSERT INTO main.KDB_JOBS (JOB, LOG_USER, PRIV_USER, SCHEMA_USER, NEXT_DATE, WHAT)"
                       " VALUES (?1, 'U', 'U', 'U', 45000, 'null;')");
    for (int job = 1; job <= jobs; ++job) {
        add->reset();
        add->bind(0, Value(job));
        add->step();
    }
    auto claim = [](Connection& c, int job) {
        auto cursor = c.prepare(jobs::claimJobSql(Dialect::Postgres));
        cursor->bind(0, Value(job));
        cursor->bind(1, Value::date(45001));
        cursor->step();
        return c.changes() == 1;
    };
    auto a = openPostgres({serverUrl(), "", ""});
    auto b = openPostgres({serverUrl(), "", ""});

    // A runner taking a job holds its row: another skips it at once, and once taken
    // the job stays with its live runner.
    a->execute("BEGIN");
    EXPECT_TRUE(claim(*a, 1));
    EXPECT_FALSE(claim(*b, 1));
    a->execute("COMMIT");
    EXPECT_FALSE(claim(*b, 1));
    admin->execute(jobs::releaseLostJobsSql(Dialect::Postgres));
    EXPECT_FALSE(claim(*b, 1));

    // A runner killed mid-job leaves its job to the next runner.
    auto pid = a->prepare("SELECT pg_backend_pid()");
    ASSERT_TRUE(pid->step());
    auto kill = admin->prepare("SELECT pg_terminate_backend(?1::int, 5000)");
    kill->bind(0, pid->column(0, false));
    kill->step();
    a.reset();
    admin->execute(jobs::releaseLostJobsSql(Dialect::Postgres));
    auto state = admin->prepare("SELECT THIS_DATE FROM main.KDB_JOBS WHERE JOB = 1");
    ASSERT_TRUE(state->step());
    EXPECT_TRUE(state->column(0, true).isNull());
    EXPECT_TRUE(claim(*b, 1));

    // Two runners racing over the other jobs take each exactly once between them
    // (both stay connected: a job of a runner that is gone is free again).
    std::unique_ptr<Connection> racers[2] = {openPostgres({serverUrl(), "", ""}),
                                             openPostgres({serverUrl(), "", ""})};
    std::vector<int> taken[2];
    std::atomic<bool> go{false};
    std::vector<std::thread> runners;
    for (int r = 0; r < 2; ++r)
        runners.emplace_back([&, r] {
            while (!go)
                std::this_thread::yield();
            for (int job = 2; job <= jobs; ++job)
                if (claim(*racers[r], job))
                    taken[r].push_back(job);
        });
    go = true;
    for (auto& t : runners)
        t.join();
    std::multiset<int> all(taken[0].begin(), taken[0].end());
    all.insert(taken[1].begin(), taken[1].end());
    EXPECT_EQ(all.size(), static_cast<std::size_t>(jobs - 1));
    EXPECT_EQ(std::set<int>(all.begin(), all.end()).size(), all.size());
    b.reset();
    admin->execute("DROP SCHEMA main CASCADE");
}

} // namespace
