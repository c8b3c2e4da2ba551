// The data-aware grid over a DataSource. It reads rows through the query's grid access
// (FetchTo/Cell) in chunks as the view scrolls, never the whole result, keeps the view's
// current row and the query's current row together, and colours cells through a C++
// callback (never a query per cell).
#pragma once

#include "platform/data/data_source.h"
#include "platform/ui/application.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QPointer>
#include <QTableView>

#include <functional>
#include <string>
#include <vector>

namespace ui {

class DBGrid;

enum class ColumnKind { Text, CheckBox, Memo };

struct GridColumn {
    std::string name;      // the column's own name (view_RecursoBROKEN)
    std::string fieldName; // the field it shows; empty shows nothing
    QString title;         // empty: the field's display label or name
    int width = 64;
    ColumnKind kind = ColumnKind::Text;
    bool readOnly = false;
    bool visible = true;
    std::string checkedValue = "1"; // stored values of a check-box column
    std::string uncheckedValue = "0";
    Qt::Alignment titleAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    bool blankTitle = false; // no title at all, not even the field's name
    // A check-box column whose clicks (or space bar) store the value and post the row
    // at once, instead of leaving it in edit until the row is left.
    bool postImmediately = false;
};

struct CellStyle {
    QColor background; // invalid: the grid's own
    QColor text;
};

class GridModel;

class DBGrid : public QTableView {
public:
    explicit DBGrid(QWidget* parent = nullptr);
    ~DBGrid() override;

    void SetDataSource(data::DataSource* source);
    data::DataSource* DataSource() const { return source_; }
    data::Query* DataSet() const { return source_ != nullptr ? source_->DataSet() : nullptr; }

    // Columns as designed; with none the grid shows every field of the data set.
    std::vector<GridColumn>& Columns() { return columns_; }
    GridColumn& AddColumn(GridColumn column);
    GridColumn* FindColumn(const std::string& name);
    int ColumnIndex(const std::string& name) const;
    // Applies changed column settings (titles, widths, visibility).
    void ColumnsChanged();
    int ColumnCount() const;
    const GridColumn& Column(int index) const;

    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly);
    void SetRowIndicator(bool shown);
    void SetTitleFontBold(bool bold);
    void SetRowHeight(int pixels);

    // The selected column moves one to the right among the visible columns; from the
    // last it goes back to the first.
    void SelectNextColumn();
    int SelectedIndex() const;
    void SetSelectedIndex(int column);

    // Values of a row as the grid holds them (row counted from 0).
    data::Variant CellValue(int row, int column) const;
    data::Variant CellValue(int row, const std::string& fieldName) const;
    QString CellText(int row, int column) const;
    int FetchedRows() const;

    // Called for every cell painted: set a background and a text colour to override.
    std::function<void(DBGrid& grid, int row, int column, bool selected, CellStyle& style)> OnCustomDrawCell;
    // The text of a column bound to no field, computed by the owner from the column and
    // the data set's row (counted from 0); such a column is read-only.
    std::function<QString(int column, int sourceRow)> OnGetText;
    // Called when a column title is clicked (after the sort indicator was put back).
    std::function<void(DBGrid& grid, int column)> OnTitleClick;
    NotifyEvent OnDblClick;

    // The sort indicator is only what the owner sets: clicks do not change it.
    void SetSortIndicator(int column, Qt::SortOrder order);
    void ClearSortIndicator();
    int SortColumn() const { return sortColumn_; }
    Qt::SortOrder SortOrder() const { return sortOrder_; }

    // A detail level: a grid over `detail` that shows only the rows whose
    // `detailKey` equals the master row's `masterKey`. The owner places it. The level
    // reads the detail rows once per opening and indexes them by link value, so a move
    // of the master row is a lookup; the index is built again when the detail query
    // opens, gains or loses rows, or a row's link value is edited.
    DBGrid* AddLevel(const std::string& name, data::DataSource* detail, const std::string& masterKey,
                     const std::string& detailKey);
    DBGrid* Level(const std::string& name) const;
    // Row of the detail data set behind a row of a detail level.
    int SourceRow(int viewRow) const;

    // How many rows are read at a time as the view scrolls.
    static constexpr int kChunk = 128;

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    friend class GridModel;
    void followDataSet();
    void masterMoved();
    void detailStateChanged();
    void detailDataChanged(data::Field* field);

    data::DataSource* source_ = nullptr;
    int subscription_ = 0;
    GridModel* model_;
    std::vector<GridColumn> columns_;
    bool readOnly_ = false;
    bool following_ = false;
    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;

    // Links between a master and its levels: either side may go first.
    struct LevelLink {
        std::string name;
        QPointer<DBGrid> grid;
        std::string masterKey;
    };
    std::vector<LevelLink> levels_;
    QPointer<DBGrid> master_;
    std::string detailKey_;
    data::DataSetState detailState_ = data::DataSetState::Inactive;
    bool detailKeyEdited_ = false; // the link value of the row in edit was changed
};

} // namespace ui
