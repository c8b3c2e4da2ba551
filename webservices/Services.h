// The SOAP services of outside parties: twelve units, each registering its service
// interfaces and then its data contracts with the SOAP support's process-wide registries.
// The registrations are all the library does with them: they let the generic client
// (soap::Client) build and read the services' messages.
#pragma once

#include <cstddef>
#include <string_view>

namespace webservices {

// The units in the order they register at load.
inline constexpr std::string_view Units[] = {
    "WS_CEP",
    "WSIntegracaoRavex",
    "WSIntegracaoSafeTrace",
    "WSCargas",
    "WSNFe",
    "WSCTe",
    "WSMDFe",
    "InvoiceCareServices1",
    "U_RoterizacaoVisilogWS",
    "WS_PamCard",
    "U_AverbacaoSeguroATM",
    "WS_MDE",
};

inline constexpr std::size_t InterfaceCount = 14;
inline constexpr std::size_t OperationCount = 269;

// Registers every unit in load order. A unit already in the registries is skipped, so a
// second load sequence in the same process registers nothing twice.
void RegisterServices();

// One unit each, in the order above.
void RegisterWS_CEP();
void RegisterWSIntegracaoRavex();
void RegisterWSIntegracaoSafeTrace();
void RegisterWSCargas();
void RegisterWSNFe();
void RegisterWSCTe();
void RegisterWSMDFe();
void RegisterInvoiceCareServices1();
void RegisterU_RoterizacaoVisilogWS();
void RegisterWS_PamCard();
void RegisterU_AverbacaoSeguroATM();
void RegisterWS_MDE();

// The size of each unit's data contracts as the providers' schemas define them. The units
// here declare the members those schemas' telling types are known by; the rest of each
// schema is entered from the provider's service description (see README.md).
struct ContractFigures {
    std::string_view unit;
    int typeClasses;
    int elementClasses;
    int enumerations;
    int arrays;
    int optionalProperties;
    int requiredProperties;
    int classesWithOwnDestructor;
};

inline constexpr ContractFigures SchemaFigures[] = {
    {"WSCargas", 234, 234, 91, 89, 2147, 56, 147},
    {"WSNFe", 87, 87, 50, 30, 904, 0, 52},
    {"WSCTe", 119, 119, 62, 49, 1058, 0, 80},
    {"WSMDFe", 47, 47, 32, 17, 453, 0, 26},
    {"WSIntegracaoRavex", 31, 4, 0, 16, 200, 146, 26},
    {"WS_PamCard", 2, 0, 0, 1, 4, 0, 1},
    {"WS_CEP", 1, 0, 0, 1, 0, 6, 0},
    {"WS_MDE", 1, 0, 0, 1, 0, 14, 0},
    {"InvoiceCareServices1", 0, 0, 0, 0, 0, 0, 0},
};

// Across all units: array-valued properties registered with an item name, and classes and
// enumerations or arrays whose XML name differs from their own name.
inline constexpr int SchemaArrayItemNames = 230;
inline constexpr int SchemaRenamedClasses = 519;
inline constexpr int SchemaRenamedEnumsAndArrays = 22;

} // namespace webservices
