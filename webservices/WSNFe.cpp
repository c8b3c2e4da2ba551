// The transport-management service's invoices: 34 document-style operations.
#include "webservices/Namespaces.h"
#include "webservices/Services.h"
#include "webservices/Tables.h"
#include "webservices/Transport.h"

namespace webservices {

namespace {

// Unit groups the registrations; Interface names the contract in the action template and for
// RegisterTransportOperations.
constexpr std::string_view Unit = "WSNFe";
constexpr std::string_view Interface = "INFe";

// Ten parameters: latitude, longitude and the token are strings, the user, stub, note number and
// series are integers, and dataEntregaNotaCliente is a DateTime that Nillable below lists.
constexpr ParamDecl EnviarImagemCanhoto[] = {
    {"latitude", t::String},       {"longitude", t::String},   {"usuario", t::Integer},
    {"canhoto", t::Integer},       {"tokenImagem", t::String}, {"dataEntregaNotaCliente", t::DateTime},
    {"chaveNFe", t::String},       {"numeroNota", t::Integer}, {"serieNota", t::Integer},
    {"cnpjCpfEmissor", t::String},
};
// Same StreamBody shape as EnviarArquivoXMLNFe below, but the parameter is named imagem rather
// than arquivo; both operations answer with RetornoOfstring2.
constexpr ParamDecl EnviarStreamImagemCanhoto[] = {{"imagem", t::Simple("StreamBody")}};
constexpr ParamDecl EnviarArquivoXMLNFe[] = {{"arquivo", t::Simple("StreamBody")}};

// Three entries are declared here in full, and every other one comes from the shared transport
// table by name.
constexpr OperationDecl Operations[] = {
    transport::ByName("BuscarNotasFiscaisVinculadas"),
    {"EnviarStreamImagemCanhoto", EnviarStreamImagemCanhoto, t::Class("RetornoOfstring2")},
    transport::ByName("EnviarImagemCanhotoLeituraOCR"),
    {"EnviarImagemCanhoto", EnviarImagemCanhoto, t::Class("RetornoOfboolean2")},
    transport::ByName("BuscarCargasAguardandoNotasFiscais"),
    transport::ByName("ConfirmarRecebimentoCargaAguardandoNotasFiscais"),
    {"EnviarArquivoXMLNFe", EnviarArquivoXMLNFe, t::Class("RetornoOfstring2")},
    transport::ByName("IntegrarNotasFiscais"),
    transport::ByName("IntegrarNotasFiscaisComAverbacaoeValePedagio"),
    transport::ByName("IntegrarNotaFiscal"),
    transport::ByName("InformarCancelamentoNotaFiscal"),
    transport::ByName("IntegrarNotaFiscalPorPedido"),
    transport::ByName("SolicitarNotasFiscais"),
    transport::ByName("BuscarCanhotosAvulsos"),
    transport::ByName("BuscarNotasFiscaisComRecebimentoConfirmadoNoDestinatario"),
    transport::ByName("ConfirmarRecebimentoNotaFiscalComRecebimentoConfirmadoNoDestinatario"),
    transport::ByName("ExcluirNotaFiscalPorChave"),
    transport::ByName("ExcluirNotaFiscal"),
    transport::ByName("RemoverNotaFiscal"),
    transport::ByName("InformarNotasFiscaisPorNumeroControle"),
    transport::ByName("InformarDadosContabeisNotaFiscal"),
    transport::ByName("IntegrarDadosNotasFiscais"),
    transport::ByName("EnviarStreamImagemOcorrencia"),
    transport::ByName("EnviarDigitalizacaoCanhoto"),
    transport::ByName("EnviarImagemOcorrencia"),
    transport::ByName("BuscarCanhotosNotasFiscaisDigitalizados"),
    transport::ByName("ConfirmarIntegracaoDigitalizacaoCanhotoNotasFiscais"),
    transport::ByName("BuscarCanhoto"),
    transport::ByName("BuscarCanhotoPorChaveNFe"),
    transport::ByName("SolicitarCancelamentoDoPedido"),
    transport::ByName("EnvioNFeColeta"),
    transport::ByName("BuscarNotasPorNumeroCarga"),
    transport::ByName("EnviarXMLNotaFiscal"),
    transport::ByName("VincularNotaFiscal"),
};

// The single pair repeats EnviarImagemCanhoto and its dataEntregaNotaCliente parameter, spelled as
// in the list above.
constexpr NillableScalar Nillable[] = {{"EnviarImagemCanhoto", "dataEntregaNotaCliente"}};

// Five types: the two result wrappers with their wire names as the fourth argument, Certificado2
// and Proprietario2 with the shared member lists, and the byte-valued StreamBody; the
// serialization arrays that the document and manifest files declare are not declared here.
constexpr TypeDecl Types[] = {
    ClassType("RetornoOfboolean2", ns::SgtWebService, {}, "RetornoOfboolean"),
    ClassType("RetornoOfstring2", ns::SgtWebService, {}, "RetornoOfstring"),
    ClassType("Certificado2", ns::FromProvider, transport::Certificado, "Certificado"),
    ClassType("Proprietario2", ns::FromProvider, transport::Proprietario, "Proprietario"),
    SimpleType("StreamBody", ns::Message, {Kind::Bytes}),
};

} // namespace

void RegisterWSNFe() {
    RegisterInterface(
        Unit, {Interface, ns::TempUri, "utf-8", "http://tempuri.org/INFe/%operationName%", true, Operations});
    // Nillable goes in as the fourth argument, as in the load file.
    RegisterTransportOperations(Interface, Operations, Types, Nillable);
    // The empty braces give no item names.
    RegisterTypes(Unit, Types, {});
}

} // namespace webservices
