// The base of record editors: a modal window that edits one row of a list window's
// main query, saves it in one database transaction, asks before losing changes and
// opens read-only for a session without the update permission.
#pragma once

#include "platform/data/query.h"
#include "platform/ui/controls.h"
#include "platform/ui/form.h"
#include "platform/ui/grid.h"
#include "platform/ui/language.h"

#include <QPointer>
#include <QVBoxLayout>

#include <array>
#include <functional>
#include <string>

struct TSavedObject {
    QObject* SavedObject = nullptr;
    std::string SavedClass;
    bool Enabled = false;
    bool ReadOnly = false;
    ui::NotifyEvent OnShow;
    ui::NotifyEvent OnEnter;
    ui::NotifyEvent OnExit;
    std::function<void(QObject*, int&)> OnKeyDown;
};

class TF_DetailGrid5 : public ui::Form {
public:
    explicit TF_DetailGrid5(QWidget* parent = nullptr);
    ~TF_DetailGrid5() override;

    ui::PopupMenu* PopupMenu1;
    ui::MenuItem *Novo1, *Grava1, *Sair1;
    QAction* N1;
    ui::PopupMenu* PopupMenu2;
    ui::MenuItem *Adiciona1, *Modifica1, *Exclui1;
    ui::ToolbarStrip* Panel_ToolBar;
    QWidget* Panel_TopToolBar;
    QWidget* ToolBar1;
    QFrame* Bevel_Panel;
    ui::SpeedButton *B_Novo, *B_Grava, *B_Sair;
    QWidget *Template_Separator1, *Template_Separator2;
    ui::Translator* siLang_F_DetailGrid5;
    std::string LogKeran;
    std::array<TSavedObject, 513> SavedObjects;
    int SavedObjectsCount = 0;
    bool SaveObjectsNow = false;
    data::Query* MainTable = nullptr;
    int ButtonResult = ui::mrNone;
    // The control a subclass chose for the focus when the window shows.
    QPointer<QWidget> FirstTabField;
    std::function<void(bool)> OnCommit;
    std::function<void()> OnCancel;
    bool NO_Insert = false, NO_Update = false, NO_Delete = false;

    // Below the toolbar: where subclasses put their controls.
    QVBoxLayout* ClientLayout;

    void NovoRegistro(data::Query& Query);
    void AlteraRegistro(data::Query& Query);
    void ConsultaRegistro(data::Query& Query);
    void ExcluiRegistro(data::Query& Query, bool Pergunta, int Retorno);

    void Novo();
    void Altera();
    void Grava();
    void Cancela();
    void ExecutaOnExit();

    void B_NovoClick(QObject* Sender);
    void B_GravaClick(QObject* Sender);
    void B_SairClick(QObject* Sender);
    void Novo1Click(QObject* Sender);
    void Grava1Click(QObject* Sender);
    void Sair1Click(QObject* Sender);
    void FormCreate(QObject* Sender);
    void FormShow(QObject* Sender);
    void FormActivate(QObject* Sender);
    void FormClose(QObject* Sender, ui::CloseAction& Action);
    void FormKeyPress(QObject* Sender, QChar& Key);
    void CliqueTitulo(ui::DBGrid& grid, int column);

private:
    void restauraObjetos();
    void cancelaSeEditando();
};
