// The rows a query holds: values of every kind and size read back as they were
// written, edits that shrink or grow texts, rows beyond the first storage block, and
// cached inserts and deletes with their bookmarks and their undoing.
#include "fixture.h"

#include "platform/data/error.h"
#include "platform/data/query.h"

using namespace data;

namespace {

class RowsTest : public datatest::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        exec("CREATE TABLE doc (id NUMBER(10) PRIMARY KEY, nome VARCHAR2(40), texto CLOB, dado BLOB, quando "
             "DATE)");
        upd.ModifySQL.SetText("update doc set nome = :nome, texto = :texto, dado = :dado where id = :OLD_id");
        upd.InsertSQL.SetText("insert into doc (id, nome) values (:id, :nome)");
        upd.DeleteSQL.SetText("delete from doc where id = :OLD_id");
    }

    void insert(int id, const std::string& nome, const std::string& texto = "", const kdb::Blob& dado = {}) {
        admin_->execute(
            "insert into doc (id, nome, texto, dado, quando) values (:id, :nome, :texto, :dado, :quando)",
            {{"id", kdb::Value(id)},
             {"nome", kdb::Value(nome)},
             {"texto", kdb::Value(texto)},
             {"dado", dado.empty() ? kdb::Value() : kdb::Value(dado)},
             {"quando", kdb::Value::date(45000 + id)}});
    }

    void open(Query& q, bool cached = false) {
        q.CachedUpdates = cached;
        q.UpdateObject = &upd;
        q.SQL().Add("select id, nome, texto, dado, quando from doc order by id");
        q.Open();
    }

    static std::string ids(Query& q) {
        std::string out;
        for (q.First(); !q.Eof(); q.Next())
            out += q.FieldByName("ID").AsString() + ";";
        return out;
    }

    UpdateSQL upd;
};

TEST_F(RowsTest, ValuesOfEverySizeReadBackAndEditInPlace) {
    // Texts up to 14 bytes sit in the cell, longer ones in the text arena, very long
    // ones on their own.
    const std::string sizes[] = {"a", std::string(14, 'b'), std::string(15, 'c'), std::string(40, 'd')};
    const std::string bigText(20000, 'x');
    const kdb::Blob blob = {0, 1, 2, 255, 0};
    for (int i = 0; i < 4; ++i)
        insert(i + 1, sizes[i], i == 3 ? bigText : sizes[i], i == 2 ? blob : kdb::Blob{});

    Query q("Data_Base");
    open(q, true);
    for (int i = 0; i < 4; ++i, q.Next()) {
        EXPECT_EQ(q.FieldByName("NOME").AsString(), sizes[i]) << i;
        EXPECT_EQ(q.FieldByName("NOME").Raw(), kdb::Value(sizes[i])) << i;
        EXPECT_EQ(q.FieldByName("TEXTO").AsString(), i == 3 ? bigText : sizes[i]) << i;
        EXPECT_EQ(q.FieldByName("DADO").IsNull(), i != 2) << i;
        EXPECT_EQ(q.FieldByName("QUANDO").AsDateTime(), 45001 + i) << i;
        EXPECT_EQ(q.Cell(i, 1), kdb::Value(sizes[i])) << i;
    }
    q.Locate("ID", Variant(3));
    EXPECT_EQ(q.FieldByName("DADO").AsVariant().AsBlob(), blob);

    // Rewriting the same rows with shorter, longer and different kinds of values.
    struct Edit {
        int id;
        std::string nome, texto;
        kdb::Blob dado;
    };
    const Edit edits[] = {
        {4, std::string(20, 'e'), "curto", {}},              // long text shrinks; big text becomes short
        {3, std::string(39, 'f'), bigText + "y", {9, 9}},    // long text grows; blob replaced
        {1, std::string(16, 'g'), std::string(15, 'h'), {}}, // short text becomes long
    };
    for (const Edit& e : edits) {
        ASSERT_TRUE(q.Locate("ID", Variant(e.id)));
        q.Edit();
        q.FieldByName("NOME").SetAsString(e.nome);
        q.FieldByName("TEXTO").SetAsString(e.texto);
        if (e.dado.empty())
            q.FieldByName("DADO").Clear();
        else
            q.FieldByName("DADO").SetAsBlob(e.dado);
        q.Post();
    }
    for (const Edit& e : edits) {
        ASSERT_TRUE(q.Locate("ID", Variant(e.id)));
        EXPECT_EQ(q.FieldByName("NOME").AsString(), e.nome) << e.id;
        EXPECT_EQ(q.FieldByName("TEXTO").AsString(), e.texto) << e.id;
        EXPECT_EQ(q.FieldByName("DADO").IsNull(), e.dado.empty()) << e.id;
        EXPECT_EQ(q.FieldByName("NOME").OldValue().AsString(), sizes[e.id - 1]) << e.id;
        EXPECT_EQ(q.FieldByName("TEXTO").OldValue().AsString(), e.id == 4 ? bigText : sizes[e.id - 1]);
    }
    // A second edit of a changed row keeps the values as read for :OLD_.
    q.Locate("ID", Variant(4));
    q.Edit();
    q.FieldByName("NOME").SetAsString("z");
    q.Post();
    EXPECT_EQ(q.FieldByName("NOME").OldValue().AsString(), sizes[3]);

    q.ApplyUpdates();
    q.CommitUpdates();
    EXPECT_EQ(scalar("select texto from doc where id = 3").toString(), bigText + "y");
    EXPECT_EQ(scalar("select dado from doc where id = 3").blob(), (kdb::Blob{9, 9}));
    EXPECT_EQ(scalar("select nome from doc where id = 4").toString(), "z");
    EXPECT_TRUE(scalar("select dado from doc where id = 4").isNull());
}

TEST_F(RowsTest, RowsBeyondTheFirstBlocksKeepTheirValues) {
    constexpr int kRows = 1500; // five columns of 16 bytes: 512 rows a block
    admin_->begin();
    for (int i = 1; i <= kRows; ++i)
        insert(i, (i % 3 ? "nome " : "um nome bem mais comprido ") + std::to_string(i));
    admin_->commit();

    Query q("Data_Base");
    open(q);
    long long sum = 0;
    int count = 0;
    bool textsRight = true;
    for (; !q.Eof(); q.Next()) {
        const long long id = q.FieldByName("ID").AsInteger();
        sum += id;
        ++count;
        textsRight = textsRight && q.FieldByName("NOME").AsString() ==
                                       (id % 3 ? "nome " : "um nome bem mais comprido ") + std::to_string(id);
    }
    EXPECT_EQ(count, kRows);
    EXPECT_EQ(sum, static_cast<long long>(kRows) * (kRows + 1) / 2);
    EXPECT_TRUE(textsRight);
    EXPECT_EQ(q.RecordCount(), kRows);

    ASSERT_TRUE(q.Locate("NOME", Variant("UM NOME BEM MAIS COMPRIDO 1200"), {true, false}));
    EXPECT_EQ(q.RecNo(), 1200);
    ASSERT_TRUE(q.Locate("ID", Variant(513)));
    const Bookmark mark = q.GetBookmark();
    q.Prior();
    EXPECT_EQ(q.FieldByName("ID").AsInteger(), 512);
    q.SetRecNo(1025);
    EXPECT_EQ(q.FieldByName("ID").AsInteger(), 1025);
    q.GotoBookmark(mark);
    EXPECT_EQ(q.FieldByName("ID").AsInteger(), 513);

    // Reopening starts afresh: a bookmark of the last opening matches no row.
    q.Close();
    q.Open();
    EXPECT_FALSE(q.BookmarkValid(mark));
    EXPECT_THROW(q.GotoBookmark(mark), Error);
}

TEST_F(RowsTest, CachedInsertsAndDeletesMoveRowsAndCancelPutsThemBack) {
    for (int i = 1; i <= 5; ++i)
        insert(i, "nome " + std::to_string(i));
    Query q("Data_Base");
    open(q, true);
    ASSERT_TRUE(q.Locate("ID", Variant(4)));
    const Bookmark four = q.GetBookmark();
    q.First();
    q.Next();
    const Bookmark two = q.GetBookmark();
    q.Delete(); // the row after it takes its place
    EXPECT_EQ(q.FieldByName("ID").AsInteger(), 3);
    EXPECT_FALSE(q.BookmarkValid(two));
    q.Delete();
    EXPECT_EQ(q.FieldByName("ID").AsInteger(), 4);
    q.First();
    q.Insert();
    q.FieldByName("ID").SetAsInteger(10);
    q.Post();
    q.Append();
    q.FieldByName("ID").SetAsInteger(11);
    q.Post();
    q.Insert(); // never posted: it goes on Cancel
    q.Cancel();
    ASSERT_TRUE(q.Locate("ID", Variant(5)));
    q.Delete();
    EXPECT_EQ(q.FieldByName("ID").AsInteger(), 11);
    q.Locate("ID", Variant(10));
    EXPECT_EQ(q.GetUpdateStatus(), UpdateStatus::Inserted);
    EXPECT_TRUE(q.FieldByName("ID").OldValue().IsNull());
    EXPECT_EQ(ids(q), "10;1;4;11;");

    ASSERT_TRUE(q.BookmarkValid(four));
    q.GotoBookmark(four);
    EXPECT_EQ(q.RecNo(), 3);

    // An inserted row deleted again was never written and leaves nothing to apply.
    q.Locate("ID", Variant(11));
    q.Delete();
    EXPECT_EQ(ids(q), "10;1;4;");

    q.GotoBookmark(four);
    q.CancelUpdates();
    EXPECT_FALSE(q.UpdatesPending());
    EXPECT_EQ(q.FieldByName("ID").AsInteger(), 4) << "the current row stays current";
    EXPECT_EQ(ids(q), "1;2;3;4;5;");
    EXPECT_TRUE(q.BookmarkValid(two));
    q.GotoBookmark(two);
    EXPECT_EQ(q.FieldByName("NOME").AsString(), "nome 2");
}

} // namespace
