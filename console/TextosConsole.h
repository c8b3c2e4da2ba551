// The statements of the console, line by line as it sends them (blanks included): the
// resource list, the update statements of its cached updates, the API filter, the
// permission and log checks, job scheduling and the blocks of manual runs.
#pragma once

#include <string>
#include <vector>

namespace console::textos {

// The resource list; the line of the block API limits it to one API.
inline const std::vector<std::string> MainTable = {
    "select r.id_integracao_recurso,",
    "       r.id_integracao_api,",
    "       r.nome_recurso,",
    "       r.stored_procedure,",
    "       r.forma_consumo,",
    "       r.metodo,",
    "       decode(r.forma_consumo, 'P', 'Stored Procedure', 'R', 'API REST', 'S', 'SOAP', '-') "
    "forma_consumo_descricao,",
    "       decode(r.metodo, 'T', 'Intervalo de Tempo', 'D', 'Sob Demanda', '-') metodo_descricao,",
    "       r.frequencia,",
    "       r.id_job,",
    "       substr(r.ponteiro_integracao,1,19) ponteiro_integracao,",
    "       r.ultima_mensagem,",
    "       r.resolve_automatico,",
    "       r.carga_inicial,",
    "       a.nome nome_api,",
    "       decode(r.forma_consumo, 'R', a.Url||r.stored_procedure, a.Url) Url,",
    "       a.Usuario,",
    "       a.Senha,",
    "       0 Selecionado,",
    "       j.last_date,",
    "       j.next_date,",
    "       nvl(j.broken, 'N') broken,",
    "       u.admin,",
    "       r.gravar_log_subitem",
    "  from keran_mat.integracao_recurso r,",
    "       keran_mat.integracao_api a,",
    "       keran_mat.integracao_usuario u,",
    "       dba_jobs j",
    " where j.job(+)            = r.id_job",
    "   and a.id_integracao_api = r.id_integracao_api",
    "   and u.id_integracao_api = r.id_integracao_api",
    "   and u.Username = user",
    "/*API(I)*/ AND U.ID_INTEGRACAO_API = :ID_INTEGRACAO_API /*API(F)*/",
    " order by r.id_integracao_api, r.id_integracao_recurso",
};

// The health of each resource, read with the list: the situation of its newest log
// entry, its failures of the last 24 hours and its failures not yet resolved (those the
// log viewer paints as "Integração com erro"). Spliced
// after the list's first line, so every line ends with a comma.
inline const std::vector<std::string> SaudeRecurso = {
    "       (select l.situacao",
    "          from keran_mat.integracao_log l",
    "         where l.id_integracao_log = (select max(m.id_integracao_log)",
    "                                        from keran_mat.integracao_log m",
    "                                       where m.id_integracao_recurso = r.id_integracao_recurso)) "
    "ultima_situacao,",
    "       (select count(1)",
    "          from keran_mat.integracao_log l",
    "         where l.id_integracao_recurso = r.id_integracao_recurso",
    "           and l.data_criacao_log >= sysdate - 1",
    "           and l.situacao = 'Falha na Execução') falhas_24h,",
    "       (select count(1)",
    "          from keran_mat.integracao_log l",
    "         where l.id_integracao_recurso = r.id_integracao_recurso",
    "           and l.resolve_integracao = 1",
    "           and l.id_resolve_integracao is null) falhas_pendentes,",
};

// The list's ordering line, the last of the statement: a clicked column goes first,
// the list's own order breaks ties.
inline const std::string OrdemPadrao = " order by r.id_integracao_api, r.id_integracao_recurso";
inline std::string OrdemPorCampo(const std::string& campoEntreAspas, bool descendente) {
    return " order by " + campoEntreAspas + (descendente ? " desc" : " asc") +
           ", r.id_integracao_api, r.id_integracao_recurso";
}

// The scheduled resources of the APIs the user may see whose job is broken, or whose
// next run is more than two of its intervals late: then no job runner is running.
inline const std::vector<std::string> JobsComProblema = {
    "select r.nome_recurso,",
    "       nvl(j.broken, 'N') broken",
    "  from keran_mat.integracao_recurso r,",
    "       keran_mat.integracao_usuario u,",
    "       dba_jobs j",
    " where j.job = r.id_job",
    "   and u.id_integracao_api = r.id_integracao_api",
    "   and u.Username = user",
    "   and (j.broken = 'Y' or j.next_date < sysdate - 2 * r.frequencia / 1440)",
    " order by r.nome_recurso",
};

// The audit trail of a period, optionally of one user (the block USUARIO).
inline const std::vector<std::string> Auditoria = {
    "select a.data_hora,",
    "       a.usuario,",
    "       a.acao,",
    "       a.recurso,",
    "       a.detalhe,",
    "       a.resultado,",
    "       a.id_integracao_recurso",
    "  from keran_mat.integracao_auditoria a",
    " where a.data_hora >= :DATA_INICIAL",
    "   and a.data_hora < :DATA_FINAL",
    "/*USUARIO(I)*/ and a.usuario = :USUARIO /*USUARIO(F)*/",
    " order by a.data_hora desc, a.id_integracao_auditoria desc",
};

// The cached updates of the resource list.
inline const std::vector<std::string> ModifySQL = {
    "update keran_mat.integracao_recurso",
    "set",
    "  ID_INTEGRACAO_RECURSO = :ID_INTEGRACAO_RECURSO,",
    "  ID_INTEGRACAO_API = :ID_INTEGRACAO_API,",
    "  NOME_RECURSO = :NOME_RECURSO,",
    "  FORMA_CONSUMO = :FORMA_CONSUMO,",
    "  METODO = :METODO,",
    "  STORED_PROCEDURE = :STORED_PROCEDURE,",
    "  FREQUENCIA = :FREQUENCIA,",
    "  ID_JOB = :ID_JOB,",
    "  PONTEIRO_INTEGRACAO = :PONTEIRO_INTEGRACAO,",
    "  ULTIMA_MENSAGEM = :ULTIMA_MENSAGEM,",
    "  RESOLVE_AUTOMATICO = :RESOLVE_AUTOMATICO,",
    "  CARGA_INICIAL = :CARGA_INICIAL,",
    "  GRAVAR_LOG_SUBITEM = :GRAVAR_LOG_SUBITEM",
    "where",
    "  ID_INTEGRACAO_RECURSO = :OLD_ID_INTEGRACAO_RECURSO",
};

inline const std::vector<std::string> InsertSQL = {
    "insert into keran_mat.integracao_recurso",
    "  (ID_INTEGRACAO_RECURSO, ID_INTEGRACAO_API, NOME_RECURSO, STORED_PROCEDURE, FORMA_CONSUMO, "
    "METODO, ",
    "   FREQUENCIA, ID_JOB, PONTEIRO_INTEGRACAO, ULTIMA_MENSAGEM, RESOLVE_AUTOMATICO, CARGA_INICIAL, "
    "GRAVAR_LOG_SUBITEM)",
    "values",
    "  (:ID_INTEGRACAO_RECURSO, :ID_INTEGRACAO_API, :NOME_RECURSO, :STORED_PROCEDURE, :FORMA_CONSUMO, "
    ":METODO,",
    "   :FREQUENCIA, :ID_JOB, :PONTEIRO_INTEGRACAO, :ULTIMA_MENSAGEM, :RESOLVE_AUTOMATICO, "
    ":CARGA_INICIAL, "
    ":GRAVAR_LOG_SUBITEM)",
};

inline const std::vector<std::string> DeleteSQL = {
    "delete from keran_mat.integracao_recurso",
    "where",
    "  ID_INTEGRACAO_RECURSO = :OLD_ID_INTEGRACAO_RECURSO",
};

// The APIs with resources the user may see, preceded by 0 "Todas".
inline const std::vector<std::string> Filtro = {
    "SELECT * FROM ",
    "(SELECT DISTINCT   ",
    "      A.ID_INTEGRACAO_API, A.NOME ",
    "FROM KERAN_MAT.INTEGRACAO_API A,",
    "     KERAN_MAT.INTEGRACAO_USUARIO U,",
    "     KERAN_MAT.INTEGRACAO_RECURSO R",
    "WHERE A.ID_INTEGRACAO_API = R.ID_INTEGRACAO_API",
    " AND U.ID_INTEGRACAO_API = R.ID_INTEGRACAO_API",
    " AND U.USERNAME = USER",
    "UNION ALL ",
    "SELECT 0, 'Todas' ",
    "FROM DUAL) X",
    "ORDER BY X.ID_INTEGRACAO_API",
};

// How many APIs the session's user administers.
inline const std::vector<std::string> VerificaAdmin = {
    " select count(1) api ",
    "   from keran_mat.Integracao_Usuario u ",
    "  where u.Username = user ",
    "    and u.admin = 1 ",
};

// Whether a resource has entries in the integration log: the identifier, a number
// read from the database, follows as text.
inline std::vector<std::string> RecursoTemLog(const std::string& idIntegracaoRecurso) {
    return {"  SELECT 1               from keran_mat.integracao_log    where Id_Integracao_recurso = " +
            idIntegracaoRecurso};
}

// Whether a job exists, asked before a row is deleted and before a job is replaced;
// the job number follows as text.
inline const std::string JobExisteAoExcluir = "  SELECT 1               FROM DBA_JOBS       WHERE JOB = ";
inline const std::string JobExiste = "  SELECT 1 QTDE          FROM DBA_JOBS       WHERE JOB = ";

inline std::vector<std::string> DropJob(const std::string& job) {
    return {"BEGIN                                         ",
            "  KERAN_MAT.PKG_INTEGRACAO_RECURSO.DROP_JOB_INTEGRACAO_RECURSO(" + job + "); ", "END;     "};
}

inline const std::vector<std::string> MaiorJob = {"  SELECT max(JOB) maior_job         FROM DBA_JOBS    "};

inline const std::vector<std::string> CriaJob = {
    "  BEGIN                                          ",
    "     KERAN_MAT.PKG_INTEGRACAO_RECURSO.CRIAR_JOB_INTEGRACAO_RECURSO(:job , :p_nextDate, "
    ":p_interval , "
    ":p_what); ",
    "  END;    "};

// The manual run of an on-demand resource: its target as it stands.
inline std::vector<std::string> Executa(const std::string& storedProcedure) {
    return {"BEGIN                                         ", "  " + storedProcedure + "; ", "END;     "};
}

// The initial load; the first line is longer when the resource was integrated before.
inline const std::string CargaInicialPrimeiraVez = "BEGIN     ";
inline const std::string CargaInicialDeNovo = "BEGIN                                         ";
inline std::vector<std::string> CargaInicial(const std::string& primeiraLinha,
                                             const std::string& procedimento) {
    return {primeiraLinha, "  " + procedimento + "(:ID, :INICIAL);", "END;     "};
}

// The editor's lookup of the APIs the user administers.
inline const std::string LookupApi = " SELECT a.id_integracao_api \"Código\", a.nome \"API\"    FROM "
                                     "keran_mat.integracao_api a,                 "
                                     "       keran_mat.Integracao_Usuario u               where "
                                     "a.Id_Integracao_Api = u.Id_Integracao_api      "
                                     "and u.admin = 1    and u.Username = user";

} // namespace console::textos
