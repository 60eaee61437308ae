/*
 * Registers the picture and data download threads with the main window under kOrdemImagem and
 * kOrdemDados. A start step receives the main window, raises its sync flag and sets up its worker
 * with the session's remote token and a status panel built from that window's label, animation and
 * image, then starts it. The stop step clears the flag and then stops the worker, reversing the
 * start.
 */
#include "startup/ui/sincronizacao_downloads_ui.h"

#include "startup/sincDados.h"
#include "startup/sincImage.h"
#include "startup/sync_flags.h"
#include "startup/tobrik_pdv_sessao.h"
#include "startup/ui/frmPrincipal.h"
#include "startup/ui/sincronizacao_ui.h"

namespace pdv::startup {

void InstalarThreadsDownload() {
    RegistrarThreadPrincipal({kOrdemImagem,
                              [](TfrmPrincipal& p) {
                                  // The flag goes up before the worker is built, so it already
                                  // reads true when the worker starts.
                                  SincronizarImagens = true;
                                  IniTSincImage(
                                      Sessao().TokenRemoto,
                                      PainelStatus(p.lblDownloadImage, p.AnimacaoDownImage, p.imgDownimage));
                                  ObterSincImage().Iniciar();
                              },
                              [] {
                                  SincronizarImagens = false;
                                  PararSincImage();
                              }});
    RegistrarThreadPrincipal({kOrdemDados,
                              [](TfrmPrincipal& p) {
                                  SincronizarDados = true;
                                  InitSincdados(
                                      Sessao().TokenRemoto,
                                      PainelStatus(p.lblDownloadDados, p.AnimacaoDownDados, p.imgDownDados));
                                  ObterSincdados().Iniciar();
                              },
                              [] {
                                  SincronizarDados = false;
                                  PararSincdados();
                              }});
}

}  // namespace pdv::startup
