// The approval window of a supervisor-authorisation request (tLiberacao): the request's detail
// lines, and the ways to approve it: the operator's own rights ("Avançar"), a supervisor's card, a
// supervisor's user name and password, or a remote approval ("Rede") that waits for a supervisor
// elsewhere. Esc, or the window's close button, aborts a remote wait: the request is cancelled on
// the back office and the wait's thread is joined before anything else happens.
#pragma once

#include <QAction>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>

#include "startup/approval/controller_liberacao.h"

namespace pdv::startup {

class TfrmLiberacao : public QDialog {
    Q_OBJECT

  public:
    explicit TfrmLiberacao(tLiberacao& liberacao, QWidget* parent = nullptr);

    // Shows the request modally and returns when the window closes.
    static void Executar(tLiberacao& liberacao);
    ~TfrmLiberacao() override;

    QPlainTextEdit* mObs;
    QLabel* Panel1;
    QWidget* pnlAutenticacao;
    QRadioButton* rbCartao;
    QRadioButton* rbUsuarioSenha;
    QWidget* pnlCartao;
    QLabel* lblCartao;
    QLineEdit* edtCartao;
    QWidget* pnlUsuarioSenha;
    QLabel* lblUsuario;
    QLineEdit* edtUsuario;
    QLabel* lblSenha;
    QLineEdit* edtSenha;
    QPushButton* btProsseguir;     // runs acLIberacao, or acAvancar when the operator may go on
    QPushButton* btfecharJanela;   // acFechar
    QPushButton* btLIberacaoRede;  // acRede
    QFrame* pnlWait;
    QLabel* lblAguardando;  // the wait panel's caption
    QLabel* lblAbortar;

    QAction* acLIberacao;  // "Liberar", F6
    QAction* acAvancar;    // "Avançar"
    QAction* acFechar;     // "Fechar", Esc
    QAction* acRede;       // "Rede"

    bool Exibida = false;              // the window has been shown
    TPermissaoWait* Espera = nullptr;  // the remote wait running, if any
    tLiberacao& Liberacao;

  public slots:
    void FormShow();
    void rbUsuarioSenhaChange();
    void acLIberacaoExecute();
    void acAvancarExecute();
    void acRedeExecute();
    void acFecharExecute();

  protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void done(int resultado) override;
    void reject() override;

  private:
    // The parts of the window, built in this order by the constructor.
    void montarAutenticacao();
    void montarEspera();
    QHBoxLayout* montarBotoes();
    void ligarAcoes();

    void ModoEspera(bool ligado);
    void ligarProsseguir(QAction* acao);

    QAction* acaoProsseguir_ = nullptr;
    QMetaObject::Connection prosseguir_;
    bool fecharAoTerminar_ = false;  // closing was asked while a remote wait ran
};

}  // namespace pdv::startup
