// The sample shop grown with generated products, imported into a terminal's database the way the
// first import does (script.db through the data-only authorizer), for the benchmarks that need a
// large catalogue.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>

#include "raw_sqlite.h"
#include "startup/database/estrutura.h"
#include "startup/database/quv_conexao.h"
#include "startup/database/tabelas_terminal.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "support/backoffice/sample_back_office.h"
#include "support/shop/sample_shop.h"
#include "support/temp_home.h"

namespace pdv::bench {

// Creates the data module and the session in home, the shop's structure, writes the script with
// produtos generated products and imports it. Returns when the import began (writing the script
// is not counted); nothing, after printing why, when a step failed.
inline std::optional<std::chrono::steady_clock::time_point> importGeneratedCatalogue(
    const test::TempHome& home, int64_t produtos) {
    startup::DataModuleCreate();
    startup::createSession();
    { startup::TConexao c; }
    {
        test::SampleShop shop(test::sampleDataDir());
        if (!startup::AplicarEstrutura(shop.ddl()).ok) {
            std::fprintf(stderr, "structure failed\n");
            return std::nullopt;
        }
        std::ofstream script(home / "script.db", std::ios::binary);
        test::ScriptOptions opcoes;
        opcoes.extraProducts = produtos;
        shop.writeScript(script, opcoes);
    }
    exec("insert into quv_pdv (token_remoto, first_sinc) values ('bench', 'false')");
    const auto inicio = std::chrono::steady_clock::now();
    startup::TConexao c;
    if (!c.ImportarScript()) {
        std::fprintf(stderr, "import failed: %s\n", home.read("importacao.txt").c_str());
        return std::nullopt;
    }
    return inicio;
}

}  // namespace pdv::bench
