// The transport-management service's transport documents: 42 document-style operations.
#include "webservices/Namespaces.h"
#include "webservices/Services.h"
#include "webservices/Tables.h"
#include "webservices/Transport.h"

namespace webservices {

namespace {

// Unit groups the interface and the types; Interface is the name that both the interface
// registration and RegisterTransportOperations receive.
constexpr std::string_view Unit = "WSCTe";
constexpr std::string_view Interface = "ICTe";

// Each entry comes from transport::ByName, so this file declares no parameter list of its own; the
// names listed here choose which shared operations the interface offers.
constexpr OperationDecl Operations[] = {
    transport::ByName("BuscarAverbacaoCTes"),
    transport::ByName("BuscarCTes"),
    transport::ByName("BuscarCTesTk"),
    transport::ByName("BuscarCTesPorCarga"),
    transport::ByName("BuscarCTesPorOcorrencia"),
    transport::ByName("BuscarCTesPorBoleto"),
    transport::ByName("BuscarCTesPorPeriodo"),
    transport::ByName("BuscarCTesPorPeriodoTk"),
    transport::ByName("BuscarCTesComplementaresAguardandoIntegracao"),
    transport::ByName("ConfirmarIntegracaoCTeComplementar"),
    transport::ByName("GerarCCe"),
    transport::ByName("EnviarCCe"),
    transport::ByName("ConfirmarRecebimentoCancelamentoCTeComplementar"),
    transport::ByName("BuscarCTePorProtocolo"),
    transport::ByName("InformarPrevisaoPagamentoCTe"),
    transport::ByName("ConfirmarPagamentoCTe"),
    transport::ByName("BuscarProtocoloCTesCanceladosAguardandoConfirmacaoConsulta"),
    transport::ByName("BuscarTitulosPorPeriodo"),
    transport::ByName("BuscarCTeCanceladoPorProtocolo"),
    transport::ByName("ConfirmarConsultaCTeCancelado"),
    transport::ByName("BuscarOutrosDocsPorPeriodo"),
    transport::ByName("BuscarFaturaCTes"),
    transport::ByName("QuitarTituloCTe"),
    transport::ByName("BuscarFaturasCTePorProtocolo"),
    transport::ByName("BuscarNotaFiscal"),
    transport::ByName("BuscarCTesFaturadosPendenteDeIntegracao"),
    transport::ByName("ConfirmarIntegracaoCTeFaturado"),
    transport::ByName("VerificarSituacaoCTe"),
    transport::ByName("EnviarArquivoXMLCTe"),
    transport::ByName("AnularCTe"),
    transport::ByName("IntegrarDadosCTesAnteriores"),
    transport::ByName("IntegrarCTesAnteriores"),
    transport::ByName("ReemitirCTesRejeitados"),
    transport::ByName("RetornarIntegracaoPagamento"),
    transport::ByName("BuscarCTePorChave"),
    transport::ByName("EnviarCTeAnterior"),
    transport::ByName("EnviarDadosAverbacao"),
    transport::ByName("BuscarDadosAverbacao"),
    transport::ByName("SalvarDadosDoMercante"),
    transport::ByName("IntegrarDadosCTeAnteriores"),
    transport::ByName("RealizarAnulacaoGerencial"),
    transport::ByName("EnviarCTe"),
};

// Certificado2 and Proprietario2 take their members from the shared transport lists and give their
// wire names as the fourth argument; ArrayOfstring, ArrayOfint and the byte-valued StreamBody
// complete the set, the same five entries the manifest file declares.
constexpr TypeDecl Types[] = {
    ClassType("Certificado2", ns::FromProvider, transport::Certificado, "Certificado"),
    ClassType("Proprietario2", ns::FromProvider, transport::Proprietario, "Proprietario"),
    ArrayType("ArrayOfstring", ns::SerializationArrays, t::String),
    ArrayType("ArrayOfint", ns::SerializationArrays, t::Integer),
    SimpleType("StreamBody", ns::Message, {Kind::Bytes}),
};

} // namespace

void RegisterWSCTe() {
    RegisterInterface(
        Unit, {Interface, ns::TempUri, "utf-8", "http://tempuri.org/ICTe/%operationName%", true, Operations});
    // Operations is passed both here and to RegisterInterface, and Types both here and to
    // RegisterTypes; no nillable list follows, unlike in the load and invoice files.
    RegisterTransportOperations(Interface, Operations, Types);
    // The empty braces give no item names; the load file is the only one here that passes any.
    RegisterTypes(Unit, Types, {});
}

} // namespace webservices
