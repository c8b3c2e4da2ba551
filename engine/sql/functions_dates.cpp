// Dates rounded and truncated to a format element, ISO weeks, and the names of months
// and weekdays in the date languages the engine knows.
#include "engine/dates.h"
#include "engine/sql/function_table.h"
#include "engine/sql/lexer.h"

#include <cmath>

namespace kdb::sql {
namespace {

struct Names {
    std::string_view months[12], monthAbbreviations[12], days[7], dayAbbreviations[7];
};

const Names kAmerican = {
    {"JANUARY", "FEBRUARY", "MARCH", "APRIL", "MAY", "JUNE", "JULY", "AUGUST", "SEPTEMBER", "OCTOBER",
     "NOVEMBER", "DECEMBER"},
    {"JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"},
    {"SUNDAY", "MONDAY", "TUESDAY", "WEDNESDAY", "THURSDAY", "FRIDAY", "SATURDAY"},
    {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"},
};

const Names kPortuguese = {
    {"JANEIRO", "FEVEREIRO", "MARÇO", "ABRIL", "MAIO", "JUNHO", "JULHO", "AGOSTO", "SETEMBRO", "OUTUBRO",
     "NOVEMBRO", "DEZEMBRO"},
    {"JAN", "FEV", "MAR", "ABR", "MAI", "JUN", "JUL", "AGO", "SET", "OUT", "NOV", "DEZ"},
    {"DOMINGO", "SEGUNDA-FEIRA", "TERÇA-FEIRA", "QUARTA-FEIRA", "QUINTA-FEIRA", "SEXTA-FEIRA", "SÁBADO"},
    {"DOM", "SEG", "TER", "QUA", "QUI", "SEX", "SÁB"},
};

const Names& names(DateLanguage language) {
    return language == DateLanguage::Portuguese ? kPortuguese : kAmerican;
}

// Upper case for ASCII and the accented Latin letters of UTF-8.
std::string upperLatin(std::string_view s) {
    // upperAscii handles the ASCII letters; the loop then handles two-byte UTF-8 sequences led by
    // 0xC3 (U+00C0 to U+00FF), where a second byte from 0xA0 to 0xBE is a small letter and
    // subtracting 0x20 gives its capital. 0xB7 (the division sign) is left alone. The byte length
    // never changes, so offsets into the result match offsets into the input.
    std::string out = upperAscii(std::string(s));
    for (std::size_t i = 0; i + 1 < out.size(); ++i) {
        if (static_cast<unsigned char>(out[i]) != 0xC3)
            continue;
        auto b = static_cast<unsigned char>(out[i + 1]);
        if (b >= 0xA0 && b <= 0xBE && b != 0xB7)
            out[i + 1] = static_cast<char>(b - 0x20);
        // Skips the second byte so it is never taken as a lead byte itself.
        ++i;
    }
    return out;
}

// Accents removed from the upper-case letters Portuguese day names use (Ç, Á).
std::string unaccented(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (static_cast<unsigned char>(s[i]) == 0xC3 && i + 1 < s.size()) {
            auto b = static_cast<unsigned char>(s[i + 1]);
            // Ç (second byte 0x87) becomes C, and À to Å (0x80 to 0x85) become A; any other 0xC3
            // letter becomes '?', so it can only match a name that has a '?' in that place.
            out += b == 0x87 ? 'C' : (b >= 0x80 && b <= 0x85) ? 'A' : '?';
            ++i;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Returns 0 for Sunday through 6 for Saturday, the index order of the day arrays. Taking the floor
// drops the time of day; the extra +7 keeps negative serials in range. For example, serial 1 gives
// 7 % 7 = 0 (Sunday), and serial -1 gives 5 (Friday).
int weekday(double serial) {
    long long days = static_cast<long long>(std::floor(serial));
    return static_cast<int>(((days + 6) % 7 + 7) % 7); // 1899-12-30 was a Saturday
}

// Monday of ISO week 1: the week holding January 4th.
double isoYearStart(int year) {
    double jan4 = serialFromCivil({year, 1, 4});
    // (weekday + 6) % 7 is the number of days since Monday. If January 4th is a Sunday, that is 6,
    // so week 1 starts on December 29th.
    return jan4 - (weekday(jan4) + 6) % 7;
}

struct DayTime {
    double day;        // midnight
    long long seconds; // of the day
};

// llround can turn a fraction just under 1 into 86400 seconds. That case is carried into the next
// day so that seconds stay within 0 to 86399.
DayTime split(double serial) {
    double day = std::floor(serial);
    long long s = std::llround((serial - day) * 86400.0);
    if (s >= 86400) {
        day += 1;
        s -= 86400;
    }
    return {day, s};
}

enum class Unit {
    Century,
    Year,
    IsoYear,
    Quarter,
    Month,
    Week,
    IsoWeek,
    MonthWeek,
    Day,
    WeekStart,
    Hour,
    Minute
};

// An empty format means TRUNC/ROUND with no format, which works by day. Valid date elements that
// name no period (SS, AM, FM and so on) give a different error from text that is not a format
// element at all.
Unit unitOf(std::string_view format) {
    std::string f = upperAscii(std::string(format));
    if (f == "CC" || f == "SCC")
        return Unit::Century;
    if (f == "SYYYY" || f == "YYYY" || f == "YEAR" || f == "SYEAR" || f == "YYY" || f == "YY" || f == "Y" ||
        f == "RRRR" || f == "RR")
        return Unit::Year;
    if (f == "IYYY" || f == "IYY" || f == "IY" || f == "I")
        return Unit::IsoYear;
    if (f == "Q")
        return Unit::Quarter;
    if (f == "MONTH" || f == "MON" || f == "MM" || f == "RM")
        return Unit::Month;
    if (f == "WW")
        return Unit::Week;
    if (f == "IW")
        return Unit::IsoWeek;
    if (f == "W")
        return Unit::MonthWeek;
    if (f.empty() || f == "DDD" || f == "DD" || f == "J")
        return Unit::Day;
    if (f == "DAY" || f == "DY" || f == "D")
        return Unit::WeekStart;
    if (f == "HH" || f == "HH12" || f == "HH24")
        return Unit::Hour;
    if (f == "MI")
        return Unit::Minute;
    static const std::string_view dateElements[] = {"SS", "SSSSS", "AM", "PM", "DL", "DS", "TS", "FM", "FX"};
    for (std::string_view e : dateElements)
        if (f == e)
            throw oraError(ora::BadPrecisionSpecifier, "bad precision specifier");
    throw oraError(ora::DateFormatUnknown, "date format not recognized");
}

// The start of the period holding `serial` and of the next one.
std::pair<double, double> period(double serial, Unit unit) {
    DayTime dt = split(serial);
    CivilTime t = civilFromSerial(dt.day);
    switch (unit) {
    case Unit::Century: {
        // Centuries start in year …01. Year 2000 gives 1999/100*100+1 = 1901, while 2001 gives
        // 2001.
        int first = (t.year - 1) / 100 * 100 + 1;
        return {serialFromCivil({first, 1, 1}), serialFromCivil({first + 100, 1, 1})};
    }
    case Unit::Year:
        return {serialFromCivil({t.year, 1, 1}), serialFromCivil({t.year + 1, 1, 1})};
    case Unit::IsoYear: {
        int y = isoYear(dt.day);
        return {isoYearStart(y), isoYearStart(y + 1)};
    }
    case Unit::Quarter: {
        // Gives the first month of the quarter. Month 11 gives 10, and the next quarter then wraps
        // to January of the following year.
        int m = (t.month - 1) / 3 * 3 + 1;
        return {serialFromCivil({t.year, m, 1}),
                m == 10 ? serialFromCivil({t.year + 1, 1, 1}) : serialFromCivil({t.year, m + 3, 1})};
    }
    case Unit::Month:
        return {serialFromCivil({t.year, t.month, 1}), t.month == 12
                                                           ? serialFromCivil({t.year + 1, 1, 1})
                                                           : serialFromCivil({t.year, t.month + 1, 1})};
    case Unit::Week: {
        double jan1 = serialFromCivil({t.year, 1, 1});
        // WW counts 7-day blocks from January 1st, so a week starts on whatever weekday January
        // 1st falls on. For January 10th, floor(9/7) = 1, so the week starts on January 8th.
        double start = jan1 + std::floor((dt.day - jan1) / 7) * 7;
        return {start, start + 7};
    }
    case Unit::IsoWeek: {
        double start = dt.day - (weekday(dt.day) + 6) % 7;
        return {start, start + 7};
    }
    case Unit::MonthWeek: {
        double first = serialFromCivil({t.year, t.month, 1});
        // W counts the same way from the 1st of the month. Near the month's end, the next period's
        // start can fall in the following month.
        double start = first + std::floor((dt.day - first) / 7) * 7;
        return {start, start + 7};
    }
    case Unit::Day:
        return {dt.day, dt.day + 1};
    case Unit::WeekStart: {
        double start = dt.day - weekday(dt.day); // the territory's week starts on Sunday
        return {start, start + 7};
    }
    case Unit::Hour: {
        // Integer division drops the minutes and seconds. 13:45:10 is 49510 s, which becomes 46800
        // s, that is 13:00.
        double start = dt.day + static_cast<double>(dt.seconds / 3600 * 3600) / 86400.0;
        return {start, start + 1.0 / 24};
    }
    case Unit::Minute: {
        double start = dt.day + static_cast<double>(dt.seconds / 60 * 60) / 86400.0;
        return {start, start + 1.0 / 1440};
    }
    }
    // Only reached if `unit` is none of the enumerators handled above.
    return {dt.day, dt.day + 1};
}

} // namespace

double truncDateTo(double serial, std::string_view format) {
    return period(serial, unitOf(format)).first;
}

// A date rounds up from the middle of its period; for years that is July 1st, for
// months and quarters the 16th day of the (middle) month, as Oracle does.
double roundDateTo(double serial, std::string_view format) {
    Unit unit = unitOf(format);
    auto [start, next] = period(serial, unit);
    CivilTime t = civilFromSerial(std::floor(serial));
    bool up = false;
    switch (unit) {
    case Unit::Century:
        // The start year is the …01 year, so 1950 gives a difference of 49 and rounds down, while
        // 1951 gives 50 and rounds up to 2001.
        up = t.year - civilFromSerial(start).year >= 50;
        break;
    case Unit::Year:
        up = t.month >= 7;
        break;
    case Unit::IsoYear:
        // Compares the day with July 1st of the calendar year that has the ISO year's number, not
        // with the middle of the ISO year itself.
        up = std::floor(serial) >= serialFromCivil({isoYear(serial), 7, 1});
        break;
    case Unit::Quarter: {
        int inQuarter = (t.month - 1) % 3;
        // The third month of a quarter always rounds up, the second month does from its 16th, and
        // the first month never does. August 16th gives inQuarter 1 and day 16, so it rounds to
        // October 1st.
        up = inQuarter == 2 || (inQuarter == 1 && t.day >= 16);
        break;
    }
    case Unit::Month:
        up = t.day >= 16;
        break;
    // Covers all week, day, hour and minute units. Exactly half-way rounds up: noon under DD gives
    // 43200 * 2 >= 86400.
    default: {
        // Time-based periods: the half-way point, counted in whole seconds.
        long long elapsed = std::llround((serial - start) * 86400.0);
        long long length = std::llround((next - start) * 86400.0);
        up = elapsed * 2 >= length;
        break;
    }
    }
    return up ? next : start;
}

int isoYear(double serial) {
    double day = std::floor(serial);
    // The ISO year is the calendar year of the Thursday in the day's Monday-based week. A Friday
    // January 1st has its Thursday on December 31st, so that day belongs to the previous ISO year.
    double thursday = day - (weekday(day) + 6) % 7 + 3;
    return civilFromSerial(thursday).year;
}

int isoWeek(double serial) {
    double day = std::floor(serial);
    // isoYear is used, not the calendar year, so late-December days can be in week 1 of the next
    // year and early-January days in week 52 or 53 of the previous one.
    return static_cast<int>((day - isoYearStart(isoYear(day))) / 7) + 1;
}

DateLanguage dateLanguageFromNls(std::string_view nls) {
    std::string s = upperAscii(std::string(nls));
    // Quotes are dropped and the text is upper-cased, so "nls_date_language = 'Brazilian
    // Portuguese'" becomes NLS_DATE_LANGUAGE = BRAZILIAN PORTUGUESE. Only outer spaces are
    // trimmed, so a doubled space inside the language name is rejected.
    std::string compact;
    for (char c : s)
        if (c != '\'' && c != '"')
            compact += c;
    std::size_t eq = compact.find('=');
    auto trimmed = [](std::string x) {
        std::size_t b = x.find_first_not_of(' '), e = x.find_last_not_of(' ');
        return b == std::string::npos ? std::string() : x.substr(b, e - b + 1);
    };
    if (eq == std::string::npos || trimmed(compact.substr(0, eq)) != "NLS_DATE_LANGUAGE")
        throw oraError(ora::InvalidNlsParameter, "invalid NLS parameter string used in SQL function");
    std::string language = trimmed(compact.substr(eq + 1));
    if (language == "AMERICAN" || language == "ENGLISH")
        return DateLanguage::American;
    if (language == "BRAZILIAN PORTUGUESE" || language == "PORTUGUESE")
        return DateLanguage::Portuguese;
    throw oraError(ora::InvalidNlsParameter, "invalid NLS parameter string used in SQL function");
}

// Expects month 1 to 12 and weekday 0 (Sunday) to 6; the arrays are indexed without a bounds
// check.
std::string_view monthName(DateLanguage language, int month) {
    return names(language).months[month - 1];
}
std::string_view monthAbbreviation(DateLanguage language, int month) {
    return names(language).monthAbbreviations[month - 1];
}
std::string_view dayName(DateLanguage language, int weekday) {
    return names(language).days[weekday];
}
std::string_view dayAbbreviation(DateLanguage language, int weekday) {
    return names(language).dayAbbreviations[weekday];
}

namespace {

// The longest of `candidates` that starts `text` at `pos`, as written or without its
// accents; its index, or -1.
int readName(const std::string_view* candidates, int count, std::string_view text, std::size_t& pos) {
    // `rest` is upper-cased the same way as the names, so lower-case input matches. Because
    // upperLatin keeps byte lengths, `length` can be added to `pos` in the original text.
    std::string rest = upperLatin(text.substr(pos));
    int best = -1;
    std::size_t length = 0;
    for (int i = 0; i < count; ++i) {
        std::string name(candidates[i]), plain = unaccented(name);
        for (const std::string& form : {name, plain})
            if (form.size() > length && rest.starts_with(form)) {
                best = i;
                length = form.size();
            }
    }
    if (best >= 0)
        pos += length;
    return best;
}

} // namespace

int readMonthName(DateLanguage language, std::string_view text, std::size_t& pos) {
    const Names& n = names(language);
    int full = readName(n.months, 12, text, pos);
    if (full >= 0)
        return full + 1;
    // Full names are tried first. A miss on both lists returns -1 + 1 = 0, so 0 is the "no month"
    // result.
    return readName(n.monthAbbreviations, 12, text, pos) + 1;
}

int readDayName(DateLanguage language, std::string_view text, std::size_t& pos) {
    const Names& n = names(language);
    int full = readName(n.days, 7, text, pos);
    // Returns 0 to 6, or -1 when neither the full names nor the abbreviations match.
    return full >= 0 ? full : readName(n.dayAbbreviations, 7, text, pos);
}

int weekdayFromName(const Value& day) {
    if (day.kind() == Value::Kind::Text) {
        std::string name = upperLatin(day.text());
        std::string plain = unaccented(name);
        // A text matches if it starts with an abbreviation, American names being checked first.
        // "SUNDAY" matches SUN, "SEGUNDA-FEIRA" matches SEG, and "SAB" matches SÁB through the
        // unaccented form.
        for (const Names* n : {&kAmerican, &kPortuguese})
            for (int d = 0; d < 7; ++d) {
                std::string abbreviation(n->dayAbbreviations[d]);
                if (name.starts_with(abbreviation) || plain.starts_with(unaccented(abbreviation)))
                    return d;
            }
        // Text made only of digits and spaces falls through to be read as a number; any other
        // unmatched text is an error.
        if (name.empty() || name.find_first_not_of("0123456789 ") != std::string::npos)
            throw oraError(ora::InvalidDayOfWeek);
    }
    double n = day.number();
    // Fractions are truncated after the check, so 7.5 gives 6 (Saturday), while 8 and 0.5 are
    // rejected.
    if (n < 1 || n >= 8)
        throw oraError(ora::InvalidDayOfWeek);
    return static_cast<int>(n) - 1; // territory Brazil: 1 = Sunday
}

} // namespace kdb::sql
