/*
 * Runs a throwaway HTTP server on the loopback address that plays a SOAP service. Each POST, to
 * any path, is first saved into the shared request list under the mutex. Its operation is then
 * taken from the XML body, and the canned Reply is looked up by that name, falling back to the ""
 * entry. A reply with a delay waits on the condition variable. start() binds, runs the listen loop
 * on its own thread and returns once that loop is live. stop() clears running_, wakes any delayed
 * handlers, then stops and joins the loop.
 */
#include "tools/keran-soap/soap_stub.h"

#include <httplib.h>
#include <pugixml.hpp>

#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <thread>

namespace soapstub {

namespace {

constexpr const char* address = "127.0.0.1";
// 16 << 20 = 16,777,216 bytes, given to httplib as the largest request body it will take.
constexpr std::size_t maxBody = 16u << 20;

// Sizes are compared first. Each char goes through unsigned char before tolower, because a
// negative char is not a valid tolower argument.
bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Drops everything up to the first colon, whatever the prefix: "soap:Body" gives "Body", and
// "Body" stays as it is.
std::string_view localName(std::string_view qname) {
    const std::size_t colon = qname.find(':');
    return colon == std::string_view::npos ? qname : qname.substr(colon + 1);
}

// Looks through the children of every top-level node for one whose local name is Body, under any
// prefix, and returns the local name of its first element child, skipping text and comments. For
// example, "<s:Envelope><s:Body><n:GetX/>" gives "GetX". A body that does not parse or has no Body
// gives "", so replyFor falls back to the "" reply.
std::string operationOf(const std::string& body) {
    pugi::xml_document doc;
    if (!doc.load_buffer(body.data(), body.size()))
        return {};
    for (pugi::xml_node envelope : doc.children())
        for (pugi::xml_node part : envelope.children())
            if (localName(part.name()) == "Body")
                for (pugi::xml_node op : part.children())
                    if (op.type() == pugi::node_element)
                        return std::string(localName(op.name()));
    return {};
}

// Only <, > and & are escaped; quotes pass through, which is enough for element text, the only
// place fault() puts it.
std::string escape(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '&':
            out += "&amp;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace

std::string Request::header(std::string_view name) const {
    for (const auto& [n, v] : headers)
        if (iequals(n, name))
            return v;
    return {};
}

// bodyXml goes in unescaped, so it must already be well-formed XML.
Reply Reply::envelope(std::string_view bodyXml) {
    Reply r;
    r.body = "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
             "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
             "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
             "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
             "xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\"><SOAP-ENV:Body>" +
             std::string(bodyXml) + "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
    return r;
}

// Code and text are escaped because they become element text; the content type stays the default
// text/xml.
Reply Reply::fault(std::string_view code, std::string_view text) {
    Reply r = envelope("<SOAP-ENV:Fault><faultcode>" + escape(code) + "</faultcode><faultstring>" +
                       escape(text) + "</faultstring></SOAP-ENV:Fault>");
    r.status = 500;
    return r;
}

Reply Reply::garbage(std::string_view text) {
    Reply r;
    r.contentType = "text/html; charset=utf-8";
    r.body = std::string(text);
    return r;
}

Reply Reply::httpError(int code, std::string_view text) {
    Reply r;
    r.status = code;
    r.contentType = "text/plain; charset=utf-8";
    r.body = std::string(text);
    return r;
}

// finished is set when listen_after_bind returns, so start()'s wait ends even if the loop quits
// without ever running.
struct Server::Impl {
    httplib::Server http;
    std::thread thread;
    std::atomic<bool> finished{false};
};

Server::Server() = default;

Server::~Server() {
    stop();
}

std::string Server::url() const {
    return "http://" + std::string(address) + ":" + std::to_string(port_) + "/soap";
}

void Server::start() {
    if (impl_)
        return;
    auto impl = std::make_unique<Impl>();
    httplib::Server& http = impl->http;
    Impl* state = impl.get();
    // SO_REUSEADDR lets a new stub bind a port that an earlier one left in TIME_WAIT.
    http.set_socket_options([](int sock) {
        const int one = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    });
    // Each connection carries one request and is then closed.
    http.set_keep_alive_max_count(1);
    http.set_payload_max_length(maxBody);
    // The request is saved before its reply is chosen, so requests() lists it even if its delayed
    // reply is cut off by stop().
    http.Post(".*", [this](const httplib::Request& in, httplib::Response& out) {
        Request request;
        request.method = in.method;
        request.path = in.path;
        for (const auto& [name, value] : in.headers)
            request.headers.emplace_back(name, value);
        request.body = in.body;
        request.operation = operationOf(in.body);
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
        }
        const Reply reply = replyFor(request.operation);
        // If stop() ends the delay early, the handler returns without filling in the response.
        if (reply.delayMs > 0 && !sleepFor(reply.delayMs))
            return;
        out.status = reply.status;
        out.set_content(reply.body, reply.contentType);
    });
    const int port = http.bind_to_any_port(address);
    if (port < 0)
        throw Error("the SOAP stand-in cannot listen on 127.0.0.1");
    port_ = port;
    {
        std::lock_guard lock(mutex_);
        // running_ must be true before any request arrives; otherwise sleepFor's predicate holds
        // at once and every delay ends immediately.
        running_ = true;
    }
    // The thread captures the Impl pointer; moving the unique_ptr into impl_ later leaves that
    // address unchanged.
    impl->thread = std::thread([state] {
        state->http.listen_after_bind();
        state->finished = true;
    });
    // stop() does nothing until the loop runs; wait for it so an early stop is not lost.
    while (!http.is_running() && !state->finished)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // If binding throws, impl_ stays empty, so a later start() can try again.
    impl_ = std::move(impl);
}

// Handlers sleeping in sleepFor are woken first; otherwise http.stop() and the join could wait out
// their whole delays.
void Server::stop() {
    if (!impl_)
        return;
    {
        std::lock_guard lock(mutex_);
        running_ = false;
    }
    stopped_.notify_all();
    impl_->http.stop();
    if (impl_->thread.joinable())
        impl_->thread.join();
    impl_.reset();
}

void Server::answer(const std::string& operation, Reply reply) {
    std::lock_guard lock(mutex_);
    // Replaces any earlier reply for the same operation; the lock makes this safe while requests
    // are being served.
    replies_[operation] = std::move(reply);
}

std::vector<Request> Server::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

// Lookup order is the exact operation, then "", then a Client fault naming the operation. For
// example, with answer("", X) and answer("Login", Y), "Login" gets Y and "Logout" gets X. A copy
// is returned so the lock is released before any delay.
Reply Server::replyFor(const std::string& operation) const {
    std::lock_guard lock(mutex_);
    auto it = replies_.find(operation);
    if (it == replies_.end())
        it = replies_.find("");
    if (it == replies_.end())
        return Reply::fault("SOAP-ENV:Client", "no reply is set for " + operation);
    return it->second;
}

// The predicate turns true once stop() clears running_, so the wait returns early and this returns
// false. On timeout while still running it returns true; for example, delayMs 500 with stop() at
// 100 ms returns false after about 100 ms.
bool Server::sleepFor(int ms) {
    std::unique_lock lock(mutex_);
    return !stopped_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return !running_; });
}

} // namespace soapstub
