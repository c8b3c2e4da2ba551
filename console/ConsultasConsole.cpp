#include "console/ConsultasConsole.h"

namespace console {

void TextoMainTable(data::Query& mainTable) {
    data::StringList& s = mainTable.SQL();
    s.BeginUpdate();
    s.Clear();
    s.Add("select r.id_integracao_recurso,");
    s.Add("       r.id_integracao_api,");
    s.Add("       r.nome_recurso,");
    s.Add("       r.stored_procedure,");
    s.Add("       r.forma_consumo,");
    s.Add("       r.metodo,");
    s.Add("       decode(r.forma_consumo, 'P', 'Stored Procedure', 'R', 'API REST', 'S', 'SOAP', '-') "
          "forma_consumo_descricao,");
    s.Add("       decode(r.metodo, 'T', 'Intervalo de Tempo', 'D', 'Sob Demanda', '-') metodo_descricao,");
    s.Add("       r.frequencia,");
    s.Add("       r.id_job,");
    s.Add("       substr(r.ponteiro_integracao,1,19) ponteiro_integracao,");
    s.Add("       r.ultima_mensagem,");
    s.Add("       r.resolve_automatico,");
    s.Add("       r.carga_inicial,");
    s.Add("       a.nome nome_api,");
    s.Add("       decode(r.forma_consumo, 'R', a.Url||r.stored_procedure, a.Url) Url,");
    s.Add("       a.Usuario,");
    s.Add("       a.Senha,");
    s.Add("       0 Selecionado,");
    s.Add("       j.last_date,");
    s.Add("       j.next_date,");
    s.Add("       nvl(j.broken, 'N') broken,");
    s.Add("       u.admin,");
    s.Add("       r.gravar_log_subitem");
    s.Add("  from keran_mat.integracao_recurso r,");
    s.Add("       keran_mat.integracao_api a,");
    s.Add("       keran_mat.integracao_usuario u,");
    s.Add("       dba_jobs j");
    s.Add(" where j.job(+)            = r.id_job");
    s.Add("   and a.id_integracao_api = r.id_integracao_api");
    s.Add("   and u.id_integracao_api = r.id_integracao_api");
    s.Add("   and u.Username = user");
    s.Add("/*API(I)*/ AND U.ID_INTEGRACAO_API = :ID_INTEGRACAO_API /*API(F)*/");
    s.Add(" order by r.id_integracao_api, r.id_integracao_recurso");
    s.EndUpdate();
    mainTable.ParamByName("ID_INTEGRACAO_API").SetDataType(data::FieldType::Float);
}

void TextoUpdMainTable(data::UpdateSQL& upd) {
    data::StringList& m = upd.ModifySQL;
    m.Clear();
    m.Add("update keran_mat.integracao_recurso");
    m.Add("set");
    m.Add("  ID_INTEGRACAO_RECURSO = :ID_INTEGRACAO_RECURSO,");
    m.Add("  ID_INTEGRACAO_API = :ID_INTEGRACAO_API,");
    m.Add("  NOME_RECURSO = :NOME_RECURSO,");
    m.Add("  FORMA_CONSUMO = :FORMA_CONSUMO,");
    m.Add("  METODO = :METODO,");
    m.Add("  STORED_PROCEDURE = :STORED_PROCEDURE,");
    m.Add("  FREQUENCIA = :FREQUENCIA,");
    m.Add("  ID_JOB = :ID_JOB,");
    m.Add("  PONTEIRO_INTEGRACAO = :PONTEIRO_INTEGRACAO,");
    m.Add("  ULTIMA_MENSAGEM = :ULTIMA_MENSAGEM,");
    m.Add("  RESOLVE_AUTOMATICO = :RESOLVE_AUTOMATICO,");
    m.Add("  CARGA_INICIAL = :CARGA_INICIAL,");
    m.Add("  GRAVAR_LOG_SUBITEM = :GRAVAR_LOG_SUBITEM");
    m.Add("where");
    m.Add("  ID_INTEGRACAO_RECURSO = :OLD_ID_INTEGRACAO_RECURSO");

    data::StringList& i = upd.InsertSQL;
    i.Clear();
    i.Add("insert into keran_mat.integracao_recurso");
    i.Add("  (ID_INTEGRACAO_RECURSO, ID_INTEGRACAO_API, NOME_RECURSO, STORED_PROCEDURE, FORMA_CONSUMO, "
          "METODO, ");
    i.Add("   FREQUENCIA, ID_JOB, PONTEIRO_INTEGRACAO, ULTIMA_MENSAGEM, RESOLVE_AUTOMATICO, CARGA_INICIAL, "
          "GRAVAR_LOG_SUBITEM)");
    i.Add("values");
    i.Add("  (:ID_INTEGRACAO_RECURSO, :ID_INTEGRACAO_API, :NOME_RECURSO, :STORED_PROCEDURE, :FORMA_CONSUMO, "
          ":METODO,");
    i.Add("   :FREQUENCIA, :ID_JOB, :PONTEIRO_INTEGRACAO, :ULTIMA_MENSAGEM, :RESOLVE_AUTOMATICO, "
          ":CARGA_INICIAL, "
          ":GRAVAR_LOG_SUBITEM)");

    data::StringList& d = upd.DeleteSQL;
    d.Clear();
    d.Add("delete from keran_mat.integracao_recurso");
    d.Add("where");
    d.Add("  ID_INTEGRACAO_RECURSO = :OLD_ID_INTEGRACAO_RECURSO");
}

void TextoFiltro(data::Query& filtro) {
    data::StringList& s = filtro.SQL();
    s.BeginUpdate();
    s.Clear();
    s.Add("SELECT * FROM ");
    s.Add("(SELECT DISTINCT   ");
    s.Add("      A.ID_INTEGRACAO_API, A.NOME ");
    s.Add("FROM KERAN_MAT.INTEGRACAO_API A,");
    s.Add("     KERAN_MAT.INTEGRACAO_USUARIO U,");
    s.Add("     KERAN_MAT.INTEGRACAO_RECURSO R");
    s.Add("WHERE A.ID_INTEGRACAO_API = R.ID_INTEGRACAO_API");
    s.Add(" AND U.ID_INTEGRACAO_API = R.ID_INTEGRACAO_API");
    s.Add(" AND U.USERNAME = USER");
    s.Add("UNION ALL ");
    s.Add("SELECT 0, 'Todas' ");
    s.Add("FROM DUAL) X");
    s.Add("ORDER BY X.ID_INTEGRACAO_API");
    s.EndUpdate();
}

bool UsuarioAdministraApi() {
    data::Query q("Data_Base");
    q.SQL().Add(" select count(1) api ");
    q.SQL().Add("   from keran_mat.Integracao_Usuario u ");
    q.SQL().Add("  where u.Username = user ");
    q.SQL().Add("    and u.admin = 1 ");
    q.Open();
    return q.FieldByName("API").AsFloat() > 0;
}

bool UsuarioAdministraApi(const data::Variant& idIntegracaoApi) {
    if (idIntegracaoApi.isNull())
        return false;
    data::Query q("Data_Base");
    q.SQL().Add(" select count(1) api ");
    q.SQL().Add("   from keran_mat.Integracao_Usuario u ");
    q.SQL().Add("  where u.Username = user ");
    q.SQL().Add("    and u.admin = 1 ");
    q.SQL().Add("    and u.Id_Integracao_Api = :id_integracao_api ");
    q.ParamByName("id_integracao_api").SetAsFloat(idIntegracaoApi.toFloat());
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
    if (q.IsEmpty())
        return {};
    return {true, q.FieldByName("PONTEIRO_INTEGRACAO").AsVariant(),
            q.FieldByName("ULTIMA_MENSAGEM").AsVariant()};
}

bool RecursoTemLog(const data::Field& idIntegracaoRecurso) {
    data::Query q("Data_Base");
    // The identifier is a number read from the database, written as the field's text.
    q.SQL().Add("  SELECT 1               from keran_mat.integracao_log    where Id_Integracao_recurso = " +
                idIntegracaoRecurso.AsString());
    q.Open();
    return !q.IsEmpty();
}

} // namespace console
