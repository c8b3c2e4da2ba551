// Lookup dialogs against the real engine: searches with bound values, sorting, picking
// and cancelling, the single-match pick, and screenshots of an editor and a dialog.
#include "forms_fixture.h"

#include "forms/C_DetailGrid5.h"
#include "forms/C_PesquisaGlobal.h"
#include "forms/C_PesquisaGlobal2.h"
#include "forms/C_PesquisaGlobal5.h"
#include "forms/C_PesquisaGlobal5Report.h"
#include "platform/ui/dbcontrols.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/testing.h"

#include <QApplication>
#include <QFormLayout>
#include <QHeaderView>
#include <QTest>

using namespace ui;

namespace {
// Where keys typed now go: the focused control, or the window itself.
QWidget* focused(QWidget& window) {
    QWidget* w = QApplication::focusWidget();
    // With no focused control, keys go to the window itself, so Escape still reaches the dialog.
    return w != nullptr ? w : &window;
}
} // namespace

namespace {

// The expectations assume a recurso table of six rows whose ids 1 to 6 are, in query order, "Envio
// de gado", "Abate", "Pesagem", "D'Avila", "' OR 1=1 --" and "Romaneio"; every returned codigo
// below follows from that.
class LookupTest : public formstest::FormsFixture {
protected:
    // codigo lands in grid column 0 and nome in column 1, which is why listed() reads column 1 by
    // default.
    static constexpr const char* kSql = "select id codigo, nome from recurso";

    // The names the dialog lists now, from the grid column that shows them.
    static QStringList listed(TF_PesquisaBase& d, int column = 1) {
        QStringList out;
        for (int r = 0; r < d.DBGrid1->FetchedRows(); ++r)
            out << d.DBGrid1->CellText(r, column);
        return out;
    }
};

// Clicks 4 pixels right of the section's start and 5 down, in header viewport coordinates, so the
// section must be scrolled into view.
void clickTitle(DBGrid& grid, int column) {
    QHeaderView* h = grid.horizontalHeader();
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(column) + 4, 5));
}

// The field is cleared first so each call searches for this word alone; F3 then runs the search.
void search(TF_PesquisaBase& d, const QString& word) {
    d.Word_Search->setFocus();
    d.Word_Search->clear();
    QTest::keyClicks(d.Word_Search, word);
    QTest::keyClick(d.Word_Search, Qt::Key_F3);
}

} // namespace

TEST_F(LookupTest, SearchWordsAreBoundValuesNeverSql) {
    auto* dialog = CreateForm<TF_PesquisaGlobal2>();
    // Each case pairs an operator chosen in ComboBox2 with a word and the names expected; words
    // carrying quotes and SQL only ever match rows holding that text, and the empty word lists
    // every row.
    struct Case {
        const char* word;
        const char* op; // operator
        QStringList names;
    } cases[] = {
        {"' OR 1=1 --", "=", {"' OR 1=1 --"}},
        {"'", "Contendo", {"D'Avila", "' OR 1=1 --"}},
        {"d'a", "Iniciado", {"D'Avila"}},
        {"AGEM", "Finalizado", {"Pesagem"}},
        {"x' OR 'a'='a", "Contendo", {}},
        {"", "Contendo", {"Envio de gado", "Abate", "Pesagem", "D'Avila", "' OR 1=1 --", "Romaneio"}},
    };
    ModalScript modal;
    modal.Then([&](Form&) {
        // The dialog opens with focus in the search field and NOME chosen as the field searched.
        EXPECT_EQ(QApplication::focusWidget(), dialog->Word_Search);
        EXPECT_EQ(dialog->ComboBox1->currentText(), "NOME");
        for (const auto& c : cases) {
            dialog->ComboBox2->setCurrentText(c.op);
            search(*dialog, c.word);
            EXPECT_EQ(listed(*dialog), c.names) << c.word;
        }
        // Searching twice left one search line; a title click keeps it and orders.
        const auto& lines = dialog->Query.SQL().Lines();
        // Six searches ran, yet only one line of the statement starts with "WHERE ": each search
        // replaces the previous condition.
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& l) { return l.rfind("WHERE ", 0) == 0; }),
                  1);
        // Escape closes the dialog without a pick, so Open returns null.
        QTest::keyClick(focused(*dialog), Qt::Key_Escape);
    });
    EXPECT_TRUE(dialog->Open(kSql, 1, 2, 1, pgWordSearch).isNull());
    // Still six rows after every search, so none of the words changed the table.
    EXPECT_EQ(column("select count(*) from recurso"), "6;");
    delete dialog;
}

TEST_F(LookupTest, TitleClickAfterSearchKeepsTheSearchAndEnterPicks) {
    auto* dialog = CreateForm<TF_PesquisaGlobal2>();
    ModalScript modal;
    modal.Then([&](Form&) {
        dialog->ComboBox2->setCurrentText("Contendo");
        search(*dialog, "a");
        clickTitle(*dialog->DBGrid1, 1);
        // "a" leaves five names, now sorted by NOME, and the statement ends with the order line.
        EXPECT_EQ(listed(*dialog), QStringList({"Abate", "D'Avila", "Envio de gado", "Pesagem", "Romaneio"}));
        EXPECT_EQ(dialog->Query.SQL().Lines().back(), "ORDER BY \"NOME\"");
        // A search on the ordered list replaces the search line and keeps the order.
        search(*dialog, "e");
        EXPECT_EQ(listed(*dialog), QStringList({"Abate", "Envio de gado", "Pesagem", "Romaneio"}));
        // Enter in the grid picks the current row.
        dialog->DBGrid1->setFocus();
        // Locate makes Pesagem current; its codigo, 3, is what Open returns.
        dialog->Query.Locate("NOME", data::Variant("Pesagem"));
        QTest::keyClick(dialog->DBGrid1, Qt::Key_Return);
    });
    data::Variant picked = dialog->Open(kSql, 1, 2, 1, pgWordSearch);
    EXPECT_EQ(picked.toInteger(), 3);
    // Open closes the query before returning.
    EXPECT_FALSE(dialog->Query.Active());
    EXPECT_EQ(column("select count(*) from recurso"), "6;");

    // Case mode: exact case finds nothing for a lower-case word.
    modal.Then([&](Form&) {
        // In exact-case mode "abate" misses "Abate"; in the lower-case mode "ABATE" finds it.
        dialog->RadioIdentico->setChecked(true);
        dialog->ComboBox2->setCurrentText("Contendo");
        search(*dialog, "abate");
        EXPECT_TRUE(listed(*dialog).isEmpty());
        dialog->RadioMinuscula->setChecked(true);
        search(*dialog, "ABATE");
        EXPECT_EQ(listed(*dialog), QStringList({"Abate"}));
        QTest::keyClick(focused(*dialog), Qt::Key_Escape);
    });
    EXPECT_TRUE(dialog->Open(kSql, 1, 2, 1, pgWordSearch).isNull());
    Application::Instance().Own(dialog);
    Application::Instance().Release(dialog);
}

TEST_F(LookupTest, SingleStyleHasNoSearch) {
    TF_PesquisaGlobal2 dialog;
    ModalScript modal;
    modal.Then([&](Form&) {
        // The single style hides the search panel, and F3 neither searches nor refetches: the row
        // count stays the same.
        EXPECT_FALSE(dialog.Panel1->isVisible());
        const int rows = dialog.DBGrid1->FetchedRows();
        QTest::keyClick(dialog.DBGrid1, Qt::Key_F3);
        EXPECT_EQ(dialog.DBGrid1->FetchedRows(), rows);
        QTest::mouseClick(dialog.B_Cancela, Qt::LeftButton);
    });
    EXPECT_TRUE(dialog.Open(kSql, 2, 1, 1, pgSingle).isNull());
    // Cancelling returns null and leaves no modal window open.
    EXPECT_EQ(modal.LeftOpen(), 0);
}

TEST_F(LookupTest, GridVariantPicksASingleMatchAndHidesRowIds) {
    TF_PesquisaGlobal5 dialog;
    ModalScript modal;
    modal.Then([&](Form&) {
        EXPECT_FALSE(dialog.B_Localiza->isEnabled()); // nothing typed yet
        // The rowid column is hidden in the grid and left out of the search fields.
        EXPECT_EQ(dialog.ComboBox1->findText("ROWID"), -1);
        EXPECT_TRUE(dialog.DBGrid1->isColumnHidden(0));
        EXPECT_EQ(dialog.ComboBox2->currentText(), "Contendo");
        dialog.Word_Search->setFocus();
        QTest::keyClicks(dialog.Word_Search, "a");
        // "a" matches several rows, so Return keeps the dialog open on the first one.
        QTest::keyClick(dialog.Word_Search, Qt::Key_Return); // several rows: stays
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.Query.RecNo(), 1);
        dialog.Word_Search->setFocus();
        dialog.Word_Search->selectAll();
        QTest::keyClicks(dialog.Word_Search, "romaneio");
        // "romaneio" matches one row, so Return picks it and Open returns its codigo, 6.
        QTest::keyClick(dialog.Word_Search, Qt::Key_Return); // one row: picked
    });
    data::Variant picked =
        dialog.Open("select id rowid, id codigo, nome from recurso", 2, 3, 3, pgWordSearch, "NOME");
    EXPECT_EQ(picked.toInteger(), 6);
}

TEST_F(LookupTest, ReportVariantFiltersByTheActiveFlagAndPicksASingleMatch) {
    TF_PesquisaGlobal5Report dialog;
    DialogScript boxes;
    ModalScript modal;
    modal.Then([&](Form&) {
        DBGrid& grid = *dialog.DBGrid1;
        // decode(id, 2, 0, 4, 0, 1) gives 0 for ids 2 and 4 and 1 for the rest, so Abate and
        // D'Avila are the inactive rows.
        EXPECT_TRUE(dialog.pnlAtivo->isVisible());
        EXPECT_FALSE(dialog.pnlMultiplasSelecao->isVisible());
        // Only codigo and nome are offered as search fields.
        EXPECT_EQ(dialog.ComboBox1->count(), 2); // the active flag is no search field
        EXPECT_EQ(dialog.ComboBox1->currentText(), "NOME");
        EXPECT_EQ(dialog.ComboBox2->currentText(), "Contendo");
        // Check-box column hidden, two data columns shown, the flag's column hidden.
        EXPECT_TRUE(grid.isColumnHidden(0));
        EXPECT_FALSE(grid.isColumnHidden(2));
        EXPECT_TRUE(grid.isColumnHidden(3));
        EXPECT_TRUE(grid.isColumnHidden(grid.ColumnCount() - 1));
        // The showing searched at once, for active rows only.
        EXPECT_EQ(listed(dialog, 2), QStringList({"Envio de gado", "Pesagem", "' OR 1=1 --", "Romaneio"}));

        // Ticking the inactive box as well lists all six rows.
        QTest::mouseClick(dialog.chkInativos, Qt::LeftButton); // both: every row
        EXPECT_EQ(listed(dialog, 2).size(), 6);
        CellStyle inactive, active;
        // Row 1, Abate, is drawn red as inactive; row 0 is drawn black.
        dialog.cxGrid1DBTableView1CustomDrawCell(grid, 1, 2, false, inactive);
        dialog.cxGrid1DBTableView1CustomDrawCell(grid, 0, 2, false, active);
        EXPECT_EQ(inactive.text, QColor(Qt::red));
        EXPECT_EQ(active.text, QColor(Qt::black));
        QTest::mouseClick(dialog.chkAtivos, Qt::LeftButton); // inactive only
        EXPECT_EQ(listed(dialog, 2), QStringList({"Abate", "D'Avila"}));
        // Unticking both boxes is refused with one information box, and the list stays on the
        // inactive rows.
        QTest::mouseClick(dialog.chkInativos, Qt::LeftButton); // neither: refused
        EXPECT_EQ(listed(dialog, 2), QStringList({"Abate", "D'Avila"}));
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].kind, BoxKind::Information);
        EXPECT_EQ(boxes.Boxes()[0].text, "Informe uma das situações, \"Ativo\" ou \"Inativo\" !");
        // Turns active rows back on before the final search.
        QTest::mouseClick(dialog.chkAtivos, Qt::LeftButton);

        // The word is a bound value: SQL text in it finds exactly its own row, which is
        // then picked at once.
        dialog.ComboBox2->setCurrentText("=");
        // With "=" the word matches only its own row, id 5, which is returned at once with no OK
        // press.
        search(dialog, "' OR 1=1 --");
    });
    dialog.parametrosPesquisa.Sql = "select id codigo, nome, decode(id, 2, 0, 4, 0, 1) ativo from recurso";
    std::optional<std::vector<std::string>> picked = dialog.Open();
    ASSERT_TRUE(picked.has_value());
    EXPECT_EQ(*picked, std::vector<std::string>({"5"}));
    // After a pick the SQL parameter is emptied and the query closed, so each Open needs its
    // parameters set again.
    EXPECT_TRUE(dialog.parametrosPesquisa.Sql.empty()); // reset after the pick
    EXPECT_FALSE(dialog.Query.Active());
}

TEST_F(LookupTest, ReportVariantSearchNeedsAWordAndTitlesSortKeepingTheActiveFilter) {
    TF_PesquisaGlobal5Report dialog;
    ModalScript modal;
    modal.Then([&](Form&) {
        // Localiza is enabled only while the word is non-empty.
        EXPECT_FALSE(dialog.B_Localiza->isEnabled());
        QTest::keyClicks(dialog.Word_Search, "e");
        EXPECT_TRUE(dialog.B_Localiza->isEnabled());
        dialog.Word_Search->clear();
        EXPECT_FALSE(dialog.B_Localiza->isEnabled());

        // Active rows only, ordered by the clicked title; a second title replaces it.
        clickTitle(*dialog.DBGrid1, 2);
        EXPECT_EQ(listed(dialog, 2), QStringList({"' OR 1=1 --", "Envio de gado", "Pesagem", "Romaneio"}));
        clickTitle(*dialog.DBGrid1, 1);
        EXPECT_EQ(listed(dialog, 2), QStringList({"Envio de gado", "Pesagem", "' OR 1=1 --", "Romaneio"}));
        QTest::keyClick(focused(dialog), Qt::Key_Escape);
    });
    dialog.parametrosPesquisa.Sql = "select id codigo, nome, decode(id, 2, 0, 4, 0, 1) ativo from recurso";
    // Escape returns no value; the window was shown once.
    EXPECT_FALSE(dialog.Open().has_value());
    EXPECT_EQ(modal.Shown(), 1);
}

TEST_F(LookupTest, ReportVariantReturnsTheMarkedRowsInQueryOrder) {
    TF_PesquisaGlobal5Report dialog;
    // Open resets the parameters, so prepare() runs before each Open.
    auto prepare = [&] {
        // The constant sel column becomes check column 0: shown, with an empty title, and not
        // offered as a search field.
        dialog.parametrosPesquisa.Sql = "select 0 sel, id codigo, nome from recurso";
        dialog.parametrosPesquisa.utilizaMultiplasSelecao = true;
    };
    auto marked = [&] {
        QStringList out;
        for (int r = 0; r < dialog.DBGrid1->FetchedRows(); ++r)
            if (dialog.DBGrid1->model()->index(r, 0).data(Qt::CheckStateRole).toInt() == Qt::Checked)
                out << dialog.DBGrid1->CellText(r, 2);
        return out;
    };
    ModalScript modal;
    modal.Then([&](Form&) {
        DBGrid& grid = *dialog.DBGrid1;
        EXPECT_TRUE(dialog.pnlMultiplasSelecao->isVisible());
        EXPECT_FALSE(dialog.pnlAtivo->isVisible());
        EXPECT_EQ(dialog.ComboBox1->findText("SEL"), -1);
        EXPECT_FALSE(grid.isColumnHidden(0));
        EXPECT_EQ(grid.model()->headerData(0, Qt::Horizontal).toString(), "");
        // MoveBy(2) makes row 3 current; select-all then invert leaves nothing marked but keeps
        // that row current.
        dialog.Query.MoveBy(2);
        QTest::mouseClick(dialog.b_SelecionarTodos, Qt::LeftButton);
        EXPECT_EQ(marked().size(), 6);
        QTest::mouseClick(dialog.b_InverterSelecao, Qt::LeftButton);
        EXPECT_TRUE(marked().isEmpty());
        EXPECT_EQ(dialog.Query.RecNo(), 3); // the current row is kept
        // Marks rows 3, 0 and 4, whose ids are 4, 1 and 5; the result comes back in query order,
        // 1, 4, 5.
        for (int row : {3, 0, 4})
            grid.model()->setData(grid.model()->index(row, 0), Qt::Checked, Qt::CheckStateRole);
        EXPECT_EQ(marked(), QStringList({"Envio de gado", "D'Avila", "' OR 1=1 --"}));
        QTest::mouseClick(dialog.B_OK, Qt::LeftButton);
    });
    prepare();
    std::optional<std::vector<std::string>> picked = dialog.Open();
    ASSERT_TRUE(picked.has_value());
    EXPECT_EQ(*picked, std::vector<std::string>({"1", "4", "5"}));
    // Marking writes nothing: the table still has six rows.
    EXPECT_EQ(column("select count(*) from recurso"), "6;");

    // One row left by a search is the answer, marked or not.
    modal.Then([&](Form&) {
        dialog.ComboBox2->setCurrentText("Iniciado");
        // "rom" with Iniciado leaves only Romaneio, returned as 6 though unmarked and with no OK
        // press.
        search(dialog, "rom");
    });
    prepare();
    picked = dialog.Open();
    ASSERT_TRUE(picked.has_value());
    EXPECT_EQ(*picked, std::vector<std::string>({"6"}));

    // Cancelling returns no list and resets the parameters.
    modal.Then([&](Form& f) { QTest::keyClick(focused(f), Qt::Key_Escape); });
    prepare();
    EXPECT_FALSE(dialog.Open().has_value());
    // Cancelling also clears utilizaMultiplasSelecao.
    EXPECT_FALSE(dialog.parametrosPesquisa.utilizaMultiplasSelecao);

    // A statement the database rejects ends the call without showing the window.
    dialog.parametrosPesquisa.Sql = "select nome from tabela_inexistente";
    dialog.parametrosPesquisa.utilizaMultiplasSelecao = true;
    EXPECT_FALSE(dialog.Open().has_value());
    // Three windows were shown before, so the rejected statement adds none, and its SQL is still
    // reset.
    EXPECT_EQ(modal.Shown(), 3);
    EXPECT_TRUE(dialog.parametrosPesquisa.Sql.empty());
}

TEST_F(LookupTest, FirstMemberSearchesThroughTheCallersParameterAndTogglesTheOrder) {
    TF_PesquisaGlobal dialog;
    // The caller's statement carries the :WordSearch parameter, which the dialog fills from the
    // typed word and the chosen radio mode.
    dialog.Query.SQL().SetText("select id codigo, nome from recurso where upper(nome) like :WordSearch");
    // ResultField 2 makes Open return nome; GetResults(1) then gives codigo.
    dialog.ResultField = 2;
    dialog.WordSearch = true;
    struct Case {
        QRadioButton* mode;
        const char* word;
        QStringList names;
    } cases[] = {
        {dialog.RadioConteudo, "' or 1=1 --", {"' OR 1=1 --"}},
        {dialog.RadioConteudo, "'", {"D'Avila", "' OR 1=1 --"}},
        {dialog.RadioIniciado, "d'a", {"D'Avila"}},
        {dialog.RadioFinalizado, " agem ", {"Pesagem"}},
        {dialog.RadioConteudo, "x' OR 'a'='a", {}},
    };
    ModalScript modal;
    modal.Then([&](Form&) {
        EXPECT_TRUE(dialog.Panel1->isVisible());
        EXPECT_TRUE(dialog.Pesquisar1->isEnabled());
        EXPECT_EQ(QApplication::focusWidget(), dialog.Word_Search);
        EXPECT_EQ(listed(dialog).size(), 6);
        // Lower-case words find upper-case names because the statement compares upper(nome), and "
        // agem " with its spaces still finds Pesagem.
        for (const auto& c : cases) {
            c.mode->setChecked(true);
            search(dialog, c.word);
            EXPECT_EQ(listed(dialog), c.names) << c.word;
        }
        // Each click on one title flips the direction; the search stays.
        dialog.RadioConteudo->setChecked(true);
        search(dialog, "a");
        // The first click on a title orders ascending, the second descending, and the order clause
        // follows the WHERE condition.
        clickTitle(*dialog.DBGrid1, 1);
        EXPECT_EQ(listed(dialog), QStringList({"Abate", "D'Avila", "Envio de gado", "Pesagem", "Romaneio"}));
        clickTitle(*dialog.DBGrid1, 1);
        EXPECT_EQ(listed(dialog), QStringList({"Romaneio", "Pesagem", "Envio de gado", "D'Avila", "Abate"}));
        EXPECT_NE(dialog.Query.SQL().Text().find("where upper(nome) like :WordSearch order by \"NOME\" DESC"),
                  std::string::npos);
        dialog.Query.Locate("NOME", data::Variant("Pesagem"));
        dialog.DBGrid1->setFocus();
        QTest::keyClick(dialog.DBGrid1, Qt::Key_Return);
    });
    // Open returns the picked row's nome, Pesagem; its codigo is 3.
    EXPECT_EQ(dialog.Open().toString(), "Pesagem");
    EXPECT_EQ(dialog.GetResults(1).toInteger(), 3);
    EXPECT_FALSE(dialog.Query.Active());

    // Without the word search the panel stays hidden; a title click that would break
    // the statement says so and leaves the list as it was.
    const std::string sql = "select * from (select id codigo, nome from recurso order by id)\n"
                            "where upper(nome) like :WordSearch";
    // The ORDER BY sits inside the subquery and the caller fills the parameter itself; with
    // WordSearch false the panel and the search menu item stay off.
    dialog.Query.SQL().SetText(sql);
    dialog.Query.ParamByName("WordSearch").SetAsString("%A%");
    dialog.WordSearch = false;
    DialogScript boxes;
    modal.Then([&](Form& f) {
        EXPECT_FALSE(dialog.Panel1->isVisible());
        EXPECT_FALSE(dialog.Pesquisar1->isEnabled());
        // The title click cannot order this statement: it shows "Erro no filtro!", leaves the text
        // as set plus the newline the SQL lines add, and keeps the five names containing A.
        clickTitle(*dialog.DBGrid1, 1);
        EXPECT_EQ(boxes.Texts(), QStringList({"Erro no filtro!"}));
        EXPECT_EQ(dialog.Query.SQL().Text(), sql + "\n");
        EXPECT_EQ(listed(dialog), QStringList({"Envio de gado", "Abate", "Pesagem", "D'Avila", "Romaneio"}));
        QTest::keyClick(focused(f), Qt::Key_Escape);
    });
    // Escape returns null, and GetResults then gives null too.
    EXPECT_TRUE(dialog.Open().isNull());
    EXPECT_TRUE(dialog.GetResults(1).isNull());
}

TEST_F(LookupTest, ScreenshotsOfAnEditorAndALookupDialog) {
    // Names the directory the two screenshots are saved in.
    const QString dir = QStringLiteral(KERAN_TEST_OUTPUT_DIR);
    TF_PesquisaGlobal2 dialog;
    ModalScript modal;
    modal.Then([&](Form& f) {
        search(dialog, "a");
        EXPECT_TRUE(f.grab().save(dir + "/lookup_dialog.png"));
        // Cancelling ends the modal so Open returns.
        f.SetModalResult(mrCancel);
    });
    dialog.Open(kSql, 1, 2, 1, pgWordSearch);

    data::Query q("Data_Base");
    q.SQL().SetText("select id, nome from recurso");
    q.CachedUpdates = true;
    q.Open();
    data::DataSource source(&q);
    // CreateForm gives a form this test deletes itself at the end.
    TF_DetailGrid5* editor = CreateForm<TF_DetailGrid5>();
    auto* fields = new QWidget(editor);
    auto* rows = new QFormLayout(fields);
    for (const char* name : {"ID", "NOME"}) {
        auto* edit = new DBEdit(fields);
        edit->SetDataSource(&source);
        edit->SetDataField(name);
        rows->addRow(name, edit);
    }
    editor->ClientLayout->addWidget(fields, 1);
    modal.Then([&](Form& f) {
        EXPECT_EQ(editor->Panel_ToolBar->y(), 0);
        EXPECT_TRUE(f.grab().save(dir + "/record_editor.png"));
        f.SetModalResult(mrCancel);
    });
    // ConsultaRegistro shows the editor modally on q; the script grabs it, checks the toolbar is
    // at the top and cancels.
    editor->ConsultaRegistro(q);
    EXPECT_TRUE(QFile::exists(dir + "/lookup_dialog.png"));
    EXPECT_TRUE(QFile::exists(dir + "/record_editor.png"));
    delete editor;
}
