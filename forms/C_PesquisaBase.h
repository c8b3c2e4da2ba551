// What the lookup dialogs share: the toolbar with OK and Cancela, the search panel
// (field, operator, word, case mode), the read-only grid over the dialog's query, the
// statement wrapping with section markers, the search line with its value bound as a
// parameter, sorting by a column title, and the keys that pick or cancel.
#pragma once

#include "forms/TextosForms.h"
#include "platform/data/data_source.h"
#include "platform/data/query.h"
#include "platform/data/update_sql.h"
#include "platform/ui/controls.h"
#include "platform/ui/form.h"
#include "platform/ui/grid.h"

#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include <string>
#include <vector>

// Search style of a lookup dialog.
enum pgStyle { pgSingle = 0, pgWordSearch = 1 };

// The parameter a search line compares with.
inline constexpr const char* kParametroPesquisa = "VALOR_PESQUISA";

struct TF_PesquisaBase_Data {
    TF_PesquisaBase_Data();
    data::Query Query;
    data::DataSource DataSource1;
    data::UpdateSQL UPD_Query;
};

class TF_PesquisaBase : protected TF_PesquisaBase_Data, public ui::Form {
public:
    using TF_PesquisaBase_Data::DataSource1;
    using TF_PesquisaBase_Data::Query;

    TF_PesquisaBase(QWidget* parent, const QStringList& operators);
    ~TF_PesquisaBase() override;

    ui::ToolbarStrip* Panel_ToolBar;
    QWidget* Panel_TopToolBar;
    QWidget* ToolBar1;
    QFrame* Bevel_Panel;
    ui::SpeedButton *B_OK, *B_Cancela, *B_Tabela;
    QWidget* ToolButton1;
    QWidget* Panel1;
    ui::DBGrid* DBGrid1;
    ui::PopupMenu* PopupMenu1;
    ui::MenuItem *Pesquisar1, *OK1, *Cancela1;
    QAction* N1;
    QComboBox* ComboBox1;
    QComboBox* ComboBox2;
    QLineEdit* Word_Search;
    QRadioButton *RadioMinuscula, *RadioMaiuscula, *RadioIdentico;
    ui::SpeedButton* B_Pesquisa; // the search button (B_Localiza in some members)
    ui::PopupMenu* PopupMenu2;
    ui::MenuItem* Localizar1;
    QHBoxLayout* PanelLayout;

    // The comparison of a search line: the SQL operator and the parameter reference;
    // the value to compare is kept for binding.
    std::string Predicado(const std::string& operador, const std::string& valor);
    const std::string& ValorPredicado() const { return valorPredicado_; }

    void B_OKClick(QObject* Sender);
    void B_CancelaClick(QObject* Sender);
    void OK1Click(QObject* Sender);
    void Cancela1Click(QObject* Sender);
    void Pesquisar1Click(QObject* Sender);
    void DBGrid1DblClick(QObject* Sender);
    void DBGrid1TitleClick(ui::DBGrid& grid, int column);

protected:
    // Puts the wrapped statement (forms::textos::PesquisaEnvolvida and its kin) in place.
    void Envolve(const std::vector<std::string>& lines);
    // Replaces the search line after the WHERE marker and binds its value.
    void AplicaLinhaPesquisa();
    // The field names of the query, for the field list.
    QStringList NomesCampos() const;
    // Shows or hides the word search: its button, panel and menu item. Shown, the field
    // list holds the query's fields and both lists start on the given entries (from 1).
    void MostraPesquisa(QWidget* botao, bool mostra, int campo, int operador);

private:
    std::string valorPredicado_;
};
