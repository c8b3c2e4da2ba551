// The toolkit without data: message boxes, the exception guard, windows, the modal
// seam, the Enter rule, context-menu shortcuts, the toolbar strip and translation.
#include "platform/data/error.h"
#include "platform/ui/application.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/form.h"
#include "platform/ui/grid.h"
#include "platform/ui/language.h"
#include "platform/ui/testing.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStandardItemModel>
#include <QTest>
#include <QVBoxLayout>

#include <stdexcept>

using namespace ui;

namespace {

// A small window with the simple form's keyboard rules.
class TestForm : public Form {
public:
    // The constructor builds a toolbar strip with B_Sair, a line edit, a memo and a 2 x 3 grid,
    // plus a context menu whose Esc item forwards to the button. With KeyPreview on, OnKeyPress
    // sees each key before the focused child does and applies the Enter rule. The memo keeps Enter
    // only while memoKeepsEnter is true.
    TestForm() {
        setWindowTitle("Test");
        SetClientSize(398, 210, false);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        strip = new ToolbarStrip(this);
        layout->addWidget(strip);
        B_Sair = strip->AddButton("B_Sair", "&Sair", "Fechar a tela");
        // Counting before closing lets the tests tell whether a close went through this handler,
        // whether it came from a mouse click, the Esc shortcut or the menu pick.
        B_Sair->OnClick = [this](QObject*) {
            ++sairClicks;
            Close();
        };
        edit = new QLineEdit(this);
        memo = new QPlainTextEdit(this);
        grid = new DBGrid(this);
        // Three columns give the grid a last column (index 2), from which Enter wraps back to
        // column 0 in the Esc/Enter test.
        model.setRowCount(2);
        model.setColumnCount(3);
        grid->setModel(&model);
        layout->addWidget(edit);
        layout->addWidget(memo);
        layout->addWidget(grid);
        PopupMenu3 = new PopupMenu(this, "PopupMenu3");
        Sair1 = PopupMenu3->AddItem("Sair1", "&Sair", QKeySequence(Qt::Key_Escape));
        // The menu item has no logic of its own: Esc and a menu pick both end up in B_Sair's
        // OnClick, whatever that handler is at the time.
        Sair1->OnClick = [this](QObject*) { B_Sair->Click(); };
        // The Forms tests send Esc to the focused line edit and expect it to reach Sair1, so the
        // menu's shortcut has to work while a child widget has the focus.
        PopupMenu3->Attach(this);
        KeyPreview = true;
        // The lambda reads memoKeepsEnter through this on every key press. Changing the field on a
        // form that is already built therefore changes how the next Enter is handled.
        OnKeyPress = [this](QObject*, QChar& key) { ApplyEnterRule(key, memoKeepsEnter); };
    }
    ToolbarStrip* strip;
    SpeedButton* B_Sair;
    QLineEdit* edit;
    QPlainTextEdit* memo;
    DBGrid* grid;
    QStandardItemModel model;
    PopupMenu* PopupMenu3;
    MenuItem* Sair1;
    int sairClicks = 0;
    bool memoKeepsEnter = true;
};

} // namespace

// For each case, the dispatcher registered as the main language source picks the language. The
// recorded box must carry that language's caption for the box kind.
TEST(Dialogs, RecordsCaptionsTextsAndAnswersInEachLanguage) {
    struct Case {
        int language;
        BoxKind kind;
        const char* caption;
    } cases[] = {
        {Portuguese, BoxKind::Warning, "Advertência"},      {Portuguese, BoxKind::Information, "Informação"},
        {Portuguese, BoxKind::Confirmation, "Confirmação"}, {Portuguese, BoxKind::Error, "Erro"},
        {Spanish, BoxKind::Confirmation, "Confirmación"},   {English, BoxKind::Warning, "Warning"},
    };
    LanguageDispatcher dispatcher;
    // While registered, this dispatcher is what Dialogs consults for captions. It is unregistered
    // at the end so later tests do not read a dispatcher that has gone out of scope.
    setMainLanguageSource(&dispatcher);
    for (const auto& c : cases) {
        dispatcher.SetActiveLanguage(c.language);
        // A fresh DialogScript on each pass starts an empty record, so exactly one box is expected
        // each time.
        DialogScript script;
        Dialogs::Show(c.kind, BoxButtons::Ok, "texto");
        ASSERT_EQ(script.Boxes().size(), 1u);
        EXPECT_EQ(script.Boxes()[0].caption, QString::fromUtf8(c.caption));
        EXPECT_EQ(script.Boxes()[0].kind, c.kind);
    }
    setMainLanguageSource(nullptr);

    // The scripted answers are used in order: mrYes goes to the first Confirm and mrCancel to
    // ConfirmCancel. The third box finds none left, gets mrNo and is the one box counted by
    // Unanswered(). The Information box does not raise that count, yet all four texts are recorded
    // in order.
    DialogScript script({mrYes, mrCancel});
    EXPECT_EQ(Dialogs::Confirm("Deseja excluir registro?"), mrYes);
    EXPECT_EQ(Dialogs::ConfirmCancel("Dados alterados. Deseja gravar o registro?"), mrCancel);
    EXPECT_EQ(Dialogs::Confirm("sem resposta"), mrNo); // nothing scripted: the safe answer
    Dialogs::Information(std::string("Execução concluida."));
    EXPECT_EQ(script.Unanswered(), 1);
    EXPECT_EQ(script.Texts(),
              QStringList({"Deseja excluir registro?", "Dados alterados. Deseja gravar o registro?",
                           "sem resposta", "Execução concluida."}));
    // Box 1 is the ConfirmCancel box, which is recorded with three buttons.
    EXPECT_EQ(script.Boxes()[1].buttons, BoxButtons::YesNoCancel);
}

TEST(Handlers, ExceptionEscapingAClickReachesTheApplicationHandler) {
    TestForm form;
    form.B_Sair->OnClick = [](QObject*) {
        throw std::runtime_error("ORA-00942: table or view does not exist");
    };
    form.show();

    // Without a handler of its own the application shows the plain error box.
    {
        DialogScript script;
        // With no application handler installed, the guarded click turns the exception into one
        // Error box whose text is the exception's message unchanged.
        QTest::mouseClick(form.B_Sair, Qt::LeftButton);
        ASSERT_EQ(script.Boxes().size(), 1u);
        EXPECT_EQ(script.Boxes()[0].kind, BoxKind::Error);
        EXPECT_EQ(script.Boxes()[0].text, "ORA-00942: table or view does not exist");
    }
    // A silent abort stops the handler and shows nothing.
    {
        DialogScript script;
        // The throwing handler is put back afterwards so that the handler part below still has an
        // exception to see.
        form.B_Sair->OnClick = [](QObject*) { data::abort(); };
        QTest::mouseClick(form.B_Sair, Qt::LeftButton);
        EXPECT_TRUE(script.Boxes().empty());
        form.B_Sair->OnClick = [](QObject*) {
            throw std::runtime_error("ORA-00942: table or view does not exist");
        };
    }
    // With a handler installed it gets the exception itself; a menu shortcut too; a
    // silent abort never reaches it.
    QStringList seen;
    // The handler rethrows the exception_ptr only to read its message. Each exception that reaches
    // it adds one entry to seen.
    Application::Instance().SetExceptionHandler([&](std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& ex) {
            seen << ex.what();
        }
    });
    // The first exception comes from the mouse click. The second comes from Esc in the edit, which
    // goes through the Sair1 shortcut to B_Sair->Click(). The window is activated first so that
    // the key shortcut is delivered. The guarded abort returns false without calling the handler,
    // which leaves exactly 2 entries.
    QTest::mouseClick(form.B_Sair, Qt::LeftButton);
    form.activateWindow();
    waitActive(form);
    form.edit->setFocus();
    QTest::keyClick(form.edit, Qt::Key_Escape);
    EXPECT_FALSE(guarded([] { data::abort(); }));
    // Clearing the handler makes later tests fall back to the plain error box.
    Application::Instance().SetExceptionHandler(nullptr);
    EXPECT_EQ(seen.size(), 2);
    // The throwing OnClick replaced the handler that called Close(), so none of the clicks closed
    // the form.
    EXPECT_TRUE(form.isVisible());
}

TEST(Forms, EscAnywhereClosesLikeTheButtonAndEnterFollowsTheRule) {
    TestForm form;
    // Then() queues a callback that runs while ShowModal has the form on screen. Shown() and
    // LeftOpen() report afterwards how many windows the script saw and how many it failed to
    // close.
    ModalScript modal;
    modal.Then([](Form& f) {
        auto& w = static_cast<TestForm&>(f);
        // Enter in a single-line edit: no character, the focus moves on.
        w.edit->setFocus();
        QTest::keyClicks(w.edit, "abc");
        // Return in a single-line edit adds no character, and the focus moves to the memo, the
        // next widget in the layout.
        QTest::keyClick(w.edit, Qt::Key_Return);
        EXPECT_EQ(w.edit->text(), "abc");
        EXPECT_EQ(QApplication::focusWidget(), w.memo);
        // Enter in a memo: a line break, the focus stays.
        QTest::keyClicks(w.memo, "x");
        // The memo accepts Return as a line break only because memoKeepsEnter is still true here.
        QTest::keyClick(w.memo, Qt::Key_Return);
        QTest::keyClicks(w.memo, "y");
        EXPECT_EQ(w.memo->toPlainText(), "x\ny");
        EXPECT_EQ(QApplication::focusWidget(), w.memo);
        // Enter in the grid: the next column, from the last back to the first.
        w.grid->setFocus();
        // The grid starts at row 1, column 1. The first Enter moves to column 2; the second wraps
        // to column 0 and stays on row 1.
        w.grid->setCurrentIndex(w.model.index(1, 1));
        QTest::keyClick(w.grid, Qt::Key_Enter);
        EXPECT_EQ(w.grid->SelectedIndex(), 2);
        QTest::keyClick(w.grid, Qt::Key_Enter);
        EXPECT_EQ(w.grid->SelectedIndex(), 0);
        EXPECT_EQ(w.grid->currentIndex().row(), 1);
        // Esc inside a text box closes the window exactly as the button does.
        w.edit->setFocus();
        QTest::keyClick(w.edit, Qt::Key_Escape);
    });
    // Esc went through B_Sair, whose Close() ends the modal loop with mrCancel, so sairClicks is
    // 1.
    EXPECT_EQ(form.ShowModal(), mrCancel);
    EXPECT_EQ(form.sairClicks, 1);
    EXPECT_EQ(modal.Shown(), 1);
    EXPECT_EQ(modal.LeftOpen(), 0);

    // Without the memo exception Enter leaves a memo too.
    form.memoKeepsEnter = false;
    // memoKeepsEnter was set to false before this second ShowModal, and the key lambda reads it at
    // key time.
    modal.Then([](Form& f) {
        auto& w = static_cast<TestForm&>(f);
        w.memo->setFocus();
        w.memo->clear();
        QTest::keyClick(w.memo, Qt::Key_Return);
        EXPECT_EQ(w.memo->toPlainText(), "");
        EXPECT_NE(QApplication::focusWidget(), w.memo);
        // Esc is not used in this pass, so the script ends the modal loop itself with mrOk.
        f.SetModalResult(mrOk);
    });
    EXPECT_EQ(form.ShowModal(), mrOk);
}

// A shortcut or a menu pick reaches a button only while the button is shown and
// enabled; code calling Click() itself still runs the handler.
TEST(Forms, AShortcutNeverFiresAHiddenOrDisabledButton) {
    TestForm form;
    // This handler counts without closing, so all four cases run inside one modal session.
    form.B_Sair->OnClick = [&](QObject*) { ++form.sairClicks; };
    struct Case {
        bool visible, enabled;
        int clicks;
    } cases[] = {{true, true, 1}, {true, false, 0}, {false, true, 0}, {false, false, 0}};
    ModalScript modal;
    modal.Then([&](Form& f) {
        auto& w = static_cast<TestForm&>(f);
        for (const Case& c : cases) {
            w.sairClicks = 0;
            w.B_Sair->setVisible(c.visible);
            w.B_Sair->setEnabled(c.enabled);
            w.edit->setFocus();
            QTest::keyClick(w.edit, Qt::Key_Escape);
            // trigger() stands in for choosing the item from the context menu.
            w.Sair1->trigger(); // the context menu's pick
            EXPECT_EQ(w.sairClicks, 2 * c.clicks) << c.visible << c.enabled;
            w.B_Sair->Click();
            EXPECT_EQ(w.sairClicks, 2 * c.clicks + 1) << "a call from code";
        }
        f.SetModalResult(mrOk);
    });
    EXPECT_EQ(form.ShowModal(), mrOk);
    EXPECT_EQ(modal.LeftOpen(), 0);
}

TEST(Forms, CloseHandlerCanKeepTheWindowOpen) {
    TestForm form;
    int asked = 0;
    // The first close request is vetoed with CloseAction::None; the second is allowed.
    form.OnClose = [&](QObject*, CloseAction& action) {
        if (++asked == 1)
            action = CloseAction::None;
    };
    ModalScript modal;
    modal.Then([&](Form& f) {
        // The first SetModalResult is vetoed: the form stays visible and ModalResult drops back to
        // mrNone. The second call closes it, so the handler is asked twice.
        f.SetModalResult(mrOk);
        EXPECT_TRUE(f.isVisible());
        EXPECT_EQ(f.ModalResult(), mrNone);
        f.SetModalResult(mrOk);
    });
    EXPECT_EQ(form.ShowModal(), mrOk);
    EXPECT_EQ(asked, 2);
}

TEST(Forms, ModalWindowWithoutADriverIsRefusedOffscreen) {
    TestForm form;
    QStringList seen;
    // With no ModalScript driving it, ShowModal throws logic_error before the form is ever shown.
    EXPECT_THROW(form.ShowModal(), std::logic_error);
    EXPECT_FALSE(form.isVisible());
}

TEST(Forms, ApplicationReleasesItsWindowsInCreationOrder) {
    QStringList destroyed;
    for (const char* name : {"first", "second", "third"}) {
        auto* form = new TestForm;
        form->setObjectName(name);
        // The lambda keeps the form pointer to read its name as the form is destroyed. destroyed
        // is captured by reference and outlives the release.
        form->OnDestroy = [&destroyed, form](QObject*) { destroyed << form->objectName(); };
        Application::Instance().Own(form);
    }
    // ReleaseAll destroys the owned windows in the order Own() received them and leaves the owned
    // list empty.
    Application::Instance().ReleaseAll();
    EXPECT_EQ(destroyed, QStringList({"first", "second", "third"}));
    EXPECT_TRUE(Application::Instance().OwnedWindows().empty());
}

TEST(Toolbar, StripAndButtonsHaveTheTemplateLook) {
    TestForm form;
    auto* hidden = form.strip->AddButton("B_Localiza", "&Localiza", "Localiza um registro", false);
    form.show();
    QApplication::processEvents();
    // The strip's height of 37 is worked out below: a 5-pixel top panel, then the toolbar from y =
    // 5 with a height of 30 (ending at 35), then the bevel whose bottom row is 36. That makes rows
    // 0 to 36.
    EXPECT_EQ(form.strip->height(), 37);
    EXPECT_EQ(form.strip->Panel_TopToolBar->geometry(), QRect(0, 0, form.strip->width(), 5));
    EXPECT_EQ(form.strip->ToolBar1->geometry().top(), 5);
    EXPECT_EQ(form.strip->ToolBar1->height(), 30);
    EXPECT_EQ(form.strip->Bevel_Panel->geometry().bottom(), 36);
    EXPECT_EQ(form.strip->palette().color(QPalette::Window), QColor(Qt::white));
    EXPECT_EQ(form.B_Sair->size(), QSize(65, 26));
    EXPECT_TRUE(form.B_Sair->autoRaise());
    EXPECT_TRUE(form.B_Sair->font().bold());
    EXPECT_EQ(form.B_Sair->palette().color(QPalette::ButtonText), QColor(0, 0, 0x80));
    EXPECT_EQ(form.B_Sair->toolTip(), "Fechar a tela");
    // A button added with false has no tooltip, but it keeps its text in Hint(). Being added
    // later, it sits to the right of B_Sair.
    EXPECT_EQ(hidden->toolTip(), "");
    EXPECT_EQ(hidden->Hint(), "Localiza um registro");
    EXPECT_LT(form.B_Sair->x(), hidden->x());
}

TEST(Translator, FollowsTheDispatcherAtRunTime) {
    LanguageDispatcher dispatcher;
    QWidget window;
    auto* translator = new Translator(&window, &dispatcher);
    auto* button = new SpeedButton(&window, "B_Sair", "&Sair", "Fechar a janela");
    MenuItem item(&window, "Grava1", "&Grava");
    // Each list is given in the order Portuguese, Spanish, English, as the cases below show.
    translator->Caption(button, {"&Sair", "&Salir", "E&xit"});
    translator->Hint(button, {"Fechar a janela", "", "Close the window"});
    translator->Caption(&item, {"&Grava", "", ""});
    translator->Text("IDS_0", {"Listagem ", "Listado", "Report"});

    struct Case {
        int language;
        const char *caption, *hint, *item, *ids;
    } cases[] = {
        {English, "E&xit", "Close the window", "&Grava", "Report"},
        {Spanish, "&Salir", "Fechar a janela", "&Grava", "Listado"},
        {Portuguese, "&Sair", "Fechar a janela", "&Grava", "Listagem "},
        {7, "&Sair", "Fechar a janela", "&Grava", "Listagem "}, // unknown: Portuguese
    };
    for (const auto& c : cases) {
        dispatcher.SetActiveLanguage(c.language);
        EXPECT_EQ(button->text(), c.caption);
        EXPECT_EQ(button->toolTip(), c.hint);
        EXPECT_EQ(item.text(), c.item);
        EXPECT_EQ(translator->Text("IDS_0"), c.ids);
    }
    // A translator created while English is active starts in English.
    dispatcher.SetActiveLanguage(English);
    QWidget other;
    // A translator created while English is active applies English immediately on Caption().
    Translator late(&other, &dispatcher);
    auto* label = new SpeedButton(&other, "B_Novo", "&Novo");
    late.Caption(label, {"&Novo", "&Nuevo", "&New"});
    EXPECT_EQ(label->text(), "&New");
    // Once the first translator is deleted, its button stays in English, while the label of the
    // surviving translator still follows the switch to Spanish.
    delete translator; // stops following
    dispatcher.SetActiveLanguage(Spanish);
    EXPECT_EQ(button->text(), "E&xit");
    EXPECT_EQ(label->text(), "&Nuevo");
}
