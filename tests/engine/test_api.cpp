// The engine's C++ and C APIs against a real database directory: binds, metadata,
// transactions, errors that leave the database unchanged, users, temporary tables
// and concurrent writers.
#include "engine/kdb.h"
#include "engine/kdb_c.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Each test gets its own temporary directory holding a database whose SYSTEM signs in with the
// fixture's password, plus a user keran_mat owning integracao_api with exactly one row, id 1.
// Every count and expected value in the tests below starts from that row.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/kdb-api-XXXXXX";
        // A fatal failure here ends SetUp, and gtest then skips the test body, so no test runs
        // against a directory that was never made.
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        db_ = kdb::Database::create(root_ / "db", "manager");
        sys_ = db_->connect("system", "manager");
        sys_->execute("create user keran_mat identified by mat");
        sys_->execute("create table keran_mat.integracao_api (id_integracao_api number primary key, "
                      "nome varchar2(60) not null, url varchar2(200), criado date)");
        // The DD/MM/YYYY HH24:MI mask reads the day first; BindsByNameAndReturnsTypedColumns
        // checks the serial this stores.
        sys_->execute(
            "insert into keran_mat.integracao_api values (1, 'RUDEVEVIZAV', 'http://127.0.0.1:8080', "
            "to_date('01/02/2024 10:30', 'DD/MM/YYYY HH24:MI'))");
    }
    // Teardown runs in this order: the session, then the database, then the files beneath them.
    void TearDown() override {
        sys_.reset();
        db_.reset();
        std::filesystem::remove_all(root_);
    }

    // It uses EXPECT rather than ASSERT because gtest allows ASSERT only in functions that return
    // void.
    long long count(kdb::Session& s, const std::string& table) {
        auto st = s.prepare("select count(*) from " + table);
        st->execute();
        EXPECT_TRUE(st->fetch());
        return static_cast<long long>(st->value(0).number());
    }

    std::filesystem::path root_;
    std::shared_ptr<kdb::Database> db_;
    std::unique_ptr<kdb::Session> sys_;
};

TEST_F(EngineTest, BindsByNameAndReturnsTypedColumns) {
    auto st = sys_->prepare(
        "select a.nome, a.id_integracao_api id, a.criado, :Extra || 'x' extra, a.url \"Url\" "
        "from keran_mat.integracao_api a where a.id_integracao_api = :ID and a.criado < :quando");
    // Bind names come back upper-cased, in the order they first appear, whatever case the SQL text
    // used.
    EXPECT_EQ(st->paramNames(), (std::vector<std::string>{"EXTRA", "ID", "QUANDO"}));
    // bind finds a name with or without its colon and in any case, so :id, extra and QUANDO all
    // match.
    st->bind(":id", 1.0);
    st->bind("extra", std::string("y"));
    // The serial 50000 is later than the row's 45323-day date, so criado < :quando holds.
    st->bind("QUANDO", kdb::Value::date(50000));
    st->execute();
    ASSERT_TRUE(st->isQuery());
    const auto& cols = st->columns();
    ASSERT_EQ(cols.size(), 5u);
    EXPECT_EQ(cols[0].name, "NOME");
    EXPECT_EQ(cols[0].type, kdb::ColumnType::Varchar2);
    // The size is the declared VARCHAR2(60) of nome.
    EXPECT_EQ(cols[0].size, 60);
    EXPECT_EQ(cols[1].name, "ID");
    EXPECT_EQ(cols[1].type, kdb::ColumnType::Number);
    EXPECT_EQ(cols[2].type, kdb::ColumnType::Date);
    // The quoted alias keeps its case, while the unquoted alias id comes back upper-cased.
    EXPECT_EQ(cols[4].name, "Url");
    ASSERT_TRUE(st->fetch());
    EXPECT_EQ(st->value(0), kdb::Value("RUDEVEVIZAV"));
    EXPECT_EQ(st->value(1), kdb::Value(1));
    EXPECT_EQ(st->value(2).kind(), kdb::Value::Kind::Date);
    // The value is the day's serial plus 10.5/24 of a day for 10:30.
    EXPECT_DOUBLE_EQ(st->value(2).dateSerial(), 45323 + 10.5 / 24);
    EXPECT_EQ(st->value(3), kdb::Value("yx"));
    // Only the row with id 1 matches, so there is no second row.
    EXPECT_FALSE(st->fetch());

    // Re-executed with new values; an empty text binds as NULL.
    st->bind("extra", std::string());
    // Only extra is rebound; :id and :quando keep their earlier values across this second execute,
    // since a row still comes back.
    st->execute();
    ASSERT_TRUE(st->fetch());
    // A NULL extra concatenated with 'x' gives 'x', because Oracle concatenation ignores NULL.
    EXPECT_EQ(st->value(3), kdb::Value("x"));
}

TEST_F(EngineTest, MissingAndUnknownBindsAreOracleErrors) {
    auto st = sys_->prepare("select nome from keran_mat.integracao_api where id_integracao_api = :id");
    try {
        st->execute();
        FAIL() << "executed without its bind";
    } catch (const kdb::Error& e) {
        // Code 1008 is the error for a bind left unset. Binding a name the statement does not have
        // throws as well.
        EXPECT_EQ(e.code(), 1008);
    }
    EXPECT_THROW(st->bind("other", 1), kdb::Error);
}

TEST_F(EngineTest, TransactionsCommitAndRollBack) {
    // A second session of the same user, used to check what sys_ has not yet committed.
    auto other = db_->connect("SYSTEM", "manager");
    sys_->begin();
    EXPECT_TRUE(sys_->inTransaction());
    sys_->execute("insert into keran_mat.integracao_api (id_integracao_api, nome) values (2, 'B')");
    EXPECT_EQ(count(*sys_, "keran_mat.integracao_api"), 2);
    EXPECT_EQ(count(*other, "keran_mat.integracao_api"), 1)
        << "uncommitted rows are invisible to other sessions";
    // Rollback ends the transaction and drops the inserted row, so the count is back to 1.
    sys_->rollback();
    EXPECT_FALSE(sys_->inTransaction());
    EXPECT_EQ(count(*sys_, "keran_mat.integracao_api"), 1);

    sys_->begin();
    sys_->execute("update keran_mat.integracao_api set url = null");
    sys_->commit();
    // The other session sees the committed update: url is NULL.
    auto st = other->prepare("select url from keran_mat.integracao_api");
    st->execute();
    ASSERT_TRUE(st->fetch());
    EXPECT_TRUE(st->value(0).isNull());
}

// Each bad statement fails with its Oracle error and leaves the data as it was, even
// inside a transaction that goes on afterwards.
TEST_F(EngineTest, FailedStatementsChangeNothing) {
    // Each case gives the statement, the Oracle code and the full message text it must produce.
    struct Case {
        const char* sql;
        int code;
        const char* text;
    } cases[] = {
        {"insert into keran_mat.integracao_api (id_integracao_api, nome) values (9, 'x') garbage", 933,
         "ORA-00933: SQL command not properly ended"},
        {"insert into keran_mat.nada values (1)", 942, "ORA-00942: table or view does not exist"},
        {"update keran_mat.integracao_api set coluna = 1", 904, "ORA-00904: \"COLUNA\": invalid identifier"},
        {"insert into keran_mat.integracao_api select id_integracao_api, nome, url, criado from "
         "keran_mat.integracao_api",
         1, "ORA-00001: unique constraint (KERAN_MAT.SYS_C0000001) violated"},
        {"insert into keran_mat.integracao_api (id_integracao_api, nome) values (5, null)", 1400,
         "ORA-01400: cannot insert NULL into (\"KERAN_MAT\".\"INTEGRACAO_API\".\"NOME\")"},
        {"update keran_mat.integracao_api set nome = nome || 'z', url = to_number('x')", 1722,
         "ORA-01722: invalid number"},
    };
    // Every case runs twice: first as a statement of its own, then inside a single transaction
    // that stays open across all six failures.
    for (bool inTransaction : {false, true}) {
        if (inTransaction)
            sys_->begin();
        for (const auto& c : cases) {
            try {
                sys_->execute(c.sql);
                ADD_FAILURE() << c.sql << " succeeded";
            } catch (const kdb::Error& e) {
                EXPECT_EQ(e.code(), c.code) << c.sql;
                EXPECT_STREQ(e.what(), c.text) << c.sql;
            }
            // After each failure the one row, its name and its url must be as SetUp left them. For
            // the ORA-01722 update, this also shows that nome was not changed.
            auto st = sys_->prepare("select count(*), max(nome), max(url) from keran_mat.integracao_api");
            st->execute();
            ASSERT_TRUE(st->fetch());
            EXPECT_EQ(st->value(0), kdb::Value(1)) << c.sql;
            EXPECT_EQ(st->value(1), kdb::Value("RUDEVEVIZAV")) << c.sql;
            EXPECT_EQ(st->value(2), kdb::Value("http://127.0.0.1:8080")) << c.sql;
        }
        if (inTransaction) {
            // A failed statement does not end the transaction around it.
            EXPECT_TRUE(sys_->inTransaction());
            sys_->commit();
        }
    }
}

TEST_F(EngineTest, UsersSignInWithTheirPasswordOnly) {
    // The quoted password keeps its blank and its case.
    sys_->execute("create user ana identified by \"Pa55 word\"");
    // User names match without regard to case: Ana signs in and is reported as ANA.
    auto ana = db_->connect("Ana", "Pa55 word");
    EXPECT_EQ(ana->user(), "ANA");
    auto st = ana->prepare("select user from dual");
    st->execute();
    ASSERT_TRUE(st->fetch());
    EXPECT_EQ(st->value(0), kdb::Value("ANA"));

    // A password in the wrong case, an empty password, an unknown user and another user's password
    // all get the same ORA-01017 text, so a refusal never says which part was wrong.
    for (auto [user, password] : {std::pair{"ana", "pa55 word"}, std::pair{"ana", ""},
                                  std::pair{"nobody", "x"}, std::pair{"system", "Pa55 word"}}) {
        try {
            db_->connect(user, password);
            ADD_FAILURE() << user << " signed in";
        } catch (const kdb::Error& e) {
            EXPECT_STREQ(e.what(), "ORA-01017: invalid username/password; logon denied");
        }
    }
    // The catalogue keeps no password in the clear.
    EXPECT_THROW(sys_->execute("select * from kdb_users"), kdb::Error);
    // A user may change their own password; afterwards only the new one opens a session.
    ana->execute("alter user ana identified by novo");
    EXPECT_NO_THROW(db_->connect("ana", "novo"));
    EXPECT_THROW(db_->connect("ana", "Pa55 word"), kdb::Error);
}

TEST_F(EngineTest, GlobalTemporaryTableRowsBelongToTheirSession) {
    sys_->execute("create user keran identified by k");
    // With on commit preserve rows, each session keeps its rows past its commits.
    sys_->execute("create global temporary table keran.keran_session (name varchar2(100), n_value number, "
                  "c_value varchar2(4000)) on commit preserve rows");
    auto a = db_->connect("system", "manager");
    auto b = db_->connect("keran", "k");
    a->execute("insert into keran.keran_session values ('*BDE*A', 1, 'a')");
    b->execute("insert into keran.keran_session values ('*BDE*B1', 1, 'b')");
    // The unqualified name resolves in b's own schema, keran.
    b->execute("insert into keran_session values ('*BDE*B2', 2, 'b')");
    EXPECT_EQ(count(*a, "keran.keran_session"), 1);
    EXPECT_EQ(count(*b, "keran.keran_session"), 2);
    // sys_ is the same user as a yet sees none of a's rows, because rows belong to the session,
    // not to the user.
    EXPECT_EQ(count(*sys_, "keran.keran_session"), 0);
    // execute returns the number of rows changed. Only a's one row is deleted, and b's two remain.
    EXPECT_EQ(a->execute("delete keran.keran_session where name like '*BDE*%'"), 1);
    EXPECT_EQ(count(*b, "keran.keran_session"), 2);
    // A session opened later starts empty.
    auto c = db_->connect("keran", "k");
    EXPECT_EQ(count(*c, "keran_session"), 0);
}

TEST_F(EngineTest, ReopenedDatabaseKeepsSchemasAndData) {
    // Both handles are dropped first, so the directory is opened afresh.
    sys_.reset();
    db_.reset();
    auto db = kdb::Database::open(root_ / "db");
    auto s = db->connect("SYSTEM", "manager");
    EXPECT_EQ(count(*s, "keran_mat.integracao_api"), 1);
    // Each schema has its own file in the directory, named after the schema.
    EXPECT_TRUE(std::filesystem::exists(root_ / "db" / "keran_mat.db"));
    // Opening a directory with no database throws, and so does creating a database over an
    // existing one.
    EXPECT_THROW(kdb::Database::open(root_ / "nothing"), kdb::Error);
    EXPECT_THROW(kdb::Database::create(root_ / "db", "again"), kdb::Error);
}

// Sessions on their own connections (as separate processes would be) write the same
// table at once; immediate transactions and the busy timeout keep them from failing.
TEST_F(EngineTest, ConcurrentWritersNeitherDeadlockNorLoseRows) {
    // Every round adds 1 to contador.n, so 4 threads of 40 rounds must leave 160; any lost update
    // shows as a smaller number.
    sys_->execute("create table keran_mat.contador (id number primary key, n number)");
    sys_->execute("insert into keran_mat.contador values (1, 0)");
    constexpr int kThreads = 4, kRounds = 40;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            try {
                auto s = db_->connect("system", "manager");
                for (int i = 0; i < kRounds; ++i) {
                    // Even rounds (20 per thread) read, update and insert in one transaction. Odd
                    // rounds update on their own, outside any explicit transaction.
                    if (i % 2 == 0) {
                        // read first, then write in the same transaction
                        s->begin();
                        auto st = s->prepare("select n from keran_mat.contador where id = 1");
                        st->execute();
                        st->fetch();
                        s->execute("update keran_mat.contador set n = n + 1 where id = 1");
                        s->execute("insert into keran_mat.integracao_api (id_integracao_api, nome) values "
                                   "(:id, 'w')",
                                   {{"id", 1000 + t * kRounds + i}});
                        s->commit();
                    } else {
                        s->execute("update keran_mat.contador set n = n + 1 where id = 1");
                    }
                }
            } catch (const std::exception& e) {
                ++failures;
                ADD_FAILURE() << e.what();
            }
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(failures.load(), 0);
    auto st = sys_->prepare("select n from keran_mat.contador");
    st->execute();
    ASSERT_TRUE(st->fetch());
    EXPECT_EQ(st->value(0), kdb::Value(kThreads * kRounds));
    // The seed row plus 20 inserts from each of the 4 threads gives 81.
    EXPECT_EQ(count(*sys_, "keran_mat.integracao_api"), 1 + kThreads * kRounds / 2);
}

// Two processes on the same directory, each writing in transactions that read first.
TEST_F(EngineTest, TwoProcessesWriteTheSameDatabase) {
    // Each process writes kRows rows tagged with its number; n is how many of its own rows it had
    // counted just before.
    sys_->execute("create table keran_mat.eventos (processo number, n number)");
    constexpr int kRows = 30;
    auto work = [&](int process) {
        auto db = kdb::Database::open(root_ / "db");
        auto s = db->connect("system", "manager");
        for (int i = 0; i < kRows; ++i) {
            s->begin();
            auto st = s->prepare("select count(*) from keran_mat.eventos where processo = :p");
            st->bind("p", process);
            st->execute();
            st->fetch();
            s->execute("insert into keran_mat.eventos values (:p, :n)",
                       {{"p", process}, {"n", st->value(0)}});
            s->commit();
        }
    };
    // fork gives a second process, which opens the directory on its own inside work.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int status = 0;
        try {
            work(2);
        } catch (...) {
            status = 1;
        }
        // _exit skips atexit handlers and static destructors, so the child reports only through
        // its exit status.
        _exit(status);
    }
    EXPECT_NO_THROW(work(1));
    int status = -1;
    waitpid(child, &status, 0);
    // The child must exit normally with status 0, which means work threw nothing there.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    auto st = sys_->prepare(
        "select processo, count(*), max(n) from keran_mat.eventos group by processo order by 1");
    st->execute();
    // order by 1 yields process 1, then process 2. Each has 30 rows with n running from 0 to 29,
    // so a count read wrong in any transaction would break the maximum of 29.
    for (int p = 1; p <= 2; ++p) {
        ASSERT_TRUE(st->fetch());
        EXPECT_EQ(st->value(1), kdb::Value(kRows));
        EXPECT_EQ(st->value(2), kdb::Value(kRows - 1));
    }
}

// Another process (here another open of the directory, with its own translation
// cache) changes a table; a statement translated before reads the new shape.
TEST_F(EngineTest, TranslationsFollowTablesChangedElsewhere) {
    sys_->execute("create table keran_mat.mutavel (a number)");
    sys_->execute("insert into keran_mat.mutavel values (1)");
    // This execute puts the one-column shape of mutavel into this process's translation.
    auto first = sys_->prepare("select * from keran_mat.mutavel");
    first->execute();
    ASSERT_EQ(first->columns().size(), 1u);
    auto elsewhere = kdb::Database::open(root_ / "db")->connect("system", "manager");
    elsewhere->execute("drop table keran_mat.mutavel");
    elsewhere->execute("create table keran_mat.mutavel (b varchar2(5), c number)");
    elsewhere->execute("insert into keran_mat.mutavel values ('x', 2)");
    // Prepared again after the table changed elsewhere, the statement must return the two new
    // columns, b and c, and the new row.
    auto again = sys_->prepare("select * from keran_mat.mutavel");
    again->execute();
    ASSERT_TRUE(again->fetch());
    ASSERT_EQ(again->columns().size(), 2u);
    EXPECT_EQ(again->columns()[0].name, "B");
    EXPECT_EQ(again->value(0), kdb::Value("x"));
}

// A view replaced by another process is read as it stands now, by statements prepared
// before and by programs compiled before, in every session of this process.
TEST_F(EngineTest, ViewsReplacedElsewhereAreReadAsTheyStandNow) {
    // At first primeira shows only the row with id 1. The function reads through the view and is
    // compiled before the view changes.
    sys_->execute("create view keran_mat.primeira as select nome from keran_mat.integracao_api where "
                  "id_integracao_api = 1");
    sys_->execute("insert into keran_mat.integracao_api (id_integracao_api, nome) values (2, 'OUTRA')");
    sys_->execute("create function keran_mat.nome_visto return varchar2 is n varchar2(60); begin "
                  "select nome into n from keran_mat.primeira; return n; end;");
    auto prepared = sys_->prepare("select nome from keran_mat.primeira");
    auto other = db_->connect("system", "manager");
    auto read = [](kdb::Session& s, const std::string& sql) {
        auto st = s.prepare(sql);
        st->execute();
        return st->fetch() ? st->value(0).toString() : "none";
    };
    // Both sessions of this process call the function before the change, so it has already run
    // against the old view.
    for (kdb::Session* s : {sys_.get(), other.get()})
        EXPECT_EQ(read(*s, "select keran_mat.nome_visto from dual"), "RUDEVEVIZAV");
    prepared->execute();
    ASSERT_TRUE(prepared->fetch());

    auto elsewhere = kdb::Database::open(root_ / "db")->connect("system", "manager");
    elsewhere->execute(
        "create or replace view keran_mat.primeira as select nome from keran_mat.integracao_api "
        "where id_integracao_api = 2");
    // The statement prepared before the replacement now reads the new view's row.
    prepared->execute();
    ASSERT_TRUE(prepared->fetch());
    EXPECT_EQ(prepared->value(0).toString(), "OUTRA");
    // Both sessions, and the function compiled earlier, now see the replaced view.
    for (kdb::Session* s : {sys_.get(), other.get()}) {
        EXPECT_EQ(read(*s, "select nome from keran_mat.primeira"), "OUTRA");
        EXPECT_EQ(read(*s, "select keran_mat.nome_visto from dual"), "OUTRA");
    }
}

TEST_F(EngineTest, ColumnsOfUnknownTypeTakeTheTypeOfTheirValues) {
    // Columns that come only from binds have no type before execute. Afterwards each takes the
    // type of the value bound, and a NULL leaves it Unknown.
    auto st = sys_->prepare("select :a a, :b b, :c c from dual");
    st->bind("a", 1.5);
    st->bind("b", std::string("x"));
    st->bind("c", kdb::Value());
    EXPECT_EQ(st->columns()[0].type, kdb::ColumnType::Unknown);
    st->execute();
    EXPECT_EQ(st->columns()[0].type, kdb::ColumnType::Number);
    EXPECT_EQ(st->columns()[1].type, kdb::ColumnType::Varchar2);
    EXPECT_EQ(st->columns()[2].type, kdb::ColumnType::Unknown);
}

TEST_F(EngineTest, CApiHandsOverASessionAndReportsErrors) {
    kdb_database* db = kdb_open((root_ / "db").c_str());
    ASSERT_NE(db, nullptr);
    // A failure comes back as nullptr, and the message is read from kdb_last_error.
    EXPECT_EQ(kdb_connect(db, "system", "wrong"), nullptr);
    EXPECT_STREQ(kdb_last_error(), "ORA-01017: invalid username/password; logon denied");
    kdb_session* s = kdb_connect(db, "system", "manager");
    ASSERT_NE(s, nullptr);
    // A success clears the previous error, leaving an empty text.
    EXPECT_STREQ(kdb_last_error(), "");
    // kdb_session_cpp hands back the C++ session behind the C handle, so the C++ helpers work on
    // it.
    kdb::Session* cpp = kdb_session_cpp(s);
    ASSERT_NE(cpp, nullptr);
    EXPECT_EQ(cpp->user(), "SYSTEM");
    EXPECT_EQ(count(*cpp, "keran_mat.integracao_api"), 1);
    // The session is disconnected before its database is closed.
    kdb_disconnect(s);
    kdb_close(db);
    // A directory with no database gives nullptr and an ORA-01034 message.
    EXPECT_EQ(kdb_open((root_ / "nothing").c_str()), nullptr);
    EXPECT_NE(std::string(kdb_last_error()).find("ORA-01034"), std::string::npos);
}

} // namespace
