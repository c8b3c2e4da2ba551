/*
 * Accepts only text that starts with { or [ and that nlohmann::json accepts, then re-indents it
 * character by character. Inside strings every character is copied, escapes with the character
 * they escape; outside, whitespace is dropped and brackets and commas decide the line breaks and
 * levels. {"a":[]} becomes three lines: {, then two blanks and "a": [], then }.
 */
#include "log/TextoJson.h"

#include <nlohmann/json.hpp>

namespace logviewer {

std::optional<std::string> IndentaJson(const std::string& texto) {
    const auto inicio = texto.find_first_not_of(" \t\r\n");
    // Valid JSON that is a bare number or string, like 42, is not indented.
    if (inicio == std::string::npos || (texto[inicio] != '{' && texto[inicio] != '['))
        return std::nullopt;
    if (!nlohmann::json::accept(texto))
        return std::nullopt;

    // The text is valid JSON, so a walk that knows only strings and brackets re-indents it.
    std::string out;
    out.reserve(texto.size() * 2);
    int nivel = 0;
    auto quebra = [&] {
        out += '\n';
        out.append(static_cast<std::size_t>(nivel) * 2, ' ');
    };
    bool emTexto = false;
    for (std::size_t i = inicio; i < texto.size(); ++i) {
        const char c = texto[i];
        if (emTexto) {
            out += c;
            // The escaped character is copied with its backslash, so the quote in "a\"b" does not
            // end the string.
            if (c == '\\' && i + 1 < texto.size())
                out += texto[++i];
            else if (c == '"')
                emTexto = false;
            continue;
        }
        switch (c) {
        // Whitespace outside strings is dropped; only the breaks written here lay the text out.
        case ' ':
        case '\t':
        case '\r':
        case '\n':
            break;
        case '"':
            emTexto = true;
            out += c;
            break;
        case '{':
        case '[': {
            out += c;
            // An empty object or array stays on its line.
            const auto proximo = texto.find_first_not_of(" \t\r\n", i + 1);
            // In valid JSON a closing bracket always follows an opening one, so a non-blank
            // character is always found.
            if (texto[proximo] == '}' || texto[proximo] == ']') {
                out += texto[proximo];
                i = proximo;
                break;
            }
            ++nivel;
            quebra();
            break;
        }
        case '}':
        case ']':
            --nivel;
            quebra();
            out += c;
            break;
        case ',':
            out += c;
            quebra();
            break;
        case ':':
            out += ": ";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace logviewer
