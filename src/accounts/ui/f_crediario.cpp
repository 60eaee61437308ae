/*
 * Collects a customer's open store-credit instalments. Enter in the customer id calls
 * TCrediario::Carregar, which fills qPendencias; the grid, the detail panel and the totals all
 * read that table. Enter on a row opens Tf_crediarioBaixa on the same TCrediario; it writes the
 * amount taken into the current record, and the totals are then recomputed. "Concluir" checks the
 * totals and the open register, may ask for an approval, then runs Tf_liquidacao and sends the
 * settlement with EnviarBaixa. Every way out passes through done(), which asks before leaving
 * without a settlement and always sends the pending approvals.
 */
#include "accounts/ui/f_crediario.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>

#include "accounts/caixa_operacoes.h"
#include "accounts/historico_cliente.h"
#include "accounts/ui/campos_caixa.h"
#include "accounts/ui/f_liquidacao.h"
#include "platform/dialogs/dialogs.h"
#include "platform/format/format.h"
#include "platform/format/shop_clock.h"
#include "platform/text/ascii.h"
#include "platform/ui/enter_key.h"
#include "platform/ui/grade_lista.h"
#include "platform/ui/named.h"
#include "platform/ui/qt_dialogs.h"
#include "platform/ui/window_action.h"
#include "printing/sessao_servicos.h"
#include "sale/ui/frame_cliente_localiza.h"
#include "startup/approval/controller_liberacao.h"
#include "startup/base/rotinas.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "startup/ui/base/OrdenarGrade.h"
#include "startup/ui/base/frmWait.h"
#include "startup/ui/base/rotinas_ui.h"

namespace pdv::accounts {

using platform::ui::guard;
using platform::ui::named;
using startup::Sessao;
namespace dialogs = platform::dialogs;

namespace {

// Turns a fixed-point amount into the session's money text, so the totals and the detail panel use
// one format.
QString dinheiro(Centesimos4 valor) {
    return QString::fromStdString(Sessao().DinheiroNaTela(platform::format::deFixo(valor)));
}

// A totals box. It is read-only and skipped by Tab, so focus moves only between the id, the grid
// and the buttons. It shows "0,00" until the first RecalcularTotais.
QLineEdit* total(const char* nome, QWidget* pai) {
    auto* e = named<QLineEdit>(nome, pai);
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    e->setAlignment(Qt::AlignRight);
    e->setText("0,00");
    return e;
}

}  // namespace

Tf_crediario::Tf_crediario(QWidget* parent) : QDialog(parent) {
    setObjectName("f_crediario");
    setWindowTitle("Tobrik Sistemas :: Crediario");
    auto* raiz = new QVBoxLayout(this);
    auto* topo = new QHBoxLayout;
    framePessoaGet1 = new sale::TframePessoaGet(this);
    framePessoaGet1->setObjectName("framePessoaGet1");
    topo->addWidget(framePessoaGet1, 1);
    lblHora = named<QLabel>("lblHora", this);
    // The time is read once, when the window is built, and is not refreshed while the window stays
    // open.
    lblHora->setText("Data Operação: " + platform::format::shopNow().toString("dd/MM/yyyy hh:mm"));
    topo->addWidget(lblHora, 0, Qt::AlignBottom);
    raiz->addLayout(topo);

    // The grid, its formats and the header sorting below all describe the columns through the same
    // CamposPendencias() list, so they agree on the column order.
    DBGrid1 = platform::ui::MontarGradeLista(this, "DBGrid1", Crediario.qPendencias, CamposPendencias());
    startup::aplicarFormatos(DBGrid1, Crediario.qPendencias, CamposPendencias());
    // The store each instalment belongs to shows in the detail panel.
    DBGrid1->setColumnHidden(7, true);
    raiz->addWidget(DBGrid1, 1);

    // The detail panel, the totals and the buttons are added under the grid in this order, so they
    // appear top to bottom in this order.
    montarDetalhe(raiz);
    montarTotais(raiz);
    montarBotoes(raiz);
    ligarAcoes();
    ligarGrade();
    resize(940, 520);
}

// The selected instalment's detail: days late, value, discount, fine, interest, shop, payment.
void Tf_crediario::montarDetalhe(QVBoxLayout* raiz) {
    Panel3 = named<QWidget>("Panel3", this);
    auto* detalhe = new QGridLayout(Panel3);
    int coluna = 0;
    // Puts each caption in row 0 and its value label in row 1 of the same column. coluna advances
    // once per call, so the seven fields take columns 0 to 6.
    auto rotulo = [&](QLabel*& l, const char* nome, const char* titulo) {
        detalhe->addWidget(new QLabel(titulo, Panel3), 0, coluna);
        l = named<QLabel>(nome, Panel3);
        detalhe->addWidget(l, 1, coluna++);
    };
    rotulo(lDiasAtraso, "lDiasAtraso", "Dias Atraso:");
    rotulo(lValor, "lValor", "Valor:");
    rotulo(lValorDesconto, "lValorDesconto", "Valor Desconto:");
    rotulo(lValorMulta, "lValorMulta", "Valor Multa:");
    rotulo(lValorJuros, "lValorJuros", "Valor Juros:");
    rotulo(lLoja, "lLoja", "Loja:");
    rotulo(lFormaPagamento, "lFormaPagamento", "F. Pagamento:");
    // Hidden until the grid first gets focus (eventFilter). It is not hidden again afterwards.
    Panel3->hide();
    raiz->addWidget(Panel3);
}

// The totals: overall, surcharges, to pay, paid, pending.
void Tf_crediario::montarTotais(QVBoxLayout* raiz) {
    auto* totais = new QGridLayout;
    int coluna = 0;
    // Same two-row layout as the detail panel: the caption above its read-only total, one column
    // per total.
    auto somatorio = [&](QLineEdit*& e, const char* nome, const char* titulo) {
        e = total(nome, this);
        totais->addWidget(new QLabel(titulo, this), 0, coluna);
        totais->addWidget(e, 1, coluna++);
    };
    somatorio(ed_geral, "ed_geral", "Total Geral");
    somatorio(ed_acrescimo, "ed_acrescimo", "Total Acrescimos");
    somatorio(ed_pagar, "ed_pagar", "Total Pagar");
    somatorio(ed_pago, "ed_pago", "Total Pago");
    somatorio(ed_pendente, "ed_pendente", "Total Pendente");
    raiz->addLayout(totais);
}

// "Imp. Venda", "Pendencias" and "Concluir (F6)".
void Tf_crediario::montarBotoes(QVBoxLayout* raiz) {
    auto* botoes = new QHBoxLayout;
    btImpVenda = named<QPushButton>("btImpVenda", "Imp. Venda", this);
    btPendencia = named<QPushButton>("btPendencia", "Pendencias", this);
    btConcluir = named<QPushButton>("btConcluir", "Concluir (F6)", this);
    botoes->addStretch();
    // Tab reaches the buttons after the grid and Enter presses the focused one; "Concluir" also
    // has F6.
    for (QPushButton* b : {btImpVenda, btPendencia, btConcluir}) {
        b->setAutoDefault(false);
        botoes->addWidget(b);
    }
    raiz->addLayout(botoes);
}

// The actions behind the buttons, F6 and Esc.
void Tf_crediario::ligarAcoes() {
    // Each action runs its slot inside guard, so a failure in the slot does not leave the Qt event
    // handler. The buttons only trigger the actions, so a click and a shortcut take the same path.
    auto acao = [this](QAction*& a, const char* nome, const char* titulo, void (Tf_crediario::*slot)()) {
        a = platform::ui::windowAction(this, nome, titulo, {},
                                       [this, slot] { guard([this, slot] { (this->*slot)(); }); });
    };
    acao(ac_ImpVenda, "ac_ImpVenda", "Imp. Venda", &Tf_crediario::ac_ImpVendaExecute);
    acao(ac_pendencia, "ac_pendencia", "Pendencias", &Tf_crediario::ac_pendenciaExecute);
    acao(ac_concluir, "ac_concluir", "Concluir", &Tf_crediario::ac_concluirExecute);
    ac_concluir->setShortcut(QKeySequence(Qt::Key_F6));
    Action1 = named<QAction>("Action1", "Sair", this);
    Action1->setShortcut(QKeySequence(Qt::Key_Escape));
    // Esc goes through reject, which reaches the overridden done(). That is where leaving without
    // a settlement is confirmed.
    connect(Action1, &QAction::triggered, this, &QDialog::reject);
    addAction(Action1);
    connect(btImpVenda, &QPushButton::clicked, ac_ImpVenda, &QAction::trigger);
    connect(btPendencia, &QPushButton::clicked, ac_pendencia, &QAction::trigger);
    connect(btConcluir, &QPushButton::clicked, ac_concluir, &QAction::trigger);
}

// Enter in the customer's id and in the grid, the detail following the current row, and the
// grid's sorting.
void Tf_crediario::ligarGrade() {
    // The filter records the id when the field gains focus. EditIDKeyDown compares against that
    // value to skip reloading an unchanged customer.
    framePessoaGet1->EditID->installEventFilter(this);
    platform::ui::onEnterKey(framePessoaGet1->EditID, [this] { guard([this] { EditIDKeyDown(); }); });
    // Enter in the id loads the customer (eventFilter), never moves on to the empty grid.
    platform::ui::keepEnterKey(framePessoaGet1->EditID);
    DBGrid1->installEventFilter(this);
    // Enter on a row opens the instalment dialog for that row, instead of moving to the next row.
    platform::ui::onEnterKey(DBGrid1, [this] { guard([this] { abrirBaixa(); }); });
    platform::ui::keepEnterKey(DBGrid1);
    // Each change of the current row refreshes the detail labels, so they follow both arrow keys
    // and clicks.
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { mostrarDetalhe(); });
    // A click on a column title sorts by that column (Shift adds it to the sort); the corner
    // button clears the sort.
    connect(DBGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int coluna) {
        // Header sections count only the fields that have a title, so the clicked index is mapped
        // by skipping untitled fields. Example: if the second field has no title, clicking column
        // 1 sorts by the third field.
        int visivel = 0;
        for (const platform::table::CampoLista& c : CamposPendencias()) {
            if (!c.titulo) continue;
            if (visivel++ == coluna) {
                startup::OrdenarGrade(DBGrid1, c.nome, 0, 1, QApplication::keyboardModifiers());
                break;
            }
        }
    });
    DBGrid1->setCornerButtonEnabled(true);
    // Taken as the grid's first button child, which is the corner button enabled just above.
    // Without it, the sort simply cannot be cleared from the corner.
    if (auto* canto = DBGrid1->findChild<QAbstractButton*>())
        connect(canto, &QAbstractButton::clicked, this, [this] { startup::LimparOrdenacao(DBGrid1); });
}

Tf_crediario::~Tf_crediario() {
    platform::ui::soltarModelos(this);
}

void Tf_crediario::Executar() {
    startup::AbrirFormModal<Tf_crediario>();
}

bool Tf_crediario::eventFilter(QObject* o, QEvent* e) {
    if (o == framePessoaGet1->EditID) {
        if (e->type() == QEvent::FocusIn) IdAnterior = framePessoaGet1->EditID->text().toStdString();
    }
    if (o == DBGrid1) {
        // The first focus on the grid reveals the detail panel and fills it at once, without
        // waiting for a row change.
        if (e->type() == QEvent::FocusIn) {
            Panel3->show();
            mostrarDetalhe();
        }
    }
    // The events are only observed here, never consumed, so the widgets still handle them
    // normally.
    return QDialog::eventFilter(o, e);
}

void Tf_crediario::EditIDKeyDown() {
    const std::string id = framePessoaGet1->EditID->text().toStdString();
    // Enter on an id that is unchanged since the field gained focus does nothing. Example: focus
    // arrives with "123" and Enter is pressed on "123", so nothing reloads. A blank id still goes
    // on to Localizar, even when it is unchanged.
    if (id == IdAnterior && !startup::Aparar(IdAnterior).empty()) return;
    // When the customer is not found, focus returns to the id and nothing is loaded.
    if (!framePessoaGet1->Localizar()) {
        framePessoaGet1->EditID->setFocus();
        return;
    }
    // Reads the text again after Localizar, since the search may have filled in the id.
    Crediario.Carregar(framePessoaGet1->EditID->text().toStdString(), &startup::TfrmWait::runWhileWaiting);
    // One window collects for one customer.
    framePessoaGet1->setEnabled(false);
    RecalcularTotais();
    // The first instalment becomes current, so the detail and Enter act on it at once.
    platform::ui::irParaPrimeira(DBGrid1);
    DBGrid1->setFocus();
}

bool Tf_crediario::RecalcularTotais() {
    // cabe is false when a total does not fit as money. Every box then shows "Valor Invalido", and
    // the caller gets false.
    const TCrediario::Totais t = Crediario.RecalcularTotais();
    // Totals money cannot hold are no figures.
    const auto total = [&t](Centesimos4 valor) {
        return t.cabe ? dinheiro(valor) : QString("Valor Invalido");
    };
    ed_acrescimo->setText(total(t.acrescimo));
    ed_geral->setText(total(t.geral));
    ed_pagar->setText(total(t.pagar));
    ed_pago->setText(total(t.pago));
    ed_pendente->setText(total(t.pendente));
    mostrarDetalhe();
    return t.cabe;
}

void Tf_crediario::mostrarDetalhe() {
    const platform::table::Table& t = Crediario.qPendencias;
    const int linha = platform::ui::LinhaAtual(DBGrid1, t);
    // With no current row (for example an empty table), the labels keep whatever they showed
    // before.
    if (linha < 0) return;
    auto campo = [&](const char* nome) { return t.cell(linha, t.fieldIndex(nome)); };
    lDiasAtraso->setText(QString::fromStdString(campo("dias_atraso").asString()));
    lValor->setText(dinheiro(campo("valor").asCurrency()));
    lValorDesconto->setText(dinheiro(campo("valor_desconto").asCurrency()));
    lValorMulta->setText(dinheiro(campo("valor_multa").asCurrency()));
    lValorJuros->setText(dinheiro(campo("valor_juros").asCurrency()));
    lLoja->setText(QString::fromStdString(campo("n_unidade").asString()));
    lFormaPagamento->setText(QString::fromStdString(campo("n_meio_pagamento").asString()));
}

void Tf_crediario::abrirBaixa() {
    const int linha = platform::ui::LinhaAtual(DBGrid1, Crediario.qPendencias);
    if (linha < 0) return;
    // The instalment dialog reads and writes the table's current record. Grid row 0 is record 1,
    // hence the +1.
    Crediario.qPendencias.setRecNo(linha + 1);
    {
        // The block destroys the dialog, which holds a reference to Crediario, before the totals
        // are recomputed from the values it posted.
        Tf_crediarioBaixa baixa(Crediario, this);
        baixa.exec();
    }
    RecalcularTotais();
    DBGrid1->setFocus();
}

void Tf_crediario::ac_ImpVendaExecute() {
    const platform::table::Table& t = Crediario.qPendencias;
    const int linha = platform::ui::LinhaAtual(DBGrid1, t);
    // Only rows whose origem is "venda" carry a sale id to print.
    if (linha < 0 || t.cell(linha, t.fieldIndex("origem")).asString() != "venda")
        startup::MsgErro("Este Registro não é uma venda");
    printing::ImprimirVenda(t.cell(linha, t.fieldIndex("origem_id")).asInteger(),
                            &startup::TfrmWait::runWhileWaiting);
}

void Tf_crediario::ac_pendenciaExecute() {
    // Prints the open instalments of the customer currently shown in the frame.
    printing::ImprimirPendencias(framePessoaGet1->ObterId(), &startup::TfrmWait::runWhileWaiting);
}

void Tf_crediario::ac_concluirExecute() {
    // Totals money cannot hold are not paid.
    if (!RecalcularTotais()) startup::MsgErro("Valor Invalido");
    // The settlement is recorded in the open register: it must be there, and known to the back
    // office, before anyone is asked to pay.
    const int64_t caixa = Sessao().CaixaAberto(true);
    if (caixa < 0) startup::MsgErro("Não possui caixa Aberto !!!!");
    if (caixa == 0) startup::MsgErro("Caixa Não sincronizado com servidor tente mais tarde...");
    if (Crediario.TotalPago <= 0) startup::MsgErro("Nenhum Registro Selecionado");
    // Only when the collection needs an approval is a request sent with the customer's name. It
    // returns here unless the approval is granted.
    if (Crediario.PrecisaLiberacao()) {
        startup::tLiberacao liberacao;
        Crediario.PrepararLiberacao(liberacao, framePessoaGet1->edt_name->text().toStdString());
        liberacao.Solicitar();
        if (!liberacao.Autorizado) return;
    }
    // The payment window is asked for TotalPago. An empty result means it was left without paying,
    // and nothing is sent.
    const std::optional<platform::json::Array> liquidacoes =
        Tf_liquidacao::Executar(Crediario.TotalPago, framePessoaGet1->ObterId());
    if (!liquidacoes) return;
    std::string falha;
    const std::optional<int64_t> protocolo =
        Crediario.EnviarBaixa(*liquidacoes, caixa, falha, &startup::TfrmWait::runWhileWaiting);
    if (!protocolo) startup::MsgErro(falha);
    // Set before close(), so done() does not ask again once a settlement has been sent.
    PodeFechar = true;
    if (*protocolo > 0)
        guard([&] { printing::ImprimirRecibo(*protocolo, &startup::TfrmWait::runWhileWaiting); });
    else
        dialogs::warning(falha);
    close();
}

void Tf_crediario::done(int resultado) {
    if (!PodeFechar) {
        // Leaving before any settlement needs a yes. Any other answer keeps the window open.
        if (!dialogs::service().question(dialogs::Icon::Information, dialogs::kDefaultTitle,
                                         "Fechar esta Janela", false))
            return;
        PodeFechar = true;
    }
    // The pending approvals are sent on every exit. A failure is logged and shown, but the window
    // still closes.
    try {
        Crediario.FinalizarLiberacoes();
    } catch (const std::exception& e) {
        startup::GravarLog(std::string("Crediario: liberações não enviadas: ") + e.what());
        dialogs::error(std::string("Liberações não enviadas: ") + e.what());
    }
    QDialog::done(resultado);
}

// ---- Tf_crediarioBaixa

Tf_crediarioBaixa::Tf_crediarioBaixa(TCrediario& crediario, QWidget* parent)
    : QDialog(parent), crediario_(crediario) {
    setObjectName("f_crediarioBaixa");
    setWindowTitle("Tobrik Sistemas : Baixa");
    auto* g = new QGridLayout(this);
    int linha = 0;
    // Each read-only amount takes one grid row: the caption in column 0 and the amount in column
    // 1.
    auto campo = [&](QLineEdit*& e, const char* nome, const char* titulo) {
        e = named<QLineEdit>(nome, this);
        e->setReadOnly(true);
        e->setFocusPolicy(Qt::NoFocus);
        e->setAlignment(Qt::AlignRight);
        g->addWidget(new QLabel(titulo, this), linha, 0);
        g->addWidget(e, linha++, 1);
    };
    campo(edValor, "edValor", "Valor ");
    campo(edValorJuros, "edValorJuros", "Valor Juros");
    campo(edValorMulta, "edValorMulta", "Valor Multa");
    campo(edValorDesconto, "edValorDesconto", "Valor Desconto");
    campo(edTotalPagar, "edTotalPagar", "Total Pagar");
    edTotalPagar->setStyleSheet("QLineEdit { background-color: yellow; }");
    // The only editable amount. Its label's buddy lets the label's mnemonic focus it.
    ed_pago = CampoValor("ed_pago", this);
    auto* rotuloPago = new QLabel("Total Pago", this);
    rotuloPago->setBuddy(ed_pago);
    g->addWidget(rotuloPago, linha, 0);
    g->addWidget(ed_pago, linha++, 1);
    DBCheckBox1 = named<QCheckBox>("DBCheckBox1", "Dispensar Juros", this);
    g->addWidget(DBCheckBox1, linha++, 1);
    auto* btConfirmar = named<QPushButton>("btConfirmar", "Confirmar", this);
    btConfirmar->setAutoDefault(false);
    g->addWidget(btConfirmar, linha, 1, Qt::AlignRight);

    acConfirmar = named<QAction>("acConfirmar", "Confirmar", this);
    connect(acConfirmar, &QAction::triggered, this, [this] { guard([this] { acConfirmarExecute(); }); });
    sair = named<QAction>("sair", "sair", this);
    sair->setShortcut(QKeySequence(Qt::Key_Escape));
    // Esc runs the same confirmation as the button. The typed amount is kept or refused just as
    // with "Confirmar", and a refusal keeps the dialog open.
    connect(sair, &QAction::triggered, this, [this] { guard([this] { acConfirmarExecute(); }); });
    addActions({acConfirmar, sair});
    connect(btConfirmar, &QPushButton::clicked, acConfirmar, &QAction::trigger);
    // clicked fires only on user action, not on the setChecked in mostrar(), so refreshing the row
    // cannot loop back into DispensarJuros.
    connect(DBCheckBox1, &QCheckBox::clicked, this, [this] { guard([this] { DBCheckBox1Change(); }); });
    platform::ui::onEnterKey(ed_pago, [this] { guard([this] { acConfirmarExecute(); }); });
    platform::ui::keepEnterKey(ed_pago);
    mostrar();
    // Filled after mostrar(). mostrar() never touches ed_pago, so a later waiver change keeps what
    // was typed.
    ed_pago->setText(valorDaLinha("valor_pago"));
}

QString Tf_crediarioBaixa::valorDaLinha(const char* campo) const {
    // Reads the table's current record, the row chosen before this dialog opened, and formats it
    // with two decimals and thousands separators.
    return QString::fromStdString(platform::format::formatFloat(
        "#,##0.00", platform::format::deFixo(crediario_.qPendencias.field(campo).asCurrency())));
}

// The row's amounts and waiver; the amount being typed stays as it is.
void Tf_crediarioBaixa::mostrar() {
    edValor->setText(valorDaLinha("valor"));
    edValorJuros->setText(valorDaLinha("valor_juros"));
    edValorMulta->setText(valorDaLinha("valor_multa"));
    edValorDesconto->setText(valorDaLinha("valor_desconto"));
    edTotalPagar->setText(valorDaLinha("valor_pagar"));
    DBCheckBox1->setChecked(crediario_.qPendencias.field("dispensa_juros").asBoolean());
}

void Tf_crediarioBaixa::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    ed_pago->setFocus();
    // Selecting the text makes the first keystroke replace the amount instead of adding to it.
    ed_pago->selectAll();
}

void Tf_crediarioBaixa::DBCheckBox1Change() {
    // The waiver changes the row's amounts in TCrediario, so they are read again from the row
    // after it.
    crediario_.DispensarJuros(DBCheckBox1->isChecked());
    mostrar();
}

void Tf_crediarioBaixa::acConfirmarExecute() {
    // The amount typed stays in the row; what does not read as an amount is refused, never 0.
    const std::optional<Centesimos4> pago = LerValor(ed_pago, kMaiorValorCaixa);
    if (!pago) {
        dialogs::warning("Valor inválido: informe um valor como 150,75");
        ed_pago->setFocus();
        ed_pago->selectAll();
        return;
    }
    crediario_.qPendencias.field("valor_pago").setCurrency(*pago);
    // Posting commits the amount to the row before accept, so RecalcularTotais in the parent sees
    // it.
    crediario_.qPendencias.post();
    accept();
}

}  // namespace pdv::accounts
