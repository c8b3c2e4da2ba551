// Lookup dialog, grid variant: as the word-search dialog, plus an initial order,
// hidden row-id columns and the automatic pick of a single match.
#pragma once

#include "forms/C_PesquisaBase.h"
#include "platform/data/variant.h"

class TF_PesquisaGlobal5 : public TF_PesquisaBase {
public:
    explicit TF_PesquisaGlobal5(QWidget* parent = nullptr);

    int ResultField = 0;
    bool WordSearch = false;
    QWidget* TableForm = nullptr;
    ui::SpeedButton* B_Localiza; // the search button of this member
    int Tag = 0;                 // 1 while the search panel is shown

    data::Variant Open(const std::string& SQL, int ResultField, int DefaultField, int DefaultOperator,
                       pgStyle Style, const std::string& OrderField);

    void B_LocalizaClick(QObject* Sender);
    void Localizar1Click(QObject* Sender);
    void Word_SearchChange(QObject* Sender);
    void QueryAfterOpen(data::Query& DataSet);
    void FormShow(QObject* Sender);
    void B_SairClick(QObject* Sender);
    void B_SairClick2(QObject* Sender);

protected:
    // Runs the search; with exactly one row found, picks it when `pick`.
    void Pesquisa(bool pick);
};

extern TF_PesquisaGlobal5* F_PesquisaGlobal5;
