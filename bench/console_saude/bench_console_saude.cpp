// What the health of each resource costs when the console opens: 2,000 resources of
// 200 APIs (every tenth scheduled, a few of those jobs broken or overdue) over
// 1,000,000 log entries of the last 60 days (one in ten a failure, half of those
// unresolved). Each benchmark opens the resource list and reads the first screen's
// cells, as the grid does:
//   BM_ListaSemSaude  the list as it was, without the health columns (the baseline);
//   BM_ListaComSaude  the list with the health columns, plus the banner's query.
// The difference of the two is what the health adds to opening the console.
#include "bench/sessao_gestor.h"
#include "console/ConsultasConsole.h"
#include "console/TextosConsole.h"
#include "engine/kdb_c.h"
#include "hostdb_support.h"
#include "platform/ui/application.h"
#include "session/U_Datamodule_Library.h"
#include "session/U_KERAN.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr int kApis = 200;
constexpr int kRecursos = 2000;
constexpr int kEntradas = 1000000;
constexpr int kPrimeiraTela = 30; // rows of the grid's first screen at 18 pixels

struct Base {
    hostdb_test::TempDir dir{"keran-bench-console-saude"};
    kdb_database* db = nullptr;
    kdb_session* sessao = nullptr;

    Base() {
        const auto p = dir.path() / "db";
        hostdb_test::buildDatabase(p,
                                   {hostdb_test::sourceDir() / "hostdb" / "demo" / "00_usuarios_demo.sql"});
        auto system = kdb::Database::open(p)->connect("SYSTEM", hostdb_test::testPasswords().at("SYSTEM"));
        system->begin();
        for (int a = 1; a <= kApis; ++a) {
            system->execute(
                "INSERT INTO keran_mat.integracao_api (id_integracao_api, nome, url) VALUES (:1, :2, :3)",
                {{"1", a}, {"2", "API " + std::to_string(a)}, {"3", "https://api.example"}});
            system->execute("INSERT INTO keran_mat.integracao_usuario (id_integracao_api, username, admin) "
                            "VALUES (:1, 'GESTOR', 1)",
                            {{"1", a}});
        }
        for (int r = 1; r <= kRecursos; ++r) {
            const bool agendado = r % 10 == 0;
            system->execute("INSERT INTO keran_mat.integracao_recurso (id_integracao_recurso, "
                            "id_integracao_api, nome_recurso, "
                            "stored_procedure, forma_consumo, metodo, frequencia, id_job, "
                            "resolve_automatico, carga_inicial, "
                            "gravar_log_subitem) VALUES (:1, :2, :3, :4, 'P', :5, :6, :7, 1, 0, 0)",
                            {{"1", r},
                             {"2", (r - 1) % kApis + 1},
                             {"3", "Recurso " + std::to_string(r)},
                             {"4", "KERAN_MAT.PRC_" + std::to_string(r)},
                             {"5", agendado ? "T" : "D"},
                             {"6", agendado ? kdb::Value(15) : kdb::Value()},
                             {"7", agendado ? kdb::Value(r / 10) : kdb::Value()}});
            if (agendado) {
                // One job in 20 is overdue by days, one in 50 broken.
                const int job = r / 10;
                system->execute(
                    "BEGIN DBMS_JOB.ISUBMIT(:1, 'BEGIN NULL; END;', SYSDATE + :2, 'SYSDATE + 1'); END;",
                    {{"1", job}, {"2", job % 20 == 0 ? -3.0 : 1.0}});
                if (job % 50 == 0)
                    system->execute("BEGIN DBMS_JOB.BROKEN(:1, TRUE); END;", {{"1", job}});
            }
        }
        // The log, a thousand entries per statement: entry i belongs to resource
        // i mod 2000, is i minutes old modulo 60 days, and every tenth one failed.
        system->execute("CREATE TABLE keran_mat.bench_mil (n NUMBER)");
        for (int n = 0; n < 1000; ++n)
            system->execute("INSERT INTO keran_mat.bench_mil (n) VALUES (:1)", {{"1", n}});
        for (int bloco = 0; bloco < kEntradas / 1000; ++bloco)
            system->execute(
                "INSERT INTO keran_mat.integracao_log (id_integracao_log, id_integracao_recurso, "
                "timestamp_log, "
                "data_criacao_log, identificador, chave, situacao, resolve_integracao) "
                "SELECT :1 * 1000 + m.n + 1, MOD(:1 * 1000 + m.n, 2000) + 1, "
                "SYSDATE - MOD(:1 * 1000 + m.n, 86400) / 1440, SYSDATE - MOD(:1 * 1000 + m.n, 86400) / 1440, "
                "'Bench', :1 * 1000 + m.n, "
                "DECODE(MOD(:1 * 1000 + m.n, 10), 7, 'Falha na Execução', 'Executada'), "
                "DECODE(MOD(:1 * 1000 + m.n, 20), 7, 1, 0) "
                "FROM keran_mat.bench_mil m",
                {{"1", bloco}});
        system->commit();

        const auto s = bench_support::AbreSessaoGestor(p);
        db = s.db;
        sessao = s.sessao;
    }
};

Base& base() {
    static Base b;
    return b;
}

// Opens the list and reads the first screen's cells, as the grid does.
void primeiraTela(data::Query& t) {
    AlternaBlocosSQL(t, {"API"}, false);
    t.Open();
    t.FetchTo(kPrimeiraTela);
    std::size_t bytes = 0;
    for (int r = 0; r < t.FetchedCount() && r < kPrimeiraTela; ++r)
        for (int c = 0; c < t.FieldCount(); ++c)
            bytes += t.Cell(r, c).toString().size();
    benchmark::DoNotOptimize(bytes);
}

void BM_ListaSemSaude(benchmark::State& state) {
    base();
    for (auto _ : state) {
        data::Query t("Data_Base");
        t.SQL().Assign(console::textos::MainTable);
        primeiraTela(t);
    }
}
BENCHMARK(BM_ListaSemSaude)->Unit(benchmark::kMillisecond);

void BM_ListaComSaude(benchmark::State& state) {
    base();
    for (auto _ : state) {
        data::Query t("Data_Base");
        console::TextoMainTable(t);
        primeiraTela(t);
        data::Query aviso("Data_Base");
        aviso.SQL().Assign(console::textos::JobsComProblema);
        aviso.Open();
        int jobs = 0;
        for (; !aviso.Eof(); aviso.Next())
            ++jobs;
        benchmark::DoNotOptimize(jobs);
    }
}
BENCHMARK(BM_ListaComSaude)->Unit(benchmark::kMillisecond);

} // namespace
