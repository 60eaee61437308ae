/*
 * Builds the item-history dialog and drives its search. The constructor defines qHitorico's
 * columns from kCampos, binds F4 and Esc, lays out the filter row over the grid and sets the start
 * date 90 days back. The first showEvent fills the product field from ProdutoId, shows its
 * description, sets the number formats and, after the first paint, runs the search. Searches
 * started by F4 or the button run inside espera_, and Esc closes only while espera_ is idle.
 * Button1Click hands the customer, product, description text and date to CarregarHistoricoItem,
 * then returns the grid to its first row.
 */
#include "sale/ui/uf_historicoItem.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <tuple>

#include "platform/format/shop_clock.h"
#include "platform/table/campos_lista.h"
#include "platform/text/ascii.h"
#include "platform/ui/date_edit.h"
#include "platform/ui/grade_lista.h"
#include "platform/ui/named.h"
#include "platform/ui/qt_dialogs.h"
#include "platform/ui/window_action.h"
#include "printing/ui/menu_reimpressao.h"
#include "sale/consulta/consulta_produto.h"
#include "startup/base/screen_cursor.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "startup/session/untCasasDecimais.h"
#include "startup/ui/base/OrdenarGrade.h"
#include "startup/ui/base/frmWait.h"
#include "startup/ui/base/rotinas_ui.h"

namespace pdv::sale {

namespace table = platform::table;
using platform::table::CampoLista;
using platform::table::FormatoColuna;
using platform::ui::named;
using startup::Sessao;

namespace {

// Each entry gives the field name, its type and the column title, with an optional width and
// display format. The same array defines qHitorico's fields, builds the grid and applies the
// formats in showEvent, so these stay in one order.
const CampoLista kCampos[] = {
    {"id", table::FieldType::Integer, "id"},
    {"data_emissao", table::FieldType::DateTime, "Emissão", 0, FormatoColuna::DataHora},
    {"documento", table::FieldType::String, "Documento"},
    {"descricao", table::FieldType::String, "Descrição", 280},
    {"n_vendedor", table::FieldType::String, "Vendedor", 180},
    {"quantidade", table::FieldType::Float, "Qtde"},
    {"valor_final", table::FieldType::Float, "Unitario"},
    {"vl_produtos", table::FieldType::Currency, "SubTotal", 0, FormatoColuna::Dinheiro},
    {"n_unidade", table::FieldType::String, "Loja", 150},
    {"produto_id", table::FieldType::Integer},
};

}  // namespace

Tf_historicoItem::Tf_historicoItem(QWidget* parent) : QDialog(parent) {
    setObjectName("f_historicoItem");
    setWindowTitle("Varnel Sistemas  :: Historico Item");
    resize(1100, 560);

    platform::table::DefinirColunas(qHitorico, kCampos);

    // F4 does not call Button1Click directly; it runs it inside espera_.executar, as the button
    // does through this action.
    acBuscar = platform::ui::windowAction(this, "acBuscar", "Buscar (F4)", Qt::Key_F4,
                                          [this] { espera_.executar([this] { Button1Click(); }); });
    // While espera_ is busy with a back office call, Esc does nothing, so the window cannot close
    // under a running search.
    ac_fechar = platform::ui::windowAction(this, "ac_fechar", "Fechar", Qt::Key_Escape, [this] {
        if (!espera_.ocupada()) reject();
    });

    Button1 = named<QPushButton>("Button1", "Buscar (F4)", this);
    Button1->setAutoDefault(false);
    // The click only triggers acBuscar, so a click and F4 take the same path through espera_.
    connect(Button1, &QPushButton::clicked, acBuscar, &QAction::trigger);
    edtData = platform::ui::namedDateEdit("edtData", this);
    edtProdutoID = named<QLineEdit>("edtProdutoID", this);
    edtProdutoID->setMaximumWidth(120);
    lDescricao = named<QLabel>("lDescricao", this);
    edtDescricaoContenha = named<QLineEdit>("edtDescricaoContenha", this);
    // Each keystroke in the product field rechecks whether the description filter may be used. The
    // description label is refreshed only when editing finishes.
    connect(edtProdutoID, &QLineEdit::textChanged, this, [this] { edtProdutoIDChange(); });
    connect(edtProdutoID, &QLineEdit::editingFinished, this,
            [this] { platform::ui::guard([this] { edtProdutoIDExit(); }); });

    DBGrid1 = platform::ui::MontarGradeLista(this, "DBGrid1", qHitorico, kCampos);
    startup::connectGridSorting(DBGrid1);
    // The reprint menu takes the sale from the current row's "id" field and runs its work through
    // espera_.
    std::tie(PopupMenu1, MenuItem1) = printing::MontarMenuReimpressao(
        DBGrid1, qHitorico, "id", espera_, [this](const std::function<void()>& t) { espera_.executar(t); });

    auto* filtros = new QHBoxLayout;
    // Adds one column to the filter row, with a label over its field. setBuddy lets the label's &
    // shortcut focus that field.
    const auto campo = [&](const char* titulo, QWidget* w) {
        auto* c = new QVBoxLayout;
        auto* r = new QLabel(titulo, this);
        r->setBuddy(w);
        c->addWidget(r);
        c->addWidget(w);
        filtros->addLayout(c);
    };
    campo("&A Partir", edtData);
    campo("&Produto ID", edtProdutoID);
    // The description label takes the free space (stretch 1), bottom-aligned with the fields.
    filtros->addWidget(lDescricao, 1, Qt::AlignBottom);
    campo("&Contenha", edtDescricaoContenha);
    filtros->addWidget(Button1, 0, Qt::AlignBottom);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filtros);
    layout->addWidget(DBGrid1, 1);

    // On creation: 90 days back.
    edtData->setDate(platform::format::shopToday().addDays(-90));
}

Tf_historicoItem::~Tf_historicoItem() {
    platform::ui::soltarModelos(this);
}

// Modal window on the stack. ClienteId and ProdutoId are set before exec so the first showEvent
// sees them, and the call returns when the window closes.
void Tf_historicoItem::Executar(const std::string& clienteId, const std::string& produtoId, QWidget* parent) {
    Tf_historicoItem janela(parent);
    janela.ClienteId = clienteId;
    janela.ProdutoId = produtoId;
    janela.exec();
}

void Tf_historicoItem::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only the first showing fills the fields and searches. A later showing keeps what the
    // operator typed.
    if (!espera_.primeiraExibicao()) return;
    platform::ui::guard([this] {
        edtProdutoID->setText(QString::fromStdString(ProdutoId));
        // Called directly because setText emits textChanged but not editingFinished. The product's
        // description therefore appears at once.
        edtProdutoIDExit();
        // With a product, setText has already cleared this through edtProdutoIDChange. This clear
        // also covers an empty ProdutoId.
        edtDescricaoContenha->clear();
        startup::TSessao& s = Sessao();
        qHitorico.setFieldDisplayFormat(qHitorico.fieldIndex("quantidade"),
                                        startup::MascaraDecimal(7, "Q", false, false));
        qHitorico.setFieldDisplayFormat(qHitorico.fieldIndex("valor_final"),
                                        startup::MascaraDecimal(7, "U", false, false));
        startup::aplicarFormatos(DBGrid1, qHitorico, kCampos, s.MascaraTotalizador(true));
    });
    // The first search waits until the window has painted, so the window is visible while the back
    // office answers.
    espera_.depoisDePintar([this] { Button1Click(); });
}

// Looks up the trimmed id locally. An empty id leaves the label blank; an unknown one shows
// "Produto não localizado!".
void Tf_historicoItem::edtProdutoIDExit() {
    lDescricao->clear();
    const std::string id(platform::text::trimBlanks(edtProdutoID->text().toStdString()));
    if (id.empty()) return;
    const std::optional<std::string> descricao = DescricaoProdutoLocal(id);
    lDescricao->setText(QString::fromStdString(descricao ? *descricao : "Produto não localizado!"));
}

// A product id and a description text exclude each other. Typing an id clears and disables the
// description filter; emptying the id enables it again.
void Tf_historicoItem::edtProdutoIDChange() {
    const bool semProduto = edtProdutoID->text().isEmpty();
    if (!semProduto) edtDescricaoContenha->clear();
    edtDescricaoContenha->setEnabled(semProduto);
}

void Tf_historicoItem::Button1Click() {
    startup::BusyCursor ampulheta;
    // AoFim's destructor runs however Button1Click leaves, an exception from CarregarHistoricoItem
    // included, so the column's visibility always follows the product field.
    struct AoFim {
        Tf_historicoItem* j;
        // Whatever happened: the description column only without a product (with one it is the
        // same on every row).
        ~AoFim() {
            j->DBGrid1->setColumnHidden(j->qHitorico.fieldIndex("descricao"),
                                        !j->edtProdutoID->text().isEmpty());
        }
    } aoFim{this};
    // The product text is passed as typed, untrimmed. ClienteId comes from Executar.
    CarregarHistoricoItem(qHitorico, ClienteId, edtProdutoID->text().toStdString(),
                          edtDescricaoContenha->text().toStdString(), edtData->date(), espera_);
    platform::ui::irParaPrimeira(DBGrid1);
}

// Reprints the sale whose id is on the grid's current row, through espera_.
void Tf_historicoItem::MenuItem1Click() {
    printing::ReimprimirLinhaAtual(DBGrid1, qHitorico, "id", espera_);
}

}  // namespace pdv::sale
