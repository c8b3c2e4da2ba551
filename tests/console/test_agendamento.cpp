// The job step on its own: the values handed to the job package and the rules for the
// job number, against the real engine and the demo database.
#include "console/AgendamentoJob.h"
#include "console/ConsultasConsole.h"
#include "console_support.h"
#include "platform/data/database.h"
#include "platform/data/query.h"
#include "session/U_KERAN.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using consoletest::BancoTeste;

// The console's main query on a connection of GESTOR, with the console's update
// statements, saving as the editor does: post and apply in one transaction.
class Agendamento : public ::testing::Test {
protected:
    // Members are built in declaration order, so banco_ exists before db_ takes a session from it.
    // With CachedUpdates, edits stay in t_ until ApplyUpdates sends them through upd_'s
    // statements.
    Agendamento() : db_("Data_Base") {
        db_.SetHandle(banco_.sessao("GESTOR"));
        console::TextoMainTable(t_);
        console::TextoUpdMainTable(upd_);
        t_.CachedUpdates = true;
        t_.UpdateObject = &upd_;
        AlternaBlocosSQL(t_, {"API"}, false);
        // BeforePost runs inside Post, and so inside grava's transaction. The job step runs only
        // when a schedule field changed.
        t_.BeforePost = [](data::Query& q) {
            if (console::AgendamentoAlterado(q))
                console::PassoJob(q);
        };
        t_.Open();
    }
    ~Agendamento() override { db_.SetHandle(nullptr); }

    // Post, with its job step, and ApplyUpdates share one transaction. CommitUpdates runs only
    // after Commit, so a throw leaves the cached change in place for Cancel and CancelUpdates.
    void grava() {
        data::TransactionGuard guard(db_);
        t_.Post();
        t_.ApplyUpdates();
        guard.Commit();
        t_.CommitUpdates();
    }
    // Inserts a 'T' resource of API 2 running PRC_INTEG_PRECOS every frequencia minutes and saves
    // it at once.
    void novo(const std::string& nome, double frequencia) {
        t_.Insert();
        t_.FieldByName("ID_INTEGRACAO_API").SetAsFloat(2);
        t_.FieldByName("NOME_RECURSO").SetAsString(nome);
        t_.FieldByName("FORMA_CONSUMO").SetAsString("P");
        t_.FieldByName("METODO").SetAsString("T");
        t_.FieldByName("FREQUENCIA").SetAsFloat(frequencia);
        t_.FieldByName("STORED_PROCEDURE").SetAsString("KERAN_MAT.PRC_INTEG_PRECOS");
        grava();
    }
    // A failed ASSERT here returns only from this helper; the calling test goes on.
    void vaiPara(int id) { ASSERT_TRUE(t_.Locate("ID_INTEGRACAO_RECURSO", data::Variant(id))); }

    BancoTeste banco_;
    data::Database db_;
    data::Query t_{"Data_Base"};
    data::UpdateSQL upd_;
};

// Adding 0 makes the field numeric. Integers print without decimals, and NULL leaves the factor
// empty: "*)".
TEST(IntervaloJob, WritesTheFrequencyWithAPointWhateverTheDecimalSeparator) {
    struct Caso {
        const char* valor;
        const char* esperado;
    };
    const Caso casos[] = {
        {"2.5", "(sysdate + (1/24/60) *2.5)"},
        {"10", "(sysdate + (1/24/60) *10)"},
        {"0", "(sysdate + (1/24/60) *0)"},
        {"0.1", "(sysdate + (1/24/60) *0.1)"},
        {"1234567", "(sysdate + (1/24/60) *1234567)"},
        {"NULL", "(sysdate + (1/24/60) *)"},
    };
    BancoTeste banco;
    data::Database db("Data_Base");
    db.SetHandle(banco.sessao("GESTOR"));
    for (char separador : {',', '.'}) {
        data::formatSettings().decimalSeparator = separador;
        for (const Caso& c : casos) {
            data::Query q("Data_Base");
            q.SQL().Add(std::string("select ") + c.valor + " + 0 frequencia from dual");
            q.Open();
            EXPECT_EQ(console::IntervaloJob(q.FieldByName("FREQUENCIA")), c.esperado)
                << c.valor << " with separator " << separador;
        }
    }
    // formatSettings is process-wide, so the separator is set back to '.' for the tests that
    // follow.
    data::formatSettings().decimalSeparator = '.';
    db.SetHandle(nullptr);
}

TEST(RotinaJob, WrapsTheTargetInTheJobsBlock) {
    EXPECT_EQ(console::RotinaJob("KERAN_MAT.PRC_INTEG_CLIENTES(6, 'N')"),
              " begin     KERAN_MAT.PRC_INTEG_CLIENTES(6, 'N');     COMMIT;        end;             ");
}

TEST_F(Agendamento, OnlyTheFiveScheduleFieldsCountAsAChange) {
    struct Caso {
        const char* campo;
        data::Variant valor;
        bool alterado;
    };
    // Only API, frequency, method, consumption form and procedure count as schedule changes.
    // Writing the stored frequency 15 again is no change, but clearing it is one.
    const Caso casos[] = {
        {"NOME_RECURSO", data::Variant("Outro nome"), false},
        {"ULTIMA_MENSAGEM", data::Variant("x"), false},
        {"PONTEIRO_INTEGRACAO", data::Variant("01/01/2020 00:00:00"), false},
        {"FREQUENCIA", data::Variant(15.0), false}, // the same value again
        {"ID_INTEGRACAO_API", data::Variant(1.0), true},
        {"FREQUENCIA", data::Variant(10.0), true},
        {"FREQUENCIA", data::Variant(), true},
        {"METODO", data::Variant("D"), true},
        {"FORMA_CONSUMO", data::Variant("R"), true},
        {"STORED_PROCEDURE", data::Variant("KERAN_MAT.OUTRA"), true},
    };
    vaiPara(4); // 'T', every 15 minutes
    for (const Caso& c : casos) {
        t_.Edit();
        t_.FieldByName(c.campo).SetValue(c.valor);
        EXPECT_EQ(console::AgendamentoAlterado(t_), c.alterado) << c.campo;
        // Cancel restores the stored row, so each case is compared with the original values.
        t_.Cancel();
    }
    t_.Insert();
    EXPECT_TRUE(console::AgendamentoAlterado(t_));
    t_.Cancel();
}

// The demo's largest job is 3, so the new resource takes 4.
TEST_F(Agendamento, ANewResourceTakesTheLargestJobNumberPlusOneWithThePackagesValues) {
    const double antes = DataHoraServidor();
    novo("Novo", 2.5);
    const double depois = DataHoraServidor();

    EXPECT_EQ(banco_.valor("select id_job from keran_mat.integracao_recurso where nome_recurso = 'Novo'"),
              "4");
    EXPECT_EQ(banco_.valor("select interval || '|' || what || '|' || broken from dba_jobs where job = 4"),
              "(sysdate + (1/24/60) *2.5)| begin     KERAN_MAT.PRC_INTEG_PRECOS;     COMMIT;        end;     "
              "        |N");
    // next_date is in days: it must lie between the server time before and after the save plus
    // 2.5/1440 (2.5 minutes), with 1e-6 day of slack.
    const double proxima = banco_.bruto("select next_date from dba_jobs where job = 4").number();
    EXPECT_GE(proxima + 1e-6, antes + 2.5 / 1440);
    EXPECT_LE(proxima - 1e-6, depois + 2.5 / 1440);
}

TEST_F(Agendamento, JobNumbersStartAtOneAndAMissingJobIsCreatedUnderItsOldNumber) {
    // This empties the job queue and points resource 10 at job 57, which does not exist; reopening
    // t_ loads the changed row.
    banco_.executa("BEGIN DBMS_JOB.REMOVE(1); DBMS_JOB.REMOVE(2); DBMS_JOB.REMOVE(3); COMMIT; END;");
    banco_.executa("UPDATE keran_mat.integracao_recurso SET id_job = 57, "
                   "stored_procedure = 'KERAN_MAT.PRC_INTEG_PRECOS' WHERE id_integracao_recurso = 10");
    t_.Close();
    t_.Open();

    novo("Primeiro", 5); // an empty queue
    EXPECT_EQ(banco_.valor("select id_job from keran_mat.integracao_recurso where nome_recurso = 'Primeiro'"),
              "1");

    // The frequency change triggers the job step. Job 57 is missing, so it is created under 57,
    // and the next new resource takes 57+1 = 58.
    vaiPara(10); // ID_JOB 57 names no job
    t_.Edit();
    t_.FieldByName("FREQUENCIA").SetAsFloat(1);
    grava();
    EXPECT_EQ(
        banco_.valor("select id_job from keran_mat.integracao_recurso where id_integracao_recurso = 10"),
        "57");
    EXPECT_EQ(banco_.valor("select interval from dba_jobs where job = 57"), "(sysdate + (1/24/60) *1)");

    novo("Seguinte", 5);
    EXPECT_EQ(banco_.valor("select id_job from keran_mat.integracao_recurso where nome_recurso = 'Seguinte'"),
              "58");
    EXPECT_EQ(banco_.linhas("select job from dba_jobs order by job"),
              (std::vector<std::string>{"1", "57", "58"}));
}

TEST_F(Agendamento, TheJobPackageRefusesAnIntervalThatDoesNotMoveTheNextDateForward) {
    struct Caso {
        const char* intervalo;
        int codigo; // 0: accepted
    };
    // Intervals that land at or before now are refused with 20014. Text carrying a query or an
    // extra statement is refused with 20013. Half a minute ahead is accepted.
    const Caso casos[] = {
        {"(sysdate + (1/24/60) *0)", 20014},
        {"(sysdate + (1/24/60) *-5)", 20014},
        {"sysdate - 1", 20014},
        {"(select sysdate + 1 from dual)", 20013},
        {"sysdate + 1) from dual; delete from keran_mat.integracao_recurso; select (sysdate", 20013},
        {"(sysdate + (1/24/60) *0.5)", 0},
    };
    const std::string recursos = banco_.valor("select count(*) from keran_mat.integracao_recurso");
    for (const Caso& c : casos) {
        const std::string bloco =
            std::string(
                "BEGIN KERAN_MAT.PKG_INTEGRACAO_RECURSO.CRIAR_JOB_INTEGRACAO_RECURSO(90, SYSDATE, '") +
            c.intervalo + "', 'NULL;'); END;";
        // An accepted interval must create job 90; a refused one must raise exactly the listed
        // code and leave no job.
        try {
            banco_.executa(bloco);
            EXPECT_EQ(c.codigo, 0) << c.intervalo << " was accepted";
        } catch (const kdb::Error& e) {
            EXPECT_EQ(e.code(), c.codigo) << c.intervalo << ": " << e.what();
        }
        EXPECT_EQ(banco_.valor("select count(*) from dba_jobs where job = 90"), c.codigo == 0 ? "1" : "0")
            << c.intervalo;
    }
    // The resource count is unchanged, so the delete carried in the interval text never ran.
    EXPECT_EQ(banco_.valor("select count(*) from keran_mat.integracao_recurso"), recursos);

    // The console's own save of a zero or negative frequency meets the same refusal.
    for (double frequencia : {0.0, -5.0}) {
        // The refusal is thrown from BeforePost inside grava. Cancel and CancelUpdates then drop
        // the pending insert, so the second value starts clean and nothing is saved.
        EXPECT_THROW(novo("Sem intervalo", frequencia), kdb::Error) << frequencia;
        t_.Cancel();
        t_.CancelUpdates();
    }
    EXPECT_EQ(banco_.valor(
                  "select count(*) from keran_mat.integracao_recurso where nome_recurso = 'Sem intervalo'"),
              "0");
}

} // namespace
