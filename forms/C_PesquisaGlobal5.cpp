/*
 * Grid variant of the word-search lookup. Open wraps the caller's statement, adds an optional
 * initial ORDER BY, opens the query and shows the search panel, and the dialog returns one column
 * of the picked row. A search that finds exactly one row closes the dialog with OK at once. Fields
 * named ROWID are hidden from the grid after every opening, and in word-search mode they are also
 * removed from the column choice. The Localizar button stays disabled while the word box is empty.
 */
#include "forms/C_PesquisaGlobal5.h"

#include "engine/scope_exit.h"
#include "forms/C_EntryGrid5.h"

TF_PesquisaGlobal5* F_PesquisaGlobal5 = nullptr;

namespace {
bool isRowId(const std::string& name) {
    return data::sameName(name, "ROWID");
}
} // namespace

TF_PesquisaGlobal5::TF_PesquisaGlobal5(QWidget* parent)
    : TF_PesquisaBase(parent, {"Iniciado", "Finalizado", "Contendo", "=", "<", "<=", ">", ">=", "<>"}) {
    setObjectName("F_PesquisaGlobal5");
    SetClientSize(540, 438, false);
    Panel1->setFixedHeight(54);
    // The base's search button is reused under a new name, so every B_Localiza call acts on
    // B_Pesquisa.
    B_Localiza = B_Pesquisa;
    B_Localiza->setObjectName("B_Localiza");
    B_Localiza->setText("&Localizar");
    B_Localiza->SetHint("Localiza um registro", true);
    B_Localiza->setEnabled(false);
    Pesquisar1->setText("&Localizar");
    // Enter searches from the word box only.
    PopupMenu2->Attach(Word_Search);

    B_Localiza->OnClick = ui::method(this, &TF_PesquisaGlobal5::B_LocalizaClick);
    Localizar1->OnClick = ui::method(this, &TF_PesquisaGlobal5::Localizar1Click);
    OnShow = ui::method(this, &TF_PesquisaGlobal5::FormShow);
    QObject::connect(Word_Search, &QLineEdit::textChanged, this,
                     ui::handler([this] { Word_SearchChange(Word_Search); }));
    Query.AfterOpen = [this](data::Query& q) { QueryAfterOpen(q); };
}

data::Variant TF_PesquisaGlobal5::Open(const std::string& SQL, int ResultField, int DefaultField,
                                       int DefaultOperator, pgStyle Style, const std::string& OrderField) {
    Envolve(forms::textos::PesquisaEnvolvida(SQL));
    std::string order = OrderField;
    // This trims spaces at both ends. For an all-space OrderField, find_first_not_of gives npos
    // and erase(0, npos) empties the string. The next erase then gets npos + 1, which wraps to 0,
    // and the string stays empty.
    order.erase(0, order.find_first_not_of(' '));
    order.erase(order.find_last_not_of(' ') + 1);
    // The order line goes after the ORDER BY marker, which is the last wrapped line.
    if (!order.empty())
        Query.SQL().Add("ORDER BY " + NomeCampoEntreAspas(order));
    auto fecha = kdb::ScopeExit([this] { Query.Close(); });
    Query.Open();
    // Tag records the mode for FormShow, which runs later, inside ShowModal.
    Tag = Style == pgWordSearch ? 1 : 0;
    MostraPesquisa(B_Localiza, Style == pgWordSearch, DefaultField, DefaultOperator);
    // Walking backwards keeps the indexes of the items still to be checked valid after a
    // removeItem.
    if (Style == pgWordSearch)
        for (int i = ComboBox1->count() - 1; i >= 0; --i)
            if (isRowId(ComboBox1->itemText(i).toStdString()))
                ComboBox1->removeItem(i);
    // This is called directly because the text may not change before the dialog shows. It sets the
    // button's enabled state from the current word.
    Word_SearchChange(Word_Search);
    if (ShowModal() == ui::mrOk && Query.Active() && !Query.IsEmpty() && ResultField >= 1 &&
        ResultField <= Query.FieldCount())
        return Query.Fields(ResultField - 1).AsVariant();
    return {};
}

// The inner scope ends the wait cursor once the search line is applied, before the fetch and any
// closing of the dialog.
void TF_PesquisaGlobal5::Pesquisa(bool pick) {
    {
        ui::WaitCursor wait;
        AplicaLinhaPesquisa();
    }
    // Two rows are enough to tell one match from several.
    Query.FetchTo(2);
    // With no rows, the dialog stays open on an empty grid.
    if (Query.FetchedCount() == 0)
        return;
    // With one row and pick set, OK ends ShowModal, and Open then reads that row's column.
    if (Query.FetchedCount() == 1 && pick) {
        SetModalResult(ui::mrOk);
        return;
    }
    // With several rows, the current row is put on the first match.
    Query.First();
}

void TF_PesquisaGlobal5::B_LocalizaClick(QObject*) {
    Pesquisa(true);
}

void TF_PesquisaGlobal5::Localizar1Click(QObject* Sender) {
    // Going through the button gives the menu item the same single-match pick as a button click.
    B_Localiza->Click();
    (void)Sender;
    // Focus moves to the grid only while the dialog and the grid are both visible.
    if (isVisible() && DBGrid1->isVisible())
        DBGrid1->setFocus(Qt::OtherFocusReason);
}

void TF_PesquisaGlobal5::Word_SearchChange(QObject*) {
    B_Localiza->setEnabled(!Word_Search->text().isEmpty());
}

// This runs after every opening of the query. ROWID is hidden both as a field and as a grid
// column, matched by name, so a statement may select it without showing it.
void TF_PesquisaGlobal5::QueryAfterOpen(data::Query& DataSet) {
    for (int i = 0; i < DataSet.FieldCount(); ++i)
        if (isRowId(DataSet.Fields(i).FieldName()))
            DataSet.Fields(i).Visible = false;
    for (int i = 0; i < DBGrid1->ColumnCount(); ++i)
        if (isRowId(DBGrid1->Column(i).fieldName))
            DBGrid1->setColumnHidden(i, true);
}

// Tag 1 (word-search mode, set by Open) selects the word box's text, so typing replaces the
// previous word. Otherwise the grid gets focus.
void TF_PesquisaGlobal5::FormShow(QObject*) {
    if (Tag == 1 && Word_Search->isEnabled()) {
        Word_Search->setFocus(Qt::OtherFocusReason);
        Word_Search->selectAll();
    } else {
        DBGrid1->setFocus(Qt::OtherFocusReason);
    }
}

void TF_PesquisaGlobal5::B_SairClick(QObject*) {
    Close();
}
void TF_PesquisaGlobal5::B_SairClick2(QObject*) {
    Close();
}
