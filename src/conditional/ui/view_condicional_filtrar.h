// The conditional list: the conditional sales and reservations of the back office found by
// customer, seller, status, operation kind, issue and completion periods, product and reference,
// with what is still pending; from here a conditional is created (F5), edited (F2), cancelled,
// printed, given back, its customer's history opened, and the three list reports shown ("Lista
// Simples", "Lista Completa", "Lista Itens"). It searches by itself once the typing settles (750
// ms) and at F4; Esc closes it.
#pragma once

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>
#include <QToolButton>

#include "platform/table/table.h"
#include "startup/ui/base/Form1.h"
#include "startup/ui/base/Frame2.h"

namespace pdv::conditional {

class Tfrm_CondicionalFIltrar : public startup::TForm1 {
    Q_OBJECT
  public:
    explicit Tfrm_CondicionalFIltrar(QWidget* parent = nullptr);
    ~Tfrm_CondicionalFIltrar() override;

    // The window, shown modally (the sale window's F9).
    static void Executar();

    QLineEdit *edt_nome, *edt_vendedor, *edt_produto, *edt_referencia;
    startup::TFrame2* Frame2_1;
    QLineEdit *ed_emissao_inicial, *ed_emissao_final, *ed_conclusao_inicial, *ed_conclusao_final;
    QComboBox* cbTipoOperacao;
    QComboBox* cbRegistro;
    QLabel *lRegistroEncontado, *lTotalPendente;
    QTableView* DBGrid1;
    QToolButton *b_localizar1, *b_localizar2, *b_localizar3, *b_localizar4;
    QMenu* menuRelatorio;
    QAction *acBuscar, *acNovo, *acEditar, *acInativar, *acImprimir, *acDevolver, *acRelatorio, *acReportFull,
        *acReportItem, *acHistorico, *Action1;

    platform::table::Table cds_condicional, cds_full, cds_produtos;

  public slots:
    void ac_buscarExecute();
    void acNovoExecute();
    void acEditarExecute();
    void acInativarExecute();
    void acImprimirExecute();
    void acDevolverExecute();
    void acHistoricoExecute();
    void acRelatorioExecute();
    void acReportFullExecute();
    void acReportItemExecute();
    void cb_statusChange();

  protected:
    void b_novoClick() override { acNovoExecute(); }
    void b_editarClick() override { acEditarExecute(); }
    void b_localizarClick() override { ac_buscarExecute(); }
    void b_InativarClick() override { acInativarExecute(); }
    void search() override { ac_buscarExecute(); }
    void showEvent(QShowEvent* e) override;

  private:
    // The parts of the window, built in this order by the constructor.
    void montarFiltros();
    void montarGrade();
    void montarAcoes();
    void montarBarra();
    void ligarFiltros();

    // The id of the current row (0 on an empty list).
    int64_t idAtual() const;
    // Searches again after an action on the current row and keeps that conditional's row current
    // (the first row when it left the list), so the next action acts on the same conditional.
    void recarregarMantendoLinha();
    // Lists into the table by the filters; the record-count code given.
    bool listar(platform::table::Table& tabela, const char* listagem, int quantidade);
    void textoAlterado();
    bool mostrado_ = false;
};

}  // namespace pdv::conditional
