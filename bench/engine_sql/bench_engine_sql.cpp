// The engine's SQL cost: (a) translating the console's main query cold and from the
// translation cache; (b) the log viewer's period query over 1,000,000 log rows that
// returns 10,000, through the engine against the same query hand-written for SQLite
// on the same file (the baseline); (c) the sum of a million two-decimal amounts, exact
// in the engine, against SQLite's own floating-point sum; (d) one row by its key through a
// statement prepared once, against SQLite's own.
#include "engine/database_state.h"
#include "engine/kdb.h"
#include "engine/session_impl.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <variant>
#include <vector>

namespace {

const char* kConsoleQuery =
    "select r.id_integracao_recurso,\n"
    "       r.id_integracao_api,\n"
    "       r.nome_recurso,\n"
    "       r.stored_procedure,\n"
    "       r.forma_consumo,\n"
    "       r.metodo,\n"
    "       decode(r.forma_consumo, 'P', 'Stored Procedure', 'R', 'API REST', 'S', 'SOAP', '-') "
    "forma_consumo_descricao,\n"
    "       decode(r.metodo, 'T', 'Intervalo de Tempo', 'D', 'Sob Demanda', '-') metodo_descricao,\n"
    "       r.frequencia,\n"
    "       r.id_job,\n"
    "       substr(r.ponteiro_integracao,1,19) ponteiro_integracao,\n"
    "       r.ultima_mensagem,\n"
    "       r.resolve_automatico,\n"
    "       r.carga_inicial,\n"
    "       a.nome nome_api,\n"
    "       decode(r.forma_consumo, 'R', a.Url||r.stored_procedure, a.Url) Url,\n"
    "       a.Usuario,\n"
    "       a.Senha,\n"
    "       0 Selecionado,\n"
    "       j.last_date,\n"
    "       j.next_date,\n"
    "       nvl(j.broken, 'N') broken,\n"
    "       u.admin,\n"
    "       r.gravar_log_subitem\n"
    "  from keran_mat.integracao_recurso r,\n"
    "       keran_mat.integracao_api a,\n"
    "       keran_mat.integracao_usuario u,\n"
    "       dba_jobs j\n"
    " where j.job(+)            = r.id_job\n"
    "   and a.id_integracao_api = r.id_integracao_api\n"
    "   and u.id_integracao_api = r.id_integracao_api\n"
    "   and u.Username = user\n"
    "/*API(I)*/ AND U.ID_INTEGRACAO_API = :ID_INTEGRACAO_API /*API(F)*/\n"
    " order by r.id_integracao_api, r.id_integracao_recurso";

// The bind names here (id_integracao_recurso, data_ini, data_fim) must match the names
// BM_LogPeriodQueryEngine binds. Every resource belongs to API 1, so the outer-join marker and the
// plain join in kLogQueryRaw give the same 10,000 rows.
const char* kLogQuery = "select i.id_integracao_log,\n"
                        "       i.id_integracao_recurso,\n"
                        "       i.timestamp_log,\n"
                        "       i.identificador,\n"
                        "       nvl(i.chave_caracter,i.chave) chave,\n"
                        "       i.situacao,\n"
                        "       i.json_envio,\n"
                        "       i.json_retorno,\n"
                        "       i.mensagem_retorno,\n"
                        "       0 selecionado,\n"
                        "       i.resolve_integracao,\n"
                        "       i.id_resolve_integracao,\n"
                        "       r.stored_procedure||'_RESOLVE' stored_procedure,\n"
                        "       i.informacoes,\n"
                        "       r.nome_recurso,\n"
                        "       api.nome,\n"
                        "       r.gravar_log_subitem,\n"
                        "       i.data_criacao_log\n"
                        "  from keran_mat.integracao_log i\n"
                        "     , keran_mat.integracao_recurso r\n"
                        "     , keran_mat.integracao_api api\n"
                        " where r.id_integracao_recurso = i.id_integracao_recurso\n"
                        "   and api.id_integracao_api   = r.id_integracao_api(+)\n"
                        "   and i.id_integracao_recurso = :id_integracao_recurso\n"
                        "   and i.data_criacao_log between :data_ini and :data_fim\n"
                        "order by id_integracao_log desc";

// The same query written by hand for SQLite.
const char* kLogQueryRaw =
    "select i.id_integracao_log, i.id_integracao_recurso, i.timestamp_log, i.identificador,\n"
    "       coalesce(i.chave_caracter, i.chave) chave, i.situacao, i.json_envio, i.json_retorno,\n"
    "       i.mensagem_retorno, 0 selecionado, i.resolve_integracao, i.id_resolve_integracao,\n"
    "       r.stored_procedure || '_RESOLVE' stored_procedure, i.informacoes, r.nome_recurso, api.nome,\n"
    "       r.gravar_log_subitem, i.data_criacao_log\n"
    "  from integracao_log i\n"
    "  join integracao_recurso r on r.id_integracao_recurso = i.id_integracao_recurso\n"
    "  join integracao_api api on api.id_integracao_api = r.id_integracao_api\n"
    " where i.id_integracao_recurso = ?1 and i.data_criacao_log between ?2 and ?3\n"
    " order by i.id_integracao_log desc";

// Also sets the row count of keran_mat.valores and the point where the key-lookup ids wrap back to
// 1.
constexpr int kLogRows = 1000000;
// 1,000,000 rows spread evenly over 100 resources gives 10,000 rows per resource, the count the
// period benchmarks report.
constexpr int kResources = 100;
// A date serial: the engine receives it through kdb::Value::date, while fillLog writes the raw
// double into the file.
constexpr double kFirstDay = 45000; // 2023-03-15

// Builds the schema through the engine first, so its catalogue knows every table and the index.
// Only then does fillLog write rows straight into the schema's SQLite file.
struct Fixture {
    std::filesystem::path dir;
    std::shared_ptr<kdb::Database> db;
    std::unique_ptr<kdb::Session> session;

    Fixture() {
        // mkdtemp replaces the trailing XXXXXX in place, so the template must be a writable array;
        // without a directory nothing can run, hence the abort.
        char tmpl[] = "/tmp/bench-engine-sql-XXXXXX";
        if (!mkdtemp(tmpl))
            std::abort();
        dir = tmpl;
        // The schema files end up under dir/db; fillLog and every SQLite baseline open
        // dir/db/keran_mat.db there.
        db = kdb::Database::create(dir / "db", "bench");
        session = db->connect("SYSTEM", "bench");
        auto& s = *session;
        // The keran_mat user has to exist before any keran_mat.* table can be created.
        s.execute("create user keran_mat identified by bench");
        s.execute(
            "create table keran_mat.integracao_api (id_integracao_api number primary key, nome varchar2(60), "
            "url varchar2(200), usuario varchar2(60), senha varchar2(60))");
        s.execute("create table keran_mat.integracao_usuario (id_integracao_api number, username "
                  "varchar2(30), admin number)");
        s.execute(
            "create table keran_mat.integracao_recurso (id_integracao_recurso number primary key, "
            "id_integracao_api number, nome_recurso varchar2(100), stored_procedure varchar2(200), "
            "forma_consumo varchar2(1), metodo varchar2(1), frequencia number, id_job number, "
            "ponteiro_integracao varchar2(100), ultima_mensagem varchar2(4000), resolve_automatico number, "
            "carga_inicial number, gravar_log_subitem number)");
        s.execute(
            "create table keran_mat.integracao_log (id_integracao_log number primary key, "
            "id_integracao_recurso number, timestamp_log date, identificador varchar2(100), chave number, "
            "chave_caracter varchar2(100), situacao varchar2(30), json_envio clob, json_retorno clob, "
            "mensagem_retorno varchar2(4000), resolve_integracao number, id_resolve_integracao number, "
            "informacoes varchar2(4000), data_criacao_log date)");
        // Covers both conditions of the period query, resource first and then creation date. It is
        // created before fillLog, so the million inserts fill it.
        s.execute("create index keran_mat.ix_log_recurso_data on keran_mat.integracao_log "
                  "(id_integracao_recurso, data_criacao_log)");
        // Any kdb::Error from this create is swallowed so the fixture still builds. The table gets
        // no rows, so the console query's outer join to j would only ever yield null job columns.
        try {
            // Without the procedural half's catalogue, a table stands in for the job view.
            s.execute(
                "create table dba_jobs (job number, last_date date, next_date date, broken varchar2(1))");
        } catch (const kdb::Error&) {
        }
        s.execute("insert into keran_mat.integracao_api values (1, 'RUDEVEVIZAV', 'http://127.0.0.1:8080', "
                  "'u', 'p')");
        // The username SYSTEM matches u.Username = user for the SYSTEM session this fixture opens.
        s.execute("insert into keran_mat.integracao_usuario values (1, 'SYSTEM', 1)");
        // One transaction around the 100 inserts instead of one commit per row.
        s.begin();
        // Resources 1 to 100 all point at API 1; :r is bound once and used three times, for the
        // key, the name and the procedure.
        for (int r = 1; r <= kResources; ++r)
            s.execute("insert into keran_mat.integracao_recurso (id_integracao_recurso, id_integracao_api, "
                      "nome_recurso, "
                      "stored_procedure, forma_consumo, metodo) values (:r, 1, 'recurso ' || :r, 'PRC_' || "
                      ":r, 'P', 'T')",
                      {{"r", r}});
        s.commit();
        // Created through the engine so it appears in the catalogue; its million amounts come from
        // fillLog.
        s.execute("create table keran_mat.valores (valor number)");
        fillLog();
    }

    // The session goes before the database it was opened from, and both before the files are
    // removed.
    ~Fixture() {
        session.reset();
        db.reset();
        std::filesystem::remove_all(dir);
    }

    // A million rows written straight into the schema's file: only the reading is measured.
    void fillLog() {
        sqlite3* raw = nullptr;
        sqlite3_open((dir / "db" / "keran_mat.db").c_str(), &raw);
        // A single transaction covers both million-row loops, committed at the end of fillLog.
        sqlite3_exec(raw, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* ins = nullptr;
        // ?3 fills both timestamp_log and data_criacao_log. chave_caracter is NULL, so
        // nvl/coalesce in the log queries falls back to chave, and resolve_integracao is always 0.
        sqlite3_prepare_v2(
            raw,
            "insert into integracao_log values (?1, ?2, ?3, ?4, ?5, NULL, ?6, ?7, ?8, ?9, 0, NULL, ?10, ?3)",
            -1, &ins, nullptr);
        for (int i = 1; i <= kLogRows; ++i) {
            // Cycles through the resources: i = 1 gives 1, i = 100 gives 100, i = 101 gives 1
            // again. Resource 7 therefore gets i = 7, 107, … 999,907.
            int resource = (i - 1) % kResources + 1;
            // Each block of 100 rows is 0.01 day later than the one before. The last row, i =
            // 1,000,000, lands at kFirstDay + 999,999 / 10,000 = kFirstDay + 99.9999.
            double when = kFirstDay + (i - 1) / static_cast<double>(kResources) / 100.0;
            sqlite3_bind_int(ins, 1, i);
            sqlite3_bind_int(ins, 2, resource);
            sqlite3_bind_double(ins, 3, when);
            // SQLITE_STATIC is enough because the string literals live for the whole program.
            sqlite3_bind_text(ins, 4, "recebimento", -1, SQLITE_STATIC);
            sqlite3_bind_int(ins, 5, i * 7);
            // i % 10 is zero for one row in ten, and those rows get the failure text.
            sqlite3_bind_text(ins, 6, i % 10 ? "Executada" : "Falha na Execução", -1, SQLITE_STATIC);
            sqlite3_bind_text(ins, 7, "{\n  \"id_lote_abate\":123\n}", -1, SQLITE_STATIC);
            sqlite3_bind_text(ins, 8, "{\"result\":true,\"status\":\"ok\"}", -1, SQLITE_STATIC);
            sqlite3_bind_text(ins, 9, "OK", -1, SQLITE_STATIC);
            sqlite3_bind_text(ins, 10, "lote 123", -1, SQLITE_STATIC);
            sqlite3_step(ins);
            // Resetting lets the same prepared insert run again; every parameter is bound afresh
            // on the next pass anyway.
            sqlite3_reset(ins);
        }
        sqlite3_finalize(ins);
        sqlite3_prepare_v2(raw, "insert into valores values (?1)", -1, &ins, nullptr);
        for (int i = 1; i <= kLogRows; ++i) {
            // Amounts from 0.00 to 999.99, each cycle of i % 100000 repeated 10 times. Worked: 0 +
            // 1 + … + 99,999 = 4,999,950,000, divided by 100 gives 49,999,500, times 10 cycles
            // gives an exact decimal sum of 499,995,000.
            sqlite3_bind_double(ins, 1, (i % 100000) / 100.0);
            sqlite3_step(ins);
            sqlite3_reset(ins);
        }
        sqlite3_finalize(ins);
        sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(raw);
    }
};

// Built on the first call, outside any timed loop, and shared by every benchmark in the process
// until exit.
Fixture& fixture() {
    static Fixture f;
    return f;
}

// The period holding every row of resource 7: 10,000 rows.
const double kPeriodStart = kFirstDay - 1;
// The data runs from kFirstDay to kFirstDay + 99.9999, so both ends of this period lie outside it.
// The period therefore keeps every row of the chosen resource.
const double kPeriodEnd = kFirstDay + 200;

void BM_TranslateConsoleQueryCold(benchmark::State& state) {
    auto& s = *fixture().session;
    for (auto _ : state) {
        // Reaches the database state through the session's implementation. Invalidating it before
        // each prepare stops the prepare from reusing an earlier translation, so each iteration
        // measures a cold translation.
        s.impl().database().invalidate();
        auto st = s.prepare(kConsoleQuery);
        benchmark::DoNotOptimize(st);
    }
}
BENCHMARK(BM_TranslateConsoleQueryCold);

void BM_TranslateConsoleQueryCached(benchmark::State& state) {
    auto& s = *fixture().session;
    // An untimed warm-up prepare, so every timed prepare below is served from the translation
    // cache.
    s.prepare(kConsoleQuery);
    for (auto _ : state) {
        auto st = s.prepare(kConsoleQuery);
        benchmark::DoNotOptimize(st);
    }
}
BENCHMARK(BM_TranslateConsoleQueryCached);

void BM_LogPeriodQueryEngine(benchmark::State& state) {
    auto& s = *fixture().session;
    long long rows = 0;
    for (auto _ : state) {
        // Prepared, bound and executed inside the loop, matching the SQLite baseline, which
        // prepares on every iteration too.
        auto st = s.prepare(kLogQuery);
        st->bind("id_integracao_recurso", 7.0);
        st->bind("data_ini", kdb::Value::date(kPeriodStart));
        st->bind("data_fim", kdb::Value::date(kPeriodEnd));
        st->execute();
        rows = 0;
        std::size_t n = st->columns().size();
        while (st->fetch()) {
            for (std::size_t c = 0; c < n; ++c)
                benchmark::DoNotOptimize(st->value(c));
            ++rows;
        }
    }
    // Holds the count from the last iteration; 10,000 is expected for resource 7.
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_LogPeriodQueryEngine)->Unit(benchmark::kMillisecond);

using RawValue = std::variant<std::monostate, double, std::string>;

void BM_LogPeriodQuerySqliteBaseline(benchmark::State& state) {
    auto& f = fixture();
    sqlite3* raw = nullptr;
    // A separate read-only connection straight on the file the engine reads, without the engine's
    // translation or checks.
    sqlite3_open_v2((f.dir / "db" / "keran_mat.db").c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    long long rows = 0;
    std::vector<RawValue> row;
    for (auto _ : state) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(raw, kLogQueryRaw, -1, &st, nullptr);
        sqlite3_bind_int(st, 1, 7);
        sqlite3_bind_double(st, 2, kPeriodStart);
        sqlite3_bind_double(st, 3, kPeriodEnd);
        rows = 0;
        // The column count is known as soon as the statement is prepared, so the row vector is
        // sized before the first step.
        int n = sqlite3_column_count(st);
        row.resize(static_cast<std::size_t>(n));
        while (sqlite3_step(st) == SQLITE_ROW) {
            // The values are copied out, as any caller of the engine receives them.
            for (int c = 0; c < n; ++c) {
                // Integers are read as doubles so they arrive in the same form as the engine's
                // numbers; NULL and any other type become monostate.
                switch (sqlite3_column_type(st, c)) {
                case SQLITE_INTEGER:
                case SQLITE_FLOAT:
                    row[static_cast<std::size_t>(c)] = sqlite3_column_double(st, c);
                    break;
                case SQLITE_TEXT:
                    row[static_cast<std::size_t>(c)] =
                        std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                                    static_cast<std::size_t>(sqlite3_column_bytes(st, c)));
                    break;
                default:
                    row[static_cast<std::size_t>(c)] = std::monostate{};
                }
                benchmark::DoNotOptimize(row[static_cast<std::size_t>(c)]);
            }
            ++rows;
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(raw);
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_LogPeriodQuerySqliteBaseline)->Unit(benchmark::kMillisecond);

void BM_SumAmountsEngine(benchmark::State& state) {
    auto& s = *fixture().session;
    for (auto _ : state) {
        auto st = s.prepare("select sum(valor) from keran_mat.valores");
        st->execute();
        st->fetch();
        benchmark::DoNotOptimize(st->value(0));
    }
    // Items are the rows summed, so the throughput can be set beside the SQLite baseline's.
    state.SetItemsProcessed(state.iterations() * kLogRows);
}
BENCHMARK(BM_SumAmountsEngine)->Unit(benchmark::kMillisecond);

void BM_SumAmountsSqliteBaseline(benchmark::State& state) {
    auto& f = fixture();
    sqlite3* raw = nullptr;
    sqlite3_open_v2((f.dir / "db" / "keran_mat.db").c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    for (auto _ : state) {
        sqlite3_stmt* st = nullptr;
        // SQLite adds the stored doubles in floating point, unlike the engine's exact sum measured
        // above.
        sqlite3_prepare_v2(raw, "select sum(valor) from valores", -1, &st, nullptr);
        sqlite3_step(st);
        benchmark::DoNotOptimize(sqlite3_column_double(st, 0));
        sqlite3_finalize(st);
    }
    sqlite3_close(raw);
    state.SetItemsProcessed(state.iterations() * kLogRows);
}
BENCHMARK(BM_SumAmountsSqliteBaseline)->Unit(benchmark::kMillisecond);

// One log row by its key through a statement prepared once and run again and again:
// what the engine adds to every run of a statement (checks, looking whether the
// catalogue changed) beside SQLite's own step over the same file.
void BM_KeyLookupEngine(benchmark::State& state) {
    auto& s = *fixture().session;
    // Prepared once, outside the loop, so each iteration pays only for bind, execute and fetch.
    auto st =
        s.prepare("select id_integracao_recurso from keran_mat.integracao_log where id_integracao_log = :id");
    long long id = 1;
    for (auto _ : state) {
        st->bind("id", static_cast<double>(id));
        st->execute();
        st->fetch();
        benchmark::DoNotOptimize(st->value(0));
        // Steps through the ids and wraps: 1,000,000 % 1,000,000 + 1 = 1.
        id = id % kLogRows + 1;
    }
}
BENCHMARK(BM_KeyLookupEngine);

void BM_KeyLookupSqliteBaseline(benchmark::State& state) {
    auto& f = fixture();
    sqlite3* raw = nullptr;
    sqlite3_open_v2((f.dir / "db" / "keran_mat.db").c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(raw, "select id_integracao_recurso from integracao_log where id_integracao_log = ?1",
                       -1, &st, nullptr);
    long long id = 1;
    for (auto _ : state) {
        // The key is bound as a double, as in the engine benchmark, and walks through the same
        // sequence of ids.
        sqlite3_bind_double(st, 1, static_cast<double>(id));
        if (sqlite3_step(st) == SQLITE_ROW)
            benchmark::DoNotOptimize(sqlite3_column_double(st, 0));
        // Reset after every step so the same prepared statement runs again with the next key.
        sqlite3_reset(st);
        id = id % kLogRows + 1;
    }
    sqlite3_finalize(st);
    sqlite3_close(raw);
}
BENCHMARK(BM_KeyLookupSqliteBaseline);

} // namespace

BENCHMARK_MAIN();
