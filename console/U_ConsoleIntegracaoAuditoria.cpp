/*
 * Builds the audit window from a toolbar search button, a filter row (two dates and a user name)
 * and a read-only grid over the audit query. On show, the period is set to the seven days ending
 * on the server's current date, and the first search runs. Each search closes the query, switches
 * the user block of its SQL to match the filter, binds the period and reopens it. Rows whose
 * result reads "Falha" are painted in the failure colour.
 */
#include "console/U_ConsoleIntegracaoAuditoria.h"

#include "console/TextosConsole.h"
#include "session/U_KERAN.h"

#include <QHBoxLayout>

#include <algorithm>
#include <cctype>
#include <string>

namespace {

// Midnight of the given calendar day. For example, a QDate of 10/03 becomes that day at 00:00, so
// it can be bound as a date-time parameter.
data::DateTime diaDe(const QDate& d) {
    return data::encodeDate(d.year(), d.month(), d.day());
}

} // namespace

TF_ConsoleIntegracaoAuditoria::TF_ConsoleIntegracaoAuditoria(QWidget* parent) : TF_Single_Form5(parent) {
    setObjectName(QStringLiteral("F_ConsoleIntegracaoAuditoria"));
    setWindowTitle(QStringLiteral("Auditoria da Console de Integração"));
    SetClientSize(1000, 520, false);

    Q_Auditoria.Name = "Q_Auditoria";
    Q_Auditoria.SQL().Assign(console::textos::Auditoria);
    DS_Auditoria.Name = "DS_Auditoria";

    // "&Localiza" comes before the inherited "&Sair", as in every window.
    B_Localiza = Panel_ToolBar->AddButton(QStringLiteral("B_Localiza"), QStringLiteral("&Localiza"),
                                          QStringLiteral("Lista as ações do período"), false);
    // The button is moved only when the toolbar row is a horizontal box. Otherwise it stays where
    // AddButton put it. Removing it and reinserting it at the index of B_Sair places it just
    // before "&Sair".
    if (auto* linha = qobject_cast<QHBoxLayout*>(Panel_ToolBar->ToolBar1->layout())) {
        linha->removeWidget(B_Localiza);
        linha->insertWidget(linha->indexOf(B_Sair), B_Localiza, 0, Qt::AlignTop);
    }

    pnFiltro = new QWidget(this);
    pnFiltro->setObjectName(QStringLiteral("pnFiltro"));
    auto* filtro = new QHBoxLayout(pnFiltro);
    filtro->setContentsMargins(8, 4, 8, 4);
    lblPeriodo = new QLabel(QStringLiteral("Período"), pnFiltro);
    edtDataInicial = new QDateEdit(pnFiltro);
    edtDataInicial->setObjectName(QStringLiteral("edtDataInicial"));
    lblAte = new QLabel(QStringLiteral("até"), pnFiltro);
    edtDataFinal = new QDateEdit(pnFiltro);
    edtDataFinal->setObjectName(QStringLiteral("edtDataFinal"));
    for (QDateEdit* e : {edtDataInicial, edtDataFinal}) {
        e->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
        e->setCalendarPopup(true);
    }
    lblUsuario = new QLabel(QStringLiteral("Usuário"), pnFiltro);
    edtUsuario = new QLineEdit(pnFiltro);
    edtUsuario->setObjectName(QStringLiteral("edtUsuario"));
    edtUsuario->setFixedWidth(150);
    edtUsuario->setPlaceholderText(QStringLiteral("Todos"));
    for (QWidget* w : std::initializer_list<QWidget*>{lblPeriodo, edtDataInicial, lblAte, edtDataFinal,
                                                      lblUsuario, edtUsuario})
        filtro->addWidget(w);
    filtro->addStretch();

    view_Auditoria = new ui::DBGrid(this);
    view_Auditoria->setObjectName(QStringLiteral("view_Auditoria"));
    view_Auditoria->SetDataSource(&DS_Auditoria);
    view_Auditoria->SetReadOnly(true);
    view_Auditoria->SetRowHeight(18);
    // One grid column: the query field it shows, its title and its width in pixels.
    struct Coluna {
        const char* campo;
        const char* titulo;
        int largura;
    };
    const Coluna colunas[] = {
        {"DATA_HORA", "Data/Hora", 130}, {"USUARIO", "Usuário", 100},    {"ACAO", "Ação", 150},
        {"RECURSO", "Recurso", 170},     {"RESULTADO", "Resultado", 80}, {"DETALHE", "Detalhe", 420},
    };
    for (const Coluna& c : colunas) {
        ui::GridColumn col;
        // The column name joins the grid name and the field, e.g. "view_AuditoriaDATA_HORA".
        col.name = std::string("view_Auditoria") + c.campo;
        col.fieldName = c.campo;
        col.title = QString::fromUtf8(c.titulo);
        col.width = c.largura;
        col.readOnly = true;
        view_Auditoria->AddColumn(col);
    }
    view_Auditoria->ColumnsChanged();

    ClientLayout->addWidget(pnFiltro);
    // Stretch factor 1 gives the grid all the spare height, while the filter row keeps its natural
    // height.
    ClientLayout->addWidget(view_Auditoria, 1);

    OnShow = ui::method(this, &TF_ConsoleIntegracaoAuditoria::FormShow);
    B_Localiza->OnClick = ui::method(this, &TF_ConsoleIntegracaoAuditoria::B_LocalizaClick);
    view_Auditoria->OnCustomDrawCell = [this](ui::DBGrid& grid, int row, int column, bool selected,
                                              ui::CellStyle& style) {
        view_AuditoriaCustomDrawCell(grid, row, column, selected, style);
    };
}

void TF_ConsoleIntegracaoAuditoria::FormShow(QObject* Sender) {
    TF_Single_Form5::FormShow(Sender);
    // The last seven days by the server's calendar.
    const data::DateTimeParts hoje = data::decodeDateTime(DataHoraServidor());
    // Only the date is kept. The server's time of day plays no part in the period.
    const QDate fim(hoje.year, hoje.month, hoje.day);
    edtDataFinal->setDate(fim);
    // The end day is counted too, so six days back gives seven days: an end of 10/03 starts the
    // period on 04/03.
    edtDataInicial->setDate(fim.addDays(-6));
    // The window opens already listing the default period.
    B_LocalizaClick(Sender);
}

void TF_ConsoleIntegracaoAuditoria::B_LocalizaClick(QObject* /*Sender*/) {
    // The query is closed first, because its SQL block and parameters change for the new search.
    Q_Auditoria.Close();
    std::string usuario = edtUsuario->text().trimmed().toStdString();
    // Database user names are kept in upper case.
    std::transform(usuario.begin(), usuario.end(), usuario.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    // The USUARIO block is switched off before it is turned on again for a typed name. This way,
    // an empty box lists every user even right after a search by user.
    AlternaBlocosSQL(Q_Auditoria, {"USUARIO"}, false);
    if (!usuario.empty()) {
        AlternaBlocosSQL(Q_Auditoria, {"USUARIO"}, true);
        Q_Auditoria.ParamByName("USUARIO").SetAsString(usuario);
    }
    Q_Auditoria.ParamByName("DATA_INICIAL").SetAsDateTime(diaDe(edtDataInicial->date()));
    // The upper bound is midnight of the day after the end date, so rows from any hour of the end
    // date fall before it. For an end of 10/03, the bound is 11/03 00:00.
    Q_Auditoria.ParamByName("DATA_FINAL").SetAsDateTime(diaDe(edtDataFinal->date()) + 1);
    Q_Auditoria.Open();
}

void TF_ConsoleIntegracaoAuditoria::view_AuditoriaCustomDrawCell(ui::DBGrid& Sender, int row, int /*column*/,
                                                                 bool /*selected*/, ui::CellStyle& style) {
    // Only the exact text "Falha" is painted. Black text keeps it readable on the light
    // background, and all other rows keep the grid's default style.
    if (Sender.CellValue(row, "RESULTADO").AsString() == "Falha") {
        style.background = QColor::fromRgb(kCorFalha);
        style.text = Qt::black;
    }
}
