// The route planner: three document-style operations on strings.
#include "webservices/Namespaces.h"
#include "webservices/Services.h"
#include "webservices/Tables.h"

namespace webservices {

namespace {

// The route query takes five strings, SeacAut and Lote first; its date is a single value, where
// GetRotasPer below replaces it with a dateI and dateF pair.
constexpr ParamDecl GetRotas[] = {{"SeacAut", t::String},
                                  {"Lote", t::String},
                                  {"status", t::String},
                                  {"codRota", t::String},
                                  {"date", t::String}};
constexpr ParamDecl DeletePedidosLote[] = {
    {"SeacAut", t::String}, {"Lote", t::String}, {"Justificativa", t::String}};
constexpr ParamDecl GetRotasPer[] = {{"SeacAut", t::String}, {"Lote", t::String},  {"status", t::String},
                                     {"codRota", t::String}, {"dateI", t::String}, {"dateF", t::String}};
// Every parameter and every result in these three operations is a plain string.
constexpr OperationDecl Operations[] = {
    {"getRotas", GetRotas, t::String},
    {"deletePedidosLote", DeletePedidosLote, t::String},
    {"getRotasPer", GetRotasPer, t::String},
};

} // namespace

void RegisterU_RoterizacaoVisilogWS() {
    // The action template ends in the %operationName% placeholder, as in the other files; true is
    // the flag every SOAP interface in these files passes.
    RegisterInterface("U_RoterizacaoVisilogWS", {"VisiLog_Rotas_PRO_WSSoap", ns::TempUri, "utf-8",
                                                 "http://tempuri.org/%operationName%", true, Operations});
}

} // namespace webservices
