-- Accounting inconsistencies of the KERAN_FIS schema. Run as SYSTEM after 20_keran.
--
-- An automatic accounting entry that finds problems records each one with
-- registra_inconsistencia and then fails with an error whose text holds
-- CTB_ONLINE. The failure rolls back the entry's own work, so the pending list is
-- kept in package state, which a rollback leaves alone; grava_inconsistencia then
-- writes it to INCONSISTENCIA_CONTABILIZACAO for the user to read, and
-- zera_inconsistencia forgets it.

CREATE OR REPLACE PACKAGE keran_fis.pkg_inconsistencia_contabil IS
    PROCEDURE registra_inconsistencia(p_codigo_empresa IN NUMBER,
                                      p_data           IN DATE,
                                      p_chave          IN NUMBER,
                                      p_especie        IN VARCHAR2,
                                      p_documento      IN VARCHAR2,
                                      p_descricao_erro IN VARCHAR2);
    PROCEDURE grava_inconsistencia;
    PROCEDURE zera_inconsistencia;
END pkg_inconsistencia_contabil;
/

CREATE OR REPLACE PACKAGE BODY keran_fis.pkg_inconsistencia_contabil IS
    -- One record per inconsistency, each ended by '#~#', fields separated by '#|#':
    -- company, date (DD/MM/YYYY HH24:MI:SS), key, kind, document, description.
    g_pendentes VARCHAR2(32767);

    -- Field number p_ordem (from 1) of one record.
    FUNCTION campo(p_registro IN VARCHAR2, p_ordem IN NUMBER) RETURN VARCHAR2 IS
        v_inicio NUMBER;
        v_fim    NUMBER;
    BEGIN
        IF p_ordem = 1 THEN
            v_inicio := 1;
        ELSE
            v_inicio := INSTR(p_registro, '#|#', 1, p_ordem - 1) + 3;
        END IF;
        v_fim := INSTR(p_registro, '#|#', 1, p_ordem);
        IF v_fim = 0 THEN
            v_fim := LENGTH(p_registro) + 1;
        END IF;
        RETURN SUBSTR(p_registro, v_inicio, v_fim - v_inicio);
    END campo;

    -- Writes the first record of the list, then the rest.
    PROCEDURE grava_lista(p_lista IN VARCHAR2) IS
        v_fim       NUMBER;
        v_registro  VARCHAR2(32767);
        v_empresa   NUMBER;
        v_data      DATE;
        v_chave     NUMBER;
        v_especie   VARCHAR2(30);
        v_documento VARCHAR2(30);
        v_descricao VARCHAR2(4000);
    BEGIN
        IF p_lista IS NULL THEN
            RETURN;
        END IF;
        v_fim := INSTR(p_lista, '#~#');
        IF v_fim = 0 THEN
            RETURN;
        END IF;
        v_registro  := SUBSTR(p_lista, 1, v_fim - 1);
        v_empresa   := TO_NUMBER(campo(v_registro, 1));
        v_data      := TO_DATE(campo(v_registro, 2), 'DD/MM/YYYY HH24:MI:SS');
        v_chave     := TO_NUMBER(campo(v_registro, 3));
        v_especie   := campo(v_registro, 4);
        v_documento := campo(v_registro, 5);
        v_descricao := campo(v_registro, 6);
        INSERT INTO keran_fis.inconsistencia_contabilizacao
               (codigo_empresa, data, chave, especie, documento, descricao_erro)
        VALUES (v_empresa, v_data, v_chave, v_especie, v_documento, v_descricao);
        grava_lista(SUBSTR(p_lista, v_fim + 3));
    END grava_lista;

    PROCEDURE registra_inconsistencia(p_codigo_empresa IN NUMBER,
                                      p_data           IN DATE,
                                      p_chave          IN NUMBER,
                                      p_especie        IN VARCHAR2,
                                      p_documento      IN VARCHAR2,
                                      p_descricao_erro IN VARCHAR2) IS
    BEGIN
        g_pendentes := g_pendentes
                    || TO_CHAR(p_codigo_empresa) || '#|#'
                    || TO_CHAR(p_data, 'DD/MM/YYYY HH24:MI:SS') || '#|#'
                    || TO_CHAR(p_chave) || '#|#'
                    || p_especie || '#|#'
                    || p_documento || '#|#'
                    || p_descricao_erro || '#~#';
    END registra_inconsistencia;

    PROCEDURE grava_inconsistencia IS
    BEGIN
        grava_lista(g_pendentes);
    END grava_inconsistencia;

    PROCEDURE zera_inconsistencia IS
    BEGIN
        g_pendentes := NULL;
    END zera_inconsistencia;
END pkg_inconsistencia_contabil;
/
