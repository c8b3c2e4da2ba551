/*
 * Sends one registered SOAP operation by HTTP POST and turns the reply into a CallResult. call
 * resolves the interface and operation through require, builds the request with BuildRequest, sets
 * the charset and any SOAPAction header, and passes the reply body to ReadReply. When the status
 * is an error, the body is still read, so that a SOAP fault inside it is raised as Fault rather
 * than as a bare HTTP error.
 */
#include "platform/soap/client.h"

#include "engine/scope_exit.h"
#include "platform/http/http.h"

namespace soap {

namespace {

// Bytes of an error reply quoted in an Error message.
constexpr std::size_t quotedReplyChars = 200;

// The start of an error reply, for the message: enough to tell what went wrong.
std::string excerpt(const std::string& body) {
    // Control whitespace is turned into spaces so the message stays on one line. A 500-byte body
    // gives its first 200 bytes followed by "...", while a 150-byte body is quoted whole with no
    // marker.
    std::string text = http::decodeUtf8(body.substr(0, quotedReplyChars));
    for (char& c : text)
        if (c == '\r' || c == '\n' || c == '\t')
            c = ' ';
    return body.size() > quotedReplyChars ? text + "..." : text;
}

} // namespace

const OperationInfo& Client::require(const InterfaceInfo*& service, std::string_view interfaceName,
                                     std::string_view operation) {
    // service is set before the operation lookup, so the caller's pointer is updated even when the
    // operation is then reported missing.
    service = InvRegistry().find(interfaceName);
    if (service == nullptr)
        throw Error("no interface " + std::string(interfaceName) + " is registered");
    const OperationInfo* op = service->operation(operation);
    if (op == nullptr)
        throw Error(service->name + " has no operation " + std::string(operation));
    return *op;
}

CallResult Client::call(std::string_view interfaceName, std::string_view operation,
                        const Arguments& arguments) {
    const InterfaceInfo* service = nullptr;
    const OperationInfo& op = require(service, interfaceName, operation);
    std::string request = BuildRequest(*service, op, arguments);
    // The request may carry credentials: its bytes are overwritten once it is sent.
    const auto wipe = kdb::ScopeExit([&request] { http::wipe(request); });

    http::Client transport;
    transport.setMethod(http::Method::Post);
    transport.setReadTimeout(timeout_);
    transport.setContentType("text/xml; charset=" + MessageCharset(*service));
    if (const auto action = service->actionFor(op.name))
        transport.addHeader("SOAPAction", "\"" + *action + "\"");
    http::Response response;
    try {
        response = transport.send(url_, request);
    } catch (const http::ProtocolError& e) {
        // Services answer a fault with status 500; its text says more than the status.
        try {
            // Only a Fault escapes from here. Any other Error (a body that is not XML, or one with
            // no result) is dropped, and the generic HTTP message below is raised in its place.
            ReadReply(*service, op, e.body());
        } catch (const Fault&) {
            throw;
        } catch (const Error&) {
        }
        throw Error("HTTP " + std::to_string(e.status()) + " from " + service->name + "." + op.name + ": " +
                    excerpt(e.body()));
    } catch (const http::Error& e) {
        // Transport failures and time-outs are given the interface and operation name, so the
        // caller can tell which call failed.
        throw Error(service->name + "." + op.name + ": " + e.what());
    }
    return ReadReply(*service, op, response.body);
}

} // namespace soap
