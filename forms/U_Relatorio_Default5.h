// The default report template: an A4 page whose header carries the company logo and
// the report title, and whose footer carries the product line, the emission date-time
// and the page number. Concrete reports derive from it and add their bands.
#pragma once

#include "platform/report/report.h"

class TF_Relatorio_Default5 {
public:
    TF_Relatorio_Default5();
    virtual ~TF_Relatorio_Default5();
    TF_Relatorio_Default5(const TF_Relatorio_Default5&) = delete;
    TF_Relatorio_Default5& operator=(const TF_Relatorio_Default5&) = delete;

    report::Report QuickRep;
    report::Band* QRBand2; // page header
    report::Band* QRBand4; // page footer
    report::Element *QRLabel4, *QRLabel5, *QRSysData1, *QRLabel6, *QRSysData2, *QRLabel1, *QRImage1,
        *QRShape2, *ShapeRodape;

    void QuickRepBeforePrint();
    void QRBand2BeforePrint();

    // Shows the preview; returns when the user closes it.
    int Preview() { return QuickRep.preview(); }

private:
    void CarregaLogotipo();
};
