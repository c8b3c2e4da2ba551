// The grid over a large query: time until the first screen is painted and the rows it
// holds, against the data layer's raw walk of the same number of rows, for a result of
// 10,000 and of 1,000,000 rows. The grid must cost about the same for both sizes.
// Also a detail level over 100,000 detail rows: a move of the master row, against the
// scan of every detail row per move that finding them without an index costs.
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
#include <vector>

namespace {

constexpr const char* kPassword = "Bench1";
constexpr int kMasters = 1000;
constexpr int kDetails = 100000;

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
        // 1,000 master rows with 100 detail rows each, the details interleaved.
        s->execute("CREATE TABLE mestre (id NUMBER, nome VARCHAR2(40))");
        s->execute("CREATE TABLE detalhe (id NUMBER, id_mestre NUMBER, texto VARCHAR2(40))");
        s->begin();
        auto mestre = s->prepare("INSERT INTO mestre VALUES (:id, :nome)");
        for (int i = 1; i <= kMasters; ++i) {
            mestre->bind("id", i);
            mestre->bind("nome", "Mestre " + std::to_string(i));
            mestre->execute();
        }
        auto detalhe = s->prepare("INSERT INTO detalhe VALUES (:id, :mestre, :texto)");
        for (int i = 1; i <= kDetails; ++i) {
            detalhe->bind("id", i);
            detalhe->bind("mestre", i % kMasters + 1);
            detalhe->bind("texto", "Item " + std::to_string(i));
            detalhe->execute();
        }
        s->commit();
        db = std::make_unique<data::Database>("Data_Base");
        db->SetConnectionSettings({dir, "SYSTEM", kPassword, {}});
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

const char* tableFor(const benchmark::State& state) {
    return state.range(0) == 0 ? "linhas_10k" : "linhas_1m";
}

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
            if (g.CellValue(row, "SITUACAO").AsString() == "Y")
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

void openDetail(data::Query& master, data::Query& detail) {
    master.SQL().Add("select id, nome from mestre order by id");
    detail.SQL().Add("select id, id_mestre, texto from detalhe order by id");
    master.Open();
    detail.Open();
}

// A move of the master row with a detail level over 100,000 rows: the level finds the
// new master's 100 rows through its index (built once, outside the timing).
void BM_DetailLevelMasterMove(benchmark::State& state) {
    benchDb();
    data::Query master("Data_Base"), detail("Data_Base");
    data::DataSource masterSource(&master), detailSource(&detail);
    ui::DBGrid grid;
    grid.SetDataSource(&masterSource);
    ui::DBGrid* level = grid.AddLevel("lvl_detalhe", &detailSource, "ID", "ID_MESTRE");
    openDetail(master, detail);
    int shown = 0;
    int recNo = 1;
    for (auto _ : state) {
        recNo = recNo % kMasters + 1;
        master.SetRecNo(recNo);
        shown = level->FetchedRows();
        benchmark::DoNotOptimize(shown);
    }
    state.counters["detail_rows_shown"] = shown;
}

// The baseline: the same master move with the master grid alone, plus one scan of every
// detail row comparing its link value, as a level without an index does per move.
void BM_DetailScanMasterMove(benchmark::State& state) {
    benchDb();
    data::Query master("Data_Base"), detail("Data_Base");
    data::DataSource masterSource(&master);
    ui::DBGrid grid;
    grid.SetDataSource(&masterSource);
    openDetail(master, detail);
    detail.FetchAll();
    const int link = detail.FieldByName("ID_MESTRE").Index();
    int shown = 0;
    int recNo = 1;
    for (auto _ : state) {
        recNo = recNo % kMasters + 1;
        master.SetRecNo(recNo);
        const std::string key = master.FieldByName("ID").AsString();
        std::vector<int> rows;
        for (int r = 0; r < detail.FetchedCount(); ++r)
            if (data::Variant::FromValue(detail.Cell(r, link)).AsString() == key)
                rows.push_back(r);
        shown = static_cast<int>(rows.size());
        benchmark::DoNotOptimize(rows.data());
    }
    state.counters["detail_rows_shown"] = shown;
}

} // namespace

BENCHMARK(BM_DetailScanMasterMove)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DetailLevelMasterMove)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawWalkFirstScreen)->Arg(0)->Arg(1)->ArgName("1m")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridFirstScreen)->Arg(0)->Arg(1)->ArgName("1m")->Unit(benchmark::kMillisecond);
