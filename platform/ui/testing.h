// The seam through which tests drive modal windows: each ShowModal takes the next step
// of the script and runs it inside the window's modal loop once the window is active.
// A step clicks, types and presses keys in the real window and ends by closing it; a
// window a step leaves open is closed with Cancel and counted.
#pragma once

#include "platform/ui/form.h"

#include <QStringList>

#include <deque>
#include <functional>

namespace ui {

class ModalScript {
public:
    ModalScript();
    ~ModalScript();
    ModalScript(const ModalScript&) = delete;
    ModalScript& operator=(const ModalScript&) = delete;

    using Step = std::function<void(Form&)>;
    ModalScript& Then(Step step);

    int Shown() const { return static_cast<int>(titles_.size()); }
    const QStringList& Titles() const { return titles_; }
    int Unexpected() const { return unexpected_; } // shown with no step left
    int LeftOpen() const { return leftOpen_; }     // still open after its step

private:
    std::deque<Step> steps_;
    QStringList titles_;
    int unexpected_ = 0;
    int leftOpen_ = 0;
    Application::ModalDriver previous_;
};

// Processes events until `form` is the active window (or a second has passed).
bool waitActive(QWidget& form);

} // namespace ui
