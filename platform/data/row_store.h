// The rows of an open query, kept flat.
//
// Every value is a 16-byte cell; the cells of a row sit side by side in blocks of
// 64 KB. Numbers, dates, nulls and texts of up to 14 bytes live in the cell itself;
// longer texts, and the exact digits of a number no double holds, go to a text arena
// of the same blocks, blobs to a side list. Reading a
// row therefore costs no allocation of its own, and the blocks go back to a
// process-wide pool when the store is emptied, so opening a large query again reuses
// memory the process already touched.
//
// A row keeps its slot (its place in the blocks) while the store lives, so cells never
// move. The order of the rows is the order of the slots until a row is inserted or
// removed; from then on it is a list of slots.
#pragma once

#include "engine/kdb.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace data::detail {

class Cell {
public:
    // Number: a double that holds the value exactly; Decimal: the decimal's text.
    enum class Kind : std::uint8_t { Null, Number, Date, ShortText, LongText, Blob, Decimal };
    static constexpr std::size_t kShortText = 14;

    Kind kind() const { return static_cast<Kind>(raw_[0]); }
    bool isNull() const { return kind() == Kind::Null; }
    bool isText() const { return kind() == Kind::ShortText || kind() == Kind::LongText; }
    // Number or Date serial.
    double number() const {
        double d;
        std::memcpy(&d, raw_ + 8, sizeof d);
        return d;
    }
    std::string_view text() const {
        if (kind() == Kind::ShortText)
            return {reinterpret_cast<const char*>(raw_ + 2), raw_[1]};
        const char* p;
        std::memcpy(&p, raw_ + 8, sizeof p);
        return {p, length()};
    }
    std::uint32_t index() const { return length(); } // of a Blob

    void setNull() { raw_[0] = static_cast<unsigned char>(Kind::Null); }
    void setNumber(Kind kind, double value) {
        raw_[0] = static_cast<unsigned char>(kind);
        std::memcpy(raw_ + 8, &value, sizeof value);
    }
    void setShortText(std::string_view s) {
        raw_[0] = static_cast<unsigned char>(Kind::ShortText);
        raw_[1] = static_cast<unsigned char>(s.size());
        std::memcpy(raw_ + 2, s.data(), s.size());
    }
    void setLongText(const char* p, std::uint32_t length, Kind kind = Kind::LongText) {
        raw_[0] = static_cast<unsigned char>(kind);
        std::memcpy(raw_ + 4, &length, sizeof length);
        std::memcpy(raw_ + 8, &p, sizeof p);
    }
    void setBlob(std::uint32_t index) {
        raw_[0] = static_cast<unsigned char>(Kind::Blob);
        std::memcpy(raw_ + 4, &index, sizeof index);
    }

private:
    std::uint32_t length() const {
        std::uint32_t n;
        std::memcpy(&n, raw_ + 4, sizeof n);
        return n;
    }

    alignas(8) unsigned char raw_[16];
};
static_assert(sizeof(Cell) == 16);

class RowStore {
public:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    RowStore() = default;
    ~RowStore();
    RowStore(const RowStore&) = delete;
    RowStore& operator=(const RowStore&) = delete;

    // Drops every row and slot and sets the number of columns; the blocks go back to
    // the pool.
    void reset(std::size_t columns);
    std::size_t columns() const { return columns_; }

    // Slots. A new row is written in two steps: beginRow gives the cells of the next
    // slot, commitRow makes it a slot (a failure in between leaves no half row).
    Cell* beginRow();
    std::uint32_t commitRow() { return slots_++; }
    std::uint32_t addNullRow();
    std::uint32_t slotCount() const { return slots_; }

    const Cell& cell(std::uint32_t slot, std::size_t column) const { return cells(slot)[column]; }
    kdb::Value value(std::uint32_t slot, std::size_t column) const;
    std::vector<kdb::Value> row(std::uint32_t slot) const;
    void setRow(std::uint32_t slot, const std::vector<kdb::Value>& values);
    // Writes a value into a cell of a row being built or rewritten.
    void assign(Cell& cell, const kdb::Value& value);

    // The order of the rows.
    std::size_t size() const { return identity_ ? count_ : order_.size(); }
    std::uint32_t slotAt(std::size_t position) const {
        return identity_ ? static_cast<std::uint32_t>(position) : order_[position];
    }
    std::size_t positionOf(std::uint32_t slot) const;
    void pushBack(std::uint32_t slot);
    void insert(std::size_t position, std::uint32_t slot);
    void erase(std::size_t position);
    template <typename Predicate> void eraseIf(Predicate predicate) {
        materialize();
        std::erase_if(order_, predicate);
    }

private:
    // Blocks of the pool's size go back to the pool; larger ones (rows of thousands of
    // columns) are freed.
    struct FreeBlock {
        std::size_t bytes = 0;
        void operator()(unsigned char* block) const;
    };
    using Block = std::unique_ptr<unsigned char, FreeBlock>;

    Cell* cells(std::uint32_t slot) const {
        return reinterpret_cast<Cell*>(cellBlocks_[slot >> shift_].get()) +
               static_cast<std::size_t>(slot & mask_) * columns_;
    }
    static Block takeBlock(std::size_t bytes);
    const char* storeText(std::string_view text);
    void materialize();
    void release();

    std::size_t columns_ = 0;
    unsigned shift_ = 0;     // rows per block = 1 << shift_
    std::uint32_t mask_ = 0; // rows per block - 1
    std::size_t blockBytes_ = 0;
    std::vector<Block> cellBlocks_;
    std::uint32_t slots_ = 0;

    std::vector<Block> textBlocks_;
    std::size_t textUsed_ = 0; // in the last text block
    std::vector<std::unique_ptr<char[]>> bigTexts_;
    std::vector<kdb::Blob> blobs_;

    bool identity_ = true;
    std::size_t count_ = 0; // rows while the order is the identity
    std::vector<std::uint32_t> order_;
};

} // namespace data::detail
