#include "engine/database_state.h"
#include "engine/front_door.h"
#include "engine/plsql/interpreter.h"
#include "engine/plsql/plsql.h"
#include "engine/plsql/registered.h"
#include "engine/privileges.h"
#include "engine/session_impl.h"

#include "engine/dates.h"
#include "engine/sql/function_table.h"
#include "engine/sql/functions.h"
#include "engine/sql/lexer.h"
#include "engine/sql/numbers.h"
#include "engine/statement_sql.h"

#include <algorithm>

namespace kdb {

namespace {

// The catalogue as one session sees it: schemas are users, SYSTEM's objects live in
// main.db and are visible to everyone, global temporary tables live in each
// connection's temp schema.
class SessionCatalog final : public sql::Catalog {
public:
    explicit SessionCatalog(Session::Impl& session) : session_(session) {}

    // Inside a stored program names resolve in its owner's schema.
    std::string currentSchema() override { return plsql::currentUser(session_); }

    backend::Dialect dialect() override { return session_.connection().dialect(); }

    std::optional<sql::TableInfo> findTable(const std::string& schema, const std::string& name,
                                            bool orShared) override {
        if (auto t = lookup(schema, name))
            return t;
        if (orShared && schema != "SYSTEM")
            return lookup("SYSTEM", name);
        return std::nullopt;
    }

    bool isStoredFunction(const std::string& dottedName) override {
        return plsql::isFunction(session_, dottedName);
    }

    void requireVisible(const sql::Access& access) override {
        privileges::Rights rights = access.viewOwner.empty() ? plsql::currentRights(session_)
                                                             : privileges::Rights{access.viewOwner, {}};
        if (privileges::held(session_, rights, access.schema, access.name) == 0)
            throw access.sequence ? oraError(ora::SequenceNotFound) : oraError(ora::TableNotFound);
    }

    std::optional<std::string> viewReader(const std::string& owner, const std::string& name,
                                          const std::string& query, const std::string& reader) override {
        if (!session_.onServer())
            return std::nullopt;
        std::string user = reader.empty() ? plsql::currentRights(session_).user : reader;
        if (user == owner || user == "SYSTEM")
            return std::nullopt;
        return plsql::registered::viewFunction(session_, owner, name, query);
    }

    bool sequenceExists(const std::string& schema, const std::string& name) override {
        auto c = session_.connection().prepare(
            "SELECT 1 FROM main.KDB_SEQUENCES WHERE SCHEMA_NAME = ?1 AND NAME = ?2");
        c->bind(0, Value(schema));
        c->bind(1, Value(name));
        return c->step();
    }

private:
    std::optional<sql::TableInfo> lookup(const std::string& schema, const std::string& name) {
        // The user and role catalogues hold password hashes: nobody reaches them through
        // SQL. The storage ignores the case of table names, so neither does this check.
        if (schema == "SYSTEM") {
            std::string upper = sql::upperAscii(name);
            if (upper == "KDB_USERS" || upper == "KDB_ROLES")
                return std::nullopt;
        }
        auto& conn = session_.connection();
        sql::TableInfo info;
        info.schema = schema;
        info.name = name;
        {
            auto c = conn.prepare("SELECT 1 FROM main.KDB_TEMP_TABLES WHERE SCHEMA_NAME = ?1 AND NAME = ?2");
            c->bind(0, Value(schema));
            c->bind(1, Value(name));
            if (c->step()) {
                info.temporary = true;
                std::string storageName = schema + "$" + name;
                std::string temp = session_.onServer() ? "pg_temp" : "temp";
                info.storage = temp + "." + sql::quoteIdentifier(storageName);
                if (!readColumns(info, temp, storageName)) {
                    session_.createTemporaryTables();
                    readColumns(info, temp, storageName);
                }
                return info;
            }
        }
        {
            auto c = conn.prepare("SELECT TEXT FROM main.KDB_VIEWS WHERE SCHEMA_NAME = ?1 AND NAME = ?2");
            c->bind(0, Value(schema));
            c->bind(1, Value(name));
            if (c->step()) {
                info.view = true;
                info.viewText = c->column(0, false).toString();
                auto cols =
                    conn.prepare("SELECT NAME, TYPE, SIZE FROM main.KDB_VIEW_COLUMNS WHERE SCHEMA_NAME = ?1 "
                                 "AND VIEW_NAME = ?2 ORDER BY POSITION");
                cols->bind(0, Value(schema));
                cols->bind(1, Value(name));
                while (cols->step())
                    info.columns.push_back(
                        {cols->column(0, false).toString(),
                         static_cast<ColumnType>(static_cast<int>(cols->column(1, false).number())),
                         static_cast<int>(cols->column(2, false).number())});
                return info;
            }
        }
        std::string storage = session_.storageSchema(schema);
        if (storage.empty())
            return std::nullopt;
        info.storage = sql::quoteIdentifier(storage) + "." + sql::quoteIdentifier(name);
        if (!readColumns(info, storage, name))
            return std::nullopt;
        return info;
    }

    bool readColumns(sql::TableInfo& info, const std::string& storage, const std::string& table) {
        // On a server the engine's declared type is the column's comment; the server's
        // own type (NUMERIC, TEXT...) says less.
        auto c =
            session_.onServer()
                ? session_.connection().prepare(
                      "SELECT a.attname, coalesce(col_description(a.attrelid, a.attnum), "
                      "format_type(a.atttypid, a.atttypmod)) FROM pg_attribute a JOIN pg_class t ON t.oid = "
                      "a.attrelid WHERE t.relname = ?1 AND t.relnamespace = CASE WHEN ?2 = 'pg_temp' THEN "
                      "pg_my_temp_schema() ELSE (SELECT oid FROM pg_namespace WHERE nspname = ?2) END AND "
                      "t.relkind IN ('r', 'p', 'v') AND a.attnum > 0 AND NOT a.attisdropped ORDER BY "
                      "a.attnum")
                : session_.connection().prepare(
                      "SELECT name, type FROM pragma_table_info(?1, ?2) ORDER BY cid");
        c->bind(0, Value(table));
        c->bind(1, Value(storage));
        bool any = false;
        while (c->step()) {
            any = true;
            ColumnInfo col;
            col.name = c->column(0, false).toString();
            std::string declared = c->column(1, false).toString();
            // A server column without the engine's type (a catalogue table) reads as the
            // nearest engine type.
            if (session_.onServer()) {
                std::string base = sql::upperAscii(declared.substr(0, declared.find('(')));
                if (base == "NUMERIC" || base == "INTEGER" || base == "BIGINT")
                    declared = "NUMBER";
                else if (base == "BYTEA")
                    declared = "BLOB";
            }
            col.type = sql::columnTypeFromDeclared(declared, &col.size);
            sql::numberShapeFromDeclared(declared, col);
            info.columns.push_back(col);
        }
        return any;
    }

    Session::Impl& session_;
};

} // namespace

Session::Impl::Impl(std::shared_ptr<DatabaseState> database, std::unique_ptr<backend::Connection> connection,
                    std::string user)
    : database_(std::move(database)), connection_(std::move(connection)), user_(std::move(user)) {
    catalog_ = std::make_unique<SessionCatalog>(*this);
    registerFunctions();
    // A server's schemas are there for every session; its temporary tables are made
    // when the session first names them.
    if (!onServer())
        refreshStorage();
    // What this process compiled before may be older than the catalogue.
    readCatalogVersion();
}

Session::Impl::~Impl() {
    // The procedural half keeps prepared statements and storage cursors of this
    // session; they go first, while the connection and the list of open queries
    // they report to still exist.
    plsqlState.reset();
    try {
        if (connection_ && connection_->inTransaction())
            connection_->execute("ROLLBACK");
    } catch (...) {
        // Closing the connection rolls back anyway; nothing else can be done here.
    }
}

void Session::Impl::registerFunctions() {
    for (const auto& f : sql::builtinFunctions())
        connection_->defineFunction(f.storageName, f.arguments, f.call, f.deterministic);
    for (const auto& f : sql::tableFunctions())
        connection_->defineFunction(f.storageName, -1, f.call, f.deterministic);
    for (const auto& a : sql::tableAggregates())
        connection_->defineAggregate(a.storageName, a.arguments, backend::collectingAggregate(a.finish));
    for (const auto& a : sql::builtinAggregates())
        connection_->defineAggregate(a.storageName, a.arguments, a.factory);
    connection_->defineFunction(
        "kdb_sysdate", 0,
        [this](const std::vector<Value>&) {
            return Value::date(statementTime_ != 0 ? statementTime_ : currentSerial());
        },
        false);
    connection_->defineFunction(
        "kdb_user", 0, [this](const std::vector<Value>&) { return Value(user_); }, false);
    connection_->defineFunction(
        "kdb_date_language", 0, [this](const std::vector<Value>&) { return Value(dateLanguage_); }, false);
    connection_->defineFunction(
        "kdb_nextval", 1, [this](const std::vector<Value>& a) { return Value(nextValue(a[0].text())); },
        false);
    connection_->defineFunction(
        "kdb_currval", 1, [this](const std::vector<Value>& a) { return Value(currentValue(a[0].text())); },
        false);
    connection_->defineFunction(
        "kdb_call", -1,
        [this](const std::vector<Value>& a) {
            std::vector<Value> args(a.begin() + 1, a.end());
            return plsql::callFunction(*this, a[0].text(), args);
        },
        false);
}

std::unique_ptr<Statement::Impl> Session::Impl::prepare(std::string_view text) {
    return prepareStatement(*this, text);
}

std::unique_ptr<Statement::Impl> Session::Impl::prepareSql(std::string_view sql) {
    return prepareSqlStatement(*this, sql);
}

long long Session::Impl::executeSql(std::string_view sql,
                                    const std::vector<std::pair<std::string, Value>>& binds) {
    auto st = prepareSql(sql);
    for (const auto& [name, value] : binds)
        st->bind(name, value);
    st->execute();
    return st->rowsAffected();
}

std::vector<Value> Session::Impl::queryRow(std::string_view sql,
                                           const std::vector<std::pair<std::string, Value>>& binds) {
    auto st = prepareSql(sql);
    for (const auto& [name, value] : binds)
        st->bind(name, value);
    st->execute();
    std::vector<Value> row;
    if (st->fetch())
        for (std::size_t i = 0; i < st->columns().size(); ++i)
            row.push_back(st->value(i));
    return row;
}

void Session::Impl::begin() {
    explicitTransaction_ = true;
}

void Session::Impl::commit() {
    if (connection_->inTransaction())
        connection_->execute("COMMIT");
    clearTemporaryRowsOnCommit();
    explicitTransaction_ = false;
    restartScopes();
}

void Session::Impl::rollback() {
    if (connection_->inTransaction())
        connection_->execute("ROLLBACK");
    explicitTransaction_ = false;
    restartScopes();
}

void Session::Impl::restartScopes() {
    // A COMMIT or ROLLBACK inside a PL/SQL block ends the transaction its statement
    // scope opened; what follows in the block runs in a new one.
    if (scopes_.empty())
        return;
    connection_->execute(onServer() ? "BEGIN" : "BEGIN IMMEDIATE");
    for (const auto& sp : scopes_)
        connection_->execute("SAVEPOINT " + sp);
}

void Session::Impl::commitBeforeDdl() {
    if (!scopes_.empty())
        return;
    if (connection_->inTransaction())
        connection_->execute("COMMIT");
    explicitTransaction_ = false;
}

void Session::Impl::clearTemporaryRowsOnCommit() {
    // The server's temporary tables of ON COMMIT DELETE ROWS clear themselves.
    if (onServer())
        return;
    auto c = connection_->prepare("SELECT SCHEMA_NAME, NAME FROM main.KDB_TEMP_TABLES WHERE PRESERVE = 0");
    std::vector<std::string> names;
    while (c->step())
        names.push_back(c->column(0, false).toString() + "$" + c->column(1, false).toString());
    c.reset();
    for (const auto& n : names) {
        try {
            connection_->execute("DELETE FROM temp." + sql::quoteIdentifier(n));
        } catch (const backend::Failure&) {
            // this session never used the table: nothing to clear
        }
    }
}

Session::Impl::StatementScope::StatementScope(Impl& session, bool writes) : session_(session) {
    (void)writes;
    auto& conn = *session.connection_;
    if (!conn.inTransaction()) {
        session.drainOpenQueries();
        // Immediate: the write lock is taken now, never upgraded from a read lock later.
        // The server locks rows, not the file: a plain transaction.
        conn.execute(session.onServer() ? "BEGIN" : "BEGIN IMMEDIATE");
        if (!session.explicitTransaction_)
            session.autoTransaction_ = true;
        opened_ = true;
    }
    savepoint_ = "kdb_sp" + std::to_string(++session.savepointCounter_);
    conn.execute("SAVEPOINT " + savepoint_);
    session.scopes_.push_back(savepoint_);
}

Session::Impl::StatementScope::~StatementScope() {
    if (finished_)
        return;
    auto& conn = *session_.connection_;
    session_.scopes_.pop_back();
    try {
        if (!conn.inTransaction() && (!opened_ || session_.explicitTransaction_)) {
            // The storage undid more than this statement: the work before it is gone.
            session_.transactionLost = true;
            session_.explicitTransaction_ = false;
            session_.autoTransaction_ = false;
        }
        if (conn.inTransaction()) {
            conn.execute("ROLLBACK TO " + savepoint_);
            conn.execute("RELEASE " + savepoint_);
        }
        if (opened_ && !session_.explicitTransaction_ && session_.scopes_.empty() && conn.inTransaction()) {
            conn.execute("ROLLBACK");
            session_.autoTransaction_ = false;
        }
    } catch (...) {
        // The statement's own error is already on its way; a failed rollback leaves
        // nothing better to report.
    }
}

void Session::Impl::StatementScope::done() {
    auto& conn = *session_.connection_;
    finished_ = true;
    session_.scopes_.pop_back();
    if (conn.inTransaction())
        conn.execute("RELEASE " + savepoint_);
    if (opened_ && !session_.explicitTransaction_ && session_.scopes_.empty() && conn.inTransaction()) {
        conn.execute("COMMIT");
        session_.autoTransaction_ = false;
        session_.clearTemporaryRowsOnCommit();
    }
}

void Session::Impl::queryOpened(OpenQuery* q) {
    openQueries_.push_back(q);
}

void Session::Impl::queryClosed(OpenQuery* q) {
    std::erase(openQueries_, q);
}

void Session::Impl::drainOpenQueries() {
    auto queries = openQueries_;
    for (OpenQuery* q : queries)
        q->drain();
}

double Session::Impl::sysdate() const {
    return currentSerial();
}

void Session::Impl::startStatement() {
    statementTime_ = currentSerial();
}

void Session::Impl::followCatalog(bool readsViews) {
    // A statement compiled against a table changed since fails and is compiled again
    // then; one that expands a view would read it as it was, without an error. A server
    // tells of other sessions' changes as they commit, and a statement that reads a view
    // asks for the version itself rather than wait for that word; a file tells whether
    // another connection committed anything since, and only then is the version worth
    // reading.
    if (onServer()) {
        if (connection_->catalogChanged())
            database_->invalidate();
        if (readsViews)
            readCatalogVersion();
        return;
    }
    if (!readsViews)
        return;
    if (!dataVersion_)
        dataVersion_ = connection_->prepare("PRAGMA data_version");
    dataVersion_->reset();
    long long data =
        dataVersion_->step() ? static_cast<long long>(dataVersion_->column(0, false).number()) : 0;
    dataVersion_->reset();
    if (data != std::exchange(seenData_, data))
        readCatalogVersion();
}

void Session::Impl::readCatalogVersion() {
    try {
        if (!catalogVersion_)
            catalogVersion_ = connection_->prepare("SELECT v FROM main.KDB_PLSQL_VERSION");
        catalogVersion_->reset();
        if (catalogVersion_->step())
            database_->followVersion(static_cast<long long>(catalogVersion_->column(0, false).number()));
        catalogVersion_->reset();
    } catch (const backend::Failure&) {
        // A database being made has no catalogue yet, and nothing compiled against it.
        catalogVersion_.reset();
    }
}

void Session::Impl::announceCatalogChange() {
    connection_->execute("UPDATE main.KDB_PLSQL_VERSION SET v = v + 1");
    connection_->announceCatalogChange();
    database_->invalidate();
}

std::string Session::Impl::storageSchema(const std::string& schema) {
    if (schema == "SYSTEM")
        return "main";
    if (onServer()) {
        // A user's schema is made with the user.
        auto c = connection_->prepare("SELECT 1 FROM pg_namespace WHERE nspname = ?1");
        c->bind(0, Value(schema));
        return c->step() ? schema : std::string();
    }
    if (connection_->isAttached(schema))
        return schema;
    // Another session may have created the schema's file since we connected.
    auto c = connection_->prepare("SELECT FILE FROM main.KDB_SCHEMAS WHERE NAME = ?1");
    c->bind(0, Value(schema));
    if (!c->step())
        return {};
    std::string file = c->column(0, false).toString();
    c.reset();
    if (connection_->inTransaction())
        return {};
    connection_->attach(database_->directory / file, schema);
    return schema;
}

std::string Session::Impl::createSchemaStorage(const std::string& schema) {
    std::string existing = storageSchema(schema);
    if (!existing.empty())
        return existing;
    if (onServer())
        throw oraError(ora::UserNotFound, "user '" + schema + "' does not exist");
    auto user = connection_->prepare("SELECT 1 FROM main.KDB_USERS WHERE NAME = ?1");
    user->bind(0, Value(schema));
    if (!user->step())
        throw oraError(ora::UserNotFound, "user '" + schema + "' does not exist");
    user.reset();
    std::string file = sql::lowerAscii(schema) + ".db";
    try {
        connection_->attach(database_->directory / file, schema);
    } catch (const backend::Failure&) {
        // The storage attaches a limited number of files (ten, main.db and temp included).
        throw oraError(ora::StorageUnavailable, "unable to create storage for schema " + schema +
                                                    ": no more schemas can hold objects in this database");
    }
    auto c = connection_->prepare("INSERT OR IGNORE INTO main.KDB_SCHEMAS (NAME, FILE) VALUES (?1, ?2)");
    c->bind(0, Value(schema));
    c->bind(1, Value(file));
    c->step();
    return schema;
}

void Session::Impl::refreshStorage() {
    if (onServer()) {
        createTemporaryTables();
        return;
    }
    if (connection_->inTransaction())
        return;
    auto c = connection_->prepare("SELECT NAME, FILE FROM main.KDB_SCHEMAS");
    std::vector<std::pair<std::string, std::string>> schemas;
    while (c->step())
        schemas.emplace_back(c->column(0, false).toString(), c->column(1, false).toString());
    c.reset();
    for (const auto& [name, file] : schemas)
        if (!connection_->isAttached(name))
            connection_->attach(database_->directory / file, name);
    createTemporaryTables();
}

void Session::Impl::createTemporaryTables() {
    auto c = connection_->prepare("SELECT SCHEMA_NAME, DDL FROM main.KDB_TEMP_TABLES");
    std::vector<std::pair<std::string, std::string>> ddl;
    while (c->step())
        ddl.emplace_back(c->column(0, false).toString(), c->column(1, false).toString());
    c.reset();
    for (const auto& [schema, d] : ddl) {
        // On a server the statements another user stored run as a role that holds
        // nothing, never with this session's rights; one it refuses leaves that table out.
        if (!onServer() || schema == user_ || schema == "SYSTEM") {
            connection_->execute(d);
            continue;
        }
        try {
            auto other = connection_->prepare("SELECT main.kdb_create_temporary(?1)");
            other->bind(0, Value(d));
            other->step();
        } catch (const backend::Failure&) {
        }
    }
}

double Session::Impl::nextValue(const std::string& sequence) {
    std::size_t dot = sequence.find('.');
    std::string schema = sequence.substr(0, dot), name = sequence.substr(dot + 1);
    if (onServer()) {
        // Engine sequences are the server's: numbers never repeat across sessions.
        if (storageSchema(schema).empty())
            throw oraError(ora::SequenceNotFound);
        auto c = connection_->prepare("SELECT nextval(CAST(?1 AS regclass))");
        c->bind(0, Value(sql::quoteIdentifier(schema == "SYSTEM" ? "main" : schema) + "." +
                         sql::quoteIdentifier(name)));
        double value = 0;
        try {
            c->step();
            value = c->column(0, false).number();
        } catch (const backend::Failure&) {
            throw oraError(ora::SequenceNotFound);
        }
        return rememberCurrentValue(sequence, value);
    }
    auto c = connection_->prepare(
        "SELECT NEXT_VALUE, INCREMENT FROM main.KDB_SEQUENCES WHERE SCHEMA_NAME = ?1 AND NAME = ?2");
    c->bind(0, Value(schema));
    c->bind(1, Value(name));
    if (!c->step())
        throw oraError(ora::SequenceNotFound);
    double value = c->column(0, false).number();
    double increment = c->column(1, false).number();
    c.reset();
    auto u = connection_->prepare(
        "UPDATE main.KDB_SEQUENCES SET NEXT_VALUE = ?3 WHERE SCHEMA_NAME = ?1 AND NAME = ?2");
    u->bind(0, Value(schema));
    u->bind(1, Value(name));
    u->bind(2, Value(value + increment));
    u->step();
    return rememberCurrentValue(sequence, value);
}

double Session::Impl::rememberCurrentValue(const std::string& sequence, double value) {
    auto it = std::find_if(currentValues_.begin(), currentValues_.end(),
                           [&](const auto& p) { return p.first == sequence; });
    if (it == currentValues_.end())
        currentValues_.emplace_back(sequence, value);
    else
        it->second = value;
    return value;
}

double Session::Impl::currentValue(const std::string& sequence) const {
    auto it = std::find_if(currentValues_.begin(), currentValues_.end(),
                           [&](const auto& p) { return p.first == sequence; });
    if (it == currentValues_.end())
        throw oraError(ora::SequenceNotYetDefined,
                       "sequence " + sequence + ".CURRVAL is not yet defined in this session");
    return it->second;
}

// ---------------------------------------------------------------- Session

Session::Session(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Session::~Session() = default;

std::unique_ptr<Statement> Session::prepare(std::string_view sql) {
    return std::unique_ptr<Statement>(new Statement(impl_->prepare(sql)));
}

long long Session::execute(std::string_view sql, const std::vector<std::pair<std::string, Value>>& binds) {
    auto st = prepare(sql);
    for (const auto& [name, value] : binds)
        st->bind(name, value);
    st->execute();
    return st->rowsAffected();
}

void Session::begin() {
    impl_->begin();
}
void Session::commit() {
    impl_->commit();
}
void Session::rollback() {
    impl_->rollback();
}
bool Session::inTransaction() const {
    return impl_->inTransaction();
}
const std::string& Session::user() const {
    return impl_->user();
}

} // namespace kdb
