// pdv_backoffice: runs the sample back office until SIGINT or SIGTERM.
//
//   pdv_backoffice [--port N] [--data DIR]
#include <pthread.h>
#include <signal.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>

#include "support/backoffice/sample_back_office.h"

namespace {

int usage(int code) {
    (code == 0 ? std::cout : std::cerr)
        << "usage: pdv_backoffice [--port N] [--data DIR]\n"
        << "  --port N   port on 127.0.0.1 (default: a free one)\n"
        << "  --data DIR sample data folder (default: " << pdv::test::sampleDataDir().string() << ")\n";
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    int port = 0;
    std::filesystem::path dataDir = pdv::test::sampleDataDir();
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") return usage(0);
        if ((arg == "--port" || arg == "--data") && i + 1 < argc) {
            std::string value = argv[++i];
            if (arg == "--data") {
                dataDir = value;
                continue;
            }
            char* end = nullptr;
            long p = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || p < 0 || p > 65535) {
                std::cerr << "pdv_backoffice: invalid port: " << value << "\n";
                return usage(2);
            }
            port = static_cast<int>(p);
            continue;
        }
        std::cerr << "pdv_backoffice: unexpected argument: " << arg << "\n";
        return usage(2);
    }

    // Block the stop signals before any thread starts, so that only sigwait() below takes them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    try {
        pdv::test::SampleBackOffice backOffice(dataDir);
        backOffice.start(port);
        std::cout << "listening on " << backOffice.baseUrl() << std::endl;
        int signal = 0;
        sigwait(&stopSignals, &signal);
        backOffice.stop();
    } catch (const std::exception& e) {
        std::cerr << "pdv_backoffice: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
