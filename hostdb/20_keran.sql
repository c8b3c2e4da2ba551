-- Session package, national-language settings, error texts and text helpers of the
-- KERAN schema. Run as SYSTEM after 10_tabelas.

-- The digits of a text, in order ('12.345.678/0001-90' gives '12345678000190');
-- NULL when the text has none. Halving the text keeps the recursion depth at
-- log2 of its length.
CREATE OR REPLACE FUNCTION keran.so_numero(p_texto IN VARCHAR2) RETURN VARCHAR2 IS
    v_meio NUMBER;
BEGIN
    IF p_texto IS NULL THEN
        RETURN NULL;
    END IF;
    IF LENGTH(p_texto) = 1 THEN
        IF INSTR('0123456789', p_texto) > 0 THEN
            RETURN p_texto;
        END IF;
        RETURN NULL;
    END IF;
    v_meio := TRUNC(LENGTH(p_texto) / 2);
    RETURN keran.so_numero(SUBSTR(p_texto, 1, v_meio)) || keran.so_numero(SUBSTR(p_texto, v_meio + 1));
END;
/

-- The session settings the ERP's windows expect: Brazilian territory (weeks start
-- on Sunday, so NEXT_DAY(d, 7) is the next Saturday) and dates as DD/MM/YYYY.
CREATE OR REPLACE PROCEDURE keran.set_nls_parameters IS
BEGIN
    DBMS_SESSION.SET_NLS('NLS_TERRITORY', '''BRAZIL''');
    DBMS_SESSION.SET_NLS('NLS_DATE_FORMAT', '''DD/MM/YYYY''');
END;
/

CREATE OR REPLACE PACKAGE keran.pkg_keran IS
    -- The company the session works for.
    PROCEDURE set_empresa(p_codigo_empresa IN NUMBER);
    FUNCTION get_empresa RETURN NUMBER;
    -- 1 when the session's user may not insert, change or delete rows; 0 otherwise.
    FUNCTION get_no_insert RETURN NUMBER;
    FUNCTION get_no_update RETURN NUMBER;
    FUNCTION get_no_delete RETURN NUMBER;
END pkg_keran;
/

CREATE OR REPLACE PACKAGE BODY keran.pkg_keran IS
    g_empresa NUMBER := 1;

    PROCEDURE set_empresa(p_codigo_empresa IN NUMBER) IS
    BEGIN
        g_empresa := p_codigo_empresa;
    END set_empresa;

    FUNCTION get_empresa RETURN NUMBER IS
    BEGIN
        RETURN g_empresa;
    END get_empresa;

    FUNCTION get_no_insert RETURN NUMBER IS
        v_valor NUMBER;
    BEGIN
        SELECT NVL(MAX(p.no_insert), 0) INTO v_valor
          FROM keran.permissao_usuario p
         WHERE p.username = USER;
        RETURN v_valor;
    END get_no_insert;

    FUNCTION get_no_update RETURN NUMBER IS
        v_valor NUMBER;
    BEGIN
        SELECT NVL(MAX(p.no_update), 0) INTO v_valor
          FROM keran.permissao_usuario p
         WHERE p.username = USER;
        RETURN v_valor;
    END get_no_update;

    FUNCTION get_no_delete RETURN NUMBER IS
        v_valor NUMBER;
    BEGIN
        SELECT NVL(MAX(p.no_delete), 0) INTO v_valor
          FROM keran.permissao_usuario p
         WHERE p.username = USER;
        RETURN v_valor;
    END get_no_delete;
END pkg_keran;
/

CREATE OR REPLACE PACKAGE keran.pkg_erro IS
    -- The text a user reads for a raw database error message: the application's
    -- own text for ORA-20000 to ORA-20999, a Portuguese text for the common
    -- errors, any other message unchanged.
    FUNCTION mensagem_erro(p_mensagem IN VARCHAR2) RETURN VARCHAR2;
END pkg_erro;
/

CREATE OR REPLACE PACKAGE BODY keran.pkg_erro IS
    FUNCTION mensagem_erro(p_mensagem IN VARCHAR2) RETURN VARCHAR2 IS
        v_quebra  VARCHAR2(1) := '
';
        v_pos     NUMBER;
        v_texto   VARCHAR2(4000);
        v_fim     NUMBER;
        v_codigo  VARCHAR2(9);
    BEGIN
        IF p_mensagem IS NULL THEN
            RETURN NULL;
        END IF;

        -- Application errors: the text after "ORA-20nnn: ", up to the line that
        -- starts the next error of the stack (ORA-06512: at ...).
        v_pos := INSTR(p_mensagem, 'ORA-20');
        IF v_pos > 0 AND SUBSTR(p_mensagem, v_pos + 9, 2) = ': ' THEN
            v_texto := SUBSTR(p_mensagem, v_pos + 11);
            v_fim := INSTR(v_texto, v_quebra || 'ORA-');
            IF v_fim > 0 THEN
                v_texto := SUBSTR(v_texto, 1, v_fim - 1);
            END IF;
            RETURN v_texto;
        END IF;

        v_pos := INSTR(p_mensagem, 'ORA-');
        IF v_pos = 0 THEN
            RETURN p_mensagem;
        END IF;
        v_codigo := SUBSTR(p_mensagem, v_pos, 9);

        IF v_codigo = 'ORA-00001' THEN
            RETURN 'Registro duplicado: já existe um registro com esta chave.';
        ELSIF v_codigo = 'ORA-00942' THEN
            RETURN 'Tabela ou visão inexistente no banco de dados.';
        ELSIF v_codigo = 'ORA-00904' THEN
            RETURN 'Coluna inexistente no banco de dados.';
        ELSIF v_codigo = 'ORA-01400' THEN
            RETURN 'Campo obrigatório não informado.';
        ELSIF v_codigo = 'ORA-01407' THEN
            RETURN 'Campo obrigatório não informado.';
        ELSIF v_codigo = 'ORA-01403' THEN
            RETURN 'Nenhum registro encontrado.';
        ELSIF v_codigo = 'ORA-01422' THEN
            RETURN 'A consulta retornou mais de um registro.';
        ELSIF v_codigo = 'ORA-01722' THEN
            RETURN 'Número inválido.';
        ELSIF v_codigo = 'ORA-01017' THEN
            RETURN 'Usuário ou senha inválidos.';
        ELSIF v_codigo = 'ORA-01031' THEN
            RETURN 'Privilégios insuficientes para esta operação.';
        ELSIF v_codigo = 'ORA-01979' THEN
            RETURN 'Senha do papel de acesso inválida.';
        ELSIF v_codigo = 'ORA-02291' THEN
            RETURN 'Registro pai não encontrado.';
        ELSIF v_codigo = 'ORA-02292' THEN
            RETURN 'Exclusão não permitida: existem registros dependentes.';
        ELSIF v_codigo = 'ORA-12899' THEN
            RETURN 'Valor maior que o tamanho permitido para o campo.';
        ELSIF v_codigo = 'ORA-00054' THEN
            RETURN 'Registro bloqueado por outro usuário. Tente novamente.';
        ELSIF v_codigo = 'ORA-06550' THEN
            RETURN 'Procedimento inexistente ou inválido no banco de dados.';
        END IF;
        RETURN p_mensagem;
    END mensagem_erro;
END pkg_erro;
/
