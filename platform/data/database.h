// A named connection that queries find by its database name. It either rides on a
// session handle adopted from the host (never closed here) or opens its own connection
// from the installation settings and then runs its after-connect handler.
#pragma once

#include "engine/kdb.h"
#include "engine/kdb_c.h"
#include "platform/data/string_list.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace data {

class Query;

// Where a self-made connection goes and whom it signs in as. The password stays here,
// out of the parameter list, so the list can be shown or copied without exposing it.
struct ConnectionSettings {
    std::filesystem::path path; // the database directory
    std::string user;
    std::string password;
    std::string server; // a database on a PostgreSQL server (its URL) in place of `path`
};

class Database {
public:
    Database() = default;
    explicit Database(const std::string& databaseName);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // The name queries use to find this database (case ignored). Two databases of the
    // same name cannot exist at the same time.
    const std::string& DatabaseName() const { return name_; }
    void SetDatabaseName(const std::string& name);
    static Database* Find(const std::string& databaseName);

    // The connection parameters (NAME=VALUE lines).
    StringList& Params() { return params_; }
    const StringList& Params() const { return params_; }

    void SetConnectionSettings(ConnectionSettings settings) { settings_ = std::move(settings); }
    const ConnectionSettings& GetConnectionSettings() const { return settings_; }

    // Opens the database's own connection unless it is connected already; the
    // after-connect handler runs on that new connection. A failing handler leaves the
    // database closed, so a later open tries again from the start.
    void Open();
    // Closes every open query on the database, then the connection (an adopted handle is
    // only let go).
    void Close();
    bool Connected() const { return session_ != nullptr; }
    void SetConnected(bool connected) { connected ? Open() : Close(); }

    // Adopts a host's open session: closes what is open, then rides on `handle` without
    // running the after-connect handler. A null handle releases (detaches) the current
    // one; the host's connection stays open.
    void SetHandle(kdb_session* handle);
    kdb_session* Handle() const { return adopted_; }

    // The engine session; opens the database first.
    kdb::Session& Session();

    void StartTransaction();
    void Commit();
    void Rollback();
    bool InTransaction() const;

    // Closes every query open on this database.
    void CloseDataSets();
    int DataSetCount() const { return static_cast<int>(dataSets_.size()); }

    std::function<void(Database&)> AfterConnect;
    std::function<void(Database&)> BeforeConnect;

private:
    friend class Query;
    void attach(Query* query);
    void detach(Query* query);
    // Open queries read the rest of their rows, so no cursor holds an old snapshot of
    // the database while this connection writes or a rollback cuts it short.
    void drainCursors();

    std::string name_;
    StringList params_;
    ConnectionSettings settings_;
    std::shared_ptr<kdb::Database> ownDatabase_;
    std::unique_ptr<kdb::Session> ownSession_;
    kdb_session* adopted_ = nullptr;
    kdb::Session* session_ = nullptr;
    std::vector<Query*> dataSets_;
};

// Rolls the database's transaction back on scope exit unless Commit() was called.
// Starts a transaction when none is open; when one is open already it joins it and
// leaves commit and rollback to whoever started it.
class TransactionGuard {
public:
    explicit TransactionGuard(Database& database);
    ~TransactionGuard();
    TransactionGuard(const TransactionGuard&) = delete;
    TransactionGuard& operator=(const TransactionGuard&) = delete;

    void Commit();
    bool Owner() const { return owner_; }

private:
    Database& database_;
    bool owner_ = false;
    bool done_ = false;
};

} // namespace data
