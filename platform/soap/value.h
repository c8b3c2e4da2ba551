// The values the SOAP layer moves between C++ and XML: the XML-schema wrappers for
// date-time and decimal, byte arrays, variants, and `Value`, which holds any of them,
// a remotable object or an array. Type descriptions (`TypeRef`) name the schema type a
// value is written as.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace soap {

// Any failure of the SOAP layer: a value that does not convert, an unknown name, a reply
// that is not the expected XML, a transport failure. The message is readable as it is.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The server answered with a SOAP fault; what() is the fault string.
class Fault : public Error {
public:
    Fault(std::string code, std::string text, std::string detail)
        : Error(text), code_(std::move(code)), detail_(std::move(detail)) {}
    const std::string& code() const noexcept { return code_; }
    const std::string& detail() const noexcept { return detail_; }

private:
    std::string code_;
    std::string detail_;
};

// How a member, parameter or result is written. `name` names the unit's type for
// Enum, Class, Array and Simple (a named string type).
enum class Kind : std::uint8_t {
    None, // no value (an operation without result)
    String,
    Integer, // 32-bit signed
    Int64,
    Int16,
    Byte, // 8-bit unsigned
    Double,
    Boolean,
    Decimal,
    DateTime,
    Variant,
    Bytes, // array of bytes written as base64 (stream bodies)
    Enum,
    Class,
    Array,
    Simple,
    Any, // XML the layer does not type: read as a tree of texts
};

struct TypeRef {
    Kind kind = Kind::None;
    std::string_view name = {};
};

// The XML schema's dateTime: a calendar date, a time of day with optional fraction and
// an optional offset from UTC.
class TXSDateTime {
public:
    // "YYYY-MM-DD", "YYYY-MM-DDTHH:MM:SS[.fff][Z|+HH:MM|-HH:MM]" (a blank may stand for T).
    static TXSDateTime parse(std::string_view text);
    std::string text() const;
    bool operator==(const TXSDateTime&) const = default;

    int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0;
    std::string fraction;             // digits after the point, as given
    std::optional<int> offsetMinutes; // none: local time
};

// The XML schema's decimal, kept as its canonical text so no digit is lost.
class TXSDecimal {
public:
    // [+-]digits[.digits]; raises Error for anything else.
    static TXSDecimal parse(std::string_view text);
    const std::string& text() const { return text_; }
    bool operator==(const TXSDecimal&) const = default;

private:
    std::string text_ = "0";
};

using Bytes = std::vector<std::uint8_t>;

class Remotable;

// Frees an instance; the deleter keeps `Value` usable where the class is not defined.
struct RemotableDeleter {
    void operator()(Remotable* object) const noexcept;
};
using RemotablePtr = std::unique_ptr<Remotable, RemotableDeleter>;

class Value {
public:
    using Array = std::vector<Value>;
    using Storage = std::variant<std::monostate, bool, std::int64_t, double, std::string, TXSDateTime,
                                 TXSDecimal, Bytes, RemotablePtr, Array>;

    Value() = default;
    Value(bool v) : v_(v) {}
    Value(int v) : v_(std::int64_t{v}) {}
    Value(std::int64_t v) : v_(v) {}
    Value(double v) : v_(v) {}
    Value(std::string v) : v_(std::move(v)) {}
    Value(const char* v) : v_(std::string(v)) {}
    Value(TXSDateTime v) : v_(std::move(v)) {}
    Value(TXSDecimal v) : v_(std::move(v)) {}
    Value(Bytes v) : v_(std::move(v)) {}
    Value(RemotablePtr v);
    Value(Array v) : v_(std::move(v)) {}
    Value(Value&&) noexcept;
    Value& operator=(Value&&) noexcept;
    ~Value();

    bool isNil() const { return v_.index() == 0; }
    template <typename T> const T* as() const { return std::get_if<T>(&v_); }
    template <typename T> T* as() { return std::get_if<T>(&v_); }
    const Remotable* object() const;
    Remotable* object();
    Storage& storage() { return v_; }
    const Storage& storage() const { return v_; }

private:
    Storage v_;
};

// Base64 of the XML schema's base64Binary; decoding ignores white space and raises Error
// for any other character outside the alphabet.
std::string encodeBase64(const Bytes& bytes);
Bytes decodeBase64(std::string_view text);

} // namespace soap
