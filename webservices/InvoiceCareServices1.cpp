// The invoice-storage service: two document-style queries answering named string types.
#include "webservices/Namespaces.h"
#include "webservices/Services.h"
#include "webservices/Tables.h"

namespace webservices {

namespace {

// This must equal the unit's entry in Units, because RegisterServices skips the unit when the
// registry already holds that name.
constexpr std::string_view Unit = "InvoiceCareServices1";

constexpr ParamDecl ObterDadosNFe[] = {
    {"userName", t::String}, {"Password", t::String}, {"chaveNFe", t::String}};
constexpr ParamDecl ObterListagemNFe[] = {
    {"userName", t::String}, {"Password", t::String}, {"tipoNfe", t::Integer}, {"PeriodoMesAno", t::String}};
// Each result is a named simple type declared in Types below, not a plain t::String.
constexpr OperationDecl Operations[] = {
    {"ObterDadosNFe", ObterDadosNFe, t::Simple("ObterDadosNFeResult")},
    {"ObterListagemNFe", ObterListagemNFe, t::Simple("ObterListagemNFeResult")},
};

constexpr TypeDecl Types[] = {
    SimpleType("ObterDadosNFeResult", ns::TempUri, t::String),
    SimpleType("ObterListagemNFeResult", ns::TempUri, t::String),
};

} // namespace

// Registers a document-style interface with UTF-8 encoding and one action pattern for both
// operations, then the two string result types in the TempUri namespace. No array item names are
// registered.
void RegisterInvoiceCareServices1() {
    RegisterInterface(Unit, {"InvoiceCareServicesSoap", ns::TempUri, "utf-8",
                             "http://tempuri.org/%operationName%", true, Operations});
    RegisterTypes(Unit, Types, {});
}

} // namespace webservices
