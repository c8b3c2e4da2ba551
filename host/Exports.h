// The three functions the host calls, with C linkage. Errors are not caught here: they
// reach the host.
#pragma once

#include "engine/kdb_c.h"

extern "C" {

// Adopts the host's open database session and its hand-over parameters and language.
// The first and third arguments are not used.
void DBSync(void* unused1, kdb_session* DatabaseHandle, void* unused3);

// Opens the integration console, modal when `Modal` is not 0.
void Ex_F_ConsoleIntegracao(void* unused, unsigned char Modal);

// Releases the library's process-wide objects; called once before unloading.
void LibExit(void);
}
