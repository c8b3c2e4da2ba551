-- Owners of the host's schemas and the application role.
-- Each password is a placeholder, SENHA and the user's name in double braces;
-- scripts/make-demo-db (and the tests) put a generated password in its place
-- while feeding this text to keran-sql on standard input, so no password is ever
-- written to a script file or passed on a command line.
-- Run as SYSTEM.

CREATE USER keran IDENTIFIED BY {{SENHA:KERAN}};
CREATE USER keran_mat IDENTIFIED BY {{SENHA:KERAN_MAT}};
CREATE USER keran_fis IDENTIFIED BY {{SENHA:KERAN_FIS}};
CREATE USER keran_pec IDENTIFIED BY {{SENHA:KERAN_PEC}};
CREATE USER keran_pcp IDENTIFIED BY {{SENHA:KERAN_PCP}};

-- Every ERP user holds this role; a connection the library opens itself enables it
-- with SET ROLE KERAN_USER IDENTIFIED BY <role password of the installation>.
CREATE ROLE KERAN_USER IDENTIFIED BY {{SENHA:KERAN_USER}};
