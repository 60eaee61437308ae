// The PIX charge's calls against the sample back office (the body, which statuses count, the
// refusal's box) and the Base64 picture of its QR code.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <stdexcept>

#include "platform/json/json.h"
#include "sale/closing/pix_cobranca.h"
#include "support/backoffice/pix_routes.h"
#include "support/backoffice/recorded_requests.h"
#include "support/shop/rascunho_de_teste.h"

namespace pdv::test {
namespace {

namespace json = platform::json;

constexpr const char* kGerar = "/webhook/fintech/pix-generate2";
constexpr const char* kQrCode = "/webhook/fintech/pix-qrcode2/";

class PixCobrancaTest : public VendaNoBackOfficeTest {
  protected:
    void SetUp() override {
        VendaNoBackOfficeTest::SetUp();
        // The company's names, as the main window loads them at its start.
        startup::Sessao().EmpresaId();
    }
    std::vector<RecordedRequest> pedidos(const std::string& rota) {
        return withPathStarting(backoffice_.requests(), rota);
    }
};

TEST_F(PixCobrancaTest, CobrancaLevaOCorpoNaOrdemComOToken) {
    json::Object r = sale::GerarCobrancaPix("Compra", 123, 50);
    EXPECT_EQ(r.toJson(), R"({"id":1})");
    const auto feitos = pedidos(kGerar);
    ASSERT_EQ(feitos.size(), 1u);
    EXPECT_EQ(feitos[0].method, "POST");
    EXPECT_EQ(json::parseObject(feitos[0].body).toJson(),
              R"({"valor":50,"expira":300,"conta_digital_id":1,"pdv_id":7,"origem":"Compra",)"
              R"("origem_id":123,"texto_pix":"Loja Exemplo Compra : 123"})");
    EXPECT_EQ(headerOf(feitos[0], "Authorization").rfind("Bearer ", 0), 0u);
    EXPECT_TRUE(dialogs_->texts().empty());
}

// Only 200 and 201 are a charge; any other reply shows its "msg", else its raw text.
TEST_F(PixCobrancaTest, SoDuzentosEDuzentosEUmCriamACobranca) {
    struct Caso {
        int status;
        bool falhaComMsg;  // the reply is {"msg"} instead of the route's own {"id"}
        std::string id;
        std::string caixa;
    };
    const Caso casos[] = {
        {200, false, "1", ""},
        {201, false, "2", ""},
        {202, false, "", R"(#002 Verifique sua conexão com internet: {"id":3})"},
        {400, true, "", "Conta digital não habilitada"},
        {500, true, "", "Conta digital não habilitada"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.status);
        dialogs_->clear();
        if (c.falhaComMsg)
            backoffice_.failNext(c.status, R"({"msg":"Conta digital não habilitada"})", 1, kGerar);
        else
            backoffice_.state().setPixGenerateStatus(c.status);
        json::Object r = sale::GerarCobrancaPix("Compra", 123, 50);
        if (c.id.empty()) {
            EXPECT_TRUE(r.empty());
            EXPECT_EQ(dialogs_->texts(), std::vector<std::string>{c.caixa});
        } else {
            EXPECT_EQ(r["id"].asString(), c.id);
            EXPECT_TRUE(dialogs_->texts().empty());
        }
    }
}

// No reply: the box says so, and why none came.
TEST_F(PixCobrancaTest, SemServidorACaixaDizConexao) {
    backoffice_.stop();
    EXPECT_TRUE(sale::GerarCobrancaPix("Compra", 1, 10).empty());
    ASSERT_EQ(dialogs_->texts().size(), 1u);
    const std::string texto = dialogs_->texts()[0];
    EXPECT_EQ(texto.rfind("#002 Verifique sua conexão com internet: ", 0), 0u) << texto;
    EXPECT_NE(texto.find("Consulte o log (log.txt)"), std::string::npos) << texto;
}

TEST_F(PixCobrancaTest, QrCodeChegaDepoisDasConsultasSemCodigo) {
    backoffice_.state().setPixPollsWithoutCode(1);
    ASSERT_EQ(sale::GerarCobrancaPix("Compra", 123, 50)["id"].asInteger(), 1);

    json::Object primeira = sale::ConsultarQrCodePix(1);
    EXPECT_EQ(primeira.toJson(), R"({"error":false,"code":null})");
    json::Object segunda = sale::ConsultarQrCodePix(1);
    EXPECT_FALSE(segunda["error"].asBoolean());
    const std::string imagem = segunda["code"].asObject()["imagemQrcode"].asString();
    EXPECT_EQ(imagem.rfind("data:image/png;base64,", 0), 0u);
    EXPECT_EQ(sale::CarregarImagemBase64(imagem),
              QImage::fromData(QByteArray::fromStdString(qrCodePng(pixPayload(1, 50)))));
    const auto feitos = pedidos(kQrCode);
    ASSERT_EQ(feitos.size(), 2u);
    EXPECT_EQ(feitos[1].path, "/webhook/fintech/pix-qrcode2/1/");
    EXPECT_EQ(feitos[1].method, "GET");
    EXPECT_TRUE(dialogs_->texts().empty());

    // A refusal: its box, and "error" true.
    json::Object recusada = sale::ConsultarQrCodePix(99);
    EXPECT_EQ(recusada.toJson(), R"({"error":true})");
    EXPECT_EQ(dialogs_->texts(), std::vector<std::string>{"Cobrança não encontrada"});
}

TEST(CarregarImagemBase64, PrefixoOpcionalEFalhaSemQueda) {
    const QByteArray png = QByteArray::fromStdString(qrCodePng(pixPayload(7, 12.5)));
    const std::string base64 = png.toBase64().toStdString();
    const QImage esperada = QImage::fromData(png);
    ASSERT_FALSE(esperada.isNull());
    EXPECT_EQ(sale::CarregarImagemBase64(base64), esperada);
    EXPECT_EQ(sale::CarregarImagemBase64("data:image/png;base64," + base64), esperada);
    // Only up to the first ",": a second one is part of the text.
    EXPECT_THROW(sale::CarregarImagemBase64("a,b," + base64), std::runtime_error);
    for (const std::string texto :
         {"", "não é base64!", "aGVsbG8gbXVuZG8=", "data:image/png;base64,aGVsbG8="})
        EXPECT_THROW(sale::CarregarImagemBase64(texto), std::runtime_error) << texto;
}

// Only PNG and JPEG are read, each with its format named: an SVG (whose reader would draw in the
// local files it names), a GIF or a BMP is refused with the reason, whatever the prefix says.
TEST(CarregarImagemBase64, SoPngOuJpeg) {
    QImage quadrado(21, 21, QImage::Format_RGB32);
    quadrado.fill(Qt::black);
    auto codificada = [&](const char* formato) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        quadrado.save(&buffer, formato);
        return bytes;
    };
    for (const char* formato : {"PNG", "JPEG"}) {
        ASSERT_FALSE(codificada(formato).isEmpty()) << formato;
        const QImage lida = sale::CarregarImagemBase64(codificada(formato).toBase64().toStdString());
        EXPECT_EQ(lida.size(), quadrado.size()) << formato;
    }

    const std::string svg =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
        "width=\"21\" height=\"21\"><image width=\"21\" height=\"21\" "
        "xlink:href=\"file:///nonexistent/pdv-teste.png\"/><rect width=\"21\" height=\"21\"/></svg>";
    ASSERT_FALSE(QImage::fromData(QByteArray::fromStdString(svg)).isNull()) << "the SVG reader is there";
    // A GIF of one pixel (Qt reads GIF but does not write it).
    const QByteArray gif(
        "GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!\xf9\x04\x01\x00"
        "\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;",
        43);
    ASSERT_FALSE(QImage::fromData(gif).isNull()) << "the GIF reader is there";
    const std::vector<QByteArray> recusadas = {QByteArray::fromStdString(svg), gif, codificada("BMP")};
    for (const QByteArray& bytes : recusadas) {
        ASSERT_FALSE(bytes.isEmpty());
        for (const std::string prefixo : {"", "data:image/png;base64,"}) {
            try {
                sale::CarregarImagemBase64(prefixo + bytes.toBase64().toStdString());
                ADD_FAILURE() << "read: " << bytes.left(12).toStdString();
            } catch (const std::runtime_error& e) {
                EXPECT_NE(std::string(e.what()).find("só PNG ou JPEG"), std::string::npos) << e.what();
            }
        }
    }
    // A PNG signature on bytes that are no PNG: not read as anything else.
    const QByteArray falso = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray::fromStdString(svg);
    EXPECT_THROW(sale::CarregarImagemBase64(falso.toBase64().toStdString()), std::runtime_error);
}

}  // namespace
}  // namespace pdv::test
