// The accounting inconsistencies the database recorded when an automatic accounting
// entry failed: a simple form with a grid of the inconsistency table.
#pragma once

#include "forms/C_Form5.h"
#include "platform/data/data_source.h"
#include "platform/data/query.h"
#include "platform/report/report.h"
#include "platform/ui/controls.h"
#include "platform/ui/grid.h"

#include <QLabel>
#include <QPointer>

#include <memory>
#include <string>

class TF_ProcessarContabilizacaoInconsistencia : public TF_Single_Form5 {
public:
    explicit TF_ProcessarContabilizacaoInconsistencia(QWidget* parent = nullptr);
    ~TF_ProcessarContabilizacaoInconsistencia() override;

    std::unique_ptr<data::DataSource> DS_Inconsistencia;
    std::unique_ptr<data::Query> Q_Inconsistencia;
    QWidget* ToolButton1;
    ui::SpeedButton* B_Imprime;
    ui::DBGrid* cxGrid1DBTableView1;
    // The grid's footer row: the count of CODIGO_EMPRESA under the "Empresa" column.
    QLabel* cxGrid1Footer;
    // The printout, in millimetres, over the rows of Q_Inconsistencia.
    std::unique_ptr<report::Report> Relatorio;
    report::Element* pplbEmpresa;
    report::Element* pplbPeriodo;
    std::string sEmpresaContabil;
    std::string sPeriodoContabil;

    void FormCreate(QObject* Sender);
    void FormShow(QObject* Sender);
    void B_ImprimeClick(QObject* Sender);
    void RelatorioBeforePrint();

    // The footer's text: "Total:" and the row count with thousands separators.
    QString TextoRodape() const;
    static QString FormataTotal(long long count);

private:
    void AtualizaRodape();
    void CriaRelatorio();
    int subscription_ = 0;
};

extern QPointer<TF_ProcessarContabilizacaoInconsistencia> F_ProcessarContabilizacaoInconsistencia;
