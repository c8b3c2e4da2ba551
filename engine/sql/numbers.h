// Oracle's NUMBER in SQL: exact decimal arithmetic, the number functions, the number
// format models of TO_CHAR and TO_NUMBER, and the aggregates that add numbers up. The
// emitted SQL calls them by their storage names ("kdb_add").
#pragma once

#include "engine/backend/backend.h"
#include "engine/sql/functions.h"

#include <string>
#include <string_view>
#include <vector>

namespace kdb::sql {

// True for the models RN and XX..., which write a number alone (Roman, hexadecimal).
bool isStandaloneNumberModel(std::string_view format);

// TO_CHAR(n, format [, nls]): the number model elements 9 0 , . G D FM S MI PR $ L B EEEE.
// An element Oracle does not know is ORA-01481.
std::string formatNumberModel(const Decimal& n, std::string_view format, std::string_view nls = {});
// TO_NUMBER(text, format [, nls]): the text must fit the format (ORA-01722 otherwise).
Decimal parseNumberModel(std::string_view text, std::string_view format, std::string_view nls = {});

// a / b as SQL and PL/SQL divide: an exact quotient in full; one that does not end is
// kept to 15 significant digits, so that it stays a number the storage holds natively
// and compares, sorts and adds to dates like every other.
Decimal quotient(const Decimal& a, const Decimal& b);

// Appends the number functions (kdb_add, kdb_mod, kdb_round, kdb_to_number...).
void addNumberFunctions(std::vector<BuiltinFunction>& functions);

struct BuiltinAggregate {
    std::string storageName;
    int arguments;
    backend::AggregateFactory factory;
};
// kdb_sum, kdb_avg, kdb_median: exact decimal sums, whatever the storage's own type.
const std::vector<BuiltinAggregate>& builtinAggregates();

} // namespace kdb::sql
