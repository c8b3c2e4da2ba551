-- Integration procedures of the demo's catalogue and their _RESOLVE companions,
-- plus an automatic accounting entry that fails with inconsistencies.
-- Run as SYSTEM after the host scripts.

-- Settles one log entry by logging its operation again as 'Resolvido'; the log
-- package then marks the entry as adjusted by this resolve.
CREATE OR REPLACE PROCEDURE keran_mat.prc_resolve_log_demo(p_id_integracao_log IN NUMBER,
                                                           p_mensagem          IN VARCHAR2) IS
    v_recurso       NUMBER;
    v_identificador VARCHAR2(100);
    v_chave         VARCHAR2(100);
    v_envio         VARCHAR2(32767);
    v_contingencia  NUMBER;
BEGIN
    SELECT l.id_integracao_recurso, l.identificador, NVL(l.chave_caracter, TO_CHAR(l.chave)),
           l.json_envio, l.id_rudevevizav_contingencia
      INTO v_recurso, v_identificador, v_chave, v_envio, v_contingencia
      FROM keran_mat.integracao_log l
     WHERE l.id_integracao_log = p_id_integracao_log;
    keran_mat.pkg_integracao_log.inserir_log(v_recurso, v_identificador, v_chave, 'Resolvido',
                                             v_envio, '{"result":1,"status":"OK"}', p_mensagem,
                                             0, NVL(v_contingencia, 0));
END;
/

-- Job resource: sends the warehouse balances, logs one entry with one sub-item
-- per product and records where it stopped.
CREATE OR REPLACE PROCEDURE keran_mat.prc_integ_estoque IS
    v_recurso NUMBER;
    v_log     NUMBER;
    v_item    NUMBER;
    v_agora   DATE;
BEGIN
    v_agora := SYSDATE;
    SELECT MIN(r.id_integracao_recurso) INTO v_recurso
      FROM keran_mat.integracao_recurso r
     WHERE UPPER(r.stored_procedure) = 'KERAN_MAT.PRC_INTEG_ESTOQUE';
    IF v_recurso IS NULL THEN
        RAISE_APPLICATION_ERROR(-20100, 'Recurso KERAN_MAT.PRC_INTEG_ESTOQUE não cadastrado.');
    END IF;

    SELECT keran_mat.seq_integracao_log.NEXTVAL INTO v_log FROM DUAL;
    INSERT INTO keran_mat.integracao_log
           (id_integracao_log, id_integracao_recurso, timestamp_log, data_criacao_log,
            identificador, chave, situacao, json_envio, json_retorno, mensagem_retorno,
            resolve_integracao, informacoes, id_rudevevizav_contingencia)
    VALUES (v_log, v_recurso, v_agora, v_agora,
            'PRC_INTEG_ESTOQUE (Saldo Almoxarifado)', 1, 'Executada',
            '{"almoxarifado":1,"produtos":[1001,1002]}', '{"result":1,"status":"OK"}',
            'Saldos enviados', 0, '2 produtos processados', 0);

    SELECT keran_mat.seq_integracao_log_item.NEXTVAL INTO v_item FROM DUAL;
    INSERT INTO keran_mat.integracao_log_item
           (id_integracao_log_item, id_integracao_log, chave, situacao, arquivo_envio,
            arquivo_retorno, mensagem_retorno, resolve_integracao, data_criacao)
    VALUES (v_item, v_log, '1001', 'Executada', '{"produto":1001,"saldo":250}',
            '{"result":1,"status":"OK"}', 'Success', 0, v_agora);

    SELECT keran_mat.seq_integracao_log_item.NEXTVAL INTO v_item FROM DUAL;
    INSERT INTO keran_mat.integracao_log_item
           (id_integracao_log_item, id_integracao_log, chave, situacao, arquivo_envio,
            arquivo_retorno, mensagem_retorno, resolve_integracao, data_criacao)
    VALUES (v_item, v_log, '1002', 'Falha na Execução', '{"produto":1002,"saldo":80}',
            '{"result":0,"status":"Produto sem unidade de medida"}',
            'Produto sem unidade de medida', 1, v_agora);

    UPDATE keran_mat.integracao_recurso
       SET ultima_mensagem = 'Saldos de estoque enviados em ' || TO_CHAR(v_agora, 'DD/MM/YYYY HH24:MI:SS') || ' (1 produto com falha).',
           ponteiro_integracao = TO_CHAR(v_agora, 'DD/MM/YYYY HH24:MI:SS')
     WHERE id_integracao_recurso = v_recurso;
END;
/

-- Sub-items of the warehouse resource are resolved one by one.
CREATE OR REPLACE PROCEDURE keran_mat.prc_integ_estoque_resolve(p_id_integracao_log_item IN NUMBER) IS
    v_qtde NUMBER;
BEGIN
    SELECT COUNT(*) INTO v_qtde
      FROM keran_mat.integracao_log_item i
     WHERE i.id_integracao_log_item = p_id_integracao_log_item;
    IF v_qtde = 0 THEN
        RAISE_APPLICATION_ERROR(-20101, 'Sub-item de log ' || TO_CHAR(p_id_integracao_log_item) || ' não encontrado.');
    END IF;
    UPDATE keran_mat.integracao_log_item
       SET situacao = 'Resolvido',
           mensagem_retorno = 'Success',
           resolve_integracao = 0
     WHERE id_integracao_log_item = p_id_integracao_log_item;
END;
/

-- On-demand resource: sends the current price list.
CREATE OR REPLACE PROCEDURE keran_mat.prc_integ_precos IS
    v_recurso NUMBER;
    v_agora   DATE;
BEGIN
    v_agora := SYSDATE;
    SELECT MIN(r.id_integracao_recurso) INTO v_recurso
      FROM keran_mat.integracao_recurso r
     WHERE UPPER(r.stored_procedure) = 'KERAN_MAT.PRC_INTEG_PRECOS';
    IF v_recurso IS NULL THEN
        RAISE_APPLICATION_ERROR(-20100, 'Recurso KERAN_MAT.PRC_INTEG_PRECOS não cadastrado.');
    END IF;
    keran_mat.pkg_integracao_log.inserir_log(v_recurso, 'PRC_INTEG_PRECOS (Tabela de Preço)', '31',
                                             'Executada', '{"tabela_preco":31,"itens":412}',
                                             '{"result":1,"status":"OK"}', 'Tabela de preços enviada',
                                             0, 0);
    UPDATE keran_mat.integracao_recurso
       SET ultima_mensagem = 'Tabela de preços 31 enviada em ' || TO_CHAR(v_agora, 'DD/MM/YYYY HH24:MI:SS') || '.',
           ponteiro_integracao = TO_CHAR(v_agora, 'DD/MM/YYYY HH24:MI:SS')
     WHERE id_integracao_recurso = v_recurso;
END;
/

CREATE OR REPLACE PROCEDURE keran_mat.prc_integ_precos_resolve(p_id_integracao_log IN NUMBER) IS
BEGIN
    keran_mat.prc_resolve_log_demo(p_id_integracao_log, 'Tabela de preços reenviada');
END;
/

-- Resource with an initial load: p_inicial 'S' sends every customer again,
-- 'N' only those changed since the resource's pointer.
CREATE OR REPLACE PROCEDURE keran_mat.prc_integ_clientes(p_id_integracao_recurso IN NUMBER,
                                                         p_inicial               IN VARCHAR2) IS
    v_agora    DATE;
    v_mensagem VARCHAR2(200);
BEGIN
    v_agora := SYSDATE;
    IF p_inicial = 'S' THEN
        v_mensagem := 'Carga inicial de clientes concluída em ' || TO_CHAR(v_agora, 'DD/MM/YYYY HH24:MI:SS') || '.';
    ELSE
        v_mensagem := 'Clientes alterados enviados em ' || TO_CHAR(v_agora, 'DD/MM/YYYY HH24:MI:SS') || '.';
    END IF;
    keran_mat.pkg_integracao_log.inserir_log(p_id_integracao_recurso, 'PRC_INTEG_CLIENTES (Carga)',
                                             TO_CHAR(v_agora, 'DD/MM/YYYY'), 'Executada',
                                             '{"inicial":"' || p_inicial || '"}',
                                             '{"result":1,"status":"OK"}', v_mensagem, 0, 0);
    UPDATE keran_mat.integracao_recurso
       SET ultima_mensagem = v_mensagem,
           ponteiro_integracao = TO_CHAR(v_agora, 'DD/MM/YYYY HH24:MI:SS')
     WHERE id_integracao_recurso = p_id_integracao_recurso;
END;
/

CREATE OR REPLACE PROCEDURE keran_mat.prc_integ_clientes_resolve(p_id_integracao_log IN NUMBER) IS
BEGIN
    keran_mat.prc_resolve_log_demo(p_id_integracao_log, 'Clientes reenviados');
END;
/

-- A resource whose outside service is down: every run fails.
CREATE OR REPLACE PROCEDURE keran_mat.prc_integ_nfe IS
BEGIN
    RAISE_APPLICATION_ERROR(-20110, 'Serviço de notas fiscais indisponível no momento.');
END;
/

CREATE OR REPLACE PROCEDURE keran_mat.prc_integ_nfe_resolve(p_id_integracao_log IN NUMBER) IS
BEGIN
    keran_mat.prc_resolve_log_demo(p_id_integracao_log, 'Nota fiscal reenviada');
END;
/

-- An automatic accounting entry of an invoice issued on p_data that finds three
-- inconsistencies: it records them and fails with a CTB_ONLINE error.
CREATE OR REPLACE PROCEDURE keran_fis.prc_contabiliza_nota_demo(p_documento IN VARCHAR2,
                                                                p_data      IN DATE) IS
    v_empresa NUMBER;
    v_data    DATE;
BEGIN
    v_empresa := keran.pkg_keran.get_empresa;
    v_data := TRUNC(p_data);
    keran_fis.pkg_inconsistencia_contabil.zera_inconsistencia;
    keran_fis.pkg_inconsistencia_contabil.registra_inconsistencia(
        v_empresa, v_data, 1001, 'NF-e Saída', p_documento,
        'Conta contábil de receita não parametrizada para o CFOP 5101.');
    keran_fis.pkg_inconsistencia_contabil.registra_inconsistencia(
        v_empresa, v_data, 1001, 'NF-e Saída', p_documento,
        'Centro de custo 4.01.002 inativo.');
    keran_fis.pkg_inconsistencia_contabil.registra_inconsistencia(
        v_empresa, v_data - 1, 998, 'Conhecimento de Frete', p_documento,
        'Histórico padrão 120 sem conta de contrapartida. O lançamento de frete sobre compras de gado exige conta de contrapartida no plano de contas da empresa, '
        || 'parametrizada por filial e por natureza de operação; sem ela o lote contábil do dia não pode ser fechado e os títulos a pagar do transportador ficam sem '
        || 'classificação contábil até que o cadastro seja corrigido pelo setor de contabilidade.');
    RAISE_APPLICATION_ERROR(-20300, 'CTB_ONLINE - Inconsistências na contabilização on-line do documento ' || p_documento || '.');
END;
/

GRANT EXECUTE ON keran_mat.prc_integ_estoque TO KERAN_USER;
GRANT EXECUTE ON keran_mat.prc_integ_estoque_resolve TO KERAN_USER;
GRANT EXECUTE ON keran_mat.prc_integ_precos TO KERAN_USER;
GRANT EXECUTE ON keran_mat.prc_integ_precos_resolve TO KERAN_USER;
GRANT EXECUTE ON keran_mat.prc_integ_clientes TO KERAN_USER;
GRANT EXECUTE ON keran_mat.prc_integ_clientes_resolve TO KERAN_USER;
GRANT EXECUTE ON keran_mat.prc_integ_nfe TO KERAN_USER;
GRANT EXECUTE ON keran_mat.prc_integ_nfe_resolve TO KERAN_USER;
GRANT EXECUTE ON keran_fis.prc_contabiliza_nota_demo TO KERAN_USER;
