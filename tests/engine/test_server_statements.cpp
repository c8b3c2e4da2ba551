// Statements printed for a PostgreSQL server: parameters of every kind meet typed
// columns as the engine converts them, values stored into columns convert as on the
// embedded storage, and stored functions called from SQL run in the engine. Needs
// KERAN_PG_URL (scripts/pg-server start DIR prints one); skipped with a message without it.
#include "engine/kdb.h"
#include "engine/ora_codes.h"
#include "tests/engine/server_database.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace kdb;

namespace {

// 2024-03-01 as a day serial (days since 1899-12-30).
constexpr double kFirstOfMarch = 45352;

std::string cell(const Value& v) {
    return v.isNull() ? "NULL" : v.toString();
}

class ServerStatements : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testServerUrl())
            GTEST_SKIP() << "KERAN_PG_URL is not set: no PostgreSQL server to print statements for";
        db = createTestServerDatabase("Sys#Pass1");
        system = db->connect("SYSTEM", "Sys#Pass1");
        system->execute("CREATE TABLE t (n NUMBER, s VARCHAR2(10), d DATE)");
        system->execute("INSERT INTO t VALUES (7, 'abc', DATE '2024-03-01')");
        system->execute("INSERT INTO t VALUES (12, '12', NULL)");
        system->execute("INSERT INTO t VALUES (NULL, 'a\\b', NULL)");
    }

    // The first column of the first row, with `binds` bound by name.
    std::string run(const std::string& sql, const std::vector<std::pair<std::string, Value>>& binds) {
        auto st = system->prepare(sql);
        for (const auto& [name, value] : binds)
            st->bind(name, value);
        st->execute();
        return st->fetch() ? cell(st->value(0)) : "no row";
    }

    std::shared_ptr<Database> db;
    std::unique_ptr<Session> system;
};

TEST_F(ServerStatements, ParametersOfEveryKindMeetTypedColumns) {
    struct Case {
        const char* sql;
        std::vector<std::pair<std::string, Value>> binds;
        const char* expected;
    };
    const Case cases[] = {
        // Text meeting a number converts to a number; a number meeting text is compared as text.
        {"SELECT COUNT(*) FROM t WHERE n = :v", {{"v", Value(7)}}, "1"},
        {"SELECT COUNT(*) FROM t WHERE n = :v", {{"v", Value("7")}}, "1"},
        {"SELECT COUNT(*) FROM t WHERE n = :v", {{"v", Value()}}, "0"},
        {"SELECT COUNT(*) FROM t WHERE s = :v", {{"v", Value(12)}}, "1"},
        {"SELECT COUNT(*) FROM t WHERE n BETWEEN :a AND :b", {{"a", Value("5")}, {"b", Value(10)}}, "1"},
        {"SELECT COUNT(*) FROM t WHERE n IN (:a, :b)", {{"a", Value(12)}, {"b", Value()}}, "1"},
        {"SELECT COUNT(*) FROM t WHERE d = :v", {{"v", Value::date(kFirstOfMarch)}}, "1"},
        // A parameter alone, in a function or in arithmetic, whatever its value.
        {"SELECT :v FROM dual", {{"v", Value()}}, "NULL"},
        {"SELECT :v FROM dual", {{"v", Value(2.5)}}, "2.5"},
        {"SELECT NVL(:v, 5) FROM dual", {{"v", Value()}}, "5"},
        {"SELECT :v + 1 FROM dual", {{"v", Value("41")}}, "42"},
        {"SELECT :v || 'x' FROM dual", {{"v", Value(0.5)}}, ".5x"},
        {"SELECT DECODE(:v, NULL, 'none', 'some') FROM dual", {{"v", Value()}}, "none"},
        {"SELECT DECODE(:v, :w, 'same', 'other') FROM dual", {{"v", Value(1)}, {"w", Value()}}, "other"},
        {"SELECT COUNT(*) FROM t WHERE :v IS NULL", {{"v", Value()}}, "3"},
        // LIKE has no escape character unless one is written; conditions read as values.
        {"SELECT COUNT(*) FROM t WHERE s LIKE :v", {{"v", Value("a\\b")}}, "1"},
        {"SELECT COUNT(*) FROM t WHERE n LIKE :v", {{"v", Value("1%")}}, "1"},
        {"SELECT CASE WHEN :v > 1 THEN 'big' ELSE 'small' END FROM dual", {{"v", Value(3)}}, "big"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(run(c.sql, c.binds), c.expected);
    }
}

TEST_F(ServerStatements, ValuesConvertOnTheirWayIntoColumns) {
    auto insert = system->prepare("INSERT INTO t (n, s, d) VALUES (:n, :s, :d)");
    insert->bind("n", Value("42"));
    insert->bind("s", Value(0.25));
    insert->bind("d", Value("01/03/2024"));
    insert->execute();
    EXPECT_EQ(run("SELECT s || '|' || TO_CHAR(d, 'YYYY-MM-DD') FROM t WHERE n = 42", {}), ".25|2024-03-01");

    insert->bind("n", Value("x"));
    insert->bind("s", Value());
    insert->bind("d", Value());
    try {
        insert->execute();
        ADD_FAILURE() << "text that is no number went into a NUMBER column";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), ora::InvalidNumber) << e.what();
    }
}

TEST_F(ServerStatements, StoredFunctionsCalledFromSqlRunInTheEngine) {
    system->execute("CREATE TABLE calls (x NUMBER)");
    system->execute("CREATE FUNCTION twice(x NUMBER) RETURN NUMBER IS BEGIN "
                    "INSERT INTO calls VALUES (x); RETURN x * 2; END;");

    // Called with the same arguments for every row, it runs once, before the statement;
    // the parameter carrying its result is not the caller's to bind.
    auto st = system->prepare("SELECT COUNT(*) FROM t WHERE n = twice(:half) OR n = twice(6)");
    EXPECT_EQ(st->paramNames(), std::vector<std::string>{"HALF"});
    try {
        st->bind("KDB$CALL1", Value(1));
        ADD_FAILURE() << "a call's parameter was bound by the caller";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), ora::IllegalVariable);
    }
    st->bind("half", Value(3.5));
    st->execute();
    ASSERT_TRUE(st->fetch());
    EXPECT_EQ(cell(st->value(0)), "2");
    EXPECT_EQ(run("SELECT COUNT(*) || '/' || SUM(x) FROM calls", {}), "2/9.5");

    // Arguments the engine works out before the statement: Oracle's functions of NULL,
    // DECODE (NULL matching NULL) and the engine's own functions. Those the same for
    // every row that only the storage computes (the session's user, its date functions)
    // are asked of it before the statement, after the calls they hold; a date stays a
    // date.
    system->execute("CREATE FUNCTION year_of(d DATE) RETURN NUMBER IS BEGIN "
                    "RETURN TO_NUMBER(TO_CHAR(d, 'YYYY')); END;");
    const std::pair<const char*, const char*> calls[] = {
        {"SELECT twice(NVL(:b, 6)) FROM dual", "12"},
        {"SELECT twice(NVL2(:b, 1, 4)) FROM dual", "8"},
        {"SELECT twice(COALESCE(NULL, :b, 3)) FROM dual", "6"},
        {"SELECT twice(DECODE(:k, 'a', 1, 'b', 2, 5)) FROM dual", "4"},
        {"SELECT twice(DECODE(:b, NULL, 10, 20)) FROM dual", "20"},
        {"SELECT twice(DECODE(:k, 'z', 1, 5)) FROM dual", "10"},
        {"SELECT twice(BITAND(6, 3) + 1) FROM dual", "6"},
        {"SELECT 0 + twice(LENGTH(USER)) FROM dual", "12"},
        {"SELECT 0 + twice(TO_CHAR(TO_DATE(:d, 'DD/MM/YYYY'), 'MM')) FROM dual", "6"},
        {"SELECT 0 + twice(twice(LENGTH(USER)) + 1) FROM dual", "26"},
        {"SELECT 0 + year_of(TO_DATE(:d, 'DD/MM/YYYY') + 365) FROM dual", "2026"},
        {"SELECT COUNT(*) FROM t WHERE n = twice(LENGTH(USER)) AND year_of(SYSDATE) > 2000", "1"},
    };
    for (const auto& [query, expected] : calls) {
        std::vector<std::pair<std::string, Value>> binds;
        for (const auto& [name, value] :
             {std::pair{":b", Value()}, std::pair{":k", Value("b")}, std::pair{":d", Value("05/03/2025")}})
            if (std::string(query).find(name) != std::string::npos)
                binds.emplace_back(name + 1, value);
        std::string got;
        try {
            got = run(query, binds);
        } catch (const Error& e) {
            got = e.what();
        }
        EXPECT_EQ(got, expected) << query;
    }

    // With values of the row, as a column of the outermost query, it runs for each row
    // read; anywhere else the server would have to call it, which it cannot.
    EXPECT_EQ(run("SELECT SYSTEM.twice(n) FROM t WHERE n > 10", {}), "24");
    try {
        run("SELECT NVL(twice(n), 0) FROM t", {});
        ADD_FAILURE() << "a per-row stored function call inside an expression ran on the server";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), 3001) << e.what();
    }
}

} // namespace
