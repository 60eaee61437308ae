// The return list: the back office's returns by customer name, status ("Ativo" or "Cancelada"),
// company where the goods came back, issue period and credit-voucher number, with their count and
// the back office's total; from here a new return on an origin sale (F5), one without an origin
// sale, the cancellation of the current return with a reason and the reprint of its voucher. It
// searches by itself once the typing settles (the first time with today's active returns), and at
// once when the status or a date changes.
#pragma once

#include <QAction>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QToolButton>

#include "platform/table/table.h"
#include "startup/ui/base/Form1.h"

namespace pdv::platform::table {
class TableModel;
}
namespace pdv::startup {
class TFrame1;
class TFrame2;
}  // namespace pdv::startup

namespace pdv::conditional {

class Tf_devolucaoFiltrar : public startup::TForm1 {
    Q_OBJECT
  public:
    explicit Tf_devolucaoFiltrar(QWidget* parent = nullptr);
    ~Tf_devolucaoFiltrar() override;

    // The window shown modally (the sale window's Ctrl+D).
    static void Executar();

    bool Pronto = false;  // false until the first search the timer started
    platform::table::Table cds_devolucao;
    QLineEdit *edt_nome, *edt_credito;
    startup::TFrame2* Frame2_1;
    startup::TFrame1* Frame1_1;
    QDateEdit *ed_emissao_inicial, *ed_emissao_final;
    QTableView* DBGrid1;
    QToolButton *b_localizar1, *b_novo1;
    QLabel* StatusTotal;
    QAction *acBuscar, *acNovo, *acEditar, *acInativar, *acImprimir, *acDevolucaoSemOrigem, *Action1;

  public slots:
    void ac_buscarExecute();
    void acNovoExecute();
    // "Editar" (F2, and the grid's menu): a confirmed return is only cancelled or reprinted, so it
    // opens the editor as "Novo" does.
    void acEditarExecute();
    void acInativarExecute();
    void acImprimirExecute();
    void acDevolucaoSemOrigemExecute();

  protected:
    void b_novoClick() override { acNovoExecute(); }
    void b_localizarClick() override { ac_buscarExecute(); }
    void b_InativarClick() override { acInativarExecute(); }
    void search() override;
    void showEvent(QShowEvent* e) override;

  private:
    // The parts of the window, built in this order by the constructor.
    void montarFiltros();
    void montarGrade();
    void montarAcoes();
    void montarBarra();
    void ligarFiltros();

    int64_t idAtual() const;
    platform::table::TableModel* modelo_;
    bool mostrado_ = false;
};

}  // namespace pdv::conditional
