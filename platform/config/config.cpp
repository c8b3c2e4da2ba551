/*
 * Reads an INI-style configuration text into sections of lower-cased keys, and answers typed
 * lookups that fall back to a default when a key is absent. load refuses a file that is not a
 * regular file, not owned by the effective user, or open to group or others, before handing its
 * text to parse; locate picks the path from the command line or KERAN_CONFIG. databasePath and
 * databaseServer each refuse a configuration that names both a path and a server: the path is
 * resolved against the file's directory, and the server URL is checked for shape. writePrivateFile
 * writes text into a file created with mode 0600.
 */
#include "platform/config/config.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace config {

namespace {

// Only ASCII letters change; other bytes pass through, so section and key lookups ignore case for
// ASCII names only.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// An all-blank input gives an empty string, e.g. " a b \r\n" gives "a b".
std::string trim(std::string_view s) {
    std::size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string_view::npos)
        return {};
    std::size_t e = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(b, e - b + 1));
}

// Checks a server URL without echoing it: a refused one may hold a password.
void checkServerUrl(std::string_view url) {
    const std::string form = "[database] server must read postgresql://HOST[:PORT]/DATABASE";
    // rest stays empty when neither scheme leads the URL, and also when nothing follows the
    // scheme; both end in the form message.
    std::string_view rest;
    for (std::string_view scheme : {"postgresql://", "postgres://"})
        if (url.substr(0, scheme.size()) == scheme)
            rest = url.substr(scheme.size());
    if (rest.empty())
        throw ConfigError(form);
    // Without a slash the whole rest is the authority and tail stays empty, which nameOk later
    // refuses.
    const std::size_t slash = rest.find('/');
    const std::string_view authority = rest.substr(0, slash);
    if (authority.find('@') != std::string_view::npos)
        throw ConfigError("[database] server must not name a login or a password: each user signs in with "
                          "their own password ([user:NAME] password)");
    const std::string_view tail =
        slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
    if (tail.find('?') != std::string_view::npos || tail.find('#') != std::string_view::npos ||
        rest.find('?') != std::string_view::npos)
        throw ConfigError("[database] server may name only the host, the port and the database: each user "
                          "signs in with their own password ([user:NAME] password)");
    std::string_view host = authority, port;
    // A bracketed host keeps its brackets and its port follows "]:", e.g. "[::1]:5432" gives host
    // "[::1]" and port "5432"; any other text after "]" is refused.
    if (!host.empty() && host.front() == '[') {
        const std::size_t close = host.find(']');
        if (close == std::string_view::npos)
            throw ConfigError(form);
        port = host.substr(close + 1);
        host = host.substr(0, close + 1);
        if (!port.empty() && port.front() != ':')
            throw ConfigError(form);
        port = port.empty() ? port : port.substr(1);
    } else if (const std::size_t colon = host.find(':'); colon != std::string_view::npos) {
        port = host.substr(colon + 1);
        host = host.substr(0, colon);
    }
    // Capping the port at five digits before stoi keeps the conversion in range; "65536" passes
    // the length test and fails the bound, while an empty port is accepted here.
    const bool portOk = port.size() <= 5 &&
                        std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
                        (port.empty() || std::stoi(std::string(port)) <= 65535);
    const bool nameOk = !tail.empty() && std::all_of(tail.begin(), tail.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '$' || c == '-';
    });
    // The trailing-colon test refuses "db:", whose empty port portOk alone would accept.
    if (host.empty() || authority.back() == ':' || !portOk || !nameOk)
        throw ConfigError(form);
}

} // namespace

// Blank lines and lines starting with ';' or '#' are skipped but still counted, so error line
// numbers match the file; a repeated key in a section keeps its last value.
Config Config::parse(std::string_view text, const std::filesystem::path& origin) {
    Config c;
    c.file_ = origin;
    std::string section;
    std::istringstream in{std::string(text)};
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        std::string t = trim(line);
        if (t.empty() || t[0] == ';' || t[0] == '#')
            continue;
        if (t.front() == '[') {
            if (t.back() != ']')
                throw ConfigError(origin.string() + ":" + std::to_string(number) +
                                  ": section header without ']'");
            // Section names are trimmed and lowered, so "[ User:NAME ]" is stored as "user:name".
            section = lower(trim(std::string_view(t).substr(1, t.size() - 2)));
            // "[user:NAME]": the account name ignores case, like the database's user names
            continue;
        }
        // The first '=' splits the line, so a value may itself hold '='; keys are lowered, values
        // keep their case.
        std::size_t eq = t.find('=');
        if (eq == std::string::npos)
            throw ConfigError(origin.string() + ":" + std::to_string(number) + ": expected key = value");
        if (section.empty())
            throw ConfigError(origin.string() + ":" + std::to_string(number) + ": key outside a section");
        c.sections_[section][lower(trim(std::string_view(t).substr(0, eq)))] =
            trim(std::string_view(t).substr(eq + 1));
    }
    return c;
}

Config Config::load(const std::filesystem::path& file) {
    // stat follows symbolic links, so the checks apply to the file the path finally reaches.
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0)
        throw ConfigError("cannot read configuration file " + file.string() + ": " + std::strerror(errno));
    if (!S_ISREG(st.st_mode))
        throw ConfigError("configuration file " + file.string() + " is not a regular file");
    // Any group or other read or write bit refuses the file, e.g. mode 0640.
    if (st.st_mode & (S_IRGRP | S_IROTH | S_IWGRP | S_IWOTH))
        throw ConfigError("configuration file " + file.string() +
                          " can be read or changed by other users; restrict it with: chmod 600 " +
                          file.string());
    if (st.st_uid != ::geteuid())
        throw ConfigError("configuration file " + file.string() + " belongs to another user");
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw ConfigError("cannot read configuration file " + file.string());
    std::ostringstream text;
    text << in.rdbuf();
    return parse(text.str(), file);
}

// A non-empty command-line path wins over the environment; empty values count as absent.
std::filesystem::path Config::locate(const std::optional<std::string>& fromCommandLine) {
    if (fromCommandLine && !fromCommandLine->empty())
        return *fromCommandLine;
    if (const char* env = std::getenv("KERAN_CONFIG"); env && *env)
        return env;
    throw ConfigError("no configuration file: give --config FILE or set KERAN_CONFIG");
}

std::optional<std::string> Config::get(std::string_view section, std::string_view key) const {
    auto s = sections_.find(lower(section));
    if (s == sections_.end())
        return std::nullopt;
    auto k = s->second.find(lower(key));
    if (k == s->second.end())
        return std::nullopt;
    return k->second;
}

std::string Config::value(std::string_view section, std::string_view key, std::string_view fallback) const {
    auto v = get(section, key);
    return v ? *v : std::string(fallback);
}

// An absent or empty value gives the fallback; trailing text such as "10s" throws rather than
// being cut off.
long long Config::integer(std::string_view section, std::string_view key, long long fallback) const {
    auto v = get(section, key);
    if (!v || v->empty())
        return fallback;
    char* end = nullptr;
    long long n = std::strtoll(v->c_str(), &end, 10);
    if (*end != '\0')
        throw ConfigError("[" + std::string(section) + "] " + std::string(key) + " must be a whole number");
    return n;
}

std::filesystem::path Config::databasePath() const {
    auto p = get("database", "path");
    if (!p || p->empty()) {
        if (auto server = get("database", "server"); server && !server->empty())
            throw ConfigError("[database] names a server, not a directory, in " + file_.string());
        throw ConfigError("[database] path is missing in " + file_.string());
    }
    std::filesystem::path path(*p);
    if (path.is_relative() && !file_.empty())
        path = file_.parent_path() / path;
    return path;
}

// The URL is checked on every call, and a configuration naming both a server and a path throws
// instead of choosing.
std::optional<std::string> Config::databaseServer() const {
    auto url = get("database", "server");
    if (!url || url->empty())
        return std::nullopt;
    if (auto p = get("database", "path"); p && !p->empty())
        throw ConfigError("[database] names both a path and a server in " + file_.string() + "; keep one");
    checkServerUrl(*url);
    return url;
}

// The lowered name matches the lowered "[user:NAME]" header that parse stored.
std::optional<std::string> Config::userPassword(std::string_view user) const {
    return get("user:" + lower(user), "password");
}

std::optional<std::string> Config::rolePassword() const {
    return get("database", "role_password");
}

// O_TRUNC empties an existing file before writing; writes retry on EINTR and loop until a short
// write has sent every byte.
void writePrivateFile(const std::filesystem::path& file, std::string_view text) {
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        throw ConfigError("cannot write " + file.string() + ": " + std::strerror(errno));
    // An existing file keeps its mode on open: tighten it as well.
    ::fchmod(fd, 0600);
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            throw ConfigError("cannot write " + file.string() + ": " + std::strerror(errno));
        }
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

} // namespace config
