/*
 * Lets the operator pick what of a sale comes back. Carregar fills cds_selecao from the open
 * return's "disponivel" items and cds_devolvidos, shown read-only on a second tab, from its
 * "devolvidos". conferirLinha keeps each row's tick and amount in step as either is edited.
 * ac_confirmarExecute checks the ticked rows and adds them to the TDevolucao given to Carregar.
 * SelecionarItens runs this sequence modally; Carregar must come before exec, since Confirmar acts
 * on the Devolucao pointer it sets, and without it Confirmar only closes.
 */
#include "conditional/ui/view_devolucao_selecao.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>

#include "conditional/controller_devolucao.h"
#include "platform/dialogs/dialogs.h"
#include "platform/format/format.h"
#include "platform/table/table_model.h"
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

namespace fmt = platform::format;
namespace json = platform::json;
namespace table = platform::table;
using platform::ui::guard;
using platform::ui::named;
using T = table::FieldType;

// Shows model m in a named grid with alternating row colours and no row header. The view does not
// take ownership of m, so the destructor deletes the models itself.
QTableView* grade(const char* nome, QWidget* pai, table::TableModel* m) {
    auto* g = named<QTableView>(nome, pai);
    g->setModel(m);
    g->setAlternatingRowColors(true);
    g->verticalHeader()->hide();
    return g;
}

}  // namespace

Tf_devolucaoSeleciona::Tf_devolucaoSeleciona(QWidget* parent) : QDialog(parent) {
    setObjectName("f_devolucaoSeleciona");
    setWindowTitle("Varnel Sistemas  :: Devolução");
    resize(900, 460);
    // Quantities in both tables share one mask, and unit prices share another.
    const std::string qtde = startup::MascaraDecimal(7, "Q", false, false);
    const std::string unit = startup::MascaraDecimal(7, "U", true, true);

    // The tick column has an empty title.
    cds_selecao.addField("check", T::Boolean, "");
    cds_selecao.addField("produto_id", T::Integer, "Cod. Produto");
    cds_selecao.addField("devolver", T::Float, "Devolver", qtde);
    cds_selecao.addField("quantidade", T::Float, "Qtde", qtde);
    cds_selecao.addField("n_unidade", T::String, "UN");
    cds_selecao.addField("descricao", T::String, "Descrição");
    cds_selecao.addField("valor_unitario", T::Float, "Preço Unit.", unit);
    cds_selecao.addField("venda_item_id", T::Integer);
    // The operator ticks a row or types how much of it comes back; what the sale holds is not edited.
    for (int c = 0; c < cds_selecao.fieldCount(); ++c) {
        const std::string& nome = cds_selecao.fieldDef(c).name;
        cds_selecao.setFieldReadOnly(c, nome != "check" && nome != "devolver");
    }

    cds_devolvidos.addField("data_devolucao", T::String, "Data Devolução");
    cds_devolvidos.addField("produto_id", T::Integer, "Cod. Produto");
    cds_devolvidos.addField("quantidade", T::Float, "Qtde", qtde);
    cds_devolvidos.addField("n_unidade", T::String, "UN");
    cds_devolvidos.addField("descricao", T::String, "Descrição");
    cds_devolvidos.addField("valor_unitario", T::Float, "Preço Unit.", unit);
    cds_devolvidos.addField("devolucao_id", T::Integer, "N. Devolução");

    // Only the selection model is editable, and then only in the two columns left writable above.
    mSelecao_ = platform::ui::ModeloLista(cds_selecao, this);
    mSelecao_->setEditable(true);
    mDevolvidos_ = platform::ui::ModeloLista(cds_devolvidos, this);
    PageControl1 = named<QTabWidget>("PageControl1", this);
    DBGrid1 = grade("DBGrid1", this, mSelecao_);
    DBGrid1->setColumnHidden(cds_selecao.fieldIndex("venda_item_id"), true);
    DBGrid1->setColumnWidth(cds_selecao.fieldIndex("descricao"), 320);
    // Resizes of the viewport drive AjustarColunas through eventFilter.
    DBGrid1->viewport()->installEventFilter(this);
    // With AnyKeyPressed, typing on a Devolver cell starts editing it at once.
    DBGrid1->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                             QAbstractItemView::AnyKeyPressed);
    gridDevolvidos = grade("gridDevolvidos", this, mDevolvidos_);
    // The returned items are only for reading.
    gridDevolvidos->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridDevolvidos->setColumnWidth(cds_devolvidos.fieldIndex("descricao"), 320);
    PageControl1->addTab(DBGrid1, "Seleção");
    PageControl1->addTab(gridDevolvidos, "Devolvidos");
    // Every edit in the selection model reaches conferirLinha with its top-left cell. The
    // ajustando_ flag ignores any dataChanged that conferirLinha's own writes raise.
    connect(mSelecao_, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& de, const QModelIndex&) {
                guard([&] { conferirLinha(de.row(), de.column()); });
            });

    // F6 confirms, and Escape rejects the window without sending anything.
    ac_confirmar = platform::ui::windowAction(this, "ac_confirmar", "Confirmar", Qt::Key_F6,
                                              [this] { guard([this] { ac_confirmarExecute(); }); });
    ac_sair = platform::ui::windowAction(this, "ac_sair", "Sair", Qt::Key_Escape, [this] { reject(); });
    btConfirmar = named<QPushButton>("btConfirmar", "Confirmar (F6)", this);
    btConfirmar->setAutoDefault(false);
    connect(btConfirmar, &QPushButton::clicked, ac_confirmar, &QAction::trigger);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1, 1);
    auto* rodape = new QHBoxLayout;
    rodape->addStretch(1);
    rodape->addWidget(btConfirmar);
    layout->addLayout(rodape);
    platform::ui::keepEnterKey(DBGrid1);
}

Tf_devolucaoSeleciona::~Tf_devolucaoSeleciona() {
    // Both grids let go of their models before the models are deleted.
    DBGrid1->setModel(nullptr);
    gridDevolvidos->setModel(nullptr);
    delete mSelecao_;
    delete mDevolvidos_;
}

void Tf_devolucaoSeleciona::Carregar(TDevolucao& devolucao) {
    // The pointer is kept for Confirmar, so devolucao must outlive the window.
    Devolucao = &devolucao;
    json::Object& aberta = devolucao.Json;
    cds_selecao.clear();
    // Each available item starts unticked with 0 to return, and its unit price is the item's
    // valor_final. Entries that are not objects are skipped.
    for (json::Value& v : aberta["disponivel"].asArray()) {
        if (!v.isObject()) continue;
        json::Object& i = v.asObject();
        cds_selecao.append();
        cds_selecao.field("check").setBoolean(false);
        cds_selecao.field("descricao").setString(i.str("descricao"));
        cds_selecao.field("devolver").setFloat(0);
        cds_selecao.field("n_unidade").setString(i.str("medida_descricao"));
        cds_selecao.field("produto_id").setInteger(i.integer("produto_id"));
        cds_selecao.field("venda_item_id").setInteger(i.integer("venda_item_id"));
        cds_selecao.field("quantidade").setFloat(i.number("quantidade"));
        cds_selecao.field("valor_unitario").setFloat(i.number("valor_final"));
        cds_selecao.post();
    }
    if (cds_selecao.recordCount() > 0) cds_selecao.first();
    cds_devolvidos.clear();
    startup::TSessao& s = startup::Sessao();
    for (json::Value& v : aberta["devolvidos"].asArray()) {
        if (!v.isObject()) continue;
        json::Object& i = v.asObject();
        cds_devolvidos.append();
        cds_devolvidos.field("devolucao_id").setInteger(i.integer("devolucao_id"));
        std::string data;
        // Returned at the back office's clock, as the return's voucher prints it.
        try {
            data = fmt::formatDateTime(s.FormatoDataHora(), s.ConverterData(i.str("data_emissao")));
        } catch (const std::exception&) {
        }
        cds_devolvidos.field("data_devolucao").setString(data);
        cds_devolvidos.field("produto_id").setInteger(i.integer("produto_id"));
        cds_devolvidos.field("n_unidade").setString(i.str("n_unidade"));
        cds_devolvidos.field("quantidade").setFloat(i.number("quantidade"));
        cds_devolvidos.field("valor_unitario").setFloat(i.number("valor_unitario"));
        cds_devolvidos.field("descricao").setString(i.str("descricao"));
        cds_devolvidos.post();
    }
    if (cds_devolvidos.recordCount() > 0) cds_devolvidos.first();
}

void Tf_devolucaoSeleciona::AjustarColunas() {
    // "Descrição" takes the grid's width less the other columns and 30 pixels.
    const int descricao = cds_selecao.fieldIndex("descricao");
    // For example, a 900-pixel viewport with 500 pixels of other visible columns leaves 900 - 500
    // - 30 = 370 for Descrição. The width never goes below 40.
    int outras = 0;
    for (int c = 0; c < cds_selecao.fieldCount(); ++c)
        if (c != descricao && !DBGrid1->isColumnHidden(c)) outras += DBGrid1->columnWidth(c);
    DBGrid1->setColumnWidth(descricao, std::max(40, DBGrid1->viewport()->width() - outras - 30));
}

bool Tf_devolucaoSeleciona::eventFilter(QObject* watched, QEvent* event) {
    if (watched == DBGrid1->viewport() && event->type() == QEvent::Resize) AjustarColunas();
    // The event is still passed on, so the viewport handles its own resize.
    return QDialog::eventFilter(watched, event);
}

void Tf_devolucaoSeleciona::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Each show opens on the selection tab, with the cursor on the first row's Devolver cell,
    // ready for an amount.
    PageControl1->setCurrentIndex(0);
    DBGrid1->setFocus();
    if (cds_selecao.recordCount() > 0)
        DBGrid1->setCurrentIndex(mSelecao_->index(0, cds_selecao.fieldIndex("devolver")));
}

void Tf_devolucaoSeleciona::conferirLinha(int linha, int coluna) {
    // The flag skips the method's own writes, and rows out of range are ignored. Fim clears
    // ajustando_ on any exit, including an exception.
    if (ajustando_ || linha < 0 || linha >= cds_selecao.recordCount()) return;
    ajustando_ = true;
    struct Fim {
        bool& b;
        ~Fim() { b = false; }
    } fim{ajustando_};
    const int cCheck = cds_selecao.fieldIndex("check");
    const int cDevolver = cds_selecao.fieldIndex("devolver");
    // For example, with a quantity of 3 and Devolver at 0, ticking sets 3. Devolver at 1.5 stays
    // 1.5 when ticked, and unticking sets 0.
    if (coluna == cCheck) {
        // Ticking takes the whole quantity when none was typed; unticking returns nothing.
        const bool marcado = cds_selecao.cell(linha, cCheck).asBoolean();
        if (!marcado)
            cds_selecao.cell(linha, cDevolver).setFloat(0);
        else if (cds_selecao.cell(linha, cDevolver).asFloat() == 0)
            cds_selecao.cell(linha, cDevolver)
                .setFloat(cds_selecao.cell(linha, cds_selecao.fieldIndex("quantidade")).asFloat());
    } else if (coluna == cDevolver) {
        // An amount of 0 or below unticks the row; anything above 0 ticks it.
        cds_selecao.cell(linha, cCheck).setBoolean(cds_selecao.cell(linha, cDevolver).asFloat() > 0);
    }
}

void Tf_devolucaoSeleciona::ac_confirmarExecute() {
    json::Array itens;
    // Only ticked rows are sent, each with its sale item id and its Devolver amount.
    for (int r = 0; r < cds_selecao.recordCount(); ++r) {
        if (!cds_selecao.cell(r, cds_selecao.fieldIndex("check")).asBoolean()) continue;
        itens.add(json::Object{
            {"venda_item_id", cds_selecao.cell(r, cds_selecao.fieldIndex("venda_item_id")).asInteger()},
            {"quantidade", cds_selecao.cell(r, cds_selecao.fieldIndex("devolver")).asFloat()}});
    }
    // With nothing ticked, or with no Carregar before exec, the window just closes and sends
    // nothing.
    if (!itens.empty() && Devolucao) {
        json::Object corpo;
        corpo.put("itens", std::move(itens));
        // Quantities the sale cannot give back are refused before anything is sent; the window
        // stays so they can be corrected.
        if (const std::string erro = Devolucao->ConferirItens(corpo); !erro.empty()) {
            platform::dialogs::error(erro);
            return;
        }
        // AdicionarItens takes the body and runs through the wait window; the window closes after
        // it.
        Devolucao->AdicionarItens(std::move(corpo), &startup::TfrmWait::runWhileWaiting);
    }
    accept();
}

void Tf_devolucaoSeleciona::SelecionarItens(TDevolucao& devolucao) {
    // The window is built without a parent, is modal, and lives only for this call.
    Tf_devolucaoSeleciona janela;
    janela.Carregar(devolucao);
    janela.exec();
}

}  // namespace pdv::conditional
