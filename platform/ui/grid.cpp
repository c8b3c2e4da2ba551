#include "platform/ui/grid.h"

namespace ui {

DBGrid::DBGrid(QWidget* parent) : QTableView(parent) {}

int DBGrid::SelectedIndex() const { return currentIndex().isValid() ? currentIndex().column() : 0; }

void DBGrid::SetSelectedIndex(int column) {
    if (model() == nullptr)
        return;
    int row = currentIndex().isValid() ? currentIndex().row() : 0;
    setCurrentIndex(model()->index(row, column));
}

void DBGrid::SelectNextColumn() {
    if (model() == nullptr || model()->columnCount() == 0)
        return;
    const int count = model()->columnCount();
    int column = SelectedIndex();
    for (int step = 0; step < count; ++step) {
        column = (column + 1) % count;
        if (!isColumnHidden(column))
            break;
    }
    SetSelectedIndex(column);
}

} // namespace ui
