/*
 * Implements the value types: reading and writing XML Schema date-times and decimals, Value's
 * members that need Remotable complete, and base64 conversion of byte data. Each parser raises
 * Error on text that does not fit its form. Decimals are normalized when parsed, while date-time
 * fractions keep their digits as written.
 */
#include "platform/soap/value.h"

#include "platform/soap/remotable.h"

#include <charconv>
#include <cstdio>

namespace soap {

namespace {

// True only for a non-empty run of ASCII digits; callers check with it first, so number never sees
// a sign or a letter.
bool digits(std::string_view s) {
    if (s.empty())
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// Leaves 0 if from_chars fails; every caller passes text that digits has accepted.
int number(std::string_view s) {
    int v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}

// Gregorian rule: 1900 is not a leap year, 2000 is.
bool leapYear(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int daysInMonth(int y, int m) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // m must be 1 to 12; parse checks the month before calling.
    return m == 2 && leapYear(y) ? 29 : days[m - 1];
}

} // namespace

TXSDateTime TXSDateTime::parse(std::string_view text) {
    const auto bad = [&] {
        return Error("'" + std::string(text) + "' is not a date-time (YYYY-MM-DDTHH:MM:SS)");
    };
    TXSDateTime t;
    // The date part has a fixed width: four digits, dash, two digits, dash, two digits; a shorter
    // or misplaced text fails before any number is read.
    if (text.size() < 10 || text[4] != '-' || text[7] != '-' || !digits(text.substr(0, 4)) ||
        !digits(text.substr(5, 2)) || !digits(text.substr(8, 2)))
        throw bad();
    t.year = number(text.substr(0, 4));
    t.month = number(text.substr(5, 2));
    t.day = number(text.substr(8, 2));
    // The day's upper bound depends on month and year, so day 29 of month 2 passes only in a leap
    // year.
    if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > daysInMonth(t.year, t.month))
        throw bad();
    std::string_view rest = text.substr(10);
    // With nothing after the date, the time and offset fields keep their defaults.
    if (!rest.empty()) {
        // The time needs 'T' or a space and two digits per field; seconds stop at 59, so 60 is
        // rejected.
        if ((rest[0] != 'T' && rest[0] != ' ') || rest.size() < 9 || rest[3] != ':' || rest[6] != ':' ||
            !digits(rest.substr(1, 2)) || !digits(rest.substr(4, 2)) || !digits(rest.substr(7, 2)))
            throw bad();
        t.hour = number(rest.substr(1, 2));
        t.minute = number(rest.substr(4, 2));
        t.second = number(rest.substr(7, 2));
        if (t.hour > 23 || t.minute > 59 || t.second > 59)
            throw bad();
        rest = rest.substr(9);
        // A fraction needs one digit or more after the point and is kept as its digit text,
        // trailing zeros included, so ".500" is written back as ".500".
        if (!rest.empty() && rest[0] == '.') {
            std::size_t n = 1;
            while (n < rest.size() && rest[n] >= '0' && rest[n] <= '9')
                ++n;
            if (n == 1)
                throw bad();
            t.fraction = std::string(rest.substr(1, n - 1));
            rest = rest.substr(n);
        }
        // Anything after the time other than "Z" must be exactly a sign and HH:MM: "+05:30" gives
        // 330, "-05:30" gives -330, and more than 840 minutes fails.
        if (rest == "Z") {
            t.offsetMinutes = 0;
        } else if (!rest.empty()) {
            if (rest.size() != 6 || (rest[0] != '+' && rest[0] != '-') || rest[3] != ':' ||
                !digits(rest.substr(1, 2)) || !digits(rest.substr(4, 2)))
                throw bad();
            const int minutes = number(rest.substr(1, 2)) * 60 + number(rest.substr(4, 2));
            if (minutes > 14 * 60)
                throw bad();
            t.offsetMinutes = rest[0] == '-' ? -minutes : minutes;
        }
    }
    return t;
}

std::string TXSDateTime::text() const {
    char buf[48];
    // The time is always written, even when the parsed text had none.
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", year, month, day, hour, minute, second);
    std::string out = buf;
    if (!fraction.empty())
        out += "." + fraction;
    // Offset zero is written as "Z", so "+00:00" reads back as "Z"; with no offset nothing is
    // added.
    if (offsetMinutes) {
        if (*offsetMinutes == 0) {
            out += "Z";
        } else {
            // The magnitude is split into hours and minutes: -330 gives "-05:30".
            const int m = *offsetMinutes < 0 ? -*offsetMinutes : *offsetMinutes;
            std::snprintf(buf, sizeof buf, "%c%02d:%02d", *offsetMinutes < 0 ? '-' : '+', m / 60, m % 60);
            out += buf;
        }
    }
    return out;
}

TXSDecimal TXSDecimal::parse(std::string_view text) {
    std::string_view s = text;
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    const std::size_t point = s.find('.');
    std::string_view whole = s.substr(0, point);
    std::string_view fraction = point == std::string_view::npos ? std::string_view() : s.substr(point + 1);
    // One side of the point needs digits: ".5" and "5." pass, "." and "" fail; any other
    // character, a second sign or point included, fails the digit check.
    if ((whole.empty() && fraction.empty()) || (!whole.empty() && !digits(whole)) ||
        (!fraction.empty() && !digits(fraction)) ||
        (point != std::string_view::npos && fraction.empty() && whole.empty()))
        throw Error("'" + std::string(text) + "' is not a decimal number");
    // Example: "-000.100" becomes whole "0" and fraction "1", so the text is "0.1" and then
    // "-0.1"; "5." gives "5".
    while (whole.size() > 1 && whole[0] == '0')
        whole.remove_prefix(1);
    while (!fraction.empty() && fraction.back() == '0')
        fraction.remove_suffix(1);
    TXSDecimal d;
    d.text_ = whole.empty() ? "0" : std::string(whole);
    if (!fraction.empty())
        d.text_ += "." + std::string(fraction);
    // A negative zero such as "-0.00" becomes "0" with no sign.
    if (negative && d.text_ != "0")
        d.text_.insert(0, "-");
    return d;
}

// Defined here, where Remotable is complete, so destroying a held object runs its destructor.
Value::Value(RemotablePtr v) : v_(std::move(v)) {}
Value::Value(Value&&) noexcept = default;
Value& Value::operator=(Value&&) noexcept = default;
Value::~Value() = default;

// nullptr when the value holds no object.
const Remotable* Value::object() const {
    const auto* p = as<RemotablePtr>();
    return p ? p->get() : nullptr;
}

Remotable* Value::object() {
    auto* p = as<RemotablePtr>();
    return p ? p->get() : nullptr;
}

std::string encodeBase64(const Bytes& bytes) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Four characters per started group of three bytes: 4 bytes reserve (4+2)/3*4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Each full group of three bytes gives 24 bits, split into four 6-bit indices.
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v = unsigned(bytes[i]) << 16 | unsigned(bytes[i + 1]) << 8 | bytes[i + 2];
        out += alphabet[v >> 18];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    // One byte left gives two characters and "==", two bytes left give three characters and "=";
    // none left adds nothing.
    if (i + 1 == bytes.size()) {
        const unsigned v = unsigned(bytes[i]) << 16;
        out += alphabet[v >> 18];
        out += alphabet[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == bytes.size()) {
        const unsigned v = unsigned(bytes[i]) << 16 | unsigned(bytes[i + 1]) << 8;
        out += alphabet[v >> 18];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

Bytes decodeBase64(std::string_view text) {
    Bytes out;
    unsigned acc = 0;
    int bits = 0;
    bool padding = false;
    // Whitespace is skipped anywhere; '=' only marks padding, and any alphabet character after it
    // raises Error.
    for (char c : text) {
        int v;
        if (c >= 'A' && c <= 'Z')
            v = c - 'A';
        else if (c >= 'a' && c <= 'z')
            v = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            v = c - '0' + 52;
        else if (c == '+')
            v = 62;
        else if (c == '/')
            v = 63;
        else if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            continue;
        else if (c == '=') {
            padding = true;
            continue;
        } else
            throw Error("the base64 text holds a character outside its alphabet");
        if (padding)
            throw Error("the base64 text goes on after its padding");
        // Each character adds six bits, and a byte is emitted once eight are held; fewer than
        // eight bits left at the end are dropped, so "QQ==" gives one byte.
        acc = (acc << 6) | unsigned(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(std::uint8_t((acc >> bits) & 0xFF));
        }
    }
    return out;
}

} // namespace soap
