// Pre-sales and orders of the back office on a terminal of the sample shop, against the sample
// back office: the pre-sale's spread of discount, surcharge and delivery, its conclusion into the
// upload queue, its import at another terminal (held for that terminal until its sale or its
// release arrives); quotes imported, edited, sent back and released; the sales pending payment
// listed and settled.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/db/database.h"
#include "platform/dialogs/dialogs.h"
#include "platform/json/json.h"
#include "sale/draft/venda_acoes.h"
#include "sale/item/item_taxes.h"
#include "sale/prevenda/fecha_prevenda.h"
#include "sale/prevenda/importar_prevenda.h"
#include "sale/prevenda/pedido.h"
#include "sale/prevenda/pendentes.h"
#include "startup/approval/controller_liberacao.h"
#include "startup/base/sync_flags.h"
#include "startup/loja_local.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "startup/session/untCasasDecimais.h"
#include "startup/sync/fila_envio.h"
#include "startup/sync/sendJsonApi.h"
#include "startup/sync/sync_thread.h"
#include "startup/terminal_da_sessao.h"
#include "support/backoffice/prevenda_routes.h"
#include "support/backoffice/upload_routes.h"
#include "support/relogio.h"
#include "support/shop/rascunho_de_teste.h"

namespace {

namespace db = pdv::platform::db;
namespace json = pdv::platform::json;
namespace loja = pdv::test::loja;
namespace sale = pdv::sale;
using pdv::platform::dialogs::SilentAbort;
using pdv::platform::format::paraFixo;
using Linhas = std::vector<std::string>;

class PreVendaTest : public pdv::test::VendaNoBackOfficeTest {
  protected:
    PreVendaTest() : VendaNoBackOfficeTest("Balcao 1") {}
    void SetUp() override {
        VendaNoBackOfficeTest::SetUp();
        pdv::startup::SincronizarEnvio = false;
    }
    void TearDown() override {
        pdv::startup::seams::approvalWindow.clear();
        VendaNoBackOfficeTest::TearDown();
    }
    void usarTerminal(const std::string& token) {
        pdv::test::terminalDaSessao(token);
        pdv::startup::Sessao().UsuarioSenha = "1234";
    }

    // A draft row; returns its hibrido_id. Its vl_produtos is the line less its discount, rounded to
    // two places by the sale's rounding.
    static int64_t item(int64_t venda, double quantidade, double valor, double vlDesconto = 0,
                        bool promocional = false, double custo = 0) {
        const double produtos = pdv::startup::ArredondarDecimal(2, "T", quantidade * valor - vlDesconto);
        return pdv::test::gravarItem({venda,
                                      1,
                                      "ITEM",
                                      quantidade,
                                      valor,
                                      {{"vl_desconto", vlDesconto},
                                       {"vl_produtos", produtos},
                                       {"custo_unitario", custo},
                                       {"promocional", promocional ? "true" : "false"}}});
    }
    static int64_t contarFila() { return loja::contar("sincronizacao"); }
    static json::Object entradaDaFila() {
        return json::parseObject(loja::valor("select json from sincronizacao order by id desc limit 1"));
    }

    // Sends this terminal's upload queue to the back office.
    static void enviarFila() {
        pdv::startup::setPauseScale(0);
        pdv::startup::TSendJsonApi envio(pdv::startup::Sessao().TokenRemoto(), {});
        envio.EnviarFila();
        pdv::startup::setPauseScale(1);
        EXPECT_FALSE(envio.Falhou()) << envio.Mensagem();
        EXPECT_EQ(contarFila(), 0);
    }
    // A pre-sale of 50,00 parked under comanda at this terminal and uploaded: its back-office id.
    int64_t preVendaNoBackOffice(const std::string& comanda) {
        const int64_t venda = novaVenda();
        item(venda, 2, 25);
        sale::ConcluirPreVenda(venda, conclusao(comanda));
        enviarFila();
        for (const json::Object& p : pdv::test::prevendaState(backoffice_).preSales())
            if (p["comanda"].asString() == comanda) return p["id"].asInteger();
        ADD_FAILURE() << "pre-sale " << comanda << " not in the back office";
        return 0;
    }
    // The last text the operator was shown; empty when none.
    std::string ultimaMensagem() {
        const std::vector<std::string> ditos = dialogs_->texts();
        return ditos.empty() ? std::string() : ditos.back();
    }
    static bool listada(int64_t preVenda) {
        const std::optional<json::Array> lista = sale::BuscarPreVendas();
        EXPECT_TRUE(lista);
        if (!lista) return false;
        for (const json::Value& l : *lista)
            if (l.asObject()["id"].asInteger() == preVenda) return true;
        return false;
    }

    static sale::ConclusaoPreVenda conclusao(std::string comanda = "17") {
        sale::ConclusaoPreVenda c;
        c.comanda = std::move(comanda);
        c.prazo.id = 1;
        c.prazo.teto_desconto = 100;
        return c;
    }
};

// ---------------------------------------------------------------------------------------------
// The spread over the items

struct CasoRateio {
    const char* nome;
    std::vector<std::vector<double>> itens;  // quantidade, valor, vl_desconto, promocional (0/1)
    double D, E, A;
    Linhas esperado;  // "vl_desconto|vl_produtos|vl_outras_despesas|vl_frete" per item
};

TEST_F(PreVendaTest, TheDiscountSurchargeAndDeliveryAreSpreadAsTheWorkedCasesSay) {
    const std::vector<CasoRateio> casos = {
        {"10,00 over 40,00 and 60,00",
         {{1, 40, 0, 0}, {1, 60, 0, 0}},
         10,
         0,
         0,
         {"4.0|36.0|0.0|0.0", "6.0|54.0|0.0|0.0"}},
        {"10,00 over three items of 10,00: the rest on the first",
         {{1, 10, 0, 0}, {1, 10, 0, 0}, {1, 10, 0, 0}},
         10,
         0,
         0,
         {"3.34|6.66|0.0|0.0", "3.33|6.67|0.0|0.0", "3.33|6.67|0.0|0.0"}},
        {"0,5 kg at 5,99 is 3,00 and takes its share of 0,91 at its cents",
         {{1, 10, 0, 0}, {0.5, 5.99, 0, 0}},
         0.91,
         0,
         0,
         {"0.7|9.3|0.0|0.0", "0.21|2.79|0.0|0.0"}},
        {"three lines of 0,5 kg (each gross a half cent) less 0,03: a cent each",
         {{0.5, 6.99, 0, 0}, {0.5, 5.99, 0, 0}, {0.5, 4.99, 0, 0}},
         0.03,
         0,
         0,
         {"0.01|3.49|0.0|0.0", "0.01|2.99|0.0|0.0", "0.01|2.49|0.0|0.0"}},
        {"a discount, a surcharge and a fee that do not divide evenly, over quantities 1, 3 and weighed",
         {{1, 10, 0, 0}, {3, 10, 0, 0}, {0.735, 6.99, 0, 0}},
         10,
         1,
         1,
         {"2.21|7.79|0.23|0.23", "6.65|23.35|0.66|0.66", "1.14|4.0|0.11|0.11"}},
        {"surcharge after the discount, delivery after both",
         {{1, 100, 0, 0}},
         10,
         9.5,
         5,
         {"10.0|90.0|5.0|9.5"}},
        {"discounted and promotional items keep their prices but share the rest",
         {{1, 50, 0, 0}, {1, 30, 2, 0}, {1, 20, 0, 1}},
         5,
         0,
         9.3,
         {"5.0|45.0|4.5|0.0", "2.0|28.0|2.8|0.0", "0.0|20.0|2.0|0.0"}},
    };
    for (const CasoRateio& caso : casos) {
        SCOPED_TRACE(caso.nome);
        const int64_t venda = novaVenda();
        for (const auto& i : caso.itens)
            item(venda, i[0], i[1], i[2], i[3] != 0);
        sale::DistribuirDescontoItens(venda, {paraFixo(caso.D), paraFixo(caso.A), paraFixo(caso.E)});
        EXPECT_EQ(
            itens(venda,
                  "round(vl_desconto, 7) || '|' || vl_produtos || '|' || round(vl_outras_despesas, 7) || "
                  "'|' || round(vl_frete, 7)"),
            caso.esperado);
    }
}

// Nothing of a spread goes below zero: a line that takes its whole gross keeps a final price of 0,
// a share is bounded by its line's value (the rest going to a line that can take it), and a
// surcharge or delivery fee over lines discounted whole goes by their gross.
TEST_F(PreVendaTest, NothingOfTheSpreadGoesBelowZero) {
    struct Caso {
        const char* nome;
        std::vector<std::vector<double>> itens;  // quantidade, valor
        double D, E, A;
        Linhas esperado;  // "valor_final|vl_desconto|vl_produtos|vl_outras_despesas|vl_frete" per item
    };
    const Caso casos[] = {
        {"0,5 kg at 5,99 (3,00) less 3,00", {{0.5, 5.99}}, 3, 0, 0, {"0.0|3.0|0.0|0.0|0.0"}},
        {"0,5 kg at 0,029 beside 10,00 less 7,31",
         {{0.5, 0.029}, {1, 10}},
         7.31,
         0,
         0,
         {"0.009|0.01|0.01|0.0|0.0", "2.7|7.3|2.7|0.0|0.0"}},
        {"two lines discounted whole with a fee",
         {{1, 2}, {1, 1}},
         3,
         0.5,
         0,
         {"0.0|2.0|0.0|0.0|0.33", "0.0|1.0|0.0|0.0|0.17"}},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        const int64_t venda = novaVenda();
        for (const auto& i : caso.itens)
            item(venda, i[0], i[1]);
        sale::DistribuirDescontoItens(venda, {paraFixo(caso.D), paraFixo(caso.A), paraFixo(caso.E)});
        EXPECT_EQ(itens(venda,
                        "round(valor_final, 7) || '|' || vl_desconto || '|' || vl_produtos || '|' || "
                        "vl_outras_despesas || '|' || vl_frete"),
                  caso.esperado);
    }
}

// A discount above what the items it is spread over can take (the term's discount on top of a
// typed one) is refused in the window's words, and nothing is written.
TEST_F(PreVendaTest, ADiscountTheItemsCannotTakeIsRefusedAndNothingIsWritten) {
    const int64_t venda = novaVenda();
    item(venda, 1, 10);
    item(venda, 1, 5, 0, true);
    sale::ConclusaoPreVenda c = conclusao();
    c.desconto = paraFixo(10);
    c.ValorDescontoPadrao = paraFixo(1);
    EXPECT_THROW(sale::ConcluirPreVenda(venda, c), SilentAbort);
    EXPECT_EQ(dialogs_->texts().back(), "Valor Desconto(10) Invalido");
    EXPECT_EQ(itens(venda, "vl_produtos || '|' || vl_desconto"), (Linhas{"10.0|0.0", "5.0|0.0"}));
    EXPECT_EQ(contarFila(), 0);
}

TEST_F(PreVendaTest, TheRatesOfTheSpreadAreThoseOfTheRemainingTotals) {
    const int64_t venda = novaVenda();
    item(venda, 1, 100);
    const sale::RateioPreVenda r =
        sale::DistribuirDescontoItens(venda, {paraFixo(10), paraFixo(5), paraFixo(9.5)});
    EXPECT_DOUBLE_EQ(r.pD, 10);
    EXPECT_DOUBLE_EQ(r.pA, 5.0 / 90.0 * 100);
    EXPECT_DOUBLE_EQ(r.pE, 10);
}

// Cents that do not add up exactly in binary (0,10 + 0,20) are summed at their places: the rates
// stored and queued are the exact ones, not 9.999999999999998.
TEST_F(PreVendaTest, TheRatesOfTheSpreadAreExactForCentsThatDoNotAddUpInBinary) {
    struct Caso {
        const char* nome;
        double D, E, A;
        double pD, pE, pA;
    };
    const Caso casos[] = {
        {"discount", 0.03, 0, 0, 10, 0, 0},
        {"delivery", 0, 0.03, 0, 0, 10, 0},
        {"surcharge", 0, 0, 0.03, 0, 0, 10},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        const int64_t venda = novaVenda();
        item(venda, 1, 0.10);
        item(venda, 1, 0.20);
        const sale::RateioPreVenda r =
            sale::DistribuirDescontoItens(venda, {paraFixo(caso.D), paraFixo(caso.A), paraFixo(caso.E)});
        EXPECT_EQ(r.pD, caso.pD);
        EXPECT_EQ(r.pE, caso.pE);
        EXPECT_EQ(r.pA, caso.pA);
        const std::string exatas = "(aliq_frete = " + std::to_string(caso.pE) +
                                   ") || (aliq_outras_despesas = " + std::to_string(caso.pA) + ")";
        EXPECT_EQ(itens(venda, exatas), (Linhas{"11", "11"}));
        if (caso.pD > 0) {
            EXPECT_EQ(itens(venda, "aliq_desconto = 10.0"), (Linhas{"1", "1"}));
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Concluding

TEST_F(PreVendaTest, AConcludedPreSaleIsQueuedWithEverySeriesAndLeavesNoLocalRow) {
    const int64_t venda = novaVenda();
    item(venda, 2, 25, 0, false, 10);
    loja::sql("insert into log_hibrido (referente, acao) values (?, 'teste')", {std::to_string(venda)});
    sale::ConclusaoPreVenda c = conclusao("A-12");
    c.desconto = paraFixo(5);
    c.dadosAdicionais = "Entregar no balcão d'água";
    const json::Object documento = sale::ConcluirPreVenda(venda, c);

    EXPECT_EQ(documento["status"].asString(), "pre-venda");
    EXPECT_EQ(contarFila(), 1);
    json::Object entrada = entradaDaFila();
    ASSERT_TRUE(entrada.contains("preVenda"));
    json::Object& pre = entrada.obj("preVenda");
    EXPECT_EQ(pre.str("status"), "pre-venda");
    EXPECT_EQ(pre.str("comanda"), "A-12");
    EXPECT_EQ(pre.str("dados_adicionais"), "Entregar no balcão d'água");
    EXPECT_DOUBLE_EQ(pre.number("total_nota"), 45);
    EXPECT_DOUBLE_EQ(pre.number("total_desconto"), 5);
    ASSERT_EQ(pre.arr("itens").size(), 1u);
    EXPECT_DOUBLE_EQ(pre.arr("itens").begin()->asObject()["vl_produtos"].asNumber(), 45);
    EXPECT_EQ(pre.arr("serie_fiscal").size(), static_cast<std::size_t>(loja::contar("serie_fiscal")));
    EXPECT_EQ(pre.arr("log").size(), 1u);
    EXPECT_EQ(loja::contar("vendas", "hibrido_id = " + std::to_string(venda)), 0);
    EXPECT_EQ(loja::contar("venda_itens", "hibrido_venda_id = " + std::to_string(venda)), 0);
    EXPECT_EQ(loja::contar("log_hibrido"), 0);
    EXPECT_TRUE(pdv::startup::SincronizarEnvio.load());
}

// What the closing hands out adds up to the amount shown: the queued totals are in cents, the
// gross is the items' gross and the note's total is the gross less the discount, plus the
// surcharge and the delivery fee, however they divide over the items.
TEST_F(PreVendaTest, AConcludedPreSaleCarriesItsTotalsInCents) {
    struct Caso {
        const char* nome;
        int itens;
        double valor, desconto, acrescimo, entrega;
        double nota;
    };
    const Caso casos[] = {
        {"10,00 off three of 10,00", 3, 10, 10, 0, 0, 20},
        {"1,00 off three of 1,00", 3, 1, 1, 0, 0, 2},
        {"5,00 off seven of 3,00", 7, 3, 5, 0, 0, 16},
        {"a surcharge of 1,00 over three of 10,00", 3, 10, 0, 1, 0, 31},
        {"a delivery fee of 1,00 over three of 10,00", 3, 10, 0, 0, 1, 31},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        const int64_t venda = novaVenda();
        for (int i = 0; i < caso.itens; ++i)
            item(venda, 1, caso.valor);
        sale::ConclusaoPreVenda c = conclusao();
        c.desconto = paraFixo(caso.desconto);
        c.acrescimo = paraFixo(caso.acrescimo);
        c.entrega = paraFixo(caso.entrega);
        sale::ConcluirPreVenda(venda, c);
        json::Object pre = entradaDaFila().obj("preVenda");
        EXPECT_EQ(pre.number("total_produtos"), caso.itens * caso.valor);
        EXPECT_EQ(pre.number("total_desconto"), caso.desconto);
        EXPECT_EQ(pre.number("total_outras_despesas"), caso.acrescimo);
        EXPECT_EQ(pre.number("total_frete"), caso.entrega);
        EXPECT_EQ(pre.number("total_nota"), caso.nota);
    }
}

// The upload thread lowers its flag and then reads the queue: the flag is raised only once the
// pre-sale's entry is committed, so the thread woken by it finds the entry.
TEST_F(PreVendaTest, TheUploadIsRaisedOnlyOnceTheEntryIsCommitted) {
    const int64_t venda = novaVenda();
    item(venda, 1, 30);
    struct NoCommit {
        int commits = 0;
        bool levantadaAntes = false;
    } noCommit;
    sqlite3* h = pdv::startup::banco().handle();
    sqlite3_commit_hook(
        h,
        [](void* p) {
            auto* n = static_cast<NoCommit*>(p);
            ++n->commits;
            n->levantadaAntes = n->levantadaAntes || pdv::startup::SincronizarEnvio.load();
            return 0;
        },
        &noCommit);
    sale::ConcluirPreVenda(venda, conclusao());
    sqlite3_commit_hook(h, nullptr, nullptr);

    EXPECT_EQ(noCommit.commits, 1);
    EXPECT_FALSE(noCommit.levantadaAntes) << "raised before the entry was committed";
    EXPECT_TRUE(pdv::startup::SincronizarEnvio.load());
    // What the upload thread reads on its own connection once woken.
    std::string fila;
    std::thread envio([&] {
        fila = loja::valor("select count(*) from sincronizacao");
        pdv::platform::db::closeThreadConnections();
    });
    envio.join();
    EXPECT_EQ(fila, "1");
}

TEST_F(PreVendaTest, AFailureWhileQueueingLeavesTheDraftAsItWasAndNothingQueued) {
    const int64_t venda = novaVenda();
    item(venda, 1, 100);
    loja::sql("create trigger falha before delete on vendas begin select raise(abort, 'disco cheio'); end");
    sale::ConclusaoPreVenda c = conclusao();
    c.desconto = paraFixo(10);
    EXPECT_ANY_THROW(sale::ConcluirPreVenda(venda, c));
    EXPECT_EQ(contarFila(), 0);
    EXPECT_EQ(itens(venda, "vl_produtos || '|' || status"), Linhas{"100.0|rascunho"});
    EXPECT_EQ(loja::valor("select coalesce(status, '') from vendas where hibrido_id = ?", {venda}),
              "rascunho");
    EXPECT_FALSE(pdv::startup::SincronizarEnvio.load()) << "nothing was queued";
}

TEST_F(PreVendaTest, LeavingWithoutConcludingKeepsTheNotesAndTheTerm) {
    const int64_t venda = novaVenda();
    sale::SalvarNotasPreVenda(venda, "Cliente O'Neil'); drop table vendas; --", 3);
    const sale::NotasPreVenda n = sale::CarregarVendaPreVenda(venda);
    EXPECT_EQ(n.dadosAdicionais, "Cliente O'Neil'); drop table vendas; --");
    EXPECT_EQ(n.prazoId, 3);
    EXPECT_THROW(sale::CarregarVendaPreVenda(venda + 1000), SilentAbort);
    EXPECT_EQ(dialogs_->texts().back(), "Venda Invalida");
}

TEST_F(PreVendaTest, ADiscountAboveTheTermsCeilingNeedsASupervisor) {
    const int64_t venda = novaVenda();
    item(venda, 1, 100);
    int pedidos = 0;
    bool autorizar = true;
    pdv::startup::seams::approvalWindow.fill([&](pdv::startup::tLiberacao& l) {
        ++pedidos;
        EXPECT_EQ(l.Tipo, pdv::startup::tLiberacao::Desconto);
        l.Autorizado = autorizar;
    });
    json::Object documento = pdv::startup::MontarJsonVenda(std::to_string(venda));
    sale::ConclusaoPreVenda c = conclusao();
    c.prazo.teto_desconto = 5;
    c.TotalBruto = paraFixo(100);
    c.desconto = paraFixo(5);
    sale::VerificarTetoDescontoPreVenda(venda, documento, c);
    EXPECT_EQ(pedidos, 0) << "5,00 % is within a ceiling of 5";
    c.desconto = paraFixo(5.0001);
    sale::VerificarTetoDescontoPreVenda(venda, documento, c);
    EXPECT_EQ(pedidos, 1);
    autorizar = false;
    EXPECT_THROW(sale::VerificarTetoDescontoPreVenda(venda, documento, c), SilentAbort);
    EXPECT_EQ(dialogs_->texts().back(), "Venda não permitida");
}

// ---------------------------------------------------------------------------------------------
// Pre-sales between terminals

// Parked a minute before the shop's midnight, with the machine's clock in UTC on the next day.
TEST_F(PreVendaTest, APreSaleParkedAtOneTerminalIsListedAndImportedAtAnother) {
    pdv::test::FusoDaMaquina utc("UTC");
    pdv::test::RelogioFixo relogio(pdv::test::horaLoja(QDate(2026, 12, 15), QTime(23, 59)));
    const int64_t venda = novaVenda();
    item(venda, 2, 25);
    sale::ConcluirPreVenda(venda, conclusao("M-7"));
    {
        pdv::startup::TSendJsonApi envio(terminal_, {});
        envio.EnviarFila();
    }
    ASSERT_EQ(contarFila(), 0);

    // The checkout: another terminal of the same company.
    usarTerminal(backoffice_.state().addTerminal(1, "Caixa 2").token);
    const std::optional<json::Array> lista = sale::BuscarPreVendas();
    ASSERT_TRUE(lista);
    ASSERT_EQ(lista->size(), 1u);
    json::Object linha = lista->begin()->asObject();
    EXPECT_EQ(linha.str("comanda"), "M-7");
    EXPECT_DOUBLE_EQ(linha.number("total_nota"), 50);

    const int64_t importada = sale::ImportarPreVenda(linha.integer("id"));
    ASSERT_GT(importada, 0);
    EXPECT_EQ(
        loja::valor("select pre_venda_id || '|' || modalidade_id || '|' || status || '|' || (id = documento) "
                    "from vendas where hibrido_id = ?",
                    {importada}),
        linha.str("id") + "|1|rascunho|1");
    EXPECT_EQ(itens(importada, "quantidade || '|' || esperado || '|' || pre_venda || '|' || status"),
              Linhas{"2.0|2.0|true|rascunho"});
}

// The list starts at "2026-09-27 03:00" (UTC), an hour the machine's clock skips in Chatham that
// night: the back office reads the text with no zone of the machine's and lists the pre-sale.
TEST_F(PreVendaTest, TheListStartsAtAnHourTheMachinesZoneSkips) {
    pdv::test::FusoDaMaquina chatham("Pacific/Chatham");
    pdv::test::RelogioFixo relogio(pdv::test::horaLoja(QDate(2026, 9, 27), QTime(10, 0)));
    const int64_t preVenda = preVendaNoBackOffice("M-9");
    EXPECT_TRUE(listada(preVenda));
}

// Two checkouts import the same pre-sale: the second is refused with the back office's message and
// keeps no draft; once the first one's sale is uploaded the pre-sale is closed, no longer listed,
// and a checkout importing it from a list read before is refused too.
TEST_F(PreVendaTest, APreSaleTakenByOneCheckoutIsRefusedToAnother) {
    const int64_t preVenda = preVendaNoBackOffice("M-8");
    const std::string caixa2 = backoffice_.state().addTerminal(1, "Caixa 2").token;
    const std::string caixa3 = backoffice_.state().addTerminal(1, "Caixa 3").token;
    usarTerminal(caixa2);
    const int64_t primeira = sale::ImportarPreVenda(preVenda);
    ASSERT_GT(primeira, 0);

    usarTerminal(caixa3);
    const int64_t rascunhos = loja::contar("vendas");
    EXPECT_EQ(sale::ImportarPreVenda(preVenda), 0);
    EXPECT_EQ(ultimaMensagem(), "Pedido em edição em outro terminal");
    EXPECT_EQ(loja::contar("vendas"), rascunhos) << "a refused import leaves no draft to park again";
    EXPECT_TRUE(listada(preVenda)) << "still the first checkout's until its sale arrives";

    // The first checkout charges it: the finished sale, carrying the pre-sale, is queued and sent.
    usarTerminal(caixa2);
    loja::sql("update vendas set status = 'salva' where hibrido_id = ?", {primeira});
    json::Object documento = pdv::startup::MontarJsonVenda(std::to_string(primeira));
    pdv::startup::EnfileirarVenda(documento, std::to_string(primeira), true);
    enviarFila();
    EXPECT_EQ(pdv::test::prevendaState(backoffice_).order(preVenda)->str("status"), "faturada");

    usarTerminal(caixa3);
    EXPECT_FALSE(listada(preVenda));
    EXPECT_EQ(sale::ImportarPreVenda(preVenda), 0) << "imported from a list read before the sale";
    EXPECT_EQ(ultimaMensagem(), "Pré-venda já faturada");
    EXPECT_EQ(loja::contar("vendas"), rascunhos - 1);
}

// The checkout that took the pre-sale cancels its draft (F7's action): the voided sale it uploads
// releases the pre-sale, listed again and taken by another checkout.
TEST_F(PreVendaTest, APreSaleWhoseDraftIsCancelledIsReleasedToBeTakenAgain) {
    const int64_t preVenda = preVendaNoBackOffice("M-9");
    const std::string caixa2 = backoffice_.state().addTerminal(1, "Caixa 2").token;
    const std::string caixa3 = backoffice_.state().addTerminal(1, "Caixa 3").token;
    usarTerminal(caixa2);
    const int64_t primeira = sale::ImportarPreVenda(preVenda);
    ASSERT_GT(primeira, 0);
    pdv::startup::seams::approvalWindow.fill([](pdv::startup::tLiberacao& l) { l.Autorizado = true; });
    dialogs_->answer(true);  // "Cancelar Venda/Orçamento"
    dialogs_->type(std::string("cliente desistiu"));
    ASSERT_TRUE(sale::CancelarVenda(primeira));
    EXPECT_EQ(entradaDaFila().obj("venda").str("status"), "inutilizada");
    EXPECT_EQ(entradaDaFila().obj("venda").integer("pre_venda_id"), preVenda);

    usarTerminal(caixa3);
    EXPECT_EQ(sale::ImportarPreVenda(preVenda), 0) << "held until the cancelled sale arrives";
    usarTerminal(caixa2);
    enviarFila();
    EXPECT_EQ(pdv::test::prevendaState(backoffice_).order(preVenda)->str("status"), "pre-venda");

    usarTerminal(caixa3);
    EXPECT_TRUE(listada(preVenda));
    const int64_t segunda = sale::ImportarPreVenda(preVenda);
    EXPECT_GT(segunda, 0);
    EXPECT_EQ(loja::valor("select pre_venda_id from vendas where hibrido_id = ?", {segunda}),
              std::to_string(preVenda));
}

// The checkout that took the pre-sale parks it again: it takes the place of the one it came from
// (one pre-sale listed, under the same id, free to be taken), never a second of the same value.
TEST_F(PreVendaTest, APreSaleParkedAgainReplacesTheOneItCameFrom) {
    const int64_t preVenda = preVendaNoBackOffice("M-11");
    usarTerminal(backoffice_.state().addTerminal(1, "Caixa 2").token);
    const int64_t primeira = sale::ImportarPreVenda(preVenda);
    ASSERT_GT(primeira, 0);
    sale::ConcluirPreVenda(primeira, conclusao("M-11B"));
    enviarFila();

    const std::vector<json::Object> guardadas = pdv::test::prevendaState(backoffice_).preSales();
    ASSERT_EQ(guardadas.size(), 1u);
    EXPECT_EQ(guardadas[0]["id"].asInteger(), preVenda);
    EXPECT_EQ(guardadas[0]["comanda"].asString(), "M-11B");
    EXPECT_FALSE(pdv::test::prevendaState(backoffice_).beingEdited(preVenda));
    usarTerminal(backoffice_.state().addTerminal(1, "Caixa 3").token);
    EXPECT_GT(sale::ImportarPreVenda(preVenda), 0);
}

TEST_F(PreVendaTest, TheListsBodyNamesTodayFromThreeInTheMorning) {
    const json::Object corpo = sale::CorpoPreVendas(QDate(2026, 12, 13));
    EXPECT_EQ(corpo.toJson(),
              R"({"status":["pre-venda"],"empresas":[1],"emissao_inicial":"2026-12-13 03:00"})");
}

// A pre-sale whose line's final price misses its value by a cent (0,5 kg at 5,99 less 0,21: 5,57
// gives 2,785, which is 2,78, and the line is 2,79): the checkout carries the line's value and its
// discount (its gross less that), so the sale's totals are the pre-sale's.
TEST_F(PreVendaTest, ALinesPriceThatMissesItsValueIsTakenSoTheSaleKeepsTheLineAndItsDiscount) {
    json::Object pedido{{"id", 80099}, {"comanda", "M-20"}, {"status", "pre-venda"}};
    json::Array itensPedido;
    itensPedido.add(json::Object{{"produto_id", 265},
                                 {"descricao", "CEBOLA KG"},
                                 {"quantidade", 0.5},
                                 {"valor", 5.99},
                                 {"valor_unitario", 5.99},
                                 {"valor_final", 5.57},
                                 {"vl_desconto", 0.21},
                                 {"vl_produtos", 2.79},
                                 {"status", "pre-venda"}});
    pedido.put("itens", std::move(itensPedido));
    const int64_t venda = sale::ImportarPedido(pedido, {.novoRascunho = true, .preVenda = true});
    ASSERT_GT(venda, 0);
    EXPECT_EQ(itens(venda, "vl_produtos || '|' || round(valor_final, 7) || '|' || round(vl_desconto, 7)"),
              Linhas{"2.79|5.57|0.42"});
    sale::TotalizarVenda(std::to_string(venda), false, false, "", 0, false);
    EXPECT_EQ(loja::valor("select total_produtos || '|' || total_desconto || '|' || total_nota from vendas "
                          "where hibrido_id = ?",
                          {venda}),
              "3.0|0.21|2.79");
}

TEST_F(PreVendaTest, ARefusedImportImportsNothing) {
    const int64_t antes = loja::contar("vendas");
    EXPECT_EQ(sale::ImportarPreVenda(99999), 0);
    EXPECT_EQ(dialogs_->texts().back(), "Pedido não localizado");
    EXPECT_EQ(loja::contar("vendas"), antes);
}

// ---------------------------------------------------------------------------------------------
// Quotes

TEST_F(PreVendaTest, AQuoteIsEditedInPlaceSentBackOrReleased) {
    auto& estado = pdv::test::prevendaState(backoffice_);
    const int64_t editado = sale::BuscarPedidoEdicao(71101, {.modelo = 4, .editando = true});
    ASSERT_GT(editado, 0);
    EXPECT_EQ(
        loja::valor("select id || '|' || documento || '|' || serie_id || '|' || editando from vendas where "
                    "hibrido_id = ?",
                    {editado}),
        "71101|" + loja::valor("select documento from vendas where hibrido_id = ?", {editado}) + "|4|true");
    EXPECT_TRUE(estado.beingEdited(71101));
    EXPECT_EQ(loja::contar("venda_itens", "hibrido_venda_id = " + std::to_string(editado) +
                                              " and status = 'rascunho' and id is null"),
              2);

    EXPECT_TRUE(sale::CancelarEdicaoPedido("71101"));
    EXPECT_FALSE(estado.beingEdited(71101));
    EXPECT_EQ(estado.editsCancelled(), std::vector<int64_t>{71101});
    EXPECT_FALSE(sale::CancelarEdicaoPedido("71101")) << "nothing is being edited any more";
    EXPECT_EQ(dialogs_->texts().back(), "Pedido não está em edição");
}

TEST_F(PreVendaTest, AQuoteTurnedIntoASaleIsANewDraftOfTheDavSeries) {
    const int64_t numero = std::stoll(loja::valor("select documento from serie_fiscal where id = 3")) + 1;
    const int64_t venda = sale::BuscarPedidoEdicao(71101, {.modelo = 3, .novoRascunho = true});
    ASSERT_GT(venda, 0);
    EXPECT_EQ(
        loja::valor("select id || '|' || documento || '|' || serie_id || '|' || copia_venda_id || '|' || "
                    "orcamento_id || '|' || modalidade_id || '|' || pdv_id || '|' || coalesce(editando, '') "
                    "from vendas where hibrido_id = ?",
                    {venda}),
        std::to_string(numero) + "|" + std::to_string(numero) + "|3|71101|71101|5|7|");
    EXPECT_EQ(itens(venda, "coalesce(venda_id, 'null') || '|' || status || '|' || pdv_id"),
              (Linhas{"null|rascunho|7", "null|rascunho|7"}));
}

TEST_F(PreVendaTest, AWonQuoteIsNotTurnedIntoASaleAgain) {
    const int64_t antes = loja::contar("vendas");
    EXPECT_THROW(sale::BuscarPedidoEdicao(71102, {.modelo = 3, .novoRascunho = true}), SilentAbort);
    EXPECT_EQ(dialogs_->texts().back(), "Orçamento ja convertido");
    EXPECT_EQ(loja::contar("vendas"), antes);
}

TEST_F(PreVendaTest, AnEditThatCannotBeWrittenHereIsReleasedThere) {
    auto& estado = pdv::test::prevendaState(backoffice_);
    loja::sql(
        "create trigger falha before insert on venda_itens begin select raise(abort, 'disco cheio'); end");
    const int64_t antes = loja::contar("vendas");
    EXPECT_THROW(sale::BuscarPedidoEdicao(71103, {.modelo = 4, .editando = true}), SilentAbort);
    EXPECT_EQ(loja::contar("vendas"), antes) << "the sale and its items are one transaction";
    EXPECT_FALSE(estado.beingEdited(71103));
    EXPECT_EQ(estado.editsCancelled(), std::vector<int64_t>{71103});
}

// An import that stops here, on a failed write or on the terminal's own refusal, leaves no draft
// and releases the pre-sale on the back office.
TEST_F(PreVendaTest, APreSaleThatCannotBeWrittenHereIsReleasedThere) {
    auto& estado = pdv::test::prevendaState(backoffice_);
    const int64_t semEspaco = preVendaNoBackOffice("M-10");
    const int64_t semSerie = preVendaNoBackOffice("M-12");
    usarTerminal(backoffice_.state().addTerminal(1, "Caixa 2").token);
    const int64_t antes = loja::contar("vendas");
    loja::sql(
        "create trigger falha before insert on venda_itens begin select raise(abort, 'disco cheio'); end");
    EXPECT_THROW(sale::ImportarPreVenda(semEspaco), SilentAbort);
    loja::sql("drop trigger falha");
    loja::sql("delete from serie_fiscal where modelo_documento_id = 3");
    pdv::startup::Sessao().LimparCache();
    EXPECT_THROW(sale::ImportarPreVenda(semSerie), SilentAbort);
    EXPECT_EQ(ultimaMensagem(), "Modelo De Documento Default não definido");

    EXPECT_EQ(loja::contar("vendas"), antes);
    EXPECT_FALSE(estado.beingEdited(semEspaco));
    EXPECT_FALSE(estado.beingEdited(semSerie));
    EXPECT_EQ(estado.editsCancelled(), (std::vector<int64_t>{semEspaco, semSerie}));
}

// ---------------------------------------------------------------------------------------------
// Sales pending payment

TEST_F(PreVendaTest, PendingSalesAreListedAndSettled) {
    std::optional<json::Array> lista = sale::CarregarPendentes();
    ASSERT_TRUE(lista);
    ASSERT_EQ(lista->size(), 3u);
    const int64_t caixa =
        backoffice_.state().storeRegister(terminal_, json::Object{{"hibrido_id", 1}}).integer("id");

    json::Array linhas{json::Object{{"tipo_liquidacao", "efetivo"}, {"valor", 50.0}},
                       json::Object{{"tipo_liquidacao", "troco"}, {"valor", -10.59}}};
    json::Object corpo = sale::CorpoLiquidacao(linhas, {72001, 72002}, caixa);
    EXPECT_EQ(
        corpo.toJson(),
        R"({"liquidacoes":[{"tipo_liquidacao":"efetivo","valor":50,"pdv_id":0,"hibrido_baixa_id":0},)"
        R"({"tipo_liquidacao":"troco","valor":-10.59,"pdv_id":0,"hibrido_baixa_id":0}],"vendas":[72001,72002],)"
        R"("caixa_id":)" +
            std::to_string(caixa) + R"(,"conta_corrente_id":)" +
            std::to_string(pdv::startup::Sessao().ContaCorrenteId()) + R"(,"pdv_id":7})");
    EXPECT_TRUE(sale::LiquidarPendentes(corpo));
    lista = sale::CarregarPendentes();
    ASSERT_TRUE(lista);
    EXPECT_EQ(lista->size(), 1u);

    // Settled once only; the refusal is said and the lines taken are logged.
    EXPECT_FALSE(sale::LiquidarPendentes(corpo));
    EXPECT_EQ(dialogs_->texts().back(), "Venda 72001 não está pendente");
    EXPECT_NE(home_.read("log.txt").find(R"("liquidacoes":[{"tipo_liquidacao":"efetivo","valor":50)"),
              std::string::npos);
}

}  // namespace
