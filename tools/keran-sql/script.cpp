/*
 * Turns engine values into shell text, with NULL as empty and dates through isoDateTimeText,
 * counts the code points of UTF-8 text for column alignment, and quotes fields for CSV output.
 */
#include "tools/keran-sql/script.h"

#include "engine/dates.h"

#include <cmath>
#include <cstdio>

namespace kdb::shell {

std::string displayValue(const Value& value) {
    switch (value.kind()) {
    case Value::Kind::Null:
        return {};
    case Value::Kind::Text:
        return value.text();
    case Value::Kind::Number: {
        // The exact decimal, with a zero before a leading point.
        std::string text = value.toString();
        // A number text such as ".5" becomes "0.5", and "-.5" becomes "-0.5", with the zero going
        // after the sign.
        if (text.starts_with("."))
            text.insert(0, "0");
        else if (text.starts_with("-."))
            text.insert(1, "0");
        return text;
    }
    case Value::Kind::Date:
        return isoDateTimeText(value.dateSerial());
    case Value::Kind::Blob:
        return value.toString();
    }
    return {};
}

std::size_t displayWidth(std::string_view text) {
    std::size_t columns = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80)
            ++columns;
    return columns;
}

std::string csvField(const std::string& text) {
    // A field with no comma, quote, CR or LF passes unchanged. Otherwise the whole field is
    // wrapped in quotes and each quote is doubled, so a"b becomes "a""b".
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

} // namespace kdb::shell
