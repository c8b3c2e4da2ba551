/*
 * Formats and parses Oracle-style number format models and supplies the decimal arithmetic
 * functions, casts and aggregates that the emitted SQL calls. A format string is parsed into a
 * NumberModel, and the optional NLS text into NumericCharacters. formatNumberModel and
 * parseNumberModel read both, except that the RN and X models are handled first by
 * standaloneModel. addNumberFunctions registers closures over these helpers, and builtinAggregates
 * hands out factories for the Sum, Average and Median accumulators. Those accumulators keep their
 * running state in each instance. A NULL argument mostly yields a NULL result rather than an
 * error.
 */
#include "engine/sql/numbers.h"

#include "engine/sql/lexer.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace kdb::sql {

namespace {

using Args = std::vector<Value>;

// An empty argument list counts as having no NULL.
bool anyNull(const Args& a) {
    return std::any_of(a.begin(), a.end(), [](const Value& v) { return v.isNull(); });
}

// A count of places or digits: Oracle truncates the argument to an integer.
int places(const Value& v) {
    // Truncates toward zero, then clamps before the int cast so that a huge count cannot overflow.
    // For example, 2.9 gives 2, -2.9 gives -2 and 1e9 gives 1000.
    double d = std::trunc(v.number());
    return static_cast<int>(std::clamp(d, -1000.0, 1000.0));
}

Decimal powerOfTen(int exponent) {
    // Builds 10^exponent by parsing text such as "1E-3", so the value is an exact decimal rather
    // than a binary power. It is used to shift digits into and out of the fraction.
    return Decimal::parse("1E" + std::to_string(exponent));
}

// ---------------------------------------------------------------- format models

struct NumericCharacters {
    // These defaults stay in place when the NLS text names neither parameter.
    char decimal = '.';
    char group = ',';
    std::string currency = "$";
};

// The third argument of TO_CHAR / TO_NUMBER: "NLS_NUMERIC_CHARACTERS = ',.'" and
// "NLS_CURRENCY = 'R$'"; other parameters leave the defaults.
NumericCharacters numericCharacters(std::string_view nls) {
    NumericCharacters c;
    std::string upper = upperAscii(std::string(nls));
    // Returns the text between the first single quote at or after `from` and the next quote. An
    // unclosed quote runs to the end, and no quote gives an empty view. Positions come from the
    // upper-cased copy, but the text is cut from the original, so a currency keeps its case.
    auto quoted = [&](std::size_t from) -> std::string_view {
        std::size_t open = nls.find('\'', from);
        if (open == std::string_view::npos)
            return {};
        std::size_t close = nls.find('\'', open + 1);
        if (close == std::string_view::npos)
            close = nls.size();
        return nls.substr(open + 1, close - open - 1);
    };
    if (std::size_t p = upper.find("NLS_NUMERIC_CHARACTERS"); p != std::string::npos) {
        std::string_view chars = quoted(p);
        // The first character becomes the decimal mark and the second the group mark, so ',.'
        // gives decimal ',' and group '.'. Values such as ',,' or ',' throw.
        if (chars.size() != 2 || chars[0] == chars[1])
            throw oraError(ora::InvalidNlsParameter);
        c.decimal = chars[0];
        c.group = chars[1];
    }
    if (std::size_t p = upper.find("NLS_CURRENCY"); p != std::string::npos)
        c.currency = std::string(quoted(p));
    return c;
}

// A parsed number model holds the sign and symbol flags, the integer elements as written (digits
// and group marks), the point, and the fraction digits. For example, '9,999' has 4 digit slots and
// a width of 5.
struct NumberModel {
    bool fm = false, leadingSign = false, trailingSign = false, minus = false, brackets = false;
    bool dollar = false, currency = false, blankZero = false, scientific = false;
    std::string integerPart; // 9 0 , G
    bool point = false;
    char pointElement = '.'; // '.' or 'D'
    std::string decimalPart; // 9 0
    std::size_t width = 0;   // characters the elements print, FM aside
    int integerSlots() const {
        return static_cast<int>(std::count_if(integerPart.begin(), integerPart.end(),
                                              [](char c) { return c == '9' || c == '0'; }));
    }
    int decimals() const { return static_cast<int>(decimalPart.size()); }
    bool hasGroups() const { return integerPart.find_first_of(",G") != std::string::npos; }
};

// Scans the upper-cased model one element at a time. EEEE may appear only once and only after a
// digit. Group marks may appear only after a digit and before the point. There may be one point
// and one S. MI, PR or a trailing S must close the model, with at most one sign element in total.
// Example: 'FM9,990.00MI' gives fm, integerPart '9,990', decimalPart '00' and width 8 + 2 = 10.
NumberModel parseModel(std::string_view format) {
    std::string f = upperAscii(std::string(format));
    NumberModel m;
    auto bad = [] { return oraError(ora::BadNumberFormat); };
    std::size_t i = 0;
    bool digitsSeen = false;
    while (i < f.size()) {
        std::string_view rest = std::string_view(f).substr(i);
        bool atEnd = false;
        // FM may appear anywhere and adds no width.
        if (rest.starts_with("FM")) {
            m.fm = true;
            i += 2;
            continue;
        }
        if (rest.starts_with("EEEE")) {
            if (m.scientific || !digitsSeen)
                throw bad();
            m.scientific = true;
            m.width += 4;
            i += 4;
            continue;
        }
        if (rest.starts_with("MI") || rest.starts_with("PR")) {
            (rest[0] == 'M' ? m.minus : m.brackets) = true;
            i += 2;
            atEnd = true;
        } else {
            char c = f[i++];
            switch (c) {
            case '9':
            case '0':
                (m.point ? m.decimalPart : m.integerPart) += c;
                digitsSeen = true;
                break;
            case ',':
            case 'G':
                if (m.point || !digitsSeen)
                    throw bad();
                m.integerPart += c;
                break;
            case '.':
            case 'D':
                if (m.point)
                    throw bad();
                m.point = true;
                m.pointElement = c;
                break;
            case 'S':
                if (m.leadingSign || m.trailingSign)
                    throw bad();
                // An S after a digit or a point is a trailing sign and must end the model. An S
                // before them is a leading sign.
                if (digitsSeen || m.point) {
                    m.trailingSign = true;
                    atEnd = true;
                } else {
                    m.leadingSign = true;
                }
                break;
            case '$':
                m.dollar = true;
                break;
            case 'L':
                m.currency = true;
                break;
            case 'B':
                m.blankZero = true;
                break;
            default:
                throw bad();
            }
            ++m.width;
            // Only MI, PR and a trailing S reach the end check below.
            if (!atEnd)
                continue;
        }
        // A trailing sign ends the model.
        if (i != f.size() || (m.minus + m.brackets + m.trailingSign + m.leadingSign) > 1)
            throw bad();
    }
    if (m.minus || m.brackets)
        m.width += 2;
    return m;
}

// Places the sign the model asks for. S puts +/- before the first non-blank, or appends it when
// trailing. MI appends '-' for a negative, or a blank without FM. PR wraps a negative in <> and a
// positive in blanks without FM. With no sign element, '-' goes before the first non-blank and a
// positive gets a leading blank. For example, a negative body '  12' becomes '  -12'.
std::string signed_(const NumberModel& m, std::string body, bool negative) {
    // Inserting at the first non-blank keeps the sign right against the digits. An all-blank body
    // puts the sign at its end.
    std::size_t first = body.find_first_not_of(' ');
    if (first == std::string::npos)
        first = body.size();
    if (m.leadingSign) {
        body.insert(first, 1, negative ? '-' : '+');
    } else if (m.trailingSign) {
        body += negative ? '-' : '+';
    } else if (m.minus) {
        if (negative)
            body += '-';
        else if (!m.fm)
            body += ' ';
    } else if (m.brackets) {
        if (negative) {
            body.insert(first, 1, '<');
            body += '>';
        } else if (!m.fm) {
            body.insert(0, 1, ' ');
            body += ' ';
        }
    } else if (negative) {
        body.insert(first, 1, '-');
    } else if (!m.fm) {
        body.insert(0, 1, ' ');
    }
    return body;
}

std::string symbols(const NumberModel& m, const NumericCharacters& chars) {
    // $ is always literal and comes before the NLS currency of L.
    return (m.dollar ? "$" : "") + (m.currency ? chars.currency : "");
}

// Scales |n| to a mantissa below 10 using its exponent, rounded to the model's fraction places.
// Rounding can reach 10, in which case the exponent is raised and the mantissa recomputed. With
// '9.99EEEE', 9.996 first rounds to 10.00, so exp becomes 1 and 0.9996 rounds to 1.00, giving '
// 1.00E+01'.
std::string scientificText(const Decimal& n, const NumberModel& m, const NumericCharacters& chars) {
    int decimals = m.decimals();
    Decimal a = n.abs();
    // Zero has no exponent of its own, so it is treated as 0 and prints as a zero mantissa.
    int exp = a.isZero() ? 0 : a.exponent();
    Decimal mantissa = (a * powerOfTen(-exp)).round(decimals);
    if (mantissa >= Decimal(10)) {
        ++exp;
        mantissa = (a * powerOfTen(-exp)).round(decimals);
    }
    std::string digits = mantissa.trunc(0).toString();
    if (m.point) {
        // The fraction becomes an integer that is left-padded to `decimals` places, so mantissa
        // 1.05 with two places gives 5, padded to "05".
        Decimal fraction = (mantissa - mantissa.trunc(0)) * powerOfTen(decimals);
        std::string f = fraction.isZero() ? "" : fraction.toString();
        digits += (m.pointElement == 'D' ? chars.decimal : '.') + std::string(decimals - f.size(), '0') + f;
    }
    std::string e = std::to_string(std::abs(exp));
    // The exponent is printed with at least two digits: 5 becomes "05", while 123 stays as is.
    if (e.size() < 2)
        e.insert(e.begin(), '0');
    std::string body = symbols(m, chars) + digits + (exp < 0 ? "E-" : "E+") + e;
    return signed_(m, body, n.sign() < 0);
}

} // namespace

namespace {

// The models that stand alone: RN (Roman numerals of 1 to 3999, in a field of 15) and
// XX... (hexadecimal of a non-negative integer, a leading 0 pads with zeros), either
// after FM; in lower case they write lower case. Nothing for any other model.
std::optional<std::string> standaloneModel(const Decimal& n, std::string_view format) {
    // A leading FM is recognised only when more text follows it.
    bool fm = format.size() > 2 && upperAscii(std::string(format.substr(0, 2))) == "FM";
    std::string_view f = fm ? format.substr(2) : format;
    std::string u = upperAscii(std::string(f));
    // Case follows the last character, so 'rn' writes lower-case numerals and 'xx' writes
    // lower-case hex.
    bool lower = !f.empty() && f.back() >= 'a' && f.back() <= 'z';
    auto cased = [&](std::string t) { return lower ? lowerAscii(t) : t; };
    // Right-aligns the text to the field width unless FM is set or the text already fills the
    // field.
    auto pad = [&](std::string t, std::size_t width) {
        return fm || t.size() >= width ? t : std::string(width - t.size(), ' ') + t;
    };
    if (u == "RN") {
        Decimal r = n.round(0);
        auto v = r.toInt64();
        // A value outside 1 to 3999, or one that does not fit an int64, prints as 15 '#'.
        if (!v || *v < 1 || *v > 3999)
            return std::string(15, '#');
        // Greedy subtraction from the largest value: 1994 gives M, CM, XC, IV, which is "MCMXCIV".
        static const std::pair<int, const char*> numerals[] = {
            {1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"}, {90, "XC"}, {50, "L"},
            {40, "XL"},  {10, "X"},   {9, "IX"},  {5, "V"},    {4, "IV"},  {1, "I"}};
        std::string out;
        long long left = *v;
        for (auto [value, text] : numerals)
            for (; left >= value; left -= value)
                out += text;
        return pad(cased(out), 15);
    }
    std::size_t firstX = u.find('X');
    // Only zeros followed by Xs qualify, such as '0XXX' or 'XXXX'. Forms such as 'X0X' or '00'
    // return nullopt.
    if (firstX == std::string::npos || u.find_first_not_of('0') != firstX ||
        u.find_first_not_of('X', firstX) != std::string::npos)
        return std::nullopt;
    // The overflow marker is one wider than the model, covering the leading blank as well.
    std::string overflow(u.size() + 1, '#');
    Decimal r = n.round(0);
    auto v = r.toInt64();
    if (!v || *v < 0)
        return overflow;
    std::string hex;
    // Builds the digits from the least significant one. The `hex.empty()` test makes zero print as
    // "0".
    for (unsigned long long left = static_cast<unsigned long long>(*v); left > 0 || hex.empty(); left /= 16)
        hex.insert(hex.begin(), "0123456789ABCDEF"[left % 16]);
    if (hex.size() > u.size())
        return overflow;
    // A leading 0 in the model zero-fills to the model width, so 255 with '0XXX' gives "00FF".
    if (firstX > 0)
        hex.insert(0, u.size() - hex.size(), '0');
    // Without FM, a blank sign position precedes the padded field, so 255 with 'XXXX' gives "
    // FF".
    return fm ? cased(hex) : " " + pad(cased(hex), u.size());
}

} // namespace

bool isStandaloneNumberModel(std::string_view format) {
    // Probes with a zero value. For RN this yields the '#' string, which still has a value, so
    // every RN or X model answers true.
    return standaloneModel(Decimal(), format).has_value();
}

// Standalone models come first. Then the B model prints a zero as blanks, EEEE prints scientific
// text, and every other value goes through the fixed-point path. That path rounds |n| to the
// model's decimals, splits off the whole and fraction digits, and walks integerPart right to left.
// Slots left of the model's first 0 stay blank, and slots from it rightward print '0'. Example:
// 1234.5 with '9,990.00' gives ' 1,234.50'.
std::string formatNumberModel(const Decimal& n, std::string_view format, std::string_view nls) {
    if (auto standalone = standaloneModel(n, format))
        return *standalone;
    NumberModel m = parseModel(format);
    NumericCharacters chars = numericCharacters(nls);
    if (m.blankZero && n.isZero())
        return m.fm ? "" : std::string(m.width + 1, ' ');
    if (m.scientific)
        return scientificText(n, m, chars);
    int decimals = m.decimals();
    Decimal a = n.abs().round(decimals);
    // A value counts as negative only if something non-zero survives rounding, so -0.004 with
    // '9.99' prints no minus.
    bool negative = n.sign() < 0 && !a.isZero();
    Decimal whole = a.trunc(0);
    // A zero whole part gives no digits, so 0.5 with '.99' prints '.50'.
    std::string intDigits = whole.isZero() ? "" : whole.toString();
    std::string fracDigits;
    if (decimals > 0) {
        Decimal fraction = (a - whole) * powerOfTen(decimals);
        std::string f = fraction.isZero() ? "" : fraction.toString();
        // Fraction digits are padded on the left: 0.05 with two places has a fraction of 5, which
        // becomes "05".
        fracDigits = std::string(static_cast<std::size_t>(decimals) - f.size(), '0') + f;
    }
    int slots = m.integerSlots();
    // firstZero is the digit-slot index of the first '0' element counted from the left, or `slots`
    // when there is none. For '9099' it is 1.
    int firstZero = slots;
    for (int k = 0, slot = 0; k < static_cast<int>(m.integerPart.size()); ++k) {
        char c = m.integerPart[static_cast<std::size_t>(k)];
        if (c == '0' && firstZero == slots)
            firstZero = slot;
        if (c == '9' || c == '0')
            ++slot;
    }
    // A zero with no decimals to show still shows its last digit.
    if (intDigits.empty() && !m.point && slots > 0)
        intDigits = "0";
    // More whole digits than slots fill the field with '#', so 1000 with '999' gives '####'.
    if (static_cast<int>(intDigits.size()) > slots)
        return std::string(m.width + 1, '#');

    std::string body;
    int digit = static_cast<int>(intDigits.size()) - 1;
    int slot = slots - 1; // the next digit slot, counted from the left
    // Walking right to left aligns the digits to the right of the model.
    for (std::size_t k = m.integerPart.size(); k-- > 0;) {
        char c = m.integerPart[k];
        if (c == '9' || c == '0') {
            if (digit >= 0)
                body.insert(body.begin(), intDigits[static_cast<std::size_t>(digit--)]);
            else if (slot >= firstZero)
                body.insert(body.begin(), '0');
            else if (!m.fm)
                body.insert(body.begin(), ' ');
            --slot;
        } else {
            // A group mark prints only if a digit or a forced zero lies to its left. Otherwise it
            // becomes a blank (nothing under FM), so 5 with '9,999' never shows ',5'.
            if (digit >= 0 || slot >= firstZero)
                body.insert(body.begin(), c == 'G' ? chars.group : ',');
            else if (!m.fm)
                body.insert(body.begin(), ' ');
        }
    }
    if (m.point) {
        if (m.fm) {
            // FM drops the trailing zeros that fall on 9s.
            std::size_t keep = m.decimalPart.find_last_of('0');
            keep = keep == std::string::npos ? 0 : keep + 1;
            while (fracDigits.size() > keep && fracDigits.back() == '0')
                fracDigits.pop_back();
        }
        body += m.pointElement == 'D' ? chars.decimal : '.';
        body += fracDigits;
    }
    std::string sym = symbols(m, chars);
    if (!sym.empty()) {
        // Symbols go directly before the first non-blank, so 5 with '$999' gives '  $5' before the
        // sign blank.
        std::size_t first = body.find_first_not_of(' ');
        body.insert(first == std::string::npos ? body.size() : first, sym);
    }
    return signed_(m, body, negative);
}

// Trims the text and then takes the sign the model allows. The $/L symbols must lead. The digits
// follow, with one point and group marks allowed only after a digit and before the point. The
// result is rebuilt as a plain '.' decimal for Decimal::parse. The whole and fraction digit counts
// must fit the model, and at least one digit is required. Example: '<1,234.50>' with '9,999.99PR'
// gives -1234.50.
Decimal parseNumberModel(std::string_view text, std::string_view format, std::string_view nls) {
    NumberModel m = parseModel(format);
    NumericCharacters chars = numericCharacters(nls);
    auto invalid = [] { return oraError(ora::InvalidNumber); };
    std::string s(text);
    while (!s.empty() && s.front() == ' ')
        s.erase(s.begin());
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    if (m.scientific)
        return Decimal::parse(s);
    bool negative = false;
    // A PR model without both brackets falls through and reads the value as positive.
    if (m.brackets && s.size() >= 2 && s.front() == '<' && s.back() == '>') {
        negative = true;
        s = s.substr(1, s.size() - 2);
    } else if ((m.minus || m.trailingSign) && !s.empty() && (s.back() == '-' || s.back() == '+')) {
        negative = s.back() == '-';
        s.pop_back();
    } else if (!m.minus && !m.trailingSign && !m.brackets && !s.empty() && (s[0] == '-' || s[0] == '+')) {
        negative = s[0] == '-';
        s.erase(s.begin());
    } else if (m.leadingSign) {
        throw invalid();
    }
    std::string sym = symbols(m, chars);
    if (!sym.empty()) {
        if (!s.starts_with(sym))
            throw invalid();
        s.erase(0, sym.size());
    }
    char point = m.pointElement == 'D' ? chars.decimal : '.';
    bool usesG = m.integerPart.find('G') != std::string::npos;
    // ',' is the group mark unless the model uses G, which takes the NLS group character.
    char group = usesG ? chars.group : ',';
    std::string clean;
    int intDigits = 0, decDigits = 0;
    bool seenPoint = false;
    for (char c : s) {
        if (c >= '0' && c <= '9') {
            ++(seenPoint ? decDigits : intDigits);
            clean += c;
        } else if (m.point && c == point && !seenPoint) {
            seenPoint = true;
            clean += '.';
        } else if (m.hasGroups() && c == group && !seenPoint && intDigits > 0) {
            continue;
        } else {
            throw invalid();
        }
    }
    // For example, '12345' against '9,999' throws, as do '.' alone and an empty text.
    if (intDigits > m.integerSlots() || decDigits > m.decimals() || intDigits + decDigits == 0)
        throw invalid();
    Decimal d = Decimal::parse(clean);
    return negative ? -d : d;
}

// Exact quotients are returned whole, so 1/4 is 0.25. Inexact ones are rounded, so 1/3 gives
// 0.333333333333333.
Decimal quotient(const Decimal& a, const Decimal& b) {
    bool exact = false;
    Decimal q = Decimal::divide(a, b, &exact);
    return exact ? q : q.roundSignificant(15);
}

namespace {

// ---------------------------------------------------------------- functions

Value arithmetic(const Args& a, Decimal (*op)(const Decimal&, const Decimal&)) {
    // A NULL operand gives NULL. Exactly two arguments are read.
    if (anyNull(a))
        return {};
    return Value(op(a[0].decimal(), a[1].decimal()));
}

// Integer exponents up to 1000 in magnitude use exact square-and-multiply. For 2^5 (binary 101),
// result=2 and square=4, then square=16, then result=32. A negative exponent takes the reciprocal
// through quotient.
Value power(const Args& a) {
    if (anyNull(a))
        return {};
    Decimal base = a[0].decimal(), exponent = a[1].decimal();
    if (exponent.isInteger() && exponent.abs() <= Decimal(1000)) {
        auto n = *exponent.abs().toInt64();
        Decimal result(1), square = base;
        for (; n > 0; n >>= 1) {
            if (n & 1)
                result = result * square;
            // The last squaring is skipped, since its product would never be used.
            if (n > 1)
                square = square * square;
        }
        return Value(exponent.sign() < 0 ? quotient(Decimal(1), result) : result);
    }
    // A negative base has no real power of a fraction.
    if (base.sign() < 0 && !exponent.isInteger())
        throw oraError(ora::ArgumentOutOfRange, "argument '" + base.toString() + "' is out of range");
    // Other exponents fall back to double pow, rounded to 15 significant digits. An infinite or
    // NaN result throws NumericOverflow.
    double r = std::pow(base.toDouble(), exponent.toDouble());
    if (!std::isfinite(r))
        throw oraError(ora::NumericOverflow);
    return Value(Decimal::fromDouble(r).roundSignificant(15));
}

// CAST(x AS NUMBER(p, s)): rounded to s places; more than p - s integer digits is
// ORA-01438. A precision of -1 means none was given.
Value castNumber(const Args& a) {
    if (a[0].isNull())
        return {};
    Decimal d = a[0].decimal();
    int precision = places(a[1]), scale = places(a[2]);
    // Without a precision, scale 0 rounds to an integer and any other scale leaves the value
    // unchanged.
    if (precision < 0)
        return Value(scale == 0 ? d.round(0) : d);
    d = d.round(scale);
    // With p=5 and s=2 the limit is 3, so 1234.567 (rounded to 1234.57) throws, while 999.994
    // (rounded to 999.99) passes. Zero always passes.
    if (!d.isZero() && d.exponent() >= precision - scale)
        throw oraError(ora::PrecisionExceeded);
    return Value(d);
}

// CAST(x AS VARCHAR2(n) | CHAR(n)): a text longer than n is ORA-25137; CHAR pads.
Value castText(const Args& a) {
    if (a[0].isNull())
        return {};
    // Non-text values are converted with toString before their length is measured.
    std::string s = a[0].kind() == Value::Kind::Text ? a[0].text() : a[0].toString();
    long long size = places(a[1]);
    // Counts UTF-8 characters by skipping continuation bytes (10xxxxxx), so a two-byte 'é' counts
    // as one.
    long long length = std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; });
    if (length > size)
        throw oraError(ora::DataValueOutOfRange);
    // A non-zero third argument selects CHAR, which pads with blanks to `size` characters.
    if (places(a[2]) != 0)
        s.append(static_cast<std::size_t>(size - length), ' ');
    return Value(std::move(s));
}

// The count records whether any non-NULL value arrived, so an all-NULL group sums to NULL rather
// than 0.
class Sum final : public backend::Aggregate {
public:
    void step(const Args& a) override {
        if (a[0].isNull())
            return;
        total_ = total_ + a[0].decimal();
        ++count_;
    }
    Value result() override { return count_ ? Value(total_) : Value(); }

private:
    Decimal total_;
    long long count_ = 0;
};

// Average feeds the same rows to an inner Sum and divides by its own count through quotient, so 1,
// 2 and 2 average to 1.66666666666667.
class Average final : public backend::Aggregate {
public:
    void step(const Args& a) override {
        if (a[0].isNull())
            return;
        sum_.step(a);
        ++count_;
    }
    Value result() override {
        Value total = sum_.result();
        return total.isNull() ? Value() : Value(quotient(total.decimal(), Decimal(count_)));
    }

private:
    Sum sum_;
    long long count_ = 0;
};

// Median collects the non-NULL values and picks the middle one lazily in result.
class Median final : public backend::Aggregate {
public:
    void step(const Args& a) override {
        if (!a[0].isNull())
            values_.push_back(a[0].decimal());
    }
    Value result() override {
        if (values_.empty())
            return {};
        std::size_t mid = values_.size() / 2;
        // nth_element leaves every value before mid no greater than values_[mid]. So for an even
        // count the lower middle is the largest of those values. For example, {4,1,3,2} gives
        // upper 3 and lower 2, so the median is 2.5.
        std::nth_element(values_.begin(), values_.begin() + static_cast<std::ptrdiff_t>(mid), values_.end());
        Decimal upper = values_[mid];
        if (values_.size() % 2)
            return Value(upper);
        Decimal lower =
            *std::max_element(values_.begin(), values_.begin() + static_cast<std::ptrdiff_t>(mid));
        // Halving is done with plain division, not quotient.
        return Value((lower + upper) / Decimal(2));
    }

private:
    std::vector<Decimal> values_;
};

} // namespace

void addNumberFunctions(std::vector<BuiltinFunction>& f) {
    // Registers a function with its storage name, its arity and a final true flag.
    auto add = [&](std::string name, int n, std::function<Value(const Args&)> fn) {
        f.push_back({std::move(name), n, std::move(fn), true});
    };
    auto unary = [&](std::string name, Decimal (*fn)(const Decimal&)) {
        // A NULL argument gives NULL, and any other value is passed to fn as a decimal.
        add(std::move(name), 1,
            [fn](const Args& a) { return a[0].isNull() ? Value() : Value(fn(a[0].decimal())); });
    };
    add("kdb_add", 2, [](const Args& a) {
        return arithmetic(a, [](const Decimal& x, const Decimal& y) { return x + y; });
    });
    add("kdb_sub", 2, [](const Args& a) {
        return arithmetic(a, [](const Decimal& x, const Decimal& y) { return x - y; });
    });
    add("kdb_mul", 2, [](const Args& a) {
        return arithmetic(a, [](const Decimal& x, const Decimal& y) { return x * y; });
    });
    add("kdb_div", 2, [](const Args& a) { return arithmetic(a, quotient); });
    add("kdb_mod", 2, [](const Args& a) {
        return arithmetic(a, [](const Decimal& x, const Decimal& y) { return x.mod(y); });
    });
    add("kdb_remainder", 2, [](const Args& a) {
        return arithmetic(a, [](const Decimal& x, const Decimal& y) { return x.remainder(y); });
    });
    unary("kdb_neg", [](const Decimal& x) { return -x; });
    unary("kdb_abs", [](const Decimal& x) { return x.abs(); });
    unary("kdb_sign", [](const Decimal& x) { return Decimal(x.sign()); });
    unary("kdb_floor", [](const Decimal& x) { return x.floor(); });
    unary("kdb_ceil", [](const Decimal& x) { return x.ceil(); });
    unary("kdb_number", [](const Decimal& x) { return x; });
    add("kdb_number_in", 1, [](const Args& a) {
        // NULL and non-text values pass through unchanged. Only text is converted to a number.
        if (a[0].isNull() || a[0].kind() != Value::Kind::Text)
            return a[0];
        return Value(a[0].decimal());
    });
    add("kdb_power", 2, power);
    // This is registered with arity -1 and checks its own count, one to three arguments.
    add("kdb_to_number", -1, [](const Args& a) {
        if (a.empty() || a.size() > 3)
            throw oraError(ora::InvalidArgumentCount);
        if (a[0].isNull())
            return Value();
        // With one argument, or when the value is not text, the format is ignored and the value is
        // converted directly.
        if (a.size() == 1 || a[0].kind() != Value::Kind::Text)
            return Value(a[0].decimal());
        if (a[1].isNull())
            return Value();
        // A missing or NULL NLS argument means the default characters.
        std::string nls = a.size() > 2 && !a[2].isNull() ? a[2].text() : "";
        return Value(parseNumberModel(a[0].text(), a[1].toString(), nls));
    });
    add("kdb_cast_number", 3, castNumber);
    add("kdb_cast_text", 3, castText);
}

const std::vector<BuiltinAggregate>& builtinAggregates() {
    // Built once. Each factory call makes a fresh accumulator, so groups never share totals.
    static const std::vector<BuiltinAggregate> aggregates = {
        {"kdb_sum", 1, [] { return std::make_unique<Sum>(); }},
        {"kdb_avg", 1, [] { return std::make_unique<Average>(); }},
        {"kdb_median", 1, [] { return std::make_unique<Median>(); }},
    };
    return aggregates;
}

} // namespace kdb::sql
