-- The demo's ERP users. Their password placeholders are replaced by generated
-- passwords while the text is fed to keran-sql (see 00_esquemas.sql). Run as SYSTEM.
--   GESTOR    administers the cloud API RUDEVEVIZAV and the ERP's own procedures
--   OPERADOR  sees only the ERP's procedures, administers nothing
--   AUDITOR   sees two APIs and may not change rows (keran.permissao_usuario)

CREATE USER gestor IDENTIFIED BY {{SENHA:GESTOR}};
CREATE USER operador IDENTIFIED BY {{SENHA:OPERADOR}};
CREATE USER auditor IDENTIFIED BY {{SENHA:AUDITOR}};

GRANT KERAN_USER TO gestor;
GRANT KERAN_USER TO operador;
GRANT KERAN_USER TO auditor;

-- The application's rights come with the role only after the library's own
-- SET ROLE KERAN_USER IDENTIFIED BY ...; a plain sign-in starts without it.
ALTER USER gestor DEFAULT ROLE NONE;
ALTER USER operador DEFAULT ROLE NONE;
ALTER USER auditor DEFAULT ROLE NONE;
