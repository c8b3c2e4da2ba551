// The XML namespaces the services' messages and data contracts use.
#pragma once

#include <string_view>

namespace webservices::ns {

// The namespace .NET web services take when none is set.
inline constexpr std::string_view TempUri = "http://tempuri.org/";

// WCF's arrays of primitive items and its stream bodies.
inline constexpr std::string_view SerializationArrays =
    "http://schemas.microsoft.com/2003/10/Serialization/Arrays";
inline constexpr std::string_view Message = "http://schemas.microsoft.com/Message";

// WCF data-contract namespaces of the transport-management service's CLR namespaces.
#define KERAN_DATA_CONTRACT(clr) "http://schemas.datacontract.org/2004/07/" clr
inline constexpr std::string_view SgtWebService = KERAN_DATA_CONTRACT("SGT.WebService");
inline constexpr std::string_view WebServiceCarga =
    KERAN_DATA_CONTRACT("Dominio.ObjetosDeValor.WebService.Carga");
inline constexpr std::string_view EmbarcadorNFe =
    KERAN_DATA_CONTRACT("Dominio.ObjetosDeValor.Embarcador.NFe");
inline constexpr std::string_view EmbarcadorCTe =
    KERAN_DATA_CONTRACT("Dominio.ObjetosDeValor.Embarcador.CTe");
inline constexpr std::string_view EmbarcadorEnumeradores =
    KERAN_DATA_CONTRACT("Dominio.ObjetosDeValor.Embarcador.Enumeradores");
inline constexpr std::string_view DominioEnumeradores = KERAN_DATA_CONTRACT("Dominio.Enumeradores");
#undef KERAN_DATA_CONTRACT

// The URNs of the postal-code, invoice-manifest and insurance services.
inline constexpr std::string_view AtmWebSvr = "urn:ATMWebSvr";
inline constexpr std::string_view SdmIsdm = "urn:U_SDM-ISDM";
inline constexpr std::string_view SdmIsdmCep = "urn:U_SDM-ISDMCep";
inline constexpr std::string_view Sdm = "urn:U_SDM";
inline constexpr std::string_view ActionWebService = "urn:ActionWebService";

// The three providers' own namespaces are web URIs under their domains, taken from their
// service descriptions. Until a build carries those descriptions, these stand in for
// them: reserved names that can never resolve, with the service page's path where it is
// known.
inline constexpr std::string_view PaymentCard = "http://payment-card.provider.invalid/";
inline constexpr std::string_view MeatTraceability = "http://meat-traceability.provider.invalid/";
inline constexpr std::string_view DeliveryTracking =
    "http://delivery-tracking.provider.invalid/sivirafull/Service.asmx";

// What a type's namespace is when only the provider's schema names it.
inline constexpr std::string_view FromProvider = "";

} // namespace webservices::ns
