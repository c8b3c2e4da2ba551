// The document text writer against the JSON library's own indented dump on the same
// document, and the conversion of query rows into a JSON array.
#include "api/TextoJson.h"
#include "api/U_RudeveviZAV.h"
#include "engine/kdb.h"
#include "engine/kdb_c.h"
#include "platform/data/database.h"
#include "platform/data/query.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <random>

namespace {

// A receipt-like document of about 5 MB: rows of ids, quantities, weights with
// fractions, dates, and texts that need escaping now and then.
const TJsonDocumento& documento() {
    // The document is built once, on the first call, and shared by both writer benchmarks, so its
    // construction stays out of the timings and both benchmarks write identical content.
    static const TJsonDocumento doc = [] {
        std::mt19937 rng(42);
        std::uniform_real_distribution<double> peso(50, 400);
        TJsonDocumento d = TJsonDocumento::object();
        TJsonDocumento cnpj = TJsonDocumento::array();
        cnpj.push_back({{"cnpj", "12345678000190"}});
        d["cnpj"] = cnpj;
        TJsonDocumento linhas = TJsonDocumento::array();
        std::size_t tamanho = 0;
        // The loop stops on an estimate, not on measured text: each row adds a fixed 260 to
        // tamanho, so it always makes 19,231 rows (260 × 19,231 is the first multiple to reach
        // 5,000,000), whatever the rows' real length.
        for (int i = 0; tamanho < 5'000'000; ++i) {
            TJsonDocumento l = TJsonDocumento::object();
            l["id_carcaca_pesagem"] = 100000.0 + i;
            // Integer division gives each lot 500 consecutive rows: rows 0 to 499 get 501, rows
            // 500 to 999 get 502.
            l["id_lote_abate"] = 501.0 + i / 500;
            l["carcaca1"] = 2.0 * i + 1;
            l["carcaca2"] = 2.0 * i + 2;
            // peso1 is rounded to two decimals (123.456 → 12345.6 → 12346 → 123.46), while peso2
            // keeps its full fraction, so the document carries both short and long number texts.
            l["peso1"] = std::round(peso(rng) * 100) / 100;
            l["peso2"] = peso(rng);
            l["origem"] = "B";
            // Every tenth row (i = 0, 10, 20…) carries quotes and a slash, which the writer must
            // escape.
            l["nome_terminal"] = i % 10 == 0 ? "PESAGEM/01 \"norte\"" : "PESAGEM-01";
            l["data_pesagem"] = "2024-03-05 09:30:00";
            tamanho += 260;
            linhas.push_back(std::move(l));
        }
        d["carcaca_pesagem"] = std::move(linhas);
        return d;
    }();
    return doc;
}

// bytes holds the length of the last output; multiplying it by the iteration count is exact only
// because the const document gives the same length every time.
void BM_GerarTextoJson(benchmark::State& state) {
    const TJsonDocumento& doc = documento();
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string t = gerarTextoJson(doc);
        bytes = t.size();
        benchmark::DoNotOptimize(t);
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_GerarTextoJson)->Unit(benchmark::kMillisecond);

// The baseline: the library's own dump with an indent of 2, on the same document.
void BM_NlohmannDump2(benchmark::State& state) {
    const TJsonDocumento& doc = documento();
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string t = doc.dump(2);
        bytes = t.size();
        benchmark::DoNotOptimize(t);
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_NlohmannDump2)->Unit(benchmark::kMillisecond);

// 100,000 weighing rows in an embedded database, read through the data layer.
class Linhas {
public:
    // The table is filled through the kdb C++ interface, then closed and reopened through the C
    // interface, so that its raw session handle can be given to a data::Database named
    // "Data_Base", the name the benchmarked queries use.
    Linhas() {
        dir_ = std::filesystem::temp_directory_path() /
               ("keran-bench-api-" + std::to_string(std::random_device{}()));
        auto db = kdb::Database::create(dir_, "BENCH1");
        auto s = db->connect("SYSTEM", "BENCH1");
        s->execute("CREATE TABLE carcaca (id_carcaca_pesagem NUMBER(12), id_lote_abate NUMBER(10), "
                   "peso1 NUMBER(8,2), peso2 NUMBER(8,2), origem CHAR(1), nome_terminal VARCHAR2(30), "
                   "data_pesagem DATE, id_ocorrencia_abate NUMBER(6))");
        // All 100,000 inserts run in one transaction.
        s->begin();
        auto ins = s->prepare("INSERT INTO carcaca VALUES (:1, :2, :3, :4, 'B', 'PESAGEM-01', :5, NULL)");
        for (int i = 0; i < 100000; ++i) {
            ins->clearBindings();
            ins->bind("1", kdb::Value(100000.0 + i));
            ins->bind("2", kdb::Value(501.0 + i / 500));
            ins->bind("3", kdb::Value(140.5 + i % 100));
            ins->bind("4", kdb::Value(139.25 + i % 77));
            // The fraction cycles through 1440 steps, so the dates repeat every 1440 rows.
            ins->bind("5", kdb::Value::date(45356.0 + (i % 1440) / 1440.0));
            ins->execute();
        }
        s->commit();
        // The writing session and database are released before kdb_open reopens the same
        // directory.
        s.reset();
        db.reset();
        cdb_ = kdb_open(dir_.c_str());
        handle_ = kdb_connect(cdb_, "SYSTEM", "BENCH1");
        database_ = std::make_unique<data::Database>("Data_Base");
        database_->SetHandle(handle_);
    }
    // Tear-down runs in reverse: the handle is detached from data::Database before it is
    // disconnected, and the error_code overload of remove_all keeps a failed delete from throwing.
    ~Linhas() {
        database_->SetHandle(nullptr);
        database_.reset();
        kdb_disconnect(handle_);
        kdb_close(cdb_);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

private:
    std::filesystem::path dir_;
    kdb_database* cdb_ = nullptr;
    kdb_session* handle_ = nullptr;
    std::unique_ptr<data::Database> database_;
};

// The function-local static builds the table on the first benchmark that needs it, and both
// converter benchmarks then share it.
Linhas& linhas() {
    static Linhas l;
    return l;
}

// The query is opened and fully fetched once, outside the loop, so only the conversion is timed;
// each call converts from the first row again.
void BM_ConverterDataSet(benchmark::State& state) {
    linhas();
    data::Query q("Data_Base");
    q.SQL().Add("SELECT * FROM carcaca");
    q.Open();
    q.FetchAll();
    for (auto _ : state) {
        TJsonDocumento a = converterDataSet(q);
        benchmark::DoNotOptimize(a);
    }
    // 100,000 matches the number of rows inserted by Linhas.
    state.SetItemsProcessed(static_cast<int64_t>(100000) * state.iterations());
}
BENCHMARK(BM_ConverterDataSet)->Unit(benchmark::kMillisecond);

// The same, including the query's own reading of the rows.
void BM_ConverterDataSetComLeitura(benchmark::State& state) {
    // Here every iteration opens a new query without FetchAll, so reading the rows from the
    // database falls inside the timing.
    linhas();
    for (auto _ : state) {
        data::Query q("Data_Base");
        q.SQL().Add("SELECT * FROM carcaca");
        q.Open();
        TJsonDocumento a = converterDataSet(q);
        benchmark::DoNotOptimize(a);
    }
    state.SetItemsProcessed(static_cast<int64_t>(100000) * state.iterations());
}
BENCHMARK(BM_ConverterDataSetComLeitura)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
