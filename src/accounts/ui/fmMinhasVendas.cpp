/*
 * Shows a seller's dashboard in three tabs. The first is the seller's own documents, with day,
 * month and quote gauges. The other two show customers per segment and sales per segment, each
 * with a pie chart and a grid. The constructor builds the actions first, because the pages connect
 * to them, then the pages, and then iniciarValores fills in zeros and default dates. Data loads
 * only after the first paint, through FormShow. The search actions and grid clicks run through
 * executar, and the fetch functions receive espera_. The tables in listas back every grid.
 */
#include "accounts/ui/fmMinhasVendas.h"

#include <QChart>
#include <QChartView>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLegend>
#include <QPainter>
#include <QPieSeries>
#include <QScreen>
#include <QShowEvent>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <cmath>

#include "accounts/historico_acoes.h"
#include "accounts/ui/f_historico.h"
#include "platform/format/format.h"
#include "platform/format/money.h"
#include "platform/format/shop_clock.h"
#include "platform/ui/date_edit.h"
#include "platform/ui/grade_lista.h"
#include "platform/ui/named.h"
#include "platform/ui/qt_dialogs.h"
#include "platform/ui/window_action.h"
#include "printing/reimpressao.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "startup/session/untCasasDecimais.h"
#include "startup/ui/base/frmWait.h"
#include "startup/ui/base/rotinas_ui.h"

namespace pdv::accounts {

using platform::table::Table;
using platform::ui::guard;
using platform::ui::named;
using startup::Sessao;

namespace {

// The text that marks a customer without a segment. DelegateSegmento compares each cell's text
// against it exactly.
constexpr const char* kNaoInformado = "NÃO INFORMADO";

// The customer grids' "Segmento" column: "NÃO INFORMADO" in red, every other value in black.
class DelegateSegmento : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

  protected:
    // The colour is set for both Text and HighlightedText, so a selected row still shows a missing
    // segment in red instead of the selection colour. Any other text is black, even when selected.
    void initStyleOption(QStyleOptionViewItem* opcao, const QModelIndex& indice) const override {
        QStyledItemDelegate::initStyleOption(opcao, indice);
        const QColor cor =
            opcao->text == QString::fromUtf8(kNaoInformado) ? QColor(Qt::red) : QColor(Qt::black);
        opcao->palette.setColor(QPalette::Text, cor);
        opcao->palette.setColor(QPalette::HighlightedText, cor);
    }
};

// The money mask of the dashboard's lists: two places at most, the currency symbol, thousands.
std::string mascaraLista() {
    return startup::MascaraDecimal(2, "T", true, true);
}

// Gives the default start of the segment pages: day 1 of the same month and year as the given day.
QDate primeiroDiaDoMes(const QDate& hoje) {
    return QDate(hoje.year(), hoje.month(), 1);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The gauge

TMedidorRadial::TMedidorRadial(QWidget* parent) : QWidget(parent) {
    // Keeps the ring at least 104 pixels across, since paintEvent draws it 16 pixels smaller than
    // the shorter side.
    setMinimumSize(120, 120);
}

void TMedidorRadial::setValor(int valor) {
    // Values outside 0..100 are clamped, so 130 shows as 100 and -5 as 0. update() schedules the
    // repaint.
    valor_ = std::clamp(valor, 0, 100);
    update();
}

void TMedidorRadial::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The ring sits in a square centred in the widget, 16 pixels short of the smaller side. A
    // 200×150 widget gives a 134-pixel square at (33, 8).
    const int lado = std::min(width(), height()) - 16;
    const QRectF area((width() - lado) / 2.0, (height() - lado) / 2.0, lado, lado);
    // The pen is a tenth of the side, with a floor of 6 pixels: 13 for the 134-pixel square.
    const int espessura = std::max(6, lado / 10);
    // The ring opens at the bottom: it runs clockwise from 225° to -45°.
    QPen fundo(QColor(220, 220, 220), espessura, Qt::SolidLine, Qt::FlatCap);
    p.setPen(fundo);
    // Qt arc angles are in sixteenths of a degree, and a negative span runs clockwise. So 225*16
    // with a span of -270*16 draws the grey track over three quarters of a circle.
    p.drawArc(area, 225 * 16, -270 * 16);
    QPen cheio(QColor(0, 120, 200), espessura, Qt::SolidLine, Qt::FlatCap);
    p.setPen(cheio);
    // The blue arc uses the same start, with a span in proportion to the value: 40 gives
    // 270*40/100 = 108 degrees, drawn clockwise.
    p.drawArc(area, 225 * 16, -static_cast<int>(std::lround(270.0 * valor_ / 100.0)) * 16);
    QFont fonte = font();
    // The text grows with the ring, never below 9 points: 134/7 gives 19 points.
    fonte.setPointSize(std::max(9, lado / 7));
    fonte.setBold(true);
    p.setFont(fonte);
    p.setPen(palette().color(QPalette::WindowText));
    // The centre shows the clamped whole number, with no percent sign.
    p.drawText(area, Qt::AlignCenter, QString::number(valor_));
}

// ---------------------------------------------------------------------------------------------
// The window

TfmMinhasVendas::TfmMinhasVendas(QWidget* parent) : QDialog(parent) {
    setObjectName("fmMinhasVendas");
    setWindowTitle("Varnel Sistemas  :: Minhas Vendas");
    resize(1000, 640);
    auto* raiz = new QVBoxLayout(this);
    paginas = named<QTabWidget>("paginas", this);
    raiz->addWidget(paginas);

    // The actions are built first because the pages built next connect their Buscar buttons and
    // context menus to acBuscar, ac_infoVendas, ac_infoVendaSeg and MenuItem1, so these must
    // already exist.
    montarAcoes();
    montarMinhasVendas();
    clientes = criarPaginaSegmento("Clientes", listas.clientesSegmento, ac_infoVendas);
    paginas->addTab(clientes.pagina, "Clientes Por Segmento");
    vendas = criarPaginaSegmento("Vendas", listas.vendasSegmento, ac_infoVendaSeg);
    paginas->addTab(vendas.pagina, "Vendas Por Segmento");
    // The sales-per-segment tab opens first, although the seller's own page is the first tab in
    // the bar.
    paginas->setCurrentWidget(vendas.pagina);
    platform::ui::ligarAtalhosPaginas(this, paginas);

    // Must run last, because it writes to the gauges, labels, date edits and grid built above.
    iniciarValores();
}

// The search actions of each page, Esc and the customer's history.
void TfmMinhasVendas::montarAcoes() {
    // Actions from this helper get no shortcut; they fire only from the buttons and the context
    // menu. Of the window's actions, only ac_sair gets a key, Esc.
    auto acao = [this](const char* nome, const char* legenda) {
        auto* a = new QAction(legenda, this);
        a->setObjectName(nome);
        return a;
    };
    acBuscar = acao("acBuscar", "&Buscar");
    ac_infoVendas = acao("ac_infoVendas", "&Buscar");
    ac_infoVendaSeg = acao("ac_infoVendaSeg", "&Buscar");
    connect(acBuscar, &QAction::triggered, this, [this] { executar([this] { acBuscarExecute(); }); });
    connect(ac_infoVendas, &QAction::triggered, this,
            [this] { executar([this] { ac_infoVendasExecute(); }); });
    connect(ac_infoVendaSeg, &QAction::triggered, this,
            [this] { executar([this] { ac_infoVendaSegExecute(); }); });
    ac_sair = platform::ui::windowAction(this, "ac_sair", "Sair", Qt::Key_Escape, [this] { reject(); });
    // MenuItem1 is shared by the context menus of both segment grids; MenuItem1Click works out the
    // grid from the tab that is open.
    MenuItem1 = acao("MenuItem1", "Historico Cliente");
    connect(MenuItem1, &QAction::triggered, this, [this] { executar([this] { MenuItem1Click(); }); });
}

// The seller's own page: the filters, the goal gauges and the documents.
void TfmMinhasVendas::montarMinhasVendas() {
    // ---- "Minhas Vendas"
    tsMinhasVendas = named<QWidget>("tsMinhasVendas");
    {
        auto* l = new QVBoxLayout(tsMinhasVendas);
        auto* filtros = new QHBoxLayout;
        edDataInicial = platform::ui::namedDateEdit("edDataInicial", tsMinhasVendas);
        edDataFinal = platform::ui::namedDateEdit("edDataFinal", tsMinhasVendas);
        cbStatus = named<QComboBox>("cbStatus", tsMinhasVendas);
        // acBuscarExecute tests index 1 of these combos ("Cancelada" and "Orçamento"), so the item
        // order matters.
        cbStatus->addItems({"Ativa", "Cancelada"});
        cbOperacao = named<QComboBox>("cbOperacao", tsMinhasVendas);
        cbOperacao->addItems({"Vendas", "Orçamento"});
        btBuscar = named<QPushButton>("btBuscar", "&Buscar", tsMinhasVendas);
        btBuscar->setAutoDefault(false);
        connect(btBuscar, &QPushButton::clicked, acBuscar, &QAction::trigger);
        const std::pair<const char*, QWidget*> campos[] = {{"Data Inicial", edDataInicial},
                                                           {"Data Final", edDataFinal},
                                                           {"Status", cbStatus},
                                                           {"Operação", cbOperacao}};
        for (const auto& [titulo, w] : campos) {
            auto* c = new QVBoxLayout;
            auto* r = new QLabel(titulo, tsMinhasVendas);
            r->setBuddy(w);
            c->addWidget(r);
            c->addWidget(w);
            filtros->addLayout(c);
        }
        filtros->addWidget(btBuscar, 0, Qt::AlignBottom);
        filtros->addStretch();
        l->addLayout(filtros);

        auto* medidores = new QHBoxLayout;
        // Builds one goal box: the gauge across the top row and two value labels below it.
        // Captions beside the labels appear only when tituloA is given, so the two goal boxes show
        // bare values and only the quotes box has "Gerados" and "Ganho".
        auto medidor = [&](const char* nome, const char* titulo, TMedidorRadial*& g, QLabel*& a,
                           const char* nomeA, QLabel*& b, const char* nomeB, const char* tituloA = nullptr,
                           const char* tituloB = nullptr) {
            auto* caixa = named<QGroupBox>(nome, titulo, tsMinhasVendas);
            auto* cl = new QGridLayout(caixa);
            g = new TMedidorRadial(caixa);
            g->setObjectName(QString(nome) + "Medidor");
            a = named<QLabel>(nomeA, caixa);
            b = named<QLabel>(nomeB, caixa);
            cl->addWidget(g, 0, 0, 1, 2);
            if (tituloA) {
                cl->addWidget(new QLabel(tituloA, caixa), 1, 0);
                cl->addWidget(new QLabel(tituloB, caixa), 2, 0);
            }
            cl->addWidget(a, 1, 1);
            cl->addWidget(b, 2, 1);
            medidores->addWidget(caixa);
        };
        medidor("gbMetaDiaria", "Meta Diaria", gaugeDia, lblMetaDia, "lblMetaDia", lblRealizadoDia,
                "lblRealizadoDia");
        medidor("gbMetaMes", "Meta Mês", gaugeMes, lblMetaMes, "lblMetaMes", lblRealizadoMes,
                "lblRealizadoMes");
        medidor("gbOrcamentosMes", "Orçamentos Mês", gaugeOrcamentos, lblGerados, "lblGerados", lblGanhos,
                "lblGanhos", "Gerados", "Ganho");
        l->addLayout(medidores);

        // The documents grid shows listas.documentos with the columns listas.campos gives. The
        // event filter installed on it turns Enter, Return or Space on the print column into a
        // reprint.
        RxDBGrid1 = platform::ui::MontarGradeLista(tsMinhasVendas, "RxDBGrid1", listas.documentos,
                                                   listas.campos(listas.documentos));
        RxDBGrid1->installEventFilter(this);
        l->addWidget(RxDBGrid1, 1);
        lblRodapeDocumentos = named<QLabel>("lblRodapeDocumentos", tsMinhasVendas);
        lblRodapeDocumentos->setAlignment(Qt::AlignRight);
        l->addWidget(lblRodapeDocumentos);
        // A click on any cell reaches RxDBGrid1CellClick, which ignores every column except
        // "print".
        connect(RxDBGrid1, &QTableView::clicked, this, [this](const QModelIndex& celula) {
            executar([this, celula] { RxDBGrid1CellClick(celula); });
        });
    }
    paginas->addTab(tsMinhasVendas, "Minhas Vendas");
}

void TfmMinhasVendas::iniciarValores() {
    // FormCreate: everything at zero, today's dates, this month's range.
    for (TMedidorRadial* g : {gaugeDia, gaugeMes, gaugeOrcamentos})
        g->setValor(0);
    // Every gauge and figure starts at zero until the first search in FormShow replaces them.
    const QString zero = QString::fromStdString(platform::format::formatFloat("0.00,", 0));
    for (QLabel* r : {lblMetaDia, lblRealizadoDia, lblMetaMes, lblRealizadoMes, lblGerados, lblGanhos})
        r->setText(zero);
    const QDate hoje = platform::format::shopToday();
    edDataInicial->setDate(hoje);
    edDataFinal->setDate(hoje);
    // Both segment pages default to the current month so far, from day 1 to today, while the
    // document search defaults to today alone.
    for (PaginaSegmento* p : {&clientes, &vendas}) {
        p->edDe->setDate(primeiroDiaDoMes(hoje));
        p->edAte->setDate(hoje);
    }
    startup::aplicarFormatos(RxDBGrid1, listas.documentos, listas.campos(listas.documentos), mascaraLista());
    atualizarRodapeDocumentos();
}

TfmMinhasVendas::~TfmMinhasVendas() {
    platform::ui::soltarModelos(this);
}

// Builds one segment page. The two pages differ only in the suffix on their object names, the list
// behind the grid and the action their Buscar button triggers; the chart title is the same on
// both.
PaginaSegmento TfmMinhasVendas::criarPaginaSegmento(const char* sufixo, Table& lista, QAction* buscar) {
    PaginaSegmento p;
    const QString s(sufixo);
    p.pagina = new QWidget(this);
    p.pagina->setObjectName("ts" + s);
    auto* l = new QVBoxLayout(p.pagina);
    auto* filtros = new QHBoxLayout;

    p.rgTipoCliente = new QGroupBox("Tipo Cliente", p.pagina);
    p.rgTipoCliente->setObjectName("rgTipoCliente" + s);
    auto* tl = new QVBoxLayout(p.rgTipoCliente);
    p.rbCarteira = new QRadioButton("Minha Carteira", p.rgTipoCliente);
    p.rbAtendidos = new QRadioButton("Atendidos Por mim ", p.rgTipoCliente);
    tl->addWidget(p.rbCarteira);
    tl->addWidget(p.rbAtendidos);
    // The customer-type choice is fixed on "Atendidos Por mim", because the group is disabled.
    // buscarSegmento passes the state of rbAtendidos on to the search.
    p.rbAtendidos->setChecked(true);
    p.rgTipoCliente->setEnabled(false);
    filtros->addWidget(p.rgTipoCliente);

    auto campo = [&](const char* titulo, QWidget* w) {
        auto* c = new QVBoxLayout;
        auto* r = new QLabel(titulo, p.pagina);
        r->setBuddy(w);
        c->addWidget(r);
        c->addWidget(w);
        filtros->addLayout(c);
    };
    p.cbSegmento = new QComboBox(p.pagina);
    p.cbSegmento->setObjectName("cbSegmento" + s);
    p.cbSegmento->setMinimumWidth(180);
    campo("Segmento", p.cbSegmento);
    p.edDe = platform::ui::namedDateEdit("", p.pagina);
    p.edDe->setObjectName("edDe" + s);
    p.edAte = platform::ui::namedDateEdit("", p.pagina);
    p.edAte->setObjectName("edAte" + s);
    auto* periodo = new QGroupBox("Periodo de Compras", p.pagina);
    auto* pl = new QHBoxLayout(periodo);
    pl->addWidget(p.edDe);
    pl->addWidget(p.edAte);
    filtros->addWidget(periodo);
    p.btBuscar = new QPushButton("&Buscar", p.pagina);
    p.btBuscar->setObjectName("btBuscar" + s);
    p.btBuscar->setAutoDefault(false);
    connect(p.btBuscar, &QPushButton::clicked, buscar, &QAction::trigger);
    filtros->addWidget(p.btBuscar, 0, Qt::AlignBottom);
    filtros->addStretch();
    l->addLayout(filtros);

    auto* corpo = new QHBoxLayout;
    auto* esquerda = new QVBoxLayout;
    // The slices carry no labels; the legend at the top of the chart names each segment.
    p.serie = new QPieSeries(p.pagina);
    p.serie->setLabelsVisible(false);
    // The chart is created without a parent; the QChartView built with it below takes ownership of
    // it.
    p.grafico = new QChart;
    p.grafico->setTitle("Clientes Por Segmentos");
    p.grafico->addSeries(p.serie);
    p.grafico->legend()->setAlignment(Qt::AlignTop);
    p.grafico->legend()->setVisible(true);
    p.vistaGrafico = new QChartView(p.grafico, p.pagina);
    p.vistaGrafico->setObjectName("grafico" + s);
    p.vistaGrafico->setRenderHint(QPainter::Antialiasing);
    p.vistaGrafico->setMinimumSize(320, 280);
    p.vistaGrafico->setFocusPolicy(Qt::NoFocus);
    esquerda->addWidget(p.vistaGrafico, 1);
    p.pnlQuantidade = new QLabel(p.pagina);
    p.pnlQuantidade->setObjectName("pnlQuantidade" + s);
    p.pnlQuantidade->setAlignment(Qt::AlignCenter);
    QFont grande = p.pnlQuantidade->font();
    grande.setBold(true);
    p.pnlQuantidade->setFont(grande);
    esquerda->addWidget(p.pnlQuantidade);
    corpo->addLayout(esquerda, 2);

    auto* direita = new QVBoxLayout;
    p.grade = platform::ui::MontarGradeLista(p.pagina, qPrintable("grid" + s), lista, listas.campos(lista));
    // The red/black delegate goes on the n_segmento column of whichever list this page shows.
    p.grade->setItemDelegateForColumn(lista.fieldIndex("n_segmento"), new DelegateSegmento(p.grade));
    p.grade->setContextMenuPolicy(Qt::CustomContextMenu);
    p.menu = new QMenu(p.grade);
    p.menu->addAction(MenuItem1);
    QAction* editar = p.menu->addAction("Editar Cadadastro");
    editar->setEnabled(false);
    // customContextMenuRequested on a table reports viewport coordinates, so the point is mapped
    // from the viewport to the screen before the menu pops up there.
    connect(p.grade, &QWidget::customContextMenuRequested, p.menu,
            [g = p.grade, m = p.menu](const QPoint& ponto) { m->popup(g->viewport()->mapToGlobal(ponto)); });
    direita->addWidget(p.grade, 1);
    p.lblRodape = new QLabel(p.pagina);
    p.lblRodape->setObjectName("lblRodape" + s);
    p.lblRodape->setAlignment(Qt::AlignRight);
    direita->addWidget(p.lblRodape);
    direita->addWidget(new QLabel(
        "Vendas Apresentadas aqui são de todos Vendedores, que atendeu o cliente listado", p.pagina));
    corpo->addLayout(direita, 3);
    l->addLayout(corpo, 1);
    // The money columns get the two-place list mask when the page is built.
    startup::aplicarFormatos(p.grade, lista, listas.campos(lista), mascaraLista());
    return p;
}

// Opens the window modally in the session's window mode. A window left in the normal state is
// centred on the available area of the parent's screen. With no parent, or in any other state, the
// position is left as the mode set it.
void TfmMinhasVendas::Executar(QWidget* parent) {
    TfmMinhasVendas janela(parent);
    startup::applyWindowMode(&janela, static_cast<int>(Sessao().ConfJanela()));
    if (parent && janela.windowState() == Qt::WindowNoState) {
        const QRect tela = parent->screen()->availableGeometry();
        janela.move(tela.center() - janela.rect().center());
    }
    janela.exec();
}

void TfmMinhasVendas::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The window paints first; the figures then come behind the wait window.
    if (espera_.primeiraExibicao()) espera_.depoisDePintar([this] { FormShow(); });
}

bool TfmMinhasVendas::eventFilter(QObject* objeto, QEvent* evento) {
    // Only Return, Enter and Space on the print column are taken over; every other key or column
    // goes on to the normal handling.
    if (objeto == RxDBGrid1 && evento->type() == QEvent::KeyPress) {
        const int tecla = static_cast<QKeyEvent*>(evento)->key();
        if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter || tecla == Qt::Key_Space) {
            const QModelIndex celula = RxDBGrid1->currentIndex();
            if (celula.column() == listas.documentos.fieldIndex("print")) {
                executar([this, celula] { RxDBGrid1CellClick(celula); });
                // Returning true stops the grid from also receiving the key.
                return true;
            }
        }
    }
    return QDialog::eventFilter(objeto, evento);
}

void TfmMinhasVendas::FormShow() {
    // Both combos get the segment list, with column 1 as the text and column 0 as the data;
    // buscarSegmento later reads that id back with currentData.
    CarregarSegmentos(listas.segmentos);
    for (PaginaSegmento* p : {&clientes, &vendas}) {
        p->cbSegmento->clear();
        for (int i = 0; i < listas.segmentos.recordCount(); ++i)
            p->cbSegmento->addItem(QString::fromStdString(listas.segmentos.cell(i, 1).asString()),
                                   QVariant::fromValue<qlonglong>(listas.segmentos.cell(i, 0).asInteger()));
        p->cbSegmento->setCurrentIndex(0);  // "Todos"
    }
    // Only the document search runs at once. The segment pages load when their own Buscar is
    // pressed, and their count labels are cleared here.
    acBuscarExecute();
    clientes.pnlQuantidade->clear();
    vendas.pnlQuantidade->clear();
}

void TfmMinhasVendas::acBuscarExecute() {
    ResumoMinhasVendas resumo;
    // Index 1 asks for quotes instead of sales, and for cancelled instead of active documents.
    // When the search fails, this returns and leaves the gauges and labels as they were.
    if (!BuscarMinhasVendas(edDataInicial->date(), edDataFinal->date(), cbOperacao->currentIndex() == 1,
                            cbStatus->currentIndex() == 1, listas.documentos, resumo, espera_))
        return;
    // setValor clamps each figure to 0..100.
    gaugeDia->setValor(resumo.medidorDia);
    gaugeMes->setValor(resumo.medidorMes);
    gaugeOrcamentos->setValor(resumo.medidorOrcamentos);
    lblMetaDia->setText(QString::fromStdString(resumo.metaDia));
    lblRealizadoDia->setText(QString::fromStdString(resumo.realizadoDia));
    lblMetaMes->setText(QString::fromStdString(resumo.metaMes));
    lblRealizadoMes->setText(QString::fromStdString(resumo.realizadoMes));
    lblGerados->setText(QString::fromStdString(resumo.gerados));
    lblGanhos->setText(QString::fromStdString(resumo.ganhos));
    // The formats are applied again to the refilled list; then the footer sums it and the grid
    // moves to its first row.
    startup::aplicarFormatos(RxDBGrid1, listas.documentos, listas.campos(listas.documentos), mascaraLista());
    atualizarRodapeDocumentos();
    platform::ui::irParaPrimeira(RxDBGrid1);
}

void TfmMinhasVendas::atualizarRodapeDocumentos() {
    const std::string mascara = mascaraLista();
    std::string texto;
    // Each entry sums one column of the documents list and formats it with the list mask. The five
    // entries appear in this order, separated by four spaces.
    for (const auto& [campo, titulo] :
         {std::pair{"frete", "Frete"}, std::pair{"icms_st", "ST"}, std::pair{"icms", "ICMS"},
          std::pair{"outras_despesas", "Out.Desp."}, std::pair{"total", "Total"}}) {
        if (!texto.empty()) texto += "    ";
        texto += std::string(titulo) + ": " + FiguraDoRodape(SomarValores(listas.documentos, campo), mascara);
    }
    lblRodapeDocumentos->setText(QString::fromStdString(texto));
}

void TfmMinhasVendas::buscarSegmento(PaginaSegmento& p, Table& lista, bool porValor) {
    p.pnlQuantidade->clear();
    InfoSegmentos info;
    // With no segment selected (index -1, as in an empty combo), the search is given segment 0.
    const int64_t segmento = p.cbSegmento->currentIndex() >= 0 ? p.cbSegmento->currentData().toLongLong() : 0;
    const bool ok = BuscarVendasSegmento(p.edDe->date(), p.edAte->date(), segmento,
                                         p.rbAtendidos->isChecked(), porValor, lista, info, espera_);
    // The footer and the move to the first row happen even when the search failed, so the footer
    // sums whatever the list holds now. The chart and the count change only on success.
    p.lblRodape->setText(QString::fromStdString(
        "Total Compra: " + FiguraDoRodape(SomarValores(lista, "valor_compra"), mascaraLista())));
    platform::ui::irParaPrimeira(p.grade);
    if (!ok) return;
    // The old slices are removed before the new ones are added, so the chart shows only this
    // search's segments.
    p.serie->clear();
    for (const FatiaSegmento& f : info.fatias)
        p.serie->append(QString::fromStdString(f.segmento), f.valor);
    p.pnlQuantidade->setText(QString::fromStdString(info.contagem));
}

void TfmMinhasVendas::ac_infoVendasExecute() {
    // The customers page searches with porValor false and the sales page below with true;
    // otherwise both take the same path through buscarSegmento.
    buscarSegmento(clientes, listas.clientesSegmento, false);
}

void TfmMinhasVendas::ac_infoVendaSegExecute() {
    buscarSegmento(vendas, listas.vendasSegmento, true);
}

void TfmMinhasVendas::RxDBGrid1CellClick(const QModelIndex& celula) {
    // An empty list, an invalid cell or any column other than "print" does nothing. Otherwise the
    // row's id is reprinted, with Escolha as the reprint mode and behind espera_.
    if (listas.documentos.isEmpty() || !celula.isValid()) return;
    if (celula.column() != listas.documentos.fieldIndex("print")) return;
    const int64_t id = listas.documentos.cell(celula.row(), listas.documentos.fieldIndex("id")).asInteger();
    printing::ReimprimirVenda(id, printing::Reimpressao::Escolha, espera_);
}

void TfmMinhasVendas::MenuItem1Click() {
    // The context menu opens from a grid on the open tab, so the current tab decides which list
    // and grid hold the row.
    const bool porClientes = paginas->currentWidget() == clientes.pagina;
    Table& lista = porClientes ? listas.clientesSegmento : listas.vendasSegmento;
    QTableView* grade = porClientes ? clientes.grade : vendas.grade;
    const int r = platform::ui::LinhaAtual(grade, lista);
    // A negative row means there is nothing to open.
    if (r < 0) return;
    const int64_t id = lista.cell(r, lista.fieldIndex("id")).asInteger();
    // Only a positive id opens the history. An id of 0 or less does nothing here, instead of
    // reaching the customer search that Executar opens for such ids.
    if (id > 0) Tf_historico::Executar(id);
}

}  // namespace pdv::accounts
