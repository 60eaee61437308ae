/*
 * A modal self-update window that fetches the new program in a worker thread while a local event
 * loop keeps the window alive. Progress is queued back to the GUI thread and drawn only while
 * baixando_ is set. Esc or closing the window only raises parar_, which cuts the transfer. The
 * outcome is recorded in Sucesso, which Executar returns after exec ends.
 */
#include "startup/ui/start/f_download.h"

#include <QCloseEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>
#include <thread>

#include "platform/format/format.h"
#include "startup/backoffice/backoffice.h"
#include "startup/base/outgoing_request.h"
#include "startup/base/rotinas.h"
#include "startup/base/worker_thread.h"

namespace pdv::startup {

Tf_download::Tf_download(QWidget* parent) : QDialog(parent) {
    setObjectName("f_download");
    setWindowTitle("Tobrik Sistemas :: Download");
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    lConnectionInfo = new QLabel("Connection Info", this);
    lConnectionInfo->setObjectName("lConnectionInfo");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ProgressBar1);
    layout->addWidget(lConnectionInfo);
    resize(460, 90);
}

QString Tf_download::progressText(int64_t recebidos, int64_t total, double kbPorSegundo, int64_t segundos) {
    namespace fmt = platform::format;
    // Byte counts are shown in whole kilobytes, so 2048000 of 4096000 bytes reads as 2000 of 4000
    // KB with the formatter's grouping.
    const std::string texto = fmt::formatFloat("###,###,##0", static_cast<double>(recebidos) / 1024.0) +
                              " / " + fmt::formatFloat("###,###,##0", static_cast<double>(total) / 1024.0) +
                              " KB  -  " + fmt::formatFloat("0.00 KB/s", kbPorSegundo) + "  -  ";
    // The time is shown as hours, minutes and seconds of at least two digits each, so 3725 seconds
    // becomes 01:02:05.
    return QString::fromStdString(texto) + QString::asprintf("%.2lld:%.2lld:%.2lld",
                                                             static_cast<long long>(segundos / 3600),
                                                             static_cast<long long>((segundos / 60) % 60),
                                                             static_cast<long long>(segundos % 60));
}

void Tf_download::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!iniciado_) {
        iniciado_ = true;
        // The download starts once, after the show event has been handled, and is queued so that
        // the window is on screen first.
        QTimer::singleShot(0, this, &Tf_download::FormActivate);
    }
}

void Tf_download::reject() {
    if (baixando_) {
        // While downloading, Esc only asks the worker to stop; the window stays open.
        parar_ = true;
        return;
    }
    QDialog::reject();
}

void Tf_download::closeEvent(QCloseEvent* event) {
    if (baixando_) {
        parar_ = true;
        // The close is refused during a download so that FormActivate's locals and loop are never
        // torn down underneath the worker.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void Tf_download::FormActivate() {
    // Closed before the download began: nothing is fetched.
    if (!isVisible()) return;
    // The download runs in a worker; its progress comes back to this window's thread.
    QPointer<Tf_download> self(this);
    // The worker's lambda captures these locals by reference; they remain valid because the thread
    // is joined before the method returns.
    std::atomic<bool> terminou{false};
    bool ok = false;
    std::string erro;
    QElapsedTimer relogio;
    relogio.start();
    baixando_ = true;
    parar_ = false;
    ProgressBar1->setValue(0);
    std::thread trabalho([&] {
        // A stop asked by the operator cuts the transfer at once.
        const StopRequestsOnFlag parada(parar_, 0);
        ok = BaixarAtualizacao(
            [&, self](int64_t recebidos, int64_t total) {
                // The floor of one millisecond keeps the speed division finite on the first
                // callback.
                const double segundos = std::max(0.001, relogio.elapsed() / 1000.0);
                QMetaObject::invokeMethod(
                    self.data(),
                    [self, recebidos, total, segundos] {
                        // Progress that arrives after the download ended or stopped is not shown.
                        if (!self || !self->baixando_) return;
                        if (total > 0) {
                            // The total is clamped to the int range of QProgressBar, and the bar
                            // is left alone while the total is unknown (0 or less).
                            self->ProgressBar1->setMaximum(
                                static_cast<int>(std::min<int64_t>(total, INT32_MAX)));
                            self->ProgressBar1->setValue(
                                static_cast<int>(std::min<int64_t>(recebidos, INT32_MAX)));
                        }
                        self->lConnectionInfo->setText(progressText(
                            recebidos, total, recebidos / 1024.0 / segundos, static_cast<int64_t>(segundos)));
                    },
                    Qt::QueuedConnection);
            },
            erro);
        releaseThreadHandles();
        // The flag is set last, after the handles are released, so the loop below only quits once
        // the worker has nothing more to do.
        terminou = true;
    });
    QEventLoop espera;
    QTimer tique;
    connect(&tique, &QTimer::timeout, &espera, [&] {
        if (terminou) espera.quit();
    });
    // The loop checks the flag every 20 ms, and the window keeps painting and taking Esc in the
    // meantime.
    tique.start(20);
    espera.exec();
    trabalho.join();
    // The window may have been destroyed while the loop ran; if so, no member is touched.
    if (!self) return;
    baixando_ = false;
    // A stop asked once the new program was in place comes too late: the download succeeded.
    if (parar_ && !ok) {
        // Stopped: the program file is as it was, and the window stays to say so.
        ProgressBar1->setValue(0);
        lConnectionInfo->setText("Download Encerrado...");
        GravarLog("Atualização: download encerrado pelo operador");
        return;
    }
    if (ok) {
        ProgressBar1->setValue(ProgressBar1->maximum());
        // Sucesso is set only on a whole download; a failure is logged and still closes the
        // window.
        Sucesso = true;
    } else {
        GravarLog("Atualização: " + erro);
    }
    close();
}

bool Tf_download::Executar() {
    Tf_download janela;
    // Sucesso is reset before exec, so a window closed without a successful download returns
    // false.
    janela.Sucesso = false;
    janela.exec();
    return janela.Sucesso;
}

}  // namespace pdv::startup
