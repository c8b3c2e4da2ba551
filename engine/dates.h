// Day serials, the engine's dates: days since 1899-12-30, the fraction is the time of
// day. One place converts them to and from calendar dates for the engine, the data
// layer, the tools and the tests.
#pragma once

#include <string>

namespace kdb {

// Whole days since 1899-12-30 of a date of the proleptic Gregorian calendar, and back.
long long serialDayFromCivil(int year, int month, int day);
struct CivilDate {
    int year = 1899, month = 12, day = 30;
};
CivilDate civilFromSerialDay(long long serialDay);

bool isLeapYear(int year);
int daysInMonth(int year, int month);

// A date and time to the second. A serial's time is rounded to the nearest second
// (0.9999999 of a second does not read as :59) and a day of 86400 s carries over.
struct CivilTime {
    int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0;
};
double serialFromCivil(const CivilTime& t);
CivilTime civilFromSerial(double serial);

// The local time now as a day serial: in whole seconds, or with the fraction of the second.
double currentSerial();
double preciseCurrentSerial();

// "YYYY-MM-DD HH24:MI:SS", how tools and logs write a date.
std::string isoDateTimeText(double serial);

} // namespace kdb
