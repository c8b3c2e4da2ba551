-- What holders of the role KERAN_USER may use. Run as SYSTEM after 40_integracao.

GRANT EXECUTE ON keran.so_numero TO KERAN_USER;
GRANT EXECUTE ON keran.set_nls_parameters TO KERAN_USER;
GRANT EXECUTE ON keran.pkg_keran TO KERAN_USER;
GRANT EXECUTE ON keran.pkg_erro TO KERAN_USER;
GRANT EXECUTE ON keran_fis.pkg_inconsistencia_contabil TO KERAN_USER;
GRANT EXECUTE ON keran_mat.pkg_integracao_recurso TO KERAN_USER;
GRANT EXECUTE ON keran_mat.pkg_integracao_log TO KERAN_USER;

GRANT SELECT, INSERT, UPDATE, DELETE ON keran.keran_session TO KERAN_USER;
GRANT SELECT ON keran.permissao_usuario TO KERAN_USER;
GRANT SELECT ON keran_fis.empresa TO KERAN_USER;
GRANT SELECT, INSERT, UPDATE, DELETE ON keran_fis.inconsistencia_contabilizacao TO KERAN_USER;
GRANT SELECT ON keran_pcp.linha_producao TO KERAN_USER;
GRANT SELECT ON keran_pcp.rudevevizav_contingencia TO KERAN_USER;
GRANT SELECT ON keran_pec.ordem_compra_gado TO KERAN_USER;
GRANT SELECT ON keran_pec.recebimento_gado TO KERAN_USER;
GRANT SELECT ON keran_pec.item_recebimento_gado TO KERAN_USER;
GRANT SELECT ON keran_pec.pesagem_gado TO KERAN_USER;
GRANT SELECT ON keran_pec.nota_fiscal_produtor TO KERAN_USER;
GRANT SELECT ON keran_pec.item_nota_fiscal_produtor TO KERAN_USER;
GRANT SELECT ON keran_pec.lote_abate TO KERAN_USER;
GRANT SELECT ON keran_pec.lote_abate_curral TO KERAN_USER;
GRANT SELECT ON keran_pec.carcaca_pesagem TO KERAN_USER;
GRANT SELECT ON keran_mat.integracao_api TO KERAN_USER;
GRANT SELECT, INSERT, UPDATE, DELETE ON keran_mat.integracao_recurso TO KERAN_USER;
GRANT SELECT ON keran_mat.integracao_usuario TO KERAN_USER;
GRANT SELECT ON keran_mat.integracao_log TO KERAN_USER;
GRANT SELECT ON keran_mat.integracao_log_item TO KERAN_USER;
GRANT SELECT ON dba_jobs TO KERAN_USER;

-- Stored programs run with their owner's rights, where roles do not count: the
-- owners that call another schema's programs hold the grant themselves.
GRANT EXECUTE ON keran.so_numero TO keran_mat;
GRANT EXECUTE ON keran.pkg_keran TO keran_fis;
GRANT EXECUTE ON keran.pkg_keran TO keran_mat;

-- The audit trail: read by anyone of the role, written only through its package.
GRANT EXECUTE ON keran_mat.pkg_integracao_auditoria TO KERAN_USER;
GRANT SELECT ON keran_mat.integracao_auditoria TO KERAN_USER;
