// Cold start to first paint: the program (build/src/app/pdv) started with a clean environment
// (its own PDV_HOME in a new temporary folder, QT_QPA_PLATFORM=offscreen) until its first window
// has painted, beside a minimal Qt Widgets program that shows a window and ends at its first
// paint the same way (cold_start_window, built beside this bench). Both print "first paint" and
// end when PDV_EXIT_AFTER_FIRST_PAINT is set; the time runs from the start of the process to that
// line. The runs alternate, so a noisy moment weighs on both sides.
//
//   cold_start_bench [runs]      (default 15)

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#include "support/caminhos.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

struct Partida {
    double ms = -1;  // until it said "first paint"; negative when it ended without saying it
    double cpu = 0;  // the process's CPU time (user and system), to its end right after that line
};

// Starts the program in a new folder and waits for its first paint.
Partida partida(const char* programa) {
    char modelo[] = "/tmp/pdv-cold-XXXXXX";
    const char* pasta = mkdtemp(modelo);
    if (!pasta) return {};
    int tubo[2];
    if (pipe(tubo) != 0) return {};
    const std::string home = std::string("PDV_HOME=") + pasta;
    const std::string runtime = std::string("XDG_RUNTIME_DIR=") + pasta;
    const std::string path =
        std::string("PATH=") + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
    const std::string casa = std::string("HOME=") + (std::getenv("HOME") ? std::getenv("HOME") : pasta);
    const auto t0 = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(tubo[1], STDOUT_FILENO);
        close(tubo[0]);
        close(tubo[1]);
        if (chdir(pasta) != 0) _exit(127);
        char* const argv[] = {const_cast<char*>(programa), nullptr};
        char* const envp[] = {const_cast<char*>(home.c_str()),
                              const_cast<char*>(runtime.c_str()),
                              const_cast<char*>(path.c_str()),
                              const_cast<char*>(casa.c_str()),
                              const_cast<char*>("QT_QPA_PLATFORM=offscreen"),
                              const_cast<char*>("PDV_EXIT_AFTER_FIRST_PAINT=1"),
                              nullptr};
        execve(programa, argv, envp);
        _exit(127);
    }
    close(tubo[1]);
    std::string saida;
    double tempo = -1;
    char buf[256];
    for (ssize_t n; (n = read(tubo[0], buf, sizeof buf)) > 0;) {
        saida.append(buf, static_cast<std::size_t>(n));
        if (tempo < 0 && saida.find("first paint\n") != std::string::npos)
            tempo = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    }
    close(tubo[0]);
    int status = 0;
    rusage uso{};
    wait4(pid, &status, 0, &uso);
    std::error_code ec;
    fs::remove_all(pasta, ec);
    const auto msDe = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1000.0 + t.tv_usec / 1000.0;
    };
    return {tempo, msDe(uso.ru_utime) + msDe(uso.ru_stime)};
}

struct Figuras {
    double min, mediana, max;
};

Figuras figuras(std::vector<double> t) {
    std::sort(t.begin(), t.end());
    return {t.front(), t[t.size() / 2], t.back()};
}

}  // namespace

int main(int argc, char** argv) {
    const int execucoes = argc > 1 ? std::atoi(argv[1]) : 15;
    if (execucoes < 3) {
        std::fprintf(stderr, "uso: cold_start_bench [execucoes >= 3]\n");
        return 2;
    }
    // Once each before measuring: the libraries come into the page cache as after any earlier start.
    if (partida(::pdv::test::caminho::programa).ms < 0 ||
        partida(::pdv::test::caminho::janelaMinima).ms < 0) {
        std::fprintf(stderr, "a program ended without painting (%s, %s)\n", ::pdv::test::caminho::programa,
                     ::pdv::test::caminho::janelaMinima);
        return 1;
    }
    std::vector<double> nossos, referencia, nossosCpu, referenciaCpu;
    for (int i = 0; i < execucoes; ++i) {
        const Partida a = partida(::pdv::test::caminho::programa);
        const Partida b = partida(::pdv::test::caminho::janelaMinima);
        if (a.ms < 0 || b.ms < 0) {
            std::fprintf(stderr, "a program ended without painting\n");
            return 1;
        }
        nossos.push_back(a.ms);
        referencia.push_back(b.ms);
        nossosCpu.push_back(a.cpu);
        referenciaCpu.push_back(b.cpu);
    }
    const Figuras a = figuras(nossos), b = figuras(referencia);
    const Figuras ac = figuras(nossosCpu), bc = figuras(referenciaCpu);
    std::printf("%-22s %8s %8s %8s   (ms from the start of the process to the first paint, %d runs)\n", "",
                "min", "median", "max", execucoes);
    std::printf("%-22s %8.1f %8.1f %8.1f\n", "pdv", a.min, a.mediana, a.max);
    std::printf("%-22s %8.1f %8.1f %8.1f\n", "minimal Qt window", b.min, b.mediana, b.max);
    std::printf("%-22s %8.1f %8.1f %8.1f   (CPU time of the process, ms)\n", "pdv CPU", ac.min, ac.mediana,
                ac.max);
    std::printf("%-22s %8.1f %8.1f %8.1f\n", "minimal Qt window CPU", bc.min, bc.mediana, bc.max);
    std::printf(
        "%-22s %.2fx  (median %.1f ms against %.1f ms; min %.2fx, max %.2fx)  (goal: within 1.5x)%s\n",
        "cold start", a.mediana / b.mediana, a.mediana, b.mediana, a.min / b.min, a.max / b.max,
        a.mediana <= 1.5 * b.mediana ? "" : "  OVER");
    std::printf("%-22s %.2fx  (median %.1f ms against %.1f ms of CPU time; min %.2fx, max %.2fx)\n",
                "cold start, CPU", ac.mediana / bc.mediana, ac.mediana, bc.mediana, ac.min / bc.min,
                ac.max / bc.max);
    return 0;
}
