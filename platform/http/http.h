// A blocking HTTP client on libcurl: one request at a time, the body sent as given,
// the reply body returned as bytes. Status codes outside 2xx raise ProtocolError with
// the error body; every other failure (connection, name lookup, time-out, socket)
// raises Error with a readable message.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace http {

// A transport failure: connection refused, name lookup, time-out, socket error.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The server answered with a status outside the success range; `body` holds the
// bytes of its answer.
class ProtocolError : public Error {
public:
    ProtocolError(int status, std::string body);
    int status() const noexcept { return status_; }
    const std::string& body() const noexcept { return body_; }

private:
    int status_;
    std::string body_;
};

enum class Method { Get, Post, Put };

struct Response {
    int status = 0;
    std::string body; // raw bytes
};

class Client {
public:
    Client();
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    void setMethod(Method method) { method_ = method; }
    Method method() const { return method_; }

    // Requests go to `host` (a scheme may lead it) on `port`; the request line then
    // carries the absolute URL. An empty host sends requests directly.
    void setProxy(std::string host, int port);
    // Longest wait for the next bytes of the exchange; the default is 120 s.
    void setReadTimeout(std::chrono::milliseconds timeout) { readTimeout_ = timeout; }
    std::chrono::milliseconds readTimeout() const { return readTimeout_; }
    // Replies larger than this fail instead of filling memory; the default is 64 MiB.
    void setMaxReplyBytes(std::size_t bytes) { maxReplyBytes_ = bytes; }

    // Drops content type, credentials and extra headers; method, proxy and time-out stay.
    void resetHeaders();
    void setContentType(std::string contentType) { contentType_ = std::move(contentType); }
    // Basic credentials, sent with the first request without waiting for a challenge.
    void setBasicAuth(std::string user, std::string password);
    void addHeader(std::string name, std::string value);

    // Sends `body` to `url` with the current method. Raises ProtocolError or Error.
    Response send(const std::string& url, std::string_view body);

private:
    Method method_ = Method::Get;
    std::string proxyHost_;
    int proxyPort_ = 0;
    std::chrono::milliseconds readTimeout_{120000};
    std::size_t maxReplyBytes_ = 64u << 20;
    std::string contentType_;
    bool basicAuth_ = false;
    std::string user_;
    std::string password_;
    std::vector<std::pair<std::string, std::string>> headers_;
};

// Bytes read as UTF-8; every invalid sequence becomes U+FFFD, so the result is always
// valid UTF-8 text.
std::string decodeUtf8(std::string_view bytes);

// Overwrites a string's characters before it is released (used for passwords).
void wipe(std::string& secret) noexcept;

} // namespace http
