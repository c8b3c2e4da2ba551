/*
 * Runs a small HTTP/1.1 server on a loopback address that accepts the cloud API's document calls
 * and lets tests choose, per path, how it answers. start binds the socket and launches an accept
 * thread. Each accepted connection gets a detached worker that reads exactly one request (head,
 * then a chunked or Content-Length body), records it, checks Basic credentials, and then routes it
 * either to a /_stub/ control call or to a document call. A document PUT stores its body under a
 * key taken from the JSON, and a POST erases that key, unless the path's Behaviour answers
 * otherwise. mutex_ guards the behaviours, recorded requests, documents, open descriptors and
 * worker count; stopped_ wakes delayed workers and stop(), which the destructor also runs.
 */
#include "tools/keran-cloud-stub/cloud_stub.h"

#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>

namespace cloudstub {

using Json = nlohmann::ordered_json;

namespace {

constexpr std::size_t maxHead = 64 * 1024;
// 256 MiB, which applies to both Content-Length and the running total of chunked data.
constexpr std::size_t maxBody = 256u << 20;
constexpr int idleMs = 10000; // a client silent this long is dropped
// Once this many requests are kept, serve drops the oldest half, so the log swings between 500 and
// 1000 entries.
constexpr std::size_t maxKeptRequests = 1000;

// ASCII case-insensitive match, used for header names and values. The unsigned char cast keeps
// tolower defined for bytes above 127.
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

// Loops over partial sends and retries on EINTR. MSG_NOSIGNAL makes a peer that already closed
// produce an error return instead of a SIGPIPE that would end the process. A zero-byte send counts
// as failure.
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

// Reads at least one more byte into `buf`; false on close, error or idle time-out.
bool readMore(int fd, std::string& buf) {
    pollfd p{fd, POLLIN, 0};
    // Waits at most idleMs. A timeout (0) or poll error ends the connection, and so does recv
    // returning 0 when the peer closes.
    const int r = ::poll(&p, 1, idleMs);
    if (r <= 0)
        return false;
    char chunk[16384];
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0)
        return false;
    buf.append(chunk, static_cast<std::size_t>(n));
    return true;
}

// Supplies the reason phrase for the status line. A code not listed here, for example 418 from a
// "status:418" behaviour, goes out as "418 Status".
const char* reason(int status) {
    switch (status) {
    case 100:
        return "Continue";
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 413:
        return "Payload Too Large";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

// Every reply carries Content-Length and Connection: close, so each connection serves a single
// request. extraHeaders must end with their own CRLF.
std::string response(int status, std::string_view contentType, std::string_view body,
                     std::string_view extraHeaders = {}) {
    std::string out = "HTTP/1.1 " + std::to_string(status) + " " + reason(status) + "\r\n";
    out += "Content-Type: ";
    out += contentType;
    out += "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    out += extraHeaders;
    out += "Connection: close\r\n\r\n";
    out += body;
    return out;
}

// ordered_json keeps "result" before "status" in the output, for example
// {"result":0,"status":"..."}.
std::string jsonReply(int result, std::string_view status) {
    Json j;
    j["result"] = result;
    j["status"] = status;
    // A parser's message quotes the bytes it stopped at, which need not be UTF-8.
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Decodes standard base64 up to the first '='. Any other character outside the alphabet,
// whitespace included, yields "", which has no colon and so fails authorisation. For example
// "YWI6Yw==" decodes to "ab:c". Leftover bits fewer than 8 are dropped.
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
    // Folding the length XOR into diff keeps "ab" and "ab\0" unequal even though the zero padding
    // below would match them byte for byte.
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

// "/api/v1/Recebimento" gives "Recebimento", and a path with no '/' is returned whole.
std::string lastSegment(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Turns a key value into map text. Numbers go through %.15g, so 42.0 becomes "42" and 1.5 becomes
// "1.5". Null, object and array values give "".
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

// Returns doc[array][0][member], or null when the array is missing, empty, has a non-object first
// row, or that row lacks the member.
const Json* firstRowMember(const Json& doc, const char* array, const char* member) {
    auto a = doc.find(array);
    if (a == doc.end() || !a->is_array() || a->empty() || !(*a)[0].is_object())
        return nullptr;
    auto m = (*a)[0].find(member);
    return m == (*a)[0].end() ? nullptr : &*m;
}

// Depth-first search for the first non-null scalar, in document order because ordered_json keeps
// insertion order. For example, {"a":null,"b":[{"c":7}]} yields 7.
const Json* firstScalar(const Json& v) {
    if (v.is_primitive())
        return v.is_null() ? nullptr : &v;
    for (const auto& item : v)
        if (const Json* s = firstScalar(item))
            return s;
    return nullptr;
}

} // namespace

// Parses "name" or "name:arg". For example, "status:503:down" gives status 503 with body "down";
// "text" gives body "OK" while "text:" gives an empty body; "delay:1500" and "huge:1048576" take
// counts. Any unknown name, or a numeric argument that has a sign, trailing text or is missing,
// raises Error.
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
    } else if (name == "close") {
        b.kind = Kind::Close;
    } else if (name == "truncated") {
        b.kind = Kind::Truncated;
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

// Returns the first header whose name matches, ignoring case. A missing header and an empty one
// both give "".
std::string Request::header(std::string_view name) const {
    for (const auto& [n, v] : headers)
        if (iequals(n, name))
            return v;
    return {};
}

// Finds the entry a request writes or deletes. A PUT reads the key from the first row of a named
// array, while other methods read a top-level member, so both address the same entry. For example,
// PUT .../Recebimento with {"recebimento":[{"id_ordem_compra_integracao":12}]} stores under "12",
// and a POST with {"id_ordem_compra_gado":12} erases it. Invalid JSON makes Json::parse throw, and
// handleDocument turns that into a 400. A missing key gives "", so all keyless documents for a
// path share one slot.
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
            // A PesagemAbate document without lote_abate rows falls back to the carcaca_pesagem
            // rows.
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

Server::Server(Options options) : options_(std::move(options)) {}

Server::~Server() {
    stop();
}

// A second call while running does nothing. Port 0 lets the kernel choose the port, which is then
// read back into port_ with getsockname.
void Server::start() {
    if (running_)
        return;
    if (!isLoopback(options_.address))
        throw Error("the stand-in listens on loopback addresses only, not " + options_.address);
    if (options_.port < 0 || options_.port > 65535)
        throw Error("port out of range: " + std::to_string(options_.port));

    // Only "::1" gets past isLoopback as IPv6, so the IPv6 branch can bind in6addr_loopback
    // directly.
    const bool v6 = options_.address == "::1";
    listenFd_ = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0)
        throw Error(std::string("socket: ") + std::strerror(errno));
    const int one = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);

    int rc;
    if (v6) {
        sockaddr_in6 a{};
        a.sin6_family = AF_INET6;
        a.sin6_port = htons(static_cast<uint16_t>(options_.port));
        a.sin6_addr = in6addr_loopback;
        rc = ::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    } else {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(options_.port));
        ::inet_pton(AF_INET, options_.address.c_str(), &a.sin_addr);
        rc = ::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    if (rc != 0 || ::listen(listenFd_, 64) != 0) {
        // errno is saved first because close below could overwrite it.
        const std::string why = std::strerror(errno);
        ::close(listenFd_);
        listenFd_ = -1;
        throw Error("cannot listen on " + options_.address + " port " + std::to_string(options_.port) + ": " +
                    why);
    }
    sockaddr_storage bound{};
    socklen_t len = sizeof bound;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&bound), &len);
    port_ = v6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
               : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);

    // Set before the thread starts so acceptLoop's first check sees true.
    running_ = true;
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

void Server::stop() {
    // exchange makes stop run once, even when called from both the destructor and a caller.
    if (!running_.exchange(false))
        return;
    ::shutdown(listenFd_, SHUT_RDWR);
    {
        std::lock_guard lock(mutex_);
        // Shutting down the client sockets wakes workers blocked in poll or recv, so they return
        // instead of waiting out idleMs. The lock keeps workers from removing descriptors during
        // the walk.
        for (int fd : openFds_)
            ::shutdown(fd, SHUT_RDWR);
    }
    // Wakes workers sleeping in sleepFor so they drop their delayed reply.
    stopped_.notify_all();
    // The accept thread is joined before listenFd_ is closed, so it never polls a closed or reused
    // descriptor.
    if (acceptThread_.joinable())
        acceptThread_.join();
    ::close(listenFd_);
    listenFd_ = -1;
    std::unique_lock lock(mutex_);
    stopped_.wait(lock, [this] { return activeWorkers_ == 0; });
}

void Server::acceptLoop() {
    while (running_) {
        pollfd p{listenFd_, POLLIN, 0};
        // The 200 ms timeout bounds how long the loop takes to notice running_ has gone false.
        if (::poll(&p, 1, 200) <= 0)
            continue;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        std::lock_guard lock(mutex_);
        // Checked under the lock because stop clears running_ before it walks openFds_. A
        // connection accepted after that walk is closed here, never added to a list stop has
        // already shut down.
        if (!running_) {
            ::close(fd);
            break;
        }
        openFds_.push_back(fd);
        ++activeWorkers_;
        // Detached, so a long-running server keeps no finished threads; stop() waits
        // for the count to reach zero, signalled only once each thread has ended.
        std::thread([this, fd] {
            serve(fd);
            std::unique_lock inner(mutex_);
            // The descriptor leaves openFds_ before it is closed, under the lock, so stop never
            // shuts down a number that was closed and reused elsewhere.
            openFds_.erase(std::remove(openFds_.begin(), openFds_.end(), fd), openFds_.end());
            ::close(fd);
            --activeWorkers_;
            std::notify_all_at_thread_exit(stopped_, std::move(inner));
        }).detach();
    }
}

void Server::serve(int fd) {
    std::string buf;
    std::size_t headEnd;
    // The head size is checked before each read, so a head without a blank line is refused once
    // more than maxHead bytes have arrived, which can be up to one read chunk beyond that limit.
    while ((headEnd = buf.find("\r\n\r\n")) == std::string::npos) {
        if (buf.size() > maxHead) {
            sendAll(fd, response(431, "text/plain", "request head too large"));
            return;
        }
        if (!readMore(fd, buf))
            return;
    }

    Request req;
    req.head = buf.substr(0, headEnd + 4);
    std::string rest = buf.substr(headEnd + 4);

    const auto lineEnd = req.head.find("\r\n");
    const std::string line = req.head.substr(0, lineEnd);
    const auto s1 = line.find(' ');
    // The target lies between the first and last space: "PUT /a b HTTP/1.1" gives target "/a b".
    // When both positions are the same, there was only one space.
    const auto s2 = line.rfind(' ');
    if (s1 == std::string::npos || s2 == s1) {
        sendAll(fd, response(400, "text/plain", "malformed request line"));
        return;
    }
    req.method = line.substr(0, s1);
    req.target = line.substr(s1 + 1, s2 - s1 - 1);
    req.version = line.substr(s2 + 1);
    req.path = pathOf(req.target);

    std::size_t pos = lineEnd + 2;
    while (pos < headEnd) {
        const auto end = req.head.find("\r\n", pos);
        const std::string h = req.head.substr(pos, end - pos);
        const auto colon = h.find(':');
        // Header lines with no colon are skipped.
        if (colon != std::string::npos)
            req.headers.emplace_back(h.substr(0, colon), trim(std::string_view(h).substr(colon + 1)));
        pos = end + 2;
    }

    // Clients that send Expect: 100-continue wait for this interim reply before sending the body.
    if (iequals(req.header("Expect"), "100-continue") && !sendAll(fd, "HTTP/1.1 100 Continue\r\n\r\n"))
        return;

    if (iequals(req.header("Transfer-Encoding"), "chunked")) {
        // Chunk size line, data, CR LF; a zero-size chunk ends the body.
        for (;;) {
            std::size_t eol;
            while ((eol = rest.find("\r\n")) == std::string::npos)
                if (!readMore(fd, rest))
                    return;
            std::size_t size = 0;
            // The chunk size is hexadecimal, and parsing stops at the first non-hex character, so
            // "1a;ext" reads as 26 and the extension is ignored.
            const auto [p, ec] = std::from_chars(rest.data(), rest.data() + eol, size, 16);
            (void)p;
            if (ec != std::errc() || req.body.size() + size > maxBody) {
                sendAll(fd, response(400, "text/plain", "bad chunked body"));
                return;
            }
            // Waits for the data plus its trailing CRLF. The zero-size chunk also consumes the
            // following CRLF.
            while (rest.size() < eol + 2 + size + 2)
                if (!readMore(fd, rest))
                    return;
            req.body.append(rest, eol + 2, size);
            rest.erase(0, eol + 2 + size + 2);
            if (size == 0)
                break;
        }
    } else {
        const std::string cl = req.header("Content-Length");
        std::size_t length = 0;
        // Without Content-Length the body is empty. Bytes after the body are ignored because the
        // connection closes after one reply.
        if (!cl.empty()) {
            const auto [p, ec] = std::from_chars(cl.data(), cl.data() + cl.size(), length);
            if (ec != std::errc() || p != cl.data() + cl.size()) {
                sendAll(fd, response(400, "text/plain", "bad Content-Length"));
                return;
            }
        }
        if (length > maxBody) {
            sendAll(fd, response(413, "text/plain", "body too large"));
            return;
        }
        while (rest.size() < length)
            if (!readMore(fd, rest))
                return;
        req.body = rest.substr(0, length);
    }

    {
        // A long-running stand-in keeps only the latest requests.
        std::lock_guard lock(mutex_);
        // Requests are recorded before authorisation, so refused calls and control calls also show
        // up in requests().
        if (requests_.size() >= maxKeptRequests)
            requests_.erase(requests_.begin(), requests_.begin() + static_cast<long>(requests_.size() / 2));
        requests_.push_back(req);
    }
    answer(fd, req);
}

bool Server::authorised(const Request& request) const {
    const std::string auth = request.header("Authorization");
    if (auth.size() < 6 || !iequals(std::string_view(auth).substr(0, 6), "Basic "))
        return false;
    // The first colon splits user from password, so a password may contain colons.
    std::string decoded = base64Decode(trim(std::string_view(auth).substr(6)));
    const auto colon = decoded.find(':');
    if (colon == std::string::npos)
        return false;
    // Both comparisons always run, so the answer time does not tell which one failed.
    const bool userOk = sameSecret(std::string_view(decoded).substr(0, colon), options_.user);
    const bool passwordOk = sameSecret(std::string_view(decoded).substr(colon + 1), options_.password);
    std::fill(decoded.begin(), decoded.end(), '\0');
    // An empty configured user refuses everyone, even a client that sends an empty user.
    return userOk && passwordOk && !options_.user.empty();
}

Behaviour Server::behaviourFor(const std::string& path) const {
    std::lock_guard lock(mutex_);
    auto it = behaviours_.find(path);
    // Matches the exact path without its query string. A path with nothing set gets a
    // default-constructed Behaviour.
    return it == behaviours_.end() ? Behaviour{} : it->second;
}

void Server::answer(int fd, const Request& request) {
    if (!authorised(request)) {
        sendAll(fd, response(401, "application/json", jsonReply(0, "Credenciais inválidas"),
                             "WWW-Authenticate: Basic realm=\"keran-cloud-stub\"\r\n"));
        return;
    }
    // Control calls pass the same credential check as document calls.
    if (request.path.rfind("/_stub/", 0) == 0) {
        handleControl(fd, request);
        return;
    }
    handleDocument(fd, request, behaviourFor(request.path));
}

bool Server::sleepFor(int ms) {
    std::unique_lock lock(mutex_);
    // Returns false when stop begins during the wait and true after the full wait, so a delayed
    // worker gives up without replying once shutdown starts.
    return !stopped_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return !running_; });
}

void Server::handleDocument(int fd, const Request& request, const Behaviour& b) {
    using Kind = Behaviour::Kind;
    // The behaviour is applied before the method check and key extraction. Status, ResultZero,
    // PlainText, Close, Truncated, Huge and InvalidUtf8 answer any method and store nothing, while
    // Delay and NoStatus go on to store normally.
    switch (b.kind) {
    case Kind::Normal:
        break;
    case Kind::Delay:
        if (!sleepFor(b.delayMs))
            return;
        break;
    case Kind::Status:
        sendAll(fd, response(b.status, "text/plain; charset=utf-8", b.body));
        return;
    case Kind::ResultZero:
        sendAll(fd, response(200, "application/json", jsonReply(0, "Documento rejeitado")));
        return;
    case Kind::PlainText:
        sendAll(fd, response(200, "text/plain; charset=utf-8", b.body));
        return;
    case Kind::Close:
        return;
    case Kind::Truncated: {
        const std::string part = R"({"result":1,"sta)";
        // Declares 100 body bytes but sends only 16 and then the worker closes, so the client sees
        // a short body.
        sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100\r\n"
                    "Connection: close\r\n\r\n" +
                        part);
        return;
    }
    case Kind::Huge:
        sendAll(fd, response(200, "text/plain", std::string(b.size, 'x')));
        return;
    case Kind::InvalidUtf8:
        sendAll(fd, response(200, "application/json", "{\"result\":1,\"status\":\"OK \xC3\x28\xFF\"}"));
        return;
    case Kind::NoStatus:
        break; // stores like a normal answer, then leaves out the status member
    }

    if (request.method != "PUT" && request.method != "POST") {
        sendAll(fd, response(405, "application/json", jsonReply(0, "Método não suportado")));
        return;
    }
    std::string key;
    try {
        key = documentKey(request.path, request.method, request.body);
    } catch (const std::exception& e) {
        sendAll(fd,
                response(400, "application/json", jsonReply(0, std::string("JSON inválido: ") + e.what())));
        return;
    }
    {
        std::lock_guard lock(mutex_);
        // PUT replaces the entry for the key, and POST removes it; erasing a missing key does
        // nothing.
        if (request.method == "PUT")
            documents_[request.path][key] = request.body;
        else
            documents_[request.path].erase(key);
    }
    if (b.kind == Kind::NoStatus)
        sendAll(fd, response(200, "application/json", R"({"result":1})"));
    else
        sendAll(fd, response(200, "application/json", jsonReply(1, "OK")));
}

void Server::handleControl(int fd, const Request& request) {
    try {
        if (request.path == "/_stub/behaviour" && request.method == "POST") {
            // Expects a body such as {"path":"/api/Recebimento","behaviour":"delay:500"}. A
            // missing member or invalid JSON throws into the 400 handler below.
            const Json j = Json::parse(request.body);
            setBehaviour(j.at("path").get<std::string>(),
                         Behaviour::parse(j.at("behaviour").get<std::string>()));
            sendAll(fd, response(200, "application/json", jsonReply(1, "OK")));
        } else if (request.path == "/_stub/documents" && request.method == "GET") {
            Json out = Json::object();
            // documents() returns a copy, so this loop runs without holding mutex_. Stored bodies
            // are parsed again, so the reply nests each document as JSON under its path and key.
            for (const auto& [path, docs] : documents()) {
                Json& byKey = out[path] = Json::object();
                for (const auto& [key, text] : docs)
                    byKey[key] = Json::parse(text);
            }
            sendAll(fd, response(200, "application/json", out.dump(2)));
        } else if (request.path == "/_stub/reset" && request.method == "POST") {
            reset();
            sendAll(fd, response(200, "application/json", jsonReply(1, "OK")));
        } else {
            sendAll(fd, response(404, "application/json", jsonReply(0, "Não encontrado")));
        }
    } catch (const std::exception& e) {
        sendAll(fd, response(400, "application/json", jsonReply(0, e.what())));
    }
}

void Server::setBehaviour(const std::string& path, Behaviour behaviour) {
    std::lock_guard lock(mutex_);
    behaviours_[path] = std::move(behaviour);
}

// Clears behaviours, recorded requests and documents, but leaves open connections and the
// listening socket as they are.
void Server::reset() {
    std::lock_guard lock(mutex_);
    behaviours_.clear();
    requests_.clear();
    documents_.clear();
}

// Returns a copy taken under the lock, so callers can read it while workers keep appending.
std::vector<Request> Server::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::map<std::string, std::map<std::string, std::string>> Server::documents() const {
    std::lock_guard lock(mutex_);
    return documents_;
}

} // namespace cloudstub
