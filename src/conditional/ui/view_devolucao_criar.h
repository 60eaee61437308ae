// The return editor: the origin sale found by its protocol (or chosen in the sale finder by
// product), its header, the items chosen for return (added through the item choice, removed with
// Del), an observation and "Confirmar" (F6), which confirms the return and prints the voucher
// with its credit voucher. Closing the window in any way asks first when items were chosen.
#pragma once

#include <QAction>
#include <QDialog>
#include <QFrame>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>

#include <memory>
#include <string>

#include "platform/table/table.h"

namespace pdv::platform::table {
class TableModel;
}

namespace pdv::conditional {

class TDevolucao;

class Tf_devolucaoCriar : public QDialog {
    Q_OBJECT

  public:
    explicit Tf_devolucaoCriar(QWidget* parent = nullptr);
    ~Tf_devolucaoCriar() override;

    // Fills the sale's header, the totals and the item list from the open return.
    void Preencher();

    TDevolucao& Devolucao() { return *devolucao_; }
    std::string TextoAnterior;
    platform::table::Table cds_itens;

    QFrame *pnlTitle, *pnlBanner, *pnlDadosCliente, *Panel4;
    QLineEdit *ed_protocolo, *ed_produtoID;
    QToolButton* SpeedButton2;
    QLineEdit *edtDataEmissao, *edtDocumento, *edtTipoDocumento, *edtPrazo, *edtMeioPagamento, *edtValor;
    QLineEdit *edtCliente, *edtVendedor, *edtLoja, *edtTotalDevolucao, *edtTotalItens;
    QTableView* DBGrid1;
    QPlainTextEdit* mObs;
    QPushButton *btIncluir, *btCancelar, *btConfirmar;
    QAction *ac_sair, *ac_confirmar, *ac_busca, *ac_incluir, *ac_remover;

  public slots:
    void ac_buscaExecute();
    void SpeedButton2Click();
    void ac_incluirExecute();
    void ac_removerExecute();
    void ac_confirmarExecute();
    // Asks before dropping chosen items; closes when there are none or the operator agrees.
    void reject() override;

    // The item grid's columns in fixed shares of its width, run as the grid is resized.
    void AjustarColunas();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // The parts of the window, built in this order by the constructor.
    void montarTitulo();
    void montarDadosVenda();
    void montarItens();
    void ligarAcoes();
    QFrame* montarBotoes();

    std::unique_ptr<TDevolucao> devolucao_;
    platform::table::TableModel* modelo_;
    bool confirmado_ = false;
};

}  // namespace pdv::conditional
