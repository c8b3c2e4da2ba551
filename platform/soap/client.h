// The generic client: calls any registered operation at a given address. The request is
// built from the registrations, sent by POST with the interface's charset and SOAP
// action, and the reply read into the registered result type.
#pragma once

#include "platform/soap/message.h"

#include <chrono>
#include <string>
#include <string_view>

namespace soap {

class Client {
public:
    explicit Client(std::string url) : url_(std::move(url)) {}

    // Longest wait for the next bytes of the reply; running out of it is an error.
    void setTimeout(std::chrono::milliseconds timeout) { timeout_ = timeout; }

    // The interface and operation are looked up first and the request built before
    // anything is sent, so an unknown name or a wrong argument sends nothing. Raises Fault
    // for a SOAP fault and Error for an HTTP error, a transport failure, a time-out or a
    // reply that is not the expected XML.
    CallResult call(std::string_view interfaceName, std::string_view operation, const Arguments& arguments);

    // Finds a registered operation or raises Error naming what is missing.
    static const OperationInfo& require(const InterfaceInfo*& service, std::string_view interfaceName,
                                        std::string_view operation);

private:
    std::string url_;
    std::chrono::milliseconds timeout_{120000};
};

} // namespace soap
