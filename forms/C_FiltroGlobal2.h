// The criteria filter dialog of the browse form: the user builds rows of connector,
// field, operator and values over the fields of the main query; on OK they become the
// WHERE section of the main query's statement, between its section markers, with every
// value bound as a parameter of its own. The new statement is tried on a copy with an
// always-false condition before the main query is reopened with it.
#pragma once

#include "platform/data/data_source.h"
#include "platform/data/query.h"
#include "platform/data/update_sql.h"
#include "platform/data/variant.h"
#include "platform/ui/controls.h"
#include "platform/ui/dbcontrols.h"
#include "platform/ui/form.h"
#include "platform/ui/rows_editor.h"

#include <QLabel>

#include <functional>
#include <optional>
#include <string>
#include <vector>

// The messages of a rejected filter.
inline constexpr const char* kErroCriterio = "Erro no Critério de Seleção!";
inline constexpr const char* kDataInvalida = "Data Inválida!\n\rFormato válido : DD/MM/AAAA";

// One criteria row as the user left it.
struct CriterioFiltro {
    std::string conector, campo, operador, valor1, valor2;
};

// A value the filter binds, under a name of its own.
struct ParametroFiltro {
    std::string nome;
    data::Variant valor;
    bool operator==(const ParametroFiltro&) const = default;
};

// The WHERE section built from the rows: its lines (marker, "WHERE ", one condition per
// row) and the parameters they name, in order.
struct ClausulaFiltro {
    std::vector<std::string> linhas;
    std::vector<ParametroFiltro> parametros;
    // The section as text, one line after another, then "name=value" per parameter:
    // what a reader compares in a test.
    std::string ToString() const;
};

// What stops a filter before anything runs.
enum class FalhaFiltro { DataInvalida, OperadorDesconhecido };

// Builds the section. `tipoDoCampo` gives the class of a main query field by name
// (Unknown when there is none). The parameter names begin with `prefixo` and a number.
// A value that does not read as a date for a date field gives DataInvalida.
struct ResultadoClausula {
    std::optional<ClausulaFiltro> clausula;
    FalhaFiltro falha = FalhaFiltro::DataInvalida;
};
ResultadoClausula MontaClausula(const std::vector<CriterioFiltro>& criterios,
                                const std::function<data::FieldType(const std::string&)>& tipoDoCampo,
                                const std::string& prefixo);

// A parameter prefix that no name of `existentes` begins with.
std::string PrefixoParametros(const std::vector<std::string>& existentes);

struct TF_FiltroGlobal2_Data {
    TF_FiltroGlobal2_Data();
    data::Query Q_Criterio;
    data::UpdateSQL Upd_Criterio;
    data::DataSource DS_Criterio;
    data::Query QryTeste;
};

class TF_FiltroGlobal2 : private TF_FiltroGlobal2_Data, public ui::Form {
public:
    explicit TF_FiltroGlobal2(QWidget* parent = nullptr);
    ~TF_FiltroGlobal2() override;

    using TF_FiltroGlobal2_Data::DS_Criterio;
    using TF_FiltroGlobal2_Data::Q_Criterio;
    using TF_FiltroGlobal2_Data::QryTeste;
    using TF_FiltroGlobal2_Data::Upd_Criterio;

    QWidget* Panel1;
    ui::DBCtrlGrid* DBCtrlGrid1;
    ui::DBComboBox* DBComboBox1; // field
    ui::DBComboBox* DBComboBox2; // operator
    ui::DBEdit* DBEdit1;         // first value
    ui::DBEdit* DBEdit2;         // second value
    ui::DBComboBox* DBComboBox3; // connector
    QWidget* Panel2;
    QLabel *Label5, *Label1, *Label2, *Label3;
    ui::DBNavigator* DBNavigator1;
    ui::ToolbarStrip* Panel_ToolBar;
    QFrame* Bevel_Panel;
    QWidget* Panel_TopToolBar;
    QWidget* ToolBar1;
    ui::SpeedButton *B_OK, *B_Cancela;

    std::vector<data::Variant> ParametersValues;
    std::string CampoDefault;
    bool OK = false;

    // Runs the dialog over `main` and applies its rows when the user confirms.
    void Filtro(data::Query& main);

    void B_OK1Click(QObject* Sender);
    void B_Cancela1Click(QObject* Sender);
    void Q_CriterioAfterInsert(data::Query& DataSet);
    void DBEdit1Click(QObject* Sender);
    void DBEdit2Click(QObject* Sender);
    void DBComboBox2Change(QObject* Sender);

private:
    bool TestaCriterio(data::Query& candidata);
    std::vector<CriterioFiltro> LeCriterios();
    // Gives a query the main query's saved parameter values and the filter's own.
    void DaParametros(data::Query& query) const;

    std::vector<std::string> nomesParametros_; // of the saved values, in order
    std::vector<ParametroFiltro> parametrosFiltro_;
    bool temCriterios_ = false;
};

// The operator words of the field list, in the order the list shows them.
const QStringList& PalavrasOperador();
