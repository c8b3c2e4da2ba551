// Databases on the PostgreSQL server that KERAN_PG_URL names (the administrator's URL
// scripts/pg-server prints), for the engine's tests. Without the variable there is no
// server: callers skip with a message saying so.
#pragma once

#include "engine/kdb.h"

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
