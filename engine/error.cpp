/*
 * Builds the engine's exceptions. Each one carries a numeric code next to its text. oraError
 * formats the text as "ORA-", the code padded to five digits and ": ", followed by the caller's
 * message or, when that is empty, the fixed message stored for the code. Codes with no stored
 * message get "internal error". Callers throw the returned Error themselves, as in "throw
 * oraError(ora::DivisorZero)".
 */
#include "engine/kdb.h"

#include <cstdio>
#include <map>

namespace kdb {

// The text goes to std::runtime_error, so what() returns the full prefixed message, while the code
// is kept apart and needs no parsing out of the text.
Error::Error(int code, const std::string& text) : std::runtime_error(text), code_(code) {}

namespace {

const std::map<int, std::string_view>& messages() {
    // As a function-local static, the table is built once, on the first lookup, and C++ makes that
    // first initialisation thread-safe. Lookups by code then take logarithmic time in std::map. If
    // two entries ever shared a code, the map would keep only the first.
    static const std::map<int, std::string_view> table = {
        {ora::UniqueViolated, "unique constraint violated"},
        {ora::Timeout, "timeout occurred while waiting for a resource"},
        {ora::InvalidStatement, "invalid SQL statement"},
        {ora::InvalidCreate, "invalid CREATE command"},
        {ora::InvalidDatatype, "invalid datatype"},
        {ora::InvalidTableName, "invalid table name"},
        {ora::InvalidIdentifier, "invalid identifier"},
        {ora::MissingKeyword, "missing keyword"},
        {ora::MissingLeftParen, "missing left parenthesis"},
        {ora::MissingRightParen, "missing right parenthesis"},
        {ora::MissingNullKeyword, "missing NULL keyword"},
        {ora::InvalidArgumentCount, "invalid number of arguments"},
        {ora::LengthTooLong, "specified length too long for its datatype"},
        {ora::InvalidCharacter, "invalid character"},
        {ora::TooManyValues, "too many values"},
        {ora::MissingComma, "missing comma"},
        {ora::AmbiguousColumn, "column ambiguously defined"},
        {ora::InvalidRelationalOperator, "invalid relational operator"},
        {ora::UnexpectedEnd, "unexpected end of SQL command"},
        {ora::InvalidOption, "missing or invalid option"},
        {ora::FromNotFound, "FROM keyword not found where expected"},
        {ora::MissingBy, "missing BY keyword"},
        {ora::MissingInto, "missing INTO keyword"},
        {ora::MissingValues, "missing VALUES keyword"},
        {ora::MissingEqualSign, "missing equal sign"},
        {ora::MissingSelect, "missing SELECT keyword"},
        {ora::InconsistentDatatypes, "inconsistent datatypes"},
        {ora::NotProperlyEnded, "SQL command not properly ended"},
        {ora::GroupFunctionNotAllowed, "group function is not allowed here"},
        {ora::MissingExpression, "missing expression"},
        {ora::NotSingleGroup, "not a single-group group function"},
        {ora::InvalidAlter, "invalid ALTER command"},
        {ora::TableNotFound, "table or view does not exist"},
        {ora::NotEnoughValues, "not enough values"},
        {ora::InvalidDrop, "invalid DROP option"},
        {ora::NameInUse, "name is already used by an existing object"},
        {ora::DuplicateColumn, "duplicate column name"},
        {ora::MissingOn, "missing ON keyword"},
        {ora::MissingSet, "missing SET keyword"},
        {ora::NotGroupByExpression, "not a GROUP BY expression"},
        {ora::InvalidPassword, "missing or invalid password(s)"},
        {ora::NotLoggedOn, "not logged on"},
        {ora::LogonDenied, "invalid username/password; logon denied"},
        {ora::EndOfChannel, "end-of-file on communication channel"},
        {ora::NoListener, "TNS:no listener"},
        {ora::InsufficientPrivileges, "insufficient privileges"},
        {ora::IllegalVariable, "illegal variable name/number"},
        {ora::NotAllBound, "not all variables bound"},
        {ora::CannotInsertNull, "cannot insert NULL"},
        {ora::CannotUpdateToNull, "cannot update to NULL"},
        {ora::ValueTooLargeInsert, "inserted value too large for column"},
        {ora::TwoTablesOuterJoined, "two tables cannot be outer-joined to each other"},
        {ora::IndexNotFound, "specified index does not exist"},
        {ora::SubqueryTooManyRows, "single-row subquery returns more than one row"},
        {ora::NumericOverflow, "numeric overflow"},
        {ora::ArgumentOutOfRange, "argument is out of range"},
        {ora::ColumnExists, "column being added already exists in table"},
        {ora::PrecisionExceeded, "value larger than specified precision allowed for this column"},
        {ora::InvalidHex, "invalid hex number"},
        {ora::OneOuterJoinedTable, "a predicate may reference only one outer-joined table"},
        {ora::DivisorZero, "divisor is equal to zero"},
        {ora::BadNumberFormat, "invalid number format model"},
        {ora::OuterJoinInOrIn, "outer join operator (+) not allowed in operand of OR or IN"},
        {ora::InvalidNumber, "invalid number"},
        {ora::PrecisionOutOfRange, "numeric precision specifier is out of range (1 to 38)"},
        {ora::InvalidAlterTable, "invalid ALTER TABLE option"},
        {ora::MissingDoubleQuote, "missing double quote in identifier"},
        {ora::ZeroLengthIdentifier, "illegal zero-length identifier"},
        {ora::UnterminatedString, "quoted string not properly terminated"},
        {ora::ResultColumnCount, "query block has incorrect number of result columns"},
        {ora::ExpressionDatatype, "expression must have same datatype as corresponding expression"},
        {ora::DateFormatTooLong, "date format is too long for internal buffer"},
        {ora::DateFormatEndsEarly, "date format picture ends before converting entire input string"},
        {ora::DateNotValidForMonth, "date not valid for month specified"},
        {ora::DateInputTooShort, "input value not long enough for date format"},
        {ora::YearOutOfRange, "(full) year must be between -4713 and +9999, and not be 0"},
        {ora::InvalidMonth, "not a valid month"},
        {ora::InvalidDayOfWeek, "not a valid day of the week"},
        {ora::DayOfMonthOutOfRange, "day of month must be between 1 and last day of month"},
        {ora::Hour12OutOfRange, "hour must be between 1 and 12"},
        {ora::Hour24OutOfRange, "hour must be between 0 and 23"},
        {ora::MinutesOutOfRange, "minutes must be between 0 and 59"},
        {ora::SecondsOutOfRange, "seconds must be between 0 and 59"},
        {ora::NonNumericCharacter, "a non-numeric character was found where a numeric was expected"},
        {ora::LiteralDoesNotMatchFormat, "literal does not match format string"},
        {ora::InvalidInterval, "the interval is invalid"},
        {ora::UserOrRoleNotFound, "user or role does not exist"},
        {ora::UserNotFound, "user does not exist"},
        {ora::NameConflict, "user name conflicts with another user or role name"},
        {ora::SequenceNotFound, "sequence does not exist"},
        {ora::ParentKeyNotFound, "integrity constraint violated - parent key not found"},
        {ora::ChildRecordFound, "integrity constraint violated - child record found"},
        {ora::CheckViolated, "check constraint violated"},
        {ora::KeysReferenced, "unique/primary keys in table referenced by foreign keys"},
        {ora::NumericOrValueError, "PL/SQL: numeric or value error"},
        {ora::InvalidNlsParameter, "invalid NLS parameter string used in SQL function"},
        {ora::ValueTooLarge, "value too large for column"},
        {ora::DataValueOutOfRange, "Data value out of range"},
        {ora::OldStyleOuterJoinWithAnsi, "old style outer join (+) cannot be used with ANSI joins"},
        {ora::PrecisionOutOfRangeDatetime, "datetime/interval precision is out of range"},
    };
    // Returns a reference to the static table, so no lookup copies the map.
    return table;
}

} // namespace

Error oraError(int code, std::string_view message) {
    // Sixteen bytes hold "ORA-", five digits, ": " and the terminator with room to spare. A code
    // wider than the field is cut short by snprintf rather than written past the buffer.
    char prefix[16];
    // %05d pads with leading zeros, so code 1476 becomes "ORA-01476: " and code 1 becomes
    // "ORA-00001: ".
    std::snprintf(prefix, sizeof prefix, "ORA-%05d: ", code);
    std::string text = prefix;
    // A message from the caller replaces the stored one, which lets a call site add detail under a
    // standard code.
    if (!message.empty()) {
        text += message;
    } else {
        // One find serves both the check and the read. A code missing from the table still yields
        // an Error, with the generic message.
        auto it = messages().find(code);
        text += it != messages().end() ? std::string(it->second) : "internal error";
    }
    return Error(code, text);
}

} // namespace kdb
