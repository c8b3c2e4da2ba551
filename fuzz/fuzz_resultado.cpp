// The cloud client's reading of a server reply: any text must give a result, never
// an exception or a sanitizer report.
#include "api/Resultado.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TResultado entrada;
    entrada.jsonEnvio = "{\"id\":1}";
    entrada.jsonRetorno.assign(reinterpret_cast<const char*>(data), size);
    for (const tModoOperacao modo : {tonline, toffline}) {
        for (const bool resolve : {false, true}) {
            const TResultado saida = interpretarResposta(entrada, modo, resolve);
            // Whatever the reply, the texts sent and received are kept as they were.
            if (saida.jsonEnvio != entrada.jsonEnvio || saida.jsonRetorno != entrada.jsonRetorno)
                std::abort();
        }
    }
    return 0;
}
