#include "startup/ui/programa.h"

#include <QLocale>

#include "platform/dialogs/dialogs.h"
#include "platform/paths/paths.h"
#include "platform/ui/qt_dialogs.h"
#include "printing/ui/f_escolhaPrinter.h"
#include "startup/tobrik_pdv_sessao_impressao.h"
#include "startup/udm.h"
#include "startup/ui/f_download.h"
#include "startup/ui/f_selecionaEmpresa.h"
#include "startup/ui/frmLiberacao.h"
#include "startup/ui/frmWait.h"
#include "startup/ui/frm_login.h"
#include "startup/ui/sincronizacao_downloads_ui.h"
#include "startup/ui/sincronizacao_ui.h"
#include "startup/ui/wcursos.h"

namespace pdv::startup {

std::unique_ptr<QLockFile> TravarInstancia() {
    const auto arquivo = platform::paths::applicationFolder() / "pdv.lock";
    auto trava = std::make_unique<QLockFile>(QString::fromStdString(arquivo.string()));
    trava->setStaleLockTime(0);  // a lock left by a process that died is taken over
    if (!trava->tryLock(0)) return nullptr;
    return trava;
}

int ExecutarPrograma(platform::ui::Application& app) {
    // Numbers and dates on screen are pt-BR; the program's own formatting never relies on this.
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));

    auto trava = TravarInstancia();
    if (!trava) {
        platform::dialogs::information("Ja existe uma instância aberta");
        return 0;
    }
    // Windows that logic reaches through seams.
    InstalarConfiguradorImpressora();
    printing::InstalarEscolhaModeloImpressao();
    InstalarJanelaLiberacao();
    InstalarCursorEspera();
    InstalarSeletorEmpresa();
    InstalarJanelaAtualizacao();
    InstalarThreadsSincronizacao();
    InstalarThreadsDownload();

    Tfrm_login login;
    Tdm::DataModuleCreate();
    TfrmWait::create();
    login.show();
    const int resultado = app.exec();
    TfrmWait::destroy();
    Tdm::destroy();
    return resultado;
}

}  // namespace pdv::startup
