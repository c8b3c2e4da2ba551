/*
 * Builds and reads kdb::Value, a variant over null, Decimal number, text, date and blob. Empty
 * text is never stored: setText turns it into null and the constructor skips the assignment.
 * number and decimal also convert dates and text, while text, dateSerial and blob throw an
 * inconsistent-datatypes error for any kind but their own.
 */
#include "engine/kdb.h"
#include "engine/sql/functions.h"

namespace kdb {

Value::Value(std::string s) {
    if (!s.empty())
        v_ = std::move(s);
}

void Value::setText(std::string_view s) {
    // When text is already held, its string is assigned in place rather than a new alternative
    // being built.
    if (s.empty())
        v_ = std::monostate();
    else if (auto* held = std::get_if<std::string>(&v_))
        held->assign(s);
    else
        v_.emplace<std::string>(s);
}

double Value::number() const {
    switch (kind()) {
    case Kind::Number:
        return std::get<Decimal>(v_).toDouble();
    case Kind::Date:
        return std::get<Date>(v_).serial;
    case Kind::Text:
        return sql::parseNumber(std::get<std::string>(v_));
    // Null reads as 0 here and as a default Decimal in decimal(), not as an error.
    case Kind::Null:
        return 0;
    case Kind::Blob:
        break;
    }
    // Only a blob reaches this point, since every other kind returns inside the switch.
    throw oraError(ora::InconsistentDatatypes, "inconsistent datatypes: expected NUMBER got BLOB");
}

Decimal Value::decimal() const {
    switch (kind()) {
    case Kind::Number:
        return std::get<Decimal>(v_);
    case Kind::Date:
        return Decimal::fromDouble(std::get<Date>(v_).serial);
    case Kind::Text:
        return Decimal::parse(std::get<std::string>(v_));
    case Kind::Null:
        return {};
    case Kind::Blob:
        break;
    }
    throw oraError(ora::InconsistentDatatypes, "inconsistent datatypes: expected NUMBER got BLOB");
}

const std::string& Value::text() const {
    if (kind() != Kind::Text)
        throw oraError(ora::InconsistentDatatypes, "inconsistent datatypes: expected CHAR");
    return std::get<std::string>(v_);
}

double Value::dateSerial() const {
    if (kind() != Kind::Date)
        throw oraError(ora::InconsistentDatatypes, "inconsistent datatypes: expected DATE");
    return std::get<Date>(v_).serial;
}

const Blob& Value::blob() const {
    if (kind() != Kind::Blob)
        throw oraError(ora::InconsistentDatatypes, "inconsistent datatypes: expected BLOB");
    return std::get<Blob>(v_);
}

std::string Value::toString() const {
    switch (kind()) {
    case Kind::Null:
        return {};
    case Kind::Number:
        return std::get<Decimal>(v_).toString();
    case Kind::Text:
        return std::get<std::string>(v_);
    case Kind::Date:
        return sql::defaultDateText(std::get<Date>(v_).serial);
    // Each byte becomes two uppercase hex digits, high nibble first; bytes 0x0A and 0xFF give
    // "0AFF".
    case Kind::Blob: {
        static const char* hex = "0123456789ABCDEF";
        std::string out;
        for (auto b : std::get<Blob>(v_)) {
            out += hex[b >> 4];
            out += hex[b & 15];
        }
        return out;
    }
    }
    return {};
}

} // namespace kdb
