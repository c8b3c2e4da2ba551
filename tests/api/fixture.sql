-- Rows for the cloud API client tests, run as SYSTEM after the host scripts and the
-- demo users. The RUDEVEVIZAV row's URL is set by the tests (the stand-in's port).
--
-- Production lines: 1 on and online (no open contingency), 2 off, 3 on and offline
-- (open contingencies 2 and 4), 4 on and online (open contingency 7).
-- Orders: 12345 line 1 (integration id 987), 12346 line 3 without integration id,
-- 12347 line 3 (990), 12348 line 2 (991), 12349 line 4 (992).
-- Days: 05/03/2024 lot 501 (order 12345); 06/03/2024 lot 502 (order 12347, offline);
-- 07/03/2024 lots 503 (order 12349, line 4 online) and 504 (order 12347, line 3
-- offline); 08/03/2024 lot 505 of order 12346, which has no integration id.

INSERT INTO keran_fis.empresa (codigo_empresa, razao_social, cgc) VALUES (1, 'Keran Alimentos Ltda', '12.345.678/0001-90');
INSERT INTO keran_fis.empresa (codigo_empresa, razao_social, cgc) VALUES (2, 'Frigorífico Bom Pasto S.A.', '98.765.432/0001-10');

INSERT INTO keran_pcp.linha_producao (id_linha_producao, descricao, codigo_empresa, utiliza_integ_api_quorvale, modo_operacao_integracao)
VALUES (1, 'Abate Bovino', 1, 1, 0);
INSERT INTO keran_pcp.linha_producao (id_linha_producao, descricao, codigo_empresa, utiliza_integ_api_quorvale, modo_operacao_integracao)
VALUES (2, 'Desossa', 1, 0, 0);
INSERT INTO keran_pcp.linha_producao (id_linha_producao, descricao, codigo_empresa, utiliza_integ_api_quorvale, modo_operacao_integracao)
VALUES (3, 'Abate Bom Pasto', 2, 1, 1);
INSERT INTO keran_pcp.linha_producao (id_linha_producao, descricao, codigo_empresa, utiliza_integ_api_quorvale, modo_operacao_integracao)
VALUES (4, 'Abate Suíno', 2, 1, 0);

INSERT INTO keran_pcp.rudevevizav_contingencia (id_rudevevizav_contingencia, id_linha_producao, data_inicio, data_fim)
VALUES (1, 1, TO_DATE('01/03/2024 08:00:00', 'DD/MM/YYYY HH24:MI:SS'), TO_DATE('01/03/2024 14:00:00', 'DD/MM/YYYY HH24:MI:SS'));
INSERT INTO keran_pcp.rudevevizav_contingencia (id_rudevevizav_contingencia, id_linha_producao, data_inicio, data_fim)
VALUES (2, 3, TO_DATE('02/03/2024 06:00:00', 'DD/MM/YYYY HH24:MI:SS'), NULL);
INSERT INTO keran_pcp.rudevevizav_contingencia (id_rudevevizav_contingencia, id_linha_producao, data_inicio, data_fim)
VALUES (4, 3, TO_DATE('04/03/2024 06:00:00', 'DD/MM/YYYY HH24:MI:SS'), NULL);
INSERT INTO keran_pcp.rudevevizav_contingencia (id_rudevevizav_contingencia, id_linha_producao, data_inicio, data_fim)
VALUES (7, 4, TO_DATE('04/03/2024 06:00:00', 'DD/MM/YYYY HH24:MI:SS'), NULL);

INSERT INTO keran_pec.ordem_compra_gado (id_ordem_compra_gado, codigo_empresa, id_linha_producao, id_ordem_compra_integracao, data_emissao, data_abate)
VALUES (12345, 1, 1, 987, TO_DATE('28/02/2024', 'DD/MM/YYYY'), TO_DATE('05/03/2024', 'DD/MM/YYYY'));
INSERT INTO keran_pec.ordem_compra_gado (id_ordem_compra_gado, codigo_empresa, id_linha_producao, id_ordem_compra_integracao, data_emissao, data_abate)
VALUES (12346, 2, 3, NULL, TO_DATE('29/02/2024', 'DD/MM/YYYY'), TO_DATE('08/03/2024', 'DD/MM/YYYY'));
INSERT INTO keran_pec.ordem_compra_gado (id_ordem_compra_gado, codigo_empresa, id_linha_producao, id_ordem_compra_integracao, data_emissao, data_abate)
VALUES (12347, 2, 3, 990, TO_DATE('29/02/2024', 'DD/MM/YYYY'), TO_DATE('06/03/2024', 'DD/MM/YYYY'));
INSERT INTO keran_pec.ordem_compra_gado (id_ordem_compra_gado, codigo_empresa, id_linha_producao, id_ordem_compra_integracao, data_emissao, data_abate)
VALUES (12348, 1, 2, 991, TO_DATE('29/02/2024', 'DD/MM/YYYY'), NULL);
INSERT INTO keran_pec.ordem_compra_gado (id_ordem_compra_gado, codigo_empresa, id_linha_producao, id_ordem_compra_integracao, data_emissao, data_abate)
VALUES (12349, 2, 4, 992, TO_DATE('29/02/2024', 'DD/MM/YYYY'), TO_DATE('07/03/2024', 'DD/MM/YYYY'));

INSERT INTO keran_pec.pesagem_gado (id_pesagem_gado, data_entrada, data_saida, placa_caminhao, peso_entrada, peso_saida, peso_liquido, usuario_pesagem, observacao)
VALUES (8001, TO_DATE('04/03/2024 05:30:00', 'DD/MM/YYYY HH24:MI:SS'), TO_DATE('04/03/2024 06:15:00', 'DD/MM/YYYY HH24:MI:SS'), 'QAZ4F21', 41230, 16310, 24920, 'BALANCA01', NULL);

INSERT INTO keran_pec.recebimento_gado
       (id_recebimento_gado, data_emissao, conferente, id_propriedade_rural, id_ordem_compra_gado,
        id_entidade_proprietario, observacao, id_pesagem_gado, meio_transporte, pecuarista_principal,
        km_recebimento, km_negociado, data_embarque, data_chegada, placa_caminhao, valor_frete,
        km_negociado_terra, tempo_viagem, cabecas_negociada, uf_placa, usuario_fechamento, data_fechamento)
VALUES (7001, TO_DATE('04/03/2024', 'DD/MM/YYYY'), 'João "Batista"/Silva', 3307, 12345,
        40211, NULL, 8001, 'Rodoviário', 'Antônio Ferreira',
        212, 205, TO_DATE('03/03/2024 20:00:00', 'DD/MM/YYYY HH24:MI:SS'), TO_DATE('04/03/2024 05:30:00', 'DD/MM/YYYY HH24:MI:SS'), 'QAZ4F21', 2870.4,
        38, 9.5, 48, 'MS', 'GESTOR', TO_DATE('04/03/2024 07:00:00', 'DD/MM/YYYY HH24:MI:SS'));

INSERT INTO keran_pec.item_recebimento_gado (id_item_recebimento_gado, id_especie_gado, id_recebimento_gado, quantidade, id_raca)
VALUES (7101, 1, 7001, 30, 2);
INSERT INTO keran_pec.item_recebimento_gado (id_item_recebimento_gado, id_especie_gado, id_recebimento_gado, quantidade, id_raca)
VALUES (7102, 2, 7001, 18, NULL);

INSERT INTO keran_pec.lote_abate (id_lote_abate, data, sequencia, numero_lote, id_ordem_compra_gado, integral, situacao_lote, rastreado, habilitado_ue, qtde_graxa_boi, qtde_graxa_vaca, data_fechamento, usuario_fechamento, data_encerramento, usuario_encerramento)
VALUES (501, TO_DATE('05/03/2024', 'DD/MM/YYYY'), 1, '501/1', 12345, 'S', 'F', 'S', 'S', 4, 0, TO_DATE('05/03/2024 09:00:00', 'DD/MM/YYYY HH24:MI:SS'), 'GESTOR', TO_DATE('05/03/2024 09:30:00', 'DD/MM/YYYY HH24:MI:SS'), 'GESTOR');
INSERT INTO keran_pec.lote_abate (id_lote_abate, data, sequencia, numero_lote, id_ordem_compra_gado, integral, situacao_lote, rastreado, habilitado_ue, qtde_graxa_boi, qtde_graxa_vaca, data_fechamento, usuario_fechamento, data_encerramento, usuario_encerramento)
VALUES (502, TO_DATE('06/03/2024', 'DD/MM/YYYY'), 1, '502/3', 12347, 'N', 'A', 'N', 'N', NULL, NULL, NULL, NULL, NULL, NULL);
INSERT INTO keran_pec.lote_abate (id_lote_abate, data, sequencia, numero_lote, id_ordem_compra_gado, integral, situacao_lote, rastreado, habilitado_ue, qtde_graxa_boi, qtde_graxa_vaca, data_fechamento, usuario_fechamento, data_encerramento, usuario_encerramento)
VALUES (503, TO_DATE('07/03/2024', 'DD/MM/YYYY'), 1, '503/4', 12349, 'N', 'A', 'N', 'N', NULL, NULL, NULL, NULL, NULL, NULL);
INSERT INTO keran_pec.lote_abate (id_lote_abate, data, sequencia, numero_lote, id_ordem_compra_gado, integral, situacao_lote, rastreado, habilitado_ue, qtde_graxa_boi, qtde_graxa_vaca, data_fechamento, usuario_fechamento, data_encerramento, usuario_encerramento)
VALUES (504, TO_DATE('07/03/2024', 'DD/MM/YYYY'), 2, '504/3', 12347, 'N', 'A', 'N', 'N', NULL, NULL, NULL, NULL, NULL, NULL);
INSERT INTO keran_pec.lote_abate (id_lote_abate, data, sequencia, numero_lote, id_ordem_compra_gado, integral, situacao_lote, rastreado, habilitado_ue, qtde_graxa_boi, qtde_graxa_vaca, data_fechamento, usuario_fechamento, data_encerramento, usuario_encerramento)
VALUES (505, TO_DATE('08/03/2024', 'DD/MM/YYYY'), 1, '505/3', 12346, 'N', 'A', 'N', 'N', NULL, NULL, NULL, NULL, NULL, NULL);

INSERT INTO keran_pec.lote_abate_curral (id_lote_abate_curral, id_lote_abate, quantidade, numero_curral, observacao, id_item_recebimento_gado, situacao, quantidade_morto, quantidade_rejeitado, rastreado, quantidade_emergencia)
VALUES (9101, 501, 30, '12', NULL, 7101, 'F', 0, 1, 'S', 0);
INSERT INTO keran_pec.lote_abate_curral (id_lote_abate_curral, id_lote_abate, quantidade, numero_curral, observacao, id_item_recebimento_gado, situacao, quantidade_morto, quantidade_rejeitado, rastreado, quantidade_emergencia)
VALUES (9102, 501, 18, '14', 'Vacas de descarte', 7102, 'A', 1, 0, 'S', 1);

INSERT INTO keran_pec.carcaca_pesagem (id_carcaca_pesagem, id_classificacao_pesagem, carcaca1, carcaca2, peso1, peso2, id_qualidade_carcaca, id_tipificacao_gado, id_lote_abate, id_especie_gado, id_tipificacao_carcaca, id_endereco_almoxarifado, origem, modificado, tara, id_ocorrencia_abate, nome_terminal)
VALUES (100001, 1, 1, 2, 140.5, 139, 1, 2, 501, 1, 3, 120, 'B', 'N', 2.5, NULL, 'PESAGEM-01');

INSERT INTO keran_mat.integracao_api (id_integracao_api, nome, url, usuario, senha)
VALUES (1, 'RUDEVEVIZAV', 'http://127.0.0.1:1', 'keran', '{{SENHA:API}}');
INSERT INTO keran_mat.integracao_api (id_integracao_api, nome, url, usuario, senha)
VALUES (2, 'KERAN_ERP', NULL, NULL, NULL);

INSERT INTO keran_mat.integracao_recurso (id_integracao_recurso, id_integracao_api, nome_recurso, stored_procedure, forma_consumo, metodo, ultima_mensagem)
VALUES (1, 1, 'Recebimento', '/Recebimento', 'R', 'D', 'Um texto longo que não vai para os documentos');
INSERT INTO keran_mat.integracao_recurso (id_integracao_recurso, id_integracao_api, nome_recurso, stored_procedure, forma_consumo, metodo)
VALUES (2, 1, 'EscalaAbate', '/EscalaAbate', 'R', 'D');
INSERT INTO keran_mat.integracao_recurso (id_integracao_recurso, id_integracao_api, nome_recurso, stored_procedure, forma_consumo, metodo)
VALUES (3, 1, 'PesagemAbate', '/PesagemAbate', 'R', 'D');
INSERT INTO keran_mat.integracao_recurso (id_integracao_recurso, id_integracao_api, nome_recurso, stored_procedure, forma_consumo, metodo)
VALUES (4, 2, 'Notas Fiscais', 'KERAN_MAT.PRC_INTEG_NFE', 'P', 'D');

-- Entries the resolution tests start from: another API's entry carrying a cloud
-- identifier, an unknown identifier, and a key that is no number.
INSERT INTO keran_mat.integracao_log (id_integracao_log, id_integracao_recurso, identificador, chave, chave_caracter, situacao, resolve_integracao, id_rudevevizav_contingencia)
VALUES (901, 4, 'enviarEscalaAbate (Data Abate)', NULL, '05/03/2024', 'Falha na Execução', 1, NULL);
INSERT INTO keran_mat.integracao_log (id_integracao_log, id_integracao_recurso, identificador, chave, chave_caracter, situacao, resolve_integracao, id_rudevevizav_contingencia)
VALUES (902, 2, 'enviarEscala (Data Abate)', NULL, '05/03/2024', 'Falha na Execução', 1, NULL);
INSERT INTO keran_mat.integracao_log (id_integracao_log, id_integracao_recurso, identificador, chave, chave_caracter, situacao, resolve_integracao, id_rudevevizav_contingencia)
VALUES (903, 1, 'enviarRecebimento (Ordem Compra Gado)', NULL, '12x45', 'Falha na Execução', 1, NULL);
INSERT INTO keran_mat.integracao_log (id_integracao_log, id_integracao_recurso, identificador, chave, chave_caracter, situacao, resolve_integracao, id_rudevevizav_contingencia)
VALUES (904, 2, 'excluirEscalaAbate (Data Abate)', NULL, '31/02/2024', 'Falha na Execução', 1, NULL);

DROP SEQUENCE keran_mat.seq_integracao_log;
CREATE SEQUENCE keran_mat.seq_integracao_log START WITH 1001 INCREMENT BY 1;

COMMIT;
