// The audit trail window: who changed what in the integration console, and how it
// ended, by period and optionally by user. Read only: audit rows are never changed.
#pragma once

#include "forms/C_Form5.h"
#include "platform/data/data_source.h"
#include "platform/data/query.h"
#include "platform/ui/controls.h"
#include "platform/ui/grid.h"

#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

// The query and its source; constructed before the window and destroyed after it, so
// the grid is gone before the source it follows.
struct TF_ConsoleIntegracaoAuditoria_Data {
    data::Query Q_Auditoria{"Data_Base"};
    data::DataSource DS_Auditoria{&Q_Auditoria};
};

class TF_ConsoleIntegracaoAuditoria : private TF_ConsoleIntegracaoAuditoria_Data, public TF_Single_Form5 {
public:
    using TF_ConsoleIntegracaoAuditoria_Data::DS_Auditoria;
    using TF_ConsoleIntegracaoAuditoria_Data::Q_Auditoria;

    explicit TF_ConsoleIntegracaoAuditoria(QWidget* parent = nullptr);

    ui::SpeedButton* B_Localiza;
    QWidget* pnFiltro;
    QLabel* lblPeriodo;
    QDateEdit* edtDataInicial;
    QLabel* lblAte;
    QDateEdit* edtDataFinal;
    QLabel* lblUsuario;
    QLineEdit* edtUsuario;
    ui::DBGrid* view_Auditoria;

    void FormShow(QObject* Sender);
    // Lists the rows of the chosen days (both included), of the typed user or of all.
    void B_LocalizaClick(QObject* Sender);
    void view_AuditoriaCustomDrawCell(ui::DBGrid& Sender, int row, int column, bool selected,
                                      ui::CellStyle& style);

    static constexpr unsigned kCorFalha = 0xFFD6D6;
};
