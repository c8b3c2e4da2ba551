// A host database with the client's fixture rows, the cloud API stand-in on loopback
// and a "Data_Base" connection signed in as an ERP user, for the client's tests.
#pragma once

#include "engine/kdb.h"
#include "engine/kdb_c.h"
#include "platform/data/database.h"
#include "tools/keran-cloud-stub/cloud_stub.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace api_test {

// One row of keran_mat.integracao_log as the client wrote it.
struct LinhaLog {
    double id = 0;
    double idRecurso = 0;
    std::string identificador;
    std::string chave; // NVL(chave_caracter, chave)
    std::string situacao;
    std::string jsonEnvio;
    std::string jsonRetorno;
    std::string mensagemRetorno;
    double resolveIntegracao = 0;
    std::optional<double> contingencia;
};

class Ambiente {
public:
    Ambiente();
    ~Ambiente();

    data::Database& database() { return *database_; }
    kdb::Session& session() { return *kdb_session_cpp(handle_); }
    cloudstub::Server& stub() { return *stub_; }
    const std::string& senhaApi() const;
    const std::filesystem::path& diretorio() const { return dir_; }

    // Sets the RUDEVEVIZAV row's URL (committed).
    void definirUrl(const std::string& url);
    // The stand-in's address as the catalogue holds it.
    std::string urlStub() const;

    double ultimoLog();                        // largest log id, 0 when none
    std::vector<LinhaLog> logsApos(double id); // rows with a larger id, in id order
    void executar(const std::string& sql);     // as SYSTEM, committed

private:
    std::filesystem::path dir_;
    std::shared_ptr<kdb::Database> system_db_;
    std::unique_ptr<kdb::Session> system_;
    kdb_database* cdb_ = nullptr;
    kdb_session* handle_ = nullptr;
    std::unique_ptr<data::Database> database_;
    std::unique_ptr<cloudstub::Server> stub_;
};

} // namespace api_test
