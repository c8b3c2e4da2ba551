#include "host/Exports.h"

#include "console/AbreConsole.h"
#include "errors/U_Erro.h"
#include "host/Startup.h"
#include "platform/data/error.h"
#include "platform/ui/application.h"
#include "session/U_Datamodule_Library.h"
#include "session/U_KERAN.h"

#include <cctype>
#include <charconv>
#include <string>

namespace {

int strToIntDef(const std::string& text, int fallback) {
    std::size_t b = 0, e = text.size();
    while (b < e && std::isspace(static_cast<unsigned char>(text[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1])))
        --e;
    int value = 0;
    const char* first = text.data() + b;
    if (b < e && text[b] == '+')
        ++first;
    const auto [ptr, ec] = std::from_chars(first, text.data() + e, value);
    if (ec != std::errc() || ptr != text.data() + e || first == text.data() + e)
        return fallback;
    return value;
}

} // namespace

extern "C" void DBSync(void* /*unused1*/, kdb_session* DatabaseHandle, void* /*unused3*/) {
    // A library whose load failed reports it here, to the first call the host makes.
    host::RequireLoaded();
    if (!DatabaseHandle)
        throw data::Error("DBSync: no database handle was given");
    // 1. The application's window handle.
    ui::Application& application = ui::Application::Instance();
    application.Handle();
    // 2. Uncaught errors of the library's windows go to the error dialog.
    application.SetExceptionHandler(&TranslateException);
    TDataModule_Library& dm = *DataModule_Library;
    // 3. Close the data sets and the connection.
    dm.Database1.CloseDataSets();
    dm.Database1.Close();
    // 4. Ride on the host's session (no after-connect steps).
    dm.Database1.SetHandle(DatabaseHandle);
    // 5. The host's connection parameters; their rows are consumed.
    const std::string parametros = LeParametrosSessao();
    // 6. Detach; the host's connection stays open.
    dm.Database1.SetHandle(nullptr);
    // 7. The host's parameters replace the whole list.
    dm.Database1.Params().SetText(parametros);
    // 8. Adopt the handle again.
    dm.Database1.SetHandle(DatabaseHandle);
    // 9. The language of the host's session, Portuguese when absent or not a number.
    dm.siLangDispatcher_Main.SetActiveLanguage(strToIntDef(dm.Database1.Params().Values("LANGUAGE"), 1));
}

extern "C" void Ex_F_ConsoleIntegracao(void* /*unused*/, unsigned char Modal) {
    host::RequireLoaded();
    AbreConsoleIntegracao(Modal != 0);
}

extern "C" void LibExit(void) {
    host::ReleaseProcessWideObjects();
}
