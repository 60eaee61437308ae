// The cash-register closing: the operator types the amounts counted per kind and a remark; "Confirma"
// (F6) closes the open register on the back office and shows the amounts it expected beside the
// informed ones with a status per kind, where final remarks may be sent ("Enviar"). A back office
// that cannot be reached gets the closing through the upload queue (the register closes here at
// once); one that refuses it keeps the register open and says why. Esc leaves.
#pragma once

#include <QAction>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>

#include <string>

#include "platform/json/json.h"

namespace pdv::accounts {

class Tf_fechamentoCaixa : public QDialog {
    Q_OBJECT
  public:
    explicit Tf_fechamentoCaixa(QWidget* parent = nullptr);

    // Shows the window modally (AbrirFormModal). The cashClosingWindow seam.
    static void Executar();

    // The back office's id of the register being closed, set by "Confirma".
    std::string CaixaServidorId;

    QStackedWidget* PageControl1;
    QWidget* TabSheet1;
    QWidget* TabSheet2;
    QLineEdit* ed_efetivo;
    QLineEdit* ed_credito;
    QLineEdit* ed_debito;
    QLineEdit* ed_vale;
    QPlainTextEdit* mObsCaixa;
    QLabel *lEsperadoDinheiro, *lEsperadoDebito, *lEsperadoCredito, *lEsperadoVale;
    QLabel *lInformadoDinheiro, *lInformadoDebito, *lInformadoCredito, *lInformadoVale;
    QFrame *pnlDinheiro, *pnlDebito, *pnlCredito, *pnlVale;
    QLabel *lStatusDinheiro, *lStatusDebito, *lStatusCredito, *lStatusVale;
    QPlainTextEdit* mObsCaixa1;
    QPushButton* btConfirma;
    QPushButton* btEnviar;
    QPushButton* btFechar;
    QAction* Action1;  // "Cancelar"
    QAction* Action2;  // "Confirma"
    QAction* acConsideracaoFinal;

  public slots:
    void Action2Execute();
    void acConsideracaoFinalExecute();

  protected:
    void showEvent(QShowEvent* e) override;

  private:
    // Page 2 with the preview reply's expected and informed amounts and each kind's status.
    void mostrarComparacao(platform::json::Object& previa);
};

}  // namespace pdv::accounts
