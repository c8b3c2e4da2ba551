/*
 * Builds the shared test environment. A fresh temporary folder gets a database built from the demo
 * users script and the client's fixture script. A SYSTEM session is used for setup, and a stub
 * HTTP server runs on loopback with the catalogue URL pointed at it. A separate connection, opened
 * through the engine's C interface as GESTOR with the application role, is wrapped in a
 * "Data_Base" database object. The log helpers read through that handed-over session, while
 * catalogue edits go through SYSTEM.
 */
#include "tests/api/cliente_support.h"

#include "tests/hostdb/hostdb_support.h"

#include <random>
#include <stdexcept>

namespace api_test {

namespace fs = std::filesystem;

namespace {

fs::path novoDiretorio() {
    std::random_device rd;
    // Up to 100 random names are tried; create_directory returns false when the folder already
    // exists.
    for (int i = 0; i < 100; ++i) {
        fs::path p = fs::temp_directory_path() / ("keran-api-test-" + std::to_string(rd()));
        if (fs::create_directory(p))
            return p;
    }
    throw std::runtime_error("no temporary directory");
}

std::string texto(const kdb::Value& v) {
    // A null column reads as an empty string, so LinhaLog text fields never need an optional.
    return v.isNull() ? std::string() : v.toString();
}

} // namespace

Ambiente::Ambiente() : dir_(novoDiretorio()) {
    const fs::path src = hostdb_test::sourceDir();
    hostdb_test::buildDatabase(dir_,
                               {src / "hostdb/demo/00_usuarios_demo.sql", src / "tests/api/fixture.sql"});
    const auto& pw = hostdb_test::testPasswords();

    system_db_ = kdb::Database::open(dir_);
    system_ = system_db_->connect("SYSTEM", pw.at("SYSTEM"));

    // Port 0 is passed, so urlStub reads the real port back from the started server.
    stub_ = std::make_unique<cloudstub::Server>(
        cloudstub::Server::Options{"keran", pw.at("API"), 0, "127.0.0.1"});
    stub_->start();
    definirUrl(urlStub());

    // The connection the host hands over: an ERP user with the application role.
    cdb_ = kdb_open(dir_.c_str());
    handle_ = kdb_connect(cdb_, "GESTOR", pw.at("GESTOR").c_str());
    if (!handle_)
        throw std::runtime_error(kdb_last_error());
    // The role is set on the handed-over session itself, before the Database object wraps its
    // handle.
    session().execute("SET ROLE KERAN_USER IDENTIFIED BY " + pw.at("KERAN_USER"));
    database_ = std::make_unique<data::Database>("Data_Base");
    database_->SetHandle(handle_);
}

Ambiente::~Ambiente() {
    // Teardown runs in reverse order of setup. The Database object drops the borrowed handle
    // before the C session is disconnected and the database closed.
    stub_->stop();
    database_->SetHandle(nullptr);
    database_.reset();
    kdb_disconnect(handle_);
    kdb_close(cdb_);
    system_.reset();
    system_db_.reset();
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(dir_, ec);
}

const std::string& Ambiente::senhaApi() const {
    return hostdb_test::testPasswords().at("API");
}

std::string Ambiente::urlStub() const {
    return "http://127.0.0.1:" + std::to_string(stub_->port());
}

void Ambiente::definirUrl(const std::string& url) {
    system_->execute("UPDATE keran_mat.integracao_api SET url = :url WHERE id_integracao_api = 1",
                     {{"url", url}});
}

void Ambiente::executar(const std::string& sql) {
    system_->execute(sql);
}

double Ambiente::ultimoLog() {
    // NVL turns an empty log table into 0, which is the starting mark for later logsApos calls.
    auto st = session().prepare("SELECT NVL(MAX(id_integracao_log), 0) FROM keran_mat.integracao_log");
    st->execute();
    st->fetch();
    return st->value(0).number();
}

std::vector<LinhaLog> Ambiente::logsApos(double id) {
    auto st = session().prepare("SELECT id_integracao_log, id_integracao_recurso, identificador,"
                                "       NVL(chave_caracter, chave), situacao, json_envio, json_retorno,"
                                "       mensagem_retorno, resolve_integracao, id_rudevevizav_contingencia"
                                "  FROM keran_mat.integracao_log"
                                " WHERE id_integracao_log > :id ORDER BY id_integracao_log");
    st->bind("id", kdb::Value(id));
    st->execute();
    std::vector<LinhaLog> out;
    while (st->fetch()) {
        LinhaLog l;
        l.id = st->value(0).number();
        l.idRecurso = st->value(1).number();
        l.identificador = texto(st->value(2));
        l.chave = texto(st->value(3));
        l.situacao = texto(st->value(4));
        l.jsonEnvio = texto(st->value(5));
        l.jsonRetorno = texto(st->value(6));
        l.mensagemRetorno = texto(st->value(7));
        // A null flag reads as 0, while a null contingency stays an empty optional.
        l.resolveIntegracao = st->value(8).isNull() ? 0 : st->value(8).number();
        if (!st->value(9).isNull())
            l.contingencia = st->value(9).number();
        out.push_back(std::move(l));
    }
    return out;
}

} // namespace api_test
