-- Job and log packages of the integration catalogue (KERAN_MAT). Run as SYSTEM
-- after 30_fiscal.

CREATE OR REPLACE PACKAGE keran_mat.pkg_integracao_recurso IS
    -- Schedules p_what as database job number `job`: first run at p_nextDate,
    -- then at the value of the date expression p_interval evaluated at each start.
    -- The job reaches the queue when the caller's transaction commits.
    PROCEDURE criar_job_integracao_recurso(job        IN NUMBER,
                                           p_nextDate IN DATE,
                                           p_interval IN VARCHAR2,
                                           p_what     IN VARCHAR2);
    -- Removes job number `job`.
    PROCEDURE drop_job_integracao_recurso(job IN NUMBER);
END pkg_integracao_recurso;
/

CREATE OR REPLACE PACKAGE BODY keran_mat.pkg_integracao_recurso IS
    PROCEDURE criar_job_integracao_recurso(job        IN NUMBER,
                                           p_nextDate IN DATE,
                                           p_interval IN VARCHAR2,
                                           p_what     IN VARCHAR2) IS
        v_avanco NUMBER;
    BEGIN
        IF job IS NULL OR job <= 0 THEN
            RAISE_APPLICATION_ERROR(-20010, 'Número do job inválido.');
        END IF;
        IF p_what IS NULL THEN
            RAISE_APPLICATION_ERROR(-20011, 'A rotina do job deve ser informada.');
        END IF;
        -- A resource saved without a frequency yields '(sysdate + (1/24/60) *)',
        -- which is no date expression: refuse it here instead of leaving a job
        -- that can never be rescheduled.
        IF p_interval IS NULL OR p_interval LIKE '%*)' THEN
            RAISE_APPLICATION_ERROR(-20012, 'A frequência do recurso deve ser informada para agendar o job.');
        END IF;
        -- The interval is evaluated here with this package's rights, so it may only be
        -- an expression: no query of its own and no second statement.
        IF INSTR(UPPER(p_interval), 'SELECT') > 0 OR INSTR(p_interval, ';') > 0 THEN
            RAISE_APPLICATION_ERROR(-20013, 'O intervalo do job deve ser uma expressão de data.');
        END IF;
        -- An interval that does not move the next date forward (a zero or negative
        -- frequency) would run the job back to back.
        EXECUTE IMMEDIATE 'SELECT (' || p_interval || ') - SYSDATE FROM DUAL' INTO v_avanco;
        IF v_avanco IS NULL OR v_avanco <= 0 THEN
            RAISE_APPLICATION_ERROR(-20014, 'A frequência do recurso deve ser maior que zero para agendar o job.');
        END IF;
        -- A number already in use fails with ORA-00001 (SYS.I_JOB_JOB): two
        -- consoles that chose the same number never share one job.
        DBMS_JOB.ISUBMIT(job, p_what, p_nextDate, p_interval);
    END criar_job_integracao_recurso;

    PROCEDURE drop_job_integracao_recurso(job IN NUMBER) IS
    BEGIN
        DBMS_JOB.REMOVE(job);
    END drop_job_integracao_recurso;
END pkg_integracao_recurso;
/

CREATE OR REPLACE PACKAGE keran_mat.pkg_integracao_log IS
    -- Writes one log entry for a resource. A failure ('Falha na Execução') is
    -- marked as pending resolution; a success ('Executada' or 'Resolvido') of the
    -- same resource, identifier and key settles the pending failures before it.
    -- p_resolve_pendencia is taken for the callers' sake (they pass 0); the
    -- situation alone decides how the entry is marked.
    PROCEDURE inserir_log(p_id_integracao_recurso       IN NUMBER,
                          p_identificador               IN VARCHAR2,
                          p_chave                       IN VARCHAR2,
                          p_situacao                    IN VARCHAR2,
                          p_jsonenvio                   IN VARCHAR2,
                          p_jsonretorno                 IN VARCHAR2,
                          p_mensagemretorno             IN VARCHAR2,
                          p_resolve_pendencia           IN NUMBER,
                          p_id_rudevevizav_contingencia IN NUMBER);
END pkg_integracao_log;
/

CREATE OR REPLACE PACKAGE BODY keran_mat.pkg_integracao_log IS
    PROCEDURE inserir_log(p_id_integracao_recurso       IN NUMBER,
                          p_identificador               IN VARCHAR2,
                          p_chave                       IN VARCHAR2,
                          p_situacao                    IN VARCHAR2,
                          p_jsonenvio                   IN VARCHAR2,
                          p_jsonretorno                 IN VARCHAR2,
                          p_mensagemretorno             IN VARCHAR2,
                          p_resolve_pendencia           IN NUMBER,
                          p_id_rudevevizav_contingencia IN NUMBER) IS
        v_id             NUMBER;
        v_chave          NUMBER;
        v_chave_caracter VARCHAR2(100);
        v_resolve        NUMBER;
    BEGIN
        SELECT keran_mat.seq_integracao_log.NEXTVAL INTO v_id FROM DUAL;

        -- Whole-number keys (order and lot ids) go to CHAVE, any other key
        -- (a date as DD/MM/YYYY) to CHAVE_CARACTER; readers take
        -- NVL(chave_caracter, chave).
        IF p_chave IS NOT NULL AND LENGTH(p_chave) <= 15 AND keran.so_numero(p_chave) = p_chave THEN
            v_chave := TO_NUMBER(p_chave);
            v_chave_caracter := NULL;
        ELSE
            v_chave := NULL;
            v_chave_caracter := SUBSTR(p_chave, 1, 100);
        END IF;

        IF p_situacao = 'Falha na Execução' THEN
            v_resolve := 1;
        ELSE
            v_resolve := 0;
        END IF;

        INSERT INTO keran_mat.integracao_log
               (id_integracao_log, id_integracao_recurso, timestamp_log, data_criacao_log,
                identificador, chave, chave_caracter, situacao, json_envio, json_retorno,
                mensagem_retorno, resolve_integracao, id_resolve_integracao, informacoes,
                id_rudevevizav_contingencia)
        VALUES (v_id, p_id_integracao_recurso, SYSDATE, SYSDATE,
                p_identificador, v_chave, v_chave_caracter, p_situacao, p_jsonenvio, p_jsonretorno,
                SUBSTR(p_mensagemretorno, 1, 4000), v_resolve, NULL, NULL,
                p_id_rudevevizav_contingencia);

        IF p_situacao = 'Executada' OR p_situacao = 'Resolvido' THEN
            UPDATE keran_mat.integracao_log
               SET resolve_integracao = 0,
                   id_resolve_integracao = v_id
             WHERE id_integracao_recurso = p_id_integracao_recurso
               AND identificador = p_identificador
               AND (chave_caracter = v_chave_caracter OR chave = v_chave)
               AND resolve_integracao = 1
               AND id_resolve_integracao IS NULL
               AND id_integracao_log < v_id;
        END IF;
    END inserir_log;
END pkg_integracao_log;
/
