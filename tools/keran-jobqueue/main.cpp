// keran-jobqueue --config FILE [--minute-seconds N] [--poll-seconds N]
//
// Runs the job queue of the configured database until SIGTERM or SIGINT: about once
// a second every due, unbroken job runs in a session of its owner. One line per run
// goes to standard output. A lock file in the database directory keeps a second
// runner of the same database out. A job that is running when the signal arrives
// finishes before the runner exits.
//
// --minute-seconds N  length in seconds of the minute that failure back-off counts
//                     in (default 60: retries after 1, 2, 4 ... minutes); tests use
//                     a small value to see a job break quickly.
// --poll-seconds N    how often the queue is read (default 1).
#include "engine/jobs/queue.h"
#include "engine/jobs/trusted.h"
#include "engine/kdb.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <string>

namespace {

std::atomic<bool> stopRequested{false};

void onSignal(int) { stopRequested = true; }

std::string trim(const std::string& s) {
    auto a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return {};
    auto b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

// The INI configuration; refused when users other than its owner may read it.
std::map<std::string, std::map<std::string, std::string>> readConfig(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) throw std::runtime_error("cannot read the configuration " + path);
    if (st.st_mode & (S_IRGRP | S_IROTH | S_IWGRP | S_IWOTH))
        throw std::runtime_error("the configuration " + path + " may be read by other users; make it mode 0600");
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read the configuration " + path);
    std::map<std::string, std::map<std::string, std::string>> out;
    std::string section, line;
    while (std::getline(in, line)) {
        line = trim(line);
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line.front() == '[' && line.back() == ']') {
            section = trim(line.substr(1, line.size() - 2));
            continue;
        }
        auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        out[section][trim(line.substr(0, eq))] = trim(line.substr(eq + 1));
    }
    return out;
}

int usage() {
    std::cerr << "usage: keran-jobqueue --config FILE [--minute-seconds N] [--poll-seconds N]\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::string configPath;
    if (const char* env = std::getenv("KERAN_CONFIG")) configPath = env;
    kdb::jobs::QueueOptions options;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw std::invalid_argument(a);
            return argv[++i];
        };
        try {
            if (a == "--config") configPath = value();
            else if (a == "--minute-seconds") options.minuteSeconds = std::stod(value());
            else if (a == "--poll-seconds") options.pollSeconds = std::stod(value());
            else return usage();
        } catch (const std::exception&) {
            return usage();
        }
    }
    if (configPath.empty() || options.minuteSeconds <= 0 || options.pollSeconds <= 0) return usage();

    try {
        auto config = readConfig(configPath);
        std::string dir = config["database"]["path"];
        if (dir.empty()) throw std::runtime_error("the configuration has no [database] path");

        // One runner per database.
        std::string lockPath = dir + "/jobqueue.lock";
        int lock = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (lock < 0) throw std::runtime_error("cannot open " + lockPath);
        if (flock(lock, LOCK_EX | LOCK_NB) != 0) {
            std::cerr << "keran-jobqueue: another job queue is running on " << dir << "\n";
            return 1;
        }

        std::signal(SIGTERM, onSignal);
        std::signal(SIGINT, onSignal);

        // Opening the database once checks that it is one.
        kdb::Database::open(dir);
        auto connect = [&](const std::string& user) { return kdb::jobs::signInTrusted(dir, user); };
        auto log = [](const std::string& line) {
            std::cout << line << std::endl;
        };
        kdb::jobs::JobQueue queue(connect, log, options);
        queue.recover();
        std::cout << "keran-jobqueue: running the job queue of " << dir << std::endl;
        queue.run(stopRequested);
        std::cout << "keran-jobqueue: stopped" << std::endl;
        close(lock);
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "keran-jobqueue: " << e.what() << "\n";
        return 1;
    }
}
