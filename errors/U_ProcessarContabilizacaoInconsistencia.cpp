/*
 * Lists the accounting inconsistencies in a read-only grid with a row count in a footer label, and
 * prints them as a report without a preview. The constructor builds everything in order: the query
 * and its data source, the print button, the grid's six columns and the footer; it then opens the
 * query, fills in the count and builds the report. The count is refreshed through a subscription
 * on the data source, and the label follows the grid's first column through header signals.
 * FormCreate stores the company name and period text, which RelatorioBeforePrint copies into two
 * header labels each time the report prints.
 */
#include "errors/U_ProcessarContabilizacaoInconsistencia.h"

#include "errors/TextosErros.h"
#include "platform/data/variant.h"
#include "platform/ui/dialogs.h"
#include "session/U_KERAN.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPrinter>

// A QPointer, so it becomes null by itself when the window is destroyed, including when U_Erro
// releases it.
QPointer<TF_ProcessarContabilizacaoInconsistencia> F_ProcessarContabilizacaoInconsistencia;

namespace {
// Height in pixels of both the footer row and its label.
constexpr int kFooterHeight = 20;
} // namespace

TF_ProcessarContabilizacaoInconsistencia::TF_ProcessarContabilizacaoInconsistencia(QWidget* parent)
    : TF_Single_Form5(parent) {
    setObjectName(QStringLiteral("F_ProcessarContabilizacaoInconsistencia"));
    setWindowTitle(QStringLiteral("Inconsistências Contábeis"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    SetClientSize(885, 560, false);

    Q_Inconsistencia = std::make_unique<data::Query>("Data_Base");
    Q_Inconsistencia->Name = "Q_Inconsistencia";
    Q_Inconsistencia->SQL().Assign(errors::textos::Inconsistencias);
    // The data source holds a raw pointer to Q_Inconsistencia, so the query must outlive every use
    // made through it.
    DS_Inconsistencia = std::make_unique<data::DataSource>(Q_Inconsistencia.get());
    DS_Inconsistencia->Name = "DS_Inconsistencia";

    ToolButton1 = Panel_ToolBar->AddSeparator(QStringLiteral("ToolButton1"), 8);
    B_Imprime = Panel_ToolBar->AddButton(QStringLiteral("B_Imprime"), QStringLiteral("&Imprime"),
                                         QStringLiteral("Imprimir o relatório"));
    B_Imprime->OnClick = ui::method(this, &TF_ProcessarContabilizacaoInconsistencia::B_ImprimeClick);

    cxGrid1DBTableView1 = new ui::DBGrid(this);
    cxGrid1DBTableView1->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
    cxGrid1DBTableView1->SetReadOnly(true);
    // Widths are in pixels; each column is named after the grid plus its field, e.g.
    // cxGrid1DBTableView1CODIGO_EMPRESA.
    const struct {
        const char* caption;
        const char* field;
        int width;
    } colunas[] = {
        {"Empresa", "CODIGO_EMPRESA", 76},
        {"Data", "DATA", 74},
        {"Chave", "CHAVE", 69},
        {"Espécie", "ESPECIE", 126},
        {"Documento", "DOCUMENTO", 146},
        {"Descrição", "DESCRICAO", 64},
    };
    for (const auto& c : colunas) {
        ui::GridColumn coluna;
        coluna.name = std::string("cxGrid1DBTableView1") + c.field;
        coluna.fieldName = c.field;
        coluna.title = QString::fromUtf8(c.caption);
        coluna.width = c.width;
        coluna.readOnly = true;
        coluna.titleAlignment = Qt::AlignCenter;
        cxGrid1DBTableView1->AddColumn(coluna);
    }
    // The description takes the rest of the width.
    cxGrid1DBTableView1->horizontalHeader()->setStretchLastSection(true);
    cxGrid1DBTableView1->SetDataSource(DS_Inconsistencia.get());

    // The footer row under the grid; its one summary sits under the "Empresa" column.
    auto* rodape = new QWidget(this);
    rodape->setObjectName(QStringLiteral("cxGrid1FooterRow"));
    rodape->setFixedHeight(kFooterHeight);
    cxGrid1Footer = new QLabel(rodape);
    cxGrid1Footer->setObjectName(QStringLiteral("cxGrid1Footer"));
    cxGrid1Footer->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    cxGrid1Footer->setFrameShape(QFrame::StyledPanel);
    // The grid takes stretch factor 1, so the footer row keeps its fixed height below it.
    ClientLayout->addWidget(cxGrid1DBTableView1, 1);
    ClientLayout->addWidget(rodape);
    // The label's x is the grid's frame width, plus the row header's width when visible, plus the
    // viewport position of column 0, which goes negative when the view is scrolled right; its
    // width follows column 0.
    auto posicionaRodape = [this] {
        QHeaderView* linhas = cxGrid1DBTableView1->verticalHeader();
        const int x = cxGrid1DBTableView1->frameWidth() + (linhas->isVisible() ? linhas->width() : 0) +
                      cxGrid1DBTableView1->horizontalHeader()->sectionViewportPosition(0);
        cxGrid1Footer->setGeometry(x, 0, cxGrid1DBTableView1->columnWidth(0), kFooterHeight);
    };
    // Re-placed whenever a column is resized or the header's geometry changes, so the label stays
    // under column 0.
    connect(cxGrid1DBTableView1->horizontalHeader(), &QHeaderView::sectionResized, this, posicionaRodape);
    connect(cxGrid1DBTableView1->horizontalHeader(), &QHeaderView::geometriesChanged, this, posicionaRodape);
    // The first callback always recounts, and the second recounts only when it is given no field,
    // so a change to one field leaves the count alone; the last two slots are left empty.
    subscription_ = DS_Inconsistencia->Subscribe({
        [this] { AtualizaRodape(); },
        [this](data::Field* field) {
            if (field == nullptr)
                AtualizaRodape();
        },
        {},
        {},
    });

    // Opened here so the grid and footer are filled on creation; ContabilizacaoInconsistente
    // reopens the query before deciding whether to show the window.
    Q_Inconsistencia->Open();
    AtualizaRodape();
    // Built after the query exists, because the report's data set is Q_Inconsistencia.
    CriaRelatorio();

    OnCreate = ui::method(this, &TF_ProcessarContabilizacaoInconsistencia::FormCreate);
    OnShow = ui::method(this, &TF_ProcessarContabilizacaoInconsistencia::FormShow);
}

TF_ProcessarContabilizacaoInconsistencia::~TF_ProcessarContabilizacaoInconsistencia() {
    // The subscription and the grid's link are removed first, so no callback reaches the footer
    // label and the grid holds no pointer to the data source while the members are torn down.
    DS_Inconsistencia->Unsubscribe(subscription_);
    cxGrid1DBTableView1->SetDataSource(nullptr);
}

void TF_ProcessarContabilizacaoInconsistencia::FormCreate(QObject* Sender) {
    TF_Single_Form5::FormCreate(Sender);
    // The company code is read as a float and turned into a name; both strings are used only when
    // the report prints.
    sEmpresaContabil = NomeEmpresa(EmpresaAtual().AsFloat());
    const std::string& formato = data::formatSettings().shortDateFormat;
    // Both ends of the period are formatted from the server's date and time in the short date
    // format and joined with " a ".
    const std::string inicio = data::formatDateTime(formato, DataHoraServidor());
    const std::string fim = data::formatDateTime(formato, DataHoraServidor());
    sPeriodoContabil = inicio + " a " + fim;
}

void TF_ProcessarContabilizacaoInconsistencia::FormShow(QObject* Sender) {
    TF_Single_Form5::FormShow(Sender);
}

// Straight to the printer, with no preview; with no printer at all the user is told so
// instead of nothing happening.
void TF_ProcessarContabilizacaoInconsistencia::B_ImprimeClick(QObject*) {
    const std::unique_ptr<QPrinter> impressora = report::defaultPrinter();
    if (impressora == nullptr) {
        ui::Dialogs::Warning(report::kSemImpressora);
        return;
    }
    // Prints on the returned printer, which is freed when this method returns.
    Relatorio->print(*impressora);
}

void TF_ProcessarContabilizacaoInconsistencia::RelatorioBeforePrint() {
    // Called through the report's BeforePrint hook, so every printout shows the values FormCreate
    // stored.
    pplbEmpresa->caption = QString::fromStdString(sEmpresaContabil);
    pplbPeriodo->caption = QString::fromStdString(sPeriodoContabil);
}

void TF_ProcessarContabilizacaoInconsistencia::CriaRelatorio() {
    using report::BandKind;
    using report::ElementKind;
    Relatorio = std::make_unique<report::Report>(report::Unit::Millimetres);
    report::Report& r = *Relatorio;
    r.paperMm = QSizeF(210.079, 296.863);
    r.marginTopMm = 6.35;
    r.marginLeftMm = 6.35;
    r.marginRightMm = 6.35;
    r.marginBottomMm = 19.05;
    r.font = QFont(QStringLiteral("Arial"));
    r.title = windowTitle();
    r.dataSet = Q_Inconsistencia.get();
    r.BeforePrint = [this] { RelatorioBeforePrint(); };

    // The length of every horizontal rule, and the right edge the page number aligns to.
    constexpr double kLinha = 202.142;
    auto texto = [&r](report::Band& band, const char* name, ElementKind kind, double left, double top,
                      double width, double points, const char* conteudo) -> report::Element& {
        // Height follows the point size: points * 25.4 / 72 converts to millimetres and is then
        // scaled by 1.2, so 9 pt gives 9*25.4/72*1.2 = 3.81 mm.
        report::Element e = r.element(name, kind, left, top, width, points * 25.4 / 72 * 1.2);
        e.font.setPointSizeF(points);
        e.caption = QString::fromUtf8(conteudo);
        // Returns a reference to the element stored in the band, so later changes, such as the
        // title's bold font, act on what prints.
        return band.add(std::move(e));
    };
    auto linha = [&r, kLinha](report::Band& band, const char* name, double left, double top) {
        report::Element e = r.element(name, ElementKind::Line, left, top, kLinha, 0);
        e.lineWidth = 0.75;
        band.add(std::move(e));
    };

    // Page header 38.1 mm tall: the title, a rule, the company and period lines, a rule, the
    // column titles and a closing rule.
    report::Band& cabecalho = r.addBand("ppHeaderBand1", BandKind::PageHeader, 38.1);
    report::Element& titulo = texto(cabecalho, "ppLabel1", ElementKind::Label, 99.748, 11.377, 97.102, 14,
                                    "Relação Inconsistências Contabilização");
    titulo.font.setBold(true);
    titulo.alignment = Qt::AlignRight;
    linha(cabecalho, "ppLine1", 0.265, 18.256);
    texto(cabecalho, "ppLabel2", ElementKind::Label, 0.794, 20.638, 14, 9, "Empresa:").font.setItalic(true);
    // These two captions are replaced by RelatorioBeforePrint before each print.
    pplbEmpresa = &texto(cabecalho, "pplbEmpresa", ElementKind::Label, 15.61, 20.638, 113.242, 9, "-");
    pplbEmpresa->font.setItalic(true);
    texto(cabecalho, "ppLabel3", ElementKind::Label, 2.117, 25.4, 13, 9, "Período:").font.setItalic(true);
    pplbPeriodo = &texto(cabecalho, "pplbPeriodo", ElementKind::Label, 15.61, 25.4, 67.733, 9, "-");
    pplbPeriodo->font.setItalic(true);
    linha(cabecalho, "ppLine2", 0, 32.808);
    const struct {
        const char* name;
        const char* caption;
        double left, width;
    } titulos[] = {{"ppLabel4", "Empresa", 0.794, 12},    {"ppLabel5", "Data", 13.229, 17},
                   {"ppLabel6", "Chave", 40.217, 9},      {"ppLabel7", "Espécie", 49.477, 36},
                   {"ppLabel8", "Documento", 86.519, 21}, {"ppLabel9", "Descrição", 107.95, 85.461}};
    // Every column title sits at y=33.338 in 8 pt, between the rules at 32.808 and 37.306.
    for (const auto& t : titulos)
        texto(cabecalho, t.name, ElementKind::Label, t.left, 33.338, t.width, 8, t.caption);
    linha(cabecalho, "ppLine3", 0, 37.306);

    // The detail band is 3.704 mm tall and repeats for the rows of Q_Inconsistencia.
    report::Band& detalhe = r.addBand("ppDetailBand1", BandKind::Detail, 3.704);
    const struct {
        const char* name;
        const char* field;
        double left, width;
        bool direita;
    } campos[] = {{"ppDBText1", "CODIGO_EMPRESA", 0.529, 11.113, true},
                  {"ppDBText2", "DATA", 13.229, 16.933, false},
                  {"ppDBText3", "CHAVE", 30.956, 17.463, true},
                  {"ppDBText4", "ESPECIE", 49.213, 35.983, false},
                  {"ppDBText5", "DOCUMENTO", 86.519, 20.638, false}};
    for (const auto& c : campos) {
        report::Element& e = texto(detalhe, c.name, ElementKind::DataField, c.left, 0, c.width, 8, "");
        e.dataField = c.field;
        // The company code and key are right-aligned; the other fields are left-aligned.
        e.alignment = c.direita ? Qt::AlignRight : Qt::AlignLeft;
    }
    // The description prints whole: the memo reads the full column, not the grid's cut.
    report::Element& memo = texto(detalhe, "ppDBMemo1", ElementKind::DataField, 107.95, 0, 85.461, 8, "");
    memo.dataField = "DESCRICAO_ERRO";
    memo.wordWrap = true;

    // Page footer: a rule, a fixed caption, the print date and the page number.
    report::Band& rodape = r.addBand("ppFooterBand1", BandKind::PageFooter, 5.027);
    linha(rodape, "ppLine4", 0, 0);
    texto(rodape, "ppLabel10", ElementKind::Label, 0, 0.529, 80, 9, "Keran - Sistemas Corporativos - RB");
    texto(rodape, "ppLabel11", ElementKind::Label, 138.377, 0.529, 15, 9, "Emissão:");
    texto(rodape, "ppSystemVariable1", ElementKind::SysDate, 153.723, 0.529, 24, 9, "");
    texto(rodape, "ppLabel12", ElementKind::Label, 178.859, 0.529, 10, 9, "Pag.:");
    // The width runs from 194.998 to the end of the rules, 202.142-194.998 = 7.144 mm, so the
    // right-aligned number ends where the rules end.
    texto(rodape, "ppSystemVariable2", ElementKind::SysPageNumber, 194.998, 0.529, kLinha - 194.998, 9, "")
        .alignment = Qt::AlignRight;
}

QString TF_ProcessarContabilizacaoInconsistencia::FormataTotal(long long count) {
    // Thousands are grouped with the separator that is not the decimal one.
    const QChar separador = data::formatSettings().decimalSeparator == ',' ? QChar('.') : QChar(',');
    // The sign is handled separately, so the grouping loop sees only digits.
    QString digitos = QString::number(count < 0 ? -count : count);
    // Inserts a separator every three digits from the right while at least one digit stays before
    // it: with a comma decimal separator, 1234567 becomes "1.234.567", and 123 gets no separator.
    for (int i = digitos.size() - 3; i > 0; i -= 3)
        digitos.insert(i, separador);
    // For example, -1234 gives "Total:-1.234" when the decimal separator is a comma.
    return QStringLiteral("Total:") + (count < 0 ? QStringLiteral("-") : QString()) + digitos;
}

QString TF_ProcessarContabilizacaoInconsistencia::TextoRodape() const {
    return cxGrid1Footer->text();
}

void TF_ProcessarContabilizacaoInconsistencia::AtualizaRodape() {
    // Counts the rows whose CODIGO_EMPRESA is not null, not all rows; a closed query or a missing
    // field gives "Total:0".
    long long total = 0;
    data::Query& q = *Q_Inconsistencia;
    if (q.Active()) {
        // Fetches every row first, so the count covers the whole result and not only the rows
        // loaded so far.
        q.FetchAll();
        const data::Field* empresa = q.FindField("CODIGO_EMPRESA");
        if (empresa != nullptr)
            for (int row = 0; row < q.FetchedCount(); ++row)
                if (!q.Cell(row, empresa->Index()).isNull())
                    ++total;
    }
    cxGrid1Footer->setText(FormataTotal(total));
}
