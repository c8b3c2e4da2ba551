-- The log viewer's test resources, run as SYSTEM on a copy of the console's test
-- database: a procedure resource without sub-items (20), a procedure resource that logs
-- sub-items (21), a procedure resource whose resolve refuses one entry (22), and resolve
-- procedures that record each call in order.

CREATE TABLE keran_mat.chamada_resolve (
    ordem        NUMBER,
    procedimento VARCHAR2(30),
    id           NUMBER
);
CREATE SEQUENCE keran_mat.seq_chamada_resolve START WITH 1 INCREMENT BY 1;

CREATE OR REPLACE PROCEDURE keran_mat.prc_log_x_resolve(p_id IN NUMBER) IS
BEGIN
    INSERT INTO keran_mat.chamada_resolve (ordem, procedimento, id)
    VALUES (keran_mat.seq_chamada_resolve.NEXTVAL, 'PRC_LOG_X_RESOLVE', p_id);
END;
/

CREATE OR REPLACE PROCEDURE keran_mat.prc_log_y_resolve(p_id IN NUMBER) IS
BEGIN
    INSERT INTO keran_mat.chamada_resolve (ordem, procedimento, id)
    VALUES (keran_mat.seq_chamada_resolve.NEXTVAL, 'PRC_LOG_Y_RESOLVE', p_id);
END;
/

-- Refuses entry 902, records the others.
CREATE OR REPLACE PROCEDURE keran_mat.prc_log_z_resolve(p_id IN NUMBER) IS
BEGIN
    IF p_id = 902 THEN
        RAISE_APPLICATION_ERROR(-20001, 'Cliente bloqueado');
    END IF;
    INSERT INTO keran_mat.chamada_resolve (ordem, procedimento, id)
    VALUES (keran_mat.seq_chamada_resolve.NEXTVAL, 'PRC_LOG_Z_RESOLVE', p_id);
END;
/

GRANT EXECUTE ON keran_mat.prc_log_x_resolve TO KERAN_USER;
GRANT EXECUTE ON keran_mat.prc_log_z_resolve TO KERAN_USER;
GRANT EXECUTE ON keran_mat.prc_log_y_resolve TO KERAN_USER;

INSERT INTO keran_mat.integracao_recurso
       (id_integracao_recurso, id_integracao_api, nome_recurso, stored_procedure, forma_consumo, metodo,
        frequencia, id_job, ponteiro_integracao, ultima_mensagem, resolve_automatico, carga_inicial, gravar_log_subitem)
VALUES (20, 2, 'Romaneios', 'KERAN_MAT.PRC_LOG_X', 'P', 'D', NULL, NULL, NULL, NULL, 1, 0, 0);
INSERT INTO keran_mat.integracao_recurso
       (id_integracao_recurso, id_integracao_api, nome_recurso, stored_procedure, forma_consumo, metodo,
        frequencia, id_job, ponteiro_integracao, ultima_mensagem, resolve_automatico, carga_inicial, gravar_log_subitem)
VALUES (21, 2, 'Saldos por Produto', 'KERAN_MAT.PRC_LOG_Y', 'P', 'D', NULL, NULL, NULL, NULL, 1, 0, 1);
INSERT INTO keran_mat.integracao_recurso
       (id_integracao_recurso, id_integracao_api, nome_recurso, stored_procedure, forma_consumo, metodo,
        frequencia, id_job, ponteiro_integracao, ultima_mensagem, resolve_automatico, carga_inicial, gravar_log_subitem)
VALUES (22, 2, 'Clientes', 'KERAN_MAT.PRC_LOG_Z', 'P', 'D', NULL, NULL, NULL, NULL, 1, 0, 0);

COMMIT;
