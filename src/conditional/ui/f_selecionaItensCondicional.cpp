/*
 * Shows the items of a conditional as tickable rows so the chosen ones can be put on a sale.
 * Executar builds the dialog, fills cds_itens from JSON rows through Carregar, shows it modally
 * and reports through Inserido whether any item went in. The kCampos array fixes both the table's
 * fields and which grid columns are visible, so a field's index equals its position in the array.
 * The counters follow every change of the model, and Confirmar hands all rows, ticked or not, to
 * InserirItensSelecionados with the sale id.
 */
#include "conditional/ui/f_selecionaItensCondicional.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>

#include "conditional/faturar_condicional.h"
#include "platform/format/format.h"
#include "platform/table/table_model.h"
#include "platform/ui/named.h"
#include "platform/ui/qt_dialogs.h"
#include "platform/ui/window_action.h"
#include "startup/session/untCasasDecimais.h"

namespace pdv::conditional {

namespace {

namespace json = platform::json;
namespace table = platform::table;
using platform::ui::guard;
using platform::ui::named;

// One field of the item table: its name as in the JSON rows, its type, and its grid title.
struct Campo {
    const char* nome;
    table::FieldType tipo;
    const char* titulo;  // nullptr: not shown
};

// The grid's columns first, in order; the rest of the row after them, hidden.
constexpr Campo kCampos[] = {
    {"seleciona", table::FieldType::Boolean, ""},
    {"produto_id", table::FieldType::Integer, "Cod. Produto"},
    {"quantidade", table::FieldType::Float, "Qtde"},
    {"descricao", table::FieldType::String, "Descrição"},
    {"grade_1", table::FieldType::String, "Grade 1"},
    {"grade_2", table::FieldType::String, "Grade 2 "},
    {"status", table::FieldType::String, "Status"},
    {"valor_final", table::FieldType::Float, "Valor"},
    {"condicional_item_id", table::FieldType::Integer, nullptr},
    {"gtin", table::FieldType::String, nullptr},
    {"referencia", table::FieldType::String, nullptr},
    {"ncm", table::FieldType::String, nullptr},
    {"origem_mercadoria", table::FieldType::String, nullptr},
    {"tipo_produto", table::FieldType::String, nullptr},
    {"cest", table::FieldType::String, nullptr},
    {"pesobruto", table::FieldType::Float, nullptr},
    {"pesoliquido", table::FieldType::Float, nullptr},
    {"medida_descricao", table::FieldType::String, nullptr},
    {"unidade_medida_id", table::FieldType::Integer, nullptr},
    {"gtin_grade", table::FieldType::String, nullptr},
    {"codigo_grade", table::FieldType::String, nullptr},
    {"grade_id", table::FieldType::Integer, nullptr},
    {"custo_unitario", table::FieldType::Float, nullptr},
    {"desc_grade_1", table::FieldType::String, nullptr},
    {"desc_grade_2", table::FieldType::String, nullptr},
    {"valor_bruto", table::FieldType::Float, nullptr},
};

std::string quantidade(double valor) {
    return platform::format::formatFloat(startup::MascaraDecimal(7, "Q", false, false), valor);
}

}  // namespace

Tf_selecionaItensCondicional::Tf_selecionaItensCondicional(QWidget* parent) : QDialog(parent) {
    setObjectName("f_selecionaItensCondicional");
    setWindowTitle("Varnel Sistemas  : Faturar");
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    resize(900, 420);

    // Fields are added in kCampos order, which makes field index c match kCampos[c]; the hiding
    // loop below depends on that. A field with no title gets its name as label.
    for (const Campo& c : kCampos) {
        const int coluna = cds_itens.addField(c.nome, c.tipo, c.titulo ? c.titulo : c.nome);
        // Only the tick box is edited; the grade columns show the grade as the item has it.
        cds_itens.setFieldReadOnly(coluna, std::string_view(c.nome) != "seleciona");
    }
    cds_itens.setFieldDisplayFormat(cds_itens.fieldIndex("quantidade"),
                                    startup::MascaraDecimal(7, "Q", false, false));
    cds_itens.setFieldDisplayFormat(cds_itens.fieldIndex("valor_final"),
                                    startup::MascaraDecimal(7, "U", true, true));
    modelo_ = new table::TableModel(cds_itens, this);
    modelo_->setEditable(true);
    modelo_->setNumberFormatter(
        [](std::string_view mascara, double valor) { return platform::format::formatFloat(mascara, valor); });

    gridItens = named<QTableView>("gridItens", this);
    gridItens->setModel(modelo_);
    gridItens->setSelectionBehavior(QAbstractItemView::SelectRows);
    gridItens->setAlternatingRowColors(true);
    gridItens->verticalHeader()->hide();
    gridItens->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (int c = 0; c < cds_itens.fieldCount(); ++c)
        gridItens->setColumnHidden(c, kCampos[c].titulo == nullptr);
    // Column 0 is seleciona, the tick box.
    gridItens->setColumnWidth(0, 30);
    gridItens->setColumnWidth(cds_itens.fieldIndex("descricao"), 330);
    // Any cell change, such as a tick, recounts the rows.
    connect(modelo_, &QAbstractItemModel::dataChanged, this, [this] { AtualizarContagem(); });

    ckMarcar = named<QCheckBox>("ckMarcar", "Marcar Todos", this);
    connect(ckMarcar, &QCheckBox::clicked, this, [this] { guard([this] { ckMarcarClick(); }); });
    auto* rotuloItens = new QLabel("Total Itens:", this);
    lItens = named<QLabel>("lItens", "0", this);
    auto* rotuloSelecionado = new QLabel("Selecionado:", this);
    lSelecionado = named<QLabel>("lSelecionado", "0", this);

    ac_confirma = platform::ui::windowAction(this, "ac_confirma", "Confirmar", Qt::Key_F6,
                                             [this] { guard([this] { ac_confirmaExecute(); }); });
    ac_sair = platform::ui::windowAction(this, "ac_sair", "Sair", Qt::Key_Escape, [this] { reject(); });
    btConfirmar = named<QPushButton>("btConfirmar", "Confirmar (F6)", this);
    connect(btConfirmar, &QPushButton::clicked, ac_confirma, &QAction::trigger);
    btSair = named<QPushButton>("btSair", "Sair (Esc)", this);
    connect(btSair, &QPushButton::clicked, ac_sair, &QAction::trigger);

    auto* rodape = new QHBoxLayout;
    rodape->addWidget(ckMarcar);
    rodape->addSpacing(20);
    rodape->addWidget(rotuloItens);
    rodape->addWidget(lItens);
    rodape->addSpacing(20);
    rodape->addWidget(rotuloSelecionado);
    rodape->addWidget(lSelecionado);
    rodape->addStretch(1);
    rodape->addWidget(btConfirmar);
    rodape->addWidget(btSair);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(gridItens, 1);
    layout->addLayout(rodape);
}

Tf_selecionaItensCondicional::~Tf_selecionaItensCondicional() {
    gridItens->setModel(nullptr);
    delete modelo_;
}

// Each JSON object becomes one row; only keys named in kCampos are copied, an absent key leaves
// the field as append made it, and other keys are dropped.
void Tf_selecionaItensCondicional::Carregar(const json::Array& linhas) {
    for (const json::Value& v : linhas) {
        const json::Object& l = v.asObject();
        cds_itens.append();
        for (const Campo& c : kCampos)
            if (const json::Value* valor = l.find(c.nome)) cds_itens.field(c.nome).setJson(*valor);
        cds_itens.post();
    }
    cds_itens.first();
}

// Every row and every field goes out keyed by field name, seleciona included, so the receiver sees
// which rows were ticked.
json::Array Tf_selecionaItensCondicional::Linhas() const {
    json::Array linhas;
    for (int r = 0; r < cds_itens.recordCount(); ++r) {
        json::Object o;
        for (int c = 0; c < cds_itens.fieldCount(); ++c)
            o.put(cds_itens.fieldDef(c).name, cds_itens.cell(r, c).toJson());
        linhas.add(std::move(o));
    }
    return linhas;
}

void Tf_selecionaItensCondicional::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Inserido is reset at each showing, so only a confirm made while the window is open sets it.
    Inserido = false;
    AtualizarContagem();
    // The first row becomes current when there is one, so keys act on the grid at once.
    if (!cds_itens.isEmpty()) gridItens->setCurrentIndex(modelo_->index(0, 0));
    gridItens->setFocus();
}

// Selecionado counts the ticked rows and Total Itens shows the rows left unticked: 5 rows with 2
// ticked show 2 and 3, both in the quantity mask.
void Tf_selecionaItensCondicional::AtualizarContagem() {
    int marcadas = 0;
    const int coluna = cds_itens.fieldIndex("seleciona");
    for (int r = 0; r < cds_itens.recordCount(); ++r)
        if (cds_itens.cell(r, coluna).asBoolean()) ++marcadas;
    QtdeSelecionada = marcadas;
    lSelecionado->setText(QString::fromStdString(quantidade(QtdeSelecionada)));
    lItens->setText(QString::fromStdString(quantidade(cds_itens.recordCount() - QtdeSelecionada)));
}

void Tf_selecionaItensCondicional::ckMarcarClick() {
    // The box's new state is written to every row, then counted once.
    const bool marcar = ckMarcar->isChecked();
    const int coluna = cds_itens.fieldIndex("seleciona");
    for (int r = 0; r < cds_itens.recordCount(); ++r)
        cds_itens.cell(r, coluna).setBoolean(marcar);
    AtualizarContagem();
}

void Tf_selecionaItensCondicional::ac_confirmaExecute() {
    // The disabled action makes a repeated F6 or click return while an insertion runs; Reabilitar
    // turns it back on at every exit. Inserido is true only when InserirItensSelecionados returns
    // a count above zero.
    if (!ac_confirma->isEnabled()) return;
    ac_confirma->setEnabled(false);
    struct Reabilitar {
        QAction* acao;
        ~Reabilitar() { acao->setEnabled(true); }
    } reabilitar{ac_confirma};
    // All ticked rows in one transaction: a failure leaves none on the sale and the window open.
    Inserido = InserirItensSelecionados(Linhas(), HibridoVendaId) > 0;
    accept();
}

bool Tf_selecionaItensCondicional::Executar(const json::Array& linhas, int64_t vendaId) {
    Tf_selecionaItensCondicional janela;
    // The sale id must be set before exec, since Confirmar passes it to the insertion.
    janela.HibridoVendaId = vendaId;
    janela.Carregar(linhas);
    janela.ckMarcar->setChecked(true);
    janela.exec();
    // The result is the Inserido of this showing, false when the window was left with Sair.
    return janela.Inserido;
}

}  // namespace pdv::conditional
