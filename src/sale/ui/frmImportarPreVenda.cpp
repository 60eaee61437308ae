#include "sale/ui/frmImportarPreVenda.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "platform/dialogs/dialogs.h"
#include "platform/format/format.h"
#include "platform/format/shop_clock.h"
#include "platform/ui/enter_key.h"
#include "platform/ui/grid_tools.h"
#include "platform/ui/named.h"
#include "platform/ui/qt_dialogs.h"
#include "sale/prevenda/fecha_prevenda.h"
#include "sale/prevenda/importar_prevenda.h"
#include "sale/prevenda/pedido.h"
#include "sale/ui/lista_retaguarda.h"
#include "startup/base/rotinas.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "startup/ui/base/frmWait.h"

namespace pdv::sale {

namespace json = platform::json;
using platform::ui::guard;
using platform::ui::named;

namespace {

constexpr ColunaLista kColunas[] = {{"documento", "N. Pre Venda", 90}, {"data_emissao", "Data", 120},
                                    {"nome", "Cliente", 350},          {"n_prazo", "Condição", 120},
                                    {"n_vendedor", "Vendedor", 120},   {"total_nota", "Total", 120},
                                    {"comanda", "Comanda", 70}};

std::string celula(json::Object& linha, const char* campo) {
    startup::TSessao& s = startup::Sessao();
    const std::string nome(campo);
    if (nome == "total_nota") return s.DinheiroNaTela(linha.number(campo));
    if (nome == "data_emissao") {
        // The moment the pre-sale was parked, on the shop's clock.
        const auto d = platform::format::parseIso8601(linha.str(campo));
        return d ? platform::format::atShopOffset(*d).toString("dd/MM/yyyy HH:mm").toStdString()
                 : linha.str(campo);
    }
    return linha.str(campo);
}

}  // namespace

TfrmImportarPreVenda::TfrmImportarPreVenda(QWidget* parent) : QDialog(parent) {
    setObjectName("frmImportarPreVenda");
    setWindowTitle("Tobrik Sistemas :: Importar Pré-Venda");
    RxDBGrid1 = named<QTableWidget>("RxDBGrid1", this);
    montarGradeLista(RxDBGrid1, kColunas);
    SpeedButton1 = named<QPushButton>("SpeedButton1", "Confirmar (F6)", this);
    btprint_venda = named<QPushButton>("btprint_venda", "Imprimir", this);
    acConfirmar = named<QAction>("acConfirmar", "Confirmar (F6)", this);
    acConfirmar->setShortcut(Qt::Key_F6);
    acFecharJanela = named<QAction>("acFecharJanela", "Fechar Janela", this);
    addAction(acConfirmar);
    auto* botoes = new QHBoxLayout;
    botoes->addStretch();
    botoes->addWidget(btprint_venda);
    botoes->addWidget(SpeedButton1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(RxDBGrid1);
    layout->addLayout(botoes);
    platform::ui::installGridTools(RxDBGrid1);
    resize(1000, 480);
    connect(acConfirmar, &QAction::triggered, this, [this] { guard([this] { acConfirmarExecute(); }); });
    connect(SpeedButton1, &QPushButton::clicked, this, [this] { guard([this] { acConfirmarExecute(); }); });
    connect(btprint_venda, &QPushButton::clicked, this, [this] { guard([this] { btprint_vendaClick(); }); });
}

bool TfrmImportarPreVenda::Executar() {
    TfrmImportarPreVenda janela(QApplication::activeWindow());
    janela.exec();
    return janela.Importada;
}

void TfrmImportarPreVenda::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    Importada = false;
    // The window paints first; the list comes behind the wait window.
    if (espera_.primeiraExibicao()) espera_.depoisDePintar([this] { BuscarPreVendas(); });
}

void TfrmImportarPreVenda::reject() {
    if (espera_.ocupada()) return;
    QDialog::reject();
}

void TfrmImportarPreVenda::BuscarPreVendas() {
    qry = json::Array{};
    RxDBGrid1->setRowCount(0);
    const std::optional<json::Array> lista = sale::BuscarPreVendas(espera_);
    if (!lista) return;
    qry = *lista;
    PreencherGradeLista(RxDBGrid1, qry, [](json::Object& linha, int, int c) {
        return new QTableWidgetItem(QString::fromStdString(celula(linha, kColunas[c].campo)));
    });
    if (!qry.empty()) RxDBGrid1->selectRow(0);
    RxDBGrid1->setFocus();
}

int TfrmImportarPreVenda::linhaAtual() const {
    if (qry.empty()) return -1;
    const int r = RxDBGrid1->currentRow();
    return r < 0 ? 0 : r;
}

void TfrmImportarPreVenda::acConfirmarExecute() {
    const int r = linhaAtual();
    if (r < 0) {
        platform::dialogs::warning("Nenhuma Pré-Venda Selecionada");
        return;
    }
    json::Object linha = qry.begin()[r].asObject();
    // Only an import that wrote the draft counts: a refused or failed one leaves the window open.
    if (ImportarPreVenda(linha.integer("id"), espera_) <= 0) return;
    Importada = true;
    accept();
}

void TfrmImportarPreVenda::btprint_vendaClick() {
    const int r = linhaAtual();
    if (r < 0) return;
    json::Object linha = qry.begin()[r].asObject();
    std::optional<json::Object> documento = BuscarPedido(linha.integer("id"), espera_);
    if (documento) ImprimirPreVenda(*documento);
}

}  // namespace pdv::sale
