// The sale window: one tab per open draft of the terminal, the checkout code line where items are
// typed or scanned as "quantity * code", the items grid, the running totals, the customer, seller
// and CPF of the current sale, the product picture, and the actions of the sale with their keys.
//
// The counter layout (parameter layout "balcao") edits items in a grid of its own
// (ui/grade_balcao.h).
#pragma once

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/json/json.h"
#include "sale/closing/fechamento_acao.h"
#include "sale/draft/venda_aberta.h"
#include "sale/draft/venda_acoes.h"
#include "sale/ui/balcao_cabecalho.h"
#include "sale/ui/f_fechamento.h"
#include "sale/ui/frmFechaPreVenda.h"

namespace pdv::sale {

class TgridBalcao;
class TqBalcaoItens;

class Tform_venda : public QDialog {
    Q_OBJECT

  public:
    explicit Tform_venda(QWidget* parent = nullptr);
    ~Tform_venda() override;

    // Opens the window modally in the configured window mode (conf.ini [Form] janela) over the
    // parent, after the session's register check; the main window's "Vendas".
    static void Executar(QWidget* parent);

    // Window state.
    platform::json::Object Venda;  // header of the current sale (CarregarVendaAtual)
    TotaisVenda Totais;            // running totals of the current sale
    bool ModoTroca = false;        // exchange mode: the next item's quantity is negated
    bool SelecionarEnderecoPrincipal = false;
    int64_t TabelaAnterior = 0;  // the checkout combo's table when it took the focus

    // The supervisor actions the window calls (sale/venda_acoes.h); a test may put its own.
    struct Acoes {
        std::function<bool(int64_t)> cancelar = &CancelarVenda;
        std::function<bool(int64_t, const LinhasDaGrade&)> remover = &RemoverItem;
        std::function<bool(int64_t, const LinhasDaGrade&)> alterarPreco = &AlterarPreco;
        std::function<void(int64_t)> verCusto = &VerCusto;
        // The closing wizard; true when the sale was finished.
        std::function<bool(const std::string&, const TotaisFechamento&)> fechamento =
            &Tf_fechamento::Executar;
        // The pre-sale closing of a pre-sale terminal; true when the pre-sale was concluded.
        std::function<bool(const std::string&, const TotaisFechamento&)> fechamentoPreVenda =
            &TfrmFechaPreVenda::Executar;
    } acoes;

    // Controls (the system's names).
    QLabel* lblDadosEmpresa;
    QLabel* lblUsuario;
    QLabel* lblCaixa;
    QPushButton* btAbreCaixa;
    QToolButton* SpeedButton1;  // the menu button
    QFrame* pnlSaidaEntrada;
    QRadioButton* rbSaida;
    QRadioButton* rbEntrada;
    QTabBar* TabControl1;
    QFrame* pnlVendas;  // the checkout area
    QFrame* pnlBasePDV;
    QFrame* pnlLateral;  // the side panel: picture and code line
    QLabel* Image2;      // the product picture
    QFrame* pnlCodigo;
    QFrame* Shape1;      // the code line's frame (light red in exchange mode)
    QLabel* lblCodigo;   // the code line
    QFrame* pnlDireita;  // the items grid and the totals
    QTableView* dbGridItens;
    QStandardItemModel* qryItens;
    QLabel* Label5;
    QLabel* lblSubTotal;
    QLabel* lblPecas;
    QLabel* lCashBack;
    QLineEdit* ed_cliente;
    QToolButton* sbEndereco;  // "Endereços": the delivery address of the customer
    QLineEdit* ed_vendedor;
    QLineEdit* ed_cpf;
    QComboBox* cb_tabela_pdv;
    QFrame* pnlDisponivel;  // the "available" picture when no sale is open
    QLabel* Image3;
    QFrame* pnlBalcao;  // the counter layout
    QComboBox* cb_entrega;
    TpnlBalcaoCabecalho* pnlBalcaoCabecalho;  // customer, addresses, seller, notes, "Aplicar ST"
    TgridBalcao* gridBalcao;                  // the counter layout's items, over qbalcaoitens
    TqBalcaoItens* qbalcaoitens;
    QComboBox* cb_tabela;
    QLabel* lBalcaoTotalBruto;
    QLabel* lBalcaoTotalDesconto;
    QLabel* lBalcaoTotalICMSST;
    QLabel* lBalcaoTotalLiquido;
    QPushButton* SpeedButton8;  // "Tintometrico" of the counter panel
    QPushButton* Button2;       // "Fecha Venda" of the counter panel
    QTimer* Timer1;
    QMenu* PopupMenu1;

    // Actions and their keys.
    QAction* ac_sair;
    QAction* ac_abreCaixa;
    QAction* ac_fechaCaixa;
    QAction* ac_sangria;
    QAction* ac_suprimento;
    QAction* ac_condicional;
    QAction* ac_devolucao;
    QAction* ac_recebimento;
    QAction* ac_novaAba;
    QAction* ac_cancelamento;
    QAction* ac_alterarCliente;
    QAction* ac_alterarVendedor;
    QAction* ac_alterarCPF;
    QAction* ac_remover;
    QAction* ac_fechavenda;
    QAction* ac_filtroProdutos;
    QAction* ac_alteraPreco;
    QAction* ac_pendente;
    QAction* ac_CondcionalImportar;
    QAction* ac_historico;
    QAction* ac_historicoItens;
    QAction* ac_infoProduto;
    QAction* ac_verCusto;
    QAction* acConsultaPreco;
    QAction* acTrocaVenda;
    QAction* acImportarPreVenda;
    QAction* ac_valePresente;
    QAction* acIncluirComplemento;
    QAction* ac_dadosAdicionais;
    QAction* ac_AlteraTabela;
    QAction* ac_valePresenteConsulta;
    QAction* acOperacao;
    QAction* ac_HistoricoVenda;
    // The next and the previous open sale (Ctrl+Tab or Ctrl+PgDown, Ctrl+Shift+Tab or Ctrl+PgUp):
    // the tabs take no focus, so these keys reach every open sale.
    QAction* acProximaVenda;
    QAction* acVendaAnterior;

    // The current sale's key (the selected tab's data); 0 with no tab.
    int64_t VendaAtual() const;
    // The grid rows' venda_itens keys in grid order.
    LinhasDaGrade Linhas() const;
    bool LayoutBalcao() const { return balcao_; }

    void CarregarVendas(bool selecionarUltima);
    void CarregarVendaAtual();
    void LimparTela();
    void ConfigurarLayout();
    void NovaVenda();
    void InserirVenda(const std::string& cpf, int tipo, int modalidade);
    void AtualizarCaixa();
    // The current draft's rows and running totals read again and shown; a draft whose lines or
    // totals money cannot hold is said to be so ("Valor Invalido") once shown.
    void AtualizarTotais();
    void ExibirCashback();
    // Writes the customer's principal address into the draft after a customer was picked
    // without the delivery question (SelecionarEnderecoPrincipal).
    void CarregarEnderecos();
    void ExibirImagemProduto(const std::string& produtoId);
    // Adds the code line's entry to the current sale (a new sale first when none is open).
    // selecionado: the product was picked in a picker, grade the variant picked with it (empty
    // for a typed code).
    void LancarItem(bool selecionado, int64_t tabela, const std::string& grade = {});
    // The same with the code given (the counter grid) and the venda_itens row it fills (0: a new
    // row); the checkout layout always takes the code line.
    void LancarItem(std::string texto, bool selecionado, int64_t tabela, int64_t linhaBalcao,
                    const std::string& grade = {});

  public slots:
    void FormShow();
    void TabControl1Change();
    void ac_novaAbaExecute();
    void ac_abreCaixaExecute();
    void ac_sairExecute();
    void acTrocaVendaExecute();
    void ac_filtroProdutosExecute();
    void ac_alterarVendedorExecute();
    void ac_cancelamentoExecute();
    void ac_removerExecute();
    void ac_alteraPrecoExecute();
    void ac_verCustoExecute();
    void cb_tabela_pdvEnter();
    void cb_tabela_pdvSelect();
    void ac_AlteraTabelaExecute();
    void ac_valePresenteExecute();
    void acIncluirComplementoExecute();
    void ac_CondcionalImportarExecute();
    // Closing the current sale (form_venda_fechamento.cpp): what the window shows of the draft,
    // for the closing rules of the sale library.
    void ac_fechavendaExecute();
    PedidoFechamento PedidoDeFechamento();
    // Customer, addresses, CPF, consultations and the cash register (form_venda_cliente.cpp).
    void ac_alterarClienteExecute();
    // Enter on the counter header's customer code: the code looked up and made the sale's
    // customer, or the search when it is empty.
    void frameBalcaoClienteEnter();
    void ac_alterarCPFExecute();
    void sbEnderecoClick();
    void cb_entregaSelect();
    void acOperacaoExecute();
    void ed_cpfChange();
    void ac_historicoExecute();
    void ac_historicoItensExecute();
    void ac_HistoricoVendaExecute();
    void ac_infoProdutoExecute();
    void acConsultaPrecoExecute();
    void acImportarPreVendaExecute();
    void ac_valePresenteConsultaExecute();
    void ac_condicionalExecute();
    void ac_devolucaoExecute();
    void ac_sangriaExecute();
    void ac_suprimentoExecute();
    void ac_fechaCaixaExecute();
    void ac_recebimentoExecute();
    void ac_pendenteExecute();
    void EnderecoSelecionado(bool entrega);
    void CadastrarEndereco(bool entrega);
    void ckAplicarStClick();
    void ac_dadosAdicionaisExecute();
    void SpeedButton8Click();
    void Timer1Timer();
    void acProximaVendaExecute();
    void acVendaAnteriorExecute();

  protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* objeto, QEvent* evento) override;
    void reject() override;

  private:
    // The window's parts, built in this order by the constructor.
    QHBoxLayout* montarCabecalho();
    QWidget* montarAreaCheckout();
    QWidget* montarItensETotal(const QFont& grande);
    QWidget* montarBalcao();
    void criarAcoes();

    QAction* acao(const char* nome, const char* legenda, QKeySequence tecla, void (Tform_venda::*executar)());
    bool teclaDaLinhaDeCodigo(QKeyEvent& tecla);
    void definirCodigo(const QString& texto);
    void atualizarPainelCodigo();
    void ajustarGrade();
    // The checkout layout's grid and total of the rows and totals just read.
    void ExibirItensCaixa();
    void conectarAcoesCliente();
    // The picked customer written into the sale, its club prices, its principal address or the
    // delivery question.
    void aplicarCliente(int64_t venda, const PessoaEscolhida& escolhida);
    void CarregarCabecalhoBalcao();
    // Selects the open sale passo tabs away from the current one, round the ends.
    void mudarVenda(int passo);
    // Shows each checkout button whose caption names a key only while its action has that key.
    void mostrarBotoesComTecla();

    // The checkout buttons that name a key in their caption, with that key: a button is shown only
    // while its action answers to the key it names.
    struct BotaoComTecla {
        QPushButton* botao;
        QAction* acao;
        QKeySequence tecla;
    };
    std::vector<BotaoComTecla> botoesComTecla_;

    bool balcao_ = false;
    std::string ultimoProdutoId_;  // the product of the last item the code line added
    bool mostrada_ = false;
    ItensVenda itens_;
};

}  // namespace pdv::sale
