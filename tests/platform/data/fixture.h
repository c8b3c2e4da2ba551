// A fresh engine database in a temporary folder, with a data::Database named
// "Data_Base" that connects to it as SYSTEM.
#pragma once

#include "engine/kdb.h"
#include "platform/data/database.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>

namespace datatest {

inline std::filesystem::path makeTempDir(const std::string& prefix) {
    std::random_device rd;
    const auto dir = std::filesystem::temp_directory_path() /
                     (prefix + "-" + std::to_string(rd()) + "-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir;
}

class EngineFixture : public testing::Test {
protected:
    static constexpr const char* kPassword = "Fixture1";

    void SetUp() override {
        dir_ = makeTempDir("keran-data");
        engine_ = kdb::Database::create(dir_, kPassword);
        admin_ = engine_->connect("SYSTEM", kPassword);
        db_ = std::make_unique<data::Database>("Data_Base");
        db_->SetConnectionSettings({dir_, "SYSTEM", kPassword, {}});
    }

    void TearDown() override {
        db_.reset();
        admin_.reset();
        engine_.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    // Runs statements on the fixture's own (second) session.
    void exec(const std::string& sql) { admin_->execute(sql); }

    // A single value read on the fixture's own session.
    kdb::Value scalar(const std::string& sql) {
        auto st = admin_->prepare(sql);
        st->execute();
        return st->fetch() ? st->value(0) : kdb::Value();
    }

    std::filesystem::path dir_;
    std::shared_ptr<kdb::Database> engine_;
    std::unique_ptr<kdb::Session> admin_;
    std::unique_ptr<data::Database> db_;
};

} // namespace datatest
