#include "engine/jobs/queue.h"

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

std::string formatSerial(double serial) {
    long long seconds = std::llround(serial * 86400.0);
    long long days = seconds / 86400;
    long long rest = seconds % 86400;
    // Civil date from days since 1899-12-30 (days since 1970-01-01 = days - 25569).
    long long z = days - 25569 + 719468;
    long long era = (z >= 0 ? z : z - 146096) / 146097;
    long long doe = z - era * 146097;
    long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long y = yoe + era * 400;
    long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    long long mp = (5 * doy + 2) / 153;
    long long d = doy - (153 * mp + 2) / 5 + 1;
    long long m = mp < 10 ? mp + 3 : mp - 9;
    if (m <= 2)
        ++y;
    char buf[96];
    std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld", y, m, d, rest / 3600,
                  rest / 60 % 60, rest % 60);
    return buf;
}

double preciseNow() {
    double seconds =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    std::time_t whole = static_cast<std::time_t>(seconds);
    std::tm local{};
    localtime_r(&whole, &local);
    return 25569.0 + (seconds + static_cast<double>(local.tm_gmtoff)) / 86400.0;
}

JobQueue::JobQueue(Connect connect, Log log, QueueOptions options)
    : connect_(std::move(connect)), log_(std::move(log)), options_(options) {}

void JobQueue::recover() {
    if (!control_)
        control_ = connect_("SYSTEM");
    auto& s = *control_;
    Session::Impl::StatementScope scope(s, true);
    plsql::catalog::exec(s, "UPDATE main.KDB_JOBS SET THIS_DATE = NULL WHERE THIS_DATE IS NOT NULL");
    scope.done();
}

int JobQueue::runDue(const std::atomic<bool>& stop) {
    if (!control_)
        control_ = connect_("SYSTEM");
    auto& c = *control_;
    auto due = plsql::catalog::query(
        c,
        "SELECT JOB, PRIV_USER FROM main.KDB_JOBS WHERE BROKEN = 'N' AND THIS_DATE IS NULL"
        " AND NEXT_DATE <= ?1 ORDER BY NEXT_DATE, JOB",
        {Value(preciseNow())});
    int count = 0;
    for (auto& row : due) {
        if (stop)
            break;
        double job = row[0].number();
        std::string owner = row[1].toString();
        std::string line;
        try {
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
                                      {Value(job), Value(preciseNow())});
            if (still.empty())
                continue;
            if (options_.onStart)
                options_.onStart(job);
            std::string started = formatSerial(s.sysdate());
            RunOutcome o = runJob(s, job, options_.minuteSeconds);
            if (!o.ran)
                continue;
            ++count;
            char took[32];
            std::snprintf(took, sizeof took, "%.3f", o.seconds);
            line = started + " job " + std::to_string(static_cast<long long>(job)) + " (" + owner + ") ";
            if (o.ok) {
                line += std::string("ok in ") + took + " s";
                line += o.removed ? ", removed (no interval)" : ", next " + formatSerial(*o.nextDate);
                if (o.broken)
                    line += ", broken by the job";
            } else {
                std::string error = o.error;
                for (auto& ch : error)
                    if (ch == '\n')
                        ch = ' ';
                line +=
                    "failed (" + std::to_string(o.failures) + (o.failures == 1 ? " failure" : " failures");
                line += o.broken ? ", now broken" : ", retry at " + formatSerial(*o.nextDate);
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
    return count;
}

void JobQueue::run(const std::atomic<bool>& stop) {
    using clock = std::chrono::steady_clock;
    while (!stop) {
        auto tick = clock::now();
        try {
            runDue(stop);
        } catch (const std::exception& e) {
            log_(std::string("job queue: ") + e.what());
            control_.reset();
        }
        // Sleep until the next poll, or less when a job falls due before it.
        double wait = options_.pollSeconds;
        if (control_)
            try {
                auto next = plsql::catalog::query(*control_, "SELECT MIN(NEXT_DATE) FROM main.KDB_JOBS"
                                                             " WHERE BROKEN = 'N' AND THIS_DATE IS NULL");
                if (!next.empty() && !next[0][0].isNull())
                    wait = std::max(0.0, std::min(wait, (next[0][0].number() - preciseNow()) * 86400.0));
            } catch (const std::exception&) {
                // The next regular poll reads the queue again.
            }
        auto until = tick + std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(wait));
        while (!stop && clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

} // namespace kdb::jobs
