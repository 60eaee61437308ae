/*
 * Lists the sales the back office reports as pending payment in a grid with a tick column, and
 * settles the ticked ones together. CarregarPendentes fills qry and the grid. Each row's tick cell
 * records that row's index in qry, so LinhaLista can find a row's sale after the grid is sorted.
 * SomaSelecionada and ac_liquidarExecute read the ticked rows through that index. All back office
 * calls share espera_, and while it is busy both a new settlement and closing the window are
 * ignored.
 */
#include "sale/ui/f_pendente.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <vector>

#include "platform/dialogs/dialogs.h"
#include "platform/ui/grid_tools.h"
#include "platform/ui/named.h"
#include "platform/ui/qt_dialogs.h"
#include "sale/prevenda/fecha_prevenda.h"
#include "sale/prevenda/pedido.h"
#include "sale/prevenda/pendentes.h"
#include "sale/ui/lista_retaguarda.h"
#include "startup/base/rotinas.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "startup/ui/base/frmWait.h"

namespace pdv::sale {

namespace json = platform::json;
namespace dialogs = platform::dialogs;
using platform::ui::guard;
using platform::ui::named;

namespace {

// The columns in grid order, so kColunas[c].campo is the field shown in column c; column 0 holds
// only the tick and has no title.
constexpr ColunaLista kColunas[] = {{"baixar", "", 50},
                                    {"venda_id", "Venda", 80},
                                    {"modelo", "Modelo", 50},
                                    {"documento", "Documento", 80},
                                    {"data_emissao", "Data Emissão", 150},
                                    {"n_cliente", "Cliente", 220},
                                    {"n_vendedor", "Vendedor", 150},
                                    {"valor", "Valor", 120},
                                    {"n_pdv", "PDV", 120}};

// A cell that sorts by its key (Qt::UserRole): numbers as numbers, moments in time order, text
// ignoring case. The tick cell's key is the row's place in the back office's list.
class CelulaOrdenavel : public QTableWidgetItem {
  public:
    using QTableWidgetItem::QTableWidgetItem;
    // Compares the keys set by chave, not the shown text. For example, valor 9 sorts before 10.5
    // as numbers, whereas the texts "10,50" and "9,00" would sort the other way.
    bool operator<(const QTableWidgetItem& outra) const override {
        const QVariant a = data(Qt::UserRole), b = outra.data(Qt::UserRole);
        return QVariant::compare(a, b) == QPartialOrdering::Less;
    }
};

// A second role is needed because Qt::UserRole of the tick cell is its sort key. Both start equal
// to r, but only this one is read back to reach qry.
constexpr int kLinhaLista = Qt::UserRole + 1;  // the tick cell: the row's index in qry

// Builds the sort key for a column. venda_id and valor become doubles, with null as 0.
// data_emissao becomes a zero-padded year-first text, whose string order is time order; an
// unreadable date gives an empty key, which sorts first. Any other field becomes lower-cased text.
QVariant chave(json::Object& linha, const std::string& campo) {
    const json::Value& v = linha[campo];
    if (campo == "venda_id" || campo == "valor") return v.isNull() ? 0.0 : linha.number(campo);
    if (campo == "data_emissao") {
        const QDateTime d = startup::Sessao().ConverterData(linha.str(campo));
        return d.isValid() ? d.toString("yyyy-MM-dd HH:mm:ss") : QString();
    }
    const std::string texto = v.isString() ? v.asString() : v.isNull() ? std::string() : v.toJson();
    return QString::fromStdString(texto).toLower();
}

// Builds the text shown in a cell: valor as session money, data_emissao in day/month/year form,
// and any other field as its string. A non-string value is shown as its JSON, and null is shown
// empty.
std::string celula(json::Object& linha, const std::string& campo) {
    startup::TSessao& s = startup::Sessao();
    if (campo == "valor") return s.DinheiroNaTela(linha.number(campo));
    if (campo == "data_emissao") {
        // The back office's local time, at its fixed offset.
        const QDateTime d = s.ConverterData(linha.str(campo));
        // An unparsable date is shown as it came rather than blank.
        return d.isValid() ? d.toString("dd/MM/yyyy HH:mm:ss").toStdString() : linha.str(campo);
    }
    const json::Value& v = linha[campo];
    return v.isString() ? v.asString() : v.isNull() ? std::string() : v.toJson();
}

}  // namespace

Tf_pendente::Tf_pendente(QWidget* parent) : QDialog(parent) {
    setObjectName("f_pendente");
    setWindowTitle("Tobrik Sistemas : Vendas Pendentes de Pagamentos");
    DBGrid1 = named<QTableWidget>("DBGrid1", this);
    montarGradeLista(DBGrid1, kColunas);
    // Kept off so that filling the grid does not reorder rows as they are inserted; sorting
    // happens only through OrdenarPor and LimparOrdenacao.
    DBGrid1->setSortingEnabled(false);
    // A title click sorts by its column, a second one the other way; a click on the row indicator
    // puts the rows back in the back office's order.
    DBGrid1->verticalHeader()->show();
    DBGrid1->horizontalHeader()->setSectionsClickable(true);
    connect(DBGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int coluna) { guard([this, coluna] { OrdenarPor(coluna); }); });
    connect(DBGrid1->verticalHeader(), &QHeaderView::sectionClicked, this,
            [this] { guard([this] { LimparOrdenacao(); }); });
    Button1 = named<QPushButton>("Button1", "Baixar", this);
    Button2 = named<QPushButton>("Button2", "Atualizar", this);
    Button3 = named<QPushButton>("Button3", "Imprimir Venda", this);
    ac_liquidar = named<QAction>("ac_liquidar", "Baixar", this);
    ac_sair = named<QAction>("ac_sair", "Sair", this);
    ac_sair->setShortcut(Qt::Key_Escape);
    // Added to the dialog so that Esc works wherever the focus is; it goes through reject, which
    // ignores it while a call runs.
    addAction(ac_sair);
    auto* botoes = new QHBoxLayout;
    botoes->addWidget(Button3);
    botoes->addStretch();
    botoes->addWidget(Button2);
    botoes->addWidget(Button1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(DBGrid1);
    layout->addLayout(botoes);
    platform::ui::installGridTools(DBGrid1);
    resize(1060, 480);
    connect(ac_liquidar, &QAction::triggered, this, [this] { guard([this] { ac_liquidarExecute(); }); });
    // The button only triggers the action, so every settlement goes through the single ac_liquidar
    // connection.
    connect(Button1, &QPushButton::clicked, ac_liquidar, &QAction::trigger);
    connect(Button2, &QPushButton::clicked, this, [this] { guard([this] { CarregarPendentes(); }); });
    connect(Button3, &QPushButton::clicked, this, [this] { guard([this] { Button3Click(); }); });
    connect(ac_sair, &QAction::triggered, this, &Tf_pendente::reject);
}

void Tf_pendente::Executar() {
    // Parented to the active window and run modally on the stack; the window is destroyed when
    // exec returns.
    Tf_pendente janela(QApplication::activeWindow());
    janela.exec();
}

void Tf_pendente::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // The first load runs only once, after the window has painted, so the wait window has
    // something to sit over.
    if (espera_.primeiraExibicao()) espera_.depoisDePintar([this] { CarregarPendentes(); });
}

void Tf_pendente::reject() {
    // Esc is ignored while a back office call is under way.
    if (espera_.ocupada()) return;
    QDialog::reject();
}

void Tf_pendente::CarregarPendentes() {
    const std::optional<json::Array> lista = sale::CarregarPendentes(espera_);
    // A failed load keeps the previous list and grid as they were.
    if (!lista) return;
    qry = *lista;
    // Each load lists the rows in the back office's order.
    coluna_ = -1;
    DBGrid1->horizontalHeader()->setSortIndicatorShown(false);
    PreencherGradeLista(DBGrid1, qry, [](json::Object& linha, int r, int c) -> QTableWidgetItem* {
        if (c == 0) {
            // The tick cell keeps the row's place in the back office's list.
            auto* tick = new CelulaOrdenavel;
            tick->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            tick->setCheckState(Qt::Unchecked);
            // Both roles hold r. Sorting column 0 ascending by this key, as LimparOrdenacao does,
            // restores the back office's order.
            tick->setData(Qt::UserRole, r);
            tick->setData(kLinhaLista, r);
            return tick;
        }
        auto* item = new CelulaOrdenavel(QString::fromStdString(celula(linha, kColunas[c].campo)));
        item->setData(Qt::UserRole, chave(linha, kColunas[c].campo));
        return item;
    });
    // An empty list still clears the grid before the warning.
    if (qry.empty()) {
        dialogs::warning("Nenhum Registro Encontrado");
        return;
    }
    DBGrid1->setCurrentCell(0, 0);
    DBGrid1->setFocus();
}

int Tf_pendente::LinhaLista(int linha) const {
    const QTableWidgetItem* tick = DBGrid1->item(linha, 0);
    // A missing tick cell or an index outside qry gives -1, so callers skip the row instead of
    // reading past qry.
    const int i = tick ? tick->data(kLinhaLista).toInt() : -1;
    return i >= 0 && i < static_cast<int>(qry.size()) ? i : -1;
}

void Tf_pendente::OrdenarPor(int coluna) {
    if (coluna < 0 || coluna >= DBGrid1->columnCount()) return;
    // The same column clicked while ascending turns descending; any other case is ascending. For
    // example, clicking column 3 three times gives ascending, descending, ascending, and then
    // clicking column 5 gives ascending.
    const Qt::SortOrder ordem =
        coluna == coluna_ && ordem_ == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    coluna_ = coluna;
    ordem_ = ordem;
    DBGrid1->sortItems(coluna, ordem);
    DBGrid1->horizontalHeader()->setSortIndicator(coluna, ordem);
    DBGrid1->horizontalHeader()->setSortIndicatorShown(true);
}

void Tf_pendente::LimparOrdenacao() {
    coluna_ = -1;
    // Column 0's keys are the original indices, so an ascending sort on it undoes any other sort.
    DBGrid1->sortItems(0, Qt::AscendingOrder);
    DBGrid1->horizontalHeader()->setSortIndicatorShown(false);
}

std::optional<Centesimos4> Tf_pendente::SomaSelecionada() const {
    // Unticked rows and rows without a qry index add nothing, so with nothing ticked the result is
    // 0.
    std::optional<Centesimos4> soma = 0;
    for (int r = 0; r < DBGrid1->rowCount(); ++r)
        if (const int i = LinhaLista(r);
            i >= 0 && DBGrid1->item(r, 0) && DBGrid1->item(r, 0)->checkState() == Qt::Checked)
            soma = platform::format::somaSeCouber(
                soma, platform::format::paraFixoSeCouber(
                          qry[static_cast<std::size_t>(i)].asObject()["valor"].asNumber()));
    return soma;
}

void Tf_pendente::ac_liquidarExecute() {
    if (espera_.ocupada()) return;
    // Sales whose sum money cannot hold are not settled together: nothing is asked nor sent.
    const std::optional<Centesimos4> selecionada = SomaSelecionada();
    if (!selecionada) startup::MsgErro("Valor Invalido");
    const Centesimos4 soma = *selecionada;
    // The sale ids are collected in the grid's current order, which is the sorted order when a
    // column was clicked.
    std::vector<int64_t> vendas;
    int64_t cliente = 0;
    for (int r = 0; r < DBGrid1->rowCount(); ++r) {
        const int i = LinhaLista(r);
        if (i < 0 || !DBGrid1->item(r, 0) || DBGrid1->item(r, 0)->checkState() != Qt::Checked) continue;
        const json::Object& linha = qry[static_cast<std::size_t>(i)].asObject();
        // The customer of the first ticked row takes the payment.
        if (vendas.empty()) cliente = linha["cliente_id"].asInteger();
        vendas.push_back(linha["venda_id"].asInteger());
    }
    if (soma == 0) startup::MsgErro("Nenhum Registro Selecionado");
    // The settlement names the open register: none open, nothing is taken.
    startup::TSessao& s = startup::Sessao();
    if (!s.PossuiCaixaAberto()) return;
    // Only an id above 0 is used as the settlement's register.
    const int64_t caixa = s.CaixaAberto(true);
    if (caixa <= 0) startup::MsgErro("Caixa não sincronizado, tente mais tarde");
    const auto liquidacao = seams::liquidationWindow.getOrReport("Janela de liquidação");
    if (!liquidacao) return;
    // Asks for the payment lines for the sum and the customer; empty means the operator left the
    // window, and nothing is sent.
    std::optional<json::Array> linhas = liquidacao(soma, cliente);
    if (!linhas) return;
    const json::Object corpo = CorpoLiquidacao(std::move(*linhas), vendas, caixa);
    // After a settlement goes through, the list is reloaded so the settled sales drop out of it.
    if (LiquidarPendentes(corpo, espera_)) CarregarPendentes();
}

void Tf_pendente::Button3Click() {
    // The current row is mapped through its tick cell, so the right sale is printed even after
    // sorting.
    const int r = LinhaLista(DBGrid1->currentRow());
    if (r < 0) return;
    json::Object linha = qry[static_cast<std::size_t>(r)].asObject();
    std::optional<json::Object> documento = BuscarPedido(linha.integer("venda_id"), espera_);
    if (documento) ImprimirPreVenda(*documento);
}

}  // namespace pdv::sale
