/*
 * Builds the price consultation window and fills it from the product object the back office
 * returns. The constructor builds the parts in a fixed order and then empties the display.
 * ConsultarPreco and Executar run the window modally, the first with a code and ConsultaDireta on.
 * Typed keys reach TeclaDigitada through keyPressEvent and through the event filter on the grid
 * and the note, and they build the code in lCodigo. Enter, or the first show in direct mode, calls
 * Consultar, which asks ConsultarProduto and hands the object to Mostrar. Mostrar fills the
 * labels, qGrade and the pictures and shows the parts that Limpar hid. Clicks and shortcuts run
 * their work through executar, that is espera_.
 */
#include "sale/ui/view_produtos_consulta.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/dialogs/dialogs.h"
#include "platform/format/format.h"
#include "platform/text/ascii.h"
#include "platform/text/numbers.h"
#include "platform/ui/named.h"
#include "platform/ui/qt_dialogs.h"
#include "platform/ui/window_action.h"
#include "sale/consulta/consulta_produto.h"
#include "sale/ui/modelo_cor.h"
#include "sale/ui/view_filtros_estoque_filiais.h"
#include "startup/base/rotinas.h"
#include "startup/base/screen_cursor.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "startup/session/untCasasDecimais.h"
#include "startup/ui/base/frmWait.h"

namespace pdv::sale {

namespace json = platform::json;
namespace table = platform::table;
namespace dialogs = platform::dialogs;
using platform::ui::named;
using startup::Sessao;

namespace {

// Warned when the product, or the chosen grade row, has no quantity on conditional sale.
constexpr const char* kSemCondicional = "Este itens não esta em condicionais";

// The same 7 "Q" mask that the grid's Saldo and condicional columns use, so the labels and the
// grid show quantities alike.
std::string quantidade(double valor) {
    return platform::format::formatFloat(startup::MascaraDecimal(7, "Q", false, false), valor);
}

QString q(const std::string& texto) {
    return QString::fromStdString(texto);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The note

TNotaHtml::TNotaHtml(QWidget* parent) : QTextBrowser(parent) {
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setUndoRedoEnabled(false);
}

QVariant TNotaHtml::loadResource(int, const QUrl&) {
    // The type and the URL are ignored: every request, whatever it points at, gets the same empty
    // answer and adds one to the count.
    ++RecursosRecusados;
    // Empty, but not null: for a null answer the document would read a local file itself.
    return QVariant(QByteArray(""));
}

// ---------------------------------------------------------------------------------------------
// The window

TfrmConsultaPreco::TfrmConsultaPreco(QWidget* parent) : QDialog(parent) {
    setObjectName("frmConsultaPreco");
    setWindowTitle("Consulta Preço");
    resize(1100, 720);

    QGridLayout* dados = montarDados();
    montarBotoes();
    montarImagens();
    montarGrade();
    dadosAdicionais = named<TNotaHtml>("dadosAdicionais", this);
    // The filter sends keys typed while the note has the focus to the code entry.
    dadosAdicionais->installEventFilter(this);

    montarAtalhos();
    montarDisposicao(dados);

    // On creation: the empty grade list, no code, keyboard entry on.
    lCodigo->clear();
    ConsultaDireta = false;
    // ConsultarPreco sets ConsultaDireta and the code only after the constructor, so construction
    // always starts in typed-code mode.
    Limpar(true);
}

// The code, the title and the price, and the product's data two columns wide.
QGridLayout* TfrmConsultaPreco::montarDados() {
    lblInforme = named<QLabel>("lblInforme", "Informe Codigo do Produto", this);
    lCodigo = named<QLabel>("lCodigo", this);
    QFont grande = lCodigo->font();
    grande.setPointSize(28);
    grande.setBold(true);
    lCodigo->setFont(grande);
    lProduto = named<QLabel>("lProduto", this);
    QFont titulo = lProduto->font();
    titulo.setPointSize(18);
    titulo.setBold(true);
    lProduto->setFont(titulo);
    lProduto->setWordWrap(true);
    pnlPreco = named<QLabel>("pnlPreco", this);
    QFont preco = pnlPreco->font();
    preco.setPointSize(22);
    preco.setBold(true);
    pnlPreco->setFont(preco);

    auto* dados = new QGridLayout;
    // Each call makes a caption label in column 0 and a bold value label in column 1 of the same
    // grid row.
    const auto par = [&](QLabel*& display, const char* nomeDisplay, QLabel*& valor, const char* nomeValor,
                         int linha) {
        display = named<QLabel>(nomeDisplay, this);
        valor = named<QLabel>(nomeValor, this);
        QFont negrito = valor->font();
        negrito.setBold(true);
        valor->setFont(negrito);
        dados->addWidget(display, linha, 0);
        dados->addWidget(valor, linha, 1);
    };
    par(lblDisplayMarca, "lblDisplayMarca", lblMarca, "lblMarca", 0);
    par(lblDisplayColecao, "lblDisplayColecao", lblColecao, "lblColecao", 1);
    par(lblDisplayReferencia, "lblDisplayReferencia", lblReferencia, "lblReferencia", 2);
    par(lblDisplayCriacao, "lblDisplayCriacao", lblCriacao, "lblCriacao", 3);
    par(lblDisplaySaldoDisponivel, "lblDisplaySaldoDisponivel", lblSaldoDisponivel, "lblSaldoDisponivel", 4);
    par(lblDisplayCondicional, "lblDisplayCondicional", lblCondicional, "lblCondicional", 5);
    lblCondicional->setToolTip("Click Para Saber os Cliente que estão com este produto em condicional!");
    lblCondicional->setCursor(Qt::PointingHandCursor);
    // The filter turns a mouse release on this label into lblCondicionalClick.
    lblCondicional->installEventFilter(this);
    // Only the value column stretches, so the captions keep their width.
    dados->setColumnStretch(1, 1);
    return dados;
}

// The buttons beside the price and under the grades; none takes the focus from the code.
void TfrmConsultaPreco::montarBotoes() {
    // Each button runs its slot through executar, so a click waits on espera_. NoFocus keeps the
    // keyboard on the window's code entry instead of on the pressed button.
    const auto botao = [this](const char* nome, const char* texto, void (TfrmConsultaPreco::*slot)()) {
        auto* b = named<QPushButton>(nome, texto, this);
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::NoFocus);
        connect(b, &QPushButton::clicked, this,
                [this, slot] { executar([this, slot] { (this->*slot)(); }); });
        return b;
    };
    btVerCusto = botao("btVerCusto", "Ver &Custo", &TfrmConsultaPreco::btVerCustoClick);
    btVerEstoque = botao("btVerEstoque", "Ver &Estoque Filiais", &TfrmConsultaPreco::btVerEstoqueClick);
    btTabelas = botao("btTabelas", "&Tabelas", &TfrmConsultaPreco::btTabelasClick);
    btVerClienteGrid = botao("btVerClienteGrid", "&Ver Clientes", &TfrmConsultaPreco::btVerClienteGridClick);
}

void TfrmConsultaPreco::montarImagens() {
    // The pictures, with the previous and the next under them.
    pnlImg = named<QFrame>("pnlImg", this);
    Image2 = named<QLabel>("Image2", pnlImg);
    Image2->setMinimumSize(320, 320);
    Image2->setAlignment(Qt::AlignCenter);
    Image2->installEventFilter(this);
    btAnterior = named<QPushButton>("btAnterior", "< &Anterior", pnlImg);
    btProxima = named<QPushButton>("btProxima", "&Próxima >", pnlImg);
    for (QPushButton* b : {btAnterior, btProxima}) {
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::NoFocus);
    }
    // Imagens is null until the first product is shown, so before a lookup these buttons do
    // nothing.
    connect(btAnterior, &QPushButton::clicked, this, [this] {
        platform::ui::guard([this] {
            if (Imagens) Imagens->Anterior();
        });
    });
    connect(btProxima, &QPushButton::clicked, this, [this] {
        platform::ui::guard([this] {
            if (Imagens) Imagens->Proxima();
        });
    });
    auto* img = new QVBoxLayout(pnlImg);
    img->addWidget(Image2, 1);
    auto* setas = new QHBoxLayout;
    setas->addWidget(btAnterior);
    setas->addWidget(btProxima);
    img->addLayout(setas);
}

void TfrmConsultaPreco::montarGrade() {
    // The grades.
    qGrade.addField("grade_1", table::FieldType::String, "Grade 01");
    qGrade.addField("grade_2", table::FieldType::String, "Grade 02");
    qGrade.addField("Saldo", table::FieldType::Float, "Disponivel");
    qGrade.addField("condicional", table::FieldType::Float, "Condicional");
    qGrade.addField("id", table::FieldType::Integer);
    for (const char* campo : {"Saldo", "condicional"})
        qGrade.setFieldDisplayFormat(qGrade.fieldIndex(campo), startup::MascaraDecimal(7, "Q", false, false));
    // Disponivel: red at most 0, blue above; Condicional: black at most 0, blue above.
    modelo_ = std::make_unique<ModeloCorTexto>(
        qGrade, [](const table::Table& t, int linha, int coluna) -> std::optional<QColor> {
            // For example, Saldo 3 is blue and Saldo 0 is red; condicional 0 is black; a null cell
            // or any other column keeps the default color.
            const bool saldo = coluna == t.fieldIndex("Saldo");
            if (!saldo && coluna != t.fieldIndex("condicional")) return std::nullopt;
            if (t.cell(linha, coluna).isNull()) return std::nullopt;
            const bool positivo = t.cell(linha, coluna).asFloat() > 0;
            if (positivo) return QColor(Qt::blue);
            return saldo ? QColor(Qt::red) : QColor(Qt::black);
        });
    modelo_->setNumberFormatter(
        [](std::string_view mascara, double valor) { return platform::format::formatFloat(mascara, valor); });
    RxDBGrid1 = named<QTableView>("RxDBGrid1", this);
    // The view uses modelo_ but does not own it; the destructor detaches it.
    RxDBGrid1->setModel(modelo_.get());
    RxDBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    RxDBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    RxDBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    RxDBGrid1->verticalHeader()->hide();
    // The id stays hidden but is read back by btVerClienteGridClick as the grade variant.
    RxDBGrid1->setColumnHidden(qGrade.fieldIndex("id"), true);
    // Widths are set by index, in the order the fields were added: the two grades, then Disponivel
    // and Condicional.
    RxDBGrid1->setColumnWidth(0, 200);
    RxDBGrid1->setColumnWidth(1, 200);
    RxDBGrid1->setColumnWidth(2, 100);
    RxDBGrid1->setColumnWidth(3, 100);
    // The filter routes typed keys from the grid to the code entry.
    RxDBGrid1->installEventFilter(this);
}

// Esc closes unless a request is under way; Alt+Z enlarges the picture shown; F9 shows who holds
// the product on conditional sale.
void TfrmConsultaPreco::montarAtalhos() {
    escFechar = platform::ui::windowAction(this, "escFechar", "Fechar", Qt::Key_Escape, [this] {
        if (!espera_.ocupada()) reject();
    });
    acAmpliar =
        platform::ui::windowAction(this, "acAmpliar", "Ampliar", QKeySequence(Qt::ALT | Qt::Key_Z), [this] {
            executar([this] {
                // pnlImg is visible only after Mostrar, because Limpar hides it, so Alt+Z does
                // nothing without a product shown.
                if (Imagens && pnlImg->isVisible()) Imagens->Ampliar();
            });
        });
    acCondicional = platform::ui::windowAction(this, "acCondicional", "Em Condicional", Qt::Key_F9, [this] {
        // Only a product shown has its quantity on conditional sale.
        if (!lblCondicional->text().isEmpty()) executar([this] { lblCondicionalClick(); });
    });
}

void TfrmConsultaPreco::montarDisposicao(QGridLayout* dados) {
    // Layout: the code and the title on top; the data and the price on the left, the pictures on
    // the right; the grades and the note below.
    auto* raiz = new QVBoxLayout(this);
    auto* topo = new QHBoxLayout;
    topo->addWidget(lblInforme);
    topo->addWidget(lCodigo, 1);
    raiz->addLayout(topo);
    raiz->addWidget(lProduto);
    auto* meio = new QHBoxLayout;
    auto* esquerda = new QVBoxLayout;
    esquerda->addLayout(dados);
    esquerda->addWidget(pnlPreco);
    auto* acoes = new QHBoxLayout;
    for (QPushButton* b : {btVerCusto, btVerEstoque, btTabelas})
        acoes->addWidget(b);
    acoes->addStretch(1);
    esquerda->addLayout(acoes);
    esquerda->addWidget(RxDBGrid1, 1);
    auto* sobGrade = new QHBoxLayout;
    sobGrade->addWidget(btVerClienteGrid);
    sobGrade->addStretch(1);
    esquerda->addLayout(sobGrade);
    meio->addLayout(esquerda, 3);
    meio->addWidget(pnlImg, 2);
    raiz->addLayout(meio, 3);
    raiz->addWidget(dadosAdicionais, 1);
}

TfrmConsultaPreco::~TfrmConsultaPreco() {
    // The members, modelo_ among them, are destroyed before QDialog deletes the child grid.
    // Detaching first keeps the grid from pointing at a destroyed model.
    RxDBGrid1->setModel(nullptr);
}

void TfrmConsultaPreco::ConsultarPreco(const std::string& codigo, QWidget* parent) {
    // The code is placed before exec; showEvent looks it up on the first show.
    TfrmConsultaPreco janela(parent);
    janela.lCodigo->setText(q(codigo));
    janela.ConsultaDireta = true;
    janela.setWindowState(Qt::WindowMaximized);
    janela.exec();
}

void TfrmConsultaPreco::Executar(QWidget* parent) {
    TfrmConsultaPreco janela(parent);
    janela.setWindowState(Qt::WindowMaximized);
    janela.exec();
}

void TfrmConsultaPreco::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!espera_.primeiraExibicao()) return;
    lProduto->clear();
    setWindowState(windowState() | Qt::WindowMaximized);
    // Everything but the code entry is hidden until a lookup succeeds.
    Limpar(true);
    if (!ConsultaDireta) return;
    lblInforme->hide();
    // The window paints first; the lookup then runs behind the wait window.
    espera_.depoisDePintar([this] { Consultar(); });
}

void TfrmConsultaPreco::Limpar(bool titulo) {
    // The parts that only mean something with a product are hidden here; Mostrar shows them again.
    for (QWidget* w : std::initializer_list<QWidget*>{pnlImg, RxDBGrid1, btVerClienteGrid, btTabelas,
                                                      dadosAdicionais, btVerCusto, btVerEstoque})
        w->hide();
    for (QLabel* l : {lblDisplayMarca, lblDisplayColecao, lblDisplayReferencia, lblDisplayCriacao,
                      lblDisplaySaldoDisponivel, lblDisplayCondicional, lblMarca, lblColecao, lblReferencia,
                      lblCriacao, lblSaldoDisponivel, lblCondicional, pnlPreco})
        l->clear();
    // Consultar passes false on failure, so the red message it just put in lProduto stays.
    if (titulo) lProduto->clear();
}

bool TfrmConsultaPreco::TeclaDigitada(int tecla, const QString& texto) {
    // With a given code the window takes no typed keys; false tells the caller the key was not
    // consumed.
    if (ConsultaDireta) return false;
    if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter) {
        // Enter with an empty code is consumed but starts nothing.
        if (!lCodigo->text().isEmpty()) executar([this] { Consultar(); });
        return true;
    }
    if (tecla == Qt::Key_Backspace) {
        // chopped needs a count no larger than the length, so an empty code chops 0.
        lCodigo->setText(lCodigo->text().chopped(lCodigo->text().isEmpty() ? 0 : 1));
        // Every edit of the code clears the previous product from the display.
        Limpar(true);
        return true;
    }
    // Only one-character texts are added. For example, "7" turns "1" into "17", while "-" or an
    // accented letter is dropped but still reported as consumed.
    if (texto.size() == 1) {
        const QChar c = texto.at(0);
        const bool aceito = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                            c == '*' || c == ',';
        if (aceito) {
            lCodigo->setText(lCodigo->text() + c);
            Limpar(true);
        }
    }
    return true;
}

void TfrmConsultaPreco::keyPressEvent(QKeyEvent* event) {
    // Keys with Ctrl or Alt, and Esc, go on to QDialog, so the window's actions and closing still
    // work in typed-code mode.
    if (!ConsultaDireta && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) &&
        event->key() != Qt::Key_Escape) {
        // While a call is under way the key is dropped, yet accepted so it goes no further.
        if (!espera_.ocupada()) TeclaDigitada(event->key(), event->text());
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TfrmConsultaPreco::eventFilter(QObject* objeto, QEvent* evento) {
    // Without this, the grid and the note would consume the keys typed while they have the focus,
    // and the code would not grow.
    if (evento->type() == QEvent::KeyPress && (objeto == RxDBGrid1 || objeto == dadosAdicionais)) {
        auto* e = static_cast<QKeyEvent*>(evento);
        if (!ConsultaDireta && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) &&
            e->key() != Qt::Key_Escape) {
            keyPressEvent(e);
            return true;
        }
    }
    if (evento->type() == QEvent::MouseButtonDblClick && objeto == Image2) {
        executar([this] {
            if (Imagens) Imagens->Ampliar();
        });
        return true;
    }
    // A release on the quantity label counts as a click on it.
    if (evento->type() == QEvent::MouseButtonRelease && objeto == lblCondicional) {
        executar([this] { lblCondicionalClick(); });
        return true;
    }
    return QDialog::eventFilter(objeto, evento);
}

void TfrmConsultaPreco::Consultar() {
    json::Object produto;
    std::string falha;
    // On failure the reason is shown in red in lProduto, and the data is cleared while the title
    // keeps the message.
    if (!ConsultarProduto(lCodigo->text().toStdString(), produto, falha, espera_)) {
        lProduto->setText(q(falha));
        lProduto->setStyleSheet("color: red;");
        Limpar(false);
        return;
    }
    Mostrar(produto);
}

void TfrmConsultaPreco::Mostrar(json::Object& produto) {
    // A new picture object per product replaces the previous one and its pictures.
    Imagens = std::make_unique<TClasseExibeImagem>(Image2, produto.str("id"));
    lProduto->setText(q(produto.str("id") + " " + produto.str("descricao")));
    lProduto->setStyleSheet("color: rgb(42, 40, 40);");
    // The code is emptied so the next typed code starts from scratch.
    lCodigo->clear();
    ProdutoId = produto.str("id");
    EmpresaId = produto.str("empresa_id");

    lblMarca->setText(q(produto.str("n_marca")));
    lblReferencia->setText(q(produto.str("referencia")));
    lblColecao->setText(q(produto.str("n_colecao")));
    lblSaldoDisponivel->setText(q(quantidade(produto.number("saldo_disponivel"))));
    lblCondicional->setText(q(quantidade(produto.number("condicional"))));
    QDateTime criacao;
    try {
        // A date that cannot be read leaves criacao invalid, and the label then says the date is
        // not informed.
        criacao = startup::DataIsoLocal(produto.str("data_cadastro"), startup::FusoHorario());
    } catch (const std::exception&) {
    }
    lblCriacao->setText(criacao.isValid() ? criacao.toString("dd/MM/yyyy HH:mm")
                                          : QString("Data Cadastro não informado!"));
    // lblCondicionalClick reads this flag to decide between the warning and the customer list.
    TemCondicional = produto.number("condicional") > 0;

    const json::Array& tabelas = std::as_const(produto)["tabelas"].asArray();
    // The terminal's table is read once for the whole product: with none set it asks the operator.
    pnlPreco->setText(q(PrecoDaTabelaTerminal(tabelas, [] { return Sessao().TabelaPrecoId(); })));
    TabelasTexto = TextoTabelas(tabelas);
    // With one price table, pnlPreco already shows it all, so btTabelas appears only from two
    // tables on.
    if (tabelas.size() > 1) btTabelas->show();

    lblDisplayMarca->setText("Marca: ");
    lblDisplayColecao->setText("Coleção: ");
    lblDisplayReferencia->setText("Referencia: ");
    lblDisplayCriacao->setText("Data Criação: ");
    lblDisplaySaldoDisponivel->setText("Saldo Disponivel: ");
    lblDisplayCondicional->setText("Em Condicional (F9): ");
    btVerEstoque->show();

    const bool temGrades = !std::as_const(produto)["grades"].isNull();
    // Without grades, the grid and its customer button stay hidden from Limpar.
    if (temGrades) btVerClienteGrid->show();
    if (!std::as_const(produto)["imagens"].isNull()) {
        for (const json::Value& v : std::as_const(produto)["imagens"].asArray()) {
            const json::Object& i = v.asObject();
            // Each picture is added by id, sequence and file, and the first is shown after the
            // loop.
            Imagens->Adicionar(i["id"].asInteger(), i["sequencia"].asInteger(), i["file"].asString());
        }
        Imagens->Exibir(0);
    }
    if (temGrades) {
        // The table is emptied first so the previous product's grades do not remain.
        qGrade.clear();
        for (const json::Value& v : std::as_const(produto)["grades"].asArray()) {
            const json::Object& g = v.asObject();
            qGrade.append();
            qGrade.field("condicional").setFloat(g["condicional"].asNumber());
            qGrade.field("grade_1").setString(g["grade_1"].asString());
            qGrade.field("grade_2").setString(g["grade_2"].asString());
            qGrade.field("Saldo").setFloat(g["saldo_disponivel"].asNumber());
            qGrade.field("id").setInteger(g["id"].asInteger());
            qGrade.post();
        }
        if (!qGrade.isEmpty()) {
            // The first row is made current and selected, so btVerClienteGrid acts on it even
            // without a click.
            qGrade.first();
            RxDBGrid1->selectRow(0);
        }
        RxDBGrid1->show();
    }
    // The trim only tests whether the note is blank; the untrimmed HTML is what is shown, and a
    // blank note shows an empty white page.
    const std::string obs(platform::text::trimBlanks(produto.str("obs")));
    if (!obs.empty())
        dadosAdicionais->setHtml(q(produto.str("obs")));
    else
        dadosAdicionais->setHtml("<html><body style=\"background-color: white;\"></body></html>");
    pnlImg->show();
    btVerCusto->show();
    dadosAdicionais->show();
}

void TfrmConsultaPreco::btVerCustoClick() {
    // BusyCursor keeps the busy cursor for the whole call and restores it when the method ends.
    startup::BusyCursor ampulheta;
    std::string falha;
    const std::optional<double> custo = CustoMedioProduto(ProdutoId, falha, espera_);
    if (!custo) {
        dialogs::error(falha);
        return;
    }
    dialogs::information(platform::format::formatFloat(startup::MascaraDecimal(7, "U", true, true), *custo));
}

void TfrmConsultaPreco::btVerEstoqueClick() {
    // A ProdutoId that cannot be read as a whole number is passed as 0.
    TfrmFiltroEstoqueFiliais::ConsultarEstoqueFiliais(platform::text::parseWhole(ProdutoId).value_or(0), 0,
                                                      this, espera_);
}

void TfrmConsultaPreco::abrirClientes(int64_t grade) {
    // With no function set, getOrReport tells the operator under this title and returns an empty
    // function.
    const auto clientes = seams::productHolders.getOrReport("Clientes com o produto em condicional");
    if (!clientes) return;
    clientes(platform::text::parseWhole(ProdutoId).value_or(0), grade);
}

void TfrmConsultaPreco::btVerClienteGridClick() {
    const QModelIndex atual = RxDBGrid1->currentIndex();
    // For example, with no current index and three rows, row 0 is used; with no rows, linha is -1
    // and only the warning shows.
    const int linha = atual.isValid() ? atual.row() : (qGrade.isEmpty() ? -1 : 0);
    if (linha < 0 || qGrade.cell(linha, qGrade.fieldIndex("condicional")).asFloat() == 0) {
        dialogs::warning(kSemCondicional);
        return;
    }
    abrirClientes(qGrade.cell(linha, qGrade.fieldIndex("id")).asInteger());
}

void TfrmConsultaPreco::lblCondicionalClick() {
    if (!TemCondicional) {
        dialogs::warning(kSemCondicional);
        return;
    }
    // Grade 0 asks for the holders of the product in any variant.
    abrirClientes(0);
}

void TfrmConsultaPreco::btTabelasClick() {
    // TabelasTexto was built by Mostrar from the product's price tables.
    dialogs::information(TabelasTexto);
}

}  // namespace pdv::sale
