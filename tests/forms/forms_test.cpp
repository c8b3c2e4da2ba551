// The browse form and the record editor against the real engine: permissions, button
// states, shortcuts, sorting, saving in one transaction, the close question and the
// read-only mode.
#include "forms_fixture.h"

#include "forms/C_DetailGrid5.h"
#include "forms/C_EntryGrid5.h"
#include "forms/C_Form5.h"
#include "platform/data/database.h"
#include "platform/ui/dbcontrols.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/testing.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <stdexcept>

using namespace ui;

namespace {
// Where keys typed now go: the focused control, or the window itself.
QWidget* focused(QWidget& window) {
    // When no widget has focus, keys are sent to the window itself.
    QWidget* w = QApplication::focusWidget();
    return w != nullptr ? w : &window;
}
} // namespace

namespace {

// A list window over the resources, as a subclass builds one.
class TestList : public TF_EntryGrid5 {
public:
    // Adds a grid over the main data source and routes title clicks to CliqueTitulo. Each toolbar
    // button's handler is wrapped: it records the button's name, then calls the handler captured
    // at construction, so the form's own action still runs.
    explicit TestList(const std::string& sql = "select id, nome, tipo from recurso") {
        setWindowTitle("Recursos");
        DBGrid1 = new DBGrid(this);
        DBGrid1->SetDataSource(&DS_MainTable);
        DBGrid1->OnTitleClick = [this](DBGrid& g, int c) { CliqueTitulo(g, c); };
        ClientLayout->addWidget(DBGrid1);
        Grid = DBGrid1;
        MainTable.SQL().SetText(sql);
        for (SpeedButton* b : {B_Novo, B_Altera, B_Exclui, B_Filtro, B_Print})
            b->OnClick = [this, b, prev = b->OnClick](QObject* s) {
                clicks << b->objectName();
                if (prev)
                    prev(s);
            };
    }
    DBGrid* DBGrid1;
    QStringList clicks;
};

struct Buttons {
    bool novo, altera, exclui, print;
};

Buttons buttons(TF_EntryGrid5& f) {
    return {f.B_Novo->isEnabled(), f.B_Altera->isEnabled(), f.B_Exclui->isEnabled(), f.B_Print->isEnabled()};
}
Buttons menus(TF_EntryGrid5& f) {
    return {f.Novo1->isEnabled(), f.Altera1->isEnabled(), f.Exclui1->isEnabled(), f.Imprime1->isEnabled()};
}
// Lets EXPECT_EQ compare Buttons; PrintTo is what gtest uses to print them when a comparison
// fails.
bool operator==(const Buttons& a, const Buttons& b) {
    return a.novo == b.novo && a.altera == b.altera && a.exclui == b.exclui && a.print == b.print;
}
void PrintTo(const Buttons& b, std::ostream* os) {
    *os << "{novo " << b.novo << ", altera " << b.altera << ", exclui " << b.exclui << ", print " << b.print
        << "}";
}

class EntryGrid5Test : public formstest::FormsFixture {};

} // namespace

// For example, {0, 1, true}: inserting is allowed, but with no rows there is nothing to change,
// delete or print, so only Novo is on. Menus must match buttons in every case.
TEST_F(EntryGrid5Test, PermissionsAndRowsDecideWhichButtonsWork) {
    struct Case {
        int noInsert, noDelete;
        bool empty;
        Buttons expected;
    } cases[] = {
        {0, 0, false, {true, true, true, true}},
        {1, 0, true, {false, false, false, false}}, // no insert even with an empty list
        {0, 1, false, {true, true, false, true}},
        {0, 1, true, {true, false, false, false}},
        {0, 0, true, {true, false, false, false}},
    };
    for (const auto& c : cases) {
        permissions(c.noInsert, 0, c.noDelete);
        // id < 0 selects nothing, giving an open but empty list.
        TestList list(c.empty ? "select id, nome from recurso where id < 0" : "select id, nome from recurso");
        list.Show();
        EXPECT_EQ(buttons(list), c.expected) << "case " << c.noInsert << c.noDelete << c.empty;
        EXPECT_EQ(menus(list), c.expected);
        // Each case's list is hidden before the next one is built with new permissions.
        list.hide();
    }
    // A hidden print button keeps the state its subclass gave it; the menu follows.
    permissions(0, 0, 0);
    TestList list;
    list.B_Print->hide();
    list.B_Print->setEnabled(false);
    list.Show();
    EXPECT_FALSE(list.B_Print->isEnabled());
    EXPECT_FALSE(list.Imprime1->isEnabled());
    // After deleting the last rows the buttons go off.
    list.MainTable.First();
    while (!list.MainTable.IsEmpty())
        list.MainTable.Delete();
    EXPECT_FALSE(list.B_Altera->isEnabled());
    EXPECT_FALSE(list.Exclui1->isEnabled());
}

// The scripts run in the order the modal forms appear: the list, then the filter dialog opened by
// Ctrl+F, then the preview opened by Ctrl+P. The last two run during their key presses, and Alt+F4
// finally ends the list with mrCancel.
TEST_F(EntryGrid5Test, ShortcutsClickTheirButtons) {
    TestList list;
    ModalScript modal;
    modal.Then([](Form& f) {
        auto& w = static_cast<TestList&>(f);
        // The showing step processes pending events; the script still runs after it.
        EXPECT_FALSE(w.InShowStep());
        EXPECT_TRUE(w.MainTable.Active());
        w.DBGrid1->setFocus();
        struct Key {
            int key;
            Qt::KeyboardModifiers mods;
        } keys[] = {{Qt::Key_Insert, Qt::NoModifier},
                    {Qt::Key_Return, Qt::AltModifier},
                    {Qt::Key_Delete, Qt::ControlModifier},
                    {Qt::Key_F, Qt::ControlModifier},
                    {Qt::Key_P, Qt::ControlModifier}};
        for (const auto& k : keys)
            QTest::keyClick(focused(f), static_cast<Qt::Key>(k.key), k.mods);
        EXPECT_EQ(w.clicks, QStringList({"B_Novo", "B_Altera", "B_Exclui", "B_Filtro", "B_Print"}));
        QTest::keyClick(focused(f), Qt::Key_F4, Qt::AltModifier);
    });
    modal.Then([](Form& filtro) { // Ctrl+F opened the filter dialog
        EXPECT_EQ(filtro.windowTitle(), "Filtro");
        filtro.Close();
    });
    modal.Then([](Form& preview) { // Ctrl+P showed the listing
        EXPECT_EQ(preview.windowTitle(), QStringLiteral("Visualização"));
        preview.Close();
    });
    EXPECT_EQ(list.ShowModal(), mrCancel);
    EXPECT_EQ(modal.LeftOpen(), 0);
    EXPECT_EQ(modal.Unexpected(), 0);
    // Closing the list closes the remembered criteria.
    EXPECT_FALSE(list.Q_Criterio_Filtro2.Active()); // closing forgets the criteria
}

// A subclass that hides the filter button (as the console does) also loses Ctrl+F.
TEST_F(EntryGrid5Test, CtrlFDoesNotOpenAHiddenFilter) {
    TestList list;
    list.B_Filtro->hide();
    ModalScript modal;
    modal.Then([](Form& f) {
        auto& w = static_cast<TestList&>(f);
        w.DBGrid1->setFocus();
        QTest::keyClick(focused(f), Qt::Key_F, Qt::ControlModifier);
        EXPECT_TRUE(w.clicks.isEmpty());
        f.Close();
    });
    list.ShowModal();
    // Only the list itself showed, so Ctrl+F opened nothing.
    EXPECT_EQ(modal.Shown(), 1); // no filter dialog came up
}

TEST_F(EntryGrid5Test, TitleClickRewritesTheOrderingSection) {
    TestList list;
    list.Show();
    // Clicks four pixels into the column's header section, at half the header's height.
    auto clickTitle = [&](int column) {
        QHeaderView* h = list.DBGrid1->horizontalHeader();
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                          QPoint(h->sectionViewportPosition(column) + 4, h->height() / 2));
    };
    // Column 1 is NOME. The name beginning with a quote sorts first, which checks that the
    // ordering ran.
    clickTitle(1);
    const std::vector<std::string> expected = {"select id, nome, tipo from recurso", kClausulaWhere,
                                               kClausulaOrderBy, "ORDER BY \"NOME\""};
    EXPECT_EQ(list.MainTable.SQL().Lines(), expected);
    EXPECT_EQ(list.MainTable.FieldByName("NOME").AsString(), "' OR 1=1 --");
    // A second click on the same column keeps the ascending statement; it does not toggle.
    clickTitle(1); // the same statement again
    EXPECT_EQ(list.MainTable.SQL().Lines(), expected);

    // The view variant flips what the view shows for the column.
    list.DBGrid1->SetSortIndicator(0, Qt::AscendingOrder);
    list.CliqueTituloCxGrid(*list.DBGrid1, 0);
    EXPECT_EQ(list.MainTable.SQL().Lines().back(), "ORDER BY \"ID\" DESC");
    EXPECT_EQ(list.MainTable.FieldByName("ID").AsInteger(), 6);
    list.DBGrid1->SetSortIndicator(0, Qt::DescendingOrder);
    list.CliqueTituloCxGrid(*list.DBGrid1, 0);
    EXPECT_EQ(list.MainTable.SQL().Lines().back(), "ORDER BY \"ID\" ASC");
    EXPECT_EQ(list.MainTable.SQL().Count(), 4);
    // Inner double quotes are doubled: A"B becomes "A""B".
    EXPECT_EQ(NomeCampoEntreAspas("A\"B"), "\"A\"\"B\"");

    // A grid without declared columns drops them when its query closes: the name of
    // the clicked one must outlive that (a long name is no short-string copy).
    TestList longNames("select id, nome nome_do_recurso_de_integracao from recurso");
    longNames.Show();
    longNames.CliqueTitulo(*longNames.DBGrid1, 1);
    EXPECT_EQ(longNames.MainTable.SQL().Lines().back(), "ORDER BY \"NOME_DO_RECURSO_DE_INTEGRACAO\"");
    EXPECT_EQ(longNames.MainTable.FieldByName("NOME_DO_RECURSO_DE_INTEGRACAO").AsString(), "' OR 1=1 --");
}

namespace {

// Listed as the first base, EditorData is constructed before the form and destroyed after it, so
// DS outlives the edit boxes bound to it.
struct EditorData {
    data::DataSource DS{nullptr};
};

// A record editor with two data-aware edit boxes, as a subclass builds one.
class TestEditor : private EditorData, public TF_DetailGrid5 {
public:
    TestEditor() {
        setWindowTitle("Recurso");
        DBE_Id = new DBEdit(this);
        DBE_Id->setObjectName("DBE_Id");
        DBE_Nome = new DBEdit(this);
        DBE_Nome->setObjectName("DBE_Nome");
        ClientLayout->addWidget(DBE_Id);
        ClientLayout->addWidget(DBE_Nome);
        ClientLayout->addStretch(1);
    }
    void bind(data::Query& q) {
        DS.SetDataSet(&q);
        DBE_Id->SetDataSource(&DS);
        DBE_Id->SetDataField("ID");
        DBE_Nome->SetDataSource(&DS);
        DBE_Nome->SetDataField("NOME");
    }
    DBEdit* DBE_Id;
    DBEdit* DBE_Nome;
};

class DetailGrid5Test : public formstest::FormsFixture {
protected:
    // Cached updates go through the UpdateSQL statements, where OLD_id is the row's original id.
    // Ordered by id, the current record after opening is 1, "Envio de gado".
    void SetUp() override {
        FormsFixture::SetUp();
        upd.ModifySQL.SetText("update recurso set id = :id, nome = :nome where id = :OLD_id");
        upd.InsertSQL.SetText("insert into recurso (id, nome) values (:id, :nome)");
        upd.DeleteSQL.SetText("delete from recurso where id = :OLD_id");
        list.SQL().SetText("select id, nome from recurso order by id");
        list.CachedUpdates = true;
        list.UpdateObject = &upd;
        list.Open();
        editor = CreateForm<TestEditor>();
        editor->bind(list);
    }
    // The editor goes first, while the list its boxes are bound to is still open.
    void TearDown() override {
        delete editor;
        list.Close();
        FormsFixture::TearDown();
    }
    // column() ends each value with ';', so a missing row reads as "".
    std::string nome(int id) { return column("select nome from recurso where id = " + std::to_string(id)); }

    data::UpdateSQL upd;
    data::Query list{"Data_Base"};
    TestEditor* editor = nullptr;
};

// Selecting all first makes the typed text replace the box's content. w must be a QLineEdit, as
// DBEdit is here.
void type(QWidget* w, const QString& text) {
    w->setFocus();
    static_cast<QLineEdit*>(w)->selectAll();
    QTest::keyClicks(w, text);
}

} // namespace

// The boxes answer in order: Cancel on the first question keeps the window open with the typed
// text, and No on the second discards the change. Neither the dataset nor the table keeps the new
// name.
TEST_F(DetailGrid5Test, EscAfterTypingAsksAndCancelKeepsTheWindowOpen) {
    DialogScript boxes({mrCancel, mrNo});
    ModalScript modal;
    modal.Then([](Form& f) {
        auto& e = static_cast<TestEditor&>(f);
        type(e.DBE_Nome, "Outro nome");
        QTest::keyClick(e.DBE_Nome, Qt::Key_Escape);
        EXPECT_TRUE(e.isVisible());
        EXPECT_EQ(e.DBE_Nome->text(), "Outro nome");
        QTest::keyClick(focused(f), Qt::Key_Escape);
    });
    editor->AlteraRegistro(list);
    EXPECT_EQ(boxes.Texts(), QStringList(2, "Dados alterados. Deseja gravar o registro?"));
    EXPECT_EQ(list.State(), data::DataSetState::Browse);
    EXPECT_EQ(list.FieldByName("NOME").AsString(), "Envio de gado");
    EXPECT_EQ(nome(1), "Envio de gado;");
}

TEST_F(DetailGrid5Test, TheFirstFieldTheSubclassChoseTakesTheFocus) {
    struct NomePrimeiro : TestEditor {
        NomePrimeiro() { FirstTabField = DBE_Nome; }
    };
    auto* nomePrimeiro = CreateForm<NomePrimeiro>();
    nomePrimeiro->bind(list);
    ModalScript modal;
    modal.Then([](Form& f) {
        auto& e = static_cast<NomePrimeiro&>(f);
        EXPECT_EQ(focused(f), e.DBE_Nome);
        e.B_Sair->click();
    });
    nomePrimeiro->AlteraRegistro(list);
    EXPECT_EQ(modal.Shown(), 1);
    delete nomePrimeiro;
}

// Ctrl+S runs the box's exit handler exactly once. OnCommit runs inside the save transaction, so
// its own update to row 2 commits together with the new name, and no cached update is left.
TEST_F(DetailGrid5Test, CtrlSSavesInOneTransactionRunningTheExitHandlerOnce) {
    int exits = 0;
    bool hookInTransaction = false;
    editor->DBE_Nome->OnExit = [&](QObject*) { ++exits; };
    editor->OnCommit = [&](bool deleting) {
        EXPECT_FALSE(deleting);
        hookInTransaction = db_->InTransaction();
        db_->Session().execute("update recurso set tipo = 'R' where id = 2");
    };
    ModalScript modal;
    modal.Then([](Form& f) {
        auto& e = static_cast<TestEditor&>(f);
        type(e.DBE_Nome, "Gado em pe");
        QTest::keyClick(e.DBE_Nome, Qt::Key_S, Qt::ControlModifier);
    });
    editor->AlteraRegistro(list);
    EXPECT_EQ(exits, 1);
    EXPECT_TRUE(hookInTransaction);
    EXPECT_FALSE(db_->InTransaction());
    EXPECT_EQ(nome(1), "Gado em pe;");
    EXPECT_EQ(column("select tipo from recurso where id = 2"), "R;");
    EXPECT_FALSE(list.UpdatesPending());
}

// OnCommit fails after an update of its own. Both that update and the name are rolled back, the
// error text is shown, and the window stays in Edit with the typed text and the focus back in the
// box. Closing then asks, and No discards.
TEST_F(DetailGrid5Test, FailedSaveRollsBackAndKeepsTheTypedRow) {
    editor->OnCommit = [&](bool) {
        db_->Session().execute("update recurso set tipo = 'X' where id = 2");
        throw std::runtime_error("ORA-20001: recurso inválido");
    };
    DialogScript boxes({mrNo});
    ModalScript modal;
    modal.Then([&](Form& f) {
        auto& e = static_cast<TestEditor&>(f);
        type(e.DBE_Nome, "Novo nome");
        QTest::mouseClick(e.B_Grava, Qt::LeftButton);
        EXPECT_TRUE(e.isVisible());
        EXPECT_EQ(list.State(), data::DataSetState::Edit);
        EXPECT_EQ(list.FieldByName("NOME").AsString(), "Novo nome");
        EXPECT_EQ(QApplication::focusWidget(), e.DBE_Nome);
        e.Close();
    });
    editor->AlteraRegistro(list);
    // At least the error box and the close question.
    ASSERT_GE(boxes.Boxes().size(), 2u);
    EXPECT_EQ(boxes.Boxes()[0].kind, BoxKind::Error);
    EXPECT_EQ(boxes.Boxes()[0].text, "ORA-20001: recurso inválido");
    EXPECT_FALSE(db_->InTransaction());
    EXPECT_EQ(nome(1), "Envio de gado;");
    EXPECT_EQ(column("select tipo from recurso where id = 2"), "P;");
}

// Without update rights, saving and Novo are off on both buttons and menus. Their states and the
// show handler are kept aside, eight objects in all. Ctrl+S does nothing, and Esc closes without
// any question.
TEST_F(DetailGrid5Test, WithoutUpdatePermissionTheEditorIsReadOnly) {
    permissions(0, 1, 0);
    DialogScript boxes;
    ModalScript modal;
    modal.Then([](Form& f) {
        auto& e = static_cast<TestEditor&>(f);
        for (QWidget* b : {static_cast<QWidget*>(e.B_Grava), static_cast<QWidget*>(e.B_Novo)})
            EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
        EXPECT_TRUE(e.B_Sair->isEnabled());
        EXPECT_FALSE(e.Grava1->isEnabled());
        EXPECT_FALSE(e.Adiciona1->isEnabled());
        EXPECT_TRUE(e.Sair1->isEnabled());
        EXPECT_EQ(e.SavedObjectsCount, 8); // the show handler, 2 buttons, 5 menu items
        EXPECT_FALSE(e.OnShow);
        type(e.DBE_Nome, "Sem direito");
        QTest::keyClick(e.DBE_Nome, Qt::Key_S, Qt::ControlModifier); // disabled: nothing
        QTest::keyClick(e.DBE_Nome, Qt::Key_Escape);
    });
    editor->AlteraRegistro(list);
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(list.State(), data::DataSetState::Browse);
    EXPECT_EQ(nome(1), "Envio de gado;");

    // A new row on the same window gives every control its state back.
    permissions(0, 0, 0);
    modal.Then([](Form& f) {
        auto& e = static_cast<TestEditor&>(f);
        EXPECT_TRUE(e.B_Grava->isEnabled());
        EXPECT_TRUE(e.Grava1->isEnabled());
        EXPECT_TRUE(e.OnShow);
        QTest::keyClick(focused(f), Qt::Key_Escape); // nothing typed: no question
    });
    editor->NovoRegistro(list);
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(list.State(), data::DataSetState::Browse);
    EXPECT_EQ(modal.LeftOpen(), 0);
}

// Ins saves id 7 and at once starts a new row with empty boxes. Esc on that untouched row closes
// without saving it.
TEST_F(DetailGrid5Test, InsSavesAndStartsANewRow) {
    ModalScript modal;
    modal.Then([&](Form& f) {
        auto& e = static_cast<TestEditor&>(f);
        type(e.DBE_Id, "7");
        type(e.DBE_Nome, "Setimo");
        QTest::keyClick(e.DBE_Nome, Qt::Key_Insert);
        EXPECT_TRUE(e.isVisible());
        EXPECT_EQ(list.State(), data::DataSetState::Insert);
        EXPECT_EQ(e.DBE_Nome->text(), "");
        QTest::keyClick(focused(f), Qt::Key_Escape);
    });
    editor->NovoRegistro(list);
    EXPECT_EQ(nome(7), "Setimo;");
    EXPECT_EQ(list.State(), data::DataSetState::Browse);
}

// A change that does not offer "Novo" (its button disabled, as the resource editor
// does) ignores Ins: nothing is saved and the row stays as typed.
TEST_F(DetailGrid5Test, InsDoesNothingWhileNovoIsDisabled) {
    // Runs the form's show handler first, then turns Novo off.
    editor->OnShow = [prev = editor->OnShow, this](QObject* s) {
        if (prev)
            prev(s);
        editor->B_Novo->setEnabled(false);
    };
    DialogScript boxes({mrNo});
    ModalScript modal;
    modal.Then([&](Form& f) {
        auto& e = static_cast<TestEditor&>(f);
        type(e.DBE_Nome, "Sem novo");
        QTest::keyClick(e.DBE_Nome, Qt::Key_Insert);
        EXPECT_EQ(list.State(), data::DataSetState::Edit);
        EXPECT_EQ(e.DBE_Nome->text(), "Sem novo");
        QTest::keyClick(focused(f), Qt::Key_Escape);
    });
    editor->AlteraRegistro(list);
    EXPECT_EQ(nome(1), "Envio de gado;");
    EXPECT_EQ(boxes.Texts(), QStringList("Dados alterados. Deseja gravar o registro?"));
}

// With the question on, No leaves Pesagem (id 3) in place. With it off, the row is deleted in a
// transaction that has ended by return, and OnCommit is told it is a delete.
TEST_F(DetailGrid5Test, DeletingAsksFirstWhenToldTo) {
    list.Locate("ID", data::Variant(3));
    {
        DialogScript boxes({mrNo});
        editor->ExcluiRegistro(list, true, mrYes);
        EXPECT_EQ(boxes.Texts(), QStringList({"Deseja excluir registro?"}));
        EXPECT_EQ(nome(3), "Pesagem;");
    }
    bool deleting = false;
    editor->OnCommit = [&](bool d) { deleting = d; };
    editor->ExcluiRegistro(list, false, mrYes);
    EXPECT_TRUE(deleting);
    EXPECT_EQ(nome(3), "");
    EXPECT_FALSE(db_->InTransaction());
}

// A plain form keeps its default title and tooltip. Enter moves focus on from a line edit but adds
// a newline in a multi-line editor, and Esc ends the form with mrCancel.
TEST(SingleForm5, EscClosesAndEnterMovesOn) {
    TF_Single_Form5* form = CreateForm<TF_Single_Form5>();
    auto* first = new QLineEdit(form);
    auto* second = new QLineEdit(form);
    auto* memo = new QPlainTextEdit(form);
    form->ClientLayout->addWidget(first);
    form->ClientLayout->addWidget(second);
    form->ClientLayout->addWidget(memo);
    EXPECT_EQ(form->windowTitle(), "<Inserir um Título>");
    EXPECT_EQ(form->B_Sair->toolTip(), "Fechar a tela");
    ModalScript modal;
    modal.Then([&](Form&) {
        first->setFocus();
        QTest::keyClick(first, Qt::Key_Return);
        EXPECT_EQ(QApplication::focusWidget(), second);
        memo->setFocus();
        QTest::keyClick(memo, Qt::Key_Return);
        EXPECT_EQ(memo->toPlainText(), "\n");
        QTest::keyClick(memo, Qt::Key_Escape);
    });
    EXPECT_EQ(form->ShowModal(), mrCancel);
    EXPECT_EQ(modal.LeftOpen(), 0);
    form->Release();
}
