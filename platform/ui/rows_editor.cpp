/*
 * Implements a grid that repeats one panel of data-aware controls for each row of a data source,
 * and a navigator with insert and delete buttons. Each of them holds a SourceFollower that calls
 * its follow() when the source changes. The grid's follow() fetches every row and then calls
 * place(), which keeps top_ so the current row is visible, updates the scroll bar and moves the
 * single real panel onto the current row's slot. The other rows have no widgets of their own:
 * paintEvent draws each control's look with that row's value. Clicks, the wheel, the scroll bar
 * and keys in the panel act on the data set through moveTo, InsertRow and DeleteRow.
 */
#include "platform/ui/rows_editor.h"

#include "platform/ui/dbcontrols.h"

#include <QApplication>
#include <QChildEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>

#include <algorithm>

namespace ui {

namespace {
// True while an edit or insert is pending; DeleteRow and the navigator's delete button use it to
// allow deleting in an empty data set while a new row is open.
bool editing(const data::Query& q) {
    return q.State() == data::DataSetState::Edit || q.State() == data::DataSetState::Insert;
}

// Gives empty text when the field does not exist or the row lies outside the fetched rows, so
// painting a slot never reads past the data.
QString textOf(const data::Query& q, int row, const std::string& fieldName) {
    const data::Field* f = q.FindField(fieldName);
    if (f == nullptr || row < 0 || row >= q.FetchedCount())
        return {};
    return QString::fromStdString(data::Variant::FromValue(q.Cell(row, f->Index())).AsString());
}
} // namespace

DBCtrlGrid::DBCtrlGrid(QWidget* parent) : QWidget(parent) {
    // The controls on the panel take the focus; the grid itself never does, so Tab
    // stays among them.
    setFocusPolicy(Qt::NoFocus);
    // The one real set of controls; the filter on it learns of each control added as its child,
    // see eventFilter.
    panel_ = new QWidget(this);
    panel_->setObjectName(QStringLiteral("DBCtrlGridPanel"));
    panel_->installEventFilter(this);
    scroll_ = new QScrollBar(Qt::Vertical, this);
    scroll_->setFocusPolicy(Qt::NoFocus);
    // sliderPosition already holds the position the user's action leads to, and placing_ skips
    // actions raised while place() adjusts the bar. Example with 8 slots: scrolling to top 5 while
    // on row 2 moves to row 5, and while on row 14 moves to row 12.
    connect(scroll_, &QScrollBar::actionTriggered, this, handler([this] {
                if (placing_)
                    return;
                // Scrolling takes the current row along when it would leave the view.
                const int top = scroll_->sliderPosition();
                const int cur = current();
                if (cur < top)
                    moveTo(top);
                else if (cur >= top + rowCount_)
                    moveTo(top + rowCount_ - 1);
                // The new top is stored before place(), which keeps it because the current row now
                // lies inside it, and then clamps it to the rows that exist.
                top_ = top;
                place();
            }));
    // Applies the default size: 8 rows of 200 by 29 pixels give a minimum of 200 plus the bar's
    // width, by 232.
    SetPanelSize(panelWidth_, panelHeight_);
}

SourceFollower::~SourceFollower() {
    // Only a source that is still set is told; the destroyed notification clears source_, so a
    // source that has gone is never touched here.
    if (source_ != nullptr)
        source_->Unsubscribe(subscription_);
}

void SourceFollower::Set(data::DataSource* source) {
    // Drops the old subscription first, so one follower never gets notifications from two sources.
    if (source_ != nullptr)
        source_->Unsubscribe(subscription_);
    source_ = source;
    if (source_ != nullptr) {
        data::DataSource::Observer o;
        o.stateChanged = [this] { changed_(); };
        o.dataChanged = [this](data::Field*) { changed_(); };
        o.destroyed = [this] {
            // Forgets the source before notifying, so the owner's follow() finds no data set.
            source_ = nullptr;
            changed_();
        };
        subscription_ = source_->Subscribe(std::move(o));
    }
    // Runs for a null source too, so the owner updates at once and disables what needs a data set.
    changed_();
}

void DBCtrlGrid::SetDataSource(data::DataSource* source) {
    source_.Set(source);
}

void DBCtrlGrid::SetRowCount(int rows) {
    // Keeps at least one slot: 0 or a negative count becomes 1, which place() and the minimum size
    // rely on.
    rowCount_ = std::max(1, rows);
    SetPanelSize(panelWidth_, panelHeight_);
}

void DBCtrlGrid::SetPanelSize(int width, int height) {
    panelWidth_ = width;
    panelHeight_ = height;
    const int bar = scroll_->sizeHint().width();
    // Leaves room for the scroll bar beside one panel, with rowCount_ panels stacked.
    setMinimumSize(panelWidth_ + bar, panelHeight_ * rowCount_);
    place();
}

int DBCtrlGrid::rows() const {
    data::Query* q = DataSet();
    // Counts only fetched rows; follow() fetches them all, so this is the whole data set unless
    // controls are disabled.
    return q != nullptr && q->Active() ? q->FetchedCount() : 0;
}

int DBCtrlGrid::current() const {
    data::Query* q = DataSet();
    // Turns the 1-based RecNo into a 0-based row, or gives -1 with no active data set.
    return q != nullptr && q->Active() ? q->RecNo() - 1 : -1;
}

void DBCtrlGrid::follow() {
    data::Query* q = DataSet();
    // Fetches every row so the scroll range and the painted slots cover the whole data set;
    // skipped while the data set's controls are disabled.
    if (q != nullptr && q->Active() && !q->ControlsDisabled() && !q->AllFetched())
        q->FetchAll(); // the rows of an editor are few
    place();
}

// Keeps the current row in view and the panel on it.
void DBCtrlGrid::place() {
    placing_ = true;
    const int n = rows();
    const int cur = current();
    // Example with 8 slots: top_ 0 and current row 10 give top_ 3, putting row 10 in the last
    // slot; current row 1 with top_ 3 gives top_ 1.
    if (cur >= 0 && cur < top_)
        top_ = cur;
    else if (cur >= top_ + rowCount_)
        top_ = cur - rowCount_ + 1;
    // With 5 rows and 8 slots the allowed range is 0 to 0, so top_ becomes 0 and the unused slots
    // stay blank.
    top_ = std::clamp(top_, 0, std::max(0, n - rowCount_));
    scroll_->setRange(0, std::max(0, n - rowCount_));
    scroll_->setPageStep(rowCount_);
    scroll_->setValue(top_);
    const int bar = scroll_->sizeHint().width();
    scroll_->setGeometry(width() - bar, 0, bar, height());
    // With no current row the panel rests in the first slot.
    const int slot = cur >= 0 ? cur - top_ : 0;
    panel_->setGeometry(0, slot * panelHeight_, std::min(panelWidth_, width() - bar), panelHeight_);
    // With no data set to edit the controls have nothing to show.
    panel_->setEnabled(DataSet() != nullptr && DataSet()->Active());
    placing_ = false;
    update();
}

void DBCtrlGrid::moveTo(int row) {
    data::Query* q = DataSet();
    const int cur = current();
    // Ignored with no current row, for the row already current, or for a target outside the
    // fetched rows; MoveBy takes the distance, not the row.
    if (q == nullptr || cur < 0 || row == cur || row < 0 || row >= rows())
        return;
    q->MoveBy(row - cur);
}

void DBCtrlGrid::InsertRow() {
    data::Query* q = DataSet();
    if (q == nullptr || !q->Active())
        return;
    q->Insert();
    // Focuses the control at the panel's top-left corner, or the first one in tab order, unless a
    // control of the panel already has the focus.
    if (!panel_->isAncestorOf(QApplication::focusWidget()))
        focusPanel(QPoint(0, 0));
}

void DBCtrlGrid::DeleteRow() {
    data::Query* q = DataSet();
    // An empty data set has nothing to delete unless an edit or insert is pending.
    if (q == nullptr || !q->Active() || (q->IsEmpty() && !editing(*q)))
        return;
    q->Delete();
}

// Focuses the control under `at` (panel coordinates), else the first in tab order.
void DBCtrlGrid::focusPanel(const QPoint& at) {
    QWidget* target = panel_->childAt(at);
    // childAt returns the deepest widget; climbing to the panel's direct child picks the whole
    // control rather than an inner part of it.
    while (target != nullptr && target->parentWidget() != panel_)
        target = target->parentWidget();
    if (target == nullptr || target->focusPolicy() == Qt::NoFocus || !target->isEnabled()) {
        target = nullptr;
        // Walks the focus chain from the panel until it comes back round to it, taking the first
        // enabled, focusable descendant.
        for (QWidget* w = panel_->nextInFocusChain(); w != nullptr && w != panel_; w = w->nextInFocusChain())
            if (panel_->isAncestorOf(w) && w->isEnabled() && w->focusPolicy() != Qt::NoFocus) {
                target = w;
                break;
            }
    }
    if (target != nullptr)
        target->setFocus(Qt::MouseFocusReason);
}

void DBCtrlGrid::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int bar = scroll_->sizeHint().width();
    const int width = std::min(panelWidth_, this->width() - bar);
    data::Query* q = DataSet();
    const int n = rows();
    const int cur = current();
    const auto children = panel_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (int slot = 0; slot < rowCount_; ++slot) {
        const int row = top_ + slot;
        const QRect box(0, slot * panelHeight_, width, panelHeight_);
        p.setPen(palette().color(QPalette::Mid));
        // A separator goes under every slot, including the current one and the empty ones.
        p.drawLine(box.bottomLeft(), box.bottomRight());
        // The current row's slot is left to the real panel on top of it; slots past the last row
        // stay blank.
        if (q == nullptr || row >= n || row == cur)
            continue;
        // Another row: each control painted as it would show that row's value.
        for (QWidget* c : children) {
            if (c->isHidden())
                continue;
            const QRect r = c->geometry().translated(0, box.top());
            if (auto* combo = dynamic_cast<DBComboBox*>(c)) {
                QStyleOptionComboBox o;
                o.initFrom(combo);
                o.rect = r;
                // Focus and hover are removed, so the painted copies never look like the live
                // control.
                o.state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver);
                o.editable = false;
                o.frame = true;
                // Shows the text the combo box gives for that row's stored value.
                o.currentText = combo->TextFor(textOf(*q, row, combo->DataField()).toStdString());
                p.setFont(combo->font());
                style()->drawComplexControl(QStyle::CC_ComboBox, &o, &p, combo);
                style()->drawControl(QStyle::CE_ComboBoxLabel, &o, &p, combo);
            } else if (auto* edit = dynamic_cast<DBEdit*>(c)) {
                QStyleOptionFrame o;
                o.initFrom(edit);
                o.rect = r;
                o.state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver);
                o.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &o, edit);
                o.midLineWidth = 0;
                style()->drawPrimitive(QStyle::PE_PanelLineEdit, &o, &p, edit);
                p.setFont(edit->font());
                p.setPen(edit->palette().color(QPalette::Text));
                // The text is inset 4 pixels on each side and cut with an ellipsis when it is
                // wider.
                const QRect text = r.adjusted(4, 0, -4, 0);
                p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                           p.fontMetrics().elidedText(textOf(*q, row, edit->DataField()), Qt::ElideRight,
                                                      text.width()));
            }
        }
    }
}

void DBCtrlGrid::mousePressEvent(QMouseEvent* event) {
    QWidget::mousePressEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint at = event->position().toPoint();
    // Example: with panels 29 high and top_ 3, a click at y 70 is in slot 2, so row 5, and the
    // control is looked up at y 12 within the panel.
    const int row = top_ + at.y() / panelHeight_;
    guarded([&] {
        moveTo(row);
        // Focuses only when the move took place; a click on a row past the data changes nothing
        // else.
        if (current() == row)
            focusPanel(QPoint(at.x(), at.y() % panelHeight_));
    });
}

void DBCtrlGrid::wheelEvent(QWheelEvent* event) {
    // One notch is 120 units; smaller deltas give 0 steps and the event is left unaccepted for the
    // parent.
    const int steps = event->angleDelta().y() / 120;
    if (steps == 0)
        return;
    // Turning the wheel forward moves to earlier rows: two notches from row 5 go to row 3, kept
    // between the first and last rows.
    guarded([&] { moveTo(std::clamp(current() - steps, 0, rows() - 1)); });
    event->accept();
}

void DBCtrlGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Keeps the scroll bar on the right edge and the panel's width within the grid.
    place();
}

// Watches every control put on the panel for the row keys.
void DBCtrlGrid::watch(QObject* object) {
    if (object->isWidgetType()) {
        // Removing first leaves the grid in the control's filter list once, even if the same
        // control is added again.
        object->removeEventFilter(this);
        object->installEventFilter(this);
    }
}

bool DBCtrlGrid::eventFilter(QObject* watched, QEvent* event) {
    if (watched == panel_ && event->type() == QEvent::ChildAdded) {
        // Each new direct child of the panel gets the key filter; returning false lets the panel
        // handle the event as usual.
        watch(static_cast<QChildEvent*>(event)->child());
        return false;
    }
    // Only key presses inside the panel are handled here; every other event goes the normal way.
    if (event->type() != QEvent::KeyPress || !panel_->isAncestorOf(static_cast<QWidget*>(watched)))
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    auto* text = qobject_cast<QLineEdit*>(watched);
    const bool typing = text != nullptr && !text->isReadOnly();
    // Drops the keypad flag so that Ins, Del and the arrows on the keypad act like the main keys.
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    if (key->key() == Qt::Key_Insert && mods == Qt::NoModifier) {
        guarded([&] { InsertRow(); });
        return true;
    }
    // In an editable text box, plain Del deletes characters, so only Ctrl+Del deletes the row
    // there.
    if (key->key() == Qt::Key_Delete &&
        (mods == Qt::ControlModifier || (mods == Qt::NoModifier && !typing))) {
        guarded([&] { DeleteRow(); });
        return true;
    }
    // Up and Down move between rows from any line edit, read-only ones included; other controls
    // keep these keys.
    if (text != nullptr && mods == Qt::NoModifier &&
        (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
        guarded([&] { moveTo(current() + (key->key() == Qt::Key_Down ? 1 : -1)); });
        return true;
    }
    // Every other key reaches the control.
    return false;
}

DBNavigator::DBNavigator(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The buttons take no focus, so a click leaves the focus on the grid's control, and they
    // expand to share the navigator's size.
    auto button = [&](const QString& name, const QString& glyph, const QString& hint) {
        auto* b = new QToolButton(this);
        b->setObjectName(name);
        b->setText(glyph);
        b->setToolTip(hint);
        b->setAutoRaise(true); // flat
        b->setFocusPolicy(Qt::NoFocus);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        row->addWidget(b);
        return b;
    };
    insert_ = button(QStringLiteral("nbInsert"), QStringLiteral("+"), QStringLiteral("Insere registro"));
    delete_ =
        button(QStringLiteral("nbDelete"), QString::fromUtf8("\u2212"), QStringLiteral("Exclui registro"));
    connect(insert_, &QToolButton::clicked, this, handler([this] {
                // Through the grid, inserting also puts the focus on the panel; grid_ is a
                // QPointer, so after the grid is destroyed the button works on the data set
                // itself.
                if (grid_ != nullptr)
                    grid_->InsertRow();
                else if (data::Query* q = source_.DataSet())
                    q->Insert();
            }));
    connect(delete_, &QToolButton::clicked, this, handler([this] {
                if (grid_ != nullptr)
                    grid_->DeleteRow();
                else if (data::Query* q = source_.DataSet())
                    q->Delete();
            }));
    // Sets the starting state: with no source yet, both buttons are disabled.
    follow();
}

void DBNavigator::SetDataSource(data::DataSource* source) {
    source_.Set(source);
}

void DBNavigator::follow() {
    data::Query* q = source_.DataSet();
    const bool active = q != nullptr && q->Active();
    insert_->setEnabled(active);
    // Uses the same rule as DeleteRow: there is a row to delete, or an edit or insert is pending.
    delete_->setEnabled(active && (!q->IsEmpty() || editing(*q)));
}

} // namespace ui
