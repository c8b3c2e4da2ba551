/*
 * A base form for working on one record of a query supplied by the caller: it inserts, edits,
 * shows or deletes that record, saving through the query's cached updates inside a database
 * transaction. NovoRegistro, AlteraRegistro and ConsultaRegistro each set MainTable, prepare the
 * record and then block in ShowModal; the toolbar buttons and popup items lead to the same Grava,
 * Novo and Close steps. When updating is not allowed, FormActivate records and disables the
 * buttons, menu items and grids once, keeping their earlier state in SavedObjects, and a later
 * NovoRegistro restores them through restauraObjetos. FormClose asks whether to save pending
 * changes before the window closes.
 */
#include "forms/C_DetailGrid5.h"

#include "engine/scope_exit.h"
#include "forms/C_EntryGrid5.h"
#include "platform/data/database.h"
#include "platform/ui/dbcontrols.h"
#include "platform/ui/dialogs.h"
#include "session/U_KERAN.h"

#include <typeinfo>

namespace {
// True while the query holds an unposted edit or insert.
bool editando(const data::Query& q) {
    return q.State() == data::DataSetState::Edit || q.State() == data::DataSetState::Insert;
}
} // namespace

TF_DetailGrid5::TF_DetailGrid5(QWidget* parent) : ui::Form(parent) {
    setObjectName("F_DetailGrid5");
    setWindowTitle("F_DetailGrid5");
    SetClientSize(525, 347, true);
    // Lets FormKeyPress see keys before the focused control does.
    KeyPreview = true;

    PopupMenu1 = new ui::PopupMenu(this, "PopupMenu1");
    Novo1 = PopupMenu1->AddItem("Novo1", "&Novo", QKeySequence(Qt::Key_Insert));
    Grava1 = PopupMenu1->AddItem("Grava1", "&Grava", QKeySequence(Qt::CTRL | Qt::Key_S));
    N1 = PopupMenu1->AddSeparatorNamed("N1");
    Sair1 = PopupMenu1->AddItem("Sair1", "&Sair", QKeySequence(Qt::Key_Escape));
    PopupMenu1->Attach(this);
    PopupMenu2 = new ui::PopupMenu(this, "PopupMenu2");
    Adiciona1 = PopupMenu2->AddItem("Adiciona1", "&Adiciona", QKeySequence(Qt::Key_Insert));
    Modifica1 = PopupMenu2->AddItem("Modifica1", "&Modifica", QKeySequence(Qt::Key_Return));
    Exclui1 = PopupMenu2->AddItem("Exclui1", "&Exclui", QKeySequence(Qt::CTRL | Qt::Key_Delete));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    Panel_ToolBar = new ui::ToolbarStrip(this);
    layout->addWidget(Panel_ToolBar);
    Panel_TopToolBar = Panel_ToolBar->Panel_TopToolBar;
    ToolBar1 = Panel_ToolBar->ToolBar1;
    Bevel_Panel = Panel_ToolBar->Bevel_Panel;
    Template_Separator1 = Panel_ToolBar->AddSeparator("Template_Separator1", 5);
    B_Novo = Panel_ToolBar->AddButton("B_Novo", "&Novo", "Gravar e inserir um registro");
    B_Grava = Panel_ToolBar->AddButton("B_Grava", "&Grava", "Gravar e fechar a tela");
    Template_Separator2 = Panel_ToolBar->AddSeparator("Template_Separator2", 8);
    B_Sair = Panel_ToolBar->AddButton("B_Sair", "&Sair", "Fechar a janela");
    ClientLayout = new QVBoxLayout();
    ClientLayout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(ClientLayout, 1);
    layout->addStretch(0); // keeps the toolbar on top while the client area is empty

    siLang_F_DetailGrid5 = new ui::Translator(this);
    siLang_F_DetailGrid5->setObjectName("siLang_F_DetailGrid5");
    auto& t = *siLang_F_DetailGrid5;
    // Each button and its matching menu item share one caption per language.
    for (QObject* o : {static_cast<QObject*>(B_Novo), static_cast<QObject*>(Novo1)})
        t.Caption(o, {"&Novo", "&Nuevo", "&New"});
    for (QObject* o : {static_cast<QObject*>(B_Grava), static_cast<QObject*>(Grava1)})
        t.Caption(o, {"&Grava", "", ""});
    for (QObject* o : {static_cast<QObject*>(B_Sair), static_cast<QObject*>(Sair1)})
        t.Caption(o, {"&Sair", "&Salir", "E&xit"});
    t.Caption(Adiciona1, {"&Adiciona", "&Añade", "&Adds"});
    t.Caption(Modifica1, {"&Modifica", "", ""});
    t.Caption(Exclui1, {"&Exclui", "&Borra", "&Delete"});
    t.Text("IDS_0", {"Deseja excluir registro?", "Desea borrar el registro?", "Do you delete record?"});
    t.Text("IDS_1", {"Dados alterados. Deseja gravar o registro?", "Desea gravar el registro?",
                     "Do you save record?"});

    B_Novo->OnClick = ui::method(this, &TF_DetailGrid5::B_NovoClick);
    B_Grava->OnClick = ui::method(this, &TF_DetailGrid5::B_GravaClick);
    B_Sair->OnClick = ui::method(this, &TF_DetailGrid5::B_SairClick);
    Novo1->OnClick = ui::method(this, &TF_DetailGrid5::Novo1Click);
    Grava1->OnClick = ui::method(this, &TF_DetailGrid5::Grava1Click);
    Sair1->OnClick = ui::method(this, &TF_DetailGrid5::Sair1Click);
    OnCreate = ui::method(this, &TF_DetailGrid5::FormCreate);
    OnShow = ui::method(this, &TF_DetailGrid5::FormShow);
    OnActivate = ui::method(this, &TF_DetailGrid5::FormActivate);
    OnClose = [this](QObject* s, ui::CloseAction& a) { FormClose(s, a); };
    OnKeyPress = [this](QObject* s, QChar& k) { FormKeyPress(s, k); };
}

TF_DetailGrid5::~TF_DetailGrid5() {
    DeleteControls();
}

void TF_DetailGrid5::FormCreate(QObject*) {
    // Both hooks start as no-ops, so Grava and ExcluiRegistro can call them unconditionally.
    OnCommit = [](bool) {};
    OnCancel = [] {};
    // The subclass chose its first field while it was being built; the active control
    // stands in only when it chose none.
    if (FirstTabField == nullptr)
        FirstTabField = ActiveControl();
}

void TF_DetailGrid5::FormShow(QObject*) {
    // Focus is set only on an enabled, visible field, since a hidden or disabled widget cannot
    // take it.
    if (FirstTabField != nullptr && FirstTabField->isEnabled() && FirstTabField->isVisible())
        FirstTabField->setFocus(Qt::OtherFocusReason);
}

void TF_DetailGrid5::restauraObjetos() {
    // Entry 0 holds the OnShow handler that FormActivate moved aside; each later entry restores
    // one control's enabled or read-only state according to the class tag recorded with it.
    for (int i = 0; i < SavedObjectsCount; ++i) {
        TSavedObject& s = SavedObjects[static_cast<std::size_t>(i)];
        if (i == 0) {
            OnShow = s.OnShow;
        } else if (s.SavedClass == "TSpeedButton" || s.SavedClass == "TMenuItem") {
            // A speed button is a widget and a menu item is an action, so exactly one of the two
            // casts matches.
            if (auto* w = qobject_cast<QWidget*>(s.SavedObject))
                w->setEnabled(s.Enabled);
            else if (auto* a = qobject_cast<QAction*>(s.SavedObject))
                a->setEnabled(s.Enabled);
        } else if (s.SavedClass == "TDBGrid") {
            if (auto* g = dynamic_cast<ui::DBGrid*>(s.SavedObject))
                g->SetReadOnly(s.ReadOnly);
        }
    }
}

void TF_DetailGrid5::cancelaSeEditando() {
    // After the modal loop, an edit the user left unposted is cancelled, so the caller's query is
    // not left in edit state.
    if (MainTable != nullptr && editando(*MainTable))
        MainTable->Cancel();
}

void TF_DetailGrid5::NovoRegistro(data::Query& Query) {
    MainTable = &Query;
    LePermissoes(NO_Insert, NO_Update, NO_Delete);
    // A new record always starts with every locked control restored and nothing saved, whatever an
    // earlier read-only opening locked.
    restauraObjetos();
    SavedObjectsCount = 0;
    SaveObjectsNow = false;
    Novo();
    ShowModal();
    cancelaSeEditando();
}

void TF_DetailGrid5::AlteraRegistro(data::Query& Query) {
    MainTable = &Query;
    LePermissoes(NO_Insert, NO_Update, NO_Delete);
    // If an earlier read-only opening moved OnShow into SavedObjects, it is put back first so the
    // show handler runs again.
    if (!OnShow && SavedObjectsCount > 0)
        OnShow = SavedObjects[0].OnShow;
    // Without the update right, FormActivate locks the controls during this opening.
    SaveObjectsNow = NO_Update;
    Altera();
    ShowModal();
    cancelaSeEditando();
}

void TF_DetailGrid5::ConsultaRegistro(data::Query& Query) {
    MainTable = &Query;
    // The current enabled states are kept, saving and adding are disabled for viewing, and the
    // ScopeExit restores them when ShowModal returns or throws.
    const bool grava = B_Grava->isEnabled(), novo = B_Novo->isEnabled();
    const bool grava1 = Grava1->isEnabled(), novo1 = Novo1->isEnabled();
    B_Grava->setEnabled(false);
    B_Novo->setEnabled(false);
    Grava1->setEnabled(false);
    Novo1->setEnabled(false);
    auto restaura = kdb::ScopeExit([&] {
        B_Grava->setEnabled(grava);
        B_Novo->setEnabled(novo);
        Grava1->setEnabled(grava1);
        Novo1->setEnabled(novo1);
    });
    ShowModal();
}

void TF_DetailGrid5::ExcluiRegistro(data::Query& Query, bool Pergunta, int Retorno) {
    // Without the question the caller's Retorno decides; only mrYes goes on to delete.
    if (Pergunta)
        Retorno = ui::Dialogs::Confirm(siLang_F_DetailGrid5->Text("IDS_0"));
    if (Retorno != ui::mrYes)
        return;
    MainTable = &Query;
    data::Database& db = MainTable->GetDatabase();
    // An open transaction is joined rather than started, and the commit or rollback below acts on
    // it either way.
    if (!db.InTransaction())
        db.StartTransaction();
    // Any failure rolls the transaction back and drops the delete from the cache.
    auto desfaz = kdb::ScopeExit([&] {
        if (db.InTransaction())
            db.Rollback();
        Cancela();
    });
    // Order: delete in the cache, apply to the database, call OnCommit(true) inside the
    // transaction, commit, then release the guard before CommitUpdates so the undo never runs
    // after the commit.
    MainTable->Delete();
    MainTable->ApplyUpdates();
    if (OnCommit)
        OnCommit(true);
    if (db.InTransaction())
        db.Commit();
    desfaz.release();
    MainTable->CommitUpdates();
}

void TF_DetailGrid5::Novo() {
    MainTable->Insert();
}

void TF_DetailGrid5::Altera() {
    // Edit is called only when not already editing, so Altera can be repeated, as Grava's undo
    // does after a failure.
    if (!editando(*MainTable))
        MainTable->Edit();
}

void TF_DetailGrid5::Grava() {
    data::Database& db = MainTable->GetDatabase();
    if (!db.InTransaction())
        db.StartTransaction();
    // Any failure rolls the transaction back and puts the row back into editing for the
    // user to correct; the cache is as it was.
    auto desfaz = kdb::ScopeExit([&] {
        if (db.InTransaction())
            db.Rollback();
        Altera();
    });
    // Posts only when a row is being edited or inserted; changes already in the cache are applied
    // as they are.
    if (editando(*MainTable))
        MainTable->Post();
    MainTable->ApplyUpdates();
    // OnCommit receives false here and true from ExcluiRegistro, so a handler can tell a save from
    // a delete.
    if (OnCommit)
        OnCommit(false);
    if (db.InTransaction())
        db.Commit();
    desfaz.release();
    MainTable->CommitUpdates();
}

void TF_DetailGrid5::Cancela() {
    if (editando(*MainTable))
        MainTable->Cancel();
    MainTable->CancelUpdates();
}

// Runs the focused edit's OnExit handler once by hand: the handler is taken off the edit and focus
// is cleared, so losing focus does not fire it a second time, and the guard then puts the handler
// and the focus back.
void TF_DetailGrid5::ExecutaOnExit() {
    QWidget* focused = ActiveControl();
    auto* edit = dynamic_cast<ui::DBEdit*>(focused);
    ui::NotifyEvent kept;
    if (edit != nullptr)
        kept = std::move(edit->OnExit), edit->OnExit = nullptr;
    auto devolve = kdb::ScopeExit([&] {
        if (edit != nullptr)
            edit->OnExit = kept;
        if (focused != nullptr && focused->isEnabled() && focused->isVisible())
            focused->setFocus(Qt::OtherFocusReason);
    });
    SetActiveControl(nullptr);
    // Called after focus is cleared, with the edit as sender; if it throws, the guard still
    // restores the handler and the focus.
    if (kept)
        kept(edit);
}

void TF_DetailGrid5::B_GravaClick(QObject*) {
    ExecutaOnExit();
    // Saves before closing: if Grava throws, Close is never reached and the form stays open with
    // the row back in editing.
    Grava();
    Close();
}

void TF_DetailGrid5::B_NovoClick(QObject* Sender) {
    ExecutaOnExit();
    // Saves, inserts a fresh row and reruns OnShow as if the form had just opened for that row.
    Grava();
    Novo();
    if (OnShow)
        OnShow(Sender);
}

void TF_DetailGrid5::B_SairClick(QObject*) {
    Close();
}
void TF_DetailGrid5::Novo1Click(QObject*) {
    // The menu items click the buttons, so each action has a single code path.
    B_Novo->Click();
}
void TF_DetailGrid5::Grava1Click(QObject*) {
    B_Grava->Click();
}
void TF_DetailGrid5::Sair1Click(QObject*) {
    B_Sair->Click();
}

void TF_DetailGrid5::FormActivate(QObject*) {
    // Locking happens once per opening: AlteraRegistro sets SaveObjectsNow and this method clears
    // it, so later activations do nothing.
    if (!SaveObjectsNow)
        return;
    Show();
    SavedObjects[0] = TSavedObject{};
    // OnShow moves into entry 0 and stays empty until restauraObjetos or AlteraRegistro take it
    // back.
    SavedObjects[0].OnShow = std::move(OnShow);
    OnShow = nullptr;
    SavedObjectsCount = 1;
    const auto components = findChildren<QObject*>();
    for (QObject* c : components) {
        if (SavedObjectsCount >= static_cast<int>(SavedObjects.size()))
            break; // room for 512 controls
        TSavedObject s;
        s.SavedObject = c;
        // typeid matches only the exact class, so subclasses of these controls are never locked;
        // B_Sair and Sair1 stay enabled so the user can still leave.
        if (typeid(*c) == typeid(ui::SpeedButton) && c != B_Sair) {
            auto* b = static_cast<ui::SpeedButton*>(c);
            s.SavedClass = "TSpeedButton";
            s.Enabled = b->isEnabled();
            b->setEnabled(false);
        } else if (typeid(*c) == typeid(ui::MenuItem) && c != Sair1) {
            auto* m = static_cast<ui::MenuItem*>(c);
            s.SavedClass = "TMenuItem";
            s.Enabled = m->isEnabled();
            m->setEnabled(false);
        } else if (typeid(*c) == typeid(ui::DBGrid)) {
            auto* g = static_cast<ui::DBGrid*>(c);
            s.SavedClass = "TDBGrid";
            s.ReadOnly = g->ReadOnly();
            g->SetReadOnly(true);
        } else {
            continue;
        }
        SavedObjects[static_cast<std::size_t>(SavedObjectsCount++)] = std::move(s);
    }
    SaveObjectsNow = false;
}

void TF_DetailGrid5::FormClose(QObject*, ui::CloseAction& Action) {
    // A form without a query, or without the update right, closes without asking anything.
    if (MainTable == nullptr || NO_Update)
        return;
    if (editando(*MainTable))
        ExecutaOnExit();
    // Asks only when updates are cached and either updates are pending or the record changed; Yes
    // saves, No discards, and any other answer keeps the form open.
    if (MainTable->CachedUpdates && (MainTable->UpdatesPending() || RegistroAlterado(MainTable))) {
        switch (ui::Dialogs::ConfirmCancel(siLang_F_DetailGrid5->Text("IDS_1"))) {
        case ui::mrYes:
            Grava();
            break;
        case ui::mrNo:
            Cancela();
            break;
        default:
            Action = ui::CloseAction::None;
            break;
        }
    }
}

void TF_DetailGrid5::FormKeyPress(QObject*, QChar& Key) {
    // Because KeyPreview is on, every key typed in the form goes through ApplyEnterRule first.
    ApplyEnterRule(Key, true);
}

void TF_DetailGrid5::CliqueTitulo(ui::DBGrid& grid, int column) {
    ui::WaitCursor wait;
    data::Query* query = grid.DataSet();
    // A grid without a data set, or a column index outside 0 to ColumnCount-1, is ignored;
    // otherwise the query is sorted by that column's field.
    if (query == nullptr || column < 0 || column >= grid.ColumnCount())
        return;
    OrdenaPorCampo(*query, grid.Column(column).fieldName, "", true);
}
