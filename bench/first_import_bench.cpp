// The first import of a big shop, the whole way: the back office's gzip reply, script.db, the
// data-only authorizer and the apply, beside two references run by the sqlite3 program on the
// same uncompressed script (in one transaction) into an empty database with the same tables (the
// product search's index aside, see below):
//  - "indexes after": the tables without their indexes, the script, then every index created
//    after the data, in the same transaction, with the journal (WAL) and synchronous setting the
//    import's connection used;
//  - "sqlite3 shell": the tables with their indexes in place while the rows go in, with the
//    program's own defaults (rollback journal, synchronous=FULL).
//
//   first_import_bench [products] [runs]        (default 1,000,000 products, 3 runs)
//
// Every run measures the three side by side; the figures of each run are printed, then the
// min/median/max of each and the ratio of the medians. The import runs in a child process so its
// peak memory is its own.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include <sqlite3.h>
#include <zlib.h>

#include "platform/paths/paths.h"
#include "startup/backoffice/backoffice.h"
#include "startup/backoffice/model_login.h"
#include "startup/base/memory.h"
#include "startup/database/quv_conexao.h"
#include "startup/database/tabelas_terminal.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "startup/sync/sincFirst.h"
#include "support/backoffice/sample_back_office.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double segundos(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// The client side, in its own process: registers a terminal and runs the first import.
int cliente(const std::string& url, const fs::path& home) {
    using namespace pdv::startup;
    pdv::platform::paths::setApplicationFolder(home);
    pdv::platform::paths::setWorkingFolder(home);
    std::ofstream(home / "conf.ini") << "[backoffice]\napi_producao=" << url << "\npdv=" << url << "\n";
    DataModuleCreate();
    createSession();
    TClassLogin login;
    login.Apelido = "bench";
    login.Email = "operador@loja.exemplo";
    login.Senha = "1234";
    login.Registrar();
    if (login.TokenRemoto.empty()) {
        std::fprintf(stderr, "registration failed\n");
        return 1;
    }
    TSincFirst sinc(login.TokenRemoto,
                    [](const std::string& linha) { std::fprintf(stderr, "  %s\n", linha.c_str()); });
    sinc.setPauses(false);
    // On a thread of its own, as the program runs it: with that thread's connection (its
    // synchronous setting and page cache), not the main thread's.
    double tempo = 0;
    int sincrono = 2;
    std::thread([&] {
        const auto t0 = Clock::now();
        sinc.BaixarCargaInicial();
        tempo = segundos(t0, Clock::now());
        // The reference takes the synchronous setting the import ran with (0 off, 1 normal, 2 full).
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(banco().handle(), "pragma synchronous", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            sincrono = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
        banco().closeThisThread();
    }).join();
    std::printf("%.3f %d\n", tempo, sincrono);
    return sinc.Sucesso() ? 0 : 1;
}

// What a program that ran took: its exit status, peak resident memory (KiB) and processor time
// (user and system, seconds); the rest of its time it waited, mostly for the disk.
struct Execucao {
    int rc = -1;
    long picoKb = 0;
    double cpu = 0;
};

// Runs a program and waits.
Execucao executar(const std::vector<std::string>& argv, const fs::path& saida, const fs::path& entrada = {}) {
    std::fflush(stdout);  // the child would print what is still buffered again
    pid_t pid = fork();
    if (pid == 0) {
        if (!saida.empty()) {
            if (!std::freopen(saida.c_str(), "w", stdout)) _exit(127);
        }
        if (!entrada.empty()) {
            if (!std::freopen(entrada.c_str(), "r", stdin)) _exit(127);
        }
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    rusage uso{};
    wait4(pid, &status, 0, &uso);
    auto emSegundos = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, uso.ru_maxrss,
            emSegundos(uso.ru_utime) + emSegundos(uso.ru_stime)};
}

std::string lerTudo(const fs::path& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A digest of the sample shop's files: the generated script is kept for the next run only while
// the sample it was written from is the same (a changed table would make a kept script fail).
std::string digestOfSample(const fs::path& pasta) {
    std::vector<fs::path> arquivos;
    for (const auto& e : fs::recursive_directory_iterator(pasta))
        if (e.is_regular_file()) arquivos.push_back(e.path());
    std::sort(arquivos.begin(), arquivos.end());
    unsigned long long h = 1469598103934665603ULL;  // FNV-1a
    auto mistura = [&](const std::string& bytes) {
        for (unsigned char c : bytes) {
            h ^= c;
            h *= 1099511628211ULL;
        }
    };
    for (const fs::path& a : arquivos) {
        mistura(fs::relative(a, pasta).generic_string());
        std::ifstream in(a, std::ios::binary);
        mistura(std::string(std::istreambuf_iterator<char>(in), {}));
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", h);
    return hex;
}

}  // namespace

int main(int argc, char** argv) {
    pdv::startup::keepFreedMemory();  // as the program's main does
    if (argc == 4 && std::string(argv[1]) == "--cliente") return cliente(argv[2], argv[3]);

    const long long produtos = argc > 1 ? std::atoll(argv[1]) : 1000000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const fs::path pasta = fs::temp_directory_path() / ("pdv-bench-carga-" + std::to_string(produtos) + "-" +
                                                        digestOfSample(pdv::test::sampleDataDir()));
    fs::create_directories(pasta);
    const fs::path script = pasta / "script.sql";
    const fs::path gz = pasta / "script.sql.gz";

    pdv::test::SampleShop loja(pdv::test::sampleDataDir());
    if (!fs::exists(gz)) {
        std::printf("writing the script of %lld generated products...\n", produtos);
        {
            std::ofstream out(script, std::ios::binary);
            pdv::test::ScriptOptions op;
            op.extraProducts = produtos;
            loja.writeScript(out, op);
        }
        gzFile z = gzopen(gz.c_str(), "wb1");
        std::ifstream in(script, std::ios::binary);
        std::vector<char> buf(1 << 20);
        while (in) {
            in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
            if (in.gcount() > 0) gzwrite(z, buf.data(), static_cast<unsigned>(in.gcount()));
        }
        gzclose(z);
    }
    std::printf("script: %.1f MB, gzip: %.1f MB\n", static_cast<double>(fs::file_size(script)) / 1e6,
                static_cast<double>(fs::file_size(gz)) / 1e6);

    // The references' structure: the schema the import makes, read once from a first import.
    const fs::path home = pasta / "terminal";
    const fs::path tempo = pasta / "tempo.txt";
    const fs::path ref = pasta / "referencia.db";
    auto importar = [&](double& segundosNosso, int& sincrono, long& picoKb, double& cpu) {
        fs::remove_all(home);
        fs::create_directories(home);
        pdv::test::SampleBackOffice backoffice;
        backoffice.state().firstImportFromGzipFile(gz);
        backoffice.start();
        const Execucao e =
            executar({"/proc/self/exe", "--cliente", backoffice.baseUrl(), home.string()}, tempo);
        backoffice.stop();
        const int rc = e.rc;
        if (rc != 0 || std::sscanf(lerTudo(tempo).c_str(), "%lf %d", &segundosNosso, &sincrono) != 2) {
            std::fprintf(stderr, "the first import failed (%d)\n", rc);
            return false;
        }
        picoKb = e.picoKb;
        cpu = e.cpu;
        return true;
    };
    auto referencia = [&](const std::string& ddl, const std::string& comandos, long& picoKb, double& cpu) {
        fs::remove(ref);
        fs::remove(pasta / "referencia.db-wal");
        fs::remove(pasta / "referencia.db-shm");
        std::ofstream(pasta / "ddl.sql") << ddl;
        executar({"/usr/bin/sqlite3", ref.string()}, "/dev/null", pasta / "ddl.sql");
        std::ofstream(pasta / "run.sql") << comandos;
        const auto r0 = Clock::now();
        const Execucao e =
            executar({"/usr/bin/sqlite3", "-bail", ref.string()}, "/dev/null", pasta / "run.sql");
        const auto r1 = Clock::now();
        if (e.rc != 0) std::fprintf(stderr, "sqlite3 reported an error\n");
        picoKb = std::max(picoKb, e.picoKb);
        cpu = e.cpu;
        return segundos(r0, r1);
    };

    std::vector<double> nossos, aposDados, shell;
    long picoKb = 0, refKb = 0;
    std::string tabelas, indices, todos;
    for (int run = 0; run < runs; ++run) {
        double nosso = 0;
        int sincrono = 2;
        long pico = 0;
        double cpuNosso = 0, cpuApos = 0, cpuShell = 0;
        if (!importar(nosso, sincrono, pico, cpuNosso)) return 1;
        picoKb = std::max(picoKb, pico);
        nossos.push_back(nosso);
        if (run == 0) {
            const fs::path esquema = pasta / "schema.sql";
            executar({"/usr/bin/sqlite3", (home / "tabela" / "quv.db").string(), ".schema"}, esquema);
            std::ifstream in(esquema);
            std::string linha;
            while (std::getline(in, linha)) {
                // The product search's index is left out: the import makes it empty and the data
                // download thread fills it after the login, so the references pay for neither.
                if (linha.find("sqlite_sequence") != std::string::npos ||
                    linha.find("produtos_busca") != std::string::npos ||
                    linha.find("idx_produtos_descricao") != std::string::npos)
                    continue;
                (linha.rfind("CREATE INDEX", 0) == 0 || linha.rfind("CREATE UNIQUE INDEX", 0) == 0
                     ? indices
                     : tabelas) += linha + "\n";
                todos += linha + "\n";
            }
        }
        static const char* kSincrono[] = {"OFF", "NORMAL", "FULL", "EXTRA"};
        aposDados.push_back(referencia(tabelas,
                                       std::string("PRAGMA journal_mode=WAL;\nPRAGMA synchronous=") +
                                           kSincrono[std::clamp(sincrono, 0, 3)] + ";\nBEGIN;\n.read " +
                                           script.string() + "\n" + indices + "COMMIT;\n",
                                       refKb, cpuApos));
        shell.push_back(
            referencia(todos, "BEGIN;\n.read " + script.string() + "\nCOMMIT;\n", refKb, cpuShell));
        std::printf(
            "  run %d: ours %.2f s (synchronous=%s), indexes after %.2f s, sqlite3 shell %.2f s;"
            " processor time (the whole process): %.2f, %.2f, %.2f s\n",
            run + 1, nosso, kSincrono[std::clamp(sincrono, 0, 3)], aposDados.back(), shell.back(), cpuNosso,
            cpuApos, cpuShell);
    }

    auto resumo = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        char texto[96];
        std::snprintf(texto, sizeof texto, "%.2f/%.2f/%.2f s", v.front(), v[v.size() / 2], v.back());
        return std::make_pair(v[v.size() / 2], std::string(texto));
    };
    const auto [nosso, textoNosso] = resumo(nossos);
    const auto [apos, textoApos] = resumo(aposDados);
    const auto [sh, textoShell] = resumo(shell);
    std::printf("\nfirst import of %lld products, %d runs (min/median/max)\n", produtos, runs);
    std::printf("ours (download, gunzip, wipe, structure, apply, confirm): %s\n", textoNosso.c_str());
    std::printf("sqlite3, same journal and sync, every index after the data:  %s\n", textoApos.c_str());
    std::printf("sqlite3 shell, indexes in place, its own defaults:          %s\n", textoShell.c_str());
    std::printf(
        "first import vs indexes after  %.2fx  (medians, ours %.2f s, reference %.2f s)  (goal <= 1.2x)\n",
        nosso / apos, nosso, apos);
    std::printf(
        "first import vs sqlite3 shell  %.2fx  (medians, ours %.2f s, reference %.2f s)  (goal <= 1.3x)\n",
        nosso / sh, nosso, sh);
    std::printf("peak memory of the import process: %.1f MB  (goal < 200 MB; sqlite3 %.1f MB)\n",
                picoKb / 1024.0, refKb / 1024.0);
    fs::remove_all(home);
    fs::remove(ref);
    return 0;
}
