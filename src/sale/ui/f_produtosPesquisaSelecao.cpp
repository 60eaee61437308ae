/*
 * Builds a passive pick list: Escolher copies each JSON row into the in-memory table qItens, which
 * a TableModel shows in the grid that MontarGradeProdutos builds, and runs the dialog modally. A
 * double click, or Enter caught by eventFilter, calls gridProdutosDblClick. That records the
 * picked id and grade id in escolha_, copies them into the session and accepts. Escolher returns
 * escolha_, which stays empty when the dialog closes any other way.
 */
#include "sale/ui/f_produtosPesquisaSelecao.h"

#include <QKeyEvent>
#include <QVBoxLayout>

#include "platform/table/table_model.h"
#include "platform/ui/named.h"
#include "platform/ui/qt_dialogs.h"
#include "sale/ui/grade_produtos.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "startup/session/untCasasDecimais.h"

namespace pdv::sale {

namespace {

namespace table = platform::table;
using platform::ui::guard;
using platform::ui::named;

// Both the field setup and Escolher read this list: every row fills only the fields named here,
// matched by name against the JSON keys. Both un_medida and grade_id are given a width of 0.
constexpr ColunaProduto kColunas[] = {
    {"id", table::FieldType::Integer, "ID", 80},
    {"descricao", table::FieldType::String, "Descrição", 330},
    {"grade_1", table::FieldType::String, "Grade", 60},
    {"grade_2", table::FieldType::String, "Grade", 60},
    {"n_marca", table::FieldType::String, "Marca", 150},
    {"saldo", table::FieldType::Float, "Saldo", 90},
    {"un_medida", table::FieldType::String, "UN", 0},
    {"valor", table::FieldType::Float, "Valor", 120},
    {"grade_id", table::FieldType::Integer, "grade_id", 0},
};

}  // namespace

Tf_produtosPesquisaSelecao::Tf_produtosPesquisaSelecao(QWidget* parent) : QDialog(parent) {
    setObjectName("f_produtosPesquisaSelecao");
    setWindowTitle("Tobrik Sistemas :: Selecção de Grade");
    resize(1000, 400);
    DefinirCampos(qItens, kColunas);
    // Saldo and valor take their display masks from startup's decimal settings. The two calls pass
    // different mask kinds, so quantity and price can show different numbers of places.
    qItens.setFieldDisplayFormat(qItens.fieldIndex("saldo"), startup::MascaraDecimal(7, "Q", false, false));
    qItens.setFieldDisplayFormat(qItens.fieldIndex("valor"), startup::MascaraDecimal(7, "U", true, true));
    modelo_ = new table::TableModel(qItens, this);
    // The grid gets the grade_id column index and a callback to gridProdutosDblClick, so a double
    // click inside the grid reaches the pick.
    gridProdutos = MontarGradeProdutos(this, modelo_, kColunas, qItens.fieldIndex("grade_id"),
                                       [this] { gridProdutosDblClick(); });
    StatusBar1 = MontarBarraStatus(this, StatusPanel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(gridProdutos, 1);
    layout->addWidget(StatusBar1);
}

Tf_produtosPesquisaSelecao::~Tf_produtosPesquisaSelecao() {
    // The model is parented to the dialog, and the QObject base would delete it only after the
    // member qItens is destroyed. Detaching it from the view and deleting it here means it never
    // outlives the table it reads.
    gridProdutos->setModel(nullptr);
    delete modelo_;
}

void Tf_produtosPesquisaSelecao::gridProdutosDblClick() {
    if (qItens.isEmpty()) return;
    // With no current cell, the first row is taken, so a pick on a non-empty list always yields a
    // row.
    const int linha = gridProdutos->currentIndex().isValid() ? gridProdutos->currentIndex().row() : 0;
    // The grade id is read as an integer and turned into text, so a row whose grade_id was never
    // set or is zero gives "0".
    escolha_ =
        VarianteEscolhida{qItens.cell(linha, qItens.fieldIndex("id")).asString(),
                          std::to_string(qItens.cell(linha, qItens.fieldIndex("grade_id")).asInteger())};
    startup::TSessao& sessao = startup::Sessao();
    sessao.IdSelecionado = escolha_->produtoId;
    sessao.GradeSelecionada = escolha_->gradeId;
    // The caller reads the result only after exec returns, so escolha_ and the session must be
    // written before accept.
    accept();
}

bool Tf_produtosPesquisaSelecao::eventFilter(QObject* watched, QEvent* event) {
    // This applies only where the filter is installed on the grid. Return and Enter are consumed
    // by returning true, so the dialog's default-button handling never sees them.
    if (watched == gridProdutos && event->type() == QEvent::KeyPress) {
        const int tecla = static_cast<QKeyEvent*>(event)->key();
        if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter) {
            guard([this] { gridProdutosDblClick(); });
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

std::optional<VarianteEscolhida> Tf_produtosPesquisaSelecao::Escolher(const platform::json::Array& linhas,
                                                                      const std::string& status) {
    Tf_produtosPesquisaSelecao janela;
    // A field absent from a JSON row is left as append created it; keys not in kColunas are
    // ignored.
    for (const platform::json::Value& v : linhas) {
        const platform::json::Object& l = v.asObject();
        janela.qItens.append();
        for (const ColunaProduto& c : kColunas)
            if (const platform::json::Value* valor = l.find(c.campo))
                janela.qItens.field(c.campo).setJson(*valor);
        janela.qItens.post();
    }
    janela.StatusPanel->setText(QString::fromStdString(status));
    // The grid gets a current index on row 0 when there are rows, so Enter right after opening
    // picks the first row without any navigation.
    janela.qItens.first();
    if (!janela.qItens.isEmpty())
        janela.gridProdutos->setCurrentIndex(janela.gridProdutos->model()->index(0, 0));
    janela.gridProdutos->setFocus();
    janela.exec();
    return janela.escolha_;
}

}  // namespace pdv::sale
