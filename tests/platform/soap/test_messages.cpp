// Requests built and replies read from the registrations alone.
#include "fixture.h"

#include "platform/soap/message.h"

#include <gtest/gtest.h>

namespace {

using namespace soap;

// Registers on demand, so each test can run on its own in any order.
const InterfaceInfo& service(const char* name) {
    soaptest::RegisterFixture();
    return *InvRegistry().find(name);
}

// The start tag is left unclosed. RPC requests and replies add the SOAP-ENC namespace before
// closing it, while document requests close it at once.
const std::string envelopeStart =
    "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
    "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"";

std::string reply(const std::string& body) {
    return envelopeStart + " xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\"><SOAP-ENV:Body>" +
           body + "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

// Every accessor carries an xsi:type. 5 fits and is written as xsd:int. 3000000000 exceeds
// 2147483647 and goes out as xsd:long. Count is out-only and is not written. Non-ASCII text passes
// as UTF-8 unescaped.
TEST(SoapMessages, RpcRequestTypesEveryAccessorAndSkipsOutParameters) {
    const InterfaceInfo& rpc = service("IRpcTest");
    Arguments args;
    args.emplace_back("key", "São Paulo");
    args.emplace_back("limit", 5);
    args.emplace_back("Cursor", Value(std::int64_t{3000000000}));
    EXPECT_EQ(BuildRequest(rpc, *rpc.operation("Find"), args),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>" + envelopeStart +
                  " xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\">"
                  "<SOAP-ENV:Body SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">"
                  "<NS1:Find xmlns:NS1=\"urn:soap-test:rpc\">"
                  "<key xsi:type=\"xsd:string\">São Paulo</key>"
                  "<limit xsi:type=\"xsd:int\">5</limit>"
                  "<Cursor xsi:type=\"xsd:long\">3000000000</Cursor>"
                  "</NS1:Find></SOAP-ENV:Body></SOAP-ENV:Envelope>");
}

TEST(SoapMessages, RpcObjectsAndArraysCarryTheirTypesAndNamespaces) {
    const InterfaceInfo& rpc = service("IRpcTest");
    auto item = Remotable::create(soaptest::Unit, "Item2");
    item->set("code", 1);
    Value::Array items;
    items.emplace_back(Remotable::create(soaptest::Unit, "Item2"));
    Arguments args;
    args.emplace_back("item", std::move(item));
    args.emplace_back("items", std::move(items));
    const std::string body = BuildRequest(rpc, *rpc.operation("Store"), args);
    // Each element declares its own namespace prefix, numbered on from NS2. Item2 objects are
    // typed under their XML name Item. Unset name is written empty while price is omitted.
    // arrayType carries the item count, 1.
    EXPECT_NE(body.find("<NS1:Store xmlns:NS1=\"urn:soap-test:rpc\">"
                        "<item xmlns:NS2=\"urn:soap-test:types\" xsi:type=\"NS2:Item\">"
                        "<code xsi:type=\"xsd:int\">1</code><name xsi:type=\"xsd:string\"></name></item>"
                        "<items xsi:type=\"SOAP-ENC:Array\" xmlns:NS3=\"urn:soap-test:types\" "
                        "SOAP-ENC:arrayType=\"NS3:Item[1]\"><item xmlns:NS4=\"urn:soap-test:types\" "
                        "xsi:type=\"NS4:Item\"><code xsi:type=\"xsd:int\">0</code>"
                        "<name xsi:type=\"xsd:string\"></name></item></items></NS1:Store>"),
              std::string::npos)
        << body;
}

// Literal style puts no xsi:type on any element and uses default namespaces. when and data were
// never set and are left out. id 0 and an empty note were set, so they are written. The decimal
// "2.50" is written as 2.5.
TEST(SoapMessages, DocumentRequestFollowsFlagsNamespacesAndItemNames) {
    const InterfaceInfo& doc = service("IDocTest");
    auto order = Remotable::create(soaptest::Unit, "Order");
    order->set("id", 0);
    order->set("note", "");
    Value::Array lines;
    auto line = Remotable::create(soaptest::Unit, "Item");
    line->set("price", TXSDecimal::parse("2.50"));
    lines.emplace_back(std::move(line));
    order->set("lines", std::move(lines));
    order->set("state", "Closed");
    Arguments args;
    args.emplace_back("order", std::move(order));
    Value::Array tags;
    tags.emplace_back("a");
    tags.emplace_back("b");
    args.emplace_back("tags", std::move(tags));
    // comment is optional: left out; flag has no flags: written empty.
    EXPECT_EQ(BuildRequest(doc, *doc.operation("Put"), args),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>" + envelopeStart +
                  "><SOAP-ENV:Body><Put xmlns=\"http://tempuri.org/\">"
                  "<order xmlns=\"urn:soap-test:types\"><id>0</id><note></note>"
                  "<lines><Line><code>0</code><name></name><price>2.5</price></Line></lines>"
                  "<state>Closed</state></order>"
                  "<tags xmlns=\"urn:soap-test:arrays\"><string>a</string><string>b</string></tags>"
                  "<flag/>"
                  "</Put></SOAP-ENV:Body></SOAP-ENV:Envelope>");
}

TEST(SoapMessages, ArgumentsThatDoNotFitAreRefused) {
    const InterfaceInfo& rpc = service("IRpcTest");
    const InterfaceInfo& doc = service("IDocTest");
    struct Case {
        const InterfaceInfo& service;
        const char* operation;
        const char* param;
        Value (*value)();
    };
    // The refused cases are an unknown name, an out-only parameter, text for an integer, 2^40 for
    // a 32-bit integer, text for an object and an integer for a boolean.
    const Case cases[] = {
        {rpc, "Find", "unknown", [] { return Value("x"); }},
        {rpc, "Find", "Count", [] { return Value(1); }},
        {rpc, "Find", "limit", [] { return Value("five"); }},
        {rpc, "Find", "limit", [] { return Value(std::int64_t{1} << 40); }},
        {doc, "Put", "order", [] { return Value("not an object"); }},
        {doc, "Put", "flag", [] { return Value(1); }},
    };
    for (const Case& c : cases) {
        Arguments args;
        args.emplace_back(c.param, c.value());
        EXPECT_THROW(BuildRequest(c.service, *c.service.operation(c.operation), args), Error) << c.param;
    }
    auto order = Remotable::create(soaptest::Unit, "Order");
    // "Lost" is not one of the registered State names, so building the request fails.
    order->set("state", "Lost");
    Arguments args;
    args.emplace_back("order", std::move(order));
    EXPECT_THROW(BuildRequest(doc, *doc.operation("Put"), args), Error);
}

TEST(SoapMessages, RpcReplyFollowsReferencesIntoTypedObjects) {
    const InterfaceInfo& rpc = service("IRpcTest");
    // return points to the array with id 1, whose first item points to the object with id 2. The
    // unknown extra member is ignored. price marked xsi:nil reads as nil.
    const CallResult r = ReadReply(
        rpc, *rpc.operation("Find"),
        reply("<NS1:FindResponse xmlns:NS1=\"urn:soap-test:rpc\" xmlns:NS2=\"urn:soap-test:types\">"
              "<return href=\"#1\"/><Cursor xsi:type=\"xsd:int\">7</Cursor><Count "
              "xsi:type=\"xsd:int\">2</Count>"
              "</NS1:FindResponse>"
              "<NS2:ItemList id=\"1\" xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:arrayType=\"NS2:Item[2]\">"
              "<item href=\"#2\"/><item xsi:type=\"NS2:Item\"><code>2</code><name>Pão de queijo</name>"
              "<price xsi:nil=\"true\"/></item></NS2:ItemList>"
              "<NS2:Item "
              "id=\"2\"><code>1</code><name>Açaí</name><price>10.50</price><extra>x</extra></NS2:Item>"));
    const auto* items = r.result.as<Value::Array>();
    ASSERT_NE(items, nullptr);
    ASSERT_EQ(items->size(), 2u);
    const Remotable& first = *(*items)[0].object();
    EXPECT_EQ(*first.get("code").as<std::int64_t>(), 1);
    EXPECT_EQ(*first.get("name").as<std::string>(), "Açaí");
    // The decimal text 10.50 is kept as 10.5.
    EXPECT_EQ(first.get("price").as<TXSDecimal>()->text(), "10.5");
    EXPECT_TRUE((*items)[1].object()->get("price").isNil());
    // Cursor and Count come back as outs in declaration order, with the return value kept apart.
    ASSERT_EQ(r.outs.size(), 2u);
    EXPECT_EQ(r.outs[0].first, "Cursor");
    EXPECT_EQ(*r.outs[0].second.as<std::int64_t>(), 7);
    EXPECT_EQ(*r.outs[1].second.as<std::int64_t>(), 2);
}

TEST(SoapMessages, DocumentReplyTakesTheRegisteredReturnName) {
    const InterfaceInfo& doc = service("IDocTest");
    // The result is read from the PutResult element registered in the fixture. Members under a
    // prefix bound to the types namespace still map to Order's properties.
    const CallResult r = ReadReply(
        doc, *doc.operation("Put"),
        reply("<PutResponse xmlns=\"http://tempuri.org/\"><PutResult xmlns:a=\"urn:soap-test:types\">"
              "<a:id>41</a:id><a:when>2024-05-06T07:08:09</a:when><a:lines><a:Line><a:code>3</a:code>"
              "</a:Line></a:lines><a:data>TWE=</a:data></PutResult></PutResponse>"));
    const Remotable& order = *r.result.object();
    EXPECT_EQ(*order.get("id").as<std::int64_t>(), 41);
    EXPECT_EQ(order.get("when").as<TXSDateTime>()->text(), "2024-05-06T07:08:09");
    EXPECT_EQ(order.get("lines").as<Value::Array>()->size(), 1u);
    // The base64 member text becomes the raw bytes shown.
    EXPECT_EQ(*order.get("data").as<Bytes>(), (Bytes{'M', 'a'}));
    EXPECT_FALSE(order.isStored("note")) << "members the reply leaves out stay unset";
}

TEST(SoapMessages, FaultsAndStrangeRepliesAreErrorsWithTheirText) {
    const InterfaceInfo& doc = service("IDocTest");
    const OperationInfo& ping = *doc.operation("Ping");
    try {
        // A fault becomes a Fault whose what() is faultstring and whose code is faultcode. detail
        // keeps the detail element's inner XML as text.
        ReadReply(doc, ping,
                  reply("<SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode><faultstring>Chave inválida"
                        "</faultstring><detail><x>1</x></detail></SOAP-ENV:Fault>"));
        FAIL() << "a fault must raise";
    } catch (const Fault& f) {
        EXPECT_STREQ(f.what(), "Chave inválida");
        EXPECT_EQ(f.code(), "SOAP-ENV:Server");
        EXPECT_EQ(f.detail(), "<x>1</x>");
    }
    struct Case {
        std::string body;
        const char* message;
    };
    // None of these replies may raise a Fault. An href to an id that never appears is an error,
    // and so is an element whose href leads back to itself.
    const Case cases[] = {
        {"<html><body>Bad gateway", "the reply is not XML"},
        {"", "the reply is not XML"},
        {"<other/>", "not a SOAP envelope"},
        {envelopeStart + "/>", "has no body"},
        {reply(""), "body is empty"},
        {reply("<PingResponse xmlns=\"http://tempuri.org/\"/>"), "holds no result"},
        {reply("<r><return href=\"#9\"/></r>"), "missing element #9"},
        {reply("<r><return href=\"#a\"/></r><x id=\"a\" href=\"#a\"/>"), "circle"},
    };
    for (const Case& c : cases) {
        try {
            ReadReply(doc, ping, c.body);
            ADD_FAILURE() << c.body;
        } catch (const Fault&) {
            ADD_FAILURE() << "not a fault: " << c.body;
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    // A response element with no namespace is still accepted, and its result is read.
    EXPECT_EQ(*ReadReply(doc, ping, reply("<PingResponse><PingResult>pong</PingResult></PingResponse>"))
                   .result.as<std::string>(),
              "pong");
}

TEST(SoapMessages, ValuesNestedBeyondReasonAreRefused) {
    const InterfaceInfo& rpc = service("IRpcTest");
    std::string nested;
    // Three hundred nested arrays inside Cursor must hit the reader's depth limit and fail with
    // "too deeply".
    for (int i = 0; i < 300; ++i)
        nested += "<item xsi:type=\"SOAP-ENC:Array\">";
    for (int i = 0; i < 300; ++i)
        nested += "</item>";
    const std::string body = reply("<NS1:FindResponse xmlns:NS1=\"urn:soap-test:rpc\"><return/><Cursor "
                                   "xsi:type=\"SOAP-ENC:Array\">" +
                                   nested + "</Cursor></NS1:FindResponse>");
    try {
        ReadReply(rpc, *rpc.operation("Find"), body);
        FAIL() << "a reply nested 300 deep must be refused";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("too deeply"), std::string::npos) << e.what();
    }
}

} // namespace
