// The return voucher's text: the whole voucher at 48 columns, a number line that fills the width,
// the credit voucher's bar code of at least twelve digits, the data escaped, and no voucher
// without a credit number.
#include "conditional/comprovante_devolucao.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

namespace json = pdv::platform::json;
using pdv::conditional::MontarComprovanteDevolucao;
using pdv::printing::ReceiptSettings;
using pdv::printing::TamanhoCaracteres;
using Linhas = std::vector<std::string>;

// Settings at the 48 columns the whole-voucher test expects. The masks give amounts the form 'R$
// 30,00' and quantities the form '2,5'. The user's e-mail and the footer come back as the
// voucher's last text lines.
ReceiptSettings confComprovante() {
    ReceiptSettings c;
    c.colunas = 48;
    c.mascaraTotalizador = "R$ #,##0.00,";
    c.mascaraQuantidade = "0.##";
    c.mascaraUnitario = "R$ 0.00,";
    c.usuarioEmail = "operador@loja.exemplo";
    c.rodape = "Impresso em 15/12/2026 10:00 Term: 007 Caixa 1";
    // The offset shifts the document's UTC emission time, so 17:30Z in documento() prints as 14:30
    // on the number line.
    c.fuso = "-03:00";
    return c;
}

// A return whose figures agree with each other. Quantities 1 + 2.5 give the 3,5 items printed, and
// sub-totals 30 + 12.5 give the 42.5 total. Credit 4521 prints padded with zeros to twelve digits
// as 000000004521. The customer's name carries a printer tag, and the expected voucher shows its
// '<' replaced, so the name prints as text.
json::Object documento() {
    return json::parseObject(R"({"id": 57, "n_vendedor": "Bruno", "data_emissao": "2026-12-10T17:30:00Z",
      "empresa": {"fantasia": "Loja Exemplo", "nomeresumido": "Centro", "empresa": "Loja Exemplo Ltda",
                  "endereco": "Rua A", "numero": "10", "telefone": "1932345678"},
      "cliente": {"id": 2, "nome": "Ana <corte_total>", "endereco": "Rua Azul", "numero": "15", "fone": "1995",
                  "cpf_cnpj": "12345678909"},
      "itens": [{"produto_id": 269, "descricao": "CAMISA", "quantidade": 1, "valor_final": 30, "sub_total": 30},
                {"produto_id": 3, "descricao": "MEIA", "quantidade": 2.5, "valor_final": 5, "sub_total": 12.5}],
      "total_devolucao": 42.5, "credito_id": 4521})");
}

// Splits the text at each CR LF, and the loop resumes two bytes past every pair. A last piece
// without CR LF is not returned, and the check after the loop then fails the test.
Linhas linhasDoComprovante(const std::string& texto) {
    Linhas out;
    std::size_t inicio = 0;
    for (std::size_t fim; (fim = texto.find("\r\n", inicio)) != std::string::npos; inicio = fim + 2)
        out.push_back(texto.substr(inicio, fim - inicio));
    EXPECT_EQ(inicio, texto.size()) << "every line ends in CR LF";
    return out;
}

TEST(ComprovanteDevolucao, TheWholeVoucher) {
    json::Object d = documento();
    const Linhas l =
        linhasDoComprovante(MontarComprovanteDevolucao(d, confComprovante(), "Troca em até 30 dias"));
    const Linhas esperado = {
        "</zera>",
        "</ce><e><n>Loja Exemplo</N></e>",
        "</ce><e><n>Centro</N></e>",
        "<c></ce>Loja Exemplo Ltda</c>",
        "<c></ce>Rua A,10</c>",
        "</fn></ce>1932345678",
        "</ce><n>*** D E V O L U Ç Ã O  (TROCA) ***</N>",
        "</ce><n> Documento Gerencial</N>",
        "<in><e></ce>    SEM VALOR FISCAL    </e></in>",
        "</fn><ae>CLIENTE:(2)Ana ‹corte_total></ae>",
        "</fn><ae>ENDERECO:Rua Azul15</ae>",
        "</fn><ae>Telefone:1995</ae>",
        "</fn><ae>Documento:12345678909</ae>",
        "</linha_simples>",
        "</fn><ae>Vendedor :Bruno</ae>",
        "</fn><ae>N. DEVOLUÇÃO:57         Emissão:10/12/2026 14:30</ae>",
        "</linha_simples>",
        "</FN></ce>ITENS",
        "</linha_simples>",
        "</fn><ae>Codigo   Descrição Produtos</ae>",
        "</fn><ad>Quantidade x      V. Unit              Sub-Total</ad>",
        "</linha_simples>",
        "<c><ae>000269 CAMISA</ae></c>",
        "</fn><ad>         1 x     R$ 30,00               R$ 30,00</ad>",
        "<c><ae>000003 MEIA</ae></c>",
        "</fn><ad>       2,5 x      R$ 5,00               R$ 12,50</ad>",
        "</linha_simples>",
        "</FN></ce>Total Itens : (3,5)",
        "</linha_simples>",
        "<ad>                   Qtde Itens:               3,5</ad>",
        "<ad>                    Sub-Total:          R$ 42,50</ad>",
        "<in><e></ce>   DADOS VALE CRÉDITO   </e></in>",
        "",
        "<code128>000000004521</code128>",
        "</linha_simples>",
        "</ce><n>É NECESSARIO a apresentação deste</N>",
        "</ce><n>documento, para utilizar o credito</N>",
        "</ce><n>pertinente a esta troca/devolução</N>",
        "</linha_simples>",
        "</fn><ae>Troca em até 30 dias",
        "</linha_simples>",
        "</fb></ce>" + std::string(pdv::printing::kMakerWebAddress),
        "</linha_simples>",
        "</fb></ce>Usuario operador@loja.exemplo",
        "</fb></ce>Impresso em 15/12/2026 10:00 Term: 007 Caixa 1",
        "</pular_linhas>",
        "</corte_total>",
    };
    EXPECT_EQ(l, esperado);
    // The number line fills the receipt's width on paper.
    const std::string numero = l[15].substr(9, l[15].size() - 9 - 5);
    // l[15] is the N. DEVOLUÇÃO line. Dropping its 9-character '</fn><ae>' prefix and 5-character
    // '</ae>' suffix leaves only the printed text, which TamanhoCaracteres measures against the 48
    // columns.
    EXPECT_EQ(TamanhoCaracteres(numero), 48);
}

// Each of 0, null and -3 as credito_id, and a document without the member, throws
// std::invalid_argument. A 13-digit id prints whole, so twelve digits is the padding's minimum and
// not a cut.
TEST(ComprovanteDevolucao, NoVoucherWithoutACreditNumberAndLongNumbersPrintWhole) {
    for (const char* credito : {"0", "null", "-3"}) {
        json::Object d = documento();
        d.set("credito_id", json::parse(credito));
        EXPECT_THROW(MontarComprovanteDevolucao(d, confComprovante(), ""), std::invalid_argument) << credito;
    }
    json::Object sem = documento();
    sem.removeAll("credito_id");
    EXPECT_THROW(MontarComprovanteDevolucao(sem, confComprovante(), ""), std::invalid_argument);
    json::Object longo = documento();
    // int64_t keeps 1234567890123, which exceeds a 32-bit int, as an integer member.
    longo.set("credito_id", int64_t{1234567890123});
    EXPECT_NE(
        MontarComprovanteDevolucao(longo, confComprovante(), "").find("<code128>1234567890123</code128>"),
        std::string::npos);
}

}  // namespace
