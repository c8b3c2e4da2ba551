/*
 * Gives each test its own copy of a database that is built once per process by modelo. sessao
 * opens host sessions as the given user, keeps them and disconnects them all in the destructor.
 * linhas, valor, bruto and executa each open a separate SYSTEM connection per call. configuracao
 * writes a tools configuration file for this copy.
 */
#include "console_support.h"

#include <algorithm>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <sys/stat.h>

namespace consoletest {

namespace {

// The test database, built the first time a test asks for it: the host scripts, the
// demo's users and procedures, the demo's integration catalogue (fixture.sql) and the
// demo's jobs.
const fs::path& modelo() {
    // Function-local statics are built on the first call. dir is declared first, so the directory
    // exists before the lambda builds the database inside it.
    static hostdb_test::TempDir dir("keran-console-modelo");
    static fs::path db = [] {
        const fs::path p = dir.path() / "db";
        const fs::path demo = hostdb_test::sourceDir() / "hostdb" / "demo";
        hostdb_test::buildDatabase(p, {demo / "00_usuarios_demo.sql", demo / "10_procedimentos_demo.sql",
                                       hostdb_test::sourceDir() / "tests" / "console" / "fixture.sql",
                                       demo / "30_jobs_demo.sql"});
        return p;
    }();
    return db;
}

} // namespace

BancoTeste::BancoTeste() : dir_("keran-console"), dbDir_(dir_.path() / "db") {
    // Each test copies the finished model, so no test sees another's changes and the scripts run
    // only once.
    fs::copy(modelo(), dbDir_, fs::copy_options::recursive);
}

BancoTeste::~BancoTeste() {
    for (kdb_session* s : sessoes_)
        kdb_disconnect(s);
    if (handleDb_)
        kdb_close(handleDb_);
}

kdb_session* BancoTeste::sessao(const std::string& user) {
    // The database is opened on the first session request, and later sessions share that handle.
    if (!handleDb_)
        handleDb_ = kdb_open(dbDir_.c_str());
    if (!handleDb_)
        throw std::runtime_error(kdb_last_error());
    const auto& pw = hostdb_test::testPasswords();
    kdb_session* s = kdb_connect(handleDb_, user.c_str(), pw.at(user).c_str());
    if (!s)
        throw std::runtime_error(kdb_last_error());
    sessoes_.push_back(s);
    // The session is recorded before the role is enabled, so the destructor still disconnects it
    // if the SET ROLE throws.
    kdb_session_cpp(s)->execute("SET ROLE KERAN_USER IDENTIFIED BY " + pw.at("KERAN_USER"));
    return s;
}

std::unique_ptr<kdb::Session> BancoTeste::system() {
    // Every SYSTEM helper opens its own connection, separate from the host sessions handed out by
    // sessao.
    return kdb::Database::open(dbDir_)->connect("SYSTEM", hostdb_test::testPasswords().at("SYSTEM"));
}

std::vector<std::string> BancoTeste::linhas(const std::string& sql) {
    auto s = system();
    auto st = s->prepare(sql);
    st->execute();
    std::vector<std::string> out = hostdb_test::fetchAll(*st);
    // fetchAll's first element is the header line; only data rows remain.
    out.erase(out.begin());
    return out;
}

std::string BancoTeste::valor(const std::string& sql) {
    const auto l = linhas(sql);
    if (l.size() != 1)
        throw std::runtime_error("expected one row from: " + sql);
    return l.front();
}

kdb::Value BancoTeste::bruto(const std::string& sql) {
    auto s = system();
    auto st = s->prepare(sql);
    st->execute();
    // bruto reads the value directly instead of through fetchAll's text, so a date keeps its
    // engine value (read as a number by the tests).
    if (!st->fetch())
        throw std::runtime_error("no row from: " + sql);
    return st->value(0);
}

void BancoTeste::executa(const std::string& sql) {
    system()->execute(sql);
}

fs::path BancoTeste::configuracao(const std::string& user) {
    const fs::path file = dir_.path() / ("keran-" + user + ".conf");
    const auto& pw = hostdb_test::testPasswords();
    {
        // The inner scope closes the stream, so the file is complete before chmod and the return.
        std::ofstream out(file);
        out << "[database]\npath = " << dbDir_.string() << "\nrole_password = " << pw.at("KERAN_USER")
            << "\n\n";
        out << "[user:" << user << "]\npassword = " << pw.at(user) << "\n";
    }
    ::chmod(file.c_str(), 0600);
    return file;
}

} // namespace consoletest
