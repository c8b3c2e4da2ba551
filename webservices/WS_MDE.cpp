// Invoices addressed to a company: RPC/encoded, like the postal-code service.
#include "webservices/Namespaces.h"
#include "webservices/Services.h"
#include "webservices/Tables.h"

namespace webservices {

namespace {

// Unit name shared by the interface and type registrations in RegisterWS_MDE.
constexpr std::string_view Unit = "WS_MDE";

// XmlArmazenado looks up by grupo and chave; chave is also the first NFeStruct property.
constexpr ParamDecl XmlArmazenado[] = {{"grupo", t::String}, {"chave", t::String}};
// Dates travel as strings; limit is the only integer parameter.
constexpr ParamDecl ConsultaNotasDestinadas[] = {{"grupo", t::String},       {"cnpj", t::String},
                                                 {"datainicial", t::String}, {"datafinal", t::String},
                                                 {"limit", t::Integer},      {"customwhere", t::String}};
// XmlArmazenado answers a single t::Byte value, while ConsultaNotasDestinadas answers an
// NFeStructArray.
constexpr OperationDecl Own[] = {
    {"XmlArmazenado", XmlArmazenado, t::Byte},
    {"ConsultaNotasDestinadas", ConsultaNotasDestinadas, t::Array("NFeStructArray")},
};
constexpr auto Operations = WithAppServerOperations(Own);

// Every property passes false as its third field; nnf, codnf and eventos are the only integers.
constexpr PropertyDecl NFeStruct[] = {
    {"chave", t::String, false},
    {"situacao", t::String, false},
    {"serie", t::String, false},
    {"dtautorizacao", t::String, false},
    {"dtemissao", t::String, false},
    {"dtcancelamento", t::String, false},
    {"docdestinatario", t::String, false},
    {"nomedestinatario", t::String, false},
    {"cnpj", t::String, false},
    {"nnf", t::Integer, false},
    {"codnf", t::Integer, false},
    {"xmldestinatario", t::String, false},
    {"eventos", t::Integer, false},
    {"email", t::String, false},
};
// These types use ns::Sdm, whereas the interface below uses ns::SdmIsdm and the postal-code types
// use ns::ActionWebService.
constexpr TypeDecl Types[] = {
    ClassType("NFeStruct", ns::Sdm, NFeStruct),
    ArrayType("NFeStructArray", ns::Sdm, t::Class("NFeStruct")),
};

} // namespace

void RegisterWS_MDE() {
    // Same shape as the postal-code registration: utf-8, an action pattern containing
    // %operationName%, and false in the fifth slot.
    RegisterInterface(Unit,
                      {"ISDM", ns::SdmIsdm, "utf-8", "urn:U_SDM-ISDM#%operationName%", false, Operations});
    RegisterTypes(Unit, Types, {});
}

} // namespace webservices
