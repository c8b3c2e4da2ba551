// The twelve units' registrations: interfaces, operation and parameter information, and
// the data contracts with their behaviour as remotable instances.
#include "platform/soap/message.h"
#include "platform/soap/remotable.h"
#include "webservices/Namespaces.h"
#include "webservices/Services.h"

#include <gtest/gtest.h>

namespace {

using namespace soap;

// Registers the services; the test below shows that repeated loads register nothing twice. Then it
// looks up the interface by name and throws an Error naming it, instead of returning null, so a
// misspelt name fails with a readable message.
const InterfaceInfo& service(std::string_view name) {
    webservices::RegisterServices();
    const InterfaceInfo* info = InvRegistry().find(name);
    if (info == nullptr)
        throw Error("missing " + std::string(name));
    return *info;
}

// Compares each interface, in registration order, on unit, name, operation count, namespace,
// encoding, SOAP action and style. It then checks that the counts add up to OperationCount.
TEST(Registrations, FourteenInterfacesInLoadOrderWithTheirSettings) {
    // document is true for document style and false for rpc. encoding may be empty.
    struct Row {
        const char* unit;
        const char* name;
        std::size_t operations;
        std::string_view ns;
        const char* encoding;
        const char* action; // nullptr: none
        bool document;
    };
    // interfaces[i] is compared with rows[i], so the row order must match the load order. The
    // operation counts sum to 9+27+11+11+1+101+34+42+11+2+3+1+7+9 = 269, which must equal
    // OperationCount.
    const Row rows[] = {
        {"WS_CEP", "ISDMCep", 9, "urn:U_SDM-ISDMCep", "utf-8", "urn:U_SDM-ISDMCep#%operationName%", false},
        {"WSIntegracaoRavex", "SiviraFullWebServiceSoap", 27, webservices::ns::DeliveryTracking, "utf-8",
         "http://delivery-tracking.provider.invalid/sivirafull/Service.asmx/%operationName%", true},
        {"WSIntegracaoRavex", "SiviraFullWebServiceHttpGet", 11, webservices::ns::DeliveryTracking, "utf-8",
         nullptr, false},
        {"WSIntegracaoRavex", "SiviraFullWebServiceHttpPost", 11, webservices::ns::DeliveryTracking, "utf-8",
         nullptr, false},
        {"WSIntegracaoSafeTrace", "LeitorCarnesWS", 1, webservices::ns::MeatTraceability, "UTF-8", nullptr,
         true},
        {"WSCargas", "ICargas", 101, "http://tempuri.org/", "utf-8",
         "http://tempuri.org/ICargas/%operationName%", true},
        {"WSNFe", "INFe", 34, "http://tempuri.org/", "utf-8", "http://tempuri.org/INFe/%operationName%",
         true},
        {"WSCTe", "ICTe", 42, "http://tempuri.org/", "utf-8", "http://tempuri.org/ICTe/%operationName%",
         true},
        {"WSMDFe", "IMDFe", 11, "http://tempuri.org/", "utf-8", "http://tempuri.org/IMDFe/%operationName%",
         true},
        {"InvoiceCareServices1", "InvoiceCareServicesSoap", 2, "http://tempuri.org/", "utf-8",
         "http://tempuri.org/%operationName%", true},
        {"U_RoterizacaoVisilogWS", "VisiLog_Rotas_PRO_WSSoap", 3, "http://tempuri.org/", "utf-8",
         "http://tempuri.org/%operationName%", true},
        {"WS_PamCard", "WSTransacional", 1, webservices::ns::PaymentCard, "", nullptr, true},
        {"U_AverbacaoSeguroATM", "ATMWebSvrPortType", 7, "urn:ATMWebSvr", "ISO-8859-1",
         "urn:ATMWebSvr#%operationName%", false},
        {"WS_MDE", "ISDM", 9, "urn:U_SDM-ISDM", "utf-8", "urn:U_SDM-ISDM#%operationName%", false},
    };
    webservices::RegisterServices();
    // A second load that added anything would push the size past InterfaceCount.
    webservices::RegisterServices(); // a second load registers nothing twice
    const auto& interfaces = InvRegistry().interfaces();
    ASSERT_EQ(interfaces.size(), webservices::InterfaceCount);
    std::size_t operations = 0;
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const InterfaceInfo& got = interfaces[i];
        const Row& want = rows[i];
        EXPECT_EQ(got.unit, want.unit);
        EXPECT_EQ(got.name, want.name);
        EXPECT_EQ(got.operations.size(), want.operations) << want.name;
        EXPECT_EQ(got.ns, want.ns) << want.name;
        EXPECT_EQ(got.encoding, want.encoding) << want.name;
        EXPECT_EQ(got.soapAction.has_value(), want.action != nullptr) << want.name;
        if (want.action) {
            EXPECT_EQ(*got.soapAction, want.action);
        }
        EXPECT_EQ(got.document, want.document) << want.name;
        // The running total is summed from the registry itself, not from the rows, so it also
        // catches operations that no row accounts for.
        operations += got.operations.size();
        // operation(name) must return this very entry. If a name appeared twice, the lookup would
        // return the first entry and this check would fail for the second.
        for (const OperationInfo& op : got.operations)
            EXPECT_EQ(got.operation(op.name), &op) << want.name << "." << op.name << " is declared twice";
    }
    EXPECT_EQ(operations, webservices::OperationCount);
    EXPECT_EQ(service("ICargas").actionFor("BuscarCarga"), "http://tempuri.org/ICargas/BuscarCarga");
}

// Checks a sample of parameters and results for registration, flags, namespace and array item
// name. It then checks the operation-level settings of whole interfaces.
TEST(Registrations, TransportServicesFollowOneRule) {
    struct Row {
        const char* service;
        const char* operation;
        const char* param; // the result under its element name, too
        bool registered;
        int flags;
        std::string_view ns;
        const char* itemName;
    };
    // The namespace expected on the sampled result elements of the transport operations.
    const std::string_view sgt = "http://schemas.datacontract.org/2004/07/SGT.WebService";
    const Row rows[] = {
        {"ICargas", "AtualizarPLPeObejtoPostalCorreios", "postagensCorreios", true, FlagNillable, "",
         "PostagemCorreios"},
        {"ICargas", "AtualizarPLPeObejtoPostalCorreios", "AtualizarPLPeObejtoPostalCorreiosResult", true,
         FlagNillable, sgt, ""},
        {"ICargas", "InformarSeparacaoMercadoria", "protocolo", false, 0, "", ""},
        {"ICargas", "InformarSeparacaoMercadoria", "separacaoMercadoriaConfirmada", false, 0, "", ""},
        {"ICargas", "AlterarQuantidadeContainerBooking", "numeroBooking", true, FlagNillable, "", ""},
        {"ICargas", "GerarCarregamento", "carregamento", true, FlagNillable, "", ""},
        {"ICargas", "BuscarCarga", "BuscarCargaResult", true, FlagNillable, sgt, ""},
        {"INFe", "EnviarImagemCanhoto", "dataEntregaNotaCliente", true, FlagNillable, "", ""},
        {"INFe", "EnviarImagemCanhoto", "usuario", false, 0, "", ""},
        {"INFe", "EnviarImagemCanhoto", "latitude", true, FlagNillable, "", ""},
        {"INFe", "EnviarStreamImagemCanhoto", "imagem", true, 0, "http://schemas.microsoft.com/Message", ""},
        {"IMDFe", "BuscarMDFes", "tipoDocumentoRetorno", true, 0, "", ""},
        {"IMDFe", "BuscarMDFes", "BuscarMDFesResult", true, FlagNillable, sgt, ""},
        {"IMDFe", "AtualizarSituacaoMDFeAquaviario", "dataEvento", false, 0, "", ""},
        {"WSTransacional", "execute", "arg0", true, FlagUnqualified, "", ""},
        {"WSTransacional", "execute", "return", true, FlagUnqualified, "", "fields"},
        {"ISDMCep", "ConsultaCep", "cep", false, 0, "", ""},
        {"VisiLog_Rotas_PRO_WSSoap", "getRotas", "SeacAut", false, 0, "", ""},
    };
    // A row may name either a parameter or the result. param() is tried first, then the result by
    // its element name, as with BuscarCargaResult.
    for (const Row& row : rows) {
        const OperationInfo& op = *service(row.service).operation(row.operation);
        const ParamInfo* p = op.param(row.param);
        if (p == nullptr && op.result.name == row.param)
            p = &op.result;
        ASSERT_NE(p, nullptr) << row.operation << "." << row.param;
        EXPECT_EQ(p->registered, row.registered) << row.operation << "." << row.param;
        EXPECT_EQ(p->flags, row.flags) << row.operation << "." << row.param;
        EXPECT_EQ(p->ns, row.ns) << row.operation << "." << row.param;
        EXPECT_EQ(p->arrayItemName, row.itemName) << row.operation << "." << row.param;
    }
    // Every operation of the four transport interfaces is registered, optional and nillable. Its
    // return element is the operation name plus Result, so BuscarCarga returns BuscarCargaResult.
    for (const char* name : {"ICargas", "INFe", "ICTe", "IMDFe"})
        for (const OperationInfo& op : service(name).operations) {
            EXPECT_TRUE(op.registered) << name << "." << op.name;
            EXPECT_EQ(op.flags, FlagOptional | FlagNillable) << op.name;
            EXPECT_EQ(op.returnName, op.name + "Result");
        }
    // execute uses unqualified elements and a return element named "return" instead of the Result
    // rule.
    const OperationInfo& execute = *service("WSTransacional").operation("execute");
    EXPECT_EQ(execute.flags, FlagOptional | FlagUnqualified);
    EXPECT_EQ(execute.returnName, "return");
    // No operation of these six interfaces is registered.
    for (const char* name : {"ISDMCep", "SiviraFullWebServiceSoap", "LeitorCarnesWS",
                             "VisiLog_Rotas_PRO_WSSoap", "ATMWebSvrPortType", "ISDM"})
        for (const OperationInfo& op : service(name).operations)
            EXPECT_FALSE(op.registered) << name << "." << op.name;
}

// Operations whose parameters are written out in full keep their count, order, direction and
// types.
TEST(Registrations, OperationsTheServicesSpellOutCarryTheirParameters) {
    const OperationInfo& averba = *service("ATMWebSvrPortType").operation("averbaATM");
    // Parameter order is the declared order: averbaATM runs from usuario to TipoDeViagem across 49
    // entries.
    ASSERT_EQ(averba.params.size(), 49u);
    EXPECT_EQ(averba.params.front().name, "usuario");
    EXPECT_EQ(averba.params.back().name, "TipoDeViagem");
    const OperationInfo& records = *service("ISDM").operation("AS_GetRecords");
    ASSERT_EQ(records.params.size(), 7u);
    // Direction is checked by position: index 4 is in/out and index 6 is out only.
    EXPECT_EQ(records.params[4].direction, Direction::InOut);
    EXPECT_EQ(records.params[6].direction, Direction::Out);
    // A result of Kind::None means the operation returns nothing. XmlArmazenado returns
    // Kind::Byte.
    EXPECT_EQ(service("ISDM").operation("AS_Execute")->result.type.kind, Kind::None);
    EXPECT_EQ(service("ISDM").operation("XmlArmazenado")->result.type.kind, Kind::Byte);
    const OperationInfo& reservas =
        *service("SiviraFullWebServiceSoap").operation("sgrRetornaReservasCliente");
    // The same operation name is registered separately under each interface with its own parameter
    // types: DateTime under the Soap interface, String under HttpGet.
    EXPECT_TRUE(reservas.complete);
    EXPECT_EQ(reservas.param("dtInicial")->type.kind, Kind::DateTime);
    EXPECT_EQ(service("SiviraFullWebServiceHttpGet")
                  .operation("sgrRetornaReservasCliente")
                  ->param("IdUnidade")
                  ->type.kind,
              Kind::String);
    const OperationInfo& importar = *service("SiviraFullWebServiceSoap").operation("ImportarGerente");
    EXPECT_FALSE(importar.complete) << "the rest of its parameters comes from the provider's description";
    EXPECT_EQ(importar.params.size(), 2u);
}

// Contracts are looked up by unit and class name. Several classes can share one XML name, such as
// NotaFiscal, and differ only in namespace or base.
TEST(Registrations, DataContractsCarryXmlNamesNamespacesAndItemNames) {
    webservices::RegisterServices();
    const RemotableTypeRegistry& types = RemClassRegistry();
    const std::string carga =
        "http://schemas.datacontract.org/2004/07/Dominio.ObjetosDeValor.WebService.Carga";
    // base names the class this one derives from; it is empty for none.
    struct Row {
        const char* unit;
        const char* name;
        const char* xmlName;
        std::string ns;
        const char* base;
    };
    // NotaFiscal derives from NotaFiscal4 with the same XML name and namespace. This is the
    // type/element pair that serializes alike below.
    const Row rows[] = {
        {"WSCargas", "NotaFiscal4", "NotaFiscal", carga, ""},
        {"WSCargas", "NotaFiscal", "NotaFiscal", carga, "NotaFiscal4"},
        {"WSCargas", "NotaFiscal5", "NotaFiscal",
         "http://schemas.datacontract.org/2004/07/Dominio.ObjetosDeValor.Embarcador.NFe", ""},
        {"WSCargas", "NotaFiscal3", "NotaFiscal",
         "http://schemas.datacontract.org/2004/07/Dominio.ObjetosDeValor.Embarcador.CTe", "NotaFiscal6"},
        {"WS_CEP", "CepStruct", "CepStruct", "urn:ActionWebService", ""},
        {"WS_MDE", "NFeStructArray", "NFeStructArray", "urn:U_SDM", ""},
        {"WSIntegracaoRavex", "Retorno2", "Retorno", std::string(webservices::ns::DeliveryTracking), ""},
        {"WSIntegracaoRavex", "Retorno", "Retorno", std::string(webservices::ns::DeliveryTracking),
         "Retorno2"},
        {"WSIntegracaoRavex", "ArrayOfNotaEntregue2", "ArrayOfNotaEntregue",
         std::string(webservices::ns::DeliveryTracking), ""},
        {"InvoiceCareServices1", "ObterDadosNFeResult", "ObterDadosNFeResult", "http://tempuri.org/", ""},
        {"WSNFe", "StreamBody", "StreamBody", "http://schemas.microsoft.com/Message", ""},
        {"WS_PamCard", "responseTO", "responseTO", std::string(webservices::ns::PaymentCard), ""},
    };
    for (const Row& row : rows) {
        const TypeInfo& t = types.require(row.unit, row.name);
        EXPECT_EQ(t.xmlName, row.xmlName) << row.name;
        EXPECT_EQ(t.ns, row.ns) << row.name;
        EXPECT_EQ(t.base, row.base) << row.name;
    }
    // The base class and the derived class both report Produto as the item name of Produtos.
    EXPECT_EQ(types.require("WSCargas", "NotaFiscal4").property("Produtos")->arrayItemName, "Produto");
    EXPECT_EQ(types.require("WSCargas", "NotaFiscal").property("Produtos")->arrayItemName, "Produto");
    // The item name equals the property name here, so each item of fields is its own fields
    // element.
    EXPECT_EQ(types.require("WS_PamCard", "requestTO").property("fields")->arrayItemName, "fields");
    // TipoDocumentoRetorno's values are the ones keran-soap checks, which is why it refuses
    // 'Word'.
    EXPECT_EQ(types.require("WSMDFe", "StatusMDFe").values.size(), 13u);
    EXPECT_EQ(types.require("WSMDFe", "TipoDocumentoRetorno").values.front(), "Nenhum");
    EXPECT_EQ(types.require("WS_MDE", "NFeStruct").properties.size(), 14u);
    // Every CepStruct member is required.
    for (const PropertyInfo& p : types.require("WS_CEP", "CepStruct").properties)
        EXPECT_FALSE(p.optional) << p.name;
    // Optionality is per class: Id is required in Retorno2, while Mensagem is optional in Retorno.
    EXPECT_FALSE(types.require("WSIntegracaoRavex", "Retorno2").property("Id")->optional);
    EXPECT_TRUE(types.require("WSIntegracaoRavex", "Retorno").property("Mensagem")->optional);
    // Each transport unit declares its own copy of a shared contract.
    for (const char* unit : {"WSCargas", "WSNFe", "WSCTe", "WSMDFe"})
        EXPECT_EQ(types.require(unit, "Certificado2").properties.size(), 3u) << unit;
}

// An optional member is left out until it is set, then written even when its value is empty, zero,
// false or nil. Members come out in a fixed order, alphabetical here, not in the order of the set
// calls.
TEST(Registrations, OptionalMembersAppearOnlyOnceSetEvenWhenEmpty) {
    webservices::RegisterServices();
    auto nota = Remotable::create("WSCargas", "NotaFiscal4");
    const std::string carga =
        "http://schemas.datacontract.org/2004/07/Dominio.ObjetosDeValor.WebService.Carga";
    // A fresh instance writes only its namespace. The xsi declaration appears only once a nil
    // member needs it.
    EXPECT_EQ(SerializeElement(*nota), "<NotaFiscal xmlns=\"" + carga + "\"/>");
    nota->set("Chave", "");
    nota->set("Numero", 0);
    nota->set("PossuiCTe", false);
    nota->set("Peso", TXSDecimal::parse("0"));
    nota->set("Emitente", Value()); // a nil reference, written as nil once set
    EXPECT_EQ(SerializeElement(*nota),
              "<NotaFiscal xmlns=\"" + carga +
                  "\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><Chave></Chave><Emitente "
                  "xsi:nil=\"true\"/><Numero>0</Numero>"
                  "<Peso>0</Peso><PossuiCTe>false</PossuiCTe></NotaFiscal>");
}

// A type class and an element class with the same XML name, namespace and members produce
// identical XML.
TEST(Registrations, TypeAndElementClassesOfOneNameSerializeAlike) {
    webservices::RegisterServices();
    auto fill = [](Remotable& nota) {
        nota.set("Chave", "3524");
        nota.set("DataEmissao", TXSDateTime::parse("2024-03-01T08:00:00"));
        nota.set("Valor", TXSDecimal::parse("1234.50"));
        Value::Array produtos;
        produtos.emplace_back(Remotable::create("WSCargas", "Produto3"));
        nota.set("Produtos", std::move(produtos));
    };
    auto type = Remotable::create("WSCargas", "NotaFiscal4");
    auto element = Remotable::create("WSCargas", "NotaFiscal");
    fill(*type);
    fill(*element);
    const std::string written = SerializeElement(*type);
    EXPECT_EQ(written, SerializeElement(*element));
    // An empty Produto3 item is written under the item name Produto, not under its class name.
    EXPECT_NE(written.find("<Produtos><Produto/></Produtos>"), std::string::npos) << written;
    // Decimals drop trailing zeros: 1234.50 is written as 1234.5.
    EXPECT_NE(written.find("<Valor>1234.5</Valor>"), std::string::npos) << written;
}

// Eight Remotable objects are made: nota, two Pessoa2, three Produto3, requestTO and one fieldTO.
// The DateTime value is not a Remotable and is not counted.
TEST(Registrations, FreeingAContractFreesItsNestedContractsAndArrays) {
    webservices::RegisterServices();
    const long before = Remotable::liveInstances();
    {
        auto nota = Remotable::create("WSCargas", "NotaFiscal4");
        nota->set("Destinatario", Remotable::create("WSCargas", "Pessoa2"));
        nota->set("Emitente", Remotable::create("WSCargas", "Pessoa2"));
        nota->set("DataEmissao", TXSDateTime::parse("2024-03-01"));
        Value::Array produtos;
        for (int i = 0; i < 3; ++i)
            produtos.emplace_back(Remotable::create("WSCargas", "Produto3"));
        nota->set("Produtos", std::move(produtos));
        auto request = Remotable::create("WS_PamCard", "requestTO");
        Value::Array fields;
        fields.emplace_back(Remotable::create("WS_PamCard", "fieldTO"));
        request->set("fields", std::move(fields));
        EXPECT_EQ(Remotable::liveInstances(), before + 8);
    }
    // Leaving the scope frees nota and request, and with them every nested contract and array
    // item, so the count returns to the baseline.
    EXPECT_EQ(Remotable::liveInstances(), before);
}

} // namespace
