/*
 * Runs a row's cached update. SQL picks the modify, insert or delete list. Apply parses that text
 * and skips it when only comments and blanks remain. It then prepares the statement on the
 * database's session, binds each parameter from the row's values by case-insensitive field name,
 * and executes it.
 */
#include "platform/data/update_sql.h"

#include "platform/data/database.h"
#include "platform/data/error.h"
#include "platform/data/params.h"

#include <cctype>

namespace data {

const char* const UpdateSQL::kRecordChanged = "The record was changed or deleted by another user";

// Delete, and any value outside the three named kinds, gets DeleteSQL.
StringList& UpdateSQL::SQL(UpdateKind kind) {
    switch (kind) {
    case UpdateKind::Modify:
        return ModifySQL;
    case UpdateKind::Insert:
        return InsertSQL;
    case UpdateKind::Delete:
        break;
    }
    return DeleteSQL;
}

bool onlyComments(const std::string& sql) {
    std::size_t i = 0;
    while (i < sql.size()) {
        if (std::isspace(static_cast<unsigned char>(sql[i]))) {
            ++i;
        } else if (sql.compare(i, 2, "/*") == 0) {
            const std::size_t end = sql.find("*/", i + 2);
            if (end == std::string::npos)
                return true;
            i = end + 2;
        } else if (sql.compare(i, 2, "--") == 0) {
            const std::size_t end = sql.find('\n', i);
            if (end == std::string::npos)
                return true;
            i = end + 1;
        } else {
            return false;
        }
    }
    return true;
}

void UpdateSQL::Apply(Database& database, UpdateKind kind, const std::vector<std::string>& fieldNames,
                      const std::vector<kdb::Value>& newValues, const std::vector<kdb::Value>& oldValues) {
    const ParsedSql parsed = parseSql(SQL(kind).Text());
    if (onlyComments(parsed.sql))
        return;
    auto fieldIndex = [&](const std::string& name) -> int {
        for (std::size_t i = 0; i < fieldNames.size(); ++i)
            if (sameName(fieldNames[i], name))
                return static_cast<int>(i);
        return -1;
    };
    std::unique_ptr<kdb::Statement> stmt = database.Session().prepare(parsed.sql);
    for (const std::string& name : stmt->paramNames()) {
        // Only a name with something after the prefix counts as old, so a parameter named just
        // OLD_ is looked up as a field. For :OLD_PRICE with a field PRICE, the old value is bound.
        // Without PRICE, a field named OLD_PRICE supplies its new value.
        const bool old = name.size() > 4 && sameName(name.substr(0, 4), "OLD_");
        int index = old ? fieldIndex(name.substr(4)) : -1;
        bool useOld = index >= 0;
        if (index < 0)
            index = fieldIndex(name);
        if (index < 0)
            throw Error("Update statement: no field for parameter '" + name + "'");
        const auto& values = useOld ? oldValues : newValues;
        stmt->bind(name, values[static_cast<std::size_t>(index)]);
    }
    stmt->execute();
    if (kind != UpdateKind::Insert && stmt->rowsAffected() == 0)
        throw Error(kRecordChanged);
}

} // namespace data
