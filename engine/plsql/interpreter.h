// Runs PL/SQL trees in a session: frames, expression evaluation (natively, or
// through the SQL front end as SELECT ... FROM DUAL), name resolution, privileges,
// package state and Oracle's error stack.
#pragma once

#include "engine/plsql/ast.h"
#include "engine/privileges.h"
#include "engine/session_impl.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace kdb::plsql {

// An error travelling through PL/SQL frames: its first message and the ORA-06512
// lines the frames it left have added.
struct PlError {
    int code = 0;
    std::string message;       // "ORA-20001: x"
    std::string exceptionName; // a user-defined exception raised by name
    std::vector<std::string> stack;

    static PlError from(const Error& e);
    Error toError() const;
};

struct Record {
    std::vector<std::pair<std::string, Value>> fields;
};

struct Slot {
    Value value;
    std::shared_ptr<Record> record;
};

struct PackageInstance {
    std::shared_ptr<Package> package;
    std::vector<Slot> slots;
};

// A built-in procedure or function (DBMS_JOB, DBMS_SESSION...): values in, OUT
// values written back into `args`.
struct Builtin {
    std::vector<std::string> paramNames;
    std::vector<bool> out;
    std::function<Value(Session::Impl&, std::vector<Value>& args, const std::vector<bool>& given)> run;
    bool isFunction = false;
    bool writes = false; // changes stored data (the job table...)
};

void registerBuiltin(const std::string& dottedName, Builtin builtin);

struct Frame;

// A resolved call target.
struct Target {
    const Builtin* builtin = nullptr;
    std::shared_ptr<Routine> standalone;
    std::shared_ptr<Package> package;
    const Routine* routine = nullptr;
    std::string owner, unitName; // unit as ORA-06512 names it: OWNER.NAME
};

class Interpreter {
public:
    explicit Interpreter(Session::Impl& s) : s_(s) {}

    // Runs an anonymous block with the given binds (updated for OUT binds).
    void runBlock(const Routine& block, std::map<std::string, Value>& binds);
    // Runs a job's WHAT with its job variables; returns the (possibly changed)
    // next_date and broken values. `owner` is the schema whose rights the job has.
    void runJobBlock(const Routine& block, double job, Value& nextDate, bool& broken,
                     const std::string& owner);

    bool isFunction(const std::string& dottedName);
    Value callFunction(const std::string& dottedName, const std::vector<Value>& args);

    // Whether running the block may write (DML, COMMIT, job changes, or a stored
    // program that may): a block that only reads and sets package state needs no
    // write transaction.
    bool mayWrite(const Routine& block);

    // Cached compiled anonymous blocks, by text.
    std::shared_ptr<Routine> compiledBlock(const std::string& text, bool jobVariables);

    // The schema whose privileges apply now: the owner of the running stored unit,
    // else the session's user.
    std::string currentUser() const;
    // Roles that count for privileges of `user` in this session.
    std::vector<std::string> rolesOf(const std::string& user);
    // The user whose privileges apply now and the roles that count for it.
    privileges::Rights rights();

    // Runs `work` with names resolving in `owner`'s schema and `owner`'s rights, as
    // inside one of its programs.
    void asOwner(const std::string& owner, const std::function<void()>& work);

    void refreshCatalog(); // drops compiled units when the catalogue changed
    void forgetCompiled();

    Session::Impl& session() { return s_; }
    int depth() const { return static_cast<int>(frames_.size()); }
    std::map<std::string, std::string> nls; // DBMS_SESSION.SET_NLS values

private:
    enum class Flow { Normal, Exit, Return };

    Flow execBlock(Frame& f, const Block& b);
    Flow execList(Frame& f, const std::vector<StmtPtr>& list);
    Flow exec(Frame& f, const Stmt& s);
    Value eval(Frame& f, const Expr& e);
    std::optional<bool> truth(Frame& f, const Expr& e);
    Value evalCall(Frame& f, const Expr& e, bool asStatement);
    Value evalSql(Frame& f, const SqlText& sql);
    // Runs `use` on the session's prepared statement for `text`: a statement that is
    // already running (a recursive call) gets a fresh one, and a statement whose run
    // failed is dropped, so no cached statement is ever left half-fetched.
    Value withStatement(const std::string& text, const std::function<Value(Statement::Impl&)>& use);
    void bindSql(Frame& f, Statement::Impl& st, const SqlText& sql);

    Slot& slot(Frame& f, const VarRef& ref);
    Value read(Frame& f, const VarRef& ref);
    void assign(Frame& f, const VarRef& ref, Value v);

    Target resolve(Frame& f, const Expr& call, bool wantFunction);
    std::optional<Target> lookup(const std::vector<std::string>& parts, const std::string& currentOwner,
                                 const Package* currentPackage, bool wantFunction);
    bool mayExecute(const std::string& owner, const std::string& name);
    PackageInstance& packageState(const std::shared_ptr<Package>& p);
    std::shared_ptr<Package> loadPackage(const std::string& owner, const std::string& name);
    std::shared_ptr<Routine> loadRoutine(const std::string& owner, const std::string& name);
    Value invoke(Frame& caller, const Target& t, const Expr& call, bool asStatement);
    Value invokeRoutine(const Target& t, std::vector<Value>& args, const std::vector<bool>& given,
                        const std::vector<bool>& out);
    void checkCalls(const Routine& block);
    void checkCallsIn(Frame& f, const std::vector<StmtPtr>& list);
    [[noreturn]] void raiseNamed(const std::string& name);

    Session::Impl& s_;
    std::vector<Frame*> frames_;
    long long catalogVersion_ = -1;
    std::map<std::string, std::shared_ptr<Routine>> routines_; // OWNER.NAME, null when absent
    std::map<std::string, std::shared_ptr<Package>> packages_; // OWNER.NAME, null when absent
    std::map<std::string, std::optional<std::string>> unitTypes_;
    std::map<std::string, PackageInstance> packageStates_;
    struct Cached {
        std::unique_ptr<Statement::Impl> statement;
        bool busy = false;
    };
    std::unordered_map<std::string, Cached> statements_;
    std::unordered_map<std::string, std::shared_ptr<Routine>> blocks_;
    std::map<std::string, bool> executeRights_;
    std::map<std::string, std::vector<std::string>> roles_;
    std::unordered_map<const Expr*, Target> targets_;
    std::unique_ptr<backend::Cursor> versionCursor_;
    std::map<const Routine*, bool> writes_;

    bool writesIn(const std::vector<StmtPtr>& list, const std::string& owner, const Package* package);
    bool writesIn(const Expr& e, const std::string& owner, const Package* package);
    bool writesTarget(const std::optional<Target>& t);
};

// The interpreter of a session, created on first use.
Interpreter& interpreterOf(Session::Impl& s);

} // namespace kdb::plsql
