// The pre-sale closing window: a pre-sale terminal's close action opens it in place of the closing
// wizard. The operator chooses the payment term (gridPrazo, each with its summary for the current
// figures; Enter there moves on to the discount rate) and may set a delivery fee, a surcharge, a discount
// (value or %), a down payment (store-credit terms only) and notes. "Concluir(F6)" asks the comanda, checks
// the discount ceiling, concludes the pre-sale (fecha_prevenda.h: spread, totals, queue and local rows
// dropped in one transaction) and then prints it, so a retry never prints it twice. Esc leaves, keeping the
// notes and the chosen term in the draft. No payment is taken here.
#pragma once

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>

#include <functional>
#include <string>
#include <vector>

#include "sale/closing/calculo_venda.h"
#include "sale/prevenda/fecha_prevenda.h"
#include "sale/ui/f_fechamento.h"

namespace pdv::sale {

class TfrmFechaPreVenda : public QDialog {
    Q_OBJECT
  public:
    explicit TfrmFechaPreVenda(QWidget* parent = nullptr);

    // Creates the window for the draft with the sale window's totals, shows it modally and frees
    // it. True when the pre-sale was concluded (the caller reloads its drafts).
    static bool Executar(const std::string& hibridoId, const TotaisFechamento& totais);

    // ---- State (set by the caller before show)
    std::string HibridoId;
    double TotalDescontavel = 0, TotalPromocional = 0, TotalBruto = 0, DescontoItens = 0;
    double ValorDescontoPadrao = 0;
    double ValorEntrada = 0;
    double TotalPagar = 0;
    double ValorAoEntrar = 0;
    bool DescontoPorAliquota = false;
    bool Concluida = false;
    std::vector<PrazoPreVenda> qPagamento;
    // The figures last worked out: the ones shown, checked and concluded.
    TotaisPreVenda Totais;

    // ---- Controls
    QTableWidget* gridPrazo;
    EdicaoValor* ed_entrega;
    EdicaoValor* ed_AliqDesconto;
    EdicaoValor* ed_valorDesconto;
    EdicaoValor* ed_Aliqacrescimo;
    EdicaoValor* ed_acrescimo;
    EdicaoValor* ed_valorEntrada;
    QPlainTextEdit* mObs;
    QLabel* lTotalGeral;
    QLabel* lTotalPagar;
    QLabel* lPromocao;
    QLabel* lDescontoPadrao;
    QPushButton* btConcluir;
    QAction* acConcluir;
    QAction* acFechar;

    // The term now chosen (the first when none).
    const PrazoPreVenda& PrazoAtual() const;
    // The totals from the edits (CalcularPreVenda). A discount below 0 or above what may be
    // discounted is refused (said, both discount edits back to 0, the totals without it, the
    // discount edit typed in focused); false when a value was refused. An amount money cannot
    // hold, typed in origem or worked out from it, is refused with "Valor Invalido": origem goes
    // back, the totals are worked out without it and it gets the focus with its text selected.
    bool Recalcular(EdicaoValor* origem = nullptr);
    void RecalcularAcrescimo(bool recalcular);
    void MontarResumoPrazos();

  public slots:
    void acConcluirExecute();

  protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

  private:
    // The parts of the window, built in this order by the constructor.
    void montarCampos();
    void montarDisposicao();
    void ligarCampos();

    void CarregarPrazos();
    void CarregarVenda();
    // The edit's amount (EdicaoValor::Numero) or rate (EdicaoValor::Taxa); an unreadable text is
    // refused as recusar says.
    Centesimos4 valor(EdicaoValor* edicao);
    double taxa(EdicaoValor* edicao);
    // "Valor Invalido" ends the action: the edit goes back to its number, refazer (when given)
    // works the totals out again, and the edit gets the focus with its text selected.
    [[noreturn]] void recusar(EdicaoValor* edicao, const std::function<void()>& refazer);
    // The sale's totals and the chosen term's discount, for the calculation.
    EntradasPreVenda entradas() const;
    // Leaving without concluding: the notes and the term stay in the draft (once).
    void sair();
    bool mostrado_ = false;
    bool notasSalvas_ = false;
    bool refazendo_ = false;  // the totals are being worked out again after a refusal
};

}  // namespace pdv::sale
