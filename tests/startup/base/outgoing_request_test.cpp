// Outgoing requests: text from outside goes into a URL path as one segment, logged URLs hide
// tokens, and every kind of call (REST, pictures, report templates, the self-update) trusts the
// CA file named in conf.ini, and nothing else, when the back office has a private CA.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <iterator>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <httplib.h>

#include "platform/http/tls_fixture.h"
#include "platform/json/json.h"
#include "startup/backoffice/backoffice.h"
#include "startup/backoffice/model_request_http.h"
#include "startup/base/outgoing_request.h"
#include "startup/database/tabelas_terminal.h"
#include "startup/sync/image_download.h"
#include "support/escuta_local.h"
#include "support/raw_http.h"
#include "support/temp_home.h"

using namespace pdv::startup;
namespace fs = std::filesystem;
namespace json = pdv::platform::json;

namespace {

// ---- Path segments ---------------------------------------------------------------------------

struct SegmentCase {
    const char* text;
    const char* encoded;
};

const SegmentCase kHostileSegments[] = {
    {"a/b", "a%2Fb"},
    {"..", "%2E%2E"},
    {".", "%2E"},
    {"../../etc", "..%2F..%2Fetc"},
    {"%2F", "%252F"},
    {"dois espaços", "dois%20espa%C3%A7os"},
    {"12\r\nX-Injetado: 1", "12%0D%0AX-Injetado%3A%201"},
    {"p?q=1&r#s;t+u", "p%3Fq%3D1%26r%23s%3Bt%2Bu"},
    {"\\x\"<>", "%5Cx%22%3C%3E"},
    {"v1.2_a-b~C", "v1.2_a-b~C"},
};

TEST(encodePathSegment, HostileTextStaysOneSegment) {
    for (const auto& c : kHostileSegments)
        EXPECT_EQ(encodePathSegment(c.text), c.encoded) << c.text;
    EXPECT_EQ(encodePathSegment(std::string("a\0b", 3)), "a%00b");
    EXPECT_EQ(encodePathSegment(""), "");
}

// What reaches the server: the segment sits between its neighbours, nothing resolved or split.
TEST(encodePathSegment, ArrivesAsOneSegment) {
    std::vector<std::string> replies(std::size(kHostileSegments),
                                     "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}");
    pdv::test::RawHttpServer server(replies);
    pdv::test::TempHome home;
    for (const auto& c : kHostileSegments) {
        TRequisicao r;
        r.UrlBase = server.baseUrl();
        r.Metodo = "get";
        r.Recurso = "permission/" + encodePathSegment(c.text) + "/itens";
        ASSERT_TRUE(r.Executar()) << c.text;
    }
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), std::size(kHostileSegments));
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const std::string line = requests[i].substr(0, requests[i].find("\r\n"));
        EXPECT_EQ(line, std::string("GET /permission/") + kHostileSegments[i].encoded + "/itens HTTP/1.1");
    }
}

// ---- Logged URLs -----------------------------------------------------------------------------

TEST(maskUrlForLog, TokensKeepTheirFirstFourCharacters) {
    const struct {
        const char* url;
        const char* logged;
    } cases[] = {
        {"https://pdv.exemplo/general/pdv/0A1B2C3D4E5F60718293A4B5C6D7E8F9/upload/",
         "https://pdv.exemplo/general/pdv/0A1B****/upload/"},
        {"general/pdv/0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9/download-image/77",
         "general/pdv/0a1b****/download-image/77"},
        {"https://cdn.exemplo/img/7/foto.jpg?assinatura=Zm9vYmFyYmF6cXV4cXV1eA&w=200",
         "https://cdn.exemplo/img/7/foto.jpg?assinatura=Zm9v****&w=200"},
        {"https://loja:senha-secreta@arquivos.exemplo/logo.png",
         "https://loja:****@arquivos.exemplo/logo.png"},
        {"http://127.0.0.1:8080/files/leia-me.txt", "http://127.0.0.1:8080/files/leia-me.txt"},
        {"https://downloads.exemplo", "https://downloads.exemplo"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(maskUrlForLog(c.url), c.logged) << c.url;
}

// ---- Stopping -----------------------------------------------------------------------------------

TEST(StopRequestsOnFlag, RequestsBuiltUnderTheFlagObeyIt) {
    pdv::test::TempHome home;
    const std::string url = "http://127.0.0.1/x";
    EXPECT_FALSE(OutgoingRequest(CallKind::Rest, "get", url).build().progress);  // nothing to obey or tell

    std::atomic<bool> parar{false};
    std::vector<int64_t> vistos;
    pdv::platform::http::Request pedido;
    {
        StopRequestsOnFlag escopo(parar);
        pedido = OutgoingRequest(CallKind::FileDownload, "get", url)
                     .progress([&](int64_t recebidos, int64_t) { vistos.push_back(recebidos); })
                     .build();
    }
    // Past the scope the thread's requests obey nothing again.
    EXPECT_FALSE(OutgoingRequest(CallKind::Rest, "get", url).build().progress);

    ASSERT_TRUE(pedido.progress);
    EXPECT_TRUE(pedido.progress(10, 100));
    parar = true;
    // In flight when the flag rises: the transfer gets its grace before it is cut.
    EXPECT_TRUE(pedido.progress(20, 100));
    EXPECT_EQ(vistos, (std::vector<int64_t>{10, 20}));

    // Built once the flag is up: nothing goes out.
    StopRequestsOnFlag escopo(parar);
    const pdv::platform::http::Request depois = OutgoingRequest(CallKind::Rest, "get", url).build();
    ASSERT_TRUE(depois.progress);
    EXPECT_FALSE(depois.progress(0, 0));
}

TEST(StopRequestsOnFlag, AGraceOfNothingCutsAtTheFirstLook) {
    pdv::test::TempHome home;
    std::atomic<bool> parar{false};
    pdv::platform::http::Request pedido;
    {
        StopRequestsOnFlag escopo(parar, 0);
        pedido = OutgoingRequest(CallKind::Rest, "get", "http://127.0.0.1/x").build();
    }
    ASSERT_TRUE(pedido.progress);
    EXPECT_TRUE(pedido.progress(0, 0));
    parar = true;
    EXPECT_FALSE(pedido.progress(0, 0));
}

// ---- One wait shared by the calls of the set-up -----------------------------------------------

// Calls made one after the other, on other threads, under one shared wait obey one deadline:
// connecting takes no longer than what is left of it, a byte arriving on any call moves it on for
// all, and once it has passed a call in flight gives up and a new one sends nothing.
TEST(SharedIdleDeadline, CallsMadeOneAfterTheOtherShareOneDeadline) {
    pdv::test::TempHome home;
    const std::string url = "http://127.0.0.1/x";
    SharedIdleDeadline prazo(3000);
    pdv::platform::http::Request primeiro, segundo;
    {
        GiveUpWhenIdle limite(prazo);
        primeiro = OutgoingRequest(CallKind::FileDownload, "get", url).build();
    }
    std::thread outra([&] {
        GiveUpWhenIdle limite(prazo);
        segundo = OutgoingRequest(CallKind::Rest, "get", url).build();
    });
    outra.join();
    // Past the scope the thread's requests share nothing.
    EXPECT_FALSE(OutgoingRequest(CallKind::Rest, "get", url).build().progress);
    for (const pdv::platform::http::Request* r : {&primeiro, &segundo}) {
        EXPECT_GE(r->connectTimeoutMs, 1);
        EXPECT_LE(r->connectTimeoutMs, 3000);
        EXPECT_EQ(r->idleTimeoutMs, 3000);
        EXPECT_EQ(r->timeoutMs, 0);
        ASSERT_TRUE(r->progress);
        EXPECT_TRUE(r->progress(0, 0));
    }
    const SharedIdleDeadline::Clock::time_point antes = prazo.deadline();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_TRUE(primeiro.progress(512, 0));
    EXPECT_GT(prazo.deadline(), antes) << "what arrives on one call moves the wait on for all";
    EXPECT_TRUE(primeiro.progress(512, 0));

    // A wait that is over: the call in flight gives up, and one made now sends nothing.
    SharedIdleDeadline curto(20);
    pdv::platform::http::Request emCurso;
    {
        GiveUpWhenIdle limite(curto);
        emCurso = OutgoingRequest(CallKind::Rest, "get", url).build();
    }
    ASSERT_TRUE(emCurso.progress);
    while (!curto.passed())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(emCurso.progress(0, 0));
    GiveUpWhenIdle limite(curto);
    const pdv::platform::http::Request depois = OutgoingRequest(CallKind::FileDownload, "get", url).build();
    ASSERT_TRUE(depois.progress);
    EXPECT_FALSE(depois.progress(0, 0));
    EXPECT_EQ(depois.connectTimeoutMs, 1);
}

// ---- File downloads ------------------------------------------------------------------------------

// A file host on 127.0.0.1 whose files come slowly: /gotejando sends its 16 bytes one every 250 ms;
// /parado sends 2 of its 4 bytes, then nothing for 10 s, and closes.
class HostLento {
  public:
    HostLento() {
        server_.set_keep_alive_max_count(1);
        server_.Get("/gotejando", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(16, "application/octet-stream",
                                     [this](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                         if (!esperar(std::chrono::milliseconds(250))) return false;
                                         return sink.write(&"gotejou devagar!"[offset], 1);
                                     });
        });
        server_.Get("/parado", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(4, "application/octet-stream",
                                     [this](std::size_t, std::size_t, httplib::DataSink& sink) {
                                         if (!sink.write("pa", 2)) return false;
                                         esperar(std::chrono::seconds(10));
                                         return false;
                                     });
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = pdv::test::escutarEmFundo(server_, "the slow file host");
    }
    ~HostLento() {
        {
            std::lock_guard trava(mutex_);
            parar_ = true;
        }
        parou_.notify_all();
        server_.stop();
        thread_.join();
    }
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

  private:
    // Waits for the time given or until the server stops; false when it stopped.
    bool esperar(std::chrono::milliseconds tempo) {
        std::unique_lock trava(mutex_);
        return !parou_.wait_for(trava, tempo, [this] { return parar_; });
    }

    httplib::Server server_;
    std::mutex mutex_;
    std::condition_variable parou_;
    bool parar_ = false;
    int port_ = 0;
    std::thread thread_;
};

// A file download gets 15 s to connect and is cut only when it stalls. With its limits taken at a
// fifth (3 s: the stall is measured a second at a time, so a byte every 250 ms leaves it a wide
// margin on a loaded machine), a file that keeps arriving for longer than that comes whole, and
// one that stops sending is cut by the client (a time-out, 28) and leaves nothing behind.
TEST(FileDownload, IsCutOnlyWhenItStalls) {
    pdv::test::TempHome home;
    HostLento host;
    const auto pedido = [&](const std::string& rota) {
        pdv::platform::http::Request r =
            OutgoingRequest(CallKind::FileDownload, "get", host.baseUrl() + rota).build();
        EXPECT_EQ(r.connectTimeoutMs, 15000);
        for (long* limite : {&r.connectTimeoutMs, &r.timeoutMs, &r.idleTimeoutMs})
            *limite /= 5;
        return r;
    };
    const pdv::platform::http::Response inteiro =
        pdv::platform::http::download(pedido("gotejando"), home / "a");
    EXPECT_TRUE(inteiro.isSuccess()) << inteiro.error;
    EXPECT_EQ(home.read("a"), "gotejou devagar!");

    const pdv::platform::http::Response cortado = pdv::platform::http::download(pedido("parado"), home / "b");
    EXPECT_EQ(cortado.curlCode, 28) << "cut by the client for its stall, not closed by the host: "
                                    << cortado.error;
    EXPECT_FALSE(fs::exists(home / "b"));
}

// ---- A back office with a private CA ---------------------------------------------------------

constexpr const char* kTerminal = "0a1b2c3d4e5f60718293a4b5c6d7e8f9";
constexpr const char* kSecretPath = "Q2hhdmVEb0FycXVpdm9QcmVjaW9zbw";

class PrivateCaTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(home_ / "tls");
        server_ = std::make_unique<pdv::test::TlsServer>(home_ / "tls", &PrivateCaTest::rotas);
        DataModuleCreate();
    }
    void TearDown() override { Tdm::destroy(); }

    static void rotas(httplib::SSLServer& s) {
        // One request per connection, so the server stops at once.
        s.set_keep_alive_max_count(1);
        s.Get(R"(/general/pdv/[^/]+/download-image)",
              [](const httplib::Request& req, httplib::Response& res) {
                  const std::string base = "https://" + req.get_header_value("Host") + "/";
                  res.set_content(R"({"protocolo":"p1","registro":"1","resultado":{"produtos_imagem":[)"
                                  R"({"produto_id":"7","filename":"foto.jpg","status":"A","url":")" +
                                      base + R"(imagens/7/foto.jpg"}]}})",
                                  "application/json");
              });
        s.Put(R"(/general/pdv/[^/]+/confirm-download-image/p1)",
              [](const httplib::Request&, httplib::Response& res) {
                  res.set_content("{}", "application/json");
              });
        s.Get(R"(/imagens/.+)", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("JPEG-7", "image/jpeg");
        });
        s.Get(R"(/atualizacao/(.+))", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content("conteúdo de " + req.matches[1].str(), "application/octet-stream");
        });
    }

    void escreverConf(bool comCa) {
        const std::string url = server_->baseUrl();
        home_.write("conf.ini", "[backoffice]\napi_producao=" + url + "\npdv=" + url + "\narquivos=" + url +
                                    "\n" + (comCa ? "ca_arquivo=" + server_->caFile().string() + "\n" : ""));
    }

    std::unique_ptr<ImageDownloadPass> passe(std::vector<std::string>* relatos) {
        return std::make_unique<ImageDownloadPass>(
            kTerminal, "log_falha_sinc_Image",
            [relatos](const std::string& texto, const std::string&) { relatos->push_back(texto); },
            [](std::chrono::milliseconds) {});
    }

    pdv::test::TempHome home_;
    std::unique_ptr<pdv::test::TlsServer> server_;
};

TEST_F(PrivateCaTest, EveryKindOfCallTrustsTheConfiguredCa) {
    escreverConf(true);

    // The picture pass: the announcement and the confirmation (REST) and the picture itself.
    std::vector<std::string> relatos;
    EXPECT_TRUE(passe(&relatos)->BaixarImagens());
    EXPECT_EQ(home_.read("imagem/7/foto.jpg"), "JPEG-7");
    ASSERT_FALSE(relatos.empty());
    EXPECT_EQ(relatos.back().rfind("Sincronizado..", 0), 0u) << relatos.back();

    TDownFile modelo;
    modelo.Pasta = (home_ / "frx").string();
    modelo.Arquivo = "condicionalFull.fr3";
    modelo.Link = fileHostRoot() + "atualizacao/condicionalFull.fr3";
    modelo.SomenteSeFaltar = false;
    modelo.Baixar();
    EXPECT_EQ(home_.read("frx/condicionalFull.fr3"), "conteúdo de condicionalFull.fr3");

    home_.write("pdv", "programa antigo");
    std::string erro;
    EXPECT_TRUE(BaixarAtualizacao({}, erro)) << erro;
    EXPECT_EQ(home_.read("pdv"), "conteúdo de new_pdv");
}

TEST_F(PrivateCaTest, WithoutTheCaNothingIsTrustedAndLogsHideTokens) {
    escreverConf(false);

    std::vector<std::string> relatos;
    auto p = passe(&relatos);
    EXPECT_FALSE(p->BaixarImagens());
    ASSERT_FALSE(relatos.empty());
    EXPECT_EQ(relatos.back().rfind("Falha no Download", 0), 0u) << relatos.back();
    const std::string log = home_.read("log.txt");
    EXPECT_NE(log.find("/general/pdv/0A1B****/download-image"), std::string::npos) << log;
    EXPECT_EQ(log.find("0A1B2C3D4E5F"), std::string::npos) << log;

    // A picture whose address carries a secret: the failure is logged with it masked.
    json::Object foto;
    foto.put("produto_id", "7");
    foto.put("filename", "foto.jpg");
    foto.put("status", "A");
    foto.put("url", server_->baseUrl() + "imagens/" + kSecretPath + "/foto.jpg");
    EXPECT_FALSE(p->BaixarImagem(foto, "1/1"));
    EXPECT_FALSE(fs::exists(home_ / "imagem/7/foto.jpg"));
    const std::string falhas = home_.read("log_falha_sinc_Image.txt");
    EXPECT_NE(
        falhas.find("Falha HTTPMethod em " + server_->baseUrl() + "imagens/Q2hh****/foto.jpg (código 60: "),
        std::string::npos)
        << falhas;
    EXPECT_EQ(falhas.find(kSecretPath), std::string::npos) << falhas;

    TDownFile modelo;
    modelo.Pasta = (home_ / "frx").string();
    modelo.Arquivo = "condicionalFull.fr3";
    modelo.Link = fileHostRoot() + "atualizacao/condicionalFull.fr3";
    EXPECT_THROW(modelo.Baixar(), std::runtime_error);
    EXPECT_FALSE(fs::exists(home_ / "frx/condicionalFull.fr3"));

    home_.write("pdv", "programa antigo");
    std::string erro;
    EXPECT_FALSE(BaixarAtualizacao({}, erro));
    EXPECT_EQ(erro.rfind("Falha ao baixar " + server_->baseUrl() + "atualizacao/new_pdv: ", 0), 0u) << erro;
    EXPECT_EQ(home_.read("pdv"), "programa antigo");
}

}  // namespace
