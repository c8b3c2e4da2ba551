/*
 * Implements the engine's Oracle-style scalar built-ins: turning numbers to and from text,
 * formatting and parsing dates against Oracle format models, and the kdb_ functions that the
 * translated SQL calls by storage name. A date is a serial day count whose fraction is the time of
 * day, with day 0 on 1899-12-30. formatDate and parseDate walk the format one element at a time,
 * using matchElement. The text, date and conversion functions are built on these helpers.
 * makeFunctions builds the list of built-ins, addNumberFunctions adds more entries to it, and
 * builtinFunctions keeps the finished list for the life of the process.
 */
#include "engine/sql/functions.h"

#include "engine/sql/function_table.h"
#include "engine/sql/lexer.h"
#include "engine/sql/numbers.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <ctime>
#include <limits>

namespace kdb::sql {

// ---------------------------------------------------------------- numbers

double parseNumber(std::string_view text) {
    // Blanks, tabs and line breaks are cut from both ends before anything is checked. For example,
    // "  +1.5e3 " is read as "1.5e3", which gives 1500.
    std::size_t b = 0, e = text.size();
    while (b < e && (text[b] == ' ' || text[b] == '\t' || text[b] == '\n' || text[b] == '\r'))
        ++b;
    while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t' || text[e - 1] == '\n' || text[e - 1] == '\r'))
        --e;
    std::string_view s = text.substr(b, e - b);
    // The leading '+' is dropped here because std::from_chars does not accept a plus sign in front
    // of a number.
    if (!s.empty() && s[0] == '+')
        s.remove_prefix(1);
    if (s.empty())
        throw oraError(ora::InvalidNumber);
    // Only digits, one point, sign and exponent: no "inf", "nan", hex.
    for (char c : s)
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
            throw oraError(ora::InvalidNumber);
    double v = 0;
    // The character filter above lets through strings such as "1-2". For those, from_chars stops
    // before the end of the text, so checking ptr against the end turns any partial read into ORA
    // invalid number.
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || ptr != s.data() + s.size())
        throw oraError(ora::InvalidNumber);
    return v;
}

std::string formatNumber(double value) {
    // Zero is handled first, so -0.0 also prints as "0".
    if (value == 0)
        return "0";
    if (std::isnan(value) || std::isinf(value))
        return value < 0 ? "-~" : "~";
    char buf[128];
    double a = std::fabs(value);
    std::to_chars_result r;
    // Magnitudes from 1e-9 up to (but not including) 1e38 are written in fixed notation, using the
    // shortest text that reads back as the same double. Any other magnitude is written in
    // scientific notation, so 1e40 becomes "1e+40".
    if (a >= 1e-9 && a < 1e38)
        r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    else
        r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string s(buf, r.ptr);
    // Oracle writes no zero before the decimal point: ".5", "-.5".
    if (s.rfind("0.", 0) == 0)
        s.erase(0, 1);
    else if (s.rfind("-0.", 0) == 0)
        s.erase(1, 1);
    return s;
}

// ---------------------------------------------------------------- dates

namespace {

// Seconds of the day, rounded so that 0.9999999 of a second does not print as :59.
long long secondsOfDay(double serial) {
    double day = std::floor(serial);
    // The fraction of the day is rounded to the nearest second. A time that rounds up to 86400 is
    // clamped to 86399, which keeps the result on the same day.
    long long s = std::llround((serial - day) * 86400.0);
    return std::min<long long>(s, 86399);
}

// Day of the week, 0 = Sunday.
int weekday(double serial) {
    // floor, rather than a cast, makes negative serials count whole days backwards, so serial -0.5
    // falls on day -1.
    long long days = static_cast<long long>(std::floor(serial));
    // 1899-12-30 was a Saturday.
    return static_cast<int>(((days + 6) % 7 + 7) % 7);
}

// Lower case for ASCII and the accented Latin capitals of UTF-8 (Ç, Á), from the
// character at byte `from` on.
std::string lowerLatin(std::string s, std::size_t from) {
    for (std::size_t i = from; i < s.size(); ++i) {
        if (s[i] >= 'A' && s[i] <= 'Z')
            s[i] = static_cast<char>(s[i] - 'A' + 'a');
        else if (static_cast<unsigned char>(s[i]) == 0xC3 && i + 1 < s.size()) {
            auto b = static_cast<unsigned char>(s[i + 1]);
            if (b >= 0x80 && b <= 0x9E && b != 0x97)
                s[i + 1] = static_cast<char>(b + 0x20);
            // Steps past the second byte so that it is never read as a character of its own.
            ++i;
        }
    }
    return s;
}

std::string capitalised(std::string_view word, std::string_view element) {
    // "MONTH" -> "JANUARY", "Month" -> "January", "month" -> "january"
    std::string out(word);
    // The case pattern is read from the first two letters of the format element as it was written.
    // "Mo..." keeps the first letter and lowercases the rest. A lowercase first letter lowercases
    // everything. Any other pattern keeps the name exactly as it came in.
    if (element.size() >= 2 && element[0] >= 'A' && element[0] <= 'Z' && element[1] >= 'a' &&
        element[1] <= 'z') {
        out = lowerLatin(out, 1);
    } else if (!element.empty() && element[0] >= 'a' && element[0] <= 'z') {
        out = lowerLatin(out, 0);
    }
    return out;
}

std::size_t characters(std::string_view s) {
    std::size_t n = 0;
    for (char c : s)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

// A name padded with blanks to the longest of its kind in the language, as Oracle
// writes MONTH and DAY without FM.
std::string padded(std::string name, std::string_view (*nameOf)(DateLanguage, int), DateLanguage language,
                   int first, int count) {
    // The width is the longest name of the kind in this language, counted in characters. If that
    // name has 9 characters, a 3-letter name gets 6 blanks added.
    std::size_t width = 0;
    for (int k = first; k < first + count; ++k)
        width = std::max(width, characters(nameOf(language, k)));
    std::size_t have = characters(name);
    if (have < width)
        name.append(width - have, ' ');
    return name;
}

// The English ordinal suffix of the number `out` ends with ("14" -> "TH", "22" ->
// "ND"), in the case TH is written in.
std::string ordinalSuffix(std::string_view out, std::string_view written) {
    std::size_t b = out.size();
    // Walks back over the digits at the end of the text written so far, so TH must come right
    // after a numeric element: "DDTH" on the 14th gives "14TH".
    while (b > 0 && out[b - 1] >= '0' && out[b - 1] <= '9')
        --b;
    // If the text so far does not end in a digit (for example TH after MONTH), there is no number
    // to take a suffix, and the format is refused.
    if (b == out.size())
        throw oraError(ora::DateFormatUnknown, "date format not recognized");
    int lastTwo = 0;
    for (std::size_t k = b; k < out.size(); ++k)
        lastTwo = (lastTwo * 10 + (out[k] - '0')) % 100;
    // A tens digit of 1 (11, 12, 13) always takes TH. Otherwise the last digit picks ST, ND or RD,
    // and anything else takes TH.
    const char* suffix = lastTwo / 10 == 1   ? "TH"
                         : lastTwo % 10 == 1 ? "ST"
                         : lastTwo % 10 == 2 ? "ND"
                         : lastTwo % 10 == 3 ? "RD"
                                             : "TH";
    // The suffix is lowercase only when the element was written starting with a lowercase 't'.
    return written[0] == 't' ? lowerAscii(suffix) : std::string(suffix);
}

bool startsWithCI(std::string_view s, std::size_t pos, std::string_view word) {
    if (pos + word.size() > s.size())
        return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        // Only the text is uppercased. `word` must already be in upper case, as every entry of
        // kElements is.
        char c = s[pos + i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        if (c != word[i])
            return false;
    }
    return true;
}

// Date format elements, longest first so "HH24" wins over "HH" and "MONTH" over "MON".
const std::string_view kElements[] = {
    "YYYY", "SYYYY", "HH24", "HH12", "MONTH", "DDD", "DAY", "YYY",  "RRRR", "MON", "DY",  "DD", "MM",
    "YY",   "RR",    "HH",   "MI",   "SS",    "AM",  "PM",  "A.M.", "P.M.", "FM",  "D",   "Q",  "Y",
    "J",    "SSSSS", "IYYY", "IYY",  "IY",    "I",   "IW",  "WW",   "W",    "CC",  "SCC", "RM", "TH"};

std::string_view matchElement(std::string_view fmt, std::size_t pos) {
    std::string_view best;
    // Because a candidate replaces the current best only when it is strictly longer, the longest
    // element that matches at `pos` wins wherever it sits in the list, so "SSSSS" beats "SS". An
    // empty result means no element starts there.
    for (std::string_view e : kElements)
        if (e.size() > best.size() && startsWithCI(fmt, pos, e))
            best = e;
    return best;
}

} // namespace

std::string formatDate(double serial, std::string_view format, DateLanguage language) {
    // An empty format falls back to the default text, which leaves out the time at midnight.
    if (format.empty())
        return defaultDateText(serial);
    CivilTime t = civilFromSerial(serial);
    std::string out;
    bool fm = false;
    std::size_t i = 0;
    while (i < format.size()) {
        char c = format[i];
        // Double-quoted text is copied as it is. A quote that is never closed runs to the end of
        // the format.
        if (c == '"') {
            std::size_t close = format.find('"', i + 1);
            if (close == std::string_view::npos)
                close = format.size();
            out += format.substr(i + 1, close - i - 1);
            i = close + 1;
            continue;
        }
        std::string_view el = matchElement(format, i);
        if (el.empty()) {
            // A letter that starts no element is an error. Any other character, such as
            // punctuation or a blank, is copied through unchanged.
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
                throw oraError(ora::DateFormatUnknown, "date format not recognized");
            out += c;
            ++i;
            continue;
        }
        std::string_view written = format.substr(i, el.size());
        i += el.size();
        // Numbers are zero-padded to the element's width unless FM is in effect: under "MM" March
        // gives "03", under "FMMM" it gives "3".
        auto num = [&](int v, int width) {
            std::string s = std::to_string(v);
            if (!fm)
                while (static_cast<int>(s.size()) < width)
                    s.insert(s.begin(), '0');
            return s;
        };
        // FM toggles, so a second FM in the same format turns the padding back on for the elements
        // after it.
        if (el == "FM")
            fm = !fm;
        else if (el == "YYYY" || el == "RRRR" || el == "SYYYY")
            out += num(t.year, 4);
        else if (el == "YYY")
            out += num(t.year % 1000, 3);
        else if (el == "IYYY")
            out += num(isoYear(serial), 4);
        else if (el == "IYY")
            out += num(isoYear(serial) % 1000, 3);
        else if (el == "IY")
            out += num(isoYear(serial) % 100, 2);
        else if (el == "I")
            out += num(isoYear(serial) % 10, 1);
        else if (el == "IW")
            out += num(isoWeek(serial), 2);
        else if (el == "WW") {
            // WW counts weeks from 1 January, not from a weekday. 8 January is 7 days in, which
            // gives 7/7 + 1 = week 2.
            CivilTime jan1{t.year, 1, 1};
            out += num(static_cast<int>(std::floor(serial) - serialFromCivil(jan1)) / 7 + 1, 2);
        } else if (el == "W")
            out += std::to_string((t.day - 1) / 7 + 1);
        else if (el == "CC" || el == "SCC")
            out += num((t.year - 1) / 100 + 1, 2);
        else if (el == "RM") {
            static const char* const roman[] = {"I",   "II",   "III", "IV", "V",  "VI",
                                                "VII", "VIII", "IX",  "X",  "XI", "XII"};
            std::string r = written == "rm" ? lowerAscii(roman[t.month - 1]) : roman[t.month - 1];
            // Without FM, the numeral is padded with blanks to 4 characters, the length of "VIII",
            // so "I" becomes "I   ".
            if (!fm)
                r.resize(4, ' ');
            out += r;
        } else if (el == "YY" || el == "RR")
            out += num(t.year % 100, 2);
        else if (el == "Y")
            out += num(t.year % 10, 1);
        else if (el == "MM")
            out += num(t.month, 2);
        else if (el == "DD")
            out += num(t.day, 2);
        else if (el == "DDD") {
            CivilTime jan1{t.year, 1, 1};
            // The day of the year: 1 February is 31 days after 1 January, which gives 032.
            out += num(static_cast<int>(std::floor(serial) - serialFromCivil(jan1)) + 1, 3);
        } else if (el == "D")
            out += std::to_string(weekday(serial) + 1);
        else if (el == "J")
            out += std::to_string(static_cast<long long>(std::floor(serial)) + 2415019);
        else if (el == "Q")
            out += std::to_string((t.month - 1) / 3 + 1);
        else if (el == "HH24")
            out += num(t.hour, 2);
        else if (el == "HH" || el == "HH12")
            out += num(t.hour % 12 == 0 ? 12 : t.hour % 12, 2);
        else if (el == "MI")
            out += num(t.minute, 2);
        else if (el == "SS")
            out += num(t.second, 2);
        else if (el == "SSSSS")
            out += num(t.hour * 3600 + t.minute * 60 + t.second, 5);
        else if (el == "AM" || el == "PM")
            out += capitalised(t.hour < 12 ? "AM" : "PM", written);
        else if (el == "A.M." || el == "P.M.")
            out += capitalised(t.hour < 12 ? "A.M." : "P.M.", written);
        else if (el == "MONTH") {
            std::string name = capitalised(monthName(language, t.month), written);
            // Without FM, the month name is padded with blanks to the length of the longest month
            // name in the language.
            out += fm ? name : padded(name, monthName, language, 1, 12);
        } else if (el == "MON")
            out += capitalised(monthAbbreviation(language, t.month), written);
        else if (el == "DAY") {
            std::string name = capitalised(dayName(language, weekday(serial)), written);
            out += fm ? name : padded(name, dayName, language, 0, 7);
        } else if (el == "DY")
            out += capitalised(dayAbbreviation(language, weekday(serial)), written);
        else if (el == "TH")
            out += ordinalSuffix(out, written);
    }
    return out;
}

std::string defaultDateText(double serial) {
    // Midnight, after rounding to the second, prints as the date alone. Any other time prints with
    // HH24:MI:SS.
    if (secondsOfDay(serial) == 0)
        return formatDate(serial, "DD/MM/YYYY");
    return formatDate(serial, "DD/MM/YYYY HH24:MI:SS");
}

double parseDate(std::string_view text, std::string_view format, DateLanguage language) {
    if (format.empty()) {
        // The default formats: DD/MM/YYYY and ISO, each with an optional time.
        bool iso = text.size() >= 10 && text[4] == '-';
        std::string_view f = iso ? "YYYY-MM-DD HH24:MI:SS" : "DD/MM/YYYY HH24:MI:SS";
        return parseDate(text, f);
    }
    // Parts the format does not set keep these starting values: year 0 (filled in later), January,
    // day 1 and midnight.
    CivilTime t{0, 1, 1, 0, 0, 0};
    bool haveYear = false, pm = false, twelve = false;
    std::size_t i = 0, p = 0;
    auto skipSpaces = [&] {
        while (p < text.size() && text[p] == ' ')
            ++p;
    };
    // readInt skips blanks, takes an optional sign and reads up to `maxDigits` digits. If no digit
    // is found it throws ORA non-numeric character.
    auto readInt = [&](int maxDigits) {
        skipSpaces();
        bool negative = false;
        if (p < text.size() && (text[p] == '-' || text[p] == '+'))
            negative = text[p++] == '-';
        int v = 0, n = 0;
        while (p < text.size() && n < maxDigits && text[p] >= '0' && text[p] <= '9') {
            v = v * 10 + (text[p++] - '0');
            ++n;
        }
        if (n == 0)
            throw oraError(ora::NonNumericCharacter);
        return negative ? -v : v;
    };
    while (i < format.size()) {
        // Running out of text ends the parse, and the rest of the format is ignored. This lets
        // "15/03/2024" match "DD/MM/YYYY HH24:MI:SS" and get a time of 00:00:00.
        if (p >= text.size()) {
            // The rest of the format may be left out (time parts of the default formats).
            break;
        }
        char c = format[i];
        if (c == '"') {
            std::size_t close = format.find('"', i + 1);
            if (close == std::string_view::npos)
                close = format.size();
            // A quoted literal in the format skips the same number of bytes of the text without
            // comparing them.
            p += close - i - 1;
            i = close + 1;
            continue;
        }
        std::string_view el = matchElement(format, i);
        if (el.empty()) {
            // Punctuation in the format matches any punctuation or blank in the text.
            ++i;
            // A format character that is not an element uses up at most one text character, and
            // only if that character is neither a digit nor a letter. So "2024-3-5" reads under
            // "YYYY/MM/DD", and a missing separator is simply passed over.
            if (p < text.size() && !(text[p] >= '0' && text[p] <= '9') &&
                !((text[p] >= 'A' && text[p] <= 'Z') || (text[p] >= 'a' && text[p] <= 'z')))
                ++p;
            continue;
        }
        i += el.size();
        if (el == "FM")
            continue;
        if (el == "YYYY" || el == "RRRR" || el == "SYYYY") {
            t.year = readInt(4);
            haveYear = true;
        } else if (el == "YY" || el == "RR") {
            // Up to 4 digits are read even for YY and RR, so a full year such as "2024" is kept as
            // given.
            int y = readInt(4);
            if (y < 100) {
                // A two-digit RR year below 50 goes into the 2000s and the rest into the 1900s, so
                // "24" gives 2024 and "75" gives 1975. YY always adds 2000.
                if (el == "RR")
                    y += y < 50 ? 2000 : 1900;
                else
                    y += 2000;
            }
            t.year = y;
            haveYear = true;
        } else if (el == "MM") {
            t.month = readInt(2);
            if (t.month < 1 || t.month > 12)
                throw oraError(ora::InvalidMonth);
        } else if (el == "MON" || el == "MONTH") {
            skipSpaces();
            t.month = readMonthName(language, text, p);
            if (t.month == 0)
                throw oraError(ora::InvalidMonth);
        } else if (el == "DD") {
            // The day is checked only at the end, once the month and year are known.
            t.day = readInt(2);
        } else if (el == "HH24") {
            t.hour = readInt(2);
            if (t.hour > 23)
                throw oraError(ora::Hour24OutOfRange);
        } else if (el == "HH" || el == "HH12") {
            t.hour = readInt(2);
            twelve = true;
            if (t.hour < 1 || t.hour > 12)
                throw oraError(ora::Hour12OutOfRange);
        } else if (el == "MI") {
            t.minute = readInt(2);
            if (t.minute > 59)
                throw oraError(ora::MinutesOutOfRange);
        } else if (el == "SS") {
            t.second = readInt(2);
            if (t.second > 59)
                throw oraError(ora::SecondsOutOfRange);
        } else if (el == "AM" || el == "PM" || el == "A.M." || el == "P.M.") {
            skipSpaces();
            // Only the first letter of the text decides the half of the day ('P' or 'p' means PM).
            // The text then moves forward by the length of the element, so "A.M." uses up 4
            // characters.
            pm = startsWithCI(text, p, "P");
            p += el.size();
        } else if (el == "DY" || el == "DAY") {
            // The day's name is checked and otherwise ignored: the date decides it.
            skipSpaces();
            if (readDayName(language, text, p) < 0)
                throw oraError(ora::InvalidDayOfWeek);
        } else if (el == "TH") {
            // An ordinal suffix after a number ("14th").
            for (std::string_view suffix : {"ST", "ND", "RD", "TH"})
                if (startsWithCI(text, p, suffix)) {
                    p += 2;
                    break;
                }
        } else if (el == "J") {
            // J decides the whole date, so it returns at once and ignores the rest of the format
            // and the text.
            return readInt(7) - 2415019.0;
        } else {
            // Any other element, such as DDD, D, Q or CC, reads up to 3 digits and throws them
            // away.
            readInt(3);
        }
    }
    skipSpaces();
    // Anything left in the text after the format is used up, apart from blanks, is an error.
    if (p < text.size())
        throw oraError(ora::DateFormatEndsEarly);
    if (!haveYear) {
        // When the format gives no year, the current year on the local clock is used.
        std::tm now{};
        std::time_t clock = std::time(nullptr);
        localtime_r(&clock, &now);
        t.year = now.tm_year + 1900;
    }
    if (twelve)
        t.hour = t.hour % 12 + (pm ? 12 : 0);
    if (t.year == 0)
        throw oraError(ora::YearOutOfRange);
    // The day is checked against the real length of the month, so 29/02 passes only in a leap
    // year.
    if (t.day < 1 || t.day > daysInMonth(t.year, t.month))
        throw oraError(ora::DayOfMonthOutOfRange);
    return serialFromCivil(t);
}

double asDateSerial(const Value& v) {
    switch (v.kind()) {
    case Value::Kind::Date:
        return v.dateSerial();
    case Value::Kind::Number:
        // A number is taken to be a serial already, so 45000 is used as it is.
        return v.number();
    case Value::Kind::Text:
        // Text is read with the default formats: DD/MM/YYYY or ISO, each with an optional time.
        return parseDate(v.text(), "");
    default:
        throw oraError(ora::InconsistentDatatypes, "inconsistent datatypes: expected DATE got BLOB");
    }
}

// ---------------------------------------------------------------- functions

namespace {

using Args = std::vector<Value>;

bool anyNull(const Args& a, std::size_t count) {
    // Only the first `count` arguments are checked. The others are left to the caller.
    for (std::size_t i = 0; i < count && i < a.size(); ++i)
        if (a[i].isNull())
            return true;
    return false;
}

double num(const Value& v) {
    return v.number();
}

long long integer(const Value& v) {
    // Truncates toward zero, so -2.7 gives -2.
    return static_cast<long long>(std::trunc(v.number()));
}

// Places for ROUND / TRUNC of a number, kept within what a NUMBER can hold.
int places(const Value& v) {
    // The place count is clamped to between -1000 and 1000 before the cast to int.
    return static_cast<int>(std::clamp<long long>(integer(v), -1000, 1000));
}

std::string text(const Value& v) {
    if (v.kind() == Value::Kind::Text)
        return v.text();
    return v.toString();
}

// Character positions of a UTF-8 text: offsets[i] is the byte where character i starts.
std::vector<std::size_t> charOffsets(const std::string& s) {
    // The result has one more entry than there are characters. The last entry is s.size(), so the
    // slice for character i always runs from offsets[i] to offsets[i+1]. For example, "aé" (3
    // bytes) gives {0, 1, 3}.
    std::vector<std::size_t> offsets;
    offsets.reserve(s.size() + 1);
    for (std::size_t i = 0; i < s.size(); ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80)
            offsets.push_back(i);
    offsets.push_back(s.size());
    return offsets;
}

bool isAscii(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

long long charLength(const std::string& s) {
    // Pure ASCII text, where every byte is one character, skips building the offsets.
    if (isAscii(s))
        return static_cast<long long>(s.size());
    return static_cast<long long>(charOffsets(s).size()) - 1;
}

// Characters [from, from+count) of s, 0-based.
std::string charSlice(const std::string& s, long long from, long long count) {
    if (isAscii(s)) {
        if (from >= static_cast<long long>(s.size()))
            return {};
        // substr limits the count to what is left, so asking past the end just returns the rest of
        // the text.
        return s.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(count));
    }
    auto off = charOffsets(s);
    long long n = static_cast<long long>(off.size()) - 1;
    if (from >= n)
        return {};
    // The end is limited to the number of characters, so an oversized count gives the rest of the
    // text.
    long long to = std::min(n, from + count);
    return s.substr(off[static_cast<std::size_t>(from)],
                    off[static_cast<std::size_t>(to)] - off[static_cast<std::size_t>(from)]);
}

// Case mapping for ASCII and the Latin-1 letters of UTF-8 (á, ç, õ...), which is
// what Portuguese and Spanish text needs.
std::string caseMapped(const std::string& s, bool upper) {
    std::string out = upper ? upperAscii(s) : lowerAscii(s);
    // After the ASCII letters are mapped, each two-byte letter starting with 0xC3 moves 0x20
    // between the small-letter range (0xA0 to 0xBE) and the capital range (0x80 to 0x9E). The
    // divide and multiply signs (0xB7, 0x97) are left as they are.
    for (std::size_t i = 0; i + 1 < out.size(); ++i) {
        if (static_cast<unsigned char>(out[i]) != 0xC3)
            continue;
        auto b = static_cast<unsigned char>(out[i + 1]);
        if (upper && b >= 0xA0 && b <= 0xBE && b != 0xB7)
            out[i + 1] = static_cast<char>(b - 0x20);
        if (!upper && b >= 0x80 && b <= 0x9E && b != 0x97)
            out[i + 1] = static_cast<char>(b + 0x20);
        ++i;
    }
    return out;
}

Value substrFn(const Args& a) {
    if (anyNull(a, a.size()))
        return {};
    std::string s = text(a[0]);
    long long len = charLength(s);
    long long pos = integer(a[1]);
    // Position 0 is read as 1. A negative position counts from the end: with 5 characters, -2
    // gives 4, so SUBSTR('ABCDE', -2) returns 'DE'.
    if (pos == 0)
        pos = 1;
    if (pos < 0)
        pos = len + pos + 1;
    // A start outside the text gives NULL, not an empty string.
    if (pos < 1 || pos > len)
        return {};
    long long count = len;
    if (a.size() > 2) {
        count = integer(a[2]);
        // A length below 1 also gives NULL.
        if (count < 1)
            return {};
    }
    return Value(charSlice(s, pos - 1, count));
}

Value instrFn(const Args& a) {
    if (anyNull(a, a.size()))
        return {};
    std::string s = text(a[0]);
    std::string sub = text(a[1]);
    long long pos = a.size() > 2 ? integer(a[2]) : 1;
    long long occurrence = a.size() > 3 ? integer(a[3]) : 1;
    // An occurrence of 0 or less is refused before anything is searched.
    if (occurrence <= 0)
        throw oraError(ora::ArgumentOutOfRange,
                       "argument '" + std::to_string(occurrence) + "' is out of range");
    // Start position 0 never finds anything and returns 0.
    if (pos == 0)
        return Value(0);
    std::vector<std::size_t> off = charOffsets(s);
    long long n = static_cast<long long>(off.size()) - 1;
    auto matchesAt = [&](long long c) {
        // Matching compares bytes from the character's first byte, so a multi-byte `sub` matches
        // only whole characters starting there.
        return s.compare(off[static_cast<std::size_t>(c)], sub.size(), sub) == 0;
    };
    if (pos > 0) {
        // A positive start searches forward from that character. The returned position is 1-based
        // and counted in characters, not bytes.
        for (long long c = pos - 1; c < n; ++c)
            if (matchesAt(c) && --occurrence == 0)
                return Value(c + 1);
    } else {
        // A negative start searches backward, starting at the character that many from the end (-1
        // is the last character), and counts occurrences toward the front.
        for (long long c = n + pos; c >= 0; --c)
            if (c < n && matchesAt(c) && --occurrence == 0)
                return Value(c + 1);
    }
    return Value(0);
}

Value padFn(const Args& a, bool right) {
    if (anyNull(a, a.size()))
        return {};
    std::string s = text(a[0]);
    long long width = integer(a[1]);
    // A width of 0 or less gives NULL.
    if (width <= 0)
        return {};
    std::string pad = a.size() > 2 ? text(a[2]) : " ";
    long long len = charLength(s);
    // Text already as wide as the width or wider is cut to the width, on the left end for both
    // LPAD and RPAD.
    if (len >= width)
        return Value(charSlice(s, 0, width));
    std::string fill;
    long long need = width - len;
    long long padLen = charLength(pad);
    // The pad is repeated, and its last copy is cut to fit. RPAD('ab', 5, 'xy') needs 3
    // characters, which gives "xy" and then "x", so the result is "abxyx". LPAD('7', 3, '0') gives
    // "007".
    while (need > 0) {
        long long take = std::min(need, padLen);
        fill += charSlice(pad, 0, take);
        need -= take;
    }
    return Value(right ? s + fill : fill + s);
}

Value trimFn(const Args& a, bool left, bool right) {
    if (anyNull(a, a.size()))
        return {};
    std::string s = text(a[0]);
    // The set is searched byte by byte, and a single blank is used by default.
    std::string set = a.size() > 1 ? text(a[1]) : " ";
    std::size_t b = 0, e = s.size();
    if (left)
        while (b < e && set.find(s[b]) != std::string::npos)
            ++b;
    if (right)
        while (e > b && set.find(s[e - 1]) != std::string::npos)
            --e;
    return Value(s.substr(b, e - b));
}

double truncDate(double serial, std::string fmt) {
    return truncDateTo(serial, fmt);
}

int dayNumber(const Value& v) {
    return weekdayFromName(v);
}

double addMonths(double serial, long long months) {
    CivilTime t = civilFromSerial(serial);
    double time = serial - std::floor(serial);
    // A date on the last day of its month stays on the last day: 2024-02-29 plus 12 months gives
    // 2025-02-28, and so does 2025-02-28 minus 12.
    bool lastDay = t.day == daysInMonth(t.year, t.month);
    // Counting months from year 0 lets one division split the total back into a year and a month:
    // January 2024 plus 1 gives February 2024.
    long long total = static_cast<long long>(t.year) * 12 + (t.month - 1) + months;
    int year = static_cast<int>(total / 12);
    int month = static_cast<int>(total % 12) + 1;
    int dim = daysInMonth(year, month);
    // A day past the end of the target month is pulled back to the month's last day, so 31 January
    // plus 1 month gives the 29th or 28th of February. The time of day is added back afterward.
    int day = lastDay || t.day > dim ? dim : t.day;
    return serialFromCivil({year, month, day}) + time;
}

Value toCharFn(const Args& a, bool asDate) {
    if (a.empty() || a[0].isNull())
        return {};
    std::string fmt = a.size() > 1 && !a[1].isNull() ? text(a[1]) : "";
    // A date value, or a call made as kdb_to_char_date, is formatted as a date. The language comes
    // from the NLS argument when one is given, and is American otherwise.
    if (asDate || a[0].kind() == Value::Kind::Date)
        return Value(formatDate(asDateSerial(a[0]), fmt,
                                a.size() > 2 && !a[2].isNull() ? dateLanguageFromNls(text(a[2]))
                                                               : DateLanguage::American));
    std::string nls = a.size() > 2 && !a[2].isNull() ? text(a[2]) : "";
    if (a[0].kind() == Value::Kind::Text) {
        // Text with no format is returned as it is. With a format, the text is first read as a
        // decimal and then formatted as a number.
        if (fmt.empty())
            return a[0];
        return Value(formatNumberModel(Decimal::parse(a[0].text()), fmt, nls));
    }
    if (fmt.empty())
        return Value(a[0].toString());
    // A date format applied to a serial (a date read back as a number).
    std::string upper = upperAscii(fmt);
    // A format with date letters, no '9', and not a number model on its own, is applied to a
    // number read as a date serial. So TO_CHAR(45000, 'DD/MM/YYYY') prints a date.
    if (upper.find_first_of("YMDHS") != std::string::npos && upper.find('9') == std::string::npos &&
        !isStandaloneNumberModel(fmt))
        return Value(formatDate(num(a[0]), fmt));
    return Value(formatNumberModel(a[0].decimal(), fmt, nls));
}

Value concatFn(const Args& a) {
    std::string out;
    for (const Value& v : a) {
        switch (v.kind()) {
        // NULL adds nothing, so 'A' || NULL gives 'A'. Dates are added in the default date text.
        case Value::Kind::Null:
            break;
        case Value::Kind::Text:
            out += v.text();
            break;
        case Value::Kind::Date:
            out += defaultDateText(v.dateSerial());
            break;
        default:
            out += v.toString();
            break;
        }
    }
    return Value(std::move(out));
}

Value date(double serial) {
    return Value::date(serial);
}

std::vector<BuiltinFunction> makeFunctions() {
    std::vector<BuiltinFunction> f;
    // Each entry has a storage name, an argument count (-1 for any count), a body, and whether the
    // function is deterministic (true unless stated).
    auto add = [&](std::string name, int n, std::function<Value(const Args&)> fn, bool det = true) {
        f.push_back({std::move(name), n, std::move(fn), det});
    };
    add("kdb_concat", -1, concatFn);
    add("kdb_datetext", 1,
        [](const Args& a) { return a[0].isNull() ? Value() : Value(defaultDateText(asDateSerial(a[0]))); });
    add("kdb_substr", -1, substrFn);
    add("kdb_instr", -1, instrFn);
    add("kdb_length", 1,
        [](const Args& a) { return a[0].isNull() ? Value() : Value(charLength(text(a[0]))); });
    add("kdb_upper", 1,
        [](const Args& a) { return a[0].isNull() ? Value() : Value(caseMapped(text(a[0]), true)); });
    add("kdb_lower", 1,
        [](const Args& a) { return a[0].isNull() ? Value() : Value(caseMapped(text(a[0]), false)); });
    add("kdb_initcap", 1, [](const Args& a) {
        if (a[0].isNull())
            return Value();
        // The whole text is lowercased first, and then the first letter of each word is raised. So
        // "joão da SILVA" gives "João Da Silva".
        std::string s = caseMapped(text(a[0]), false);
        bool start = true;
        for (std::size_t i = 0; i < s.size(); ++i) {
            auto c = static_cast<unsigned char>(s[i]);
            // Digits and every non-ASCII byte count as part of a word, so an accented letter does
            // not start a new word.
            bool letter = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c >= 0x80;
            if (start && c >= 'a' && c <= 'z')
                s[i] = static_cast<char>(c - 'a' + 'A');
            // A two-byte letter that opens a word is raised whole by mapping its two bytes
            // together.
            if (start && c == 0xC3 && i + 1 < s.size())
                s.replace(i, 2, caseMapped(s.substr(i, 2), true));
            // Continuation bytes leave `start` as it is, so a multi-byte letter is handled as one
            // character.
            if ((c & 0xC0) == 0x80)
                continue; // inside a multi-byte letter
            start = !letter;
        }
        return Value(s);
    });
    add("kdb_rpad", -1, [](const Args& a) { return padFn(a, true); });
    add("kdb_lpad", -1, [](const Args& a) { return padFn(a, false); });
    add("kdb_trim", -1, [](const Args& a) { return trimFn(a, true, true); });
    add("kdb_ltrim", -1, [](const Args& a) { return trimFn(a, true, false); });
    add("kdb_rtrim", -1, [](const Args& a) { return trimFn(a, false, true); });
    add("kdb_replace", -1, [](const Args& a) {
        if (a[0].isNull())
            return Value();
        std::string s = text(a[0]);
        // A missing or NULL search string returns the text unchanged. A missing replacement
        // removes each match, so REPLACE('a-b-c', '-') gives 'abc'.
        if (a.size() < 2 || a[1].isNull())
            return Value(s);
        std::string from = text(a[1]), to = a.size() > 2 ? text(a[2]) : "";
        std::string out;
        for (std::size_t i = 0; i < s.size();) {
            if (s.compare(i, from.size(), from) == 0) {
                out += to;
                i += from.size();
            } else {
                out += s[i++];
            }
        }
        return Value(out);
    });
    add("kdb_translate", 3, [](const Args& a) {
        if (anyNull(a, 3))
            return Value();
        // Character by character, so accented letters (two bytes in UTF-8) map whole.
        auto characters = [](const std::string& t) {
            std::vector<std::string_view> out;
            for (std::size_t i = 0; i < t.size();) {
                std::size_t n = 1;
                while (i + n < t.size() && (static_cast<unsigned char>(t[i + n]) & 0xC0) == 0x80)
                    ++n;
                out.emplace_back(t.data() + i, n);
                i += n;
            }
            return out;
        };
        const std::string s = text(a[0]), from = text(a[1]), to = text(a[2]);
        const auto fromChars = characters(from), toChars = characters(to);
        // Plain ASCII, most of any text, is looked up in a table rather than searched.
        std::array<int, 128> ascii;
        ascii.fill(-1);
        // The table is filled from the back, so the first position of a character repeated in
        // `from` is the one that counts.
        for (std::size_t k = fromChars.size(); k-- > 0;)
            if (fromChars[k].size() == 1 && static_cast<unsigned char>(fromChars[k][0]) < 0x80)
                ascii[static_cast<unsigned char>(fromChars[k][0])] = static_cast<int>(k);
        std::string out;
        out.reserve(s.size());
        for (std::size_t i = 0; i < s.size();) {
            const auto b = static_cast<unsigned char>(s[i]);
            if (b < 0x80) {
                ++i;
                const int k = ascii[b];
                // A character not in `from` is kept. A character whose position in `from` has no
                // partner in `to` is dropped, so TRANSLATE('abc', 'ab', 'X') gives 'Xc'.
                if (k < 0)
                    out += static_cast<char>(b);
                else if (static_cast<std::size_t>(k) < toChars.size())
                    out += toChars[static_cast<std::size_t>(k)];
                continue;
            }
            std::size_t n = 1;
            while (i + n < s.size() && (static_cast<unsigned char>(s[i + n]) & 0xC0) == 0x80)
                ++n;
            const std::string_view c(s.data() + i, n);
            i += n;
            // Multi-byte characters are looked up by a linear search over the whole-character
            // list, and the first match wins, as it does for ASCII.
            const auto k = std::find(fromChars.begin(), fromChars.end(), c);
            if (k == fromChars.end())
                out += c;
            else if (static_cast<std::size_t>(k - fromChars.begin()) < toChars.size())
                out += toChars[static_cast<std::size_t>(k - fromChars.begin())];
        }
        return Value(out);
    });
    add("kdb_trunc", -1, [](const Args& a) {
        if (anyNull(a, a.size()))
            return Value();
        // A date is truncated as a date. A number with a text second argument is taken as a date
        // serial. Anything else is truncated as a decimal to the given places, 0 by default.
        if (a[0].kind() == Value::Kind::Date)
            return date(truncDate(a[0].dateSerial(), a.size() > 1 ? text(a[1]) : ""));
        if (a.size() > 1 && a[1].kind() == Value::Kind::Text)
            return date(truncDate(asDateSerial(a[0]), text(a[1])));
        return Value(a[0].decimal().trunc(a.size() > 1 ? places(a[1]) : 0));
    });
    add("kdb_trunc_date", -1, [](const Args& a) {
        if (anyNull(a, a.size()))
            return Value();
        return date(truncDate(asDateSerial(a[0]), a.size() > 1 ? text(a[1]) : ""));
    });
    add("kdb_round", -1, [](const Args& a) {
        if (anyNull(a, a.size()))
            return Value();
        return Value(a[0].decimal().round(a.size() > 1 ? places(a[1]) : 0));
    });
    add("kdb_round_date", -1, [](const Args& a) {
        if (anyNull(a, a.size()))
            return Value();
        return date(roundDateTo(asDateSerial(a[0]), a.size() > 1 ? text(a[1]) : ""));
    });
    add("kdb_next_day", 2, [](const Args& a) {
        if (anyNull(a, 2))
            return Value();
        double s = asDateSerial(a[0]);
        int target = dayNumber(a[1]);
        // This counts the days ahead to the target weekday. From a Wednesday (3) to Monday (1)
        // gives (1 - 3 + 7) % 7 = 5. The same weekday gives 7, so the result is always later than
        // the date.
        int ahead = (target - weekday(s) + 7) % 7;
        if (ahead == 0)
            ahead = 7;
        return date(s + ahead);
    });
    add("kdb_last_day", 1, [](const Args& a) {
        if (a[0].isNull())
            return Value();
        double s = asDateSerial(a[0]);
        CivilTime t = civilFromSerial(s);
        // This moves to the month's last day and keeps the time of day: 10 February 2024 plus 19
        // gives the 29th.
        return date(s + (daysInMonth(t.year, t.month) - t.day));
    });
    add("kdb_add_months", 2, [](const Args& a) {
        if (anyNull(a, 2))
            return Value();
        return date(addMonths(asDateSerial(a[0]), integer(a[1])));
    });
    add("kdb_months_between", 2, [](const Args& a) {
        if (anyNull(a, 2))
            return Value();
        double x = asDateSerial(a[0]), y = asDateSerial(a[1]);
        CivilTime p = civilFromSerial(x), q = civilFromSerial(y);
        double months = (p.year - q.year) * 12.0 + (p.month - q.month);
        bool bothLast = p.day == daysInMonth(p.year, p.month) && q.day == daysInMonth(q.year, q.month);
        // When the days of the month match, or both dates are the last day of their months, the
        // result is a whole number of months.
        if (p.day == q.day || bothLast)
            return Value(months);
        double fx = p.day + (x - std::floor(x)), fy = q.day + (y - std::floor(y));
        // Otherwise the difference in days, including time, is divided by 31. For 2024-03-15
        // against 2024-01-31, this gives 2 + (15 - 31)/31, about 1.484.
        return Value(months + (fx - fy) / 31.0);
    });
    add("kdb_to_char", -1, [](const Args& a) { return toCharFn(a, false); });
    add("kdb_to_char_date", -1, [](const Args& a) { return toCharFn(a, true); });
    add("kdb_to_date", -1, [](const Args& a) {
        if (a.empty() || a[0].isNull())
            return Value();
        // A value that is not text is taken as a serial and returned as a date.
        if (a[0].kind() != Value::Kind::Text)
            return date(num(a[0]));
        DateLanguage language =
            a.size() > 2 && !a[2].isNull() ? dateLanguageFromNls(text(a[2])) : DateLanguage::American;
        return date(parseDate(a[0].text(), a.size() > 1 && !a[1].isNull() ? text(a[1]) : "", language));
    });
    add("kdb_date_in", 1, [](const Args& a) {
        // NULL and values that are not text go through unchanged. Text is read with the default
        // formats.
        if (a[0].isNull() || a[0].kind() != Value::Kind::Text)
            return a[0];
        return date(parseDate(a[0].text(), ""));
    });
    add("kdb_sqrt", 1, [](const Args& a) {
        if (a[0].isNull())
            return Value();
        Decimal x = a[0].decimal();
        // A negative argument is refused. Otherwise the root is taken in double and rounded to 15
        // significant digits.
        if (x.sign() < 0)
            throw oraError(ora::ArgumentOutOfRange, "argument '" + x.toString() + "' is out of range");
        // Exact for the square of a number of up to 15 significant digits.
        return Value(Decimal::fromDouble(std::sqrt(x.toDouble())).roundSignificant(15));
    });
    add("kdb_chr", 1, [](const Args& a) {
        if (a[0].isNull())
            return Value();
        // Only the low 8 bits are used, so CHR(321) gives the same byte as CHR(65), and the result
        // is always one byte.
        return Value(std::string(1, static_cast<char>(integer(a[0]) & 0xFF)));
    });
    add("kdb_ascii", 1, [](const Args& a) {
        if (a[0].isNull())
            return Value();
        std::string s = text(a[0]);
        // This returns the value of the first byte, which for a multi-byte character is its lead
        // byte.
        return Value(static_cast<int>(static_cast<unsigned char>(s[0])));
    });
    add("kdb_hextoraw", 1, [](const Args& a) {
        if (a[0].isNull())
            return Value();
        if (a[0].kind() == Value::Kind::Blob)
            return a[0];
        std::string s = text(a[0]);
        // Digits are accepted in either case. Any other character throws ORA invalid hex.
        auto nibble = [](char c) -> int {
            if (c >= '0' && c <= '9')
                return c - '0';
            if (c >= 'A' && c <= 'F')
                return c - 'A' + 10;
            if (c >= 'a' && c <= 'f')
                return c - 'a' + 10;
            throw oraError(ora::InvalidHex);
        };
        // An odd count of digits reads as if a leading zero completed the first byte.
        if (s.size() % 2 != 0)
            s.insert(s.begin(), '0');
        Blob out;
        out.reserve(s.size() / 2);
        for (std::size_t i = 0; i < s.size(); i += 2)
            out.push_back(static_cast<std::uint8_t>(nibble(s[i]) * 16 + nibble(s[i + 1])));
        return Value(std::move(out));
    });
    add("kdb_rawtohex", 1, [](const Args& a) {
        if (a[0].isNull())
            return Value();
        static const char digits[] = "0123456789ABCDEF";
        std::string out;
        auto put = [&](std::uint8_t b) {
            out.push_back(digits[b >> 4]);
            out.push_back(digits[b & 0x0F]);
        };
        // A blob is written byte by byte, and any other value as the bytes of its text. Each byte
        // becomes two uppercase hex digits, so 0x3F gives "3F".
        if (a[0].kind() == Value::Kind::Blob)
            for (std::uint8_t b : a[0].blob())
                put(b);
        else
            for (char c : text(a[0]))
                put(static_cast<std::uint8_t>(c));
        return Value(std::move(out));
    });
    auto extreme = [](bool greatest) {
        return [greatest](const Args& a) {
            // Any NULL argument gives NULL.
            if (anyNull(a, a.size()))
                return Value();
            Value best = a[0];
            for (std::size_t i = 1; i < a.size(); ++i) {
                bool better;
                // The kind of the current best value decides how values are compared: text by byte
                // order, and anything else as numbers. The first argument wins ties.
                if (best.kind() == Value::Kind::Text)
                    better = greatest ? text(a[i]) > best.text() : text(a[i]) < best.text();
                else
                    better = greatest ? num(a[i]) > num(best) : num(a[i]) < num(best);
                if (better)
                    best = a[i];
            }
            return best;
        };
    };
    add("kdb_greatest", -1, extreme(true));
    add("kdb_least", -1, extreme(false));
    // The number built-ins are appended to the same list after these.
    addNumberFunctions(f);
    return f;
}

} // namespace

const std::vector<BuiltinFunction>& builtinFunctions() {
    // A function-local static is initialised once, on the first call, even when several threads
    // call at the same time. Every later call returns the same list.
    static const std::vector<BuiltinFunction> functions = makeFunctions();
    return functions;
}

} // namespace kdb::sql
