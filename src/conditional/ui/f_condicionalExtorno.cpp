/*
 * Runs the give-back dialog of a conditional. Carregar fetches the items still with the customer
 * into qItens, which a TableModel shows in gridItens with only the kColunas fields visible. Each
 * scan in the code field marks pieces through LerCodigoDevolucao, and every change to a row,
 * scanned or typed, passes conferirEdicao, which keeps aceitas_ as the last valid "Devolvendo" of
 * each row and restores it when a value is out of range; the footer totals are redrawn after each
 * such change. Devolver sends qItens in one request and closes the dialog on success, and
 * AbrirDevolucao ties loading, showing and the reprint question together, with Carregar run before
 * exec.
 */
#include "conditional/ui/f_condicionalExtorno.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>

#include "conditional/controller_condicional.h"
#include "conditional/devolucao_condicional.h"
#include "platform/dialogs/dialogs.h"
#include "platform/format/format.h"
#include "platform/table/table_model.h"
#include "platform/text/ascii.h"
#include "platform/text/numbers.h"
#include "platform/ui/enter_key.h"
#include "platform/ui/named.h"
#include "platform/ui/qt_dialogs.h"
#include "platform/ui/window_action.h"
#include "sale/ui/view_produtos_consulta.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "startup/session/untCasasDecimais.h"
#include "startup/ui/base/frmWait.h"

namespace pdv::conditional {

namespace {

namespace fmt = platform::format;
namespace table = platform::table;
using platform::ui::guard;
using platform::ui::named;

// The grid's columns in order, with their titles; the other fields are hidden.
constexpr std::pair<const char*, const char*> kColunas[] = {
    {"produto_id", "Produto ID"}, {"descricao", "Descrição"}, {"grade_1", "Grade 1"},
    {"grade_2", "Grade 2"},       {"quantidade", "Qtde"},     {"qtde_devolvida", "Devolvendo"},
    {"valor_unitario", "Valor "}, {"data_inclusao", "Data"},
};

QString q(const std::string& texto) {
    return QString::fromStdString(texto);
}

}  // namespace

Tf_condicionalExtorno::Tf_condicionalExtorno(QWidget* parent) : QDialog(parent) {
    setObjectName("f_condicionalExtorno");
    setWindowTitle("Varnel Sistemas  : Devolvendo Item ");
    resize(960, 480);

    // The fields must exist before the formats, titles, model and column loops below, which all
    // look them up by name.
    DefinirCamposDevolucao(qItens);
    const std::string mascaraQtde = startup::MascaraDecimal(7, "Q", false, false);
    qItens.setFieldDisplayFormat(qItens.fieldIndex("quantidade"), mascaraQtde);
    qItens.setFieldDisplayFormat(qItens.fieldIndex("qtde_devolvida"), mascaraQtde);
    qItens.setFieldDisplayFormat(qItens.fieldIndex("valor_unitario"),
                                 startup::MascaraDecimal(7, "U", true, true));
    for (const auto& [campo, titulo] : kColunas)
        qItens.setFieldLabel(qItens.fieldIndex(campo), titulo);
    modelo_ = new table::TableModel(qItens, this);
    modelo_->setEditable(true);
    modelo_->setNumberFormatter(
        [](std::string_view mascara, double valor) { return fmt::formatFloat(mascara, valor); });

    gridItens = named<QTableView>("gridItens", this);
    gridItens->setModel(modelo_);
    gridItens->setAlternatingRowColors(true);
    gridItens->verticalHeader()->hide();
    // Cells are typed over (F2 or any key); a double click shows the product in the price
    // consultation.
    gridItens->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    // A double click on an empty list or outside any cell does nothing.
    connect(gridItens, &QTableView::doubleClicked, this, [this](const QModelIndex& i) {
        guard([&] {
            if (qItens.recordCount() == 0 || !i.isValid()) return;
            sale::TfrmConsultaPreco::ConsultarPreco(
                qItens.cell(i.row(), qItens.fieldIndex("produto_id")).asString(), this);
        });
    });
    QHeaderView* cabecalho = gridItens->horizontalHeader();
    // Every field is hidden first, then the kColunas fields are shown and their sections moved to
    // positions 0, 1, 2 and on, so the visible order follows the array whatever order
    // DefinirCamposDevolucao gave the fields.
    for (int c = 0; c < qItens.fieldCount(); ++c)
        gridItens->setColumnHidden(c, true);
    int posicao = 0;
    for (const auto& [campo, titulo] : kColunas) {
        const int c = qItens.fieldIndex(campo);
        gridItens->setColumnHidden(c, false);
        cabecalho->moveSection(cabecalho->visualIndex(c), posicao++);
    }
    gridItens->setColumnWidth(qItens.fieldIndex("descricao"), 320);
    // Any changed cell range, typed or written by a scan, is checked row by row before the totals
    // are redrawn.
    connect(modelo_, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& de, const QModelIndex& ate) {
                guard([&] {
                    for (int linha = de.row(); linha <= ate.row(); ++linha)
                        conferirEdicao(linha);
                    AtualizarTotais();
                });
            });

    ed_codigo = named<QLineEdit>("ed_codigo", this);
    connect(ed_codigo, &QLineEdit::returnPressed, this, [this] { guard([this] { ed_codigoReturn(); }); });
    lTotalItens = named<QLabel>("lTotalItens", "0", this);
    LDevolvendo = named<QLabel>("LDevolvendo", "0", this);
    lItensPendente = named<QLabel>("lItensPendente", "0", this);

    ac_devolver = platform::ui::windowAction(this, "ac_devolver", "Devolver", Qt::Key_F6,
                                             [this] { guard([this] { ac_devolverExecute(); }); });
    ac_sair = platform::ui::windowAction(this, "ac_sair", "Sair", Qt::Key_Escape, [this] { reject(); });
    btDevolver = named<QPushButton>("btDevolver", "Devolver (F6)", this);
    btDevolver->setAutoDefault(false);
    connect(btDevolver, &QPushButton::clicked, ac_devolver, &QAction::trigger);
    btSair = named<QPushButton>("btSair", "Sair (Esc)", this);
    btSair->setAutoDefault(false);
    connect(btSair, &QPushButton::clicked, ac_sair, &QAction::trigger);

    auto* rodape = new QHBoxLayout;
    rodape->addWidget(new QLabel("Codigo", this));
    rodape->addWidget(ed_codigo, 1);
    for (auto [rotulo, valor] : {std::pair{"Total Itens", lTotalItens}, std::pair{"Devolvendo", LDevolvendo},
                                 std::pair{"Total Pendente", lItensPendente}}) {
        rodape->addSpacing(12);
        rodape->addWidget(new QLabel(rotulo, this));
        rodape->addWidget(valor);
    }
    rodape->addSpacing(12);
    rodape->addWidget(btDevolver);
    rodape->addWidget(btSair);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(gridItens, 1);
    layout->addLayout(rodape);
    platform::ui::keepEnterKey(gridItens);
}

Tf_condicionalExtorno::~Tf_condicionalExtorno() {
    // The view is detached before the model is freed, so it is not left pointing at a deleted
    // model while the dialog's children are torn down.
    gridItens->setModel(nullptr);
    delete modelo_;
}

bool Tf_condicionalExtorno::Carregar(const std::string& id) {
    // The id is kept as text for ac_devolverExecute; text that is not a whole number gives id 0.
    CondicionalId = id;
    TCondicional condicional;
    condicional.Id = platform::text::parseWhole(id).value_or(0);
    // On refusal qItens keeps what it had, and AbrirDevolucao skips exec.
    if (!condicional.BuscarItensFaturar(&startup::TfrmWait::runWhileWaiting)) return false;
    qItens.clear();
    CarregarItensDevolucao(qItens, condicional.Json["itens"].asArray());
    // One accepted value per loaded row, all starting at 0.
    aceitas_.assign(static_cast<std::size_t>(qItens.recordCount()), 0.0);
    bool comGrade = false;
    // The grade columns are shown only when at least one row has a non-blank grade_1 or grade_2; a
    // list with no grades hides both.
    for (int r = 0; r < qItens.recordCount(); ++r)
        for (const char* g : {"grade_1", "grade_2"})
            if (!platform::text::trimBlanks(qItens.cell(r, qItens.fieldIndex(g)).asString()).empty())
                comGrade = true;
    gridItens->setColumnHidden(qItens.fieldIndex("grade_1"), !comGrade);
    gridItens->setColumnHidden(qItens.fieldIndex("grade_2"), !comGrade);
    AtualizarTotais();
    return true;
}

void Tf_condicionalExtorno::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    ed_codigo->setFocus();
}

void Tf_condicionalExtorno::conferirEdicao(int linha) {
    if (linha < 0 || linha >= qItens.recordCount()) return;
    const std::size_t i = static_cast<std::size_t>(linha);
    // aceitas_ is grown with zeros when the table has more rows than it, so indexing by row stays
    // in range.
    if (aceitas_.size() < static_cast<std::size_t>(qItens.recordCount()))
        aceitas_.resize(static_cast<std::size_t>(qItens.recordCount()), 0.0);
    // Compared and kept at the quantity's places: 0,1 and then 0,2 of 0,3 give back all of it.
    const double digitada = qItens.cell(linha, qItens.fieldIndex("qtde_devolvida")).asFloat();
    const double devolvida = startup::ArredondarDecimal(7, "Q", digitada);
    const double tem =
        startup::ArredondarDecimal(7, "Q", qItens.cell(linha, qItens.fieldIndex("quantidade")).asFloat());
    // With quantidade 3, a typed 2 is accepted and stored; a typed 4 or -1 fails, the cell gets
    // back the last accepted value (0 if none yet) and the message shows the limit 3 in the
    // quantity mask.
    if (devolvida >= 0 && devolvida <= tem) {
        // Written only when rounding changed it: the write comes back here.
        if (devolvida != digitada)
            qItens.cell(linha, qItens.fieldIndex("qtde_devolvida")).setFloat(devolvida);
        aceitas_[i] = devolvida;
        return;
    }
    qItens.cell(linha, qItens.fieldIndex("qtde_devolvida")).setFloat(aceitas_[i]);
    platform::dialogs::information("Quantidade devolvida deve estar entre 0 e " +
                                   fmt::formatFloat(startup::MascaraDecimal(7, "Q", false, false), tem));
}

bool Tf_condicionalExtorno::LerCodigo() {
    // Its destructor redraws the totals on every way out, including an exception from the scan.
    struct Totais {
        Tf_condicionalExtorno* j;
        ~Totais() { j->AtualizarTotais(); }
    } totais{this};
    const bool lido = LerCodigoDevolucao(qItens, ed_codigo->text().toStdString());
    // A scan may change any row, so all rows are checked, not just one.
    for (int r = 0; r < qItens.recordCount(); ++r)
        conferirEdicao(r);
    qItens.first();
    return lido;
}

void Tf_condicionalExtorno::ed_codigoReturn() {
    if (platform::text::trimBlanks(ed_codigo->text().toStdString()).empty()) return;
    // A read code is cleared for the next scan; an unread one stays selected so the next scan
    // types over it.
    if (LerCodigo())
        ed_codigo->clear();
    else
        ed_codigo->selectAll();
    ed_codigo->setFocus();
}

void Tf_condicionalExtorno::AtualizarTotais() {
    const TotaisDevolucao t = SomarDevolucao(qItens);
    // The labels use the session's thousands mask, not the grid's quantity mask.
    const std::string mascara = startup::Sessao().MascaraMilhar();
    lTotalItens->setText(q(fmt::formatFloat(mascara, t.quantidade)));
    LDevolvendo->setText(q(fmt::formatFloat(mascara, t.devolvendo)));
    lItensPendente->setText(q(fmt::formatFloat(mascara, t.pendente())));
}

void Tf_condicionalExtorno::ac_devolverExecute() {
    // exchange returns the old flag, so a second trigger before the first send finishes returns at
    // once.
    if (Processando.exchange(1) == 1) return;
    ac_devolver->setEnabled(false);
    // The destructor re-enables the action and clears the flag on every exit, including an
    // exception.
    struct Liberar {
        Tf_condicionalExtorno* j;
        ~Liberar() {
            j->ac_devolver->setEnabled(true);
            j->Processando.exchange(0);
        }
    } liberar{this};
    TCondicional condicional;
    condicional.Id = platform::text::parseWhole(CondicionalId).value_or(0);
    // Only a successful send closes the dialog; otherwise the marked quantities stay for another
    // try.
    if (condicional.DevolverItens(qItens, &startup::TfrmWait::runWhileWaiting)) accept();
}

void Tf_condicionalExtorno::AbrirDevolucao(int64_t condicionalId) {
    {
        Tf_condicionalExtorno janela;
        // Open items that could not be read leave nothing to give back: the refusal was shown, and
        // neither an empty window nor the reprint question follows.
        if (!janela.Carregar(std::to_string(condicionalId))) return;
        janela.exec();
    }
    // Asked whether the window was accepted or left with Sair.
    if (platform::dialogs::confirm("Reemprimir", platform::dialogs::kDefaultTitle, false)) {
        TCondicional condicional;
        condicional.Id = condicionalId;
        condicional.Imprimir(&startup::TfrmWait::runWhileWaiting);
    }
}

}  // namespace pdv::conditional
