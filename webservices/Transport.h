// What the four transport-management units (loads, invoices, transport documents and
// manifests) share in their tables. Each unit still registers its own copy of every type.
#pragma once

#include "webservices/Tables.h"

namespace webservices::transport {

// An operation known by name only: its parameters and result type come from the
// provider's service description.
constexpr OperationDecl ByName(std::string_view name) {
    return {name, {}, t::FromProvider, false};
}

// Contracts every transport unit declares, with the members they are known by; the
// members' types come from the provider's schema.
inline constexpr PropertyDecl Certificado[] = {
    {"CertificadoAtivo", t::FromProvider}, {"DataFim", t::FromProvider}, {"DataInicio", t::FromProvider}};
inline constexpr PropertyDecl Proprietario[] = {
    {"CIOT", t::FromProvider},
    {"FornecedorValePedagio", t::FromProvider},
    {"NumeroCompraValePedagio", t::FromProvider},
    {"ResponsavelValePedagio", t::FromProvider},
    {"TipoTACVeiculo", t::FromProvider},
    {"TransportadorTerceiro", t::FromProvider},
    {"ValorValePedagio", t::FromProvider},
};

} // namespace webservices::transport
