// Databases on the PostgreSQL server that KERAN_PG_URL names (the administrator's URL
// scripts/pg-server prints), for the engine's tests. Without the variable there is no
// server: callers skip with a message saying so.
#pragma once

#include "engine/kdb.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

// The administrator's URL, or nullptr when KERAN_PG_URL is unset or empty.
const char* testServerUrl();

// A fresh server database named kdbt_<pid>_<n> with SYSTEM's password `systemPassword`;
// nullptr without KERAN_PG_URL.
std::shared_ptr<kdb::Database> createTestServerDatabase(std::string_view systemPassword);

// Tests that run on either storage: true when KERAN_STORAGE=postgres asks for the server.
bool serverStorageRequested();

namespace server_test {

// The ORA code `f` throws, or 0 when it throws nothing.
inline int oraCode(const std::function<void()>& f) {
    try {
        f();
    } catch (const kdb::Error& e) {
        return e.code();
    }
    return 0;
}

// The first column of the first row `sql` gives, or NULL when it gives no row.
inline kdb::Value scalar(kdb::Session& s, const std::string& sql) {
    auto st = s.prepare(sql);
    st->execute();
    return st->fetch() ? st->value(0) : kdb::Value();
}

} // namespace server_test
