// The log viewer over 1,000,000 log entries of 100 resources and 5,000,000 sub-items.
// Each resource logs one entry a minute, so a period of N minutes holds N entries of it.
// Measured: opening a period (the search: query, first screen painted) of a resource
// without sub-items and of one with sub-items, and "Selecionar Todos" on it (which runs
// the search first, then marks every row the grid shows). The baseline, measured in the
// same run, is the engine alone running the entry query and reading every value of the
// same rows.
//
// The database is built once, with one INSERT ... SELECT per table from a row generator,
// and kept in the build folder (KERAN_BENCH_LOG_CACHE) for later runs.
#include "bench/dados_log.h"
#include "bench/sessao_gestor.h"
#include "engine/kdb_c.h"
#include "hostdb_support.h"
#include "log/ConsultasLog.h"
#include "log/U_ConsoleIntegracaoDetalheLog.h"
#include "platform/ui/application.h"
#include "platform/ui/testing.h"
#include "session/U_Datamodule_Library.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr int kRecursoSimples = 2;                                // logs no sub-items
constexpr int kRecursoSubItens = bench_support::kRecursoSubItens; // logs five sub-items per entry
const double kInicio = hostdb_test::serialOf(2025, 1, 6);

void Gera(const fs::path& p) {
    const auto inicio = std::chrono::steady_clock::now();
    hostdb_test::buildDatabase(p, {hostdb_test::sourceDir() / "hostdb" / "demo" / "00_usuarios_demo.sql"});
    auto system = kdb::Database::open(p)->connect("SYSTEM", hostdb_test::testPasswords().at("SYSTEM"));
    bench_support::GeraLog(*system, kInicio);
    system->execute(
        "INSERT INTO keran_mat.integracao_log_item"
        " (id_integracao_log_item, id_integracao_log, chave, situacao, arquivo_envio, arquivo_retorno,"
        "  mensagem_retorno, resolve_integracao, data_criacao)"
        " SELECT l.id_integracao_log * 5 + k.n, l.id_integracao_log, 'P' || k.n, 'Executada',"
        "        '{\"produto\":' || k.n || '}', '{\"result\":1}', 'Success', 0, l.data_criacao_log"
        "   FROM keran_mat.integracao_log l, keran_mat.bench_digito k"
        "  WHERE k.n < 5");
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
    std::fprintf(stderr, "bench_log: database built in %.0f s\n", s);
}

struct Base {
    kdb_database* db = nullptr;
    kdb_session* sessao = nullptr;
    std::map<int, TF_ConsoleIntegracaoDetalheLog*> janelas;
    int recurso = kRecursoSimples;

    Base() {
        const fs::path cache = KERAN_BENCH_LOG_CACHE;
        const fs::path p = cache / "db";
        if (!fs::exists(cache / "pronto")) {
            fs::remove_all(cache);
            fs::create_directories(cache);
            Gera(p);
            std::ofstream(cache / "pronto") << "1000000 entries, 5000000 sub-items\n";
        }
        const auto s = bench_support::AbreSessaoGestor(p);
        db = s.db;
        sessao = s.sessao;
        ui::Application::Instance().SetExceptionHandler([](std::exception_ptr e) {
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& x) {
                std::fprintf(stderr, "bench_log: %s\n", x.what());
            }
        });
    }

    // The viewer of a resource, shown once, on the custom period.
    TF_ConsoleIntegracaoDetalheLog& janela(int id) {
        auto& j = janelas[id];
        if (j == nullptr) {
            j = new TF_ConsoleIntegracaoDetalheLog([id] { return data::Variant(id); });
            ui::Application::Instance().Own(j);
            j->Created();
            j->Show();
            ui::waitActive(*j);
            j->combo_periodos->setCurrentIndex(logviewer::pPersonalizado);
            j->combo_periodos->activated(logviewer::pPersonalizado);
        }
        return *j;
    }
};

Base& base() {
    static Base b;
    return b;
}

// A period holding the first `n` entries of each resource.
void Periodo(TF_ConsoleIntegracaoDetalheLog& j, int n) {
    j.edtDataInicial->DefineData(kInicio);
    j.edtDataFinal->DefineData(kInicio + (n - 1) / 1440.0 + 0.5 / 1440);
}

void Pinta(TF_ConsoleIntegracaoDetalheLog& j) {
    j.view_log->viewport()->repaint();
    if (j.view_log_item->isVisible())
        j.view_log_item->viewport()->repaint();
    QApplication::processEvents();
}

// The statement text the viewer gives one of its queries, as the engine takes it.
std::string textoDaConsulta(void (*monta)(data::Query&)) {
    data::Query texto("Data_Base");
    monta(texto);
    std::string sql;
    for (const std::string& l : texto.SQL().Lines())
        sql += l + "\n";
    return sql;
}

void BM_Motor(benchmark::State& state) {
    Base& b = base();
    const int n = static_cast<int>(state.range(0));
    const std::string sql = textoDaConsulta(logviewer::TextoQLog);
    kdb::Session& s = *kdb_session_cpp(b.sessao);
    for (auto _ : state) {
        auto st = s.prepare(sql);
        st->bind("id_integracao_recurso", kdb::Value(static_cast<double>(kRecursoSimples)));
        st->bind("data_ini", kdb::Value::date(kInicio));
        st->bind("data_fim", kdb::Value::date(kInicio + (n - 1) / 1440.0 + 0.5 / 1440));
        st->execute();
        std::size_t linhas = 0, bytes = 0;
        while (st->fetch()) {
            ++linhas;
            for (int c = 0; c < 18; ++c)
                bytes += st->value(c).isNull() ? 0 : 1;
        }
        if (static_cast<int>(linhas) != n)
            state.SkipWithError("unexpected row count");
        benchmark::DoNotOptimize(bytes);
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_Motor)->Arg(1250)->Arg(2500)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The engine alone on the sub-items of one entry (what the grid reads under the
// current entry).
void BM_MotorSubItensDaEntrada(benchmark::State& state) {
    Base& b = base();
    const std::string sql = textoDaConsulta(logviewer::TextoQLogItem);
    kdb::Session& s = *kdb_session_cpp(b.sessao);
    for (auto _ : state) {
        auto st = s.prepare(sql);
        // The newest entry of the sub-item resource in the 10,000-minute period.
        st->bind("id_integracao_log", kdb::Value(static_cast<double>(9999 * 100 + kRecursoSubItens)));
        st->execute();
        int linhas = 0;
        while (st->fetch())
            ++linhas;
        if (linhas != 5)
            state.SkipWithError("unexpected row count");
    }
}
BENCHMARK(BM_MotorSubItensDaEntrada)->Unit(benchmark::kMillisecond);

void BM_AbrePeriodo(benchmark::State& state) {
    const int recurso = static_cast<int>(state.range(0));
    const int n = static_cast<int>(state.range(1));
    TF_ConsoleIntegracaoDetalheLog& j = base().janela(recurso);
    Periodo(j, n);
    for (auto _ : state) {
        j.B_Localiza->click();
        Pinta(j);
    }
    j.Q_Log.FetchAll();
    if (j.Q_Log.FetchedCount() != n)
        state.SkipWithError("unexpected row count");
    state.counters["subitens"] = j.Q_Log_Item.Active() ? j.Q_Log_Item.FetchedCount() : 0;
}
BENCHMARK(BM_AbrePeriodo)
    ->Args({kRecursoSimples, 1250})
    ->Args({kRecursoSimples, 2500})
    ->Args({kRecursoSimples, 5000})
    ->Args({kRecursoSimples, 10000})
    ->Args({kRecursoSubItens, 10000})
    ->Unit(benchmark::kMillisecond);

void BM_SelecionarTodos(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    TF_ConsoleIntegracaoDetalheLog& j = base().janela(kRecursoSimples);
    Periodo(j, n);
    for (auto _ : state) {
        j.b_SelecionarTodos->click();
        Pinta(j);
    }
    int marcados = 0;
    const int s = j.Q_Log.FieldByName("SELECIONADO").Index();
    for (int r = 0; r < j.Q_Log.FetchedCount(); ++r)
        marcados += data::Variant::FromValue(j.Q_Log.Cell(r, s)).AsFloat() == 1 ? 1 : 0;
    if (marcados != n)
        state.SkipWithError("not every row marked");
    state.SetComplexityN(n);
}
BENCHMARK(BM_SelecionarTodos)
    ->Arg(1250)
    ->Arg(2500)
    ->Arg(5000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

} // namespace
