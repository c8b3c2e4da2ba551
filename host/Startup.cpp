#include "host/Startup.h"

#include "platform/data/variant.h"
#include "session/U_Datamodule_Library.h"

#include <memory>

namespace host {

namespace {

template <typename T>
void release(T*& reference) {
    std::unique_ptr<T> object(reference);
    reference = nullptr;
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
    DataModule_Library = new TDataModule_Library();
}

} // namespace

void LoadSequence() {
    CreateProcessWideObjects();
    data::formatSettings().shortDateFormat = "dd/mm/yyyy";
}

void ReleaseProcessWideObjects() {
    // Lookup dialogs and the error dialog go first, in creation order, when they exist.
    release(DataModule_Library);
}

} // namespace host
