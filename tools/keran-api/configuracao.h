// The tools' INI configuration file: sections of NAME = VALUE lines. A file that users
// other than its owner may read or write is refused, since it holds passwords.
#pragma once

#include <map>
#include <stdexcept>
#include <string>

namespace keranapi {

class Configuracao {
public:
    // Reads `path`; raises std::runtime_error for a missing, unreadable or shared file.
    static Configuracao ler(const std::string& path);

    // The value, or `padrao` when the section or name is missing.
    std::string valor(const std::string& secao, const std::string& nome, const std::string& padrao = {}) const;
    // A whole number in [minimo, maximo]; raises std::runtime_error for anything else.
    long long inteiro(const std::string& secao, const std::string& nome, long long padrao, long long minimo,
                      long long maximo) const;

private:
    std::map<std::string, std::map<std::string, std::string>> secoes_;
};

// --config FILE, else the KERAN_CONFIG variable; "" when neither is given.
std::string caminhoConfiguracao(const std::string& opcao);

} // namespace keranapi
