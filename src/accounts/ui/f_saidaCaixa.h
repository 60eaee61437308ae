// A cash withdrawal ("sangria") or deposit ("supply") of the operator's open register: the related
// person (optional: leaving the empty field opens the customer search), the amount and a remark;
// "Confirma" (F6) records it on the back office and prints its slip; Esc leaves.
#pragma once

#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <string>

namespace pdv::sale {
class TframePessoaGet;
}

namespace pdv::accounts {

class Tf_saidaCaixa : public QDialog {
    Q_OBJECT
  public:
    explicit Tf_saidaCaixa(QWidget* parent = nullptr);

    // Shows the window modally for the register (its back-office id as text) with that kind and
    // caption. The cashInOutWindow seam.
    static void Executar(const std::string& tipo, const std::string& caixaId, const std::string& titulo);

    std::string Tipo;        // "sangria" or "supply"
    std::string CaixaId;     // the register's back-office id
    std::string IdAnterior;  // the person id when its field took the focus

    sale::TframePessoaGet* framePessoa;
    QLineEdit* ed_valor;
    QPlainTextEdit* m_obs;
    QPushButton* btConfirma;
    QPushButton* btCancelar;
    QAction* ac_confirma;
    QAction* ac_cancelar;

  public slots:
    void ac_confirmaExecute();

  protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

  private:
    // Leaving the person field: a changed (or never entered) id is looked up; false keeps the
    // focus there.
    bool EditIDExit();
};

}  // namespace pdv::accounts
