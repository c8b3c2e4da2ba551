// The inside of kdb::Statement: one implementation per kind of statement (SQL run on
// the storage, PL/SQL blocks, DDL handled by the engine itself).
#pragma once

#include "engine/kdb.h"

#include <string>
#include <string_view>
#include <vector>

namespace kdb {

struct Statement::Impl {
    virtual ~Impl() = default;
    virtual const std::vector<std::string>& paramNames() const = 0;
    virtual void bind(std::string_view name, const Value& value) = 0; // ORA-01036 for an unknown name
    virtual void clearBindings() = 0;
    virtual void execute() = 0;
    virtual bool fetch() = 0;
    virtual bool isQuery() const = 0;
    virtual const std::vector<ColumnInfo>& columns() const = 0;
    virtual const Value& value(std::size_t column) const = 0;
    virtual long long rowsAffected() const = 0;
    virtual Value boundValue(std::string_view name) const = 0;
};

} // namespace kdb
