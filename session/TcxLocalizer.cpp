/*
 * Reads the translation file into one text map per section, kept in file order beside the section
 * names, and looks texts up in the map at LanguageIndex.
 */
#include "session/TcxLocalizer.h"

#include <fstream>
#include <stdexcept>

namespace session {

void TcxLocalizer::LoadFromFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error("Cannot read the translation file " + file.string());
    // Earlier contents are dropped before reading, so a load replaces every language.
    names_.clear();
    texts_.clear();
    std::string line;
    while (std::getline(in, line)) {
        // Stripped by hand because binary mode keeps the carriage return of CRLF lines.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() >= 3 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) // UTF-8 mark
            line.erase(0, 3);
        if (line.empty() || line[0] == ';')
            continue;
        if (line.front() == '[' && line.back() == ']') {
            names_.push_back(line.substr(1, line.size() - 2));
            texts_.emplace_back();
            continue;
        }
        const std::size_t eq = line.find('=');
        // Lines without '=' and lines before the first section are ignored; a value keeps any
        // later '=', and a repeated key keeps its last value.
        if (eq == std::string::npos || texts_.empty())
            continue;
        texts_.back()[line.substr(0, eq)] = line.substr(eq + 1);
    }
    // bad() tells a read failure apart from the normal end of the file.
    if (in.bad())
        throw std::runtime_error("Cannot read the translation file " + file.string());
}

std::string TcxLocalizer::Translate(const std::string& id, const std::string& fallback) const {
    // Example: with [Portuguese] followed by [Spanish], index 1 reads Spanish; a negative or too
    // large index gives the fallback.
    if (!Active || LanguageIndex < 0 || LanguageIndex >= static_cast<int>(texts_.size()))
        return fallback;
    const auto& texts = texts_[static_cast<std::size_t>(LanguageIndex)];
    auto it = texts.find(id);
    return it == texts.end() ? fallback : it->second;
}

} // namespace session
