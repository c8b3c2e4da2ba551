// The outcome of one operation of the cloud API client, and the reading of a server
// reply into it.
#pragma once

#include <stdexcept>
#include <string>

struct TResultado {
    bool result = false;
    std::string jsonEnvio;
    std::string jsonRetorno;
    std::string mensagemRetorno;
    std::string situacaoIntegracao;

    bool operator==(const TResultado&) const = default;
};

enum tOperacao { tInsere, tDelete };
enum tModoOperacao { tonline, toffline };

inline constexpr const char* sitExecutada = "Executada";
inline constexpr const char* sitResolvido = "Resolvido";
inline constexpr const char* sitFalha = "Falha na Execução";
inline constexpr const char* sitOffline = "Offline";

// The error the client raises: a missing resource, an unreadable port, a rejected
// document (its message is the server's), a missing integration order.
class ERudeveviZav : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Fills `result` and `mensagemRetorno` from the reply text of `entrada` and sets the
// situation word: "Executada" (or "Resolvido" while resolving) when the reply's result
// is 1 and it carries a status, "Falha na Execução" otherwise, "Offline" (and success)
// whenever the mode is offline.
TResultado interpretarResposta(const TResultado& entrada, tModoOperacao modo, bool resolve);
