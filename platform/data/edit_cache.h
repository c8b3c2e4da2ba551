// The cached updates of one opening of a query: per changed row the operation, the
// new values and the values the row had when it was read, in the order the changes
// were made. The rows themselves (with their new values) stay in the query's row
// store; the cache names them by slot and keeps what the store no longer holds.
#pragma once

#include "engine/kdb.h"
#include "platform/data/row_store.h"
#include "platform/data/update_sql.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace data {

enum class UpdateStatus { Unmodified, Modified, Inserted, Deleted };

class EditCache {
public:
    // One row's statement to run when the cache is applied.
    struct Update {
        UpdateKind kind;
        std::vector<kdb::Value> newValues;
        std::vector<kdb::Value> oldValues;
    };

    bool Empty() const { return changes_.empty(); }
    UpdateStatus StatusOf(std::uint32_t slot) const;
    // The row's values as read; null for a row that was never read (an insert) or
    // never changed.
    const std::vector<kdb::Value>* OriginalOf(std::uint32_t slot) const;

    // A new row was posted.
    void Inserted(std::uint32_t slot);
    // A read row is about to take its first change; later changes keep the values
    // it was read with. `rows` still holds them.
    void Modified(std::uint32_t slot, const detail::RowStore& rows);
    // The row at `position` is about to leave the store's order. A row that was only
    // ever in the cache simply goes.
    void Deleted(std::uint32_t slot, int position, const detail::RowStore& rows);

    // The statements of every change, in the order the changes were made; the new
    // values are read from `rows`.
    std::vector<Update> Updates(const detail::RowStore& rows) const;
    // Puts `rows` back as they were read: new rows go, changed rows take their
    // original values, deleted rows return where they stood. The cache is cleared.
    void Revert(detail::RowStore& rows);
    void Clear();

private:
    struct Change {
        UpdateStatus status = UpdateStatus::Unmodified;
        std::uint64_t seq = 0; // order of the change in the cache
        std::unique_ptr<std::vector<kdb::Value>> original;
    };
    struct DeletedRow {
        int position; // where the row stood
        std::uint32_t slot;
    };

    const Change* find(std::uint32_t slot) const;

    std::unordered_map<std::uint32_t, Change> changes_; // by slot
    std::vector<DeletedRow> deleted_;
    std::uint64_t seq_ = 0;
};

} // namespace data
