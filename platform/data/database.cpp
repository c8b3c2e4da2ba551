/*
 * Manages named databases in a process-wide registry guarded by a mutex, their connection life
 * cycle and transactions, and a scope guard over a transaction. A database either opens its own
 * engine database and session from its settings or adopts a host session handle; session_ points
 * at whichever is in use. Close always closes the attached queries before dropping the session.
 * Queries join and leave through attach and detach, so closing, draining and destruction reach
 * every query opened on the database.
 */
#include "platform/data/database.h"

#include "platform/data/error.h"
#include "platform/data/query.h"

#include <algorithm>
#include <mutex>

namespace data {

namespace {

struct Registry {
    std::mutex mutex;
    std::vector<Database*> databases;
};

Registry& registry() {
    // A function-local static is built on first use, so it exists even for a database constructed
    // during static initialisation.
    static Registry r;
    return r;
}

} // namespace

Database::Database(const std::string& databaseName) {
    SetDatabaseName(databaseName);
}

Database::~Database() {
    try {
        // Close runs first so attached queries close while the database is still whole; the loop
        // then cuts loose any query still listed if Close threw part way, and clearing the name
        // drops this object from the registry.
        Close();
    } catch (...) {
        // A destructor cannot report; the engine session goes away with this object anyway.
    }
    // Queries that were opened on this database forget it.
    for (Query* q : dataSets_)
        q->database_ = nullptr;
    SetDatabaseName("");
}

void Database::SetDatabaseName(const std::string& name) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    // The duplicate check runs before anything changes, so a refused name leaves the old name and
    // registration as they were; an empty name is never checked and leaves the database
    // unregistered.
    if (!name.empty()) {
        for (Database* d : r.databases)
            if (d != this && sameName(d->name_, name))
                throw Error("Duplicate database name '" + name + "'");
    }
    r.databases.erase(std::remove(r.databases.begin(), r.databases.end(), this), r.databases.end());
    name_ = name;
    if (!name_.empty())
        r.databases.push_back(this);
}

Database* Database::Find(const std::string& databaseName) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    for (Database* d : r.databases)
        if (sameName(d->name_, databaseName))
            return d;
    return nullptr;
}

void Database::Open() {
    if (session_)
        return;
    // BeforeConnect runs ahead of the checks, so it can still fill in the connection settings.
    if (BeforeConnect)
        BeforeConnect(*this);
    if (settings_.path.empty() && settings_.server.empty())
        throw Error("Database '" + name_ + "' has no connection settings");
    if (settings_.user.empty())
        throw Error("Database '" + name_ + "' has no user to sign in with");
    // A non-empty server takes precedence over the path.
    ownDatabase_ = settings_.server.empty() ? kdb::Database::open(settings_.path)
                                            : kdb::Database::openServer(settings_.server);
    try {
        ownSession_ = ownDatabase_->connect(settings_.user, settings_.password);
    } catch (...) {
        // When sign-in fails the engine database is dropped and session_ stays null, so Connected
        // remains false.
        ownDatabase_.reset();
        throw;
    }
    session_ = ownSession_.get();
    if (AfterConnect) {
        try {
            AfterConnect(*this);
        } catch (...) {
            // A connection whose preparation failed is not used: the next open starts over.
            Close();
            throw;
        }
    }
}

void Database::Close() {
    CloseDataSets();
    // Only a connection opened here is rolled back and released; an adopted handle is merely
    // forgotten, leaving the host's session and its transaction alone.
    if (ownSession_) {
        if (ownSession_->inTransaction()) {
            try {
                ownSession_->rollback();
            } catch (...) {
                // Closing goes on; the engine drops the transaction with the session.
            }
        }
        ownSession_.reset();
        ownDatabase_.reset();
    }
    adopted_ = nullptr;
    session_ = nullptr;
}

void Database::SetHandle(kdb_session* handle) {
    // Passing the handle already adopted does nothing; any other handle, even one that then fails
    // the check, closes the current connection first.
    if (handle && handle == adopted_)
        return;
    Close();
    if (!handle)
        return;
    kdb::Session* session = kdb_session_cpp(handle);
    if (!session)
        throw Error("Invalid database handle");
    adopted_ = handle;
    session_ = session;
}

kdb::Session& Database::Session() {
    Open();
    return *session_;
}

void Database::drainCursors() {
    for (Query* q : dataSets_)
        if (!q->AllFetched())
            q->FetchAll();
}

void Database::StartTransaction() {
    kdb::Session& s = Session();
    if (s.inTransaction())
        throw Error("A transaction is already active");
    // Cursors are drained before begin, so the transaction starts with no cursor still reading.
    drainCursors();
    s.begin();
}

void Database::Commit() {
    // Commit and Rollback do not open the database: with no session they throw as with no
    // transaction.
    if (!session_ || !session_->inTransaction())
        throw Error("No transaction is active");
    session_->commit();
}

void Database::Rollback() {
    if (!session_ || !session_->inTransaction())
        throw Error("No transaction is active");
    session_->rollback();
}

bool Database::InTransaction() const {
    return session_ && session_->inTransaction();
}

void Database::CloseDataSets() {
    // Closing runs the queries' close events, which may close other queries.
    while (!dataSets_.empty()) {
        Query* q = dataSets_.back();
        q->Close();
        detach(q);
    }
}

void Database::attach(Query* query) {
    if (std::find(dataSets_.begin(), dataSets_.end(), query) == dataSets_.end())
        dataSets_.push_back(query);
}

void Database::detach(Query* query) {
    dataSets_.erase(std::remove(dataSets_.begin(), dataSets_.end(), query), dataSets_.end());
}

TransactionGuard::TransactionGuard(Database& database) : database_(database) {
    // Inside an existing transaction the guard is not owner, so neither its Commit nor its
    // destructor touches the database.
    if (!database_.InTransaction()) {
        database_.StartTransaction();
        owner_ = true;
    }
}

TransactionGuard::~TransactionGuard() {
    // The InTransaction check skips the rollback when the transaction was already ended elsewhere,
    // for example by Commit on the database.
    if (owner_ && !done_ && database_.InTransaction()) {
        try {
            database_.Rollback();
        } catch (...) {
            // Already unwinding or closing: the rollback failure cannot be reported here.
        }
    }
}

void TransactionGuard::Commit() {
    if (owner_ && !done_)
        database_.Commit();
    // If database_.Commit throws, done_ stays false and the destructor rolls back.
    done_ = true;
}

} // namespace data
