// The compact tables the units declare their interfaces and data contracts with, and the
// steps that enter a unit's tables in the registries.
#pragma once

#include "platform/soap/registry.h"

#include <array>
#include <iterator>
#include <span>
#include <string_view>

namespace webservices {

using soap::ClassDecl;
using soap::Direction;
using soap::Kind;
using soap::OperationDecl;
using soap::ParamDecl;
using soap::PropertyDecl;
using soap::TypeRef;

namespace t {
inline constexpr TypeRef String{Kind::String};
inline constexpr TypeRef Integer{Kind::Integer};
inline constexpr TypeRef Int64{Kind::Int64};
inline constexpr TypeRef Boolean{Kind::Boolean};
inline constexpr TypeRef Byte{Kind::Byte};
inline constexpr TypeRef Decimal{Kind::Decimal};
inline constexpr TypeRef DateTime{Kind::DateTime};
inline constexpr TypeRef Variant{Kind::Variant};
// XML the provider's description types: read as text.
inline constexpr TypeRef FromProvider{Kind::Any};
constexpr TypeRef Class(std::string_view name) {
    return {Kind::Class, name};
}
constexpr TypeRef Array(std::string_view name) {
    return {Kind::Array, name};
}
constexpr TypeRef Enum(std::string_view name) {
    return {Kind::Enum, name};
}
constexpr TypeRef Simple(std::string_view name) {
    return {Kind::Simple, name};
}
} // namespace t

// One type of a unit, in declaration order.
struct TypeDecl {
    soap::TypeInfo::Category category;
    std::string_view name;
    std::string_view ns;
    std::string_view xmlName = {}; // empty: the type's own name
    std::string_view base = {};
    std::span<const PropertyDecl> properties = {};
    std::span<const std::string_view> values = {}; // enumerations
    TypeRef of = {};                               // arrays: item type; simple types: the type
};

constexpr TypeDecl ClassType(std::string_view name, std::string_view ns,
                             std::span<const PropertyDecl> properties = {}, std::string_view xmlName = {},
                             std::string_view base = {}) {
    return {soap::TypeInfo::Category::Class, name, ns, xmlName, base, properties, {}, {}};
}
constexpr TypeDecl EnumType(std::string_view name, std::string_view ns,
                            std::span<const std::string_view> values, std::string_view xmlName = {}) {
    return {soap::TypeInfo::Category::Enum, name, ns, xmlName, {}, {}, values, {}};
}
constexpr TypeDecl ArrayType(std::string_view name, std::string_view ns, TypeRef item,
                             std::string_view xmlName = {}) {
    return {soap::TypeInfo::Category::Array, name, ns, xmlName, {}, {}, {}, item};
}
constexpr TypeDecl SimpleType(std::string_view name, std::string_view ns, TypeRef type) {
    return {soap::TypeInfo::Category::Simple, name, ns, {}, {}, {}, {}, type};
}

// An array-valued property and the element name of its items.
struct ItemNameDecl {
    std::string_view className;
    std::string_view property;
    std::string_view itemName;
};

struct InterfaceDecl {
    std::string_view name;
    std::string_view ns;
    std::string_view encoding;   // empty: none
    std::string_view soapAction; // empty: none
    bool document;
    std::span<const OperationDecl> operations;
};

// Registers the interface with its namespace and encoding, then its default SOAP action,
// then, for a document-style service, the document invoke option.
void RegisterInterface(std::string_view unit, const InterfaceDecl& decl);

// Registers a unit's types in declaration order, then the item names of its array-valued
// properties.
void RegisterTypes(std::string_view unit, std::span<const TypeDecl> types,
                   std::span<const ItemNameDecl> itemNames);

// A parameter of the transport-management services registered although its type alone
// would leave it out.
struct NillableScalar {
    std::string_view operation;
    std::string_view param;
};

// The operation and parameter registrations the four transport-management services share:
// every operation optional and nillable with the return name <operation>Result, every
// result nillable in the SGT.WebService namespace, each parameter by its type (see
// Transport.cpp). `types` is the unit's table, which gives each type's namespace.
void RegisterTransportOperations(std::string_view interfaceName, std::span<const OperationDecl> operations,
                                 std::span<const TypeDecl> types,
                                 std::span<const NillableScalar> nillable = {});

// The shared operations of the two remote data-module services (ISDM and ISDMCep).
namespace appserver {
inline constexpr ParamDecl ApplyUpdates[] = {{"ProviderName", t::String},
                                             {"Delta", t::Variant},
                                             {"MaxErrors", t::Integer},
                                             {"OwnerData", t::Variant, Direction::InOut},
                                             {"ErrorCount", t::Integer, Direction::Out}};
inline constexpr ParamDecl GetRecords[] = {{"ProviderName", t::String},
                                           {"Count", t::Integer},
                                           {"Options", t::Integer},
                                           {"CommandText", t::String},
                                           {"Params", t::Variant, Direction::InOut},
                                           {"OwnerData", t::Variant, Direction::InOut},
                                           {"RecsOut", t::Integer, Direction::Out}};
inline constexpr ParamDecl DataRequest[] = {{"ProviderName", t::String}, {"Data", t::Variant}};
inline constexpr ParamDecl GetParams[] = {{"ProviderName", t::String},
                                          {"OwnerData", t::Variant, Direction::InOut}};
inline constexpr ParamDecl RowRequest[] = {{"ProviderName", t::String},
                                           {"Row", t::Variant},
                                           {"RequestType", t::Integer},
                                           {"OwnerData", t::Variant, Direction::InOut}};
inline constexpr ParamDecl Execute[] = {{"ProviderName", t::String},
                                        {"CommandText", t::String},
                                        {"Params", t::Variant, Direction::InOut},
                                        {"OwnerData", t::Variant, Direction::InOut}};
} // namespace appserver

inline constexpr OperationDecl AppServerOperations[] = {
    {"AS_ApplyUpdates", appserver::ApplyUpdates, t::Variant},
    {"AS_GetRecords", appserver::GetRecords, t::Variant},
    {"AS_DataRequest", appserver::DataRequest, t::Variant},
    {"AS_GetProviderNames", {}, t::Variant},
    {"AS_GetParams", appserver::GetParams, t::Variant},
    {"AS_RowRequest", appserver::RowRequest, t::Variant},
    {"AS_Execute", appserver::Execute, {}},
};

// The shared operations followed by a service's own.
template <std::size_t N> constexpr auto WithAppServerOperations(const OperationDecl (&own)[N]) {
    constexpr std::size_t shared = std::size(AppServerOperations);
    std::array<OperationDecl, shared + N> all{};
    for (std::size_t i = 0; i < shared; ++i)
        all[i] = AppServerOperations[i];
    for (std::size_t i = 0; i < N; ++i)
        all[shared + i] = own[i];
    return all;
}

} // namespace webservices
