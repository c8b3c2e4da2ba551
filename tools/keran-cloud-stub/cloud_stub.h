// The cloud API stand-in: an HTTP/1.1 server on a loopback address that checks Basic
// credentials, keeps the JSON documents it receives per resource and key (PUT stores,
// POST deletes) and answers {"result":1,"status":"OK"}. Per path it can be told to
// answer badly (error status, rejection, plain text, slow, huge, not UTF-8), so clients
// can be tested against every kind of bad answer. Broken exchanges that an HTTP library
// never produces (a reply cut short, no reply at all) come from `FaultServer`.
//
// Control requests (same credentials) under /_stub/:
//   POST /_stub/behaviour  {"path":"/EscalaAbate","behaviour":"status:500:falhou"}
//   GET  /_stub/documents  -> {"/Recebimento":{"987":{...document...}}}
//   POST /_stub/reset      forgets documents, requests and behaviours
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace cloudstub {

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How the server answers requests for one path.
struct Behaviour {
    enum class Kind {
        Normal,      // stores or deletes, answers {"result":1,"status":"OK"}
        Status,      // answers `status` with `body`
        ResultZero,  // {"result":0,"status":"Documento rejeitado"}
        NoStatus,    // {"result":1}
        PlainText,   // 200 with `body` as text/plain
        Delay,       // waits `delayMs`, then behaves normally
        Huge,        // 200 with `size` bytes of text
        InvalidUtf8, // 200 with a JSON reply holding bytes that are not UTF-8
    };
    Kind kind = Kind::Normal;
    int status = 500;
    std::string body;
    int delayMs = 0;
    std::size_t size = 0;

    // "ok", "status:CODE[:BODY]", "result0", "nostatus", "text[:BODY]", "delay:MS",
    // "huge:BYTES", "invalidutf8". Raises Error for anything else.
    static Behaviour parse(std::string_view text);
};

struct Request {
    std::string method;
    std::string target; // as it stood in the request line
    std::string path;   // the target without scheme, authority and query
    std::string version;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string head; // request line as received, then the headers one a line

    // First header of that name (case ignored), or "".
    std::string header(std::string_view name) const;
};

class Server {
public:
    struct Options {
        std::string user;
        std::string password;
        int port = 0; // 0 picks a free port
        std::string address = "127.0.0.1";
    };

    explicit Server(Options options);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds and starts answering; raises Error when the address is not a loopback
    // address or the port cannot be bound.
    void start();
    void stop();
    int port() const { return port_; }

    void setBehaviour(const std::string& path, Behaviour behaviour);
    void reset();

    // The requests received, oldest first (a long-running server keeps the latest ones).
    std::vector<Request> requests() const;
    // Resource path -> key -> document text as received.
    std::map<std::string, std::map<std::string, std::string>> documents() const;

private:
    struct Impl;
    bool authorised(const std::string& authorization) const;
    Behaviour behaviourFor(const std::string& path) const;
    void record(Request request);
    bool sleepFor(int ms); // false when the server stops meanwhile

    Options options_;
    int port_ = 0;
    std::unique_ptr<Impl> impl_;

    mutable std::mutex mutex_;
    std::condition_variable stopped_;
    bool running_ = false;
    std::map<std::string, Behaviour> behaviours_;
    std::vector<Request> requests_;
    std::map<std::string, std::map<std::string, std::string>> documents_;
};

// A server for the exchanges that break below HTTP: it reads each request whole and then
// closes without a word, sends a reply cut short of its announced length, or says nothing
// until it stops. Clients use it to show they fail cleanly and in time.
class FaultServer {
public:
    enum class Fault {
        Close,     // closes the connection without answering
        Truncated, // announces more bytes than it sends, then closes
        Silent,    // keeps the connection open and never answers
    };

    explicit FaultServer(Fault fault, std::string address = "127.0.0.1");
    ~FaultServer();
    FaultServer(const FaultServer&) = delete;
    FaultServer& operator=(const FaultServer&) = delete;

    // Binds a free loopback port and starts; raises Error like `Server::start`.
    void start();
    void stop();
    int port() const { return port_; }
    // Requests read so far.
    int requests() const { return requests_; }

private:
    void serve();
    void answer(int fd);

    Fault fault_;
    std::string address_;
    int listenFd_ = -1;
    int wakeFd_[2] = {-1, -1}; // written to by stop()
    int port_ = 0;
    std::atomic<int> requests_{0};
    std::vector<int> silent_; // connections held open by Silent, closed on stop
    std::thread thread_;
};

// The key a document is kept under: the integration order id of a receipt, the
// slaughter date of a schedule, the lot id of weighings; for other resources the
// first plain value found. Numbers are written in shortest form.
std::string documentKey(const std::string& path, const std::string& method, const std::string& json);

} // namespace cloudstub
