// The login window: prepares the workstation (support files, version check, report templates),
// registers the terminal when the local terminal table is empty, runs the first full import,
// checks the operator and hands over to the main window. Its calls to the back office run in a
// worker behind the wait window (TfrmWait::runWhileWaiting), one step after the other.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <string>

#include "platform/seam/seam.h"
#include "startup/ui/base/janela_principal.h"

namespace pdv::startup {

namespace seams {
// Makes the main window the login hands over to (app/ui/frmPrincipal.h, filled at program start).
inline platform::seam::Seam<MainWindow*()> mainWindow{"mainWindow"};
}  // namespace seams

class Tfrm_login : public QWidget {
    Q_OBJECT

  public:
    explicit Tfrm_login(QWidget* parent = nullptr);
    ~Tfrm_login() override;

    QWidget* Panel1;
    QLabel* Image2;
    QLabel* lblRecuperaSenha;
    QLabel* lblVersion;
    QWidget* Panel2;
    QLineEdit* edtEmail;
    QLabel* Label1;
    QLineEdit* edtSenha;
    QLabel* Label2;
    QLineEdit* edtApelido;
    QLabel* lblApelido;
    QLabel* pnlRegistro;
    QPushButton* btLogar;
    QWidget* Panel3;
    QLabel* Image1;
    QLabel* Label3;
    QPlainTextEdit* mProcesso;

    // The installed version (conf.ini [geral] versao).
    std::string VersaoInstalada;

    // The set-up that runs when the window is first shown has finished.
    bool isPrepared() const { return preparado_; }
    // The main window, once the login handed over to it.
    MainWindow* Principal() const { return principal_.data(); }

    void AjustarLayoutRegistro();
    // Fetches the report templates; blocks, so the window runs it in a worker.
    void BaixarModelosRelatorio();

  public slots:
    void FormShow();
    void btLogarClick();
    void edtSenhaKeyPress();
    void Label3Click();

  protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void FormCreate();
    // Fetches the missing support files; blocks, so the window runs it in a worker.
    void downloadSupportFiles();
    bool runFirstImport(const std::string& token);
    // Runs FormShow once: after the window's first paint, or a second after it was shown when no
    // paint came (a window the system never exposes).
    void startFormShow();

    bool mostrado_ = false;
    bool iniciado_ = false;  // FormShow was started
    bool preparado_ = false;
    bool ocupado_ = false;   // a click on Logar is being handled
    bool fechando_ = false;  // the window was closed
    QPointer<MainWindow> principal_;
};

}  // namespace pdv::startup
