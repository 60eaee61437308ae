/*
 * Adds the picture and data download entries to the main window's thread list. Each start raises
 * its module flag, builds the thread with the session's remote token and a status display over
 * that thread's three window controls, then starts it. Each stop lowers the flag before stopping
 * the thread.
 */
#include "app/ui/sincronizacao_downloads_ui.h"

#include "app/ui/frmPrincipal.h"
#include "app/ui/sincronizacao_ui.h"
#include "startup/base/sync_flags.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "startup/sync/sincDados.h"
#include "startup/sync/sincImage.h"

namespace pdv::app {

using namespace startup;

void registerDownloadThreads() {
    registerMainWindowThread(
        {kPictureThreadOrder,
         [](TfrmPrincipal& p) {
             SincronizarImagens = true;
             IniTSincImage(Sessao().TokenRemoto(),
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
             // The flag is raised before the thread is created and started, in the same order as
             // the picture and upload entries.
             SincronizarDados = true;
             InitSincdados(Sessao().TokenRemoto(),
                           threadStatusDisplay(p.lblDownloadDados, p.AnimacaoDownDados, p.imgDownDados));
             ObterSincdados().Iniciar();
         },
         [] {
             SincronizarDados = false;
             PararSincdados();
         }});
}

}  // namespace pdv::app
