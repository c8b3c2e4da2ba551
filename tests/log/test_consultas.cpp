// The viewer's statements and rules on the real engine: the dates query on every day of
// a week (Saturday's week included), the searched bounds of each period choice, the
// sub-item query's restriction to the period, and the resolve block.
#include "log_support.h"

#include "hostdb_support.h"
#include "log/ConsultasLog.h"
#include "log/ExportaLog.h"
#include "log/TextoJson.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

namespace {

using logviewer::Datas;

// Keeps the first ten characters of formatDate's text, the YYYY-MM-DD part seen in the
// expectations below, so the tests can compare days and ignore the time of day.
std::string dia(double serial) {
    return hostdb_test::formatDate(serial).substr(0, 10);
}

// The dates query as the server answers it on `quando` instead of now.
Datas DatasEm(double quando) {
    data::Query q("Data_Base");
    logviewer::TextoQDatas(q);
    // The statement is read back as lines so that each SYSDATE can be swapped for a fixed moment
    // before the query runs.
    std::vector<std::string> linhas = q.SQL().Lines();
    char literal[80];
    // Only the year through the minute go into the literal, so seconds in `quando` are dropped;
    // 10:20:59 is searched as 10:20.
    const data::DateTimeParts p = data::decodeDateTime(quando);
    std::snprintf(literal, sizeof literal, "TO_DATE('%04d-%02d-%02d %02d:%02d','YYYY-MM-DD HH24:MI')", p.year,
                  p.month, p.day, p.hour, p.minute);
    // The search resumes one character after each replacement, and the literal holds no SYSDATE of
    // its own, so a line with two SYSDATEs gets both replaced and the loop ends.
    for (std::string& l : linhas)
        for (auto at = l.find("SYSDATE"); at != std::string::npos; at = l.find("SYSDATE", at + 1))
            l.replace(at, 7, literal);
    // The rewritten lines must be assigned before Open, or the server would still answer on its
    // own clock.
    q.SQL().Assign(linhas);
    q.Open();
    return logviewer::LeDatas(q);
}

// Runs the same checks with each of the seven days of one Sunday-to-Saturday week as today, so a
// rule that misplaces one weekday shows up under that day's trace.
TEST(LogDatas, EveryDayLiesInItsOwnWeek) {
    logtest::Banco banco;
    consoletest::Biblioteca lib(banco);
    // Sunday 13 to Saturday 19 December 2026.
    const double domingo = hostdb_test::serialOf(2026, 12, 13);
    for (int i = 0; i < 7; ++i) {
        const double hoje = domingo + i;
        // 10:20 is 620 minutes, or 620/1440 of a day; the expected times are one hour on either
        // side of it.
        const Datas d = DatasEm(hoje + (10 * 60 + 20) / 1440.0);
        SCOPED_TRACE(dia(hoje));
        // HOJE is compared to the bare day serial, so the query must drop the time of day; ONTEM
        // is exactly one day less.
        EXPECT_EQ(d.HOJE, hoje);
        EXPECT_EQ(d.ONTEM, hoje - 1);
        EXPECT_EQ(d.HORARIO_INICIAL, "09:20");
        EXPECT_EQ(d.HORARIO_FINAL, "11:20");
        const auto semana = logviewer::DatasDoPeriodo(d, logviewer::pEstaSemana);
        // Every day from the 13th through the 19th gives Sunday the 13th as the start, Saturday
        // included.
        EXPECT_EQ(dia(semana.inicio), "2026-12-13");
        EXPECT_EQ(semana.fim, hoje);
        const auto anterior = logviewer::DatasDoPeriodo(d, logviewer::pSemanaAnterior);
        EXPECT_EQ(dia(anterior.inicio), "2026-12-06");
        EXPECT_EQ(dia(anterior.fim), "2026-12-12");
        const auto mes = logviewer::DatasDoPeriodo(d, logviewer::pMesAtual);
        EXPECT_EQ(dia(mes.inicio), "2026-12-01");
        EXPECT_EQ(mes.fim, hoje);
        const auto passado = logviewer::DatasDoPeriodo(d, logviewer::pMesAnterior);
        EXPECT_EQ(dia(passado.inicio), "2026-11-01");
        EXPECT_EQ(dia(passado.fim), "2026-11-30");
    }
    // What the server's rule itself gives on that Saturday: a week starting tomorrow.
    auto s = banco.system();
    // The raw rule, applied to Saturday the 19th, gives Sunday the 20th. That week has not begun,
    // while the loop above expects the 13th for that same Saturday.
    auto st = s->prepare("SELECT TRUNC(NEXT_DAY(TO_DATE('2026-12-19','YYYY-MM-DD'), 7)) - 6 FROM DUAL");
    st->execute();
    ASSERT_TRUE(st->fetch());
    EXPECT_EQ(dia(st->value(0).dateSerial()), "2026-12-20");
}

TEST(LogDatas, SearchBoundsOfEachChoice) {
    const double hoje = hostdb_test::serialOf(2026, 12, 16);
    // 9:20 is 560 minutes and 11:20 is 680 minutes, each kept as a fraction of a day.
    const double nove = 9 * 60 / 1440.0 + 20 / 1440.0, onze = 11 * 60 / 1440.0 + 20 / 1440.0;
    // 10.33 hours is about 10:19:48, so `agora` stands just before the 10:20 mark.
    const double agora = hoje + 10.33 / 24;
    struct Caso {
        int indice;
        double inicio, fim;  // the editors
        std::string de, ate; // the searched bounds
    };
    // An index of -1 with today's dates in the editors lands on yesterday's hours, the same bounds
    // as pOntem. pMesAnterior's editors, hoje-45 and hoje-16, are 1 and 30 November. Periods of
    // whole days run from 00:00:00 to 23:59:59, and pPersonalizado takes its date-times as given.
    const Caso casos[] = {
        {logviewer::pHoje, hoje, hoje, "2026-12-16 09:20:00", "2026-12-16 11:20:00"},
        {logviewer::pOntem, hoje - 1, hoje - 1, "2026-12-15 09:20:00", "2026-12-15 11:20:00"},
        {-1, hoje, hoje, "2026-12-15 09:20:00", "2026-12-15 11:20:00"},
        {logviewer::pEstaSemana, hoje - 3, hoje, "2026-12-13 00:00:00", "2026-12-16 23:59:59"},
        {logviewer::pMesAnterior, hoje - 45, hoje - 16, "2026-11-01 00:00:00", "2026-11-30 23:59:59"},
        {logviewer::pPersonalizado, hoje + nove, hoje + onze, "2026-12-16 09:20:00", "2026-12-16 11:20:00"},
    };
    for (const Caso& c : casos) {
        const auto b = logviewer::LimitesDaBusca(c.indice, c.inicio, c.fim, nove, onze, agora);
        EXPECT_EQ(hostdb_test::formatDate(b.inicio), c.de) << c.indice;
        EXPECT_EQ(hostdb_test::formatDate(b.fim), c.ate) << c.indice;
    }

    // Opened near midnight, the hour either side crosses it.
    struct Meia {
        double agora, de, ate; // times of day in minutes
        std::string inicio, fim;
    };
    // Opened at 23:30, the window runs from 22:30 today to 00:30 tomorrow. Opened at 00:20, it
    // runs from 23:20 yesterday to 01:20 today. So a time that falls on the far side of midnight
    // from `agora` moves to the neighbouring day.
    const Meia meias[] = {
        {23 * 60 + 30, 22 * 60 + 30, 30, "2026-12-16 22:30:00", "2026-12-17 00:30:00"},
        {20, 23 * 60 + 20, 60 + 20, "2026-12-15 23:20:00", "2026-12-16 01:20:00"},
    };
    for (const Meia& m : meias) {
        // The minutes are divided by 1440 so that the times reach LimitesDaBusca as fractions of a
        // day, like `nove` and `onze` above.
        const auto b = logviewer::LimitesDaBusca(logviewer::pHoje, hoje, hoje, m.de / 1440, m.ate / 1440,
                                                 hoje + m.agora / 1440);
        EXPECT_EQ(hostdb_test::formatDate(b.inicio), m.inicio);
        EXPECT_EQ(hostdb_test::formatDate(b.fim), m.fim);
    }
}

TEST(LogResolve, BlockLinesAndProcedureNames) {
    // The block is three lines: BEGIN and END; are padded with trailing spaces, and the id is
    // pasted as a plain number inside the call.
    EXPECT_EQ(logviewer::BlocoResolve("KERAN_MAT.PRC_X_RESOLVE", 1234567),
              (std::vector<std::string>{"BEGIN    ", "  KERAN_MAT.PRC_X_RESOLVE(1234567); ", "END;     "}));
    struct Caso {
        const char* nome;
        bool aceito;
    };
    // Accepted names have up to three dotted parts and may be lowercase or hold $ and #. A slash,
    // four parts, parentheses, a semicolon, a space, a name that is only the suffix, and the empty
    // string are each rejected.
    for (const Caso& c :
         {Caso{"PRC_X_RESOLVE", true}, Caso{"KERAN_MAT.PRC_X_RESOLVE", true},
          Caso{"keran_mat.pkg_x.prc$y#_RESOLVE", true}, Caso{"/EscalaAbate_RESOLVE", false},
          Caso{"_RESOLVE", false}, Caso{"A.B.C.D", false}, Caso{"PRC(1); DROP_X", false},
          Caso{"KERAN_MAT.PRC_INTEG_CLIENTES(6, 'N')_RESOLVE", false}, Caso{"PRC X", false}, Caso{"", false}})
        EXPECT_EQ(logviewer::NomeDeProcedimento(c.nome), c.aceito) << c.nome;
}

// Entry 1 of resource 21 lies inside the hour around now. Entry 2, 3000 minutes back, lies outside
// it, and entry 3 belongs to resource 20. So the period query should return only entry 1's items,
// 11 and 12.
TEST(LogSubItens, ItemQueriesReadOneEntryOrThePeriodsEntries) {
    logtest::RelogioLocal relogio(10, 20);
    logtest::Banco banco;
    banco.entrada({1, 21, -10});
    banco.entrada({2, 21, -3000});
    banco.entrada({3, 20, -10});
    banco.item(11, 1, "A");
    banco.item(12, 1, "B");
    banco.item(21, 2, "C");
    banco.item(31, 3, "D");
    consoletest::Biblioteca lib(banco);
    // Each row becomes a pipe-joined string and the list is sorted, so the checks do not depend on
    // the order the query returns.
    auto linhas = [](data::Query& q) {
        std::vector<std::string> out;
        for (q.Open(); !q.Eof(); q.Next())
            out.push_back(q.FieldByName("ID_INTEGRACAO_LOG_ITEM").AsString() + "|" +
                          q.FieldByName("CHAVE").AsString() + "|" +
                          q.FieldByName("STORED_PROCEDURE").AsString() + "|" +
                          q.FieldByName("SELECIONADO").AsString());
        std::sort(out.begin(), out.end());
        return out;
    };
    data::Query periodo("Data_Base");
    logviewer::TextoQLogItemPeriodo(periodo);
    periodo.ParamByName("id_integracao_recurso").SetAsFloat(21);
    periodo.ParamByName("data_ini").SetAsDateTime(data::now() - 1.0 / 24);
    periodo.ParamByName("data_fim").SetAsDateTime(data::now() + 1.0 / 24);
    EXPECT_EQ(linhas(periodo), (std::vector<std::string>{"11|A|KERAN_MAT.PRC_LOG_Y_RESOLVE|0",
                                                         "12|B|KERAN_MAT.PRC_LOG_Y_RESOLVE|0"}));

    // Asked for entry 2 alone, the query returns its item even though that entry lies outside any
    // recent period.
    data::Query entrada("Data_Base");
    logviewer::TextoQLogItem(entrada);
    entrada.ParamByName("id_integracao_log").SetAsFloat(2);
    EXPECT_EQ(linhas(entrada), (std::vector<std::string>{"21|C|KERAN_MAT.PRC_LOG_Y_RESOLVE|0"}));
}

// Entries of resource 20 with texts that tell a search that folds case and accents and
// takes quotes, % and _ literally from one that does not.
class LogBusca : public ::testing::Test {
protected:
    // The fixture supplies the texts behind each search case: accented words, a key holding % and
    // _, an apostrophe, a text that is only A-B-C in capitals, and one with a literal underscore.
    // Entries 5 and 6 are decoys that should never match.
    void SetUp() override {
        auto e = [](int id, int recurso, double minutos, std::string chave, std::string identificador,
                    std::string envio, std::string retorno, std::string situacao = "Executada") {
            logtest::Entrada x{id, recurso, minutos, std::move(chave), std::move(situacao)};
            x.identificador = std::move(identificador);
            x.envio = std::move(envio);
            x.retorno = std::move(retorno);
            return x;
        };
        banco.entrada(e(1, 20, -10, "NF-1001", "enviarRecebimento (Ordem Compra Gado)",
                        R"({"cliente":"José Açougue"})", R"({"erro":"Preço inválido"})"));
        banco.entrada(
            e(2, 20, -20, "50%_OFF", "Teste", R"({"obs":"it's"})", "sem json", "Falha na Execução"));
        banco.entrada(e(3, 20, -30, "X", "Teste", R"({"a":"ABC"})", "ok", "Resolvido"));
        // 1500 minutes back from 10:20 is 09:20 yesterday, which is inside the period set below.
        // Entry 6, four days back, is not.
        banco.entrada(e(4, 20, -1500, "5000", "Teste", R"({"b":"a_c"})", "ok", "Offline"));
        // Another resource, and the same resource outside the period.
        banco.entrada(e(5, 5, -10, "jose", "Teste", "jose", "jose"));
        banco.entrada(e(6, 20, -4 * 1440, "jose", "Teste", "jose", "jose"));
    }
    void periodo(data::Query& q) {
        q.ParamByName("id_integracao_recurso").SetAsFloat(20);
        // The period starts at yesterday's midnight and ends one hour after now, covering entries
        // 1 to 4 only.
        q.ParamByName("data_ini").SetAsDateTime(std::floor(data::now()) - 1);
        q.ParamByName("data_fim").SetAsDateTime(data::now() + 1.0 / 24);
    }

    logtest::RelogioLocal relogio{10, 20};
    logtest::Banco banco;
    consoletest::Biblioteca lib{banco};
};

TEST_F(LogBusca, FindsTheTextInKeyIdentifierDocumentOrReply) {
    struct Caso {
        const char* busca;
        std::vector<int> ids;
    };
    const Caso casos[] = {
        {"", {4, 3, 2, 1}},
        {"jose", {1}},               // accents and case aside
        {"JOSÉ AÇOUGUE", {1}},       // accents on the searched side too
        {"preco INVALIDO", {1}},     // the reply
        {"nf-1001", {1}},            // the key
        {"recebimento (ordem", {1}}, // the identifier
        {"%", {2}},                  // a literal percent sign
        {"_", {4, 2}},               // a literal underscore
        {"a_c", {4}},                // not "any character": ABC stays out
        {"a%c", {}},                 // not "anything"
        {"it's", {2}},               // a quote
        {"'", {2}},
        {"xteste", {}}, // no match across two texts
        {"' or '1'='1", {}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.busca);
        data::Query q("Data_Base");
        logviewer::TextoQLog(q, c.busca);
        periodo(q);
        std::vector<int> ids;
        for (q.Open(); !q.Eof(); q.Next())
            ids.push_back(static_cast<int>(q.FieldByName("ID_INTEGRACAO_LOG").AsFloat()));
        EXPECT_EQ(ids, c.ids);
    }
}

TEST_F(LogBusca, ChartCountsPerDayAndSituationFollowingTheSearch) {
    // Groups oldest first; within a day in any order.
    auto ordenado = [](std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    // Each count row becomes "day|situation|quantity". The check that PERIODO never goes down
    // proves the days arrive oldest first; the final sort removes the order within a day.
    auto contagem = [&](const std::string& busca) {
        data::Query q("Data_Base");
        logviewer::TextoQGrafico(q, false, busca);
        periodo(q);
        std::vector<std::string> out;
        double anterior = 0;
        for (q.Open(); !q.Eof(); q.Next()) {
            const double periodo = q.FieldByName("PERIODO").AsDateTime();
            EXPECT_GE(periodo, anterior);
            anterior = periodo;
            out.push_back(dia(periodo) + "|" + q.FieldByName("SITUACAO").AsString() + "|" +
                          q.FieldByName("QUANTIDADE").AsString());
        }
        return ordenado(out);
    };
    const std::string hoje = dia(std::floor(data::now())), ontem = dia(std::floor(data::now()) - 1);
    EXPECT_EQ(contagem(""), ordenado({ontem + "|Offline|1", hoje + "|Executada|1",
                                      hoje + "|Falha na Execução|1", hoje + "|Resolvido|1"}));
    // Only entries 4 and 2 hold an underscore, so only yesterday's Offline and today's failure are
    // counted.
    EXPECT_EQ(contagem("_"), ordenado({ontem + "|Offline|1", hoje + "|Falha na Execução|1"}));

    // Per hour: yesterday 09:20; today 09:50, 10:00 and 10:10.
    data::Query q("Data_Base");
    // Grouped per hour, the times 09:20 yesterday and 09:50, 10:00 and 10:10 today fall into the
    // 09:00 and 10:00 groups. Positions 11 to 15 of the formatted text are the HH:MM part.
    logviewer::TextoQGrafico(q, true, "");
    periodo(q);
    std::vector<std::string> horas;
    for (q.Open(); !q.Eof(); q.Next()) {
        const double t = q.FieldByName("PERIODO").AsDateTime();
        horas.push_back(dia(t) + " " + hostdb_test::formatDate(t).substr(11, 5) + "|" +
                        q.FieldByName("SITUACAO").AsString());
    }
    EXPECT_EQ(ordenado(horas), ordenado({ontem + " 09:00|Offline", hoje + " 09:00|Resolvido",
                                         hoje + " 10:00|Executada", hoje + " 10:00|Falha na Execução"}));
}

TEST(LogJson, IndentsObjectsAndArraysAndLeavesOtherTextAsItIs) {
    struct Caso {
        const char* texto;
        std::optional<std::string> indentado;
    };
    // Only an object or an array comes back indented. 2.50 keeps its written form, empty {} and []
    // stay on one line, and surrounding spaces are dropped. Scalars, bare strings, unquoted keys,
    // unclosed braces, plain text and the empty string give nullopt.
    const Caso casos[] = {
        {R"({"a":1,"b":[1,2.50,{"c":null}],"d":{}})", "{\n  \"a\": 1,\n  \"b\": [\n    1,\n    2.50,\n    "
                                                      "{\n      \"c\": null\n    }\n  ],\n  \"d\": {}\n}"},
        // Strings keep braces, commas, colons, escaped quotes and accents; members keep their order.
        {R"( {"z":"a,b:{c}", "y":"di\"z", "x":"ação"} )",
         "{\n  \"z\": \"a,b:{c}\",\n  \"y\": \"di\\\"z\",\n  \"x\": \"ação\"\n}"},
        {"[]", "[]"},
        {"[ 1 ]", "[\n  1\n]"},
        {"123", std::nullopt},
        {R"("texto")", std::nullopt},
        {"{a:1}", std::nullopt},
        {R"({"a":1)", std::nullopt},
        {"Mensagem 151", std::nullopt},
        {"", std::nullopt},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(logviewer::IndentaJson(c.texto), c.indentado) << c.texto;
}

TEST(LogExporta, CsvQuotesSeparatorsQuotesAndLineBreaks) {
    logviewer::Tabela t;
    t.cabecalho = QStringList{QStringLiteral("Id"), QStringLiteral("Situação")};
    const std::string bom = "\xEF\xBB\xBF";
    // A table with no rows still yields the bom prefix and the header, ended with CRLF.
    EXPECT_EQ(logviewer::Csv(t, ';'), bom + "Id;Situação\r\n") << "no rows: the header alone";

    t.linhas = {
        {QStringLiteral("1"), QStringLiteral("a;b")},
        {QStringLiteral("2"), QStringLiteral("diz \"oi\"")},
        {QStringLiteral("3"), QStringLiteral("linha\noutra")},
        {QStringLiteral("4"), QStringLiteral("a,b")},
        {QStringLiteral("5"), QString()},
    };
    // With ';' as separator, a field is quoted when it holds ';', a quote or a line break, and
    // inner quotes are doubled. An embedded \n stays as is inside the quotes, a comma needs no
    // quoting, and a null QString gives an empty field.
    EXPECT_EQ(logviewer::Csv(t, ';'), bom + "Id;Situação\r\n"
                                            "1;\"a;b\"\r\n"
                                            "2;\"diz \"\"oi\"\"\"\r\n"
                                            "3;\"linha\noutra\"\r\n"
                                            "4;a,b\r\n"
                                            "5;\r\n");
    // With ',' as separator, the quoting moves: "a;b" goes bare and "a,b" is quoted.
    EXPECT_EQ(logviewer::Csv(t, ','), bom + "Id,Situação\r\n"
                                            "1,a;b\r\n"
                                            "2,\"diz \"\"oi\"\"\"\r\n"
                                            "3,\"linha\noutra\"\r\n"
                                            "4,\"a,b\"\r\n"
                                            "5,\r\n");
}

} // namespace
