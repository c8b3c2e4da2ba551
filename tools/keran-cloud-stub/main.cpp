// keran-cloud-stub --port N [--config FILE]
//
// The cloud API stand-in on 127.0.0.1 for the demo and the tests. It accepts the Basic
// credentials of the configuration's [cloud] section (user, password) and runs until
// SIGTERM or SIGINT. Port 0 picks a free port; the port in use is printed on start.
#include "platform/config/config.h"
#include "tools/keran-cloud-stub/cloud_stub.h"

#include <csignal>
#include <cstring>
#include <iostream>
#include <optional>
#include <pthread.h>
#include <string>

namespace {

int usage() {
    std::cerr << "usage: keran-cloud-stub --port N [--config FILE]\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::string configOption;
    long port = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc)
            return usage();
        if (a == "--config") {
            configOption = argv[++i];
        } else if (a == "--port") {
            char* end = nullptr;
            port = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || port < 0 || port > 65535)
                return usage();
        } else {
            return usage();
        }
    }
    if (port < 0)
        return usage();

    try {
        const auto config = config::Config::load(config::Config::locate(
            configOption.empty() ? std::nullopt : std::optional<std::string>(configOption)));
        cloudstub::Server::Options options;
        options.user = config.value("cloud", "user");
        options.password = config.value("cloud", "password");
        options.port = static_cast<int>(port);
        if (options.user.empty() || options.password.empty())
            throw std::runtime_error("the configuration has no [cloud] user and password");

        // Signals are taken by this thread only; the server's threads never see them.
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGINT);
        sigaddset(&set, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &set, nullptr);

        cloudstub::Server server(options);
        server.start();
        std::cout << "keran-cloud-stub: listening on 127.0.0.1:" << server.port() << std::endl;
        int sig = 0;
        sigwait(&set, &sig);
        server.stop();
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "keran-cloud-stub: " << e.what() << "\n";
        return 1;
    }
}
