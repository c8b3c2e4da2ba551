// Named statement parameters and the parser that finds them in SQL text.
#pragma once

#include "platform/data/variant.h"

#include <memory>
#include <string>
#include <vector>

namespace data {

enum class FieldType { Unknown, Float, Integer, Boolean, String, DateTime, Memo, Blob };

// One named parameter. Setting a value also sets the parameter's type.
class Param {
public:
    explicit Param(std::string name) : name_(std::move(name)) {}

    const std::string& Name() const { return name_; }
    FieldType DataType() const { return type_; }
    void SetDataType(FieldType type) { type_ = type; }
    const Variant& Value() const { return value_; }
    bool IsNull() const { return value_.isNull(); }
    // True once a value (null included) has been given.
    bool Bound() const { return bound_; }

    std::string AsString() const { return value_.toString(); }
    double AsFloat() const { return value_.toFloat(); }
    long long AsInteger() const { return value_.toInteger(); }
    DateTime AsDateTime() const { return value_.toDateTime(); }

    void SetAsString(const std::string& v) { set(Variant(v), FieldType::String); }
    void SetAsFloat(double v) { set(Variant(v), FieldType::Float); }
    void SetAsInteger(long long v) { set(Variant(v), FieldType::Integer); }
    void SetAsDateTime(DateTime v) { set(Variant::FromDateTime(v), FieldType::DateTime); }
    void SetAsBoolean(bool v) { set(Variant(v), FieldType::Boolean); }
    void SetAsMemo(const std::string& v) { set(Variant(v), FieldType::Memo); }
    void SetAsBlob(kdb::Blob v) { set(Variant(std::move(v)), FieldType::Blob); }
    void SetValue(const Variant& v);
    void Clear(); // null, still bound

private:
    void set(Variant v, FieldType type) {
        value_ = std::move(v);
        type_ = type;
        bound_ = true;
    }

    std::string name_;
    FieldType type_ = FieldType::Unknown;
    Variant value_;
    bool bound_ = false;
};

class Params {
public:
    int Count() const { return static_cast<int>(items_.size()); }
    Param& operator[](int index);
    const Param& operator[](int index) const;
    Param* FindParam(const std::string& name) const;   // case ignored
    Param& ParamByName(const std::string& name) const; // throws data::Error

    Param& Add(const std::string& name);
    void Clear() { items_.clear(); }
    // Keeps the parameters named in `names` (in that order), with the values of those
    // that existed already; creates the others, drops the rest.
    void Rebuild(const std::vector<std::string>& names);

private:
    std::vector<std::unique_ptr<Param>> items_;
};

// SQL text split into what the engine runs and the parameter names found in it.
struct ParsedSql {
    std::string sql;                 // a doubled colon became one literal colon
    std::vector<std::string> params; // distinct names (case ignored), first appearance order
};

// Finds ":NAME" and ":1" markers the way the original data access layer did: quoted
// texts ('...' and "...") are skipped, "::" is a literal colon and no parameter, a colon
// not followed by a name character is kept as it is. Comments are not skipped: a marker
// inside a comment still names a parameter (that is why inactive SQL blocks double
// their colons).
ParsedSql parseSql(const std::string& text);

} // namespace data
