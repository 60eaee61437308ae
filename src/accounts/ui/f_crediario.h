// The collection of a customer's store-credit instalments: the customer (Enter in the id field
// loads the open instalments; an empty field opens the customer search), the grid of instalments
// (Enter opens the instalment dialog: the amount taken and the waiver of interest and fine), the
// totals, "Imp. Venda" (the instalment's sale), "Pendencias" (the open instalments printed) and
// "Concluir" (F6: the waiver's approval, the payment window, the settlement and its receipt). Esc
// asks whether to leave unless a settlement was made.
#pragma once

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <string>

#include "accounts/crediario.h"

namespace pdv::sale {
class TframePessoaGet;
}

namespace pdv::accounts {

class Tf_crediario : public QDialog {
    Q_OBJECT
  public:
    explicit Tf_crediario(QWidget* parent = nullptr);
    ~Tf_crediario() override;

    // Shows a new window modally (AbrirFormModal). The storeCreditWindow seam.
    static void Executar();

    TCrediario Crediario;
    std::string IdAnterior;
    bool PodeFechar = false;

    sale::TframePessoaGet* framePessoaGet1;
    QLabel* lblHora;
    QTableView* DBGrid1;
    QWidget* Panel3;
    QLabel *lDiasAtraso, *lValor, *lValorDesconto, *lValorMulta, *lValorJuros, *lLoja, *lFormaPagamento;
    QLineEdit *ed_geral, *ed_acrescimo, *ed_pagar, *ed_pago, *ed_pendente;
    QPushButton *btImpVenda, *btPendencia, *btConcluir;
    QAction* ac_ImpVenda;
    QAction* ac_pendencia;
    QAction* ac_concluir;
    QAction* Action1;  // "Sair"

  public slots:
    void EditIDKeyDown();
    void ac_ImpVendaExecute();
    void ac_pendenciaExecute();
    void ac_concluirExecute();
    // Recomputes the totals and shows them ("Valor Invalido" for totals money cannot hold, which
    // gives false).
    bool RecalcularTotais();

  protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void done(int resultado) override;

  private:
    // The parts of the window, built in this order by the constructor.
    void montarDetalhe(QVBoxLayout* raiz);
    void montarTotais(QVBoxLayout* raiz);
    void montarBotoes(QVBoxLayout* raiz);
    void ligarAcoes();
    void ligarGrade();

    void abrirBaixa();
    void mostrarDetalhe();
};

// One instalment of the collection: the amount taken ("Total Pago") and the waiver switch; Enter in
// the amount, "Confirmar" and Esc close it, the amount staying in the row. Switching the waiver
// shows the row's new amounts and keeps the amount typed.
class Tf_crediarioBaixa : public QDialog {
    Q_OBJECT
  public:
    Tf_crediarioBaixa(TCrediario& crediario, QWidget* parent = nullptr);

    QLineEdit *edValor, *edValorJuros, *edValorMulta, *edValorDesconto, *edTotalPagar;
    QLineEdit* ed_pago;
    QCheckBox* DBCheckBox1;
    QAction* acConfirmar;
    QAction* sair;

  public slots:
    void acConfirmarExecute();
    void DBCheckBox1Change();

  protected:
    void showEvent(QShowEvent* e) override;

  private:
    void mostrar();
    // A money column of the current row as the dialog shows it.
    QString valorDaLinha(const char* campo) const;
    TCrediario& crediario_;
};

}  // namespace pdv::accounts
