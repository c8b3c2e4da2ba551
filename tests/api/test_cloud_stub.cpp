// The cloud API stand-in itself: request forms, credentials, documents per resource
// and key, and its control requests.
#include "tools/keran-cloud-stub/cloud_stub.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

using cloudstub::Behaviour;

// Credentials the stub in this file's fixture is built with; `pedido` sends this header unless a
// test passes its own, and passing an empty string sends no Authorization header at all.
const std::string autorizacao = "Authorization: Basic a2VyYW46czNjcjN0\r\n"; // keran:s3cr3t

// Sends raw bytes and returns everything the server answers until it closes, or what
// came within two seconds.
std::string trocar(int porta, const std::string& bytes) {
    // The socket is read until the server closes it or until two seconds pass with nothing
    // received. A test whose server wrongly waits for more input therefore gets a short or empty
    // answer back and fails, instead of hanging.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const timeval espera{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &espera, sizeof espera);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(porta));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A failed connect returns an empty string. The status-prefix checks then fail by comparing
    // against "" rather than crashing.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return {};
    }
    ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0)
        out.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
    return out;
}

// Builds a complete HTTP/1.1 request from a request line and a body. Content-Length is the body's
// byte count, so an empty body is sent as "Content-Length: 0".
std::string pedido(const std::string& linha, const std::string& corpo,
                   const std::string& extra = autorizacao) {
    return linha + "\r\nHost: 127.0.0.1\r\n" + extra +
           "Content-Type: application/json\r\nContent-Length: " + std::to_string(corpo.size()) + "\r\n\r\n" +
           corpo;
}

std::string corpoDe(const std::string& resposta) {
    // Returns everything after the first blank line, which is the answer's body. A 100 Continue
    // answer also ends in a blank line, so it is not a useful input here.
    return resposta.substr(resposta.find("\r\n\r\n") + 4);
}

class CloudStubTest : public ::testing::Test {
protected:
    void SetUp() override { stub.start(); }
    // Each test gets a fresh server through the fixture, so documents, behaviours and recorded
    // requests never carry over between tests. Port 0 is given, and the tests always ask port()
    // where to connect.
    cloudstub::Server stub{{"keran", "s3cr3t", 0, "127.0.0.1"}};
};

TEST_F(CloudStubTest, KeepsDocumentsPerResourceAndKeyInEitherRequestForm) {
    struct Case {
        std::string linha;
        std::string corpo;
        std::string recurso;
        std::string chave;
        bool guardado;
    };
    // The cases cover absolute-URL, origin-form and absolute-with-port-and-query request lines.
    // PUT stores the body under the resource and the key the test expects. POST still answers OK
    // but stores nothing, which is why `guardado` is false for the last two cases.
    const Case cases[] = {
        {"PUT http://127.0.0.1/Recebimento HTTP/1.1",
         R"({"cnpj":[],"recebimento":[{"id_ordem_compra_integracao":987}]})", "/Recebimento", "987", true},
        {"PUT /EscalaAbate HTTP/1.1",
         R"({"lote_abate":[{"data":"2024-03-05 00:00:00"}],"lote_abate_curral":[]})", "/EscalaAbate",
         "2024-03-05 00:00:00", true},
        {"PUT http://127.0.0.1:8080/PesagemAbate?x=1 HTTP/1.1",
         R"({"cnpj":[],"lote_abate":[],"carcaca_pesagem":[{"id_lote_abate":501}]})", "/PesagemAbate", "501",
         true},
        {"POST http://127.0.0.1/Recebimento HTTP/1.1", R"({"id_ordem_compra_gado":987})", "/Recebimento",
         "987", false},
        {"POST /EscalaAbate HTTP/1.1", R"({"data_abate":"2024-03-05 00:00:00"})", "/EscalaAbate",
         "2024-03-05 00:00:00", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.linha);
        const std::string r = trocar(stub.port(), pedido(c.linha, c.corpo));
        EXPECT_EQ(r.substr(0, 15), "HTTP/1.1 200 OK");
        EXPECT_EQ(corpoDe(r), R"({"result":1,"status":"OK"})");
        // The key is taken from inside the body. For example, the first case stores
        // `recebimento[0].id_ordem_compra_integracao` 987 under "/Recebimento" as "987", and the
        // second stores the date string exactly as sent.
        EXPECT_EQ(stub.documents()[c.recurso].count(c.chave), c.guardado ? 1u : 0u);
    }
    EXPECT_EQ(stub.requests().at(2).path, "/PesagemAbate");
}

TEST_F(CloudStubTest, RefusesMissingOrWrongCredentialsAndBadBodies) {
    // The three cases are no Authorization header, the wrong Basic credentials, and a non-Basic
    // scheme. Each must get a 401 that names the Basic scheme and carries a non-empty body.
    for (const std::string& extra : {std::string(), std::string("Authorization: Basic a2VyYW46ZXJyYWRh\r\n"),
                                     std::string("Authorization: Bearer x\r\n")}) {
        const std::string r = trocar(stub.port(), pedido("PUT /Recebimento HTTP/1.1", "{}", extra));
        EXPECT_EQ(r.substr(0, 12), "HTTP/1.1 401") << extra;
        EXPECT_NE(r.find("WWW-Authenticate: Basic"), std::string::npos);
        EXPECT_FALSE(corpoDe(r).empty());
    }
    // The parser's message quotes the bytes it stopped at: bytes that are not UTF-8
    // must not keep the answer from being written.
    for (const std::string& corpo : {std::string("{nao e json"), std::string("{\"id\":\"a\xA0\"}")}) {
        const std::string r = trocar(stub.port(), pedido("PUT /Recebimento HTTP/1.1", corpo));
        EXPECT_EQ(r.substr(0, 12), "HTTP/1.1 400") << corpo;
        EXPECT_TRUE(nlohmann::json::accept(corpoDe(r))) << corpo;
    }
    // None of the refused requests in this test may have left a document behind.
    EXPECT_TRUE(stub.documents().empty());
}

TEST_F(CloudStubTest, ReadsChunkedBodiesAndAnswersExpectContinue) {
    // Chunk sizes are hex: 10 is the 16 bytes `{"lote_abate":[{`, 14 is the 20 bytes
    // `"id_lote_abate":77}]`, and 1 is the closing brace. Together they form
    // `{"lote_abate":[{"id_lote_abate":77}]}`, which is stored under key "77".
    const std::string chunked = "PUT /PesagemAbate HTTP/1.1\r\nHost: x\r\n" + autorizacao +
                                "Transfer-Encoding: chunked\r\nExpect: 100-continue\r\n\r\n"
                                "10\r\n{\"lote_abate\":[{\r\n"
                                "14\r\n\"id_lote_abate\":77}]\r\n"
                                "1\r\n}\r\n0\r\n\r\n";
    const std::string r = trocar(stub.port(), chunked);
    // The 25 bytes checked are exactly the interim answer and its blank line. They must come
    // first, before the final 200.
    EXPECT_EQ(r.substr(0, 25), "HTTP/1.1 100 Continue\r\n\r\n");
    EXPECT_NE(r.find("HTTP/1.1 200 OK"), std::string::npos);
    EXPECT_EQ(stub.documents()["/PesagemAbate"].count("77"), 1u);
}

TEST_F(CloudStubTest, ControlRequestsSetBehavioursListDocumentsAndReset) {
    trocar(stub.port(), pedido("PUT /PesagemAbate HTTP/1.1", R"({"lote_abate":[{"id_lote_abate":5}]})"));
    // The behaviour text "status:500:falhou" makes later PUTs to that path answer 500 with the
    // rest of the text, "falhou", as the body.
    const std::string b =
        trocar(stub.port(), pedido("POST /_stub/behaviour HTTP/1.1",
                                   R"({"path":"/PesagemAbate","behaviour":"status:500:falhou"})"));
    EXPECT_EQ(b.substr(0, 15), "HTTP/1.1 200 OK");
    const std::string falha = trocar(stub.port(), pedido("PUT /PesagemAbate HTTP/1.1", "{}"));
    EXPECT_EQ(falha.substr(0, 12), "HTTP/1.1 500");
    EXPECT_EQ(corpoDe(falha), "falhou");

    const auto docs =
        nlohmann::json::parse(corpoDe(trocar(stub.port(), pedido("GET /_stub/documents HTTP/1.1", ""))));
    EXPECT_EQ(docs["/PesagemAbate"]["5"]["lote_abate"][0]["id_lote_abate"], 5);

    EXPECT_EQ(
        trocar(stub.port(), pedido("POST /_stub/behaviour HTTP/1.1", R"({"path":"/x","behaviour":"voar"})"))
            .substr(0, 12),
        "HTTP/1.1 400");
    EXPECT_EQ(trocar(stub.port(), pedido("GET /_stub/documents HTTP/1.1", "", "")).substr(0, 12),
              "HTTP/1.1 401");

    // After reset, both the documents and the 500 behaviour are gone, so the same empty PUT now
    // succeeds.
    trocar(stub.port(), pedido("POST /_stub/reset HTTP/1.1", ""));
    EXPECT_TRUE(stub.documents().empty());
    EXPECT_EQ(trocar(stub.port(), pedido("PUT /PesagemAbate HTTP/1.1", "{}")).substr(0, 15),
              "HTTP/1.1 200 OK");
}

TEST_F(CloudStubTest, BodiesThatAreNotUtf8AreRefusedAndTheServerGoesOn) {
    struct Case {
        const char* linha;
        std::string corpo;
    };
    // Each body carries byte sequences the test treats as invalid UTF-8. One sits inside a JSON
    // string, one is the whole body, and one is in a control request. All three must be refused
    // with a body that is still valid JSON.
    const Case cases[] = {
        {"PUT /PesagemAbate HTTP/1.1", "{\"lote_abate\":[{\"id_lote_abate\":\"\xFF\xFE\"}]}"},
        {"PUT /Recebimento HTTP/1.1", "\xC3\x28"},
        {"POST /_stub/behaviour HTTP/1.1", "{\"path\":\"/x\xE2\x82\",\"behaviour\":\"ok\"}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.linha);
        const std::string r = trocar(stub.port(), pedido(c.linha, c.corpo));
        EXPECT_EQ(r.substr(0, 12), "HTTP/1.1 400");
        EXPECT_TRUE(nlohmann::json::accept(corpoDe(r))) << corpoDe(r);
    }
    EXPECT_TRUE(stub.documents().empty());
    // A normal request afterwards must still succeed, showing that the refusals left the server
    // running.
    EXPECT_EQ(
        trocar(stub.port(), pedido("PUT /PesagemAbate HTTP/1.1", R"({"lote_abate":[{"id_lote_abate":5}]})"))
            .substr(0, 15),
        "HTTP/1.1 200 OK");
}

// The answer comes from the head alone: the announced body is never sent, and the
// server must not wait for it.
TEST_F(CloudStubTest, CredentialsAndSizeAreCheckedBeforeTheBodyIsRead) {
    // No body follows this announced length. A server that waited for it would leave `trocar` to
    // time out with no status line.
    const std::string grande = "Content-Length: 268435456\r\n";
    struct Case {
        const char* nome;
        std::string cabecalhos;
        const char* status;
    };
    // The "wrong credentials" case carries a large length as well and must still get 401, not 413.
    // So credentials are checked before size, and a refused request never gets 100 Continue even
    // when it asks for it.
    const Case cases[] = {
        {"no credentials", grande, "HTTP/1.1 401"},
        {"wrong credentials", "Authorization: Basic a2VyYW46ZXJyYWRh\r\n" + grande, "HTTP/1.1 401"},
        {"waiting to send", "Expect: 100-continue\r\n" + grande, "HTTP/1.1 401"},
        {"too large", autorizacao + grande, "HTTP/1.1 413"},
        {"too large, waiting", autorizacao + "Expect: 100-continue\r\n" + grande, "HTTP/1.1 413"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nome);
        const std::string r =
            trocar(stub.port(), "PUT /Recebimento HTTP/1.1\r\nHost: 127.0.0.1\r\n" + c.cabecalhos +
                                    "Content-Type: application/json\r\n\r\n");
        EXPECT_EQ(r.substr(0, 12), c.status);
        EXPECT_EQ(r.find("100 Continue"), std::string::npos);
    }
}

TEST(CloudStub, ListensOnLoopbackOnlyAndParsesBehaviours) {
    // Binding to all interfaces is refused when start() is called, not when the Server is
    // constructed.
    cloudstub::Server fora({"keran", "s3cr3t", 0, "0.0.0.0"});
    EXPECT_THROW(fora.start(), cloudstub::Error);

    // Shows the behaviour syntax by example. A status needs a numeric code that "status:99" does
    // not satisfy, delay and huge need a non-negative number, and unknown names are refused.
    for (const char* ok : {"ok", "status:503", "status:500:a:b", "result0", "nostatus", "text", "text:x",
                           "delay:10", "huge:10", "invalidutf8"})
        EXPECT_NO_THROW(Behaviour::parse(ok)) << ok;
    for (const char* bad :
         {"", "status", "status:99", "status:abc", "delay", "delay:-1", "huge:x", "sleep:1"})
        EXPECT_THROW(Behaviour::parse(bad), cloudstub::Error) << bad;
    // Only the first two colons split the text, so the body keeps any later colons.
    EXPECT_EQ(Behaviour::parse("status:500:a:b").body, "a:b");
}

} // namespace
