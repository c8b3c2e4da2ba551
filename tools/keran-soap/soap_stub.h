// The SOAP stand-in: an HTTP/1.1 server on 127.0.0.1 that records every request and
// answers each operation (the local name of the first element in the request's body)
// with a canned reply: a SOAP envelope, a fault, text that is not XML, an error status,
// or any of these after a delay. Replies cut short come from cloudstub::FaultServer.
#pragma once

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace soapstub {

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Request {
    std::string method;
    std::string path;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string operation; // local name of the body's first element, "" when none

    // First header of that name (case ignored), or "".
    std::string header(std::string_view name) const;
};

struct Reply {
    int status = 200;
    std::string contentType = "text/xml; charset=utf-8";
    std::string body;
    int delayMs = 0;

    // A SOAP 1.1 envelope around `bodyXml` (namespaces xsi, xsd and SOAP-ENC declared).
    static Reply envelope(std::string_view bodyXml);
    // Status 500 with a SOAP fault.
    static Reply fault(std::string_view code, std::string_view text);
    // Status 200 with text that is not XML.
    static Reply garbage(std::string_view text);
    static Reply httpError(int code, std::string_view text);
};

class Server {
public:
    Server();
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds a free port on 127.0.0.1 and starts answering.
    void start();
    void stop();
    int port() const { return port_; }
    std::string url() const;

    // The reply to requests for `operation`; "" answers every operation without its own.
    void answer(const std::string& operation, Reply reply);
    std::vector<Request> requests() const;

private:
    struct Impl;
    Reply replyFor(const std::string& operation) const;
    bool sleepFor(int ms); // false when the server stops meanwhile

    int port_ = 0;
    std::unique_ptr<Impl> impl_;
    mutable std::mutex mutex_;
    std::condition_variable stopped_;
    bool running_ = false;
    std::map<std::string, Reply> replies_;
    std::vector<Request> requests_;
};

} // namespace soapstub
