/*
 * Builds the list window's toolbar and menu, reads the session's permissions when the window
 * shows, and keeps the buttons enabled to match those permissions and the main query's rows. Each
 * menu item forwards to its toolbar button's Click, so an action needs its handler on the button
 * only. The filter dialog is created per click and is filled from the criteria rows kept in
 * Q_Criterio_Filtro2, which this window opens on show and closes on close. Sorting by a column
 * title and the filter both rewrite the main query's statement around the WHERE and ORDER BY
 * marker lines, then reopen it.
 */
#include "forms/C_EntryGrid5.h"
#include "forms/U_Listagem5.h"

#include "engine/scope_exit.h"
#include "forms/C_FiltroGlobal2.h"
#include "platform/ui/application.h"

#include <memory>

namespace {
bool lineHas(const std::string& line, const char* marker) {
    return line.find(marker) != std::string::npos;
}

int lastLineWith(const data::StringList& sql, const char* marker, int from = 0) {
    for (int i = sql.Count() - 1; i >= from; --i)
        if (lineHas(sql[i], marker))
            return i;
    return -1;
}

bool anyLineWith(const data::StringList& sql, const char* marker) {
    return lastLineWith(sql, marker) >= 0;
}
} // namespace

// Each quote in the name is written twice and the whole is wrapped in quotes: a name AB"C becomes
// "AB""C", and an empty name gives just the two outer quotes.
std::string NomeCampoEntreAspas(const std::string& fieldName) {
    std::string out = "\"";
    for (char c : fieldName) {
        out += c;
        if (c == '"')
            out += '"';
    }
    return out + "\"";
}

// Opens the permission statement, reads the three flags from the row it is on after Open, and
// closes again. A flag is set only for the exact value 1; 0, 2 or 0.5 all clear it.
void LePermissoes(bool& noInsert, bool& noUpdate, bool& noDelete) {
    // The unique_ptr releases the query on every path, also when Open or a field lookup throws
    // before Close is reached.
    auto q = std::make_unique<data::Query>("Data_Base");
    q->SQL().Assign(forms::textos::Permissoes);
    q->Open();
    noInsert = q->FieldByName("NO_INSERT").AsFloat() == 1;
    noUpdate = q->FieldByName("NO_UPDATE").AsFloat() == 1;
    noDelete = q->FieldByName("NO_DELETE").AsFloat() == 1;
    q->Close();
}

TF_EntryGrid5_Data::TF_EntryGrid5_Data()
    : MainTable("Data_Base"), DS_MainTable(&MainTable), Q_Criterio_Filtro2("Data_base") {
    MainTable.Name = "MainTable";
    // Both queries keep their edits in a cache and pass applied changes through their own
    // UpdateSQL objects.
    MainTable.CachedUpdates = true;
    MainTable.UpdateObject = &UPD_MainTable;
    DS_MainTable.Name = "DS_MainTable";
    Q_Criterio_Filtro2.Name = "Q_Criterio_Filtro2";
    Q_Criterio_Filtro2.CachedUpdates = true;
    Q_Criterio_Filtro2.UpdateObject = &Upd_Criterio;
    Q_Criterio_Filtro2.SQL().Assign(forms::textos::CriterioFiltro);
    // Each update statement is only a comment, so nothing here names a table for the criteria
    // rows; they stay in the query's cache.
    Upd_Criterio.ModifySQL.Add("/* inserido para permitir alterar */");
    Upd_Criterio.InsertSQL.Add("/* inserido para permitir inserir */");
    Upd_Criterio.DeleteSQL.Add("/* inserido para permitir excluir */");
}

TF_EntryGrid5::TF_EntryGrid5(QWidget* parent) : ui::Form(parent) {
    setObjectName("F_EntryGrid5");
    setWindowTitle("EntryGrid5");
    SetClientSize(619, 323, false);

    PopupMenu1 = new ui::PopupMenu(this, "PopupMenu1");
    Novo1 = PopupMenu1->AddItem("Novo1", "&Novo", QKeySequence(Qt::Key_Insert));
    Altera1 = PopupMenu1->AddItem("Altera1", "&Altera", QKeySequence(Qt::ALT | Qt::Key_Return));
    Exclui1 = PopupMenu1->AddItem("Exclui1", "&Exclui", QKeySequence(Qt::CTRL | Qt::Key_Delete));
    N1 = PopupMenu1->AddSeparatorNamed("N1");
    Filtro1 = PopupMenu1->AddItem("Filtro1", "&Filtro", QKeySequence(Qt::CTRL | Qt::Key_F));
    Imprime1 = PopupMenu1->AddItem("Imprime1", "&Imprime", QKeySequence(Qt::CTRL | Qt::Key_P));
    N2 = PopupMenu1->AddSeparatorNamed("N2");
    Sair1 = PopupMenu1->AddItem("Sair1", "&Sair", QKeySequence(Qt::ALT | Qt::Key_F4));
    // Alt+Enter also from the keypad.
    Altera1->setShortcuts({QKeySequence(Qt::ALT | Qt::Key_Return), QKeySequence(Qt::ALT | Qt::Key_Enter)});
    PopupMenu1->Attach(this);

    // The toolbar panel has a fixed height on top; ClientLayout below it takes all spare height
    // with stretch 1.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    Template_Panel1 = new QWidget(this);
    Template_Panel1->setObjectName("Template_Panel1");
    Template_Panel1->setFixedHeight(41);
    layout->addWidget(Template_Panel1);
    Panel_ToolBar = new ui::ToolbarStrip(Template_Panel1);
    auto* panelLayout = new QVBoxLayout(Template_Panel1);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->addWidget(Panel_ToolBar, 0, Qt::AlignTop);
    Panel_TopToolBar = Panel_ToolBar->Panel_TopToolBar;
    ToolBar1 = Panel_ToolBar->ToolBar1;
    Bevel_Panel = Panel_ToolBar->Bevel_Panel;

    Template_Separator1 = Panel_ToolBar->AddSeparator("Template_Separator1", 5);
    B_Novo = Panel_ToolBar->AddButton("B_Novo", "&Novo", "Cria um novo registro", false);
    B_Altera = Panel_ToolBar->AddButton("B_Altera", "&Altera", "Altera o registro corrente");
    B_Exclui = Panel_ToolBar->AddButton("B_Exclui", "&Exclui", "Exclui o registro corrente");
    Template_Separator2 = Panel_ToolBar->AddSeparator("Template_Separator2", 8);
    B_Localiza = Panel_ToolBar->AddButton("B_Localiza", "&Localiza", "Localiza um registro", false);
    B_Pesquisa_Principal =
        Panel_ToolBar->AddButton("B_Pesquisa_Principal", "&Pesquisa", "Localiza um registro", false);
    // The search button is created but hidden; a subclass may show it.
    B_Pesquisa_Principal->hide();
    B_Filtro = Panel_ToolBar->AddButton("B_Filtro", "&Filtro", "Filtra os dados");
    B_Print = Panel_ToolBar->AddButton("B_Print", "&Imprime", "Imprime relatório de conferência");
    Template_Separator3 = Panel_ToolBar->AddSeparator("Template_Separator3", 8);
    B_Sair = Panel_ToolBar->AddButton("B_Sair", "&Sair", "Fechar a janela");

    ClientLayout = new QVBoxLayout();
    ClientLayout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(ClientLayout, 1);
    layout->addStretch(0); // keeps the toolbar on top while the client area is empty

    siLang_F_EntryGrid5 = new ui::Translator(this);
    siLang_F_EntryGrid5->setObjectName("siLang_F_EntryGrid5");
    auto& t = *siLang_F_EntryGrid5;
    // A button and its menu item share one caption set per action, given in three languages.
    for (QObject* o : {static_cast<QObject*>(B_Novo), static_cast<QObject*>(Novo1)})
        t.Caption(o, {"&Novo", "&Nuevo", "&New"});
    for (QObject* o : {static_cast<QObject*>(B_Altera), static_cast<QObject*>(Altera1)})
        t.Caption(o, {"&Altera", "&Edita", "&Edit"});
    for (QObject* o : {static_cast<QObject*>(B_Exclui), static_cast<QObject*>(Exclui1)})
        t.Caption(o, {"&Exclui", "&Borra", "&Delete"});
    t.Caption(B_Localiza, {"&Localiza", "En&contra", "&Find"});
    for (QObject* o : {static_cast<QObject*>(B_Filtro), static_cast<QObject*>(Filtro1)})
        t.Caption(o, {"&Filtro", "&Filtro", "&Filter"});
    for (QObject* o : {static_cast<QObject*>(B_Print), static_cast<QObject*>(Imprime1)})
        t.Caption(o, {"&Imprime", "&Imprime", "&Print"});
    for (QObject* o : {static_cast<QObject*>(B_Sair), static_cast<QObject*>(Sair1)})
        t.Caption(o, {"&Sair", "&Salir", "E&xit"});
    // IDS_0 is the prefix that B_PrintClick puts before the window title in the listing's heading.
    t.Text("IDS_0", {"Listagem ", "Listado ", "Report "});

    // B_Novo gets no OnClick here, so a click on it or on Novo1 does nothing until a subclass sets
    // one.
    Novo1->OnClick = ui::method(this, &TF_EntryGrid5::Novo1Click);
    Altera1->OnClick = ui::method(this, &TF_EntryGrid5::Altera1Click);
    Exclui1->OnClick = ui::method(this, &TF_EntryGrid5::Exclui1Click);
    Filtro1->OnClick = ui::method(this, &TF_EntryGrid5::Filtro1Click);
    Imprime1->OnClick = ui::method(this, &TF_EntryGrid5::Imprime1Click);
    Sair1->OnClick = ui::method(this, &TF_EntryGrid5::Sair1Click);
    B_Altera->OnClick = ui::method(this, &TF_EntryGrid5::B_AlteraClick);
    B_Exclui->OnClick = ui::method(this, &TF_EntryGrid5::B_ExcluiClick);
    B_Localiza->OnClick = ui::method(this, &TF_EntryGrid5::B_LocalizaClick);
    B_Filtro->OnClick = ui::method(this, &TF_EntryGrid5::B_FiltroClick);
    B_Print->OnClick = ui::method(this, &TF_EntryGrid5::B_PrintClick);
    B_Sair->OnClick = ui::method(this, &TF_EntryGrid5::B_SairClick);
    OnCreate = ui::method(this, &TF_EntryGrid5::FormCreate);
    OnShow = ui::method(this, &TF_EntryGrid5::FormShow);
    OnClose = [this](QObject* s, ui::CloseAction& a) { FormClose(s, a); };
    OnDestroy = ui::method(this, &TF_EntryGrid5::FormDestroy);
    OnKeyPress = [this](QObject* s, QChar& k) { FormKeyPress(s, k); };
    // All three events only recompute the button states, so a change in row count shows at once.
    MainTable.AfterOpen = [this](data::Query& q) { MainTableAfterOpen(q); };
    MainTable.AfterPost = [this](data::Query& q) { MainTableAfterPost(q); };
    MainTable.AfterDelete = [this](data::Query& q) { MainTableAfterDelete(q); };
}

// The query callbacks are cleared first, so a close of MainTable while the controls are deleted no
// longer calls into this window's handlers.
TF_EntryGrid5::~TF_EntryGrid5() {
    MainTable.AfterOpen = nullptr;
    MainTable.AfterPost = nullptr;
    MainTable.AfterDelete = nullptr;
    DeleteControls();
}

void TF_EntryGrid5::FormCreate(QObject*) {}

// Order matters: the permissions must be in place before MainTable opens, because its AfterOpen
// handler enables the buttons from NO_Insert and NO_Delete. The closing call sets the states again
// after all three steps, even when Open raised no AfterOpen.
void TF_EntryGrid5::FormShow(QObject*) {
    Q_Criterio_Filtro2.Open();
    // Lets pending window events run before the database round trips that follow.
    ui::Application::Instance().ProcessMessages();
    LePermissoes(NO_Insert, NO_Update, NO_Delete);
    MainTable.Open();
    Ativa_Desativa_Botoes();
}

// Forgets the remembered filter criteria; the close goes on as asked.
void TF_EntryGrid5::FormClose(QObject*, ui::CloseAction&) {
    Q_Criterio_Filtro2.Close();
}

// MainTable is closed when the window is destroyed, not when it closes, so its rows stay until
// then.
void TF_EntryGrid5::FormDestroy(QObject*) {
    MainTable.Close();
}

void TF_EntryGrid5::FormKeyPress(QObject*, QChar& Key) {
    ApplyEnterRule(Key, false);
}

void TF_EntryGrid5::B_SairClick(QObject*) {
    Close();
}
// Each menu item clicks its toolbar button, so whatever handler a subclass gives the button also
// serves the menu and its shortcut.
void TF_EntryGrid5::Novo1Click(QObject*) {
    B_Novo->Click();
}
void TF_EntryGrid5::Altera1Click(QObject*) {
    B_Altera->Click();
}
void TF_EntryGrid5::Exclui1Click(QObject*) {
    B_Exclui->Click();
}
void TF_EntryGrid5::Filtro1Click(QObject*) {
    B_Filtro->Click();
}
void TF_EntryGrid5::Imprime1Click(QObject*) {
    B_Print->Click();
}
void TF_EntryGrid5::Sair1Click(QObject*) {
    B_Sair->Click();
}
// Empty here; subclasses give these buttons their work.
void TF_EntryGrid5::B_AlteraClick(QObject*) {}
void TF_EntryGrid5::B_ExcluiClick(QObject*) {}

// Taking the focus away makes a data-aware control store its pending text.
void TF_EntryGrid5::B_LocalizaClick(QObject*) {
    SetActiveControl(nullptr);
}

// The dialog starts from the criteria last applied here and hands them back only when
// it applied a filter; it is released however the run ends.
void TF_EntryGrid5::B_FiltroClick(QObject*) {
    // F_FiltroGlobal2 points at the dialog only while this method runs; the scope guard releases
    // it and resets the pointer on a normal return and on an exception.
    F_FiltroGlobal2 = new TF_FiltroGlobal2(this);
    kdb::ScopeExit release([this] {
        F_FiltroGlobal2->Release();
        F_FiltroGlobal2 = nullptr;
    });
    // The dialog's criteria are loaded from the rows remembered here, so it opens showing the
    // filter applied last.
    CopiaCriterios(F_FiltroGlobal2->Q_Criterio, Q_Criterio_Filtro2);
    F_FiltroGlobal2->Filtro(MainTable);
    // A cancelled or refused filter leaves the remembered criteria as they were.
    if (F_FiltroGlobal2->OK)
        CopiaCriterios(Q_Criterio_Filtro2, F_FiltroGlobal2->Q_Criterio);
}

void TF_EntryGrid5::CopiaCriterios(data::Query& target, data::Query& source) {
    // Close then Open drops the rows the target held in its cache before the copy.
    target.Close();
    target.Open();
    if (!source.Active())
        return;
    // Fields are paired by position up to the smaller count: with five target fields and four
    // source fields the fifth stays as Append left it. The loop leaves source past its last row.
    for (source.First(); !source.Eof(); source.Next()) {
        target.Append();
        for (int i = 0; i < target.FieldCount() && i < source.FieldCount(); ++i)
            target.Fields(i).SetValue(source.Fields(i).AsVariant());
        target.Post();
    }
}

// Prints the form's grid as a listing in the preview.
void TF_EntryGrid5::B_PrintClick(QObject*) {
    // With no grid of any of the three kinds there is nothing to list, and the click does nothing.
    if (Grid == nullptr && cxGridTV == nullptr && cxGridBandTV == nullptr)
        return;
    // The listing lives only for this request and goes however the request ends.
    const auto listagem = std::make_unique<TF_Listagem5>();
    // The plain grid is used when more than one is set, then the table view, then the banded view.
    if (Grid != nullptr)
        listagem->CriaRelatorio(*Grid);
    else if (cxGridTV != nullptr)
        listagem->CriaRelatorio(cxGridDBTableView{*cxGridTV});
    else
        listagem->CriaRelatorio(cxGridDBBandedTableView{*cxGridBandTV});
    // The heading is the IDS_0 text in the current language followed by the window title.
    listagem->QRLabel1->caption = siLang_F_EntryGrid5->Text(QStringLiteral("IDS_0")) + windowTitle();
    listagem->Preview();
}

void TF_EntryGrid5::MainTableAfterOpen(data::Query&) {
    Ativa_Desativa_Botoes();
}
void TF_EntryGrid5::MainTableAfterPost(data::Query&) {
    Ativa_Desativa_Botoes();
}
void TF_EntryGrid5::MainTableAfterDelete(data::Query&) {
    Ativa_Desativa_Botoes();
}

// B_Novo follows NO_Insert alone; change and print need an open query with at least one row;
// delete needs a row and NO_Delete false.
void TF_EntryGrid5::Ativa_Desativa_Botoes() {
    B_Novo->setEnabled(!NO_Insert);
    const bool hasRows = MainTable.Active() && !MainTable.IsEmpty();
    // A hidden button keeps the state its subclass gave it.
    if (!B_Altera->isHidden())
        B_Altera->setEnabled(hasRows);
    if (!B_Exclui->isHidden())
        B_Exclui->setEnabled(hasRows && !NO_Delete);
    if (!B_Print->isHidden())
        B_Print->setEnabled(hasRows);
    // The menu items copy the buttons' final states, including those of hidden buttons the
    // subclass set.
    Novo1->setEnabled(B_Novo->isEnabled());
    Altera1->setEnabled(B_Altera->isEnabled());
    Exclui1->setEnabled(B_Exclui->isEnabled());
    Imprime1->setEnabled(B_Print->isEnabled());
}

namespace {
// Steps shared by both sortings: drop the old ordering, make sure a WHERE marker exists.
void preparaOrdem(data::StringList& sql, bool whereOnlyWithoutOrder) {
    // Read before the ordering is cut, so a WHERE marker that lay inside the removed ordering
    // still counts as present.
    const bool hadWhere = anyLineWith(sql, kClausulaWhere);
    const int order = lastLineWith(sql, kClausulaOrderBy, 1);
    if (order >= 0)
        while (sql.Count() > order)
            sql.Delete(sql.Count() - 1);
    // With the flag, the WHERE marker is added whenever no ordering section was cut; without it,
    // whenever the statement had no WHERE marker at all.
    if (whereOnlyWithoutOrder ? order < 0 : !hadWhere)
        sql.Add(kClausulaWhere);
}
} // namespace

void OrdenaPorCampo(data::Query& query, std::string fieldName, const std::string& direction,
                    bool whereOnlyWithoutOrder) {
    // The query is closed before its statement is edited and reopened once the new ordering is in
    // place.
    query.Close();
    data::StringList& sql = query.SQL();
    sql.BeginUpdate();
    preparaOrdem(sql, whereOnlyWithoutOrder);
    sql.Add(kClausulaOrderBy);
    // direction is appended as given: an empty one leaves the database's default order, and the
    // title views pass " DESC" or " ASC" with the leading space. A field Nome with " DESC" gives
    // ORDER BY "Nome" DESC.
    sql.Add("ORDER BY " + NomeCampoEntreAspas(fieldName) + direction);
    sql.EndUpdate();
    query.Open();
}

void TF_EntryGrid5::CliqueTitulo(ui::DBGrid& grid, int column) {
    ui::WaitCursor wait;
    data::Query* query = grid.DataSet();
    // A grid with no dataset or a column index out of range leaves the query untouched.
    if (query == nullptr || column < 0 || column >= grid.ColumnCount())
        return;
    OrdenaPorCampo(*query, grid.Column(column).fieldName, "", false);
}

// Sorts by the clicked column; the direction flips what the view shows for it.
void TF_EntryGrid5::CliqueTituloCxGrid(ui::DBGrid& view, int column) {
    ui::WaitCursor wait;
    data::Query* query = view.DataSet();
    if (query == nullptr || column < 0 || column >= view.ColumnCount())
        return;
    // A click on the column already sorted ascending sorts descending; any other click, including
    // one on an unsorted column, sorts ascending.
    const bool ascending = view.SortColumn() == column && view.SortOrder() == Qt::AscendingOrder;
    OrdenaPorCampo(*query, view.Column(column).fieldName, ascending ? " DESC" : " ASC", false);
}
