// A checkout of the sample shop for the customer windows' tests (Qt Test): terminal 7 of company 1
// registered on a sample back office on 127.0.0.1 that conf.ini points at, the shop's rows in the
// database of a temporary home, the operator's session, the scripted dialog service, and the
// customer seams filled as the program fills them. Make one per test function.
#pragma once

#include <QApplication>
#include <QtTest>

#include <memory>
#include <string>
#include <vector>

#include "accounts/model_pessoa.h"
#include "accounts/ui/frmConfirmaCliente.h"
#include "accounts/ui/frmEndereco.h"
#include "accounts/ui/frmFiltroCliente.h"
#include "accounts/ui/frmPessoaView.h"
#include "accounts/ui/frmSelecaoEndereco.h"
#include "accounts/untPessoaAPI.h"
#include "platform/db/query.h"
#include "sale/draft/model_pessoa.h"
#include "sale/draft/venda_cliente.h"
#include "sale/ui/terminal_venda.h"
#include "startup/database/tabelas_terminal.h"
#include "support/backoffice/client_conf.h"
#include "support/backoffice/recorded_requests.h"
#include "support/backoffice/sample_back_office.h"
#include "support/modal.h"
#include "support/wait.h"

namespace pdv::test {

// A window made the active one, so its shortcuts and focus work: its platform window and the
// application's active window (which follows a moment later).
inline bool ativa(QWidget& janela) {
    janela.activateWindow();
    // On a machine busy with other tests a window takes longer than Qt's default 5 s to come up.
    const int limite = static_cast<int>(escalaTempo(kEsperaPadrao).count());
    return QTest::qWaitForWindowActive(&janela, limite) &&
           QTest::qWaitFor([&janela] { return QApplication::activeWindow() == janela.window(); }, limite);
}

// Closes a modal window the test left open when a check failed, so the caller's exec() returns.
struct Fechar {
    QWidget& janela;
    ~Fechar() {
        if (janela.isVisible()) janela.close();
    }
};

// The widget with the focus. A window that waited on the back office showed the wait window over
// it; a window manager keeps the modal window on top active when that closes, the offscreen
// platform hands the activation to some other window (late, at times): the modal window on top is
// made the active one first.
inline QWidget* foco() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && QApplication::activeWindow() != modal) (void)ativa(*modal);
    return QApplication::focusWidget();
}

// Types into whatever has the focus.
inline void digitar(const QString& texto) {
    QTest::keyClicks(foco(), texto);
}
inline void tecla(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
    QTest::keyClick(foco(), k, m);
}

class TerminalClientes {
  public:
    TerminalClientes() {
        static SampleShop loja(sampleDataDir());
        backoffice.start();
        home.write("conf.ini", clientConf(backoffice.baseUrl()));
        startup::DataModuleCreate();
        registrarTerminal(loja, backoffice);
        if (!verificarIndicesProdutos()) throw std::runtime_error("índices dos produtos");
        sale::seams::customerSearch.fill(&accounts::TfrmFiltroCliente::Escolher);
        sale::seams::addressChooser.fill(&accounts::TfrmSelecaoEndereco::Escolher);
        sale::seams::addressForm.fill(&accounts::TfrmEndereco::Executar);
        accounts::seams::duplicatePhoneDialog.fill(&accounts::TfrmConfirmaCliente::Executar);
        accounts::seams::personView.fill(&accounts::TfrmPessoaView::Mostrar);
    }
    ~TerminalClientes() {
        sale::seams::customerSearch.clear();
        sale::seams::addressChooser.clear();
        sale::seams::addressForm.clear();
        accounts::seams::duplicatePhoneDialog.clear();
        accounts::seams::personView.clear();
        startup::releaseSession();
        startup::Tdm::destroy();
        backoffice.stop();
    }
    TerminalClientes(const TerminalClientes&) = delete;
    TerminalClientes& operator=(const TerminalClientes&) = delete;

    // A draft sale of company 1 at this terminal, for the consumer (loja::novoRascunho); its
    // hibrido_id.
    int64_t novaVenda() { return loja::novoRascunho(); }

    void sql(const std::string& texto, SqlValues valores = {}) { loja::sql(texto, std::move(valores)); }
    std::vector<std::string> linhas(const std::string& texto, SqlValues valores = {}) {
        return rows(startup::banco(), texto, valores);
    }
    std::string valor(const std::string& texto, SqlValues valores = {}) {
        return loja::valor(texto, std::move(valores));
    }
    std::vector<std::string> textos() { return dialogs->texts(); }
    std::vector<RecordedRequest> pedidos(const std::string& prefixo, const std::string& metodo = {}) {
        return withPathStarting(backoffice.requests(), prefixo, metodo);
    }

    TempHome home;
    ScopedDialogs dialogs;
    SampleBackOffice backoffice;
};

}  // namespace pdv::test
