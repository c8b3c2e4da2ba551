// The delivery-tracking service: one document-style SOAP interface and two RPC-style
// interfaces (its HTTP GET and POST bindings) whose parameters are all strings.
#include "webservices/Namespaces.h"
#include "webservices/Services.h"
#include "webservices/Tables.h"

namespace webservices {

namespace {

// Unit is shared by all three interface registrations and by the type registration below.
constexpr std::string_view Unit = "WSIntegracaoRavex";

// Every operation takes the credentials first; where only they are known, the rest of
// the parameter list and the result come from the provider's service description.
constexpr ParamDecl Credentials[] = {{"Login", t::String}, {"Senha", t::String}};
// FromDescription("CancelarViagem") yields {"CancelarViagem", Credentials, t::FromProvider,
// false}. The trailing false appears on every entry in both lists whose parameters stop at
// Credentials, except Autenticar, which omits it.
constexpr OperationDecl FromDescription(std::string_view name) {
    return {name, Credentials, t::FromProvider, false};
}

// Repeats Login and Senha ahead of Viagem to keep the credentials-first order; Viagem is declared
// in Types with no members given here.
constexpr ParamDecl ImportarViagem[] = {
    {"Login", t::String}, {"Senha", t::String}, {"Viagem", t::Class("Viagem")}};
// All four parameters are strings, so the HTTP bindings reuse this list unchanged; GravarLog's
// result is empty braces in both the SOAP and the HTTP lists.
constexpr ParamDecl GravarLog[] = {
    {"Login", t::String}, {"Senha", t::String}, {"Texto", t::String}, {"Arquivo", t::String}};
// This list is typed for SOAP: two booleans and an integer follow the issuer's CNPJ. The HTTP list
// repeats these six names with every type a string.
constexpr ParamDecl RetornarViagemDevolucao[] = {{"Login", t::String},
                                                 {"Senha", t::String},
                                                 {"CNPJEmissor", t::String},
                                                 {"viagemFechadas", t::Boolean},
                                                 {"viagensCanceladas", t::Boolean},
                                                 {"periodoHoras", t::Integer}};
// IdUnidade is an integer and the two dates are DateTime here; HttpSgrRetornaReservasCliente keeps
// the same six names in the same order, but as strings.
constexpr ParamDecl SgrRetornaReservasCliente[] = {{"Login", t::String},       {"Senha", t::String},
                                                   {"CNPJUnidade", t::String}, {"IdUnidade", t::Integer},
                                                   {"dtInicial", t::DateTime}, {"dtFinal", t::DateTime}};

// The SOAP results name the types ending in 2 (sgrRetornaReservasClienteResult2, Retorno2,
// ArrayOfRetornoDevolucao2), while the HTTP list below names their unsuffixed counterparts. Five
// entries have full parameter lists and the rest go through FromDescription.
constexpr OperationDecl Soap[] = {
    FromDescription("sgrImportarProgramacao"),
    FromDescription("sgrAdicionarProgramacao"),
    FromDescription("sgrCancelaProgramacao"),
    FromDescription("sgrEditarProgramacao"),
    {"sgrRetornaReservasCliente", SgrRetornaReservasCliente, t::Class("sgrRetornaReservasClienteResult2")},
    {"Autenticar", Credentials, t::Class("Retorno2")},
    {"ImportarViagem", ImportarViagem, t::Class("Retorno2")},
    FromDescription("ImportarVendedor"),
    FromDescription("ImportarGerente"),
    FromDescription("ImportarSupervisor"),
    FromDescription("ImportarPromotor"),
    FromDescription("ImportarMotorista"),
    {"GravarLog", GravarLog, {}},
    FromDescription("ImportarCliente"),
    FromDescription("ImportarTransportadora"),
    FromDescription("ImportarProduto"),
    {"RetornarViagemDevolucao", RetornarViagemDevolucao, t::Array("ArrayOfRetornoDevolucao2")},
    FromDescription("CancelarViagem"),
    FromDescription("ConsultaIndicadores"),
    FromDescription("ImportarRoteiroViagem"),
    FromDescription("RetornarAnomalias"),
    FromDescription("RetornarNFsEntregues"),
    FromDescription("RetornarStatusVeiculo"),
    FromDescription("ConsultarPlacaDisponivel"),
    FromDescription("ImportarViagemFaturada"),
    FromDescription("ImportarViagemPlanejada"),
    FromDescription("CancelarViagemPlanejada"),
};

// The HTTP bindings pass every parameter as a string.
constexpr ParamDecl HttpRetornarViagemDevolucao[] = {{"Login", t::String},
                                                     {"Senha", t::String},
                                                     {"CNPJEmissor", t::String},
                                                     {"viagemFechadas", t::String},
                                                     {"viagensCanceladas", t::String},
                                                     {"periodoHoras", t::String}};
// Positions match SgrRetornaReservasCliente, so switching bindings changes only the types, not the
// order.
constexpr ParamDecl HttpSgrRetornaReservasCliente[] = {{"Login", t::String},       {"Senha", t::String},
                                                       {"CNPJUnidade", t::String}, {"IdUnidade", t::String},
                                                       {"dtInicial", t::String},   {"dtFinal", t::String}};
// Eleven operations, drawn from the SOAP list and shared by the GET and POST registrations.
// RetornarAnomalias, RetornarNFsEntregues and RetornarStatusVeiculo name a result here but list
// only the credentials as parameters, while their SOAP entries leave both to the provider.
constexpr OperationDecl Http[] = {
    {"sgrCancelaProgramacao", Credentials, t::Class("sgrCancelaProgramacaoResult"), false},
    {"sgrRetornaReservasCliente", HttpSgrRetornaReservasCliente, t::Class("sgrRetornaReservasClienteResult")},
    {"Autenticar", Credentials, t::Class("Retorno")},
    {"GravarLog", GravarLog, {}},
    {"RetornarViagemDevolucao", HttpRetornarViagemDevolucao, t::Array("ArrayOfRetornoDevolucao")},
    FromDescription("CancelarViagem"),
    {"RetornarAnomalias", Credentials, t::Array("ArrayOfAnomalia"), false},
    {"RetornarNFsEntregues", Credentials, t::Array("ArrayOfNotaEntregue"), false},
    {"RetornarStatusVeiculo", Credentials, t::Class("StatusVeiculo"), false},
    FromDescription("ConsultarPlacaDisponivel"),
    FromDescription("CancelarViagemPlanejada"),
};

// Retorno2 is the only type given members here; only Id passes the third field, set to false, and
// the unsuffixed Retorno points back to Retorno2 through its fifth argument.
constexpr PropertyDecl Retorno2[] = {
    {"Id", t::Integer, false}, {"Mensagem", t::String}, {"Identificador", t::String}};

// Ns is used for every type and for all three interfaces; the static_assert in the registration
// function ties it to the action URL.
constexpr std::string_view Ns = ns::DeliveryTracking;
// Members other than Retorno2's come from the provider's schema.
constexpr TypeDecl Types[] = {
    ClassType("sgrRetornaReservasClienteResult2", Ns, {}, "sgrRetornaReservasClienteResult"),
    ClassType("ReturnDataset", Ns),
    ClassType("ReturnDataset2", Ns, {}, "ReturnDataset"),
    ClassType("sgrRetornaReservasCliente", Ns),
    ClassType("sgrRetornaReservasClienteResult", Ns),
    ClassType("sgrAdicionarProgramacaoResult", Ns),
    ClassType("Retorno2", Ns, Retorno2, "Retorno"),
    ClassType("Retorno", Ns, {}, {}, "Retorno2"),
    ClassType("Table1", Ns),
    ClassType("sgrCancelaProgramacaoResult2", Ns, {}, "sgrCancelaProgramacaoResult"),
    ClassType("sgrCancelaProgramacaoResult", Ns),
    ClassType("sgrEditarProgramacaoResult", Ns),
    ClassType("programacao", Ns),
    ClassType("DestinatarioProgramacao", Ns),
    ClassType("Viagem", Ns),
    ClassType("Anomalia", Ns),
    ClassType("CoordenadaRoteiro", Ns),
    ClassType("Indicadores", Ns),
    ClassType("RoteiroViagem", Ns),
    ClassType("ViagemPlanejada", Ns),
    ClassType("EntregaPlanejada", Ns),
    ClassType("StatusVeiculo2", Ns, {}, "StatusVeiculo"),
    ClassType("StatusVeiculo", Ns),
    ClassType("ItemAnomalia", Ns),
    ClassType("NotaEntregue", Ns),
    ClassType("Pessoa", Ns),
    ClassType("Motorista", Ns),
    ClassType("Item", Ns),
    ClassType("Entrega", Ns),
    ClassType("NotaFiscal", Ns),
    ClassType("RetornoDevolucao", Ns),
    ClassType("ItemDevolucao", Ns),
    ClassType("Cliente", Ns),
    ClassType("Transportadora", Ns),
    ClassType("Produto", Ns),
    ArrayType("ArrayOfEntrega", Ns, t::Class("Entrega")),
    ArrayType("ArrayOfTable1", Ns, t::Class("Table1")),
    ArrayType("ArrayOfDestinatarioProgramacao", Ns, t::Class("DestinatarioProgramacao")),
    ArrayType("ArrayOfAnomalia", Ns, t::Class("Anomalia")),
    ArrayType("ArrayOfAnomalia2", Ns, t::Class("Anomalia"), "ArrayOfAnomalia"),
    ArrayType("ArrayOfItemAnomalia", Ns, t::Class("ItemAnomalia")),
    ArrayType("ArrayOfCoordenadaRoteiro", Ns, t::Class("CoordenadaRoteiro")),
    ArrayType("ArrayOfEntregaPlanejada", Ns, t::Class("EntregaPlanejada")),
    ArrayType("ArrayOfNotaEntregue", Ns, t::Class("NotaEntregue")),
    ArrayType("ArrayOfNotaEntregue2", Ns, t::Class("NotaEntregue"), "ArrayOfNotaEntregue"),
    ArrayType("ArrayOfIndicadores", Ns, t::Class("Indicadores")),
    ArrayType("ArrayOfNotaFiscal", Ns, t::Class("NotaFiscal")),
    ArrayType("ArrayOfItem", Ns, t::Class("Item")),
    ArrayType("ArrayOfItemDevolucao", Ns, t::Class("ItemDevolucao")),
    ArrayType("ArrayOfRetornoDevolucao", Ns, t::Class("RetornoDevolucao")),
    ArrayType("ArrayOfRetornoDevolucao2", Ns, t::Class("RetornoDevolucao"), "ArrayOfRetornoDevolucao"),
};

} // namespace

void RegisterWSIntegracaoRavex() {
    // The SOAP action is the namespace URL plus /%operationName%, as in
    // .../Service.asmx/Autenticar.
    const std::string_view action =
        "http://delivery-tracking.provider.invalid/sivirafull/Service.asmx/%operationName%";
    // Fails the build if ns::DeliveryTracking stops matching the URL the action string is built
    // on, since the two are written out separately.
    static_assert(ns::DeliveryTracking ==
                  "http://delivery-tracking.provider.invalid/sivirafull/Service.asmx");
    // Only the SOAP interface gets an action template and the true flag; the two HTTP bindings
    // pass {} and false and register the same Http list.
    RegisterInterface(Unit, {"SiviraFullWebServiceSoap", Ns, "utf-8", action, true, Soap});
    RegisterInterface(Unit, {"SiviraFullWebServiceHttpGet", Ns, "utf-8", {}, false, Http});
    RegisterInterface(Unit, {"SiviraFullWebServiceHttpPost", Ns, "utf-8", {}, false, Http});
    RegisterTypes(Unit, Types, {});
}

} // namespace webservices
