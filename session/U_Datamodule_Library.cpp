#include "session/U_Datamodule_Library.h"

#include "platform/data/error.h"
#include "platform/data/query.h"
#include "session/Installation.h"
#include "session/TextosSessao.h"

#include <cctype>
#include <stdexcept>
#include <system_error>

TDataModule_Library* DataModule_Library = nullptr;

namespace {

// The parameter list in force until the host hands over its own. The server and the
// user come from the installation; the password never goes into this list.
void setDesignParameters(data::StringList& params) {
    params.BeginUpdate();
    params.Clear();
    params.Add("SERVER NAME=");
    params.Add("NET PROTOCOL=TNS");
    params.Add("OPEN MODE=READ/WRITE");
    params.Add("SCHEMA CACHE SIZE=8");
    params.Add("LANGDRIVER=BLLT1PT0");
    params.Add("SQLQRYMODE=SERVER");
    params.Add("SQLPASSTHRU MODE=SHARED AUTOCOMMIT");
    params.Add("SCHEMA CACHE TIME=-1");
    params.Add("MAX ROWS=-1");
    params.Add("BATCH COUNT=200");
    params.Add("ENABLE SCHEMA CACHE=FALSE");
    params.Add("SCHEMA CACHE DIR=");
    params.Add("ENABLE BCD=FALSE");
    params.Add("ENABLE INTEGERS=FALSE");
    params.Add("LIST SYNONYMS=NONE");
    params.Add("ROWSET SIZE=20");
    params.Add("BLOBS TO CACHE=6144");
    params.Add("BLOB SIZE=8192");
    params.Add("USER NAME=");
    params.Add("DEFAULT COMPANY=1");
    params.EndUpdate();
}

// The role password goes into the statement text, so it may hold only the characters
// of a plain identifier; anything else could change what the statement does.
bool plainIdentifier(const std::string& s) {
    if (s.empty())
        return false;
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '$' && c != '#')
            return false;
    return true;
}

} // namespace

TDataModule_Library::TDataModule_Library() : Database1("Data_Base") {
    setDesignParameters(Database1.Params());
    Database1.BeforeConnect = [this](data::Database& db) { Database1BeforeConnect(db); };
    Database1.AfterConnect = [this](data::Database& db) { Database1AfterConnect(db); };
    DataModuleCreate(this);
}

TDataModule_Library::~TDataModule_Library() {
    // Let the host's handle go (an own connection is closed) before the members go.
    try {
        Database1.Close();
    } catch (...) {
        // Nothing can be reported from a destructor.
    }
    rolePassword_.assign(rolePassword_.size(), '\0');
}

std::filesystem::path TDataModule_Library::HostExecutableFolder() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::current_path() : exe.parent_path();
}

void TDataModule_Library::DataModuleCreate(void* /*Sender*/) {
    const std::filesystem::path file = HostExecutableFolder() / "traducaodevexpress.ini";
    if (!std::filesystem::exists(file))
        return; // the toolkit keeps its built-in texts
    cxLocalizer.LoadFromFile(file);
    cxLocalizer.LanguageIndex = 1;
    cxLocalizer.Active = true;
}

void TDataModule_Library::Database1BeforeConnect(data::Database& Sender) {
    const session::InstallationSettings s = session::loadInstallationSettings(session::configurationFile());
    Sender.SetConnectionSettings({s.databasePath, s.user, s.password, s.databaseServer});
    Sender.Params().SetValues("SERVER NAME",
                              s.databaseServer.empty() ? s.databasePath.string() : s.databaseServer);
    Sender.Params().SetValues("USER NAME", s.user);
    rolePassword_ = s.rolePassword;
}

void TDataModule_Library::Database1AfterConnect(data::Database& Sender) {
    if (rolePassword_.empty())
        throw data::Error("The installation has no role password ([database] role_password)");
    if (!plainIdentifier(rolePassword_))
        throw data::Error("The role password setting may hold only letters, digits, '_', '$' and '#'");

    data::Query q("Data_Base");
    q.SQL().Add(session::textos::SetRole + rolePassword_);
    q.ExecSQL();

    q.SQL().Assign(session::textos::SetNlsParameters);
    q.ExecSQL();

    q.SQL().Assign(session::textos::SetEmpresa);
    double empresa = 1;
    if (!data::tryStrToFloat(Sender.Params().Values("DEFAULT COMPANY"), empresa))
        empresa = 1;
    q.ParamByName("empresa").SetAsFloat(empresa);
    q.ExecSQL();
}

void TDataModule_Library::SetEmpresa(double codigo_empresa) {
    data::Query q("Data_Base");
    q.SQL().Assign(session::textos::SetEmpresa);
    q.ParamByName("empresa").SetAsFloat(codigo_empresa);
    q.ExecSQL();
}
