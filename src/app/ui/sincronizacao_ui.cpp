/*
 * Keeps a mutex-guarded list of start and stop pairs, sorted by order, that the main window runs
 * after login and when it closes. It also holds the upload thread's entry and the status display
 * builder. Registering replaces any entry with the same order and re-sorts the list. Start and
 * stop walk a copy taken under the lock, so a callback can register or unregister without blocking
 * on the mutex. A failing callback is logged and the loop goes on.
 */
#include "app/ui/sincronizacao_ui.h"

#include <QApplication>
#include <QMovie>
#include <QPointer>
#include <QStyle>

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "app/ui/frmPrincipal.h"
#include "startup/base/rotinas.h"
#include "startup/base/sync_flags.h"
#include "startup/base/worker_thread.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "startup/sync/sendJsonApi.h"

namespace pdv::app {

using namespace startup;

namespace {

std::mutex listaMutex;
// Kept sorted ascending by ordem, with at most one entry per ordem, by registerMainWindowThread.
std::vector<MainWindowThread> lista;  // ascending order

std::vector<MainWindowThread> copiaLista() {
    std::lock_guard lock(listaMutex);
    return lista;
}

// The log write is itself wrapped, so a failure while logging cannot escape the start or stop loop
// and skip the remaining threads.
void registrarFalha(const char* onde, const std::exception& e) {
    try {
        GravarLog(std::string(onde) + ": " + e.what());
    } catch (...) {
    }
}

// A standard style icon drawn at 20 by 20 pixels, used for the idle and error pictures.
QPixmap figura(QStyle::StandardPixmap qual) {
    return QApplication::style()->standardIcon(qual).pixmap(20, 20);
}

// Changes only the WindowText role, on a copy of the label's palette, and leaves its other colours
// as they were.
void corRotulo(QLabel* rotulo, const QColor& cor) {
    QPalette p = rotulo->palette();
    p.setColor(QPalette::WindowText, cor);
    rotulo->setPalette(p);
}

}  // namespace

void registerMainWindowThread(MainWindowThread thread) {
    std::lock_guard lock(listaMutex);
    // Erasing first makes a second registration replace the first; registering order 20 twice
    // leaves one entry, not two.
    std::erase_if(lista, [&](const MainWindowThread& t) { return t.ordem == thread.ordem; });
    lista.push_back(std::move(thread));
    // Re-sorting after each push keeps the order ascending; registering 30, then 10, then 20 gives
    // 10, 20, 30.
    std::sort(lista.begin(), lista.end(),
              [](const MainWindowThread& a, const MainWindowThread& b) { return a.ordem < b.ordem; });
}

void unregisterMainWindowThread(int ordem) {
    std::lock_guard lock(listaMutex);
    std::erase_if(lista, [&](const MainWindowThread& t) { return t.ordem == ordem; });
}

void registerJobAfterLogin(int ordem, std::function<TrabalhoAposLogin()> trabalho) {
    // The worker is shared by both lambdas, so the stop reaches the same TrabalhoEmFundo the start
    // launched. The job itself is made by calling trabalho() at start time, not at registration.
    auto execucao = std::make_shared<TrabalhoEmFundo>();
    registerMainWindowThread(
        {ordem, [execucao, trabalho = std::move(trabalho)](TfrmPrincipal&) { execucao->Iniciar(trabalho()); },
         [execucao] { execucao->Parar(); }});
}

void startMainWindowThreads(TfrmPrincipal& principal) {
    for (const MainWindowThread& t : copiaLista()) {
        // Entries without a start callback are skipped, so a stop-only entry is allowed.
        if (!t.iniciar) continue;
        try {
            t.iniciar(principal);
        } catch (const std::exception& e) {
            registrarFalha("Iniciar thread", e);
        }
    }
}

void stopMainWindowThreads() {
    const std::vector<MainWindowThread> threads = copiaLista();
    // Every synchronisation thread stops its work now, so none of them starts a pass or sends a
    // request while another one is being stopped.
    requestStopOfSyncThreads();
    // Walking the copy backwards stops the highest order first: data (30), then picture (20), then
    // upload (10).
    for (auto it = threads.rbegin(); it != threads.rend(); ++it) {
        if (!it->parar) continue;
        try {
            it->parar();
        } catch (const std::exception& e) {
            registrarFalha("Parar thread", e);
        }
    }
}

void registerUploadThread() {
    registerMainWindowThread(
        {kUploadThreadOrder,
         [](TfrmPrincipal& p) {
             SincronizarEnvio = true;
             InitSendJsonApi(Sessao().TokenRemoto(),
                             threadStatusDisplay(p.lblUploadVendas, p.AnimacaoUpVendas, p.imgUPVenda));
             ObterSendJsonApi().Iniciar();
         },
         [] {
             SincronizarEnvio = false;
             PararSendJsonApi();
         }});
}

SyncStatusPanel threadStatusDisplay(QLabel* rotulo, QLabel* animacao, QLabel* imagem) {
    // QPointer turns null when its QLabel is deleted, so the callbacks can tell that the window's
    // controls are gone.
    QPointer<QLabel> r(rotulo), a(animacao), i(imagem);
    SyncStatusPanel painel;
    painel.mostrarMensagem = [r, a, i](const std::string& mensagem) {
        if (!r || !a || !i) return;
        r->setText(QString::fromStdString(mensagem));
    };
    painel.mostrarStatus = [r, a, i](int status) {
        if (!r || !a || !i) return;
        QMovie* filme = a->movie();
        auto pararAnimacao = [&] {
            if (filme) filme->stop();
            a->hide();
        };
        switch (status) {
            case SyncStatusBusy:
                i->hide();
                if (filme) filme->stop();
                a->show();
                if (filme) filme->start();
                // With no movie set, or a movie that does not reach Running after start, the
                // animation is hidden again so no empty area stays visible.
                if (!filme || filme->state() != QMovie::Running) pararAnimacao();
                corRotulo(r, QColor(0, 0, 255));
                break;
            case SyncStatusError:
                pararAnimacao();
                i->setPixmap(figura(QStyle::SP_MessageBoxCritical));
                i->show();
                corRotulo(r, QColor(255, 0, 0));
                break;
            default:
                pararAnimacao();
                i->setPixmap(figura(QStyle::SP_DialogApplyButton));
                i->show();
                corRotulo(r, QColor(0, 128, 0));
                break;
        }
    };
    return painel;
}

}  // namespace pdv::app
