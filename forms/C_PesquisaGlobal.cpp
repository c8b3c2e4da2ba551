/*
 * Turns the shared lookup dialog into a one-word search. The word is upper-cased, given wildcards
 * by the chosen mode, and bound to the query's WordSearch parameter. Open runs the dialog modally
 * and, on OK, copies the current row's values for GetResults. Column titles sort by rewriting the
 * statement text rather than the section markers.
 */
#include "forms/C_PesquisaGlobal.h"

#include "forms/C_EntryGrid5.h"
#include "platform/ui/dialogs.h"

#include <QHBoxLayout>

TF_PesquisaGlobal* F_PesquisaGlobal = nullptr;

namespace {
// Lower-cases byte by byte, so the copy keeps the text's length and positions found in it also
// hold in the original.
std::string minusculas(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
std::string trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}
} // namespace

TF_PesquisaGlobal::TF_PesquisaGlobal(QWidget* parent) : TF_PesquisaBase(parent, {}) {
    setObjectName("F_PesquisaGlobal");
    SetClientSize(426, 336, false);
    // This member searches one word through the caller's parameter: no field,
    // operator or case choice.
    for (QWidget* w : {static_cast<QWidget*>(ComboBox1), static_cast<QWidget*>(ComboBox2),
                       static_cast<QWidget*>(RadioMinuscula), static_cast<QWidget*>(RadioMaiuscula),
                       static_cast<QWidget*>(RadioIdentico)})
        w->hide();
    Label1 = new QLabel("Modo de Pesquisa:", Panel1);
    QFont italic = Label1->font();
    italic.setItalic(true);
    Label1->setFont(italic);
    RadioConteudo = new QRadioButton("Conteúdo", Panel1);
    RadioConteudo->setToolTip("Considera o conteúdo do campo para executar a pesquisa");
    RadioConteudo->setChecked(true);
    RadioIniciado = new QRadioButton("Iniciado por", Panel1);
    RadioIniciado->setToolTip("Considera o início do campo para executar a pesquisa");
    RadioFinalizado = new QRadioButton("Finalizado por", Panel1);
    RadioFinalizado->setToolTip("Considera o final do campo para executar a pesquisa");
    auto* modes = new QVBoxLayout();
    modes->setSpacing(0);
    modes->addWidget(Label1);
    modes->addWidget(RadioConteudo);
    modes->addWidget(RadioIniciado);
    modes->addWidget(RadioFinalizado);
    PanelLayout->addLayout(modes);

    B_Pesquisa->OnClick = ui::method(this, &TF_PesquisaGlobal::B_PesquisaClick);
    Localizar1->OnClick = ui::method(this, &TF_PesquisaGlobal::Localizar1Click);
    DBGrid1->OnTitleClick = [this](ui::DBGrid& g, int c) { OrdenaGridPorTitulo(g, c); };
    OnShow = ui::method(this, &TF_PesquisaGlobal::FormShow);
}

// Results are cleared first, so after a cancel, or with an inactive or empty query, they stay
// empty and the return is an empty Variant. ResultField counts from 1; outside 1 to the field
// count, only the return value stays empty.
data::Variant TF_PesquisaGlobal::Open() {
    Results.clear();
    const int result = ShowModal();
    data::Variant value;
    if (result == ui::mrOk && Query.Active() && !Query.IsEmpty()) {
        for (int i = 0; i < Query.FieldCount(); ++i)
            Results.push_back(Query.Fields(i).AsVariant());
        if (ResultField >= 1 && ResultField <= Query.FieldCount())
            value = Results[static_cast<std::size_t>(ResultField - 1)];
    }
    Query.Close();
    return value;
}

// Positions count from 1, like ResultField, and any other position gives an empty Variant.
data::Variant TF_PesquisaGlobal::GetResults(int position) const {
    if (position < 1 || position > static_cast<int>(Results.size()))
        return {};
    return Results[static_cast<std::size_t>(position - 1)];
}

void TF_PesquisaGlobal::FormShow(QObject*) {
    Pesquisar1->setEnabled(WordSearch);
    Word_Search->clear();
    Query.Close();
    // Without word search, the panel is hidden and the query opens with the parameters it already
    // has. With it, WordSearch starts as %%, a pattern of wildcards only.
    if (WordSearch) {
        Panel1->show();
        Word_Search->setFocus(Qt::OtherFocusReason);
        Query.ParamByName("WordSearch").SetAsString("%%");
    } else {
        Panel1->hide();
    }
    Query.Open();
}

void TF_PesquisaGlobal::B_PesquisaClick(QObject*) {
    ui::WaitCursor wait;
    // The word is upper-cased, then trimmed, so "  ab " becomes "AB", then "AB%" for Iniciado por,
    // "%AB" for Finalizado por and "%AB%" for Conteúdo.
    std::string word = Word_Search->text().toUpper().toStdString();
    word = trim(word);
    if (RadioIniciado->isChecked())
        word = word + "%";
    else if (RadioFinalizado->isChecked())
        word = "%" + word;
    else
        word = "%" + word + "%";
    Query.Close();
    Query.ParamByName("WordSearch").SetAsString(word);
    Query.Open();
}

void TF_PesquisaGlobal::Localizar1Click(QObject* Sender) {
    B_PesquisaClick(Sender);
    DBGrid1->setFocus(Qt::OtherFocusReason);
}

void TF_PesquisaGlobal::OrdenaGridPorTitulo(ui::DBGrid& grid, int column) {
    data::Query* q = grid.DataSet();
    if (q == nullptr || column < 0 || column >= grid.ColumnCount())
        return;
    const std::string old = q->SQL().Text();
    const std::string text = minusculas(old);
    const auto wherePos = text.find("where");
    const auto orderPos = text.find("order by");
    // where and order by are found in any case. The select part runs up to the first of them, or
    // is the whole text when neither appears. The condition ends at order by only when that comes
    // after where.
    const auto selectEnd = std::min(wherePos, orderPos);
    const std::string selectPart = old.substr(0, selectEnd);
    std::string condition;
    if (wherePos != std::string::npos)
        condition = trim(old.substr(wherePos + 5, orderPos == std::string::npos || orderPos < wherePos
                                                      ? std::string::npos
                                                      : orderPos - wherePos - 5));
    const std::string orderPart = orderPos == std::string::npos ? "" : trim(old.substr(orderPos + 8));
    const std::string field = NomeCampoEntreAspas(grid.Column(column).fieldName);

    std::string sql = selectPart;
    if (!condition.empty())
        sql += " where " + condition;
    if (orderPart != field) {
        const bool ascending = old.find(" order by " + field + " ASC /* ORDER ASC */") != std::string::npos;
        sql += " order by " + field + (ascending ? " DESC /* ORDER DESC */" : " ASC /* ORDER ASC */");
    }
    // The parameters keep their values across the new text.
    std::vector<std::pair<std::string, data::Variant>> params;
    for (int i = 0; i < q->Params().Count(); ++i)
        params.emplace_back(q->Params()[i].Name(), q->Params()[i].Value());
    q->Close();
    q->SQL().SetText(sql);
    for (const auto& [name, value] : params)
        if (data::Param* p = q->Params().FindParam(name))
            p->SetValue(value);
    // If the new text fails to open, the old text and the saved parameter values are put back and
    // the query is reopened as it was.
    try {
        q->Open();
    } catch (...) {
        ui::Dialogs::Error("Erro no filtro!");
        q->Close();
        q->SQL().SetText(old);
        for (const auto& [name, value] : params)
            if (data::Param* p = q->Params().FindParam(name))
                p->SetValue(value);
        q->Open();
    }
}
