// A window of the library: a Qt dialog with the event slots the window templates bind
// their handlers to (show, activate, close, destroy, key press), key preview, the
// modal result protocol and the Enter rule.
#pragma once

#include "platform/ui/application.h"
#include "platform/ui/modal.h"

#include <QDialog>

#include <functional>

namespace ui {

class Form : public QDialog {
public:
    explicit Form(QWidget* parent = nullptr);
    ~Form() override;

    // Event slots. Each is run through the exception guard when Qt raises the event.
    // OnCreate runs once, after the whole window is built: CreateForm runs it, or
    // else the first showing does.
    NotifyEvent OnCreate;
    NotifyEvent OnShow;
    NotifyEvent OnActivate;
    NotifyEvent OnDestroy;
    std::function<void(QObject* sender, CloseAction& action)> OnClose;
    // Key presses as characters: Enter is 13, Esc 27. Setting the key to 0 swallows
    // it. With key preview on the window sees every key before the focused control.
    std::function<void(QObject* sender, QChar& key)> OnKeyPress;
    bool KeyPreview = false;

    // Runs the creation step once; an exception it raises propagates to the creator.
    void Created();

    // Shows the window modally through the application's modal seam.
    int ShowModal();
    void Show();
    // A close request: runs the close handler, which may keep the window open.
    void Close();
    // Setting a result other than mrNone on a shown window closes it through Close's
    // protocol; a close handler that refuses resets it to mrNone.
    void SetModalResult(int result);
    int ModalResult() const { return modalResult_; }

    // Runs the destruction step (OnDestroy) and deletes the window.
    void Release();
    // Deletes the window's controls now. A window whose data sources are its own
    // members calls it first in its destructor, so no control outlives the source it
    // is subscribed to.
    void DeleteControls();

    QWidget* ActiveControl() const;
    // nullptr takes the focus away from every control; a data-aware control that
    // loses the focus stores its pending text.
    void SetActiveControl(QWidget* control);
    // Moves the focus to the next control in tab order, as Tab does.
    void SelectNext();

    // Client area; a fixed one makes the border single (not resizable).
    void SetClientSize(int width, int height, bool fixed);

    // The Enter rule of the window templates, for a key-press handler. Enter in a
    // data-aware grid moves its selected column right (last to first) and is not
    // swallowed; in a multi-line editor it is left alone when `memoKeepsEnter`;
    // anywhere else it is swallowed and the focus moves on.
    void ApplyEnterRule(QChar& key, bool memoKeepsEnter);

    // Used by the application's modal seam.
    int ExecModal();
    bool InShowStep() const { return inShow_; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int result) override;

private:
    bool runKeyPress(QKeyEvent* event);

    int modalResult_ = mrNone;
    bool created_ = false;
    bool inShow_ = false;
    bool destroyed_ = false;
    bool inModal_ = false;
};

// Builds a window and runs its creation step, as a window created by its owner.
template <typename T, typename... Args> T* CreateForm(Args&&... args) {
    auto* form = new T(std::forward<Args>(args)...);
    try {
        form->Created();
    } catch (...) {
        delete form;
        throw;
    }
    return form;
}

} // namespace ui
