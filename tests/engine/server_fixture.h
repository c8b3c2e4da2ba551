// A fresh database on the test server with SYSTEM signed in, for tests that need the
// server and nothing else: without KERAN_PG_URL each test is skipped with a message.
#pragma once

#include "engine/backend/postgres.h"
#include "engine/kdb.h"
#include "tests/engine/server_database.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace server_test {

class ServerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testServerUrl())
            GTEST_SKIP() << "KERAN_PG_URL is not set: no PostgreSQL server to create databases on";
        db = createTestServerDatabase(kSystemPassword);
        system = db->connect("SYSTEM", kSystemPassword);
    }

    // A connection straight to the server as an engine user's login role, past the engine.
    std::unique_ptr<kdb::backend::Connection> direct(const std::string& user, const std::string& password) {
        return kdb::backend::openPostgres({db->url(), serverName() + "$" + user, password});
    }
    // The server database's own name, which prefixes every login role of the database.
    std::string serverName() const { return db->url().substr(db->url().rfind('/') + 1); }

    static constexpr const char* kSystemPassword = "Sys#Pass1";
    std::shared_ptr<kdb::Database> db;
    std::unique_ptr<kdb::Session> system;
};

} // namespace server_test
