// Opens the integration console on a database as a user and saves a picture of the
// window, for a person to look at (see screenshot-console.sh).
//
//   console_screenshot --config FILE --user NAME --out FILE.png [--width W --height H]
//                      [--log LOG.png]
//
// With --log it also saves the log viewer of the console's current resource, on the
// previous month's period. With --auditoria it records two sample actions (one that
// worked, one that failed) and saves the audit window listing them.
// The configuration gives [database] path, role_password and [user:NAME] password.
#include "console/U_ConsoleIntegracao.h"
#include "console/U_ConsoleIntegracaoAuditoria.h"
#include "log/U_ConsoleIntegracaoDetalheLog.h"
#if __has_include("forms/C_PesquisaGlobal2.h")
#include "forms/C_PesquisaGlobal2.h"
#define KERAN_TEM_PESQUISA 1
#endif
#include "platform/config/config.h"
#include "platform/ui/application.h"
#include "platform/ui/testing.h"
#include "session/Auditoria.h"
#include "session/U_Datamodule_Library.h"
#include "tools/common/signed_session.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>

#include <iostream>
#include <optional>
#include <string>

int main(int argc, char** argv) {
    std::optional<std::string> configFile;
    std::string user, out, logOut, auditoriaOut;
    int width = 1280, height = 640;
    // Options are read in flag/value pairs. A trailing flag with no value is ignored, and an
    // unrecognised flag is skipped together with the word after it.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i], v = argv[i + 1];
        if (a == "--config")
            configFile = v;
        else if (a == "--user")
            user = v;
        else if (a == "--out")
            out = v;
        else if (a == "--log")
            logOut = v;
        else if (a == "--auditoria")
            auditoriaOut = v;
        else if (a == "--width")
            width = std::stoi(v);
        else if (a == "--height")
            height = std::stoi(v);
    }
    // --config is optional: an empty configFile is passed to Config::locate, which picks the file.
    if (user.empty() || out.empty()) {
        std::cerr << "usage: console_screenshot --config FILE --user NAME --out FILE.png [--width W --height "
                     "H] [--log LOG.png] [--auditoria AUDIT.png]\n";
        return 2;
    }
    try {
        const config::Config cfg = config::Config::load(config::Config::locate(configFile));
        // The application object is created before the session and any form.
        ui::Application::Instance();
        // SignedSession lives until the end of the try block, so the handle given to the data
        // module stays valid through the teardown below.
        const tools::SignedSession sessao(cfg, user);

        DataModule_Library = new TDataModule_Library();
        DataModule_Library->Database1.SetHandle(sessao.session());
#ifdef KERAN_TEM_PESQUISA
        F_PesquisaGlobal2 = new TF_PesquisaGlobal2();
#endif

        // Own hands the console to the application; Release below gives it back at teardown.
        auto* console = new TF_ConsoleIntegracao();
        ui::Application::Instance().Own(console);
        F_ConsoleIntegracao = console;
        console->Show();
        ui::waitActive(*console);
        // showNormal leaves any maximized or minimized state, so the requested width and height
        // actually apply.
        console->showNormal();
        console->resize(width, height);
        // About half a second of event processing in 20 ms slices lets layout and painting finish
        // before grab takes the picture.
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 500)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        if (!console->grab().save(QString::fromStdString(out), "PNG"))
            throw std::runtime_error("cannot write " + out);
        if (!logOut.empty()) {
            // The current row's resource id is copied into the lambda, so the viewer keeps reading
            // that one id.
            const data::Variant recurso = console->MainTable.FieldByName("ID_INTEGRACAO_RECURSO").AsVariant();
            auto* viewer = new TF_ConsoleIntegracaoDetalheLog([recurso] { return recurso; });
            ui::Application::Instance().Own(viewer);
            viewer->Created();
            viewer->Show();
            ui::waitActive(*viewer);
            viewer->showNormal();
            viewer->resize(width, height);
            // After choosing the period item, the close-up and search handlers are called directly
            // with no sender, in the order a user's clicks would run them.
            viewer->combo_periodos->setCurrentIndex(5);
            viewer->combo_periodosCloseUp(nullptr);
            viewer->B_LocalizaClick(nullptr);
            t.restart();
            while (t.elapsed() < 500)
                QApplication::processEvents(QEventLoop::AllEvents, 20);
            if (!viewer->grab().save(QString::fromStdString(logOut), "PNG"))
                throw std::runtime_error("cannot write " + logOut);
            viewer->Release();
            std::cout << "console_screenshot: " << logOut << "\n";
        }
        if (!auditoriaOut.empty()) {
            // One action is recorded as successful and one as failed with an error text. Both go
            // in before the audit window is created, so its first load lists them.
            auditoria::Registra(
                {auditoria::kExecutar, data::Variant(5), "Tabela de Preços", "KERAN_MAT.PRC_INTEG_PRECOS"},
                true);
            auditoria::RegistraFalha({auditoria::kCargaInicial, data::Variant(6), "Cadastro de Clientes",
                                      "KERAN_MAT.PRC_INTEG_CLIENTES"},
                                     "Erro: ORA-20110: Serviço indisponível no momento.");
            auto* janela = new TF_ConsoleIntegracaoAuditoria();
            ui::Application::Instance().Own(janela);
            janela->Created();
            janela->Show();
            ui::waitActive(*janela);
            janela->showNormal();
            janela->resize(width, height);
            t.restart();
            while (t.elapsed() < 500)
                QApplication::processEvents(QEventLoop::AllEvents, 20);
            if (!janela->grab().save(QString::fromStdString(auditoriaOut), "PNG"))
                throw std::runtime_error("cannot write " + auditoriaOut);
            janela->Release();
            std::cout << "console_screenshot: " << auditoriaOut << "\n";
        }
        // Teardown mirrors setup: the console goes first, then the lookup dialog, then the data
        // module after its handle is detached.
        console->Release();
#ifdef KERAN_TEM_PESQUISA
        delete F_PesquisaGlobal2;
#endif
        DataModule_Library->Database1.SetHandle(nullptr);
        delete DataModule_Library;
        std::cout << "console_screenshot: " << out << "\n";
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "console_screenshot: " << e.what() << "\n";
        return 1;
    }
}
