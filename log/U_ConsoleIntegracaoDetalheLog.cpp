/*
 * Builds and drives a window that lists one resource's integration log entries over a chosen
 * period, with a stacked bar chart of outcomes per day or hour above the grid, an optional grid of
 * sub-items, row marking, re-execution of the marked rows and CSV or PDF export. Localiza is the
 * hub: it checks the dates, rebinds Q_Log's parameters, rebuilds the chart through
 * AtualizaGrafico, then reopens Q_Log and, in sub-item mode, Q_Log_Item. Marks live only in the
 * queries' cached local copies, and sub-item marks are also kept in marcasSubItem_ so they survive
 * each reopening of Q_Log_Item. b_ExecutarClick walks the marked rows and records each outcome in
 * resultadoEntrada_ or resultadoSubItem_. It then writes an audit row and searches again, so the
 * result columns show next to the fresh rows.
 */
#include "log/U_ConsoleIntegracaoDetalheLog.h"
#include "session/Auditoria.h"
#include "session/U_KERAN.h"

#include "engine/scope_exit.h"
#include "log/TextoJson.h"
#include "platform/ui/dbcontrols.h"
#include "platform/ui/dialogs.h"
#include "session/U_Datamodule_Library.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QBarSet>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QStackedBarSeries>
#include <QtCharts/QValueAxis>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// Set by FormCreate and cleared by the destructor only while it still points to the instance being
// destroyed.
TF_ConsoleIntegracaoDetalheLog* F_ConsoleIntegracaoDetalheLog = nullptr;

namespace {

// Turns a 0xRRGGBB integer into a QColor, so the legend swatches and the cell painting read the
// same colour constants.
QColor cor(unsigned rgb) {
    return QColor::fromRgb(rgb);
}

// A 16x16 boxed colour swatch for the legend. Auto-fill is needed because the palette's Window
// colour is only painted when the frame fills its own background.
QFrame* amostra(QWidget* parent, const char* nome, unsigned rgb) {
    auto* f = new QFrame(parent);
    f->setObjectName(QString::fromUtf8(nome));
    f->setFixedSize(16, 16);
    f->setFrameShape(QFrame::Box);
    f->setAutoFillBackground(true);
    QPalette p = f->palette();
    p.setColor(QPalette::Window, cor(rgb));
    f->setPalette(p);
    return f;
}

// A label that also carries an object name, which the other widgets here set the same way.
QLabel* rotulo(QWidget* parent, const char* nome, const char* texto) {
    auto* l = new QLabel(QString::fromUtf8(texto), parent);
    l->setObjectName(QString::fromUtf8(nome));
    return l;
}

// A long text in a read-only memo of its own, shown through the application's modal seam;
// a JSON document shows indented, and the copy button puts what is shown on the clipboard.
void MostraMemo(QWidget* parent, const QString& titulo, const QString& original) {
    // IndentaJson gives an empty optional when the text does not parse as JSON; the raw text is
    // then shown unchanged and wraps to the widget's width. Indented JSON is not wrapped, so each
    // indented line stays on one screen line.
    const std::optional<std::string> json = logviewer::IndentaJson(original.toStdString());
    const QString texto = json ? QString::fromStdString(*json) : original;
    ui::Form memo(parent);
    memo.setObjectName(QStringLiteral("F_Memo"));
    memo.setWindowTitle(titulo);
    memo.resize(640, 420);
    auto* layout = new QVBoxLayout(&memo);
    auto* editor = new QPlainTextEdit(texto, &memo);
    editor->setObjectName(QStringLiteral("memoTexto"));
    editor->setReadOnly(true);
    editor->setLineWrapMode(json ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
    auto* copiar = new QPushButton(QStringLiteral("&Copiar"), &memo);
    copiar->setObjectName(QStringLiteral("B_Copiar"));
    // The lambda keeps its own copy of the shown text, so the clipboard gets the indented form
    // when JSON was detected, not the original string.
    QObject::connect(copiar, &QPushButton::clicked, &memo,
                     [texto] { QApplication::clipboard()->setText(texto); });
    auto* fechar = new QPushButton(QStringLiteral("&Fechar"), &memo);
    // Setting the modal result ends ShowModal below; the form lives on the stack until ShowModal
    // returns.
    QObject::connect(fechar, &QPushButton::clicked, &memo, [&memo] { memo.SetModalResult(ui::mrOk); });
    auto* botoes = new QHBoxLayout();
    botoes->addStretch();
    botoes->addWidget(copiar);
    botoes->addWidget(fechar);
    layout->addWidget(editor, 1);
    layout->addLayout(botoes);
    memo.ShowModal();
}

// Counts a cell as marked only when it is not null and its numeric value is exactly 1; null, 0 or
// 2 all read as unmarked.
bool marcado(const data::Query& q, int linha, int campo) {
    const kdb::Value& v = q.Cell(linha, campo);
    return !v.isNull() && data::Variant::FromValue(v).AsFloat() == 1;
}

// A null cell becomes an empty string, so null ids all collapse onto the same "" key in the maps
// built from this.
std::string texto(const data::Query& q, int linha, int campo) {
    const kdb::Value& v = q.Cell(linha, campo);
    return v.isNull() ? std::string() : data::Variant::FromValue(v).AsString();
}

// A double click on a long text opens it in a memo; on an editable cell it starts editing.
void AbreCelula(QWidget* janela, ui::DBGrid& grade) {
    // Nothing happens without a current cell. Memo columns open in the viewer even when read-only;
    // other columns only start editing when the model flags them editable, which MontaGrade
    // decides per column.
    const QModelIndex atual = grade.currentIndex();
    if (!atual.isValid())
        return;
    const ui::GridColumn& coluna = grade.Column(atual.column());
    if (coluna.kind == ui::ColumnKind::Memo)
        MostraMemo(janela, coluna.title, grade.CellText(atual.row(), atual.column()));
    else if (grade.model()->flags(atual) & Qt::ItemIsEditable)
        grade.edit(atual);
}

} // namespace

// Builds every widget in code, top to bottom: toolbar buttons, period panel, chart and grids,
// bottom panel. MontaGrade then sets up the columns, and only after that are the form events and
// handlers wired, since the handlers reach into those grids and panels.
TF_ConsoleIntegracaoDetalheLog::TF_ConsoleIntegracaoDetalheLog(RecursoAtual recursoAtual, QWidget* parent)
    : TF_Single_Form5(parent), recursoAtual_(std::move(recursoAtual)) {
    setObjectName(QStringLiteral("F_ConsoleIntegracaoDetalheLog"));
    setWindowTitle(QStringLiteral("Console de Integração - LOG"));
    SetClientSize(1000, 560, false);

    Q_Log.Name = "Q_Log";
    Q_Log_Item.Name = "Q_Log_Item";
    Q_Datas.Name = "Q_Datas";
    DS_Log.Name = "DS_Log";
    DS_Log_Item.Name = "DS_Log_Item";
    // The SQL set here is replaced by Localiza, which calls TextoQLog again with the searched text
    // before every open.
    logviewer::TextoQLog(Q_Log);
    logviewer::TextoQLogItem(Q_Log_Item);
    logviewer::TextoQDatas(Q_Datas);
    // Marks and edits stay in the local copies: nothing here is ever applied.
    Q_Log.CachedUpdates = true;
    Q_Log_Item.CachedUpdates = true;
    // Every post on a sub-item row copies its mark into marcasSubItem_. This includes the posts
    // AbreSubItens makes while restoring marks, which write back the values they were restored
    // from.
    Q_Log_Item.AfterPost = [this](data::Query& q) { GuardaMarcaSubItem(q); };
    // In sub-item mode the grid shows the sub-items of the current entry.
    Q_Log.AfterScroll = [this](data::Query&) {
        if (modoSubItem_)
            AbreSubItens();
    };

    // Toolbar: E&xecutar, a separator, &Localiza, a separator, then the base's &Sair.
    b_Executar =
        Panel_ToolBar->AddButton(QStringLiteral("b_Executar"), QStringLiteral("E&xecutar"),
                                 QStringLiteral("Executa a rotina de integração dos registros selecionados"));
    // Separators of width 8 between the toolbar's button groups.
    ToolButton1 = Panel_ToolBar->AddSeparator(QStringLiteral("ToolButton1"), 8);
    B_Localiza = Panel_ToolBar->AddButton(QStringLiteral("B_Localiza"), QStringLiteral("&Localiza"),
                                          QStringLiteral("Localiza um registro"));
    ToolButton2 = Panel_ToolBar->AddSeparator(QStringLiteral("ToolButton2"), 8);

    // The period panel.
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto* p1 = new QVBoxLayout(Panel1);
    p1->setContentsMargins(8, 4, 8, 4);
    auto* linhaPeriodo = new QHBoxLayout();
    lblPeriodo = rotulo(Panel1, "lblPeriodo", "&Período");
    combo_periodos = new QComboBox(Panel1);
    combo_periodos->setObjectName(QStringLiteral("combo_periodos"));
    // The item index, not the text, is what DatasDoPeriodo, LimitesDaBusca and the comparisons
    // with logviewer::pHoje, pOntem and pPersonalizado read, so reordering these items changes
    // what each period means.
    combo_periodos->addItems({QStringLiteral("Hoje"), QStringLiteral("Ontem"), QStringLiteral("Esta Semana"),
                              QStringLiteral("Semana Anterior"), QStringLiteral("Mês Atual"),
                              QStringLiteral("Mês Anterior"), QStringLiteral("Personalizado")});
    // The window starts on the first period, which matches the time panel being the one shown
    // below.
    combo_periodos->setCurrentIndex(0);
    combo_periodos->setFixedWidth(180);
    // The buddy lets the label's & mnemonic move focus to the combo; the same is done for the
    // search box.
    lblPeriodo->setBuddy(combo_periodos);
    linhaPeriodo->addWidget(lblPeriodo);
    linhaPeriodo->addWidget(combo_periodos);
    linhaPeriodo->addSpacing(16);
    lblBusca = rotulo(Panel1, "lblBusca", "&Buscar");
    edtBusca = new QLineEdit(Panel1);
    edtBusca->setObjectName(QStringLiteral("edtBusca"));
    edtBusca->setPlaceholderText(QStringLiteral("Chave, identificador, arquivo enviado ou retorno"));
    edtBusca->setClearButtonEnabled(true);
    edtBusca->setFixedWidth(320);
    lblBusca->setBuddy(edtBusca);
    b_ExportarCsv =
        new ui::SpeedButton(Panel1, QStringLiteral("b_ExportarCsv"), QStringLiteral("Exportar CSV"),
                            QStringLiteral("Exporta as linhas mostradas para um arquivo CSV"));
    b_ExportarPdf =
        new ui::SpeedButton(Panel1, QStringLiteral("b_ExportarPdf"), QStringLiteral("Exportar PDF"),
                            QStringLiteral("Exporta as linhas mostradas para a listagem em PDF"));
    linhaPeriodo->addWidget(lblBusca);
    linhaPeriodo->addWidget(edtBusca);
    linhaPeriodo->addSpacing(16);
    for (ui::SpeedButton* b : {b_ExportarCsv, b_ExportarPdf}) {
        b->setFixedSize(100, 24);
        linhaPeriodo->addWidget(b);
    }
    linhaPeriodo->addStretch();
    p1->addLayout(linhaPeriodo);

    // A grid layout with both the time panel and the date panel in cell (0,0) keeps them in the
    // same spot, with only one visible at a time; the fixed height stops the rows below from
    // moving when they swap.
    auto* lugar = new QWidget(Panel1);
    auto* mesmoLugar = new QGridLayout(lugar);
    mesmoLugar->setContentsMargins(0, 0, 0, 0);
    PNLHorario = new QWidget(lugar);
    PNLHorario->setObjectName(QStringLiteral("PNLHorario"));
    auto* h = new QHBoxLayout(PNLHorario);
    h->setContentsMargins(0, 0, 0, 0);
    LBLHorario = rotulo(PNLHorario, "LBLHorario", "Horario");
    edtHorarioInicial = new logviewer::EditorHorario(PNLHorario);
    edtHorarioInicial->setObjectName(QStringLiteral("edtHorarioInicial"));
    lblBetweenHorario = rotulo(PNLHorario, "lblBetweenHorario", "a");
    edtHorarioFinal = new logviewer::EditorHorario(PNLHorario);
    edtHorarioFinal->setObjectName(QStringLiteral("edtHorarioFinal"));
    for (QWidget* w : {static_cast<QWidget*>(LBLHorario), static_cast<QWidget*>(edtHorarioInicial),
                       static_cast<QWidget*>(lblBetweenHorario), static_cast<QWidget*>(edtHorarioFinal)})
        h->addWidget(w);
    h->addStretch();
    PNLData = new QWidget(lugar);
    PNLData->setObjectName(QStringLiteral("PNLData"));
    auto* d = new QHBoxLayout(PNLData);
    d->setContentsMargins(0, 0, 0, 0);
    lblData = rotulo(PNLData, "lblData", "Data");
    edtDataInicial = new logviewer::EditorDataHora(PNLData);
    edtDataInicial->setObjectName(QStringLiteral("edtDataInicial"));
    lblBetweenData = rotulo(PNLData, "lblBetweenData", "a");
    edtDataFinal = new logviewer::EditorDataHora(PNLData);
    edtDataFinal->setObjectName(QStringLiteral("edtDataFinal"));
    for (QWidget* w : {static_cast<QWidget*>(lblData), static_cast<QWidget*>(edtDataInicial),
                       static_cast<QWidget*>(lblBetweenData), static_cast<QWidget*>(edtDataFinal)})
        d->addWidget(w);
    d->addStretch();
    mesmoLugar->addWidget(PNLHorario, 0, 0);
    mesmoLugar->addWidget(PNLData, 0, 0);
    lugar->setFixedHeight(26);
    p1->addWidget(lugar);
    // The date panel starts hidden; combo_periodosCloseUp shows it only for the custom period.
    PNLData->setVisible(false);

    // The grid with its two levels.
    grid_log = new QWidget(this);
    grid_log->setObjectName(QStringLiteral("grid_log"));
    auto* g = new QVBoxLayout(grid_log);
    g->setContentsMargins(0, 0, 0, 0);
    // The chart and its two axes are built once; AtualizaGrafico replaces the series on each
    // search but keeps eixoX_ and eixoY_.
    auto* grafico = new QChart();
    grafico->legend()->setAlignment(Qt::AlignRight);
    grafico->setMargins(QMargins(4, 2, 4, 2));
    grafico->setBackgroundRoundness(0);
    graficoLog = new QChartView(grafico, grid_log);
    graficoLog->setObjectName(QStringLiteral("graficoLog"));
    graficoLog->setRenderHint(QPainter::Antialiasing);
    graficoLog->setFixedHeight(170);
    eixoX_ = new QBarCategoryAxis();
    eixoX_->setLabelsFont(QFont(QStringLiteral("Verdana"), 7));
    grafico->addAxis(eixoX_, Qt::AlignBottom);
    eixoY_ = new QValueAxis();
    // Whole-number labels with dynamic ticks anchored at 0, so ticks fall on multiples of the
    // interval AtualizaGrafico sets.
    eixoY_->setLabelFormat(QStringLiteral("%d"));
    eixoY_->setTickType(QValueAxis::TicksDynamic);
    eixoY_->setTickAnchor(0);
    eixoY_->setLabelsFont(QFont(QStringLiteral("Verdana"), 7));
    grafico->addAxis(eixoY_, Qt::AlignLeft);
    g->addWidget(graficoLog);
    // Hidden until a bar of the chart narrows the entries; RecortaNaBarra sets its text.
    lbRecorte = rotulo(grid_log, "lbRecorte", "");
    lbRecorte->setVisible(false);
    g->addWidget(lbRecorte);
    view_log = new ui::DBGrid(grid_log);
    view_log->setObjectName(QStringLiteral("view_log"));
    g->addWidget(view_log, 3);
    // The sub-item grid is added as a detail level of the entry grid, linked through
    // ID_INTEGRACAO_LOG on both sides, and takes 2 parts of the height against the entries' 3.
    view_log_item =
        view_log->AddLevel("lvl_log_item", &DS_Log_Item, "ID_INTEGRACAO_LOG", "ID_INTEGRACAO_LOG");
    view_log_item->setObjectName(QStringLiteral("view_log_item"));
    g->addWidget(view_log_item, 2);
    // Stays hidden until AtivaModoSubItem shows it for a resource that logs sub-items.
    view_log_item->setVisible(false);
    // One filter per grid. Their Aceita checks are reused by MarcaTodos, MarcaTodosSubItens and
    // TabelaMostrada, so marking and export cover exactly the rows the grid shows.
    view_logFiltro = new logviewer::FiltroGrade(*view_log);
    view_log_itemFiltro = new logviewer::FiltroGrade(*view_log_item);

    // The bottom panel: marking buttons, legend, progress.
    Panel4 = new QWidget(this);
    Panel4->setObjectName(QStringLiteral("Panel4"));
    Panel4->setFixedHeight(34);
    auto* p4 = new QHBoxLayout(Panel4);
    p4->setContentsMargins(6, 4, 6, 4);
    b_SelecionarTodos =
        new ui::SpeedButton(Panel4, QStringLiteral("b_SelecionarTodos"), QStringLiteral("Selecionar Todos"),
                            QStringLiteral("Selecionar Todos"));
    b_DesmarcarTodos =
        new ui::SpeedButton(Panel4, QStringLiteral("b_DesmarcarTodos"), QStringLiteral("Desmarcar Todos"),
                            QStringLiteral("Desmarcar Todos"));
    for (ui::SpeedButton* b : {b_SelecionarTodos, b_DesmarcarTodos}) {
        b->setFixedSize(110, 26);
        p4->addWidget(b);
    }
    p4->addSpacing(16);
    // The swatches use the same constants as view_logCustomDrawCell, so the legend matches the
    // painted rows.
    pnIntegracaoErro = amostra(Panel4, "pnIntegracaoErro", kCorIntegracaoErro);
    lbIntegracaoErro = rotulo(Panel4, "lbIntegracaoErro", "Integração com erro");
    pnIntegracaoAjustada = amostra(Panel4, "pnIntegracaoAjustada", kCorIntegracaoAjustada);
    lbIntegracaoAjustada = rotulo(Panel4, "lbIntegracaoAjustada", "Integração ajustada pelo Resolve");
    p4->addWidget(pnIntegracaoErro);
    p4->addWidget(lbIntegracaoErro);
    p4->addSpacing(12);
    p4->addWidget(pnIntegracaoAjustada);
    p4->addWidget(lbIntegracaoAjustada);
    p4->addStretch();
    pbExecucao = new QProgressBar(Panel4);
    pbExecucao->setObjectName(QStringLiteral("pbExecucao"));
    // Shows the rows done over the total, for example "3 / 10"; b_ExecutarClick sets the range to
    // the number of rows it will run.
    pbExecucao->setFormat(QStringLiteral("%v / %m"));
    pbExecucao->setFixedWidth(200);
    // Shown only while Bloqueia(true) is in force.
    pbExecucao->setVisible(false);
    p4->addWidget(pbExecucao);

    ClientLayout->addWidget(Panel1);
    ClientLayout->addWidget(grid_log, 1);
    ClientLayout->addWidget(Panel4);

    // Needs view_log and view_log_item, created above.
    MontaGrade();

    OnCreate = ui::method(this, &TF_ConsoleIntegracaoDetalheLog::FormCreate);
    OnShow = ui::method(this, &TF_ConsoleIntegracaoDetalheLog::FormShow);
    OnDestroy = ui::method(this, &TF_ConsoleIntegracaoDetalheLog::FormDestroy);
    OnClose = [this](QObject* s, ui::CloseAction& a) { FormClose(s, a); };
    b_Executar->OnClick = ui::method(this, &TF_ConsoleIntegracaoDetalheLog::b_ExecutarClick);
    B_Localiza->OnClick = ui::method(this, &TF_ConsoleIntegracaoDetalheLog::B_LocalizaClick);
    b_SelecionarTodos->OnClick = ui::method(this, &TF_ConsoleIntegracaoDetalheLog::b_SelecionarTodosClick);
    b_DesmarcarTodos->OnClick = ui::method(this, &TF_ConsoleIntegracaoDetalheLog::b_DesmarcarTodosClick);
    b_ExportarCsv->OnClick = ui::method(this, &TF_ConsoleIntegracaoDetalheLog::b_ExportarCsvClick);
    b_ExportarPdf->OnClick = ui::method(this, &TF_ConsoleIntegracaoDetalheLog::b_ExportarPdfClick);
    // Enter in the search box does what the Localiza button does, including clearing the narrowing
    // and the last run's outcomes.
    connect(edtBusca, &QLineEdit::returnPressed, this, ui::handler([this] { B_LocalizaClick(B_Localiza); }));
    // Both exports go through this callable. An empty path means the dialog was cancelled, and
    // escolhido comes back holding the filter the user picked, which b_ExportarCsvClick reads to
    // choose the separator.
    EscolheArquivo = [this](const QStringList& filtros, QString& escolhido) {
        return QFileDialog::getSaveFileName(this, QStringLiteral("Exportar"), QString(),
                                            filtros.join(QStringLiteral(";;")), &escolhido);
    };
    // activated fires only on a user's choice, not on setCurrentIndex, so building the combo does
    // not run the handler.
    connect(combo_periodos, &QComboBox::activated, this,
            ui::handler([this] { combo_periodosCloseUp(combo_periodos); }));
    view_log->OnCustomDrawCell = [this](ui::DBGrid& grid, int row, int column, bool selected,
                                        ui::CellStyle& style) {
        view_logCustomDrawCell(grid, row, column, selected, style);
    };
    view_log_item->OnCustomDrawCell = [this](ui::DBGrid& grid, int row, int column, bool selected,
                                             ui::CellStyle& style) {
        view_log_itemCustomDrawCell(grid, row, column, selected, style);
    };
    view_log->OnDblClick = ui::method(this, &TF_ConsoleIntegracaoDetalheLog::view_logDblClick);
    view_log_item->OnDblClick = ui::method(this, &TF_ConsoleIntegracaoDetalheLog::view_log_itemDblClick);
}

// Clears the global only when it still refers to this window, so a newer window's pointer is left
// alone.
TF_ConsoleIntegracaoDetalheLog::~TF_ConsoleIntegracaoDetalheLog() {
    if (F_ConsoleIntegracaoDetalheLog == this)
        F_ConsoleIntegracaoDetalheLog = nullptr;
    DeleteControls();
}

// Both grids are filled from tables of column specs. Hidden columns such as RESOLVE_INTEGRACAO and
// ID_INTEGRACAO_RECURSO still exist in the grid, and the draw handlers read RESOLVE_INTEGRACAO
// through CellValue. After the specs, a result column is inserted into each grid, and the header
// menu for the entry filter is wired.
void TF_ConsoleIntegracaoDetalheLog::MontaGrade() {
    using ui::ColumnKind;
    struct Coluna {
        const char* nome;
        const char* campo;
        const char* titulo;
        int largura;
        ColumnKind tipo;
        bool somenteLeitura;
        bool visivel;
    };
    // Editable columns in the entries are only the mark, ID_RESOLVE_INTEGRACAO and INFORMACOES;
    // the column named view_logTIMESTAMP_LOG shows the field data_criacao_log.
    const Coluna log[] = {
        {"view_logSELECIONADO", "SELECIONADO", "", 20, ColumnKind::CheckBox, false, true},
        {"view_logID_INTEGRACAO_LOG", "ID_INTEGRACAO_LOG", "Id", 67, ColumnKind::Text, true, true},
        {"view_logID_INTEGRACAO_RECURSO", "ID_INTEGRACAO_RECURSO", "", 64, ColumnKind::Text, true, false},
        {"view_logSITUACAO", "SITUACAO", "Situação", 188, ColumnKind::Text, true, true},
        {"view_logTIMESTAMP_LOG", "data_criacao_log", "Data/Hora do envio", 151, ColumnKind::Text, true,
         true},
        {"view_logIDENTIFICADOR", "IDENTIFICADOR", "Identificador", 184, ColumnKind::Text, true, true},
        {"view_logCHAVE", "CHAVE", "Chave", 112, ColumnKind::Text, true, true},
        {"view_logJSON_ENVIO", "JSON_ENVIO", "Arquivo (Enviado)", 163, ColumnKind::Memo, true, true},
        {"view_logJSON_RETORNO", "JSON_RETORNO", "Arquivo (Retorno)", 163, ColumnKind::Memo, true, true},
        {"view_logID_RESOLVE_INTEGRACAO", "ID_RESOLVE_INTEGRACAO", "Id Resolve", 82, ColumnKind::Text, false,
         true},
        {"view_logMENSAGEM_RETORNO", "MENSAGEM_RETORNO", "Mensagem Retorno", 330, ColumnKind::Memo, true,
         true},
        {"view_logINFORMACOES", "INFORMACOES", "Informações Adicionais", 330, ColumnKind::Text, false, true},
        {"view_logRESOLVE_INTEGRACAO", "RESOLVE_INTEGRACAO", "", 64, ColumnKind::Text, true, false},
    };
    const Coluna item[] = {
        {"view_log_itemSELECIONADO", "SELECIONADO", "", 20, ColumnKind::CheckBox, false, true},
        {"view_log_itemID_INTEGRACAO_LOG_ITEM", "ID_INTEGRACAO_LOG_ITEM", "Id", 67, ColumnKind::Text, true,
         true},
        {"view_log_itemID_INTEGRACAO_LOG", "ID_INTEGRACAO_LOG", "Id", 67, ColumnKind::Text, true, false},
        {"view_log_itemCHAVE", "CHAVE", "Chave", 112, ColumnKind::Text, true, true},
        {"view_log_itemSITUACAO", "SITUACAO", "Situação", 188, ColumnKind::Text, true, true},
        {"view_log_itemARQUIVO_ENVIO", "ARQUIVO_ENVIO", "Arquivo Enviado", 163, ColumnKind::Memo, false,
         true},
        {"view_log_itemARQUIVO_RETORNO", "ARQUIVO_RETORNO", "Arquivo Retorno", 163, ColumnKind::Memo, false,
         true},
        {"view_log_itemMENSAGEM_RETORNO", "MENSAGEM_RETORNO", "Mensagem Retorno", 330, ColumnKind::Text, true,
         true},
        {"view_log_itemRESOLVE_INTEGRACAO", "RESOLVE_INTEGRACAO", "Resolve", 64, ColumnKind::Text, true,
         false},
    };
    // A generic lambda, so it takes both arrays with their own sizes; a column with an empty title
    // is flagged with blankTitle.
    auto monta = [](ui::DBGrid& grade, data::DataSource& fonte, const auto& colunas) {
        grade.SetDataSource(&fonte);
        grade.SetRowIndicator(true);
        for (const Coluna& c : colunas) {
            ui::GridColumn col;
            col.name = c.nome;
            col.fieldName = c.campo;
            col.title = QString::fromUtf8(c.titulo);
            col.blankTitle = col.title.isEmpty();
            col.width = c.largura;
            col.kind = c.tipo;
            col.readOnly = c.somenteLeitura;
            col.visible = c.visivel;
            // Marks post at once: a mark set in the grid goes straight to the local copy.
            col.postImmediately = c.tipo == ColumnKind::CheckBox;
            grade.AddColumn(col);
        }
    };
    monta(*view_log, DS_Log, log);
    monta(*view_log_item, DS_Log_Item, item);

    // The outcome of the last re-execution, right after the situation, shown only when
    // there is one.
    auto resultado = [](ui::DBGrid& grade, const char* nome, const char* apos, const char* campoId,
                        const std::map<double, QString>& resultados) {
        // The result column has no field; its text comes only from OnGetText below, and it starts
        // hidden until MostraResultados finds outcomes to show.
        ui::GridColumn col;
        col.name = nome;
        col.title = QStringLiteral("Resultado da Execução");
        col.width = 330;
        col.readOnly = true;
        col.visible = false;
        auto& colunas = grade.Columns();
        // Inserted right after the column named apos, so it sits beside the situation;
        // ColumnsChanged makes the grid take the edited list.
        colunas.insert(colunas.begin() + grade.ColumnIndex(apos) + 1, std::move(col));
        grade.ColumnsChanged();
        // The handler holds a reference to the member map, so each repaint shows the map's current
        // contents. For another column, a row outside the fetched rows or a query without the id
        // field it returns an empty QString. The id cell's numeric value is the key: an entry run
        // with id 42 stored under 42.0 shows on the row whose ID_INTEGRACAO_LOG is 42.
        grade.OnGetText = [&grade, nome = std::string(nome), campoId, &resultados](int coluna, int linha) {
            data::Query* q = grade.DataSet();
            const data::Field* id = q != nullptr ? q->FindField(campoId) : nullptr;
            if (grade.Column(coluna).name != nome || id == nullptr || linha < 0 || linha >= q->FetchedCount())
                return QString();
            const kdb::Value v = q->Cell(linha, id->Index());
            const auto achado =
                v.isNull() ? resultados.end() : resultados.find(data::Variant::FromValue(v).AsFloat());
            return achado == resultados.end() ? QString() : achado->second;
        };
    };
    resultado(*view_log, "view_logRESULTADO_EXECUCAO", "view_logSITUACAO", "ID_INTEGRACAO_LOG",
              resultadoEntrada_);
    resultado(*view_log_item, "view_log_itemRESULTADO_EXECUCAO", "view_log_itemSITUACAO",
              "ID_INTEGRACAO_LOG_ITEM", resultadoSubItem_);

    // The entries' look: Verdana 8, black on white, grey titles.
    QFont verdana(QStringLiteral("Verdana"));
    verdana.setPointSize(8);
    view_log->setFont(verdana);
    view_log->horizontalHeader()->setStyleSheet(
        QStringLiteral("QHeaderView::section { background-color: #D4D0C8; color: black; }"));
    view_log->verticalHeader()->setStyleSheet(
        QStringLiteral("QHeaderView::section { background-color: #D4D0C8; color: black; }"));

    // The grid's own filter, from a column title's menu.
    view_log->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view_log->horizontalHeader(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) {
                const int coluna = view_log->horizontalHeader()->logicalIndexAt(at);
                if (coluna < 0)
                    return;
                const std::string campo = view_log->Column(coluna).fieldName;
                QMenu menu(this);
                QAction* filtra = menu.addAction(QStringLiteral("Filtrar pelo valor da linha atual"));
                QAction* remove = menu.addAction(QStringLiteral("Remover filtro da coluna"));
                QAction* limpa = menu.addAction(QStringLiteral("Remover todos os filtros"));
                // Filtering by value needs an open query with rows, a column bound to a field, and
                // a column that is not the mark checkbox.
                filtra->setEnabled(Q_Log.Active() && !Q_Log.IsEmpty() && !campo.empty() &&
                                   view_log->Column(coluna).kind != ui::ColumnKind::CheckBox);
                // exec returns nullptr when the menu is dismissed, which matches none of the three
                // actions, so nothing changes.
                QAction* escolha = menu.exec(view_log->horizontalHeader()->mapToGlobal(at));
                // The filter uses the current row's value of the clicked column's field, as text;
                // the chosen action runs inside ui::guarded.
                ui::guarded([&] {
                    if (escolha == filtra)
                        view_logFiltro->Define(campo,
                                               {QString::fromStdString(Q_Log.FieldByName(campo).AsString())});
                    else if (escolha == remove)
                        view_logFiltro->Remove(campo);
                    else if (escolha == limpa)
                        view_logFiltro->Limpa();
                });
            });
}

// Records the window in the global, then creates the client held in rudeveviZAV from the session
// module's database. A missing module or a failing constructor is reported, and the window still
// opens maximized.
void TF_ConsoleIntegracaoDetalheLog::FormCreate(QObject* Sender) {
    TF_Single_Form5::FormCreate(Sender);
    F_ConsoleIntegracaoDetalheLog = this;
    try {
        if (DataModule_Library == nullptr)
            throw std::runtime_error("O módulo de dados da sessão não existe.");
        rudeveviZAV = std::make_unique<tRudeveviZav>(DataModule_Library->Database1);
    } catch (...) {
        // The window opens without a client; re-execution then skips the API step.
        rudeveviZAV.reset();
        ui::Application::Instance().HandleException(std::current_exception());
    }
    setWindowState(windowState() | Qt::WindowMaximized);
}

// Runs on each show: the toolbar order, the server's dates, the time panel, then a first search
// and focus on the entry grid.
void TF_ConsoleIntegracaoDetalheLog::FormShow(QObject* Sender) {
    // 1. Base step; the toolbar in its order, the close button last.
    TF_Single_Form5::FormShow(Sender);
    auto* linha = static_cast<QHBoxLayout*>(Panel_ToolBar->ToolBar1->layout());
    linha->removeWidget(B_Sair);
    // B_Sair is put back just before the layout's last item, so it ends up after the buttons this
    // window added.
    linha->insertWidget(linha->count() - 1, B_Sair, 0, Qt::AlignTop);

    // 2. The server's dates; the first view covers today around the server's time.
    Q_Datas.Close();
    Q_Datas.Open();
    datas_ = logviewer::LeDatas(Q_Datas);
    edtDataInicial->DefineData(datas_.HOJE);
    edtDataFinal->DefineData(datas_.HOJE);
    edtHorarioInicial->DefineHorario(datas_.HORARIO_INICIAL);
    edtHorarioFinal->DefineHorario(datas_.HORARIO_FINAL);

    // 3. The time panel.
    PNLData->setVisible(false);
    PNLHorario->setVisible(true);

    // 4-5. The first search; it switches sub-item mode on for a resource that logs them.
    B_LocalizaClick(B_Localiza);
    view_log->setFocus();
}

void TF_ConsoleIntegracaoDetalheLog::FormDestroy(QObject* Sender) {
    TF_Single_Form5::FormDestroy(Sender);
    rudeveviZAV.reset();
}

// executando_ is set by Bloqueia for the length of a run; ProcessMessages during the run lets
// close requests through, and this refuses them.
void TF_ConsoleIntegracaoDetalheLog::FormClose(QObject*, ui::CloseAction& Action) {
    // A re-execution under way finishes first: its rows are still being walked.
    if (executando_)
        Action = ui::CloseAction::None;
}

// Fills both date editors from the chosen period, then shows the date panel only for the custom
// period and the time panel only for today and yesterday; every other period shows neither. The
// narrowing is dropped, but no search runs: the new period takes effect on the next Localiza.
void TF_ConsoleIntegracaoDetalheLog::combo_periodosCloseUp(QObject*) {
    const int indice = combo_periodos->currentIndex();
    const logviewer::Intervalo datas = logviewer::DatasDoPeriodo(datas_, indice);
    // currentIndex is -1 when nothing is chosen; then the date editors keep their values.
    if (indice >= 0 && indice <= logviewer::pPersonalizado) {
        edtDataInicial->DefineData(datas.inicio);
        edtDataFinal->DefineData(datas.fim);
    }
    PNLData->setVisible(indice == logviewer::pPersonalizado);
    PNLHorario->setVisible(indice == logviewer::pHoje || indice == logviewer::pOntem);
    recorte_.reset();
}

void TF_ConsoleIntegracaoDetalheLog::B_LocalizaClick(QObject*) {
    // A search of the user's shows the whole period, and the last re-execution's
    // outcomes give way to the rows as they are now.
    recorte_.reset();
    resultadoEntrada_.clear();
    resultadoSubItem_.clear();
    Localiza();
}

// Returns false, leaving Q_Log as it was, when a date is missing (a value of 0) or the start comes
// after the end; callers stop on false.
bool TF_ConsoleIntegracaoDetalheLog::Localiza() {
    // 1. The date checks.
    const data::DateTime inicio = edtDataInicial->Data();
    const data::DateTime fim = edtDataFinal->Data();
    if (inicio == 0) {
        ui::Dialogs::Information("É necessário informar a Data Inicial.");
        edtDataInicial->setFocus();
        return false;
    }
    if (fim == 0) {
        ui::Dialogs::Information("É necessário informar a Data Final.");
        edtDataFinal->setFocus();
        return false;
    }
    if (inicio > fim) {
        ui::Dialogs::Information("A Data Final deve ser maior ou igual a Data Inicial.");
        edtDataFinal->setFocus();
        return false;
    }

    // 2-4. The resource, the period's bounds and the searched text; a bar of the chart
    // chosen narrows the entries (not the chart) to its day or hour.
    Q_Log.Close();
    // The bounds come from the period index, the two dates, the two times and the current time
    // together; Localiza does not combine them itself.
    const logviewer::Intervalo busca =
        logviewer::LimitesDaBusca(combo_periodos->currentIndex(), inicio, fim, edtHorarioInicial->Horario(),
                                  edtHorarioFinal->Horario(), data::now());
    const std::string texto = edtBusca->text().trimmed().toStdString();
    // Without a resource callback the resource parameter is bound as a null variant.
    const data::Variant recurso = recursoAtual_ ? recursoAtual_() : data::Variant();
    logviewer::TextoQLog(Q_Log, texto);
    Q_Log.ParamByName("id_integracao_recurso").SetValue(recurso);
    logviewer::Intervalo entradas = busca;
    // The narrowing is intersected with the period. For example, a period covering three days and
    // a bar for the middle day leave the entries limited to that one day, while the chart below
    // still uses the whole period, so every bar stays clickable.
    if (recorte_) {
        entradas.inicio = std::max(busca.inicio, recorte_->inicio);
        entradas.fim = std::min(busca.fim, recorte_->fim);
    }
    Q_Log.ParamByName("data_ini").SetAsDateTime(entradas.inicio);
    Q_Log.ParamByName("data_fim").SetAsDateTime(entradas.fim);
    // Hour bars are used for the periods whose index is at most pOntem.
    AtualizaGrafico(busca, texto, combo_periodos->currentIndex() <= logviewer::pOntem);

    // 5. The entries, newest first; every mark comes back unset.
    marcasSubItem_.clear();
    Q_Log.Open();

    // 6. Sub-items, for a resource that logs them; the mode stays on for the window.
    if (!Q_Log.IsEmpty() && Q_Log.FieldByName("GRAVAR_LOG_SUBITEM").AsFloat() == 1)
        modoSubItem_ = true;
    if (modoSubItem_) {
        AtivaModoSubItem();
        AbreSubItens();
    }
    // Runs after the reopen so the result columns follow the outcome maps as they now stand.
    MostraResultados();
    return true;
}

// Builds its own grouped query, copying the resource parameter from Q_Log, so it must run after
// Localiza has bound that parameter. The grouped rows become Barra values keyed by bar start, then
// the stacked series is rebuilt on the kept axes.
void TF_ConsoleIntegracaoDetalheLog::AtualizaGrafico(const logviewer::Intervalo& periodo,
                                                     const std::string& busca, bool porHora) {
    // 1. One grouped query: entries per day (hour) and situation.
    data::Query contagem("Data_Base");
    logviewer::TextoQGrafico(contagem, porHora, busca);
    for (const char* p : {"id_integracao_recurso"})
        contagem.ParamByName(p).SetValue(Q_Log.ParamByName(p).Value());
    contagem.ParamByName("data_ini").SetAsDateTime(periodo.inicio);
    contagem.ParamByName("data_fim").SetAsDateTime(periodo.fim);
    contagem.Open();

    // 2. The bars: every day (hour) of the period, so gaps show as gaps; a period too
    // long for that gets the days (hours) that have entries only.
    const double passo = porHora ? 1.0 / 24 : 1.0;
    // Bar starts are keyed by whole minutes, so starts that differ only by floating error land on
    // the same bar. For example, 13:00 on a day t gives t*1440 + 780.
    auto chave = [](data::DateTime t) { return std::llround(t * 1440); };
    // The small epsilon keeps a start that computes as 0.9999999 of a step from falling into the
    // bar before it.
    auto inicioDaBarra = [&](data::DateTime t) { return std::floor(t / passo + 1e-9) * passo; };
    std::map<long long, Barra> barras;
    const double primeira = inicioDaBarra(periodo.inicio);
    // Fewer than 62 steps fills every bar in advance: a day by hour gives 24 bars, a month by day
    // about 31. A year by day is over 62, so only the days with rows get bars.
    if ((periodo.fim - primeira) / passo < 62)
        for (double t = primeira; t <= periodo.fim; t += passo)
            barras[chave(t)].inicio = t;
    const data::Field& inicioGrupo = contagem.FieldByName("PERIODO");
    const data::Field& situacao = contagem.FieldByName("SITUACAO");
    const data::Field& quantidade = contagem.FieldByName("QUANTIDADE");
    for (contagem.First(); !contagem.Eof(); contagem.Next()) {
        // Situations mapped to dOutro are left out of the chart. b.quantidade is indexed by the
        // Desfecho value, the same index the loop below pairs with the desfechos names.
        const logviewer::Desfecho d = logviewer::DesfechoDaSituacao(situacao.AsString());
        if (d == logviewer::dOutro)
            continue;
        Barra& b = barras[chave(inicioGrupo.AsDateTime())];
        // Set from the group too, so a bar that was not prefilled, in a long period, still gets
        // its start.
        b.inicio = inicioGrupo.AsDateTime();
        b.quantidade[d] += static_cast<int>(quantidade.AsFloat());
    }
    // The map's key order puts the bars in time order; each bar's position in barras_ is the
    // category index and the bar-set index that RecortaNaBarra receives.
    barras_.clear();
    for (const auto& [k, b] : barras)
        barras_.push_back(b);
    barrasPorHora_ = porHora;

    // 3. The chart, stacked by outcome, on the same axes; the value axis steps by 1, 2
    // or 5 times a power of ten, so its labels are whole round numbers.
    QChart* grafico = graficoLog->chart();
    // Removing the series also disposes of the old bar sets and their connections, which is why
    // the bar-set clicks below are queued.
    grafico->removeAllSeries();
    auto* serie = new QStackedBarSeries();
    const struct {
        const char* nome;
        unsigned cor;
    } desfechos[] = {
        {"Executada", 0x6AA84F}, {"Resolvido", 0xE0B000}, {"Falha", 0xCC4125}, {"Offline", 0x8C8C8C}};
    QStringList categorias;
    for (const Barra& b : barras_)
        categorias << logviewer::ParaQDateTime(b.inicio).toString(porHora ? QStringLiteral("HH:00")
                                                                          : QStringLiteral("dd/MM"));
    // Four sets, one per outcome, each holding one value per bar in barras_ order.
    for (int d = 0; d < 4; ++d) {
        auto* conjunto = new QBarSet(QString::fromUtf8(desfechos[d].nome));
        conjunto->setColor(QColor::fromRgb(desfechos[d].cor));
        conjunto->setBorderColor(QColor::fromRgb(desfechos[d].cor));
        for (const Barra& b : barras_)
            conjunto->append(b.quantidade[d]);
        // Queued: narrowing searches again and rebuilds the chart, bar sets included.
        connect(
            conjunto, &QBarSet::clicked, this,
            [this](int indice) { ui::guarded([&] { RecortaNaBarra(indice); }); }, Qt::QueuedConnection);
        serie->append(conjunto);
    }
    serie->setBarWidth(0.8);
    grafico->addSeries(serie);
    eixoX_->clear();
    eixoX_->append(categorias);
    serie->attachAxis(eixoX_);
    // The tallest stack sets the value axis. The step is the smallest 1, 2 or 5 times a power of
    // ten whose four steps reach it: for 37, the steps 1, 2 and 5 give at most 20, then 10 gives
    // 40, so the axis runs 0 to 40 in steps of 10. With no rows the step is 1 and the axis runs 0
    // to 1.
    int maior = 0;
    for (const Barra& b : barras_)
        maior = std::max(maior, b.quantidade[0] + b.quantidade[1] + b.quantidade[2] + b.quantidade[3]);
    double passoY = 1;
    for (double potencia = 1; passoY * 4 < maior; potencia *= 10)
        for (double m : {1.0, 2.0, 5.0})
            if ((passoY = m * potencia) * 4 >= maior)
                break;
    eixoY_->setRange(0, std::max(1.0, std::ceil(maior / passoY) * passoY));
    eixoY_->setTickInterval(passoY);
    serie->attachAxis(eixoY_);
}

// A click on a bar narrows the entries to that bar's span, ending one second before the next bar;
// a bar at 14:00 gives 14:00:00 to 14:59:59. A second click on the same bar, with starts compared
// to the second, removes the narrowing. It calls Localiza directly, so the outcome maps stay as
// they were.
void TF_ConsoleIntegracaoDetalheLog::RecortaNaBarra(int indice) {
    if (indice < 0 || indice >= static_cast<int>(barras_.size()))
        return;
    const double passo = barrasPorHora_ ? 1.0 / 24 : 1.0;
    const logviewer::Intervalo barra{barras_[static_cast<std::size_t>(indice)].inicio,
                                     barras_[static_cast<std::size_t>(indice)].inicio + passo - 1.0 / 86400};
    if (recorte_ && std::llround(recorte_->inicio * 86400) == std::llround(barra.inicio * 86400))
        recorte_.reset();
    else
        recorte_ = barra;
    // When the date checks fail, the label is left as it was.
    if (!Localiza())
        return;
    if (recorte_) {
        const QDateTime inicio = logviewer::ParaQDateTime(recorte_->inicio);
        lbRecorte->setText(
            QStringLiteral("Mostrando somente %1. Clique na mesma barra para ver o período todo.")
                .arg(inicio.toString(barrasPorHora_ ? QStringLiteral("dd/MM/yyyy HH:00 'a' HH:59")
                                                    : QStringLiteral("dd/MM/yyyy"))));
    }
    lbRecorte->setVisible(recorte_.has_value());
}

// A result column's visibility is flipped only when it disagrees with whether its map holds
// outcomes, so ColumnsChanged runs only on a real change. The viewports are repainted in any case,
// so the OnGetText texts are read again.
void TF_ConsoleIntegracaoDetalheLog::MostraResultados() {
    if (!recorte_)
        lbRecorte->setVisible(false);
    for (auto [grade, nome, resultados] :
         {std::tuple{view_log, "view_logRESULTADO_EXECUCAO", &resultadoEntrada_},
          std::tuple{view_log_item, "view_log_itemRESULTADO_EXECUCAO", &resultadoSubItem_}}) {
        ui::GridColumn* c = grade->FindColumn(nome);
        if (c == nullptr || c->visible != resultados->empty())
            continue;
        c->visible = !resultados->empty();
        grade->ColumnsChanged();
    }
    view_log->viewport()->update();
    view_log_item->viewport()->update();
}

// In sub-item mode the entry marks are hidden along with the select and unselect buttons, and
// marking happens on the sub-item grid.
void TF_ConsoleIntegracaoDetalheLog::AtivaModoSubItem() {
    view_log_item->setVisible(true);
    if (ui::GridColumn* c = view_log->FindColumn("view_logSELECIONADO")) {
        c->visible = false;
        view_log->ColumnsChanged();
    }
    b_SelecionarTodos->setVisible(false);
    b_DesmarcarTodos->setVisible(false);
    view_log->setFocus();
}

// Binds the current entry's id, or null when there are no entries, then puts back the marks stored
// for the sub-items just read.
void TF_ConsoleIntegracaoDetalheLog::AbreSubItens() {
    Q_Log_Item.Close();
    Q_Log_Item.ParamByName("id_integracao_log")
        .SetValue(Q_Log.Active() && !Q_Log.IsEmpty() ? Q_Log.FieldByName("ID_INTEGRACAO_LOG").AsVariant()
                                                     : data::Variant());
    Q_Log_Item.Open();
    if (marcasSubItem_.empty() || Q_Log_Item.IsEmpty())
        return;
    // The marks given before, back on the rows read again (local copy only).
    ui::ControlsDisabled semControles(Q_Log_Item);
    data::Field& id = Q_Log_Item.FieldByName("ID_INTEGRACAO_LOG_ITEM");
    data::Field& selecionado = Q_Log_Item.FieldByName("SELECIONADO");
    for (Q_Log_Item.First(); !Q_Log_Item.Eof(); Q_Log_Item.Next()) {
        const auto marca = marcasSubItem_.find(id.AsFloat());
        if (marca == marcasSubItem_.end() || selecionado.AsFloat() == marca->second.marca)
            continue;
        Q_Log_Item.Edit();
        selecionado.SetAsFloat(marca->second.marca);
        Q_Log_Item.Post();
    }
    // Leaves the sub-item grid on its first row after the walk.
    Q_Log_Item.First();
}

// Keyed by the sub-item's id. Any value other than 1 is stored as 0, and the entry, key and
// procedure are kept so b_ExecutarClick can run a sub-item whose rows are no longer open.
void TF_ConsoleIntegracaoDetalheLog::GuardaMarcaSubItem(data::Query& q) {
    MarcaSubItem& m = marcasSubItem_[q.FieldByName("ID_INTEGRACAO_LOG_ITEM").AsFloat()];
    m.marca = q.FieldByName("SELECIONADO").AsFloat() == 1 ? 1 : 0;
    m.entrada = q.FieldByName("ID_INTEGRACAO_LOG").AsFloat();
    m.chave = q.FieldByName("CHAVE").AsString();
    m.procedimento = q.FieldByName("STORED_PROCEDURE").AsString();
}

// True when the current entry's GRAVAR_LOG_SUBITEM is nonzero; the count, the marking and the run
// all choose their level through this.
bool TF_ConsoleIntegracaoDetalheLog::NivelSubItem() const {
    return Q_Log.Active() && !Q_Log.IsEmpty() && Q_Log.FieldByName("GRAVAR_LOG_SUBITEM").AsFloat() != 0;
}

void TF_ConsoleIntegracaoDetalheLog::b_SelecionarTodosClick(QObject*) {
    MarcaTodos(1);
}

void TF_ConsoleIntegracaoDetalheLog::b_DesmarcarTodosClick(QObject*) {
    MarcaTodos(0);
}

// Searches again first, which also clears every existing mark, so marking all gives a fresh set
// rather than adding to an earlier one. Unmarking never asks; marking asks when more rows than the
// limit would be marked.
void TF_ConsoleIntegracaoDetalheLog::MarcaTodos(int valor) {
    // 1. The search, with its checks.
    if (!Localiza())
        return;

    // 2. The level.
    if (NivelSubItem()) {
        MarcaTodosSubItens(valor);
        return;
    }
    data::Query& q = Q_Log;
    if (!q.Active())
        return;

    // 3. Every row read.
    q.First();
    q.FetchAll();

    // 4. The rows the view shows, after its own filter: their ids, found by key in the
    // query through one index instead of one search per row.
    ui::ControlsDisabled semControles(q);
    const int idChave = q.FieldByName("ID_INTEGRACAO_LOG").Index();
    std::unordered_map<std::string, int> linhaDoId;
    linhaDoId.reserve(static_cast<std::size_t>(q.FetchedCount()));
    // Walking backwards lets the earliest row win for a duplicated id: with id "7" at rows 2 and
    // 5, the map ends with "7" at row 2.
    for (int r = q.FetchedCount() - 1; r >= 0; --r)
        linhaDoId[texto(q, r, idChave)] = r;
    // Ids of the rows that pass the grid's filter, in row order.
    std::vector<std::string> mostrados;
    for (int r = 0; r < q.FetchedCount(); ++r)
        if (view_logFiltro->Aceita(q, r))
            mostrados.push_back(texto(q, r, idChave));
    if (valor == 1 && !ConfirmaMarcacao(static_cast<int>(mostrados.size()))) {
        q.First();
        return;
    }

    data::Field& selecionado = q.FieldByName("SELECIONADO");
    for (const std::string& id : mostrados) {
        const auto achado = linhaDoId.find(id);
        if (achado == linhaDoId.end())
            continue;
        // SetRecNo counts from 1 while fetched rows count from 0, hence the +1.
        q.SetRecNo(achado->second + 1);
        q.Edit();
        selecionado.SetAsFloat(valor);
        q.Post();
    }
    q.First();
}

// Takes the ids of the entries the entry filter lets through, reads every sub-item of the period
// at once, and keeps those of such entries that the sub-item filter also lets through. The marks
// go straight into marcasSubItem_, and AbreSubItens then shows them on the current entry's rows.
void TF_ConsoleIntegracaoDetalheLog::MarcaTodosSubItens(int valor) {
    // The sub-items of every entry the view shows, read once for the period, that the
    // sub-item view's filter lets through.
    Q_Log.FetchAll();
    std::unordered_set<std::string> entradas;
    const int idEntrada = Q_Log.FieldByName("ID_INTEGRACAO_LOG").Index();
    for (int r = 0; r < Q_Log.FetchedCount(); ++r)
        if (view_logFiltro->Aceita(Q_Log, r))
            entradas.insert(texto(Q_Log, r, idEntrada));

    data::Query itens("Data_Base");
    logviewer::TextoQLogItemPeriodo(itens);
    // The parameters are copied from Q_Log, so they are the ones the preceding Localiza bound.
    for (const char* p : {"id_integracao_recurso", "data_ini", "data_fim"})
        itens.ParamByName(p).SetValue(Q_Log.ParamByName(p).Value());
    itens.Open();
    itens.FetchAll();
    const int id = itens.FieldByName("ID_INTEGRACAO_LOG_ITEM").Index();
    const int entrada = itens.FieldByName("ID_INTEGRACAO_LOG").Index();
    const int chave = itens.FieldByName("CHAVE").Index();
    const int procedimento = itens.FieldByName("STORED_PROCEDURE").Index();
    std::vector<int> mostrados;
    for (int r = 0; r < itens.FetchedCount(); ++r)
        if (entradas.count(texto(itens, r, entrada)) != 0 && view_log_itemFiltro->Aceita(itens, r))
            mostrados.push_back(r);
    if (valor == 1 && !ConfirmaMarcacao(static_cast<int>(mostrados.size())))
        return;
    for (int r : mostrados) {
        MarcaSubItem& m = marcasSubItem_[data::Variant::FromValue(itens.Cell(r, id)).AsFloat()];
        m.marca = valor;
        m.entrada = data::Variant::FromValue(itens.Cell(r, entrada)).AsFloat();
        m.chave = texto(itens, r, chave);
        m.procedimento = texto(itens, r, procedimento);
    }
    AbreSubItens();
}

// Up to kLimiteSemConfirmacao rows go through without asking; above that, any answer other than
// yes cancels the marking.
bool TF_ConsoleIntegracaoDetalheLog::ConfirmaMarcacao(int quantos) {
    if (quantos <= kLimiteSemConfirmacao)
        return true;
    return ui::Dialogs::Confirm(
               QStringLiteral("Serão marcados %1 registros para execução. Deseja continuar?").arg(quantos)) ==
           ui::mrYes;
}

// At the sub-item level it counts every stored mark across all entries, not just the open entry's
// rows. CheckBrowseMode posts a pending edit first, so a box just ticked is counted.
int TF_ConsoleIntegracaoDetalheLog::ContaSelecionados() {
    if (NivelSubItem()) {
        if (Q_Log_Item.Active())
            Q_Log_Item.CheckBrowseMode();
        int total = 0;
        for (const auto& [id, m] : marcasSubItem_)
            total += m.marca == 1 ? 1 : 0;
        return total;
    }
    if (!Q_Log.Active())
        return 0;
    Q_Log.CheckBrowseMode();
    // Rows not read yet come from the database unmarked.
    const int campo = Q_Log.FieldByName("SELECIONADO").Index();
    int total = 0;
    // Only fetched rows are counted; MarcaTodos fetches them all before marking.
    for (int r = 0; r < Q_Log.FetchedCount(); ++r)
        if (marcado(Q_Log, r, campo))
            ++total;
    return total;
}

// Besides the widgets, it sets executando_, which FormClose checks, and shows the progress bar
// while blocked.
void TF_ConsoleIntegracaoDetalheLog::Bloqueia(bool bloqueado) {
    executando_ = bloqueado;
    for (QWidget* w : {static_cast<QWidget*>(Panel_ToolBar), static_cast<QWidget*>(Panel1),
                       static_cast<QWidget*>(grid_log), static_cast<QWidget*>(b_SelecionarTodos),
                       static_cast<QWidget*>(b_DesmarcarTodos)})
        w->setEnabled(!bloqueado);
    pbExecucao->setVisible(bloqueado);
}

// The audit row of a re-execution: the resource and the ids sent again.
static void RegistraReexecucao(const data::Variant& recurso, const std::vector<double>& ids, bool subItem) {
    std::string detalhe = std::to_string(ids.size()) + (subItem ? " sub-itens:" : " entradas:");
    for (double id : ids)
        detalhe += " " + std::to_string(static_cast<long long>(id));
    const data::Variant nome = recurso.IsNull()
                                   ? data::Variant()
                                   : BuscaValorCampo("KERAN_MAT.INTEGRACAO_RECURSO", "NOME_RECURSO",
                                                     "ID_INTEGRACAO_RECURSO", "", recurso);
    auditoria::Registra(
        {auditoria::kReexecutar, recurso, nome.IsNull() ? std::string() : nome.AsString(), detalhe}, true);
}

// Refuses when nothing is marked; otherwise it gathers the marked rows, runs each one with the
// window blocked, records each outcome, writes the audit row, tells the user and searches again.
void TF_ConsoleIntegracaoDetalheLog::b_ExecutarClick(QObject*) {
    // 1. Nothing marked.
    if (ContaSelecionados() == 0) {
        ui::Dialogs::Warning("É necessário selecionar ao menos um registro para execução.");
        return;
    }

    // 2-3. The marked rows with a key, in the list's order: entries newest first, and
    // at the sub-item level the sub-items of each entry in id order.
    struct Linha {
        double id;      // the resolve procedure's argument
        double entrada; // the log entry the API client resolves
        std::string procedimento;
    };
    std::vector<Linha> linhas;
    const bool subItem = NivelSubItem();
    // At the entry level the rows come from Q_Log; at the sub-item level they come from the stored
    // marks, and q is kept only for ControlsDisabled during the run.
    data::Query& q = subItem ? Q_Log_Item : Q_Log;
    if (subItem) {
        // Marked sub-items without a key are skipped. The stable sort puts newer entries first and
        // keeps the stored order within an entry: sub-items of entry 12 run before those of entry
        // 10.
        std::vector<std::pair<double, Linha>> ordem;
        for (const auto& [id, m] : marcasSubItem_)
            if (m.marca == 1 && !m.chave.empty())
                ordem.push_back({m.entrada, Linha{id, m.entrada, m.procedimento}});
        std::stable_sort(ordem.begin(), ordem.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });
        for (const auto& o : ordem)
            linhas.push_back(o.second);
    } else {
        ui::ControlsDisabled semControles(q);
        const int sel = q.FieldByName("SELECIONADO").Index();
        const int chave = q.FieldByName("CHAVE").Index();
        const int proc = q.FieldByName("STORED_PROCEDURE").Index();
        const int id = q.FieldByName("ID_INTEGRACAO_LOG").Index();
        // Only fetched rows that are marked and have a non-empty CHAVE run; at this level the
        // procedure argument and the client's entry are both the entry's own id.
        for (int r = 0; r < q.FetchedCount(); ++r) {
            if (!marcado(q, r, sel) || texto(q, r, chave).empty())
                continue;
            const double entrada = data::Variant::FromValue(q.Cell(r, id)).AsFloat();
            linhas.push_back({entrada, entrada, texto(q, r, proc)});
        }
    }

    {
        // The ScopeExit unblocks the window even when an exception leaves the block.
        ui::ControlsDisabled semControles(q);
        Bloqueia(true);
        auto desbloqueia = kdb::ScopeExit([this] { Bloqueia(false); });
        pbExecucao->setRange(0, static_cast<int>(linhas.size()));
        pbExecucao->setValue(0);
        // ProcessMessages repaints the progress bar now and after each row.
        ui::Application::Instance().ProcessMessages();

        // At the sub-item level several marked sub-items share one entry: the entry's
        // document goes to the cloud API once.
        std::unordered_set<double> enviadas;
        // The maps are cleared before the run, so only this run's outcomes show.
        resultadoEntrada_.clear();
        resultadoSubItem_.clear();
        // Turns a caught exception into one line of text; simplified collapses line breaks and
        // runs of spaces.
        auto mensagem = [](std::exception_ptr erro) {
            try {
                std::rethrow_exception(erro);
            } catch (const std::exception& e) {
                return QString::fromStdString(e.what()).simplified();
            } catch (...) {
                return QStringLiteral("erro desconhecido");
            }
        };
        int feitas = 0;
        for (const Linha& l : linhas) {
            // Each row's outcome: resolved when a way ran without failing, else the
            // failure's message, which the grid shows when the run ends.
            bool resolvido = false;
            QString falha;
            // 3.1 The resource's resolve procedure. Its name is pasted into the block, so
            // only a plain procedure name runs; for the cloud API's rows the value is a
            // URL path and the block could not run anyway. A failure does not stop the run.
            if (logviewer::NomeDeProcedimento(l.procedimento)) {
                try {
                    data::Query bloco("Data_Base");
                    for (const std::string& linha : logviewer::BlocoResolve(l.procedimento, l.id))
                        bloco.SQL().Add(linha);
                    bloco.ExecSQL();
                    resolvido = true;
                } catch (...) {
                    falha = mensagem(std::current_exception());
                }
            }
            // 3.2 The cloud API client, with the log entry's id (a sub-item's own entry),
            // once per entry. The client logs its failures itself; the run goes on.
            if (rudeveviZAV && enviadas.insert(l.entrada).second) {
                try {
                    const TResultado r = rudeveviZAV->resolverIntegracao(l.entrada);
                    if (r.result)
                        resolvido = true;
                    else if (!r.mensagemRetorno.empty())
                        falha = QString::fromStdString(r.mensagemRetorno).simplified();
                } catch (...) {
                    falha = mensagem(std::current_exception());
                }
            }
            (subItem ? resultadoSubItem_ : resultadoEntrada_)[l.id] =
                resolvido         ? QStringLiteral("Resolvido")
                : falha.isEmpty() ? QStringLiteral("Nada a executar")
                                  : QStringLiteral("Ainda com falha: ") + falha;
            pbExecucao->setValue(++feitas);
            ui::Application::Instance().ProcessMessages();
        }
    }

    // The audit row is written after the window is unblocked, listing every row sent, whatever its
    // outcome.
    std::vector<double> reexecutados;
    for (const Linha& l : linhas)
        reexecutados.push_back(l.id);
    RegistraReexecucao(recursoAtual_(), reexecutados, subItem);

    // 5-6. The summary, and the list read again with the rows the re-execution wrote.
    ui::Dialogs::Information("Execução das integrações concluida.");
    // Localiza rather than B_LocalizaClick, so the outcome maps and any narrowing survive and
    // MostraResultados shows the result column.
    Localiza();
}

// A row whose RESOLVE_INTEGRACAO is "1" without an ID_RESOLVE_INTEGRACAO takes the error colour,
// and "0" with an id takes the adjusted colour. Both win over the selection colour; other rows
// alternate between the even and odd colours.
void TF_ConsoleIntegracaoDetalheLog::view_logCustomDrawCell(ui::DBGrid& Sender, int row, int, bool selected,
                                                            ui::CellStyle& style) {
    const std::string resolve = Sender.CellValue(row, "RESOLVE_INTEGRACAO").AsString();
    const bool semIdResolve = Sender.CellValue(row, "ID_RESOLVE_INTEGRACAO").AsString().empty();
    if (resolve == "1" && semIdResolve) {
        style.background = cor(kCorIntegracaoErro);
        style.text = Qt::black;
    } else if (resolve == "0" && !semIdResolve) {
        style.background = cor(kCorIntegracaoAjustada);
        style.text = Qt::black;
    } else if (selected) {
        style.background = cor(kCorSelecao);
        style.text = Qt::white;
    } else {
        style.background = cor(row % 2 == 0 ? kCorLinhaPar : kCorLinhaImpar);
        style.text = Qt::black;
    }
}

// Only the error state is painted here; every other sub-item cell keeps the grid's own style.
void TF_ConsoleIntegracaoDetalheLog::view_log_itemCustomDrawCell(ui::DBGrid& Sender, int row, int, bool,
                                                                 ui::CellStyle& style) {
    if (Sender.CellValue(row, "RESOLVE_INTEGRACAO").AsString() == "1") {
        style.background = cor(kCorIntegracaoErro);
        style.text = Qt::black;
    }
}

void TF_ConsoleIntegracaoDetalheLog::view_logDblClick(QObject*) {
    AbreCelula(this, *view_log);
}

void TF_ConsoleIntegracaoDetalheLog::view_log_itemDblClick(QObject*) {
    AbreCelula(this, *view_log_item);
}

// A single static list, so both exports and the comparison below use the same strings; the last
// filter is the one that picks the comma.
const QStringList& TF_ConsoleIntegracaoDetalheLog::FiltrosCsv() {
    static const QStringList filtros = {QStringLiteral("CSV separado por ponto e vírgula (*.csv)"),
                                        QStringLiteral("CSV separado por vírgula (*.csv)")};
    return filtros;
}

// Posts a pending edit first, so a mark just changed appears, then builds the table from
// view_log's rows that pass its filter.
logviewer::Tabela TF_ConsoleIntegracaoDetalheLog::TabelaMostrada() {
    if (Q_Log.Active())
        Q_Log.CheckBrowseMode();
    return logviewer::TabelaDaGrade(*view_log,
                                    [this](int linha) { return view_logFiltro->Aceita(Q_Log, linha); });
}

// Starts on the semicolon filter. A name without the extension gets it: "log" becomes "log.csv",
// while "dados.CSV" is kept as it is.
void TF_ConsoleIntegracaoDetalheLog::b_ExportarCsvClick(QObject*) {
    QString filtro = FiltrosCsv().front();
    QString caminho = EscolheArquivo ? EscolheArquivo(FiltrosCsv(), filtro) : QString();
    if (caminho.isEmpty())
        return;
    if (!caminho.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive))
        caminho += QStringLiteral(".csv");
    const char separador = filtro == FiltrosCsv().back() ? ',' : ';';
    logviewer::GravaCsv(TabelaMostrada(), separador, caminho);
}

void TF_ConsoleIntegracaoDetalheLog::b_ExportarPdfClick(QObject*) {
    QString filtro = QStringLiteral("PDF (*.pdf)");
    QString caminho = EscolheArquivo ? EscolheArquivo({filtro}, filtro) : QString();
    if (caminho.isEmpty())
        return;
    if (!caminho.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
        caminho += QStringLiteral(".pdf");
    // The resource name is read from the current entry's NOME_RECURSO; with no rows the title
    // stays plain.
    QString titulo = QStringLiteral("Log de Integração");
    if (Q_Log.Active() && !Q_Log.IsEmpty())
        titulo +=
            QStringLiteral(" - ") + QString::fromStdString(Q_Log.FieldByName("NOME_RECURSO").AsString());
    logviewer::GravaPdf(TabelaMostrada(), titulo, caminho.toStdString());
}
