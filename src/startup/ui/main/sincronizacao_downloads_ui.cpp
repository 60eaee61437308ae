/*
 * Registers two main-window thread entries, one for pictures and one for data, each with its
 * order, a start step and a stop step. Each start step raises its sync flag, initialises the
 * worker with the session's remote token and a status display made from that window's label,
 * animation and image, and then starts it. Each stop step clears the flag and stops the worker.
 */
#include "startup/ui/main/sincronizacao_downloads_ui.h"

#include "startup/base/sync_flags.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "startup/sync/sincDados.h"
#include "startup/sync/sincImage.h"
#include "startup/ui/main/frmPrincipal.h"
#include "startup/ui/main/sincronizacao_ui.h"

namespace pdv::startup {

void registerDownloadThreads() {
    registerMainWindowThread(
        {kPictureThreadOrder,
         [](TfrmPrincipal& p) {
             // The flag is raised before the worker is initialised and started.
             SincronizarImagens = true;
             IniTSincImage(Sessao().TokenRemoto,
                           threadStatusDisplay(p.lblDownloadImage, p.AnimacaoDownImage, p.imgDownimage));
             ObterSincImage().Iniciar();
         },
         [] {
             SincronizarImagens = false;
             PararSincImage();
         }});
    registerMainWindowThread(
        {kDataThreadOrder,
         [](TfrmPrincipal& p) {
             SincronizarDados = true;
             InitSincdados(Sessao().TokenRemoto,
                           threadStatusDisplay(p.lblDownloadDados, p.AnimacaoDownDados, p.imgDownDados));
             ObterSincdados().Iniciar();
         },
         [] {
             SincronizarDados = false;
             PararSincdados();
         }});
}

}  // namespace pdv::startup
