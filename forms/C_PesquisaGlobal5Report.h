// Multi-select lookup dialog: driven by a parameter record, lists the rows of the
// caller's statement in a grid with a selection column, an active/inactive filter and
// buttons to mark rows; returns the values of the picked rows.
#pragma once

#include "forms/C_PesquisaBase.h"
#include "platform/data/variant.h"

#include <QCheckBox>

#include <optional>
#include <string>
#include <vector>

struct TParametrosPesquisa {
    std::string Sql;
    data::Variant ResultField = 1;
    data::Variant DefaultField = 2;
    data::Variant DefaultOperator = 3;
    std::string nomeCampoAtivo;
    pgStyle Style = pgWordSearch;
    bool utilizaMultiplasSelecao = false;
};

class TF_PesquisaGlobal5Report : public TF_PesquisaBase {
public:
    explicit TF_PesquisaGlobal5Report(QWidget* parent = nullptr);

    TParametrosPesquisa parametrosPesquisa;
    ui::SpeedButton* B_Localiza;
    ui::DBGrid* cxGrid1DBTableView1; // the grid (DBGrid1)
    QWidget *Panel3, *Panel4, *Panel5;
    QWidget* pnlAtivo;
    QCheckBox *chkAtivos, *chkInativos;
    QWidget* pnlMultiplasSelecao;
    ui::SpeedButton *b_SelecionarTodos, *b_DesmarcarTodos, *b_InverterSelecao;
    int Tag = 1;

    // The picked values as texts; none when cancelled or when the dialog failed.
    std::optional<std::vector<std::string>> Open();
    void ReiniciaParametros();
    void MontaSQL();

    void B_LocalizaClick(QObject* Sender);
    void Localizar1Click(QObject* Sender);
    void Word_SearchChange(QObject* Sender);
    void cxGrid1DBTableView1TitleClick(ui::DBGrid& Sender, int column);
    void chkAtivosClick(QObject* Sender);
    void b_SelecionarTodosClick(QObject* Sender);
    void b_DesmarcarTodosClick(QObject* Sender);
    void b_InverterSelecaoClick(QObject* Sender);
    void cxGrid1DBTableView1DblClick(QObject* Sender);
    void FormShow(QObject* Sender);
    void FormClose(QObject* Sender, ui::CloseAction& Action);
    void cxGrid1DBTableView1CustomDrawCell(ui::DBGrid& grid, int row, int column, bool selected,
                                           ui::CellStyle& style);

private:
    void ligaColunas();
    void marcaTodos(int mode); // 1 mark, 0 unmark, -1 invert
    std::vector<std::string> resultado();
    bool mostrando_ = false;
};

extern TF_PesquisaGlobal5Report* F_PesquisaGlobal5Report;
