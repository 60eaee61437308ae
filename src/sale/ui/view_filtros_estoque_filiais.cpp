/*
 * Shows the back office's branch-stock reply in a grid. The constructor defines qry's nine fields
 * in the order of Coluna, wraps qry in a ModeloCorTexto that colours Saldo and Condicional, and
 * hides the product name and grade columns. ConsultarEstoqueFiliais asks the back office, stores
 * the reply in Resposta and runs the window. The first showEvent then parses Resposta into qry
 * through Carregar. Carregar also puts the product's name in the label and shows a grade column
 * only when the first element names a grade item.
 */
#include "sale/ui/view_filtros_estoque_filiais.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

#include "platform/format/format.h"
#include "platform/json/json.h"
#include "platform/text/ascii.h"
#include "platform/ui/named.h"
#include "platform/ui/qt_dialogs.h"
#include "printing/sessao_servicos.h"
#include "sale/ui/modelo_cor.h"
#include "startup/session/untCasasDecimais.h"

namespace pdv::sale {

namespace json = platform::json;
namespace table = platform::table;
using platform::ui::named;

namespace {

// The fields in the grid's order; the product's name and the grades' titles are not shown.
enum Coluna { kProduto, kUnidade, kEstoque, kGradeItem, kGradeItem2, kSaldo, kCondicional, kGrade, kGrade2 };

}  // namespace

TfrmFiltroEstoqueFiliais::TfrmFiltroEstoqueFiliais(QWidget* parent) : QDialog(parent) {
    setObjectName("frmFiltroEstoqueFiliais");
    setWindowTitle("Tobrik Sistemas : Analise Estoque Filiais");
    resize(820, 460);

    // Fields are added in Coluna's order, so the enum values are both field and column indexes. A
    // new field must go into both at the same place.
    qry.addField("n_produto", table::FieldType::String);
    qry.addField("n_unidade", table::FieldType::String, "Unidade");
    qry.addField("n_estoque", table::FieldType::String, "Local");
    qry.addField("desc_grade_item", table::FieldType::String);
    qry.addField("desc_grade_item2", table::FieldType::String);
    qry.addField("saldo", table::FieldType::Float, "Saldo");
    qry.addField("condicional", table::FieldType::Float, "Condicional");
    qry.addField("desc_grade", table::FieldType::String);
    qry.addField("desc_grade2", table::FieldType::String);
    const std::string quantidade = startup::MascaraDecimal(7, "Q", false, false);
    qry.setFieldDisplayFormat(kSaldo, quantidade);
    qry.setFieldDisplayFormat(kCondicional, quantidade);

    // Saldo and Condicional: black when the value truncated to a whole number is above 0, else red.
    modelo_ = std::make_unique<ModeloCorTexto>(
        qry, [](const table::Table& t, int linha, int coluna) -> std::optional<QColor> {
            if (coluna != kSaldo && coluna != kCondicional) return std::nullopt;
            if (t.cell(linha, coluna).isNull()) return std::nullopt;
            return std::trunc(t.cell(linha, coluna).asFloat()) > 0 ? QColor(Qt::black) : QColor(Qt::red);
        });
    // Numbers are drawn as formatFloat with the mask the model passes, which for Saldo and
    // Condicional is the quantity mask set above.
    modelo_->setNumberFormatter(
        [](std::string_view mascara, double valor) { return platform::format::formatFloat(mascara, valor); });

    lDescricao = named<QLabel>("lDescricao", this);
    QFont negrito = lDescricao->font();
    negrito.setBold(true);
    negrito.setPointSize(negrito.pointSize() + 2);
    lDescricao->setFont(negrito);

    RxDBGrid1 = named<QTableView>("RxDBGrid1", this);
    RxDBGrid1->setModel(modelo_.get());
    RxDBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    RxDBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    RxDBGrid1->verticalHeader()->hide();
    QHeaderView* h = RxDBGrid1->horizontalHeader();
    // The grade columns start hidden and Carregar shows the ones in use. The widths set below for
    // them apply once they are shown.
    for (int c : {kProduto, kGrade, kGrade2, kGradeItem, kGradeItem2})
        RxDBGrid1->setColumnHidden(c, true);
    RxDBGrid1->setColumnWidth(kUnidade, 200);
    RxDBGrid1->setColumnWidth(kEstoque, 170);
    RxDBGrid1->setColumnWidth(kGradeItem, 80);
    RxDBGrid1->setColumnWidth(kGradeItem2, 80);
    RxDBGrid1->setColumnWidth(kSaldo, 100);
    h->setStretchLastSection(true);

    auto* fechar = named<QPushButton>("btFechar", "Fechar", this);
    fechar->setAutoDefault(false);
    connect(fechar, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lDescricao);
    layout->addWidget(RxDBGrid1, 1);
    auto* rodape = new QHBoxLayout;
    rodape->addStretch(1);
    rodape->addWidget(fechar);
    layout->addLayout(rodape);
    RxDBGrid1->setFocus();
}

TfrmFiltroEstoqueFiliais::~TfrmFiltroEstoqueFiliais() {
    // The model is destroyed with the dialog's members, before the base class deletes the grid.
    // Detaching it first keeps the grid from holding a destroyed model.
    RxDBGrid1->setModel(nullptr);
}

void TfrmFiltroEstoqueFiliais::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // carregada_ makes Resposta load only once, even if the window is shown again.
    if (carregada_) return;
    carregada_ = true;
    platform::ui::guard([this] { Carregar(); });
}

void TfrmFiltroEstoqueFiliais::Carregar() {
    // Emptied first so the rows are exactly the reply's elements.
    qry.clear();
    const json::Value lista = json::parse(Resposta);
    bool primeiro = true;
    for (const json::Value& v : lista.asArray()) {
        const json::Object& e = v.asObject();
        // Only the first element sets the label and the grade columns. Later elements only add
        // rows.
        if (primeiro) {
            primeiro = false;
            lDescricao->setText(QString::fromStdString(e["n_produto"].asString()));
            const auto grade = [&](const char* item, const char* titulo, int coluna) {
                // A grade column is shown only when the first element's item text is not blank,
                // titled with the matching desc_grade or desc_grade2. If the first element has
                // none, the column stays hidden for every row.
                if (platform::text::trimBlanks(e[item].asString()).empty()) return;
                qry.setFieldLabel(coluna, e[titulo].asString());
                RxDBGrid1->setColumnHidden(coluna, false);
            };
            grade("desc_grade_item", "desc_grade", kGradeItem);
            grade("desc_grade_item2", "desc_grade2", kGradeItem2);
        }
        qry.append();
        // The grade titles are stored on each row too, in the hidden kGrade and kGrade2 columns.
        for (const char* campo : {"n_produto", "n_unidade", "n_estoque", "desc_grade_item", "desc_grade",
                                  "desc_grade_item2", "desc_grade2"})
            qry.field(campo).setString(e[campo].asString());
        qry.field("saldo").setFloat(e["saldo"].asNumber());
        qry.field("condicional").setFloat(e["condicional"].asNumber());
        qry.post();
    }
    // On an empty reply no row is selected and the label stays blank.
    if (!qry.isEmpty()) {
        qry.first();
        RxDBGrid1->selectRow(0);
    }
}

void TfrmFiltroEstoqueFiliais::ConsultarEstoqueFiliais(int64_t produtoId, int64_t gradeId, QWidget* parent,
                                                       const startup::WaitFor& waitFor) {
    TfrmFiltroEstoqueFiliais janela(parent);
    const std::optional<std::string> resposta = printing::BuscarEstoqueFiliais(produtoId, gradeId, waitFor);
    // When the request yields nothing, the window is discarded without ever being shown.
    if (!resposta) return;
    janela.Resposta = *resposta;
    janela.exec();
}

}  // namespace pdv::sale
