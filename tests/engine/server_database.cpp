/*
 * Reads the PostgreSQL server for tests from the environment and creates databases on it with
 * names unique to the process, or returns nothing when KERAN_PG_URL is unset or empty.
 */
#include "tests/engine/server_database.h"

#include <atomic>
#include <cstdlib>
#include <string>
#include <unistd.h>

const char* testServerUrl() {
    const char* url = std::getenv("KERAN_PG_URL");
    return url && *url ? url : nullptr;
}

std::shared_ptr<kdb::Database> createTestServerDatabase(std::string_view systemPassword) {
    static std::atomic<int> counter{0};
    const char* url = testServerUrl();
    if (!url)
        return nullptr;
    // The process id and a counter kept for the whole process keep names apart: kdbt_4100_1, then
    // kdbt_4100_2.
    std::string name = "kdbt_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
    return kdb::Database::createOnServer(url, name, systemPassword);
}

bool serverStorageRequested() {
    const char* storage = std::getenv("KERAN_STORAGE");
    return storage && std::string(storage) == "postgres";
}
