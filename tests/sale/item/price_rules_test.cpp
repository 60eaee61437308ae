// The price rules that replace the table's price on draft items: the quantity price, campaigns and
// the terminal's alternative price, on a draft of the sample shop's terminal.
#include "sale/item/price_rules.h"

#include <QDateTime>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "sale/item/dia_local.h"
#include "sale/venda_local.h"
#include "startup/backoffice/backoffice.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "support/relogio.h"

namespace {

namespace json = pdv::platform::json;
namespace loja = pdv::test::loja;
using namespace pdv::sale;

// Product id shared by the draft rows and the campaign items. Rows built with kProduto + 1 stand
// for another product, which the quantity count must leave out.
constexpr int64_t kProduto = 9001;

// Each test builds its own sale with novaVenda() and writes draft rows through gravar. It then
// runs a price rule and reads the stored row back as one pipe-joined string through precos.
class PrecoTest : public pdv::test::VendaLocalTest {
  protected:
    void TearDown() override {
        // Clears the fixed clock that CampanhaTest::SetUp installs, before the base teardown, so
        // that time does not carry into later tests.
        pdv::startup::seams::clock.clear();
        VendaLocalTest::TearDown();
    }

    // A draft row of one product as the product lookup leaves it: table price 10.00, quantity
    // price 8.00 from 10 units, alternative price 7.00.
    static json::Object item(int64_t venda, double quantidade, int64_t produto = kProduto) {
        // With quantidade 6 the row starts at vl_produtos 60. The *_default fields hold the price
        // a withdrawn rule restores (10.00). The zero discount lets the tests check that applying
        // a rule clears a discount.
        return json::Object{{"hibrido_venda_id", venda},
                            {"status", "rascunho"},
                            {"produto_id", produto},
                            {"tabela_id", 1},
                            {"quantidade", quantidade},
                            {"valor", 10.0},
                            {"valor_unitario", 10.0},
                            {"valor_final", 10.0},
                            {"vl_desconto", 0},
                            {"aliq_desconto", 0},
                            {"vl_produtos", 10.0 * quantidade},
                            {"quantidade_acima_de", 10},
                            {"valor_acima_de", 8.0},
                            {"valor_acima_de_default", 10.0},
                            {"pdv_valor_alternativo", 7.0},
                            {"pdv_valor_alternativo_default", 10.0},
                            {"pdv_alternativo_aplicado", false},
                            {"aplicado_acima_de", false},
                            {"promocional", false},
                            {"ignorar_campanha", false},
                            {"hash_kit", ""}};
    }
    // Writes the row as the item entry does; returns its hibrido_id.
    static int64_t gravar(json::Object linha) {
        pdv::startup::TConexao c;
        // The row is a copy taken by value, so InserirJson fills that copy. The caller's object
        // never receives hibrido_id, which is why the replacing-row test sets it by hand.
        c.InserirJson("venda_itens", linha, true);
        return linha.integer("hibrido_id");
    }
    // valor|valor_unitario|valor_final|vl_desconto|aliq_desconto|vl_produtos|promocional|
    // aplicado_acima_de|pdv_alternativo_aplicado of a stored row.
    static std::string precos(int64_t linha) {
        // Money fields are fixed at two decimals, and null flags become empty strings through
        // coalesce, so every result has nine fields. Example: the 6-unit row under the quantity
        // price reads 8.00|8.00|8.00|0.00|0.00|48.00|true|true|false.
        return loja::valor(
            "select printf('%.2f|%.2f|%.2f|%.2f|%.2f|%.2f|', valor, valor_unitario, valor_final, "
            "vl_desconto, "
            "aliq_desconto, vl_produtos) || coalesce(promocional, '') || '|' || coalesce(aplicado_acima_de, "
            "'') "
            "|| '|' || coalesce(pdv_alternativo_aplicado, '') from venda_itens where hibrido_id = ?",
            {linha});
    }
    // The terminal's alternative-price rule, loaded into the session as the item entry loads it.
    static void regraDoTerminal(double acimaDe, const std::string& tipo) {
        // Updates every quv_pdv row. tipo 'Q' counts units and 'P' sums alternative prices times
        // quantity, as the alternative-price cases show.
        loja::sql("update quv_pdv set acima_de = ?, tipo_acima_de = ?, tabela_acima_de = 2", {acimaDe, tipo});
        // Runs after the update so that the session loads the new limit and type that the
        // alternative-price calls then use.
        pdv::startup::Sessao().CarregarAcimaDe();
    }
};

TEST_F(PrecoTest, PrecoPorQuantidadeValeParaAsLinhasDoProdutoEVoltaQuandoDeixaDeSerAtingido) {
    const int64_t venda = novaVenda();
    // 6 units alone are below the limit of 10, so the item keeps 10.00 even with its discount of
    // 1.00 / 10%.
    json::Object primeiro = item(venda, 6);
    primeiro.set("vl_desconto", 1.0);
    primeiro.set("aliq_desconto", 10);
    AplicarPrecoAcimaDeItem(primeiro);
    EXPECT_FALSE(primeiro.boolean("aplicado_acima_de"));
    const int64_t linha1 = gravar(primeiro);

    // The 6 stored units plus these 5 make 11, which reaches 10, so the item itself takes 8.00.
    json::Object segundo = item(venda, 5);
    AplicarPrecoAcimaDeItem(segundo);
    EXPECT_TRUE(segundo.boolean("aplicado_acima_de"));
    const int64_t linha2 = gravar(segundo);
    // AplicarPrecoAcimaDeItem changed only the in-memory object. This call rewrites the stored
    // rows, and the first row drops its discount: 6 x 8.00 = 48.00 and 5 x 8.00 = 40.00.
    AplicarPrecoAcimaDe(segundo);
    EXPECT_EQ(precos(linha1), "8.00|8.00|8.00|0.00|0.00|48.00|true|true|false");
    EXPECT_EQ(precos(linha2), "8.00|8.00|8.00|0.00|0.00|40.00|true|true|false");

    loja::sql("delete from venda_itens where hibrido_id = ?", {linha2});
    // Only the 6 stored units remain, below 10. The row returns to its default 10.00 (6 x 10 =
    // 60.00) with its flags cleared, but its former 1.00 discount stays at zero.
    VerificarPrecoAcimaDe(std::to_string(venda), std::to_string(kProduto));
    EXPECT_EQ(precos(linha1), "10.00|10.00|10.00|0.00|0.00|60.00|false|false|false");
}

TEST_F(PrecoTest, PrecoPorQuantidadeNoItemContaSoAsLinhasElegiveisDoProdutoNaVenda) {
    struct Caso {
        const char* nome;
        double acimaDe;
        double valorAcima;
        double quantidade;
        bool aplica;
    };
    // The item is counted together with the 4 stored eligible units. 4 + 6 = 10 reaches 10, and 4
    // + 5 = 9 does not. A limit of 10.4 counts as 10 (reached) and 10.6 as 11 (not reached with
    // 10). A limit of 0, or a quantity price of 0, never applies, even at 50 units.
    const Caso casos[] = {
        {"o item sozinho atinge", 10, 8, 10, true},
        {"com as 4 unidades gravadas", 10, 8, 6, true},
        {"falta uma unidade", 10, 8, 5, false},
        {"limite 10.4 arredondado para 10", 10.4, 8, 6, true},
        {"limite 10.6 arredondado para 11", 10.6, 8, 6, false},
        {"limite 0", 0, 8, 50, false},
        {"sem preco por quantidade", 10, 0, 50, false},
    };
    const int64_t venda = novaVenda();
    gravar(item(venda, 4));
    // Rows that never count: cancelled, a kit's component, a product that ignores campaigns,
    // another product, another sale.
    json::Object cancelada = item(venda, 20);
    cancelada.set("status", "cancelada");
    gravar(cancelada);
    json::Object kit = item(venda, 20);
    kit.set("hash_kit", "{K1}");
    gravar(kit);
    json::Object ignora = item(venda, 20);
    ignora.set("ignorar_campanha", true);
    gravar(ignora);
    gravar(item(venda, 20, kProduto + 1));
    gravar(item(novaVenda(), 20));

    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        json::Object novo = item(venda, caso.quantidade);
        novo.set("quantidade_acima_de", caso.acimaDe);
        novo.set("valor_acima_de", caso.valorAcima);
        // The item path keeps the item's own discount (1.5 stays), unlike the stored-row rewrite,
        // which sets it to 0.
        novo.set("vl_desconto", 1.5);
        AplicarPrecoAcimaDeItem(novo);
        // When the rule does not apply, the row must keep the table price 10.00 from item().
        const double preco = caso.aplica ? caso.valorAcima : 10.0;
        EXPECT_EQ(novo.number("valor"), preco);
        EXPECT_EQ(novo.number("valor_unitario"), preco);
        EXPECT_EQ(novo.number("valor_final"), preco);
        EXPECT_EQ(novo.boolean("aplicado_acima_de"), caso.aplica);
        EXPECT_EQ(novo.boolean("promocional"), caso.aplica);
        EXPECT_EQ(novo.number("vl_desconto"), 1.5);
    }
}

TEST_F(PrecoTest, PrecoPorQuantidadeNoItemQueSubstituiUmaLinhaNaoContaALinhaDuasVezes) {
    const int64_t venda = novaVenda();
    // The stored row holds 6 units. The substitute reuses its hibrido_id with 5 units, so 6 + 5 =
    // 11 would reach the limit if the stored row were counted as well.
    const int64_t gravada = gravar(item(venda, 6));
    json::Object substituto = item(venda, 5);
    substituto.set("hibrido_id", gravada);
    AplicarPrecoAcimaDeItem(substituto);
    EXPECT_FALSE(substituto.boolean("aplicado_acima_de"));

    // 10 units reach the limit on the substitute's own quantity. The stored 6 units are still not
    // added.
    substituto.set("quantidade", 10);
    AplicarPrecoAcimaDeItem(substituto);
    EXPECT_TRUE(substituto.boolean("aplicado_acima_de"));
}

// The rules that rewrite stored rows touch only eligible rows that have a price in their source
// and that no other rule priced; a withdrawal only the rows its own rule priced.
TEST_F(PrecoTest, RegrasDasLinhasGravadasDeixamAsOutrasLinhasComoEstao) {
    struct Caso {
        const char* nome;
        // Sets the flags that a withdrawal looks for. The quantity-price case sets them only on
        // rows whose promocional is false, so the campaign row and the supervisor row stay
        // unmarked. An empty preparo means the case applies a rule, so nothing is flagged first.
        const char* preparo;  // flags the rows as the rule left them, before it is withdrawn
        std::function<void(int64_t venda)> rodar;
        const char* alvoDepois;
    };
    const Caso casos[] = {
        {"preco por quantidade", "",
         [](int64_t venda) {
             // The one-unit item is never stored, yet the expected result shows the stored target
             // repriced at 8.00 with its 0.50 discount and 5% rate cleared.
             json::Object novo = item(venda, 1);
             AplicarPrecoAcimaDe(novo);
         },
         "8.00|8.00|8.00|0.00|0.00|8.00|true|true|false"},
        {"volta do preco por quantidade",
         "update venda_itens set aplicado_acima_de = 'true', promocional = 'true' where promocional = "
         "'false'",
         [](int64_t venda) { VerificarPrecoAcimaDe(std::to_string(venda), std::to_string(kProduto)); },
         "10.00|10.00|10.00|0.00|0.00|10.00|false|false|false"},
        {"preco alternativo", "",
         [](int64_t venda) {
             // A limit of 1 unit is reached by the stored one-unit target, so the target takes its
             // alternative price of 7.00.
             regraDoTerminal(1, "Q");
             AplicarPrecoAlternativo(std::to_string(venda), false);
         },
         "7.00|7.00|7.00|0.00|0.00|7.00|true|false|true"},
        {"volta do preco alternativo",
         "update venda_itens set pdv_alternativo_aplicado = 'true', promocional = 'true' where promocional = "
         "'false'",
         [](int64_t venda) {
             // A limit of 12 units is not reached by these one-unit rows, and true lets the call
             // withdraw. The flagged target then returns to its default 10.00.
             regraDoTerminal(12, "Q");
             AplicarPrecoAlternativo(std::to_string(venda), true);
         },
         "10.00|10.00|10.00|0.00|0.00|10.00|false|false|false"},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        const int64_t venda = novaVenda();
        json::Object alvo = item(venda, 1);
        // The target starts at 9.00 with a discount, so each expected string shows that the rule
        // rewrote it rather than leaving it as it was.
        alvo.set("valor", 9.0);
        alvo.set("valor_unitario", 9.0);
        alvo.set("valor_final", 9.0);
        alvo.set("vl_desconto", 0.5);
        alvo.set("aliq_desconto", 5);
        alvo.set("vl_produtos", 9.0);
        const int64_t linhaAlvo = gravar(alvo);

        // Six copies of a one-unit row. Each is then changed into one kind of row that the rules
        // must leave exactly as written.
        std::vector<json::Object> outras(6, item(venda, 1));
        outras[0].set("hash_kit", "{K1}");
        outras[1].set("ignorar_campanha", true);
        outras[2].set("status", "cancelada");
        // Priced by a campaign.
        outras[3].set("promocao_id", 9100);
        outras[3].set("valor_final", 9.0);
        outras[3].set("vl_desconto", 1.0);
        outras[3].set("promocional", true);
        // Priced by a supervisor.
        outras[4].set("valor_final", 9.5);
        outras[4].set("promocional", true);
        // No price in any source.
        for (const char* sem : {"valor_acima_de", "valor_acima_de_default", "pdv_valor_alternativo",
                                "pdv_valor_alternativo_default"})
            outras[5].set(sem, 0);
        std::vector<int64_t> linhas;
        for (const json::Object& outra : outras)
            linhas.push_back(gravar(outra));
        if (*caso.preparo) loja::sql(caso.preparo);
        // These strings are read before the rule runs, so each excluded row is compared with its
        // own starting state.
        std::vector<std::string> antes;
        for (int64_t linha : linhas)
            antes.push_back(precos(linha));

        caso.rodar(venda);
        EXPECT_EQ(precos(linhaAlvo), caso.alvoDepois);
        for (std::size_t i = 0; i < linhas.size(); ++i)
            EXPECT_EQ(precos(linhas[i]), antes[i]) << "linha " << i;
    }
}

// ---------------------------------------------------------------------------------------------
// Campaigns

struct Campanha {
    // The id and itemId start at 9100, the range that apagar deletes. valor 0 with aliquota 10
    // gives a percentage campaign, and the default dates enclose the fixed day of 2025-03-10.
    int64_t id = 9100;
    int64_t itemId = 9100;  // promocao_itens.id
    double valor = 0;
    double aliquota = 10;
    std::string inicio = "2025-03-01 00:00:00";
    std::string fim = "2025-12-31 23:59:59";
    std::string semFim = "false";
    int64_t tabela = 1;
    int64_t empresa = 1;
    std::string cashBack = "false";
    double aliqCashBack = 0;
};

// Fixes the clock and inserts and removes campaign rows for product kProduto, table 1 and company
// 1.
class CampanhaTest : public PrecoTest {
  protected:
    void SetUp() override {
        PrecoTest::SetUp();
        // 10/03/2025 15:30 at UTC-3. The campaign date cases are set before or after this moment.
        pdv::startup::seams::clock.fill(
            [] { return QDateTime(QDate(2025, 3, 10), QTime(15, 30), Qt::OffsetFromUTC, -3 * 3600); });
    }
    static void criar(const Campanha& c) {
        // Inserts the campaign as active, together with one active item, table and company row. A
        // case that changes tabela or empresa therefore leaves the item sold under table 1 and
        // company 1 with no matching row.
        loja::sql(
            "insert into promocao (id, descricao, valor, aliquota, datainicio, datafim, fimindeterminado, "
            "cash_back, cash_back_aliquota, ativo) values (?, 'teste', ?, ?, ?, ?, ?, ?, ?, 'true')",
            {c.id, c.valor, c.aliquota, c.inicio, c.fim, c.semFim, c.cashBack, c.aliqCashBack});
        loja::sql("insert into promocao_itens (id, promocao_id, produto_id, ativo) values (?, ?, ?, 'true')",
                  {c.itemId, c.id, kProduto});
        loja::sql("insert into promocao_tabelas (promocao_id, tabela_id, ativo) values (?, ?, 'true')",
                  {c.id, c.tabela});
        loja::sql("insert into promocao_empresas (promocao_id, empresa_id, ativo) values (?, ?, 'true')",
                  {c.id, c.empresa});
    }
    static void apagar() {
        // Deletes only ids from 9100 up, so each case's campaigns are gone before the next case
        // creates its own.
        for (const char* tabela : {"promocao", "promocao_itens"})
            loja::sql(std::string("delete from ") + tabela + " where id >= 9100");
        for (const char* tabela : {"promocao_tabelas", "promocao_empresas"})
            loja::sql(std::string("delete from ") + tabela + " where promocao_id >= 9100");
    }
    // The item being added: table price 100.00, and the final price left by the club (or not).
    static json::Object itemNovo(double valorFinal = 100) {
        // vl_desconto is measured from the table price 100, so a club price of 90 carries a
        // discount of 10.
        return json::Object{{"produto_id", kProduto},
                            {"tabela_id", 1},
                            {"valor", 100.0},
                            {"valor_unitario", 100.0},
                            {"valor_final", valorFinal},
                            {"vl_desconto", 100.0 - valorFinal}};
    }
};

TEST_F(CampanhaTest, CampanhaValeDoInicioAteOFimDoUltimoDia) {
    struct Caso {
        const char* nome;
        Campanha campanha;
        bool aplica;
    };
    const Caso casos[] = {
        {"termina hoje", {.fim = "2025-03-10 00:00:00"}, true},
        {"terminou ontem", {.fim = "2025-03-09 23:59:59"}, false},
        {"sem fim determinado", {.fim = "2025-03-09 23:59:59", .semFim = "true"}, true},
        {"fim ilegivel conta como agora", {.fim = "sem data"}, true},
        {"comeca hoje", {.inicio = "2025-03-10 18:00:00"}, true},
        {"comeca amanha", {.inicio = "2025-03-11 00:00:00"}, false},
        {"de outra tabela", {.tabela = 2}, false},
        {"de outra empresa", {.empresa = 2}, false},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        criar(caso.campanha);
        json::Object novo = itemNovo();
        AplicarCampanha(novo);
        // The default 10% on 100.00 gives 90.00, with a discount of 10.00 and the campaign's id
        // recorded on the item.
        EXPECT_EQ(novo.number("valor_final"), caso.aplica ? 90.0 : 100.0);
        EXPECT_EQ(novo.number("vl_desconto"), caso.aplica ? 10.0 : 0.0);
        EXPECT_EQ(novo.integer("promocao_id"), caso.aplica ? 9100 : 0);
        EXPECT_EQ(novo.boolean("promocional"), caso.aplica);
        apagar();
    }
}

TEST_F(CampanhaTest, PrecoDaCampanhaSobreOPrecoDoItem) {
    struct Caso {
        const char* nome;
        std::vector<Campanha> campanhas;
        double valorFinalAntes;
        int64_t promocao;
        double valorFinal;
        bool aplicaCashBack;
        double aliqCashBack;
    };
    const Caso casos[] = {
        {"percentual sobre o preco do clube", {{.aliquota = 10}}, 90, 9100, 81, false, 0},
        {"preco fixo substitui o do clube", {{.valor = 95, .aliquota = 0}}, 90, 9100, 95, false, 0},
        {"com cashback proprio",
         {{.valor = 70, .cashBack = "true", .aliqCashBack = 5}},
         100,
         9100,
         70,
         true,
         5},
        {"cashback desligado ignora a aliquota", {{.aliqCashBack = 5}}, 100, 9100, 90, false, 0},
        {"o maior id de promocao_itens vence",
         {{.id = 9101, .itemId = 9100, .valor = 60}, {.id = 9100, .itemId = 9102, .valor = 70}},
         100,
         9100,
         70,
         false,
         0},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        for (const Campanha& c : caso.campanhas)
            criar(c);
        json::Object novo = itemNovo(caso.valorFinalAntes);
        AplicarCampanha(novo);
        EXPECT_EQ(novo.integer("promocao_id"), caso.promocao);
        EXPECT_DOUBLE_EQ(novo.number("valor_final"), caso.valorFinal);
        // The discount is always the table price 100 minus the final price, for example 100 - 81 =
        // 19.
        EXPECT_DOUBLE_EQ(novo.number("vl_desconto"), 100 - caso.valorFinal);
        EXPECT_TRUE(novo.boolean("promocional"));
        EXPECT_EQ(novo.boolean("aplicaCashBackCampanha"), caso.aplicaCashBack);
        EXPECT_EQ(novo.number("aliqCashBackCampanha"), caso.aliqCashBack);
        apagar();
    }
}

TEST_F(CampanhaTest, PrecoDeTabelaArredondadoASeteCasasComOuSemCampanha) {
    for (bool comCampanha : {false, true}) {
        SCOPED_TRACE(comCampanha ? "com campanha" : "sem campanha");
        if (comCampanha) criar({});
        json::Object novo = itemNovo();
        // With or without a campaign, 10.123456789 is rounded to seven decimals in both valor and
        // valor_unitario: 10.1234568.
        novo.set("valor", 10.123456789);
        AplicarCampanha(novo);
        EXPECT_EQ(novo.number("valor"), 10.1234568);
        EXPECT_EQ(novo.number("valor_unitario"), 10.1234568);
        apagar();
    }
}

// The campaigns' day: read again at local midnight, after a minute, and when the clock goes back.
TEST(DiaLocalTest, ODiaELidoDeNovoNaMeiaNoiteDepoisDeUmMinutoEQuandoORelogioVolta) {
    // The system clock in milliseconds; local time is that clock from 10/03/2025 00:00 on.
    constexpr int64_t kMeiaNoite = 1'000'000'000;
    int64_t agora = 0;
    int leituras = 0;
    // Counts how often DiaLocal asks for local time. The result is local midnight of 10/03 shifted
    // by the distance of agora from kMeiaNoite.
    const std::function<QDateTime()> local = [&] {
        ++leituras;
        return pdv::test::horaLoja(QDate(2025, 3, 10), QTime(0, 0)).addMSecs(agora - kMeiaNoite);
    };
    struct Passo {
        const char* nome;
        int64_t agora;  // after kMeiaNoite
        QDate dia;
        int leituras;  // in all, so far
    };
    const int64_t h = 60 * 60 * 1000;
    // Tracing the reads: the first call reads (1). 59.999 s later it does not read. At 60 s it
    // reads (2). At 24h - 1 s, more than a minute after that read, it reads (3). 500 ms later it
    // does not read. At midnight, only 500 ms later, it reads (4) and moves to the 11th. Going
    // back to 24h - 100 ms reads again (5) and returns the 10th.
    const std::vector<Passo> passos = {
        {"first read", 23 * h, QDate(2025, 3, 10), 1},
        {"within the minute", 23 * h + 59'999, QDate(2025, 3, 10), 1},
        {"a minute later", 23 * h + 60'000, QDate(2025, 3, 10), 2},
        {"just before midnight", 24 * h - 1'000, QDate(2025, 3, 10), 3},
        {"half a second before", 24 * h - 500, QDate(2025, 3, 10), 3},
        {"midnight", 24 * h, QDate(2025, 3, 11), 4},
        {"the clock goes back", 24 * h - 100, QDate(2025, 3, 10), 5},
    };
    DiaLocal dia;
    for (const Passo& p : passos) {
        SCOPED_TRACE(p.nome);
        agora = kMeiaNoite + p.agora;
        EXPECT_EQ(dia.hoje(agora, local), p.dia);
        EXPECT_EQ(leituras, p.leituras);
    }
}

// ---------------------------------------------------------------------------------------------
// The terminal's alternative price

TEST_F(PrecoTest, PrecoAlternativoQuandoARegraDoTerminalEAtingida) {
    struct Linha {
        double alternativo;
        double quantidade;
    };
    struct Caso {
        const char* nome;
        double acimaDe;
        const char* tipo;
        std::vector<Linha> linhas;
        bool aplica;
    };
    const Caso casos[] = {
        {"12 unidades", 12, "Q", {{7, 6}, {7, 6}}, true},
        {"11.5 unidades", 12, "Q", {{7, 6}, {7, 5.5}}, false},
        {"11.999 unidades: a fracao nao conta", 12, "Q", {{7, 11.999}}, false},
        {"12.1234 unidades", 12, "Q", {{7, 6}, {7, 6.1234}}, true},
        {"500.00 em precos alternativos", 500, "P", {{100, 2}, {100, 3}}, true},
        {"499.97 em precos alternativos", 500, "P", {{100, 2}, {99.99, 3}}, false},
        {"0.20 + 3 x 166.60 somam 500.00", 500, "P", {{0.2, 1}, {166.6, 3}}, true},
        {"o valor conta os precos alternativos, nao os da tabela", 500, "P", {{49, 10}}, false},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        regraDoTerminal(caso.acimaDe, caso.tipo);
        const int64_t venda = novaVenda();
        std::vector<int64_t> linhas;
        for (const Linha& l : caso.linhas) {
            json::Object novo = item(venda, l.quantidade);
            // A table price of 60 makes an unchanged row read 60.00, apart from the default 10.00
            // that a withdrawal would restore.
            novo.set("valor", 60.0);
            novo.set("valor_unitario", 60.0);
            novo.set("valor_final", 60.0);
            novo.set("pdv_valor_alternativo", l.alternativo);
            linhas.push_back(gravar(novo));
        }
        AplicarPrecoAlternativo(std::to_string(venda), false);
        for (std::size_t i = 0; i < linhas.size(); ++i) {
            char esperado[32];
            std::snprintf(esperado, sizeof esperado, "%.2f|%s",
                          caso.aplica ? caso.linhas[i].alternativo : 60.0, caso.aplica ? "true" : "false");
            EXPECT_EQ(loja::valor("select printf('%.2f|', valor_final) || pdv_alternativo_aplicado from "
                                  "venda_itens where hibrido_id = ?",
                                  {linhas[i]}),
                      esperado);
        }
    }
}

TEST_F(PrecoTest, PrecoAlternativoSoVoltaQuandoARegraDeixaDeSerAtingida) {
    regraDoTerminal(12, "Q");
    const int64_t venda = novaVenda();
    const std::string id = std::to_string(venda);
    // 6 + 7 = 13 units reach the limit of 12, so both rows move to 7.00 (6 x 7 = 42.00).
    const int64_t linha1 = gravar(item(venda, 6));
    const int64_t linha2 = gravar(item(venda, 7));
    AplicarPrecoAlternativo(id, false);
    ASSERT_EQ(precos(linha1), "7.00|7.00|7.00|0.00|0.00|42.00|true|false|true");

    // Still 13 units: nothing changes, not even when asked to apply again.
    AplicarPrecoAlternativo(id, true);
    EXPECT_EQ(precos(linha1), "7.00|7.00|7.00|0.00|0.00|42.00|true|false|true");
    EXPECT_EQ(precos(linha2), "7.00|7.00|7.00|0.00|0.00|49.00|true|false|true");

    loja::sql("delete from venda_itens where hibrido_id = ?", {linha2});
    // Only 6 units remain, but with false the call does not withdraw, and the row keeps 7.00.
    AplicarPrecoAlternativo(id, false);
    EXPECT_EQ(precos(linha1), "7.00|7.00|7.00|0.00|0.00|42.00|true|false|true");
    // With true and the limit no longer reached, the row returns to 10.00 (6 x 10 = 60.00) with
    // every flag false.
    AplicarPrecoAlternativo(id, true);
    EXPECT_EQ(precos(linha1), "10.00|10.00|10.00|0.00|0.00|60.00|false|false|false");
}

// Between the quantity price and the alternative price the one run last holds the row's price,
// and withdrawing the other leaves it there.
TEST_F(PrecoTest, QuandoAsDuasRegrasSeEncontramAUltimaFicaComOPreco) {
    regraDoTerminal(12, "Q");
    const int64_t venda = novaVenda();
    const std::string id = std::to_string(venda);
    json::Object primeiro = item(venda, 6);
    const int64_t linha1 = gravar(primeiro);
    json::Object segundo = item(venda, 6);
    // The stored 6 units plus these 6 make 12, which reaches both the quantity limit of 10 and the
    // terminal limit of 12.
    AplicarPrecoAcimaDeItem(segundo);
    const int64_t linha2 = gravar(segundo);
    AplicarPrecoAcimaDe(segundo);
    ASSERT_EQ(precos(linha1), "8.00|8.00|8.00|0.00|0.00|48.00|true|true|false");
    // Run after the quantity price, the alternative price takes the row. aplicado_acima_de turns
    // false and pdv_alternativo_aplicado turns true.
    AplicarPrecoAlternativo(id, false);
    EXPECT_EQ(precos(linha1), "7.00|7.00|7.00|0.00|0.00|42.00|true|false|true");

    // Down to 6 units: the quantity price is withdrawn, but the alternative price holds the row
    // until it is withdrawn too.
    loja::sql("delete from venda_itens where hibrido_id = ?", {linha2});
    // 6 units no longer reach 10, yet the row stays at 7.00 because the quantity price no longer
    // holds it.
    VerificarPrecoAcimaDe(id, std::to_string(kProduto));
    EXPECT_EQ(precos(linha1), "7.00|7.00|7.00|0.00|0.00|42.00|true|false|true");
    AplicarPrecoAlternativo(id, true);
    EXPECT_EQ(precos(linha1), "10.00|10.00|10.00|0.00|0.00|60.00|false|false|false");

    // The quantity price run last takes the row back; withdrawing the alternative price, which
    // no longer holds it, leaves it.
    const int64_t linha3 = gravar(item(venda, 6));
    AplicarPrecoAlternativo(id, false);
    ASSERT_EQ(precos(linha3), "7.00|7.00|7.00|0.00|0.00|42.00|true|false|true");
    json::Object terceiro = item(venda, 6);
    // The unstored 6-unit item reprices the stored row back to the quantity price, 8.00 and 48.00.
    AplicarPrecoAcimaDe(terceiro);
    EXPECT_EQ(precos(linha3), "8.00|8.00|8.00|0.00|0.00|48.00|true|true|false");
    // Changes only acima_de, so the type stays 'Q' and the table stays 2. The sale's 12 units now
    // fall short of 100, and the withdrawal with true reaches the row.
    loja::sql("update quv_pdv set acima_de = 100");
    pdv::startup::Sessao().CarregarAcimaDe();
    AplicarPrecoAlternativo(id, true);
    // The row stays at 8.00 because the alternative price no longer holds it.
    EXPECT_EQ(precos(linha3), "8.00|8.00|8.00|0.00|0.00|48.00|true|true|false");
}

}  // namespace

// A row at its table price, marked promotional only because its price takes no discount, still
// takes either rule. When the rule is withdrawn it returns to promocional true, not false.
TEST_F(PrecoTest, PrecoQueNaoAceitaDescontoTomaAsRegrasEVoltaPromocional) {
    struct Caso {
        const char* nome;
        std::function<void(int64_t venda)> aplicar;
        std::function<void(int64_t venda, int64_t outra)> retirar;
        const char* aplicado;
    };
    const Caso casos[] = {
        {"preco por quantidade",
         [](int64_t venda) {
             // The stored 10-unit row alone reaches the quantity limit of 10.
             json::Object novo = item(venda, 10);
             AplicarPrecoAcimaDe(novo);
         },
         [](int64_t venda, int64_t outra) {
             loja::sql("delete from venda_itens where hibrido_id = ?", {outra});
             VerificarPrecoAcimaDe(std::to_string(venda), std::to_string(kProduto));
         },
         "8.00|8.00|8.00|0.00|0.00|8.00|true|true|false"},
        {"preco alternativo",
         [](int64_t venda) {
             // 1 + 10 = 11 units reach the limit of 11. Deleting the 10-unit row in retirar leaves
             // 1, and the price is withdrawn.
             regraDoTerminal(11, "Q");
             AplicarPrecoAlternativo(std::to_string(venda), false);
         },
         [](int64_t venda, int64_t outra) {
             loja::sql("delete from venda_itens where hibrido_id = ?", {outra});
             AplicarPrecoAlternativo(std::to_string(venda), true);
         },
         "7.00|7.00|7.00|0.00|0.00|7.00|true|false|true"},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        const int64_t venda = novaVenda();
        // At its table price, promotional only because that price allows no discount.
        json::Object semDesconto = item(venda, 1);
        // permitir_desconto false together with promocional true at valor_final 10.00 sets this
        // row apart from the supervisor row, which the rules left untouched at 9.50.
        semDesconto.set("permitir_desconto", false);
        semDesconto.set("promocional", true);
        const int64_t linha = gravar(semDesconto);
        const int64_t outra = gravar(item(venda, 10));

        caso.aplicar(venda);
        EXPECT_EQ(precos(linha), caso.aplicado);
        caso.retirar(venda, outra);
        // After withdrawal the row is back at 10.00 with both rule flags false, and promocional is
        // true again.
        EXPECT_EQ(precos(linha), "10.00|10.00|10.00|0.00|0.00|10.00|true|false|false");
    }
}
