// The procedural half's statements: anonymous blocks, CREATE of stored units, roles
// and grants.
#include "engine/plsql/plsql.h"

#include "engine/plsql/catalog.h"
#include "engine/plsql/interpreter.h"
#include "engine/plsql/parser.h"
#include "engine/session_impl.h"
#include "engine/sql/lexer.h"
#include "engine/sql/parser.h"
#include "engine/statement_sql.h"

#include <algorithm>
#include <set>

namespace kdb::plsql {

namespace {

using sql::Token;
using sql::TokenKind;

// Binds of a text in order of first appearance, upper case.
std::vector<std::string> bindNames(std::string_view text) {
    // A repeated bind keeps the place of its first appearance, so a text using :A, :B and then :A
    // again yields two names; this list is the only set of names that bind() later accepts.
    std::vector<std::string> names;
    for (auto& t : sql::tokenize(text))
        if (t.kind == TokenKind::Bind && std::find(names.begin(), names.end(), t.value) == names.end())
            names.push_back(t.value);
    return names;
}

// Common ground for statements that return no rows.
class NoRows : public Statement::Impl {
public:
    const std::vector<std::string>& paramNames() const override { return params_; }
    // Upper-cases the name and strips one leading colon, so "x", ":x" and ":X" all reach the same
    // entry; a name not among params_ raises IllegalVariable, and binding a name again overwrites
    // its value.
    void bind(std::string_view name, const Value& value) override {
        std::string n = sql::upperAscii(name);
        if (!n.empty() && n[0] == ':')
            n.erase(0, 1);
        if (std::find(params_.begin(), params_.end(), n) == params_.end())
            throw oraError(ora::IllegalVariable);
        binds_[n] = value;
    }
    // Only the values go; params_ stays, so the same names can be bound again.
    void clearBindings() override { binds_.clear(); }
    // These statements never produce rows, so the first fetch already reports the end.
    bool fetch() override { return false; }
    bool isQuery() const override { return false; }
    const std::vector<ColumnInfo>& columns() const override { return columns_; }
    // There is never a current row, so any column read is out of sequence.
    const Value& value(std::size_t) const override {
        throw oraError(ora::FetchOutOfSequence, "fetch out of sequence");
    }
    long long rowsAffected() const override { return rows_; }
    // Uses the same name normalisation as bind(); a name never bound, or cleared, gives an empty
    // Value() rather than an error.
    Value boundValue(std::string_view name) const override {
        std::string n = sql::upperAscii(name);
        if (!n.empty() && n[0] == ':')
            n.erase(0, 1);
        auto it = binds_.find(n);
        return it == binds_.end() ? Value() : it->second;
    }

protected:
    // Filled only by subclasses; DdlStatement leaves it empty, so any bind on a DDL statement
    // throws IllegalVariable.
    std::vector<std::string> params_;
    std::map<std::string, Value> binds_;
    std::vector<ColumnInfo> columns_;
    // Set by execute(): 1 after a block has run, 0 after DDL.
    long long rows_ = 0;
};

class BlockStatement : public NoRows {
public:
    // The block is compiled when the statement is prepared, so a syntax error surfaces here rather
    // than at execute().
    BlockStatement(Session::Impl& s, std::string_view text) : s_(s) {
        block_ = interpreterOf(s).compiledBlock(std::string(text), false);
        // Bind names come from the raw text's tokens, not from the compiled block.
        params_ = bindNames(text);
    }
    void execute() override {
        Interpreter& in = interpreterOf(s_);
        try {
            // The scope is told whether the block may write; scope.done() is reached only when
            // runBlock returns normally, so a throw ends the scope without it.
            Session::Impl::StatementScope scope(s_, in.mayWrite(*block_));
            in.runBlock(*block_, binds_);
            scope.done();
        } catch (const backend::Failure& f) {
            // The storage refused (busy past the timeout, disk full ...): said in Oracle's words.
            throw oracleError(s_, f, nullptr);
        }
        // Reached only after a successful run; a failed run leaves the earlier count in place.
        rows_ = 1;
    }

private:
    Session::Impl& s_;
    std::shared_ptr<Routine> block_;
};

// DDL of the procedural half: runs its action when executed.
class DdlStatement : public NoRows {
public:
    // `commits` is true by default; SET ROLE passes false so that it leaves the open transaction
    // alone.
    DdlStatement(Session::Impl& s, std::function<void(Session::Impl&)> action, bool commits = true)
        : s_(s), action_(std::move(action)), commits_(commits) {}
    void execute() override {
        try {
            // The commit happens before the scope opens and outside it, so if the action then
            // fails, the work committed here stays committed.
            if (commits_)
                s_.commitBeforeDdl();
            Session::Impl::StatementScope scope(s_, true);
            action_(s_);
            scope.done();
        } catch (const backend::Failure& f) {
            throw oracleError(s_, f, nullptr);
        }
        rows_ = 0;
    }

private:
    Session::Impl& s_;
    std::function<void(Session::Impl&)> action_;
    bool commits_;
};

// An exact string comparison: the session's user must equal the unit's schema, unless the session
// is an administrator.
void requireOwnerOrAdmin(Session::Impl& s, const std::string& owner) {
    if (s.user() != owner && !s.isAdministrator())
        throw oraError(ora::InsufficientPrivileges);
}

std::unique_ptr<Statement::Impl> createUnit(Session::Impl& s, std::string_view text) {
    // The header is parsed at prepare time, so a malformed CREATE fails on prepare; every other
    // check below runs only at execute, inside the DDL action.
    UnitHeader h = parseCreateHeader(text, s.user());
    return std::make_unique<DdlStatement>(s, [h](Session::Impl& s) {
        // Any type not matched by the first two branches is handled as PACKAGE BODY by the else
        // branch below.
        requireOwnerOrAdmin(s, h.owner);
        // Compile now so a unit with errors is refused instead of stored.
        if (h.type == "PROCEDURE" || h.type == "FUNCTION") {
            auto r = parseRoutineSource(h.source, h.owner);
            // A routine parsed without a body is refused with PLS-00103, as if the text ended
            // early.
            if (!r->body)
                throw oraError(ora::PlsqlCompilation,
                               "line 1, column 1:\nPLS-00103: Encountered the symbol \"end-of-file\"");
            // Another unit of the same name is an error only when its type differs; a unit of the
            // same type passes on to storeSource.
            auto other = catalog::unitType(s, h.owner, h.name);
            if (other && *other != h.type)
                throw oraError(ora::NameInUse);
        } else if (h.type == "PACKAGE") {
            auto other = catalog::unitType(s, h.owner, h.name);
            if (other && *other != "PACKAGE")
                throw oraError(ora::NameInUse);
            // Parsed with an empty body only to validate the header; the result is discarded.
            parsePackageSources(h.source, {}, h.owner);
        } else {
            // A body can only be compiled against the header already stored under the same owner
            // and name as type PACKAGE.
            auto spec = catalog::source(s, h.owner, h.name, "PACKAGE");
            if (!spec)
                throw oraError(ora::PlsqlCompilation,
                               "line 1, column 1:\nPLS-00304: cannot compile body of '" + h.name +
                                   "' without its header");
            auto p = parsePackageSources(*spec, h.source, h.owner);
            // Every routine the header declares must get a body; the first one without a body
            // stops the CREATE with PLS-00323.
            for (auto& [name, r] : p->routines)
                if (!r->body)
                    throw oraError(ora::PlsqlCompilation,
                                   "line 1, column 1:\nPLS-00323: subprogram or cursor '" + name +
                                       "' is declared in a package header and must be defined in the "
                                       "package body");
        }
        // The source is stored only after all checks above have passed, so a refused unit leaves
        // the catalogue untouched.
        catalog::storeSource(s, h.owner, h.name, h.type, h.source);
        // Reloads the interpreter's view of the stored units so that later calls see the new or
        // changed unit.
        interpreterOf(s).refreshCatalog();
    });
}

// A small token walker used by dropObject; `pos` only moves forward, and each matcher consumes a
// token only when it matches.
struct Cursor {
    std::vector<Token> toks;
    std::size_t pos = 0;
    const Token& at(std::size_t ahead = 0) const {
        // Past the end it keeps answering the last token, so reading ahead needs no bounds checks;
        // this requires `toks` not to be empty.
        return pos + ahead < toks.size() ? toks[pos + ahead] : toks.back();
    }
    bool word(std::string_view w) {
        if (at().isWord(w)) {
            ++pos;
            return true;
        }
        return false;
    }
    bool op(std::string_view o) {
        if (at().isOp(o)) {
            ++pos;
            return true;
        }
        return false;
    }
    // Accepts only identifiers, plain or quoted; at the end of the text it raises UnexpectedEnd,
    // and on any other token InvalidOption.
    std::string name() {
        const Token& t = at();
        if (t.kind != TokenKind::Identifier && t.kind != TokenKind::QuotedIdentifier) {
            if (t.kind == TokenKind::End)
                throw oraError(ora::UnexpectedEnd);
            throw oraError(ora::InvalidOption);
        }
        ++pos;
        return t.value;
    }
    // The trailing ';' is optional, but nothing else may follow it.
    void end() {
        op(";");
        if (at().kind != TokenKind::End)
            throw oraError(ora::NotProperlyEnded);
    }
};

std::vector<std::string> names(const std::vector<sql::Identifier>& ids) {
    std::vector<std::string> out;
    for (const auto& id : ids)
        out.push_back(id.name);
    return out;
}

std::vector<std::string> roleNames(const std::vector<sql::RoleItem>& roles) {
    std::vector<std::string> out;
    for (const auto& r : roles)
        out.push_back(r.name.name);
    return out;
}

std::unique_ptr<Statement::Impl> createRole(Session::Impl& s, const sql::SqlStatement& st) {
    return std::make_unique<DdlStatement>(
        s, [role = st.table.front().name, password = st.password](Session::Impl& s) {
            if (!s.isAdministrator())
                throw oraError(ora::InsufficientPrivileges);
            // A new role may not reuse the name of an existing role or of a user.
            if (catalog::roleExists(s, role) || catalog::userExists(s, role))
                throw oraError(ora::RoleNameConflict,
                               "role name '" + role + "' conflicts with another user or role name");
            catalog::createRole(s, role, password);
        });
}

std::unique_ptr<Statement::Impl> dropRole(Session::Impl& s, const sql::SqlStatement& st) {
    return std::make_unique<DdlStatement>(s, [name = st.table.front().name](Session::Impl& s) {
        if (!s.isAdministrator())
            throw oraError(ora::InsufficientPrivileges);
        // catalog::dropRole reports whether a role was removed; false becomes RoleNotFound.
        if (!catalog::dropRole(s, name))
            throw oraError(ora::RoleNotFound, "role '" + name + "' does not exist");
    });
}

std::unique_ptr<Statement::Impl> setRole(Session::Impl& s, const sql::SqlStatement& st) {
    std::vector<std::pair<std::string, std::optional<std::string>>> roles;
    for (const auto& r : st.roles)
        roles.emplace_back(r.name.name, r.password);
    const bool none = st.roleChoice == sql::RoleChoice::None;
    const bool all = st.roleChoice == sql::RoleChoice::All || st.roleChoice == sql::RoleChoice::AllExcept;
    // For ALL EXCEPT, st.roles holds the excluded roles, and these become `except`; for a role
    // list they are the roles to enable, with their passwords kept in `roles`.
    const std::vector<std::string> except = all ? roleNames(st.roles) : std::vector<std::string>{};
    // Built with commits=false, so SET ROLE does not commit the open transaction first.
    return std::make_unique<DdlStatement>(
        s,
        [roles, except, none, all](Session::Impl& s) {
            std::vector<std::string> granted = catalog::grantedRoles(s, s.user());
            std::vector<std::string> enabled;
            if (all) {
                // Example: direct roles {A, B, C}, C has a password, SET ROLE ALL EXCEPT B: B is
                // excluded, C is skipped, and A is enabled together with its nested roles.
                std::vector<std::string> direct = catalog::directRoles(s, s.user());
                // Each excluded role must itself be directly granted, otherwise the statement
                // fails with RoleNotGranted.
                for (auto& e : except)
                    if (std::find(direct.begin(), direct.end(), e) == direct.end())
                        throw oraError(ora::RoleNotGranted, "role '" + e + "' not granted or does not exist");
                // Roles with a password are left out: only naming them with it enables them.
                for (auto& r : direct)
                    if (std::find(except.begin(), except.end(), r) == except.end() &&
                        !catalog::roleHasPassword(s, r))
                        catalog::addWithNested(s, r, enabled);
            }
            // The list form: an administrator may enable any existing role, any other user only
            // roles found in `granted`.
            if (!none && !all) {
                for (auto& [role, password] : roles) {
                    bool mayUse = s.isAdministrator()
                                      ? catalog::roleExists(s, role)
                                      : std::find(granted.begin(), granted.end(), role) != granted.end();
                    if (!mayUse)
                        throw oraError(ora::RoleNotGranted,
                                       "role '" + role + "' not granted or does not exist");
                    // A role with a password needs it in the statement; a missing or wrong one
                    // gives RolePasswordInvalid.
                    if (catalog::roleHasPassword(s, role) &&
                        (!password || !catalog::checkRolePassword(s, role, *password)))
                        throw oraError(ora::RolePasswordInvalid,
                                       "missing or invalid password for role '" + role + "'");
                    catalog::addWithNested(s, role, enabled);
                }
            }
            interpreterOf(s);
            // The enabled set is replaced as a whole; NONE leaves it empty.
            s.enabledRoles = enabled;
            s.rolesChosen = true;
            // After the role set changes, the interpreter drops the blocks it has compiled.
            interpreterOf(s).forgetCompiled();
        },
        false);
}

// ALTER USER name DEFAULT ROLE { ALL [EXCEPT role, ...] | NONE | role, ... }: the roles
// the user's next sessions start with. Sessions already signed in keep theirs.
std::unique_ptr<Statement::Impl> alterUserDefaultRole(Session::Impl& s, const sql::SqlStatement& st) {
    // Turns the parsed choice into the mode word that catalog::setDefaultRoles stores.
    std::string mode;
    switch (st.roleChoice) {
    case sql::RoleChoice::None:
        mode = "NONE";
        break;
    case sql::RoleChoice::All:
        mode = "ALL";
        break;
    case sql::RoleChoice::AllExcept:
        mode = "EXCEPT";
        break;
    case sql::RoleChoice::List:
        mode = "LIST";
        break;
    }
    return std::make_unique<DdlStatement>(s, [user = st.table.front().name, mode,
                                              roles = roleNames(st.roles)](Session::Impl& s) {
        if (!s.isAdministrator())
            throw oraError(ora::InsufficientPrivileges);
        if (!catalog::userExists(s, user))
            throw oraError(ora::UserNotFound, "user '" + user + "' does not exist");
        // Each named role, whether to keep in LIST or to leave out in EXCEPT, must exist and be
        // directly granted to the user; otherwise nothing is stored.
        std::vector<std::string> direct = catalog::directRoles(s, user);
        for (auto& r : roles) {
            if (!catalog::roleExists(s, r))
                throw oraError(ora::RoleNotFound, "role '" + r + "' does not exist");
            if (std::find(direct.begin(), direct.end(), r) == direct.end())
                throw oraError(ora::DefaultRoleNotGranted, "DEFAULT ROLE '" + r + "' not granted to user");
        }
        catalog::setDefaultRoles(s, user, mode, roles);
    });
}

// GRANT | REVOKE privileges ON [schema.]object TO | FROM grantees: EXECUTE on a stored
// program; SELECT, INSERT, UPDATE, DELETE on a table or view; SELECT on a sequence;
// ALL for every privilege the kind of object has. Only the owner and SYSTEM grant.
void grantOnObject(Session::Impl& s, bool grant, const std::vector<std::string>& what,
                   const std::string& owner, const std::string& object,
                   const std::vector<std::string>& grantees) {
    using sql::Access;
    // ALL and ALL PRIVILEGES are equivalent; either one makes named() true for every privilege.
    bool all = std::find(what.begin(), what.end(), "ALL") != what.end() ||
               std::find(what.begin(), what.end(), "ALL PRIVILEGES") != what.end();
    auto named = [&](const char* p) { return all || std::find(what.begin(), what.end(), p) != what.end(); };
    privileges::Rights rights = currentRights(s);
    // rights.user is the effective user, so inside a stored program it is that program's owner
    // rather than the session's user.
    bool mayGrant = rights.user == owner || rights.user == "SYSTEM";
    // Every grantee is checked before anything is granted; PUBLIC needs no catalogue entry.
    for (auto& g : grantees)
        if (g != "PUBLIC" && !catalog::userExists(s, g) && !catalog::roleExists(s, g))
            throw oraError(ora::UserOrRoleNotFound, "user or role '" + g + "' does not exist");
    // A stored program of that name is handled first and always through the execute grant lists,
    // whatever privilege word was accepted.
    if (catalog::unitType(s, owner, object)) {
        for (auto& w : what)
            if (w != "EXECUTE" && w != "ALL" && w != "ALL PRIVILEGES" && w != "DEBUG")
                throw oraError(ora::OnlyExecuteForProcedures,
                               "only EXECUTE and DEBUG privileges are valid for procedures");
        if (!mayGrant)
            throw oraError(ora::InsufficientPrivileges);
        for (auto& g : grantees) {
            if (grant)
                catalog::grantExecute(s, owner, object, g);
            else
                catalog::revokeExecute(s, owner, object, g);
        }
        return;
    }
    // A sequence is recognised by its row in KDB_SEQUENCES; otherwise the object must be a table
    // or view.
    bool sequence =
        !catalog::query(s, "SELECT 1 FROM main.KDB_SEQUENCES WHERE SCHEMA_NAME = ?1 AND NAME = ?2",
                        {Value(owner), Value(object)})
             .empty();
    if (!sequence && !s.catalog().findTable(owner, object, false))
        throw oraError(ora::TableNotFound);
    if (!mayGrant) {
        // Someone holding no privilege at all on the object is told it does not exist, so its
        // existence is not revealed; a holder of some privilege gets InsufficientPrivileges.
        if (privileges::held(s, rights, owner, object) == 0)
            throw sequence ? oraError(ora::SequenceNotFound) : oraError(ora::TableNotFound);
        throw oraError(ora::InsufficientPrivileges);
    }
    for (auto& w : what) {
        if (w == "EXECUTE")
            throw oraError(ora::ExecuteNotForTables, "EXECUTE privilege not allowed for tables");
        if (sequence && w != "SELECT" && w != "ALTER" && w != "ALL" && w != "ALL PRIVILEGES")
            throw oraError(ora::SequencePrivilegeInvalid,
                           "only SELECT and ALTER privilege are valid for sequences");
    }
    // Other privileges (ALTER, INDEX, REFERENCES ...) are accepted and grant nothing checked here.
    unsigned bits = 0;
    // Example: GRANT SELECT, UPDATE ON t gives Select|Update; GRANT ALL on a sequence gives Select
    // only, because INSERT, UPDATE and DELETE are skipped for sequences.
    if (named("SELECT"))
        bits |= Access::Select;
    if (!sequence) {
        if (named("INSERT"))
            bits |= Access::Insert;
        if (named("UPDATE"))
            bits |= Access::Update;
        if (named("DELETE"))
            bits |= Access::Delete;
    }
    // For instance, a grant of only ALTER or INDEX records nothing.
    if (bits == 0)
        return;
    for (auto& g : grantees) {
        if (grant)
            privileges::grant(s, owner, object, bits, g);
        else
            privileges::revoke(s, owner, object, bits, g);
    }
}

std::unique_ptr<Statement::Impl> grantOrRevoke(Session::Impl& s, const sql::SqlStatement& st) {
    const bool grant = st.kind == sql::StatementKind::Grant;
    std::vector<std::string> what;
    // The words of one privilege are joined with single blanks, so ["ALL", "PRIVILEGES"] becomes
    // "ALL PRIVILEGES", the spelling checked by grantOnObject.
    for (const auto& words : st.privileges) {
        std::string w;
        for (const auto& word : words)
            w += (w.empty() ? "" : " ") + word.name;
        what.push_back(w);
    }
    const bool onObject = !st.table.empty();
    std::string owner, object;
    // One name is an object in the session's own schema; two names are schema.object.
    if (st.table.size() == 1) {
        // The owner is fixed at prepare time from the session's user.
        owner = s.user();
        object = st.table[0].name;
    } else if (onObject) {
        owner = st.table[0].name;
        object = st.table[1].name;
    }
    // Captures everything by copy, so the statement can be executed after `st` is gone.
    return std::make_unique<DdlStatement>(s, [=, grantees = names(st.grantees)](Session::Impl& s) {
        if (onObject) {
            grantOnObject(s, grant, what, owner, object, grantees);
        } else {
            if (!s.isAdministrator())
                throw oraError(ora::InsufficientPrivileges);
            for (auto& w : what) {
                // Only names that are roles are granted here; other words are skipped, as is the
                // grantee check for them.
                if (!catalog::roleExists(s, w))
                    continue; // a system privilege: not checked here
                for (auto& g : grantees) {
                    if (g != "PUBLIC" && !catalog::userExists(s, g) && !catalog::roleExists(s, g))
                        throw oraError(ora::UserOrRoleNotFound, "user or role '" + g + "' does not exist");
                    if (grant)
                        catalog::grantRole(s, w, g);
                    else
                        catalog::revokeRole(s, w, g);
                }
            }
            // Marks the catalogue as changed after role grants; the object branch does not call
            // this here.
            catalog::bumpVersion(s);
        }
        // Runs after both branches so that the interpreter reloads rights and units.
        interpreterOf(s).refreshCatalog();
    });
}

std::unique_ptr<Statement::Impl> dropObject(Session::Impl& s, std::string_view text) {
    Cursor c{sql::tokenize(text)};
    c.word("DROP");
    // The object type is read as a name, so it is taken in the spelling the tokenizer gives it.
    std::string type = c.name();
    if (type == "PACKAGE" && c.word("BODY"))
        type = "PACKAGE BODY";
    std::vector<std::string> parts{c.name()};
    while (c.op("."))
        parts.push_back(c.name());
    c.end();
    // Example: "DROP PACKAGE BODY HR.PKG" gives type "PACKAGE BODY", owner HR and name PKG;
    // without a schema, the owner is the user preparing the statement.
    std::string owner = parts.size() > 1 ? parts[0] : s.user();
    std::string name = parts.back();
    return std::make_unique<DdlStatement>(s, [=](Session::Impl& s) {
        requireOwnerOrAdmin(s, owner);
        // catalog::dropSource reports whether a source of that type was found; false becomes
        // ObjectNotFound.
        if (!catalog::dropSource(s, owner, name, type))
            throw oraError(ora::ObjectNotFound, "object " + name + " does not exist");
        interpreterOf(s).refreshCatalog();
    });
}

} // namespace

std::unique_ptr<Statement::Impl> prepareBlock(Session::Impl& session, std::string_view text) {
    return std::make_unique<BlockStatement>(session, text);
}

std::unique_ptr<Statement::Impl> prepareCreateProgram(Session::Impl& session, std::string_view text) {
    return createUnit(session, text);
}

std::unique_ptr<Statement::Impl> prepareDropProgram(Session::Impl& session, std::string_view text) {
    return dropObject(session, text);
}

// Roles and grants: the SQL front end parses them, this half runs them.
std::unique_ptr<Statement::Impl> prepareRoleStatement(Session::Impl& session, const sql::SqlStatement& st) {
    switch (st.kind) {
    case sql::StatementKind::Grant:
    case sql::StatementKind::Revoke:
        return grantOrRevoke(session, st);
    case sql::StatementKind::CreateRole:
        return createRole(session, st);
    case sql::StatementKind::DropRole:
        return dropRole(session, st);
    case sql::StatementKind::SetRole:
        return setRole(session, st);
    case sql::StatementKind::AlterUserDefaultRole:
        return alterUserDefaultRole(session, st);
    // Any other statement kind reaching the procedural half is refused.
    default:
        throw oraError(ora::InvalidStatement);
    }
}

bool isFunction(Session::Impl& session, std::string_view dottedName) {
    // The dotted name is handed to the interpreter as written; the caller supplies it in upper
    // case.
    return interpreterOf(session).isFunction(std::string(dottedName));
}

Value callFunction(Session::Impl& session, std::string_view dottedName, const std::vector<Value>& args) {
    return interpreterOf(session).callFunction(std::string(dottedName), args);
}

privileges::Rights currentRights(Session::Impl& session) {
    return interpreterOf(session).rights();
}

std::string currentUser(Session::Impl& session) {
    // Until the session has procedural state, the answer is the signed-in user.
    if (!session.plsqlState)
        return session.user();
    return interpreterOf(session).currentUser();
}

void signIn(Session::Impl& session) {
    // The default roles are fixed at sign-in; a later ALTER USER ... DEFAULT ROLE does not change
    // this session's set.
    session.enabledRoles = catalog::signInRoles(session, session.user());
    // Marks the role set as chosen, as SET ROLE does.
    session.rolesChosen = true;
}

void installCatalog(Session::Impl& session) {
    // The procedural catalogue objects are created first, then the privilege tables.
    catalog::install(session);
    privileges::install(session);
}

} // namespace kdb::plsql
