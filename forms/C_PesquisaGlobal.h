// The first lookup dialog: the caller prepares the query with a WordSearch parameter;
// the dialog sets that parameter from the typed word and match mode, sorts by a
// column title (toggling the direction) and returns the picked row.
#pragma once

#include "forms/C_PesquisaBase.h"
#include "platform/data/variant.h"

#include <QLabel>

#include <vector>

class TF_PesquisaGlobal : public TF_PesquisaBase {
public:
    explicit TF_PesquisaGlobal(QWidget* parent = nullptr);

    int ResultField = 1;
    bool WordSearch = false;
    QLabel* Label1;
    QRadioButton *RadioConteudo, *RadioIniciado, *RadioFinalizado;
    std::vector<data::Variant> Results;

    data::Variant Open();
    data::Variant GetResults(int position) const;

    void B_PesquisaClick(QObject* Sender);
    void Localizar1Click(QObject* Sender);
    void FormShow(QObject* Sender);
    void OrdenaGridPorTitulo(ui::DBGrid& grid, int column);
};

extern TF_PesquisaGlobal* F_PesquisaGlobal;
