// The modify, insert and delete statements that a query's cached updates run. A
// parameter ":NAME" takes the row's new value of field NAME, ":OLD_NAME" the value the
// row had when it was read.
#pragma once

#include "engine/kdb.h"
#include "platform/data/string_list.h"

#include <string>
#include <vector>

namespace data {

class Database;

enum class UpdateKind { Modify, Insert, Delete };

class UpdateSQL {
public:
    StringList ModifySQL;
    StringList InsertSQL;
    StringList DeleteSQL;

    StringList& SQL(UpdateKind kind);

    // Runs the statement of `kind` for one row. A statement that holds nothing but
    // comments and blanks does nothing. A modify or delete that touches no row throws
    // data::Error: the row was changed or deleted by another user since it was read.
    void Apply(Database& database, UpdateKind kind, const std::vector<std::string>& fieldNames,
               const std::vector<kdb::Value>& newValues, const std::vector<kdb::Value>& oldValues);

    static const char* const kRecordChanged;
};

// True when SQL text holds only comments and blanks.
bool onlyComments(const std::string& sql);

} // namespace data
