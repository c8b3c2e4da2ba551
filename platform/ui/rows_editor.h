// A rows editor: a repeating panel grid over a data source (one panel per row, a fixed
// number of panels visible), whose data-aware controls edit the current row while the
// other rows' panels show what those controls would show; and a navigator that inserts
// and deletes rows.
#pragma once

#include "platform/data/data_source.h"
#include "platform/ui/application.h"

#include <QPointer>
#include <QToolButton>
#include <QWidget>

#include <functional>

class QScrollBar;

namespace ui {

// A widget's link to the data source it follows: `changed` runs when the source's state
// or data change, when the source is set, and when it goes away.
class SourceFollower {
public:
    explicit SourceFollower(std::function<void()> changed) : changed_(std::move(changed)) {}
    ~SourceFollower();
    SourceFollower(const SourceFollower&) = delete;
    SourceFollower& operator=(const SourceFollower&) = delete;

    void Set(data::DataSource* source);
    data::DataSource* Source() const { return source_; }
    data::Query* DataSet() const { return source_ != nullptr ? source_->DataSet() : nullptr; }

private:
    std::function<void()> changed_;
    data::DataSource* source_ = nullptr;
    int subscription_ = 0;
};

// The owner puts data-aware edits and combo boxes on Panel() at fixed positions; the
// panel sits on the current row. A click on another row's panel moves the data set
// there and focuses the control under the click. Keys inside the panel: Ins inserts a
// row, Ctrl+Del deletes the current one (Del too, outside a text box), Up and Down in
// a text box move to the row above or below.
class DBCtrlGrid : public QWidget {
public:
    explicit DBCtrlGrid(QWidget* parent = nullptr);

    void SetDataSource(data::DataSource* source);
    data::DataSource* DataSource() const { return source_.Source(); }
    data::Query* DataSet() const { return source_.DataSet(); }

    // The panel of the current row: the controls' parent.
    QWidget* Panel() const { return panel_; }
    // How many panels show at once, and the size of one.
    void SetRowCount(int rows);
    int RowCount() const { return rowCount_; }
    void SetPanelSize(int width, int height);
    int PanelHeight() const { return panelHeight_; }
    // The first row shown (from 0).
    int TopRow() const { return top_; }

    // The user's row commands, as the keys and the navigator run them.
    void InsertRow();
    void DeleteRow();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void follow();
    void place();
    int rows() const;
    int current() const;
    void moveTo(int row);
    void watch(QObject* object);
    void focusPanel(const QPoint& at);

    SourceFollower source_{[this] { follow(); }};
    QWidget* panel_;
    QScrollBar* scroll_;
    int rowCount_ = 8;
    int panelWidth_ = 200;
    int panelHeight_ = 29;
    int top_ = 0;
    bool placing_ = false;
};

// Insert and delete buttons over a data source; deleting asks nothing.
class DBNavigator : public QWidget {
public:
    explicit DBNavigator(QWidget* parent = nullptr);

    void SetDataSource(data::DataSource* source);
    data::DataSource* DataSource() const { return source_.Source(); }
    // The grid whose row commands the buttons run (so its focus rules apply); without
    // one the buttons work on the data set itself.
    void SetRowsEditor(DBCtrlGrid* grid) { grid_ = grid; }

    QToolButton* InsertButton() const { return insert_; }
    QToolButton* DeleteButton() const { return delete_; }

private:
    void follow();

    SourceFollower source_{[this] { follow(); }};
    QPointer<DBCtrlGrid> grid_;
    QToolButton* insert_;
    QToolButton* delete_;
};

} // namespace ui
