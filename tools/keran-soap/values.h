// Values of keran-soap's command line and output: text converted by its registered
// type, and results written as JSON.
#pragma once

#include "platform/soap/value.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace keransoap {

using Json = nlohmann::ordered_json;

// A command-line value as the registered type takes it: numbers, booleans ("true",
// "false", "1", "0"), decimals, dates ("YYYY-MM-DD" or "YYYY-MM-DDTHH:MM:SS"), bytes as
// given; a class or array as JSON text. Raises soap::Error when the text does not fit.
soap::Value FromText(std::string_view unit, soap::TypeRef type, const std::string& text);

// A value as JSON: objects with their written members in order, arrays, date-times and
// decimals as their XML text (no digit lost), bytes as base64.
Json ToJson(const soap::Value& value);

} // namespace keransoap
