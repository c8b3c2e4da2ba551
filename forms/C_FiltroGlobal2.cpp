/*
 * Runs the filter dialog for a list window's main query: the user fills rows of connector, field,
 * operator and one or two values in a grid over a cached query, and on OK these rows become a
 * WHERE section of parameterized conditions. Filtro captures the main query's fields and parameter
 * values, shows the dialog, cuts the old ordering and filter sections from a copy of the
 * statement, builds the new clause with MontaClausula and test-runs it on QryTeste with a
 * condition that matches nothing. Only when that query opens is the main query's statement
 * replaced, its parameters refilled and OK set; the captured values are cleared on every return.
 */
#include "forms/C_FiltroGlobal2.h"

#include "engine/scope_exit.h"
#include "forms/C_EntryGrid5.h"
#include "platform/ui/dialogs.h"

#include <QVBoxLayout>

#include <algorithm>
#include <cctype>

namespace {

// How many values an operator takes from its row.
enum class Valores { Nenhum, Um, Dois, Lista };

// palavra is the word the list shows and the row stores, sql is the operator written into the
// statement, and antes and depois wrap a single value, so CONTENDO with abc gives a parameter
// holding %abc%.
struct Operador {
    const char* palavra;
    const char* sql;
    Valores valores;
    const char* antes; // wildcard before the value
    const char* depois;
};

// In the order the operator list shows them (alphabetical).
constexpr Operador kOperadores[] = {
    {"CONTENDO", "LIKE", Valores::Um, "%", "%"},  {"DENTRO", "IN", Valores::Lista, "", ""},
    {"DIFERENTE", "<>", Valores::Um, "", ""},     {"ENTRE", "BETWEEN", Valores::Dois, "", ""},
    {"FINALIZADO", "LIKE", Valores::Um, "%", ""}, {"IGUAL", "=", Valores::Um, "", ""},
    {"INICIADO", "LIKE", Valores::Um, "", "%"},   {"MAIOR", ">", Valores::Um, "", ""},
    {"MAIOR IGUAL", ">=", Valores::Um, "", ""},   {"MENOR", "<", Valores::Um, "", ""},
    {"MENOR IGUAL", "<=", Valores::Um, "", ""},   {"NULO", "IS NULL", Valores::Nenhum, "", ""},
};

// A blank or empty input gives an empty string, since b is then not before e.
std::string trim(const std::string& s) {
    const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    auto b = std::find_if_not(s.begin(), s.end(), blank);
    auto e = std::find_if_not(s.rbegin(), s.rend(), blank).base();
    return b < e ? std::string(b, e) : std::string();
}

// Works byte by byte through unsigned char, so bytes above 127 never reach toupper as negative
// values.
std::string upper(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Matching is exact after trimming: a lower-case or unknown word gives nullptr, which
// MontaClausula reports as an unknown operator. The trim matters because the stored operator may
// carry padding.
const Operador* operadorDe(const std::string& palavra) {
    const std::string p = trim(palavra);
    for (const Operador& o : kOperadores)
        if (p == o.palavra)
            return &o;
    return nullptr;
}

// A list element typed with its own quotes ('AB' or "AB") stands for the text inside.
std::string semAspas(const std::string& s) {
    // Only a matching pair is removed: 'AB' and "AB" give AB, while 'AB" or a lone quote stays as
    // typed.
    if (s.size() >= 2 && (s.front() == '\'' || s.front() == '"') && s.back() == s.front())
        return s.substr(1, s.size() - 2);
    return s;
}

// Splits on every comma, trims each piece and drops the empty ones: for 1, 'x',,3 the result is 1,
// x and 3. An empty text gives no elements.
std::vector<std::string> elementosDaLista(const std::string& texto) {
    std::vector<std::string> out;
    std::size_t from = 0;
    while (from <= texto.size()) {
        // find returns npos after the last comma; min clamps it to the size, so the final piece
        // runs to the end and from then passes the size, ending the loop.
        const std::size_t comma = std::min(texto.find(',', from), texto.size());
        const std::string e = trim(texto.substr(from, comma - from));
        if (!e.empty())
            out.push_back(semAspas(e));
        from = comma + 1;
    }
    return out;
}

bool lineHas(const std::string& line, const char* marker) {
    return line.find(marker) != std::string::npos;
}

// The last line holding `marker`, not counting the first line; -1 when none does.
int ultimaLinhaCom(const std::vector<std::string>& lines, const char* marker) {
    for (int i = static_cast<int>(lines.size()) - 1; i >= 1; --i)
        if (lineHas(lines[static_cast<std::size_t>(i)], marker))
            return i;
    return -1;
}

QFont fonteDosCampos() {
    return ui::windowFont(true);
}

// Gives the text, button-text and window-text roles one colour so combos and edits draw their text
// alike, then sets the field font.
void pintaNavy(QWidget* w) {
    QPalette p = w->palette();
    p.setColor(QPalette::Text, QColor::fromRgb(ui::kNavy));
    p.setColor(QPalette::ButtonText, QColor::fromRgb(ui::kNavy));
    p.setColor(QPalette::WindowText, QColor::fromRgb(ui::kNavy));
    w->setPalette(p);
    w->setFont(fonteDosCampos());
}

} // namespace

// Built once on the first call from kOperadores, so the dialog's operator list and the operators
// MontaClausula accepts come from one table in one order.
const QStringList& PalavrasOperador() {
    static const QStringList words = [] {
        QStringList out;
        for (const Operador& o : kOperadores)
            out << QString::fromUtf8(o.palavra);
        return out;
    }();
    return words;
}

// Each line and each name=value pair ends with a newline; a clause with no lines and no parameters
// gives an empty string.
std::string ClausulaFiltro::ToString() const {
    std::string out;
    for (const std::string& l : linhas)
        out += l + "\n";
    for (const ParametroFiltro& p : parametros)
        out += p.nome + "=" + p.valor.AsString() + "\n";
    return out;
}

// Prepends X until no existing parameter name, in upper case, starts with the prefix: with ID and
// filtro_1 the result is XFILTRO_, and with XFILTRO_A as well it becomes XXFILTRO_. The numbered
// names built from it therefore never equal an existing name.
std::string PrefixoParametros(const std::vector<std::string>& existentes) {
    std::string prefixo = "FILTRO_";
    const auto clashes = [&] {
        return std::any_of(existentes.begin(), existentes.end(),
                           [&](const std::string& n) { return upper(n).rfind(prefixo, 0) == 0; });
    };
    while (clashes())
        prefixo = "X" + prefixo;
    return prefixo;
}

ResultadoClausula MontaClausula(const std::vector<CriterioFiltro>& criterios,
                                const std::function<data::FieldType(const std::string&)>& tipoDoCampo,
                                const std::string& prefixo) {
    ResultadoClausula r;
    ClausulaFiltro c;
    // With no criteria the clause has no lines at all, not even a WHERE. The marker line comes
    // first so a later run can find this section and cut it.
    if (!criterios.empty()) {
        c.linhas.push_back(kClausulaWhere);
        c.linhas.push_back("WHERE ");
    }
    // Each value becomes a parameter; a date field's value is read as a date.
    std::optional<FalhaFiltro> falha;
    auto parametro = [&](const std::string& texto, data::FieldType tipo) {
        // Parameters are numbered in the order they are made across all rows: a first ENTRE row
        // takes 1 and 2, and the next row's value takes 3.
        ParametroFiltro p{prefixo + std::to_string(c.parametros.size() + 1), data::Variant()};
        // A date that does not parse still gets its parameter, with the value 0, so the numbering
        // stays in step; the failure is reported only after every row is built.
        if (tipo == data::FieldType::DateTime) {
            data::DateTime d = 0;
            if (!data::tryStrToDateTime(texto, d))
                falha = FalhaFiltro::DataInvalida;
            p.valor = data::Variant::FromDateTime(d);
        } else {
            p.valor = data::Variant(texto);
        }
        c.parametros.push_back(p);
        return ":" + p.nome;
    };
    bool primeira = true;
    for (const CriterioFiltro& k : criterios) {
        const Operador* o = operadorDe(k.operador);
        // An unknown operator ends the build at once, before later rows are read, and no clause is
        // returned.
        if (o == nullptr) {
            r.falha = FalhaFiltro::OperadorDesconhecido;
            return r;
        }
        const std::string campo = trim(k.campo);
        // The type comes from tipoDoCampo; for a name the main query lacks, Filtro's lookup gives
        // Unknown and the values go as text.
        const data::FieldType tipo = tipoDoCampo(campo);
        // A date takes no wildcards: its value is the date typed.
        const bool curinga = tipo != data::FieldType::DateTime;
        std::string valor;
        switch (o->valores) {
        case Valores::Nenhum:
            break;
        case Valores::Um:
            // For example INICIADO on a text field with AB holds AB% in its parameter; on a date
            // field the same row holds the parsed date with no wildcards.
            valor = parametro(curinga ? o->antes + trim(k.valor1) + o->depois : trim(k.valor1), tipo);
            break;
        case Valores::Dois:
            // Both bounds are used as typed, with no wildcards.
            valor = parametro(trim(k.valor1), tipo);
            valor += " AND " + parametro(trim(k.valor2), tipo);
            break;
        case Valores::Lista: {
            std::string lista;
            // Each element gets its own parameter: a, b gives (:FILTRO_1, :FILTRO_2) with the
            // default prefix.
            for (const std::string& e : elementosDaLista(k.valor1))
                lista += (lista.empty() ? "" : ", ") + parametro(e, tipo);
            valor = "(" + lista + ")";
            break;
        }
        }
        // The first row's connector is ignored; after it only OU gives OR, and anything else,
        // blank included, gives AND, as in AND  "NOME" LIKE :FILTRO_2.
        const std::string conector = primeira ? "" : (trim(k.conector) == "OU" ? "OR" : "AND");
        c.linhas.push_back(conector + "  " + NomeCampoEntreAspas(campo) + " " + o->sql + " " + valor);
        primeira = false;
    }
    // Date failures are checked only once all rows are built, so an unknown operator in a later
    // row is reported instead.
    if (falha) {
        r.falha = *falha;
        return r;
    }
    r.clausula = std::move(c);
    return r;
}

TF_FiltroGlobal2_Data::TF_FiltroGlobal2_Data()
    : Q_Criterio("Data_base"), DS_Criterio(&Q_Criterio), QryTeste("Data_Base") {
    Q_Criterio.Name = "Q_Criterio";
    Q_Criterio.CachedUpdates = true;
    Q_Criterio.UpdateObject = &Upd_Criterio;
    // The statement selects blank padded columns with where 1 = 0, giving the five fields widths
    // of 2, 30, 15, 40 and 40 and no rows; rows typed into the grid live only in the cache.
    Q_Criterio.SQL().Assign({"select  rpad(' ',2) conector, ", "rpad(' ',30) campo,",
                             "rpad(' ',15) operador,", "rpad(' ',40) valor1,", "rpad(' ',40) valor2",
                             "from dual", "where 1 = 0"});
    Upd_Criterio.ModifySQL.Add("/* inserido para permitir alterar */");
    Upd_Criterio.InsertSQL.Add("/* inserido para permitir inserir */");
    Upd_Criterio.DeleteSQL.Add("/* inserido para permitir excluir */");
    DS_Criterio.Name = "DS_Criterio";
    QryTeste.Name = "QryTeste";
}

TF_FiltroGlobal2::TF_FiltroGlobal2(QWidget* parent) : ui::Form(parent) {
    setObjectName("F_FiltroGlobal2");
    setWindowTitle("Filtro");
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    SetClientSize(602, 309, true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    Panel_ToolBar = new ui::ToolbarStrip(this);
    layout->addWidget(Panel_ToolBar);
    Panel_TopToolBar = Panel_ToolBar->Panel_TopToolBar;
    ToolBar1 = Panel_ToolBar->ToolBar1;
    Bevel_Panel = Panel_ToolBar->Bevel_Panel;
    B_OK = Panel_ToolBar->AddButton("B_OK", "&OK", {}, false, 76);
    B_Cancela = Panel_ToolBar->AddButton("B_Cancela", "&Cancela", {}, false, 76);
    for (ui::SpeedButton* b : {B_OK, B_Cancela})
        b->setFixedSize(76, 25);

    auto* panel1 = new QFrame(this);
    panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken); // lowered bevel
    Panel1 = panel1;
    Panel1->setObjectName("Panel1");
    layout->addWidget(Panel1, 1);
    auto* inner = new QVBoxLayout(Panel1);
    inner->setContentsMargins(1, 1, 1, 1);
    inner->setSpacing(0);

    Panel2 = new QWidget(Panel1);
    Panel2->setObjectName("Panel2");
    Panel2->setFixedHeight(35);
    inner->addWidget(Panel2);
    Label5 = new QLabel("Critério de Seleção", Panel2);
    Label5->setObjectName("Label5");
    QFont titulo = ui::windowFont(true);
    titulo.setPixelSize(13);
    Label5->setFont(titulo);
    Label5->move(8, 1);
    const struct {
        QLabel** label;
        const char* name;
        const char* text;
        int left;
    } titulos[] = {{&Label1, "Label1", "Campo", 53},
                   {&Label2, "Label2", "Operador", 246},
                   {&Label3, "Label3", "Valor", 351}};
    for (const auto& t : titulos) {
        *t.label = new QLabel(QString::fromUtf8(t.text), Panel2);
        (*t.label)->setObjectName(t.name);
        (*t.label)->move(t.left, 20);
    }
    DBNavigator1 = new ui::DBNavigator(Panel2);
    DBNavigator1->setObjectName("DBNavigator1");
    DBNavigator1->setGeometry(543, 14, 40, 19);

    DBCtrlGrid1 = new ui::DBCtrlGrid(Panel1);
    DBCtrlGrid1->setObjectName("DBCtrlGrid1");
    DBCtrlGrid1->SetRowCount(8);
    DBCtrlGrid1->SetPanelSize(583, 29);
    inner->addWidget(DBCtrlGrid1, 1);
    DBNavigator1->SetRowsEditor(DBCtrlGrid1);

    // Created left to right, which is also the tab order across a row.
    QWidget* linha = DBCtrlGrid1->Panel();
    DBComboBox3 = new ui::DBComboBox(linha);
    DBComboBox1 = new ui::DBComboBox(linha);
    DBComboBox2 = new ui::DBComboBox(linha);
    DBEdit1 = new ui::DBEdit(linha);
    DBEdit2 = new ui::DBEdit(linha);
    const struct {
        QWidget* control;
        const char* name;
        int left, width;
    } controles[] = {{DBComboBox3, "DBComboBox3", 4, 48},
                     {DBComboBox1, "DBComboBox1", 52, 192},
                     {DBComboBox2, "DBComboBox2", 244, 105},
                     {DBEdit1, "DBEdit1", 350, 114},
                     {DBEdit2, "DBEdit2", 466, 114}};
    for (const auto& c : controles) {
        c.control->setObjectName(c.name);
        c.control->setGeometry(c.left, 4, c.width, 21);
        pintaNavy(c.control);
    }
    for (ui::DBComboBox* combo : {DBComboBox3, DBComboBox1, DBComboBox2})
        combo->setCursor(Qt::PointingHandCursor);
    DBEdit1->setCursor(Qt::IBeamCursor);
    // The second value starts with the no-entry cursor; DBEdit2Click switches it when the operator
    // is ENTRE.
    DBEdit2->setCursor(Qt::ForbiddenCursor);
    // The connector stores E or OU, which MontaClausula turns into AND and OR.
    DBComboBox3->SetItems({"E", "OU"});
    DBComboBox2->SetItems(PalavrasOperador());
    const struct {
        ui::DBComboBox* combo;
        const char* field;
    } combos[] = {{DBComboBox3, "CONECTOR"}, {DBComboBox1, "CAMPO"}, {DBComboBox2, "OPERADOR"}};
    for (const auto& c : combos) {
        c.combo->SetDataSource(&DS_Criterio);
        c.combo->SetDataField(c.field);
    }
    DBEdit1->SetDataSource(&DS_Criterio);
    DBEdit1->SetDataField("VALOR1");
    DBEdit2->SetDataSource(&DS_Criterio);
    DBEdit2->SetDataField("VALOR2");
    DBCtrlGrid1->SetDataSource(&DS_Criterio);
    DBNavigator1->SetDataSource(&DS_Criterio);

    B_OK->OnClick = ui::method(this, &TF_FiltroGlobal2::B_OK1Click);
    B_Cancela->OnClick = ui::method(this, &TF_FiltroGlobal2::B_Cancela1Click);
    DBEdit1->OnClick = ui::method(this, &TF_FiltroGlobal2::DBEdit1Click);
    // Clicking and entering the field by Tab both re-check the operator, so the field is read-only
    // whenever the row's operator needs it.
    DBEdit1->OnEnter = ui::method(this, &TF_FiltroGlobal2::DBEdit1Click);
    DBEdit2->OnClick = ui::method(this, &TF_FiltroGlobal2::DBEdit2Click);
    DBEdit2->OnDblClick = ui::method(this, &TF_FiltroGlobal2::DBEdit2Click);
    DBEdit2->OnEnter = ui::method(this, &TF_FiltroGlobal2::DBEdit2Click);
    DBComboBox2->OnChange = ui::method(this, &TF_FiltroGlobal2::DBComboBox2Change);
    // Each new criteria row starts as E and IGUAL, and with the main query's first field when none
    // is chosen.
    Q_Criterio.AfterInsert = [this](data::Query& q) { Q_CriterioAfterInsert(q); };
}

TF_FiltroGlobal2::~TF_FiltroGlobal2() {
    Q_Criterio.AfterInsert = nullptr;
    DeleteControls();
}

// SetModalResult ends ShowModal with this result; Filtro goes on only with mrOk.
void TF_FiltroGlobal2::B_OK1Click(QObject*) {
    SetModalResult(ui::mrOk);
}

void TF_FiltroGlobal2::B_Cancela1Click(QObject*) {
    SetModalResult(ui::mrCancel);
}

void TF_FiltroGlobal2::Q_CriterioAfterInsert(data::Query& DataSet) {
    DataSet.FieldByName("CONECTOR").SetAsString("E");
    DataSet.FieldByName("OPERADOR").SetAsString("IGUAL");
    // CAMPO is filled only when the field combo shows no choice; CampoDefault is set by Filtro
    // before the dialog shows and is empty for a query without fields.
    if (DBComboBox1->currentIndex() < 0)
        DataSet.FieldByName("CAMPO").SetAsString(CampoDefault);
}

// Only NULO takes no value, so VALOR1 is read-only for it alone.
void TF_FiltroGlobal2::DBEdit1Click(QObject*) {
    const bool nulo = trim(Q_Criterio.FieldByName("OPERADOR").AsString()) == "NULO";
    DBEdit1->SetReadOnly(nulo);
    DBEdit1->setCursor(nulo ? Qt::ForbiddenCursor : Qt::IBeamCursor);
}

// Only ENTRE takes a second value.
void TF_FiltroGlobal2::DBEdit2Click(QObject*) {
    const bool entre = trim(Q_Criterio.FieldByName("OPERADOR").AsString()) == "ENTRE";
    DBEdit2->SetReadOnly(!entre);
    DBEdit2->setCursor(entre ? Qt::IBeamCursor : Qt::ForbiddenCursor);
}

// Clears the values the new operator does not use, so a NULO row or a one-value row keeps no stale
// text in the grid; MontaClausula would ignore them in any case.
void TF_FiltroGlobal2::DBComboBox2Change(QObject*) {
    const std::string operador = trim(Q_Criterio.FieldByName("OPERADOR").AsString());
    if (operador == "NULO")
        Q_Criterio.FieldByName("VALOR1").Clear();
    if (operador != "ENTRE")
        Q_Criterio.FieldByName("VALOR2").Clear();
}

// Gives no rows when the criteria query is closed. Fields are read as they stand, padding
// included, since MontaClausula trims each of them; the cursor goes back to the first row
// afterwards.
std::vector<CriterioFiltro> TF_FiltroGlobal2::LeCriterios() {
    std::vector<CriterioFiltro> out;
    if (!Q_Criterio.Active())
        return out;
    Q_Criterio.CheckBrowseMode();
    ui::ControlsDisabled semControles(Q_Criterio);
    for (Q_Criterio.First(); !Q_Criterio.Eof(); Q_Criterio.Next())
        out.push_back(
            {Q_Criterio.FieldByName("CONECTOR").AsString(), Q_Criterio.FieldByName("CAMPO").AsString(),
             Q_Criterio.FieldByName("OPERADOR").AsString(), Q_Criterio.FieldByName("VALOR1").AsString(),
             Q_Criterio.FieldByName("VALOR2").AsString()});
    Q_Criterio.First();
    return out;
}

// Parameters of the main query get back the values captured before the dialog, matched by name and
// only where the new statement still has them; the filter's own names, which MontaClausula wrote
// into the statement, are set with ParamByName.
void TF_FiltroGlobal2::DaParametros(data::Query& query) const {
    for (std::size_t i = 0; i < nomesParametros_.size(); ++i)
        if (data::Param* p = query.Params().FindParam(nomesParametros_[i]))
            p->SetValue(ParametersValues[i]);
    for (const ParametroFiltro& f : parametrosFiltro_)
        query.ParamByName(f.nome).SetValue(f.valor);
}

void TF_FiltroGlobal2::Filtro(data::Query& main) {
    // 1. The fields of the main query, in field order.
    QStringList campos;
    for (int i = 0; i < main.FieldCount(); ++i)
        campos << QString::fromStdString(main.Fields(i).FieldName());
    DBComboBox1->SetItems(campos);
    // New criteria rows default to the first field of the main query.
    CampoDefault = main.FieldCount() > 0 ? main.Fields(0).FieldName() : std::string();

    // 2. The main query's parameter values, by position.
    ParametersValues.clear();
    nomesParametros_.clear();
    // Names and values are kept in two parallel vectors, which DaParametros pairs by index.
    for (int i = 0; i < main.Params().Count(); ++i) {
        nomesParametros_.push_back(main.Params()[i].Name());
        ParametersValues.push_back(main.Params()[i].Value());
    }
    // Cleared on every return, OK or not, so no captured value outlives this call.
    kdb::ScopeExit limpa([this] {
        ParametersValues.clear();
        nomesParametros_.clear();
        parametrosFiltro_.clear();
    });

    // 3. The statement to work on, and its ordering kept apart.
    std::vector<std::string> trabalho = main.SQL().Lines();
    std::vector<std::string> cauda;

    // 4. The dialog.
    if (!Q_Criterio.Active())
        Q_Criterio.Open();
    Q_Criterio.First();
    // OK stays false on every path but the last line.
    OK = false;
    if (ShowModal() != ui::mrOk)
        return;

    // 5 to 7. The ordering goes to the tail; the previous filter goes away.
    const int ordem = ultimaLinhaCom(trabalho, kClausulaOrderBy);
    if (ordem >= 0) {
        cauda.assign(trabalho.begin() + ordem, trabalho.end());
        trabalho.resize(static_cast<std::size_t>(ordem));
    }
    const int onde = ultimaLinhaCom(trabalho, kClausulaWhere);
    if (onde >= 0)
        trabalho.resize(static_cast<std::size_t>(onde));

    // 8. One condition line per row, every value a parameter named apart from the
    // statement's own (those of the previous filter went with its section).
    std::string restante;
    // The statement without the new clause is parsed for its parameter names, so the filter's
    // prefix differs from all of them.
    for (const auto* parte : {&trabalho, &cauda})
        for (const std::string& l : *parte)
            restante += l + "\n";
    const std::vector<CriterioFiltro> criterios = LeCriterios();
    const ResultadoClausula montada = MontaClausula(
        criterios,
        [&main](const std::string& campo) {
            const data::Field* f = main.FindField(campo);
            return f != nullptr ? f->DataType() : data::FieldType::Unknown;
        },
        PrefixoParametros(data::parseSql(restante).params));
    // An unknown operator and a bad date both leave the clause empty; the message tells a date
    // error apart from any other.
    if (!montada.clausula) {
        ui::Dialogs::Error(montada.falha == FalhaFiltro::DataInvalida ? kDataInvalida : kErroCriterio);
        return;
    }
    trabalho.insert(trabalho.end(), montada.clausula->linhas.begin(), montada.clausula->linhas.end());
    parametrosFiltro_ = montada.clausula->parametros;
    // Tells TestaCriterio whether the clause already holds its WHERE line.
    temCriterios_ = !criterios.empty();

    // 9 to 11. Tried first on a copy; the main query changes only when it runs.
    QryTeste.SQL().Assign(trabalho);
    if (!TestaCriterio(QryTeste)) {
        ui::Dialogs::Error(kErroCriterio);
        return;
    }
    // The final statement is the body, then the new clause, then the ordering tail, so ORDER BY
    // stays last.
    std::vector<std::string> novo = trabalho;
    novo.insert(novo.end(), cauda.begin(), cauda.end());
    main.Close();
    main.SQL().Assign(novo);
    DaParametros(main);
    main.Open();
    OK = true;
}

// Appends a condition that matches nothing, so opening checks the statement and its parameters
// without fetching rows: AND when the clause already has its WHERE, otherwise the statement gets
// WHERE 1 = 0 of its own.
bool TF_FiltroGlobal2::TestaCriterio(data::Query& candidata) {
    candidata.Close();
    candidata.SQL().Add(temCriterios_ ? "AND 1 = 0" : "WHERE 1 = 0");
    try {
        DaParametros(candidata);
        candidata.Open();
    } catch (...) {
        // A statement the database refuses is the answer itself: not valid.
    }
    // Any exception from the parameters or the open was swallowed, so Active alone tells whether
    // the statement ran; the candidate is closed either way.
    const bool valido = candidata.Active();
    candidata.Close();
    return valido;
}
