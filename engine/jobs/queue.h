// The job queue's runner: about once a second it starts the due, unbroken jobs in
// NEXT_DATE order, each in a fresh session of the job's owner with all the owner's
// roles, and records the outcome. keran-jobqueue drives it.
#pragma once

#include "engine/session_impl.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace kdb::jobs {

struct QueueOptions {
    double pollSeconds = 1.0;                // the queue is read at least this often
    double minuteSeconds = 60.0;             // length of a back-off minute; tests shorten it
    std::function<void(double job)> onStart; // called as each job starts (measurements)
};

class JobQueue {
public:
    // Opens a session signed in as `user` (the runner's privileged path: no password).
    using Connect = std::function<std::unique_ptr<Session::Impl>(const std::string& user)>;
    using Log = std::function<void(const std::string& line)>;

    JobQueue(Connect connect, Log log, QueueOptions options = {});

    // Jobs left marked as running by a runner that died run again: their THIS_DATE
    // is cleared. Call once at start, while holding the queue's lock.
    void recover();
    // Runs every job due now, in NEXT_DATE order, until `stop` is set; returns how
    // many ran.
    int runDue(const std::atomic<bool>& stop);
    // Polls until `stop` is set; a running job always finishes first.
    void run(const std::atomic<bool>& stop);

private:
    Connect connect_;
    Log log_;
    QueueOptions options_;
    std::unique_ptr<Session::Impl> control_;
};

} // namespace kdb::jobs
