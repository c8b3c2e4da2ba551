/*
 * Converts between proleptic Gregorian dates and day serials counted from 1899-12-30, with the
 * time of day as the fraction. The calendar arithmetic runs on days since 1970-01-01 in the two
 * unnamed-namespace helpers. The public functions shift those days by kSerialEpoch. The time
 * conversions split a serial into whole days and seconds.
 */
#include "engine/dates.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace kdb {

namespace {

// Days since 1970-01-01 of a civil date, and back (H. Hinnant's algorithms).
long long daysFromCivil(long long y, unsigned m, unsigned d) {
    // The year is shifted to begin in March, so a leap day falls at its end; for 2000-03-01, era
    // is 5, yoe 0, doy 0 and the result is 11017.
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

// Inverse of daysFromCivil: z is moved to count from 0000-03-01 and split into 400-year eras of
// 146097 days. Months 11 and 12 of the March-based year (mp 10 and 11) are January and February of
// the next civil year.
CivilDate civilFromDays(long long z) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long yy = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    CivilDate out;
    out.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    out.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    out.year = static_cast<int>(yy + (out.month <= 2));
    return out;
}

// 1899-12-30 counted from 1970-01-01.
constexpr long long kSerialEpoch = -25569;

} // namespace

// 1970-01-01 gives 0 + 25569 = 25569.
long long serialDayFromCivil(int year, int month, int day) {
    return daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - kSerialEpoch;
}

CivilDate civilFromSerialDay(long long serialDay) {
    return civilFromDays(serialDay + kSerialEpoch);
}

bool isLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // month must be 1 to 12, since it indexes the table directly.
    return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

double serialFromCivil(const CivilTime& t) {
    return static_cast<double>(serialDayFromCivil(t.year, t.month, t.day)) +
           (t.hour * 3600 + t.minute * 60 + t.second) / 86400.0;
}

CivilTime civilFromSerial(double serial) {
    double dayPart = std::floor(serial);
    // For serial 1.9999999 the fraction rounds to 86400 s, which the carry below turns into
    // 00:00:00 of serial day 2, 1900-01-01.
    long long secs = std::llround((serial - dayPart) * 86400.0);
    long long days = static_cast<long long>(dayPart);
    if (secs >= 86400) {
        secs -= 86400;
        ++days;
    }
    CivilDate d = civilFromSerialDay(days);
    return {d.year,
            d.month,
            d.day,
            static_cast<int>(secs / 3600),
            static_cast<int>(secs / 60 % 60),
            static_cast<int>(secs % 60)};
}

double currentSerial() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return serialFromCivil(
        {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec});
}

double preciseCurrentSerial() {
    double seconds =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    std::time_t whole = static_cast<std::time_t>(seconds);
    std::tm local{};
    localtime_r(&whole, &local);
    // Seconds since 1970 shifted by the local zone's offset and converted to days, plus the 25569
    // days from 1899-12-30 to 1970-01-01.
    return static_cast<double>(-kSerialEpoch) + (seconds + static_cast<double>(local.tm_gmtoff)) / 86400.0;
}

std::string isoDateTimeText(double serial) {
    CivilTime t = civilFromSerial(serial);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return buf;
}

} // namespace kdb
