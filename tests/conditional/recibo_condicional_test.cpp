// The conditional's receipt text: the whole text of a conditional and of a reservation, the
// sections' totals counted in pieces, descriptions cut at whole characters, and the data escaped.
#include "conditional/untReciboCondicional.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace {

namespace json = pdv::platform::json;
using pdv::conditional::ImprimirCondicional;
using pdv::printing::ReceiptSettings;
using pdv::printing::TamanhoCaracteres;
using Linhas = std::vector<std::string>;

// Settings for a printer of `colunas` columns, 48 by default, which is the width the expected
// texts are laid out for. The e-mail and footer fill the closing lines of kCorpo.
ReceiptSettings conf(int colunas = 48) {
    ReceiptSettings c;
    c.colunas = colunas;
    c.mascaraTotalizador = "R$ #,##0.00,";
    c.mascaraQuantidade = "0.#######";
    c.usuarioEmail = "operador@loja.exemplo";
    c.rodape = "Impresso em 15/12/2026 10:00 Term: 007 Caixa 1";
    return c;
}

// A document of kind `tipo`. The tests print 1 as a conditional and 2 as a reservation. It has two
// pending items, worth 2×10 + 1.5×3.30 = 24.95 in 3.5 pieces, and one returned item of 1 piece at
// 3.30. These are the totals kCorpo expects, while each item line shows only its unit value.
json::Object relatorio(int64_t tipo) {
    return json::parseObject(R"({
      "id": 57, "tipo_operacao": )" +
                             std::to_string(tipo) + R"(, "datacriacao": "2026-12-10T14:30:00-03:00",
      "operador_id": 1, "n_operador": "Ana", "vendedor_id": 5, "n_vendedor": "Bruno", "obs": "", "observacao": "",
      "empresa": {"fantasia": "Loja Exemplo", "nomeresumido": "Centro", "empresa": "Loja Exemplo Ltda",
                  "endereco": "Rua A", "numero": "10", "telefone": "1932345678"},
      "cliente": {"id": 2, "nome": "Francisca", "endereco": "Av B", "numero": "91", "fone": "1995",
                  "cpf_cnpj": "12345678909"},
      "itens": [{"produto_id": 269, "descricao": " CAMISA POLO ", "quantidade": 2, "valor_final": 10},
                {"produto_id": 3, "descricao": "MEIA", "quantidade": 1.5, "valor_final": 3.3}],
      "devolvido": [{"produto_id": 3, "descricao": "MEIA", "quantidade": 1, "valor_final": 3.3}],
      "faturado": []})");
}

// Splits on CRLF. Every line, the last one included, must end in CRLF, so trailing text fails the
// check on inicio instead of being lost. Empty text gives no lines.
Linhas linhas(const std::string& texto) {
    Linhas out;
    std::size_t inicio = 0;
    for (std::size_t p; (p = texto.find("\r\n", inicio)) != std::string::npos; inicio = p + 2)
        out.push_back(texto.substr(inicio, p - inicio));
    EXPECT_EQ(inicio, texto.size());
    return out;
}

// The width a printer would show: tags are stripped first, then characters are counted with
// TamanhoCaracteres, so an accented letter counts once.
int visivel(const std::string& linha) {
    static const std::regex tag("<[^>]*>");
    return TamanhoCaracteres(std::regex_replace(linha, tag, ""));
}

// Lines before the title, shared by both kinds: the company's names, address and phone from
// "empresa".
const Linhas kCabeca = {
    "</zera>",
    "</ce><e><n>Loja Exemplo</N></e>",
    "</ce><e><n>Centro</N></e>",
    "<c></ce>Loja Exemplo Ltda</c>",
    "<c></ce>Rua A,10</c>",
    "</fn></ce>1932345678",
};

// Everything after the title: document data, people, the pending and returned sections, the id as
// a 12-digit barcode, the promissory text and the footer. "Devolver até" 17/12 is the creation
// day, 10/12, plus the 7 days given to ImprimirCondicional.
const Linhas kCorpo = {
    "</ce><n> Documento Gerencial</N>",
    "<in><e></ce>    SEM VALOR FISCAL    </e></in>",
    "</linha_simples>",
    "</fn><ae>N. Doc.:57              Emissão:10/12/2026 14:30</ae>",
    "<n><ae>               Devolver até:17/12/2026</ae></n>",
    "</linha_simples>",
    "</fn><ae>OPERADOR: 1 Ana</ae>",
    "</fn><ae>VENDEDOR: 5 Bruno</ae>",
    "</fn><ae>CLIENTE:(2)Francisca</ae>",
    "</fn><ae>ENDERECO:Av B91</ae>",
    "</fn><ae>TELEFONE:1995</ae>",
    "</fn><ae>DOCUMENTO:12345678909</ae>",
    "</linha_simples>",
    "</FN></ce>I T E N S   P E N D E N T E S",
    "</linha_simples>",
    "</fn>000269 CAMISA POLO                      R$ 10,00",
    "</fn>000003 MEIA                              R$ 3,30",
    "</linha_simples>",
    "<ad>             Total Itens:                    3,5</ad>",
    "<ad>             Total Valor:               R$ 24,95</ad>",
    "</linha_simples>",
    "</FN></ce>I T E N S   D E V O L V I D O S",
    "</linha_simples>",
    "</fn>000003 MEIA                              R$ 3,30",
    "</linha_simples>",
    "<ad>             Total Itens:                      1</ad>",
    "<ad>             Total Valor:                R$ 3,30</ad>",
    "</linha_simples>",
    "</ce><n></N>",
    "",
    "<code128>000000000057</code128>",
    "",
    "</ce><n>Autorizo a Emitir Nota Fiscal e </N>",
    "</ce><n>NOTAS PROMISSORIAS caso as mercadorias</N>",
    "</ce><n>mencionadas acima não seja devolvidas</N>",
    "</ce><n>dentro do prazo estabelecido (7) dias</N>",
    "</pular_linhas>",
    "</ce><n>----------------------------</N>",
    "</ce><n>Assinatura</N>",
    "</linha_simples>",
    "</fb></ce>www.tobrik.example",
    "</linha_simples>",
    "</fb></ce>Usuario operador@loja.exemplo",
    "</fb></ce>Impresso em 15/12/2026 10:00 Term: 007 Caixa 1",
    "</pular_linhas>",
    "</corte_total>",
};

// Concatenates the expected blocks in the given order.
Linhas juntar(std::initializer_list<Linhas> partes) {
    Linhas out;
    for (const Linhas& p : partes)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// For kind 1, nothing follows the final cut.
TEST(ReciboCondicionalTest, AConditionalPrintsOneReceiptWithTotalsInPieces) {
    json::Object r = relatorio(1);
    EXPECT_EQ(linhas(ImprimirCondicional(r, conf(), 7)),
              juntar({kCabeca, {"</ce><n>*** C O N D I C I O N A L ***</N>"}, kCorpo}));
}

// Kind 2 prints the same receipt with the reservation title. After the cut it adds a short slip
// with the seller, the customer, the number, the creation moment and the 3.5 pending pieces,
// ending with its own cut.
TEST(ReciboCondicionalTest, AReservationAddsItsTagWithThePendingPieces) {
    json::Object r = relatorio(2);
    EXPECT_EQ(linhas(ImprimirCondicional(r, conf(), 7)),
              juntar({kCabeca,
                      {"</ce><n>*** R E S E R V A ***</N>"},
                      kCorpo,
                      {"</fn><ae>VENDEDOR: 5 Bruno</ae>", "</fn><ae>CLIENTE:(2)Francisca</ae>", "</lf>",
                       "<in><e><a>RESERVA: 57</a></e></in>", "</lf>", "<e><n>10/12/2026 14:30</n></e>",
                       "</fn></ce>PEÇAS(3,5)", "</pular_linhas>", "</corte_total>"}}));
}

TEST(ReciboCondicionalTest, WithoutItemsNoSectionAndNoPieces) {
    json::Object r = relatorio(2);
    r.set("itens", json::Array{});
    r.set("devolvido", json::Array{});
    r.set("observacao", "Separar no balcão");
    const Linhas ls = linhas(ImprimirCondicional(r, conf(), 7));
    const auto documento = std::find(ls.begin(), ls.end(), "</fn><ae>DOCUMENTO:12345678909</ae>");
    ASSERT_NE(documento, ls.end());
    // With both lists empty, neither section prints: the rule after DOCUMENTO is followed directly
    // by the blank line before the barcode.
    EXPECT_EQ(*(documento + 1), "</linha_simples>");
    EXPECT_EQ(*(documento + 2), "</ce><n></N>");
    // The note comes after the signature, between rules.
    const auto assinatura = std::find(ls.begin(), ls.end(), "</ce><n>Assinatura</N>");
    ASSERT_NE(assinatura, ls.end());
    EXPECT_EQ(
        Linhas(assinatura + 1, assinatura + 5),
        (Linhas{"</pular_linhas>", "</linha_simples>", "</ce><n>Separar no balcão</N>", "</linha_simples>"}));
    // The slip still prints a piece count, as 0 rather than empty.
    EXPECT_NE(std::find(ls.begin(), ls.end(), "</fn></ce>PEÇAS(0)"), ls.end());
}

// A section's "Total Valor" is a sum of money: to the cent near money's edge, and "Valor Invalido"
// where money cannot hold it, never a wrapped figure.
TEST(ReciboCondicionalTest, TheSectionTotalIsASumOfMoney) {
    // Returns the receipt's "Total Valor" line when the only non-empty section holds `itens`, or
    // "" if none prints.
    const auto totalValor = [](const json::Array& itens) {
        json::Object r = relatorio(1);
        r.set("itens", itens);
        r.set("devolvido", json::Array{});
        const Linhas ls = linhas(ImprimirCondicional(r, conf(), 7));
        for (const std::string& l : ls)
            if (l.find("Total Valor:") != std::string::npos) return l;
        return std::string();
    };
    const auto item = [](double quantidade, double valor) {
        return json::Object{
            {"produto_id", 1}, {"descricao", "X"}, {"quantidade", quantidade}, {"valor_final", valor}};
    };
    // A figure wider than its column takes the label's room.
    const auto linha = [](const std::string& valor) {
        // At 48 columns the label is padded to 25 and the figure to 23. A wider figure keeps its
        // full width, and the label gets 48 minus that width, so the line stays 48 wide.
        const int largura = TamanhoCaracteres(valor);
        return "<ad>" +
               (largura <= 23 ? pdv::printing::PadLeft("Total Valor:", 25) + pdv::printing::PadLeft(valor, 23)
                              : pdv::printing::PadLeft("Total Valor:", 48 - largura) + valor) +
               "</ad>";
    };
    // 99,999,999,999,999 + 52.45 + 30 = 100,000,000,000,081.45. As text that is 25 characters, so
    // the wide layout applies, and the cents are kept exactly.
    EXPECT_EQ(totalValor(json::Array{item(1, 99999999999999.0), item(1, 52.45), item(1, 30)}),
              linha("R$ 100.000.000.000.081,45"));
    // The sum of two 900-trillion items is the case the section prints as invalid.
    EXPECT_EQ(totalValor(json::Array{item(1, 900000000000000.0), item(1, 900000000000000.0)}),
              linha("Valor Invalido"));
}

TEST(ReciboCondicionalTest, DescriptionsAreCutAtWholeCharactersToTheReceiptWidth) {
    // 38 characters of which 7 take two bytes: wider than the 29 columns left at W = 48 by a value
    // of 11 characters, and wider in bytes than in characters.
    const std::string longa = "AÇÚCAR CRISTAL ORGÂNICO ÉLITE PÃO MAÇÃ";
    for (const int w : {40, 48, 56}) {
        json::Object r = relatorio(1);
        r.set("itens",
              json::Array{json::Object{{"produto_id", 1}, {"descricao", longa}, {"valor_final", 1234.5}},
                          json::Object{{"produto_id", 2}, {"descricao", "AÇÚCAR"}, {"valor_final", 1}}});
        const Linhas ls = linhas(ImprimirCondicional(r, conf(w), 7));
        // The description's room is W less the value's 11 characters less 8, that is the 6-digit
        // code and the spaces on both sides of the description. W = 40 leaves 21, 48 leaves 29 and
        // 56 leaves 37, all fewer than the 38.
        const int L = w - TamanhoCaracteres("R$ 1.234,50") - 8;
        const std::string esperada = "</fn>000001 " + pdv::printing::PadRight(longa, L) + " R$ 1.234,50";
        ASSERT_NE(std::find(ls.begin(), ls.end(), esperada), ls.end()) << w;
        // Every item line, the short description padded too, shows exactly W characters once tags
        // are removed.
        for (const std::string& l : ls)
            if (l.starts_with("</fn>00000")) {
                EXPECT_EQ(visivel(l), w) << l;
            }
    }
    // At W = 48 the description keeps exactly 29 characters, 6 of them of two bytes.
    json::Object r = relatorio(1);
    r.set("itens",
          json::Array{json::Object{{"produto_id", 1}, {"descricao", longa}, {"valor_final", 1234.5}}});
    const Linhas ls = linhas(ImprimirCondicional(r, conf(48), 7));
    EXPECT_NE(std::find(ls.begin(), ls.end(), "</fn>000001 AÇÚCAR CRISTAL ORGÂNICO ÉLITE R$ 1.234,50"),
              ls.end());
}

// A minimal document with no company, no dates and one item holding only a description. The checks
// show that "<" in data prints as "‹", so it cannot open a tag, and that CRLF in the note becomes
// two spaces, so it cannot split a line.
TEST(ReciboCondicionalTest, DataCannotActAsTagsAndMissingMembersPrintEmpty) {
    json::Object r = json::parseObject(
        R"({"id": 9, "cliente": {"nome": "Ana <corte_total>"}, "obs": "a\r\nb", "itens": [{"descricao": "X<n>"}]})");
    const Linhas ls = linhas(ImprimirCondicional(r, conf(), 7));
    // The customer's missing id leaves the parentheses empty.
    EXPECT_NE(std::find(ls.begin(), ls.end(), "</fn><ae>CLIENTE:()Ana \u2039corte_total></ae>"), ls.end());
    EXPECT_NE(std::find(ls.begin(), ls.end(), "</ce><n>a  b</N>"), ls.end());
    // An item without quantidade counts one piece; without valor_final it is worth 0.
    EXPECT_NE(std::find(ls.begin(), ls.end(), "<ad>             Total Itens:                      1</ad>"),
              ls.end());
    EXPECT_NE(std::find(ls.begin(), ls.end(), "<ad>             Total Valor:                R$ 0,00</ad>"),
              ls.end());
    // No creation date: both dates print empty.
    EXPECT_NE(
        std::find(ls.begin(), ls.end(), "</fn><ae>N. Doc.:9                               Emissão:</ae>"),
        ls.end());
}

}  // namespace
