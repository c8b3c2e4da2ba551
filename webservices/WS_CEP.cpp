// Postal-code queries: RPC/encoded, one encoded array of CepStruct per answer.
#include "webservices/Namespaces.h"
#include "webservices/Services.h"
#include "webservices/Tables.h"

namespace webservices {

namespace {

// Unit name passed to both registration calls below, grouping this file's interface and types.
constexpr std::string_view Unit = "WS_CEP";

// Both operations take pHashAut first and pInfo last; limit in ConsultaEndereco is the only
// non-string parameter.
constexpr ParamDecl ConsultaCep[] = {{"pHashAut", t::String}, {"cep", t::String}, {"pInfo", t::String}};
constexpr ParamDecl ConsultaEndereco[] = {
    {"pHashAut", t::String}, {"endereco", t::String}, {"bairro", t::String}, {"nome_munic", t::String},
    {"uf", t::String},       {"limit", t::Integer},   {"pInfo", t::String}};
// Both operations answer CepStructArray, declared in Types below as an array of CepStruct.
constexpr OperationDecl Own[] = {
    {"ConsultaCep", ConsultaCep, t::Array("CepStructArray")},
    {"ConsultaEndereco", ConsultaEndereco, t::Array("CepStructArray")},
};
// The registered list is WithAppServerOperations applied to Own, not Own alone.
constexpr auto Operations = WithAppServerOperations(Own);

constexpr PropertyDecl CepStruct[] = {
    {"cod_munic", t::String, false}, {"cep", t::String, false},        {"endereco", t::String, false},
    {"uf", t::String, false},        {"nome_munic", t::String, false}, {"bairro", t::String, false},
};
// Both types sit in ns::ActionWebService, not in the interface namespace ns::SdmIsdmCep.
constexpr TypeDecl Types[] = {
    ClassType("CepStruct", ns::ActionWebService, CepStruct),
    ArrayType("CepStructArray", ns::ActionWebService, t::Class("CepStruct")),
};

} // namespace

void RegisterWS_CEP() {
    RegisterInterface(
        Unit, {"ISDMCep", ns::SdmIsdmCep, "utf-8", "urn:U_SDM-ISDMCep#%operationName%", false, Operations});
    // No item-name entries are given, unlike WS_PamCard.
    RegisterTypes(Unit, Types, {});
}

} // namespace webservices
