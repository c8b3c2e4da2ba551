/*
 * Shows a data::Query in a QTableView through GridModel, which maps grid columns to query fields
 * and view rows to fetched query rows, reading more rows in chunks as the view scrolls. DBGrid
 * subscribes to its DataSource. A state change rebuilds the model, and a data change either
 * repaints one row or catches up with the fetched rows. After each change, followDataSet moves the
 * current cell to the query's current record. Moving the current cell to another row moves the
 * query in turn, and following_ stops that echo. A grid made by AddLevel is a detail level. It
 * shows only the detail rows whose detail key equals the master's link value on the current master
 * row, found through an index of all detail rows. That index is rebuilt whenever the detail rows
 * may have changed.
 */
#include "platform/ui/grid.h"

#include "platform/ui/controls.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QStyledItemDelegate>

#include <unordered_map>

namespace ui {

namespace {
QString toQString(const std::string& s) {
    return QString::fromStdString(s);
}

// AsString may raise for a value without a text form; data() catches that and leaves the cell
// blank.
QString displayText(const data::Variant& v) {
    QString text = toQString(v.AsString());
    return text;
}
} // namespace

// The table model over the query: rows are the rows the query has fetched so far
// (or, for a detail level, the fetched rows matching the master row).
class GridModel : public QAbstractTableModel {
public:
    // Parented to the grid, so Qt deletes the model with the grid.
    explicit GridModel(DBGrid& grid) : QAbstractTableModel(&grid), grid_(grid) {}

    // An inactive query counts as none, so the members below treat a closed query as an empty
    // model.
    data::Query* query() const {
        data::Query* q = grid_.DataSet();
        return q != nullptr && q->Active() ? q : nullptr;
    }

    // Rebuilds the column-to-field map and the row mirror after a new result.
    void reset() {
        beginResetModel();
        resolveColumns();
        rows_ = 0;
        filter_.clear();
        // A master level fetches at least one chunk and at least up to the current record, so the
        // current row is in the model. Example: on record 250 with a smaller chunk, it fetches 250
        // rows.
        if (data::Query* q = query()) {
            if (grid_.master_ != nullptr) {
                rebuildFilter(*q);
            } else {
                // A read that fails still ends the reset, with the rows read before it.
                try {
                    q->FetchTo(std::max(DBGrid::kChunk, q->RecNo()));
                } catch (...) {
                    // The reset must be ended even on failure, or the view would be left between
                    // beginResetModel and endResetModel.
                    rows_ = q->FetchedCount();
                    endResetModel();
                    throw;
                }
                rows_ = q->FetchedCount();
            }
        }
        endResetModel();
    }

    // Catches up with rows the query read or dropped on its own (a move past the
    // fetched rows, an insert, a delete).
    void sync() {
        data::Query* q = query();
        // A detail level has no incremental path: any change rebuilds its filtered rows.
        if (q == nullptr || grid_.master_ != nullptr) {
            reset();
            return;
        }
        const int now = q->FetchedCount();
        // Growth is announced as rows inserted at the end, so the view keeps its scroll position.
        // A shrink is a full reset, because which rows went is not known.
        if (now > rows_) {
            beginInsertRows({}, rows_, now - 1);
            rows_ = now;
            endInsertRows();
        } else if (now < rows_) {
            beginResetModel();
            rows_ = now;
            endResetModel();
        }
    }

    // The rows of the detail level: those indexed under the master row's link value.
    void rebuildFilter(data::Query& q) {
        // Only the level entry for this grid is used. haveKey stays false when the master is
        // closed or empty, lacks the field, or holds a null link, and then the level shows no
        // rows.
        filter_.clear();
        DBGrid* master = grid_.master_;
        data::Query* mq = master->DataSet();
        std::string key;
        bool haveKey = false;
        for (const auto& level : master->levels_) {
            if (level.grid == &grid_ && mq != nullptr && mq->Active() && !mq->IsEmpty()) {
                if (const data::Field* f = mq->FindField(level.masterKey)) {
                    key = f->AsString();
                    haveKey = !f->IsNull();
                }
            }
        }
        if (!haveKey)
            return;
        // The index is built once per detail state and reused on each master move, so a move costs
        // one lookup.
        if (!indexed_)
            buildIndex(q);
        if (const auto found = byKey_.find(key); found != byKey_.end())
            filter_ = found->second;
    }

    // Reads every detail row (the level shows rows from anywhere in the result) and
    // files each under its link value, in result order.
    void buildIndex(data::Query& q) {
        byKey_.clear();
        indexed_ = true;
        const data::Field* detailField = q.FindField(grid_.detailKey_);
        q.FetchAll();
        // The row count, pending flag and bookmark record the state that checkIndex later compares
        // against.
        indexedRows_ = q.FetchedCount();
        indexedPending_ = q.UpdatesPending();
        anchor_ = q.GetBookmark();
        if (detailField == nullptr)
            return;
        // Rows with a null link are filed nowhere, so no master row shows them. Keys compare as
        // text, so master and detail values match on their string form.
        const int column = detailField->Index();
        for (int r = 0; r < indexedRows_; ++r) {
            const kdb::Value cell = q.Cell(r, column);
            if (!cell.isNull())
                byKey_[data::Variant::FromValue(cell).AsString()].push_back(r);
        }
    }

    void invalidateIndex() {
        indexed_ = false;
        byKey_.clear();
    }

    // A data change without a new state is a move, unless rows came or went (a delete,
    // cancelled updates) or the query was read again while its controls were disabled.
    void checkIndex(data::Query& q) {
        // Example: an index built over 40 rows, then a delete leaves 39 fetched; the count
        // differs, the index is dropped, and the next rebuildFilter builds it again.
        if (indexed_ &&
            (!q.AllFetched() || q.FetchedCount() != indexedRows_ || q.UpdatesPending() != indexedPending_ ||
             (anchor_ != 0 && !q.BookmarkValid(anchor_))))
            invalidateIndex();
    }

    // A view row outside the filter maps to -1, which each caller here treats as no row.
    int sourceRow(int row) const {
        if (grid_.master_ != nullptr)
            return row >= 0 && row < static_cast<int>(filter_.size()) ? filter_[static_cast<std::size_t>(row)]
                                                                      : -1;
        return row;
    }
    // A linear scan over the filter; -1 when this level does not show the source row.
    int viewRow(int sourceRow) const {
        if (grid_.master_ == nullptr)
            return sourceRow;
        for (std::size_t i = 0; i < filter_.size(); ++i)
            if (filter_[i] == sourceRow)
                return static_cast<int>(i);
        return -1;
    }

    int fieldOf(int column) const {
        return column >= 0 && column < static_cast<int>(fieldIndex_.size())
                   ? fieldIndex_[static_cast<std::size_t>(column)]
                   : -1;
    }

    // Checks every bound, so a stale view row or a column without a field gives an empty Variant.
    data::Variant value(int row, int column) const {
        data::Query* q = query();
        const int src = sourceRow(row);
        const int field = fieldOf(column);
        if (q == nullptr || src < 0 || src >= q->FetchedCount() || field < 0 || field >= q->FieldCount())
            return {};
        return data::Variant::FromValue(q->Cell(src, field));
    }

    int rowCount(const QModelIndex& parent = {}) const override {
        if (parent.isValid())
            return 0;
        return grid_.master_ != nullptr ? static_cast<int>(filter_.size()) : rows_;
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(fieldIndex_.size());
    }

    // Only a master level reads incrementally; a detail level has already fetched everything in
    // buildIndex.
    bool canFetchMore(const QModelIndex& parent) const override {
        data::Query* q = query();
        return !parent.isValid() && grid_.master_ == nullptr && q != nullptr && !q->AllFetched();
    }

    // The error is swallowed, but sync still runs so the rows read before the failure show.
    void fetchMore(const QModelIndex& parent) override {
        data::Query* q = query();
        if (parent.isValid() || q == nullptr || grid_.master_ != nullptr)
            return;
        try {
            q->FetchTo(rows_ + DBGrid::kChunk);
        } catch (...) {
            // A failing read shows the rows before it and no more; the error surfaces on
            // the next move past them.
        }
        sync();
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid())
            return {};
        const GridColumn& column = grid_.Column(index.column());
        try {
            switch (role) {
            case Qt::DisplayRole:
            case Qt::EditRole: {
                // A check box column shows only its check state, never text.
                if (column.kind == ColumnKind::CheckBox)
                    return {};
                // A column with no field takes its text from OnGetText, which is given the source
                // row, not the view row.
                if (column.fieldName.empty() && grid_.OnGetText)
                    return grid_.OnGetText(index.column(), sourceRow(index.row()));
                QString text = displayText(value(index.row(), index.column()));
                // Only the display of memo columns folds line breaks into spaces; the editor gets
                // the text unchanged.
                if (column.kind == ColumnKind::Memo && role == Qt::DisplayRole)
                    text.replace(QLatin1Char('\n'), QLatin1Char(' ')).remove(QLatin1Char('\r'));
                return text;
            }
            case Qt::CheckStateRole:
                if (column.kind != ColumnKind::CheckBox)
                    return {};
                // Checked only on an exact text match with checkedValue; any other text shows
                // unchecked.
                return value(index.row(), index.column()).AsString() == column.checkedValue ? Qt::Checked
                                                                                            : Qt::Unchecked;
            default:
                return {};
            }
        } catch (...) {
            return {}; // a value that cannot be shown as text stays blank
        }
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override {
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (!index.isValid())
            return f;
        const GridColumn& column = grid_.Column(index.column());
        data::Query* q = query();
        const int field = fieldOf(index.column());
        // A cell is editable only when it is bound to a field and the grid, the column and the
        // field all allow edits.
        const bool editable =
            !grid_.readOnly_ && !column.readOnly && q != nullptr && field >= 0 && !q->Fields(field).ReadOnly;
        if (column.kind == ColumnKind::CheckBox)
            return editable ? f | Qt::ItemIsUserCheckable : f;
        return editable ? f | Qt::ItemIsEditable : f;
    }

    bool setData(const QModelIndex& index, const QVariant& v, int role) override {
        const GridColumn& column = grid_.Column(index.column());
        data::Query* q = query();
        const int field = fieldOf(index.column());
        if (q == nullptr || field < 0)
            return false;
        std::string text;
        // Check box columns accept only a check state and other columns only edit text; any other
        // combination is refused.
        if (role == Qt::CheckStateRole && column.kind == ColumnKind::CheckBox)
            text = v.toInt() == Qt::Checked ? column.checkedValue : column.uncheckedValue;
        else if (role == Qt::EditRole && column.kind != ColumnKind::CheckBox)
            text = v.toString().toStdString();
        else
            return false;
        // The query is first moved to the edited row (RecNo counts from 1, source rows from 0) and
        // put into edit state. A failure anywhere makes guarded return false, so setData refuses
        // the edit.
        return guarded([&] {
            const int src = sourceRow(index.row());
            if (q->RecNo() != src + 1)
                q->SetRecNo(src + 1);
            if (q->State() == data::DataSetState::Browse)
                q->Edit();
            q->Fields(field).SetAsString(text);
            // Only a check box click on a postImmediately column posts at once; typed text stays
            // pending until the row is posted.
            if (role == Qt::CheckStateRole && column.postImmediately)
                q->Post();
        });
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation == Qt::Horizontal) {
            if (section < 0 || section >= grid_.ColumnCount())
                return {};
            const GridColumn& column = grid_.Column(section);
            if (role == Qt::DisplayRole) {
                // An explicit title, a deliberately blank title or a column with no field shows
                // column.title as is. Otherwise the header uses the field's display label, then
                // the field name.
                if (column.blankTitle || !column.title.isEmpty() || column.fieldName.empty())
                    return column.title;
                data::Query* q = query();
                const int field = fieldOf(section);
                if (q != nullptr && field >= 0 && !q->Fields(field).DisplayLabel.empty())
                    return toQString(q->Fields(field).DisplayLabel);
                return toQString(column.fieldName);
            }
            if (role == Qt::TextAlignmentRole)
                return static_cast<int>(column.titleAlignment);
            return {};
        }
        if (role != Qt::DisplayRole)
            return {};
        data::Query* q = query();
        if (q == nullptr || q->IsEmpty() || sourceRow(section) != q->RecNo() - 1)
            return QString();
        switch (q->State()) {
        case data::DataSetState::Insert:
            return QStringLiteral("*");
        case data::DataSetState::Edit:
            return QStringLiteral("I");
        default:
            return QStringLiteral("\u25B6");
        }
    }

    // Rows outside the model are ignored, so a -1 from viewRow for a row this level hides does
    // nothing.
    void rowChanged(int row) {
        if (row < 0 || row >= rowCount())
            return;
        emit dataChanged(index(row, 0), index(row, std::max(0, columnCount() - 1)));
        emit headerDataChanged(Qt::Vertical, row, row);
    }
    // The whole vertical header is refreshed, because the previous current row is not known here.
    void indicatorChanged() {
        if (rowCount() > 0)
            emit headerDataChanged(Qt::Vertical, 0, rowCount() - 1);
    }

private:
    // Without explicit columns, each reset builds one default column per query field, named and
    // bound after the field and hidden when the field is not Visible. A column whose field is
    // missing maps to -1 and shows blank.
    void resolveColumns() {
        fieldIndex_.clear();
        data::Query* q = query();
        if (grid_.columns_.empty()) {
            defaultColumns_.clear();
            if (q != nullptr)
                for (int i = 0; i < q->FieldCount(); ++i) {
                    GridColumn c;
                    c.name = q->Fields(i).FieldName();
                    c.fieldName = q->Fields(i).FieldName();
                    c.visible = q->Fields(i).Visible;
                    defaultColumns_.push_back(c);
                }
        }
        const auto& cols = grid_.columns_.empty() ? defaultColumns_ : grid_.columns_;
        for (const auto& c : cols) {
            const data::Field* f = q != nullptr && !c.fieldName.empty() ? q->FindField(c.fieldName) : nullptr;
            fieldIndex_.push_back(f != nullptr ? f->Index() : -1);
        }
    }

    friend class DBGrid;
    DBGrid& grid_;
    int rows_ = 0;
    std::vector<int> fieldIndex_;
    std::vector<int> filter_;
    std::vector<GridColumn> defaultColumns_;

    // Detail level: source rows by link value, valid for one state of the detail rows.
    std::unordered_map<std::string, std::vector<int>> byKey_;
    bool indexed_ = false;
    int indexedRows_ = 0;
    bool indexedPending_ = false;
    data::Bookmark anchor_ = 0; // a row of the indexed opening, to notice a reopen
};

namespace {
// Applies the owner's cell colours; a coloured selected row shows those colours.
class CellDelegate : public QStyledItemDelegate {
public:
    explicit CellDelegate(DBGrid& grid) : QStyledItemDelegate(&grid), grid_(grid) {}

protected:
    // Both the normal and the highlight colours are set, so a coloured cell keeps its colours when
    // selected.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        if (!grid_.OnCustomDrawCell)
            return;
        CellStyle style;
        const bool selected = option->state & QStyle::State_Selected;
        try {
            grid_.OnCustomDrawCell(grid_, index.row(), index.column(), selected, style);
        } catch (...) {
            return; // painting never raises; the cell keeps the grid's colours
        }
        if (style.background.isValid()) {
            option->backgroundBrush = style.background;
            option->palette.setColor(QPalette::Highlight, style.background);
        }
        if (style.text.isValid()) {
            option->palette.setColor(QPalette::Text, style.text);
            option->palette.setColor(QPalette::HighlightedText, style.text);
        }
    }

private:
    DBGrid& grid_;
};
} // namespace

// Editing starts on a double click, the edit key or any typed key. The row height and indicator
// width set here are later changed by SetRowHeight and SetRowIndicator.
DBGrid::DBGrid(QWidget* parent) : QTableView(parent), model_(new GridModel(*this)) {
    setModel(model_);
    setItemDelegate(new CellDelegate(*this));
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    setShowGrid(true);
    setWordWrap(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(18);
    verticalHeader()->setFixedWidth(14);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSortIndicatorShown(false);
    // Qt moves the sort indicator on a click; restoring the owner's column keeps it in place until
    // the owner calls SetSortIndicator or ClearSortIndicator.
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        // Put back the owner's indicator before the owner sees the click.
        if (sortColumn_ >= 0)
            horizontalHeader()->setSortIndicator(sortColumn_, sortOrder_);
        if (OnTitleClick)
            guarded([&] { OnTitleClick(*this, section); });
    });
}

DBGrid::~DBGrid() {
    if (source_ != nullptr)
        source_->Unsubscribe(subscription_);
}

// The old subscription is dropped first, so only one source notifies the grid. The detail state is
// taken from the new query, so the first state change compares against it.
void DBGrid::SetDataSource(data::DataSource* source) {
    if (source_ != nullptr)
        source_->Unsubscribe(subscription_);
    source_ = source;
    model_->invalidateIndex();
    detailState_ = DataSet() != nullptr ? DataSet()->State() : data::DataSetState::Inactive;
    detailKeyEdited_ = false;
    if (source_ != nullptr) {
        data::DataSource::Observer observer;
        observer.stateChanged = [this] {
            if (master_ != nullptr)
                detailStateChanged();
            model_->reset();
            ColumnsChanged();
            followDataSet();
        };
        // A change that names a field is one edited cell, so only the current row repaints. A null
        // field means rows or position changed: a detail level rebuilds, a master catches up with
        // fetched rows, and the current cell follows the record.
        observer.dataChanged = [this](data::Field* field) {
            if (master_ != nullptr)
                detailDataChanged(field);
            if (field != nullptr) {
                model_->rowChanged(model_->viewRow(DataSet()->RecNo() - 1));
                return;
            }
            if (master_ != nullptr)
                model_->reset();
            else
                model_->sync();
            model_->indicatorChanged();
            viewport()->update();
            followDataSet();
        };
        observer.updateRecord = [this] {
            // A cell editor still open stores its text before the row is posted.
            if (QWidget* editor = indexWidget(currentIndex()))
                commitData(editor);
        };
        // source_ is cleared first, so neither the destructor nor a later SetDataSource
        // unsubscribes from a source that is gone.
        observer.destroyed = [this] {
            source_ = nullptr;
            model_->invalidateIndex();
            model_->reset();
            ColumnsChanged();
        };
        subscription_ = source_->Subscribe(std::move(observer));
    }
    model_->reset();
    ColumnsChanged();
    followDataSet();
}

// The returned reference is valid only until the next AddColumn, since the vector may reallocate.
GridColumn& DBGrid::AddColumn(GridColumn column) {
    columns_.push_back(std::move(column));
    model_->reset();
    ColumnsChanged();
    return columns_.back();
}

GridColumn* DBGrid::FindColumn(const std::string& name) {
    for (auto& c : columns_)
        if (c.name == name)
            return &c;
    return nullptr;
}

int DBGrid::ColumnIndex(const std::string& name) const {
    for (std::size_t i = 0; i < columns_.size(); ++i)
        if (columns_[i].name == name)
            return static_cast<int>(i);
    return -1;
}

int DBGrid::ColumnCount() const {
    return static_cast<int>(columns_.empty() ? model_->defaultColumns_.size() : columns_.size());
}

// at() throws on an index out of range.
const GridColumn& DBGrid::Column(int index) const {
    const auto& cols = columns_.empty() ? model_->defaultColumns_ : columns_;
    return cols.at(static_cast<std::size_t>(index));
}

// Widths apply only to explicit columns; default columns keep the view's widths.
void DBGrid::ColumnsChanged() {
    if (model_->columnCount() != ColumnCount()) {
        model_->reset();
    }
    for (int i = 0; i < ColumnCount(); ++i) {
        const GridColumn& c = Column(i);
        setColumnHidden(i, !c.visible);
        if (!columns_.empty())
            setColumnWidth(i, c.width);
    }
    emit model_->headerDataChanged(Qt::Horizontal, 0, std::max(0, ColumnCount() - 1));
}

void DBGrid::SetReadOnly(bool readOnly) {
    readOnly_ = readOnly;
}

void DBGrid::SetRowIndicator(bool shown) {
    verticalHeader()->setVisible(shown);
}

void DBGrid::SetTitleFontBold(bool bold) {
    QFont f = horizontalHeader()->font();
    f.setBold(bold);
    horizontalHeader()->setFont(f);
}

void DBGrid::SetRowHeight(int pixels) {
    verticalHeader()->setDefaultSectionSize(pixels);
}

int DBGrid::SelectedIndex() const {
    return currentIndex().isValid() ? currentIndex().column() : 0;
}

// Keeps the current row (row 0 when none) and ignores a column out of range or an empty grid.
void DBGrid::SetSelectedIndex(int column) {
    const int row = currentIndex().isValid() ? currentIndex().row() : 0;
    if (row < model()->rowCount() && column >= 0 && column < model()->columnCount())
        setCurrentIndex(model()->index(row, column));
}

// Steps right, wrapping from the last column to the first and skipping hidden ones. Example: 3
// columns with column 2 selected and column 0 hidden goes to 1. When every column is hidden, the
// loop ends back on the starting column.
void DBGrid::SelectNextColumn() {
    const int count = model()->columnCount();
    if (count == 0)
        return;
    int column = SelectedIndex();
    for (int step = 0; step < count; ++step) {
        column = (column + 1) % count;
        if (!isColumnHidden(column))
            break;
    }
    SetSelectedIndex(column);
}

data::Variant DBGrid::CellValue(int row, int column) const {
    return model_->value(row, column);
}

// Reads any field of the query for a view row, whether or not a column shows it.
data::Variant DBGrid::CellValue(int row, const std::string& fieldName) const {
    data::Query* q = model_->query();
    const data::Field* f = q != nullptr ? q->FindField(fieldName) : nullptr;
    const int src = model_->sourceRow(row);
    if (f == nullptr || src < 0 || src >= q->FetchedCount())
        return {};
    return data::Variant::FromValue(q->Cell(src, f->Index()));
}

QString DBGrid::CellText(int row, int column) const {
    if (column >= 0 && column < ColumnCount() && Column(column).fieldName.empty() && OnGetText)
        return OnGetText(column, model_->sourceRow(row));
    return displayText(CellValue(row, column));
}

int DBGrid::FetchedRows() const {
    return model_->rowCount();
}

int DBGrid::SourceRow(int viewRow) const {
    return model_->sourceRow(viewRow);
}

void DBGrid::SetSortIndicator(int column, Qt::SortOrder order) {
    sortColumn_ = column;
    sortOrder_ = order;
    horizontalHeader()->setSortIndicatorShown(true);
    horizontalHeader()->setSortIndicator(column, order);
}

void DBGrid::ClearSortIndicator() {
    sortColumn_ = -1;
    horizontalHeader()->setSortIndicatorShown(false);
}

DBGrid* DBGrid::AddLevel(const std::string& name, data::DataSource* detail, const std::string& masterKey,
                         const std::string& detailKey) {
    // Owned by the master's parent, or by the master while it has none; the owner
    // places it (a layout takes it over).
    auto* grid = new DBGrid(parentWidget() != nullptr ? parentWidget() : this);
    // master_ and detailKey_ are set before SetDataSource, because its reset already needs them to
    // filter the rows.
    grid->setObjectName(QString::fromStdString(name));
    grid->master_ = this;
    grid->detailKey_ = detailKey;
    levels_.push_back({name, grid, masterKey});
    grid->SetDataSource(detail);
    return grid;
}

DBGrid* DBGrid::Level(const std::string& name) const {
    for (const auto& l : levels_)
        if (l.name == name)
            return l.grid;
    return nullptr;
}

// Example: Browse to Edit keeps the index. Edit back to Browse keeps it too, unless the link field
// was edited meanwhile. Browse to Insert drops it.
void DBGrid::detailStateChanged() {
    data::Query* q = DataSet();
    const data::DataSetState now = q != nullptr ? q->State() : data::DataSetState::Inactive;
    const data::DataSetState before = detailState_;
    detailState_ = now;
    using S = data::DataSetState;
    // Entering or leaving edit keeps the rows where they are; an opening, a closing, an
    // insert (rows shift) or an edited link value does not.
    const bool keepsRows = (before == S::Browse && now == S::Edit) ||
                           (before == S::Edit && now == S::Browse && !detailKeyEdited_);
    if (now != S::Edit)
        detailKeyEdited_ = false;
    if (!keepsRows)
        model_->invalidateIndex();
}

// Editing the detail's link field moves the row to another master row, so the index and the shown
// rows are rebuilt at once.
void DBGrid::detailDataChanged(data::Field* field) {
    data::Query* q = DataSet();
    if (q == nullptr)
        return;
    if (field == nullptr) {
        model_->checkIndex(*q);
        return;
    }
    if (const data::Field* key = q->FindField(detailKey_); key == field) {
        detailKeyEdited_ = true;
        model_->invalidateIndex();
        model_->reset(); // the row may now belong to another master row
    }
}

// Each detail level rebuilds its filter for the master's new current row.
void DBGrid::masterMoved() {
    for (const auto& l : levels_)
        if (l.grid != nullptr)
            l.grid->model_->reset();
}

// An empty or closed query still resets the detail levels, so they show no rows. A record this
// level does not show leaves the current cell alone. Otherwise the current column is kept, moved
// right past hidden columns.
void DBGrid::followDataSet() {
    data::Query* q = model_->query();
    if (q == nullptr || q->IsEmpty()) {
        masterMoved();
        return;
    }
    const int row = model_->viewRow(q->RecNo() - 1);
    if (row < 0 || row >= model_->rowCount())
        return;
    following_ = true;
    const int column = currentIndex().isValid() ? currentIndex().column() : 0;
    int firstVisible = column;
    while (firstVisible < model_->columnCount() && isColumnHidden(firstVisible))
        ++firstVisible;
    if (firstVisible < model_->columnCount())
        setCurrentIndex(model_->index(row, firstVisible));
    following_ = false;
    masterMoved();
}

void DBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    // Only a move to another row moves the query. A column change within the row, or a move made
    // by followDataSet itself, stops here.
    if (following_ || !current.isValid() || (previous.isValid() && previous.row() == current.row()))
        return;
    data::Query* q = model_->query();
    const int src = model_->sourceRow(current.row());
    if (q == nullptr || src < 0 || q->RecNo() == src + 1)
        return;
    const bool moved = guarded([&] { q->SetRecNo(src + 1); });
    if (!moved)
        followDataSet(); // the row could not be left (a post failed): stay on it
}

// With OnDblClick set, the base handling, which would open the cell editor, is skipped; the
// clicked cell becomes current first so the handler sees its row.
void DBGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    if (OnDblClick) {
        QModelIndex index = indexAt(event->position().toPoint());
        if (index.isValid())
            setCurrentIndex(index);
        guarded([&] { OnDblClick(this); });
        return;
    }
    QTableView::mouseDoubleClickEvent(event);
}

} // namespace ui
