// The start of a program a test runs as a terminal of its own (a child process it may kill or
// run beside itself): the program folder given on its command line, dialogs that answer No to
// every question and write what they were shown to stderr, and the data module.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/dialogs/dialogs.h"
#include "platform/paths/paths.h"
#include "startup/base/udm.h"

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
    startup::Tdm::DataModuleCreate();
}

}  // namespace pdv::test
