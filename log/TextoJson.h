// How the memo windows show a document: a JSON object or array indented, anything else
// as it is.
#pragma once

#include <optional>
#include <string>

namespace logviewer {

// The JSON object or array in `texto`, indented by two blanks per level, with every
// value written exactly as it came (numbers keep their digits, members their order);
// nothing when the text is not one JSON object or array.
std::optional<std::string> IndentaJson(const std::string& texto);

} // namespace logviewer
