#include "console/AbreConsole.h"

#include "console/U_ConsoleIntegracao.h"
#include "engine/scope_exit.h"
#include "platform/ui/dialogs.h"
#include "session/U_KERAN.h"

namespace console {

std::function<data::DateTime()> RelogioLocal = [] { return data::now(); };

bool RelogiosCompativeis(data::DateTime servidor, data::DateTime local) {
    return !(servidor - 0.125 > local || servidor + 0.125 < local);
}

} // namespace console

void AbreConsoleIntegracao(bool modal) {
    // 1. The console, owned by the application object.
    auto* console = new TF_ConsoleIntegracao();
    ui::Application::Instance().Own(console);
    F_ConsoleIntegracao = console;

    if (!modal) {
        // 4. Modeless: the clock comparison does not apply.
        console->Show();
        return;
    }

    // 3. Modal: released before returning, whatever happened.
    auto libera = kdb::ScopeExit([console] { console->Release(); });

    // 2. Both clocks.
    const data::DateTime servidor = DataHoraServidor();
    const data::DateTime local = console::RelogioLocal();
    if (!console::RelogiosCompativeis(servidor, local)) {
        ui::Dialogs::Warning("Data/hora do servidor é muito diferente do computador local.");
        return;
    }
    console->ShowModal();
}
