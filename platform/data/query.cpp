/*
 * Implements a dataset that reads the rows of one statement lazily. `Open` prepares the SQL, binds
 * the parameters parsed from it, runs it, and keeps the cursor. `fetchOne` then adds rows to
 * `rows_` only as far as navigation, `Locate`, `RecordCount` or `Append` need them. `Field`
 * objects read the current row from its stored cell, or from `editBuffer_` while editing, and
 * write into that buffer through `Field::set`. `Post` and `Delete` either record the change in
 * `edits_` for `ApplyUpdates` or send it at once through `UpdateObject`. State and row changes are
 * announced to the attached data sources unless `DisableControls` is in effect.
 */
#include "platform/data/query.h"

#include "platform/data/data_source.h"
#include "platform/data/database.h"
#include "platform/data/error.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <exception>

namespace data {

namespace {

// Every `Number` column becomes `Float`, integral or not; an `Unknown` result is settled by `Open`
// from the first row.
FieldType typeOf(kdb::ColumnType type) {
    switch (type) {
    case kdb::ColumnType::Number:
        return FieldType::Float;
    case kdb::ColumnType::Varchar2:
    case kdb::ColumnType::Char:
        return FieldType::String;
    case kdb::ColumnType::Date:
        return FieldType::DateTime;
    case kdb::ColumnType::Clob:
        return FieldType::Memo;
    case kdb::ColumnType::Blob:
        return FieldType::Blob;
    case kdb::ColumnType::Unknown:
        break;
    }
    return FieldType::Unknown;
}

// A null value maps to `Unknown`, which `Open` then turns into `String`.
FieldType typeOf(const kdb::Value& v) {
    switch (v.kind()) {
    case kdb::Value::Kind::Number:
        return FieldType::Float;
    case kdb::Value::Kind::Text:
        return FieldType::String;
    case kdb::Value::Kind::Date:
        return FieldType::DateTime;
    case kdb::Value::Kind::Blob:
        return FieldType::Blob;
    case kdb::Value::Kind::Null:
        break;
    }
    return FieldType::Unknown;
}

} // namespace

// ---------------------------------------------------------------- Field

kdb::Value Field::Raw() const {
    // `currentValue` returns the edit buffer while editing and a null outside any row.
    return dataSet_->currentValue(index_);
}

bool Field::IsNull() const {
    // `currentCell` gives no cell while editing or off a row; the value path below then answers.
    if (const detail::Cell* c = dataSet_->currentCell(index_))
        return c->isNull();
    return Raw().isNull();
}

Variant Field::AsVariant() const {
    return Variant::FromValue(Raw());
}

// The getters read numbers, dates, nulls and texts straight from the row's cells and
// leave every other case to the variant conversions.
std::string Field::AsString() const {
    if (const detail::Cell* c = dataSet_->currentCell(index_)) {
        switch (c->kind()) {
        case detail::Cell::Kind::Null:
            // A null reads as an empty string, both here and on the value path.
            return "";
        case detail::Cell::Kind::ShortText:
        case detail::Cell::Kind::LongText:
            return std::string(c->text());
        case detail::Cell::Kind::Number:
            // A number in a field typed `String` is formatted by `floatToStr`; in other field
            // types it falls through to the variant conversion.
            if (type_ == FieldType::String)
                return floatToStr(c->number());
            break;
        default:
            break;
        }
    }
    const kdb::Value v = Raw();
    switch (v.kind()) {
    case kdb::Value::Kind::Null:
        return "";
    case kdb::Value::Kind::Text:
        return v.text();
    default:
        if (type_ == FieldType::String && v.kind() == kdb::Value::Kind::Number)
            return floatToStr(v.number());
        return Variant::FromValue(v).AsString();
    }
}

// Gives the stored double for number and date cells and 0.0 for a null cell, so `AsFloat`,
// `AsInteger` and `AsDateTime` read a null stored row as 0. It gives nothing while editing, off a
// row or for text and decimal cells, which leaves them to the variant path.
std::optional<double> Field::storedNumber() const {
    if (const detail::Cell* c = dataSet_->currentCell(index_)) {
        switch (c->kind()) {
        case detail::Cell::Kind::Null:
            return 0.0;
        case detail::Cell::Kind::Number:
        case detail::Cell::Kind::Date:
            return c->number();
        default:
            break;
        }
    }
    return std::nullopt;
}

std::string Field::AsDecimalText() const {
    if (const detail::Cell* c = dataSet_->currentCell(index_)) {
        switch (c->kind()) {
        case detail::Cell::Kind::Null:
            return "";
        case detail::Cell::Kind::Number:
            return decimalText(kdb::Decimal::fromDouble(c->number()));
        case detail::Cell::Kind::Decimal:
            // A `Decimal` cell holds its number as text, so parsing it keeps every digit a double
            // would lose.
            return decimalText(kdb::Decimal::parse(c->text()));
        default:
            break;
        }
    }
    const kdb::Value v = Raw();
    if (v.kind() == kdb::Value::Kind::Number)
        return decimalText(v.decimal());
    return Variant::FromValue(v).AsDecimalText();
}

bool Field::IsWideNumber() const {
    // On a stored row only a `Decimal` cell is wide; in the edit buffer a number is wide when a
    // double cannot hold it exactly.
    if (const detail::Cell* c = dataSet_->currentCell(index_))
        return c->kind() == detail::Cell::Kind::Decimal;
    const kdb::Value v = Raw();
    return v.kind() == kdb::Value::Kind::Number && !doubleHoldsExactly(v.decimal());
}

double Field::AsFloat() const {
    if (const auto n = storedNumber())
        return *n;
    return AsVariant().AsFloat();
}

long long Field::AsInteger() const {
    // `nearbyint` follows the current rounding mode; by default that is to the nearest value with
    // ties to even, so 2.5 gives 2 and 3.5 gives 4.
    if (const auto n = storedNumber())
        return static_cast<long long>(std::nearbyint(*n));
    return AsVariant().AsInteger();
}

DateTime Field::AsDateTime() const {
    if (const auto n = storedNumber())
        return *n;
    return AsVariant().AsDateTime();
}

bool Field::AsBoolean() const {
    return AsVariant().AsBoolean();
}

Variant Field::OldValue() const {
    const Query& q = *dataSet_;
    // No old value exists before the first row or for a row being inserted.
    if (q.cur_ < 0 || q.state_ == DataSetState::Insert)
        return Variant();
    const std::uint32_t slot = q.currentSlot();
    if (q.edits_.StatusOf(slot) == UpdateStatus::Inserted)
        return Variant();
    // A row changed under cached updates has its original kept in `edits_`; this is read before
    // the stored row, which `Post` has already overwritten.
    if (const std::vector<kdb::Value>* original = q.edits_.OriginalOf(slot))
        return Variant::FromValue((*original)[static_cast<std::size_t>(index_)]);
    // Otherwise the stored row is still the old value, because edits stay in `editBuffer_` until
    // `Post`.
    return Variant::FromValue(q.rows_.value(slot, static_cast<std::size_t>(index_)));
}

bool Field::Modified() const {
    const Query& q = *dataSet_;
    if (q.state_ != DataSetState::Edit && q.state_ != DataSetState::Insert)
        return false;
    return q.editChanged_[static_cast<std::size_t>(index_)];
}

// Text destined for a numeric column goes through `AsDecimal`, so "0.1000000000000000001" is not
// rounded by a double. A null always becomes a null value, whatever the type.
kdb::Value Field::convert(const Variant& value) const {
    if (value.IsNull())
        return kdb::Value();
    switch (type_) {
    case FieldType::Float:
    case FieldType::Integer:
    case FieldType::Boolean:
        if (value.VarType() == Variant::Type::String)
            return kdb::Value(value.AsDecimal());
        if (value.VarType() == Variant::Type::Integer || value.VarType() == Variant::Type::Decimal)
            return value.ToValue(); // every digit kept
        return kdb::Value(value.AsFloat());
    case FieldType::String:
    case FieldType::Memo:
        return kdb::Value(value.AsString());
    case FieldType::DateTime:
        return kdb::Value::date(value.AsDateTime());
    case FieldType::Blob:
        // Any non-blob value is stored as the bytes of its string form.
        if (value.VarType() == Variant::Type::Blob)
            return kdb::Value(value.AsBlob());
        {
            const std::string s = value.AsString();
            return kdb::Value(kdb::Blob(s.begin(), s.end()));
        }
    case FieldType::Unknown:
        break;
    }
    // A field of unknown type takes the variant's own conversion.
    return value.ToValue();
}

void Field::set(kdb::Value value) {
    Query& q = *dataSet_;
    // Checked before anything changes, so a refused write leaves buffer, flags and controls
    // untouched.
    if (q.state_ != DataSetState::Edit && q.state_ != DataSetState::Insert)
        throw Error("Dataset not in edit or insert mode");
    if (ReadOnly)
        throw Error("Field '" + name_ + "' cannot be modified");
    // Text longer than a positive `size_` is cut in bytes; example: size 5 and "abcdefg" store
    // "abcde". A size of 0 means no limit.
    if (type_ == FieldType::String && size_ > 0 && value.kind() == kdb::Value::Kind::Text &&
        value.text().size() > static_cast<std::size_t>(size_))
        value = kdb::Value(value.text().substr(0, static_cast<std::size_t>(size_)));
    q.editBuffer_[static_cast<std::size_t>(index_)] = std::move(value);
    q.editChanged_[static_cast<std::size_t>(index_)] = true;
    q.modified_ = true;
    // `OnChange` runs after the value and flags are stored, so it already reads the new value; the
    // data sources hear of it afterwards.
    if (OnChange)
        OnChange(*this);
    q.notifyData(this);
}

void Field::SetValue(const Variant& value) {
    set(convert(value));
}
void Field::SetAsString(const std::string& value) {
    // An empty string clears a non-text field to null instead of failing a number or date
    // conversion.
    if (value.empty() && type_ != FieldType::String && type_ != FieldType::Memo) {
        set(kdb::Value());
        return;
    }
    set(convert(Variant(value)));
}
void Field::SetAsFloat(double value) {
    set(convert(Variant(value)));
}
void Field::SetAsInteger(long long value) {
    set(convert(Variant(value)));
}
void Field::SetAsDateTime(DateTime value) {
    set(convert(Variant::FromDateTime(value)));
}
void Field::SetAsBoolean(bool value) {
    // A `String` field gets "True" or "False"; every other type gets 1.0 or 0.0.
    if (type_ == FieldType::String)
        set(kdb::Value(value ? "True" : "False"));
    else
        set(kdb::Value(value ? 1.0 : 0.0));
}
void Field::SetAsBlob(const kdb::Blob& value) {
    set(convert(Variant(value)));
}
void Field::Clear() {
    set(kdb::Value());
}

// ---------------------------------------------------------------- Query

Query::Query(std::string databaseName) : databaseName_(std::move(databaseName)) {
    // Any change to the SQL text runs `sqlChanged`, which closes the query and reshapes `Params`.
    sql_.OnChange = [this] { sqlChanged(); };
}

Query::~Query() {
    try {
        Close();
    } catch (...) {
        // Close events may throw; a destructor cannot pass that on.
    }
    // Each attached source loses its pointer here, so no source is left pointing at this query.
    for (DataSource* s : sources_)
        s->dataSet_ = nullptr;
    if (database_)
        database_->detach(this);
}

void Query::SetDatabaseName(const std::string& name) {
    // The database is attached at `Open`, so it cannot be swapped under an open cursor.
    if (Active())
        throw Error("Cannot change the database of an open query");
    databaseName_ = name;
}

Database& Query::GetDatabase() const {
    // Looked up by name on each call, so the name may be set before that database exists.
    Database* db = Database::Find(databaseName_);
    if (!db)
        throw Error("Database '" + databaseName_ + "' not found");
    return *db;
}

void Query::sqlChanged() {
    // Closes first, so rows fetched with the old text never stay open under new SQL. `Rebuild`
    // keeps the values of parameters whose names survive.
    Close();
    const ParsedSql parsed = parseSql(sql_.Text());
    params_.Rebuild(parsed.params);
    engineSql_ = parsed.sql;
    sqlDirty_ = false;
}

std::unique_ptr<kdb::Statement> Query::prepare(Database& db) {
    if (sqlDirty_)
        sqlChanged();
    // Text made only of comments is refused here rather than passed to the engine.
    if (onlyComments(engineSql_))
        throw Error("No SQL statement available");
    std::unique_ptr<kdb::Statement> stmt = db.Session().prepare(engineSql_);
    // The engine's own list of names decides what is bound. A parameter that was never given a
    // value, or is absent from `params_`, raises an error; a cleared one binds as null.
    for (const std::string& name : stmt->paramNames()) {
        Param* p = params_.FindParam(name);
        if (!p || !p->Bound())
            throw Error("No value for parameter '" + (p ? p->Name() : name) + "'");
        stmt->bind(name, p->Value().ToValue());
    }
    return stmt;
}

void Query::Open() {
    if (Active())
        return;
    fire(BeforeOpen);
    Database& db = GetDatabase();
    std::unique_ptr<kdb::Statement> stmt = prepare(db);
    // Refused before it runs: opening must never change data.
    if (!stmt->isQuery())
        throw Error("The statement returns no result set");
    // Runs the statement before any state changes, so a failing statement leaves the query closed.
    stmt->execute();

    const std::vector<kdb::ColumnInfo>& columns = stmt->columns();
    std::vector<std::string> names;
    std::vector<FieldType> types;
    std::vector<int> sizes;
    for (const kdb::ColumnInfo& c : columns) {
        names.push_back(c.name);
        types.push_back(typeOf(c.type));
        sizes.push_back(c.size);
    }
    rows_.reset(columns.size());
    edits_.Clear();
    // Bookmarks of this opening start above `nextId_`, which `closeCursorOnly` moved past every
    // bookmark handed out before.
    bookmarkBase_ = nextId_;
    cursor_ = std::move(stmt);
    fetchFailure_ = nullptr;
    database_ = &db;
    db.attach(this);
    try {
        // Only the first row is read now; it is needed to type expression columns. A failure
        // undoes the attachment and the row store before rethrowing.
        fetchOne();
    } catch (...) {
        releaseCursor();
        db.detach(this);
        database_ = nullptr;
        rows_.reset(0);
        throw;
    }
    // A column the engine cannot type (an expression) takes the type of its first value.
    for (std::size_t i = 0; i < types.size(); ++i)
        if (types[i] == FieldType::Unknown)
            types[i] = rows_.size() == 0 ? FieldType::String : typeOf(rows_.value(rows_.slotAt(0), i));
    for (std::size_t i = 0; i < types.size(); ++i)
        if (types[i] == FieldType::Unknown)
            types[i] = FieldType::String;
    buildFields(names, types, sizes);

    // An empty result opens with no current row and with both `bof_` and `eof_` set.
    cur_ = IsEmpty() ? -1 : 0;
    bof_ = true;
    eof_ = IsEmpty();
    modified_ = false;
    setState(DataSetState::Browse);
    notifyData(nullptr);
    fire(AfterOpen);
    if (!IsEmpty())
        fire(AfterScroll);
}

void Query::buildFields(const std::vector<std::string>& names, const std::vector<FieldType>& types,
                        const std::vector<int>& sizes) {
    // A field of the same name and type survives a reopen, so a control may hold it.
    std::vector<std::unique_ptr<Field>> old = std::move(fields_);
    fields_.clear();
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::unique_ptr<Field> f;
        for (auto& o : old)
            if (o && o->name_ == names[i] && o->type_ == types[i]) {
                f = std::move(o);
                break;
            }
        if (f) {
            // A kept field takes the new size and column index, since the column order may have
            // changed.
            f->size_ = sizes[i];
            f->index_ = static_cast<int>(i);
        } else {
            f = std::make_unique<Field>(*this, names[i], types[i], sizes[i], static_cast<int>(i));
        }
        fields_.push_back(std::move(f));
    }
}

void Query::Close() {
    if (!Active())
        return;
    fire(BeforeClose);
    // Events surround the teardown; `closeCursorOnly` runs it without them.
    closeCursorOnly();
    fire(AfterClose);
}

void Query::closeCursorOnly() {
    releaseCursor();
    fetchFailure_ = nullptr;
    // Bookmarks of this opening never match a row of the next one.
    nextId_ = bookmarkBase_ + rows_.slotCount() + 1;
    rows_.reset(0);
    edits_.Clear();
    editBuffer_.clear();
    editChanged_.clear();
    modified_ = false;
    cur_ = -1;
    bof_ = eof_ = true;
    if (database_) {
        database_->detach(this);
        database_ = nullptr;
    }
    setState(DataSetState::Inactive);
}

void Query::ExecSQL() {
    Database& db = GetDatabase();
    // Open cursors on the connection are read to the end before the statement runs, as `Post`
    // does.
    if (db.Connected())
        db.drainCursors();
    std::unique_ptr<kdb::Statement> stmt = prepare(db);
    stmt->execute();
    rowsAffected_ = stmt->rowsAffected();
}

void Query::releaseCursor() {
    cursor_.reset();
}

bool Query::fetchOne() {
    // Once the cursor is gone, each further read either returns false after a normal end or
    // rethrows the stored failure.
    if (!cursor_) {
        if (fetchFailure_)
            std::rethrow_exception(fetchFailure_);
        return false;
    }
    try {
        if (!cursor_->fetch()) {
            releaseCursor();
            return false;
        }
    } catch (...) {
        // The rows read so far stay. Every later read past them raises the same error:
        // a reader that was not told (a grid reading ahead) is told at its next move,
        // and nobody takes the rows read for all of them.
        fetchFailure_ = std::current_exception();
        releaseCursor();
        throw;
    }
    const std::size_t n = rows_.columns();
    detail::Cell* cells = rows_.beginRow();
    // Cells are filled in place and then committed; a row counts only after `pushBack`.
    for (std::size_t i = 0; i < n; ++i)
        rows_.assign(cells[i], cursor_->value(i));
    rows_.pushBack(rows_.commitRow());
    return true;
}

bool Query::FetchTo(int count) {
    // Returns true only when at least `count` rows are held; example: `count` 5 with a 3-row
    // result reads all 3 and returns false.
    while (rowCount() < count && fetchOne()) {
    }
    return rowCount() >= count;
}

void Query::FetchAll() {
    while (fetchOne()) {
    }
}

kdb::Value Query::Cell(int row, int column) const {
    if (row < 0 || row >= rowCount() || column < 0 || column >= FieldCount())
        throw Error("Row or column out of range");
    // The current row being edited is read from the buffer, so grids see unposted values.
    if (row == cur_ && (state_ == DataSetState::Edit || state_ == DataSetState::Insert))
        return editBuffer_[static_cast<std::size_t>(column)];
    return rows_.value(rows_.slotAt(static_cast<std::size_t>(row)), static_cast<std::size_t>(column));
}

void Query::checkActive() const {
    if (!Active())
        throw Error("Cannot perform this operation on a closed dataset");
}

void Query::checkCanModify() const {
    // Editing is allowed either with cached updates or with an `UpdateObject` to write rows
    // through.
    if (!CachedUpdates && !UpdateObject)
        throw Error("Cannot modify a read-only dataset");
}

Field& Query::Fields(int index) const {
    if (index < 0 || index >= FieldCount())
        throw Error("Field index out of range (" + std::to_string(index) + ")");
    return *fields_[static_cast<std::size_t>(index)];
}

Field* Query::FindField(const std::string& name) const {
    for (const auto& f : fields_)
        if (sameName(f->FieldName(), name))
            return f.get();
    return nullptr;
}

Field& Query::FieldByName(const std::string& name) const {
    Field* f = FindField(name);
    if (!f)
        throw Error((Name.empty() ? std::string("Query") : Name) + ": Field '" + name + "' not found");
    return *f;
}

std::vector<std::string> Query::fieldNames() const {
    std::vector<std::string> names;
    for (const auto& f : fields_)
        names.push_back(f->FieldName());
    return names;
}

const detail::Cell* Query::currentCell(int column) const {
    // No cell exists while editing or off a row; `Field` getters then fall back to `currentValue`.
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert || cur_ < 0 || cur_ >= rowCount())
        return nullptr;
    return &rows_.cell(currentSlot(), static_cast<std::size_t>(column));
}

kdb::Value Query::currentValue(int column) const {
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert)
        return editBuffer_[static_cast<std::size_t>(column)];
    if (cur_ < 0 || cur_ >= rowCount())
        return kdb::Value();
    return rows_.value(currentSlot(), static_cast<std::size_t>(column));
}

void Query::setState(DataSetState state) {
    // Sources are told only of real changes.
    if (state_ == state)
        return;
    state_ = state;
    notifyState();
}

void Query::notifyState() {
    if (disableCount_ > 0)
        return;
    // The loop runs over a copy, so a handler that attaches or detaches a source does not disturb
    // it. The same holds in the two notifiers below.
    for (DataSource* s : std::vector<DataSource*>(sources_))
        s->stateChanged();
}

void Query::notifyData(Field* field) {
    if (disableCount_ > 0)
        return;
    for (DataSource* s : std::vector<DataSource*>(sources_))
        s->dataChanged(field);
}

void Query::notifyUpdateRecord() {
    if (disableCount_ > 0)
        return;
    for (DataSource* s : std::vector<DataSource*>(sources_))
        s->updateRecord();
}

void Query::DisableControls() {
    // Calls nest; only the outermost call records the state to compare against at the end.
    if (disableCount_++ == 0)
        disableState_ = state_;
}

void Query::EnableControls() {
    // An unmatched `EnableControls` does nothing; inner calls only count down.
    if (disableCount_ == 0 || --disableCount_ > 0)
        return;
    if (disableState_ != state_)
        notifyState();
    // A single data notice covers everything missed, sent only when the query was open both before
    // and after.
    if (disableState_ != DataSetState::Inactive && state_ != DataSetState::Inactive)
        notifyData(nullptr);
}

// ---------------------------------------------------------------- navigation

void Query::moveTo(int index) {
    // Events and `bof_`/`eof_` are the caller's work; this only moves and tells the sources.
    cur_ = index;
    notifyData(nullptr);
}

void Query::First() {
    checkActive();
    // A pending edit is posted if modified, otherwise cancelled, before the cursor leaves the row.
    CheckBrowseMode();
    fire(BeforeScroll);
    moveTo(IsEmpty() ? -1 : 0);
    bof_ = true;
    eof_ = IsEmpty();
    fire(AfterScroll);
}

void Query::Last() {
    checkActive();
    CheckBrowseMode();
    fire(BeforeScroll);
    // Reads every remaining row, since the last row is unknown until the cursor ends.
    FetchAll();
    moveTo(rowCount() - 1);
    eof_ = true;
    bof_ = IsEmpty();
    fire(AfterScroll);
}

// Returns the signed number of rows actually moved. Example: 3 rows held, cursor exhausted, at row
// 1, `MoveBy(5)` moves to row 2, fails to fetch, sets `eof_` and returns 1.
int Query::MoveBy(int distance) {
    checkActive();
    CheckBrowseMode();
    fire(BeforeScroll);
    int moved = 0;
    if (distance > 0 && !eof_) {
        bof_ = false;
        while (moved < distance) {
            if (cur_ + 1 >= rowCount() && !fetchOne()) {
                eof_ = true;
                break;
            }
            ++cur_;
            ++moved;
        }
        if (moved)
            notifyData(nullptr);
    } else if (distance < 0 && !bof_) {
        eof_ = false;
        // Example: at row 1, `MoveBy(-3)` reaches row 0, sets `bof_` and returns -1.
        while (moved > distance) {
            if (cur_ <= 0) {
                bof_ = true;
                break;
            }
            --cur_;
            --moved;
        }
        if (moved)
            notifyData(nullptr);
    }
    fire(AfterScroll);
    return moved;
}

void Query::Next() {
    MoveBy(1);
}

void Query::Prior() {
    MoveBy(-1);
}

void Query::SetRecNo(int recNo) {
    checkActive();
    CheckBrowseMode();
    // Record numbers are 1-based; a number out of range, or beyond the rows the cursor can supply,
    // is ignored without events.
    if (recNo < 1 || !FetchTo(recNo))
        return;
    fire(BeforeScroll);
    moveTo(recNo - 1);
    bof_ = eof_ = false;
    fire(AfterScroll);
}

int Query::RecordCount() {
    checkActive();
    FetchAll();
    return rowCount();
}

Bookmark Query::GetBookmark() const {
    // Zero means no bookmark; valid bookmarks start at `bookmarkBase_` + 1.
    if (cur_ < 0 || state_ == DataSetState::Inactive)
        return 0;
    return bookmarkBase_ + currentSlot() + 1;
}

int Query::positionOf(Bookmark bookmark) const {
    // Rejects bookmarks of earlier openings and beyond the slots of this one before asking the
    // store.
    if (state_ == DataSetState::Inactive || bookmark <= bookmarkBase_ ||
        bookmark - bookmarkBase_ > rows_.slotCount())
        return -1;
    const std::size_t at = rows_.positionOf(static_cast<std::uint32_t>(bookmark - bookmarkBase_ - 1));
    // An erased row's slot maps to `npos`, so its bookmark stops being valid.
    return at == detail::RowStore::npos ? -1 : static_cast<int>(at);
}

bool Query::BookmarkValid(Bookmark bookmark) const {
    return positionOf(bookmark) >= 0;
}

void Query::GotoBookmark(Bookmark bookmark) {
    checkActive();
    CheckBrowseMode();
    const int at = positionOf(bookmark);
    if (at < 0)
        throw Error("Record not found");
    fire(BeforeScroll);
    moveTo(at);
    bof_ = eof_ = false;
    fire(AfterScroll);
}

namespace {

// One key of a Locate, converted once to the field's kind.
struct LocateKey {
    int column;
    // A null key matches only null cells.
    bool isNull = false;
    // Set for number, date and boolean fields, whose cells are compared as doubles.
    bool numeric = false;
    // False when the key value could not be converted; such a key matches no row.
    bool validNumber = true;
    double number = 0;
    std::string text;
};

// Compares only the first `n` characters; `matches` ensures `a` is at least that long.
bool equalsIgnoreCase(std::string_view a, const std::string& b, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool matches(const detail::RowStore& rows, std::uint32_t slot, const LocateKey& key,
             const LocateOptions& options) {
    const detail::Cell& c = rows.cell(slot, static_cast<std::size_t>(key.column));
    if (key.isNull)
        return c.isNull();
    if (c.isNull())
        return false;
    if (key.numeric) {
        if (!key.validNumber)
            return false;
        // Numbers and dates are compared as exact doubles; a key 0.3 does not match a stored
        // 0.1+0.2.
        if (c.kind() == detail::Cell::Kind::Number || c.kind() == detail::Cell::Kind::Date)
            return c.number() == key.number;
        if (c.kind() == detail::Cell::Kind::Decimal)
            return kdb::Decimal::parse(c.text()).toDouble() == key.number;
        return false;
    }
    std::string converted;
    std::string_view s;
    if (c.isText()) {
        s = c.text();
    } else {
        // Non-text cells are compared through their string form.
        converted = rows.value(slot, static_cast<std::size_t>(key.column)).toString();
        s = converted;
    }
    // A partial key matches a prefix; example: a case-insensitive partial key "AB" matches "abc".
    if (options.partialKey) {
        if (s.size() < key.text.size())
            return false;
    } else if (s.size() != key.text.size()) {
        return false;
    }
    const std::size_t n = key.text.size();
    return options.caseInsensitive ? equalsIgnoreCase(s, key.text, n) : s.compare(0, n, key.text) == 0;
}

} // namespace

bool Query::Locate(const std::string& keyFields, const std::vector<Variant>& values, LocateOptions options) {
    checkActive();
    CheckBrowseMode();
    std::vector<LocateKey> keys;
    std::size_t start = 0;
    // Names are split on ';' and trimmed of spaces; empty pieces are skipped, so "A;;B" gives two
    // keys. An unknown name throws from `FieldByName`.
    while (start <= keyFields.size()) {
        std::size_t end = keyFields.find(';', start);
        if (end == std::string::npos)
            end = keyFields.size();
        std::string name = keyFields.substr(start, end - start);
        while (!name.empty() && name.front() == ' ')
            name.erase(0, 1);
        while (!name.empty() && name.back() == ' ')
            name.pop_back();
        if (!name.empty()) {
            LocateKey key;
            key.column = FieldByName(name).Index();
            keys.push_back(key);
        }
        start = end + 1;
    }
    // One value is required per key field.
    if (keys.size() != values.size())
        throw Error("Locate: " + std::to_string(keys.size()) + " key fields but " +
                    std::to_string(values.size()) + " values");
    for (std::size_t k = 0; k < keys.size(); ++k) {
        LocateKey& key = keys[k];
        const Variant& value = values[k];
        const FieldType type = fields_[static_cast<std::size_t>(key.column)]->DataType();
        key.isNull = value.IsNull();
        if (key.isNull)
            continue;
        key.numeric = type == FieldType::Float || type == FieldType::Integer || type == FieldType::DateTime ||
                      type == FieldType::Boolean;
        if (key.numeric) {
            try {
                // Boolean fields take `AsFloat`; only conversion failures of type `Error` mark the
                // key invalid.
                key.number = type == FieldType::DateTime ? value.AsDateTime() : value.AsFloat();
            } catch (const Error&) {
                key.validNumber = false;
            }
        } else {
            key.text = value.AsString();
        }
    }
    // Scans from the first row and fetches as it goes, so a failed search leaves every row read
    // and the cursor unmoved.
    for (std::size_t i = 0;; ++i) {
        if (i >= rows_.size() && !fetchOne())
            return false;
        const std::uint32_t slot = rows_.slotAt(i);
        bool all = true;
        for (const LocateKey& key : keys)
            if (!matches(rows_, slot, key, options)) {
                all = false;
                break;
            }
        if (all) {
            fire(BeforeScroll);
            moveTo(static_cast<int>(i));
            bof_ = eof_ = false;
            fire(AfterScroll);
            return true;
        }
    }
}

bool Query::Locate(const std::string& keyField, const Variant& value, LocateOptions options) {
    return Locate(keyField, std::vector<Variant>{value}, options);
}

// ---------------------------------------------------------------- editing

void Query::Edit() {
    checkActive();
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert)
        return;
    // `Edit` on an empty dataset becomes an `Insert`.
    if (IsEmpty()) {
        Insert();
        return;
    }
    checkCanModify();
    fire(BeforeEdit);
    // The buffer starts as a copy of the stored row; the row itself changes only at `Post`.
    editBuffer_ = rows_.row(currentSlot());
    editChanged_.assign(fields_.size(), false);
    modified_ = false;
    setState(DataSetState::Edit);
    notifyData(nullptr);
    fire(AfterEdit);
}

void Query::beginInsert(bool append) {
    checkActive();
    CheckBrowseMode();
    checkCanModify();
    fire(BeforeInsert);
    fire(BeforeScroll);
    // Appending reads every row first, so the new row really is last.
    if (append)
        FetchAll();
    // An insert goes before the current row, or at the end when there is none.
    const int at = append || cur_ < 0 ? rowCount() : cur_;
    rows_.insert(static_cast<std::size_t>(at), rows_.addNullRow());
    cur_ = at;
    editBuffer_.assign(fields_.size(), kdb::Value());
    editChanged_.assign(fields_.size(), false);
    // Insert state lets `OnNewRecord` set defaults through `Field::set`; the sources hear of the
    // state only once that handler has finished.
    state_ = DataSetState::Insert; // announced after the defaults are set
    try {
        fire(OnNewRecord);
    } catch (...) {
        // A failing handler removes the empty row and returns to browsing before rethrowing.
        rows_.erase(static_cast<std::size_t>(at));
        cur_ = IsEmpty() ? -1 : std::min(at, rowCount() - 1);
        state_ = DataSetState::Browse;
        editBuffer_.clear();
        notifyData(nullptr);
        throw;
    }
    modified_ = false;
    bof_ = eof_ = false;
    notifyState();
    notifyData(nullptr);
    fire(AfterInsert);
    fire(AfterScroll);
}

void Query::Insert() {
    beginInsert(false);
}

void Query::Append() {
    beginInsert(true);
}

void Query::Post() {
    checkActive();
    // Sources push pending control text into the fields first, even when nothing is being edited.
    notifyUpdateRecord();
    if (state_ != DataSetState::Edit && state_ != DataSetState::Insert)
        return;
    fire(BeforePost);
    const std::uint32_t slot = currentSlot();
    if (CachedUpdates) {
        if (state_ == DataSetState::Insert)
            edits_.Inserted(slot);
        else
            edits_.Modified(slot, rows_);
    } else {
        // No cache: the row goes to the database now; a failure keeps the edit. Open
        // cursors are read out first, so the write cannot change rows under them.
        database_->drainCursors();
        if (state_ == DataSetState::Insert)
            applyRow(UpdateKind::Insert, editBuffer_, std::vector<kdb::Value>(fields_.size()));
        else
            applyRow(UpdateKind::Modify, editBuffer_, rows_.row(slot));
    }
    rows_.setRow(slot, editBuffer_);
    editBuffer_.clear();
    editChanged_.clear();
    modified_ = false;
    setState(DataSetState::Browse);
    notifyData(nullptr);
    fire(AfterPost);
}

void Query::Cancel() {
    checkActive();
    if (state_ != DataSetState::Edit && state_ != DataSetState::Insert)
        return;
    fire(BeforeCancel);
    const bool wasInsert = state_ == DataSetState::Insert;
    if (wasInsert) {
        // A cancelled insert removes its row; the cursor then moves back one if it was last.
        rows_.erase(static_cast<std::size_t>(cur_));
        if (cur_ >= rowCount())
            cur_ = rowCount() - 1;
    }
    editBuffer_.clear();
    editChanged_.clear();
    modified_ = false;
    eof_ = IsEmpty();
    setState(DataSetState::Browse);
    notifyData(nullptr);
    fire(AfterCancel);
    if (wasInsert) {
        // The position changed only when an inserted row was removed, so scroll events fire only
        // then.
        fire(BeforeScroll);
        fire(AfterScroll);
    }
}

void Query::CheckBrowseMode() {
    checkActive();
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert) {
        notifyUpdateRecord();
        // Unchanged edits are cancelled rather than written.
        if (modified_)
            Post();
        else
            Cancel();
    }
}

void Query::Delete() {
    checkActive();
    if (state_ == DataSetState::Insert) {
        // Deleting a row that is not yet posted just cancels it.
        Cancel();
        return;
    }
    if (IsEmpty())
        throw Error("Cannot perform this operation on an empty dataset");
    checkCanModify();
    fire(BeforeDelete);
    fire(BeforeScroll);
    const std::uint32_t slot = currentSlot();
    if (CachedUpdates) {
        edits_.Deleted(slot, cur_, rows_);
    } else {
        database_->drainCursors(); // as in Post
        const std::vector<kdb::Value> values = rows_.row(slot);
        applyRow(UpdateKind::Delete, values, values);
    }
    rows_.erase(static_cast<std::size_t>(cur_));
    editBuffer_.clear();
    editChanged_.clear();
    modified_ = false;
    // After deleting the last row held, one more row is fetched to become current; only if there
    // is none does the cursor move back.
    if (cur_ >= rowCount() && !fetchOne())
        cur_ = rowCount() - 1;
    eof_ = IsEmpty();
    // Both flags are set only when no row remains.
    bof_ = IsEmpty();
    setState(DataSetState::Browse);
    notifyData(nullptr);
    fire(AfterDelete);
    fire(AfterScroll);
}

// ---------------------------------------------------------------- cached updates

void Query::applyRow(UpdateKind kind, const std::vector<kdb::Value>& newValues,
                     const std::vector<kdb::Value>& oldValues) {
    if (!UpdateObject)
        throw Error("Cannot modify a read-only dataset");
    // The update object receives the field names with the new and old values, in field order.
    UpdateObject->Apply(*database_, kind, fieldNames(), newValues, oldValues);
}

bool Query::UpdatesPending() const {
    return !edits_.Empty();
}

UpdateStatus Query::GetUpdateStatus() const {
    if (cur_ < 0 || state_ == DataSetState::Inactive)
        return UpdateStatus::Unmodified;
    // Rows without any cached change report `Unmodified`.
    return edits_.StatusOf(currentSlot());
}

void Query::ApplyUpdates() {
    checkActive();
    if (!CachedUpdates)
        throw Error("Cached updates are not enabled");
    CheckBrowseMode();
    database_->drainCursors(); // as in Post
    // `edits_` is not cleared by a successful apply; `CommitUpdates` does that.
    const std::vector<EditCache::Update> updates = edits_.Updates(rows_);
    if (updates.empty())
        return;

    // All rows or none: without a transaction of the caller's, the apply runs in its own.
    TransactionGuard transaction(*database_);
    for (const EditCache::Update& u : updates)
        applyRow(u.kind, u.newValues, u.oldValues);
    transaction.Commit();
}

void Query::CommitUpdates() {
    edits_.Clear();
}

void Query::CancelUpdates() {
    if (!Active())
        return;
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert)
        Cancel();
    // The position is remembered as a bookmark because `Revert` may add or remove rows.
    const Bookmark current = GetBookmark();
    edits_.Revert(rows_);
    cur_ = IsEmpty() ? -1 : 0;
    // If the remembered row still exists the cursor returns to it; otherwise it stays on the first
    // row.
    if (const int at = positionOf(current); at >= 0)
        cur_ = at;
    bof_ = cur_ <= 0;
    eof_ = IsEmpty();
    notifyData(nullptr);
}

} // namespace data
