/*
 * Keeps the item rows of the current sale for the counter grid and turns the operator's keys into
 * the steps of entering an item. TqBalcaoItens reads the rows with LinhasBalcao and copies one row
 * at a time into buffer_ (Edit or Append). Changes go through setData or Alterar. Post writes the
 * buffer with GravarLinhaBalcao and reads the row back, while Cancel drops it. TgridBalcao and
 * DelegadoBalcao send Enter in the product, quantity, discount and final-value columns along the
 * chain of adding the product, recomputing, moving right and opening a new row. A step that
 * changes a row calls Edit first and Post afterwards, and currentChanged records ColunaAtual,
 * which setData reads.
 */
#include "sale/ui/grade_balcao.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

#include <exception>
#include <optional>

#include "platform/dialogs/dialogs.h"
#include "platform/format/format.h"
#include "platform/text/ascii.h"
#include "platform/text/numbers.h"
#include "platform/ui/named.h"
#include "platform/ui/qt_dialogs.h"
#include "sale/draft/balcao.h"
#include "sale/ui/balcao_cabecalho.h"
#include "sale/ui/f_produtosPesquisa.h"
#include "sale/ui/form_venda.h"
#include "startup/base/rotinas.h"
#include "startup/database/quv_conexao.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "startup/session/untCasasDecimais.h"

namespace pdv::sale {

namespace json = platform::json;
namespace dialogs = platform::dialogs;
using platform::ui::named;
using startup::Sessao;

namespace {

// Entry i is the JSON field of column i, so the order follows the column numbering of
// TqBalcaoItens. Campo reads it with a range check.
const char* const kCampos[TqBalcaoItens::NumColunas] = {
    "produto_id",    "descricao",   "referencia",  "n_marca",      "quantidade", "valor_unitario",
    "aliq_desconto", "valor_final", "vl_produtos", "defaultvalue", "entrega",    "vl_icms_st"};

// Header captions by column. The description column gets an empty caption.
const char* const kTitulos[TqBalcaoItens::NumColunas] = {
    "Codigo",      "",          "Referencia", "Marca",   "Qtde",    "Valor Unitario", "Desc. (%)",
    "Valor Final", "Sub-Total", "Default",    "entrega", "ICMS ST "};

// Gives a trimmed copy, so callers can compare the result with plain text such as "#" or "true".
std::string aparado(const std::string& s) {
    return std::string(platform::text::trimBlanks(s));
}

// The "entrega" flag is stored as text. Only "true" counts, after trimming and lowercasing: " TRUE
// " is checked, while "1" or "yes" is not.
bool marcado(const json::Value& v) {
    return platform::text::toLowerAscii(aparado(v.asString())) == "true";
}

// "Aplicar ST" of the counter header (TpnlBalcaoCabecalho): the ICMS ST column and the net total
// follow it.
QCheckBox* caixaAplicarSt(Tform_venda& j) {
    // Null when the sale window has no header panel. ExibirTotaisBalcao then treats ST as not
    // applied.
    return j.pnlBalcaoCabecalho ? j.pnlBalcaoCabecalho->ckAplicarSt : nullptr;
}

// A row whose description is "#" has no product added yet. Append puts this marker in every new
// row.
bool placeholder(const json::Object& linha) {
    const json::Value* d = linha.find("descricao");
    return d && aparado(d->asString()) == "#";
}

// The cell editors hand Enter, Esc and the up and down arrows to the grid's own keys, after the
// typed text reached the row (Esc drops it).
class DelegadoBalcao : public QStyledItemDelegate {
  public:
    // The grid is the delegate's parent, so the delegate lives as long as the grid.
    explicit DelegadoBalcao(TgridBalcao* grade) : QStyledItemDelegate(grade), grade_(grade) {}

  protected:
    // A ShortcutOverride is accepted so that Esc or Enter in an editor never reaches a window
    // shortcut. The KeyPress that follows does the work: commit the text (except on Esc), close
    // the editor, and then hand the key to the grid.
    bool eventFilter(QObject* objeto, QEvent* evento) override {
        auto* editor = qobject_cast<QWidget*>(objeto);
        if (editor && (evento->type() == QEvent::KeyPress || evento->type() == QEvent::ShortcutOverride)) {
            auto* tecla = static_cast<QKeyEvent*>(evento);
            const int k = tecla->key();
            const bool nossa = k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Escape ||
                               k == Qt::Key_Up || k == Qt::Key_Down;
            // Only bare keys are taken over. Shift+Enter or Ctrl+Up go to the default editor
            // handling.
            if (nossa && tecla->modifiers() == Qt::NoModifier) {
                if (evento->type() == QEvent::ShortcutOverride) {
                    tecla->accept();  // Esc ends the edit, not the window
                    return true;
                }
                if (k != Qt::Key_Escape) emit commitData(editor);
                emit closeEditor(editor, QAbstractItemDelegate::NoHint);
                TgridBalcao* grade = grade_;
                // setData sets ValorRecusado when the typed text was refused, for example "abc" in
                // the quantity. The key then stops here, so Enter does not go on to recompute or
                // move.
                if (k != Qt::Key_Escape && grade->modelo()->ValorRecusado()) return true;
                if (k == Qt::Key_Up || k == Qt::Key_Down) {
                    // The grid recomputes the row and moves, as for an arrow without an editor.
                    QKeyEvent seta(QEvent::KeyPress, k, Qt::NoModifier);
                    // The arrow goes through keyPressEvent like any grid key, so the row is
                    // recomputed before the cursor moves.
                    QCoreApplication::sendEvent(grade, &seta);
                    return true;
                }
                // Enter and Esc go straight to the key handler, which knows the column and the
                // edit state.
                platform::ui::guard([grade, k] { grade->gridBalcaoKeyDown(k, Qt::NoModifier); });
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(objeto, evento);
    }

  private:
    TgridBalcao* grade_;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// The rows

const char* TqBalcaoItens::Campo(int coluna) {
    // An index outside 0..NumColunas-1 yields the empty name, which matches no field, so data()
    // shows such a cell as empty.
    return coluna >= 0 && coluna < NumColunas ? kCampos[coluna] : "";
}

TqBalcaoItens::TqBalcaoItens(QObject* parent) : QAbstractTableModel(parent) {
    setObjectName("qbalcaoitens");
}

// Resets the whole model. A sale id of zero or below gives no rows. The masks are set only for a
// real sale. A column with a mask is shown as a number, and one without a mask is shown as text.
void TqBalcaoItens::Abrir(int64_t vendaId) {
    beginResetModel();
    venda_ = vendaId;
    editando_ = -1;
    modificado_ = false;
    buffer_.clear();
    // Any open edit is forgotten rather than posted: editando_ and buffer_ were cleared just
    // above.
    linhas_ = vendaId > 0 ? LinhasBalcao(vendaId) : std::vector<json::Object>();
    if (vendaId > 0) {
        startup::TSessao& sessao = Sessao();
        mascaras_[ColQuantidade] = startup::MascaraDecimal(7, "Q", false, false);
        mascaras_[ColValorUnitario] = startup::MascaraDecimal(7, "U", false, false);
        mascaras_[ColDesconto] = sessao.MascaraPercentual(false);
        mascaras_[ColValorFinal] = startup::MascaraDecimal(7, "U", false, false);
        mascaras_[ColSubTotal] = sessao.MascaraTotalizador(true);
        mascaras_[ColIcmsSt] = startup::MascaraDecimal(2, "T", false, false);
    }
    endResetModel();
}

// A row that has never been stored has no hibrido_id in its buffer. Only such a row is dropped by
// Cancel.
bool TqBalcaoItens::Inserindo() const {
    return editando_ >= 0 && !buffer_.contains("hibrido_id");
}

const json::Object& TqBalcaoItens::Registro(int linha) const {
    // The row being edited is read from the buffer, so the grid shows typed values that are not
    // yet stored. at() throws for a row outside linhas_.
    return linha == editando_ ? buffer_ : linhas_.at(static_cast<std::size_t>(linha));
}

void TqBalcaoItens::linhaMudou(int linha) {
    emit dataChanged(index(linha, 0), index(linha, NumColunas - 1));
}

void TqBalcaoItens::Edit(int linha) {
    // Edit does nothing for a row out of range or for the row already open. Opening another row
    // posts the open one first. A failed Post leaves no row open, so callers check LinhaEditada
    // afterwards.
    if (linha < 0 || linha >= rowCount()) return;
    if (editando_ == linha) return;
    if (editando_ >= 0 && !Post()) return;
    editando_ = linha;
    modificado_ = false;
    // The buffer is a copy, and linhas_ keeps the stored version until Post replaces it. That copy
    // is what lets Cancel restore the row.
    buffer_ = linhas_[static_cast<std::size_t>(linha)];
}

int TqBalcaoItens::Append() {
    // A changed row is saved before the new one opens. An untouched row is cancelled, so an
    // untouched new placeholder disappears.
    if (editando_ >= 0) {
        if (modificado_)
            Post();
        else
            Cancel();
    }
    const int linha = rowCount();
    beginInsertRows({}, linha, linha);
    // linhas_ gets an empty slot. Until Post, the visible content of the new row lives only in
    // buffer_.
    linhas_.emplace_back();
    editando_ = linha;
    modificado_ = false;
    buffer_ = json::Object{{"hibrido_venda_id", venda_}, {"descricao", "#"}, {"status", "rascunho"}};
    // The delivery flag of a new row comes from the callback set by MontarPainelBalcao, and is
    // false when the callback is not set.
    buffer_.set("entrega", entregaNovaLinha ? entregaNovaLinha() : false);
    endInsertRows();
    return linha;
}

bool TqBalcaoItens::Post() {
    if (editando_ < 0) return true;
    const int linha = editando_;
    const std::size_t i = static_cast<std::size_t>(linha);
    // PrepararGravacaoBalcao works on the buffer before it is written.
    PrepararGravacaoBalcao(buffer_);
    bool gravou = true;
    try {
        GravarLinhaBalcao(buffer_, linhas_[i], venda_);
    } catch (const dialogs::SilentAbort&) {
        gravou = false;  // refused, and said so: the row stays as it was stored
    } catch (const std::exception& e) {
        gravou = false;
        startup::GravarLog(std::string("Gravar item balcão: ") + e.what());
        dialogs::error(std::string("Não foi possível gravar o item: ") + e.what());
    }
    // The edit ends whether or not the write succeeded. The row is then refreshed from the store,
    // so a failed change is not kept on screen.
    editando_ = -1;
    modificado_ = false;
    // The row as the table holds it now (normalised), or gone when it never reached it.
    const json::Value* chave = buffer_.find("hibrido_id");
    // With no hibrido_id in the buffer, or when LinhaBalcao finds nothing, the row leaves the
    // model. For example, a new row whose first write failed disappears.
    json::Object gravada = chave ? LinhaBalcao(chave->asInteger()) : json::Object();
    buffer_.clear();
    if (gravada.empty()) {
        beginRemoveRows({}, linha, linha);
        linhas_.erase(linhas_.begin() + linha);
        endRemoveRows();
    } else {
        linhas_[i] = std::move(gravada);
        linhaMudou(linha);
    }
    // Runs after every Post that had a row open, including a failed one. MontarPainelBalcao uses
    // it to refresh the totals.
    if (depoisDeGravar) depoisDeGravar();
    return gravou;
}

void TqBalcaoItens::Cancel() {
    if (editando_ < 0) return;
    const int linha = editando_;
    // Read before editando_ is cleared, since Inserindo depends on it.
    const bool nova = Inserindo();
    editando_ = -1;
    modificado_ = false;
    buffer_.clear();
    if (nova) {
        beginRemoveRows({}, linha, linha);
        linhas_.erase(linhas_.begin() + linha);
        endRemoveRows();
    } else {
        // Only a repaint is needed here, because linhas_ still holds the stored row.
        linhaMudou(linha);
    }
}

void TqBalcaoItens::Alterar(const std::function<void(json::Object&)>& alteracao) {
    // Alterar is a no-op when no row is open, which is why callers open the row with Edit first.
    if (editando_ < 0) return;
    alteracao(buffer_);
    modificado_ = true;
    linhaMudou(editando_);
}

bool TqBalcaoItens::ProdutoEditavel(int linha) const {
    if (linha < 0 || linha >= rowCount()) return false;
    const json::Object& r = Registro(linha);
    const json::Value* produto = r.find("produto_id");
    // The product cell is editable when there is no product_id, when it is below 1, or when the
    // row is still a placeholder. For example, produto_id 42 described as "Tinta" is locked, while
    // 42 described as "#" is open.
    return !(produto && produto->asInteger() >= 1 && !placeholder(r));
}

int TqBalcaoItens::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(linhas_.size());
}

int TqBalcaoItens::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : NumColunas;
}

QVariant TqBalcaoItens::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const json::Object& r = Registro(index.row());
    const int c = index.column();
    const json::Value* v = r.find(Campo(c));
    // The delivery column answers only the check state, so it shows a check box and no text.
    if (c == ColEntrega) {
        if (role == Qt::CheckStateRole) return v && marcado(*v) ? Qt::Checked : Qt::Unchecked;
        return {};
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::TextAlignmentRole) return {};
    const bool numerica = !mascaras_[c].empty();
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(
            Qt::Alignment((numerica || c == ColProduto ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    if (!v || v->isNull()) return QString();
    if (numerica) {
        const double n = v->asNumber();
        // The editor gets the plain number with up to seven decimals, while the display uses the
        // column mask from Abrir.
        const std::string texto = role == Qt::EditRole ? platform::format::formatFloat("0.#######", n)
                                                       : platform::format::formatFloat(mascaras_[c], n);
        return QString::fromStdString(texto);
    }
    return QString::fromStdString(v->asString());
}

QVariant TqBalcaoItens::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < NumColunas)
        return QString::fromUtf8(kTitulos[section]);
    return QAbstractTableModel::headerData(section, orientation, role);
}

// The editable cells are the product cell (when ProdutoEditavel allows it), reference, quantity,
// discount and final value.
Qt::ItemFlags TqBalcaoItens::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    switch (index.column()) {
        case ColProduto:
            if (ProdutoEditavel(index.row())) f |= Qt::ItemIsEditable;
            break;
        case ColReferencia:
        case ColQuantidade:
        case ColDesconto:
        case ColValorFinal:
            f |= Qt::ItemIsEditable;
            break;
        default:
            break;  // entrega is toggled by a click or the space bar, never typed
    }
    return f;
}

bool TqBalcaoItens::setData(const QModelIndex& index, const QVariant& value, int role) {
    // Cleared on every call, so the delegate's check after a commit reflects only this edit.
    recusado_ = false;
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable)) return false;
    const int c = index.column();
    const std::string texto = aparado(value.toString().toStdString());
    json::Value novo;
    if (c == ColReferencia) {
        novo = texto;
    } else if (c == ColProduto) {
        // Empty text leaves novo null, which clears the product code.
        if (!texto.empty()) {
            // Only a whole number passes. "12a" is refused.
            const std::optional<int64_t> codigo = platform::text::parseWhole(texto);
            if (!codigo) {
                recusado_ = true;
                dialogs::error("Produto Invalido");
                return false;
            }
            novo = *codigo;
        }
    } else {
        // Typed amounts read the pt-BR way and the plain way; anything else is refused, and so is
        // a final value below zero, which is no price.
        const std::optional<platform::format::Centesimos4> lido =
            platform::format::valorDigitado(texto, platform::format::Vazio::Recusado);
        if (!lido || (c == ColValorFinal && *lido < 0)) {
            recusado_ = true;
            dialogs::error("Valor Invalido");
            return false;
        }
        // The value is stored as the number converted back from the fixed-point reading.
        novo = platform::format::deFixo(*lido);
    }
    // Validation comes first, so a refused value never opens or posts a row. Edit may post another
    // open row, and when that fails the value is dropped.
    Edit(index.row());
    if (editando_ != index.row()) return false;
    buffer_.set(Campo(c), std::move(novo));
    // The discount or final-value rule runs only when the cursor column recorded by currentChanged
    // is that same field.
    if (c == ColDesconto && ColunaAtual == "aliq_desconto") AlterarDescontoBalcao(buffer_);
    if (c == ColValorFinal && ColunaAtual == "valor_final") AlterarValorFinalBalcao(buffer_);
    modificado_ = true;
    linhaMudou(index.row());
    return true;
}

// ---------------------------------------------------------------------------------------------
// The grid and its keys

TgridBalcao::TgridBalcao(Tform_venda& janela, TqBalcaoItens* modelo, QWidget* parent)
    : QTableView(parent), janela_(janela), modelo_(modelo) {
    setObjectName("gridBalcao");
    setModel(modelo);
    // This delegate is what routes the editor's Enter, Esc and arrows back into gridBalcaoKeyDown.
    setItemDelegate(new DelegadoBalcao(this));
    // Typing on a cell starts an edit, so a code can be typed straight into the product column.
    setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked |
                    QAbstractItemView::EditKeyPressed);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSortingEnabled(false);
    setWordWrap(false);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(30);
    horizontalHeader()->setSectionResizeMode(TqBalcaoItens::ColDescricao, QHeaderView::Stretch);
    // Never shown. The ICMS ST column is shown by ExibirTotaisBalcao when ST is applied.
    setColumnHidden(TqBalcaoItens::ColDefault, true);
    setColumnHidden(TqBalcaoItens::ColIcmsSt, true);
    // A click on the delivery cell toggles it. Other columns ignore clicks in gridBalcaoCellClick.
    connect(this, &QTableView::clicked, this,
            [this](const QModelIndex& i) { platform::ui::guard([this, i] { gridBalcaoCellClick(i); }); });
}

void TgridBalcao::selecionarColuna(int coluna) {
    // Without a current cell, the last row is used. With no rows at all, nothing is selected.
    const int linha = currentIndex().isValid() ? currentIndex().row() : modelo_->rowCount() - 1;
    if (linha < 0) return;
    setCurrentIndex(modelo_->index(linha, coluna));
}

void TgridBalcao::Focar() {
    setFocus();
    if (modelo_->rowCount() > 0) setCurrentIndex(modelo_->index(modelo_->rowCount() - 1, 0));
}

int64_t TgridBalcao::tabelaEscolhida() const {
    // The table combo stores each table id as item data. Having no item data gives -1.
    const QVariant tabela = janela_.cb_tabela->currentData();
    return tabela.isValid() ? tabela.toLongLong() : -1;
}

void TgridBalcao::NovaLinhaBalcao() {
    const int linha = modelo_->Append();
    setCurrentIndex(modelo_->index(linha, TqBalcaoItens::ColProduto));
}

void TgridBalcao::RecalcularItemBalcao() {
    // The typed values are stored first and the row is reopened, so the recompute works on the row
    // as the store normalised it. The recompute is then stored again. A failed Post or a failed
    // reopen stops the chain.
    if (!modelo_->Editando()) return;
    const int linha = modelo_->LinhaEditada();
    if (!modelo_->Post()) return;
    modelo_->Edit(linha);
    if (!modelo_->Editando()) return;
    modelo_->Alterar([](json::Object& r) { sale::RecalcularItemBalcao(r); });
    modelo_->Post();
}

void TgridBalcao::ConfirmarQuantidadeBalcao() {
    RecalcularItemBalcao();
    selecionarColuna(TqBalcaoItens::ColDesconto);
}

void TgridBalcao::ConfirmarDescontoBalcao() {
    // The discount typed into the open row is stored first. The discount is then applied to the
    // reopened row, and the recalculation posts it.
    if (modelo_->Editando()) {
        const int linha = modelo_->LinhaEditada();
        if (modelo_->Post()) {
            modelo_->Edit(linha);
            modelo_->Alterar([](json::Object& r) { AplicarDescontoBalcao(r); });
        }
    }
    RecalcularItemBalcao();
    selecionarColuna(TqBalcaoItens::ColValorFinal);
}

void TgridBalcao::ConfirmarValorFinalBalcao() {
    RecalcularItemBalcao();
    // Enter on the final value ends the item and opens the next row on its product cell.
    NovaLinhaBalcao();
}

void TgridBalcao::lancar(const std::string& codigo, bool selecionado, int64_t linhaId,
                         const std::string& grade) {
    const int linha = currentIndex().row();
    // The row count before the add. A kit is detected by the count growing while the typed row
    // stays a placeholder.
    const std::size_t antes = LinhasBalcao(modelo_->Venda()).size();
    try {
        janela_.LancarItem(codigo, selecionado, tabelaEscolhida(), linhaId, grade);
    } catch (...) {
        // The add said what went wrong; the product is typed again.
        const std::exception_ptr erro = std::current_exception();
        selecionarColuna(TqBalcaoItens::ColProduto);
        modelo_->Edit(currentIndex().row());
        platform::ui::guard([erro] { std::rethrow_exception(erro); });
        return;
    }
    // A kit comes in as rows of its own: the row it was typed in would stay without a product
    // and a price, and goes.
    json::Object digitada = LinhaBalcao(linhaId);
    // For example, 3 rows before a two-item kit gives 5 rows with the typed row still "#". That
    // row is deleted and the sale is read again.
    if (!digitada.empty() && placeholder(digitada) && LinhasBalcao(modelo_->Venda()).size() > antes) {
        ExcluirLinhaBalcao(linhaId);
        janela_.CarregarVendaAtual();
        selecionarColuna(TqBalcaoItens::ColQuantidade);
        return;
    }
    // The sale was read again: the row is where it was.
    if (linha >= 0 && linha < modelo_->rowCount())
        setCurrentIndex(modelo_->index(linha, TqBalcaoItens::ColQuantidade));
    else
        selecionarColuna(TqBalcaoItens::ColQuantidade);
}

void TgridBalcao::LancarProdutoBalcao() {
    // With no row open, Enter goes to the quantity of the current row, or opens a new row when
    // there are none.
    if (!modelo_->Editando()) {
        if (modelo_->rowCount() > 0)
            selecionarColuna(TqBalcaoItens::ColQuantidade);
        else
            NovaLinhaBalcao();
        return;
    }
    // The row is saved first, so it exists in venda_itens with its key.
    const int linha = modelo_->LinhaEditada();
    if (!modelo_->Post()) return;
    // Post may have removed the row, for example when it was never stored, so the index is checked
    // before it is reopened.
    if (linha >= modelo_->rowCount()) return;
    modelo_->Edit(linha);
    const json::Object& r = modelo_->Registro(linha);
    const int64_t linhaId = r["hibrido_id"].asInteger();
    const json::Value* produto = r.find("produto_id");
    // The product code is read as text and parsed. Anything that is not a whole number counts as
    // 0, which opens the product search.
    const int64_t codigo = produto ? platform::text::parseWhole(produto->asString()).value_or(0) : 0;
    if (codigo != 0) {
        lancar(std::to_string(codigo), false, linhaId);
        return;
    }

    startup::TSessao& sessao = Sessao();
    // The session's selection fields are cleared before the search, so nothing left from an
    // earlier search is taken as the choice.
    sessao.IdSelecionado.clear();
    sessao.GradeSelecionada.clear();
    const int64_t tabela = tabelaEscolhida();
    const std::optional<VarianteEscolhida> escolha =
        Tf_produtosPesquisa::Escolher(tabela > 0 ? tabela : 0, &janela_);
    // When the search is closed or the choice is empty, the row is cancelled: a new row disappears
    // and a stored row goes back to what it was.
    if (!escolha || aparado(escolha->produtoId).empty()) {
        modelo_->Cancel();
        selecionarColuna(TqBalcaoItens::ColProduto);
        return;
    }
    const std::string escolhido = aparado(escolha->produtoId);
    const int64_t grade = platform::text::parseWhole(aparado(escolha->gradeId)).value_or(0);
    modelo_->Alterar([&](json::Object& registro) {
        registro.set("produto_id", platform::text::parseWhole(escolhido).value_or(0));
        // A grade id is written only when the choice has a positive one.
        if (grade > 0) registro.set("grade_id", grade);
    });
    // The chosen product is stored before it is added, so the row the add works on already carries
    // it.
    if (!modelo_->Post()) return;
    modelo_->Edit(linha);
    setCurrentIndex(modelo_->index(linha, TqBalcaoItens::ColProduto));
    lancar(escolhido, true, linhaId, escolha->gradeId);
}

// Returns true when the key was used, and false lets QTableView handle it. Enter picks the step
// from the current column, and any column outside the product, quantity, discount and final value
// opens a new row.
bool TgridBalcao::gridBalcaoKeyDown(int tecla, Qt::KeyboardModifiers) {
    if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter) {
        const QModelIndex atual = currentIndex();
        if (!atual.isValid()) {
            NovaLinhaBalcao();
        } else {
            switch (atual.column()) {
                case TqBalcaoItens::ColQuantidade:
                    ConfirmarQuantidadeBalcao();
                    break;
                case TqBalcaoItens::ColDesconto:
                    ConfirmarDescontoBalcao();
                    break;
                case TqBalcaoItens::ColValorFinal:
                    ConfirmarValorFinalBalcao();
                    break;
                case TqBalcaoItens::ColProduto: {
                    const int linha = atual.row();
                    if (!modelo_->ProdutoEditavel(linha)) {
                        // When the product is locked, Enter stores the open row, or moves to the
                        // quantity when nothing is open.
                        if (modelo_->Editando())
                            modelo_->Post();
                        else
                            selecionarColuna(TqBalcaoItens::ColQuantidade);
                    } else if (modelo_->Registro(linha)["valor_unitario"].asNumber() != 0) {
                        selecionarColuna(TqBalcaoItens::ColQuantidade);
                    } else {
                        modelo_->Edit(linha);
                        LancarProdutoBalcao();
                        // A product that was not added leaves the placeholder saved as it is.
                        const QModelIndex depois = currentIndex();
                        if (modelo_->Editando() && depois.isValid() &&
                            aparado(modelo_->Registro(depois.row())["descricao"].asString()) == "#")
                            modelo_->Post();
                    }
                    break;
                }
                default:
                    NovaLinhaBalcao();
                    break;
            }
        }
        // Focus comes back to the grid, since the dialogs and the search may have taken it.
        setFocus();
        return true;
    }
    switch (tecla) {
        case Qt::Key_Left:
        case Qt::Key_Up:
        case Qt::Key_Right:
        case Qt::Key_Down:
            // An untouched placeholder is not saved by an arrow: leaving it drops it.
            if (modelo_->Editando() && currentIndex().column() != TqBalcaoItens::ColProduto &&
                !(modelo_->Inserindo() && !modelo_->Modificado()))
                RecalcularItemBalcao();
            return false;  // the grid moves on
        case Qt::Key_Delete:
            // With or without Ctrl: one question and one deletion of the stored row.
            if (!modelo_->Editando() && modelo_->rowCount() > 0 && currentIndex().isValid()) {
                const int64_t id = modelo_->Registro(currentIndex().row())["hibrido_id"].asInteger();
                if (dialogs::service().question(dialogs::Icon::Information, dialogs::kDefaultTitle,
                                                "Deletar Este Registro?", true)) {
                    if (id > 0) ExcluirLinhaBalcao(id);
                    janela_.CarregarVendaAtual();
                }
            }
            return true;
        case Qt::Key_Escape:
            // With no row open, Esc is left to the grid and the window.
            if (!modelo_->Editando()) return false;
            modelo_->Cancel();
            return true;
        case Qt::Key_Space:
            // The space bar toggles the delivery cell like a click, and is left alone in any other
            // column.
            if (currentIndex().column() != TqBalcaoItens::ColEntrega) return false;
            gridBalcaoCellClick(currentIndex());
            return true;
        default:
            return false;
    }
}

void TgridBalcao::gridBalcaoCellClick(const QModelIndex& indice) {
    if (!indice.isValid() || indice.column() != TqBalcaoItens::ColEntrega) return;
    // The toggle is stored at once. When the row cannot be opened (a failed Post of another row),
    // nothing changes.
    modelo_->Edit(indice.row());
    if (modelo_->LinhaEditada() != indice.row()) return;
    modelo_->Alterar([](json::Object& r) { r.set("entrega", marcado(r["entrega"]) ? "false" : "true"); });
    modelo_->Post();
}

void TgridBalcao::keyPressEvent(QKeyEvent* evento) {
    bool usada = false;
    const int k = evento->key();
    const Qt::KeyboardModifiers m = evento->modifiers();
    // Whatever goes wrong inside the key handler is run through guard, so the event is still
    // answered.
    platform::ui::guard([&] { usada = gridBalcaoKeyDown(k, m); });
    if (usada) {
        evento->accept();
        return;
    }
    // A key the handler did not use, an arrow after its recompute for example, gets the table's
    // own behaviour.
    QTableView::keyPressEvent(evento);
}

bool TgridBalcao::event(QEvent* evento) {
    // Esc cancels a row being changed before it closes the window.
    if (evento->type() == QEvent::ShortcutOverride) {
        auto* tecla = static_cast<QKeyEvent*>(evento);
        // Esc is claimed only while a row is open, so keyPressEvent can cancel that row. Otherwise
        // Esc is left to the window.
        if (tecla->key() == Qt::Key_Escape && modelo_->Editando()) {
            tecla->accept();
            return true;
        }
    }
    return QTableView::event(evento);
}

void TgridBalcao::currentChanged(const QModelIndex& atual, const QModelIndex& anterior) {
    QTableView::currentChanged(atual, anterior);
    // Recorded before anything else, since setData uses it to choose the discount or final-value
    // rule.
    modelo_->ColunaAtual = atual.isValid() ? TqBalcaoItens::Campo(atual.column()) : "";
    if (!anterior.isValid() || !atual.isValid() || atual.row() == anterior.row()) return;
    // Only leaving the row that is open counts. Moving within a row, or into an empty grid,
    // changes nothing.
    if (modelo_->LinhaEditada() != anterior.row()) return;
    // Leaving a placeholder drops it; leaving a changed row saves it.
    platform::ui::guard([this, anterior] {
        if (aparado(modelo_->Registro(anterior.row())["descricao"].asString()) == "#")
            modelo_->Cancel();
        else
            modelo_->Post();
    });
}

// ---------------------------------------------------------------------------------------------
// The counter panel of the sale window

void MontarPainelBalcao(Tform_venda& j) {
    // The panel's layout must already be a vertical box, because the cast does not check it.
    auto* painel = static_cast<QVBoxLayout*>(j.pnlBalcao->layout());

    auto* topo = new QHBoxLayout;
    j.cb_tabela = named<QComboBox>("cb_tabela", j.pnlBalcao);
    topo->addWidget(new QLabel("Tabela", j.pnlBalcao));
    topo->addWidget(j.cb_tabela);
    topo->addWidget(named<QLabel>("lblEntrega", "Entrega", j.pnlBalcao));
    // cb_entrega is placed here but is not created here, so it must exist before this runs.
    topo->addWidget(j.cb_entrega);
    topo->addStretch(1);
    painel->addLayout(topo);

    j.qbalcaoitens = new TqBalcaoItens(&j);
    // The first entry of the delivery combo means "deliver", so a new row is marked for delivery
    // when that entry is chosen.
    j.qbalcaoitens->entregaNovaLinha = [&j] { return j.cb_entrega->currentIndex() == 0; };
    // The model is a child of the window and the callbacks capture the window by reference, so
    // they never outlive it.
    j.qbalcaoitens->depoisDeGravar = [&j] { j.AtualizarTotais(); };
    j.gridBalcao = new TgridBalcao(j, j.qbalcaoitens, j.pnlBalcao);
    painel->addWidget(j.gridBalcao, 1);

    auto* totais = new QHBoxLayout;
    // Adds a caption and a bold value label, named so it can be found by name, followed by a
    // 16-pixel gap.
    auto total = [&j, totais](const char* nome, const char* legenda) {
        totais->addWidget(new QLabel(legenda, j.pnlBalcao));
        auto* l = named<QLabel>(nome, j.pnlBalcao);
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
        totais->addWidget(l);
        totais->addSpacing(16);
        return l;
    };
    j.lBalcaoTotalBruto = total("lBalcaoTotalBruto", "Total Bruto");
    j.lBalcaoTotalICMSST = total("lBalcaoTotalICMSST", "ICMS ST");
    j.lBalcaoTotalDesconto = total("lBalcaoTotalDesconto", "Desconto");
    j.lBalcaoTotalLiquido = total("lBalcaoTotalLiquido", "Total Líquido");
    totais->addStretch(1);
    painel->addLayout(totais);
}

void CarregarVendaAtualBalcao(Tform_venda& j) {
    startup::TSessao& sessao = Sessao();
    const int64_t venda = j.VendaAtual();
    const bool entrega = sessao.LerGerarControleEntrega();
    // The delivery combo, its caption and the delivery column appear only when the session
    // generates delivery control.
    j.cb_entrega->setVisible(entrega);
    if (auto* rotulo = j.pnlBalcao->findChild<QLabel*>("lblEntrega")) rotulo->setVisible(entrega);
    j.gridBalcao->setColumnHidden(TqBalcaoItens::ColEntrega, !entrega);
    // Abrir reloads the rows and drops any open edit. The cursor then goes to the last row.
    j.qbalcaoitens->Abrir(venda);
    if (j.qbalcaoitens->rowCount() > 0)
        j.gridBalcao->setCurrentIndex(j.qbalcaoitens->index(j.qbalcaoitens->rowCount() - 1, 0));
    // With no sale there is no table to show and no totals to refresh.
    if (venda <= 0) return;

    {
        // The signals are blocked so that choosing the sale's stored table does not run the
        // handler meant for a change made by the operator. A table not in the combo gives index
        // -1, which leaves the combo with no choice.
        const QSignalBlocker bloqueio(j.cb_tabela);
        j.cb_tabela->setCurrentIndex(
            j.cb_tabela->findData(QVariant::fromValue<qlonglong>(j.Venda.integer("tabela_id"))));
    }
    // The header ("Aplicar ST" among it) is filled by now: the totals follow it.
    j.AtualizarTotais();
}

void ExibirTotaisBalcao(Tform_venda& j) {
    const TotaisVenda& t = j.Totais;
    const std::string mascara = Sessao().MascaraTotalizador(true);
    auto mostrar = [&mascara](QLabel* l, int64_t valor) {
        // The totals are integers that dinheiro converts before the session's totals mask formats
        // them.
        l->setText(QString::fromStdString(platform::format::formatFloat(mascara, dinheiro(valor))));
    };
    mostrar(j.lBalcaoTotalBruto, t.TotalBruto);
    mostrar(j.lBalcaoTotalDesconto, t.DescontoItens);
    mostrar(j.lBalcaoTotalICMSST, t.TotalIcmsSt);
    const QCheckBox* aplicarSt = caixaAplicarSt(j);
    const bool st = aplicarSt && aplicarSt->isChecked();
    // What is paid (with what a pre-sale's closing added to its rows), and the ICMS ST when applied.
    mostrar(j.lBalcaoTotalLiquido, t.totalPagar() + (st ? t.TotalIcmsSt : 0));
    j.gridBalcao->setColumnHidden(TqBalcaoItens::ColIcmsSt, !st);
    // The price table changes only while the sale has no item.
    j.cb_tabela->setEnabled(Sessao().UpdateTableSell() && j.qbalcaoitens->rowCount() == 0);
}

}  // namespace pdv::sale
