/*
 * Runs the payment step of a sale: a list of ten payment methods on the left picks one page of a
 * stacked widget, and each page's fields are read as text and handed to the payment object
 * pagamento_, whose Registrar and Lancar methods return a Registro outcome. depoisDoRegistro turns
 * a refusal into focus on the field to correct. After a success the page is reset and
 * voltarAoInicio sends the focus back to the list and redraws the display and the grid of paid
 * values from pagamento_. The host calls IniciarPagamento before any method is used, since it
 * resets pagamento_ and loads the option lists the combos and escolhido depend on. The PIX charge
 * page is supplied by the host through DefinirPaginaPix, and ParadasTab gives the host the Tab
 * stops.
 */
#include "sale/ui/frame_pagamento.h"

#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTimer>

#include <optional>
#include <utility>
#include <vector>

#include "platform/dialogs/dialogs.h"
#include "platform/format/format.h"
#include "platform/text/ascii.h"
#include "platform/ui/named.h"
#include "platform/ui/qt_dialogs.h"
#include "platform/ui/tab_order.h"
#include "sale/draft/model_pessoa.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "startup/ui/base/frmWait.h"

namespace pdv::sale {

namespace dialogs = platform::dialogs;
using platform::ui::named;
using startup::Sessao;

namespace {

// The background of the display panel and of the grid's selected row (15393754).
constexpr const char* kCorDisplay = "#DAE2EA";

// QString::fromStdString reads the bytes as UTF-8, so accented texts from the model show
// correctly.
QString q(const std::string& texto) {
    return QString::fromStdString(texto);
}

std::string texto(const QLineEdit* e) {
    return e->text().toStdString();
}

// Zero written with the session's totals mask; the cash and cheque value edits are reset to this
// text.
std::string zeroNaTela() {
    return platform::format::formatFloat(Sessao().MascaraTotalizador(false), 0);
}

// Item i of the combo is option i of the list, with its id as item data; escolhido relies on that
// match. The index is left at -1 so each caller picks its own default.
void preencher(QComboBox* combo, const std::vector<OpcaoPagamento>& lista) {
    combo->clear();
    for (const OpcaoPagamento& o : lista)
        combo->addItem(q(o.descricao), QVariant::fromValue<qlonglong>(o.id));
    combo->setCurrentIndex(-1);
}

}  // namespace

TframePagamento::TframePagamento(QWidget* parent) : QWidget(parent) {
    setObjectName("framePagamento");
    auto* raiz = new QVBoxLayout(this);

    pnlDisplay = named<QLabel>("pnlDisplay", this);
    pnlDisplay->setAlignment(Qt::AlignCenter);
    pnlDisplay->setAutoFillBackground(true);
    pnlDisplay->setStyleSheet(
        QString("QLabel { background-color: %1; font-size: 18pt; font-weight: bold; }").arg(kCorDisplay));
    pnlDisplay->setMinimumHeight(48);
    raiz->addWidget(pnlDisplay);

    auto* meio = new QHBoxLayout;
    raiz->addLayout(meio, 1);
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName("ListBox1");
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    // The row order is the method number: ListBox1SelectionChange switches on the row and maps row
    // n to the page built n-th in construirPaginas.
    for (const char* metodo :
         {"Efetivo (dinheiro)", "Cartão Crédito", "Cartão Débito", "Cheque", "Vale Crédito", "TEF",
          "PIX(manual)", "Vale Presente", "Pix(Efi Bank)", "CashBack"})
        ListBox1->addItem(QString::fromUtf8(metodo));
    ListBox1->setMaximumWidth(220);
    // The filter gives the list its Enter handling and restores the cash edit's Tab focus (see
    // eventFilter).
    ListBox1->installEventFilter(this);
    meio->addWidget(ListBox1);
    PageControl1 = named<QStackedWidget>("PageControl1", this);
    meio->addWidget(PageControl1, 1);
    construirPaginas();

    auto* valoresPagos = named<QLabel>("pnlValoresPagos", "Valores Pagos", this);
    valoresPagos->setAlignment(Qt::AlignCenter);
    raiz->addWidget(valoresPagos);
    // No rows to start with; atualizarGrade sets the row count from pagamento_'s lines.
    gridValores = named<QTableWidget>("gridValores", 0, 2, this);
    gridValores->setHorizontalHeaderLabels({"Display", "Valor Pago"});
    gridValores->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridValores->setSelectionBehavior(QAbstractItemView::SelectRows);
    gridValores->setSelectionMode(QAbstractItemView::SingleSelection);
    gridValores->verticalHeader()->hide();
    // Tab leaves the grid for the next control; the arrows move through its lines.
    gridValores->setTabKeyNavigation(false);
    gridValores->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    gridValores->setStyleSheet(
        QString("QTableWidget { selection-background-color: %1; selection-color: black; }").arg(kCorDisplay));
    raiz->addWidget(gridValores, 1);

    connect(ListBox1, &QListWidget::currentRowChanged, this,
            [this] { platform::ui::guard([this] { ListBox1SelectionChange(); }); });
    // tabNeutra only exists once construirPaginas has run, so this must come after it.
    mostrarPagina(tabNeutra);
}

TframePagamento::~TframePagamento() = default;

namespace {

// A page's rows: a caption and its field.
void rotulo(QGridLayout* g, int linha, const char* t, QWidget* campo) {
    g->addWidget(new QLabel(QString::fromUtf8(t)), linha, 0);
    g->addWidget(campo, linha, 1);
}

// A page's title, in bold across the first row.
void titulo(QGridLayout* g, const char* t) {
    auto* l = new QLabel(QString::fromUtf8(t));
    l->setStyleSheet("font-weight: bold;");
    g->addWidget(l, 0, 0, 1, 2);
}

QComboBox* combo(const char* nome, QWidget* pai) {
    auto* c = named<QComboBox>(nome, pai);
    c->setEditable(false);
    return c;
}

}  // namespace

// The new page's pointer is written into the member passed as destino, and the page takes the next
// index of the stack, so the call order fixes each page's index. Column 1 stretches so fields take
// the spare width.
QGridLayout* TframePagamento::novaPagina(QWidget*& destino, const char* nome) {
    destino = named<QWidget>(nome, PageControl1);
    PageControl1->addWidget(destino);
    auto* grade = new QGridLayout(destino);
    grade->setColumnStretch(1, 1);
    return grade;
}

// With autoDefault off, a button that gets the focus does not turn into a dialog's default button.
// The click runs the member pointed to by clique on this frame.
QPushButton* TframePagamento::novoBotao(const char* nome, const char* legenda,
                                        void (TframePagamento::*clique)()) {
    auto* b = named<QPushButton>(nome, QString::fromUtf8(legenda), this);
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, this,
            [this, clique] { platform::ui::guard([this, clique] { (this->*clique)(); }); });
    return b;
}

// Pages go into the stack as 0 to 9, matching the list rows, and tabNeutra comes last.
// ligarTeclasDasPaginas needs every field built, so it runs at the end.
void TframePagamento::construirPaginas() {
    construirPaginasDinheiroECartoes();
    construirPaginaCheque();
    construirPaginasValesPixECashback();
    // Empty page shown while no method is selected (row -1 or any row outside 0 to 9).
    tabNeutra = named<QWidget>("tabNeutra", PageControl1);
    PageControl1->addWidget(tabNeutra);
    ligarTeclasDasPaginas();
}

void TframePagamento::construirPaginasDinheiroECartoes() {
    // 0: cash.
    QGridLayout* g = novaPagina(tabDinheiro, "tabDinheiro");
    titulo(g, "Dinheiro");
    DBLookupComboBox1 = combo("DBLookupComboBox1", this);
    // The fields are created with this frame as parent; adding them to a page's layout moves them
    // under that page.
    ed_valorDinheiro = named<QLineEdit>("ed_valorDinheiro", this);
    ed_valorDinheiro->setText("0,00");
    btRegistrarDinheiro =
        novoBotao("btRegistrarDinheiro", "Registrar", &TframePagamento::btRegistrarDinheiroClick);
    rotulo(g, 1, "Moeda", DBLookupComboBox1);
    rotulo(g, 2, "Valor", ed_valorDinheiro);
    g->addWidget(btRegistrarDinheiro, 3, 1);
    g->setRowStretch(4, 1);

    // 1: credit card.
    g = novaPagina(tabCredito, "tabCredito");
    titulo(g, "Cartão Crédito");
    cbCredito = combo("cbCredito", this);
    ed_valorCredito = named<QLineEdit>("ed_valorCredito", this);
    ed_autorizacaoCredito = named<QLineEdit>("ed_autorizacaoCredito", this);
    edtNParcelasCredito = named<QLineEdit>("edtNParcelasCredito", this);
    btRegistrarCredito =
        novoBotao("btRegistrarCredito", "Registrar", &TframePagamento::btRegistrarCreditoClick);
    rotulo(g, 1, "Bandeira", cbCredito);
    rotulo(g, 2, "Valor", ed_valorCredito);
    rotulo(g, 3, "Autorização", ed_autorizacaoCredito);
    rotulo(g, 4, "Numero Parcelas", edtNParcelasCredito);
    g->addWidget(btRegistrarCredito, 5, 1);
    g->setRowStretch(6, 1);

    // 2: debit card.
    g = novaPagina(tabDebito, "tabDebito");
    titulo(g, "Cartão Debito");
    cbDebito = combo("cbDebito", this);
    ed_valorDebito = named<QLineEdit>("ed_valorDebito", this);
    ed_autorizacaoDebito = named<QLineEdit>("ed_autorizacaoDebito", this);
    btRegistrarDebito = novoBotao("btRegistrarDebito", "Registrar", &TframePagamento::btRegistrarDebitoClick);
    rotulo(g, 1, "Bandeira", cbDebito);
    rotulo(g, 2, "Valor", ed_valorDebito);
    rotulo(g, 3, "Autorização", ed_autorizacaoDebito);
    g->addWidget(btRegistrarDebito, 4, 1);
    g->setRowStretch(5, 1);
}

void TframePagamento::construirPaginaCheque() {
    // 3: cheque.
    QGridLayout* g = novaPagina(tabCheque, "tabCheque");
    titulo(g, "Cheque");
    edtNumeroCheque = named<QLineEdit>("edtNumeroCheque", this);
    edtNomeBanco = named<QLineEdit>("edtNomeBanco", this);
    edtDocumentoCheque = named<QLineEdit>("edtDocumentoCheque", this);
    edtNomeCheque = named<QLineEdit>("edtNomeCheque", this);
    edtValorCheque = named<QLineEdit>("edtValorCheque", this);
    edtAgencia = named<QLineEdit>("edtAgencia", this);
    edtAgenciaDigito = named<QLineEdit>("edtAgenciaDigito", this);
    edtConta = named<QLineEdit>("edtConta", this);
    edtContaDigito = named<QLineEdit>("edtContaDigito", this);
    edtVencimento = named<QLineEdit>("edtVencimento", this);
    // Each 9 takes a digit and the blank positions show as _.
    edtVencimento->setInputMask("99/99/9999;_");
    btRegistrarCheque = novoBotao("btRegistrarCheque", "Registrar", &TframePagamento::btRegistrarChequeClick);
    rotulo(g, 1, "Numero Cheque", edtNumeroCheque);
    rotulo(g, 2, "Nome Banco", edtNomeBanco);
    rotulo(g, 3, "Documento(CPF/RG)", edtDocumentoCheque);
    rotulo(g, 4, "Nome", edtNomeCheque);
    rotulo(g, 5, "Valor", edtValorCheque);
    auto* agencia = new QHBoxLayout;
    agencia->addWidget(edtAgencia, 1);
    agencia->addWidget(new QLabel("Digito"));
    agencia->addWidget(edtAgenciaDigito);
    g->addWidget(new QLabel("Agencia"), 6, 0);
    g->addLayout(agencia, 6, 1);
    auto* conta = new QHBoxLayout;
    conta->addWidget(edtConta, 1);
    conta->addWidget(new QLabel("Digito"));
    conta->addWidget(edtContaDigito);
    g->addWidget(new QLabel("Conta Corrente"), 7, 0);
    g->addLayout(conta, 7, 1);
    rotulo(g, 8, "Vencimento", edtVencimento);
    g->addWidget(btRegistrarCheque, 9, 1);
    g->setRowStretch(10, 1);
    // The filter lets a FocusIn on any cheque field warn about a customer without registration.
    for (QLineEdit* e : {edtNumeroCheque, edtNomeBanco, edtDocumentoCheque, edtNomeCheque, edtValorCheque,
                         edtAgencia, edtAgenciaDigito, edtConta, edtContaDigito, edtVencimento})
        e->installEventFilter(this);
}

void TframePagamento::construirPaginasValesPixECashback() {
    // 4: credit voucher.
    QGridLayout* g = novaPagina(tabValeCredito, "tabValeCredito");
    titulo(g, "Vale Crédito");
    edtValeCredito = named<QLineEdit>("edtValeCredito", this);
    btBuscarVale = novoBotao("btBuscarVale", "Buscar ", &TframePagamento::btBuscarValeClick);
    rotulo(g, 1, "N. Vale Crédito", edtValeCredito);
    g->addWidget(btBuscarVale, 2, 1);
    g->setRowStretch(3, 1);

    // 5: TEF.
    g = novaPagina(tabTEF, "tabTEF");
    titulo(g, "TEF");
    g->addWidget(new QLabel("Não Ativado , Entre em contato com DPTO Comercial"), 1, 0, 1, 2);
    g->setRowStretch(2, 1);

    // 6: manual PIX.
    g = novaPagina(tabPix, "tabPix");
    titulo(g, "Pix");
    cbPix = combo("cbPix", this);
    ed_valorPix = named<QLineEdit>("ed_valorPix", this);
    btRegistrarPix = novoBotao("btRegistrarPix", "Registrar", &TframePagamento::btRegistrarPixClick);
    rotulo(g, 1, "Banco", cbPix);
    rotulo(g, 2, "Valor", ed_valorPix);
    g->addWidget(btRegistrarPix, 3, 1);
    g->setRowStretch(4, 1);

    // 7: gift voucher.
    g = novaPagina(tbValePresente, "tbValePresente");
    titulo(g, "Vale Presente");
    edtValePresente = named<QLineEdit>("edtValePresente", this);
    btBuscarValePresente =
        novoBotao("btBuscarValePresente", "Buscar ", &TframePagamento::btBuscarValePresenteClick);
    rotulo(g, 1, "Codigo Vale Presente", edtValePresente);
    g->addWidget(btBuscarValePresente, 2, 1);
    g->setRowStretch(3, 1);

    // 8: PIX charge; its contents come from DefinirPaginaPix.
    tabPixEfiBank = named<QWidget>("tabPixEfiBank", PageControl1);
    PageControl1->addWidget(tabPixEfiBank);
    layoutPix_ = new QVBoxLayout(tabPixEfiBank);

    // 9: cashback.
    g = novaPagina(tabCashBack, "tabCashBack");
    titulo(g, "CashBack");
    lblCashBackDisponivel = named<QLabel>("lblCashBackDisponivel", this);
    lblCashBackFuturo = named<QLabel>("lblCashBackFuturo", this);
    lblCashBackTeto = named<QLabel>("lblCashBackTeto", this);
    edtCashBack = named<QLineEdit>("edtCashBack", this);
    btCashBack = novoBotao("btCashBack", "OK", &TframePagamento::btCashBackClick);
    lblProdutos = named<QLabel>("lblProdutos", this);
    lblCahBackEstimado = named<QLabel>("lblCahBackEstimado", this);
    rotulo(g, 1, "Crédito Disponivel: ", lblCashBackDisponivel);
    rotulo(g, 2, "Crédito A Ser Liberado: ", lblCashBackFuturo);
    rotulo(g, 3, "Credito Max. Ser  Utilizado", lblCashBackTeto);
    rotulo(g, 4, "Credito Utilizar", edtCashBack);
    g->addWidget(btCashBack, 5, 1);
    rotulo(g, 6, "Total Produtos c/CashBack: ", lblProdutos);
    rotulo(g, 7, "CashBack Estimado", lblCahBackEstimado);
    g->setRowStretch(8, 1);
}

// paradasDasPaginas_ keeps one ordered list per page that has fields; TEF has none and the PIX
// charge page's fields come from the host, so neither is listed. ParadasTab reuses these lists.
void TframePagamento::ligarTeclasDasPaginas() {
    // The order Tab and Enter go through each page.
    paradasDasPaginas_ = {
        {DBLookupComboBox1, ed_valorDinheiro, btRegistrarDinheiro},
        {cbCredito, ed_valorCredito, ed_autorizacaoCredito, edtNParcelasCredito, btRegistrarCredito},
        {cbDebito, ed_valorDebito, ed_autorizacaoDebito, btRegistrarDebito},
        {edtNumeroCheque, edtNomeBanco, edtDocumentoCheque, edtNomeCheque, edtValorCheque, edtAgencia,
         edtAgenciaDigito, edtConta, edtContaDigito, edtVencimento, btRegistrarCheque},
        {edtValeCredito, btBuscarVale},
        {cbPix, ed_valorPix, btRegistrarPix},
        {edtValePresente, btBuscarValePresente},
        {edtCashBack, btCashBack}};
    for (const auto& ordem : paradasDasPaginas_)
        platform::ui::ordemTab(ordem);

    // Keys: entering a value edit selects its text; Enter in a card or PIX value goes to its
    // button; Enter in the cash value registers at once.
    for (QLineEdit* e : {ed_valorDinheiro, ed_valorCredito, ed_valorDebito, ed_valorPix})
        e->installEventFilter(this);
    connect(ed_valorCredito, &QLineEdit::returnPressed, btRegistrarCredito, qOverload<>(&QWidget::setFocus));
    connect(ed_valorDebito, &QLineEdit::returnPressed, btRegistrarDebito, qOverload<>(&QWidget::setFocus));
    connect(ed_valorPix, &QLineEdit::returnPressed, btRegistrarPix, qOverload<>(&QWidget::setFocus));
    // Setting ClickFocus takes the cash edit out of the Tab order while it is registered. On
    // success voltarAoInicio focuses the list, whose FocusIn puts the edit back to StrongFocus in
    // eventFilter.
    connect(ed_valorDinheiro, &QLineEdit::returnPressed, this, [this] {
        ed_valorDinheiro->setFocusPolicy(Qt::ClickFocus);
        btRegistrarDinheiro->setFocus();
        bool registrado = false;
        // registrado starts false, so a call that does not return normally counts as refused and
        // the edit gets the focus back.
        platform::ui::guard([&] { registrado = registrarDinheiro(); });
        // A value refused stays to be corrected: the edit is back in the tab order, with the
        // focus and its text selected.
        if (!registrado) {
            ed_valorDinheiro->setFocusPolicy(Qt::StrongFocus);
            ed_valorDinheiro->setFocus(Qt::TabFocusReason);
        }
    });
    // Enter in the voucher numbers looks them up.
    connect(edtValeCredito, &QLineEdit::returnPressed, btBuscarVale, &QPushButton::click);
    connect(edtValePresente, &QLineEdit::returnPressed, btBuscarValePresente, &QPushButton::click);
}

// Only Enter on the list is consumed; every other event is passed on after its side effects.
bool TframePagamento::eventFilter(QObject* objeto, QEvent* evento) {
    if (objeto == ListBox1) {
        // Undoes the ClickFocus that Enter in the cash value sets, so the edit is a Tab stop again
        // once the list has the focus.
        if (evento->type() == QEvent::FocusIn) ed_valorDinheiro->setFocusPolicy(Qt::StrongFocus);
        if (evento->type() == QEvent::KeyPress) {
            const auto* tecla = static_cast<QKeyEvent*>(evento);
            if (tecla->key() == Qt::Key_Return || tecla->key() == Qt::Key_Enter) {
                // Enter goes on to the chosen method's first field.
                if (QWidget* campo = primeiroCampo(PageControl1->currentWidget()))
                    campo->setFocus(Qt::TabFocusReason);
                // Consumed so the list does not also act on Enter.
                return true;
            }
        }
        return false;
    }
    auto* edicao = qobject_cast<QLineEdit*>(objeto);
    if (!edicao) return false;
    if (evento->type() == QEvent::FocusIn) {
        const Qt::FocusReason motivo = static_cast<QFocusEvent*>(evento)->reason();
        if (edicao == ed_valorDinheiro || edicao == ed_valorCredito || edicao == ed_valorDebito ||
            edicao == ed_valorPix)
            QTimer::singleShot(0, edicao, &QLineEdit::selectAll);
        else if (tabCheque->isAncestorOf(edicao) && pagamento_.PessoaId() < 2 &&
                 motivo != Qt::ActiveWindowFocusReason && motivo != Qt::PopupFocusReason)
            platform::ui::guard([] { dialogs::information("Não Aceito cheque de cliente sem cadastro"); });
    } else if (evento->type() == QEvent::FocusOut && edicao == ed_valorDinheiro) {
        // Leaving the cash value shows it with the totals mask; a text that is not a number stays
        // as typed, to be refused when registered.
        const std::optional<platform::format::Centesimos4> lido =
            platform::format::valorDigitado(texto(edicao), platform::format::Vazio::Recusado);
        if (lido)
            edicao->setText(q(platform::format::formatFloat(Sessao().MascaraTotalizador(false),
                                                            platform::format::deFixo(*lido))));
    }
    return false;
}

// Enter with no modifier other than the keypad one is accepted here, so it does not travel on to
// the parent widgets; Enter with Shift, Ctrl or Alt goes to the base handler.
void TframePagamento::keyPressEvent(QKeyEvent* evento) {
    if ((evento->key() == Qt::Key_Return || evento->key() == Qt::Key_Enter) &&
        (evento->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        evento->accept();
        return;
    }
    QWidget::keyPressEvent(evento);
}

// The stops run: the method list, every page's fields in page order (hidden pages included), the
// current PIX charge page's children that take Tab focus, then the grid.
std::vector<QWidget*> TframePagamento::ParadasTab() const {
    std::vector<QWidget*> paradas{ListBox1};
    for (const auto& pagina : paradasDasPaginas_)
        paradas.insert(paradas.end(), pagina.begin(), pagina.end());
    if (paginaPix_)
        for (QWidget* w : paginaPix_->findChildren<QWidget*>())
            if (w->focusPolicy() & Qt::TabFocus) paradas.push_back(w);
    paradas.push_back(gridValores);
    return paradas;
}

// For the cash page the value edit comes first, not the currency combo that heads its Tab order.
// TEF and the neutral page give nullptr; the PIX charge page gives its first visible, enabled
// child that takes Tab focus, in findChildren order, or nullptr when there is none.
QWidget* TframePagamento::primeiroCampo(QWidget* pagina) const {
    if (pagina == tabDinheiro) return ed_valorDinheiro;
    if (pagina == tabCredito) return cbCredito;
    if (pagina == tabDebito) return cbDebito;
    if (pagina == tabCheque) return edtNumeroCheque;
    if (pagina == tabValeCredito) return edtValeCredito;
    if (pagina == tabPix) return cbPix;
    if (pagina == tbValePresente) return edtValePresente;
    if (pagina == tabCashBack) return edtCashBack;
    if (pagina == tabPixEfiBank)
        for (QWidget* w : pagina->findChildren<QWidget*>())
            if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled()) return w;
    return nullptr;
}

void TframePagamento::IniciarPagamento(int maxParcelas, int64_t pessoaId, double valor, bool ehVenda,
                                       const std::string& operacao, int64_t documento,
                                       PermissaoTroco trocoAlemDoEfetivo) {
    // No method is selected until the host selects one (then the cash page shows).
    {
        // Blocked so clearing the row does not run ListBox1SelectionChange.
        const QSignalBlocker bloqueio(ListBox1);
        ListBox1->setCurrentRow(-1);
    }
    // Matches the list having no current row.
    metodoSelecionado_ = -1;
    mostrarPagina(tbValePresente);
    limparCheque(true);
    pagamento_.IniciarPagamento(maxParcelas, pessoaId, valor, ehVenda, operacao, documento,
                                std::move(trocoAlemDoEfetivo));
    atualizarGrade();

    // The lists are loaded again on each start. The default currency is the one whose id is the
    // session's MoedaPadraoId; with no match the combo stays at -1, and with repeated ids the last
    // one wins.
    listas_ = CarregarListasPagamento();
    preencher(DBLookupComboBox1, listas_.moedas);
    const int64_t padrao = Sessao().MoedaPadraoId();
    for (std::size_t i = 0; i < listas_.moedas.size(); ++i)
        if (listas_.moedas[i].id == padrao) DBLookupComboBox1->setCurrentIndex(static_cast<int>(i));
    preencher(cbCredito, listas_.credito);
    preencher(cbDebito, listas_.debito);
    preencher(cbPix, listas_.pix);
    // Cards and PIX start on their first option; an empty list leaves -1, so escolhido gives
    // nullptr and registering reports no selection.
    for (QComboBox* c : {cbCredito, cbDebito, cbPix})
        if (c->count() > 0) c->setCurrentIndex(0);
    AtualizarDisplay();
    emit PagamentoIniciado(q(operacao), static_cast<qlonglong>(documento));
}

bool TframePagamento::ValidarPagamento() {
    return pagamento_.ValidarPagamento();
}

// The settlement text comes back through json, and the grid is then redrawn from pagamento_'s
// lines.
void TframePagamento::GerarQuitacao(int64_t pdvId, int64_t hibridoBaixaId, bool semTroco, std::string& json) {
    json = pagamento_.GerarQuitacaoTexto(pdvId, hibridoBaixaId, semTroco);
    atualizarGrade();
}

void TframePagamento::AtualizarDisplay() {
    pnlDisplay->setText(q(pagamento_.TextoDisplay(Sessao().MascaraTotalizador(true))));
    atualizarGrade();
}

// All rows are rebuilt on each call: setRowCount drops rows past the last line and setItem
// replaces the earlier items. Values are fixed-point, turned into a number by deFixo and shown in
// the session's money format.
void TframePagamento::atualizarGrade() {
    const auto& linhas = pagamento_.Linhas();
    gridValores->setRowCount(static_cast<int>(linhas.size()));
    for (std::size_t i = 0; i < linhas.size(); ++i) {
        const int r = static_cast<int>(i);
        gridValores->setItem(r, 0, new QTableWidgetItem(q(linhas[i].display)));
        auto* valor =
            new QTableWidgetItem(q(Sessao().DinheiroNaTela(platform::format::deFixo(linhas[i].valor))));
        valor->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        gridValores->setItem(r, 1, valor);
    }
}

// The page is owned here once set. The previous page leaves the layout and is deleted when control
// returns to the event loop, so a call from one of its own handlers does not destroy it mid-call.
// Setting the same page returns early so it is not deleted; nullptr empties page 8.
void TframePagamento::DefinirPaginaPix(QWidget* pagina) {
    if (paginaPix_ == pagina) return;
    if (paginaPix_) {
        layoutPix_->removeWidget(paginaPix_);
        paginaPix_->deleteLater();
    }
    paginaPix_ = pagina;
    if (pagina) layoutPix_->addWidget(pagina);
}

void TframePagamento::mostrarPagina(QWidget* pagina) {
    PageControl1->setCurrentWidget(pagina);
}

// The row is stored in metodoSelecionado_ before the switch. Credit fills the instalments with
// pagamento_'s maximum, or 1 when that maximum is 0: a maximum of 3 gives "3". Cashback goes
// through paginaCashback, which may fall back to cash.
void TframePagamento::ListBox1SelectionChange() {
    metodoSelecionado_ = ListBox1->currentRow();
    switch (metodoSelecionado_) {
        case 0:
            mostrarPagina(tabDinheiro);
            break;
        case 1:
            edtNParcelasCredito->setText(
                pagamento_.MaxParcelas() == 0 ? QString("1") : QString::number(pagamento_.MaxParcelas()));
            mostrarPagina(tabCredito);
            break;
        case 2:
            mostrarPagina(tabDebito);
            break;
        case 3:
            mostrarPagina(tabCheque);
            break;
        case 4:
            mostrarPagina(tabValeCredito);
            break;
        case 5:
            mostrarPagina(tabTEF);
            break;
        case 6:
            mostrarPagina(tabPix);
            break;
        case 7:
            mostrarPagina(tbValePresente);
            break;
        case 8:
            mostrarPagina(tabPixEfiBank);
            break;
        case 9:
            paginaCashback();
            break;
        default:
            mostrarPagina(tabNeutra);
    }
}

// The list is focused first, which restores the cash edit's Tab focus through eventFilter, then
// row 0 selects cash. Setting a row that is already current emits no currentRowChanged, so the
// call is made only when the row differs.
void TframePagamento::voltarAoInicio() {
    ListBox1->setFocus();
    if (ListBox1->currentRow() != 0) ListBox1->setCurrentRow(0);
    AtualizarDisplay();
}

// Works because preencher keeps combo index and list index equal. The pointer is into listas_, so
// it holds only until IniciarPagamento reloads the lists; nullptr when nothing is selected.
const OpcaoPagamento* TframePagamento::escolhido(const QComboBox* combo,
                                                 const std::vector<OpcaoPagamento>& lista) const {
    const int i = combo->currentIndex();
    if (i < 0 || static_cast<std::size_t>(i) >= lista.size()) return nullptr;
    return &lista[static_cast<std::size_t>(i)];
}

// Wait window over this frame's top window, given to the lookups that go to the server.
startup::WaitFor TframePagamento::espera() {
    return startup::TfrmWait::waitForWindow(window());
}

// ---- cash, cards, PIX

void TframePagamento::btRegistrarDinheiroClick() {
    registrarDinheiro();
}

// pagamento_ gets the raw text, the chosen currency (nullptr when none) and the session's default
// currency id, and decides. Only on Lancado is the edit reset to zero in the mask and the focus
// sent back to the list; the bool is for the Enter handler.
bool TframePagamento::registrarDinheiro() {
    const Registro r = pagamento_.RegistrarEfetivo(
        texto(ed_valorDinheiro), escolhido(DBLookupComboBox1, listas_.moedas), Sessao().MoedaPadraoId());
    if (!depoisDoRegistro(r, ed_valorDinheiro)) return false;
    ed_valorDinheiro->setText(q(zeroNaTela()));
    voltarAoInicio();
    return true;
}

// escolha and outro may be null: cash and cheque pass neither. Lancado gives true. Ignorado gives
// false and moves no focus. SemSelecao focuses the selector when there is one. ValorRecusado
// selects the value edit. Recusado selects outro, so a refused credit instalment count selects
// edtNParcelasCredito, while for debit nothing is focused.
bool TframePagamento::depoisDoRegistro(Registro r, QLineEdit* valor, QWidget* escolha, QLineEdit* outro) {
    QLineEdit* recusada = nullptr;
    switch (r) {
        case Registro::Lancado:
            return true;
        case Registro::Ignorado:
            return false;
        case Registro::SemSelecao:
            if (escolha) escolha->setFocus();
            return false;
        case Registro::ValorRecusado:
            recusada = valor;
            break;
        case Registro::Recusado:
            // The kind's own check (a card's instalments, a cheque's fields) refused it.
            recusada = outro;
            break;
    }
    if (recusada) {
        recusada->setFocus();
        recusada->selectAll();
    }
    return false;
}

void TframePagamento::btRegistrarCreditoClick() {
    const Registro r =
        pagamento_.RegistrarCredito(texto(ed_valorCredito), escolhido(cbCredito, listas_.credito),
                                    texto(ed_autorizacaoCredito), texto(edtNParcelasCredito));
    if (!depoisDoRegistro(r, ed_valorCredito, cbCredito, edtNParcelasCredito)) return;
    // The card and PIX values go back to "0", not to the masked zero the cash edit gets.
    ed_valorCredito->setText("0");
    ed_autorizacaoCredito->clear();
    cbCredito->setCurrentIndex(-1);
    voltarAoInicio();
}

void TframePagamento::btRegistrarDebitoClick() {
    const Registro r = pagamento_.RegistrarDebito(texto(ed_valorDebito), escolhido(cbDebito, listas_.debito),
                                                  texto(ed_autorizacaoDebito));
    if (!depoisDoRegistro(r, ed_valorDebito, cbDebito)) return;
    ed_valorDebito->setText("0");
    ed_autorizacaoDebito->clear();
    cbDebito->setCurrentIndex(-1);
    voltarAoInicio();
}

void TframePagamento::btRegistrarPixClick() {
    const Registro r = pagamento_.RegistrarPix(texto(ed_valorPix), escolhido(cbPix, listas_.pix));
    if (!depoisDoRegistro(r, ed_valorPix, cbPix)) return;
    ed_valorPix->setText("0");
    cbPix->setCurrentIndex(-1);
    voltarAoInicio();
}

// ---- cheque

void TframePagamento::limparCheque(bool tudo) {
    edtNumeroCheque->clear();
    edtVencimento->clear();
    edtValorCheque->setText(q(zeroNaTela()));
    if (!tudo) return;
    for (QLineEdit* e : {edtNomeBanco, edtAgencia, edtAgenciaDigito, edtConta, edtContaDigito, edtNomeCheque,
                         edtDocumentoCheque})
        e->clear();
}

// Every field goes over as raw text and RegistrarCheque checks it. Only ValorRecusado moves the
// focus, to the value, since no other field is passed.
void TframePagamento::btRegistrarChequeClick() {
    DadosCheque ch;
    ch.numero = texto(edtNumeroCheque);
    ch.banco = texto(edtNomeBanco);
    ch.documento = texto(edtDocumentoCheque);
    ch.nome = texto(edtNomeCheque);
    ch.valor = texto(edtValorCheque);
    ch.agencia = texto(edtAgencia);
    ch.agenciaDigito = texto(edtAgenciaDigito);
    ch.conta = texto(edtConta);
    ch.contaDigito = texto(edtContaDigito);
    ch.vencimento = texto(edtVencimento);
    if (!depoisDoRegistro(pagamento_.RegistrarCheque(ch), edtValorCheque)) return;
    AtualizarDisplay();
    // Yes keeps the drawer's data and asks only for the next cheque's number, date and value; no
    // clears all of it and goes back to the list.
    if (dialogs::service().question(dialogs::Icon::Information, dialogs::kDefaultTitle, "Reaproveitar Dados",
                                    true)) {
        // The next cheque of the same drawer.
        limparCheque(false);
        edtNumeroCheque->setFocus();
    } else {
        limparCheque(true);
        voltarAoInicio();
    }
}

// ---- vouchers

void TframePagamento::buscarVale(QLineEdit* codigo, const std::function<bool(const std::string&)>& lancar) {
    // On every way out, MsgErro's silent abort included.
    struct FocoNaLista {
        QListWidget* lista;
        ~FocoNaLista() { lista->setFocus(Qt::OtherFocusReason); }
    } foco{ListBox1};
    if (!lancar(texto(codigo))) return;
    codigo->clear();
    voltarAoInicio();
}

// The lookup gets a wait window while it runs.
void TframePagamento::btBuscarValeClick() {
    buscarVale(edtValeCredito,
               [this](const std::string& numero) { return pagamento_.LancarValeCredito(numero, espera()); });
}

void TframePagamento::btBuscarValePresenteClick() {
    buscarVale(edtValePresente,
               [this](const std::string& codigo) { return pagamento_.LancarValePresente(codigo, espera()); });
}

// ---- cashback

void TframePagamento::CalcularCashback() {
    pagamento_.CalcularCashback(Venda, AliqDesconto);
    const FigurasCashback& c = pagamento_.Cashback;
    lblProdutos->setText(q(Sessao().DinheiroNaTela(platform::format::deFixo(c.TotalProdutosCashback))));
    lblCahBackEstimado->setText(q(Sessao().DinheiroNaTela(platform::format::deFixo(c.CashbackEstimado))));
}

// The value starts at "0,00". When the person's cashback query for ClienteId fails, row 0 is
// selected, which re-enters ListBox1SelectionChange and shows cash. When AplicarTetoCashback
// refuses, it returns before showing the page: row 9 stays selected and the page shown before
// stays.
void TframePagamento::paginaCashback() {
    edtCashBack->setText("0,00");
    CalcularCashback();
    TPessoa pessoa;
    if (!pessoa.ConsultarCashback(ClienteId, espera())) {
        ListBox1->setCurrentRow(0);
        mostrarPagina(tabDinheiro);
        return;
    }
    lblCashBackDisponivel->setText(q(Sessao().DinheiroNaTela(pessoa.CashbackDisponivel)));
    lblCashBackFuturo->setText(q(Sessao().DinheiroNaTela(pessoa.CashbackFuturo)));
    std::string rotulo;
    if (!pagamento_.AplicarTetoCashback(pessoa.CashbackAliquota, pessoa.CashbackDisponivel,
                                        Sessao().MascaraTotalizador(true), rotulo))
        return;
    lblCashBackTeto->setText(q(rotulo));
    // The usable amount is written with two fixed decimals as the starting value to apply.
    edtCashBack->setText(q(platform::format::formatFloat(
        "#0.00", platform::format::deFixo(pagamento_.Cashback.CashbackUtilizavel))));
    mostrarPagina(tabCashBack);
}

// Any outcome but Lancado leaves the amount selected, with the focus, for correction.
void TframePagamento::btCashBackClick() {
    if (pagamento_.LancarCashback(texto(edtCashBack)) != Registro::Lancado) {
        edtCashBack->selectAll();
        edtCashBack->setFocus();
        return;
    }
    voltarAoInicio();
}

}  // namespace pdv::sale
