// The statements of the log viewer, line by line as it sends them (blanks included).
#pragma once

#include <string>
#include <vector>

namespace logviewer::textos {

// The log entries of one resource within a period, newest id first.
inline const std::vector<std::string> QLog = {"select i.id_integracao_log,",
                                              "       i.id_integracao_recurso,",
                                              "       i.timestamp_log,",
                                              "       i.identificador,",
                                              "       nvl(i.chave_caracter,i.chave) chave,",
                                              "       i.situacao,",
                                              "       i.json_envio,",
                                              "       i.json_retorno,",
                                              "       i.mensagem_retorno,",
                                              "       0 selecionado,",
                                              "       i.resolve_integracao,",
                                              "       i.id_resolve_integracao,",
                                              "       r.stored_procedure||'_RESOLVE' stored_procedure,",
                                              "       i.informacoes,",
                                              "       r.nome_recurso,",
                                              "       api.nome,",
                                              "       r.gravar_log_subitem,",
                                              "       i.data_criacao_log",
                                              "  from keran_mat.integracao_log i",
                                              "     , keran_mat.integracao_recurso r",
                                              "     , keran_mat.integracao_api api",
                                              " where r.id_integracao_recurso = i.id_integracao_recurso",
                                              "   and api.id_integracao_api   = r.id_integracao_api(+)",
                                              "   and i.id_integracao_recurso = :id_integracao_recurso",
                                              "   and i.data_criacao_log between :data_ini and :data_fim",
                                              "order by id_integracao_log desc"};

// The condition a search adds to the entry queries: the key, identifier, sent document
// or reply holds the searched text, case and accents aside. The text is a bound value
// compared by position (instr), so quotes, % and _ in it are plain characters. The four
// texts are joined by a line break, which a one-line search never holds, so no match
// spans two of them.
inline const std::vector<std::string> CondicaoBusca = {
    "   and instr(translate(upper(nvl(i.chave_caracter,i.chave)||chr(10)||i.identificador||chr(10)||",
    "                             i.json_envio||chr(10)||i.json_retorno),",
    "                       'ÁÀÂÃÄÉÈÊËÍÌÎÏÓÒÔÕÖÚÙÛÜÇÑ', 'AAAAAEEEEIIIIOOOOOUUUUCN'),",
    "             translate(upper(:busca), 'ÁÀÂÃÄÉÈÊËÍÌÎÏÓÒÔÕÖÚÙÛÜÇÑ', 'AAAAAEEEEIIIIOOOOOUUUUCN')) > 0",
};

// The entries of a period counted per day (or per hour) and situation, for the chart:
// the head of the statement, then the search condition when there is one, then the
// grouping. The period column is the first day (hour) of each group.
inline std::vector<std::string> QGraficoInicio(bool porHora) {
    const std::string periodo = porHora ? "trunc(i.data_criacao_log, 'HH24')" : "trunc(i.data_criacao_log)";
    return {"select " + periodo + " periodo,",
            "       i.situacao,",
            "       count(*) quantidade",
            "  from keran_mat.integracao_log i",
            " where i.id_integracao_recurso = :id_integracao_recurso",
            "   and i.data_criacao_log between :data_ini and :data_fim"};
}
inline std::vector<std::string> QGraficoFim(bool porHora) {
    const std::string periodo = porHora ? "trunc(i.data_criacao_log, 'HH24')" : "trunc(i.data_criacao_log)";
    return {" group by " + periodo + ", i.situacao", " order by 1"};
}

// The sub-items of one log entry, with the resolve procedure of their entry's resource.
inline const std::vector<std::string> QLogItem = {
    "select  0 selecionado,",
    "        r.*,",
    "       e.stored_procedure||'_RESOLVE' stored_procedure",
    "from keran_mat.integracao_log_item r,",
    "     keran_mat.integracao_recurso e,",
    "     keran_mat.integracao_log i",
    "where i.id_integracao_log = r.id_integracao_log",
    "  and e.id_integracao_recurso = i.id_integracao_recurso",
    "  and r.id_integracao_log = :id_integracao_log",
};

// The sub-items of every entry of a resource within a period.
inline const std::vector<std::string> QLogItemPeriodo = {
    "select  0 selecionado,",
    "        r.*,",
    "       e.stored_procedure||'_RESOLVE' stored_procedure",
    "from keran_mat.integracao_log_item r,",
    "     keran_mat.integracao_recurso e,",
    "     keran_mat.integracao_log i",
    "where i.id_integracao_log = r.id_integracao_log",
    "  and e.id_integracao_recurso = i.id_integracao_recurso",
    "  and i.id_integracao_recurso = :id_integracao_recurso",
    "  and i.data_criacao_log between :data_ini and :data_fim",
};

// The server's dates for the period list.
inline const std::vector<std::string> QDatas = {
    "SELECT TRUNC(SYSDATE) HOJE,",
    "       SYSDATE - INTERVAL '1' HOUR HOJE_DATETIME_INICIAL,",
    "       SYSDATE + INTERVAL '1' HOUR HOJE_DATETIME_FINAL,",
    "       TRUNC(SYSDATE - 1)          ONTEM,",
    "",
    "       TRUNC(NEXT_DAY(SYSDATE, 7)) - 6 ESTA_SEMANA_INICIAL,",
    "       TRUNC(NEXT_DAY(SYSDATE, 7)) ESTA_SEMANA_FINAL,",
    "",
    "       TRUNC(NEXT_DAY(SYSDATE-7, 7)) - 6 SEMANA_PASSADA_INICIAL,",
    "       TRUNC(NEXT_DAY(SYSDATE-7, 7)) SEMANA_PASSADA_FINAL,",
    "",
    "       TRUNC(SYSDATE, 'MM') ESTE_MES_INICIAL,",
    "       TRUNC(LAST_DAY(SYSDATE)) ESTE_MES_FINAL,",
    "",
    "       TRUNC(ADD_MONTHS(SYSDATE,-1), 'MM') MES_PASSADO_INICIAL,",
    "       TRUNC(LAST_DAY(ADD_MONTHS(SYSDATE, - 1))) MES_PASSADO_FINAL,",
    "",
    "       TO_CHAR(SYSDATE - INTERVAL '1' HOUR, 'HH24:MI') HORARIO_INICIAL,",
    "       TO_CHAR(SYSDATE + INTERVAL '1' HOUR, 'HH24:MI') HORARIO_FINAL",
    "",
    "FROM DUAL"};

// The resolve block of one row: the procedure and the row's id as plain digits.
inline std::vector<std::string> BlocoResolve(const std::string& procedimento, const std::string& id) {
    return {"BEGIN    ", "  " + procedimento + "(" + id + "); ", "END;     "};
}

} // namespace logviewer::textos
