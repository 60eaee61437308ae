// Supervisor authorisation: the operator's own rights, a supervisor's password or card against the
// sample shop's operators, the approval log, and the remote approval against the sample back
// office.
#include "startup/approval/controller_liberacao.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>

#include "platform/db/database.h"
#include "platform/http/http.h"
#include "startup/liberacao_ambiente.h"
#include "support/thread_stack.h"
#include "support/wait.h"

using namespace pdv::startup;
using pdv::test::PermissionAnswer;
namespace json = pdv::platform::json;

namespace {

// Fixture for the approval tests: a fresh a_ is built for each test and gives it SQL on the sample
// database, the recorded dialog boxes, the files of the home folder and the sample back office
// with its requests.
class LiberacaoTest : public ::testing::Test {
  protected:
    pdv::test::AmbienteLiberacao a_;

    // Solicitar with a window that notes what it was given and does what the test says.
    struct Janela {
        // How many times the approval window was opened; the tests expect one for each Solicitar
        // that gets past the kind check, and zero when the kind is refused.
        int vezes = 0;
        // The LiberadoLocal flag the request carried when the window opened, recorded before acao
        // runs, so it shows what the window was offered and not what acao changed.
        bool liberadoLocal = false;
        // Optional action taken inside the window, as the user would take it, such as pressing
        // Avancar; empty means the window closes without doing anything.
        std::function<void(tLiberacao&)> acao;
    };
    // The seam lambda captures j by reference, so j must outlive every Solicitar of the test; "j =
    // {}" between cases clears the counters and acao but keeps the same object the lambda points
    // at.
    void instalar(Janela& j) {
        seams::approvalWindow.fill([&j](tLiberacao& l) {
            ++j.vezes;
            j.liberadoLocal = l.LiberadoLocal;
            if (j.acao) j.acao(l);
        });
    }

    // Password credentials: the card text is left empty and porCartao keeps its default, so the
    // user name and password are checked.
    static Credenciais senha(const std::string& usuario, const std::string& senha) {
        Credenciais c;
        c.usuario = usuario;
        c.senha = senha;
        return c;
    }
    // Card credentials: porCartao is set and senha keeps its default; the case with a wrong
    // password shows that the password is not checked when a card is given.
    static Credenciais cartao(const std::string& texto) {
        Credenciais c;
        c.cartao = texto;
        c.porCartao = true;
        return c;
    }
};

// Kinds 7, 8 and 12 have neither a caption nor a flag; the captions keep their leading and
// trailing spaces exactly as compared here.
TEST_F(LiberacaoTest, KindsAndDetailLines) {
    struct Caso {
        uint8_t tipo;
        const char* descricao;
        const char* flag;
    };
    const Caso casos[] = {
        {0, "Ctrl + A ", "ctrl_a"},
        {3, "Desconto", "desconto"},
        {6, " Produto Sem Saldo", "produto_sem_saldo"},
        {7, "", ""},
        {8, "", ""},
        {9, " Dispensa de Juros e Multa", "dispensa_juros_multa"},
        {11, " Permitir Venda Sem Pré-Venda Iniciada", "venda_sem_pre_venda"},
        {12, "", ""},
    };
    for (const auto& c : casos) {
        // int(c.tipo) makes the failure message print the kind as a number; a uint8_t would be
        // printed as a character.
        EXPECT_EQ(tLiberacao::DescricaoTipo(c.tipo), c.descricao) << int(c.tipo);
        EXPECT_EQ(tLiberacao::FlagTipo(c.tipo), c.flag) << int(c.tipo);
    }

    // A default request targets the table "vendas" and does not prefer the card while conf.ini has
    // no [liberacao] tipo=cartao.
    tLiberacao l;
    EXPECT_EQ(l.Tabela, "vendas");
    EXPECT_FALSE(l.CartaoPreferido);
    // AdicionarParametro pads the name with dots to the width, counted in characters: "Tipo" (4)
    // at 15 gets 11 dots, "Forma Liberacao" (15) at 20 gets 5 and "Crédito" (7 characters, 8
    // bytes) at 10 gets 3. Detalhes receives the same pair as plain "name: value", after the shop
    // line and a blank line.
    l.AdicionarParametro("Tipo", "Limite", 15);
    l.AdicionarParametro("Forma Liberacao", "Automatica", 20);
    l.AdicionarParametro("Valor do crédito", "10,00", 15);  // longer than the width: no dots
    l.AdicionarParametro("Crédito", "5", 10);               // counted in characters, not bytes
    // AdicionarLinha adds an empty line to both Memo and Detalhes.
    l.AdicionarLinha();
    EXPECT_EQ(l.Memo, (std::vector<std::string>{"Tipo...........: Limite", "Forma Liberacao.....: Automatica",
                                                "Valor do crédito: 10,00", "Crédito...: 5", ""}));
    EXPECT_EQ(l.Detalhes, (std::vector<std::string>{"Loja: Loja Exemplo Centro", "", "Tipo: Limite",
                                                    "Forma Liberacao: Automatica", "Valor do crédito: 10,00",
                                                    "Crédito: 5", ""}));
    // rfind with position 0 only matches at the start, so this checks that TextoDetalhes joins the
    // lines with CRLF and begins with the shop line.
    EXPECT_EQ(l.TextoDetalhes().rfind("Loja: Loja Exemplo Centro\r\n\r\nTipo: Limite\r\n", 0), 0u);

    // A request constructed after this write prefers the card, while l, built before it, did not.
    a_.home.write("conf.ini", a_.home.read("conf.ini") + "[liberacao]\ntipo=cartao\n");
    tLiberacao porCartao;
    EXPECT_TRUE(porCartao.CartaoPreferido);
}

// A supervisor identified by user name and password or by card, for a credit-limit request.
TEST_F(LiberacaoTest, SupervisorByPasswordAndCard) {
    // caixas are the dialog texts expected in order; aprovador is the expected
    // usuario_liberacao_id of the log row, nullptr when no row should be written.
    struct Caso {
        const char* nome;
        Credenciais credenciais;
        bool autorizado;
        std::vector<std::string> caixas;
        const char* aprovador;
    };
    // The user name and the card text are trimmed before lookup; an empty password counts as a
    // wrong one; for a level without the right the box names the operator and the text ends after
    // the colon.
    const std::vector<Caso> casos = {
        {"supervisor e senha", senha("gerente@loja.exemplo", "4321"), true, {}, "3"},
        {"usuario com brancos", senha("  gerente@loja.exemplo ", "4321"), true, {}, "3"},
        {"senha errada", senha("gerente@loja.exemplo", "4322"), false, {"Senha Invalida"}, nullptr},
        {"senha vazia", senha("gerente@loja.exemplo", ""), false, {"Senha Invalida"}, nullptr},
        {"usuario desconhecido",
         senha("ninguem@loja.exemplo", "4321"),
         false,
         {"Usuario não localizado"},
         nullptr},
        {"usuario inativo", senha("inativo@loja.exemplo", "1234"), false, {"Usuario Inativo"}, nullptr},
        {"nivel sem o direito",
         senha("operador@loja.exemplo", "1234"),
         false,
         {"Ana Paula Ribeiro não possui nivel de permissão: "},
         nullptr},
        {"cartao do supervisor", cartao(" 987654321 "), true, {}, "3"},
        {"cartao sem senha pedida",
         [] {
             Credenciais c = cartao("987654321");
             c.senha = "errada";
             return c;
         }(),
         true,
         {},
         "3"},
        {"cartao desconhecido", cartao("123456"), false, {"Usuario não localizado"}, nullptr},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        // The log table and the dialogs are cleared for each case, so the row count and the boxes
        // belong to this case only.
        a_.sql("delete from log_hibrido");
        a_.dialogs->clear();
        tLiberacao l;
        l.Tipo = tLiberacao::LimiteCredito;
        l.VerificarPermissao(false, c.credenciais);
        EXPECT_EQ(l.Autorizado, c.autorizado);
        EXPECT_EQ(a_.dialogs->texts(), c.caixas);
        // A successful approval writes exactly one row to log_hibrido; a refused one writes none.
        EXPECT_EQ(a_.valor("select count(*) from log_hibrido"), c.autorizado ? "1" : "0");
        if (c.aprovador) {
            EXPECT_EQ(a_.valor("select usuario_liberacao_id from log_hibrido"), c.aprovador);
            const std::string forma =
                c.credenciais.porCartao ? "Através de cartão" : "Através de Usuario e Senha";
            // With no parameters added, a supervisor's approval leaves two empty lines and the
            // method line in Memo; the method text depends on porCartao.
            EXPECT_EQ(l.Memo, (std::vector<std::string>{"", "", "Forma Liberacao.....: " + forma}));
        }
    }
    // What was typed is never written to a log.
    const std::string log = a_.home.read("log.txt");
    for (const char* segredo : {"4321", "4322", "987654321", "errada"})
        EXPECT_EQ(log.find(segredo), std::string::npos) << segredo;
}

// The log row: requester 1 is the session operator, approver 3 is the card's supervisor, action
// "A", the kind's caption and its lowercase flag, with Referente and Hash copied.
TEST_F(LiberacaoTest, ApprovalLogRow) {
    tLiberacao l;
    l.Tipo = tLiberacao::Inadimplencia;
    l.Referente = "77";
    l.Hash = "a1b2";
    l.AdicionarParametro("Cliente", "Maria", 15);
    l.VerificarPermissao(false, cartao("987654321"));
    ASSERT_TRUE(l.Autorizado);
    EXPECT_EQ(
        a_.valor(
            "select usuario_requerente_id || '|' || usuario_liberacao_id || '|' || tabela || '|' || acao "
            "|| '|' || tipo_liberacao || '|' || referente || '|' || hash || '|' || flag from log_hibrido"),
        "1|3|vendas|A|Inadimplencia|77|a1b2|inadimplencia");
    // The text column is Memo joined with CRLF and ended by one: "Cliente" (7) padded to 15 gets 8
    // dots, then two empty lines, then the method line.
    EXPECT_EQ(a_.valor("select text from log_hibrido"),
              "Cliente........: Maria\r\n\r\n\r\nForma Liberacao.....: Através de cartão\r\n");

    // Kind 7 has no caption and no code; an empty hash is stored empty.
    a_.sql("delete from log_hibrido");
    tLiberacao duplo;
    duplo.Tipo = tLiberacao::LimiteEInadimplencia;
    duplo.VerificarPermissao(false, senha("gerente@loja.exemplo", "4321"));
    ASSERT_TRUE(duplo.Autorizado);
    // coalesce maps NULL to '', so "||" holds whether the columns are stored empty or NULL.
    EXPECT_EQ(a_.valor("select coalesce(tipo_liberacao, '') || '|' || coalesce(flag, '') || '|' || "
                       "coalesce(hash, '') from log_hibrido"),
              "||");

    // A log row that cannot be written takes the approval back.
    a_.sql("drop table log_hibrido");
    tLiberacao semLog;
    semLog.Tipo = tLiberacao::LimiteCredito;
    EXPECT_ANY_THROW(semLog.VerificarPermissao(false, senha("gerente@loja.exemplo", "4321")));
    EXPECT_FALSE(semLog.Autorizado);
}

// The operator's own rights decide whether the window offers "Avançar".
TEST_F(LiberacaoTest, OperatorsOwnRights) {
    // One window serves the whole test; each case resets j and the dialogs so its counts start at
    // zero.
    Janela j;
    instalar(j);
    struct Caso {
        const char* nome;
        const char* nivel;  // the operator's level
        uint8_t tipo;
        bool liberado;
        std::vector<std::string> caixas;
    };
    const std::vector<Caso> casos = {
        {"nivel 2 sem limite", "2", tLiberacao::LimiteCredito, false, {}},
        {"nivel 3 com limite", "3", tLiberacao::LimiteCredito, true, {}},
        {"desconto so no nivel 1", "3", tLiberacao::Desconto, false, {}},
        {"nivel 3 limite e atraso", "3", tLiberacao::LimiteEInadimplencia, true, {}},
        {"nivel 2 limite e atraso",
         "2",
         tLiberacao::LimiteEInadimplencia,
         false,
         {"Usuario não possui permissão para Limite excedido",
          "Usuario não possui permissão para Liberar Vendas com crediario em atraso"}},
        {"recurso negado ao nivel 2", "2", tLiberacao::CtrlA, false, {}},
        {"recurso permitido ao nivel 2", "2", tLiberacao::ItemRemovido, true, {}},
        {"custo negado ao nivel 2", "2", tLiberacao::VerCusto, false, {}},
        {"nivel 1 pode tudo", "1", tLiberacao::Desconto, true, {}},
        {"nivel inexistente", "9", tLiberacao::ProdutoSemSaldo, false, {"Nivel de permissão não localizado"}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        // The operator's level is changed in usuario_schema for usuario_id 1, the session
        // operator.
        a_.sql(std::string("update usuario_schema set nivel_id = ") + c.nivel + " where usuario_id = 1");
        a_.dialogs->clear();
        j = {};
        tLiberacao l;
        l.Tipo = c.tipo;
        // Solicitar opens the window once and never authorises by itself; liberadoLocal says
        // whether the operator's own level allows the kind, and the combined kind at level 2
        // reports each missing right in its own box.
        l.Solicitar();
        EXPECT_EQ(j.vezes, 1);
        EXPECT_EQ(j.liberadoLocal, c.liberado);
        EXPECT_FALSE(l.Autorizado);
        EXPECT_EQ(a_.dialogs->texts(), c.caixas);
    }

    // Level 2 has no rule for the cost view: the box names the route, the method and the level.
    a_.sql("update usuario_schema set nivel_id = 2 where usuario_id = 1");
    a_.dialogs->clear();
    a_.sql("delete from nivel_itens where tobrik_recurso_acao_id = 4");
    tLiberacao custo;
    custo.Tipo = tLiberacao::VerCusto;
    custo.Solicitar();
    EXPECT_EQ(a_.dialogs->texts(),
              std::vector<std::string>{"recurso não identificado\nHost: /sales/pdv/{p}/vercusto"
                                       "\nMetodo: get\nNivel: 2"});

    // With exigir_liberacao_senha on even a level-1 operator needs a supervisor.
    a_.sql("update usuario_schema set nivel_id = 1 where usuario_id = 1");
    // With the parameter on, the window opens without local approval even though level 1 allows
    // the discount.
    a_.sql("update parametros_venda set exigir_liberacao_senha = 'true'");
    j = {};
    tLiberacao exigida;
    exigida.Tipo = tLiberacao::Desconto;
    exigida.Solicitar();
    EXPECT_EQ(j.vezes, 1);
    EXPECT_FALSE(j.liberadoLocal);

    // A kind the program does not know is refused before any window.
    a_.dialogs->clear();
    j = {};
    tLiberacao desconhecida;
    // Kind 12 has no rule: a box is shown and the window never opens.
    desconhecida.Tipo = 12;
    desconhecida.Solicitar();
    EXPECT_EQ(j.vezes, 0);
    EXPECT_EQ(a_.dialogs->texts(), std::vector<std::string>{"Regra não identificada, contate suporte"});
}

// Avancar approves on the operator's own rights: the approver is operator 1 and the method line
// reads "Automatica".
TEST_F(LiberacaoTest, AvancarApprovesAndLogsTheOperator) {
    a_.sql("update usuario_schema set nivel_id = 1 where usuario_id = 1");
    Janela j;
    // Avancar is pressed from inside the window callback, while Solicitar is still running.
    j.acao = [](tLiberacao& l) { l.Avancar(); };
    instalar(j);
    tLiberacao l;
    l.Tipo = tLiberacao::Desconto;
    l.Referente = "5";
    l.Solicitar();
    EXPECT_TRUE(j.liberadoLocal);
    EXPECT_TRUE(l.Autorizado);
    EXPECT_EQ(a_.valor("select usuario_liberacao_id || '|' || flag || '|' || text from log_hibrido"),
              "1|desconto|Forma Liberacao.....: Automatica\r\n");

    // Not allowed by his own rights: "Avançar" approves nothing.
    a_.sql("update usuario_schema set nivel_id = 2 where usuario_id = 1");
    tLiberacao negado;
    negado.Tipo = tLiberacao::Desconto;
    negado.Solicitar();
    // At level 2 the discount is not allowed locally, so the same Avancar leaves Autorizado false
    // and the log still holds one row.
    EXPECT_FALSE(negado.Autorizado);
    EXPECT_EQ(a_.valor("select count(*) from log_hibrido"), "1");

    // A level-1 supervisor approves any kind, the discount and the resource kinds included.
    for (uint8_t tipo : {tLiberacao::Desconto, tLiberacao::CtrlA, tLiberacao::VerCusto}) {
        tLiberacao s;
        s.Tipo = tipo;
        // A supervisor's approval does not depend on the requesting operator's level, which is 2
        // at this point.
        s.VerificarPermissao(false, senha("gerente@loja.exemplo", "4321"));
        EXPECT_TRUE(s.Autorizado) << int(tipo);
    }
}

// ---- Remote approval

class RemotaTest : public LiberacaoTest {
  protected:
    // The round duration is static, so it outlives the test; each remote test sets it to 1 ms in
    // SetUp, which also undoes the 10 minutes set in AbortBeforeTheFirstPoll.
    void SetUp() override { TPermissaoWait::setRoundDuration(std::chrono::milliseconds(1)); }

    // Captions in the order they were set.
    std::vector<std::string> legendas_;
    std::size_t pilha_ = 0;  // the stack size of the thread that set the caption
    // Guards legendas_ and pilha_, since legenda is called on the wait's own thread.
    std::mutex legendasMutex_;

    TPermissaoWait::Eventos eventos() {
        TPermissaoWait::Eventos e;
        e.legenda = [this](const std::string& t) {
            // The stack size is measured before taking the lock and stored with the caption, so
            // pilha_ ends as the value of the last caption.
            const std::size_t pilha = pdv::test::currentThreadStackSize();
            std::lock_guard lock(legendasMutex_);
            legendas_.push_back(t);
            pilha_ = pilha;
        };
        return e;
    }
};

TEST_F(RemotaTest, ApprovedAfterPolls) {
    PermissionAnswer resposta;
    resposta.kind = PermissionAnswer::Kind::Approve;
    // The sample back office approves on the second poll after the first, so the third GET returns
    // the approval.
    resposta.afterPolls = 2;
    a_.mesa().setAnswer(resposta);

    tLiberacao l;
    l.Tipo = tLiberacao::LimiteCredito;
    l.Referente = "77";
    l.AdicionarParametro("Cliente", "Maria", 15);
    // Objeto travels in the POST body; on approval the approver's id is added to it.
    l.Objeto.put("venda", 77);
    TPermissaoWait espera(l, eventos());
    // Iniciar starts the wait on its own thread and Aguardar blocks until it ends; afterwards
    // Terminada is true and Esperando false.
    espera.Iniciar();
    espera.Aguardar();

    EXPECT_TRUE(espera.Terminada());
    EXPECT_FALSE(espera.Esperando());
    EXPECT_TRUE(l.Autorizado);
    EXPECT_EQ(l.Mensagem, "autorizado por Marcos Antônio Ferreira via aplicativo");
    EXPECT_EQ(l.Objeto.toJson(), R"({"venda":77,"usuario_liberacao_id":3})");
    EXPECT_EQ(l.Detalhes.back(), "Forma Liberacao: aplicativo");
    EXPECT_EQ(l.Memo.back(), "Forma Liberacao.....: aplicativo");
    // Remote approvals are recorded by the back office, not in the local log.
    EXPECT_EQ(a_.valor("select count(*) from log_hibrido"), "0");

    // Six rounds before the first poll, then one poll per round: the third poll answered.
    std::vector<std::string> esperadas;
    // Each round sets one caption counting up from 1 with two trailing spaces, eight in all for
    // this answer.
    for (int n = 1; n <= 8; ++n)
        esperadas.push_back("Aguardando Resposta (" + std::to_string(n) + "s)  ");
    EXPECT_EQ(legendas_, esperadas);
    EXPECT_EQ(pilha_, 4u * 1024u * 1024u);  // the wait runs on a 4 MB stack

    // Exactly one POST creates the request, with a Bearer token; the JSON body ends with CRLF and
    // carries Objeto as it was before approval, with status "pendente".
    auto posts = a_.pedidos("POST", "/auth/permission");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].path, "/auth/permission");
    EXPECT_EQ(pdv::test::headerOf(posts[0], "Authorization").substr(0, 7), "Bearer ");
    EXPECT_EQ(
        posts[0].body,
        R"({"empresa_id":1,"tabela":"vendas","requerente_id":1,"text":"Loja: Loja Exemplo Centro\r\n\r\n)"
        R"(Cliente: Maria\r\n","acao":"A","tipo_liberacao":"Limite Credito","status":"pendente",)"
        R"("schemaInfoID":"loja-exemplo","objeto":{"venda":77}})"
        "\r\n");
    // Each poll is a GET to the request's id; no PUT is sent, since an answered request is not
    // cancelled.
    auto polls = a_.pedidos("GET", "/auth/permission/");
    ASSERT_EQ(polls.size(), 3u);
    EXPECT_EQ(polls[0].path, "/auth/permission/" + espera.IdPermissao());
    EXPECT_TRUE(a_.pedidos("PUT", "/auth/permission").empty());
}

// A refusal sets the message "Negado por : " plus the approver's name after one poll, and Objeto
// gets nothing added.
TEST_F(RemotaTest, RefusedAndFailures) {
    {
        PermissionAnswer resposta;
        resposta.kind = PermissionAnswer::Kind::Refuse;
        resposta.approverName = "Joana";
        a_.mesa().setAnswer(resposta);
        tLiberacao l;
        TPermissaoWait espera(l, eventos());
        espera.Iniciar();
        espera.Aguardar();
        EXPECT_FALSE(l.Autorizado);
        EXPECT_EQ(l.Mensagem, "Negado por : Joana");
        EXPECT_EQ(a_.pedidos("GET", "/auth/permission/").size(), 1u);
        EXPECT_EQ(l.Objeto.toJson(), "{}");
    }
    // Clearing the recorded requests keeps the counts below to the later waits.
    a_.backoffice.clearRequests();
    {
        // The back office refuses the request: its message, no polling.
        a_.backoffice.failNext(422, R"({"msg":"Solicitação recusada pelo servidor"})", 1, "/auth/permission");
        tLiberacao l;
        TPermissaoWait espera(l, eventos());
        espera.Iniciar();
        espera.Aguardar();
        EXPECT_FALSE(l.Autorizado);
        EXPECT_EQ(l.Mensagem, "Solicitação recusada pelo servidor");
        EXPECT_TRUE(a_.pedidos("GET", "/auth/permission/").empty());
        EXPECT_EQ(espera.IdPermissao(), "");
    }
    {
        // A poll fails: that poll's message ends the wait.
        a_.mesa().setAnswer({});
        a_.backoffice.failNext(503, R"({"msg":"Servidor em manutenção"})", 1, "/auth/permission/");
        tLiberacao l;
        TPermissaoWait espera(l, eventos());
        espera.Iniciar();
        espera.Aguardar();
        EXPECT_FALSE(l.Autorizado);
        EXPECT_EQ(l.Mensagem, "Servidor em manutenção");
    }
    {
        // A refusal without a message: the failure text says what came back.
        a_.backoffice.failNext(502, "", 1, "/auth/permission");
        tLiberacao l;
        TPermissaoWait espera(l, eventos());
        espera.Iniciar();
        espera.Aguardar();
        EXPECT_EQ(l.Mensagem, "o servidor respondeu com o status HTTP 502");
    }
    {
        // No connection at all still says something.
        a_.backoffice.stop();
        tLiberacao l;
        TPermissaoWait espera(l, eventos());
        espera.Iniciar();
        espera.Aguardar();
        EXPECT_FALSE(l.Autorizado);
        EXPECT_FALSE(l.Mensagem.empty());
    }
}

// No answer is set, so the request stays pending and the wait keeps polling until the back office
// has seen five polls.
TEST_F(RemotaTest, PendingKeepsPollingUntilAborted) {
    tLiberacao l;
    TPermissaoWait espera(l, eventos());
    espera.Iniciar();
    ASSERT_TRUE(pdv::test::waitUntil([&] {
        auto r = a_.mesa().requests();
        return !r.empty() && r[0].polls >= 5;
    }));
    EXPECT_TRUE(espera.Esperando());
    espera.Abortar();
    espera.Aguardar();
    EXPECT_FALSE(l.Autorizado);
    // An aborted wait leaves the message empty and Autorizado false.
    EXPECT_EQ(l.Mensagem, "");

    auto r = a_.mesa().requests().at(0);
    EXPECT_EQ(r.status, "cancelado");
    EXPECT_EQ(r.cancelReason, "cancelamento via api");  // header values arrive trimmed
    // Aborting sends one PUT with status "cancelado" to the id's path, which ends with a slash.
    auto cancel = a_.pedidos("PUT", "/auth/permission/");
    ASSERT_EQ(cancel.size(), 1u);
    EXPECT_EQ(cancel[0].path, "/auth/permission/" + espera.IdPermissao() + "/");
    EXPECT_EQ(cancel[0].body, "{\"status\": \"cancelado\"}\r\n");
}

TEST_F(RemotaTest, AbortBeforeTheFirstPoll) {
    // Ten-minute rounds keep the first poll from being reached; waiting for IdPermissao shows the
    // POST has been answered.
    TPermissaoWait::setRoundDuration(std::chrono::minutes(10));
    tLiberacao l;
    TPermissaoWait espera(l, eventos());
    espera.Iniciar();
    ASSERT_TRUE(pdv::test::waitUntil([&] { return !espera.IdPermissao().empty(); }));
    espera.Abortar();  // ends the round at once
    espera.Aguardar();
    EXPECT_TRUE(a_.pedidos("GET", "/auth/permission/").empty());
    EXPECT_EQ(a_.pedidos("PUT", "/auth/permission/").size(), 1u);
    EXPECT_EQ(a_.mesa().requests().at(0).status, "cancelado");

    // Aborted while the request was still on its way: it is withdrawn once its id is known.
    a_.backoffice.clearRequests();
    // The POST is held for 300 ms so that Abortar runs before the id is known; the cancel is still
    // sent once the id arrives, and no poll is made.
    a_.backoffice.delayNext(std::chrono::milliseconds(300), 1, "/auth/permission");
    tLiberacao cedo;
    TPermissaoWait antes(cedo, eventos());
    antes.Iniciar();
    antes.Abortar();
    antes.Aguardar();
    EXPECT_EQ(a_.mesa().requests().back().status, "cancelado");
    EXPECT_TRUE(a_.pedidos("GET", "/auth/permission/").empty());
}

TEST_F(RemotaTest, ReleasesItsHandlesBeforeItSaysItEnded) {
    PermissionAnswer resposta;
    resposta.kind = PermissionAnswer::Kind::Refuse;
    resposta.approverName = "Joana";
    a_.mesa().setAnswer(resposta);
    // Baselines of live HTTP handles and open database connections before the wait starts.
    const int redes = pdv::platform::http::liveHandles();
    const int conexoes = pdv::platform::db::openConnections();
    int redesAoTerminar = -1;
    int conexoesAoTerminar = -1;
    TPermissaoWait::Eventos e = eventos();
    // Called on the wait's own thread, as it ends.
    e.terminou = [&] {
        redesAoTerminar = pdv::platform::http::liveHandles();
        conexoesAoTerminar = pdv::platform::db::openConnections();
    };
    tLiberacao l;
    TPermissaoWait espera(l, e);
    espera.Iniciar();
    espera.Aguardar();
    EXPECT_EQ(l.Mensagem, "Negado por : Joana");
    // At the moment terminou runs both counts are back at the baseline, so the wait closes its
    // handles and connections before it reports its end.
    EXPECT_EQ(redesAoTerminar, redes);
    EXPECT_EQ(conexoesAoTerminar, conexoes);
}

}  // namespace
