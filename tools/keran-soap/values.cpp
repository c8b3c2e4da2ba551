/*
 * Converts command-line text, and the JSON given for class and array parameters, into soap::Value
 * according to a registered TypeRef, and turns result values back into JSON. FromText switches on
 * the kind. For classes and arrays it parses the text as JSON and hands it to fromJson, which
 * recurses over members and items and passes scalar leaves back to FromText as text. ToJson visits
 * the value's storage variant and recurses the same way into objects and arrays.
 */
#include "tools/keran-soap/values.h"

#include "platform/soap/registry.h"
#include "platform/soap/remotable.h"

#include <charconv>

namespace keransoap {

namespace {

// Declared ahead because objectFromJson and fromJson call each other.
soap::Value fromJson(std::string_view unit, soap::TypeRef type, const Json& json);

// JSON strings are taken without quotes; other values use their dump, so 42 becomes "42" and true
// becomes "true", which FromText then parses by kind.
std::string textOf(const Json& json) {
    return json.is_string() ? json.get<std::string>() : json.dump();
}

// Creates the registered class by name within the unit and sets only the members present in the
// JSON, in JSON order. A key that is not a property raises soap::Error.
soap::Value objectFromJson(std::string_view unit, soap::TypeRef type, const Json& json) {
    if (!json.is_object())
        throw soap::Error("a JSON object was expected for " + std::string(type.name));
    auto instance = soap::Remotable::create(unit, type.name);
    for (const auto& [member, value] : json.items()) {
        const soap::PropertyInfo* p = instance->type().property(member);
        if (p == nullptr)
            throw soap::Error(std::string(type.name) + " has no member " + member);
        instance->set(member, fromJson(unit, p->type, value));
    }
    return soap::Value(std::move(instance));
}

soap::Value fromJson(std::string_view unit, soap::TypeRef type, const Json& json) {
    // null gives an empty Value for every kind, checked before the kind is looked at.
    if (json.is_null())
        return soap::Value();
    switch (type.kind) {
    case soap::Kind::Class:
        return objectFromJson(unit, type, json);
    case soap::Kind::Array: {
        if (!json.is_array())
            throw soap::Error("a JSON array was expected for " + std::string(type.name));
        // The element type comes from the array type's registry entry.
        const soap::TypeRef item = soap::RemClassRegistry().require(unit, type.name).item;
        soap::Value::Array items;
        for (const Json& element : json)
            items.push_back(fromJson(unit, item, element));
        return soap::Value(std::move(items));
    }
    // A Variant keeps the JSON type: true becomes bool, 7 becomes int64, 7.5 becomes double, and
    // anything else, objects included, becomes text.
    case soap::Kind::Variant:
        if (json.is_boolean())
            return soap::Value(json.get<bool>());
        if (json.is_number_integer())
            return soap::Value(json.get<std::int64_t>());
        if (json.is_number())
            return soap::Value(json.get<double>());
        return soap::Value(textOf(json));
    default:
        // Scalar kinds, Simple included, go through FromText, so {"Count": 3} and {"Count": "3"}
        // both give 3 for an Integer member.
        return FromText(unit, type, textOf(json));
    }
}

// The whole text must be consumed: "12" passes, while "", "12a", " 12" and an out-of-range value
// all raise soap::Error.
template <typename T> T number(const std::string& text, const char* what) {
    T v{};
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size())
        throw soap::Error("'" + text + "' is not " + what);
    return v;
}

} // namespace

soap::Value FromText(std::string_view unit, soap::TypeRef type, const std::string& text) {
    using soap::Kind;
    switch (type.kind) {
    case Kind::String:
    case Kind::Enum:
    case Kind::Variant:
    case Kind::Any:
        return soap::Value(text);
    // All four integer kinds are parsed as a 64-bit integer.
    case Kind::Integer:
    case Kind::Int64:
    case Kind::Int16:
    case Kind::Byte:
        return soap::Value(number<std::int64_t>(text, "an integer"));
    case Kind::Double:
        return soap::Value(number<double>(text, "a number"));
    case Kind::Boolean:
        // Only these four exact spellings are accepted; "True" is refused.
        if (text == "true" || text == "1")
            return soap::Value(true);
        if (text == "false" || text == "0")
            return soap::Value(false);
        throw soap::Error("'" + text + "' is not a boolean (true or false)");
    case Kind::Decimal:
        return soap::Value(soap::TXSDecimal::parse(text));
    case Kind::DateTime:
        return soap::Value(soap::TXSDateTime::parse(text));
    case Kind::Bytes:
        // Bytes are taken as given, byte for byte; only ToJson uses base64.
        return soap::Value(soap::Bytes(text.begin(), text.end()));
    case Kind::Simple:
        // A Simple type is resolved to its registered underlying type and converted again.
        return FromText(unit, soap::RemClassRegistry().require(unit, type.name).simple, text);
    case Kind::Class:
    case Kind::Array: {
        // Parsing with exceptions off gives a discarded value instead of throwing on bad JSON.
        const Json json = Json::parse(text, nullptr, false);
        if (json.is_discarded())
            throw soap::Error(std::string(type.name) + " is given as JSON text");
        return fromJson(unit, type, json);
    }
    case Kind::None:
        break;
    }
    throw soap::Error("this parameter takes no value");
}

Json ToJson(const soap::Value& value) {
    return std::visit(
        [](const auto& v) -> Json {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                return nullptr;
            else if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, std::int64_t> ||
                               std::is_same_v<T, double> || std::is_same_v<T, std::string>)
                return v;
            else if constexpr (std::is_same_v<T, soap::TXSDateTime> || std::is_same_v<T, soap::TXSDecimal>)
                return v.text();
            else if constexpr (std::is_same_v<T, soap::Bytes>)
                return soap::encodeBase64(v);
            else if constexpr (std::is_same_v<T, soap::RemotablePtr>) {
                Json object = Json::object();
                const soap::TypeInfo& type = v->type();
                // Properties are walked in declaration order, and only stored ones are written, so
                // members never set are left out rather than written as null.
                for (std::size_t i = 0; i < type.properties.size(); ++i)
                    if (v->isStoredAt(i))
                        object[type.properties[i].name] = ToJson(v->at(i));
                return object;
            } else {
                Json array = Json::array();
                for (const soap::Value& item : v)
                    array.push_back(ToJson(item));
                return array;
            }
        },
        value.storage());
}

} // namespace keransoap
