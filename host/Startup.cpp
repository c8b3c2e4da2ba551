#include "host/Startup.h"

#include "engine/scope_exit.h"
#include "errors/U_Erro.h"
#include "forms/C_PesquisaGlobal.h"
#include "forms/C_PesquisaGlobal2.h"
#include "forms/C_PesquisaGlobal5.h"
#include "forms/C_PesquisaGlobal5Report.h"
#include "platform/data/error.h"
#include "platform/data/variant.h"
#include "platform/ui/application.h"
#include "platform/ui/form.h"
#include "platform/ui/language.h"
#include "session/U_Datamodule_Library.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace host {

namespace {

// The windows follow the session data module's language dispatcher. Windows are made
// before the data module, so they subscribe here and are told once it exists.
class SessionLanguage final : public ui::LanguageSource {
public:
    int ActiveLanguage() const override {
        return DataModule_Library ? DataModule_Library->siLangDispatcher_Main.ActiveLanguage() : 1;
    }
    int Subscribe(std::function<void(int language)> listener) override {
        listeners_[next_] = std::move(listener);
        return next_++;
    }
    void Unsubscribe(int token) override { listeners_.erase(token); }
    void follow(session::TsiLangDispatcher& dispatcher) {
        dispatcher.Subscribe([this](int language) {
            const auto listeners = listeners_; // a listener may unsubscribe while told
            for (const auto& [token, listener] : listeners)
                listener(language);
        });
    }

private:
    std::map<int, std::function<void(int)>> listeners_;
    int next_ = 1;
};

// Made on first use: the load step runs before the library's static objects exist.
SessionLanguage& sessionLanguage() {
    static SessionLanguage language;
    return language;
}

template <typename T> void release(T*& reference) {
    std::unique_ptr<T> object(reference);
    reference = nullptr;
}

// A window owned by the application object: the reference is cleared first, then the
// application runs the window's destruction step and frees it.
template <typename T> void releaseWindow(T*& reference) {
    T* window = reference;
    reference = nullptr;
    if (window)
        ui::Application::Instance().Release(window);
}

template <typename T> void createWindow(T*& reference) {
    ui::Application& application = ui::Application::Instance(); // makes the Qt application
    reference = ui::CreateForm<T>(nullptr);
    application.Own(reference);
}

// ---------------------------------------------------------------------------------
// Creation of the process-wide objects, in this order:
//   1-4  the lookup dialogs F_PesquisaGlobal, F_PesquisaGlobal2, F_PesquisaGlobal5,
//        F_PesquisaGlobal5Report
//   5    the error dialog F_Erro
//   6    the session data module DataModule_Library
// Windows are added here, before the data module, as their classes come into being;
// ReleaseProcessWideObjects below releases them in the same order.
// ---------------------------------------------------------------------------------
void CreateProcessWideObjects() {
    ui::setMainLanguageSource(&sessionLanguage());
    createWindow(F_PesquisaGlobal);
    createWindow(F_PesquisaGlobal2);
    createWindow(F_PesquisaGlobal5);
    createWindow(F_PesquisaGlobal5Report);
    createWindow(F_Erro);
    DataModule_Library = new TDataModule_Library();
    sessionLanguage().follow(DataModule_Library->siLangDispatcher_Main);
    // The toolkit's own texts come from the translation file the data module loaded.
    ui::setToolkitTranslation([](const char* id, const QString& fallback) {
        if (DataModule_Library == nullptr)
            return fallback;
        return QString::fromStdString(DataModule_Library->cxLocalizer.Translate(id, fallback.toStdString()));
    });
}

std::string& loadFailure() {
    static std::string failure;
    return failure;
}

} // namespace

void LoadSequence() {
    loadFailure().clear();
    // A step that fails releases what the steps before it made: nothing stays half made.
    auto undo = kdb::ScopeExit([] { ReleaseProcessWideObjects(); });
    CreateProcessWideObjects();
    data::formatSettings().shortDateFormat = "dd/mm/yyyy";
    undo.release();
}

void LoadLibrary() noexcept {
    try {
        LoadSequence();
    } catch (const std::exception& e) {
        loadFailure() = e.what();
    } catch (...) {
        loadFailure() = "unknown error";
    }
}

const std::string& LoadFailure() {
    return loadFailure();
}

void RequireLoaded() {
    if (DataModule_Library == nullptr)
        throw data::Error("The integration library was not loaded" +
                          (loadFailure().empty() ? std::string() : ": " + loadFailure()));
}

void ReleaseProcessWideObjects() {
    // Lookup dialogs and the error dialog go first, in creation order; windows the
    // application still owns (modeless consoles) go before the data module they use.
    releaseWindow(F_PesquisaGlobal);
    releaseWindow(F_PesquisaGlobal2);
    releaseWindow(F_PesquisaGlobal5);
    releaseWindow(F_PesquisaGlobal5Report);
    releaseWindow(F_Erro);
    ui::Application::Instance().ReleaseAll();
    ui::setToolkitTranslation(nullptr);
    release(DataModule_Library);
    ui::setMainLanguageSource(nullptr);
}

} // namespace host
