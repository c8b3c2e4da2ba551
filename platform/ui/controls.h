// The basic controls of the window templates: flat speed buttons, menu items with
// shortcuts, context menus whose shortcuts work wherever the focus is inside the
// control they belong to, the toolbar strip, and the hourglass cursor.
#pragma once

#include "platform/ui/application.h"

#include <QAction>
#include <QFrame>
#include <QKeySequence>
#include <QMenu>
#include <QToolButton>
#include <QWidget>

namespace ui {

// The navy of toolbar captions and the white of the toolbar strip.
inline constexpr unsigned kNavy = 0x000080;
inline constexpr unsigned kWhite = 0xFFFFFF;

// The window font: MS Sans Serif, 11 pixels high.
QFont windowFont(bool bold = false);

// A flat 65 x 26 button with a bold navy caption and room for a picture above it.
// Click() called by code runs OnClick whether or not the button is enabled or shown.
// The first Click() that a menu item's command reaches (a shortcut or a pick in the
// context menu) does nothing while the button is hidden or disabled: a window that
// takes a button away also takes its shortcut away. A user's click runs it through
// the exception guard.
class SpeedButton : public QToolButton {
public:
    SpeedButton(QWidget* parent, const QString& name, const QString& caption, const QString& hint = {},
                bool showHint = true);
    NotifyEvent OnClick;
    void Click();
    // The hint as designed, also when it is not shown as a tool tip.
    QString Hint() const { return hint_; }
    void SetHint(const QString& hint, bool show);

private:
    QString hint_;
};

// A menu item; its shortcut works while its menu is attached. Click() runs OnClick as
// a user's command: the first speed button it clicks obeys that button's state.
class MenuItem : public QAction {
public:
    MenuItem(QObject* parent, const QString& name, const QString& caption, const QKeySequence& shortcut = {});
    NotifyEvent OnClick;
    void Click();
};

// A context menu. attach() makes it the control's context menu and turns its
// shortcuts on wherever the focus is inside that control. When menus of nested
// controls share a shortcut, the one nearest the focused control wins.
class PopupMenu : public QMenu {
public:
    PopupMenu(QWidget* parent, const QString& name);
    MenuItem* AddItem(const QString& name, const QString& caption, const QKeySequence& shortcut = {});
    QAction* AddSeparatorNamed(const QString& name);
    void Attach(QWidget* control);
    QWidget* AttachedTo() const { return attached_; }
    // The enabled item whose shortcut matches, or none.
    MenuItem* ItemFor(const QKeySequence& key) const;
    // Runs the shortcut of a key press for the menus attached to `focus` and its
    // parents up to `window`; true when an item took it.
    static bool DispatchShortcut(QWidget* focus, QWidget* window, const QKeySequence& key);

private:
    QWidget* attached_ = nullptr;
};

// The toolbar strip: white panel 37 high, a 5-pixel white margin above the tool bar,
// and the bevel line along its bottom edge. Buttons and separators are added left
// to right.
class ToolbarStrip : public QWidget {
public:
    explicit ToolbarStrip(QWidget* parent, int height = 37);
    QWidget* Panel_TopToolBar;
    QWidget* ToolBar1;
    QFrame* Bevel_Panel;

    SpeedButton* AddButton(const QString& name, const QString& caption, const QString& hint = {},
                           bool showHint = true, int width = 65);
    QWidget* AddSeparator(const QString& name, int width);

protected:
    void resizeEvent(QResizeEvent* event) override;
};

// Shows the hourglass cursor for its lifetime.
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace ui
