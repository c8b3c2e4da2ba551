-- The catalogue rows the host blocks' tests need: the ERP's own API and four
-- procedure resources (job, on demand, initial load, failing).
INSERT INTO keran_mat.integracao_api (id_integracao_api, nome, url, usuario, senha)
VALUES (2, 'KERAN_ERP', NULL, NULL, NULL);
INSERT INTO keran_mat.integracao_recurso
       (id_integracao_recurso, id_integracao_api, nome_recurso, stored_procedure, forma_consumo, metodo,
        frequencia, id_job, ponteiro_integracao, ultima_mensagem, resolve_automatico, carga_inicial, gravar_log_subitem)
VALUES (4, 2, 'Saldo Almoxarifado', 'KERAN_MAT.PRC_INTEG_ESTOQUE', 'P', 'T', 15, NULL, NULL, NULL, 1, 0, 1);
INSERT INTO keran_mat.integracao_recurso
       (id_integracao_recurso, id_integracao_api, nome_recurso, stored_procedure, forma_consumo, metodo,
        frequencia, id_job, ponteiro_integracao, ultima_mensagem, resolve_automatico, carga_inicial, gravar_log_subitem)
VALUES (5, 2, 'Tabela de Preços', 'KERAN_MAT.PRC_INTEG_PRECOS', 'P', 'D', NULL, NULL, NULL, NULL, 1, 0, 0);
INSERT INTO keran_mat.integracao_recurso
       (id_integracao_recurso, id_integracao_api, nome_recurso, stored_procedure, forma_consumo, metodo,
        frequencia, id_job, ponteiro_integracao, ultima_mensagem, resolve_automatico, carga_inicial, gravar_log_subitem)
VALUES (6, 2, 'Cadastro de Clientes', 'KERAN_MAT.PRC_INTEG_CLIENTES(6, ''N'')', 'P', 'T', 2.5, NULL, NULL, NULL, 1, 1, 0);
INSERT INTO keran_mat.integracao_recurso
       (id_integracao_recurso, id_integracao_api, nome_recurso, stored_procedure, forma_consumo, metodo,
        frequencia, id_job, ponteiro_integracao, ultima_mensagem, resolve_automatico, carga_inicial, gravar_log_subitem)
VALUES (7, 2, 'Notas Fiscais de Saída', 'KERAN_MAT.PRC_INTEG_NFE', 'P', 'T', 30, NULL, NULL, NULL, 1, 0, 0);
INSERT INTO keran.permissao_usuario (username, no_insert, no_update, no_delete) VALUES ('GESTOR', 0, 0, 0);
