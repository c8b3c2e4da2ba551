/*
 * Picks a dialect's printer, writes the text of a stored-function call the storage makes back into
 * the engine, and derives an unaliased column's default name.
 */
#include "engine/sql/printer.h"

#include "engine/sql/emit.h"

namespace kdb::sql {

// Any dialect other than PostgreSQL gets the SQLite printer.
const Printer& printerFor(backend::Dialect dialect) {
    return dialect == backend::Dialect::Postgres ? postgresPrinter() : sqlitePrinter();
}

std::string Printer::storedFunctionCall(const std::string& dotted,
                                        const std::vector<std::string>& arguments) const {
    std::string out = "kdb_call(" + quoteLiteral(dotted);
    for (const auto& a : arguments)
        out += ", " + a;
    return out + ")";
}

std::string expressionName(const std::string& text, bool wholeCharacters) {
    std::string out;
    char quote = 0;
    for (char c : text) {
        // Inside quotes every byte, blanks and case included, is copied until the same quote mark
        // closes.
        if (quote) {
            out += c;
            if (c == quote)
                quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
            out += c;
        } else if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
            out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        }
    }
    if (out.size() <= 30)
        return out;
    std::size_t end = 30;
    // A byte 10xxxxxx continues a UTF-8 character, so the cut moves back to a character's start; a
    // two-byte character at bytes 29-30 leaves 29 bytes.
    while (wholeCharacters && end > 0 && (static_cast<unsigned char>(out[end]) & 0xC0) == 0x80)
        --end;
    return out.substr(0, end);
}

} // namespace kdb::sql
