/*
 * Runs parsed PL/SQL for one session: anonymous blocks, job WHAT blocks, and stored procedures,
 * functions and package routines. The Interpreter keeps a stack of Frame pointers, one per active
 * unit. The innermost frame with an owner decides the current user, the rights, and the schema in
 * which embedded SQL resolves. exec and eval walk the parsed tree, and embedded SQL goes through
 * prepared statements cached per user and text. Calls resolve through lookup against builtins, the
 * current package and the catalogue, and routines, packages, targets and EXECUTE answers stay
 * cached until refreshCatalog sees the catalogue version move. Entry points refresh only when no
 * frame is active, and errors gain ORA-06512 lines as they unwind through routine frames.
 */
#include "engine/plsql/interpreter.h"

#include "engine/scope_exit.h"

#include "engine/database_state.h"
#include "engine/jobs/dbms_job.h"
#include "engine/plsql/catalog.h"
#include "engine/plsql/parser.h"
#include "engine/sql/lexer.h"
#include "engine/sql/numbers.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <thread>

namespace kdb::plsql {

// ---------------------------------------------------------------------------------
// Errors

PlError PlError::from(const Error& e) {
    PlError p;
    p.code = e.code();
    std::string text = e.what();
    auto cut = text.find("\nORA-06512: ");
    if (cut == std::string::npos) {
        p.message = text;
    } else {
        p.message = text.substr(0, cut);
        // cut points at the newline, so cut + 1 makes the first entry begin with "ORA-06512".
        std::size_t start = cut + 1;
        while (start < text.size()) {
            auto end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            p.stack.push_back(text.substr(start, end - start));
            // Skipping past the newline ends the loop once start reaches the end, so a text ending
            // in a newline adds no empty entry.
            start = end + 1;
        }
    }
    return p;
}

// This is the inverse of from: the message and each stack line are joined with newlines under the
// same code, so a split and rejoin round-trips the text.
Error PlError::toError() const {
    std::string text = message;
    for (auto& line : stack)
        text += "\n" + line;
    return Error(code, text);
}

namespace {

// Compile errors carry the source position in their text under the PlsqlCompilation code. runBlock
// relies on that code, with an empty stack, to add no ORA-06512 line to them.
Error pls00201(int line, int column, const std::string& name) {
    return oraError(ora::PlsqlCompilation, "line " + std::to_string(line) + ", column " +
                                               std::to_string(column) + ":\nPLS-00201: identifier '" + name +
                                               "' must be declared");
}

// This is the same positional form as pls00201, for any other PLS message text.
Error pls(int line, int column, const std::string& text) {
    return oraError(ora::PlsqlCompilation,
                    "line " + std::to_string(line) + ", column " + std::to_string(column) + ":\n" + text);
}

// A function-local static is built on first use, whatever the order of static initialisation.
// registerBuiltin writes into it, and findBuiltin fills in the core entries once.
std::map<std::string, Builtin>& builtins() {
    static std::map<std::string, Builtin> table;
    return table;
}

// Guards registerCoreBuiltins so the core set is registered a single time, even when sessions on
// several threads look up builtins at once.
std::once_flag builtinsOnce;

// Each Builtin gives paramNames, which invoke uses to map named arguments, one out flag per
// parameter, and a run function. run gets the evaluated arguments plus flags telling which ones
// the call supplied.
void registerCoreBuiltins() {
    Builtin rae;
    rae.paramNames = {"NUM", "MSG", "KEEPERRORSTACK"};
    rae.out = {false, false, false};
    rae.run = [](Session::Impl&, std::vector<Value>& a, const std::vector<bool>&) -> Value {
        // Only -20999 through -20000 are accepted. For example, -20001 passes, while -19999 is
        // greater than -20000 and raises ErrorNumberOutOfRange.
        double n = a[0].number();
        if (n > -20000 || n < -20999)
            throw oraError(ora::ErrorNumberOutOfRange,
                           "error number argument to raise_application_error of " +
                               std::to_string(static_cast<long long>(n)) + " is out of range");
        // The number is negated into the error code: -20001 becomes code 20001 with the text
        // "ORA-20001: " followed by the message.
        int code = static_cast<int>(-n);
        throw Error(code, "ORA-" + std::to_string(code) + ": " + a[1].toString());
    };
    registerBuiltin("RAISE_APPLICATION_ERROR", rae);

    Builtin setNls;
    setNls.paramNames = {"PARAM", "VALUE"};
    setNls.out = {false, false};
    setNls.run = [](Session::Impl& s, std::vector<Value>& a, const std::vector<bool>&) -> Value {
        // One pair of surrounding single quotes is stripped, so 'X' and X store the same value.
        // The key is upper-cased and the value lands in this session's interpreter nls map.
        std::string v = a[1].toString();
        if (v.size() >= 2 && v.front() == '\'' && v.back() == '\'')
            v = v.substr(1, v.size() - 2);
        interpreterOf(s).nls[sql::upperAscii(a[0].toString())] = v;
        return {};
    };
    registerBuiltin("DBMS_SESSION.SET_NLS", setNls);

    Builtin putLine;
    putLine.paramNames = {"A"};
    putLine.out = {false};
    // The output builtins take their argument and return null without keeping it, so calls to them
    // resolve and run.
    putLine.run = [](Session::Impl&, std::vector<Value>&, const std::vector<bool>&) -> Value { return {}; };
    registerBuiltin("DBMS_OUTPUT.PUT_LINE", putLine);
    registerBuiltin("DBMS_OUTPUT.PUT", putLine);
    // ENABLE reuses the same do-nothing run but names its one parameter BUFFER_SIZE, so a named
    // call BUFFER_SIZE => n maps onto it.
    Builtin enable = putLine;
    enable.paramNames = {"BUFFER_SIZE"};
    registerBuiltin("DBMS_OUTPUT.ENABLE", enable);

    Builtin sleep;
    sleep.paramNames = {"SECONDS"};
    sleep.out = {false};
    sleep.run = [](Session::Impl&, std::vector<Value>& a, const std::vector<bool>&) -> Value {
        // Negative seconds are clamped to zero, and fractions are kept, so 0.5 blocks the session
        // thread for half a second.
        std::this_thread::sleep_for(std::chrono::duration<double>(std::max(0.0, a[0].number())));
        return {};
    };
    registerBuiltin("DBMS_LOCK.SLEEP", sleep);

    // The DBMS_JOB builtins register inside the same once-only step, so they exist before the
    // first lookup returns.
    jobs::registerDbmsJob();
}

// The first call triggers registration. The pointer returned stays valid because std::map nodes do
// not move when later entries are inserted, and a missing name gives nullptr.
const Builtin* findBuiltin(const std::string& name) {
    std::call_once(builtinsOnce, registerCoreBuiltins);
    auto& t = builtins();
    auto it = t.find(name);
    return it == t.end() ? nullptr : &it->second;
}

// Conditions are numbers here: null and zero are false, and any other number is true.
bool isTrue(const Value& v) {
    return !v.isNull() && v.number() != 0;
}

// If either side is a number or date, the comparison is numeric. With no date involved it uses
// exact decimals, so text '10' against 9 gives 1. With a date involved it compares doubles. Two
// texts compare byte by byte, so '10' against '9' gives -1.
int compareValues(const Value& a, const Value& b) {
    using K = Value::Kind;
    bool numeric =
        (a.kind() == K::Number || a.kind() == K::Date) || (b.kind() == K::Number || b.kind() == K::Date);
    if (numeric && a.kind() != K::Date && b.kind() != K::Date) {
        auto order = a.decimal() <=> b.decimal();
        return order < 0 ? -1 : order > 0 ? 1 : 0;
    }
    if (numeric) {
        double x = a.number(), y = b.number();
        return x < y ? -1 : x > y ? 1 : 0;
    }
    std::string x = a.toString(), y = b.toString();
    return x < y ? -1 : x > y ? 1 : 0;
}

// Concatenation is handled before the null check, so a null operand does not make the || result
// null.
Value arithmetic(const std::string& op, const Value& a, const Value& b) {
    if (op == "||")
        return Value(a.toString() + b.toString());
    // Any other operator with a null operand yields null.
    if (a.isNull() || b.isNull())
        return {};
    using K = Value::Kind;
    // Without dates, every operator other than +, - and * is taken as division, done by
    // sql::quotient on exact decimals.
    if (a.kind() != K::Date && b.kind() != K::Date) {
        // Numbers are exact decimals, as in SQL.
        Decimal x = a.decimal(), y = b.decimal();
        if (op == "+")
            return Value(x + y);
        if (op == "-")
            return Value(x - y);
        if (op == "*")
            return Value(x * y);
        return Value(sql::quotient(x, y));
    }
    // Date arithmetic runs in doubles. Adding a number to a date, in either order, gives a date,
    // and so does date minus number. Date minus date gives a plain number.
    double x = a.number(), y = b.number();
    if (op == "+") {
        if (a.kind() == K::Date || b.kind() == K::Date)
            return Value::date(x + y);
        return Value(x + y);
    }
    if (op == "-") {
        if (a.kind() == K::Date && b.kind() != K::Date)
            return Value::date(x - y);
        return Value(x - y);
    }
    if (op == "*")
        return Value(x * y);
    // The double path raises DivisorZero itself, while the decimal path above leaves a zero
    // divisor to sql::quotient.
    if (y == 0)
        throw oraError(ora::DivisorZero);
    return Value(x / y);
}

// Coerces a value to a declared type and, for text, a declared length. A null passes through
// unchanged for every type.
Value convert(Value v, VarType type, int size) {
    if (v.isNull())
        return v;
    switch (type) {
    case VarType::Number:
        // Text is parsed as an exact decimal, and a parse failure surfaces as a numeric or value
        // error. Numbers and other kinds pass unchanged.
        if (v.kind() == Value::Kind::Text) {
            try {
                return Value(v.decimal());
            } catch (const Error&) {
                throw oraError(ora::NumericOrValueError,
                               "PL/SQL: numeric or value error: character to number conversion error");
            }
        }
        return v;
    case VarType::Text:
        // Values that are neither text nor blob become their string form before the length check.
        if (v.kind() != Value::Kind::Text && v.kind() != Value::Kind::Blob)
            v = Value(v.toString());
        // A size of 0 means unbounded. Byte length is checked first, because the character count
        // can never exceed it, so short strings skip the count.
        if (size > 0 && v.kind() == Value::Kind::Text && v.text().size() > static_cast<std::size_t>(size)) {
            // Lengths count characters: UTF-8 continuation bytes do not add to them.
            std::size_t chars = 0;
            for (unsigned char c : v.text())
                chars += (c & 0xC0) != 0x80;
            if (chars > static_cast<std::size_t>(size))
                throw oraError(ora::NumericOrValueError,
                               "PL/SQL: numeric or value error: character string buffer too small");
        }
        return v;
    case VarType::Date:
        // A number assigned to a date variable becomes a date with the same numeric value; other
        // kinds are kept.
        if (v.kind() == Value::Kind::Number)
            return Value::date(v.number());
        return v;
    default:
        return v;
    }
}

// Maps predefined exception names to error codes, with 0 meaning not predefined. Handler matching
// and raiseNamed both use it.
int exceptionCode(const std::string& name) {
    if (name == "NO_DATA_FOUND")
        return ora::NoDataFound;
    if (name == "TOO_MANY_ROWS")
        return ora::TooManyRows;
    if (name == "DUP_VAL_ON_INDEX")
        return ora::UniqueViolated;
    if (name == "ZERO_DIVIDE")
        return ora::DivisorZero;
    if (name == "VALUE_ERROR")
        return ora::NumericOrValueError;
    if (name == "INVALID_NUMBER")
        return ora::InvalidNumber;
    return 0;
}

} // namespace

// A later registration under the same dotted name replaces the earlier one. lookup searches by the
// parts joined with dots, with any leading SYS. removed.
void registerBuiltin(const std::string& dottedName, Builtin builtin) {
    builtins()[dottedName] = std::move(builtin);
}

// ---------------------------------------------------------------------------------
// Frames

namespace {

// Carries the error of a named user exception through C++ frames as kdb::Error.
struct NamedError : Error {
    // All user exceptions share the UnhandledUserException code, so handlers tell them apart by
    // this name instead.
    std::string name;
    NamedError(std::string n)
        : Error(ora::UnhandledUserException, "ORA-06510: PL/SQL: unhandled user-defined exception"),
          name(std::move(n)) {}
};

} // namespace

// One Frame per active unit. The interpreter holds raw pointers to frames that live on the C++
// stack, and each is popped by a ScopeExit before it goes out of scope.
struct Frame {
    const Routine* routine = nullptr;
    // Locals and parameters, indexed by the slot numbers stored in VarRef, Decl and Param.
    std::vector<Slot> slots;
    // The instance of the package whose routine or initialisation runs; package variable
    // references read its slots.
    PackageInstance* pkg = nullptr;
    const Package* package = nullptr;
    // Host variables of the top-level call. invokeRoutine never sets it, so a bind reference
    // reached inside a stored routine raises NotAllBound.
    std::map<std::string, Value>* binds = nullptr;
    std::string owner;    // definer; "" for an anonymous block (the session's user)
    bool job = false;     // a job's WHAT run for its owner: the owner's roles count
    std::string unitName; // OWNER.NAME for ORA-06512; "" for an anonymous block
    // The line of the last statement or declaration started, reported in ORA-06512 entries.
    int line = 0;
    // The errors currently being handled, innermost last. The top entry answers SQLERRM, SQLCODE
    // and a bare RAISE.
    std::vector<PlError> handling;
    // Rows touched by the last SQL statement, read by SQL%ROWCOUNT, FOUND and NOTFOUND.
    long long rowCount = 0;
    // Set by RETURN and read by invokeRoutine once the body ends.
    Value returnValue;
};

// The interpreter is created lazily on the session's first PL/SQL use. That first use also loads
// the sign-in roles unless roles were already chosen.
Interpreter& interpreterOf(Session::Impl& s) {
    if (!s.plsqlState) {
        s.plsqlState = std::make_unique<Interpreter>(s);
        // A session made without signing in starts with the user's default roles too.
        if (!s.rolesChosen) {
            s.enabledRoles = catalog::signInRoles(s, s.user());
            s.rolesChosen = true;
        }
    }
    return *s.plsqlState;
}

// Frames without an owner are skipped, so an anonymous block called inside a procedure still runs
// as that procedure's owner.
std::string Interpreter::currentUser() const {
    for (auto it = frames_.rbegin(); it != frames_.rend(); ++it)
        if (!(*it)->owner.empty())
            return (*it)->owner;
    return s_.user();
}

// The session's own user answers with its enabled roles, which may differ from its grants. Any
// other user gets every role granted from the catalogue, cached in roles_ until forgetCompiled.
std::vector<std::string> Interpreter::rolesOf(const std::string& user) {
    if (user == s_.user())
        return s_.enabledRoles;
    auto it = roles_.find(user);
    if (it == roles_.end())
        it = roles_.emplace(user, catalog::grantedRoles(s_, user)).first;
    return it->second;
}

// The innermost frame with an owner decides. A routine owner gets no roles, and a job frame gets
// its owner's granted roles. With no owned frame, the session user and its enabled roles apply.
privileges::Rights Interpreter::rights() {
    for (auto it = frames_.rbegin(); it != frames_.rend(); ++it) {
        const Frame& f = **it;
        if (f.owner.empty())
            continue;
        // A stored program runs with its owner's direct grants, as in Oracle: roles
        // are off inside it. A job run for another owner has that owner's roles, as
        // the job queue gives them.
        if (f.job)
            return {f.owner, rolesOf(f.owner)};
        return {f.owner, {}};
    }
    return {s_.user(), s_.enabledRoles};
}

// Drops every cache whose answers depend on catalogue rows. Packages are kept only when their
// stored sources still match.
void Interpreter::forgetCompiled() {
    routines_.clear();
    unitTypes_.clear();
    executeRights_.clear();
    roles_.clear();
    targets_.clear();
    writes_.clear();
    // A package whose source is unchanged keeps its compiled form and its state.
    for (auto it = packages_.begin(); it != packages_.end();) {
        auto p = it->second;
        bool same = false;
        if (p) {
            auto spec = catalog::source(s_, p->owner, p->name, "PACKAGE");
            auto body = catalog::source(s_, p->owner, p->name, "PACKAGE BODY");
            // A match needs the spec present and equal, and the body equal, with a missing body
            // read as "". A package that changed also loses its session state, so its variables
            // are initialised again on next use.
            same = spec && *spec == p->specSource && body.value_or("") == p->bodySource;
        }
        if (same) {
            ++it;
        } else {
            if (p)
                packageStates_.erase(p->owner + "." + p->name);
            it = packages_.erase(it);
        }
    }
}

// Pushes a bare frame so currentUser and rights answer for the owner while work runs. That frame
// has no job flag, so rights give the owner without roles. The ScopeExit pops it even if work
// throws.
void Interpreter::asOwner(const std::string& owner, const std::function<void()>& work) {
    Frame f;
    f.owner = owner;
    frames_.push_back(&f);
    auto pop = ScopeExit([this] { frames_.pop_back(); });
    work();
}

void Interpreter::refreshCatalog() {
    // Read on every top-level statement: the prepared cursor keeps it cheap.
    if (!versionCursor_)
        versionCursor_ = s_.connection().prepare("SELECT v FROM main.KDB_PLSQL_VERSION");
    versionCursor_->reset();
    // A missing version row reads as 0.
    long long v =
        versionCursor_->step() ? static_cast<long long>(versionCursor_->column(0, false).number()) : 0;
    versionCursor_->reset();
    if (v != catalogVersion_) {
        // With catalogVersion_ at -1 the new version is only recorded, and nothing is forgotten.
        if (catalogVersion_ != -1) {
            forgetCompiled();
            // A program changed somewhere: statements may have been registered since.
            s_.database().forgetRegistered();
        }
        catalogVersion_ = v;
    }
    // Past 1000 cached blocks, all of them are dropped. targets_ and writes_ go with them because
    // they are keyed by pointers into parsed trees, and a freed address reused by a new parse
    // would otherwise hit a stale entry.
    if (blocks_.size() > 1000) {
        blocks_.clear();
        targets_.clear();
        writes_.clear();
    }
}

std::shared_ptr<Routine> Interpreter::compiledBlock(const std::string& text, bool jobVariables) {
    // The J or B prefix keeps the same text parsed with and without job variables as separate
    // entries.
    std::string key = (jobVariables ? "J" : "B") + text;
    auto it = blocks_.find(key);
    if (it != blocks_.end())
        return it->second;
    std::shared_ptr<Routine> r = parseAnonymous(text, jobVariables);
    blocks_[key] = r;
    return r;
}

// ---------------------------------------------------------------------------------
// Catalogue lookups

std::shared_ptr<Routine> Interpreter::loadRoutine(const std::string& owner, const std::string& name) {
    // A null result is cached too, so a name that is not a standalone procedure or function is not
    // queried again until forgetCompiled.
    std::string key = owner + "." + name;
    auto it = routines_.find(key);
    if (it != routines_.end())
        return it->second;
    std::shared_ptr<Routine> r;
    auto type = catalog::unitType(s_, owner, name);
    if (type && (*type == "PROCEDURE" || *type == "FUNCTION")) {
        auto src = catalog::source(s_, owner, name, *type);
        if (src)
            r = parseRoutineSource(*src, owner);
    }
    routines_[key] = r;
    return r;
}

std::shared_ptr<Package> Interpreter::loadPackage(const std::string& owner, const std::string& name) {
    std::string key = owner + "." + name;
    auto it = packages_.find(key);
    if (it != packages_.end())
        return it->second;
    // A spec without a body still loads, with an empty body source, and a missing spec caches
    // null.
    std::shared_ptr<Package> p;
    auto spec = catalog::source(s_, owner, name, "PACKAGE");
    if (spec) {
        auto body = catalog::source(s_, owner, name, "PACKAGE BODY");
        p = parsePackageSources(*spec, body ? *body : std::string(), owner);
        // The sources are recorded so forgetCompiled can tell whether this compiled form is still
        // current.
        p->name = name;
        p->specSource = *spec;
        p->bodySource = body.value_or("");
    }
    packages_[key] = p;
    return p;
}

// The owner, SYSTEM and SYS may always execute. Other answers are cached under the user, the unit
// and the role list, for example "U|O.P|R1|R2", so different enabled role sets never share an
// answer.
bool Interpreter::mayExecute(const std::string& owner, const std::string& name) {
    privileges::Rights r = rights();
    if (r.user == owner || r.user == "SYSTEM" || r.user == "SYS")
        return true;
    std::string key = r.user + "|" + owner + "." + name;
    for (const auto& role : r.roles)
        key += "|" + role;
    auto it = executeRights_.find(key);
    if (it != executeRights_.end())
        return it->second;
    // A grant to the user or to any of its current roles suffices.
    std::vector<std::string> grantees = r.roles;
    grantees.push_back(r.user);
    bool ok = catalog::hasExecuteGrant(s_, owner, name, grantees);
    executeRights_[key] = ok;
    return ok;
}

std::optional<Target> Interpreter::lookup(const std::vector<std::string>& parts,
                                          const std::string& currentOwner, const Package* currentPackage,
                                          bool wantFunction) {
    std::string joined;
    for (std::size_t i = 0; i < parts.size(); ++i)
        joined += (i ? "." : "") + parts[i];
    std::string builtinName = joined.rfind("SYS.", 0) == 0 ? joined.substr(4) : joined;
    if (const Builtin* b = findBuiltin(builtinName)) {
        Target t;
        t.builtin = b;
        return t;
    }
    auto fromPackage = [&](const std::string& owner, const std::string& pkgName,
                           const std::string& routine) -> std::optional<Target> {
        auto p = loadPackage(owner, pkgName);
        if (!p)
            return std::nullopt;
        auto r = p->routines.find(routine);
        // A routine declared without a body cannot be called.
        if (r == p->routines.end() || !r->second->body)
            return std::nullopt;
        // Inside the same package, private routines are visible without an EXECUTE check. From
        // outside, the routine must be published and the caller must have EXECUTE on the package.
        bool inside = currentPackage && currentPackage->owner == owner && currentPackage->name == pkgName;
        if (!inside && (!p->published.count(routine) || !mayExecute(owner, pkgName)))
            return std::nullopt;
        // A procedure never satisfies a function lookup, or the reverse, so a procedure name used
        // in an expression goes on to the SQL fallback in evalCall.
        if (wantFunction != r->second->isFunction)
            return std::nullopt;
        Target t;
        t.package = p;
        t.routine = r->second.get();
        t.owner = owner;
        t.unitName = owner + "." + pkgName;
        return t;
    };
    auto standalone = [&](const std::string& owner, const std::string& name) -> std::optional<Target> {
        auto r = loadRoutine(owner, name);
        if (!r || r->isFunction != wantFunction || !mayExecute(owner, name))
            return std::nullopt;
        Target t;
        t.standalone = r;
        t.routine = r.get();
        t.owner = owner;
        t.unitName = owner + "." + name;
        return t;
    };
    if (parts.size() == 1) {
        if (currentPackage) {
            auto r = currentPackage->routines.find(parts[0]);
            if (r != currentPackage->routines.end() && r->second->isFunction == wantFunction) {
                if (auto t = fromPackage(currentPackage->owner, currentPackage->name, parts[0]))
                    return t;
            }
        }
        if (auto t = standalone(currentOwner, parts[0]))
            return t;
        if (currentOwner != s_.user())
            if (auto t = standalone(s_.user(), parts[0]))
                return t;
        return std::nullopt;
    }
    if (parts.size() == 2) {
        // The session user is tried second. When it equals the current owner, the same package is
        // looked up twice.
        for (const std::string& owner : {currentOwner, s_.user()}) {
            if (auto t = fromPackage(owner, parts[0], parts[1]))
                return t;
        }
        return standalone(parts[0], parts[1]);
    }
    if (parts.size() == 3)
        return fromPackage(parts[0], parts[1], parts[2]);
    return std::nullopt;
}

// The answer is cached per call expression. A name that cannot be resolved raises PLS-00201 at the
// call's position.
Target Interpreter::resolve(Frame& f, const Expr& call, bool wantFunction) {
    auto it = targets_.find(&call);
    if (it != targets_.end())
        return it->second;
    std::string owner = f.owner.empty() ? s_.user() : f.owner;
    auto t = lookup(call.parts, owner, f.package, wantFunction);
    if (!t)
        throw pls00201(call.line, call.column, call.name);
    targets_[&call] = *t;
    return *t;
}

// A cached instance is reused only while it still points at the current compiled package. A
// recompiled package gets fresh slots and runs its initialisation again.
PackageInstance& Interpreter::packageState(const std::shared_ptr<Package>& p) {
    std::string key = p->owner + "." + p->name;
    auto it = packageStates_.find(key);
    if (it != packageStates_.end() && it->second.package == p)
        return it->second;
    PackageInstance& inst = packageStates_[key];
    inst.package = p;
    inst.slots.assign(p->slotCount, Slot{});
    // Variable initialisers and the body's initialisation part run once per session.
    Frame f;
    Routine holder;
    holder.owner = p->owner;
    holder.slotCount = p->initSlots;
    f.routine = &holder;
    f.slots.resize(std::max(p->initSlots, 1));
    f.pkg = &inst;
    f.package = p.get();
    f.owner = p->owner;
    f.unitName = key;
    frames_.push_back(&f);
    auto popFrame = ScopeExit([this] { frames_.pop_back(); });
    // Initialisers run in declaration order, each converted to its declared type and size. f.line
    // is set so an error reports the declaration's line.
    for (auto& v : p->variables) {
        if (v.init) {
            f.line = v.line;
            inst.slots[v.slot].value = convert(eval(f, *v.init), v.type, v.size);
        }
    }
    // The package body's initialisation part runs after all variable initialisers.
    if (p->init)
        execBlock(f, *p->init);
    return inst;
}

// ---------------------------------------------------------------------------------
// Variables

Slot& Interpreter::slot(Frame& f, const VarRef& ref) {
    // at throws std::out_of_range for a slot index outside the vector.
    if (ref.package)
        return f.pkg->slots.at(ref.slot);
    return f.slots.at(ref.slot);
}

Value Interpreter::read(Frame& f, const VarRef& ref) {
    // A bind reference reads the frame's host variables, and an absent name raises NotAllBound.
    if (!ref.bind.empty()) {
        if (!f.binds || !f.binds->count(ref.bind))
            throw oraError(ora::NotAllBound);
        return f.binds->at(ref.bind);
    }
    Slot& s = slot(f, ref);
    if (ref.field.empty())
        return s.value;
    // A record that has never been filled reads as null for any field. A filled record without the
    // field raises PLS-00302 at run time.
    if (!s.record)
        return {};
    for (auto& [n, v] : s.record->fields)
        if (n == ref.field)
            return v;
    throw oraError(ora::PlsqlCompilation, "PLS-00302: component '" + ref.field + "' must be declared");
}

void Interpreter::assign(Frame& f, const VarRef& ref, Value v) {
    // Assigning a bind creates or replaces the entry, so an OUT bind need not be set beforehand.
    if (!ref.bind.empty()) {
        if (!f.binds)
            throw oraError(ora::NotAllBound);
        (*f.binds)[ref.bind] = std::move(v);
        return;
    }
    Slot& s = slot(f, ref);
    // A field assignment creates the record on demand and appends unknown fields. Field values are
    // stored without conversion.
    if (!ref.field.empty()) {
        if (!s.record)
            s.record = std::make_shared<Record>();
        for (auto& [n, old] : s.record->fields)
            if (n == ref.field) {
                old = std::move(v);
                return;
            }
        s.record->fields.emplace_back(ref.field, std::move(v));
        return;
    }
    // Plain variables are converted to their declared type and size here, so an overlong text
    // raises a value error at assignment.
    s.value = convert(std::move(v), ref.type, ref.size);
}

// ---------------------------------------------------------------------------------
// Statements

Interpreter::Flow Interpreter::execBlock(Frame& f, const Block& b) {
    // Declarations are evaluated in order and each slot's record is cleared. Because they sit
    // inside the try, an error in a declaration is also caught by this block's own handlers.
    try {
        for (auto& d : b.decls) {
            f.line = d.line;
            Value init = d.init ? eval(f, *d.init) : Value();
            f.slots.at(d.slot).value = convert(init, d.type, d.size);
            f.slots.at(d.slot).record.reset();
        }
        return execList(f, b.body);
    } catch (const Error& e) {
        // A block without handlers rethrows the original object untouched.
        if (b.handlers.empty())
            throw;
        PlError pe = PlError::from(e);
        if (auto* named = dynamic_cast<const NamedError*>(&e))
            pe.exceptionName = named->name;
        for (auto& h : b.handlers) {
            bool match = false;
            for (auto& n : h.names) {
                // OTHERS matches anything. A user exception matches only by name, so a predefined
                // name never catches one. A predefined error matches by code: a ZERO_DIVIDE
                // handler catches DivisorZero.
                if (n == "OTHERS")
                    match = true;
                else if (!pe.exceptionName.empty())
                    match = match || n == pe.exceptionName;
                else if (int c = exceptionCode(n))
                    match = match || c == pe.code;
            }
            if (!match)
                continue;
            // The handled error stays visible to SQLERRM, SQLCODE and a bare RAISE while the
            // handler runs, and it is popped on leaving, even by a throw. An error raised inside a
            // handler escapes this block, since it is already in its catch.
            f.handling.push_back(pe);
            auto popHandling = ScopeExit([&f] { f.handling.pop_back(); });
            return execList(f, h.body);
        }
        // When no handler matches, a plain throw keeps the original type, so a NamedError still
        // reaches outer handlers by name.
        throw;
    }
}

// The first Exit or Return stops the list and passes up to the enclosing loop or routine.
Interpreter::Flow Interpreter::execList(Frame& f, const std::vector<StmtPtr>& list) {
    for (auto& s : list) {
        Flow flow = exec(f, *s);
        if (flow != Flow::Normal)
            return flow;
    }
    return Flow::Normal;
}

// Three-valued truth: null gives nullopt, and each caller decides how to read the unknown case.
std::optional<bool> Interpreter::truth(Frame& f, const Expr& e) {
    Value v = eval(f, e);
    if (v.isNull())
        return std::nullopt;
    return v.number() != 0;
}

// Predefined names raise their error code so handlers matching by code catch them. Any other name
// travels as a NamedError.
void Interpreter::raiseNamed(const std::string& name) {
    if (int code = exceptionCode(name))
        throw oraError(code);
    throw NamedError(name);
}

Interpreter::Flow Interpreter::exec(Frame& f, const Stmt& s) {
    // Recording the line before running makes an ORA-06512 entry name the statement that failed.
    f.line = s.line;
    switch (s.kind) {
    case Stmt::Kind::Null:
        return Flow::Normal;
    case Stmt::Kind::Assign: {
        Value v = eval(f, *s.expr);
        // An assignment to a host variable writes the bind map directly, without type conversion.
        if (!s.bindTarget.empty()) {
            if (!f.binds)
                throw oraError(ora::NotAllBound);
            (*f.binds)[s.bindTarget] = v;
            return Flow::Normal;
        }
        assign(f, s.target, std::move(v));
        return Flow::Normal;
    }
    case Stmt::Kind::If:
        // The first branch whose condition is true runs, and a null condition counts as false.
        for (auto& [cond, body] : s.branches)
            if (truth(f, *cond).value_or(false))
                return execList(f, body);
        return execList(f, s.elseBody);
    case Stmt::Kind::Sql:
        // Statements run through the shared statement cache, and rowCount comes from rowsAffected.
        withStatement(s.sql->text, [&](Statement::Impl& st) {
            bindSql(f, st, *s.sql);
            st.execute();
            f.rowCount = st.rowsAffected();
            return Value();
        });
        return Flow::Normal;
    case Stmt::Kind::SelectInto: {
        std::vector<Value> row;
        withStatement(s.sql->text, [&](Statement::Impl& st) {
            bindSql(f, st, *s.sql);
            st.execute();
            // Exactly one row is required. No row raises NoDataFound. A second row makes the code
            // read any remaining rows and then raise TooManyRows.
            if (!st.fetch())
                throw oraError(ora::NoDataFound, "no data found");
            for (std::size_t i = 0; i < s.into.size(); ++i)
                row.push_back(st.value(i));
            if (st.fetch()) {
                while (st.fetch()) {
                }
                throw oraError(ora::TooManyRows, "exact fetch returns more than requested number of rows");
            }
            return Value();
        });
        // Targets are assigned only after the statement has finished, so on NoDataFound or
        // TooManyRows they keep their old values.
        for (std::size_t i = 0; i < s.into.size(); ++i)
            assign(f, s.into[i], row[i]);
        f.rowCount = 1;
        return Flow::Normal;
    }
    case Stmt::Kind::Call:
        evalCall(f, *s.expr, true);
        return Flow::Normal;
    case Stmt::Kind::Raise:
        // A bare RAISE rethrows the handled error with its stack emptied, so unwinding adds fresh
        // ORA-06512 lines. A user exception is rethrown as NamedError so outer handlers still
        // match it by name.
        if (s.exception.empty()) {
            if (f.handling.empty())
                throw oraError(ora::PlsqlCompilation,
                               "PLS-00367: a RAISE statement with no exception name must be inside an "
                               "exception handler");
            PlError e = f.handling.back();
            e.stack.clear();
            if (!e.exceptionName.empty())
                throw NamedError(e.exceptionName);
            throw e.toError();
        }
        // raiseNamed always throws, so control never reaches the Commit case below.
        raiseNamed(s.exception);
    case Stmt::Kind::Commit:
        // COMMIT and ROLLBACK act on the whole session transaction, not just the statements of
        // this unit.
        s_.commit();
        return Flow::Normal;
    case Stmt::Kind::Rollback:
        s_.rollback();
        return Flow::Normal;
    case Stmt::Kind::Return:
        // RETURN without an expression ends the routine and leaves returnValue as it was.
        if (s.expr)
            f.returnValue = eval(f, *s.expr);
        return Flow::Return;
    case Stmt::Kind::Block:
        return execBlock(f, *s.block);
    case Stmt::Kind::Exit:
        // EXIT WHEN with a null condition does not leave the loop.
        if (!s.expr || truth(f, *s.expr).value_or(false))
            return Flow::Exit;
        return Flow::Normal;
    case Stmt::Kind::Loop:
    case Stmt::Kind::While:
        // The loop body is kept in elseBody. Exit ends only this loop, while Return passes up to
        // the routine.
        for (;;) {
            if (s.kind == Stmt::Kind::While && !truth(f, *s.expr).value_or(false))
                return Flow::Normal;
            Flow flow = execList(f, s.elseBody);
            if (flow == Flow::Exit)
                return Flow::Normal;
            if (flow == Flow::Return)
                return flow;
        }
    case Stmt::Kind::ForRange: {
        Value lo = eval(f, *s.expr), hi = eval(f, *s.expr2);
        if (lo.isNull() || hi.isNull())
            throw oraError(ora::NumericOrValueError, "PL/SQL: numeric or value error");
        // Bounds are rounded once, before the first pass: 1.5 to 3.4 runs i = 2 and 3. A low bound
        // above the high bound runs no passes. REVERSE counts down from the high bound to the low
        // one.
        long long a = std::llround(lo.number()), b = std::llround(hi.number());
        for (long long i = s.reverse ? b : a; s.reverse ? i >= a : i <= b; s.reverse ? --i : ++i) {
            slot(f, s.target).value = Value(static_cast<double>(i));
            Flow flow = execList(f, s.elseBody);
            if (flow == Flow::Exit)
                break;
            if (flow == Flow::Return)
                return flow;
        }
        return Flow::Normal;
    }
    case Stmt::Kind::ForQuery: {
        // A cursor of its own: the body may run the same text again.
        auto st = s_.prepareSql(s.sql->text);
        bindSql(f, *st, *s.sql);
        st->execute();
        while (st->fetch()) {
            auto rec = std::make_shared<Record>();
            const auto& cols = st->columns();
            for (std::size_t i = 0; i < cols.size(); ++i)
                rec->fields.emplace_back(sql::upperAscii(cols[i].name), st->value(i));
            slot(f, s.target).record = rec;
            Flow flow = execList(f, s.elseBody);
            if (flow == Flow::Exit)
                break;
            if (flow == Flow::Return)
                return flow;
        }
        return Flow::Normal;
    }
    case Stmt::Kind::ExecuteImmediate: {
        // Trailing spaces and line breaks are trimmed. A final semicolon is dropped unless the
        // text starts a PL/SQL block, which needs its closing semicolon.
        std::string text = eval(f, *s.expr).toString();
        while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        if (!text.empty() && text.back() == ';' && !startsBlock(text))
            text.pop_back();
        // Dynamic text goes through s_.prepare, which accepts blocks as well as SQL, and is not
        // cached. USING values bind by position onto the statement's parameter names, and values
        // beyond them are ignored.
        auto st = s_.prepare(text);
        const auto& names = st->paramNames();
        for (std::size_t i = 0; i < s.usingArgs.size() && i < names.size(); ++i)
            st->bind(names[i], eval(f, *s.usingArgs[i]));
        st->execute();
        // INTO takes the first row, and raises NoDataFound if there is none.
        if (!s.into.empty()) {
            if (!st->fetch())
                throw oraError(ora::NoDataFound, "no data found");
            for (std::size_t i = 0; i < s.into.size(); ++i)
                assign(f, s.into[i], st->value(i));
        }
        // A query leaves rowCount at 0, whatever it fetched.
        f.rowCount = st->isQuery() ? 0 : st->rowsAffected();
        return Flow::Normal;
    }
    }
    return Flow::Normal;
}

// ---------------------------------------------------------------------------------
// Expressions

Value Interpreter::withStatement(const std::string& text, const std::function<Value(Statement::Impl&)>& use) {
    // Names resolve in the schema of the running program's owner: the same text may
    // mean other tables in another owner's program.
    std::string key = currentUser() + '\n' + text;
    // When the cached statement for this text is already in use, as with a function that runs the
    // same SQL recursively, the nested use gets a fresh statement that is not cached.
    auto it = statements_.find(key);
    if (it != statements_.end() && it->second.busy) {
        auto fresh = s_.prepareSql(text);
        return use(*fresh);
    }
    if (it == statements_.end()) {
        Cached c;
        c.statement = s_.prepareSql(text);
        it = statements_.emplace(key, std::move(c)).first;
    }
    Cached& c = it->second;
    // busy stays set while the callback runs, so a nested use of the same key takes the
    // fresh-statement path above.
    c.busy = true;
    // A statement that failed may be left mid-way: the next use prepares it afresh.
    auto forget = ScopeExit([&] { statements_.erase(key); });
    Value v = use(*c.statement);
    forget.release();
    c.busy = false;
    return v;
}

// PL/SQL variables named in the SQL are bound from their current values first. Host binds then
// come from the frame's bind map, and a missing one raises NotAllBound.
void Interpreter::bindSql(Frame& f, Statement::Impl& st, const SqlText& sql) {
    for (auto& [name, ref] : sql.variables)
        st.bind(name, read(f, ref));
    for (auto& name : sql.hostBinds) {
        if (!f.binds)
            throw oraError(ora::NotAllBound);
        auto it = f.binds->find(name);
        if (it == f.binds->end())
            throw oraError(ora::NotAllBound);
        st.bind(name, it->second);
    }
}

Value Interpreter::evalSql(Frame& f, const SqlText& sql) {
    // An expression is evaluated as SELECT expr FROM DUAL. No row gives null, and with several
    // rows the first value is kept after the rest are read.
    return withStatement("SELECT " + sql.text + " FROM DUAL", [&](Statement::Impl& st) {
        bindSql(f, st, sql);
        st.execute();
        if (!st.fetch())
            return Value();
        Value v = st.value(0);
        while (st.fetch()) {
        }
        return v;
    });
}

Value Interpreter::eval(Frame& f, const Expr& e) {
    switch (e.kind) {
    case Expr::Kind::Literal:
        return e.value;
    case Expr::Kind::Var:
        return read(f, e.var);
    case Expr::Kind::Bind: {
        if (!f.binds)
            throw oraError(ora::NotAllBound);
        auto it = f.binds->find(e.name);
        if (it == f.binds->end())
            throw oraError(ora::NotAllBound);
        return it->second;
    }
    case Expr::Kind::Neg: {
        Value v = eval(f, *e.args[0]);
        if (v.isNull())
            return v;
        // Negating a date yields a plain number, not a date; other values negate as exact
        // decimals.
        return v.kind() == Value::Kind::Date ? Value(-v.number()) : Value(-v.decimal());
    }
    case Expr::Kind::Not: {
        auto t = truth(f, *e.args[0]);
        if (!t)
            return {};
        // NOT keeps null as null and turns true into 0 and false into 1.
        return Value(*t ? 0 : 1);
    }
    case Expr::Kind::IsNull: {
        bool null = eval(f, *e.args[0]).isNull();
        // IS NULL and IS NOT NULL never yield null; negated flips the answer.
        return Value(null != e.negated ? 1 : 0);
    }
    case Expr::Kind::Binary: {
        const std::string& op = e.name;
        if (op == "AND" || op == "OR") {
            // AND and OR are three-valued and short-circuit. A false left side of AND yields 0
            // without evaluating the right. Null AND false gives 0, and null AND true gives null.
            auto a = truth(f, *e.args[0]);
            bool isAnd = op == "AND";
            if (a && *a != isAnd)
                return Value(isAnd ? 0 : 1); // short circuit
            auto b = truth(f, *e.args[1]);
            if (b && *b != isAnd)
                return Value(isAnd ? 0 : 1);
            if (!a || !b)
                return {};
            return Value(isAnd ? 1 : 0);
        }
        Value a = eval(f, *e.args[0]);
        Value b = eval(f, *e.args[1]);
        if (op == "=" || op == "<>" || op == "<" || op == ">" || op == "<=" || op == ">=") {
            // Any comparison with a null side yields null, not false.
            if (a.isNull() || b.isNull())
                return {};
            int c = compareValues(a, b);
            bool r = op == "="    ? c == 0
                     : op == "<>" ? c != 0
                     : op == "<"  ? c < 0
                     : op == ">"  ? c > 0
                     : op == "<=" ? c <= 0
                                  : c >= 0;
            return Value(r ? 1 : 0);
        }
        return arithmetic(op, a, b);
    }
    case Expr::Kind::Call:
        return evalCall(f, e, false);
    case Expr::Kind::Sql:
        return evalSql(f, *e.sql);
    }
    return {};
}

Value Interpreter::evalCall(Frame& f, const Expr& e, bool asStatement) {
    if (!asStatement) {
        // Names the language itself answers.
        if (e.parts.size() == 1 && !e.hasParens) {
            const std::string& n = e.parts[0];
            if (n == "SQLERRM")
                return f.handling.empty() ? Value("ORA-0000: normal, successful completion")
                                          : Value(f.handling.back().message);
            if (n == "SQLCODE") {
                if (f.handling.empty())
                    return Value(0);
                int c = f.handling.back().code;
                // A handled error with code 1403 reads as 100, and any other code c reads as -c.
                return Value(c == 1403 ? 100 : -c);
            }
            if (n == "SYSDATE")
                return Value::date(s_.sysdate());
            if (n == "USER")
                return Value(s_.user());
        }
        if (e.parts.size() == 1 && e.parts[0] == "SQLERRM" && e.hasParens && e.args.size() == 1) {
            // SQLERRM(n) builds the message for code -n through oraError and returns its text.
            double code = eval(f, *e.args[0]).number();
            return Value(oraError(static_cast<int>(-code)).what());
        }
        if (e.parts.size() == 1 && e.parts[0] == "NVL" && e.args.size() == 2) {
            Value a = eval(f, *e.args[0]);
            // NVL evaluates its second argument only when the first is null.
            return a.isNull() ? eval(f, *e.args[1]) : a;
        }
        if (e.parts.size() == 2 && e.parts[0] == "SQL") {
            if (e.parts[1] == "ROWCOUNT")
                return Value(static_cast<double>(f.rowCount));
            if (e.parts[1] == "FOUND")
                return Value(f.rowCount > 0 ? 1 : 0);
            if (e.parts[1] == "NOTFOUND")
                return Value(f.rowCount > 0 ? 0 : 1);
        }
        // Only resolved PL/SQL targets are cached, so a call that falls back to SQL repeats the
        // lookup each time it runs.
        auto it = targets_.find(&e);
        if (it == targets_.end()) {
            std::string owner = f.owner.empty() ? s_.user() : f.owner;
            auto t = lookup(e.parts, owner, f.package, true);
            if (!t) {
                // A function of the SQL front end: the arguments travel as binds.
                std::string text = "SELECT " + e.name;
                if (e.hasParens) {
                    text += "(";
                    for (std::size_t i = 0; i < e.args.size(); ++i)
                        text += (i ? ", :A" : ":A") + std::to_string(i + 1);
                    text += ")";
                }
                text += " FROM DUAL";
                std::vector<Value> args;
                // Arguments are evaluated in this frame before the statement is taken from the
                // cache.
                for (auto& a : e.args)
                    args.push_back(eval(f, *a));
                return withStatement(text, [&](Statement::Impl& st) {
                    for (std::size_t i = 0; i < args.size(); ++i) {
                        std::string name = "A";
                        name += std::to_string(i + 1);
                        st.bind(name, args[i]);
                    }
                    st.execute();
                    Value v = st.fetch() ? st.value(0) : Value();
                    while (st.fetch()) {
                    }
                    return v;
                });
            }
            it = targets_.emplace(&e, *t).first;
        }
        return invoke(f, it->second, e, false);
    }
    // A procedure call statement has no SQL fallback: resolve raises PLS-00201 when nothing
    // matches.
    Target t = resolve(f, e, false);
    return invoke(f, t, e, true);
}

Value Interpreter::invoke(Frame& caller, const Target& t, const Expr& call, bool asStatement) {
    (void)asStatement;
    // Map the arguments (positional, then named) onto the parameters.
    std::vector<std::string> names;
    std::vector<bool> outs;
    if (t.builtin) {
        names = t.builtin->paramNames;
        outs = t.builtin->out;
    } else {
        for (auto& p : t.routine->params) {
            names.push_back(p.name);
            outs.push_back(p.mode != Param::Mode::In);
        }
    }
    // Positional arguments fill parameters in order, and named ones go where their names match.
    // For parameters (A, B, C), the call p(1, C => 3) sets A and C and leaves B unset. An unknown
    // name, or too many positional arguments, raises PLS-00306.
    std::vector<const Expr*> argOf(names.size(), nullptr);
    std::size_t position = 0;
    for (std::size_t i = 0; i < call.args.size(); ++i) {
        std::size_t index;
        if (call.argNames[i].empty()) {
            index = position++;
        } else {
            auto it = std::find(names.begin(), names.end(), call.argNames[i]);
            index = it == names.end() ? names.size() : static_cast<std::size_t>(it - names.begin());
        }
        if (index >= names.size())
            throw pls(call.line, call.column,
                      "PLS-00306: wrong number or types of arguments in call to '" + call.parts.back() + "'");
        argOf[index] = call.args[i].get();
    }
    std::vector<Value> args(names.size());
    std::vector<bool> given(names.size(), false);
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (!argOf[i])
            continue;
        given[i] = true;
        // OUT and IN OUT arguments must be variables or binds, because their values are written
        // back after the call.
        if (outs[i] && argOf[i]->kind != Expr::Kind::Var && argOf[i]->kind != Expr::Kind::Bind)
            throw pls(argOf[i]->line, argOf[i]->column,
                      "PLS-00363: expression '" + argOf[i]->name +
                          "' cannot be used as an assignment target");
        // A pure OUT parameter is not evaluated, so it reaches the callee as null even when the
        // routine gives it a default.
        if (!t.builtin && t.routine->params[i].mode == Param::Mode::Out)
            continue;
        // An IN OUT bind the caller has not set starts as null instead of raising NotAllBound.
        if (outs[i] && argOf[i]->kind == Expr::Kind::Bind && caller.binds &&
            !caller.binds->count(argOf[i]->name)) {
            continue; // an OUT bind the caller has not set yet
        }
        args[i] = eval(caller, *argOf[i]);
    }
    Value result;
    if (t.builtin) {
        // Builtins check their own arguments: missing ones arrive as null values with given set to
        // false.
        result = t.builtin->run(s_, args, given);
    } else {
        // For a PL/SQL routine, each parameter the call did not supply must have a default, or the
        // call raises PLS-00306.
        for (std::size_t i = 0; i < names.size(); ++i)
            if (!given[i] && !t.routine->params[i].defaultValue)
                throw pls(call.line, call.column,
                          "PLS-00306: wrong number or types of arguments in call to '" + call.parts.back() +
                              "'");
        result = invokeRoutine(t, args, given, outs);
    }
    // OUT values are copied back only after a successful return; an exception skips this loop and
    // leaves the caller's variables unchanged.
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (!outs[i] || !argOf[i])
            continue;
        if (argOf[i]->kind == Expr::Kind::Var) {
            assign(caller, argOf[i]->var, args[i]);
        } else if (argOf[i]->kind == Expr::Kind::Bind) {
            if (!caller.binds)
                throw oraError(ora::NotAllBound);
            (*caller.binds)[argOf[i]->name] = args[i];
        }
    }
    return result;
}

Value Interpreter::invokeRoutine(const Target& t, std::vector<Value>& args, const std::vector<bool>& given,
                                 const std::vector<bool>& out) {
    // More than 200 active frames ends the call with an error instead of exhausting the C++ stack.
    if (frames_.size() > 200)
        throw oraError(ora::PlsqlCompilation, "PLS-00999: recursion too deep");
    const Routine& r = *t.routine;
    Frame f;
    f.routine = &r;
    f.slots.resize(std::max(r.slotCount, 1));
    f.owner = t.owner;
    f.unitName = t.unitName;
    if (t.package) {
        // Package state is fetched before this frame is pushed, so a first-time package
        // initialisation runs in its own frame.
        f.pkg = &packageState(t.package);
        f.package = t.package.get();
    }
    frames_.push_back(&f);
    auto popFrame = ScopeExit([this] { frames_.pop_back(); });
    try {
        for (std::size_t i = 0; i < r.params.size(); ++i) {
            const Param& p = r.params[i];
            // A supplied argument is used as given. Otherwise the default is evaluated in the
            // callee's frame, and with no default the value is null. Size 0 is passed, so
            // parameter lengths are not checked.
            Value v = given[i] ? args[i] : p.defaultValue ? eval(f, *p.defaultValue) : Value();
            f.slots[p.slot].value = convert(v, p.type, 0);
        }
        Flow flow = execBlock(f, *r.body);
        // A function whose body ends without RETURN raises FunctionWithoutValue.
        if (r.isFunction && flow != Flow::Return)
            throw oraError(ora::FunctionWithoutValue, "PL/SQL: Function returned without value");
    } catch (const NamedError&) {
        throw;
    } catch (const Error& e) {
        PlError pe = PlError::from(e);
        pe.stack.push_back("ORA-06512: at \"" + f.unitName + "\", line " + std::to_string(f.line));
        throw pe.toError();
    }
    for (std::size_t i = 0; i < r.params.size(); ++i)
        if (out[i])
            args[i] = f.slots[r.params[i].slot].value;
    // A function result is converted to its return type, and a procedure yields null.
    return r.isFunction ? convert(f.returnValue, r.returnType, 0) : Value();
}

// ---------------------------------------------------------------------------------
// Whether a block may write

bool Interpreter::writesTarget(const std::optional<Target>& t) {
    // Tells whether calling a target can write. Builtins carry their own writes flag, and PL/SQL
    // routines are walked once and memoised by routine pointer.
    if (!t)
        return false;
    if (t->builtin)
        return t->builtin->writes;
    const Routine* r = t->routine;
    auto it = writes_.find(r);
    if (it != writes_.end())
        return it->second;
    // Storing false before the walk stops recursive or mutually recursive routines from looping,
    // and the final answer overwrites it.
    writes_[r] = false; // recursion reads as "no" until the walk ends
    bool w = false;
    if (r->body) {
        const Package* p = t->package.get();
        // The walk covers declaration initialisers, parameter defaults, the body and every
        // handler, the places where the routine runs code.
        for (auto& d : r->body->decls)
            if (d.init)
                w = w || writesIn(*d.init, t->owner, p);
        for (auto& prm : r->params)
            if (prm.defaultValue)
                w = w || writesIn(*prm.defaultValue, t->owner, p);
        w = w || writesIn(r->body->body, t->owner, p);
        for (auto& h : r->body->handlers)
            w = w || writesIn(h.body, t->owner, p);
    }
    writes_[r] = w;
    return w;
}

bool Interpreter::writesIn(const Expr& e, const std::string& owner, const Package* package) {
    // A call in an expression is looked up as a function. SQL%ROWCOUNT and the other SQL
    // attributes are skipped, and arguments are searched as well.
    if (e.kind == Expr::Kind::Call && e.parts.size() >= 1 && e.parts[0] != "SQL") {
        try {
            if (writesTarget(lookup(e.parts, owner, package, true)))
                return true;
        } catch (const Error&) {
            // An unknown name is the SQL front end's: it writes nothing.
        }
    }
    for (auto& a : e.args)
        if (writesIn(*a, owner, package))
            return true;
    return false;
}

bool Interpreter::writesIn(const std::vector<StmtPtr>& list, const std::string& owner,
                           const Package* package) {
    for (auto& sp : list) {
        const Stmt& s = *sp;
        switch (s.kind) {
        // Any embedded SQL, transaction control or dynamic SQL counts as a write, without looking
        // at the statement text.
        case Stmt::Kind::Sql:
        case Stmt::Kind::Commit:
        case Stmt::Kind::Rollback:
        case Stmt::Kind::ExecuteImmediate:
            return true;
        case Stmt::Kind::Call: {
            std::optional<Target> t;
            try {
                // A procedure call that cannot be resolved, or whose lookup fails, counts as a
                // write.
                t = lookup(s.expr->parts, owner, package, false);
            } catch (const Error&) {
                return true;
            }
            if (!t || writesTarget(t))
                return true;
            for (auto& a : s.expr->args)
                if (writesIn(*a, owner, package))
                    return true;
            break;
        }
        case Stmt::Kind::Block:
            for (auto& d : s.block->decls)
                if (d.init && writesIn(*d.init, owner, package))
                    return true;
            if (writesIn(s.block->body, owner, package))
                return true;
            for (auto& h : s.block->handlers)
                if (writesIn(h.body, owner, package))
                    return true;
            break;
        case Stmt::Kind::If:
            for (auto& [c, body] : s.branches)
                if (writesIn(*c, owner, package) || writesIn(body, owner, package))
                    return true;
            if (writesIn(s.elseBody, owner, package))
                return true;
            break;
        // Every other kind is searched only through its expr, expr2 and elseBody.
        default:
            if (s.expr && writesIn(*s.expr, owner, package))
                return true;
            if (s.expr2 && writesIn(*s.expr2, owner, package))
                return true;
            if (writesIn(s.elseBody, owner, package))
                return true;
            break;
        }
    }
    return false;
}

// Answers are cached by block pointer and computed as the session user outside any package. Any
// error during the walk is taken as a write.
bool Interpreter::mayWrite(const Routine& block) {
    // Answered from what the session knows of the catalogue; the block's own run
    // reads the catalogue's version inside its statement scope.
    auto it = writes_.find(&block);
    if (it != writes_.end())
        return it->second;
    bool w = true;
    try {
        w = writesIn(block.body->body, s_.user(), nullptr);
        for (auto& d : block.body->decls)
            if (d.init)
                w = w || writesIn(*d.init, s_.user(), nullptr);
        for (auto& h : block.body->handlers)
            w = w || writesIn(h.body, s_.user(), nullptr);
    } catch (const Error&) {
        w = true;
    }
    writes_[&block] = w;
    return w;
}

// ---------------------------------------------------------------------------------
// Entry points

void Interpreter::checkCallsIn(Frame& f, const std::vector<StmtPtr>& list) {
    for (auto& s : list) {
        switch (s->kind) {
        case Stmt::Kind::Call:
            resolve(f, *s->expr, false);
            break;
        case Stmt::Kind::If:
            for (auto& [c, body] : s->branches)
                checkCallsIn(f, body);
            checkCallsIn(f, s->elseBody);
            break;
        case Stmt::Kind::Loop:
        case Stmt::Kind::While:
        case Stmt::Kind::ForRange:
        case Stmt::Kind::ForQuery:
            checkCallsIn(f, s->elseBody);
            break;
        case Stmt::Kind::Block:
            checkCallsIn(f, s->block->body);
            for (auto& h : s->block->handlers)
                checkCallsIn(f, h.body);
            break;
        default:
            break;
        }
    }
}

void Interpreter::runBlock(const Routine& block, std::map<std::string, Value>& binds) {
    // Only the outermost entry refreshes, so a block started from within a running routine sees
    // the same caches as its caller.
    if (frames_.empty())
        refreshCatalog();
    // The frame has no owner, so the block runs as the session user with its enabled roles.
    Frame f;
    f.routine = &block;
    f.slots.resize(std::max(block.slotCount, 1));
    f.binds = &binds;
    frames_.push_back(&f);
    auto popFrame = ScopeExit([this] { frames_.pop_back(); });
    // Every procedure the block calls must exist before any of it runs.
    checkCallsIn(f, block.body->body);
    for (auto& h : block.body->handlers)
        checkCallsIn(f, h.body);
    try {
        execBlock(f, *block.body);
    } catch (const NamedError& e) {
        PlError pe = PlError::from(e);
        // An unhandled user exception gets an entry for the block's last line before leaving as a
        // plain Error.
        pe.stack.push_back("ORA-06512: at line " + std::to_string(f.line));
        throw pe.toError();
    } catch (const Error& e) {
        PlError pe = PlError::from(e);
        // A compilation error with no stack, such as PLS-00201 from checkCallsIn with its position
        // already in the text, gets no line entry; every other error gets one.
        if (e.code() != ora::PlsqlCompilation || !pe.stack.empty())
            pe.stack.push_back("ORA-06512: at line " + std::to_string(f.line));
        throw pe.toError();
    }
}

void Interpreter::runJobBlock(const Routine& block, double job, Value& nextDate, bool& broken,
                              const std::string& owner) {
    if (frames_.empty())
        refreshCatalog();
    Frame f;
    f.routine = &block;
    // The owner is set only when it differs from the session user; a job of the session's own user
    // runs with the enabled roles.
    if (owner != s_.user())
        f.owner = owner;
    f.job = true;
    // Slots 0, 1 and 2 are read as the job number, the next date and the broken flag, so the frame
    // holds at least three.
    f.slots.resize(std::max(block.slotCount, 3));
    f.slots[0].value = Value(job);
    f.slots[1].value = nextDate;
    f.slots[2].value = Value(broken ? 1 : 0);
    std::map<std::string, Value> noBinds;
    // The bind map is empty, so any host variable in a job block raises NotAllBound.
    f.binds = &noBinds;
    frames_.push_back(&f);
    auto popFrame = ScopeExit([this] { frames_.pop_back(); });
    checkCallsIn(f, block.body->body);
    try {
        execBlock(f, *block.body);
    } catch (const Error& e) {
        PlError pe = PlError::from(e);
        pe.stack.push_back("ORA-06512: at line " + std::to_string(f.line));
        throw pe.toError();
    }
    // On success the block's next date and broken flag are written back; broken is true for any
    // non-null nonzero value.
    nextDate = f.slots[1].value;
    broken = isTrue(f.slots[2].value);
}

bool Interpreter::isFunction(const std::string& dottedName) {
    if (frames_.empty())
        refreshCatalog();
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        auto dot = dottedName.find('.', start);
        // Taking the remainder when dot is npos gives the last part, so "HR.PKG.F" splits into HR,
        // PKG and F.
        parts.push_back(dottedName.substr(start, dot - start));
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    Frame* top = frames_.empty() ? nullptr : frames_.back();
    std::string owner = top && !top->owner.empty() ? top->owner : s_.user();
    auto t = lookup(parts, owner, top ? top->package : nullptr, true);
    // True only for a stored PL/SQL function; builtins and procedures answer false.
    return t && !t->builtin;
}

Value Interpreter::callFunction(const std::string& dottedName, const std::vector<Value>& args) {
    if (frames_.empty())
        refreshCatalog();
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        auto dot = dottedName.find('.', start);
        parts.push_back(dottedName.substr(start, dot - start));
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    Frame* top = frames_.empty() ? nullptr : frames_.back();
    std::string owner = top && !top->owner.empty() ? top->owner : s_.user();
    auto t = lookup(parts, owner, top ? top->package : nullptr, true);
    // Unknown names and builtins are rejected with InvalidIdentifier.
    if (!t || t->builtin)
        throw oraError(ora::InvalidIdentifier, "\"" + dottedName + "\": invalid identifier");
    const Routine& r = *t->routine;
    // Arguments are positional only. Extra arguments, or a missing one whose parameter has no
    // default, raise InvalidArgumentCount.
    if (args.size() > r.params.size())
        throw oraError(ora::InvalidArgumentCount);
    std::vector<Value> a(r.params.size());
    std::vector<bool> given(r.params.size(), false), out(r.params.size(), false);
    for (std::size_t i = 0; i < r.params.size(); ++i) {
        if (i < args.size()) {
            a[i] = args[i];
            given[i] = true;
        } else if (!r.params[i].defaultValue) {
            throw oraError(ora::InvalidArgumentCount);
        }
    }
    // With every out flag false, nothing is copied back into the caller's values.
    return invokeRoutine(*t, a, given, out);
}

} // namespace kdb::plsql
