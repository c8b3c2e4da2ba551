/*
 * Builds the shared lookup dialog and the statement editing that its search and sort rely on. The
 * statement carries marker lines for its WHERE and ORDER BY sections. AplicaLinhaPesquisa replaces
 * the WHERE section with one search line whose word Predicado turns into a bound parameter, and a
 * column title click rewrites the ORDER BY section. Both rewrites close the query, edit its SQL
 * between BeginUpdate and EndUpdate, and reopen it.
 */
#include "forms/C_PesquisaBase.h"

#include "forms/C_EntryGrid5.h"

#include <QButtonGroup>
#include <QHBoxLayout>

namespace {
// Searches from the end, so with repeated markers the last one wins; a marker counts anywhere
// inside a line, and -1 means none.
int lastLineWith(const data::StringList& sql, const char* marker) {
    for (int i = sql.Count() - 1; i >= 0; --i)
        if (sql[i].find(marker) != std::string::npos)
            return i;
    return -1;
}

// A string of only spaces, tabs or line breaks gives an empty string.
std::string trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}
} // namespace

TF_PesquisaBase_Data::TF_PesquisaBase_Data() : Query("Data_Base"), DataSource1(&Query) {
    Query.Name = "Query";
    DataSource1.Name = "DataSource1";
}

// The operator list is filled from the caller's words, and Maiúsculas starts checked, so a search
// compares in upper case until the user picks another mode.
TF_PesquisaBase::TF_PesquisaBase(QWidget* parent, const QStringList& operators) : ui::Form(parent) {
    setWindowTitle("Pesquisa ");
    KeyPreview = true;
    QPalette p = palette();
    p.setColor(QPalette::WindowText, palette().color(QPalette::Text));
    setPalette(p);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    Panel_ToolBar = new ui::ToolbarStrip(this);
    layout->addWidget(Panel_ToolBar);
    Panel_TopToolBar = Panel_ToolBar->Panel_TopToolBar;
    ToolBar1 = Panel_ToolBar->ToolBar1;
    Bevel_Panel = Panel_ToolBar->Bevel_Panel;
    B_OK = Panel_ToolBar->AddButton("B_OK", "&OK", {}, true, 76);
    B_Cancela = Panel_ToolBar->AddButton("B_Cancela", "&Cancela", {}, true, 76);
    ToolButton1 = Panel_ToolBar->AddSeparator("ToolButton1", 8);
    B_Tabela = Panel_ToolBar->AddButton("B_Tabela", "&Tabela");
    B_Tabela->hide();

    Panel1 = new QWidget(this);
    Panel1->setObjectName("Panel1");
    PanelLayout = new QHBoxLayout(Panel1);
    PanelLayout->setContentsMargins(4, 4, 4, 4);
    ComboBox1 = new QComboBox(Panel1);
    ComboBox1->setObjectName("ComboBox1");
    ComboBox2 = new QComboBox(Panel1);
    ComboBox2->setObjectName("ComboBox2");
    ComboBox2->setFont(ui::windowFont(true));
    ComboBox2->addItems(operators);
    Word_Search = new QLineEdit(Panel1);
    Word_Search->setObjectName("Word_Search");
    Word_Search->setFixedWidth(196);
    B_Pesquisa = new ui::SpeedButton(Panel1, "B_Pesquisa", "&Pesquisar");
    B_Pesquisa->setFixedSize(75, 40);
    RadioMinuscula = new QRadioButton("Mi&núsculas", Panel1);
    RadioMinuscula->setObjectName("RadioMinuscula");
    RadioMaiuscula = new QRadioButton("&Maiúsculas", Panel1);
    RadioMaiuscula->setObjectName("RadioMaiuscula");
    RadioIdentico = new QRadioButton("&Idêntico", Panel1);
    RadioIdentico->setObjectName("RadioIdentico");
    RadioIdentico->setFont(ui::windowFont(true));
    RadioMaiuscula->setChecked(true);
    auto* radios = new QVBoxLayout();
    radios->setSpacing(0);
    radios->addWidget(RadioMinuscula);
    radios->addWidget(RadioMaiuscula);
    radios->addWidget(RadioIdentico);
    PanelLayout->addWidget(ComboBox1, 1);
    PanelLayout->addWidget(ComboBox2);
    PanelLayout->addWidget(Word_Search);
    PanelLayout->addWidget(B_Pesquisa);
    PanelLayout->addLayout(radios);
    layout->addWidget(Panel1);

    DBGrid1 = new ui::DBGrid(this);
    DBGrid1->setObjectName("DBGrid1");
    DBGrid1->SetReadOnly(true);
    DBGrid1->SetTitleFontBold(true);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->SetDataSource(&DataSource1);
    layout->addWidget(DBGrid1, 1);

    PopupMenu1 = new ui::PopupMenu(this, "PopupMenu1");
    Pesquisar1 = PopupMenu1->AddItem("Pesquisar1", "&Pesquisar", QKeySequence(Qt::Key_F3));
    N1 = PopupMenu1->AddSeparatorNamed("N1");
    OK1 = PopupMenu1->AddItem("OK1", "OK", QKeySequence(Qt::Key_Return));
    Cancela1 = PopupMenu1->AddItem("Cancela1", "Cancela", QKeySequence(Qt::Key_Escape));
    PopupMenu1->Attach(this);
    PopupMenu2 = new ui::PopupMenu(this, "PopupMenu2");
    // Return is bound twice: to OK on the form's menu and to Localizar on the menu attached to the
    // search panel.
    Localizar1 = PopupMenu2->AddItem("Localizar1", "&Localizar", QKeySequence(Qt::Key_Return));
    PopupMenu2->Attach(Panel1);

    B_OK->OnClick = ui::method(this, &TF_PesquisaBase::B_OKClick);
    B_Cancela->OnClick = ui::method(this, &TF_PesquisaBase::B_CancelaClick);
    OK1->OnClick = ui::method(this, &TF_PesquisaBase::OK1Click);
    Cancela1->OnClick = ui::method(this, &TF_PesquisaBase::Cancela1Click);
    Pesquisar1->OnClick = ui::method(this, &TF_PesquisaBase::Pesquisar1Click);
    DBGrid1->OnDblClick = ui::method(this, &TF_PesquisaBase::DBGrid1DblClick);
    DBGrid1->OnTitleClick = [this](ui::DBGrid& g, int c) { DBGrid1TitleClick(g, c); };
}

TF_PesquisaBase::~TF_PesquisaBase() {
    DeleteControls();
}

// Only Contendo, Iniciado and Finalizado become LIKE with wildcards; any other word is used as the
// SQL operator itself. For example, Iniciado with " abc " returns "LIKE :VALOR_PESQUISA" and keeps
// "abc%", while "=" with the same value returns "= :VALOR_PESQUISA" and keeps "abc".
std::string TF_PesquisaBase::Predicado(const std::string& operador, const std::string& valor) {
    const std::string v = trim(valor);
    const std::string ref = std::string(":") + kParametroPesquisa;
    if (operador == "Contendo") {
        valorPredicado_ = "%" + v + "%";
        return "LIKE " + ref;
    }
    if (operador == "Iniciado") {
        valorPredicado_ = v + "%";
        return "LIKE " + ref;
    }
    if (operador == "Finalizado") {
        valorPredicado_ = "%" + v;
        return "LIKE " + ref;
    }
    valorPredicado_ = v;
    return operador + " " + ref;
}

void TF_PesquisaBase::B_OKClick(QObject*) {
    SetModalResult(ui::mrOk);
}
void TF_PesquisaBase::B_CancelaClick(QObject*) {
    SetModalResult(ui::mrCancel);
}
void TF_PesquisaBase::OK1Click(QObject*) {
    B_OK->Click();
}
void TF_PesquisaBase::Cancela1Click(QObject*) {
    B_Cancela->Click();
}
void TF_PesquisaBase::Pesquisar1Click(QObject*) {
    B_Pesquisa->Click();
}
void TF_PesquisaBase::DBGrid1DblClick(QObject*) {
    SetModalResult(ui::mrOk);
}

void TF_PesquisaBase::DBGrid1TitleClick(ui::DBGrid& grid, int column) {
    ui::WaitCursor wait;
    // An index outside the grid's columns leaves the statement and the query untouched.
    if (column < 0 || column >= grid.ColumnCount())
        return;
    // Taken before the close: a grid without declared columns drops the columns it made
    // from the fields when its query closes.
    const std::string fieldName = grid.Column(column).fieldName;
    Query.Close();
    data::StringList& sql = Query.SQL();
    sql.BeginUpdate();
    // Everything from the last ORDER BY marker to the end is dropped, then a fresh marker and
    // ORDER BY line are appended. For example, with five lines and the marker at index 3, indexes
    // 3 and 4 go. With no marker, the two lines are simply added at the end.
    const int order = lastLineWith(sql, kClausulaOrderBy);
    if (order >= 0)
        while (sql.Count() > order)
            sql.Delete(sql.Count() - 1);
    sql.Add(kClausulaOrderBy);
    sql.Add("ORDER BY " + NomeCampoEntreAspas(fieldName));
    sql.EndUpdate();
    Query.Open();
}

// Replaces the whole statement and leaves the query closed for the caller to open or edit further.
void TF_PesquisaBase::Envolve(const std::vector<std::string>& lines) {
    Query.Close();
    Query.SQL().Assign(lines);
}

void TF_PesquisaBase::AplicaLinhaPesquisa() {
    Query.Close();
    data::StringList& sql = Query.SQL();
    sql.BeginUpdate();
    int where = lastLineWith(sql, kClausulaWhere);
    const int order = lastLineWith(sql, kClausulaOrderBy);
    // When the WHERE marker comes before the ORDER BY marker, the marker and every line up to the
    // ORDER BY marker go. So [SELECT, WHERE marker, WHERE a, ORDER marker, ORDER BY b] loses
    // indexes 2 and 1, and the new section returns at index 1. With no WHERE marker, the section
    // goes before the ORDER BY marker, or at the end. Otherwise only the marker line is removed.
    if (where >= 0 && order > where) {
        for (int i = order - 1; i >= where; --i)
            sql.Delete(i);
    } else if (where < 0) {
        where = order >= 0 ? order : sql.Count();
    } else {
        sql.Delete(where);
    }

    const std::string field = NomeCampoEntreAspas(ComboBox1->currentText().toStdString());
    QString word = Word_Search->text();
    std::string column;
    // The case mode applies to both sides: Maiúsculas wraps the column in UPPER and upper-cases
    // the word, Minúsculas does the same with LOWER, and Idêntico compares them as typed.
    if (RadioMaiuscula->isChecked()) {
        column = "UPPER(" + field + ")";
        word = word.toUpper();
    } else if (RadioMinuscula->isChecked()) {
        column = "LOWER(" + field + ")";
        word = word.toLower();
    } else {
        column = field;
    }
    const std::string comparison = Predicado(ComboBox2->currentText().toStdString(), word.toStdString());
    // The marker goes first, then the condition, so the next call finds this section by the same
    // marker.
    sql.Insert(where, kClausulaWhere);
    sql.Insert(where + 1, "WHERE " + column + " " + comparison);
    sql.EndUpdate();
    // The typed word only ever reaches the database as a bound value.
    Query.ParamByName(kParametroPesquisa).SetAsString(ValorPredicado());
    Query.Open();
}

// campo and operador count from 1, so 0 gives index -1 and leaves that list with no current entry.
void TF_PesquisaBase::MostraPesquisa(QWidget* botao, bool mostra, int campo, int operador) {
    botao->setVisible(mostra);
    Panel1->setVisible(mostra);
    Pesquisar1->setEnabled(mostra);
    if (!mostra)
        return;
    ComboBox1->clear();
    ComboBox1->addItems(NomesCampos());
    ComboBox1->setCurrentIndex(campo - 1);
    ComboBox2->setCurrentIndex(operador - 1);
}

// The names come in the query's field order, so the entries of the field list line up with the
// field indexes.
QStringList TF_PesquisaBase::NomesCampos() const {
    QStringList names;
    for (int i = 0; i < Query.FieldCount(); ++i)
        names << QString::fromStdString(Query.Fields(i).FieldName());
    return names;
}
