// The start of a program a test runs as a terminal of its own (a child process it may kill or
// run beside itself): the program folder given on its command line, dialogs that answer No to
// every question and write what they were shown to stderr, and the data module; for the kill
// tests' children, the command line read and the operator's session held for the whole run.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/dialogs/dialogs.h"
#include "platform/paths/paths.h"
#include "startup/database/tabelas_terminal.h"
#include "startup/loja_local.h"

namespace pdv::test {

class SemPerguntas : public platform::dialogs::DialogService {
  public:
    void message(platform::dialogs::Icon, const std::string&, const std::string& text) override {
        std::fprintf(stderr, "mensagem: %s\n", text.c_str());
    }
    bool question(platform::dialogs::Icon, const std::string&, const std::string& text, bool) override {
        std::fprintf(stderr, "pergunta: %s\n", text.c_str());
        return false;
    }
    std::optional<std::string> input(const std::string&, const std::string& text, const std::string&,
                                     bool) override {
        std::fprintf(stderr, "entrada: %s\n", text.c_str());
        return std::nullopt;
    }
};

inline void abrirPastaDoTerminal(const std::filesystem::path& pasta) {
    platform::paths::setApplicationFolder(pasta);
    platform::paths::setWorkingFolder(pasta);
    platform::dialogs::install(std::make_shared<SemPerguntas>());
    startup::DataModuleCreate();
}

// A kill test's child's command line: "<pasta do terminal> <token>", and a mode after them when
// the child takes one.
struct LinhaDoFilho {
    std::filesystem::path pasta;
    std::string token;
    std::string modo;
};

// The command line read; a line short of a word is said on stderr with its usage ("uso: ..."; modos:
// the modes' words, as "fechar|resolver", or null for a child without one) and gives nothing.
inline std::optional<LinhaDoFilho> lerLinhaDoFilho(int argc, char** argv, const char* modos = nullptr) {
    if (argc < (modos ? 4 : 3)) {
        std::fprintf(stderr, "uso: %s <pasta do terminal> <token>%s%s\n", argv[0], modos ? " " : "",
                     modos ? modos : "");
        return std::nullopt;
    }
    return LinhaDoFilho{argv[1], argv[2], modos ? argv[3] : ""};
}

// The child's terminal for its whole run: its folder opened (abrirPastaDoTerminal) and the sample
// operator's session at the terminal of that token; both closed when it goes.
class TerminalDoFilho {
  public:
    explicit TerminalDoFilho(const LinhaDoFilho& linha) {
        abrirPastaDoTerminal(linha.pasta);
        loja::abrirSessao(linha.token);
    }
    ~TerminalDoFilho() {
        startup::releaseSession();
        startup::Tdm::destroy();
    }
    TerminalDoFilho(const TerminalDoFilho&) = delete;
    TerminalDoFilho& operator=(const TerminalDoFilho&) = delete;
};

}  // namespace pdv::test
