// The statements of the cloud API client, line by line as it sends them (blanks
// included): the documents' sources, the production-line gates, the log write, the
// contingency, the log entry read back for resolution, the settings and the lookups of
// a resource.
#pragma once

#include <string>
#include <vector>

namespace rudevevizav::textos {

// Receipt header of one purchase order, joined to the order for its integration id and slaughter
// date. Bound by :ID_ORDEM_COMPRA_GADO, it yields one row per receipt of that order. Each line,
// blanks included, goes into the query text as written.
inline const std::vector<std::string> q_recebimento_gado = {
    "SELECT R.ID_RECEBIMENTO_GADO",
    "      ,R.DATA_EMISSAO                  ",
    "      ,R.CONFERENTE                    ",
    "      ,R.ID_PROPRIEDADE_RURAL          ",
    "      ,R.ID_ORDEM_COMPRA_GADO          ",
    "      ,R.ID_ENTIDADE_PROPRIETARIO      ",
    "      ,R.OBSERVACAO                    ",
    "      ,R.ID_PESAGEM_GADO               ",
    "      ,R.MEIO_TRANSPORTE               ",
    "      ,R.PECUARISTA_PRINCIPAL          ",
    "      ,R.KM_RECEBIMENTO                ",
    "      ,R.KM_NEGOCIADO                  ",
    "      ,R.DATA_EMBARQUE                 ",
    "      ,R.DATA_CHEGADA                  ",
    "      ,R.PLACA_CAMINHAO                ",
    "      ,R.VALOR_FRETE                   ",
    "      ,R.KM_NEGOCIADO_TERRA            ",
    "      ,R.TEMPO_VIAGEM                  ",
    "      ,R.CABECAS_NEGOCIADA             ",
    "      ,R.UF_PLACA                      ",
    "      ,R.USUARIO_FECHAMENTO            ",
    "      ,R.DATA_FECHAMENTO               ",
    "      ,OC.ID_ORDEM_COMPRA_INTEGRACAO",
    "      ,OC.DATA_ABATE",
    "  FROM KERAN_PEC.RECEBIMENTO_GADO R,",
    "       KERAN_PEC.ORDEM_COMPRA_GADO OC",
    " WHERE R.ID_ORDEM_COMPRA_GADO  = OC.ID_ORDEM_COMPRA_GADO",
    "   AND OC.ID_ORDEM_COMPRA_GADO = :ID_ORDEM_COMPRA_GADO",
};

// Items of every receipt of the order, with species, breed and quantity, and the receipt id that
// links each item to a row of q_recebimento_gado.
inline const std::vector<std::string> q_recebimento_gado_item = {
    "SELECT I.ID_ITEM_RECEBIMENTO_GADO",
    "      ,I.ID_ESPECIE_GADO         ",
    "      ,I.ID_RECEBIMENTO_GADO     ",
    "      ,I.QUANTIDADE              ",
    "      ,I.ID_RACA                 ",
    "  FROM KERAN_PEC.ITEM_RECEBIMENTO_GADO I",
    "      ,KERAN_PEC.RECEBIMENTO_GADO R",
    "WHERE R.ID_RECEBIMENTO_GADO = I.ID_RECEBIMENTO_GADO",
    "  AND R.ID_ORDEM_COMPRA_GADO = :ID_ORDEM_COMPRA_GADO",
};

// Pen allotments of the order's receipt items, reached through item and receipt; each row names
// its lot and pen and carries the dead, rejected and emergency counts.
inline const std::vector<std::string> q_recebimento_curral = {
    "SELECT LC.ID_LOTE_ABATE_CURRAL    ",
    "      ,LC.ID_LOTE_ABATE           ",
    "      ,LC.QUANTIDADE              ",
    "      ,LC.NUMERO_CURRAL           ",
    "      ,LC.OBSERVACAO              ",
    "      ,LC.ID_ITEM_RECEBIMENTO_GADO",
    "      ,LC.SITUACAO                ",
    "      ,LC.QUANTIDADE_MORTO        ",
    "      ,LC.QUANTIDADE_REJEITADO    ",
    "      ,LC.RASTREADO               ",
    "      ,LC.QUANTIDADE_EMERGENCIA   ",
    "  FROM KERAN_PEC.LOTE_ABATE_CURRAL LC",
    "      ,KERAN_PEC.ITEM_RECEBIMENTO_GADO I",
    "      ,KERAN_PEC.RECEBIMENTO_GADO R",
    " WHERE LC.ID_ITEM_RECEBIMENTO_GADO = I.ID_ITEM_RECEBIMENTO_GADO",
    "   AND R.ID_RECEBIMENTO_GADO = I.ID_RECEBIMENTO_GADO",
    "   AND R.ID_ORDEM_COMPRA_GADO = :ID_ORDEM_COMPRA_GADO",
};

// Every column of the weighing row that a receipt of the order points to, so the document's
// members follow that table's columns as they stand.
inline const std::vector<std::string> q_recebimento_balancao = {
    "SELECT p.*",
    "   FROM keran_pec.pesagem_gado p ",
    "       ,keran_pec.recebimento_gado r",
    "  WHERE r.id_pesagem_gado = p.id_pesagem_gado",
    "    AND r.id_ordem_compra_gado = :id_ordem_compra_gado",
};

// All columns of the producer invoices tied directly to the order.
inline const std::vector<std::string> q_recebimento_nota_produtor = {
    "SELECT n.*",
    "    FROM keran_pec.nota_fiscal_produtor n",
    "   WHERE n.id_ordem_compra_gado = :id_ordem_compra_gado",
};

// Lines of those invoices, matched through the invoice id; an order without invoices gives no rows
// and an empty array in the document.
inline const std::vector<std::string> q_recebimento_nota_produtor_item = {
    "SELECT i.*",
    "    FROM keran_pec.item_nota_fiscal_produtor i ",
    "        ,keran_pec.nota_fiscal_produtor n",
    "   WHERE i.id_nota_fiscal_produtor = n.id_nota_fiscal_produtor",
    "     AND n.id_ordem_compra_gado = :id_ordem_compra_gado",
};

// Tax id of the company that placed the order, kept to its digits by a database function and cut
// to 20 characters; the alias cnpj becomes the member name.
inline const std::vector<std::string> Q_recebimento_cnpj = {
    "SELECT substr(keran.so_numero(e.cgc),1,20) cnpj",
    "  FROM keran_fis.empresa e",
    "      ,keran_pec.ordem_compra_gado o ",
    " WHERE e.codigo_empresa = o.codigo_empresa",
    "   AND o.id_ordem_compra_gado = :id_ordem_compra_gado",
};

// Only the order's integration id, which excluirRecebimento sends in place of the local id.
inline const std::vector<std::string> Q_OrdemCompraGado = {
    "SELECT o.id_ordem_compra_integracao",
    "  FROM keran_pec.ordem_compra_gado o",
    " WHERE o.id_ordem_compra_gado = :id_ordem_compra_gado",
};

// Slaughter lots of one day, restricted to orders that have an integration id; the date parameter
// is bound as a day without time of day.
inline const std::vector<std::string> q_lote_abate = {
    "SELECT oc.id_ordem_compra_integracao",
    "      ,l.id_lote_abate",
    "      ,l.data",
    "      ,l.sequencia",
    "      ,l.numero_lote",
    "      ,l.id_ordem_compra_gado",
    "      ,l.integral",
    "      ,l.situacao_lote",
    "      ,l.rastreado",
    "      ,l.habilitado_ue",
    "      ,l.qtde_graxa_boi",
    "      ,l.qtde_graxa_vaca ",
    "      ,l.data_fechamento",
    "      ,l.usuario_fechamento     ",
    "  FROM keran_pec.lote_abate l",
    "      ,keran_pec.ordem_compra_gado oc",
    " WHERE l.id_ordem_compra_gado = oc.id_ordem_compra_gado",
    "   AND oc.id_ordem_compra_integracao is NOT NULL",
    "   AND l.data = :data_abate",
};

// Pen rows of the same day's lots, with the same restriction to orders that have an integration
// id, so both lists cover the same lots.
inline const std::vector<std::string> q_lote_abate_curral = {
    "SELECT lc.id_lote_abate_curral",
    "       ,lc.id_lote_abate",
    "       ,lc.id_item_recebimento_gado",
    "       ,lc.numero_curral",
    "       ,lc.quantidade",
    "       ,lc.quantidade_morto",
    "       ,lc.quantidade_rejeitado",
    "       ,lc.quantidade_emergencia",
    "       ,lc.situacao",
    "   FROM keran_pec.lote_abate_curral lc",
    "       ,keran_pec.ordem_compra_gado oc",
    "       ,keran_pec.lote_abate l",
    "  WHERE lc.id_lote_abate = l.id_lote_abate",
    "    and l.id_ordem_compra_gado = oc.id_ordem_compra_gado",
    "    AND oc.id_ordem_compra_integracao is NOT NULL",
    "    AND l.data = :data_abate",
};

// Carcass weighings of one lot, one row per weighing; the join to the lot table only requires that
// the lot exists.
inline const std::vector<std::string> q_carcaca_pesagem = {
    "SELECT c.ID_CARCACA_PESAGEM,   ",
    "       c.ID_CLASSIFICACAO_PESAGEM,   ",
    "       c.CARCACA1,   ",
    "       c.CARCACA2,   ",
    "       c.PESO1,   ",
    "       c.PESO2,   ",
    "       c.ID_QUALIDADE_CARCACA,   ",
    "       c.ID_TIPIFICACAO_GADO,   ",
    "       c.ID_LOTE_ABATE,   ",
    "       c.ID_ESPECIE_GADO,   ",
    "       c.ID_TIPIFICACAO_CARCACA,   ",
    "       c.ID_ENDERECO_ALMOXARIFADO,   ",
    "       c.ORIGEM,   ",
    "       c.MODIFICADO,   ",
    "       c.TARA ,        ",
    "       c.ID_OCORRENCIA_ABATE,  ",
    "       c.NOME_TERMINAL ",
    "  FROM keran_pec.lote_abate l",
    "      ,keran_pec.carcaca_pesagem c",
    " WHERE l.id_lote_abate = c.id_lote_abate",
    "   AND l.id_lote_abate = :id_lote_abate ",
};

// Header of the lot for the weighings document: the integration id of its order and the lot's
// closing data. There is no row when the order lacks an integration id.
inline const std::vector<std::string> q_carcaca_pesagem_lote = {
    "SELECT oc.id_ordem_compra_integracao",
    "      ,l.id_lote_abate     ",
    "      ,l.data_encerramento",
    "      ,l.usuario_encerramento     ",
    "  FROM keran_pec.lote_abate l",
    "      ,keran_pec.ordem_compra_gado oc",
    " WHERE l.id_ordem_compra_gado = oc.id_ordem_compra_gado",
    "   AND oc.id_ordem_compra_integracao is NOT NULL",
    "   AND l.id_lote_abate = :id_lote_abate",
};

// Tax id of the company, reached from the lot through its order, in the same form as
// Q_recebimento_cnpj.
inline const std::vector<std::string> q_lote_abate_cnpj = {
    "SELECT substr(keran.so_numero(e.cgc),1,20) cnpj",
    "  FROM keran_fis.empresa e",
    "      ,keran_pec.ordem_compra_gado o ",
    "      ,keran_pec.lote_abate l ",
    " WHERE e.codigo_empresa = o.codigo_empresa",
    "   AND o.id_ordem_compra_gado = l.id_ordem_compra_gado",
    "   and l.id_lote_abate = :id_lote_abate",
};

// Settings of the day's production lines, reached through their lots' orders. With MAX and no
// GROUP BY it returns one row even when nothing matches, with every column null. With several
// lines each column takes its own maximum, so the values may come from different lines.
inline const std::vector<std::string> Q_LinhaProducao = {
    "SELECT MAX(lp.utiliza_integ_api_quorvale) utiliza_integ_api_quorvale",
    "      ,MAX(lp.modo_operacao_integracao) modo_operacao_integracao",
    "      ,max(lp.id_linha_producao) id_linha_producao",
    "  FROM keran_pcp.linha_producao lp",
    "      ,keran_pec.ordem_compra_gado oc",
    "      ,keran_pec.lote_abate l ",
    " WHERE lp.id_linha_producao = oc.id_linha_producao",
    "   AND oc.id_ordem_compra_gado = l.id_ordem_compra_gado",
    "   AND oc.id_ordem_compra_integracao is NOT NULL",
    "   and l.data = :data_abate",
};

// Settings of the single line of an order, plus the order's integration id; there is no row when
// the order is absent.
inline const std::vector<std::string> Q_LinhaProducaoOrdemCompra = {
    "SELECT lp.utiliza_integ_api_quorvale utiliza_integ_api_quorvale",
    "      ,lp.modo_operacao_integracao modo_operacao_integracao",
    "      ,lp.id_linha_producao",
    "      ,oc.id_ordem_compra_integracao",
    "  FROM keran_pcp.linha_producao lp",
    "      ,keran_pec.ordem_compra_gado oc",
    " WHERE lp.id_linha_producao = oc.id_linha_producao",
    "   and oc.id_ordem_compra_gado = :id_ordem_compra_gado",
};

// Anonymous block that calls the log procedure; gravarLog binds all nine of its parameters by
// name.
inline const std::vector<std::string> Q_InsereLog = {
    "begin",
    "  keran_mat.pkg_integracao_log.inserir_log(:p_id_integracao_recurso,",
    "                                           :p_identificador,",
    "                                           :p_chave,",
    "                                           :p_situacao,",
    "                                           :p_jsonenvio,",
    "                                           :p_jsonretorno,",
    "                                           :p_mensagemretorno,",
    "                                           :p_resolve_pendencia,",
    "                                           :p_id_rudevevizav_contingencia);",
    "end;",
};

// Newest open contingency of a line, meaning one without an end date. MAX keeps a single row,
// which is null when the line has none open.
inline const std::vector<std::string> Q_RudeveviZav_Contingencia = {
    "SELECT MAX(c.id_rudevevizav_contingencia) id_rudevevizav_contingencia",
    "  FROM keran_pcp.rudevevizav_contingencia c",
    " WHERE c.id_linha_producao = :id_linha_producao",
    "   AND c.data_fim IS NULL",
};

// Log entry read back for resolution: identifier, API name, key and contingency. The text key is
// preferred, and the numeric one is used when it is null.
inline const std::vector<std::string> q_log_integracao = {
    "SELECT l.identificador",
    "      ,a.nome nomeAPI",
    "      ,nvl(l.chave_caracter,l.chave) chave",
    "      ,l.id_rudevevizav_contingencia",
    "  FROM keran_mat.integracao_log l",
    "      ,keran_mat.integracao_recurso r",
    "      ,keran_mat.integracao_api a",
    " WHERE r.id_integracao_recurso = l.id_integracao_recurso",
    "   AND a.id_integracao_api = r.id_integracao_api",
    "   AND l.id_integracao_log = :id_integracao_log",
};

// The address, port and credentials of the cloud API.
inline const std::vector<std::string> Configuracao = {
    " SELECT SUBSTR(i.url,1,INSTR(i.url,':',1,2)-1) host  ",
    "       ,SUBSTR(i.url,INSTR(i.url,':',1,2)+1,LENGTH(i.url)) porta ",
    "       ,i.usuario ",
    "       ,i.senha ",
    "   FROM keran_mat.integracao_api i ",
    "  WHERE nome = 'RUDEVEVIZAV' ",
};

// A resource of the cloud API by name.
inline const std::string BuscaRecurso =
    "SELECT R.ID_INTEGRACAO_RECURSO      , A.ID_INTEGRACAO_API      , R.NOME_RECURSO      , "
    "R.STORED_PROCEDURE   FROM KERAN_MAT.INTEGRACAO_RECURSO R INNER JOIN "
    "KERAN_MAT.INTEGRACAO_API A ON R.ID_INTEGRACAO_API = A.ID_INTEGRACAO_API  WHERE "
    "Upper(A.NOME) = 'RUDEVEVIZAV'    AND R.NOME_RECURSO = :NOME_RECURSO";

// Whether the cloud API is in the catalogue at all.
inline const std::vector<std::string> BuscaApi = {
    " SELECT a.id_integracao_api ",
    "   FROM KERAN_MAT.INTEGRACAO_API A ",
    "  WHERE Upper(A.NOME) = 'RUDEVEVIZAV'",
};

} // namespace rudevevizav::textos
