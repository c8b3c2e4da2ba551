/*
 * Builds the console's statements from the shared texts and runs its small permission and state
 * checks. Each check uses a fresh query on "Data_Base" that is opened and read at once. The list
 * statement is the list text with the health lines spliced in.
 */
#include "console/ConsultasConsole.h"

#include "console/TextosConsole.h"

namespace console {

void TextoMainTable(data::Query& mainTable) {
    std::vector<std::string> linhas = textos::MainTable;
    // Inserting at position 1 puts the health subqueries right after "select
    // r.id_integracao_recurso,". Because each of their lines ends with a comma, they sit among the
    // select columns, before "r.id_integracao_api,".
    linhas.insert(linhas.begin() + 1, textos::SaudeRecurso.begin(), textos::SaudeRecurso.end());
    mainTable.SQL().Assign(linhas);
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

bool UsuarioAdministraApi(const data::Variant& idIntegracaoApi) {
    // A null API counts as not administered, and the database is not asked.
    if (idIntegracaoApi.IsNull())
        return false;
    data::Query q("Data_Base");
    q.SQL().Add(" select count(1) api ");
    q.SQL().Add("   from keran_mat.Integracao_Usuario u ");
    q.SQL().Add("  where u.Username = user ");
    q.SQL().Add("    and u.admin = 1 ");
    q.SQL().Add("    and u.Id_Integracao_Api = :id_integracao_api ");
    q.ParamByName("id_integracao_api").SetAsFloat(idIntegracaoApi.AsFloat());
    q.Open();
    return q.FieldByName("API").AsFloat() > 0;
}

EstadoRecurso LeEstadoRecurso(const data::Variant& idIntegracaoRecurso) {
    data::Query q("Data_Base");
    q.SQL().Add("select r.ponteiro_integracao, r.ultima_mensagem");
    q.SQL().Add("  from keran_mat.integracao_recurso r");
    q.SQL().Add(" where r.id_integracao_recurso = :id_integracao_recurso");
    q.ParamByName("id_integracao_recurso").SetValue(idIntegracaoRecurso);
    q.Open();
    // An id with no row, such as a resource already deleted, yields existe false and two null
    // variants.
    if (q.IsEmpty())
        return {};
    return {true, q.FieldByName("PONTEIRO_INTEGRACAO").AsVariant(),
            q.FieldByName("ULTIMA_MENSAGEM").AsVariant()};
}

bool RecursoTemLog(const data::Field& idIntegracaoRecurso) {
    data::Query q("Data_Base");
    q.SQL().Assign(textos::RecursoTemLog(idIntegracaoRecurso.AsString()));
    q.Open();
    // Any returned row counts as having a log, since the statement only selects the constant 1.
    return !q.IsEmpty();
}

} // namespace console
