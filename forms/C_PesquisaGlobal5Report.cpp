/*
 * Builds the multi-select report lookup on the shared lookup base. The constructor adds an
 * active/inactive filter panel, a row of marking buttons and a fixed grid of eleven columns: a
 * check box, nine data columns and a hidden active-flag column. The caller fills
 * parametrosPesquisa and calls Open, which wraps the statement, fills the column choice, binds the
 * columns and shows the dialog; FormShow then runs the first search. Each search rebuilds the
 * statement, applies the search line and, when an active field is named, adds its filter line; a
 * title click replaces a trailing ORDER BY line.
 */
#include "forms/C_PesquisaGlobal5Report.h"

#include "engine/scope_exit.h"
#include "forms/C_EntryGrid5.h"
#include "platform/ui/dbcontrols.h"
#include "platform/ui/dialogs.h"

#include <QHeaderView>

TF_PesquisaGlobal5Report* F_PesquisaGlobal5Report = nullptr;

namespace {
// These are the nine text columns between the check-box column and the flag column. ligaColunas
// binds at most this many fields after the offset.
constexpr int kDataColumns = 9;

// The cast to unsigned char keeps bytes above 127 from reaching toupper as negative values, which
// would be undefined.
std::string upper(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}
} // namespace

TF_PesquisaGlobal5Report::TF_PesquisaGlobal5Report(QWidget* parent)
    : TF_PesquisaBase(parent, {"Iniciado", "Finalizado", "Contendo", "=", "<", "<=", ">", ">=", "<>"}) {
    setObjectName("F_PesquisaGlobal5Report");
    SetClientSize(526, 380, false);
    Panel1->setFixedHeight(57);
    B_Localiza = B_Pesquisa;
    B_Localiza->setObjectName("B_Localiza");
    B_Localiza->setText("&Localizar");
    B_Localiza->SetHint("Localiza um registro", true);
    Pesquisar1->setText("&Localizar");
    PopupMenu2->Attach(Word_Search);
    Panel3 = new QWidget(Panel1);
    Panel4 = new QWidget(Panel1);
    Panel5 = new QWidget(Panel1);

    pnlAtivo = new QWidget(this);
    pnlAtivo->setObjectName("pnlAtivo");
    auto* ativoLayout = new QHBoxLayout(pnlAtivo);
    ativoLayout->setContentsMargins(4, 0, 4, 0);
    chkAtivos = new QCheckBox("Ativos", pnlAtivo);
    chkAtivos->setObjectName("chkAtivos");
    chkAtivos->setChecked(true);
    chkInativos = new QCheckBox("Inativos", pnlAtivo);
    chkInativos->setObjectName("chkInativos");
    ativoLayout->addWidget(chkAtivos);
    ativoLayout->addWidget(chkInativos);
    ativoLayout->addStretch(1);
    auto* mainLayout = static_cast<QVBoxLayout*>(layout());
    // The filter panel goes just above the grid in the dialog's layout. The cast relies on the
    // base having installed a vertical box layout.
    mainLayout->insertWidget(mainLayout->indexOf(DBGrid1), pnlAtivo);

    pnlMultiplasSelecao = new QWidget(this);
    pnlMultiplasSelecao->setObjectName("pnlMultiplasSelecao");
    pnlMultiplasSelecao->setFixedHeight(25);
    auto* multi = new QHBoxLayout(pnlMultiplasSelecao);
    multi->setContentsMargins(0, 0, 0, 0);
    b_SelecionarTodos = new ui::SpeedButton(pnlMultiplasSelecao, "b_SelecionarTodos", "", "Selecionar Todos");
    b_DesmarcarTodos = new ui::SpeedButton(pnlMultiplasSelecao, "b_DesmarcarTodos", "", "Desmarcar Todos");
    b_InverterSelecao = new ui::SpeedButton(pnlMultiplasSelecao, "b_InverterSelecao", "", "Inverter Seleção");
    for (ui::SpeedButton* b : {b_SelecionarTodos, b_DesmarcarTodos, b_InverterSelecao}) {
        b->setFixedSize(28, 27);
        multi->addWidget(b);
    }
    multi->addStretch(1);
    mainLayout->addWidget(pnlMultiplasSelecao);

    cxGrid1DBTableView1 = DBGrid1;
    // The grid is editable so the check-box column can be ticked, while each text column is
    // read-only on its own.
    DBGrid1->SetReadOnly(false);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    const Qt::Alignment centred = Qt::AlignCenter;
    DBGrid1->AddColumn({.name = "grdColunSelecionado",
                        .fieldName = "",
                        .title = "",
                        .width = 41,
                        .kind = ui::ColumnKind::CheckBox,
                        .readOnly = false,
                        .visible = true,
                        .checkedValue = "1",
                        .uncheckedValue = "0",
                        .titleAlignment = centred});
    // This adds nine columns, named Column2 to Column10, matching kDataColumns. Their fields are
    // bound later by ligaColunas.
    for (int i = 2; i <= 10; ++i)
        DBGrid1->AddColumn({.name = "cxGrid1DBTableView1Column" + std::to_string(i),
                            .fieldName = "",
                            .title = "",
                            .width = 100,
                            .kind = ui::ColumnKind::Text,
                            .readOnly = true,
                            .visible = true,
                            .checkedValue = "1",
                            .uncheckedValue = "0",
                            .titleAlignment = centred});
    // The last column carries the active flag. ligaColunas binds it to nomeCampoAtivo and keeps it
    // hidden.
    DBGrid1->AddColumn({.name = "grdAtivo",
                        .fieldName = "",
                        .title = "",
                        .width = 40,
                        .kind = ui::ColumnKind::Text,
                        .readOnly = true,
                        .visible = false,
                        .checkedValue = "1",
                        .uncheckedValue = "0",
                        .titleAlignment = centred});
    Query.CachedUpdates = true;
    Query.UpdateObject = &UPD_Query; // marks stay in the cache: its statements are empty

    B_Localiza->OnClick = ui::method(this, &TF_PesquisaGlobal5Report::B_LocalizaClick);
    Localizar1->OnClick = ui::method(this, &TF_PesquisaGlobal5Report::Localizar1Click);
    b_SelecionarTodos->OnClick = ui::method(this, &TF_PesquisaGlobal5Report::b_SelecionarTodosClick);
    b_DesmarcarTodos->OnClick = ui::method(this, &TF_PesquisaGlobal5Report::b_DesmarcarTodosClick);
    b_InverterSelecao->OnClick = ui::method(this, &TF_PesquisaGlobal5Report::b_InverterSelecaoClick);
    DBGrid1->OnDblClick = ui::method(this, &TF_PesquisaGlobal5Report::cxGrid1DBTableView1DblClick);
    DBGrid1->OnTitleClick = [this](ui::DBGrid& g, int c) { cxGrid1DBTableView1TitleClick(g, c); };
    DBGrid1->OnCustomDrawCell = [this](ui::DBGrid& g, int r, int c, bool s, ui::CellStyle& st) {
        cxGrid1DBTableView1CustomDrawCell(g, r, c, s, st);
    };
    QObject::connect(chkAtivos, &QCheckBox::clicked, this,
                     ui::handler([this] { chkAtivosClick(chkAtivos); }));
    QObject::connect(chkInativos, &QCheckBox::clicked, this,
                     ui::handler([this] { chkAtivosClick(chkInativos); }));
    QObject::connect(Word_Search, &QLineEdit::textChanged, this,
                     ui::handler([this] { Word_SearchChange(Word_Search); }));
    OnShow = ui::method(this, &TF_PesquisaGlobal5Report::FormShow);
    OnClose = [this](QObject* s, ui::CloseAction& a) { FormClose(s, a); };
    // The dialog starts from default parameters, so a caller sets parametrosPesquisa after
    // construction and before Open.
    ReiniciaParametros();
    Word_SearchChange(Word_Search);
}

void TF_PesquisaGlobal5Report::ReiniciaParametros() {
    // The defaults are ResultField 1, DefaultField 2 and DefaultOperator 3, with word-search
    // style, single selection, no active field and an empty statement.
    parametrosPesquisa = TParametrosPesquisa{};
}

// This rewraps the stored statement through Envolve and reopens the query. Every search starts
// from here.
void TF_PesquisaGlobal5Report::MontaSQL() {
    Envolve(forms::textos::PesquisaRelatorioEnvolvida(parametrosPesquisa.Sql));
    Query.Open();
}

std::optional<std::vector<std::string>> TF_PesquisaGlobal5Report::Open() {
    std::vector<std::string> result;
    try {
        // p is a reference to the member, so the ATIVO default set here stays in effect for the
        // search handlers and the cell drawer.
        TParametrosPesquisa& p = parametrosPesquisa;
        // The test matches any substring of the upper-cased text. For example, "select COD, ativo
        // from T" gives nomeCampoAtivo "ATIVO".
        if (p.nomeCampoAtivo.empty() && upper(p.Sql).find("ATIVO") != std::string::npos)
            p.nomeCampoAtivo = "ATIVO";
        MontaSQL();
        pnlAtivo->setVisible(!p.nomeCampoAtivo.empty());
        pnlMultiplasSelecao->setVisible(p.utilizaMultiplasSelecao);
        ComboBox1->clear();
        // The column choice lists the fields minus the active flag and, in multi mode, SEL. Its
        // count decides how many grid columns ligaColunas shows.
        for (const QString& name : NomesCampos()) {
            const std::string n = name.toStdString();
            if (!p.nomeCampoAtivo.empty() && data::sameName(n, p.nomeCampoAtivo))
                continue;
            if (p.utilizaMultiplasSelecao && data::sameName(n, "SEL"))
                continue;
            ComboBox1->addItem(name);
        }
        // Both indexes count from 1. With the defaults 2 and 3, the second listed field and the
        // third operator are chosen.
        ComboBox1->setCurrentIndex(static_cast<int>(p.DefaultField.AsInteger()) - 1);
        ComboBox2->setCurrentIndex(static_cast<int>(p.DefaultOperator.AsInteger()) - 1);
        ligaColunas();
    } catch (...) {
        // A dialog that cannot be prepared ends the call without a list.
        Query.Close();
        ReiniciaParametros();
        return std::nullopt;
    }
    // Cancel only closes the query here. FormClose resets the parameters when the modal result is
    // not OK.
    if (ShowModal() != ui::mrOk) {
        Query.Close();
        return std::nullopt;
    }
    try {
        result = resultado();
    } catch (...) {
        Query.Close();
        ReiniciaParametros();
        return std::nullopt;
    }
    Query.Close();
    ReiniciaParametros();
    return result;
}

// In single mode, field 0 goes to grid column 1 and the check-box column is hidden. With 12
// fields, fields 0 to 8 bind to columns 1 to 9. In multi mode, fields 0 to 9 bind to columns 0 to
// 9, so field 0 feeds the check box.
void TF_PesquisaGlobal5Report::ligaColunas() {
    auto& columns = DBGrid1->Columns();
    const bool multi = parametrosPesquisa.utilizaMultiplasSelecao;
    const int offset = multi ? 0 : 1;
    for (auto& c : columns)
        c.fieldName.clear();
    for (int i = 0; i < Query.FieldCount() && i + offset < 1 + kDataColumns; ++i)
        columns[static_cast<std::size_t>(i + offset)].fieldName = Query.Fields(i).FieldName();
    columns[0].visible = multi;
    columns[0].title.clear();
    columns[0].blankTitle = true;
    // Data columns 1 to count are shown. With 3 names, columns 1 to 3 are visible and 4 to 9 are
    // hidden.
    const int shown = ComboBox1->count();
    for (int k = 1; k <= kDataColumns; ++k) {
        columns[static_cast<std::size_t>(k)].visible = k <= shown;
        columns[static_cast<std::size_t>(k)].title.clear();
    }
    columns.back().fieldName = parametrosPesquisa.nomeCampoAtivo;
    columns.back().visible = false;
    DBGrid1->ColumnsChanged();
    DBGrid1->SetDataSource(&DataSource1);
    // More than three columns are sized to their content. Up to three share the viewport, each at
    // least 50 pixels wide: a 500-pixel viewport with 2 columns gives 250 each.
    if (shown > 3) {
        DBGrid1->resizeColumnsToContents();
    } else if (shown > 0) {
        for (int k = 1; k <= shown; ++k)
            DBGrid1->setColumnWidth(k, std::max(50, DBGrid1->viewport()->width() / shown));
    }
}

// rf is a 0-based field index in multi mode and 1-based in single mode. With the default 1, multi
// mode reads field 1 and single mode reads field 0.
std::vector<std::string> TF_PesquisaGlobal5Report::resultado() {
    std::vector<std::string> out;
    const int rf = static_cast<int>(parametrosPesquisa.ResultField.AsInteger());
    if (parametrosPesquisa.utilizaMultiplasSelecao) {
        const int sel = Query.FieldByName("SEL").Index();
        // A one-row result returns its value whether or not it is marked. Otherwise each fetched
        // row whose SEL reads "1" adds its value, in fetched order.
        if (Query.RecordCount() == 1)
            return {Query.Fields(rf).AsString()};
        for (int r = 0; r < Query.FetchedCount(); ++r)
            if (data::Variant::FromValue(Query.Cell(r, sel)).AsString() == "1")
                out.push_back(data::Variant::FromValue(Query.Cell(r, rf)).AsString());
        return out;
    }
    // Single mode returns the current row's value, or an empty list when the query is empty.
    if (!Query.IsEmpty())
        out.push_back(Query.Fields(rf - 1).AsString());
    return out;
}

void TF_PesquisaGlobal5Report::B_LocalizaClick(QObject*) {
    const bool filtra = !parametrosPesquisa.nomeCampoAtivo.empty();
    // With an active field named but neither box checked, the search is refused and the grid keeps
    // its rows.
    if (filtra && !chkAtivos->isChecked() && !chkInativos->isChecked()) {
        ui::Dialogs::Information("Informe uma das situações, \"Ativo\" ou \"Inativo\" !");
        return;
    }
    ui::WaitCursor wait;
    const std::string sql = parametrosPesquisa.Sql;
    MontaSQL();
    AplicaLinhaPesquisa();
    if (filtra) {
        std::string line;
        // With only Ativos checked and field ATIVO, the line is " AND ATIVO = 1 ". With both boxes
        // checked the line stays empty, so all rows show.
        if (chkAtivos->isChecked() && !chkInativos->isChecked())
            line = " AND " + parametrosPesquisa.nomeCampoAtivo + " = 1 ";
        else if (chkInativos->isChecked() && !chkAtivos->isChecked())
            line = " AND " + parametrosPesquisa.nomeCampoAtivo + " = 0 ";
        // The predicate value is read before the close and set on the parameter again before the
        // reopen.
        const std::string valor = ValorPredicado();
        Query.Close();
        Query.SQL().Add(line);
        Query.ParamByName(kParametroPesquisa).SetAsString(valor);
        Query.Open();
    }
    // One row found picks it, except by the search the showing runs.
    Query.FetchTo(2); // two rows tell one match from several
    if (Query.FetchedCount() == 0)
        return;
    if (Query.FetchedCount() == 1 && !mostrando_)
        SetModalResult(ui::mrOk);
    else
        Query.First();
}

void TF_PesquisaGlobal5Report::Localizar1Click(QObject*) {
    B_Localiza->Click();
    DBGrid1->setFocus(Qt::OtherFocusReason);
}

void TF_PesquisaGlobal5Report::Word_SearchChange(QObject*) {
    B_Localiza->setEnabled(!Word_Search->text().isEmpty());
}

void TF_PesquisaGlobal5Report::cxGrid1DBTableView1TitleClick(ui::DBGrid& Sender, int column) {
    // The check-box column, out-of-range indexes and unbound columns do not sort.
    if (column < 0 || column >= Sender.ColumnCount() ||
        Sender.Column(column).kind == ui::ColumnKind::CheckBox)
        return;
    // Taken before the close: the columns are bound to the query's fields by position.
    const std::string campo = Sender.Column(column).fieldName;
    if (campo.empty())
        return;
    ui::WaitCursor wait;
    // The order goes last, after the search line and the active-flag line, which a
    // search puts after the ORDER BY marker; it replaces the order of an earlier click.
    Query.Close();
    data::StringList& sql = Query.SQL();
    // rfind with position 0 tests whether the last line starts with "ORDER BY ". After two clicks,
    // only the second click's order remains.
    if (sql.Count() > 0 && sql[sql.Count() - 1].rfind("ORDER BY ", 0) == 0)
        sql.Delete(sql.Count() - 1);
    sql.Add("ORDER BY " + NomeCampoEntreAspas(campo));
    Query.Open();
}

// Either box reruns the search, so the filter applies at once.
void TF_PesquisaGlobal5Report::chkAtivosClick(QObject*) {
    B_Localiza->Click();
}

// Mode -1 turns "1" into "0" and anything else into "1". The guard, declared after semControles,
// restores the earlier row before the controls are enabled again, and only if its bookmark is
// still valid.
void TF_PesquisaGlobal5Report::marcaTodos(int mode) {
    const int sel = Query.FieldByName("SEL").Index();
    const data::Bookmark current = Query.GetBookmark();
    ui::ControlsDisabled semControles(Query);
    auto volta = kdb::ScopeExit([&] {
        if (Query.BookmarkValid(current))
            Query.GotoBookmark(current);
    });
    for (Query.First(); !Query.Eof(); Query.Next()) {
        Query.Edit();
        data::Field& f = Query.Fields(sel);
        if (mode < 0)
            f.SetAsString(f.AsString() == "1" ? "0" : "1");
        else
            f.SetAsString(mode == 1 ? "1" : "0");
        Query.Post();
    }
}

void TF_PesquisaGlobal5Report::b_SelecionarTodosClick(QObject*) {
    marcaTodos(1);
}
void TF_PesquisaGlobal5Report::b_DesmarcarTodosClick(QObject*) {
    marcaTodos(0);
}
void TF_PesquisaGlobal5Report::b_InverterSelecaoClick(QObject*) {
    marcaTodos(-1);
}

// In multi mode, the double-clicked row is marked before OK, so it is among the results even if it
// was unticked. In single mode, OK alone picks the current row.
void TF_PesquisaGlobal5Report::cxGrid1DBTableView1DblClick(QObject*) {
    if (parametrosPesquisa.utilizaMultiplasSelecao && Query.Active() && !Query.IsEmpty()) {
        Query.Edit();
        Query.FieldByName("SEL").SetAsString("1");
        Query.Post();
    }
    SetModalResult(ui::mrOk);
}

// This resets the filter to active rows only and runs the first search with mostrando_ set, so a
// single match does not close the dialog at once. The guard clears the flag even if the search
// throws.
void TF_PesquisaGlobal5Report::FormShow(QObject*) {
    Word_Search->setFocus(Qt::OtherFocusReason);
    Word_Search->selectAll();
    chkInativos->setChecked(false);
    chkAtivos->setChecked(true);
    mostrando_ = true;
    auto mostrou = kdb::ScopeExit([this] { mostrando_ = false; });
    B_Localiza->Click();
}

// Any close other than OK discards the parameters, so the next Open uses the defaults unless the
// caller fills them again.
void TF_PesquisaGlobal5Report::FormClose(QObject*, ui::CloseAction&) {
    if (ModalResult() != ui::mrOk)
        ReiniciaParametros();
}

// Selected rows get a fixed background with white text. Other rows are black, or red when the
// filter panel shows and the row's active flag is not "1".
void TF_PesquisaGlobal5Report::cxGrid1DBTableView1CustomDrawCell(ui::DBGrid& grid, int row, int,
                                                                 bool selected, ui::CellStyle& style) {
    if (selected) {
        style.background = QColor(0x0A, 0x24, 0x6A);
        style.text = Qt::white;
        return;
    }
    style.text = Qt::black;
    if (pnlAtivo->isVisible() && !parametrosPesquisa.nomeCampoAtivo.empty() &&
        grid.CellValue(row, parametrosPesquisa.nomeCampoAtivo).AsString() != "1")
        style.text = Qt::red;
}
