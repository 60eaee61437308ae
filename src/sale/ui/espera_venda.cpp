/*
 * Wraps work so the window is disabled while TfrmWait::runWhileWaiting runs it; a local guard's
 * destructor restores the earlier enabled state even if the work throws, and QPointer skips a
 * deleted window.
 */
#include "sale/ui/espera_venda.h"

#include <QPointer>

#include "startup/ui/base/frmWait.h"

namespace pdv::sale {

startup::WaitFor EsperaDaJanela(QWidget* janela) {
    return [alvo = QPointer<QWidget>(janela)](const std::function<void()>& trabalho) {
        struct Reativar {
            QPointer<QWidget> janela;
            bool estava;
            ~Reativar() {
                if (janela) janela->setEnabled(estava);
            }
        } reativar{alvo, alvo && alvo->isEnabled()};
        if (alvo) alvo->setEnabled(false);
        startup::TfrmWait::runWhileWaiting(trabalho);
    };
}

}  // namespace pdv::sale
