// The resource editor: one integration resource of the console, created or changed in
// place on the console's current row. Saving runs the console's before-post handler,
// which keeps the resource's job in step.
#pragma once

#include "forms/C_DetailGrid5.h"
#include "platform/ui/controls.h"
#include "platform/ui/dbcontrols.h"

#include <QLabel>

class TF_ConsoleIntegracao;

class TF_ConsoleIntegracaoDetalhe : public TF_DetailGrid5 {
public:
    // `console` is the console whose row this editor edits (the newest console when
    // none is given).
    explicit TF_ConsoleIntegracaoDetalhe(TF_ConsoleIntegracao* console = nullptr, QWidget* parent = nullptr);
    ~TF_ConsoleIntegracaoDetalhe() override;

    QLabel* Label6;
    ui::DBText* DBText1;
    QLabel* Label2;
    ui::DBEdit* DBE_API;
    ui::SpeedButton* b_api;
    ui::DBText* DBT_API;
    QLabel* lblRecurso;
    ui::DBEdit* DBE_Recurso;
    QLabel* Label3;
    ui::DBComboBox* DBC_Consumo;
    QLabel* Label8;
    ui::DBComboBox* DBC_Metodo;
    QLabel* Label4;
    ui::DBEdit* DBE_StoredProcedure;
    QLabel* Label5;
    ui::DBEdit* DBE_Frequencia;
    QLabel* Label1;
    QLabel* Label7;
    ui::DBEdit* DBE_Ponteiro;
    ui::DBCheckBox* cb_resolve;
    ui::DBCheckBox* cbCargaInicial;
    ui::DBCheckBox* cxGravarLogSubItem;

    // Whether the user administers at least one API; set when the window is shown.
    bool UsuarioAdm = false;

    void FormShow(QObject* Sender);
    void FormActivate(QObject* Sender);
    void b_apiClick(QObject* Sender);
    void DBE_APIKeyDown(QObject* Sender, int& Key);
    void DBE_APIExit(QObject* Sender);
    // The base's saves; a save that fails leaves its audit row.
    void B_GravaClick(QObject* Sender);
    void B_NovoClick(QObject* Sender);

    TF_ConsoleIntegracao* Console() const { return console_; }

private:
    TF_ConsoleIntegracao* console_;
};

// The editor open now, or none.
extern TF_ConsoleIntegracaoDetalhe* F_ConsoleIntegracaoDetalhe;
