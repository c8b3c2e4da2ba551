// The listing of 10,000 rows rendered to PDF (layout and painting), against the data
// layer's walk of the same rows that any listing has to make; and the memory the
// preview holds per page it shows.
#include "engine/kdb.h"
#include "forms/U_Listagem5.h"
#include "platform/data/data_source.h"
#include "platform/data/database.h"
#include "platform/data/query.h"
#include "platform/report/preview.h"

#include <benchmark/benchmark.h>

#include <QBuffer>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

// Every database here is opened with this password, both by the engine when it creates the store
// and by the data layer's connection settings.
constexpr const char* kPassword = "Bench1";
constexpr int kRows = 10000;
constexpr const char* kSql = "SELECT id, nome, valor, data FROM linhas ORDER BY id";

// Reads the second field of /proc/self/statm (resident pages) and converts it to KB; with
// 4096-byte pages each page counts 4 KB, so 2500 pages give 10000 KB.
long residentKb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

struct BenchDb {
    std::filesystem::path dir;
    std::shared_ptr<kdb::Database> engine;
    std::unique_ptr<data::Database> db;

    // Builds a fresh engine store of kRows rows in a temporary folder, then registers a data-layer
    // database named "Data_Base", the name every data::Query here opens.
    BenchDb() {
        // The process id in the folder name keeps two runs at the same time from sharing a store.
        dir = std::filesystem::temp_directory_path() / ("keran-bench-report-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        engine = kdb::Database::create(dir, kPassword);
        auto s = engine->connect("SYSTEM", kPassword);
        s->execute("CREATE TABLE linhas (id NUMBER, nome VARCHAR2(40), valor NUMBER, data DATE)");
        // One transaction around all 10,000 inserts, so they commit once.
        s->begin();
        auto ins = s->prepare("INSERT INTO linhas VALUES (:id, :nome, :valor, SYSDATE)");
        for (int i = 1; i <= kRows; ++i) {
            ins->bind("id", i);
            ins->bind("nome", "Linha " + std::to_string(i));
            // valor is 1.5 times the id, e.g. row 3 holds 4.5.
            ins->bind("valor", i * 1.5);
            ins->execute();
        }
        s->commit();
        db = std::make_unique<data::Database>("Data_Base");
        db->SetConnectionSettings({dir, "SYSTEM", kPassword, {}});
    }
    ~BenchDb() {
        // The data layer goes before the engine, and both before the folder they use is removed.
        db.reset();
        engine.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

// Built on the first call; each benchmark calls this before its loop, so the build stays out of
// the timings.
BenchDb& bench() {
    static BenchDb db;
    return db;
}

// The grid a browse form would hand to the listing.
struct Grade {
    // Members initialise in declaration order, so the query exists before the source that points
    // at it, and both before the grid.
    data::Query query{"Data_Base"};
    data::DataSource source{&query};
    ui::DBGrid grid;
    Grade() {
        query.SQL().SetText(kSql);
        const struct {
            const char* field;
            int width;
        } columns[] = {{"ID", 60}, {"NOME", 200}, {"VALOR", 100}, {"DATA", 140}};
        for (const auto& c : columns) {
            ui::GridColumn column;
            column.name = c.field;
            column.fieldName = c.field;
            column.width = c.width;
            grid.AddColumn(column);
        }
        grid.SetDataSource(&source);
    }
    ~Grade() { grid.SetDataSource(nullptr); }
};

void BM_WalkRows(benchmark::State& state) {
    bench();
    for (auto _ : state) {
        data::Query query("Data_Base");
        query.SQL().SetText(kSql);
        query.Open();
        std::size_t bytes = 0;
        // String lengths of every field are summed so the walk yields a value DoNotOptimize can
        // keep alive.
        for (query.First(); !query.Eof(); query.Next())
            for (int i = 0; i < query.FieldCount(); ++i)
                bytes += query.Fields(i).AsString().size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["rows"] = kRows;
}
BENCHMARK(BM_WalkRows)->Unit(benchmark::kMillisecond);

void BM_ListingToPdf(benchmark::State& state) {
    bench();
    long pages = 0, bytes = 0;
    for (auto _ : state) {
        Grade grade;
        grade.query.Open();
        TF_Listagem5 listagem;
        listagem.CriaRelatorio(grade.grid);
        QBuffer pdf;
        pdf.open(QIODevice::WriteOnly);
        listagem.QuickRep.writePdf(pdf);
        bytes = pdf.size();
        // Counting pages is kept out of the timed part.
        state.PauseTiming();
        pages = static_cast<long>(listagem.QuickRep.layout().pages.size());
        state.ResumeTiming();
    }
    state.counters["rows"] = kRows;
    state.counters["pages"] = static_cast<double>(pages);
    state.counters["pdf_kb"] = static_cast<double>(bytes) / 1024;
}
BENCHMARK(BM_ListingToPdf)->Unit(benchmark::kMillisecond);

// The preview paints every page once; what it keeps per page is the measure.
void BM_PreviewPages(benchmark::State& state) {
    bench();
    long pages = 0, grownKb = 0;
    for (auto _ : state) {
        Grade grade;
        grade.query.Open();
        TF_Listagem5 listagem;
        listagem.CriaRelatorio(grade.grid);
        // Taken after the report is built, so the growth is what the preview adds while painting
        // its pages.
        const long before = residentKb();
        report::PreviewWindow preview(listagem.QuickRep);
        pages = preview.PageCount();
        grownKb = residentKb() - before;
    }
    state.counters["pages"] = static_cast<double>(pages);
    state.counters["held_kb"] = static_cast<double>(grownKb);
    // Guards against dividing by zero when the preview shows no pages.
    state.counters["kb_per_page"] = pages > 0 ? static_cast<double>(grownKb) / static_cast<double>(pages) : 0;
}
BENCHMARK(BM_PreviewPages)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
