// What the windowed benchmarks do once their database exists: sign in as the demo
// administrator GESTOR with the application role, and hand the session to the
// library's data module, as the host does when it loads the library.
#pragma once

#include "engine/kdb_c.h"
#include "hostdb_support.h"
#include "platform/ui/application.h"
#include "session/U_Datamodule_Library.h"

#include <filesystem>

namespace bench_support {

struct SessaoGestor {
    kdb_database* db = nullptr;
    kdb_session* sessao = nullptr;
};

inline SessaoGestor AbreSessaoGestor(const std::filesystem::path& banco) {
    SessaoGestor s;
    s.db = kdb_open(banco.c_str());
    s.sessao = kdb_connect(s.db, "GESTOR", hostdb_test::testPasswords().at("GESTOR").c_str());
    kdb_session_cpp(s.sessao)->execute("SET ROLE KERAN_USER IDENTIFIED BY " +
                                       hostdb_test::testPasswords().at("KERAN_USER"));
    ui::Application::Instance();
    DataModule_Library = new TDataModule_Library();
    DataModule_Library->Database1.SetHandle(s.sessao);
    return s;
}

} // namespace bench_support
