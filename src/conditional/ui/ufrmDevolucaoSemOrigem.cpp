/*
 * A return without an origin sale, kept in qItens until it is saved. Entering a product code looks
 * it up (BuscarProduto) and fills Produto. "Inserir" (Button1Click) checks Produto and the typed
 * value, appends the item through InserirItemSemOrigem, then clears the entry and recomputes the
 * total. "Gravar" builds the body from qItens, the two people, the session's user and company and
 * the current time, saves it and prints the voucher. Produto and the session's
 * IdSelecionado/GradeSelecionada hold the pending pick between these steps; entering the code edit
 * resets them.
 */
#include "conditional/ui/ufrmDevolucaoSemOrigem.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QVBoxLayout>

#include "conditional/controller_devolucao.h"
#include "conditional/devolucao_sem_origem.h"
#include "platform/dialogs/dialogs.h"
#include "platform/format/format.h"
#include "platform/table/table_model.h"
#include "platform/text/ascii.h"
#include "platform/ui/enter_key.h"
#include "platform/ui/grade_lista.h"
#include "platform/ui/named.h"
#include "platform/ui/qt_dialogs.h"
#include "platform/ui/tab_order.h"
#include "platform/ui/window_action.h"
#include "sale/ui/f_produtosPesquisa.h"
#include "sale/ui/frame_cliente_localiza.h"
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

// Converts a standard string, read as UTF-8, to the string the Qt widgets take.
QString q(const std::string& texto) {
    return QString::fromStdString(texto);
}

}  // namespace

TfrmDevolucaoSemOrigem::TfrmDevolucaoSemOrigem(QWidget* parent) : QDialog(parent) {
    setObjectName("frmDevolucaoSemOrigem");
    setWindowTitle("Varnel Sistemas  :: Devolução");
    resize(900, 560);
    startup::TSessao& s = startup::Sessao();
    // The fields must exist before the display formats below and every later fieldIndex call can
    // find them.
    DefinirCamposSemOrigem(qItens);
    qItens.setFieldDisplayFormat(qItens.fieldIndex("quantidade"),
                                 startup::MascaraDecimal(7, "Q", false, false));
    qItens.setFieldDisplayFormat(qItens.fieldIndex("valor_unitario"),
                                 startup::MascaraDecimal(7, "U", true, true));
    qItens.setFieldDisplayFormat(qItens.fieldIndex("sub_total"), s.MascaraTotalizador(true));
    // The destructor detaches this model from the grid and deletes it itself.
    modelo_ = platform::ui::ModeloLista(qItens, this);

    frameCliente = new sale::TframePessoaGet(this);
    frameCliente->setObjectName("frameCliente");
    frameCliente->Label1->setText("Cliente");
    frameVendedor = new sale::TframePessoaGet(this);
    frameVendedor->setObjectName("frameVendedor");
    frameVendedor->Label1->setText("Vendedor");
    frameVendedor->Vendedor = true;
    edtTotal = named<QLineEdit>("edtTotal", this);
    edtTotal->setReadOnly(true);
    edtTotal->setFocusPolicy(Qt::NoFocus);
    ed_ProdutoID = named<QLineEdit>("ed_ProdutoID", this);
    ed_ProdutoDescricao = named<QLineEdit>("ed_ProdutoDescricao", this);
    ed_ProdutoDescricao->setReadOnly(true);
    ed_ProdutoDescricao->setFocusPolicy(Qt::NoFocus);
    edtValor = named<QLineEdit>("edtValor", this);
    Button1 = named<QPushButton>("Button1", "Inserir", this);
    // Enter in the product's code looks it up and ends there: the dialog never presses "Inserir"
    // for it, so the value can be typed first.
    Button1->setAutoDefault(false);
    connect(Button1, &QPushButton::clicked, this, [this] { guard([this] { Button1Click(); }); });
    connect(ed_ProdutoID, &QLineEdit::returnPressed, this,
            [this] { guard([this] { ed_ProdutoIDReturn(); }); });
    // Focus-in on the code edit resets the pending product, and focus-in on the value edit turns
    // its text into a plain number; both happen in eventFilter.
    ed_ProdutoID->installEventFilter(this);
    edtValor->installEventFilter(this);
    // The people are looked up each time their edit is left, an empty one through the search;
    // nobody valid keeps the focus there.
    for (sale::TframePessoaGet* f : {frameCliente, frameVendedor})
        f->LocalizarAoSair();

    RxDBGrid1 = named<QTableView>("RxDBGrid1", this);
    RxDBGrid1->setModel(modelo_);
    RxDBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    RxDBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    RxDBGrid1->verticalHeader()->hide();
    RxDBGrid1->setFocusPolicy(Qt::NoFocus);
    // Only the view hides these columns; they remain fields of qItens.
    for (const char* oculto : {"valor_final", "aliq_desconto", "vl_desconto", "valor_custof", "valor_custo",
                               "total_custof", "total_custo", "grade_id", "descricao_adicional"})
        RxDBGrid1->setColumnHidden(qItens.fieldIndex(oculto), true);
    RxDBGrid1->setColumnWidth(qItens.fieldIndex("descricao"), 300);
    // Only the visual position of the description changes, to second. The logical indexes that
    // fieldIndex returns, used for hiding and widths, stay the same.
    RxDBGrid1->horizontalHeader()->moveSection(qItens.fieldIndex("descricao"), 1);

    ac_gravar = platform::ui::windowAction(this, "ac_gravar", "Gravar", Qt::Key_F6,
                                           [this] { guard([this] { ac_gravarExecute(); }); });
    // Esc goes through the overridden reject, so it asks before discarding unsaved items.
    ac_fechar = platform::ui::windowAction(this, "ac_fechar", "fechar", Qt::Key_Escape,
                                           [this] { guard([this] { reject(); }); });
    btGravar = named<QPushButton>("btGravar", "Gravar (F6)", this);
    btFechar = named<QPushButton>("btFechar", "Fechar (Esc)", this);
    // Neither button is a default, so Enter in an edit presses neither of them.
    for (QPushButton* b : {btGravar, btFechar})
        b->setAutoDefault(false);
    // Each button only triggers its action, so the button and the shortcut run the same code.
    connect(btGravar, &QPushButton::clicked, ac_gravar, &QAction::trigger);
    connect(btFechar, &QPushButton::clicked, ac_fechar, &QAction::trigger);

    auto* topo = new QGridLayout;
    topo->addWidget(frameCliente, 0, 0);
    topo->addWidget(frameVendedor, 0, 1);
    topo->addWidget(new QLabel("Total Devolução", this), 0, 2);
    topo->addWidget(edtTotal, 0, 3);
    auto* entrada = new QHBoxLayout;
    entrada->addWidget(new QLabel("Produto", this));
    entrada->addWidget(ed_ProdutoID);
    entrada->addWidget(new QLabel("Descrição", this));
    entrada->addWidget(ed_ProdutoDescricao, 1);
    entrada->addWidget(new QLabel("Valor", this));
    entrada->addWidget(edtValor);
    entrada->addWidget(Button1);
    auto* rodape = new QHBoxLayout;
    rodape->addStretch(1);
    rodape->addWidget(btFechar);
    rodape->addWidget(btGravar);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(topo);
    layout->addLayout(entrada);
    layout->addWidget(RxDBGrid1, 1);
    layout->addLayout(rodape);
    platform::ui::ordemTab({frameCliente->EditID, frameVendedor->EditID, ed_ProdutoID, edtValor, Button1});
}

TfrmDevolucaoSemOrigem::~TfrmDevolucaoSemOrigem() {
    // The view must let go of the model before it is deleted, or it would keep a dangling pointer.
    RxDBGrid1->setModel(nullptr);
    delete modelo_;
}

void TfrmDevolucaoSemOrigem::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    CalcularTotais();
    // Every showing resets the value to "0,00" and puts the focus on the customer.
    edtValor->setText("0,00");
    frameCliente->EditID->setFocus();
}

bool TfrmDevolucaoSemOrigem::eventFilter(QObject* watched, QEvent* event) {
    // Entering the code edit forgets the pending product and the last pick. A code typed over it
    // is then looked up without an old variant, and "Inserir" refuses until a lookup succeeds.
    if (watched == ed_ProdutoID && event->type() == QEvent::FocusIn) {
        startup::TSessao& s = startup::Sessao();
        s.IdSelecionado.clear();
        s.GradeSelecionada.clear();
        Produto = json::Object();
    } else if (watched == edtValor && event->type() == QEvent::FocusIn) {
        // The plain number it holds, ready to be typed over; a text that is no amount stays as
        // typed, to be refused when the item is inserted.
        if (const std::optional<fmt::Centesimos4> v = fmt::valorDigitado(edtValor->text().toStdString()))
            edtValor->setText(q(fmt::formatFloat("0.#######", fmt::deFixo(*v))));
        edtValor->selectAll();
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmDevolucaoSemOrigem::ed_ProdutoIDReturn() {
    startup::TSessao& s = startup::Sessao();
    const std::string texto(platform::text::trimBlanks(ed_ProdutoID->text().toStdString()));
    // An empty code opens the product search with price table 0. The picked code is left selected
    // in the edit and Produto stays empty, so a second Enter is needed to look it up before
    // "Inserir" accepts it.
    if (texto.empty()) {
        s.IdSelecionado.clear();
        s.GradeSelecionada.clear();
        const std::optional<sale::VarianteEscolhida> escolha = sale::Tf_produtosPesquisa::Escolher(0, this);
        if (!escolha) return;
        ed_ProdutoID->setText(q(escolha->produtoId));
        ed_ProdutoDescricao->clear();
        edtValor->setText(q(fmt::formatFloat(s.MascaraTotalizador(false), 0)));
        ed_ProdutoID->setFocus();
        ed_ProdutoID->selectAll();
        return;
    }
    // The text of the last pick (the picker fields hold it until the edit is entered again or an
    // item is inserted) is looked up with the variant picked with it; any other text with none.
    BuscarProduto(texto, texto == s.IdSelecionado ? s.GradeSelecionada : "");
}

void TfrmDevolucaoSemOrigem::BuscarProduto(const std::string& codigo, const std::string& grade) {
    // Produto is cleared first, so a failed lookup leaves no product pending and "Inserir"
    // refuses.
    Produto = json::Object();
    std::optional<json::Object> achado = BuscarProdutoDevolucao(codigo, grade);
    if (!achado) return;
    Produto = std::move(*achado);
    ed_ProdutoDescricao->setText(q(Produto.str("descricao")));
    edtValor->setText(
        q(fmt::formatFloat(startup::Sessao().MascaraTotalizador(false), Produto.number("valor_unitario"))));
    // Moving the focus to the value runs the focus-in filter, which turns the formatted price into
    // a plain number and selects it.
    edtValor->setFocus();
}

void TfrmDevolucaoSemOrigem::Button1Click() {
    // A product counts as missing when its id is null or reads as 0.
    if (Produto["produto_id"].isNull() || Produto.integer("produto_id") == 0) {
        dialogs::error("Nenhum Produto Informado");
        ed_ProdutoID->setFocus();
        ed_ProdutoID->selectAll();
        return;
    }
    const std::string texto = edtValor->text().toStdString();
    const std::optional<fmt::Centesimos4> valor = fmt::valorDigitado(texto);
    // A value that reads but is zero or negative gets "não informado"; a text that does not read
    // gets the invalid message with the text itself.
    if (!valor || *valor <= 0) {
        dialogs::error(valor ? "Valor Unitario Não informado" : "Valor Unitario Invalido: " + texto);
        edtValor->setFocus();
        edtValor->selectAll();
        return;
    }
    // An item that would take the return's total beyond money is refused, and nothing appended.
    if (!InserirItemSemOrigem(qItens, Produto, fmt::deFixo(*valor))) {
        dialogs::error("Valor Invalido");
        edtValor->setFocus();
        edtValor->selectAll();
        return;
    }
    // After an insert the entry, the pending product and the last pick are all reset, so the next
    // code starts from nothing.
    ed_ProdutoID->clear();
    ed_ProdutoDescricao->clear();
    edtValor->clear();
    Produto = json::Object();
    startup::TSessao& s = startup::Sessao();
    s.IdSelecionado.clear();
    s.GradeSelecionada.clear();
    CalcularTotais();
    ed_ProdutoID->setFocus();
}

void TfrmDevolucaoSemOrigem::CalcularTotais() {
    // Only the return total (devolucao) of the computed totals is shown.
    const TotaisSemOrigem t = CalcularTotaisSemOrigem(qItens);
    edtTotal->setText(q(fmt::formatMoney(startup::Sessao().MascaraTotalizador(true), t.devolucao)));
}

void TfrmDevolucaoSemOrigem::ac_gravarExecute() {
    startup::TSessao& s = startup::Sessao();
    const json::Object corpo =
        CorpoDevolucaoSemOrigem(qItens, frameCliente->ObterId(), frameVendedor->ObterId(), s.UsuarioId,
                                s.EmpresaId(), startup::AgoraIso());
    int64_t id = 0;
    // A refusal was said; the window keeps its items so the operator can correct and save again.
    if (!GravarDevolucaoSemOrigem(corpo, id, &startup::TfrmWait::runWhileWaiting)) return;
    // From here on, reject no longer asks before closing.
    gravado_ = true;
    TDevolucao devolucao;
    devolucao.Id = id;
    // The return exists on the back office now: a voucher that cannot be printed is reprinted
    // from the return list.
    try {
        devolucao.Imprimir(true, &startup::TfrmWait::runWhileWaiting);
    } catch (const std::exception&) {
        // A failed print is only reported, because the return is already saved; the window then
        // closes.
        dialogs::information("Não foi possivel gerar o relatorio");
    }
    accept();
}

void TfrmDevolucaoSemOrigem::reject() {
    // Asks only for unsaved windows that hold items. Answering no keeps the window and its items
    // open.
    if (!gravado_ && qItens.recordCount() > 0 &&
        !dialogs::service().question(dialogs::Icon::Information, dialogs::kDefaultTitle, "Cancelar Operacao",
                                     false))
        return;
    QDialog::reject();
}

}  // namespace pdv::conditional
