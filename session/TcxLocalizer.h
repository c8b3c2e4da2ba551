// Texts of the form toolkit's own captions, from the optional translation file
// "traducaodevexpress.ini" beside the host executable. The file is an INI file with one
// section per language, in any order, holding one line per text:
//
//   [Portuguese]
//   sdxGridNoDataInfo=<Nenhum dado para exibir>
//   [Spanish]
//   sdxGridNoDataInfo=<No hay datos para mostrar>
//
// Lines starting with ";" are comments. The localizer uses the language selected by
// index (counting sections from 0); a text it does not hold keeps the toolkit's own.
// The toolkit asks it for the buttons of message boxes: ButtonYes, ButtonNo, ButtonOK
// and ButtonCancel.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace session {

class TcxLocalizer {
public:
    // Throws std::runtime_error when the file exists but cannot be read.
    void LoadFromFile(const std::filesystem::path& file);
    int LanguageIndex = 0;
    bool Active = false;
    const std::vector<std::string>& Languages() const { return names_; }
    // The translated text of `id`, or `fallback` when inactive or not translated.
    std::string Translate(const std::string& id, const std::string& fallback) const;

private:
    std::vector<std::string> names_;
    std::vector<std::map<std::string, std::string>> texts_;
};

} // namespace session
