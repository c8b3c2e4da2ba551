// One console in its own process, for the test of two consoles saving at the same
// moment: signs in as the given user on the given database, opens the console, waits
// until the start file exists, then saves a new scheduled resource through the editor.
// Prints "JOB <n>" when the row was saved with its job, or "ERRO <message>" when the
// save failed (the editor then still shows the typed data: "EDITOR ABERTO").
//
//   console_processo DBDIR USER STARTFILE NAME
#include "console/U_ConsoleIntegracao.h"
#include "console/U_ConsoleIntegracaoDetalhe.h"
#if __has_include("forms/C_PesquisaGlobal2.h")
#include "forms/C_PesquisaGlobal2.h"
#define KERAN_TEM_PESQUISA 1
#endif
#include "hostdb_support.h"
#include "platform/data/error.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/testing.h"
#include "session/U_Datamodule_Library.h"

#include <QApplication>
#include <QTest>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
// The leak checker stays on; the system libraries' memory kept until exit (fonts,
// message bus, platform plugin) is listed in the one suppressions file, which also
// applies when the program runs outside ctest (test discovery, a direct run).
extern "C" const char* __lsan_default_options() {
    return "suppressions=" KERAN_LSAN_SUPPRESSIONS;
}
#endif

int main(int argc, char** argv) {
    if (argc != 5) {
        std::cerr << "usage: console_processo DBDIR USER STARTFILE NAME\n";
        return 2;
    }
    const std::string dir = argv[1], user = argv[2], inicio = argv[3];
    const QString nome = QString::fromUtf8(argv[4]);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ui::Application::Instance();

    const auto& pw = hostdb_test::testPasswords();
    kdb_database* db = kdb_open(dir.c_str());
    kdb_session* sessao = db ? kdb_connect(db, user.c_str(), pw.at(user).c_str()) : nullptr;
    if (!sessao) {
        std::cout << "ERRO " << kdb_last_error() << std::endl;
        return 1;
    }
    kdb_session_cpp(sessao)->execute("SET ROLE KERAN_USER IDENTIFIED BY " + pw.at("KERAN_USER"));

    DataModule_Library = new TDataModule_Library();
    DataModule_Library->Database1.SetHandle(sessao);
#ifdef KERAN_TEM_PESQUISA
    F_PesquisaGlobal2 = new TF_PesquisaGlobal2();
#endif
    std::string erro;
    ui::Application::Instance().SetExceptionHandler([&](std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const data::Abort&) {
        } catch (const std::exception& ex) {
            erro = ex.what();
        }
    });

    auto* console = new TF_ConsoleIntegracao();
    ui::Application::Instance().Own(console);
    F_ConsoleIntegracao = console;
    console->Show();
    ui::waitActive(*console);
    std::cout << "PRONTO" << std::endl;

    while (!std::filesystem::exists(inicio))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    bool editorAberto = false;
    ui::DialogScript boxes({ui::mrNo});
    ui::ModalScript telas;
    telas.Then([&](ui::Form& f) {
        auto& e = dynamic_cast<TF_ConsoleIntegracaoDetalhe&>(f);
        auto digita = [](QWidget* w, const QString& texto) {
            w->setFocus();
            QTest::keyClicks(w, texto);
        };
        digita(e.DBE_API, QStringLiteral("2"));
        digita(e.DBE_Recurso, nome);
        digita(e.DBE_StoredProcedure, QStringLiteral("KERAN_MAT.PRC_INTEG_PRECOS"));
        e.DBE_Frequencia->selectAll();
        digita(e.DBE_Frequencia, QStringLiteral("30"));
        e.DBE_Ponteiro->setFocus();
        e.B_Grava->click();
        editorAberto = e.isVisible() && e.DBE_Recurso->text() == nome;
        if (editorAberto)
            e.B_Sair->click();
    });
    console->B_Novo->click();

    if (!erro.empty()) {
        std::cout << "ERRO " << erro << std::endl;
        if (editorAberto)
            std::cout << "EDITOR ABERTO" << std::endl;
    } else {
        data::Query q("Data_Base");
        q.SQL().Add("select id_job from keran_mat.integracao_recurso where nome_recurso = :nome");
        q.ParamByName("nome").SetAsString(nome.toStdString());
        q.Open();
        std::cout << "JOB " << q.FieldByName("ID_JOB").AsString() << std::endl;
    }

    console->Release();
#ifdef KERAN_TEM_PESQUISA
    delete F_PesquisaGlobal2;
#endif
    DataModule_Library->Database1.SetHandle(nullptr);
    delete DataModule_Library;
    kdb_disconnect(sessao);
    kdb_close(db);
    return 0;
}
