/*
 * Runs the single process-wide wait window and the work done behind it. create and destroy manage
 * one TfrmWait held in a QPointer, and showWait creates it on demand. runWhileWaiting runs work on
 * a std::thread while the main thread keeps handling events, and counts nested waits so the window
 * opens on the first and closes after the last. waitForWindow wraps runWhileWaiting so a window is
 * marked busy or disabled meanwhile, and EsperaJanela keeps that wrapper and skips slot work while
 * it is busy.
 */
#include "startup/ui/base/frmWait.h"

#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>
#include <exception>
#include <filesystem>
#include <thread>

#include "platform/paths/paths.h"
#include "platform/ui/qt_dialogs.h"
#include "startup/base/worker_thread.h"
#include "startup/ui/base/rotinas_ui.h"

namespace pdv::startup {

namespace {
// Freed by destroy() or when the event loop ends; never by a static destructor, which would run
// after the application object is gone.
QPointer<TfrmWait> waitWindow;
// Waits under way on the main thread; the window closes when the last one ends.
int waitsUnderWay = 0;
}  // namespace

TfrmWait::TfrmWait(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName("frmWait");
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    ACBrGIF1 = new QLabel(this);
    ACBrGIF1->setObjectName("ACBrGIF1");
    ACBrGIF1->setAlignment(Qt::AlignCenter);
    lText = new QLabel("Aguarde Processando !!!", this);
    lText->setObjectName("lText");
    lText->setAlignment(Qt::AlignCenter);
    QFont f = lText->font();
    f.setPointSize(f.pointSize() + 4);
    f.setBold(true);
    lText->setFont(f);
    layout->addWidget(ACBrGIF1, 1);
    layout->addWidget(lText);
    resize(360, 160);
}

TfrmWait::~TfrmWait() = default;

void TfrmWait::loadAnimation() {
    // When the file was missing or unreadable, movie_ stays null, so each later show tries the
    // load again.
    if (movie_) return;
    const std::filesystem::path file = platform::paths::applicationFolder() / "load-sincronizacao.gif";
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return;
    auto* movie = new QMovie(QString::fromStdString(file.string()), QByteArray(), this);
    // An invalid movie is deleted, so movie_ stays null and the label keeps no movie.
    if (!movie->isValid()) {
        delete movie;
        return;
    }
    movie_ = movie;
    connect(movie_, &QMovie::frameChanged, this, &TfrmWait::ACBrGIF1ChangeFrame);
    ACBrGIF1->setMovie(movie_);
}

void TfrmWait::centre() {
    // Stays a null, invalid rect when there is neither a main form nor a screen; the window is
    // then left where it is.
    QRect area;
    if (QWidget* principal = FormPrincipal(); principal && principal != this)
        area = principal->frameGeometry();
    else if (QScreen* screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    if (area.isValid()) move(area.center() - QPoint(width() / 2, height() / 2));
}

void TfrmWait::showEvent(QShowEvent* e) {
    loadAnimation();
    if (movie_) movie_->start();
    centre();
    QDialog::showEvent(e);
    FormShow();
}

void TfrmWait::hideEvent(QHideEvent* e) {
    if (movie_) movie_->stop();
    QDialog::hideEvent(e);
}

TfrmWait& TfrmWait::create() {
    // Deletes any earlier window first, so a second create replaces it rather than leaving two.
    destroy();
    waitWindow = new TfrmWait();
    static QPointer<QCoreApplication> cleanupSet;
    // The aboutToQuit connection is made once per application object; a new application object
    // gets its own.
    if (QCoreApplication* app = QCoreApplication::instance(); app && cleanupSet != app) {
        cleanupSet = app;
        connect(app, &QCoreApplication::aboutToQuit, app, [] { destroy(); });
    }
    return *waitWindow;
}

TfrmWait* TfrmWait::instance() {
    return waitWindow.data();
}

void TfrmWait::destroy() {
    // Deleting through data() is a no-op when the window is already gone.
    delete waitWindow.data();
    waitWindow.clear();
}

void TfrmWait::showWait() {
    TfrmWait* w = instance();
    if (!w) w = &create();
    w->show();
    w->raise();
    // Paints at once, because the caller may block before the event loop runs again.
    w->repaint();
}

void TfrmWait::closeWait() {
    if (TfrmWait* w = instance()) w->close();
}

std::function<void(const std::function<void()>&)> TfrmWait::waitForWindow(QWidget* window, bool* busy) {
    return [target = QPointer<QWidget>(window), busy](const std::function<void()>& work) {
        // The destructor also runs when runWhileWaiting rethrows the work's exception, so the flag
        // is reset and the window enabled again either way.
        struct Reactivate {
            QPointer<QWidget> window;
            bool* busy;
            bool wasEnabled;
            ~Reactivate() {
                if (busy) *busy = false;
                if (!window) return;
                if (!busy) window->setEnabled(wasEnabled);
                window->activateWindow();
            }
        } reactivate{target, busy, target && target->isEnabled()};
        if (busy)
            *busy = true;
        else if (target)
            target->setEnabled(false);
        runWhileWaiting(work);
    };
}

EsperaJanela::EsperaJanela(QWidget* janela)
    : janela_(janela), espera_(TfrmWait::waitForWindow(janela, &ocupada_)) {}

void EsperaJanela::executar(const std::function<void()>& trabalho) const {
    // ocupada_ is the busy flag that espera_ sets during a call, so a slot's work is dropped while
    // a call runs.
    if (ocupada_) return;
    platform::ui::guard(trabalho);
}

bool EsperaJanela::primeiraExibicao() {
    if (mostrada_) return false;
    mostrada_ = true;
    return true;
}

void EsperaJanela::depoisDePintar(std::function<void()> trabalho) const {
    // The zero-delay timer fires after the pending events, including the first paint. With janela_
    // as context, the call is dropped if the window is destroyed first.
    QTimer::singleShot(0, janela_, [this, trabalho = std::move(trabalho)] { executar(trabalho); });
}

void TfrmWait::runWhileWaiting(const std::function<void()>& work) {
    QCoreApplication* app = QCoreApplication::instance();
    // Without an application, or off its thread, the work runs inline with no window and no
    // counting.
    if (!app || QThread::currentThread() != app->thread()) {
        work();
        return;
    }
    // Only the 0→1 step shows the window. Nested waits: the outer one goes 0→1 and shows it, the
    // inner one 1→2; the inner end goes 2→1 and keeps it shown, the outer end 1→0 closes it.
    if (waitsUnderWay++ == 0) showWait();
    // Fim also runs while an exception propagates, so the count drops and the window closes on
    // failure too.
    struct Fim {
        ~Fim() {
            if (--waitsUnderWay == 0) closeWait();
        }
    } fim;

    std::atomic<bool> pronto{false};
    std::exception_ptr erro;
    // Captures locals by reference; the join below keeps them alive until the thread ends.
    std::thread trabalho([&] {
        try {
            work();
        } catch (...) {
            erro = std::current_exception();
        }
        releaseThreadHandles();
        // Set before the queued no-op is posted, so the loop sees it when that wakes it.
        pronto = true;
        // Wakes the loop below.
        QMetaObject::invokeMethod(
            app, [] {}, Qt::QueuedConnection);
    });
    // Not a QEventLoop: once the application was told to quit, exec() returns at once and would
    // leave the worker running under this frame.
    while (!pronto)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    // Rethrows the worker's exception on the calling thread, after the thread is joined.
    trabalho.join();
    if (erro) std::rethrow_exception(erro);
}

}  // namespace pdv::startup
