// The shared library's load step. It must never throw: an exception here would end
// the host's process, so a failed load is kept and reported by DBSync.
#include "host/Startup.h"

namespace {

__attribute__((constructor)) void loadLibrary() {
    host::LoadLibrary();
}

} // namespace
