// The library's application object: the Qt application (created when the host has
// none), the windows the library owns, the exception handler and the one seam through
// which windows are shown modally.
#pragma once

#include <QPointer>
#include <QWidget>

#include <exception>
#include <functional>
#include <memory>
#include <vector>

class QApplication;

namespace ui {

class Form;

class Application {
public:
    // The process-wide object; the first call creates the Qt application if needed.
    static Application& Instance();

    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Whether this object created the Qt application itself (the host had none).
    bool OwnsQtApplication() const { return ownQt_ != nullptr; }

    // The handler every bound event handler hands its exceptions to. The default shows
    // the message in an error box. A silent abort (data::Abort) reaches neither.
    using ExceptionHandler = std::function<void(std::exception_ptr)>;
    void SetExceptionHandler(ExceptionHandler handler);
    bool HasExceptionHandler() const { return static_cast<bool>(handler_); }
    void HandleException(std::exception_ptr error);

    // Processes the window messages pending now, repaints included.
    void ProcessMessages();

    // Windows owned by the application: released in the order they were taken, or
    // one by one. A released form runs its destruction step first.
    void Own(QWidget* window);
    void Release(QWidget* window);
    void ReleaseAll();
    std::vector<QWidget*> OwnedWindows() const;

    // Shows `form` modally and returns its modal result. A driver installed by tests
    // runs inside the modal loop instead of a user.
    using ModalDriver = std::function<void(Form&)>;
    int ShowModal(Form& form);
    void SetModalDriver(ModalDriver driver);
    bool HasModalDriver() const { return static_cast<bool>(driver_); }

    // The window handle of the application (a hidden top-level widget); created on
    // first request, as the host's DBSync asks for it.
    QWidget* Handle();

private:
    Application();
    ~Application();

    std::unique_ptr<QApplication> ownQt_;
    ExceptionHandler handler_;
    ModalDriver driver_;
    std::vector<QPointer<QWidget>> owned_;
    std::unique_ptr<QWidget> handle_;
};

// Runs `fn`, handing any exception it raises to the application's exception handler.
// Returns false when it raised.
bool guarded(const std::function<void()>& fn);

// An event handler: the sender is the control or window that raised the event.
using NotifyEvent = std::function<void(QObject* sender)>;

// Binds a member handler of a window to an event slot:
//   B_Sair->OnClick = method(this, &TF_Single_Form5::B_SairClick);
// A subclass takes a handler over by binding its own method to the same slot.
template <typename Obj, typename Base> NotifyEvent method(Obj* object, void (Base::*fn)(QObject*)) {
    return [object, fn](QObject* sender) { (object->*fn)(sender); };
}

// Wraps a callable for a Qt connection so that an exception escaping it reaches the
// application's exception handler and never the Qt event loop. Every connection of a
// window's handler goes through this (or through the controls' own event slots, which
// use it).
template <typename Fn> auto handler(Fn fn) {
    return [fn = std::move(fn)](auto&&...) { guarded([&] { fn(); }); };
}

} // namespace ui
