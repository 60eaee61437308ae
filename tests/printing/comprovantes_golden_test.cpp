// Every receipt builder against its golden text, at 48 columns and at 40, from sample documents
// of the sample shop. The golden files hold the text with LF line ends; the builders' CR LF is
// checked separately. PDV_UPDATE_GOLDEN=1 rewrites the files (review the diff before committing).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "printing/comprovante_caixa.h"
#include "printing/comprovante_venda.h"
#include "printing/comprovantes_vale.h"
#include "printing/documentos_exemplo.h"
#include "printing/recibos_financeiros.h"
#include "support/caminhos.h"
#include "support/files.h"

namespace {

namespace json = pdv::platform::json;
namespace fs = std::filesystem;
using namespace pdv::printing;
using pdv::test::DocumentosExemplo;

// The sample documents are built once and shared by every case. Each case copies a document out of
// them, because the builders take the document by non-const reference and may change it.
const DocumentosExemplo& exemplos() {
    static const DocumentosExemplo d;
    return d;
}

// nome is both the stem of the golden file and the visible test name. montar builds the whole
// receipt text for the settings of one width.
struct Caso {
    std::string nome;
    std::function<std::string(const ReceiptSettings&)> montar;
};

// Binds a DocumentosExemplo member that returns a sample with a builder. Every call fetches a
// fresh copy, so the 48-column run and the 40-column run never see each other's changes to the
// document.
template <class Builder>
std::function<std::string(const ReceiptSettings&)> com(json::Object (DocumentosExemplo::*doc)() const,
                                                       Builder builder) {
    return [doc, builder](const ReceiptSettings& conf) {
        json::Object d = (exemplos().*doc)();
        return builder(d, conf);
    };
}

// Passes an empty object, so the golden text records how the builder prints when every member it
// reads is missing.
std::function<std::string(const ReceiptSettings&)> vazio(std::string (*builder)(json::Object&,
                                                                                const ReceiptSettings&)) {
    return [builder](const ReceiptSettings& conf) {
        json::Object d;
        return builder(d, conf);
    };
}

// The test parameter is an index into this vector, so its order decides which index names which
// case. The test names and file names come from nome, so reordering does not rename anything.
const std::vector<Caso>& casos() {
    using D = DocumentosExemplo;
    static const std::vector<Caso> c = {
        {"venda", com(&D::venda, MontarComprovanteVenda)},
        {"venda_orcamento", com(&D::orcamento, MontarComprovanteVenda)},
        {"venda_pre_venda", com(&D::preVenda, MontarComprovanteVenda)},
        {"venda_nomes_longos", com(&D::vendaNomesLongos, MontarComprovanteVenda)},
        {"venda_vazia", vazio(MontarComprovanteVenda)},
        {"troca", com(&D::venda, MontarComprovanteTroca)},
        {"troca_orcamento", com(&D::orcamento, MontarComprovanteTroca)},
        {"troca_vazia", vazio(MontarComprovanteTroca)},
        {"complemento_nfce", com(&D::venda, MontarComplementoNfce)},
        {"complemento_nfce_consumidor", com(&D::vendaConsumidor, MontarComplementoNfce)},
        {"pendencias", com(&D::pendencias, MontarComprovantePendencias)},
        {"pendencias_vazia", vazio(MontarComprovantePendencias)},
        {"recibo_baixa", com(&D::reciboBaixa, MontarReciboBaixa)},
        {"recibo_baixa_vazio", vazio(MontarReciboBaixa)},
        {"promissoria", com(&D::venda, ImprimirPromissoria)},
        {"contra_vale", com(&D::vendaContraVale, ImprimirContraVale)},
        {"contra_vale_vazio", vazio(ImprimirContraVale)},
        {"vale_presente", com(&D::vendaValePresente, ImprimirValePresente)},
        {"sangria",
         [](const ReceiptSettings& conf) {
             // Sangria and suprimento read the same sample. Only the bool differs: true gives
             // sangria, false gives suprimento.
             json::Object d = exemplos().movimentoCaixa();
             return MontarComprovanteMovimentoCaixa(d, true, conf);
         }},
        {"suprimento",
         [](const ReceiptSettings& conf) {
             json::Object d = exemplos().movimentoCaixa();
             return MontarComprovanteMovimentoCaixa(d, false, conf);
         }},
        {"movimento_caixa_vazio",
         [](const ReceiptSettings& conf) {
             json::Object d;
             return MontarComprovanteMovimentoCaixa(d, true, conf);
         }},
    };
    return c;
}

// Every line ends with CR LF; returns the text with LF ends.
std::string semCr(const std::string& texto) {
    std::string out;
    for (std::size_t i = 0; i < texto.size(); ++i) {
        // A CR is dropped only after checking that an LF follows it. The check is EXPECT rather
        // than ASSERT, so the converted text is still compared and both failures show.
        if (texto[i] == '\r') {
            EXPECT_TRUE(i + 1 < texto.size() && texto[i + 1] == '\n') << "CR without LF at " << i;
            continue;
        }
        if (texto[i] == '\n') {
            // A bare LF is reported but kept, so the golden comparison fails on it too.
            EXPECT_TRUE(i > 0 && texto[i - 1] == '\r') << "LF without CR at " << i;
        }
        out += texto[i];
    }
    return out;
}

// The parameter is (index into casos(), column count).
class Golden : public ::testing::TestWithParam<std::tuple<std::size_t, int>> {};

TEST_P(Golden, MatchesItsFile) {
    const auto [indice, colunas] = GetParam();
    const Caso& caso = casos()[indice];
    const std::string texto = caso.montar(exemplos().settings(colunas));
    ASSERT_FALSE(texto.empty());
    // semCr alone would accept text whose last line has no line end. This ASSERT requires the
    // final CR LF.
    ASSERT_TRUE(texto.ends_with("\r\n"));
    const std::string obtido = semCr(texto);

    // For example, case "venda" at 48 columns reads "venda_48.txt" in the golden directory.
    const fs::path arquivo =
        fs::path(::pdv::test::caminho::golden) / (caso.nome + "_" + std::to_string(colunas) + ".txt");
    // Only the exact value "1" rewrites the file. The test is then skipped, so a rewriting run
    // never counts as a pass.
    if (const char* update = std::getenv("PDV_UPDATE_GOLDEN"); update && std::string(update) == "1") {
        pdv::test::writeFile(arquivo, obtido);
        GTEST_SKIP() << "rewrote " << arquivo;
    }
    // A missing golden file fails with its path instead of being compared as if it were empty.
    ASSERT_TRUE(fs::exists(arquivo)) << arquivo;
    EXPECT_EQ(obtido, pdv::test::readFile(arquivo)) << arquivo;
}

// Range is half-open, so it covers indices 0 to size-1. The 21 cases times the 2 widths give 42
// tests.
INSTANTIATE_TEST_SUITE_P(Builders, Golden,
                         ::testing::Combine(::testing::Range<std::size_t>(0, casos().size()),
                                            ::testing::Values(48, 40)),
                         [](const auto& info) {
                             // Names such as "venda_48" match the golden file stem. gtest needs
                             // them unique and built from letters, digits and underscores, which
                             // every nome keeps.
                             return casos()[std::get<0>(info.param)].nome + "_" +
                                    std::to_string(std::get<1>(info.param));
                         });

}  // namespace
