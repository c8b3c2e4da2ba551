// The SOAP layer's reading of a reply: any bytes must give a result or a soap::Error,
// never another exception or a sanitizer report. The first byte picks the operation, so
// RPC/encoded arrays with references, document/literal contracts and variants are read.
#include "platform/soap/message.h"
#include "webservices/Services.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    struct Target {
        const char* service;
        const char* operation;
    };
    static constexpr Target targets[] = {
        {"ISDMCep", "ConsultaCep"},          {"ISDM", "AS_GetRecords"},
        {"WSTransacional", "execute"},       {"VisiLog_Rotas_PRO_WSSoap", "getRotas"},
        {"ISDM", "ConsultaNotasDestinadas"}, {"ISDM", "XmlArmazenado"},
    };
    webservices::RegisterServices();
    if (size == 0)
        return 0;
    const Target& target = targets[data[0] % std::size(targets)];
    const soap::InterfaceInfo& service = *soap::InvRegistry().find(target.service);
    const std::string_view reply(reinterpret_cast<const char*>(data + 1), size - 1);
    try {
        soap::ReadReply(service, *service.operation(target.operation), reply);
    } catch (const soap::Error&) {
        // Faults and replies that are not the expected XML are reported this way.
    }
    return 0;
}
