/*
 * Polls the job table and runs due jobs, each in a new session signed in as the job's owner,
 * logging one line per attempt. A control session opened as SYSTEM on first use reads the queue;
 * run drops it after a failed pass so the next pass reconnects. recover frees jobs left claimed by
 * runners that are gone. run repeats runDue until the stop flag is set, sleeping until the next
 * poll or the earliest due date if sooner.
 */
#include "engine/jobs/queue.h"

#include "engine/dates.h"
#include "engine/jobs/dbms_job.h"
#include "engine/plsql/catalog.h"
#include "engine/plsql/interpreter.h"
#include "engine/session_impl.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <thread>

namespace kdb::jobs {

// No session is opened here; recover and runDue open the control session on first use.
JobQueue::JobQueue(Connect connect, Log log, QueueOptions options)
    : connect_(std::move(connect)), log_(std::move(log)), options_(options) {}

void JobQueue::recover() {
    if (!control_)
        control_ = connect_("SYSTEM");
    auto& s = *control_;
    Session::Impl::StatementScope scope(s, true);
    // Runners on a server share the queue: only the jobs of runners that are gone are
    // free again. A directory has one runner: every job it held is.
    std::string release = releaseLostJobsSql(s.connection().dialect());
    // With no dialect-specific release statement, every claimed job is freed.
    plsql::catalog::exec(s, release.empty()
                                ? "UPDATE main.KDB_JOBS SET THIS_DATE = NULL WHERE THIS_DATE IS NOT NULL"
                                : release);
    scope.done();
}

int JobQueue::runDue(const std::atomic<bool>& stop) {
    if (!control_)
        control_ = connect_("SYSTEM");
    auto& c = *control_;
    // On Postgres each pass first frees jobs whose runner died, so they become due again.
    std::string release = releaseLostJobsSql(c.connection().dialect());
    if (!release.empty())
        plsql::catalog::exec(c, release);
    // The list is a snapshot ordered by NEXT_DATE then JOB, so the most overdue job runs first and
    // ties go by number.
    auto due = plsql::catalog::query(
        c,
        "SELECT JOB, PRIV_USER FROM main.KDB_JOBS WHERE BROKEN = 'N' AND THIS_DATE IS NULL"
        " AND NEXT_DATE <= ?1 ORDER BY NEXT_DATE, JOB",
        {Value(preciseCurrentSerial())});
    int count = 0;
    for (auto& row : due) {
        // Stop is checked only between jobs; a job already running finishes.
        if (stop)
            break;
        double job = row[0].number();
        std::string owner = row[1].toString();
        std::string line;
        try {
            // A failure opening the owner's session, or any step before runJob returns, is logged
            // as not started.
            auto session = connect_(owner);
            auto& s = *session;
            plsql::interpreterOf(s);
            // A job runs with every role its owner holds.
            s.enabledRoles = plsql::catalog::grantedRoles(s, owner);
            // Someone may have changed or run the job since the list was read.
            auto still =
                plsql::catalog::query(s,
                                      "SELECT 1 FROM main.KDB_JOBS WHERE JOB = ?1 AND BROKEN = 'N' AND"
                                      " THIS_DATE IS NULL AND NEXT_DATE <= ?2",
                                      {Value(job), Value(preciseCurrentSerial())});
            // Another runner may have claimed, changed, broken or removed the job since the
            // snapshot; then it is skipped unlogged.
            if (still.empty())
                continue;
            if (options_.onStart)
                options_.onStart(job);
            std::string started = isoDateTimeText(s.sysdate());
            RunOutcome o = runJob(s, job, options_.minuteSeconds);
            // The row vanished before runJob read it: no log line and not counted.
            if (!o.ran)
                continue;
            ++count;
            char took[32];
            // Three decimals, so 0.1234 seconds prints as 0.123.
            std::snprintf(took, sizeof took, "%.3f", o.seconds);
            line = started + " job " + std::to_string(static_cast<long long>(job)) + " (" + owner + ") ";
            if (o.ok) {
                line += std::string("ok in ") + took + " s";
                // nextDate is set whenever runJob did not remove the job, and on every failure.
                line += o.removed ? ", removed (no interval)" : ", next " + isoDateTimeText(*o.nextDate);
                if (o.broken)
                    line += ", broken by the job";
            } else {
                // Newlines become spaces so each attempt stays one log line.
                std::string error = o.error;
                for (auto& ch : error)
                    if (ch == '\n')
                        ch = ' ';
                line +=
                    "failed (" + std::to_string(o.failures) + (o.failures == 1 ? " failure" : " failures");
                line += o.broken ? ", now broken" : ", retry at " + isoDateTimeText(*o.nextDate);
                line += "): " + error;
            }
        } catch (const std::exception& e) {
            line = "job " + std::to_string(static_cast<long long>(job)) + " (" + owner +
                   ") not started: " + e.what();
            for (auto& ch : line)
                if (ch == '\n')
                    ch = ' ';
        }
        if (!line.empty())
            log_(line);
    }
    // Counts jobs runJob actually ran, successful or failed.
    return count;
}

void JobQueue::run(const std::atomic<bool>& stop) {
    using clock = std::chrono::steady_clock;
    while (!stop) {
        auto tick = clock::now();
        try {
            runDue(stop);
        } catch (const std::exception& e) {
            // Dropping the control session makes the next pass reconnect.
            log_(std::string("job queue: ") + e.what());
            control_.reset();
        }
        // Sleep until the next poll, or less when a job falls due before it.
        double wait = options_.pollSeconds;
        if (control_)
            try {
                // The earliest date among jobs neither broken nor claimed.
                auto next = plsql::catalog::query(*control_, "SELECT MIN(NEXT_DATE) FROM main.KDB_JOBS"
                                                             " WHERE BROKEN = 'N' AND THIS_DATE IS NULL");
                // Days to seconds: a job due in 0.0005 days waits 43.2 s when the poll is longer;
                // a date already past gives 0.
                if (!next.empty() && !next[0][0].isNull())
                    wait = std::max(0.0,
                                    std::min(wait, (next[0][0].number() - preciseCurrentSerial()) * 86400.0));
            } catch (const std::exception&) {
                // The next regular poll reads the queue again.
            }
        // Measured from the start of the pass, so time spent in runDue counts against the wait.
        auto until = tick + std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(wait));
        // Sleeping in 20 ms slices means a stop request is seen within about 20 ms.
        while (!stop && clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

} // namespace kdb::jobs
