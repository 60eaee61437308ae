#include <gtest/gtest.h>

#include "platform/http/gzip.h"
#include "platform/table/table.h"
#include "startup/backoffice/backoffice.h"
#include "startup/backoffice/model_request_http.h"
#include "support/gzip.h"
#include "support/raw_http.h"
#include "support/scripted_dialogs.h"
#include "support/temp_home.h"

using namespace pdv::startup;
using pdv::test::RawHttpServer;

namespace {

std::string resposta(int status, const std::string& corpo, const std::string& extra = {}) {
    return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " + std::to_string(corpo.size()) +
           "\r\n" + extra + "Connection: close\r\n\r\n" + corpo;
}

class RequisicaoTest : public ::testing::Test {
  protected:
    void SetUp() override {
        home_.write(
            "conf.ini",
            "[backoffice]\napi_v1_desenvolvimento=http://dev.exemplo/\napi_producao=http://prod.exemplo\n");
    }
    pdv::test::TempHome home_;
};

TEST_F(RequisicaoTest, MontarUrl) {
    struct Caso {
        const char* base;
        const char* rota;
        const char* recurso;
        const char* segmento;
        const char* url;
    } casos[] = {
        {"", "", "auth/token", "", "http://dev.exemplo/auth/token"},
        {"  ", "sales/order", "", "", "http://dev.exemplo/sales/order/"},
        {"http://h/", "general/pdv", "", "", "http://h/general/pdv/"},
        {"http://h/", " sales/conditional ", "", "15", "http://h/sales/conditional/15/"},
        {"http://h/", "sales/order/pdv", "/item/7/cost", "", "http://h/sales/order/pdv//item/7/cost"},
        {"http://h/", "", "relationship/person", " ", "http://h/relationship/person"},
    };
    for (const auto& c : casos) {
        TRequisicao r;
        r.UrlBase = c.base;
        r.Rota = c.rota;
        r.Recurso = c.recurso;
        r.Segmento = c.segmento;
        EXPECT_EQ(r.MontarUrl(), c.url) << c.rota << c.recurso;
    }
    EXPECT_EQ(UrlApi(HostApi), "http://prod.exemplo/");
}

TEST_F(RequisicaoTest, CabecalhosNaOrdemFixaECorpo) {
    RawHttpServer servidor({resposta(200, R"({"ok":true})"), resposta(200, "{}")});
    TRequisicao r;
    r.UrlBase = servidor.baseUrl();
    r.Rota = "general/pdv";
    r.Metodo = "post";
    r.Token = " jwt123 ";
    r.Usuario = "operador@loja.exemplo";
    r.Senha = "1234";
    r.AdicionarHeader("canal-token", "abc");
    r.AdicionarHeader("empresa-id", "12\r\nX-Injetado: 1");
    r.Corpo = R"({"origem":"D","apelido":"Caixa 1"})";
    ASSERT_TRUE(r.Executar());
    EXPECT_TRUE(r.RespostaJson.boolean("ok"));

    const std::string bytes = servidor.requests().at(0);
    const std::string corpo = R"({"origem":"D","apelido":"Caixa 1"})"
                              "\r\n";
    const std::string esperado =
        "POST /general/pdv/ HTTP/1.1\r\n"
        "Host: 127.0.0.1:" +
        std::to_string(servidor.port()) +
        "\r\n"
        "Authorization: Bearer jwt123\r\n"
        "Accept: */*\r\n"
        "Content-Type: application/json\r\n"
        "Accept-Encoding: gzip\r\n"
        "Authorization: Basic b3BlcmFkb3JAbG9qYS5leGVtcGxvOjEyMzQ=\r\n"
        "canal-token: abc\r\n"
        "empresa-id: 12X-Injetado: 1\r\n"
        "Content-Length: " +
        std::to_string(corpo.size()) + "\r\n\r\n" + corpo;
    EXPECT_EQ(bytes, esperado);

    // Without a body the content type still goes, in its place; there is no Content-Length on a GET.
    TRequisicao g;
    g.UrlBase = servidor.baseUrl();
    g.Rota = "auth/token";
    g.Metodo = "get";
    ASSERT_TRUE(g.Executar());
    EXPECT_EQ(servidor.requests().at(1),
              "GET /auth/token/ HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(servidor.port()) +
                  "\r\nAccept: */*\r\nContent-Type: application/json\r\nAccept-Encoding: gzip\r\n\r\n");
}

TEST_F(RequisicaoTest, RespostasEFaixaDeSucesso) {
    const std::string array = R"([{"id":1,"nome":"a"},{"id":2,"nome":"b"}])";
    RawHttpServer servidor({
        resposta(204, ""),
        resposta(207, R"({"msg":"parcial"})"),
        resposta(208, R"({"msg":"x"})"),
        resposta(400, R"({"msg":"Cliente Invalido"})"),
        resposta(200, array),
        resposta(500, "<html>erro</html>"),
        resposta(200, R"({"quebrado":)"),
    });
    auto executar = [&] {
        TRequisicao r;
        r.UrlBase = servidor.baseUrl();
        r.Recurso = "x";
        r.Metodo = "get";
        bool ok = r.Executar(true);
        return std::make_pair(ok, std::move(r));
    };
    {
        auto [ok, r] = executar();
        EXPECT_TRUE(ok);
        EXPECT_EQ(r.Status, 204);
        EXPECT_EQ(r.RespostaJson.toJson(), R"({"json_error":""})");
    }
    {
        auto [ok, r] = executar();
        EXPECT_TRUE(ok);
        EXPECT_EQ(r.LerMensagem(), "parcial");
    }
    EXPECT_FALSE(executar().first);
    {
        auto [ok, r] = executar();
        EXPECT_FALSE(ok);
        EXPECT_EQ(r.Status, 400);
        EXPECT_EQ(r.LerMensagem(), "Cliente Invalido");
        pdv::test::ScopedDialogs dialogs;
        r.MostrarMensagem();
        EXPECT_EQ(dialogs->texts(), std::vector<std::string>{"Cliente Invalido"});
        EXPECT_EQ(dialogs->calls()[0].icon, pdv::platform::dialogs::Icon::Information);
    }
    {
        auto [ok, r] = executar();
        EXPECT_TRUE(ok);
        EXPECT_EQ(r.RespostaJson["json_error"].asString(), array);
        pdv::platform::table::Table t;
        t.addField("id", pdv::platform::table::FieldType::Integer);
        t.addField("nome", pdv::platform::table::FieldType::String);
        r.CarregarDataSet(t);
        EXPECT_EQ(t.recordCount(), 2);
    }
    {
        auto [ok, r] = executar();
        EXPECT_FALSE(ok);
        EXPECT_EQ(r.LerMensagem(), "<html>erro</html>");
    }
    {
        auto [ok, r] = executar();
        EXPECT_TRUE(ok);  // the status says success; the object just could not be read
        EXPECT_TRUE(r.RespostaJson.empty());
        EXPECT_NE(home_.read("log.txt").find("Parse JSON: "), std::string::npos);
    }
}

TEST_F(RequisicaoTest, Gzip) {
    const std::string texto = R"({"resultado":[{"id":7}],"msg":"ç/ã"})";
    RawHttpServer servidor({
        resposta(200, pdv::test::gzipOf(texto), "Content-Encoding: gzip\r\n"),
        resposta(200, pdv::test::gzipOf(texto)),  // forced
        resposta(200, "isto não é gzip", "Content-Encoding: gzip\r\n"),
        resposta(200, texto),                     // forced, but plain text
        resposta(204, ""),                        // forced, nothing to decode
        resposta(404, R"({"msg":"não achei"})"),  // forced: a failed reply keeps its text
        resposta(200, texto, "Content-Encoding: identity\r\n"),
    });
    auto executar = [&](bool forcar) {
        TRequisicao r;
        r.UrlBase = servidor.baseUrl();
        r.Recurso = "x";
        r.Metodo = "get";
        bool ok = r.Executar(true, forcar);
        return std::make_pair(ok, std::move(r));
    };
    for (bool forcar : {false, true}) {
        auto [ok, r] = executar(forcar);
        EXPECT_TRUE(ok);
        EXPECT_EQ(r.Resposta, texto);
        EXPECT_EQ(r.RespostaJson.str("msg"), "ç/ã");
    }
    // A body that does not decode, or is not gzip where gzip was asked for, is no answer.
    for (bool forcar : {false, true}) {
        auto [ok, r] = executar(forcar);
        EXPECT_FALSE(ok) << forcar;
        EXPECT_TRUE(r.Resposta.empty()) << forcar;
        EXPECT_NE(r.failureReason().find("não pôde ser lida"), std::string::npos) << r.failureReason();
    }
    const std::string log = home_.read("log.txt");
    EXPECT_NE(log.find("Error Request : resposta gzip inválida"), std::string::npos);
    EXPECT_NE(log.find("Error Request : a resposta do servidor não veio em gzip"), std::string::npos);
    {
        auto [ok, r] = executar(true);
        EXPECT_TRUE(ok);
        EXPECT_EQ(r.Status, 204);
    }
    {
        auto [ok, r] = executar(true);
        EXPECT_FALSE(ok);
        EXPECT_EQ(r.LerMensagem(), "não achei");
    }
    EXPECT_TRUE(executar(false).first);  // identity: taken as it is
}

TEST_F(RequisicaoTest, GzipQueCresceAlemDoLimiteNaMemoriaFalha) {
    const std::string grande(pdv::platform::http::kMaxGunzipInMemory + 1, ' ');
    const std::string limite(pdv::platform::http::kMaxGunzipInMemory, ' ');
    RawHttpServer servidor({
        resposta(200, pdv::test::gzipOf(grande), "Content-Encoding: gzip\r\n"),
        resposta(200, pdv::test::gzipOf(limite), "Content-Encoding: gzip\r\n"),
    });
    TRequisicao r;
    r.UrlBase = servidor.baseUrl();
    r.Recurso = "x";
    r.Metodo = "get";
    EXPECT_FALSE(r.Executar(false));
    EXPECT_TRUE(r.Resposta.empty());
    EXPECT_NE(home_.read("log.txt").find("Error Request : resposta descompactada maior que 64 MiB"),
              std::string::npos);
    EXPECT_NE(r.failureReason().find("Consulte o log"), std::string::npos) << r.failureReason();
    EXPECT_TRUE(r.Executar(false));
    EXPECT_EQ(r.Resposta.size(), limite.size());
}

TEST_F(RequisicaoTest, ServidorForaDoArGivesStatus500AndLogsWithoutTokens) {
    pdv::test::ClosedPort fechada;
    TRequisicao r;
    r.UrlBase = "http://127.0.0.1:" + std::to_string(fechada.port()) + "/";
    r.Rota = "general/pdv/0A1B2C3D4E5F60718293A4B5C6D7E8F9";
    r.Recurso = "upload";
    EXPECT_FALSE(r.Executar());
    EXPECT_EQ(r.Status, 500);
    EXPECT_TRUE(r.Resposta.empty());
    EXPECT_EQ(r.RespostaJson.toJson(), R"({"json_error":""})");
    const std::string log = home_.read("log.txt");
    EXPECT_NE(log.find("general/pdv/0A1B****/upload"), std::string::npos) << log;
    EXPECT_EQ(log.find("0A1B2C3D4E5F"), std::string::npos);
    EXPECT_NE(log.find("Error Request : "), std::string::npos);
    // With no reply the message box still says why.
    pdv::test::ScopedDialogs dialogs;
    r.MostrarMensagem();
    EXPECT_EQ(dialogs->texts(), std::vector<std::string>{r.failureReason()});
    EXPECT_FALSE(r.failureReason().empty());
}

TEST_F(RequisicaoTest, RespostaGrandeParaArquivo) {
    std::string script;
    for (int i = 0; i < 20000; ++i)
        script += "insert into t values (" + std::to_string(i) + ");\n";
    RawHttpServer servidor(
        {resposta(200, pdv::test::gzipOf(script)), resposta(404, R"({"msg":"terminal não encontrado"})")});
    TRequisicao r;
    r.UrlBase = servidor.baseUrl();
    r.Recurso = "download";
    r.Metodo = "get";
    int64_t visto = 0;
    ASSERT_TRUE(r.ExecuteToFile(home_ / "script.db", true, [&](int64_t agora, int64_t) { visto = agora; }));
    EXPECT_EQ(home_.read("script.db"), script);
    EXPECT_GT(visto, 0);
    EXPECT_EQ(
        std::filesystem::status(home_ / "script.db").permissions() & std::filesystem::perms::others_read,
        std::filesystem::perms::none);

    EXPECT_FALSE(r.ExecuteToFile(home_ / "script.db", true));
    EXPECT_EQ(r.Status, 404);
    EXPECT_EQ(r.LerMensagem(), "terminal não encontrado");
    EXPECT_EQ(home_.read("script.db"), script);  // a failed reply changes nothing
}

TEST_F(RequisicaoTest, RespostaParaArquivoQueNaoEhGzipOndeGzipFoiPedido) {
    RawHttpServer servidor({resposta(200, "insert into t values (1);\n"), resposta(204, "")});
    home_.write("script.db", "anterior");
    TRequisicao r;
    r.UrlBase = servidor.baseUrl();
    r.Recurso = "download";
    r.Metodo = "get";
    EXPECT_FALSE(r.ExecuteToFile(home_ / "script.db", true));
    EXPECT_EQ(r.Status, 200);
    EXPECT_TRUE(r.Resposta.empty());
    EXPECT_NE(r.failureReason().find("não pôde ser lida"), std::string::npos) << r.failureReason();
    EXPECT_EQ(home_.read("script.db"), "anterior");
    EXPECT_FALSE(std::filesystem::exists(home_ / "script.db.download"));
    EXPECT_NE(home_.read("log.txt").find("Error Request : a resposta do servidor não veio em gzip"),
              std::string::npos);
    // No body at all is no refusal: there is nothing to decode.
    EXPECT_TRUE(r.ExecuteToFile(home_ / "vazio.db", true));
    EXPECT_EQ(r.Status, 204);
}

}  // namespace

// One text for every failed call: the back office's own message wins over the operation's prefix,
// whether or not the caller read the reply as JSON; otherwise the prefix and the reply as it came,
// or why no reply came.
TEST_F(RequisicaoTest, TextoDeFalhaUnico) {
    const char* prefixo = "#003 Verifique sua conexão com internet: ";
    struct Caso {
        std::string resposta;
        bool lerJson;
        std::string texto;
    } casos[] = {
        {resposta(400, R"({"msg":"Cliente Invalido"})"), true, "Cliente Invalido"},
        {resposta(400, R"({"msg":"Cliente Invalido"})"), false, "Cliente Invalido"},
        {resposta(400, R"({"msg":"  "})"), true, std::string(prefixo) + R"({"msg":"  "})"},
        {resposta(500, "<html>erro</html>"), true, std::string(prefixo) + "<html>erro</html>"},
        {resposta(422, ""), true, std::string(prefixo) + "o servidor respondeu com o status HTTP 422"},
    };
    for (const Caso& c : casos) {
        RawHttpServer servidor({c.resposta});
        TRequisicao r;
        r.UrlBase = servidor.baseUrl();
        r.Recurso = "x";
        EXPECT_FALSE(r.Executar(c.lerJson));
        EXPECT_EQ(r.failureText(prefixo), c.texto) << c.resposta;
    }
    pdv::test::ClosedPort fechada;
    TRequisicao r;
    r.UrlBase = "http://127.0.0.1:" + std::to_string(fechada.port()) + "/";
    EXPECT_FALSE(r.Executar());
    EXPECT_EQ(r.failureText(prefixo), prefixo + r.failureReason());
    EXPECT_NE(r.failureReason().find("o servidor não respondeu"), std::string::npos) << r.failureReason();
}
