// The library's process-wide objects: created by the load sequence, released by LibExit.
#pragma once

namespace host {

// The load sequence: creates the process-wide objects in their order and sets the
// process's short date format. Runs once, when the library is loaded.
void LoadSequence();

// Releases the process-wide objects in creation order, each reference cleared before
// its object is destroyed.
void ReleaseProcessWideObjects();

} // namespace host
