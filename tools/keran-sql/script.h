// How the shell shows values and writes CSV; it reads scripts with kdb::ScriptSplitter
// (engine/script.h).
#pragma once

#include "engine/kdb.h"
#include "engine/script.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kdb::shell {

// Text of a value as the shell prints it: dates as YYYY-MM-DD HH24:MI:SS, numbers
// in their shortest form, NULL as nothing.
std::string displayValue(const Value& value);

// Columns the text takes on a terminal: one per code point, so accented
// names line up with plain ones.
std::size_t displayWidth(std::string_view text);

// Writes one field of a CSV record (RFC 4180 quoting).
std::string csvField(const std::string& text);

} // namespace kdb::shell
