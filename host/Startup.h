// The library's process-wide objects: created by the load sequence, released by LibExit.
#pragma once

#include <string>

namespace host {

// The load sequence: registers the SOAP services, creates the process-wide objects in
// their order and sets the process's short date format. Runs once, when the library is
// loaded. When a step fails, what the earlier steps made is released and the error is
// thrown.
void LoadSequence();

// The load sequence as the library's load step runs it: nothing outside can catch an
// error there, so a failure is kept (LoadFailure) and reported by the exports.
void LoadLibrary() noexcept;

// Why the last load failed; empty when it did not.
const std::string& LoadFailure();

// Throws data::Error, naming the load failure, when the process-wide objects do not exist.
void RequireLoaded();

// Releases the process-wide objects in creation order, each reference cleared before
// its object is destroyed.
void ReleaseProcessWideObjects();

} // namespace host
