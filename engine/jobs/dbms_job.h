// The built-in package DBMS_JOB and the job table behind DBA_JOBS.
#pragma once

#include "engine/session_impl.h"

#include <optional>
#include <string>

namespace kdb::jobs {

// Registers DBMS_JOB.SUBMIT, ISUBMIT, REMOVE, BROKEN, CHANGE, NEXT_DATE, INTERVAL,
// WHAT and RUN with the interpreter.
void registerDbmsJob();

// The date a job's INTERVAL gives, evaluated now in the session; nothing for a NULL
// interval (the job then runs once).
std::optional<double> evaluateInterval(Session::Impl& s, const std::string& interval);

// The anonymous block that runs a job's WHAT: the text as a statement list inside
// BEGIN ... END, with the job variables JOB, NEXT_DATE and BROKEN.
std::string jobBlockText(const std::string& what);

// The statement that takes job ?1 for a run starting at ?2; the storage's changes()
// is 1 when the session got it. On a server shared by many runners a job is taken
// only when no live runner has it, under a row lock that other runners skip rather
// than wait for; the session's server process is recorded as the runner.
std::string claimJobSql(backend::Dialect dialect);
// Frees the jobs whose runner is gone (killed mid-job): they run again at their next
// date. Empty where one runner owns the database.
std::string releaseLostJobsSql(backend::Dialect dialect);

// Runs one job in the session (signed in as its owner): evaluates its INTERVAL,
// runs WHAT, records the outcome in the job table and commits. A failure is
// recorded too (FAILURES, back-off, BROKEN after 16) and returned as its text.
struct RunOutcome {
    bool ran = false; // false when the job no longer exists
    bool ok = false;
    std::string error;  // the failure's Oracle text
    double seconds = 0; // time WHAT took
    std::optional<double> nextDate;
    bool removed = false; // a NULL interval: the job ran once and is gone
    bool broken = false;
    int failures = 0;
};
// `minuteSeconds` is the length of a back-off minute in seconds (60 in service;
// tests shorten it).
RunOutcome runJob(Session::Impl& s, double job, double minuteSeconds = 60);

} // namespace kdb::jobs
