// The generic client against the SOAP stand-in on 127.0.0.1.
#include "fixture.h"

#include "platform/soap/client.h"
#include "tools/keran-cloud-stub/cloud_stub.h"
#include "tools/keran-soap/soap_stub.h"

#include <gtest/gtest.h>

namespace {

using namespace soap;
using soapstub::Reply;

// SetUp registers the shared services and starts a SOAP stub that answers by operation name and
// records each request.
class SoapClient : public testing::Test {
protected:
    void SetUp() override {
        soaptest::RegisterFixture();
        stub_.start();
    }
    // Reduces one IDocTest call to a string. A Fault is caught before the general Error so it gets
    // the "fault: " prefix, and a call that returns gives "no error".
    std::string callError(const char* operation,
                          std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        Client client(stub_.url());
        client.setTimeout(timeout);
        try {
            client.call("IDocTest", operation, {});
        } catch (const Fault& f) {
            return std::string("fault: ") + f.what();
        } catch (const Error& e) {
            return e.what();
        }
        return "no error";
    }
    soapstub::Server stub_;
};

TEST_F(SoapClient, PostsTheEnvelopeWithCharsetAndAction) {
    // Answers are keyed by operation name. Find gets an empty SOAP array, so its result is an
    // empty Value::Array.
    stub_.answer("Find", Reply::envelope("<NS1:FindResponse xmlns:NS1=\"urn:soap-test:rpc\">"
                                         "<return xsi:type=\"SOAP-ENC:Array\"/></NS1:FindResponse>"));
    stub_.answer("Ping", Reply::envelope("<PingResponse xmlns=\"http://tempuri.org/\"><PingResult>pong"
                                         "</PingResult></PingResponse>"));
    Client client(stub_.url());
    Arguments args;
    args.emplace_back("key", "x");
    EXPECT_TRUE(client.call("IRpcTest", "Find", args).result.as<Value::Array>()->empty());
    EXPECT_EQ(*client.call("IDocTest", "Ping", {}).result.as<std::string>(), "pong");

    const auto requests = stub_.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/soap");
    EXPECT_EQ(requests[0].header("Content-Type"), "text/xml; charset=utf-8");
    EXPECT_EQ(requests[0].header("SOAPAction"), "\"urn:soap-test:rpc#Find\"");
    EXPECT_EQ(requests[0].operation, "Find");
    EXPECT_EQ(requests[1].header("SOAPAction"), "") << "an interface without a pattern sends no action";
    // The body sent is exactly what BuildRequest produces from the registrations.
    EXPECT_EQ(requests[1].body, BuildRequest(*InvRegistry().find("IDocTest"),
                                             *InvRegistry().find("IDocTest")->operation("Ping"), {}));
}

TEST_F(SoapClient, FaultsHttpErrorsAndStrangeRepliesAreErrors) {
    stub_.answer("Ping", Reply::fault("soap:Server", "Servidor indisponível"));
    EXPECT_EQ(callError("Ping"), "fault: Servidor indisponível");
    stub_.answer("Ping", Reply::httpError(404, "Not Found"));
    // An HTTP status error names the interface and operation, then gives the status text.
    EXPECT_EQ(callError("Ping"), "HTTP 404 from IDocTest.Ping: Not Found");
    stub_.answer("Ping", Reply::garbage("<html><body>Proxy error"));
    EXPECT_NE(callError("Ping").find("the reply is not XML"), std::string::npos);
}

TEST_F(SoapClient, ATimeOutIsAnError) {
    Reply slow = Reply::envelope("<PingResponse><PingResult>late</PingResult></PingResponse>");
    // The reply is held back 3000 ms against a 300 ms client time-out. The call must fail well
    // before the reply would arrive.
    slow.delayMs = 3000;
    stub_.answer("Ping", slow);
    const auto started = std::chrono::steady_clock::now();
    const std::string error = callError("Ping", std::chrono::milliseconds(300));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    EXPECT_NE(error.find("IDocTest.Ping: "), std::string::npos) << error;
    EXPECT_NE(error, "no error");
}

TEST_F(SoapClient, AReplyCutShortIsAnError) {
    cloudstub::FaultServer cut(cloudstub::FaultServer::Fault::Truncated);
    cut.start();
    // This client talks straight to the fault server, which cuts its reply short.
    Client client("http://127.0.0.1:" + std::to_string(cut.port()) + "/soap");
    client.setTimeout(std::chrono::seconds(5));
    EXPECT_THROW(client.call("IDocTest", "Ping", {}), Error);
    // One request reached the server, so the cut reply was not retried.
    EXPECT_EQ(cut.requests(), 1);
}

// An unknown interface, operation or parameter, or a value of the wrong type, is refused before
// anything goes out.
TEST_F(SoapClient, UnknownNamesAndBadArgumentsSendNothing) {
    Client client(stub_.url());
    Arguments unknown;
    unknown.emplace_back("nothing", "x");
    Arguments wrong;
    wrong.emplace_back("limit", "many");
    EXPECT_THROW(client.call("INothing", "Ping", {}), Error);
    EXPECT_THROW(client.call("IDocTest", "Nothing", {}), Error);
    EXPECT_THROW(client.call("IRpcTest", "Find", unknown), Error);
    EXPECT_THROW(client.call("IRpcTest", "Find", wrong), Error);
    // The stub recorded no request for any of the refused calls.
    EXPECT_TRUE(stub_.requests().empty());
}

} // namespace
