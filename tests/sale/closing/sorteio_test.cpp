// The raffle: which sales take part (the consumer's question, a customer's coupons), the coupon's
// text and codes, and the coupons printed on a real port (a file).
#include "sale/closing/sorteio.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/escpos/escpos.h"
#include "sale/venda_local.h"
#include "startup/backoffice/backoffice.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "startup/session/tobrik_pdv_sessao_impressao.h"

namespace {

namespace json = pdv::platform::json;
namespace escpos = pdv::platform::escpos;
namespace loja = pdv::test::loja;
using namespace pdv::sale;

// An item of a sale: its value and status.
using Item = std::pair<double, const char*>;

// Fixture for the raffle: a fixed clock plus helpers that write raffle rows, sales and the
// document that GerarCupom fills in.
class SorteioTest : public pdv::test::VendaLocalTest {
  protected:
    // The clock is fixed at 2026-12-14 10:00 (UTC-3). That date is the last day of the usual
    // raffle and the purchase date printed on the coupon.
    void SetUp() override {
        VendaLocalTest::SetUp();
        pdv::startup::seams::clock.fill(
            [] { return QDateTime(QDate(2026, 12, 14), QTime(10, 0), Qt::OffsetFromUTC, -3 * 3600); });
    }
    void TearDown() override {
        // The fixed clock is cleared before the base teardown, so later tests read the real time
        // again.
        pdv::startup::seams::clock.clear();
        VendaLocalTest::TearDown();
    }

    // Writes one raffle row for company 1. The minimum is a Param, so a case can give a number, an
    // empty string or null.
    static void sorteio(int64_t id, const std::string& descricao, const std::string& status,
                        const std::string& inicio, const std::string& fim, pdv::platform::db::Param minima) {
        loja::sql(
            "insert into sorteio (id, descricao, status, datainicio, datasorteio, compra_minima, empresa_id) "
            "values (?, ?, ?, ?, ?, ?, 1)",
            {id, descricao, status, inicio, fim, std::move(minima)});
    }
    // The usual raffle: current until today, 100.00 a coupon.
    static void sorteioVigente() {
        // It ends on 2026-12-14, the fixed today, so it is still current because the draw day
        // counts.
        sorteio(10, "SORTEIO DE NATAL", "vigente", "2026-12-01", "2026-12-14", 100.0);
    }

    // A draft of that customer and series with those items.
    int64_t venda(int64_t cliente, int64_t serie, const std::vector<Item>& itens) {
        // Series 3 is the kind of sale that counts and series 4 is the one that never does (the
        // budget). Document 4321 is the number that shows up as "Compra Nº:4321" on the coupon.
        const int64_t id = novaVenda(cliente);
        loja::sql("update vendas set serie_id = ?, documento = 4321 where hibrido_id = ?", {serie, id});
        // A null status is stored as SQL NULL and anything else as text. Only "cancelada" is left
        // out of the total, so "" counts: 60 + 40 reaches 100.
        for (const auto& [valor, status] : itens)
            loja::sql(
                "insert into venda_itens (hibrido_venda_id, produto_id, descricao, quantidade, vl_produtos, "
                "status) values (?, 1, 'ITEM', 1, ?, ?)",
                {id, valor, status == nullptr ? pdv::platform::db::Param(nullptr) : std::string(status)});
        return id;
    }

    // The sale as GerarCupom gets it. Coupon members are appended after these three, and the
    // customer's id, name and phone go into the coupon text.
    static json::Object documento(int64_t venda, int64_t cliente,
                                  const std::string& nome = "Rafael Lopes Lima",
                                  const std::string& fone = "11987654321") {
        return json::Object{{"hibrido_id", venda},
                            {"documento", 4321},
                            {"cliente", json::Object{{"id", cliente}, {"nome", nome}, {"fone", fone}}}};
    }
};

// Only the consumer (customer 1) is asked, and only on series 3 when the items that are not
// cancelled reach the minimum of 100.
TEST_F(SorteioTest, OConsumidorQueAlcancaOMinimoDeUmDavEhPerguntado) {
    sorteioVigente();
    struct Caso {
        const char* nome;
        int64_t cliente;
        int64_t serie;
        std::vector<Item> itens;
        bool pergunta;
    };
    const Caso casos[] = {
        {"150 do consumidor num DAV", 1, 3, {{150.0, "rascunho"}}, true},
        {"exatamente o mínimo", 1, 3, {{60.0, "rascunho"}, {40.0, ""}}, true},
        {"99,99 não alcança", 1, 3, {{99.99, "rascunho"}}, false},
        {"itens cancelados não contam", 1, 3, {{80.0, "rascunho"}, {70.0, "cancelada"}}, false},
        {"orçamento nunca", 1, 4, {{150.0, "rascunho"}}, false},
        {"cliente identificado não é perguntado", 3, 3, {{150.0, "rascunho"}}, false},
        {"venda sem itens", 1, 3, {}, false},
    };
    // Each case makes a new sale, so one case's items never add to another's. PodeParticipar takes
    // the sale id as a string.
    for (const Caso& c : casos)
        EXPECT_EQ(TSorteio().PodeParticipar(std::to_string(venda(c.cliente, c.serie, c.itens))), c.pergunta)
            << c.nome;
}

// A raffle is current only if its status is "vigente", today falls between its start and draw
// dates with both days included, and its minimum is above zero. A minimum of 0, an empty one or a
// null one each rule it out.
TEST_F(SorteioTest, SorteioVigenteNoPeriodoComOsDoisDiasEComCompraMinima) {
    struct Caso {
        const char* nome;
        const char* status;
        const char* inicio;
        const char* fim;
        pdv::platform::db::Param minima;
        bool vigente;
    };
    const Caso casos[] = {
        {"o dia do sorteio ainda conta", "vigente", "2026-12-01", "2026-12-14", 100.0, true},
        {"o primeiro dia conta", "vigente", "2026-12-14", "2026-12-24", 100.0, true},
        {"terminou ontem", "vigente", "2026-12-01", "2026-12-13", 100.0, false},
        {"ainda não começou", "vigente", "2026-12-15", "2026-12-24", 100.0, false},
        {"encerrado", "encerrado", "2026-12-01", "2026-12-24", 100.0, false},
        {"compra mínima 0", "vigente", "2026-12-01", "2026-12-24", 0.0, false},
        {"compra mínima vazia", "vigente", "2026-12-01", "2026-12-24", std::string(), false},
        {"compra mínima nula", "vigente", "2026-12-01", "2026-12-24", nullptr, false},
    };
    int64_t id = 10;
    for (const Caso& c : casos) {
        // Clearing the table leaves exactly one raffle per case, so the outcome depends on that
        // case's row alone.
        loja::sql("delete from sorteio");
        sorteio(++id, "SORTEIO", c.status, c.inicio, c.fim, c.minima);
        // The same rule is checked from both sides: the consumer's question and an identified
        // customer's coupon.
        const int64_t consumidor = venda(1, 3, {{150.0, "rascunho"}});
        EXPECT_EQ(TSorteio().PodeParticipar(std::to_string(consumidor)), c.vigente) << c.nome;
        const int64_t cliente = venda(3, 3, {{150.0, "rascunho"}});
        json::Object doc = documento(cliente, 3);
        TSorteio().GerarCupom(doc);
        EXPECT_EQ(doc.contains("sorteio_id"), c.vigente) << c.nome;
    }
}

TEST_F(SorteioTest, UmCupomPorMultiploInteiroDaCompraMinima) {
    // A raffle without a minimum comes first and is passed over.
    sorteio(9, "SEM MINIMO", "vigente", "2026-12-01", "2026-12-31", 0.0);
    sorteioVigente();
    struct Caso {
        const char* nome;
        int64_t cliente;
        int64_t serie;
        std::vector<Item> itens;
        int64_t cupons;  // -1: no coupon
    };
    const Caso casos[] = {
        {"150 dá 1", 3, 3, {{150.0, "rascunho"}}, 1},
        {"250 dá 2", 3, 3, {{250.0, "rascunho"}}, 2},
        {"299,99 dá 2", 3, 3, {{299.99, "rascunho"}}, 2},
        {"300 dá 3", 3, 3, {{300.0, "rascunho"}}, 3},
        // Their sum in floating point falls just short of 300.
        {"300 em três itens dá 3", 3, 3, {{0.01, "rascunho"}, {257.28, "rascunho"}, {42.71, "rascunho"}}, 3},
        {"99,99 não dá", 3, 3, {{99.99, "rascunho"}}, -1},
        {"cancelados não contam", 3, 3, {{120.0, "rascunho"}, {200.0, "cancelada"}}, 1},
        {"orçamento não dá", 3, 4, {{300.0, "rascunho"}}, -1},
        {"consumidor não dá", 1, 3, {{300.0, "rascunho"}}, -1},
    };
    for (const Caso& c : casos) {
        json::Object doc = documento(venda(c.cliente, c.serie, c.itens), c.cliente);
        // When no coupon is due, the document must stay exactly as it was, with no member added.
        const json::Object antes = doc;
        TSorteio().GerarCupom(doc);
        if (c.cupons < 0) {
            EXPECT_EQ(doc, antes) << c.nome;
            continue;
        }
        // The coupon count is the total divided by the minimum, rounded down: 299.99 / 100 gives
        // 2. The three-item case expects 3, so its total is taken as 300 even though the floating
        // sum falls short.
        EXPECT_EQ(doc.integer("sorteio_id"), 10) << c.nome;
        EXPECT_EQ(doc.integer("qtde_cupom"), c.cupons) << c.nome;
        EXPECT_EQ(doc.arr("cupons").size(), static_cast<std::size_t>(c.cupons)) << c.nome;
    }
}

TEST_F(SorteioTest, TextoDoCupomComNomeCortadoEDadosEscapados) {
    sorteio(10, "NATAL <corte_total>", "vigente", "2026-12-01", "2026-12-24", 100.0);
    const int64_t v = venda(3, 3, {{1000.0, "rascunho"}});
    json::Object doc = documento(v, 3, "Maria Aparecida da Conceição Gonçalves Ferreira", "<gaveta>11 98765");
    TSorteio().GerarCupom(doc);

    // The name is preceded by "(3)", the customer id, and cut to 35 characters. The draw date is
    // reformatted to dd/mm/yyyy, and the purchase date comes from the fixed clock.
    const std::string esperado =
        "</zera></ce><e><n>Sorteio NATAL \u2039corte_total></N></e>\n"
        "</ce><e><n>Dia 24/12/2026</N></e>\n"
        "</lf>\n"
        "</ae></fn>NOME :(3)Maria Aparecida da Conceição Gonçal\n"
        "<n>TELEFONE:\u2039gaveta>11 98765</n>\n"
        "</fn>Compra Nº:4321\n"
        "</fn>Data Compra:14/12/2026\n"
        "</pular_linhas></corte_total>";
    EXPECT_EQ(doc.str("cupom"), esperado);
    // 1000 / 100 gives 10 coupons.
    EXPECT_EQ(doc.integer("qtde_cupom"), 10);

    // Ten codes of 12 digits, none twice.
    std::set<std::string> codigos;
    for (const json::Value& c : doc.arr("cupons")) {
        const std::string codigo = c.asString();
        EXPECT_EQ(codigo.size(), 12u);
        EXPECT_EQ(codigo.find_first_not_of("0123456789"), std::string::npos) << codigo;
        codigos.insert(codigo);
    }
    // All ten codes are distinct, so none is repeated within one sale.
    EXPECT_EQ(codigos.size(), 10u);
    // The members sit after the sale's own, in this order.
    std::vector<std::string> nomes;
    for (const auto& [nome, valor] : doc)
        nomes.push_back(nome);
    EXPECT_EQ(nomes, (std::vector<std::string>{"hibrido_id", "documento", "cliente", "sorteio_id",
                                               "qtde_cupom", "cupom", "cupons"}));

    // The last 29 characters are "</pular_linhas></corte_total>". CupomComCodigo puts the code
    // line just before them and keeps the rest of the text as it is.
    EXPECT_EQ(CupomComCodigo(esperado, "123456789012"), esperado.substr(0, esperado.size() - 29) +
                                                            "</fn>Cupom Nº:123456789012\n" +
                                                            "</pular_linhas></corte_total>");
}

// A draw date the back office sent in another form is printed as it came; the sale goes on.
TEST_F(SorteioTest, DataDoSorteioIlegivelSaiComoVeio) {
    // The draw date still compares as current, since its text sorts after 2026-12-14. It cannot be
    // read as a date, though, so it is printed unchanged apart from the escaped "<".
    sorteio(10, "NATAL", "vigente", "2026-12-01", "2026-12-31 <x>", 100.0);
    json::Object doc = documento(venda(3, 3, {{100.0, "rascunho"}}), 3);
    TSorteio().GerarCupom(doc);
    EXPECT_NE(doc.str("cupom").find("</ce><e><n>Dia 2026-12-31 \u2039x></N></e>\n"), std::string::npos)
        << doc.str("cupom");
}

TEST_F(SorteioTest, CadaCupomImpressoComSeuCodigoSemPerguntaNemLogo) {
    pdv::startup::TSessao& sessao = pdv::startup::Sessao();
    // The printer port is a file, so the exact bytes sent can be read back and compared.
    const std::string arquivo = (home_ / "cupom.prn").string();
    sessao.Config.set("porta", arquivo);
    sessao.Config.set("modelo", "1");
    sorteioVigente();
    json::Object doc = documento(venda(3, 3, {{200.0, "rascunho"}}), 3);
    TSorteio().GerarCupom(doc);
    // 200 / 100 gives two coupons, so two print jobs are expected.
    ASSERT_EQ(doc.integer("qtde_cupom"), 2);

    TSorteio().ImprimirCupons(doc);

    const escpos::Settings ajustes = pdv::startup::printerConfigFrom(sessao.Config).settings;
    // The expected bytes are built from the same settings the session derives from its Config, so
    // the test follows the printer model chosen above.
    const std::string inicio = escpos::initCommands(ajustes);
    std::string esperado;
    // Each coupon as every receipt of the session prints: fitted to the paper, then translated.
    for (const json::Value& c : doc.arr("cupons"))
        esperado += inicio +
                    escpos::translate(
                        escpos::fitToPaper(CupomComCodigo(doc.str("cupom"), c.asString()), ajustes), ajustes);
    EXPECT_EQ(home_.read("cupom.prn"), esperado);
    // Printing the coupons must open no dialog and ask nothing.
    EXPECT_TRUE(dialogs_->calls().empty());
}

}  // namespace
