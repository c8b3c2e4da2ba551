// The text form of the JSON documents the cloud API client sends and logs: indented by
// two spaces per level, CR LF line breaks, no blanks around the colon, slashes and
// control characters escaped, numbers in shortest form with up to 15 significant
// digits. The request body and the logged document are this same text.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>

using TJsonDocumento = nlohmann::ordered_json;

std::string gerarTextoJson(const TJsonDocumento& documento);

// A number as the documents write it: "123", "12.5", "0.333333333333333".
std::string textoNumero(double valor);

// A number given by its exact decimal digits ("12345678901234567890",
// "1234567890.123456789"), written as those digits: an integer of 64 bits is a JSON
// integer, any other a binary value of subtype subtipoNumeroExato that only this
// writer reads. Text that is no plain decimal number is a JSON null.
inline constexpr std::uint8_t subtipoNumeroExato = 'N';
TJsonDocumento numeroExato(std::string_view digitos);
