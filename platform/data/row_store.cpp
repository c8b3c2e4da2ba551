/*
 * Implements the flat row store: rows are written into fixed-size cell blocks, which come from and
 * go back to one process-wide pool of 64 KB blocks guarded by a mutex. Long texts and inexact
 * decimals are bump-allocated into a text arena of the same blocks, texts over 16 KB get their own
 * allocation, and blobs go into a side vector indexed from the cell. Values move between
 * kdb::Value and cells through assign, value and setRow. Row order stays implicit (slot equals
 * position, counted by count_) until an insert or erase that is not at the tail forces an explicit
 * slot list.
 */
#include "platform/data/row_store.h"

#include "platform/data/variant.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <mutex>
#include <new>
#include <numeric>
#include <stdexcept>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
// Under AddressSanitizer, pooled blocks are poisoned while idle in the pool; otherwise both macros
// only evaluate and discard their arguments.
#define KERAN_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define KERAN_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define KERAN_POISON(p, n) ((void)(p), (void)(n))
#define KERAN_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace data::detail {

namespace {

constexpr std::size_t kBlockBytes = 64 * 1024;
constexpr std::size_t kPoolBlocks = 256; // at most 16 MB kept for the next query
// Texts up to 16 KB always fit in a fresh arena block; longer ones get their own allocation.
constexpr std::size_t kBigText = kBlockBytes / 4;

// Stores on any thread give back and take blocks, so every access to the free list goes through
// the mutex.
struct Pool {
    std::mutex mutex;
    std::vector<unsigned char*> free;
    // Gives the kept blocks back when the program ends or the library holding this
    // code is unloaded: a host that loads and unloads the library must not lose the
    // pool each time.
    ~Pool();
};

// Set once the pool is gone: a query held by a static object may give its blocks
// back after static destruction has begun, and they are then simply freed. A plain
// flag stays readable to the end, unlike the pool itself.
std::atomic<bool> poolGone{false};

Pool thePool;

// The flag is set under the same lock that FreeBlock and takeBlock hold when they check it again.
// A thread that passed pool() just before destruction therefore never pushes onto or pops from the
// cleared list.
Pool::~Pool() {
    std::lock_guard lock(mutex);
    poolGone = true;
    for (unsigned char* block : free) {
        KERAN_UNPOISON(block, kBlockBytes);
        ::operator delete(block);
    }
    free.clear();
}

// Null once the pool is gone.
Pool* pool() {
    return poolGone ? nullptr : &thePool;
}

} // namespace

// Only blocks of exactly 64 KB are pooled, and only while fewer than 256 are kept. Larger blocks
// (rows of over 4096 columns) and the surplus are deleted directly.
void RowStore::FreeBlock::operator()(unsigned char* block) const {
    if (bytes == kBlockBytes) {
        if (Pool* p = pool()) {
            std::lock_guard lock(p->mutex);
            if (!poolGone && p->free.size() < kPoolBlocks) {
                KERAN_POISON(block, kBlockBytes); // a cell read after its store let go is caught
                p->free.push_back(block);
                return;
            }
        }
    }
    ::operator delete(block);
}

// A pooled block is reused as it was left and a fresh one is uninitialised, so callers must write
// every byte they later read. Failure of ::operator new throws std::bad_alloc.
RowStore::Block RowStore::takeBlock(std::size_t bytes) {
    if (bytes == kBlockBytes) {
        if (Pool* p = pool()) {
            std::lock_guard lock(p->mutex);
            if (!poolGone && !p->free.empty()) {
                unsigned char* block = p->free.back();
                p->free.pop_back();
                KERAN_UNPOISON(block, kBlockBytes);
                return Block(block, FreeBlock{bytes});
            }
        }
    }
    return Block(static_cast<unsigned char*>(::operator new(bytes)), FreeBlock{bytes});
}

RowStore::~RowStore() {
    release();
}

// Clearing the block vectors hands each block to FreeBlock, so they return to the pool. columns_
// and the block geometry are left as they were, and only reset changes them.
void RowStore::release() {
    cellBlocks_.clear();
    slots_ = 0;
    textBlocks_.clear();
    textUsed_ = 0;
    bigTexts_.clear();
    blobs_.clear();
    identity_ = true;
    count_ = 0;
    order_.clear();
    order_.shrink_to_fit();
}

// Rows per block are rounded down to a power of two so a slot splits into block and row by shift
// and mask. With 10 columns, rowBytes is 160 and 409 rows would fit; the loop stops at shift 8,
// giving 256 rows (40960 bytes used) and mask 255. Over 4096 columns, rows is 0, a block holds
// exactly one row and shift and mask are 0.
void RowStore::reset(std::size_t columns) {
    release();
    columns_ = columns;
    const std::size_t rowBytes = std::max<std::size_t>(columns, 1) * sizeof(Cell);
    std::size_t rows = kBlockBytes / rowBytes;
    blockBytes_ = rows ? kBlockBytes : rowBytes;
    shift_ = 0;
    while ((std::size_t{2} << shift_) <= rows)
        ++shift_;
    mask_ = (std::uint32_t{1} << shift_) - 1;
}

// The cells come back uninitialised; the caller must set every column before commitRow. Refusing
// the last uint32 value keeps slots_++ in commitRow from wrapping.
Cell* RowStore::beginRow() {
    if (slots_ == std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("too many rows");
    if ((slots_ >> shift_) >= cellBlocks_.size())
        cellBlocks_.push_back(takeBlock(blockBytes_));
    return cells(slots_);
}

std::uint32_t RowStore::addNullRow() {
    Cell* c = beginRow();
    for (std::size_t i = 0; i < columns_; ++i)
        c[i].setNull();
    return commitRow();
}

// Arena texts are never moved, so the returned pointer stays valid until release. A text never
// spans two blocks; the unused tail of the previous block is left empty.
const char* RowStore::storeText(std::string_view text) {
    if (text.size() > kBigText) {
        bigTexts_.push_back(std::make_unique_for_overwrite<char[]>(text.size()));
        std::memcpy(bigTexts_.back().get(), text.data(), text.size());
        return bigTexts_.back().get();
    }
    if (textBlocks_.empty() || textUsed_ + text.size() > kBlockBytes) {
        textBlocks_.push_back(takeBlock(kBlockBytes));
        textUsed_ = 0;
    }
    char* p = reinterpret_cast<char*>(textBlocks_.back().get()) + textUsed_;
    std::memcpy(p, text.data(), text.size());
    textUsed_ += text.size();
    return p;
}

// A number that a double holds exactly is stored inline. Any other number keeps its exact decimal
// text in the arena, tagged Decimal. Dates are stored as their serial. Texts of up to 14 bytes
// live in the cell. Each blob appends a new entry to blobs_, which is only emptied by release.
void RowStore::assign(Cell& cell, const kdb::Value& value) {
    switch (value.kind()) {
    case kdb::Value::Kind::Null:
        cell.setNull();
        return;
    case kdb::Value::Kind::Number: {
        const kdb::Decimal d = value.decimal();
        if (doubleHoldsExactly(d)) {
            cell.setNumber(Cell::Kind::Number, d.toDouble());
            return;
        }
        const std::string t = d.toString();
        cell.setLongText(storeText(t), static_cast<std::uint32_t>(t.size()), Cell::Kind::Decimal);
        return;
    }
    case kdb::Value::Kind::Date:
        cell.setNumber(Cell::Kind::Date, value.dateSerial());
        return;
    case kdb::Value::Kind::Text: {
        const std::string& t = value.text();
        if (t.size() <= Cell::kShortText) {
            cell.setShortText(t);
            return;
        }
        if (t.size() > std::numeric_limits<std::uint32_t>::max())
            throw std::length_error("text too long");
        cell.setLongText(storeText(t), static_cast<std::uint32_t>(t.size()));
        return;
    }
    case kdb::Value::Kind::Blob:
        blobs_.push_back(value.blob());
        cell.setBlob(static_cast<std::uint32_t>(blobs_.size() - 1));
        return;
    }
}

// Null falls out of the switch to the default Value. Both text kinds are copied into a new
// std::string, and Decimal is parsed back from its stored text.
kdb::Value RowStore::value(std::uint32_t slot, std::size_t column) const {
    const Cell& c = cell(slot, column);
    switch (c.kind()) {
    case Cell::Kind::Null:
        break;
    case Cell::Kind::Number:
        return kdb::Value(c.number());
    case Cell::Kind::Date:
        return kdb::Value::date(c.number());
    case Cell::Kind::ShortText:
    case Cell::Kind::LongText:
        return kdb::Value(std::string(c.text()));
    case Cell::Kind::Blob:
        return kdb::Value(blobs_[c.index()]);
    case Cell::Kind::Decimal:
        return kdb::Value(kdb::Decimal::parse(c.text()));
    }
    return kdb::Value();
}

std::vector<kdb::Value> RowStore::row(std::uint32_t slot) const {
    std::vector<kdb::Value> values;
    values.reserve(columns_);
    for (std::size_t i = 0; i < columns_; ++i)
        values.push_back(value(slot, i));
    return values;
}

// values must hold at least columns() entries. Example: a cell holding a 40-byte long text
// rewritten with a 30-byte text gets the first 30 bytes overwritten in place. A new text of 50
// bytes or 10 bytes goes through assign instead, and the old room stays allocated until release.
void RowStore::setRow(std::uint32_t slot, const std::vector<kdb::Value>& values) {
    Cell* c = cells(slot);
    for (std::size_t i = 0; i < columns_; ++i) {
        const kdb::Value& v = values[i];
        // A rewritten row reuses the room of its long text or blob where it can, so
        // editing the same row again and again does not grow the store.
        if (c[i].kind() == Cell::Kind::LongText && v.kind() == kdb::Value::Kind::Text &&
            v.text().size() > Cell::kShortText && v.text().size() <= c[i].text().size()) {
            // The pointer refers to a writable arena block or big-text allocation; it is only
            // const in the cell's view.
            char* room = const_cast<char*>(c[i].text().data());
            std::memcpy(room, v.text().data(), v.text().size());
            c[i].setLongText(room, static_cast<std::uint32_t>(v.text().size()));
        } else if (c[i].kind() == Cell::Kind::Blob && v.kind() == kdb::Value::Kind::Blob) {
            blobs_[c[i].index()] = v.blob();
        } else {
            assign(c[i], v);
        }
    }
}

// Implicit order answers directly. An explicit order is searched linearly, so the cost grows with
// the number of rows.
std::size_t RowStore::positionOf(std::uint32_t slot) const {
    if (identity_)
        return slot < count_ ? slot : npos;
    for (std::size_t i = 0; i < order_.size(); ++i)
        if (order_[i] == slot)
            return i;
    return npos;
}

// After this, count_ is no longer read; size and slotAt use order_ until release restores the
// implicit order.
void RowStore::materialize() {
    if (!identity_)
        return;
    order_.resize(count_);
    std::iota(order_.begin(), order_.end(), std::uint32_t{0});
    identity_ = false;
}

void RowStore::pushBack(std::uint32_t slot) {
    insert(size(), slot);
}

// Only appending the next fresh slot keeps the implicit order. Example: with count_ 5, slot 5 at
// position 5 makes count_ 6. Any other case builds the explicit list first.
void RowStore::insert(std::size_t position, std::uint32_t slot) {
    if (identity_ && position == count_ && slot == count_) {
        ++count_;
        return;
    }
    materialize();
    order_.insert(order_.begin() + static_cast<std::ptrdiff_t>(position), slot);
}

// Dropping the last row keeps the implicit order, but slots_ is not lowered, so the slot is not
// handed out again. A later append of a new slot then no longer equals count_ and builds the
// explicit list.
void RowStore::erase(std::size_t position) {
    if (identity_ && position + 1 == count_) {
        --count_;
        return;
    }
    materialize();
    order_.erase(order_.begin() + static_cast<std::ptrdiff_t>(position));
}

} // namespace data::detail
