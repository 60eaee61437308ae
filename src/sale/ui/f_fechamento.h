// The closing wizard: the modal window in which an operator closes one draft of the sale window
// in three steps (payment term and values; what is paid now; summary and instalments).
//
// Step 1 (TabSheet1) lists the active payment terms in gridPrazo, each with a summary of the
// current totals, and takes the typed discount, surcharge, delivery fee and down payment, the
// bank-slip wallet, channel, quote validity and notes; the totals come from the window's
// calculator (TCalculoVenda). Step 2 (TabSheet3) hosts the payment frame for what is paid now.
// Step 3 (TabSheet2) shows the summary and, for a store-credit term, the instalment plan; F6 there
// hands the whole closing to ConcluirVenda (conclusao_venda.h). F6 moves forward, Esc leaves
// without saving; every close raises the data and picture downloads.
#pragma once

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/format/money.h"
#include "platform/json/json.h"
#include "platform/table/table.h"
#include "platform/table/table_model.h"
#include "sale/closing/calculo_venda.h"
#include "sale/closing/conclusao_venda.h"
#include "sale/closing/pagamento.h"

namespace pdv::startup {
class TConexao;
}

namespace pdv::sale {

class TframePagamento;

// The totals the sale window hands to the wizard's calculator: the four of every sale, and what
// the rows a pre-sale brought carry from its closing (its surcharge, freight and discount).
struct TotaisFechamento {
    double TotalBruto = 0;
    double TotalDescontavel = 0;
    double TotalPromocional = 0;
    double DescontoItens = 0;
    double DespesasPreVenda = 0;
    double FretePreVenda = 0;
    double DescontoPreVenda = 0;
};

// A value edit of the wizard: it holds a number and shows it through a display mask. Its number
// is the one last set while the text is the one shown for it; once the operator changes the text,
// the text read as every typed amount is (platform::format::valorDigitado): an empty text is 0, a
// text that does not read as a number, or reads as one too large for money, has none (nullopt).
class EdicaoValor : public QLineEdit {
    Q_OBJECT
  public:
    explicit EdicaoValor(QWidget* parent = nullptr);
    void setMascara(std::string mascara);
    void setValor(double valor);
    // The number as money (at money's four places): an amount's edit.
    std::optional<Centesimos4> Numero() const;
    // The number as a rate: the one last set keeps all its places (a rate worked out from a value
    // has seven) though the mask shows two; a typed one is Numero's.
    std::optional<double> Taxa() const;
    // Back to the text shown for the number last set.
    void Desfazer();

  signals:
    // The operator moved into or out of the edit (not a switch to another window).
    void entrou();
    void saiu();

  protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    std::string mascara_;
    double valor_ = 0;
    QString mostrado_;
};

// The plan's grid: a pending edit of a due date can be confirmed before the plan is read.
class GradeCrediario : public QTableView {
    Q_OBJECT
  public:
    using QTableView::QTableView;
    void ConfirmarEdicao();
};

class Tf_fechamento : public QDialog {
    Q_OBJECT

  public:
    explicit Tf_fechamento(QWidget* parent = nullptr);
    ~Tf_fechamento() override;

    std::string VendaId;      // the draft's hibrido_id
    bool Finalizada = false;  // the sale was saved and queued (or the edited quote sent)

    // Creates the wizard without owner, hands it the sale and its totals, shows it modally and
    // frees it. True when the sale was finished (the caller reloads its drafts).
    static bool Executar(const std::string& vendaId, const TotaisFechamento& totais);

    // ---- State
    TCalculoVenda Calculo;          // the sale window sets its totals (TotaisFechamento) before show
    platform::json::Object Venda;   // the sale document (MontarJsonVenda)
    Centesimos4 ValorAoEntrar = 0;  // the number of the value edit that has the focus, on entering
    std::string SerieTexto, DocumentoTexto;
    bool PrazosCarregados = false;
    int RecusasDesconto = 0;  // how many typed discounts were refused
    // Kept from creation to close; its main query reads the bank-slip wallets.
    std::unique_ptr<startup::TConexao> Conexao;

    // The payment terms (gridPrazo) and the instalment plan (gridCrediario).
    platform::table::Table qPagamento;
    platform::table::Table qCrediario;

    // ---- Controls
    QLabel* lEtapa;
    QTabWidget* PageControl1;
    QWidget* TabSheet1;  // step 1
    QWidget* TabSheet3;  // step 2
    QWidget* TabSheet2;  // step 3
    QAction* ac_fechar;
    QAction* ac_sair;
    QToolButton* BCButton4;
    QToolButton* btSair;

    // Step 1
    QFrame* pnlPrazo;
    QTableView* gridPrazo;
    QPlainTextEdit* DBMemo1;
    EdicaoValor* ed_AliqDesconto;
    EdicaoValor* ed_valorDesconto;
    EdicaoValor* ed_Aliqacrescimo;
    EdicaoValor* ed_acrescimo;
    EdicaoValor* ed_entrega;
    EdicaoValor* ed_valorEntrada;
    QComboBox* cb_boleto;  // the wallet id as each item's data
    QComboBox* cbCanal;
    QComboBox* cbModalidade;
    QLabel* lOrcamento;
    QDateEdit* edtVencimentoOrcamento;
    QLabel* lTipoEntrega;
    QComboBox* cbTipoEntrega;
    QPlainTextEdit* mObs;
    QFrame* pnlDescontoDefault;
    QLabel* lblDescontoDefaultDisplay;
    QLabel* lblDescontoPadrao;
    QFrame* pnlAcrescimoDefault;
    QLabel* lblAcrescimoDefaultDisplay1;
    QLabel* lblAcrecimoPadrao;
    QLabel* lTotalGeral;
    QLabel* lPromocao;
    QLabel* lblValorOperacao;
    QLabel* lTotalPagar;
    QLabel* lblCashBack;

    // Step 2
    QFrame* Panel10;
    TframePagamento* FramePagamento;
    QCheckBox* ck_receberEntrega;  // "Receber Na Entrega"
    QCheckBox* ck_contraVale;      // "Troco em Contra Vale"

    // Step 3
    QFrame* pnlResumo;
    QLabel *lCondicoes, *lVendedor, *lCliente, *lCPF;
    QLabel *lTotal, *lDesconto, *lAcrescimo, *lEntrega, *lEntrada, *lTotalVenda;
    QLabel* pnlLabelCrediario;
    GradeCrediario* gridCrediario;
    QPushButton* btAlteraDia;
    QCheckBox* ckVendaTroca;  // "Imprimir Comprovante Venda Para Troca"

    // ---- Routines
    void CarregarPrazos();
    void CarregarCanais();
    void CarregarModalidades();
    void CarregarVenda();
    void CarregarCarteirasBoleto();
    // Ends the action (MsgErro) when the typed discount was refused: said, both discount edits
    // back to 0, the totals and the terms' summaries redrawn without it, the discount edit typed
    // in (origem; the value when none) focused and selected. An amount money cannot hold, typed
    // in origem or worked out from it, ends it with "Valor Invalido": origem goes back (and
    // desfazer puts back what was set from it), the totals are worked out without it and origem
    // gets the focus with its text selected.
    void Recalcular(EdicaoValor* origem = nullptr, const std::function<void()>& desfazer = {});
    // True when the typed discount was refused (DescontoAceito) and reset to 0 before the totals
    // were shown. When an amount does not fit in money (TCalculoVenda::Calcular), nothing is
    // shown and the refusal is left to Recalcular.
    bool AtualizarTotais();
    void MontarResumoPrazos();
    // A term's summary line (row linha of qPagamento, ResumoDoPrazo) over the chosen term's totals,
    // in n instalments (1 when 0): "<term>     (03 x R$ 12,13)", with the down payment for a
    // store-credit term and the term's surcharge rate when it has one.
    std::string ResumoPrazo(int linha, int64_t n) const;
    // The same line with the given instalments in place of the whole in n: a credit card's
    // instalments of its own share each, several joined by " + " ("(03 x R$ 30,00 + 02 x R$ 25,00)").
    std::string ResumoPrazo(int linha, const std::vector<ParcelasResumo>& parcelas) const;
    void EstimarCashback();
    void MostrarEtapa(int etapa);
    void AvancarCondicoes();
    void AvancarPagamento();
    bool ValidarEntrega();
    void ConcluirVenda();
    // What the last step hands to sale::ConcluirVenda.
    ConclusaoVenda MontarConclusao();
    // The plan as the grid holds it (due dates as edited).
    std::vector<ParcelaCrediario> Parcelas() const;

  public slots:
    void FormShow();
    void ac_fecharExecute();
    void ac_sairExecute();
    void gridPrazoSelectEditor();
    void ck_receberEntregaChange();
    void btAlteraDiaClick();
    void PageControl1Change();

    void ed_entregaEnter() { entrar(ed_entrega); }
    void ed_acrescimoEnter() { entrar(ed_acrescimo); }
    void ed_valorDescontoEnter() { entrar(ed_valorDesconto); }
    void ed_valorEntradaEnter() { entrar(ed_valorEntrada); }
    void ed_AliqacrescimoEnter() { entrar(ed_Aliqacrescimo); }
    void ed_AliqDescontoEnter() { entrar(ed_AliqDesconto); }
    void ed_entregaExit() { sairRecalculando(ed_entrega); }
    void ed_AliqacrescimoExit() { sairRecalculando(ed_Aliqacrescimo); }
    void ed_AliqDescontoExit() { sairRecalculando(ed_AliqDesconto); }
    void ed_valorEntradaExit() { sairRecalculando(ed_valorEntrada); }
    void ed_acrescimoExit();
    void ed_valorDescontoExit();

  protected:
    void showEvent(QShowEvent* event) override;
    void done(int resultado) override;
    bool eventFilter(QObject* objeto, QEvent* evento) override;

  private:
    // The window's parts, built in this order by the constructor.
    void montarEtapaCondicoes();
    void montarEtapaPagamento();
    void montarEtapaResumo();
    QHBoxLayout* montarRodape();
    void montarDados();
    void ligarEventos();
    void entrar(EdicaoValor* edicao);
    void sairRecalculando(EdicaoValor* edicao);
    // The amount (EdicaoValor::Numero) or the rate (EdicaoValor::Taxa) of a value edit; "Valor
    // Invalido" ends the operation when it has none.
    Centesimos4 valorDe(const EdicaoValor* edicao) const;
    double taxaDe(const EdicaoValor* edicao) const;
    // True when the edit's number differs from ValorAoEntrar; an unreadable text is put back and
    // refused.
    bool mudou(EdicaoValor* edicao);
    // "Valor Invalido" ends the action, the edit focused with its text selected.
    [[noreturn]] void recusar(EdicaoValor* edicao);
    // Makes a row of the term list the current one; the selection handler runs once.
    void selecionarPrazo(int linha);
    void mostrarResumo(const ResumoCrediario& resumo);
    void corDoPainel(QFrame* painel, bool destaque, const QColor& cor);

    platform::table::TableModel* modeloPrazo_;
    platform::table::TableModel* modeloCrediario_;
    bool mostrada_ = false;
    bool etapaPagamento_ = false;  // the payment step is due (AvancarCondicoes)
    bool foraDaFaixa_ = false;     // the last totals held an amount money cannot hold
    bool refazendo_ = false;       // the totals are being worked out again after a refusal
};

}  // namespace pdv::sale
