-- A small host database with fixed dates, run as SYSTEM after the host scripts,
-- the demo users and the demo procedures. The statement tests know every row.

INSERT INTO keran_fis.empresa (codigo_empresa, razao_social, cgc) VALUES (1, 'Keran Alimentos Ltda', '12.345.678/0001-90');
INSERT INTO keran_fis.empresa (codigo_empresa, razao_social, cgc) VALUES (2, 'Frigorífico Bom Pasto S.A.', '98.765.432/0001-10');

INSERT INTO keran.permissao_usuario (username, no_insert, no_update, no_delete) VALUES ('AUDITOR', 0, 1, 0);
INSERT INTO keran.permissao_usuario (username, no_insert, no_update, no_delete) VALUES ('OPERADOR', 1, 0, 1);

INSERT INTO keran_pcp.linha_producao (id_linha_producao, descricao, codigo_empresa, utiliza_integ_api_quorvale, modo_operacao_integracao)
VALUES (1, 'Abate Bovino', 1, 1, 0);
INSERT INTO keran_pcp.linha_producao (id_linha_producao, descricao, codigo_empresa, utiliza_integ_api_quorvale, modo_operacao_integracao)
VALUES (2, 'Desossa', 1, 0, 0);
INSERT INTO keran_pcp.linha_producao (id_linha_producao, descricao, codigo_empresa, utiliza_integ_api_quorvale, modo_operacao_integracao)
VALUES (3, 'Abate Bovino - Bom Pasto', 2, 1, 1);

INSERT INTO keran_pcp.rudevevizav_contingencia (id_rudevevizav_contingencia, id_linha_producao, data_inicio, data_fim)
VALUES (1, 1, TO_DATE('01/03/2024 08:00:00', 'DD/MM/YYYY HH24:MI:SS'), TO_DATE('01/03/2024 14:00:00', 'DD/MM/YYYY HH24:MI:SS'));
INSERT INTO keran_pcp.rudevevizav_contingencia (id_rudevevizav_contingencia, id_linha_producao, data_inicio, data_fim)
VALUES (2, 3, TO_DATE('02/03/2024 06:00:00', 'DD/MM/YYYY HH24:MI:SS'), NULL);
INSERT INTO keran_pcp.rudevevizav_contingencia (id_rudevevizav_contingencia, id_linha_producao, data_inicio, data_fim)
VALUES (3, 3, TO_DATE('03/03/2024 06:00:00', 'DD/MM/YYYY HH24:MI:SS'), TO_DATE('03/03/2024 07:00:00', 'DD/MM/YYYY HH24:MI:SS'));
INSERT INTO keran_pcp.rudevevizav_contingencia (id_rudevevizav_contingencia, id_linha_producao, data_inicio, data_fim)
VALUES (4, 3, TO_DATE('04/03/2024 06:00:00', 'DD/MM/YYYY HH24:MI:SS'), NULL);

INSERT INTO keran_pec.ordem_compra_gado (id_ordem_compra_gado, codigo_empresa, id_linha_producao, id_ordem_compra_integracao, data_emissao, data_abate)
VALUES (12345, 1, 1, 987, TO_DATE('28/02/2024', 'DD/MM/YYYY'), TO_DATE('05/03/2024', 'DD/MM/YYYY'));
INSERT INTO keran_pec.ordem_compra_gado (id_ordem_compra_gado, codigo_empresa, id_linha_producao, id_ordem_compra_integracao, data_emissao, data_abate)
VALUES (12346, 2, 3, NULL, TO_DATE('29/02/2024', 'DD/MM/YYYY'), TO_DATE('05/03/2024', 'DD/MM/YYYY'));
INSERT INTO keran_pec.ordem_compra_gado (id_ordem_compra_gado, codigo_empresa, id_linha_producao, id_ordem_compra_integracao, data_emissao, data_abate)
VALUES (12347, 2, 3, 990, TO_DATE('29/02/2024', 'DD/MM/YYYY'), TO_DATE('06/03/2024', 'DD/MM/YYYY'));

INSERT INTO keran_pec.pesagem_gado (id_pesagem_gado, data_entrada, data_saida, placa_caminhao, peso_entrada, peso_saida, peso_liquido, usuario_pesagem, observacao)
VALUES (8001, TO_DATE('04/03/2024 05:30:00', 'DD/MM/YYYY HH24:MI:SS'), TO_DATE('04/03/2024 06:15:00', 'DD/MM/YYYY HH24:MI:SS'), 'QAZ4F21', 41230, 16310, 24920, 'BALANCA01', NULL);

INSERT INTO keran_pec.recebimento_gado
       (id_recebimento_gado, data_emissao, conferente, id_propriedade_rural, id_ordem_compra_gado,
        id_entidade_proprietario, observacao, id_pesagem_gado, meio_transporte, pecuarista_principal,
        km_recebimento, km_negociado, data_embarque, data_chegada, placa_caminhao, valor_frete,
        km_negociado_terra, tempo_viagem, cabecas_negociada, uf_placa, usuario_fechamento, data_fechamento)
VALUES (7001, TO_DATE('04/03/2024', 'DD/MM/YYYY'), 'João Batista', 3307, 12345,
        40211, NULL, 8001, 'Rodoviário', 'Antônio Ferreira',
        212, 205, TO_DATE('03/03/2024 20:00:00', 'DD/MM/YYYY HH24:MI:SS'), TO_DATE('04/03/2024 05:30:00', 'DD/MM/YYYY HH24:MI:SS'), 'QAZ4F21', 2870.4,
        38, 9.5, 48, 'MS', 'GESTOR', TO_DATE('04/03/2024 07:00:00', 'DD/MM/YYYY HH24:MI:SS'));

INSERT INTO keran_pec.item_recebimento_gado (id_item_recebimento_gado, id_especie_gado, id_recebimento_gado, quantidade, id_raca)
VALUES (7101, 1, 7001, 30, 2);
INSERT INTO keran_pec.item_recebimento_gado (id_item_recebimento_gado, id_especie_gado, id_recebimento_gado, quantidade, id_raca)
VALUES (7102, 2, 7001, 18, NULL);

INSERT INTO keran_pec.nota_fiscal_produtor (id_nota_fiscal_produtor, id_ordem_compra_gado, numero_nota, serie, data_emissao, cpf_cnpj_produtor, inscricao_estadual, quantidade_cabecas, valor_total, chave_acesso)
VALUES (8501, 12345, 10452, '1', TO_DATE('03/03/2024', 'DD/MM/YYYY'), '123.456.789-09', NULL, 30, 187500, NULL);
INSERT INTO keran_pec.item_nota_fiscal_produtor (id_item_nota_fiscal_produtor, id_nota_fiscal_produtor, id_especie_gado, quantidade, peso, valor_unitario, valor_total)
VALUES (8511, 8501, 1, 30, 15550, 6250, 187500);

INSERT INTO keran_pec.lote_abate (id_lote_abate, data, sequencia, numero_lote, id_ordem_compra_gado, integral, situacao_lote, rastreado, habilitado_ue, qtde_graxa_boi, qtde_graxa_vaca, data_fechamento, usuario_fechamento, data_encerramento, usuario_encerramento)
VALUES (501, TO_DATE('05/03/2024', 'DD/MM/YYYY'), 1, '501/1', 12345, 'S', 'F', 'S', 'S', 4, 0, TO_DATE('05/03/2024 09:00:00', 'DD/MM/YYYY HH24:MI:SS'), 'GESTOR', TO_DATE('05/03/2024 09:30:00', 'DD/MM/YYYY HH24:MI:SS'), 'GESTOR');
INSERT INTO keran_pec.lote_abate (id_lote_abate, data, sequencia, numero_lote, id_ordem_compra_gado, integral, situacao_lote, rastreado, habilitado_ue, qtde_graxa_boi, qtde_graxa_vaca, data_fechamento, usuario_fechamento, data_encerramento, usuario_encerramento)
VALUES (502, TO_DATE('05/03/2024', 'DD/MM/YYYY'), 2, '502/1', 12345, 'S', 'A', 'S', 'N', 0, 3, NULL, NULL, NULL, NULL);
INSERT INTO keran_pec.lote_abate (id_lote_abate, data, sequencia, numero_lote, id_ordem_compra_gado, integral, situacao_lote, rastreado, habilitado_ue, qtde_graxa_boi, qtde_graxa_vaca, data_fechamento, usuario_fechamento, data_encerramento, usuario_encerramento)
VALUES (503, TO_DATE('05/03/2024', 'DD/MM/YYYY'), 3, '503/2', 12346, 'N', 'A', 'N', 'N', NULL, NULL, NULL, NULL, NULL, NULL);
INSERT INTO keran_pec.lote_abate (id_lote_abate, data, sequencia, numero_lote, id_ordem_compra_gado, integral, situacao_lote, rastreado, habilitado_ue, qtde_graxa_boi, qtde_graxa_vaca, data_fechamento, usuario_fechamento, data_encerramento, usuario_encerramento)
VALUES (504, TO_DATE('06/03/2024', 'DD/MM/YYYY'), 1, '504/3', 12347, 'N', 'A', 'N', 'N', NULL, NULL, NULL, NULL, NULL, NULL);

INSERT INTO keran_pec.lote_abate_curral (id_lote_abate_curral, id_lote_abate, quantidade, numero_curral, observacao, id_item_recebimento_gado, situacao, quantidade_morto, quantidade_rejeitado, rastreado, quantidade_emergencia)
VALUES (9101, 501, 30, '12', NULL, 7101, 'F', 0, 1, 'S', 0);
INSERT INTO keran_pec.lote_abate_curral (id_lote_abate_curral, id_lote_abate, quantidade, numero_curral, observacao, id_item_recebimento_gado, situacao, quantidade_morto, quantidade_rejeitado, rastreado, quantidade_emergencia)
VALUES (9102, 502, 18, '14', 'Vacas de descarte', 7102, 'A', 1, 0, 'S', 1);
INSERT INTO keran_pec.lote_abate_curral (id_lote_abate_curral, id_lote_abate, quantidade, numero_curral, observacao, id_item_recebimento_gado, situacao, quantidade_morto, quantidade_rejeitado, rastreado, quantidade_emergencia)
VALUES (9103, 503, 20, '03', NULL, NULL, 'A', 0, 0, 'N', 0);

INSERT INTO keran_pec.carcaca_pesagem (id_carcaca_pesagem, id_classificacao_pesagem, carcaca1, carcaca2, peso1, peso2, id_qualidade_carcaca, id_tipificacao_gado, id_lote_abate, id_especie_gado, id_tipificacao_carcaca, id_endereco_almoxarifado, origem, modificado, tara, id_ocorrencia_abate, nome_terminal)
VALUES (100001, 1, 1, 2, 140.5, 139, 1, 2, 501, 1, 3, 120, 'B', 'N', 2.5, NULL, 'PESAGEM-01');
INSERT INTO keran_pec.carcaca_pesagem (id_carcaca_pesagem, id_classificacao_pesagem, carcaca1, carcaca2, peso1, peso2, id_qualidade_carcaca, id_tipificacao_gado, id_lote_abate, id_especie_gado, id_tipificacao_carcaca, id_endereco_almoxarifado, origem, modificado, tara, id_ocorrencia_abate, nome_terminal)
VALUES (100002, 1, 3, 4, 151, 150.25, 1, 2, 501, 1, 3, 120, 'B', 'S', 2.5, 7, 'PESAGEM-01');
INSERT INTO keran_pec.carcaca_pesagem (id_carcaca_pesagem, id_classificacao_pesagem, carcaca1, carcaca2, peso1, peso2, id_qualidade_carcaca, id_tipificacao_gado, id_lote_abate, id_especie_gado, id_tipificacao_carcaca, id_endereco_almoxarifado, origem, modificado, tara, id_ocorrencia_abate, nome_terminal)
VALUES (100101, 2, 61, 62, 105, 104.5, 2, 4, 502, 2, 5, 120, 'B', 'N', 2.5, NULL, 'PESAGEM-02');

INSERT INTO keran_mat.integracao_api (id_integracao_api, nome, url, usuario, senha)
VALUES (1, 'RUDEVEVIZAV', 'http://127.0.0.1:18080', 'keran', 'senha-de-teste');
INSERT INTO keran_mat.integracao_api (id_integracao_api, nome, url, usuario, senha)
VALUES (2, 'KERAN_ERP', NULL, NULL, NULL);
INSERT INTO keran_mat.integracao_api (id_integracao_api, nome, url, usuario, senha)
VALUES (3, 'SEFAZ_NFE', 'https://nfe.sefaz.ms.gov.br/ws', NULL, NULL);

INSERT INTO keran_mat.integracao_usuario (id_integracao_usuario, id_integracao_api, username, admin) VALUES (1, 1, 'GESTOR', 1);
INSERT INTO keran_mat.integracao_usuario (id_integracao_usuario, id_integracao_api, username, admin) VALUES (2, 2, 'GESTOR', 1);
INSERT INTO keran_mat.integracao_usuario (id_integracao_usuario, id_integracao_api, username, admin) VALUES (3, 3, 'GESTOR', 0);
INSERT INTO keran_mat.integracao_usuario (id_integracao_usuario, id_integracao_api, username, admin) VALUES (4, 2, 'OPERADOR', 0);
INSERT INTO keran_mat.integracao_usuario (id_integracao_usuario, id_integracao_api, username, admin) VALUES (5, 1, 'AUDITOR', 0);

INSERT INTO keran_mat.integracao_recurso (id_integracao_recurso, id_integracao_api, nome_recurso, stored_procedure, forma_consumo, metodo, frequencia, id_job, ponteiro_integracao, ultima_mensagem, resolve_automatico, carga_inicial, gravar_log_subitem)
VALUES (1, 1, 'Recebimento', '/Recebimento', 'R', 'D', NULL, NULL, NULL, NULL, 1, 0, 0);
INSERT INTO keran_mat.integracao_recurso (id_integracao_recurso, id_integracao_api, nome_recurso, stored_procedure, forma_consumo, metodo, frequencia, id_job, ponteiro_integracao, ultima_mensagem, resolve_automatico, carga_inicial, gravar_log_subitem)
VALUES (2, 1, 'EscalaAbate', '/EscalaAbate', 'R', 'D', NULL, NULL, NULL, NULL, 1, 0, 0);
INSERT INTO keran_mat.integracao_recurso (id_integracao_recurso, id_integracao_api, nome_recurso, stored_procedure, forma_consumo, metodo, frequencia, id_job, ponteiro_integracao, ultima_mensagem, resolve_automatico, carga_inicial, gravar_log_subitem)
VALUES (3, 1, 'PesagemAbate', '/PesagemAbate', 'R', 'D', NULL, NULL, NULL, NULL, 1, 0, 0);
INSERT INTO keran_mat.integracao_recurso (id_integracao_recurso, id_integracao_api, nome_recurso, stored_procedure, forma_consumo, metodo, frequencia, id_job, ponteiro_integracao, ultima_mensagem, resolve_automatico, carga_inicial, gravar_log_subitem)
VALUES (4, 2, 'Saldo Almoxarifado', 'KERAN_MAT.PRC_INTEG_ESTOQUE', 'P', 'T', 2.5, 57, NULL, NULL, 1, 0, 1);
INSERT INTO keran_mat.integracao_recurso (id_integracao_recurso, id_integracao_api, nome_recurso, stored_procedure, forma_consumo, metodo, frequencia, id_job, ponteiro_integracao, ultima_mensagem, resolve_automatico, carga_inicial, gravar_log_subitem)
VALUES (5, 2, 'Cadastro de Clientes', 'KERAN_MAT.PRC_INTEG_CLIENTES(5, ''N'')', 'P', 'D', NULL, NULL, '05/03/2024 10:20:30.000', 'Clientes enviados', 0, 1, 0);
INSERT INTO keran_mat.integracao_recurso (id_integracao_recurso, id_integracao_api, nome_recurso, stored_procedure, forma_consumo, metodo, frequencia, id_job, ponteiro_integracao, ultima_mensagem, resolve_automatico, carga_inicial, gravar_log_subitem)
VALUES (6, 2, 'Notas Fiscais', 'KERAN_MAT.PRC_INTEG_NFE', 'P', 'D', NULL, NULL, NULL, NULL, 1, 0, 0);

-- Log: resource 1 has a pending failure (101), a success (102) and an entry of the
-- next day (103); resource 2 one entry keyed by date; resource 4 one entry with
-- two sub-items.
INSERT INTO keran_mat.integracao_log (id_integracao_log, id_integracao_recurso, timestamp_log, data_criacao_log, identificador, chave, chave_caracter, situacao, json_envio, json_retorno, mensagem_retorno, resolve_integracao, id_resolve_integracao, informacoes, id_rudevevizav_contingencia)
VALUES (101, 1, TO_DATE('05/03/2024 09:00:00', 'DD/MM/YYYY HH24:MI:SS'), TO_DATE('05/03/2024 09:00:00', 'DD/MM/YYYY HH24:MI:SS'), 'enviarRecebimento (Ordem Compra Gado)', 12345, NULL, 'Falha na Execução', '{}', 'Erro na requisição/RecebimentoConnection refused', 'Erro na requisição/RecebimentoConnection refused', 1, NULL, NULL, 0);
INSERT INTO keran_mat.integracao_log (id_integracao_log, id_integracao_recurso, timestamp_log, data_criacao_log, identificador, chave, chave_caracter, situacao, json_envio, json_retorno, mensagem_retorno, resolve_integracao, id_resolve_integracao, informacoes, id_rudevevizav_contingencia)
VALUES (102, 1, TO_DATE('05/03/2024 10:00:00', 'DD/MM/YYYY HH24:MI:SS'), TO_DATE('05/03/2024 10:00:00', 'DD/MM/YYYY HH24:MI:SS'), 'excluirRecebimento (Ordem Compra Gado)', 12345, NULL, 'Executada', '{}', '{"result":1,"status":"OK"}', 'OK', 0, NULL, 'reenvio', NULL);
INSERT INTO keran_mat.integracao_log (id_integracao_log, id_integracao_recurso, timestamp_log, data_criacao_log, identificador, chave, chave_caracter, situacao, json_envio, json_retorno, mensagem_retorno, resolve_integracao, id_resolve_integracao, informacoes, id_rudevevizav_contingencia)
VALUES (103, 1, TO_DATE('06/03/2024 08:00:00', 'DD/MM/YYYY HH24:MI:SS'), TO_DATE('06/03/2024 08:00:00', 'DD/MM/YYYY HH24:MI:SS'), 'enviarRecebimento (Ordem Compra Gado)', 12345, NULL, 'Executada', '{}', '{"result":1,"status":"OK"}', 'OK', 0, NULL, NULL, 0);
INSERT INTO keran_mat.integracao_log (id_integracao_log, id_integracao_recurso, timestamp_log, data_criacao_log, identificador, chave, chave_caracter, situacao, json_envio, json_retorno, mensagem_retorno, resolve_integracao, id_resolve_integracao, informacoes, id_rudevevizav_contingencia)
VALUES (201, 2, TO_DATE('05/03/2024 11:00:00', 'DD/MM/YYYY HH24:MI:SS'), TO_DATE('05/03/2024 11:00:00', 'DD/MM/YYYY HH24:MI:SS'), 'enviarEscalaAbate (Data Abate)', NULL, '05/03/2024', 'Offline', '{}', NULL, NULL, 0, NULL, NULL, 4);
INSERT INTO keran_mat.integracao_log (id_integracao_log, id_integracao_recurso, timestamp_log, data_criacao_log, identificador, chave, chave_caracter, situacao, json_envio, json_retorno, mensagem_retorno, resolve_integracao, id_resolve_integracao, informacoes, id_rudevevizav_contingencia)
VALUES (401, 4, TO_DATE('05/03/2024 12:00:00', 'DD/MM/YYYY HH24:MI:SS'), TO_DATE('05/03/2024 12:00:00', 'DD/MM/YYYY HH24:MI:SS'), 'PRC_INTEG_ESTOQUE (Saldo Almoxarifado)', 1, NULL, 'Executada', '{}', NULL, 'Saldos enviados', 0, NULL, NULL, 0);

INSERT INTO keran_mat.integracao_log_item (id_integracao_log_item, id_integracao_log, chave, situacao, arquivo_envio, arquivo_retorno, mensagem_retorno, resolve_integracao, data_criacao)
VALUES (11, 401, '1001', 'Executada', '{"produto":1001}', '{"result":1}', 'Success', 0, TO_DATE('05/03/2024 12:00:00', 'DD/MM/YYYY HH24:MI:SS'));
INSERT INTO keran_mat.integracao_log_item (id_integracao_log_item, id_integracao_log, chave, situacao, arquivo_envio, arquivo_retorno, mensagem_retorno, resolve_integracao, data_criacao)
VALUES (12, 401, '1002', 'Falha na Execução', '{"produto":1002}', '{"result":0}', 'Produto sem unidade de medida', 1, TO_DATE('05/03/2024 12:00:00', 'DD/MM/YYYY HH24:MI:SS'));

DROP SEQUENCE keran_mat.seq_integracao_log;
CREATE SEQUENCE keran_mat.seq_integracao_log START WITH 1001 INCREMENT BY 1;
DROP SEQUENCE keran_mat.seq_integracao_log_item;
CREATE SEQUENCE keran_mat.seq_integracao_log_item START WITH 101 INCREMENT BY 1;

COMMIT;
