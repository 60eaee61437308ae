// The mirrored A4 sale document read from its laid-out pages: two copies of 16 rows on one page up
// to 16 items, one long copy above; the variant's reference and location on its second copy; the
// quote's unit-values question through the session's entry; one PDF read back with pdftotext.
#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/report/gui_application.h"
#include "platform/report/painter.h"
#include "printing/relatorios/dav_espelhado.h"
#include "startup/loja_importada.h"
#include "support/files.h"
#include "support/temp_folder.h"

namespace {

namespace json = pdv::platform::json;
namespace rpt = pdv::platform::report;
using json::Array;
using json::Object;
using pdv::printing::AjustesDav;
using pdv::printing::MontarDavEspelhado;

// A sale document of n items, with payment terms and three instalments.
Object documento(int n, const std::string& modelo = "DAV") {
    Object d;
    d.put("n_modelo_documento", "Documento Auxiliar de Venda");
    d.put("n_modelo_documento_abreviado", modelo);
    d.put("serie_id", 3);
    d.put("documento", "1234");
    // A UTC stamp: the title test expects it printed as 14:42, three hours earlier than the 17:42
    // in the stamp.
    d.put("data_emissao", "2025-03-14T17:42:10.000Z");
    d.put("vendedor_id", 51);
    d.put("n_vendedor", "Carlos Vendas");
    d.put("cliente_id", 7);
    // The company fields feed the title line and the address line, which joins street, number and
    // district with commas and then adds the phone after a space.
    d.put("empresa", Object{{"fantasia", std::string("Casa Modelo")},
                            {"endereco", std::string("Rua das Flores")},
                            {"numero", std::string("100")},
                            {"bairro", std::string("Centro")},
                            {"telefone", std::string("(11) 3333-4444")}});
    // The customer's complement goes in parentheses after the number in the default layout. The
    // variant leaves it out, so both address forms can be checked from this one customer.
    d.put("cliente", Object{{"nome", std::string("Francisca Souza")},
                            {"endereco", std::string("Av. Brasil")},
                            {"numero", std::string("55")},
                            {"complemento", std::string("apto 12")},
                            {"bairro", std::string("Jardim")},
                            {"cidade", std::string("Campinas")},
                            {"uf", std::string("SP")},
                            {"fone", std::string("(19) 99999-0000")}});
    Array itens;
    for (int i = 1; i <= n; ++i) {
        Object it;
        it.put("produto_id", 1000 + i);
        // The reference is longer than the variant prints. The second copy shows only its first 20
        // characters, "REF-ABCDEFGHIJKLMNOP", after the code.
        it.put("referencia", "REF-ABCDEFGHIJKLMNOPQRSTUVWXYZ-" + std::to_string(i));
        it.put("localizacao", "Corredor " + std::to_string(i));
        it.put("quantidade", 2);
        it.put("medida_descricao", "UN");
        it.put("descricao", "Produto " + std::to_string(i));
        it.put("n_marca", "Marca X");
        // Three decimals, so the unit column shows "10,555" while the gross total rounds 2 ×
        // 10,555 to 21,11 per item before summing.
        it.put("valor_unitario", 10.555);
        it.put("valor_final", 9.5);
        it.put("aliq_desconto", 10);
        it.put("vl_produtos", 19);
        itens.add(std::move(it));
    }
    d.put("itens", std::move(itens));
    // Discount and note scale with n so they stay consistent for any item count. For n = 3 they
    // are 2,22 × 3 = 6,66 and 19 × 3 + 12 = 69. The other totals are fixed so "Outros" (3 + 4 = 7)
    // and the amount to pay (note less the entrada of 10) can be checked.
    d.put("total_desconto", 2.22 * n);
    d.put("total_icms_st", 1.5);
    d.put("total_frete", 5);
    d.put("total_acrescimo", 3);
    d.put("total_outras_despesas", 4);
    d.put("total_nota", 19.0 * n + 12);
    d.put("total_entrada", 10);
    d.put("dados_adicionais", "Entregar pela manhã");
    d.put("n_meio_pagamento", "Crediário");
    d.put("n_prazo", "30/60/90");
    Array parcelas;
    // Instalment p falls due on the 14th of month 3 + p (April to June 2025) and is worth 25,50 ×
    // p, giving 25,50, 51,00 and 76,50.
    for (int p = 1; p <= 3; ++p)
        parcelas.add(Object{{"parcela", int64_t(p)},
                            {"vencimento", "2025-0" + std::to_string(3 + p) + "-14"},
                            {"valor", 25.5 * p}});
    d.put("dados_crediario", std::move(parcelas));
    return d;
}

// Only the footer is set. The other settings keep their defaults, including the money format the
// tests use to build expected totals.
AjustesDav ajustes() {
    AjustesDav a;
    a.rodape = "Impresso em 14/03/2025 15:00 Term: 001 Caixa 01";
    return a;
}

// The GUI application must exist before any page is laid out, so the tests build documents through
// here. The variant layout is chosen by the first flag and printed unit values by the second.
rpt::Document montar(Object d, bool krano = false, bool valores = true) {
    pdv::test::guiApplication();
    return MontarDavEspelhado(d, ajustes(), krano, valores);
}

// Collects, in drawing order, the text of every item drawn under that name on one page. With two
// copies on the page, index 0 is the first copy's first row and index 16 the second copy's.
std::vector<QString> textos(const rpt::Page& p, const QString& nome) {
    std::vector<QString> out;
    for (const rpt::DrawnItem* i : p.named(nome))
        out.push_back(i->text);
    return out;
}

// Counts non-empty texts, which tells item rows apart from the blank rows that pad each copy to
// 16.
int preenchidas(const std::vector<QString>& ts) {
    return int(std::count_if(ts.begin(), ts.end(), [](const QString& t) { return !t.isEmpty(); }));
}

// at() throws when fewer than i + 1 items carry the name, so a missing copy fails the test instead
// of reading past the end.
double topo(const rpt::Page& p, const QString& nome, std::size_t i) {
    return p.named(nome).at(i)->rect.top();
}

TEST(DavEspelhado, UpToSixteenItemsTwoIdenticalCopiesOfSixteenRowsOnOnePage) {
    for (bool krano : {false, true}) {
        // No items, a partial copy and a full copy of 16 are tried in both layouts, since each
        // must still fit two copies on one page.
        for (int n : {0, 3, 16}) {
            SCOPED_TRACE(std::to_string(n) + (krano ? " krano" : ""));
            const rpt::Document d = montar(documento(n), krano);
            ASSERT_EQ(d.pages.size(), 1u);
            const rpt::Page& p = d.pages[0];
            // Title, rows, totals and footer twice; the second copy wholly below the first.
            for (const char* nome : {"lEmpresa", "lTotalBruto", "lTotalPagar", "lRodape", "lDadosAdicionais"})
                EXPECT_EQ(p.named(nome).size(), 2u) << nome;
            const auto codigos = textos(p, "lProdutoID");
            // Always 32 rows whatever n is. With n = 3 the first copy fills rows 0–2 and leaves
            // 3–15 blank, and the second copy does the same from row 16.
            ASSERT_EQ(codigos.size(), 32u);
            EXPECT_EQ(preenchidas(codigos), 2 * n);
            // The second copy's title sits below the first copy's footer, and its first row sits
            // below its own title.
            EXPECT_GT(topo(p, "lEmpresa", 1), topo(p, "lRodape", 0));
            EXPECT_GT(topo(p, "lProdutoID", 16), topo(p, "lEmpresa", 1));
            // The gross total starts again for the second copy.
            EXPECT_EQ(textos(p, "lTotalBruto")[0], textos(p, "lTotalBruto")[1]);
            // For n = 0 the expected gross total is zero, so an empty document still prints a
            // formatted total in both copies.
            const double bruto = 21.11 * n;  // 2 x 10.555 rounded to cents, per item
            EXPECT_EQ(textos(p, "lTotalBruto")[0], QString::fromStdString(ajustes().money(bruto)));
            // Checks the edge of the first copy: its third row holds product 1003 and its fourth
            // is blank padding. Quantity 2 prints with two decimals.
            if (n == 3) {
                EXPECT_EQ(codigos[2], "1003");
                EXPECT_TRUE(codigos[3].isEmpty());
                EXPECT_EQ(textos(p, "lQuantidade")[0], "2,00");
            }
        }
    }
}

TEST(DavEspelhado, MoreThanSixteenItemsOneCopyWithItsTotalsOnceAtTheEnd) {
    // 17 items is the smallest count past the mirrored form, and 90 needs a second page.
    for (int n : {17, 90}) {
        SCOPED_TRACE(n);
        const rpt::Document d = montar(documento(n));
        int linhas = 0, titulos = 0, totais = 0;
        for (std::size_t i = 0; i < d.pages.size(); ++i) {
            const rpt::Page& p = d.pages[i];
            linhas += preenchidas(textos(p, "lProdutoID"));
            // A long copy is not padded, so every row drawn under the code name holds an item.
            EXPECT_EQ(int(p.named("lProdutoID").size()),
                      preenchidas(textos(p, "lProdutoID")));  // no blank rows
            titulos += int(p.named("lEmpresa").size());
            totais += int(p.named("lTotalPagar").size());
            // The column header on every page.
            EXPECT_TRUE(p.texts().contains("V. Unitario")) << i;
        }
        // Title and totals appear exactly once across all pages, and the totals and footer sit on
        // the last one. 17 items fit on one page; 90 take two.
        EXPECT_EQ(linhas, n);
        EXPECT_EQ(titulos, 1);
        EXPECT_EQ(totais, 1);
        EXPECT_EQ(d.pages.back().named("lTotalPagar").size(), 1u);
        EXPECT_EQ(d.pages.size(), n == 17 ? 1u : 2u);
        EXPECT_EQ(d.pages.back().named("lRodape").size(), 1u);
    }
}

TEST(DavEspelhado, TitleTotalsAndTermsOfTheDefaultLayout) {
    const rpt::Document d = montar(documento(3));
    const rpt::Page& p = d.pages[0];
    // Each field is read from the first copy, which the first test shows is identical to the
    // second.
    auto primeiro = [&](const char* nome) { return textos(p, nome).at(0); };
    EXPECT_EQ(primeiro("lEmpresa"), "Casa Modelo");
    EXPECT_EQ(primeiro("lEndereco"), "Rua das Flores,100,Centro (11) 3333-4444");
    // The series prints as three digits (3 → 003) before the document number. The customer id
    // below is padded to six (7 → 000007).
    EXPECT_EQ(primeiro("lTipoRelatorio"), "DAV:  003/1234");
    EXPECT_EQ(primeiro("lEmissao"), "Data: 14-03-2025 14:42");
    EXPECT_EQ(primeiro("lVendedor"), "Vendedor: 51 Carlos Vendas");
    EXPECT_EQ(primeiro("lClienteRazao"), "Nome: 000007 Francisca Souza");
    EXPECT_EQ(primeiro("lClienteEndereco"), "Endereco: Av. Brasil,55(apto 12) ,Jardim");
    EXPECT_EQ(primeiro("lClienteCidade"), "Cidade: Campinas,SP Telefone: (19) 99999-0000");
    EXPECT_EQ(primeiro("lDescricao"), "Produto 1 Marca X");
    EXPECT_EQ(primeiro("lUnitario"), "10,555");
    EXPECT_EQ(primeiro("lUnitarioFinal"), "9,50");
    EXPECT_EQ(primeiro("lDescontoAliquota"), "10,00");
    EXPECT_EQ(primeiro("lSubTotal"), "19,00");
    // Gross is 3 × 21,11 = 63,33. The note of 69,00 less the entrada of 10,00 leaves 59,00 to pay.
    EXPECT_EQ(primeiro("lTotalBruto"), "R$ 63,33");
    EXPECT_EQ(primeiro("lTotalDesconto"), "R$ 6,66");
    EXPECT_EQ(primeiro("lTotalICMSST"), "R$ 1,50");
    EXPECT_EQ(primeiro("lTotalFrete"), "R$ 5,00");
    EXPECT_EQ(primeiro("lTotalOutros"), "R$ 7,00");  // acréscimo + outras despesas
    EXPECT_EQ(primeiro("ltotalNota"), "R$ 69,00");
    EXPECT_EQ(primeiro("lTotalEntrada"), "R$ 10,00");
    EXPECT_EQ(primeiro("lTotalPagar"), "R$ 59,00");
    EXPECT_EQ(primeiro("lRodape"), "Impresso em 14/03/2025 15:00 Term: 001 Caixa 01");
    // The memo joins the additional data, condition, terms and an instalment heading, then one
    // line per instalment with its due date as dd/MM/yyyy.
    EXPECT_EQ(primeiro("lDadosAdicionais").toStdString(),
              "Entregar pela manhã\n"
              "CONDIÇÃO :Crediário\n"
              "PRAZO :30/60/90\n"
              "-- Parcelamento \n"
              "Parc: 001 Vencimento: 14/04/2025 Valor : R$ 25,50\n"
              "Parc: 002 Vencimento: 14/05/2025 Valor : R$ 51,00\n"
              "Parc: 003 Vencimento: 14/06/2025 Valor : R$ 76,50");

    // Empty terms leave their lines out; empty additional data still takes the first line.
    Object semPrazo = documento(1);
    for (const char* m : {"dados_adicionais", "n_meio_pagamento", "n_prazo", "dados_crediario"})
        semPrazo.remove(m);
    // With all four keys removed the memo is still drawn, as a single empty text.
    EXPECT_EQ(textos(montar(semPrazo).pages[0], "lDadosAdicionais")[0], "");

    // A date that does not read prints "Data: Falhou " here; the variant stops the print.
    Object semData = documento(1);
    // The same unreadable date prints as a failure in the default layout but makes the variant
    // throw.
    semData.set("data_emissao", "ontem");
    EXPECT_EQ(textos(montar(semData).pages[0], "lEmissao")[0], "Data: Falhou ");
    EXPECT_ANY_THROW(montar(semData, true));
    // A number that does not read stops the print.
    Object codigoRuim = documento(1);
    // A text where the customer id is read as a number throws json::ConversionError out of the
    // default layout.
    codigoRuim.set("cliente_id", "sete");
    EXPECT_THROW(montar(codigoRuim), json::ConversionError);
}

// The totals are money near its edge: each to the cent, a sum or a difference of them with the
// checked sum of money, "Valor Invalido" for one money cannot hold.
TEST(DavEspelhado, TotalsNearMoneysEdge) {
    Object d = documento(1);
    // The note of 100000000000081,45 less the entrada of 30 leaves 100000000000051,45 to pay,
    // still exact to the cent.
    d.set("total_nota", 100000000000081.45);
    d.set("total_entrada", 30.0);
    // Each of these holds alone, but their sum, 1,8 × 10^15, prints as "Valor Invalido" instead of
    // a wrapped or rounded amount.
    d.set("total_acrescimo", 900000000000000.0);
    d.set("total_outras_despesas", 900000000000000.0);
    Object& item = d.arr("itens")[0].asObject();
    item.set("quantidade", 1);
    // With quantity 1 the gross total equals this unit value, so it shows the largest amount the
    // test expects to print exactly.
    item.set("valor_unitario", 99999999999999.0);
    const rpt::Page p = montar(d).pages[0];
    auto primeiro = [&](const char* nome) { return textos(p, nome).at(0); };
    EXPECT_EQ(primeiro("ltotalNota"), "R$ 100.000.000.000.081,45");
    EXPECT_EQ(primeiro("lTotalPagar"), "R$ 100.000.000.000.051,45");
    EXPECT_EQ(primeiro("lTotalBruto"), "R$ 99.999.999.999.999,00");
    EXPECT_EQ(primeiro("lTotalOutros"), "Valor Invalido");  // acréscimo + outras despesas
}

TEST(DavEspelhado, TheVariantShowsReferenceAndLocationOnItsSecondCopyOnly) {
    // Five items keep the variant in its mirrored form of two copies on one page.
    const rpt::Document d = montar(documento(5), true);
    ASSERT_EQ(d.pages.size(), 1u);
    const rpt::Page& p = d.pages[0];
    const auto codigos = textos(p, "lProdutoID");
    // The first copy shows the bare code. The second copy appends "=>" and the reference cut to 20
    // characters.
    EXPECT_EQ(codigos[0], "1001");
    EXPECT_EQ(codigos[16], "1001 =>REF-ABCDEFGHIJKLMNOP");
    // One reference caption and one location caption are drawn, both in the second copy below its
    // title.
    EXPECT_EQ(p.named("displayReferencia").size(), 1u);
    EXPECT_EQ(p.named("displayLocalizacao").size(), 1u);
    EXPECT_GT(topo(p, "displayReferencia", 0), topo(p, "lEmpresa", 1));
    const auto locais = textos(p, "lLocalizacao");
    // Location rows follow the second copy's 16 rows, blank ones included, so the count does not
    // depend on n.
    ASSERT_EQ(locais.size(), 16u);  // the second copy's rows only
    EXPECT_EQ(locais[0], "Corredor 1");
    EXPECT_GT(topo(p, "lLocalizacao", 0), topo(p, "lEmpresa", 1));

    // No discount columns nor ICMS ST; "Outros :" is the other expenses alone; no complement.
    for (const char* nome : {"lUnitario", "lDescontoAliquota", "lTotalICMSST"})
        EXPECT_TRUE(p.named(nome).empty()) << nome;
    // The variant also drops the "S/Desconto" caption. Other expenses alone make 4,00, the address
    // loses its complement and the description its brand.
    EXPECT_FALSE(p.texts().contains("S/Desconto"));
    EXPECT_EQ(textos(p, "lTotalOutros")[0], "R$ 4,00");
    EXPECT_EQ(textos(p, "lClienteEndereco")[0], "Endereco: Av. Brasil,55,Jardim");
    EXPECT_EQ(textos(p, "lDescricao")[0], "Produto 1");

    // One long copy never shows them.
    for (const rpt::Page& pg : montar(documento(20), true).pages) {
        // With 20 items the variant prints one long copy, which carries no reference, no location
        // and no "=>" suffix.
        EXPECT_TRUE(pg.named("displayReferencia").empty());
        EXPECT_TRUE(pg.named("lLocalizacao").empty());
        for (const QString& c : textos(pg, "lProdutoID"))
            EXPECT_FALSE(c.contains("=>")) << c;
    }
}

TEST(DavEspelhado, ALogoFileThatIsMissingOrDoesNotLoadLeavesNoLogo) {
    pdv::test::guiApplication();
    pdv::test::TempFolder pasta{"pdv-dav-logo"};
    QImage imagem(20, 10, QImage::Format_RGB32);
    imagem.fill(Qt::red);
    // A real 20 × 10 picture is the loading case. It sits beside a file of non-image bytes, a path
    // that does not exist and an empty setting.
    ASSERT_TRUE(imagem.save(QString::fromStdString((pasta / "logo.png").string())));
    pdv::test::writeFile(pasta / "quebrado.png", "not a picture");
    for (const auto& [arquivo, logos] : std::vector<std::pair<std::string, std::size_t>>{
             {"logo.png", 2}, {"quebrado.png", 0}, {"falta.png", 0}, {"", 0}}) {
        AjustesDav a = ajustes();
        // An empty name leaves the logo setting empty instead of pointing at the folder itself.
        a.logo = arquivo.empty() ? "" : (pasta / arquivo).string();
        Object d = documento(1);
        const rpt::Page p = MontarDavEspelhado(d, a, false, true).pages.at(0);
        // A loaded logo is drawn once per copy, two on the page. Every other case draws none and
        // still lays out the page.
        EXPECT_EQ(p.named("RLImage2").size(), logos) << arquivo;
    }
}

TEST(DavEspelhado, WithoutUnitValuesTheRowsShowZerosAndTheTotalsStay) {
    // A quote with unit values off: the four value columns print 0,00 while the quantity column
    // keeps its value.
    const rpt::Page p = montar(documento(2, "ORC"), false, false).pages[0];
    EXPECT_EQ(textos(p, "lUnitario")[0], "0,00");
    EXPECT_EQ(textos(p, "lUnitarioFinal")[0], "0,00");
    EXPECT_EQ(textos(p, "lDescontoAliquota")[0], "0,00");
    EXPECT_EQ(textos(p, "lSubTotal")[0], "0,00");
    EXPECT_EQ(textos(p, "lQuantidade")[0], "2,00");
    // The totals are not zeroed. Gross is 2 × 21,11 = 42,22, and to pay is 19 × 2 + 12 − 10 =
    // 40,00.
    EXPECT_EQ(textos(p, "lTotalBruto")[0], "R$ 42,22");
    EXPECT_EQ(textos(p, "lTotalPagar")[0], "R$ 40,00");
}

// ---------------------------------------------------------------------------------------------
// The entry the session's document print calls: the session's settings, the quote's question,
// the preview.

class DavEspelhadoSessao : public ::testing::Test {
  protected:
    // The imported shop must be ready before its company row is changed. The preview seam then
    // keeps every document the entry shows in vistas_, in call order.
    void SetUp() override {
        pdv::test::guiApplication();
        ASSERT_TRUE(loja_.ok);
        // The shop's logo, served by the sample back office.
        loja_.executar("update empresa set log_url = ?", {loja_.backoffice.baseUrl() + "files/tobrik.bmp"});
        pdv::printing::seams::reportPreview.fill([this](const rpt::Document& d) { vistas_.push_back(d); });
    }
    // Clearing the seam stops a later test from calling into a fixture that no longer exists.
    void TearDown() override { pdv::printing::seams::reportPreview.clear(); }

    pdv::test::LojaImportada loja_;
    std::vector<rpt::Document> vistas_;
};

TEST_F(DavEspelhadoSessao, AQuoteAsksForUnitValuesAndOtherDocumentsDoNot) {
    Object dav = documento(2);
    // A DAV is printed without the question; the dialogs record no call.
    pdv::printing::ImprimirDavEspelhado(dav, false, false);
    EXPECT_TRUE(loja_.dialogs->calls().empty());

    Object orcamento = documento(2, "ORC");
    // Each answer is queued before the call that takes it: the first quote gets no, the second
    // yes.
    loja_.dialogs->answer(false);
    pdv::printing::ImprimirDavEspelhado(orcamento, false, true);
    loja_.dialogs->answer(true);
    pdv::printing::ImprimirDavEspelhado(orcamento, false, false);
    // Only the two quotes asked, and each did so with the warning text checked here.
    ASSERT_EQ(loja_.dialogs->calls().size(), 2u);
    EXPECT_EQ(loja_.dialogs->calls()[0].text, "Imprimir Valores Unitario?");
    EXPECT_EQ(loja_.dialogs->calls()[0].icon, pdv::platform::dialogs::Icon::Warning);

    ASSERT_EQ(vistas_.size(), 3u);
    // Preview 0 is the DAV with values. Preview 1 is the quote answered no, with zeros but the
    // same amount to pay. Preview 2 is the quote answered yes, with values.
    EXPECT_EQ(textos(vistas_[0].pages[0], "lSubTotal")[0], "19,00");
    EXPECT_EQ(textos(vistas_[1].pages[0], "lSubTotal")[0], "0,00");
    EXPECT_EQ(textos(vistas_[1].pages[0], "lUnitarioFinal")[0], "0,00");
    EXPECT_EQ(textos(vistas_[1].pages[0], "lTotalPagar")[0], textos(vistas_[0].pages[0], "lTotalPagar")[0]);
    EXPECT_EQ(textos(vistas_[2].pages[0], "lSubTotal")[0], "19,00");
    // The shop's logo, downloaded by the session, heads both copies.
    const auto logos = vistas_[0].pages[0].named("RLImage2");
    ASSERT_EQ(logos.size(), 2u);
    EXPECT_FALSE(logos[0]->image.isNull());
    // The session's footer names the terminal.
    EXPECT_TRUE(textos(vistas_[0].pages[0], "lRodape")[0].startsWith("Impresso em "))
        << textos(vistas_[0].pages[0], "lRodape")[0];

    // Without a preview window the operator learns why nothing was shown.
    pdv::printing::seams::reportPreview.clear();
    // With the seam empty the entry throws ReportError instead of showing nothing.
    EXPECT_THROW(pdv::printing::ImprimirDavEspelhado(dav, false, false), rpt::ReportError);
}

// ---------------------------------------------------------------------------------------------
// PDF

QString pdfTexto(const QString& caminho) {
    // Runs pdftotext in layout mode, writing to standard output ("-") so text keeps its columns. A
    // failure or a timeout after 60 s shows up as an expectation with stderr attached, and
    // whatever was read is still returned.
    QProcess p;
    p.start("pdftotext", {"-layout", caminho, "-"});
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

TEST(DavEspelhadoPdf, TwoCopiesOnOnePageCarryTheirFieldsInPlace) {
    pdv::test::TempFolder pasta{"pdv-dav-espelhado"};
    const QString caminho = QString::fromStdString((pasta / "dav.pdf").string());
    // The three-item document is written as a real PDF, so the checks cover drawn text and not
    // only the laid-out items.
    rpt::writePdf(montar(documento(3)), caminho);

    const QString texto = pdfTexto(caminho);
    // pdftotext ends each page with a form feed, so one feed means one page.
    EXPECT_EQ(texto.count("\f"), 1) << texto;  // one page
    EXPECT_EQ(texto.count("Casa Modelo"), 2) << texto;
    EXPECT_EQ(texto.count("Nome: 000007 Francisca Souza"), 2) << texto;
    // The pattern allows the run of spaces that layout mode leaves after "DAV:".
    EXPECT_EQ(texto.count(QRegularExpression("DAV: +003/1234")), 2) << texto;
    // A row reads in column order on one line; the totals beside their captions.
    const QStringList linhas = texto.split('\n');
    // Returns the first line holding the text, with runs of blanks made one, or an empty string
    // when no line holds it.
    auto linhaCom = [&](const QString& parte) {
        for (const QString& l : linhas)
            if (l.contains(parte)) return l.simplified();
        return QString();
    };
    // Row 2 reads code, quantity, unit, description with brand, unit value, discount rate, final
    // value and subtotal, all on one line.
    EXPECT_EQ(linhaCom("1002 "), "1002 2,00 UN Produto 2 Marca X 10,555 10,00 9,50 19,00") << texto;
    EXPECT_TRUE(linhaCom("Total Pagar :").endsWith("Total Pagar : R$ 59,00")) << texto;
    EXPECT_TRUE(linhaCom("TOTAL NOTA :").endsWith("TOTAL NOTA : R$ 69,00")) << texto;
    EXPECT_TRUE(linhaCom("Entregar pela").startsWith("Entregar pela manhã")) << texto;
}

}  // namespace
