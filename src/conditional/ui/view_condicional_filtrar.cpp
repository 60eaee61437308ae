/*
 * Lists the company's conditionals or reservations under filters for customer, seller, status,
 * issue and closing dates, kind, product and reference. The constructor declares the three tables'
 * fields before any widget is built, since the grid columns are derived from them. Each filter
 * change calls ac_buscarExecute, which fills cds_condicional through TCondicional::Listar behind
 * the wait window and refreshes the count and pending total. Edit, cancel and return act on the
 * current row's id and then search again, keeping the cursor on that conditional. The three
 * reports check their layout model first; the full and item reports fetch their own lists into
 * cds_full and cds_produtos.
 */
#include "conditional/ui/view_condicional_filtrar.h"

#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QStyledItemDelegate>

#include <vector>

#include "conditional/controller_condicional.h"
#include "conditional/listagem_condicional.h"
#include "conditional/ui/f_condicionalExtorno.h"
#include "conditional/ui/view_condicional.h"
#include "conditional/ui/view_condicional_criar.h"
#include "platform/dialogs/dialogs.h"
#include "platform/format/format.h"
#include "platform/format/money.h"
#include "platform/format/shop_clock.h"
#include "platform/table/campos_lista.h"
#include "platform/text/ascii.h"
#include "platform/ui/grade_lista.h"
#include "platform/ui/named.h"
#include "platform/ui/qt_dialogs.h"
#include "platform/ui/window_action.h"
#include "printing/relatorios/dav_comum.h"
#include "sale/draft/model_pessoa.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "startup/ui/base/OrdenarGrade.h"
#include "startup/ui/base/frmWait.h"
#include "startup/ui/base/rotinas_ui.h"

namespace pdv::conditional {

namespace table = platform::table;
using platform::ui::guard;
using platform::ui::named;

namespace {

// The status column: right-aligned, red while the conditional is in progress.
class DelegateStatus : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

  protected:
    void initStyleOption(QStyleOptionViewItem* opcao, const QModelIndex& indice) const override {
        QStyledItemDelegate::initStyleOption(opcao, indice);
        opcao->displayAlignment = Qt::AlignRight | Qt::AlignVCenter;
        // Only the exact lower-case text "andamento" is drawn red; in a selected row it stays red
        // instead of turning white.
        const bool andamento = indice.data().toString() == "andamento";
        opcao->palette.setColor(QPalette::Text, andamento ? Qt::red : Qt::black);
        opcao->palette.setColor(QPalette::HighlightedText, andamento ? Qt::red : Qt::white);
    }
};

// The grid's columns: the list's titled fields; dates and money through the session's formats.
std::vector<platform::table::CampoLista> colunas(const table::Table& lista) {
    // One column per field, in the table's field order; an empty label becomes nullptr. The name
    // and label pointers point into the table's fields, so the result is valid only while those
    // fields are left unchanged.
    std::vector<platform::table::CampoLista> campos;
    for (const table::Field& f : lista.fields()) {
        platform::table::FormatoColuna formato = platform::table::FormatoColuna::Texto;
        if (f.type == table::FieldType::DateTime) formato = platform::table::FormatoColuna::DataHora;
        if (f.type == table::FieldType::Currency) formato = platform::table::FormatoColuna::Dinheiro;
        campos.push_back({f.name.c_str(), f.type, f.label.empty() ? nullptr : f.label.c_str(), 0, formato});
    }
    return campos;
}

// Shows a laid-out report in the preview, or says why it cannot be shown.
void mostrarRelatorio(const char* modelo, const std::function<platform::report::Document()>& montar) {
    // The model is checked before montar runs, so nothing is built when the layout is missing.
    if (const std::optional<std::string> falta = ModeloAusente(modelo)) {
        platform::dialogs::error(*falta);
        return;
    }
    printing::ImprimirRelatorioDav(montar(), false);
}

}  // namespace

Tfrm_CondicionalFIltrar::Tfrm_CondicionalFIltrar(QWidget* parent) : startup::TForm1(parent) {
    setObjectName("frm_CondicionalFIltrar");
    setWindowTitle("Varnel Sistemas  : Condicional/Reserva");
    // These must come first: montarGrade reads cds_condicional's fields to build its columns.
    DefinirListaCondicional(cds_condicional);
    DefinirListaCompleta(cds_full);
    DefinirListaProdutos(cds_produtos);

    montarFiltros();
    montarGrade();
    montarAcoes();
    montarBarra();
    ligarFiltros();
}

// The filters above the list: customer, status, issue and closing dates, operation, seller,
// product and reference.
void Tfrm_CondicionalFIltrar::montarFiltros() {
    auto* filtros = new QGridLayout;
    int coluna = 0;
    // Each labelled field takes two grid rows, the label at 2*linha and the field below it.
    // edt_vendedor at linha 1, col 0 gets its label on row 2 and its field on row 3.
    const auto rotulado = [&](QWidget* w, const char* rotulo, int linha, int col) {
        auto* l = new QLabel(rotulo, content());
        l->setBuddy(w);
        filtros->addWidget(l, linha * 2, col);
        filtros->addWidget(w, linha * 2 + 1, col);
    };
    const auto texto = [&](QLineEdit*& e, const char* nome, const char* rotulo, int linha, int col) {
        e = named<QLineEdit>(nome, content());
        rotulado(e, rotulo, linha, col);
    };
    texto(edt_nome, "edt_nome", "Cliente", 0, coluna++);
    Frame2_1 = named<startup::TFrame2>("Frame2_1", content());
    Frame2_1->cb_status->addItems({"Pendente", "Cancelado", "Faturado", "Andamento"});
    Frame2_1->cb_status->setCurrentIndex(0);
    // The status frame spans both rows of the first line. The columns of that line count up:
    // customer 0, status 1, issue dates 2 and 3, closing dates 4 and 5, kind 6.
    filtros->addWidget(Frame2_1, 0, coluna++, 2, 1);
    texto(ed_emissao_inicial, "ed_emissao_inicial", "Emissão Inicial", 0, coluna++);
    texto(ed_emissao_final, "ed_emissao_final", "Emissão Final", 0, coluna++);
    texto(ed_conclusao_inicial, "ed_conclusao_inicial", "Fechamento Inicial", 0, coluna++);
    texto(ed_conclusao_final, "ed_conclusao_final", "Fechamento Final", 0, coluna++);
    for (QLineEdit* d : {ed_emissao_inicial, ed_emissao_final, ed_conclusao_inicial, ed_conclusao_final}) {
        d->setPlaceholderText("dd/mm/aaaa");
        d->setMaximumWidth(110);
    }
    // The closing dates stay disabled until cb_statusChange sees the "faturado" status.
    ed_conclusao_inicial->setEnabled(false);
    ed_conclusao_final->setEnabled(false);
    cbTipoOperacao = named<QComboBox>("cbTipoOperacao", content());
    // The index plus one is sent by listar as the operation kind, so "Condicional" is 1 and
    // "Reserva" 2, the values EscolherTipo uses.
    cbTipoOperacao->addItems({"Condicional", "Reserva"});
    cbTipoOperacao->setCurrentIndex(0);
    rotulado(cbTipoOperacao, "Tipo Operação", 0, coluna++);
    texto(edt_vendedor, "edt_vendedor", "Vendedor", 1, 0);
    texto(edt_produto, "edt_produto", "Contenha Produto ", 1, 2);
    texto(edt_referencia, "edt_referencia", "Contenha Referencia", 1, 4);
    filtros->setColumnStretch(0, 3);
    addFilterPanel(filtros);
}

// The list of conditionals, with the count found, the total pending and how many to bring.
void Tfrm_CondicionalFIltrar::montarGrade() {
    DBGrid1 = platform::ui::MontarGradeLista(content(), "DBGrid1", cds_condicional, colunas(cds_condicional));
    startup::aplicarFormatos(DBGrid1, cds_condicional, colunas(cds_condicional));
    DBGrid1->setItemDelegateForColumn(cds_condicional.fieldIndex("status"), new DelegateStatus(DBGrid1));
    DBGrid1->setColumnHidden(cds_condicional.fieldIndex("nomeresumido"), true);
    // Shown again by ac_buscarExecute only while the status filter is "faturado".
    DBGrid1->setColumnHidden(cds_condicional.fieldIndex("data_conclusao"), true);
    DBGrid1->setContextMenuPolicy(Qt::ActionsContextMenu);
    startup::connectGridSorting(DBGrid1);
    contentLayout()->addWidget(DBGrid1, 1);

    auto* rodape = new QHBoxLayout;
    lRegistroEncontado = named<QLabel>("lRegistroEncontado", "Registro(s) Encontrado(s):0", content());
    lTotalPendente = named<QLabel>("lTotalPendente", "Total Pendente(s):", content());
    cbRegistro = named<QComboBox>("cbRegistro", content());
    cbRegistro->addItems({"Registros - 75", "Registros - 150", "Registros - 300", "Registros - 600",
                          "Registros - 900", "Todos os Registros"});
    cbRegistro->setCurrentIndex(5);
    rodape->addWidget(lRegistroEncontado);
    rodape->addSpacing(30);
    rodape->addWidget(lTotalPendente);
    rodape->addStretch(1);
    rodape->addWidget(cbRegistro);
    contentLayout()->addLayout(rodape);
    StatusBar1->hide();
}

// The window's actions and their keys; the list's pop-up menu.
void Tfrm_CondicionalFIltrar::montarAcoes() {
    // Each action calls its slot through a member pointer inside guard, so every key and menu
    // entry runs its handler the same way.
    const auto acao = [this](QAction*& a, const char* nome, const char* texto, QKeySequence tecla,
                             void (Tfrm_CondicionalFIltrar::*slot)()) {
        a = platform::ui::windowAction(this, nome, texto, tecla,
                                       [this, slot] { guard([this, slot] { (this->*slot)(); }); });
    };
    acao(acBuscar, "acBuscar", "Buscar", QKeySequence(Qt::Key_F4),
         &Tfrm_CondicionalFIltrar::ac_buscarExecute);
    acao(acNovo, "acNovo", "Novo", QKeySequence(Qt::Key_F5), &Tfrm_CondicionalFIltrar::acNovoExecute);
    acao(acEditar, "acEditar", "Editar", QKeySequence(Qt::Key_F2), &Tfrm_CondicionalFIltrar::acEditarExecute);
    acao(acInativar, "acInativar", "Inativar", QKeySequence(), &Tfrm_CondicionalFIltrar::acInativarExecute);
    acao(acImprimir, "acImprimir", "Imprimir", QKeySequence(), &Tfrm_CondicionalFIltrar::acImprimirExecute);
    acao(acDevolver, "acDevolver", "Devolver", QKeySequence(), &Tfrm_CondicionalFIltrar::acDevolverExecute);
    acao(acRelatorio, "acRelatorio", "Lista Simples", QKeySequence(),
         &Tfrm_CondicionalFIltrar::acRelatorioExecute);
    acao(acReportFull, "acReportFull", "Lista Completa", QKeySequence(),
         &Tfrm_CondicionalFIltrar::acReportFullExecute);
    acao(acReportItem, "acReportItem", "Lista Itens", QKeySequence(),
         &Tfrm_CondicionalFIltrar::acReportItemExecute);
    acao(acHistorico, "acHistorico", "Histórico", QKeySequence(),
         &Tfrm_CondicionalFIltrar::acHistoricoExecute);
    // Escape rejects the dialog, which closes the list.
    acao(Action1, "Action1", "Fechar", QKeySequence(Qt::Key_Escape), &Tfrm_CondicionalFIltrar::reject);
    // The grid's pop-up menu.
    for (QAction* a : {acNovo, acEditar, acInativar, acBuscar, acImprimir})
        DBGrid1->addAction(a);
}

// The toolbar's buttons and the reports' menu.
void Tfrm_CondicionalFIltrar::montarBarra() {
    b_novo->setText("Novo");
    b_editar->setText("Editar");
    b_localizar->setText("Buscar");
    b_Inativar->setText("Inativar");
    b_Inativar->setToolTip("Cancelar Condicional");
    b_Inativar->show();
    const auto botao = [this](QToolButton*& b, const char* nome, const char* texto, const char* dica,
                              QAction* a) {
        b = named<QToolButton>(nome, Panel1);
        b->setText(texto);
        b->setToolTip(dica);
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        // The button goes before the layout's last item. If Panel1's layout is not a QHBoxLayout,
        // the button is placed in no layout.
        if (auto* barra = qobject_cast<QHBoxLayout*>(Panel1->layout()))
            barra->insertWidget(barra->count() - 1, b);
        if (a) connect(b, &QToolButton::clicked, a, &QAction::trigger);
    };
    botao(b_localizar1, "b_localizar1", "Imprimir", "Imprimir", acImprimir);
    botao(b_localizar2, "b_localizar2", "Devolver", "Estornar Item", acDevolver);
    // No action here; the click below opens the reports' menu next to the cursor instead.
    botao(b_localizar3, "b_localizar3", "Relatorio", "Relatorio", nullptr);
    botao(b_localizar4, "b_localizar4", "Histórico", "Histórico do Cliente", acHistorico);
    menuRelatorio = named<QMenu>("menuRelatorio", this);
    menuRelatorio->addAction(acRelatorio);
    menuRelatorio->addAction(acReportFull);
    menuRelatorio->addAction(acReportItem);
    connect(b_localizar3, &QToolButton::clicked, this,
            [this] { menuRelatorio->popup(QCursor::pos() + QPoint(-10, 10)); });
}

// A change of a filter searches again; the arrows go from the fields to the list.
void Tfrm_CondicionalFIltrar::ligarFiltros() {
    for (QLineEdit* e : {edt_nome, edt_vendedor, edt_produto, edt_referencia})
        connect(e, &QLineEdit::textChanged, this, [this] { textoAlterado(); });
    connect(Frame2_1->cb_status, &QComboBox::currentIndexChanged, this,
            [this] { guard([this] { cb_statusChange(); }); });
    connect(cbTipoOperacao, &QComboBox::currentIndexChanged, this,
            [this] { guard([this] { ac_buscarExecute(); }); });
    connect(cbRegistro, &QComboBox::currentIndexChanged, this,
            [this] { guard([this] { ac_buscarExecute(); }); });
    for (QLineEdit* d : {ed_conclusao_inicial, ed_conclusao_final})
        connect(d, &QLineEdit::editingFinished, this, [this, d] {
            if (d->isModified()) {
                d->setModified(false);
                guard([this] { ac_buscarExecute(); });
            }
        });
    linkGridNavigation(DBGrid1, edt_nome, {edt_nome, edt_vendedor, edt_produto, edt_referencia});
}

Tfrm_CondicionalFIltrar::~Tfrm_CondicionalFIltrar() {
    platform::ui::soltarModelos(this);
}

void Tfrm_CondicionalFIltrar::Executar() {
    startup::AbrirFormModal<Tfrm_CondicionalFIltrar>();
}

void Tfrm_CondicionalFIltrar::showEvent(QShowEvent* e) {
    TForm1::showEvent(e);
    // Later show events, for example when the window is shown again, neither move the focus nor
    // restart the timer.
    if (mostrado_) return;
    mostrado_ = true;
    edt_nome->setFocus();
    startSearchTimer(750);
}

void Tfrm_CondicionalFIltrar::textoAlterado() {
    // The length is that of the customer field, even when another field changed.
    filterChanged(static_cast<int>(edt_nome->text().size()));
}

int64_t Tfrm_CondicionalFIltrar::idAtual() const {
    const int linha = platform::ui::LinhaAtual(DBGrid1, cds_condicional);
    // 0 stands for no current row.
    return linha < 0 ? 0 : cds_condicional.cell(linha, cds_condicional.fieldIndex("id")).asInteger();
}

void Tfrm_CondicionalFIltrar::recarregarMantendoLinha() {
    const int64_t id = idAtual();
    // The current column is kept so the cursor returns to the same cell of the same conditional,
    // not just the same row.
    const int coluna = DBGrid1->currentIndex().isValid() ? DBGrid1->currentIndex().column() : 0;
    ac_buscarExecute();
    // With no row selected before, the search leaves the cursor where irParaPrimeira put it, on
    // the first row.
    if (id == 0) return;
    const int cId = cds_condicional.fieldIndex("id");
    // The row is found by id, since the search may have reordered the list. If conditional 42
    // moved from row 3 to row 5, the cursor goes to row 5. If it is no longer listed, the cursor
    // stays on the first row.
    for (int linha = 0; linha < cds_condicional.recordCount(); ++linha) {
        if (cds_condicional.cell(linha, cId).asInteger() != id) continue;
        DBGrid1->setCurrentIndex(DBGrid1->model()->index(linha, coluna));
        return;
    }
}

bool Tfrm_CondicionalFIltrar::listar(table::Table& tabela, const char* listagem, int quantidade) {
    TCondicional c;
    c.NomeCliente = edt_nome->text().toStdString();
    c.NomeVendedor = edt_vendedor->text().toStdString();
    FiltroListagem f;
    f.status = Frame2_1->Status();
    // Index 0 "Condicional" becomes "1", index 1 "Reserva" becomes "2".
    f.tipoOperacao = std::to_string(cbTipoOperacao->currentIndex() + 1);
    f.empresa = std::to_string(startup::Sessao().EmpresaId());
    // The dates are sent trimmed but otherwise as typed.
    f.emissaoInicial = ed_emissao_inicial->text().trimmed().toStdString();
    f.emissaoFinal = ed_emissao_final->text().trimmed().toStdString();
    f.conclusaoInicial = ed_conclusao_inicial->text().trimmed().toStdString();
    f.conclusaoFinal = ed_conclusao_final->text().trimmed().toStdString();
    f.numeroProduto = edt_produto->text().toStdString();
    f.referencia = edt_referencia->text().toStdString();
    f.quantidade = quantidade;
    try {
        return c.Listar(tabela, f, listagem, &startup::TfrmWait::runWhileWaiting);
    } catch (const std::invalid_argument& e) {
        platform::dialogs::error(e.what());
        return false;
    }
}

void Tfrm_CondicionalFIltrar::ac_buscarExecute() {
    listar(cds_condicional, "list", cbRegistro->currentIndex());
    DBGrid1->setColumnHidden(cds_condicional.fieldIndex("data_conclusao"),
                             platform::text::trimBlanks(Frame2_1->Status()) != "faturado");
    platform::ui::irParaPrimeira(DBGrid1);
    lRegistroEncontado->setText("Registro(s) Encontrado(s):" +
                                QString::number(cds_condicional.recordCount()));
    // With no total, the footer shows "Valor Invalido" instead of an amount.
    const std::optional<int64_t> pendente = TotalPendente(cds_condicional);
    lTotalPendente->setText(
        "Total Pendente(s):" +
        QString::fromStdString(
            pendente ? platform::format::formatMoney(startup::Sessao().MascaraTotalizador(true), *pendente)
                     : std::string("Valor Invalido")));
}

void Tfrm_CondicionalFIltrar::cb_statusChange() {
    const bool faturado = platform::text::trimBlanks(Frame2_1->Status()) == "faturado";
    for (QLineEdit* d : {ed_conclusao_inicial, ed_conclusao_final}) {
        // The blocker keeps enabling, disabling and clearing from firing the fields' signals, so
        // only the search at the end runs.
        const QSignalBlocker bloqueio(d);
        d->setEnabled(faturado);
        if (!faturado) d->clear();
    }
    // Switching to "faturado" with both closing dates empty fills both with the shop's today, so
    // the first search covers the conditionals closed today.
    if (faturado && ed_conclusao_inicial->text().isEmpty() && ed_conclusao_final->text().isEmpty()) {
        const QString hoje = platform::format::shopToday().toString("dd/MM/yyyy");
        ed_conclusao_inicial->setText(hoje);
        ed_conclusao_final->setText(hoje);
    }
    ac_buscarExecute();
}

void Tfrm_CondicionalFIltrar::acNovoExecute() {
    TfrmCondicionalCriar::Executar();
    edt_nome->setFocus();
    // The list is searched again after the creation window closes, whether or not a conditional
    // was created.
    ac_buscarExecute();
}

void Tfrm_CondicionalFIltrar::acEditarExecute() {
    Tf_condicional::Abrir(idAtual());
    // Abrir is modal, so the reload shows the state left by the editor.
    recarregarMantendoLinha();
}

void Tfrm_CondicionalFIltrar::acInativarExecute() {
    TCondicional c;
    c.Id = idAtual();
    c.Cancelar(&startup::TfrmWait::runWhileWaiting);
    recarregarMantendoLinha();
    edt_nome->setFocus();
}

void Tfrm_CondicionalFIltrar::acImprimirExecute() {
    Tf_condicional::ImprimirRecibo(idAtual());
}

void Tfrm_CondicionalFIltrar::acDevolverExecute() {
    // With an empty list there is no row whose returns could be opened.
    if (cds_condicional.isEmpty()) return;
    Tf_condicionalExtorno::AbrirDevolucao(idAtual());
    recarregarMantendoLinha();
    edt_nome->setFocus();
}

void Tfrm_CondicionalFIltrar::acHistoricoExecute() {
    const int linha = platform::ui::LinhaAtual(DBGrid1, cds_condicional);
    if (linha < 0) return;
    const int64_t cliente = cds_condicional.cell(linha, cds_condicional.fieldIndex("cliente_id")).asInteger();
    // A row without a customer opens no history.
    if (cliente == 0) return;
    sale::AbrirHistoricoCliente(cliente);
}

void Tfrm_CondicionalFIltrar::acRelatorioExecute() {
    mostrarRelatorio(kModeloSimples, [this] { return RelatorioSimples(cds_condicional); });
}

void Tfrm_CondicionalFIltrar::acReportFullExecute() {
    // Checked before listar so that a missing layout costs no request to the back office;
    // mostrarRelatorio checks it again.
    if (const std::optional<std::string> falta = ModeloAusente(kModeloCompleto)) {
        platform::dialogs::error(*falta);
        return;
    }
    if (!listar(cds_full, "list-full", 5)) return;
    mostrarRelatorio(kModeloCompleto, [this] { return RelatorioCompleto(cds_full); });
}

void Tfrm_CondicionalFIltrar::acReportItemExecute() {
    if (const std::optional<std::string> falta = ModeloAusente(kModeloItens)) {
        platform::dialogs::error(*falta);
        return;
    }
    if (!listar(cds_produtos, "list-product", 5)) return;
    mostrarRelatorio(kModeloItens, [this] { return RelatorioItens(cds_produtos); });
}

}  // namespace pdv::conditional
