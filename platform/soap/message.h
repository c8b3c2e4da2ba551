// The XML of SOAP 1.1 calls, built and read from the registrations alone:
//  - document/literal: the operation's wrapper element in the service namespace, one
//    element per parameter, members in their class's namespace; element flags decide
//    whether an element is qualified, may be left out or written as nil;
//  - RPC/encoded: the wrapper in the service namespace, unqualified accessors typed with
//    xsi:type, arrays as SOAP-ENC arrays, multi-reference values (href) followed when read.
// Optional members are written only when their Specified flag is set; arrays use their
// registered item names.
#pragma once

#include "platform/soap/registry.h"
#include "platform/soap/remotable.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace soap {

// Arguments by parameter name; a parameter left out is written as the SOAP library does
// for an empty value (left out when optional, nil when nillable, empty otherwise).
using Arguments = std::vector<std::pair<std::string, Value>>;

struct CallResult {
    Value result;
    Arguments outs; // the in-and-out and out parameters, in declaration order
};

// The request's bytes, in the interface's encoding. Raises Error for an argument the
// operation does not declare or a value that does not fit its type.
std::string BuildRequest(const InterfaceInfo& service, const OperationInfo& operation,
                         const Arguments& arguments);

// Reads a reply. Raises Fault for a SOAP fault and Error when the reply is not XML or not
// the expected message.
CallResult ReadReply(const InterfaceInfo& service, const OperationInfo& operation, std::string_view reply);

// One instance as a document/literal element named by its class's XML name, in its
// class's namespace (the declaration left out): what a call would write for it.
std::string SerializeElement(const Remotable& object);

// The charset of the interface's messages: its WSDL encoding, "utf-8" when it has none.
std::string MessageCharset(const InterfaceInfo& service);

} // namespace soap
