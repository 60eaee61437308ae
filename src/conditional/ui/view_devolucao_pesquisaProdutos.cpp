/*
 * Finds the sale a return starts from. Escolher builds the dialog with the product filter filled
 * in, runs it modally and hands back escolhida_, which only DBGrid1DblClick sets, as it accepts a
 * row. The first show sets the period from today back DiasMaximoDevolucao days and searches at
 * once when a product was given. ac_buscarExecute builds the JSON filter with Filtro, asks
 * ListarVendasDevolucao for the sales and refills qItens, the table behind the grid. Enter on the
 * grid, caught in eventFilter, and a double click both pick the current row.
 */
#include "conditional/ui/view_devolucao_pesquisaProdutos.h"

#include <QDate>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "conditional/controller_devolucao.h"
#include "platform/format/format.h"
#include "platform/format/shop_clock.h"
#include "platform/table/table_model.h"
#include "platform/text/ascii.h"
#include "platform/ui/date_edit.h"
#include "platform/ui/grade_lista.h"
#include "platform/ui/named.h"
#include "platform/ui/qt_dialogs.h"
#include "sale/ui/frame_cliente_localiza.h"
#include "startup/base/rotinas.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "startup/ui/base/Frame1.h"
#include "startup/ui/base/OrdenarGrade.h"
#include "startup/ui/base/frmWait.h"

namespace pdv::conditional {

namespace {

namespace fmt = platform::format;
namespace json = platform::json;
namespace table = platform::table;
using platform::ui::guard;
using platform::ui::named;
using T = table::FieldType;

}  // namespace

Tf_devolucaoLocalizaVenda::Tf_devolucaoLocalizaVenda(QWidget* parent) : QDialog(parent) {
    setObjectName("f_devolucaoLocalizaVenda");
    setWindowTitle("Varnel Sistemas  :: Devolução");
    resize(980, 520);
    startup::TSessao& s = startup::Sessao();
    // Columns appear in this order. venda_id is hidden and only read when a row is picked, and
    // total_nota uses the session's totals mask.
    qItens.addField("data_emissao", T::String, "Emissão");
    qItens.addField("nome", T::String, "Cliente");
    qItens.addField("documento", T::String, "Numero");
    qItens.addField("n_modelo", T::String, "Modelo");
    qItens.addField("total_nota", T::Float, "Total", s.MascaraTotalizador(true));
    qItens.addField("n_vendedor", T::String, "Vendedor");
    qItens.addField("n_unidade", T::String, "Unidade");
    qItens.addField("venda_id", T::Integer);

    framePessoaGet1 = new sale::TframePessoaGet(this);
    framePessoaGet1->setObjectName("framePessoaGet1");
    framePessoaGet1->Label1->setText("Vendedor");
    framePessoaGet1->Vendedor = true;
    // The seller is looked up when the id is left; nobody valid keeps the focus there.
    framePessoaGet1->LocalizarAoSair();
    Frame1_1 = new startup::TFrame1(this);
    Frame1_1->setObjectName("Frame1_1");
    edtProduto = named<QLineEdit>("edtProduto", this);
    edtNomeCliente = named<QLineEdit>("edtNomeCliente", this);
    edtClienteID = named<QLineEdit>("edtClienteID", this);
    edtDataInicio = platform::ui::namedDateEdit("edtDataInicio", this);
    edtDataFinal = platform::ui::namedDateEdit("edtDataFinal", this);
    ac_buscar = named<QAction>("ac_buscar", "Buscar", this);
    // The action belongs to the dialog, and the button and Enter in the product field both trigger
    // it, so all three run the same guarded search.
    addAction(ac_buscar);
    connect(ac_buscar, &QAction::triggered, this, [this] { guard([this] { ac_buscarExecute(); }); });
    btBuscar = named<QPushButton>("btBuscar", "Buscar", this);
    // With autoDefault off, Buscar does not become the dialog's default button, so Enter in
    // another field does not press it.
    btBuscar->setAutoDefault(false);
    connect(btBuscar, &QPushButton::clicked, ac_buscar, &QAction::trigger);
    connect(edtProduto, &QLineEdit::returnPressed, ac_buscar, &QAction::trigger);

    DBGrid1 = platform::ui::MontarGrade(this, "DBGrid1", qItens);
    // The model is kept for the destructor, which detaches and deletes it, and for each search,
    // which clears its index definitions.
    modelo_ = static_cast<table::TableModel*>(DBGrid1->model());
    DBGrid1->setItemDelegateForColumn(qItens.fieldIndex("data_emissao"),
                                      new platform::ui::DelegateDataHora(s.FormatoDataHora(), DBGrid1));
    // A title click sorts by its column; a click on the row indicator clears the sort.
    startup::connectGridSorting(DBGrid1);
    DBGrid1->setColumnHidden(qItens.fieldIndex("venda_id"), true);
    // Lets eventFilter take Enter on the grid as a pick.
    DBGrid1->installEventFilter(this);
    connect(DBGrid1, &QTableView::doubleClicked, this, [this] { guard([this] { DBGrid1DblClick(); }); });

    auto* filtros = new QGridLayout;
    filtros->addWidget(framePessoaGet1, 0, 0, 1, 2);
    filtros->addWidget(new QLabel("Produto ID", this), 0, 2);
    filtros->addWidget(edtProduto, 0, 3);
    filtros->addWidget(new QLabel("Periodo Venda", this), 0, 4);
    filtros->addWidget(edtDataInicio, 0, 5);
    filtros->addWidget(edtDataFinal, 0, 6);
    filtros->addWidget(Frame1_1, 1, 0, 1, 2);
    filtros->addWidget(new QLabel("Nome Cliente", this), 1, 2);
    filtros->addWidget(edtNomeCliente, 1, 3);
    filtros->addWidget(new QLabel("ID Cliente", this), 1, 4);
    filtros->addWidget(edtClienteID, 1, 5);
    filtros->addWidget(btBuscar, 1, 6);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filtros);
    layout->addWidget(DBGrid1, 1);
    // The company list is loaded once the frame is in the layout. Filtro leaves out its "-1"
    // choice.
    Frame1_1->Carregar(true);
}

Tf_devolucaoLocalizaVenda::~Tf_devolucaoLocalizaVenda() {
    DBGrid1->setModel(nullptr);
    delete modelo_;
}

void Tf_devolucaoLocalizaVenda::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (mostrado_) return;
    mostrado_ = true;
    const QDate hoje = platform::format::shopToday();
    // For example, with DiasMaximoDevolucao at 30, the period starts 30 days before the shop's
    // today and ends today.
    edtDataInicio->setDate(hoje.addDays(-startup::Sessao().DiasMaximoDevolucao()));
    edtDataFinal->setDate(hoje);
    edtProduto->setFocus();
    // A search runs at once only when a product was given to Escolher; blanks alone do not start
    // one.
    if (!platform::text::trimBlanks(edtProduto->text().toStdString()).empty())
        guard([this] { ac_buscarExecute(); });
}

json::Object Tf_devolucaoLocalizaVenda::Filtro() const {
    json::Object f;
    // The dates are sent as yyyy-MM-dd, whatever the editors' display format.
    f.put("emissao_inicial", edtDataInicio->date().toString("yyyy-MM-dd").toStdString());
    f.put("emissao_final", edtDataFinal->date().toString("yyyy-MM-dd").toStdString());
    const std::string empresa = Frame1_1->EmpresaSelecionada();
    // A single company goes as a one-element array; "-1" sends no company key.
    if (empresa != "-1") f.put("empresas", json::Array{empresa});
    if (const int64_t vendedor = framePessoaGet1->ObterId(); vendedor > 0) f.put("vendedor_id", vendedor);
    // The text filters are always sent, as empty strings when nothing is typed.
    f.put("produto_id", edtProduto->text().toStdString());
    f.put("n_cliente", edtNomeCliente->text().toStdString());
    f.put("cliente_id", edtClienteID->text().toStdString());
    return f;
}

void Tf_devolucaoLocalizaVenda::ac_buscarExecute() {
    // A seller id whose name is not shown was not looked up, or nobody has it: it is looked up
    // now, and one nobody has is said and not sent.
    if (framePessoaGet1->ObterId() > 0 && framePessoaGet1->edt_name->text().isEmpty() &&
        !framePessoaGet1->Localizar())
        return;
    json::Array vendas;
    const json::Object filtro = Filtro();
    // Each search lists the sales in the back office's order.
    qItens.clear();
    // The grid's sort indicator and the model's index definitions are cleared too, so the rows
    // keep the order received.
    startup::LimparOrdenacao(DBGrid1);
    startup::clearIndexDefinitions(modelo_);
    // If the listing fails, the grid stays empty, since qItens was already cleared.
    if (!ListarVendasDevolucao(filtro, vendas, &startup::TfrmWait::runWhileWaiting)) return;
    startup::TSessao& s = startup::Sessao();
    qItens.disableControls();
    for (json::Value& v : vendas) {
        // Entries that are not objects are skipped and add no row.
        if (!v.isObject()) continue;
        json::Object& o = v.asObject();
        qItens.append();
        // The list's customer column holds 20 characters.
        qItens.field("nome").setString(QString::fromStdString(o.str("nome")).left(20).toStdString());
        // The moment written so that it sorts in time order; the grid shows the session's format.
        const QDateTime emissao = s.ConverterData(o.str("data_emissao"));
        qItens.field("data_emissao")
            .setString(emissao.isValid() ? emissao.toString("yyyy-MM-dd HH:mm:ss").toStdString()
                                         : std::string());
        qItens.field("documento").setString(o.str("documento"));
        qItens.field("n_modelo").setString(o.str("n_modelo"));
        qItens.field("n_unidade").setString(o.str("n_unidade"));
        qItens.field("n_vendedor").setString(o.str("n_vendedor"));
        qItens.field("total_nota").setFloat(o.number("total_nota"));
        qItens.field("venda_id").setInteger(o.integer("venda_id"));
        qItens.post();
    }
    // After filling, the first row is current, selected and focused, so Enter picks the top sale
    // straight away.
    if (qItens.recordCount() > 0) qItens.first();
    qItens.enableControls();
    if (qItens.recordCount() > 0) {
        DBGrid1->setFocus();
        DBGrid1->selectRow(0);
    }
}

void Tf_devolucaoLocalizaVenda::DBGrid1DblClick() {
    // On an empty list nothing is picked and the dialog stays open.
    if (qItens.recordCount() == 0) return;
    const int linha = DBGrid1->currentIndex().isValid() ? DBGrid1->currentIndex().row() : 0;
    // The id becomes text; for example, 1234 becomes "1234". It is also left in the session's
    // IdSelecionado.
    escolhida_ = std::to_string(qItens.cell(linha, qItens.fieldIndex("venda_id")).asInteger());
    startup::Sessao().IdSelecionado = *escolhida_;
    accept();
}

std::optional<std::string> Tf_devolucaoLocalizaVenda::Escolher(const QString& produto, QWidget* parent) {
    Tf_devolucaoLocalizaVenda finder(parent);
    finder.edtProduto->setText(produto);
    finder.exec();
    // escolhida_ stays empty when the dialog is closed without a pick.
    return finder.escolhida_;
}

bool Tf_devolucaoLocalizaVenda::eventFilter(QObject* watched, QEvent* event) {
    if (watched == DBGrid1 && event->type() == QEvent::KeyPress) {
        const int tecla = static_cast<QKeyEvent*>(event)->key();
        if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter) {
            guard([this] { DBGrid1DblClick(); });
            // Returning true stops the key here, so the grid does not also act on Enter.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace pdv::conditional
