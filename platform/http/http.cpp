/*
 * Sends one HTTP request per call through libcurl. Client keeps the method, proxy, headers,
 * credentials, reply limit and read time-out, and send copies them onto a new easy handle each
 * call. perform drives the transfer on a multi handle in short polling steps, while onData and
 * onProgress record the reply and activity in a Transfer they share. A failed transfer throws
 * Error, and a finished one outside the 2xx range throws ProtocolError with the body. decodeUtf8
 * replaces invalid UTF-8, and wipe zeroes a secret's bytes in place.
 */
#include "platform/http/http.h"

#include "engine/scope_exit.h"

#include <curl/curl.h>

#include <algorithm>
#include <mutex>

namespace http {

namespace {

void initCurlOnce() {
    static std::once_flag once;
    // call_once runs the global init exactly once, even when several threads build Clients at the
    // same time.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

using Clock = std::chrono::steady_clock;

constexpr int pollStepMs = 20;

// State shared with libcurl's callbacks during one transfer.
struct Transfer {
    std::string reply;
    std::size_t maxReply = 0;
    bool tooLarge = false;
    std::chrono::milliseconds readTimeout{0};
    Clock::time_point lastActivity = Clock::now();
    curl_off_t lastDown = 0;
    curl_off_t lastUp = 0;
    bool timedOut = false;
};

std::size_t onData(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    // A chunk that would push the reply past maxReply is refused whole. With a limit of 1000 and
    // 900 bytes held, a 200-byte chunk aborts, while reaching exactly 1000 is allowed.
    if (t->reply.size() + n > t->maxReply) {
        t->tooLarge = true;
        return 0; // aborts the transfer with a write error
    }
    t->reply.append(data, n);
    return n;
}

// The read time-out counts from the last moment bytes moved in either direction,
// so a slow but steady reply is not cut off while a silent server is.
int onProgress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
    auto* t = static_cast<Transfer*>(user);
    const auto now = Clock::now();
    if (dlnow != t->lastDown || ulnow != t->lastUp) {
        t->lastDown = dlnow;
        t->lastUp = ulnow;
        t->lastActivity = now;
        return 0;
    }
    // A non-zero return makes libcurl abort; timedOut lets send report the abort as a read
    // time-out.
    if (now - t->lastActivity >= t->readTimeout) {
        t->timedOut = true;
        return 1;
    }
    return 0;
}

struct MultiDeleter {
    void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};

// Runs the transfer in short steps, so the read time-out is checked every few
// milliseconds; libcurl alone reports an idle transfer only about once a second.
CURLcode perform(CURL* easy, Transfer& t) {
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!multi || curl_multi_add_handle(multi.get(), easy) != CURLM_OK)
        throw Error("could not start an HTTP request");
    // Declared after multi, so on every exit it runs first and removes the easy handle before the
    // multi handle is cleaned up, including on the early time-out return.
    const auto detach = kdb::ScopeExit([&] { curl_multi_remove_handle(multi.get(), easy); });

    // The clock restarts here so the time spent configuring the request does not count against the
    // read time-out.
    t.lastActivity = Clock::now();
    int running = 1;
    while (running > 0) {
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK)
            throw Error("the HTTP request failed inside the client library");
        if (running == 0)
            break;
        if (Clock::now() - t.lastActivity >= t.readTimeout) {
            t.timedOut = true;
            return CURLE_OPERATION_TIMEDOUT;
        }
        // Waits at most 20 ms for socket activity, so the time-out check above runs at that
        // granularity.
        curl_multi_poll(multi.get(), nullptr, 0, pollStepMs, nullptr);
    }
    CURLcode rc = CURLE_OK;
    int left = 0;
    // The transfer's own result comes from its DONE message; if no such message is found, the
    // result stays CURLE_OK.
    while (CURLMsg* msg = curl_multi_info_read(multi.get(), &left))
        if (msg->msg == CURLMSG_DONE)
            rc = msg->data.result;
    return rc;
}

const char* methodName(Method m) {
    switch (m) {
    case Method::Get:
        return "GET";
    case Method::Post:
        return "POST";
    case Method::Put:
        return "PUT";
    }
    return "GET";
}

} // namespace

ProtocolError::ProtocolError(int status, std::string body)
    : Error("HTTP/1.1 " + std::to_string(status)), status_(status), body_(std::move(body)) {}

Client::Client() {
    initCurlOnce();
}

Client::~Client() {
    wipe(password_);
}

void Client::setProxy(std::string host, int port) {
    proxyHost_ = std::move(host);
    proxyPort_ = port;
}

void Client::resetHeaders() {
    contentType_.clear();
    basicAuth_ = false;
    user_.clear();
    // Zeroed first, so the old bytes are overwritten before the string is emptied.
    wipe(password_);
    password_.clear();
    headers_.clear();
}

void Client::setBasicAuth(std::string user, std::string password) {
    basicAuth_ = true;
    user_ = std::move(user);
    wipe(password_);
    password_ = std::move(password);
}

void Client::addHeader(std::string name, std::string value) {
    headers_.emplace_back(std::move(name), std::move(value));
}

Response Client::send(const std::string& url, std::string_view body) {
    // A new handle per call, so no state from an earlier request carries over; it is cleaned up
    // when send returns or throws.
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy)
        throw Error("could not start an HTTP request");
    CURL* c = easy.get();

    Transfer t;
    t.maxReply = maxReplyBytes_;
    t.readTimeout = readTimeout_;
    char errorText[CURL_ERROR_SIZE] = {0};

    curl_easy_setopt(c, CURLOPT_VERBOSE, 0L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    // Redirects are not followed, so a 3xx reply reaches the status check below and throws
    // ProtocolError.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");

    // The proxy setting always wins over the environment's proxy variables.
    curl_easy_setopt(c, CURLOPT_PROXY, proxyHost_.c_str());
    // With an empty host, CURLOPT_PROXY disables proxying; with a host set, the empty no-proxy
    // list routes every URL through it.
    if (!proxyHost_.empty()) {
        curl_easy_setopt(c, CURLOPT_PROXYPORT, static_cast<long>(proxyPort_));
        curl_easy_setopt(c, CURLOPT_NOPROXY, "");
    }

    switch (method_) {
    case Method::Get:
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
        break;
    case Method::Post:
    case Method::Put:
        // The size is set before the data so the body is sent by its length, zero bytes included.
        // libcurl reads it from body without copying, and perform finishes before send returns.
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
        // CUSTOMREQUEST puts the verb on the request line, turning the POST setup into a PUT when
        // needed.
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, methodName(method_));
        break;
    }

    std::unique_ptr<curl_slist, ListDeleter> list;
    // curl_slist_append returns the list head, which is the same pointer once the list exists.
    // release comes first so that reset does not free the list it is about to hold. On failure,
    // the old list stays owned.
    auto add = [&list](const std::string& line) {
        curl_slist* next = curl_slist_append(list.get(), line.c_str());
        if (!next)
            throw Error("out of memory building the request headers");
        (void)list.release();
        list.reset(next);
    };
    add("Content-Type: " + contentType_); // an empty value removes libcurl's default
    add("Expect:");                       // the body goes at once, no 100-continue round
    for (const auto& [name, value] : headers_)
        add(name + ": " + value);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, list.get());

    if (basicAuth_) {
        curl_easy_setopt(c, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
        curl_easy_setopt(c, CURLOPT_USERNAME, user_.c_str());
        curl_easy_setopt(c, CURLOPT_PASSWORD, password_.c_str());
    }

    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onData);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);

    const CURLcode rc = perform(c, t);

    if (rc != CURLE_OK) {
        // The time-out and the size limit are checked before libcurl's text, since both end as an
        // abort whose text would not say why.
        if (t.timedOut)
            throw Error("Read timed out after " + std::to_string(readTimeout_.count()) + " ms");
        if (t.tooLarge)
            throw Error("Reply larger than " + std::to_string(maxReplyBytes_) + " bytes");
        std::string text = errorText[0] ? errorText : curl_easy_strerror(rc);
        throw Error(text);
    }

    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    // Any status outside 200–299, including 3xx, throws ProtocolError carrying the reply body.
    if (status < 200 || status > 299)
        throw ProtocolError(static_cast<int>(status), std::move(t.reply));
    return Response{static_cast<int>(status), std::move(t.reply)};
}

std::string decodeUtf8(std::string_view in) {
    static constexpr char replacement[] = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(in.size());
    std::size_t i = 0;
    const std::size_t n = in.size();
    while (i < n) {
        const auto b = static_cast<unsigned char>(in[i]);
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
            ++i;
            continue;
        }
        std::size_t len = 0;
        unsigned lo = 0x80, hi = 0xBF; // allowed range of the second byte
        // Lead bytes C0, C1 and F5 to FF, and stray continuation bytes, get len 0 and are replaced
        // one byte at a time.
        if (b >= 0xC2 && b <= 0xDF) {
            len = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            len = 3;
            // Narrowed second-byte ranges reject overlong forms after E0 and F0, and code points
            // beyond the maximum after F4.
            if (b == 0xE0)
                lo = 0xA0;
            else if (b == 0xED)
                hi = 0x9F; // no surrogates
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4;
            if (b == 0xF0)
                lo = 0x90;
            else if (b == 0xF4)
                hi = 0x8F;
        }
        std::size_t good = 0; // bytes of a valid prefix
        if (len > 0) {
            good = 1;
            while (good < len && i + good < n) {
                const auto c = static_cast<unsigned char>(in[i + good]);
                const bool ok = good == 1 ? (c >= lo && c <= hi) : (c >= 0x80 && c <= 0xBF);
                if (!ok)
                    break;
                ++good;
            }
        }
        if (len > 0 && good == len) {
            out.append(in.data() + i, len);
            i += len;
        } else {
            // One replacement per maximal invalid prefix, as the Unicode standard advises.
            out.append(replacement);
            // For E2 82 followed by 'A', the valid two-byte prefix becomes one replacement and 'A'
            // is read next. A sequence cut off at the end is handled the same way.
            i += std::max<std::size_t>(good, 1);
        }
    }
    return out;
}

void wipe(std::string& secret) noexcept {
    // Writes through a volatile pointer so the compiler keeps the stores even when the string is
    // cleared or destroyed right after; the size is unchanged.
    volatile char* p = secret.data();
    for (std::size_t i = 0; i < secret.size(); ++i)
        p[i] = 0;
}

} // namespace http
