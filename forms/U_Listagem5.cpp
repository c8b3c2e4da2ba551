/*
 * Builds a columnar listing from a data grid. The constructor reshapes the inherited header and
 * footer and adds a grey column-header band and a white detail band. Each CriaRelatorio overload
 * goes through CriaColunas, which binds the report to the grid's data set and passes each column
 * to AdicionaColuna. AdicionaColuna lays a bold caption and a data field side by side, left to
 * right, and turns the page to landscape the first time a column passes the portrait width. A
 * column that still does not fit is dropped. Only banded table views skip hidden columns.
 */
#include "forms/U_Listagem5.h"

namespace {

// Numbers always align right. Strings and date-times align right only for the table views, that
// is, any origin other than Grid. Every other type aligns left.
bool alinhaADireita(data::FieldType tipo, bool visaoDevExpress) {
    switch (tipo) {
    case data::FieldType::Float:
    case data::FieldType::Integer:
        return true;
    case data::FieldType::String:
    case data::FieldType::DateTime:
        return visaoDevExpress;
    default:
        return false;
    }
}

} // namespace

TF_Listagem5::TF_Listagem5() {
    using report::BandKind;
    QRBand2->height = 66;
    QRBand4->frameTop = true;
    for (report::Element* e : {QRLabel4, QRLabel5, QRSysData1, QRLabel6, QRSysData2})
        e->top = 4;
    QRLabel5->left = 393;
    QRSysData1->left = 451;
    QRLabel1->top = 40;
    QRImage1->height = 61;
    QRShape2->top = 61;
    QRShape2->enabled = false;

    // These two bands come on top of the header and footer bands already made by the base
    // constructor.
    DetailBand1 = &QuickRep.addBand("DetailBand1", BandKind::Detail, 17);
    DetailBand1->color = Qt::white;
    ColumnHeaderBand1 = &QuickRep.addBand("ColumnHeaderBand1", BandKind::ColumnHeader, 20);
    ColumnHeaderBand1->color = QColor(0xC0, 0xC0, 0xC0);
}

void TF_Listagem5::CriaRelatorio(ui::DBGrid& Grid) {
    CriaColunas(Grid, Origem::Grid);
}

void TF_Listagem5::CriaRelatorio(cxGridDBTableView cxGridTV) {
    CriaColunas(cxGridTV.grid, Origem::TableView);
}

void TF_Listagem5::CriaRelatorio(cxGridDBBandedTableView cxGridBDTV) {
    CriaColunas(cxGridBDTV.grid, Origem::BandedTableView);
}

void TF_Listagem5::CriaColunas(ui::DBGrid& grid, Origem origem) {
    // The data set is stored before the null check. A grid without one therefore leaves the report
    // with a null data set and no columns, and AdicionaColuna, which dereferences it, is never
    // reached.
    QuickRep.dataSet = grid.DataSet();
    if (QuickRep.dataSet == nullptr)
        return;
    for (int i = 0; i < grid.ColumnCount(); ++i) {
        const ui::GridColumn& coluna = grid.Column(i);
        if (origem == Origem::BandedTableView && !coluna.visible)
            continue;
        AdicionaColuna(coluna, origem);
    }
}

void TF_Listagem5::AdicionaColuna(const ui::GridColumn& coluna, Origem origem) {
    data::Query& dataSet = *QuickRep.dataSet;
    // A column bound to no field of the data set prints its caption over empty cells.
    const data::Field* campo = coluna.fieldName.empty() ? nullptr : dataSet.FindField(coluna.fieldName);
    const bool direita = campo != nullptr && alinhaADireita(campo->DataType(), origem != Origem::Grid);
    const Qt::Alignment alinhamento = direita ? Qt::AlignRight : Qt::AlignLeft;

    QString titulo = coluna.title;
    // An empty title is filled from the field's DisplayLabel, or from FieldName when that label is
    // empty. A column marked blankTitle keeps its empty caption anyway.
    if (titulo.isEmpty() && !coluna.blankTitle && campo != nullptr)
        titulo =
            QString::fromStdString(campo->DisplayLabel.empty() ? campo->FieldName() : campo->DisplayLabel);

    // The first column starts at 1. Each later one starts 10 pixels past the header band's
    // rightmost edge: with that edge at 81, the next column starts at 91.
    const double esquerda =
        ColumnHeaderBand1->elements().empty() ? 1 : ColumnHeaderBand1->rightmostEdge() + 10;
    report::Element rotulo =
        QuickRep.element(coluna.name, report::ElementKind::Label, esquerda, 2, coluna.width, 17);
    rotulo.caption = titulo;
    rotulo.font.setBold(true);
    rotulo.alignment = alinhamento;
    report::Element* label = &ColumnHeaderBand1->add(std::move(rotulo));

    // The detail field copies the caption's left and width, so each value prints under its own
    // header.
    report::Element texto =
        QuickRep.element(coluna.name, report::ElementKind::DataField, label->left, 0, label->width, 17);
    texto.dataField = coluna.fieldName;
    texto.alignment = alinhamento;
    report::Element* dado = &DetailBand1->add(std::move(texto));

    const double direitaDoTexto = dado->left + dado->width;
    // The switch happens once, only from portrait. The date and page items then move right by 328,
    // so QRLabel5 goes from 393 to 721.
    if (QuickRep.bandWidth() < direitaDoTexto && QuickRep.orientation == report::Orientation::Portrait) {
        QuickRep.orientation = report::Orientation::Landscape;
        for (report::Element* e : {QRLabel5, QRSysData1, QRLabel6, QRSysData2})
            e->left += kDeslocamentoPaisagem;
    }
    // The width is read again after any turn to landscape. A column that overflows even then is
    // removed from both bands.
    if (QuickRep.bandWidth() < direitaDoTexto) {
        ColumnHeaderBand1->remove(label);
        DetailBand1->remove(dado);
    }
}
