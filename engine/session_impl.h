// The inside of kdb::Session, as the procedural half of the engine sees it: it runs
// SQL inside the same connection and transaction, keeps per-session state and gives
// the clock and the storage connection for catalogue tables.
#pragma once

#include "engine/backend/backend.h"
#include "engine/kdb.h"
#include "engine/sql/emit.h"
#include "engine/statement_impl.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kdb {

struct DatabaseState;
namespace plsql {
class Interpreter;
}

struct Session::Impl {
    Impl(std::shared_ptr<DatabaseState> database, std::unique_ptr<backend::Connection> connection,
         std::string user);
    ~Impl();

    // Any statement, through the front door (engine/front_door.h).
    std::unique_ptr<Statement::Impl> prepare(std::string_view text);
    // Plain SQL only (SELECT, DML, DDL), never a PL/SQL block, program or role statement.
    std::unique_ptr<Statement::Impl> prepareSql(std::string_view sql);
    // Prepares, binds by name, executes; returns the rows affected.
    long long executeSql(std::string_view sql, const std::vector<std::pair<std::string, Value>>& binds = {});
    // Runs a query with binds and returns its first row, or nothing when it has none.
    std::vector<Value> queryRow(std::string_view sql,
                                const std::vector<std::pair<std::string, Value>>& binds = {});

    const std::string& user() const { return user_; } // upper case
    bool isAdministrator() const { return user_ == "SYSTEM"; }

    // Transactions. Without begin() every statement commits on its own. COMMIT and
    // ROLLBACK of a PL/SQL block call commit()/rollback(): they end the transaction,
    // including one the block's statement scope opened, and a new one starts at once
    // for the rest of that block.
    void begin();
    void commit();
    void rollback();
    bool inTransaction() const { return explicitTransaction_; }
    // Set when a failure made the storage roll back the whole open transaction (a
    // full disk while spilling it), not just the failed statement; the statement's
    // error then says so (ORA-02091) and the session starts afresh.
    bool transactionLost = false;

    // A failed statement changes nothing: every statement runs inside a scope that
    // rolls back what it did unless done() is called. `writes` begins an autocommit
    // transaction as an immediate one, so two writers never deadlock on an upgrade.
    class StatementScope {
    public:
        StatementScope(Impl& session, bool writes);
        ~StatementScope();
        StatementScope(const StatementScope&) = delete;
        StatementScope& operator=(const StatementScope&) = delete;
        void done(); // keeps the changes (and commits them when the session autocommits)

    private:
        Impl& session_;
        std::string savepoint_;
        bool opened_ = false;
        bool finished_ = false;
    };

    // The current date and time as a day serial (local time).
    double sysdate() const;
    // NEXT_DAY's day numbers follow the territory: Brazil counts 1 = Sunday.
    const std::string& territory() const { return territory_; }
    // Names of months and days in TO_CHAR follow the date language (ALTER SESSION SET
    // NLS_DATE_LANGUAGE); kept as the NLS argument TO_CHAR takes.
    const std::string& dateLanguage() const { return dateLanguage_; }
    void setDateLanguage(std::string nls) { dateLanguage_ = std::move(nls); }

    // The storage connection, for the catalogue tables of the procedural half.
    backend::Connection& connection() { return *connection_; }
    // The storage is a PostgreSQL server: the engine's own statements take its dialect.
    bool onServer() const { return connection_->dialect() == backend::Dialect::Postgres; }
    DatabaseState& database() { return *database_; }

    // Roles enabled in this session (upper case); the procedural half fills it at
    // sign-in (the user's default roles) and on SET ROLE, and reads it for grants.
    std::vector<std::string> enabledRoles;
    bool rolesChosen = false; // enabledRoles holds the sign-in or SET ROLE choice

    // Per-session state of the procedural half (package variables...), made on first use.
    std::unique_ptr<plsql::Interpreter> plsqlState;

    // ---- for the engine's own use
    // The catalogue as the emitter sees it, from this session's point of view.
    sql::Catalog& catalog() { return *catalog_; }
    // Fixes SYSDATE for the statement about to run (Oracle reads the clock once per statement).
    void startStatement();
    // Before a statement runs: takes in the catalogue changes other processes made
    // since the last look, so that what this process compiled against an older
    // catalogue is compiled again. `readsViews`: the statement expands a view.
    void followCatalog(bool readsViews);
    // Counts a change of the catalogue (DDL, grants, programs) and tells the other
    // sessions and processes on the database, once the transaction commits.
    void announceCatalogChange();
    double statementTime() const { return statementTime_; }
    // The storage name of a schema ("main" for SYSTEM); empty when the schema has no file yet.
    std::string storageSchema(const std::string& schema);
    // Creates the file of a schema that exists as a user, the first time an object goes in it.
    std::string createSchemaStorage(const std::string& schema);
    // Attaches schema files created by other sessions and creates this session's copy of
    // every global temporary table; used after a "no such table" from the storage.
    void refreshStorage();
    void createTemporaryTables();
    double nextValue(const std::string& sequence);
    double currentValue(const std::string& sequence) const;
    // A DDL statement ends the open transaction first, as in Oracle.
    void commitBeforeDdl();
    int activeScopes() const { return static_cast<int>(scopes_.size()); }

    // A query being fetched holds a read snapshot of the storage; a write must not
    // start from an old snapshot, so open queries read their remaining rows into
    // memory first.
    struct OpenQuery {
        virtual void drain() = 0;

    protected:
        ~OpenQuery() = default;
    };
    void queryOpened(OpenQuery* q);
    void queryClosed(OpenQuery* q);
    void drainOpenQueries();

private:
    // Records the value NEXTVAL gave for CURRVAL and returns it.
    double rememberCurrentValue(const std::string& sequence, double value);
    friend class StatementScope;
    void restartScopes();
    void registerFunctions();
    void clearTemporaryRowsOnCommit();
    // Reads the catalogue's version: another than this process last read clears what it compiled.
    void readCatalogVersion();

    std::shared_ptr<DatabaseState> database_;
    std::unique_ptr<backend::Connection> connection_;
    std::string user_;
    std::string territory_ = "BRAZIL";
    std::string dateLanguage_ = "NLS_DATE_LANGUAGE = AMERICAN";
    bool explicitTransaction_ = false;
    bool autoTransaction_ = false; // opened by an outermost StatementScope
    std::vector<std::string> scopes_;
    int savepointCounter_ = 0;
    double statementTime_ = 0;
    std::unique_ptr<sql::Catalog> catalog_;
    std::vector<std::pair<std::string, double>> currentValues_;
    std::vector<OpenQuery*> openQueries_;
    // The cursors that read the commits of other connections to a database file and
    // the catalogue's version; the former last seen.
    std::unique_ptr<backend::Cursor> dataVersion_, catalogVersion_;
    long long seenData_ = -1;
};

} // namespace kdb
