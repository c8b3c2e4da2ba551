#include "platform/ui/application.h"

#include "platform/data/error.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/form.h"

#include <QApplication>
#include <QGuiApplication>
#include <QTimer>

#include <stdexcept>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace ui {

namespace {
int qtArgc = 1;
char qtArg0[] = "keran";
char* qtArgv[] = {qtArg0, nullptr};

QString describe(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}
bool isSilentAbort(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const data::Abort&) {
        return true;
    } catch (...) {
        return false;
    }
}
} // namespace

Application& Application::Instance() {
    // Lives until the process ends: Qt's application must outlive every window, and a
    // host that loads the library again finds the Qt application made the first time
    // and uses it. Unloading the library leaves only this small object behind.
    static Application* app = [] {
        auto* made = new Application();
#if defined(__SANITIZE_ADDRESS__)
        __lsan_ignore_object(made);
#endif
        return made;
    }();
    return *app;
}

Application::Application() {
    if (QCoreApplication::instance() == nullptr) {
        ownQt_ = std::make_unique<QApplication>(qtArgc, qtArgv);
    } else if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        throw std::logic_error("the host runs a Qt application without widgets");
    }
}

Application::~Application() = default;

void Application::SetExceptionHandler(ExceptionHandler handler) {
    handler_ = std::move(handler);
}

void Application::HandleException(std::exception_ptr error) {
    if (isSilentAbort(error))
        return; // raised to stop an operation, never to be reported
    if (handler_) {
        try {
            handler_(error);
            return;
        } catch (...) {
            // The handler itself failed: fall back to the plain error box below.
            error = std::current_exception();
        }
    }
    Dialogs::Error(describe(error));
}

void Application::ProcessMessages() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

void Application::Own(QWidget* window) {
    if (window != nullptr)
        owned_.emplace_back(window);
}

void Application::Release(QWidget* window) {
    if (window == nullptr)
        return;
    std::erase_if(owned_, [window](const QPointer<QWidget>& w) { return w.isNull() || w == window; });
    if (auto* form = dynamic_cast<Form*>(window))
        form->Release();
    else
        delete window;
}

void Application::ReleaseAll() {
    auto windows = std::move(owned_);
    owned_.clear();
    for (auto& w : windows)
        if (!w.isNull())
            Release(w.data());
}

std::vector<QWidget*> Application::OwnedWindows() const {
    std::vector<QWidget*> out;
    for (const auto& w : owned_)
        if (!w.isNull())
            out.push_back(w.data());
    return out;
}

void Application::SetModalDriver(ModalDriver driver) {
    driver_ = std::move(driver);
}

namespace {
// Runs the driver inside the window's modal loop: while the window is still being
// shown (its show handler may process pending events) the call waits for the loop.
void driveWhenShown(QPointer<Form> form, Application::ModalDriver driver) {
    QTimer::singleShot(0, form.data(), [form, driver] {
        if (form.isNull())
            return;
        if (form->InShowStep()) {
            driveWhenShown(form, driver);
            return;
        }
        driver(*form);
    });
}
} // namespace

int Application::ShowModal(Form& form) {
    if (driver_) {
        driveWhenShown(QPointer<Form>(&form), driver_);
    } else if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        // Nobody could ever answer this window: refuse instead of hanging.
        throw std::logic_error("modal window \"" + form.windowTitle().toStdString() +
                               "\" shown without a driver");
    }
    return form.ExecModal();
}

QWidget* Application::Handle() {
    if (!handle_)
        handle_ = std::make_unique<QWidget>();
    return handle_.get();
}

bool guarded(const std::function<void()>& fn) {
    try {
        fn();
        return true;
    } catch (...) {
        Application::Instance().HandleException(std::current_exception());
        return false;
    }
}

} // namespace ui
