// The log viewer's search and chart over 1,000,000 log entries of one resource spread
// evenly over 360 days (one every 31 seconds), so a month holds about 83,000 of them:
// the entry query with the search condition, and the grouped chart query with it, each
// read to the end over a 30-day period. The baseline, measured in the same run, is the
// same period's entry query without a search, read to the end.
//
// The database is built once, with one INSERT ... SELECT from a row generator, and kept
// in the build folder (KERAN_BENCH_BUSCA_CACHE) for later runs.
#include "engine/kdb.h"
#include "hostdb_support.h"
#include "log/TextosLog.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kRecurso = 2;
const double kInicio = hostdb_test::serialOf(2025, 1, 1);
constexpr double kDias = 360;
constexpr int kEntradas = 1000000;

void Gera(const fs::path& p) {
    const auto inicio = std::chrono::steady_clock::now();
    hostdb_test::buildDatabase(p, {hostdb_test::sourceDir() / "hostdb" / "demo" / "00_usuarios_demo.sql"});
    auto system = kdb::Database::open(p)->connect("SYSTEM", hostdb_test::testPasswords().at("SYSTEM"));
    system->execute("INSERT INTO keran_mat.integracao_api (id_integracao_api, nome) VALUES (2, 'KERAN_ERP')");
    system->execute(
        "INSERT INTO keran_mat.integracao_recurso (id_integracao_recurso, id_integracao_api, "
        "nome_recurso, stored_procedure, forma_consumo, metodo, resolve_automatico, carga_inicial, "
        "gravar_log_subitem) VALUES (2, 2, 'Romaneios', 'KERAN_MAT.PRC_2', 'P', 'D', 1, 0, 0)");
    system->execute("CREATE TABLE keran_mat.bench_digito (n NUMBER)");
    for (int n = 0; n < 10; ++n)
        system->execute("INSERT INTO keran_mat.bench_digito (n) VALUES (:1)", {{"1", n}});
    // Entry i (0 to 999,999) at i * 360 / 1,000,000 days from the start; one in ten failed,
    // one in ten resolved, one in ten offline; documents of about 150 characters.
    system->execute(
        "INSERT INTO keran_mat.integracao_log"
        " (id_integracao_log, id_integracao_recurso, timestamp_log, data_criacao_log, identificador, chave,"
        "  situacao, json_envio, json_retorno, mensagem_retorno, resolve_integracao, id_resolve_integracao,"
        "  informacoes)"
        " SELECT x.i + 1, :recurso, :inicio + x.i * :passo, :inicio + x.i * :passo,"
        "        'enviarRecebimento (Ordem Compra Gado)', x.i,"
        "        DECODE(x.a, 0, 'Falha na Execução', 1, 'Resolvido', 2, 'Offline', 'Executada'),"
        "        '{\"id_ordem_compra_gado\":' || x.i || ',\"cliente\":\"Açougue São José ' || x.c ||"
        "        '\",\"itens\":[{\"produto\":\"Carcaça\",\"peso\":' || x.b || '.5}]}',"
        "        DECODE(x.a, 0, '{\"result\":0,\"erro\":\"Preço inválido\"}', "
        "'{\"result\":1,\"status\":\"OK\"}'),"
        "        DECODE(x.a, 0, 'Falha de comunicação', 'OK'), DECODE(x.a, 0, 1, 0), NULL, NULL"
        "   FROM (SELECT a.n + 10 * b.n + 100 * c.n + 1000 * d.n + 10000 * e.n + 100000 * f.n i,"
        "                a.n a, b.n + 10 * c.n b, c.n + 10 * d.n + 100 * e.n c"
        "           FROM keran_mat.bench_digito a, keran_mat.bench_digito b, keran_mat.bench_digito c,"
        "                keran_mat.bench_digito d, keran_mat.bench_digito e, keran_mat.bench_digito f) x",
        {{"recurso", kdb::Value(static_cast<double>(kRecurso))},
         {"inicio", kdb::Value::date(kInicio)},
         {"passo", kdb::Value(kDias / kEntradas)}});
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
    std::fprintf(stderr, "bench_busca: database built in %.0f s\n", s);
}

kdb::Session& sessao() {
    static std::shared_ptr<kdb::Database> db;
    static std::unique_ptr<kdb::Session> s;
    if (!s) {
        const fs::path cache = KERAN_BENCH_BUSCA_CACHE;
        const fs::path p = cache / "db";
        if (!fs::exists(cache / "pronto")) {
            fs::remove_all(cache);
            fs::create_directories(cache);
            Gera(p);
            std::ofstream(cache / "pronto") << "1000000 entries over 360 days\n";
        }
        db = kdb::Database::open(p);
        s = hostdb_test::connectWithRole(*db, "GESTOR");
    }
    return *s;
}

std::string Texto(std::vector<std::string> linhas) {
    std::string sql;
    for (const std::string& l : linhas)
        sql += l + "\n";
    return sql;
}

// The entry query as the viewer sends it, with the search condition when `busca` is set.
std::string TextoEntradas(bool busca) {
    std::vector<std::string> l(logviewer::textos::QLog.begin(), logviewer::textos::QLog.end() - 1);
    if (busca)
        l.insert(l.end(), logviewer::textos::CondicaoBusca.begin(), logviewer::textos::CondicaoBusca.end());
    l.push_back(logviewer::textos::QLog.back());
    return Texto(l);
}

std::string TextoGrafico() {
    std::vector<std::string> l = logviewer::textos::QGraficoInicio(false);
    l.insert(l.end(), logviewer::textos::CondicaoBusca.begin(), logviewer::textos::CondicaoBusca.end());
    for (const std::string& f : logviewer::textos::QGraficoFim(false))
        l.push_back(f);
    return Texto(l);
}

// Runs a statement over the 30 days from day 150 and reads every value of every row.
long long Le(kdb::Session& s, const std::string& sql, const char* busca) {
    auto st = s.prepare(sql);
    st->bind("id_integracao_recurso", kdb::Value(static_cast<double>(kRecurso)));
    st->bind("data_ini", kdb::Value::date(kInicio + 150));
    st->bind("data_fim", kdb::Value::date(kInicio + 180));
    if (busca != nullptr)
        st->bind("busca", kdb::Value(std::string(busca)));
    st->execute();
    long long linhas = 0;
    while (st->fetch()) {
        ++linhas;
        for (std::size_t c = 0; c < st->columns().size(); ++c)
            benchmark::DoNotOptimize(st->value(c).isNull());
    }
    return linhas;
}

void BM_PeriodoSemBusca(benchmark::State& state) {
    kdb::Session& s = sessao();
    const std::string sql = TextoEntradas(false);
    long long linhas = 0;
    for (auto _ : state)
        linhas = Le(s, sql, nullptr);
    state.counters["linhas"] = static_cast<double>(linhas);
}
BENCHMARK(BM_PeriodoSemBusca)->Unit(benchmark::kMillisecond)->UseRealTime();

// A rare text (one customer number: 100 entries in the month), a common one (every
// failed entry's reply: one in ten), and one that matches nothing.
const char* const kBuscas[] = {"são josé 456\"", "PRECO INVALIDO", "nada disso"};

void BM_Busca(benchmark::State& state) {
    kdb::Session& s = sessao();
    const std::string sql = TextoEntradas(true);
    const char* busca = kBuscas[state.range(0)];
    long long linhas = 0;
    for (auto _ : state)
        linhas = Le(s, sql, busca);
    state.SetLabel(busca);
    state.counters["linhas"] = static_cast<double>(linhas);
}
BENCHMARK(BM_Busca)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GraficoComBusca(benchmark::State& state) {
    kdb::Session& s = sessao();
    const std::string sql = TextoGrafico();
    long long linhas = 0;
    for (auto _ : state)
        linhas = Le(s, sql, kBuscas[1]);
    state.counters["grupos"] = static_cast<double>(linhas);
}
BENCHMARK(BM_GraficoComBusca)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
