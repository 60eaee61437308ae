// The sale window's one-step actions on drafts of the sample shop: the price-table switch with
// re-pricing (a price is never replaced by nothing), the gift voucher (card checked on the sample
// back office, codes without card drawn again on a collision), the exchange complement and the
// conditional import from the sample back office.
#include "sale/draft/venda_tabela.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dialogs/dialogs.h"
#include "sale/condicional_falso.h"
#include "sale/draft/venda_acoes.h"
#include "sale/item/item_add.h"
#include "support/backoffice/recorded_requests.h"
#include "support/shop/rascunho_de_teste.h"

namespace {

namespace json = pdv::platform::json;
namespace loja = pdv::test::loja;
namespace sale = pdv::sale;
using pdv::platform::dialogs::SilentAbort;
using Linhas = std::vector<std::string>;

class VendaTabelaTest : public pdv::test::VendaNoBackOfficeTest {
  protected:
    void SetUp() override {
        VendaNoBackOfficeTest::SetUp();
        venda_ = novaVenda();
        outra_ = novaVenda();
        item(outra_, 1, 1, 27.9);
    }
    void TearDown() override {
        sale::seams::giftVoucherWindow.clear();
        sale::seams::conditionalItemsWindow.clear();
        VendaNoBackOfficeTest::TearDown();
    }

    // A row at its table price (table 1); returns its hibrido_id.
    static int64_t item(int64_t venda, int64_t produto, double quantidade, double valor) {
        return pdv::test::gravarItem({venda,
                                      produto,
                                      "ITEM",
                                      quantidade,
                                      valor,
                                      {{"valor_acima_de_default", valor},
                                       {"pdv_valor_alternativo_default", valor},
                                       {"tributavel_valor", valor},
                                       {"tabela_id", 1},
                                       {"promocional", "false"},
                                       {"aplicado_acima_de", "false"},
                                       {"pdv_alternativo_aplicado", "false"},
                                       {"permitir_desconto", "true"},
                                       {"vl_desconto", 0}}});
    }
    Linhas outraVenda() const { return itens(outra_, "*"); }

    int64_t venda_ = 0;
    int64_t outra_ = 0;
};

// ----------------------------------------------------------------------------------------------
// Price table

TEST_F(VendaTabelaTest, ATableSwitchRepricesOnlyRowsAtTheirTablePrice) {
    // Table 2 (ATACADO): product 1 at 25.95 with a quantity price from 3 at 24.00; product 4 at
    // 6.52 with a quantity price from 2 at 6.00; kit price 1 at 2.13. Product 9999 has no price
    // there.
    loja::sql(
        "update produtos_preco_venda set acima_de = 3, valor_acima = 24 where produto_id = 1 and tabela_id = "
        "2");
    loja::sql(
        "update produtos_preco_venda set acima_de = 2, valor_acima = 6 where produto_id = 4 and tabela_id = "
        "2");
    const int64_t descontado = item(venda_, 1, 2, 27.9);
    loja::sql(
        "update venda_itens set valor_final = 25, vl_desconto = 2.9, aliq_desconto = 10.39, "
        "quantidade_acima_de = 5,"
        " valor_acima_de = 22 where hibrido_id = ?",
        {descontado});
    const int64_t campanha = item(venda_, 2, 1, 30.13);
    loja::sql(
        "update venda_itens set valor_final = 20, promocional = 'true', promocao_id = 4 where hibrido_id = ?",
        {campanha});
    const int64_t supervisor = item(venda_, 3, 1, 6.49);
    loja::sql(
        "update venda_itens set valor_final = 5, vl_desconto = 1.49, promocional = 'true' where hibrido_id = "
        "?",
        {supervisor});
    item(venda_, 9999, 2, 9.5);
    const int64_t kit = item(venda_, 5, 1, 2.24);
    const int64_t kitSupervisor = item(venda_, 6, 1, 4.94);
    loja::sql(
        "update venda_itens set produtos_kits_tabela_id = 1, promocional = 'true', hash_kit = 'K1'"
        " where hibrido_id = ?",
        {kit});
    loja::sql(
        "update venda_itens set produtos_kits_tabela_id = 3, promocional = 'true', hash_kit = 'K2',"
        " valor_final = 4.5 where hibrido_id = ?",
        {kitSupervisor});
    const int64_t quantidade = item(venda_, 4, 2, 7.01);
    loja::sql("update venda_itens set quantidade_acima_de = 5, valor_acima_de = 6.9 where hibrido_id = ?",
              {quantidade});
    // A removed row of product 1 does not count towards its quantity price.
    const int64_t removido = item(venda_, 1, 5, 27.9);
    loja::sql("update venda_itens set status = 'cancelada', quantidade_acima_de = 5 where hibrido_id = ?",
              {removido});
    const Linhas outra = outraVenda();

    // The same table again: the table is written, nothing re-priced.
    const Linhas antes = itens(venda_, "*");
    sale::TrocarTabelaVenda(venda_, 1, 1);
    EXPECT_EQ(itens(venda_, "*"), antes);

    sale::TrocarTabelaVenda(venda_, 2, 1);
    EXPECT_EQ(loja::valor("select tabela_id from vendas where hibrido_id = ?", {venda_}), "2");
    EXPECT_EQ(itens(venda_,
                    "produto_id, valor, valor_unitario, valor_final, vl_desconto, vl_produtos, tabela_id, "
                    "promocional,"
                    " aplicado_acima_de"),
              (Linhas{
                  // The new table's price, no discount; 2 do not reach its quantity price of 3.
                  "1|25.95|25.95|25.95|0|51.9|2|false|false",
                  // Campaign and supervisor prices stay.
                  "2|30.13|30.13|20|0|30.13|1|true|false",
                  "3|6.49|6.49|5|1.49|6.49|1|true|false",
                  // No price in the new table: the price stays.
                  "9999|9.5|9.5|9.5|0|19|1|false|false",
                  // The kit's price in the new table; a kit row a supervisor priced keeps its price.
                  "5|2.13|2.13|2.13|0|2.13|2|true|false",
                  "6|4.94|4.94|4.5|0|4.94|1|true|false",
                  // The new table's quantity price, reached.
                  "4|6|6|6|0|12|2|true|true",
                  "1|25.95|25.95|25.95|0|129.75|2|false|false",
              }));
    EXPECT_EQ(itens(venda_, "quantidade_acima_de, valor_acima_de, aliq_desconto, valor_acima_de_default")[0],
              "3|24|0|25.95");
    EXPECT_EQ(outraVenda(), outra);
}

// ----------------------------------------------------------------------------------------------
// Gift voucher

TEST_F(VendaTabelaTest, AGiftVoucherIsRefusedWhereItCannotBeSold) {
    int mostrada = 0;
    sale::seams::giftVoucherWindow.fill([&](const sale::seams::ValePresente&) {
        ++mostrada;
        return std::optional<sale::seams::ValePresente>();
    });
    bool janela = true;
    sale::VenderValePresente(venda_, true, janela);
    EXPECT_FALSE(janela);
    sale::VenderValePresente(0, false, janela);
    EXPECT_FALSE(janela);
    item(venda_, 1, 1, 27.9);
    sale::VenderValePresente(venda_, false, janela);
    EXPECT_FALSE(janela);
    EXPECT_EQ(dialogs_->texts(),
              (Linhas{"Vale Crédito não habilitado para balcão", "Nenhuma Operação de Venda Iniciada",
                      "Ja possui venda em andamento"}));
    EXPECT_EQ(mostrada, 0);
}

TEST_F(VendaTabelaTest, GiftVouchersWithAndWithoutCard) {
    loja::sql("update vendas set serie_id = 3, documento = 1234 where hibrido_id = ?", {venda_});
    std::vector<sale::seams::ValePresente> mostrados;
    std::vector<sale::seams::ValePresente> respostas = {{"50,00", ""},
                                                        {"1.234,56", ""},
                                                        {"30.00", " 7000000000011 "},
                                                        {"30", "7000000000011"},
                                                        {"10", "7000000000028"},
                                                        {"10", "7000000000035"},
                                                        {"10", "7000000000999"},
                                                        {"abc", ""},
                                                        {"-5", ""}};
    std::size_t proxima = 0;
    sale::seams::giftVoucherWindow.fill([&](const sale::seams::ValePresente& v) {
        mostrados.push_back(v);
        return std::optional<sale::seams::ValePresente>(respostas.at(proxima++));
    });
    bool janela = false;
    for (std::size_t i = 0; i < respostas.size(); ++i) {
        try {
            sale::VenderValePresente(venda_, false, janela);
        } catch (const SilentAbort&) {
        }
        EXPECT_TRUE(janela) << i;
    }
    ASSERT_EQ(mostrados.size(), respostas.size());
    EXPECT_FALSE(mostrados[0].manterValores) << "a voucher sold starts empty";

    const Linhas vales =
        itens(venda_, "gtin, descricao, tipo_vale_presente, valor, valor_final, quantidade, promocional");
    ASSERT_EQ(vales.size(), 3u);
    // Two vouchers without card: 12 digits (series, two random digits, number), never the same.
    const std::string a = vales[0].substr(0, 12);
    const std::string b = vales[1].substr(0, 12);
    EXPECT_EQ(a.substr(0, 4) + a.substr(6), "0003001234");
    EXPECT_EQ(b.substr(0, 4) + b.substr(6), "0003001234");
    EXPECT_NE(a, b);
    EXPECT_EQ(vales[0].substr(12), "|Vale Presente **AVULSO**|A|50|50|1|true");
    EXPECT_EQ(vales[1].substr(12), "|Vale Presente **AVULSO**|A|1234.56|1234.56|1|true");
    EXPECT_EQ(vales[2], "7000000000011|Vale Presente Card: 7000000000011|C|30|30|1|true");
    EXPECT_EQ(loja::valor("select vale_presente || convertida from vendas where hibrido_id = ?", {venda_}),
              "truetrue");
    EXPECT_EQ(dialogs_->texts(),
              (Linhas{"Vale Crédito ja Lançado nesta venda", "Vale Presente Bloqueado",
                      "Recarga não permitida para Vale Presente avulso", "Vale Presente não localizado",
                      "Valor Invalido", "Valor Invalido"}));
    EXPECT_EQ(
        pdv::test::withPathStarting(backoffice_.requests(), "/finance/gift-voucher/7000000000011", "GET")
            .size(),
        2u);
}

TEST_F(VendaTabelaTest, AVoucherCodeWithoutCardIsDrawnAgainOnACollision) {
    // 99 of the 100 codes of series 3, number 42 are taken (on any sale): the free one is drawn.
    for (int i = 0; i < 100; ++i) {
        if (i == 57) continue;
        char codigo[16];
        std::snprintf(codigo, sizeof codigo, "0003%02d000042", i);
        loja::sql("insert into venda_itens (hibrido_venda_id, produto_id, gtin) values (?, 0, ?)",
                  {i % 2 ? outra_ : venda_, std::string(codigo)});
    }
    for (int vez = 0; vez < 5; ++vez)
        EXPECT_EQ(sale::CodigoValeAvulso(3, 42), "000357000042");
    loja::sql("insert into venda_itens (hibrido_venda_id, produto_id, gtin) values (?, 0, ' 000357000042')",
              {outra_});
    EXPECT_THROW(sale::CodigoValeAvulso(3, 42), SilentAbort);
    EXPECT_EQ(dialogs_->texts(), Linhas{"Codigo Vale Presente indisponivel"});
}

// ----------------------------------------------------------------------------------------------
// Exchange complement

TEST_F(VendaTabelaTest, TheComplementTakesWhatTheSaleOwesBack) {
    loja::sql("update parametros_venda set codigo_produto_troca_id = 4");
    pdv::startup::Sessao().LimparCache();
    bool valor = true;
    item(venda_, 1, 1, 10);
    sale::IncluirComplemento(venda_, false, valor);
    EXPECT_FALSE(valor);
    EXPECT_EQ(dialogs_->texts(), Linhas{"Não identificado valor para complemento"});

    item(venda_, 2, -1, 40);  // returned: the sale owes 30.00 back
    const std::size_t antes = itens(venda_, "1").size();
    for (const char* digitado : {"30.00", "30,00"}) {
        dialogs_->clear();
        dialogs_->type(std::string(digitado));
        sale::IncluirComplemento(venda_, false, valor);
        EXPECT_TRUE(valor);
        const auto chamadas = dialogs_->calls();
        ASSERT_EQ(chamadas.size(), 1u);
        EXPECT_EQ(chamadas[0].text, "Informe Valor");
        EXPECT_EQ(chamadas[0].initial, "30,00");
        // The sale now owes nothing: the next complement is refused.
        loja::sql("delete from venda_itens where hibrido_venda_id = ? and descricao = 'COMPLEMENTO TROCA'",
                  {venda_});
    }
    dialogs_->clear();
    for (std::optional<std::string> digitado :
         {std::optional<std::string>("0"), std::optional<std::string>("abc"),
          std::optional<std::string>("-5"), std::optional<std::string>()}) {
        dialogs_->type(digitado);
        sale::IncluirComplemento(venda_, false, valor);
        EXPECT_FALSE(valor);
    }
    EXPECT_EQ(itens(venda_, "1").size(), antes);
    EXPECT_EQ(dialogs_->texts(), (Linhas{"Informe Valor", "Valor Invalido", "Informe Valor", "Valor Invalido",
                                         "Informe Valor", "Valor Invalido", "Informe Valor"}));

    dialogs_->type(std::string("30,00"));
    sale::IncluirComplemento(venda_, true, valor);
    EXPECT_EQ(itens(venda_,
                    "produto_id, descricao, ncm, medida_descricao, unidade_medida_id, origem_mercadoria,"
                    " quantidade, valor, valor_unitario, valor_final, custo_unitario, promocional, status")
                  .back(),
              "4|COMPLEMENTO TROCA|00000000|UN|1|0|1|30|30|30|0|false|rascunho");
}

// ----------------------------------------------------------------------------------------------
// Conditional import

TEST_F(VendaTabelaTest, AConditionalIsImportedOnceItemByItem) {
    std::vector<json::Array> mostradas;
    std::size_t aceitar = 1;  // how many of the offered rows the window stores
    sale::seams::conditionalItemsWindow.fill([&](const json::Array& linhas, int64_t venda) {
        mostradas.push_back(linhas);
        for (std::size_t i = 0; i < linhas.size() && i < aceitar; ++i)
            pdv::test::confirmarItemCondicional(linhas[i], venda);
        return true;
    });

    dialogs_->type(std::string("501"));
    EXPECT_TRUE(sale::ImportarCondicional(venda_, true));
    dialogs_->type(std::string(" 501 "));
    EXPECT_TRUE(sale::ImportarCondicional(venda_, true));
    ASSERT_EQ(mostradas.size(), 2u);
    ASSERT_EQ(mostradas[0].size(), 2u);
    json::Object primeira = mostradas[0][0].asObject();
    EXPECT_EQ(primeira["seleciona"].asBoolean(), true);
    EXPECT_EQ(primeira.str("origem_mercadoria"), "condicional");
    EXPECT_EQ(primeira.number("valor_bruto"), 27.9);
    EXPECT_EQ(primeira.number("custo_unitario"), 13.06);
    // Only the item not yet on the sale is offered again.
    ASSERT_EQ(mostradas[1].size(), 1u);
    EXPECT_EQ(mostradas[1][0].asObject()["condicional_item_id"].asInteger(), 9002);
    EXPECT_EQ(itens(venda_, "condicional_item_id"), (Linhas{"9001", "9002"}));
    EXPECT_EQ(
        loja::valor("select modalidade_id || '|' || canal_venda_id || '|' || cliente_id || '|' || vendedor_id"
                    " from vendas where hibrido_id = ?",
                    {venda_}),
        "3|6|2|5");
    const auto pedidos =
        pdv::test::withPathStarting(backoffice_.requests(), "/sales/conditional/501/sell-item", "GET");
    EXPECT_EQ(pedidos.size(), 2u);

    // A reservation of another customer than the sale's.
    dialogs_->clear();
    dialogs_->type(std::string("502"));
    EXPECT_THROW(sale::ImportarCondicional(venda_, true), SilentAbort);
    EXPECT_EQ(dialogs_->texts(), (Linhas{"Informe N condicional/Reserva",
                                         "Cliente Condicional Diverge Cliente selecionado na venda"}));
    const int64_t reserva = novaVenda();
    dialogs_->type(std::string("502"));
    EXPECT_TRUE(sale::ImportarCondicional(reserva, true));
    EXPECT_EQ(
        loja::valor("select modalidade_id || '|' || cliente_id from vendas where hibrido_id = ?", {reserva}),
        "4|3");
}

TEST_F(VendaTabelaTest, AConditionalImportStopsWithoutChangingTheSale) {
    int mostrada = 0;
    sale::seams::conditionalItemsWindow.fill([&](const json::Array&, int64_t) {
        ++mostrada;
        return true;
    });
    const Linhas antes = itens(venda_, "*");
    // Cancelled, not a number, 0: nothing asked of the back office.
    for (std::optional<std::string> digitado :
         {std::optional<std::string>(), std::optional<std::string>("abc"), std::optional<std::string>("0")}) {
        dialogs_->type(digitado);
        EXPECT_FALSE(sale::ImportarCondicional(venda_, true));
    }
    EXPECT_TRUE(pdv::test::withPathStarting(backoffice_.requests(), "/sales/conditional").empty());
    // Unknown: the back office's message; empty: nothing.
    dialogs_->clear();
    dialogs_->type(std::string("999"));
    EXPECT_FALSE(sale::ImportarCondicional(venda_, true));
    dialogs_->type(std::string("503"));
    EXPECT_FALSE(sale::ImportarCondicional(venda_, true));
    EXPECT_EQ(dialogs_->texts(), (Linhas{"Informe N condicional/Reserva", "Condicional não localizado",
                                         "Informe N condicional/Reserva"}));
    // A failed call shows the raw reply when it has no message.
    dialogs_->clear();
    backoffice_.failNext(502, "gateway fora", 1, "/sales/conditional/");
    dialogs_->type(std::string("501"));
    EXPECT_FALSE(sale::ImportarCondicional(venda_, true));
    EXPECT_EQ(dialogs_->texts(), (Linhas{"Informe N condicional/Reserva", "gateway fora"}));
    // A gift-voucher sale, and the checkout without an open sale.
    dialogs_->clear();
    loja::sql("update vendas set vale_presente = 'true' where hibrido_id = ?", {venda_});
    EXPECT_FALSE(sale::ImportarCondicional(venda_, true));
    EXPECT_EQ(dialogs_->texts(), Linhas{"Rotina não permitido para Vale Presente"});
    EXPECT_EQ(mostrada, 0);
    EXPECT_EQ(itens(venda_, "*"), antes);
}

}  // namespace
