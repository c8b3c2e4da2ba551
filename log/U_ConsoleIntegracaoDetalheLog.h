// The integration log of one resource by period: each entry's document, reply and
// message, entries coloured by their resolution state, sub-items under the entries of
// resources that log them, and the re-execution of the marked entries (or sub-items)
// through the resource's resolve procedure and the cloud API client.
#pragma once

#include "api/U_RudeveviZAV.h"
#include "forms/C_Form5.h"
#include "log/ConsultasLog.h"
#include "log/EditorDataHora.h"
#include "log/ExportaLog.h"
#include "log/FiltroGrade.h"
#include "platform/data/data_source.h"
#include "platform/data/query.h"
#include "platform/ui/controls.h"
#include "platform/ui/grid.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QBarCategoryAxis;
class QChartView;
class QValueAxis;

// The queries and their sources; constructed before the window and destroyed after it,
// so the controls are gone before the sources they follow.
struct TF_ConsoleIntegracaoDetalheLog_Data {
    data::Query Q_Log{"Data_Base"};
    data::Query Q_Log_Item{"Data_Base"};
    data::Query Q_Datas{"Data_Base"};
    data::DataSource DS_Log{&Q_Log};
    data::DataSource DS_Log_Item{&Q_Log_Item};
};

class TF_ConsoleIntegracaoDetalheLog : private TF_ConsoleIntegracaoDetalheLog_Data, public TF_Single_Form5 {
public:
    using TF_ConsoleIntegracaoDetalheLog_Data::DS_Log;
    using TF_ConsoleIntegracaoDetalheLog_Data::DS_Log_Item;
    using TF_ConsoleIntegracaoDetalheLog_Data::Q_Datas;
    using TF_ConsoleIntegracaoDetalheLog_Data::Q_Log;
    using TF_ConsoleIntegracaoDetalheLog_Data::Q_Log_Item;

    // The resource to show: the console's current resource id, read at every search.
    using RecursoAtual = std::function<data::Variant()>;
    explicit TF_ConsoleIntegracaoDetalheLog(RecursoAtual recursoAtual, QWidget* parent = nullptr);
    ~TF_ConsoleIntegracaoDetalheLog() override;

    ui::SpeedButton* b_Executar;
    QWidget* ToolButton1;
    ui::SpeedButton* B_Localiza;
    QWidget* ToolButton2;

    QWidget* Panel1;
    QLabel* lblPeriodo;
    QComboBox* combo_periodos;
    QWidget* PNLHorario;
    QLabel* LBLHorario;
    logviewer::EditorHorario* edtHorarioInicial;
    QLabel* lblBetweenHorario;
    logviewer::EditorHorario* edtHorarioFinal;
    QWidget* PNLData;
    QLabel* lblData;
    logviewer::EditorDataHora* edtDataInicial;
    QLabel* lblBetweenData;
    logviewer::EditorDataHora* edtDataFinal;

    // The search line: text searched in key, identifier, document and reply, and the
    // export of the rows shown.
    QLabel* lblBusca;
    QLineEdit* edtBusca;
    ui::SpeedButton* b_ExportarCsv;
    ui::SpeedButton* b_ExportarPdf;

    // The period's entries per day (per hour for a single day) stacked by outcome; a
    // click on a bar narrows the grid to that day (hour), a second click widens it back.
    QChartView* graficoLog;
    QLabel* lbRecorte;

    QWidget* grid_log;
    ui::DBGrid* view_log;                                 // level lvl_log
    ui::DBGrid* view_log_item;                            // level lvl_log_item, shown in sub-item mode
    QPointer<logviewer::FiltroGrade> view_logFiltro;      // owned by view_log
    QPointer<logviewer::FiltroGrade> view_log_itemFiltro; // owned by view_log_item

    QWidget* Panel4;
    ui::SpeedButton* b_SelecionarTodos;
    ui::SpeedButton* b_DesmarcarTodos;
    QFrame* pnIntegracaoErro;
    QLabel* lbIntegracaoErro;
    QFrame* pnIntegracaoAjustada;
    QLabel* lbIntegracaoAjustada;
    // Progress of a re-execution: done / total.
    QProgressBar* pbExecucao;

    // The form's cloud API client; none when its construction failed.
    std::unique_ptr<tRudeveviZav> rudeveviZAV;

    void FormCreate(QObject* Sender);
    void FormShow(QObject* Sender);
    void FormDestroy(QObject* Sender);
    void FormClose(QObject* Sender, ui::CloseAction& Action);
    void B_LocalizaClick(QObject* Sender);
    void combo_periodosCloseUp(QObject* Sender);
    void b_SelecionarTodosClick(QObject* Sender);
    void b_DesmarcarTodosClick(QObject* Sender);
    void b_ExecutarClick(QObject* Sender);
    void view_logCustomDrawCell(ui::DBGrid& Sender, int row, int column, bool selected, ui::CellStyle& style);
    void view_log_itemCustomDrawCell(ui::DBGrid& Sender, int row, int column, bool selected,
                                     ui::CellStyle& style);
    void b_ExportarCsvClick(QObject* Sender);
    void b_ExportarPdfClick(QObject* Sender);
    void view_logDblClick(QObject* Sender);
    void view_log_itemDblClick(QObject* Sender);

    // Whether the window works on sub-items (switched on by a resource that logs them).
    bool ModoSubItem() const { return modoSubItem_; }
    const logviewer::Datas& Datas() const { return datas_; }

    // One bar of the chart: its first instant and its entries per outcome (done,
    // resolved, failed, offline).
    struct Barra {
        data::DateTime inicio = 0;
        int quantidade[4] = {0, 0, 0, 0};
    };
    const std::vector<Barra>& Barras() const { return barras_; }
    bool BarrasPorHora() const { return barrasPorHora_; }
    // Narrows the grid to the bar's day (hour); the same bar again shows the whole period.
    void RecortaNaBarra(int indice);
    // The rows the grid shows, as exported.
    logviewer::Tabela TabelaMostrada();

    // Asks where to save an export: the file filters offered, the one chosen comes back
    // in `escolhido`; an empty path cancels. Tests put their own answer here.
    std::function<QString(const QStringList& filtros, QString& escolhido)> EscolheArquivo;
    static const QStringList& FiltrosCsv();

    // "Selecionar Todos" over more entries than this asks first.
    static constexpr int kLimiteSemConfirmacao = 500;

    // Colours of the legend, which the grid paints with.
    static constexpr unsigned kCorIntegracaoErro = 0xFFAEAE;
    static constexpr unsigned kCorIntegracaoAjustada = 0xFFFF93;
    static constexpr unsigned kCorLinhaPar = 0xF1F0ED;
    static constexpr unsigned kCorLinhaImpar = 0xFFFFFF;
    static constexpr unsigned kCorSelecao = 0x0A246A;
    static constexpr unsigned kCorCabecalho = 0xD4D0C8;

private:
    void MontaGrade();
    // The search; false when a date check stopped it.
    bool Localiza();
    void AtivaModoSubItem();
    // True when the active level is the sub-items: the entries' resource logs them.
    bool NivelSubItem() const;
    void MarcaTodos(int valor);
    int ContaSelecionados();
    void Bloqueia(bool bloqueado);
    // The sub-items of the current entry, with the marks the user gave them before.
    void AbreSubItens();
    void GuardaMarcaSubItem(data::Query& q);
    void MarcaTodosSubItens(int valor);
    // Whether marking `quantos` rows may go on (asks above the limit).
    bool ConfirmaMarcacao(int quantos);
    void AtualizaGrafico(const logviewer::Intervalo& periodo, const std::string& busca, bool porHora);
    void MostraResultados();

    // Marks of sub-items by sub-item id. The grid holds the current entry's sub-items
    // only, so the marks of the period's sub-items are kept here until the next search.
    struct MarcaSubItem {
        int marca = 0;
        double entrada = 0;
        std::string chave;
        std::string procedimento;
    };
    std::map<double, MarcaSubItem> marcasSubItem_;

    // The chart's axes, kept across searches (the chart owns them).
    QBarCategoryAxis* eixoX_ = nullptr;
    QValueAxis* eixoY_ = nullptr;
    std::vector<Barra> barras_;
    bool barrasPorHora_ = true;
    std::optional<logviewer::Intervalo> recorte_;
    // The outcome of the last re-execution per entry id and per sub-item id, shown in the
    // grids until the user searches again.
    std::map<double, QString> resultadoEntrada_;
    std::map<double, QString> resultadoSubItem_;

    RecursoAtual recursoAtual_;
    logviewer::Datas datas_;
    bool modoSubItem_ = false;
    bool executando_ = false;
};

// The newest log viewer opened.
extern TF_ConsoleIntegracaoDetalheLog* F_ConsoleIntegracaoDetalheLog;
