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
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QVBoxLayout>

using namespace ui;

namespace {

class DataControls : public uitest::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        exec("CREATE TABLE recurso (id NUMBER PRIMARY KEY, nome VARCHAR2(40), tipo VARCHAR2(1), ativo "
             "VARCHAR2(1), "
             "id_api NUMBER, obs CLOB)");
        exec("CREATE TABLE api (id_api NUMBER PRIMARY KEY, nome_api VARCHAR2(40))");
        exec("INSERT INTO api VALUES (1, 'Nuvem')");
        exec("INSERT INTO api VALUES (2, 'Frete')");
        admin_->begin();
        for (int i = 1; i <= 600; ++i)
            exec("INSERT INTO recurso VALUES (" + std::to_string(i) + ", 'Recurso " + std::to_string(i) +
                 "', 'P', '" + (i % 3 == 0 ? "N" : "S") + "', 1, NULL)");
        admin_->commit();
        upd.ModifySQL.SetText(
            "update recurso set nome = :nome, tipo = :tipo, ativo = :ativo, id_api = :id_api, "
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

// A read that fails half-way ends the grid's rows there: the grid shows the rows read
// before it and stays whole, and the error reaches whoever opened the query or moves
// past those rows.
TEST_F(DataControls, GridShowsTheRowsBeforeAReadThatFails) {
    Window w;
    data::Query failing{"Data_Base"};
    data::DataSource source{nullptr};
    source.SetDataSet(&failing);
    w.grid->SetDataSource(&source);
    w.show();
    waitActive(w);
    // Within the first screen's rows: opening raises it.
    failing.SQL().Add("select id, 1 / (id - 50) as r from recurso");
    EXPECT_THROW(failing.Open(), kdb::Error);
    QApplication::processEvents();
    EXPECT_EQ(w.grid->model()->rowCount(), failing.FetchedCount());
    EXPECT_LE(failing.FetchedCount(), 49);
    failing.Close();
    // Further down: scrolling stops at it, and a move past the rows raises it.
    failing.SQL().Clear();
    failing.SQL().Add("select id, 1 / (id - 300) as r from recurso");
    failing.Open();
    // What the view does as it scrolls down.
    for (int i = 0; i < 20 && w.grid->model()->canFetchMore({}); ++i)
        w.grid->model()->fetchMore({});
    EXPECT_EQ(failing.FetchedCount(), 299);
    EXPECT_EQ(w.grid->model()->rowCount(), 299);
    EXPECT_THROW(failing.Last(), kdb::Error);
    failing.Close();
}

TEST_F(DataControls, GridColumnsColoursTitlesAndChecks) {
    Window w;
    DBGrid& g = *w.grid;
    g.AddColumn({.name = "colId", .fieldName = "ID", .title = "Código", .width = 50, .readOnly = true});
    g.AddColumn({.name = "colNome", .fieldName = "NOME", .title = "Nome", .width = 150});
    g.AddColumn({.name = "colAtivo",
                 .fieldName = "ATIVO",
                 .title = "Ativo",
                 .width = 40,
                 .kind = ColumnKind::CheckBox,
                 .checkedValue = "S",
                 .uncheckedValue = "N"});
    g.AddColumn({.name = "colObs", .fieldName = "OBS", .title = "Obs", .kind = ColumnKind::Memo});
    g.AddColumn({.name = "colApi", .fieldName = "ID_API", .title = "", .visible = false});
    g.OnCustomDrawCell = [](DBGrid& grid, int row, int, bool, CellStyle& style) {
        if (grid.CellValue(row, "ATIVO").AsString() == "N") {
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

// A check-box column that posts at once: a click on the box, or the space bar on the
// focused cell, stores the value and posts the row to the local copy.
TEST_F(DataControls, CheckBoxColumnPostsAtOnce) {
    Window w;
    DBGrid& g = *w.grid;
    g.AddColumn({.name = "colId", .fieldName = "ID", .title = "Id", .width = 50, .readOnly = true});
    g.AddColumn({.name = "colAtivo",
                 .fieldName = "ATIVO",
                 .title = "",
                 .width = 40,
                 .kind = ColumnKind::CheckBox,
                 .checkedValue = "S",
                 .uncheckedValue = "N",
                 .blankTitle = true,
                 .postImmediately = true});
    g.SetDataSource(&ds);
    q.Open();
    w.show();
    waitActive(w);

    auto boxCentre = [&](int row) {
        const QModelIndex cell = g.model()->index(row, 1);
        g.scrollTo(cell);
        QStyleOptionViewItem option;
        option.initFrom(g.viewport());
        option.rect = g.visualRect(cell);
        option.features |= QStyleOptionViewItem::HasCheckIndicator;
        return g.style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, &g).center();
    };

    // Row 3 is unchecked ('N'): a click checks it and the row is posted, not left in edit.
    QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, boxCentre(2));
    EXPECT_EQ(q.RecNo(), 3);
    EXPECT_EQ(q.State(), data::DataSetState::Browse);
    EXPECT_EQ(q.FieldByName("ATIVO").AsString(), "S");
    EXPECT_EQ(q.GetUpdateStatus(), data::UpdateStatus::Modified);
    EXPECT_EQ(g.model()->data(g.model()->index(2, 1), Qt::CheckStateRole).toInt(), Qt::Checked);

    // Space bar on the focused check cell of another row unchecks it, posted as well.
    g.setFocus();
    g.setCurrentIndex(g.model()->index(0, 1));
    ASSERT_EQ(q.RecNo(), 1);
    QTest::keyClick(g.viewport(), Qt::Key_Space);
    EXPECT_EQ(q.State(), data::DataSetState::Browse);
    EXPECT_EQ(q.FieldByName("ATIVO").AsString(), "N");
    EXPECT_EQ(q.GetUpdateStatus(), data::UpdateStatus::Modified);

    // Both stay in the local copy until applied; the database still has the old values.
    EXPECT_EQ(column("select ativo from recurso where id in (1, 3) order by id"), "S;N;");
    q.ApplyUpdates();
    q.CommitUpdates();
    EXPECT_EQ(column("select ativo from recurso where id in (1, 3) order by id"), "N;S;");

    // Without the setting the row stays in edit until it is left.
    g.FindColumn("colAtivo")->postImmediately = false;
    g.setCurrentIndex(g.model()->index(4, 1));
    QTest::keyClick(g.viewport(), Qt::Key_Space);
    EXPECT_EQ(q.State(), data::DataSetState::Edit);
    EXPECT_EQ(g.model()->headerData(1, Qt::Horizontal).toString(), "");
}

// The detail level finds the master row's details through its index: it follows the
// master, and stays right when the detail query is read again or its rows change.
TEST_F(DataControls, DetailLevelFollowsTheMasterThroughReopensAndRowChanges) {
    exec("CREATE TABLE item (id NUMBER, id_recurso NUMBER, texto VARCHAR2(20))");
    const std::vector<std::pair<int, int>> rows = {{1, 1}, {2, 2}, {3, 2}, {4, 3}, {5, 2}, {6, 1}};
    for (auto [id, owner] : rows)
        exec("INSERT INTO item VALUES (" + std::to_string(id) + ", " + std::to_string(owner) + ", 't" +
             std::to_string(id) + "')");
    data::UpdateSQL itemUpd;
    data::Query items("Data_Base");
    items.SQL().Add("select id, id_recurso, texto from item");
    items.SQL().Add(" where id <= :ultimo");
    items.SQL().Add(" order by id");
    items.ParamByName("ultimo").SetAsInteger(100);
    items.CachedUpdates = true;
    items.UpdateObject = &itemUpd;
    data::DataSource itemSource(&items);
    Window w;
    w.grid->SetDataSource(&ds);
    DBGrid* detail = w.grid->AddLevel("lvl_item", &itemSource, "ID", "ID_RECURSO");
    q.Open();
    items.Open();

    auto shown = [&] {
        std::string out;
        for (int r = 0; r < detail->FetchedRows(); ++r)
            out += detail->CellText(r, 0).toStdString() + ";";
        return out;
    };
    struct Step {
        int master;
        const char* details;
    };
    auto follows = [&](const std::vector<Step>& steps, const char* when) {
        for (const Step& s : steps) {
            q.SetRecNo(s.master);
            EXPECT_EQ(shown(), s.details) << when << ", master " << s.master;
        }
    };
    follows({{1, "1;6;"}, {2, "2;3;5;"}, {3, "4;"}, {4, ""}, {2, "2;3;5;"}}, "first opening");

    // Read again with other rows, while the master stays on row 2.
    items.Close();
    items.ParamByName("ultimo").SetAsInteger(3);
    items.Open();
    EXPECT_EQ(shown(), "2;3;");
    follows({{1, "1;"}, {3, ""}}, "after reopen");

    // Read again with controls disabled: no state change is announced.
    items.DisableControls();
    items.Close();
    items.ParamByName("ultimo").SetAsInteger(100);
    items.Open();
    items.EnableControls();
    follows({{1, "1;6;"}, {3, "4;"}}, "after a silent reopen");

    // A new detail row of master 3, then one deleted from master 1.
    items.Append();
    items.FieldByName("ID").SetAsInteger(7);
    items.FieldByName("ID_RECURSO").SetAsInteger(3);
    items.Post();
    EXPECT_EQ(shown(), "4;7;");
    items.Locate("ID", data::Variant(1));
    items.Delete();
    follows({{1, "6;"}, {3, "4;7;"}, {2, "2;3;5;"}}, "after insert and delete");

    // Moving a detail row to another master by editing its link value.
    items.Locate("ID", data::Variant(5));
    items.Edit();
    items.FieldByName("ID_RECURSO").SetAsInteger(1);
    items.Post();
    follows({{2, "2;3;"}, {1, "5;6;"}}, "after an edited link");

    // Cancelled updates bring back the rows as read.
    items.CancelUpdates();
    follows({{1, "1;6;"}, {2, "2;3;5;"}, {3, "4;"}}, "after cancelled updates");

    // Another detail source for the level: its own rows, not those indexed before.
    data::Query later("Data_Base");
    later.SQL().Add("select id, id_recurso, texto from item where id >= 5 order by id");
    data::DataSource laterSource(&later);
    later.Open();
    detail->SetDataSource(&laterSource);
    follows({{1, "6;"}, {2, "5;"}, {3, ""}}, "on another source");
    detail->SetDataSource(&itemSource);
}

// Controls forget a data source that goes away before them: they show nothing and
// neither they nor their destructors touch it again.
TEST_F(DataControls, EditAndMemoRunTheirExitOnlyWhenTheFocusMovesWithinTheWindow) {
    Window w;
    w.other->SetDataSource(&ds);
    w.other->SetDataField("NOME");
    q.Open();
    w.show();
    waitActive(w);
    struct Caso {
        const char* controle;
        QWidget* widget;
        NotifyEvent* onExit;
    };
    const Caso casos[] = {{"DBEdit", w.edit, &w.edit->OnExit}, {"DBMemo", w.memo, &w.memo->OnExit}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.controle);
        int saidas = 0;
        *c.onExit = [&](QObject*) { ++saidas; };
        c.widget->setFocus();
        w.other->setFocus();
        EXPECT_EQ(saidas, 1);

        // Another window taking the focus is no exit.
        c.widget->setFocus();
        Form outra;
        outra.show();
        outra.activateWindow();
        waitActive(outra);
        EXPECT_EQ(saidas, 1);
        outra.hide();
        w.activateWindow();
        waitActive(w);
        *c.onExit = nullptr;
    }

    // Text the field refuses stays selected for the user to correct, and is no exit.
    w.memo->SetDataSource(&ds);
    w.memo->SetDataField("ID_API");
    int saidas = 0;
    w.memo->OnExit = [&](QObject*) { ++saidas; };
    DialogScript boxes;
    w.memo->setFocus();
    w.memo->selectAll();
    QTest::keyClicks(w.memo, "abc");
    w.other->setFocus();
    EXPECT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(saidas, 0);
    EXPECT_EQ(w.memo->textCursor().selectedText(), "abc");
    q.Cancel();
}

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
