/*
 * Builds SOAP 1.1 request envelopes from the registered interface, operation and type information,
 * and reads reply envelopes back into Values. BuildRequest checks the arguments, writes the
 * envelope and a wrapper element named after the operation, and hands each sent parameter to
 * Writer, which recurses through classes, arrays and variants. In RPC style (a service not marked
 * document) Writer adds xsi:type and SOAP-ENC array attributes; in document style it adds
 * default-namespace declarations instead. ReadReply parses the reply, raises Fault for a Fault
 * body, and uses one Reader per reply to convert out parameters and the result, following href
 * references. SerializeElement writes one object on its own in document style.
 */
#include "platform/soap/message.h"

#include "engine/scope_exit.h"

#include <pugixml.hpp>

#include <charconv>
#include <cstring>
#include <limits>
#include <sstream>
#include <unordered_map>

namespace soap {

namespace {

constexpr const char* envelopeNs = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr const char* encodingNs = "http://schemas.xmlsoap.org/soap/encoding/";
constexpr const char* xsdNs = "http://www.w3.org/2001/XMLSchema";
constexpr const char* xsiNs = "http://www.w3.org/2001/XMLSchema-instance";

// Keeps the part after the first colon, so "SOAP-ENV:Body" gives "Body"; a name with no colon is
// returned whole.
std::string_view localName(std::string_view qname) {
    const std::size_t colon = qname.find(':');
    return colon == std::string_view::npos ? qname : qname.substr(colon + 1);
}

// ASCII case-insensitive comparison; strings of different lengths never match.
bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

pugi::xml_encoding encodingOf(const InterfaceInfo& service) {
    // Only ISO-8859-1, in any letter case, selects Latin-1 output; every other charset name is
    // saved as UTF-8.
    return iequals(service.encoding, "ISO-8859-1") ? pugi::encoding_latin1 : pugi::encoding_utf8;
}

// Kinds that have no XSD built-in type here, such as Class, Array, Enum and Variant, fall to
// anyType.
const char* xsdName(Kind kind) {
    switch (kind) {
    case Kind::String:
        return "string";
    case Kind::Integer:
        return "int";
    case Kind::Int64:
        return "long";
    case Kind::Int16:
        return "short";
    case Kind::Byte:
        return "unsignedByte";
    case Kind::Double:
        return "double";
    case Kind::Boolean:
        return "boolean";
    case Kind::Decimal:
        return "decimal";
    case Kind::DateTime:
        return "dateTime";
    case Kind::Bytes:
        return "base64Binary";
    default:
        return "anyType";
    }
}

std::string shortest(double v) {
    char buf[32];
    // to_chars with no format gives the shortest text that reads back as the same double, so 0.1
    // is written as "0.1" rather than with seventeen digits. 32 bytes hold any double this way.
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// ---------------------------------------------------------------------------------
// Writing
// ---------------------------------------------------------------------------------

class Writer {
public:
    // unit_ names the registration unit used for every type lookup; rpc selects encoded style
    // (xsi:type attributes, SOAP-ENC arrays, no element namespaces) over literal style.
    Writer(std::string unit, bool rpc) : unit_(std::move(unit)), rpc_(rpc) {}

    // Writes `value` as the element `name` under `parent`. `ns` is the element's namespace
    // (empty: none) and `inheritedNs` the default namespace in force at `parent`.
    void element(pugi::xml_node parent, std::string_view name, std::string_view ns,
                 std::string_view inheritedNs, TypeRef type, const Value& value, int flags,
                 std::string_view itemName) {
        // A nil that is optional but not nillable is left out entirely, with no element written.
        if (value.isNil() && (flags & FlagOptional) && !(flags & FlagNillable))
            return;
        pugi::xml_node node = parent.append_child(std::string(name).c_str());
        // In document style a declaration is written only when the namespace changes. A child in
        // the parent's "urn:a" gets none, one in "urn:b" gets xmlns="urn:b", and an empty ns under
        // a non-empty default gets xmlns="", which resets the child to no namespace.
        if (!rpc_ && ns != inheritedNs)
            node.append_attribute("xmlns") = std::string(ns).c_str();
        // RPC elements carry no namespace of their own, so the inherited namespace is passed down
        // unchanged.
        const std::string_view here = rpc_ ? inheritedNs : ns;
        if (value.isNil()) {
            // Nil is marked with xsi:nil only for nillable elements and for class or variant
            // values; a nil scalar otherwise becomes an empty element. usedXsi_ lets
            // SerializeElement declare the xsi prefix, which BuildRequest always declares on the
            // envelope.
            if ((flags & FlagNillable) || type.kind == Kind::Class || type.kind == Kind::Variant) {
                node.append_attribute("xsi:nil") = "true";
                usedXsi_ = true;
            }
            return;
        }
        content(node, here, type, value, itemName);
    }

private:
    std::string prefixFor(pugi::xml_node node, std::string_view ns) {
        // Each call makes a fresh prefix, declared on the node itself, so one namespace can get
        // several prefixes in a message. The counter starts at 1, so the first prefix is NS2.
        const std::string prefix = "NS" + std::to_string(++prefixes_);
        node.append_attribute(("xmlns:" + prefix).c_str()) = std::string(ns).c_str();
        return prefix;
    }

    void typeAttribute(pugi::xml_node node, std::string_view type) {
        node.append_attribute("xsi:type") = std::string(type).c_str();
    }

    std::string rpcTypeName(pugi::xml_node node, TypeRef type) {
        // Registered types are named by their xmlName, with a prefix when they have a namespace.
        // The lookup also runs for arrays, so an unregistered array type raises even though its
        // name is fixed.
        if (type.kind == Kind::Enum || type.kind == Kind::Class || type.kind == Kind::Array) {
            const TypeInfo& info = RemClassRegistry().require(unit_, type.name);
            if (type.kind == Kind::Array)
                return "SOAP-ENC:Array";
            return info.ns.empty() ? info.xmlName : prefixFor(node, info.ns) + ":" + info.xmlName;
        }
        // Simple types are named by the type they wrap, resolved recursively.
        if (type.kind == Kind::Simple)
            return rpcTypeName(node, RemClassRegistry().require(unit_, type.name).simple);
        return std::string("xsd:") + xsdName(type.kind);
    }

    void content(pugi::xml_node node, std::string_view here, TypeRef type, const Value& value,
                 std::string_view itemName) {
        switch (type.kind) {
        case Kind::Class:
            return object(node, here, type, value);
        case Kind::Array:
            return array(node, here, type, value, itemName);
        case Kind::Variant:
            return variant(node, here, value);
        case Kind::Simple:
            return content(node, here, RemClassRegistry().require(unit_, type.name).simple, value, itemName);
        case Kind::Any:
            if (const auto* s = value.as<std::string>()) {
                pugi::xml_document fragment;
                // The string is parsed as a fragment and its top-level nodes are copied in. If it
                // fails to parse, nothing is appended and the element stays empty.
                if (fragment.load_buffer(s->data(), s->size(), pugi::parse_default | pugi::parse_fragment))
                    for (pugi::xml_node child : fragment.children())
                        node.append_copy(child);
                return;
            }
            throw Error("an XML value must be given as XML text");
        default:
            // In RPC style each scalar also states its XSD type, for example xsi:type="xsd:int".
            if (rpc_)
                typeAttribute(node, rpcTypeName(node, type));
            node.text().set(scalar(type, value).c_str());
        }
    }

    std::string scalar(TypeRef type, const Value& value) {
        const auto wrong = [&](const char* what) {
            return Error(std::string("a value of type ") + what + " was expected");
        };
        switch (type.kind) {
        case Kind::String:
            if (const auto* s = value.as<std::string>())
                return *s;
            throw wrong("string");
        case Kind::Integer:
        case Kind::Int64:
        case Kind::Int16:
        case Kind::Byte: {
            const auto* i = value.as<std::int64_t>();
            if (i == nullptr)
                throw wrong(xsdName(type.kind));
            // Int64 always fits; the other kinds are range-checked. For example, 300 sent as Byte
            // raises "300 does not fit the type unsignedByte", and -1 sent as Byte fails the same
            // way.
            const bool fits = type.kind == Kind::Int64 ||
                              (type.kind == Kind::Integer && *i >= std::numeric_limits<std::int32_t>::min() &&
                               *i <= std::numeric_limits<std::int32_t>::max()) ||
                              (type.kind == Kind::Int16 && *i >= -32768 && *i <= 32767) ||
                              (type.kind == Kind::Byte && *i >= 0 && *i <= 255);
            if (!fits)
                throw Error(std::to_string(*i) + " does not fit the type " + xsdName(type.kind));
            return std::to_string(*i);
        }
        case Kind::Double:
            if (const auto* d = value.as<double>())
                return shortest(*d);
            // A whole number is also accepted where a double is expected, and is written as
            // integer text.
            if (const auto* i = value.as<std::int64_t>())
                return std::to_string(*i);
            throw wrong("double");
        case Kind::Boolean:
            if (const auto* b = value.as<bool>())
                return *b ? "true" : "false";
            throw wrong("boolean");
        case Kind::Decimal:
            if (const auto* d = value.as<TXSDecimal>())
                return d->text();
            throw wrong("decimal");
        case Kind::DateTime:
            if (const auto* t = value.as<TXSDateTime>())
                return t->text();
            throw wrong("dateTime");
        case Kind::Bytes:
            if (const auto* b = value.as<Bytes>())
                return encodeBase64(*b);
            throw wrong("base64Binary");
        case Kind::Enum: {
            const TypeInfo& info = RemClassRegistry().require(unit_, type.name);
            const auto* s = value.as<std::string>();
            if (s == nullptr)
                throw wrong(info.name.c_str());
            // The string must equal one of the registered values exactly, letter case included.
            for (const std::string& v : info.values)
                if (v == *s)
                    return *s;
            throw Error("'" + *s + "' is not a value of " + info.name);
        }
        default:
            throw Error("a value of this kind cannot be written");
        }
    }

    void object(pugi::xml_node node, std::string_view here, TypeRef type, const Value& value) {
        const Remotable* instance = value.object();
        if (instance == nullptr)
            throw Error(std::string("an instance of ") + std::string(type.name) + " was expected");
        // Properties and the RPC type name come from the instance's own registered type, not from
        // type.name; type.name is used only in the error message.
        const TypeInfo& info = instance->type();
        if (rpc_)
            typeAttribute(node, rpcTypeName(node, TypeRef{Kind::Class, info.name}));
        for (std::size_t i = 0; i < info.properties.size(); ++i) {
            // Properties that are not stored are skipped outright, unlike stored nil values, which
            // still go through element.
            if (!instance->isStoredAt(i))
                continue;
            const PropertyInfo& p = info.properties[i];
            // An optional property becomes nillable here rather than optional, so a stored nil is
            // written as xsi:nil instead of being left out.
            const int flags = p.optional ? FlagNillable : FlagNone;
            element(node, p.name, rpc_ ? std::string_view() : std::string_view(info.ns), here, p.type,
                    instance->at(i), flags, p.arrayItemName);
        }
    }

    void array(pugi::xml_node node, std::string_view here, TypeRef type, const Value& value,
               std::string_view itemName) {
        const auto* items = value.as<Value::Array>();
        if (items == nullptr)
            throw Error("an array was expected for " + std::string(type.name));
        const TypeInfo& info = RemClassRegistry().require(unit_, type.name);
        std::string name(itemName);
        if (name.empty())
            name = rpc_ ? "item" : itemTypeName(info.item);
        if (rpc_) {
            typeAttribute(node, "SOAP-ENC:Array");
            const std::string itemType = rpcTypeName(node, info.item);
            // Item type and count, for example "xsd:int[3]" for three ints.
            node.append_attribute("SOAP-ENC:arrayType") =
                (itemType + "[" + std::to_string(items->size()) + "]").c_str();
        }
        const std::string_view itemNs = itemNamespace(info, here);
        for (const Value& item : *items)
            element(node, name, itemNs, here, info.item, item, FlagNillable, {});
    }

    // Items of data-contract arrays are in the array's namespace (primitive items of the
    // serialization namespace's arrays too); an array registered without one leaves its
    // items in the namespace around them.
    std::string_view itemNamespace(const TypeInfo& array, std::string_view here) const {
        return rpc_ || array.ns.empty() ? here : std::string_view(array.ns);
    }

    std::string itemTypeName(TypeRef item) const {
        // Registered kinds use their xmlName; require raises when the type is not registered in
        // unit_.
        if (item.kind == Kind::Class || item.kind == Kind::Enum || item.kind == Kind::Array ||
            item.kind == Kind::Simple)
            return RemClassRegistry().require(unit_, item.name).xmlName;
        return xsdName(item.kind);
    }

    // The XSD type is chosen from the C++ type the Value holds, with bool tested first. Integers
    // within 32 bits are written as int and others as long, so 3000000000 becomes xsd:long. A list
    // becomes an anyType array of variant items, and any other content raises.
    void variant(pugi::xml_node node, std::string_view here, const Value& value) {
        const auto set = [&](const char* xsd, const std::string& text) {
            typeAttribute(node, std::string("xsd:") + xsd);
            node.text().set(text.c_str());
        };
        if (const auto* b = value.as<bool>())
            return set("boolean", *b ? "true" : "false");
        if (const auto* i = value.as<std::int64_t>())
            return set(*i >= std::numeric_limits<std::int32_t>::min() &&
                               *i <= std::numeric_limits<std::int32_t>::max()
                           ? "int"
                           : "long",
                       std::to_string(*i));
        if (const auto* d = value.as<double>())
            return set("double", shortest(*d));
        if (const auto* s = value.as<std::string>())
            return set("string", *s);
        if (const auto* t = value.as<TXSDateTime>())
            return set("dateTime", t->text());
        if (const auto* d = value.as<TXSDecimal>())
            return set("decimal", d->text());
        if (const auto* items = value.as<Value::Array>()) {
            typeAttribute(node, "SOAP-ENC:Array");
            node.append_attribute("SOAP-ENC:arrayType") =
                ("xsd:anyType[" + std::to_string(items->size()) + "]").c_str();
            for (const Value& item : *items)
                element(node, "item", {}, here, TypeRef{Kind::Variant}, item, FlagNillable, {});
            return;
        }
        throw Error("this value cannot be sent as a variant");
    }

public:
    bool usedXsi() const { return usedXsi_; }

private:
    std::string unit_;
    bool rpc_;
    int prefixes_ = 1; // NS1 is the wrapper's
    bool usedXsi_ = false;
};

// Raw format writes no indentation, and the text is transcoded to the given encoding.
std::string save(const pugi::xml_document& doc, pugi::xml_encoding encoding) {
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw, encoding);
    return out.str();
}

// ---------------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------------

class Reader {
public:
    // body_ is the root searched for ids; one Reader serves a whole reply, so the ids are gathered
    // at most once.
    Reader(std::string unit, pugi::xml_node body) : unit_(std::move(unit)), body_(body) {}

    Value read(pugi::xml_node node, TypeRef type) {
        // The depth guard stops runaway recursion through nested values or references at 200
        // levels. The scope exit undoes the increment even when a read throws.
        if (++depth_ > maxDepth)
            throw Error("the reply nests its values too deeply");
        const auto leave = kdb::ScopeExit([this] { --depth_; });
        node = follow(node);
        if (isNil(node))
            return Value();
        switch (type.kind) {
        case Kind::None:
            return Value();
        case Kind::Class:
            // A contract whose members only the provider's schema gives is passed on as XML.
            if (RemClassRegistry().require(unit_, type.name).properties.empty())
                return any(node);
            return object(node, type);
        case Kind::Array:
            return array(node, RemClassRegistry().require(unit_, type.name).item);
        case Kind::Simple:
            return read(node, RemClassRegistry().require(unit_, type.name).simple);
        case Kind::Variant:
            return variant(node);
        case Kind::Any:
            return any(node);
        default:
            // Scalars read the node's text. A missing text gives an empty string, which String
            // accepts as "" but the number kinds reject.
            return scalar(type, node.text().get());
        }
    }

private:
    // A multi-reference accessor (href="#id") stands for the element with that id. The ids
    // are gathered once, on the first reference.
    pugi::xml_node follow(pugi::xml_node node) {
        // Follows chains of references, where a referenced element may itself hold an href. More
        // than 16 hops is treated as a cycle. An href that does not start with '#' is not
        // followed.
        for (int hops = 0; hops < 16; ++hops) {
            const pugi::xml_attribute href = node.attribute("href");
            if (!href || href.value()[0] != '#')
                return node;
            if (!idsGathered_) {
                idsGathered_ = true;
                gatherIds(body_);
            }
            // Looks up the id without its leading '#'. With duplicate ids, emplace keeps the first
            // element seen in document order.
            const auto it = ids_.find(href.value() + 1);
            if (it == ids_.end())
                throw Error(std::string("the reply refers to a missing element #") + (href.value() + 1));
            node = it->second;
        }
        throw Error("the reply's references go round in a circle");
    }

    // pugixml walks the tree without recursion, so a deeply nested reply cannot exhaust
    // the stack here.
    void gatherIds(pugi::xml_node root) {
        struct Walker : pugi::xml_tree_walker {
            std::unordered_map<std::string, pugi::xml_node>& ids;
            explicit Walker(std::unordered_map<std::string, pugi::xml_node>& target) : ids(target) {}
            bool for_each(pugi::xml_node& node) override {
                if (node.type() == pugi::node_element)
                    if (const pugi::xml_attribute id = node.attribute("id"))
                        ids.emplace(id.value(), node);
                return true;
            }
        } walker(ids_);
        root.traverse(walker);
    }

    static bool isNil(pugi::xml_node node) {
        // Any attribute whose local name is "nil" counts, whatever its prefix, with a value of
        // "true" or "1".
        for (pugi::xml_attribute a : node.attributes())
            if (localName(a.name()) == "nil" &&
                (std::strcmp(a.value(), "true") == 0 || std::strcmp(a.value(), "1") == 0))
                return true;
        return false;
    }

    static std::string_view xsiType(pugi::xml_node node) {
        for (pugi::xml_attribute a : node.attributes())
            if (localName(a.name()) == "type" && std::string_view(a.name()) != "type")
                return localName(a.value());
        return {};
    }

    Value scalar(TypeRef type, std::string_view text) {
        const auto bad = [&](const char* what) {
            return Error("the reply holds '" + std::string(text) + "' where " + what + " was expected");
        };
        switch (type.kind) {
        case Kind::String:
            return Value(std::string(text));
        case Kind::Integer:
        case Kind::Int64:
        case Kind::Int16:
        case Kind::Byte: {
            std::int64_t v = 0;
            // The whole text must be consumed, so " 12" and "12a" are rejected. Every integer kind
            // is read into 64 bits, whatever width was declared.
            const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
            if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size())
                throw bad("an integer");
            return Value(v);
        }
        case Kind::Double: {
            double v = 0;
            const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
            if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size())
                throw bad("a number");
            return Value(v);
        }
        case Kind::Boolean:
            // Only the lower-case XSD forms and the digits 0 and 1 are accepted, so "True" is
            // rejected.
            if (text == "true" || text == "1")
                return Value(true);
            if (text == "false" || text == "0")
                return Value(false);
            throw bad("a boolean");
        case Kind::Decimal:
            return Value(TXSDecimal::parse(text));
        case Kind::DateTime:
            return Value(TXSDateTime::parse(text));
        case Kind::Bytes:
            return Value(decodeBase64(text));
        case Kind::Enum:
            // Enum text is returned as read, without comparing it against the registered values.
            return Value(std::string(text));
        default:
            throw bad("a value");
        }
    }

    Value object(pugi::xml_node node, TypeRef type) {
        // Children are matched to properties by local name alone, so any prefix or namespace on
        // them is ignored.
        auto instance = Remotable::create(unit_, type.name);
        const TypeInfo& info = instance->type();
        for (pugi::xml_node child : node.children()) {
            if (child.type() != pugi::node_element)
                continue;
            const PropertyInfo* p = info.property(localName(child.name()));
            if (p == nullptr)
                continue; // members a newer service added are skipped
            instance->set(p->name, read(child, p->type));
        }
        return Value(std::move(instance));
    }

    Value array(pugi::xml_node node, TypeRef item) {
        Value::Array items;
        // Every element child is an item, whatever its name; text and comments between items are
        // skipped.
        for (pugi::xml_node child : node.children())
            if (child.type() == pugi::node_element)
                items.push_back(read(child, item));
        return Value(std::move(items));
    }

    Value variant(pugi::xml_node node) {
        const std::string_view type = xsiType(node);
        const std::string_view text = node.text().get();
        // Chosen by the local name of xsi:type. An element with no type, or one not listed below,
        // comes back as its text; float is read as a double.
        if (type == "Array") {
            Value::Array items;
            for (pugi::xml_node child : node.children())
                if (child.type() == pugi::node_element)
                    items.push_back(read(child, TypeRef{Kind::Variant}));
            return Value(std::move(items));
        }
        if (type == "int" || type == "long" || type == "short" || type == "byte" || type == "unsignedByte" ||
            type == "integer")
            return scalar(TypeRef{Kind::Int64}, text);
        if (type == "double" || type == "float")
            return scalar(TypeRef{Kind::Double}, text);
        if (type == "boolean")
            return scalar(TypeRef{Kind::Boolean}, text);
        if (type == "decimal")
            return scalar(TypeRef{Kind::Decimal}, text);
        if (type == "dateTime")
            return scalar(TypeRef{Kind::DateTime}, text);
        return Value(std::string(text));
    }

    static Value any(pugi::xml_node node) {
        // Without element children the value is the plain text. Otherwise every child, text nodes
        // between elements included, is printed raw and returned as one XML string.
        bool elements = false;
        for (pugi::xml_node child : node.children())
            elements = elements || child.type() == pugi::node_element;
        if (!elements)
            return Value(std::string(node.text().get()));
        std::ostringstream out;
        for (pugi::xml_node child : node.children())
            child.print(out, "", pugi::format_raw);
        return Value(out.str());
    }

    std::string unit_;
    pugi::xml_node body_;
    static constexpr int maxDepth = 200;
    int depth_ = 0;
    bool idsGathered_ = false;
    std::unordered_map<std::string, pugi::xml_node> ids_;
};

// Returns an empty node when there is none, which later checks test as false.
pugi::xml_node firstElement(pugi::xml_node node) {
    for (pugi::xml_node child : node.children())
        if (child.type() == pugi::node_element)
            return child;
    return {};
}

pugi::xml_node childNamed(pugi::xml_node node, std::string_view name) {
    for (pugi::xml_node child : node.children())
        if (child.type() == pugi::node_element && localName(child.name()) == name)
            return child;
    return {};
}

// The message falls back from faultstring to faultcode, then to a fixed sentence. The detail is
// the raw XML of the detail element's children.
[[noreturn]] void throwFault(pugi::xml_node fault) {
    const std::string code(childNamed(fault, "faultcode").text().get());
    std::string text(childNamed(fault, "faultstring").text().get());
    std::ostringstream detail;
    if (pugi::xml_node d = childNamed(fault, "detail"))
        for (pugi::xml_node child : d.children())
            child.print(detail, "", pugi::format_raw);
    if (text.empty())
        text = code.empty() ? "the server answered with a SOAP fault" : code;
    throw Fault(code, text, detail.str());
}

} // namespace

std::string MessageCharset(const InterfaceInfo& service) {
    return service.encoding.empty() ? "utf-8" : service.encoding;
}

std::string BuildRequest(const InterfaceInfo& service, const OperationInfo& operation,
                         const Arguments& arguments) {
    // Arguments are checked before anything is built, so an unknown name or an Out parameter
    // raises before any XML exists.
    for (const auto& [name, value] : arguments) {
        const ParamInfo* p = operation.param(name);
        if (p == nullptr)
            throw Error(service.name + "." + operation.name + " has no parameter " + name);
        if (p->direction == Direction::Out)
            throw Error("the parameter " + name + " of " + service.name + "." + operation.name +
                        " is only returned, never sent");
    }
    // A service marked document is written in literal style; every other service is written in RPC
    // encoded style.
    const bool rpc = !service.document;
    pugi::xml_document doc;
    pugi::xml_node decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = MessageCharset(service).c_str();
    pugi::xml_node envelope = doc.append_child("SOAP-ENV:Envelope");
    envelope.append_attribute("xmlns:SOAP-ENV") = envelopeNs;
    envelope.append_attribute("xmlns:xsd") = xsdNs;
    envelope.append_attribute("xmlns:xsi") = xsiNs;
    if (rpc)
        envelope.append_attribute("xmlns:SOAP-ENC") = encodingNs;
    pugi::xml_node body = envelope.append_child("SOAP-ENV:Body");
    if (rpc)
        body.append_attribute("SOAP-ENV:encodingStyle") = encodingNs;

    pugi::xml_node wrapper;
    if (rpc) {
        wrapper = body.append_child(("NS1:" + operation.name).c_str());
        wrapper.append_attribute("xmlns:NS1") = service.ns.c_str();
    } else {
        wrapper = body.append_child(operation.name.c_str());
        wrapper.append_attribute("xmlns") = service.ns.c_str();
    }
    Writer writer(service.unit, rpc);
    // A default Value is nil. A parameter with no argument is sent as nil, which element leaves
    // out when it is optional but not nillable.
    static const Value nil;
    for (const ParamInfo& p : operation.params) {
        if (p.direction == Direction::Out)
            continue;
        const Value* value = &nil;
        // With duplicate names, the last matching argument is used.
        for (const auto& [name, v] : arguments)
            if (name == p.name)
                value = &v;
        std::string_view ns;
        // The namespace is chosen in order: RPC or unqualified parameters get none, registered
        // parameters use their own namespace, and all others use the service's. In document style
        // the inherited namespace is service.ns, because the wrapper declares it as the default.
        if (rpc || (p.flags & FlagUnqualified))
            ns = {};
        else if (p.registered && !p.ns.empty())
            ns = p.ns;
        else
            ns = service.ns;
        try {
            writer.element(wrapper, p.name, ns, rpc ? std::string_view() : std::string_view(service.ns),
                           p.type, *value, p.flags, p.arrayItemName);
        } catch (const Error& e) {
            // The parameter and operation are prefixed to the Writer's message so the caller can
            // see which argument was wrong.
            throw Error("the parameter " + p.name + " of " + service.name + "." + operation.name + ": " +
                        e.what());
        }
    }
    return save(doc, encodingOf(service));
}

CallResult ReadReply(const InterfaceInfo& service, const OperationInfo& operation, std::string_view reply) {
    pugi::xml_document doc;
    // parse_ws_pcdata_single keeps a text that is only whitespace, so <s> </s> reads as " "
    // instead of an empty string.
    const pugi::xml_parse_result parsed =
        doc.load_buffer(reply.data(), reply.size(), pugi::parse_default | pugi::parse_ws_pcdata_single);
    if (!parsed)
        throw Error(std::string("the reply is not XML: ") + parsed.description() + " at byte " +
                    std::to_string(parsed.offset));
    // Elements are recognised by local name only, so any envelope prefix is accepted.
    const pugi::xml_node envelope = firstElement(doc);
    if (localName(envelope.name()) != "Envelope")
        throw Error("the reply is not a SOAP envelope");
    const pugi::xml_node body = childNamed(envelope, "Body");
    if (!body)
        throw Error("the reply's envelope has no body");
    const pugi::xml_node wrapper = firstElement(body);
    if (!wrapper)
        throw Error("the reply's body is empty");
    // A fault is recognised only as the first element in the body.
    if (localName(wrapper.name()) == "Fault")
        throwFault(wrapper);

    Reader reader(service.unit, body);
    CallResult out;
    // Out and in-out parameters are collected in declaration order; one with no element in the
    // reply gets a nil Value.
    for (const ParamInfo& p : operation.params) {
        if (p.direction == Direction::In)
            continue;
        const pugi::xml_node node = childNamed(wrapper, p.name);
        out.outs.emplace_back(p.name, node ? reader.read(node, p.type) : Value());
    }
    if (operation.result.type.kind == Kind::None)
        return out;
    pugi::xml_node result;
    // The result is searched for by returnName, then "return", then the operation name plus
    // "Result", then the first element child that is not named after a parameter. For an operation
    // GetPrice with no returnName, the names tried are "return" and "GetPriceResult".
    for (const std::string& name : {operation.returnName, std::string("return"), operation.name + "Result"})
        if (!result && !name.empty())
            result = childNamed(wrapper, name);
    if (!result)
        for (pugi::xml_node child : wrapper.children())
            if (!result && child.type() == pugi::node_element && !operation.param(localName(child.name())))
                result = child;
    if (!result)
        throw Error("the reply to " + service.name + "." + operation.name + " holds no result");
    out.result = reader.read(result, operation.result.type);
    return out;
}

// Writes one object as a standalone document-style element with no XML declaration. The root uses
// the type's xmlName and declares its namespace as the default. Properties are written in that
// same namespace and inherit it, so they need no declarations of their own. xsi is declared only
// when some nil was marked.
std::string SerializeElement(const Remotable& object) {
    pugi::xml_document doc;
    Writer writer(object.type().unit, false);
    const TypeInfo& info = object.type();
    pugi::xml_node root = doc.append_child(info.xmlName.c_str());
    if (!info.ns.empty())
        root.append_attribute("xmlns") = info.ns.c_str();
    for (std::size_t i = 0; i < info.properties.size(); ++i) {
        if (!object.isStoredAt(i))
            continue;
        const PropertyInfo& p = info.properties[i];
        writer.element(root, p.name, info.ns, info.ns, p.type, object.at(i),
                       p.optional ? FlagNillable : FlagNone, p.arrayItemName);
    }
    if (writer.usedXsi())
        root.append_attribute("xmlns:xsi") = xsiNs;
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw | pugi::format_no_declaration);
    return out.str();
}

} // namespace soap
