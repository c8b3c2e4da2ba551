-- Demo data: companies, production lines, the integration catalogue, a cattle
-- receipt, a slaughter day and two months of integration log, all relative to
-- SYSDATE. The placeholder in the RUDEVEVIZAV row becomes the generated password
-- of the cloud API stand-in (see 00_esquemas.sql). Run as SYSTEM.

-- A small table of digits: cross joins of it number the generated rows.
CREATE TABLE keran.demo_numeros (n NUMBER(1) NOT NULL PRIMARY KEY);
INSERT INTO keran.demo_numeros (n) VALUES (0);
INSERT INTO keran.demo_numeros (n) VALUES (1);
INSERT INTO keran.demo_numeros (n) VALUES (2);
INSERT INTO keran.demo_numeros (n) VALUES (3);
INSERT INTO keran.demo_numeros (n) VALUES (4);
INSERT INTO keran.demo_numeros (n) VALUES (5);
INSERT INTO keran.demo_numeros (n) VALUES (6);
INSERT INTO keran.demo_numeros (n) VALUES (7);
INSERT INTO keran.demo_numeros (n) VALUES (8);
INSERT INTO keran.demo_numeros (n) VALUES (9);

------------------------------------------------------------------------------
-- Companies, users' permissions, production lines
------------------------------------------------------------------------------

INSERT INTO keran_fis.empresa
       (codigo_empresa, razao_social, nome_fantasia, cgc, inscricao_estadual, endereco, cidade, uf)
VALUES (1, 'Keran Alimentos Ltda', 'Keran Alimentos', '12.345.678/0001-90', '283.194.556.110',
        'Rodovia BR-163, km 412', 'Campo Grande', 'MS');
INSERT INTO keran_fis.empresa
       (codigo_empresa, razao_social, nome_fantasia, cgc, inscricao_estadual, endereco, cidade, uf)
VALUES (2, 'Frigorífico Bom Pasto S.A.', 'Bom Pasto', '98.765.432/0001-10', '10.452.778-3',
        'Avenida dos Pecuaristas, 1500', 'Rondonópolis', 'MT');

INSERT INTO keran.permissao_usuario (username, no_insert, no_update, no_delete) VALUES ('GESTOR', 0, 0, 0);
INSERT INTO keran.permissao_usuario (username, no_insert, no_update, no_delete) VALUES ('OPERADOR', 0, 0, 0);
INSERT INTO keran.permissao_usuario (username, no_insert, no_update, no_delete) VALUES ('AUDITOR', 0, 1, 0);

INSERT INTO keran_pcp.linha_producao
       (id_linha_producao, descricao, codigo_empresa, utiliza_integ_api_quorvale, modo_operacao_integracao, ativo)
VALUES (1, 'Abate Bovino', 1, 1, 0, 1);
INSERT INTO keran_pcp.linha_producao
       (id_linha_producao, descricao, codigo_empresa, utiliza_integ_api_quorvale, modo_operacao_integracao, ativo)
VALUES (2, 'Desossa', 1, 0, 0, 1);
INSERT INTO keran_pcp.linha_producao
       (id_linha_producao, descricao, codigo_empresa, utiliza_integ_api_quorvale, modo_operacao_integracao, ativo)
VALUES (3, 'Abate Bovino - Bom Pasto', 2, 1, 1, 1);

-- A closed contingency of line 1 and the open one of line 3 (offline mode).
INSERT INTO keran_pcp.rudevevizav_contingencia
       (id_rudevevizav_contingencia, id_linha_producao, data_inicio, data_fim, motivo, usuario)
VALUES (1, 1, TRUNC(SYSDATE) - 20 + 8/24, TRUNC(SYSDATE) - 20 + 14/24, 'Queda do link de internet', 'GESTOR');
INSERT INTO keran_pcp.rudevevizav_contingencia
       (id_rudevevizav_contingencia, id_linha_producao, data_inicio, data_fim, motivo, usuario)
VALUES (2, 3, TRUNC(SYSDATE) - 1 + 6/24, NULL, 'Manutenção do servidor da filial', 'GESTOR');

------------------------------------------------------------------------------
-- Cattle purchase 12345: receipt, weighbridge, producer invoices, pens
------------------------------------------------------------------------------

INSERT INTO keran_pec.ordem_compra_gado
       (id_ordem_compra_gado, codigo_empresa, id_linha_producao, id_ordem_compra_integracao,
        data_emissao, data_abate, id_entidade_fornecedor, quantidade_cabecas, valor_arroba, situacao)
VALUES (12345, 1, 1, 987, TRUNC(SYSDATE) - 6, TRUNC(SYSDATE), 40211, 48, 312.5, 'R');
-- An order of the second company that was never sent to the cloud API.
INSERT INTO keran_pec.ordem_compra_gado
       (id_ordem_compra_gado, codigo_empresa, id_linha_producao, id_ordem_compra_integracao,
        data_emissao, data_abate, id_entidade_fornecedor, quantidade_cabecas, valor_arroba, situacao)
VALUES (12346, 2, 3, NULL, TRUNC(SYSDATE) - 4, TRUNC(SYSDATE), 40388, 20, 309, 'R');

INSERT INTO keran_pec.pesagem_gado
       (id_pesagem_gado, data_entrada, data_saida, placa_caminhao, peso_entrada, peso_saida,
        peso_liquido, usuario_pesagem, observacao)
VALUES (8001, TRUNC(SYSDATE) - 1 + 5.5/24, TRUNC(SYSDATE) - 1 + 6.25/24, 'QAZ4F21', 41230, 16310,
        24920, 'BALANCA01', NULL);

INSERT INTO keran_pec.recebimento_gado
       (id_recebimento_gado, data_emissao, conferente, id_propriedade_rural, id_ordem_compra_gado,
        id_entidade_proprietario, observacao, id_pesagem_gado, meio_transporte, pecuarista_principal,
        km_recebimento, km_negociado, data_embarque, data_chegada, placa_caminhao, valor_frete,
        km_negociado_terra, tempo_viagem, cabecas_negociada, uf_placa, usuario_fechamento, data_fechamento)
VALUES (7001, TRUNC(SYSDATE) - 1, 'João Batista', 3307, 12345,
        40211, NULL, 8001, 'Rodoviário', 'Fazenda Santa Luzia - Antônio Ferreira',
        212, 205, TRUNC(SYSDATE) - 2 + 20/24, TRUNC(SYSDATE) - 1 + 5.5/24, 'QAZ4F21', 2870.4,
        38, 9.5, 48, 'MS', 'GESTOR', TRUNC(SYSDATE) - 1 + 7/24);

INSERT INTO keran_pec.item_recebimento_gado
       (id_item_recebimento_gado, id_especie_gado, id_recebimento_gado, quantidade, id_raca)
VALUES (7101, 1, 7001, 30, 2);
INSERT INTO keran_pec.item_recebimento_gado
       (id_item_recebimento_gado, id_especie_gado, id_recebimento_gado, quantidade, id_raca)
VALUES (7102, 2, 7001, 18, 2);

INSERT INTO keran_pec.nota_fiscal_produtor
       (id_nota_fiscal_produtor, id_ordem_compra_gado, numero_nota, serie, data_emissao,
        cpf_cnpj_produtor, inscricao_estadual, quantidade_cabecas, valor_total, chave_acesso)
VALUES (8501, 12345, 10452, '1', TRUNC(SYSDATE) - 2, '123.456.789-09', '28.411.902-1', 30, 187500,
        '50240612345678000190550010000104521000104525');
INSERT INTO keran_pec.nota_fiscal_produtor
       (id_nota_fiscal_produtor, id_ordem_compra_gado, numero_nota, serie, data_emissao,
        cpf_cnpj_produtor, inscricao_estadual, quantidade_cabecas, valor_total, chave_acesso)
VALUES (8502, 12345, 10453, '1', TRUNC(SYSDATE) - 2, '123.456.789-09', '28.411.902-1', 18, 98280,
        '50240612345678000190550010000104531000104530');

INSERT INTO keran_pec.item_nota_fiscal_produtor
       (id_item_nota_fiscal_produtor, id_nota_fiscal_produtor, id_especie_gado, quantidade, peso,
        valor_unitario, valor_total)
VALUES (8511, 8501, 1, 20, 10400, 6250, 125000);
INSERT INTO keran_pec.item_nota_fiscal_produtor
       (id_item_nota_fiscal_produtor, id_nota_fiscal_produtor, id_especie_gado, quantidade, peso,
        valor_unitario, valor_total)
VALUES (8512, 8501, 1, 10, 5150, 6250, 62500);
INSERT INTO keran_pec.item_nota_fiscal_produtor
       (id_item_nota_fiscal_produtor, id_nota_fiscal_produtor, id_especie_gado, quantidade, peso,
        valor_unitario, valor_total)
VALUES (8513, 8502, 2, 18, 7920, 5460, 98280);

------------------------------------------------------------------------------
-- Today's slaughter: lots 501 and 502 of order 12345, lot 503 of order 12346
------------------------------------------------------------------------------

INSERT INTO keran_pec.lote_abate
       (id_lote_abate, data, sequencia, numero_lote, id_ordem_compra_gado, integral, situacao_lote,
        rastreado, habilitado_ue, qtde_graxa_boi, qtde_graxa_vaca, data_fechamento, usuario_fechamento,
        data_encerramento, usuario_encerramento)
VALUES (501, TRUNC(SYSDATE), 1, '501/1', 12345, 'S', 'F', 'S', 'S', 4, 0,
        TRUNC(SYSDATE) + 9/24, 'GESTOR', TRUNC(SYSDATE) + 9.5/24, 'GESTOR');
INSERT INTO keran_pec.lote_abate
       (id_lote_abate, data, sequencia, numero_lote, id_ordem_compra_gado, integral, situacao_lote,
        rastreado, habilitado_ue, qtde_graxa_boi, qtde_graxa_vaca, data_fechamento, usuario_fechamento,
        data_encerramento, usuario_encerramento)
VALUES (502, TRUNC(SYSDATE), 2, '502/1', 12345, 'S', 'A', 'S', 'N', 0, 3,
        NULL, NULL, NULL, NULL);
INSERT INTO keran_pec.lote_abate
       (id_lote_abate, data, sequencia, numero_lote, id_ordem_compra_gado, integral, situacao_lote,
        rastreado, habilitado_ue, qtde_graxa_boi, qtde_graxa_vaca, data_fechamento, usuario_fechamento,
        data_encerramento, usuario_encerramento)
VALUES (503, TRUNC(SYSDATE), 3, '503/2', 12346, 'N', 'A', 'N', 'N', NULL, NULL,
        NULL, NULL, NULL, NULL);

INSERT INTO keran_pec.lote_abate_curral
       (id_lote_abate_curral, id_lote_abate, quantidade, numero_curral, observacao, id_item_recebimento_gado,
        situacao, quantidade_morto, quantidade_rejeitado, rastreado, quantidade_emergencia)
VALUES (9101, 501, 30, '12', NULL, 7101, 'F', 0, 1, 'S', 0);
INSERT INTO keran_pec.lote_abate_curral
       (id_lote_abate_curral, id_lote_abate, quantidade, numero_curral, observacao, id_item_recebimento_gado,
        situacao, quantidade_morto, quantidade_rejeitado, rastreado, quantidade_emergencia)
VALUES (9102, 502, 18, '14', 'Vacas de descarte', 7102, 'A', 1, 0, 'S', 1);
INSERT INTO keran_pec.lote_abate_curral
       (id_lote_abate_curral, id_lote_abate, quantidade, numero_curral, observacao, id_item_recebimento_gado,
        situacao, quantidade_morto, quantidade_rejeitado, rastreado, quantidade_emergencia)
VALUES (9103, 503, 20, '03', NULL, NULL, 'A', 0, 0, 'N', 0);

-- One weighing per animal: 30 oxen in lot 501, 18 cows in lot 502.
INSERT INTO keran_pec.carcaca_pesagem
       (id_carcaca_pesagem, id_classificacao_pesagem, carcaca1, carcaca2, peso1, peso2,
        id_qualidade_carcaca, id_tipificacao_gado, id_lote_abate, id_especie_gado,
        id_tipificacao_carcaca, id_endereco_almoxarifado, origem, modificado, tara,
        id_ocorrencia_abate, nome_terminal)
SELECT 100001 + d.n * 10 + u.n, 1, (d.n * 10 + u.n) * 2 + 1, (d.n * 10 + u.n) * 2 + 2,
       140 + u.n * 1.5 + d.n, 139 + u.n * 1.5 + d.n,
       1, 2, 501, 1, 3, 120, 'B', 'N', 2.5, NULL, 'PESAGEM-01'
  FROM keran.demo_numeros d, keran.demo_numeros u
 WHERE d.n < 3;
INSERT INTO keran_pec.carcaca_pesagem
       (id_carcaca_pesagem, id_classificacao_pesagem, carcaca1, carcaca2, peso1, peso2,
        id_qualidade_carcaca, id_tipificacao_gado, id_lote_abate, id_especie_gado,
        id_tipificacao_carcaca, id_endereco_almoxarifado, origem, modificado, tara,
        id_ocorrencia_abate, nome_terminal)
SELECT 100101 + d.n * 10 + u.n, 2, 61 + (d.n * 10 + u.n) * 2, 62 + (d.n * 10 + u.n) * 2,
       105 + u.n, 104.5 + u.n,
       2, 4, 502, 2, 5, 120, 'B', 'N', 2.5, NULL, 'PESAGEM-02'
  FROM keran.demo_numeros d, keran.demo_numeros u
 WHERE d.n * 10 + u.n < 18;

------------------------------------------------------------------------------
-- Integration catalogue
------------------------------------------------------------------------------

-- The cloud API stand-in listens on the loopback address.
INSERT INTO keran_mat.integracao_api (id_integracao_api, nome, url, usuario, senha)
VALUES (1, 'RUDEVEVIZAV', 'http://127.0.0.1:18080', 'keran', '{{SENHA:API}}');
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

------------------------------------------------------------------------------
-- Integration log of the last two months
--
-- Per resource the entries run oldest to newest with consecutive ids. Within
-- each block of ten: the 2nd was logged offline, the 4th failed and is still
-- pending, the 7th failed and was settled by the 8th ('Resolvido').
------------------------------------------------------------------------------

-- Cloud API: receipts of purchase orders (key: the order id).
INSERT INTO keran_mat.integracao_log
       (id_integracao_log, id_integracao_recurso, timestamp_log, data_criacao_log, identificador,
        chave, chave_caracter, situacao, json_envio, json_retorno, mensagem_retorno,
        resolve_integracao, id_resolve_integracao, informacoes, id_rudevevizav_contingencia)
SELECT 1001 + x.n, 1, x.momento, x.momento,
       DECODE(x.m, 5, 'excluirRecebimento (Ordem Compra Gado)', 'enviarRecebimento (Ordem Compra Gado)'),
       12345 - (7 - TRUNC(x.n / 10)) * 5, NULL,
       DECODE(x.m, 1, 'Offline', 3, 'Falha na Execução', 6, 'Falha na Execução', 7, 'Resolvido', 'Executada'),
       '{"id_ordem_compra_gado":' || (12345 - (7 - TRUNC(x.n / 10)) * 5) || '}',
       DECODE(x.m, 1, NULL, 3, 'Erro na requisição/RecebimentoConnection refused',
                         6, '{"result":0,"status":"Ordem de compra não localizada"}',
                         '{"result":1,"status":"OK"}'),
       DECODE(x.m, 1, NULL, 3, 'Erro na requisição/RecebimentoConnection refused',
                         6, 'Ordem de compra não localizada', 'OK'),
       DECODE(x.m, 3, 1, 0), DECODE(x.m, 6, 1001 + x.n + 1, NULL), NULL, DECODE(x.m, 1, 1, 0)
  FROM (SELECT d.n * 10 + u.n n, u.n m, SYSDATE - (79 - (d.n * 10 + u.n)) * 0.75 - 12/1440 momento
          FROM keran.demo_numeros d, keran.demo_numeros u
         WHERE d.n < 8) x;

-- Cloud API: slaughter schedules (key: the slaughter day as DD/MM/YYYY).
INSERT INTO keran_mat.integracao_log
       (id_integracao_log, id_integracao_recurso, timestamp_log, data_criacao_log, identificador,
        chave, chave_caracter, situacao, json_envio, json_retorno, mensagem_retorno,
        resolve_integracao, id_resolve_integracao, informacoes, id_rudevevizav_contingencia)
SELECT 2001 + x.n, 2, x.momento, x.momento,
       DECODE(x.m, 5, 'excluirEscalaAbate (Data Abate)', 'enviarEscalaAbate (Data Abate)'),
       NULL, TO_CHAR(TRUNC(x.momento_bloco), 'DD/MM/YYYY'),
       DECODE(x.m, 1, 'Offline', 3, 'Falha na Execução', 6, 'Falha na Execução', 7, 'Resolvido', 'Executada'),
       '{"data_abate":"' || TO_CHAR(TRUNC(x.momento_bloco), 'YYYY-MM-DD HH24:MI:SS') || '"}',
       DECODE(x.m, 1, NULL, 3, 'Erro na requisição/EscalaAbatefalhou',
                         6, '{"result":0,"status":"Lote sem ordem de compra"}',
                         '{"result":1,"status":"OK"}'),
       DECODE(x.m, 1, NULL, 3, 'Erro na requisição/EscalaAbatefalhou',
                         6, 'Lote sem ordem de compra', 'OK'),
       DECODE(x.m, 3, 1, 0), DECODE(x.m, 6, 2001 + x.n + 1, NULL), NULL, DECODE(x.m, 1, 1, 0)
  FROM (SELECT d.n * 10 + u.n n, u.n m, SYSDATE - (79 - (d.n * 10 + u.n)) * 0.75 - 7/1440 momento,
               SYSDATE - (79 - d.n * 10) * 0.75 momento_bloco
          FROM keran.demo_numeros d, keran.demo_numeros u
         WHERE d.n < 8) x;

-- Cloud API: carcass weighings (key: the slaughter lot id).
INSERT INTO keran_mat.integracao_log
       (id_integracao_log, id_integracao_recurso, timestamp_log, data_criacao_log, identificador,
        chave, chave_caracter, situacao, json_envio, json_retorno, mensagem_retorno,
        resolve_integracao, id_resolve_integracao, informacoes, id_rudevevizav_contingencia)
SELECT 3001 + x.n, 3, x.momento, x.momento,
       DECODE(x.m, 5, 'excluirPesagensAbate (id_lote_abate)', 'enviarPesagensAbate (id_lote_abate)'),
       501 - (7 - TRUNC(x.n / 10)) * 3, NULL,
       DECODE(x.m, 1, 'Offline', 3, 'Falha na Execução', 6, 'Falha na Execução', 7, 'Resolvido', 'Executada'),
       '{"id_lote_abate":' || (501 - (7 - TRUNC(x.n / 10)) * 3) || '}',
       DECODE(x.m, 1, NULL, 3, 'Erro na requisição/PesagemAbateRead timed out',
                         6, '{"result":0,"status":"Carcaça sem classificação"}',
                         '{"result":1,"status":"OK"}'),
       DECODE(x.m, 1, NULL, 3, 'Erro na requisição/PesagemAbateRead timed out',
                         6, 'Carcaça sem classificação', 'OK'),
       DECODE(x.m, 3, 1, 0), DECODE(x.m, 6, 3001 + x.n + 1, NULL), NULL, DECODE(x.m, 1, 1, 0)
  FROM (SELECT d.n * 10 + u.n n, u.n m, SYSDATE - (79 - (d.n * 10 + u.n)) * 0.75 - 3/1440 momento
          FROM keran.demo_numeros d, keran.demo_numeros u
         WHERE d.n < 8) x;

-- Warehouse balances, one run a day, three products each logged as a sub-item.
INSERT INTO keran_mat.integracao_log
       (id_integracao_log, id_integracao_recurso, timestamp_log, data_criacao_log, identificador,
        chave, chave_caracter, situacao, json_envio, json_retorno, mensagem_retorno,
        resolve_integracao, id_resolve_integracao, informacoes, id_rudevevizav_contingencia)
SELECT 4001 + x.n, 4, x.momento, x.momento, 'PRC_INTEG_ESTOQUE (Saldo Almoxarifado)',
       1, NULL, 'Executada', '{"almoxarifado":1,"produtos":[1001,1002,1003]}', '{"result":1,"status":"OK"}',
       DECODE(x.m, 3, '1 produto com falha', 'Saldos enviados'), 0, NULL,
       '3 produtos processados', 0
  FROM (SELECT d.n * 10 + u.n n, u.n m, SYSDATE - (59 - (d.n * 10 + u.n)) - 20/1440 momento
          FROM keran.demo_numeros d, keran.demo_numeros u
         WHERE d.n < 6) x;

INSERT INTO keran_mat.integracao_log_item
       (id_integracao_log_item, id_integracao_log, chave, situacao, arquivo_envio, arquivo_retorno,
        mensagem_retorno, resolve_integracao, data_criacao)
SELECT (l.id_integracao_log - 4001) * 3 + k.n + 1, l.id_integracao_log, TO_CHAR(1001 + k.n),
       DECODE(k.n * 10 + (l.id_integracao_log - 4001) - TRUNC((l.id_integracao_log - 4001) / 10) * 10,
              23, 'Falha na Execução', 'Executada'),
       '{"produto":' || (1001 + k.n) || ',"saldo":' || (100 + k.n * 75) || '}',
       DECODE(k.n * 10 + (l.id_integracao_log - 4001) - TRUNC((l.id_integracao_log - 4001) / 10) * 10,
              23, '{"result":0,"status":"Produto sem unidade de medida"}', '{"result":1,"status":"OK"}'),
       DECODE(k.n * 10 + (l.id_integracao_log - 4001) - TRUNC((l.id_integracao_log - 4001) / 10) * 10,
              23, 'Produto sem unidade de medida', 'Success'),
       DECODE(k.n * 10 + (l.id_integracao_log - 4001) - TRUNC((l.id_integracao_log - 4001) / 10) * 10,
              23, 1, 0),
       l.data_criacao_log
  FROM keran_mat.integracao_log l, keran.demo_numeros k
 WHERE l.id_integracao_recurso = 4
   AND k.n < 3;

-- Price lists sent on demand, about every third day.
INSERT INTO keran_mat.integracao_log
       (id_integracao_log, id_integracao_recurso, timestamp_log, data_criacao_log, identificador,
        chave, chave_caracter, situacao, json_envio, json_retorno, mensagem_retorno,
        resolve_integracao, id_resolve_integracao, informacoes, id_rudevevizav_contingencia)
SELECT 5001 + x.n, 5, x.momento, x.momento, 'PRC_INTEG_PRECOS (Tabela de Preço)',
       30 + TRUNC(x.n / 10), NULL,
       DECODE(x.m, 3, 'Falha na Execução', 6, 'Falha na Execução', 7, 'Resolvido', 'Executada'),
       '{"tabela_preco":' || (30 + TRUNC(x.n / 10)) || '}',
       DECODE(x.m, 3, NULL, 6, NULL, '{"result":1,"status":"OK"}'),
       DECODE(x.m, 3, 'ORA-20120: Tabela de preços sem vigência', 6, 'ORA-20120: Tabela de preços sem vigência',
                   'Tabela de preços enviada'),
       DECODE(x.m, 3, 1, 0), DECODE(x.m, 6, 5001 + x.n + 1, NULL), NULL, 0
  FROM (SELECT d.n * 10 + u.n n, u.n m, SYSDATE - (19 - (d.n * 10 + u.n)) * 3 - 2/24 momento
          FROM keran.demo_numeros d, keran.demo_numeros u
         WHERE d.n < 2) x;

-- Customers, every other day; the first entry was the initial load.
INSERT INTO keran_mat.integracao_log
       (id_integracao_log, id_integracao_recurso, timestamp_log, data_criacao_log, identificador,
        chave, chave_caracter, situacao, json_envio, json_retorno, mensagem_retorno,
        resolve_integracao, id_resolve_integracao, informacoes, id_rudevevizav_contingencia)
SELECT 6001 + x.n, 6, x.momento, x.momento, 'PRC_INTEG_CLIENTES (Carga)',
       NULL, TO_CHAR(x.momento, 'DD/MM/YYYY'),
       DECODE(x.m, 3, 'Falha na Execução', 'Executada'),
       DECODE(x.n, 0, '{"inicial":"S"}', '{"inicial":"N"}'),
       '{"result":1,"status":"OK"}',
       DECODE(x.m, 3, 'ORA-20130: Cliente sem CPF/CNPJ', DECODE(x.n, 0, 'Carga inicial de clientes concluída.', 'Clientes alterados enviados.')),
       DECODE(x.m, 3, 1, 0), NULL, NULL, 0
  FROM (SELECT d.n * 10 + u.n n, u.n m, SYSDATE - (29 - (d.n * 10 + u.n)) * 2 - 1 - 2/24 momento
          FROM keran.demo_numeros d, keran.demo_numeros u
         WHERE d.n < 3) x;

-- Invoices: the service has been failing for the last fortnight.
INSERT INTO keran_mat.integracao_log
       (id_integracao_log, id_integracao_recurso, timestamp_log, data_criacao_log, identificador,
        chave, chave_caracter, situacao, json_envio, json_retorno, mensagem_retorno,
        resolve_integracao, id_resolve_integracao, informacoes, id_rudevevizav_contingencia)
SELECT 7001 + x.n, 7, x.momento, x.momento, 'PRC_INTEG_NFE (Nota Fiscal)',
       550100 + x.n, NULL, 'Falha na Execução',
       '{"nota_fiscal":' || (550100 + x.n) || '}', NULL,
       'ORA-20110: Serviço de notas fiscais indisponível no momento.', 1, NULL,
       'Nova tentativa no próximo agendamento', 0
  FROM (SELECT d.n * 10 + u.n n, SYSDATE - (14 - (d.n * 10 + u.n)) - 40/1440 momento
          FROM keran.demo_numeros d, keran.demo_numeros u
         WHERE d.n * 10 + u.n < 15) x;

-- New log rows continue after the demo's ids.
DROP SEQUENCE keran_mat.seq_integracao_log;
CREATE SEQUENCE keran_mat.seq_integracao_log START WITH 10001 INCREMENT BY 1;
DROP SEQUENCE keran_mat.seq_integracao_log_item;
CREATE SEQUENCE keran_mat.seq_integracao_log_item START WITH 1001 INCREMENT BY 1;

DROP TABLE keran.demo_numeros;

COMMIT;
