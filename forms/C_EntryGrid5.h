// The base of list windows: the rows of one main query, a toolbar to create, change,
// delete, find, filter and print rows, the session's permissions, the enabling of the
// buttons and sorting by a column title.
#pragma once

#include "forms/TextosForms.h"
#include "platform/data/data_source.h"
#include "platform/data/query.h"
#include "platform/data/update_sql.h"
#include "platform/ui/controls.h"
#include "platform/ui/form.h"
#include "platform/ui/grid.h"
#include "platform/ui/language.h"

#include <QVBoxLayout>

#include <string>

class TF_FiltroGlobal2;

// The section markers a framework statement may hold.
inline constexpr const char* kClausulaWhere = forms::textos::ClausulaWhere;
inline constexpr const char* kClausulaOrderBy = forms::textos::ClausulaOrderBy;

// "ORDER BY " target of a field name: in double quotes, a quote inside doubled.
std::string NomeCampoEntreAspas(const std::string& fieldName);

// Data members live in a base constructed before the window, so the window's controls
// are gone before the data sources they follow.
struct TF_EntryGrid5_Data {
    TF_EntryGrid5_Data();
    data::Query MainTable;
    data::UpdateSQL UPD_MainTable;
    data::DataSource DS_MainTable;
    data::Query Q_Criterio_Filtro2;
    data::UpdateSQL Upd_Criterio;
};

class TF_EntryGrid5 : private TF_EntryGrid5_Data, public ui::Form {
public:
    explicit TF_EntryGrid5(QWidget* parent = nullptr);
    ~TF_EntryGrid5() override;

    using TF_EntryGrid5_Data::DS_MainTable;
    using TF_EntryGrid5_Data::MainTable;
    using TF_EntryGrid5_Data::Q_Criterio_Filtro2;
    using TF_EntryGrid5_Data::Upd_Criterio;
    using TF_EntryGrid5_Data::UPD_MainTable;

    ui::PopupMenu* PopupMenu1;
    ui::MenuItem *Novo1, *Altera1, *Exclui1, *Filtro1, *Imprime1, *Sair1;
    QAction *N1, *N2;
    QWidget* Template_Panel1;
    ui::ToolbarStrip* Panel_ToolBar;
    QWidget* Panel_TopToolBar;
    QWidget* ToolBar1;
    QFrame* Bevel_Panel;
    ui::SpeedButton *B_Novo, *B_Altera, *B_Exclui, *B_Localiza, *B_Pesquisa_Principal, *B_Filtro, *B_Print,
        *B_Sair;
    QWidget *Template_Separator1, *Template_Separator2, *Template_Separator3;
    ui::Translator* siLang_F_EntryGrid5;
    TF_FiltroGlobal2* F_FiltroGlobal2 = nullptr; // while the filter runs
    bool NO_Insert = false, NO_Update = false, NO_Delete = false;
    QObject* Report = nullptr;
    ui::DBGrid* Grid = nullptr;
    ui::DBGrid* cxGridTV = nullptr;
    ui::DBGrid* cxGridBandTV = nullptr;
    void* ReportFields = nullptr;
    std::string Log_Keran;

    // Below the toolbar: where subclasses put their grid and controls.
    QVBoxLayout* ClientLayout;

    void FormCreate(QObject* Sender);
    void FormShow(QObject* Sender);
    void FormClose(QObject* Sender, ui::CloseAction& Action);
    void FormDestroy(QObject* Sender);
    void FormKeyPress(QObject* Sender, QChar& Key);
    void B_SairClick(QObject* Sender);
    void Novo1Click(QObject* Sender);
    void Altera1Click(QObject* Sender);
    void Exclui1Click(QObject* Sender);
    void Filtro1Click(QObject* Sender);
    void Imprime1Click(QObject* Sender);
    void Sair1Click(QObject* Sender);
    void B_AlteraClick(QObject* Sender);
    void B_ExcluiClick(QObject* Sender);
    void B_LocalizaClick(QObject* Sender);
    void B_FiltroClick(QObject* Sender);
    void B_PrintClick(QObject* Sender);
    void MainTableAfterOpen(data::Query& DataSet);
    void MainTableAfterPost(data::Query& DataSet);
    void MainTableAfterDelete(data::Query& DataSet);
    void Ativa_Desativa_Botoes();
    void CliqueTitulo(ui::DBGrid& grid, int column);
    void CliqueTituloCxGrid(ui::DBGrid& view, int column);
    // Empties `target` and appends the rows of `source`, field by field in position.
    void CopiaCriterios(data::Query& target, data::Query& source);
};

// Rewrites the ordering section of a framework statement to order by one field and
// reopens the query. The field name is taken by value: closing the query drops a grid's
// default columns, and with them a name read from one. With `whereOnlyWithoutOrder` the WHERE marker is added
// only when no ORDER BY marker was found, else only when the statement has none. The name is a copy: closing
// the query drops a grid's default columns, and a name read from one.
void OrdenaPorCampo(data::Query& query, std::string fieldName, const std::string& direction,
                    bool whereOnlyWithoutOrder);

// Reads the session's insert, update and delete permissions: each is true exactly when
// the session package returns 1 for it.
void LePermissoes(bool& noInsert, bool& noUpdate, bool& noDelete);
