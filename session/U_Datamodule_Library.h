// The session data module: the library's one database connection `Database1` (database
// name "Data_Base"), the language dispatcher every translated window follows, and the
// localizer of the toolkit's own texts.
#pragma once

#include "platform/data/database.h"
#include "session/TcxLocalizer.h"
#include "session/TsiLangDispatcher.h"

#include <filesystem>
#include <string>

class TDataModule_Library {
public:
    // Builds the members as designed, then runs the creation step.
    TDataModule_Library();
    ~TDataModule_Library();
    TDataModule_Library(const TDataModule_Library&) = delete;
    TDataModule_Library& operator=(const TDataModule_Library&) = delete;

    session::TsiLangDispatcher siLangDispatcher_Main;
    data::Database Database1;
    session::TcxLocalizer cxLocalizer;

    // Creation step: loads "traducaodevexpress.ini" from the host executable's folder
    // when it exists.
    void DataModuleCreate(void* Sender);
    // Prepares a connection that Database1 opened by itself: the application role, the
    // national-language settings, the company of DEFAULT COMPANY.
    void Database1AfterConnect(data::Database& Sender);
    // Makes `codigo_empresa` the current company of the database session.
    void SetEmpresa(double codigo_empresa);

    // The folder of the process's executable (the host, not the library).
    static std::filesystem::path HostExecutableFolder();

private:
    // Reads the installation settings when Database1 is about to connect by itself.
    void Database1BeforeConnect(data::Database& Sender);

    std::string rolePassword_;
};

// The module's single instance, created when the library loads.
extern TDataModule_Library* DataModule_Library;
