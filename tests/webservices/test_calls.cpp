// Calls of registered operations against the SOAP stand-in on 127.0.0.1: the request bytes
// the registrations produce and the replies read back into their result types.
#include "platform/soap/client.h"
#include "tools/keran-soap/soap_stub.h"
#include "webservices/Services.h"

#include <gtest/gtest.h>

namespace {

using namespace soap;
using soapstub::Reply;

const std::string envelope =
    "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
    "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"";
const std::string encoded =
    " xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\">"
    "<SOAP-ENV:Body SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">";

class Calls : public testing::Test {
protected:
    void SetUp() override {
        webservices::RegisterServices();
        stub_.start();
    }
    soapstub::Request onlyRequest() {
        const auto requests = stub_.requests();
        EXPECT_EQ(requests.size(), 1u);
        return requests.empty() ? soapstub::Request{} : requests.front();
    }
    soapstub::Server stub_;
};

TEST_F(Calls, PostalCodeQueryIsRpcEncodedAndAnswersAnArrayOfCepStruct) {
    stub_.answer(
        "ConsultaCep",
        Reply::envelope("<NS1:ConsultaCepResponse xmlns:NS1=\"urn:U_SDM-ISDMCep\" "
                        "xmlns:NS2=\"urn:ActionWebService\">"
                        "<return xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:arrayType=\"NS2:CepStruct[2]\">"
                        "<item xsi:type=\"NS2:CepStruct\"><cod_munic xsi:type=\"xsd:string\">3550308"
                        "</cod_munic><cep xsi:type=\"xsd:string\">01001000</cep><endereco "
                        "xsi:type=\"xsd:string\">Praça da Sé</endereco><uf xsi:type=\"xsd:string\">SP</uf>"
                        "<nome_munic xsi:type=\"xsd:string\">São Paulo</nome_munic>"
                        "<bairro xsi:type=\"xsd:string\">Sé</bairro></item>"
                        "<item href=\"#2\"/></return></NS1:ConsultaCepResponse>"
                        "<NS2:CepStruct id=\"2\" xsi:type=\"NS2:CepStruct\"><cod_munic>4106902</cod_munic>"
                        "<cep>80010000</cep><endereco>Rua XV de Novembro</endereco><uf>PR</uf>"
                        "<nome_munic>Curitiba</nome_munic><bairro>Centro</bairro></NS2:CepStruct>"));
    Client client(stub_.url());
    Arguments args;
    args.emplace_back("pHashAut", "h4sh");
    args.emplace_back("cep", "01001000");
    args.emplace_back("pInfo", "");
    const CallResult r = client.call("ISDMCep", "ConsultaCep", args);

    const soapstub::Request request = onlyRequest();
    EXPECT_EQ(request.header("SOAPAction"), "\"urn:U_SDM-ISDMCep#ConsultaCep\"");
    EXPECT_EQ(request.header("Content-Type"), "text/xml; charset=utf-8");
    EXPECT_EQ(request.body, "<?xml version=\"1.0\" encoding=\"utf-8\"?>" + envelope + encoded +
                                "<NS1:ConsultaCep xmlns:NS1=\"urn:U_SDM-ISDMCep\">"
                                "<pHashAut xsi:type=\"xsd:string\">h4sh</pHashAut>"
                                "<cep xsi:type=\"xsd:string\">01001000</cep>"
                                "<pInfo xsi:type=\"xsd:string\"></pInfo>"
                                "</NS1:ConsultaCep></SOAP-ENV:Body></SOAP-ENV:Envelope>");

    const auto* items = r.result.as<Value::Array>();
    ASSERT_NE(items, nullptr);
    ASSERT_EQ(items->size(), 2u);
    const Remotable& first = *(*items)[0].object();
    EXPECT_EQ(first.type().name, "CepStruct");
    EXPECT_EQ(*first.get("endereco").as<std::string>(), "Praça da Sé");
    EXPECT_EQ(*first.get("nome_munic").as<std::string>(), "São Paulo");
    EXPECT_EQ(*(*items)[1].object()->get("nome_munic").as<std::string>(), "Curitiba");
}

TEST_F(Calls, RoutePlannerIsDocumentLiteralWithItsAction) {
    stub_.answer("getRotas",
                 Reply::envelope("<getRotasResponse xmlns=\"http://tempuri.org/\"><getRotasResult>"
                                 "&lt;rotas&gt;&lt;rota id=\"7\"/&gt;&lt;/rotas&gt;"
                                 "</getRotasResult></getRotasResponse>"));
    Client client(stub_.url());
    Arguments args;
    args.emplace_back("SeacAut", "k3y");
    args.emplace_back("Lote", "L1");
    args.emplace_back("status", "A");
    args.emplace_back("codRota", "7");
    args.emplace_back("date", "01/03/2024");
    const CallResult r = client.call("VisiLog_Rotas_PRO_WSSoap", "getRotas", args);

    const soapstub::Request request = onlyRequest();
    EXPECT_EQ(request.header("SOAPAction"), "\"http://tempuri.org/getRotas\"");
    EXPECT_EQ(request.body, "<?xml version=\"1.0\" encoding=\"utf-8\"?>" + envelope +
                                "><SOAP-ENV:Body><getRotas xmlns=\"http://tempuri.org/\">"
                                "<SeacAut>k3y</SeacAut><Lote>L1</Lote><status>A</status><codRota>7</codRota>"
                                "<date>01/03/2024</date></getRotas></SOAP-ENV:Body></SOAP-ENV:Envelope>");
    EXPECT_EQ(*r.result.as<std::string>(), "<rotas><rota id=\"7\"/></rotas>");
}

TEST_F(Calls, PaymentCardRequestIsUnqualifiedAndItsFieldsComeBack) {
    stub_.answer("execute",
                 Reply::envelope("<ns2:executeResponse xmlns:ns2=\"http://payment-card.provider.invalid/\">"
                                 "<return><fields><key>viagem.id</key><value>77</value></fields>"
                                 "<fields><key>status</key><value>OK</value></fields></return>"
                                 "</ns2:executeResponse>"));
    auto request = Remotable::create("WS_PamCard", "requestTO");
    request->set("context", "InserirViagem");
    Arguments args;
    args.emplace_back("arg0", std::move(request));
    const CallResult r = Client(stub_.url()).call("WSTransacional", "execute", args);

    const soapstub::Request sent = onlyRequest();
    EXPECT_EQ(sent.header("SOAPAction"), "");
    EXPECT_EQ(sent.header("Content-Type"), "text/xml; charset=utf-8");
    EXPECT_NE(
        sent.body.find("<execute xmlns=\"http://payment-card.provider.invalid/\"><arg0 xmlns=\"\">"
                       "<context xmlns=\"http://payment-card.provider.invalid/\">InserirViagem</context>"
                       "</arg0></execute>"),
        std::string::npos)
        << sent.body;
    const auto* fields = r.result.as<Value::Array>();
    ASSERT_NE(fields, nullptr);
    ASSERT_EQ(fields->size(), 2u);
    EXPECT_EQ(*(*fields)[1].object()->get("value").as<std::string>(), "OK");
}

TEST_F(Calls, InsuranceMessagesTravelInLatin1) {
    Reply latin1;
    latin1.contentType = "text/xml; charset=ISO-8859-1";
    latin1.body =
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + envelope +
        "><SOAP-ENV:Body><NS1:averbaCTeResponse xmlns:NS1=\"urn:ATMWebSvr\"><return>Averba\xE7\xE3o "
        "conclu\xED"
        "da</return></NS1:averbaCTeResponse></SOAP-ENV:Body></SOAP-ENV:Envelope>";
    stub_.answer("averbaCTe", latin1);
    Arguments args;
    args.emplace_back("usuario", "João");
    const CallResult r = Client(stub_.url()).call("ATMWebSvrPortType", "averbaCTe", args);

    const soapstub::Request sent = onlyRequest();
    EXPECT_EQ(sent.header("Content-Type"), "text/xml; charset=ISO-8859-1");
    EXPECT_EQ(sent.header("SOAPAction"), "\"urn:ATMWebSvr#averbaCTe\"");
    EXPECT_EQ(sent.body.rfind("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", 0), 0u);
    EXPECT_NE(sent.body.find("<usuario xsi:type=\"xsd:string\">Jo\xE3o</usuario>"), std::string::npos);
    EXPECT_EQ(*r.result.as<std::string>(), "Averbação concluída");
}

TEST_F(Calls, AFaultOrAReplyThatIsNotXmlIsAnError) {
    stub_.answer("ConsultaCep", Reply::fault("SOAP-ENV:Server", "Hash de autenticação inválido"));
    stub_.answer("getRotas", Reply::garbage("Service Unavailable"));
    Client client(stub_.url());
    try {
        client.call("ISDMCep", "ConsultaCep", {});
        ADD_FAILURE() << "a fault must raise";
    } catch (const Fault& f) {
        EXPECT_STREQ(f.what(), "Hash de autenticação inválido");
    }
    try {
        client.call("VisiLog_Rotas_PRO_WSSoap", "getRotas", {});
        ADD_FAILURE() << "text that is not XML must raise";
    } catch (const Fault&) {
        ADD_FAILURE() << "not a fault";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("the reply is not XML"), std::string::npos) << e.what();
    }
}

} // namespace
