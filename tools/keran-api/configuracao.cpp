/*
 * Loads an INI-style file into a map of sections, each holding NAME to VALUE pairs, after refusing
 * any file whose mode grants group or other users read or write access. Callers then fetch text
 * with valor or bounded integers with inteiro, both falling back to a default when the entry is
 * absent. caminhoConfiguracao picks the path from an explicit option or the KERAN_CONFIG variable.
 */
#include "tools/keran-api/configuracao.h"

#include <sys/stat.h>

#include <charconv>
#include <cstdlib>
#include <fstream>

namespace keranapi {

namespace {

// Strips spaces, tabs and CR from both ends, so CRLF files parse like LF ones. A blank or
// all-whitespace line becomes "".
std::string aparar(const std::string& s) {
    const auto a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos)
        return {};
    const auto b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

} // namespace

Configuracao Configuracao::ler(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        throw std::runtime_error("cannot read the configuration " + path);
    // Mode 0640 is refused here because S_IRGRP is set; only the owner bits may be non-zero among
    // read and write.
    if (st.st_mode & (S_IRGRP | S_IROTH | S_IWGRP | S_IWOTH))
        throw std::runtime_error("the configuration " + path + " may be read by other users; make it mode 0600");
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error("cannot read the configuration " + path);
    Configuracao c;
    std::string secao, linha;
    while (std::getline(in, linha)) {
        linha = aparar(linha);
        if (linha.empty() || linha[0] == '#' || linha[0] == ';')
            continue;
        // "[ db ]" becomes section "db". Pairs that appear before any header are stored under the
        // section "".
        if (linha.front() == '[' && linha.back() == ']') {
            secao = aparar(linha.substr(1, linha.size() - 2));
            continue;
        }
        // Splits at the first '=', so "a = b = c" stores key "a" with value "b = c". Lines without
        // '=' are ignored, and a repeated key keeps the last value.
        const auto eq = linha.find('=');
        if (eq != std::string::npos)
            c.secoes_[secao][aparar(linha.substr(0, eq))] = aparar(linha.substr(eq + 1));
    }
    return c;
}

std::string Configuracao::valor(const std::string& secao, const std::string& nome, const std::string& padrao) const {
    const auto s = secoes_.find(secao);
    if (s == secoes_.end())
        return padrao;
    const auto v = s->second.find(nome);
    return v == s->second.end() ? padrao : v->second;
}

long long Configuracao::inteiro(const std::string& secao, const std::string& nome, long long padrao,
                                long long minimo, long long maximo) const {
    const std::string texto = valor(secao, nome);
    // An entry that is present but empty is treated like a missing one and yields padrao.
    if (texto.empty())
        return padrao;
    long long v = 0;
    const auto [p, ec] = std::from_chars(texto.data(), texto.data() + texto.size(), v);
    // Text like "12abc" is rejected because parsing must consume the whole string. "+5" also
    // fails, since from_chars accepts no plus sign.
    if (ec != std::errc() || p != texto.data() + texto.size() || v < minimo || v > maximo)
        throw std::runtime_error("[" + secao + "] " + nome + " must be a whole number from " +
                                 std::to_string(minimo) + " to " + std::to_string(maximo));
    return v;
}

std::string caminhoConfiguracao(const std::string& opcao) {
    if (!opcao.empty())
        return opcao;
    const char* env = std::getenv("KERAN_CONFIG");
    return env ? env : "";
}

} // namespace keranapi
