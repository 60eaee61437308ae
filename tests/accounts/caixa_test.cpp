// The cash register against the sample back office: withdrawals and deposits with their slips, the
// closing (accepted with the expected amounts, refused, or queued when the back office cannot be
// reached), the comparison of expected and informed amounts, and the final remarks.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "accounts/caixa_operacoes.h"
#include "platform/json/json.h"
#include "startup/base/sync_flags.h"
#include "startup/base/worker_thread.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "support/backoffice/upload_routes.h"
#include "support/wait.h"
#include "terminal_caixa.h"

namespace {

namespace accounts = pdv::accounts;
namespace json = pdv::platform::json;
using pdv::startup::Sessao;
using pdv::test::loja::valor;

class CaixaTest : public pdv::test::TerminalCaixaTest {
  protected:
    static std::string dinheiro(double v) { return Sessao().DinheiroNaTela(v); }
    // The body of the last request to the route, without the line end the client adds.
    std::string corpo(const std::string& rota) const {
        const auto p = pedidos(rota);
        if (p.empty()) return "(nenhum pedido)";
        std::string b = p.back().body;
        while (!b.empty() && (b.back() == '\r' || b.back() == '\n'))
            b.pop_back();
        return b;
    }
    // A closing left stored: the back office refuses it and cannot be asked whether it holds the
    // register closed. The register's back-office id.
    int64_t fechamentoGuardado() {
        const int64_t id = abrirCaixa();
        const std::string rota = "/finance/cashier/" + std::to_string(id);
        backoffice_.failNext(400, R"({"msg":"Caixa em uso"})", 1, rota + "/close");
        backoffice_.dropNext(1, rota + "/preview");
        accounts::ValoresFechamento v;
        v.efetivo = 100'000;
        EXPECT_EQ(accounts::FecharCaixa(hibrido_, id, v).envio, accounts::EnvioFechamento::Pendente);
        return id;
    }
    // Stores a closing row as it is, readable or not.
    void guardarLinha(const std::string& corpo) {
        pdv::test::loja::sql(
            "insert into fechamento_caixa_pendente (hibrido_id, caixa_id, status_anterior, json) values (?, "
            "?, "
            "'A', ?)",
            {hibrido_, int64_t{1}, corpo});
    }
};

// A withdrawal and a deposit go to the register's route with the body member by member, print
// their slips (titled by kind, both as "Sangria") and count in the cash the closing expects; the
// closing goes with the counted amounts and comes back with what was expected per kind.
TEST_F(CaixaTest, MovimentosEFechamentoAceito) {
    const int64_t id = abrirCaixa();
    ASSERT_GT(id, 5000);
    const std::string caixa = std::to_string(id);

    dialogs_->answer(false);
    ASSERT_TRUE(accounts::RegistrarMovimentoCaixa(caixa, "sangria", 2, 300'000, "Deposito \"banco\"", {}));
    EXPECT_EQ(pedidos("/finance/cashier/checkout/" + caixa + "/sangria").size(), 1u);
    EXPECT_EQ(corpo("/finance/cashier/checkout/" + caixa + "/sangria"),
              R"({"pessoa_id":2,"valor":30,"obs":"Deposito \"banco\"","empresa_id":1})");
    EXPECT_NE(impresso().find("S A N G R I A"), std::string::npos);
    EXPECT_EQ(textos(), std::vector<std::string>{"Reemprimir Sangria?"});

    dialogs_->clear();
    dialogs_->answer(false);
    ASSERT_TRUE(accounts::RegistrarMovimentoCaixa(caixa, "supply", 0, 200'500, "", {}));
    EXPECT_NE(impresso().find("S U P R I M E N T O"), std::string::npos);
    EXPECT_EQ(textos(), std::vector<std::string>{"Reemprimir Sangria?"});
    ASSERT_EQ(registrado(id).movimentos.size(), 2u);

    accounts::ValoresFechamento v;
    v.efetivo = 895'000;  // 89,50
    v.credito = 0;
    v.debito = 12'345;
    v.vale = 0;
    v.obs = "linha 1\r\nlinha 2";
    const accounts::ResultadoFechamento r = accounts::EnviarFechamento(id, v);
    ASSERT_EQ(r.envio, accounts::EnvioFechamento::Aceito);
    EXPECT_EQ(corpo("/finance/cashier/" + caixa + "/close"),
              R"({"saldo_fechamento":89.5,"saldo_fechamentocredito":0,"saldo_fechamentodebito":1.2345,)"
              R"("saldo_fechamentovale":0,"inf_caixa":"linha 1\r\nlinha 2"})");
    EXPECT_EQ(pedidos("/finance/cashier/" + caixa + "/close").back().method, "PUT");
    ASSERT_TRUE(r.previa);
    json::Object previa = *r.previa;
    // 100,00 opening - 30,00 withdrawn + 20,05 deposited.
    EXPECT_DOUBLE_EQ(previa["esperado_fechamento"].asNumber(), 90.05);
    EXPECT_DOUBLE_EQ(previa["saldo_fechamento"].asNumber(), 89.5);
    EXPECT_DOUBLE_EQ(previa["esperado_fechamentodebito"].asNumber(), 0);
    EXPECT_DOUBLE_EQ(previa["saldo_fechamentodebito"].asNumber(), 1.2345);
    EXPECT_EQ(registrado(id).fechamentos, 1);
}

// A withdrawal takes no more than the cash the drawer should hold (the opening's 100,00 and a
// deposit of 20,05): one cent more is refused with the back office's message, and nothing is
// posted or printed; the whole of it is taken.
TEST_F(CaixaTest, SangriaAcimaDoDinheiroDaGavetaRecusada) {
    const std::string caixa = std::to_string(abrirCaixa());
    dialogs_->answer(false);
    ASSERT_TRUE(accounts::RegistrarMovimentoCaixa(caixa, "supply", 0, 200'500, "", {}));
    dialogs_->clear();
    std::filesystem::remove(home_ / "impressora.txt");

    EXPECT_FALSE(accounts::RegistrarMovimentoCaixa(caixa, "sangria", 0, 1'200'600, "", {}));
    EXPECT_EQ(textos(),
              std::vector<std::string>{"Valor da sangria maior que o saldo em dinheiro do caixa (120,05)"});
    EXPECT_EQ(impresso(), "");
    EXPECT_EQ(registrado(std::stoll(caixa)).movimentos.size(), 1u);

    dialogs_->clear();
    dialogs_->answer(false);
    EXPECT_TRUE(accounts::RegistrarMovimentoCaixa(caixa, "sangria", 0, 1'200'500, "", {}));
    EXPECT_EQ(registrado(std::stoll(caixa)).movimentos.size(), 2u);
}

// The closing's expected figures count each sale once: a sale's fiscal copy repeats its payments
// (and is not counted), a gift-voucher sale (marked convertida too, with no note's model) is a sale
// of its own.
TEST_F(CaixaTest, EsperadoContaCadaVendaUmaVez) {
    const int64_t id = abrirCaixa();
    auto& recebidas = pdv::test::uploadStore(backoffice_.server());
    const std::string caixa = std::to_string(id);
    const std::string debito = R"("pagamento":[{"valor":45.37,"tipo_liquidacao":"debito"}])";
    recebidas.store("T", "venda", R"({"venda":{"hibrido_id":8,"caixa_id":)" + caixa + "," + debito + "}}");
    recebidas.store(
        "T", "venda",
        R"({"venda":{"hibrido_id":8,"convertida":true,"modeloDocumento":2,"modelo":65,"caixa_id":)" + caixa +
            "," + debito + "}}");
    recebidas.store("T", "venda",
                    R"({"venda":{"hibrido_id":9,"convertida":"true","vale_presente":"true","caixa_id":)" +
                        caixa + R"(,"pagamento":[{"valor":20,"tipo_liquidacao":"efetivo"}]}})");
    const accounts::ResultadoFechamento r = accounts::EnviarFechamento(id, {});
    ASSERT_EQ(r.envio, accounts::EnvioFechamento::Aceito);
    ASSERT_TRUE(r.previa);
    json::Object previa = *r.previa;
    EXPECT_DOUBLE_EQ(previa["esperado_fechamentodebito"].asNumber(), 45.37);
    EXPECT_DOUBLE_EQ(previa["esperado_fechamento"].asNumber(), 120);
}

// A register the back office does not know, or one it closed already: the refusal's message, and
// nothing of the register is printed or counted.
TEST_F(CaixaTest, RecusasDoServidor) {
    const int64_t id = abrirCaixa();
    EXPECT_FALSE(accounts::RegistrarMovimentoCaixa("999", "sangria", 0, 10'000, "", {}));
    EXPECT_EQ(textos(), std::vector<std::string>{"Caixa não localizado"});
    EXPECT_EQ(impresso(), "");

    ASSERT_EQ(accounts::EnviarFechamento(id, {}).envio, accounts::EnvioFechamento::Aceito);
    const accounts::ResultadoFechamento again = accounts::EnviarFechamento(id, {});
    EXPECT_EQ(again.envio, accounts::EnvioFechamento::Recusado);
    EXPECT_EQ(again.mensagem, "Caixa já fechado");
    EXPECT_EQ(registrado(id).fechamentos, 1);

    // A status without a body is a refusal too; only no reply at all is "not reached".
    backoffice_.failNext(503, "");
    EXPECT_EQ(accounts::EnviarFechamento(id, {}).envio, accounts::EnvioFechamento::Recusado);
    backoffice_.stop();
    EXPECT_EQ(accounts::EnviarFechamento(id, {}).envio, accounts::EnvioFechamento::SemConexao);
}

// The local closing writes the register closed with the amounts whole, however large, and, for
// the upload, queues the closed row in the same transaction; an unknown register writes nothing.
TEST_F(CaixaTest, FechamentoLocalEFila) {
    abrirCaixa(false);
    const std::string filaAntes = valor("select count(*) from sincronizacao");
    pdv::startup::SincronizarEnvio = false;
    accounts::ValoresFechamento v;
    v.efetivo = accounts::kMaiorValorCaixa;  // 9.999.999.999,9999
    v.credito = 1'500'000;
    v.debito = 7'500;
    v.vale = 1;
    v.obs = "Conferido 'ok'";
    ASSERT_TRUE(accounts::GravarFechamentoLocal(hibrido_, v, true));
    EXPECT_TRUE(pdv::startup::SincronizarEnvio);
    EXPECT_EQ(valor("select status || '|' || saldo_fechamento || '|' || saldo_fechamentocredito || '|' || "
                    "saldo_fechamentodebito || '|' || saldo_fechamentovale || '|' || inf_caixa "
                    "from financeiro_caixa where hibrido_id = ?",
                    {hibrido_}),
              "F|9999999999.9999|150.0|0.75|0.0001|Conferido 'ok'");
    EXPECT_EQ(valor("select count(*) from sincronizacao"), std::to_string(std::stoi(filaAntes) + 1));
    json::Object entrada =
        json::parseObject(valor("select json from sincronizacao order by id desc limit 1"));
    json::Object caixa = entrada["caixa"].asObject();
    EXPECT_EQ(caixa["status"].asString(), "F");
    EXPECT_DOUBLE_EQ(caixa["saldo_fechamento"].asNumber(), 9999999999.9999);
    EXPECT_EQ(caixa["hibrido_id"].asInteger(), hibrido_);
    EXPECT_EQ(Sessao().CaixaAberto(false), -1);

    EXPECT_FALSE(accounts::GravarFechamentoLocal(hibrido_ + 100, v, true));
    EXPECT_EQ(valor("select count(*) from sincronizacao"), std::to_string(std::stoi(filaAntes) + 1));
}

// A closing is stored, and the register closed here, before it goes; its answer is resolved by
// asking the back office what it holds. A register it closed already (a closing sent before a
// stop reached it: "Caixa já fechado") closes here once; one it does not know opens here again;
// a refusal it cannot be asked about stays stored, the register closed here, until a resolution
// finds it closed there; one that cannot be reached closes here with its queue entry.
TEST_F(CaixaTest, FechamentoGuardadoEResolvidoPeloServidor) {
    auto status = [&] {
        return valor("select status from financeiro_caixa where hibrido_id = ?", {hibrido_});
    };
    auto guardados = [] { return accounts::fechamentos_pendentes::todos().size(); };
    accounts::ValoresFechamento v;
    v.efetivo = 800'000;
    v.obs = "contado";

    // Closed there by a sending whose answer a stop never let in.
    int64_t id = abrirCaixa();
    ASSERT_EQ(accounts::EnviarFechamento(id, v).envio, accounts::EnvioFechamento::Aceito);
    const std::string fila = valor("select count(*) from sincronizacao");
    accounts::ResultadoFechamento r = accounts::FecharCaixa(hibrido_, id, v);
    EXPECT_EQ(r.envio, accounts::EnvioFechamento::Aceito);
    EXPECT_TRUE(r.jaFechado);
    EXPECT_EQ(r.mensagem, "Caixa já fechado");
    ASSERT_TRUE(r.previa);
    EXPECT_DOUBLE_EQ((*r.previa)["saldo_fechamento"].asNumber(), 80);
    EXPECT_EQ(status(), "F");
    EXPECT_EQ(valor("select saldo_fechamento || '|' || inf_caixa from financeiro_caixa where hibrido_id = ?",
                    {hibrido_}),
              "80.0|contado");
    EXPECT_EQ(guardados(), 0u);
    EXPECT_EQ(valor("select count(*) from sincronizacao"), fila);
    EXPECT_EQ(registrado(id).fechamentos, 1);
    EXPECT_EQ(Sessao().CaixaAberto(false), -1);

    // Unknown there: open here again, nothing kept.
    abrirCaixa(false);
    pdv::test::loja::sql("update financeiro_caixa set id = 999 where hibrido_id = ?", {hibrido_});
    r = accounts::FecharCaixa(hibrido_, 999, v);
    EXPECT_EQ(r.envio, accounts::EnvioFechamento::Recusado);
    EXPECT_EQ(r.mensagem, "Caixa não localizado");
    EXPECT_EQ(status(), "A");
    EXPECT_EQ(guardados(), 0u);
    EXPECT_EQ(Sessao().CaixaAberto(false), hibrido_);
    pdv::test::loja::sql("update financeiro_caixa set status = 'F' where hibrido_id = ?", {hibrido_});

    // Refused, and the question gets no answer: kept, and no sale takes the register meanwhile.
    id = abrirCaixa();
    backoffice_.failNext(400, R"({"msg":"Caixa em uso"})", 1,
                         "/finance/cashier/" + std::to_string(id) + "/close");
    backoffice_.dropNext(1, "/finance/cashier/" + std::to_string(id) + "/preview");
    r = accounts::FecharCaixa(hibrido_, id, v);
    EXPECT_EQ(r.envio, accounts::EnvioFechamento::Pendente);
    EXPECT_EQ(status(), "F");
    EXPECT_EQ(Sessao().CaixaAberto(false), -1);
    ASSERT_EQ(guardados(), 1u);
    const accounts::fechamentos_pendentes::Fechamento guardado = accounts::fechamentos_pendentes::todos()[0];
    EXPECT_EQ(guardado.hibridoId, hibrido_);
    EXPECT_EQ(guardado.caixaId, id);
    EXPECT_EQ(guardado.statusAnterior, "A");
    EXPECT_EQ(guardado.valores.efetivo, v.efetivo);
    EXPECT_EQ(guardado.valores.obs, v.obs);
    // The next resolution sends it again; the back office takes it.
    EXPECT_EQ(accounts::ResolverFechamentosPendentes(), 1);
    EXPECT_EQ(guardados(), 0u);
    EXPECT_EQ(registrado(id).fechamentos, 1);
    EXPECT_EQ(valor("select saldo_fechamento || '|' || inf_caixa from financeiro_caixa where hibrido_id = ?",
                    {hibrido_}),
              "80.0|contado");

    // Not reached: closed here and queued.
    id = abrirCaixa();
    backoffice_.stop();
    r = accounts::FecharCaixa(hibrido_, id, v);
    EXPECT_EQ(r.envio, accounts::EnvioFechamento::SemConexao);
    EXPECT_TRUE(r.gravado);
    EXPECT_EQ(status(), "F");
    EXPECT_EQ(guardados(), 0u);
    json::Object entrada =
        json::parseObject(valor("select json from sincronizacao order by id desc limit 1"));
    EXPECT_EQ(entrada["caixa"].asObject()["hibrido_id"].asInteger(), hibrido_);
    EXPECT_EQ(entrada["caixa"].asObject()["status"].asString(), "F");
}

// Each stored closing is read on its own: rows that cannot be read (not JSON, not an object, an
// amount that is not a number or that money cannot hold) are logged and stay stored, and the
// closings around them are listed and resolved.
TEST_F(CaixaTest, UmFechamentoIlegivelNaoParaOsOutros) {
    const char* ilegiveis[] = {"não é json",
                               "[]",
                               "",
                               R"({"saldo_fechamento":{}})",
                               R"({"saldo_fechamento":"muito"})",
                               R"({"saldo_fechamento":1e300})"};
    guardarLinha(ilegiveis[0]);
    guardarLinha(ilegiveis[1]);
    const int64_t id = fechamentoGuardado();
    for (std::size_t i = 2; i < std::size(ilegiveis); ++i)
        guardarLinha(ilegiveis[i]);

    const auto guardados = accounts::fechamentos_pendentes::todos();
    ASSERT_EQ(guardados.size(), 1u);
    EXPECT_EQ(guardados[0].caixaId, id);
    EXPECT_EQ(accounts::ResolverFechamentosPendentes(), 1);
    EXPECT_EQ(registrado(id).fechamentos, 1);
    EXPECT_TRUE(accounts::fechamentos_pendentes::todos().empty());
    EXPECT_EQ(valor("select count(*) from fechamento_caixa_pendente"), std::to_string(std::size(ilegiveis)));
    const std::string log = home_.read("log.txt");
    for (const int64_t linha : accounts::fechamentos_pendentes::ids())
        EXPECT_NE(log.find("Fechamento de caixa pendente " + std::to_string(linha) + " ilegível"),
                  std::string::npos)
            << linha;
}

// Two resolutions at once, and a closing being sent beside a resolution: each closing is held by
// the one working on it, so the back office gets each close call once.
TEST_F(CaixaTest, DuasResolucoesAoMesmoTempoEnviamCadaFechamentoUmaVez) {
    const int64_t primeiro = fechamentoGuardado();
    const int64_t segundo = fechamentoGuardado();
    backoffice_.clearRequests();
    const std::string fecharPrimeiro = "/finance/cashier/" + std::to_string(primeiro) + "/close";
    const std::string fecharSegundo = "/finance/cashier/" + std::to_string(segundo) + "/close";

    // The resolution after login is in the first closing's call while this one runs.
    backoffice_.delayNext(std::chrono::milliseconds(1500), 1, fecharPrimeiro);
    startup::TrabalhoEmFundo aposLogin;
    aposLogin.Iniciar(
        [](const std::atomic<bool>* parar) { accounts::ResolverFechamentosPendentes({}, parar); });
    ASSERT_TRUE(pdv::test::waitUntil([&] { return !pedidos(fecharPrimeiro).empty(); }));
    EXPECT_EQ(accounts::ResolverFechamentosPendentes(), 1);
    EXPECT_TRUE(pdv::test::waitUntil([] { return accounts::fechamentos_pendentes::ids().empty(); }));
    aposLogin.Parar();
    EXPECT_EQ(pedidos(fecharPrimeiro).size(), 1u);
    EXPECT_EQ(pedidos(fecharSegundo).size(), 1u);

    // A closing being sent is held from before it is stored: a resolution meanwhile leaves it.
    const int64_t terceiro = abrirCaixa();
    const std::string fecharTerceiro = "/finance/cashier/" + std::to_string(terceiro) + "/close";
    backoffice_.delayNext(std::chrono::milliseconds(1500), 1, fecharTerceiro);
    std::thread fechando([&, hibrido = hibrido_] {
        accounts::FecharCaixa(hibrido, terceiro, {});
        pdv::startup::releaseThreadHandles();
    });
    EXPECT_TRUE(pdv::test::waitUntil([&] { return !pedidos(fecharTerceiro).empty(); }));
    EXPECT_EQ(accounts::ResolverFechamentosPendentes(), 0);
    fechando.join();
    EXPECT_EQ(pedidos(fecharTerceiro).size(), 1u);
    EXPECT_EQ(registrado(terceiro).fechamentos, 1);
}

// Expected against informed: equal at two places is "OK " (a difference below half a cent still
// names itself), otherwise what is missing (negative) or over.
TEST_F(CaixaTest, CompararValor) {
    struct Caso {
        int64_t esperado, informado;
        bool confere;
        std::string texto;
    };
    const std::vector<Caso> casos = {
        {1'000'000, 1'000'000, true, "OK "},
        {1'000'000, 950'000, false, "Falta " + dinheiro(-5)},
        {1'000'000, 1'050'000, false, "Sobra " + dinheiro(5)},
        {1'000'040, 1'000'000, true, "Falta " + dinheiro(-0.004)},
    };
    for (const Caso& c : casos) {
        const accounts::StatusComparacao s = accounts::CompararValor(c.esperado, c.informado);
        EXPECT_EQ(s.confere, c.confere) << c.texto;
        EXPECT_EQ(s.texto, c.texto);
    }
}

// The final remarks go as they were typed; a refusal says the back office's message.
TEST_F(CaixaTest, ConsideracoesFinais) {
    const int64_t id = abrirCaixa();
    const std::string caixa = std::to_string(id);
    ASSERT_TRUE(accounts::EnviarConsideracoes(id, "  faltou troco  "));
    EXPECT_EQ(corpo("/finance/cashier/" + caixa + "/note"), R"({"obs":"  faltou troco  "})");
    EXPECT_EQ(registrado(id).notas, std::vector<std::string>{"  faltou troco  "});
    EXPECT_FALSE(accounts::EnviarConsideracoes(77, "x"));
    EXPECT_EQ(textos(), std::vector<std::string>{"Caixa não localizado"});
    backoffice_.failNext(502, "fora do ar");
    EXPECT_FALSE(accounts::EnviarConsideracoes(id, "x"));
    EXPECT_EQ(textos().back(), "#003 Verifique sua conexão com internet: fora do ar");
}

}  // namespace
