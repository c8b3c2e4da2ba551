// A data set over one SQL statement: SQL lines, named parameters, typed fields, a
// current row, edit states, events and cached updates.
//
// Rows are fetched on demand: opening reads the first row only, moving reads as far as
// it goes, and only Last, RecordCount, Append and FetchAll read everything. A grid
// reads rows through FetchTo/Cell without moving the current row. The rows live in a
// flat store of fixed-size cells (row_store.h), so reading one allocates nothing for
// numbers, dates, nulls and short texts.
#pragma once

#include "platform/data/edit_cache.h"
#include "platform/data/field.h"
#include "platform/data/params.h"
#include "platform/data/row_store.h"
#include "platform/data/string_list.h"
#include "platform/data/update_sql.h"
#include "platform/data/variant.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace kdb {
class Statement;
}

namespace data {

class Database;
class DataSource;

enum class DataSetState { Inactive, Browse, Edit, Insert };

using Bookmark = std::uint64_t; // 0 is no bookmark

struct LocateOptions {
    bool caseInsensitive = false;
    bool partialKey = false;
};

class Query {
public:
    explicit Query(std::string databaseName = "");
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    std::string Name;

    // The database is found by name when the query opens (case ignored).
    const std::string& DatabaseName() const { return databaseName_; }
    void SetDatabaseName(const std::string& name);
    Database& GetDatabase() const; // throws when no database has that name

    // Changing the SQL closes the query and derives the parameters again; parameters
    // whose names remain keep their values.
    StringList& SQL() { return sql_; }
    const StringList& SQL() const { return sql_; }
    data::Params& Params() { return params_; }
    Param& ParamByName(const std::string& name) { return params_.ParamByName(name); }

    void Open();
    void Close();
    bool Active() const { return state_ != DataSetState::Inactive; }
    void SetActive(bool active) { active ? Open() : Close(); }
    // Runs a statement that returns no rows.
    void ExecSQL();
    long long RowsAffected() const { return rowsAffected_; }
    DataSetState State() const { return state_; }

    int FieldCount() const { return static_cast<int>(fields_.size()); }
    Field& Fields(int index) const;
    Field* FindField(const std::string& name) const; // case ignored
    Field& FieldByName(const std::string& name) const;

    void First();
    void Next();
    void Prior();
    void Last();
    int MoveBy(int distance);
    bool Eof() const { return eof_; }
    bool Bof() const { return bof_; }
    int RecNo() const { return cur_ + 1; } // 1-based; 0 on an empty data set
    void SetRecNo(int recNo);
    int RecordCount(); // reads every row
    bool IsEmpty() const { return rows_.size() == 0; }

    // Moves to the first row whose key fields (names separated by ";") hold the values.
    bool Locate(const std::string& keyFields, const std::vector<Variant>& values, LocateOptions options = {});
    bool Locate(const std::string& keyField, const Variant& value, LocateOptions options = {});

    Bookmark GetBookmark() const;
    void GotoBookmark(Bookmark bookmark);
    bool BookmarkValid(Bookmark bookmark) const;

    void Edit();
    void Insert();
    void Append();
    void Post();
    void Cancel();
    void Delete();
    // Posts a pending edit (or cancels a new row nobody changed).
    void CheckBrowseMode();
    bool Modified() const { return modified_; }

    // Cached updates: posts and deletes are kept per row until ApplyUpdates runs the
    // UpdateObject's statements. A failed apply leaves the cache as it was, so the
    // transaction can be rolled back and the apply tried again; only CommitUpdates
    // clears it.
    bool CachedUpdates = false;
    UpdateSQL* UpdateObject = nullptr;
    void ApplyUpdates();
    void CommitUpdates();
    void CancelUpdates();
    bool UpdatesPending() const;
    UpdateStatus GetUpdateStatus() const; // of the current row

    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return disableCount_ > 0; }

    // Rows for grids: reading them moves nothing and fires nothing.
    int FetchedCount() const { return rowCount(); }
    bool AllFetched() const { return cursor_ == nullptr; }
    // Reads rows until `count` are in memory or the result ends; true when there are.
    bool FetchTo(int count);
    void FetchAll();
    kdb::Value Cell(int row, int column) const;

    using Event = std::function<void(Query&)>;
    Event BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    Event BeforeScroll, AfterScroll;
    Event BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
    Event BeforePost, AfterPost, BeforeCancel, AfterCancel;
    Event BeforeDelete, AfterDelete;
    Event OnNewRecord;

private:
    friend class Field;
    friend class DataSource;
    friend class Database;

    void sqlChanged();
    void checkActive() const;
    void checkBrowse(const char* operation) const;
    void checkCanModify() const;
    bool fetchOne();
    void releaseCursor();
    void buildFields(const std::vector<std::string>& names, const std::vector<FieldType>& types,
                     const std::vector<int>& sizes);
    std::vector<std::string> fieldNames() const;
    std::unique_ptr<kdb::Statement> prepare(Database& db);
    const detail::Cell* currentCell(int column) const; // null while editing or off the rows
    kdb::Value currentValue(int column) const;
    std::uint32_t currentSlot() const { return rows_.slotAt(static_cast<std::size_t>(cur_)); }
    int rowCount() const { return static_cast<int>(rows_.size()); }
    int positionOf(Bookmark bookmark) const; // -1 when the row is gone
    void moveTo(int index);
    void setState(DataSetState state);
    void fire(const Event& event) {
        if (event)
            event(*this);
    }
    void notifyState();
    void notifyData(Field* field);
    void notifyUpdateRecord();
    void beginInsert(bool append);
    void applyRow(UpdateKind kind, const std::vector<kdb::Value>& newValues,
                  const std::vector<kdb::Value>& oldValues);
    void closeCursorOnly();

    std::string databaseName_;
    StringList sql_;
    data::Params params_;
    bool sqlDirty_ = true;
    std::string engineSql_;

    Database* database_ = nullptr; // while open
    std::unique_ptr<kdb::Statement> cursor_;
    std::exception_ptr fetchFailure_; // the error that ended the reading of this opening
    std::vector<std::unique_ptr<Field>> fields_;
    detail::RowStore rows_;
    EditCache edits_; // cached updates of this opening
    int cur_ = -1;
    bool bof_ = true;
    bool eof_ = true;
    DataSetState state_ = DataSetState::Inactive;
    std::vector<kdb::Value> editBuffer_;
    std::vector<bool> editChanged_;
    bool modified_ = false;
    Bookmark bookmarkBase_ = 0; // a row's bookmark is this plus its slot plus one
    Bookmark nextId_ = 0;
    long long rowsAffected_ = 0;

    std::vector<DataSource*> sources_;
    int disableCount_ = 0;
    DataSetState disableState_ = DataSetState::Inactive;
};

} // namespace data
