/*
 * Shows the cost analysis of one sale. FormShow passes VendaId to AnalisarCustoVenda and copies
 * each analysed item into the in-memory table qItens, which a TableModel shows in DBGrid1. It then
 * writes the five sale-wide figures into the labels of the totals panel. The masks come from the
 * session on every show, and Executar sets VendaId before exec so the first show already reads the
 * right sale.
 */
#include "sale/ui/f_vendaCusto.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>

#include "platform/format/format.h"
#include "platform/text/numbers.h"
#include "platform/ui/named.h"
#include "platform/ui/qt_dialogs.h"
#include "sale/draft/venda_custo.h"
#include "startup/session/tobrik_pdv_sessao.h"

namespace pdv::sale {

namespace table = platform::table;
using platform::ui::named;

namespace {

// A caption over one figure of the totals panel.
QLabel* figura(QHBoxLayout* painel, const char* titulo, const char* nome, QWidget* pai) {
    auto* caixa = new QVBoxLayout;
    auto* legenda = new QLabel(titulo, pai);
    // The value label is named so it can be found by object name. It starts at "0" until FormShow
    // writes the figure.
    auto* valor = named<QLabel>(nome, "0", pai);
    valor->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    valor->setStyleSheet("color: blue; font-weight: bold; font-size: 14pt;");
    caixa->addWidget(legenda);
    caixa->addWidget(valor);
    painel->addLayout(caixa);
    return valor;
}

}  // namespace

Tf_vendaCusto::Tf_vendaCusto(QWidget* parent) : QDialog(parent) {
    setObjectName("f_vendaCusto");
    setWindowTitle("Tobrik Sistemas :: Analise Custo x Vendas");
    resize(900, 480);

    qItens.addField("produto_id", table::FieldType::Integer, "Produto ID");
    qItens.addField("descricao", table::FieldType::String, "Descrição");
    qItens.addField("valor_final", table::FieldType::Float, "Sub Total");
    qItens.addField("custo", table::FieldType::Float, "Custo");
    qItens.addField("lucro", table::FieldType::Float, "Lucro Bruto");
    qItens.addField("margem", table::FieldType::Float, "Margem");
    qItens.addField("contribuicao", table::FieldType::Float, "Contribuição");
    // The model is owned by unique_ptr, not by the dialog, so it is destroyed along with the
    // members instead of by the QObject base.
    modelo_ = std::make_unique<table::TableModel>(qItens);
    // The model turns each Float field into text through formatFloat with that field's display
    // mask, which FormShow sets from the session.
    modelo_->setNumberFormatter(
        [](std::string_view mascara, double valor) { return platform::format::formatFloat(mascara, valor); });

    DBGrid1 = named<QTableView>("DBGrid1", this);
    DBGrid1->setModel(modelo_.get());
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);

    // The totals panel; its figures read from right to left as the sale's summary.
    auto* painel = named<QFrame>("Panel1", this);
    auto* totais = new QHBoxLayout(painel);
    // Each call adds a caption and a value column to the panel left to right, in the order of
    // these calls.
    lMargem = figura(totais, "Margem/Custo", "lMargem", painel);
    lCusto = figura(totais, "Total Custo", "lCusto", painel);
    lVenda = figura(totais, "Total Venda", "lVenda", painel);
    lLucro = figura(totais, "Total Lucro", "lLucro", painel);
    lMargemContribuicao = figura(totais, "Margem Contribuição", "lMargemContribuicao", painel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(DBGrid1, 1);
    layout->addWidget(painel);
    DBGrid1->setFocus();
}

// modelo_ is declared after qItens, so the defaulted destructor destroys the model first and it
// never reads a destroyed table.
Tf_vendaCusto::~Tf_vendaCusto() = default;

void Tf_vendaCusto::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    platform::ui::guard([this] { FormShow(); });
}

void Tf_vendaCusto::FormShow() {
    startup::TSessao& sessao = startup::Sessao();
    // Money columns use the totals mask and the two ratio columns the percentage mask; the same
    // two masks format the totals labels below.
    const std::string dinheiro = sessao.MascaraTotalizador(true);
    const std::string percentual = sessao.MascaraPercentual(true);
    for (const char* campo : {"valor_final", "custo", "lucro"})
        qItens.setFieldDisplayFormat(qItens.fieldIndex(campo), dinheiro);
    for (const char* campo : {"margem", "contribuicao"})
        qItens.setFieldDisplayFormat(qItens.fieldIndex(campo), percentual);

    // FormShow runs on every show, so the table is emptied first and the rows never pile up.
    qItens.clear();
    // A VendaId that does not parse as a whole number analyses sale 0.
    const AnaliseCusto analise = AnalisarCustoVenda(platform::text::parseWhole(VendaId).value_or(0));
    for (const ItemCusto& item : analise.itens) {
        qItens.append();
        qItens.field("produto_id").setInteger(item.produtoId);
        qItens.field("descricao").setString(item.descricao);
        qItens.field("valor_final").setFloat(item.valorFinal);
        qItens.field("custo").setFloat(item.custo);
        qItens.field("lucro").setFloat(item.lucro);
        qItens.field("margem").setFloat(item.margem);
        qItens.field("contribuicao").setFloat(item.contribuicao);
        qItens.post();
    }
    if (!qItens.isEmpty()) qItens.first();
    DBGrid1->resizeColumnsToContents();
    // Column widths fit the contents first, then the description takes whatever width the view has
    // left.
    DBGrid1->horizontalHeader()->setSectionResizeMode(qItens.fieldIndex("descricao"), QHeaderView::Stretch);

    // Totals money cannot hold are no figures.
    const auto texto = [&analise](const std::string& mascara, double valor) {
        // When analise.cabe is false, all five labels read "Valor Invalido" instead of a number,
        // including the two percentages.
        return analise.cabe ? QString::fromStdString(platform::format::formatFloat(mascara, valor))
                            : QStringLiteral("Valor Invalido");
    };
    lLucro->setText(texto(dinheiro, analise.totalLucro));
    lCusto->setText(texto(dinheiro, analise.totalCusto));
    lVenda->setText(texto(dinheiro, analise.totalVenda));
    lMargemContribuicao->setText(texto(percentual, analise.margemContribuicao));
    lMargem->setText(texto(percentual, analise.margemCusto));
}

void Tf_vendaCusto::Executar(int64_t vendaId) {
    Tf_vendaCusto janela;
    // The id is stored as text because VendaId is the string the window reads back in FormShow.
    janela.VendaId = std::to_string(vendaId);
    janela.exec();
}

}  // namespace pdv::sale
