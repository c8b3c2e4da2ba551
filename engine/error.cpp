#include "engine/kdb.h"

#include <cstdio>
#include <map>

namespace kdb {

Error::Error(int code, const std::string& text) : std::runtime_error(text), code_(code) {}

namespace {

const std::map<int, std::string_view>& messages() {
    static const std::map<int, std::string_view> table = {
        {1, "unique constraint violated"},
        {51, "timeout occurred while waiting for a resource"},
        {900, "invalid SQL statement"},
        {901, "invalid CREATE command"},
        {902, "invalid datatype"},
        {903, "invalid table name"},
        {904, "invalid identifier"},
        {905, "missing keyword"},
        {906, "missing left parenthesis"},
        {907, "missing right parenthesis"},
        {908, "missing NULL keyword"},
        {909, "invalid number of arguments"},
        {910, "specified length too long for its datatype"},
        {911, "invalid character"},
        {913, "too many values"},
        {917, "missing comma"},
        {918, "column ambiguously defined"},
        {920, "invalid relational operator"},
        {921, "unexpected end of SQL command"},
        {922, "missing or invalid option"},
        {923, "FROM keyword not found where expected"},
        {924, "missing BY keyword"},
        {925, "missing INTO keyword"},
        {926, "missing VALUES keyword"},
        {927, "missing equal sign"},
        {928, "missing SELECT keyword"},
        {932, "inconsistent datatypes"},
        {933, "SQL command not properly ended"},
        {934, "group function is not allowed here"},
        {936, "missing expression"},
        {937, "not a single-group group function"},
        {940, "invalid ALTER command"},
        {942, "table or view does not exist"},
        {947, "not enough values"},
        {950, "invalid DROP option"},
        {955, "name is already used by an existing object"},
        {957, "duplicate column name"},
        {969, "missing ON keyword"},
        {971, "missing SET keyword"},
        {979, "not a GROUP BY expression"},
        {988, "missing or invalid password(s)"},
        {1012, "not logged on"},
        {1017, "invalid username/password; logon denied"},
        {1031, "insufficient privileges"},
        {1036, "illegal variable name/number"},
        {1008, "not all variables bound"},
        {1400, "cannot insert NULL"},
        {1407, "cannot update to NULL"},
        {1401, "inserted value too large for column"},
        {1416, "two tables cannot be outer-joined to each other"},
        {1418, "specified index does not exist"},
        {1427, "single-row subquery returns more than one row"},
        {1428, "argument is out of range"},
        {1430, "column being added already exists in table"},
        {1438, "value larger than specified precision allowed for this column"},
        {1465, "invalid hex number"},
        {1468, "a predicate may reference only one outer-joined table"},
        {1476, "divisor is equal to zero"},
        {1719, "outer join operator (+) not allowed in operand of OR or IN"},
        {1722, "invalid number"},
        {1727, "numeric precision specifier is out of range (1 to 38)"},
        {1735, "invalid ALTER TABLE option"},
        {1740, "missing double quote in identifier"},
        {1741, "illegal zero-length identifier"},
        {1756, "quoted string not properly terminated"},
        {1789, "query block has incorrect number of result columns"},
        {1790, "expression must have same datatype as corresponding expression"},
        {1801, "date format is too long for internal buffer"},
        {1830, "date format picture ends before converting entire input string"},
        {1839, "date not valid for month specified"},
        {1840, "input value not long enough for date format"},
        {1841, "(full) year must be between -4713 and +9999, and not be 0"},
        {1843, "not a valid month"},
        {1846, "not a valid day of the week"},
        {1847, "day of month must be between 1 and last day of month"},
        {1849, "hour must be between 1 and 12"},
        {1850, "hour must be between 0 and 23"},
        {1851, "minutes must be between 0 and 59"},
        {1852, "seconds must be between 0 and 59"},
        {1858, "a non-numeric character was found where a numeric was expected"},
        {1861, "literal does not match format string"},
        {1867, "the interval is invalid"},
        {1917, "user or role does not exist"},
        {1918, "user does not exist"},
        {1920, "user name conflicts with another user or role name"},
        {2289, "sequence does not exist"},
        {2291, "integrity constraint violated - parent key not found"},
        {2292, "integrity constraint violated - child record found"},
        {2290, "check constraint violated"},
        {2449, "unique/primary keys in table referenced by foreign keys"},
        {6502, "PL/SQL: numeric or value error"},
        {12899, "value too large for column"},
        {25156, "old style outer join (+) cannot be used with ANSI joins"},
        {30088, "datetime/interval precision is out of range"},
    };
    return table;
}

} // namespace

Error oraError(int code, std::string_view message) {
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "ORA-%05d: ", code);
    std::string text = prefix;
    if (!message.empty()) {
        text += message;
    } else {
        auto it = messages().find(code);
        text += it != messages().end() ? std::string(it->second) : "internal error";
    }
    return Error(code, text);
}

} // namespace kdb
