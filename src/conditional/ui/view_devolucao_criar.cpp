/*
 * Builds and runs the dialog that records a return against an earlier sale, with every step going
 * through the TDevolucao it owns. The constructor defines the item table and builds the panels,
 * and only the protocol title is visible at first. ac_buscaExecute loads the sale by protocol
 * through BuscarVenda, reveals the header and items, opens the item choice and enables
 * confirmation. Including, removing and confirming each call the return object and then Preencher,
 * which rebuilds the header, totals and grid from the return's Json. reject asks before closing
 * when items are chosen and nothing was confirmed.
 */
#include "conditional/ui/view_devolucao_criar.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "conditional/controller_devolucao.h"
#include "conditional/ui/view_devolucao_pesquisaProdutos.h"
#include "conditional/ui/view_devolucao_selecao.h"
#include "platform/dialogs/dialogs.h"
#include "platform/format/format.h"
#include "platform/table/table_model.h"
#include "platform/text/ascii.h"
#include "platform/ui/enter_key.h"
#include "platform/ui/grade_lista.h"
#include "platform/ui/named.h"
#include "platform/ui/qt_dialogs.h"
#include "platform/ui/window_action.h"
#include "startup/base/rotinas.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "startup/session/untCasasDecimais.h"
#include "startup/ui/base/frmWait.h"

namespace pdv::conditional {

namespace {

namespace dialogs = platform::dialogs;
namespace fmt = platform::format;
namespace json = platform::json;
namespace table = platform::table;
using platform::ui::guard;
using platform::ui::named;
using T = table::FieldType;

// QString::fromStdString reads the bytes as UTF-8.
QString q(const std::string& texto) {
    return QString::fromStdString(texto);
}

// Display-only edits; NoFocus also keeps Tab from stopping on them.
QLineEdit* somenteLeitura(const char* nome, QWidget* pai) {
    auto* e = named<QLineEdit>(nome, pai);
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    return e;
}

QAction* acao(QDialog* janela, const char* nome, const char* titulo, QKeySequence atalho) {
    return platform::ui::windowAction(janela, nome, titulo, atalho);
}

}  // namespace

Tf_devolucaoCriar::Tf_devolucaoCriar(QWidget* parent)
    : QDialog(parent), devolucao_(std::make_unique<TDevolucao>()) {
    setObjectName("f_devolucaoCriar");
    setWindowTitle("Varnel Sistemas  :: Devolução");
    resize(1000, 620);
    startup::TSessao& s = startup::Sessao();

    // The grid's columns are addressed by field index (setColumnHidden, AjustarColunas), so the
    // order of these fields is the column order.
    cds_itens.addField("produto_id", T::Integer, "Cod. Produto");
    cds_itens.addField("quantidade", T::Float, "Qtde", startup::MascaraDecimal(7, "Q", false, false));
    cds_itens.addField("n_unidade", T::String, "UN");
    cds_itens.addField("descricao", T::String, "Descrição");
    cds_itens.addField("n_marca", T::String, "Marca");
    cds_itens.addField("valor_unitario", T::Float, "Preço Unit.",
                       startup::MascaraDecimal(7, "U", true, true));
    cds_itens.addField("aliq_desconto", T::Float, "Desc. %", s.MascaraPercentual(false));
    cds_itens.addField("valor_final", T::Float, "Valor Final", startup::MascaraDecimal(7, "U", true, true));
    cds_itens.addField("sub_total", T::Float, "Sub Total", s.MascaraTotalizador(true));
    // Kept but hidden in montarItens; venda_item_id is the key ac_removerExecute passes to
    // RemoverItem.
    cds_itens.addField("vl_desconto", T::Float);
    cds_itens.addField("venda_item_id", T::Integer);

    // Order matters: ligarAcoes connects btIncluir, made in montarItens, and montarBotoes connects
    // to ac_sair and ac_confirmar, made in ligarAcoes; swapping them would connect null pointers.
    montarTitulo();
    montarDadosVenda();
    montarItens();
    ligarAcoes();
    QFrame* pnlBotao = montarBotoes();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pnlTitle);
    layout->addWidget(pnlBanner);
    layout->addWidget(pnlDadosCliente);
    layout->addWidget(Panel4, 1);
    layout->addWidget(pnlBotao);
    // Until a sale is found only the title shows; ac_buscaExecute reveals these three panels.
    pnlBanner->hide();
    pnlDadosCliente->hide();
    Panel4->hide();
    platform::ui::keepEnterKey(pnlTitle);
}

void Tf_devolucaoCriar::montarTitulo() {
    // Title: the sale's protocol or a product to find it by.
    pnlTitle = named<QFrame>("pnlTitle", this);
    ed_protocolo = named<QLineEdit>("ed_protocolo", pnlTitle);
    ed_produtoID = named<QLineEdit>("ed_produtoID", pnlTitle);
    SpeedButton2 = named<QToolButton>("SpeedButton2", pnlTitle);
    SpeedButton2->setText("...");
    auto* titulo = new QHBoxLayout(pnlTitle);
    titulo->addWidget(new QLabel("Protocolo Venda", pnlTitle));
    titulo->addWidget(ed_protocolo, 1);
    titulo->addWidget(new QLabel("Produto ID", pnlTitle));
    titulo->addWidget(ed_produtoID, 1);
    titulo->addWidget(SpeedButton2);
    // Enter in the protocol searches; Enter in the product field opens the sale finder instead.
    connect(ed_protocolo, &QLineEdit::returnPressed, this, [this] { guard([this] { ac_buscaExecute(); }); });
    connect(ed_produtoID, &QLineEdit::returnPressed, this,
            [this] { guard([this] { SpeedButton2Click(); }); });
    connect(SpeedButton2, &QToolButton::clicked, this, [this] { guard([this] { SpeedButton2Click(); }); });
    // The filter records the protocol text on focus-in (see eventFilter).
    ed_protocolo->installEventFilter(this);
}

// The sale's data, read only: date, document, type, terms, means of payment, value, customer,
// seller and shop.
void Tf_devolucaoCriar::montarDadosVenda() {
    pnlBanner = named<QFrame>("pnlBanner", this);
    auto* banner = new QHBoxLayout(pnlBanner);
    banner->addWidget(new QLabel("Dados da Venda", pnlBanner));

    pnlDadosCliente = named<QFrame>("pnlDadosCliente", this);
    auto* dados = new QGridLayout(pnlDadosCliente);
    struct Campo {
        QLineEdit** edicao;
        const char* nome;
        const char* rotulo;
    };
    const Campo campos[] = {{&edtDataEmissao, "edtDataEmissao", "Data Emissão"},
                            {&edtDocumento, "edtDocumento", "Documento"},
                            {&edtTipoDocumento, "edtTipoDocumento", "Tipo Documento"},
                            {&edtPrazo, "edtPrazo", "Prazo Pagamento"},
                            {&edtMeioPagamento, "edtMeioPagamento", "Meio Pagamento"},
                            {&edtValor, "edtValor", "Valor"},
                            {&edtCliente, "edtCliente", "Cliente"},
                            {&edtVendedor, "edtVendedor", "Vendedor"},
                            {&edtLoja, "edtLoja", "Loja"}};
    // The first six fields go in grid rows 0 and 1 (label over edit) and the rest in rows 2 and 3;
    // e.g. edtVendedor, n = 7, gets its label at row 2 and its edit at row 3, column 1.
    int n = 0;
    for (const Campo& c : campos) {
        *c.edicao = somenteLeitura(c.nome, pnlDadosCliente);
        const int linha = n < 6 ? 0 : 2;
        const int coluna = n < 6 ? n : n - 6;
        dados->addWidget(new QLabel(c.rotulo, pnlDadosCliente), linha, coluna);
        dados->addWidget(*c.edicao, linha + 1, coluna);
        ++n;
    }
}

// The items to return with their totals, "Incluir" and the note.
void Tf_devolucaoCriar::montarItens() {
    Panel4 = named<QFrame>("Panel4", this);
    DBGrid1 = platform::ui::MontarGrade(Panel4, "DBGrid1", cds_itens);
    // Kept so the destructor can detach and delete it; the cast assumes MontarGrade gave the grid
    // a TableModel.
    modelo_ = static_cast<table::TableModel*>(DBGrid1->model());
    DBGrid1->verticalHeader()->hide();
    DBGrid1->setColumnHidden(cds_itens.fieldIndex("vl_desconto"), true);
    DBGrid1->setColumnHidden(cds_itens.fieldIndex("venda_item_id"), true);
    // Resizes of the viewport reach eventFilter, which refits the columns.
    DBGrid1->viewport()->installEventFilter(this);
    edtTotalDevolucao = somenteLeitura("edtTotalDevolucao", Panel4);
    edtTotalItens = somenteLeitura("edtTotalItens", Panel4);
    btIncluir = named<QPushButton>("btIncluir", "Incluir", Panel4);
    // Not auto-default, so Enter in the dialog does not press it by accident.
    btIncluir->setAutoDefault(false);
    mObs = named<QPlainTextEdit>("mObs", Panel4);
    mObs->setMaximumHeight(70);
    auto* itens = new QVBoxLayout(Panel4);
    itens->addWidget(DBGrid1, 1);
    auto* totais = new QHBoxLayout;
    totais->addWidget(new QLabel("Total Devolução", Panel4));
    totais->addWidget(edtTotalDevolucao);
    totais->addWidget(new QLabel("Total Itens", Panel4));
    totais->addWidget(edtTotalItens);
    totais->addWidget(btIncluir);
    totais->addWidget(new QLabel("Observação", Panel4));
    totais->addWidget(mObs, 1);
    itens->addLayout(totais);
}

// The window's actions: cancel, confirm, find the sale, include and delete an item.
void Tf_devolucaoCriar::ligarAcoes() {
    ac_sair = acao(this, "ac_sair", "Cancelar", Qt::Key_Escape);
    ac_confirmar = acao(this, "ac_confirmar", "Confirmar", Qt::Key_F6);
    ac_busca = acao(this, "ac_busca", "Get Venda", {});
    ac_incluir = acao(this, "ac_incluir", "Incluir", {});
    ac_remover = acao(this, "ac_remover", "Deletar Item", Qt::Key_Delete);
    // Stays off until a sale is loaded in ac_buscaExecute.
    ac_confirmar->setEnabled(false);
    connect(ac_sair, &QAction::triggered, this, [this] { guard([this] { reject(); }); });
    connect(ac_confirmar, &QAction::triggered, this, [this] { guard([this] { ac_confirmarExecute(); }); });
    connect(ac_busca, &QAction::triggered, this, [this] { guard([this] { ac_buscaExecute(); }); });
    connect(ac_incluir, &QAction::triggered, this, [this] { guard([this] { ac_incluirExecute(); }); });
    connect(ac_remover, &QAction::triggered, this, [this] { guard([this] { ac_removerExecute(); }); });
    // The button and the action share one handler.
    connect(btIncluir, &QPushButton::clicked, ac_incluir, &QAction::trigger);
}

// "Cancelar (Esc)" and "Confirmar (F6)", the latter enabled with its action.
QFrame* Tf_devolucaoCriar::montarBotoes() {
    auto* pnlBotao = named<QFrame>("pnlBotao", this);
    btCancelar = named<QPushButton>("btCancelar", "Cancelar (Esc)", pnlBotao);
    btConfirmar = named<QPushButton>("btConfirmar", "Confirmar (F6)", pnlBotao);
    for (QPushButton* b : {btCancelar, btConfirmar})
        b->setAutoDefault(false);
    connect(btCancelar, &QPushButton::clicked, ac_sair, &QAction::trigger);
    connect(btConfirmar, &QPushButton::clicked, ac_confirmar, &QAction::trigger);
    // QAction::changed fires on setEnabled, so the button follows the action's state.
    connect(ac_confirmar, &QAction::changed, this,
            [this] { btConfirmar->setEnabled(ac_confirmar->isEnabled()); });
    btConfirmar->setEnabled(false);
    auto* botoes = new QHBoxLayout(pnlBotao);
    botoes->addStretch(1);
    botoes->addWidget(btCancelar);
    botoes->addWidget(btConfirmar);
    return pnlBotao;
}

Tf_devolucaoCriar::~Tf_devolucaoCriar() {
    // The view lets go of the model before it is deleted, so it never holds a dangling pointer.
    DBGrid1->setModel(nullptr);
    delete modelo_;
}

// For a 1000-pixel viewport the eight listed columns take about 710 pixels and Descrição about
// 260; Descrição never drops below 40.
void Tf_devolucaoCriar::AjustarColunas() {
    // Each column a fixed share of the grid's width; "Descrição" what is left less 30 pixels.
    static constexpr std::pair<const char*, double> kFracoes[] = {
        {"produto_id", 0.09},     {"quantidade", 0.07},    {"n_unidade", 0.05},   {"n_marca", 0.12},
        {"valor_unitario", 0.10}, {"aliq_desconto", 0.07}, {"valor_final", 0.10}, {"sub_total", 0.11}};
    const int largura = DBGrid1->viewport()->width();
    int ocupada = 0;
    for (const auto& [campo, fracao] : kFracoes) {
        const int coluna = cds_itens.fieldIndex(campo);
        // A hidden column is neither sized nor counted in the width used.
        if (DBGrid1->isColumnHidden(coluna)) continue;
        const int w = static_cast<int>(largura * fracao);
        DBGrid1->setColumnWidth(coluna, w);
        ocupada += w;
    }
    DBGrid1->setColumnWidth(cds_itens.fieldIndex("descricao"), std::max(40, largura - ocupada - 30));
}

bool Tf_devolucaoCriar::eventFilter(QObject* watched, QEvent* event) {
    // Returns the base result, so the watched widgets still get every event.
    if (watched == DBGrid1->viewport() && event->type() == QEvent::Resize) AjustarColunas();
    // The protocol's text when the edit is entered: Enter searches only after it changed.
    if (watched == ed_protocolo && event->type() == QEvent::FocusIn)
        TextoAnterior = ed_protocolo->text().toStdString();
    return QDialog::eventFilter(watched, event);
}

void Tf_devolucaoCriar::ac_buscaExecute() {
    const std::string texto = ed_protocolo->text().toStdString();
    // Unchanged text since the last successful search (or since focus-in) does nothing, so a
    // repeated Enter does not reload the sale.
    if (texto == TextoAnterior) return;
    // On failure both the edit and TextoAnterior are cleared, so the same protocol can be typed
    // and tried again.
    if (!devolucao_->BuscarVenda(texto, &startup::TfrmWait::runWhileWaiting)) {
        ed_protocolo->clear();
        TextoAnterior.clear();
        ed_protocolo->setFocus();
        return;
    }
    TextoAnterior = texto;
    // Filled before the item choice so the header is shown, and again after it so the grid and
    // totals show the chosen items.
    Preencher();
    // The title hides once a sale loads, so the dialog handles one sale.
    pnlTitle->hide();
    pnlBanner->show();
    pnlDadosCliente->show();
    Panel4->show();
    ac_confirmar->setEnabled(true);
    Tf_devolucaoSeleciona::SelecionarItens(*devolucao_);
    Preencher();
    DBGrid1->setFocus();
}

void Tf_devolucaoCriar::SpeedButton2Click() {
    startup::TSessao& s = startup::Sessao();
    s.IdSelecionado.clear();
    const std::optional<std::string> venda = Tf_devolucaoLocalizaVenda::Escolher(ed_produtoID->text(), this);
    if (!venda) return;
    ed_protocolo->setText(q(*venda));
    // Cleared so ac_buscaExecute searches even when the finder returns the protocol already
    // searched.
    TextoAnterior.clear();
    ac_buscaExecute();
}

void Tf_devolucaoCriar::ac_incluirExecute() {
    // Loads the sale again by the current protocol before the item choice; its result is not
    // checked.
    devolucao_->BuscarVenda(ed_protocolo->text().toStdString(), &startup::TfrmWait::runWhileWaiting);
    Tf_devolucaoSeleciona::SelecionarItens(*devolucao_);
    Preencher();
}

void Tf_devolucaoCriar::ac_removerExecute() {
    if (cds_itens.recordCount() == 0) return;
    // With no current cell the first row is the one removed.
    const int linha = DBGrid1->currentIndex().isValid() ? DBGrid1->currentIndex().row() : 0;
    const std::string descricao = cds_itens.cell(linha, cds_itens.fieldIndex("descricao")).asString();
    if (!dialogs::service().question(dialogs::Icon::Warning, dialogs::kDefaultTitle,
                                     "Remover Item " + descricao, false))
        return;
    // The grid is refilled only when the removal succeeds.
    if (devolucao_->RemoverItem(cds_itens.cell(linha, cds_itens.fieldIndex("venda_item_id")).asInteger(),
                                &startup::TfrmWait::runWhileWaiting))
        Preencher();
}

void Tf_devolucaoCriar::ac_confirmarExecute() {
    // The note is copied into the return before it is confirmed.
    devolucao_->Obs = mObs->toPlainText().toStdString();
    if (!devolucao_->Confirmar(&startup::TfrmWait::runWhileWaiting)) return;
    // Marks the return done, so a later reject does not ask again.
    confirmado_ = true;
    accept();
}

void Tf_devolucaoCriar::reject() {
    // Asks only while unconfirmed with items chosen; a "no" keeps the dialog open.
    if (!confirmado_ && cds_itens.recordCount() > 0 &&
        !dialogs::service().question(dialogs::Icon::Information, dialogs::kDefaultTitle, "Cancelar Operacao",
                                     false))
        return;
    QDialog::reject();
}

void Tf_devolucaoCriar::Preencher() {
    json::Object& d = devolucao_->Json;
    startup::TSessao& s = startup::Sessao();
    std::string emissao;
    // The sale's emission at the back office's clock, as the return's voucher prints it.
    try {
        emissao = fmt::formatDateTime("dd/mm/yyyy hh:mm", s.ConverterData(d.str("data_emissao")));
    } catch (const std::exception&) {
    }
    edtDataEmissao->setText(q(emissao));
    edtDocumento->setText(q(d.str("documento")));
    edtTipoDocumento->setText(q(d.str("n_modelo_documento")));
    edtPrazo->setText(q(d.str("n_prazo")));
    edtMeioPagamento->setText(q(d.str("n_meio_pagamento")));
    edtValor->setText(q(fmt::formatFloat(s.MascaraTotalizador(true), d.number("total_nota"))));
    edtCliente->setText(q(d.str("n_cliente")));
    edtVendedor->setText(q(d.str("n_vendedor")));
    edtLoja->setText(q(d.str("n_unidade")));
    // "selecionado" holds the value to return, shown as a total; "registro" is shown with the
    // quantity mask.
    json::Object& total = d.obj("total");
    edtTotalDevolucao->setText(q(fmt::formatFloat(s.MascaraTotalizador(true), total.number("selecionado"))));
    edtTotalItens->setText(
        q(fmt::formatFloat(startup::MascaraDecimal(7, "Q", false, false), total.number("registro"))));
    // Controls are off while the table is cleared and rebuilt from the "selecionado" array,
    // skipping entries that are not objects.
    cds_itens.disableControls();
    cds_itens.clear();
    for (json::Value& v : d["selecionado"].asArray()) {
        if (!v.isObject()) continue;
        json::Object& i = v.asObject();
        cds_itens.append();
        cds_itens.field("produto_id").setInteger(i.integer("produto_id"));
        for (const char* texto : {"n_marca", "descricao", "n_unidade"})
            cds_itens.field(texto).setString(i.str(texto));
        for (const char* numero :
             {"quantidade", "valor_unitario", "valor_final", "aliq_desconto", "vl_desconto", "sub_total"})
            cds_itens.field(numero).setFloat(i.number(numero));
        cds_itens.field("venda_item_id").setInteger(i.integer("venda_item_id"));
        cds_itens.post();
    }
    // The first item becomes current and selected; an empty list selects nothing.
    if (cds_itens.recordCount() > 0) cds_itens.first();
    cds_itens.enableControls();
    if (cds_itens.recordCount() > 0) DBGrid1->selectRow(0);
}

}  // namespace pdv::conditional
