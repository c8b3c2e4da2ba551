// The data layer against the engine it stands on, in the same run:
//   RawFetch      the engine's own cursor over a 100,000-row query (the baseline)
//   QueryWalk     a data-layer query over the same statement, walked with Next and
//                 read through its typed fields
//                 (long:1 pads the text column to 40 characters, past what a row cell
//                 holds itself, so the texts go to the store's text arena)
//                 Each iteration opens a new query; its row store takes the blocks the
//                 last one gave back to the pool, as when a window opens its query again.
//                 The first opening in a process touches fresh memory instead.
//   QueryFetchAll the same query read into the data set's row buffer, without walking
//   QueryWalkOnly walking rows already in memory
//   Locate*       Locate by key over the same 100,000 rows
#include "engine/kdb.h"
#include "platform/data/database.h"
#include "platform/data/query.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>

namespace {

constexpr int kRows = 100000;
constexpr const char* kSql = "select id, nome, valor, quando from item order by id";
constexpr const char* kSqlLong = "select id, rpad(nome, 40, '.') nome, valor, quando from item order by id";

const char* sqlOf(const benchmark::State& state) {
    return state.range(0) ? kSqlLong : kSql;
}

struct Fixture {
    std::filesystem::path dir;
    std::shared_ptr<kdb::Database> engine;
    std::unique_ptr<kdb::Session> session;
    std::unique_ptr<data::Database> db;

    Fixture() {
        dir = std::filesystem::temp_directory_path() / ("keran-bench-data-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        engine = kdb::Database::create(dir, "Bench1");
        session = engine->connect("SYSTEM", "Bench1");
        session->execute(
            "CREATE TABLE item (id NUMBER(10) PRIMARY KEY, nome VARCHAR2(30), valor NUMBER, quando DATE)");
        session->begin();
        auto insert = session->prepare("insert into item values (:id, :nome, :valor, :quando)");
        for (int i = 1; i <= kRows; ++i) {
            insert->clearBindings();
            insert->bind("id", kdb::Value(i));
            insert->bind("nome", kdb::Value("Nome " + std::to_string(i)));
            insert->bind("valor", kdb::Value(i * 1.25));
            insert->bind("quando", kdb::Value::date(45000 + i / 100.0));
            insert->execute();
        }
        session->commit();
        db = std::make_unique<data::Database>("Data_Base");
        db->SetConnectionSettings({dir, "SYSTEM", "Bench1", {}});
        db->Open();
    }
    ~Fixture() {
        db.reset();
        session.reset();
        engine.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void RawFetch(benchmark::State& state) {
    kdb::Session& s = fixture().db->Session();
    for (auto _ : state) {
        auto st = s.prepare(sqlOf(state));
        st->execute();
        double sum = 0;
        std::size_t chars = 0;
        long rows = 0;
        while (st->fetch()) {
            sum += st->value(0).number() + st->value(2).number() + st->value(3).dateSerial();
            chars += st->value(1).text().size();
            ++rows;
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(chars);
        if (rows != kRows)
            state.SkipWithError("wrong row count");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(RawFetch)->Arg(0)->Arg(1)->ArgNames({"long"})->Unit(benchmark::kMillisecond);

void QueryWalk(benchmark::State& state) {
    fixture();
    for (auto _ : state) {
        data::Query q("Data_Base");
        q.SQL().Add(sqlOf(state));
        q.Open();
        data::Field& id = q.Fields(0);
        data::Field& nome = q.Fields(1);
        data::Field& valor = q.Fields(2);
        data::Field& quando = q.Fields(3);
        double sum = 0;
        std::size_t chars = 0;
        long rows = 0;
        for (; !q.Eof(); q.Next()) {
            sum += id.AsFloat() + valor.AsFloat() + quando.AsDateTime();
            chars += nome.AsString().size();
            ++rows;
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(chars);
        if (rows != kRows)
            state.SkipWithError("wrong row count");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(QueryWalk)->Arg(0)->Arg(1)->ArgNames({"long"})->Unit(benchmark::kMillisecond);

void QueryFetchAll(benchmark::State& state) {
    fixture();
    for (auto _ : state) {
        data::Query q("Data_Base");
        q.SQL().Add(kSql);
        q.Open();
        q.FetchAll();
    }
}
BENCHMARK(QueryFetchAll)->Unit(benchmark::kMillisecond);

void QueryWalkOnly(benchmark::State& state) {
    fixture();
    data::Query q("Data_Base");
    q.SQL().Add(kSql);
    q.Open();
    q.FetchAll();
    data::Field& id = q.Fields(0);
    data::Field& nome = q.Fields(1);
    for (auto _ : state) {
        double sum = 0;
        std::size_t chars = 0;
        for (q.First(); !q.Eof(); q.Next()) {
            sum += id.AsFloat();
            chars += nome.AsString().size();
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(chars);
    }
}
BENCHMARK(QueryWalkOnly)->Unit(benchmark::kMillisecond);

// Open, then find the last key: the search reads the rows as it goes.
void LocateAfterOpen(benchmark::State& state) {
    fixture();
    for (auto _ : state) {
        data::Query q("Data_Base");
        q.SQL().Add(kSql);
        q.Open();
        if (!q.Locate("ID", data::Variant(kRows)))
            state.SkipWithError("not found");
    }
}
BENCHMARK(LocateAfterOpen)->Unit(benchmark::kMillisecond);

// Rows already in memory: random numeric keys, and a text key near the end.
void LocateInMemory(benchmark::State& state) {
    fixture();
    data::Query q("Data_Base");
    q.SQL().Add(kSql);
    q.Open();
    q.FetchAll();
    std::mt19937 random(7);
    std::uniform_int_distribution<int> key(1, kRows);
    const bool byText = state.range(0) == 1;
    for (auto _ : state) {
        const bool found = byText ? q.Locate("NOME", data::Variant("Nome 99999"))
                                  : q.Locate("ID", data::Variant(key(random)));
        if (!found)
            state.SkipWithError("not found");
    }
}
BENCHMARK(LocateInMemory)->Arg(0)->Arg(1)->ArgNames({"text"})->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
