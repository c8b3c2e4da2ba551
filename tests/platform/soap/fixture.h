// A small unit of types and two services (one RPC/encoded, one document/literal) that
// the SOAP layer's tests register once per process.
#pragma once

#include "platform/soap/registry.h"

namespace soaptest {

// Every registration below is filed under this unit. The hasUnit check on it makes repeated calls
// return early.
inline constexpr std::string_view Unit = "SoapTest";
inline constexpr std::string_view TypesNs = "urn:soap-test:types";

// Tests call this from each SetUp and helper. Only the first call registers anything; later calls
// return at the unit check.
inline void RegisterFixture() {
    using namespace soap;
    if (InvRegistry().hasUnit(Unit))
        return;
    // code and name carry false as their third field and are written even when unset, as the Store
    // test shows. price omits it and is written only when set.
    static constexpr PropertyDecl item[] = {
        {"code", {Kind::Integer}, false}, {"name", {Kind::String}, false}, {"price", {Kind::Decimal}}};
    static constexpr PropertyDecl order[] = {
        {"id", {Kind::Integer}},          {"note", {Kind::String}},
        {"when", {Kind::DateTime}},       {"lines", {Kind::Array, "ItemList"}},
        {"state", {Kind::Enum, "State"}}, {"data", {Kind::Bytes}}};
    static constexpr std::string_view states[] = {"Open", "Closed"};
    // Cursor is in-out and Count is out-only. Out parameters are never sent: passing Count is
    // refused. Both come back in the reply's outs.
    static constexpr ParamDecl find[] = {{"key", {Kind::String}},
                                         {"limit", {Kind::Integer}},
                                         {"Cursor", {Kind::Variant}, Direction::InOut},
                                         {"Count", {Kind::Integer}, Direction::Out}};
    static constexpr ParamDecl put[] = {{"order", {Kind::Class, "Order"}},
                                        {"tags", {Kind::Array, "Tags"}},
                                        {"comment", {Kind::String}},
                                        {"flag", {Kind::Boolean}}};
    static constexpr ParamDecl store[] = {{"item", {Kind::Class, "Item2"}},
                                          {"items", {Kind::Array, "ItemList"}}};
    // Store declares an empty return type.
    static constexpr OperationDecl rpcOps[] = {{"Find", find, {Kind::Array, "ItemList"}},
                                               {"Store", store, {}}};
    static constexpr OperationDecl docOps[] = {{"Put", put, {Kind::Class, "Order"}},
                                               {"Ping", {}, {Kind::String}}};
    // The RPC interface declares the utf-8 charset, which the client's Content-Type carries.
    InvRegistry().registerInterface(Unit, "IRpcTest", "urn:soap-test:rpc", "utf-8", rpcOps);
    // %operationName% is filled in per call; the client test expects the quoted
    // "urn:soap-test:rpc#Find".
    InvRegistry().registerDefaultSOAPAction("IRpcTest", "urn:soap-test:rpc#%operationName%");
    // The document interface has no charset and no action pattern, so its calls send no SOAPAction
    // header.
    InvRegistry().registerInterface(Unit, "IDocTest", "http://tempuri.org/", "", docOps);
    InvRegistry().registerInvokeOptionsDocument("IDocTest");
    // PutResult is the element name ReadReply takes the Put result from.
    InvRegistry().registerMethodInfo("IDocTest", "Put", FlagOptional | FlagNillable, "PutResult");
    InvRegistry().registerParamInfo("IDocTest", "Put", "order", FlagNillable, TypesNs);
    // tags lives in its own namespace, and each of its items is written as a "string" element.
    InvRegistry().registerParamInfo("IDocTest", "Put", "tags", FlagNillable, "urn:soap-test:arrays",
                                    "string");
    // Being optional, comment is left out when no argument supplies it. Being unqualified, it
    // takes no namespace.
    InvRegistry().registerParamInfo("IDocTest", "Put", "comment", FlagOptional | FlagUnqualified, {});

    // Item2 holds the properties, and "Item" is the name it is written and read under in XML.
    RemClassRegistry().registerClass(Unit, {"Item2", {}, item}, TypesNs, "Item");
    // Item has Item2 in its second field and no properties of its own. The Put test sets price on
    // an Item and gets code and name written too.
    RemClassRegistry().registerClass(Unit, {"Item", "Item2", {}}, TypesNs);
    RemClassRegistry().registerArray(Unit, "ItemList", {Kind::Class, "Item2"}, TypesNs);
    RemClassRegistry().registerArray(Unit, "Tags", {Kind::String}, "urn:soap-test:arrays");
    RemClassRegistry().registerEnum(Unit, "State", states, TypesNs);
    RemClassRegistry().registerClass(Unit, {"Order", {}, order}, TypesNs);
    // Items of the order's lines array are written and read as Line elements.
    RemClassRegistry().registerArrayItemName(Unit, "Order", "lines", "Line");
}

} // namespace soaptest
