// Queries, fields, navigation, events and cached updates against the real engine.
#include "fixture.h"

#include "engine/kdb_c.h"
#include "platform/data/data_source.h"
#include "platform/data/error.h"
#include "platform/data/query.h"

#include <functional>

using namespace data;

namespace {

// Each test starts from the five rows SetUp writes. The statements in upd find a row by :OLD_id,
// the key as it was read, so a test that changes ID still reaches the row it came from.
class QueryTest : public datatest::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        exec("CREATE TABLE item (id NUMBER(10) PRIMARY KEY, nome VARCHAR2(30), valor NUMBER, quando DATE, "
             "obs CLOB)");
        // Row 1 holds a leap day with a time part and a memo. Row 3 has a null VALOR. Rows 1 and 5
        // differ only in case, and 'Delta' begins with "Del": the Locate cases depend on all of
        // these.
        exec("INSERT INTO item VALUES (1, 'Alfa', 1.5, TO_DATE('2024-02-29 13:05:09', 'YYYY-MM-DD "
             "HH24:MI:SS'), 'nota')");
        exec("INSERT INTO item VALUES (2, 'beta', 2, TO_DATE('2024-03-01', 'YYYY-MM-DD'), NULL)");
        exec("INSERT INTO item VALUES (3, 'Gama', NULL, NULL, NULL)");
        exec("INSERT INTO item VALUES (4, 'Delta', 4, NULL, NULL)");
        exec("INSERT INTO item VALUES (5, 'alfa', 5, NULL, NULL)");
        // ModifySQL also sets id, which is how a changed key gets written. InsertSQL writes only
        // id, nome and valor, so QUANDO and OBS of an inserted row stay null in the table.
        upd.ModifySQL.SetText(
            "update item\nset\n  id = :id,\n  nome = :nome,\n  valor = :valor\nwhere\n  id = :OLD_id");
        upd.InsertSQL.SetText("insert into item (id, nome, valor)\nvalues (:id, :nome, :valor)");
        upd.DeleteSQL.SetText("delete from item\nwhere\n  id = :OLD_id");
    }

    // Ordering by id makes RecNo n the row with id n for the seeded data, and the tests count on
    // that.
    void openItems(Query& q) {
        q.SQL().Add("select id, nome, valor, quando, obs");
        q.SQL().Add("  from item");
        q.SQL().Add(" order by id");
        q.Open();
    }

    // Reads through the fixture's admin_ statement instead of the Query under test, so a test can
    // compare the table with what the query caches. Each name ends in ';'; the seeded table gives
    // "Alfa;beta;Gama;Delta;alfa;". The where text goes between "item " and " order by".
    std::string names(const std::string& where = "") {
        auto st = admin_->prepare("select nome from item " + where + " order by id");
        st->execute();
        std::string out;
        while (st->fetch())
            out += st->value(0).toString() + ";";
        return out;
    }

    UpdateSQL upd;
};

TEST_F(QueryTest, TypedFieldsAndNavigation) {
    Query q("data_base");
    openItems(q);
    ASSERT_EQ(q.FieldCount(), 5);
    // A NUMBER(10) key still maps to Float. FieldByName ignores case, so "id" and "NOME" both
    // resolve.
    EXPECT_EQ(q.FieldByName("id").DataType(), FieldType::Float);
    EXPECT_EQ(q.FieldByName("NOME").DataType(), FieldType::String);
    EXPECT_EQ(q.FieldByName("NOME").Size(), 30);
    EXPECT_EQ(q.FieldByName("QUANDO").DataType(), FieldType::DateTime);
    EXPECT_EQ(q.FieldByName("OBS").DataType(), FieldType::Memo);
    EXPECT_TRUE(q.FieldByName("OBS").IsBlob());

    EXPECT_TRUE(q.Bof());
    EXPECT_FALSE(q.Eof());
    EXPECT_EQ(q.RecNo(), 1);
    // Row 1's VALOR is 1.5. AsInteger gives 2 because halves go to the even neighbour.
    EXPECT_EQ(q.FieldByName("VALOR").AsString(), "1.5");
    EXPECT_EQ(q.FieldByName("VALOR").AsInteger(), 2);
    EXPECT_DOUBLE_EQ(q.FieldByName("QUANDO").AsDateTime(), encodeDateTime(2024, 2, 29, 13, 5, 9));
    // Dates print as dd/mm/yyyy hh:nn:ss.
    EXPECT_EQ(q.FieldByName("QUANDO").AsString(), "29/02/2024 13:05:09");
    EXPECT_EQ(q.FieldByName("OBS").AsString(), "nota");

    // Rows are read as the cursor moves.
    EXPECT_EQ(q.FetchedCount(), 1);
    q.Next();
    q.Next();
    // Each Next reads one more row: 1 after Open, 3 after two moves.
    EXPECT_EQ(q.FetchedCount(), 3);
    EXPECT_TRUE(q.FieldByName("VALOR").IsNull());
    // Row 3's null VALOR reads as 0 through AsFloat and as "" through AsString.
    EXPECT_EQ(q.FieldByName("VALOR").AsFloat(), 0);
    EXPECT_EQ(q.FieldByName("VALOR").AsString(), "");

    // Last leaves Eof set while RecNo stays 5. A further Next changes neither.
    q.Last();
    EXPECT_TRUE(q.Eof());
    EXPECT_EQ(q.RecNo(), 5);
    q.Next();
    EXPECT_TRUE(q.Eof());
    EXPECT_EQ(q.RecNo(), 5);
    EXPECT_EQ(q.RecordCount(), 5);
    q.First();
    // Prior on the first row sets Bof instead of moving, so RecNo stays 1.
    q.Prior();
    EXPECT_TRUE(q.Bof());
    EXPECT_EQ(q.RecNo(), 1);

    int visited = 0;
    for (q.First(); !q.Eof(); q.Next())
        ++visited;
    EXPECT_EQ(visited, 5);
    // An unknown field name raises Error and does not return a null field.
    EXPECT_THROW(q.FieldByName("nada"), Error);
}

TEST_F(QueryTest, EmptyResultAndErrors) {
    Query q("Data_Base");
    q.SQL().Add("select id, nome from item where 1 = 0");
    q.Open();
    // An empty result has both Eof and Bof set and RecNo 0. Its fields still exist with their
    // types and read as null.
    EXPECT_TRUE(q.IsEmpty());
    EXPECT_TRUE(q.Eof());
    EXPECT_TRUE(q.Bof());
    EXPECT_EQ(q.RecNo(), 0);
    EXPECT_TRUE(q.FieldByName("NOME").IsNull());
    EXPECT_EQ(q.FieldByName("NOME").DataType(), FieldType::String);

    // An alias the platform does not know fails on Open.
    Query missing("Outra_Base");
    missing.SQL().Add("select 1 from dual");
    EXPECT_THROW(missing.Open(), Error);

    Query bad("Data_Base");
    bad.SQL().Add("select * from nao_existe");
    // The engine's error reaches the caller as kdb::Error with its code, and the failed Open
    // leaves the query inactive.
    try {
        bad.Open();
        FAIL() << "opened a missing table";
    } catch (const kdb::Error& e) {
        EXPECT_EQ(e.code(), 942);
    }
    EXPECT_FALSE(bad.Active());
}

// A read that fails half-way keeps the rows before it, and every later read past them
// raises the same error: a grid that read ahead and dropped it, a Last or a count never
// take the rows read for all of them. The database goes on serving other statements.
TEST_F(QueryTest, AReadThatFailsHalfWayIsNeverTakenForTheEnd) {
    exec("CREATE TABLE serie (n NUMBER)");
    exec("BEGIN FOR i IN 1 .. 300 LOOP INSERT INTO serie VALUES (i); END LOOP; END;");
    Query q("Data_Base");
    // The row with n = 200 divides by zero, so only rows 1 to 199 can be read.
    q.SQL().Add("select n, 1 / (n - 200) as r from serie");
    q.Open();
    // FetchTo returns true here because 150 rows come back before the failing one.
    EXPECT_TRUE(q.FetchTo(150));
    // Runs a read and returns the engine error code it raised, or 0 if it raised nothing.
    auto code = [](const std::function<void()>& read) {
        try {
            read();
        } catch (const kdb::Error& e) {
            return e.code();
        }
        return 0;
    };
    // The read stops at 199 rows and the query counts itself as fully read. Even so, Last and
    // RecordCount raise the same code again instead of treating 199 as the total.
    EXPECT_EQ(code([&] { q.FetchTo(250); }), 1476);
    EXPECT_EQ(q.FetchedCount(), 199);
    EXPECT_TRUE(q.AllFetched());
    EXPECT_EQ(code([&] { q.Last(); }), 1476);
    EXPECT_EQ(code([&] { q.RecordCount(); }), 1476);
    Query other("Data_Base");
    other.SQL().Add("insert into serie values (301)");
    EXPECT_NO_THROW(other.ExecSQL());
    q.Close();
    q.SQL().Clear();
    q.SQL().Add("select n from serie where n > 250");
    // A fresh text reads normally again: n = 251 to 300 plus the inserted 301 gives 51 rows.
    q.Open();
    EXPECT_EQ(q.RecordCount(), 51);
}

// Open only reads: a statement that is no query is refused before it runs.
TEST_F(QueryTest, OpenRefusesAStatementThatIsNoQueryWithoutRunningIt) {
    // A snapshot of the table, so each refused statement can be shown to have changed nothing.
    const std::string before = names();
    for (const char* sql :
         {"update item set nome = 'X'", "delete from item", "BEGIN UPDATE item SET nome = 'Y'; END;"}) {
        SCOPED_TRACE(sql);
        Query q("Data_Base");
        q.SQL().Add(sql);
        EXPECT_THROW(q.Open(), Error);
        EXPECT_FALSE(q.Active());
        EXPECT_EQ(names(), before);
    }
}

// The parameter list is rebuilt as soon as the text changes, so the count is known before Open.
TEST_F(QueryTest, ParametersBindByNameAndSurviveTextChanges) {
    Query q("Data_Base");
    q.SQL().Add("select nome from item where id = :ID");
    ASSERT_EQ(q.Params().Count(), 1);
    EXPECT_THROW(q.Open(), Error) << "an unbound parameter must be refused";
    // ParamByName matches "id" to the marker written as :ID.
    q.ParamByName("id").SetAsFloat(2);
    q.Open();
    EXPECT_EQ(q.FieldByName("NOME").AsString(), "beta");

    // A new text closes the query; the parameter keeps its value.
    q.SQL().Add("   and valor = :valor");
    EXPECT_FALSE(q.Active());
    ASSERT_EQ(q.Params().Count(), 2);
    EXPECT_EQ(q.ParamByName("ID").AsFloat(), 2);
    // A string value binds to the numeric column. Row 2's VALOR is 2, so the same row matches
    // again.
    q.ParamByName("valor").SetAsString("2");
    q.Open();
    EXPECT_EQ(q.FieldByName("NOME").AsString(), "beta");

    // A marker inside an inactive block (doubled colon) is no parameter.
    Query b("Data_Base");
    b.SQL().Add("select nome from item where 1 = 1");
    b.SQL().Add("/*X(R) and id = ::id X(R)*/");
    b.SQL().Add("order by id");
    // The doubled colon sits inside a comment, so no parameter is created, and the query returns
    // all 5 rows.
    EXPECT_EQ(b.Params().Count(), 0);
    b.Open();
    EXPECT_EQ(b.RecordCount(), 5);

    Query e("Data_Base");
    // A numbered marker is addressed by its digits as a name. Ids 4 and 5 satisfy >= 4, hence 2
    // rows.
    e.SQL().Add("update item set valor = valor + 1 where id >= :1");
    e.ParamByName("1").SetAsInteger(4);
    e.ExecSQL();
    EXPECT_EQ(e.RowsAffected(), 2);
}

TEST_F(QueryTest, LocateAndBookmarks) {
    Query q("Data_Base");
    openItems(q);
    // The cases show the options at work. With the first flag set, a match ignores case. With the
    // second set, the value only has to match the beginning of the text.
    struct Case {
        const char* fields;
        std::vector<Variant> values;
        LocateOptions options;
        int recNo; // 0: not found
    };
    // "3" finds id 3 after conversion, exact "alfa" finds row 5 rather than row 1, and an empty
    // Variant finds row 3's null VALOR. A value that cannot match the type ("x") just finds
    // nothing.
    const Case cases[] = {
        {"ID", {Variant(4.0)}, {}, 4},
        {"id", {Variant("3")}, {}, 3},
        {"NOME", {Variant("alfa")}, {}, 5},
        {"NOME", {Variant("ALFA")}, {true, false}, 1},
        {"NOME", {Variant("Del")}, {false, true}, 4},
        {"NOME", {Variant("Del")}, {}, 0},
        {"VALOR", {Variant()}, {}, 3},
        {"NOME;VALOR", {Variant("alfa"), Variant(5)}, {true, false}, 5},
        {"ID", {Variant(99)}, {}, 0},
        {"ID", {Variant("x")}, {}, 0},
    };
    for (const Case& c : cases) {
        q.First();
        q.Next(); // a failed search stays on row 2
        EXPECT_EQ(q.Locate(c.fields, c.values, c.options), c.recNo != 0) << c.fields;
        EXPECT_EQ(q.RecNo(), c.recNo ? c.recNo : 2) << c.fields;
    }
    // Naming more fields than values are given raises Error.
    EXPECT_THROW(q.Locate("ID;NOME", {Variant(1)}), Error);

    q.Locate("ID", Variant(4));
    const Bookmark mark = q.GetBookmark();
    q.First();
    EXPECT_TRUE(q.BookmarkValid(mark));
    q.GotoBookmark(mark);
    EXPECT_EQ(q.FieldByName("ID").AsInteger(), 4);
}

TEST_F(QueryTest, EventsRunInOrder) {
    Query q("Data_Base");
    q.CachedUpdates = true;
    q.UpdateObject = &upd;
    std::vector<std::string> log;
    // Returns a handler that appends the given label to log whenever its event fires.
    auto note = [&](const char* what) { return [&log, what](Query&) { log.push_back(what); }; };
    q.BeforeOpen = note("BeforeOpen");
    q.AfterOpen = note("AfterOpen");
    q.BeforeScroll = note("BeforeScroll");
    q.AfterScroll = note("AfterScroll");
    q.BeforeInsert = note("BeforeInsert");
    q.AfterInsert = note("AfterInsert");
    q.BeforePost = note("BeforePost");
    q.AfterPost = note("AfterPost");
    q.BeforeDelete = note("BeforeDelete");
    q.AfterDelete = note("AfterDelete");
    q.BeforeClose = note("BeforeClose");
    q.AfterClose = note("AfterClose");
    q.OnNewRecord = [&](Query& d) {
        log.push_back("OnNewRecord");
        d.FieldByName("VALOR").SetAsFloat(0);
    };
    openItems(q);
    q.Next();
    q.Insert();
    EXPECT_EQ(q.State(), DataSetState::Insert);
    EXPECT_EQ(q.FieldByName("VALOR").AsString(), "0");
    q.FieldByName("ID").SetAsInteger(6);
    q.Post();
    q.Delete();
    q.Close();
    // Open sends only AfterScroll. Insert scrolls between BeforeInsert and OnNewRecord. Post sends
    // no scroll events. Delete scrolls between its Before and After events, and then once more
    // after them.
    const std::vector<std::string> expected = {
        "BeforeOpen",   "AfterOpen",    "AfterScroll", "BeforeScroll", "AfterScroll", "BeforeInsert",
        "BeforeScroll", "OnNewRecord",  "AfterInsert", "AfterScroll",  "BeforePost",  "AfterPost",
        "BeforeDelete", "BeforeScroll", "AfterDelete", "AfterScroll",  "BeforeClose", "AfterClose"};
    EXPECT_EQ(log, expected);
}

TEST_F(QueryTest, EditingNeedsAnEditStateAndAbortKeepsIt) {
    Query ro("Data_Base");
    openItems(ro);
    // Without CachedUpdates or an UpdateObject, both Edit and writing a field in browse state
    // raise Error.
    EXPECT_THROW(ro.Edit(), Error) << "a query without cache or update object is read-only";
    EXPECT_THROW(ro.FieldByName("NOME").SetAsString("x"), Error);

    Query q("Data_Base");
    q.CachedUpdates = true;
    q.UpdateObject = &upd;
    openItems(q);
    // data::abort throws Abort. Post passes it on and leaves the record in Edit, so the caller can
    // correct it and post again.
    q.BeforePost = [](Query& d) {
        if (d.FieldByName("NOME").IsNull())
            data::abort();
    };
    q.Edit();
    q.FieldByName("NOME").Clear();
    EXPECT_THROW(q.Post(), Abort);
    EXPECT_EQ(q.State(), DataSetState::Edit);
    // Text that is not a number is refused, and the edit stays open for a valid value.
    EXPECT_THROW(q.FieldByName("VALOR").SetAsString("abc"), Error);
    q.FieldByName("VALOR").SetAsString("7.25");
    q.FieldByName("NOME").SetAsString("Novo");
    q.Post();
    EXPECT_EQ(q.State(), DataSetState::Browse);
    EXPECT_EQ(q.FieldByName("VALOR").AsFloat(), 7.25);
    // OldValue keeps 1.5, the value read from the database, which the :OLD_ parameters use.
    EXPECT_EQ(q.FieldByName("VALOR").OldValue().AsFloat(), 1.5);
    EXPECT_EQ(q.GetUpdateStatus(), UpdateStatus::Modified);
    EXPECT_EQ(names(), "Alfa;beta;Gama;Delta;alfa;") << "nothing is written before ApplyUpdates";

    q.Cancel(); // in browse state: nothing to do
    // CancelUpdates drops the cached change and restores the value as read.
    q.CancelUpdates();
    EXPECT_EQ(q.FieldByName("NOME").AsString(), "Alfa");
    EXPECT_FALSE(q.UpdatesPending());
}

TEST_F(QueryTest, CachedUpdatesApplyWithOldValues) {
    Query q("Data_Base");
    q.CachedUpdates = true;
    q.UpdateObject = &upd;
    openItems(q);
    // The key itself changes: the statement finds the row by its old value.
    q.Edit();
    q.FieldByName("ID").SetAsFloat(10);
    q.FieldByName("NOME").SetAsString("Alfa2");
    q.Post();
    // The row with id 3 is deleted.
    q.Locate("ID", Variant(3));
    q.Delete();
    q.Append();
    q.FieldByName("ID").SetAsFloat(6);
    q.FieldByName("NOME").SetAsString("Epsilon");
    q.Post();
    EXPECT_TRUE(q.UpdatesPending());
    // 5 rows, less 1 deleted, plus 1 appended.
    EXPECT_EQ(q.RecordCount(), 5);

    q.ApplyUpdates();
    EXPECT_TRUE(q.UpdatesPending()) << "only CommitUpdates clears the cache";
    q.CommitUpdates();
    EXPECT_FALSE(q.UpdatesPending());
    // In id order: beta 2, Delta 4, alfa 5, Epsilon 6, then Alfa2 under its new key 10.
    EXPECT_EQ(names(), "beta;Delta;alfa;Epsilon;Alfa2;");
}

TEST_F(QueryTest, FailedApplyRollsBackAndKeepsTheEdit) {
    Query q("Data_Base");
    q.CachedUpdates = true;
    q.UpdateObject = &upd;
    openItems(q);
    Database& db = q.GetDatabase();

    // The save of a record editor: post, apply, commit; on failure roll back and edit again.
    auto save = [&] {
        TransactionGuard transaction(db);
        q.Post();
        q.ApplyUpdates();
        // Commit comes before CommitUpdates, so the cache is cleared only after the database has
        // kept the changes.
        transaction.Commit();
        q.CommitUpdates();
    };
    q.Edit();
    q.FieldByName("NOME").SetAsString("Mudou");
    q.Post();
    // The appended row stays unposted here; the Post inside save posts it.
    q.Append();
    q.FieldByName("ID").SetAsFloat(2); // duplicate key: the second statement fails
    q.FieldByName("NOME").SetAsString("Repetido");
    try {
        save();
        FAIL() << "a duplicate key was applied";
    } catch (const kdb::Error& e) {
        EXPECT_EQ(e.code(), 1);
    }
    EXPECT_FALSE(db.InTransaction());
    EXPECT_EQ(names(), "Alfa;beta;Gama;Delta;alfa;") << "the first row's update was rolled back";
    // After the rollback the cache still holds both the modify and the insert, so the same save
    // can be tried again.
    EXPECT_TRUE(q.UpdatesPending());
    // The appended row is still current with the values it was given, so Edit resumes it.
    q.Edit();
    EXPECT_EQ(q.State(), DataSetState::Edit);
    EXPECT_EQ(q.FieldByName("NOME").AsString(), "Repetido");
    EXPECT_EQ(q.FieldByName("ID").AsFloat(), 2);

    q.FieldByName("ID").SetAsFloat(7);
    save();
    EXPECT_FALSE(q.UpdatesPending());
    // "Mudou" replaces Alfa at id 1, and "Repetido" under id 7 sorts last.
    EXPECT_EQ(names(), "Mudou;beta;Gama;Delta;alfa;Repetido;");
}

TEST_F(QueryTest, ApplyWithoutTransactionIsAllOrNothing) {
    Query q("Data_Base");
    q.CachedUpdates = true;
    q.UpdateObject = &upd;
    openItems(q);
    q.Edit();
    q.FieldByName("NOME").SetAsString("Mudou");
    q.Post();
    q.Next();
    q.Edit();
    // Row 2 is given key 1, which collides with the first row.
    q.FieldByName("ID").SetAsFloat(1); // collides with the first row
    q.Post();
    EXPECT_THROW(q.ApplyUpdates(), kdb::Error);
    EXPECT_FALSE(q.GetDatabase().InTransaction());
    // Without a caller's transaction a failed ApplyUpdates leaves no transaction open. Row 1's
    // update, which ran first, is not kept either.
    EXPECT_EQ(names(), "Alfa;beta;Gama;Delta;alfa;");
}

TEST_F(QueryTest, RowChangedByAnotherSessionIsRefused) {
    struct Case {
        const char* otherSession;
        UpdateKind kind;
    };
    // Each case makes :OLD_id match no row: the other session either removes row 1 or moves it to
    // id 11 before this query applies its change.
    for (const Case& c : {Case{"delete from item where id = 1", UpdateKind::Modify},
                          Case{"update item set id = 11 where id = 1", UpdateKind::Delete}}) {
        // Resets row 1 for every case, removing the id 11 the second case leaves behind.
        exec("delete from item where id in (1, 11)");
        exec("INSERT INTO item (id, nome) VALUES (1, 'Alfa')");
        Query q("Data_Base");
        q.CachedUpdates = true;
        q.UpdateObject = &upd;
        openItems(q);
        if (c.kind == UpdateKind::Modify) {
            q.Edit();
            q.FieldByName("NOME").SetAsString("Minha");
            q.Post();
        } else {
            q.Delete();
        }
        exec(c.otherSession);
        try {
            q.ApplyUpdates();
            FAIL() << c.otherSession;
        } catch (const Error& e) {
            // A statement that reaches no row raises kRecordChanged, and the cache keeps the
            // change.
            EXPECT_EQ(std::string(e.what()), UpdateSQL::kRecordChanged);
        }
        EXPECT_TRUE(q.UpdatesPending());
    }
}

TEST_F(QueryTest, PostWithoutCacheWritesAtOnce) {
    Query q("Data_Base");
    // Without CachedUpdates, Post runs upd's statement at once.
    q.UpdateObject = &upd;
    openItems(q);
    q.Edit();
    q.FieldByName("NOME").SetAsString("Direto");
    q.Post();
    EXPECT_EQ(names("where id = 1"), "Direto;");
    // Row 2 is removed behind the query's back, so the next Post updates no row and raises Error.
    exec("delete from item where id = 2");
    q.Next();
    q.Edit();
    q.FieldByName("NOME").SetAsString("Perdido");
    EXPECT_THROW(q.Post(), Error);
    EXPECT_EQ(q.State(), DataSetState::Edit) << "a refused post keeps the edit";
}

TEST_F(QueryTest, NumbersKeepEveryDecimalDigit) {
    // Values with more digits than a double holds.
    exec("UPDATE item SET valor = 1234567890123456789 WHERE id = 2");
    exec("UPDATE item SET valor = 12345678901234567890.25 WHERE id = 4");
    exec("UPDATE item SET valor = -12345678901234567890 WHERE id = 5");
    Query q("Data_Base");
    q.UpdateObject = &upd;
    // SOMA is computed by the database, so it comes back as exactly 0.3. Row 3 is left out because
    // its VALOR is null.
    q.SQL().Add("select id, nome, valor, valor + 0.1 + 0.2 - valor soma from item where id <> 3 order by id");
    q.Open();
    struct Case {
        const char* text;
        Variant::Type type;
        bool wide;
        double nearest;
    };
    // The cases show the type chosen. 1.5 is Float. A 19-digit whole number is Integer. A 20-digit
    // value, or one with a fraction past double precision, is Decimal. The last three are the wide
    // ones.
    const Case cases[] = {
        {"1.5", Variant::Type::Float, false, 1.5},
        {"1234567890123456789", Variant::Type::Integer, true, 1234567890123456789.0},
        {"12345678901234567890.25", Variant::Type::Decimal, true, 12345678901234567890.25},
        {"-12345678901234567890", Variant::Type::Decimal, true, -12345678901234567890.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_FALSE(q.Eof());
        const Field& valor = q.FieldByName("VALOR");
        EXPECT_EQ(valor.AsDecimalText(), c.text);
        EXPECT_EQ(valor.AsString(), c.text);
        EXPECT_EQ(valor.AsVariant().VarType(), c.type);
        EXPECT_EQ(valor.IsWideNumber(), c.wide);
        EXPECT_DOUBLE_EQ(valor.AsFloat(), c.nearest);
        EXPECT_EQ(q.FieldByName("SOMA").AsDecimalText(), "0.3");
        // The exact 0.3 converts to the same double as the literal 0.3.
        EXPECT_EQ(q.FieldByName("SOMA").AsFloat(), 0.3);
        q.Next();
    }

    // Values written back through a field keep their digits too.
    q.First();
    q.Edit();
    q.FieldByName("VALOR").SetAsString("98765432109876543210.5");
    q.Post();
    EXPECT_EQ(q.FieldByName("VALOR").AsDecimalText(), "98765432109876543210.5");
    q.Next();
    q.Edit();
    // A Decimal set through SetValue keeps all 21 fractional digits when it is written.
    q.FieldByName("VALOR").SetValue(Variant(kdb::Decimal::parse("-0.000000000000000000123")));
    q.Post();
    EXPECT_EQ(scalar("select to_char(valor) from item where id = 1").toString(), "98765432109876543210.5");
    // The database's to_char drops the leading zero, hence "-.000…".
    EXPECT_EQ(scalar("select to_char(valor) from item where id = 2").toString(), "-.000000000000000000123");
}

TEST_F(QueryTest, DataSourceFollowsStateAndData) {
    Query q("Data_Base");
    q.CachedUpdates = true;
    q.UpdateObject = &upd;
    DataSource ds(&q);
    std::vector<DataSetState> states;
    int dataChanges = 0;
    std::vector<std::string> fieldChanges;
    // Records each state the source passes through.
    ds.OnStateChange = [&](DataSource& s) { states.push_back(s.State()); };
    DataSource::Observer observer;
    // Receives the changed field for a single-field change and null for a whole-record change.
    observer.dataChanged = [&](Field* f) {
        ++dataChanges;
        if (f)
            fieldChanges.push_back(f->FieldName());
    };
    const int id = ds.Subscribe(observer);
    openItems(q);
    q.Edit();
    q.FieldByName("NOME").SetAsString("x");
    q.Post();
    // Open brings Browse, Edit brings Edit, and Post returns to Browse.
    EXPECT_EQ(states,
              (std::vector<DataSetState>{DataSetState::Browse, DataSetState::Edit, DataSetState::Browse}));
    // The SetAsString is the only single-field change reported.
    EXPECT_EQ(fieldChanges, std::vector<std::string>{"NOME"});

    // Disabled controls hear nothing while the data set walks, then one change.
    q.DisableControls();
    const int before = dataChanges;
    for (q.First(); !q.Eof(); q.Next()) {
    }
    EXPECT_EQ(dataChanges, before);
    q.EnableControls();
    // EnableControls sends exactly one change for the whole walk.
    EXPECT_EQ(dataChanges, before + 1);

    // Only the observer is removed; OnStateChange still hears Close.
    ds.Unsubscribe(id);
    q.Close();
    EXPECT_EQ(states.back(), DataSetState::Inactive);
    EXPECT_EQ(ds.State(), DataSetState::Inactive);
}

TEST_F(QueryTest, TransactionStartReadsOpenCursorsToTheEnd) {
    Query q("Data_Base");
    openItems(q);
    // Only the first row has been read.
    EXPECT_EQ(q.FetchedCount(), 1);
    Database& db = q.GetDatabase();
    {
        TransactionGuard t(db);
        EXPECT_TRUE(db.InTransaction());
        // Starting a transaction reads the open cursor to its end before any change in the
        // transaction.
        EXPECT_EQ(q.FetchedCount(), 5);
        Query u("Data_Base");
        u.SQL().Add("delete from item");
        u.ExecSQL();
    } // rolled back
    EXPECT_FALSE(db.InTransaction());
    EXPECT_EQ(names(), "Alfa;beta;Gama;Delta;alfa;");
    // All 5 rows were read before the delete, so the query still counts them.
    EXPECT_EQ(q.RecordCount(), 5);
}

} // namespace
