// The synchronisation threads as the main window sees them: the status display of one thread
// (its label, animation and picture) and the list of threads the main window starts after login
// and stops when it closes.
//
// Each thread is registered once at program start (app/seams.cpp), e.g. the data thread:
//
//   registerMainWindowThread({kDataThreadOrder,
//       [](TfrmPrincipal& p) {
//           SincronizarDados = true;
//           InitSincdados(Sessao().TokenRemoto(),
//                         threadStatusDisplay(p.lblDownloadDados, p.AnimacaoDownDados, p.imgDownDados));
//           ObterSincdados().Iniciar();
//       },
//       [] {
//           SincronizarDados = false;
//           PararSincdados();
//       }});
//
// The main window starts the registered threads in ascending order (upload, image, data) and
// stops them in descending order (data, image, upload), each flag lowered just before its stop.
#pragma once

#include <QLabel>

#include <atomic>
#include <functional>

#include "startup/sync/sync_thread.h"

namespace pdv::app {

class TfrmPrincipal;

// Start order of the three threads.
inline constexpr int kUploadThreadOrder = 10;
inline constexpr int kPictureThreadOrder = 20;
inline constexpr int kDataThreadOrder = 30;

struct MainWindowThread {
    int ordem = 0;                                // start ascending, stop descending
    std::function<void(TfrmPrincipal&)> iniciar;  // raise the flag, create the thread, start it
    std::function<void()> parar;                  // lower the flag, stop and free the thread
};

// Adds the thread to the main window's list; a thread of the same order is replaced.
void registerMainWindowThread(MainWindowThread thread);
// Removes the thread of that order (tests).
void unregisterMainWindowThread(int ordem);

// A job after login (a resolution of stored rows): made on the main thread when the main
// window's threads start (so it may read the session), then run once on a worker thread of its
// own (startup::TrabalhoEmFundo), which frees its handles at its end; the threads' stop raises
// its flag and waits for its end.
using TrabalhoAposLogin = std::function<void(const std::atomic<bool>* parar)>;
void registerJobAfterLogin(int ordem, std::function<TrabalhoAposLogin()> trabalho);

// Starts every registered thread in order / stops them in reverse order. A failing start or
// stop is logged and the others still run.
void startMainWindowThreads(TfrmPrincipal& principal);
void stopMainWindowThreads();

// Registers the upload thread (started first, stopped last). Called once at program start.
void registerUploadThread();

// The display of one thread on its three controls: the caption on the label; for status 0 the
// animation stopped and hidden, the idle picture shown and the label green (0, 128, 0); for 1 the
// picture hidden and the animation shown and started (stopped and hidden when it cannot start),
// the label blue (0, 0, 255); for 2 the animation stopped and hidden, the error picture shown and
// the label red (255, 0, 0). Does nothing when any control is missing or has been destroyed.
startup::SyncStatusPanel threadStatusDisplay(QLabel* rotulo, QLabel* animacao, QLabel* imagem);

}  // namespace pdv::app
