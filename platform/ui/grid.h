// The data-aware grid.
#pragma once

#include <QTableView>

namespace ui {

class DBGrid : public QTableView {
public:
    explicit DBGrid(QWidget* parent = nullptr);
    // The selected column moves one to the right among the visible columns; from the
    // last it goes back to the first.
    void SelectNextColumn();
    int SelectedIndex() const;
    void SetSelectedIndex(int column);
};

} // namespace ui
