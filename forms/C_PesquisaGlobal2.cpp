/*
 * Puts the word-search lookup dialog on the shared lookup base. Open wraps the caller's statement,
 * opens the query and shows the search panel, then returns one column of the current row when the
 * dialog closes with OK. A scope guard closes the query on every way out of Open, exceptions
 * included.
 */
#include "forms/C_PesquisaGlobal2.h"

#include "engine/scope_exit.h"

TF_PesquisaGlobal2* F_PesquisaGlobal2 = nullptr;

TF_PesquisaGlobal2::TF_PesquisaGlobal2(QWidget* parent)
    : TF_PesquisaBase(parent, {"Contendo", "Iniciado", "Finalizado", "=", "<", "<=", ">", ">=", "<>"}) {
    setObjectName("F_PesquisaGlobal2");
    SetClientSize(705, 440, false);
    Panel1->setFixedHeight(51);
    B_Pesquisa->OnClick = ui::method(this, &TF_PesquisaGlobal2::B_PesquisaClick);
    Localizar1->OnClick = ui::method(this, &TF_PesquisaGlobal2::Localizar1Click);
    OnShow = ui::method(this, &TF_PesquisaGlobal2::FormShow);
}

data::Variant TF_PesquisaGlobal2::Open(const std::string& SQL, int ResultField, int DefaultField,
                                       int DefaultOperator, pgStyle Style) {
    Envolve(forms::textos::PesquisaEnvolvida(SQL));
    // The guard is created before Open, so a throwing Open or ShowModal still closes the query.
    // The returned value is read before the guard runs, because a return expression is evaluated
    // before local destructors.
    auto fecha = kdb::ScopeExit([this] { Query.Close(); });
    Query.Open();
    MostraPesquisa(B_Pesquisa, Style == pgWordSearch, DefaultField, DefaultOperator);
    // ResultField counts from 1. With ResultField 2 and a four-column query, Fields(1) is
    // returned. The values 0 and 5 give a null Variant, as do Cancel and a closed or empty query.
    if (ShowModal() == ui::mrOk && Query.Active() && !Query.IsEmpty() && ResultField >= 1 &&
        ResultField <= Query.FieldCount())
        return Query.Fields(ResultField - 1).AsVariant();
    return {};
}

void TF_PesquisaGlobal2::B_PesquisaClick(QObject*) {
    // The wait cursor lasts only for this method's scope, which is while the search line is
    // applied.
    ui::WaitCursor wait;
    AplicaLinhaPesquisa();
}

void TF_PesquisaGlobal2::Localizar1Click(QObject* Sender) {
    B_PesquisaClick(Sender);
    DBGrid1->setFocus(Qt::OtherFocusReason);
}

void TF_PesquisaGlobal2::FormShow(QObject*) {
    // isVisibleTo(this) judges visibility relative to the dialog, so the check holds while the
    // window is only being shown.
    if (Word_Search->isVisibleTo(this) && Word_Search->isEnabled())
        Word_Search->setFocus(Qt::OtherFocusReason);
}
