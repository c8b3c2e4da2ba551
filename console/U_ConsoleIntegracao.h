// The integration console: the resources of the APIs the user may see, with the state
// of their database jobs; new, change and delete through the resource editor, refresh,
// the log of a resource, restarting a job, on-demand runs and the initial load.
#pragma once

#include "console/ControlesConsole.h"
#include "forms/C_EntryGrid5.h"
#include "platform/data/data_source.h"
#include "platform/data/query.h"
#include "platform/ui/controls.h"
#include "platform/ui/grid.h"

#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <string>

class TF_ConsoleIntegracaoDetalhe;

// The list of the API filter; constructed before the window and destroyed after it, so
// the controls are gone before the data source they follow.
struct TF_ConsoleIntegracao_Data {
    data::Query Q_Filtro{"Data_Base"};
    data::DataSource DS_Filtro{&Q_Filtro};
};

class TF_ConsoleIntegracao : private TF_ConsoleIntegracao_Data, public TF_EntryGrid5 {
public:
    using TF_ConsoleIntegracao_Data::DS_Filtro;
    using TF_ConsoleIntegracao_Data::Q_Filtro;

    explicit TF_ConsoleIntegracao(QWidget* parent = nullptr);
    ~TF_ConsoleIntegracao() override;

    QWidget* pFiltro;
    QLabel* lbApi;
    console::TcxLookupComboBox* cxApi;
    QWidget* Panel2;
    // Above the list: the scheduled resources whose job is broken or far behind.
    QLabel* lbAvisoJobs;
    QWidget* grd_Recurso;
    ui::DBGrid* view_Recurso;
    console::CabecalhoGrade* view_RecursoHeader;
    QWidget* pnRodape;
    QFrame* pnJobParado;
    QLabel* lbJobParado;
    QWidget* Panel3;
    ui::SpeedButton* B_IniciarJob;
    ui::SpeedButton* B_Executar;
    ui::SpeedButton* B_Detalhe;
    ui::SpeedButton* B_CargaInicial;
    ui::SpeedButton* B_Auditoria;

    // The editor action this console started last: "incluir" or "alterar".
    std::string acao;

    // The editor this console has open, or none. With two consoles open each reads
    // its own editor's check boxes.
    QPointer<TF_ConsoleIntegracaoDetalhe> Detalhe; // the editor while it is open

    void FormShow(QObject* Sender);
    void B_NovoClick(QObject* Sender);
    void B_AlteraClick(QObject* Sender);
    void B_ExcluiClick(QObject* Sender);
    void B_LocalizaClick(QObject* Sender);
    void cxApiClick(QObject* Sender);
    void MainTableBeforeOpen(data::Query& DataSet);
    void MainTableAfterScroll(data::Query& DataSet);
    void MainTableAfterPost(data::Query& DataSet);
    void MainTableNewRecord(data::Query& DataSet);
    void MainTableBeforePost(data::Query& DataSet);
    void MainTableBeforeDelete(data::Query& DataSet);
    void DS_MainTableStateChange(data::DataSource& Sender);
    void view_RecursoCustomDrawCell(ui::DBGrid& Sender, int row, int column, bool selected,
                                    ui::CellStyle& style);
    void view_RecursoDblClick(QObject* Sender);
    void B_IniciarJobClick(QObject* Sender);
    void B_ExecutarClick(QObject* Sender);
    void B_CargaInicialClick(QObject* Sender);
    void B_DetalheClick(QObject* Sender);
    void B_AuditoriaClick(QObject* Sender);
    // Orders the list by the clicked column; a second click on it reverses the order.
    void view_RecursoTitleClick(ui::DBGrid& Sender, int column);
    // Shows or hides the banner of broken and overdue jobs; runs at every refresh.
    void AtualizaAvisoJobs();

    // True when the user administers at least one API.
    bool VerificaUsuarioAdmin();
    // The audit row of the editor's save, inside its transaction.
    void RegistraGravacao();

    // Colours of the list.
    static constexpr unsigned kCorJobParado = 0xFFAEAE;
    static constexpr unsigned kCorLinhaPar = 0xD4D0C8;
    static constexpr unsigned kCorLinhaImpar = 0xFFFFFF;
    static constexpr unsigned kCorCabecalhoAzul = 0x3A6EA5;
    static constexpr unsigned kCorAviso = 0xFFE08A;
    static constexpr unsigned kCorTextoFalha = 0xB00000;

private:
    void AtualizaBotoesRecurso();
    // Creates this console's editor (also the process-wide one), runs `action` on it and
    // releases it whatever happens.
    template <typename Fn> void ComEditor(Fn action);
    void MontaGrade();
    std::string detalheGravacao_; // what the save changed, from the before-post step
    // The list again, at the same resource when it is still there, and the banner.
    void ReabreLista();
};

// The newest console opened.
extern TF_ConsoleIntegracao* F_ConsoleIntegracao;
