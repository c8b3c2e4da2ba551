// The database for the console's tests: built once per test program from the host
// scripts, the demo's users, procedures and jobs and the demo's integration catalogue,
// then copied for every test so each starts from the same
// rows. Sessions are opened the way the host opens them (signed in, role enabled).
#pragma once

#include "engine/kdb.h"
#include "engine/kdb_c.h"
#include "hostdb_support.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace consoletest {

namespace fs = std::filesystem;

// A private copy of the test database.
class BancoTeste {
public:
    BancoTeste();
    ~BancoTeste();
    BancoTeste(const BancoTeste&) = delete;
    BancoTeste& operator=(const BancoTeste&) = delete;

    const fs::path& path() const { return dbDir_; }

    // A host session of `user` with the application role; closed with the object.
    kdb_session* sessao(const std::string& user);
    std::unique_ptr<kdb::Session> system();

    // Rows of a query run as SYSTEM, values separated by '|' (no header line).
    std::vector<std::string> linhas(const std::string& sql);
    // The single value of a query run as SYSTEM, as text ("NULL" for null).
    std::string valor(const std::string& sql);
    // The first column of the first row, as the engine returns it.
    kdb::Value bruto(const std::string& sql);
    void executa(const std::string& sql);

    // A configuration file for the tools (mode 0600) naming this database and the
    // password of `user`.
    fs::path configuracao(const std::string& user = "GESTOR");

private:
    hostdb_test::TempDir dir_;
    fs::path dbDir_;
    kdb_database* handleDb_ = nullptr;
    std::vector<kdb_session*> sessoes_;
};

} // namespace consoletest
