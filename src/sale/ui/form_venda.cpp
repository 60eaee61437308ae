/*
 * Runs the sale window of the point of sale in one of two layouts that the session's Layout picks:
 * the checkout, where keys typed anywhere in the window build a code line that Enter launches as
 * an item, and the counter, whose panel and grid come from the counter helpers. Each open sale is
 * a tab whose data holds its hibrido_id. CarregarVendas rebuilds the tabs, and CarregarVendaAtual
 * reads the current sale's header and items, redraws totals and people, and resets the layout and
 * key assignments. Every action is called through guard, and most end by reloading the current
 * sale. FormShow loads price tables and sales once, on the first show.
 */
#include "sale/ui/form_venda.h"

#include <QApplication>
#include <QCursor>
#include <QDate>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPixmap>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <set>

#include "platform/dialogs/dialogs.h"
#include "platform/format/format.h"
#include "platform/format/shop_clock.h"
#include "platform/paths/paths.h"
#include "platform/text/ascii.h"
#include "platform/text/numbers.h"
#include "platform/ui/enter_key.h"
#include "platform/ui/named.h"
#include "platform/ui/qt_dialogs.h"
#include "platform/ui/window_action.h"
#include "sale/draft/controller_tintometrico.h"
#include "sale/draft/venda_tabela.h"
#include "sale/item/item_add.h"
#include "sale/ui/f_produtosPesquisa.h"
#include "sale/ui/f_tipoDocumento.h"
#include "sale/ui/frmTintometrico.h"
#include "sale/ui/grade_balcao.h"
#include "sale/ui/view_frmVendedorListar.h"
#include "startup/approval/controller_liberacao.h"
#include "startup/base/rotinas.h"
#include "startup/base/sync_flags.h"
#include "startup/base/udm.h"
#include "startup/database/quv_conexao.h"
#include "startup/session/rotinas_entrada.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "startup/session/untCasasDecimais.h"
#include "startup/ui/base/frmWait.h"
#include "startup/ui/base/rotinas_ui.h"

namespace pdv::sale {

namespace fs = std::filesystem;
namespace dialogs = platform::dialogs;
using platform::ui::named;
using startup::Sessao;

namespace {

// Colours of the system, given as $00BBGGRR.
QColor corDelphi(unsigned bgr) {
    // The low byte is red, the next green and the third blue. For example 0x00EEFCD3 gives red
    // 0xD3, green 0xFC, blue 0xEE.
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

constexpr unsigned kBranco = 0x00FFFFFF;
constexpr unsigned kVerdeClaroPreVenda = 0x00EEFCD3;
constexpr unsigned kVermelhoTroca = 0x008585E9;

// The Window role colour is painted only when autoFillBackground is on, so both steps are needed
// for the colour to show.
void pintar(QWidget* w, unsigned bgr) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, corDelphi(bgr));
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

QFrame* painel(const char* nome, QWidget* pai) {
    auto* f = named<QFrame>(nome, pai);
    f->setFrameShape(QFrame::NoFrame);
    return f;
}

// Pads with leading zeros to six digits: "42" becomes "000042", a longer number keeps all its
// digits, and text that does not parse becomes "000000".
std::string seisDigitos(const std::string& numero) {
    const int64_t n = platform::text::parseWhole(numero).value_or(0);
    char texto[32];
    std::snprintf(texto, sizeof texto, "%06lld", static_cast<long long>(n));
    return texto;
}

std::string aparado(const std::string& s) {
    return std::string(platform::text::trimBlanks(s));
}

// The grid's columns.
enum Coluna { ColSequencia, ColCodigo, ColDescricao, ColQuantidade, ColUnitario, ColTotal, NumColunas };
// The share of the grid's width of each column in percent (the sequence and the description are
// not a share of it), and the sequence's own width.
constexpr int kPartesDaGrade[NumColunas] = {0, 10, 0, 10, 11, 13};
// Fixed pixel width of the sequence column, used instead of a percentage.
constexpr int kLarguraSequencia = 60;

}  // namespace

Tform_venda::Tform_venda(QWidget* parent) : QDialog(parent) {
    setObjectName("form_venda");
    setWindowTitle("Tobrik Sistemas");
    resize(1100, 720);

    auto* raiz = new QVBoxLayout(this);

    // Header: company and date, operator, register, entry or exit, the menu button.
    raiz->addLayout(montarCabecalho());

    TabControl1 = named<QTabBar>("TabControl1", this);
    TabControl1->setFocusPolicy(Qt::NoFocus);
    TabControl1->setExpanding(false);
    raiz->addWidget(TabControl1);

    // The checkout area.
    raiz->addWidget(montarAreaCheckout(), 1);

    // The counter layout's panel and its item grid.
    raiz->addWidget(montarBalcao(), 1);

    // The checkout buttons repeat their keys in their captions.
    auto* botoes = new QGridLayout;
    raiz->addLayout(botoes);

    criarAcoes();

    // Each caption names the key its action gets at build time; mostrarBotoesComTecla later hides
    // a button whose action no longer has that key.
    const std::pair<const char*, QAction*> legendas[] = {
        {"Cliente (F1)", ac_alterarCliente},          {"CPF (CTRL + F1)", ac_alterarCPF},
        {"Vendedor (Ctrl + F2)", ac_alterarVendedor}, {"Nova Venda (F5)", ac_novaAba},
        {"Cancelar (F7)", ac_cancelamento},           {"Ver Custo (F11)", ac_verCusto},
        {"Sangria   (CTRL+S)", ac_sangria},           {"Suprimento (CTRL+U)", ac_suprimento},
        {"Recebimento (CTRL+R)", ac_recebimento},     {"Condicional (F9)", ac_condicional},
        {"Pendente (CTRL+P)", ac_pendente},           {"Devolução (CTRL+D)", ac_devolucao},
    };
    int posicao = 0;
    // Buttons go in rows of six: the eighth, at position 7, lands on row 1, column 1.
    for (const auto& [legenda, a] : legendas) {
        auto* b = new QPushButton(legenda, this);
        // The keys reach every action; a button never takes the focus, so Enter stays with the
        // code line and never presses a button by accident.
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, a, &QAction::trigger);
        // The key is saved as it stands now, before ConfigurarLayout moves F1 and Plus between
        // actions, so mostrarBotoesComTecla can tell when it has moved away.
        botoesComTecla_.push_back({b, a, a->shortcut()});
        botoes->addWidget(b, posicao / 6, posicao % 6);
        ++posicao;
    }
    connect(btAbreCaixa, &QPushButton::clicked, ac_abreCaixa, &QAction::trigger);
    // The close-sale button copies the action's caption and sits at the right of the counter
    // panel; btAbreCaixa above shares ac_abreCaixa's trigger.
    Button2 = named<QPushButton>("Button2", ac_fechavenda->text(), pnlBalcao);
    Button2->setAutoDefault(false);
    pnlBalcao->layout()->addWidget(Button2);
    pnlBalcao->layout()->setAlignment(Button2, Qt::AlignRight);
    connect(Button2, &QPushButton::clicked, ac_fechavenda, &QAction::trigger);
    btAbreCaixa->setFocusPolicy(Qt::NoFocus);
    btAbreCaixa->setAutoDefault(false);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    auto* abrir = PopupMenu1->addAction("Abrir Caixa");
    connect(abrir, &QAction::triggered, ac_abreCaixa, &QAction::trigger);
    for (QAction* a : {acConsultaPreco, ac_fechaCaixa, ac_CondcionalImportar, ac_remover, ac_alteraPreco,
                       ac_fechavenda, ac_cancelamento, ac_novaAba, acImportarPreVenda, ac_filtroProdutos,
                       ac_valePresente, ac_valePresenteConsulta, acIncluirComplemento, acTrocaVenda})
        PopupMenu1->addAction(a);
    // The menu opens slightly up and left of the pointer instead of at the button.
    connect(SpeedButton1, &QToolButton::clicked, this,
            [this] { PopupMenu1->popup(QCursor::pos() - QPoint(120, 20)); });

    // AtualizarCaixa starts the timer only while the register number reads 0 (sync pending), so
    // the label is checked every two seconds until it settles.
    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(2000);
    connect(Timer1, &QTimer::timeout, this, [this] { platform::ui::guard([this] { Timer1Timer(); }); });

    connect(TabControl1, &QTabBar::currentChanged, this,
            [this] { platform::ui::guard([this] { TabControl1Change(); }); });
    // The price tables: the checkout combo re-prices the sale, the counter combo only sets it.
    connect(cb_tabela_pdv, &QComboBox::activated, this,
            [this] { platform::ui::guard([this] { cb_tabela_pdvSelect(); }); });
    // The counter's price-table combo is looked up by object name; when it does not exist, nothing
    // is connected.
    if (auto* balcao = findChild<QComboBox*>("cb_tabela"))
        connect(balcao, &QComboBox::activated, ac_AlteraTabela, &QAction::trigger);

    // The code line reads the keys of the whole window; Enter is its own.
    platform::ui::keepEnterKey(this);
    // An application-wide filter sees events for every object, so typed keys reach the code line
    // whatever widget holds the focus; eventFilter narrows them to this window.
    qApp->installEventFilter(this);
    conectarAcoesCliente();
}

// The header: company and date, operator, register, entry or exit, the menu button.
QHBoxLayout* Tform_venda::montarCabecalho() {
    auto* topo = new QHBoxLayout;
    lblDadosEmpresa = named<QLabel>("lblDadosEmpresa", this);
    lblUsuario = named<QLabel>("lblUsuario", this);
    lblCaixa = named<QLabel>("lblCaixa", this);
    btAbreCaixa = named<QPushButton>("btAbreCaixa", "Abrir Caixa", this);
    // Shown only by AtualizarCaixa or ConfigurarLayout when the register needs opening.
    btAbreCaixa->hide();
    pnlSaidaEntrada = painel("pnlSaidaEntrada", this);
    auto* se = new QHBoxLayout(pnlSaidaEntrada);
    se->setContentsMargins(0, 0, 0, 0);
    rbSaida = named<QRadioButton>("rbSaida", "Saida", pnlSaidaEntrada);
    rbEntrada = named<QRadioButton>("rbEntrada", "Entrada", pnlSaidaEntrada);
    rbSaida->setEnabled(false);  // the direction changes through its action (acOperacao)
    rbEntrada->setEnabled(false);
    se->addWidget(rbSaida);
    se->addWidget(rbEntrada);
    SpeedButton1 = named<QToolButton>("SpeedButton1", this);
    SpeedButton1->setText("Menu");
    SpeedButton1->setFocusPolicy(Qt::NoFocus);
    topo->addWidget(lblDadosEmpresa, 1);
    topo->addWidget(lblUsuario);
    topo->addWidget(pnlSaidaEntrada);
    topo->addWidget(lblCaixa);
    topo->addWidget(btAbreCaixa);
    topo->addWidget(SpeedButton1);
    return topo;
}

// The checkout area: the picture and the code line beside the item grid, the total and the sale's
// people; the "available" picture and the one shown without an open register.
QWidget* Tform_venda::montarAreaCheckout() {
    pnlVendas = painel("pnlVendas", this);
    auto* vendas = new QVBoxLayout(pnlVendas);

    pnlBasePDV = painel("pnlBasePDV", pnlVendas);
    auto* base = new QHBoxLayout(pnlBasePDV);
    base->setContentsMargins(0, 0, 0, 0);
    vendas->addWidget(pnlBasePDV, 1);

    pnlLateral = painel("pnlLateral", pnlBasePDV);
    auto* lateral = new QVBoxLayout(pnlLateral);
    Image2 = named<QLabel>("Image2", pnlLateral);
    Image2->setAlignment(Qt::AlignCenter);
    Image2->setMinimumSize(1, 1);
    // An ignored size policy keeps the picture from driving the layout's size; resizeEvent
    // rescales it to whatever room it gets.
    Image2->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    pnlCodigo = painel("pnlCodigo", pnlLateral);
    auto* codigo = new QVBoxLayout(pnlCodigo);
    auto* legendaCodigo = new QLabel("(Quantidade * Codigo)", pnlCodigo);
    Shape1 = named<QFrame>("Shape1", pnlCodigo);
    Shape1->setFrameShape(QFrame::Box);
    pintar(Shape1, kBranco);
    auto* forma = new QVBoxLayout(Shape1);
    lblCodigo = named<QLabel>("lblCodigo", Shape1);
    QFont grande = lblCodigo->font();
    grande.setPointSize(20);
    grande.setBold(true);
    lblCodigo->setFont(grande);
    // Whatever is typed or scanned into it, the code line takes the room the panel gives it: a
    // long line (a scanner's burst without its Enter) never widens the window.
    lblCodigo->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    lblCodigo->setMinimumWidth(1);
    forma->addWidget(lblCodigo);
    codigo->addWidget(legendaCodigo);
    codigo->addWidget(Shape1, 1);
    // Picture and code line share the side panel 8 to 2, and the side panel takes 35 parts against
    // the right side's 65.
    lateral->addWidget(Image2, 8);
    lateral->addWidget(pnlCodigo, 2);
    base->addWidget(pnlLateral, 35);

    base->addWidget(montarItensETotal(grande), 65);

    // The "available" picture while no sale is open at an open register.
    pnlDisponivel = painel("pnlDisponivel", pnlVendas);
    auto* disponivel = new QVBoxLayout(pnlDisponivel);
    auto* livre = new QLabel("Caixa Livre", pnlDisponivel);
    livre->setAlignment(Qt::AlignCenter);
    livre->setFont(grande);
    disponivel->addWidget(livre);
    vendas->addWidget(pnlDisponivel, 1);
    // Hidden at start; CarregarVendas, ConfigurarLayout and atualizarPainelCodigo decide when it
    // shows.
    pnlDisponivel->hide();
    // The picture shown while the checkout has no open register.
    Image3 = named<QLabel>("Image3", "PDV", pnlVendas);
    Image3->setAlignment(Qt::AlignCenter);
    QFont marca = grande;
    marca.setPointSize(40);
    Image3->setFont(marca);
    // LimparTela shows this picture when the base panel is hidden, that is, without an open
    // register.
    vendas->addWidget(Image3, 1);
    return pnlVendas;
}

// The checkout's right side: the item grid, the total and pieces, the sale's people and price
// table, the cashback.
QWidget* Tform_venda::montarItensETotal(const QFont& grande) {
    pnlDireita = painel("pnlDireita", pnlBasePDV);
    auto* direita = new QVBoxLayout(pnlDireita);
    // Six columns, one per Coluna value, so the Coluna enum indexes both the header labels and the
    // cells that ExibirItensCaixa appends.
    qryItens = new QStandardItemModel(0, NumColunas, this);
    qryItens->setObjectName("qryItens");
    qryItens->setHorizontalHeaderLabels({"Seq", "Código", "Descrição", "Qtde", "Vl. Unit.", "Total"});
    dbGridItens = named<QTableView>("dbGridItens", pnlDireita);
    dbGridItens->setModel(qryItens);
    dbGridItens->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbGridItens->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbGridItens->setSelectionMode(QAbstractItemView::SingleSelection);
    dbGridItens->setSortingEnabled(false);
    dbGridItens->setWordWrap(false);
    dbGridItens->setTabKeyNavigation(false);  // Tab leaves the grid for the price-table combo
    dbGridItens->verticalHeader()->hide();
    direita->addWidget(dbGridItens, 8);

    auto* barra = new QHBoxLayout;
    auto* pagar = new QVBoxLayout;
    Label5 = named<QLabel>("Label5", "Total Pagar:", pnlDireita);
    lblSubTotal = named<QLabel>("lblSubTotal", pnlDireita);
    lblSubTotal->setFont(grande);
    lblPecas = named<QLabel>("lblPecas", pnlDireita);
    pagar->addWidget(Label5);
    pagar->addWidget(lblSubTotal);
    pagar->addWidget(lblPecas);
    auto* pessoa = new QGridLayout;
    ed_cliente = named<QLineEdit>("ed_cliente", pnlDireita);
    ed_vendedor = named<QLineEdit>("ed_vendedor", pnlDireita);
    ed_cpf = named<QLineEdit>("ed_cpf", pnlDireita);
    // The people fields change only through their actions, and without focus they never take Enter
    // from the code line.
    for (QLineEdit* e : {ed_cliente, ed_vendedor, ed_cpf}) {
        e->setReadOnly(true);
        e->setFocusPolicy(Qt::NoFocus);
    }
    cb_tabela_pdv = named<QComboBox>("cb_tabela_pdv", pnlDireita);
    pessoa->addWidget(new QLabel("Cliente", pnlDireita), 0, 0);
    pessoa->addWidget(ed_cliente, 0, 1);
    sbEndereco = named<QToolButton>("sbEndereco", pnlDireita);
    sbEndereco->setText("Endereços");
    sbEndereco->setFocusPolicy(Qt::NoFocus);
    pessoa->addWidget(sbEndereco, 0, 2);
    pessoa->addWidget(new QLabel("Vendedor", pnlDireita), 1, 0);
    pessoa->addWidget(ed_vendedor, 1, 1);
    pessoa->addWidget(new QLabel("CPF", pnlDireita), 2, 0);
    pessoa->addWidget(ed_cpf, 2, 1);
    pessoa->addWidget(new QLabel("Tabela", pnlDireita), 3, 0);
    pessoa->addWidget(cb_tabela_pdv, 3, 1);
    lCashBack = named<QLabel>("lCashBack", pnlDireita);
    // Hidden at build time; ExibirCashback runs after each load of the current sale.
    lCashBack->hide();
    barra->addLayout(pagar, 35);
    barra->addLayout(pessoa, 30);
    barra->addWidget(lCashBack, 35);
    direita->addLayout(barra, 2);
    return pnlDireita;
}

// The counter layout's panel and its item grid (hidden until the layout is the counter's).
QWidget* Tform_venda::montarBalcao() {
    pnlBalcao = painel("pnlBalcao", this);
    // The layout takes pnlBalcao as parent, so pnlBalcao->layout() returns it to the counter
    // helper and to the buttons added below.
    new QVBoxLayout(pnlBalcao);
    cb_entrega = named<QComboBox>("cb_entrega", pnlBalcao);
    cb_entrega->addItems({"Sim", "Não"});
    MontarPainelBalcao(*this);
    pnlBalcao->hide();
    SpeedButton8 = named<QPushButton>("SpeedButton8", "Tintometrico", pnlBalcao);
    SpeedButton8->setAutoDefault(false);
    pnlBalcao->layout()->addWidget(SpeedButton8);
    pnlBalcao->layout()->setAlignment(SpeedButton8, Qt::AlignLeft);
    connect(SpeedButton8, &QPushButton::clicked, this,
            [this] { platform::ui::guard([this] { SpeedButton8Click(); }); });
    return pnlBalcao;
}

// The window's actions and their keys.
void Tform_venda::criarAcoes() {
    ac_sair = acao("ac_sair", "Sair", Qt::Key_Escape, &Tform_venda::ac_sairExecute);
    // ac_abreCaixa and ac_alterarCliente both start on F1; ConfigurarLayout gives F1 to one and
    // Plus to the other according to layout and register state.
    ac_abreCaixa = acao("ac_abreCaixa", "Abre Caixa", Qt::Key_F1, &Tform_venda::ac_abreCaixaExecute);
    ac_fechaCaixa =
        acao("ac_fechaCaixa", "Fecha Caixa (F12)", Qt::Key_F12, &Tform_venda::ac_fechaCaixaExecute);
    ac_sangria = acao("ac_sangria", "Sangria", Qt::CTRL | Qt::Key_S, &Tform_venda::ac_sangriaExecute);
    ac_suprimento =
        acao("ac_suprimento", "Suprimento", Qt::CTRL | Qt::Key_U, &Tform_venda::ac_suprimentoExecute);
    ac_condicional = acao("ac_condicional", "Condicional", Qt::Key_F9, &Tform_venda::ac_condicionalExecute);
    ac_devolucao = acao("ac_devolucao", "Devolução", Qt::CTRL | Qt::Key_D, &Tform_venda::ac_devolucaoExecute);
    ac_recebimento =
        acao("ac_recebimento", "Recebimento", Qt::CTRL | Qt::Key_R, &Tform_venda::ac_recebimentoExecute);
    ac_novaAba = acao("ac_novaAba", "Nova Aba", Qt::Key_F5, &Tform_venda::ac_novaAbaExecute);
    ac_cancelamento =
        acao("ac_cancelamento", "Cancelamento", Qt::Key_F7, &Tform_venda::ac_cancelamentoExecute);
    ac_alterarCliente =
        acao("ac_alterarCliente", "Alterar Cliente", Qt::Key_F1, &Tform_venda::ac_alterarClienteExecute);
    ac_alterarVendedor = acao("ac_alterarVendedor", "Alterar Vendedor (Ctrl + F2)", Qt::CTRL | Qt::Key_F2,
                              &Tform_venda::ac_alterarVendedorExecute);
    ac_alterarCPF =
        acao("ac_alterarCPF", "Alterar CPF", Qt::CTRL | Qt::Key_F1, &Tform_venda::ac_alterarCPFExecute);
    ac_remover = acao("ac_remover", "Remover  Item", Qt::Key_F2, &Tform_venda::ac_removerExecute);
    ac_fechavenda = acao("ac_fechavenda", "Fecha Venda", Qt::Key_F6, &Tform_venda::ac_fechavendaExecute);
    ac_filtroProdutos =
        acao("ac_filtroProdutos", "Filtrar Produtos", Qt::Key_F3, &Tform_venda::ac_filtroProdutosExecute);
    ac_alteraPreco =
        acao("ac_alteraPreco", "Alterar Preço", Qt::CTRL | Qt::Key_A, &Tform_venda::ac_alteraPrecoExecute);
    ac_pendente = acao("ac_pendente", "(Pendente)", Qt::CTRL | Qt::Key_P, &Tform_venda::ac_pendenteExecute);
    ac_CondcionalImportar = acao("ac_CondcionalImportar", "Importar Condicional (Reserva)",
                                 Qt::CTRL | Qt::Key_I, &Tform_venda::ac_CondcionalImportarExecute);
    ac_historico = acao("ac_historico", "Historico ( F8 )", Qt::Key_F8, &Tform_venda::ac_historicoExecute);
    ac_historicoItens = acao("ac_historicoItens", "Hist. Item(Ctrl + F8)", Qt::CTRL | Qt::Key_F8,
                             &Tform_venda::ac_historicoItensExecute);
    ac_infoProduto =
        acao("ac_infoProduto", "Inf. Produto( F10 )", Qt::Key_F10, &Tform_venda::ac_infoProdutoExecute);
    ac_verCusto = acao("ac_verCusto", "Ver Custo", Qt::Key_F11, &Tform_venda::ac_verCustoExecute);
    acConsultaPreco =
        acao("acConsultaPreco", "Consulta Preço", Qt::Key_F4, &Tform_venda::acConsultaPrecoExecute);
    acTrocaVenda = acao("acTrocaVenda", "Ativar/Desativar Troca", Qt::CTRL | Qt::Key_T,
                        &Tform_venda::acTrocaVendaExecute);
    acImportarPreVenda = acao("acImportarPreVenda", "Importar Pré-Venda", Qt::CTRL | Qt::Key_F10,
                              &Tform_venda::acImportarPreVendaExecute);
    ac_valePresente = acao("ac_valePresente", "Vale Presente", Qt::CTRL | Qt::ALT | Qt::Key_V,
                           &Tform_venda::ac_valePresenteExecute);
    acIncluirComplemento = acao("acIncluirComplemento", "Incluir Complemento", Qt::CTRL | Qt::Key_Insert,
                                &Tform_venda::acIncluirComplementoExecute);
    // Actions with no key run only from the menu, a combo or other code.
    ac_dadosAdicionais =
        acao("ac_dadosAdicionais", "Dados Adicionais", {}, &Tform_venda::ac_dadosAdicionaisExecute);
    ac_AlteraTabela = acao("ac_AlteraTabela", "ac_AlteraTabela", {}, &Tform_venda::ac_AlteraTabelaExecute);
    ac_valePresenteConsulta = acao("ac_valePresenteConsulta", "Consulta Vale Presente", {},
                                   &Tform_venda::ac_valePresenteConsultaExecute);
    acOperacao = acao("acOperacao", "Alterar Entrada Saida", {}, &Tform_venda::acOperacaoExecute);
    ac_HistoricoVenda =
        acao("ac_HistoricoVenda", "Historico Venda", {}, &Tform_venda::ac_HistoricoVendaExecute);
    acProximaVenda = acao("acProximaVenda", "Próxima Venda", {}, &Tform_venda::acProximaVendaExecute);
    // The platform's next-child keys plus Ctrl+PageDown, and the previous-child keys plus
    // Ctrl+PageUp below, cycle through the open sales.
    acProximaVenda->setShortcuts(QKeySequence::keyBindings(QKeySequence::NextChild) +
                                 QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_PageDown)});
    acVendaAnterior = acao("acVendaAnterior", "Venda Anterior", {}, &Tform_venda::acVendaAnteriorExecute);
    acVendaAnterior->setShortcuts(QKeySequence::keyBindings(QKeySequence::PreviousChild) +
                                  QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_PageUp)});
}

Tform_venda::~Tform_venda() {
    // Removed first, so the application never calls the filter of a window that is being
    // destroyed.
    qApp->removeEventFilter(this);
}

QAction* Tform_venda::acao(const char* nome, const char* legenda, QKeySequence tecla,
                           void (Tform_venda::*executar)()) {
    // Each action calls its member function through guard, the same wrapper every slot of this
    // window uses.
    return platform::ui::windowAction(this, nome, legenda, tecla, [this, executar] {
        platform::ui::guard([this, executar] { (this->*executar)(); });
    });
}

void Tform_venda::Executar(QWidget* parent) {
    // Without a valid register and operator, no window is built at all.
    if (!Sessao().ValidarCaixaOperador()) return;
    Tform_venda janela(parent);
    startup::applyWindowMode(&janela, static_cast<int>(Sessao().ConfJanela()));
    // Centres on the parent's screen only when the window mode left the window in the normal
    // state, not maximised or full screen.
    if (parent && janela.windowState() == Qt::WindowNoState) {
        const QRect tela = parent->screen()->availableGeometry();
        janela.move(tela.center() - janela.rect().center());
    }
    janela.exec();
}

// ---------------------------------------------------------------------------------------------
// Showing, layouts, open sales

void Tform_venda::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // showEvent fires again after minimise and restore; the flag limits FormShow's reload of
    // tables and sales to the first show.
    if (mostrada_) return;
    mostrada_ = true;
    platform::ui::guard([this] { FormShow(); });
}

void Tform_venda::FormShow() {
    startup::TSessao& sessao = Sessao();
    balcao_ = sessao.Layout() == "balcao";
    pintar(pnlVendas, sessao.ModeloPreVendaPadrao() ? kVerdeClaroPreVenda : kBranco);
    AtualizarCaixa();

    // Only active price tables that this terminal is permitted are listed, by priority and then
    // description. Both combos get the same entries with the table id as item data.
    platform::db::Query q(startup::banco());
    q.setSql(
        "select tp.id, tp.descricao from tabela_preco tp join pdv_tabelas_preco ptp on ptp.tabela_id = tp.id "
        "where ptp.permissao = 'true' and tp.ativo = 'true' order by tp.prioridade, tp.descricao");
    cb_tabela_pdv->clear();
    cb_tabela->clear();
    for (q.open(); !q.eof(); q.next()) {
        const QString descricao = QString::fromStdString(q.fieldByName("descricao").asString());
        // The id is stored as qlonglong so that CarregarVendaAtual's findData with the sale's
        // tabela_id compares equal.
        const auto id = QVariant::fromValue<qlonglong>(q.fieldByName("id").asInteger());
        cb_tabela_pdv->addItem(descricao, id);
        cb_tabela->addItem(descricao, id);
    }
    cb_tabela_pdv->setEnabled(sessao.UpdateTableSell());
    cb_tabela->setEnabled(sessao.UpdateTableSell());

    lblUsuario->setText(QString::fromStdString("Usuario: " + sessao.UsuarioNome));
    lblDadosEmpresa->setText(
        QString::fromStdString(sessao.EmpresaCidade + "  " +
                               platform::format::formatDateTime("dddd \",\" dd \"de\" mmmm \"de\" yyyy",
                                                                platform::format::shopToday()) +
                               "   (" + sessao.EmpresaNomeResumido + ")"));
    // The entry/exit radios show only when entry is not blocked for the session.
    pnlSaidaEntrada->setVisible(!sessao.EntradaBloqueada());
    CarregarVendas(false);
}

void Tform_venda::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // While a picture is shown, the last product's file is loaded again and scaled to the new
    // label size.
    if (!Image2->pixmap().isNull()) ExibirImagemProduto(ultimoProdutoId_);
}

void Tform_venda::ajustarGrade() {
    // The grid's rows take 8 % of its height and its title font 3 % (at least 12); the code, the
    // quantity, the unit price and the total 10, 10, 11 and 13 % of its width and the sequence its
    // own width, but none less than its widest text (a weighed quantity has seven places); the
    // description the rest less 40 pixels.
    const int altura = dbGridItens->height();
    dbGridItens->verticalHeader()->setMinimumSectionSize(1);
    dbGridItens->verticalHeader()->setDefaultSectionSize(std::max(1, altura * 8 / 100));
    QFont titulo = dbGridItens->horizontalHeader()->font();
    titulo.setPixelSize(std::max(12, altura * 3 / 100));
    dbGridItens->horizontalHeader()->setFont(titulo);
    const int largura = dbGridItens->width();
    const QFontMetrics metricas(dbGridItens->font());
    // The cell's own margins and an icon's room.
    const int margem =
        2 * dbGridItens->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, dbGridItens) +
        dbGridItens->iconSize().width() + 8;
    int outras = 0;
    for (int c = 0; c < NumColunas; ++c) {
        if (c == ColDescricao) continue;
        int texto = 0;
        for (int r = 0; r < qryItens->rowCount(); ++r)
            texto = std::max(texto, metricas.horizontalAdvance(qryItens->item(r, c)->text()));
        // For example, at 1000 pixels wide and empty rows, the code and quantity take 100, the
        // unit price 110, the total 130 and the sequence 60: 500 in all.
        const int parte = c == ColSequencia ? kLarguraSequencia : largura * kPartesDaGrade[c] / 100;
        const int coluna = std::max(parte, texto > 0 ? texto + margem : 0);
        dbGridItens->setColumnWidth(c, coluna);
        outras += coluna;
    }
    // Continuing the example, the description gets 1000 - 500 - 40 = 460 pixels. When the other
    // columns outgrow the width, it never drops below 1.
    dbGridItens->setColumnWidth(ColDescricao, std::max(1, largura - outras - 40));
}

int64_t Tform_venda::VendaAtual() const {
    // The tab's data is the sale's hibrido_id; 0 with no tab, and every caller treats a value of 0
    // or less as no sale.
    const int i = TabControl1->currentIndex();
    if (i < 0) return 0;
    return TabControl1->tabData(i).toLongLong();
}

LinhasDaGrade Tform_venda::Linhas() const {
    // The ids of the loaded item lines, in the order CarregarItensVenda gave them; the remove and
    // price actions pick from these.
    LinhasDaGrade linhas;
    for (const LinhaGrade& l : itens_.linhas)
        linhas.push_back(l.id);
    return linhas;
}

void Tform_venda::LimparTela() {
    startup::TSessao& sessao = Sessao();
    // Blocking the tab bar keeps each removeTab from firing TabControl1Change and reloading a sale
    // mid-clear.
    const QSignalBlocker bloqueio(TabControl1);
    if (balcao_) {
        while (TabControl1->count() > 0)
            TabControl1->removeTab(0);
        Image3->setVisible(sessao.CheckoutAtivo());
    } else {
        pnlBalcao->hide();
        ed_cliente->setText("Consumidor");
        ed_vendedor->setText("Não Definido");
        ed_cpf->clear();
        definirCodigo({});
        // The base panel shows only with an open register number above 0, and the register-less
        // picture takes its place otherwise.
        pnlBasePDV->setVisible(sessao.CaixaAberto(false) > 0);
        Image3->setVisible(pnlBasePDV->isHidden());
        while (TabControl1->count() > 0)
            TabControl1->removeTab(0);
        pnlCodigo->hide();
        Image2->hide();
        pnlDireita->hide();
    }
    startup::SincronizarDados = true;
    startup::SincronizarImagens = true;
}

void Tform_venda::CarregarVendas(bool selecionarUltima) {
    balcao_ = Sessao().Layout() == "balcao";
    LimparTela();
    {
        // The block ends before CarregarVendaAtual, which is called once explicitly instead of
        // once per added tab.
        const QSignalBlocker bloqueio(TabControl1);
        for (const VendaAberta& v : CarregarVendasAbertas()) {
            const int i = TabControl1->addTab(QString::fromStdString(v.legenda));
            TabControl1->setTabData(i, QVariant::fromValue<qlonglong>(v.hibridoId));
        }
        // Without selecionarUltima the first tab stays current, because a tab bar makes its first
        // added tab current.
        if (selecionarUltima && TabControl1->count() > 0)
            TabControl1->setCurrentIndex(TabControl1->count() - 1);
    }
    CarregarVendaAtual();
    // The "available" picture shows only when there is no open sale and the register is open.
    pnlDisponivel->setVisible(TabControl1->count() == 0 && Sessao().CaixaAberto(false) > 0);
    AtualizarCaixa();
}

void Tform_venda::TabControl1Change() {
    CarregarVendaAtual();
}

void Tform_venda::CarregarVendaAtual() {
    startup::TSessao& sessao = Sessao();
    const int64_t venda = VendaAtual();
    if (venda > 0) {
        // The header is read before the totals, because AtualizarTotais checks its pre_venda_id.
        Venda = CabecalhoVenda(venda);
        CarregarEnderecos();
        AtualizarTotais();
        if (!balcao_) {
            // A customer without an id (the header reads it as 0) is one not yet sent: its
            // offline code names it.
            const std::string cliente = Venda.str("cliente_id");
            if (Venda.integer("cliente_id") <= 0)
                ed_cliente->setText(QString::fromStdString("000000 " + Venda.str("n_cliente_off")));
            else
                ed_cliente->setText(
                    QString::fromStdString(seisDigitos(cliente) + " " + aparado(Venda.str("n_cliente"))));
            // The seller is shown as a six-digit id and name, for example "000007 " followed by
            // the name.
            ed_vendedor->setText(QString::fromStdString(seisDigitos(Venda.str("vendedor_id")) + " " +
                                                        Venda.str("n_vendedor")));
            ed_cpf->setText(QString::fromStdString(aparado(Venda.str("cpf"))));
            // When the sale's table is not in the permitted list, findData gives -1 and the combo
            // shows no selection.
            cb_tabela_pdv->setCurrentIndex(
                cb_tabela_pdv->findData(QVariant::fromValue<qlonglong>(Venda.integer("tabela_id"))));
            cb_tabela_pdv->setEnabled(sessao.UpdateTableSell());
            const bool entrada = Venda.str("entrada_saida") == "E";
            rbEntrada->setChecked(entrada);
            rbSaida->setChecked(!entrada);
        } else {
            CarregarCabecalhoBalcao();
            CarregarVendaAtualBalcao(*this);
        }
    } else {
        // Without a sale, everything held about the previous one is emptied, so no action reads a
        // stale header or stale lines.
        if (balcao_) CarregarVendaAtualBalcao(*this);
        Venda.clear();
        itens_ = {};
        Totais = {};
        qryItens->removeRows(0, qryItens->rowCount());
    }
    ConfigurarLayout();
    ExibirCashback();
}

void Tform_venda::ConfigurarLayout() {
    startup::TSessao& sessao = Sessao();
    const bool comAba = TabControl1->count() > 0;
    if (!balcao_) {
        pnlBalcao->hide();
        pnlVendas->show();
        pnlCodigo->setVisible(comAba);
        Image2->setVisible(comAba);
        pnlDireita->setVisible(comAba);
        // In the checkout, F1 changes the client while a sale is on screen. Without one, F1 opens
        // the register and Plus goes to the client action.
        if (!pnlDireita->isHidden()) {
            ac_abreCaixa->setShortcut(QKeySequence(Qt::Key_Plus));
            ac_alterarCliente->setShortcut(QKeySequence(Qt::Key_F1));
        } else {
            ac_abreCaixa->setShortcut(QKeySequence(Qt::Key_F1));
            ac_alterarCliente->setShortcut(QKeySequence(Qt::Key_Plus));
        }
        pnlDisponivel->setVisible(!comAba && sessao.CaixaAberto(true) > 0);
        AtualizarCaixa();
        cb_tabela_pdv->setEnabled(sessao.UpdateTableSell());
    } else {
        pnlCodigo->hide();
        Image2->hide();
        pnlDireita->hide();
        Image3->hide();
        pnlBasePDV->hide();
        pnlBalcao->setVisible(comAba);
        pnlVendas->setVisible(!comAba);
        if (comAba) gridBalcao->Focar();
        ac_abreCaixa->setShortcut(QKeySequence(Qt::Key_Plus));
        ac_alterarCliente->setShortcut(QKeySequence(Qt::Key_Plus));
        // In the counter, both keys first become Plus. F1 then goes to the client when the
        // checkout is off or a register is open; otherwise it opens the register and the button
        // shows.
        if (!sessao.CheckoutAtivo() || sessao.PossuiCaixaAberto()) {
            ac_alterarCliente->setShortcut(QKeySequence(Qt::Key_F1));
            btAbreCaixa->hide();
        } else {
            ac_abreCaixa->setShortcut(QKeySequence(Qt::Key_F1));
            btAbreCaixa->show();
        }
    }
    // Runs after the keys have moved, so each button's visibility matches its action's current
    // key.
    mostrarBotoesComTecla();
}

void Tform_venda::mostrarBotoesComTecla() {
    for (const BotaoComTecla& b : botoesComTecla_)
        b.botao->setVisible(b.acao->shortcuts().contains(b.tecla));
}

void Tform_venda::acProximaVendaExecute() {
    mudarVenda(1);
}

void Tform_venda::acVendaAnteriorExecute() {
    mudarVenda(-1);
}

void Tform_venda::mudarVenda(int passo) {
    const int n = TabControl1->count();
    // With fewer than two tabs there is nothing to move to.
    if (n < 2) return;
    // The tab bar runs the change of the current sale (TabControl1Change).
    TabControl1->setCurrentIndex(((TabControl1->currentIndex() + passo) % n + n) % n);
}

void Tform_venda::AtualizarCaixa() {
    startup::TSessao& sessao = Sessao();
    btAbreCaixa->hide();
    if (sessao.CheckoutAtivo()) {
        // A negative number means closed, 0 means the register waits for server sync, and a
        // positive number is the register's number.
        const int64_t n = sessao.CaixaAberto(true);
        if (n < 0) {
            lblCaixa->setText("Caixa N: Fechado");
            btAbreCaixa->show();
        } else if (n == 0) {
            lblCaixa->setText("Caixa N: Sincronização com servidor pendente");
        } else {
            lblCaixa->setText(QString::fromStdString("Caixa N: " + std::to_string(n)));
        }
        if (n == 0)
            Timer1->start();
        else
            Timer1->stop();
    } else {
        lblCaixa->clear();
        // Without the checkout, the base panel follows the pre-sale model setting instead of the
        // register.
        pnlBasePDV->setVisible(sessao.ModeloPreVendaPadrao());
    }
}

void Tform_venda::Timer1Timer() {
    AtualizarCaixa();
}

// ---------------------------------------------------------------------------------------------
// New sale

void Tform_venda::NovaVenda() {
    startup::TSessao& sessao = Sessao();
    // The picture resets to the default before any checks, even when no sale is created.
    ExibirImagemProduto({});
    // An active checkout without an open register starts no sale.
    if (sessao.CheckoutAtivo() && !sessao.PossuiCaixaAberto()) return;

    int tipo = DAV;
    std::string cpf;
    if (!balcao_) {
        // When sales must come from a pre-sale, a supervisor must approve starting one without it;
        // without approval, no sale is created.
        if (sessao.ConferenciaPreVenda() && sessao.VendaSomenteAtravesDePreVenda()) {
            startup::tLiberacao liberacao;
            liberacao.Tipo = startup::tLiberacao::VendaSemPreVenda;
            liberacao.Referente = "0";
            liberacao.AdicionarParametro("Tipo", "Iniciar Venda", 15);
            liberacao.AdicionarParametro("", "", 15);
            liberacao.AdicionarParametro("Ação", "Iniciar uma venda sem importar uma Pré-venda", 15);
            liberacao.Solicitar();
            if (!liberacao.Autorizado) return;
        }
        if (sessao.RequisitarCpfNota() &&
            dialogs::service().question(dialogs::Icon::Confirmation, dialogs::kDefaultTitle, "CPF Na Nota",
                                        true)) {
            // Answering yes makes the sale an NFCe even when the CPF is left empty.
            tipo = NFCe;
            std::string prompt = "CPF Na Nota";
            for (;;) {
                // Cancelling keeps what was typed so far.
                if (auto digitado = dialogs::service().input(dialogs::kDefaultTitle, prompt, cpf, false))
                    cpf = *digitado;
                // The loop ends on an empty CPF, which includes cancelling with nothing typed, or
                // on a valid CPF or CNPJ; anything else asks again.
                if (cpf.empty() || startup::ValidarCpfCnpj(cpf, true)) break;
                prompt = "Informe CPF Novamente";
            }
        }
        InserirVenda(cpf, tipo, 1);
        CarregarVendaAtual();
        cb_tabela_pdv->setEnabled(sessao.UpdateTableSell());
    } else {
        cb_entrega->setCurrentIndex(sessao.GerarControleEntrega() ? 0 : 1);
        tipo = Tf_tipoDocumento::Escolher(this);
        // Closing the document-type window returns 0, and no sale is created.
        if (tipo <= 0) return;
        InserirVenda({}, tipo, 1);
        CarregarVendaAtual();
    }
    // When the session requires a seller, the seller pick opens right away for the new sale.
    if (sessao.RequisitarVendedor()) ac_alterarVendedor->trigger();
}

void Tform_venda::InserirVenda(const std::string& cpf, int tipo, int modalidade) {
    const sale::NovaVenda nova = sale::InserirVenda(cpf, tipo, modalidade);
    // A pending delivery leaves the delivery combo with no selection, so the operator must choose.
    if (nova.entregaPendente) cb_entrega->setCurrentIndex(-1);
    // The tab is made current while signals are blocked, so the callers reload the sale themselves
    // with CarregarVendaAtual.
    const QSignalBlocker bloqueio(TabControl1);
    const int i = TabControl1->addTab(QString::fromStdString(LegendaNovaVenda(tipo, nova.hibridoId)));
    TabControl1->setTabData(i, QVariant::fromValue<qlonglong>(nova.hibridoId));
    TabControl1->setCurrentIndex(i);
}

void Tform_venda::ac_novaAbaExecute() {
    NovaVenda();
    definirCodigo({});
}

void Tform_venda::ac_abreCaixaExecute() {
    startup::TSessao& sessao = Sessao();
    // The check uses the session's stored checkout flag for this terminal.
    if (!sessao.LerCheckoutAtivo()) {
        dialogs::warning("Não é permitido Abrir caixa neste terminal");
        return;
    }
    // In the counter, this only reloads the sales; the register is not opened here.
    if (balcao_) {
        CarregarVendas(false);
        return;
    }
    // The base panel is visible only with an open register, so its visibility acts as the "already
    // open" test.
    if (!pnlBasePDV->isHidden()) {
        dialogs::warning("Ja Existe um caixa aberto em andamento");
        return;
    }
    sessao.AbrirCaixa();
    CarregarVendas(false);
}

void Tform_venda::ac_sairExecute() {
    // With no open sales the window closes at once; otherwise it asks first. done bypasses reject,
    // so this never loops back into reject.
    if (TabControl1->count() == 0 || dialogs::confirm("Fechar Janela?")) done(QDialog::Rejected);
}

void Tform_venda::reject() {
    // Esc and the window's close button ask like the action does.
    platform::ui::guard([this] { ac_sairExecute(); });
}

// ---------------------------------------------------------------------------------------------
// Items, totals, picture

void Tform_venda::definirCodigo(const QString& texto) {
    lblCodigo->setText(texto);
    // A line longer than the panel shows its end, where the typing goes on.
    const bool longa = lblCodigo->fontMetrics().horizontalAdvance(texto) > lblCodigo->contentsRect().width();
    // For example, a twenty-digit scanner burst wider than the label aligns right, so its last
    // digits stay visible.
    lblCodigo->setAlignment(Qt::AlignVCenter | (longa ? Qt::AlignRight : Qt::AlignLeft));
}

void Tform_venda::atualizarPainelCodigo() {
    // With an open sale the code panel's visibility belongs to ConfigurarLayout.
    if (TabControl1->count() > 0) return;
    pnlCodigo->setVisible(!lblCodigo->text().trimmed().isEmpty());
    // Under the pre-sale model the "available" picture is left as it is.
    if (!Sessao().ModeloPreVendaPadrao())
        pnlDisponivel->setVisible(Sessao().CaixaAberto(false) > 0 && pnlCodigo->isHidden());
}

bool Tform_venda::teclaDaLinhaDeCodigo(QKeyEvent& tecla) {
    const int k = tecla.key();
    if (k == Qt::Key_Return || k == Qt::Key_Enter) {
        // On an empty line, Enter is not consumed and goes on to its normal handling.
        if (lblCodigo->text().isEmpty()) return false;
        platform::ui::guard([this] { LancarItem(false, -1); });
        atualizarPainelCodigo();
        return true;
    }
    if (k == Qt::Key_Backspace) {
        // Each consumed key pulls the focus back to the window, away from a widget such as the
        // price-table combo.
        setFocus();
        QString texto = lblCodigo->text();
        texto.chop(1);
        definirCodigo(texto);
        atualizarPainelCodigo();
        return true;
    }
    if (k == Qt::Key_Escape) {
        setFocus();
        definirCodigo({});
        atualizarPainelCodigo();
        return true;
    }
    // Keys with Ctrl, Alt or Meta are left alone, so shortcuts such as Ctrl+S still reach their
    // actions.
    if (tecla.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    const QString texto = tecla.text();
    if (texto.size() != 1 || !texto[0].isPrint()) return false;  // keys without a character go on
    QChar c = texto[0];
    // A dot becomes a comma, so "2.5*123" typed on the numeric keypad shows as "2,5*123".
    if (c == '.') c = ',';
    const char a = c.toLatin1();
    const bool aceita = (a >= 'A' && a <= 'Z') || (a >= 'a' && a <= 'z') || (a >= '0' && a <= '9') ||
                        a == ',' || a == '*' || a == '&';
    if (aceita) {
        setFocus();
        definirCodigo(lblCodigo->text() + c);
    }
    atualizarPainelCodigo();
    return true;  // every other character is discarded
}

bool Tform_venda::eventFilter(QObject* objeto, QEvent* evento) {
    const QEvent::Type tipo = evento->type();
    // Resizes of the grid refit its columns, and resizes of the label recompute the code's
    // alignment.
    if (objeto == dbGridItens && tipo == QEvent::Resize) ajustarGrade();
    if (objeto == lblCodigo && tipo == QEvent::Resize) definirCodigo(lblCodigo->text());
    // Focusing the price-table combo records the table in use before the operator changes it.
    if (objeto == cb_tabela_pdv && tipo == QEvent::FocusIn) cb_tabela_pdvEnter();
    // Keys are taken only for widgets of this window, in the checkout layout, with the base panel
    // showing.
    if ((tipo == QEvent::KeyPress || tipo == QEvent::ShortcutOverride) && objeto->isWidgetType() &&
        static_cast<QWidget*>(objeto)->window() == this && !balcao_ && !pnlBasePDV->isHidden()) {
        auto* tecla = static_cast<QKeyEvent*>(evento);
        // Accepting a ShortcutOverride makes Qt deliver Esc as a key press instead of firing
        // ac_sair, so the key press then clears the line. Returning false lets that key press
        // follow.
        if (tipo == QEvent::ShortcutOverride) {
            // Esc empties a typed code line before it closes the window.
            if (tecla->key() == Qt::Key_Escape && !lblCodigo->text().trimmed().isEmpty()) tecla->accept();
            return false;
        }
        return teclaDaLinhaDeCodigo(*tecla);
    }
    return QDialog::eventFilter(objeto, evento);
}

void Tform_venda::LancarItem(bool selecionado, int64_t tabela, const std::string& grade) {
    // The checkout overload: the text comes from the code line, and there is no counter line (0).
    LancarItem({}, selecionado, tabela, 0, grade);
}

void Tform_venda::LancarItem(std::string texto, bool selecionado, int64_t tabela, int64_t linhaBalcao,
                             const std::string& grade) {
    // Without a tab a sale is started first. When that is refused or cancelled, VendaAtual stays 0
    // and nothing is launched.
    if (TabControl1->count() == 0) NovaVenda();
    const int64_t venda = VendaAtual();
    if (venda <= 0) return;
    if (Venda["vale_presente"].asBoolean()) {
        dialogs::information("Rotina não permitido para Vale Presente");
        return;
    }
    if (!balcao_) texto = lblCodigo->text().toStdString();
    if (texto.empty()) return;

    double quantidade = 1;
    bool porValor = false;
    // The quantity is read off texto, which then holds the rest to look up. An empty rest or a
    // zero quantity goes to MsgErro.
    startup::LerQuantidadeCodigo(texto, quantidade, porValor);
    if (texto.empty()) startup::MsgErro("Produto não Informado");
    // The line is cleared before the checks, so a rejected entry does not stay typed.
    definirCodigo({});
    if (quantidade == 0) startup::MsgErro("Quantidade Invalida");
    quantidade = startup::ArredondarDecimal(7, "Q", quantidade);
    // Exchange mode negates the quantity (2 becomes -2) and ends after this launch, whatever its
    // outcome.
    if (ModoTroca) quantidade = -quantidade;

    // A sale brought from a pre-sale: a scanned item first counts against the pre-sale's rows.
    if (Venda.integer("pre_venda_id") > 0 && Sessao().ConferenciaPreVenda()) {
        // A scanned item that matches a pre-sale row only marks that row as checked and is not
        // added again.
        if (ConferirPreVenda(texto, quantidade, venda)) {
            CarregarVendaAtual();
            ModoTroca = false;
            pintar(Shape1, kBranco);
            return;
        }
        if (!dialogs::service().question(dialogs::Icon::Warning, dialogs::kDefaultTitle,
                                         "Produto não encontrado na venda Deseja lançar?", false))
            return;
    }

    // AdicionarItemVenda writes the launched product's id into ultimoProdutoId_, which the picture
    // and later resizes use.
    if (AdicionarItemVenda(texto, venda, porValor, quantidade, linhaBalcao, tabela, selecionado,
                           &ultimoProdutoId_, grade))
        CarregarVendaAtual();
    ModoTroca = false;
    pintar(Shape1, kBranco);
    if (!balcao_) ExibirImagemProduto(ultimoProdutoId_);
}

void Tform_venda::AtualizarTotais() {
    // The pre-sale check is passed to the item load, so it reads the checked state that the
    // validated icon shows.
    const bool conferir = Venda.integer("pre_venda_id") > 0 && Sessao().ConferenciaPreVenda();
    itens_ = CarregarItensVenda(VendaAtual(), conferir);
    Totais = itens_.totais;
    if (balcao_) {
        ExibirTotaisBalcao(*this);
    } else {
        ExibirItensCaixa();
    }
    // A draft holding a line or a total money cannot hold is listed as it is, with no total, and
    // said so: the operator mends the line, removes it or cancels the sale.
    if (!Totais.cabe) dialogs::error("Valor Invalido");
}

void Tform_venda::ExibirItensCaixa() {
    const std::string mascaraQ = startup::MascaraDecimal(7, "Q", false, false);
    const std::string mascaraU = startup::MascaraDecimal(7, "U", false, true);
    const std::string mascaraT = Sessao().MascaraTotalizador(true);
    qryItens->removeRows(0, qryItens->rowCount());
    QStyle* estilo = style();
    for (const LinhaGrade& l : itens_.linhas) {
        QList<QStandardItem*> linha;
        auto celula = [&linha](const std::string& texto, Qt::Alignment alinhamento = Qt::AlignLeft) {
            auto* item = new QStandardItem(QString::fromStdString(texto));
            item->setTextAlignment(alinhamento | Qt::AlignVCenter);
            linha.append(item);
            return item;
        };
        QStandardItem* seq = celula(std::to_string(l.sequencia), Qt::AlignRight);
        // The sequence cell carries the line id in UserRole and the checked flag in UserRole + 1,
        // beside the icon that shows the flag.
        seq->setData(QVariant::fromValue<qlonglong>(l.id), Qt::UserRole);
        seq->setData(l.validado, Qt::UserRole + 1);
        seq->setIcon(
            estilo->standardIcon(l.validado ? QStyle::SP_DialogApplyButton : QStyle::SP_MessageBoxWarning));
        QStandardItem* cod = celula(std::to_string(l.produtoId), Qt::AlignRight);
        // Lines with cashback get an extra icon on the code cell.
        if (l.vlCashback > 0) cod->setIcon(estilo->standardIcon(QStyle::SP_DialogYesButton));
        celula(l.descricao);
        celula(platform::format::formatFloat(mascaraQ, l.quantidade), Qt::AlignRight);
        celula(platform::format::formatFloat(mascaraU, l.valorUnitario), Qt::AlignRight);
        celula(platform::format::formatFloat(mascaraT, l.subTotal), Qt::AlignRight);

        unsigned cor = kBranco;
        // When a promotional line has several causes, the quantity price wins, then the campaign,
        // then the alternative price. Non-promotional lines stay white.
        if (l.promocional) {
            if (l.aplicadoAcimaDe)
                cor = 0x00F7C896;  // quantity price: light blue
            else if (l.promocaoId > 0)
                cor = 0x009CF39C;  // campaign: light green
            else if (l.pdvAlternativoAplicado)
                cor = 0x00B4FDFF;  // alternative price: light yellow
            else
                cor = 0x00A3A8EF;  // light red
        }
        for (QStandardItem* item : linha) {
            item->setBackground(corDelphi(cor));
            item->setForeground(Qt::black);
        }
        qryItens->appendRow(linha);
    }
    // The columns refit to the new texts, and the last row, the newest item, is selected.
    ajustarGrade();
    if (qryItens->rowCount() > 0) dbGridItens->selectRow(qryItens->rowCount() - 1);

    // The total is rounded to two places. With an active club and a club discount, the caption
    // also shows the price without the club: for 90 with a 10 discount it shows 100.
    const double total = startup::ArredondarDuasCasas(dinheiro(Totais.totalPagar()));
    std::string rotulo = "Total Pagar:";
    if (Totais.DescontoClube > 0 && Venda["clube_ativacao"].asBoolean())
        rotulo += "  ( S/Clube:  " + Sessao().DinheiroNaTela(total + dinheiro(Totais.DescontoClube)) + " )";
    Label5->setText(QString::fromStdString(rotulo));
    lblSubTotal->setText(QString::fromStdString(Sessao().DinheiroNaTela(total)));
    lblPecas->setText(
        QString::fromStdString("Peças: " + platform::format::formatFloat(mascaraQ, Totais.TotalPecas)));
    cb_tabela_pdv->setEnabled(Sessao().UpdateTableSell());
}

void Tform_venda::ExibirImagemProduto(const std::string& produtoId) {
    // Pictures are looked up in "imagem" under the application folder, one subfolder per product
    // id.
    const fs::path imagens = platform::paths::applicationFolder() / "imagem";
    std::string escolhida;
    // A product id is a whole number; anything else never names a folder.
    if (!produtoId.empty() &&
        std::all_of(produtoId.begin(), produtoId.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        const fs::path pasta = imagens / produtoId;
        // The error_code overloads make a missing or unreadable folder yield no picture instead of
        // throwing.
        std::error_code erro;
        if (fs::is_directory(pasta, erro)) {
            std::set<std::string> nomes;
            static const std::set<std::string> extensoes = {".webp", ".jpg", ".jpeg", ".png", ".bmp", ".gif"};
            for (const auto& e : fs::directory_iterator(pasta, erro)) {
                if (!e.is_regular_file(erro)) continue;
                if (extensoes.count(platform::text::toLowerAscii(e.path().extension().string())))
                    nomes.insert(e.path().filename().string());
            }
            // The set keeps names in order, so the alphabetically first image of the folder is the
            // one shown.
            if (!nomes.empty()) escolhida = (pasta / *nomes.begin()).string();
        }
    }
    QPixmap figura;
    // When no file was chosen or it fails to load, default.jpg is used. When that fails too, the
    // label is cleared.
    if (escolhida.empty() || !figura.load(QString::fromStdString(escolhida)))
        figura.load(QString::fromStdString((imagens / "default.jpg").string()));
    Image2->setProperty("arquivo", figura.isNull() ? QString() : QString::fromStdString(escolhida));
    if (figura.isNull()) {
        Image2->clear();
        return;
    }
    // The picture keeps its aspect ratio inside the label's current size, which is never taken
    // below one pixel.
    Image2->setPixmap(
        figura.scaled(Image2->size().expandedTo(QSize(1, 1)), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

// ---------------------------------------------------------------------------------------------
// Actions

void Tform_venda::acTrocaVendaExecute() {
    ModoTroca = !ModoTroca;
    // The code frame stays red while exchange mode is on; LancarItem turns both off after the next
    // launch.
    pintar(Shape1, ModoTroca ? kVermelhoTroca : kBranco);
}

void Tform_venda::ac_filtroProdutosExecute() {
    startup::TSessao& sessao = Sessao();
    if (!sessao.PermitirBuscaProdutos()) {
        dialogs::information("Não Permitido uso de consulta para este terminal");
        return;
    }
    // The counter layout, or a terminal without an open register, does nothing here.
    if (balcao_ || !sessao.PossuiCaixaAberto()) return;
    // The search uses the current sale's price table, or 0 when there is no sale.
    const int64_t tabela = TabControl1->count() > 0 ? Venda.integer("tabela_id") : 0;
    const std::optional<VarianteEscolhida> escolha =
        Tf_produtosPesquisa::Escolher(tabela > 0 ? tabela : 0, this);
    if (!escolha) return;
    // The id goes after what the line holds, so a quantity typed before applies to it.
    definirCodigo(lblCodigo->text() + QString::fromStdString(escolha->produtoId));
    // The selected flag and the chosen grade id go with the launch, so the item is not looked up
    // again by its code alone.
    LancarItem(true, -1, escolha->gradeId);
}

void Tform_venda::ac_alterarVendedorExecute() {
    const int64_t venda = VendaAtual();
    if (venda <= 0) return;
    const std::string vendedor = TfrmVendedorListar::Escolher();
    const auto id = platform::text::parseWhole(vendedor);
    // A pick that is not a whole number, as when the list closes without a choice, changes
    // nothing.
    if (!id) return;
    // The sale row in vendas is updated by its hibrido_id with the new seller id.
    json::Object alteracao{{"hibrido_id", venda}, {"vendedor_id", *id}};
    startup::TConexao conexao;
    conexao.AtualizarJson("vendas", alteracao);
    CarregarVendaAtual();
}

void Tform_venda::ac_cancelamentoExecute() {
    const int64_t venda = VendaAtual();
    if (venda <= 0) return;
    // Cancelling removes a tab, so all sales are reloaded instead of only the current one.
    if (acoes.cancelar(venda)) CarregarVendas(false);
}

void Tform_venda::ac_removerExecute() {
    const int64_t venda = VendaAtual();
    if (venda <= 0) return;
    // Remove and price change work on the lines of Linhas and reload only on success.
    if (acoes.remover(venda, Linhas())) CarregarVendaAtual();
}

void Tform_venda::ac_alteraPrecoExecute() {
    const int64_t venda = VendaAtual();
    if (venda <= 0) return;
    if (acoes.alterarPreco(venda, Linhas())) CarregarVendaAtual();
}

void Tform_venda::ac_verCustoExecute() {
    const int64_t venda = VendaAtual();
    if (venda <= 0) return;
    acoes.verCusto(venda);
}

// ---------------------------------------------------------------------------------------------
// Price table, gift voucher, complement, conditional import (sale/venda_tabela.h)

void Tform_venda::cb_tabela_pdvEnter() {
    // Holds the table in use before the change, so TrocarTabelaVenda can go from it to the new
    // one.
    TabelaAnterior = cb_tabela_pdv->currentData().toLongLong();
}

void Tform_venda::cb_tabela_pdvSelect() {
    const int64_t venda = VendaAtual();
    // With no sale or no table selected, nothing is re-priced.
    if (venda <= 0 || cb_tabela_pdv->currentIndex() < 0) return;
    dbGridItens->setFocus();
    try {
        TrocarTabelaVenda(venda, cb_tabela_pdv->currentData().toLongLong(), TabelaAnterior);
    } catch (...) {
        CarregarVendaAtual();
        throw;
    }
    CarregarVendaAtual();
}

void Tform_venda::ac_AlteraTabelaExecute() {
    const int64_t venda = VendaAtual();
    const auto* combo = findChild<QComboBox*>("cb_tabela");
    if (venda <= 0 || !combo || combo->currentIndex() < 0) return;
    // Unlike the checkout combo, the counter combo only sets the table through AlterarTabela, and
    // then reloads.
    AlterarTabela(venda, combo->currentData().toLongLong());
    CarregarVendaAtual();
}

void Tform_venda::ac_valePresenteExecute() {
    bool janelaMostrada = false;
    try {
        // The sale is reloaded only when the voucher window was shown, on success and on failure
        // alike.
        VenderValePresente(VendaAtual(), balcao_, janelaMostrada, startup::TfrmWait::waitForWindow(this));
    } catch (...) {
        if (janelaMostrada) CarregarVendaAtual();
        throw;
    }
    if (janelaMostrada) CarregarVendaAtual();
}

void Tform_venda::acIncluirComplementoExecute() {
    bool valorInformado = false;
    const auto depois = [&] {
        // Without a value entered, the sale and exchange mode are left as they were.
        if (!valorInformado) return;
        CarregarVendaAtual();
        ModoTroca = false;
        pintar(Shape1, kBranco);
    };
    try {
        IncluirComplemento(VendaAtual(), balcao_, valorInformado);
    } catch (...) {
        depois();
        throw;
    }
    depois();
}

void Tform_venda::ac_CondcionalImportarExecute() {
    if (ImportarCondicional(VendaAtual(), balcao_, startup::TfrmWait::waitForWindow(this)))
        CarregarVendaAtual();
}

void Tform_venda::SpeedButton8Click() {
    const ResultadoTintometrico tinta = TfrmTintometrico::Executar(this);
    // A ProdutoId of 0 or less means the tinting window closed without a product.
    if (tinta.ProdutoId <= 0) return;
    const int64_t venda = VendaAtual();
    if (!AdicionarProdutoTintometrico(venda, tinta)) return;
    // The product is on the sale: it is shown even when taking the tinting price failed.
    std::exception_ptr erro;
    try {
        AplicarTintometrico(venda, tinta);
    } catch (...) {
        erro = std::current_exception();
    }
    // The reload runs before any saved error is rethrown, so the added product appears either way.
    CarregarVendaAtual();
    if (erro) std::rethrow_exception(erro);
}

}  // namespace pdv::sale
