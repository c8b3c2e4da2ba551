// The freight payment-card service: one document-style operation taking a request of
// key/value fields and answering fields.
#include "webservices/Namespaces.h"
#include "webservices/Services.h"
#include "webservices/Tables.h"

namespace webservices {

namespace {

constexpr std::string_view Unit = "WS_PamCard";
// The interface name is reused by every registry call below, so it is kept in one constant.
constexpr std::string_view Interface = "WSTransacional";

constexpr ParamDecl Execute[] = {{"arg0", t::Class("requestTO")}};
constexpr OperationDecl Operations[] = {{"execute", Execute, t::Array("responseTO")}};

// fields is typed as responseTO, so the request reuses the response's array of fieldTO key/value
// pairs.
constexpr PropertyDecl RequestTO[] = {{"context", t::String}, {"fields", t::Array("responseTO")}};
constexpr PropertyDecl FieldTO[] = {{"key", t::String}, {"value", t::String}};
constexpr TypeDecl Types[] = {
    ClassType("requestTO", ns::PaymentCard, RequestTO),
    ClassType("fieldTO", ns::PaymentCard, FieldTO),
    ArrayType("responseTO", ns::PaymentCard, t::Class("fieldTO")),
};
// Links the fields member of requestTO to the item name fields.
constexpr ItemNameDecl ItemNames[] = {{"requestTO", "fields", "fields"}};

} // namespace

void RegisterWS_PamCard() {
    // Passes an empty encoding and action and true in the fifth slot, unlike the false used by
    // WS_CEP and WS_MDE.
    RegisterInterface(Unit, {Interface, ns::PaymentCard, {}, {}, true, Operations});
    soap::InvokableRegistry& registry = soap::InvRegistry();
    // Marks execute's answer, named return, as optional and unqualified.
    registry.registerMethodInfo(Interface, "execute", soap::FlagOptional | soap::FlagUnqualified, "return");
    registry.registerParamInfo(Interface, "execute", "arg0", soap::FlagUnqualified, {});
    // The return parameter also gets fields as its last argument, matching the item name used for
    // requestTO.
    registry.registerParamInfo(Interface, "execute", "return", soap::FlagUnqualified, {}, "fields");
    RegisterTypes(Unit, Types, ItemNames);
}

} // namespace webservices
