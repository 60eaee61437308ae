// The terminal killed (SIGKILL) while it queues sales and uploads them, at moments it announces
// (kill_moments.h): after every kill each sale is whole in exactly one place (its local rows, the
// queue, or the back office), and after the last restart every sale reached the back office in
// queue order. An entry is sent twice only when the kill fell after the back office stored it and
// before the terminal deleted it (the upload protocol carries nothing that would let either side
// know).
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "startup/loja_local.h"
#include "support/backoffice/sample_back_office.h"
#include "support/backoffice/upload_routes.h"
#include "support/caminhos.h"
#include "support/kill_moments.h"
#include "support/temp_home.h"
#include "support/test_seed.h"
#include "support/wait.h"

extern char** environ;

using namespace pdv::startup;
using namespace pdv::test::loja;
using namespace std::chrono_literals;

namespace {

std::string marca(int i) {
    char texto[32];
    std::snprintf(texto, sizeof texto, "marca-%04d-fim", i);
    return texto;
}

int ocorrencias(const std::string& texto, const std::string& trecho) {
    int n = 0;
    for (std::size_t p = texto.find(trecho); p != std::string::npos; p = texto.find(trecho, p + 1))
        ++n;
    return n;
}

class FilaKillTest : public ::testing::Test {
  protected:
    static constexpr int kVendas = 40;
    static constexpr int kMortes = 12;
    // A run dies after one of its first kMarcas marks and up to kInstrucoes statements after it.
    static constexpr int kMarcas = 20;
    static constexpr int kInstrucoes = 40;

    void SetUp() override {
        backoffice_.start();
        escreverConf(home_.dir(), backoffice_.baseUrl());
        DataModuleCreate();
        pdv::test::SampleShop shop(pdv::test::sampleDataDir());
        carregarLoja(shop);
        token_ = backoffice_.state().addTerminal(1, "Caixa 1").token;
        for (int i = 0; i < kVendas; ++i)
            criarVenda(marca(i));
    }
    void TearDown() override {
        uploads().setAfterStore(nullptr);
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        Tdm::destroy();
        backoffice_.stop();
    }

    pdv::test::UploadStore& uploads() { return pdv::test::uploadStore(backoffice_.server()); }

    void iniciarFilho() {
        const std::string programa = ::pdv::test::caminho::filaFilho;
        const std::string pasta = home_.dir().string();
        char* argv[] = {const_cast<char*>(programa.c_str()), const_cast<char*>(pasta.c_str()),
                        const_cast<char*>(token_.c_str()), nullptr};
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, programa.c_str(), nullptr, nullptr, argv, environ), 0);
        pid_ = pid;
    }
    // Waits up to the limit; true (and the exit status) when the child ended by itself.
    bool aguardarFilho(std::chrono::milliseconds limite, int& status) {
        if (!pdv::test::waitUntil([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, limite))
            return false;
        pid_ = -1;
        return true;
    }
    void matarFilho() {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    // Each sale whole in exactly one place. The entry the back office stored last may also still
    // be queued (killed before its deletion): the one case the protocol cannot tell.
    void verificarLugares(const std::string& quando) {
        const std::vector<pdv::test::UploadedEntry> recebidas = uploads().entries();
        const std::vector<std::string> fila =
            pdv::test::rows(banco(), "select json from sincronizacao order by id");
        int emVoo = 0;
        for (int i = 0; i < kVendas; ++i) {
            const std::string chave = "\"obs\":\"" + marca(i) + "\"";
            const int64_t locais = contar("vendas", "obs = ?", {marca(i)});
            int64_t linhas = 0;
            if (locais == 1)
                linhas = linhasLocais(
                    std::stoll(valor("select hibrido_id from vendas where obs = ?", {marca(i)})));
            int naFila = 0, noBackoffice = 0;
            for (const auto& t : fila)
                naFila += ocorrencias(t, chave) > 0;
            for (const auto& e : recebidas)
                noBackoffice += ocorrencias(e.body, chave) > 0;
            SCOPED_TRACE(quando + " " + marca(i));
            ASSERT_LE(locais, 1);
            if (locais == 1) {
                EXPECT_EQ(linhas, kLinhasPorVenda);
                EXPECT_EQ(naFila + noBackoffice, 0);
                continue;
            }
            ASSERT_LE(naFila, 1);
            ASSERT_GE(naFila + noBackoffice, 1) << "sale lost";
            if (naFila == 1 && noBackoffice > 0) {
                ++emVoo;
                ASSERT_FALSE(recebidas.empty());
                EXPECT_GT(ocorrencias(recebidas.back().body, chave), 0)
                    << "only the last stored entry may be in both";
            }
        }
        EXPECT_LE(emVoo, 1);
    }

    // Arrivals in queue order; an arrival repeats only as the first one after a kill, repeating
    // the last one before it.
    void verificarChegadas(const std::vector<std::size_t>& fronteiras) {
        const auto recebidas = uploads().entries();
        std::map<std::string, std::size_t> primeira;
        int proxima = 0;
        for (std::size_t i = 0; i < recebidas.size(); ++i) {
            int qual = -1;
            for (int v = 0; v < kVendas; ++v) {
                if (ocorrencias(recebidas[i].body, "\"obs\":\"" + marca(v) + "\"") > 0) qual = v;
            }
            ASSERT_GE(qual, 0);
            if (qual == proxima) {
                ++proxima;
                continue;
            }
            // A repeat: the previous sale again, right after a kill that came right after it.
            ASSERT_EQ(qual, proxima - 1) << "arrival " << i << " out of order";
            bool depoisDeMorte = false;
            for (std::size_t f : fronteiras)
                depoisDeMorte = depoisDeMorte || (f == i && i > 0);
            EXPECT_TRUE(depoisDeMorte) << "arrival " << i << " sent twice without a kill in between";
        }
        EXPECT_EQ(proxima, kVendas);
    }

    pdv::test::TempHome home_;
    pdv::test::SampleBackOffice backoffice_;
    std::string token_;
    std::atomic<pid_t> pid_{-1};
};

TEST_F(FilaKillTest, MortoEmMomentosMarcadosNadaSePerdeNemSeDuplicaForaDaJanela) {
    const unsigned semente = pdv::test::testSeed();
    SCOPED_TRACE("semente " + std::to_string(semente));
    // A run marks each commit (a sale queued, an entry deleted) and each entry the back office
    // stored before it answers.
    pdv::test::Mortes mortes(semente, {kMarcas, kInstrucoes});
    uploads().setAfterStore(
        [&mortes](const pdv::test::UploadedEntry& e) { mortes.marca("retaguarda upload " + e.kind); });
    const std::vector<std::string> filho = {::pdv::test::caminho::filaFilho, home_.dir().string(), token_};

    std::vector<std::size_t> fronteiras;  // uploads stored when each kill happened
    for (int morte = 1; morte <= kMortes; ++morte) {
        const pdv::test::Mortes::Fim fim = mortes.rodar(filho);
        ASSERT_TRUE(fim.morto) << fim.momento << ", status " << fim.status;
        ASSERT_FALSE(fim.calado) << fim.momento;
        fronteiras.push_back(uploads().size());
        verificarLugares(fim.momento);
        if (HasFailure()) return;
    }
    // The kills fell inside the work: at the commits that queue a sale and that delete a sent
    // entry, at the back office's storing, and mostly between the child's start and end.
    EXPECT_EQ(mortes.faltasNoAlcance({"vendas", "sincronizacao"}, {"retaguarda upload venda"}), "");
    uploads().setAfterStore(nullptr);
    ASSERT_EQ(pdv::test::Mortes::rodarSemMortes(filho), 0);
    EXPECT_EQ(contar("vendas"), 0);
    EXPECT_EQ(contar("sincronizacao"), 0);
    verificarLugares("no fim");
    verificarChegadas(fronteiras);
}

TEST_F(FilaKillTest, MortoDepoisDoAceiteEAntesDaExclusaoReenviaAEntrada) {
    // The back office kills the terminal right after it stored the third entry, before it answers.
    std::vector<std::size_t> fronteiras;
    uploads().setAfterStore([this](const pdv::test::UploadedEntry& e) {
        if (e.number == 3) {
            kill(pid_.load(), SIGKILL);
        }
    });
    iniciarFilho();
    int status = 0;
    ASSERT_TRUE(aguardarFilho(60s, status));
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    uploads().setAfterStore(nullptr);
    fronteiras.push_back(uploads().size());
    ASSERT_EQ(fronteiras.back(), 3u);
    verificarLugares("morto no aceite");
    // The third sale is both at the back office and still queued.
    EXPECT_GT(ocorrencias(valor("select json from sincronizacao order by id limit 1"),
                          "\"obs\":\"" + marca(2) + "\""),
              0);

    iniciarFilho();
    ASSERT_TRUE(aguardarFilho(120s, status));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(contar("sincronizacao"), 0);
    const auto recebidas = uploads().entries();
    ASSERT_EQ(recebidas.size(), static_cast<std::size_t>(kVendas) + 1);
    EXPECT_EQ(recebidas[3].body, recebidas[2].body);
    verificarChegadas(fronteiras);
}

}  // namespace
