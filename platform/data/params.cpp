/*
 * Implements the parameter list of a statement and the scanner that finds `:name` markers in SQL
 * text. `parseSql` returns the text for the engine together with the distinct names, in order of
 * first appearance. `Params::Rebuild` then reshapes the list to exactly those names, keeping the
 * `Param` objects, and so the values, of names it already held. `FindParam`, `Add`, `Rebuild` and
 * `parseSql` all compare names through `sameName`, so they agree on which names are the same.
 */
#include "platform/data/params.h"

#include "platform/data/error.h"
#include "platform/data/string_list.h"

#include <cctype>

namespace data {

void Param::SetValue(const Variant& v) {
    // `Unknown` is only the starting value; each variant kind below picks a field type, and
    // `Decimal` shares `Float` with `Float`.
    FieldType type = FieldType::Unknown;
    switch (v.VarType()) {
    case Variant::Type::Null:
        // A null value keeps the type already set, so a type chosen by `SetDataType` or an earlier
        // setter survives a null.
        type = type_;
        break;
    case Variant::Type::Bool:
        type = FieldType::Boolean;
        break;
    case Variant::Type::Integer:
        type = FieldType::Integer;
        break;
    case Variant::Type::Float:
    case Variant::Type::Decimal:
        type = FieldType::Float;
        break;
    case Variant::Type::String:
        type = FieldType::String;
        break;
    case Variant::Type::DateTime:
        type = FieldType::DateTime;
        break;
    case Variant::Type::Blob:
        type = FieldType::Blob;
        break;
    }
    set(v, type);
}

void Param::Clear() {
    value_ = Variant();
    // A cleared parameter counts as bound, so `Query::prepare` binds it as a null instead of
    // refusing it as unset; its type is kept.
    bound_ = true;
}

Param& Params::operator[](int index) {
    if (index < 0 || index >= Count())
        throw Error("Parameter index out of range (" + std::to_string(index) + ")");
    return *items_[static_cast<std::size_t>(index)];
}

const Param& Params::operator[](int index) const {
    if (index < 0 || index >= Count())
        throw Error("Parameter index out of range (" + std::to_string(index) + ")");
    return *items_[static_cast<std::size_t>(index)];
}

Param* Params::FindParam(const std::string& name) const {
    for (const auto& p : items_)
        if (sameName(p->Name(), name))
            return p.get();
    return nullptr;
}

Param& Params::ParamByName(const std::string& name) const {
    Param* p = FindParam(name);
    if (!p)
        throw Error("Parameter '" + name + "' not found");
    return *p;
}

// A second `Add` of the same name, in any case, returns the existing parameter instead of a
// duplicate.
Param& Params::Add(const std::string& name) {
    if (Param* p = FindParam(name))
        return *p;
    items_.push_back(std::make_unique<Param>(name));
    return *items_.back();
}

// Example: items [A, B] with names ["b", "C"] gives [B with its value, a new C]; A is destroyed
// when `items_` is replaced.
void Params::Rebuild(const std::vector<std::string>& names) {
    std::vector<std::unique_ptr<Param>> next;
    next.reserve(names.size());
    for (const std::string& name : names) {
        std::unique_ptr<Param> kept;
        for (auto& p : items_)
            if (p && sameName(p->Name(), name)) {
                kept = std::move(p);
                break;
            }
        next.push_back(kept ? std::move(kept) : std::make_unique<Param>(name));
    }
    items_ = std::move(next);
}

namespace {
// Bytes from 0x80 up count as name characters, so a multibyte UTF-8 letter continues a name.
bool isNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#' ||
           static_cast<unsigned char>(c) >= 0x80;
}
} // namespace

ParsedSql parseSql(const std::string& text) {
    ParsedSql out;
    out.sql.reserve(text.size());
    char quote = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (quote) {
            // Only the quote that opened the text closes it; a doubled '' closes and reopens at
            // once, so the text stays quoted.
            if (c == quote)
                quote = 0;
            out.sql += c;
            ++i;
        } else if (c == '\'' || c == '"') {
            quote = c;
            out.sql += c;
            ++i;
        } else if (c == ':' && i + 1 < text.size() && text[i + 1] == ':') {
            // One colon is written and both are consumed, so "a::b" reaches the engine as "a:b"
            // and yields no parameter.
            out.sql += ':';
            i += 2;
        } else if (c == ':' && i + 1 < text.size() && isNameChar(text[i + 1])) {
            std::size_t end = i + 1;
            while (end < text.size() && isNameChar(text[end]))
                ++end;
            const std::string name = text.substr(i + 1, end - i - 1);
            bool seen = false;
            for (const std::string& n : out.params)
                seen = seen || sameName(n, name);
            if (!seen)
                out.params.push_back(name);
            // The marker itself, colon included, stays in the engine SQL; only the name is
            // collected.
            out.sql.append(text, i, end - i);
            i = end;
        } else {
            out.sql += c;
            ++i;
        }
    }
    return out;
}

} // namespace data
