// The terminal and the back office: registration, the token, the version check and self-update,
// the signed structure download and the first import, against the sample back office.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <filesystem>
#include <string>
#include <thread>

#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/http/http.h"
#include "platform/text/ascii.h"
#include "startup/backoffice/assinatura.h"
#include "startup/backoffice/backoffice.h"
#include "startup/backoffice/estrutura_login.h"
#include "startup/backoffice/model_login.h"
#include "startup/base/sync_flags.h"
#include "startup/database/estrutura.h"
#include "startup/database/quv_conexao.h"
#include "startup/database/tabelas_terminal.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "startup/sync/sincFirst.h"
#include "support/backoffice/client_conf.h"
#include "support/backoffice/recorded_requests.h"
#include "support/backoffice/sample_back_office.h"
#include "support/db_values.h"
#include "support/relogio.h"
#include "support/scripted_dialogs.h"
#include "support/temp_home.h"
#include "support/thread_exit_gate.h"
#include "support/thread_stack.h"
#include "support/wait.h"

using namespace pdv::startup;
namespace fs = std::filesystem;
using pdv::test::headerOf;

namespace {

class VinculoTest : public ::testing::Test {
  protected:
    void SetUp() override {
        backoffice_.start();
        escreverConf();
        Producao = true;
        DataModuleCreate();
        createSession();
        TConexao c;  // a new database gets its terminal table
    }
    void TearDown() override {
        seams::companyChooser.fill(nullptr);
        seams::updateWindow.fill(nullptr);
        seams::clock.fill(nullptr);
        releaseSession();
        Tdm::destroy();
        backoffice_.stop();
    }

    // extra: more lines of [backoffice].
    void escreverConf(const std::string& extra = {}) {
        home_.write("conf.ini", pdv::test::clientConf(backoffice_.baseUrl()) + "[backoffice]\n" + extra);
    }

    std::string valor(const std::string& sql) { return pdv::test::value(banco(), sql); }

    std::vector<pdv::test::RecordedRequest> pedidos(const std::string& prefixo) {
        return pdv::test::withPathStarting(backoffice_.requests(), prefixo);
    }

    // Registers the sample operator's terminal; returns its token.
    std::string registrar() {
        TClassLogin login;
        login.Apelido = "Caixa 1";
        login.Email = "operador@loja.exemplo";
        login.Senha = "1234";
        login.Registrar();
        return login.TokenRemoto;
    }

    std::vector<std::string> importar(const std::string& token, bool& sucesso) {
        std::vector<std::string> linhas;
        TSincFirst sinc(token, [&](const std::string& l) { linhas.push_back(l); });
        sinc.setPauses(false);
        sinc.BaixarCargaInicial();
        sucesso = sinc.Sucesso();
        return linhas;
    }

    pdv::test::TempHome home_;
    pdv::test::SampleBackOffice backoffice_;
    pdv::test::ScopedDialogs dialogs_;
};

TEST_F(VinculoTest, RegistroComUmaEmpresa) {
    const std::string token = registrar();
    ASSERT_FALSE(token.empty());
    EXPECT_TRUE(dialogs_->texts().empty());
    EXPECT_EQ(valor("select count(*) from quv_pdv"), "1");
    EXPECT_EQ(valor("select first_sinc || '|' || apelido || '|' || token_remoto from quv_pdv"),
              "true|Caixa 1|" + token);
    EXPECT_EQ(valor("select substr(token_local, 1, 1) || length(token_local) from quv_pdv"), "{38");
    auto terminal = backoffice_.state().terminal(token);
    ASSERT_TRUE(terminal);
    EXPECT_EQ(valor("select id from quv_pdv"), std::to_string(terminal->id));

    auto r = pedidos("/general/pdv/").at(0);
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.body, "{\"origem\":\"D\",\"apelido\":\"Caixa 1\"}\r\n");
    EXPECT_EQ(headerOf(r, "canal-token"), std::string(pdv::test::BackOfficeState::kDefaultChannelToken));

    TClassLogin login;
    EXPECT_TRUE(login.PrimeiraSincronizacao());
    EXPECT_EQ(login.TokenRemoto, token);
    login.ConcluirPrimeiraSincronizacao();
    EXPECT_FALSE(login.PrimeiraSincronizacao());
}

TEST_F(VinculoTest, RegistroComListaDeEmpresas) {
    std::vector<std::string> oferecidas;
    seams::companyChooser.fill([&](const std::vector<std::string>& linhas) {
        oferecidas = linhas;
        return linhas.at(1);
    });
    TClassLogin login;
    login.Apelido = "Balcão";
    login.Email = "gerente@loja.exemplo";
    login.Senha = "4321";
    login.Registrar();
    ASSERT_EQ(oferecidas.size(), 2u);
    EXPECT_EQ(oferecidas[0].substr(0, 7), "000001 ");
    EXPECT_EQ(oferecidas[1].substr(0, 7), "000002 ");
    EXPECT_NE(oferecidas[1].find('('), std::string::npos);
    auto registros = pedidos("/general/pdv/");
    ASSERT_EQ(registros.size(), 2u);
    EXPECT_EQ(headerOf(registros[0], "empresa-id"), "<ausente>");
    EXPECT_EQ(headerOf(registros[1], "empresa-id"), "2");
    EXPECT_EQ(registros[1].body, registros[0].body);
    EXPECT_EQ(backoffice_.state().terminal(login.TokenRemoto)->company, 2);
    EXPECT_EQ(valor("select count(*) from quv_pdv"), "1");

    // Nothing chosen: no terminal.
    DataModuleCreate();
    TConexao().ExecutaSQL("delete from quv_pdv", "t");
    seams::companyChooser.fill(
        [](const std::vector<std::string>&) { return std::string("Selecione uma Empresa"); });
    dialogs_->clear();
    login.Registrar();
    EXPECT_EQ(dialogs_->texts(), std::vector<std::string>{"Nenhuma Empresa Selecionada"});
    EXPECT_EQ(valor("select count(*) from quv_pdv"), "0");
}

// A registration that fails says what failed in words, with the back office's own message when
// it sends one, and writes no terminal.
TEST_F(VinculoTest, RegistroRecusadoDizPorque) {
    const std::string naoConcluido = "Registro do terminal não concluído: ";
    std::string senha = "1234";
    auto falha = [&](int status, const char* corpo) {
        return [this, status, corpo] { backoffice_.failNext(status, corpo, 1, "/general/pdv/"); };
    };
    struct Caso {
        const char* nome;
        std::function<void()> preparar;
        std::string texto;
    } casos[] = {
        {"senha errada", [&] { senha = "errada"; }, naoConcluido + "Usuário ou senha inválidos"},
        {"canal recusado", [&] { escreverConf("canal_token=00000000000000000000000000000000\n"); },
         naoConcluido + "Canal não autorizado"},
        {"erro sem msg", falha(500, R"({"erro":"interno"})"),
         naoConcluido + "o servidor respondeu com o status HTTP 500"},
        {"página de erro", falha(502, "<html>gateway</html>"),
         naoConcluido + "o servidor respondeu com o status HTTP 502"},
        {"msg em branco", falha(400, R"({"msg":"  "})"),
         naoConcluido + "o servidor respondeu com o status HTTP 400"},
        {"msg que não é texto", falha(400, R"({"msg":{"codigo":7}})"),
         naoConcluido + "o servidor respondeu com o status HTTP 400"},
        {"lista de empresas ilegível", falha(202, R"({"empresas":1})"),
         naoConcluido + "a lista de empresas do servidor não pôde ser lida"},
    };
    for (const auto& c : casos) {
        c.preparar();
        dialogs_->clear();
        TClassLogin login;
        login.Apelido = "x";
        login.Email = "operador@loja.exemplo";
        login.Senha = senha;
        login.Registrar();
        EXPECT_EQ(dialogs_->texts(), std::vector<std::string>{c.texto}) << c.nome;
        EXPECT_TRUE(login.TokenRemoto.empty()) << c.nome;
        EXPECT_EQ(valor("select count(*) from quv_pdv"), "0") << c.nome;
        senha = "1234";
        escreverConf();
    }

    // The second call, with the chosen company, refused.
    seams::companyChooser.fill([&](const std::vector<std::string>& linhas) {
        backoffice_.failNext(409, R"({"msg":"Limite de terminais atingido"})", 1, "/general/pdv/");
        return linhas.at(0);
    });
    dialogs_->clear();
    TClassLogin gerente;
    gerente.Apelido = "Balcão";
    gerente.Email = "gerente@loja.exemplo";
    gerente.Senha = "4321";
    gerente.Registrar();
    EXPECT_EQ(dialogs_->texts(), std::vector<std::string>{naoConcluido + "Limite de terminais atingido"});
    EXPECT_EQ(valor("select count(*) from quv_pdv"), "0");

    // No back office at all: the box names the address and the log that holds the details.
    const std::string url = backoffice_.baseUrl() + "general/pdv/";
    backoffice_.stop();
    dialogs_->clear();
    TClassLogin login;
    login.Apelido = "x";
    login.Email = "operador@loja.exemplo";
    login.Senha = "1234";
    login.Registrar();
    EXPECT_EQ(dialogs_->texts(), std::vector<std::string>{naoConcluido + "o servidor não respondeu (" + url +
                                                          "). Consulte o log (log.txt)"});
    EXPECT_NE(home_.read("log.txt").find("host " + url), std::string::npos);
    EXPECT_EQ(valor("select count(*) from quv_pdv"), "0");
}

// Only a token_pdv that is a non-blank text registers the terminal.
TEST_F(VinculoTest, RegistroSoComTokenDeTexto) {
    const std::vector<std::string> semToken{
        "Registro do terminal não concluído: o servidor não devolveu o token do terminal."};
    for (const char* resposta : {R"({"id":5})", R"({"token_pdv":{},"id":5})", R"({"token_pdv":[],"id":5})",
                                 R"({"token_pdv":0,"id":5})", R"({"token_pdv":false,"id":5})",
                                 R"({"token_pdv":null,"id":5})", R"({"token_pdv":"  ","id":5})"}) {
        backoffice_.failNext(200, resposta, 1, "/general/pdv/");
        dialogs_->clear();
        TClassLogin login;
        login.Apelido = "x";
        login.Email = "operador@loja.exemplo";
        login.Senha = "1234";
        login.Registrar();
        EXPECT_EQ(dialogs_->texts(), semToken) << resposta;
        EXPECT_TRUE(login.TokenRemoto.empty()) << resposta;
        EXPECT_EQ(valor("select count(*) from quv_pdv"), "0") << resposta;
    }
    backoffice_.failNext(200, R"({"token_pdv":"A1B2C3","id":5})", 1, "/general/pdv/");
    dialogs_->clear();
    TClassLogin login;
    login.Apelido = "x";
    login.Email = "operador@loja.exemplo";
    login.Senha = "1234";
    login.Registrar();
    EXPECT_TRUE(dialogs_->texts().empty());
    EXPECT_EQ(valor("select token_remoto || '|' || id from quv_pdv"), "A1B2C3|5");
}

TEST_F(VinculoTest, TokenRenovadoDepoisDeSeisHoras) {
    const std::string terminal = registrar();
    TSessao& s = Sessao();
    s.UsuarioEmail = "operador@loja.exemplo";
    s.UsuarioSenha = "1234";
    QDateTime agora = pdv::test::horaLoja(QDate(2026, 12, 14), QTime(8, 0));
    seams::clock.fill([&] { return agora; });

    const std::string primeiro = ObterToken();
    EXPECT_TRUE(backoffice_.state().bearerValid(primeiro));
    agora = agora.addSecs(6 * 3600);
    EXPECT_EQ(ObterToken(), primeiro);  // not yet older than 6 hours
    EXPECT_EQ(pedidos("/auth/token/").size(), 1u);
    agora = agora.addSecs(1);
    const std::string segundo = ObterToken();
    EXPECT_NE(segundo, primeiro);
    auto tokens = pedidos("/auth/token/");
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_EQ(tokens[0].headers.back().first, "canal-token");
    EXPECT_EQ(headerOf(tokens[0], "pdv-token"), terminal);

    // A failed renewal is tried again at the next call.
    agora = agora.addSecs(7 * 3600);
    backoffice_.failNext(503, R"({"msg":"fora"})", 1, "/auth/token/");
    EXPECT_EQ(ObterToken(), segundo);
    agora = agora.addMSecs(1);
    EXPECT_NE(ObterToken(), segundo);
    EXPECT_EQ(pedidos("/auth/token/").size(), 4u);
    EXPECT_EQ(home_.read("log.txt").find(segundo), std::string::npos);
}

// The terminal token goes out as the terminal's row holds it when it is used: after a refresh of
// quv_pdv brings a new one, the next renewal sends the new one, from whichever thread renews (the
// upload thread does).
TEST_F(VinculoTest, TokenDoTerminalLidoAoSerUsado) {
    const std::string antigo = registrar();
    TSessao& s = Sessao();
    s.UsuarioEmail = "operador@loja.exemplo";
    s.UsuarioSenha = "1234";
    QDateTime agora = pdv::test::horaLoja(QDate(2026, 12, 14), QTime(8, 0));
    seams::clock.fill([&] { return agora; });
    ASSERT_FALSE(ObterToken().empty());

    const std::string novo = backoffice_.state().addTerminal(1, "Caixa 1").token;
    pdv::test::execute(banco(), "update quv_pdv set token_remoto = ?", {novo});
    agora = agora.addSecs(6 * 3600 + 1);
    // The upload thread renews in the middle of its pass, with the data download held: reading
    // the token leaves the flag as the pass set it.
    SincronizarDados = false;
    std::string renovado;
    std::thread envio([&] { renovado = ObterToken(); });
    envio.join();
    EXPECT_FALSE(SincronizarDados);
    SincronizarDados = true;
    EXPECT_TRUE(backoffice_.state().bearerValid(renovado));
    const auto tokens = pedidos("/auth/token/");
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_EQ(headerOf(tokens[0], "pdv-token"), antigo);
    EXPECT_EQ(headerOf(tokens[1], "pdv-token"), novo);
    EXPECT_EQ(s.TokenRemoto(), novo);
}

TEST_F(VinculoTest, VersaoEAtualizacao) {
    home_.write("pdv", "programa antigo");
    std::string versao = "1.25.08.01";
    EXPECT_FALSE(VerificarVersao(versao));

    backoffice_.state().setAnnouncedVersion("1.26.01.01");
    EXPECT_FALSE(VerificarVersao(versao));  // no file to download: carries on
    EXPECT_EQ(versao, "1.25.08.01");
    EXPECT_EQ(home_.read("pdv"), "programa antigo");

    backoffice_.state().setUpdateFile("new_pdv", std::string(200000, 'n'));
    backoffice_.dropNext(1, "/atualizacao/");
    EXPECT_FALSE(VerificarVersao(versao));  // cut half-way
    EXPECT_EQ(home_.read("pdv"), "programa antigo");
    EXPECT_FALSE(fs::exists(home_ / "new_pdv"));

    int64_t visto = 0;
    seams::updateWindow.fill([&] {
        std::string erro;
        return BaixarAtualizacao([&](int64_t recebidos, int64_t) { visto = recebidos; }, erro);
    });
    EXPECT_TRUE(VerificarVersao(versao));
    EXPECT_EQ(versao, "1.26.01.01");
    EXPECT_EQ(home_.read("pdv"), std::string(200000, 'n'));
    EXPECT_EQ(home_.read("old_pdv"), "programa antigo");
    EXPECT_EQ(visto, 200000);
    EXPECT_TRUE((fs::status(home_ / "pdv").permissions() & fs::perms::owner_exec) != fs::perms::none);
    EXPECT_EQ(headerOf(pedidos("/general/pdv/app/version/").at(0), "app"), "pdv");
}

// A token that cannot be had is logged in words (never the reply itself), and only a non-blank
// text counts as a token.
TEST_F(VinculoTest, TokenQueFalhaFicaNoLogEmPalavras) {
    registrar();
    TSessao& s = Sessao();
    s.UsuarioEmail = "operador@loja.exemplo";
    s.UsuarioSenha = "1234";
    const std::string naoObtido = "ObterToken: token de acesso não obtido: ";
    const std::string semToken = naoObtido + "a resposta do servidor não trouxe o token";
    struct Caso {
        const char* resposta;
        int status;
        std::string linha;
    } casos[] = {
        {R"({"msg":"PDV não autorizado"})", 401, naoObtido + "PDV não autorizado"},
        {R"({"erro":"x"})", 503, naoObtido + "o servidor respondeu com o status HTTP 503"},
        {R"({"jwt_token":{}})", 200, semToken},
        {R"({"jwt_token":[]})", 200, semToken},
        {R"({"jwt_token":0})", 200, semToken},
        {R"({"jwt_token":false})", 200, semToken},
        {R"({"jwt_token":""})", 200, semToken},
    };
    for (const auto& c : casos) {
        backoffice_.failNext(c.status, c.resposta, 1, "/auth/token/");
        EXPECT_EQ(ObterToken(), "") << c.resposta;
        EXPECT_NE(home_.read("log.txt").find(c.linha), std::string::npos) << c.resposta;
    }
    const std::string url = backoffice_.baseUrl() + "auth/token/";
    backoffice_.stop();
    EXPECT_EQ(ObterToken(), "");
    EXPECT_NE(home_.read("log.txt").find(naoObtido + "o servidor não respondeu (" + url +
                                         "). Consulte o log (log.txt)"),
              std::string::npos);
}

// A version check that fails is logged in words and never starts an update; only a non-blank
// text is a version.
TEST_F(VinculoTest, VersaoQueFalhaNaoAtualiza) {
    int janelas = 0;
    seams::updateWindow.fill([&] {
        ++janelas;
        return true;
    });
    const std::string falhou = "Verificação de versão: ";
    const std::string semVersao = falhou + "a resposta do servidor não trouxe a versão";
    struct Caso {
        const char* resposta;
        int status;
        std::string linha;
    } casos[] = {
        {R"({"msg":"Em manutenção"})", 503, falhou + "Em manutenção"},
        {"<html>gateway</html>", 502, falhou + "o servidor respondeu com o status HTTP 502"},
        {R"({"msg":"ok"})", 200, semVersao},
        {R"({"versao":{}})", 200, semVersao},
        {R"({"versao":0})", 200, semVersao},
        {R"({"versao":" "})", 200, semVersao},
    };
    for (const auto& c : casos) {
        backoffice_.failNext(c.status, c.resposta, 1, "/general/pdv/app/version/");
        std::string versao = "1.25.08.01";
        EXPECT_FALSE(VerificarVersao(versao)) << c.resposta;
        EXPECT_EQ(versao, "1.25.08.01");
        EXPECT_NE(home_.read("log.txt").find(c.linha), std::string::npos) << c.resposta;
    }
    EXPECT_EQ(janelas, 0);
    EXPECT_TRUE(pedidos("/atualizacao/").empty());

    const std::string url = backoffice_.baseUrl() + "general/pdv/app/version/";
    backoffice_.stop();
    std::string versao = "1.25.08.01";
    EXPECT_FALSE(VerificarVersao(versao));
    EXPECT_NE(home_.read("log.txt").find(falhou + "o servidor não respondeu (" + url +
                                         "). Consulte o log (log.txt)"),
              std::string::npos);
}

TEST_F(VinculoTest, TDownFileBaixaSoQuandoFalta) {
    TDownFile f;
    f.Pasta = (home_ / "imagem").string();
    f.Link = backoffice_.baseUrl() + "files/leia-me.txt";
    f.Arquivo = "default.jpg";
    f.Baixar();
    EXPECT_TRUE(fs::exists(home_ / "imagem/default.jpg"));
    const auto antes = pedidos("/files/").size();
    f.Baixar();  // already there: no request
    EXPECT_EQ(pedidos("/files/").size(), antes);
    f.SomenteSeFaltar = false;
    f.Link = backoffice_.baseUrl() + "files/nao-existe.jpg";
    try {
        f.Baixar();
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Download falhou: HTTP 404 ao baixar " + f.Link);
    }
    f.Link = " ";
    try {
        f.Baixar();
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Link de download não informado para default.jpg");
    }
}

TEST_F(VinculoTest, Assinatura) {
    // RFC 4231 style check of the primitive, then the signature the back office accepts.
    const std::string mac = CalcularHmacSha256("The quick brown fox jumps over the lazy dog", "key");
    EXPECT_EQ(QByteArray::fromStdString(mac).toHex().toStdString(),
              "f7bc83f430538424b13298e6aa6fb143ef4d59a14946175997479dbc2d1a3cd8");
    const std::string a = AssinarTexto("2026-12-14 08:00");
    EXPECT_EQ(a.size(), 44u);
    EXPECT_EQ(AssinarTexto("2026-12-14 08:00"), a);
    EXPECT_NE(AssinarTexto("2026-12-14 08:01"), a);
    EXPECT_EQ(authDateNow().size(), 16u);

    ASSERT_TRUE(AtualizarEstrutura());
    EXPECT_TRUE(VerificarTabela("produtos"));
    auto r = pedidos("/general/pdv/table/full-ddl/").at(0);
    ASSERT_GE(r.headers.size(), 2u);
    EXPECT_EQ(r.headers[r.headers.size() - 2].first, "wb-signature");
    EXPECT_EQ(r.headers.back().first, "data-auth");

    escreverConf("chave_assinatura=00000000-0000-0000-0000-000000000000\n");
    EXPECT_FALSE(AtualizarEstrutura());
    EXPECT_EQ(dialogs_->texts(), std::vector<std::string>{"Assinatura inválida"});
    escreverConf();
    backoffice_.failNext(502, "<html>gateway</html>", 1, "/general/pdv/table/");
    EXPECT_FALSE(AtualizarEstrutura());
    EXPECT_EQ(dialogs_->texts().back(),
              "#001 Verifique sua conexão com internet: o servidor respondeu com o status HTTP 502");
}

TEST_F(VinculoTest, CargaInicialEOperadores) {
    const std::string token = registrar();
    TClassLogin login;
    ASSERT_TRUE(login.PrimeiraSincronizacao());
    ASSERT_TRUE(AtualizarEstrutura());
    bool sucesso = false;
    auto linhas = importar(login.TokenRemoto, sucesso);
    ASSERT_TRUE(sucesso) << ::testing::PrintToString(linhas);
    login.ConcluirPrimeiraSincronizacao();

    std::vector<std::string> esperadas{"Preparando Download...", "Gravando Download...",
                                       "Iniciando Limpeza do Banco de Dados...", "Limpeza finalizada...",
                                       "Criando Estrutura..."};
    ASSERT_GE(linhas.size(), esperadas.size() + 4);
    EXPECT_EQ(std::vector<std::string>(linhas.begin(), linhas.begin() + 5), esperadas);
    const std::size_t n = linhas.size();
    EXPECT_EQ(linhas[n - 4], "A Importação podera levar alguns minutos aguarde...");
    EXPECT_EQ(linhas[n - 3], "Dados Importado..");
    EXPECT_EQ(linhas[n - 2], "Confirmando Importação...");
    EXPECT_EQ(linhas[n - 1].rfind("Finalizando..  ", 0), 0u);
    EXPECT_EQ(linhas.back().size(), std::string("Finalizando..  dd/mm/yyyy hh:mm").size());

    EXPECT_EQ(valor("select count(*) from produtos"), "354");
    EXPECT_EQ(valor("select count(*) from quv_pdv"), "1");
    EXPECT_EQ(valor("select token_remoto from quv_pdv"), token);
    EXPECT_EQ(valor("select first_sinc from quv_pdv"), "false");
    EXPECT_TRUE(VerificarTabela("sincronizacao"));
    EXPECT_EQ(backoffice_.state().confirmations(), 1);
    EXPECT_FALSE(fs::exists(home_ / "script.db"));
    auto download = pedidos("/general/pdv/" + pdv::platform::text::toLowerAscii(token) + "/download-first/");
    EXPECT_EQ(download.size(), 1u);

    // Two more operators, copies of the sample one, whose e-mails have letters beyond ASCII.
    {
        pdv::platform::db::Query q(banco());
        for (const char* sql : {"create temp table copia as select * from usuarios where id = 1",
                                "update copia set id = 50, usuario = 'JOSÉ@LOJA.COM'",
                                "insert into usuarios select * from copia",
                                "update copia set id = 51, usuario = ' Ana.LÚCIA@loja.exemplo '",
                                "insert into usuarios select * from copia", "drop table copia"}) {
            q.clearSql();
            q.setSql(sql);
            q.execSql();
        }
    }
    struct Caso {
        const char* email;
        const char* senha;
        bool aceito;
        const char* mensagem;
        int64_t usuario = 1;
    } casos[] = {
        {"  Operador@Loja.Exemplo ", "1234", true, nullptr},
        {"JOSÉ@LOJA.COM", "1234", true, nullptr, 50},
        {" josé@loja.com", "1234", true, nullptr, 50},
        {"ana.lúcia@LOJA.EXEMPLO", "1234", true, nullptr, 51},
        {"ANA.LUCIA@loja.exemplo", "1234", false, "Usuario não encontrado"},
        {"operador@loja.exemplo", "1234 ", false, "Senha Invalida"},
        {"operador@loja.exemplo", "4321", false, "Senha Invalida"},
        {"inativo@loja.exemplo", "1234", false, "Usuario Inativo"},
        {"ninguem@loja.exemplo", "1234", false, "Usuario não encontrado"},
    };
    for (const auto& c : casos) {
        dialogs_->clear();
        TClassLogin l;
        l.Email = c.email;
        l.Senha = c.senha;
        EXPECT_EQ(l.ValidarUsuario(), c.aceito) << c.email;
        if (c.mensagem) {
            EXPECT_EQ(dialogs_->texts(), std::vector<std::string>{c.mensagem}) << c.email;
        } else {
            EXPECT_TRUE(dialogs_->texts().empty());
            EXPECT_EQ(Sessao().UsuarioId, c.usuario) << c.email;
            EXPECT_FALSE(Sessao().UsuarioNome.empty());
        }
    }
}

TEST_F(VinculoTest, CargaInicialQueFalhaNaoMexeNosDados) {
    const std::string token = registrar();
    ASSERT_TRUE(AtualizarEstrutura());
    bool sucesso = false;
    importar(token, sucesso);
    ASSERT_TRUE(sucesso);
    TConexao().ExecutaSQL("insert into sincronizacao (json) values ('{\"venda\":{}}')", "t");
    const std::string produtos = valor("select count(*) from produtos");

    struct Caso {
        const char* nome;
        std::function<void()> preparar;
        const char* linha;
        bool downloadFalhou;  // a failed download ends with its own line, no "Finalizando.."
    } casos[] = {
        {"204", [&] { backoffice_.state().firstImportNoContent(); }, "Falha: o servidor não enviou", true},
        {"falha de comando",
         [&] {
             backoffice_.state().firstImportScript(
                 "insert into produtos (id) values (999999);\ninsert into nada values (1);\n");
         },
         "Falha ao Importar Script", false},
        {"comando proibido",
         [&] {
             backoffice_.state().firstImportScript(
                 "insert into produtos (id) values (999999);\ndrop table usuarios;\n");
         },
         "Falha ao Importar Script", false},
        {"erro do servidor",
         [&] { backoffice_.failNext(409, R"({"msg":"carga em preparo"})", 1, "/general/pdv/"); },
         "Falha: carga em preparo", true},
        {"estrutura recusada",
         [&] {
             backoffice_.failNext(503, R"({"msg":"estrutura indisponível"})", 1,
                                  "/general/pdv/table/full-ddl");
         },
         "Erro Estrutura tabela:estrutura indisponível", false},
        {"texto sem gzip",
         [&] {
             backoffice_.failNext(
                 200, "insert into produtos (id) values (999999);\n", 1,
                 "/general/pdv/" + pdv::platform::text::toLowerAscii(token) + "/download-first");
         },
         "Falha: a resposta do servidor (", true},
    };
    for (const auto& c : casos) {
        c.preparar();
        const int confirmacoes = backoffice_.state().confirmations();
        auto linhas = importar(token, sucesso);
        EXPECT_FALSE(sucesso) << c.nome;
        bool achou = false;
        for (const auto& l : linhas)
            achou = achou || l.rfind(c.linha, 0) == 0;
        EXPECT_TRUE(achou) << c.nome << ": " << ::testing::PrintToString(linhas);
        ASSERT_FALSE(linhas.empty()) << c.nome;
        EXPECT_EQ(linhas.back().rfind(c.downloadFalhou ? c.linha : "Finalizando..  ", 0), 0u)
            << c.nome << ": " << ::testing::PrintToString(linhas);
        EXPECT_EQ(backoffice_.state().confirmations(), confirmacoes) << c.nome;
        EXPECT_EQ(valor("select count(*) from produtos"), produtos) << c.nome;
        EXPECT_EQ(valor("select count(*) from sincronizacao"), "1") << c.nome;
        EXPECT_EQ(valor("select count(*) from produtos where id = 999999"), "0") << c.nome;
        EXPECT_TRUE(VerificarTabela("usuarios")) << c.nome;
        backoffice_.state().firstImportFromShop();
    }
}

TEST_F(VinculoTest, CargaInicialCodificaOTokenNoCaminho) {
    // A token is outside text: it goes into the path as one encoded segment, in lower case.
    bool sucesso = false;
    auto linhas = importar("Ab/C d", sucesso);
    EXPECT_FALSE(sucesso);
    EXPECT_EQ(pedidos("/general/pdv/ab%2Fc%20d/download-first/").size(), 1u)
        << ::testing::PrintToString(linhas);
    EXPECT_TRUE(pedidos("/general/pdv/ab/").empty());
}

TEST_F(VinculoTest, LinhasDeProgressoChegamEmOrdemPelaFilaPrincipal) {
    int argc = 1;
    char nome[] = "vinculo_test";
    char* argv[] = {nome, nullptr};
    QCoreApplication app(argc, argv);
    const std::string token = registrar();
    ASSERT_TRUE(AtualizarEstrutura());
    std::vector<std::string> linhas;
    std::vector<bool> naPrincipal;
    TSincFirst sinc(token, [&](const std::string& l) {
        linhas.push_back(l);
        naPrincipal.push_back(QThread::currentThread() == app.thread());
    });
    sinc.setPauses(false);
    sinc.Iniciar();
    EXPECT_TRUE(pdv::test::waitUntil([&] { return sinc.Terminado(); }, std::chrono::seconds(60),
                                     [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 25); }));
    sinc.Aguardar();
    QCoreApplication::processEvents();
    EXPECT_TRUE(sinc.Sucesso());
    ASSERT_FALSE(linhas.empty());
    EXPECT_EQ(linhas.front(), "Preparando Download...");
    EXPECT_EQ(linhas.back().rfind("Finalizando..  ", 0), 0u);
    EXPECT_EQ(std::count(naPrincipal.begin(), naPrincipal.end(), false), 0);
}

TEST_F(VinculoTest, CargaInicialLiberaRedeEBancoAntesDeDizerTerminado) {
    const std::string token = registrar();
    ASSERT_TRUE(AtualizarEstrutura());
    pdv::test::ThreadExitGate portao;
    const int redes = pdv::platform::http::liveHandles();
    const int conexoes = pdv::platform::db::openConnections();
    // Without an event loop the lines are shown on the worker; the last one comes after every
    // request and every write, and from there the worker's exit clean-ups wait for the test.
    std::size_t pilha = 0;
    TSincFirst sinc(token, [&](const std::string& l) {
        if (l.rfind("Finalizando..  ", 0) == 0) {
            pilha = pdv::test::currentThreadStackSize();
            portao.arm();
        }
    });
    sinc.setPauses(false);
    sinc.Iniciar();
    ASSERT_TRUE(pdv::test::waitUntil([&] { return sinc.Terminado(); }, std::chrono::seconds(60)));
    EXPECT_EQ(pdv::platform::http::liveHandles(), redes);
    EXPECT_EQ(pdv::platform::db::openConnections(), conexoes);
    portao.open();
    sinc.Aguardar();
    EXPECT_TRUE(sinc.Sucesso());
    EXPECT_EQ(pilha, 4u * 1024u * 1024u);  // the first import runs on a 4 MB stack
}

}  // namespace
