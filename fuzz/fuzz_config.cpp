// The INI reader: malformed text is a ConfigError, nothing else; every accessor works
// on whatever a successful parse produced.
#include "platform/config/config.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const config::Config config = config::Config::parse(text, "/etc/keran/keran.ini");
        config.get("database", "path");
        config.value("Database", "USER", "fallback");
        config.integer("api", "timeout_ms", 0);
        config.apiTimeoutMs();
        config.databasePath();
        config.databaseServer();
        config.userPassword("keran");
        config.rolePassword();
    } catch (const config::ConfigError&) {
    }
    return 0;
}
