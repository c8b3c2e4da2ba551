// DBMS_JOB as callers use it: numbers, errors, ownership and transactions.
#include "tests/engine/plsql/support.h"

#include <gtest/gtest.h>

using namespace plsql_test;
using kdb::Value;

namespace {

// Each test gets a new database in its own temporary directory, a SYSTEM session, and an APP
// session whose user owns app.nada; user outro owns no job.
class DbmsJob : public ::testing::Test {
protected:
    void SetUp() override {
        // A non-empty reason skips the test before any database is created.
        if (auto why = serverSkipReason(); !why.empty())
            GTEST_SKIP() << why;
        db = createDatabase(dir.path(), "SysPw1");
        system = db->connect("SYSTEM", "SysPw1");
        runScript(*system, R"(CREATE USER app IDENTIFIED BY AppPw1;
CREATE USER outro IDENTIFIED BY OutroPw1;
GRANT SELECT ON dba_jobs TO app;
CREATE OR REPLACE PROCEDURE app.nada IS
BEGIN
    NULL;
END;
/
)");
        app = db->connect("APP", "AppPw1");
    }
    // Reads one column of job n's DBA_JOBS row through the SYSTEM session; the column name is
    // pasted into the SQL, the number is bound.
    Value job(double n, const char* column) {
        return scalar(*system, std::string("SELECT ") + column + " FROM DBA_JOBS WHERE JOB = :j",
                      {{"j", Value(n)}});
    }
    // dir is declared before db and the sessions, so it is destroyed after them and the files
    // outlive the database.
    TempDir dir;
    std::shared_ptr<kdb::Database> db;
    std::unique_ptr<kdb::Session> system, app;
};

TEST_F(DbmsJob, SubmitGivesTheNextNumberAndFillsTheView) {
    // The :job bind starts NULL and SUBMIT writes the number it assigned back into it.
    auto st = app->prepare("BEGIN DBMS_JOB.SUBMIT(:job, 'app.nada;', SYSDATE + 1, 'SYSDATE + 1'); END;");
    // Bound as "JOB" and read as "job": the test expects bind names to match regardless of case.
    st->bind("JOB", Value());
    st->execute();
    EXPECT_EQ(st->boundValue("job"), Value(1));
    // Running the same statement again gives 2, after 1 on the fresh database.
    st->execute();
    EXPECT_EQ(st->boundValue("job"), Value(2));
    EXPECT_EQ(job(2, "LOG_USER"), Value("APP"));
    EXPECT_EQ(job(2, "SCHEMA_USER"), Value("APP"));
    EXPECT_EQ(job(2, "WHAT"), Value("app.nada;"));
    EXPECT_EQ(job(2, "INTERVAL"), Value("SYSDATE + 1"));
    EXPECT_EQ(job(2, "BROKEN"), Value("N"));
    // A job that has never run has no LAST_DATE and no FAILURES, yet TOTAL_TIME is 0.
    EXPECT_TRUE(job(2, "LAST_DATE").isNull());
    EXPECT_TRUE(job(2, "FAILURES").isNull());
    EXPECT_EQ(job(2, "TOTAL_TIME"), Value(0));
    // Dates are day serials, so SYSDATE + 1 must land within 5/86400 of a day, that is five
    // seconds, of now plus one day.
    EXPECT_NEAR(job(2, "NEXT_DATE").number(), nowSerial() + 1, 5.0 / 86400);
}

// name labels the case, block is run as app, and error is the exact text errorOf must return.
struct ErrorCase {
    const char* name;
    const char* block;
    const char* error;
};

// ctest and failure reports show a case by its name, not its bytes.
void PrintTo(const ErrorCase& c, std::ostream* os) {
    *os << c.name;
}

// Each case reuses the DbmsJob setup.
class DbmsJobErrors : public DbmsJob, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(DbmsJobErrors, AreOracles) {
    // Job 7 exists before every case, so isubmit_number_in_use collides with it.
    app->execute("BEGIN DBMS_JOB.ISUBMIT(7, 'app.nada;', SYSDATE, NULL); END;");
    EXPECT_EQ(errorOf(*app, GetParam().block), GetParam().error);
}

// The last argument makes each case's name its test name suffix.
INSTANTIATE_TEST_SUITE_P(
    Jobs, DbmsJobErrors,
    ::testing::Values(
        ErrorCase{"isubmit_number_in_use", "BEGIN DBMS_JOB.ISUBMIT(7, 'app.nada;', SYSDATE, NULL); END;",
                  "ORA-00001: unique constraint (SYS.I_JOB_JOB) violated\nORA-06512: at line 1"},
        ErrorCase{"remove_unknown", "BEGIN DBMS_JOB.REMOVE(99); END;",
                  "ORA-23421: job number 99 is not a job in the job queue\nORA-06512: at line 1"},
        ErrorCase{"broken_unknown", "BEGIN\n  DBMS_JOB.BROKEN(98, TRUE);\nEND;",
                  "ORA-23421: job number 98 is not a job in the job queue\nORA-06512: at line 2"},
        ErrorCase{
            "unknown_entry", "BEGIN DBMS_JOB.NAO_EXISTE(7); END;",
            "ORA-06550: line 1, column 7:\nPLS-00201: identifier 'DBMS_JOB.NAO_EXISTE' must be declared"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DbmsJob, WhatMustBePlsql) {
    app->execute("BEGIN DBMS_JOB.ISUBMIT(7, 'app.nada;', SYSDATE, NULL); END;");
    // Only the ORA-06550 prefix is checked; the rest of the parse message is not pinned.
    EXPECT_EQ(errorOf(*app, "BEGIN DBMS_JOB.WHAT(7, 'isto nao e plsql'); END;").substr(0, 10), "ORA-06550:");
    // The rejected WHAT leaves the earlier text in place.
    EXPECT_EQ(job(7, "WHAT"), Value("app.nada;"));
}

TEST_F(DbmsJob, ChangesTheJobsOwnJobsOnly) {
    app->execute("BEGIN DBMS_JOB.ISUBMIT(7, 'app.nada;', SYSDATE, NULL); END;");
    app->execute("BEGIN DBMS_JOB.BROKEN(7, TRUE); END;");
    EXPECT_EQ(job(7, "BROKEN"), Value("Y"));
    // BROKEN with FALSE and a date both clears the flag and sets the next date.
    app->execute("BEGIN DBMS_JOB.BROKEN(7, FALSE, SYSDATE + 2); END;");
    EXPECT_EQ(job(7, "BROKEN"), Value("N"));
    EXPECT_NEAR(job(7, "NEXT_DATE").number(), nowSerial() + 2, 5.0 / 86400);
    app->execute("BEGIN DBMS_JOB.CHANGE(7, NULL, NULL, 'SYSDATE + 3'); END;");
    EXPECT_EQ(job(7, "INTERVAL"), Value("SYSDATE + 3"));
    EXPECT_EQ(job(7, "WHAT"), Value("app.nada;"));
    app->execute("BEGIN DBMS_JOB.NEXT_DATE(7, SYSDATE + 4); DBMS_JOB.INTERVAL(7, NULL); "
                 "DBMS_JOB.WHAT(7, 'BEGIN app.nada; END;'); END;");
    EXPECT_NEAR(job(7, "NEXT_DATE").number(), nowSerial() + 4, 5.0 / 86400);
    // INTERVAL with NULL stores the text "null", not a SQL NULL.
    EXPECT_EQ(job(7, "INTERVAL"), Value("null"));
    EXPECT_EQ(job(7, "WHAT"), Value("BEGIN app.nada; END;"));

    auto outro = db->connect("OUTRO", "OutroPw1");
    // Another user's job is reported exactly as an unknown job would be.
    EXPECT_EQ(errorOf(*outro, "BEGIN DBMS_JOB.REMOVE(7); END;"),
              "ORA-23421: job number 7 is not a job in the job queue\nORA-06512: at line 1");
    app->execute("BEGIN DBMS_JOB.REMOVE(7); END;");
    // Only the owner's REMOVE deletes it, leaving the queue empty.
    EXPECT_TRUE(scalar(*system, "SELECT COUNT(*) FROM DBA_JOBS") == Value(0));
}

TEST_F(DbmsJob, JobChangesBelongToTheCallersTransaction) {
    app->begin();
    app->execute("BEGIN DBMS_JOB.ISUBMIT(7, 'app.nada;', SYSDATE, NULL); END;");
    // The submit is still uncommitted in app's transaction, so SYSTEM sees no row.
    EXPECT_TRUE(scalar(*system, "SELECT COUNT(*) FROM DBA_JOBS") == Value(0));
    app->rollback();
    // After rollback even app sees none.
    EXPECT_TRUE(scalar(*app, "SELECT COUNT(*) FROM DBA_JOBS") == Value(0));
    app->begin();
    app->execute("BEGIN DBMS_JOB.ISUBMIT(7, 'app.nada;', SYSDATE, NULL); END;");
    app->commit();
    EXPECT_TRUE(scalar(*system, "SELECT COUNT(*) FROM DBA_JOBS") == Value(1));
}

TEST_F(DbmsJob, IntervalMustBeADateExpression) {
    // A trailing operator makes the interval invalid; any non-empty error passes, and no row may
    // be left.
    EXPECT_NE(
        errorOf(*app, "BEGIN DBMS_JOB.ISUBMIT(8, 'app.nada;', SYSDATE, '(sysdate + (1/24/60) *)'); END;"),
        "");
    EXPECT_TRUE(scalar(*system, "SELECT COUNT(*) FROM DBA_JOBS") == Value(0));
}

} // namespace
