/*
 * Turns the raw reply text of one request into a TResultado. It trims the text, parses it as JSON,
 * reads the member "result" as success when it equals 1 and takes the member "status" as the
 * message. Any reply that cannot be read this way becomes a failure whose message is the whole
 * reply text. The situation word is chosen last, and offline mode overrides both success and
 * situation.
 */
#include "api/Resultado.h"

#include "api/TextoJson.h"

#include <charconv>

namespace {

// Private marker thrown for every unreadable shape of reply; only interpretarResposta catches it.
struct RespostaIlegivel {};

// Drops leading and trailing bytes up to the space, so control characters and line breaks go too.
std::string_view aparar(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ')
        s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ')
        s.remove_suffix(1);
    return s;
}

// The member "result" counts as 1 when it is the number 1 or a text that reads as it.
bool igualAUm(const TJsonDocumento& v) {
    if (v.is_number())
        return v.get<double>() == 1.0;
    if (v.is_boolean())
        return false;
    // A text counts only when the whole trimmed text is a number: " 1 " and "1.0" give true, "2"
    // gives false, and "1x" or "" make the reply unreadable.
    if (v.is_string()) {
        const std::string_view t = aparar(v.get_ref<const std::string&>());
        double n = 0;
        const auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
        if (t.empty() || ec != std::errc() || p != t.data() + t.size())
            throw RespostaIlegivel{};
        return n == 1.0;
    }
    throw RespostaIlegivel{}; // an object or array compares with nothing
}

std::string comoTexto(const TJsonDocumento& v) {
    if (v.is_string())
        return v.get<std::string>();
    if (v.is_number())
        return textoNumero(v.get<double>());
    if (v.is_boolean())
        return v.get<bool>() ? "true" : "false";
    throw RespostaIlegivel{};
}

} // namespace

TResultado interpretarResposta(const TResultado& entrada, tModoOperacao modo, bool resolve) {
    TResultado saida;
    saida.jsonEnvio = entrada.jsonEnvio;
    saida.jsonRetorno = entrada.jsonRetorno;
    try {
        const std::string_view texto = aparar(entrada.jsonRetorno);
        if (texto.empty())
            throw RespostaIlegivel{};
        const TJsonDocumento resposta = TJsonDocumento::parse(texto);
        if (!resposta.is_object())
            throw RespostaIlegivel{};
        const auto result = resposta.find("result");
        if (result == resposta.end())
            throw RespostaIlegivel{};
        // A null result is a failure that keeps the whole reply as its message, and "status" is
        // then not required.
        if (result->is_null()) {
            saida.result = false;
            saida.mensagemRetorno = entrada.jsonRetorno;
        } else {
            saida.result = igualAUm(*result);
            const auto status = resposta.find("status");
            if (status == resposta.end())
                throw RespostaIlegivel{};
            // A null status leaves mensagemRetorno empty even when result is not 1.
            if (!status->is_null())
                saida.mensagemRetorno = comoTexto(*status);
        }
    } catch (const RespostaIlegivel&) {
        saida.result = false;
        saida.mensagemRetorno = entrada.jsonRetorno;
    } catch (const TJsonDocumento::exception&) {
        saida.result = false;
        saida.mensagemRetorno = entrada.jsonRetorno;
    }

    if (saida.result)
        saida.situacaoIntegracao = resolve ? sitResolvido : sitExecutada;
    else
        saida.situacaoIntegracao = sitFalha;
    // Offline, no reply was fetched, so the empty reply text fails above and is turned into
    // success here.
    if (modo == toffline) {
        saida.result = true;
        saida.situacaoIntegracao = sitOffline;
    }
    return saida;
}
