// A host database built from the install scripts, the connection "Data_Base" on it, and
// the error dialog installed as the application's exception handler.
#pragma once

#include "engine/kdb.h"
#include "errors/U_Erro.h"
#include "platform/data/database.h"
#include "platform/data/query.h"
#include "platform/ui/application.h"
#include "tests/hostdb/hostdb_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>
#include <string>
#include <vector>

namespace errors_test {

class HostDbFixture : public testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new hostdb_test::TempDir("keran-errors");
        hostdb_test::buildDatabase(dir_->path(), {hostdb_test::sourceDir() / "tests/errors/fixture.sql"});
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }

    void SetUp() override {
        db_ = std::make_unique<data::Database>("Data_Base");
        db_->SetConnectionSettings({dir_->path(), "SYSTEM", hostdb_test::testPasswords().at("SYSTEM"), {}});
        F_Erro = new TF_Erro();
        ui::Application::Instance().Own(F_Erro);
        ui::Application::Instance().SetExceptionHandler(&TranslateException);
    }

    void TearDown() override {
        ui::Application::Instance().SetExceptionHandler(nullptr);
        TF_Erro* erro = F_Erro;
        F_Erro = nullptr;
        ui::Application::Instance().Release(erro);
        // Windows scheduled for release go now, while the connection still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        db_.reset();
    }

    // Runs a statement on "Data_Base", the session the error dialog uses.
    void exec(const std::string& sql) {
        data::Query q("Data_Base");
        q.SQL().SetText(sql);
        q.ExecSQL();
    }

    // The first column of every row, as text.
    std::vector<std::string> column(const std::string& sql) {
        data::Query q("Data_Base");
        q.SQL().SetText(sql);
        q.Open();
        std::vector<std::string> out;
        for (; !q.Eof(); q.Next())
            out.push_back(q.Fields(0).AsString());
        return out;
    }

    static inline hostdb_test::TempDir* dir_ = nullptr;
    std::unique_ptr<data::Database> db_;
};

} // namespace errors_test
