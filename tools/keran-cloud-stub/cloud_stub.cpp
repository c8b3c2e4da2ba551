#include "tools/keran-cloud-stub/cloud_stub.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace cloudstub {

using Json = nlohmann::ordered_json;

namespace {

// Documents are a few kilobytes; anything far larger is refused before it is read.
constexpr std::size_t maxBody = 32u << 20;
constexpr std::size_t maxKeptRequests = 1000;
constexpr int faultReadMs = 2000; // the fault server's patience with a silent client

bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string trim(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r'))
        --e;
    return std::string(s.substr(b, e - b));
}

// Messages may quote what the client sent; bytes that are not UTF-8 become U+FFFD
// instead of failing the reply.
std::string jsonReply(int result, std::string_view status) {
    Json j;
    j["result"] = result;
    j["status"] = status;
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string base64Decode(std::string_view in) {
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z')
            return c - 'A';
        if (c >= 'a' && c <= 'z')
            return c - 'a' + 26;
        if (c >= '0' && c <= '9')
            return c - '0' + 52;
        if (c == '+')
            return 62;
        if (c == '/')
            return 63;
        return -1;
    };
    std::string out;
    unsigned acc = 0;
    int bits = 0;
    for (char c : in) {
        if (c == '=')
            break;
        const int v = value(c);
        if (v < 0)
            return {};
        acc = (acc << 6) | static_cast<unsigned>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((acc >> bits) & 0xFF));
        }
    }
    return out;
}

// Compares without stopping at the first difference.
bool sameSecret(std::string_view a, std::string_view b) {
    unsigned diff = static_cast<unsigned>(a.size() ^ b.size());
    for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        const char x = i < a.size() ? a[i] : 0;
        const char y = i < b.size() ? b[i] : 0;
        diff |= static_cast<unsigned>(x ^ y);
    }
    return diff == 0;
}

bool isLoopback(const std::string& address) {
    in_addr a4{};
    if (::inet_pton(AF_INET, address.c_str(), &a4) == 1)
        return (ntohl(a4.s_addr) >> 24) == 127;
    return address == "::1";
}

std::string pathOf(std::string_view target) {
    // Absolute form: drop scheme and authority.
    const auto scheme = target.find("://");
    if (scheme != std::string_view::npos && target.find('/') > scheme) {
        const auto slash = target.find('/', scheme + 3);
        target = slash == std::string_view::npos ? std::string_view("/") : target.substr(slash);
    }
    const auto query = target.find('?');
    return std::string(target.substr(0, query));
}

std::string lastSegment(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string keyText(const Json& v) {
    if (v.is_string())
        return v.get<std::string>();
    if (v.is_number()) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.15g", v.get<double>());
        return buf;
    }
    if (v.is_boolean())
        return v.get<bool>() ? "true" : "false";
    return {};
}

const Json* firstRowMember(const Json& doc, const char* array, const char* member) {
    auto a = doc.find(array);
    if (a == doc.end() || !a->is_array() || a->empty() || !(*a)[0].is_object())
        return nullptr;
    auto m = (*a)[0].find(member);
    return m == (*a)[0].end() ? nullptr : &*m;
}

const Json* firstScalar(const Json& v) {
    if (v.is_primitive())
        return v.is_null() ? nullptr : &v;
    for (const auto& item : v)
        if (const Json* s = firstScalar(item))
            return s;
    return nullptr;
}

// The request as the library parsed it, in the stand-in's own form. The library adds
// the peer's and its own address as pseudo headers; they were not sent and are left out.
Request fromLibrary(const httplib::Request& in) {
    Request r;
    r.method = in.method;
    r.target = in.target;
    r.path = pathOf(in.target);
    r.version = in.version;
    r.body = in.body;
    r.head = in.method + " " + in.target + " " + in.version + "\r\n";
    for (const auto& [name, value] : in.headers) {
        if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT")
            continue;
        r.headers.emplace_back(name, value);
        r.head += name + ": " + value + "\r\n";
    }
    r.head += "\r\n";
    return r;
}

void refuseCredentials(httplib::Response& out) {
    out.status = 401;
    out.set_header("WWW-Authenticate", "Basic realm=\"keran-cloud-stub\"");
    out.set_content(jsonReply(0, "Credenciais inválidas"), "application/json");
}

// A declared body beyond the limit; it is refused before a byte of it is read.
bool tooLarge(const httplib::Request& in) {
    const std::string cl = in.get_header_value("Content-Length");
    std::size_t length = 0;
    const auto [p, ec] = std::from_chars(cl.data(), cl.data() + cl.size(), length);
    return ec == std::errc::result_out_of_range || (ec == std::errc() && length > maxBody);
}

void refuseSize(httplib::Response& out) {
    out.status = 413;
    out.set_content(jsonReply(0, "Documento grande demais"), "application/json");
}

} // namespace

Behaviour Behaviour::parse(std::string_view text) {
    auto fail = [&]() -> Error { return Error("unknown behaviour: " + std::string(text)); };
    const auto colon = text.find(':');
    const std::string_view name = text.substr(0, colon);
    const std::string_view arg =
        colon == std::string_view::npos ? std::string_view() : text.substr(colon + 1);
    auto number = [&](std::string_view s) {
        long long v = 0;
        const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
        if (ec != std::errc() || p != s.data() + s.size() || v < 0)
            throw fail();
        return v;
    };
    Behaviour b;
    if (name == "ok") {
        b.kind = Kind::Normal;
    } else if (name == "status") {
        b.kind = Kind::Status;
        const auto c2 = arg.find(':');
        b.status = static_cast<int>(number(arg.substr(0, c2)));
        if (b.status < 100 || b.status > 599)
            throw fail();
        if (c2 != std::string_view::npos)
            b.body = std::string(arg.substr(c2 + 1));
    } else if (name == "result0") {
        b.kind = Kind::ResultZero;
    } else if (name == "nostatus") {
        b.kind = Kind::NoStatus;
    } else if (name == "text") {
        b.kind = Kind::PlainText;
        b.body = colon == std::string_view::npos ? "OK" : std::string(arg);
    } else if (name == "delay") {
        b.kind = Kind::Delay;
        b.delayMs = static_cast<int>(number(arg));
    } else if (name == "huge") {
        b.kind = Kind::Huge;
        b.size = static_cast<std::size_t>(number(arg));
    } else if (name == "invalidutf8") {
        b.kind = Kind::InvalidUtf8;
    } else {
        throw fail();
    }
    return b;
}

std::string Request::header(std::string_view name) const {
    for (const auto& [n, v] : headers)
        if (iequals(n, name))
            return v;
    return {};
}

std::string documentKey(const std::string& path, const std::string& method, const std::string& json) {
    const Json doc = Json::parse(json);
    const std::string resource = lastSegment(path);
    const bool put = method == "PUT";
    const Json* key = nullptr;
    if (resource == "Recebimento") {
        key = put ? firstRowMember(doc, "recebimento", "id_ordem_compra_integracao")
                  : (doc.contains("id_ordem_compra_gado") ? &doc["id_ordem_compra_gado"] : nullptr);
    } else if (resource == "EscalaAbate") {
        key = put ? firstRowMember(doc, "lote_abate", "data")
                  : (doc.contains("data_abate") ? &doc["data_abate"] : nullptr);
    } else if (resource == "PesagemAbate") {
        if (put) {
            key = firstRowMember(doc, "lote_abate", "id_lote_abate");
            if (!key)
                key = firstRowMember(doc, "carcaca_pesagem", "id_lote_abate");
        } else if (doc.contains("id_lote_abate")) {
            key = &doc["id_lote_abate"];
        }
    } else {
        key = firstScalar(doc);
    }
    return key ? keyText(*key) : std::string();
}

// ------------------------------------------------------------ the stand-in

struct Server::Impl {
    httplib::Server http;
    std::thread thread;
    std::atomic<bool> finished{false};

    void handleDocument(Server& server, const Request& request, const Behaviour& b, httplib::Response& out);
    void handleControl(Server& server, const Request& request, httplib::Response& out);
};

Server::Server(Options options) : options_(std::move(options)) {}

Server::~Server() {
    stop();
}

void Server::start() {
    if (impl_)
        return;
    if (!isLoopback(options_.address))
        throw Error("the stand-in listens on loopback addresses only, not " + options_.address);
    if (options_.port < 0 || options_.port > 65535)
        throw Error("port out of range: " + std::to_string(options_.port));

    auto impl = std::make_unique<Impl>();
    httplib::Server& http = impl->http;
    Impl* state = impl.get();
    // The library's default also shares the port (SO_REUSEPORT); a busy port must fail.
    http.set_socket_options([](int sock) {
        const int one = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    });
    http.set_keep_alive_max_count(1); // one request per connection, answered "Connection: close"
    http.set_payload_max_length(maxBody);

    // Credentials and the declared size are checked on the request head alone, so a
    // stranger's body is never read.
    http.set_expect_100_continue_handler([this](const httplib::Request& in, httplib::Response& out) {
        if (!authorised(in.get_header_value("Authorization"))) {
            record(fromLibrary(in));
            refuseCredentials(out);
            return 401;
        }
        if (tooLarge(in)) {
            refuseSize(out);
            return 413;
        }
        return 100;
    });
    http.set_pre_routing_handler([this](const httplib::Request& in, httplib::Response& out) {
        if (!authorised(in.get_header_value("Authorization"))) {
            record(fromLibrary(in));
            refuseCredentials(out);
            return httplib::Server::HandlerResponse::Handled;
        }
        if (tooLarge(in)) {
            refuseSize(out);
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // Requests arrive in either form (origin or absolute), so every path goes to one
    // handler that reads the path from the target itself.
    const auto handler = [this, state](const httplib::Request& in, httplib::Response& out) {
        Request request = fromLibrary(in);
        record(request);
        if (request.path.rfind("/_stub/", 0) == 0)
            state->handleControl(*this, request, out);
        else
            state->handleDocument(*this, request, behaviourFor(request.path), out);
    };
    http.Get(".*", handler);
    http.Post(".*", handler);
    http.Put(".*", handler);
    http.Patch(".*", handler);
    http.Delete(".*", handler);
    http.Options(".*", handler);
    http.set_exception_handler([](const httplib::Request&, httplib::Response& out, std::exception_ptr) {
        out.status = 500;
        out.set_content(jsonReply(0, "Erro interno"), "application/json");
    });

    const int port = options_.port == 0
                         ? http.bind_to_any_port(options_.address)
                         : (http.bind_to_port(options_.address, options_.port) ? options_.port : -1);
    if (port < 0)
        throw Error("cannot listen on " + options_.address + " port " + std::to_string(options_.port));
    port_ = port;
    {
        std::lock_guard lock(mutex_);
        running_ = true;
    }
    impl->thread = std::thread([state] {
        state->http.listen_after_bind();
        state->finished = true;
    });
    // The library's stop() does nothing until its loop runs; wait for it, so a stop
    // right after start cannot be lost.
    while (!http.is_running() && !state->finished)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    impl_ = std::move(impl);
}

void Server::stop() {
    if (!impl_)
        return;
    {
        std::lock_guard lock(mutex_);
        running_ = false;
    }
    stopped_.notify_all(); // wakes delayed answers
    impl_->http.stop();
    if (impl_->thread.joinable())
        impl_->thread.join();
    impl_.reset();
}

bool Server::authorised(const std::string& authorization) const {
    if (authorization.size() < 6 || !iequals(std::string_view(authorization).substr(0, 6), "Basic "))
        return false;
    std::string decoded = base64Decode(trim(std::string_view(authorization).substr(6)));
    const auto colon = decoded.find(':');
    if (colon == std::string::npos)
        return false;
    // Both comparisons always run, so the answer time does not tell which one failed.
    const bool userOk = sameSecret(std::string_view(decoded).substr(0, colon), options_.user);
    const bool passwordOk = sameSecret(std::string_view(decoded).substr(colon + 1), options_.password);
    std::fill(decoded.begin(), decoded.end(), '\0');
    return userOk && passwordOk && !options_.user.empty();
}

void Server::record(Request request) {
    // A long-running stand-in keeps only the latest requests.
    std::lock_guard lock(mutex_);
    if (requests_.size() >= maxKeptRequests)
        requests_.erase(requests_.begin(), requests_.begin() + static_cast<long>(requests_.size() / 2));
    requests_.push_back(std::move(request));
}

Behaviour Server::behaviourFor(const std::string& path) const {
    std::lock_guard lock(mutex_);
    auto it = behaviours_.find(path);
    return it == behaviours_.end() ? Behaviour{} : it->second;
}

bool Server::sleepFor(int ms) {
    std::unique_lock lock(mutex_);
    return !stopped_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return !running_; });
}

void Server::Impl::handleDocument(Server& server, const Request& request, const Behaviour& b,
                                  httplib::Response& out) {
    using Kind = Behaviour::Kind;
    switch (b.kind) {
    case Kind::Normal:
    case Kind::NoStatus: // stores like a normal answer, then leaves out the status member
        break;
    case Kind::Delay:
        if (!server.sleepFor(b.delayMs)) {
            out.status = 503;
            return;
        }
        break;
    case Kind::Status:
        out.status = b.status;
        out.set_content(b.body, "text/plain; charset=utf-8");
        return;
    case Kind::ResultZero:
        out.set_content(jsonReply(0, "Documento rejeitado"), "application/json");
        return;
    case Kind::PlainText:
        out.set_content(b.body, "text/plain; charset=utf-8");
        return;
    case Kind::Huge:
        out.set_content(std::string(b.size, 'x'), "text/plain");
        return;
    case Kind::InvalidUtf8:
        out.set_content("{\"result\":1,\"status\":\"OK \xC3\x28\xFF\"}", "application/json");
        return;
    }

    if (request.method != "PUT" && request.method != "POST") {
        out.status = 405;
        out.set_content(jsonReply(0, "Método não suportado"), "application/json");
        return;
    }
    std::string key;
    try {
        key = documentKey(request.path, request.method, request.body);
    } catch (const std::exception& e) {
        out.status = 400;
        out.set_content(jsonReply(0, std::string("JSON inválido: ") + e.what()), "application/json");
        return;
    }
    {
        std::lock_guard lock(server.mutex_);
        if (request.method == "PUT")
            server.documents_[request.path][key] = request.body;
        else
            server.documents_[request.path].erase(key);
    }
    out.set_content(b.kind == Kind::NoStatus ? R"({"result":1})" : jsonReply(1, "OK"), "application/json");
}

void Server::Impl::handleControl(Server& server, const Request& request, httplib::Response& out) {
    try {
        if (request.path == "/_stub/behaviour" && request.method == "POST") {
            const Json j = Json::parse(request.body);
            server.setBehaviour(j.at("path").get<std::string>(),
                                Behaviour::parse(j.at("behaviour").get<std::string>()));
            out.set_content(jsonReply(1, "OK"), "application/json");
        } else if (request.path == "/_stub/documents" && request.method == "GET") {
            Json all = Json::object();
            for (const auto& [path, docs] : server.documents()) {
                Json& byKey = all[path] = Json::object();
                for (const auto& [key, text] : docs)
                    byKey[key] = Json::parse(text);
            }
            out.set_content(all.dump(2, ' ', false, Json::error_handler_t::replace), "application/json");
        } else if (request.path == "/_stub/reset" && request.method == "POST") {
            server.reset();
            out.set_content(jsonReply(1, "OK"), "application/json");
        } else {
            out.status = 404;
            out.set_content(jsonReply(0, "Não encontrado"), "application/json");
        }
    } catch (const std::exception& e) {
        out.status = 400;
        out.set_content(jsonReply(0, e.what()), "application/json");
    }
}

void Server::setBehaviour(const std::string& path, Behaviour behaviour) {
    std::lock_guard lock(mutex_);
    behaviours_[path] = std::move(behaviour);
}

void Server::reset() {
    std::lock_guard lock(mutex_);
    behaviours_.clear();
    requests_.clear();
    documents_.clear();
}

std::vector<Request> Server::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::map<std::string, std::map<std::string, std::string>> Server::documents() const {
    std::lock_guard lock(mutex_);
    return documents_;
}

// ------------------------------------------------------------ the fault server

namespace {

bool sendAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Reads one request (head, then the body its Content-Length announces); false when the
// client goes quiet or away first.
bool readRequest(int fd) {
    std::string buf;
    std::size_t headEnd = std::string::npos;
    std::size_t length = 0;
    for (;;) {
        if (headEnd == std::string::npos && (headEnd = buf.find("\r\n\r\n")) != std::string::npos) {
            std::string head = buf.substr(0, headEnd);
            std::transform(head.begin(), head.end(), head.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            const auto at = head.find("\r\ncontent-length:");
            if (at != std::string::npos)
                length = std::strtoull(head.c_str() + at + 17, nullptr, 10);
            headEnd += 4;
        }
        if (headEnd != std::string::npos && buf.size() >= headEnd + length)
            return true;
        if (buf.size() > (1u << 20))
            return false;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, faultReadMs) <= 0)
            return false;
        char chunk[16384];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            return false;
        buf.append(chunk, static_cast<std::size_t>(n));
    }
}

} // namespace

FaultServer::FaultServer(Fault fault, std::string address) : fault_(fault), address_(std::move(address)) {}

FaultServer::~FaultServer() {
    stop();
}

void FaultServer::start() {
    if (thread_.joinable())
        return;
    in_addr a4{};
    if (::inet_pton(AF_INET, address_.c_str(), &a4) != 1 || (ntohl(a4.s_addr) >> 24) != 127)
        throw Error("the fault server listens on IPv4 loopback addresses only, not " + address_);
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0)
        throw Error(std::string("socket: ") + std::strerror(errno));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr = a4;
    socklen_t len = sizeof a;
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listenFd_, 16) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len) != 0 ||
        ::pipe2(wakeFd_, O_CLOEXEC) != 0) {
        const std::string why = std::strerror(errno);
        ::close(listenFd_);
        listenFd_ = -1;
        throw Error("cannot listen on " + address_ + ": " + why);
    }
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { serve(); });
}

void FaultServer::stop() {
    if (!thread_.joinable())
        return;
    const char wake = 1;
    (void)!::write(wakeFd_[1], &wake, 1);
    thread_.join();
    for (int fd : silent_)
        ::close(fd);
    silent_.clear();
    for (int fd : {listenFd_, wakeFd_[0], wakeFd_[1]})
        ::close(fd);
    listenFd_ = wakeFd_[0] = wakeFd_[1] = -1;
}

void FaultServer::serve() {
    for (;;) {
        pollfd p[2] = {{listenFd_, POLLIN, 0}, {wakeFd_[0], POLLIN, 0}};
        if (::poll(p, 2, -1) < 0 && errno != EINTR)
            return;
        if (p[1].revents != 0)
            return;
        if ((p[0].revents & POLLIN) == 0)
            continue;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0)
            answer(fd);
    }
}

void FaultServer::answer(int fd) {
    if (!readRequest(fd)) {
        ::close(fd);
        return;
    }
    ++requests_;
    switch (fault_) {
    case Fault::Close:
        break;
    case Fault::Truncated:
        sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100\r\n"
                    "Connection: close\r\n\r\n{\"result\":1,\"sta");
        break;
    case Fault::Silent:
        silent_.push_back(fd);
        return;
    }
    ::close(fd);
}

} // namespace cloudstub
