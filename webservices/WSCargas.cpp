// The transport-management service's loads: 101 document-style operations.
#include "webservices/Namespaces.h"
#include "webservices/Services.h"
#include "webservices/Tables.h"
#include "webservices/Transport.h"

namespace webservices {

namespace {

// Unit names the group for the interface and its types; Interface is the contract name that the
// action template uses and that RegisterTransportOperations receives.
constexpr std::string_view Unit = "WSCargas";
constexpr std::string_view Interface = "ICargas";

// Takes the load as Carregamento4, while GerarCarregamento takes Carregamento3; both are declared
// below in the provider's namespace with the same wire name, Carregamento, so they differ only in
// the local name each operation refers to.
constexpr ParamDecl GerarEncaixeRetira[] = {{"carregamentoIntegracao", t::Class("Carregamento4")}};
// The single parameter is an ArrayOfPostagemCorreios, declared below as an array whose items are
// PostagemCorreios; both types come from the provider's namespace and have no members given here.
constexpr ParamDecl AtualizarPLPeObejtoPostalCorreios[] = {
    {"postagensCorreios", t::Array("ArrayOfPostagemCorreios")}};
// The protocol and the separation percentage are integers and the confirmation is a boolean; the
// result is the RetornoOfboolean2 wrapper, which two other locally declared operations also
// return.
constexpr ParamDecl InformarSeparacaoMercadoria[] = {{"protocolo", t::Integer},
                                                     {"percentualSeparacao", t::Integer},
                                                     {"separacaoMercadoriaConfirmada", t::Boolean}};
// The new container count comes before the booking number, which is passed as a string rather than
// a number.
constexpr ParamDecl AlterarQuantidadeContainerBooking[] = {{"novaQuantidade", t::Integer},
                                                           {"numeroBooking", t::String}};
// Its result, RetornoOfint2, is one of three result wrappers declared below in the SgtWebService
// namespace, each with a fourth argument that gives its name without the trailing 2.
constexpr ParamDecl GerarCarregamento[] = {{"carregamento", t::Class("Carregamento3")}};

// Five entries are declared here in full with their own parameter lists, and every other entry
// comes from the shared transport table by name; the results of all five locally declared
// operations name types that the Types list below declares.
constexpr OperationDecl Operations[] = {
    {"GerarEncaixeRetira", GerarEncaixeRetira, t::Class("RetornoOfArrayOfProtocolosVQbIXuKl2")},
    {"AtualizarPLPeObejtoPostalCorreios", AtualizarPLPeObejtoPostalCorreios, t::Class("RetornoOfboolean2")},
    transport::ByName("RecebimentoBooking"),
    transport::ByName("SolicitarPreCalculoCarga"),
    transport::ByName("InformarRotaCarga"),
    transport::ByName("IntegrarValePedagioCarga"),
    transport::ByName("InformarDadosTransporteCarga"),
    transport::ByName("InformarEmbarqueContainer"),
    {"GerarCarregamento", GerarCarregamento, t::Class("RetornoOfint2")},
    transport::ByName("AjustarDatasPedido"),
    transport::ByName("CallbackIntegracaoBooking"),
    transport::ByName("SalvarDocumentoTransporte"),
    transport::ByName("AdicionarCargaCompleta"),
    transport::ByName("EnviarCancelamentoCarga"),
    transport::ByName("EnviarCargaDocumentos"),
    transport::ByName("ConfirmarFrete"),
    {"InformarSeparacaoMercadoria", InformarSeparacaoMercadoria, t::Class("RetornoOfboolean2")},
    transport::ByName("SalvarNavioViagemDirecao"),
    {"AlterarQuantidadeContainerBooking", AlterarQuantidadeContainerBooking, t::Class("RetornoOfboolean2")},
    transport::ByName("BuscarCargasPorTransportador"),
    transport::ByName("BuscarCargasPorTransportadorV2"),
    transport::ByName("ConfirmarIntegracaoCargaTransportador"),
    transport::ByName("EncerrarCarga"),
    transport::ByName("BuscaTiposDeOperacao"),
    transport::ByName("BuscarModelosVeiculares"),
    transport::ByName("BuscarTiposDeCargaEmbarcador"),
    transport::ByName("ConsultarCargaAtivaPorNumero"),
    transport::ByName("AtualizarPedido"),
    transport::ByName("AdicionarCarga"),
    transport::ByName("AdicionarAgrupamentoDeCargas"),
    transport::ByName("AgruparCargas"),
    transport::ByName("AtualizarCarga"),
    transport::ByName("AtualizarValorFrete"),
    transport::ByName("AtualizarStatusPreCarga"),
    transport::ByName("AtualizarRolagemCarga"),
    transport::ByName("BuscarCarga"),
    transport::ByName("BuscarCargasAgrupadasAguardandoIntegracao"),
    transport::ByName("ConfirmarIntegracaoCargasAgrupadas"),
    transport::ByName("BuscarSituacaoCarga"),
    transport::ByName("BuscarDocumentacao"),
    transport::ByName("BuscarDocumentacoesPendentesIntegracao"),
    transport::ByName("BuscarCargasPendentesIntegracao"),
    transport::ByName("BuscarCargasRedespachoPendenteIntegracao"),
    transport::ByName("AdicionarPedido"),
    transport::ByName("TransferirPedidoEntreCargas"),
    transport::ByName("RemoverPedido"),
    transport::ByName("ConfirmarIntegracaoCarga"),
    transport::ByName("FecharCarga"),
    transport::ByName("AverbarCarga"),
    transport::ByName("BloquearCancelamentoCarga"),
    transport::ByName("InformarSinitroAvariaCarga"),
    transport::ByName("BuscarCargasAguardandoConfirmacaoCancelamento"),
    transport::ByName("ConfirmarRecebimentoCancelamentoCarga"),
    transport::ByName("SolicitarCancelamentoDaCarga"),
    transport::ByName("SolicitarCancelamentoDosDocumentosDaCarga"),
    transport::ByName("SolicitarCancelamentoDoPedido"),
    transport::ByName("ConsultarDetalhesCancelamentoDaCarga"),
    transport::ByName("ConsultarDetalhesCancelamentoDocumentosDaCarga"),
    transport::ByName("ConsultarRateioFreteProdutos"),
    transport::ByName("BuscarCargaPorCodigosIntegracao"),
    transport::ByName("BuscarResumoCargaPorCodigosIntegracao"),
    transport::ByName("BuscarCarregamentoEmMontagemPendenteIntegracao"),
    transport::ByName("BuscarCarregamentosPendentesIntegracao"),
    transport::ByName("BuscarPreCarga"),
    transport::ByName("ConfirmarIntegracaoCarregamento"),
    transport::ByName("ConfirmarIntegracaoCarregamentoEmMontagem"),
    transport::ByName("VincularCargas"),
    transport::ByName("BloquearCargaFilaCarregamento"),
    transport::ByName("LiberarCargaFilaCarregamento"),
    transport::ByName("LiberarEmissaoSemNFe"),
    transport::ByName("SolicitarEnvioEmailDocumentosDaCarga"),
    transport::ByName("ConfirmarImpressaoCarga"),
    transport::ByName("ConfirmarIntegracaoCargaComCanhotosDigitalizados"),
    transport::ByName("AlterarNumeroCarga"),
    transport::ByName("RemoverOutrosNumerosCarga"),
    transport::ByName("ConsultarCargaPedido"),
    transport::ByName("InformarInicioViagemCarga"),
    transport::ByName("BuscarCargasCanceladasPorTransportador"),
    transport::ByName("ConfirmarIntegracaoCancelamentoTransportador"),
    transport::ByName("BuscarDiarioBordo"),
    transport::ByName("AlterarPedido"),
    transport::ByName("AtualizarModeloVeicularCarga"),
    transport::ByName("BuscarReciboValePedagio"),
    transport::ByName("BuscarListaReciboValePedagio"),
    transport::ByName("BuscarDocumentoCIOT"),
    transport::ByName("ConsultarAlteracoesPedidosFinalizadas"),
    transport::ByName("BuscarCargasComCanhotosDigitalizados"),
    transport::ByName("CriarFaixaTemperatura"),
    transport::ByName("AtualizarFaixaTemperatura"),
    transport::ByName("BuscarEDINotfisCargas"),
    transport::ByName("BuscarAgrupamentoCarga"),
    transport::ByName("ConfirmarConsultaAlteracoesPedidosFinalizadas"),
    transport::ByName("BuscarCargaPedidoDestinado"),
    transport::ByName("BuscarDetalhesValePedagio"),
    transport::ByName("ConfirmarIntegracaoCargaPedidoDestinado"),
    transport::ByName("DisponibilizarCargaPedidosDestinadoParaSeparacao"),
    transport::ByName("BuscarCargaPorTransportador"),
    transport::ByName("SalvarProduto"),
    transport::ByName("IniciarViagem"),
    transport::ByName("FinalizarViagem"),
    transport::ByName("AtualizarPrevisaoEntrega"),
};

// Scalars registered although their type alone would leave them out.
constexpr NillableScalar Nillable[] = {
    {"BuscarCargasPorTransportadorV2", "naoRetornarCargasComplementares"},
    {"AtualizarFaixaTemperatura", "faixaInicial"},
    {"AtualizarFaixaTemperatura", "faixaFinal"},
};

// NotaFiscal4 has fifteen members, listed alphabetically. Destinatario and Emitente share Pessoa2,
// Produtos is an ArrayOfProduto whose items are Produto3, Peso, Valor and ValorFrete are decimals,
// and TipoOperacaoNotaFiscal names an enumeration declared below with an empty value list.
constexpr PropertyDecl NotaFiscal4[] = {
    {"Chave", t::String},
    {"DataEmissao", t::DateTime},
    {"Destinatario", t::Class("Pessoa2")},
    {"Emitente", t::Class("Pessoa2")},
    {"Numero", t::Integer},
    {"Peso", t::Decimal},
    {"PossuiCTe", t::Boolean},
    {"PossuiNFS", t::Boolean},
    {"PossuiNFSManual", t::Boolean},
    {"Produtos", t::Array("ArrayOfProduto")},
    {"Serie", t::String},
    {"TipoOperacaoNotaFiscal", t::Enum("TipoOperacaoNotaFiscal")},
    {"Valor", t::Decimal},
    {"ValorFrete", t::Decimal},
    {"Volumes", t::Integer},
};
// Both members of FreteRota2 are Variant, so this list fixes their names but not their shapes.
constexpr PropertyDecl FreteRota2[] = {{"rotaSemFrete", t::Variant}, {"tabelas", t::Variant}};
// The only member Cliente2 has here is Cidades, an ArrayOfanyType whose items are Variant and
// whose namespace is the serialization-arrays one.
constexpr PropertyDecl Cliente2[] = {{"Cidades", t::Array("ArrayOfanyType")}};

// The types these operations and telling contracts name. Namespaces and members the
// provider's schema alone gives are left to it (ns::FromProvider, no members).
constexpr TypeDecl Types[] = {
    ClassType("RetornoOfArrayOfProtocolosVQbIXuKl2", ns::SgtWebService, {},
              "RetornoOfArrayOfProtocolosVQbIXuKl"),
    ClassType("RetornoOfboolean2", ns::SgtWebService, {}, "RetornoOfboolean"),
    ClassType("RetornoOfint2", ns::SgtWebService, {}, "RetornoOfint"),
    ClassType("Carregamento3", ns::FromProvider, {}, "Carregamento"),
    ClassType("Carregamento4", ns::FromProvider, {}, "Carregamento"),
    ClassType("PostagemCorreios", ns::FromProvider),
    ArrayType("ArrayOfPostagemCorreios", ns::FromProvider, t::Class("PostagemCorreios")),
    ClassType("Pessoa2", ns::FromProvider, {}, "Pessoa"),
    ClassType("Produto3", ns::FromProvider, {}, "Produto"),
    ArrayType("ArrayOfProduto", ns::FromProvider, t::Class("Produto3")),
    EnumType("TipoOperacaoNotaFiscal", ns::FromProvider, {}),
    ClassType("NotaFiscal4", ns::WebServiceCarga, NotaFiscal4, "NotaFiscal"),
    ClassType("NotaFiscal5", ns::EmbarcadorNFe, {}, "NotaFiscal"),
    ClassType("NotaFiscal6", ns::EmbarcadorCTe, {}, "NotaFiscal"),
    ClassType("NotaFiscal", ns::WebServiceCarga, {}, {}, "NotaFiscal4"),
    ClassType("NotaFiscal2", ns::EmbarcadorNFe, {}, "NotaFiscal", "NotaFiscal5"),
    ClassType("NotaFiscal3", ns::EmbarcadorCTe, {}, "NotaFiscal", "NotaFiscal6"),
    ClassType("Certificado2", ns::FromProvider, transport::Certificado, "Certificado"),
    ClassType("Proprietario2", ns::FromProvider, transport::Proprietario, "Proprietario"),
    ArrayType("ArrayOfstring", ns::SerializationArrays, t::String),
    ArrayType("ArrayOfint", ns::SerializationArrays, t::Integer),
    ArrayType("ArrayOfanyType", ns::SerializationArrays, t::Variant),
    ClassType("FreteRota2", ns::FromProvider, FreteRota2, "FreteRota"),
    ClassType("Cliente2", ns::FromProvider, Cliente2, "Cliente"),
    // The booking contracts: all of their members are required.
    ClassType("Booking2", ns::FromProvider, {}, "Booking"),
    ClassType("BookingStatus2", ns::FromProvider, {}, "BookingStatus"),
    ClassType("BookingStatusMaritme2", ns::FromProvider, {}, "BookingStatusMaritme"),
    ClassType("BookingStatusAir2", ns::FromProvider, {}, "BookingStatusAir"),
    ClassType("BookingPortage2", ns::FromProvider, {}, "BookingPortage"),
    ClassType("BookingPortageFreight2", ns::FromProvider, {}, "BookingPortageFreight"),
    ClassType("BookingPortageRoutingInformation2", ns::FromProvider, {}, "BookingPortageRoutingInformation"),
    ClassType("BookingPortageCargoDetails2", ns::FromProvider, {}, "BookingPortageCargoDetails"),
    ClassType("BookingContainer2", ns::FromProvider, {}, "BookingContainer"),
    ClassType("BookingContainerDetails2", ns::FromProvider, {}, "BookingContainerDetails"),
};
// Gives NotaFiscal4's Produtos member the item name Produto, which is also the wire name of
// Produto3, the item type the array declares; it is the only item-name entry in these files.
constexpr ItemNameDecl ItemNames[] = {{"NotaFiscal4", "Produtos", "Produto"}};

} // namespace

// Registration runs in three steps: first the interface with its document-style flag and action
// template, then the transport operations with their nillable scalars, and last the types with
// their item names.
void RegisterWSCargas() {
    RegisterInterface(Unit, {Interface, ns::TempUri, "utf-8", "http://tempuri.org/ICargas/%operationName%",
                             true, Operations});
    // Nillable adds the three scalars listed above; Operations and Types are the same arrays that
    // RegisterInterface and RegisterTypes receive.
    RegisterTransportOperations(Interface, Operations, Types, Nillable);
    // Each of the three NotaFiscal wire names appears twice in Types, once per namespace.
    // NotaFiscal4, NotaFiscal5 and NotaFiscal6 give the wire name as the fourth argument, and
    // NotaFiscal, NotaFiscal2 and NotaFiscal3 point to them through the fifth. ItemNames goes only
    // here.
    RegisterTypes(Unit, Types, ItemNames);
}

} // namespace webservices
