// Oracle's scalar functions and conversions, written over kdb::Value so the storage
// can call them back and the PL/SQL half can call them directly. Dates are day
// serials (days since 1899-12-30, the fraction is the time of day).
#pragma once

#include "engine/dates.h"
#include "engine/kdb.h"
#include "engine/sql/function_table.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kdb::sql {

// Numbers as Oracle converts them: "  12.5 " reads as 12.5; anything else is ORA-01722.
double parseNumber(std::string_view text);
// Oracle's default text of a number: shortest form, no exponent for ordinary sizes, ".5".
std::string formatNumber(double value);

// TO_CHAR(date, format) and TO_DATE(text, format) for the format elements Oracle
// offers (DD MM YYYY YY RR HH24 HH12 HH MI SS AM PM MON MONTH DY DAY D DDD Q W WW IW
// IYYY CC RM FM and quoted literal text); names are written in `language`. An empty
// format reads as the default date format.
std::string formatDate(double serial, std::string_view format,
                       DateLanguage language = DateLanguage::American);
double parseDate(std::string_view text, std::string_view format,
                 DateLanguage language = DateLanguage::American);
// The text of a date where Oracle converts implicitly (concatenation, TO_CHAR(d)).
std::string defaultDateText(double serial);
// A value used as a date: numbers are serials, texts are read in a default format.
double asDateSerial(const Value& v);

// A scalar function the emitted SQL calls by its storage name ("kdb_substr").
struct BuiltinFunction {
    std::string storageName;
    int arguments; // -1: any number
    std::function<Value(const std::vector<Value>&)> call;
    bool deterministic = true;
};
const std::vector<BuiltinFunction>& builtinFunctions();

} // namespace kdb::sql
