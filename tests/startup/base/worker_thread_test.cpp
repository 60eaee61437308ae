// The background job after login on a real SQLite file: however the job ends, its thread's
// database connections are closed before the one waiting for it goes on.
#include "startup/base/worker_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>

#include "platform/db/database.h"
#include "support/temp_home.h"

namespace {

namespace db = pdv::platform::db;
namespace startup = pdv::startup;

TEST(TrabalhoEmFundoTest, LiberaOsHandlesDoThreadComoQuerQueOTrabalhoTermine) {
    pdv::test::TempHome home;
    db::Database base(home / "fundo.db");
    struct Caso {
        const char* nome;
        std::function<void()> fim;
    };
    const Caso casos[] = {
        {"returns", [] {}},
        {"raises an exception", [] { throw std::runtime_error("tabela ilegível"); }},
        {"raises something else", [] { throw 42; }},
    };
    for (const Caso& caso : casos) {
        const int antes = db::openConnections();
        std::atomic<bool> abriu{false};
        startup::TrabalhoEmFundo fundo;
        fundo.Iniciar([&](const std::atomic<bool>*) {
            base.handle();
            abriu = db::openConnections() == antes + 1;
            caso.fim();
        });
        fundo.Parar();
        EXPECT_TRUE(abriu) << caso.nome;
        EXPECT_EQ(db::openConnections(), antes) << caso.nome;
    }
    // The failures are in the log; the job that returned left nothing there.
    const std::string log = home.read("log.txt");
    EXPECT_NE(log.find("Trabalho em fundo interrompido: tabela ilegível\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Trabalho em fundo interrompido: falha desconhecida\n"), std::string::npos) << log;
    int falhas = 0;
    for (auto at = log.find("interrompido"); at != std::string::npos; at = log.find("interrompido", at + 1))
        ++falhas;
    EXPECT_EQ(falhas, 2) << log;
}

}  // namespace
