// The text form of the JSON documents the cloud API client sends and logs: indented by
// two spaces per level, CR LF line breaks, no blanks around the colon, slashes and
// control characters escaped, numbers in shortest form with up to 15 significant
// digits. The request body and the logged document are this same text.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

using TJsonDocumento = nlohmann::ordered_json;

std::string gerarTextoJson(const TJsonDocumento& documento);

// A number as the documents write it: "123", "12.5", "0.333333333333333".
std::string textoNumero(double valor);
