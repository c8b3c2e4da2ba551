/*
 * Converts between day-serial date-times, text and numbers, and gives Variant its conversions.
 * Dates are checked by validDate and become serials through the engine's calendar helpers.
 * formatDateTime, tryStrToDateTime, floatToStr and tryStrToFloat read their separators and field
 * order from the one formatSettings instance at each call. Changing those settings therefore
 * changes how every Variant writes and reads dates and numbers. Most numeric conversions go
 * through AsFloat, while decimals keep their exact digits through decimalText and AsDecimal.
 * Engine values enter by FromValue and leave by ToValue.
 */
#include "platform/data/variant.h"

#include "platform/data/error.h"

#include "engine/dates.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace data {

// A function-local static, built on the first call and shared by every caller in the process.
// Callers read it at the time of each call, so later edits affect later conversions.
FormatSettings& formatSettings() {
    static FormatSettings settings;
    return settings;
}

namespace {

// Years are limited to 1 through 9999, and the last allowed day comes from the engine's
// daysInMonth for that year and month.
bool validDate(int year, int month, int day) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1)
        return false;
    return day <= kdb::daysInMonth(year, month);
}

// Zeros go on the left only: pad(7, 2) is "07", while pad(123, 2) stays "123" because nothing is
// cut.
std::string pad(int value, int width) {
    std::string s = std::to_string(value);
    while (static_cast<int>(s.size()) < width)
        s.insert(s.begin(), '0');
    return s;
}

std::string lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

DateTime encodeDate(int year, int month, int day) {
    if (!validDate(year, month, day))
        throw Error("Invalid date: " + std::to_string(year) + "-" + std::to_string(month) + "-" +
                    std::to_string(day));
    return static_cast<double>(kdb::serialDayFromCivil(year, month, day));
}

DateTime encodeTime(int hour, int minute, int second, int millisecond) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || millisecond < 0 ||
        millisecond > 999)
        throw Error("Invalid time");
    // The time becomes a fraction of a day in milliseconds: 12:00:00.000 is 43200000 / 86400000 =
    // 0.5, and 06:00 is 0.25.
    return (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + millisecond) / 86400000.0;
}

DateTime encodeDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond) {
    return encodeDate(year, month, day) + encodeTime(hour, minute, second, millisecond);
}

DateTimeParts decodeDateTime(DateTime value) {
    // The whole part is the day; the fraction (its absolute value for dates before the
    // epoch) is the time of day, rounded to the millisecond.
    double dayPart = std::trunc(value);
    long long ms = std::llround(std::fabs(value - dayPart) * 86400000.0);
    // Rounding can yield a whole day. A fraction of 0.9999999999 gives 86399999.99 ms, which
    // rounds to 86400000, so the time becomes 00:00:00.000 and the day moves one step away from
    // zero.
    if (ms >= 86400000) {
        ms -= 86400000;
        dayPart += value < 0 ? -1 : 1;
    }
    DateTimeParts p{};
    // For -1.25 the day is -1 and the time 06:00, because the fraction's sign is dropped.
    const kdb::CivilDate date = kdb::civilFromSerialDay(static_cast<long long>(dayPart));
    p.year = date.year;
    p.month = date.month;
    p.day = date.day;
    // Hours come from the whole millisecond count, and each smaller field is the remainder of the
    // next larger unit: 45296789 ms is 12:34:56.789.
    p.hour = static_cast<int>(ms / 3600000);
    p.minute = static_cast<int>(ms / 60000 % 60);
    p.second = static_cast<int>(ms / 1000 % 60);
    p.millisecond = static_cast<int>(ms % 1000);
    return p;
}

DateTime now() {
    using namespace std::chrono;
    const auto t = system_clock::now();
    const std::time_t secs = system_clock::to_time_t(t);
    std::tm local{};
    localtime_r(&secs, &local);
    // The milliseconds come from the same clock reading as the seconds, so all fields describe one
    // instant.
    const int ms = static_cast<int>(duration_cast<milliseconds>(t.time_since_epoch()).count() % 1000);
    return encodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                          local.tm_sec, ms);
}

DateTime today() {
    return std::trunc(now());
}

std::string formatDateTime(const std::string& format, DateTime value) {
    const DateTimeParts p = decodeDateTime(value);
    const FormatSettings& fs = formatSettings();
    std::string out;
    std::size_t i = 0;
    // Counts how many characters from i onward equal c, ignoring case, without moving i; the
    // caller then advances by that count.
    auto run = [&](char c) {
        std::size_t n = 0;
        while (i + n < format.size() && std::tolower(static_cast<unsigned char>(format[i + n])) == c)
            ++n;
        return n;
    };
    while (i < format.size()) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(format[i])));
        // Quoted text is copied without its quotes. If the closing quote is missing, the rest of
        // the format is copied, and the extra step past the end simply ends the loop.
        if (format[i] == '"' || format[i] == '\'') {
            const char quote = format[i++];
            while (i < format.size() && format[i] != quote)
                out += format[i++];
            ++i;
            continue;
        }
        std::size_t n = 0;
        // Each letter token consumes its whole run, so "dddd" prints one padded day rather than
        // two; the run's length picks the form.
        switch (c) {
        case 'd':
            n = run('d');
            out += n >= 2 ? pad(p.day, 2) : std::to_string(p.day);
            break;
        case 'm':
            n = run('m');
            out += n >= 2 ? pad(p.month, 2) : std::to_string(p.month);
            break;
        case 'y':
            n = run('y');
            // Three or more y's give the full year zero-padded to four digits. One or two give the
            // last two digits, so year 1999 prints as "99" and year 5 as "05".
            out += n >= 3 ? pad(p.year, 4) : pad(p.year % 100, 2);
            break;
        case 'h':
            n = run('h');
            out += n >= 2 ? pad(p.hour, 2) : std::to_string(p.hour);
            break;
        case 'n':
            n = run('n');
            out += n >= 2 ? pad(p.minute, 2) : std::to_string(p.minute);
            break;
        case 's':
            n = run('s');
            out += n >= 2 ? pad(p.second, 2) : std::to_string(p.second);
            break;
        case 'z':
            n = run('z');
            out += n >= 3 ? pad(p.millisecond, 3) : std::to_string(p.millisecond);
            break;
        case '/':
            n = 1;
            out += fs.dateSeparator;
            break;
        case ':':
            n = 1;
            out += fs.timeSeparator;
            break;
        // Any other character, including letters that are not tokens, is copied as written in the
        // format, with its case kept.
        default:
            n = 1;
            out += format[i];
        }
        i += n;
    }
    return out;
}

std::string dateTimeToStr(DateTime value) {
    const FormatSettings& fs = formatSettings();
    const DateTimeParts p = decodeDateTime(value);
    std::string s = formatDateTime(fs.shortDateFormat, value);
    // The check uses the decoded, millisecond-rounded parts, so an exact midnight prints as the
    // date alone.
    if (p.hour || p.minute || p.second || p.millisecond)
        s += " " + formatDateTime(fs.longTimeFormat, value);
    return s;
}

bool tryStrToDateTime(const std::string& text, DateTime& out) {
    const FormatSettings& fs = formatSettings();
    // The order of day, month and year follows the short date format.
    std::string order;
    // Collects d, m and y in order of first appearance, so "yyyy-mm-dd" gives "ymd". A format that
    // lacks any of the three falls back to day, month, year.
    for (char c : lower(fs.shortDateFormat))
        if ((c == 'd' || c == 'm' || c == 'y') && order.find(c) == std::string::npos)
            order += c;
    if (order.size() != 3)
        order = "dmy";
    std::size_t i = 0;
    auto skipBlanks = [&] {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
            ++i;
    };
    // Reads at most nine digits, which keeps the value within int range. A tenth digit is left for
    // the separator check, which then fails.
    auto number = [&](int& value, int& digits) {
        digits = 0;
        value = 0;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && digits < 9) {
            value = value * 10 + (text[i++] - '0');
            ++digits;
        }
        return digits > 0;
    };
    skipBlanks();
    int parts[3] = {0, 0, 0};
    int digits[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k) {
        if (k > 0) {
            // Between parts, the settings' date separator, '/', '-' or '.' is accepted, and each
            // part needs at least one digit.
            if (i >= text.size() ||
                (text[i] != fs.dateSeparator && text[i] != '/' && text[i] != '-' && text[i] != '.'))
                return false;
            ++i;
        }
        if (!number(parts[k], digits[k]))
            return false;
    }
    int day = 0, month = 0, year = 0, yearDigits = 0;
    for (int k = 0; k < 3; ++k) {
        if (order[k] == 'd')
            day = parts[k];
        else if (order[k] == 'm')
            month = parts[k];
        else {
            year = parts[k];
            yearDigits = digits[k];
        }
    }
    // Only a year written with one or two digits is widened: 24 becomes 2024 and 75 becomes 1975,
    // while "0024" stays year 24.
    if (yearDigits <= 2)
        year += year < 50 ? 2000 : 1900;
    if (!validDate(year, month, day))
        return false;
    double result = encodeDate(year, month, day);
    // Anything after the date must be a time; text that does not start with a digit fails here
    // rather than being ignored.
    skipBlanks();
    if (i < text.size()) {
        int hour = 0, minute = 0, second = 0, d = 0;
        if (!number(hour, d))
            return false;
        if (i >= text.size() || (text[i] != fs.timeSeparator && text[i] != ':'))
            return false;
        ++i;
        if (!number(minute, d))
            return false;
        // Seconds are optional, so "13:05" reads as 13:05:00; milliseconds are not accepted.
        if (i < text.size() && (text[i] == fs.timeSeparator || text[i] == ':')) {
            ++i;
            if (!number(second, d))
                return false;
        }
        skipBlanks();
        // Only trailing blanks may follow the time. The range checks here make out-of-range values
        // return false instead of reaching encodeTime's throw.
        if (i != text.size() || hour > 23 || minute > 59 || second > 59)
            return false;
        result += encodeTime(hour, minute, second);
    }
    out = result;
    return true;
}

DateTime strToDateTime(const std::string& text) {
    DateTime value = 0;
    if (!tryStrToDateTime(text, value))
        throw Error("'" + text + "' is not a valid date");
    return value;
}

std::string floatToStr(double value) {
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value > 0 ? "INF" : "-INF";
    char buf[64];
    // %.15g prints up to 15 significant digits without trailing zeros and switches to an exponent
    // for very large or very small magnitudes.
    std::snprintf(buf, sizeof buf, "%.15g", value);
    std::string s = buf;
    // "1e+20" -> "1E20", "1e-06" -> "1E-6"
    const std::size_t e = s.find('e');
    if (e != std::string::npos) {
        std::string mantissa = s.substr(0, e);
        std::string exponent = s.substr(e + 1);
        std::string sign;
        // The exponent keeps only a minus sign and loses its leading zeros, so "1.5e-07" ends as
        // "1.5E-7".
        if (exponent[0] == '+' || exponent[0] == '-') {
            if (exponent[0] == '-')
                sign = "-";
            exponent.erase(0, 1);
        }
        while (exponent.size() > 1 && exponent[0] == '0')
            exponent.erase(0, 1);
        s = mantissa + "E" + sign + exponent;
    }
    const std::size_t dot = s.find('.');
    // The point is swapped after the exponent rewrite; with ',' as the separator, 2.5 prints as
    // "2,5".
    if (dot != std::string::npos)
        s[dot] = formatSettings().decimalSeparator;
    return s;
}

bool tryStrToFloat(const std::string& text, double& out) {
    std::string s;
    const char sep = formatSettings().decimalSeparator;
    std::size_t b = 0, e = text.size();
    while (b < e && std::isspace(static_cast<unsigned char>(text[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1])))
        --e;
    // Only digits, signs, e or E and the settings' separator may appear. With ',' as the
    // separator, "2.5" is rejected, as are thousands separators, "inf" and "nan". The separator is
    // rewritten to '.' for strtod.
    for (std::size_t i = b; i < e; ++i) {
        const char c = text[i];
        if (c == sep)
            s += '.';
        else if (std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == 'e' || c == 'E')
            s += c;
        else
            return false;
    }
    if (s.empty())
        return false;
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    // strtod must consume the whole filtered text. "1-2" stops after the 1, and "e5" reads
    // nothing, so both fail.
    if (end != s.c_str() + s.size())
        return false;
    out = v;
    return true;
}

double strToFloat(const std::string& text) {
    double v = 0;
    if (!tryStrToFloat(text, v))
        throw Error("'" + text + "' is not a valid floating point value");
    return v;
}

bool doubleHoldsExactly(const kdb::Decimal& d) {
    // Every decimal of up to 15 significant digits reads back from its nearest double.
    return d.significantDigits() <= 15 || kdb::Decimal::fromDouble(d.toDouble()) == d;
}

// Picks the most compact form: a Float when the double round-trips, otherwise an Integer when the
// number fits toInt64, and only then the Decimal itself.
Variant Variant::FromDecimal(const kdb::Decimal& d) {
    if (doubleHoldsExactly(d))
        return Variant(d.toDouble());
    if (auto whole = d.toInt64())
        return Variant(*whole);
    return Variant(d);
}

Variant Variant::FromValue(const kdb::Value& value) {
    switch (value.kind()) {
    case kdb::Value::Kind::Null:
        return Variant();
    case kdb::Value::Kind::Number:
        return FromDecimal(value.decimal());
    case kdb::Value::Kind::Text:
        return Variant(value.text());
    case kdb::Value::Kind::Date:
        return Variant::FromDateTime(value.dateSerial());
    case kdb::Value::Kind::Blob:
        return Variant(value.blob());
    }
    return Variant();
}

std::string Variant::AsString() const {
    switch (VarType()) {
    case Type::Null:
        return "";
    case Type::Bool:
        return std::get<bool>(v_) ? "True" : "False";
    case Type::Integer:
        return std::to_string(std::get<long long>(v_));
    case Type::Float:
        return floatToStr(std::get<double>(v_));
    case Type::String:
        return std::get<std::string>(v_);
    case Type::DateTime:
        return dateTimeToStr(std::get<Date>(v_).serial);
    case Type::Blob: {
        const auto& b = std::get<kdb::Blob>(v_);
        return std::string(b.begin(), b.end());
    }
    case Type::Decimal: {
        std::string t = decimalText(std::get<kdb::Decimal>(v_));
        // Decimal text always uses '.', so the point is rewritten to the settings' separator to
        // match how floats print.
        std::replace(t.begin(), t.end(), '.', formatSettings().decimalSeparator);
        return t;
    }
    }
    return "";
}

std::string decimalText(const kdb::Decimal& d) {
    // The engine writes ".5"; here a zero comes before the point.
    std::string t = d.toString();
    if (t.starts_with('.'))
        t.insert(t.begin(), '0');
    else if (t.starts_with("-."))
        t.insert(t.begin() + 1, '0');
    return t;
}

kdb::Decimal Variant::AsDecimal() const {
    switch (VarType()) {
    case Type::Null:
        return {};
    case Type::Integer:
        return kdb::Decimal(std::get<long long>(v_));
    case Type::Decimal:
        return std::get<kdb::Decimal>(v_);
    case Type::String: {
        // The text is checked as strToFloat checks it, then read for its exact digits.
        const std::string& s = std::get<std::string>(v_);
        // strToFloat throws for text that is not a number, so invalid text never reaches the exact
        // parse. Its double is kept for text that tryParse rejects.
        double nearest = strToFloat(s);
        std::string t = s;
        // With ',' as the separator, "0,1" becomes "0.1" and parses as exactly one tenth rather
        // than the nearest double.
        std::replace(t.begin(), t.end(), formatSettings().decimalSeparator, '.');
        if (auto d = kdb::Decimal::tryParse(t))
            return *d;
        return kdb::Decimal::fromDouble(nearest);
    }
    default:
        // Bool, Float and DateTime go through their double, so true becomes -1 and a date its
        // serial.
        return kdb::Decimal::fromDouble(AsFloat());
    }
}

std::string Variant::AsDecimalText() const {
    if (IsNull())
        return "";
    return decimalText(AsDecimal());
}

double Variant::AsFloat() const {
    switch (VarType()) {
    case Type::Null:
        return 0;
    case Type::Bool:
        return std::get<bool>(v_) ? -1 : 0; // the platform's True is -1 as a number
    case Type::Integer:
        return static_cast<double>(std::get<long long>(v_));
    case Type::Float:
        return std::get<double>(v_);
    case Type::String:
        return strToFloat(std::get<std::string>(v_));
    case Type::DateTime:
        return std::get<Date>(v_).serial;
    case Type::Blob:
        // This throw also reaches AsInteger, AsBoolean, AsDateTime and AsDecimal's default branch,
        // all of which read through AsFloat.
        throw Error("Could not convert a binary value to a number");
    case Type::Decimal:
        return std::get<kdb::Decimal>(v_).toDouble();
    }
    return 0;
}

long long Variant::AsInteger() const {
    if (VarType() == Type::Integer)
        return std::get<long long>(v_);
    if (VarType() == Type::Decimal) {
        // Halves to even, as a float rounds.
        const kdb::Decimal& d = std::get<kdb::Decimal>(v_);
        // Worked case: for 2.5, when round gives 3, the distance is exactly 0.5 and 3 is odd, so
        // trunc gives 2. For 3.5, round gives 4, which is even and stays.
        kdb::Decimal r = d.round(0);
        if ((r - d).abs() == kdb::Decimal(5) / kdb::Decimal(10) &&
            r.remainder(kdb::Decimal(2)) != kdb::Decimal())
            r = d.trunc(0);
        if (auto whole = r.toInt64())
            return *whole;
    }
    // nearbyint follows the current rounding mode, which by default sends halves to even: 2.5
    // gives 2 and -0.5 gives 0.
    return static_cast<long long>(std::nearbyint(AsFloat()));
}

bool Variant::AsBoolean() const {
    switch (VarType()) {
    case Type::Null:
        return false;
    case Type::Bool:
        return std::get<bool>(v_);
    case Type::String: {
        // Only "true" and "false", in any letter case, are read as words. Any other text must be a
        // number, where non-zero means true; text that is neither throws from AsFloat.
        const std::string s = lower(std::get<std::string>(v_));
        if (s == "true")
            return true;
        if (s == "false")
            return false;
        return AsFloat() != 0;
    }
    default:
        return AsFloat() != 0;
    }
}

DateTime Variant::AsDateTime() const {
    if (VarType() == Type::String)
        return strToDateTime(std::get<std::string>(v_));
    // Every other type reads through AsFloat, so an Integer 2 is serial 2.0, true is -1 and a null
    // is 0.
    return AsFloat();
}

const kdb::Blob& Variant::AsBlob() const {
    // The returned reference points into this Variant and stays valid only while the Variant is
    // neither changed nor destroyed.
    if (VarType() != Type::Blob)
        throw Error("The value is not binary");
    return std::get<kdb::Blob>(v_);
}

kdb::Value Variant::ToValue() const {
    switch (VarType()) {
    case Type::Null:
        return kdb::Value();
    case Type::Bool:
        // True binds as 1, whereas AsFloat reads it as -1.
        return kdb::Value(std::get<bool>(v_) ? 1.0 : 0.0);
    case Type::Integer:
        return kdb::Value(std::get<long long>(v_));
    case Type::Decimal:
        return kdb::Value(std::get<kdb::Decimal>(v_));
    case Type::Float:
        return kdb::Value(std::get<double>(v_));
    case Type::String:
        return kdb::Value(std::get<std::string>(v_));
    case Type::DateTime:
        return kdb::Value::date(std::get<Date>(v_).serial);
    case Type::Blob:
        return kdb::Value(std::get<kdb::Blob>(v_));
    }
    return kdb::Value();
}

} // namespace data
