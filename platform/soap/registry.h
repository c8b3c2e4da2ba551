// The two process-wide registries of the SOAP support:
//  - the invocation registry: service interfaces with their namespace, encoding, default
//    SOAP action and style, and the operations they declare, with the element flags,
//    return name, parameter namespaces and array item names registered for them;
//  - the remotable-type registry: classes, enumerations, arrays and named string types,
//    each bound to its XML name and namespace, and array-valued properties bound to the
//    element name of their items.
// A type belongs to the unit that declares it: two units may each declare a type of the
// same name, and an interface finds its types in its own unit.
// Registries are filled once at load and only read afterwards; they are not thread-safe.
#pragma once

#include "platform/soap/value.h"

#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace soap {

// Element flags of operations and parameters; combinations are sums.
enum ElementFlags : int {
    FlagNone = 0,
    FlagOptional = 1,
    FlagNillable = 4,
    FlagUnqualified = 8,
};

enum class Direction : std::uint8_t { In, InOut, Out };

// ---- declarations, as a unit's tables state them ----

struct PropertyDecl {
    std::string_view name;
    TypeRef type;
    bool optional = true; // optional members carry a Specified flag; required ones are always written
};

struct ClassDecl {
    std::string_view name;
    std::string_view base = {}; // a class of the same unit this one derives from
    std::span<const PropertyDecl> properties = {};
};

struct ParamDecl {
    std::string_view name;
    TypeRef type;
    Direction direction = Direction::In;
};

struct OperationDecl {
    std::string_view name;
    std::span<const ParamDecl> params = {};
    TypeRef result = {};
    // False when only the start of the parameter list (or none of it) and no result type
    // are known: the rest comes from the provider's service description.
    bool complete = true;
};

// ---- registered information ----

struct PropertyInfo {
    std::string name;
    TypeRef type;
    bool optional = true;
    std::string arrayItemName; // registered item element name of an array-valued property
};

struct TypeInfo {
    enum class Category : std::uint8_t { Class, Enum, Array, Simple };
    Category category = Category::Class;
    std::string unit;
    std::string name;    // the C++-side type name
    std::string xmlName; // the name in XML (equal to `name` unless registered otherwise)
    std::string ns;
    std::string base;                     // classes: the base class in the same unit
    std::vector<PropertyInfo> properties; // classes: inherited ones first
    std::vector<std::string> values;      // enumerations: the XML values
    TypeRef item;                         // arrays: the item type
    TypeRef simple;                       // named simple types: the underlying type

    const PropertyInfo* property(std::string_view name) const;
    // A class that owns objects or arrays of objects frees them itself on destruction.
    bool ownsObjects() const;
};

struct ParamInfo {
    std::string name;
    TypeRef type;
    Direction direction = Direction::In;
    bool registered = false; // external information was registered for it
    int flags = FlagNone;
    std::string ns;
    std::string arrayItemName;
};

struct OperationInfo {
    std::string name;
    std::vector<ParamInfo> params;
    ParamInfo result; // type None: no result
    bool complete = true;
    bool registered = false; // operation information was registered
    int flags = FlagNone;
    std::string returnName;

    const ParamInfo* param(std::string_view name) const;
};

struct InterfaceInfo {
    std::string unit;
    std::string name;
    std::string ns;
    std::string encoding;                  // empty: none named
    std::optional<std::string> soapAction; // pattern with %operationName%
    bool document = false;                 // document/literal; otherwise RPC/encoded
    std::vector<OperationInfo> operations;

    const OperationInfo* operation(std::string_view name) const;
    OperationInfo* operation(std::string_view name);
    // The SOAPAction header of one operation, none when the interface has no pattern.
    std::optional<std::string> actionFor(std::string_view operation) const;
};

class InvokableRegistry {
public:
    // Raises Error when an interface of that name is registered already.
    InterfaceInfo& registerInterface(std::string_view unit, std::string_view name, std::string_view ns,
                                     std::string_view encoding, std::span<const OperationDecl> operations);
    void registerDefaultSOAPAction(std::string_view interfaceName, std::string_view pattern);
    void registerInvokeOptionsDocument(std::string_view interfaceName);
    void registerMethodInfo(std::string_view interfaceName, std::string_view operation, int flags,
                            std::string_view returnName);
    // `param` names a parameter, or the result under its element name (the return name).
    void registerParamInfo(std::string_view interfaceName, std::string_view operation, std::string_view param,
                           int flags, std::string_view ns, std::string_view arrayItemName = {});

    const InterfaceInfo* find(std::string_view name) const;
    const std::deque<InterfaceInfo>& interfaces() const { return interfaces_; }
    bool hasUnit(std::string_view unit) const;
    void clear() { interfaces_.clear(); }

private:
    InterfaceInfo& require(std::string_view name);
    std::deque<InterfaceInfo> interfaces_; // stable addresses, load order
};

class RemotableTypeRegistry {
public:
    // Each raises Error when the unit already registered a type of that name. An empty
    // `xmlName` means the type's own name.
    const TypeInfo& registerClass(std::string_view unit, const ClassDecl& decl, std::string_view ns,
                                  std::string_view xmlName = {});
    const TypeInfo& registerEnum(std::string_view unit, std::string_view name,
                                 std::span<const std::string_view> values, std::string_view ns,
                                 std::string_view xmlName = {});
    const TypeInfo& registerArray(std::string_view unit, std::string_view name, TypeRef item,
                                  std::string_view ns, std::string_view xmlName = {});
    const TypeInfo& registerSimple(std::string_view unit, std::string_view name, TypeRef type,
                                   std::string_view ns, std::string_view xmlName = {});
    void registerArrayItemName(std::string_view unit, std::string_view className, std::string_view property,
                               std::string_view itemName);

    const TypeInfo* find(std::string_view unit, std::string_view name) const;
    const TypeInfo& require(std::string_view unit, std::string_view name) const;
    const std::deque<TypeInfo>& types() const { return types_; }
    std::size_t arrayItemNames() const { return arrayItemNames_; }
    bool hasUnit(std::string_view unit) const;
    void clear() {
        types_.clear();
        arrayItemNames_ = 0;
    }

private:
    TypeInfo& add(TypeInfo info);
    std::deque<TypeInfo> types_;
    std::size_t arrayItemNames_ = 0;
};

// The process-wide registries, made on first use (a library's load step may run before
// its static objects exist) and destroyed with the process or library.
InvokableRegistry& InvRegistry();
RemotableTypeRegistry& RemClassRegistry();

} // namespace soap
