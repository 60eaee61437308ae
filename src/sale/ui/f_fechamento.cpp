/*
 * A sale's closing dialog in three steps on a page control with hidden tabs: the payment term and
 * the typed values, then the payment taken through TframePagamento, then the summary with the
 * instalment grid. F6 (ac_fechar) moves on; ac_fecharExecute picks the step from the current page.
 * qPagamento holds the terms, and its current record is the chosen term. Calculo works out the
 * totals from that record and the value edits. Leaving an EdicaoValor with a changed value calls
 * Recalcular, which refreshes the totals and every term's line. qCrediario holds the instalments
 * shown on the last step, and Executar runs the dialog modally and returns whether the sale was
 * concluded.
 */
#include "sale/ui/f_fechamento.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScopedValueRollback>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "platform/db/query.h"
#include "platform/dialogs/dialogs.h"
#include "platform/format/format.h"
#include "platform/text/ascii.h"
#include "platform/ui/date_edit.h"
#include "platform/ui/named.h"
#include "platform/ui/qt_dialogs.h"
#include "platform/ui/tab_order.h"
#include "platform/ui/window_action.h"
#include "sale/ui/frame_pagamento.h"
#include "sale/ui/pix_efi_pagina.h"
#include "startup/backoffice/backoffice.h"
#include "startup/base/rotinas.h"
#include "startup/base/sync_flags.h"
#include "startup/base/udm.h"
#include "startup/database/quv_conexao.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "startup/session/untCasasDecimais.h"
#include "startup/sync/fila_envio.h"
#include "startup/ui/base/frmWait.h"

namespace pdv::sale {

namespace dialogs = platform::dialogs;
namespace fmt = platform::format;
namespace json = platform::json;
using platform::table::FieldType;
using platform::ui::named;
using startup::MsgErro;
using startup::Sessao;

namespace {

// Text of the F6 action on the first two steps; kConcluir replaces it once the summary page is
// reached.
constexpr const char* kProximo = "Proximo (F6)";
constexpr const char* kConcluir = "Concluir (F6)";

QString q(const std::string& texto) {
    return QString::fromStdString(texto);
}

// The key kept as the selected item's data; nullopt when nothing is selected or it is no number.
std::optional<int64_t> chaveSelecionada(const QComboBox* combo) {
    if (combo->currentIndex() < 0) return std::nullopt;
    bool ok = false;
    // toLongLong with ok rejects item data that holds no number, so such an item counts as no
    // selection.
    const qlonglong chave = combo->currentData().toLongLong(&ok);
    if (!ok) return std::nullopt;
    return chave;
}

void selecionarChave(QComboBox* combo, int64_t chave) {
    // findData gives -1 for a key no item has, and setting index -1 leaves the combo with no
    // selection.
    combo->setCurrentIndex(combo->findData(QVariant::fromValue<qlonglong>(chave)));
}

// The rows of a statement as combo items: the text of "descricao", the key of "id".
void preencherCombo(QComboBox* combo, platform::db::Query& consulta) {
    // Clearing first makes a reload replace the items rather than append to them; the statement is
    // closed once read.
    combo->clear();
    consulta.open();
    while (!consulta.eof()) {
        combo->addItem(q(consulta.fieldByName("descricao").asString()),
                       QVariant::fromValue<qlonglong>(consulta.fieldByName("id").asInteger()));
        consulta.next();
    }
    consulta.close();
}

// part / total x 100 to seven places; 0 when the division has no value.
double taxaSobre(double parte, double total) {
    // The division runs before the check, so a zero total yields an infinity or NaN that is caught
    // below. Example: 15 over 300 gives 5.
    const double taxa = parte / total * 100;
    if (total == 0 || !std::isfinite(taxa)) return 0;
    return startup::ArredondarDecimal(7, "T", taxa);
}

// The due date of the plan's grid: typed "dd/mm/aaaa" into a masked edit.
class DelegateVencimento : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override {
        auto* edicao = new QLineEdit(parent);
        // Eight digits are required by the mask, and blanks show as underscores.
        edicao->setInputMask("00/00/0000;_");
        return edicao;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        // The editor starts from the cell's shown text, which is in the model's display format.
        static_cast<QLineEdit*>(editor)->setText(index.data(Qt::DisplayRole).toString());
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        const std::string texto = static_cast<QLineEdit*>(editor)->text().toStdString();
        const std::optional<QDate> data = fmt::parseDate(texto);
        // An unreadable date is deferred with a zero-delay timer so the error box opens after the
        // delegate has finished, not while the editor is still committing.
        if (!data) {
            // Shown once the editor has closed; the date stays as it was.
            QTimer::singleShot(0, [] { platform::ui::guard([] { dialogs::error("Data Invalida"); }); });
            return;
        }
        // The parsed QDate goes into the model; the model turns it into the Date field's stored
        // form.
        model->setData(index, *data);
    }
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// The value edit

EdicaoValor::EdicaoValor(QWidget* parent) : QLineEdit(parent) {
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

void EdicaoValor::setMascara(std::string mascara) {
    // The current value is reformatted at once, so the text shown always follows the latest mask.
    mascara_ = std::move(mascara);
    setValor(valor_);
}

void EdicaoValor::setValor(double valor) {
    valor_ = valor;
    // The formatted text is remembered so Numero and Taxa can tell untouched text from typed text.
    mostrado_ = q(fmt::formatFloat(mascara_, valor));
    setText(mostrado_);
}

std::optional<Centesimos4> EdicaoValor::Numero() const {
    // Untouched text is converted from valor_ itself rather than reparsed from its rounded
    // display; typed text goes through valorDigitado. Either path may give nullopt.
    if (text() == mostrado_) return fmt::paraFixoSeCouber(valor_);
    return fmt::valorDigitado(text().toStdString());
}

std::optional<double> EdicaoValor::Taxa() const {
    // An untouched rate returns the raw double, keeping places the mask hides (a rate of 3.3333333
    // shown as 3,33 stays 3.3333333). A typed rate is read through Numero at fixed-point
    // precision.
    if (text() == mostrado_) return valor_;
    const std::optional<Centesimos4> lido = Numero();
    if (!lido) return std::nullopt;
    return fmt::deFixo(*lido);
}

void EdicaoValor::Desfazer() {
    // Only the text goes back; valor_ is unchanged by typing, so after this Numero returns valor_
    // again.
    setText(mostrado_);
}

void EdicaoValor::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    // Focus that comes back when the window is reactivated or a popup closes is not a move by the
    // operator; ignoring those reasons keeps window switches from firing the enter and exit
    // handlers.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        emit entrou();
}

void EdicaoValor::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        emit saiu();
}

void GradeCrediario::ConfirmarEdicao() {
    // Only an edit in progress needs committing; this lets MontarConclusao read a due date typed
    // but not yet confirmed.
    if (state() != QAbstractItemView::EditingState) return;
    // The open editor is the shown child of the viewport (closed ones are hidden until deleted).
    for (QWidget* editor : viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (editor->isHidden()) continue;
        commitData(editor);
        // NoHint closes the editor without moving to another cell.
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

// ---------------------------------------------------------------------------------------------
// FormCreate

namespace {

QLabel* rotuloDe(const char* texto, QWidget* pai) {
    return new QLabel(texto, pai);
}

EdicaoValor* edicaoValor(const char* nome, QWidget* pai) {
    auto* e = new EdicaoValor(pai);
    e->setObjectName(nome);
    return e;
}

// A label's text in bold, at that size.
void destacar(QLabel* l, int pontos) {
    QFont f = l->font();
    f.setPointSize(pontos);
    f.setBold(true);
    l->setFont(f);
}

}  // namespace

// The dialog is built first, and then the session-dependent setup runs.
Tf_fechamento::Tf_fechamento(QWidget* parent) : QDialog(parent) {
    setObjectName("f_fechamento");
    setWindowTitle("Varnel Sistemas ");
    resize(1100, 700);

    auto* raiz = new QVBoxLayout(this);
    lEtapa = named<QLabel>("lEtapa", "Etapa 1/3", this);
    destacar(lEtapa, 14);
    raiz->addWidget(lEtapa);

    PageControl1 = named<QTabWidget>("PageControl1", this);
    PageControl1->tabBar()->hide();
    // The steps change by F6 alone: with its tabs hidden the page control is no place for the
    // keyboard, and as a Tab stop it would hold the focus where it was.
    PageControl1->setFocusPolicy(Qt::NoFocus);
    PageControl1->tabBar()->setFocusPolicy(Qt::NoFocus);
    raiz->addWidget(PageControl1, 1);

    // The build order fixes the page indexes that ac_fecharExecute switches on: 0 is TabSheet1
    // (terms), 1 is TabSheet3 (payment) and 2 is TabSheet2 (summary).
    montarEtapaCondicoes();
    montarEtapaPagamento();
    montarEtapaResumo();
    raiz->addLayout(montarRodape());
    // montarDados must run before ligarEventos, because the grid's selection model only exists
    // once setModel has been called.
    montarDados();
    ligarEventos();

    // FormCreate
    auto& sessao = Sessao();
    // The connection lives until done resets it; CarregarCarteirasBoleto falls back to a
    // connection of its own after that.
    Conexao = std::make_unique<startup::TConexao>();
    Finalizada = false;
    PrazosCarregados = false;
    // Money edits use two decimal places; the discount rate uses the session's percentage mask.
    // The surcharge rate edit keeps the money mask.
    const std::string mascaraValor = startup::MascaraDecimal(2, "T", false, true);
    for (EdicaoValor* e : {ed_entrega, ed_acrescimo, ed_valorDesconto, ed_valorEntrada, ed_Aliqacrescimo})
        e->setMascara(mascaraValor);
    ed_AliqDesconto->setMascara(sessao.MascaraPercentual(false));
    // Channels and modalities are loaded once here; CarregarVenda later selects the sale's own
    // keys in them.
    CarregarCanais();
    CarregarModalidades();
}

// ---- Step 1: terms and values
void Tf_fechamento::montarEtapaCondicoes() {
    TabSheet1 = named<QWidget>("TabSheet1");
    auto* etapa1 = new QHBoxLayout(TabSheet1);
    pnlPrazo = named<QFrame>("pnlPrazo", TabSheet1);
    auto* prazo = new QVBoxLayout(pnlPrazo);
    prazo->addWidget(rotuloDe("Condição de Pagamento", pnlPrazo));
    gridPrazo = named<QTableView>("gridPrazo", pnlPrazo);
    // The term list is read-only; choosing a row is the only input it takes.
    gridPrazo->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridPrazo->setSelectionBehavior(QAbstractItemView::SelectRows);
    gridPrazo->setSelectionMode(QAbstractItemView::SingleSelection);
    // Up and Down choose the term; Tab leaves the grid for the next field and never moves its row.
    gridPrazo->setTabKeyNavigation(false);
    gridPrazo->verticalHeader()->hide();
    gridPrazo->horizontalHeader()->hide();
    gridPrazo->horizontalHeader()->setStretchLastSection(true);
    // The filter turns Return and Enter in the list into a jump to the discount rate
    // (eventFilter).
    gridPrazo->installEventFilter(this);
    prazo->addWidget(gridPrazo, 1);
    DBMemo1 = named<QPlainTextEdit>("DBMemo1", pnlPrazo);
    DBMemo1->setReadOnly(true);
    DBMemo1->setMaximumHeight(80);
    // The memo only shows the chosen term's dados_parcelamento, so it takes no focus.
    DBMemo1->setFocusPolicy(Qt::NoFocus);
    prazo->addWidget(DBMemo1);
    etapa1->addWidget(pnlPrazo, 3);

    auto* valores = new QVBoxLayout;
    etapa1->addLayout(valores, 2);
    auto* campos = new QFormLayout;
    valores->addLayout(campos);
    ed_AliqDesconto = edicaoValor("ed_AliqDesconto", TabSheet1);
    ed_valorDesconto = edicaoValor("ed_valorDesconto", TabSheet1);
    ed_Aliqacrescimo = edicaoValor("ed_Aliqacrescimo", TabSheet1);
    ed_acrescimo = edicaoValor("ed_acrescimo", TabSheet1);
    ed_entrega = edicaoValor("ed_entrega", TabSheet1);
    ed_valorEntrada = edicaoValor("ed_valorEntrada", TabSheet1);
    cb_boleto = named<QComboBox>("cb_boleto", TabSheet1);
    cbCanal = named<QComboBox>("cbCanal", TabSheet1);
    cbModalidade = named<QComboBox>("cbModalidade", TabSheet1);
    lOrcamento = named<QLabel>("lOrcamento", "Validade Orçamento", TabSheet1);
    edtVencimentoOrcamento = platform::ui::namedDateEdit("edtVencimentoOrcamento", TabSheet1);
    lTipoEntrega = named<QLabel>("lTipoEntrega", "Tipo Entrega", TabSheet1);
    cbTipoEntrega = named<QComboBox>("cbTipoEntrega", TabSheet1);
    cbTipoEntrega->addItems({"Defina", "Retirada Balcão", "Entrega"});
    mObs = named<QPlainTextEdit>("mObs", TabSheet1);
    // Tab leaves the observations box instead of inserting a tab, because it is the last stop of
    // step 1.
    mObs->setTabChangesFocus(true);
    mObs->setMaximumHeight(90);
    campos->addRow("Desconto %", ed_AliqDesconto);
    campos->addRow("Desconto R$", ed_valorDesconto);
    campos->addRow("Acréscimo %", ed_Aliqacrescimo);
    campos->addRow("Acréscimo R$", ed_acrescimo);
    campos->addRow("Taxa Entrega", ed_entrega);
    campos->addRow("Entrada", ed_valorEntrada);
    campos->addRow("Carteira Boleto", cb_boleto);
    campos->addRow("Canal Venda", cbCanal);
    campos->addRow("Modalidade", cbModalidade);
    campos->addRow(lOrcamento, edtVencimentoOrcamento);
    campos->addRow(lTipoEntrega, cbTipoEntrega);
    campos->addRow("Informações Adicionais", mObs);

    // Each panel is a framed title and a right-aligned value. Both labels are handed back through
    // the reference parameters, and corDoPainel later colours the whole panel.
    auto painel = [&](const char* nome, const char* titulo, const char* nomeTitulo, QLabel*& titulo_,
                      const char* nomeValor, QLabel*& valor_) {
        auto* p = named<QFrame>(nome, TabSheet1);
        p->setFrameShape(QFrame::StyledPanel);
        p->setAutoFillBackground(true);
        auto* l = new QHBoxLayout(p);
        titulo_ = named<QLabel>(nomeTitulo, titulo, p);
        valor_ = named<QLabel>(nomeValor, p);
        valor_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        l->addWidget(titulo_);
        l->addWidget(valor_, 1);
        valores->addWidget(p);
        return p;
    };
    pnlDescontoDefault = painel("pnlDescontoDefault", "Desconto Padrão", "lblDescontoDefaultDisplay",
                                lblDescontoDefaultDisplay, "lblDescontoPadrao", lblDescontoPadrao);
    pnlAcrescimoDefault = painel("pnlAcrescimoDefault", "Acréscimo Padrão", "lblAcrescimoDefaultDisplay1",
                                 lblAcrescimoDefaultDisplay1, "lblAcrecimoPadrao", lblAcrecimoPadrao);

    auto* totais = new QFormLayout;
    valores->addLayout(totais);
    lTotalGeral = named<QLabel>("lTotalGeral", TabSheet1);
    lPromocao = named<QLabel>("lPromocao", TabSheet1);
    lblValorOperacao = named<QLabel>("lblValorOperacao", TabSheet1);
    lTotalPagar = named<QLabel>("lTotalPagar", TabSheet1);
    destacar(lTotalPagar, 16);
    lblCashBack = named<QLabel>("lblCashBack", TabSheet1);
    totais->addRow("Total Geral", lTotalGeral);
    totais->addRow("Promoção", lPromocao);
    totais->addRow("Valor Operação", lblValorOperacao);
    totais->addRow("Total a Pagar", lTotalPagar);
    totais->addRow("CashBack Estimado", lblCashBack);
    valores->addStretch(1);
    // The tab titles are never seen, since the tab bar is hidden.
    PageControl1->addTab(TabSheet1, "TabSheet1");
}

// ---- Step 2: what is paid now
void Tf_fechamento::montarEtapaPagamento() {
    TabSheet3 = named<QWidget>("TabSheet3");
    auto* etapa2 = new QVBoxLayout(TabSheet3);
    Panel10 = named<QFrame>("Panel10", TabSheet3);
    auto* quadro = new QVBoxLayout(Panel10);
    quadro->setContentsMargins(0, 0, 0, 0);
    FramePagamento = new TframePagamento(Panel10);
    TPixEfiPagina::Colocar(*FramePagamento);
    quadro->addWidget(FramePagamento);
    etapa2->addWidget(Panel10, 1);
    auto* marcas = new QHBoxLayout;
    ck_receberEntrega = named<QCheckBox>("ck_receberEntrega", "Receber Na Entrega", TabSheet3);
    ck_contraVale = named<QCheckBox>("ck_contraVale", "Troco em Contra Vale", TabSheet3);
    marcas->addWidget(ck_receberEntrega);
    marcas->addWidget(ck_contraVale);
    marcas->addStretch(1);
    etapa2->addLayout(marcas);
    PageControl1->addTab(TabSheet3, "TabSheet3");
    // Tab and Shift+Tab go round the step: the frame's controls (the shown page's), then the boxes.
    std::vector<QWidget*> paradas = FramePagamento->ParadasTab();
    paradas.push_back(ck_receberEntrega);
    paradas.push_back(ck_contraVale);
    platform::ui::ordemTab(paradas);
}

// ---- Step 3: summary and instalments
void Tf_fechamento::montarEtapaResumo() {
    TabSheet2 = named<QWidget>("TabSheet2");
    auto* etapa3 = new QVBoxLayout(TabSheet2);
    pnlResumo = named<QFrame>("pnlResumo", TabSheet2);
    auto* resumo = new QFormLayout(pnlResumo);
    auto linha = [&](const char* nome, const char* legenda) {
        auto* l = named<QLabel>(nome, pnlResumo);
        resumo->addRow(legenda, l);
        return l;
    };
    lCondicoes = linha("lCondicoes", "Condições");
    lVendedor = linha("lVendedor", "Vendedor");
    lCliente = linha("lCliente", "Cliente");
    lCPF = linha("lCPF", "CPF/CNPJ");
    lTotal = linha("lTotal", "Total");
    lDesconto = linha("lDesconto", "Desconto");
    lAcrescimo = linha("lAcrescimo", "Acréscimo");
    lEntrega = linha("lEntrega", "Entrega");
    lEntrada = linha("lEntrada", "Entrada");
    lTotalVenda = linha("lTotalVenda", "Total Venda");
    destacar(lTotalVenda, 14);
    etapa3->addWidget(pnlResumo);
    pnlLabelCrediario = named<QLabel>("pnlLabelCrediario", "Crediário", TabSheet2);
    etapa3->addWidget(pnlLabelCrediario);
    // GradeCrediario adds ConfirmarEdicao, which MontarConclusao needs before it reads the rows.
    gridCrediario = new GradeCrediario(TabSheet2);
    gridCrediario->setObjectName("gridCrediario");
    gridCrediario->verticalHeader()->hide();
    gridCrediario->horizontalHeader()->setStretchLastSection(true);
    gridCrediario->setSelectionBehavior(QAbstractItemView::SelectItems);
    gridCrediario->setSelectionMode(QAbstractItemView::SingleSelection);
    // Edits start by double click, the edit key or any typed key; only Vencimento accepts them,
    // since the other columns are set read-only in montarDados.
    gridCrediario->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                   QAbstractItemView::AnyKeyPressed);
    etapa3->addWidget(gridCrediario, 1);
    auto* rodapeResumo = new QHBoxLayout;
    btAlteraDia = named<QPushButton>("btAlteraDia", "Alterar Dia", TabSheet2);
    // Not auto-default, so Enter pressed in the dialog does not change the instalment days.
    btAlteraDia->setAutoDefault(false);
    ckVendaTroca = named<QCheckBox>("ckVendaTroca", "Imprimir Comprovante Venda Para Troca", TabSheet2);
    rodapeResumo->addWidget(btAlteraDia);
    rodapeResumo->addWidget(ckVendaTroca);
    rodapeResumo->addStretch(1);
    etapa3->addLayout(rodapeResumo);
    PageControl1->addTab(TabSheet2, "TabSheet2");
}

// ---- Actions and buttons: the footer's buttons
QHBoxLayout* Tf_fechamento::montarRodape() {
    // Both steps and the conclusion run from this one F6 action; only its text changes between
    // steps.
    ac_fechar = platform::ui::windowAction(this, "ac_fechar", kProximo, QKeySequence(Qt::Key_F6));
    ac_sair = platform::ui::windowAction(this, "ac_sair", "Sair", QKeySequence(Qt::Key_Escape));
    auto* rodape = new QHBoxLayout;
    btSair = named<QToolButton>("btSair", this);
    btSair->setDefaultAction(ac_sair);
    // The footer buttons take no focus, so they stay out of every step's tab order; F6 and Escape
    // reach them.
    btSair->setFocusPolicy(Qt::NoFocus);
    BCButton4 = named<QToolButton>("BCButton4", this);
    BCButton4->setDefaultAction(ac_fechar);
    BCButton4->setFocusPolicy(Qt::NoFocus);
    rodape->addStretch(1);
    rodape->addWidget(btSair);
    rodape->addWidget(BCButton4);
    return rodape;
}

// ---- Datasets
void Tf_fechamento::montarDados() {
    auto& sessao = Sessao();
    using FT = FieldType;
    // qPagamento is an in-memory table filled by CarregarPrazos from prazo_pagamento, with columns
    // derived per row. display_resumo is captioned "Condição" and rewritten by MontarResumoPrazos.
    qPagamento.addField("id", FT::Integer);
    qPagamento.addField("descricao", FT::String);
    qPagamento.addField("aliq_desconto", FT::Float);
    qPagamento.addField("crediario", FT::Boolean);
    qPagamento.addField("display_resumo", FT::String, "Condição");
    qPagamento.addField("primeiro_vencimento", FT::Integer);
    qPagamento.addField("venciveis_de", FT::Integer);
    qPagamento.addField("n_parcelas", FT::Integer);
    qPagamento.addField("meio_pagamento_id", FT::Integer);
    qPagamento.addField("permitir_cliente_default", FT::Boolean);
    qPagamento.addField("boleto_digital", FT::Boolean);
    qPagamento.addField("boleto", FT::Boolean);
    qPagamento.addField("dados_parcelamento", FT::String);
    qPagamento.addField("aliq_acrescimento", FT::Float);
    qPagamento.addField("acrescimoDefault", FT::Boolean);
    qPagamento.addField("teto_desconto", FT::Float);
    modeloPrazo_ = new platform::table::TableModel(qPagamento, this);
    gridPrazo->setModel(modeloPrazo_);
    // Only display_resumo is visible in the list; the other columns are read through qPagamento.
    for (int c = 0; c < qPagamento.fieldCount(); ++c)
        gridPrazo->setColumnHidden(c, c != qPagamento.fieldIndex("display_resumo"));

    qCrediario.addField("Parcela", FT::Integer);
    qCrediario.addField("Documento", FT::String);
    qCrediario.addField("Vencimento", FT::Date);
    // Instalment values use the session's totalizer mask, applied through the number formatter set
    // below.
    qCrediario.addField("valor", FT::Currency, "Valor", sessao.MascaraTotalizador(true));
    for (const char* fixo : {"Parcela", "Documento", "valor"})
        qCrediario.setFieldReadOnly(qCrediario.fieldIndex(fixo), true);
    modeloCrediario_ = new platform::table::TableModel(qCrediario, this);
    modeloCrediario_->setEditable(true);
    modeloCrediario_->setNumberFormatter(
        [](std::string_view mascara, double v) { return fmt::formatFloat(mascara, v); });
    gridCrediario->setModel(modeloCrediario_);
    // The delegate is owned by the dialog and serves only the due-date column.
    gridCrediario->setItemDelegateForColumn(qCrediario.fieldIndex("Vencimento"),
                                            new DelegateVencimento(this));
}

// ---- Handlers, and the keyboard's walk through step 1
void Tf_fechamento::ligarEventos() {
    // Every handler connected this way runs inside platform::ui::guard, the same wrapper used for
    // the other callbacks here.
    auto ligar = [this](auto* origem, auto sinal, void (Tf_fechamento::*slot)()) {
        connect(origem, sinal, this,
                [this, slot] { platform::ui::guard([this, slot] { (this->*slot)(); }); });
    };
    ligar(ac_fechar, &QAction::triggered, &Tf_fechamento::ac_fecharExecute);
    ligar(ac_sair, &QAction::triggered, &Tf_fechamento::ac_sairExecute);
    ligar(ck_receberEntrega, &QCheckBox::toggled, &Tf_fechamento::ck_receberEntregaChange);
    // Both payment boxes share one handler, which reads the receive-on-delivery box.
    ligar(ck_contraVale, &QCheckBox::toggled, &Tf_fechamento::ck_receberEntregaChange);
    ligar(btAlteraDia, &QPushButton::clicked, &Tf_fechamento::btAlteraDiaClick);
    ligar(PageControl1, &QTabWidget::currentChanged, &Tf_fechamento::PageControl1Change);
    ligar(ed_entrega, &EdicaoValor::entrou, &Tf_fechamento::ed_entregaEnter);
    ligar(ed_acrescimo, &EdicaoValor::entrou, &Tf_fechamento::ed_acrescimoEnter);
    ligar(ed_valorDesconto, &EdicaoValor::entrou, &Tf_fechamento::ed_valorDescontoEnter);
    ligar(ed_valorEntrada, &EdicaoValor::entrou, &Tf_fechamento::ed_valorEntradaEnter);
    ligar(ed_Aliqacrescimo, &EdicaoValor::entrou, &Tf_fechamento::ed_AliqacrescimoEnter);
    ligar(ed_AliqDesconto, &EdicaoValor::entrou, &Tf_fechamento::ed_AliqDescontoEnter);
    ligar(ed_entrega, &EdicaoValor::saiu, &Tf_fechamento::ed_entregaExit);
    ligar(ed_acrescimo, &EdicaoValor::saiu, &Tf_fechamento::ed_acrescimoExit);
    ligar(ed_valorDesconto, &EdicaoValor::saiu, &Tf_fechamento::ed_valorDescontoExit);
    ligar(ed_valorEntrada, &EdicaoValor::saiu, &Tf_fechamento::ed_valorEntradaExit);
    ligar(ed_Aliqacrescimo, &EdicaoValor::saiu, &Tf_fechamento::ed_AliqacrescimoExit);
    ligar(ed_AliqDesconto, &EdicaoValor::saiu, &Tf_fechamento::ed_AliqDescontoExit);
    connect(gridPrazo->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& atual) {
                // The table's records are counted from 1, hence row + 1. An invalid index, as
                // after a model reset, keeps the current record.
                if (atual.isValid()) qPagamento.setRecNo(atual.row() + 1);
                DBMemo1->setPlainText(q(qPagamento.field("dados_parcelamento").asString()));
                // gridPrazoSelectEditor does nothing while PrazosCarregados is false, so loading
                // or rewriting the terms triggers no recalculation.
                platform::ui::guard([this] { gridPrazoSelectEditor(); });
            });

    // The keyboard walks step 1 from the term list through the values.
    platform::ui::ordemTab({gridPrazo, ed_AliqDesconto, ed_valorDesconto, ed_Aliqacrescimo, ed_acrescimo,
                            ed_entrega, ed_valorEntrada, cb_boleto, cbCanal, cbModalidade,
                            edtVencimentoOrcamento, cbTipoEntrega, mObs});
}

// The destructor cuts the edits' signals, then removes the models before the tables they observe
// are destroyed.
Tf_fechamento::~Tf_fechamento() {
    // An edit that loses the focus while the children go must not reach this half-gone window.
    for (EdicaoValor* e : findChildren<EdicaoValor*>())
        disconnect(e, nullptr, this, nullptr);
    // The grids' models observe tables of this window's own, which go before its children do.
    gridPrazo->setModel(nullptr);
    gridCrediario->setModel(nullptr);
    // Deleting the models here rather than leaving them to the QObject tree makes them go before
    // the table members do.
    delete modeloPrazo_;
    delete modeloCrediario_;
}

bool Tf_fechamento::Executar(const std::string& vendaId, const TotaisFechamento& totais) {
    // The window has no parent; the totals go into Calculo before exec, so FormShow already works
    // with them.
    Tf_fechamento janela(nullptr);
    janela.VendaId = vendaId;
    janela.Calculo.setTotalBruto(totais.TotalBruto);
    janela.Calculo.setTotalDescontavel(totais.TotalDescontavel);
    janela.Calculo.setTotalPromocional(totais.TotalPromocional);
    janela.Calculo.setDescontoItens(totais.DescontoItens);
    janela.Calculo.setDespesasPreVenda(totais.DespesasPreVenda);
    janela.Calculo.setFretePreVenda(totais.FretePreVenda);
    janela.Calculo.setDescontoPreVenda(totais.DescontoPreVenda);
    janela.setWindowState(janela.windowState() | Qt::WindowMaximized);
    janela.exec();
    // Finalizada becomes true only when ConcluirVenda succeeds; any other close returns false.
    return janela.Finalizada;
}

void Tf_fechamento::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // FormShow runs on the first show only; showing the window again, as after a restore, reloads
    // nothing.
    if (mostrada_) return;
    mostrada_ = true;
    platform::ui::guard([this] { FormShow(); });
}

// FormCloseQuery: every close asks for the downloads; the window always closes.
void Tf_fechamento::done(int resultado) {
    // Every way out (close, Escape, reject or accept) passes through done, so the sync flags are
    // set and the connection is released on each of them.
    startup::SincronizarDados = true;
    startup::SincronizarImagens = true;
    Conexao.reset();
    QDialog::done(resultado);
}

bool Tf_fechamento::eventFilter(QObject* objeto, QEvent* evento) {
    if (objeto == gridPrazo && evento->type() == QEvent::KeyPress) {
        const int tecla = static_cast<QKeyEvent*>(evento)->key();
        if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter) {
            // gridPrazoKeyDown
            if (ed_AliqDesconto->isEnabledTo(this)) ed_AliqDesconto->setFocus(Qt::TabFocusReason);
            return true;
        }
    }
    return QDialog::eventFilter(objeto, evento);
}

// ---------------------------------------------------------------------------------------------
// Opening

void Tf_fechamento::FormShow() {
    mObs->clear();
    // Loading order matters: the terms are loaded first with PrazosCarregados false, so filling
    // the list recalculates nothing. Then the flag is set, so CarregarVenda's choice of term
    // recalculates and loads the boleto wallets.
    PageControl1->setCurrentIndex(0);
    CarregarPrazos();
    PrazosCarregados = true;
    CarregarVenda();
    MostrarEtapa(1);
    // A gift voucher sale takes no discount or surcharge, so all four of those edits are disabled.
    if (Venda["vale_presente"].asBoolean()) {
        for (QWidget* e : {static_cast<QWidget*>(ed_Aliqacrescimo), static_cast<QWidget*>(ed_AliqDesconto),
                           static_cast<QWidget*>(ed_valorDesconto), static_cast<QWidget*>(ed_acrescimo)})
            e->setEnabled(false);
    }
    cbTipoEntrega->hide();
    lTipoEntrega->hide();
    // The delivery type is shown only when the session generates delivery control, and then
    // defaults to counter pickup.
    if (Sessao().GerarControleEntrega()) {
        cbTipoEntrega->show();
        lTipoEntrega->show();
        cbTipoEntrega->setCurrentIndex(cbTipoEntrega->findText("Retirada Balcão"));
    }
    Recalcular();
}

void Tf_fechamento::CarregarPrazos() {
    platform::db::Query c(startup::banco());
    // Only active terms marked for sales are listed, by priority and then description; the flags
    // are stored as the text 'true'.
    c.setSql(
        "select pp.* from prazo_pagamento pp "
        " where pp.ativo = 'true'"
        " and showvendas = 'true' "
        " order by pp.prioridade,pp.descricao");
    qPagamento.clear();
    c.open();
    while (!c.eof()) {
        auto coluna = [&c](const char* nome) { return c.fieldByName(nome); };
        const int64_t meio = coluna("meio_pagamento_id").asInteger();
        qPagamento.append();
        qPagamento.field("aliq_desconto").setFloat(coluna("aliq_desconto").asFloat());
        // The source column aliq_acrescimo fills aliq_acrescimento, and acrescimoDefault is set
        // when that rate is above zero.
        qPagamento.field("aliq_acrescimento").setFloat(coluna("aliq_acrescimo").asFloat());
        qPagamento.field("acrescimoDefault").setBoolean(coluna("aliq_acrescimo").asFloat() > 0);
        qPagamento.field("descricao").setString(coluna("descricao").asString());
        qPagamento.field("display_resumo").setString(coluna("descricao").asString());
        // A term is a credit-store term when its trimmed tipo_forma is exactly "crediario".
        qPagamento.field("crediario")
            .setBoolean(startup::Aparar(coluna("tipo_forma").asString()) == "crediario");
        qPagamento.field("meio_pagamento_id").setInteger(meio);
        qPagamento.field("venciveis_de").setInteger(coluna("venciveis_de").asInteger());
        qPagamento.field("primeiro_vencimento").setInteger(coluna("primeiro_vencimento").asInteger());
        qPagamento.field("id").setInteger(coluna("id").asInteger());
        qPagamento.field("teto_desconto").setFloat(coluna("teto_desconto").asFloat());
        qPagamento.field("n_parcelas").setInteger(coluna("qtde_parcela").asInteger());
        qPagamento.field("permitir_cliente_default")
            .setBoolean(coluna("permitir_cliente_default").asString() == "true");
        // Payment means 2 and 18 mark a boleto term; 18 alone marks the digital one, which picks
        // the digital wallets in CarregarCarteirasBoleto.
        qPagamento.field("boleto").setBoolean(meio == 2 || meio == 18);
        qPagamento.field("boleto_digital").setBoolean(meio == 18);
        qPagamento.post();
        c.next();
    }
    c.close();
    // The first term becomes current, so qPagamento.field reads a valid record even before any row
    // is chosen.
    qPagamento.first();
    gridPrazo->setFocus();
}

void Tf_fechamento::CarregarCanais() {
    platform::db::Query c(startup::banco());
    c.setSql("select * from canais_vendas  where ativo = 'true'");
    preencherCombo(cbCanal, c);
    // Channel key 1 is the starting choice; CarregarVenda replaces it with the sale's channel.
    selecionarChave(cbCanal, 1);
}

void Tf_fechamento::CarregarModalidades() {
    platform::db::Query c(startup::banco());
    c.setSql("select * from estrategia  where ativo = 'true'");
    preencherCombo(cbModalidade, c);
    selecionarChave(cbModalidade, 1);
    // The modality is shown but not changed here; CarregarVenda selects the sale's own.
    cbModalidade->setEnabled(false);
}

void Tf_fechamento::CarregarVenda() {
    Venda = startup::MontarJsonVenda(VendaId);
    if (!qPagamento.isEmpty()) {
        // With terms loaded, the sale's dados_crediario is replaced by the instalments still open
        // for it.
        Venda.remove("dados_crediario");
        Venda.put("dados_crediario", ParcelasEmAberto(VendaId));
    }
    // A sale of modeloid 4 shows and fills the validity date; for any other model both the label
    // and the date stay hidden.
    const bool orcamento = Venda["modeloid"].asInteger() == 4;
    lOrcamento->setVisible(orcamento);
    edtVencimentoOrcamento->setVisible(orcamento);
    if (orcamento)
        edtVencimentoOrcamento->setDate(
            startup::TextoParaData(Venda["orcamento_validade"].asString()).date());

    // The channel can be changed only when modalidade_id is below 2; a sale with channel 0 shows
    // channel 1.
    cbCanal->setEnabled(Venda["modalidade_id"].asInteger() < 2);
    int64_t canal = Venda["canal_venda_id"].asInteger();
    if (canal == 0) canal = 1;
    selecionarChave(cbCanal, canal);
    selecionarChave(cbModalidade, Venda["modalidade_id"].asInteger());

    // The sale's saved term is chosen when the list has it; otherwise, or without one, the first
    // row is chosen.
    int linha = 0;
    const int64_t prazo = Venda["prazo_id"].asInteger();
    if (prazo > 0) {
        const int coluna = qPagamento.fieldIndex("id");
        for (int i = 0; i < qPagamento.recordCount(); ++i) {
            if (qPagamento.cell(i, coluna).asInteger() == prazo) {
                linha = i;
                break;
            }
        }
    }
    if (!qPagamento.isEmpty()) selecionarPrazo(linha);

    mObs->setPlainText(q(Venda["dados_adicionais"].asString()));
    DocumentoTexto = Venda["documento"].asString();
    SerieTexto = Venda["n_serie"].asString();
}

void Tf_fechamento::selecionarPrazo(int linha) {
    const QModelIndex alvo = modeloPrazo_->index(linha, qPagamento.fieldIndex("display_resumo"));
    // When the row is already current, setCurrentIndex would emit no currentRowChanged, so the
    // record and the recalculation are done here by hand.
    if (gridPrazo->currentIndex().isValid() && gridPrazo->currentIndex().row() == linha) {
        qPagamento.setRecNo(linha + 1);
        gridPrazoSelectEditor();
        return;
    }
    // Otherwise the row change reaches the currentRowChanged handler, which sets the record, the
    // memo and the totals.
    gridPrazo->setCurrentIndex(alvo);
}

void Tf_fechamento::CarregarCarteirasBoleto() {
    const bool boleto = qPagamento.field("boleto").asBoolean();
    // The combo is usable only for boleto terms, but the wallet list is loaded for every term.
    cb_boleto->setEnabled(boleto);
    // The window's own connection keeps the list's query; the rows go into the combo at once.
    std::unique_ptr<startup::TConexao> propria;
    // After done has reset Conexao, a temporary connection serves this one load and goes when the
    // method returns.
    if (!Conexao) propria = std::make_unique<startup::TConexao>();
    platform::db::Query& c = (Conexao ? *Conexao : *propria).Qry;
    c.clearSql();
    c.addSql(
        "select b.banco || '(' || bc.nome_correntista ||')'  as descricao,  bc.id from boletos_configuracao "
        "bc ");
    c.addSql(" inner join banco b  on b.id = bc.banco_id ");
    c.addSql(qPagamento.field("boleto_digital").asBoolean() ? "where bc.digital = 'true' "
                                                            : "where bc.digital = 'false' ");
    c.addSql("and bc.empresa_id = ?");
    // The company id is bound as text to the single placeholder.
    c.bind(1, std::to_string(Sessao().EmpresaId()));
    preencherCombo(cb_boleto, c);
    if (cb_boleto->count() == 0) {
        dialogs::information("Não existe Carteira Para Boleto Cadastrado");
        cb_boleto->setEnabled(false);
    } else {
        // With wallets found, the first is chosen; the empty case disables the combo so
        // AvancarCondicoes skips the wallet checks.
        cb_boleto->setCurrentIndex(0);
    }
}

// ---------------------------------------------------------------------------------------------
// Totals

// The term's default surcharge reaches the calculator as AliqAcrescimoPadrao only: it is not
// copied into the typed surcharge edit as well, which would charge it twice.
void Tf_fechamento::Recalcular(EdicaoValor* origem, const std::function<void()>& desfazer) {
    for (EdicaoValor* e : {ed_entrega, ed_acrescimo, ed_AliqDesconto, ed_valorDesconto, ed_valorEntrada}) {
        // Blank edits read as zero before anything parses them; the surcharge rate edit is not
        // among them.
        if (platform::text::trimBlanks(e->text().toStdString()).empty()) e->setValor(0);
    }
    // The down payment applies to credit-store terms only; AtualizarTotais reads the same enabled
    // state to decide whether it is discounted.
    ed_valorEntrada->setEnabled(qPagamento.field("crediario").asBoolean());

    // The default discount and surcharge panels are coloured only when the chosen term carries
    // such a rate.
    corDoPainel(pnlDescontoDefault, qPagamento.field("aliq_desconto").asFloat() > 0,
                QColor(0xAE, 0xFD, 0xC0));
    corDoPainel(pnlAcrescimoDefault, qPagamento.field("aliq_acrescimento").asFloat() > 0,
                QColor(0xFF, 0xC2, 0xC2));

    // Cleared before each pass; AtualizarTotais sets it when Calcular refuses the values.
    foraDaFaixa_ = false;
    const bool descontoRecusado = AtualizarTotais();
    if (foraDaFaixa_) {
        // An amount money cannot hold, typed or worked out from a rate: what was typed goes back
        // and the totals are worked out without it.
        EdicaoValor* recusada = origem;
        // Without a named source, the edit with the focus is taken as the one that was typed.
        if (!recusada) recusada = qobject_cast<EdicaoValor*>(QApplication::focusWidget());
        // A refusal with no edit of step 1 to blame, or a second one while redoing, goes straight
        // to MsgErro.
        if (!recusada || !TabSheet1->isAncestorOf(recusada) || refazendo_) MsgErro("Valor Invalido");
        recusada->Desfazer();
        if (desfazer) desfazer();
        {
            // refazendo_ is true only for the nested pass and goes back when the scope ends, so a
            // repeat refusal cannot recurse again.
            const QScopedValueRollback<bool> refazendo(refazendo_, true);
            Recalcular();
        }
        // Focus returns to the refused edit with its text selected, and the error is shown.
        recusar(recusada);
    }
    // PrazosCarregados is false while the term lines are rewritten, so the model's changes do not
    // re-enter gridPrazoSelectEditor.
    PrazosCarregados = false;
    MontarResumoPrazos();
    if (descontoRecusado) {
        // The count lets ac_fecharExecute tell that a discount was refused while it forced the
        // exit handler.
        ++RecusasDesconto;
        // Focus goes to the discount rate when the rate was typed, and to the discount value in
        // every other case.
        EdicaoValor* recusada = origem == ed_AliqDesconto ? ed_AliqDesconto : ed_valorDesconto;
        recusada->setFocus(Qt::OtherFocusReason);
        recusada->selectAll();
        MsgErro(RecusaDesconto(Calculo.TotalDescontavel()));
    }
}

void Tf_fechamento::recusar(EdicaoValor* edicao) {
    edicao->setFocus(Qt::OtherFocusReason);
    edicao->selectAll();
    MsgErro("Valor Invalido");
}

void Tf_fechamento::corDoPainel(QFrame* painel, bool destaque, const QColor& cor) {
    QPalette p = painel->palette();
    // A highlighted panel takes the given colour with black text; otherwise it is grey with grey
    // text.
    p.setColor(QPalette::Window, destaque ? cor : QColor(0xEA, 0xE3, 0xE3));
    painel->setPalette(p);
    const QColor texto = destaque ? QColor(Qt::black) : QColor(0xAF, 0xAB, 0xAB);
    for (QLabel* l : painel->findChildren<QLabel*>()) {
        QPalette pl = l->palette();
        pl.setColor(QPalette::WindowText, texto);
        l->setPalette(pl);
    }
}

bool Tf_fechamento::AtualizarTotais() {
    // The calculator takes the current term's default rates plus the typed edits, so the term must
    // be the current record first.
    Calculo.setAliqAcrescimoPadrao(qPagamento.field("aliq_acrescimento").asFloat());
    Calculo.setAliqAcrescimo(taxaDe(ed_Aliqacrescimo));
    Calculo.setAliqDescontoPadrao(qPagamento.field("aliq_desconto").asFloat());
    Calculo.setAliqDesconto(taxaDe(ed_AliqDesconto));
    Calculo.setValorEntrega(fmt::deFixo(valorDe(ed_entrega)));
    Calculo.setValorEntrada(fmt::deFixo(valorDe(ed_valorEntrada)));
    // A disabled down payment edit, as for a non-credit term, is not discounted even if it holds a
    // value.
    Calculo.setDescontarEntrada(ed_valorEntrada->isEnabledTo(this));
    if (!Calculo.Calcular()) {
        // Nothing is shown from a refused calculation; Recalcular undoes what was typed and calls
        // this again.
        foraDaFaixa_ = true;
        return false;
    }
    // A discount is never negative (a surcharge goes through its own edits) nor above what may
    // be discounted, nor typed where nothing is left to discount (every item already discounted
    // or promotional, as a pre-sale's closing leaves them): the one typed is dropped before
    // anything shows it, and said.
    const bool descontoRecusado =
        !DescontoAceito(Calculo.ValorDesconto(), Calculo.AliqDesconto(), Calculo.TotalDescontavel()) ||
        (Calculo.AliqDesconto() != 0 && Calculo.BaseDesconto() <= 0);
    // A refused discount is reset to a zero rate and calculated again before any label is
    // refreshed.
    if (descontoRecusado) {
        ed_AliqDesconto->setValor(0);
        Calculo.setAliqDesconto(0);
        Calculo.Calcular();
    }

    // The edits are rewritten from the calculator, so a typed rate shows its value (and a typed
    // value its worked value) once recalculated.
    ed_valorDesconto->setValor(Calculo.ValorDesconto());
    ed_acrescimo->setValor(Calculo.ValorAcrescimo());
    ed_entrega->setValor(Calculo.ValorEntrega());
    auto& sessao = Sessao();
    lblAcrecimoPadrao->setText(q(sessao.DinheiroNaTela(Calculo.ValorAcrescimoPadrao())));
    lblDescontoPadrao->setText(q(sessao.DinheiroNaTela(Calculo.ValorDescontoPadrao())));
    lblValorOperacao->setText(q(sessao.DinheiroNaTela(Calculo.ValorOperacao())));
    lTotalPagar->setText(q(sessao.DinheiroNaTela(Calculo.TotalPagar())));
    lTotalGeral->setText(q(sessao.DinheiroNaTela(Calculo.TotalDescontavel())));
    lPromocao->setText(q(sessao.DinheiroNaTela(Calculo.TotalPromocional())));
    EstimarCashback();
    return descontoRecusado;
}

void Tf_fechamento::EstimarCashback() {
    const double soma =
        sale::EstimarCashback(Venda, qPagamento.field("aliq_desconto").asFloat(), taxaDe(ed_AliqDesconto));
    lblCashBack->setText(q(fmt::formatFloat("#0.00", soma)));
}

// Every term's line is its own instalment count over the totals of the term chosen now (its
// discount and surcharge included): what this sale costs, as it stands, in that many instalments;
// choosing another term redraws them all. The pre-sale closing, which has no calculator, shows
// each term's own figure instead (ResumoPrazoPreVenda), so the same sale can read differently
// there for a term that is not the chosen one.
void Tf_fechamento::MontarResumoPrazos() {
    // Each row's line is redrawn over the current totals, with only its instalment count and
    // descriptive fields taken from that row.
    const int cResumo = qPagamento.fieldIndex("display_resumo");
    const int cParcelas = qPagamento.fieldIndex("n_parcelas");
    for (int i = 0; i < qPagamento.recordCount(); ++i)
        qPagamento.cell(i, cResumo).setString(ResumoPrazo(i, qPagamento.cell(i, cParcelas).asInteger()));
    PrazosCarregados = true;
}

std::string Tf_fechamento::ResumoPrazo(int linha, int64_t n) const {
    // A count of 0 is shown as 1. Example: a 0-instalment term over a total of 300 gives one group
    // of 1 instalment of 300.
    if (n == 0) n = 1;
    return ResumoPrazo(linha, {{n, fmt::paraFixo(Calculo.TotalPagar())}});
}

std::string Tf_fechamento::ResumoPrazo(int linha, const std::vector<ParcelasResumo>& parcelas) const {
    auto& sessao = Sessao();
    std::optional<fmt::Centesimos4> entrada;
    // The down payment appears only on credit-store rows, and only when it is above zero.
    if (Calculo.ValorEntrada() > 0 && qPagamento.cell(linha, qPagamento.fieldIndex("crediario")).asBoolean())
        entrada = fmt::paraFixo(Calculo.ValorEntrada());
    return ResumoDoPrazo(qPagamento.cell(linha, qPagamento.fieldIndex("descricao")).asString(), entrada,
                         parcelas,
                         qPagamento.cell(linha, qPagamento.fieldIndex("aliq_acrescimento")).asFloat(),
                         sessao.MascaraTotalizador(true), sessao.MascaraPercentual(false));
}

// ---------------------------------------------------------------------------------------------
// Value edits

void Tf_fechamento::entrar(EdicaoValor* edicao) {
    // The value on entry is what mudou compares with on exit; unreadable text counts as 0.
    ValorAoEntrar = edicao->Numero().value_or(0);
}

Centesimos4 Tf_fechamento::valorDe(const EdicaoValor* edicao) const {
    const std::optional<Centesimos4> n = edicao->Numero();
    // MsgErro reports unreadable text in a money edit.
    if (!n) MsgErro("Valor Invalido");
    return *n;
}

double Tf_fechamento::taxaDe(const EdicaoValor* edicao) const {
    const std::optional<double> n = edicao->Taxa();
    // MsgErro reports unreadable text in a rate edit.
    if (!n) MsgErro("Valor Invalido");
    return *n;
}

bool Tf_fechamento::mudou(EdicaoValor* edicao) {
    const std::optional<Centesimos4> n = edicao->Numero();
    // Unreadable text is put back to the last shown value, and the edit is refused with the focus
    // on it.
    if (!n) {
        edicao->Desfazer();
        recusar(edicao);
    }
    // Only a value different from the one on entry counts as changed, so tabbing through an edit
    // costs no recalculation.
    return *n != ValorAoEntrar;
}

void Tf_fechamento::sairRecalculando(EdicaoValor* edicao) {
    // Generic exit: recalculates with the edit named as the source, so a refusal is pinned on it.
    if (mudou(edicao)) Recalcular(edicao);
}

// A value typed sets its rate, which goes back with it when the value is refused.
void Tf_fechamento::ed_acrescimoExit() {
    if (!mudou(ed_acrescimo)) return;
    const double antes = taxaDe(ed_Aliqacrescimo);
    // The rate is the value over the net total. Example: 15 on a net 300 gives 5. The lambda
    // restores the earlier rate if Recalcular refuses the value.
    ed_Aliqacrescimo->setValor(taxaSobre(fmt::deFixo(valorDe(ed_acrescimo)), Calculo.TotalLiquido()));
    Recalcular(ed_acrescimo, [this, antes] { ed_Aliqacrescimo->setValor(antes); });
}

void Tf_fechamento::ed_valorDescontoExit() {
    if (!mudou(ed_valorDesconto)) return;
    const double antes = taxaDe(ed_AliqDesconto);
    const double valor = fmt::deFixo(valorDe(ed_valorDesconto));
    // With nothing left to discount no rate gives a value: the one typed keeps a rate of its sign,
    // which the totals refuse as they refuse any discount there.
    const double base = Calculo.BaseDesconto();
    // With no base, the rate is the value's sign: 1 for 10, -1 for -10, 0 for 0. A nonzero rate
    // with base zero or less is then refused by AtualizarTotais. Example: 30 on a base of 600
    // gives 5.
    ed_AliqDesconto->setValor(base <= 0 ? (valor > 0) - (valor < 0) : taxaSobre(valor, base));
    Recalcular(ed_valorDesconto, [this, antes] { ed_AliqDesconto->setValor(antes); });
}

// ---------------------------------------------------------------------------------------------
// Steps

void Tf_fechamento::gridPrazoSelectEditor() {
    // Ignored while terms load or their lines are rewritten; otherwise a new term recalculates and
    // reloads the wallets.
    if (!PrazosCarregados) return;
    Recalcular();
    CarregarCarteirasBoleto();
}

void Tf_fechamento::MostrarEtapa(int etapa) {
    // Only steps 1 to 3 change the label.
    if (etapa < 1 || etapa > 3) return;
    lEtapa->setText(q("Etapa " + std::to_string(etapa) + "/3"));
}

void Tf_fechamento::PageControl1Change() {
    // Pages 0, 1 and 2 are steps 1, 2 and 3.
    MostrarEtapa(PageControl1->currentIndex() + 1);
}

void Tf_fechamento::ac_fecharExecute() {
    switch (PageControl1->currentIndex()) {
        case 0: {
            // A value typed into the edit that has the focus counts as left. A discount refused
            // there was said and reset: the operator sees the new total before going on.
            if (auto* edicao = qobject_cast<EdicaoValor*>(QApplication::focusWidget());
                edicao && TabSheet1->isAncestorOf(edicao)) {
                const int recusas = RecusasDesconto;
                // The exit handler runs at once (direct connection), recalculating as a real exit
                // would. A refused discount stops here so its reset total is seen first.
                emit edicao->saiu();
                if (RecusasDesconto != recusas) return;
                // Resetting the entry value keeps the later real focus-out from recalculating the
                // same value again.
                entrar(edicao);
            }
            AvancarCondicoes();
            break;
        }
        case 1:
            // Page 1 is the payment step.
            AvancarPagamento();
            break;
        case 2:
            // Page 2 is the summary, where F6 concludes the sale.
            ConcluirVenda();
            break;
        default:
            break;
    }
}

void Tf_fechamento::ac_sairExecute() {
    close();
}

void Tf_fechamento::AvancarCondicoes() {
    // The totals are refreshed first, so the checks below and the summary use the current term and
    // values.
    Recalcular();
    if (cb_boleto->isEnabledTo(this)) {
        if (cb_boleto->count() == 0) MsgErro("Nenhum Boleto Cadastrado");
        const std::optional<int64_t> carteira = chaveSelecionada(cb_boleto);
        if (!carteira || *carteira == 0) MsgErro("Nenhum Boleto Selecionado");
    }
    // Client 1 is refused for terms that do not allow the default client.
    if (!qPagamento.field("permitir_cliente_default").asBoolean() && Venda["cliente_id"].asInteger() == 1)
        MsgErro("Condições não permitida para Cliente sem Cadastro");

    const bool crediario = qPagamento.field("crediario").asBoolean();
    // A credit-store term goes to payment only for a down payment, which is then what is received;
    // the whole total is financed. Any other term receives the whole total.
    if (crediario) {
        etapaPagamento_ = Calculo.ValorEntrada() > 0;
        if (etapaPagamento_) Calculo.setValorReceber(Calculo.ValorEntrada());
        Calculo.setValorFinanciado(Calculo.TotalPagar());
    } else {
        Calculo.setValorReceber(Calculo.TotalPagar());
        etapaPagamento_ = true;
    }

    CondicaoCrediario condicao;
    condicao.crediario = crediario;
    condicao.n_parcelas = static_cast<int>(qPagamento.field("n_parcelas").asInteger());
    condicao.primeiro_vencimento = static_cast<int>(qPagamento.field("primeiro_vencimento").asInteger());
    condicao.venciveis_de = static_cast<int>(qPagamento.field("venciveis_de").asInteger());
    condicao.display_resumo = qPagamento.field("display_resumo").asString();
    DadosResumoVenda dados;
    dados.n_serie = SerieTexto;
    dados.documento = DocumentoTexto;
    dados.n_vendedor = Venda["n_vendedor"].asString();
    dados.nome = Venda["cliente"].asObject()["nome"].asString();
    dados.cpf_cnpj = Venda["cliente"].asObject()["cpf_cnpj"].asString();
    // The instalments start from today's date and fill the summary page and its grid.
    mostrarResumo(
        GerarCrediario(Calculo, condicao, dados, startup::Agora().date(), Sessao().MascaraTotalizador(true)));

    // The payment page opens only with checkout active, a sale other than model "4" and something
    // to receive; otherwise the summary comes directly.
    if (etapaPagamento_ && Sessao().CheckoutAtivo() && Venda["modeloid"].asString() != "4" &&
        Calculo.ValorReceber() > 0) {
        PageControl1->setCurrentIndex(1);
        // The frame receives the typed discount rate before its payment starts.
        FramePagamento->AliqDesconto = taxaDe(ed_AliqDesconto);
        // Change in a credit voucher, ticked at any time of the payment, lets the lines pay beyond
        // what is left.
        FramePagamento->IniciarPagamento(
            condicao.n_parcelas, Venda["cliente_id"].asInteger(), Calculo.ValorReceber(), true, "Compra",
            Venda["documento"].asInteger(), [this] { return ck_contraVale->isChecked(); });
        FramePagamento->ClienteId = std::to_string(Venda["cliente_id"].asInteger());
        FramePagamento->ListBox1->setFocus();
        // The first payment type is selected so the keyboard starts on a row.
        if (FramePagamento->ListBox1->count() > 0) FramePagamento->ListBox1->setCurrentRow(0);
        ac_fechar->setText(kProximo);
        // The frame keeps its own copy of the sale built here.
        FramePagamento->Venda = Venda;
        MostrarEtapa(2);
        return;
    }
    PageControl1->setCurrentIndex(2);
    ac_fechar->setText(kConcluir);
    // The label reads step 2 when a payment was due but skipped (no checkout, a budget, or nothing
    // to receive), and step 3 only for a credit-store sale without a down payment.
    MostrarEtapa(etapaPagamento_ ? 2 : 3);
    // The grid takes the focus only when the summary shows instalments; otherwise the exchange
    // receipt box does.
    if (gridCrediario->isVisibleTo(this))
        gridCrediario->setFocus();
    else
        ckVendaTroca->setFocus();
}

void Tf_fechamento::mostrarResumo(const ResumoCrediario& r) {
    lCondicoes->setText(q(r.lCondicoes));
    lVendedor->setText(q(r.lVendedor));
    lCliente->setText(q(r.lCliente));
    lCPF->setText(q(r.lCPF));
    lTotal->setText(q(r.lTotal));
    lDesconto->setText(q(r.lDesconto));
    lAcrescimo->setText(q(r.lAcrescimo));
    lEntrega->setText(q(r.lEntrega));
    lEntrada->setText(q(r.lEntrada));
    lTotalVenda->setText(q(r.lTotalVenda));
    // The caption, the grid and the day button show only for credit-store summaries.
    pnlLabelCrediario->setVisible(r.crediarioVisivel);
    gridCrediario->setVisible(r.crediarioVisivel);
    btAlteraDia->setVisible(r.crediarioVisivel);
    // Controls stay disabled while the grid is refilled and are enabled again after the first row
    // is made current.
    qCrediario.disableControls();
    qCrediario.clear();
    for (const ParcelaCrediario& p : r.qCrediario) {
        qCrediario.append();
        qCrediario.field("Parcela").setInteger(p.Parcela);
        qCrediario.field("Documento").setString(p.Documento);
        // Dates are stored as "yyyy-MM-dd" text, the same form Parcelas and btAlteraDiaClick read
        // and write.
        qCrediario.field("Vencimento").setString(p.Vencimento.toString("yyyy-MM-dd").toStdString());
        qCrediario.field("valor").setCurrency(p.valor);
        qCrediario.post();
    }
    qCrediario.first();
    qCrediario.enableControls();
}

std::vector<ParcelaCrediario> Tf_fechamento::Parcelas() const {
    std::vector<ParcelaCrediario> parcelas;
    const int cParcela = qCrediario.fieldIndex("Parcela");
    const int cDocumento = qCrediario.fieldIndex("Documento");
    const int cVencimento = qCrediario.fieldIndex("Vencimento");
    const int cValor = qCrediario.fieldIndex("valor");
    for (int i = 0; i < qCrediario.recordCount(); ++i) {
        ParcelaCrediario p;
        p.Parcela = static_cast<int>(qCrediario.cell(i, cParcela).asInteger());
        p.Documento = qCrediario.cell(i, cDocumento).asString();
        // A stored date that does not match the format gives a null QDate.
        p.Vencimento = QDate::fromString(q(qCrediario.cell(i, cVencimento).asString()), "yyyy-MM-dd");
        p.valor = qCrediario.cell(i, cValor).asCurrency();
        parcelas.push_back(std::move(p));
    }
    return parcelas;
}

void Tf_fechamento::btAlteraDiaClick() {
    const std::optional<std::string> dia =
        dialogs::service().input(dialogs::kDefaultTitle, "Informe um novo dia ", "", false);
    // A cancelled prompt changes nothing.
    if (!dia) return;
    std::vector<ParcelaCrediario> parcelas = Parcelas();
    // The days are changed in the copied rows, which are written back in the same order, index for
    // index.
    AlterarDiaCrediario(parcelas, *dia);
    const int cVencimento = qCrediario.fieldIndex("Vencimento");
    qCrediario.disableControls();
    for (std::size_t i = 0; i < parcelas.size(); ++i)
        qCrediario.cell(static_cast<int>(i), cVencimento)
            .setString(parcelas[i].Vencimento.toString("yyyy-MM-dd").toStdString());
    qCrediario.first();
    qCrediario.enableControls();
    // The cursor lands on the first due date, ready for editing.
    if (!qCrediario.isEmpty()) gridCrediario->setCurrentIndex(modeloCrediario_->index(0, cVencimento));
}

void Tf_fechamento::AvancarPagamento() {
    // With nothing to receive, F6 does nothing on this step.
    if (Calculo.ValorReceber() <= 0) return;
    // Receiving on delivery skips the frame's payment check; the delivery check still runs.
    if (!ck_receberEntrega->isChecked() && !FramePagamento->ValidarPagamento()) return;
    if (!ValidarEntrega()) return;
    // A credit card's instalments, as typed at the payment step, are the ones the summary tells:
    // each card line's count, of that line's share of the sale.
    std::vector<ParcelasResumo> cartoes;
    for (const LinhaPagamento& l : FramePagamento->Pagamento().Linhas()) {
        if (l.tipo_liquidacao != "credito" || !l.cartao_parcela) continue;
        // Each credit card line with instalments adds its count (at least 1) and its value.
        cartoes.push_back({std::max<int64_t>(*l.cartao_parcela, 1), l.valor});
    }
    // A recNo of 1 or more means a term is current; only card lines replace the summary's
    // conditions text.
    if (!cartoes.empty() && qPagamento.recNo() >= 1)
        lCondicoes->setText(q(ResumoPrazo(qPagamento.recNo() - 1, cartoes)));
    PageControl1->setCurrentIndex(2);
    ac_fechar->setText(kConcluir);
    MostrarEtapa(3);
    if (gridCrediario->isVisibleTo(this))
        gridCrediario->setFocus();
    else
        ckVendaTroca->setFocus();
}

bool Tf_fechamento::ValidarEntrega() {
    // Only channel 7 needs a client and a delivery address; every other channel passes.
    if (Venda["canal_venda_id"].asInteger() != 7) return true;
    if (Venda["cliente_id"].asInteger() == 0) {
        dialogs::information("Delivery não aceito para Cliente Consumidor");
        return false;
    }
    if (Venda["cliente_endereco_entrega_id"].asInteger() == 0) {
        dialogs::information("Endereço de Entrega não informado");
        return false;
    }
    return true;
}

void Tf_fechamento::ck_receberEntregaChange() {
    const bool naEntrega = ck_receberEntrega->isChecked();
    bool visivel = !naEntrega;
    // Receiving on delivery hides the payment frame, unless something was already paid, so those
    // lines stay in view.
    if (naEntrega && FramePagamento->Pagamento().ValorPagoTotal() > 0) visivel = true;
    FramePagamento->setVisible(visivel);
    // Unticking returns the focus to the payment types. The voucher box runs this handler too, and
    // then only the delivery box decides.
    if (!naEntrega) FramePagamento->ListBox1->setFocus();
}

// ---------------------------------------------------------------------------------------------
// The last step

ConclusaoVenda Tf_fechamento::MontarConclusao() {
    // A due date still being typed is committed first, so Parcelas reads it.
    gridCrediario->ConfirmarEdicao();
    ConclusaoVenda d;
    d.vendaId = VendaId;
    d.prazo_id = qPagamento.field("id").asInteger();
    d.meio_pagamento_id = qPagamento.field("meio_pagamento_id").asInteger();
    d.crediario = qPagamento.field("crediario").asBoolean();
    d.teto_desconto = qPagamento.field("teto_desconto").asFloat();
    d.dados_adicionais = mObs->toPlainText().toStdString();
    d.total_entrada = fmt::deFixo(valorDe(ed_valorEntrada));
    d.modalidade_id = chaveSelecionada(cbModalidade);
    d.canal_venda_id = chaveSelecionada(cbCanal);
    // The validity date goes only when its edit is shown, that is for a model 4 sale.
    if (!edtVencimentoOrcamento->isHidden()) d.orcamento_validade = edtVencimentoOrcamento->date();
    d.boletoHabilitado = cb_boleto->isEnabledTo(this);
    // With the wallet combo usable, -1 stands for no wallet chosen.
    if (d.boletoHabilitado) d.boleto_configuracao_id = chaveSelecionada(cb_boleto).value_or(-1);
    d.receberNaEntrega = ck_receberEntrega->isChecked();
    d.trocoContraVale = ck_contraVale->isChecked();
    d.imprimirTroca = ckVendaTroca->isChecked();
    // The calculator is copied as it stands after the last recalculation.
    d.calculo = Calculo;
    d.parcelas = Parcelas();
    d.serieTexto = SerieTexto;
    d.documentoTexto = DocumentoTexto;
    return d;
}

void Tf_fechamento::ConcluirVenda() {
    ConclusaoVenda dados = MontarConclusao();
    // The wait disables this window while the work runs; only a successful conclusion marks the
    // sale finished, and close then goes through done.
    if (sale::ConcluirVenda(dados, FramePagamento->Pagamento(), startup::TfrmWait::waitForWindow(this))) {
        Finalizada = true;
        close();
    }
}

}  // namespace pdv::sale
