#include "engine/database_state.h"
#include "engine/plsql/plsql.h"
#include "engine/plsql/registered.h"
#include "engine/privileges.h"
#include "engine/scope_exit.h"
#include "engine/sql/lexer.h"
#include "engine/sql/parser.h"
#include "engine/statement_sql.h"

#include <algorithm>
#include <optional>
#include <set>

namespace kdb {

// ---------------------------------------------------------------- Statement

Statement::Statement(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Statement::~Statement() = default;
const std::vector<std::string>& Statement::paramNames() const {
    return impl_->paramNames();
}
void Statement::bind(std::string_view name, const Value& value) {
    impl_->bind(name, value);
}
void Statement::clearBindings() {
    impl_->clearBindings();
}
void Statement::execute() {
    impl_->execute();
}
bool Statement::fetch() {
    return impl_->fetch();
}
bool Statement::isQuery() const {
    return impl_->isQuery();
}
const std::vector<ColumnInfo>& Statement::columns() const {
    return impl_->columns();
}
const Value& Statement::value(std::size_t column) const {
    return impl_->value(column);
}
long long Statement::rowsAffected() const {
    return impl_->rowsAffected();
}
Value Statement::boundValue(std::string_view name) const {
    return impl_->boundValue(name);
}

// ---------------------------------------------------------------- errors

namespace {

std::vector<std::string> split(const std::string& text, const std::string& separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t p = text.find(separator, start);
        parts.push_back(text.substr(start, p == std::string::npos ? std::string::npos : p - start));
        if (p == std::string::npos)
            return parts;
        start = p + separator.size();
    }
}

// "KERAN$KERAN_SESSION" (a temporary table's storage name) reads as KERAN_SESSION.
std::string tableOf(const std::string& storageName) {
    std::size_t dollar = storageName.find('$');
    return dollar == std::string::npos ? storageName : storageName.substr(dollar + 1);
}

Error storageError(Session::Impl& session, const backend::Failure& failure,
                   const sql::Translation* translation) {
    std::string schema = translation ? translation->targetSchema : session.user();
    switch (failure.kind()) {
    case backend::FailureKind::Unique: {
        // "T.A, T.B" -> the constraint on (A,B) of T
        std::vector<std::string> cols;
        std::string table;
        for (const auto& item : split(failure.detail(), ", ")) {
            std::size_t dot = item.find('.');
            table = tableOf(item.substr(0, dot));
            cols.push_back(item.substr(dot + 1));
        }
        std::string joined;
        for (const auto& c : cols)
            joined += (joined.empty() ? "" : ",") + c;
        std::string name;
        try {
            auto c = session.connection().prepare("SELECT NAME FROM main.KDB_CONSTRAINTS WHERE SCHEMA_NAME = "
                                                  "?1 AND TABLE_NAME = ?2 AND COLUMNS = ?3 "
                                                  "AND KIND IN ('P', 'U') ORDER BY KIND LIMIT 1");
            c->bind(0, Value(schema));
            c->bind(1, Value(table));
            c->bind(2, Value(joined));
            if (c->step())
                name = c->column(0, false).toString();
        } catch (const backend::Failure&) {
        }
        if (name.empty())
            name = "SYS_C" + table;
        return oraError(ora::UniqueViolated, "unique constraint (" + schema + "." + name + ") violated");
    }
    case backend::FailureKind::NotNull: {
        std::size_t dot = failure.detail().find('.');
        std::string table = tableOf(failure.detail().substr(0, dot));
        std::string column = failure.detail().substr(dot + 1);
        std::string target = "(\"" + schema + "\".\"" + table + "\".\"" + column + "\")";
        if (translation && translation->kind == sql::StatementKind::Update)
            return oraError(ora::CannotUpdateToNull, "cannot update " + target + " to NULL");
        return oraError(ora::CannotInsertNull, "cannot insert NULL into " + target);
    }
    case backend::FailureKind::Check: {
        const std::string& name = failure.detail();
        if (name.rfind("KDB_LEN$", 0) == 0) {
            std::vector<std::string> parts = split(name, "$"); // KDB_LEN$COLUMN$MAX
            std::string table = translation ? translation->targetTable : "";
            return oraError(ora::ValueTooLarge, "value too large for column \"" + schema + "\".\"" + table +
                                                    "\".\"" + (parts.size() > 1 ? parts[1] : "") +
                                                    "\" (maximum: " + (parts.size() > 2 ? parts[2] : "") +
                                                    ")");
        }
        return oraError(ora::CheckViolated, "check constraint (" + schema + "." + name + ") violated");
    }
    case backend::FailureKind::NoTable:
        return oraError(ora::TableNotFound);
    case backend::FailureKind::NoColumn: {
        std::string column = failure.detail();
        std::size_t dot = column.rfind('.');
        if (dot != std::string::npos)
            column = column.substr(dot + 1);
        return oraError(ora::InvalidIdentifier, "\"" + column + "\": invalid identifier");
    }
    case backend::FailureKind::Busy:
        return oraError(ora::ResourceBusy,
                        "resource busy and acquire with NOWAIT specified or timeout expired");
    case backend::FailureKind::TooBig:
        return oraError(ora::ValueTooLargeInsert);
    case backend::FailureKind::Full: {
        std::string table = translation && !translation->targetTable.empty()
                                ? " " + schema + "." + translation->targetTable
                                : "";
        return oraError(ora::UnableToExtendTable,
                        "unable to extend table" + table + " by 128 in tablespace " + schema);
    }
    case backend::FailureKind::Io:
        return oraError(ora::IoErrorWriting, "IO error writing block to file: " + failure.detail());
    case backend::FailureKind::Syntax:
    case backend::FailureKind::Other:
        break;
    }
    return oraError(ora::Internal, "internal error code, arguments: [storage], [" +
                                       std::to_string(static_cast<int>(failure.kind())) + "]");
}

} // namespace

Error oracleError(Session::Impl& session, const backend::Failure& failure,
                  const sql::Translation* translation) {
    Error e = storageError(session, failure, translation);
    if (session.transactionLost) {
        session.transactionLost = false;
        return Error(e.code(), std::string(e.what()) + "\nORA-02091: transaction rolled back");
    }
    return e;
}

// ---------------------------------------------------------------- DML and queries

namespace {

class SqlStatementImpl final : public Statement::Impl, public Session::Impl::OpenQuery {
public:
    SqlStatementImpl(Session::Impl& session, std::shared_ptr<const sql::Translation> translation,
                     std::string key)
        : session_(session), tr_(std::move(translation)), generation_(session.database().generation()),
          key_(std::move(key)), binds_(tr_->params.size()), bound_(tr_->params.size(), false) {
        nameParameters();
    }
    ~SqlStatementImpl() { close(); }

    void drain() override {
        // A stored function called by this very query runs between two of its steps;
        // the query cannot be read on from inside its own step, and the function sees
        // the query's snapshot anyway, as Oracle's statement-level consistency asks.
        if (stepping_)
            return;
        // Reads what is left of the result into memory and lets go of the snapshot.
        try {
            while (step()) {
                readRow();
                buffered_.push_back(row_);
            }
        } catch (const backend::Failure& f) {
            pendingFailure_ = std::make_unique<backend::Failure>(f);
        }
        close();
        bufferedMode_ = true;
    }

    const std::vector<std::string>& paramNames() const override { return names_; }

    void bind(std::string_view name, const Value& value) override {
        std::string upper = sql::upperAscii(name);
        if (!upper.empty() && upper[0] == ':')
            upper.erase(0, 1);
        auto it = std::find(tr_->params.begin(), tr_->params.end(), upper);
        if (it == tr_->params.end() || sql::isEngineCallParameter(upper))
            throw oraError(ora::IllegalVariable);
        std::size_t i = static_cast<std::size_t>(it - tr_->params.begin());
        // An empty text is NULL, as in Oracle.
        if (value.kind() == Value::Kind::Text && value.text().empty())
            binds_[i] = Value();
        else
            binds_[i] = value;
        bound_[i] = true;
    }

    void clearBindings() override {
        std::fill(binds_.begin(), binds_.end(), Value());
        std::fill(bound_.begin(), bound_.end(), false);
    }

    void execute() override {
        for (std::size_t i = 0; i < bound_.size(); ++i)
            if (!bound_[i] && !sql::isEngineCallParameter(tr_->params[i]))
                throw oraError(ora::NotAllBound);
        session_.startStatement();
        close();
        session_.followCatalog(tr_->readsViews);
        if (generation_ != session_.database().generation())
            refreshTranslation();
        bufferedMode_ = false;
        buffered_.clear();
        position_ = 0;
        pendingFailure_.reset();
        rowReady_ = false;
        done_ = false;
        affected_ = 0;
        // Checked on every run: the translation is shared by sessions whose enabled
        // roles differ, and grants change while statements stay prepared.
        followDateBinds();
        privileges::check(session_, plsql::currentRights(session_), tr_->accesses);
        try {
            run();
        } catch (const backend::Failure& f) {
            if (f.kind() != backend::FailureKind::NoTable && f.kind() != backend::FailureKind::NoColumn)
                throw oracleError(session_, f, tr_.get());
            // The translation may be older than the storage (another process changed
            // it, or this connection lacks a temporary table): refresh and try once more.
            cursor_.reset();
            session_.database().invalidate();
            try {
                session_.refreshStorage();
                retranslate();
                privileges::check(session_, plsql::currentRights(session_), tr_->accesses);
                run();
            } catch (const backend::Failure& again) {
                throw oracleError(session_, again, tr_.get());
            }
        }
    }

    bool fetch() override {
        if (!isQuery())
            return false;
        if (rowReady_) {
            rowReady_ = false;
            return true;
        }
        if (bufferedMode_) {
            if (position_ < buffered_.size()) {
                row_ = std::move(buffered_[position_++]);
                return true;
            }
            if (pendingFailure_) {
                auto f = *pendingFailure_;
                pendingFailure_.reset();
                throw oracleError(session_, f, tr_.get());
            }
            return false;
        }
        if (done_)
            return false;
        try {
            if (!step()) {
                close();
                return false;
            }
        } catch (const backend::Failure& f) {
            close();
            throw oracleError(session_, f, tr_.get());
        }
        readRow();
        return true;
    }

    bool isQuery() const override { return tr_->kind == sql::StatementKind::Select; }
    const std::vector<ColumnInfo>& columns() const override { return columns_ ? *columns_ : tr_->columns; }

    const Value& value(std::size_t column) const override {
        if (column >= row_.size())
            throw oraError(ora::NotInSelectList, "variable not in select list");
        return row_[column];
    }

    long long rowsAffected() const override { return affected_; }

    Value boundValue(std::string_view name) const override {
        std::string upper = sql::upperAscii(name);
        auto it = std::find(tr_->params.begin(), tr_->params.end(), upper);
        if (it == tr_->params.end())
            throw oraError(ora::IllegalVariable);
        return binds_[static_cast<std::size_t>(it - tr_->params.begin())];
    }

private:
    // The caller's parameters, without those that carry engine calls' results.
    void nameParameters() {
        names_.clear();
        for (const auto& name : tr_->params)
            if (!sql::isEngineCallParameter(name))
                names_.push_back(name);
    }

    // Stored functions a statement for a server calls run here, once, before it.
    void runEngineCalls() {
        for (const auto& call : tr_->engineCalls) {
            if (!call.runs(binds_)) {
                binds_[call.parameter] = Value();
                bound_[call.parameter] = true;
                continue;
            }
            std::vector<Value> args;
            for (const auto& a : call.arguments)
                args.push_back(a.query.empty() ? a.value(binds_) : storageArgument(a));
            Value result = plsql::callFunction(session_, call.function, args);
            if (result.kind() == Value::Kind::Text && result.text().empty())
                result = Value();
            binds_[call.parameter] = std::move(result);
            bound_[call.parameter] = true;
        }
    }

    // An argument only the storage computes, with the values bound so far (those of the
    // calls before this one included).
    Value storageArgument(const sql::EngineCall::Argument& a) {
        auto c = session_.connection().prepare("SELECT " + a.query);
        for (int i = 0; i < c->parameterCount(); ++i)
            c->bind(i, bound_[static_cast<std::size_t>(i)] ? binds_[static_cast<std::size_t>(i)] : Value());
        return c->step() ? c->column(0, a.date) : Value();
    }

    // A server holds a date as its day number, so a bind's value does not say that it is
    // a date: a statement whose binds carry dates is compiled again knowing which do
    // (TO_CHAR(:d, 'DD/MM/YYYY') formats a date), once per set of such binds.
    void followDateBinds() {
        if (!session_.onServer())
            return;
        std::set<std::string> dates;
        for (std::size_t i = 0; i < binds_.size(); ++i)
            if (bound_[i] && binds_[i].kind() == Value::Kind::Date)
                dates.insert(tr_->params[i]);
        if (dates == dateBinds_)
            return;
        dateBinds_ = std::move(dates);
        refreshTranslation();
    }

    // The translation as the catalogue stands now.
    void refreshTranslation() {
        generation_ = session_.database().generation();
        cursor_.reset();
        if (auto known = session_.database().cached(translationKey()))
            adopt(known);
        else
            retranslate();
    }

    std::string translationKey() const {
        std::string key = key_;
        for (const auto& name : dateBinds_)
            key += "\n:" + name + " DATE";
        return key;
    }

    void retranslate() {
        generation_ = session_.database().generation();
        std::string text = key_.substr(key_.find('\n') + 1);
        sql::SqlStatement st = sql::Parser(text).parseStatement();
        adopt(std::make_shared<const sql::Translation>(sql::translate(st, session_.catalog(), dateBinds_)));
        session_.database().store(translationKey(), tr_);
    }

    // Takes `fresh` in place of the translation, keeping the values bound by name.
    void adopt(std::shared_ptr<const sql::Translation> fresh) {
        std::vector<Value> binds(fresh->params.size());
        std::vector<bool> bound(fresh->params.size(), false);
        for (std::size_t i = 0; i < fresh->params.size(); ++i) {
            auto it = std::find(tr_->params.begin(), tr_->params.end(), fresh->params[i]);
            if (it == tr_->params.end())
                continue;
            std::size_t old = static_cast<std::size_t>(it - tr_->params.begin());
            binds[i] = binds_[old];
            bound[i] = bound_[old];
        }
        for (std::size_t i = 0; i < bound.size(); ++i)
            if (!bound[i] && !sql::isEngineCallParameter(fresh->params[i]))
                throw oraError(ora::NotAllBound);
        tr_ = std::move(fresh);
        binds_ = std::move(binds);
        bound_ = std::move(bound);
        nameParameters();
        columns_.reset();
    }

    void close() {
        if (open_) {
            session_.queryClosed(this);
            open_ = false;
        }
        done_ = true;
        if (cursor_)
            cursor_->reset();
    }

    void prepareCursor() {
        runEngineCalls();
        if (!cursor_) {
            auto registered = registeredCall();
            routed_ = registered.has_value();
            cursor_ = session_.connection().prepare(registered ? *registered : tr_->sql);
        } else {
            cursor_->reset();
        }
        int count = cursor_->parameterCount();
        for (std::size_t i = 0; i < binds_.size() && static_cast<int>(i) < count; ++i)
            cursor_->bind(static_cast<int>(i), binds_[i]);
    }

    // Inside another owner's program on a server the statement runs as that owner
    // registered it, with the owner's rights and nothing more; a statement the owner did
    // not register runs with the session user's own rights.
    std::optional<std::string> registeredCall() {
        if (!session_.onServer())
            return std::nullopt;
        std::string owner = plsql::currentUser(session_);
        if (owner == session_.user())
            return std::nullopt;
        auto registered = plsql::registered::lookup(session_, owner, tr_->sql);
        if (!registered)
            return std::nullopt;
        std::string arguments;
        for (std::size_t i = 0; i < registered->parameterTypes.size(); ++i)
            arguments += (i ? ", CAST(?" : "CAST(?") + std::to_string(i + 1) + " AS " +
                         registered->parameterTypes[i] + ")";
        return "SELECT * FROM " + registered->function + "(" + arguments + ")";
    }

    void run() {
        if (isQuery() && !tr_->writes) {
            // Outside a transaction every query sees the latest data: other open queries
            // of the session would pin an older snapshot, so they are read out first.
            if (!session_.connection().inTransaction())
                session_.drainOpenQueries();
            prepareCursor();
            // The first row is read now, so that errors surface at execute().
            done_ = false;
            if (step()) {
                readRow();
                rowReady_ = true;
                session_.queryOpened(this);
                open_ = true;
            } else {
                close();
            }
            return;
        }
        Session::Impl::StatementScope scope(session_, true);
        prepareCursor();
        if (isQuery()) {
            // A query that writes (NEXTVAL) is read whole inside its scope.
            buffered_.clear();
            while (step()) {
                readRow();
                buffered_.push_back(row_);
            }
            cursor_->reset();
            scope.done();
            bufferedMode_ = true;
            position_ = 0;
            return;
        }
        if (routed_) {
            // The owner's function answers the count of rows its change made.
            affected_ = step() ? static_cast<long long>(cursor_->column(0, false).number()) : 0;
            while (step()) {
            }
        } else {
            while (step()) {
            }
            affected_ = session_.connection().changes();
        }
        cursor_->reset();
        scope.done();
    }

    // One step of the storage cursor. Stored functions in the statement run inside it
    // and may run statements of their own on this session.
    bool step() {
        auto restore = ScopeExit([this, was = stepping_] { stepping_ = was; });
        stepping_ = true;
        return cursor_->step();
    }

    void readRow() {
        const auto& cols = tr_->columns;
        row_.resize(cols.size());
        bool unknown = false;
        for (std::size_t i = 0; i < cols.size(); ++i) {
            cursor_->read(static_cast<int>(i), cols[i].type == ColumnType::Date, row_[i]);
            unknown = unknown || cols[i].type == ColumnType::Unknown;
        }
        // Stored functions the server cannot call, with the arguments it read for the row.
        // Like a function the storage calls back, they run between two steps of this
        // query, which their own queries leave as it is.
        auto restore = ScopeExit([this, was = stepping_] { stepping_ = was; });
        stepping_ = stepping_ || !tr_->rowCalls.empty();
        for (const auto& call : tr_->rowCalls) {
            std::vector<Value> args;
            for (std::size_t k = 0; k < call.arguments.size(); ++k)
                args.push_back(cursor_->column(static_cast<int>(call.arguments[k]), call.dates[k]));
            Value result = plsql::callFunction(session_, call.function, args);
            if (result.kind() == Value::Kind::Text && result.text().empty())
                result = Value();
            row_[call.column] = std::move(result);
        }
        if (unknown && !columns_)
            inferTypes();
    }

    // A column whose type the query does not tell (a bind, a stored function) takes
    // the type of its first value.
    void inferTypes() {
        columns_ = std::make_unique<std::vector<ColumnInfo>>(tr_->columns);
        for (std::size_t i = 0; i < columns_->size(); ++i) {
            ColumnInfo& c = (*columns_)[i];
            if (c.type != ColumnType::Unknown)
                continue;
            switch (row_[i].kind()) {
            case Value::Kind::Number:
                c.type = ColumnType::Number;
                break;
            case Value::Kind::Text:
                c.type = ColumnType::Varchar2;
                break;
            case Value::Kind::Date:
                c.type = ColumnType::Date;
                break;
            case Value::Kind::Blob:
                c.type = ColumnType::Blob;
                break;
            case Value::Kind::Null:
                break;
            }
        }
    }

    Session::Impl& session_;
    std::shared_ptr<const sql::Translation> tr_;
    std::uint64_t generation_; // of the catalogue tr_ was compiled against
    std::vector<std::string> names_;
    std::string key_;
    std::set<std::string> dateBinds_; // binds the translation was compiled to treat as dates
    std::unique_ptr<backend::Cursor> cursor_;
    std::vector<Value> binds_;
    std::vector<bool> bound_;
    std::vector<Value> row_;
    std::vector<std::vector<Value>> buffered_;
    bool bufferedMode_ = false;
    std::size_t position_ = 0;
    std::unique_ptr<backend::Failure> pendingFailure_;
    std::unique_ptr<std::vector<ColumnInfo>> columns_;
    bool rowReady_ = false;
    bool done_ = true;
    bool open_ = false;
    bool stepping_ = false;
    bool routed_ = false; // runs through the function the program's owner registered
    long long affected_ = 0;
};

bool isQueryOrDml(sql::StatementKind k) {
    using K = sql::StatementKind;
    return k == K::Select || k == K::Insert || k == K::Update || k == K::Delete;
}

} // namespace

std::unique_ptr<Statement::Impl> makeSqlStatement(Session::Impl& session, std::string_view text) {
    // Keyed by the schema names resolve in; privileges are checked at each execute.
    std::string key = plsql::currentUser(session) + '\n' + std::string(text);
    auto translation = session.database().cached(key);
    if (!translation) {
        sql::Parser parser(text);
        sql::SqlStatement st = parser.parseStatement();
        if (!isQueryOrDml(st.kind))
            throw oraError(ora::InvalidStatement);
        try {
            translation = std::make_shared<const sql::Translation>(sql::translate(st, session.catalog()));
        } catch (const backend::Failure& f) {
            throw oracleError(session, f, nullptr);
        }
        session.database().store(key, translation);
    }
    return std::make_unique<SqlStatementImpl>(session, translation, std::move(key));
}

} // namespace kdb
