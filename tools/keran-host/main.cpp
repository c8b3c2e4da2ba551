// keran-host: plays the ERP that loads the integration library. It opens the database,
// signs a user in, writes the hand-over rows the library reads, loads the library and
// calls its exports in the order the ERP does: DBSync, Ex_F_ConsoleIntegracao, LibExit.
//
//   keran-host --config F --user NAME [--language N] [--company N] [--modeless]
//              [--library PATH] [--close-after MS]
//   keran-host --config F --user NAME --browse SCHEMA.TABLE [--close-after MS]
//
// --browse opens, instead of the library's console, the host's own browse window over
// one table on the same session: a person can sort, reload, filter and print any table.
// A table that cannot be read prints the database's error and ends with status 1.
//
// Like the ERP, it runs the user-interface message loop while a modeless console is
// open. --close-after closes every window of the session after MS milliseconds, for
// scripted runs without a person at the screen.
//
// The configuration file (or KERAN_CONFIG) gives [database] path and the user's
// password in [user:NAME]; it is refused when others may read it.
//
// A session whose server connection was lost (ORA-03113) ends the host with status 1,
// once the library is released; the server has rolled back whatever was not committed.
#include "engine/kdb.h"
#include "engine/kdb_c.h"
#include "engine/scope_exit.h"
#include "platform/config/config.h"
#include "platform/data/database.h"
#include "platform/ui/application.h"
#include "tools/common/configured_database.h"
#include "tools/keran-host/browse_window.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cctype>
#include <cstdlib>
#include <dlfcn.h>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <unistd.h>

#ifndef KERAN_DEFAULT_LIBRARY
#define KERAN_DEFAULT_LIBRARY "libkeran_integracao.so"
#endif

namespace {

using DBSyncFn = void (*)(void*, kdb_session*, void*);
using ConsoleFn = void (*)(void*, unsigned char);
using LibExitFn = void (*)();

struct Options {
    std::string config;
    std::string user;
    std::string language = "1";
    std::string company = "1";
    bool modeless = false;
    std::string library;
    int closeAfterMs = 0;
    std::string browse; // SCHEMA.TABLE
};

int usage(const char* message = nullptr) {
    if (message)
        std::cerr << "keran-host: " << message << "\n";
    std::cerr << "usage: keran-host --config FILE --user NAME [--language N] [--company N] [--modeless] "
                 "[--library PATH] [--close-after MS]\n"
                 "       keran-host --config FILE --user NAME --browse SCHEMA.TABLE [--close-after MS]\n";
    return 2;
}

bool hasVisibleWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            return true;
    return false;
}

bool isNumber(const std::string& s) {
    if (s.empty())
        return false;
    for (std::size_t i = 0; i < s.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(s[i])) && !(i == 0 && s[i] == '-'))
            return false;
    return s != "-";
}

std::string defaultLibrary() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const std::filesystem::path beside = exe.parent_path() / "libkeran_integracao.so";
        if (std::filesystem::exists(beside))
            return beside.string();
    }
    return KERAN_DEFAULT_LIBRARY;
}

// The error when the session's server connection is gone, or "" while it works. Asked
// once the library is released, so no query of its windows is open any more.
std::string connectionLostError(kdb::Session& session) {
    try {
        session.execute("select 1 from dual");
    } catch (const std::exception& e) {
        if (tools::connectionLost(e))
            return e.what();
    }
    return {};
}

// The hand-over rows: one per connection parameter, in the order of n_value.
void writeHandOver(kdb::Session& session, const Options& o, const std::string& databasePath) {
    session.execute("delete keran.keran_session where name like '*BDE*%'");
    const std::pair<const char*, std::string> rows[] = {
        {"*BDE*SERVER NAME", databasePath},
        {"*BDE*USER NAME", session.user()},
        {"*BDE*LANGUAGE", o.language},
        {"*BDE*DEFAULT COMPANY", o.company},
    };
    int n = 0;
    for (const auto& [name, value] : rows)
        session.execute(
            "insert into keran.keran_session (name, c_value, n_value) values (:name, :c_value, :n_value)",
            {{"name", kdb::Value(name)}, {"c_value", kdb::Value(value)}, {"n_value", kdb::Value(++n)}});
}

// The browse window on the session; the library is not loaded.
int browse(kdb_session* session, const Options& o) {
    ui::Application& app = ui::Application::Instance();
    data::Database database("Data_Base");
    database.SetHandle(session);
    kdb::ScopeExit detach([&database] { database.SetHandle(nullptr); });
    try {
        CheckTableReadable(o.browse);
    } catch (const std::exception& e) {
        std::cerr << "keran-host: " << e.what() << "\n";
        return 1;
    }
    if (o.closeAfterMs > 0)
        QTimer::singleShot(o.closeAfterMs, QApplication::instance(), [] { QApplication::closeAllWindows(); });
    auto* window = ui::CreateForm<BrowseWindow>(o.browse);
    app.Own(window);
    kdb::ScopeExit closeWindow([&app, window] { app.Release(window); });
    window->ShowModal();
    std::cout << "keran-host: " << o.user << " closed the browse window of " << o.browse << "\n";
    return 0;
}

int run(const Options& o) {
    const config::Config config = config::Config::load(o.config);
    const std::string location = tools::databaseLocation(config);
    if (location.empty())
        throw std::runtime_error("the configuration file has no [database] path");
    const std::optional<std::string> password = config.userPassword(o.user);
    if (!password)
        throw std::runtime_error("the configuration file has no password for user " + o.user);

    kdb_database* db = kdb_open(location.c_str());
    if (!db)
        throw std::runtime_error(std::string("cannot open the database: ") + kdb_last_error());
    kdb_session* session = kdb_connect(db, o.user.c_str(), password->c_str());
    if (!session) {
        const std::string error = kdb_last_error();
        kdb_close(db);
        throw std::runtime_error("cannot sign in as " + o.user + ": " + error);
    }
    struct Cleanup {
        kdb_database* db;
        kdb_session* session;
        void* library = nullptr;
        ~Cleanup() {
            if (library)
                dlclose(library);
            kdb_disconnect(session);
            kdb_close(db);
        }
    } cleanup{db, session};

    // The ERP's sessions hold the application role; the library's statements need it.
    const std::string rolePassword = config.rolePassword().value_or("");
    if (!rolePassword.empty()) {
        for (char c : rolePassword)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '$' && c != '#')
                throw std::runtime_error(
                    "the role password setting may hold only letters, digits, '_', '$' and '#'");
        kdb_session_cpp(session)->execute("SET ROLE KERAN_USER IDENTIFIED BY " + rolePassword);
    }
    if (!o.browse.empty())
        return browse(session, o);
    writeHandOver(*kdb_session_cpp(session), o, location);

    const std::string libraryPath = o.library.empty() ? defaultLibrary() : o.library;
    cleanup.library = dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!cleanup.library) {
        const char* error = dlerror();
        std::cerr << "keran-host: cannot load the library " << libraryPath << ": "
                  << (error ? error : "unknown error") << "\n";
        return 3;
    }
    auto dbSync = reinterpret_cast<DBSyncFn>(dlsym(cleanup.library, "DBSync"));
    auto console = reinterpret_cast<ConsoleFn>(dlsym(cleanup.library, "Ex_F_ConsoleIntegracao"));
    auto libExit = reinterpret_cast<LibExitFn>(dlsym(cleanup.library, "LibExit"));
    for (const auto& [name, fn] : {std::pair<const char*, void*>{"DBSync", reinterpret_cast<void*>(dbSync)},
                                   {"Ex_F_ConsoleIntegracao", reinterpret_cast<void*>(console)},
                                   {"LibExit", reinterpret_cast<void*>(libExit)}})
        if (!fn) {
            std::cerr << "keran-host: the library " << libraryPath << " does not export " << name << "\n";
            return 3;
        }

    // An error escaping an export is reported here, while the library that threw it is
    // still loaded; the library is released all the same.
    // The library made the process's Qt application when it was loaded.
    if (o.closeAfterMs > 0 && QApplication::instance())
        QTimer::singleShot(o.closeAfterMs, QApplication::instance(), [] { QApplication::closeAllWindows(); });
    try {
        dbSync(nullptr, session, nullptr);
        console(nullptr, o.modeless ? 0 : 1);
        if (o.modeless && QApplication::instance() && hasVisibleWindow())
            QApplication::exec();
    } catch (const std::exception& e) {
        std::cerr << "keran-host: the library failed: " << e.what() << "\n";
        libExit();
        return 1;
    }
    libExit();
    // The console shows a statement's error and goes on; a lost server connection
    // (ORA-03113) ends the host with status 1 as it ends the other tools. The server
    // rolled the session's open transaction back, so nothing was half-committed.
    if (const std::string lost = connectionLostError(*kdb_session_cpp(session)); !lost.empty()) {
        std::cerr << "keran-host: " << lost << "\n";
        return 1;
    }
    std::cout << "keran-host: " << o.user << " synchronised and released the library\n";
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    if (const char* env = std::getenv("KERAN_CONFIG"))
        o.config = env;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc)
                return false;
            out = argv[++i];
            return true;
        };
        if (arg == "--config") {
            if (!value(o.config))
                return usage("--config needs a file");
        } else if (arg == "--user") {
            if (!value(o.user))
                return usage("--user needs a name");
        } else if (arg == "--language") {
            if (!value(o.language) || !isNumber(o.language))
                return usage("--language needs a number");
        } else if (arg == "--company") {
            if (!value(o.company) || !isNumber(o.company))
                return usage("--company needs a number");
        } else if (arg == "--modeless") {
            o.modeless = true;
        } else if (arg == "--library") {
            if (!value(o.library))
                return usage("--library needs a path");
        } else if (arg == "--close-after") {
            std::string ms;
            if (!value(ms) || !isNumber(ms) || ms[0] == '-')
                return usage("--close-after needs a number of milliseconds");
            o.closeAfterMs = std::stoi(ms);
        } else if (arg == "--browse") {
            if (!value(o.browse) || !IsTableName(o.browse))
                return usage("--browse needs a SCHEMA.TABLE name");
        } else if (arg == "-h" || arg == "--help") {
            usage();
            return 0;
        } else {
            return usage(("unknown argument " + arg).c_str());
        }
    }
    if (o.config.empty())
        return usage("no configuration file (--config or KERAN_CONFIG)");
    if (o.user.empty())
        return usage("no user (--user)");
    try {
        return run(o);
    } catch (const std::exception& e) {
        std::cerr << "keran-host: " << e.what() << "\n";
        return 1;
    }
}
