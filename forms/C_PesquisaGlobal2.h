// Lookup dialog with word search: lists the rows of a caller's statement, narrows them
// by a search word on a chosen column, sorts by a column title and returns one value
// of the picked row.
#pragma once

#include "forms/C_PesquisaBase.h"
#include "platform/data/variant.h"

class TF_PesquisaGlobal2 : public TF_PesquisaBase {
public:
    explicit TF_PesquisaGlobal2(QWidget* parent = nullptr);

    int ResultField = 0;
    bool WordSearch = false;
    QWidget* TableForm = nullptr;

    // The value of column ResultField (from 1) of the picked row; null when cancelled.
    data::Variant Open(const std::string& SQL, int ResultField, int DefaultField, int DefaultOperator,
                       pgStyle Style);

    void B_PesquisaClick(QObject* Sender);
    void Localizar1Click(QObject* Sender);
    void FormShow(QObject* Sender);
};

extern TF_PesquisaGlobal2* F_PesquisaGlobal2;
