-- Rows the error dialog tests rely on, run as SYSTEM after the host scripts.

INSERT INTO keran_fis.empresa (codigo_empresa, razao_social) VALUES (1, 'Keran Alimentos Ltda');

-- Where the stand-in accounting package below records the calls it receives.
CREATE TABLE keran_fis.teste_chamada (nome VARCHAR2(30));
