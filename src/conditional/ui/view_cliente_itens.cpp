/*
 * Lists who holds a product. The kColunas table defines both the fields of qItens and the grid's
 * columns, titles, widths and formats. MostrarClientesProduto sets ProdutoId, EmpresaId and, when
 * given, GradeId as strings, then calls Consultar, which fills qItens through the back office and
 * moves to the first row. A double click opens the customer history of the current row.
 */
#include "conditional/ui/view_cliente_itens.h"

#include <QAction>
#include <QVBoxLayout>

#include "conditional/clientes_produto.h"
#include "platform/table/campos_lista.h"
#include "platform/ui/grade_lista.h"
#include "platform/ui/grid_tools.h"
#include "platform/ui/named.h"
#include "platform/ui/qt_dialogs.h"
#include "platform/ui/window_action.h"
#include "sale/draft/model_pessoa.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "startup/ui/base/OrdenarGrade.h"
#include "startup/ui/base/frmWait.h"
#include "startup/ui/base/rotinas_ui.h"

namespace pdv::conditional {

namespace {

using platform::table::FieldType;
using platform::ui::guard;

// cliente_id has no title; it is only read by DBGrid1DblClick.
const platform::table::CampoLista kColunas[] = {
    {"data_emissao", FieldType::DateTime, "Data", 130, platform::table::FormatoColuna::DataHora},
    {"id", FieldType::Integer, "Condicional", 90},
    {"n_cliente", FieldType::String, "Cliente", 260},
    {"n_vendedor", FieldType::String, "Vendedor", 200},
    {"pecas", FieldType::Float, "Peças", 70},
    {"cliente_id", FieldType::Integer},
};

}  // namespace

TfrmViewClienteCondicional::TfrmViewClienteCondicional(QWidget* parent) : QDialog(parent) {
    setObjectName("frmViewClienteCondicional");
    setWindowTitle("Varnel Sistemas  :: Cliente Com Condicionais");
    setStyleSheet("QDialog { background: white; }");
    resize(780, 420);
    platform::table::DefinirColunas(qItens, kColunas);
    DBGrid1 = platform::ui::MontarGradeLista(this, "DBGrid1", qItens, kColunas);
    startup::aplicarFormatos(DBGrid1, qItens, kColunas);
    DBGrid1->setAlternatingRowColors(true);
    startup::connectGridSorting(DBGrid1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(DBGrid1);
    platform::ui::installGridTools(DBGrid1);
    connect(DBGrid1, &QTableView::doubleClicked, this, [this] { guard([this] { DBGrid1DblClick(); }); });
    platform::ui::windowAction(this, "acFechar", "Fechar", Qt::Key_Escape, [this] { reject(); });
}

TfrmViewClienteCondicional::~TfrmViewClienteCondicional() {
    platform::ui::soltarModelos(this);
}

void TfrmViewClienteCondicional::Consultar() {
    ConsultarClientesProduto(qItens, ProdutoId, EmpresaId, GradeId, &startup::TfrmWait::runWhileWaiting);
    platform::ui::irParaPrimeira(DBGrid1);
}

void TfrmViewClienteCondicional::DBGrid1DblClick() {
    const int linha = platform::ui::LinhaAtual(DBGrid1, qItens);
    // With no current row, customer id 0 is passed on.
    const int64_t cliente = linha < 0 ? 0 : qItens.cell(linha, qItens.fieldIndex("cliente_id")).asInteger();
    sale::AbrirHistoricoCliente(cliente);
}

void MostrarClientesProduto(int64_t produtoId, int64_t gradeId) {
    TfrmViewClienteCondicional janela;
    janela.ProdutoId = std::to_string(produtoId);
    janela.EmpresaId = std::to_string(startup::Sessao().EmpresaId());
    // A gradeId of 0 or less leaves GradeId empty, so every variant counts.
    if (gradeId > 0) janela.GradeId = std::to_string(gradeId);
    guard([&] { janela.Consultar(); });
    janela.exec();
}

}  // namespace pdv::conditional
