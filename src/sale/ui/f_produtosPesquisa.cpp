/*
 * Product search dialog: five filter boxes above a grid backed by qItens, shown through
 * ModeloProdutos. Each edit of a box reports the UTF-8 byte length of four boxes to a
 * SearchRhythm, which calls Pesquisar through its 350 ms timer; F4 searches at once. Pesquisar
 * replaces qItens with the rows of PesquisarProdutos for TabelaPrecoId. Enter or a double click
 * stores the current row in escolha_ and the session and accepts the dialog. Every close goes
 * through done, which saves the boxes to the search history that showEvent restores the next time
 * the window opens. Escolher is the entry point that runs all of this modally.
 */
#include "sale/ui/f_produtosPesquisa.h"

#include <QBrush>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/dialogs/dialogs.h"
#include "platform/table/table_model.h"
#include "platform/ui/named.h"
#include "platform/ui/qt_dialogs.h"
#include "platform/ui/search_rhythm.h"
#include "platform/ui/window_action.h"
#include "sale/item/product_search.h"
#include "sale/ui/grade_produtos.h"
#include "sale/ui/view_filtros_estoque_filiais.h"
#include "sale/ui/view_produtos.h"
#include "sale/ui/view_produtos_consulta.h"
#include "startup/base/historico_busca.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "startup/session/untCasasDecimais.h"
#include "startup/ui/base/frmWait.h"
#include "startup/ui/base/rotinas_ui.h"

namespace pdv::sale {

namespace {

namespace table = platform::table;
using platform::ui::guard;
using platform::ui::named;

// The window's object name, which is also its key in the search history.
constexpr const char* kNomeJanela = "f_produtosPesquisa";

// The grid's columns: field, title, width (0: the grid's default).
constexpr ColunaProduto kColunas[] = {
    {"id", table::FieldType::Integer, "ID", 80},
    {"descricao", table::FieldType::String, "Descrição", 330},
    {"referencia", table::FieldType::String, "Referencia", 150},
    {"n_grade_1", table::FieldType::String, "Grade", 50},
    {"n_grade_2", table::FieldType::String, "Grade", 50},
    {"n_marca", table::FieldType::String, "Marca", 160},
    {"saldo", table::FieldType::Float, "Saldo", 80},
    {"un_medida", table::FieldType::String, "UN", 0},
    {"valor", table::FieldType::Float, "Valor", 120},
    {"grade_id", table::FieldType::Integer, "grade_id", 0},
};

// The balance is drawn red when it is at most 0 and blue otherwise.
class ModeloProdutos : public table::TableModel {
  public:
    using TableModel::TableModel;
    QVariant data(const QModelIndex& index, int role) const override {
        // Only the balance column's text colour changes. For example, saldo 0 or -1 is red and 2.5
        // is blue. A null balance or an empty table falls through to the base model's colour.
        if (role == Qt::ForegroundRole && index.isValid() && index.column() == saldo_ && !table().isEmpty() &&
            !table().cell(index.row(), saldo_).isNull())
            return QBrush(table().cell(index.row(), saldo_).asFloat() <= 0 ? Qt::red : Qt::blue);
        return TableModel::data(index, role);
    }

  private:
    // The position of "saldo" in kColunas, counted from 0.
    int saldo_ = 6;
};

// History keys, in the same order as the caixas arrays in showEvent and guardarFiltros, which pair
// them by index; reordering one list without the others would restore text into the wrong box.
const char* const kCaixas[] = {"edt_descricao", "edt_marca", "edt_referencia", "edt_GTIN",
                               "edt_CodigoProduto"};

}  // namespace

Tf_produtosPesquisa::Tf_produtosPesquisa(QWidget* parent) : QDialog(parent) {
    setObjectName(kNomeJanela);
    setWindowTitle("Varnel :: Filtros de Produtos");
    resize(1200, 600);

    auto* filtros = new QHBoxLayout;
    const auto caixa = [&](QLineEdit*& edit, const char* nome, const char* rotulo) {
        auto* coluna = new QVBoxLayout;
        coluna->addWidget(new QLabel(rotulo, this));
        edit = named<QLineEdit>(nome, this);
        coluna->addWidget(edit);
        // The description box gets three times the width share of each other box.
        filtros->addLayout(coluna, nome == std::string("edt_descricao") ? 3 : 1);
        // All five boxes report to edt_descricaoChange, whatever their name.
        connect(edit, &QLineEdit::textChanged, this, [this] { guard([this] { edt_descricaoChange(); }); });
        // The window filters the arrow keys of each box for moving between boxes and the grid.
        edit->installEventFilter(this);
    };
    caixa(edt_descricao, "edt_descricao", "Descrição");
    caixa(edt_marca, "edt_marca", "Marca");
    caixa(edt_referencia, "edt_referencia", "Referencia");
    caixa(edt_GTIN, "edt_GTIN", "GTIN");
    caixa(edt_CodigoProduto, "edt_CodigoProduto", "Codigo Produto");
    connect(edt_descricao, &QLineEdit::returnPressed, this, [this] { gridProdutos->setFocus(); });

    // The list and its grid.
    DefinirCampos(qItens, kColunas);
    qItens.setFieldDisplayFormat(qItens.fieldIndex("saldo"), startup::MascaraDecimal(7, "Q", false, false));
    qItens.setFieldDisplayFormat(qItens.fieldIndex("valor"), startup::Sessao().MascaraTotalizador(true));
    modelo_ = new ModeloProdutos(qItens, this);
    // The grade_id index and the pick callback go to the grid builder along with the model.
    gridProdutos = MontarGradeProdutos(this, modelo_, kColunas, qItens.fieldIndex("grade_id"),
                                       [this] { gridProdutosDblClick(); });
    StatusBar1 = MontarBarraStatus(this, StatusPanel);

    // The actions, each with a button.
    auto* botoes = new QHBoxLayout;
    // Each caption as the window names it; its key is shown in the button's tip, as the windows
    // whose captions do not carry their key show it.
    const auto acao = [&](QAction*& a, const char* nome, const char* texto, QKeySequence tecla,
                          void (Tf_produtosPesquisa::*slot)()) {
        a = platform::ui::windowAction(this, nome, texto, tecla,
                                       [this, slot] { guard([this, slot] { (this->*slot)(); }); });
        // The key is shown in the tip because the caption lacks it, for example "Busca (F4)".
        a->setToolTip(QString(texto) + " (" + tecla.toString(QKeySequence::NativeText) + ")");
        auto* b = new QToolButton(this);
        b->setDefaultAction(a);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        // Clicking a button leaves the focus where it was, in a box or the grid.
        b->setFocusPolicy(Qt::NoFocus);
        botoes->addWidget(b);
    };
    acao(ac_buscar, "ac_buscar", "Busca", QKeySequence(Qt::Key_F4), &Tf_produtosPesquisa::ac_buscarExecute);
    acao(ac_estoqueFiliais, "ac_estoqueFiliais", "Estoque Outras Lojas", QKeySequence(Qt::Key_F1),
         &Tf_produtosPesquisa::ac_estoqueFiliaisExecute);
    acao(ac_infoProdutos, "ac_infoProdutos", "Info Produtos", QKeySequence(Qt::Key_F10),
         &Tf_produtosPesquisa::ac_infoProdutosExecute);
    acao(ac_historicoVendas, "ac_historicoVendas", "Historico Vendas", QKeySequence(Qt::Key_F2),
         &Tf_produtosPesquisa::ac_historicoVendasExecute);
    botoes->addStretch(1);
    // Added after the stretch, so Fechar stands apart at the far end.
    acao(ac_fechar, "ac_fechar", "Fechar", QKeySequence(Qt::Key_Escape),
         &Tf_produtosPesquisa::ac_fecharExecute);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filtros);
    layout->addWidget(gridProdutos, 1);
    layout->addLayout(botoes);
    layout->addWidget(StatusBar1);

    // A search runs 350 ms after typing; the timer belongs to the rhythm and is exposed as Timer1.
    ritmo_ = new platform::ui::SearchRhythm(this, 350, [this] { Pesquisar(); });
    Timer1 = ritmo_->timer();
    Timer1->setObjectName("Timer1");
}

Tf_produtosPesquisa::~Tf_produtosPesquisa() {
    // Members are destroyed after this body runs, so the model is detached and deleted first,
    // while the qItens it watches still exists.
    gridProdutos->setModel(nullptr);
    delete modelo_;
}

int64_t Tf_produtosPesquisa::TamanhoFiltros() const {
    return ritmo_->length();
}

int64_t Tf_produtosPesquisa::TamanhoUltimoCiclo() const {
    return ritmo_->lastTickLength();
}

int Tf_produtosPesquisa::CiclosFeitos() const {
    return ritmo_->ticks();
}

int64_t Tf_produtosPesquisa::tamanhoAtual() const {
    int64_t n = 0;
    // Only these four boxes count, as UTF-8 bytes. For example, "café" in Descrição and "ab" in
    // Marca give 5 + 2 = 7; edt_CodigoProduto is not included.
    for (const QLineEdit* e : {edt_descricao, edt_referencia, edt_marca, edt_GTIN})
        n += e->text().toUtf8().size();
    return n;
}

void Tf_produtosPesquisa::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Restoring and the first search happen only on the first show, not when the window is shown
    // again.
    if (mostrada_) return;
    mostrada_ = true;
    guard([this] {
        startup::TSessao& sessao = startup::Sessao();
        if (sessao.ConfHistoricoBuscaProdutos()) {
            const platform::json::Value* memoria = startup::HistoricoBusca().find(kNomeJanela);
            QLineEdit* const caixas[] = {edt_descricao, edt_marca, edt_referencia, edt_GTIN,
                                         edt_CodigoProduto};
            for (std::size_t i = 0; i < std::size(caixas); ++i) {
                const platform::json::Value* texto =
                    memoria && memoria->isObject() ? memoria->asObject().find(kCaixas[i]) : nullptr;
                // A missing history entry or key gives an empty box. Setting the text fires
                // textChanged, which reports to the rhythm like typing does.
                caixas[i]->setText(QString::fromStdString(texto ? texto->asString() : std::string()));
            }
        }
        edt_descricao->setFocus();
        ritmo_->run();
    });
}

void Tf_produtosPesquisa::edt_descricaoChange() {
    // Passes the new combined length to the rhythm, which decides when Pesquisar runs.
    ritmo_->changed(tamanhoAtual());
}

void Tf_produtosPesquisa::Timer1Timer() {
    // Advances the rhythm by hand; the timer is driven by the rhythm itself.
    ritmo_->tick();
}

void Tf_produtosPesquisa::Pesquisar() {
    // Painting is held off while the table is rebuilt.
    gridProdutos->setUpdatesEnabled(false);
    struct AoFim {
        Tf_produtosPesquisa* j;
        // Runs on every way out, including an exception from PesquisarProdutos. It goes back to
        // the first record, selects row 0 when there is one, and turns painting back on.
        ~AoFim() {
            j->qItens.first();
            if (!j->qItens.isEmpty()) j->gridProdutos->selectRow(0);
            j->gridProdutos->setUpdatesEnabled(true);
        }
    } aoFim{this};

    FiltrosPesquisaProduto f;
    f.descricao = edt_descricao->text().toStdString();
    f.marca = edt_marca->text().toStdString();
    f.referencia = edt_referencia->text().toStdString();
    f.gtin = edt_GTIN->text().toStdString();
    f.codigoProduto = edt_CodigoProduto->text().toStdString();
    const std::vector<LinhaPesquisaProduto> linhas = PesquisarProdutos(f, TabelaPrecoId);
    // Counted only after PesquisarProdutos has returned, so a failed search is not counted.
    ++PesquisasFeitas;

    platform::json::Array dados;
    dados.reserve(linhas.size());
    for (const LinhaPesquisaProduto& l : linhas) {
        // Fields are written in kColunas order, the order set on qItens by DefinirCampos.
        platform::json::Object& o = dados.addObject();
        o.put("id", l.id);
        o.put("descricao", l.descricao);
        o.put("referencia", l.referencia);
        o.put("n_grade_1", l.n_grade_1);
        o.put("n_grade_2", l.n_grade_2);
        o.put("n_marca", l.n_marca);
        o.put("saldo", l.saldo);
        o.put("un_medida", l.un_medida);
        o.put("valor", l.valor);
        o.put("grade_id", l.grade_id);
    }
    // The old rows are dropped before loading, so an empty result leaves an empty grid.
    qItens.clear();
    qItens.loadJson(dados);
    StatusPanel->setText("Registro(s) Encontrado(s): " + QString::number(linhas.size()));
}

void Tf_produtosPesquisa::ac_buscarExecute() {
    Pesquisar();
}

void Tf_produtosPesquisa::ac_fecharExecute() {
    reject();
}

namespace {
// The row the actions act on: the current one, else the first; -1 with an empty list.
int linhaAtual(const QTableView* grade, const platform::table::Table& t) {
    if (t.isEmpty()) return -1;
    // With no current cell the first row is used.
    return grade->currentIndex().isValid() ? grade->currentIndex().row() : 0;
}
}  // namespace

void Tf_produtosPesquisa::ac_estoqueFiliaisExecute() {
    const int linha = linhaAtual(gridProdutos, qItens);
    // While esperando_ is set a branch stock query is already waiting, so the key is ignored; the
    // flag's address goes to the wait window.
    if (linha < 0 || esperando_) return;
    TfrmFiltroEstoqueFiliais::ConsultarEstoqueFiliais(
        qItens.cell(linha, qItens.fieldIndex("id")).asInteger(),
        qItens.cell(linha, qItens.fieldIndex("grade_id")).asInteger(), this,
        startup::TfrmWait::waitForWindow(this, &esperando_));
}

void Tf_produtosPesquisa::ac_infoProdutosExecute() {
    const int linha = linhaAtual(gridProdutos, qItens);
    if (linha < 0) return;
    TfrmConsultaPreco::ConsultarPreco(qItens.cell(linha, qItens.fieldIndex("id")).asString(), this);
}

void Tf_produtosPesquisa::ac_historicoVendasExecute() {
    const int linha = linhaAtual(gridProdutos, qItens);
    if (linha < 0) return;
    const auto texto = [&](const char* campo) {
        return qItens.cell(linha, qItens.fieldIndex(campo)).asString();
    };
    TfrmViewProdutos::Executar(texto("id"), texto("grade_id"), texto("descricao"),
                               qItens.cell(linha, qItens.fieldIndex("saldo")).asFloat(), this);
}

void Tf_produtosPesquisa::gridProdutosDblClick() {
    if (qItens.isEmpty()) return;
    // Same choice as linhaAtual: the current row, otherwise row 0.
    const int linha = gridProdutos->currentIndex().isValid() ? gridProdutos->currentIndex().row() : 0;
    startup::TSessao& sessao = startup::Sessao();
    const int64_t grade = qItens.cell(linha, qItens.fieldIndex("grade_id")).asInteger();
    escolha_ = VarianteEscolhida{qItens.cell(linha, qItens.fieldIndex("id")).asString(),
                                 grade > 0 ? std::to_string(grade) : std::string()};
    sessao.IdSelecionado = escolha_->produtoId;
    // Without a grade, GradeSelecionada keeps whatever it held before; Escolher clears it before
    // opening.
    if (grade > 0) sessao.GradeSelecionada = escolha_->gradeId;
    accept();
}

void Tf_produtosPesquisa::guardarFiltros() {
    try {
        platform::json::Object memoria;
        QLineEdit* const caixas[] = {edt_descricao, edt_marca, edt_referencia, edt_GTIN, edt_CodigoProduto};
        for (std::size_t i = 0; i < std::size(caixas); ++i)
            memoria.put(kCaixas[i], caixas[i]->text().toStdString());
        // Stored under the window's name, replacing what the last close saved.
        startup::HistoricoBusca().set(kNomeJanela, std::move(memoria));
    } catch (const std::exception&) {
        // The memory is a convenience: the window closes all the same.
    }
}

void Tf_produtosPesquisa::done(int result) {
    // The timer stops first, so no search starts while the window closes.
    Timer1->stop();
    // Every close (pick, Esc or Fechar) passes through done, so the boxes are saved each time.
    guardarFiltros();
    QDialog::done(result);
}

bool Tf_produtosPesquisa::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
    const int tecla = static_cast<QKeyEvent*>(event)->key();
    QWidget* destino = nullptr;
    if (watched == gridProdutos) {
        // Enter in the grid picks the row, the same as a double click.
        if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter) {
            guard([this] { gridProdutosDblClick(); });
            return true;
        }
        // Up leaves the grid for Descrição only from the first row or an empty list; elsewhere it
        // moves within the grid.
        if (tecla == Qt::Key_Up && (qItens.isEmpty() || gridProdutos->currentIndex().row() <= 0))
            destino = edt_descricao;
    } else if (tecla == Qt::Key_Down) {
        // Down from any of the five boxes goes to the grid.
        if (watched == edt_descricao || watched == edt_marca || watched == edt_referencia ||
            watched == edt_GTIN || watched == edt_CodigoProduto)
            destino = gridProdutos;
    } else if (tecla == Qt::Key_Right) {
        // Right moves from Descrição to Marca, then to Referencia, then to GTIN; Código Produto is
        // not reached with Right.
        if (watched == edt_descricao) destino = edt_marca;
        if (watched == edt_marca) destino = edt_referencia;
        if (watched == edt_referencia) destino = edt_GTIN;
    } else if (tecla == Qt::Key_Left) {
        if (watched == edt_marca) destino = edt_descricao;
        if (watched == edt_referencia) destino = edt_marca;
        // Left walks that order back, and both GTIN and Código Produto go to Referencia.
        if (watched == edt_GTIN || watched == edt_CodigoProduto) destino = edt_referencia;
    }
    // Every other key is handled normally.
    if (!destino) return QDialog::eventFilter(watched, event);
    destino->setFocus();
    // Entering the grid with rows but no current cell makes the first cell current, so Enter has a
    // row to pick.
    if (destino == gridProdutos && !qItens.isEmpty() && !gridProdutos->currentIndex().isValid())
        gridProdutos->setCurrentIndex(modelo_->index(0, 0));
    return true;
}

std::optional<VarianteEscolhida> Tf_produtosPesquisa::Escolher(int64_t tabelaPrecoId, QWidget* parent) {
    startup::TSessao& sessao = startup::Sessao();
    // Cleared first, so after the dialog these fields hold only a pick made in it.
    sessao.IdSelecionado.clear();
    sessao.GradeSelecionada.clear();
    Tf_produtosPesquisa janela(parent);
    // An id of 0 or less leaves the search's TabelaPrecoId at 0.
    if (tabelaPrecoId > 0) janela.TabelaPrecoId = tabelaPrecoId;
    startup::applyWindowMode(&janela, static_cast<int>(sessao.ConfJanela()));
    janela.exec();
    // A pick whose product id is empty counts as no pick.
    if (janela.escolha_ && janela.escolha_->produtoId.empty()) return std::nullopt;
    return janela.escolha_;
}

}  // namespace pdv::sale
