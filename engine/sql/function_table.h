// Oracle functions compiled through one table: the emitter looks a function's name up
// here, checks its argument count and calls the storage function of the entry, which
// the session installs with the other built-ins. Each family of functions lives in its
// own file and adds its entries to the table.
#pragma once

#include "engine/kdb.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kdb::sql {

using FunctionArgs = std::vector<Value>;
using FunctionBody = std::function<Value(const FunctionArgs&)>;

struct TableFunction {
    std::string oracleName;  // as written in SQL, upper case: "REGEXP_SUBSTR"; "" for one
                             // only the emitter calls (kdb_nvl, the ROWNUM counter)
    std::string storageName; // what the emitted SQL calls: "kdb_regexp_substr"
    int minArgs = 0;
    int maxArgs = 0;
    ColumnType result = ColumnType::Unknown;
    FunctionBody call;
    bool deterministic = true;
};

const std::vector<TableFunction>& tableFunctions();
const TableFunction* findTableFunction(std::string_view oracleName);

// An aggregate computed once its group's rows are all in: each row is the list of
// the arguments the aggregate received for it.
struct TableAggregate {
    std::string storageName;
    int arguments; // -1: any number
    std::function<Value(const std::vector<FunctionArgs>&)> finish;
};
const std::vector<TableAggregate>& tableAggregates();

// The regular-expression family (functions_regex.cpp).
void addRegexFunctions(std::vector<TableFunction>& table);
// LN, LOG, EXP, the trigonometric and hyperbolic functions (functions_math.cpp).
void addMathFunctions(std::vector<TableFunction>& table);

// Dates rounded and truncated to a format element (ROUND(d, 'Q'), TRUNC(d, 'IW')).
double truncDateTo(double serial, std::string_view format);
double roundDateTo(double serial, std::string_view format);

// The date language of names in TO_CHAR and NEXT_DAY: AMERICAN unless an NLS argument
// ('NLS_DATE_LANGUAGE = PORTUGUESE') names another the engine knows.
enum class DateLanguage { American, Portuguese };
DateLanguage dateLanguageFromNls(std::string_view nls);
// The names of a month (1-12) or a weekday (0 = Sunday) in a language, upper case.
std::string_view monthName(DateLanguage language, int month);
std::string_view monthAbbreviation(DateLanguage language, int month);
std::string_view dayName(DateLanguage language, int weekday);
std::string_view dayAbbreviation(DateLanguage language, int weekday);
// The month (1-12) or weekday (0 = Sunday) whose name or abbreviation in `language`
// starts `text` at `pos`, case and accents ignored; `pos` moves past the name. 0 (a
// month) or -1 (a day) when no name of the language starts there.
int readMonthName(DateLanguage language, std::string_view text, std::size_t& pos);
int readDayName(DateLanguage language, std::string_view text, std::size_t& pos);
// The weekday (0 = Sunday) a NEXT_DAY argument names: a full name or an abbreviation in
// any case, where letters after the abbreviation are ignored, in any language the
// engine knows; or a day number under the territory (1 = Sunday). ORA-01846 otherwise.
int weekdayFromName(const Value& day);

// ISO-8601 week-numbering year and week of a date.
int isoYear(double serial);
int isoWeek(double serial);

} // namespace kdb::sql
