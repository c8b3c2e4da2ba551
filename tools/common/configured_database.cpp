#include "tools/common/configured_database.h"

#include "engine/ora_codes.h"

#include <string_view>

namespace tools {

std::string databaseLocation(const config::Config& config) {
    if (auto server = config.databaseServer())
        return *server;
    return config.databasePath().string();
}

std::shared_ptr<kdb::Database> openDatabase(const config::Config& config) {
    if (auto server = config.databaseServer())
        return kdb::Database::openServer(*server);
    return kdb::Database::open(config.databasePath());
}

bool connectionLost(const std::exception& e) {
    if (const auto* error = dynamic_cast<const kdb::Error*>(&e))
        return error->code() == kdb::ora::EndOfChannel;
    // Errors passed on as text (the C API, a job's outcome) keep the ORA prefix.
    return std::string_view(e.what()).find("ORA-03113") != std::string_view::npos;
}

} // namespace tools
