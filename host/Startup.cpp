#include "host/Startup.h"

#include "errors/U_Erro.h"
#include "platform/data/variant.h"
#include "platform/ui/application.h"
#include "platform/ui/form.h"
#include "session/U_Datamodule_Library.h"

#include <memory>

namespace host {

namespace {

template <typename T>
void release(T*& reference) {
    std::unique_ptr<T> object(reference);
    reference = nullptr;
}

// A window owned by the application object: the reference is cleared first, then the
// application runs the window's destruction step and frees it.
template <typename T>
void releaseWindow(T*& reference) {
    T* window = reference;
    reference = nullptr;
    if (window)
        ui::Application::instance().release(window);
}

template <typename T>
void createWindow(T*& reference) {
    ui::Application& application = ui::Application::instance(); // makes the Qt application
    reference = ui::CreateForm<T>(nullptr);
    application.own(reference);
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
    createWindow(F_Erro);
    DataModule_Library = new TDataModule_Library();
}

} // namespace

void LoadSequence() {
    CreateProcessWideObjects();
    data::formatSettings().shortDateFormat = "dd/mm/yyyy";
}

void ReleaseProcessWideObjects() {
    // Lookup dialogs and the error dialog go first, in creation order; windows the
    // application still owns (modeless consoles) go before the data module they use.
    releaseWindow(F_Erro);
    ui::Application::instance().releaseAll();
    release(DataModule_Library);
}

} // namespace host
