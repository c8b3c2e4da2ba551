// The shared library's load step.
#include "host/Startup.h"

namespace {

__attribute__((constructor)) void loadLibrary() {
    host::LoadSequence();
}

} // namespace
