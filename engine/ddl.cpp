// DDL and transaction statements, carried out by the engine: it keeps the Oracle
// catalogue (constraint names, sequences, views, temporary tables, users) in main.db
// next to the storage's own schema.
#include "engine/backend/postgres.h"
#include "engine/database_state.h"
#include "engine/plsql/plsql.h"
#include "engine/plsql/registered.h"
#include "engine/privileges.h"
#include "engine/sql/function_table.h"
#include "engine/sql/lexer.h"
#include "engine/statement_sql.h"
#include "engine/users.h"

#include <cmath>
#include <cstdio>

namespace kdb {

namespace {

using sql::quoteIdentifier;
using sql::StatementKind;

// Gives the declared type text of a query column for CREATE TABLE AS SELECT: CHAR without a size
// becomes CHAR(1), and every type not listed, Unknown included, becomes VARCHAR2 of its size or of
// 4000.
std::string typeTextOf(const ColumnInfo& c) {
    switch (c.type) {
    case ColumnType::Number:
        return "NUMBER";
    case ColumnType::Date:
        return "DATE";
    case ColumnType::Clob:
        return "CLOB";
    case ColumnType::Blob:
        return "BLOB";
    case ColumnType::Char:
        return "CHAR(" + std::to_string(c.size > 0 ? c.size : 1) + ")";
    default:
        return "VARCHAR2(" + std::to_string(c.size > 0 ? c.size : 4000) + ")";
    }
}

// A column's type on a server: numbers and day serials are NUMERIC (with the declared
// precision and scale), text is TEXT (lengths stay the engine's checks), BLOB is BYTEA.
std::string serverTypeOf(const sql::ColumnDef& def) {
    // Character types map to TEXT and binary ones to BYTEA; NUMBER(10,2) becomes NUMERIC(10,2) and
    // NUMBER(5) becomes NUMERIC(5), while NUMBER without a size, DATE and any other name fall
    // through to plain NUMERIC.
    if (def.type == "VARCHAR2" || def.type == "CHAR" || def.type == "CLOB" || def.type == "NVARCHAR2" ||
        def.type == "VARCHAR" || def.type == "NCHAR" || def.type == "NCLOB" || def.type == "LONG")
        return "TEXT";
    if (def.type == "BLOB" || def.type == "RAW")
        return "BYTEA";
    if (def.type == "NUMBER" && def.size > 0)
        return "NUMERIC(" + std::to_string(def.size) + (def.scale ? "," + std::to_string(*def.scale) : "") +
               ")";
    return "NUMERIC";
}

// A text written as a literal of the server's SQL (for COMMENT, which takes no parameters).
std::string serverLiteral(const std::string& text) {
    // Each quote is doubled, so O'Brien becomes 'O''Brien'.
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

// Runs one DDL, transaction or ALTER SESSION statement. It takes no binds and returns no columns
// or rows. All its work happens in execute, which routes through run to one handler per statement
// kind.
class DdlStatement final : public Statement::Impl {
public:
    DdlStatement(Session::Impl& session, sql::SqlStatement st, std::string text)
        : session_(session), st_(std::move(st)), text_(std::move(text)) {}

    const std::vector<std::string>& paramNames() const override { return noParams_; }
    void bind(std::string_view, const Value&) override { throw oraError(ora::IllegalVariable); }
    void clearBindings() override {}
    bool fetch() override { return false; }
    bool isQuery() const override { return false; }
    const std::vector<ColumnInfo>& columns() const override { return noColumns_; }
    const Value& value(std::size_t) const override {
        throw oraError(ora::NotInSelectList, "variable not in select list");
    }
    long long rowsAffected() const override { return affected_; }
    Value boundValue(std::string_view) const override { throw oraError(ora::IllegalVariable); }

    // COMMIT and ROLLBACK go straight to the session, and ALTER SESSION only changes settings, so
    // none of the three reaches commitBeforeDdl or opens a statement scope.
    void execute() override {
        if (st_.kind == StatementKind::Commit)
            return session_.commit();
        if (st_.kind == StatementKind::Rollback)
            return session_.rollback();
        if (st_.kind == StatementKind::AlterSession)
            return alterSession();
        // Called for every kind the three returns above do not handle, before the storage is
        // prepared and before the scope opens.
        session_.commitBeforeDdl();
        try {
            prepareStorage();
            // scope.done() is reached only after run and the follow-up steps succeed; any throw
            // leaves the scope without done being called.
            Session::Impl::StatementScope scope(session_, true);
            run();
            // A program stored before the tables it reads existed is registered now.
            if (server() &&
                (st_.kind == StatementKind::CreateTable || st_.kind == StatementKind::AlterTable ||
                 st_.kind == StatementKind::CreateView || st_.kind == StatementKind::CreateSequence)) {
                // invalidate comes before registerPending, so registration does not work from
                // state held from before this statement.
                session_.database().invalidate();
                plsql::registered::registerPending(session_);
            }
            // Other processes compile against the catalogue as it now stands.
            if (st_.kind != StatementKind::TruncateTable && st_.kind != StatementKind::CreateIndex &&
                st_.kind != StatementKind::DropIndex && st_.kind != StatementKind::AlterUser)
                session_.announceCatalogChange();
            scope.done();
        } catch (const backend::Failure& f) {
            session_.database().invalidate();
            throw oracleError(session_, f, nullptr);
        }
        session_.database().invalidate();
    }

private:
    // ALTER SESSION SET NLS_DATE_LANGUAGE = name | 'name' changes the language of date
    // names; the other settings are accepted and keep their values (territory Brazil).
    void alterSession() {
        // Each assignment is checked in turn, and every setting other than NLS_DATE_LANGUAGE is
        // skipped without error.
        for (const auto& [setting, value] : st_.assignments) {
            if (setting.name != "NLS_DATE_LANGUAGE")
                continue;
            // A bare one-part name is taken as written, and a string literal is upper-cased
            // ('portuguese' gives NLS_DATE_LANGUAGE = PORTUGUESE). Any other expression leaves the
            // name empty for the check below to judge.
            std::string language = value->kind == sql::ExprKind::Name && value->name.size() == 1
                                       ? value->name[0].name
                                   : value->kind == sql::ExprKind::String ? sql::upperAscii(value->text)
                                                                          : "";
            std::string nls = "NLS_DATE_LANGUAGE = " + language;
            // The language is validated before setDateLanguage, so a rejected name leaves the
            // session unchanged, and any Error becomes InvalidNlsEnvironment.
            try {
                sql::dateLanguageFromNls(nls);
            } catch (const Error&) {
                throw oraError(ora::InvalidNlsEnvironment,
                               "Cannot access NLS data files or invalid environment specified");
            }
            // The session keeps the language. On a server, the set_config call below passes false
            // as its third argument, which keeps the value for the whole server session rather
            // than only the current transaction.
            session_.setDateLanguage(nls);
            // The server's date functions read the language from the session's settings.
            if (server())
                bindExec("SELECT set_config('kdb.date_language', ?1, false)", {Value(nls)});
        }
    }

    auto& conn() { return session_.connection(); }
    bool server() const { return session_.onServer(); }
    // The server login role of an engine user, written as an identifier.
    std::string role(const std::string& user) const {
        return quoteIdentifier(session_.database().loginRole(user));
    }
    // The server schema holding a schema's objects.
    static std::string serverSchema(const std::string& schema) {
        // SYSTEM's objects live in the server schema main; every other schema keeps its own name.
        return schema == "SYSTEM" ? "main" : schema;
    }
    // Objects SYSTEM creates in another user's schema belong to that user, as the schema
    // does, so the user's login role reaches them on the server too.
    void giveToOwner(const std::string& kind, const std::string& qualified, const std::string& schema) {
        // Does nothing when not on a server. Ownership moves only when the object is made in a
        // schema that is neither SYSTEM's nor the session user's own. The grant to the schema's
        // rights role is made in every case: sequence privileges for sequences, row privileges for
        // anything else.
        if (!server())
            return;
        if (schema != "SYSTEM" && schema != session_.user())
            exec("ALTER " + kind + " " + qualified + " OWNER TO " + role(schema));
        // What the owner's programs reach, whoever runs them.
        exec("GRANT " +
             std::string(kind == "SEQUENCE" ? "USAGE, SELECT, UPDATE" : "SELECT, INSERT, UPDATE, DELETE") +
             " ON " + kind + " " + qualified + " TO " +
             quoteIdentifier(session_.database().rightsRole(schema)));
    }
    // kinds is a set of pg_class relkind letters matched with position: "i" finds only indexes,
    // while "irSvm" also finds tables, sequences, views and materialized views. The values bind in
    // order to ?1 name, ?2 schema and ?3 kinds.
    bool serverRelation(const std::string& schema, const std::string& name, const char* kinds) {
        return exists("SELECT 1 FROM pg_class WHERE relname = ?1 AND position(relkind::text IN ?3) > 0 AND "
                      "relnamespace = (SELECT oid FROM pg_namespace WHERE nspname = ?2)",
                      {Value(name), Value(schema), Value(std::string(kinds))});
    }

    // Unqualified names are in the schema of whoever runs the statement (inside a
    // stored program, its owner).
    std::string schemaOf(const std::vector<sql::Identifier>& name) const {
        // For a qualified name, the first part is the schema, however many parts the name has.
        return name.size() >= 2 ? name[0].name : plsql::currentUser(session_);
    }

    // Only SYSTEM and a schema's owner create, change or drop objects in it. Someone
    // with no privilege on an existing object is not told that it exists.
    void requireOwner(const std::string& schema, const std::string& object = {}, bool sequence = false) {
        // For user A acting on B.T, the outcome depends on A's privileges. With no privilege on T,
        // the error is table not found (or sequence not found when sequence is set). With some
        // privilege, it is insufficient privileges. Without an object name, it is always
        // insufficient privileges.
        privileges::Rights rights = plsql::currentRights(session_);
        if (rights.user == schema || rights.user == "SYSTEM")
            return;
        if (!object.empty() && privileges::held(session_, rights, schema, object) == 0)
            throw sequence ? oraError(ora::SequenceNotFound) : oraError(ora::TableNotFound);
        throw oraError(ora::InsufficientPrivileges);
    }

    bool userExists(const std::string& name) {
        auto c = conn().prepare("SELECT 1 FROM main.KDB_USERS WHERE NAME = ?1");
        c->bind(0, Value(name));
        return c->step();
    }

    void requireAdministrator() {
        if (!session_.isAdministrator())
            throw oraError(ora::InsufficientPrivileges);
    }

    // Objects go into their schema's file; a schema gets its file with its first object.
    // ATTACH cannot run inside a transaction, so this happens before the statement's scope.
    void prepareStorage() {
        // Only a permanent CREATE TABLE outside SYSTEM needs the schema's own storage; temporary
        // tables go to temp and SYSTEM's tables go to main.
        if (st_.kind == StatementKind::CreateTable && !st_.temporary) {
            std::string schema = schemaOf(st_.table);
            if (schema != "SYSTEM")
                session_.createSchemaStorage(schema);
        }
    }

    void exec(const std::string& sql) { conn().execute(sql); }

    // Values bind to 0-based positions, so the first value fills ?1. Stepping until no row remains
    // runs the statement to completion and discards any rows, as for the set_config SELECT.
    void bindExec(const std::string& sql, const std::vector<Value>& values) {
        auto c = conn().prepare(sql);
        for (std::size_t i = 0; i < values.size(); ++i)
            c->bind(static_cast<int>(i), values[i]);
        while (c->step()) {
        }
    }

    // Reads only the first row: the result is true as soon as one row exists.
    bool exists(const std::string& sql, const std::vector<Value>& values) {
        auto c = conn().prepare(sql);
        for (std::size_t i = 0; i < values.size(); ++i)
            c->bind(static_cast<int>(i), values[i]);
        return c->step();
    }

    // The counter row is created once, with ON CONFLICT DO NOTHING keeping a second insert from
    // failing; it is then incremented and read. The first name is SYS_C0000001, and %07lld pads to
    // seven digits, so value 42 gives SYS_C0000042.
    std::string newConstraintName() {
        bindExec(
            "INSERT INTO main.KDB_COUNTERS (NAME, VALUE) VALUES ('CONSTRAINT', 0) ON CONFLICT DO NOTHING",
            {});
        bindExec("UPDATE main.KDB_COUNTERS SET VALUE = VALUE + 1 WHERE NAME = 'CONSTRAINT'", {});
        auto c = conn().prepare("SELECT VALUE FROM main.KDB_COUNTERS WHERE NAME = 'CONSTRAINT'");
        c->step();
        char buf[32];
        std::snprintf(buf, sizeof buf, "SYS_C%07lld", static_cast<long long>(c->column(0, false).number()));
        return buf;
    }

    // Columns are stored comma-joined without spaces, so (A, B) is recorded as "A,B"; kind is P
    // for primary key and U for unique.
    void recordConstraint(const std::string& schema, const std::string& table, const std::string& name,
                          const char* kind, const std::vector<sql::Identifier>& columns) {
        std::string cols;
        for (const auto& c : columns)
            cols += (cols.empty() ? "" : ",") + c.name;
        bindExec("INSERT INTO main.KDB_CONSTRAINTS (SCHEMA_NAME, TABLE_NAME, NAME, KIND, COLUMNS) VALUES "
                 "(?1, ?2, ?3, ?4, ?5)",
                 {Value(schema), Value(table), Value(name), Value(kind), Value(cols)});
    }

    // Tables found by the catalogue and sequences share one namespace per schema, so either one
    // makes the name taken.
    bool nameTaken(const std::string& schema, const std::string& name) {
        if (session_.catalog().findTable(schema, name, false))
            return true;
        return exists("SELECT 1 FROM main.KDB_SEQUENCES WHERE SCHEMA_NAME = ?1 AND NAME = ?2",
                      {Value(schema), Value(name)});
    }

    void run() {
        switch (st_.kind) {
        case StatementKind::CreateTable:
            return createTable();
        case StatementKind::DropTable:
            return dropTable();
        case StatementKind::TruncateTable:
            return truncateTable();
        case StatementKind::AlterTable:
            return alterTable();
        case StatementKind::CreateView:
            return createView();
        case StatementKind::DropView:
            return dropView();
        case StatementKind::CreateIndex:
            return createIndex();
        case StatementKind::DropIndex:
            return dropIndex();
        case StatementKind::CreateSequence:
            return createSequence();
        case StatementKind::DropSequence:
            return dropSequence();
        case StatementKind::CreateUser:
            return createUser();
        case StatementKind::AlterUser:
            return alterUser();
        case StatementKind::DropUser:
            return dropUser();
        // Any other statement kind that reaches run is reported as an invalid statement.
        default:
            throw oraError(ora::InvalidStatement);
        }
    }

    // The server gets its mapped type, and the local store gets the declared type text. NOT NULL
    // is left off identity columns because the local identity trigger fills the column only after
    // the row has been inserted with it empty, which NOT NULL would reject.
    std::string columnSql(const sql::ColumnDef& def, bool notNull) {
        std::string out =
            quoteIdentifier(def.name.name) + " " + (server() ? serverTypeOf(def) : def.typeText());
        if (notNull && !def.identity)
            out += " NOT NULL";
        if (def.defaultValue) {
            std::vector<sql::Access> accesses;
            // The default is translated like any expression, and the objects it reads are checked
            // against the current rights, so a default cannot read what its creator may not.
            out += " DEFAULT (" + sql::translateExpression(*def.defaultValue, session_.catalog(), &accesses) +
                   ")";
            privileges::check(session_, plsql::currentRights(session_), accesses);
        }
        // VARCHAR2 and CHAR lengths become a named CHECK: NAME VARCHAR2(30) gives CONSTRAINT
        // "KDB_LEN$NAME$30" CHECK (length("NAME") <= 30).
        if ((def.type == "VARCHAR2" || def.type == "CHAR") && def.size > 0)
            out += " CONSTRAINT " +
                   quoteIdentifier("KDB_LEN$" + def.name.name + "$" + std::to_string(def.size)) +
                   " CHECK (length(" + quoteIdentifier(def.name.name) + ") <= " + std::to_string(def.size) +
                   ")";
        return out;
    }

    // Checks ownership, that the schema's user exists and that the name is free. It then builds
    // one CREATE statement from column and constraint clauses, recording constraints in
    // KDB_CONSTRAINTS as it goes. Finally it runs the DDL and, for AS SELECT, copies the rows.
    void createTable() {
        std::string schema = schemaOf(st_.table);
        std::string table = st_.table.back().name;
        requireOwner(schema);
        if (!userExists(schema))
            throw oraError(ora::UserNotFound, "user '" + schema + "' does not exist");
        if (nameTaken(schema, table))
            throw oraError(ora::NameInUse);
        // Temporary tables of all schemas share one temporary namespace, so the storage name
        // carries the schema: schema A's table T is stored as A$T.
        std::string storageName = st_.temporary ? schema + "$" + table : table;
        std::string qualified =
            st_.temporary ? (server() ? "pg_temp." : "temp.") + quoteIdentifier(storageName)
                          : quoteIdentifier(session_.storageSchema(schema)) + "." + quoteIdentifier(table);
        // On a server, a permanent table needs the schema's storage schema; an empty one is
        // reported as a missing user.
        if (server() && !st_.temporary && session_.storageSchema(schema).empty())
            throw oraError(ora::UserNotFound, "user '" + schema + "' does not exist");
        std::string selectSql;
        // For AS SELECT, the column definitions come from the query. The type text is cut at its
        // parenthesis, so VARCHAR2(4000) gives type VARCHAR2 and size 4000, and non-text types get
        // size 0.
        if (st_.select) {
            std::vector<ColumnInfo> cols;
            std::vector<std::string> params;
            std::vector<sql::Access> accesses;
            selectSql = sql::translateQuery(*st_.select, session_.catalog(), cols, params, &accesses);
            privileges::check(session_, plsql::currentRights(session_), accesses);
            if (!params.empty())
                throw oraError(ora::BindInDdl, "bind variables not allowed for data definition operations");
            for (const auto& c : cols) {
                sql::ColumnDef def;
                def.name = {c.name, true};
                std::string type = typeTextOf(c);
                def.type = type.substr(0, type.find('('));
                def.size = c.type == ColumnType::Varchar2 || c.type == ColumnType::Char ||
                                   c.type == ColumnType::Unknown
                               ? (c.size > 0 ? c.size : 4000)
                               : 0;
                st_.columnDefs.push_back(std::move(def));
            }
        }
        // Columns of the primary key are NOT NULL, as in Oracle.
        std::vector<std::string> pkColumns;
        // Only table-level PRIMARY KEY constraints feed this list; a column-level PRIMARY KEY is
        // added below as its own constraint clause.
        for (const auto& c : st_.constraints)
            if (c.kind == sql::TableConstraint::Kind::PrimaryKey)
                for (const auto& col : c.columns)
                    pkColumns.push_back(col.name);
        std::string body;
        std::vector<std::string> seen;
        // Duplicate names are found by comparing each column with all earlier ones, exactly as
        // spelled.
        for (const auto& def : st_.columnDefs) {
            for (const auto& s : seen)
                if (s == def.name.name)
                    throw oraError(ora::DuplicateColumn);
            seen.push_back(def.name.name);
            bool inPk = std::find(pkColumns.begin(), pkColumns.end(), def.name.name) != pkColumns.end();
            body += (body.empty() ? "" : ", ") + columnSql(def, def.notNull || inPk);
        }
        // Column-level PRIMARY KEY and UNIQUE become table constraints placed after all columns,
        // named as declared or with a fresh SYS_C name.
        for (const auto& def : st_.columnDefs) {
            if (!def.primaryKey && !def.unique)
                continue;
            std::string name = def.constraintName ? def.constraintName->name : newConstraintName();
            body += ", CONSTRAINT " + quoteIdentifier(name) +
                    (def.primaryKey ? " PRIMARY KEY (" : " UNIQUE (") + quoteIdentifier(def.name.name) + ")";
            recordConstraint(schema, table, name, def.primaryKey ? "P" : "U", {def.name});
        }
        // Table-level constraints other than PRIMARY KEY and UNIQUE are skipped. The columns they
        // name must be among the declared ones, or the statement fails with invalid identifier.
        for (const auto& c : st_.constraints) {
            if (c.kind != sql::TableConstraint::Kind::PrimaryKey &&
                c.kind != sql::TableConstraint::Kind::Unique)
                continue;
            for (const auto& col : c.columns)
                if (std::find(seen.begin(), seen.end(), col.name) == seen.end())
                    throw oraError(ora::InvalidIdentifier, "\"" + col.name + "\": invalid identifier");
            std::string name = c.name ? c.name->name : newConstraintName();
            std::string cols;
            for (const auto& col : c.columns)
                cols += (cols.empty() ? "" : ", ") + quoteIdentifier(col.name);
            bool pk = c.kind == sql::TableConstraint::Kind::PrimaryKey;
            body +=
                ", CONSTRAINT " + quoteIdentifier(name) + (pk ? " PRIMARY KEY (" : " UNIQUE (") + cols + ")";
            recordConstraint(schema, table, name, pk ? "P" : "U", c.columns);
        }
        // A temporary table's text is also saved in KDB_TEMP_TABLES below, and IF NOT EXISTS lets
        // that text run again where the table is already present.
        std::string ddl = (st_.temporary ? "CREATE TEMP TABLE IF NOT EXISTS " : "CREATE TABLE ") + qualified +
                          " (" + body + ")";
        if (server()) {
            // Every session has its own rows of a temporary table, cleared at commit or
            // kept for the session; the engine's declared types ride on column comments.
            if (st_.temporary)
                ddl += st_.preserveRows ? " ON COMMIT PRESERVE ROWS" : " ON COMMIT DELETE ROWS";
            ddl += ";";
            // One COMMENT per column keeps the declared type text, and each identity column gets a
            // BEFORE INSERT trigger that calls main.kdb_identity with the column's name.
            for (const auto& def : st_.columnDefs)
                ddl += " COMMENT ON COLUMN " + qualified + "." + quoteIdentifier(def.name.name) + " IS " +
                       serverLiteral(def.typeText()) + ";";
            for (const auto& def : st_.columnDefs)
                if (def.identity)
                    ddl += " CREATE OR REPLACE TRIGGER " +
                           quoteIdentifier(storageName + "$" + def.name.name + "$IDENTITY") +
                           " BEFORE INSERT ON " + qualified +
                           " FOR EACH ROW EXECUTE FUNCTION main.kdb_identity(" +
                           serverLiteral(def.name.name) + ");";
        } else {
            ddl += ";";
        }
        // Identity columns: a row inserted with the key empty receives the next number.
        for (const auto& def : st_.columnDefs) {
            // The local identity trigger fires after insert, only when the column was left NULL,
            // and sets it to the column's maximum plus one. With keys 1, 2 and 5 the new row gets
            // 6; in an empty table it gets 1.
            if (!def.identity || server())
                continue;
            std::string col = quoteIdentifier(def.name.name);
            std::string trigger = quoteIdentifier(storageName + "$" + def.name.name + "$IDENTITY");
            // The schema is put on the trigger name while the table stays unqualified, since
            // SQLite takes a trigger's table, and the tables in its body, from the trigger's own
            // schema.
            std::string triggerTable = quoteIdentifier(storageName);
            ddl += std::string(st_.temporary
                                   ? " CREATE TEMP TRIGGER IF NOT EXISTS " + trigger
                                   : " CREATE TRIGGER " + quoteIdentifier(session_.storageSchema(schema)) +
                                         "." + trigger) +
                   " AFTER INSERT ON " + triggerTable + " FOR EACH ROW WHEN NEW." + col +
                   " IS NULL BEGIN UPDATE " + triggerTable + " SET " + col + " = (SELECT coalesce(max(" +
                   col + "), 0) + 1 FROM " + triggerTable + ") WHERE rowid = NEW.rowid; END;";
        }
        // The temporary table's record holds the complete DDL text, triggers included, and is
        // written before the DDL runs.
        if (st_.temporary)
            bindExec(
                "INSERT INTO main.KDB_TEMP_TABLES (SCHEMA_NAME, NAME, DDL, PRESERVE) VALUES (?1, ?2, ?3, ?4)",
                {Value(schema), Value(table), Value(ddl), Value(st_.preserveRows ? 1 : 0)});
        exec(ddl);
        if (!st_.temporary)
            giveToOwner("TABLE", qualified, schema);
        // Rows are copied only after the table exists and ownership has moved, using the
        // translated query.
        if (!selectSql.empty())
            exec("INSERT INTO " + qualified + " " + selectSql);
    }

    // The table a statement changes, which only its owner (or SYSTEM) may change.
    sql::TableInfo existingTable() {
        std::string schema = schemaOf(st_.table);
        auto info = session_.catalog().findTable(schema, st_.table.back().name, false);
        // Views are refused here, so DROP, TRUNCATE, ALTER and CREATE INDEX on a view report table
        // not found. Passing the object name lets requireOwner hide the table from users with no
        // privilege on it.
        if (!info || info->view)
            throw oraError(ora::TableNotFound);
        requireOwner(info->schema, info->name);
        return *info;
    }

    void dropTable() {
        // The temporary record, the table itself, its recorded constraints and the grants on it
        // are removed in that order.
        sql::TableInfo info = existingTable();
        if (info.temporary) {
            bindExec("DELETE FROM main.KDB_TEMP_TABLES WHERE SCHEMA_NAME = ?1 AND NAME = ?2",
                     {Value(info.schema), Value(info.name)});
        }
        exec("DROP TABLE " + info.storage);
        bindExec("DELETE FROM main.KDB_CONSTRAINTS WHERE SCHEMA_NAME = ?1 AND TABLE_NAME = ?2",
                 {Value(info.schema), Value(info.name)});
        privileges::dropObjectGrants(session_, info.schema, info.name);
    }

    void truncateTable() {
        sql::TableInfo info = existingTable();
        // The local store has no TRUNCATE, so all rows are deleted instead; rowsAffected stays 0
        // either way.
        exec((server() ? "TRUNCATE TABLE " : "DELETE FROM ") + info.storage);
    }

    void alterTable() {
        sql::TableInfo info = existingTable();
        // An added column is NOT NULL only when it also has a default, so ADD (C NUMBER NOT NULL)
        // alone adds a nullable column, since rows already present would have no value for it.
        if (st_.alterAction == "ADD") {
            for (const auto& def : st_.columnDefs) {
                for (const auto& c : info.columns)
                    if (c.name == def.name.name)
                        throw oraError(ora::ColumnExists);
                exec("ALTER TABLE " + info.storage + " ADD COLUMN " +
                     columnSql(def, def.notNull && def.defaultValue));
                if (server()) {
                    std::string comment = "COMMENT ON COLUMN " + info.storage + "." +
                                          quoteIdentifier(def.name.name) + " IS " +
                                          serverLiteral(def.typeText());
                    exec(comment);
                    // A temporary table's saved DDL is extended with the same ADD COLUMN IF NOT
                    // EXISTS and COMMENT, so the saved text describes the current columns.
                    if (info.temporary)
                        bindExec(
                            "UPDATE main.KDB_TEMP_TABLES SET DDL = DDL || ' ALTER TABLE ' || ?3 || ' ADD "
                            "COLUMN IF NOT EXISTS ' || ?4 || '; ' || ?5 || ';' WHERE SCHEMA_NAME = ?1 AND "
                            "NAME = ?2",
                            {Value(info.schema), Value(info.name), Value(info.storage),
                             Value(columnSql(def, def.notNull && def.defaultValue)), Value(comment)});
                }
            }
        } else if (st_.alterAction == "DROP COLUMN") {
            for (const auto& col : st_.dropColumns)
                exec("ALTER TABLE " + info.storage + " DROP COLUMN " + quoteIdentifier(col.name));
        } else if (st_.alterAction == "ADD CONSTRAINT") {
            // Only the first constraint of the statement is used, and only if it is PRIMARY KEY or
            // UNIQUE; any other kind returns without change. Either kind is made as a unique index
            // and recorded as P or U.
            const auto& c = st_.constraints.at(0);
            if (c.kind != sql::TableConstraint::Kind::PrimaryKey &&
                c.kind != sql::TableConstraint::Kind::Unique)
                return;
            std::string name = c.name ? c.name->name : newConstraintName();
            std::string cols;
            for (const auto& col : c.columns)
                cols += (cols.empty() ? "" : ", ") + quoteIdentifier(col.name);
            // Locally, the index name takes the table's schema while the table is named bare, and
            // a temporary table's index is prefixed with its schema, as the table is.
            std::string storageSchema =
                info.temporary ? "temp" : quoteIdentifier(session_.storageSchema(info.schema));
            std::string table = info.temporary ? info.schema + "$" + info.name : info.name;
            // The server names an index in its table's schema.
            if (server())
                exec("CREATE UNIQUE INDEX " +
                     quoteIdentifier(info.temporary ? info.schema + "$" + name : name) + " ON " +
                     info.storage + " (" + cols + ")");
            else
                exec("CREATE UNIQUE INDEX " + storageSchema + "." + quoteIdentifier(name) + " ON " +
                     quoteIdentifier(table) + " (" + cols + ")");
            recordConstraint(info.schema, info.name, name,
                             c.kind == sql::TableConstraint::Kind::PrimaryKey ? "P" : "U", c.columns);
        }
    }

    void createView() {
        std::string schema = schemaOf(st_.table);
        std::string name = st_.table.back().name;
        requireOwner(schema);
        if (!userExists(schema))
            throw oraError(ora::UserNotFound, "user '" + schema + "' does not exist");
        bool isView = exists("SELECT 1 FROM main.KDB_VIEWS WHERE SCHEMA_NAME = ?1 AND NAME = ?2",
                             {Value(schema), Value(name)});
        // OR REPLACE replaces only an existing view; a table or sequence of the same name still
        // counts as a name in use.
        if (isView && !st_.orReplace)
            throw oraError(ora::NameInUse);
        if (!isView && nameTaken(schema, name))
            throw oraError(ora::NameInUse);
        std::vector<ColumnInfo> cols;
        std::vector<std::string> params;
        std::vector<sql::Access> accesses;
        sql::translateQuery(*st_.select, session_.catalog(), cols, params, &accesses);
        // A view reads with its owner's own grants, whoever creates it.
        privileges::check(session_, privileges::Rights{schema, {}}, accesses);
        if (!params.empty())
            throw oraError(ora::BindInDdl, "bind variables not allowed for data definition operations");
        if (!st_.columns.empty()) {
            // A column list must name every output column, and its names replace the query's by
            // position.
            if (st_.columns.size() != cols.size())
                throw oraError(ora::ColumnNameCount, "invalid number of column names specified");
            for (std::size_t i = 0; i < cols.size(); ++i)
                cols[i].name = st_.columns[i].name;
        }
        // The old view's rows are deleted and new ones inserted, with POSITION counted from 0 and
        // TYPE stored as the number of the column type.
        bindExec("DELETE FROM main.KDB_VIEWS WHERE SCHEMA_NAME = ?1 AND NAME = ?2",
                 {Value(schema), Value(name)});
        bindExec("DELETE FROM main.KDB_VIEW_COLUMNS WHERE SCHEMA_NAME = ?1 AND VIEW_NAME = ?2",
                 {Value(schema), Value(name)});
        bindExec("INSERT INTO main.KDB_VIEWS (SCHEMA_NAME, NAME, TEXT) VALUES (?1, ?2, ?3)",
                 {Value(schema), Value(name), Value(st_.viewText)});
        for (std::size_t i = 0; i < cols.size(); ++i)
            bindExec("INSERT INTO main.KDB_VIEW_COLUMNS (SCHEMA_NAME, VIEW_NAME, POSITION, NAME, TYPE, SIZE) "
                     "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                     {Value(schema), Value(name), Value(static_cast<int>(i)), Value(cols[i].name),
                      Value(static_cast<int>(cols[i].type)), Value(cols[i].size)});
        // On a server the view's readers read it through its owner's function, which
        // follows the new text (none is left of the old one when the new one cannot be made).
        plsql::registered::forgetView(session_, schema, name);
        // Registration failures are ignored, so the view's catalogue rows stay in place even when
        // its server function cannot be made.
        try {
            plsql::registered::registerView(session_, schema, name);
        } catch (const std::exception&) {
        }
    }

    void dropView() {
        std::string schema = schemaOf(st_.table);
        std::string name = st_.table.back().name;
        // Existence is checked before privilege, and requireOwner is given the view name, so a
        // user with no privilege on the view gets table not found.
        if (!exists("SELECT 1 FROM main.KDB_VIEWS WHERE SCHEMA_NAME = ?1 AND NAME = ?2",
                    {Value(schema), Value(name)}))
            throw oraError(ora::TableNotFound);
        requireOwner(schema, name);
        privileges::dropObjectGrants(session_, schema, name);
        plsql::registered::forgetView(session_, schema, name);
        bindExec("DELETE FROM main.KDB_VIEWS WHERE SCHEMA_NAME = ?1 AND NAME = ?2",
                 {Value(schema), Value(name)});
        bindExec("DELETE FROM main.KDB_VIEW_COLUMNS WHERE SCHEMA_NAME = ?1 AND VIEW_NAME = ?2",
                 {Value(schema), Value(name)});
    }

    void createIndex() {
        sql::TableInfo info = existingTable();
        std::string name = st_.indexName.back().name;
        std::string cols;
        // Each listed column must exist in the table; st_.descending holds one flag per listed
        // column, in the same order.
        for (std::size_t i = 0; i < st_.columns.size(); ++i) {
            bool known = false;
            for (const auto& c : info.columns)
                known = known || c.name == st_.columns[i].name;
            if (!known)
                throw oraError(ora::InvalidIdentifier, "\"" + st_.columns[i].name + "\": invalid identifier");
            cols +=
                (i ? ", " : "") + quoteIdentifier(st_.columns[i].name) + (st_.descending[i] ? " DESC" : "");
        }
        std::string storageSchema =
            info.temporary ? "temp" : quoteIdentifier(session_.storageSchema(info.schema));
        std::string table = info.temporary ? info.schema + "$" + info.name : info.name;
        std::string indexName = info.temporary ? info.schema + "$" + name : name;
        // On a server, an index name must not clash with any relation of the schema, while a
        // temporary table's index skips the check and relies on IF NOT EXISTS. Locally, only
        // indexes in the storage schema's sqlite_master count.
        bool taken = server()
                         ? !info.temporary && serverRelation(serverSchema(info.schema), indexName, "irSvm")
                         : exists("SELECT 1 FROM " + storageSchema +
                                      ".sqlite_master WHERE type = 'index' AND name = ?1",
                                  {Value(indexName)});
        if (taken)
            throw oraError(ora::NameInUse);
        std::string ddl =
            server() ? std::string(st_.unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") +
                           (info.temporary ? "IF NOT EXISTS " : "") + quoteIdentifier(indexName) + " ON " +
                           info.storage + " (" + cols + ");"
                     : std::string(st_.unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") +
                           (info.temporary ? "IF NOT EXISTS " : "") + storageSchema + "." +
                           quoteIdentifier(indexName) + " ON " + quoteIdentifier(table) + " (" + cols + ");";
        // A temporary table's saved DDL gains the index statement, so the saved text includes the
        // index.
        if (info.temporary)
            bindExec(
                "UPDATE main.KDB_TEMP_TABLES SET DDL = DDL || ' ' || ?3 WHERE SCHEMA_NAME = ?1 AND NAME = ?2",
                {Value(info.schema), Value(info.name), Value(ddl)});
        exec(ddl);
        // A unique index is also recorded as a U constraint, under the index name without the
        // temporary prefix.
        if (st_.unique)
            recordConstraint(info.schema, info.name, name, "U", st_.columns);
    }

    void dropIndex() {
        std::string schema = schemaOf(st_.indexName);
        std::string name = st_.indexName.back().name;
        // requireOwner gets no object name here, so anyone but SYSTEM or the owner gets
        // insufficient privileges, whether or not the index exists.
        requireOwner(schema);
        std::string storage = session_.storageSchema(schema);
        // A schema with no storage has no indexes. The drop also removes any constraint recorded
        // under the index name.
        bool found =
            !storage.empty() && (server() ? serverRelation(storage, name, "i")
                                          : exists("SELECT 1 FROM " + quoteIdentifier(storage) +
                                                       ".sqlite_master WHERE type = 'index' AND name = ?1",
                                                   {Value(name)}));
        if (!found)
            throw oraError(ora::IndexNotFound);
        exec("DROP INDEX " + quoteIdentifier(storage) + "." + quoteIdentifier(name));
        bindExec("DELETE FROM main.KDB_CONSTRAINTS WHERE SCHEMA_NAME = ?1 AND NAME = ?2",
                 {Value(schema), Value(name)});
    }

    void createSequence() {
        std::string schema = schemaOf(st_.table);
        std::string name = st_.table.back().name;
        requireOwner(schema);
        if (!userExists(schema))
            throw oraError(ora::UserNotFound, "user '" + schema + "' does not exist");
        if (nameTaken(schema, name))
            throw oraError(ora::NameInUse);
        // The catalogue row holds the start as NEXT_VALUE, plus the increment, on both kinds of
        // storage.
        bindExec("INSERT INTO main.KDB_SEQUENCES (SCHEMA_NAME, NAME, NEXT_VALUE, INCREMENT) VALUES (?1, ?2, "
                 "?3, ?4)",
                 {Value(schema), Value(name), Value(st_.start), Value(st_.increment)});
        if (server()) {
            // A server sequence: numbers never repeat across sessions and are not undone.
            auto whole = [](double v) { return std::to_string(static_cast<long long>(std::llround(v))); };
            std::string qualified = quoteIdentifier(serverSchema(schema)) + "." + quoteIdentifier(name);
            // A server sequence defaults to minimum 1 when ascending and maximum -1 when
            // descending, and its start must lie within them, so the bound is widened to take in
            // the start. START WITH -5 INCREMENT BY 1 gives MINVALUE -5; START WITH 100 INCREMENT
            // BY -1 gives MAXVALUE 100. Values are rounded by llround, so 2.5 becomes 3.
            std::string bounds = st_.increment < 0 ? " MAXVALUE " + whole(std::max(st_.start, -1.0))
                                                   : " MINVALUE " + whole(std::min(st_.start, 1.0));
            exec("CREATE SEQUENCE " + qualified + " START WITH " + whole(st_.start) + " INCREMENT BY " +
                 whole(st_.increment) + bounds);
            giveToOwner("SEQUENCE", qualified, schema);
        }
    }

    void dropSequence() {
        std::string schema = schemaOf(st_.table);
        std::string name = st_.table.back().name;
        if (!exists("SELECT 1 FROM main.KDB_SEQUENCES WHERE SCHEMA_NAME = ?1 AND NAME = ?2",
                    {Value(schema), Value(name)}))
            throw oraError(ora::SequenceNotFound);
        // Existence is checked first, and the sequence flag makes a user with no privilege on it
        // see sequence not found rather than a privilege error.
        requireOwner(schema, name, true);
        bindExec("DELETE FROM main.KDB_SEQUENCES WHERE SCHEMA_NAME = ?1 AND NAME = ?2",
                 {Value(schema), Value(name)});
        if (server())
            exec("DROP SEQUENCE IF EXISTS " + quoteIdentifier(serverSchema(schema)) + "." +
                 quoteIdentifier(name));
        privileges::dropObjectGrants(session_, schema, name);
    }

    void storePassword(const std::string& user, bool insert) {
        // An empty password is refused before anything is written.
        if (st_.password.empty())
            throw oraError(ora::InvalidPassword);
        if (server()) {
            // The server keeps the password, as a SCRAM verifier made in this process.
            if (insert)
                bindExec("INSERT INTO main.KDB_USERS (NAME, CREATED) VALUES (?1, ?2)",
                         {Value(user), Value::date(session_.sysdate())});
            // On a server, KDB_USERS gets only the name and creation date. The password goes to
            // the login role, through setServerLogin for the session's own user and
            // setDatabaseLogin for any other user.
            if (user == session_.user())
                backend::setServerLogin(conn(), session_.database().loginRole(user), st_.password);
            else
                backend::setDatabaseLogin(conn(), session_.database().loginRole(user), st_.password);
            return;
        }
        // Locally, the salt, hash and iteration count from hashPassword are stored: inserted for a
        // new user, updated for an existing one.
        PasswordHash h = hashPassword(st_.password);
        if (insert)
            bindExec("INSERT INTO main.KDB_USERS (NAME, SALT, HASH, ITERATIONS, CREATED) VALUES (?1, ?2, ?3, "
                     "?4, ?5)",
                     {Value(user), Value(h.salt), Value(h.hash), Value(h.iterations),
                      Value::date(session_.sysdate())});
        else
            bindExec("UPDATE main.KDB_USERS SET SALT = ?2, HASH = ?3, ITERATIONS = ?4 WHERE NAME = ?1",
                     {Value(user), Value(h.salt), Value(h.hash), Value(h.iterations)});
    }

    void createUser() {
        requireAdministrator();
        // The user name is the first part of the parsed name; an existing user is a name conflict,
        // checked before any password is stored.
        std::string user = st_.table[0].name;
        if (userExists(user))
            throw oraError(ora::NameConflict);
        storePassword(user, true);
        if (server()) {
            // The user's schema is the server's, owned by the user's role; SYSTEM
            // administers every user's role, as it holds every privilege in the engine. The
            // statements the user registers for its programs are made in the schema and
            // owned by the user's definer role, which holds the user's rights.
            std::string rights = quoteIdentifier(session_.database().rightsRole(user));
            std::string definer = quoteIdentifier(session_.database().definerRole(user));
            // Both roles are created before the GRANT batch, which names them. The login role gets
            // PUBLIC and the rights role WITH ADMIN OPTION; the definer role gets the rights role
            // and PUBLIC. The schema named after the user is owned by the login role.
            backend::createServerRole(conn(), session_.database().rightsRole(user));
            backend::createServerRole(conn(), session_.database().definerRole(user));
            exec("GRANT " + role("PUBLIC") + " TO " + role(user) + "; GRANT " + rights + " TO " + role(user) +
                 " WITH ADMIN OPTION; GRANT " + rights + ", " + role("PUBLIC") + " TO " + definer +
                 "; CREATE SCHEMA IF NOT EXISTS " + quoteIdentifier(user) + " AUTHORIZATION " + role(user) +
                 "; GRANT USAGE, CREATE ON SCHEMA " + quoteIdentifier(user) + " TO " + definer);
        }
    }

    void alterUser() {
        std::string user = st_.table[0].name;
        // Without administrator rights, a user may change only their own password, and the
        // password is the only thing that changes.
        if (!session_.isAdministrator() && user != session_.user())
            throw oraError(ora::InsufficientPrivileges);
        if (!userExists(user))
            throw oraError(ora::UserNotFound, "user '" + user + "' does not exist");
        storePassword(user, false);
    }

    void dropUser() {
        requireAdministrator();
        std::string user = st_.table[0].name;
        // SYSTEM can never be dropped, even by an administrator.
        if (user == "SYSTEM")
            throw oraError(ora::InsufficientPrivileges);
        if (!userExists(user))
            throw oraError(ora::UserNotFound, "user '" + user + "' does not exist");
        // On a server, any relation in the user's schema, or any sequence or view recorded for it,
        // blocks the drop; locally, a KDB_SCHEMAS row for the user does.
        bool hasObjects =
            server()
                ? exists("SELECT 1 FROM pg_class WHERE relnamespace = (SELECT oid FROM pg_namespace WHERE "
                         "nspname = ?1)",
                         {Value(user)}) ||
                      exists("SELECT 1 FROM main.KDB_SEQUENCES WHERE SCHEMA_NAME = ?1 UNION ALL SELECT 1 "
                             "FROM main.KDB_VIEWS WHERE SCHEMA_NAME = ?1",
                             {Value(user)})
                : exists("SELECT 1 FROM main.KDB_SCHEMAS WHERE NAME = ?1", {Value(user)});
        if (hasObjects)
            throw oraError(ora::CascadeRequired, "CASCADE must be specified to drop '" + user + "'");
        // Locally, each grant table is cleared only when sqlite_master shows it exists; on a
        // server, all three are cleared without that check.
        bindExec("DELETE FROM main.KDB_USERS WHERE NAME = ?1", {Value(user)});
        // The user's grants and default roles go too: a user created again under the
        // name starts with none and with DEFAULT ROLE ALL.
        for (const char* table : {"KDB_ROLE_GRANTS", "KDB_EXECUTE_GRANTS", "KDB_DEFAULT_ROLES"})
            if (server() || exists("SELECT 1 FROM main.sqlite_master WHERE type = 'table' AND name = ?1",
                                   {Value(std::string(table))}))
                bindExec(std::string("DELETE FROM main.") + table + " WHERE grantee = ?1", {Value(user)});
        privileges::dropGranteeGrants(session_, user);
        // The login role goes with its schema and whatever the server granted it; the
        // definer role first, with the statements it owns in that schema, and the record
        // of which of its programs and views they served.
        if (server())
            for (const char* table : {"kdb_unit_statements", "kdb_view_functions"})
                bindExec(std::string("DELETE FROM main.") + table + " WHERE owner = ?1", {Value(user)});
        // Each role that exists is emptied with DROP OWNED BY before it is dropped, since the
        // server refuses to drop a role that still owns objects or holds privileges; the definer
        // role comes first.
        if (server())
            for (const std::string& name :
                 {session_.database().definerRole(user), session_.database().loginRole(user),
                  session_.database().rightsRole(user)})
                if (exists("SELECT 1 FROM pg_roles WHERE rolname = ?1", {Value(name)})) {
                    exec("DROP OWNED BY " + quoteIdentifier(name));
                    backend::dropServerRole(conn(), name);
                }
    }

    // Held by reference, so the session must outlive the statement.
    Session::Impl& session_;
    sql::SqlStatement st_;
    std::string text_;
    // Never assigned, so rowsAffected reports 0 for every statement this class runs.
    long long affected_ = 0;
    std::vector<std::string> noParams_;
    std::vector<ColumnInfo> noColumns_;
};

} // namespace

// Builds the statement without running anything; execute does the work.
std::unique_ptr<Statement::Impl> makeDdlStatement(Session::Impl& session, sql::SqlStatement statement,
                                                  std::string text) {
    return std::make_unique<DdlStatement>(session, std::move(statement), std::move(text));
}

} // namespace kdb
