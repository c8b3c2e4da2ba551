// bench_plsql: the procedural half's speed.
//
// Blocks: "BEGIN APP.PKG_ESTADO.SET_VALOR(:valor); END;" executed over and over
// (prepared once, and prepared on every run as the data layer's temporary queries
// do), against the baseline of a plain SQL statement with one bind through the same
// API: the ratio is what the interpreter costs on top of the SQL front end.
//
// Job start: 100 jobs all due at the same moment; the job queue (polling once a
// second, as keran-jobqueue does) starts them one after another. Reported: the
// median delay from NEXT_DATE to the start of a job, against the baseline of one
// lone due job.
#include "engine/dates.h"
#include "engine/jobs/queue.h"
#include "engine/jobs/trusted.h"
#include "engine/kdb.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;

namespace {

struct Db {
    fs::path dir;
    std::shared_ptr<kdb::Database> db;
    std::unique_ptr<kdb::Session> system;

    Db() {
        std::string pattern = (fs::temp_directory_path() / "bench-plsql-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        dir = pattern;
        db = kdb::Database::create(dir, "BenchPw1");
        system = db->connect("SYSTEM", "BenchPw1");
        system->execute("CREATE USER app IDENTIFIED BY AppPw1");
        system->execute("CREATE TABLE app.execucoes (job NUMBER, quando DATE)");
        system->execute("CREATE OR REPLACE PACKAGE app.pkg_estado IS\n"
                        "    PROCEDURE set_valor(p IN NUMBER);\n"
                        "END pkg_estado;");
        system->execute("CREATE OR REPLACE PACKAGE BODY app.pkg_estado IS\n"
                        "    g_valor NUMBER := 1;\n"
                        "    PROCEDURE set_valor(p IN NUMBER) IS\n"
                        "    BEGIN\n"
                        "        g_valor := p;\n"
                        "    END set_valor;\n"
                        "END pkg_estado;");
        system->execute("CREATE OR REPLACE PROCEDURE app.marca(p_job IN NUMBER) IS\nBEGIN\n"
                        "    INSERT INTO app.execucoes (job, quando) VALUES (p_job, SYSDATE);\nEND;");
    }
    ~Db() {
        system.reset();
        db.reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

const char* kBlock = "BEGIN APP.PKG_ESTADO.SET_VALOR(:valor); END;";
const char* kBaseline = "SELECT :valor FROM DUAL";

void BM_BaselineSqlPrepared(benchmark::State& state) {
    Db d;
    auto st = d.system->prepare(kBaseline);
    double i = 0;
    for (auto _ : state) {
        st->bind("VALOR", kdb::Value(++i));
        st->execute();
        st->fetch();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_BlockPrepared(benchmark::State& state) {
    Db d;
    auto st = d.system->prepare(kBlock);
    double i = 0;
    for (auto _ : state) {
        st->bind("VALOR", kdb::Value(++i));
        st->execute();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_BlockPreparedEachTime(benchmark::State& state) {
    Db d;
    double i = 0;
    for (auto _ : state)
        d.system->execute(kBlock, {{"VALOR", kdb::Value(++i)}});
    state.SetItemsProcessed(state.iterations());
}

// Median seconds from NEXT_DATE to the start of `jobs` jobs due at the same moment.
double medianStartDelay(int jobs) {
    Db d;
    auto app = d.db->connect("APP", "AppPw1");
    double due = kdb::preciseCurrentSerial() + 1.5 / 86400;
    for (int j = 1; j <= jobs; ++j)
        app->execute("BEGIN DBMS_JOB.ISUBMIT(" + std::to_string(j) +
                         ", 'app.marca(job);', :due, 'SYSDATE + 1'); END;",
                     {{"DUE", kdb::Value::date(due)}});
    std::vector<double> delays;
    std::atomic<bool> stop{false};
    kdb::jobs::QueueOptions options;
    options.onStart = [&](double) {
        delays.push_back((kdb::preciseCurrentSerial() - due) * 86400);
        if (static_cast<int>(delays.size()) == jobs)
            stop = true;
    };
    auto dir = d.dir;
    kdb::jobs::JobQueue queue([dir](const std::string& u) { return kdb::jobs::signInTrusted(dir, u); },
                              [](const std::string&) {}, options);
    std::thread runner([&] { queue.run(stop); });
    runner.join();
    std::sort(delays.begin(), delays.end());
    return delays[delays.size() / 2];
}

void BM_JobStartDelay(benchmark::State& state) {
    int jobs = static_cast<int>(state.range(0));
    for (auto _ : state)
        state.SetIterationTime(medianStartDelay(jobs));
    state.counters["jobs"] = jobs;
}

} // namespace

BENCHMARK(BM_BaselineSqlPrepared);
BENCHMARK(BM_BlockPrepared);
BENCHMARK(BM_BlockPreparedEachTime);
BENCHMARK(BM_JobStartDelay)->Arg(1)->Arg(100)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
