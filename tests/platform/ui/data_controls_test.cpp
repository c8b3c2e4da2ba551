// Data-aware controls and the grid against the real engine and data layer.
#include "engine_fixture.h"

#include "platform/data/data_source.h"
#include "platform/data/query.h"
#include "platform/ui/dbcontrols.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/form.h"
#include "platform/ui/grid.h"
#include "platform/ui/testing.h"

#include <QHeaderView>
#include <QTest>
#include <QVBoxLayout>

using namespace ui;

namespace {

class DataControls : public uitest::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        exec("CREATE TABLE recurso (id NUMBER PRIMARY KEY, nome VARCHAR2(40), tipo VARCHAR2(1), ativo VARCHAR2(1), "
             "id_api NUMBER, obs CLOB)");
        exec("CREATE TABLE api (id_api NUMBER PRIMARY KEY, nome_api VARCHAR2(40))");
        exec("INSERT INTO api VALUES (1, 'Nuvem')");
        exec("INSERT INTO api VALUES (2, 'Frete')");
        admin_->begin();
        for (int i = 1; i <= 600; ++i)
            exec("INSERT INTO recurso VALUES (" + std::to_string(i) + ", 'Recurso " + std::to_string(i) + "', 'P', '" +
                 (i % 3 == 0 ? "N" : "S") + "', 1, NULL)");
        admin_->commit();
        upd.ModifySQL.SetText("update recurso set nome = :nome, tipo = :tipo, ativo = :ativo, id_api = :id_api, "
                              "obs = :obs where id = :OLD_id");
        q.SQL().Add("select id, nome, tipo, ativo, id_api, obs");
        q.SQL().Add("  from recurso");
        q.SQL().Add(" order by id");
        q.CachedUpdates = true;
        q.UpdateObject = &upd;
        ds.SetDataSet(&q);
    }
    void TearDown() override {
        q.Close();
        EngineFixture::TearDown();
    }

    void save() {
        q.Post();
        q.ApplyUpdates();
        q.CommitUpdates();
    }

    data::UpdateSQL upd;
    data::Query q{"Data_Base"};
    data::DataSource ds{nullptr};
};

// A window holding the controls under test.
struct Window : Form {
    Window() {
        auto* layout = new QVBoxLayout(this);
        edit = new DBEdit(this);
        other = new DBEdit(this);
        check = new DBCheckBox(this);
        combo = new DBComboBox(this);
        lookup = new DBLookupComboBox(this);
        memo = new DBMemo(this);
        grid = new DBGrid(this);
        for (QWidget* w : std::initializer_list<QWidget*>{edit, other, check, combo, lookup, memo, grid})
            layout->addWidget(w);
        resize(500, 400);
    }
    DBEdit *edit, *other;
    DBCheckBox* check;
    DBComboBox* combo;
    DBLookupComboBox* lookup;
    DBMemo* memo;
    DBGrid* grid;
};

} // namespace

TEST_F(DataControls, ControlsStoreWhatTheUserEntersInTheirFields) {
    data::Query apis("Data_Base");
    data::DataSource apiSource(&apis);
    Window w;
    w.edit->SetDataSource(&ds);
    w.edit->SetDataField("NOME");
    w.other->SetDataSource(&ds);
    w.other->SetDataField("ID");
    w.check->SetDataSource(&ds);
    w.check->SetDataField("ATIVO");
    w.check->ValueChecked = "S";
    w.check->ValueUnchecked = "N";
    w.combo->SetDataSource(&ds);
    w.combo->SetDataField("TIPO");
    w.combo->SetItems({"Procedure", "Rest", "Soap"}, {"P", "R", "S"});
    apis.SQL().Add("select id_api, nome_api from api order by id_api");
    w.lookup->SetDataSource(&ds);
    w.lookup->SetDataField("ID_API");
    w.lookup->SetListSource(&apiSource, "ID_API", "NOME_API");
    w.memo->SetDataSource(&ds);
    w.memo->SetDataField("OBS");
    apis.Open();
    q.Open();
    w.show();
    waitActive(w);

    // What the first row holds is shown.
    EXPECT_EQ(w.edit->text(), "Recurso 1");
    EXPECT_TRUE(w.check->isChecked());
    EXPECT_EQ(w.combo->currentText(), "Procedure");
    EXPECT_EQ(w.lookup->currentText(), "Nuvem");

    // Typing edits the row; the text reaches the field when the focus leaves.
    w.edit->setFocus();
    w.edit->selectAll();
    QTest::keyClicks(w.edit, "Envio de gado");
    EXPECT_EQ(q.State(), data::DataSetState::Edit);
    EXPECT_EQ(q.FieldByName("NOME").AsString(), "Recurso 1");
    w.other->setFocus();
    EXPECT_EQ(q.FieldByName("NOME").AsString(), "Envio de gado");

    QTest::mouseClick(w.check, Qt::LeftButton, {}, QPoint(6, w.check->height() / 2));
    EXPECT_EQ(q.FieldByName("ATIVO").AsString(), "N");
    w.combo->setCurrentIndex(1);
    emit w.combo->activated(1);
    EXPECT_EQ(q.FieldByName("TIPO").AsString(), "R");
    w.lookup->setCurrentIndex(1);
    emit w.lookup->activated(1);
    EXPECT_EQ(q.FieldByName("ID_API").AsInteger(), 2);
    w.memo->setFocus();
    QTest::keyClicks(w.memo, "linha");
    // Text still pending in a control is stored before the post.
    save();
    EXPECT_EQ(column("select nome || '/' || tipo || '/' || ativo || '/' || id_api || '/' || obs from recurso "
                     "where id = 1"),
              "Envio de gado/R/N/2/linha;");

    // Moving shows the next row; a cancelled edit shows the old value again.
    q.Next();
    EXPECT_EQ(w.edit->text(), "Recurso 2");
    w.edit->setFocus();
    QTest::keyClicks(w.edit, "x");
    q.Cancel();
    EXPECT_EQ(w.edit->text(), "Recurso 2");
}

TEST_F(DataControls, GridReadsRowsInChunksAndFollowsTheCurrentRow) {
    Window w;
    w.grid->SetDataSource(&ds);
    q.Open();
    w.show();
    waitActive(w);
    QApplication::processEvents();
    // The first screen does not read the whole result.
    EXPECT_FALSE(q.AllFetched());
    EXPECT_LT(q.FetchedCount(), 600);
    EXPECT_EQ(w.grid->FetchedRows(), q.FetchedCount());
    const int before = q.FetchedCount();
    w.grid->scrollToBottom();
    QApplication::processEvents();
    EXPECT_GT(q.FetchedCount(), before);

    // A click moves the query; a move of the query moves the grid.
    QModelIndex cell = w.grid->model()->index(3, 1);
    w.grid->scrollTo(cell);
    QTest::mouseClick(w.grid->viewport(), Qt::LeftButton, {}, w.grid->visualRect(cell).center());
    EXPECT_EQ(q.RecNo(), 4);
    EXPECT_EQ(w.grid->model()->headerData(3, Qt::Vertical).toString(), QString::fromUtf8("\u25B6"));
    q.Next();
    EXPECT_EQ(w.grid->currentIndex().row(), 4);

    // Controls disabled: the grid stays where it was until they are enabled again.
    q.DisableControls();
    q.MoveBy(10);
    EXPECT_EQ(w.grid->currentIndex().row(), 4);
    q.EnableControls();
    EXPECT_EQ(w.grid->currentIndex().row(), 14);

    // Moving far past what was read makes the grid catch up.
    q.Last();
    EXPECT_EQ(w.grid->FetchedRows(), 600);
    EXPECT_EQ(w.grid->currentIndex().row(), 599);
}

TEST_F(DataControls, GridColumnsColoursTitlesAndChecks) {
    Window w;
    DBGrid& g = *w.grid;
    g.AddColumn({.name = "colId", .fieldName = "ID", .title = "Código", .width = 50, .readOnly = true});
    g.AddColumn({.name = "colNome", .fieldName = "NOME", .title = "Nome", .width = 150});
    g.AddColumn({.name = "colAtivo", .fieldName = "ATIVO", .title = "Ativo", .width = 40,
                 .kind = ColumnKind::CheckBox, .checkedValue = "S", .uncheckedValue = "N"});
    g.AddColumn({.name = "colObs", .fieldName = "OBS", .title = "Obs", .kind = ColumnKind::Memo});
    g.AddColumn({.name = "colApi", .fieldName = "ID_API", .title = "", .visible = false});
    g.OnCustomDrawCell = [](DBGrid& grid, int row, int, bool, CellStyle& style) {
        if (grid.CellValue(row, "ATIVO").toString() == "N") {
            style.background = QColor(0xFF, 0xAE, 0xAE);
            style.text = Qt::black;
        }
    };
    std::vector<int> clicked;
    g.OnTitleClick = [&](DBGrid& grid, int column) {
        clicked.push_back(column);
        grid.SetSortIndicator(column, Qt::DescendingOrder);
    };
    g.SetDataSource(&ds);
    q.Open();
    w.show();
    waitActive(w);

    auto* model = g.model();
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), "Código");
    EXPECT_EQ(g.columnWidth(1), 150);
    EXPECT_TRUE(g.isColumnHidden(4));
    EXPECT_FALSE(model->flags(model->index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_TRUE(model->flags(model->index(0, 1)) & Qt::ItemIsEditable);
    EXPECT_EQ(model->data(model->index(0, 2), Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(model->data(model->index(2, 2), Qt::CheckStateRole).toInt(), Qt::Unchecked);

    // Row 3 (ATIVO = 'N') is painted in the callback's colour, row 1 is not.
    QImage shot = g.viewport()->grab().toImage();
    auto pixel = [&](int row) {
        QRect r = g.visualRect(model->index(row, 1));
        return shot.pixelColor(r.right() - 3, r.center().y());
    };
    EXPECT_EQ(pixel(2), QColor(0xFF, 0xAE, 0xAE));
    EXPECT_NE(pixel(0), QColor(0xFF, 0xAE, 0xAE));

    // A title click reaches the owner, who alone sets the indicator.
    QHeaderView* header = g.horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(1) + 5, header->height() / 2));
    ASSERT_EQ(clicked, std::vector<int>({1}));
    EXPECT_EQ(g.SortColumn(), 1);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);

    // A check-box cell stores its values; a read-only grid refuses edits.
    model->setData(model->index(0, 2), Qt::Unchecked, Qt::CheckStateRole);
    EXPECT_EQ(q.FieldByName("ATIVO").AsString(), "N");
    save();
    EXPECT_EQ(column("select ativo from recurso where id = 1"), "N;");
    g.SetReadOnly(true);
    EXPECT_FALSE(model->flags(model->index(0, 1)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model->flags(model->index(0, 2)) & Qt::ItemIsUserCheckable);
}

TEST_F(DataControls, DetailLevelShowsTheRowsOfTheMasterRow) {
    exec("CREATE TABLE item (id NUMBER, id_recurso NUMBER, texto VARCHAR2(20))");
    exec("INSERT INTO item VALUES (1, 1, 'a')");
    exec("INSERT INTO item VALUES (2, 2, 'b')");
    exec("INSERT INTO item VALUES (3, 2, 'c')");
    data::Query items("Data_Base");
    items.SQL().Add("select id, id_recurso, texto from item order by id");
    data::DataSource itemSource(&items);
    Window w;
    w.grid->SetDataSource(&ds);
    DBGrid* detail = w.grid->AddLevel("lvl_item", &itemSource, "ID", "ID_RECURSO");
    q.Open();
    items.Open();
    EXPECT_EQ(detail->FetchedRows(), 1);
    q.Next();
    ASSERT_EQ(detail->FetchedRows(), 2);
    EXPECT_EQ(detail->CellText(1, 2), "c");
    EXPECT_EQ(detail->SourceRow(1), 2);
    EXPECT_EQ(w.grid->Level("lvl_item"), detail);
}

// Controls forget a data source that goes away before them: they show nothing and
// neither they nor their destructors touch it again.
TEST_F(DataControls, ControlsForgetADataSourceThatIsDestroyed) {
    data::Query apis("Data_Base");
    apis.SQL().Add("select id_api, nome_api from api order by id_api");
    auto source = std::make_unique<data::DataSource>(&q);
    auto apiSource = std::make_unique<data::DataSource>(&apis);
    auto w = std::make_unique<Window>();
    w->edit->SetDataSource(source.get());
    w->edit->SetDataField("NOME");
    w->lookup->SetDataSource(source.get());
    w->lookup->SetDataField("ID_API");
    w->lookup->SetListSource(apiSource.get(), "ID_API", "NOME_API");
    w->grid->SetDataSource(source.get());
    apis.Open();
    q.Open();
    ASSERT_EQ(w->edit->text(), "Recurso 1");
    ASSERT_EQ(w->lookup->count(), 2);
    ASSERT_GT(w->grid->FetchedRows(), 0);

    source.reset();
    apiSource.reset();
    EXPECT_EQ(w->edit->text(), "");
    EXPECT_EQ(w->lookup->count(), 0);
    EXPECT_EQ(w->grid->FetchedRows(), 0);
    EXPECT_EQ(w->grid->DataSet(), nullptr);
    q.Next(); // nobody listens any more
    w.reset();
}
