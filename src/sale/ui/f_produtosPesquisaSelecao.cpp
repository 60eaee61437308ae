#include "sale/ui/f_produtosPesquisaSelecao.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "platform/format/format.h"
#include "platform/table/table_model.h"
#include "platform/ui/named.h"
#include "platform/ui/qt_dialogs.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "startup/session/untCasasDecimais.h"

namespace pdv::sale {

namespace {

namespace table = platform::table;
using platform::ui::guard;
using platform::ui::named;

struct Coluna {
    const char* campo;
    table::FieldType tipo;
    const char* titulo;
    int largura;
};
constexpr Coluna kColunas[] = {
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
    for (const Coluna& c : kColunas)
        qItens.addField(c.campo, c.tipo, c.titulo);
    qItens.setFieldDisplayFormat(qItens.fieldIndex("saldo"), startup::MascaraDecimal(7, "Q", false, false));
    qItens.setFieldDisplayFormat(qItens.fieldIndex("valor"), startup::MascaraDecimal(7, "U", true, true));
    auto* modelo = modelo_ = new table::TableModel(qItens, this);
    modelo->setNumberFormatter(
        [](std::string_view mascara, double valor) { return platform::format::formatFloat(mascara, valor); });
    gridProdutos = named<QTableView>("gridProdutos", this);
    gridProdutos->setModel(modelo);
    gridProdutos->setSelectionBehavior(QAbstractItemView::SelectRows);
    gridProdutos->setSelectionMode(QAbstractItemView::SingleSelection);
    gridProdutos->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridProdutos->verticalHeader()->hide();
    for (int i = 0; i < static_cast<int>(std::size(kColunas)); ++i)
        if (kColunas[i].largura > 0) gridProdutos->setColumnWidth(i, kColunas[i].largura);
    gridProdutos->setColumnHidden(qItens.fieldIndex("grade_id"), true);
    gridProdutos->installEventFilter(this);
    connect(gridProdutos, &QTableView::doubleClicked, this,
            [this] { guard([this] { gridProdutosDblClick(); }); });

    StatusBar1 = named<QStatusBar>("StatusBar1", this);
    StatusBar1->setSizeGripEnabled(false);
    StatusPanel = named<QLabel>("StatusPanel", "", this);
    StatusBar1->addWidget(StatusPanel, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(gridProdutos, 1);
    layout->addWidget(StatusBar1);
}

Tf_produtosPesquisaSelecao::~Tf_produtosPesquisaSelecao() {
    gridProdutos->setModel(nullptr);
    delete modelo_;
}

void Tf_produtosPesquisaSelecao::gridProdutosDblClick() {
    if (qItens.isEmpty()) return;
    const int linha = gridProdutos->currentIndex().isValid() ? gridProdutos->currentIndex().row() : 0;
    startup::TSessao& sessao = startup::Sessao();
    sessao.IdSelecionado = qItens.cell(linha, qItens.fieldIndex("id")).asString();
    sessao.GradeSelecionada = std::to_string(qItens.cell(linha, qItens.fieldIndex("grade_id")).asInteger());
    accept();
}

bool Tf_produtosPesquisaSelecao::eventFilter(QObject* watched, QEvent* event) {
    if (watched == gridProdutos && event->type() == QEvent::KeyPress) {
        const int tecla = static_cast<QKeyEvent*>(event)->key();
        if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter) {
            guard([this] { gridProdutosDblClick(); });
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void Tf_produtosPesquisaSelecao::Escolher(const platform::json::Array& linhas, const std::string& status) {
    Tf_produtosPesquisaSelecao janela;
    for (const platform::json::Value& v : linhas) {
        const platform::json::Object& l = v.asObject();
        janela.qItens.append();
        for (const Coluna& c : kColunas)
            if (const platform::json::Value* valor = l.find(c.campo))
                janela.qItens.field(c.campo).setJson(*valor);
        janela.qItens.post();
    }
    janela.StatusPanel->setText(QString::fromStdString(status));
    janela.qItens.first();
    if (!janela.qItens.isEmpty())
        janela.gridProdutos->setCurrentIndex(janela.gridProdutos->model()->index(0, 0));
    janela.gridProdutos->setFocus();
    janela.exec();
}

}  // namespace pdv::sale
