// The engine on a database on a PostgreSQL server, against the server alone.
//
// Data: the host's schemas with 100 resources logging one entry a minute, 1,000,000
// entries in all (bench/dados_log.h), on the server KERAN_PG_URL names (an
// administrator's URL, as scripts/pg-server prints it), in the server database
// keran_bench_srv, built once and kept.
//
// Measured in one run, each pair on the same data and the same server:
// - the log viewer's period query (its own statement text) for 10,000 entries of one
//   resource, through the engine signed in as GESTOR, against the same query written by
//   hand for the server and run over libpq; every value of every row is read. Between
//   them, the SQL the engine prints for the server run over libpq alone, which tells the
//   server's share of the difference from the engine's own;
// - the console's main query (its own text, all APIs) in the same two ways;
// - each of these pairs again with the two taking turns in every iteration, so that on
//   a machine shared with other work both meet the same load ("alternado"); the period
//   query also against the hand-written one read row by row as it arrives, as the
//   engine reads a query ("alternado_linha_a_linha");
// - a load run: 20 sessions of GESTOR with the application's role KERAN_USER (the path the
//   console takes), each on its own connection, writing log entries through
//   KERAN_MAT.PKG_INTEGRACAO_LOG.INSERIR_LOG while two keran-jobqueue processes run six
//   jobs that write entries too, for KERAN_BENCH_CARGA_S seconds (default 60): entries
//   per second, rows lost (written but not found), and errors and deadlocks that reached
//   a caller.
// The ratio counters ("vs_libpq") are engine time / hand-written time.
#include "bench/dados_log.h"
#include "console/ConsultasConsole.h"
#include "engine/backend/backend.h"
#include "engine/backend/postgres_functions.h"
#include "engine/kdb.h"
#include "engine/session_impl.h"
#include "engine/sql/emit.h"
#include "engine/sql/parser.h"
#include "hostdb_support.h"
#include "log/ConsultasLog.h"
#include "platform/data/query.h"
#include "session/U_KERAN.h"
#include "tests/engine/jobs/process.h"

#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kBanco = "keran_bench_srv";
constexpr int kRecurso = 2;      // the resource whose period is read
constexpr int kEntradas = 10000; // entries of the period
constexpr int kImpasse = 60;     // ORA-00060: deadlock detected
const double kInicio = hostdb_test::serialOf(2025, 1, 6);

std::string urlAdmin() {
    const char* url = std::getenv("KERAN_PG_URL");
    return url ? url : "";
}

// "postgresql://HOST:PORT/NAME" for the bench database, without any login.
std::string urlDoBanco() {
    std::string rest = urlAdmin();
    rest = rest.substr(rest.find("://") + 3);
    rest = rest.substr(0, rest.find('/'));
    return "postgresql://" + rest.substr(rest.find('@') + 1) + "/" + kBanco;
}

// The administrator's URL naming the bench database instead of its own.
std::string urlAdminDoBanco() {
    const std::string admin = urlAdmin();
    const std::size_t barra = admin.find('/', admin.find("://") + 3);
    const std::size_t consulta = admin.find('?');
    return admin.substr(0, barra) + "/" + kBanco +
           (consulta == std::string::npos ? "" : admin.substr(consulta));
}

// The bench database as the server's administrator sees it, for the hand-written queries.
struct Libpq {
    PGconn* conn = nullptr;
    explicit Libpq(const std::string& banco) {
        const char* keys[] = {"dbname", "dbname", nullptr};
        const std::string admin = urlAdmin();
        const char* values[] = {admin.c_str(), banco.c_str(), nullptr};
        conn = PQconnectdbParams(keys, values, 1);
        if (PQstatus(conn) != CONNECTION_OK)
            throw std::runtime_error(std::string("bench_server: ") + PQerrorMessage(conn));
    }
    ~Libpq() { PQfinish(conn); }
    // Runs a statement with text parameters; returns its rows and the values read.
    std::pair<int, std::size_t> rows(const char* sql, const std::vector<std::string>& params) {
        std::vector<const char*> v;
        for (const auto& p : params)
            v.push_back(p.c_str());
        PGresult* r =
            PQexecParams(conn, sql, static_cast<int>(v.size()), nullptr, v.data(), nullptr, nullptr, 0);
        if (PQresultStatus(r) != PGRES_TUPLES_OK && PQresultStatus(r) != PGRES_COMMAND_OK) {
            std::string e = PQresultErrorMessage(r);
            PQclear(r);
            throw std::runtime_error("bench_server: " + e);
        }
        std::size_t valores = 0;
        const int n = PQntuples(r), c = PQnfields(r);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < c; ++j)
                valores += PQgetisnull(r, i, j) ? 0 : 1;
        PQclear(r);
        return {n, valores};
    }
    // The same, each row taken as it arrives (libpq's single-row mode), as the engine
    // takes a query's rows.
    std::pair<int, std::size_t> rowsOneByOne(const char* sql, const std::vector<std::string>& params) {
        std::vector<const char*> v;
        for (const auto& p : params)
            v.push_back(p.c_str());
        if (!PQsendQueryParams(conn, sql, static_cast<int>(v.size()), nullptr, v.data(), nullptr, nullptr,
                               0) ||
            !PQsetSingleRowMode(conn))
            throw std::runtime_error(std::string("bench_server: ") + PQerrorMessage(conn));
        int n = 0;
        std::size_t valores = 0;
        std::string e;
        while (PGresult* r = PQgetResult(conn)) {
            if (PQresultStatus(r) == PGRES_SINGLE_TUPLE) {
                ++n;
                for (int j = 0; j < PQnfields(r); ++j)
                    valores += PQgetisnull(r, 0, j) ? 0 : 1;
            } else if (PQresultStatus(r) != PGRES_TUPLES_OK)
                e = PQresultErrorMessage(r);
            PQclear(r);
        }
        if (!e.empty())
            throw std::runtime_error("bench_server: " + e);
        return {n, valores};
    }
    long long number(const char* sql, const std::vector<std::string>& params = {}) {
        std::vector<const char*> v;
        for (const auto& p : params)
            v.push_back(p.c_str());
        PGresult* r =
            PQexecParams(conn, sql, static_cast<int>(v.size()), nullptr, v.data(), nullptr, nullptr, 0);
        long long n =
            PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1 ? std::atoll(PQgetvalue(r, 0, 0)) : -1;
        PQclear(r);
        return n;
    }
};

bool bancoExiste() {
    Libpq admin("postgres");
    return admin.number("SELECT count(*) FROM pg_database WHERE datname = $1", {kBanco}) == 1;
}

// Drops a bench database whose build was cut short, and its login roles.
void Apaga() {
    Libpq admin("postgres");
    admin.rows((std::string("DROP DATABASE IF EXISTS ") + kBanco + " WITH (FORCE)").c_str(), {});
    PGresult* r = PQexecParams(
        admin.conn,
        "SELECT quote_ident(rolname) FROM pg_roles WHERE left(rolname, length($1) + 1) = $1 || '$'", 1,
        nullptr, std::vector<const char*>{kBanco}.data(), nullptr, nullptr, 0);
    std::vector<std::string> papeis;
    for (int i = 0; i < PQntuples(r); ++i)
        papeis.push_back(PQgetvalue(r, i, 0));
    PQclear(r);
    for (const auto& p : papeis)
        admin.rows(("DROP ROLE " + p).c_str(), {});
}

// Builds the bench database once: host scripts, demo users, the log, GESTOR's rights.
void Gera() {
    const auto inicio = Clock::now();
    const auto& pw = hostdb_test::testPasswords();
    auto db = kdb::Database::createOnServer(urlAdmin(), kBanco, pw.at("SYSTEM"));
    auto system = db->connect("SYSTEM", pw.at("SYSTEM"));
    std::vector<fs::path> scripts;
    for (const auto& entry : fs::directory_iterator(hostdb_test::sourceDir() / "hostdb"))
        if (entry.path().extension() == ".sql")
            scripts.push_back(entry.path());
    std::sort(scripts.begin(), scripts.end());
    scripts.push_back(hostdb_test::sourceDir() / "hostdb" / "demo" / "00_usuarios_demo.sql");
    for (const auto& f : scripts)
        hostdb_test::runScript(*system, f, pw);
    bench_support::GeraLog(*system, kInicio);
    for (int api = 1; api <= 2; ++api)
        system->execute("INSERT INTO keran_mat.integracao_usuario (id_integracao_api, username, admin) "
                        "VALUES (:1, 'GESTOR', 1)",
                        {{"1", api}});
    // Marks the database complete: a build cut short is made again.
    system->execute("CREATE TABLE keran_mat.bench_pronto (n NUMBER)");
    std::fprintf(stderr, "bench_server: server database built in %.0f s\n",
                 std::chrono::duration<double>(Clock::now() - inicio).count());
}

struct Base {
    std::shared_ptr<kdb::Database> db;
    std::unique_ptr<kdb::Session> gestor;
    std::unique_ptr<Libpq> pq;
    std::string erro;

    Base() {
        if (urlAdmin().empty()) {
            erro = "KERAN_PG_URL is not set: no PostgreSQL server (scripts/pg-server start DIR prints one)";
            return;
        }
        try {
            bool pronto = bancoExiste();
            if (pronto) {
                Libpq banco(kBanco);
                pronto = banco.number("SELECT count(*) FROM pg_tables WHERE schemaname = 'KERAN_MAT' AND "
                                      "tablename = 'BENCH_PRONTO'") == 1;
                if (!pronto)
                    Apaga();
            }
            if (!pronto)
                Gera();
            // The database is kept from run to run: the server functions are the ones
            // of this build.
            kdb::backend::installServerFunctions(*kdb::backend::openPostgres({urlAdminDoBanco(), "", ""}));
            db = kdb::Database::openServer(urlDoBanco());
            gestor = hostdb_test::connectWithRole(*db, "GESTOR");
            pq = std::make_unique<Libpq>(kBanco);
        } catch (const std::exception& e) {
            erro = e.what();
        }
    }
};

Base& base() {
    static Base b;
    return b;
}

// The statement text of one of the product's queries, as the engine takes it.
std::string texto(const data::Query& q) {
    std::string sql;
    for (const std::string& l : q.SQL().Lines())
        sql += l + "\n";
    return sql;
}

std::string textoLog() {
    data::Query q("Data_Base");
    logviewer::TextoQLog(q);
    return texto(q);
}

std::string textoConsole() {
    data::Query q("Data_Base");
    console::TextoMainTable(q);
    AlternaBlocosSQL(q, {"API"}, false); // all APIs, as the console opens
    return texto(q);
}

// The log viewer's period query written by hand for the server: the same columns, the
// same rows, the same order.
constexpr const char* kLogLibpq =
    R"(SELECT i."ID_INTEGRACAO_LOG", i."ID_INTEGRACAO_RECURSO", i."TIMESTAMP_LOG",
       i."IDENTIFICADOR", coalesce(i."CHAVE_CARACTER", i."CHAVE"::text) AS chave, i."SITUACAO",
       i."JSON_ENVIO", i."JSON_RETORNO", i."MENSAGEM_RETORNO", 0 AS selecionado, i."RESOLVE_INTEGRACAO",
       i."ID_RESOLVE_INTEGRACAO", r."STORED_PROCEDURE" || '_RESOLVE' AS stored_procedure, i."INFORMACOES",
       r."NOME_RECURSO", api."NOME", r."GRAVAR_LOG_SUBITEM", i."DATA_CRIACAO_LOG"
  FROM "KERAN_MAT"."INTEGRACAO_LOG" i
  JOIN "KERAN_MAT"."INTEGRACAO_RECURSO" r ON r."ID_INTEGRACAO_RECURSO" = i."ID_INTEGRACAO_RECURSO"
  LEFT JOIN "KERAN_MAT"."INTEGRACAO_API" api ON api."ID_INTEGRACAO_API" = r."ID_INTEGRACAO_API"
 WHERE i."ID_INTEGRACAO_RECURSO" = $1
   AND i."DATA_CRIACAO_LOG" BETWEEN $2 AND $3
 ORDER BY i."ID_INTEGRACAO_LOG" DESC)";

// The console's main query written by hand for the server ($1 the user, $2 now as a day serial).
constexpr const char* kConsoleLibpq = R"(SELECT r."ID_INTEGRACAO_RECURSO",
       (SELECT l."SITUACAO" FROM "KERAN_MAT"."INTEGRACAO_LOG" l
         WHERE l."ID_INTEGRACAO_LOG" = (SELECT max(m."ID_INTEGRACAO_LOG") FROM "KERAN_MAT"."INTEGRACAO_LOG" m
                                        WHERE m."ID_INTEGRACAO_RECURSO" = r."ID_INTEGRACAO_RECURSO")) AS ultima_situacao,
       (SELECT count(1) FROM "KERAN_MAT"."INTEGRACAO_LOG" l
         WHERE l."ID_INTEGRACAO_RECURSO" = r."ID_INTEGRACAO_RECURSO" AND l."DATA_CRIACAO_LOG" >= $2::numeric - 1
           AND l."SITUACAO" = 'Falha na Execução') AS falhas_24h,
       (SELECT count(1) FROM "KERAN_MAT"."INTEGRACAO_LOG" l
         WHERE l."ID_INTEGRACAO_RECURSO" = r."ID_INTEGRACAO_RECURSO" AND l."RESOLVE_INTEGRACAO" = 1
           AND l."ID_RESOLVE_INTEGRACAO" IS NULL) AS falhas_pendentes,
       r."ID_INTEGRACAO_API", r."NOME_RECURSO", r."STORED_PROCEDURE", r."FORMA_CONSUMO", r."METODO",
       CASE r."FORMA_CONSUMO" WHEN 'P' THEN 'Stored Procedure' WHEN 'R' THEN 'API REST' WHEN 'S' THEN 'SOAP'
            ELSE '-' END AS forma_consumo_descricao,
       CASE r."METODO" WHEN 'T' THEN 'Intervalo de Tempo' WHEN 'D' THEN 'Sob Demanda' ELSE '-' END AS metodo_descricao,
       r."FREQUENCIA", r."ID_JOB", substr(r."PONTEIRO_INTEGRACAO", 1, 19) AS ponteiro_integracao,
       r."ULTIMA_MENSAGEM", r."RESOLVE_AUTOMATICO", r."CARGA_INICIAL", a."NOME" AS nome_api,
       CASE WHEN r."FORMA_CONSUMO" = 'R' THEN a."URL" || r."STORED_PROCEDURE" ELSE a."URL" END AS url,
       a."USUARIO", a."SENHA", 0 AS selecionado, j.last_date, j.next_date, coalesce(j.broken, 'N') AS broken,
       u."ADMIN", r."GRAVAR_LOG_SUBITEM"
  FROM "KERAN_MAT"."INTEGRACAO_RECURSO" r
  JOIN "KERAN_MAT"."INTEGRACAO_API" a ON a."ID_INTEGRACAO_API" = r."ID_INTEGRACAO_API"
  JOIN "KERAN_MAT"."INTEGRACAO_USUARIO" u ON u."ID_INTEGRACAO_API" = r."ID_INTEGRACAO_API" AND u."USERNAME" = $1
  LEFT JOIN main.kdb_jobs j ON j.job = r."ID_JOB"
 ORDER BY r."ID_INTEGRACAO_API", r."ID_INTEGRACAO_RECURSO")";

double agoraSerial() {
    const auto s = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    return 25569.0 + s / 86400.0; // 1970-01-01 is day 25569; the server keeps UTC here
}

std::string numero(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.10f", v);
    return buf;
}

// Per pair, the hand-written time per iteration, for the ratio of the engine's run after it.
double segundosLibpq[2] = {0, 0};

void Erro(benchmark::State& state, const std::string& e) {
    state.SkipWithError(e.c_str());
    for (auto _ : state) {
    }
}

template <typename F> void Mede(benchmark::State& state, int par, bool motor, F&& consulta) {
    Base& b = base();
    if (!b.erro.empty())
        return Erro(state, b.erro);
    double total = 0;
    try {
        for (auto _ : state) {
            const auto t = Clock::now();
            consulta(b);
            total += std::chrono::duration<double>(Clock::now() - t).count();
        }
    } catch (const std::exception& e) {
        return state.SkipWithError(e.what());
    }
    const double porIteracao = total / static_cast<double>(state.iterations());
    if (!motor)
        segundosLibpq[par] = porIteracao;
    else if (segundosLibpq[par] > 0)
        state.counters["vs_libpq"] = porIteracao / segundosLibpq[par];
}

// The period's bounds, as the log viewer binds them.
const double kFim = kInicio + (kEntradas - 1) / 1440.0 + 0.5 / 1440;

// The period query written by hand (`sql`: kLogLibpq) or as the engine prints it, over libpq.
void PeriodoPorLibpq(Base& b, const char* sql) {
    auto [n, v] = b.pq->rows(sql, {std::to_string(kRecurso), numero(kInicio), numero(kFim)});
    if (n != kEntradas)
        throw std::runtime_error("unexpected row count " + std::to_string(n));
    benchmark::DoNotOptimize(v);
}

// The period query through the engine, every value of every row read.
// Runs `st` and reads every value of every row, as a grid showing them would; the rows
// must be `esperadas`.
void leTudo(kdb::Statement& st, int esperadas) {
    st.execute();
    int n = 0;
    std::size_t v = 0;
    const std::size_t colunas = st.columns().size();
    while (st.fetch()) {
        ++n;
        for (std::size_t c = 0; c < colunas; ++c)
            v += st.value(c).isNull() ? 0 : 1;
    }
    if (n != esperadas)
        throw std::runtime_error("unexpected row count " + std::to_string(n));
    benchmark::DoNotOptimize(v);
}

void PeriodoPeloMotor(Base& b, const std::string& sql) {
    auto st = b.gestor->prepare(sql);
    st->bind("id_integracao_recurso", kdb::Value(static_cast<double>(kRecurso)));
    st->bind("data_ini", kdb::Value::date(kInicio));
    st->bind("data_fim", kdb::Value::date(kFim));
    leTudo(*st, kEntradas);
}

void PeriodoLinhaALinha(Base& b) {
    auto [n, v] = b.pq->rowsOneByOne(kLogLibpq, {std::to_string(kRecurso), numero(kInicio), numero(kFim)});
    if (n != kEntradas)
        throw std::runtime_error("unexpected row count " + std::to_string(n));
    benchmark::DoNotOptimize(v);
}

void PeriodoLibpq(benchmark::State& state) {
    Mede(state, 0, false, [](Base& b) { PeriodoPorLibpq(b, kLogLibpq); });
}

// The period query's text as the engine prints it for the server, with the server's
// parameters ($1...) in place of the storage's (?1...).
std::string textoImpressoLog(Base& b) {
    kdb::sql::Translation t =
        kdb::sql::translate(kdb::sql::Parser(textoLog()).parseStatement(), b.gestor->impl().catalog());
    std::string sql;
    for (std::size_t i = 0; i < t.sql.size(); ++i)
        sql += t.sql[i] == '?' ? '$' : t.sql[i];
    return sql;
}

void PeriodoTextoDoMotor(benchmark::State& state) {
    Base& b = base();
    if (!b.erro.empty())
        return Erro(state, b.erro);
    const std::string sql = textoImpressoLog(b);
    Mede(state, 0, true, [&](Base& b) { PeriodoPorLibpq(b, sql.c_str()); });
}

void PeriodoMotor(benchmark::State& state) {
    const std::string sql = textoLog();
    Mede(state, 0, true, [&](Base& b) { PeriodoPeloMotor(b, sql); });
}

// A pair again, the hand-written query and the engine taking turns within each
// iteration, so that both meet the same load on a shared machine: the ratio of the
// totals, and the median of the ratios of each turn.
template <typename L, typename M> void Alterna(benchmark::State& state, L&& aMao, M&& peloMotor) {
    Base& b = base();
    if (!b.erro.empty())
        return Erro(state, b.erro);
    double libpq = 0, motor = 0;
    std::vector<double> razoes;
    try {
        for (auto _ : state) {
            const auto t0 = Clock::now();
            aMao(b);
            const auto t1 = Clock::now();
            peloMotor(b);
            const auto t2 = Clock::now();
            const double l = std::chrono::duration<double>(t1 - t0).count();
            const double m = std::chrono::duration<double>(t2 - t1).count();
            libpq += l;
            motor += m;
            razoes.push_back(m / l);
        }
    } catch (const std::exception& e) {
        return state.SkipWithError(e.what());
    }
    std::sort(razoes.begin(), razoes.end());
    state.counters["vs_libpq"] = motor / libpq;
    state.counters["vs_libpq_mediana"] = razoes[razoes.size() / 2];
}

void PeriodoAlternado(benchmark::State& state) {
    const std::string sql = textoLog();
    Alterna(
        state, [](Base& b) { PeriodoPorLibpq(b, kLogLibpq); }, [&](Base& b) { PeriodoPeloMotor(b, sql); });
}

// The engine against the hand-written query read row by row as it is: the share of the
// difference that is the engine's own work on each row.
void PeriodoAlternadoLinhaALinha(benchmark::State& state) {
    const std::string sql = textoLog();
    Alterna(state, PeriodoLinhaALinha, [&](Base& b) { PeriodoPeloMotor(b, sql); });
}

void ConsolePorLibpq(Base& b) {
    auto [n, v] = b.pq->rows(kConsoleLibpq, {"GESTOR", numero(agoraSerial())});
    if (n != 100)
        throw std::runtime_error("unexpected row count " + std::to_string(n));
    benchmark::DoNotOptimize(v);
}

void ConsolePeloMotor(Base& b, const std::string& sql) {
    auto st = b.gestor->prepare(sql);
    leTudo(*st, 100);
}

void ConsoleLibpq(benchmark::State& state) {
    Mede(state, 1, false, [](Base& b) { ConsolePorLibpq(b); });
}

void ConsoleMotor(benchmark::State& state) {
    const std::string sql = textoConsole();
    Mede(state, 1, true, [&](Base& b) { ConsolePeloMotor(b, sql); });
}

void ConsoleAlternado(benchmark::State& state) {
    const std::string sql = textoConsole();
    Alterna(
        state, [](Base& b) { ConsolePorLibpq(b); }, [&](Base& b) { ConsolePeloMotor(b, sql); });
}

BENCHMARK(PeriodoLibpq)->Name("Periodo10000/libpq")->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(PeriodoTextoDoMotor)
    ->Name("Periodo10000/texto_do_motor")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);
BENCHMARK(PeriodoMotor)->Name("Periodo10000/motor")->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(PeriodoAlternado)->Name("Periodo10000/alternado")->Unit(benchmark::kMillisecond)->MinTime(4);
BENCHMARK(PeriodoAlternadoLinhaALinha)
    ->Name("Periodo10000/alternado_linha_a_linha")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(4);
BENCHMARK(ConsoleLibpq)->Name("ConsolePrincipal/libpq")->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(ConsoleMotor)->Name("ConsolePrincipal/motor")->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(ConsoleAlternado)->Name("ConsolePrincipal/alternado")->Unit(benchmark::kMillisecond)->MinTime(4);

// A keran-jobqueue process polling five times a second, its output in `log`.
jobs_test::Process runner(const fs::path& config, const fs::path& log) {
    return jobs_test::Process({KERAN_JOBQUEUE, "--config", config.string(), "--poll-seconds", "0.2"}, log);
}

void Carga(benchmark::State& state) {
    Base& b = base();
    if (!b.erro.empty())
        return Erro(state, b.erro);
    const char* s = std::getenv("KERAN_BENCH_CARGA_S");
    const double segundos = s ? std::atof(s) : 60.0;
    constexpr int kSessoes = 20;
    const auto& pw = hostdb_test::testPasswords();
    const std::string marca = "carga-" + std::to_string(getpid()) + "-" +
                              std::to_string(std::chrono::system_clock::now().time_since_epoch().count());
    hostdb_test::TempDir dir("keran-bench-carga");
    const fs::path config = dir.path() / "keran.conf";
    {
        std::ofstream out(config);
        out << "[database]\nserver = " << urlDoBanco() << "\n";
        for (const char* u : {"SYSTEM", "KERAN_MAT"})
            out << "[user:" << u << "]\npassword = " << pw.at(u) << "\n";
    }
    ::chmod(config.c_str(), 0600);

    std::atomic<long long> escritas{0}, erros{0}, impasses{0};
    std::vector<double> jobs;
    try {
        // The generated log took its keys by hand: the log's sequence starts after them.
        b.pq->rows(
            R"(SELECT setval('"KERAN_MAT"."SEQ_INTEGRACAO_LOG"', GREATEST((SELECT max("ID_INTEGRACAO_LOG") FROM "KERAN_MAT"."INTEGRACAO_LOG")::bigint, nextval('"KERAN_MAT"."SEQ_INTEGRACAO_LOG"')) + 1))",
            {});
        auto dono = b.db->connect("KERAN_MAT", pw.at("KERAN_MAT"));
        for (int j = 0; j < 6; ++j) {
            dono->execute(
                "DECLARE j NUMBER; BEGIN DBMS_JOB.SUBMIT(j, 'keran_mat.pkg_integracao_log.inserir_log(" +
                std::to_string(10 + j) + ", ''" + marca +
                "-job'', NULL, ''Executada'', NULL, NULL, ''job'', 0, NULL);', SYSDATE, "
                "'SYSDATE + 1/86400'); INSERT INTO keran_mat.bench_pronto (n) VALUES (j); END;");
        }
        for (auto _ : state) {
            auto r1 = runner(config, dir.path() / "r1.log");
            auto r2 = runner(config, dir.path() / "r2.log");
            std::vector<std::thread> sessoes;
            const auto fim = Clock::now() + std::chrono::duration<double>(segundos);
            for (int t = 0; t < kSessoes; ++t)
                sessoes.emplace_back([&, t] {
                    try {
                        auto db = kdb::Database::openServer(urlDoBanco());
                        auto sessao = hostdb_test::connectWithRole(*db, "GESTOR");
                        const std::string sql = "BEGIN keran_mat.pkg_integracao_log.inserir_log(:recurso, "
                                                ":identificador, :chave, "
                                                "'Executada', '{}', '{}', 'OK', 0, NULL); END;";
                        for (long long k = 0; Clock::now() < fim; ++k) {
                            try {
                                sessao->execute(sql, {{"recurso", 30 + t},
                                                      {"identificador", marca + "-" + std::to_string(t)},
                                                      {"chave", std::to_string(k)}});
                                ++escritas;
                            } catch (const kdb::Error& e) {
                                // A deadlock (ORA-00060) reached the caller.
                                ++(e.code() == kImpasse ? impasses : erros);
                            }
                        }
                    } catch (const std::exception&) {
                        ++erros;
                    }
                });
            for (auto& t : sessoes)
                t.join();
            r1.stop(SIGTERM);
            r2.stop(SIGTERM);
        }
        dono->execute(
            "BEGIN FOR j IN (SELECT n FROM keran_mat.bench_pronto) LOOP DBMS_JOB.REMOVE(j.n); END LOOP; "
            "DELETE FROM keran_mat.bench_pronto; END;");
    } catch (const std::exception& e) {
        return state.SkipWithError(e.what());
    }
    const long long achadas = b.pq->number(
        R"(SELECT count(*) FROM "KERAN_MAT"."INTEGRACAO_LOG" WHERE "IDENTIFICADOR" LIKE $1 || '-%' AND "IDENTIFICADOR" <> $1 || '-job')",
        {marca});
    const long long deJobs = b.pq->number(
        R"(SELECT count(*) FROM "KERAN_MAT"."INTEGRACAO_LOG" WHERE "IDENTIFICADOR" = $1 || '-job')", {marca});
    state.counters["entradas_por_s"] = static_cast<double>(escritas) / segundos;
    state.counters["perdidas"] = static_cast<double>(escritas - achadas);
    state.counters["impasses"] = static_cast<double>(impasses);
    state.counters["erros"] = static_cast<double>(erros);
    state.counters["execucoes_jobs"] = static_cast<double>(deJobs);
}
BENCHMARK(Carga)->Name("Carga20Sessoes2Runners")->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

} // namespace
