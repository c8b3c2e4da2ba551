// The demo database: built from the install scripts with the real engine, it holds
// what the demo needs (companies, users with their rights, the cloud API and its
// resources, a cattle receipt, a slaughter day, two months of log, jobs); and
// scripts/make-demo-db makes it with generated passwords that it never shows.
#include "tests/hostdb/hostdb_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <regex>
#include <sstream>

namespace hostdb_test {
namespace {

// One query, the user who runs it and the fetchAll lines it must give. Empty rows go with a
// statement that returns no result set. Rows of only {"DIA"} mean the test adds today's date
// itself.
struct Check {
    std::string user;
    std::string sql;
    std::vector<std::string> rows; // header, then rows
};

// "ok" when a condition on the demo data holds, else what was found.
std::string holds(const std::string& condition, const std::string& found, const std::string& from) {
    // holds("count(*) >= 10", "count(*)", t) gives "select case when count(*) >= 10 then 'ok' else
    // to_char(count(*)) end r from t". A failed check then shows the actual count instead of 'ok'.
    return "select case when " + condition + " then 'ok' else to_char(" + found + ") end r from " + from;
}

// The order matters because sessions are reused per user. The procedure block must run before the
// checks for log ids above 10000 and for resource 4's pointer.
std::vector<Check> demoChecks() {
    // Lists the integrations on which the signed-in user has a membership and resources, plus a
    // fixed row 0, sorted by id. GESTOR sees three and OPERADOR one.
    const std::string filtro =
        "SELECT * FROM (SELECT DISTINCT A.ID_INTEGRACAO_API, A.NOME FROM KERAN_MAT.INTEGRACAO_API A, "
        "KERAN_MAT.INTEGRACAO_USUARIO U, KERAN_MAT.INTEGRACAO_RECURSO R WHERE A.ID_INTEGRACAO_API = "
        "R.ID_INTEGRACAO_API "
        "AND U.ID_INTEGRACAO_API = R.ID_INTEGRACAO_API AND U.USERNAME = USER UNION ALL SELECT 0, 'Todas' "
        "FROM DUAL) X "
        "ORDER BY X.ID_INTEGRACAO_API";
    // Counts the signed-in user's admin memberships: GESTOR has 2 and OPERADOR 0.
    const std::string admin =
        "select count(1) api from keran_mat.Integracao_Usuario u where u.Username = user and u.admin = 1";
    const std::string log = "keran_mat.integracao_log l";
    return {
        {"GESTOR",
         "select codigo_empresa, razao_social from keran_fis.empresa order by 1",
         {"CODIGO_EMPRESA|RAZAO_SOCIAL", "1|Keran Alimentos Ltda", "2|Frigorífico Bom Pasto S.A."}},
        {"GESTOR",
         "select length(keran.so_numero(cgc)) d from keran_fis.empresa order by codigo_empresa",
         {"D", "14", "14"}},
        // Users and what they see
        {"GESTOR",
         filtro,
         {"ID_INTEGRACAO_API|NOME", "0|Todas", "1|RUDEVEVIZAV", "2|KERAN_ERP", "3|SEFAZ_NFE"}},
        {"OPERADOR", filtro, {"ID_INTEGRACAO_API|NOME", "0|Todas", "2|KERAN_ERP"}},
        {"GESTOR", admin, {"API", "2"}},
        {"OPERADOR", admin, {"API", "0"}},
        {"AUDITOR",
         "SELECT NVL(keran.pkg_keran.get_NO_INSERT,0) NO_INSERT, NVL(keran.pkg_keran.get_NO_UPDATE,0) "
         "NO_UPDATE, "
         "NVL(keran.pkg_keran.get_NO_DELETE,0) NO_DELETE from DUAL",
         {"NO_INSERT|NO_UPDATE|NO_DELETE", "0|1|0"}},
        // The cloud API on loopback and its three resources
        {"GESTOR",
         "SELECT SUBSTR(i.url,1,INSTR(i.url,':',1,2)-1) host, "
         "SUBSTR(i.url,INSTR(i.url,':',1,2)+1,LENGTH(i.url)) porta, "
         "i.usuario FROM keran_mat.integracao_api i WHERE nome = 'RUDEVEVIZAV'",
         {"HOST|PORTA|USUARIO", "http://127.0.0.1|18080|keran"}},
        {"GESTOR",
         "select r.nome_recurso, r.stored_procedure from keran_mat.integracao_recurso r, "
         "keran_mat.integracao_api a "
         "where a.id_integracao_api = r.id_integracao_api and upper(a.nome) = 'RUDEVEVIZAV' order by "
         "r.nome_recurso",
         {"NOME_RECURSO|STORED_PROCEDURE", "EscalaAbate|/EscalaAbate", "PesagemAbate|/PesagemAbate",
          "Recebimento|/Recebimento"}},
        // A dozen resources of every kind and method
        {"GESTOR",
         "select count(*) n, count(distinct forma_consumo || metodo) combinacoes from "
         "keran_mat.integracao_recurso",
         {"N|COMBINACOES", "12|6"}},
        // Jobs: three scheduled procedures, one broken; one resource names a job that is gone
        {"GESTOR",
         "select job, broken, interval from dba_jobs order by job",
         {"JOB|BROKEN|INTERVAL", "1|N|(sysdate + (1/24/60) *15)", "2|N|(sysdate + (1/24/60) *2.5)",
          "3|Y|(sysdate + (1/24/60) *30)"}},
        {"GESTOR",
         "select r.id_integracao_recurso, r.id_job, nvl(j.broken, 'N') broken from "
         "keran_mat.integracao_recurso r, "
         "dba_jobs j where j.job(+) = r.id_job and r.id_job is not null order by 1",
         {"ID_INTEGRACAO_RECURSO|ID_JOB|BROKEN", "4|1|N", "6|2|N", "7|3|Y", "12|57|N"}},
        // Today's slaughter and the cattle receipt behind it, integration on
        {"GESTOR",
         "SELECT MAX(lp.utiliza_integ_api_quorvale) u, MAX(lp.modo_operacao_integracao) m, "
         "max(lp.id_linha_producao) l "
         "FROM keran_pcp.linha_producao lp, keran_pec.ordem_compra_gado oc, keran_pec.lote_abate l "
         "WHERE lp.id_linha_producao = oc.id_linha_producao AND oc.id_ordem_compra_gado = "
         "l.id_ordem_compra_gado "
         "AND oc.id_ordem_compra_integracao is NOT NULL and l.data = TRUNC(SYSDATE)",
         {"U|M|L", "1|0|1"}},
        {"GESTOR",
         "select (select count(*) from keran_pec.recebimento_gado where id_ordem_compra_gado = 12345) r, "
         "(select count(*) from keran_pec.item_recebimento_gado where id_recebimento_gado = 7001) i, "
         "(select count(*) from keran_pec.lote_abate_curral where id_item_recebimento_gado in (7101, 7102)) "
         "c, "
         "(select count(*) from keran_pec.pesagem_gado where id_pesagem_gado = 8001) p, "
         "(select count(*) from keran_pec.nota_fiscal_produtor where id_ordem_compra_gado = 12345) n, "
         "(select count(*) from keran_pec.item_nota_fiscal_produtor where id_nota_fiscal_produtor in (8501, "
         "8502)) ni "
         "from dual",
         {"R|I|C|P|N|NI", "1|2|2|1|2|3"}},
        {"GESTOR",
         "select l.id_lote_abate, count(c.id_carcaca_pesagem) n from keran_pec.lote_abate l, "
         "keran_pec.carcaca_pesagem c "
         "where c.id_lote_abate(+) = l.id_lote_abate and l.data = trunc(sysdate) group by l.id_lote_abate "
         "order by 1",
         {"ID_LOTE_ABATE|N", "501|30", "502|18", "503|0"}},
        // A few hundred log entries and sub-items over two months, some failed, some resolved
        {"GESTOR", holds("count(*) between 300 and 600", "count(*)", log), {"R", "ok"}},
        {"GESTOR", holds("count(*) >= 100", "count(*)", "keran_mat.integracao_log_item"), {"R", "ok"}},
        {"GESTOR",
         holds("min(data_criacao_log) between sysdate - 62 and sysdate - 55 and max(data_criacao_log) <= "
               "sysdate",
               "count(*)", log),
         {"R", "ok"}},
        {"GESTOR",
         holds("count(*) >= 10", "count(*)",
               log + " where resolve_integracao = 1 and id_resolve_integracao is null"),
         {"R", "ok"}},
        {"GESTOR",
         holds("count(*) >= 10", "count(*)",
               log + " where resolve_integracao = 0 and id_resolve_integracao is not null"),
         {"R", "ok"}},
        {"GESTOR",
         "select count(*) n from keran_mat.integracao_log l where l.id_resolve_integracao is not null and "
         "not exists "
         "(select 1 from keran_mat.integracao_log r where r.id_integracao_log = l.id_resolve_integracao "
         "and r.situacao = 'Resolvido')",
         {"N", "0"}},
        // The log viewer's first view (the last hour) is not empty for the cloud resources
        {"GESTOR",
         "select id_integracao_recurso, count(*) n from keran_mat.integracao_log where data_criacao_log "
         "between "
         "sysdate - interval '1' hour and sysdate + interval '1' hour and id_integracao_recurso <= 3 "
         "group by id_integracao_recurso order by 1",
         {"ID_INTEGRACAO_RECURSO|N", "1|1", "2|1", "3|1"}},
        // The job resource runs as its job would and logs after the demo's entries
        {"GESTOR", " begin     KERAN_MAT.PRC_INTEG_ESTOQUE;     COMMIT;        end;             ", {}},
        {"GESTOR",
         "select l.id_integracao_log, count(i.id_integracao_log_item) itens from keran_mat.integracao_log l, "
         "keran_mat.integracao_log_item i where i.id_integracao_log = l.id_integracao_log and "
         "l.id_integracao_log > 10000 "
         "group by l.id_integracao_log",
         {"ID_INTEGRACAO_LOG|ITENS", "10001|2"}},
        {"GESTOR",
         "select substr(ponteiro_integracao, 1, 10) dia from keran_mat.integracao_recurso where "
         "id_integracao_recurso = 4",
         {"DIA"}}, // filled in by the test: today's date
    };
}

// The demo database is built once per suite from the host scripts plus the sorted hostdb/demo
// scripts. A build error is stored rather than thrown, so each test fails in SetUp with the
// message.
class DemoDatabase : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        dir_ = std::make_unique<TempDir>("hostdb-demo");
        std::vector<fs::path> demo;
        for (const auto& entry : fs::directory_iterator(sourceDir() / "hostdb/demo"))
            if (entry.path().extension() == ".sql")
                demo.push_back(entry.path());
        std::sort(demo.begin(), demo.end());
        try {
            buildDatabase(dir_->path(), demo);
            // db_ is opened only when the whole build succeeds. Otherwise it stays null and SetUp
            // stops each test before it is used.
            db_ = kdb::Database::open(dir_->path());
        } catch (const std::exception& e) {
            buildError_ = e.what();
        }
    }
    static void TearDownTestSuite() {
        // The database is closed before its directory is removed.
        db_.reset();
        dir_.reset();
    }

protected:
    // A failed ASSERT in SetUp keeps the test body from running.
    void SetUp() override { ASSERT_TRUE(buildError_.empty()) << "building the demo failed: " << buildError_; }

    static inline std::unique_ptr<TempDir> dir_;
    static inline std::shared_ptr<kdb::Database> db_;
    static inline std::string buildError_;
};

// Opens one session per user when that user first appears and keeps it for the whole loop. The
// procedure block run by GESTOR is therefore seen by the later GESTOR checks. Each check runs in a
// try block, so an error is recorded and the loop goes on.
TEST_F(DemoDatabase, HoldsWhatTheDemoNeeds) {
    std::map<std::string, std::unique_ptr<kdb::Session>> sessions;
    for (const Check& check : demoChecks()) {
        SCOPED_TRACE(check.user + ": " + check.sql);
        // The first time a user appears, operator[] inserts a null pointer, which triggers the
        // sign-in below.
        auto& s = sessions[check.user];
        if (!s)
            s = connectWithRole(*db_, check.user);
        try {
            auto stmt = s->prepare(check.sql);
            stmt->execute();
            // A statement that is not a query, such as the procedure block, is only executed;
            // nothing is compared.
            if (!stmt->isQuery())
                continue;
            auto rows = fetchAll(*stmt);
            // Compares with sysdate formatted by the same session, so the expected day follows the
            // database's clock.
            if (check.rows == std::vector<std::string>{"DIA"}) {
                auto clock = s->prepare("select to_char(sysdate, 'DD/MM/YYYY') d from dual");
                clock->execute();
                ASSERT_TRUE(clock->fetch());
                EXPECT_EQ(rows, (std::vector<std::string>{"DIA", clock->value(0).text()}));
                continue;
            }
            EXPECT_EQ(rows, check.rows);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
    }
}

// Skips when the engine rejects hextoraw. Otherwise company 1's logo must be a 1782-byte blob that
// starts with the bitmap signature "BM".
TEST_F(DemoDatabase, FirstCompanyHasABitmapLogo) {
    auto s = connectWithRole(*db_, "GESTOR");
    try {
        s->execute("select hextoraw('00') x from dual");
    } catch (const kdb::Error& e) {
        GTEST_SKIP() << "the engine reads no hexadecimal binary literal yet (" << e.what()
                     << "); the demo's companies have no logo";
    }
    auto q = s->prepare("select logotipo from keran_fis.empresa where codigo_empresa = 1");
    q->execute();
    ASSERT_TRUE(q->fetch());
    ASSERT_EQ(q->value(0).kind(), kdb::Value::Kind::Blob);
    const kdb::Blob& logo = q->value(0).blob();
    ASSERT_EQ(logo.size(), 1782u);
    EXPECT_EQ(logo[0], 'B');
    EXPECT_EQ(logo[1], 'M');
}

// The demo accounting procedure must fail with a message that mentions CTB_ONLINE.
// grava_inconsistencia, run afterwards in the same session, must leave exactly three rows.
TEST_F(DemoDatabase, AccountingEntryRecordsInconsistenciesAndFails) {
    auto s = connectWithRole(*db_, "OPERADOR");
    try {
        s->execute("BEGIN KERAN_FIS.PRC_CONTABILIZA_NOTA_DEMO('NF 1', SYSDATE); END;");
        FAIL() << "the accounting entry should fail";
    } catch (const kdb::Error& e) {
        EXPECT_NE(std::string(e.what()).find("CTB_ONLINE"), std::string::npos) << e.what();
    }
    s->execute("BEGIN  KERAN_FIS.PKG_INCONSISTENCIA_CONTABIL.grava_inconsistencia;END;");
    auto q = s->prepare("select count(*) n from keran_fis.inconsistencia_contabilizacao");
    q->execute();
    EXPECT_EQ(fetchAll(*q), (std::vector<std::string>{"N", "3"}));
}

// ---------------------------------------------------------------------------
// scripts/make-demo-db
// ---------------------------------------------------------------------------

struct CommandResult {
    // Stays -1 when popen fails or the command does not exit normally.
    int status = -1;
    std::string output;
};

// Appends 2>&1 so output holds stderr too. Reads in 4096-byte chunks until end of stream, then
// pclose waits for the exit status.
CommandResult runCommand(const std::string& command) {
    CommandResult r;
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p)
        return r;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        r.output.append(buf, n);
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// Reads an INI-style file into "section.key" keys; "[user:GESTOR]" followed by "password = x"
// gives "user:GESTOR.password" -> "x". Spaces around key and value are trimmed. Keys must be
// letters or underscores, and lines matching neither form are skipped.
std::map<std::string, std::string> readConfig(const fs::path& file) {
    std::map<std::string, std::string> values; // "section.key" -> value
    std::string section;
    std::istringstream in(readFile(file));
    std::string line;
    static const std::regex keyValue(R"(^\s*([A-Za-z_]+)\s*=\s*(.*?)\s*$)");
    while (std::getline(in, line)) {
        std::smatch m;
        if (!line.empty() && line[0] == '[')
            section = line.substr(1, line.find(']') - 1);
        else if (std::regex_match(line, m, keyValue))
            values[section + "." + m[1].str()] = m[2].str();
    }
    return values;
}

// Wraps the string in single quotes and turns each embedded quote into '\'' (close, escaped quote,
// reopen), so it's becomes 'it'\''s'.
std::string shellQuote(const std::string& s) {
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs the script on a new directory and checks the config file's mode, the password lengths and
// that no password appears in the output. It then signs in with the written passwords, checks that
// a rerun without --force, or one while the job-queue lock is held, refuses, and that --force
// replaces the passwords.
TEST(MakeDemoDb, WritesAPrivateConfigurationAndNeverShowsAPassword) {
#ifndef KERAN_SQL_PATH
    GTEST_SKIP() << "keran-sql is not part of this build";
#else
    TempDir dir("hostdb-make");
    const fs::path target = dir.path() / "db";
    // The trailing space lets options and the quoted target be appended directly.
    const std::string command = "KERAN_SQL=" + shellQuote(KERAN_SQL_PATH) + " " +
                                shellQuote((sourceDir() / "scripts/make-demo-db").string()) + " ";

    CommandResult first = runCommand(command + shellQuote(target.string()));
    ASSERT_EQ(first.status, 0) << first.output;

    const fs::path conf = target / "keran.conf";
    struct stat st {};
    ASSERT_EQ(stat(conf.c_str(), &st), 0);
    // The mask drops the file-type bits, so only owner read/write may remain.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    auto config = readConfig(conf);
    // operator[] yields an empty string for a missing key, which then fails the 29-character
    // check. Order: role, cloud, then SYSTEM, GESTOR, OPERADOR, AUDITOR, KERAN, KERAN_MAT.
    std::vector<std::string> secrets = {config["database.role_password"], config["cloud.password"]};
    for (const char* user : {"SYSTEM", "GESTOR", "OPERADOR", "AUDITOR", "KERAN", "KERAN_MAT"})
        secrets.push_back(config[std::string("user:") + user + ".password"]);
    for (const auto& secret : secrets) {
        EXPECT_EQ(secret.size(), 29u);
        EXPECT_EQ(first.output.find(secret), std::string::npos) << "a password was shown";
    }
    // Index 2 is SYSTEM's password and index 3 is GESTOR's, so the users must not share one.
    EXPECT_NE(secrets[2], secrets[3]);

    auto db = kdb::Database::open(target);
    auto s = db->connect("GESTOR", config["user:GESTOR.password"]);
    s->execute("SET ROLE KERAN_USER IDENTIFIED BY " + config["database.role_password"]);
    auto q = s->prepare("select count(*) n from keran_mat.integracao_recurso");
    q->execute();
    EXPECT_EQ(fetchAll(*q), (std::vector<std::string>{"N", "12"}));
    // Statement, session and database are released in that order before the script runs again on
    // the same directory.
    q.reset();
    s.reset();
    db.reset();

    // A second run leaves the database alone unless told to replace it.
    CommandResult again = runCommand(command + shellQuote(target.string()));
    // Without --force the rerun must fail and leave keran.conf with the same GESTOR password.
    EXPECT_NE(again.status, 0);
    EXPECT_EQ(readConfig(conf)["user:GESTOR.password"], config["user:GESTOR.password"]);

    // Nor while a job queue runs on it.
    {
        // An exclusive, non-blocking flock on jobqueue.lock stands for a running job queue. Even
        // with --force the script must refuse, mention "job queue" and leave main.db. The lock is
        // closed only after that run.
        int lock = open((target / "jobqueue.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(lock, 0);
        ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);
        CommandResult busy = runCommand(command + "--force " + shellQuote(target.string()));
        close(lock);
        EXPECT_NE(busy.status, 0);
        EXPECT_NE(busy.output.find("job queue"), std::string::npos) << busy.output;
        EXPECT_TRUE(fs::exists(target / "main.db"));
    }

    // With the lock released, --force rebuilds the database and writes a new GESTOR password.
    CommandResult forced = runCommand(command + "--force " + shellQuote(target.string()));
    ASSERT_EQ(forced.status, 0) << forced.output;
    EXPECT_NE(readConfig(conf)["user:GESTOR.password"], config["user:GESTOR.password"]);
#endif
}

} // namespace
} // namespace hostdb_test
