// The audit trail of operator actions: one row per action that changes something,
// written through the database's audit package (the only way to add a row; nobody may
// change or delete one). A row written inside an open transaction commits or rolls
// back with it; a failure's row is written after the failed work was rolled back.
#pragma once

#include "platform/data/error.h"
#include "platform/data/variant.h"

#include <exception>

#include <string>

namespace auditoria {

// Action names as the audit window lists them.
inline constexpr const char* kGravarRecurso = "Gravar recurso";
inline constexpr const char* kExcluirRecurso = "Excluir recurso";
inline constexpr const char* kRestaurarJob = "Restaurar job";
inline constexpr const char* kExecutar = "Executar agora";
inline constexpr const char* kCargaInicial = "Carga inicial";
inline constexpr const char* kReexecutar = "Reexecutar integrações";
inline constexpr const char* kKeranApi = "keran-api";

struct Acao {
    std::string acao;
    data::Variant idRecurso; // null when the action concerns no one resource
    std::string recurso;
    std::string detalhe;
};

// Adds the row on "Data_Base". Errors propagate: an action whose audit row cannot be
// written does not count as done.
void Registra(const Acao& acao, bool sucesso);

// Adds a failure's row and swallows any error of its own, so the failure being
// reported is the one the user sees.
void RegistraFalha(const Acao& acao, const std::string& erro) noexcept;

// Runs `acao`; when it fails (a silent abort is no failure), the failure's audit row
// is written before the error goes on to the user.
template <typename Fn> void RegistraSeFalhar(const Acao& registro, Fn acao) {
    try {
        acao();
    } catch (const data::Abort&) {
        throw;
    } catch (const std::exception& e) {
        RegistraFalha(registro, e.what());
        throw;
    }
}

} // namespace auditoria
