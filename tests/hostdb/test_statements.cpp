// Runs the statements the library sends to the host database, exactly as the
// library writes them (line by line, blanks included), with their parameters
// bound, against a small host database built from the install scripts, and
// checks the rows an Oracle server would return.
#include "tests/hostdb/hostdb_support.h"

#include "api/TextosRudeveviZAV.h"
#include "console/TextosConsole.h"
#include "errors/TextosErros.h"
#include "forms/TextosForms.h"
#include "log/TextosLog.h"
#include "platform/data/query.h"
#include "session/TextosSessao.h"
#include "session/U_KERAN.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <optional>

namespace hostdb_test {
namespace {

using Lines = std::vector<std::string>;
using Binds = std::vector<std::pair<std::string, kdb::Value>>;

// ---------------------------------------------------------------------------
// The library's statements: the definitions the library itself runs.
// ---------------------------------------------------------------------------

namespace con = console::textos;
namespace lv = logviewer::textos;
namespace rz = rudevevizav::textos;
namespace ses = session::textos;
namespace ft = forms::textos;
namespace et = errors::textos;

// Each statement is held by reference to the library's own object rather than copied, so a step
// runs exactly the lines the library runs, and the same object is checked word for word in
// fixedTexts().
const Lines& kMainTable = con::MainTable;
const Lines& kUpdModify = con::ModifySQL;
const Lines& kUpdInsert = con::InsertSQL;
const Lines& kUpdDelete = con::DeleteSQL;
// The API filter list adds a row 0 'Todas' through UNION ALL and orders by the API id, so that row
// always comes first, as ApiFilterList expects ("0|Todas" before "1|RUDEVEVIZAV").
const Lines& kQFiltro = con::Filtro;
// Counts the caller's rows in integracao_usuario with admin = 1, so GESTOR gets 2 (one per API)
// and OPERADOR gets 0.
const Lines& kVerificaAdmin = con::VerificaAdmin;
const Lines& kCriar = con::CriaJob;
// max(JOB) without GROUP BY always yields exactly one row. It holds NULL when dba_jobs is empty,
// which is how JobIsCreatedFoundAndDropped sees the empty state before a job is created and after
// it is dropped.
const Lines& kMaiorJob = con::MaiorJob;
// The lookup statement is a single string. Wrapping it in a one-element list lets it go through
// the same join and comparison as the multi-line statements.
const Lines kLookupApi = {con::LookupApi};
// Per the PesquisaEnvolvida text below, wrapping a statement S gives five lines: "SELECT * FROM
// (", S, ")", a WHERE marker line and an ORDER BY marker line. wrapped() relies on that order.
const Lines kLookupApiEnvolvida = ft::PesquisaEnvolvida(con::LookupApi);
// The cloud API client's document queries. Each is bound by a purchase-order id, a slaughter date
// or a lot id, as the cases below show.
const Lines& kQ_recebimento_gado = rz::q_recebimento_gado;
const Lines& kQ_recebimento_gado_item = rz::q_recebimento_gado_item;
const Lines& kQ_recebimento_curral = rz::q_recebimento_curral;
const Lines& kQ_recebimento_balancao = rz::q_recebimento_balancao;
const Lines& kQ_recebimento_nota_produtor = rz::q_recebimento_nota_produtor;
const Lines& kQ_recebimento_nota_produtor_item = rz::q_recebimento_nota_produtor_item;
// keran.so_numero keeps only the digits of the company's CGC, so "12.345.678/0001-90" becomes
// "12345678000190". substr(...,1,20) then caps the result at 20 characters.
const Lines& kQ_recebimento_cnpj = rz::Q_recebimento_cnpj;
const Lines& kQ_OrdemCompraGado = rz::Q_OrdemCompraGado;
// Only lots whose purchase order has an id_ordem_compra_integracao are returned. A lot of an order
// without one is left out even when its date matches :data_abate.
const Lines& kQ_lote_abate = rz::q_lote_abate;
const Lines& kQ_lote_abate_curral = rz::q_lote_abate_curral;
const Lines& kQ_carcaca_pesagem = rz::q_carcaca_pesagem;
const Lines& kQ_carcaca_pesagem_lote = rz::q_carcaca_pesagem_lote;
const Lines& kQ_lote_abate_cnpj = rz::q_lote_abate_cnpj;
// Every column is a MAX and there is no GROUP BY, so the query always yields one row. For 7 March,
// a day with no lots, ProductionLineOfADay expects "NULL|NULL|NULL" instead of no row at all.
const Lines& kQ_LinhaProducao = rz::Q_LinhaProducao;
const Lines& kQ_LinhaProducaoOrdemCompra = rz::Q_LinhaProducaoOrdemCompra;
const Lines& kQ_InsereLog = rz::Q_InsereLog;
const Lines& kQ_RudeveviZav_Contingencia = rz::Q_RudeveviZav_Contingencia;
const Lines& kQ_log_integracao = rz::q_log_integracao;
const Lines& kSettings = rz::Configuracao;
// BuscaRecurso is also a single string. Its NOME_RECURSO test is an exact match, so "escalaabate"
// finds nothing while "EscalaAbate" finds resource 2.
const Lines kBuscaRecurso = {rz::BuscaRecurso};
const Lines& kBuscaApi = rz::BuscaApi;
// data_criacao_log is compared with BETWEEN, which includes both ends. A period of 09:00:00 to
// 10:00:00 therefore returns the entries created at exactly 09:00 and 10:00, while 09:00:01 to
// 09:59 returns none.
const Lines& kQ_Log = lv::QLog;
const Lines& kQ_Log_Item = lv::QLogItem;
const Lines& kQ_Datas = lv::QDatas;

// The console's query with its API block switched off, as the console switches it.
Lines mainTableTodas() {
    // The query object does the switching itself, so the test gets the same lines the console
    // would send. MainTableWithoutApi below shows the result: only the API line changes, becoming
    // a comment, and the statement then needs no :ID_INTEGRACAO_API bind.
    data::Query q;
    // Assign must come before AlternaBlocosSQL, since the blocks are switched on whatever text the
    // query holds at that moment.
    q.SQL().Assign(kMainTable);
    AlternaBlocosSQL(q, {"API"}, false);
    return q.SQL().Lines();
}

// The job number is appended as text, not bound. jobExists("57") ends in "WHERE JOB = 57", and the
// selected column is named QTDE.
Lines jobExists(const std::string& job) {
    return {con::JobExiste + job};
}
// Same pasting as jobExists, but the selected column has no alias, so the header of its result is
// "1".
Lines jobExistsOnDelete(const std::string& job) {
    return {con::JobExisteAoExcluir + job};
}

// The form framework's and the error dialog's statements.

const Lines& kCriterio = ft::CriterioFiltro;
// The error dialog's statements. MensagemErro takes the raw error text as bind :1 and returns the
// message shown to the user.
const Lines& kQ_Inconsistencia = et::Inconsistencias;
const Lines& kMensagemErro = et::MensagemErro;
// Reads the session's NO_INSERT, NO_UPDATE and NO_DELETE flags, each defaulting to 0 through NVL.
const Lines& kPermissoes = ft::Permissoes;
// Juntas turns the block's lines into one string, as GravaInconsistencia below shows, so the step
// sends a single line.
const std::string kGravaInconsistencia = et::Juntas(et::GravaInconsistencia);
const std::string kZeraInconsistencia = et::Juntas(et::ZeraInconsistencia);

// A lookup dialog's statement as the dialog wraps it, with the lines a search puts
// after the WHERE marker and a title click after the ORDER BY marker.
Lines wrapped(const Lines& lookup, const Lines& where = {}, const Lines& orderBy = {}) {
    // Works on a copy; the caller's lookup lines stay unchanged.
    Lines l = lookup;
    // The lookup must hold at least one line, and its last line must be the ORDER BY marker.
    // Search lines go just before that marker, which means after the WHERE marker. With {"WHERE
    // ..."} the lines become "SELECT * FROM (", S, ")", WHERE marker, "WHERE ...", ORDER BY
    // marker.
    l.insert(l.end() - 1, where.begin(), where.end());
    // Title-click lines are appended after the ORDER BY marker. Passing {""} still appends one
    // empty line, which join turns into a trailing line break.
    l.insert(l.end(), orderBy.begin(), orderBy.end());
    return l;
}

// ---------------------------------------------------------------------------
// Expected rows of the fixture (tests/hostdb/fixture.sql).
// ---------------------------------------------------------------------------

const std::string kMainHeader =
    "ID_INTEGRACAO_RECURSO|ID_INTEGRACAO_API|NOME_RECURSO|STORED_PROCEDURE|FORMA_CONSUMO|METODO|"
    "FORMA_CONSUMO_DESCRICAO|METODO_DESCRICAO|FREQUENCIA|ID_JOB|PONTEIRO_INTEGRACAO|ULTIMA_MENSAGEM|"
    "RESOLVE_AUTOMATICO|CARGA_INICIAL|NOME_API|URL|USUARIO|SENHA|SELECIONADO|LAST_DATE|NEXT_DATE|BROKEN|"
    "ADMIN|"
    "GRAVAR_LOG_SUBITEM";
const std::string kMain1 =
    "1|1|Recebimento|/Recebimento|R|D|API REST|Sob Demanda|NULL|NULL|NULL|NULL|1|0|RUDEVEVIZAV|"
    "http://127.0.0.1:18080/Recebimento|keran|senha-de-teste|0|NULL|NULL|N|1|0";
const std::string kMain2 =
    "2|1|EscalaAbate|/EscalaAbate|R|D|API REST|Sob Demanda|NULL|NULL|NULL|NULL|1|0|RUDEVEVIZAV|"
    "http://127.0.0.1:18080/EscalaAbate|keran|senha-de-teste|0|NULL|NULL|N|1|0";
const std::string kMain3 =
    "3|1|PesagemAbate|/PesagemAbate|R|D|API REST|Sob Demanda|NULL|NULL|NULL|NULL|1|0|RUDEVEVIZAV|"
    "http://127.0.0.1:18080/PesagemAbate|keran|senha-de-teste|0|NULL|NULL|N|1|0";
// Builds resource 4's row for a given admin flag, job, next date and broken flag. The defaults
// match the fixture: job 57 has no row in dba_jobs, which starts empty, so the outer join leaves
// NEXT_DATE NULL and nvl turns BROKEN into 'N'. After job 1 is created and assigned, the case
// expects main4("1", "1", "2030-01-01 10:00:00").
std::string main4(const std::string& admin, const std::string& job = "57", const std::string& next = "NULL",
                  const std::string& broken = "N") {
    return "4|2|Saldo Almoxarifado|KERAN_MAT.PRC_INTEG_ESTOQUE|P|T|Stored Procedure|Intervalo de Tempo|2.5|" +
           job + "|NULL|NULL|1|0|KERAN_ERP|NULL|NULL|NULL|0|NULL|" + next + "|" + broken + "|" + admin + "|1";
}
// Resource 5 keeps a pointer and a last message. Its PONTEIRO_INTEGRACAO cell is the first 19
// characters of the stored value, per substr(...,1,19) in MainTable.
std::string main5(const std::string& admin) {
    return "5|2|Cadastro de Clientes|KERAN_MAT.PRC_INTEG_CLIENTES(5, 'N')|P|D|Stored Procedure|Sob "
           "Demanda|NULL|NULL|"
           "05/03/2024 10:20:30|Clientes enviados|0|1|KERAN_ERP|NULL|NULL|NULL|0|NULL|NULL|N|" +
           admin + "|0";
}
// Only the admin cell varies between users. GESTOR sees "1" and OPERADOR sees "0" for the same
// resource.
std::string main6(const std::string& admin) {
    return "6|2|Notas Fiscais|KERAN_MAT.PRC_INTEG_NFE|P|D|Stored Procedure|Sob "
           "Demanda|NULL|NULL|NULL|NULL|1|0|"
           "KERAN_ERP|NULL|NULL|NULL|0|NULL|NULL|N|" +
           admin + "|0";
}

// The header of QLog. Its STORED_PROCEDURE column is the resource's stored_procedure with
// '_RESOLVE' appended, and CHAVE is chave_caracter when set, otherwise chave.
const std::string kLogHeader = "ID_INTEGRACAO_LOG|ID_INTEGRACAO_RECURSO|TIMESTAMP_LOG|IDENTIFICADOR|CHAVE|"
                               "SITUACAO|JSON_ENVIO|JSON_RETORNO|"
                               "MENSAGEM_RETORNO|SELECIONADO|RESOLVE_INTEGRACAO|ID_RESOLVE_INTEGRACAO|STORED_"
                               "PROCEDURE|INFORMACOES|NOME_RECURSO|"
                               "NOME|GRAVAR_LOG_SUBITEM|DATA_CRIACAO_LOG";
// Entry 102 of resource 1. Its chave_caracter is NULL, so CHAVE shows the numeric key 12345.
const std::string kLog102 =
    "102|1|2024-03-05 10:00:00|excluirRecebimento (Ordem Compra "
    "Gado)|12345|Executada|{}|{\"result\":1,\"status\":\"OK\"}|"
    "OK|0|0|NULL|/Recebimento_RESOLVE|reenvio|Recebimento|RUDEVEVIZAV|0|2024-03-05 10:00:00";
const std::string kLog101 =
    "101|1|2024-03-05 09:00:00|enviarRecebimento (Ordem Compra Gado)|12345|Falha na Execução|{}|"
    "Erro na requisição/RecebimentoConnection refused|Erro na requisição/RecebimentoConnection "
    "refused|0|1|NULL|"
    "/Recebimento_RESOLVE|NULL|Recebimento|RUDEVEVIZAV|0|2024-03-05 09:00:00";
// Entry 201 of resource 2 keeps its key in chave_caracter, so CHAVE shows "05/03/2024". Its
// JSON_RETORNO and MENSAGEM_RETORNO are NULL.
const std::string kLog201 =
    "201|2|2024-03-05 11:00:00|enviarEscalaAbate (Data Abate)|05/03/2024|Offline|{}|NULL|NULL|0|0|NULL|"
    "/EscalaAbate_RESOLVE|NULL|EscalaAbate|RUDEVEVIZAV|0|2024-03-05 11:00:00";

// The longest inconsistency the demo's accounting entry records.
const std::string kDescricaoLonga = "Histórico padrão 120 sem conta de contrapartida. O lançamento de frete "
                                    "sobre compras de gado exige conta de "
                                    "contrapartida no plano de contas da empresa, parametrizada por filial e "
                                    "por natureza de operação; sem ela o lote "
                                    "contábil do dia não pode ser fechado e os títulos a pagar do "
                                    "transportador ficam sem classificação contábil até "
                                    "que o cadastro seja corrigido pelo setor de contabilidade.";

// The first n characters of a UTF-8 text, as Oracle's SUBSTR counts them.
std::string firstChars(const std::string& s, std::size_t n) {
    // i advances by bytes and count by characters. The loop stops when n characters are counted or
    // the text ends.
    std::size_t i = 0, count = 0;
    while (i < s.size() && count < n) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The length of a character comes from its lead byte: below 0x80 is one byte, below 0xE0
        // two, below 0xF0 three, otherwise four. For "Histórico" and n = 5, the bytes taken are H,
        // i, s, t and the two bytes of 'ó', so i is 6.
        i += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        ++count;
    }
    // If the text ends inside a multi-byte character, i can pass s.size(). substr still stops at
    // the end of the text.
    return s.substr(0, i);
}

// Builds a date value from a day serial, whose serial 0 is 30/12/1899, with the time of day as a
// fraction. day(2024, 3, 5) is midnight, which is what the slaughter-date queries compare against.
kdb::Value day(int y, int m, int d, int hh = 0, int mi = 0, int ss = 0) {
    return kdb::Value::date(serialOf(y, m, d, hh, mi, ss));
}

// ---------------------------------------------------------------------------
// The case table
// ---------------------------------------------------------------------------

struct Step {
    Lines sql; // joined with line breaks, as the library's queries join them
    // Each pair is a bind name, without the colon, and its value. ordem12345 binds the upper-case
    // name to statements written with lower-case markers, so these steps rely on names matching
    // regardless of case.
    Binds binds = {};
    Lines rows = {};            // header, then rows; empty: the rows are not checked
    int error = 0;              // expected ORA code; -1: any error
    std::string errorText = {}; // expected part of the error text
    bool unordered = false;     // no ORDER BY: compare the rows as a set
    int session = 0;            // 1: a second session of the same user
    long long affected = -1;    // rows an INSERT, UPDATE or DELETE must touch
    // Called with the fetched rows, header first, before the rows are compared. For a statement
    // that is not a query it receives an empty list.
    std::function<void(const Lines&)> check = {};
    std::string bindLastError = {}; // binds the previous step's error text under this name
};

struct Case {
    // Also the gtest name of the case, so it must be unique and made of letters, digits and
    // underscores only.
    std::string name;
    // The database user the case runs as. Its password is looked up in testPasswords() when the
    // case connects without the role.
    std::string user;
    std::vector<Step> steps;
    bool role = true;      // enable KERAN_USER first, as the library's own connection does
    std::string skip = {}; // why the engine cannot run this case yet
};

// Found by gtest through argument-dependent lookup, so failure messages show the case's name
// instead of a byte dump of the struct.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// Reads the "YYYY-MM-DD HH:MM:SS" form that fetched dates take in the rows. A text in another form
// adds a failure but does not stop the test.
double parseDate(const std::string& s) {
    int y, mo, d, h, mi, se;
    if (std::sscanf(s.c_str(), "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &se) != 6)
        ADD_FAILURE() << "not a date: " << s;
    return serialOf(y, mo, d, h, mi, se);
}

// Splits on every '|' and keeps empty cells, so n bars give n + 1 cells. "a||b" gives {"a", "",
// "b"}, and an empty row gives one empty cell.
std::vector<std::string> cells(const std::string& row) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t bar = row.find('|'); bar != std::string::npos; bar = row.find('|', start)) {
        out.push_back(row.substr(start, bar - start));
        start = bar + 1;
    }
    out.push_back(row.substr(start));
    return out;
}

// Today's local date at midnight, as a day serial. tm_year counts from 1900 and tm_mon from 0,
// hence the offsets.
double todayLocal() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return serialOf(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

// Day of the week with Sunday = 1 ... Saturday = 7; serial 0 (30/12/1899) was a Saturday.
int weekdaySunday1(double serial) {
    // The second % 7 brings negative serials into 0..6. Serial 7 gives 0 (Saturday), so the
    // function returns 7. Serial 1 (31/12/1899) gives 1 (Sunday), and serial -1 gives 6 (Friday).
    const long long w = (static_cast<long long>(std::floor(serial)) % 7 + 7) % 7; // 0 = Saturday
    return w == 0 ? 7 : static_cast<int>(w);
}

// Checks the row of QDatas against rules instead of fixed values, because its result depends on
// the server's clock when the test runs.
void checkPeriodDates(const Lines& rows) {
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0],
              "HOJE|HOJE_DATETIME_INICIAL|HOJE_DATETIME_FINAL|ONTEM|ESTA_SEMANA_INICIAL|ESTA_SEMANA_FINAL|"
              "SEMANA_PASSADA_INICIAL|SEMANA_PASSADA_FINAL|ESTE_MES_INICIAL|ESTE_MES_FINAL|"
              "MES_PASSADO_INICIAL|MES_PASSADO_FINAL|HORARIO_INICIAL|HORARIO_FINAL");
    auto v = cells(rows[1]);
    ASSERT_EQ(v.size(), 14u);
    const double hoje = parseDate(v[0]), ini = parseDate(v[1]), fim = parseDate(v[2]),
                 ontem = parseDate(v[3]);
    const double semIni = parseDate(v[4]), semFim = parseDate(v[5]), antIni = parseDate(v[6]),
                 antFim = parseDate(v[7]);
    const double mesIni = parseDate(v[8]), mesFim = parseDate(v[9]), mesAntIni = parseDate(v[10]),
                 mesAntFim = parseDate(v[11]);
    // TRUNC(SYSDATE) must have no time part.
    EXPECT_EQ(hoje, std::floor(hoje));
    // Up to one day of difference is allowed between the server's date and the host's local date,
    // to cover a run near midnight or a different time zone.
    EXPECT_LE(std::fabs(hoje - todayLocal()), 1.0);
    // SYSDATE minus and plus one hour are two hours apart. The tolerance is one second, to cover
    // rounding of the printed times.
    EXPECT_NEAR(fim - ini, 2.0 / 24, 1.0 / 86400);
    EXPECT_EQ(ontem, hoje - 1);
    // The week ends on the Saturday strictly after today and starts six days earlier.
    EXPECT_EQ(weekdaySunday1(semFim), 7);
    EXPECT_GT(semFim, hoje);
    EXPECT_LE(semFim, hoje + 7);
    EXPECT_EQ(semIni, semFim - 6);
    EXPECT_EQ(antFim, semFim - 7);
    EXPECT_EQ(antIni, antFim - 6);
    // The month's first day printed as "YYYY-MM-01 00:00:00"; substr(8) keeps "01 00:00:00".
    EXPECT_EQ(v[8].substr(8), "01 00:00:00");
    // The month start must fall in the same year and month as today.
    EXPECT_EQ(v[8].substr(0, 7), v[0].substr(0, 7));
    // The day after ESTE_MES_FINAL must be the 1st, which proves it is the last day of the month.
    EXPECT_EQ(formatDate(mesFim + 1).substr(8, 2), "01");
    EXPECT_EQ(v[9].substr(0, 7), v[0].substr(0, 7));
    // Last month ends on the day before this month starts.
    EXPECT_EQ(mesAntFim, mesIni - 1);
    EXPECT_EQ(v[10].substr(8), "01 00:00:00");
    // Last month's first and last days must share a year and month.
    EXPECT_EQ(formatDate(mesAntIni).substr(0, 7), formatDate(mesAntFim).substr(0, 7));
    // HORARIO_INICIAL must equal the HH:MI of HOJE_DATETIME_INICIAL. substr(11, 5) of "YYYY-MM-DD
    // HH:MM:SS" is "HH:MM".
    EXPECT_EQ(v[12], v[1].substr(11, 5));
    EXPECT_EQ(v[13], v[2].substr(11, 5));
}

// The header "Data" comes from the quoted alias in DataHoraServidor.
void checkServerClock(const Lines& rows) {
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], "Data");
    // SYSDATE carries the time of day while todayLocal() is midnight, so the difference can reach
    // one day. The extra half day covers a time-zone gap.
    EXPECT_LE(std::fabs(parseDate(rows[1]) - todayLocal()), 1.5);
}

// The job's body, blanks included. JobIsCreatedFoundAndDropped expects dba_jobs to keep it
// unchanged as WHAT, and JobBlockRunsTheResource runs it directly as a statement.
const std::string kWhat = " begin     KERAN_MAT.PRC_INTEG_ESTOQUE;     COMMIT;        end;             ";

Binds criarJob(double job, const std::string& interval) {
    // The next date, 2030-01-01 10:00, lies in the future, so a created job is never due while a
    // case runs. The interval is bound as the textual expression the library builds, so an
    // incomplete one such as "(sysdate + (1/24/60) *)" reaches the package and is refused there
    // with ORA-20012.
    return {{"job", job}, {"p_nextDate", day(2030, 1, 1, 10)}, {"p_interval", interval}, {"p_what", kWhat}};
}

// The binds of Q_InsereLog. The return JSON and message are the failure text only when situacao is
// "Falha na Execução"; any other situation gets the success texts. Pending resolution is always 0,
// and the contingency id is bound as given.
Binds insereLog(double recurso, const std::string& identificador, const std::string& chave,
                const std::string& situacao, double contingencia) {
    return {{"p_id_integracao_recurso", recurso},
            {"p_identificador", identificador},
            {"p_chave", chave},
            {"p_situacao", situacao},
            {"p_jsonenvio", "{\r\n  \"data_abate\":\"2024-03-05 00:00:00\"\r\n}"},
            {"p_jsonretorno", situacao == "Falha na Execução" ? "Erro na requisição/EscalaAbatefalhou"
                                                              : "{\"result\":1,\"status\":\"OK\"}"},
            {"p_mensagemretorno",
             situacao == "Falha na Execução" ? "Erro na requisição/EscalaAbatefalhou" : "OK"},
            {"p_resolve_pendencia", 0},
            {"p_id_rudevevizav_contingencia", contingencia}};
}

std::vector<Case> cases() {
    // Upper-case bind name; ordem12346 below uses lower case. Both are bound to statements written
    // either way.
    const Binds ordem12345 = {{"ID_ORDEM_COMPRA_GADO", 12345.0}};
    const Binds ordem12346 = {{"id_ordem_compra_gado", 12346.0}};
    // Midnight of 5 March, matching l.data of the fixture's lots 501 and 502.
    const Binds dia5 = {{"data_abate", day(2024, 3, 5)}};
    const Binds lote501 = {{"id_lote_abate", 501.0}};
    // Ends with "= " so each step appends the resource id and any further clause, as in logSelect
    // + "2 order by id_integracao_log".
    const std::string logSelect =
        "select id_integracao_log, chave, chave_caracter, situacao, resolve_integracao, "
        "id_resolve_integracao, "
        "id_rudevevizav_contingencia from keran_mat.integracao_log where id_integracao_recurso = ";
    const std::string logSelectHeader = "ID_INTEGRACAO_LOG|CHAVE|CHAVE_CARACTER|SITUACAO|RESOLVE_INTEGRACAO|"
                                        "ID_RESOLVE_INTEGRACAO|ID_RUDEVEVIZAV_CONTINGENCIA";
    // The i.* columns of the inconsistency table followed by DESCRICAO, which is DESCRICAO_ERRO
    // cut to 250 characters.
    const std::string inconsistenciaHeader =
        "CODIGO_EMPRESA|DATA|CHAVE|ESPECIE|DOCUMENTO|DESCRICAO_ERRO|DESCRICAO";

    // Each Case is name, user, steps and then optional role and skip. Each Step uses designated
    // initializers, which must follow Step's member order: sql, binds, rows, error, errorText,
    // unordered, session, affected, check, bindLastError. Every case starts from its own copy of
    // the fixture. Keys such as 1001 for the first log entry a case writes therefore depend only
    // on the order of that case's own steps. A session = 1 step opens a second connection of the
    // same user, which does not see the first one's uncommitted rows, as
    // SessionHandOverRowsAreReadOnceAndPrivate and the inconsistency case expect.
    return {
        // Session set-up and shared routines
        {"SessionSetupSwitchesCompany",
         "GESTOR",
         {{.sql = ses::EmpresaAtual, .rows = {"EMPRESA", "1"}},
          {.sql = ses::SetNlsParameters},
          {.sql = ses::SetEmpresa, .binds = {{"empresa", 7.0}}},
          {.sql = ses::EmpresaAtual, .rows = {"EMPRESA", "7"}},
          {.sql = ses::EmpresaAtual, .rows = {"EMPRESA", "1"}, .session = 1}}},
        {"WrongRolePasswordIsRefused", "GESTOR", {{.sql = {ses::SetRole + "ERRADA"}, .error = 1979}}, false},
        {"PackagesNeedTheRole",
         "GESTOR",
         {{.sql = {"BEGIN KERAN_MAT.PKG_INTEGRACAO_RECURSO.DROP_JOB_INTEGRACAO_RECURSO(1); END;"},
           .error = 6550}},
         false},
        {"ServerClock", "GESTOR", {{.sql = ses::DataHoraServidor, .check = checkServerClock}}},
        {"CompanyName",
         "GESTOR",
         {{.sql = ses::NomeEmpresa,
           .binds = {{"empresa", 2.0}},
           .rows = {"NOME", "Frigorífico Bom Pasto S.A."}},
          {.sql = ses::NomeEmpresa, .binds = {{"empresa", 9.0}}, .rows = {"NOME"}}}},
        {"CompanyLogoFollowsSessionCompany",
         "GESTOR",
         {{.sql = ses::LogotipoEmpresa, .rows = {"LOGOTIPO", "blob:6"}},
          {.sql = ses::SetEmpresa, .binds = {{"empresa", 2.0}}},
          {.sql = ses::LogotipoEmpresa, .rows = {"LOGOTIPO", "NULL"}}}},
        {"FieldLookupBindsTheKeyAsText",
         "GESTOR",
         {{.sql = ses::BuscaValorCampo("KERAN_MAT.INTEGRACAO_API", "NOME", "ID_INTEGRACAO_API", ""),
           .binds = {{"1", "2"}},
           .rows = {"NOME", "KERAN_ERP"}},
          {.sql = ses::BuscaValorCampo("KERAN_MAT.INTEGRACAO_API", "NOME", "ID_INTEGRACAO_API", ""),
           .binds = {{"1", "9"}},
           .rows = {"NOME"}}}},
        {"SessionHandOverRowsAreReadOnceAndPrivate",
         "GESTOR",
         {{.sql =
               {"insert into keran.keran_session (name, c_value, n_value) values ('*BDE*LANGUAGE', '2', 2)"}},
          {.sql = {"insert into keran.keran_session (name, c_value, n_value) values ('*BDE*DEFAULT COMPANY', "
                   "'7', 1)"}},
          {.sql = {"insert into keran.keran_session (name, c_value, n_value) values ('XBDE*OUTRO', 'x', 0)"}},
          {.sql = ses::LeParametrosSessao, .rows = {"NAME|C_VALUE|N_VALUE|D_VALUE"}, .session = 1},
          {.sql = ses::LeParametrosSessao,
           .rows = {"NAME|C_VALUE|N_VALUE|D_VALUE", "*BDE*DEFAULT COMPANY|7|1|NULL",
                    "*BDE*LANGUAGE|2|2|NULL"}},
          {.sql = ses::ApagaParametrosSessao, .affected = 2},
          {.sql = ses::LeParametrosSessao, .rows = {"NAME|C_VALUE|N_VALUE|D_VALUE"}},
          {.sql = {"select count(*) n from keran.keran_session"}, .rows = {"N", "1"}}}},

        // Permission flags of the browse form
        {"PermissionsOfAUserWithoutRow",
         "GESTOR",
         {{.sql = kPermissoes, .rows = {"NO_INSERT|NO_UPDATE|NO_DELETE", "0|0|0"}}}},
        {"PermissionsOfAUserWithoutUpdate",
         "AUDITOR",
         {{.sql = kPermissoes, .rows = {"NO_INSERT|NO_UPDATE|NO_DELETE", "0|1|0"}}}},
        {"PermissionsOfAUserWithoutInsertOrDelete",
         "OPERADOR",
         {{.sql = kPermissoes, .rows = {"NO_INSERT|NO_UPDATE|NO_DELETE", "1|0|1"}}}},
        {"EmptyFilterCriteria",
         "GESTOR",
         {{.sql = kCriterio, .rows = {"CONECTOR|CAMPO|OPERADOR|VALOR1|VALOR2"}}}},

        // Console
        {"ConsoleListsEveryVisibleResource",
         "GESTOR",
         {{.sql = mainTableTodas(),
           .rows = {kMainHeader, kMain1, kMain2, kMain3, main4("1"), main5("1"), main6("1")}}}},
        {"ConsoleListsOneApi",
         "GESTOR",
         {{.sql = kMainTable,
           .binds = {{"ID_INTEGRACAO_API", 1.0}},
           .rows = {kMainHeader, kMain1, kMain2, kMain3}}}},
        {"ConsoleOfAUserWhoSeesOneApi",
         "OPERADOR",
         {{.sql = mainTableTodas(), .rows = {kMainHeader, main4("0"), main5("0"), main6("0")}}}},
        {"ApiFilterList",
         "GESTOR",
         {{.sql = kQFiltro, .rows = {"ID_INTEGRACAO_API|NOME", "0|Todas", "1|RUDEVEVIZAV", "2|KERAN_ERP"}}}},
        {"ApiFilterListOfAUserWhoSeesOneApi",
         "OPERADOR",
         {{.sql = kQFiltro, .rows = {"ID_INTEGRACAO_API|NOME", "0|Todas", "2|KERAN_ERP"}}}},
        {"AdministratorCount", "GESTOR", {{.sql = kVerificaAdmin, .rows = {"API", "2"}}}},
        {"AdministratorCountOfANonAdministrator",
         "OPERADOR",
         {{.sql = kVerificaAdmin, .rows = {"API", "0"}}}},
        {"LogEntriesBlockDeletion",
         "GESTOR",
         {{.sql = con::RecursoTemLog("1"), .rows = {"1", "1", "1", "1"}},
          {.sql = con::RecursoTemLog("6"), .rows = {"1"}}}},
        {"NewResourceGetsItsKeyFromTheDatabase",
         "GESTOR",
         {{.sql = kUpdInsert,
           .binds = {{"ID_INTEGRACAO_RECURSO", kdb::Value()},
                     {"ID_INTEGRACAO_API", 2.0},
                     {"NOME_RECURSO", "Novo Recurso"},
                     {"STORED_PROCEDURE", "KERAN_MAT.PRC_INTEG_PRECOS"},
                     {"FORMA_CONSUMO", "P"},
                     {"METODO", "D"},
                     {"FREQUENCIA", 0.0},
                     {"ID_JOB", kdb::Value()},
                     {"PONTEIRO_INTEGRACAO", kdb::Value()},
                     {"ULTIMA_MENSAGEM", kdb::Value()},
                     {"RESOLVE_AUTOMATICO", 1.0},
                     {"CARGA_INICIAL", 0.0},
                     {"GRAVAR_LOG_SUBITEM", 0.0}},
           .affected = 1},
          {.sql = {"select id_integracao_recurso, nome_recurso, frequencia from keran_mat.integracao_recurso "
                   "where id_integracao_api = 2 order by 1"},
           .rows = {"ID_INTEGRACAO_RECURSO|NOME_RECURSO|FREQUENCIA", "4|Saldo Almoxarifado|2.5",
                    "5|Cadastro de Clientes|NULL", "6|Notas Fiscais|NULL", "7|Novo Recurso|0"}},
          {.sql = kUpdModify,
           .binds = {{"ID_INTEGRACAO_RECURSO", 7.0},
                     {"ID_INTEGRACAO_API", 2.0},
                     {"NOME_RECURSO", "Recurso Alterado"},
                     {"FORMA_CONSUMO", "P"},
                     {"METODO", "T"},
                     {"STORED_PROCEDURE", "KERAN_MAT.PRC_INTEG_PRECOS"},
                     {"FREQUENCIA", 2.5},
                     {"ID_JOB", 8.0},
                     {"PONTEIRO_INTEGRACAO", "05/03/2024 10:20:30"},
                     {"ULTIMA_MENSAGEM", "ok"},
                     {"RESOLVE_AUTOMATICO", 0.0},
                     {"CARGA_INICIAL", 1.0},
                     {"GRAVAR_LOG_SUBITEM", 1.0},
                     {"OLD_ID_INTEGRACAO_RECURSO", 7.0}},
           .affected = 1},
          {.sql = {"select nome_recurso, metodo, frequencia, id_job, ponteiro_integracao, ultima_mensagem, "
                   "resolve_automatico, carga_inicial, gravar_log_subitem from keran_mat.integracao_recurso "
                   "where id_integracao_recurso = 7"},
           .rows = {"NOME_RECURSO|METODO|FREQUENCIA|ID_JOB|PONTEIRO_INTEGRACAO|ULTIMA_MENSAGEM|RESOLVE_"
                    "AUTOMATICO|"
                    "CARGA_INICIAL|GRAVAR_LOG_SUBITEM",
                    "Recurso Alterado|T|2.5|8|05/03/2024 10:20:30|ok|0|1|1"}},
          {.sql = kUpdDelete, .binds = {{"OLD_ID_INTEGRACAO_RECURSO", 7.0}}, .affected = 1},
          {.sql = kUpdDelete, .binds = {{"OLD_ID_INTEGRACAO_RECURSO", 7.0}}, .affected = 0}}},
        {"ResourceWithoutNameIsRefused",
         "GESTOR",
         {{.sql = kUpdInsert,
           .binds = {{"ID_INTEGRACAO_RECURSO", kdb::Value()},
                     {"ID_INTEGRACAO_API", 2.0},
                     {"NOME_RECURSO", kdb::Value()},
                     {"STORED_PROCEDURE", "X"},
                     {"FORMA_CONSUMO", "P"},
                     {"METODO", "D"},
                     {"FREQUENCIA", 0.0},
                     {"ID_JOB", kdb::Value()},
                     {"PONTEIRO_INTEGRACAO", kdb::Value()},
                     {"ULTIMA_MENSAGEM", kdb::Value()},
                     {"RESOLVE_AUTOMATICO", 1.0},
                     {"CARGA_INICIAL", 0.0},
                     {"GRAVAR_LOG_SUBITEM", 0.0}},
           .error = 1400},
          {.sql = {"select count(*) n from keran_mat.integracao_recurso"}, .rows = {"N", "6"}}}},

        // Job scheduling
        {"JobIsCreatedFoundAndDropped",
         "GESTOR",
         {{.sql = kMaiorJob, .rows = {"MAIOR_JOB", "NULL"}},
          {.sql = kCriar, .binds = criarJob(1, "(sysdate + (1/24/60) *2.5)")},
          {.sql = {"select job, next_date, broken, interval, what from dba_jobs"},
           .rows = {"JOB|NEXT_DATE|BROKEN|INTERVAL|WHAT",
                    "1|2030-01-01 10:00:00|N|(sysdate + (1/24/60) *2.5)|" + kWhat}},
          {.sql = jobExists("1"), .rows = {"QTDE", "1"}},
          {.sql = kMaiorJob, .rows = {"MAIOR_JOB", "1"}},
          {.sql = {"update keran_mat.integracao_recurso set id_job = 1 where id_integracao_recurso = 4"},
           .affected = 1},
          {.sql = kMainTable,
           .binds = {{"ID_INTEGRACAO_API", 2.0}},
           .rows = {kMainHeader, main4("1", "1", "2030-01-01 10:00:00"), main5("1"), main6("1")}},
          {.sql = {"BEGIN DBMS_JOB.BROKEN(1, TRUE); END;"}},
          {.sql = kMainTable,
           .binds = {{"ID_INTEGRACAO_API", 2.0}},
           .rows = {kMainHeader, main4("1", "1", "2030-01-01 10:00:00", "Y"), main5("1"), main6("1")}},
          {.sql = jobExistsOnDelete("1"), .rows = {"1", "1"}},
          {.sql = con::DropJob("1")},
          {.sql = jobExists("1"), .rows = {"QTDE"}},
          {.sql = kMaiorJob, .rows = {"MAIOR_JOB", "NULL"}}}},
        {"JobBlockRunsTheResource",
         "GESTOR",
         {{.sql = {kWhat}},
          {.sql = {"select l.id_integracao_log, l.id_integracao_recurso, l.situacao, "
                   "count(i.id_integracao_log_item) itens "
                   "from keran_mat.integracao_log l, keran_mat.integracao_log_item i "
                   "where i.id_integracao_log = l.id_integracao_log and l.id_integracao_log = 1001 "
                   "group by l.id_integracao_log, l.id_integracao_recurso, l.situacao"},
           .rows = {"ID_INTEGRACAO_LOG|ID_INTEGRACAO_RECURSO|SITUACAO|ITENS", "1001|4|Executada|2"}},
          {.sql = {"select length(ponteiro_integracao) n, substr(ultima_mensagem, 1, 30) m "
                   "from keran_mat.integracao_recurso where id_integracao_recurso = 4"},
           .rows = {"N|M", "19|Saldos de estoque enviados em "}}}},
        {"JobNumberInUseIsRefused",
         "GESTOR",
         {{.sql = kCriar, .binds = criarJob(3, "(sysdate + (1/24/60) *5)")},
          {.sql = kCriar, .binds = criarJob(3, "(sysdate + (1/24/60) *5)"), .error = 1},
          {.sql = {"select count(*) n from dba_jobs"}, .rows = {"N", "1"}}}},
        {"JobWithoutFrequencyIsRefused",
         "GESTOR",
         {{.sql = kCriar, .binds = criarJob(2, "(sysdate + (1/24/60) *)"), .error = 20012},
          {.sql = kMaiorJob, .rows = {"MAIOR_JOB", "NULL"}}}},

        // Manual execution, initial load, re-execution
        {"OnDemandProcedureRuns",
         "GESTOR",
         {{.sql = con::Executa("KERAN_MAT.PRC_INTEG_CLIENTES(5, 'N')")},
          {.sql =
               {"select id_integracao_recurso, identificador, situacao, resolve_integracao, "
                "substr(ultima_mensagem, 1, 31) inicio from keran_mat.integracao_log, "
                "(select ultima_mensagem from keran_mat.integracao_recurso where id_integracao_recurso = 5) "
                "where id_integracao_log = 1001"},
           .rows = {"ID_INTEGRACAO_RECURSO|IDENTIFICADOR|SITUACAO|RESOLVE_INTEGRACAO|INICIO",
                    "5|PRC_INTEG_CLIENTES (Carga)|Executada|0|Clientes alterados enviados em "}}}},
        {"InitialLoadRunsTheProcedureWithItsResource",
         "GESTOR",
         {{.sql = con::CargaInicial(con::CargaInicialPrimeiraVez, "KERAN_MAT.PRC_INTEG_CLIENTES"),
           .binds = {{"ID", 5.0}, {"INICIAL", "S"}}},
          {.sql = con::CargaInicial(con::CargaInicialDeNovo, "KERAN_MAT.PRC_INTEG_CLIENTES"),
           .binds = {{"ID", 5.0}, {"INICIAL", "S"}}},
          {.sql = {"select count(*) n, min(substr(mensagem_retorno, 1, 13)) inicio from "
                   "keran_mat.integracao_log "
                   "where id_integracao_recurso = 5"},
           .rows = {"N|INICIO", "2|Carga inicial"}},
          {.sql = {"select length(ponteiro_integracao) n from keran_mat.integracao_recurso where "
                   "id_integracao_recurso = 5"},
           .rows = {"N", "19"}}}},
        {"InitialLoadWithoutProcedureNameFails",
         "GESTOR",
         {{.sql = con::CargaInicial(con::CargaInicialPrimeiraVez, ""),
           .binds = {{"ID", 6.0}, {"INICIAL", "S"}},
           .error = -1}}},
        {"FailingProcedureReportsItsMessage",
         "GESTOR",
         {{.sql = con::Executa("KERAN_MAT.PRC_INTEG_NFE"),
           .error = 20110,
           .errorText = "ORA-20110: Serviço de notas fiscais indisponível no momento."},
          {.sql = kMensagemErro,
           .rows = {"MENSAGEM", "Serviço de notas fiscais indisponível no momento."},
           .bindLastError = "1"}}},
        {"ResolveProcedureSettlesASubItem",
         "GESTOR",
         {{.sql = lv::BlocoResolve("KERAN_MAT.PRC_INTEG_ESTOQUE_RESOLVE", "12")},
          {.sql = {"select id_integracao_log_item, situacao, mensagem_retorno, resolve_integracao "
                   "from keran_mat.integracao_log_item order by 1"},
           .rows = {"ID_INTEGRACAO_LOG_ITEM|SITUACAO|MENSAGEM_RETORNO|RESOLVE_INTEGRACAO",
                    "11|Executada|Success|0", "12|Resolvido|Success|0"}},
          {.sql = lv::BlocoResolve("KERAN_MAT.PRC_INTEG_ESTOQUE_RESOLVE", "99"), .error = 20101}}},
        {"ResolveProcedureSettlesAnEntry",
         "GESTOR",
         {{.sql = lv::BlocoResolve("KERAN_MAT.PRC_INTEG_NFE_RESOLVE", "101")},
          {.sql = {logSelect + "1 order by id_integracao_log"},
           .rows = {logSelectHeader, "101|12345|NULL|Falha na Execução|0|1001|0",
                    "102|12345|NULL|Executada|0|NULL|NULL", "103|12345|NULL|Executada|0|NULL|0",
                    "1001|12345|NULL|Resolvido|0|NULL|0"}}}},
        {"ResolveOfACloudEntryFailsInTheDatabase",
         "GESTOR",
         {{.sql = lv::BlocoResolve("/Recebimento_RESOLVE", "101"), .error = -1}}},

        // Log viewer
        {"LogOfAPeriodNewestFirst",
         "GESTOR",
         {{.sql = kQ_Log,
           .binds = {{"id_integracao_recurso", 1.0},
                     {"data_ini", day(2024, 3, 5)},
                     {"data_fim", day(2024, 3, 5, 23, 59)}},
           .rows = {kLogHeader, kLog102, kLog101}},
          {.sql = kQ_Log,
           .binds = {{"id_integracao_recurso", 1.0},
                     {"data_ini", day(2024, 3, 5, 9)},
                     {"data_fim", day(2024, 3, 5, 10)}},
           .rows = {kLogHeader, kLog102, kLog101}},
          {.sql = kQ_Log,
           .binds = {{"id_integracao_recurso", 1.0},
                     {"data_ini", day(2024, 3, 5, 9, 0, 1)},
                     {"data_fim", day(2024, 3, 5, 9, 59)}},
           .rows = {kLogHeader}},
          {.sql = kQ_Log,
           .binds = {{"id_integracao_recurso", 2.0},
                     {"data_ini", day(2024, 3, 5)},
                     {"data_fim", day(2024, 3, 6)}},
           .rows = {kLogHeader, kLog201}}}},
        {"LogSubItems",
         "GESTOR",
         {{.sql = kQ_Log_Item,
           .binds = {{"id_integracao_log", 401.0}},
           .rows = {"SELECIONADO|ID_INTEGRACAO_LOG_ITEM|ID_INTEGRACAO_LOG|CHAVE|SITUACAO|ARQUIVO_ENVIO|"
                    "ARQUIVO_RETORNO|"
                    "MENSAGEM_RETORNO|RESOLVE_INTEGRACAO|DATA_CRIACAO|STORED_PROCEDURE",
                    "0|11|401|1001|Executada|{\"produto\":1001}|{\"result\":1}|Success|0|2024-03-05 12:00:00|"
                    "KERAN_MAT.PRC_INTEG_ESTOQUE_RESOLVE",
                    "0|12|401|1002|Falha na Execução|{\"produto\":1002}|{\"result\":0}|Produto sem unidade "
                    "de medida|1|"
                    "2024-03-05 12:00:00|KERAN_MAT.PRC_INTEG_ESTOQUE_RESOLVE"},
           .unordered = true}}},
        {"PeriodDates",
         "GESTOR",
         {{.sql = ses::SetNlsParameters}, {.sql = kQ_Datas, .check = checkPeriodDates}}},

        // Cloud API client
        {"CloudApiSettings",
         "GESTOR",
         {{.sql = kSettings,
           .rows = {"HOST|PORTA|USUARIO|SENHA", "http://127.0.0.1|18080|keran|senha-de-teste"}}}},
        {"CloudResourceLookup",
         "GESTOR",
         {{.sql = kBuscaRecurso,
           .binds = {{"NOME_RECURSO", "EscalaAbate"}},
           .rows = {"ID_INTEGRACAO_RECURSO|ID_INTEGRACAO_API|NOME_RECURSO|STORED_PROCEDURE",
                    "2|1|EscalaAbate|/EscalaAbate"}},
          {.sql = kBuscaRecurso,
           .binds = {{"NOME_RECURSO", "escalaabate"}},
           .rows = {"ID_INTEGRACAO_RECURSO|ID_INTEGRACAO_API|NOME_RECURSO|STORED_PROCEDURE"}},
          {.sql = kBuscaApi, .rows = {"ID_INTEGRACAO_API", "1"}}}},
        {"ReceiptDocument",
         "GESTOR",
         {{.sql = kQ_recebimento_gado,
           .binds = ordem12345,
           .rows =
               {"ID_RECEBIMENTO_GADO|DATA_EMISSAO|CONFERENTE|ID_PROPRIEDADE_RURAL|ID_ORDEM_COMPRA_GADO|"
                "ID_ENTIDADE_PROPRIETARIO|OBSERVACAO|ID_PESAGEM_GADO|MEIO_TRANSPORTE|PECUARISTA_PRINCIPAL|"
                "KM_RECEBIMENTO|KM_NEGOCIADO|DATA_EMBARQUE|DATA_CHEGADA|PLACA_CAMINHAO|VALOR_FRETE|"
                "KM_NEGOCIADO_TERRA|TEMPO_VIAGEM|CABECAS_NEGOCIADA|UF_PLACA|USUARIO_FECHAMENTO|DATA_"
                "FECHAMENTO|"
                "ID_ORDEM_COMPRA_INTEGRACAO|DATA_ABATE",
                "7001|2024-03-04 00:00:00|João Batista|3307|12345|40211|NULL|8001|Rodoviário|Antônio "
                "Ferreira|"
                "212|205|2024-03-03 20:00:00|2024-03-04 05:30:00|QAZ4F21|2870.4|38|9.5|48|MS|GESTOR|"
                "2024-03-04 07:00:00|987|2024-03-05 00:00:00"}},
          {.sql = kQ_recebimento_gado_item,
           .binds = ordem12345,
           .rows = {"ID_ITEM_RECEBIMENTO_GADO|ID_ESPECIE_GADO|ID_RECEBIMENTO_GADO|QUANTIDADE|ID_RACA",
                    "7101|1|7001|30|2", "7102|2|7001|18|NULL"},
           .unordered = true},
          {.sql = kQ_recebimento_curral,
           .binds = ordem12345,
           .rows = {"ID_LOTE_ABATE_CURRAL|ID_LOTE_ABATE|QUANTIDADE|NUMERO_CURRAL|OBSERVACAO|ID_ITEM_"
                    "RECEBIMENTO_GADO|"
                    "SITUACAO|QUANTIDADE_MORTO|QUANTIDADE_REJEITADO|RASTREADO|QUANTIDADE_EMERGENCIA",
                    "9101|501|30|12|NULL|7101|F|0|1|S|0", "9102|502|18|14|Vacas de descarte|7102|A|1|0|S|1"},
           .unordered = true},
          {.sql = kQ_recebimento_balancao,
           .binds = ordem12345,
           .rows =
               {"ID_PESAGEM_GADO|DATA_ENTRADA|DATA_SAIDA|PLACA_CAMINHAO|PESO_ENTRADA|PESO_SAIDA|PESO_LIQUIDO|"
                "USUARIO_PESAGEM|OBSERVACAO",
                "8001|2024-03-04 05:30:00|2024-03-04 06:15:00|QAZ4F21|41230|16310|24920|BALANCA01|NULL"}},
          {.sql = kQ_recebimento_nota_produtor,
           .binds = ordem12345,
           .rows = {"ID_NOTA_FISCAL_PRODUTOR|ID_ORDEM_COMPRA_GADO|NUMERO_NOTA|SERIE|DATA_EMISSAO|CPF_CNPJ_"
                    "PRODUTOR|"
                    "INSCRICAO_ESTADUAL|QUANTIDADE_CABECAS|VALOR_TOTAL|CHAVE_ACESSO",
                    "8501|12345|10452|1|2024-03-03 00:00:00|123.456.789-09|NULL|30|187500|NULL"}},
          {.sql = kQ_recebimento_nota_produtor_item,
           .binds = ordem12345,
           .rows = {"ID_ITEM_NOTA_FISCAL_PRODUTOR|ID_NOTA_FISCAL_PRODUTOR|ID_ESPECIE_GADO|QUANTIDADE|PESO|"
                    "VALOR_UNITARIO|VALOR_TOTAL",
                    "8511|8501|1|30|15550|6250|187500"}},
          {.sql = kQ_recebimento_cnpj, .binds = ordem12345, .rows = {"CNPJ", "12345678000190"}},
          {.sql = kQ_OrdemCompraGado, .binds = ordem12345, .rows = {"ID_ORDEM_COMPRA_INTEGRACAO", "987"}}}},
        {"ReceiptWithoutInvoices",
         "GESTOR",
         {{.sql = kQ_recebimento_nota_produtor,
           .binds = ordem12346,
           .rows = {"ID_NOTA_FISCAL_PRODUTOR|ID_ORDEM_COMPRA_GADO|NUMERO_NOTA|SERIE|DATA_EMISSAO|CPF_CNPJ_"
                    "PRODUTOR|"
                    "INSCRICAO_ESTADUAL|QUANTIDADE_CABECAS|VALOR_TOTAL|CHAVE_ACESSO"}},
          {.sql = kQ_recebimento_nota_produtor_item,
           .binds = ordem12346,
           .rows = {"ID_ITEM_NOTA_FISCAL_PRODUTOR|ID_NOTA_FISCAL_PRODUTOR|ID_ESPECIE_GADO|QUANTIDADE|PESO|"
                    "VALOR_UNITARIO|VALOR_TOTAL"}},
          {.sql = kQ_OrdemCompraGado, .binds = ordem12346, .rows = {"ID_ORDEM_COMPRA_INTEGRACAO", "NULL"}},
          {.sql = kQ_recebimento_cnpj, .binds = ordem12346, .rows = {"CNPJ", "98765432000110"}}}},
        {"SlaughterScheduleDocument",
         "GESTOR",
         {{.sql = kQ_lote_abate,
           .binds = dia5,
           .rows = {"ID_ORDEM_COMPRA_INTEGRACAO|ID_LOTE_ABATE|DATA|SEQUENCIA|NUMERO_LOTE|ID_ORDEM_COMPRA_"
                    "GADO|INTEGRAL|"
                    "SITUACAO_LOTE|RASTREADO|HABILITADO_UE|QTDE_GRAXA_BOI|QTDE_GRAXA_VACA|DATA_FECHAMENTO|"
                    "USUARIO_FECHAMENTO",
                    "987|501|2024-03-05 00:00:00|1|501/1|12345|S|F|S|S|4|0|2024-03-05 09:00:00|GESTOR",
                    "987|502|2024-03-05 00:00:00|2|502/1|12345|S|A|S|N|0|3|NULL|NULL"},
           .unordered = true},
          {.sql = kQ_lote_abate_curral,
           .binds = dia5,
           .rows = {"ID_LOTE_ABATE_CURRAL|ID_LOTE_ABATE|ID_ITEM_RECEBIMENTO_GADO|NUMERO_CURRAL|QUANTIDADE|"
                    "QUANTIDADE_MORTO|QUANTIDADE_REJEITADO|QUANTIDADE_EMERGENCIA|SITUACAO",
                    "9101|501|7101|12|30|0|1|0|F", "9102|502|7102|14|18|1|0|1|A"},
           .unordered = true}}},
        {"CarcassWeighingDocument",
         "GESTOR",
         {{.sql = kQ_carcaca_pesagem,
           .binds = lote501,
           .rows = {"ID_CARCACA_PESAGEM|ID_CLASSIFICACAO_PESAGEM|CARCACA1|CARCACA2|PESO1|PESO2|ID_QUALIDADE_"
                    "CARCACA|"
                    "ID_TIPIFICACAO_GADO|ID_LOTE_ABATE|ID_ESPECIE_GADO|ID_TIPIFICACAO_CARCACA|ID_ENDERECO_"
                    "ALMOXARIFADO|"
                    "ORIGEM|MODIFICADO|TARA|ID_OCORRENCIA_ABATE|NOME_TERMINAL",
                    "100001|1|1|2|140.5|139|1|2|501|1|3|120|B|N|2.5|NULL|PESAGEM-01",
                    "100002|1|3|4|151|150.25|1|2|501|1|3|120|B|S|2.5|7|PESAGEM-01"},
           .unordered = true},
          {.sql = kQ_carcaca_pesagem_lote,
           .binds = lote501,
           .rows = {"ID_ORDEM_COMPRA_INTEGRACAO|ID_LOTE_ABATE|DATA_ENCERRAMENTO|USUARIO_ENCERRAMENTO",
                    "987|501|2024-03-05 09:30:00|GESTOR"}},
          {.sql = kQ_carcaca_pesagem_lote,
           .binds = {{"id_lote_abate", 503.0}},
           .rows = {"ID_ORDEM_COMPRA_INTEGRACAO|ID_LOTE_ABATE|DATA_ENCERRAMENTO|USUARIO_ENCERRAMENTO"}},
          {.sql = kQ_lote_abate_cnpj, .binds = lote501, .rows = {"CNPJ", "12345678000190"}},
          {.sql = kQ_lote_abate_cnpj,
           .binds = {{"id_lote_abate", 504.0}},
           .rows = {"CNPJ", "98765432000110"}}}},
        {"ProductionLineOfADay",
         "GESTOR",
         {{.sql = kQ_LinhaProducao,
           .binds = dia5,
           .rows = {"UTILIZA_INTEG_API_QUORVALE|MODO_OPERACAO_INTEGRACAO|ID_LINHA_PRODUCAO", "1|0|1"}},
          {.sql = kQ_LinhaProducao,
           .binds = {{"data_abate", day(2024, 3, 6)}},
           .rows = {"UTILIZA_INTEG_API_QUORVALE|MODO_OPERACAO_INTEGRACAO|ID_LINHA_PRODUCAO", "1|1|3"}},
          {.sql = kQ_LinhaProducao,
           .binds = {{"data_abate", day(2024, 3, 7)}},
           .rows = {"UTILIZA_INTEG_API_QUORVALE|MODO_OPERACAO_INTEGRACAO|ID_LINHA_PRODUCAO",
                    "NULL|NULL|NULL"}}}},
        {"ProductionLineOfAnOrder",
         "GESTOR",
         {{.sql = kQ_LinhaProducaoOrdemCompra,
           .binds = ordem12345,
           .rows = {"UTILIZA_INTEG_API_QUORVALE|MODO_OPERACAO_INTEGRACAO|ID_LINHA_PRODUCAO|ID_ORDEM_COMPRA_"
                    "INTEGRACAO",
                    "1|0|1|987"}},
          {.sql = kQ_LinhaProducaoOrdemCompra,
           .binds = ordem12346,
           .rows = {"UTILIZA_INTEG_API_QUORVALE|MODO_OPERACAO_INTEGRACAO|ID_LINHA_PRODUCAO|ID_ORDEM_COMPRA_"
                    "INTEGRACAO",
                    "1|1|3|NULL"}}}},
        {"OpenContingencyOfALine",
         "GESTOR",
         {{.sql = kQ_RudeveviZav_Contingencia,
           .binds = {{"id_linha_producao", 3}},
           .rows = {"ID_RUDEVEVIZAV_CONTINGENCIA", "4"}},
          {.sql = kQ_RudeveviZav_Contingencia,
           .binds = {{"id_linha_producao", 1}},
           .rows = {"ID_RUDEVEVIZAV_CONTINGENCIA", "NULL"}}}},
        {"LogWriteMarksAndSettlesFailures",
         "GESTOR",
         {{.sql = kQ_InsereLog,
           .binds = insereLog(2, "enviarEscalaAbate (Data Abate)", "05/03/2024", "Falha na Execução", 4)},
          {.sql = {logSelect + "2 order by id_integracao_log"},
           .rows = {logSelectHeader, "201|NULL|05/03/2024|Offline|0|NULL|4",
                    "1001|NULL|05/03/2024|Falha na Execução|1|NULL|4"}},
          {.sql = kQ_InsereLog,
           .binds = insereLog(2, "enviarEscalaAbate (Data Abate)", "06/03/2024", "Resolvido", 4)},
          {.sql = kQ_InsereLog,
           .binds = insereLog(2, "excluirEscalaAbate (Data Abate)", "05/03/2024", "Executada", 0)},
          {.sql = kQ_InsereLog,
           .binds = insereLog(2, "enviarEscalaAbate (Data Abate)", "05/03/2024", "Offline", 0)},
          {.sql = {logSelect + "2 order by id_integracao_log"},
           .rows = {logSelectHeader, "201|NULL|05/03/2024|Offline|0|NULL|4",
                    "1001|NULL|05/03/2024|Falha na Execução|1|NULL|4",
                    "1002|NULL|06/03/2024|Resolvido|0|NULL|4", "1003|NULL|05/03/2024|Executada|0|NULL|0",
                    "1004|NULL|05/03/2024|Offline|0|NULL|0"}},
          {.sql = kQ_InsereLog,
           .binds = insereLog(2, "enviarEscalaAbate (Data Abate)", "05/03/2024", "Resolvido", 4)},
          {.sql = {logSelect + "2 and id_integracao_log in (1001, 1005) order by id_integracao_log"},
           .rows = {logSelectHeader, "1001|NULL|05/03/2024|Falha na Execução|0|1005|4",
                    "1005|NULL|05/03/2024|Resolvido|0|NULL|4"}},
          {.sql = {"select count(*) n from keran_mat.integracao_log where id_integracao_log = 1005 "
                   "and timestamp_log = data_criacao_log and data_criacao_log > sysdate - 1/24"},
           .rows = {"N", "1"}},
          {.sql = kQ_InsereLog,
           .binds = insereLog(1, "enviarRecebimento (Ordem Compra Gado)", "12345", "Executada", 0)},
          {.sql = {logSelect + "1 order by id_integracao_log"},
           .rows = {logSelectHeader, "101|12345|NULL|Falha na Execução|0|1006|0",
                    "102|12345|NULL|Executada|0|NULL|NULL", "103|12345|NULL|Executada|0|NULL|0",
                    "1006|12345|NULL|Executada|0|NULL|0"}}}},
        {"LoggedEntryForResolution",
         "GESTOR",
         {{.sql = kQ_log_integracao,
           .binds = {{"id_integracao_log", 101.0}},
           .rows = {"IDENTIFICADOR|NOMEAPI|CHAVE|ID_RUDEVEVIZAV_CONTINGENCIA",
                    "enviarRecebimento (Ordem Compra Gado)|RUDEVEVIZAV|12345|0"}},
          {.sql = kQ_log_integracao,
           .binds = {{"id_integracao_log", 201.0}},
           .rows = {"IDENTIFICADOR|NOMEAPI|CHAVE|ID_RUDEVEVIZAV_CONTINGENCIA",
                    "enviarEscalaAbate (Data Abate)|RUDEVEVIZAV|05/03/2024|4"}},
          {.sql = kQ_log_integracao,
           .binds = {{"id_integracao_log", 999.0}},
           .rows = {"IDENTIFICADOR|NOMEAPI|CHAVE|ID_RUDEVEVIZAV_CONTINGENCIA"}}}},

        // Lookup dialogs
        {"ApiLookupOfTheEditor",
         "GESTOR",
         {{.sql = kLookupApi, .rows = {"Código|API", "1|RUDEVEVIZAV", "2|KERAN_ERP"}, .unordered = true},
          {.sql = wrapped(kLookupApiEnvolvida),
           .rows = {"Código|API", "1|RUDEVEVIZAV", "2|KERAN_ERP"},
           .unordered = true},
          {.sql = wrapped(kLookupApiEnvolvida, {"WHERE UPPER(\"API\") LIKE '%RUDE%'"}, {"ORDER BY \"API\""}),
           .rows = {"Código|API", "1|RUDEVEVIZAV"}},
          {.sql = wrapped(kLookupApiEnvolvida, {"WHERE \"API\" LIKE '%rude%'"}), .rows = {"Código|API"}},
          {.sql = wrapped(kLookupApiEnvolvida, {}, {"ORDER BY \"API\""}),
           .rows = {"Código|API", "2|KERAN_ERP", "1|RUDEVEVIZAV"}},
          {.sql = wrapped(ft::PesquisaRelatorioEnvolvida(kLookupApi[0]),
                          {"WHERE UPPER(\"API\") LIKE '%KERAN%'"}, {""}),
           .rows = {"Código|API", "2|KERAN_ERP"}},
          {.sql = {"SELECT * FROM (" + kLookupApi[0] + ") order by \"Código\" DESC /* ORDER DESC */"},
           .rows = {"Código|API", "2|KERAN_ERP", "1|RUDEVEVIZAV"}}}},
        {"ApiLookupOfANonAdministrator", "OPERADOR", {{.sql = kLookupApi, .rows = {"Código|API"}}}},

        // Error dialog and accounting inconsistencies
        {"ErrorMessagesForTheUser",
         "GESTOR",
         {{.sql = kMensagemErro,
           .binds = {{"1", "ORA-20001: Recurso inválido\nORA-06512: at line 3"}},
           .rows = {"MENSAGEM", "Recurso inválido"}},
          {.sql = kMensagemErro,
           .binds = {{"1", "ORA-20300: CTB_ONLINE - x"}},
           .rows = {"MENSAGEM", "CTB_ONLINE - x"}},
          {.sql = kMensagemErro,
           .binds = {{"1", "ORA-00001: unique constraint (KERAN_MAT.UX_INTEGRACAO_API_NOME) violated"}},
           .rows = {"MENSAGEM", "Registro duplicado: já existe um registro com esta chave."}},
          {.sql = kMensagemErro,
           .binds = {{"1", "ORA-00942: table or view does not exist"}},
           .rows = {"MENSAGEM", "Tabela ou visão inexistente no banco de dados."}},
          {.sql = kMensagemErro,
           .binds = {{"1", "ORA-01400: cannot insert NULL into (\"KERAN_MAT\".\"X\".\"Y\")"}},
           .rows = {"MENSAGEM", "Campo obrigatório não informado."}},
          {.sql = kMensagemErro,
           .binds = {{"1", "ORA-12154: TNS:could not resolve the connect identifier"}},
           .rows = {"MENSAGEM", "ORA-12154: TNS:could not resolve the connect identifier"}},
          {.sql = kMensagemErro,
           .binds = {{"1", "Access violation at address 0040A1B2"}},
           .rows = {"MENSAGEM", "Access violation at address 0040A1B2"}},
          {.sql = {"select keran.so_numero('12.345.678/0001-90') a, keran.so_numero('abc') b, "
                   "keran.so_numero('') c, "
                   "keran.so_numero('7') d from dual"},
           .rows = {"A|B|C|D", "12345678000190|NULL|NULL|7"}}}},
        {"StoredFunctionBesideTextColumns",
         "GESTOR",
         {{.sql = {"select razao_social, keran.so_numero(cgc) cnpj from keran_fis.empresa order by "
                   "codigo_empresa"},
           .rows = {"RAZAO_SOCIAL|CNPJ", "Keran Alimentos Ltda|12345678000190",
                    "Frigorífico Bom Pasto S.A.|98765432000110"}}}},
        {"AccountingInconsistenciesAreShownOnceAndCleared",
         "GESTOR",
         {{.sql = {"BEGIN KERAN_FIS.PRC_CONTABILIZA_NOTA_DEMO('NF 550123', :data); END;"},
           .binds = {{"data", day(2024, 3, 5, 15, 30)}},
           .error = 20300,
           .errorText = "CTB_ONLINE"},
          {.sql = kQ_Inconsistencia, .rows = {inconsistenciaHeader}},
          {.sql = {kGravaInconsistencia}},
          {.sql = kQ_Inconsistencia,
           .rows = {inconsistenciaHeader,
                    "1|2024-03-04 00:00:00|998|Conhecimento de Frete|NF 550123|" + kDescricaoLonga + "|" +
                        firstChars(kDescricaoLonga, 250),
                    "1|2024-03-05 00:00:00|1001|NF-e Saída|NF 550123|Conta contábil de receita não "
                    "parametrizada para "
                    "o CFOP 5101.|Conta contábil de receita não parametrizada para o CFOP 5101.",
                    "1|2024-03-05 00:00:00|1001|NF-e Saída|NF 550123|Centro de custo 4.01.002 inativo.|"
                    "Centro de custo 4.01.002 inativo."},
           .unordered = true},
          {.sql = kQ_Inconsistencia, .rows = {inconsistenciaHeader}, .session = 1},
          {.sql = {kZeraInconsistencia}},
          {.sql = kQ_Inconsistencia, .rows = {inconsistenciaHeader}},
          {.sql = {kGravaInconsistencia}},
          {.sql = kQ_Inconsistencia, .rows = {inconsistenciaHeader}}}},
    };
}

// ---------------------------------------------------------------------------

std::string join(const Lines& lines) {
    // Puts a line break between lines, with none at the end. Empty lines survive as consecutive
    // breaks, and an empty list gives an empty string.
    std::string s;
    for (std::size_t i = 0; i < lines.size(); ++i)
        s += (i ? "\n" : "") + lines[i];
    return s;
}

// Builds one template database per suite; each case then runs against its own copy.
class HostStatements : public ::testing::TestWithParam<Case> {
public:
    // The scripts run in the order given: demo users, demo procedures, then the test fixture. Any
    // exception is kept in buildError_ instead of escaping, so each case can report it on its own.
    static void SetUpTestSuite() {
        // Created before the try so the directory exists whether or not the build succeeds.
        templateDir_ = std::make_unique<TempDir>("hostdb-fixture");
        try {
            buildDatabase(templateDir_->path(), {sourceDir() / "hostdb/demo/00_usuarios_demo.sql",
                                                 sourceDir() / "hostdb/demo/10_procedimentos_demo.sql",
                                                 sourceDir() / "tests/hostdb/fixture.sql"});
            // Opened again as SYSTEM to store the company logo as a blob after the scripts have
            // run.
            auto db = kdb::Database::open(templateDir_->path());
            auto system = db->connect("SYSTEM", testPasswords().at("SYSTEM"));
            // A six-byte picture is enough: the library only reads the bytes back.
            system->execute("UPDATE keran_fis.empresa SET logotipo = :logo WHERE codigo_empresa = 1",
                            {{"logo", kdb::Value(kdb::Blob{'B', 'M', 1, 2, 3, 4})}});
        } catch (const std::exception& e) {
            // Only the message is kept. Each case then fails on its first assertion.
            buildError_ = e.what();
        }
    }
    // Releases the template after the last case.
    static void TearDownTestSuite() { templateDir_.reset(); }

protected:
    // Static inline members, shared by every case of the suite and set only in SetUpTestSuite.
    static inline std::unique_ptr<TempDir> templateDir_;
    static inline std::string buildError_;
};

TEST_P(HostStatements, ReturnsWhatOracleWould) {
    // Stops this case if the template could not be built, since no copy could be made.
    ASSERT_TRUE(buildError_.empty()) << "building the fixture failed: " << buildError_;
    const Case& c = GetParam();
    // HOSTDB_RUN_SKIPPED=1 runs these cases too, to see whether the engine now can.
    if (!c.skip.empty() && !std::getenv("HOSTDB_RUN_SKIPPED"))
        GTEST_SKIP() << c.skip;
    // A fresh copy per case, so rows written, jobs created or sequence values used by one case
    // never reach another.
    TempDir dir("hostdb-case");
    fs::copy(templateDir_->path(), dir.path(),
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    auto db = kdb::Database::open(dir.path());
    // At most two sessions, opened only when a step first uses them. Step::session must be 0 or 1,
    // the only valid indexes here.
    std::unique_ptr<kdb::Session> sessions[2];
    auto session = [&](int i) -> kdb::Session& {
        if (!sessions[i]) {
            // With role set, the connection enables KERAN_USER as the library does. Cases with
            // role false test what the plain login can and cannot do.
            sessions[i] =
                c.role ? connectWithRole(*db, c.user) : db->connect(c.user, testPasswords().at(c.user));
        }
        return *sessions[i];
    };

    // Carries the text of the last expected error to a later step that names it in bindLastError.
    std::string lastError;
    for (std::size_t n = 0; n < c.steps.size(); ++n) {
        const Step& step = c.steps[n];
        // Failures inside the loop print the step's 1-based number and its full SQL.
        SCOPED_TRACE("step " + std::to_string(n + 1) + ":\n" + join(step.sql));
        std::string error;
        int code = 0;
        Lines rows;
        long long affected = -1;
        try {
            // The statement text is the joined lines, so the database sees the same line breaks
            // and blanks as the library's queries.
            auto stmt = session(step.session).prepare(join(step.sql));
            for (const auto& [name, value] : step.binds)
                stmt->bind(name, value);
            // The previous error is bound as text after the step's own binds, under the name the
            // step gives.
            if (!step.bindLastError.empty())
                stmt->bind(step.bindLastError, kdb::Value(lastError));
            stmt->execute();
            // Queries yield their rows, header first. Other statements only report how many rows
            // they touched.
            if (stmt->isQuery())
                rows = fetchAll(*stmt);
            else
                affected = stmt->rowsAffected();
        } catch (const kdb::Error& e) {
            // Only kdb::Error is caught. Any other exception escapes to gtest and fails the case.
            error = e.what();
            code = e.code();
        }
        if (step.error != 0) {
            // A step that should fail but succeeds stops the case, since later steps depend on
            // that failure.
            ASSERT_FALSE(error.empty()) << "the statement should have failed";
            // An expected code of -1 accepts any error code.
            if (step.error > 0) {
                EXPECT_EQ(code, step.error) << error;
            }
            if (!step.errorText.empty()) {
                // errorText only needs to appear somewhere in the message, such as "CTB_ONLINE"
                // inside the full ORA-20300 text.
                EXPECT_NE(error.find(step.errorText), std::string::npos) << error;
            }
            lastError = error;
            // An error step never has its rows, check or affected count looked at.
            continue;
        }
        // An unexpected error stops the case, with its message shown.
        ASSERT_TRUE(error.empty()) << error;
        if (step.check)
            step.check(rows);
        // A rows list holding only the header expects a query that returns no row.
        if (!step.rows.empty()) {
            Lines expected = step.rows;
            // Only the data rows are sorted; the header stays first. The lists are then compared
            // whole, so a different number of rows still fails.
            if (step.unordered && rows.size() > 1) {
                std::sort(rows.begin() + 1, rows.end());
                std::sort(expected.begin() + 1, expected.end());
            }
            EXPECT_EQ(rows, expected);
        }
        // affected stays -1 for a query, so a step that sets affected on a query can never pass.
        if (step.affected >= 0) {
            EXPECT_EQ(affected, step.affected);
        }
    }
}

// Names each case after Case::name, so a single one can be run by filter, as
// Library/HostStatements.ReturnsWhatOracleWould/ServerClock.
INSTANTIATE_TEST_SUITE_P(Library, HostStatements, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// The texts themselves: the lines the library is to send word for word, blanks
// included, held once here against the definitions it runs. The sub-item queries
// add their restriction after the listed lines.
// ---------------------------------------------------------------------------

struct FixedText {
    // Used as the gtest name of the text check, under the same naming rules as Case::name.
    std::string name;
    // The lines as the library builds them.
    Lines product;
    // The same lines written out literally, trailing and leading blanks included.
    Lines fixed;
};

// Lets gtest print a failing text check by its name.
void PrintTo(const FixedText& t, std::ostream* os) {
    *os << t.name;
}

// Any change to a library statement, even one blank, fails its entry here until the literal is
// updated. QLogItem and QLogItemPeriodo are compared on their first eight lines only, since the
// library appends their restriction after those lines. Builders that take an argument, such as
// RecursoTemLog("4") or DropJob("57"), are checked with a sample value pasted in.
std::vector<FixedText> fixedTexts() {
    return {
        {"MainTable",
         con::MainTable,
         {"select r.id_integracao_recurso,",
          "       r.id_integracao_api,",
          "       r.nome_recurso,",
          "       r.stored_procedure,",
          "       r.forma_consumo,",
          "       r.metodo,",
          "       decode(r.forma_consumo, 'P', 'Stored Procedure', 'R', 'API REST', 'S', 'SOAP', '-') "
          "forma_consumo_descricao,",
          "       decode(r.metodo, 'T', 'Intervalo de Tempo', 'D', 'Sob Demanda', '-') metodo_descricao,",
          "       r.frequencia,",
          "       r.id_job,",
          "       substr(r.ponteiro_integracao,1,19) ponteiro_integracao,",
          "       r.ultima_mensagem,",
          "       r.resolve_automatico,",
          "       r.carga_inicial,",
          "       a.nome nome_api,",
          "       decode(r.forma_consumo, 'R', a.Url||r.stored_procedure, a.Url) Url,",
          "       a.Usuario,",
          "       a.Senha,",
          "       0 Selecionado,",
          "       j.last_date,",
          "       j.next_date,",
          "       nvl(j.broken, 'N') broken,",
          "       u.admin,",
          "       r.gravar_log_subitem",
          "  from keran_mat.integracao_recurso r,",
          "       keran_mat.integracao_api a,",
          "       keran_mat.integracao_usuario u,",
          "       dba_jobs j",
          " where j.job(+)            = r.id_job",
          "   and a.id_integracao_api = r.id_integracao_api",
          "   and u.id_integracao_api = r.id_integracao_api",
          "   and u.Username = user",
          "/*API(I)*/ AND U.ID_INTEGRACAO_API = :ID_INTEGRACAO_API /*API(F)*/",
          " order by r.id_integracao_api, r.id_integracao_recurso"}},
        {"MainTableWithoutApi", mainTableTodas(),
         [] {
             // A literal copy of the MainTable lines, changed below only where switching the API
             // block off changes them.
             Lines l = {
                 "select r.id_integracao_recurso,",
                 "       r.id_integracao_api,",
                 "       r.nome_recurso,",
                 "       r.stored_procedure,",
                 "       r.forma_consumo,",
                 "       r.metodo,",
                 "       decode(r.forma_consumo, 'P', 'Stored Procedure', 'R', 'API REST', 'S', 'SOAP', '-') "
                 "forma_consumo_descricao,",
                 "       decode(r.metodo, 'T', 'Intervalo de Tempo', 'D', 'Sob Demanda', '-') "
                 "metodo_descricao,",
                 "       r.frequencia,",
                 "       r.id_job,",
                 "       substr(r.ponteiro_integracao,1,19) ponteiro_integracao,",
                 "       r.ultima_mensagem,",
                 "       r.resolve_automatico,",
                 "       r.carga_inicial,",
                 "       a.nome nome_api,",
                 "       decode(r.forma_consumo, 'R', a.Url||r.stored_procedure, a.Url) Url,",
                 "       a.Usuario,",
                 "       a.Senha,",
                 "       0 Selecionado,",
                 "       j.last_date,",
                 "       j.next_date,",
                 "       nvl(j.broken, 'N') broken,",
                 "       u.admin,",
                 "       r.gravar_log_subitem",
                 "  from keran_mat.integracao_recurso r,",
                 "       keran_mat.integracao_api a,",
                 "       keran_mat.integracao_usuario u,",
                 "       dba_jobs j",
                 " where j.job(+)            = r.id_job",
                 "   and a.id_integracao_api = r.id_integracao_api",
                 "   and u.id_integracao_api = r.id_integracao_api",
                 "   and u.Username = user",
                 "/*API(I)*/ AND U.ID_INTEGRACAO_API = :ID_INTEGRACAO_API /*API(F)*/",
                 " order by r.id_integracao_api, r.id_integracao_recurso"};
             // Index 32 is the API condition line. Switched off, its "(I)" and "(F)" markers
             // become "(R)" markers that put the whole condition inside a comment, with the bind
             // colon doubled. ConsoleListsEveryVisibleResource runs this text with no binds at
             // all.
             l[32] = "/*API(R) AND U.ID_INTEGRACAO_API = ::ID_INTEGRACAO_API API(R)*/";
             return l;
         }()},
        {"ModifySQL",
         con::ModifySQL,
         {"update keran_mat.integracao_recurso", "set", "  ID_INTEGRACAO_RECURSO = :ID_INTEGRACAO_RECURSO,",
          "  ID_INTEGRACAO_API = :ID_INTEGRACAO_API,", "  NOME_RECURSO = :NOME_RECURSO,",
          "  FORMA_CONSUMO = :FORMA_CONSUMO,", "  METODO = :METODO,",
          "  STORED_PROCEDURE = :STORED_PROCEDURE,", "  FREQUENCIA = :FREQUENCIA,", "  ID_JOB = :ID_JOB,",
          "  PONTEIRO_INTEGRACAO = :PONTEIRO_INTEGRACAO,", "  ULTIMA_MENSAGEM = :ULTIMA_MENSAGEM,",
          "  RESOLVE_AUTOMATICO = :RESOLVE_AUTOMATICO,", "  CARGA_INICIAL = :CARGA_INICIAL,",
          "  GRAVAR_LOG_SUBITEM = :GRAVAR_LOG_SUBITEM", "where",
          "  ID_INTEGRACAO_RECURSO = :OLD_ID_INTEGRACAO_RECURSO"}},
        {"InsertSQL",
         con::InsertSQL,
         {"insert into keran_mat.integracao_recurso",
          "  (ID_INTEGRACAO_RECURSO, ID_INTEGRACAO_API, NOME_RECURSO, STORED_PROCEDURE, FORMA_CONSUMO, "
          "METODO, ",
          "   FREQUENCIA, ID_JOB, PONTEIRO_INTEGRACAO, ULTIMA_MENSAGEM, RESOLVE_AUTOMATICO, CARGA_INICIAL, "
          "GRAVAR_LOG_SUBITEM)",
          "values",
          "  (:ID_INTEGRACAO_RECURSO, :ID_INTEGRACAO_API, :NOME_RECURSO, :STORED_PROCEDURE, :FORMA_CONSUMO, "
          ":METODO,",
          "   :FREQUENCIA, :ID_JOB, :PONTEIRO_INTEGRACAO, :ULTIMA_MENSAGEM, :RESOLVE_AUTOMATICO, "
          ":CARGA_INICIAL, "
          ":GRAVAR_LOG_SUBITEM)"}},
        {"DeleteSQL",
         con::DeleteSQL,
         {"delete from keran_mat.integracao_recurso", "where",
          "  ID_INTEGRACAO_RECURSO = :OLD_ID_INTEGRACAO_RECURSO"}},
        {"Filtro",
         con::Filtro,
         {"SELECT * FROM ", "(SELECT DISTINCT   ", "      A.ID_INTEGRACAO_API, A.NOME ",
          "FROM KERAN_MAT.INTEGRACAO_API A,", "     KERAN_MAT.INTEGRACAO_USUARIO U,",
          "     KERAN_MAT.INTEGRACAO_RECURSO R", "WHERE A.ID_INTEGRACAO_API = R.ID_INTEGRACAO_API",
          " AND U.ID_INTEGRACAO_API = R.ID_INTEGRACAO_API", " AND U.USERNAME = USER", "UNION ALL ",
          "SELECT 0, 'Todas' ", "FROM DUAL) X", "ORDER BY X.ID_INTEGRACAO_API"}},
        {"VerificaAdmin",
         con::VerificaAdmin,
         {" select count(1) api ", "   from keran_mat.Integracao_Usuario u ", "  where u.Username = user ",
          "    and u.admin = 1 "}},
        {"RecursoTemLog",
         con::RecursoTemLog("4"),
         {"  SELECT 1               from keran_mat.integracao_log    where Id_Integracao_recurso = 4"}},
        {"JobExisteAoExcluir",
         jobExistsOnDelete("57"),
         {"  SELECT 1               FROM DBA_JOBS       WHERE JOB = 57"}},
        {"JobExiste", jobExists("57"), {"  SELECT 1 QTDE          FROM DBA_JOBS       WHERE JOB = 57"}},
        {"MaiorJob", con::MaiorJob, {"  SELECT max(JOB) maior_job         FROM DBA_JOBS    "}},
        {"CriaJob",
         con::CriaJob,
         {"  BEGIN                                          ",
          "     KERAN_MAT.PKG_INTEGRACAO_RECURSO.CRIAR_JOB_INTEGRACAO_RECURSO(:job , "
          ":p_nextDate, :p_interval , :p_what); ",
          "  END;    "}},
        {"DropJob",
         con::DropJob("57"),
         {"BEGIN                                         ",
          "  KERAN_MAT.PKG_INTEGRACAO_RECURSO.DROP_JOB_INTEGRACAO_RECURSO(57); ", "END;     "}},
        {"Executa",
         con::Executa("KERAN_MAT.PRC_X(5, 'N')"),
         {"BEGIN                                         ", "  KERAN_MAT.PRC_X(5, 'N'); ", "END;     "}},
        {"CargaInicialPrimeiraVez",
         con::CargaInicial(con::CargaInicialPrimeiraVez, "KERAN_MAT.PRC_X"),
         {"BEGIN     ", "  KERAN_MAT.PRC_X(:ID, :INICIAL);", "END;     "}},
        {"CargaInicialDeNovo",
         con::CargaInicial(con::CargaInicialDeNovo, "KERAN_MAT.PRC_X"),
         {"BEGIN                                         ", "  KERAN_MAT.PRC_X(:ID, :INICIAL);",
          "END;     "}},
        {"LookupApi",
         kLookupApi,
         {" SELECT a.id_integracao_api \"Código\", a.nome \"API\"    FROM "
          "keran_mat.integracao_api a,                        "
          "keran_mat.Integracao_Usuario u               where a.Id_Integracao_Api = "
          "u.Id_Integracao_api      and u.admin = 1"
          "    and u.Username = user"}},
        {"QLog",
         lv::QLog,
         {"select i.id_integracao_log,",
          "       i.id_integracao_recurso,",
          "       i.timestamp_log,",
          "       i.identificador,",
          "       nvl(i.chave_caracter,i.chave) chave,",
          "       i.situacao,",
          "       i.json_envio,",
          "       i.json_retorno,",
          "       i.mensagem_retorno,",
          "       0 selecionado,",
          "       i.resolve_integracao,",
          "       i.id_resolve_integracao,",
          "       r.stored_procedure||'_RESOLVE' stored_procedure,",
          "       i.informacoes,",
          "       r.nome_recurso,",
          "       api.nome,",
          "       r.gravar_log_subitem,",
          "       i.data_criacao_log",
          "  from keran_mat.integracao_log i",
          "     , keran_mat.integracao_recurso r",
          "     , keran_mat.integracao_api api",
          " where r.id_integracao_recurso = i.id_integracao_recurso",
          "   and api.id_integracao_api   = r.id_integracao_api(+)",
          "   and i.id_integracao_recurso = :id_integracao_recurso",
          "   and i.data_criacao_log between :data_ini and :data_fim",
          "order by id_integracao_log desc"}},
        {"QLogItem",
         Lines(lv::QLogItem.begin(), lv::QLogItem.begin() + 8),
         {"select  0 selecionado,", "        r.*,", "       e.stored_procedure||'_RESOLVE' stored_procedure",
          "from keran_mat.integracao_log_item r,", "     keran_mat.integracao_recurso e,",
          "     keran_mat.integracao_log i", "where i.id_integracao_log = r.id_integracao_log",
          "  and e.id_integracao_recurso = i.id_integracao_recurso"}},
        {"QLogItemPeriodo",
         Lines(lv::QLogItemPeriodo.begin(), lv::QLogItemPeriodo.begin() + 8),
         {"select  0 selecionado,", "        r.*,", "       e.stored_procedure||'_RESOLVE' stored_procedure",
          "from keran_mat.integracao_log_item r,", "     keran_mat.integracao_recurso e,",
          "     keran_mat.integracao_log i", "where i.id_integracao_log = r.id_integracao_log",
          "  and e.id_integracao_recurso = i.id_integracao_recurso"}},
        {"QDatas",
         lv::QDatas,
         {"SELECT TRUNC(SYSDATE) HOJE,",
          "       SYSDATE - INTERVAL '1' HOUR HOJE_DATETIME_INICIAL,",
          "       SYSDATE + INTERVAL '1' HOUR HOJE_DATETIME_FINAL,",
          "       TRUNC(SYSDATE - 1)          ONTEM,",
          "",
          "       TRUNC(NEXT_DAY(SYSDATE, 7)) - 6 ESTA_SEMANA_INICIAL,",
          "       TRUNC(NEXT_DAY(SYSDATE, 7)) ESTA_SEMANA_FINAL,",
          "",
          "       TRUNC(NEXT_DAY(SYSDATE-7, 7)) - 6 SEMANA_PASSADA_INICIAL,",
          "       TRUNC(NEXT_DAY(SYSDATE-7, 7)) SEMANA_PASSADA_FINAL,",
          "",
          "       TRUNC(SYSDATE, 'MM') ESTE_MES_INICIAL,",
          "       TRUNC(LAST_DAY(SYSDATE)) ESTE_MES_FINAL,",
          "",
          "       TRUNC(ADD_MONTHS(SYSDATE,-1), 'MM') MES_PASSADO_INICIAL,",
          "       TRUNC(LAST_DAY(ADD_MONTHS(SYSDATE, - 1))) MES_PASSADO_FINAL,",
          "",
          "       TO_CHAR(SYSDATE - INTERVAL '1' HOUR, 'HH24:MI') HORARIO_INICIAL,",
          "       TO_CHAR(SYSDATE + INTERVAL '1' HOUR, 'HH24:MI') HORARIO_FINAL",
          "",
          "FROM DUAL"}},
        {"BlocoResolve",
         lv::BlocoResolve("KERAN_MAT.PRC_X_RESOLVE", "12"),
         {"BEGIN    ", "  KERAN_MAT.PRC_X_RESOLVE(12); ", "END;     "}},
        {"q_recebimento_gado",
         rz::q_recebimento_gado,
         {"SELECT R.ID_RECEBIMENTO_GADO",
          "      ,R.DATA_EMISSAO                  ",
          "      ,R.CONFERENTE                    ",
          "      ,R.ID_PROPRIEDADE_RURAL          ",
          "      ,R.ID_ORDEM_COMPRA_GADO          ",
          "      ,R.ID_ENTIDADE_PROPRIETARIO      ",
          "      ,R.OBSERVACAO                    ",
          "      ,R.ID_PESAGEM_GADO               ",
          "      ,R.MEIO_TRANSPORTE               ",
          "      ,R.PECUARISTA_PRINCIPAL          ",
          "      ,R.KM_RECEBIMENTO                ",
          "      ,R.KM_NEGOCIADO                  ",
          "      ,R.DATA_EMBARQUE                 ",
          "      ,R.DATA_CHEGADA                  ",
          "      ,R.PLACA_CAMINHAO                ",
          "      ,R.VALOR_FRETE                   ",
          "      ,R.KM_NEGOCIADO_TERRA            ",
          "      ,R.TEMPO_VIAGEM                  ",
          "      ,R.CABECAS_NEGOCIADA             ",
          "      ,R.UF_PLACA                      ",
          "      ,R.USUARIO_FECHAMENTO            ",
          "      ,R.DATA_FECHAMENTO               ",
          "      ,OC.ID_ORDEM_COMPRA_INTEGRACAO",
          "      ,OC.DATA_ABATE",
          "  FROM KERAN_PEC.RECEBIMENTO_GADO R,",
          "       KERAN_PEC.ORDEM_COMPRA_GADO OC",
          " WHERE R.ID_ORDEM_COMPRA_GADO  = OC.ID_ORDEM_COMPRA_GADO",
          "   AND OC.ID_ORDEM_COMPRA_GADO = :ID_ORDEM_COMPRA_GADO"}},
        {"q_recebimento_gado_item",
         rz::q_recebimento_gado_item,
         {"SELECT I.ID_ITEM_RECEBIMENTO_GADO", "      ,I.ID_ESPECIE_GADO         ",
          "      ,I.ID_RECEBIMENTO_GADO     ", "      ,I.QUANTIDADE              ",
          "      ,I.ID_RACA                 ", "  FROM KERAN_PEC.ITEM_RECEBIMENTO_GADO I",
          "      ,KERAN_PEC.RECEBIMENTO_GADO R", "WHERE R.ID_RECEBIMENTO_GADO = I.ID_RECEBIMENTO_GADO",
          "  AND R.ID_ORDEM_COMPRA_GADO = :ID_ORDEM_COMPRA_GADO"}},
        {"q_recebimento_curral",
         rz::q_recebimento_curral,
         {"SELECT LC.ID_LOTE_ABATE_CURRAL    ", "      ,LC.ID_LOTE_ABATE           ",
          "      ,LC.QUANTIDADE              ", "      ,LC.NUMERO_CURRAL           ",
          "      ,LC.OBSERVACAO              ", "      ,LC.ID_ITEM_RECEBIMENTO_GADO",
          "      ,LC.SITUACAO                ", "      ,LC.QUANTIDADE_MORTO        ",
          "      ,LC.QUANTIDADE_REJEITADO    ", "      ,LC.RASTREADO               ",
          "      ,LC.QUANTIDADE_EMERGENCIA   ", "  FROM KERAN_PEC.LOTE_ABATE_CURRAL LC",
          "      ,KERAN_PEC.ITEM_RECEBIMENTO_GADO I", "      ,KERAN_PEC.RECEBIMENTO_GADO R",
          " WHERE LC.ID_ITEM_RECEBIMENTO_GADO = I.ID_ITEM_RECEBIMENTO_GADO",
          "   AND R.ID_RECEBIMENTO_GADO = I.ID_RECEBIMENTO_GADO",
          "   AND R.ID_ORDEM_COMPRA_GADO = :ID_ORDEM_COMPRA_GADO"}},
        {"q_recebimento_balancao",
         rz::q_recebimento_balancao,
         {"SELECT p.*", "   FROM keran_pec.pesagem_gado p ", "       ,keran_pec.recebimento_gado r",
          "  WHERE r.id_pesagem_gado = p.id_pesagem_gado",
          "    AND r.id_ordem_compra_gado = :id_ordem_compra_gado"}},
        {"q_recebimento_nota_produtor",
         rz::q_recebimento_nota_produtor,
         {"SELECT n.*", "    FROM keran_pec.nota_fiscal_produtor n",
          "   WHERE n.id_ordem_compra_gado = :id_ordem_compra_gado"}},
        {"q_recebimento_nota_produtor_item",
         rz::q_recebimento_nota_produtor_item,
         {"SELECT i.*", "    FROM keran_pec.item_nota_fiscal_produtor i ",
          "        ,keran_pec.nota_fiscal_produtor n",
          "   WHERE i.id_nota_fiscal_produtor = n.id_nota_fiscal_produtor",
          "     AND n.id_ordem_compra_gado = :id_ordem_compra_gado"}},
        {"Q_recebimento_cnpj",
         rz::Q_recebimento_cnpj,
         {"SELECT substr(keran.so_numero(e.cgc),1,20) cnpj", "  FROM keran_fis.empresa e",
          "      ,keran_pec.ordem_compra_gado o ", " WHERE e.codigo_empresa = o.codigo_empresa",
          "   AND o.id_ordem_compra_gado = :id_ordem_compra_gado"}},
        {"Q_OrdemCompraGado",
         rz::Q_OrdemCompraGado,
         {"SELECT o.id_ordem_compra_integracao", "  FROM keran_pec.ordem_compra_gado o",
          " WHERE o.id_ordem_compra_gado = :id_ordem_compra_gado"}},
        {"q_lote_abate",
         rz::q_lote_abate,
         {"SELECT oc.id_ordem_compra_integracao", "      ,l.id_lote_abate", "      ,l.data",
          "      ,l.sequencia", "      ,l.numero_lote", "      ,l.id_ordem_compra_gado", "      ,l.integral",
          "      ,l.situacao_lote", "      ,l.rastreado", "      ,l.habilitado_ue", "      ,l.qtde_graxa_boi",
          "      ,l.qtde_graxa_vaca ", "      ,l.data_fechamento", "      ,l.usuario_fechamento     ",
          "  FROM keran_pec.lote_abate l", "      ,keran_pec.ordem_compra_gado oc",
          " WHERE l.id_ordem_compra_gado = oc.id_ordem_compra_gado",
          "   AND oc.id_ordem_compra_integracao is NOT NULL", "   AND l.data = :data_abate"}},
        {"q_lote_abate_curral",
         rz::q_lote_abate_curral,
         {"SELECT lc.id_lote_abate_curral", "       ,lc.id_lote_abate", "       ,lc.id_item_recebimento_gado",
          "       ,lc.numero_curral", "       ,lc.quantidade", "       ,lc.quantidade_morto",
          "       ,lc.quantidade_rejeitado", "       ,lc.quantidade_emergencia", "       ,lc.situacao",
          "   FROM keran_pec.lote_abate_curral lc", "       ,keran_pec.ordem_compra_gado oc",
          "       ,keran_pec.lote_abate l", "  WHERE lc.id_lote_abate = l.id_lote_abate",
          "    and l.id_ordem_compra_gado = oc.id_ordem_compra_gado",
          "    AND oc.id_ordem_compra_integracao is NOT NULL", "    AND l.data = :data_abate"}},
        {"q_carcaca_pesagem",
         rz::q_carcaca_pesagem,
         {"SELECT c.ID_CARCACA_PESAGEM,   ",
          "       c.ID_CLASSIFICACAO_PESAGEM,   ",
          "       c.CARCACA1,   ",
          "       c.CARCACA2,   ",
          "       c.PESO1,   ",
          "       c.PESO2,   ",
          "       c.ID_QUALIDADE_CARCACA,   ",
          "       c.ID_TIPIFICACAO_GADO,   ",
          "       c.ID_LOTE_ABATE,   ",
          "       c.ID_ESPECIE_GADO,   ",
          "       c.ID_TIPIFICACAO_CARCACA,   ",
          "       c.ID_ENDERECO_ALMOXARIFADO,   ",
          "       c.ORIGEM,   ",
          "       c.MODIFICADO,   ",
          "       c.TARA ,        ",
          "       c.ID_OCORRENCIA_ABATE,  ",
          "       c.NOME_TERMINAL ",
          "  FROM keran_pec.lote_abate l",
          "      ,keran_pec.carcaca_pesagem c",
          " WHERE l.id_lote_abate = c.id_lote_abate",
          "   AND l.id_lote_abate = :id_lote_abate "}},
        {"q_carcaca_pesagem_lote",
         rz::q_carcaca_pesagem_lote,
         {"SELECT oc.id_ordem_compra_integracao", "      ,l.id_lote_abate     ", "      ,l.data_encerramento",
          "      ,l.usuario_encerramento     ", "  FROM keran_pec.lote_abate l",
          "      ,keran_pec.ordem_compra_gado oc", " WHERE l.id_ordem_compra_gado = oc.id_ordem_compra_gado",
          "   AND oc.id_ordem_compra_integracao is NOT NULL", "   AND l.id_lote_abate = :id_lote_abate"}},
        {"q_lote_abate_cnpj",
         rz::q_lote_abate_cnpj,
         {"SELECT substr(keran.so_numero(e.cgc),1,20) cnpj", "  FROM keran_fis.empresa e",
          "      ,keran_pec.ordem_compra_gado o ", "      ,keran_pec.lote_abate l ",
          " WHERE e.codigo_empresa = o.codigo_empresa",
          "   AND o.id_ordem_compra_gado = l.id_ordem_compra_gado",
          "   and l.id_lote_abate = :id_lote_abate"}},
        {"Q_LinhaProducao",
         rz::Q_LinhaProducao,
         {"SELECT MAX(lp.utiliza_integ_api_quorvale) utiliza_integ_api_quorvale",
          "      ,MAX(lp.modo_operacao_integracao) modo_operacao_integracao",
          "      ,max(lp.id_linha_producao) id_linha_producao", "  FROM keran_pcp.linha_producao lp",
          "      ,keran_pec.ordem_compra_gado oc", "      ,keran_pec.lote_abate l ",
          " WHERE lp.id_linha_producao = oc.id_linha_producao",
          "   AND oc.id_ordem_compra_gado = l.id_ordem_compra_gado",
          "   AND oc.id_ordem_compra_integracao is NOT NULL", "   and l.data = :data_abate"}},
        {"Q_LinhaProducaoOrdemCompra",
         rz::Q_LinhaProducaoOrdemCompra,
         {"SELECT lp.utiliza_integ_api_quorvale utiliza_integ_api_quorvale",
          "      ,lp.modo_operacao_integracao modo_operacao_integracao", "      ,lp.id_linha_producao",
          "      ,oc.id_ordem_compra_integracao", "  FROM keran_pcp.linha_producao lp",
          "      ,keran_pec.ordem_compra_gado oc", " WHERE lp.id_linha_producao = oc.id_linha_producao",
          "   and oc.id_ordem_compra_gado = :id_ordem_compra_gado"}},
        {"Q_InsereLog",
         rz::Q_InsereLog,
         {"begin", "  keran_mat.pkg_integracao_log.inserir_log(:p_id_integracao_recurso,",
          "                                           :p_identificador,",
          "                                           :p_chave,",
          "                                           :p_situacao,",
          "                                           :p_jsonenvio,",
          "                                           :p_jsonretorno,",
          "                                           :p_mensagemretorno,",
          "                                           :p_resolve_pendencia,",
          "                                           :p_id_rudevevizav_contingencia);", "end;"}},
        {"Q_RudeveviZav_Contingencia",
         rz::Q_RudeveviZav_Contingencia,
         {"SELECT MAX(c.id_rudevevizav_contingencia) id_rudevevizav_contingencia",
          "  FROM keran_pcp.rudevevizav_contingencia c", " WHERE c.id_linha_producao = :id_linha_producao",
          "   AND c.data_fim IS NULL"}},
        {"q_log_integracao",
         rz::q_log_integracao,
         {"SELECT l.identificador", "      ,a.nome nomeAPI", "      ,nvl(l.chave_caracter,l.chave) chave",
          "      ,l.id_rudevevizav_contingencia", "  FROM keran_mat.integracao_log l",
          "      ,keran_mat.integracao_recurso r", "      ,keran_mat.integracao_api a",
          " WHERE r.id_integracao_recurso = l.id_integracao_recurso",
          "   AND a.id_integracao_api = r.id_integracao_api",
          "   AND l.id_integracao_log = :id_integracao_log"}},
        {"Configuracao",
         rz::Configuracao,
         {" SELECT SUBSTR(i.url,1,INSTR(i.url,':',1,2)-1) host  ",
          "       ,SUBSTR(i.url,INSTR(i.url,':',1,2)+1,LENGTH(i.url)) porta ", "       ,i.usuario ",
          "       ,i.senha ", "   FROM keran_mat.integracao_api i ", "  WHERE nome = 'RUDEVEVIZAV' "}},
        {"BuscaRecurso",
         kBuscaRecurso,
         {"SELECT R.ID_INTEGRACAO_RECURSO      , A.ID_INTEGRACAO_API      , R.NOME_RECURSO      , "
          "R.STORED_PROCEDURE   "
          "FROM KERAN_MAT.INTEGRACAO_RECURSO R INNER JOIN KERAN_MAT.INTEGRACAO_API A ON R.ID_INTEGRACAO_API "
          "= "
          "A.ID_INTEGRACAO_API  WHERE Upper(A.NOME) = 'RUDEVEVIZAV'    AND R.NOME_RECURSO = :NOME_RECURSO"}},
        {"BuscaApi",
         rz::BuscaApi,
         {" SELECT a.id_integracao_api ", "   FROM KERAN_MAT.INTEGRACAO_API A ",
          "  WHERE Upper(A.NOME) = 'RUDEVEVIZAV'"}},
        {"SetRole", Lines{ses::SetRole + "senha"}, {"SET ROLE KERAN_USER IDENTIFIED BY senha"}},
        {"SetNlsParameters", ses::SetNlsParameters, {"BEGIN KERAN.SET_NLS_PARAMETERS; END;"}},
        {"SetEmpresa", ses::SetEmpresa, {"BEGIN KERAN.PKG_KERAN.SET_EMPRESA(:empresa); END;"}},
        {"DataHoraServidor", ses::DataHoraServidor, {"SELECT SYSDATE \"Data\" FROM DUAL"}},
        {"NomeEmpresa",
         ses::NomeEmpresa,
         {"select RAZAO_SOCIAL NOME from KERAN_FIS.EMPRESA WHERE Codigo_Empresa=:empresa"}},
        {"LogotipoEmpresa",
         ses::LogotipoEmpresa,
         {"SELECT LOGOTIPO FROM KERAN_FIS.EMPRESA", " WHERE CODIGO_EMPRESA = KERAN.PKG_KERAN.GET_EMPRESA"}},
        {"EmpresaAtual", ses::EmpresaAtual, {"select KERAN.PKG_KERAN.Get_Empresa EMPRESA from dual"}},
        {"BuscaValorCampo", ses::BuscaValorCampo("T", "C", "K", ""), {"SELECT C FROM T WHERE K = :1"}},
        {"BuscaValorCampoComCondicao",
         ses::BuscaValorCampo("T", "C", "K", "X > 1"),
         {"SELECT C FROM T WHERE K = :1", "AND (X > 1)"}},
        {"LeParametrosSessao",
         ses::LeParametrosSessao,
         {"select * from keran.keran_session where name like '*BDE*%' order by n_value"}},
        {"ApagaParametrosSessao",
         ses::ApagaParametrosSessao,
         {"delete keran.keran_session where name like '*BDE*%'"}},
        {"Permissoes",
         ft::Permissoes,
         {"SELECT NVL(keran.pkg_keran.get_NO_INSERT,0) NO_INSERT, NVL(keran.pkg_keran.get_NO_UPDATE,0) "
          "NO_UPDATE, NVL(keran.pkg_keran.get_NO_DELETE,0) NO_DELETE from DUAL"}},
        {"CriterioFiltro",
         ft::CriterioFiltro,
         {"select  rpad(' ',2) conector, ", "rpad(' ',30) campo,", "rpad(' ',15) operador,",
          "rpad(' ',40) valor1,", "rpad(' ',40) valor2", "from dual", "where 1 = 0"}},
        {"PesquisaEnvolvida",
         ft::PesquisaEnvolvida("S"),
         {"SELECT * FROM (", "S", ")", "/* Clausula WHERE */", "/* Clausula ORDER BY */"}},
        {"PesquisaRelatorioEnvolvida",
         ft::PesquisaRelatorioEnvolvida("S"),
         {"SELECT T.*  FROM (", "S", ") T ", "/* Clausula WHERE */", "/* Clausula ORDER BY */"}},
        {"MensagemErro", et::MensagemErro, {"select keran.pkg_erro.mensagem_erro(:1) mensagem from dual"}},
        {"Inconsistencias",
         et::Inconsistencias,
         {"select i.*,", "       substr(i.descricao_erro, 1, 250) descricao",
          "  from keran_fis.inconsistencia_contabilizacao i", "order by i.data,", "         i.especie"}},
        {"GravaInconsistencia",
         Lines{kGravaInconsistencia},
         {"BEGIN  KERAN_FIS.PKG_INCONSISTENCIA_CONTABIL.grava_inconsistencia;END;"}},
        {"ZeraInconsistencia",
         Lines{kZeraInconsistencia},
         {"BEGIN  KERAN_FIS.PKG_INCONSISTENCIA_CONTABIL.zera_inconsistencia;  "
          "DELETE KERAN_FIS.INCONSISTENCIA_CONTABILIZACAO;END;"}},
    };
}

// Has no fixture; every entry is a pure comparison of two line lists.
class StatementTexts : public ::testing::TestWithParam<FixedText> {};

TEST_P(StatementTexts, AreTheLinesTheLibrarySends) {
    // Comparing the lists line by line reports which line differs, rather than one large string.
    EXPECT_EQ(GetParam().product, GetParam().fixed);
}

// Named after FixedText::name, as the statement cases are named after Case::name.
INSTANTIATE_TEST_SUITE_P(Library, StatementTexts, ::testing::ValuesIn(fixedTexts()),
                         [](const ::testing::TestParamInfo<FixedText>& info) { return info.param.name; });

} // namespace
} // namespace hostdb_test
