/*
 * Implements Form, a QDialog that runs its event slots through the exception guard and keeps a
 * modal result. Each Form installs itself as an application-wide event filter for its lifetime, so
 * it sees key presses aimed at its own controls first: menu shortcuts, then key preview. Close,
 * SetModalResult and done all end in closeEvent, where OnClose may veto, and ExecModal turns a
 * result still at mrNone into mrCancel. Created limits OnCreate to a single run, whether
 * CreateForm calls it or the first ShowModal or Show does.
 */
#include "platform/ui/form.h"

#include "platform/ui/controls.h"
#include "platform/ui/grid.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace ui {

// Application::Instance makes sure the Qt application exists before the widget is built. The
// filter on qApp sees every object's events, not just this window's; eventFilter narrows them to
// this window.
Form::Form(QWidget* parent) : QDialog(parent) {
    Application::Instance();
    setFont(windowFont());
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    qApp->installEventFilter(this);
}

Form::~Form() {
    qApp->removeEventFilter(this);
}

// created_ is set before OnCreate runs, so a handler that throws is not run again on the next
// showing.
void Form::Created() {
    if (created_)
        return;
    created_ = true;
    if (OnCreate)
        OnCreate(this);
}

int Form::ShowModal() {
    Created();
    return Application::Instance().ShowModal(*this);
}

void Form::Show() {
    Created();
    show();
    raise();
    activateWindow();
}

// modalResult_ is reset first so a result left from an earlier run is not returned; the value
// QDialog::exec returns is ignored.
int Form::ExecModal() {
    modalResult_ = mrNone;
    inModal_ = true;
    QDialog::exec();
    inModal_ = false;
    return modalResult_ == mrNone ? mrCancel : modalResult_;
}

// Does nothing on a hidden window. Inside a modal run, a close without a result becomes mrCancel;
// closeEvent resets it to mrNone if OnClose refuses.
void Form::Close() {
    if (!isVisible())
        return;
    if (modalResult_ == mrNone && inModal_)
        modalResult_ = mrCancel;
    QWidget::close();
}

// Setting mrNone only records it. Example: SetModalResult(mrOk) on a shown modal window closes it,
// closeEvent passes mrOk to QDialog::done, and ExecModal returns mrOk.
void Form::SetModalResult(int result) {
    modalResult_ = result;
    if (result != mrNone && isVisible())
        QWidget::close();
}

void Form::done(int result) {
    // Qt's own paths (Esc in a dialog, accept/reject) take the window's close protocol.
    SetModalResult(result == QDialog::Accepted ? mrOk : mrCancel);
}

// action starts as Hide. A handler that throws (guarded returns false) or one that sets None keeps
// the window open and clears the result; otherwise QDialog::done ends exec with modalResult_.
void Form::closeEvent(QCloseEvent* event) {
    CloseAction action = CloseAction::Hide;
    bool ok = !OnClose || guarded([&] { OnClose(this, action); });
    if (!ok || action == CloseAction::None) {
        modalResult_ = mrNone;
        event->ignore();
        return;
    }
    if (inModal_ && modalResult_ == mrNone)
        modalResult_ = mrCancel;
    event->accept();
    QDialog::done(modalResult_);
}

// destroyed_ limits OnDestroy to one run. The window is deleted even when the handler throws, so
// nothing may touch the form after this call.
void Form::Release() {
    if (!destroyed_) {
        destroyed_ = true;
        if (OnDestroy)
            guarded([&] { OnDestroy(this); });
    }
    delete this;
}

// The child list is taken before deleting. Only direct children are deleted, and their own
// children go with them.
void Form::DeleteControls() {
    const auto children = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* child : children)
        delete child;
}

// Counts only a focused widget inside this window, and never the window itself.
QWidget* Form::ActiveControl() const {
    QWidget* focus = QApplication::focusWidget();
    return focus != nullptr && focus != this && focus->window() == this ? focus : nullptr;
}

// Clearing the control's focus first makes it get its focus-out event before the window takes the
// focus.
void Form::SetActiveControl(QWidget* control) {
    if (control == nullptr) {
        if (QWidget* focus = ActiveControl())
            focus->clearFocus();
        setFocus(Qt::OtherFocusReason);
        return;
    }
    control->setFocus(Qt::OtherFocusReason);
}

void Form::SelectNext() {
    focusNextChild();
}

// A non-fixed size first lifts any limits that an earlier fixed call set.
void Form::SetClientSize(int width, int height, bool fixed) {
    if (fixed) {
        setFixedSize(width, height);
    } else {
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        resize(width, height);
    }
}

// Only Enter (13) is handled. The walk goes from the focused widget up through its parents, so an
// editor open inside a grid cell counts as the grid.
void Form::ApplyEnterRule(QChar& key, bool memoKeepsEnter) {
    if (key != QChar(13))
        return;
    QWidget* focus = ActiveControl();
    for (QWidget* w = focus; w != nullptr && w != this; w = w->parentWidget()) {
        if (auto* grid = dynamic_cast<DBGrid*>(w)) {
            grid->SelectNextColumn();
            return;
        }
    }
    if (memoKeepsEnter && (qobject_cast<QPlainTextEdit*>(focus) || qobject_cast<QTextEdit*>(focus)))
        return;
    key = QChar(0);
    SelectNext();
}

// Spontaneous show events, raised by the window system, do not run OnShow; InShowStep reports true
// only while the handler runs.
void Form::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous() && OnShow) {
        inShow_ = true;
        guarded([&] { OnShow(this); });
        inShow_ = false;
    }
}

// The base handling runs first, so the window is already active when OnActivate runs.
bool Form::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate && OnActivate) {
        bool result = QDialog::event(event);
        guarded([&] { OnActivate(this); });
        return result;
    }
    return QDialog::event(event);
}

// Enter and keypad Enter map to 13, Esc to 27, and any other key to the first character of its
// text; keys with no text skip the handler. Returns true only when the handler set the key to 0,
// meaning the key is swallowed.
bool Form::runKeyPress(QKeyEvent* event) {
    if (!OnKeyPress)
        return false;
    QChar key;
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        key = QChar(13);
    else if (event->key() == Qt::Key_Escape)
        key = QChar(27);
    else if (!event->text().isEmpty())
        key = event->text().at(0);
    else
        return false;
    guarded([&] { OnKeyPress(this, key); });
    return key.isNull();
}

namespace {
// The key of a key press as a menu shortcut: the keypad's Enter is Enter.
QKeySequence shortcutOf(const QKeyEvent* event) {
    // Keypad Enter is folded into Return and the keypad modifier is dropped, so a shortcut defined
    // as Return matches both keys.
    int key = event->key();
    if (key == Qt::Key_Enter)
        key = Qt::Key_Return;
    Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    return QKeySequence(QKeyCombination(mods, static_cast<Qt::Key>(key)));
}
} // namespace

// The check w->window() == this keeps one form's filter from acting on another form's controls.
// With key preview on, the result of runKeyPress decides whether the event stops here; a key not
// swallowed still reaches the control.
bool Form::eventFilter(QObject* watched, QEvent* event) {
    // The first delivery of a key press goes to the focused control (or to the window
    // when no control has the focus): menu shortcuts first, then key preview.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        QWidget* focus = QApplication::focusWidget();
        const bool first = w == focus || (focus == nullptr && w == this);
        if (first && w->window() == this) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (PopupMenu::DispatchShortcut(w, this, shortcutOf(key)))
                return true;
            if (KeyPreview && w != this)
                return runKeyPress(key);
        }
    }
    return QDialog::eventFilter(watched, event);
}

// When the window itself has the focus, eventFilter skips key preview (w == this), so the handler
// runs here instead, exactly once, whether or not KeyPreview is set.
void Form::keyPressEvent(QKeyEvent* event) {
    // Keys sent to the window itself (no control has the focus).
    if (QApplication::focusWidget() == this || QApplication::focusWidget() == nullptr) {
        if (runKeyPress(event))
            return;
    }
    // Unlike a plain dialog, a window does not close on Esc nor click a default
    // button on Enter by itself: its menus decide.
    QWidget::keyPressEvent(event);
}

} // namespace ui
