// The first import of a big shop, the whole way: the back office's gzip reply, script.db, the
// data-only authorizer and the apply, beside the sqlite3 program running the same uncompressed
// script (in one transaction) into an empty database with the same tables and indexes (the
// product search's index aside, see below).
//
//   first_import_bench [products]        (default 1,000,000)
//
// The import runs in a child process so its peak memory is its own.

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
#include <vector>

#include <zlib.h>

#include "platform/paths/paths.h"
#include "startup/backoffice/backoffice.h"
#include "startup/backoffice/model_login.h"
#include "startup/base/udm.h"
#include "startup/database/quv_conexao.h"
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
    Tdm::DataModuleCreate();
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
    const auto t0 = Clock::now();
    sinc.BaixarCargaInicial();
    const auto t1 = Clock::now();
    std::printf("%.3f\n", segundos(t0, t1));
    return sinc.Sucesso() ? 0 : 1;
}

// Runs a program and waits; returns its exit status and peak resident memory (KiB).
std::pair<int, long> executar(const std::vector<std::string>& argv, const fs::path& saida,
                              const fs::path& entrada = {}) {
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
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, uso.ru_maxrss};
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
    if (argc == 4 && std::string(argv[1]) == "--cliente") return cliente(argv[2], argv[3]);

    const long long produtos = argc > 1 ? std::atoll(argv[1]) : 1000000;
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

    pdv::test::SampleBackOffice backoffice;
    backoffice.state().firstImportFromGzipFile(gz);
    backoffice.start();

    // Ours: the whole path in a child process.
    const fs::path home = pasta / "terminal";
    fs::remove_all(home);
    fs::create_directories(home);
    const fs::path tempo = pasta / "tempo.txt";
    auto [rc, picoKb] = executar({"/proc/self/exe", "--cliente", backoffice.baseUrl(), home.string()}, tempo);
    backoffice.stop();
    if (rc != 0) {
        std::fprintf(stderr, "the first import failed (%d)\n", rc);
        return 1;
    }
    const double nosso = std::stod(lerTudo(tempo));

    // Reference: sqlite3 runs the same uncompressed script into an empty database that has the
    // same tables and indexes.
    const fs::path esquema = pasta / "schema.sql";
    executar({"/usr/bin/sqlite3", (home / "tabela" / "quv.db").string(), ".schema"}, esquema);
    std::string ddl;
    {
        std::ifstream in(esquema);
        std::string linha;
        while (std::getline(in, linha)) {
            // The product search's index is left out: the import makes it empty and the data
            // download thread fills it after the login, so the reference pays for neither.
            if (linha.find("sqlite_sequence") == std::string::npos &&
                linha.find("produtos_busca") == std::string::npos &&
                linha.find("idx_produtos_descricao") == std::string::npos)
                ddl += linha + "\n";
        }
    }
    const fs::path ref = pasta / "referencia.db";
    fs::remove(ref);
    std::ofstream(pasta / "ddl.sql") << ddl;
    executar({"/usr/bin/sqlite3", ref.string()}, "/dev/null", pasta / "ddl.sql");
    std::ofstream(pasta / "run.sql") << "BEGIN;\n.read " << script.string() << "\nCOMMIT;\n";
    const auto r0 = Clock::now();
    auto [rrc, refKb] = executar({"/usr/bin/sqlite3", ref.string()}, "/dev/null", pasta / "run.sql");
    const auto r1 = Clock::now();
    const double referencia = segundos(r0, r1);

    std::printf("\nfirst import of %lld products\n", produtos);
    std::printf("ours (download, gunzip, wipe, structure, apply, confirm): %.2f s\n", nosso);
    std::printf("sqlite3 running the uncompressed script:                   %.2f s%s\n", referencia,
                rrc == 0 ? "" : " (sqlite3 reported an error)");
    std::printf("ratio ours / sqlite3:  %.2fx  (goal <= 1.3x)\n", nosso / referencia);
    std::printf("peak memory of the import process: %.1f MB  (goal < 200 MB; sqlite3 %.1f MB)\n",
                picoKb / 1024.0, refKb / 1024.0);
    fs::remove_all(home);
    fs::remove(ref);
    return 0;
}
