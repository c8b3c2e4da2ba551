// The grid over a large query: time until the first screen is painted and the rows it
// holds, against the data layer's raw walk of the same number of rows, for a result of
// 10,000 and of 1,000,000 rows. The grid must cost about the same for both sizes.
#include "engine/kdb.h"
#include "platform/data/data_source.h"
#include "platform/data/database.h"
#include "platform/data/query.h"
#include "platform/ui/application.h"
#include "platform/ui/grid.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

constexpr const char* kPassword = "Bench1";

long residentKb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// One database with two tables, built once per run.
struct BenchDb {
    std::filesystem::path dir;
    std::shared_ptr<kdb::Database> engine;
    std::unique_ptr<data::Database> db;

    BenchDb() {
        dir = std::filesystem::temp_directory_path() / ("keran-bench-ui-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        engine = kdb::Database::create(dir, kPassword);
        auto s = engine->connect("SYSTEM", kPassword);
        for (auto [name, rows] : {std::pair{"linhas_10k", 10000}, std::pair{"linhas_1m", 1000000}}) {
            s->execute(std::string("CREATE TABLE ") + name +
                       " (id NUMBER, nome VARCHAR2(40), situacao VARCHAR2(1), valor NUMBER)");
            s->begin();
            auto ins = s->prepare(std::string("INSERT INTO ") + name + " VALUES (:id, :nome, :sit, :valor)");
            for (int i = 1; i <= rows; ++i) {
                ins->bind("id", i);
                ins->bind("nome", "Linha " + std::to_string(i));
                ins->bind("sit", i % 7 == 0 ? "Y" : "N");
                ins->bind("valor", i * 1.5);
                ins->execute();
            }
            s->commit();
        }
        db = std::make_unique<data::Database>("Data_Base");
        db->SetConnectionSettings({dir, "SYSTEM", kPassword});
    }
    ~BenchDb() {
        db.reset();
        engine.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

BenchDb& benchDb() {
    static BenchDb instance;
    return instance;
}

const char* tableFor(const benchmark::State& state) { return state.range(0) == 0 ? "linhas_10k" : "linhas_1m"; }

void openQuery(data::Query& q, const char* table) {
    q.SQL().Clear();
    q.SQL().Add("select id, nome, situacao, valor");
    q.SQL().Add(std::string("  from ") + table);
    q.Open();
}

// The grid: open the query, bind the grid, paint the first screen.
void BM_GridFirstScreen(benchmark::State& state) {
    benchDb();
    int rowsRead = 0;
    long heldKb = 0;
    for (auto _ : state) {
        const long before = residentKb();
        data::Query q("Data_Base");
        data::DataSource ds(&q);
        ui::DBGrid grid;
        grid.resize(800, 600);
        grid.OnCustomDrawCell = [](ui::DBGrid& g, int row, int, bool, ui::CellStyle& style) {
            if (g.CellValue(row, "SITUACAO").toString() == "Y")
                style.background = QColor(0xFF, 0xAE, 0xAE);
        };
        grid.SetDataSource(&ds);
        openQuery(q, tableFor(state));
        QImage screen = grid.grab().toImage(); // paints every visible cell
        benchmark::DoNotOptimize(screen.bits());
        rowsRead = q.FetchedCount();
        heldKb = residentKb() - before;
        q.Close();
    }
    state.counters["rows_read"] = rowsRead;
    state.counters["held_kb"] = static_cast<double>(heldKb);
}

// The baseline: the data layer alone opens the query and walks as many rows as the
// grid's first screen shows, reading every field.
void BM_RawWalkFirstScreen(benchmark::State& state) {
    benchDb();
    const int screenRows = 600 / 18;
    for (auto _ : state) {
        data::Query q("Data_Base");
        openQuery(q, tableFor(state));
        std::size_t bytes = 0;
        for (int i = 0; i < screenRows && !q.Eof(); ++i, q.Next())
            for (int f = 0; f < q.FieldCount(); ++f)
                bytes += q.Fields(f).AsString().size();
        benchmark::DoNotOptimize(bytes);
        q.Close();
    }
}

} // namespace

BENCHMARK(BM_RawWalkFirstScreen)->Arg(0)->Arg(1)->ArgName("1m")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridFirstScreen)->Arg(0)->Arg(1)->ArgName("1m")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ui::Application::instance();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
