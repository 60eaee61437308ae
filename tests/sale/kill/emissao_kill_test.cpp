// Reliability of fiscal emission: a child process makes NFC-e copies of a sale one after the other
// against a fake authority that authorises them (some answered asynchronously, so the child polls
// the result) and is killed with SIGKILL at moments it announces (kill_moments.h: each commit, and
// each request the authority handled, before it answers, so a stop falls between the authority's
// authorisation and the child hearing of it), then started again, over and over; each start first
// resolves what the last one left.
// After every kill each number the series gave is held exactly once: a stored copy with its signed
// note still pending, or one queue entry, authorised with the authority's own protocol for its key.
// At the end a child that only resolves leaves every copy queued, authorised once. The moments come
// from a printed seed; PDV_TEST_SEED replays a run.
// The note's issuer group is named emit, as the layout names it: Qt's keyword must not hide it.
#define QT_NO_EMIT

#include <gtest/gtest.h>

#include <QByteArray>

#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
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
#include "support/kill_moments.h"
#include "support/temp_folder.h"
#include "support/temp_home.h"
#include "support/test_seed.h"

namespace {

namespace f = pdv::platform::fiscal;
namespace fs = std::filesystem;
namespace json = pdv::platform::json;
namespace loja = pdv::test::loja;
namespace notas = pdv::test::notas;
namespace printing = pdv::printing;
namespace startup = pdv::startup;

constexpr const char* kTokenEmissao = "ABCDEF0123456789ABCDEF0123456789";

std::string schemaErrors(const std::string& xml) {
    const f::ValidationResult v = f::validate(xml, fs::path(::pdv::test::caminho::schemas) / f::kNoteSchema);
    return v.ok ? std::string() : v.messages.empty() ? std::string("fora do schema") : v.messages.front();
}

class EmissaoKillTest : public ::testing::Test {
  protected:
    static constexpr int kMortes = 100;
    // A run dies after one of its first kMarcas marks (a note has three or four) and up to
    // kInstrucoes statements after it.
    static constexpr int kMarcas = 3;
    static constexpr int kInstrucoes = 200;

    void SetUp() override {
        shop_ = std::make_unique<pdv::test::SampleShop>(pdv::test::sampleDataDir());
        startup::DataModuleCreate();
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
        // Every tenth note waits for the receipt query (the terminal asks for it a second later).
        autoridade_->setAsynchronousEvery(10);
        notas::escreverConf(home_.dir(), autoridade_->baseUrl(), autoridade_->caFile());
    }
    void TearDown() override {
        autoridade_.reset();
        pdv::platform::http::releaseThreadHandle();
        startup::Tdm::destroy();
    }

    std::vector<std::string> filho(const char* modo) const {
        return {::pdv::test::caminho::emitirNotas, home_.dir().string(), kTokenEmissao, modo};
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
    pdv::test::Mortes mortes(semente, {kMarcas, kInstrucoes});
    autoridade_->setBeforeReply(
        [&mortes](const std::string& servico) { mortes.marca("autoridade " + servico); });

    for (int morte = 1; morte <= kMortes; ++morte) {
        const pdv::test::Mortes::Fim fim = mortes.rodar(filho("emitir"));
        ASSERT_TRUE(fim.morto) << fim.momento << ", status " << fim.status;
        ASSERT_FALSE(fim.calado) << fim.momento;
        conferir(fim.momento);
        if (HasFailure()) return;
    }
    // The kills fell inside the emission: at the commits that take a number and store the copy and
    // that queue it, at the authority's authorisation and its receipt query, and mostly after the
    // child's start.
    EXPECT_EQ(mortes.faltasNoAlcance({"serie_fiscal", "nota_fiscal_pendente", "sincronizacao"},
                                     {"autoridade NFeAutorizacao4", "autoridade NFeConsultaProtocolo4"}),
              "");
    autoridade_->setBeforeReply(nullptr);

    // The rest is resolved undisturbed: every number queued, authorised, once.
    ASSERT_EQ(pdv::test::Mortes::rodarSemMortes(filho("resolver")), 0);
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
        "notas %zu, resolvidas pela consulta %d, enviadas depois de uma parada %d, enviadas duas vezes %d\n",
        naFila, contar("(consultada)"), contar("(reenviada)"), reenviadas);
}

}  // namespace
