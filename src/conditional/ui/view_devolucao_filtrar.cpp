/*
 * Builds and runs the return list. The constructor declares the columns of cds_devolucao, then
 * builds the filters, grid, actions and toolbar in that order, because montarBarra uses the
 * actions and grid made before it and ligarFiltros connects widgets that must already exist. Every
 * search goes through ac_buscarExecute, which does nothing until search() sets Pronto. showEvent
 * starts that first search once, with today's dates. Novo, Editar and Inativar search again
 * afterwards, so the list shows what the back office now holds.
 */
#include "conditional/ui/view_devolucao_filtrar.h"

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QGridLayout>
#include <QHeaderView>
#include <QStatusBar>

#include "conditional/controller_devolucao.h"
#include "conditional/ui/ufrmDevolucaoSemOrigem.h"
#include "conditional/ui/view_devolucao_criar.h"
#include "platform/format/format.h"
#include "platform/format/shop_clock.h"
#include "platform/table/table_model.h"
#include "platform/ui/date_edit.h"
#include "platform/ui/grade_lista.h"
#include "platform/ui/named.h"
#include "platform/ui/qt_dialogs.h"
#include "platform/ui/window_action.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "startup/ui/base/Frame1.h"
#include "startup/ui/base/Frame2.h"
#include "startup/ui/base/OrdenarGrade.h"
#include "startup/ui/base/frmWait.h"
#include "startup/ui/base/rotinas_ui.h"

namespace pdv::conditional {

namespace {

namespace fmt = platform::format;
namespace table = platform::table;
using platform::ui::guard;
using platform::ui::named;
using T = table::FieldType;

}  // namespace

Tf_devolucaoFiltrar::Tf_devolucaoFiltrar(QWidget* parent) : startup::TForm1(parent) {
    setObjectName("f_devolucaoFiltrar");
    setWindowTitle("Varnel Sistemas  :: Devolução");
    // Field order is the grid's column order. n_operador has no title and is hidden in
    // montarGrade. data_emissao is a String so that ac_buscarExecute can rewrite each moment as
    // text that sorts.
    cds_devolucao.addField("id", T::Integer, "Documento");
    cds_devolucao.addField("data_emissao", T::String, "Emissão");
    cds_devolucao.addField("n_cliente", T::String, "Cliente");
    cds_devolucao.addField("n_empresa_devolucao", T::String, "Empresa Devolução");
    cds_devolucao.addField("n_empresa_venda", T::String, "Empresa Venda");
    cds_devolucao.addField("n_vendedor", T::String, "Vendedor");
    cds_devolucao.addField("total_devolucao", T::Float, "Valor");
    cds_devolucao.addField("n_operador", T::String);

    // The order matters: montarBarra reaches DBGrid1 from montarGrade and acImprimir, acNovo and
    // the other actions from montarAcoes, and ligarFiltros needs every filter widget.
    montarFiltros();
    montarGrade();
    montarAcoes();
    montarBarra();
    ligarFiltros();
    resize(1100, 580);
}

// The filters above the list: customer, status, shop of the return, issue dates, credit number.
void Tf_devolucaoFiltrar::montarFiltros() {
    auto* filtros = new QGridLayout;
    // Puts the label in row 0 and its field below it in row 1 of the given column. The label is
    // the field's buddy, so its mnemonic moves the focus to the field.
    const auto rotulo = [&](const char* texto, QWidget* campo, int coluna) {
        auto* l = new QLabel(texto, content());
        l->setBuddy(campo);
        filtros->addWidget(l, 0, coluna);
        filtros->addWidget(campo, 1, coluna);
    };
    edt_nome = named<QLineEdit>("edt_nome", content());
    rotulo("Cliente", edt_nome, 0);
    Frame2_1 = new startup::TFrame2(content());
    Frame2_1->setObjectName("Frame2_1");
    // Index 0, "Ativo", is what ac_buscarExecute reads as active; "Cancelada" lists the cancelled
    // returns.
    Frame2_1->cb_status->addItems({"Ativo", "Cancelada"});
    Frame2_1->cb_status->setCurrentIndex(0);
    // The status frame spans both rows of column 1, and the company frame spans both rows of
    // column 2.
    filtros->addWidget(Frame2_1, 0, 1, 2, 1);
    Frame1_1 = new startup::TFrame1(content());
    Frame1_1->setObjectName("Frame1_1");
    Frame1_1->Label1->setText("Empresa Devolução");
    Frame1_1->Carregar(false);
    filtros->addWidget(Frame1_1, 0, 2, 2, 1);
    ed_emissao_inicial = platform::ui::namedDateEdit("ed_emissao_inicial", content());
    rotulo("Emissão Inicial", ed_emissao_inicial, 3);
    ed_emissao_final = platform::ui::namedDateEdit("ed_emissao_final", content());
    rotulo("Emissão Final", ed_emissao_final, 4);
    edt_credito = named<QLineEdit>("edt_credito", content());
    rotulo("N Credito", edt_credito, 5);
    // Only the customer column stretches, since the others keep the default of 0.
    filtros->setColumnStretch(0, 3);
    addFilterPanel(filtros);
}

// The list of returns and the total in the status bar.
void Tf_devolucaoFiltrar::montarGrade() {
    DBGrid1 = platform::ui::MontarGrade(content(), "DBGrid1", cds_devolucao);
    // The model MontarGrade set on the grid is kept so that the destructor can detach it and
    // delete it.
    modelo_ = static_cast<table::TableModel*>(DBGrid1->model());
    // A title click sorts by its column; a click on the row indicator clears the sort.
    DBGrid1->setItemDelegateForColumn(
        cds_devolucao.fieldIndex("data_emissao"),
        new platform::ui::DelegateDataHora(startup::Sessao().FormatoDataHora(), DBGrid1));
    startup::connectGridSorting(DBGrid1);
    DBGrid1->setColumnHidden(cds_devolucao.fieldIndex("n_operador"), true);
    DBGrid1->setColumnWidth(cds_devolucao.fieldIndex("n_cliente"), 260);
    contentLayout()->addWidget(DBGrid1, 1);
    // StatusTotal shows the returns' total, while the inherited status panel shows the count.
    StatusTotal = new QLabel(this);
    StatusTotal->setObjectName("StatusTotal");
    StatusTotal->setMinimumWidth(300);
    StatusBar1->addWidget(StatusTotal);
    statusPanel()->setMinimumWidth(250);
}

// The window's actions and their keys.
void Tf_devolucaoFiltrar::montarAcoes() {
    // Every action runs its slot inside guard, as the filter handlers do, so the same slot behaves
    // alike from a key, a button or the grid's menu.
    const auto acao = [this](QAction*& a, const char* nome, const char* texto, QKeySequence tecla,
                             void (Tf_devolucaoFiltrar::*slot)()) {
        a = platform::ui::windowAction(this, nome, texto, tecla,
                                       [this, slot] { guard([this, slot] { (this->*slot)(); }); });
    };
    acao(acBuscar, "acBuscar", "Buscar", QKeySequence(Qt::Key_F4), &Tf_devolucaoFiltrar::ac_buscarExecute);
    acao(acNovo, "acNovo", "Novo", QKeySequence(Qt::Key_F5), &Tf_devolucaoFiltrar::acNovoExecute);
    acao(acEditar, "acEditar", "Editar", QKeySequence(Qt::Key_F2), &Tf_devolucaoFiltrar::acEditarExecute);
    acao(acInativar, "acInativar", "Inativar", QKeySequence(), &Tf_devolucaoFiltrar::acInativarExecute);
    acao(acImprimir, "acImprimir", "Imprimir", QKeySequence(), &Tf_devolucaoFiltrar::acImprimirExecute);
    acao(acDevolucaoSemOrigem, "acDevolucaoSemOrigem", "Devolução sem Origem", QKeySequence(),
         &Tf_devolucaoFiltrar::acDevolucaoSemOrigemExecute);
    Action1 = platform::ui::windowAction(this, "Action1", "Fechar", QKeySequence(Qt::Key_Escape),
                                         [this] { reject(); });
}

// The toolbar's buttons and the list's pop-up menu.
void Tf_devolucaoFiltrar::montarBarra() {
    b_novo->setText("Novo (F5)");
    b_localizar->setText("Buscar (F4)");
    b_Inativar->setText("Inativar");
    b_Inativar->show();
    // The inherited edit button is hidden; Editar stays reachable through F2 and the grid's menu.
    b_editar->hide();
    b_localizar1 = named<QToolButton>("b_localizar1", Panel1);
    b_localizar1->setText("Imprimir");
    b_localizar1->setToolTip("Imprimir Comprovante devolução");
    b_novo1 = named<QToolButton>("b_novo1", Panel1);
    b_novo1->setText("Devolução sem Origem");
    // The two extra buttons are placed only when Panel1 has a layout. The connections below are
    // made either way.
    if (auto* barra = Panel1->layout()) {
        barra->addWidget(b_localizar1);
        barra->addWidget(b_novo1);
    }
    connect(b_localizar1, &QToolButton::clicked, acImprimir, &QAction::trigger);
    connect(b_novo1, &QToolButton::clicked, acDevolucaoSemOrigem, &QAction::trigger);
    // With ActionsContextMenu, the right-click menu lists exactly the actions added next.
    DBGrid1->setContextMenuPolicy(Qt::ActionsContextMenu);
    DBGrid1->addActions({acNovo, acEditar, acInativar, acBuscar, acImprimir});
}

void Tf_devolucaoFiltrar::ligarFiltros() {
    // Text filters search once the typing settles; the status and the dates at once.
    for (QLineEdit* e : {edt_nome, edt_credito})
        connect(e, &QLineEdit::textChanged, this, [this] { filterChanged(edt_nome->text().size()); });
    connect(Frame2_1->cb_status, &QComboBox::currentIndexChanged, this,
            [this] { guard([this] { ac_buscarExecute(); }); });
    for (QDateEdit* d : {ed_emissao_inicial, ed_emissao_final})
        connect(d, &QDateEdit::dateChanged, this, [this] { guard([this] { ac_buscarExecute(); }); });
    linkGridNavigation(DBGrid1, edt_nome, {edt_nome, edt_credito});
}

Tf_devolucaoFiltrar::~Tf_devolucaoFiltrar() {
    // The grid lets go of the model before it is deleted, so the view never holds a freed model.
    DBGrid1->setModel(nullptr);
    delete modelo_;
}

void Tf_devolucaoFiltrar::Executar() {
    startup::AbrirFormModal<Tf_devolucaoFiltrar>();
}

void Tf_devolucaoFiltrar::showEvent(QShowEvent* e) {
    TForm1::showEvent(e);
    // Only the first show sets the dates and starts the timer, so later shows keep the filters the
    // operator left. Setting the dates fires dateChanged, but ac_buscarExecute returns while
    // Pronto is false, so the first listing waits for the 350 ms timer.
    if (mostrado_) return;
    mostrado_ = true;
    const QDate hoje = platform::format::shopToday();
    ed_emissao_inicial->setDate(hoje);
    ed_emissao_final->setDate(hoje);
    edt_nome->setFocus();
    startSearchTimer(350);
}

void Tf_devolucaoFiltrar::search() {
    // From here on every trigger searches at once; changes made while the window was opening were
    // ignored.
    Pronto = true;
    ac_buscarExecute();
}

void Tf_devolucaoFiltrar::ac_buscarExecute() {
    if (!Pronto) return;
    startup::TSessao& s = startup::Sessao();
    // The totals mask is read again on each search and set on the Valor column before rows arrive.
    const std::string mascara = s.MascaraTotalizador(true);
    cds_devolucao.setFieldDisplayFormat(cds_devolucao.fieldIndex("total_devolucao"), mascara);
    TDevolucao devolucao;
    devolucao.NCliente = edt_nome->text().toStdString();
    devolucao.Ativo = Frame2_1->cb_status->currentIndex() == 0;
    // The dates are sent as the editors show them, in the editors' display format, not in a fixed
    // pattern.
    devolucao.EmissaoInicial = ed_emissao_inicial->text().toStdString();
    devolucao.EmissaoFinal = ed_emissao_final->text().toStdString();
    devolucao.CreditoId = edt_credito->text().toStdString();
    devolucao.EmpresaDevolucao = Frame1_1->EmpresaSelecionada();
    // Rodape's destructor writes the count and the total when this method leaves, after the
    // listing and the rewrite below. It runs even if either of them throws, so the footer never
    // keeps the previous search's figures. It is declared after devolucao and so is destroyed
    // first, while its reference is still valid.
    struct Rodape {
        Tf_devolucaoFiltrar* j;
        TDevolucao& d;
        std::string mascara;
        ~Rodape() {
            j->setStatusText(QString("Registro(s) Encontrado(s):%1").arg(j->cds_devolucao.recordCount()));
            j->StatusTotal->setText(QString::fromStdString(
                "Registro(s) devolução(s):" +
                fmt::formatFloat(mascara, platform::format::deFixo(d.TotalDevolucao))));
        }
    } rodape{this, devolucao, mascara};
    // Listar fills cds_devolucao from the filter, with the wait window's runner handed in to run
    // the request.
    devolucao.Listar(cds_devolucao, &startup::TfrmWait::runWhileWaiting);
    // The issue moment at the back office's offset, written so that it sorts in time order; the
    // grid shows it in the session's date-and-time format.
    cds_devolucao.disableControls();
    // disableControls holds off the grid's updates while each row's moment is rewritten. A moment
    // that ConverterData cannot read stays as it was received. A valid one becomes yyyy-MM-dd
    // HH:mm:ss, so text order is time order.
    for (int r = 0; r < cds_devolucao.recordCount(); ++r) {
        const int c = cds_devolucao.fieldIndex("data_emissao");
        const QDateTime emissao = s.ConverterData(cds_devolucao.cell(r, c).asString());
        if (emissao.isValid())
            cds_devolucao.cell(r, c).setString(emissao.toString("yyyy-MM-dd HH:mm:ss").toStdString());
    }
    // refreshSort applies again any column sort the operator chose, since the rewritten cells can
    // change the order.
    cds_devolucao.refreshSort();
    cds_devolucao.enableControls();
}

int64_t Tf_devolucaoFiltrar::idAtual() const {
    // Gives 0 on an empty list and falls back to the first row when no cell is current. Inativar
    // and Imprimir act on this id.
    if (cds_devolucao.recordCount() == 0) return 0;
    const QModelIndex i = DBGrid1->currentIndex();
    return cds_devolucao.cell(i.isValid() ? i.row() : 0, cds_devolucao.fieldIndex("id")).asInteger();
}

void Tf_devolucaoFiltrar::acNovoExecute() {
    // The editor runs modally. Focus and a new search follow its close, so a return made there
    // shows at once.
    startup::AbrirFormModal<Tf_devolucaoCriar>();
    edt_nome->setFocus();
    ac_buscarExecute();
}

void Tf_devolucaoFiltrar::acEditarExecute() {
    acNovoExecute();
}

void Tf_devolucaoFiltrar::acInativarExecute() {
    TDevolucao devolucao;
    devolucao.Id = idAtual();
    // Cancelar runs through the wait window. The search after it lets the status filter drop the
    // return just cancelled.
    devolucao.Cancelar(&startup::TfrmWait::runWhileWaiting);
    ac_buscarExecute();
    edt_nome->setFocus();
}

void Tf_devolucaoFiltrar::acImprimirExecute() {
    TDevolucao devolucao;
    devolucao.Id = idAtual();
    devolucao.Imprimir(true, &startup::TfrmWait::runWhileWaiting);
}

void Tf_devolucaoFiltrar::acDevolucaoSemOrigemExecute() {
    // The window for a return without an origin sale runs modally on the stack, and the list is
    // not searched again afterwards.
    TfrmDevolucaoSemOrigem janela(this);
    janela.exec();
}

}  // namespace pdv::conditional
