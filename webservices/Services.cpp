/*
 * Runs each unit's registration step at most once per process, pairing the steps with Units by
 * position.
 */
#include "webservices/Services.h"

#include "platform/soap/registry.h"

namespace webservices {

void RegisterServices() {
    using Step = void (*)();
    static constexpr Step steps[] = {
        RegisterWS_CEP,
        RegisterWSIntegracaoRavex,
        RegisterWSIntegracaoSafeTrace,
        RegisterWSCargas,
        RegisterWSNFe,
        RegisterWSCTe,
        RegisterWSMDFe,
        RegisterInvoiceCareServices1,
        RegisterU_RoterizacaoVisilogWS,
        RegisterWS_PamCard,
        RegisterU_AverbacaoSeguroATM,
        RegisterWS_MDE,
    };
    // Keeps the steps and Units the same length. Their order must also match, because step i is
    // skipped when Units[i] is already registered.
    static_assert(std::size(steps) == std::size(Units));
    for (std::size_t i = 0; i < std::size(steps); ++i)
        if (!soap::InvRegistry().hasUnit(Units[i]))
            steps[i]();
}

} // namespace webservices
