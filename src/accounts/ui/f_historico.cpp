/*
 * The customer history window. A customer id, a product text, a company and a start date choose
 * what is fetched, and the tabs show a registration card and lists of sales, conditionals,
 * returns, pending and paid instalments, quotes and credit vouchers. The constructor builds the
 * top bar and then each page, and wires the actions last. Every button and action runs through
 * executar: while the wait window is up (esperando_), work is dropped, and a wanted reload is
 * queued in recarregar_. ac_buscarExecute fetches only the page shown. A tab change or the
 * fiscal-only box triggers it once mostrada_ is set. Row buttons pass the current row's id on to
 * printing, sale or seam functions, and a successful order import closes the window.
 */
#include "accounts/ui/f_historico.h"

#include <QDate>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "accounts/historico_acoes.h"
#include "accounts/untPendencias.h"
#include "platform/dialogs/dialogs.h"
#include "platform/format/money.h"
#include "platform/format/shop_clock.h"
#include "platform/text/numbers.h"
#include "platform/ui/date_edit.h"
#include "platform/ui/grade_lista.h"
#include "platform/ui/named.h"
#include "platform/ui/qt_dialogs.h"
#include "platform/ui/window_action.h"
#include "printing/reimpressao.h"
#include "printing/sessao_servicos.h"
#include "printing/ui/relatorios_parcelas.h"
#include "sale/ui/f_tipoDocumento.h"
#include "sale/ui/frame_cliente_localiza.h"
#include "sale/ui/frmFormaPagamento.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "startup/ui/base/Frame1.h"
#include "startup/ui/base/OrdenarGrade.h"
#include "startup/ui/base/frmWait.h"
#include "startup/ui/base/rotinas_ui.h"

namespace pdv::accounts {

namespace json = platform::json;
namespace dialogs = platform::dialogs;
using platform::table::Table;
using platform::ui::guard;
using platform::ui::named;
using startup::Sessao;

namespace {

// Builds a footer label: the caption is followed by FiguraDoRodape's figure, formatted with the
// session's totalizer mask, so every page's totals share one format.
QString total(const char* rotulo, const SomaRodape& soma) {
    return QString::fromStdString(rotulo + FiguraDoRodape(soma, Sessao().MascaraTotalizador(true)));
}

// A field of a row of the list; a row of an empty list (-1) reads as 0, "" or false.
int64_t inteiro(const Table& lista, int linha, const char* campo) {
    // A negative row returns before the table is touched, so the callers' "no row" value of -1
    // never indexes the table. The column is looked up by name on every call.
    return linha < 0 ? 0 : lista.cell(linha, lista.fieldIndex(campo)).asInteger();
}

std::string texto(const Table& lista, int linha, const char* campo) {
    return linha < 0 ? std::string() : lista.cell(linha, lista.fieldIndex(campo)).asString();
}

bool logico(const Table& lista, int linha, const char* campo) {
    return linha >= 0 && lista.cell(linha, lista.fieldIndex(campo)).asBoolean();
}

// A seam the history opens that another part of the program fills; empty, the operator is told.
template <class Seam, class... Args>
bool abrirSeam(Seam& seam, const char* oque, Args... args) {
    // The arguments are copied into the call. The result is true only when the seam was filled and
    // called, so callers reload or close the window only in that case.
    const auto f = seam.getOrReport(oque);
    if (!f) return false;
    f(args...);
    return true;
}

}  // namespace

// espera_ is handed to every fetch below and receives the address of esperando_, the flag that
// executar reads to tell that a load is in progress.
Tf_historico::Tf_historico(QWidget* parent)
    : QDialog(parent), espera_(startup::TfrmWait::waitForWindow(this, &esperando_)) {
    setObjectName("f_historico");
    setWindowTitle("Tobrik Sistemas :: Historico");
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    resize(940, 500);

    // The order is needed. montarTopo creates pageHistorico, which each later builder adds tabs
    // to, and montarAcoes connects to btBuscar, ckDocumentoFiscais and pageHistorico, so it must
    // run after all of them.
    auto* raiz = new QVBoxLayout(this);
    montarTopo(raiz);
    montarCadastro();
    montarVendas();
    montarPaginasListas();
    montarAcoes();
}

// The customer frame, the product and company filters, the start date and "Buscar (F4)" above the
// pages, and the pages' tab widget.
void Tf_historico::montarTopo(QVBoxLayout* raiz) {
    // ---- Top bar
    auto* topo = new QHBoxLayout;
    framePessoaGet1 = new sale::TframePessoaGet(this);
    framePessoaGet1->setObjectName("framePessoaGet1");
    framePessoaGet1->Label1->setText("Cliente (F1)");
    // The id can't be typed here. It comes from Executar or from the frame's own search, and
    // EditIDExit reads it through ClienteId.
    framePessoaGet1->EditID->setReadOnly(true);
    framePessoaGet1->EditID->setFocusPolicy(Qt::ClickFocus);
    // This window is the history: the frame's own history button has nothing to open.
    framePessoaGet1->SpeedButton1->hide();
    edt_produto = named<QLineEdit>("edt_produto", this);
    auto* rotuloProduto = new QLabel("Contenha Produto", this);
    rotuloProduto->setBuddy(edt_produto);
    Frame1_1 = new startup::TFrame1(this);
    Frame1_1->setObjectName("Frame1_1");
    edData = platform::ui::namedDateEdit("edData", this);
    auto* rotuloData = new QLabel("A Partir", this);
    rotuloData->setBuddy(edData);
    btBuscar = named<QPushButton>("btBuscar", "Buscar (F4)", this);
    btBuscar->setAutoDefault(false);

    // Stacks a caption over its field with 2 px between them, so the product and date fields line
    // up with the customer frame.
    auto coluna = [this](QLabel* rotulo, QWidget* campo) {
        auto* c = new QVBoxLayout;
        c->setSpacing(2);
        c->addWidget(rotulo);
        c->addWidget(campo);
        return c;
    };
    // The customer, product and company columns share the width 3:2:2. The date and the button
    // keep their natural width, and the button sits at the bottom to line up with the fields under
    // their captions.
    topo->addWidget(framePessoaGet1, 3);
    topo->addLayout(coluna(rotuloProduto, edt_produto), 2);
    topo->addWidget(Frame1_1, 2);
    topo->addLayout(coluna(rotuloData, edData));
    topo->addWidget(btBuscar, 0, Qt::AlignBottom);
    raiz->addLayout(topo);

    pageHistorico = named<QTabWidget>("pageHistorico", this);
    raiz->addWidget(pageHistorico, 1);
}

// The registration card: the customer's fields and the addresses, phones, e-mails and
// classifications.
void Tf_historico::montarCadastro() {
    // ---- "Cadastro"
    tsCadastro = named<QWidget>("tsCadastro");
    {
        auto* grade = new QGridLayout(tsCadastro);
        auto campo = [this](const char* nome) {
            auto* e = named<QLineEdit>(nome, this);
            e->setReadOnly(true);
            return e;
        };
        edtRazao = campo("edtRazao");
        edtFantasia = campo("edtFantasia");
        edtApelido = campo("edtApelido");
        edtCpfCnpj = campo("edtCpfCnpj");
        edtRgIe = campo("edtRgIe");
        edtCnh = campo("edtCnh");
        edtProdutorRural = campo("edtProdutorRural");
        edtNomeMae = campo("edtNomeMae");
        edtRenda = campo("edtRenda");
        edtLimite = campo("edtLimite");
        edtTipoPessoa = campo("edtTipoPessoa");
        edtNascimento = campo("edtNascimento");
        mmObservacao = named<QPlainTextEdit>("mmObservacao", this);
        mmObservacao->setReadOnly(true);
        mmObservacao->setMaximumHeight(60);
        const std::pair<const char*, QWidget*> campos[] = {
            {"Razão", edtRazao},
            {"Fantasia", edtFantasia},
            {"Apelido", edtApelido},
            {"CPF/ CNPJ", edtCpfCnpj},
            {"RG/IE", edtRgIe},
            {"CNH", edtCnh},
            {"Produtor Rural", edtProdutorRural},
            {"Nome Mãe", edtNomeMae},
            {"Renda", edtRenda},
            {"Limite Crédito", edtLimite},
            {"Tipo Pessoa", edtTipoPessoa},
            {"Nascimento", edtNascimento},
        };
        // Three fields go on each pair of rows. Field i takes column i % 3, with its caption on
        // row (i / 3) * 2 and the field right under it. For example, i = 4 (RG/IE) puts the
        // caption at row 2, column 1 and the field at row 3, column 1. The twelve fields fill rows
        // 0 to 7, so the remark uses rows 8 and 9.
        int i = 0;
        for (const auto& [titulo, w] : campos) {
            auto* r = new QLabel(titulo, tsCadastro);
            r->setBuddy(w);
            grade->addWidget(r, (i / 3) * 2, i % 3);
            grade->addWidget(w, (i / 3) * 2 + 1, i % 3);
            ++i;
        }
        auto* rotuloObs = new QLabel("Observação", tsCadastro);
        rotuloObs->setBuddy(mmObservacao);
        grade->addWidget(rotuloObs, 8, 0);
        grade->addWidget(mmObservacao, 9, 0, 1, 3);
        pageCadastro = named<QTabWidget>("pageCadastro", this);
        // Each sub-tab grid is bound to one table of listas, with that table's column set, and
        // sorts on a title click.
        auto gradeCadastro = [this](const char* nome, Table& lista, const char* titulo) {
            QTableView* g = platform::ui::MontarGradeLista(this, nome, lista, listas.campos(lista));
            startup::connectGridSorting(g);
            pageCadastro->addTab(g, titulo);
            return g;
        };
        gridEnderecos = gradeCadastro("gridEnderecos", listas.enderecos, "Endereços");
        gridFones = gradeCadastro("gridFones", listas.fones, "Telefone");
        gridEmails = gradeCadastro("gridEmails", listas.emails, "Emails");
        gridClassificacao = gradeCadastro("gridClassificacao", listas.classificacoes, "Classificação");
        grade->addWidget(pageCadastro, 10, 0, 1, 3);
        // Row 10 takes all the extra height, so the address, phone, e-mail and classification
        // grids grow with the window.
        grade->setRowStretch(10, 1);
    }
    pageHistorico->addTab(tsCadastro, "Cadastro");
}

// The sales page, with the fiscal-only filter and the resend of pending coupons.
void Tf_historico::montarVendas() {
    auto rotulo = [this](const char* nome) { return named<QLabel>(nome, this); };

    // ---- "Vendas"
    ckDocumentoFiscais =
        named<QCheckBox>("ckDocumentoFiscais", "Trazer Somente Documentos Fiscais (CUPOM)", this);
    ckStatus = named<QCheckBox>("ckStatus", "Somente Cupons Pendentes", this);
    // ckStatus and the SEFAZ panel start hidden. ckDocumentoFiscaisChange shows them only when the
    // session has SAT/MFE configured and the fiscal-only box is ticked.
    ckStatus->hide();
    pnlEnviarSefaz = named<QWidget>("pnlEnviarSefaz", this);
    btEnviarSefaz = botao("btEnviarSefaz", "Enviar Sefaz", &Tf_historico::btEnviarSefazClick);
    {
        auto* l = new QHBoxLayout(pnlEnviarSefaz);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(btEnviarSefaz);
    }
    pnlEnviarSefaz->hide();
    btImprimirVenda = botao("btImprimirVenda", "Imprimir", &Tf_historico::btImprimirVendaClick);
    btCopiarVenda = botao("btCopiarVenda", "Copiar", &Tf_historico::btCopiarVendaClick);
    btCarne = botao("btCarne", "Carne", &Tf_historico::btCarneClick);
    btPromissoria = botao("btPromissoria", "Promissoria", &Tf_historico::btPromissoriaClick);
    btValePresente = botao("btValePresente", "Vale Presente", &Tf_historico::btValePresenteClick);
    // NFC-e is a QAction that the button triggers, so the click and the action reach acNfceExecute
    // by the same executar path and are dropped alike during a load.
    acNfce = new QAction("Gerar NFC-e", this);
    acNfce->setObjectName("acNfce");
    connect(acNfce, &QAction::triggered, this, [this] { executar(&Tf_historico::acNfceExecute); });
    btNfce = named<QPushButton>("btNfce", "Gerar NFC-e", this);
    btNfce->setAutoDefault(false);
    connect(btNfce, &QPushButton::clicked, acNfce, &QAction::trigger);
    lblTotalVenda = rotulo("lblTotalVenda");
    tsVendas = paginaLista(gridVendas, "gridVendas", listas.vendas,
                           {btImprimirVenda, btCopiarVenda, btCarne, btPromissoria, btValePresente, btNfce},
                           {lblTotalVenda});
    {
        auto* filtros = new QHBoxLayout;
        filtros->addWidget(ckDocumentoFiscais);
        filtros->addWidget(ckStatus);
        filtros->addStretch();
        filtros->addWidget(pnlEnviarSefaz);
        // The filter row is inserted at index 0, above the grid. The cast holds because
        // paginaLista always gives the page a QVBoxLayout.
        static_cast<QVBoxLayout*>(tsVendas->layout())->insertLayout(0, filtros);
    }
    pageHistorico->addTab(tsVendas, "Vendas");
}

// The pages of conditional sales, returns, open and paid instalments, quotes and credit vouchers.
void Tf_historico::montarPaginasListas() {
    // These buttons get no handler and start disabled, so they show on the page but do nothing.
    auto botaoDesligado = [this](const char* nome, const char* legenda) {
        auto* b = named<QPushButton>(nome, legenda, this);
        b->setAutoDefault(false);
        b->setEnabled(false);
        return b;
    };
    auto rotulo = [this](const char* nome) { return named<QLabel>(nome, this); };

    // ---- "Condicionais/Reserva"
    btImprimirCondicional =
        botao("btImprimirCondicional", "Imprimir", &Tf_historico::btImprimirCondicionalClick);
    btVisualizarCondicional =
        botao("btVisualizarCondicional", "Visualizar", &Tf_historico::btVisualizarCondicionalClick);
    lblPendente = rotulo("lblPendente");
    lblVendido = rotulo("lblVendido");
    tsCondicionais = paginaLista(gridCondicionais, "gridCondicionais", listas.condicionais,
                                 {btImprimirCondicional, btVisualizarCondicional}, {lblPendente, lblVendido});
    pageHistorico->addTab(tsCondicionais, "Condicionais/Reserva");

    // ---- "Devoluções"
    btImprimirDevolucao = botao("btImprimirDevolucao", "Imprimir", &Tf_historico::btImprimirDevolucaoClick);
    btVisualizarDevolucao = botaoDesligado("btVisualizarDevolucao", "Visualizar");
    lblTotalDevolucao = rotulo("lblTotalDevolucao");
    tsDevolucoes = paginaLista(gridDevolucoes, "gridDevolucoes", listas.devolucoes,
                               {btImprimirDevolucao, btVisualizarDevolucao}, {lblTotalDevolucao});
    pageHistorico->addTab(tsDevolucoes, "Devoluções");

    // ---- "Crediario(pendentes)"
    ac_boleto = new QAction("Boleto", this);
    ac_boleto->setObjectName("ac_boleto");
    connect(ac_boleto, &QAction::triggered, this, [this] { executar(&Tf_historico::ac_boletoExecute); });
    btBoleto = named<QPushButton>("btBoleto", "Boleto", this);
    btBoleto->setAutoDefault(false);
    connect(btBoleto, &QPushButton::clicked, ac_boleto, &QAction::trigger);
    btImpPendencias = botao("btImpPendencias", "Imp. Pendencias", &Tf_historico::btImpPendenciasClick);
    lblVencido = rotulo("lblVencido");
    lblVencer = rotulo("lblVencer");
    lblTotalPendente = rotulo("lblTotalPendente");
    tsPendentes = paginaLista(gridPendentes, "gridPendentes", listas.pendentes, {btBoleto, btImpPendencias},
                              {lblVencido, lblVencer, lblTotalPendente});
    pageHistorico->addTab(tsPendentes, "Crediario(pendentes)");

    // ---- "Crediario (Quitados)"
    btRecibo = botao("btRecibo", "Recibo", &Tf_historico::btReciboClick);
    lblTotalPago = rotulo("lblTotalPago");
    tsQuitados = paginaLista(gridQuitados, "gridQuitados", listas.quitados, {btRecibo}, {lblTotalPago});
    pageHistorico->addTab(tsQuitados, "Crediario (Quitados)");

    // ---- "Orçamentos"
    btImprimirOrcamento = botao("btImprimirOrcamento", "Imprimir", &Tf_historico::btImprimirOrcamentoClick);
    btEditarOrcamento = botao("btEditarOrcamento", "Editar", &Tf_historico::btEditarOrcamentoClick);
    btConverterOrcamento =
        botao("btConverterOrcamento", "Converter ", &Tf_historico::btConverterOrcamentoClick);
    btCopiarOrcamento = botao("btCopiarOrcamento", "Copiar", &Tf_historico::btCopiarOrcamentoClick);
    tsOrcamentos =
        paginaLista(gridOrcamentos, "gridOrcamentos", listas.orcamentos,
                    {btImprimirOrcamento, btEditarOrcamento, btConverterOrcamento, btCopiarOrcamento}, {});
    pageHistorico->addTab(tsOrcamentos, "Orçamentos");

    // ---- "Vale Crédito"
    btImprimirVale = botaoDesligado("btImprimirVale", "Imprimir");
    btDetalhesVale = botaoDesligado("btDetalhesVale", "Detalhes");
    lblUtilizado = rotulo("lblUtilizado");
    lblDisponivel = rotulo("lblDisponivel");
    lblBloqueado = rotulo("lblBloqueado");
    tsVales = paginaLista(gridVales, "gridVales", listas.vales, {btImprimirVale, btDetalhesVale},
                          {lblUtilizado, lblDisponivel, lblBloqueado});
    pageHistorico->addTab(tsVales, "Vale Crédito");

    // Every grid but the sales' sorts on a title click.
    for (QTableView* g :
         {gridCondicionais, gridDevolucoes, gridPendentes, gridQuitados, gridOrcamentos, gridVales})
        startup::connectGridSorting(g);
}

// The window's shortcuts, the page shortcuts and what loads a page again.
void Tf_historico::montarAcoes() {
    // ---- Actions
    auto acao = [this](const char* nome, const char* legenda, QKeySequence tecla,
                       void (Tf_historico::*slot)()) {
        // Window shortcuts go through executar too, so a shortcut pressed during a load is held
        // back like a click.
        return platform::ui::windowAction(this, nome, legenda, tecla, [this, slot] { executar(slot); });
    };
    // Esc calls reject directly and skips the esperando_ check that executar makes.
    ac_sair = platform::ui::windowAction(this, "ac_sair", "Sair", Qt::Key_Escape, [this] { reject(); });
    ac_buscar = acao("ac_buscar", "Buscar (F1)", Qt::Key_F4, &Tf_historico::ac_buscarExecute);
    // The button and the shortcut share one action, so both take the same executar path.
    connect(btBuscar, &QPushButton::clicked, ac_buscar, &QAction::trigger);
    Action1 = acao("Action1", "Clientes", Qt::Key_F1, &Tf_historico::Action1Execute);

    platform::ui::ligarAtalhosPaginas(this, pageHistorico);

    // The page shown is loaded when it changes; ticking the fiscal-only box loads it again.
    connect(pageHistorico, &QTabWidget::currentChanged, this, [this] {
        // Until FormShow sets mostrada_, tab changes load nothing. This covers FormShow's own
        // switch to the registration tab, whose first load comes from EditIDExit after the window
        // paints.
        if (mostrada_) executar(&Tf_historico::ac_buscarExecute);
    });
    connect(ckDocumentoFiscais, &QCheckBox::toggled, this, [this] {
        // Visibility is updated first, so the SEFAZ panel and ckStatus already match the box when
        // the reload reads ckStatus. The reload runs on every toggle, even before the first show.
        guard([this] { ckDocumentoFiscaisChange(); });
        executar(&Tf_historico::ac_buscarExecute);
    });
    // Sets the starting visibility from the session setting, because no toggle has fired yet.
    ckDocumentoFiscaisChange();
}

Tf_historico::~Tf_historico() {
    // The destructor body runs while listas and the grids still exist, before QDialog's destructor
    // deletes the child widgets.
    platform::ui::soltarModelos(this);
}

void Tf_historico::Executar(int64_t pessoaId) {
    // The window lives on the stack and is destroyed when exec returns. An id of 0 or less leaves
    // the customer field empty.
    Tf_historico janela;
    if (pessoaId > 0) janela.framePessoaGet1->EditID->setText(QString::number(pessoaId));
    janela.exec();
}

int64_t Tf_historico::ClienteId() const {
    return framePessoaGet1->ObterId();
}

QPushButton* Tf_historico::botao(const char* nome, const char* legenda, void (Tf_historico::*slot)()) {
    auto* b = named<QPushButton>(nome, legenda, this);
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, this, [this, slot] { executar(slot); });
    return b;
}

void Tf_historico::executar(void (Tf_historico::*slot)()) {
    // Only ac_buscarExecute counts as a load (carga). Any other action that arrives during a load
    // is dropped, not queued.
    executar([this, slot] { (this->*slot)(); }, slot == &Tf_historico::ac_buscarExecute);
}

void Tf_historico::executar(const std::function<void()>& trabalho, bool carga) {
    // A re-entry here can only come from events handled while a load's wait window is up.
    if (esperando_) {
        // A page shown while another loaded is loaded once that load has ended.
        if (carga) recarregar_ = true;
        return;
    }
    guard(trabalho);
    // This loops because a queued reload can itself see another tab change. For example, if the
    // operator picks Vendas and then Orçamentos while Cadastro loads, the first run ends, the flag
    // is cleared and Orçamentos is loaded once.
    while (recarregar_ && !esperando_) {
        recarregar_ = false;
        guard([this] { ac_buscarExecute(); });
    }
}

// The grid comes back through the reference so the caller's member points at it. Buttons sit on
// the left of the footer and totals on the right, past the stretch.
QWidget* Tf_historico::paginaLista(QTableView*& grade, const char* nomeGrade, Table& lista,
                                   const std::vector<QWidget*>& botoes, const std::vector<QLabel*>& totais) {
    auto* pagina = new QWidget(this);
    auto* l = new QVBoxLayout(pagina);
    grade = platform::ui::MontarGradeLista(pagina, nomeGrade, lista, listas.campos(lista));
    l->addWidget(grade, 1);
    auto* rodape = new QHBoxLayout;
    for (QWidget* b : botoes)
        rodape->addWidget(b);
    rodape->addStretch();
    for (QLabel* t : totais)
        rodape->addWidget(t);
    l->addLayout(rodape);
    return pagina;
}

void Tf_historico::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Setup runs on the first show only. Later shows, for example after the window is restored,
    // load nothing by themselves.
    if (mostrada_) return;
    guard([this] { FormShow(); });
    // The window paints first; the customer is then checked and the page loaded behind the wait
    // window.
    QTimer::singleShot(0, this, [this] { executar([this] { EditIDExit(); }, false); });
}

void Tf_historico::FormShow() {
    pageHistorico->setCurrentWidget(tsCadastro);
    const QDate hoje = platform::format::shopToday();
    // With EditID holding "1" the start date is today. Any other text, empty included, gives today
    // minus 30 days.
    edData->setDate(framePessoaGet1->EditID->text() == "1" ? hoje : hoje.addDays(-30));
    Frame1_1->Carregar(true);
    // The company list is filled first, so the session's company id can be selected in it.
    Frame1_1->selectCompany(std::to_string(Sessao().EmpresaId()));
    mostrada_ = true;
}

bool Tf_historico::EditIDExit() {
    // When the frame finds no customer, no page is touched and nothing is loaded.
    if (!framePessoaGet1->Localizar()) return false;
    // Pages are shown or hidden before the load, because hiding the current tab changes which page
    // ac_buscarExecute fetches.
    atualizarPaginasVisiveis();
    ac_buscarExecute();
    return true;
}

void Tf_historico::atualizarPaginasVisiveis() {
    // Ids of 0 and 1 both hide the conditional, pending, paid and voucher pages. Only ids above 1
    // show them.
    const bool cliente = ClienteId() > 1;
    // Showing or hiding pages may change the page shown; the caller loads it.
    const bool antes = pageHistorico->blockSignals(true);
    for (QWidget* pagina : {tsCondicionais, tsPendentes, tsQuitados, tsVales})
        pageHistorico->setTabVisible(pageHistorico->indexOf(pagina), cliente);
    pageHistorico->blockSignals(antes);
}

void Tf_historico::Action1Execute() {
    // F1 empties the id and then runs the same check-and-load as the first show, so the frame's
    // Localizar starts from an empty field.
    framePessoaGet1->EditID->clear();
    EditIDExit();
}

void Tf_historico::ckDocumentoFiscaisChange() {
    const bool sat = Sessao().ConfSatMfe() && ckDocumentoFiscais->isChecked();
    pnlEnviarSefaz->setVisible(sat);
    ckStatus->setVisible(sat);
}

void Tf_historico::carregarPagina(QTableView* grade, Table& lista, const std::function<void()>& carregar) {
    // Sorting and rows are cleared before the fetch, so a failed fetch leaves an empty grid
    // instead of the previous customer's rows under the new filters.
    startup::LimparOrdenacao(grade);
    lista.clear();
    startup::aplicarFormatos(grade, lista, listas.campos(lista));
    struct Primeira {
        QTableView* g;
        // A destructor is used so the grid moves to its first row when carregar returns and also
        // when it throws.
        ~Primeira() { platform::ui::irParaPrimeira(g); }
    } primeira{grade};
    carregar();
}

void Tf_historico::ac_buscarExecute() {
    // The company filter is enabled only while the sales page is current, because that is the only
    // fetch that reads it.
    Frame1_1->setEnabled(false);
    const int64_t cliente = ClienteId();
    const std::string produto = edt_produto->text().toStdString();
    const QDate inicio = edData->date();
    // Only the page shown is fetched, and other pages keep their last rows until they are shown
    // again.
    QWidget* pagina = pageHistorico->currentWidget();

    if (pagina == tsCadastro) {
        carregarCadastro();
    } else if (pagina == tsVendas) {
        Frame1_1->setEnabled(true);
        carregarPagina(gridVendas, listas.vendas, [&] {
            CarregarHistoricoVendas(listas.vendas, produto, cliente, inicio, Frame1_1->CodigoEmpresa(),
                                    ckDocumentoFiscais->isChecked(), ckStatus->isChecked(), espera_);
        });
        lblTotalVenda->setText(total("Total Venda: ", SomarValores(listas.vendas, "total_nota")));
        // The total is computed on every load but is shown only when a customer above id 1 is
        // chosen.
        lblTotalVenda->setVisible(cliente > 1);
    } else if (pagina == tsCondicionais) {
        carregarPagina(gridCondicionais, listas.condicionais, [&] {
            ListarCondicionaisCliente(listas.condicionais, produto, cliente, inicio, espera_);
        });
        lblPendente->setText(total("Pendente: ", SomarValores(listas.condicionais, "total_pendente")));
        lblVendido->setText(total("Vendido: ", SomarValores(listas.condicionais, "total_vendido")));
    } else if (pagina == tsDevolucoes) {
        carregarPagina(gridDevolucoes, listas.devolucoes,
                       [&] { ListarDevolucoesCliente(listas.devolucoes, cliente, inicio, espera_); });
        lblTotalDevolucao->setText(
            total("Total Devolução: ", SomarValores(listas.devolucoes, "total_devolucao")));
    } else if (pagina == tsPendentes) {
        carregarPagina(gridPendentes, listas.pendentes, [&] {
            // The pending list takes the customer id as text and ignores the product and
            // start-date filters.
            printing::CarregarPendencias(listas.pendentes, std::to_string(cliente), false, espera_);
        });
        // The rows are split against the shop's date of today, into amounts overdue and amounts
        // still to fall due.
        const TotaisPendencias t = SomarPendencias(listas.pendentes, platform::format::shopToday());
        lblVencido->setText(total("Vencido: ", t.vencido));
        lblVencer->setText(total("Vencer: ", t.vencer));
        lblTotalPendente->setText(total("Total: ", t.total));
    } else if (pagina == tsQuitados) {
        carregarPagina(gridQuitados, listas.quitados,
                       [&] { CarregarCrediarioQuitado(listas.quitados, cliente, inicio, espera_); });
        lblTotalPago->setText(total("Total Pago: ", SomarValores(listas.quitados, "valor_pago")));
    } else if (pagina == tsOrcamentos) {
        carregarPagina(gridOrcamentos, listas.orcamentos, [&] {
            CarregarHistoricoOrcamentos(listas.orcamentos, produto, cliente, inicio, espera_);
        });
    } else if (pagina == tsVales) {
        TotaisVales t;
        carregarPagina(gridVales, listas.vales, [&] {
            CarregarValesCredito(listas.vales, cliente, true, inicio, espera_);
            // t is filled inside the loader, after the rows arrive, so the three voucher totals
            // come from the rows just loaded.
            t = ClassificarVales(listas.vales);
        });
        lblUtilizado->setText(total("Utilizado: ", t.utilizado));
        lblDisponivel->setText(total("Disponivel: ", t.disponivel));
        lblBloqueado->setText(total("Bloqueado: ", t.bloqueado));
    }
}

void Tf_historico::carregarCadastro() {
    const int64_t cliente = ClienteId();
    // With no customer id the card is not cleared, so the fields keep whatever they last showed.
    if (cliente == 0) return;
    // A missing reply is read as an empty object, and PreencherCadastro then fills the fields and
    // the four tables from it.
    json::Object registro = ConsultarPessoa(cliente, espera_).value_or(json::Object());
    // Each load brings the sub-tabs back to the addresses.
    pageCadastro->setCurrentWidget(gridEnderecos);
    const CadastroCliente c = PreencherCadastro(registro, listas);
    const std::pair<QLineEdit*, const std::string*> campos[] = {
        {edtRazao, &c.razao},
        {edtFantasia, &c.fantasia},
        {edtApelido, &c.apelido},
        {edtCpfCnpj, &c.cpfCnpj},
        {edtRgIe, &c.rgIe},
        {edtCnh, &c.cnh},
        {edtProdutorRural, &c.produtorRural},
        {edtNomeMae, &c.nomeMae},
        {edtNascimento, &c.nascimento},
        {edtRenda, &c.renda},
        {edtLimite, &c.limite},
        {edtTipoPessoa, &c.tipoPessoa},
    };
    for (const auto& [edicao, valor] : campos)
        edicao->setText(QString::fromStdString(*valor));
    mmObservacao->setPlainText(QString::fromStdString(c.observacao));
    for (QTableView* g : {gridEnderecos, gridFones, gridEmails, gridClassificacao})
        platform::ui::irParaPrimeira(g);
}

int Tf_historico::linha(QTableView* grade, Table& lista) const {
    // The result is the table row under the grid's current index, or -1 when there is none, which
    // every button below tests before reading fields.
    return platform::ui::LinhaAtual(grade, lista);
}

// ---------------------------------------------------------------------------------------------
// "Vendas"

void Tf_historico::btImprimirVendaClick() {
    const int r = linha(gridVendas, listas.vendas);
    if (r < 0) return;
    // The sale's abbreviation goes with its id, so the reprint can follow how that kind of
    // document is set to print.
    printing::ReimprimirVendaComoConfigurado(inteiro(listas.vendas, r, "id"),
                                             texto(listas.vendas, r, "abreviacao"), espera_);
}

void Tf_historico::btCopiarVendaClick() {
    const int r = linha(gridVendas, listas.vendas);
    if (r < 0) return;
    // The seam is checked before the document-type dialog, so the operator is not asked for a type
    // that nothing could import. importarPedido checks it again.
    if (!seams::orderImport.getOrReport("Importação de pedidos")) return;
    const int tipo = sale::Tf_tipoDocumento::Escolher(this);
    // A type of 0 or below from the dialog imports nothing.
    if (tipo > 0) importarPedido(tipo, inteiro(listas.vendas, r, "id"), false, false);
}

void Tf_historico::imprimirCarne(bool promissoria) {
    const int r = linha(gridVendas, listas.vendas);
    if (r < 0) return;
    std::optional<json::Object> carne = BuscarCarne(inteiro(listas.vendas, r, "id"), espera_);
    // If BuscarCarne returns nothing, nothing is printed.
    if (!carne) return;
    if (promissoria)
        printing::TfrmPromissoriaReport::Imprimir(*carne);
    else
        printing::TfrmCarneReport::Imprimir(*carne);
}

void Tf_historico::btCarneClick() {
    imprimirCarne(false);
}

void Tf_historico::btPromissoriaClick() {
    imprimirCarne(true);
}

void Tf_historico::btValePresenteClick() {
    const int r = linha(gridVendas, listas.vendas);
    if (r < 0) return;
    printing::ImprimirValeTroca(inteiro(listas.vendas, r, "id"), espera_);
}

void Tf_historico::acNfceExecute() {
    const int r = linha(gridVendas, listas.vendas);
    if (r < 0) return;
    bool tentou = false;
    try {
        // The payment-form dialog is passed as a callable for GerarNfceDav to call. The result
        // tells whether an attempt was made, and only then is the page reloaded.
        tentou = GerarNfceDav(
            inteiro(listas.vendas, r, "id"), texto(listas.vendas, r, "abreviacao"),
            logico(listas.vendas, r, "docfiscal"), [] { return sale::TfrmFormaPagamento::Escolher(); },
            espera_);
    } catch (...) {
        // Once the sale was fetched the page is loaded again, whatever the fiscal copy did.
        guard([this] { ac_buscarExecute(); });
        // The exception is re-thrown after the reload, so the guard in executar still handles it.
        throw;
    }
    if (tentou) ac_buscarExecute();
}

void Tf_historico::btEnviarSefazClick() {
    const int r = linha(gridVendas, listas.vendas);
    if (r < 0) return;
    // The sales page is reloaded only when the send reports success, so the row's status shown is
    // the new one.
    if (EnviarSefazCupom(inteiro(listas.vendas, r, "id"), texto(listas.vendas, r, "abreviacao"), espera_))
        ac_buscarExecute();
}

// ---------------------------------------------------------------------------------------------
// "Condicionais/Reserva", "Devoluções"

void Tf_historico::btImprimirCondicionalClick() {
    const int r = linha(gridCondicionais, listas.condicionais);
    if (r < 0) return;
    abrirSeam(seams::conditionalReceipt, "Impressão de condicional", inteiro(listas.condicionais, r, "id"));
}

void Tf_historico::btVisualizarCondicionalClick() {
    const int r = linha(gridCondicionais, listas.condicionais);
    if (r < 0) return;
    // The page is reloaded once the editor seam has run, because the conditional may have changed
    // there.
    if (abrirSeam(seams::conditionalEditor, "Editor de condicional", inteiro(listas.condicionais, r, "id")))
        ac_buscarExecute();
}

void Tf_historico::btImprimirDevolucaoClick() {
    const int r = linha(gridDevolucoes, listas.devolucoes);
    if (r < 0) return;
    abrirSeam(seams::returnVoucher, "Impressão de devolução", inteiro(listas.devolucoes, r, "id"));
}

// ---------------------------------------------------------------------------------------------
// Store credit

void Tf_historico::ac_boletoExecute() {
    const int r = linha(gridPendentes, listas.pendentes);
    if (r < 0) return;
    json::Object corpo;
    // The request carries a single document, the financial id of the selected instalment row.
    corpo.put("documentos", json::Array{inteiro(listas.pendentes, r, "financeiro_id")});
    printing::GerarBoletoExpress(corpo, espera_);
}

void Tf_historico::btImpPendenciasClick() {
    // This needs no selected row: it prints for the whole current customer.
    printing::ImprimirPendencias(ClienteId(), espera_);
}

void Tf_historico::btReciboClick() {
    const int r = linha(gridQuitados, listas.quitados);
    if (r < 0) return;
    // The receipt is keyed by the payment's baixa_id, not by the row's id.
    printing::ImprimirRecibo(inteiro(listas.quitados, r, "baixa_id"), espera_);
}

// ---------------------------------------------------------------------------------------------
// "Orçamentos"

void Tf_historico::btImprimirOrcamentoClick() {
    const int r = linha(gridOrcamentos, listas.orcamentos);
    if (r < 0) return;
    // An empty abbreviation is passed, unlike the sale reprint, which sends the row's
    // abbreviation.
    printing::ReimprimirVendaComoConfigurado(inteiro(listas.orcamentos, r, "id"), "", espera_);
}

void Tf_historico::btEditarOrcamentoClick() {
    const int r = linha(gridOrcamentos, listas.orcamentos);
    if (r < 0) return;
    // Unlike Copiar, no type is asked for. The quote goes to the import with a fixed type and the
    // editar flag set.
    importarPedido(4, inteiro(listas.orcamentos, r, "id"), false, true);
}

void Tf_historico::btConverterOrcamentoClick() {
    const int r = linha(gridOrcamentos, listas.orcamentos);
    if (r < 0) return;
    // An already converted quote only raises a warning, and nothing is imported.
    if (logico(listas.orcamentos, r, "orcamento_ganho")) {
        dialogs::warning("Orçamento ja convertido");
        return;
    }
    importarPedido(3, inteiro(listas.orcamentos, r, "id"), true, false);
}

void Tf_historico::btCopiarOrcamentoClick() {
    const int r = linha(gridOrcamentos, listas.orcamentos);
    if (r < 0) return;
    if (!seams::orderImport.getOrReport("Importação de pedidos")) return;
    const int tipo = sale::Tf_tipoDocumento::Escolher(this);
    if (tipo > 0) importarPedido(tipo, inteiro(listas.orcamentos, r, "id"), false, false);
}

bool Tf_historico::importarPedido(int64_t tipoDocumento, int64_t pedidoId, bool converter, bool editar) {
    if (!abrirSeam(seams::orderImport, "Importação de pedidos", tipoDocumento, pedidoId, converter, editar))
        return false;
    // The window closes only after the seam was called. On the modal window of Executar, close
    // ends exec.
    close();
    return true;
}

}  // namespace pdv::accounts
