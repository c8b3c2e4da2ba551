// The meat-traceability reader: one document-style operation taking and answering XML text.
#include "webservices/Namespaces.h"
#include "webservices/Services.h"
#include "webservices/Tables.h"

namespace webservices {

namespace {

constexpr ParamDecl Xml[] = {{"xml", t::String}, {"codigoEmpresa", t::String}, {"senha", t::String}};
constexpr OperationDecl Operations[] = {{"xml", Xml, t::String}};

} // namespace

void RegisterWSIntegracaoSafeTrace() {
    RegisterInterface("WSIntegracaoSafeTrace",
                      {"LeitorCarnesWS", ns::MeatTraceability, "UTF-8", {}, true, Operations});
}

} // namespace webservices
