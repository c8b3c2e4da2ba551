// Opening the integration console on behalf of the host: the console is created and
// becomes F_ConsoleIntegracao; a modal console is shown only when the server's clock
// and the local clock are at most 3 hours apart, and is released before returning; a
// modeless one stays open, owned by the library's application object.
#pragma once

#include "platform/data/variant.h"

#include <functional>

namespace console {

// Whether the server's and the local date-times are at most 3 hours (0.125 day) apart;
// exactly 3 hours is still accepted.
bool RelogiosCompativeis(data::DateTime servidor, data::DateTime local);

// The local computer's clock; replaceable so the check can be run at a chosen time.
extern std::function<data::DateTime()> RelogioLocal;

} // namespace console

void AbreConsoleIntegracao(bool modal);
