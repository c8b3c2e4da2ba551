// The cloud stand-in's request reading: the input goes to a running server over a
// loopback socket as it is, except that "{{auth}}" becomes the Basic credentials of
// the run, so inputs can reach what only a signed-in client sees. Afterwards a good
// request must still be answered, and the server forgets what the input told it.
#include "tools/keran-cloud-stub/cloud_stub.h"

#include <arpa/inet.h>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <random>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

std::string base64(std::string_view in) {
    static constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < in.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, in.size() - i);
        unsigned v = 0;
        for (std::size_t k = 0; k < 3; ++k)
            v = v << 8 | (k < n ? static_cast<unsigned char>(in[i + k]) : 0u);
        for (std::size_t k = 0; k < 4; ++k)
            out += k <= n ? digits[(v >> (18 - 6 * k)) & 63] : '=';
    }
    return out;
}

class RunningStub {
public:
    RunningStub() : server_(options()) {
        server_.start();
        credentials_ = base64(user_ + ":" + password_);
    }
    int port() const { return server_.port(); }
    const std::string& credentials() const { return credentials_; }
    void reset() { server_.reset(); }

private:
    cloudstub::Server::Options options() {
        std::random_device random;
        user_ = "fuzz";
        password_ = "pw" + std::to_string(random()) + std::to_string(random());
        cloudstub::Server::Options o;
        o.user = user_;
        o.password = password_;
        return o;
    }

    std::string user_;
    std::string password_;
    std::string credentials_;
    cloudstub::Server server_;
};

// Sends `request`, closes the sending half when `halfClose` says so, and reads until the
// server closes or `timeoutSeconds` pass without a byte; returns what came back. A
// well-formed request keeps its sending half open: the server takes a peer that has
// closed it for gone and does not answer.
std::string exchange(int port, std::string_view request, int timeoutSeconds, bool halfClose) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        std::abort();
    timeval timeout{timeoutSeconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string reply;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        std::size_t sent = 0;
        while (sent < request.size()) {
            const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                break; // the server may answer and close before reading everything
            sent += static_cast<std::size_t>(n);
        }
        if (halfClose)
            ::shutdown(fd, SHUT_WR);
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            reply.append(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    return reply;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static RunningStub stub;

    std::string request(reinterpret_cast<const char*>(data), size);
    static constexpr std::string_view placeholder = "{{auth}}";
    for (std::size_t at = request.find(placeholder); at != std::string::npos;
         at = request.find(placeholder, at + stub.credentials().size()))
        request.replace(at, placeholder.size(), stub.credentials());

    exchange(stub.port(), request, 2, true);
    stub.reset();

    const std::string good = "GET /_stub/documents HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Basic " +
                             stub.credentials() + "\r\nConnection: close\r\n\r\n";
    // A busy machine can delay one answer; a server that stopped answering misses all.
    std::string reply;
    for (int attempt = 0; attempt < 3; ++attempt) {
        reply = exchange(stub.port(), good, 5, false);
        if (reply.rfind("HTTP/1.1 200", 0) == 0)
            return 0;
    }
    std::fprintf(stderr, "the server no longer answers a well-formed request; last reply: %.300s\n",
                 reply.c_str());
    std::abort();
}
