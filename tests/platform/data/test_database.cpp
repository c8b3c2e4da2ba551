// Database names, own connections and adopted host handles.
#include "fixture.h"

#include "engine/kdb_c.h"
#include "platform/data/error.h"
#include "platform/data/query.h"

using namespace data;

namespace {

class DatabaseTest : public datatest::EngineFixture {};

TEST_F(DatabaseTest, NamesAreFoundWithoutRegardToCase) {
    EXPECT_EQ(Database::Find("DATA_BASE"), db_.get());
    EXPECT_EQ(Database::Find("data_base"), db_.get());
    EXPECT_EQ(Database::Find("Outra"), nullptr);
    EXPECT_THROW(Database("DATA_base"), Error);
    db_->SetDatabaseName("Outra");
    EXPECT_EQ(Database::Find("Data_Base"), nullptr);
    Database again("Data_Base"); // the name is free again
    EXPECT_EQ(Database::Find("data_base"), &again);
}

TEST_F(DatabaseTest, AfterConnectRunsOnlyOnOwnConnections) {
    int afterConnect = 0;
    db_->AfterConnect = [&](Database&) { ++afterConnect; };

    Query q("Data_Base");
    q.SQL().Add("select user u from dual");
    q.Open(); // the first query connects the database
    EXPECT_EQ(afterConnect, 1);
    EXPECT_EQ(q.FieldByName("U").AsString(), "SYSTEM");
    q.Close();
    q.Open();
    EXPECT_EQ(afterConnect, 1);

    // Adopting a host's session closes what is open and runs no after-connect step.
    kdb_database* host = kdb_open(dir_.c_str());
    ASSERT_NE(host, nullptr);
    kdb_session* handle = kdb_connect(host, "SYSTEM", kPassword);
    ASSERT_NE(handle, nullptr);
    db_->SetHandle(handle);
    EXPECT_FALSE(q.Active());
    EXPECT_EQ(db_->Handle(), handle);
    for (int i = 0; i < 3; ++i) {
        q.Open();
        q.Close();
    }
    EXPECT_EQ(afterConnect, 1);

    // Releasing the handle leaves the host's session open.
    q.Open();
    db_->SetHandle(nullptr);
    EXPECT_FALSE(q.Active());
    EXPECT_FALSE(db_->Connected());
    EXPECT_NO_THROW(kdb_session_cpp(handle)->execute("select 1 from dual"));
    kdb_disconnect(handle);
    kdb_close(host);
}

TEST_F(DatabaseTest, FailingAfterConnectLeavesTheDatabaseClosed) {
    int calls = 0;
    db_->AfterConnect = [&](Database& d) {
        ++calls;
        Query q("Data_Base");
        q.SQL().Add("delete from nao_existe");
        q.ExecSQL();
        (void)d;
    };
    Query q("Data_Base");
    q.SQL().Add("select 1 x from dual");
    EXPECT_THROW(q.Open(), kdb::Error);
    EXPECT_FALSE(db_->Connected());
    EXPECT_THROW(q.Open(), kdb::Error) << "the next open prepares a new connection again";
    EXPECT_EQ(calls, 2);

    db_->AfterConnect = nullptr;
    db_->SetConnectionSettings({dir_, "SYSTEM", "errada", {}});
    try {
        q.Open();
        FAIL() << "signed in with a wrong password";
    } catch (const kdb::Error& e) {
        EXPECT_EQ(e.code(), 1017);
    }
}

TEST_F(DatabaseTest, TransactionGuardRollsBackUnlessCommitted) {
    exec("CREATE TABLE t (n NUMBER)");
    auto count = [&] { return scalar("select count(*) from t").number(); };
    Query ins("Data_Base");
    ins.SQL().Add("insert into t values (1)");
    {
        TransactionGuard g(*db_);
        EXPECT_TRUE(g.Owner());
        ins.ExecSQL();
        {
            TransactionGuard inner(*db_); // joins; its end decides nothing
            EXPECT_FALSE(inner.Owner());
        }
        EXPECT_TRUE(db_->InTransaction());
    }
    EXPECT_EQ(count(), 0);
    {
        TransactionGuard g(*db_);
        ins.ExecSQL();
        g.Commit();
    }
    EXPECT_EQ(count(), 1);
    db_->StartTransaction();
    EXPECT_THROW(db_->StartTransaction(), Error);
    db_->Rollback();
    EXPECT_THROW(db_->Commit(), Error);
}

} // namespace
