// One host database per test program (the host scripts and the demo users), a
// configuration file for the library's own connection, and host sessions to adopt.
#pragma once

#include "engine/kdb.h"
#include "engine/kdb_c.h"
#include "hostdb_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>

namespace sessiontest {

class HostDatabase {
public:
    static HostDatabase& get() {
        static HostDatabase db;
        return db;
    }
    const std::filesystem::path& path() const { return dbDir_; }

    // Writes a private configuration file for the library's own connection.
    std::filesystem::path writeConfig(const std::string& name, const std::string& user,
                                      const std::string& rolePassword) const {
        const auto file = dir_.path() / name;
        const auto& pw = hostdb_test::testPasswords();
        {
            std::ofstream out(file);
            out << "[database]\npath = " << dbDir_.string() << "\nuser = " << user << "\n";
            if (!rolePassword.empty())
                out << "role_password = " << rolePassword << "\n";
            out << "\n[user:" << user << "]\npassword = " << pw.at(user) << "\n";
        }
        ::chmod(file.c_str(), 0600);
        return file;
    }

    // A session the way a host opens it: signed in, role enabled.
    kdb_session* hostSession(const std::string& user = "GESTOR") {
        if (!handleDb_)
            handleDb_ = kdb_open(dbDir_.c_str());
        const auto& pw = hostdb_test::testPasswords();
        kdb_session* s = kdb_connect(handleDb_, user.c_str(), pw.at(user).c_str());
        if (!s)
            throw std::runtime_error(kdb_last_error());
        kdb_session_cpp(s)->execute("SET ROLE KERAN_USER IDENTIFIED BY " + pw.at("KERAN_USER"));
        return s;
    }

    std::unique_ptr<kdb::Session> system() {
        return kdb::Database::open(dbDir_)->connect("SYSTEM", hostdb_test::testPasswords().at("SYSTEM"));
    }

private:
    HostDatabase() : dir_("keran-session"), dbDir_(dir_.path() / "db") {
        hostdb_test::buildDatabase(dbDir_,
                                   {hostdb_test::sourceDir() / "hostdb" / "demo" / "00_usuarios_demo.sql"});
    }
    ~HostDatabase() {
        if (handleDb_)
            kdb_close(handleDb_);
    }

    hostdb_test::TempDir dir_;
    std::filesystem::path dbDir_;
    kdb_database* handleDb_ = nullptr;
};

} // namespace sessiontest
