// The transport-management service's manifests: 11 document-style operations.
#include "webservices/Namespaces.h"
#include "webservices/Services.h"
#include "webservices/Tables.h"
#include "webservices/Transport.h"

namespace webservices {

namespace {

// Unit groups the registrations; Interface is also the segment that the action template puts
// before the operation name.
constexpr std::string_view Unit = "WSMDFe";
constexpr std::string_view Interface = "IMDFe";

// Documento is the tipoDocumentoRetorno parameter of four lists; its enumeration's values are the
// four names in TipoDocumentoRetorno below.
constexpr TypeRef Documento = t::Enum("TipoDocumentoRetorno");
// Pagina is the paged result shared by the four list operations, each of which also takes inicio
// and limite.
constexpr TypeRef Pagina = t::Class("RetornoOfPaginacaoOfMDFeUBGeyIFJ51p1vPsU2");

// BuscarMDFesPorCarga reuses this list, so both operations take the same four parameters in the
// same order.
constexpr ParamDecl BuscarMDFes[] = {{"protocoloIntegracaoCarga", t::Integer},
                                     {"tipoDocumentoRetorno", Documento},
                                     {"inicio", t::Integer},
                                     {"limite", t::Integer}};
// The period bounds are strings here, whereas dataEvento in AtualizarSituacaoMDFeAquaviario is a
// DateTime.
constexpr ParamDecl BuscarMDFesPorPeriodo[] = {{"dataInicial", t::String},
                                               {"dataFinal", t::String},
                                               {"tipoDocumentoRetorno", Documento},
                                               {"inicio", t::Integer},
                                               {"limite", t::Integer}};
constexpr ParamDecl BuscarMDFePorProtocolo[] = {{"protocoloMDFe", t::Integer},
                                                {"tipoDocumentoRetorno", Documento}};
// Shared by SolicitarEncerramentoMDFePorChaveCTe and ConsultaStatusMDFePorChaveCTe.
constexpr ParamDecl ChaveCTe[] = {{"chaveCTe", t::String}};
// The file is passed as StreamBody, a simple type declared below in the message namespace with a
// byte value kind.
constexpr ParamDecl EnviarArquivoXMLMDFe[] = {{"arquivo", t::Simple("StreamBody")}};
// MDFeManual2 is declared in the provider's namespace with no members given here and with the wire
// name MDFeManual.
constexpr ParamDecl SolicitarEmissaoMDFe[] = {{"mdfeManual", t::Class("MDFeManual2")}};
constexpr ParamDecl BuscarMDFesPorMDFeManual[] = {{"protocoloIntegracaoMDFeManual", t::Integer},
                                                  {"tipoDocumentoRetorno", Documento},
                                                  {"inicio", t::Integer},
                                                  {"limite", t::Integer}};
// MDFeAquaviario2 follows the same pattern, with the wire name MDFeAquaviario and no members given
// here.
constexpr ParamDecl EnviarMDFeAquaviario[] = {{"mdfeAquaviario", t::Class("MDFeAquaviario2")}};
// Six parameters: statusMDFe takes one of the thirteen StatusMDFe names below, and dataEvento is
// the only DateTime.
constexpr ParamDecl AtualizarSituacaoMDFeAquaviario[] = {
    {"chaveMDFe", t::String},    {"statusMDFe", t::Enum("StatusMDFe")}, {"protocolo", t::String},
    {"dataEvento", t::DateTime}, {"mensagemRetornoSefaz", t::String},   {"motivo", t::String}};

// None of the eleven entries comes from transport::ByName, yet the list still goes to
// RegisterTransportOperations below.
constexpr OperationDecl Operations[] = {
    {"BuscarMDFes", BuscarMDFes, Pagina},
    {"BuscarMDFesPorCarga", BuscarMDFes, Pagina},
    {"BuscarMDFesPorPeriodo", BuscarMDFesPorPeriodo, Pagina},
    {"BuscarMDFePorProtocolo", BuscarMDFePorProtocolo, t::Class("RetornoOfMDFeUBGeyIFJ2")},
    {"SolicitarEncerramentoMDFePorChaveCTe", ChaveCTe, t::Class("RetornoOfboolean2")},
    {"EnviarArquivoXMLMDFe", EnviarArquivoXMLMDFe, t::Class("RetornoOfstring2")},
    {"ConsultaStatusMDFePorChaveCTe", ChaveCTe, t::Class("RetornoOfStatusMDFeCgwIm_SdB2")},
    {"SolicitarEmissaoMDFe", SolicitarEmissaoMDFe, t::Class("RetornoOfProtocoloMDFeManualUBGeyIFJ2")},
    {"BuscarMDFesPorMDFeManual", BuscarMDFesPorMDFeManual, Pagina},
    {"EnviarMDFeAquaviario", EnviarMDFeAquaviario, t::Class("RetornoOfboolean2")},
    {"AtualizarSituacaoMDFeAquaviario", AtualizarSituacaoMDFeAquaviario, t::Class("RetornoOfboolean2")},
};

// Value names for TipoDocumentoRetorno, in the order given; unlike TipoOperacaoNotaFiscal in the
// load file, which is declared with {}, these values are listed here.
constexpr std::string_view TipoDocumentoRetorno[] = {"Nenhum", "PDF", "XML", "Todos"};
constexpr std::string_view StatusMDFe[] = {"Todos",
                                           "EmDigitacao",
                                           "Pendente",
                                           "Enviado",
                                           "Autorizado",
                                           "EmEncerramento",
                                           "Encerrado",
                                           "EmCancelamento",
                                           "Cancelado",
                                           "Rejeicao",
                                           "EmitidoContingencia",
                                           "AguardandoCompraValePedagio",
                                           "EventoInclusaoMotoristaEnviado"};

// The two enumerations live in one of the service's two enumeration namespaces, which
// only its schema tells apart; the same holds for the two request contracts.
constexpr TypeDecl Types[] = {
    ClassType("RetornoOfPaginacaoOfMDFeUBGeyIFJ51p1vPsU2", ns::SgtWebService, {},
              "RetornoOfPaginacaoOfMDFeUBGeyIFJ51p1vPsU"),
    ClassType("RetornoOfMDFeUBGeyIFJ2", ns::SgtWebService, {}, "RetornoOfMDFeUBGeyIFJ"),
    ClassType("RetornoOfboolean2", ns::SgtWebService, {}, "RetornoOfboolean"),
    ClassType("RetornoOfstring2", ns::SgtWebService, {}, "RetornoOfstring"),
    ClassType("RetornoOfStatusMDFeCgwIm_SdB2", ns::SgtWebService, {}, "RetornoOfStatusMDFeCgwIm_SdB"),
    ClassType("RetornoOfProtocoloMDFeManualUBGeyIFJ2", ns::SgtWebService, {},
              "RetornoOfProtocoloMDFeManualUBGeyIFJ"),
    ClassType("MDFeManual2", ns::FromProvider, {}, "MDFeManual"),
    ClassType("MDFeAquaviario2", ns::FromProvider, {}, "MDFeAquaviario"),
    EnumType("TipoDocumentoRetorno", ns::FromProvider, TipoDocumentoRetorno),
    EnumType("StatusMDFe", ns::FromProvider, StatusMDFe),
    ClassType("Certificado2", ns::FromProvider, transport::Certificado, "Certificado"),
    ClassType("Proprietario2", ns::FromProvider, transport::Proprietario, "Proprietario"),
    ArrayType("ArrayOfstring", ns::SerializationArrays, t::String),
    ArrayType("ArrayOfint", ns::SerializationArrays, t::Integer),
    SimpleType("StreamBody", ns::Message, {Kind::Bytes}),
};

} // namespace

// The same three-step registration as in the document and invoice files.
void RegisterWSMDFe() {
    RegisterInterface(Unit, {Interface, ns::TempUri, "utf-8", "http://tempuri.org/IMDFe/%operationName%",
                             true, Operations});
    // No nillable list is passed here, unlike in the load and invoice files; the empty braces on
    // the next call give no item names.
    RegisterTransportOperations(Interface, Operations, Types);
    RegisterTypes(Unit, Types, {});
}

} // namespace webservices
