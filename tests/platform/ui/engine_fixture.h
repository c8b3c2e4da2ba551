// A fresh engine database in a temporary folder with the data layer's "Data_Base"
// connected to it, for widget tests that need real rows.
#pragma once

#include "engine/kdb.h"
#include "platform/data/database.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>

namespace uitest {

class EngineFixture : public testing::Test {
protected:
    static constexpr const char* kPassword = "Fixture1";

    // A random number and the process id name the folder, so concurrent runs and repeated tests
    // get separate folders.
    void SetUp() override {
        std::random_device rd;
        dir_ = std::filesystem::temp_directory_path() /
               ("keran-ui-" + std::to_string(rd()) + "-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        engine_ = kdb::Database::create(dir_, kPassword);
        admin_ = engine_->connect("SYSTEM", kPassword);
        db_ = std::make_unique<data::Database>("Data_Base");
        // The data layer's "Data_Base" points at the same folder as the SYSTEM session, so test
        // queries see rows inserted through exec.
        db_->SetConnectionSettings({dir_, "SYSTEM", kPassword, {}});
    }

    // Teardown runs in reverse order of creation, and the folder goes last. The error_code
    // overload keeps a failed removal from throwing.
    void TearDown() override {
        db_.reset();
        admin_.reset();
        engine_.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    void exec(const std::string& sql) { admin_->execute(sql); }

    // The first column of each row is joined, each value followed by ';'. For example, rows S and
    // N give "S;N;", and no rows give "".
    std::string column(const std::string& sql) {
        auto st = admin_->prepare(sql);
        st->execute();
        std::string out;
        while (st->fetch())
            out += st->value(0).toString() + ";";
        return out;
    }

    std::filesystem::path dir_;
    std::shared_ptr<kdb::Database> engine_;
    std::unique_ptr<kdb::Session> admin_;
    std::unique_ptr<data::Database> db_;
};

} // namespace uitest
