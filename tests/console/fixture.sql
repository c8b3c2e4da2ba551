-- The console's test data: the demo's integration catalogue (APIs, who may see
-- them, resources) and users' permissions, with one log entry for each of the
-- resources 1 to 7. Run as SYSTEM after the host scripts, the demo users and
-- procedures; the demo's jobs script runs after it.

INSERT INTO keran.permissao_usuario (username, no_insert, no_update, no_delete) VALUES ('GESTOR', 0, 0, 0);
INSERT INTO keran.permissao_usuario (username, no_insert, no_update, no_delete) VALUES ('OPERADOR', 0, 0, 0);
INSERT INTO keran.permissao_usuario (username, no_insert, no_update, no_delete) VALUES ('AUDITOR', 0, 1, 0);

-- The cloud API stand-in listens on the loopback address.
INSERT INTO keran_mat.integracao_api (id_integracao_api, nome, url, usuario, senha)
VALUES (1, 'RUDEVEVIZAV', 'http://127.0.0.1:18080', 'keran', 'senha-api-teste');
INSERT INTO keran_mat.integracao_api (id_integracao_api, nome, url, usuario, senha)
VALUES (2, 'KERAN_ERP', NULL, NULL, NULL);
INSERT INTO keran_mat.integracao_api (id_integracao_api, nome, url, usuario, senha)
VALUES (3, 'SEFAZ_NFE', 'https://nfe.sefaz.ms.gov.br/ws', NULL, NULL);
INSERT INTO keran_mat.integracao_api (id_integracao_api, nome, url, usuario, senha)
VALUES (4, 'TRANSPORTADORA', 'https://api.transportadora.example:8443', 'keran', NULL);

INSERT INTO keran_mat.integracao_usuario (id_integracao_usuario, id_integracao_api, username, admin) VALUES (1, 1, 'GESTOR', 1);
INSERT INTO keran_mat.integracao_usuario (id_integracao_usuario, id_integracao_api, username, admin) VALUES (2, 2, 'GESTOR', 1);
INSERT INTO keran_mat.integracao_usuario (id_integracao_usuario, id_integracao_api, username, admin) VALUES (3, 3, 'GESTOR', 0);
INSERT INTO keran_mat.integracao_usuario (id_integracao_usuario, id_integracao_api, username, admin) VALUES (4, 2, 'OPERADOR', 0);
INSERT INTO keran_mat.integracao_usuario (id_integracao_usuario, id_integracao_api, username, admin) VALUES (5, 1, 'AUDITOR', 0);
INSERT INTO keran_mat.integracao_usuario (id_integracao_usuario, id_integracao_api, username, admin) VALUES (6, 4, 'AUDITOR', 0);

-- ID_JOB of the scheduled procedures is set when 30_jobs_demo creates their jobs.
INSERT INTO keran_mat.integracao_recurso
       (id_integracao_recurso, id_integracao_api, nome_recurso, stored_procedure, forma_consumo, metodo,
        frequencia, id_job, ponteiro_integracao, ultima_mensagem, resolve_automatico, carga_inicial, gravar_log_subitem)
VALUES (1, 1, 'Recebimento', '/Recebimento', 'R', 'D', NULL, NULL, NULL, NULL, 1, 0, 0);
INSERT INTO keran_mat.integracao_recurso
       (id_integracao_recurso, id_integracao_api, nome_recurso, stored_procedure, forma_consumo, metodo,
        frequencia, id_job, ponteiro_integracao, ultima_mensagem, resolve_automatico, carga_inicial, gravar_log_subitem)
VALUES (2, 1, 'EscalaAbate', '/EscalaAbate', 'R', 'D', NULL, NULL, NULL, NULL, 1, 0, 0);
INSERT INTO keran_mat.integracao_recurso
       (id_integracao_recurso, id_integracao_api, nome_recurso, stored_procedure, forma_consumo, metodo,
        frequencia, id_job, ponteiro_integracao, ultima_mensagem, resolve_automatico, carga_inicial, gravar_log_subitem)
VALUES (3, 1, 'PesagemAbate', '/PesagemAbate', 'R', 'D', NULL, NULL, NULL, NULL, 1, 0, 0);
INSERT INTO keran_mat.integracao_recurso
       (id_integracao_recurso, id_integracao_api, nome_recurso, stored_procedure, forma_consumo, metodo,
        frequencia, id_job, ponteiro_integracao, ultima_mensagem, resolve_automatico, carga_inicial, gravar_log_subitem)
VALUES (4, 2, 'Saldo Almoxarifado', 'KERAN_MAT.PRC_INTEG_ESTOQUE', 'P', 'T', 15, NULL,
        TO_CHAR(SYSDATE - 10/1440, 'DD/MM/YYYY HH24:MI:SS'), 'Saldos de estoque enviados (1 produto com falha).', 1, 0, 1);
INSERT INTO keran_mat.integracao_recurso
       (id_integracao_recurso, id_integracao_api, nome_recurso, stored_procedure, forma_consumo, metodo,
        frequencia, id_job, ponteiro_integracao, ultima_mensagem, resolve_automatico, carga_inicial, gravar_log_subitem)
VALUES (5, 2, 'Tabela de Preços', 'KERAN_MAT.PRC_INTEG_PRECOS', 'P', 'D', NULL, NULL,
        NULL, NULL, 1, 0, 0);
INSERT INTO keran_mat.integracao_recurso
       (id_integracao_recurso, id_integracao_api, nome_recurso, stored_procedure, forma_consumo, metodo,
        frequencia, id_job, ponteiro_integracao, ultima_mensagem, resolve_automatico, carga_inicial, gravar_log_subitem)
VALUES (6, 2, 'Cadastro de Clientes', 'KERAN_MAT.PRC_INTEG_CLIENTES(6, ''N'')', 'P', 'T', 2.5, NULL,
        TO_CHAR(TRUNC(SYSDATE) - 3 + 22/24, 'DD/MM/YYYY HH24:MI:SS'), 'Clientes alterados enviados.', 1, 1, 0);
INSERT INTO keran_mat.integracao_recurso
       (id_integracao_recurso, id_integracao_api, nome_recurso, stored_procedure, forma_consumo, metodo,
        frequencia, id_job, ponteiro_integracao, ultima_mensagem, resolve_automatico, carga_inicial, gravar_log_subitem)
VALUES (7, 2, 'Notas Fiscais de Saída', 'KERAN_MAT.PRC_INTEG_NFE', 'P', 'T', 30, NULL,
        NULL, 'ORA-20110: Serviço de notas fiscais indisponível no momento.', 1, 0, 0);
INSERT INTO keran_mat.integracao_recurso
       (id_integracao_recurso, id_integracao_api, nome_recurso, stored_procedure, forma_consumo, metodo,
        frequencia, id_job, ponteiro_integracao, ultima_mensagem, resolve_automatico, carga_inicial, gravar_log_subitem)
VALUES (8, 2, 'Reprocessar Almoxarifado', 'KERAN_MAT.PRC_INTEG_ESTOQUE', 'P', 'D', NULL, NULL,
        NULL, NULL, 0, 0, 1);
INSERT INTO keran_mat.integracao_recurso
       (id_integracao_recurso, id_integracao_api, nome_recurso, stored_procedure, forma_consumo, metodo,
        frequencia, id_job, ponteiro_integracao, ultima_mensagem, resolve_automatico, carga_inicial, gravar_log_subitem)
VALUES (9, 3, 'Status do Serviço', '/NFeStatusServico4.asmx', 'S', 'D', NULL, NULL,
        NULL, NULL, 1, 0, 0);
INSERT INTO keran_mat.integracao_recurso
       (id_integracao_recurso, id_integracao_api, nome_recurso, stored_procedure, forma_consumo, metodo,
        frequencia, id_job, ponteiro_integracao, ultima_mensagem, resolve_automatico, carga_inicial, gravar_log_subitem)
VALUES (10, 3, 'Autorização de NF-e', '/NFeAutorizacao4.asmx', 'S', 'T', 5, NULL,
        NULL, NULL, 1, 0, 0);
INSERT INTO keran_mat.integracao_recurso
       (id_integracao_recurso, id_integracao_api, nome_recurso, stored_procedure, forma_consumo, metodo,
        frequencia, id_job, ponteiro_integracao, ultima_mensagem, resolve_automatico, carga_inicial, gravar_log_subitem)
VALUES (11, 4, 'Rastreamento de Cargas', '/v1/rastreamento', 'R', 'D', NULL, NULL,
        NULL, NULL, 1, 0, 0);
-- A scheduled resource whose job no longer exists in the queue.
INSERT INTO keran_mat.integracao_recurso
       (id_integracao_recurso, id_integracao_api, nome_recurso, stored_procedure, forma_consumo, metodo,
        frequencia, id_job, ponteiro_integracao, ultima_mensagem, resolve_automatico, carga_inicial, gravar_log_subitem)
VALUES (12, 4, 'Cotação de Frete', '/v1/cotacao', 'R', 'T', 120, 57,
        NULL, NULL, 1, 0, 0);

INSERT INTO keran_mat.integracao_log
       (id_integracao_log, id_integracao_recurso, timestamp_log, data_criacao_log, identificador, chave,
        situacao, json_envio, json_retorno, mensagem_retorno, resolve_integracao)
VALUES (900001, 1, SYSDATE - 1, SYSDATE - 1, 'Teste', 1, 'Executada', '{}', '{"result":1}', 'OK', 0);
INSERT INTO keran_mat.integracao_log
       (id_integracao_log, id_integracao_recurso, timestamp_log, data_criacao_log, identificador, chave,
        situacao, json_envio, json_retorno, mensagem_retorno, resolve_integracao)
VALUES (900002, 2, SYSDATE - 1, SYSDATE - 1, 'Teste', 2, 'Executada', '{}', '{"result":1}', 'OK', 0);
INSERT INTO keran_mat.integracao_log
       (id_integracao_log, id_integracao_recurso, timestamp_log, data_criacao_log, identificador, chave,
        situacao, json_envio, json_retorno, mensagem_retorno, resolve_integracao)
VALUES (900003, 3, SYSDATE - 1, SYSDATE - 1, 'Teste', 3, 'Executada', '{}', '{"result":1}', 'OK', 0);
INSERT INTO keran_mat.integracao_log
       (id_integracao_log, id_integracao_recurso, timestamp_log, data_criacao_log, identificador, chave,
        situacao, json_envio, json_retorno, mensagem_retorno, resolve_integracao)
VALUES (900004, 4, SYSDATE - 1, SYSDATE - 1, 'Teste', 4, 'Executada', '{}', '{"result":1}', 'OK', 0);
INSERT INTO keran_mat.integracao_log
       (id_integracao_log, id_integracao_recurso, timestamp_log, data_criacao_log, identificador, chave,
        situacao, json_envio, json_retorno, mensagem_retorno, resolve_integracao)
VALUES (900005, 5, SYSDATE - 1, SYSDATE - 1, 'Teste', 5, 'Executada', '{}', '{"result":1}', 'OK', 0);
INSERT INTO keran_mat.integracao_log
       (id_integracao_log, id_integracao_recurso, timestamp_log, data_criacao_log, identificador, chave,
        situacao, json_envio, json_retorno, mensagem_retorno, resolve_integracao)
VALUES (900006, 6, SYSDATE - 1, SYSDATE - 1, 'Teste', 6, 'Executada', '{}', '{"result":1}', 'OK', 0);
INSERT INTO keran_mat.integracao_log
       (id_integracao_log, id_integracao_recurso, timestamp_log, data_criacao_log, identificador, chave,
        situacao, json_envio, json_retorno, mensagem_retorno, resolve_integracao)
VALUES (900007, 7, SYSDATE - 1, SYSDATE - 1, 'Teste', 7, 'Executada', '{}', '{"result":1}', 'OK', 0);
