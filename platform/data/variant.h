// Variant values, date-time serials and the process's formatting settings.
//
// A date-time is a day serial, as in the engine: days since 1899-12-30, the fraction is
// the time of day. Numbers read from the database are floating-point when a double
// holds them exactly; a wider integer is an Integer, any other number a Decimal, so a
// 20-digit amount keeps every digit.
#pragma once

#include "engine/kdb.h"

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace data {

using DateTime = double;

// The process's number and date formats (one set per process, like the platform's
// global format settings).
struct FormatSettings {
    char decimalSeparator = '.';
    char dateSeparator = '/';
    char timeSeparator = ':';
    std::string shortDateFormat = "dd/mm/yyyy";
    std::string longTimeFormat = "hh:nn:ss";
};

FormatSettings& formatSettings();

// Date-time serials.
DateTime encodeDate(int year, int month, int day);
DateTime encodeTime(int hour, int minute, int second, int millisecond = 0);
DateTime encodeDateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                        int millisecond = 0);
struct DateTimeParts {
    int year, month, day, hour, minute, second, millisecond;
};
DateTimeParts decodeDateTime(DateTime value);
DateTime now();   // the local clock
DateTime today(); // the local date at midnight

// Formatting with the tokens d dd m mm yy yyyy h hh n nn s ss z zzz, "/" and ":" (the
// separators of the settings) and text in quotes.
std::string formatDateTime(const std::string& format, DateTime value);
// Date, and the time when it is not midnight.
std::string dateTimeToStr(DateTime value);
// Reads a date in the short date format's day/month/year order, optionally followed by
// a time; throws data::Error for a text that is not a date.
DateTime strToDateTime(const std::string& text);
bool tryStrToDateTime(const std::string& text, DateTime& out);

// Shortest general form with up to 15 significant digits and the settings' decimal
// separator ("1.5", "100000", "1E20").
std::string floatToStr(double value);
// Reads a number written with the settings' decimal separator; throws data::Error.
double strToFloat(const std::string& text);
bool tryStrToFloat(const std::string& text, double& out);

// Whether the double nearest a number reads back as that number.
bool doubleHoldsExactly(const kdb::Decimal& d);
// A number's exact text with "." as the point and a zero before it ("0.5").
std::string decimalText(const kdb::Decimal& d);

// A tagged value as the windows and routines pass it around.
class Variant {
public:
    enum class Type { Null, Bool, Integer, Float, String, DateTime, Blob, Decimal };
    struct Date {
        DateTime serial;
        bool operator==(const Date&) const = default;
    };

    Variant() = default;
    Variant(bool b) : v_(b) {}
    Variant(int i) : v_(static_cast<long long>(i)) {}
    Variant(long long i) : v_(i) {}
    Variant(double d) : v_(d) {}
    Variant(std::string s) : v_(std::move(s)) {}
    Variant(const char* s) : v_(std::string(s)) {}
    Variant(kdb::Blob b) : v_(std::move(b)) {}
    Variant(kdb::Decimal d) : v_(d) {}
    static Variant FromDateTime(DateTime serial) {
        Variant v;
        v.v_ = Date{serial};
        return v;
    }
    static Variant FromValue(const kdb::Value& value);
    // A Float when a double holds the number exactly, else an Integer or a Decimal.
    static Variant FromDecimal(const kdb::Decimal& d);

    Type VarType() const noexcept { return static_cast<Type>(v_.index()); }
    bool IsNull() const noexcept { return v_.index() == 0; }

    // Conversions; a null reads as "" / 0 / false. Text that is no number throws.
    std::string AsString() const;
    double AsFloat() const;
    long long AsInteger() const; // rounds a float to the nearest integer (halves to even)
    bool AsBoolean() const;
    DateTime AsDateTime() const;
    const kdb::Blob& AsBlob() const;
    // The exact text of a number: digits, "." and no exponent ("0.3", "-12.5",
    // "12345678901234567890"); a text is read as a number first, a null is "".
    std::string AsDecimalText() const;
    kdb::Decimal AsDecimal() const;

    // The engine value to bind: integers and booleans become numbers.
    kdb::Value ToValue() const;

    bool operator==(const Variant&) const = default;

private:
    std::variant<std::monostate, bool, long long, double, std::string, Date, kdb::Blob, kdb::Decimal> v_;
};

} // namespace data
