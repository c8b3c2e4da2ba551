/*
 * Sets up the library's global objects for a test and takes them down again. The constructor puts
 * a new DataModule_Library on a session of the given user from BancoTeste and creates the lookup
 * dialog only if none exists yet. It then installs an exception handler that appends each message
 * to erros_. The destructor undoes these steps in reverse.
 */
#include "biblioteca_teste.h"

#if __has_include("forms/C_PesquisaGlobal2.h")
#include "forms/C_PesquisaGlobal2.h"
#define KERAN_TEM_PESQUISA 1
#endif
#include "platform/data/error.h"
#include "platform/ui/application.h"
#include "session/U_Datamodule_Library.h"

namespace consoletest {

Biblioteca::Biblioteca(BancoTeste& banco, const std::string& user) {
    DataModule_Library = new TDataModule_Library();
    DataModule_Library->Database1.SetHandle(banco.sessao(user));
#ifdef KERAN_TEM_PESQUISA
    if (F_PesquisaGlobal2 == nullptr)
        F_PesquisaGlobal2 = new TF_PesquisaGlobal2();
#endif
    // The lambda captures this, so the destructor clears the handler before the object goes away.
    ui::Application::Instance().SetExceptionHandler([this](std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const data::Abort&) {
        } catch (const std::exception& e) {
            erros_ << QString::fromUtf8(e.what());
        }
    });
}

Biblioteca::~Biblioteca() {
    ui::Application::Instance().SetExceptionHandler(nullptr);
#ifdef KERAN_TEM_PESQUISA
    delete F_PesquisaGlobal2;
    F_PesquisaGlobal2 = nullptr;
#endif
    // The handle is detached before the data module is deleted; the session belongs to BancoTeste,
    // which disconnects it.
    DataModule_Library->Database1.SetHandle(nullptr);
    delete DataModule_Library;
    DataModule_Library = nullptr;
}

} // namespace consoletest
