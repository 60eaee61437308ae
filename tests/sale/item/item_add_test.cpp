// Adding an item to a draft sale: the code forms the sale window passes, the variant picker, the
// checks and their messages, the prices (club, by amount), the stock approval, kits, and a draft
// left as it was when an add fails at any step.
#include "sale/item/item_add.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/dialogs/dialogs.h"
#include "sale/draft/venda_aberta.h"
#include "sale/draft/venda_acoes.h"
#include "sale/item/club.h"
#include "sale/venda_local.h"
#include "startup/approval/controller_liberacao.h"
#include "startup/base/rotinas.h"
#include "startup/database/estrutura.h"
#include "startup/session/rotinas_entrada.h"
#include "startup/session/tobrik_pdv_sessao.h"

namespace {

namespace db = pdv::platform::db;
namespace json = pdv::platform::json;
namespace loja = pdv::test::loja;
namespace sale = pdv::sale;
using pdv::platform::dialogs::SilentAbort;
using pdv::startup::Sessao;
using pdv::startup::tLiberacao;
using Linhas = std::vector<std::string>;

class AdicionarItemTest : public pdv::test::VendaLocalTest {
  protected:
    // The product indexes the terminal's structure check keeps (the lookup names one of them).
    void SetUp() override {
        VendaLocalTest::SetUp();
        ASSERT_TRUE(pdv::test::verificarIndicesProdutos());
    }
    void TearDown() override {
        sale::seams::productVariantPicker.clear();
        sale::seams::kitGradeWindow.clear();
        pdv::startup::seams::approvalWindow.clear();
        VendaLocalTest::TearDown();
    }

    // A product of company 1 stocked in location 1 and priced in table 1 (unit "UN", active,
    // discounts allowed). Tests change what their case needs with loja::sql.
    static void produto(int64_t id, double valor, double saldo = 100, const std::string& gtin = {},
                        const std::string& descricao = "PRODUTO DE TESTE") {
        loja::sql(
            "insert into produtos (id, descricao, tipo_produto, gtin, unidade_id, marca_id, ativo, "
            "gradeamento_id, "
            "ignorar_campanhas, clube_desconto, cashback_ativo, requisitar_referencia, preco_custo_g) "
            "values (?, ?, 'P', ?, 1, 1, 'true', 0, 'false', 'false', 'false', 'false', 1.5)",
            {id, descricao, gtin.empty() ? db::Param(nullptr) : db::Param(gtin)});
        loja::sql("insert into produtos_empresa (id, produto_id, empresa_id, ativo) values (?, ?, 1, 'true')",
                  {id, id});
        loja::sql(
            "insert into produtos_estoque (id, produto_empresa_id, produto_armazenamento_id, "
            "saldo_gerencial) "
            "values (?, ?, 1, ?)",
            {id, id, saldo});
        preco(id, 1, valor);
    }
    static void preco(int64_t produto, int64_t tabela, double valor) {
        loja::sql(
            "insert into produtos_preco_venda (id, produto_empresa_id, produto_id, tabela_id, valor, "
            "acima_de, "
            "valor_acima, clube, permitir_desconto, cashback, ativo) values ((select coalesce(max(id), 0) + "
            "1 from "
            "produtos_preco_venda), ?, ?, ?, ?, 0, 0, 0, 'true', 0, 'true')",
            {produto, produto, tabela, valor});
    }
    // One more variant of a product made by produto(): its own grade row (first grade item
    // "M"/"G"/..., of the grade "TAM"), variant barcode and stock.
    static void variante(int64_t id, int64_t gradeamento, const std::string& tamanho, double saldo,
                         const std::string& gtinGrade = {}) {
        loja::sql(
            "insert into produtos (id, descricao, tipo_produto, gtin, unidade_id, marca_id, ativo, "
            "gradeamento_id, "
            "gtin_grade, ignorar_campanhas, clube_desconto, cashback_ativo, requisitar_referencia) select "
            "id, "
            "descricao, tipo_produto, gtin, unidade_id, marca_id, ativo, ?, ?, ignorar_campanhas, "
            "clube_desconto, "
            "cashback_ativo, requisitar_referencia from produtos where id = ? limit 1",
            {gradeamento, gtinGrade.empty() ? db::Param(nullptr) : db::Param(gtinGrade), id});
        loja::sql(
            "insert into produtos_grades (id, descricao, descricao_resumida, ativo) select 9001, 'TAMANHO', "
            "'TAM', 'true' where not exists (select 1 from produtos_grades where id = 9001)");
        loja::sql(
            "insert into produtos_grades_itens (id, grade_id, descricao, ativo) values (?, 9001, ?, 'true')",
            {gradeamento, tamanho});
        loja::sql(
            "insert into produtos_gradeamento (id, produto_id, grade_item_id, grade_item2_id, ativo) "
            "values (?, ?, ?, 0, 'true')",
            {gradeamento, id, gradeamento});
        loja::sql(
            "insert into produtos_estoque_grade (id, produto_estoque_id, produto_gradeamento_id, "
            "saldo_gerencial) "
            "values (?, ?, ?, ?)",
            {gradeamento, id, gradeamento, saldo});
    }

    // What the sale window does with a typed entry: quantity and scale label, then the add.
    // The product of the last item stored by lancar ("" until one is; a kit leaves it).
    inline static std::string ultimoProduto_;

    static bool lancar(std::string texto, int64_t venda, int64_t itemId = 0) {
        double quantidade = 1;
        bool porValor = false;
        pdv::startup::LerQuantidadeCodigo(texto, quantidade, porValor);
        return sale::AdicionarItemVenda(texto, venda, porValor, quantidade, itemId, -1, false,
                                        &ultimoProduto_);
    }

    // The approval window: records each request and answers with aprovar.
    std::vector<std::vector<std::string>> pedidos_;
    std::vector<int> tipos_;
    void janelaLiberacao(bool aprovar) {
        pdv::startup::seams::approvalWindow.fill([this, aprovar](tLiberacao& l) {
            pedidos_.push_back(l.Detalhes);
            tipos_.push_back(l.Tipo);
            l.Autorizado = aprovar;
        });
    }
};

TEST_F(AdicionarItemTest, EveryCodeFormTheSaleWindowPassesFindsItsProduct) {
    produto(900001, 4.0, 100, "7890000900011");
    loja::sql("update produtos set gtin_interno = 'INT-77' where id = 900001");
    produto(900002, 30.0, 0, {}, "CAMISETA");
    variante(900002, 7001, "P", 10, "7890000900028");
    variante(900002, 7002, "M", 10, "7890000900035");
    // A code found in two of a product's columns is still one row, and so is a product whose NCM
    // has a second row (an "ex" of the NCM table).
    produto(900004, 7.0, 100, "7890000900042");
    loja::sql(
        "update produtos set gtin_interno = gtin, gtin_grade = gtin, ncm_id = '99999999' where id = 900004");
    loja::sql(
        "insert into lista_ncm (id, ncm, descricao, ativo) values (990001, '99999999', 'TESTE', 'true'), "
        "(990002, '99999999', 'TESTE EX 01', 'true')");
    // A product whose id a longer code would equal if read as a number.
    produto(900003, 5.0, 100, "0009000031");

    struct Caso {
        const char* digitado;
        const char* esperado;  // produto_id|grade_id|quantidade
    };
    const Caso casos[] = {
        {"7890000900011", "900001|0|1"},        // barcode
        {"3*7890000900011", "900001|0|3"},      // quantity prefix
        {"2,5X7890000900011", "900001|0|2.5"},  // quantity with "X" and a decimal comma
        {"INT-77", "900001|0|1"},               // internal code
        {"900001", "900001|0|1"},               // product id
        {"7890000900035", "900002|7002|1"},     // variant barcode
        {"9007002Z", "900002|7002|1"},          // "9": the variant 007002, its last character not read
        {"8900001Z", "900001|0|1"},             // "8": the product 900001
        {"2900001010004", "900001|0|2.5"},      // scale label priced by value: 10.00 at 4.00
        {"7890000900042", "900004|0|1"},        // barcode, internal code and variant barcode at once
    };
    for (const Caso& c : casos) {
        const int64_t venda = novaVenda();
        dialogs_->clear();
        EXPECT_NO_THROW(EXPECT_TRUE(lancar(c.digitado, venda)))
            << c.digitado << " " << ::testing::PrintToString(dialogs_->texts());
        EXPECT_EQ(itens(venda, "produto_id, grade_id, quantidade"), Linhas{c.esperado}) << c.digitado;
    }

    // A code of more than 8 characters is never compared with the product id.
    const int64_t venda = novaVenda();
    EXPECT_THROW(lancar("000900003", venda), SilentAbort);
    EXPECT_EQ(dialogs_->texts().back(), "Produto Invalido");
    EXPECT_TRUE(lancar("0009000031", venda));
    EXPECT_EQ(itens(venda, "produto_id"), Linhas{"900003"});
}

TEST_F(AdicionarItemTest, TheLookupBindsTheCodeAndRefusesWhatItCannotRead) {
    auto& sessao = Sessao();
    sessao.GradeSelecionada = "7";
    const sale::ConsultaProduto c = sale::ConsultarProdutoTabela("1'2 or 1=1", "1", "1", "7");
    EXPECT_EQ(c.sql.find("1'2"), std::string::npos);
    EXPECT_NE(c.sql.find("INDEXED BY idx_produtos_ids"), std::string::npos);
    EXPECT_TRUE(sessao.GradeSelecionada.empty());
    db::Query q(pdv::startup::banco());
    c.preparar(q);
    q.open();
    EXPECT_TRUE(q.eof());

    // Characters 2 to 7 of an 8-character "8" or "9" code must be a whole number.
    EXPECT_THROW(sale::ConsultarProdutoTabela("9ABC123X", "1", "1", ""), pdv::startup::InvalidConversion);
    EXPECT_THROW(sale::ConsultarProdutoTabela("8 1.5  X", "1", "1", ""), pdv::startup::InvalidConversion);

    for (const char* tabela : {"0", "", "abc"}) {
        dialogs_->clear();
        EXPECT_TRUE(sale::ConsultarProdutoTabela("123", "1", tabela, "").sql.empty()) << tabela;
        EXPECT_EQ(dialogs_->texts(), Linhas{"tabela de preço não informada"}) << tabela;
    }
}

TEST_F(AdicionarItemTest, SeveralVariantsOpenThePickerAndThePickIsAdded) {
    produto(900010, 30.0, 0, "7890000900103", "CAMISETA");
    variante(900010, 7011, "P", 3, "7890000900110");
    variante(900010, 7012, "M", 4, "7890000900127");
    loja::sql("delete from produtos where id = 900010 and gradeamento_id = 0");
    variante(900010, 7013, "G", 5, "7890000900134");

    json::Array mostradas;
    std::string status;
    std::optional<sale::VarianteEscolhida> escolher;
    sale::seams::productVariantPicker.fill([&](const json::Array& linhas, const std::string& s) {
        mostradas = linhas;
        status = s;
        return escolher;
    });

    // Nothing picked: nothing is added and nothing is said.
    const int64_t venda = novaVenda();
    EXPECT_FALSE(lancar("7890000900103", venda));
    EXPECT_EQ(status, "Registro(s) Encontrado(s): 3");
    ASSERT_EQ(mostradas.size(), 3u);
    Linhas vistas;
    for (const json::Value& v : mostradas) {
        const json::Object& o = v.asObject();
        vistas.push_back(o["id"].asString() + "|" + o["grade_id"].asString() + "|" + o["grade_1"].asString() +
                         "|" + o["saldo"].asString() + "|" + o["un_medida"].asString() + "|" +
                         o["valor"].asString());
    }
    std::sort(vistas.begin(), vistas.end());
    EXPECT_EQ(vistas, (Linhas{"900010|7011|P|3|UN|30", "900010|7012|M|4|UN|30", "900010|7013|G|5|UN|30"}));
    EXPECT_TRUE(itens(venda, "1").empty());
    EXPECT_TRUE(dialogs_->texts().empty());

    // The picked variant is looked up again and added with its grade.
    escolher = sale::VarianteEscolhida{"900010", "7013"};
    EXPECT_TRUE(lancar("7890000900103", venda));
    EXPECT_EQ(itens(venda, "produto_id, grade_id, descricao_complementar"), Linhas{"900010|7013|TAM : G"});

    // Without a picker window the operator is told, and nothing is added.
    sale::seams::productVariantPicker.clear();
    EXPECT_FALSE(lancar("7890000900103", venda));
    EXPECT_EQ(dialogs_->texts().back(), "Seleção de Grade não disponível nesta versão");
    EXPECT_EQ(itens(venda, "1").size(), 1u);
}

// A code scanned against a pre-sale that matches several variants counts against the row of the
// variant picked, not the first row of the product; the picker fields are cleared before the pick.
TEST_F(AdicionarItemTest, APreSaleScanOfSeveralVariantsCountsAgainstThePick) {
    produto(900010, 30.0, 0, "7890000900103", "CAMISETA");
    variante(900010, 7011, "P", 3);
    variante(900010, 7012, "M", 4);
    loja::sql("delete from produtos where id = 900010 and gradeamento_id = 0");

    std::optional<sale::VarianteEscolhida> escolher;
    bool limpo = true;
    sale::seams::productVariantPicker.fill([&](const json::Array&, const std::string&) {
        limpo = limpo && Sessao().IdSelecionado.empty() && Sessao().GradeSelecionada.empty();
        return escolher;
    });
    const int64_t venda = novaVenda();
    for (const char* grade : {"7011", "7012"}) {
        escolher = sale::VarianteEscolhida{"900010", grade};
        ASSERT_TRUE(lancar("7890000900103", venda));
    }
    loja::sql(
        "update venda_itens set pre_venda = 'true', esperado = 2, quantidade = 0 where hibrido_venda_id = ?",
        {venda});

    escolher.reset();
    EXPECT_FALSE(sale::ConferirPreVenda("7890000900103", 1, venda));
    EXPECT_EQ(itens(venda, "grade_id, quantidade"), (Linhas{"7011|0", "7012|0"}));

    escolher = sale::VarianteEscolhida{"900010", "7012"};
    EXPECT_TRUE(sale::ConferirPreVenda("7890000900103", 1, venda));
    EXPECT_EQ(itens(venda, "grade_id, quantidade"), (Linhas{"7011|0", "7012|1"}));
    EXPECT_TRUE(limpo);
}

TEST_F(AdicionarItemTest, ChecksEndTheAddWithTheirMessage) {
    produto(900020, 0.0, 100, "P0");
    produto(900021, 5.0, 100, "INATIVO");
    loja::sql("update produtos set ativo = 'false' where id = 900021");
    produto(900022, 5.0, 100, "UNIDADE");
    loja::sql("insert into produtos_unidades (id, un, descricao) values (9001, 'U', 'curta')");
    loja::sql("update produtos set unidade_id = 9001 where id = 900022");
    produto(900023, -5.0, 100, "NEGATIVO");

    const int64_t venda = novaVenda();
    const int64_t semTabela = novaVenda(1, 0, 1);
    const int64_t semArmazenamento = novaVenda(1, 1, 0);
    struct Caso {
        const char* codigo;
        int64_t venda;
        const char* mensagem;
    };
    const Caso casos[] = {
        {"P0", 999999, "Venda Invalida"},
        {"P0", semTabela, "Tabela Preço não Informada"},
        {"P0", semArmazenamento, "Tabela Armazenamento não Informada"},
        {"NAOEXISTE", venda, "Produto Invalido"},
        {"P0", venda, "produto sem preco definido"},
        {"INATIVO", venda, "produto esta inativo"},
        {"UNIDADE", venda, "Unidade Medida informada Invalida"},
    };
    for (const Caso& c : casos) {
        dialogs_->clear();
        EXPECT_THROW(lancar(c.codigo, c.venda), SilentAbort) << c.mensagem;
        ASSERT_EQ(dialogs_->calls().size(), 1u) << c.mensagem;
        EXPECT_EQ(dialogs_->calls()[0].text, c.mensagem);
        EXPECT_EQ(dialogs_->calls()[0].icon, pdv::platform::dialogs::Icon::Error);
    }
    EXPECT_EQ(loja::contar("venda_itens"), 0);

    // A negative price passes.
    EXPECT_TRUE(lancar("NEGATIVO", venda));
}

TEST_F(AdicionarItemTest, TheRowCarriesTheSaleTheTerminalAndTheReference) {
    produto(900030, 12.5, 100, "REFPROD", "BLUSA");
    loja::sql("update produtos set requisitar_referencia = 'true' where id = 900030");
    loja::sql("update quv_pdv set layout = 'checkout', gerar_controle_entrega = 'true'");
    const int64_t venda = novaVenda();

    dialogs_->type(std::nullopt);  // cancelled: nothing, silently
    EXPECT_FALSE(lancar("REFPROD", venda));
    dialogs_->type("   ");
    EXPECT_THROW(lancar("REFPROD", venda), SilentAbort);
    EXPECT_EQ(dialogs_->texts().back(), "Referencia Não informada");
    EXPECT_EQ(loja::contar("venda_itens"), 0);

    dialogs_->clear();
    dialogs_->type("AZUL 42");
    EXPECT_TRUE(lancar("2*REFPROD", venda));
    ASSERT_EQ(dialogs_->calls().size(), 1u);
    EXPECT_EQ(dialogs_->calls()[0].title, "Varnel Sistemas ");
    EXPECT_EQ(dialogs_->calls()[0].text, "Informe Referencia");
    EXPECT_EQ(itens(venda,
                    "descricao, descricao_adicional, status, pdv_id, armazenamento_id, tabela_id, esperado, "
                    "entrega, valor, valor_unitario, quantidade, promocional"),
              Linhas{"BLUSA (AZUL 42)|<null>|rascunho|7|1|1|0|true|12.5|12.5|2|false"});
    EXPECT_EQ(ultimoProduto_, "900030");
}

TEST_F(AdicionarItemTest, ClubPriceOnlyForMembersWithAClubPrice) {
    produto(900040, 10.0, 100, "CLUBE");
    loja::sql("update produtos set clube_desconto = 'true' where id = 900040");
    loja::sql("update produtos_preco_venda set clube = 8 where produto_id = 900040");
    produto(900041, 10.0, 100, "CLUBEZERO");
    loja::sql("update produtos set clube_desconto = 'true' where id = 900041");
    loja::sql(
        "insert into pessoas (id, nome, cliente, clube_ativacao, ativo) values (900040, 'SOCIA', 'true', "
        "'true', 'true'), (900041, 'NAO SOCIO', 'true', 'false', 'true')");
    const int64_t socia = novaVenda(900040);
    const int64_t naoSocio = novaVenda(900041);

    EXPECT_TRUE(lancar("CLUBE", socia));
    EXPECT_TRUE(lancar("CLUBEZERO", socia));
    EXPECT_TRUE(lancar("CLUBE", naoSocio));
    EXPECT_EQ(itens(socia, "produto_id, valor, valor_final, coalesce(vl_desconto, 0), promocional"),
              (Linhas{"900040|10|8|2|true", "900041|10|10|0|false"}));
    EXPECT_EQ(itens(naoSocio, "valor_final, coalesce(vl_desconto, 0), promocional"), Linhas{"10|0|false"});

    // A price that allows no discount is promotional.
    loja::sql("update produtos_preco_venda set permitir_desconto = 'false' where produto_id = 900041");
    EXPECT_TRUE(lancar("CLUBEZERO", naoSocio));
    EXPECT_EQ(itens(naoSocio, "promocional").back(), "true");
}

// The club takes a row only at its table price: a row another rule priced (the quantity price, the
// terminal's alternative price, a kit, a campaign, a supervisor's approved price) keeps its price
// when the club is applied again, when the customer leaves the club and when the customer joins.
// Table price 10, club price 9 in each case; the club rule runs as the sale window runs it when
// the customer changes (AplicarClubeVenda).
TEST_F(AdicionarItemTest, TheClubLeavesThePricesOfOtherRules) {
    loja::sql(
        "insert into pessoas (id, nome, cliente, clube_ativacao, ativo) values (900090, 'SOCIA', 'true', "
        "'true', 'true'), (900091, 'NAO SOCIO', 'true', 'false', 'true')");
    const auto doClube = [](int64_t id, const std::string& codigo) {
        produto(id, 10.0, 1000, codigo);
        loja::sql("update produtos set clube_desconto = 'true' where id = ?", {id});
        loja::sql("update produtos_preco_venda set clube = 9 where produto_id = ?", {id});
    };
    doClube(900081, "SIMPLES");
    doClube(900082, "QUANTIDADE");
    loja::sql("update produtos_preco_venda set acima_de = 10, valor_acima = 8 where produto_id = 900082");
    doClube(900083, "ALTERNATIVO");
    preco(900083, 2, 7.0);
    loja::sql("update quv_pdv set acima_de = 1, tipo_acima_de = 'Q', tabela_acima_de = 2");
    doClube(900084, "COMPONENTE");
    produto(900085, 20.0, 1000, "KITCLUBE");
    loja::sql("update produtos set tipo_produto = 'K' where id = 900085");
    loja::sql(
        "insert into produtos_kits (id, produto_kit_id, produto_id, quantidade, ativo) values (900084, "
        "900085, 900084, 1, 'true')");
    loja::sql(
        "insert into produtos_kits_tabela (id, produto_kit_id, tabela_id, valor) values (900084, 900084, 1, "
        "6)");
    doClube(900086, "CAMPANHA");
    loja::sql(
        "insert into promocao (id, descricao, valor, aliquota, datainicio, fimindeterminado, cash_back, "
        "ativo) values (900086, 'FIXO', 7.5, 0, '2020-01-01 00:00:00', 'true', 'false', 'true')");
    loja::sql(
        "insert into promocao_itens (id, promocao_id, produto_id, ativo) values (900086, 900086, 900086, "
        "'true')");
    loja::sql("insert into promocao_tabelas (promocao_id, tabela_id, ativo) values (900086, 1, 'true')");
    loja::sql("insert into promocao_empresas (promocao_id, empresa_id, ativo) values (900086, 1, 'true')");
    doClube(900087, "APROVADO");
    janelaLiberacao(true);

    struct Caso {
        const char* nome;
        const char* codigo;
        bool aprovar;        // then the supervisor raises the price to 12
        bool socio;          // the customer at the start
        const char* precos;  // after the add (and approval), club again, customer switched, back
    };
    const Caso casos[] = {
        {"preço de tabela, sócia", "SIMPLES", false, true, "9 9 10 9"},
        {"preço de tabela, não sócio", "SIMPLES", false, false, "10 10 9 10"},
        {"preço por quantidade, sócia", "10*QUANTIDADE", false, true, "8 8 8 8"},
        {"preço por quantidade, não sócio", "10*QUANTIDADE", false, false, "8 8 8 8"},
        // The alternative price leaves the club's row; once back at the table price the row is
        // the club's again.
        {"preço alternativo, sócia", "ALTERNATIVO", false, true, "9 9 10 9"},
        {"preço alternativo, não sócio", "ALTERNATIVO", false, false, "7 7 7 7"},
        {"kit, sócia", "KITCLUBE", false, true, "6 6 6 6"},
        {"kit, não sócio", "KITCLUBE", false, false, "6 6 6 6"},
        {"campanha, sócia", "CAMPANHA", false, true, "7.5 7.5 7.5 7.5"},
        {"campanha, não sócio", "CAMPANHA", false, false, "7.5 7.5 7.5 7.5"},
        {"preço aprovado, sócia", "APROVADO", true, true, "12 12 12 12"},
        {"preço aprovado, não sócio", "APROVADO", true, false, "12 12 12 12"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const int64_t socia = 900090, naoSocio = 900091;
        const int64_t venda = novaVenda(c.socio ? socia : naoSocio);
        ASSERT_TRUE(lancar(c.codigo, venda));
        if (c.aprovar) {
            dialogs_->type("1");
            dialogs_->type("12");
            ASSERT_TRUE(sale::AlterarPreco(venda, {std::stoll(itens(venda, "hibrido_id")[0])}));
        }
        std::string precos = itens(venda, "valor_final")[0];
        const auto clube = [&](int64_t cliente) {
            loja::sql("update vendas set cliente_id = ? where hibrido_id = ?", {cliente, venda});
            sale::AplicarClubeVenda(venda);
            precos += " " + itens(venda, "valor_final")[0];
        };
        clube(c.socio ? socia : naoSocio);
        clube(c.socio ? naoSocio : socia);
        clube(c.socio ? socia : naoSocio);
        EXPECT_EQ(precos, c.precos);
    }
}

TEST_F(AdicionarItemTest, ByAmountTheTablePriceGivesTheQuantityAlsoUnderACampaign) {
    produto(900045, 4.0, 100);
    loja::sql(
        "insert into promocao (id, descricao, valor, aliquota, datainicio, fimindeterminado, cash_back, "
        "ativo) "
        "values (900045, 'TESTE', 3.2, 0, '2020-01-01 00:00:00', 'true', 'false', 'true')");
    loja::sql(
        "insert into promocao_itens (id, promocao_id, produto_id, ativo) values (900045, 900045, 900045, "
        "'true')");
    loja::sql("insert into promocao_tabelas (promocao_id, tabela_id, ativo) values (900045, 1, 'true')");
    loja::sql("insert into promocao_empresas (promocao_id, empresa_id, ativo) values (900045, 1, 'true')");
    const int64_t venda = novaVenda();
    // The scale label of the sample shop's layout: product 900045, total 10.00.
    EXPECT_TRUE(lancar("2900045010000", venda));
    EXPECT_EQ(itens(venda, "quantidade, valor_unitario, valor_final, promocao_id, promocional"),
              Linhas{"2.5|4|3.2|900045|true"});
}

TEST_F(AdicionarItemTest, AddingBeyondTheStockAsksASupervisor) {
    produto(900050, 4.0, 5, "ESTOQUE", "CANETA");
    janelaLiberacao(false);
    const int64_t venda = novaVenda();
    EXPECT_TRUE(lancar("4*ESTOQUE", venda));
    EXPECT_TRUE(pedidos_.empty());

    // 4 in the draft and 2 more than the 5 in stock: refused, nothing written.
    EXPECT_FALSE(lancar("2*ESTOQUE", venda));
    ASSERT_EQ(pedidos_.size(), 1u);
    EXPECT_EQ(tipos_[0], tLiberacao::ProdutoSemSaldo);
    const std::vector<std::string>& d = pedidos_[0];
    const std::vector<std::string> fim(d.end() - 6, d.end());
    EXPECT_EQ(fim, (std::vector<std::string>{"Tipo:  Produto Sem Saldo", "Produto: CANETA", "Valor: R$ 4,00",
                                             "", "Vendido: 6,000", "Saldo: 5,000"}));
    EXPECT_EQ(itens(venda, "quantidade"), Linhas{"4"});

    // A quantity beyond the stock and beyond money: "Valor Invalido" before a supervisor is asked.
    pedidos_.clear();
    dialogs_->clear();
    EXPECT_THROW(lancar("400000000000000*ESTOQUE", venda), SilentAbort);
    EXPECT_EQ(dialogs_->texts(), Linhas{"Valor Invalido"});
    EXPECT_TRUE(pedidos_.empty());
    EXPECT_EQ(itens(venda, "quantidade"), Linhas{"4"});

    // Approved: written.
    janelaLiberacao(true);
    EXPECT_TRUE(lancar("2*ESTOQUE", venda));
    EXPECT_EQ(itens(venda, "quantidade"), (Linhas{"4", "2"}));

    // Rewriting a row replaces its quantity: 4 in place of the 2 makes 8, not 10.
    pedidos_.clear();
    const int64_t segunda = std::stoll(itens(venda, "hibrido_id").back());
    loja::sql("update produtos_estoque set saldo_gerencial = 8 where id = 900050");
    EXPECT_TRUE(lancar("4*ESTOQUE", venda, segunda));
    EXPECT_TRUE(pedidos_.empty());

    // With sale without stock allowed, nobody is asked.
    loja::sql("update parametros_venda set venda_sem_estoque = 'true'");
    EXPECT_TRUE(lancar("50*ESTOQUE", venda));
    EXPECT_TRUE(pedidos_.empty());
}

// An add whose price and quantity (typed as "N*code" or read from a scale label by weight) take the
// line or the sale's total beyond money is refused with "Valor Invalido" and writes nothing.
TEST_F(AdicionarItemTest, AnAddBeyondMoneyIsRefusedBeforeItIsWritten) {
    produto(900300, 500000000000000.0, 1000, "CARO");  // 500.000.000.000.000,00
    produto(900301, 10000000000000.0, 1000);           // 10.000.000.000.000,00 a kilogram
    loja::sql("update parametros_venda set codigo_balanca = '2CCCCCCPPPPPD'");
    Sessao().LimparCache();
    const int64_t venda = novaVenda();
    const struct {
        const char* digitado;
        bool aceito;
    } passos[] = {
        {"2*CARO", false},         // the line: 1.000.000.000.000.000,00
        {"CARO", true},            // 500.000.000.000.000,00
        {"CARO", false},           // the total: 1.000.000.000.000.000,00
        {"2900301999999", false},  // 99,999 kg: the line, 999.990.000.000.000,00
        {"2900301100000", true},   // 10 kg: the total, 600.000.000.000.000,00
    };
    for (const auto& p : passos) {
        SCOPED_TRACE(p.digitado);
        const Linhas antes = itens(venda, "*");
        dialogs_->clear();
        if (p.aceito) {
            EXPECT_TRUE(lancar(p.digitado, venda));
            EXPECT_EQ(itens(venda, "*").size(), antes.size() + 1);
        } else {
            EXPECT_THROW(lancar(p.digitado, venda), SilentAbort);
            EXPECT_EQ(dialogs_->texts(), Linhas{"Valor Invalido"});
            EXPECT_EQ(itens(venda, "*"), antes);
        }
    }
    EXPECT_EQ(sale::CarregarItensVenda(venda, false).totais.totalPagar(), 6000000000000000000);
}

// The running total an add checks is the draft's as it stands, whatever wrote the draft since the
// last add: a row updated, a row put back under a key it had, a row another connection committed,
// or a row inserted after the add; rows deleted only make it smaller. The same with the item table
// named in capitals, as a back office's definition may name it.
TEST_F(AdicionarItemTest, AnAddSeesTheDraftAsItStandsWhateverWroteItSinceTheLastAdd) {
    produto(900310, 2.0, 1000, "BARATO");
    produto(900311, 25000000000000.0, 1000, "MEDIO");
    const std::string enorme =
        "quantidade = 1, valor = 900000000000000, valor_unitario = 900000000000000, valor_final = "
        "900000000000000, vl_produtos = 900000000000000";
    struct Caso {
        const char* nome;
        std::function<void(int64_t venda, int64_t primeiro)> escrita;
        bool outraConexao;
    };
    const Caso casos[] = {
        {"uma linha alterada",
         [&](int64_t, int64_t primeiro) {
             loja::sql("update venda_itens set " + enorme + " where hibrido_id = ?", {primeiro});
         },
         false},
        {"uma linha reposta sob a sua chave",
         [&](int64_t, int64_t primeiro) {
             loja::sql("create temp table linha as select * from venda_itens where hibrido_id = ?",
                       {primeiro});
             loja::sql("delete from venda_itens where hibrido_id = ?", {primeiro});
             loja::sql("update temp.linha set " + enorme);
             loja::sql("insert into venda_itens select * from temp.linha");
             loja::sql("drop table temp.linha");
         },
         false},
        {"uma linha gravada por outra conexão",
         [&](int64_t, int64_t primeiro) {
             loja::sql("update venda_itens set " + enorme + " where hibrido_id = ?", {primeiro});
         },
         true},
        {"uma linha inserida depois",
         [&](int64_t venda, int64_t) {
             loja::sql(
                 "insert into venda_itens (hibrido_venda_id, produto_id, status, quantidade, valor, "
                 "valor_unitario, valor_final, vl_produtos) values (?, 900310, 'rascunho', 1, "
                 "900000000000000, "
                 "900000000000000, 900000000000000, 900000000000000)",
                 {venda});
         },
         false},
    };
    for (const char* tabela : {"venda_itens", "VENDA_ITENS"}) {
        SCOPED_TRACE(tabela);
        ASSERT_NO_FATAL_FAILURE(criarTabelaDeItens(tabela));
        for (const Caso& caso : casos) {
            SCOPED_TRACE(caso.nome);
            const int64_t venda = novaVenda();
            ASSERT_TRUE(lancar("BARATO", venda));
            ASSERT_TRUE(lancar("BARATO", venda));  // the second add takes what the first one found
            const int64_t primeiro = std::stoll(itens(venda, "hibrido_id").at(0));
            if (caso.outraConexao) {
                std::thread([&] { caso.escrita(venda, primeiro); }).join();
            } else {
                caso.escrita(venda, primeiro);
            }
            // 900.000.000.000.000,00 and what the draft had: one more item of 2,00 is still money...
            ASSERT_TRUE(lancar("BARATO", venda));
            // ...and one of 25.000.000.000.000,00, a line far from what money holds, is not.
            const Linhas antes = itens(venda, "*");
            dialogs_->clear();
            EXPECT_THROW(lancar("MEDIO", venda), SilentAbort);
            EXPECT_EQ(dialogs_->texts(), Linhas{"Valor Invalido"});
            EXPECT_EQ(itens(venda, "*"), antes);
        }
        // The draft's rows deleted: an add to what remains is taken.
        const int64_t venda = novaVenda();
        ASSERT_TRUE(lancar("BARATO", venda));
        ASSERT_TRUE(lancar("BARATO", venda));
        loja::sql("delete from venda_itens where hibrido_venda_id = ?", {venda});
        EXPECT_TRUE(lancar("BARATO", venda));
        EXPECT_EQ(itens(venda, "quantidade"), Linhas{"1"});
    }
}

TEST_F(AdicionarItemTest, RewritingARowKeepsItsKey) {
    produto(900060, 4.0, 100, "PRIMEIRO");
    produto(900061, 6.0, 100, "SEGUNDO");
    const int64_t venda = novaVenda();
    EXPECT_TRUE(lancar("PRIMEIRO", venda));
    EXPECT_TRUE(lancar("SEGUNDO", venda));
    const Linhas chaves = itens(venda, "hibrido_id");
    EXPECT_TRUE(lancar("3*SEGUNDO", venda, std::stoll(chaves[0])));
    EXPECT_EQ(itens(venda, "hibrido_id, produto_id, quantidade, valor"),
              (Linhas{chaves[0] + "|900061|3|6", chaves[1] + "|900061|1|6"}));
}

TEST_F(AdicionarItemTest, CashbackRateOfTheProductOrTheSalesParameters) {
    loja::sql("update parametros_venda set cashback_ativo = 'true', cashback = 2");
    produto(900070, 10.0, 100, "CB5");
    produto(900071, 10.0, 100, "CB0");
    produto(900072, 10.0, 100, "CBNEG");
    produto(900073, 10.0, 100, "SEMCB");
    loja::sql("update produtos set cashback_ativo = 'true' where id in (900070, 900071, 900072)");
    loja::sql("update produtos_preco_venda set cashback = 5 where produto_id = 900070");
    loja::sql("update produtos_preco_venda set cashback = -1 where produto_id = 900072");
    const int64_t venda = novaVenda();
    for (const char* codigo : {"3*CB5", "3*CB0", "3*CBNEG", "3*SEMCB"})
        EXPECT_TRUE(lancar(codigo, venda)) << codigo;
    EXPECT_EQ(itens(venda, "aliq_cashback, vl_cashback"), (Linhas{"5|1.5", "2|0.6", "0|0", "0|0"}));
}

// The settings and the fiscal rules an add reads are kept for the next adds; a change to any of
// them, committed by another connection or written by the add's own, is seen by the next add.
TEST_F(AdicionarItemTest, TheNextAddSeesAChangedSettingOrRuleWhoeverWroteIt) {
    struct Caso {
        const char* nome;
        const char* mudanca;
        const char* esperado;  // aliq_cashback, cst_pis, aliq_pis, cst_icms, aliq_icms of the next row
    };
    const Caso casos[] = {
        {"taxa de cashback", "update parametros_venda set cashback = 4", "4|01|1.65|00|18"},
        {"exceção de PIS/COFINS",
         "insert into excecao_imposto_federal (id, ncm, classificacao, ativo) values (9301, '99000003', "
         "'{\"pis\":{\"cst\":\"06\",\"aliquota\":0},\"cofins\":{\"cst\":\"06\",\"aliquota\":0}}', 'true')",
         "2|06|0|00|18"},
        {"regra da NCM",
         "insert into regra_ncm (id, ncm, unica, regra, ativo) values (9301, '99000003', 'true', "
         "'{\"icms_cst\":\"020\",\"icms_aliq\":7,\"cfop_interno\":5405}', 'true')",
         "2|01|1.65|20|7"},
    };
    loja::sql("update parametros_venda set cashback_ativo = 'true', cashback = 2");
    produto(900080, 10.0, 100, "REGRAS");
    loja::sql(
        "update produtos set cashback_ativo = 'true', ncm_id = '99000003', origemmercadoria = '0' "
        "where id = 900080");
    const std::string antes = "2|01|1.65|00|18";
    const std::string colunas = "aliq_cashback, cst_pis, aliq_pis, cst_icms, aliq_icms";
    for (const bool outraConexao : {false, true}) {
        for (const Caso& caso : casos) {
            SCOPED_TRACE(std::string(caso.nome) + (outraConexao ? ", outra conexão" : ", esta conexão"));
            const int64_t venda = novaVenda();
            ASSERT_TRUE(lancar("REGRAS", venda));
            ASSERT_TRUE(lancar("REGRAS", venda));  // the second add takes what the first one read
            if (outraConexao) {
                std::thread([&] { loja::sql(caso.mudanca); }).join();
            } else {
                loja::sql(caso.mudanca);
            }
            ASSERT_TRUE(lancar("REGRAS", venda));
            EXPECT_EQ(itens(venda, colunas), (Linhas{antes, antes, caso.esperado}));
            // Back as it was, for the next case.
            loja::sql("update parametros_venda set cashback = 2");
            loja::sql("delete from excecao_imposto_federal where id = 9301");
            loja::sql("delete from regra_ncm where id = 9301");
        }
    }
}

class KitTest : public AdicionarItemTest {
  protected:
    // A kit of three components (quantities 1, 2 and 3, kit prices 1.10, 2.20, 3.30 in table 1).
    void SetUp() override {
        AdicionarItemTest::SetUp();
        ultimoProduto_.clear();
        produto(900100, 20.0, 100, "KIT", "KIT ESCOLAR");
        loja::sql("update produtos set tipo_produto = 'K' where id = 900100");
        for (int i = 1; i <= 3; ++i) {
            const int64_t id = 900100 + i;
            produto(id, 9.0, 100, {}, "COMPONENTE " + std::to_string(i));
            loja::sql(
                "insert into produtos_kits (id, produto_kit_id, produto_id, quantidade, ativo) values (?, "
                "900100, ?, ?, 'true')",
                {id, id, int64_t{i}});
            loja::sql(
                "insert into produtos_kits_tabela (id, produto_kit_id, tabela_id, valor) values (?, ?, 1, ?)",
                {id, id, 1.1 * i});
        }
    }
};

TEST_F(KitTest, APlainKitIsOneRowPerComponentPerCopy) {
    // Another product whose barcode is a component's id is not that component.
    produto(900190, 50.0, 100, "900101", "ACESSORIO COM O CODIGO DO COMPONENTE");
    const int64_t venda = novaVenda();
    EXPECT_TRUE(lancar("2,7*KIT", venda));
    const Linhas linhas = itens(venda,
                                "produto_id, quantidade, valor, valor_unitario, valor_final, promocional, "
                                "descricao_adicional, produtos_kits_tabela_id");
    ASSERT_EQ(linhas.size(), 6u);
    const Linhas copia = {"900101|1|1.1|1.1|1.1|true|Kit(KIT)|900101",
                          "900102|2|2.2|2.2|2.2|true|Kit(KIT)|900102",
                          "900103|3|3.3|3.3|3.3|true|Kit(KIT)|900103"};
    std::multiset<std::string> esperadas(copia.begin(), copia.end());
    esperadas.insert(copia.begin(), copia.end());
    EXPECT_EQ(std::multiset<std::string>(linhas.begin(), linhas.end()), esperadas);
    const Linhas hashes = itens(venda, "hash_kit");
    EXPECT_EQ(std::set<std::string>(hashes.begin(), hashes.end()).size(), 2u);
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(hashes[i], hashes[i / 3 * 3]) << "the three rows of one copy share their hash";
    EXPECT_EQ(ultimoProduto_, "");

    // Less than one copy adds nothing.
    EXPECT_FALSE(lancar("0,5*KIT", venda));
    EXPECT_EQ(itens(venda, "1").size(), 6u);
}

TEST_F(KitTest, AGradedKitAddsTheRowsTheKitWindowConfirms) {
    variante(900102, 7102, "M", 10);
    variante(900102, 7103, "G", 10);
    loja::sql("delete from produtos where id = 900102 and gradeamento_id = 0");
    json::Array mostradas;
    bool confirmar = false;
    sale::seams::kitGradeWindow.fill([&](const json::Array& linhas) {
        mostradas = linhas;
        sale::seams::EscolhaGradeKit r{confirmar, linhas};
        for (json::Value& v : r.linhas)
            if (v.asObject()["grade"].asBoolean()) v.asObject().set("gradeamento_id", 7103);
        return r;
    });

    const int64_t venda = novaVenda();
    EXPECT_FALSE(lancar("2*KIT", venda));
    ASSERT_EQ(mostradas.size(), 6u);
    json::Object& segunda = mostradas[1].asObject();
    EXPECT_EQ(segunda["produto_id"].asInteger(), 900102);
    EXPECT_TRUE(segunda["grade"].asBoolean());
    EXPECT_FALSE(mostradas[0].asObject()["grade"].asBoolean());
    EXPECT_EQ(segunda["kit"].asString(), "1");
    EXPECT_EQ(mostradas[4].asObject()["kit"].asString(), "2");
    EXPECT_EQ(segunda["button"].asString(), "...");
    EXPECT_EQ(segunda["valor"].asNumber(), 2.2);
    EXPECT_EQ(segunda["preco_kit_id"].asInteger(), 900102);
    EXPECT_EQ(segunda["desc_original"].asString(), "COMPONENTE 2");
    EXPECT_EQ(segunda["hash_kit"].asString(), mostradas[0].asObject()["hash_kit"].asString());
    EXPECT_NE(segunda["hash_kit"].asString(), mostradas[4].asObject()["hash_kit"].asString());
    EXPECT_TRUE(itens(venda, "1").empty());

    confirmar = true;
    EXPECT_TRUE(lancar("2*KIT", venda));
    EXPECT_EQ(itens(venda, "produto_id, grade_id, quantidade, valor, promocional"),
              (Linhas{"900101|0|1|1.1|true", "900102|7103|1|2.2|true", "900103|0|1|3.3|true",
                      "900101|0|1|1.1|true", "900102|7103|1|2.2|true", "900103|0|1|3.3|true"}));

    sale::seams::kitGradeWindow.clear();
    EXPECT_FALSE(lancar("KIT", venda));
    EXPECT_EQ(dialogs_->texts().back(), "Seleção De Itens não disponível nesta versão");
}

TEST_F(KitTest, AFailingAddLeavesTheDraftAsItWas) {
    produto(900200, 5.0, 100, "AVULSO");
    const int64_t venda = novaVenda();
    EXPECT_TRUE(lancar("AVULSO", venda));
    const Linhas antes = itens(venda, "*");

    // A component that is not priced in the sale's table: refused whole, never stored without a
    // product.
    loja::sql("delete from produtos_preco_venda where produto_id = 900103");
    EXPECT_THROW(lancar("2*KIT", venda), SilentAbort);
    EXPECT_EQ(dialogs_->texts().back(), "Produto 900103 do kit não encontrado na tabela de preço 1");
    EXPECT_EQ(itens(venda, "*"), antes);
    preco(900103, 1, 9.0);

    // The last row of the second copy cannot be written.
    loja::sql(
        "create trigger falha_kit before insert on venda_itens when (select count(*) from venda_itens "
        "where hash_kit is not null) = 5 begin select raise(abort, 'disco cheio'); end");
    EXPECT_THROW(lancar("2*KIT", venda), db::Error);
    EXPECT_EQ(itens(venda, "*"), antes);
    loja::sql("drop trigger falha_kit");

    // An ordinary item whose price rules fail after its row was written.
    loja::sql("update quv_pdv set acima_de = 1, tipo_acima_de = 'Q', tabela_acima_de = 1");
    loja::sql(
        "create trigger falha_preco before update on venda_itens begin select raise(abort, 'falhou'); end");
    EXPECT_THROW(lancar("AVULSO", venda), db::Error);
    EXPECT_EQ(itens(venda, "*"), antes);
}

TEST_F(AdicionarItemTest, AConditionalItemIsStoredWithItsDiscount) {
    const int64_t venda = novaVenda();
    json::Object item{{"hibrido_venda_id", venda}, {"produto_id", 1},        {"descricao", "DEVOLVIDO"},
                      {"quantidade", 2},           {"valor_unitario", 10.0}, {"valor_final", 8.0},
                      {"status", "rascunho"}};
    sale::InserirItemCondicional(item);
    json::Object cheio{{"hibrido_venda_id", venda}, {"produto_id", 2},        {"descricao", "CHEIO"},
                       {"quantidade", 1},           {"valor_unitario", 10.0}, {"valor_final", 10.0}};
    sale::InserirItemCondicional(cheio);
    EXPECT_EQ(itens(venda, "descricao, valor, vl_desconto, promocional"),
              (Linhas{"DEVOLVIDO|10|2|true", "CHEIO|10|0|<null>"}));
}

}  // namespace
