/*
 * Shows one product's sales history in a modal dialog, with a start-date filter, a grid over the
 * table qItens and a grid menu that prints a listed sale again. The constructor builds qItens'
 * columns and the grid from kCampos, and routes the Buscar action and Esc through the wait helper
 * espera_. Executar fills ProdutoId, GradeId, Descricao and Saldo before exec. On the first show,
 * the title label is set and a search runs once the window has painted. Each search fills qItens
 * through HistoricoVendasProduto, from the start date and for the session's company, then moves to
 * the first row.
 */
#include "sale/ui/view_produtos.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <tuple>

#include "platform/dialogs/dialogs.h"
#include "platform/format/shop_clock.h"
#include "platform/table/campos_lista.h"
#include "platform/text/numbers.h"
#include "platform/ui/date_edit.h"
#include "platform/ui/grade_lista.h"
#include "platform/ui/named.h"
#include "platform/ui/qt_dialogs.h"
#include "platform/ui/window_action.h"
#include "printing/sessao_servicos.h"
#include "printing/ui/menu_reimpressao.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "startup/session/untCasasDecimais.h"
#include "startup/ui/base/frmWait.h"
#include "startup/ui/base/rotinas_ui.h"

namespace pdv::sale {

namespace table = platform::table;
using platform::table::CampoLista;
using platform::table::FormatoColuna;
using platform::ui::named;
using startup::Sessao;

namespace {

// The one column list given to DefinirColunas, MontarGradeLista and aplicarFormatos, so the
// table's fields and the grid's columns come from the same entries in this order.
const CampoLista kCampos[] = {
    {"venda_id", table::FieldType::Integer, "Venda ID"},
    {"data_emissao", table::FieldType::DateTime, "Data", 0, FormatoColuna::DataHora},
    {"n_cliente", table::FieldType::String, "Cliente", 260},
    {"documento", table::FieldType::Integer, "Documento"},
    {"n_vendedor", table::FieldType::String, "Vendedor", 200},
    {"quantidade", table::FieldType::Float, "Qtde"},
    {"valor_final", table::FieldType::Float, "Valor", 0, FormatoColuna::Dinheiro},
    {"n_unidade", table::FieldType::String, "Unidade", 160},
};

}  // namespace

TfrmViewProdutos::TfrmViewProdutos(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName("frmViewProdutos");
    setWindowTitle("Varnel Sistemas  :: Historico Produtos");
    resize(1000, 560);

    platform::table::DefinirColunas(qItens, kCampos);
    // Only the date and the value columns get a format in kCampos; the quantity gets its decimal
    // mask here, on the table field.
    qItens.setFieldDisplayFormat(qItens.fieldIndex("quantidade"),
                                 startup::MascaraDecimal(7, "Q", false, false));

    acFiltro = named<QAction>("acFiltro", "&Buscar", this);
    // Buscar runs inside espera_.executar, as the first search at show does through
    // depoisDePintar.
    connect(acFiltro, &QAction::triggered, this, [this] { espera_.executar([this] { acFiltroExecute(); }); });
    ac_fechar = platform::ui::windowAction(this, "ac_fechar", "Fechar", Qt::Key_Escape, [this] {
        // Esc closes only while espera_ has no back office call under way, so the dialog cannot be
        // left in the middle of a search.
        if (!espera_.ocupada()) reject();
    });

    edtDataInicial = platform::ui::namedDateEdit("edtDataInicial", this);
    btFiltro = named<QPushButton>("btFiltro", this);
    // With autoDefault off, Enter in the date edit does not press this button.
    btFiltro->setAutoDefault(false);
    connect(btFiltro, &QPushButton::clicked, acFiltro, &QAction::trigger);
    btFiltro->setText(acFiltro->text());
    lblDescricaoProduto = named<QLabel>("lblDescricaoProduto", this);
    QFont negrito = lblDescricaoProduto->font();
    negrito.setBold(true);
    negrito.setPointSize(negrito.pointSize() + 3);
    lblDescricaoProduto->setFont(negrito);

    gridItens = platform::ui::MontarGradeLista(this, "gridItens", qItens, kCampos);
    // MontarMenuReimpressao returns the menu and its item together; the lambda lets the menu run
    // its task through espera_.
    std::tie(PopupMenu1, MenuItem1) =
        printing::MontarMenuReimpressao(gridItens, qItens, "venda_id", espera_,
                                        [this](const std::function<void()>& t) { espera_.executar(t); });

    auto* filtros = new QHBoxLayout;
    auto* rotulo = new QLabel("&Data Inicial", this);
    rotulo->setBuddy(edtDataInicial);
    filtros->addWidget(rotulo);
    filtros->addWidget(edtDataInicial);
    filtros->addWidget(btFiltro);
    filtros->addSpacing(20);
    filtros->addWidget(lblDescricaoProduto, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filtros);
    layout->addWidget(gridItens, 1);

    // On creation: 90 days back; the masks.
    edtDataInicial->setDate(platform::format::shopToday().addDays(-90));
    startup::aplicarFormatos(gridItens, qItens, kCampos);
}

TfrmViewProdutos::~TfrmViewProdutos() {
    platform::ui::soltarModelos(this);
}

void TfrmViewProdutos::Executar(const std::string& produtoId, const std::string& gradeId,
                                const std::string& descricao, double saldo, QWidget* parent) {
    // The dialog lives on the stack, so it is destroyed as soon as exec returns.
    TfrmViewProdutos janela(parent);
    janela.ProdutoId = produtoId;
    janela.GradeId = gradeId;
    janela.Descricao = descricao;
    janela.Saldo = saldo;
    janela.exec();
}

void TfrmViewProdutos::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only the first show sets the title and searches; later shows return here.
    if (!espera_.primeiraExibicao()) return;
    lblDescricaoProduto->setText(QString::fromStdString(ProdutoId + " - " + Descricao));
    espera_.depoisDePintar([this] { acFiltroExecute(); });
}

void TfrmViewProdutos::acFiltroExecute() {
    // ProdutoId "123" searches product 123; an empty, non-numeric, zero or negative id shows the
    // error and searches nothing.
    const std::optional<int64_t> produto = platform::text::parseWhole(ProdutoId);
    if (!produto || *produto <= 0) {
        platform::dialogs::error("Nenhum Produto Informado para busca");
        return;
    }
    printing::HistoricoVendasProduto(*produto, qItens, GradeId, edtDataInicial->date(), Sessao().EmpresaId(),
                                     espera_);
    platform::ui::irParaPrimeira(gridItens);
    // Focus goes to the grid so the arrow keys move through the results at once.
    gridItens->setFocus();
}

// Prints again the sale whose venda_id is on the grid's current row.
void TfrmViewProdutos::MenuItem1Click() {
    printing::ReimprimirLinhaAtual(gridItens, qItens, "venda_id", espera_);
}

}  // namespace pdv::sale
