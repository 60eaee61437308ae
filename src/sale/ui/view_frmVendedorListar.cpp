/*
 * Lists collaborators filtered by code, name and company, and returns the id the operator picks.
 * Escolher clears the session's IdSelecionado and runs the window modally. Each showing runs
 * FormShow, which loads the company combo with every company selected, opens a new TConexao and
 * runs Pesquisar. Pesquisar refills the grid from the query whenever either field or the company
 * changes. A double click or Enter on a row stores its id in Escolhido and the session, then
 * closes; ending the window drops the connection.
 */
#include "sale/ui/view_frmVendedorListar.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>

#include "platform/text/numbers.h"
#include "platform/ui/enter_key.h"
#include "platform/ui/named.h"
#include "platform/ui/qt_dialogs.h"
#include "platform/ui/tab_order.h"
#include "sale/draft/model_pessoa.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "startup/ui/base/frmWait.h"

namespace pdv::sale {

using platform::ui::guard;
using platform::ui::named;

namespace {
// Column indexes of RxDBGrid1. Registro is filled but hidden.
enum Coluna { cId, cNome, cRegistro };
}

TfrmVendedorListar::TfrmVendedorListar(QWidget* parent) : QDialog(parent) {
    setObjectName("frmVendedorListar");
    setWindowTitle("Tobrik Sistemas :: Vendedor ");
    edtCodigo = named<QLineEdit>("edtCodigo", this);
    edtVendedor = named<QLineEdit>("edtVendedor", this);
    Frame1_1 = new startup::TFrame1(this);
    Frame1_1->setObjectName("Frame1_1");
    RxDBGrid1 = named<QTableWidget>("RxDBGrid1", 0, 3, this);
    RxDBGrid1->setHorizontalHeaderLabels({"ID", "Nome", "Registro"});
    RxDBGrid1->setColumnWidth(cId, 100);
    RxDBGrid1->setColumnWidth(cNome, 300);
    RxDBGrid1->setColumnHidden(cRegistro, true);
    RxDBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    RxDBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    RxDBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    RxDBGrid1->verticalHeader()->hide();
    platform::ui::keepEnterKey(RxDBGrid1);
    // These three widgets get the arrow and Enter handling in eventFilter.
    for (QWidget* w : {static_cast<QWidget*>(edtCodigo), static_cast<QWidget*>(edtVendedor),
                       static_cast<QWidget*>(RxDBGrid1)})
        w->installEventFilter(this);

    auto* rotuloCodigo = new QLabel("Codigo Vendedor", this);
    rotuloCodigo->setBuddy(edtCodigo);
    auto* rotuloNome = new QLabel("Nome Vendedor", this);
    rotuloNome->setBuddy(edtVendedor);
    auto* layout = new QGridLayout(this);
    layout->addWidget(rotuloCodigo, 0, 0);
    layout->addWidget(rotuloNome, 0, 1);
    layout->addWidget(edtCodigo, 1, 0);
    layout->addWidget(edtVendedor, 1, 1);
    layout->addWidget(Frame1_1, 0, 2, 2, 1, Qt::AlignBottom);
    layout->addWidget(RxDBGrid1, 2, 0, 1, 3);
    layout->setColumnStretch(1, 1);
    platform::ui::ordemTab({edtCodigo, edtVendedor, Frame1_1->RxDBLookupCombo1, RxDBGrid1});
    resize(640, 420);

    // Skipped while FormShow resets the fields; each text change otherwise searches again.
    const auto pesquisar = [this] {
        if (!carregando_) guard([this] { Pesquisar(); });
    };
    connect(edtCodigo, &QLineEdit::textChanged, this, pesquisar);
    connect(edtVendedor, &QLineEdit::textChanged, this, pesquisar);
    // A failure after a company change is ignored.
    connect(Frame1_1->RxDBLookupCombo1, &QComboBox::currentIndexChanged, this, [this] {
        if (carregando_) return;
        try {
            Pesquisar();
        } catch (...) {
        }
    });
    connect(RxDBGrid1, &QTableWidget::cellDoubleClicked, this,
            [this] { guard([this] { RxDBGrid1DblClick(); }); });
}

TfrmVendedorListar::~TfrmVendedorListar() = default;

void TfrmVendedorListar::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    guard([this] { FormShow(); });
}

void TfrmVendedorListar::FormShow() {
    // Clearing the fields and selecting the company emit change signals. carregando_ stops each of
    // them from starting a search until the single Pesquisar below.
    carregando_ = true;
    Frame1_1->Carregar(true);
    Frame1_1->selectCompany("-1");  // every company at first
    // A new connection on every showing; closeEvent and done drop it.
    Conexao = std::make_unique<startup::TConexao>();
    edtCodigo->clear();
    edtVendedor->clear();
    carregando_ = false;
    Pesquisar();
    edtCodigo->setFocus();
}

void TfrmVendedorListar::Pesquisar() {
    // Without a connection (before FormShow, or after the window ended) nothing is searched.
    if (!Conexao) return;
    TPessoa pessoa;
    pessoa.Colaborador = true;
    pessoa.Id = edtCodigo->text().toStdString();
    pessoa.Nome = edtVendedor->text().toStdString();
    const std::string empresa = Frame1_1->EmpresaSelecionada();
    // "-1" means every company, so no company filter is set. Otherwise the selected id is parsed,
    // falling back to the session's company when it is not a whole number.
    if (empresa != "-1")
        pessoa.EmpresaRegistroId =
            platform::text::parseWhole(empresa).value_or(startup::Sessao().EmpresaId());
    // Emptied before the search, so a search that throws leaves an empty grid rather than stale
    // rows.
    RxDBGrid1->setRowCount(0);
    pessoa.Pesquisar(*Conexao);
    platform::db::Query& q = Conexao->Qry;
    // r follows the row index while the query advances to eof. Each row gets id, name and company
    // name.
    for (int r = 0; !q.eof(); q.next(), ++r) {
        RxDBGrid1->insertRow(r);
        RxDBGrid1->setItem(r, cId,
                           new QTableWidgetItem(QString::fromStdString(q.fieldByName("id").asString())));
        RxDBGrid1->setItem(r, cNome,
                           new QTableWidgetItem(QString::fromStdString(q.fieldByName("nome").asString())));
        RxDBGrid1->setItem(
            r, cRegistro,
            new QTableWidgetItem(QString::fromStdString(q.fieldByName("n_empresa_registro").asString())));
    }
    q.close();
    // The first row becomes current, so Enter right away picks it.
    if (RxDBGrid1->rowCount() > 0) RxDBGrid1->setCurrentCell(0, cId);
}

void TfrmVendedorListar::RxDBGrid1DblClick() {
    startup::TfrmWait::showWait();
    const int r = RxDBGrid1->currentRow();
    // Without a current row nothing is picked and the window stays open; the wait window closes
    // either way.
    if (RxDBGrid1->rowCount() > 0 && r >= 0) {
        Escolhido = RxDBGrid1->item(r, cId)->text().toStdString();
        startup::Sessao().IdSelecionado = Escolhido;
        // close() reaches closeEvent, which drops the connection.
        close();
    }
    startup::TfrmWait::closeWait();
}

bool TfrmVendedorListar::eventFilter(QObject* o, QEvent* e) {
    if (e->type() != QEvent::KeyPress) return QDialog::eventFilter(o, e);
    const int key = static_cast<QKeyEvent*>(e)->key();
    // Down goes to the grid, and Right and Left move between the two fields.
    if (o == edtCodigo || o == edtVendedor) {
        if (key == Qt::Key_Down) {
            RxDBGrid1->setFocus();
            return true;
        }
        if (o == edtCodigo && key == Qt::Key_Right) {
            edtVendedor->setFocus();
            return true;
        }
        if (o == edtVendedor && key == Qt::Key_Left) {
            edtCodigo->setFocus();
            return true;
        }
    } else if (o == RxDBGrid1) {
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            guard([this] { RxDBGrid1DblClick(); });
            return true;
        }
        if (key == Qt::Key_Up) {
            const int r = RxDBGrid1->currentRow();
            // Up on the first row, or in an empty grid, returns to the code field. On other rows
            // it moves up one row in the same column.
            if (RxDBGrid1->rowCount() == 0 || r <= 0)
                edtCodigo->setFocus();
            else
                RxDBGrid1->setCurrentCell(r - 1, RxDBGrid1->currentColumn());
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

void TfrmVendedorListar::closeEvent(QCloseEvent* e) {
    Conexao.reset();
    QDialog::closeEvent(e);
}

void TfrmVendedorListar::done(int r) {
    // done runs for accept, reject and Esc as well. Resetting an already empty connection does
    // nothing.
    Conexao.reset();
    QDialog::done(r);
}

std::string TfrmVendedorListar::Escolher() {
    // Cleared first, so the session holds an id only when this window picked one. An empty
    // Escolhido means the window closed without a pick.
    startup::Sessao().IdSelecionado.clear();
    TfrmVendedorListar janela(QApplication::activeWindow());
    janela.exec();
    return janela.Escolhido;
}

}  // namespace pdv::sale
