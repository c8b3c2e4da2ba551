/*
 * Replaces the application's modal driver while a ModalScript lives. Each window shown modally has
 * its title recorded and gets time to become active, and it is then handed to the next queued
 * step. A window is closed with Cancel when no step is left or when its step leaves it open. Steps
 * run in the order Then queued them, and the destructor removes the driver.
 */
#include "platform/ui/testing.h"

#include <QApplication>
#include <QElapsedTimer>

namespace ui {

namespace {
void forceClose(Form& form) {
    form.SetModalResult(mrCancel);
    if (form.isVisible())
        form.hide(); // a close handler refused: hiding still ends the modal loop
}
} // namespace

bool waitActive(QWidget& form) {
    QElapsedTimer timer;
    timer.start();
    // Polls in 10 ms slices for up to one second; the driver runs the step even when the window
    // never became active.
    while (!form.isActiveWindow() && timer.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return form.isActiveWindow();
}

ModalScript::ModalScript() {
    Application& app = Application::Instance();
    previous_ = nullptr;
    app.SetModalDriver([this](Form& form) {
        titles_ << form.windowTitle();
        waitActive(form);
        if (steps_.empty()) {
            ++unexpected_;
            forceClose(form);
            return;
        }
        Step step = std::move(steps_.front());
        // The step is taken off the queue before it runs, so a modal window it opens gets the step
        // that follows.
        steps_.pop_front();
        step(form);
        if (form.isVisible()) {
            ++leftOpen_;
            forceClose(form);
        }
    });
}

ModalScript::~ModalScript() {
    Application::Instance().SetModalDriver(nullptr);
}

ModalScript& ModalScript::Then(Step step) {
    steps_.push_back(std::move(step));
    return *this;
}

} // namespace ui
