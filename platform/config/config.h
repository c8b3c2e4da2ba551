// The configuration file shared by the tools and the library: an INI file with the
// sections [database] (path or server, role_password), [user:NAME] (password) and [api]
// (timeout_ms). It holds passwords, so a file that users other than its owner can
// read is refused.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace config {

class ConfigError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Config {
public:
    // Reads and checks the file. Throws ConfigError when it is missing, unreadable,
    // readable or writable by group or others, or malformed.
    static Config load(const std::filesystem::path& file);
    // The file named by `--config` when given, else by the KERAN_CONFIG variable.
    static std::filesystem::path locate(const std::optional<std::string>& fromCommandLine);
    // Parses INI text without touching the file system (the permission check is load's).
    static Config parse(std::string_view text, const std::filesystem::path& origin = {});

    // Section and key names ignore case; values keep theirs, surrounding blanks removed.
    std::optional<std::string> get(std::string_view section, std::string_view key) const;
    std::string value(std::string_view section, std::string_view key, std::string_view fallback = {}) const;
    long long integer(std::string_view section, std::string_view key, long long fallback) const;

    // [database] path; a relative path is taken from the file's directory.
    std::filesystem::path databasePath() const;
    // [database] server: the URL of a database on a PostgreSQL server,
    // postgresql://HOST[:PORT]/DATABASE, in place of a path; nullopt when the file names
    // a directory. The URL may name the host, port and database only: each user signs in
    // with their own password, so a URL holding a login, a password or a password file is
    // refused (ConfigError), as is a file naming both a path and a server.
    std::optional<std::string> databaseServer() const;
    // [user:NAME] password for a database account (name case ignored).
    std::optional<std::string> userPassword(std::string_view user) const;
    std::optional<std::string> rolePassword() const;
    long long apiTimeoutMs() const { return integer("api", "timeout_ms", 120000); }

    const std::filesystem::path& file() const { return file_; }

private:
    std::filesystem::path file_;
    std::map<std::string, std::map<std::string, std::string>> sections_;
};

// Writes `text` to `file` readable by its owner only (mode 0600).
void writePrivateFile(const std::filesystem::path& file, std::string_view text);

} // namespace config
