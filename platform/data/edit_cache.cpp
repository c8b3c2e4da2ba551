/*
 * Records cached changes by row-store slot: each slot has at most one Change with its latest
 * status, a number from a running counter, and a copy of the row as first read; deleted rows also
 * keep their position. Updates sorts changes by that number to replay them in order, and Revert
 * uses the copies and positions to restore the row store, then clears the cache.
 */
#include "platform/data/edit_cache.h"

#include <algorithm>

namespace data {

const EditCache::Change* EditCache::find(std::uint32_t slot) const {
    if (changes_.empty())
        return nullptr;
    auto it = changes_.find(slot);
    return it == changes_.end() ? nullptr : &it->second;
}

UpdateStatus EditCache::StatusOf(std::uint32_t slot) const {
    const Change* c = find(slot);
    return c ? c->status : UpdateStatus::Unmodified;
}

const std::vector<kdb::Value>* EditCache::OriginalOf(std::uint32_t slot) const {
    const Change* c = find(slot);
    return c ? c->original.get() : nullptr;
}

void EditCache::Inserted(std::uint32_t slot) {
    // An inserted row has no original: the row store holds its only values.
    Change& c = changes_[slot];
    c.status = UpdateStatus::Inserted;
    c.seq = ++seq_;
}

void EditCache::Modified(std::uint32_t slot, const detail::RowStore& rows) {
    // A later edit keeps the first original and number: modify slot 3 (1), slot 5 (2), slot 3
    // again, and the order stays 3, 5.
    if (find(slot))
        return;
    Change& c = changes_[slot];
    c.original = std::make_unique<std::vector<kdb::Value>>(rows.row(slot));
    c.status = UpdateStatus::Modified;
    c.seq = ++seq_;
}

void EditCache::Deleted(std::uint32_t slot, int position, const detail::RowStore& rows) {
    if (StatusOf(slot) == UpdateStatus::Inserted) {
        changes_.erase(slot); // never written: nothing to delete
        return;
    }
    Change& c = changes_[slot];
    // A row modified earlier keeps the values it was read with, so the delete is issued against
    // those, not the edited ones.
    if (!c.original)
        c.original = std::make_unique<std::vector<kdb::Value>>(rows.row(slot));
    c.status = UpdateStatus::Deleted;
    // Renumbering moves the delete to the point it happened, after changes made since the row's
    // modify.
    c.seq = ++seq_;
    deleted_.push_back(DeletedRow{position, slot});
}

std::vector<EditCache::Update> EditCache::Updates(const detail::RowStore& rows) const {
    std::vector<std::pair<std::uint64_t, std::uint32_t>> order; // seq, slot
    for (const auto& [slot, change] : changes_)
        order.emplace_back(change.seq, slot);
    std::sort(order.begin(), order.end());

    // Inserts have no old values, so they get a row of default-constructed values as wide as the
    // store.
    const std::vector<kdb::Value> none(rows.columns());
    std::vector<Update> updates;
    for (const auto& [seq, slot] : order) {
        const Change& c = changes_.at(slot);
        switch (c.status) {
        case UpdateStatus::Inserted:
            updates.push_back({UpdateKind::Insert, rows.row(slot), none});
            break;
        case UpdateStatus::Modified:
            updates.push_back({UpdateKind::Modify, rows.row(slot), *c.original});
            break;
        case UpdateStatus::Deleted:
            updates.push_back({UpdateKind::Delete, *c.original, *c.original});
            break;
        case UpdateStatus::Unmodified:
            break;
        }
    }
    return updates;
}

void EditCache::Revert(detail::RowStore& rows) {
    rows.eraseIf([this](std::uint32_t slot) { return StatusOf(slot) == UpdateStatus::Inserted; });
    for (const auto& [slot, change] : changes_)
        if (change.original)
            rows.setRow(slot, *change.original);
    // Deleted rows return in reverse order of deletion, each at its recorded position, clamped to
    // the size: rows A B C D, delete position 2 (C) then 2 (D); D goes back at 2, then C at 2,
    // giving A B C D.
    for (auto it = deleted_.rbegin(); it != deleted_.rend(); ++it)
        rows.insert(std::min(static_cast<std::size_t>(it->position), rows.size()), it->slot);
    Clear();
}

void EditCache::Clear() {
    changes_.clear();
    deleted_.clear();
}

} // namespace data
