/*
 * Fills and searches the two registries kept by InvRegistry and RemClassRegistry. Every lookup is
 * a linear scan by name in registration order, and the first match wins. Interfaces are copied
 * from their declarations first; default actions, document style, method info and parameter info
 * then amend an interface already registered, and raise Error otherwise. A class copies its base's
 * members when it is registered, so the base must be registered before it, and array item names
 * are later written into those copies. Both registries keep deques, so references returned by the
 * register calls stay valid while more entries are added.
 */
#include "platform/soap/registry.h"

namespace soap {

namespace {

// The marker that actionFor replaces with the operation name wherever it occurs in the interface's
// pattern.
constexpr std::string_view operationPlaceholder = "%operationName%";

// An empty registered XML name falls back to the C++-side name, so a type registered without one
// is written under its own name.
std::string orName(std::string_view xmlName, std::string_view name) {
    return std::string(xmlName.empty() ? name : xmlName);
}

} // namespace

// Inherited members come first in properties, so they are searched too; nullptr when no member has
// that name.
const PropertyInfo* TypeInfo::property(std::string_view member) const {
    for (const PropertyInfo& p : properties)
        if (p.name == member)
            return &p;
    return nullptr;
}

// True as soon as one member is a class, decimal, date-time or array; a class holding only
// strings, numbers, booleans and enumerations yields false.
bool TypeInfo::ownsObjects() const {
    for (const PropertyInfo& p : properties)
        if (p.type.kind == Kind::Class || p.type.kind == Kind::Decimal || p.type.kind == Kind::DateTime ||
            p.type.kind == Kind::Array)
            return true;
    return false;
}

const ParamInfo* OperationInfo::param(std::string_view paramName) const {
    for (const ParamInfo& p : params)
        if (p.name == paramName)
            return &p;
    return nullptr;
}

const OperationInfo* InterfaceInfo::operation(std::string_view operationName) const {
    for (const OperationInfo& o : operations)
        if (o.name == operationName)
            return &o;
    return nullptr;
}

// The non-const lookup lets registerMethodInfo and registerParamInfo amend the operation in place.
OperationInfo* InterfaceInfo::operation(std::string_view operationName) {
    for (OperationInfo& o : operations)
        if (o.name == operationName)
            return &o;
    return nullptr;
}

// No pattern yields nullopt rather than an empty action. Each marker is replaced, and the next
// search starts after the inserted name, so a name that itself holds the marker is not expanded
// again. Example: pattern "urn:svc#%operationName%" with operation "Get" gives "urn:svc#Get".
std::optional<std::string> InterfaceInfo::actionFor(std::string_view operationName) const {
    if (!soapAction)
        return std::nullopt;
    std::string action = *soapAction;
    for (std::size_t at = action.find(operationPlaceholder); at != std::string::npos;
         at = action.find(operationPlaceholder, at + operationName.size()))
        action.replace(at, operationPlaceholder.size(), operationName);
    return action;
}

InterfaceInfo& InvokableRegistry::registerInterface(std::string_view unit, std::string_view name,
                                                    std::string_view ns, std::string_view encoding,
                                                    std::span<const OperationDecl> operations) {
    // Interface names are unique across all units, whereas type names only need to be unique
    // within a unit.
    if (find(name))
        throw Error("the interface " + std::string(name) + " is registered already");
    InterfaceInfo info;
    info.unit = unit;
    info.name = name;
    info.ns = ns;
    info.encoding = encoding;
    // Only names, types and directions come from the declaration; flags, namespaces and item names
    // stay at their defaults until registerMethodInfo and registerParamInfo run.
    for (const OperationDecl& decl : operations) {
        OperationInfo op;
        op.name = decl.name;
        op.complete = decl.complete;
        for (const ParamDecl& p : decl.params) {
            ParamInfo param;
            param.name = p.name;
            param.type = p.type;
            param.direction = p.direction;
            op.params.push_back(std::move(param));
        }
        // The result keeps an empty name until registerParamInfo gives it the return name.
        op.result.type = decl.result;
        op.result.direction = Direction::Out;
        info.operations.push_back(std::move(op));
    }
    interfaces_.push_back(std::move(info));
    return interfaces_.back();
}

// Raises Error instead of returning nullptr, so every amending call on an unregistered interface
// fails.
InterfaceInfo& InvokableRegistry::require(std::string_view name) {
    for (InterfaceInfo& i : interfaces_)
        if (i.name == name)
            return i;
    throw Error("no interface " + std::string(name) + " is registered");
}

void InvokableRegistry::registerDefaultSOAPAction(std::string_view interfaceName, std::string_view pattern) {
    require(interfaceName).soapAction = std::string(pattern);
}

void InvokableRegistry::registerInvokeOptionsDocument(std::string_view interfaceName) {
    require(interfaceName).document = true;
}

// A second call overwrites the flags and return name of the first. The return name must be set
// here before registerParamInfo can reach the result by that name.
void InvokableRegistry::registerMethodInfo(std::string_view interfaceName, std::string_view operation,
                                           int flags, std::string_view returnName) {
    InterfaceInfo& i = require(interfaceName);
    OperationInfo* op = i.operation(operation);
    if (op == nullptr)
        throw Error(i.name + " declares no operation " + std::string(operation));
    op->registered = true;
    op->flags = flags;
    op->returnName = returnName;
}

void InvokableRegistry::registerParamInfo(std::string_view interfaceName, std::string_view operation,
                                          std::string_view param, int flags, std::string_view ns,
                                          std::string_view arrayItemName) {
    InterfaceInfo& i = require(interfaceName);
    OperationInfo* op = i.operation(operation);
    if (op == nullptr)
        throw Error(i.name + " declares no operation " + std::string(operation));
    // With duplicate parameter names the last one is chosen, since the loop does not stop at a
    // match.
    ParamInfo* target = nullptr;
    for (ParamInfo& p : op->params)
        if (p.name == param)
            target = &p;
    // The result is reached only when no parameter bears the name, the operation has a result
    // type, and the name equals the return name registered by registerMethodInfo.
    if (target == nullptr && op->result.type.kind != Kind::None && param == op->returnName) {
        target = &op->result;
        target->name = param;
    }
    if (target == nullptr)
        throw Error(i.name + "." + op->name + " has no parameter " + std::string(param));
    // Each call replaces flags, namespace and item name together; leaving out the item name clears
    // one registered earlier.
    target->registered = true;
    target->flags = flags;
    target->ns = ns;
    target->arrayItemName = arrayItemName;
}

const InterfaceInfo* InvokableRegistry::find(std::string_view name) const {
    for (const InterfaceInfo& i : interfaces_)
        if (i.name == name)
            return &i;
    return nullptr;
}

bool InvokableRegistry::hasUnit(std::string_view unit) const {
    for (const InterfaceInfo& i : interfaces_)
        if (i.unit == unit)
            return true;
    return false;
}

TypeInfo& RemotableTypeRegistry::add(TypeInfo info) {
    // The duplicate check is per unit: the same name in another unit is a separate type.
    if (find(info.unit, info.name))
        throw Error("the unit " + info.unit + " registered the type " + info.name + " already");
    types_.push_back(std::move(info));
    return types_.back();
}

const TypeInfo& RemotableTypeRegistry::registerClass(std::string_view unit, const ClassDecl& decl,
                                                     std::string_view ns, std::string_view xmlName) {
    TypeInfo info;
    info.category = TypeInfo::Category::Class;
    info.unit = unit;
    info.name = decl.name;
    info.xmlName = orName(xmlName, decl.name);
    info.ns = ns;
    info.base = decl.base;
    // The base's members are copied ahead of the class's own, in the base's order; require raises
    // Error when the base is not yet registered in this unit.
    if (!decl.base.empty())
        info.properties = require(unit, decl.base).properties;
    for (const PropertyDecl& p : decl.properties)
        info.properties.push_back(PropertyInfo{std::string(p.name), p.type, p.optional, std::string()});
    return add(std::move(info));
}

const TypeInfo& RemotableTypeRegistry::registerEnum(std::string_view unit, std::string_view name,
                                                    std::span<const std::string_view> values,
                                                    std::string_view ns, std::string_view xmlName) {
    TypeInfo info;
    info.category = TypeInfo::Category::Enum;
    info.unit = unit;
    info.name = name;
    info.xmlName = orName(xmlName, name);
    info.ns = ns;
    // The values keep their declared order; Remotable gives enumeration members the first one as
    // their starting value.
    info.values.assign(values.begin(), values.end());
    return add(std::move(info));
}

const TypeInfo& RemotableTypeRegistry::registerArray(std::string_view unit, std::string_view name,
                                                     TypeRef item, std::string_view ns,
                                                     std::string_view xmlName) {
    TypeInfo info;
    info.category = TypeInfo::Category::Array;
    info.unit = unit;
    info.name = name;
    info.xmlName = orName(xmlName, name);
    info.ns = ns;
    info.item = item;
    return add(std::move(info));
}

const TypeInfo& RemotableTypeRegistry::registerSimple(std::string_view unit, std::string_view name,
                                                      TypeRef type, std::string_view ns,
                                                      std::string_view xmlName) {
    TypeInfo info;
    info.category = TypeInfo::Category::Simple;
    info.unit = unit;
    info.name = name;
    info.xmlName = orName(xmlName, name);
    info.ns = ns;
    info.simple = type;
    return add(std::move(info));
}

// The item name also reaches classes already derived from the owning class: they share
// its members.
void RemotableTypeRegistry::registerArrayItemName(std::string_view unit, std::string_view className,
                                                  std::string_view property, std::string_view itemName) {
    // Walks from t up its chain of bases within the unit, matching t itself or any ancestor named
    // className; a base that is not registered ends the walk.
    const auto derivesFrom = [&](const TypeInfo& t) {
        for (const TypeInfo* c = &t; c != nullptr; c = c->base.empty() ? nullptr : find(unit, c->base))
            if (c->name == className)
                return true;
        return false;
    };
    bool found = false;
    // Derived classes hold their own copies of inherited members, so each class of the unit
    // descending from className gets the item name set on its matching member.
    for (TypeInfo& t : types_) {
        if (t.unit != unit || t.category != TypeInfo::Category::Class || !derivesFrom(t))
            continue;
        for (PropertyInfo& p : t.properties)
            if (p.name == property) {
                p.arrayItemName = itemName;
                // Success needs the member on the named class itself.
                found = found || t.name == className;
            }
    }
    if (!found)
        throw Error(std::string(unit) + "." + std::string(className) + " has no member " +
                    std::string(property));
    // Counts successful calls, not members changed: one call that updates a class and two derived
    // classes adds one.
    ++arrayItemNames_;
}

const TypeInfo* RemotableTypeRegistry::find(std::string_view unit, std::string_view name) const {
    for (const TypeInfo& t : types_)
        if (t.unit == unit && t.name == name)
            return &t;
    return nullptr;
}

const TypeInfo& RemotableTypeRegistry::require(std::string_view unit, std::string_view name) const {
    if (const TypeInfo* t = find(unit, name))
        return *t;
    throw Error("the unit " + std::string(unit) + " registered no type " + std::string(name));
}

bool RemotableTypeRegistry::hasUnit(std::string_view unit) const {
    for (const TypeInfo& t : types_)
        if (t.unit == unit)
            return true;
    return false;
}

// A function-local static is made on the first call, and C++ makes that first initialization
// thread-safe; the registry's own members are not.
InvokableRegistry& InvRegistry() {
    static InvokableRegistry registry;
    return registry;
}

RemotableTypeRegistry& RemClassRegistry() {
    static RemotableTypeRegistry registry;
    return registry;
}

} // namespace soap
