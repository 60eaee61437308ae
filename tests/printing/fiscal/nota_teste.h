// What the NFC-e and NF-e tests read in a signed note's XML, and the checks every note must pass
// whatever its content: the official schema, the signature, the key and its check digit, cNF,
// and totals, items and payments adding up.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/fiscal/certificate.h"
#include "platform/fiscal/key.h"
#include "platform/fiscal/schema.h"
#include "platform/fiscal/xml_signature.h"
#include "support/caminhos.h"
#include "support/fiscal_cert.h"
#include "support/relogio.h"
#include "support/temp_folder.h"
#include "support/temp_home.h"

namespace pdv::test {

// The text of the first <tag> from `from` on (empty when there is none).
inline std::string between(const std::string& xml, const std::string& tag, std::size_t from = 0,
                           std::size_t* end = nullptr) {
    const std::size_t a = xml.find("<" + tag + ">", from);
    if (a == std::string::npos) return {};
    const std::size_t b = xml.find("</" + tag + ">", a);
    if (end) *end = b;
    return xml.substr(a + tag.size() + 2, b - a - tag.size() - 2);
}
inline std::vector<std::string> all(const std::string& xml, const std::string& tag) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    for (;;) {
        std::size_t end = 0;
        const std::string v = between(xml, tag, pos, &end);
        if (xml.find("<" + tag + ">", pos) == std::string::npos) return out;
        out.push_back(v);
        pos = end;
    }
}
inline long cents(const std::string& text) {
    return text.empty() ? 0 : std::lround(std::stod(text) * 100);
}

inline void checkSignedNote(const std::string& xml, const std::string& chave) {
    namespace f = pdv::platform::fiscal;
    const f::ValidationResult v =
        f::validate(xml, std::filesystem::path(::pdv::test::caminho::schemas) / f::kNoteSchema);
    std::string messages;
    for (const auto& m : v.messages)
        messages += m + "\n";
    EXPECT_TRUE(v.ok) << messages << xml;
    EXPECT_TRUE(f::verifyNote(xml).ok) << f::verifyNote(xml).error;

    ASSERT_EQ(chave.size(), 44u);
    EXPECT_EQ(f::keyCheckDigit(chave.substr(0, 43)), chave[43] - '0');
    EXPECT_NE(xml.find("Id=\"NFe" + chave + "\""), std::string::npos);
    const int cNF = std::stoi(between(xml, "cNF"));
    EXPECT_NE(cNF, std::stoi(between(xml, "nNF")));
    EXPECT_EQ(chave.substr(35, 8), between(xml, "cNF"));

    const std::string tot = between(xml, "ICMSTot");
    const long vNF = cents(between(tot, "vNF"));
    EXPECT_EQ(cents(between(tot, "vProd")) - cents(between(tot, "vDesc")) + cents(between(tot, "vST")) +
                  cents(between(tot, "vFrete")) + cents(between(tot, "vSeg")) +
                  cents(between(tot, "vOutro")) + cents(between(tot, "vII")) + cents(between(tot, "vIPI")),
              vNF);
    // The approximate taxes of the note, when stated, are its items'.
    if (const std::vector<std::string> tributos = all(xml, "vTotTrib"); !between(tot, "vTotTrib").empty()) {
        long dosItens = 0;
        for (std::size_t i = 0; i + 1 < tributos.size(); ++i)
            dosItens += cents(tributos[i]);
        EXPECT_EQ(dosItens, cents(between(tot, "vTotTrib")));
    }
    long items = 0;
    for (const std::string& p : all(xml, "prod"))
        items += cents(between(p, "vProd")) - cents(between(p, "vDesc")) + cents(between(p, "vOutro")) +
                 cents(between(p, "vFrete")) + cents(between(p, "vSeg"));
    EXPECT_EQ(items, vNF);
    if (between(xml, "tPag") != "90") {
        long paid = 0;
        for (const std::string& p : all(xml, "vPag"))
            paid += cents(p);
        EXPECT_EQ(paid, vNF + cents(between(xml, "vTroco")));
    }
}

// Items' approximate taxes (vl_ibpt) of more places than the note writes: the figure each item
// declares, rounded once as the sale rounds an item's value (0,125 gives 0,12 and 2,675 gives
// 2,68), the note's total, their sum, and the figure its "Fonte IBPT" text shows.
struct TributosAproximados {
    std::vector<double> itens;            // vl_ibpt of each item
    std::vector<std::string> declarados;  // each item's vTotTrib, then ICMSTot/vTotTrib
    std::string texto;                    // after "Valor Aprox.tributos "
};
inline std::vector<TributosAproximados> tributosAproximados() {
    return {
        {{1.005, 1.005}, {"1.00", "1.00", "2.00"}, "2"},
        // A rate of 13,45 % on items of 2,50 and 7,50.
        {{2.50 * 13.45 / 100, 7.50 * 13.45 / 100}, {"0.34", "1.01", "1.35"}, "1.35"},
        {{1.005, 2.675, 0.125}, {"1.00", "2.68", "0.12", "3.80"}, "3.8"},
    };
}

// The fixture of the note-filling tests: the company's test certificate (made once per suite, its
// CNPJ the company's) and, for each test, a temporary home with the official schemas beside the
// program, where the filling checks every note, and the shop clock at 14/12/2026 10:30 (-03:00),
// half an hour after the sample sales' emission.
class NotaFiscalTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        folder_ = new TempFolder;
        certs_ = new FiscalCertificates(makeFiscalCertificates(folder_->path()));
        cert_ = new platform::fiscal::Certificate(
            platform::fiscal::Certificate::loadPkcs12(certs_->pfx, certs_->password));
    }
    static void TearDownTestSuite() {
        delete cert_;
        delete certs_;
        delete folder_;
    }
    static std::string cnpj() { return certs_->cnpj; }

    void SetUp() override {
        std::filesystem::create_directories(home_ / "schemas" / "NFe");
        std::filesystem::copy(::pdv::test::caminho::schemas, home_ / "schemas" / "NFe",
                              std::filesystem::copy_options::recursive);
    }

    RelogioFixo relogio_{horaLoja(QDate(2026, 12, 14), QTime(10, 30))};
    TempHome home_;  // conf.ini
    static inline TempFolder* folder_ = nullptr;
    static inline FiscalCertificates* certs_ = nullptr;
    static inline platform::fiscal::Certificate* cert_ = nullptr;
};

}  // namespace pdv::test
