// Opening the console over 2,000 resources of 200 APIs (every tenth resource scheduled
// with a job): creating and showing the window, which reads the permissions, opens the
// main query and paints the first screen of the grid. The baseline, measured in the
// same run, is the data layer alone: open the same statement and read the cells of the
// first screen's rows.
#include "console/ConsultasConsole.h"
#include "console/U_ConsoleIntegracao.h"
#include "engine/kdb_c.h"
#if __has_include("forms/C_PesquisaGlobal2.h")
#include "forms/C_PesquisaGlobal2.h"
// Defined only when the search form's header exists; Base then creates the global search form.
#define KERAN_TEM_PESQUISA 1
#endif
#include "bench/sessao_gestor.h"
#include "hostdb_support.h"
#include "platform/ui/application.h"
#include "platform/ui/testing.h"
#include "session/U_Datamodule_Library.h"
#include "session/U_KERAN.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <string>

namespace {

// Resources are dealt out to the APIs in turn, so each of the 200 APIs gets 10.
constexpr int kApis = 200;
constexpr int kRecursos = 2000;
constexpr int kPrimeiraTela = 30; // rows of the grid's first screen at 18 pixels

struct Base {
    hostdb_test::TempDir dir{"keran-bench-console"};
    kdb_database* db = nullptr;
    kdb_session* sessao = nullptr;

    Base() {
        const auto p = dir.path() / "db";
        // The database starts from the demo users script; the API, user and resource rows are then
        // added over a SYSTEM connection.
        hostdb_test::buildDatabase(p,
                                   {hostdb_test::sourceDir() / "hostdb" / "demo" / "00_usuarios_demo.sql"});
        auto system = kdb::Database::open(p)->connect("SYSTEM", hostdb_test::testPasswords().at("SYSTEM"));
        system->begin();
        for (int a = 1; a <= kApis; ++a) {
            system->execute(
                "INSERT INTO keran_mat.integracao_api (id_integracao_api, nome, url) VALUES (:1, :2, :3)",
                {{"1", a},
                 {"2", "API " + std::to_string(a)},
                 {"3", "https://api" + std::to_string(a) + ".example"}});
            // Every API is linked to user GESTOR with admin set to 1.
            system->execute("INSERT INTO keran_mat.integracao_usuario (id_integracao_api, username, admin) "
                            "VALUES (:1, 'GESTOR', 1)",
                            {{"1", a}});
        }
        // (r - 1) % kApis + 1 maps resource 1 to API 1, resource 200 to API 200 and resource 201
        // back to API 1.
        for (int r = 1; r <= kRecursos; ++r) {
            // Resources 10, 20, … 2000 (200 of them) are scheduled: method T, frequency 15, job r
            // / 10 (from 1 to 200); the rest get D with a null frequency and a null job.
            const bool agendado = r % 10 == 0;
            system->execute(
                "INSERT INTO keran_mat.integracao_recurso (id_integracao_recurso, id_integracao_api, "
                "nome_recurso, "
                "stored_procedure, forma_consumo, metodo, frequencia, id_job, ultima_mensagem, "
                "resolve_automatico, "
                "carga_inicial, gravar_log_subitem) VALUES (:1, :2, :3, :4, 'P', :5, :6, :7, :8, 1, 0, 0)",
                {{"1", r},
                 {"2", (r - 1) % kApis + 1},
                 {"3", "Recurso " + std::to_string(r)},
                 {"4", "KERAN_MAT.PRC_" + std::to_string(r)},
                 {"5", agendado ? "T" : "D"},
                 {"6", agendado ? kdb::Value(15) : kdb::Value()},
                 {"7", agendado ? kdb::Value(r / 10) : kdb::Value()},
                 {"8", "Mensagem do recurso " + std::to_string(r)}});
            // Each scheduled resource gets a job with the same number, next run one day ahead,
            // whose body does nothing.
            if (agendado)
                system->execute(
                    "BEGIN DBMS_JOB.ISUBMIT(:1, 'BEGIN NULL; END;', SYSDATE + 1, 'SYSDATE + 1'); END;",
                    {{"1", r / 10}});
        }
        system->commit();

        // The benchmarks run on a separate session, opened after the commit so that it sees all
        // the rows.
        const auto s = bench_support::AbreSessaoGestor(p);
        db = s.db;
        sessao = s.sessao;
#ifdef KERAN_TEM_PESQUISA
        F_PesquisaGlobal2 = new TF_PesquisaGlobal2();
#endif
    }
};

Base& base() {
    static Base b;
    return b;
}

// The baseline builds the console's main statement with the same TextoMainTable and
// AlternaBlocosSQL calls, fetches at most one screen and converts every cell to text; the byte
// total goes to DoNotOptimize so the reading is not discarded.
void BM_PrimeiraTelaDaCamadaDeDados(benchmark::State& state) {
    base();
    for (auto _ : state) {
        data::Query t("Data_Base");
        console::TextoMainTable(t);
        AlternaBlocosSQL(t, {"API"}, false);
        t.Open();
        t.FetchTo(kPrimeiraTela);
        std::size_t bytes = 0;
        // Both bounds are checked, since fewer than 30 rows may have been fetched.
        for (int r = 0; r < t.FetchedCount() && r < kPrimeiraTela; ++r)
            for (int c = 0; c < t.FieldCount(); ++c)
                bytes += t.Cell(r, c).toString().size();
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_PrimeiraTelaDaCamadaDeDados)->Unit(benchmark::kMillisecond);

void BM_AbreConsole(benchmark::State& state) {
    base();
    for (auto _ : state) {
        // The window is owned by the application and assigned to the global F_ConsoleIntegracao
        // before Show.
        auto* console = new TF_ConsoleIntegracao();
        ui::Application::Instance().Own(console);
        F_ConsoleIntegracao = console;
        console->Show();
        // repaint paints the grid at once, and processEvents then handles whatever is still
        // queued, so the timing includes the first screen drawn.
        console->view_Recurso->viewport()->repaint();
        QApplication::processEvents();
        benchmark::DoNotOptimize(console->view_Recurso->FetchedRows());
        // Releasing the window is kept out of the timing.
        state.PauseTiming();
        console->Release();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AbreConsole)->Unit(benchmark::kMillisecond);

} // namespace
