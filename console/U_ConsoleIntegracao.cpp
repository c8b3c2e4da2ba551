/*
 * Builds the integration console: a list of resources with health and job columns, an API filter,
 * a banner for stopped or late jobs, and side buttons for job restore, manual run, log view and
 * initial load. The main query's handlers carry the logic. Before-open applies the API filter.
 * Before-post validates, checks permissions, keeps job-written state, re-creates the job and
 * prepares the audit text. Before-delete drops the job. Inserts, edits and deletes go through a
 * detail editor that ComEditor creates for each action; afterwards the list is reopened. Each
 * action is written to the audit trail through the session's auditoria helpers.
 */
#include "console/U_ConsoleIntegracao.h"

#include "console/AgendamentoJob.h"
#include "console/ConsultasConsole.h"
#include "console/TextosConsole.h"
#include "console/U_ConsoleIntegracaoAuditoria.h"
#include "console/U_ConsoleIntegracaoDetalhe.h"
#include "engine/scope_exit.h"
#include "log/U_ConsoleIntegracaoDetalheLog.h"
#include "platform/data/database.h"
#include "platform/data/error.h"
#include "platform/ui/dbcontrols.h"
#include "platform/ui/dialogs.h"
#include "session/Auditoria.h"
#include "session/U_KERAN.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <exception>
#include <string>

// The destructor clears this global only while it still points at that window.
TF_ConsoleIntegracao* F_ConsoleIntegracao = nullptr;

namespace {

QColor cor(unsigned rgb) {
    return QColor::fromRgb(rgb);
}

QFont verdana() {
    QFont f(QStringLiteral("Verdana"));
    f.setPixelSize(11);
    return f;
}

ui::SpeedButton* botaoLateral(QWidget* parent, const QString& name, const QString& caption) {
    auto* b = new ui::SpeedButton(parent, name, caption);
    b->setFixedSize(125, 26);
    // A disabled button must look disabled: the navy caption turns grey.
    QPalette p = b->palette();
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x80, 0x80));
    b->setPalette(p);
    return b;
}

// The message box text of a block that failed or ran.
void MostraResultado(const std::string& erro) {
    // An empty error text means every block ran.
    if (!erro.empty())
        ui::Dialogs::Information("Integrações falharam. " + erro);
    else
        ui::Dialogs::Information("Execução das integrações concluida.");
}

// The audit row of a run whose error, if any, was turned into text.
void Audita(const auditoria::Acao& registro, const std::string& erro) {
    if (erro.empty())
        auditoria::Registra(registro, true);
    else
        auditoria::RegistraFalha(registro, erro);
}

// Runs a block; a database error becomes the text shown to the user instead of an error.
std::string ExecutaBloco(data::Query& bloco) {
    try {
        bloco.ExecSQL();
    } catch (const std::exception& e) {
        // Only std::exception descendants are caught. The text, prefixed with "Erro: ", is both
        // shown to the user and recorded as the audit failure, so a non-empty return always means
        // the run failed.
        return std::string("Erro: ") + e.what();
    }
    return {};
}

// The audit row of an action on the console's current resource.
auditoria::Acao acaoNoRecurso(const data::Query& t, const char* acao, std::string detalhe = {}) {
    // With the list closed or empty, the audit row carries a null id and an empty name.
    const bool temLinha = t.Active() && !t.IsEmpty();
    return {acao, temLinha ? t.FieldByName("ID_INTEGRACAO_RECURSO").AsVariant() : data::Variant(),
            temLinha ? t.FieldByName("NOME_RECURSO").AsString() : std::string(), std::move(detalhe)};
}

// The banner's text: how many jobs, and which.
QString textoAvisoJobs(const std::vector<std::pair<std::string, bool>>& jobs) {
    QString nomes;
    bool atrasado = false;
    for (const auto& [nome, quebrado] : jobs) {
        if (!nomes.isEmpty())
            nomes += QStringLiteral(", ");
        nomes += QString::fromStdString(nome) +
                 (quebrado ? QStringLiteral(" (parado)") : QStringLiteral(" (atrasado)"));
        // One late job is enough to add the sentence about the job queue. For example, ("A",
        // broken) and ("B", late) give "2 jobs parados ou atrasados: A (parado), B (atrasado)."
        // followed by that sentence.
        atrasado = atrasado || !quebrado;
    }
    QString texto = jobs.size() == 1 ? QStringLiteral("1 job parado ou atrasado: ")
                                     : QStringLiteral("%1 jobs parados ou atrasados: ").arg(jobs.size());
    texto += nomes + QStringLiteral(".");
    if (atrasado)
        texto += QStringLiteral(" Jobs atrasados indicam que a fila de jobs não está em execução.");
    return texto;
}

} // namespace

TF_ConsoleIntegracao::TF_ConsoleIntegracao(QWidget* parent) : TF_EntryGrid5(parent) {
    setObjectName(QStringLiteral("F_ConsoleIntegracao"));
    setWindowTitle(QStringLiteral("Console de Integração"));
    SetClientSize(1021, 462, false);

    // The list and its statements.
    console::TextoMainTable(MainTable);
    MainTable.SetDatabaseName("data_base");
    console::TextoUpdMainTable(UPD_MainTable);
    Q_Filtro.Name = "Q_Filtro";
    console::TextoFiltro(Q_Filtro);
    DS_Filtro.Name = "DS_Filtro";

    // Buttons the console does not offer.
    B_Pesquisa_Principal->setEnabled(false);
    B_Filtro->setEnabled(false);
    B_Filtro->setVisible(false);
    B_Print->setEnabled(false);
    B_Print->setVisible(false);

    // The API filter.
    pFiltro = new QWidget(this);
    pFiltro->setObjectName(QStringLiteral("pFiltro"));
    pFiltro->setFixedHeight(30);
    auto* filtro = new QHBoxLayout(pFiltro);
    filtro->setContentsMargins(8, 4, 8, 4);
    lbApi = new QLabel(QStringLiteral("API"), pFiltro);
    lbApi->setObjectName(QStringLiteral("lbApi"));
    cxApi = new console::TcxLookupComboBox(pFiltro);
    cxApi->setObjectName(QStringLiteral("cxApi"));
    cxApi->setFixedWidth(235);
    // The filter keeps ID_INTEGRACAO_API as its key and shows NOME.
    cxApi->SetListSource(&DS_Filtro, "ID_INTEGRACAO_API", "NOME");
    filtro->addWidget(lbApi);
    filtro->addWidget(cxApi);
    filtro->addStretch();

    // The list with its legend, and the buttons at the right.
    auto* corpo = new QWidget(this);
    auto* corpoLayout = new QHBoxLayout(corpo);
    corpoLayout->setContentsMargins(0, 0, 0, 0);
    corpoLayout->setSpacing(0);
    Panel2 = new QWidget(corpo);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    auto* p2 = new QVBoxLayout(Panel2);
    p2->setContentsMargins(0, 0, 0, 0);
    p2->setSpacing(0);
    lbAvisoJobs = new QLabel(Panel2);
    lbAvisoJobs->setObjectName(QStringLiteral("lbAvisoJobs"));
    lbAvisoJobs->setWordWrap(true);
    lbAvisoJobs->setContentsMargins(8, 4, 8, 4);
    lbAvisoJobs->setAutoFillBackground(true);
    {
        QPalette aviso = lbAvisoJobs->palette();
        aviso.setColor(QPalette::Window, cor(kCorAviso));
        aviso.setColor(QPalette::WindowText, Qt::black);
        lbAvisoJobs->setPalette(aviso);
        QFont negrito = verdana();
        negrito.setBold(true);
        lbAvisoJobs->setFont(negrito);
    }
    // Hidden until AtualizaAvisoJobs finds at least one broken or late job.
    lbAvisoJobs->hide();
    p2->addWidget(lbAvisoJobs);
    grd_Recurso = new QWidget(Panel2);
    grd_Recurso->setObjectName(QStringLiteral("grd_Recurso"));
    auto* g = new QVBoxLayout(grd_Recurso);
    g->setContentsMargins(0, 0, 0, 0);
    view_Recurso = new ui::DBGrid(grd_Recurso);
    view_Recurso->setObjectName(QStringLiteral("view_Recurso"));
    g->addWidget(view_Recurso);
    pnRodape = new QWidget(Panel2);
    pnRodape->setObjectName(QStringLiteral("pnRodape"));
    pnRodape->setFixedHeight(20);
    auto* rodape = new QHBoxLayout(pnRodape);
    rodape->setContentsMargins(6, 2, 6, 2);
    pnJobParado = new QFrame(pnRodape);
    pnJobParado->setObjectName(QStringLiteral("pnJobParado"));
    pnJobParado->setFixedSize(12, 12);
    pnJobParado->setAutoFillBackground(true);
    QPalette swatch = pnJobParado->palette();
    swatch.setColor(QPalette::Window, cor(kCorJobParado));
    pnJobParado->setPalette(swatch);
    lbJobParado = new QLabel(QStringLiteral("Job parado"), pnRodape);
    lbJobParado->setObjectName(QStringLiteral("lbJobParado"));
    rodape->addWidget(pnJobParado);
    rodape->addWidget(lbJobParado);
    rodape->addStretch();
    // Stretch factor 1 gives the grid all the height the banner and legend leave.
    p2->addWidget(grd_Recurso, 1);
    p2->addWidget(pnRodape);

    Panel3 = new QWidget(corpo);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setFixedWidth(125);
    auto* p3 = new QVBoxLayout(Panel3);
    p3->setContentsMargins(0, 0, 0, 0);
    p3->setSpacing(0);
    B_IniciarJob = botaoLateral(Panel3, QStringLiteral("B_IniciarJob"), QStringLiteral("Restaurar Job"));
    B_IniciarJob->setEnabled(false);
    B_Executar = botaoLateral(Panel3, QStringLiteral("B_Executar"), QStringLiteral("Executar"));
    B_Executar->setEnabled(false);
    B_Detalhe = botaoLateral(Panel3, QStringLiteral("B_Detalhe"), QStringLiteral("&Detalhes"));
    B_Detalhe->SetHint(
        QStringLiteral("Visualizar os detalhes de registros realizados pela operação selecionada"), true);
    B_CargaInicial = botaoLateral(Panel3, QStringLiteral("B_CargaInicial"), QStringLiteral("Carga Inicial"));
    for (ui::SpeedButton* b : {B_IniciarJob, B_Executar, B_Detalhe, B_CargaInicial})
        p3->addWidget(b);
    p3->addStretch();

    // The audit trail, next to the list's own buttons.
    B_Auditoria =
        Panel_ToolBar->AddButton(QStringLiteral("B_Auditoria"), QStringLiteral("A&uditoria"),
                                 QStringLiteral("Quem alterou o quê na console, e como terminou"), true, 75);
    // Moves the audit button in front of the separator. If the toolbar's layout is not a
    // horizontal box, the button stays where AddButton put it.
    if (auto* linha = qobject_cast<QHBoxLayout*>(Panel_ToolBar->ToolBar1->layout())) {
        linha->removeWidget(B_Auditoria);
        linha->insertWidget(linha->indexOf(Template_Separator3), B_Auditoria, 0, Qt::AlignTop);
    }

    corpoLayout->addWidget(Panel2, 1);
    corpoLayout->addWidget(Panel3);
    ClientLayout->addWidget(pFiltro);
    ClientLayout->addWidget(corpo, 1);

    // view_Recurso must exist before the columns are built.
    MontaGrade();

    // Handlers.
    OnShow = ui::method(this, &TF_ConsoleIntegracao::FormShow);
    B_Novo->OnClick = ui::method(this, &TF_ConsoleIntegracao::B_NovoClick);
    B_Altera->OnClick = ui::method(this, &TF_ConsoleIntegracao::B_AlteraClick);
    B_Exclui->OnClick = ui::method(this, &TF_ConsoleIntegracao::B_ExcluiClick);
    B_Localiza->OnClick = ui::method(this, &TF_ConsoleIntegracao::B_LocalizaClick);
    B_IniciarJob->OnClick = ui::method(this, &TF_ConsoleIntegracao::B_IniciarJobClick);
    B_Executar->OnClick = ui::method(this, &TF_ConsoleIntegracao::B_ExecutarClick);
    B_Detalhe->OnClick = ui::method(this, &TF_ConsoleIntegracao::B_DetalheClick);
    B_CargaInicial->OnClick = ui::method(this, &TF_ConsoleIntegracao::B_CargaInicialClick);
    B_Auditoria->OnClick = ui::method(this, &TF_ConsoleIntegracao::B_AuditoriaClick);
    view_Recurso->OnTitleClick = [this](ui::DBGrid& grid, int column) {
        view_RecursoTitleClick(grid, column);
    };
    MainTable.AfterOpen = [this](data::Query& q) {
        // The base handler runs first and the banner refresh second, so every reopen (filter,
        // sort, locate, after an edit) also refreshes the banner.
        TF_EntryGrid5::MainTableAfterOpen(q);
        AtualizaAvisoJobs();
    };
    cxApi->OnClick = ui::method(this, &TF_ConsoleIntegracao::cxApiClick);
    view_Recurso->OnDblClick = ui::method(this, &TF_ConsoleIntegracao::view_RecursoDblClick);
    view_Recurso->OnCustomDrawCell = [this](ui::DBGrid& grid, int row, int column, bool selected,
                                            ui::CellStyle& style) {
        view_RecursoCustomDrawCell(grid, row, column, selected, style);
    };
    MainTable.BeforeOpen = [this](data::Query& q) { MainTableBeforeOpen(q); };
    MainTable.AfterScroll = [this](data::Query& q) { MainTableAfterScroll(q); };
    MainTable.AfterPost = [this](data::Query& q) { MainTableAfterPost(q); };
    MainTable.OnNewRecord = [this](data::Query& q) { MainTableNewRecord(q); };
    MainTable.BeforePost = [this](data::Query& q) { MainTableBeforePost(q); };
    MainTable.BeforeDelete = [this](data::Query& q) { MainTableBeforeDelete(q); };
    DS_MainTable.OnStateChange = [this](data::DataSource& s) { DS_MainTableStateChange(s); };
}

TF_ConsoleIntegracao::~TF_ConsoleIntegracao() {
    if (F_ConsoleIntegracao == this)
        F_ConsoleIntegracao = nullptr;
}

// Every column is read-only and added in table order. The ID and BROKEN columns are hidden and
// carry no title.
void TF_ConsoleIntegracao::MontaGrade() {
    ui::DBGrid& v = *view_Recurso;
    v.SetDataSource(&DS_MainTable);
    v.SetReadOnly(true);
    v.SetRowIndicator(true);
    v.setFont(verdana());
    v.SetRowHeight(18);
    const auto centro = Qt::AlignHCenter | Qt::AlignVCenter;
    struct Coluna {
        const char* nome;
        const char* campo;
        const char* titulo;
        int largura;
        ui::ColumnKind tipo;
        bool visivel;
    };
    const Coluna colunas[] = {
        {"view_RecursoNOME_INTEGRACAO", "NOME_API", "API", 90, ui::ColumnKind::Text, true},
        {"view_RecursoNOME_RECURSO", "NOME_RECURSO", "Recurso", 161, ui::ColumnKind::Text, true},
        {"view_RecursoULTIMA_SITUACAO", "ULTIMA_SITUACAO", "Última Situação", 120, ui::ColumnKind::Text,
         true},
        {"view_RecursoFALHAS_24H", "FALHAS_24H", "Falhas 24h", 72, ui::ColumnKind::Text, true},
        {"view_RecursoFALHAS_PENDENTES", "FALHAS_PENDENTES", "Pendentes", 72, ui::ColumnKind::Text, true},
        {"view_RecursoMETODO_DESCRICAO", "METODO_DESCRICAO", "Método", 118, ui::ColumnKind::Text, true},
        {"view_RecursoID_JOB", "ID_JOB", "JOB", 69, ui::ColumnKind::Text, true},
        {"view_RecursoULTIMA_EXECUCAO", "LAST_DATE", "Última Execução", 108, ui::ColumnKind::Text, true},
        {"view_RecursoPROXIMA_EXECUCAO", "NEXT_DATE", "Próxima Execução", 110, ui::ColumnKind::Text, true},
        {"view_RecursoULTIMA_MENSAGEM", "ULTIMA_MENSAGEM", "Última Mensagem", 268, ui::ColumnKind::Memo,
         true},
        {"view_RecursoFORMA_CONSUMO_DESCRICAO", "FORMA_CONSUMO_DESCRICAO", "Forma Consumo", 104,
         ui::ColumnKind::Text, true},
        {"view_RecursoURL", "URL", "Url Completa", 341, ui::ColumnKind::Text, true},
        {"view_RecursoFREQUENCIA", "FREQUENCIA", "Frequência(Min.)", 100, ui::ColumnKind::Text, true},
        {"view_RecursoSTORED_PROCEDURE", "STORED_PROCEDURE", "Stored Procedure / Sufixo da API", 257,
         ui::ColumnKind::Text, true},
        {"view_RecursoID_INTEGRACAO_RECURSO", "ID_INTEGRACAO_RECURSO", "", 64, ui::ColumnKind::Text, false},
        {"view_RecursoBROKEN", "BROKEN", "", 64, ui::ColumnKind::Text, false},
    };
    for (const Coluna& c : colunas) {
        ui::GridColumn col;
        col.name = c.nome;
        col.fieldName = c.campo;
        col.title = QString::fromUtf8(c.titulo);
        col.width = c.largura;
        col.kind = c.tipo;
        col.readOnly = true;
        col.visible = c.visivel;
        col.titleAlignment = centro;
        v.AddColumn(col);
    }
    // Styles are keyed by section index, so they are set only after the columns exist and
    // ColumnIndex can find them by name.
    view_RecursoHeader = new console::CabecalhoGrade(&v);
    v.setHorizontalHeader(view_RecursoHeader);
    v.ColumnsChanged();
    // cxStyle6: the blue header of the job columns; cxStyle1: white with black text.
    const console::EstiloCabecalho cxStyle6{cor(kCorCabecalhoAzul), Qt::white, verdana()};
    const console::EstiloCabecalho cxStyle1{Qt::white, Qt::black, verdana()};
    for (const char* nome : {"view_RecursoID_JOB", "view_RecursoULTIMA_EXECUCAO",
                             "view_RecursoPROXIMA_EXECUCAO", "view_RecursoFREQUENCIA"})
        view_RecursoHeader->SetEstilo(v.ColumnIndex(nome), cxStyle6);
    view_RecursoHeader->SetEstilo(v.ColumnIndex("view_RecursoURL"), cxStyle1);
}

bool TF_ConsoleIntegracao::VerificaUsuarioAdmin() {
    return console::UsuarioAdministraApi();
}

void TF_ConsoleIntegracao::FormShow(QObject* Sender) {
    TF_EntryGrid5::FormShow(Sender);
    setWindowState(windowState() | Qt::WindowMaximized);
    // The list opens while the filter's key is still null, so before-open leaves the API block off
    // and every API the user may see is listed.
    MainTable.Close();
    MainTable.Open();
    view_Recurso->setFocus();
    AtualizaBotoesRecurso();
    // The key 0 is set before the filter opens. The combo refreshes on the source's state change
    // and then re-selects the kept key, 0 "Todas".
    cxApi->SetEditValue(data::Variant(0));
    Q_Filtro.Close();
    Q_Filtro.Open();
}

// With no current row, every text is empty and every number 0, so Executar and Restaurar Job are
// disabled and Carga Inicial is hidden.
void TF_ConsoleIntegracao::AtualizaBotoesRecurso() {
    data::Query& t = MainTable;
    const bool temLinha = t.Active() && !t.IsEmpty();
    auto texto = [&](const char* campo) {
        return temLinha ? t.FieldByName(campo).AsString() : std::string();
    };
    auto numero = [&](const char* campo) { return temLinha ? t.FieldByName(campo).AsFloat() : 0.0; };
    // A manual run is offered only for an on-demand ("D") resource consumed as a stored procedure
    // ("P").
    B_Executar->setEnabled(texto("METODO") == "D" && texto("FORMA_CONSUMO") == "P");
    B_IniciarJob->setEnabled(temLinha && t.FieldByName("ID_JOB").AsInteger() > 0);
    B_CargaInicial->setVisible(numero("CARGA_INICIAL") == 1);
}

void TF_ConsoleIntegracao::DS_MainTableStateChange(data::DataSource& /*Sender*/) {
    // An open edit or insert, or an empty list, disables the log viewer.
    B_Detalhe->setEnabled(MainTable.State() == data::DataSetState::Browse && !MainTable.IsEmpty());
}

void TF_ConsoleIntegracao::MainTableBeforeOpen(data::Query& /*DataSet*/) {
    // The block is first turned off so an earlier filter never lingers. Only a positive key turns
    // it back on and binds the parameter: 0 ("Todas") and null list every API, while key 5 limits
    // the list to API 5.
    AlternaBlocosSQL(MainTable, {"API"}, false);
    const data::Variant& api = cxApi->EditValue();
    if (!api.IsNull() && api.AsFloat() > 0) {
        AlternaBlocosSQL(MainTable, {"API"}, true);
        MainTable.ParamByName("ID_INTEGRACAO_API").SetAsFloat(api.AsFloat());
    }
}

void TF_ConsoleIntegracao::cxApiClick(QObject* /*Sender*/) {
    // Reopening makes before-open read the newly picked key.
    MainTable.Close();
    MainTable.Open();
}

void TF_ConsoleIntegracao::MainTableAfterScroll(data::Query& /*DataSet*/) {
    AtualizaBotoesRecurso();
}

void TF_ConsoleIntegracao::MainTableAfterPost(data::Query& DataSet) {
    TF_EntryGrid5::MainTableAfterPost(DataSet);
    AtualizaBotoesRecurso();
}

void TF_ConsoleIntegracao::MainTableNewRecord(data::Query& DataSet) {
    // A new row defaults to a scheduled stored procedure with frequency 0. Before-post rejects
    // that frequency until the user enters a positive one.
    DataSet.FieldByName("SELECIONADO").SetAsFloat(0);
    DataSet.FieldByName("RESOLVE_AUTOMATICO").SetAsFloat(1);
    DataSet.FieldByName("FORMA_CONSUMO").SetAsString("P");
    DataSet.FieldByName("METODO").SetAsString("T");
    DataSet.FieldByName("FREQUENCIA").SetAsFloat(0);
    DataSet.FieldByName("CARGA_INICIAL").SetAsFloat(0);
}

void TF_ConsoleIntegracao::MainTableBeforePost(data::Query& DataSet) {
    // 1. Validations: a warning, then the save stops silently with the data as typed.
    struct Obrigatorio {
        const char* campo;
        const char* mensagem;
    };
    const Obrigatorio obrigatorios[] = {
        {"ID_INTEGRACAO_API", "A API de integração deve ser informada!"},
        {"NOME_RECURSO", "O nome do recurso deve ser informado!"},
        {"FORMA_CONSUMO", "A Forma de Consumo deve ser informada!"},
        {"METODO", "O Método deve ser informado!"},
        {"STORED_PROCEDURE", "O Alvo deve ser informado!"},
    };
    // Only the first missing field, in this order, is reported, because abort stops the post
    // there.
    for (const Obrigatorio& o : obrigatorios)
        if (DataSet.FieldByName(o.campo).IsNull()) {
            ui::Dialogs::Warning(o.mensagem);
            data::abort();
        }
    // A scheduled resource needs its interval: without it the job's date expression
    // would be incomplete.
    if (DataSet.FieldByName("METODO").AsString() == "T") {
        const data::Field& frequencia = DataSet.FieldByName("FREQUENCIA");
        if (frequencia.IsNull()) {
            ui::Dialogs::Warning("A Frequência deve ser informada!");
            data::abort();
        }
        // A zero or negative interval would run the job back to back.
        if (frequencia.AsFloat() <= 0) {
            ui::Dialogs::Warning("A Frequência deve ser maior que zero!");
            data::abort();
        }
    }

    // Only an administrator of an API puts a resource into it, and only an administrator
    // of the API a resource belongs to moves it elsewhere.
    const data::Field& api = DataSet.FieldByName("ID_INTEGRACAO_API");
    const bool novo = DataSet.State() == data::DataSetState::Insert;
    // An edit that leaves the API unchanged skips the permission check. An insert needs admin
    // rights on its API. A move needs admin rights on both the new and the old API.
    if (novo || console::CampoAlterado(api)) {
        if (!console::UsuarioAdministraApi(api.AsVariant()) ||
            (!novo && !console::UsuarioAdministraApi(api.OldValue()))) {
            ui::Dialogs::Warning("Operação permitida somente a usuários administradores dessa API.");
            data::abort();
        }
    }

    // What jobs wrote since the edit began stays, unless the user changed it.
    console::MantemEstadoDosJobs(DataSet);

    // 2-3. The job follows the schedule when it changed.
    if (console::AgendamentoAlterado(DataSet))
        console::PassoJob(DataSet);

    // 4. The two flags come from the editor's check boxes.
    TF_ConsoleIntegracaoDetalhe* detalhe = Detalhe ? Detalhe.data() : F_ConsoleIntegracaoDetalhe;
    if (detalhe != nullptr) {
        DataSet.FieldByName("CARGA_INICIAL").SetAsFloat(detalhe->cbCargaInicial->isChecked() ? 1 : 0);
        DataSet.FieldByName("GRAVAR_LOG_SUBITEM")
            .SetAsFloat(detalhe->cxGravarLogSubItem->isChecked() ? 1 : 0);
    }

    // What the audit row of the save will say.
    if (novo) {
        detalheGravacao_ = "Inclusão";
    } else {
        std::string campos;
        // ULTIMA_MENSAGEM is not compared. For example, changing the name and the frequency gives
        // "Alteração: NOME_RECURSO, FREQUENCIA", and a save with no change gives "Alteração".
        for (const char* campo : {"ID_INTEGRACAO_API", "NOME_RECURSO", "FORMA_CONSUMO", "METODO",
                                  "STORED_PROCEDURE", "FREQUENCIA", "ID_JOB", "PONTEIRO_INTEGRACAO",
                                  "RESOLVE_AUTOMATICO", "CARGA_INICIAL", "GRAVAR_LOG_SUBITEM"})
            if (console::CampoAlterado(DataSet.FieldByName(campo)))
                campos += (campos.empty() ? "" : ", ") + std::string(campo);
        detalheGravacao_ = "Alteração" + (campos.empty() ? std::string() : ": " + campos);
    }
}

void TF_ConsoleIntegracao::RegistraGravacao() {
    // Uses the text the last before-post prepared, so it describes the save that post began.
    auditoria::Registra(acaoNoRecurso(MainTable, auditoria::kGravarRecurso, detalheGravacao_), true);
}

void TF_ConsoleIntegracao::MainTableBeforeDelete(data::Query& DataSet) {
    // The job is dropped before the row goes; a number naming no existing job is left alone.
    console::RemoveJobRecurso(DataSet);
    AtualizaBotoesRecurso();
}

void TF_ConsoleIntegracao::view_RecursoCustomDrawCell(ui::DBGrid& Sender, int row, int column,
                                                      bool /*selected*/, ui::CellStyle& style) {
    // The health columns show failures in dark red on any background.
    const std::string& campo = Sender.Column(column).fieldName;
    // Red text marks a "Falha na Execução" situation or a positive failure count. Every other
    // cell, including every cell outside the three health columns, stays black.
    const bool falha =
        (campo == "ULTIMA_SITUACAO" && Sender.CellValue(row, campo).AsString() == "Falha na Execução") ||
        ((campo == "FALHAS_24H" || campo == "FALHAS_PENDENTES") &&
         Sender.CellValue(row, campo).AsFloat() > 0);
    const QColor texto = falha ? cor(kCorTextoFalha) : QColor(Qt::black);
    // A broken job colours the whole row, overriding the alternating colours but keeping the
    // failure text colour.
    if (Sender.CellValue(row, "BROKEN").AsString() == "Y") {
        style.background = cor(kCorJobParado);
        style.text = texto;
        return;
    }
    // cxStyle4 for even rows, cxStyle3 for odd ones.
    style.background = cor(row % 2 == 0 ? kCorLinhaPar : kCorLinhaImpar);
    style.text = texto;
}

void TF_ConsoleIntegracao::view_RecursoTitleClick(ui::DBGrid& Sender, int column) {
    // Clicks outside the columns, or on a column without a field, change nothing.
    if (column < 0 || column >= Sender.ColumnCount() || Sender.Column(column).fieldName.empty())
        return;
    ui::WaitCursor espera;
    // Only a click on the column already sorted ascending sorts it descending. Every other click,
    // including a second click on a descending column, sorts ascending.
    const bool descendente = Sender.SortColumn() == column && Sender.SortOrder() == Qt::AscendingOrder;
    const std::string campo = NomeCampoEntreAspas(Sender.Column(column).fieldName);
    // The current resource's id is read before closing, so Locate can return to it after the
    // reopen.
    const data::Variant id =
        MainTable.Active() ? MainTable.FieldByName("ID_INTEGRACAO_RECURSO").AsVariant() : data::Variant();
    MainTable.Close();
    data::StringList& sql = MainTable.SQL();
    sql.BeginUpdate();
    // Deleting the last line relies on the ordering line always being the statement's last. The
    // replacement keeps it last, so the next click repeats the swap.
    sql.Delete(sql.Count() - 1);
    sql.Add(console::textos::OrdemPorCampo(campo, descendente));
    sql.EndUpdate();
    MainTable.Open();
    if (!id.IsNull())
        MainTable.Locate("ID_INTEGRACAO_RECURSO", id);
    Sender.SetSortIndicator(column, descendente ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void TF_ConsoleIntegracao::AtualizaAvisoJobs() {
    data::Query q("Data_Base");
    // The banner covers every API the user may see, whatever the filter shows.
    q.SQL().Assign(console::textos::JobsComProblema);
    q.Open();
    std::vector<std::pair<std::string, bool>> jobs;
    for (; !q.Eof(); q.Next())
        jobs.emplace_back(q.FieldByName("NOME_RECURSO").AsString(),
                          q.FieldByName("BROKEN").AsString() == "Y");
    lbAvisoJobs->setVisible(!jobs.empty());
    lbAvisoJobs->setText(jobs.empty() ? QString() : textoAvisoJobs(jobs));
}

void TF_ConsoleIntegracao::B_AuditoriaClick(QObject* /*Sender*/) {
    auto* janela = new TF_ConsoleIntegracaoAuditoria();
    ui::Application::Instance().Own(janela);
    // Releases the window however ShowModal ends, including by an exception.
    auto libera = kdb::ScopeExit([janela] { janela->Release(); });
    janela->Created();
    janela->ShowModal();
}

void TF_ConsoleIntegracao::view_RecursoDblClick(QObject* /*Sender*/) {
    // An empty list has no row to change: the button is disabled then.
    if (B_Altera->isEnabled())
        B_Altera->Click();
}

void TF_ConsoleIntegracao::B_LocalizaClick(QObject* Sender) {
    TF_EntryGrid5::B_LocalizaClick(Sender);
    const data::Variant id =
        MainTable.Active() ? MainTable.FieldByName("ID_INTEGRACAO_RECURSO").AsVariant() : data::Variant();
    MainTable.Close();
    MainTable.Open();
    if (!id.IsNull())
        MainTable.Locate("ID_INTEGRACAO_RECURSO", id);
}

template <typename Fn> void TF_ConsoleIntegracao::ComEditor(Fn action) {
    // The editor is owned by the application and published both as the global and in Detalhe, so
    // before-post can read its check boxes. The scope exit clears both references and releases the
    // editor even when the action throws. The global is cleared only while it still names this
    // editor.
    auto* editor = new TF_ConsoleIntegracaoDetalhe(this);
    ui::Application::Instance().Own(editor);
    F_ConsoleIntegracaoDetalhe = editor;
    Detalhe = editor;
    auto libera = kdb::ScopeExit([this, editor] {
        Detalhe = nullptr;
        if (F_ConsoleIntegracaoDetalhe == editor)
            F_ConsoleIntegracaoDetalhe = nullptr;
        editor->Release();
    });
    action(*editor);
}

void TF_ConsoleIntegracao::B_NovoClick(QObject* /*Sender*/) {
    // Only the general admin check happens here; the check for the row's own API happens in
    // before-post.
    if (!VerificaUsuarioAdmin()) {
        ui::Dialogs::Warning("Operação permitida somente a usuários administradores de API.");
        return;
    }
    acao = "incluir";
    ComEditor([&](TF_ConsoleIntegracaoDetalhe& editor) { editor.NovoRegistro(MainTable); });
    // The reopen shows the new row, but the cursor is not moved to it.
    MainTable.Close();
    MainTable.Open();
}

void TF_ConsoleIntegracao::B_AlteraClick(QObject* Sender) {
    TF_EntryGrid5::B_AlteraClick(Sender);
    acao = "alterar";
    ComEditor([&](TF_ConsoleIntegracaoDetalhe& editor) { editor.AlteraRegistro(MainTable); });
    // B_Localiza reopens the list and returns to the edited resource.
    B_Localiza->Click();
}

void TF_ConsoleIntegracao::B_ExcluiClick(QObject* Sender) {
    if (!VerificaUsuarioAdmin()) {
        ui::Dialogs::Warning("Operação permitida somente a usuários administradores de API.");
        return;
    }
    // ADMIN comes from the list's join with the user's row for this resource's API, so 0 means the
    // user is not an admin of this API.
    if (MainTable.FieldByName("ADMIN").AsFloat() == 0) {
        ui::Dialogs::Warning("Operação permitida somente a usuários administradores dessa API.");
        return;
    }
    // A resource with log entries cannot be deleted.
    if (console::RecursoTemLog(MainTable.FieldByName("ID_INTEGRACAO_RECURSO"))) {
        ui::Dialogs::Warning("Exclusão não permitida! Existem registros de log dessa integração.");
        return;
    }
    TF_EntryGrid5::B_ExcluiClick(Sender);
    // Taken before the row goes; the row joins the delete's transaction.
    const auditoria::Acao registro = acaoNoRecurso(MainTable, auditoria::kExcluirRecurso);
    ComEditor([&](TF_ConsoleIntegracaoDetalhe& editor) {
        // The success row is written on commit, and the delete runs wrapped by RegistraSeFalhar
        // with the same action.
        editor.OnCommit = [registro](bool) { auditoria::Registra(registro, true); };
        auditoria::RegistraSeFalhar(registro, [&] { editor.ExcluiRegistro(MainTable, true, 0); });
    });
}

void TF_ConsoleIntegracao::B_IniciarJobClick(QObject* /*Sender*/) {
    const auditoria::Acao registro = acaoNoRecurso(MainTable, auditoria::kRestaurarJob,
                                                   "Job " + MainTable.FieldByName("ID_JOB").AsString());
    // Edit puts the row into edit state so PassoJob can set ID_JOB on it.
    MainTable.Edit();
    auditoria::RegistraSeFalhar(registro, [&] {
        // The drop, the re-creation and the audit row commit together: a creation that
        // fails rolls the drop back and the job stays as it was. The job package does
        // not commit.
        data::TransactionGuard transacao(MainTable.GetDatabase());
        console::PassoJob(MainTable);
        auditoria::Registra(registro, true);
        transacao.Commit();
    });
    ui::Dialogs::Information("Job reiniciado.");
    // The reopen brings back the row with the job's new dates.
    B_Localiza->Click();
}

void TF_ConsoleIntegracao::B_ExecutarClick(QObject* /*Sender*/) {
    std::string erro;
    {
        data::Query bloco("Data_Base");
        // The target is sent as the block's body exactly as stored.
        bloco.SQL().Assign(console::textos::Executa(MainTable.FieldByName("STORED_PROCEDURE").AsString()));
        erro = ExecutaBloco(bloco);
    }
    Audita(
        acaoNoRecurso(MainTable, auditoria::kExecutar, MainTable.FieldByName("STORED_PROCEDURE").AsString()),
        erro);
    MostraResultado(erro);
}

void TF_ConsoleIntegracao::B_CargaInicialClick(QObject* /*Sender*/) {
    // 1. The procedure's name: the target up to its first "(".
    const std::string alvo = MainTable.FieldByName("STORED_PROCEDURE").AsString();
    // The target "pkg.envia(:id)" gives "pkg.envia", while a target without "(" gives an empty
    // name.
    const std::string procedimento =
        alvo.find('(') == std::string::npos ? std::string() : alvo.substr(0, alvo.find('('));

    // 2-3. Ask before sending again what was integrated already.
    std::string primeiraLinha = console::textos::CargaInicialPrimeiraVez;
    const data::Field& ponteiro = MainTable.FieldByName("PONTEIRO_INTEGRACAO");
    // A null pointer means nothing was integrated yet, so no question is asked. Answering anything
    // but Yes ends the click before any block runs or any audit row is written.
    if (!ponteiro.IsNull()) {
        if (ui::Dialogs::Confirm("Os dados já foram integrados pela última vez em " + ponteiro.AsString() +
                                 ". Deseja realmente enviar todos os dados novamente?") != ui::mrYes)
            return;
        primeiraLinha = console::textos::CargaInicialDeNovo;
    }

    // 4-6. Run the procedure in initial-load mode and report.
    std::string erro;
    {
        data::Query bloco("Data_Base");
        bloco.SQL().Assign(console::textos::CargaInicial(primeiraLinha, procedimento));
        bloco.ParamByName("ID").SetAsFloat(MainTable.FieldByName("ID_INTEGRACAO_RECURSO").AsFloat());
        // The resource's id and "S" fill :ID and :INICIAL of the block.
        bloco.ParamByName("INICIAL").SetAsString("S");
        erro = ExecutaBloco(bloco);
    }
    Audita(acaoNoRecurso(MainTable, auditoria::kCargaInicial, procedimento), erro);
    MostraResultado(erro);

    // 7. The new pointer and message of the same row.
    B_Localiza->Click();
}

void TF_ConsoleIntegracao::B_DetalheClick(QObject* /*Sender*/) {
    // 1. The grid stops following the list, so the current resource stays put while the
    // log is open.
    ui::ControlsDisabled semControles(MainTable);
    TF_ConsoleIntegracaoDetalheLog* log = nullptr;
    // Releases the viewer, if it was created, even when Created or ShowModal throws.
    auto libera = kdb::ScopeExit([&log] {
        if (log != nullptr)
            log->Release();
    });

    // 2. The viewer, owned by the application, shows this console's current resource.
    log = new TF_ConsoleIntegracaoDetalheLog(
        [this] { return MainTable.FieldByName("ID_INTEGRACAO_RECURSO").AsVariant(); });
    ui::Application::Instance().Own(log);
    log->Created();
    log->ShowModal();

    // 3. The list again; the viewer is released and the grid follows the list again.
    B_Localiza->Click();
}
