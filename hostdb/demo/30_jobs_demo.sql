-- Jobs of the demo's scheduled procedures, created the way the console creates
-- them: number, first run FREQUENCIA minutes from now, interval text and WHAT
-- block. The invoice job is broken, as the queue leaves a job that kept failing.
-- Run as SYSTEM after 20_dados_demo.

BEGIN
    KERAN_MAT.PKG_INTEGRACAO_RECURSO.CRIAR_JOB_INTEGRACAO_RECURSO(1, SYSDATE + 15 * (1 / 1440),
        '(sysdate + (1/24/60) *15)',
        ' begin     KERAN_MAT.PRC_INTEG_ESTOQUE;     COMMIT;        end;             ');
    UPDATE keran_mat.integracao_recurso SET id_job = 1 WHERE id_integracao_recurso = 4;

    KERAN_MAT.PKG_INTEGRACAO_RECURSO.CRIAR_JOB_INTEGRACAO_RECURSO(2, SYSDATE + 2.5 * (1 / 1440),
        '(sysdate + (1/24/60) *2.5)',
        ' begin     KERAN_MAT.PRC_INTEG_CLIENTES(6, ''N'');     COMMIT;        end;             ');
    UPDATE keran_mat.integracao_recurso SET id_job = 2 WHERE id_integracao_recurso = 6;

    KERAN_MAT.PKG_INTEGRACAO_RECURSO.CRIAR_JOB_INTEGRACAO_RECURSO(3, SYSDATE + 30 * (1 / 1440),
        '(sysdate + (1/24/60) *30)',
        ' begin     KERAN_MAT.PRC_INTEG_NFE;     COMMIT;        end;             ');
    DBMS_JOB.BROKEN(3, TRUE);
    UPDATE keran_mat.integracao_recurso SET id_job = 3 WHERE id_integracao_recurso = 7;

    COMMIT;
END;
/
