// A throw-away database for the engine's fuzz targets: a temporary directory holding
// a few tables of the shapes the tests use, removed when the process ends normally.
#pragma once

#include "engine/kdb.h"

#include <filesystem>
#include <memory>
#include <string>

namespace fuzz {

class ScratchDatabase {
public:
    // Creates the database and the schema FUZZ, then runs `setup` (statements separated
    // by lines holding only "/") as FUZZ.
    explicit ScratchDatabase(const std::string& setup = {});
    ~ScratchDatabase();
    ScratchDatabase(const ScratchDatabase&) = delete;
    ScratchDatabase& operator=(const ScratchDatabase&) = delete;

    kdb::Session& session() { return *session_; }

private:
    std::filesystem::path root_;
    std::shared_ptr<kdb::Database> database_;
    std::unique_ptr<kdb::Session> session_;
};

} // namespace fuzz
