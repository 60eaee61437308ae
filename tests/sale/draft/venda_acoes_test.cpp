// The sale window's supervisor actions on drafts of the sample shop: cancelling a sale (queued
// once, or released on the back office for an edited quote; a failure leaves everything as it
// was), removing an item or a kit, changing a price (refused, approved, a gift voucher), the cost
// view and its figures. Every case keeps a second draft beside the one acted on, which must not
// change.
#include "sale/draft/venda_acoes.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/db/query.h"
#include "platform/dialogs/dialogs.h"
#include "platform/json/json.h"
#include "sale/draft/venda_aberta.h"
#include "sale/draft/venda_custo.h"
#include "sale/venda_local.h"
#include "startup/approval/controller_liberacao.h"
#include "startup/base/sync_flags.h"
#include "startup/database/upload_queue.h"
#include "support/shop/item_de_rascunho.h"

namespace {

namespace db = pdv::platform::db;
namespace json = pdv::platform::json;
namespace loja = pdv::test::loja;
namespace sale = pdv::sale;
using pdv::platform::dialogs::Icon;
using pdv::platform::dialogs::SilentAbort;
using pdv::startup::tLiberacao;
using Linhas = std::vector<std::string>;

// Fixture for the sale window's actions. Each test gets two fresh drafts: venda_ is the one acted
// on, and outra_ is a control whose rows are snapshotted and compared afterwards. The approval
// seam records every request in three parallel vectors, indexed by the order the requests were
// made.
class VendaAcoesTest : public pdv::test::VendaLocalTest {
  protected:
    void SetUp() override {
        VendaLocalTest::SetUp();
        venda_ = novaVenda();
        outra_ = novaVenda();
        // The other draft: an item and a placeholder row the counter grid posted.
        item(outra_, 3, "OUTRA VENDA", 1, 5);
        // The '#' row with status rascunho is the grid's placeholder. The cancel tests check that
        // it is deleted from the cancelled draft but survives on this one.
        loja::sql("insert into venda_itens (hibrido_venda_id, descricao, status) values (?, '#', 'rascunho')",
                  {outra_});
        // Reset so each test can tell whether the action under test raised the send flag.
        pdv::startup::SincronizarEnvio = false;
    }
    void TearDown() override {
        // Every seam a test may fill is emptied before the base teardown, so a lambda capturing a
        // finished test's locals cannot leak into the next test.
        pdv::startup::seams::approvalWindow.clear();
        sale::seams::orderEditCancel.clear();
        sale::seams::giftVoucherWindow.clear();
        sale::seams::costWindow.clear();
        VendaLocalTest::TearDown();
    }

    // A draft row at its table price; returns its hibrido_id.
    static int64_t item(int64_t venda, int64_t produto, const std::string& descricao, double quantidade,
                        double valor, const std::string& hashKit = {}) {
        // Starts from the counter-grid row and overrides product, description and the extra
        // columns.
        pdv::test::ItemDeRascunho i = pdv::test::itemDoBalcao(venda, quantidade, valor);
        i.produto = produto;
        i.descricao = descricao;
        // Both default prices are set to the given price. This is the price the removal tests
        // expect a row to fall back to once a quantity or terminal price no longer applies, for
        // example 10 for CANETA and 1 in the terminal case.
        i.outras.insert(i.outras.end(),
                        {{"valor_acima_de_default", valor},
                         {"pdv_valor_alternativo_default", valor},
                         {"custo_unitario", 0},
                         {"hash_kit", hashKit.empty() ? db::Param(nullptr) : db::Param(hashKit)}});
        return pdv::test::gravarItem(i);
    }

    // Every column of the control draft's rows, ordered by hibrido_id, so any change to any row
    // shows up in a comparison.
    Linhas outraVenda() const {
        return pdv::test::rows(pdv::startup::banco(),
                               "select * from venda_itens where hibrido_venda_id = ? order by hibrido_id",
                               {outra_});
    }

    // The approval window: records each request and answers with aprovar.
    std::vector<std::vector<std::string>> pedidos_;
    std::vector<int> tipos_;
    std::vector<std::string> referentes_;
    // Filling again replaces the answer but keeps the recorded vectors. A test can refuse, then
    // approve, and still count all requests made so far.
    void janelaLiberacao(bool aprovar) {
        pdv::startup::seams::approvalWindow.fill([this, aprovar](tLiberacao& l) {
            pedidos_.push_back(l.Detalhes);
            tipos_.push_back(l.Tipo);
            referentes_.push_back(l.Referente);
            l.Autorizado = aprovar;
        });
    }
    // The request's lines after the shop's heading ("Loja: ..." and an empty line).
    std::vector<std::string> linhasDoPedido(std::size_t i = 0) const {
        // at() throws if no i-th request was made. The first two entries are dropped, matching the
        // heading described above.
        const std::vector<std::string>& d = pedidos_.at(i);
        return {d.begin() + 2, d.end()};
    }

    // Both ids stay 0 until SetUp creates the drafts.
    int64_t venda_ = 0;
    int64_t outra_ = 0;
};

// ----------------------------------------------------------------------------------------------
// Cancel

TEST_F(VendaAcoesTest, CancelStopsAtEachRefusalWithoutChangingAnything) {
    item(venda_, 1, "CANETA", 2, 4);
    janelaLiberacao(false);
    // Snapshot of the items and of the sale's status and reason. These prove that each refusal
    // below leaves them untouched.
    const Linhas antes = itens(venda_, "*");
    const std::string vendaAntes = loja::valor(
        "select status || '|' || coalesce(motivo_inativo, '') from vendas where hibrido_id = ?", {venda_});

    // Not confirmed.
    dialogs_->answer(false);
    // The first stop is the confirmation. Answering no ends the action after exactly one dialog.
    EXPECT_FALSE(sale::CancelarVenda(venda_));
    ASSERT_EQ(dialogs_->calls().size(), 1u);
    EXPECT_EQ(dialogs_->calls()[0].text, "Cancelar Venda/Orçamento");
    EXPECT_EQ(dialogs_->calls()[0].title, "Varnel Sistemas ");
    EXPECT_EQ(dialogs_->calls()[0].icon, Icon::Confirmation);

    // No reason: a warning, and no supervisor is asked.
    dialogs_->clear();
    dialogs_->answer(true);
    // The reason prompt is dismissed. The three calls are the confirmation, the prompt and the
    // warning.
    dialogs_->type(std::nullopt);
    EXPECT_FALSE(sale::CancelarVenda(venda_));
    ASSERT_EQ(dialogs_->calls().size(), 3u);
    EXPECT_EQ(dialogs_->calls()[1].text, "Informe Motivo");
    EXPECT_EQ(dialogs_->calls()[2].text, "Motivo Não informado");
    EXPECT_EQ(dialogs_->calls()[2].icon, Icon::Warning);
    EXPECT_TRUE(pedidos_.empty());

    // Refused by the supervisor.
    dialogs_->answer(true);
    // The dialogs are not cleared, so earlier calls remain. Only the request recorded by the
    // approval seam is checked here.
    dialogs_->type("DESISTIU");
    EXPECT_FALSE(sale::CancelarVenda(venda_));
    // One request of type VendaInutilizada, referring to the sale by its hibrido_id as text.
    ASSERT_EQ(tipos_, std::vector<int>{tLiberacao::VendaInutilizada});
    EXPECT_EQ(referentes_[0], std::to_string(venda_));
    EXPECT_EQ(linhasDoPedido(), (std::vector<std::string>{"Tipo: Cancelar Venda", "motivo: DESISTIU"}));

    EXPECT_EQ(itens(venda_, "*"), antes);
    EXPECT_EQ(
        loja::valor("select status || '|' || coalesce(motivo_inativo, '') from vendas where hibrido_id = ?",
                    {venda_}),
        vendaAntes);
    // A refused cancel queues nothing and leaves the send flag down.
    EXPECT_EQ(loja::contar("sincronizacao"), 0);
    EXPECT_FALSE(pdv::startup::SincronizarEnvio);
    // A sale id of 0 returns false.
    EXPECT_FALSE(sale::CancelarVenda(0));  // no tab
}

TEST_F(VendaAcoesTest, ACancelledSaleIsQueuedOnceAndItsLocalRowsGo) {
    item(venda_, 1, "CANETA", 2, 4);
    item(venda_, 2, "LAPIS", 1, 1.5);
    // A placeholder on the cancelled draft. The queued document must not list it.
    loja::sql("insert into venda_itens (hibrido_venda_id, descricao, status) values (?, '#', 'rascunho')",
              {venda_});
    const Linhas outra = outraVenda();
    janelaLiberacao(true);
    dialogs_->answer(true);
    dialogs_->type("CLIENTE DESISTIU");

    EXPECT_TRUE(sale::CancelarVenda(venda_));

    // Exactly one queue entry is expected, and its JSON is an object with the single key venda.
    const auto fila = pdv::startup::upload_queue::readAfter(0, 10);
    ASSERT_EQ(fila.size(), 1u);
    const json::Object entrada = json::parseObject(fila[0].json);
    ASSERT_EQ(entrada.size(), 1u);
    json::Object documento = entrada["venda"].asObject();
    EXPECT_EQ(documento.integer("hibrido_id"), venda_);
    EXPECT_EQ(documento.str("status"), "inutilizada");
    // Compared with CancelVendaLocalTouchesOnlyTheSale, the text after the carriage return is a
    // reason composed around what the operator typed, not the typed text alone.
    EXPECT_EQ(documento.str("motivo_inativo"),
              "Cancelado Direto PDV\rCancelamento de venda em andamento Motivo > : CLIENTE DESISTIU");
    // Description and status of each queued item. Both real items are sent as cancelled.
    Linhas enviados;
    for (json::Value& v : documento.arr("itens"))
        enviados.push_back(v.asObject().str("descricao") + "|" + v.asObject().str("status"));
    // The placeholder row went before the document was made.
    EXPECT_EQ(enviados, (Linhas{"CANETA|cancelada", "LAPIS|cancelada"}));

    // Once queued, the sale and all its item rows are deleted locally.
    EXPECT_EQ(loja::contar("vendas", "hibrido_id = ?", {venda_}), 0);
    EXPECT_EQ(loja::contar("venda_itens", "hibrido_venda_id = ?", {venda_}), 0);
    // Queueing raises the send flag.
    EXPECT_TRUE(pdv::startup::SincronizarEnvio);
    // The other draft keeps every row, its placeholder too.
    EXPECT_EQ(outraVenda(), outra);
    EXPECT_EQ(loja::contar("vendas", "hibrido_id = ?", {outra_}), 1);
}

TEST_F(VendaAcoesTest, ACancelThatCannotBeQueuedLeavesTheSaleAsItWas) {
    item(venda_, 1, "CANETA", 2, 4);
    loja::sql("insert into venda_itens (hibrido_venda_id, descricao, status) values (?, '#', 'rascunho')",
              {venda_});
    const Linhas antes = itens(venda_, "*");
    const Linhas vendaAntes =
        pdv::test::rows(pdv::startup::banco(), "select * from vendas where hibrido_id = ?", {venda_});
    const Linhas outra = outraVenda();
    // Any insert into sincronizacao now aborts with an SQLite error. This simulates a queue that
    // cannot be written.
    loja::sql(
        "create trigger fila_cheia before insert on sincronizacao begin select raise(abort, 'disco cheio'); "
        "end");
    janelaLiberacao(true);
    dialogs_->answer(true);
    dialogs_->type("CLIENTE DESISTIU");

    // The database error propagates out of CancelarVenda instead of becoming a false return.
    EXPECT_THROW(sale::CancelarVenda(venda_), db::Error);

    // Items, including the placeholder, and the sale row are exactly as before. The deletions and
    // status changes made before the failed insert must therefore all be undone.
    EXPECT_EQ(itens(venda_, "*"), antes);
    EXPECT_EQ(pdv::test::rows(pdv::startup::banco(), "select * from vendas where hibrido_id = ?", {venda_}),
              vendaAntes);
    EXPECT_EQ(outraVenda(), outra);
    EXPECT_EQ(loja::contar("sincronizacao"), 0);
}

TEST_F(VendaAcoesTest, AnEditedQuoteIsReleasedOnTheBackOfficeAndNotQueued) {
    // Serie 4 together with editando 'true' selects the edited-quote path. Id 5000 is the
    // back-office id handed to the release seam as text.
    loja::sql("update vendas set serie_id = 4, editando = 'true', id = 5000 where hibrido_id = ?", {venda_});
    item(venda_, 1, "CANETA", 2, 4);
    const Linhas antes = itens(venda_, "*");
    janelaLiberacao(true);

    // Without the back-office release the operator is told at once, and the quote stays.
    EXPECT_FALSE(sale::CancelarVenda(venda_));
    EXPECT_EQ(dialogs_->texts(), Linhas{"Cancelamento de Edição de Pedido não disponível nesta versão"});
    EXPECT_TRUE(pedidos_.empty());
    EXPECT_EQ(itens(venda_, "*"), antes);

    // Refused by the back office (which said why).
    std::vector<std::string> liberados;
    bool aceitar = false;
    // The seam records each id it is asked to release and answers with aceitar, which is captured
    // by reference so the test can flip it later.
    sale::seams::orderEditCancel.fill([&](const std::string& id) {
        liberados.push_back(id);
        return aceitar;
    });
    dialogs_->answer(true);
    dialogs_->type("ORCAMENTO VENCIDO");
    // The refused release returns false, leaves the items as they were and raises no send flag.
    EXPECT_FALSE(sale::CancelarVenda(venda_));
    EXPECT_EQ(liberados, Linhas{"5000"});
    EXPECT_EQ(itens(venda_, "*"), antes);
    EXPECT_FALSE(pdv::startup::SincronizarEnvio);

    // Released: dropped locally, nothing queued.
    aceitar = true;
    dialogs_->answer(true);
    dialogs_->type("ORCAMENTO VENCIDO");
    // Once released, the quote is dropped locally. The seam was called a second time.
    EXPECT_TRUE(sale::CancelarVenda(venda_));
    EXPECT_EQ(liberados.size(), 2u);
    EXPECT_EQ(loja::contar("sincronizacao"), 0);
    EXPECT_EQ(loja::contar("vendas", "hibrido_id = ?", {venda_}), 0);
    EXPECT_EQ(loja::contar("venda_itens", "hibrido_venda_id = ?", {venda_}), 0);
    EXPECT_FALSE(pdv::startup::SincronizarEnvio) << "nothing was queued: nothing to send";

    // A quote that is not being edited, or an edited sale that is not a quote, is queued.
    for (const char* caso : {"serie_id = 4, editando = 'false'", "serie_id = 3, editando = 'true'"}) {
        const int64_t venda = novaVenda();
        loja::sql(std::string("update vendas set ") + caso + " where hibrido_id = ?", {venda});
        dialogs_->answer(true);
        dialogs_->type("X");
        EXPECT_TRUE(sale::CancelarVenda(venda)) << caso;
    }
    EXPECT_EQ(liberados.size(), 2u);
    EXPECT_EQ(loja::contar("sincronizacao"), 2);
}

TEST_F(VendaAcoesTest, CancelVendaLocalTouchesOnlyTheSale) {
    item(venda_, 1, "CANETA", 2, 4);
    // A conditional link that the cancel must clear.
    loja::sql("update venda_itens set condicional_item_id = 77 where hibrido_venda_id = ?", {venda_});
    loja::sql("insert into venda_itens (hibrido_venda_id, descricao, status) values (?, '#', 'rascunho')",
              {venda_});
    const Linhas outra = outraVenda();
    // No confirmation, reason prompt or supervisor is involved. The reason is stored after the
    // carriage return exactly as passed.
    sale::CancelarVendaLocal(venda_, "MOTIVO");
    // The placeholder is gone. The real row remains, cancelled, with its conditional link set to
    // NULL.
    EXPECT_EQ(itens(venda_, "descricao, status, condicional_item_id"), Linhas{"CANETA|cancelada|<null>"});
    EXPECT_EQ(loja::valor("select motivo_inativo from vendas where hibrido_id = ?", {venda_}),
              "Cancelado Direto PDV\rMOTIVO");
    EXPECT_EQ(outraVenda(), outra);
}

// ----------------------------------------------------------------------------------------------
// Remove

TEST_F(VendaAcoesTest, ASequenceOutsideTheGridIsRefused) {
    // The grid's sequence 1 to 3 is the position in this vector, not the row's id.
    const sale::LinhasDaGrade linhas = {item(venda_, 1, "A", 1, 1), item(venda_, 2, "B", 1, 1),
                                        item(venda_, 3, "C", 1, 1)};
    janelaLiberacao(true);
    // Inputs that are out of range (0, 4, -1), not numeric, fractional or empty are all refused.
    for (const char* sequencia : {"0", "4", "-1", "abc", "1,5", ""}) {
        // Both actions share the same sequence prompt and validation. Each refusal shows the
        // prompt and then the error dialog before throwing SilentAbort.
        for (auto acao : {&sale::RemoverItem, &sale::AlterarPreco}) {
            dialogs_->clear();
            dialogs_->type(sequencia);
            EXPECT_THROW(acao(venda_, linhas), SilentAbort) << sequencia;
            ASSERT_EQ(dialogs_->calls().size(), 2u) << sequencia;
            EXPECT_EQ(dialogs_->calls()[1].text, "Sequencia Invalida");
            EXPECT_EQ(dialogs_->calls()[1].icon, Icon::Error);
        }
    }
    // A row the grid lists that is not (or no longer) the sale's.
    dialogs_->type("1");
    // Sequence 1 is in range for this one-row grid, but the row belongs to outra_, so a different
    // message is shown.
    EXPECT_THROW(sale::RemoverItem(venda_, {item(outra_, 9, "DE OUTRA", 1, 1)}), SilentAbort);
    EXPECT_EQ(dialogs_->texts().back(), "Sequencia Não Localizada !!!");

    // Cancelled: nothing.
    dialogs_->clear();
    // Dismissing the prompt returns false without throwing, asks no supervisor and removes
    // nothing.
    dialogs_->type(std::nullopt);
    EXPECT_FALSE(sale::RemoverItem(venda_, linhas));
    EXPECT_EQ(dialogs_->texts(), Linhas{"Iforme a Sequencia a ser removida"});
    EXPECT_TRUE(pedidos_.empty());
    EXPECT_EQ(itens(venda_, "1").size(), 3u);
}

TEST_F(VendaAcoesTest, RemovingARowAsksASupervisorAndReChecksTheQuantityPrice) {
    // Product 1 reached its quantity price (3 or more at 8.00 instead of 10.00) with two rows.
    const int64_t primeira = item(venda_, 1, "CANETA", 2, 10);
    const int64_t segunda = item(venda_, 1, "CANETA", 1, 10);
    const int64_t lapis = item(venda_, 2, "LAPIS", 1, 1.5);
    // Simulates the quantity price already applied to every product-1 row of this draft.
    loja::sql(
        "update venda_itens set quantidade_acima_de = 3, valor_acima_de = 8, aplicado_acima_de = 'true', "
        "promocional = 'true', valor = 8, valor_unitario = 8, valor_final = 8 where produto_id = 1 and "
        "hibrido_venda_id = ?",
        {venda_});
    const sale::LinhasDaGrade linhas = {primeira, segunda, lapis};

    janelaLiberacao(false);
    dialogs_->type("2");
    // A refused removal keeps all three rows. The request shows the chosen row's current price of
    // 8,00 and its quantity of 1 with a decimal comma.
    EXPECT_FALSE(sale::RemoverItem(venda_, linhas));
    EXPECT_EQ(tipos_, std::vector<int>{tLiberacao::ItemRemovido});
    EXPECT_EQ(linhasDoPedido(),
              (std::vector<std::string>{": Remoção Item da venda", "", "Produto: CANETA", "",
                                        "Codigo Produto: 1", "Valor: R$ 8,00", "Quantidade:: 1,000"}));
    EXPECT_EQ(itens(venda_, "hibrido_id").size(), 3u);

    janelaLiberacao(true);
    dialogs_->type("2");
    // Approved, row 2 is removed and CANETA falls to two pieces, below 3. Row primeira goes back
    // to 10 with the flag off, while LAPIS is untouched at 1.5.
    EXPECT_TRUE(sale::RemoverItem(venda_, linhas));
    // 2 left of 3: the remaining row returns to its table price.
    EXPECT_EQ(itens(venda_, "hibrido_id, valor_final, coalesce(aplicado_acima_de, 'false')"),
              (Linhas{std::to_string(primeira) + "|10|false", std::to_string(lapis) + "|1.5|false"}));
}

TEST_F(VendaAcoesTest, RemovingARowRevertsTheTerminalsAlternativePrice) {
    // The terminal's rule: from 3 pieces, table 1's price of each product (here 0.90 and 7.00).
    loja::sql("update quv_pdv set acima_de = 3, tipo_acima_de = 'Q', tabela_acima_de = 1");
    const int64_t a = item(venda_, 1, "CANETA", 2, 1);
    const int64_t b = item(venda_, 2, "LAPIS", 1, 10);
    // Both rows carry the terminal's alternative price, three pieces in total.
    loja::sql(
        "update venda_itens set pdv_valor_alternativo = case produto_id when 1 then 0.9 else 7 end, "
        "pdv_alternativo_aplicado = 'true', promocional = 'true', valor = pdv_valor_alternativo, "
        "valor_unitario = pdv_valor_alternativo, valor_final = pdv_valor_alternativo where hibrido_venda_id "
        "= ?",
        {venda_});
    janelaLiberacao(true);
    dialogs_->type("2");
    // Removing LAPIS (sequence 2) leaves CANETA at two pieces. It reverts to its default price of
    // 1, and the applied flag is cleared.
    EXPECT_TRUE(sale::RemoverItem(venda_, {a, b}));
    EXPECT_EQ(itens(venda_, "valor_final, pdv_alternativo_aplicado"), Linhas{"1|false"});
}

TEST_F(VendaAcoesTest, ARowOfAKitRemovesTheWholeKitOfThisSaleOnly) {
    const int64_t solto = item(venda_, 1, "CANETA", 1, 4);
    sale::LinhasDaGrade linhas = {solto};
    // Three rows of the same kit, with quantities 1 to 3 and prices 1.1 × i. The hash is padded
    // with spaces.
    for (int i = 1; i <= 3; ++i)
        linhas.push_back(item(venda_, 100 + i, "COMPONENTE " + std::to_string(i), i, 1.1 * i, " KIT-A "));
    // The same product in a different kit, which must survive.
    const int64_t outroKit = item(venda_, 101, "COMPONENTE 1", 1, 1.1, "KIT-B");
    linhas.push_back(outroKit);
    // A row of another draft with the same hash is not this kit.
    item(outra_, 101, "COMPONENTE 1", 1, 1.1, "KIT-A");
    const Linhas outra = outraVenda();

    janelaLiberacao(true);
    // Sequence 3 is COMPONENTE 2, the middle row of KIT-A in the grid order solto, three kit rows,
    // outroKit.
    dialogs_->type("3");
    EXPECT_TRUE(sale::RemoverItem(venda_, linhas));
    const std::vector<std::string> pedido = linhasDoPedido();
    // One heading line plus six lines for each removed row: 1 + 3 × 6 = 19. The third row's
    // product line is at index 1 + 2 × 6 + 1 = 14, and its quantity line at 18.
    ASSERT_EQ(pedido.size(), 1u + 3 * 6);
    EXPECT_EQ(pedido[2], "Produto: COMPONENTE 1");
    EXPECT_EQ(pedido[14], "Produto: COMPONENTE 3");
    EXPECT_EQ(pedido[18], "Quantidade:: 3,000");
    // All three KIT-A rows of this draft are gone. The loose row and KIT-B remain.
    EXPECT_EQ(itens(venda_, "hibrido_id"), (Linhas{std::to_string(solto), std::to_string(outroKit)}));
    EXPECT_EQ(outraVenda(), outra);
}

// ----------------------------------------------------------------------------------------------
// Price change

TEST_F(VendaAcoesTest, APriceChangeIsWrittenOnlyWhenApproved) {
    const int64_t caneta = item(venda_, 1, "CANETA", 2, 10);
    const sale::LinhasDaGrade linhas = {caneta};
    const Linhas antes = itens(venda_, "*");

    janelaLiberacao(false);
    dialogs_->type("1");
    dialogs_->type("7,50");
    // A refused change shows the two prompts, sends a CtrlA request with the old and new value,
    // and writes nothing.
    EXPECT_FALSE(sale::AlterarPreco(venda_, linhas));
    EXPECT_EQ(dialogs_->texts(), (Linhas{"Informe a Sequencia a ser Alterada", "Informe o Novo Valor"}));
    EXPECT_EQ(tipos_, std::vector<int>{tLiberacao::CtrlA});
    EXPECT_EQ(linhasDoPedido(),
              (std::vector<std::string>{"Tipo: Ctral + A ", "Produto: CANETA", "Codigo Produto: 1",
                                        "Valor: R$ 10,00", "Novo Valor: R$ 7,50", "Quantidade:: 2,000"}));
    EXPECT_EQ(itens(venda_, "*"), antes);

    // Lower: the difference is the item's discount.
    janelaLiberacao(true);
    dialogs_->type("1");
    dialogs_->type("7,50");
    // Approved at 7,50 against 10. The list price stays 10, the final price is 7.5, and the unit
    // discount is 2.5, which is 25% of 10. vl_produtos is 7.5 × 2 = 15.
    EXPECT_TRUE(sale::AlterarPreco(venda_, linhas));
    EXPECT_EQ(
        itens(venda_,
              "valor, valor_unitario, valor_final, vl_desconto, aliq_desconto, vl_produtos, promocional, "
              "vl_cashback, aliq_cashback, tributavel_valor"),
        Linhas{"10|10|7.5|2.5|25|15|true|0|0|7.5"});

    // Higher: the new list price, without discount.
    dialogs_->type("1");
    // A decimal point is read as well as a comma. At 12, above the list price of 10, the list
    // price becomes 12, the discount is zeroed and vl_produtos is 12 × 2 = 24.
    dialogs_->type("12.00");
    EXPECT_TRUE(sale::AlterarPreco(venda_, linhas));
    EXPECT_EQ(
        itens(venda_,
              "valor, valor_unitario, valor_final, vl_desconto, aliq_desconto, vl_produtos, promocional"),
        Linhas{"12|12|12|0|0|24|true"});

    // The same price, a price that does not read or that money cannot hold, or no price: nothing.
    const Linhas depois = itens(venda_, "*");
    // Each refusal throws SilentAbort after its message, and none of them reaches the supervisor.
    const struct {
        const char* digitado;
        const char* mensagem;
    } recusas[] = {{"12,00", "Valor Informado Identico valor atual"},
                   {"doze", "Valor Invalido"},
                   {"", "Valor Invalido"},
                   {"1000000000000000", "Valor Invalido"}};
    for (const auto& r : recusas) {
        dialogs_->type("1");
        dialogs_->type(r.digitado);
        EXPECT_THROW(sale::AlterarPreco(venda_, linhas), SilentAbort) << r.digitado;
        EXPECT_EQ(dialogs_->texts().back(), r.mensagem);
    }
    dialogs_->type("1");
    dialogs_->type(std::nullopt);
    // Dismissing the value prompt returns false.
    EXPECT_FALSE(sale::AlterarPreco(venda_, linhas));
    EXPECT_EQ(itens(venda_, "*"), depois);
    // The three requests are the first refusal and the two approvals. Neither the refused inputs
    // nor the dismissed prompt asked a supervisor.
    EXPECT_EQ(pedidos_.size(), 3u);
}

// A price that takes its line (price x quantity) or the sale's total beyond money is refused before
// a supervisor is asked and writes nothing.
TEST_F(VendaAcoesTest, APriceMoneyCannotHoldInTheLineOrTheTotalIsRefusedBeforeTheSupervisor) {
    // Quantities 1, 2 and 1 at 10 each, a total of 40.
    const sale::LinhasDaGrade linhas = {item(venda_, 1, "CANETA", 1, 10), item(venda_, 2, "LAPIS", 2, 10),
                                        item(venda_, 3, "BORRACHA", 1, 10)};
    janelaLiberacao(true);
    const struct {
        const char* sequencia;
        const char* preco;
        bool aceito;
    } passos[] = {
        {"2", "900000000000000", false},  // 2 x 900.000.000.000.000,00
        {"1", "500000000000000", true},   // the line and the total hold it
        {"3", "500000000000000", false},  // the total would be 1.000.000.000.000.010,00
    };
    for (const auto& p : passos) {
        // Labels any failure with the step's sequence and price.
        SCOPED_TRACE(std::string(p.sequencia) + " " + p.preco);
        const Linhas antes = itens(venda_, "*");
        const std::size_t pedidos = pedidos_.size();
        dialogs_->clear();
        dialogs_->type(p.sequencia);
        dialogs_->type(p.preco);
        if (p.aceito) {
            EXPECT_TRUE(sale::AlterarPreco(venda_, linhas));
            EXPECT_EQ(pedidos_.size(), pedidos + 1);
        } else {
            EXPECT_THROW(sale::AlterarPreco(venda_, linhas), SilentAbort);
            EXPECT_EQ(dialogs_->texts().back(), "Valor Invalido");
            EXPECT_EQ(pedidos_.size(), pedidos) << "no supervisor for a price refused";
            EXPECT_EQ(itens(venda_, "*"), antes);
        }
        // After every step, accepted or refused, the loaded totals still fit in money.
        EXPECT_TRUE(sale::CarregarItensVenda(venda_, false).totais.cabe);
    }
}

// A price below zero is no price: refused as one money cannot hold, before a supervisor is asked,
// on a line of quantity 2 (which it would take to -10,00). A price of 0 is a price: the whole of
// the line's price is its discount.
TEST_F(VendaAcoesTest, APriceBelowZeroIsRefusedBeforeTheSupervisorAndZeroIsAPrice) {
    // Two pieces at 10. A price of -5 would make the line -10,00.
    const sale::LinhasDaGrade linhas = {item(venda_, 1, "CANETA", 2, 10)};
    janelaLiberacao(true);
    const struct {
        const char* preco;
        const char* linha;  // valor, valor_final, vl_desconto, aliq_desconto, vl_produtos; "" refused
    } passos[] = {{"-5", ""}, {"-0,01", ""}, {"-0.01", ""}, {"0", "10|0|10|100|0"}};
    for (const auto& p : passos) {
        SCOPED_TRACE(p.preco);
        const Linhas antes = itens(venda_, "*");
        const std::size_t pedidos = pedidos_.size();
        dialogs_->clear();
        dialogs_->type("1");
        dialogs_->type(p.preco);
        // A non-empty expected line marks the accepted case.
        if (*p.linha) {
            EXPECT_TRUE(sale::AlterarPreco(venda_, linhas));
            EXPECT_EQ(pedidos_.size(), pedidos + 1);
            EXPECT_EQ(itens(venda_, "valor, valor_final, vl_desconto, aliq_desconto, vl_produtos"),
                      Linhas{p.linha});
        } else {
            EXPECT_THROW(sale::AlterarPreco(venda_, linhas), SilentAbort);
            // The exact dialogs are the two prompts and the error, so no approval step happens in
            // between.
            EXPECT_EQ(dialogs_->texts(), (Linhas{"Informe a Sequencia a ser Alterada", "Informe o Novo Valor",
                                                 "Valor Invalido"}));
            EXPECT_EQ(pedidos_.size(), pedidos) << "no supervisor for a price refused";
            EXPECT_EQ(itens(venda_, "*"), antes);
        }
    }
}

TEST_F(VendaAcoesTest, ASupervisorsPriceOutlivesTheQuantityPrice) {
    const int64_t primeira = item(venda_, 1, "CANETA", 2, 10);
    const int64_t segunda = item(venda_, 1, "CANETA", 1, 10);
    // All three pieces are at the quantity price of 8.
    loja::sql(
        "update venda_itens set quantidade_acima_de = 3, valor_acima_de = 8, aplicado_acima_de = 'true', "
        "promocional = 'true', valor = 8, valor_unitario = 8, valor_final = 8 where hibrido_venda_id = ?",
        {venda_});
    janelaLiberacao(true);
    dialogs_->type("1");
    dialogs_->type("6");
    // The supervisor sets row 1 to 6.
    EXPECT_TRUE(sale::AlterarPreco(venda_, {primeira, segunda}));
    dialogs_->type("2");
    // Removing row 2 leaves row 1 at two pieces, below the threshold of 3. Unlike
    // RemovingARowAsksASupervisorAndReChecksTheQuantityPrice, the row keeps 6 instead of returning
    // to 10.
    EXPECT_TRUE(sale::RemoverItem(venda_, {primeira, segunda}));
    // The threshold is no longer reached, but the row's price is the supervisor's.
    EXPECT_EQ(itens(venda_, "valor_final, promocional"), Linhas{"6|true"});
}

TEST_F(VendaAcoesTest, AGiftVoucherTakesItsNewValueFromTheVoucherWindow) {
    // On a gift-voucher sale, AlterarPreco takes the value from the voucher window instead of the
    // value prompt.
    loja::sql("update vendas set vale_presente = 'true' where hibrido_id = ?", {venda_});
    const int64_t avulso = item(venda_, 1, "VALE", 1, 20);
    const int64_t cartao = item(venda_, 1, "VALE", 1, 30);
    // The code is stored with surrounding spaces.
    loja::sql("update venda_itens set gtin = ' 1234567890 ' where hibrido_id = ?", {cartao});
    const sale::LinhasDaGrade linhas = {avulso, cartao};
    // The supervisor would refuse, yet the values below are written. This shows that no approval
    // is asked for a voucher.
    janelaLiberacao(false);

    std::vector<sale::seams::ValePresente> mostrados;
    std::optional<sale::seams::ValePresente> resposta;
    // The window is given the row's current value and code. An empty optional means it was closed
    // without confirming.
    sale::seams::giftVoucherWindow.fill([&](const sale::seams::ValePresente& v) {
        mostrados.push_back(v);
        return resposta;
    });

    // Closed without confirming: nothing.
    dialogs_->type("1");
    EXPECT_FALSE(sale::AlterarPreco(venda_, linhas));
    ASSERT_EQ(mostrados.size(), 1u);
    // The current value is shown with a decimal comma. A row without a gtin shows an empty code.
    EXPECT_EQ(mostrados[0].valor, "20,00");
    EXPECT_EQ(mostrados[0].codigo, "");

    // "25,50" is read as 25.5. With no code, the description becomes the loose-voucher text.
    resposta = sale::seams::ValePresente{"25,50", ""};
    dialogs_->type("1");
    EXPECT_TRUE(sale::AlterarPreco(venda_, linhas));
    // "1.234,56" is read as 1234.56, with a thousands dot and a decimal comma. The description
    // carries the code trimmed, while the window was shown the stored code untrimmed.
    resposta = sale::seams::ValePresente{"1.234,56", " 1234567890 "};
    dialogs_->type("2");
    EXPECT_TRUE(sale::AlterarPreco(venda_, linhas));
    EXPECT_EQ(mostrados[2].codigo, " 1234567890 ");
    EXPECT_EQ(itens(venda_,
                    "descricao, valor, valor_unitario, valor_final, vl_produtos, vl_cashback, aliq_cashback"),
              (Linhas{"Vale Presente **AVULSO**|25.5|25.5|25.5|25.5|0|0",
                      "Vale Presente Card: 1234567890|1234.56|1234.56|1234.56|1234.56|0|0"}));
    EXPECT_TRUE(pedidos_.empty()) << "no approval for a gift voucher's value";

    // A value below zero is no value: refused, the voucher as it was.
    const Linhas antes = itens(venda_, "*");
    // These are the fourth and fifth times the window is shown.
    for (const char* valor : {"-5", "-0,01"}) {
        resposta = sale::seams::ValePresente{valor, ""};
        dialogs_->clear();
        dialogs_->type("1");
        EXPECT_THROW(sale::AlterarPreco(venda_, linhas), SilentAbort) << valor;
        EXPECT_EQ(dialogs_->texts().back(), "Valor Invalido");
        EXPECT_EQ(itens(venda_, "*"), antes);
    }

    // In the counter layout the grid edits the row; the action does nothing.
    loja::sql("update quv_pdv set layout = 'balcao'");
    // Clears the session cache so the new layout is read.
    pdv::startup::Sessao().LimparCache();
    dialogs_->type("1");
    EXPECT_FALSE(sale::AlterarPreco(venda_, linhas));
    // The count stays at five, so in the counter layout the voucher window is not shown at all.
    EXPECT_EQ(mostrados.size(), 5u);
}

// ----------------------------------------------------------------------------------------------
// Cost view

TEST_F(VendaAcoesTest, TheCostViewOpensAfterApproval) {
    std::vector<int64_t> abertas;
    // Records each sale the cost window is opened for.
    sale::seams::costWindow.fill([&](int64_t venda) { abertas.push_back(venda); });
    janelaLiberacao(false);
    sale::VerCusto(venda_);
    EXPECT_TRUE(abertas.empty());
    EXPECT_EQ(tipos_, std::vector<int>{tLiberacao::VerCusto});
    // A refused request, of type VerCusto with a single line, opens nothing.
    EXPECT_EQ(linhasDoPedido(), std::vector<std::string>{"Tipo: Analise Custos de Produto "});

    janelaLiberacao(true);
    sale::VerCusto(venda_);
    EXPECT_EQ(abertas, std::vector<int64_t>{venda_});

    // With no cost window filled, an approved request ends with the unavailability message.
    sale::seams::costWindow.clear();
    sale::VerCusto(venda_);
    EXPECT_EQ(dialogs_->texts().back(), "Análise de Custos não disponível nesta versão");
}

TEST_F(VendaAcoesTest, CostProfitMarginAndContribution) {
    // Two pieces at 50 make 100. A unit cost of 30 gives a cost of 60.
    const int64_t a = item(venda_, 1, "B VENDIDO A 100", 2, 50);
    loja::sql("update venda_itens set custo_unitario = 30 where hibrido_id = ?", {a});
    item(venda_, 2, "A SEM CUSTO", 1, 20);
    // The cancelled row is left out of the analysis, so only two items are listed.
    const int64_t cancelado = item(venda_, 3, "C CANCELADO", 1, 99);
    loja::sql("update venda_itens set status = 'cancelada', custo_unitario = 1 where hibrido_id = ?",
              {cancelado});
    // A NULL status still counts: this row is listed.
    loja::sql("update venda_itens set status = null where produto_id = 2 and hibrido_venda_id = ?", {venda_});

    const sale::AnaliseCusto r = sale::AnalisarCustoVenda(venda_);
    ASSERT_EQ(r.itens.size(), 2u);
    // A is listed first although it was inserted after B.
    EXPECT_EQ(r.itens[0].descricao, "A SEM CUSTO");
    // With no cost, the margin on cost is 0 and the contribution is 20/20 = 100%.
    EXPECT_DOUBLE_EQ(r.itens[0].margem, 0);
    EXPECT_DOUBLE_EQ(r.itens[0].contribuicao, 100);
    EXPECT_EQ(r.itens[1].produtoId, 1);
    EXPECT_DOUBLE_EQ(r.itens[1].valorFinal, 100);
    EXPECT_DOUBLE_EQ(r.itens[1].custo, 60);
    EXPECT_DOUBLE_EQ(r.itens[1].lucro, 40);
    // Profit 40 over cost 60 gives 66.67% on cost. Profit 40 over the final price of 100 gives a
    // 40% contribution.
    EXPECT_NEAR(r.itens[1].margem, 66.6667, 1e-4);
    EXPECT_DOUBLE_EQ(r.itens[1].contribuicao, 40);
    EXPECT_DOUBLE_EQ(r.totalVenda, 120);
    EXPECT_DOUBLE_EQ(r.totalCusto, 60);
    EXPECT_DOUBLE_EQ(r.totalLucro, 60);
    // The totals are 120 sold and 60 cost, so the contribution is 60/120 = 50% and the margin on
    // cost is 60/60 = 100%.
    EXPECT_DOUBLE_EQ(r.margemContribuicao, 50);
    EXPECT_DOUBLE_EQ(r.margemCusto, 100);

    // Without any cost, or without any item.
    const sale::AnaliseCusto semCusto = sale::AnalisarCustoVenda(outra_);
    EXPECT_DOUBLE_EQ(semCusto.margemCusto, 0);
    EXPECT_DOUBLE_EQ(semCusto.margemContribuicao, 100);
    // A draft with no items gets the same figures as a sale with no cost.
    const sale::AnaliseCusto vazia = sale::AnalisarCustoVenda(novaVenda());
    EXPECT_TRUE(vazia.itens.empty());
    EXPECT_DOUBLE_EQ(vazia.margemContribuicao, 100);
    EXPECT_DOUBLE_EQ(vazia.margemCusto, 0);
}

// Costs whose sum money cannot hold (two items whose cost is 900.000.000.000.000,00 each) give
// totals that say so, never a wrapped figure; the items are still listed.
TEST_F(VendaAcoesTest, CostTotalsBeyondMoneySaySo) {
    for (int64_t produto : {1, 2}) {
        const int64_t i = item(venda_, produto, "CARO", 1, 10);
        // Each cost is 900.000.000.000.000,00, so their sum of 1.8 × 10^15 is beyond money.
        loja::sql("update venda_itens set custo_unitario = 900000000000000 where hibrido_id = ?", {i});
    }
    const sale::AnaliseCusto r = sale::AnalisarCustoVenda(venda_);
    EXPECT_EQ(r.itens.size(), 2u);
    // The totals report that they do not fit and are zero.
    EXPECT_FALSE(r.cabe);
    EXPECT_EQ(r.totalCusto, 0);
    EXPECT_EQ(r.totalLucro, 0);
}

}  // namespace
