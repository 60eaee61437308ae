/*
 * Shows one conditional or reservation, held as JSON in Documento, in three lists: pending
 * (cds_itens), returned (cds_cancelado) and invoiced (cds_faturado). CarregarDocumento rebuilds
 * all three lists and the header from the document. Registering or removing an item goes to the
 * back office through TCondicional, and the reply is the whole document again. TrocarDocumento
 * accepts that reply only if it carries the same id, and the window is then redrawn with the last
 * item current. A reply with status 202 offers variants, which EscolherVariante lets the operator
 * pick before the call is repeated. PermitirEditarPreco chooses between consulting a product
 * first, then editing its quantity and price, and registering it at once with quantity 1 and price
 * 0.
 */
#include "conditional/ui/view_condicional.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "conditional/controller_condicional.h"
#include "platform/dialogs/dialogs.h"
#include "platform/format/format.h"
#include "platform/format/money.h"
#include "platform/table/table_model.h"
#include "platform/text/ascii.h"
#include "platform/ui/grade_lista.h"
#include "platform/ui/named.h"
#include "platform/ui/qt_dialogs.h"
#include "platform/ui/window_action.h"
#include "printing/reimpressao.h"
#include "printing/texto_impressao.h"
#include "sale/draft/model_pessoa.h"
#include "sale/ui/f_produtosPesquisa.h"
#include "sale/ui/f_produtosPesquisaSelecao.h"
#include "sale/ui/view_produtos_consulta.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "startup/session/untCasasDecimais.h"
#include "startup/ui/base/frmWait.h"

namespace pdv::conditional {

namespace {

namespace dialogs = platform::dialogs;
namespace fmt = platform::format;
namespace json = platform::json;
namespace table = platform::table;
using platform::text::trimBlanks;
using platform::ui::guard;
using platform::ui::named;

// A column with a null title is hidden, but its field is still added, with its name as the title.
struct Coluna {
    const char* nome;
    table::FieldType tipo;
    const char* titulo;  // nullptr: hidden
};

using T = table::FieldType;
// Each entry's position must equal its field's index, because montarGrade hides columns by
// position in the freshly built table.
constexpr Coluna kPendentes[] = {
    {"seq", T::Integer, "Seq"},
    {"produto_id", T::Integer, "Cod. Produto"},
    {"quantidade", T::Float, "Qtde"},
    {"descricao", T::String, "Descrição"},
    {"grade_1", T::String, "Grade 1"},
    {"grade_2", T::String, "Grade 2"},
    {"valor_final", T::Float, "Unitario"},
    {"sub_total", T::Float, "SubTotal"},
    {"id", T::Integer, nullptr},
    {"data_registro", T::String, nullptr},
    {"status", T::String, nullptr},
    {"gradeamento_id", T::String, nullptr},
};
constexpr Coluna kDevolvidos[] = {
    {"data_estorno", T::String, "Data Estorno"},
    {"produto_id", T::Integer, "Cod. Produto"},
    {"quantidade", T::Float, "Qtde"},
    {"descricao", T::String, "Descrição"},
    {"grade_1", T::String, "Grade 1"},
    {"grade_2", T::String, "Grade 2"},
    {"status", T::String, "Status"},
    {"valor_final", T::Float, "Unitario"},
    {"sub_total", T::Float, "SubTotal"},
    {"id", T::Integer, nullptr},
    {"data_registro", T::String, nullptr},
    {"gradeamento_id", T::String, nullptr},
};
// gradeamento_id is an integer here and a string in the other two lists; CarregarDocumento fills
// each list with the matching type.
constexpr Coluna kFaturados[] = {
    {"produto_id", T::Integer, "Id Produto"}, {"quantidade", T::Float, "Qtde"},
    {"descricao", T::String, "Descrição"},    {"grade_1", T::String, "Grade 1"},
    {"grade_2", T::String, "Grade 2"},        {"valor_unitario", T::Float, "Valor"},
    {"data_venda", T::String, "Data Venda"},  {"data_registro", T::String, "Data Registro"},
    {"venda_id", T::Integer, "Venda ID"},     {"id", T::Integer, nullptr},
    {"status", T::String, nullptr},           {"gradeamento_id", T::Integer, nullptr},
};

QString q(const std::string& texto) {
    return QString::fromStdString(texto);
}

template <std::size_t N>
QTableView* montarGrade(QWidget* pai, const char* nome, table::Table& dados, table::TableModel*& modelo,
                        const Coluna (&colunas)[N]) {
    for (const Coluna& c : colunas)
        dados.addField(c.nome, c.tipo, c.titulo ? c.titulo : c.nome);
    // Each format applies only where its field exists: valor_final in the pending and returned
    // lists, valor_unitario in the invoiced one. Every list must have quantidade and descricao,
    // because those are looked up without a check.
    for (const char* campo : {"valor_final", "valor_unitario"})
        if (dados.hasField(campo))
            dados.setFieldDisplayFormat(dados.fieldIndex(campo), startup::MascaraDecimal(7, "U", true, true));
    if (dados.hasField("sub_total"))
        dados.setFieldDisplayFormat(dados.fieldIndex("sub_total"),
                                    startup::MascaraDecimal(2, "T", true, true));
    dados.setFieldDisplayFormat(dados.fieldIndex("quantidade"),
                                startup::MascaraDecimal(7, "Q", false, false));
    QTableView* grade = platform::ui::MontarGrade(pai, nome, dados);
    // The model is kept as a TableModel so the destructor can delete it and CarregarDocumento can
    // build indexes from it.
    modelo = static_cast<table::TableModel*>(grade->model());
    grade->setAlternatingRowColors(true);
    grade->verticalHeader()->hide();
    for (std::size_t c = 0; c < N; ++c)
        grade->setColumnHidden(static_cast<int>(c), colunas[c].titulo == nullptr);
    grade->setColumnWidth(dados.fieldIndex("descricao"), 300);
    return grade;
}

// A date of the back office as the screens show it; "" when it does not read.
std::string dataTela(const json::Value& iso) {
    const std::string texto = iso.asString();
    // Empty text returns before the session is asked; a conversion that throws also yields "".
    if (texto.empty()) return {};
    try {
        startup::TSessao& s = startup::Sessao();
        return fmt::formatDateTime(s.FormatoDataHora(), s.ConverterData(texto));
    } catch (const std::exception&) {
        return {};
    }
}

// Both variant columns are shown together when any row has a non-blank value in either one. An
// empty list hides both.
void mostrarGrades(QTableView* grade, const table::Table& dados) {
    bool algum = false;
    for (int r = 0; r < dados.recordCount(); ++r)
        for (const char* g : {"grade_1", "grade_2"})
            if (!trimBlanks(dados.cell(r, dados.fieldIndex(g)).asString()).empty()) algum = true;
    grade->setColumnHidden(dados.fieldIndex("grade_1"), !algum);
    grade->setColumnHidden(dados.fieldIndex("grade_2"), !algum);
}

}  // namespace

Tf_condicional::Tf_condicional(QWidget* parent) : QDialog(parent) {
    setObjectName("f_condicional");
    setWindowTitle("Varnel Sistemas  : Condicional ");
    resize(1000, 620);
    // The setting is read once, and it fixes the product entry flow for the whole life of the
    // window.
    PermitirEditarPreco = startup::Sessao().PermitirEditarPrecoCondicional();

    QGridLayout* cabecalho = montarCabecalho();
    auto* aviso = new QLabel(
        "Itens são gravados automaticamente.    Não há mais opção de Salvar.    Use apenas [Fechar] para "
        "encerrar.",
        this);

    // The grades must be built before montarEntrada places gridPendente on its page, and before
    // montarAcoes installs the Delete filter on it.
    montarGrades();
    QWidget* pendentes = montarEntrada();

    PageControl1 = named<QTabWidget>("PageControl1", this);
    PageControl1->addTab(pendentes, "Novos / Pendentes");
    PageControl1->addTab(gridCancelado, "Estornado/Devolvido");
    PageControl1->addTab(gridFaturados, "Faturados");
    PageControl1->addTab(mObservacao, "Observação");

    QHBoxLayout* rodape = montarAcoes();

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(cabecalho);
    layout->addWidget(aviso);
    layout->addWidget(PageControl1, 1);
    layout->addLayout(rodape);
}

// The document's header: number, date, customer, seller, unit, status, total, pieces and the
// customer's history.
QGridLayout* Tf_condicional::montarCabecalho() {
    auto* cabecalho = new QGridLayout;
    // This array and nomes run in parallel, both indexed by coluna. That puts Total in column 6
    // and the pieces in column 7, with the history button at column 8 of the second row.
    const std::pair<const char*, QLabel**> rotulos[] = {
        {"ID Condicional", &lblCondicionalID},
        {"Data Emissão", &lblDataEmissao},
        {"Nome Cliente", &lblCliente},
        {"Vendedor", &lblVendedor},
        {"Unidade", &lblUnidade},
        {"Status", &lblStatus},
    };
    const char* nomes[] = {"lblCondicionalID", "lblDataEmissao", "lblCliente",
                           "lblVendedor",      "lblUnidade",     "lblStatus"};
    int coluna = 0;
    for (const auto& [titulo, rotulo] : rotulos) {
        cabecalho->addWidget(new QLabel(titulo, this), 0, coluna);
        *rotulo = named<QLabel>(nomes[coluna], this);
        cabecalho->addWidget(*rotulo, 1, coluna++);
    }
    cabecalho->addWidget(new QLabel("Total", this), 0, coluna);
    lblTotal = named<QLabel>("lblTotal", this);
    cabecalho->addWidget(lblTotal, 1, coluna++);
    cabecalho->addWidget(new QLabel("Nº Peças", this), 0, coluna);
    lblPecas = named<QLabel>("lblPecas", this);
    cabecalho->addWidget(lblPecas, 1, coluna);
    btHistorico = named<QPushButton>("btHistorico", "Histórico", this);
    btHistorico->setToolTip("Histórico do Cliente");
    btHistorico->setAutoDefault(false);
    connect(btHistorico, &QPushButton::clicked, this, [this] { guard([this] { btHistoricoClick(); }); });
    cabecalho->addWidget(btHistorico, 1, ++coluna);
    return cabecalho;
}

// The pending, returned and invoiced lists and the note.
void Tf_condicional::montarGrades() {
    gridPendente = montarGrade(this, "gridPendente", cds_itens, mItens_, kPendentes);
    gridCancelado = montarGrade(this, "gridCancelado", cds_cancelado, mCancelado_, kDevolvidos);
    gridFaturados = montarGrade(this, "gridFaturados", cds_faturado, mFaturado_, kFaturados);
    // A click or an activation on a venda_id cell reprints that sale; any other cell is ignored.
    for (auto sinal : {&QTableView::clicked, &QTableView::activated})
        connect(gridFaturados, sinal, this,
                [this](const QModelIndex& i) { guard([this, i] { gridFaturadosCellClick(i); }); });
    // A double click on an item shows its product in the price consultation.
    for (auto [grade, dados] : {std::pair{gridPendente, &cds_itens}, std::pair{gridCancelado, &cds_cancelado},
                                std::pair{gridFaturados, &cds_faturado}})
        connect(grade, &QTableView::doubleClicked, this, [this, dados](const QModelIndex& i) {
            guard([&] {
                // An empty list or an invalid index opens nothing; otherwise the row's produto_id
                // is passed as text.
                if (dados->recordCount() == 0 || !i.isValid()) return;
                sale::TfrmConsultaPreco::ConsultarPreco(
                    dados->cell(i.row(), dados->fieldIndex("produto_id")).asString(), this);
            });
        });
    mObservacao = named<QPlainTextEdit>("mObservacao", this);
    mObservacao->setReadOnly(true);
}

// The pending list with the product entry under it.
QWidget* Tf_condicional::montarEntrada() {
    // The entry under the pending list.
    auto* pendentes = new QWidget(this);
    ed_ProdutoID = named<QLineEdit>("ed_ProdutoID", pendentes);
    connect(ed_ProdutoID, &QLineEdit::returnPressed, this,
            [this] { guard([this] { ed_ProdutoIDReturn(); }); });
    lblProduto = named<QLabel>("lblProduto", pendentes);
    lblMarca = named<QLabel>("lblMarca", pendentes);
    lblGrade = named<QLabel>("lblGrade", pendentes);
    edt_Quantidade = named<QLineEdit>("edt_Quantidade", pendentes);
    edt_Quantidade->setAlignment(Qt::AlignRight);
    edt_PrecoVenda = named<QLineEdit>("edt_PrecoVenda", pendentes);
    edt_PrecoVenda->setAlignment(Qt::AlignRight);
    btRegistra = named<QPushButton>("btRegistra", "&Registrar", pendentes);
    // Enter in the price field presses it; Enter in the product field only consults.
    btRegistra->setAutoDefault(false);
    connect(btRegistra, &QPushButton::clicked, this, [this] { guard([this] { btRegistraClick(); }); });
    // Enter in the price edit registers the item, the same as clicking Registrar.
    connect(edt_PrecoVenda, &QLineEdit::returnPressed, btRegistra, &QPushButton::click);
    auto* entrada = new QGridLayout;
    // Row 0 holds the F3 hint and the description, row 1 the titles and row 2 the edits. The
    // titles stay empty until ExibirEntrada fills them.
    entrada->addWidget(new QLabel("F3 - Filtrar Produtos", pendentes), 0, 0);
    entrada->addWidget(ed_ProdutoID, 2, 0);
    entrada->addWidget(lblProduto, 0, 1, 1, 4);
    lblTituloMarca = named<QLabel>("lblTituloMarca", pendentes);
    lblTituloGrade = named<QLabel>("lblTituloGrade", pendentes);
    lblTituloQuantidade = named<QLabel>("lblTituloQuantidade", pendentes);
    lblTituloValor = named<QLabel>("lblTituloValor", pendentes);
    entrada->addWidget(lblTituloMarca, 1, 1);
    entrada->addWidget(lblTituloGrade, 1, 2);
    entrada->addWidget(lblTituloQuantidade, 1, 3);
    entrada->addWidget(lblTituloValor, 1, 4);
    entrada->addWidget(lblMarca, 2, 1);
    entrada->addWidget(lblGrade, 2, 2);
    entrada->addWidget(edt_Quantidade, 2, 3);
    entrada->addWidget(edt_PrecoVenda, 2, 4);
    entrada->addWidget(btRegistra, 2, 5);
    auto* layoutPendentes = new QVBoxLayout(pendentes);
    layoutPendentes->addWidget(gridPendente, 1);
    layoutPendentes->addLayout(entrada);
    return pendentes;
}

// The shortcuts and the "Fechar" and "Imprimir" buttons of the foot.
QHBoxLayout* Tf_condicional::montarAcoes() {
    // Wraps a member function into a window action, run through guard.
    auto acao = [this](const char* nome, const char* texto, QKeySequence tecla, void (Tf_condicional::*f)()) {
        return platform::ui::windowAction(this, nome, texto, tecla,
                                          [this, f] { guard([this, f] { (this->*f)(); }); });
    };
    ac_buscaProduto =
        acao("ac_buscaProduto", "Buscar Produto", Qt::Key_F3, &Tf_condicional::ac_buscaProdutoExecute);
    // This action has no key; Delete reaches it through eventFilter on gridPendente.
    ac_removeItem = acao("ac_removeItem", "Remove Item", {}, &Tf_condicional::ac_removeItemExecute);
    gridPendente->installEventFilter(this);
    ac_Imprimir = acao("ac_Imprimir", "Imprimir", {}, &Tf_condicional::ac_ImprimirExecute);
    // F7, Esc and "Fechar" all accept. Items are already stored on the back office as they are
    // registered, so nothing is pending when the window closes.
    ac_cancelar = platform::ui::windowAction(this, "ac_cancelar", "Fechar", Qt::Key_F7, [this] { accept(); });
    ac_CancelarEsc = platform::ui::windowAction(this, "ac_CancelarEsc", "Fecha Janela", Qt::Key_Escape,
                                                [this] { accept(); });
    btFechar = named<QPushButton>("btFechar", "Fechar", this);
    btFechar->setAutoDefault(false);
    connect(btFechar, &QPushButton::clicked, ac_cancelar, &QAction::trigger);
    btImprimir = named<QPushButton>("btImprimir", "Imprimir", this);
    btImprimir->setAutoDefault(false);
    connect(btImprimir, &QPushButton::clicked, ac_Imprimir, &QAction::trigger);
    auto* rodape = new QHBoxLayout;
    rodape->addStretch(1);
    rodape->addWidget(btFechar);
    rodape->addWidget(btImprimir);
    rodape->addStretch(1);
    return rodape;
}

Tf_condicional::~Tf_condicional() {
    // The views let go of their models before the models are deleted.
    for (QTableView* g : {gridPendente, gridCancelado, gridFaturados})
        g->setModel(nullptr);
    delete mItens_;
    delete mCancelado_;
    delete mFaturado_;
}

bool Tf_condicional::eventFilter(QObject* watched, QEvent* event) {
    // Only a plain Delete on the pending grid is caught and consumed; every other key goes on as
    // usual.
    if (watched == gridPendente && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete &&
        static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
        ac_removeItem->trigger();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void Tf_condicional::Executar(const json::Object& documento) {
    Tf_condicional janela;
    janela.Documento = documento;
    // CondicionalId is taken from the document, and TrocarDocumento checks every later reply
    // against it.
    janela.CondicionalId = janela.Documento.integer("id");
    janela.exec();
}

void Tf_condicional::btHistoricoClick() {
    sale::AbrirHistoricoCliente(Documento.integer("cliente_id"));
}

void Tf_condicional::gridFaturadosCellClick(const QModelIndex& indice) {
    if (!indice.isValid() || indice.column() != cds_faturado.fieldIndex("venda_id")) return;
    // A row beyond the list or a sale id of 0 or less reprints nothing.
    if (indice.row() >= cds_faturado.recordCount()) return;
    const int64_t venda = cds_faturado.cell(indice.row(), indice.column()).asInteger();
    if (venda <= 0) return;
    printing::ReimprimirVendaComoConfigurado(venda, "", &startup::TfrmWait::runWhileWaiting);
}

void Tf_condicional::Abrir(int64_t condicionalId) {
    TCondicional c;
    c.Id = condicionalId;
    // A document that fails to load opens no window.
    if (c.Carregar(&startup::TfrmWait::runWhileWaiting)) Executar(c.Json);
}

void Tf_condicional::ImprimirRecibo(int64_t condicionalId) {
    TCondicional c;
    c.Id = condicionalId;
    c.Imprimir(&startup::TfrmWait::runWhileWaiting);
}

void Tf_condicional::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Every showing returns to the first tab, reloads the document with the first item current and
    // clears the entry.
    PageControl1->setCurrentIndex(0);
    guard([this] { CarregarDocumento(false); });
    LimparEntrada();
}

void Tf_condicional::CarregarDocumento(bool ultimo) {
    json::Object& d = Documento;
    startup::TSessao& sessao = startup::Sessao();
    lblDataEmissao->setText(q(dataTela(d["data_emissao"])));
    auto pessoa = [&d](const char* id, const char* nome) {
        // The id is passed through the mask "000000", then followed by a space and the name.
        return q(printing::FormatarInteiro(d.integer(id), "000000") + " " + d.str(nome));
    };
    lblVendedor->setText(pessoa("vendedor_id", "n_vendedor"));
    lblCliente->setText(pessoa("cliente_id", "n_cliente"));
    lblUnidade->setText(pessoa("empresa_id", "n_empresa"));
    lblStatus->setText(q(d.str("status")));
    lblCondicionalID->setText(q(d.str("id")));
    mObservacao->setPlainText(q(d.str("observacao")));
    // A tipo_operacao of 1 titles the window Condicional; any other value titles it Reserva.
    setWindowTitle(d.integer("tipo_operacao") == 1 ? "Varnel Sistemas  : Condicional "
                                                   : "Varnel Sistemas  : Reserva ");

    // All three lists are emptied first, so a reload replaces their rows instead of adding to
    // them.
    cds_itens.clear();
    cds_cancelado.clear();
    cds_faturado.clear();
    double pecas = 0;
    // The total is a fixed-point sum of the pending subtotals. A value that does not fit leaves
    // the optional empty, and the label then shows "Valor Invalido".
    std::optional<fmt::Centesimos4> total = 0;
    int seq = 0;
    for (json::Value& v : d["itens"].asArray()) {
        json::Object& e = v.asObject();
        cds_itens.append();
        // seq only numbers the pending rows in document order, from 1; it is not an id.
        cds_itens.field("seq").setInteger(++seq);
        for (const char* c :
             {"id", "produto_id", "descricao", "quantidade", "status", "valor_final", "grade_1", "grade_2"})
            cds_itens.field(c).setJson(e[c]);
        cds_itens.field("gradeamento_id").setString(e.str("gradeamento_id"));
        cds_itens.field("sub_total").setJson(e["subtotal"]);
        cds_itens.field("data_registro").setString(dataTela(e["data_inclusao"]));
        cds_itens.post();
        // The pieces count only the pending quantities.
        pecas += e.number("quantidade");
        total = fmt::somaSeCouber(total, fmt::paraFixoSeCouber(e.number("subtotal")));
    }
    for (json::Value& v : d["devolvido"].asArray()) {
        json::Object& e = v.asObject();
        cds_cancelado.append();
        for (const char* c :
             {"id", "produto_id", "descricao", "quantidade", "status", "valor_final", "grade_1", "grade_2"})
            cds_cancelado.field(c).setJson(e[c]);
        cds_cancelado.field("gradeamento_id").setString(e.str("gradeamento_id"));
        cds_cancelado.field("sub_total").setJson(e["subtotal"]);
        cds_cancelado.field("data_registro").setString(dataTela(e["data_inclusao"]));
        cds_cancelado.field("data_estorno").setString(dataTela(e["data_estorno"]));
        cds_cancelado.post();
    }
    for (json::Value& v : d["faturado"].asArray()) {
        json::Object& e = v.asObject();
        cds_faturado.append();
        for (const char* c :
             {"id", "produto_id", "quantidade", "descricao", "status", "venda_id", "grade_1", "grade_2"})
            cds_faturado.field(c).setJson(e[c]);
        // The invoiced list renames fields: valor_final becomes valor_unitario, grade_id becomes
        // the integer gradeamento_id, and data_emissao becomes the sale date.
        cds_faturado.field("valor_unitario").setJson(e["valor_final"]);
        cds_faturado.field("gradeamento_id").setInteger(e.integer("grade_id"));
        cds_faturado.field("data_registro").setString(dataTela(e["data_inclusao"]));
        cds_faturado.field("data_venda").setString(dataTela(e["data_emissao"]));
        cds_faturado.post();
    }
    mostrarGrades(gridPendente, cds_itens);
    mostrarGrades(gridCancelado, cds_cancelado);
    mostrarGrades(gridFaturados, cds_faturado);
    // After a change (ultimo) the last item is made current, otherwise the first; an empty list
    // selects nothing.
    if (!cds_itens.isEmpty())
        gridPendente->setCurrentIndex(mItens_->index(ultimo ? cds_itens.recordCount() - 1 : 0, 0));
    lblPecas->setText(q(fmt::floatToStr(pecas)));
    // A total money cannot hold is no figure.
    lblTotal->setText(
        q(total ? fmt::formatMoney(sessao.MascaraTotalizador(true), *total) : "Valor Invalido"));
}

bool Tf_condicional::TrocarDocumento(const std::string& resposta) {
    std::optional<json::Object> documento = documentoDaResposta(resposta);
    // A reply that does not parse, or that is for another document, is shown as an error and the
    // current document stays.
    if (!documento || documento->integer("id") != CondicionalId) {
        dialogs::error("Resposta inválida do servidor: " + resposta);
        return false;
    }
    Documento = std::move(*documento);
    return true;
}

// Turns a 202 reply, an array of variants, into the picker's rows, renaming produto_id to id and
// valor_venda to valor. A reply that does not parse, a cancelled pick or a blank product gives
// false, and the caller then stops.
bool Tf_condicional::EscolherVariante(const std::string& resposta, std::string& produto, std::string& grade) {
    json::Array linhas;
    try {
        for (const json::Value& v : json::parseArray(resposta)) {
            const json::Object& e = v.asObject();
            linhas.add(json::Object{{"id", e["produto_id"]},
                                    {"descricao", e["descricao"]},
                                    {"n_marca", e["n_marca"]},
                                    {"saldo", e["saldo"]},
                                    {"grade_id", e["grade_id"]},
                                    {"valor", e["valor_venda"]},
                                    {"grade_1", e["grade_1"]},
                                    {"grade_2", e["grade_2"]}});
        }
    } catch (const std::exception&) {
        dialogs::error("Resposta inválida do servidor: " + resposta);
        return false;
    }
    startup::TSessao& sessao = startup::Sessao();
    sessao.IdSelecionado.clear();
    sessao.GradeSelecionada.clear();
    const std::optional<sale::VarianteEscolhida> escolha =
        sale::Tf_produtosPesquisaSelecao::Escolher(linhas, "Selecionar Item");
    if (!escolha || trimBlanks(escolha->produtoId).empty()) return false;
    produto = escolha->produtoId;
    grade = escolha->gradeId;
    return true;
}

void Tf_condicional::EntrarProduto(const std::string& texto) {
    const std::string_view t = trimBlanks(texto);
    if (t.empty()) return;
    const char ultimo = t.back();
    // A code ending in x, X or * opens the product search instead of looking the text up.
    if (ultimo == 'x' || ultimo == 'X' || ultimo == '*') return ac_buscaProdutoExecute();
    // The text is passed on as typed, not trimmed.
    if (PermitirEditarPreco)
        ConsultarProduto(texto, "");
    else
        RegistrarItem(texto, "", 1, 0);
}

void Tf_condicional::ed_ProdutoIDReturn() {
    EntrarProduto(ed_ProdutoID->text().toStdString());
}

void Tf_condicional::ac_buscaProdutoExecute() {
    startup::TSessao& sessao = startup::Sessao();
    sessao.IdSelecionado.clear();
    sessao.GradeSelecionada.clear();
    const std::optional<sale::VarianteEscolhida> escolha =
        sale::Tf_produtosPesquisa::Escolher(Documento.integer("tabela_preco_id"), this);
    if (!escolha || trimBlanks(escolha->produtoId).empty()) return;
    if (PermitirEditarPreco) {
        // The picked code is appended to whatever the edit already holds, and that combined text
        // is what gets consulted.
        ed_ProdutoID->setText(ed_ProdutoID->text() + q(escolha->produtoId));
        ConsultarProduto(ed_ProdutoID->text().toStdString(), escolha->gradeId);
    } else {
        RegistrarItem(escolha->produtoId, escolha->gradeId, 1, 0);
    }
}

void Tf_condicional::ConsultarProduto(const std::string& produto, const std::string& grade) {
    TCondicional c;
    c.Id = CondicionalId;
    // A failed first consultation clears the whole entry. A cancelled variant pick leaves the
    // entry as it is, and a failed second consultation clears only the code.
    if (!c.ConsultarItem(produto, grade, &startup::TfrmWait::runWhileWaiting)) return LimparEntrada();
    if (c.Status == 202) {
        std::string escolhido, gradeEscolhida;
        if (!EscolherVariante(c.Resposta, escolhido, gradeEscolhida)) return;
        if (!c.ConsultarItem(escolhido, gradeEscolhida, &startup::TfrmWait::runWhileWaiting)) {
            ed_ProdutoID->clear();
            return;
        }
    }
    try {
        // Produto keeps the reply, including grade_id, which btRegistraClick sends with the item.
        Produto = json::parseObject(c.Resposta);
    } catch (const std::exception&) {
        dialogs::error("Resposta inválida do servidor: " + c.Resposta);
        return LimparEntrada();
    }
    ed_ProdutoID->setText(q(Produto.str("id")));
    lblProduto->setText(q(Produto.str("descricao")));
    lblMarca->setText(q(std::string(trimBlanks(Produto.str("n_marca")))));
    std::string textoGrade = Produto.str("grade_1");
    // For example, grade_1 "M" with grade_2 "Azul" reads "M - Azul"; a blank grade_2 leaves just
    // "M".
    if (!trimBlanks(Produto.str("grade_2")).empty()) textoGrade += " - " + Produto.str("grade_2");
    lblGrade->setText(q(textoGrade));
    edt_Quantidade->setText(q(Produto.str("quantidade")));
    edt_PrecoVenda->setText(q(fmt::formatFloat("#0.00,", Produto.number("valor_venda"))));
    ExibirEntrada(textoGrade);
    // The focus goes to the price, where Enter registers the item.
    edt_PrecoVenda->setFocus();
}

void Tf_condicional::ExibirEntrada(const std::string& grade) {
    lblTituloMarca->setText("Marca");
    // The variant title is shown only when there is variant text.
    lblTituloGrade->setText(trimBlanks(grade).empty() ? QString() : QString("Grade/Variação"));
    lblTituloQuantidade->setText("Quantidade");
    lblTituloValor->setText("Valor Venda");
    edt_Quantidade->setVisible(true);
    edt_PrecoVenda->setVisible(true);
    btRegistra->setVisible(true);
}

void Tf_condicional::LimparEntrada() {
    for (QLineEdit* e : {ed_ProdutoID, edt_Quantidade, edt_PrecoVenda})
        e->clear();
    for (QLabel* l : {lblProduto, lblMarca, lblGrade, lblTituloMarca, lblTituloGrade, lblTituloQuantidade,
                      lblTituloValor})
        l->clear();
    // The quantity, the price and Registrar stay hidden until a consultation succeeds. Clearing
    // Produto also drops its grade_id.
    edt_Quantidade->setVisible(false);
    edt_PrecoVenda->setVisible(false);
    btRegistra->setVisible(false);
    Produto.clear();
    ed_ProdutoID->setFocus();
}

void Tf_condicional::btRegistraClick() {
    // Typed numbers read the pt-BR way and the plain way; a text that is no number is refused.
    const std::optional<fmt::Centesimos4> quantidade =
        fmt::valorDigitado(edt_Quantidade->text().toStdString(), fmt::Vazio::Recusado);
    // The quantity must be above zero; the price may be zero but not negative.
    if (!quantidade || *quantidade <= 0) {
        dialogs::error("Quantidade inválida: " + edt_Quantidade->text().toStdString());
        edt_Quantidade->setFocus();
        return;
    }
    const std::optional<fmt::Centesimos4> preco =
        fmt::valorDigitado(edt_PrecoVenda->text().toStdString(), fmt::Vazio::Recusado);
    if (!preco || *preco < 0) {
        dialogs::error("Valor de venda inválido: " + edt_PrecoVenda->text().toStdString());
        edt_PrecoVenda->setFocus();
        return;
    }
    // The code comes from the edit, which ConsultarProduto set to the product's id, and the
    // variant comes from the consulted product.
    RegistrarItem(ed_ProdutoID->text().toStdString(), Produto.str("grade_id"), fmt::deFixo(*quantidade),
                  fmt::deFixo(*preco));
}

void Tf_condicional::RegistrarItem(const std::string& produto, const std::string& grade, double quantidade,
                                   double preco) {
    TCondicional c;
    c.Id = CondicionalId;
    if (!c.IncluirItem(produto, grade, quantidade, preco, &startup::TfrmWait::runWhileWaiting)) return;
    if (c.Status == 202) {
        std::string escolhido, gradeEscolhida;
        if (!EscolherVariante(c.Resposta, escolhido, gradeEscolhida)) return;
        if (!c.IncluirItem(escolhido, gradeEscolhida, quantidade, preco,
                           &startup::TfrmWait::runWhileWaiting)) {
            ed_ProdutoID->clear();
            return;
        }
        // A second 202 after a pick stops here without changing the window.
        if (c.Status == 202) return;
    }
    // On success the reply is the whole document: it is swapped in, redrawn with the new item
    // current, and the entry is cleared.
    if (!TrocarDocumento(c.Resposta)) return;
    CarregarDocumento(true);
    LimparEntrada();
}

void Tf_condicional::ac_removeItemExecute() {
    // Removal runs only while the pending grid has the focus and holds items.
    if (!gridPendente->hasFocus() || cds_itens.isEmpty()) return;
    if (!dialogs::service().question(dialogs::Icon::Warning, dialogs::kDefaultTitle, "Deletar Registro?",
                                     false))
        return;
    // With no current index, the first row is removed.
    const int linha = gridPendente->currentIndex().isValid() ? gridPendente->currentIndex().row() : 0;
    TCondicional c;
    c.Id = CondicionalId;
    if (!c.RemoverItem(cds_itens.cell(linha, cds_itens.fieldIndex("id")).asInteger(),
                       &startup::TfrmWait::runWhileWaiting))
        return;
    // After a removal, the last item becomes current.
    if (TrocarDocumento(c.Resposta)) CarregarDocumento(true);
}

void Tf_condicional::ac_ImprimirExecute() {
    TCondicional c;
    c.Id = CondicionalId;
    // Prints the same receipt as ImprimirRecibo, for this window's document.
    c.Imprimir(&startup::TfrmWait::runWhileWaiting);
}

}  // namespace pdv::conditional
