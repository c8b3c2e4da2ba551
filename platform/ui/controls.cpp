/*
 * Builds the basic controls of the window templates on Qt widgets and actions. Menu items and
 * speed buttons share one file-level flag: a menu item's Click sets it while its command runs, and
 * the first SpeedButton::Click made during that command clears it and refuses to act if the button
 * is disabled or hidden. A context menu marks the control it is attached to with a dynamic
 * property. DispatchShortcut walks from the focused widget up through its parents to the nearest
 * marked menu with a matching item, because item shortcuts are limited to their widget and Qt
 * itself never fires them. ToolbarStrip places its three child areas by hand on every resize.
 */
#include "platform/ui/controls.h"

#include "engine/scope_exit.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>

#include <utility>

namespace ui {

QFont windowFont(bool bold) {
    QFont font(QStringLiteral("MS Sans Serif"));
    // A pixel size rather than a point size keeps the text 11 pixels high whatever the screen
    // resolution.
    font.setPixelSize(11);
    font.setBold(bold);
    return font;
}

namespace {
void paintWhite(QWidget* w) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, QColor::fromRgb(kWhite));
    w->setPalette(p);
    // Without auto-fill a plain child widget does not paint its palette's Window colour, so the
    // white would not show.
    w->setAutoFillBackground(true);
}

// The bevel drawn as one bottom line: a shadow line over a highlight line.
class BottomLine : public QFrame {
public:
    explicit BottomLine(QWidget* parent) : QFrame(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(palette().color(QPalette::Dark));
        // The lines sit on the last two pixel rows; ToolbarStrip gives this frame 3 rows, so its
        // top row stays empty.
        p.drawLine(0, height() - 2, width(), height() - 2);
        p.setPen(palette().color(QPalette::Light));
        p.drawLine(0, height() - 1, width(), height() - 1);
    }
};
} // namespace

SpeedButton::SpeedButton(QWidget* parent, const QString& name, const QString& caption, const QString& hint,
                         bool showHint)
    : QToolButton(parent) {
    setObjectName(name);
    setText(caption);
    setAutoRaise(true); // flat
    setFixedSize(65, 26);
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon); // room for a picture above the caption
    setFont(windowFont(true));
    QPalette p = palette();
    p.setColor(QPalette::ButtonText, QColor::fromRgb(kNavy));
    setPalette(p);
    setFocusPolicy(Qt::NoFocus); // speed buttons never take the focus
    SetHint(hint, showHint);
    // Wrapped in handler() so an exception from OnClick reaches the application's exception
    // handler instead of the Qt event loop.
    connect(this, &QToolButton::clicked, this, handler([this] { Click(); }));
}

namespace {
// Set while a menu item's command runs, until the first speed button takes it.
bool menuCommandPending = false;
} // namespace

void SpeedButton::Click() {
    // Reading and clearing in one step means only the first button clicked during a menu command
    // is checked; further buttons that command clicks run unchecked, as direct calls do.
    const bool fromMenu = std::exchange(menuCommandPending, false);
    // isVisibleTo(window()) asks whether the button would be visible within its window, so it
    // still counts as shown while the window itself is hidden, unless the button or a parent
    // between them is hidden.
    if (fromMenu && (!isEnabled() || !isVisibleTo(window())))
        return;
    if (OnClick)
        OnClick(this);
}

void SpeedButton::SetHint(const QString& hint, bool show) {
    hint_ = hint;
    setToolTip(show ? hint : QString());
}

MenuItem::MenuItem(QObject* parent, const QString& name, const QString& caption, const QKeySequence& shortcut)
    : QAction(caption, parent) {
    setObjectName(name);
    setShortcut(shortcut);
    // Shortcuts are run by the window (PopupMenu::DispatchShortcut), never by Qt's map.
    setShortcutContext(Qt::WidgetShortcut);
    connect(this, &QAction::triggered, this, handler([this] { Click(); }));
}

void MenuItem::Click() {
    if (!OnClick)
        return;
    menuCommandPending = true;
    // Clearing on scope exit also covers an OnClick that throws or never clicks a button, so a
    // later direct Click is not taken for a menu command.
    kdb::ScopeExit done([] { menuCommandPending = false; });
    OnClick(this);
}

PopupMenu::PopupMenu(QWidget* parent, const QString& name) : QMenu(parent) {
    setObjectName(name);
}

MenuItem* PopupMenu::AddItem(const QString& name, const QString& caption, const QKeySequence& shortcut) {
    auto* item = new MenuItem(this, name, caption, shortcut);
    addAction(item);
    return item;
}

QAction* PopupMenu::AddSeparatorNamed(const QString& name) {
    QAction* separator = addSeparator();
    separator->setObjectName(name);
    return separator;
}

static const char* const kPopupProperty = "_ui_popup_menu";

void PopupMenu::Attach(QWidget* control) {
    // The previous control loses its mark so DispatchShortcut no longer finds this menu from
    // there.
    if (attached_ != nullptr)
        attached_->setProperty(kPopupProperty, QVariant());
    attached_ = control;
    if (control == nullptr)
        return;
    control->setProperty(kPopupProperty, QVariant::fromValue<QObject*>(this));
    control->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(control, &QWidget::customContextMenuRequested, this, [this, control](const QPoint& at) {
        // The old control's connection stays in place, so this check ignores requests from any
        // control this menu was attached to before.
        if (attached_ == control)
            popup(control->mapToGlobal(at));
    });
}

MenuItem* PopupMenu::ItemFor(const QKeySequence& key) const {
    for (QAction* a : actions()) {
        auto* item = dynamic_cast<MenuItem*>(a);
        // Separators and other plain actions are skipped, as are disabled items.
        if (item == nullptr || !item->isEnabled())
            continue;
        for (const QKeySequence& s : item->shortcuts())
            if (!s.isEmpty() && s == key)
                return item;
    }
    return nullptr;
}

bool PopupMenu::DispatchShortcut(QWidget* focus, QWidget* window, const QKeySequence& key) {
    // With no focused widget the walk starts at the window. The first marked menu with a matching
    // item wins, so a nested control's menu beats its parents'; a menu without a match lets the
    // walk go on upwards.
    for (QWidget* w = focus != nullptr ? focus : window; w != nullptr; w = w->parentWidget()) {
        QVariant v = w->property(kPopupProperty);
        if (auto* menu = dynamic_cast<PopupMenu*>(v.value<QObject*>())) {
            if (MenuItem* item = menu->ItemFor(key)) {
                // The key counts as taken even when the command raised; the exception has already
                // gone to the handler.
                guarded([&] { item->Click(); });
                return true;
            }
        }
        // The walk stops once the window has been checked; a focus outside the window is walked up
        // to its top-level widget.
        if (w == window)
            break;
    }
    return false;
}

ToolbarStrip::ToolbarStrip(QWidget* parent, int height) : QWidget(parent) {
    setObjectName(QStringLiteral("Panel_ToolBar"));
    setFixedHeight(height);
    paintWhite(this);
    Panel_TopToolBar = new QWidget(this);
    Panel_TopToolBar->setObjectName(QStringLiteral("Panel_TopToolBar"));
    paintWhite(Panel_TopToolBar);
    ToolBar1 = new QWidget(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    paintWhite(ToolBar1);
    auto* row = new QHBoxLayout(ToolBar1);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The stretch stays last: buttons are inserted at count() - 1, before it. In an empty row
    // count() is 1, so the first button goes to index 0, the second to index 1, and all pack to
    // the left.
    row->addStretch(1);
    Bevel_Panel = new BottomLine(this);
    Bevel_Panel->setObjectName(QStringLiteral("Bevel_Panel"));
}

SpeedButton* ToolbarStrip::AddButton(const QString& name, const QString& caption, const QString& hint,
                                     bool showHint, int width) {
    auto* button = new SpeedButton(ToolBar1, name, caption, hint, showHint);
    button->setFixedSize(width, 26);
    auto* row = static_cast<QHBoxLayout*>(ToolBar1->layout());
    row->insertWidget(row->count() - 1, button, 0, Qt::AlignTop);
    return button;
}

QWidget* ToolbarStrip::AddSeparator(const QString& name, int width) {
    auto* separator = new QWidget(ToolBar1);
    separator->setObjectName(name);
    separator->setFixedSize(width, 26);
    auto* row = static_cast<QHBoxLayout*>(ToolBar1->layout());
    row->insertWidget(row->count() - 1, separator, 0, Qt::AlignTop);
    return separator;
}

void ToolbarStrip::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Panel_TopToolBar->setGeometry(0, 0, width(), 5);
    ToolBar1->setGeometry(0, 5, width(), 30);
    // Margin rows 0-4, tool bar rows 5-34, bevel the last 3 rows; at the default height of 37 the
    // bevel covers rows 34-36.
    Bevel_Panel->setGeometry(0, height() - 3, width(), 3);
}

WaitCursor::WaitCursor() {
    // Qt keeps override cursors on a stack; each WaitCursor pushes one and its destructor pops
    // one, so nested WaitCursors unwind in order.
    QApplication::setOverrideCursor(Qt::WaitCursor);
}
WaitCursor::~WaitCursor() {
    QApplication::restoreOverrideCursor();
}

} // namespace ui
