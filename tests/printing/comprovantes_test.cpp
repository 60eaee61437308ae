// The receipt builders' rules checked directly (the golden files hold whole texts): column widths
// at several receipt widths, the title and mark decisions, conditional blocks, reading of missing
// and malformed members, and the escaping of data.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "platform/escpos/escpos.h"
#include "platform/format/shop_clock.h"
#include "printing/comprovante_caixa.h"
#include "printing/comprovante_venda.h"
#include "printing/comprovantes_vale.h"
#include "printing/documentos_exemplo.h"
#include "printing/recibos_financeiros.h"
#include "startup/base/rotinas.h"
#include "startup/loja_importada.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "startup/session/tobrik_pdv_sessao_impressao.h"
#include "support/scripted_dialogs.h"
#include "support/temp_home.h"

namespace {

namespace json = pdv::platform::json;
using namespace pdv::printing;
using json::Array;
using json::Object;
using pdv::test::DocumentosExemplo;

// The samples are shared by all tests. Each test copies the document it needs, because the
// builders fill missing members into the object they are given.
const DocumentosExemplo& docs() {
    static const DocumentosExemplo d;
    return d;
}

// Splits only on CR LF and drops the separators. For example, "a\r\nb\r\n" gives {"a","b"}. With
// "a\r\nb" the trailing "b" is dropped and the EXPECT below fails.
std::vector<std::string> linhas(const std::string& texto) {
    std::vector<std::string> out;
    std::size_t inicio = 0;
    // p is the position of the next CR LF, and inicio moves two bytes past it.
    for (std::size_t p; (p = texto.find("\r\n", inicio)) != std::string::npos; inicio = p + 2)
        out.push_back(texto.substr(inicio, p - inicio));
    EXPECT_EQ(inicio, texto.size()) << "text after the last CR LF";
    return out;
}

// The printed characters of a line: tags removed, UTF-8 characters counted.
int visivel(const std::string& linha) {
    // Strips everything from a '<' to the next '>'. The tags' own characters never reach the
    // paper.
    static const std::regex tag("<[^>]*>");
    // TamanhoCaracteres counts UTF-8 characters, not bytes. For example, "Emissão" counts 7,
    // although it is 8 bytes.
    return TamanhoCaracteres(std::regex_replace(linha, tag, ""));
}

// Compares whole lines exactly, tags included.
bool contem(const std::vector<std::string>& ls, const std::string& linha) {
    return std::find(ls.begin(), ls.end(), linha) != ls.end();
}

// Collects the lines in order; the tests use the leading tags to pick one kind of line.
std::vector<std::string> comecandoCom(const std::vector<std::string>& ls, const std::string& prefixo) {
    std::vector<std::string> out;
    for (const auto& l : ls)
        if (l.starts_with(prefixo)) out.push_back(l);
    return out;
}

// ---------------------------------------------------------------------------------------------
// Sale receipt

TEST(ComprovanteVendaTest, ColumnsFollowTheReceiptWidth) {
    // The 32-column width is where several pairs of fields stop fitting side by side. The checks
    // below split on W == 32.
    for (int W : {48, 40, 32}) {
        SCOPED_TRACE(W);
        Object doc = docs().venda();
        const auto ls = linhas(MontarComprovanteVenda(doc, docs().settings(W)));
        // The total's label sits right-aligned in a column of 25 at 48 and 40 (10 spaces plus 15
        // characters), and of 23 at 32 (8 plus 15).
        const auto totais =
            comecandoCom(ls, W == 32 ? "<ad>        Total Produtos:" : "<ad>          Total Produtos:");
        ASSERT_EQ(totais.size(), 1u);
        // Every right-aligned "<ad>" line fills exactly W printed characters.
        for (const auto& l : comecandoCom(ls, "<ad>"))
            EXPECT_EQ(visivel(l), W) << l;
        // The item value line is nine characters wider than the receipt and printed condensed; at
        // 32 columns the value does not fit beside the columns and goes under them.
        const auto valores = comecandoCom(ls, "</ad><c><n>");
        // The sample's five item value lines each split into two at 32 columns. The first line of
        // each pair holds the 39 characters of the columns, and the second holds the value
        // right-aligned to W + 9 = 41.
        ASSERT_EQ(valores.size(), W == 32 ? 10u : 5u);
        for (std::size_t i = 0; i < valores.size(); ++i)
            EXPECT_EQ(visivel(valores[i]), W == 32 && i % 2 == 0 ? 39 : W + 9) << valores[i];
        // At 32 columns an instalment's amount goes under its 26 columns.
        for (const auto& l : comecandoCom(ls, "</fn><ad>"))
            EXPECT_TRUE(visivel(l) == W || (W == 32 && visivel(l) == 26)) << l;
        // The number and the issue date fill the line; at 32 columns the date, whole, goes under
        // the number.
        const auto numero = comecandoCom(ls, "</fn><ae>N. DAV:");
        ASSERT_EQ(numero.size(), 1u);
        // At 32 the number line carries no padding, and the 24-character date line is
        // right-aligned to 32.
        if (W == 32) {
            EXPECT_EQ(numero[0], "</fn><ae>N. DAV:1587</ae>");
            EXPECT_TRUE(contem(ls, "</fn><ae>" + PadLeft("Emissão:14/03/2025 14:42", W) + "</ae>"));
        } else {
            EXPECT_EQ(visivel(numero[0]), W) << numero[0];
        }
        // Checks the line two below the payment heading, which must also fill W.
        EXPECT_EQ(visivel(ls[std::find(ls.begin(), ls.end(), "</FN></ce>Inf. Pagamento") - ls.begin() + 2]),
                  W);
    }
    // At 48 the exact text is checked. "Total Venda:" is padded to 25 (13 spaces plus 12
    // characters) and "R$ 204,54" to 23 (14 spaces plus 9 characters).
    Object doc = docs().venda();
    const auto ls = linhas(MontarComprovanteVenda(doc, docs().settings(48)));
    EXPECT_TRUE(contem(ls, "</fn><ad> Documento Par Vencimento                  valor</ad>"));
    EXPECT_TRUE(contem(ls, "<ad>             Total Venda:              R$ 204,54</ad>"));
}

// A unit price wider than its column (100 million or more) is never cut: the item's line breaks
// before its amounts, the value at the right edge, at every width.
TEST(ComprovanteVendaTest, AWideUnitPriceBreaksTheLineBeforeItsAmounts) {
    for (int W : {48, 40, 32}) {
        SCOPED_TRACE(W);
        Object doc = docs().venda();
        // Only the first item changes; the other items of the sample still print.
        Object& item = doc.arr("itens")[0].asObject();
        item.set("quantidade", 1);
        item.set("valor_unitario", 100000000.0);
        item.set("vl_produtos", 100000000.0);
        item.set("vl_cashback", 0);
        item.set("aliq_desconto", 0);
        // With aliq_desconto at 0 and promocional true, the mark is "*PROMO*" and not a discount.
        // "R$ 100.000.000,00" is 17 characters, wider than the unit price column.
        item.set("promocional", true);
        const auto ls = linhas(MontarComprovanteVenda(doc, docs().settings(W)));
        const auto valores = comecandoCom(ls, "</ad><c><n>");
        std::string impresso;
        for (const auto& l : valores) {
            // No value line may pass the condensed width of W + 9.
            EXPECT_LE(visivel(l), W + 9) << l;
            impresso += l + "\n";
        }
        // The tags are removed from the joined lines, so the search below sees only printed text
        // and the line ends between the lines.
        const std::regex tags("<[^>]*>");
        const std::string texto = std::regex_replace(impresso, tags, "");
        if (W == 32) {
            // At 32 the quantity, price and mark end a line. The value then takes the next line,
            // right-aligned to 41.
            EXPECT_NE(texto.find("1,000 x R$ 100.000.000,00 *PROMO*\n" + PadLeft("R$ 100.000.000,00", W + 9)),
                      std::string::npos)
                << texto;
        } else {
            // At 48 and 40 the description part and the value still print, the value ending its
            // line after a space.
            EXPECT_NE(texto.find("1,000 x R$ 100.000.000,00 *PROMO*"), std::string::npos) << texto;
            EXPECT_NE(texto.find(" R$ 100.000.000,00\n"), std::string::npos) << texto;
        }
    }
}

// The products' and the sale's totals with the cashback given back are sums of money, printed to
// the cent near money's edge.
TEST(ComprovanteVendaTest, TotalsWithTheCashbackAreSumsOfMoney) {
    Object doc = docs().venda();
    doc.set("total_produtos", 99999999999999.0);
    doc.set("total_nota", 99999999999999.0);
    // The sum traced: 99,999,999,999,999.00 + 82.45 = 100,000,000,000,081.45. It prints as "R$
    // 100.000.000.000.081,45", which is 25 characters.
    doc.set("t_cashback", 82.45);
    // An item's value with its cashback too.
    Object& item = doc.arr("itens")[0].asObject();
    item.set("vl_produtos", 99999999999999.0);
    item.set("vl_cashback", 82.45);
    const auto ls = linhas(MontarComprovanteVenda(doc, docs().settings(48)));
    const auto valores = comecandoCom(ls, "</ad><c><n>");
    // The item's value line may be split over two lines, so the first two lines are joined before
    // searching for the figure.
    ASSERT_GE(valores.size(), 2u);
    // The label column shrinks from 25 to 48 - 25 = 23, so the 25-character figure still ends at
    // the right edge.
    EXPECT_NE((valores[0] + valores[1]).find("R$ 100.000.000.000.081,45"), std::string::npos)
        << valores[0] << valores[1];
    // The figure is wider than its column: the label gives way to it.
    for (const char* rotulo : {"Total Produtos:", "Total Venda:"})
        EXPECT_TRUE(contem(ls, "<ad>" + PadLeft(rotulo, 23) + "R$ 100.000.000.000.081,45</ad>")) << rotulo;
}

TEST(ComprovanteVendaTest, PreSaleHasBothTitlesAndNoPaymentBlocks) {
    Object doc = docs().preVenda();
    // Asserts that the sample has payment and instalment data. Their absence from the output then
    // comes from the status, not from empty arrays.
    ASSERT_FALSE(doc.arr("pagamento").empty());
    ASSERT_FALSE(doc.arr("desdobramento").empty());
    const auto ls = linhas(MontarComprovanteVenda(doc, docs().settings(48)));
    // A pre-sale prints two titles on consecutive lines: the short one and then the full one.
    EXPECT_EQ(ls[6], "</ce><n>*** PV ***</N>");
    EXPECT_EQ(ls[7], "</ce><n>*** PRÉ-VENDA ***</N>");
    EXPECT_FALSE(contem(ls, "</FN></ce>Inf. Pagamento"));
    EXPECT_FALSE(contem(ls, "</FN></ce>Dados Parcelamento"));

    // Only the exact status counts.
    doc.set("status", "Pre-Venda");
    // The status changed above is spelled another way, so the document is printed as an ordinary
    // sale again: no second title, and the payment block returns.
    const auto outra = linhas(MontarComprovanteVenda(doc, docs().settings(48)));
    EXPECT_FALSE(contem(outra, "</ce><n>*** PRÉ-VENDA ***</N>"));
    EXPECT_TRUE(contem(outra, "</FN></ce>Inf. Pagamento"));
}

TEST(ComprovanteVendaTest, QuoteTitleComesFromModeloidAndTheSlipFromModeloDocumentoId) {
    Object doc = docs().venda();
    // On the sale receipt, modeloid 4 gives the quote title. The exchange slip reads
    // modelo_documento_id instead, so the value 3 there gives it the auxiliary-document title and
    // the exchange heading.
    doc.set("modeloid", 4);
    doc.set("modelo_documento_id", 3);
    auto ls = linhas(MontarComprovanteVenda(doc, docs().settings(48)));
    EXPECT_TRUE(contem(ls, "</ce><n> O R Ç A M E N T O </N>"));
    EXPECT_FALSE(contem(ls, "</ce><n> Documento Auxiliar de Vendas</N>"));
    ls = linhas(MontarComprovanteTroca(doc, docs().settings(48)));
    EXPECT_TRUE(contem(ls, "</ce><n> Documento Auxiliar de Vendas</N>"));
    EXPECT_TRUE(contem(ls, "<in><e></ce>COMPROVANTE PARA TROCA</e></in>"));

    // Swapping the two values swaps the results. The slip becomes a quote with no exchange heading
    // and none of its item, total or delivery lines.
    doc.set("modeloid", 3);
    doc.set("modelo_documento_id", 4);
    ls = linhas(MontarComprovanteTroca(doc, docs().settings(48)));
    EXPECT_TRUE(contem(ls, "</ce><n> O R Ç A M E N T O </N>"));
    EXPECT_FALSE(contem(ls, "<in><e></ce>COMPROVANTE PARA TROCA</e></in>"));
    // The slip has no items, values or additional data.
    EXPECT_TRUE(comecandoCom(ls, "<c><ae>").empty());
    EXPECT_TRUE(comecandoCom(ls, "<ad>").empty());
    EXPECT_TRUE(comecandoCom(ls, "</FN>Entregar").empty());
}

TEST(ComprovanteVendaTest, ItemCodeAndMark) {
    // gtinGrade cases: null, blank and empty fall back to produto_id padded to six digits
    // ("000042"). A non-blank code prints as given, its spaces included. A positive aliq gives a
    // discount mark with two decimals even on a promotional item. A zero or negative aliq gives
    // "*PROMO*" when the item is promotional, and blanks otherwise.
    struct Caso {
        json::Value gtinGrade;
        double aliq;
        bool promo;
        std::string descricao;  // the item's first line
        std::string marca;      // the ten characters of the mark column
    } casos[] = {
        {nullptr, 0, true, "<c><ae>001 000042 CERVEJA </ae></c>", "   *PROMO*"},
        {"   ", 12.5, true, "<c><ae>001 000042 CERVEJA </ae></c>", " (-12,50%)"},
        {"", 5, false, "<c><ae>001 000042 CERVEJA </ae></c>", "  (-5,00%)"},
        {" 789A ", 0, false, "<c><ae>001  789A  CERVEJA </ae></c>", "          "},
        {"7891", -3, true, "<c><ae>001 7891 CERVEJA </ae></c>", "   *PROMO*"},
    };
    // Each document holds only the item, so every other member is read as missing.
    for (const auto& c : casos) {
        SCOPED_TRACE(c.descricao + c.marca);
        Object item{{"produto_id", 42},       {"gtin_grade", c.gtinGrade}, {"descricao", "CERVEJA"},
                    {"quantidade", 1},        {"valor_unitario", 5.99},    {"aliq_desconto", c.aliq},
                    {"promocional", c.promo}, {"vl_produtos", 5.99}};
        Object doc{{"itens", Array{item}}};
        const auto ls = linhas(MontarComprovanteVenda(doc, docs().settings(48)));
        const auto desc = comecandoCom(ls, "<c><ae>");
        ASSERT_EQ(desc.size(), 1u);
        EXPECT_EQ(desc[0], c.descricao);
        const auto valor = comecandoCom(ls, "</ad><c><n>");
        ASSERT_EQ(valor.size(), 1u);
        // Skips the 11 characters of "</ad><c><n>" and the 29 characters of the columns before the
        // 10-character mark column.
        EXPECT_EQ(valor[0].substr(11 + 29, 10), c.marca);
    }
}

TEST(ComprovanteVendaTest, CashbackLinesOnlyWithCashback) {
    Object doc = docs().venda();
    auto ls = linhas(MontarComprovanteVenda(doc, docs().settings(48)));
    EXPECT_EQ(comecandoCom(ls, "</ce><n>CashBack ").size(), 1u);
    EXPECT_TRUE(contem(ls, "</ce><n>CashBack R$ 1,50 </N>"));
    // With cashback there are two "</lf>" lines. One of them goes with the cashback block, so one
    // remains once the cashback is zero.
    EXPECT_EQ(std::count(ls.begin(), ls.end(), "</lf>"), 2);

    for (auto& v : doc.arr("itens"))
        v.asObject().set("vl_cashback", 0);
    doc.set("t_cashback", 0);
    ls = linhas(MontarComprovanteVenda(doc, docs().settings(48)));
    EXPECT_TRUE(comecandoCom(ls, "</ce><n>CashBack").empty());
    EXPECT_TRUE(comecandoCom(ls, "<ad>          Total CashBack:").empty());
    EXPECT_EQ(std::count(ls.begin(), ls.end(), "</lf>"), 1);  // only the one before the bar code
}

// A document the terminal made carries the surcharge in total_outras_despesas and the customer's
// phone in "fone"; a back office may answer them in total_outros_acrescimo and in the person's
// "fones" list: the receipt prints them from whichever member holds them.
TEST(ComprovanteVendaTest, OutrosAndThePhoneFromWhicheverMemberHoldsThem) {
    struct Caso {
        const char* nome;
        Object totais;
        std::string outros;
    };
    // Order of preference: the terminal's member is used when it is non-zero. A zero there falls
    // through to the back office's member. When both are set, the terminal's 1.28 wins over 1.5.
    // When neither is present, the value is zero.
    const Caso outros[] = {
        {"terminal", Object{{"total_outras_despesas", 1.28}}, "R$ 1,28"},
        {"back office", Object{{"total_outros_acrescimo", 1.28}}, "R$ 1,28"},
        {"terminal's zero", Object{{"total_outras_despesas", 0}, {"total_outros_acrescimo", 1.28}},
         "R$ 1,28"},
        {"both", Object{{"total_outras_despesas", 1.28}, {"total_outros_acrescimo", 1.5}}, "R$ 1,28"},
        {"neither", Object{}, "R$ 0,00"},
    };
    for (const Caso& c : outros) {
        SCOPED_TRACE(c.nome);
        Object doc = docs().venda();
        // The sample's own surcharge member is removed first, so only the case's members are
        // present.
        doc.removeAll("total_outras_despesas");
        for (const auto& [nome, valor] : c.totais)
            doc.set(nome, valor);
        const auto ls = linhas(MontarComprovanteVenda(doc, docs().settings(48)));
        EXPECT_TRUE(contem(ls, "<ad>" + PadLeft("Total Outros:", 25) + PadLeft(c.outros, 23) + "</ad>"));
    }

    // Copies a phone entry and sets its principal flag.
    const auto fone = [](const Object& f, bool principal) {
        Object o = f;
        o.set("principal", principal);
        return o;
    };
    const Object celular{{"fone", "19991234567"}, {"tipo", "Celular"}};
    const Object fixo{{"fone", "1932345678"}, {"tipo", "Residencial"}};
    struct CasoFone {
        const char* nome;
        Object cliente;
        std::string telefone;
    };
    // Phone cases: a non-empty top-level "fone" wins over the list. An empty one makes the
    // principal entry win. With no principal entry, the first entry with a non-blank number wins
    // (the " " entry is skipped). An empty list gives "".
    const CasoFone fones[] = {
        {"fone", Object{{"fone", "1933334444"}, {"fones", Array{fone(celular, true)}}}, "1933334444"},
        {"principal", Object{{"fone", ""}, {"fones", Array{fone(fixo, false), fone(celular, true)}}},
         "19991234567"},
        {"first with a number",
         Object{{"fones", Array{Object{{"fone", " "}}, fone(fixo, false), fone(celular, false)}}},
         "1932345678"},
        {"none", Object{{"fones", Array{}}}, ""},
    };
    for (const CasoFone& c : fones) {
        SCOPED_TRACE(c.nome);
        Object doc = docs().venda();
        // The customer is copied, changed and set back on the document.
        Object cliente = doc.obj("cliente");
        cliente.removeAll("fone");
        for (const auto& [nome, valor] : c.cliente)
            cliente.set(nome, valor);
        doc.set("cliente", cliente);
        // TelefoneCliente returns the same number the receipt prints after "TELEFONE:".
        EXPECT_EQ(TelefoneCliente(cliente), c.telefone);
        const auto ls = linhas(MontarComprovanteVenda(doc, docs().settings(48)));
        EXPECT_TRUE(contem(ls, "</fn><ae>TELEFONE:" + c.telefone + "</ae>"));
    }
}

TEST(ComprovanteVendaTest, NumberWiderThanTheReceiptLeavesAnEmptyDateField) {
    Object doc = docs().vendaNomesLongos();
    const auto ls = linhas(MontarComprovanteVenda(doc, docs().settings(48)));
    // The number alone fills or exceeds the line, so the date field gets no room and no date is
    // printed.
    EXPECT_TRUE(contem(ls, "</fn><ae>N. DOCUMENTO AUXILIAR DE VENDA À PRAZO:123456789012</ae>"));
    // The number's width counts bytes: an accented abbreviation narrows the date field.
    doc.set("n_modelo_documento_abreviado", "ORÇ");
    // "N. ORÇ:7" is 8 characters but 9 bytes. The padding is 48 - 9 - 24, where 24 is the length
    // of the date text, so the printed line is 47 characters, one short of the paper.
    doc.set("documento", 7);
    const auto curtas = linhas(MontarComprovanteVenda(doc, docs().settings(48)));
    EXPECT_TRUE(contem(
        curtas, "</fn><ae>N. ORÇ:7" + std::string(48 - 9 - 24, ' ') + "Emissão:14/03/2025 14:42</ae>"));
}

TEST(ComprovanteVendaTest, BarCodeIsSeriesAndNumber) {
    struct Caso {
        json::Value serie, documento;
        std::string conteudo;
    } casos[] = {{3, 1587, "003000001587"},
                 {nullptr, nullptr, "000000000000"},
                 {1234, 5, "1234000000005"},
                 {2, 12345678901LL, "00212345678901"},
                 {"7", "42", "007000000042"}};
    // The series is zero-padded to 3 digits and the number to 9, and neither is cut. For example,
    // 3 and 1587 give "003" + "000001587". A series of 1234 keeps its 4 digits, an 11-digit number
    // keeps all 11, nulls read as zero, and numeric text reads as the number.
    for (const auto& c : casos) {
        Object doc{{"serie_id", c.serie}, {"documento", c.documento}};
        const auto ls = linhas(MontarComprovanteTroca(doc, docs().settings(48)));
        EXPECT_TRUE(contem(ls, "<code128>" + c.conteudo + "</code128>")) << c.conteudo;
    }
}

TEST(ComplementoNfceTest, CustomerOnlyAboveIdOneSellerOnlyWhenNamed) {
    struct Caso {
        json::Value id;
        std::string vendedor;
        std::string primeira;
    } casos[] = {
        {2, "Tatiane Moura", "</fn><ae>CLIENTE:(2)Francisca Silva Costa</ae>"},
        {1, "Tatiane Moura", "</fn><ae>Vendedor :Tatiane Moura</ae>"},
        {0, "  ", "</lf>"},
        {nullptr, "", "</lf>"},
        {"15", "", "</fn><ae>CLIENTE:(15)Francisca Silva Costa</ae>"},
    };
    // The customer line is printed only for an id above 1, numeric text included. The seller line
    // is printed only for a non-blank name. With neither, the block opens with "</lf>". Every case
    // ends with the full cut and never resets the printer with "</zera>".
    for (const auto& c : casos) {
        SCOPED_TRACE(c.primeira);
        Object doc = docs().venda();
        doc.obj("cliente").set("id", c.id);
        doc.set("n_vendedor", c.vendedor);
        const auto ls = linhas(MontarComplementoNfce(doc, docs().settings(48)));
        EXPECT_EQ(ls.front(), c.primeira);
        EXPECT_EQ(ls.back(), "</corte_total>");
        EXPECT_FALSE(contem(ls, "</zera>"));
    }
}

// The NFC-e's block carries what is about the sale, not the non-fiscal receipt's footer: no shop
// messages, no footer text and no second web address (the fiscal receipt prints its own).
TEST(ComplementoNfceTest, NoFooterOfTheNonFiscalReceipt) {
    Object doc = docs().venda();
    const ReceiptSettings conf = docs().settings(48);
    // mensagem1 must be non-empty, or finding it would match at position 0.
    ASSERT_FALSE(conf.mensagem1.empty());
    const std::string t = MontarComplementoNfce(doc, conf);
    for (const std::string& fora : {conf.mensagem1, conf.mensagem2, conf.msgReportDevolucao, conf.rodape,
                                    std::string(kMakerWebAddress)})
        EXPECT_EQ(t.find(fora), std::string::npos) << fora;
    const auto ls = linhas(t);
    EXPECT_TRUE(contem(ls, "</fn><ae>Vendedor :" + doc.str("n_vendedor") + "</ae>"));
    EXPECT_TRUE(contem(ls, "</FN>" + doc.str("dados_adicionais")));
    EXPECT_TRUE(contem(ls, "</fb></ce>Usuario " + conf.usuarioEmail));
    // The block ends by feeding the paper and then making the full cut.
    const std::vector<std::string> fim(ls.end() - 2, ls.end());
    EXPECT_EQ(fim, (std::vector<std::string>{"</pular_linhas>", "</corte_total>"}));
}

// ---------------------------------------------------------------------------------------------
// Financial receipts

TEST(PendenciasTest, DueTodayIsOverdueTomorrowAndUnreadableAreStillToFallDue) {
    struct Caso {
        std::string vencimento;
        std::string vencida, vencer;
    } casos[] = {
        {"2025-03-14", "R$ 10,00", "R$ 0,00"}, {"2025-03-13", "R$ 10,00", "R$ 0,00"},
        {"2025-03-15", "R$ 0,00", "R$ 10,00"}, {"2025-02-30", "R$ 0,00", "R$ 10,00"},
        {"", "R$ 0,00", "R$ 10,00"},
    };
    // A due date on or before the cases' first date counts as overdue. A later date, an impossible
    // day of the month or an empty text counts as still to fall due. The general total is always
    // 10.
    for (const auto& c : casos) {
        SCOPED_TRACE(c.vencimento);
        Object r{
            {"itens",
             Array{Object{{"documento", "X"}, {"parcela", 1}, {"vencimento", c.vencimento}, {"valor", 10}}}}};
        const auto ls = linhas(MontarComprovantePendencias(r, docs().settings(48)));
        EXPECT_TRUE(contem(ls, "<ad>" + PadLeft("Total Vencida:", 25) + PadLeft(c.vencida, 23) + "</ad>"));
        EXPECT_TRUE(contem(ls, "<ad>" + PadLeft("Total Vencer:", 25) + PadLeft(c.vencer, 23) + "</ad>"));
        EXPECT_TRUE(contem(ls, "<ad>" + PadLeft("Total Geral:", 25) + PadLeft("R$ 10,00", 23) + "</ad>"));
    }
}

// The totals are sums of money to the cent near its edge; a total money cannot hold prints "Valor
// Invalido" in place of its figure, never a wrapped one.
TEST(PendenciasTest, TotalsAreSumsOfMoney) {
    // A figure wider than its column takes the label's room.
    const auto total = [](const std::string& rotulo, const std::string& valor) {
        // A value of up to 23 characters sits in the 23-column value field after a 25-column
        // label. A wider value leaves 48 minus its width for the label.
        const int largura = TamanhoCaracteres(valor);
        return "<ad>" +
               (largura <= 23 ? PadLeft(rotulo, 25) + PadLeft(valor, 23)
                              : PadLeft(rotulo, 48 - largura) + valor) +
               "</ad>";
    };
    const auto parcela = [](double valor, const char* vencimento) {
        return Object{{"documento", "X"}, {"parcela", 1}, {"vencimento", vencimento}, {"valor", valor}};
    };
    // Overdue is 99,999,999,999,999.00 + 82.45. To fall due is 900,000,000,000,000.00. The general
    // total, about 1,000,000,000,000,081.45, is past what money can hold and prints "Valor
    // Invalido".
    Object r{{"itens", Array{parcela(99999999999999.0, "2025-03-01"), parcela(82.45, "2025-03-01"),
                             parcela(900000000000000.0, "2025-04-01")}}};
    auto ls = linhas(MontarComprovantePendencias(r, docs().settings(48)));
    EXPECT_TRUE(contem(ls, total("Total Vencida:", "R$ 100.000.000.000.081,45")));
    EXPECT_TRUE(contem(ls, total("Total Vencer:", "R$ 900.000.000.000.000,00")));
    EXPECT_TRUE(contem(ls, total("Total Geral:", "Valor Invalido")));

    // A second 900,000,000,000,000.00 instalment makes the to-fall-due total
    // 1,800,000,000,000,000.00, which also prints "Valor Invalido".
    r.arr("itens").add(parcela(900000000000000.0, "2025-04-01"));
    ls = linhas(MontarComprovantePendencias(r, docs().settings(48)));
    EXPECT_TRUE(contem(ls, total("Total Vencer:", "Valor Invalido")));

    // Every original value of the receipt's items is set to 900,000,000,000,000.00, so the summed
    // totals pass what money can hold.
    Object baixa = docs().reciboBaixa();
    for (auto& v : baixa.arr("itens"))
        v.asObject().set("valor_original", 900000000000000.0);
    ls = linhas(MontarReciboBaixa(baixa, docs().settings(48)));
    EXPECT_TRUE(contem(ls, total("Total Original:", "Valor Invalido")));
    EXPECT_TRUE(contem(ls, total("Total Pagar:", "Valor Invalido")));
    EXPECT_TRUE(contem(ls, total("Total Residuos:", "Valor Invalido")));
}

TEST(PendenciasTest, ColumnsAtEveryWidth) {
    // At every width the right-aligned total lines fill W, while the instalment lines fill W or,
    // at 32, take 26 columns.
    for (int W : {48, 40, 32}) {
        Object r = docs().pendencias();
        const auto ls = linhas(MontarComprovantePendencias(r, docs().settings(W)));
        // At 32 columns an amount does not fit beside the instalment's 26 and goes under it.
        for (const auto& l : comecandoCom(ls, "</fn><ad>"))
            EXPECT_TRUE(visivel(l) == W || (W == 32 && visivel(l) == 26)) << l;
        for (const auto& l : comecandoCom(ls, "<ad>"))
            EXPECT_EQ(visivel(l), W) << l;
    }
    Object r = docs().pendencias();
    const auto ls = linhas(MontarComprovantePendencias(r, docs().settings(48)));
    EXPECT_TRUE(contem(ls, "</fn><ad>DOCUMENTO  PAR VENCIMENTO                  VALOR</ad>"));
}

TEST(ReciboBaixaTest, DetailColumnsAndSeparators) {
    Object r = docs().reciboBaixa();
    auto ls = linhas(MontarReciboBaixa(r, docs().settings(48)));
    const auto detalhe = comecandoCom(ls, "</fn><ad>");
    // Three detail lines for each of the sample's two instalments.
    ASSERT_EQ(detalhe.size(), 6u);
    // 15 + 1 + 13 + 1 + 18 + 1; the amounts in 15, 15 and 16 never cut: the third goes to a line
    // of its own.
    EXPECT_EQ(detalhe[0], "</fn><ad>    Doc.:1412-2 Parc.:002/003    Venc:10/02/2025 </ad>");
    EXPECT_EQ(detalhe[1], "</fn><ad>S/Enc.:R$ 123,45 Pagar.:R$ 127,15</ad>");
    EXPECT_EQ(detalhe[2], "</fn><ad>" + PadRight("Pago.:R$ 127,15", 48) + "</ad>");
    // dupla1 is the line just after the detail heading. dupla2 is the next double line after it,
    // so the range covers the detail block.
    const auto dupla1 = std::find(ls.begin(), ls.end(), "</FN></ce>D E T A L H A M E N T O") + 1;
    const auto dupla2 = std::find(dupla1 + 1, ls.end(), "</linha_dupla>");
    // The two instalments are separated by exactly one single line.
    EXPECT_EQ(std::count(dupla1, dupla2, "</linha_simples>"), 1);

    // A single instalment: no separator inside the detail block.
    r.arr("itens").removeAt(1);
    // With one instalment left, the block holds the line after the heading and three detail lines,
    // with no separator.
    ls = linhas(MontarReciboBaixa(r, docs().settings(48)));
    const auto d1 = std::find(ls.begin(), ls.end(), "</FN></ce>D E T A L H A M E N T O") + 1;
    const auto d2 = std::find(d1 + 1, ls.end(), "</linha_dupla>");
    EXPECT_EQ(std::count(d1, d2, "</linha_simples>"), 0);
    EXPECT_EQ(d2 - d1, 4);
}

// ---------------------------------------------------------------------------------------------
// Vouchers and the cash movement slip

TEST(ValesTest, DateLinesAndCustomerAddress) {
    for (int W : {48, 40}) {
        SCOPED_TRACE(W);
        Object doc = docs().venda();
        auto ls = linhas(ImprimirPromissoria(doc, docs().settings(W)));
        const auto data = comecandoCom(ls, "</fn><ae>OPERAÇÃO: VENDA");
        ASSERT_EQ(data.size(), 1u);
        // The date's field is W - 17 wide, and wider rather than cut.
        EXPECT_EQ(data[0], "</fn><ae>OPERAÇÃO: VENDA" +
                               PadLeft("Emissão:14/03/2025 14:42", std::max(W - 17, 24)) + "</ae>");
        EXPECT_TRUE(contem(ls, "</fn><ae>ENDERECO:Avenida Orosimbo Maia,91</ae>"));
        // One line for each of the sample's three instalments.
        EXPECT_EQ(comecandoCom(ls, "</fn><ad>    1587-").size(), 3u);
        // A single dashed signature line.
        EXPECT_EQ(std::count(ls.begin(), ls.end(), "</ce><n>----------------------------</N>"), 1);

        Object vale = docs().vendaContraVale();
        ls = linhas(ImprimirContraVale(vale, docs().settings(W)));
        EXPECT_TRUE(contem(ls, "</fn><ae>" + PadLeft("Emissão:14/03/2025 14:50", W) + "</ae>"));
        EXPECT_TRUE(contem(ls, "<code128>CV20250042</code128>"));  // trimmed for the bar code only
        EXPECT_TRUE(contem(ls, "</fn><ae>Codigo:  CV20250042 </ae>"));
    }
}

TEST(ValesTest, OneCompleteGiftVoucherPerItem) {
    Object doc = docs().vendaValePresente();
    const auto ls = linhas(ImprimirValePresente(doc, docs().settings(48)));
    // Each voucher begins with the "</zera>" line.
    std::vector<std::size_t> inicios;
    for (std::size_t i = 0; i < ls.size(); ++i)
        if (ls[i] == "</zera>") inicios.push_back(i);
    ASSERT_EQ(inicios.size(), 2u);
    // The second voucher starting exactly halfway shows that both vouchers have the same number of
    // lines.
    EXPECT_EQ(inicios[1] * 2, ls.size());  // two equal-length vouchers
    EXPECT_EQ(ls[inicios[1] - 1], "</corte_total>");
    EXPECT_EQ(ls.back(), "</corte_total>");
    // The code and value lines sit at the same offsets, 18 and 19, from each voucher's start.
    EXPECT_EQ(ls[18], "</fn><ae>Codigo: 2000000001016</ae>");
    EXPECT_EQ(ls[19], "</fn><ae>Valor: R$ 50,00</ae>");
    EXPECT_EQ(ls[inicios[1] + 18], "</fn><ae>Codigo: 2000000001023</ae>");
    EXPECT_EQ(ls[inicios[1] + 19], "</fn><ae>Valor: R$ 150,00</ae>");

    Object semItens = docs().vendaContraVale();
    // A document with no gift voucher items gives empty text, not even a cut.
    EXPECT_EQ(ImprimirValePresente(semItens, docs().settings(48)), "");
}

TEST(MovimentoCaixaTest, TitleIsTheOnlyDifferenceAndIdIsTwelveDigits) {
    // Two separate copies, since each build may add members to its document.
    Object a = docs().movimentoCaixa();
    Object b = docs().movimentoCaixa();
    const auto sangria = linhas(MontarComprovanteMovimentoCaixa(a, true, docs().settings(48)));
    const auto suprimento = linhas(MontarComprovanteMovimentoCaixa(b, false, docs().settings(48)));
    ASSERT_EQ(sangria.size(), suprimento.size());
    for (std::size_t i = 0; i < sangria.size(); ++i) {
        if (i != 6) {
            EXPECT_EQ(sangria[i], suprimento[i]);
        }
    }
    EXPECT_EQ(sangria[6], "</ce><n>*** S A N G R I A ***</N>");
    EXPECT_EQ(suprimento[6], "</ce><n>*** S U P R I M E N T O ***</N>");
    // An id of 5 is zero-padded to 12 digits for the bar code.
    EXPECT_TRUE(contem(sangria, "<code128>000000000005</code128>"));
    EXPECT_TRUE(
        contem(sangria, "<ad>" + std::string(24, ' ') + "Valor:" + PadLeft("R$ 1.250,00", 18) + "</ad>"));

    // 9007199254740993 is 2^53 + 1, which a double cannot hold. Printing it exactly shows the id
    // is read as an integer.
    Object grande{{"id", 9007199254740993LL}};
    const auto ls = linhas(MontarComprovanteMovimentoCaixa(grande, true, docs().settings(48)));
    EXPECT_TRUE(contem(ls, "<code128>9007199254740993</code128>"));
}

// ---------------------------------------------------------------------------------------------
// Every builder

using Builder = std::function<std::string(Object&, const ReceiptSettings&)>;

// A builder under a name, with the sample document it is normally given.
struct Montador {
    const char* nome;
    Builder montar;
    Object (DocumentosExemplo::*exemplo)() const;
};

const std::vector<Montador>& montadores() {
    using D = DocumentosExemplo;
    // The sangria entry wraps the cash movement builder in a lambda to fix its bool at true,
    // giving it the common builder signature.
    static const std::vector<Montador> m = {
        {"venda", MontarComprovanteVenda, &D::venda},
        {"troca", MontarComprovanteTroca, &D::venda},
        {"nfce", MontarComplementoNfce, &D::venda},
        {"pendencias", MontarComprovantePendencias, &D::pendencias},
        {"recibo", MontarReciboBaixa, &D::reciboBaixa},
        {"promissoria", ImprimirPromissoria, &D::venda},
        {"contra_vale", ImprimirContraVale, &D::vendaContraVale},
        {"vale_presente", ImprimirValePresente, &D::vendaValePresente},
        {"sangria",
         [](Object& o, const ReceiptSettings& c) { return MontarComprovanteMovimentoCaixa(o, true, c); },
         &D::movimentoCaixa},
    };
    return m;
}

// Every text value of a document (numbers and booleans stay) through f.
void trocarTextos(json::Value& v, const std::function<std::string(const std::string&)>& f) {
    // Only values change; member names stay as they are.
    if (v.isString()) {
        v = f(v.asString());
    } else if (v.isObject()) {
        for (auto& m : v.asObject())
            trocarTextos(m.second, f);
    } else if (v.isArray()) {
        for (auto& e : v.asArray())
            trocarTextos(e, f);
    }
}

TEST(TodosComprovantesTest, DataCannotActAsTagsOrPrinterCommands) {
    // Hostile data gives exactly the text of data whose tag and control characters were already
    // harmless: no data value opens a tag, sends a control byte or breaks a line.
    const auto hostil = [](const std::string& s) {
        // The hostile text closes and opens tags and then adds ESC p, NUL, CR and LF. The explicit
        // length of 5 keeps the NUL byte, which would otherwise end the string literal.
        return "</corte_total><e>" + s + std::string("\x1Bp\0\r\n", 5);
    };
    // This expects each '<' in data to print as U+2039 and each of ESC, NUL, CR and LF to print as
    // a space, while 'p' stays.
    const auto inofensivo = [](const std::string& s) { return "\u2039/corte_total>\u2039e>" + s + " p   "; };
    for (const auto& m : montadores()) {
        SCOPED_TRACE(m.nome);
        ReceiptSettings conf = docs().settings(48);
        ReceiptSettings confInofensiva = conf;
        // The three text fields of the settings that reach the receipt get the same hostile or
        // harmless text as the document.
        for (auto [campo, f] : {std::pair{&ReceiptSettings::usuarioEmail, 0},
                                {&ReceiptSettings::rodape, 0},
                                {&ReceiptSettings::mensagem1, 0}}) {
            (void)f;
            conf.*campo = hostil(conf.*campo);
            confInofensiva.*campo = inofensivo(confInofensiva.*campo);
        }
        // The total mask's '<' must be treated the same way as data.
        conf.mascaraTotalizador = "<R$ #,##0.00,";
        confInofensiva.mascaraTotalizador = "\u2039R$ #,##0.00,";

        // The document is held as a Value so that trocarTextos can walk it from the root.
        json::Value a = (docs().*m.exemplo)();
        json::Value b = a;
        trocarTextos(a, hostil);
        trocarTextos(b, inofensivo);
        const std::string textoHostil = m.montar(a.asObject(), conf);
        EXPECT_EQ(textoHostil, m.montar(b.asObject(), confInofensiva));
        // No ESC byte from the data survives into the text.
        EXPECT_EQ(textoHostil.find('\x1B'), std::string::npos);
    }
}

// A label and its value at 48, 42 and 32 columns: the label's column of 25 as long as the value
// fits beside it, then the label gives way; a label that cannot stand beside the value takes a line
// of its own. The value is always whole and right-aligned at the paper's edge.
TEST(ReceiptWriterTest, TheLabelGivesWayToTheValue) {
    struct Caso {
        int W;
        std::string rotulo;
        double valor;
        std::vector<std::string> esperado;
    };
    // Cut to 25 characters, it becomes "Cartao de Credito Parcela".
    const std::string longo = "Cartao de Credito Parcelado:";  // 28 characters, cut to 25 as written
    // Worked cases. At 32, 12 + 9 fits and the label is padded to 23. The 15-character value
    // leaves 17 for the label. The 21-character value gets 25 + 23 at 48 and 21 + 21 at 42. At 32
    // it would leave only 11 columns for a 12-character label, so the label and value take a line
    // each. The cut long label needs 25 + 9 = 34 at 32, so it splits as well.
    const std::vector<Caso> casos = {
        {48,
         "Total Venda:",
         204.54,
         {"<ad>" + PadLeft("Total Venda:", 25) + PadLeft("R$ 204,54", 23) + "</ad>"}},
        {32, "Total Venda:", 204.54, {"<ad>" + PadLeft("Total Venda:", 23) + "R$ 204,54</ad>"}},
        {32, "Total Venda:", 1234567.89, {"<ad>" + PadLeft("Total Venda:", 17) + "R$ 1.234.567,89</ad>"}},
        {42,
         "Total Venda:",
         1234567.89,
         {"<ad>" + PadLeft("Total Venda:", 25) + PadLeft("R$ 1.234.567,89", 17) + "</ad>"}},
        {48,
         "Total Venda:",
         123456789012.34,
         {"<ad>" + PadLeft("Total Venda:", 25) + "  R$ 123.456.789.012,34</ad>"}},
        {42,
         "Total Venda:",
         123456789012.34,
         {"<ad>" + PadLeft("Total Venda:", 21) + "R$ 123.456.789.012,34</ad>"}},
        {32,
         "Total Venda:",
         123456789012.34,
         {"<ad>" + PadLeft("Total Venda:", 32) + "</ad>",
          "<ad>" + PadLeft("R$ 123.456.789.012,34", 32) + "</ad>"}},
        {48, longo, 10, {"<ad>Cartao de Credito Parcela" + PadLeft("R$ 10,00", 23) + "</ad>"}},
        {32,
         longo,
         204.54,
         {"<ad>" + PadLeft("Cartao de Credito Parcela", 32) + "</ad>",
          "<ad>" + PadLeft("R$ 204,54", 32) + "</ad>"}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.rotulo + " " + std::to_string(c.W) + " " + std::to_string(c.valor));
        ReceiptSettings conf = docs().settings(c.W);
        // A writer alone; linhas().linhas() yields its lines without line ends.
        ReceiptWriter r(conf);
        r.linhaTotal(c.rotulo, c.valor);
        EXPECT_EQ(r.linhas().linhas(), c.esperado);
        for (const std::string& l : r.linhas().linhas())
            EXPECT_LE(visivel(l), c.W) << l;
    }
}

bool soNulos(const json::Value& v) {
    // A null is accepted. An object passes when every member is null or again such an object, so
    // an empty object passes too.
    if (v.isNull()) return true;
    if (!v.isObject()) return false;
    for (const auto& m : v.asObject())
        if (!soNulos(m.second)) return false;
    return true;
}

TEST(TodosComprovantesTest, MissingMembersReadEmptyAndAreThenHeldAsNull) {
    for (const auto& m : montadores()) {
        SCOPED_TRACE(m.nome);
        Object vazio;
        const std::string texto = m.montar(vazio, docs().settings(48));
        // Every builder except the gift voucher ends by feeding and making a full cut. With no
        // items, the gift voucher prints nothing.
        if (std::string(m.nome) != "vale_presente") {
            EXPECT_TRUE(texto.ends_with("</pular_linhas>\r\n</corte_total>\r\n"));
        }
        // Reading a missing member adds it to the document.
        EXPECT_FALSE(vazio.empty());
        // Read members are now held: nulls, or objects that hold only nulls.
        for (const auto& membro : vazio)
            EXPECT_TRUE(soNulos(membro.second)) << membro.first;
    }
    Object doc;
    MontarComprovanteVenda(doc, docs().settings(48));
    // Some of the members the sale builder reads, each now present in the empty document.
    for (const char* membro : {"n_vendedor", "documento", "data_emissao", "total_nota", "itens", "empresa"})
        EXPECT_TRUE(doc.contains(membro)) << membro;
}

// Each case puts text that cannot be read as a number into a member the builder reads as one. The
// build must throw json::ConversionError instead of printing. Numeric text such as "15" is
// accepted elsewhere, but "37,80" with a comma is not.
TEST(TodosComprovantesTest, TextThatIsNotANumberStopsTheBuilder) {
    struct Caso {
        const char* nome;
        std::function<void(Object&)> estragar;
    } casos[] = {
        {"venda", [](Object& d) { d.arr("itens")[0].asObject().set("quantidade", "dois"); }},
        {"troca", [](Object& d) { d.set("documento", "N/A"); }},
        {"nfce", [](Object& d) { d.obj("cliente").set("id", "consumidor"); }},
        {"pendencias", [](Object& d) { d.arr("itens")[1].asObject().set("valor", "R$ 10"); }},
        {"recibo", [](Object& d) { d.arr("itens")[0].asObject().set("valor_juros", "x"); }},
        {"promissoria", [](Object& d) { d.arr("desdobramento")[2].asObject().set("parcela", "terceira"); }},
        {"contra_vale", [](Object& d) { d.obj("valeCredito").set("valor", "37,80"); }},
        {"vale_presente", [](Object& d) { d.arr("itens")[1].asObject().set("valor", ""); }},
        {"sangria", [](Object& d) { d.set("id", "cinco"); }},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        // Each case's name must match an entry of montadores().
        const auto& m = *std::find_if(montadores().begin(), montadores().end(),
                                      [&](const Montador& x) { return std::string(x.nome) == c.nome; });
        Object doc = (docs().*m.exemplo)();
        c.estragar(doc);
        EXPECT_THROW(m.montar(doc, docs().settings(48)), json::ConversionError);
    }
}

// ---------------------------------------------------------------------------------------------
// On paper

// A line as the printer lays it out from ESC/POS bytes: its characters and its width in columns of
// the normal font (double width counts twice, condensed and font B as W of their 4W/3 columns).
struct LinhaImpressa {
    // texto holds the bytes printed on the line. largura is their width in normal-font columns.
    std::string texto;
    double largura = 0;
};

std::vector<LinhaImpressa> noPapel(const std::string& bytes, int W) {
    // Integer division gives W / floor(4W/3). For example, 48 gives 48/64 = 0.75, and 40 gives
    // 40/53. A full line of floor(4W/3) small characters is then exactly W wide.
    const double pequena = static_cast<double>(W) / (W * 4 / 3);
    std::vector<LinhaImpressa> linhas(1);
    bool fonteB = false;
    // The GS ! width multiplier, from 1 to 8.
    int largura = 1;
    // Reading past the end yields 0, so a command cut short still moves i forward without indexing
    // beyond the bytes.
    const auto u = [&](std::size_t i) { return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0; };
    for (std::size_t i = 0; i < bytes.size();) {
        const unsigned char c = u(i);
        if (c == 0x0A) {
            linhas.emplace_back();
            ++i;
        } else if (c == 0x1B) {  // ESC
            const unsigned char f = u(i + 1);
            // ESC @ resets the font and the width.
            if (f == '@') fonteB = false, largura = 1;
            // Only the low bit of ESC M's parameter is taken, to select font B.
            if (f == 'M') fonteB = u(i + 2) & 1;
            // Command lengths: ESC @, 2, L and FF are two bytes. ESC p is five bytes with its
            // three parameters. ESC W is ten bytes with its eight.
            if (f == '@' || f == '2' || f == 'L' || f == 0x0C)
                i += 2;
            else if (f == 'p')
                i += 5;
            else if (f == 'W')
                i += 10;
            else
                i += 3;          // ESC a, E, -, M, t, 3, T and their one parameter
        } else if (c == 0x1D) {  // GS
            const unsigned char f = u(i + 1);
            // Bits 4 to 6 of GS ! hold the width multiplier minus one; for example, 0x10 gives 2.
            if (f == '!') largura = ((u(i + 2) >> 4) & 7) + 1;
            // GS V is four bytes. GS k skips its four header bytes and its length's worth of data.
            // GS ( reads a two-byte little-endian length, so pL 3 and pH 0 skip 5 + 3 bytes.
            if (f == 'V')
                i += 4;
            else if (f == 'k')
                i += 4 + u(i + 3);
            else if (f == '(')
                i += 5 + u(i + 3) + 256u * u(i + 4);
            else
                i += 3;  // GS !, B, w, h, H
        } else if (c == 0x0C) {
            ++i;
        } else {
            // Any other byte is one printed character, scaled by the font and the width.
            linhas.back().texto += static_cast<char>(c);
            linhas.back().largura += (fonteB ? pequena : 1.0) * largura;
            ++i;
        }
    }
    return linhas;
}

// What the lines print, blanks left out.
std::string semBrancos(const std::vector<LinhaImpressa>& linhas) {
    // Spaces are dropped so that padding and line breaks do not count, only which characters are
    // printed.
    std::string out;
    for (const auto& l : linhas)
        for (char c : l.texto)
            if (c != ' ') out += c;
    return out;
}

// Every receipt the session prints, at 48, 42 and 32 columns, through its print routine to a file:
// no line on paper is wider than the paper, and every character of the receipt is printed.
TEST(ComprovantesNoPapelTest, NoLineWiderThanThePaperAndNothingLost) {
    pdv::test::TempHome home;
    pdv::test::ScopedDialogs dialogs;
    pdv::startup::DataModuleCreate();
    pdv::startup::createSession();
    pdv::startup::TSessao& sessao = pdv::startup::Sessao();
    // The printer port is a file, so the session's print routine writes its bytes there to be read
    // back.
    sessao.Config.set("porta", (home / "cupom.prn").string());
    sessao.Config.set("modelo", "1");

    using D = DocumentosExemplo;
    std::vector<Montador> casos = montadores();
    casos.push_back({"venda com nomes longos", MontarComprovanteVenda, &D::vendaNomesLongos});
    casos.push_back({"orcamento", MontarComprovanteVenda, &D::orcamento});
    casos.push_back({"nfce ao consumidor", MontarComplementoNfce, &D::vendaConsumidor});
    casos.push_back(
        {"suprimento",
         [](Object& o, const ReceiptSettings& c) { return MontarComprovanteMovimentoCaixa(o, false, c); },
         &D::movimentoCaixa});
    for (int W : {48, 42, 32}) {
        // The column count is set on the session's settings, and the printer's settings are
        // derived from them for the reference bytes.
        sessao.Config.set("colunas", W);
        const pdv::platform::escpos::Settings ajustes =
            pdv::startup::printerConfigFrom(sessao.Config).settings;
        for (const Montador& m : casos) {
            SCOPED_TRACE(std::string(m.nome) + " " + std::to_string(W));
            Object doc = (docs().*m.exemplo)();
            const std::string texto = m.montar(doc, docs().settings(W));
            // Removed before each print, so the file holds only this receipt.
            std::filesystem::remove(home / "cupom.prn");
            sessao.Imprimir(texto, m.nome, false, true, false);
            const auto impressas = noPapel(home.read("cupom.prn"), W);
            for (const auto& l : impressas)
                EXPECT_LE(l.largura, W + 1e-9) << "[" << l.texto << "]";
            // The reference is the printer's init commands followed by the translated text. The
            // session's output must print the same non-blank characters.
            const std::string escrito = pdv::platform::escpos::initCommands(ajustes) +
                                        pdv::platform::escpos::translate(texto, ajustes);
            EXPECT_EQ(semBrancos(impressas), semBrancos(noPapel(escrito, W)));
        }
    }
    // No dialog may appear while printing.
    EXPECT_TRUE(dialogs->calls().empty());
    pdv::startup::releaseSession();
    pdv::startup::Tdm::destroy();
}

// The times on one receipt come from one clock, the company's: the emission and "Impresso em".
TEST(ReceiptSettingsTest, OneClockForEveryTimeOfAReceipt) {
    pdv::test::LojaImportada loja;
    ASSERT_TRUE(loja.ok);
    loja.executar(
        "update parametros_geral set time_zone_id = (select id from time_zone where utc = '-05:00')");
    // The cached shop offset is cleared so that the changed time zone row is read again.
    pdv::platform::format::forgetShopOffset();  // the company's data changed
    ASSERT_EQ(pdv::startup::FusoHorario(), "-05:00");
    // 18:10 UTC at -05:00 is 13:10 at the shop, both in the footer and in the emission time below.
    const QDateTime momento(QDate(2025, 3, 14), QTime(18, 10), Qt::UTC);
    const ReceiptSettings conf = receiptSettingsFromSession(momento);
    EXPECT_EQ(conf.rodape.rfind("Impresso em 14/03/2025 13:10 Term: ", 0), 0u) << conf.rodape;
    Object doc = docs().venda();
    doc.set("data_emissao", "2025-03-14T18:10:00.000Z");
    const std::string texto = MontarComprovanteVenda(doc, conf);
    EXPECT_NE(texto.find("Emissão:14/03/2025 13:10</ae>"), std::string::npos);
}

// The vouchers' validity is printed on a sale that gives the customer a voucher, and only there (the
// NFC-e's complement prints no shop messages at all).
TEST(ComprovanteVendaTest, VoucherValidityOnlyWithAVoucher) {
    const ReceiptSettings conf = docs().settings(48);
    ASSERT_FALSE(conf.msgReportDevolucao.empty());
    const std::string validade = "</FN><n>" + conf.msgReportDevolucao + "</n>";
    struct Caso {
        const char* nome;
        std::function<void(Object&)> preparar;
        bool imprime;
    };
    // The validity message prints when the sale carries a non-blank contra-vale code or the gift
    // voucher flag. A blank code counts as none. The sale receipt and the exchange slip are both
    // checked.
    const Caso casos[] = {
        {"sem vale", [](Object&) {}, false},
        {"contra-vale", [](Object& d) { d.set("contra_vale_off", "482913557201"); }, true},
        {"contra-vale em branco", [](Object& d) { d.set("contra_vale_off", "  "); }, false},
        {"vale-presente", [](Object& d) { d.set("vale_presente", true); }, true},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        for (auto montar : {MontarComprovanteVenda, MontarComprovanteTroca}) {
            Object doc = docs().venda();
            c.preparar(doc);
            EXPECT_EQ(contem(linhas(montar(doc, conf)), validade), c.imprime);
        }
    }
}

TEST(ReceiptSettingsTest, ComeFromTheSessionOfTheSampleShop) {
    pdv::test::LojaImportada loja;
    ASSERT_TRUE(loja.ok);
    pdv::startup::Sessao().Config.set("colunas", 40);
    pdv::startup::Sessao().UsuarioEmail = "gerente@loja.exemplo";
    const ReceiptSettings conf = receiptSettingsFromSession();
    const ReceiptSettings esperado = docs().settings(40);
    EXPECT_EQ(conf.colunas, 40);
    EXPECT_EQ(conf.mascaraTotalizador, esperado.mascaraTotalizador);
    EXPECT_EQ(conf.mascaraQuantidade, esperado.mascaraQuantidade);
    EXPECT_EQ(conf.mascaraUnitario, esperado.mascaraUnitario);
    EXPECT_EQ(conf.mascaraDinheiro, esperado.mascaraDinheiro);
    EXPECT_EQ(conf.mensagem1, esperado.mensagem1);
    EXPECT_EQ(conf.mensagem2, esperado.mensagem2);
    EXPECT_EQ(conf.msgReportDevolucao, esperado.msgReportDevolucao);
    EXPECT_EQ(conf.usuarioEmail, "gerente@loja.exemplo");
    EXPECT_EQ(conf.rodape.rfind("Impresso em ", 0), 0u);
    EXPECT_NE(conf.rodape.find(" Term: "), std::string::npos);

    // A stored width outside the options' range takes the nearest limit, as the printer's does.
    for (const auto& [guardada, largura] :
         std::vector<std::pair<int64_t, int>>{{0, 1}, {-3, 1}, {1000, 999}, {int64_t{INT32_MAX}, 999}}) {
        pdv::startup::Sessao().Config.set("colunas", guardada);
        EXPECT_EQ(receiptSettingsFromSession().colunas, largura) << guardada;
    }
}

}  // namespace
