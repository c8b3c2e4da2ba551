// The PL/SQL blocks the library runs, verbatim (blanks, line breaks and case as the
// library writes them), with their binds, against the host's own packages, and the
// effect each caller relies on.
#include "tests/engine/plsql/support.h"

#include <gtest/gtest.h>

using namespace plsql_test;
using kdb::Value;

namespace {

// One host database is built for the whole suite, because building it runs every hostdb script.
// Each test gets a fresh GESTOR session in SetUp.
class HostBlocks : public ::testing::Test {
protected:
    // TempDir is heap-allocated because a static member needs a lifetime that ends explicitly in
    // TearDownTestSuite. The database is built here even on server storage, before any test checks
    // whether it should skip.
    static void SetUpTestSuite() {
        dir = new TempDir();
        db = buildHostDatabase(dir->path());
    }
    // db is reset before dir is deleted, so the last reference to the database is dropped before
    // remove_all deletes its directory.
    static void TearDownTestSuite() {
        db.reset();
        delete dir;
    }
    // The skip check comes before the connection, so a skipped test never signs in.
    void SetUp() override {
        if (auto why = serverSkipReason(); !why.empty())
            GTEST_SKIP() << why;
        // The library's own connection: sign in, then enable the application role.
        gestor = db->connect("GESTOR", passwords().at("GESTOR"));
        // Without this role the host packages cannot be reached, as
        // SessionWithoutTheRoleCannotRunThePackages shows with PLS-00201.
        gestor->execute("SET ROLE KERAN_USER IDENTIFIED BY " + passwords().at("KERAN_USER"));
    }
    static std::string lines(std::initializer_list<std::string> l) {
        std::string out;
        for (auto& s : l)
            out += (out.empty() ? "" : "\n") + s;
        return out;
    }
    static TempDir* dir;
    static std::shared_ptr<kdb::Database> db;
    std::unique_ptr<kdb::Session> gestor;
};

TempDir* HostBlocks::dir = nullptr;
std::shared_ptr<kdb::Database> HostBlocks::db;

// A wrong role password is refused, and then the role is set again before the packages are called.
// The company is per session: GESTOR sets 7, while a new OPERADOR session still reads 1.
TEST_F(HostBlocks, SessionSetUpSetsTheCompany) {
    EXPECT_EQ(errorOf(*gestor, "SET ROLE KERAN_USER IDENTIFIED BY ERRADA"),
              "ORA-01979: missing or invalid password for role 'KERAN_USER'");
    gestor->execute("SET ROLE KERAN_USER IDENTIFIED BY " + passwords().at("KERAN_USER"));
    gestor->execute("BEGIN KERAN.SET_NLS_PARAMETERS; END;");
    gestor->execute("BEGIN KERAN.PKG_KERAN.SET_EMPRESA(:empresa); END;", {{"empresa", Value(7.0)}});
    EXPECT_EQ(scalar(*gestor, "select KERAN.PKG_KERAN.Get_Empresa EMPRESA from dual"), Value(7));
    // Another session keeps its own company.
    auto other = db->connect("OPERADOR", passwords().at("OPERADOR"));
    other->execute("SET ROLE KERAN_USER IDENTIFIED BY " + passwords().at("KERAN_USER"));
    EXPECT_EQ(scalar(*other, "select KERAN.PKG_KERAN.Get_Empresa EMPRESA from dual"), Value(1));
    // scalar reads only the first column, so only NO_INSERT is compared with 0.
    EXPECT_EQ(scalar(*gestor, "SELECT NVL(keran.pkg_keran.get_NO_INSERT,0) NO_INSERT, "
                              "NVL(keran.pkg_keran.get_NO_UPDATE,0) NO_UPDATE, "
                              "NVL(keran.pkg_keran.get_NO_DELETE,0) NO_DELETE from DUAL"),
              Value(0));
}

// Column 7 is the first character after "BEGIN ", where the package call starts.
TEST_F(HostBlocks, SessionWithoutTheRoleCannotRunThePackages) {
    gestor->execute("SET ROLE NONE");
    std::string e =
        errorOf(*gestor, "BEGIN KERAN.PKG_KERAN.SET_EMPRESA(:empresa); END;", {{"empresa", Value(2.0)}});
    EXPECT_EQ(
        e,
        "ORA-06550: line 1, column 7:\nPLS-00201: identifier 'KERAN.PKG_KERAN.SET_EMPRESA' must be declared");
}

TEST_F(HostBlocks, JobIsCreatedAndDroppedInTheCallersTransaction) {
    std::string create =
        lines({"  BEGIN                                          ",
               "     KERAN_MAT.PKG_INTEGRACAO_RECURSO.CRIAR_JOB_INTEGRACAO_RECURSO(:job , :p_nextDate, "
               ":p_interval , :p_what); ",
               "  END;    "});
    std::string what = std::string(" begin     ") + "KERAN_MAT.PRC_INTEG_PRECOS" + "; " +
                       "    COMMIT;       " + " end;             ";
    // A day has 1440 minutes, so 2.5/1440 of a day serial is two and a half minutes from now, the
    // same interval the p_interval text describes.
    double next = nowSerial() + 2.5 / 1440;
    Binds binds = {{"job", Value(58.0)},
                   {"p_nextDate", Value::date(next)},
                   {"p_interval", Value("(sysdate + (1/24/60) *2.5)")},
                   {"p_what", Value(what)}};

    // Inside the explicit transaction, the job is visible to GESTOR's session but not to a
    // separate SYSTEM session. The rollback then removes it.
    gestor->begin();
    gestor->execute(create, binds);
    EXPECT_EQ(scalar(*gestor, "  SELECT 1 QTDE          FROM DBA_JOBS       WHERE JOB = 58"), Value(1));
    auto other = db->connect("SYSTEM", passwords().at("SYSTEM"));
    EXPECT_TRUE(scalar(*other, "SELECT COUNT(*) FROM DBA_JOBS WHERE JOB = 58") == Value(0))
        << "seen before commit";
    gestor->rollback();
    EXPECT_TRUE(scalar(*gestor, "SELECT COUNT(*) FROM DBA_JOBS WHERE JOB = 58") == Value(0))
        << "rollback keeps it";

    // Created again after the rollback, so the job is in place for the column checks and for the
    // duplicate-number refusal.
    gestor->execute(create, binds);
    EXPECT_EQ(scalar(*gestor, "  SELECT max(JOB) maior_job         FROM DBA_JOBS    "), Value(58));
    auto st = gestor->prepare(
        "SELECT WHAT, INTERVAL, BROKEN, FAILURES, LOG_USER, NEXT_DATE FROM DBA_JOBS WHERE JOB = 58");
    st->execute();
    ASSERT_TRUE(st->fetch());
    EXPECT_EQ(st->value(0), Value(what));
    EXPECT_EQ(st->value(1), Value("(sysdate + (1/24/60) *2.5)"));
    EXPECT_EQ(st->value(2), Value("N"));
    EXPECT_EQ(st->value(4), Value("GESTOR"));
    EXPECT_EQ(st->value(5).kind(), Value::Kind::Date);
    // The tolerance is one second, which is 1/86400 of a day.
    EXPECT_NEAR(st->value(5).number(), next, 1.0 / 86400);

    // The same number again: the job package refuses it.
    EXPECT_EQ(errorOf(*gestor, create, binds).substr(0, 53),
              "ORA-00001: unique constraint (SYS.I_JOB_JOB) violated");

    // The job number is written into the drop block as a literal, not passed as a bind.
    std::string drop =
        lines({"BEGIN                                         ",
               "  KERAN_MAT.PKG_INTEGRACAO_RECURSO.DROP_JOB_INTEGRACAO_RECURSO(" + std::string("58") + "); ",
               "END;     "});
    gestor->execute(drop);
    auto none = gestor->prepare("  SELECT 1               FROM DBA_JOBS       WHERE JOB = 58");
    none->execute();
    EXPECT_FALSE(none->fetch());
    // Dropping again fails because job 58 no longer exists. The first 64 characters cover the
    // ORA-23421 line and the start of the ORA-06512 frame that follows it.
    EXPECT_EQ(errorOf(*gestor, drop).substr(0, 64),
              "ORA-23421: job number 58 is not a job in the job queue\nORA-06512");
}

// The log row must have been created within the last minute (1/1440 of a day), which ties it to
// this run.
TEST_F(HostBlocks, ManualExecutionAndInitialLoad) {
    std::string run = lines({"BEGIN                                         ",
                             "  " + std::string("KERAN_MAT.PRC_INTEG_PRECOS") + "; ", "END;     "});
    gestor->execute(run);
    EXPECT_EQ(scalar(*gestor, "SELECT COUNT(*) FROM keran_mat.integracao_log WHERE identificador = "
                              "'PRC_INTEG_PRECOS (Tabela de Preço)' AND data_criacao_log > SYSDATE - 1/1440"),
              Value(1));

    // Initial load: the procedure name up to its first "(" with the resource id and "S".
    std::string load = lines(
        {"BEGIN     ", "  " + std::string("KERAN_MAT.PRC_INTEG_CLIENTES") + "(:ID, :INICIAL);", "END;     "});
    // Resource 6 with 'S' asks for an initial load, and the resource's last message records it.
    gestor->execute(load, {{"ID", Value(6.0)}, {"INICIAL", Value("S")}});
    Value msg = scalar(
        *gestor, "SELECT ULTIMA_MENSAGEM FROM keran_mat.integracao_recurso WHERE id_integracao_recurso = 6");
    EXPECT_EQ(msg.toString().substr(0, 26), "Carga inicial de clientes ");

    // A resource without "(" yields an empty name: the database refuses the block.
    EXPECT_NE(errorOf(*gestor, lines({"BEGIN     ", "  (:ID, :INICIAL);", "END;     "}),
                      {{"ID", Value(6.0)}, {"INICIAL", Value("S")}}),
              "");

    // A failing procedure: its application error with the stack.
    std::string fail =
        lines({"BEGIN                                         ", "  KERAN_MAT.PRC_INTEG_NFE; ", "END;     "});
    std::string e = errorOf(*gestor, fail);
    EXPECT_EQ(e.substr(0, e.find('\n')), "ORA-20110: Serviço de notas fiscais indisponível no momento.");
    EXPECT_NE(e.find("\nORA-06512: at \"KERAN_MAT.PRC_INTEG_NFE\", line "), std::string::npos) << e;
    EXPECT_EQ(e.substr(e.rfind('\n') + 1), "ORA-06512: at line 2");
}

// Running PRC_INTEG_ESTOQUE first creates a log item that needs resolving. The newest such item is
// handed to the _RESOLVE companion by id, and that item must then read 'Resolvido'.
TEST_F(HostBlocks, ReExecutionCallsTheResolveCompanion) {
    gestor->execute(lines(
        {"BEGIN                                         ", "  KERAN_MAT.PRC_INTEG_ESTOQUE; ", "END;     "}));
    Value item = scalar(*gestor, "SELECT MAX(id_integracao_log_item) FROM keran_mat.integracao_log_item "
                                 "WHERE resolve_integracao = 1");
    ASSERT_FALSE(item.isNull());
    // The double is converted to an integer, because std::to_string of a double would write
    // "12.000000" into the block.
    std::string id = std::to_string(static_cast<long long>(item.number()));
    gestor->execute(
        lines({"BEGIN    ", "  " + std::string("KERAN_MAT.PRC_INTEG_ESTOQUE") + "_RESOLVE" + "(" + id + "); ",
               "END;     "}));
    EXPECT_EQ(
        scalar(*gestor,
               "SELECT situacao FROM keran_mat.integracao_log_item WHERE id_integracao_log_item = " + id),
        Value("Resolvido"));
}

// The first bind is spelled in upper case while the block writes it in lower case, so this test
// relies on bind names matching regardless of case.
TEST_F(HostBlocks, LogWriteInsertsAndSettlesEarlierFailures) {
    std::string block =
        lines({"begin", "  keran_mat.pkg_integracao_log.inserir_log(:p_id_integracao_recurso,",
               "                                           :p_identificador,",
               "                                           :p_chave,",
               "                                           :p_situacao,",
               "                                           :p_jsonenvio,",
               "                                           :p_jsonretorno,",
               "                                           :p_mensagemretorno,",
               "                                           :p_resolve_pendencia,",
               "                                           :p_id_rudevevizav_contingencia);", "end;"});
    // Prepared again on each call, so the two writes are separate executions of the same block.
    auto write = [&](const char* situacao) {
        auto st = gestor->prepare(block);
        st->bind("P_ID_INTEGRACAO_RECURSO", Value(1.0));
        st->bind("p_identificador", Value("enviarRecebimento (Ordem Compra Gado)"));
        st->bind("p_chave", Value("987654"));
        st->bind("p_situacao", Value(situacao));
        st->bind("p_jsonenvio", Value("{\"id\":987654}"));
        st->bind("p_jsonretorno", Value("{}"));
        st->bind("p_mensagemretorno", Value("msg"));
        st->bind("p_resolve_pendencia", Value(0));
        st->bind("p_id_rudevevizav_contingencia", Value(0));
        st->execute();
    };
    write("Falha na Execução");
    const char* failed = "SELECT id_integracao_log FROM keran_mat.integracao_log WHERE chave = 987654 "
                         "AND resolve_integracao = 1 AND id_resolve_integracao IS NULL";
    // After the failed write, the key has an open failure: resolve_integracao = 1 and no
    // id_resolve_integracao.
    Value failure = scalar(*gestor, failed);
    ASSERT_FALSE(failure.isNull());
    write("Resolvido");
    // The 'Resolvido' write for the same key settles that failure, so the query now finds no row
    // and scalar returns null. Both log rows dated today remain.
    EXPECT_TRUE(scalar(*gestor, failed).isNull());
    EXPECT_EQ(scalar(*gestor, "SELECT COUNT(*) FROM keran_mat.integracao_log WHERE chave = 987654 AND "
                              "TRUNC(timestamp_log) = TRUNC(SYSDATE)"),
              Value(2));
    EXPECT_EQ(scalar(*gestor,
                     "SELECT resolve_integracao FROM keran_mat.integracao_log WHERE id_integracao_log = :id",
                     {{"id", failure}}),
              Value(0));
}

// mensagem_erro strips the ORA- code and the stack from an error text, and returns text without
// that form unchanged.
TEST_F(HostBlocks, ErrorTranslationAndAccountingInconsistencies) {
    const char* translate = "select keran.pkg_erro.mensagem_erro(:1) mensagem from dual";
    EXPECT_EQ(
        scalar(*gestor, translate, {{"1", Value("ORA-20001: Texto da aplicação\nORA-06512: at line 2")}}),
        Value("Texto da aplicação"));
    EXPECT_EQ(scalar(*gestor, translate, {{"1", Value("qualquer coisa")}}), Value("qualquer coisa"));

    std::string e = errorOf(*gestor, "BEGIN\n  KERAN_FIS.PRC_CONTABILIZA_NOTA_DEMO(:doc, SYSDATE);\nEND;",
                            {{"doc", Value("NF 123")}});
    EXPECT_NE(e.find("CTB_ONLINE"), std::string::npos) << e;

    // The pieces are joined with no separator. The leading blanks of each piece keep "BEGIN" and
    // the statements apart.
    gestor->execute(std::string("BEGIN") + "  KERAN_FIS.PKG_INCONSISTENCIA_CONTABIL.grava_inconsistencia;" +
                    "END;");
    // grava_inconsistencia writes three rows in this session.
    EXPECT_EQ(scalar(*gestor, "SELECT COUNT(*) FROM KERAN_FIS.INCONSISTENCIA_CONTABILIZACAO"), Value(3));
    // zera_inconsistencia and the DELETE run in the same block, which empties the table.
    gestor->execute(std::string("BEGIN") + "  KERAN_FIS.PKG_INCONSISTENCIA_CONTABIL.zera_inconsistencia;" +
                    "  DELETE KERAN_FIS.INCONSISTENCIA_CONTABILIZACAO;" + "END;");
    EXPECT_EQ(scalar(*gestor, "SELECT COUNT(*) FROM KERAN_FIS.INCONSISTENCIA_CONTABILIZACAO"), Value(0));
    // grava_inconsistencia now writes nothing, so the effect of zera_inconsistencia lasts beyond
    // its own block within the session.
    gestor->execute(std::string("BEGIN") + "  KERAN_FIS.PKG_INCONSISTENCIA_CONTABIL.grava_inconsistencia;" +
                    "END;");
    EXPECT_EQ(scalar(*gestor, "SELECT COUNT(*) FROM KERAN_FIS.INCONSISTENCIA_CONTABILIZACAO"), Value(0));
}

} // namespace
