#include "errors/U_ProcessarContabilizacaoInconsistencia.h"

#include "errors/TextosErros.h"
#include "platform/data/variant.h"
#include "session/U_KERAN.h"

#include <QHBoxLayout>
#include <QHeaderView>

QPointer<TF_ProcessarContabilizacaoInconsistencia> F_ProcessarContabilizacaoInconsistencia;

namespace {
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
    DS_Inconsistencia = std::make_unique<data::DataSource>(Q_Inconsistencia.get());
    DS_Inconsistencia->Name = "DS_Inconsistencia";

    ToolButton1 = Panel_ToolBar->AddSeparator(QStringLiteral("ToolButton1"), 8);
    B_Imprime = Panel_ToolBar->AddButton(QStringLiteral("B_Imprime"), QStringLiteral("&Imprime"),
                                         QStringLiteral("Imprimir o relatório"));
    B_Imprime->OnClick = ui::method(this, &TF_ProcessarContabilizacaoInconsistencia::B_ImprimeClick);

    cxGrid1DBTableView1 = new ui::DBGrid(this);
    cxGrid1DBTableView1->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
    cxGrid1DBTableView1->SetReadOnly(true);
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
    ClientLayout->addWidget(cxGrid1DBTableView1, 1);
    ClientLayout->addWidget(rodape);
    auto posicionaRodape = [this] {
        QHeaderView* linhas = cxGrid1DBTableView1->verticalHeader();
        const int x = cxGrid1DBTableView1->frameWidth() + (linhas->isVisible() ? linhas->width() : 0) +
                      cxGrid1DBTableView1->horizontalHeader()->sectionViewportPosition(0);
        cxGrid1Footer->setGeometry(x, 0, cxGrid1DBTableView1->columnWidth(0), kFooterHeight);
    };
    connect(cxGrid1DBTableView1->horizontalHeader(), &QHeaderView::sectionResized, this, posicionaRodape);
    connect(cxGrid1DBTableView1->horizontalHeader(), &QHeaderView::geometriesChanged, this, posicionaRodape);
    subscription_ = DS_Inconsistencia->Subscribe({
        [this] { AtualizaRodape(); },
        [this](data::Field* field) {
            if (field == nullptr)
                AtualizaRodape();
        },
        {},
        {},
    });

    Q_Inconsistencia->Open();
    AtualizaRodape();

    OnCreate = ui::method(this, &TF_ProcessarContabilizacaoInconsistencia::FormCreate);
    OnShow = ui::method(this, &TF_ProcessarContabilizacaoInconsistencia::FormShow);
}

TF_ProcessarContabilizacaoInconsistencia::~TF_ProcessarContabilizacaoInconsistencia() {
    DS_Inconsistencia->Unsubscribe(subscription_);
    cxGrid1DBTableView1->SetDataSource(nullptr);
}

void TF_ProcessarContabilizacaoInconsistencia::FormCreate(QObject* Sender) {
    TF_Single_Form5::FormCreate(Sender);
    sEmpresaContabil = NomeEmpresa(EmpresaAtual().AsFloat());
    const std::string& formato = data::formatSettings().shortDateFormat;
    const std::string inicio = data::formatDateTime(formato, DataHoraServidor());
    const std::string fim = data::formatDateTime(formato, DataHoraServidor());
    sPeriodoContabil = inicio + " a " + fim;
}

void TF_ProcessarContabilizacaoInconsistencia::FormShow(QObject* Sender) {
    TF_Single_Form5::FormShow(Sender);
}

// The printout needs the report engine; until then the button does nothing.
void TF_ProcessarContabilizacaoInconsistencia::B_ImprimeClick(QObject*) {}

QString TF_ProcessarContabilizacaoInconsistencia::FormataTotal(long long count) {
    // Thousands are grouped with the separator that is not the decimal one.
    const QChar separador = data::formatSettings().decimalSeparator == ',' ? QChar('.') : QChar(',');
    QString digitos = QString::number(count < 0 ? -count : count);
    for (int i = digitos.size() - 3; i > 0; i -= 3)
        digitos.insert(i, separador);
    return QStringLiteral("Total:") + (count < 0 ? QStringLiteral("-") : QString()) + digitos;
}

QString TF_ProcessarContabilizacaoInconsistencia::TextoRodape() const {
    return cxGrid1Footer->text();
}

void TF_ProcessarContabilizacaoInconsistencia::AtualizaRodape() {
    long long total = 0;
    data::Query& q = *Q_Inconsistencia;
    if (q.Active()) {
        q.FetchAll();
        const data::Field* empresa = q.FindField("CODIGO_EMPRESA");
        if (empresa != nullptr)
            for (int row = 0; row < q.FetchedCount(); ++row)
                if (!q.Cell(row, empresa->Index()).isNull())
                    ++total;
    }
    cxGrid1Footer->setText(FormataTotal(total));
}
