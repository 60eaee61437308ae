// Reliability of fiscal emission: a child process makes NFC-e copies of a sale one after the other
// against a fake authority that authorises them (some answered asynchronously, so the child polls
// the result; each answer a little after the note is kept, so a stop can fall between the
// authority's authorisation and the child hearing of it) and is killed with SIGKILL at random
// moments, then started again, over and over; each start first resolves what the last one left.
// After every kill each number the series gave is held exactly once: a stored copy with its signed
// note still pending, or one queue entry, authorised with the authority's own protocol for its key.
// At the end a child that only resolves leaves every copy queued, authorised once. The moments come
// from a printed seed; PDV_TEST_SEED replays a run.
// The note's issuer group is named emit, as the layout names it: Qt's keyword must not hide it.
#define QT_NO_EMIT

#include <gtest/gtest.h>

#include <QByteArray>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/fiscal/leitura.h"
#include "platform/fiscal/schema.h"
#include "platform/fiscal/webservice.h"
#include "platform/fiscal/xml.h"
#include "platform/fiscal/xml_signature.h"
#include "platform/http/http.h"
#include "platform/json/json.h"
#include "printing/fiscal/notas_pendentes.h"
#include "sale/kill/notas_preparadas.h"
#include "startup/loja_local.h"
#include "support/backoffice/sample_back_office.h"
#include "support/caminhos.h"
#include "support/fiscal/fake_authority.h"
#include "support/fiscal_cert.h"
#include "support/temp_folder.h"
#include "support/temp_home.h"
#include "support/test_seed.h"

extern char** environ;

namespace {

namespace f = pdv::platform::fiscal;
namespace fs = std::filesystem;
namespace json = pdv::platform::json;
namespace loja = pdv::test::loja;
namespace notas = pdv::test::notas;
namespace printing = pdv::printing;
namespace startup = pdv::startup;

constexpr const char* kTokenEmissao = "ABCDEF0123456789ABCDEF0123456789";
constexpr int kMortes = 100;

std::string schemaErrors(const std::string& xml) {
    const f::ValidationResult v = f::validate(xml, fs::path(::pdv::test::caminho::schemas) / f::kNoteSchema);
    return v.ok ? std::string() : v.messages.empty() ? std::string("fora do schema") : v.messages.front();
}

class EmissaoKillTest : public ::testing::Test {
  protected:
    void SetUp() override {
        shop_ = std::make_unique<pdv::test::SampleShop>(pdv::test::sampleDataDir());
        startup::Tdm::DataModuleCreate();
        loja::carregarLoja(*shop_);
        loja::sql("update quv_pdv set id = 7, token_remoto = ?", {std::string(kTokenEmissao)});
        certs_ = std::make_unique<pdv::test::FiscalCertificates>(
            pdv::test::makeFiscalCertificates(pastaCerts_.path(), "11222333000181"));
        fs::create_directories(home_ / "certificados");
        fs::copy_file(certs_->pfx, home_ / "certificados" / notas::kArquivoCertificado);
        // The official schemas beside the program, where every note is checked before it is signed.
        fs::create_directories(home_ / "schemas" / "NFe");
        fs::copy(::pdv::test::caminho::schemas, home_ / "schemas" / "NFe", fs::copy_options::recursive);
        loja::sql("update parametros_certificado set file_name = ?, senha = ?",
                  {std::string(notas::kArquivoCertificado), certs_->password});
        primeiro_ =
            std::stoll(loja::valor("select documento from serie_fiscal where id = ?", {notas::kSerieNfce}));

        autoridade_ = std::make_unique<pdv::test::FakeAuthority>(pastaAutoridade_.path(), certs_->caPemText);
        autoridade_->setSchemaCheck(&schemaErrors);
        autoridade_->setSignatureCheck([](const std::string& xml) { return f::verifyNote(xml).error; });
        // Every third note waits for the receipt query; each answer comes a little after the note
        // is kept.
        autoridade_->setAsynchronousEvery(3);
        autoridade_->setAnswerDelay(std::chrono::milliseconds(15));
        notas::escreverConf(home_.dir(), autoridade_->baseUrl(), autoridade_->caFile());
    }
    void TearDown() override {
        autoridade_.reset();
        pdv::platform::http::releaseThreadHandle();
        startup::Tdm::destroy();
    }

    pid_t iniciar(const char* modo) {
        const std::string pasta = home_.dir().string();
        char* argv[] = {const_cast<char*>(::pdv::test::caminho::emitirNotas),
                        const_cast<char*>(pasta.c_str()), const_cast<char*>(kTokenEmissao),
                        const_cast<char*>(modo), nullptr};
        pid_t pid = 0;
        EXPECT_EQ(posix_spawn(&pid, ::pdv::test::caminho::emitirNotas, nullptr, nullptr, argv, environ), 0);
        return pid;
    }

    // Every number the series gave is held once: stored with its note pending, or queued
    // authorised with the authority's protocol for its key. Returns how many are queued.
    std::size_t conferir(const std::string& quando) {
        SCOPED_TRACE(quando);
        const int64_t ultimo =
            std::stoll(loja::valor("select documento from serie_fiscal where id = ?", {notas::kSerieNfce}));
        std::map<int64_t, int> vezes;
        for (printing::notas_pendentes::Nota& n : printing::notas_pendentes::todas()) {
            json::Object& doc = n.documento;
            const int64_t numero = doc.integer("documento");
            ++vezes[numero];
            SCOPED_TRACE("guardada: " + std::to_string(numero));
            EXPECT_EQ(doc.str("status"), "pendente");
            EXPECT_EQ(f::loadNote(deBase64(doc.str("xml"))).chave, doc.str("chave_nfe"));
            EXPECT_EQ(std::stoll(doc.str("chave_nfe").substr(25, 9)), numero);
        }
        const std::map<std::string, std::string> protocolos = autoridade_->keptProtocols();
        std::size_t naFila = 0;
        for (const std::string& texto :
             pdv::test::rows(startup::banco(), "select json from sincronizacao order by id", {})) {
            json::Object doc = json::parseObject(texto).obj("venda");
            const int64_t numero = doc.integer("documento");
            ++vezes[numero];
            ++naFila;
            SCOPED_TRACE("na fila: " + std::to_string(numero));
            EXPECT_EQ(doc.str("status"), "autorizada");
            const std::string chave = doc.str("chave_nfe");
            EXPECT_EQ(std::stoll(chave.substr(25, 9)), numero);
            const std::string xml = deBase64(doc.str("xml"));
            if (verificadas_.insert(chave).second) {
                const f::ReadNote nota = f::readNote(xml);
                EXPECT_TRUE(nota.authorised());
                EXPECT_EQ(nota.chave, chave);
                const auto dada = protocolos.find(chave);
                EXPECT_TRUE(dada != protocolos.end()) << "a protocol the authority never gave";
                if (dada != protocolos.end() && nota.protocolo) {
                    EXPECT_EQ(nota.protocolo->nProt, dada->second);
                }
                const std::size_t a = xml.find("<NFe"), b = xml.find("</NFe>");
                EXPECT_EQ(schemaErrors(xml.substr(a, b + 6 - a)), "");
            }
        }
        for (const auto& [numero, n] : vezes) {
            EXPECT_EQ(n, 1) << "number " << numero << " held " << n << " times";
            EXPECT_TRUE(numero > primeiro_ && numero <= ultimo) << numero;
        }
        for (int64_t numero = primeiro_ + 1; numero <= ultimo; ++numero)
            EXPECT_TRUE(vezes.count(numero)) << "number " << numero << " used without its copy";
        return naFila;
    }

    static std::string deBase64(const std::string& texto) {
        return QByteArray::fromBase64(QByteArray::fromStdString(texto)).toStdString();
    }

    std::unique_ptr<pdv::test::SampleShop> shop_;
    pdv::test::TempHome home_;
    pdv::test::TempFolder pastaCerts_;
    pdv::test::TempFolder pastaAutoridade_;
    std::unique_ptr<pdv::test::FiscalCertificates> certs_;
    std::unique_ptr<pdv::test::FakeAuthority> autoridade_;
    int64_t primeiro_ = 0;
    std::set<std::string> verificadas_;
};

TEST_F(EmissaoKillTest, MortoAQualquerMomentoCadaNumeroTemSuaNotaUmaVez) {
    const unsigned semente = pdv::test::testSeed();
    RecordProperty("semente", std::to_string(semente));
    std::mt19937 gerador(semente);

    // A child that only starts and resolves nothing measures the start, so the kills fall over the
    // start, the resolution and the first notes of a run.
    const auto inicio = std::chrono::steady_clock::now();
    int estado = 0;
    const pid_t medida = iniciar("resolver");
    ASSERT_EQ(waitpid(medida, &estado, 0), medida);
    ASSERT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0);
    const auto partida =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - inicio)
            .count();
    std::uniform_int_distribution<long> espera(partida / 2, partida + 250);
    std::printf("partida %ld ms\n", static_cast<long>(partida));

    int mortes = 0;
    for (int tentativa = 0; mortes < kMortes && tentativa < kMortes * 2; ++tentativa) {
        const pid_t pid = iniciar("emitir");
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(espera(gerador)));
        if (waitpid(pid, &estado, WNOHANG) == pid) FAIL() << "the child ended by itself";
        kill(pid, SIGKILL);
        ASSERT_EQ(waitpid(pid, &estado, 0), pid);
        ++mortes;
        conferir("depois da morte " + std::to_string(mortes));
        if (HasFailure()) return;
    }
    EXPECT_GE(mortes, kMortes);

    // The rest is resolved undisturbed: every number queued, authorised, once.
    const pid_t pid = iniciar("resolver");
    ASSERT_EQ(waitpid(pid, &estado, 0), pid);
    ASSERT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0);
    const std::size_t naFila = conferir("no fim");
    EXPECT_TRUE(printing::notas_pendentes::todas().empty());
    const int64_t ultimo =
        std::stoll(loja::valor("select documento from serie_fiscal where id = ?", {notas::kSerieNfce}));
    EXPECT_EQ(naFila, static_cast<std::size_t>(ultimo - primeiro_));
    EXPECT_EQ(autoridade_->keptProtocols().size(), naFila);

    int reenviadas = 0;
    for (const auto& [chave, vezes] : autoridade_->sentKeys())
        reenviadas += vezes > 1 ? 1 : 0;
    const std::string log = fs::exists(home_ / "log_contabil.txt") ? home_.read("log_contabil.txt") : "";
    auto contar = [&](const std::string& trecho) {
        int n = 0;
        for (auto p = log.find(trecho); p != std::string::npos; p = log.find(trecho, p + 1))
            ++n;
        return n;
    };
    std::printf(
        "mortes %d, notas %zu, resolvidas pela consulta %d, enviadas depois de uma parada %d, "
        "enviadas duas vezes %d\n",
        mortes, naFila, contar("(consultada)"), contar("(reenviada)"), reenviadas);
}

}  // namespace
