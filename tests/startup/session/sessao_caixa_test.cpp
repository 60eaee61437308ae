// The operator's cash register: which one is open and whose, opening one with its upload-queue
// entry, and the register windows reached through the session.
#include <gtest/gtest.h>

#include <regex>
#include <tuple>

#include "platform/db/query.h"
#include "platform/dialogs/dialogs.h"
#include "platform/json/json.h"
#include "startup/base/sync_flags.h"
#include "startup/loja_importada.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "startup/sync/data_download.h"
#include "startup/sync/sendJsonApi.h"
#include "startup/sync/sync_thread.h"

using namespace pdv::startup;
using pdv::test::LojaImportada;
using Abort = pdv::platform::dialogs::SilentAbort;
using Icon = pdv::platform::dialogs::Icon;
namespace json = pdv::platform::json;

namespace {

// Each test runs against the imported sample shop held in loja_, with its operator logged in.
// TearDown empties both window seams because a test's callback captures that test's locals by
// reference and must not be called once they are gone.
class SessaoCaixaTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(loja_.ok);
        // SincronizarEnvio is the global upload flag that AbrirCaixa raises after queuing, so
        // lowering it first lets a test tell whether its own call raised it.
        SincronizarEnvio = false;
    }
    void TearDown() override {
        seams::cashClosingWindow.fill({});
        seams::cashInOutWindow.fill({});
    }
    // Opens a register for the logged operator with the typed balance.
    void abrir(const char* saldo) {
        // The scripted dialogs answer the next input prompt with this text, and AbrirCaixa takes
        // it as the opening balance; a comma decimal such as "150,75" ends up stored as 150.75.
        loja_.dialogs->type(std::string(saldo));
        Sessao().AbrirCaixa();
    }
    // Returns the dialog calls recorded so far, in the order they were shown, so it is called
    // again after each action to see the new ones.
    std::vector<pdv::test::DialogCall> chamadas() { return loja_.dialogs->calls(); }

    LojaImportada loja_;
};

// With no register row, both forms of CaixaAberto give -1 and CaixaOperador gives "0"; the four
// calls together show exactly one dialog, an error saying no register is open.
TEST_F(SessaoCaixaTest, SemCaixaAberto) {
    TSessao& s = Sessao();
    EXPECT_EQ(s.CaixaAberto(false), -1);
    EXPECT_EQ(s.CaixaAberto(true), -1);
    EXPECT_EQ(s.CaixaOperador(), "0");
    EXPECT_TRUE(s.ValidarCaixaOperador());
    EXPECT_FALSE(s.PossuiCaixaAberto());
    ASSERT_EQ(chamadas().size(), 1u);
    EXPECT_EQ(chamadas()[0].text, "Não possui caixa Aberto !!!!");
    EXPECT_EQ(chamadas()[0].icon, Icon::Error);
    // A closed register does not count.
    LojaImportada::executar(
        "insert into financeiro_caixa (id, operador_id, status) values (5, 1, 'F '), (6, 3, ' F')");
    // Two closed rows, their status padded on either side and one of them for the logged operator
    // 1, still leave the lookup at -1.
    EXPECT_EQ(s.CaixaAberto(false), -1);
}

TEST_F(SessaoCaixaTest, AbrirCaixaGravaORegistroESuaEntradaNaFila) {
    // The sample shop may already hold queue rows, so the count is taken first and the test checks
    // for exactly one more.
    const std::string antes = LojaImportada::valor("select count(*) from sincronizacao");
    abrir("150,75");
    ASSERT_EQ(chamadas().size(), 1u);
    EXPECT_EQ(chamadas()[0].kind, pdv::test::DialogCall::Kind::Input);
    EXPECT_EQ(chamadas()[0].title, "Varnel Sistemas ");
    EXPECT_EQ(chamadas()[0].text, "Informe Saldo Abertura");
    EXPECT_TRUE(SincronizarEnvio);

    const std::string chave = LojaImportada::valor("select max(hibrido_id) from financeiro_caixa");
    // One concatenated row checks the amount 150.75, operator 1, the terminal's own pdv_id,
    // company 1, status A, and, by the trailing 1, that the back-office id is still null.
    EXPECT_EQ(
        LojaImportada::valor("select saldo_abertura || '|' || operador_id || '|' || pdv_id || '|' || "
                             "empresa_id || '|' || status || '|' || (id is null) from financeiro_caixa"),
        "150.75|1|" + LojaImportada::valor("select id from quv_pdv") + "|1|A|1");
    // The opening time is stored as UTC text in ISO-8601 form with milliseconds and a trailing Z.
    EXPECT_TRUE(std::regex_match(LojaImportada::valor("select data_abertura from financeiro_caixa"),
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)")));

    EXPECT_EQ(LojaImportada::valor("select count(*) from sincronizacao"),
              std::to_string(std::stoi(antes) + 1));
    // The newest queue row holds a JSON object whose single member, "caixa", carries the register
    // row.
    json::Object entrada =
        json::parse(LojaImportada::valor("select json from sincronizacao order by id desc limit 1"))
            .asObject();
    ASSERT_EQ(entrada.size(), 1u);
    EXPECT_EQ(entrada.name(0), "caixa");
    json::Object& caixa = entrada.obj("caixa");
    EXPECT_EQ(caixa.integer("hibrido_id"), std::stoll(chave));
    // The amount goes out as a JSON number, not as the typed text.
    EXPECT_EQ(caixa["saldo_abertura"].asNumber(), 150.75);
    EXPECT_TRUE(caixa["saldo_abertura"].isNumber());
    EXPECT_EQ(caixa.str("status"), "A");
    EXPECT_EQ(caixa.integer("operador_id"), 1);
    EXPECT_TRUE(caixa["pdv_id"].isInteger());
    EXPECT_EQ(caixa.str("data_abertura"), LojaImportada::valor("select data_abertura from financeiro_caixa"));
    EXPECT_TRUE(caixa.contains("saldo_fechamento"));  // one member per column

    TSessao& s = Sessao();
    // CaixaAberto(false) answers with the local key and CaixaAberto(true) with the back-office id,
    // 0 while that id is null; CaixaOperador gives the back-office id as text, "0" until one
    // exists.
    EXPECT_EQ(s.CaixaAberto(false), std::stoll(chave));
    EXPECT_EQ(s.CaixaAberto(true), 0);  // not yet known to the back office
    EXPECT_EQ(s.CaixaOperador(), "0");
    EXPECT_TRUE(s.PossuiCaixaAberto());
    // Stands for the back office having numbered the register: from here both the id form and
    // CaixaOperador report 4321.
    LojaImportada::executar("update financeiro_caixa set id = 4321");
    EXPECT_EQ(s.CaixaAberto(true), 4321);
    EXPECT_EQ(s.CaixaOperador(), "4321");
}

// Each case lists the answers typed in order, std::nullopt being a cancelled prompt. Traced: "abc"
// is refused, then "12,5" is stored as 12.5; "1.234,56" reads the dot as a thousands separator and
// gives 1234.56; an empty answer is taken as 0; "R$ 10" is refused and the following cancel writes
// nothing.
TEST_F(SessaoCaixaTest, SaldoQueNaoEhNumeroEhPedidoDeNovo) {
    struct Caso {
        std::vector<std::optional<std::string>> digitados;
        const char* gravado;  // nullptr: nothing written
    } casos[] = {
        {{"abc", "12,5"}, "12.5"},
        // Exponents and other number forms are no amounts.
        {{" 1e5 ", "1E2", "-5", "inf", "nan", "0x10", "150.75"}, "150.75"},
        {{"1.234,56"}, "1234.56"},
        {{""}, "0"},
        {{"R$ 10", std::nullopt}, nullptr},
        {{std::nullopt}, nullptr},
    };
    for (const auto& c : casos) {
        // Every case starts from an empty register table and queue, no scripted answers and the
        // flag down, so each case's counts are its own.
        LojaImportada::executar("delete from financeiro_caixa");
        LojaImportada::executar("delete from sincronizacao");
        loja_.dialogs->clear();
        SincronizarEnvio = false;
        for (const auto& d : c.digitados)
            loja_.dialogs->type(d);
        Sessao().AbrirCaixa();
        std::size_t pedidos = 0, avisos = 0;
        for (const auto& chamada : chamadas()) {
            if (chamada.kind == pdv::test::DialogCall::Kind::Input) ++pedidos;
            if (chamada.icon == Icon::Warning) ++avisos;
        }
        // One prompt per answer, because each refused answer prompts again.
        EXPECT_EQ(pedidos, c.digitados.size()) << c.digitados.size();
        // Every answer but the last is refused with a warning; a cancel brings none, so the case
        // holding only a cancel yields 0 warnings.
        EXPECT_EQ(avisos, c.digitados.size() - 1);
        if (c.gravado) {
            EXPECT_EQ(LojaImportada::valor("select saldo_abertura from financeiro_caixa"), c.gravado);
            EXPECT_EQ(LojaImportada::valor("select count(*) from sincronizacao"), "1");
            EXPECT_TRUE(SincronizarEnvio);
        } else {
            // Cancelled: nothing written and the upload flag stays down.
            EXPECT_EQ(LojaImportada::valor("select count(*) from financeiro_caixa"), "0");
            EXPECT_EQ(LojaImportada::valor("select count(*) from sincronizacao"), "0");
            EXPECT_FALSE(SincronizarEnvio);
        }
    }
}

TEST_F(SessaoCaixaTest, FalhaAoGravarDesfazTudoEDeixaABandeira) {
    // With the queue table renamed away, queuing fails after the register row was written.
    LojaImportada::executar("alter table sincronizacao rename to sincronizacao_fora");
    // The database error leaves AbrirCaixa and takes the register row with it, so the row and its
    // queue entry are written together or not at all.
    EXPECT_THROW(abrir("10,00"), pdv::platform::db::Error);
    EXPECT_FALSE(SincronizarEnvio);                                                 // nothing was queued
    EXPECT_EQ(LojaImportada::valor("select count(*) from financeiro_caixa"), "0");  // rolled back
    // With the table back, the same opening succeeds, so the failure left nothing behind that
    // blocks a later one.
    LojaImportada::executar("alter table sincronizacao_fora rename to sincronizacao");
    abrir("10,00");
    EXPECT_EQ(LojaImportada::valor("select count(*) from financeiro_caixa"), "1");
}

// The sample operator opens a register, then the manager logs in on the same terminal.
TEST_F(SessaoCaixaTest, CaixaDeOutroOperador) {
    abrir("50");
    ASSERT_TRUE(loja_.entrar("gerente@loja.exemplo", "4321"));
    loja_.dialogs->clear();
    TSessao& s = Sessao();
    const std::string mensagem = "Ja Existe um Caixa aberto para usuario:operador@loja.exemplo";
    // Each of these five calls shows the same message naming the owner of the open register and
    // then ends with SilentAbort, five messages in all.
    EXPECT_THROW(s.CaixaAberto(false), Abort);
    EXPECT_THROW(s.CaixaAberto(true), Abort);
    EXPECT_THROW(s.ValidarCaixaOperador(), Abort);  // the sample terminal is a checkout
    EXPECT_THROW(s.PossuiCaixaAberto(), Abort);
    EXPECT_THROW(s.SangriaCaixa(), Abort);
    EXPECT_EQ(loja_.dialogs->texts(), std::vector<std::string>(5, mensagem));
    EXPECT_EQ(s.CaixaOperador(), "0");  // the manager has no register of his own

    // A counter terminal does not look at the registers at all.
    LojaImportada::executar("update quv_pdv set active_checkout = 'false'");
    // The session caches the checkout flag, so the cache is cleared for the changed column to be
    // seen.
    s.LimparCache();
    // With the register table gone any query on it would fail, so the true result shows that a
    // counter terminal validates without reading registers.
    LojaImportada::executar("alter table financeiro_caixa rename to financeiro_caixa_fora");
    EXPECT_TRUE(s.ValidarCaixaOperador());
    LojaImportada::executar("alter table financeiro_caixa_fora rename to financeiro_caixa");
}

TEST_F(SessaoCaixaTest, SuprimentoESangria) {
    std::vector<std::tuple<std::string, std::string, std::string>> abertas;
    // The callback records the kind, the back-office id and the title of each window asked for.
    seams::cashInOutWindow.fill([&](const std::string& tipo, const std::string& id,
                                    const std::string& titulo) { abertas.emplace_back(tipo, id, titulo); });
    abrir("100");
    loja_.dialogs->clear();
    TSessao& s = Sessao();

    // Not yet synchronised with the back office: the window does not open.
    s.SuprimentoCaixa();
    // While the register has no back-office id, both calls show the same warning instead of a
    // window.
    s.SangriaCaixa();
    EXPECT_TRUE(abertas.empty());
    EXPECT_EQ(loja_.dialogs->texts(),
              std::vector<std::string>(2, "Caixa Não sincronizado com servidor tente mais tarde..."));
    EXPECT_EQ(chamadas()[0].icon, Icon::Warning);

    // Once the register has back-office id 77, both windows open with that id as text, each with
    // its own kind and title.
    LojaImportada::executar("update financeiro_caixa set id = 77");
    s.SuprimentoCaixa();
    s.SangriaCaixa();
    using T = std::tuple<std::string, std::string, std::string>;
    EXPECT_EQ(abertas, (std::vector<T>{{"supply", "77", "Suprimento de Caixa"},
                                       {"sangria", "77", "Sangria de Caixa"}}));

    // Without the window the operator is told so.
    seams::cashInOutWindow.fill({});
    loja_.dialogs->clear();
    s.SuprimentoCaixa();
    s.SangriaCaixa();
    EXPECT_EQ(loja_.dialogs->texts(),
              (std::vector<std::string>{"Suprimento de Caixa não disponível nesta versão",
                                        "Sangria de Caixa não disponível nesta versão"}));
}

// The register's way through the back office: the opening goes up with the upload queue, the back
// office gives the register its id, and the next data refresh brings that id to the local row, so
// supply and withdrawal open for it.
TEST_F(SessaoCaixaTest, CaixaEnviadoRecebeOIdDoBackofficeNaAtualizacaoSeguinte) {
    std::vector<std::string> janelas;
    seams::cashInOutWindow.fill(
        [&](const std::string&, const std::string& id, const std::string&) { janelas.push_back(id); });
    const std::string token = LojaImportada::valor("select token_remoto from quv_pdv");
    // The operator the token request names; the terminal is the imported one of quv_pdv.
    Sessao().UsuarioEmail = "operador@loja.exemplo";
    Sessao().UsuarioSenha = "1234";
    // One round trip: the queue is uploaded with pause scale 0, the scale goes back to 1, and the
    // download pass runs with a sleep hook that does nothing and no pause between structures. The
    // upload object is scoped so it is destroyed before the download starts.
    auto sincronizar = [&] {
        setPauseScale(0);
        {
            TSendJsonApi envio(token, {});
            envio.EnviarFila();
            EXPECT_EQ(envio.Status(), SyncStatusNormal) << envio.Mensagem();
        }
        setPauseScale(1);
        DataDownloadPass passe(token, {}, [](std::chrono::milliseconds) {});
        passe.setStructurePause(std::chrono::milliseconds(0));
        EXPECT_TRUE(passe.BaixarAtualizacao());
    };

    abrir("100");
    const std::string chave = LojaImportada::valor("select hibrido_id from financeiro_caixa");
    EXPECT_EQ(Sessao().CaixaAberto(true), 0);
    sincronizar();
    // An empty queue shows the opening was accepted and taken off it.
    EXPECT_EQ(LojaImportada::valor("select count(*) from sincronizacao"), "0");
    const int64_t id = Sessao().CaixaAberto(true);
    EXPECT_GT(id, 0);
    // The back-office id differs from the local key while the local key stays the same, so the
    // refresh updated the existing row instead of adding one.
    EXPECT_NE(id, std::stoll(chave));
    EXPECT_EQ(Sessao().CaixaAberto(false), std::stoll(chave));  // the same local row
    // After the refresh the amount comes back from the back office as a real, hence the text
    // 100.0.
    EXPECT_EQ(LojaImportada::valor("select saldo_abertura || status from financeiro_caixa"), "100.0A");
    loja_.dialogs->clear();
    // The supply window now opens with no warning, for the back-office id.
    Sessao().SuprimentoCaixa();
    EXPECT_TRUE(loja_.dialogs->texts().empty());
    EXPECT_EQ(janelas, std::vector<std::string>{std::to_string(id)});

    // Another register of the operator, once the first is gone, gets an id of its own.
    LojaImportada::executar("delete from financeiro_caixa");
    abrir("20");
    sincronizar();
    // The back office numbers the second register above the first.
    EXPECT_GT(Sessao().CaixaAberto(true), id);
}

TEST_F(SessaoCaixaTest, FechamentoPelaJanela) {
    int aberta = 0;
    // Without a closing window, FecharCaixa only tells the operator it is not available.
    Sessao().FecharCaixa();
    EXPECT_EQ(loja_.dialogs->texts(),
              std::vector<std::string>{"Fechamento de Caixa não disponível nesta versão"});
    seams::cashClosingWindow.fill([&] { ++aberta; });
    // With the window filled, FecharCaixa calls it once, though this test has no register open.
    Sessao().FecharCaixa();
    EXPECT_EQ(aberta, 1);
}

}  // namespace
