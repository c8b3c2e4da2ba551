#include "console/ConsultasConsole.h"

#include "console/TextosConsole.h"

namespace console {

void TextoMainTable(data::Query& mainTable) {
    mainTable.SQL().Assign(textos::MainTable);
    mainTable.ParamByName("ID_INTEGRACAO_API").SetDataType(data::FieldType::Float);
}

void TextoUpdMainTable(data::UpdateSQL& upd) {
    upd.ModifySQL.Assign(textos::ModifySQL);
    upd.InsertSQL.Assign(textos::InsertSQL);
    upd.DeleteSQL.Assign(textos::DeleteSQL);
}

void TextoFiltro(data::Query& filtro) {
    filtro.SQL().Assign(textos::Filtro);
}

bool UsuarioAdministraApi() {
    data::Query q("Data_Base");
    q.SQL().Assign(textos::VerificaAdmin);
    q.Open();
    return q.FieldByName("API").AsFloat() > 0;
}

bool RecursoTemLog(const data::Field& idIntegracaoRecurso) {
    data::Query q("Data_Base");
    q.SQL().Assign(textos::RecursoTemLog(idIntegracaoRecurso.AsString()));
    q.Open();
    return !q.IsEmpty();
}

} // namespace console
