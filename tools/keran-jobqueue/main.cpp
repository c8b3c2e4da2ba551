// keran-jobqueue --config FILE [--minute-seconds N] [--poll-seconds N]
//
// Runs the job queue of the configured database until SIGTERM or SIGINT: about once
// a second every due, unbroken job runs in a session of its owner. One line per run
// goes to standard output. On a database directory a lock file keeps a second runner
// out; on a server (`[database] server`) any number of runners, on any machines, share
// the queue, each due job claimed under a row lock so it never runs twice at once. A
// job that is running when the signal arrives finishes before the runner exits. On a
// server the runner signs in with SYSTEM's password ([user:SYSTEM]) and runs each job
// with its owner's rights. A lost server connection (ORA-03113) stops the runner with
// status 1: the server rolled back the job that was running, and another runner takes
// it at its next date.
//
// --minute-seconds N  length in seconds of the minute that failure back-off counts
//                     in (default 60: retries after 1, 2, 4 ... minutes); tests use
//                     a small value to see a job break quickly.
// --poll-seconds N    how often the queue is read (default 1).
#include "engine/jobs/queue.h"
#include "engine/jobs/trusted.h"
#include "engine/kdb.h"
#include "platform/config/config.h"
#include "tools/common/configured_database.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>

namespace {

std::atomic<bool> stopRequested{false};

void onSignal(int) {
    stopRequested = true;
}

int usage() {
    std::cerr << "usage: keran-jobqueue --config FILE [--minute-seconds N] [--poll-seconds N]\n";
    return 2;
}

// Runs the queue until a signal, or until the server connection is lost (status 1).
int runQueue(const kdb::jobs::JobQueue::Connect& connect, const kdb::jobs::QueueOptions& options,
             const std::string& where) {
    std::string lost;
    auto log = [&lost](const std::string& line) {
        std::cout << line << std::endl;
        if (lost.empty() && line.find("ORA-03113") != std::string::npos) {
            lost = line;
            stopRequested = true;
        }
    };
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    kdb::jobs::JobQueue queue(connect, log, options);
    queue.recover();
    std::cout << "keran-jobqueue: running the job queue of " << where << std::endl;
    queue.run(stopRequested);
    if (!lost.empty()) {
        std::cerr << "keran-jobqueue: " << lost.substr(lost.find("ORA-03113")) << "\n";
        return 1;
    }
    std::cout << "keran-jobqueue: stopped" << std::endl;
    return 0;
}

int runOnDirectory(const config::Config& settings, const kdb::jobs::QueueOptions& options) {
    std::string dir = settings.databasePath().string();
    if (dir.empty())
        throw std::runtime_error("the configuration has no [database] path");

    // One runner per database directory.
    std::string lockPath = dir + "/jobqueue.lock";
    int lock = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0)
        throw std::runtime_error("cannot open " + lockPath);
    if (flock(lock, LOCK_EX | LOCK_NB) != 0) {
        std::cerr << "keran-jobqueue: another job queue is running on " << dir << "\n";
        return 1;
    }
    // Opening the database once checks that it is one.
    kdb::Database::open(dir);
    int status =
        runQueue([&](const std::string& user) { return kdb::jobs::signInTrusted(dir, user); }, options, dir);
    close(lock);
    return status;
}

int runOnServer(const config::Config& settings, const kdb::jobs::QueueOptions& options) {
    // The runner signs in with SYSTEM's own login and takes each job owner's role.
    const std::string password = settings.userPassword("SYSTEM").value_or("");
    if (password.empty())
        throw std::runtime_error(
            "the configuration has no password for SYSTEM ([user:SYSTEM] password), which "
            "a job runner on a server signs in with");
    const std::string url = tools::openDatabase(settings)->url();
    return runQueue(
        [&](const std::string& user) { return kdb::jobs::signInTrustedOnServer(url, password, user); },
        options, url);
}

} // namespace

int main(int argc, char** argv) {
    std::optional<std::string> configPath;
    kdb::jobs::QueueOptions options;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                throw std::invalid_argument(a);
            return argv[++i];
        };
        try {
            if (a == "--config")
                configPath = value();
            else if (a == "--minute-seconds")
                options.minuteSeconds = std::stod(value());
            else if (a == "--poll-seconds")
                options.pollSeconds = std::stod(value());
            else
                return usage();
        } catch (const std::exception&) {
            return usage();
        }
    }
    if (options.minuteSeconds <= 0 || options.pollSeconds <= 0)
        return usage();

    try {
        // --config, else KERAN_CONFIG; refused when others may read it.
        auto settings = config::Config::load(config::Config::locate(configPath));
        return settings.databaseServer() ? runOnServer(settings, options) : runOnDirectory(settings, options);
    } catch (const std::exception& e) {
        std::cerr << "keran-jobqueue: " << e.what() << "\n";
        return 1;
    }
}
