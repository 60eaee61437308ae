/*
 * A payment-frame page that creates a Pix charge for a typed value and then polls once a second
 * for its QR code. A click checks the value, disables the controls and calls GerarCobrancaPix
 * under the wait window; a positive id starts polling. Each timer tick stops the timer and runs
 * one request on a worker thread into a shared Consulta, then queues consultaTerminada onto the
 * page's thread. That method joins the worker, shows the image or counts down, and restarts the
 * timer while polling lasts. Only one request is ever out, since consulta_ stays set until its
 * answer is taken.
 */
#include "sale/ui/pix_efi_pagina.h"

#include <QHBoxLayout>
#include <QPixmap>
#include <QPointer>
#include <QVBoxLayout>

#include <atomic>
#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>

#include "platform/dialogs/dialogs.h"
#include "platform/format/format.h"
#include "platform/json/json.h"
#include "platform/ui/named.h"
#include "platform/ui/qt_dialogs.h"
#include "sale/closing/pix_cobranca.h"
#include "sale/ui/frame_pagamento.h"
#include "startup/base/outgoing_request.h"
#include "startup/base/rotinas.h"
#include "startup/base/worker_thread.h"
#include "startup/ui/base/frmWait.h"

namespace pdv::sale {

namespace json = platform::json;
using platform::ui::named;

namespace {
constexpr const char* kAguarde = "Aguarde Gerando QRCode !!!";
// Workers still running across all pages: it is raised before each thread starts and lowered when
// that thread ends.
std::atomic<int> trabalhadoresAtivos{0};
}  // namespace

int TPixEfiPagina::TrabalhadoresAtivos() {
    return trabalhadoresAtivos;
}

// One tick's request: what the worker brought back, read on the page's thread after the join.
struct TPixEfiPagina::Consulta {
    // A copy of PixId, so the worker never reads the page.
    int64_t id = 0;
    // Set by the destructor; it cuts the request through StopRequestsOnFlag and keeps the worker
    // from queuing its callback.
    std::atomic<bool> parar{false};
    std::optional<RespostaQrCodePix> resposta;
    std::exception_ptr erro;
};

TPixEfiPagina::TPixEfiPagina(QListWidget* metodos, QWidget* parent) : QWidget(parent), ListBox1(metodos) {
    setObjectName("PixEfiPagina");
    ed_valorPixEfiBank = named<QLineEdit>("ed_valorPixEfiBank", this);
    btPixEfi = named<QPushButton>("btPixEfi", "Gerar QRCode", this);
    pnlWaitQrCode = named<QLabel>("pnlWaitQrCode", kAguarde, this);
    pnlWaitQrCode->setAlignment(Qt::AlignCenter);
    pnlWaitQrCode->setFrameShape(QFrame::Panel);
    pnlWaitQrCode->hide();
    imgQrCode = named<QLabel>("imgQrCode", this);
    imgQrCode->setScaledContents(true);
    imgQrCode->setFixedSize(260, 260);
    imgQrCode->hide();
    tQRCodePix = named<QTimer>("tQRCodePix", this);
    tQRCodePix->setInterval(1000);

    auto* linha = new QHBoxLayout;
    linha->addWidget(new QLabel("Valor", this));
    linha->addWidget(ed_valorPixEfiBank);
    linha->addWidget(btPixEfi);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(linha);
    layout->addWidget(pnlWaitQrCode);
    layout->addWidget(imgQrCode, 0, Qt::AlignHCenter);
    layout->addStretch();

    connect(btPixEfi, &QPushButton::clicked, this,
            [this] { platform::ui::guard([this] { btPixEfiClick(); }); });
    connect(tQRCodePix, &QTimer::timeout, this,
            [this] { platform::ui::guard([this] { tQRCodePixTimer(); }); });
}

TPixEfiPagina::~TPixEfiPagina() {
    consultando_ = false;
    tQRCodePix->stop();
    // A request that is out is cut at once; its answer, queued to this page, goes with it.
    if (consulta_) consulta_->parar = true;
    // parar is already set, so the joined worker returns without queuing anything to this page.
    if (trabalhador_.joinable()) trabalhador_.join();
}

void TPixEfiPagina::DefinirOrigem(const std::string& operacao, int64_t documento) {
    Operacao = operacao;
    Documento = documento;
}

TPixEfiPagina* TPixEfiPagina::Colocar(TframePagamento& frame) {
    auto* pagina = new TPixEfiPagina(frame.ListBox1);
    frame.DefinirPaginaPix(pagina);
    // Each payment that starts records its operation and document before any click can use them.
    connect(&frame, &TframePagamento::PagamentoIniciado, pagina,
            [pagina](const QString& operacao, qlonglong documento) {
                pagina->DefinirOrigem(operacao.toStdString(), documento);
            });
    return pagina;
}

void TPixEfiPagina::btPixEfiClick() {
    if (!btPixEfi->isEnabled()) return;
    const std::optional<platform::format::Centesimos4> valor =
        platform::format::valorDigitado(ed_valorPixEfiBank->text().toStdString());
    // An unreadable value gives nothing; zero or a negative value is refused as well.
    if (!valor || *valor <= 0) {
        platform::dialogs::error("Valor Invalido");
        return;
    }
    // Cleared so that no earlier charge is polled if this one fails.
    PixId = 0;
    pnlWaitQrCode->show();
    // Disabled before the call: the page takes events while the wait window is shown.
    if (ListBox1) ListBox1->setEnabled(false);
    ed_valorPixEfiBank->setEnabled(false);
    btPixEfi->setEnabled(false);
    imgQrCode->hide();
    imgQrCode->clear();
    qrCode_ = QImage();

    // Whatever happens, without a charge to wait for the controls come back (unless the page went
    // while the wait window was shown).
    struct Fim {
        QPointer<TPixEfiPagina> p;
        ~Fim() {
            // Once polling has started, the controls stay disabled until pararConsulta turns them
            // back on.
            if (!p || p->consultando_) return;
            if (p->ListBox1) p->ListBox1->setEnabled(true);
            p->ed_valorPixEfiBank->setEnabled(true);
            p->btPixEfi->setEnabled(true);
            p->pnlWaitQrCode->hide();
        }
    } fim{this};
    // The wait window processes events during the call, so the page can be destroyed before it
    // returns; the QPointer check below covers that case.
    json::Object resultado = GerarCobrancaPix(Operacao, Documento, platform::format::deFixo(*valor),
                                              &startup::TfrmWait::runWhileWaiting);
    if (!fim.p) return;
    if (resultado["id"].asInteger() > 0) {
        PixId = resultado["id"].asInteger();
        // The count drops once per answer, and polling ends on the answer that sees it below 1.
        // Starting from 3, answers see 3, 2, 1 and 0, so the fourth answer stops the polling.
        PixContagem = ContagemInicial;
        iniciarConsulta();
    }
}

void TPixEfiPagina::iniciarConsulta() {
    consultando_ = true;
    tQRCodePix->start();
}

void TPixEfiPagina::pararConsulta() {
    if (!consultando_) return;
    consultando_ = false;
    tQRCodePix->stop();
    // Turns the controls back on and hides the wait panel.
    tQRCodePixStopTimer();
}

void TPixEfiPagina::tQRCodePixStopTimer() {
    if (ListBox1) ListBox1->setEnabled(true);
    ed_valorPixEfiBank->setEnabled(true);
    btPixEfi->setEnabled(true);
    pnlWaitQrCode->hide();
}

void TPixEfiPagina::tQRCodePixTimer() {
    if (!consultando_ || consulta_) return;
    // Stopped while the request is out; started again when its answer was taken.
    tQRCodePix->stop();
    auto consulta = std::make_shared<Consulta>();
    consulta->id = PixId;
    consulta_ = consulta;
    ++trabalhadoresAtivos;
    // The lambda holds its own shared_ptr to the Consulta; the page is reached only through the
    // queued call.
    trabalhador_ = std::thread([this, consulta] {
        // Counted down however the worker ends, after its last use of the page.
        struct Fim {
            ~Fim() { --trabalhadoresAtivos; }
        } fim;
        {
            // Scoped so that the cut ends before the thread's handles are released.
            startup::StopRequestsOnFlag corte(consulta->parar, 0);
            try {
                consulta->resposta = RequisitarQrCodePix(consulta->id);
            } catch (...) {
                // The exception is stored and rethrown on the page's thread in consultaTerminada.
                consulta->erro = std::current_exception();
            }
        }
        startup::releaseThreadHandles();
        if (consulta->parar) return;
        // Dropped with the page when it goes first.
        QMetaObject::invokeMethod(
            this, [this] { platform::ui::guard([this] { consultaTerminada(); }); }, Qt::QueuedConnection);
    });
}

void TPixEfiPagina::consultaTerminada() {
    if (trabalhador_.joinable()) trabalhador_.join();
    // Taking consulta_ lets the next tick start a new request.
    const std::shared_ptr<Consulta> consulta = std::move(consulta_);
    // If polling stopped in the meantime, the answer is ignored and the timer stays off.
    if (!consulta || !consultando_) return;
    // Watches for the page being destroyed while ResultadoQrCodePix's box is open.
    const QPointer<TPixEfiPagina> pagina(this);
    try {
        if (consulta->erro) std::rethrow_exception(consulta->erro);
        // A refusal's box is shown here; the timer stays stopped while it is open.
        json::Object resposta = ResultadoQrCodePix(std::move(*consulta->resposta));
        if (!pagina) return;
        pnlWaitQrCode->setText(QString(kAguarde) + " (" + QString::number(PixContagem) + ")");
        const bool erro = resposta["error"].asBoolean();
        json::Value code = resposta["code"];
        // No error and a code present means the image has arrived, so polling ends.
        if (!erro && !code.isNull()) {
            if (!code.isObject()) throw std::runtime_error("code sem imagemQrcode");
            qrCode_ = CarregarImagemBase64(code.asObject()["imagemQrcode"].asString());
            imgQrCode->setPixmap(QPixmap::fromImage(qrCode_));
            imgQrCode->show();
            pnlWaitQrCode->hide();
            pararConsulta();
        }
        if (PixContagem < 1) {
            pnlWaitQrCode->hide();
            pararConsulta();
        }
    } catch (const std::exception& e) {
        // Ends the wait without a box; why goes to the log (a picture refused, a reply unread).
        startup::GravarLog(std::string("PIX: consulta do QR Code encerrada: ") + e.what());
        if (!pagina) return;
        pararConsulta();
    } catch (...) {
        if (!pagina) return;
        pararConsulta();
    }
    // Counted even when polling has just stopped; the restart below depends only on consultando_.
    PixContagem -= 1;
    if (consultando_) tQRCodePix->start();
}

}  // namespace pdv::sale
