// The promissory notes and the instalment booklet laid out from a sale's context object: what
// lands on which page and in which label, money through the totals mask, the logo, and one PDF of
// each read back with pdftotext.
#include <gtest/gtest.h>

#include <QColor>
#include <QDate>
#include <QImage>
#include <QProcess>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/format/shop_clock.h"
#include "platform/json/json.h"
#include "platform/report/gui_application.h"
#include "platform/report/painter.h"
#include "printing/relatorios/carne.h"
#include "printing/relatorios/promissoria.h"
#include "support/relogio.h"
#include "support/temp_folder.h"

namespace {

namespace json = pdv::platform::json;
namespace rep = pdv::platform::report;
using pdv::printing::AjustesRelatorio;

// Each test first calls guiApplication, so every report is built with that application set up.
class RelatoriosParcelas : public ::testing::Test {
  protected:
    void SetUp() override { pdv::test::guiApplication(); }
};

// A credit sale's context: n instalments of document "001-000123", 100 each, due monthly from
// 2024-03-05.
json::Object contexto(int n, bool complemento = true) {
    // Instalment i is worth 100 × i and falls due i − 1 months after 2024-03-05. With n = 5 the
    // values are 100 to 500 and the last due date is 2024-07-05.
    json::Array itens;
    for (int i = 1; i <= n; ++i) {
        json::Object p;
        p.put("documento", "001-000123");
        p.put("parcela", i);
        p.put("parcela_de", n);
        p.put("vencimento", QDate(2024, 3, 5).addMonths(i - 1).toString("yyyy-MM-dd").toStdString());
        // 02:30 UTC on 1 March 2024 is 23:30 on 29 February at −03:00, since 2024 is a leap year.
        // The emission and processing dates expected below come from this moment.
        p.put("datacriacao", "2024-03-01T02:30:00.000Z");
        p.put("valor", 100.0 * i);
        itens.add(p);
    }
    json::Object empresa;
    empresa.put("empresa", "Comercial Aurora Ltda");
    empresa.put("endereco", "Av. Central");
    empresa.put("numero", "500");
    empresa.put("complemento", "Loja 2");
    empresa.put("bairro", "Centro");
    empresa.put("cidade", "Curitiba");
    empresa.put("uf", "PR");
    json::Object cliente;
    cliente.put("nome", "Maria da Silva");
    cliente.put("endereco", "Rua das Flores");
    cliente.put("numero", "10");
    // An empty complement lets the booklet test check that the payer's address gets no trailing
    // separator.
    cliente.put("complemento", complemento ? "Apto 3" : "");
    cliente.put("bairro", "Batel");
    cliente.put("cidade", "Londrina");
    cliente.put("uf", "PR");
    json::Object c;
    c.put("itens", itens);
    c.put("empresa", empresa);
    c.put("cliente", cliente);
    return c;
}

using Montar = std::function<rep::Document(json::Object&, const AjustesRelatorio&)>;

// Pairs a report builder with its name, so one loop can run a check on both layouts and
// SCOPED_TRACE can name the failing one.
struct Layout {
    const char* nome;
    Montar montar;
};
// Both builders take the context object and the settings and return a Document, so each fits the
// same Montar signature.
const Layout kLayouts[] = {{"promissoria", pdv::printing::RelatorioPromissoria},
                           {"carne", pdv::printing::RelatorioCarne}};

// Collects the text of every item with that name on one page, in the order page.named gives them.
// The page tests compare these lists whole.
std::vector<QString> textosDoCampo(const rep::Page& page, const QString& nome) {
    std::vector<QString> out;
    for (const rep::DrawnItem* i : page.named(nome))
        out.push_back(i->text);
    return out;
}

// The one text of that label on the page's only band.
QString unico(const rep::Document& d, const QString& nome) {
    // Looks only at the first page and expects exactly one match. When there is none it returns an
    // empty QString, so the caller's comparison fails instead of reading past the end.
    const auto itens = d.pages.at(0).named(nome);
    EXPECT_EQ(itens.size(), 1u) << nome.toStdString();
    return itens.empty() ? QString() : itens[0]->text;
}

// Five instalments fit four bands on the first page and leave the fifth alone on a second page.
// The note prints the document with two spaces before "(i/5)", while the booklet prints only
// "i/5".
TEST_F(RelatoriosParcelas, CincoParcelasDaoUmaPaginaDeQuatroEOutraComAQuinta) {
    for (const Layout& l : kLayouts) {
        SCOPED_TRACE(l.nome);
        json::Object c = contexto(5);
        const rep::Document d = l.montar(c, {});
        EXPECT_EQ(d.title, "Tobrik Sistemas");
        ASSERT_EQ(d.pages.size(), 2u);
        const QString doc = "001-000123";
        const bool nota = std::string(l.nome) == "promissoria";
        auto numero = [&](int i) {
            return nota ? QString("%1  (%2/5)").arg(doc).arg(i) : QString("%1/5").arg(i);
        };
        const QString campo = nota ? "lDocumento" : "lParcela";
        EXPECT_EQ(textosDoCampo(d.pages[0], campo),
                  (std::vector<QString>{numero(1), numero(2), numero(3), numero(4)}));
        EXPECT_EQ(textosDoCampo(d.pages[1], campo), std::vector<QString>{numero(5)});
        // A4 portrait, and everything inside the 5 mm margins at top and bottom.
        for (const rep::Page& p : d.pages) {
            // 793.7 × 1122.5 is 210 × 297 mm at 96 units per inch, because 210 / 25.4 × 96 ≈
            // 793.7.
            EXPECT_NEAR(p.size.width(), 793.7, 0.5);
            EXPECT_NEAR(p.size.height(), 1122.5, 0.5);
            for (const rep::DrawnItem& i : p.items) {
                // The 0.01 slack absorbs rounding in the mm conversion. Taking min and max of left
                // and right covers items whose rect runs right to left.
                EXPECT_GE(i.rect.top(), rep::mm(5) - 0.01) << i.name.toStdString();
                EXPECT_LE(i.rect.bottom(), p.size.height() - rep::mm(5) + 0.01) << i.name.toStdString();
                EXPECT_GE(std::min(i.rect.left(), i.rect.right()), 0);
                EXPECT_LE(std::max(i.rect.left(), i.rect.right()), p.size.width());
            }
        }
        // The bands follow one another in the order of the instalments.
        const auto valores = d.pages[0].named("lValor");
        // Each band holds one lValor, so rising tops mean the bands run in instalment order.
        for (size_t i = 1; i < valores.size(); ++i)
            EXPECT_GT(valores[i]->rect.top(), valores[i - 1]->rect.top());
    }
}

TEST_F(RelatoriosParcelas, ANotaPromissoriaLevaCadaCampo) {
    json::Object c = contexto(1);
    // 1234.5 exercises thousands grouping, the two decimals and the spelled-out amount with cents
    // in one go.
    c.arr("itens")[0].asObject().set("valor", 1234.5);
    const rep::Document d = pdv::printing::RelatorioPromissoria(c, {});
    ASSERT_EQ(d.pages.size(), 1u);
    EXPECT_EQ(unico(d, "lDocumento"), "001-000123  (1/1)");
    EXPECT_EQ(unico(d, "lValor"), "1.234,50");
    EXPECT_EQ(d.pages[0].named("lValor")[0]->align, rep::Align::Right);
    EXPECT_EQ(unico(d, "lVencimento"), "05 de março de 2024");
    EXPECT_EQ(unico(d, "lFavorecido"), "Comercial Aurora Ltda");
    EXPECT_EQ(unico(d, "lValorExtenso"), "mil duzentos e trinta e quatro reais e cinquenta centavos");
    EXPECT_EQ(unico(d, "lFavorecidoCidade"), "Curitiba, PR");
    EXPECT_EQ(unico(d, "lSacado"), "Maria da Silva");
    EXPECT_EQ(unico(d, "lSacadoEndereco"), "Rua das Flores, 10, Apto 3");
    EXPECT_EQ(unico(d, "lSacadoCidade"), "Londrina, PR");
    // Created at 02:30 UTC on March 1st: still February 29th in Brasília.
    EXPECT_EQ(unico(d, "lDataEmissao"), "29/02/2024");
    // A fixed label passes when it is stored either trimmed or with one trailing space, so both
    // stored forms are accepted.
    const QStringList todos = d.pages[0].texts();
    for (const char* fixo :
         {"N:", "R$:", "Ao(s)", "Pagarei por esta unica via de NOTA PROMISSÓRIA", "a",
          "ou á sua ordem, a quantia de", "em moeda corrente deste pais, pagágel em", "EMITENTE:", "Endereço",
          "Cidade:", "Data Emissão", "Assinatura", "AVALISTA", "NOME", "CPF / CNPJ :", "ENDEREÇO :"})
        EXPECT_TRUE(todos.contains(QString(fixo).trimmed()) || todos.contains(QString(fixo) + " ")) << fixo;
    // The cutting line under the note is dotted.
    bool pontilhada = false;
    // Only a line wider than 700 units counts, on a page about 793.7 wide, so the check finds the
    // full-width cutting line and not a field underline.
    for (const rep::DrawnItem& i : d.pages[0].items)
        pontilhada = pontilhada || (i.kind == rep::ItemKind::Line && i.dotted && i.rect.width() > 700);
    EXPECT_TRUE(pontilhada);
}

TEST_F(RelatoriosParcelas, OCarneLevaOCanhotoEAParcela) {
    // Built without the client's complement, so the payer's address shows no complement.
    json::Object c = contexto(1, false);
    const rep::Document d = pdv::printing::RelatorioCarne(c, {});
    ASSERT_EQ(d.pages.size(), 1u);
    // The stub and the slip carry the same instalment.
    for (const auto& [canhoto, parcela, esperado] : std::vector<std::tuple<QString, QString, QString>>{
             {"lCanhotoParcela", "lParcela", "1/1"},
             {"lCanhotoVencimento", "lVencimento", "05/03/2024"},
             {"lCanhotoDocumento", "lDocumento", "001-000123"},
             {"lCanhotoValor", "lValor", "100,00"}}) {
        // Every pair must carry the same text on the stub and on the slip, for example "100,00"
        // for the single instalment of 100.
        EXPECT_EQ(unico(d, canhoto), esperado);
        EXPECT_EQ(unico(d, parcela), esperado);
        // The stub is left of the slip.
        EXPECT_LT(d.pages[0].named(canhoto)[0]->rect.right(), d.pages[0].named(parcela)[0]->rect.left());
    }
    EXPECT_EQ(d.pages[0].named("lValor")[0]->align, rep::Align::Right);
    // Created at 02:30 UTC on March 1st: processed on February 29th at the shop.
    EXPECT_EQ(unico(d, "lProcessamento"), "29/02/2024");
    // On the booklet the issuer's and payer's city lines begin with the district, while the note
    // shows only city and state.
    EXPECT_EQ(unico(d, "lEmitente"), "Comercial Aurora Ltda");
    EXPECT_EQ(unico(d, "lEmitenteEndereco"), "Av. Central, 500, Loja 2");
    EXPECT_EQ(unico(d, "lEmitenteCidade"), "Centro, Curitiba, PR");
    EXPECT_EQ(unico(d, "lSacado"), "Maria da Silva");
    EXPECT_EQ(unico(d, "lSacadoEndereco"), "Rua das Flores, 10");  // no complement: no trailing ", "
    EXPECT_EQ(unico(d, "lSacadoCidade"), "Batel, Londrina, PR");
    const QStringList todos = d.pages[0].texts();
    for (const char* fixo : {"Parcela", "Vencimento", "Documento", "Valor Documento", "Data Pagamento",
                             "Espécie", "R$", "Data Processamento", "Observação Geral", "Sacado"})
        EXPECT_TRUE(todos.contains(fixo)) << fixo;
    // The label appears once on the stub and once on the slip of the single band.
    EXPECT_EQ(todos.count("Data Pagamento"), 2) << "on the stub and on the slip";
}

// The processing date is the shop's date of the moment stored in UTC, at the company's offset,
// whatever the UTC date is; a date without a time is that day; a text that reads as no moment
// keeps its first ten characters' date.
TEST_F(RelatoriosParcelas, OCarneImprimeADataDaLojaDoProcessamento) {
    // A case is the shop's offset, the stored creation text and the expected processing date.
    struct Caso {
        const char* fuso;
        const char* datacriacao;  // "" leaves it out: the booklet stamps now
        const char* esperado;
    };
    // 23:30 of 16 December at the shop, already the 17th in UTC.
    const pdv::test::RelogioFixo relogio(pdv::test::horaLoja(QDate(2026, 12, 16), QTime(23, 30)));
    // Tracing the fourth case: 03:30 UTC on the 17th at −04:00 is 23:30 on the 16th. The same
    // instant at −03:00 is 00:30 on the 17th. The "+05:00" case shows that a bare date is not
    // shifted by the offset.
    for (const Caso& k :
         {Caso{"-03:00", "", "16/12/2026"}, Caso{"-03:00", "2026-12-17T02:30:00.000Z", "16/12/2026"},
          Caso{"-03:00", "2026-12-17T03:30:00.000Z", "17/12/2026"},
          Caso{"-04:00", "2026-12-17T03:30:00.000Z", "16/12/2026"},
          Caso{"-03:00", "2026-12-16T23:30:00-03:00", "16/12/2026"},
          Caso{"-03:00", "2026-12-16", "16/12/2026"}, Caso{"+05:00", "2026-12-16", "16/12/2026"},
          Caso{"-03:00", "2026-12-16 23:30:00", "16/12/2026"}}) {
        SCOPED_TRACE(std::string(k.fuso) + " " + k.datacriacao);
        // Only the first three characters are read, so "-03:00" gives −3 hours and "+05:00" gives
        // 5. The reader then gets −10800 or 18000 seconds.
        const int horas = std::stoi(std::string(k.fuso).substr(0, 3));
        // The lambda holds k by reference and is replaced on each pass, so each build reads the
        // current case's offset.
        pdv::platform::format::setShopOffsetReader([&]() -> std::optional<pdv::platform::format::ShopOffset> {
            return pdv::platform::format::ShopOffset{k.fuso, horas * 3600};
        });
        json::Object c = contexto(1);
        json::Object& parcela = c.arr("itens")[0].asObject();
        // Dropping the field makes the booklet stamp the fixed clock's 23:30 of 16 December, which
        // the shop reads as the 16th.
        if (std::string(k.datacriacao).empty())
            parcela.remove("datacriacao");
        else
            parcela.set("datacriacao", k.datacriacao);
        EXPECT_EQ(unico(pdv::printing::RelatorioCarne(c, {}), "lProcessamento"), k.esperado);
    }
    // Clears the reader, whose lambda refers to the loop variable, before the test ends.
    pdv::platform::format::setShopOffsetReader(nullptr);
}

TEST_F(RelatoriosParcelas, ValoresComAMascaraDeTotais) {
    struct Caso {
        const char* mascara;
        double valor;
        const char* esperado;
    };
    // 99.5 with no decimal places rounds up to "100". A mask with three places prints 1234.5 as
    // "1.234,500".
    for (const Caso& k : {Caso{"#,##0.00,", 1234567.891, "1.234.567,89"}, Caso{"#,##0.00,", 0, "0,00"},
                          Caso{"#,##0.000,", 1234.5, "1.234,500"}, Caso{"#,##0.,", 99.5, "100"}}) {
        // A fresh settings object per case, with only the totals mask changed, is shared by both
        // layouts.
        AjustesRelatorio ajustes;
        ajustes.mascaraTotalizador = k.mascara;
        for (const Layout& l : kLayouts) {
            json::Object c = contexto(1);
            c.arr("itens")[0].asObject().set("valor", k.valor);
            const rep::Document d = l.montar(c, ajustes);
            EXPECT_EQ(unico(d, "lValor"), k.esperado) << l.nome << " " << k.mascara << " " << k.valor;
        }
    }
}

// The fixed clock stands at 23:30 on the shop's 31 December 2026. The missing stamp is expected as
// 02:30 UTC on 1 January 2027, three hours later. The item that already had a stamp keeps it.
TEST_F(RelatoriosParcelas, SemDataDeCriacaoOObjetoGanhaAgoraESemItensNaoHaFaixa) {
    // 23:30 of the shop's New Year's Eve: already the next day and year in UTC.
    const pdv::test::RelogioFixo relogio(pdv::test::horaLoja(QDate(2026, 12, 31), QTime(23, 30)));
    for (const Layout& l : kLayouts) {
        SCOPED_TRACE(l.nome);
        json::Object c = contexto(2);
        c.arr("itens")[1].asObject().remove("datacriacao");
        const rep::Document d = l.montar(c, {});
        const std::string criada = c.arr("itens")[1].asObject().str("datacriacao");
        // Asserted first so an empty stamp stops the test before the exact comparison.
        ASSERT_FALSE(criada.empty()) << "the caller's object keeps the time given";
        EXPECT_EQ(criada, "2027-01-01T02:30:00.000Z") << "an instant, in UTC";
        EXPECT_EQ(c.arr("itens")[0].asObject().str("datacriacao"), "2024-03-01T02:30:00.000Z");
        ASSERT_EQ(d.pages.size(), 1u);
        // Two items give two bands, and each carries one payer name.
        EXPECT_EQ(d.pages[0].named("lSacado").size(), 2u);

        json::Object vazio;
        // With no items at all, the result may have no pages. The loop only requires that no page
        // holds a payer.
        const rep::Document nada = l.montar(vazio, {});
        for (const rep::Page& p : nada.pages)
            EXPECT_TRUE(p.named("lSacado").empty());
    }
}

TEST_F(RelatoriosParcelas, OLogoVaiNaNotaENasDuasPartesDoCarne) {
    pdv::test::TempFolder pasta;
    // A small solid-red image saved as PNG gives carregarLogo a real file to load.
    QImage logo(40, 20, QImage::Format_RGB32);
    logo.fill(QColor(200, 0, 0));
    const std::string arquivo = (pasta / "logo.png").string();
    ASSERT_TRUE(logo.save(QString::fromStdString(arquivo)));

    AjustesRelatorio ajustes;
    ajustes.logo = pdv::printing::carregarLogo(arquivo);
    ASSERT_FALSE(ajustes.logo.isNull());
    json::Object c = contexto(1);
    EXPECT_EQ(pdv::printing::RelatorioPromissoria(c, ajustes).pages[0].named("imgLogo").size(), 1u);
    const rep::Document carne = pdv::printing::RelatorioCarne(c, ajustes);
    EXPECT_EQ(carne.pages[0].named("imgLogo").size(), 1u);
    // The booklet places the logo twice, on the slip and on the stub, under different names.
    EXPECT_EQ(carne.pages[0].named("imgLogoCanhoto").size(), 1u);

    // A logo file that is missing leaves the frames empty.
    ajustes.logo = pdv::printing::carregarLogo((pasta / "nao_ha.png").string());
    EXPECT_TRUE(ajustes.logo.isNull());
    EXPECT_TRUE(pdv::printing::RelatorioCarne(c, ajustes).pages[0].named("imgLogo").empty());
}

// The text of a PDF, read back by pdftotext in reading order.
QString textoPdf(const QString& caminho) {
    // The -layout option keeps each printed row on one text line, which linhaCom relies on. The
    // wait is capped at 60 s, and stderr is shown when the exit code is not zero.
    QProcess p;
    p.start("pdftotext", {"-layout", caminho, "-"});
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The line of the text holding that piece.
QString linhaCom(const QString& texto, const QString& trecho) {
    // Returns the first line containing the piece, or an empty string, so a following contains()
    // fails when nothing matched.
    for (const QString& linha : texto.split('\n'))
        if (linha.contains(trecho)) return linha;
    return {};
}

// Five notes in one PDF: the fixed sentence must be read back once per note.
TEST_F(RelatoriosParcelas, PdfDasNotas) {
    pdv::test::TempFolder pasta;
    json::Object c = contexto(5);
    const QString arquivo = QString::fromStdString((pasta / "promissorias.pdf").string());
    rep::writePdf(pdv::printing::RelatorioPromissoria(c, {}), arquivo);
    const QString texto = textoPdf(arquivo);
    EXPECT_EQ(texto.count("Pagarei por esta unica via de NOTA PROMISSÓRIA"), 5) << texto.toStdString();
    // The document and the value on the first line of a note; the date and the payer below.
    const QString primeira = linhaCom(texto, "(1/5)");
    EXPECT_TRUE(primeira.contains("001-000123") && primeira.contains("R$:") && primeira.contains("100,00"))
        << texto.toStdString();
    EXPECT_TRUE(linhaCom(texto, "Ao(s)").contains("05 de março de 2024"));
    EXPECT_TRUE(linhaCom(texto, "pagágel em").contains("Curitiba, PR")) << texto.toStdString();
    EXPECT_TRUE(linhaCom(texto, "EMITENTE:").contains("Maria da Silva"));
    EXPECT_TRUE(linhaCom(texto, "Endereço").contains("Rua das Flores, 10, Apto 3"));
    // The first note is worth 100 and the fifth 500, so both spelled-out amounts appear.
    EXPECT_TRUE(texto.contains("cem reais"));
    EXPECT_TRUE(texto.contains("quinhentos reais"));
}

// Two instalments give two bands. Issuer and payer appear once per band, and each due date appears
// on both the stub and the slip.
TEST_F(RelatoriosParcelas, PdfDoCarne) {
    pdv::test::TempFolder pasta;
    json::Object c = contexto(2);
    const QString arquivo = QString::fromStdString((pasta / "carne.pdf").string());
    rep::writePdf(pdv::printing::RelatorioCarne(c, {}), arquivo);
    const QString texto = textoPdf(arquivo);
    EXPECT_EQ(texto.count("Comercial Aurora Ltda"), 2) << texto.toStdString();
    // Each due date on the stub and on the slip.
    EXPECT_EQ(texto.count("05/03/2024"), 2);
    EXPECT_EQ(texto.count("05/04/2024"), 2);
    // The document number and the processing date share one printed row, so they end up on the
    // same text line.
    EXPECT_TRUE(linhaCom(texto, "001-000123").contains("29/02/2024"))
        << "document and processing date in a row";
    EXPECT_TRUE(texto.contains("Centro, Curitiba, PR"));
    EXPECT_TRUE(texto.contains("Batel, Londrina, PR"));
    EXPECT_EQ(texto.count("Maria da Silva"), 2);
}

}  // namespace
