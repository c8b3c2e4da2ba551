// The front door: every statement's class told from its first tokens, and the errors a
// session reports for text that is no statement.
#include "engine/front_door.h"
#include "engine/kdb.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using kdb::StatementClass;

// classify looks only at the first tokens. It skips whitespace and both comment kinds and ignores
// case, and WITH or leading parentheses still mean a query. The object word splits CREATE, ALTER
// and DROP into plain DDL, stored programs (with or without EDITIONABLE or NONEDITIONABLE) and
// roles. ALTER USER counts as a role statement only with DEFAULT ROLE. A quoted "SELECT", a
// leading unterminated literal or a control byte is Invalid. An unterminated literal after SELECT
// is still a Query, since the first token decides.
TEST(FrontDoor, ClassifiesEveryShapeOfStatement) {
    struct Case {
        const char* text;
        StatementClass expected;
    } cases[] = {
        {"select * from dual", StatementClass::Query},
        {"  \n\t-- note\n /* a\n block */ SeLeCt 1 from dual", StatementClass::Query},
        {"with t as (select 1 x from dual) select x from t", StatementClass::Query},
        {"((select 1 from dual))", StatementClass::Query},
        {"insert into t values (1)", StatementClass::Dml},
        {"update t set a = 1", StatementClass::Dml},
        {"delete t where a = 1", StatementClass::Dml},
        {"merge into t using s on (t.a = s.a) when matched then update set t.b = s.b", StatementClass::Dml},
        {"create table t (a number)", StatementClass::Ddl},
        {"create or replace view v as select 1 a from dual", StatementClass::Ddl},
        {"create global temporary table g (a number)", StatementClass::Ddl},
        {"create user u identified by p", StatementClass::Ddl},
        {"alter table t add b number", StatementClass::Ddl},
        {"alter user u identified by p", StatementClass::Ddl},
        {"alter user \"U\" identified by p", StatementClass::Ddl},
        {"drop table t", StatementClass::Ddl},
        {"drop user u cascade", StatementClass::Ddl},
        {"truncate table t", StatementClass::Ddl},
        {"commit", StatementClass::Transaction},
        {"rollback work;", StatementClass::Transaction},
        {"alter session set nls_date_language = 'ENGLISH'", StatementClass::SessionControl},
        {"begin null; end;", StatementClass::PlsqlBlock},
        {"/* lead */ DECLARE x number; begin null; end;", StatementClass::PlsqlBlock},
        {"create procedure p is begin null; end;", StatementClass::StoredProgram},
        {"CREATE OR REPLACE function f return number is begin return 1; end;", StatementClass::StoredProgram},
        {"create or replace editionable package pk is end;", StatementClass::StoredProgram},
        {"create or replace noneditionable package body pk is end;", StatementClass::StoredProgram},
        {"drop procedure p", StatementClass::DropStoredProgram},
        {"drop package body keran.pk", StatementClass::DropStoredProgram},
        {"grant select on t to u", StatementClass::Privilege},
        {"revoke execute on p from public", StatementClass::Privilege},
        {"create role r", StatementClass::Role},
        {"drop role r", StatementClass::Role},
        {"set role all except r", StatementClass::Role},
        {"alter user u default role none", StatementClass::Role},
        {"alter user \"U\" default role all", StatementClass::Role},
        {"", StatementClass::Invalid},
        {"   -- only a comment", StatementClass::Invalid},
        {";", StatementClass::Invalid},
        {"explain plan for select 1 from dual", StatementClass::Invalid},
        {"set transaction read only", StatementClass::Invalid},
        {"\"SELECT\" 1 from dual", StatementClass::Invalid},
        {"'unterminated", StatementClass::Invalid},
        {"\x01 garbage", StatementClass::Invalid},
        {"select 'unterminated", StatementClass::Query},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kdb::classify(c.text), c.expected) << c.text;
}

// Each test gets a fresh database in a unique temporary directory and a session as system. The
// password passed to connect must match the one given to create.
class FrontDoorSession : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/kdb-door-XXXXXX";
        // mkdtemp fills in the XXXXXX of the buffer in place. If it fails, the fatal assertion
        // stops SetUp and the test body is not run.
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        db_ = kdb::Database::create(root_ / "db", "manager");
        sys_ = db_->connect("system", "manager");
    }
    void TearDown() override {
        // The session is released while its database still exists. Only then is the database
        // dropped and its directory removed.
        sys_.reset();
        db_.reset();
        std::filesystem::remove_all(root_);
    }

    std::filesystem::path root_;
    std::shared_ptr<kdb::Database> db_;
    std::unique_ptr<kdb::Session> sys_;
};

// Text that is no statement, or that its class's handler refuses, fails when prepared
// with the handler's own Oracle error.
TEST_F(FrontDoorSession, BadTextFailsWithTheHandlersError) {
    // The messages are compared whole, ORA code included. MERGE is classed as DML but is still
    // refused here with ORA-00900. The unterminated literal after SELECT passes classification and
    // is then rejected with ORA-01756. DROP PROCEDURE with no name ends early with ORA-00921.
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"", "ORA-00900: invalid SQL statement"},
        {"explain plan for select 1 from dual", "ORA-00900: invalid SQL statement"},
        {"merge into t using s on (1 = 1) when matched then update set a = 1",
         "ORA-00900: invalid SQL statement"},
        {"set transaction read only", "ORA-00900: invalid SQL statement"},
        {"'unterminated", "ORA-01756: quoted string not properly terminated"},
        {"select 'unterminated from dual", "ORA-01756: quoted string not properly terminated"},
        {"select 1 from dual dual dual", "ORA-00933: SQL command not properly ended"},
        {"drop procedure", "ORA-00921: unexpected end of SQL command"},
    };
    for (const auto& c : cases) {
        try {
            // prepare and execute both sit inside the try, so an error raised by either one
            // counts.
            sys_->prepare(c.text)->execute();
            ADD_FAILURE() << "no error for: " << c.text;
        } catch (const kdb::Error& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.text;
        }
    }
}

// A statement run by EXECUTE IMMEDIATE goes through the same door as one prepared by
// the API: a role statement from inside a block reaches the role code.
TEST_F(FrontDoorSession, ExecuteImmediateReachesEveryHandler) {
    // One block runs four statements of different classes through EXECUTE IMMEDIATE. Each is then
    // checked by its effect: the role by the conflict error when it is created again, the table by
    // its single row, and the procedure by calling it.
    sys_->execute("begin execute immediate 'create role door_r'; "
                  "execute immediate 'create table door_t (a number)'; "
                  "execute immediate 'insert into door_t values (1)'; "
                  "execute immediate 'create procedure door_p is begin null; end;'; end;");
    try {
        sys_->execute("create role door_r");
        ADD_FAILURE() << "the role was not created";
    } catch (const kdb::Error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "ORA-01921: role name 'DOOR_R' conflicts with another user or role name");
    }
    auto st = sys_->prepare("select count(*) from door_t");
    st->execute();
    ASSERT_TRUE(st->fetch());
    EXPECT_EQ(st->value(0).number(), 1);
    sys_->execute("begin door_p; end;");
    sys_->execute("drop procedure door_p");
    // Once the procedure is dropped, calling it must fail. This shows the earlier call really used
    // the procedure made inside the block.
    EXPECT_THROW(sys_->execute("begin door_p; end;"), kdb::Error);
}

} // namespace
