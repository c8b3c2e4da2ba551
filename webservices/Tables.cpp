/*
 * Turns the units' constant tables into calls on the SOAP support's two registries: interfaces and
 * their options go to the invokable registry, and types and array item names go to the remotable
 * type registry. The transport-management units also pass their operations through
 * RegisterTransportOperations. It uses the unit's own type table to find each parameter's
 * namespace and its array item name. Type lookups are a linear scan by name.
 */
#include "webservices/Tables.h"

#include "webservices/Namespaces.h"

namespace webservices {

void RegisterInterface(std::string_view unit, const InterfaceDecl& decl) {
    soap::InvokableRegistry& registry = soap::InvRegistry();
    registry.registerInterface(unit, decl.name, decl.ns, decl.encoding, decl.operations);
    // An empty action means no default SOAP action is registered for the interface.
    if (!decl.soapAction.empty())
        registry.registerDefaultSOAPAction(decl.name, decl.soapAction);
    if (decl.document)
        registry.registerInvokeOptionsDocument(decl.name);
}

void RegisterTypes(std::string_view unit, std::span<const TypeDecl> types,
                   std::span<const ItemNameDecl> itemNames) {
    soap::RemotableTypeRegistry& registry = soap::RemClassRegistry();
    for (const TypeDecl& type : types) {
        switch (type.category) {
        case soap::TypeInfo::Category::Class:
            // A class is rebuilt as a ClassDecl from its name, base and properties. Its values and
            // `of` fields are not passed.
            registry.registerClass(unit, ClassDecl{type.name, type.base, type.properties}, type.ns,
                                   type.xmlName);
            break;
        case soap::TypeInfo::Category::Enum:
            registry.registerEnum(unit, type.name, type.values, type.ns, type.xmlName);
            break;
        case soap::TypeInfo::Category::Array:
            registry.registerArray(unit, type.name, type.of, type.ns, type.xmlName);
            break;
        case soap::TypeInfo::Category::Simple:
            registry.registerSimple(unit, type.name, type.of, type.ns, type.xmlName);
            break;
        }
    }
    // Item names are entered only after every type of the unit has been registered.
    for (const ItemNameDecl& item : itemNames)
        registry.registerArrayItemName(unit, item.className, item.property, item.itemName);
}

namespace {

const TypeDecl* findType(std::span<const TypeDecl> types, std::string_view name) {
    // The first type with a matching name wins. nullptr means the table does not declare it.
    for (const TypeDecl& type : types)
        if (type.name == name)
            return &type;
    return nullptr;
}

// The element name of an array's items: the item type's XML name, or the schema name of
// a primitive item.
std::string_view itemName(std::span<const TypeDecl> types, const TypeDecl& array) {
    switch (array.of.kind) {
    case Kind::String:
        return "string";
    case Kind::Integer:
        return "int";
    case Kind::Int64:
        return "long";
    default:
        // For an array of a declared type whose xmlName is "Foo", the item name is "Foo". An item
        // type that is not in the table gives an empty name.
        if (const TypeDecl* item = findType(types, array.of.name))
            return item->xmlName.empty() ? item->name : item->xmlName;
        return {};
    }
}

} // namespace

// Parameters by type:
//  - data-contract classes and arrays: nillable, in the type's own namespace; arrays also
//    carry their item name (primitive arrays live in the serialization namespace);
//  - enumerations: no flags, in the enumeration's namespace;
//  - stream bodies: no flags, in the message namespace;
//  - strings: nillable, no namespace;
//  - integers, decimals, date-times and booleans: not registered, except those named in
//    `nillable`, which are registered nillable without namespace.
void RegisterTransportOperations(std::string_view interfaceName, std::span<const OperationDecl> operations,
                                 std::span<const TypeDecl> types, std::span<const NillableScalar> nillable) {
    soap::InvokableRegistry& registry = soap::InvRegistry();
    const int optionalNillable = soap::FlagOptional | soap::FlagNillable;
    for (const OperationDecl& op : operations) {
        // For an operation "BuscarCarga" the return name is "BuscarCargaResult". The same name is
        // used for the result parameter registered at the end.
        const std::string returnName = std::string(op.name) + "Result";
        registry.registerMethodInfo(interfaceName, op.name, optionalNillable, returnName);
        for (const ParamDecl& p : op.params) {
            // Only a parameter whose type carries a name is looked up. A name missing from the
            // table leaves the namespace as ns::FromProvider.
            const TypeDecl* type = p.type.name.empty() ? nullptr : findType(types, p.type.name);
            const std::string_view typeNs = type ? type->ns : ns::FromProvider;
            switch (p.type.kind) {
            case Kind::Class:
                registry.registerParamInfo(interfaceName, op.name, p.name, soap::FlagNillable, typeNs);
                break;
            case Kind::Array:
                registry.registerParamInfo(interfaceName, op.name, p.name, soap::FlagNillable, typeNs,
                                           type ? itemName(types, *type) : std::string_view());
                break;
            case Kind::Enum:
                registry.registerParamInfo(interfaceName, op.name, p.name, soap::FlagNone, typeNs);
                break;
            case Kind::Simple: // the stream body
                registry.registerParamInfo(interfaceName, op.name, p.name, soap::FlagNone, ns::Message);
                break;
            case Kind::String:
                registry.registerParamInfo(interfaceName, op.name, p.name, soap::FlagNillable, {});
                break;
            default:
                // Every matching entry registers, so a pair listed twice is registered twice. A
                // scalar with no entry is not registered at all.
                for (const NillableScalar& n : nillable)
                    if (n.operation == op.name && n.param == p.name)
                        registry.registerParamInfo(interfaceName, op.name, p.name, soap::FlagNillable, {});
                break;
            }
        }
        // An operation with no result type registers no result parameter. Every other result is
        // put in the SGT.WebService namespace, whatever its type.
        if (op.result.kind != Kind::None)
            registry.registerParamInfo(interfaceName, op.name, returnName, soap::FlagNillable,
                                       ns::SgtWebService);
    }
}

} // namespace webservices
