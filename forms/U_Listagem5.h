// The listing: the default template with a column-header band and a detail band that
// CriaRelatorio fills from the columns of a grid, so any browse form can print what its
// grid shows.
#pragma once

#include "forms/U_Relatorio_Default5.h"
#include "platform/ui/grid.h"

// The grid kinds a browse form may hand over; each prints its columns its own way.
struct cxGridDBTableView {
    ui::DBGrid& grid;
};
struct cxGridDBBandedTableView {
    ui::DBGrid& grid;
};

class TF_Listagem5 : public TF_Relatorio_Default5 {
public:
    TF_Listagem5();

    report::Band* DetailBand1;
    report::Band* ColumnHeaderBand1;

    void CriaRelatorio(ui::DBGrid& Grid);
    void CriaRelatorio(cxGridDBTableView cxGridTV);
    void CriaRelatorio(cxGridDBBandedTableView cxGridBDTV);

    // How far the footer items move when the page turns to landscape.
    static constexpr double kDeslocamentoPaisagem = 328;

private:
    enum class Origem { Grid, TableView, BandedTableView };
    void CriaColunas(ui::DBGrid& grid, Origem origem);
    void AdicionaColuna(const ui::GridColumn& coluna, Origem origem);
};
