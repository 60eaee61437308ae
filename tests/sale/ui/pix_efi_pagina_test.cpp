// The "Pix(Efi Bank)" page against the sample back office, headless: a charge whose QR code comes
// after some polls, one whose code never comes, a refused value or charge, a failed poll, and the
// page destroyed while a poll is out.
#include <QApplication>
#include <QThread>
#include <QtTest>

#include <memory>
#include <mutex>

#include "platform/json/json.h"
#include "platform/ui/qt_dialogs.h"
#include "sale/closing/pix_cobranca.h"
#include "sale/ui/frame_pagamento.h"
#include "sale/ui/pix_efi_pagina.h"
#include "startup/terminal_da_sessao.h"
#include "support/backoffice/client_conf.h"
#include "support/backoffice/pix_routes.h"
#include "support/backoffice/recorded_requests.h"
#include "terminal_venda.h"

using namespace pdv;
using sale::TPixEfiPagina;

namespace {

constexpr const char* kGerar = "/webhook/fintech/pix-generate2";
constexpr const char* kQrCode = "/webhook/fintech/pix-qrcode2/";

// Records, beside each box, whether it was shown on the main thread.
class DialogosComThread : public test::ScriptedDialogs {
  public:
    void message(platform::dialogs::Icon icon, const std::string& title, const std::string& text) override {
        {
            std::lock_guard lock(m_);
            naPrincipal_.push_back(QThread::currentThread() == qApp->thread());
        }
        ScriptedDialogs::message(icon, title, text);
    }
    std::vector<bool> naPrincipal() const {
        std::lock_guard lock(m_);
        return naPrincipal_;
    }

  private:
    mutable std::mutex m_;
    std::vector<bool> naPrincipal_;
};

// A terminal of the sample shop whose back office is running, and the page over a methods list;
// the page ticks every few milliseconds.
struct Ambiente {
    test::TerminalVenda terminal;
    test::SampleBackOffice backoffice;
    std::shared_ptr<DialogosComThread> dialogos = std::make_shared<DialogosComThread>();
    std::shared_ptr<platform::dialogs::DialogService> anterior;
    QWidget janela;
    QListWidget* metodos = new QListWidget(&janela);
    TPixEfiPagina* pagina = new TPixEfiPagina(metodos, &janela);

    Ambiente() {
        backoffice.start();
        terminal.home.write("conf.ini", test::clientConf(backoffice.baseUrl()));
        pdv::test::terminalDaSessao(backoffice.state().addTerminal(1, "Caixa 1").token);
        startup::Sessao().EmpresaId();
        anterior = platform::dialogs::install(dialogos);
        pagina->tQRCodePix->setInterval(5);
        pagina->DefinirOrigem("Compra", 123);
        janela.show();
    }
    ~Ambiente() {
        delete pagina;
        platform::dialogs::install(anterior);
        backoffice.stop();
    }

    std::vector<test::RecordedRequest> pedidos(const char* rota) {
        return test::withPathStarting(backoffice.requests(), rota);
    }
    void gerar(const QString& valor) {
        pagina->ed_valorPixEfiBank->setText(valor);
        pagina->btPixEfi->click();
    }
    bool controlesLivres() const {
        return metodos->isEnabled() && pagina->ed_valorPixEfiBank->isEnabled() &&
               pagina->btPixEfi->isEnabled();
    }
    bool controlesPresos() const {
        return !metodos->isEnabled() && !pagina->ed_valorPixEfiBank->isEnabled() &&
               !pagina->btPixEfi->isEnabled();
    }
};

}  // namespace

class PixEfiPaginaTest : public QObject {
    Q_OBJECT

  private slots:
    void qrCodeAposAsConsultasSemCodigo() {
        Ambiente a;
        a.backoffice.state().setPixPollsWithoutCode(2);
        a.pagina->ContagemInicial = 10;
        QCOMPARE(a.pagina->btPixEfi->text(), QString("Gerar QRCode"));
        QCOMPARE(a.pagina->tQRCodePix->isActive(), false);
        a.gerar("50,00");
        QCOMPARE(a.pagina->PixId, int64_t(1));
        QVERIFY(a.pagina->Consultando());
        QVERIFY(a.controlesPresos());
        QVERIFY(a.pagina->pnlWaitQrCode->isVisible());
        QVERIFY(!a.pagina->imgQrCode->isVisible());
        QCOMPARE(platform::json::parseObject(a.pedidos(kGerar).at(0).body)["valor"].asNumber(), 50.0);

        QTRY_VERIFY(!a.pagina->Consultando());
        // The third poll brought the code: its tick showed the count 10 - 2.
        QCOMPARE(a.pedidos(kQrCode).size(), size_t(3));
        QCOMPARE(a.pagina->pnlWaitQrCode->text(), QString("Aguarde Gerando QRCode !!! (8)"));
        QVERIFY(!a.pagina->pnlWaitQrCode->isVisible());
        QVERIFY(a.pagina->imgQrCode->isVisible());
        QCOMPARE(a.pagina->QrCode(),
                 QImage::fromData(QByteArray::fromStdString(test::qrCodePng(test::pixPayload(1, 50)))));
        QVERIFY(!a.pagina->QrCode().isNull());
        QVERIFY(!a.pagina->tQRCodePix->isActive());
        QVERIFY(a.controlesLivres());
        QVERIFY(a.dialogos->texts().empty());

        // A new charge hides the earlier code until its own comes.
        a.backoffice.state().setPixPollsWithoutCode(1000);
        a.gerar("10");
        QCOMPARE(a.pagina->PixId, int64_t(2));
        QVERIFY(!a.pagina->imgQrCode->isVisible());
        QVERIFY(a.pagina->QrCode().isNull());
    }

    void semCodigoAContagemVaiAZeroEOsControlesVoltam() {
        Ambiente a;
        a.backoffice.state().setPixPollsWithoutCode(1000);
        a.pagina->ContagemInicial = 3;
        a.gerar("50");
        QVERIFY(a.pagina->Consultando());
        QTRY_VERIFY(!a.pagina->Consultando());
        // The ticks showed 3, 2, 1 and 0.
        QCOMPARE(a.pedidos(kQrCode).size(), size_t(4));
        QCOMPARE(a.pagina->pnlWaitQrCode->text(), QString("Aguarde Gerando QRCode !!! (0)"));
        QCOMPARE(a.pagina->PixContagem, -1);
        QVERIFY(!a.pagina->pnlWaitQrCode->isVisible());
        QVERIFY(!a.pagina->imgQrCode->isVisible());
        QVERIFY(a.controlesLivres());
        QVERIFY(a.dialogos->texts().empty());
    }

    void valorInvalidoNaoEnviaNada() {
        Ambiente a;
        for (const char* valor : {"0", "0,00", "-5", "abc", ""}) {
            a.dialogos->clear();
            a.gerar(valor);
            QCOMPARE(a.dialogos->texts(), std::vector<std::string>{"Valor Invalido"});
            QVERIFY(a.controlesLivres());
            QVERIFY(!a.pagina->pnlWaitQrCode->isVisible());
        }
        QVERIFY(a.pedidos(kGerar).empty());
    }

    void cobrancaRecusadaDevolveOsControles() {
        Ambiente a;
        a.backoffice.state().setPixGenerateStatus(202);
        a.gerar("50");
        QCOMPARE(a.dialogos->texts(),
                 std::vector<std::string>{R"(#002 Verifique sua conexão com internet: {"id":1})"});
        QVERIFY(!a.pagina->Consultando());
        QVERIFY(!a.pagina->tQRCodePix->isActive());
        QVERIFY(a.controlesLivres());
        QVERIFY(!a.pagina->pnlWaitQrCode->isVisible());
        QVERIFY(a.pedidos(kQrCode).empty());
    }

    // A refused poll shows its box on the main thread; the wait goes on.
    void consultaRecusadaMostraACaixaEContinua() {
        Ambiente a;
        a.backoffice.failNext(500, R"({"msg":"Instabilidade no banco"})", 1, kQrCode);
        a.gerar("50");
        QTRY_VERIFY(!a.pagina->Consultando());
        QCOMPARE(a.dialogos->texts(), std::vector<std::string>{"Instabilidade no banco"});
        QCOMPARE(a.dialogos->naPrincipal(), std::vector<bool>{true});
        QVERIFY(!a.pagina->QrCode().isNull());
        QCOMPARE(a.pedidos(kQrCode).size(), size_t(2));
    }

    // A picture that cannot be read ends the wait without a word.
    void imagemIlegivelEncerraEmSilencio() {
        Ambiente a;
        a.backoffice.failNext(
            200, R"({"error":false,"code":{"imagemQrcode":"data:image/png;base64,aGVsbG8="}})", 1, kQrCode);
        a.pagina->ContagemInicial = 50;
        a.gerar("50");
        QTRY_VERIFY(!a.pagina->Consultando());
        QCOMPARE(a.pedidos(kQrCode).size(), size_t(1));
        QVERIFY(a.pagina->QrCode().isNull());
        QVERIFY(!a.pagina->pnlWaitQrCode->isVisible());
        QVERIFY(a.controlesLivres());
        QVERIFY(a.dialogos->texts().empty());
    }

    // Placed in the payment frame: the frame's payments give the origin, its list is held.
    void noFramePagamento() {
        Ambiente a;
        a.backoffice.state().setPixPollsWithoutCode(1000);
        auto* frame = new sale::TframePagamento(&a.janela);
        TPixEfiPagina* pagina = TPixEfiPagina::Colocar(*frame);
        QVERIFY(frame->tabPixEfiBank->isAncestorOf(pagina));
        frame->IniciarPagamento(1, 3, 20, true, "Compra", 321);
        QCOMPARE(pagina->Operacao, std::string("Compra"));
        QCOMPARE(pagina->Documento, int64_t(321));
        pagina->ContagemInicial = 1;
        pagina->tQRCodePix->setInterval(5);
        pagina->ed_valorPixEfiBank->setText("20");
        pagina->btPixEfi->click();
        QVERIFY(pagina->Consultando());
        QVERIFY(!frame->ListBox1->isEnabled());
        QTRY_VERIFY(!pagina->Consultando());
        QVERIFY(frame->ListBox1->isEnabled());
        QCOMPARE(platform::json::parseObject(a.pedidos(kGerar).at(0).body)["origem_id"].asInteger(),
                 int64_t(321));
    }

    // The page destroyed while its charge is being created (the wait window's loop runs events).
    void destruirDuranteACobranca() {
        Ambiente a;
        a.backoffice.delayNext(std::chrono::milliseconds(800), 1, kGerar);
        QTimer::singleShot(100, [&a] {
            delete a.pagina;
            a.pagina = nullptr;
        });
        a.pagina->ed_valorPixEfiBank->setText("50");
        a.pagina->btPixEfi->click();
        QVERIFY(!a.pagina);
        QCOMPARE(a.pedidos(kGerar).size(), size_t(1));
        QVERIFY(a.dialogos->texts().empty());
    }

    // The timer waits while a poll is out; the page destroyed then cuts it and goes quietly: its
    // worker is done when the page is gone, and what it queued goes with the page.
    void destruirDuranteUmaConsulta() {
        Ambiente a;
        a.backoffice.delayNext(std::chrono::seconds(3), 1, kQrCode);
        a.gerar("50");
        QTRY_VERIFY(!a.pedidos(kQrCode).empty());
        QVERIFY(a.pagina->Consultando());
        QCOMPARE(TPixEfiPagina::TrabalhadoresAtivos(), 1);
        QVERIFY(!a.pagina->tQRCodePix->isActive());
        delete a.pagina;
        a.pagina = nullptr;
        QCOMPARE(TPixEfiPagina::TrabalhadoresAtivos(), 0);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QVERIFY(a.dialogos->texts().empty());
        QVERIFY(!a.metodos->isEnabled());
        QCOMPARE(a.pedidos(kQrCode).size(), size_t(1));
    }
};

int main(int argc, char** argv) {
    platform::ui::Application app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    PixEfiPaginaTest t;
    return QTest::qExec(&t, argc, argv);
}
#include "pix_efi_pagina_test.moc"
