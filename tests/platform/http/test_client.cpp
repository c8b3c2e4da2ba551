/*
 * Checks http::Client against a local cloudstub::Server that records each request it receives, and
 * against a cloudstub::FaultServer for broken transports. The fixture starts the stub before each
 * test. client() gives each test a fresh client whose proxy setting points at the stub's port,
 * with a JSON content type and basic credentials, so every send reaches the stub whatever host the
 * URL names. The tests check the proxy-form request line and headers, that non-2xx statuses raise
 * http::ProtocolError carrying status and body, and that transport failures raise a plain
 * http::Error within the read time-out. A table-driven test covers http::decodeUtf8.
 */
#include "platform/http/http.h"
#include "tools/keran-cloud-stub/cloud_stub.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <netinet/in.h>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using cloudstub::Behaviour;

class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override { stub.start(); }

    // Each call builds a new client, so a setting changed in one test or loop pass never reaches
    // the next one. The credentials match the pair the stub is constructed with at the member
    // below.
    std::unique_ptr<http::Client> client(http::Method method) {
        auto c = std::make_unique<http::Client>();
        c->setMethod(method);
        c->setProxy("http://127.0.0.1", stub.port());
        c->setContentType("application/json");
        c->setBasicAuth("keran", "s3cr3t");
        return c;
    }

    // The user and password here are the pair client() sets, so only a client whose headers were
    // cleared meets a 401. Tests never fix a port: they read it back through stub.port().
    cloudstub::Server stub{{"keran", "s3cr3t", 0, "127.0.0.1"}};
};

TEST_F(HttpClientTest, SendsAbsoluteTargetBasicAuthAndBodyThroughTheProxySetting) {
    struct Case {
        http::Method method;
        const char* name;
    };
    // Both methods go through the same checks. stub.reset() clears what the stub recorded, so each
    // pass sees exactly its own single request.
    for (const Case& c : {Case{http::Method::Put, "PUT"}, Case{http::Method::Post, "POST"}}) {
        stub.reset();
        auto cl = client(c.method);
        // The CRLFs inside the body show that the payload reaches the server byte for byte, line
        // endings included.
        const std::string body = "{\r\n  \"id_lote_abate\":123\r\n}";
        const http::Response r = cl->send("http://127.0.0.1/PesagemAbate", body);
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.body, R"({"result":1,"status":"OK"})");

        const auto reqs = stub.requests();
        ASSERT_EQ(reqs.size(), 1u);
        const auto& q = reqs[0];
        // Only the text up to the first CRLF is compared. With a proxy setting the target must be
        // the absolute URL, not just the path.
        EXPECT_EQ(q.head.substr(0, q.head.find("\r\n")),
                  std::string(c.name) + " http://127.0.0.1/PesagemAbate HTTP/1.1");
        EXPECT_EQ(q.header("Authorization"), "Basic a2VyYW46czNjcjN0");
        EXPECT_EQ(q.header("Content-Type"), "application/json");
        // The credentials go in Authorization only. An empty result from header() means the header
        // was not sent.
        EXPECT_EQ(q.header("Proxy-Authorization"), "");
        EXPECT_EQ(q.header("Expect"), "");
        EXPECT_EQ(q.body, body);
    }
}

TEST_F(HttpClientTest, ResetHeadersKeepsMethodAndDropsCredentials) {
    auto cl = client(http::Method::Put);
    // resetHeaders() drops the basic credentials but keeps the method, so the stub answers 401 and
    // its body mentions the missing credentials.
    cl->resetHeaders();
    EXPECT_EQ(cl->method(), http::Method::Put);
    // The inner try inspects status and body and then rethrows, so EXPECT_THROW still sees the
    // ProtocolError type.
    EXPECT_THROW(
        {
            try {
                cl->send("http://127.0.0.1/X", "{}");
            } catch (const http::ProtocolError& e) {
                EXPECT_EQ(e.status(), 401);
                EXPECT_NE(e.body().find("Credenciais"), std::string::npos);
                throw;
            }
        },
        http::ProtocolError);
    // The request was still sent and recorded, only without an Authorization header.
    EXPECT_EQ(stub.requests().at(0).header("Authorization"), "");
}

TEST_F(HttpClientTest, StatusOutsideSuccessRangeRaisesWithTheErrorBody) {
    for (int status : {500, 404, 302}) {
        // The behaviour string makes the stub answer this path with the given status and the body
        // "falhou". 302 is included, so a redirect counts as an error too.
        stub.setBehaviour("/EscalaAbate", Behaviour::parse("status:" + std::to_string(status) + ":falhou"));
        auto cl = client(http::Method::Put);
        try {
            cl->send("http://127.0.0.1/EscalaAbate", "{}");
            ADD_FAILURE() << status;
        } catch (const http::ProtocolError& e) {
            EXPECT_EQ(e.status(), status);
            EXPECT_EQ(e.body(), "falhou");
        }
    }
}

// Each case either swaps the proxy for a FaultServer that breaks the connection in a set way, or
// keeps the normal stub with a behaviour string that delays or inflates the reply.
TEST_F(HttpClientTest, TransportFailuresRaiseReadableErrorsWithinTheTimeout) {
    using Fault = cloudstub::FaultServer::Fault;
    struct Case {
        const char* nome;
        std::optional<Fault> falha; // else the stand-in answers with `behaviour`
        const char* behaviour;
        const char* expected; // part of the message
    };
    const Case cases[] = {
        {"closed", Fault::Close, "", "Empty reply"},
        {"cut short", Fault::Truncated, "", "transfer closed"},
        {"silent", Fault::Silent, "", "Read timed out after 300 ms"},
        {"slow", std::nullopt, "delay:5000", "Read timed out after 300 ms"},
        {"huge", std::nullopt, "huge:2000000", "Reply larger than 1000000 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nome);
        // This is constructed only for fault cases and destroyed at the end of the pass, which
        // stops that server before the next case.
        std::optional<cloudstub::FaultServer> falha;
        auto cl = client(http::Method::Put);
        if (c.falha) {
            falha.emplace(*c.falha);
            falha->start();
            cl->setProxy("http://127.0.0.1", falha->port());
        } else {
            stub.setBehaviour("/R", Behaviour::parse(c.behaviour));
        }
        // 300 ms and 1000000 bytes are the figures the expected messages quote. "huge:2000000"
        // asks for twice the byte limit, and "delay:5000" asks for far longer than the time-out.
        cl->setReadTimeout(std::chrono::milliseconds(300));
        cl->setMaxReplyBytes(1000000);
        const auto start = std::chrono::steady_clock::now();
        try {
            cl->send("http://127.0.0.1/R", "{}");
            ADD_FAILURE() << "no error";
        } catch (const http::ProtocolError&) {
            ADD_FAILURE() << "a protocol error";
        } catch (const http::Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
            // The password set in client() must never appear in the error text.
            EXPECT_EQ(std::string(e.what()).find("s3cr3t"), std::string::npos);
        }
        // Within the time-out and a short allowance, not the next whole second.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(800));
        if (falha) {
            // The fault server saw exactly one request, so a broken reply is not retried.
            EXPECT_EQ(falha->requests(), 1);
        }
    }
}

TEST(HttpClient, ConnectionRefusedRaisesError) {
    // Bind a port and close it again so nothing listens there.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Value-initialisation leaves the port at zero, so bind picks a free loopback port and
    // getsockname reads it back. After close nothing listens there, and the connect is refused.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    const int port = ntohs(a.sin_port);
    ::close(fd);

    // This client has no credentials or content type. A refused connection must still give an
    // http::Error that is not a ProtocolError, naming host and port.
    http::Client c;
    c.setMethod(http::Method::Post);
    c.setProxy("http://127.0.0.1", port);
    try {
        c.send("http://127.0.0.1/X", "{}");
        ADD_FAILURE();
    } catch (const http::ProtocolError&) {
        ADD_FAILURE();
    } catch (const http::Error& e) {
        EXPECT_NE(std::string(e.what()).find("Failed to connect to 127.0.0.1 port"), std::string::npos)
            << e.what();
    }
}

TEST(DecodeUtf8, InvalidSequencesBecomeReplacementCharacters) {
    const std::string r = "\xEF\xBF\xBD";
    struct Case {
        std::string in, out;
    };
    // Valid one- to four-byte sequences pass unchanged. The surrogate, overlong and out-of-range
    // cases show that each rejected byte becomes its own replacement. A sequence cut off at the
    // end gives a single replacement. After a bad lead byte, the next byte is kept. The last case
    // uses the length constructor so the embedded NUL survives both ways.
    const Case cases[] = {
        {"plain ascii", "plain ascii"},
        {"a\xC3\xA7\xC3\xA3o", "a\xC3\xA7\xC3\xA3o"},
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"x\xFFy", "x" + r + "y"},
        {"\xC3\x28", r + "("},
        {"\xE2\x82", r},                     // truncated at the end
        {"\xED\xA0\x80", r + r + r},         // a surrogate is not UTF-8
        {"\xC0\xAF", r + r},                 // overlong form
        {"\xF4\x90\x80\x80", r + r + r + r}, // beyond U+10FFFF
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(http::decodeUtf8(c.in), c.out);
}

} // namespace
