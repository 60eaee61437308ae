// The payment frame: the panel in which an operator records how an amount is paid now, one
// line per payment chosen from a fixed list of methods, until the lines cover the amount due.
// It never writes to the local database; its host reads the lines (TPagamento) and stores them.
//
// The methods list picks a page; each page registers its kind of line (TPagamento does the
// checks and builds the line); after a registration the list has the focus on "Efetivo
// (dinheiro)" again. The voucher look-ups and the cashback query run behind the wait window.
#pragma once

#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/json/json.h"
#include "sale/closing/pagamento.h"

namespace pdv::sale {

class TframePagamento : public QWidget {
    Q_OBJECT

  public:
    explicit TframePagamento(QWidget* parent = nullptr);
    ~TframePagamento() override;

    // Starts a payment of valor: the lines are emptied and the method lists loaded;
    // trocoAlemDoEfetivo allows change beyond the cash lines (see TPagamento::IniciarPagamento).
    void IniciarPagamento(int maxParcelas, int64_t pessoaId, double valor, bool ehVenda,
                          const std::string& operacao, int64_t documento,
                          PermissaoTroco trocoAlemDoEfetivo = {});
    // True when the lines may be accepted (see TPagamento::ValidarPagamento).
    bool ValidarPagamento();
    // Recomputes the paid total and the display panel.
    void AtualizarDisplay();

    // The lines and their figures (ValorPago, ValorTroco, GerarQuitacao, TemPix, TemCartao).
    TPagamento& Pagamento() { return pagamento_; }
    const TPagamento& Pagamento() const { return pagamento_; }

    // The same figures as plain values (double), as the hosts read them.
    double ValorPago() const { return platform::format::deFixo(pagamento_.ValorPago()); }
    double ValorTroco() const { return platform::format::deFixo(pagamento_.ValorTroco()); }
    bool TemPix() const { return pagamento_.TemPix(); }
    bool TemCartao() const { return pagamento_.TemCartao(); }
    // The lines as a JSON array text (see TPagamento::GerarQuitacao); the grid shows a change line
    // it adds.
    void GerarQuitacao(int64_t pdvId, int64_t hibridoBaixaId, bool semTroco, std::string& json);

    // Places the "Pix(Efi Bank)" page's contents (a widget that may disable and enable ListBox1
    // itself); the frame takes it over and drops one placed before.
    void DefinirPaginaPix(QWidget* pagina);

    // The entry last selected in the methods list; -1 for none.
    int MetodoSelecionado() const { return metodoSelecionado_; }

    // Every control of the frame Tab stops at, in the order it shows them: the methods list, each
    // page's fields and buttons (the PIX charge page's as placed), the lines' grid. Only the shown
    // page's take their turn. A host that adds controls of its own lists them after these and
    // chains them all in one ring (platform::ui::ordemTab).
    std::vector<QWidget*> ParadasTab() const;

    // Set by a sale host before the operator opens the cashback page.
    platform::json::Object Venda;  // the sale document (its itens are read)
    std::string ClienteId;         // the customer id as text
    double AliqDesconto = 0;       // the order-level discount percentage

    // The methods list: "Efetivo (dinheiro)", "Cartão Crédito", ... "CashBack".
    QListWidget* ListBox1 = nullptr;

    // Display, lines and pages.
    QLabel* pnlDisplay = nullptr;
    QTableWidget* gridValores = nullptr;
    QStackedWidget* PageControl1 = nullptr;
    QWidget *tabDinheiro = nullptr, *tabCredito = nullptr, *tabDebito = nullptr, *tabCheque = nullptr;
    QWidget *tabValeCredito = nullptr, *tabTEF = nullptr, *tabPix = nullptr, *tbValePresente = nullptr;
    QWidget *tabPixEfiBank = nullptr, *tabCashBack = nullptr, *tabNeutra = nullptr;

    // Cash.
    QComboBox* DBLookupComboBox1 = nullptr;
    QLineEdit* ed_valorDinheiro = nullptr;
    QPushButton* btRegistrarDinheiro = nullptr;
    // Credit and debit cards.
    QComboBox* cbCredito = nullptr;
    QLineEdit* ed_valorCredito = nullptr;
    QLineEdit* ed_autorizacaoCredito = nullptr;
    QLineEdit* edtNParcelasCredito = nullptr;
    QPushButton* btRegistrarCredito = nullptr;
    QComboBox* cbDebito = nullptr;
    QLineEdit* ed_valorDebito = nullptr;
    QLineEdit* ed_autorizacaoDebito = nullptr;
    QPushButton* btRegistrarDebito = nullptr;
    // Cheque.
    QLineEdit *edtNumeroCheque = nullptr, *edtNomeBanco = nullptr, *edtDocumentoCheque = nullptr;
    QLineEdit *edtNomeCheque = nullptr, *edtValorCheque = nullptr, *edtAgencia = nullptr;
    QLineEdit *edtAgenciaDigito = nullptr, *edtConta = nullptr, *edtContaDigito = nullptr;
    QLineEdit* edtVencimento = nullptr;
    QPushButton* btRegistrarCheque = nullptr;
    // Credit voucher and gift voucher.
    QLineEdit* edtValeCredito = nullptr;
    QPushButton* btBuscarVale = nullptr;
    QLineEdit* edtValePresente = nullptr;
    QPushButton* btBuscarValePresente = nullptr;
    // Manual PIX.
    QComboBox* cbPix = nullptr;
    QLineEdit* ed_valorPix = nullptr;
    QPushButton* btRegistrarPix = nullptr;
    // Cashback.
    QLabel *lblCashBackDisponivel = nullptr, *lblCashBackFuturo = nullptr, *lblCashBackTeto = nullptr;
    QLabel *lblProdutos = nullptr, *lblCahBackEstimado = nullptr;
    QLineEdit* edtCashBack = nullptr;
    QPushButton* btCashBack = nullptr;

  signals:
    // Every IniciarPagamento, with its operation text and document: the origin of a PIX charge
    // the "Pix(Efi Bank)" page creates.
    void PagamentoIniciado(const QString& operacao, qlonglong documento);

  protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;
    // Enter that an edit of the frame acted on ends here: a dialog that hosts the frame does not
    // press its default button with it as well.
    void keyPressEvent(QKeyEvent* evento) override;

  private slots:
    void ListBox1SelectionChange();
    void btRegistrarDinheiroClick();
    void btRegistrarCreditoClick();
    void btRegistrarDebitoClick();
    void btRegistrarChequeClick();
    void btBuscarValeClick();
    void btRegistrarPixClick();
    void btBuscarValePresenteClick();
    void btCashBackClick();

  private:
    // The cash line from the cash page; true when it was registered.
    bool registrarDinheiro();
    // The payment pages, in the order of the methods list, and their keys.
    void construirPaginas();
    QGridLayout* novaPagina(QWidget*& destino, const char* nome);
    QPushButton* novoBotao(const char* nome, const char* legenda, void (TframePagamento::*clique)());
    void construirPaginasDinheiroECartoes();   // 0 cash, 1 credit card, 2 debit card
    void construirPaginaCheque();              // 3
    void construirPaginasValesPixECashback();  // 4 credit voucher to 9 cashback
    // The order Tab and Enter go through each page, and what Enter does in its edits.
    void ligarTeclasDasPaginas();
    void mostrarPagina(QWidget* pagina);
    // Where Enter in the methods list goes on the page: its first field; nothing on TEF.
    QWidget* primeiroCampo(QWidget* pagina) const;
    void paginaCashback();
    void CalcularCashback();
    // After a registration: the list has the focus and entry 0 ("Efetivo (dinheiro)").
    void voltarAoInicio();
    // A credit or gift voucher's look-up (lancar: true when the page clears its code): a code
    // cleared sends the list back to entry 0 (voltarAoInicio); any other end (a code kept, a
    // refusal by MsgErro) leaves the voucher's entry selected. Either way the list has the focus,
    // so the arrows choose a method: the look-up disables the window, which takes the focus from
    // the code's edit.
    void buscarVale(QLineEdit* codigo, const std::function<bool(const std::string&)>& lancar);
    // After a refused registration: the edit whose text was refused takes the focus with its text
    // selected, so what is typed next replaces it. Whether the registration went through.
    bool depoisDoRegistro(Registro r, QLineEdit* valor, QWidget* escolha = nullptr,
                          QLineEdit* outro = nullptr);
    void limparCheque(bool tudo);
    void atualizarGrade();
    const OpcaoPagamento* escolhido(const QComboBox* combo, const std::vector<OpcaoPagamento>& lista) const;
    startup::WaitFor espera();

    TPagamento pagamento_;
    ListasPagamento listas_;
    int metodoSelecionado_ = -1;
    // Each page's Tab stops, in the methods list's order (the PIX charge page's are read as placed).
    std::vector<std::vector<QWidget*>> paradasDasPaginas_;
    QVBoxLayout* layoutPix_ = nullptr;
    QWidget* paginaPix_ = nullptr;
};

}  // namespace pdv::sale
