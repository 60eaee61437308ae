// The log of a repeated failure: passes that fail, or not, with the lines they log, and what ends
// up in the log files.
#include "startup/sync/repeated_failure_log.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "startup/base/rotinas.h"
#include "support/temp_home.h"

using namespace pdv::startup;

namespace {

// One GravarLog call of a case: the message and the log it is written to.
struct Linha {
    std::string nome;  // the log ("" is log.txt)
    std::string mensagem;
};

// A pass run vezes times in a row. Falha and Sucesso passes are wrapped in beginPass/endPass, with
// endPass told whether the pass failed. ForaDePasse lines are written with no pass open.
struct Passe {
    enum Tipo { Falha, Sucesso, ForaDePasse };
    Tipo tipo;
    std::vector<Linha> linhas;
    int vezes = 1;
};

// One parametrised case. The test also requires that the number of .txt files equals
// esperado.size(), so a log this map leaves out must not be created at all.
struct Caso {
    const char* nome;
    std::vector<Passe> passes;
    bool parar;                                                // the thread ends after the passes
    std::map<std::string, std::vector<std::string>> esperado;  // log -> its messages
};

// Lets gtest print a parameter by its case name instead of dumping its bytes.
void PrintTo(const Caso& c, std::ostream* os) {
    *os << c.nome;
}

// The end line of a run of a single failure has its own wording, so fim(1) never appears in the
// expectations; UmaSoFalha expects kFim1.
const std::string kFim1 = "Falha encerrada após 1 ocorrência";
std::string fim(int n) {
    return "Falha encerrada após " + std::to_string(n) + " ocorrências seguidas";
}

// A and C go to log_t, the log the RepeatedFailureLog below is built for; B and B2 go to log.txt.
// B and B2 differ only in the milliseconds. TemposDoTransporteNaoDiferenciam expects them to count
// as one failure (B once, then fim(2)), while the HTTP codes in OutrosNumerosDiferenciam start a
// new run.
const Linha A{"log_t", "Falha:Falha ao enviar"};
const Linha B{"", "Error Request : Failed to connect to 127.0.0.1 port 9 after 0 ms: Couldn't connect"};
const Linha B2{"", "Error Request : Failed to connect to 127.0.0.1 port 9 after 13 ms: Couldn't connect"};
const Linha C{"log_t", "Falha:Falha Critica API: "};
const Linha X{"log_t", "fora de um passe"};

// Read each entry as passes, then the expected messages per log. In LinhaForaDeUmPasseNaoEContida,
// X is written between passes and appears at once. It does not break the run: A's count goes on to
// fim(3).
const Caso kCasos[] = {
    {"MesmaFalhaRepetidaEDepoisSucesso",
     {{Passe::Falha, {A, B}, 5}, {Passe::Sucesso, {}}},
     false,
     {{"log_t", {A.mensagem, fim(5)}}, {"", {B.mensagem, fim(5)}}}},
    {"UmaSoFalha", {{Passe::Falha, {A}}, {Passe::Sucesso, {}}}, false, {{"log_t", {A.mensagem, kFim1}}}},
    {"TemposDoTransporteNaoDiferenciam",
     {{Passe::Falha, {B}}, {Passe::Falha, {B2}}, {Passe::Sucesso, {}}},
     false,
     {{"", {B.mensagem, fim(2)}}}},
    {"OutrosNumerosDiferenciam",
     {{Passe::Falha, {{"log_t", "retorno: HTTP 500"}}}, {Passe::Falha, {{"log_t", "retorno: HTTP 503"}}}},
     false,
     {{"log_t", {"retorno: HTTP 500", kFim1, "retorno: HTTP 503"}}}},
    {"OutraFalhaEncerraAAnterior",
     {{Passe::Falha, {A}, 3}, {Passe::Falha, {C}, 2}, {Passe::Sucesso, {}}},
     false,
     {{"log_t", {A.mensagem, fim(3), C.mensagem, fim(2)}}}},
    {"PassesSemFalhaEscrevemTudo", {{Passe::Sucesso, {A}, 2}}, false, {{"log_t", {A.mensagem, A.mensagem}}}},
    {"SucessoComAsLinhasDaFalha",
     {{Passe::Falha, {A, C}}, {Passe::Sucesso, {A, C}}},
     false,
     {{"log_t", {A.mensagem, C.mensagem, kFim1, A.mensagem, C.mensagem}}}},
    {"FalhaQueComecaIgualEMuda",
     {{Passe::Falha, {A, C}, 2}, {Passe::Falha, {A, X}}},
     false,
     {{"log_t", {A.mensagem, C.mensagem, fim(2), A.mensagem, X.mensagem}}}},
    {"FalhaQueEOComecoDaAnterior",
     {{Passe::Falha, {A, C}, 2}, {Passe::Falha, {A}}},
     false,
     {{"log_t", {A.mensagem, C.mensagem, fim(2), A.mensagem}}}},
    {"FalhaComUmaLinhaAMais",
     {{Passe::Falha, {A}, 2}, {Passe::Falha, {A, C}}, {Passe::Falha, {A, C}}},
     true,
     {{"log_t",
       {A.mensagem, fim(2), A.mensagem, C.mensagem,
        "Falha ainda presente ao parar a thread, após 2 ocorrências seguidas"}}}},
    {"LinhaForaDeUmPasseNaoEContida",
     {{Passe::Falha, {A}, 2}, {Passe::ForaDePasse, {X}}, {Passe::Falha, {A}}, {Passe::Sucesso, {}}},
     false,
     {{"log_t", {A.mensagem, X.mensagem, fim(3)}}}},
    {"ParadaNoMeioDaRepeticao",
     {{Passe::Falha, {A}, 3}},
     true,
     {{"log_t", {A.mensagem, "Falha ainda presente ao parar a thread, após 3 ocorrências seguidas"}}}},
    {"ParadaDepoisDeUmaSoFalha", {{Passe::Falha, {A}}}, true, {{"log_t", {A.mensagem}}}},
    {"FalhaSemLinhasEncerraNoLogDaThread",
     {{Passe::Falha, {}, 3}, {Passe::Sucesso, {}}},
     false,
     {{"log_t", {fim(3)}}}},
};

// The messages of a log, without time and version.
std::vector<std::string> mensagens(const pdv::test::TempHome& home, const std::string& nome) {
    // An empty name means log.txt, the same convention Linha uses.
    const auto arquivo = home / ((nome.empty() ? std::string("log") : nome) + ".txt");
    std::vector<std::string> out;
    // A log that was never created reads as no messages.
    if (!std::filesystem::exists(arquivo)) return out;
    std::istringstream in(home.read(arquivo.filename().string()));
    for (std::string linha; std::getline(in, linha);) {
        // Keeps only the text after the first " => ", dropping the time and version prefix. A line
        // without the separator is kept whole.
        const std::size_t p = linha.find(" => ");
        out.push_back(p == std::string::npos ? linha : linha.substr(p + 4));
    }
    return out;
}

class RepeatedFailureLogTest : public ::testing::TestWithParam<Caso> {};

TEST_P(RepeatedFailureLogTest, EscreveAPrimeiraFalhaEOFimComAContagem) {
    const Caso& c = GetParam();
    pdv::test::TempHome home;
    {
        // Built inside the inner block, so the object is destroyed before any file is read.
        RepeatedFailureLog log("log_t");
        for (const Passe& p : c.passes) {
            for (int i = 0; i < p.vezes; ++i) {
                // ForaDePasse lines go through GravarLog with no pass open.
                if (p.tipo != Passe::ForaDePasse) log.beginPass();
                for (const Linha& l : p.linhas)
                    GravarLog(l.mensagem, l.nome);
                if (p.tipo != Passe::ForaDePasse) log.endPass(p.tipo == Passe::Falha);
            }
        }
        // finish is called only in stopping cases. ParadaNoMeioDaRepeticao then expects the "ainda
        // presente" line after 3 failures, while ParadaDepoisDeUmaSoFalha expects no end line at
        // all.
        if (c.parar) log.finish();
    }
    for (const auto& [nome, esperadas] : c.esperado)
        EXPECT_EQ(mensagens(home, nome), esperadas) << "log \"" << nome << "\"";
    // Nothing else went anywhere.
    std::size_t arquivos = 0;
    // Counts every .txt in the home folder, so a stray log file fails the case.
    for (const auto& e : std::filesystem::directory_iterator(home.dir()))
        arquivos += e.path().extension() == ".txt";
    EXPECT_EQ(arquivos, c.esperado.size());
}

// Names each test instance after Caso::nome, so the names must be unique identifiers.
INSTANTIATE_TEST_SUITE_P(Casos, RepeatedFailureLogTest, ::testing::ValuesIn(kCasos),
                         [](const auto& info) { return std::string(info.param.nome); });

TEST(RepeatedFailureLog, OutrasThreadsEscrevemDireto) {
    pdv::test::TempHome home;
    RepeatedFailureLog log("log_t");
    log.beginPass();
    GravarLog("da thread", "log_t");
    // Joined before the check, so the other thread's line has been written when the file is read.
    std::thread([] { GravarLog("de outra thread", "log_t"); }).join();
    // The pass is still open: its line (a first failure) is already written, the other thread's
    // line as well.
    EXPECT_EQ(mensagens(home, "log_t"), (std::vector<std::string>{"da thread", "de outra thread"}));
    // Closing that one failed pass makes it the first occurrence of a run, so the count is 1.
    log.endPass(true);
    EXPECT_EQ(log.occurrences(), 1);
}

}  // namespace
