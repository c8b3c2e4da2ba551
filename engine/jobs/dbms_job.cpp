/*
 * Implements the job builtins as interpreter callbacks over the main.KDB_JOBS table, plus the
 * routine that runs one job and records its result. Each callback gets the argument vector and a
 * flag per parameter saying whether the caller supplied it; OUT parameters are written back into
 * that vector. Calls that touch an existing job first pass requireJob, then validate WHAT by
 * parsing it as an anonymous block and INTERVAL by evaluating it as a query. runJob claims the
 * row, evaluates the interval, runs WHAT, then stores the next date or records a failure with
 * exponential back-off. The claim and release statements differ by dialect so that runners sharing
 * a Postgres server do not run the same job twice.
 */
#include "engine/jobs/dbms_job.h"

#include "engine/plsql/catalog.h"
#include "engine/plsql/interpreter.h"
#include "engine/plsql/parser.h"
#include "engine/sql/lexer.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace kdb::jobs {

using plsql::Builtin;
using plsql::catalog::exec;
using plsql::catalog::query;

namespace {

// Consecutive failures at which runJob marks a job broken: the 16th failure in a row sets BROKEN =
// 'Y'.
constexpr int kMaxFailures = 16;

// The number is cast to long long so the message shows no decimal part; unknown jobs and jobs the
// caller may not touch give this same error.
Error notAJob(double job) {
    return oraError(ora::JobNotInQueue, "job number " + std::to_string(static_cast<long long>(job)) +
                                            " is not a job in the job queue");
}

// Used both by the pre-check in insertJob and for a unique failure reported by the backend, so
// both paths give the caller the same error.
Error jobInUse() {
    return oraError(ora::UniqueViolated, "unique constraint (SYS.I_JOB_JOB) violated");
}

double jobNumber(const Value& v) {
    if (v.isNull())
        throw oraError(ora::NumericOrValueError, "PL/SQL: numeric or value error");
    return std::trunc(v.number());
}

// The job must exist and belong to the caller (its submitter or the schema it runs as).
void requireJob(Session::Impl& s, double job) {
    // One query gives both the submitting user and the privilege user; no row means the number is
    // unknown.
    auto rows = query(s, "SELECT LOG_USER, PRIV_USER FROM main.KDB_JOBS WHERE JOB = ?1", {Value(job)});
    if (rows.empty())
        throw notAJob(job);
    std::string log = rows[0][0].toString(), priv = rows[0][1].toString();
    std::string current = plsql::interpreterOf(s).currentUser();
    // Administrators always pass; anyone else must be the submitter, or the privilege user must
    // equal the session user or the interpreter's current user.
    if (!s.isAdministrator() && log != s.user() && priv != s.user() && priv != current)
        throw notAJob(job);
}

// An empty WHAT is refused before parsing.
void checkWhat(const std::string& what) {
    if (what.empty())
        throw oraError(ora::JobWhatInvalid, "parameter value WHAT is not appropriate");
    // WHAT is wrapped exactly as runJob wraps it and parsed, so a syntax error surfaces at
    // submission rather than at the first run; the parse result is discarded.
    plsql::parseAnonymous(jobBlockText(what), true);
}

// Validates an interval: NULL or a date expression that the SQL front end accepts.
void checkInterval(Session::Impl& s, const std::string& interval) {
    // The result is discarded: evaluating runs the interval as a query, so a bad expression or a
    // value that is neither date nor number throws here.
    evaluateInterval(s, interval);
}

// A NULL date means now (the session's SYSDATE); any other value is taken as a date serial as it
// stands.
Value dateArg(Session::Impl& s, const Value& v) {
    if (v.isNull())
        return Value::date(s.sysdate());
    return Value::date(v.number());
}

void insertJob(Session::Impl& s, double job, const std::string& what, const Value& nextDate,
               const std::string& interval) {
    // PRIV_USER is the interpreter's current user while LOG_USER is the session user; SCHEMA_USER
    // reuses ?3 and so always equals PRIV_USER.
    std::string owner = plsql::interpreterOf(s).currentUser();
    // Checking first yields the unique error directly; the catch below maps a duplicate reported
    // by the backend to the same error.
    if (!query(s, "SELECT 1 FROM main.KDB_JOBS WHERE JOB = ?1", {Value(job)}).empty())
        throw jobInUse();
    try {
        // An empty interval is stored as the text null, which evaluateInterval reads as a one-shot
        // job; FAILURES starts NULL, which runJob counts as 0.
        exec(
            s,
            "INSERT INTO main.KDB_JOBS (JOB, LOG_USER, PRIV_USER, SCHEMA_USER, NEXT_DATE, TOTAL_TIME, BROKEN,"
            " INTERVAL, FAILURES, WHAT) VALUES (?1, ?2, ?3, ?3, ?4, 0, 'N', ?5, NULL, ?6)",
            {Value(job), Value(s.user()), Value(owner), Value(nextDate.number()),
             Value(interval.empty() ? std::string("null") : interval), Value(what)});
    } catch (const backend::Failure& f) {
        // Any other backend failure propagates unchanged.
        if (f.kind() == backend::FailureKind::Unique)
            throw jobInUse();
        throw;
    }
}

// Packs parameter names in call order, a parallel flag per parameter marking it OUT, and the
// callback; every DBMS_JOB entry is flagged as writing.
Builtin make(std::vector<std::string> names, std::vector<bool> out,
             std::function<Value(Session::Impl&, std::vector<Value>&, const std::vector<bool>&)> run) {
    Builtin b;
    b.paramNames = std::move(names);
    b.out = std::move(out);
    b.run = std::move(run);
    b.writes = true;
    return b;
}

} // namespace

// WHAT goes in verbatim; the newline before END keeps a trailing line comment from swallowing it,
// e.g. "x := 1; -- note" becomes "BEGIN x := 1; -- note\nEND;".
std::string jobBlockText(const std::string& what) {
    return "BEGIN " + what + "\nEND;";
}

std::optional<double> evaluateInterval(Session::Impl& s, const std::string& interval) {
    std::string trimmed = interval;
    // Only trailing spaces and newlines are stripped; tabs and leading blanks stay.
    while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\n'))
        trimmed.pop_back();
    // Blank text or null in any case means no next date, so the job runs once.
    if (trimmed.empty() || sql::upperAscii(trimmed) == "NULL")
        return std::nullopt;
    // The interval is spliced into a query on DUAL, so "SYSDATE + 1" yields now plus one day as a
    // date serial.
    auto st = s.prepareSql("SELECT " + trimmed + " FROM DUAL");
    st->execute();
    // No row and a NULL value both mean one-shot, like a NULL interval.
    if (!st->fetch())
        return std::nullopt;
    Value v = st->value(0);
    if (v.isNull())
        return std::nullopt;
    // Dates and plain numbers are both accepted and returned as their numeric serial; any other
    // kind, such as text, gets the interval error.
    if (v.kind() != Value::Kind::Date && v.kind() != Value::Kind::Number)
        throw oraError(ora::IntervalNotInFuture, "interval must evaluate to a time in the future");
    return v.number();
}

void registerDbmsJob() {
    using V = std::vector<Value>;
    using G = std::vector<bool>;
    // JOB is the only OUT parameter of SUBMIT: the number is chosen here and written back into
    // a[0].
    plsql::registerBuiltin(
        "DBMS_JOB.SUBMIT",
        make({"JOB", "WHAT", "NEXT_DATE", "INTERVAL", "NO_PARSE", "INSTANCE", "FORCE"},
             {true, false, false, false, false, false, false}, [](Session::Impl& s, V& a, const G& given) {
                 std::string what = a[1].toString();
                 // An omitted INTERVAL becomes the text null, making the job one-shot.
                 std::string interval = given[3] ? a[3].toString() : "null";
                 // A supplied, non-NULL, non-zero NO_PARSE skips checkWhat entirely, its empty
                 // check included.
                 if (!(given[4] && !a[4].isNull() && a[4].number() != 0))
                     checkWhat(what);
                 // The interval is checked whatever NO_PARSE says.
                 checkInterval(s, interval);
                 // Sessions sharing a server take numbers one at a time, each after the
                 // last one committed, until the end of its transaction.
                 if (s.onServer())
                     query(s, "SELECT pg_advisory_xact_lock(hashtext('kdb.job_numbers'))");
                 // One above the highest number, 1 on an empty table: with jobs 3 and 9 it gives
                 // 10, and gaps are never reused.
                 auto rows = query(s, "SELECT COALESCE(MAX(JOB), 0) + 1 FROM main.KDB_JOBS");
                 double job = rows[0][0].number();
                 // An omitted or NULL NEXT_DATE makes the job due now.
                 insertJob(s, job, what, dateArg(s, given[2] ? a[2] : Value()), interval);
                 a[0] = Value(job);
                 return Value();
             }));
    plsql::registerBuiltin("DBMS_JOB.ISUBMIT",
                           make({"JOB", "WHAT", "NEXT_DATE", "INTERVAL", "NO_PARSE"},
                                {false, false, false, false, false},
                                [](Session::Impl& s, V& a, const G& given) {
                                    // Here the caller picks the number; there is no ownership
                                    // check because the row is new, and insertJob refuses a number
                                    // already in use.
                                    double job = jobNumber(a[0]);
                                    std::string what = a[1].toString();
                                    std::string interval = given[3] ? a[3].toString() : "null";
                                    if (!(given[4] && !a[4].isNull() && a[4].number() != 0))
                                        checkWhat(what);
                                    checkInterval(s, interval);
                                    insertJob(s, job, what, dateArg(s, given[2] ? a[2] : Value()), interval);
                                    return Value();
                                }));
    plsql::registerBuiltin("DBMS_JOB.REMOVE", make({"JOB"}, {false}, [](Session::Impl& s, V& a, const G&) {
                               double job = jobNumber(a[0]);
                               // Existence and ownership are checked before the delete.
                               requireJob(s, job);
                               exec(s, "DELETE FROM main.KDB_JOBS WHERE JOB = ?1", {Value(job)});
                               return Value();
                           }));
    plsql::registerBuiltin(
        "DBMS_JOB.BROKEN",
        make({"JOB", "BROKEN", "NEXT_DATE"}, {false, false, false},
             [](Session::Impl& s, V& a, const G& given) {
                 double job = jobNumber(a[0]);
                 requireJob(s, job);
                 // NULL or 0 means mend; any other number means break.
                 bool broken = !a[1].isNull() && a[1].number() != 0;
                 if (broken) {
                     // Breaking leaves NEXT_DATE and FAILURES as they are.
                     exec(s, "UPDATE main.KDB_JOBS SET BROKEN = 'Y' WHERE JOB = ?1", {Value(job)});
                 } else {
                     // Mending a job also forgets its failures, or the next one would break it again.
                     exec(
                         s,
                         "UPDATE main.KDB_JOBS SET BROKEN = 'N', FAILURES = 0, NEXT_DATE = ?2 WHERE JOB = ?1",
                         {Value(job), Value(dateArg(s, given[2] ? a[2] : Value()).number())});
                 }
                 return Value();
             }));
    plsql::registerBuiltin(
        "DBMS_JOB.CHANGE",
        make({"JOB", "WHAT", "NEXT_DATE", "INTERVAL", "INSTANCE", "FORCE"},
             {false, false, false, false, false, false}, [](Session::Impl& s, V& a, const G&) {
                 // Each of WHAT, NEXT_DATE and INTERVAL is changed only when non-NULL, each by its
                 // own UPDATE right after its own check; NEXT_DATE is stored as given, with no
                 // default to now.
                 double job = jobNumber(a[0]);
                 requireJob(s, job);
                 if (!a[1].isNull()) {
                     checkWhat(a[1].toString());
                     exec(s, "UPDATE main.KDB_JOBS SET WHAT = ?2 WHERE JOB = ?1", {Value(job), a[1]});
                 }
                 if (!a[2].isNull())
                     exec(s, "UPDATE main.KDB_JOBS SET NEXT_DATE = ?2 WHERE JOB = ?1",
                          {Value(job), Value(a[2].number())});
                 if (!a[3].isNull()) {
                     checkInterval(s, a[3].toString());
                     exec(s, "UPDATE main.KDB_JOBS SET INTERVAL = ?2 WHERE JOB = ?1", {Value(job), a[3]});
                 }
                 return Value();
             }));
    plsql::registerBuiltin("DBMS_JOB.NEXT_DATE",
                           make({"JOB", "NEXT_DATE"}, {false, false}, [](Session::Impl& s, V& a, const G&) {
                               double job = jobNumber(a[0]);
                               requireJob(s, job);
                               exec(s, "UPDATE main.KDB_JOBS SET NEXT_DATE = ?2 WHERE JOB = ?1",
                                    {Value(job), Value(dateArg(s, a[1]).number())});
                               return Value();
                           }));
    plsql::registerBuiltin(
        "DBMS_JOB.INTERVAL", make({"JOB", "INTERVAL"}, {false, false}, [](Session::Impl& s, V& a, const G&) {
            double job = jobNumber(a[0]);
            requireJob(s, job);
            // A NULL interval is stored as the text null, so the job is removed after its next
            // run.
            std::string interval = a[1].isNull() ? "null" : a[1].toString();
            checkInterval(s, interval);
            exec(s, "UPDATE main.KDB_JOBS SET INTERVAL = ?2 WHERE JOB = ?1", {Value(job), Value(interval)});
            return Value();
        }));
    plsql::registerBuiltin(
        "DBMS_JOB.WHAT", make({"JOB", "WHAT"}, {false, false}, [](Session::Impl& s, V& a, const G&) {
            double job = jobNumber(a[0]);
            requireJob(s, job);
            // WHAT is always parsed before it is stored.
            checkWhat(a[1].toString());
            exec(s, "UPDATE main.KDB_JOBS SET WHAT = ?2 WHERE JOB = ?1", {Value(job), a[1]});
            return Value();
        }));
    plsql::registerBuiltin("DBMS_JOB.RUN",
                           make({"JOB", "FORCE"}, {false, false}, [](Session::Impl& s, V& a, const G&) {
                               // Runs with the default 60-second back-off minute; the failure is
                               // already recorded in the table when JobFailed is raised with its
                               // text.
                               double job = jobNumber(a[0]);
                               requireJob(s, job);
                               // Runs now in this session, whatever the job's state; a
                               // success mends a broken job.
                               auto outcome = runJob(s, job);
                               if (!outcome.ok)
                                   throw Error(ora::JobFailed, outcome.error);
                               return Value();
                           }));
}

std::string claimJobSql(backend::Dialect dialect) {
    // The inner SELECT picks the row only when it is unclaimed or its recorded runner's pid is
    // absent from pg_stat_activity; SKIP LOCKED makes a row another runner holds yield nothing, so
    // changes() is 0 instead of blocking.
    if (dialect == backend::Dialect::Postgres)
        return "UPDATE main.KDB_JOBS SET THIS_DATE = ?2, THIS_RUNNER = pg_backend_pid()::text WHERE JOB ="
               " (SELECT JOB FROM main.KDB_JOBS WHERE JOB = ?1 AND (THIS_DATE IS NULL OR THIS_RUNNER IS NULL"
               " OR THIS_RUNNER NOT IN (SELECT pid::text FROM pg_stat_activity)) FOR UPDATE SKIP LOCKED)";
    // With a single runner the claim is an unconditional update of the row.
    return "UPDATE main.KDB_JOBS SET THIS_DATE = ?2 WHERE JOB = ?1";
}

std::string releaseLostJobsSql(backend::Dialect dialect) {
    if (dialect == backend::Dialect::Postgres)
        return "UPDATE main.KDB_JOBS SET THIS_DATE = NULL, THIS_RUNNER = NULL WHERE JOB IN (SELECT JOB FROM"
               " main.KDB_JOBS WHERE THIS_DATE IS NOT NULL AND (THIS_RUNNER IS NULL OR THIS_RUNNER NOT IN"
               " (SELECT pid::text FROM pg_stat_activity)) FOR UPDATE SKIP LOCKED)";
    // An empty string tells callers to do their own reset; recover then clears every claim.
    return "";
}

RunOutcome runJob(Session::Impl& s, double job, double minuteSeconds) {
    RunOutcome out;
    // The row is read before claiming; a missing row returns ran and ok both false.
    auto rows = query(s, "SELECT WHAT, INTERVAL, FAILURES, PRIV_USER FROM main.KDB_JOBS WHERE JOB = ?1",
                      {Value(job)});
    if (rows.empty())
        return out;
    out.ran = true;
    std::string what = rows[0][0].toString();
    std::string interval = rows[0][1].toString();
    // The NULL that insertJob stores counts as zero failures.
    int failures = rows[0][2].isNull() ? 0 : static_cast<int>(rows[0][2].number());
    std::string owner = rows[0][3].toString();
    // The start time becomes THIS_DATE now and LAST_DATE after a success.
    double start = s.sysdate();
    {
        // The claim ends with done() before WHAT runs, separate from the run's own scope.
        Session::Impl::StatementScope scope(s, true);
        exec(s, claimJobSql(s.connection().dialect()), {Value(job), Value(start)});
        bool taken = s.connection().changes() == 1;
        scope.done();
        // Another runner has it (only where runners share a server).
        if (!taken && s.connection().dialect() == backend::Dialect::Postgres) {
            out.ran = false;
            return out;
        }
    }
    auto began = std::chrono::steady_clock::now();
    try {
        Session::Impl::StatementScope scope(s, true);
        // The interval is evaluated before WHAT, so a bad interval counts as a failed run.
        std::optional<double> next = evaluateInterval(s, interval);
        Value nextDate = next ? Value::date(*next) : Value();
        bool broken = false;
        auto& in = plsql::interpreterOf(s);
        // The block text is the same one checkWhat parsed at submission.
        auto block = in.compiledBlock(jobBlockText(what), true);
        // nextDate and broken are read afterwards as the run left them, so WHAT can change them
        // through the job variables NEXT_DATE and BROKEN.
        in.runJobBlock(*block, job, nextDate, broken, owner);
        out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        // A NULL next date, from the interval or set by WHAT, deletes the job.
        if (nextDate.isNull()) {
            exec(s, "DELETE FROM main.KDB_JOBS WHERE JOB = ?1", {Value(job)});
            out.removed = true;
        } else {
            out.nextDate = nextDate.number();
            out.broken = broken;
            // Success clears THIS_DATE and resets FAILURES; BROKEN takes the run's flag, so a
            // successful RUN of a broken job mends it unless WHAT set BROKEN.
            exec(s,
                 "UPDATE main.KDB_JOBS SET LAST_DATE = ?2, THIS_DATE = NULL, NEXT_DATE = ?3,"
                 " TOTAL_TIME = TOTAL_TIME + ?4, FAILURES = 0, BROKEN = ?5 WHERE JOB = ?1",
                 {Value(job), Value(start), Value(nextDate.number()), Value(out.seconds),
                  Value(broken ? "Y" : "N")});
        }
        scope.done();
        out.ok = true;
        return out;
    } catch (const Error& e) {
        out.error = e.what();
    } catch (const std::exception& e) {
        out.error = e.what();
    }
    // The run's statement scope has rolled its work back; what WHAT committed stays.
    // Retry after 1, 2, 4 ... minutes, at most a day; broken after 16 failures in a row.
    out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    // Back-off doubles per failure in a row: 1 gives 1 minute, 4 gives 8, 11 gives 1024, and 12
    // gives 2048, capped at 1440 (one day).
    out.failures = failures + 1;
    // The inner min keeps the exponent at most 30 however large the failure count grows.
    double minutes = std::min(std::ldexp(1.0, std::min(out.failures - 1, 30)), 1440.0);
    // Minutes become days of a date serial: 8 minutes of 60 s is 480 / 86400, about 0.0056 days.
    double next = s.sysdate() + minutes * minuteSeconds / 86400.0;
    // The 16th failure in a row breaks the job.
    out.broken = out.failures >= kMaxFailures;
    out.nextDate = next;
    // A new scope records the failure; clearing THIS_DATE lets the job be claimed again when it
    // falls due.
    Session::Impl::StatementScope scope(s, true);
    exec(s,
         "UPDATE main.KDB_JOBS SET THIS_DATE = NULL, FAILURES = ?2, NEXT_DATE = ?3, BROKEN = ?4,"
         " TOTAL_TIME = TOTAL_TIME + ?5 WHERE JOB = ?1",
         {Value(job), Value(out.failures), Value(next), Value(out.broken ? "Y" : "N"), Value(out.seconds)});
    scope.done();
    return out;
}

} // namespace kdb::jobs
