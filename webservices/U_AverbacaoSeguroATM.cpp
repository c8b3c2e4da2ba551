// The cargo-insurance endorsement service: RPC/encoded, ISO-8859-1 messages, every
// parameter and result a string.
#include "webservices/Namespaces.h"
#include "webservices/Services.h"
#include "webservices/Tables.h"

namespace webservices {

namespace {

// Shared by averbaCTe and averbaCTe20: the three credentials, then the transport document's XML as
// one string.
constexpr ParamDecl AverbaCTe[] = {
    {"usuario", t::String}, {"senha", t::String}, {"codatm", t::String}, {"xmlCTe", t::String}};
// Shared by averbaNFe and averbaNFe20, with the invoice XML as the last parameter.
constexpr ParamDecl AverbaNFe[] = {
    {"usuario", t::String}, {"senha", t::String}, {"codatm", t::String}, {"xmlNFe", t::String}};
// The endorsement given field by field. Every value is sent as a string, even the fields named as
// values, dates or hours.
constexpr ParamDecl AverbaATM[] = {
    {"usuario", t::String},
    {"senha", t::String},
    {"codatm", t::String},
    {"Serie", t::String},
    {"Numero", t::String},
    {"UFOrigem", t::String},
    {"UFDestino", t::String},
    {"Urbano", t::String},
    {"TipoMercadoria", t::String},
    {"ValorMercadoria", t::String},
    {"Placa", t::String},
    {"CodigoLiberacao", t::String},
    {"CPFMotorista", t::String},
    {"CNPJEmissor", t::String},
    {"OCD", t::String},
    {"IC", t::String},
    {"RI", t::String},
    {"TranspProprio", t::String},
    {"DataEmissao", t::String},
    {"TipoDocto", t::String},
    {"TipoTransporte", t::String},
    {"TipoMovimento", t::String},
    {"TaxaRCFDC", t::String},
    {"PercursoComplementar", t::String},
    {"PercursoComplementarTransporte", t::String},
    {"PercursoComplementarUFOrigem", t::String},
    {"PercursoComplementarUFDestino", t::String},
    {"RGMotorista", t::String},
    {"Ramo", t::String},
    {"Filial", t::String},
    {"Rastreado", t::String},
    {"Escolta", t::String},
    {"Observacoes", t::String},
    {"ValorContainner", t::String},
    {"ValorAcessorios", t::String},
    {"MeiosProprios", t::String},
    {"DataEmbarque", t::String},
    {"ValorFrete", t::String},
    {"ValorDespesas", t::String},
    {"ValorImpostos", t::String},
    {"ValorLucrosEsperados", t::String},
    {"ValorAvarias", t::String},
    {"CodigoDaMercadoria", t::String},
    {"HoraEmbarque", t::String},
    {"CEPOrigem", t::String},
    {"CEPDestino", t::String},
    {"CNPJDDR", t::String},
    {"MercadoriaNova", t::String},
    {"TipoDeViagem", t::String},
};
// Takes only the three credential parameters that every operation starts with.
constexpr ParamDecl ListaErros[] = {{"usuario", t::String}, {"senha", t::String}, {"codatm", t::String}};
// Starts with the same three credentials, followed by seven more string parameters.
constexpr ParamDecl AddBackMail[] = {
    {"usuario", t::String}, {"senha", t::String},      {"codatm", t::String},        {"aplicacao", t::String},
    {"assunto", t::String}, {"remetentes", t::String}, {"destinatarios", t::String}, {"corpo", t::String},
    {"chave", t::String},   {"chaveresp", t::String},
};
// Seven operations over five parameter lists. Each one returns a string, so the unit needs no type
// table.
constexpr OperationDecl Operations[] = {
    {"averbaCTe", AverbaCTe, t::String},     {"averbaCTe20", AverbaCTe, t::String},
    {"averbaNFe", AverbaNFe, t::String},     {"averbaNFe20", AverbaNFe, t::String},
    {"averbaATM", AverbaATM, t::String},     {"listaErros", ListaErros, t::String},
    {"AddBackMail", AddBackMail, t::String},
};

} // namespace

// Registers only the interface, with no RegisterTypes call, as RPC style because document is
// false. The action pattern joins the urn:ATMWebSvr namespace and the operation name with '#'. The
// unit name given here must match its Units entry, or the skip in RegisterServices will not find
// it.
void RegisterU_AverbacaoSeguroATM() {
    RegisterInterface("U_AverbacaoSeguroATM", {"ATMWebSvrPortType", ns::AtmWebSvr, "ISO-8859-1",
                                               "urn:ATMWebSvr#%operationName%", false, Operations});
}

} // namespace webservices
