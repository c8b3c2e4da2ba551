/*
 * Writes a JSON document as text by a recursive walk. Each member or element of an object or array
 * goes on its own CR LF line, indented two spaces per level, with no space after the colon, and
 * empty containers stay as {} or []. Texts, floating numbers and integers each have their own
 * writer. numeroExato builds the binary value that carries exact decimal digits through
 * escreverValor unchanged, and textoNumero exposes the number form on its own.
 */
#include "api/TextoJson.h"

#include <array>
#include <charconv>
#include <cmath>
#include <system_error>
#include <vector>

namespace {

constexpr std::string_view quebra = "\r\n";

// 0: the byte stands as it is; otherwise the letter after the backslash, or 'u'.
constexpr std::array<char, 256> tabelaEscape = [] {
    std::array<char, 256> t{};
    for (int c = 0; c < 0x20; ++c)
        t[c] = 'u';
    t['\b'] = 'b';
    t['\t'] = 't';
    t['\n'] = 'n';
    t['\f'] = 'f';
    t['\r'] = 'r';
    t['"'] = '"';
    t['\\'] = '\\';
    t['/'] = '/';
    return t;
}();

void escreverTexto(std::string& out, const std::string& s) {
    out.push_back('"');
    const char* p = s.data();
    const char* const fim = p + s.size();
    // trecho starts the run not yet copied, so plain bytes are appended in blocks rather than one
    // by one.
    const char* trecho = p;
    for (; p < fim; ++p) {
        const char e = tabelaEscape[static_cast<unsigned char>(*p)];
        if (e == 0)
            continue;
        out.append(trecho, p);
        out.push_back('\\');
        out.push_back(e);
        if (e == 'u') {
            static constexpr char hex[] = "0123456789ABCDEF";
            const auto c = static_cast<unsigned char>(*p);
            out.append("00");
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0xF]);
        }
        trecho = p + 1;
    }
    out.append(trecho, fim);
    out.push_back('"');
}

void escreverNumero(std::string& out, double v) {
    char buf[40];
    char* fim;
    // NaN and infinities have no JSON form and become null.
    if (!std::isfinite(v)) {
        out.append("null");
        return;
    }
    // Whole values below 1e15 print as integers (3.0 gives "3"); the rest take 15 significant
    // digits, so 1.0/3 gives 0.333333333333333 and 1e15 gives "1e+15".
    if (v == std::trunc(v) && std::fabs(v) < 1e15) {
        // Whole numbers (ids, quantities) are the common case: plain digits.
        fim = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(v)).ptr;
    } else {
        fim = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15).ptr;
    }
    out.append(buf, fim);
}

// Integers keep every digit, past what a double holds.
template <typename Inteiro> void escreverInteiro(std::string& out, Inteiro v) {
    // 24 bytes hold a sign and the 20 digits of the widest 64-bit value.
    char buf[24];
    out.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

void recuar(std::string& out, int nivel) {
    out.append(static_cast<std::size_t>(nivel) * 2, ' ');
}

void escreverValor(std::string& out, const TJsonDocumento& v, int nivel) {
    using T = TJsonDocumento::value_t;
    switch (v.type()) {
    case T::object: {
        if (v.empty()) {
            out.append("{}");
            return;
        }
        out.push_back('{');
        bool primeiro = true;
        for (auto it = v.begin(); it != v.end(); ++it) {
            out.append(primeiro ? quebra : ",\r\n");
            primeiro = false;
            recuar(out, nivel + 1);
            escreverTexto(out, it.key());
            out.push_back(':');
            escreverValor(out, it.value(), nivel + 1);
        }
        // The closing bracket returns to the parent's indent: {"a":1} at level 0 becomes "{", then
        // two spaces and "a":1, then "}" on three lines.
        out.append(quebra);
        recuar(out, nivel);
        out.push_back('}');
        return;
    }
    case T::array: {
        if (v.empty()) {
            out.append("[]");
            return;
        }
        out.push_back('[');
        bool primeiro = true;
        for (const auto& item : v) {
            out.append(primeiro ? quebra : ",\r\n");
            primeiro = false;
            recuar(out, nivel + 1);
            escreverValor(out, item, nivel + 1);
        }
        out.append(quebra);
        recuar(out, nivel);
        out.push_back(']');
        return;
    }
    case T::string:
        escreverTexto(out, v.get_ref<const std::string&>());
        return;
    case T::number_float:
        escreverNumero(out, v.get<double>());
        return;
    case T::number_integer:
        escreverInteiro(out, v.get<std::int64_t>());
        return;
    case T::number_unsigned:
        escreverInteiro(out, v.get<std::uint64_t>());
        return;
    case T::boolean:
        out.append(v.get<bool>() ? "true" : "false");
        return;
    case T::binary: {
        const auto& b = v.get_binary();
        // Only binaries made by numeroExato are written, as their bare digits; any other binary
        // becomes null.
        if (b.has_subtype() && b.subtype() == subtipoNumeroExato) {
            out.append(b.begin(), b.end());
            return;
        }
        out.append("null");
        return;
    }
    case T::null:
    case T::discarded:
        out.append("null");
        return;
    }
}

} // namespace

std::string gerarTextoJson(const TJsonDocumento& documento) {
    std::string out;
    escreverValor(out, documento, 0);
    return out;
}

std::string textoNumero(double valor) {
    std::string out;
    escreverNumero(out, valor);
    return out;
}

TJsonDocumento numeroExato(std::string_view digitos) {
    // An optional leading minus, then only digits and at most one point, with at least one digit:
    // "-" and "1.2.3" give null.
    std::size_t i = digitos.starts_with('-') ? 1 : 0;
    bool ponto = false, algarismo = false;
    for (std::size_t k = i; k < digitos.size(); ++k) {
        if (digitos[k] == '.' && !ponto)
            ponto = true;
        else if (digitos[k] >= '0' && digitos[k] <= '9')
            algarismo = true;
        else
            return nullptr;
    }
    if (!algarismo)
        return nullptr;
    // Digits that fit 64 bits become a JSON integer; "12345678901234567890" overflows and takes
    // the binary form.
    if (!ponto) {
        std::int64_t inteiro = 0;
        auto r = std::from_chars(digitos.data(), digitos.data() + digitos.size(), inteiro);
        if (r.ec == std::errc() && r.ptr == digitos.data() + digitos.size())
            return inteiro;
    }
    // JSON wants a digit before the point.
    std::string texto(digitos);
    // "-.5" becomes "-0.5": i is the index just after any minus.
    if (texto[i] == '.')
        texto.insert(i, "0");
    return TJsonDocumento::binary(std::vector<std::uint8_t>(texto.begin(), texto.end()), subtipoNumeroExato);
}
