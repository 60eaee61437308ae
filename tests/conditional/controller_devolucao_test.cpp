// The return client against the sample back office: a return of two items of a finished sale
// confirmed and its credit voucher printed, that voucher spent once by a sale, the list's filter,
// cancellation and reprint, the return without an origin sale, and the mends: the protocol as one
// path segment, a reason with control characters refused, quantities the sale cannot give back
// refused before posting, and no voucher printed without a credit number.
#include "conditional/controller_devolucao.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conditional/condicional_teste.h"
#include "conditional/devolucao_sem_origem.h"
#include "platform/dialogs/dialogs.h"
#include "platform/format/money.h"
#include "platform/table/table.h"
#include "sale/closing/pagamento.h"
#include "startup/database/estrutura.h"
#include "startup/sync/sendJsonApi.h"
#include "startup/sync/sync_thread.h"
#include "support/backoffice/devolucao_routes.h"
#include "support/backoffice/recorded_requests.h"

namespace {

using pdv::conditional::TDevolucao;
namespace json = pdv::platform::json;
namespace table = pdv::platform::table;
using Linhas = std::vector<std::string>;

// Sale 71001 of the sample back office: product 1 x 2, product 11 x 1, product 3 x 3.
constexpr int64_t kItemProduto1 = 7100101;
constexpr int64_t kItemProduto3 = 7100103;

class DevolucaoTest : public pdv::test::CondicionalTest {
  protected:
    void SetUp() override {
        CondicionalTest::SetUp();
        pdv::startup::Sessao().Config.set("porta", (home_ / "cupom.prn").string());
        pdv::startup::Sessao().Config.set("modelo", "1");
        ASSERT_TRUE(pdv::test::verificarIndicesProdutos());
    }
    // The list's fields, as the list window has them.
    static void camposLista(table::Table& t) {
        t.addField("id", table::FieldType::Integer);
        t.addField("n_cliente", table::FieldType::String);
        t.addField("total_devolucao", table::FieldType::Float);
    }
    static std::string aparado(std::string corpo) {
        while (!corpo.empty() && (corpo.back() == '\r' || corpo.back() == '\n'))
            corpo.pop_back();
        return corpo;
    }
    std::vector<pdv::test::RecordedRequest> pedidos(const std::string& parte) {
        return pdv::test::withPathContaining(backoffice_.requests(), parte);
    }
    static json::Object itens(std::initializer_list<std::pair<int64_t, double>> lista) {
        json::Array a;
        for (const auto& [id, q] : lista)
            a.add(json::Object{{"venda_item_id", id}, {"quantidade", q}});
        json::Object corpo;
        corpo.put("itens", std::move(a));
        return corpo;
    }
    // A return of one piece of product 1 and two of product 3 of sale 71001, confirmed; its
    // voucher printed (no reprint).
    TDevolucao devolver() {
        TDevolucao d;
        EXPECT_TRUE(d.BuscarVenda("71001"));
        EXPECT_TRUE(d.AdicionarItens(itens({{kItemProduto1, 1}, {kItemProduto3, 2}})));
        d.Obs = "troca de tamanho";
        dialogs_->answer(false);
        EXPECT_TRUE(d.Confirmar());
        return d;
    }
    // What TPagamento does with a typed voucher number in a sale of 100.
    bool lancarVale(pdv::sale::TPagamento& p, const std::string& numero) {
        p.IniciarPagamento(1, 2, 100, true, "venda", 0);
        dialogs_->answer(true);
        try {
            return p.LancarValeCredito(numero);
        } catch (const pdv::platform::dialogs::SilentAbort&) {
            return false;
        }
    }
};

TEST_F(DevolucaoTest, TwoItemsOfASaleReturnedPrintTheVoucherWhoseCreditIsSpentOnce) {
    TDevolucao d;
    ASSERT_TRUE(d.BuscarVenda("71001"));
    const std::string protocolo = d.Json.str("protocolo");
    EXPECT_FALSE(protocolo.empty());
    EXPECT_EQ(d.Json["disponivel"].asArray().size(), 3u);
    ASSERT_TRUE(d.AdicionarItens(itens({{kItemProduto1, 1}, {kItemProduto3, 2}})));
    // Sent with the open return's protocol, the sale id as a number behind the items.
    EXPECT_EQ(json::parseObject(pedidos("/vendas/devolucao/item").back().body).str("protocolo"), protocolo);
    EXPECT_EQ(pedidos("/vendas/devolucao/item").back().body.find(R"("venda_id":71001)") != std::string::npos,
              true);
    EXPECT_EQ(d.Json["selecionado"].asArray().size(), 2u);
    const double total = d.Json.obj("total").number("selecionado");
    EXPECT_GT(total, 0);

    d.Obs = "troca de tamanho";
    dialogs_->answer(false);  // no reprint
    ASSERT_TRUE(d.Confirmar());
    const std::string confirmacao = aparado(pedidos("/api/v1/vendas/devolucao/").back().body);
    EXPECT_EQ(confirmacao,
              R"({"protocolo":")" + protocolo + R"(","venda_id":"71001","obs":"troca de tamanho"})");
    const int64_t credito = d.Json.integer("credito_id");
    ASSERT_GT(credito, 0);
    const std::string impresso = home_.read("cupom.prn");
    for (const std::string& esperado :
         Linhas{"D E V O L U", "SEM VALOR FISCAL", "DADOS VALE CR", "pertinente a esta troca"})
        EXPECT_NE(impresso.find(esperado), std::string::npos) << esperado;
    // The credit voucher's number as a Code 128 bar code: GS k 73, length, code set B, 12 digits.
    const std::string digitos =
        std::string(12 - std::to_string(credito).size(), '0') + std::to_string(credito);
    EXPECT_NE(impresso.find("\x1dk\x49"), std::string::npos);
    EXPECT_NE(impresso.find(digitos), std::string::npos);
    EXPECT_EQ(dialogs_->texts(), (Linhas{"Reemprimir Venda?"}));

    // What was returned is no longer available on that sale.
    TDevolucao outra;
    ASSERT_TRUE(outra.BuscarVenda("71001"));
    EXPECT_EQ(outra.Json["devolvidos"].asArray().size(), 2u);

    // The voucher pays a new sale: found by its number (leading zeros too), registered.
    pdv::sale::TPagamento pagamento;
    ASSERT_TRUE(lancarVale(pagamento, digitos));
    ASSERT_EQ(pagamento.Linhas().size(), 1u);
    EXPECT_EQ(pagamento.Linhas()[0].vale_id, credito);
    EXPECT_EQ(pagamento.Linhas()[0].valor, pdv::platform::format::paraFixo(total));

    // That sale reaches the back office through the upload queue; the voucher is spent.
    json::Array linhas;
    linhas.add(pdv::sale::LinhaParaJson(pagamento.Linhas()[0]));
    json::Object venda;
    venda.put("hibrido_id", 1);
    venda.put("total_nota", total);
    venda.put("pagamento", std::move(linhas));
    pdv::test::loja::sql("insert into sincronizacao(json) values (?)",
                         {json::Object{{"venda", venda}}.toJson()});
    pdv::startup::setPauseScale(0);
    {
        pdv::startup::TSendJsonApi envio(pdv::startup::Sessao().TokenRemoto(), {});
        envio.EnviarFila();
        ASSERT_FALSE(envio.Falhou());
    }
    EXPECT_EQ(pdv::test::returnStore(backoffice_).voucher(credito)->str("status"), "U");

    // A second use is refused.
    pdv::sale::TPagamento segunda;
    dialogs_->clear();
    EXPECT_FALSE(lancarVale(segunda, std::to_string(credito)));
    EXPECT_TRUE(segunda.Linhas().empty());
    EXPECT_EQ(dialogs_->texts(), (Linhas{"Vale Credito Ja UTILIZADO"}));
}

TEST_F(DevolucaoTest, QuantitiesTheSaleCannotGiveBackAreRefusedBeforePosting) {
    TDevolucao d;
    ASSERT_TRUE(d.BuscarVenda("71001"));
    backoffice_.clearRequests();
    struct Caso {
        json::Object corpo;
        std::string mensagem;
    };
    const std::vector<Caso> casos = {
        {itens({{kItemProduto1, 3}}),
         "Quantidade a devolver do item 7100101 maior que a quantidade disponível"},
        {itens({{kItemProduto1, 0}}), "Quantidade a devolver do item 7100101 deve ser maior que zero"},
        {itens({{kItemProduto1, -1}}), "Quantidade a devolver do item 7100101 deve ser maior que zero"},
        {itens({{999, 1}}), "Item 999 não pertence à venda"},
    };
    for (const Caso& c : casos) {
        EXPECT_FALSE(d.AdicionarItens(c.corpo));
        EXPECT_EQ(dialogs_->texts().back(), c.mensagem);
    }
    EXPECT_TRUE(pedidos("/vendas/devolucao/item").empty());
    // The whole quantity still passes.
    EXPECT_TRUE(d.AdicionarItens(itens({{kItemProduto1, 2}})));
}

TEST_F(DevolucaoTest, TheProtocolGoesIntoTheRouteAsOneSegment) {
    TDevolucao d;
    EXPECT_FALSE(d.BuscarVenda("   "));
    EXPECT_TRUE(pedidos("/vendas/devolucao/venda").empty());
    EXPECT_FALSE(d.BuscarVenda("71001/../../x?y"));
    ASSERT_EQ(pedidos("/vendas/devolucao/venda").size(), 1u);
    EXPECT_EQ(pedidos("/vendas/devolucao/venda")[0].path,
              "/api/v1/vendas/devolucao/venda/71001%2F..%2F..%2Fx%3Fy");
    // The first search sends an empty protocol; the open return is kept as it was after a refusal.
    EXPECT_EQ(pdv::test::headerOf(pedidos("/vendas/devolucao/venda")[0], "protocolo"), "");
    EXPECT_EQ(dialogs_->texts().size(), 1u);
    EXPECT_EQ(dialogs_->texts()[0].rfind("#013 Verifique sua conexão com internet: ", 0), 0u);
    EXPECT_FALSE(d.Json.contains("disponivel"));
    EXPECT_FALSE(d.BuscarVenda("999"));
    EXPECT_EQ(dialogs_->texts().back(), "Venda não localizada");
    ASSERT_TRUE(d.BuscarVenda("71001"));
    ASSERT_TRUE(d.BuscarVenda("71001"));
    EXPECT_EQ(pdv::test::headerOf(pedidos("/vendas/devolucao/venda").back(), "protocolo"),
              d.Json.str("protocolo"));
}

TEST_F(DevolucaoTest, AConfirmationWithoutACreditNumberIsAnErrorAndPrintsNothing) {
    TDevolucao d;
    ASSERT_TRUE(d.BuscarVenda("71001"));
    ASSERT_TRUE(d.AdicionarItens(itens({{kItemProduto1, 1}})));
    for (const std::string resposta :
         {R"({"id":4700,"total_devolucao":10})", R"({"id":4700,"credito_id":0})"}) {
        backoffice_.failNext(200, resposta, 1, "/api/v1/vendas/devolucao");
        EXPECT_FALSE(d.Confirmar());
        EXPECT_EQ(dialogs_->texts().back(), "Resposta sem número de vale crédito: " + resposta);
    }
    EXPECT_FALSE(std::filesystem::exists(home_ / "cupom.prn"));
    // A report without one is not printed either.
    TDevolucao r;
    r.Id = 4501;
    backoffice_.failNext(200, R"({"id":4501,"itens":[]})", 1, "/api/v1/vendas/devolucao/4501");
    EXPECT_FALSE(r.Imprimir(true));
    EXPECT_EQ(dialogs_->texts().back(),
              "Devolução sem número de vale crédito: o comprovante não foi impresso");
    EXPECT_FALSE(std::filesystem::exists(home_ / "cupom.prn"));
    // A refused report shows its message and prints nothing.
    backoffice_.failNext(500, "", 1, "/api/v1/vendas/devolucao/4501");
    EXPECT_FALSE(r.Imprimir(true));
    EXPECT_EQ(dialogs_->texts().back().rfind("#12 Verifique sua conexão com internet: ", 0), 0u);
}

TEST_F(DevolucaoTest, TheListFilterSendsOnlyWhatWasGiven) {
    struct Caso {
        std::string credito, cliente, inicial, final_, empresa;
        std::string corpo;
    };
    const std::vector<Caso> casos = {
        {"", "", "", "", "", R"({"ativo":true,"n_cliente":""})"},
        {"0", "abc", "", "", "", R"({"ativo":true,"n_cliente":""})"},
        {"57", "2", "05/03/2024", "06/03/2024", "1",
         R"({"ativo":true,"credito_id":"57","cliente_id":"2","emissao_inicial":"2024-03-05",)"
         R"("emissao_final":"2024-03-06","empresa_devolucao":["1"],"n_cliente":""})"},
        // The ids go as they were typed, leading zeros kept; blanks at the ends are no part of them.
        {" 0057 ", "002", "", "", "",
         R"({"ativo":true,"credito_id":"0057","cliente_id":"002","n_cliente":""})"},
    };
    for (const Caso& c : casos) {
        TDevolucao d;
        d.CreditoId = c.credito;
        d.ClienteId = c.cliente;
        d.EmissaoInicial = c.inicial;
        d.EmissaoFinal = c.final_;
        d.EmpresaDevolucao = c.empresa;
        EXPECT_EQ(d.FiltroListar().toJson(), c.corpo);
    }
    TDevolucao invalida;
    invalida.EmissaoInicial = "31/02/2024";
    table::Table t;
    camposLista(t);
    EXPECT_THROW(invalida.Listar(t), std::invalid_argument);
    EXPECT_TRUE(pedidos("/listar").empty());
}

TEST_F(DevolucaoTest, ListCancelAndReprint) {
    TDevolucao nova = devolver();
    const int64_t id = nova.Id;
    table::Table t;
    camposLista(t);
    TDevolucao lista;
    ASSERT_TRUE(lista.Listar(t));
    ASSERT_GE(t.recordCount(), 4);
    lista.CreditoId = std::to_string(nova.Json.integer("credito_id"));
    ASSERT_TRUE(lista.Listar(t));
    ASSERT_EQ(t.recordCount(), 1);
    EXPECT_EQ(t.cell(0, t.fieldIndex("id")).asInteger(), id);
    EXPECT_EQ(lista.TotalDevolucao, pdv::platform::format::paraFixo(nova.Json.number("total_devolucao")));

    // Reprint from the list: the report fetched, the voucher printed again.
    std::filesystem::remove(home_ / "cupom.prn");
    TDevolucao reimpressao;
    reimpressao.Id = id;
    dialogs_->answer(false);
    ASSERT_TRUE(reimpressao.Imprimir(true));
    EXPECT_EQ(pdv::test::headerOf(pedidos("/report").back(), "kind-report"), "json");
    EXPECT_NE(home_.read("cupom.prn").find("N. DEVOLU"), std::string::npos);

    // Cancel: a reason with a line break is refused and nothing is sent; a box cancelled sends
    // nothing; then the reason goes in the header "motivo".
    TDevolucao cancelar;
    cancelar.Id = id;
    dialogs_->type("motivo\r\nX-Injetado: 1");
    EXPECT_FALSE(cancelar.Cancelar());
    dialogs_->type(std::nullopt);
    EXPECT_FALSE(cancelar.Cancelar());
    EXPECT_TRUE(pedidos("/vendas/devolucao/" + std::to_string(id)).empty() ||
                pedidos("/vendas/devolucao/" + std::to_string(id)).back().method != "DELETE");
    dialogs_->type("cliente desistiu");
    ASSERT_TRUE(cancelar.Cancelar());
    EXPECT_EQ(dialogs_->texts().back(), "Cancelamento Efetuado com sucesso");
    EXPECT_EQ(pdv::test::returnStore(backoffice_).cancellations().at(id), "cliente desistiu");
    lista.Ativo = false;
    ASSERT_TRUE(lista.Listar(t));
    EXPECT_EQ(t.recordCount(), 1);
    lista.Ativo = true;
    ASSERT_TRUE(lista.Listar(t));
    EXPECT_EQ(t.recordCount(), 0);
    EXPECT_EQ(lista.TotalDevolucao, 0);
}

TEST_F(DevolucaoTest, AReturnWithoutOriginSaleIsCreatedAndItsVoucherPrinted) {
    table::Table t;
    pdv::conditional::DefinirCamposSemOrigem(t);
    std::optional<json::Object> arroz = pdv::conditional::BuscarProdutoDevolucao("1", "");
    ASSERT_TRUE(arroz);
    ASSERT_TRUE(pdv::conditional::InserirItemSemOrigem(t, *arroz, 30));
    std::optional<json::Object> outro = pdv::conditional::BuscarProdutoDevolucao("3", "");
    ASSERT_TRUE(outro);
    ASSERT_TRUE(pdv::conditional::InserirItemSemOrigem(t, *outro, 12.5));
    const json::Object corpo =
        pdv::conditional::CorpoDevolucaoSemOrigem(t, 2, 51, 1, 1, "2026-01-02T10:00:00Z");
    json::Object c = corpo;
    EXPECT_EQ(c.number("total_devolucao"), 42.5);
    const double custo = arroz->number("custo_unitario") + outro->number("custo_unitario");
    EXPECT_NEAR(c.number("total_custo"), custo, 1e-9);
    EXPECT_NEAR(c.number("total_lucro"), 42.5 - custo, 1e-9);
    EXPECT_EQ(c.integer("empresa_devolucao_id"), c.integer("empresa_venda_id"));
    json::Object item = c["itens"].asArray()[0].asObject();
    // The description alone, one piece, the value three times, the cost four times.
    EXPECT_EQ(item.str("descricao"), arroz->str("descricao"));
    EXPECT_EQ(item.number("quantidade"), 1);
    for (const char* v : {"valor_unitario", "valor_final", "sub_total"})
        EXPECT_EQ(item.number(v), 30) << v;
    for (const char* v : {"valor_custof", "valor_custo", "total_custof", "total_custo"})
        EXPECT_EQ(item.number(v), arroz->number("custo_unitario")) << v;
    EXPECT_EQ(item.toJson().find(R"("grade_id":0,"descricao_adicional":"")") != std::string::npos, true);

    int64_t id = 0;
    ASSERT_TRUE(pdv::conditional::GravarDevolucaoSemOrigem(corpo, id));
    ASSERT_GT(id, 0);
    EXPECT_EQ(pedidos("/api/v1/vendas/devolucao-sem-origem/").size(), 1u);
    TDevolucao d;
    d.Id = id;
    dialogs_->answer(false);
    ASSERT_TRUE(d.Imprimir(true));
    EXPECT_NE(home_.read("cupom.prn").find(std::to_string(d.Json.integer("credito_id"))), std::string::npos);

    // A refusal says the back office's message: under "resultado", else its own, else the raw
    // reply with a prefix; never an empty box.
    struct Caso {
        int status;
        std::string corpo, mensagem;
    };
    const std::vector<Caso> casos = {
        {400, R"({"resultado":{"msg":"Cliente obrigatório"}})", "Cliente obrigatório"},
        {400, R"({"msg":"Vendedor obrigatório"})", "Vendedor obrigatório"},
        {502, "Bad Gateway", "Falha ao gravar a devolução: Bad Gateway"},
    };
    for (const Caso& caso : casos) {
        backoffice_.failNext(caso.status, caso.corpo, 1, "/api/v1/vendas/devolucao-sem-origem");
        EXPECT_FALSE(pdv::conditional::GravarDevolucaoSemOrigem(corpo, id));
        EXPECT_EQ(dialogs_->texts().back(), caso.mensagem);
    }
}

// An item that would take the return's total, or its cost or profit, beyond money is refused and
// nothing is appended; items that already hold such a total (a list filled by other means) are
// refused with "Valor Invalido" before anything is sent.
TEST_F(DevolucaoTest, TheReturnWithoutOriginHoldsItsTotalsInMoney) {
    table::Table t;
    pdv::conditional::DefinirCamposSemOrigem(t);
    std::optional<json::Object> arroz = pdv::conditional::BuscarProdutoDevolucao("1", "");
    ASSERT_TRUE(arroz);
    ASSERT_TRUE(pdv::conditional::InserirItemSemOrigem(t, *arroz, 900000000000000.0));
    EXPECT_FALSE(pdv::conditional::InserirItemSemOrigem(t, *arroz, 900000000000000.0));
    EXPECT_EQ(t.recordCount(), 1);
    // What money still holds is taken.
    ASSERT_TRUE(pdv::conditional::InserirItemSemOrigem(t, *arroz, 22000000000000.0));
    pdv::conditional::TotaisSemOrigem totais = pdv::conditional::CalcularTotaisSemOrigem(t);
    EXPECT_TRUE(totais.cabe);
    EXPECT_EQ(totais.devolucao, pdv::platform::format::paraFixo(922000000000000.0));
    // A product whose cost would take the cost's total beyond money.
    json::Object caro = *arroz;
    caro.set("custo_unitario", 922337203685477.5);
    EXPECT_FALSE(pdv::conditional::InserirItemSemOrigem(t, caro, 0.01));
    EXPECT_EQ(t.recordCount(), 2);

    // A list holding more than money: refused, nothing sent.
    t.append();
    t.field("sub_total").setFloat(900000000000000.0);
    t.field("total_custof").setFloat(0);
    t.post();
    totais = pdv::conditional::CalcularTotaisSemOrigem(t);
    EXPECT_FALSE(totais.cabe);
    EXPECT_EQ(totais.devolucao, 0);
    dialogs_->clear();
    EXPECT_THROW(pdv::conditional::CorpoDevolucaoSemOrigem(t, 2, 51, 1, 1, "2026-01-02T10:00:00Z"),
                 pdv::platform::dialogs::SilentAbort);
    EXPECT_EQ(dialogs_->texts(), Linhas{"Valor Invalido"});
}

TEST_F(DevolucaoTest, TheProductChecksOfTheReturnWithoutOrigin) {
    pdv::test::loja::sql("update produtos set ativo = 'false' where id = 3");
    EXPECT_THROW(pdv::conditional::BuscarProdutoDevolucao("3", ""), pdv::platform::dialogs::SilentAbort);
    EXPECT_EQ(dialogs_->texts().back(), "produto esta inativo");
    EXPECT_THROW(pdv::conditional::BuscarProdutoDevolucao("987654", ""), pdv::platform::dialogs::SilentAbort);
    EXPECT_EQ(dialogs_->texts().back(), "Produto Invalido");
}

}  // namespace
