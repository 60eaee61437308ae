#include "sale/ui/frmTintometrico.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <iterator>

#include "platform/dialogs/dialogs.h"
#include "platform/format/format.h"
#include "platform/text/ascii.h"
#include "platform/ui/named.h"
#include "platform/ui/qt_dialogs.h"
#include "platform/ui/tab_order.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "startup/session/untCasasDecimais.h"
#include "startup/ui/base/frmWait.h"

namespace pdv::sale {

namespace dialogs = platform::dialogs;
using platform::table::Table;
using platform::ui::named;

namespace {

constexpr const char* kPrecoZerado = "R$ 0.00";

// The combo's items: one per row, the text field shown, the key field as the item's data; no
// choice made.
void preencher(QComboBox* combo, Table& tabela, const char* chave, const char* texto) {
    combo->clear();
    for (int i = 0; i < tabela.recordCount(); ++i) {
        combo->addItem(QString::fromStdString(tabela.cell(i, tabela.fieldIndex(texto)).asString()),
                       QVariant::fromValue<qlonglong>(tabela.cell(i, tabela.fieldIndex(chave)).asInteger()));
    }
    combo->setCurrentIndex(-1);
}

bool escolhido(const QComboBox* combo) {
    return combo->currentIndex() >= 0;
}

int64_t chave(const QComboBox* combo) {
    return combo->currentIndex() >= 0 ? combo->currentData().toLongLong() : 0;
}

std::string chaveTexto(const QComboBox* combo) {
    return escolhido(combo) ? std::to_string(chave(combo)) : std::string();
}

std::string texto(const QLineEdit* e) {
    return e->text().toStdString();
}

int canal(const json::Object& cor, const char* nome) {
    return static_cast<int>(std::clamp<int64_t>(cor[nome].asInteger(), 0, 255));
}

// A button that Enter does not press.
QPushButton* novoBotao(QWidget* janela, const char* nome, const char* legenda) {
    auto* b = named<QPushButton>(nome, legenda, janela);
    b->setAutoDefault(false);
    return b;
}

}  // namespace

void ComboTintometrico::setReadOnly(bool somenteLeitura) {
    somenteLeitura_ = somenteLeitura;
    aplicar();
}

void ComboTintometrico::setActive(bool ativo) {
    ativo_ = ativo;
    aplicar();
}

TfrmTintometrico::TfrmTintometrico(QWidget* parent) : QDialog(parent) {
    setObjectName("frmTintometrico");
    setWindowTitle("Varnel Sistemas  :: Tintometrico");
    resize(860, 560);

    auto* raiz = new QVBoxLayout(this);
    montarCampos(raiz);
    montarGrade(raiz);
    montarRodape(raiz);
    ligarPassos();
}

// The steps, a row each: system, collection, colour, product and base, packaging, group and
// brand.
void TfrmTintometrico::montarCampos(QVBoxLayout* raiz) {
    auto* campos = new QGridLayout;
    raiz->addLayout(campos);

    auto rotulo = [this](const char* t) { return new QLabel(t, this); };
    auto botao = [this](const char* nome, const char* legenda) { return novoBotao(this, nome, legenda); };
    auto combo = [this](const char* nome) {
        auto* c = new ComboTintometrico(this);
        c->setObjectName(nome);
        c->setMinimumWidth(260);
        return c;
    };
    auto edicao = [this](const char* nome) { return named<QLineEdit>(nome, this); };

    cbTintoMetrico = combo("cbTintoMetrico");
    btTintometrico = botao("btTintometrico", "Selecionar");
    cbColecao = combo("cbColecao");
    btColecao = botao("btColecao", "Selecionar");
    edtCodigoCorUsuario = edicao("edtCodigoCorUsuario");
    btCodigoCor = botao("btCodigoCor", "Buscar Cor");
    edtNomeCor = edicao("edtNomeCor");
    pnlCor = named<QFrame>("pnlCor", this);
    pnlCor->setFrameShape(QFrame::Box);
    pnlCor->setMinimumSize(60, 24);
    pnlCor->setAutoFillBackground(true);
    cbTipoBase = combo("cbTipoBase");
    btBuscaPreco = botao("btBuscaPreco", "Buscar Preço");
    edtBase = edicao("edtBase");
    edtGrupo = edicao("edtGrupo");
    edtMarca = edicao("edtMarca");
    cbEmbalagem = combo("cbEmbalagem");

    campos->addWidget(rotulo("Sistema Tintometrico"), 0, 0);
    campos->addWidget(cbTintoMetrico, 0, 1);
    campos->addWidget(btTintometrico, 0, 2);
    campos->addWidget(rotulo("Coleção"), 1, 0);
    campos->addWidget(cbColecao, 1, 1);
    campos->addWidget(btColecao, 1, 2);
    campos->addWidget(rotulo("Codigo Cor"), 2, 0);
    campos->addWidget(edtCodigoCorUsuario, 2, 1);
    campos->addWidget(btCodigoCor, 2, 2);
    campos->addWidget(rotulo("Nome Cor"), 2, 3);
    campos->addWidget(edtNomeCor, 2, 4);
    campos->addWidget(pnlCor, 2, 5);
    campos->addWidget(rotulo("Produto"), 3, 0);
    campos->addWidget(cbTipoBase, 3, 1);
    campos->addWidget(rotulo("Base"), 3, 3);
    campos->addWidget(edtBase, 3, 4);
    campos->addWidget(rotulo("Embalagem"), 4, 0);
    campos->addWidget(cbEmbalagem, 4, 1);
    campos->addWidget(btBuscaPreco, 4, 2);
    campos->addWidget(rotulo("Grupo"), 4, 3);
    campos->addWidget(edtGrupo, 4, 4);
    campos->addWidget(rotulo("Marca"), 5, 3);
    campos->addWidget(edtMarca, 5, 4);
}

// The items of the formula.
void TfrmTintometrico::montarGrade(QVBoxLayout* raiz) {
    gridItens = named<QTableView>("gridItens", this);
    modeloItens = new platform::table::TableModel(listas.qryItens, this);
    modeloItens->setNumberFormatter(
        [](std::string_view mascara, double valor) { return platform::format::formatFloat(mascara, valor); });
    gridItens->setModel(modeloItens);
    gridItens->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridItens->setSelectionBehavior(QAbstractItemView::SelectRows);
    gridItens->verticalHeader()->hide();
    gridItens->horizontalHeader()->setStretchLastSection(true);
    for (const char* oculto : {"custo_medio", "marca_id", "unidade_id"})
        gridItens->setColumnHidden(listas.qryItens.fieldIndex(oculto), true);
    gridItens->setColumnWidth(listas.qryItens.fieldIndex("descricao"), 320);
    raiz->addWidget(gridItens, 1);
}

// The price, "Limpar" and "Confirmar".
void TfrmTintometrico::montarRodape(QVBoxLayout* raiz) {
    auto* rodape = new QHBoxLayout;
    pnlPreco = named<QLabel>("pnlPreco", kPrecoZerado, this);
    QFont grande = pnlPreco->font();
    grande.setPointSize(18);
    grande.setBold(true);
    pnlPreco->setFont(grande);
    BitBtn5 = novoBotao(this, "BitBtn5", "Limpar");
    btConfirma = novoBotao(this, "btConfirma", "&Confirmar");
    rodape->addWidget(pnlPreco, 1);
    rodape->addWidget(BitBtn5);
    rodape->addWidget(btConfirma);
    raiz->addLayout(rodape);
}

// Each button's step, the keyboard's order through the steps, Enter on the colour code.
void TfrmTintometrico::ligarPassos() {
    auto ligar = [this](QPushButton* b, void (TfrmTintometrico::*slot)()) {
        connect(b, &QPushButton::clicked, this, [this, slot] { passo(slot); });
    };
    ligar(btTintometrico, &TfrmTintometrico::btTintometricoClick);
    ligar(btColecao, &TfrmTintometrico::btColecaoClick);
    ligar(btCodigoCor, &TfrmTintometrico::btCodigoCorClick);
    ligar(btBuscaPreco, &TfrmTintometrico::btBuscaPrecoClick);
    ligar(btConfirma, &TfrmTintometrico::btConfirmaClick);
    ligar(BitBtn5, &TfrmTintometrico::Reiniciar);
    // The keyboard follows the steps; a closed step is skipped.
    platform::ui::ordemTab({cbTintoMetrico, btTintometrico, cbColecao, btColecao, edtCodigoCorUsuario,
                            btCodigoCor, cbTipoBase, cbEmbalagem, btBuscaPreco, btConfirma, BitBtn5,
                            gridItens});
    // The colour code acts on Enter.
    connect(edtCodigoCorUsuario, &QLineEdit::returnPressed, this,
            [this] { passo(&TfrmTintometrico::btCodigoCorClick); });
    connect(cbTipoBase, &QComboBox::activated, this, [this] { passo(&TfrmTintometrico::cbTipoBaseSelect); });
    connect(cbEmbalagem, &QComboBox::activated, this,
            [this] { passo(&TfrmTintometrico::cbEmbalagemSelect); });
}

TfrmTintometrico::~TfrmTintometrico() {
    // The grid's model observes a list of this window's own, which goes before the window's
    // children do: the model goes first.
    gridItens->setModel(nullptr);
    delete modeloItens;
}

ResultadoTintometrico TfrmTintometrico::Executar(QWidget* parent) {
    TfrmTintometrico janela(parent);
    janela.exec();
    ResultadoTintometrico r;
    r.ProdutoId = janela.ProdutoId;
    r.Descricao = janela.Descricao;
    r.ValorTotal = janela.ValorTotal;
    r.CustoTotal = janela.CustoTotal;
    return r;
}

void TfrmTintometrico::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The window paints first; the systems are then loaded behind the wait window.
    if (espera_.primeiraExibicao()) espera_.depoisDePintar([this] { FormShow(); });
}

void TfrmTintometrico::passo(void (TfrmTintometrico::*handler)()) {
    espera_.executar([this, handler] { (this->*handler)(); });
}

void TfrmTintometrico::done(int resultado) {
    if (espera_.ocupada()) return;
    if (listas.qryItens.isEmpty()) ProdutoId = 0;
    QDialog::done(resultado);
}

void TfrmTintometrico::corDoPainel(int r, int g, int b) {
    QPalette p = pnlCor->palette();
    p.setColor(QPalette::Window, QColor(r, g, b));
    pnlCor->setPalette(p);
}

void TfrmTintometrico::precoZerado() {
    pnlPreco->setText(kPrecoZerado);
}

void TfrmTintometrico::Reiniciar() {
    for (ComboTintometrico* c : {cbColecao, cbTipoBase, cbEmbalagem}) {
        c->clear();
        c->setActive(false);
    }
    listas.qryColecao.clear();
    for (QLineEdit* e : {edtCodigoCorUsuario, edtNomeCor, edtBase, edtMarca, edtGrupo}) {
        e->clear();
        e->setEnabled(false);
    }
    for (QPushButton* b : {btColecao, btCodigoCor, btBuscaPreco, btConfirma})
        b->setEnabled(false);
    cbTintoMetrico->setReadOnly(false);
    cbColecao->setReadOnly(false);
    precoZerado();
    corDoPainel(255, 255, 255);
    btTintometrico->setEnabled(true);
    cbTintoMetrico->setFocus();
}

void TfrmTintometrico::FormShow() {
    Reiniciar();
    TTintometrico servico(espera_);
    servico.Listar(listas.qryTintometrico);
    preencher(cbTintoMetrico, listas.qryTintometrico, "id", "descricao");
    if (cbTintoMetrico->count() == 1) cbTintoMetrico->setCurrentIndex(0);
    cbTintoMetrico->setFocus();
}

void TfrmTintometrico::btTintometricoClick() {
    // With no system chosen there is nothing to ask the service.
    if (!escolhido(cbTintoMetrico)) {
        dialogs::warning("Sistema Tintometrico não informado");
        return;
    }
    const std::string sistema = chaveTexto(cbTintoMetrico);
    try {
        TTintometrico servico(espera_);
        servico.Colecoes(listas.qryColecao, sistema);
    } catch (const std::exception&) {
        dialogs::warning("Sistema Tintometrico não informado");
        return;
    }
    preencher(cbColecao, listas.qryColecao, "codColecao", "nomeColecao");
    btTintometrico->setEnabled(false);
    cbColecao->setActive(true);
    btColecao->setEnabled(true);
    listas.qryItens.clear();
    if (sistema == "1") {
        cbColecao->setCurrentIndex(cbColecao->findData(QVariant::fromValue<qlonglong>(5004)));
        edtMarca->setText("DACAR");
    }
    cbTintoMetrico->setReadOnly(true);
    cbColecao->setFocus();
}

void TfrmTintometrico::btColecaoClick() {
    if (!escolhido(cbColecao)) {
        dialogs::information("Coleção não informada");
        return;
    }
    if (chave(cbColecao) > 0) cbColecao->setReadOnly(true);
    edtCodigoCorUsuario->setEnabled(true);
    btCodigoCor->setEnabled(true);
    btColecao->setEnabled(false);
    edtCodigoCorUsuario->clear();
    edtCodigoCorUsuario->setFocus();
}

void TfrmTintometrico::btCodigoCorClick() {
    const std::string codigo(platform::text::trimBlanks(texto(edtCodigoCorUsuario)));
    if (codigo.empty()) {
        dialogs::information("Codigo não informado!");
        edtCodigoCorUsuario->setFocus();
        return;
    }
    TTintometrico servico(espera_);
    try {
        json::Object corpo;
        corpo.put("colecaoID", chave(cbColecao));
        corpo.put("corUsuario", edtCodigoCorUsuario->text().toUpper().toStdString());
        servico.BuscarCor(listas.qryBase, corpo, chaveTexto(cbTintoMetrico));
    } catch (const std::exception&) {
        dialogs::warning("Sistema Tintometrico não informado");
        return;
    }
    json::Object& cor = servico.RespostaCor;
    edtNomeCor->setText(QString::fromStdString(cor["nomeCor"].asString()));
    corDoPainel(canal(cor, "r"), canal(cor, "g"), canal(cor, "b"));
    CodCor = cor["codCor"].asString();

    preencher(cbTipoBase, listas.qryBase, "codProduto", "nomeProduto");
    cbTipoBase->setReadOnly(false);
    cbTipoBase->setActive(true);
    cbEmbalagem->clear();
    edtGrupo->clear();
    cbEmbalagem->setReadOnly(true);
    cbEmbalagem->setActive(false);
    btBuscaPreco->setEnabled(false);
    btConfirma->setEnabled(false);
    listas.qryItens.clear();
    precoZerado();
    if (cbTipoBase->count() > 0) cbTipoBase->setFocus();
}

void TfrmTintometrico::cbTipoBaseSelect() {
    if (!escolhido(cbTipoBase)) return;
    const int64_t produto = chave(cbTipoBase);
    Table& bases = listas.qryBase;
    int linha = -1;
    for (int i = 0; i < bases.recordCount() && linha < 0; ++i)
        if (bases.cell(i, bases.fieldIndex("codProduto")).asInteger() == produto) linha = i;
    if (linha < 0) return;
    edtGrupo->setText(
        QString::fromStdString(bases.cell(linha, bases.fieldIndex("descricaoGrupoProduto")).asString()));
    edtBase->setText(QString::fromStdString(bases.cell(linha, bases.fieldIndex("nomeBase")).asString()));
    precoZerado();
    cbEmbalagem->clear();
    CodBase = bases.cell(linha, bases.fieldIndex("codBase")).asString();

    json::Object corpo;
    corpo.put("produtoID", std::to_string(produto));
    corpo.put("baseID", CodBase);
    TTintometrico servico(espera_);
    servico.Embalagens(listas.qryEmbalagens, corpo, chaveTexto(cbTintoMetrico));
    preencher(cbEmbalagem, listas.qryEmbalagens, "codEmbalagem", "descricaoEmbalagem");
    cbEmbalagem->setReadOnly(false);
    cbEmbalagem->setActive(true);
    btBuscaPreco->setEnabled(true);
    btConfirma->setEnabled(false);
}

void TfrmTintometrico::cbEmbalagemSelect() {
    listas.qryItens.clear();
    precoZerado();
    btConfirma->setEnabled(false);
}

void TfrmTintometrico::btBuscaPrecoClick() {
    startup::TSessao& sessao = startup::Sessao();
    json::Object corpo;
    corpo.put("codColecao", chaveTexto(cbColecao));
    corpo.put("codCor", CodCor);
    corpo.put("codProduto", chaveTexto(cbTipoBase));
    corpo.put("codBase", CodBase);
    corpo.put("codEmbalagem", chaveTexto(cbEmbalagem));
    corpo.put("quantidade", 1);
    corpo.put("tabela_id", sessao.TabelaPrecoId());
    corpo.put("empresa_id", sessao.EmpresaId());
    TTintometrico servico(espera_);
    servico.Precos(listas.qryItens, corpo, chaveTexto(cbTintoMetrico));

    const TotaisTintometrico totais = SomarItensTintometrico(listas.qryItens);
    ValorTotal = totais.valor;
    CustoTotal = totais.custo;
    Table& itens = listas.qryItens;
    itens.setFieldDisplayFormat(itens.fieldIndex("quantidade"),
                                startup::MascaraDecimal(7, "Q", false, false));
    itens.setFieldDisplayFormat(itens.fieldIndex("valor"), startup::MascaraDecimal(7, "U", false, false));
    itens.setFieldDisplayFormat(itens.fieldIndex("subtotal"), sessao.MascaraTotalizador(true));
    pnlPreco->setText(QString::fromStdString(sessao.DinheiroNaTela(ValorTotal)));
    // A price money cannot hold is no price: it cannot be confirmed.
    if (!totais.cabe) {
        btConfirma->setEnabled(false);
        platform::dialogs::error("Valor Invalido");
        return;
    }
    btConfirma->setEnabled(true);
    btConfirma->setFocus();
}

void TfrmTintometrico::btConfirmaClick() {
    Table& itens = listas.qryItens;
    itens.first();
    ProdutoId = itens.field("produto_id").asInteger();
    Descricao = DescricaoTintometrico(itens.field("descricao").asString(), texto(edtBase),
                                      texto(edtCodigoCorUsuario));
    accept();
}

}  // namespace pdv::sale
