/*
 * Tests the integration client against the shared environment. One Ambiente serves the whole
 * suite, so each test reads only log rows with ids above the mark taken in SetUp, or above its own
 * mark. Tests that change the catalogue URL, resource names or API name put them back before
 * ending. Each test builds a tRudeveviZav on the handed-over connection and calls its integrate or
 * resolve methods. It then checks the returned TResultado, the requests and documents the stub
 * server recorded, and the rows written to keran_mat.integracao_log.
 */
#include "api/U_RudeveviZAV.h"
#include "tests/api/cliente_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using api_test::Ambiente;
using api_test::LinhaLog;
using cloudstub::Behaviour;
using J = TJsonDocumento;

// Fixture days used as slaughter dates; the test cases show which behaviour each day gets from the
// fixture rows.
const data::DateTime dia05 = data::encodeDate(2024, 3, 5);
const data::DateTime dia06 = data::encodeDate(2024, 3, 6);
const data::DateTime dia07 = data::encodeDate(2024, 3, 7);
const data::DateTime dia08 = data::encodeDate(2024, 3, 8);

// Standard base64 with "=" padding, used to build the expected Basic header. "M" gives 'T' from
// its top six bits, then 'Q' from the remaining two bits shifted left by four, then padding:
// "TQ==".
std::string base64(const std::string& in) {
    static const char* t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned acc = 0;
    int bits = 0;
    for (unsigned char c : in) {
        acc = (acc << 8) | c;
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            out.push_back(t[(acc >> bits) & 63]);
        }
    }
    // Leftover bits are shifted left to fill a whole six-bit group before padding.
    if (bits > 0)
        out.push_back(t[(acc << (6 - bits)) & 63]);
    while (out.size() % 4)
        out.push_back('=');
    return out;
}

std::string requestLine(const cloudstub::Request& r) {
    // The head up to the first CRLF is the method, target and HTTP version.
    return r.head.substr(0, r.head.find("\r\n"));
}

// A loopback port that nothing listens on: bound, read and released again.
int portaSemServidor() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

// Keys come back in the document's own order, so the tests can check the order in which fields are
// written.
std::vector<std::string> chaves(const J& objeto) {
    std::vector<std::string> out;
    for (auto it = objeto.begin(); it != objeto.end(); ++it)
        out.push_back(it.key());
    return out;
}

class ClienteTest : public ::testing::Test {
protected:
    // One environment for the whole suite; building it creates a database and starts a server.
    static void SetUpTestSuite() { ambiente = new Ambiente(); }
    static void TearDownTestSuite() {
        delete ambiente;
        ambiente = nullptr;
    }
    // The stub forgets earlier requests and documents, and the log mark keeps other tests' rows
    // out of novosLogs.
    void SetUp() override {
        ambiente->stub().reset();
        inicio = ambiente->ultimoLog();
    }

    std::unique_ptr<tRudeveviZav>
    cliente(std::chrono::milliseconds tempo = std::chrono::milliseconds(120000)) {
        return std::make_unique<tRudeveviZav>(ambiente->database(), tempo);
    }
    std::vector<LinhaLog> novosLogs() { return ambiente->logsApos(inicio); }

    static Ambiente* ambiente;
    double inicio = 0;
};

Ambiente* ClienteTest::ambiente = nullptr;

TEST_F(ClienteTest, DeleteDocumentsGoOnTheWireAndAreLoggedUnderTheirKeys) {
    struct Case {
        const char* nome;
        std::function<TResultado(tRudeveviZav&)> operacao;
        const char* linha;
        const char* corpo;
        const char* identificador;
        const char* chave;
        double recurso;
    };
    const Case cases[] = {
        {"receipt", [](tRudeveviZav& c) { return c.integrarRecebimentoGado(12345, tDelete); },
         "POST http://127.0.0.1/Recebimento HTTP/1.1", "{\r\n  \"id_ordem_compra_gado\":987\r\n}",
         idExcluirRecebimento, "12345", 1},
        {"schedule", [](tRudeveviZav& c) { return c.integrarEscalaAbate(dia05, tDelete); },
         "POST http://127.0.0.1/EscalaAbate HTTP/1.1", "{\r\n  \"data_abate\":\"2024-03-05 00:00:00\"\r\n}",
         idExcluirEscalaAbate, "05/03/2024", 2},
        {"weighings", [](tRudeveviZav& c) { return c.integrarPesagensAbate(501, dia05, tDelete); },
         "POST http://127.0.0.1/PesagemAbate HTTP/1.1", "{\r\n  \"id_lote_abate\":501\r\n}",
         idExcluirPesagensAbate, "501", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nome);
        // Several operations run in this one test, so each case resets the stub and takes its own
        // log mark.
        ambiente->stub().reset();
        const double antes = ambiente->ultimoLog();
        auto cl = cliente();
        const TResultado r = c.operacao(*cl);

        EXPECT_TRUE(r.result);
        EXPECT_EQ(r.situacaoIntegracao, "Executada");
        EXPECT_EQ(r.mensagemRetorno, "OK");
        EXPECT_EQ(r.jsonEnvio, c.corpo);
        EXPECT_EQ(r.jsonRetorno, R"({"result":1,"status":"OK"})");

        const auto reqs = ambiente->stub().requests();
        ASSERT_EQ(reqs.size(), 1u);
        EXPECT_EQ(requestLine(reqs[0]), c.linha);
        // The header must be the stub's user name and the API password joined by a colon,
        // base64-encoded.
        EXPECT_EQ(reqs[0].header("Authorization"), "Basic " + base64("keran:" + ambiente->senhaApi()));
        EXPECT_EQ(reqs[0].header("Content-Type"), "application/json");
        EXPECT_EQ(reqs[0].body, c.corpo);

        const auto logs = ambiente->logsApos(antes);
        ASSERT_EQ(logs.size(), 1u);
        EXPECT_EQ(logs[0].idRecurso, c.recurso);
        EXPECT_EQ(logs[0].identificador, c.identificador);
        // The schedule is logged under its day in day/month/year form, and the other documents
        // under their numeric key.
        EXPECT_EQ(logs[0].chave, c.chave);
        EXPECT_EQ(logs[0].situacao, "Executada");
        EXPECT_EQ(logs[0].jsonEnvio, c.corpo);
        EXPECT_EQ(logs[0].jsonRetorno, r.jsonRetorno);
        EXPECT_EQ(logs[0].mensagemRetorno, "OK");
        EXPECT_EQ(logs[0].contingencia, 0.0); // line 1 has no open contingency
    }
}

TEST_F(ClienteTest, ReceiptDocumentHoldsEveryQueryInOrderWithoutNullColumns) {
    auto cl = cliente();
    const TResultado r = cl->integrarRecebimentoGado(12345, tInsere);
    ASSERT_TRUE(r.result) << r.mensagemRetorno;

    const auto reqs = ambiente->stub().requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(requestLine(reqs[0]), "PUT http://127.0.0.1/Recebimento HTTP/1.1");
    EXPECT_EQ(reqs[0].body, r.jsonEnvio);

    // Parsing and writing the document again must give back the exact text that was sent. This
    // pins the format: CRLF line breaks, two-space indents and the key order.
    const J doc = J::parse(r.jsonEnvio);
    EXPECT_EQ(gerarTextoJson(doc), r.jsonEnvio);
    EXPECT_EQ(chaves(doc),
              (std::vector<std::string>{"cnpj", "recebimento", "recebimento_item", "recebimento_curral",
                                        "recebimento_pesagens", "recebimento_npr", "recebimento_npr_item"}));
    EXPECT_EQ(doc["cnpj"], J::parse(R"([{"cnpj":"12345678000190"}])"));
    ASSERT_EQ(doc["recebimento"].size(), 1u);
    const J& rec = doc["recebimento"][0];
    // Null columns are left out of the objects rather than written as null.
    EXPECT_FALSE(rec.contains("observacao"));
    EXPECT_EQ(chaves(rec).front(), "id_recebimento_gado");
    EXPECT_EQ(rec["data_emissao"], "2024-03-04 00:00:00");
    EXPECT_EQ(rec["data_embarque"], "2024-03-03 20:00:00");
    EXPECT_EQ(rec["conferente"], "João \"Batista\"/Silva");
    EXPECT_EQ(rec["id_ordem_compra_integracao"], 987);
    EXPECT_EQ(doc["recebimento_item"].size(), 2u);
    EXPECT_FALSE(doc["recebimento_item"][1].contains("id_raca"));
    EXPECT_EQ(doc["recebimento_curral"].size(), 2u);
    EXPECT_EQ(doc["recebimento_pesagens"][0]["id_pesagem_gado"], 8001);

    EXPECT_NE(r.jsonEnvio.find("\"valor_frete\":2870.4,\r\n"), std::string::npos);
    // A double quote and a forward slash in a value are both escaped.
    EXPECT_NE(r.jsonEnvio.find("\"conferente\":\"João \\\"Batista\\\"\\/Silva\""), std::string::npos);
    // Sections with no rows are still sent, as empty arrays.
    EXPECT_NE(r.jsonEnvio.find("\r\n  \"recebimento_npr\":[],\r\n  \"recebimento_npr_item\":[]\r\n}"),
              std::string::npos);

    // The stand-in keeps the receipt under the integration order id; deleting removes it.
    EXPECT_EQ(ambiente->stub().documents()["/Recebimento"].count("987"), 1u);
    // The receipt was sent for order 12345 but is stored under its integration order id 987; the
    // delete must remove that entry.
    cl->integrarRecebimentoGado(12345, tDelete);
    EXPECT_EQ(ambiente->stub().documents()["/Recebimento"].count("987"), 0u);

    const auto logs = novosLogs();
    ASSERT_EQ(logs.size(), 2u);
    EXPECT_EQ(logs[0].identificador, idEnviarRecebimento);
    EXPECT_EQ(logs[0].chave, "12345");
    EXPECT_EQ(logs[0].jsonEnvio, r.jsonEnvio);
}

TEST_F(ClienteTest, ScheduleAndWeighingDocuments) {
    auto cl = cliente();
    const TResultado escala = cl->integrarEscalaAbate(dia05, tInsere);
    ASSERT_TRUE(escala.result) << escala.mensagemRetorno;
    const J e = J::parse(escala.jsonEnvio);
    EXPECT_EQ(chaves(e), (std::vector<std::string>{"lote_abate", "lote_abate_curral"}));
    ASSERT_EQ(e["lote_abate"].size(), 1u);
    EXPECT_EQ(e["lote_abate"][0]["id_ordem_compra_integracao"], 987);
    EXPECT_EQ(e["lote_abate"][0]["data"], "2024-03-05 00:00:00");
    EXPECT_EQ(e["lote_abate_curral"].size(), 2u);
    // The stub keeps the schedule under its date-time text and the weighings under the lot id.
    EXPECT_EQ(ambiente->stub().documents()["/EscalaAbate"].count("2024-03-05 00:00:00"), 1u);

    const TResultado pesagens = cl->integrarPesagensAbate(501, dia05, tInsere);
    ASSERT_TRUE(pesagens.result) << pesagens.mensagemRetorno;
    const J p = J::parse(pesagens.jsonEnvio);
    EXPECT_EQ(chaves(p), (std::vector<std::string>{"cnpj", "lote_abate", "carcaca_pesagem"}));
    EXPECT_EQ(p["cnpj"][0]["cnpj"], "12345678000190");
    EXPECT_EQ(p["lote_abate"][0]["data_encerramento"], "2024-03-05 09:30:00");
    EXPECT_EQ(p["carcaca_pesagem"][0]["peso1"], 140.5);
    // A null occurrence id is left out of the weighing row.
    EXPECT_FALSE(p["carcaca_pesagem"][0].contains("id_ocorrencia_abate"));
    EXPECT_EQ(ambiente->stub().documents()["/PesagemAbate"].count("501"), 1u);

    const auto logs = novosLogs();
    ASSERT_EQ(logs.size(), 2u);
    EXPECT_EQ(logs[0].identificador, idEnviarEscalaAbate);
    EXPECT_EQ(logs[0].chave, "05/03/2024");
    EXPECT_EQ(logs[1].identificador, idEnviarPesagensAbate);
    EXPECT_EQ(logs[1].chave, "501");
}

TEST_F(ClienteTest, ProductionLineGates) {
    auto cl = cliente();
    // Integration off for the order's line, an unknown order, a day without integrated lots.
    EXPECT_EQ(cl->integrarRecebimentoGado(12348, tInsere), TResultado{});
    EXPECT_EQ(cl->integrarRecebimentoGado(99999, tDelete), TResultado{});
    EXPECT_EQ(cl->integrarEscalaAbate(dia08, tInsere), TResultado{});
    EXPECT_EQ(cl->integrarPesagensAbate(505, dia08, tDelete), TResultado{});
    try {
        // An order without an integration id raises a plain exception before any request or log
        // row.
        cl->integrarRecebimentoGado(12346, tInsere);
        ADD_FAILURE() << "no error for an order without integration id";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Ordem de Compra Integração não Informada!");
    }
    EXPECT_TRUE(ambiente->stub().requests().empty());
    EXPECT_TRUE(novosLogs().empty());
}

TEST_F(ClienteTest, OfflineLinesLogTheDocumentWithoutSending) {
    struct Case {
        const char* nome;
        std::function<TResultado(tRudeveviZav&)> operacao;
        double contingencia;
    };
    const Case cases[] = {
        {"offline day", [](tRudeveviZav& c) { return c.integrarEscalaAbate(dia06, tInsere); }, 4},
        // Two lines that day: the maxima make it offline, with the higher line's contingency.
        {"two lines", [](tRudeveviZav& c) { return c.integrarEscalaAbate(dia07, tDelete); }, 7},
        {"offline order", [](tRudeveviZav& c) { return c.integrarRecebimentoGado(12347, tDelete); }, 4},
    };
    // Nothing listens at this address: an attempt to send would fail.
    ambiente->definirUrl("http://127.0.0.1:1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nome);
        const double antes = ambiente->ultimoLog();
        auto cl = cliente();
        const TResultado r = c.operacao(*cl);
        EXPECT_TRUE(r.result);
        EXPECT_EQ(r.situacaoIntegracao, "Offline");
        EXPECT_EQ(r.jsonRetorno, "");
        EXPECT_EQ(r.mensagemRetorno, "");
        EXPECT_FALSE(r.jsonEnvio.empty());
        const auto logs = ambiente->logsApos(antes);
        ASSERT_EQ(logs.size(), 1u);
        EXPECT_EQ(logs[0].situacao, "Offline");
        EXPECT_EQ(logs[0].jsonEnvio, r.jsonEnvio);
        EXPECT_EQ(logs[0].jsonRetorno, "");
        EXPECT_EQ(logs[0].contingencia, c.contingencia);
        // Offline entries are not flagged for resolution, even though they were never sent.
        EXPECT_EQ(logs[0].resolveIntegracao, 0);
    }
    // The URL is put back for later tests; the stub must have received nothing during the loop.
    ambiente->definirUrl(ambiente->urlStub());
    EXPECT_TRUE(ambiente->stub().requests().empty());
}

TEST_F(ClienteTest, BadRepliesAreLoggedAsFailuresAndRaised) {
    struct Case {
        const char* behaviour;
        std::string mensagem; // raised and logged
        int tempoMs = 300;    // the client's read time-out
    };
    // Each raised message is "Erro na requisição", the resource path and the detail, joined with
    // no separator.
    const Case cases[] = {
        {"status:500:falhou", "Erro na requisição/EscalaAbatefalhou"},
        {"result0", "Documento rejeitado"},
        {"nostatus", R"({"result":1})"},
        {"text:tudo certo", "tudo certo"},
        {"delay:3000", "Erro na requisição/EscalaAbateRead timed out after 300 ms"},
        // A slow start of a large reply is no time-out here.
        {"huge:17000000", "Erro na requisição/EscalaAbateReply larger than 16777216 bytes", 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        ambiente->stub().setBehaviour("/EscalaAbate", Behaviour::parse(c.behaviour));
        const double antes = ambiente->ultimoLog();
        auto cl = cliente(std::chrono::milliseconds(c.tempoMs));
        std::string raised;
        const auto start = std::chrono::steady_clock::now();
        try {
            cl->integrarEscalaAbate(dia05, tDelete);
        } catch (const ERudeveviZav& e) {
            raised = e.what();
        }
        // Every case, the delayed one included, must end within 3 s; the delay case relies on the
        // 300 ms time-out.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
        EXPECT_EQ(raised, c.mensagem);

        const auto logs = ambiente->logsApos(antes);
        ASSERT_EQ(logs.size(), 1u);
        EXPECT_EQ(logs[0].situacao, "Falha na Execução");
        // The logged message is the raised text cut to its first 4000 characters.
        EXPECT_EQ(logs[0].mensagemRetorno, raised.substr(0, 4000));
        EXPECT_EQ(logs[0].jsonEnvio, "{\r\n  \"data_abate\":\"2024-03-05 00:00:00\"\r\n}");
        EXPECT_FALSE(logs[0].jsonRetorno.empty());
        // A flag of 1 marks the failed entry so that it can be resolved later.
        EXPECT_EQ(logs[0].resolveIntegracao, 1);
    }
}

// Broken exchanges below HTTP, and no server at all: each is logged as a failure and
// raised, on the first send and on the resend from the log, and no call outlasts the
// read time-out by more than a short allowance.
TEST_F(ClienteTest, BrokenExchangesAreLoggedAsFailuresAndNeverHang) {
    using Fault = cloudstub::FaultServer::Fault;
    struct Case {
        const char* nome;
        std::optional<Fault> falha; // none: nothing listens at the address
        const char* mensagem;       // how the raised and logged message starts
    };
    const Case cases[] = {
        {"closed", Fault::Close, "Erro na requisição/EscalaAbateEmpty reply from server"},
        {"cut short", Fault::Truncated, "Erro na requisição/EscalaAbatetransfer closed"},
        {"silent", Fault::Silent, "Erro na requisição/EscalaAbateRead timed out after 300 ms"},
        {"refused", std::nullopt, "Erro na requisição/EscalaAbateFailed to connect to 127.0.0.1 port"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nome);
        // The fault server lives only for this iteration, so each case starts with a fresh port
        // and request count.
        std::optional<cloudstub::FaultServer> falha;
        if (c.falha) {
            falha.emplace(*c.falha);
            falha->start();
            ambiente->definirUrl("http://127.0.0.1:" + std::to_string(falha->port()));
        } else {
            ambiente->definirUrl("http://127.0.0.1:" + std::to_string(portaSemServidor()));
        }
        // The short time-out bounds the silent case, and each call is allowed 800 ms in all.
        auto cl = cliente(std::chrono::milliseconds(300));
        const double antes = ambiente->ultimoLog();

        const auto tentar = [&](const std::function<void()>& operacao) {
            const auto inicio = std::chrono::steady_clock::now();
            std::string raised;
            try {
                operacao();
                ADD_FAILURE() << "nothing raised";
            } catch (const ERudeveviZav& e) {
                raised = e.what();
            }
            EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::milliseconds(800));
            // rfind with position 0 only matches at the start, so this checks that the message
            // begins with the expected prefix.
            EXPECT_EQ(raised.rfind(c.mensagem, 0), 0u) << raised;
            return raised;
        };
        const std::string primeira = tentar([&] { cl->integrarEscalaAbate(dia05, tInsere); });
        const auto logs = ambiente->logsApos(antes);
        ASSERT_EQ(logs.size(), 1u);
        EXPECT_EQ(logs[0].situacao, "Falha na Execução");
        // With no HTTP reply, the failure text is stored as both the reply and the message.
        EXPECT_EQ(logs[0].jsonRetorno, primeira);
        EXPECT_EQ(logs[0].mensagemRetorno, primeira);
        EXPECT_FALSE(logs[0].jsonEnvio.empty());

        // Resending from the log goes to the same broken address and must fail the same way. It
        // writes a new failed row with the original identifier and key.
        tentar([&] { cl->resolverIntegracao(logs[0].id); });
        const auto reenvio = ambiente->logsApos(logs[0].id);
        ASSERT_EQ(reenvio.size(), 1u);
        EXPECT_EQ(reenvio[0].identificador, idEnviarEscalaAbate);
        EXPECT_EQ(reenvio[0].chave, "05/03/2024");
        EXPECT_EQ(reenvio[0].situacao, "Falha na Execução");
        if (falha) {
            // Two requests reached the fault server: the first send and the resend.
            EXPECT_EQ(falha->requests(), 2);
        }
    }
    ambiente->definirUrl(ambiente->urlStub());
}

// A reply the server sent with success is read as such even when some of its bytes are
// not UTF-8: they become U+FFFD, and the document is not taken for a failure and re-sent.
TEST_F(ClienteTest, SuccessReplyThatIsNotUtf8IsReadWithReplacementCharacters) {
    ambiente->stub().setBehaviour("/EscalaAbate", Behaviour::parse("invalidutf8"));
    auto cl = cliente();
    const TResultado r = cl->integrarEscalaAbate(dia05, tDelete);
    // The invalid bytes come back as the replacement character, and the reply still counts as
    // success.
    const std::string retorno = "{\"result\":1,\"status\":\"OK \xEF\xBF\xBD(\xEF\xBF\xBD\"}";
    EXPECT_TRUE(r.result);
    EXPECT_EQ(r.situacaoIntegracao, "Executada");
    EXPECT_EQ(r.jsonRetorno, retorno);
    EXPECT_EQ(r.mensagemRetorno, "OK \xEF\xBF\xBD(\xEF\xBF\xBD");
    const auto logs = novosLogs();
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].situacao, "Executada");
    EXPECT_EQ(logs[0].jsonRetorno, retorno);
    // A readable success is not flagged for resolution.
    EXPECT_EQ(logs[0].resolveIntegracao, 0);
}

// The slaughter date is a day: a caller's value with a time of day finds that day's lots,
// both in the production-line gate and in the schedule's own queries.
TEST_F(ClienteTest, SlaughterDayMatchesWhateverTheTimeOfDay) {
    const data::DateTime tarde = data::encodeDateTime(2024, 3, 5, 14, 30, 15);
    auto cl = cliente();
    const TResultado escala = cl->integrarEscalaAbate(tarde, tInsere);
    ASSERT_TRUE(escala.result) << escala.mensagemRetorno;
    const J e = J::parse(escala.jsonEnvio);
    ASSERT_EQ(e["lote_abate"].size(), 1u);
    // An afternoon time on the same day still selects that day's lot 501 and its two pens.
    EXPECT_EQ(e["lote_abate"][0]["id_lote_abate"], 501);
    EXPECT_EQ(e["lote_abate_curral"].size(), 2u);

    const TResultado pesagens =
        cl->integrarPesagensAbate(501, data::encodeDateTime(2024, 3, 5, 23, 59, 59), tInsere);
    EXPECT_TRUE(pesagens.result) << pesagens.mensagemRetorno;

    const auto logs = novosLogs();
    ASSERT_EQ(logs.size(), 2u);
    EXPECT_EQ(logs[0].chave, "05/03/2024");
    EXPECT_EQ(logs[1].chave, "501");
}

TEST_F(ClienteTest, ResourceAndApiMissing) {
    // Renaming resource 3 makes the weighing resource lookup fail.
    ambiente->executar(
        "UPDATE keran_mat.integracao_recurso SET nome_recurso = 'Pesagens' WHERE id_integracao_recurso = 3");
    {
        auto cl = cliente();
        try {
            cl->integrarPesagensAbate(501, dia05, tInsere);
            ADD_FAILURE() << "no error for a missing resource";
        } catch (const ERudeveviZav& e) {
            EXPECT_STREQ(e.what(),
                         "Recurso PesagemAbate não parametrizado na RudeveviZAV! Por forvor verifique");
        }
        // The next lookup works again with the normal lookup text.
        EXPECT_TRUE(cl->integrarEscalaAbate(dia05, tDelete).result);
    }
    ambiente->executar("UPDATE keran_mat.integracao_recurso SET nome_recurso = 'PesagemAbate' WHERE "
                       "id_integracao_recurso = 3");

    // Without a RUDEVEVIZAV row nothing is sent, logged or raised.
    ambiente->executar(
        "UPDATE keran_mat.integracao_api SET nome = 'RUDEVEVIZAV_OLD' WHERE id_integracao_api = 1");
    {
        const double antes = ambiente->ultimoLog();
        ambiente->stub().reset();
        auto cl = cliente();
        EXPECT_EQ(cl->integrarEscalaAbate(dia05, tInsere), TResultado{});
        EXPECT_EQ(cl->integrarRecebimentoGado(12345, tDelete), TResultado{});
        EXPECT_TRUE(ambiente->stub().requests().empty());
        EXPECT_TRUE(ambiente->logsApos(antes).empty());
    }
    // The API name is restored, because later tests use the same database.
    ambiente->executar(
        "UPDATE keran_mat.integracao_api SET nome = 'RUDEVEVIZAV' WHERE id_integracao_api = 1");
}

TEST_F(ClienteTest, PortIsReadFromTheUrl) {
    const std::string mensagem =
        "Porta de comunicação não detectada na url RudeveviZAV\" Por favor verifique";
    struct Case {
        const char* url;
        bool aceita;
    };
    // A URL is accepted only when it ends in ":" followed by digits from 1 to 65535. A path after
    // the port, no port, 0, 65536, an empty port or a non-digit are all refused.
    const Case cases[] = {
        {"http://api.exemplo.com.br:8080", true},
        {"http://127.0.0.1:65535", true},
        {"http://127.0.0.1:1", true},
        {"http://api.exemplo.com.br", false},
        {"http://127.0.0.1:8080/api", false},
        {"http://127.0.0.1:0", false},
        {"http://127.0.0.1:65536", false},
        {"http://127.0.0.1:", false},
        {"http://127.0.0.1:80a", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        ambiente->definirUrl(c.url);
        try {
            // The port is checked when the client is built, so the constructor raises the error.
            cliente();
            EXPECT_TRUE(c.aceita);
        } catch (const ERudeveviZav& e) {
            EXPECT_FALSE(c.aceita);
            EXPECT_EQ(e.what(), mensagem);
        }
    }
    ambiente->definirUrl(ambiente->urlStub());
}

TEST_F(ClienteTest, ResolutionRerunsEachOperationAndLogsResolved) {
    struct Case {
        const char* nome;
        std::function<TResultado(tRudeveviZav&)> operacao;
        const char* caminho;
        const char* identificador;
        const char* chave;
    };
    const Case cases[] = {
        {"send receipt", [](tRudeveviZav& c) { return c.integrarRecebimentoGado(12345, tInsere); },
         "/Recebimento", idEnviarRecebimento, "12345"},
        {"delete receipt", [](tRudeveviZav& c) { return c.integrarRecebimentoGado(12345, tDelete); },
         "/Recebimento", idExcluirRecebimento, "12345"},
        {"send schedule", [](tRudeveviZav& c) { return c.integrarEscalaAbate(dia05, tInsere); },
         "/EscalaAbate", idEnviarEscalaAbate, "05/03/2024"},
        {"delete schedule", [](tRudeveviZav& c) { return c.integrarEscalaAbate(dia05, tDelete); },
         "/EscalaAbate", idExcluirEscalaAbate, "05/03/2024"},
        {"send weighings", [](tRudeveviZav& c) { return c.integrarPesagensAbate(501, dia05, tInsere); },
         "/PesagemAbate", idEnviarPesagensAbate, "501"},
        {"delete weighings", [](tRudeveviZav& c) { return c.integrarPesagensAbate(501, dia05, tDelete); },
         "/PesagemAbate", idExcluirPesagensAbate, "501"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nome);
        ambiente->stub().reset();
        // A 503 reply makes the first call fail and log an entry to resolve.
        ambiente->stub().setBehaviour(c.caminho, Behaviour::parse("status:503:fora do ar"));
        auto cl = cliente();
        const double antes = ambiente->ultimoLog();
        EXPECT_THROW(c.operacao(*cl), ERudeveviZav);
        const auto falha = ambiente->logsApos(antes);
        ASSERT_EQ(falha.size(), 1u);
        EXPECT_EQ(falha[0].situacao, "Falha na Execução");

        // A default Behaviour makes the stub accept again before the entry is resolved.
        ambiente->stub().setBehaviour(c.caminho, Behaviour{});
        const TResultado r = cl->resolverIntegracao(falha[0].id);
        EXPECT_TRUE(r.result);
        EXPECT_EQ(r.situacaoIntegracao, "Resolvido");
        const auto logs = ambiente->logsApos(falha[0].id);
        ASSERT_EQ(logs.size(), 1u);
        EXPECT_EQ(logs[0].identificador, c.identificador);
        EXPECT_EQ(logs[0].chave, c.chave);
        // A successful resend adds a row marked "Resolvido", not flagged for resolution and with
        // contingency 0.
        EXPECT_EQ(logs[0].situacao, "Resolvido");
        EXPECT_EQ(logs[0].resolveIntegracao, 0);
        EXPECT_EQ(logs[0].contingencia, 0.0);
        ASSERT_EQ(ambiente->stub().requests().size(), 2u);
        // The resend carries the same body the resolution reports as sent.
        EXPECT_EQ(ambiente->stub().requests()[1].body, r.jsonEnvio);

        // After resolving, a normal operation says "Executada" again.
        EXPECT_EQ(c.operacao(*cl).situacaoIntegracao, "Executada");
    }
}

TEST_F(ClienteTest, ResolutionSendsOfflineEntriesOnlineWithTheirContingency) {
    auto cl = cliente();
    ASSERT_EQ(cl->integrarEscalaAbate(dia06, tInsere).situacaoIntegracao, "Offline");
    const auto offline = novosLogs();
    ASSERT_EQ(offline.size(), 1u);
    EXPECT_TRUE(ambiente->stub().requests().empty());

    // The entry logged offline is now sent for real. The new row keeps the day as its key and the
    // contingency 4 of the offline entry.
    const TResultado r = cl->resolverIntegracao(offline[0].id);
    EXPECT_EQ(r.situacaoIntegracao, "Resolvido");
    ASSERT_EQ(ambiente->stub().requests().size(), 1u);
    const auto logs = ambiente->logsApos(offline[0].id);
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].chave, "06/03/2024");
    EXPECT_EQ(logs[0].contingencia, 4.0);
}

TEST_F(ClienteTest, ResolutionRunsNothingForOtherEntries) {
    auto cl = cliente();
    // Another API's entry, an unknown identifier, an id that does not exist.
    for (double id : {901.0, 902.0, 999999.0}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(cl->resolverIntegracao(id), TResultado{});
    }
    // Keys that cannot be read back raise before anything is sent.
    for (double id : {903.0, 904.0}) {
        SCOPED_TRACE(id);
        EXPECT_THROW(cl->resolverIntegracao(id), ERudeveviZav);
    }
    EXPECT_TRUE(ambiente->stub().requests().empty());
    EXPECT_TRUE(novosLogs().empty());
    // Resolving left the client in its normal state.
    EXPECT_EQ(cl->integrarEscalaAbate(dia05, tDelete).situacaoIntegracao, "Executada");
}

TEST_F(ClienteTest, ConverterDataSetTypesAndNames) {
    data::Query q("Data_Base");
    // The null column nada and the null ultima_mensagem are left out, and the quoted alias
    // "Quando" is written in lower case.
    q.SQL().Add("SELECT 1.5 num, 'x' txt, NULL nada, r.forma_consumo,");
    q.SQL().Add("       TO_DATE('05/03/2024 13:04:05', 'DD/MM/YYYY HH24:MI:SS') \"Quando\",");
    q.SQL().Add("       r.ultima_mensagem");
    q.SQL().Add("  FROM keran_mat.integracao_recurso r WHERE r.id_integracao_recurso = 1");
    q.Open();
    EXPECT_EQ(converterDataSet(q),
              J::parse(R"([{"num":1.5,"txt":"x","forma_consumo":"R","quando":"2024-03-05 13:04:05"}])"));

    // Numbers keep every digit: wide integers and decimals are written as they are.
    data::Query numeros("Data_Base");
    numeros.SQL().Add("SELECT 12345678901234567890 grande, 0.1 + 0.2 soma, 1234567890.123456789 fracao,");
    numeros.SQL().Add("       1234567890123456 inteiro, -0.5 meio, -1 / 3 terco FROM DUAL");
    numeros.Open();
    // The expected text writes each number exactly: 0.1 + 0.2 as 0.3, wide integers in full, and
    // one third to 15 significant digits.
    EXPECT_EQ(gerarTextoJson(converterDataSet(numeros)), "[\r\n  {\r\n"
                                                         "    \"grande\":12345678901234567890,\r\n"
                                                         "    \"soma\":0.3,\r\n"
                                                         "    \"fracao\":1234567890.123456789,\r\n"
                                                         "    \"inteiro\":1234567890123456,\r\n"
                                                         "    \"meio\":-0.5,\r\n"
                                                         "    \"terco\":-0.333333333333333\r\n"
                                                         "  }\r\n]");

    data::Query vazio("Data_Base");
    vazio.SQL().Add("SELECT r.nome_recurso FROM keran_mat.integracao_recurso r WHERE 1 = 0");
    vazio.Open();
    // A query with no rows converts to an empty array.
    EXPECT_EQ(gerarTextoJson(converterDataSet(vazio)), "[]");
}

} // namespace
