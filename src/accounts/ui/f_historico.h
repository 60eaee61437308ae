// The customer history window: one customer's registration card and, a page at a time, the
// customer's sales, conditional sales and reservations, returns, open and paid store-credit
// instalments, quotes and credit vouchers with their totals, and the actions on each page's
// selected row (reprints, exchange slip, booklet and promissory notes, the NFC-e of a DAV, the
// resend of a SAT/MFE coupon, quotes, receipts, bank slips).
//
// Each page loads when it is shown and again on "Buscar (F4)"; every request runs behind the wait
// window, off the window's thread, and nothing else starts meanwhile. An action on an empty list
// does nothing.
#pragma once

#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <cstdint>
#include <functional>

#include "accounts/historico_cliente.h"
#include "startup/backoffice/backoffice.h"

namespace pdv::sale {
class TframePessoaGet;
}
namespace pdv::startup {
class TFrame1;
}

namespace pdv::accounts {

class Tf_historico : public QDialog {
    Q_OBJECT
  public:
    explicit Tf_historico(QWidget* parent = nullptr);
    ~Tf_historico() override;

    // Shows the history of that customer modally (an id of 0 or less opens the customer search
    // first).
    static void Executar(int64_t pessoaId);

    // The customer id of the frame (0 when it is not a number).
    int64_t ClienteId() const;

    ListasHistorico listas;

    // Top bar.
    sale::TframePessoaGet* framePessoaGet1;
    QLineEdit* edt_produto;      // "Contenha Produto"
    startup::TFrame1* Frame1_1;  // company, "Consolidado" first
    QDateEdit* edData;           // "A Partir"
    QPushButton* btBuscar;       // "Buscar (F4)"
    QTabWidget* pageHistorico;
    QWidget* tsCadastro;
    QWidget* tsVendas;
    QWidget* tsCondicionais;
    QWidget* tsDevolucoes;
    QWidget* tsPendentes;
    QWidget* tsQuitados;
    QWidget* tsOrcamentos;
    QWidget* tsVales;

    // "Cadastro".
    QLineEdit* edtRazao;
    QLineEdit* edtFantasia;
    QLineEdit* edtApelido;
    QLineEdit* edtCpfCnpj;
    QLineEdit* edtRgIe;
    QLineEdit* edtCnh;
    QLineEdit* edtProdutorRural;
    QLineEdit* edtNomeMae;
    QLineEdit* edtRenda;
    QLineEdit* edtLimite;
    QLineEdit* edtTipoPessoa;
    QLineEdit* edtNascimento;
    QPlainTextEdit* mmObservacao;
    QTabWidget* pageCadastro;  // "Endereços", "Telefone", "Emails", "Classificação"
    QTableView* gridEnderecos;
    QTableView* gridFones;
    QTableView* gridEmails;
    QTableView* gridClassificacao;

    // "Vendas".
    QTableView* gridVendas;
    QCheckBox* ckDocumentoFiscais;  // "Trazer Somente Documentos Fiscais (CUPOM)"
    QCheckBox* ckStatus;            // "Somente Cupons Pendentes"
    QWidget* pnlEnviarSefaz;
    QPushButton* btEnviarSefaz;
    QPushButton* btImprimirVenda;
    QPushButton* btCopiarVenda;
    QPushButton* btCarne;
    QPushButton* btPromissoria;
    QPushButton* btValePresente;
    QPushButton* btNfce;
    QLabel* lblTotalVenda;

    // "Condicionais/Reserva".
    QTableView* gridCondicionais;
    QPushButton* btImprimirCondicional;
    QPushButton* btVisualizarCondicional;
    QLabel* lblPendente;
    QLabel* lblVendido;

    // "Devoluções".
    QTableView* gridDevolucoes;
    QPushButton* btImprimirDevolucao;
    QPushButton* btVisualizarDevolucao;  // disabled
    QLabel* lblTotalDevolucao;

    // "Crediario(pendentes)".
    QTableView* gridPendentes;
    QPushButton* btBoleto;
    QPushButton* btImpPendencias;
    QLabel* lblVencido;
    QLabel* lblVencer;
    QLabel* lblTotalPendente;

    // "Crediario (Quitados)".
    QTableView* gridQuitados;
    QPushButton* btRecibo;
    QLabel* lblTotalPago;

    // "Orçamentos".
    QTableView* gridOrcamentos;
    QPushButton* btImprimirOrcamento;
    QPushButton* btEditarOrcamento;
    QPushButton* btConverterOrcamento;
    QPushButton* btCopiarOrcamento;

    // "Vale Crédito".
    QTableView* gridVales;
    QPushButton* btImprimirVale;  // disabled
    QPushButton* btDetalhesVale;  // disabled
    QLabel* lblUtilizado;
    QLabel* lblDisponivel;
    QLabel* lblBloqueado;

    QAction* ac_sair;    // "Sair", Esc
    QAction* ac_buscar;  // "Buscar (F1)", F4: the page shown, loaded again
    QAction* Action1;    // "Clientes", F1: another customer
    QAction* ac_boleto;  // "Boleto"
    QAction* acNfce;     // "Gerar NFC-e"

  public slots:
    void FormShow();
    // Checks the customer of the frame (the search opens when it is empty); then the page shown
    // is loaded again and the pages of a customer above 1 are shown. False when no valid customer.
    bool EditIDExit();
    void Action1Execute();
    void ac_buscarExecute();
    void ckDocumentoFiscaisChange();

    void btImprimirVendaClick();
    void btCopiarVendaClick();
    void btCarneClick();
    void btPromissoriaClick();
    void btValePresenteClick();
    void acNfceExecute();
    void btEnviarSefazClick();
    void btImprimirCondicionalClick();
    void btVisualizarCondicionalClick();
    void btImprimirDevolucaoClick();
    void ac_boletoExecute();
    void btImpPendenciasClick();
    void btReciboClick();
    void btImprimirOrcamentoClick();
    void btEditarOrcamentoClick();
    void btConverterOrcamentoClick();
    void btCopiarOrcamentoClick();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    // The parts of the window, built in this order by the constructor.
    void montarTopo(QVBoxLayout* raiz);
    void montarCadastro();
    void montarVendas();
    void montarPaginasListas();
    void montarAcoes();
    QWidget* paginaLista(QTableView*& grade, const char* nomeGrade, platform::table::Table& lista,
                         const std::vector<QWidget*>& botoes, const std::vector<QLabel*>& totais);
    QPushButton* botao(const char* nome, const char* legenda, void (Tf_historico::*slot)());
    // Runs a handler unless a request of the window is under way.
    void executar(void (Tf_historico::*slot)());
    void executar(const std::function<void()>& trabalho, bool carga);
    void carregarCadastro();
    void carregarPagina(QTableView* grade, platform::table::Table& lista,
                        const std::function<void()>& carregar);
    void atualizarPaginasVisiveis();
    // The selected row of the list, -1 for an empty list.
    int linha(QTableView* grade, platform::table::Table& lista) const;
    // Imports an order into the sale window through its seam, then closes; false when it is not
    // available.
    bool importarPedido(int64_t tipoDocumento, int64_t pedidoId, bool converter, bool editar);
    void imprimirCarne(bool promissoria);

    startup::WaitFor espera_;
    bool esperando_ = false;
    bool recarregar_ = false;
    bool mostrada_ = false;
};

}  // namespace pdv::accounts
