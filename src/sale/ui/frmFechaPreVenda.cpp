#include "sale/ui/frmFechaPreVenda.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QScopedValueRollback>
#include <QVBoxLayout>

#include <optional>

#include "platform/dialogs/dialogs.h"
#include "platform/format/format.h"
#include "platform/format/money.h"
#include "platform/ui/enter_key.h"
#include "platform/ui/named.h"
#include "platform/ui/qt_dialogs.h"
#include "sale/closing/calculo_venda.h"
#include "startup/base/rotinas.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "startup/session/untCasasDecimais.h"
#include "startup/sync/fila_envio.h"

namespace pdv::sale {

namespace dialogs = platform::dialogs;
namespace fmt = platform::format;
using platform::format::Centesimos4;
using platform::format::deFixo;
using platform::format::paraFixo;
using platform::ui::guard;
using platform::ui::named;
using startup::Sessao;

TfrmFechaPreVenda::TfrmFechaPreVenda(QWidget* parent) : QDialog(parent) {
    setObjectName("frmFechaPreVenda");
    setWindowTitle("Tobrik Sistemas :: Fechar Pré-Venda");
    montarCampos();
    montarDisposicao();
    ligarCampos();
}

// The payment terms, the amounts typed, the totals shown, the notes and "Concluir(F6)".
void TfrmFechaPreVenda::montarCampos() {
    startup::TSessao& s = Sessao();

    // The payment terms: one column "Descrição" with each term's summary for the current amounts.
    gridPrazo = named<QTableWidget>("gridPrazo", this);
    gridPrazo->setColumnCount(1);
    gridPrazo->setHorizontalHeaderItem(0, new QTableWidgetItem("Descrição"));
    gridPrazo->horizontalHeader()->setStretchLastSection(true);
    gridPrazo->verticalHeader()->hide();
    gridPrazo->setSelectionBehavior(QAbstractItemView::SelectRows);
    gridPrazo->setSelectionMode(QAbstractItemView::SingleSelection);
    gridPrazo->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridPrazo->setTabKeyNavigation(false);
    platform::ui::keepEnterKey(gridPrazo);
    auto valor = [this](const char* nome, const std::string& mascara) {
        auto* e = named<EdicaoValor>(nome, this);
        e->setMascara(mascara);
        e->setValor(0);
        return e;
    };
    const std::string totais = s.MascaraTotalizador(false);
    const std::string percentual = s.MascaraPercentual(false);
    ed_entrega = valor("ed_entrega", totais);
    ed_AliqDesconto = valor("ed_AliqDesconto", percentual);
    ed_valorDesconto = valor("ed_valorDesconto", totais);
    ed_Aliqacrescimo = valor("ed_Aliqacrescimo", percentual);
    ed_acrescimo = valor("ed_acrescimo", totais);
    ed_valorEntrada = valor("ed_valorEntrada", totais);
    mObs = named<QPlainTextEdit>("mObs", this);
    mObs->setTabChangesFocus(true);
    // Enter makes a new line in the notes.
    platform::ui::keepEnterKey(mObs);
    lTotalGeral = named<QLabel>("lTotalGeral", this);
    lTotalPagar = named<QLabel>("lTotalPagar", this);
    lPromocao = named<QLabel>("lPromocao", this);
    lDescontoPadrao = named<QLabel>("lDescontoPadrao", this);
    btConcluir = named<QPushButton>("btConcluir", "Concluir(F6)", this);
    acConcluir = named<QAction>("acConcluir", "Concluir(F6)", this);
    acConcluir->setShortcut(Qt::Key_F6);
    acFechar = named<QAction>("acFechar", "Fechar", this);
    acFechar->setShortcut(Qt::Key_Escape);
    addAction(acConcluir);
    addAction(acFechar);
}

// The terms on the left, the amounts and totals on the right, the notes and the warning below.
void TfrmFechaPreVenda::montarDisposicao() {
    auto* valores = new QFormLayout;
    valores->addRow("Taxa Entrega ", ed_entrega);
    valores->addRow("Aliq. Desc.%", ed_AliqDesconto);
    valores->addRow("Desconto", ed_valorDesconto);
    valores->addRow("Aliq. Acresc.%", ed_Aliqacrescimo);
    valores->addRow("Acréscimo", ed_acrescimo);
    valores->addRow("Valor Entrada", ed_valorEntrada);
    auto* resultados = new QFormLayout;
    resultados->addRow("Total Geral", lTotalGeral);
    resultados->addRow("Total Promoção", lPromocao);
    resultados->addRow("Total  Desconto", lDescontoPadrao);
    resultados->addRow("Total Pagar", lTotalPagar);
    auto* obs = new QGroupBox("Inf. Adicional", this);
    (new QVBoxLayout(obs))->addWidget(mObs);
    auto* aviso = new QLabel(
        "Caso esteja editando uma pré-venda e ela ja tenha sido concluida ou cancelada no caixa Essa "
        "operação sera ignorada.",
        this);
    aviso->setWordWrap(true);
    auto* direita = new QVBoxLayout;
    direita->addLayout(valores);
    direita->addLayout(resultados);
    auto* topo = new QHBoxLayout;
    topo->addWidget(gridPrazo, 3);
    topo->addLayout(direita, 2);
    auto* rodape = new QHBoxLayout;
    rodape->addWidget(aviso, 1);
    rodape->addWidget(btConcluir);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(topo);
    layout->addWidget(obs);
    layout->addLayout(rodape);
    resize(820, 520);
}

// Concluding and closing; a discount or surcharge typed as a rate or as a value, and the totals
// worked out again on leaving an amount or changing the terms.
void TfrmFechaPreVenda::ligarCampos() {
    auto ligar = [this](auto* origem, auto sinal, auto acao) {
        connect(origem, sinal, this, [this, acao] { guard([this, acao] { acao(this); }); });
    };
    ligar(acConcluir, &QAction::triggered, [](TfrmFechaPreVenda* j) { j->acConcluirExecute(); });
    ligar(btConcluir, &QPushButton::clicked, [](TfrmFechaPreVenda* j) { j->acConcluirExecute(); });
    ligar(acFechar, &QAction::triggered, [](TfrmFechaPreVenda* j) { j->close(); });
    for (EdicaoValor* e : {ed_AliqDesconto, ed_Aliqacrescimo})
        ligar(e, &EdicaoValor::entrou,
              [e](TfrmFechaPreVenda* j) { j->ValorAoEntrar = e->Taxa().value_or(0); });
    ligar(ed_valorDesconto, &EdicaoValor::entrou,
          [](TfrmFechaPreVenda* j) { j->ValorAoEntrar = deFixo(j->ed_valorDesconto->Numero().value_or(0)); });
    ligar(ed_AliqDesconto, &EdicaoValor::saiu, [](TfrmFechaPreVenda* j) {
        if (j->taxa(j->ed_AliqDesconto) != j->ValorAoEntrar) j->DescontoPorAliquota = true;
        j->Recalcular(j->ed_AliqDesconto);
    });
    ligar(ed_valorDesconto, &EdicaoValor::saiu, [](TfrmFechaPreVenda* j) {
        if (deFixo(j->valor(j->ed_valorDesconto)) != j->ValorAoEntrar) j->DescontoPorAliquota = false;
        j->Recalcular(j->ed_valorDesconto);
    });
    ligar(ed_Aliqacrescimo, &EdicaoValor::saiu, [](TfrmFechaPreVenda* j) { j->RecalcularAcrescimo(true); });
    for (EdicaoValor* e : {ed_entrega, ed_acrescimo, ed_valorEntrada})
        ligar(e, &EdicaoValor::saiu, [e](TfrmFechaPreVenda* j) { j->Recalcular(e); });
    connect(gridPrazo, &QTableWidget::currentCellChanged, this, [this](int, int, int, int) {
        if (mostrado_) guard([this] { Recalcular(); });
    });
    // Enter on the terms goes on to the discount rate, its text selected as Tab leaves it; the key
    // ends there and never reaches the window's button, which would conclude the pre-sale.
    platform::ui::onEnterKey(gridPrazo, [this] {
        if (ed_AliqDesconto->isEnabled()) ed_AliqDesconto->setFocus(Qt::TabFocusReason);
    });
}

bool TfrmFechaPreVenda::Executar(const std::string& hibridoId, const TotaisFechamento& totais) {
    TfrmFechaPreVenda janela(QApplication::activeWindow());
    janela.HibridoId = hibridoId;
    janela.TotalDescontavel = totais.TotalDescontavel;
    janela.TotalPromocional = totais.TotalPromocional;
    janela.DescontoItens = totais.DescontoItens;
    janela.TotalBruto = totais.TotalBruto;
    janela.ValorDescontoPadrao = 0;
    janela.exec();
    return janela.Concluida;
}

const PrazoPreVenda& TfrmFechaPreVenda::PrazoAtual() const {
    static const PrazoPreVenda nenhum;
    const int r = gridPrazo->currentRow();
    if (r < 0 || r >= static_cast<int>(qPagamento.size()))
        return qPagamento.empty() ? nenhum : qPagamento.front();
    return qPagamento[static_cast<std::size_t>(r)];
}

void TfrmFechaPreVenda::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (mostrado_) return;
    guard([this] {
        ValorEntrada = 0;
        CarregarPrazos();
        CarregarVenda();
        mostrado_ = true;
        Recalcular();
    });
    mostrado_ = true;
}

void TfrmFechaPreVenda::CarregarPrazos() {
    qPagamento = CarregarPrazosPreVenda();
    gridPrazo->setRowCount(0);
    for (const PrazoPreVenda& p : qPagamento) {
        gridPrazo->insertRow(gridPrazo->rowCount());
        gridPrazo->setItem(gridPrazo->rowCount() - 1, 0,
                           new QTableWidgetItem(QString::fromStdString(p.descricao)));
    }
    if (gridPrazo->rowCount() > 0) gridPrazo->setCurrentCell(0, 0);
    gridPrazo->setFocus();
}

void TfrmFechaPreVenda::CarregarVenda() {
    const NotasPreVenda n = CarregarVendaPreVenda(std::stoll(HibridoId));
    mObs->setPlainText(QString::fromStdString(n.dadosAdicionais));
    // The draft's term becomes current; when none matches, the last row stays current.
    int linha = gridPrazo->rowCount() - 1;
    for (std::size_t i = 0; i < qPagamento.size(); ++i)
        if (qPagamento[i].id == n.prazoId) linha = static_cast<int>(i);
    const QSignalBlocker bloqueio(gridPrazo);
    gridPrazo->setCurrentCell(linha, 0);
}

Centesimos4 TfrmFechaPreVenda::valor(EdicaoValor* edicao) {
    const std::optional<Centesimos4> n = edicao->Numero();
    if (!n) recusar(edicao, nullptr);
    return *n;
}

double TfrmFechaPreVenda::taxa(EdicaoValor* edicao) {
    const std::optional<double> n = edicao->Taxa();
    if (!n) recusar(edicao, nullptr);
    return *n;
}

void TfrmFechaPreVenda::recusar(EdicaoValor* edicao, const std::function<void()>& refazer) {
    edicao->Desfazer();
    if (refazer && !refazendo_) {
        const QScopedValueRollback<bool> refazendo(refazendo_, true);
        refazer();
    }
    edicao->setFocus(Qt::OtherFocusReason);
    edicao->selectAll();
    startup::MsgErro("Valor Invalido");
}

EntradasPreVenda TfrmFechaPreVenda::entradas() const {
    EntradasPreVenda e;
    e.TotalDescontavel = paraFixo(TotalDescontavel);
    e.TotalPromocional = paraFixo(TotalPromocional);
    e.aliqDescontoPrazo = PrazoAtual().aliq_desconto;
    return e;
}

void TfrmFechaPreVenda::RecalcularAcrescimo(bool recalcular) {
    const double aliquota = taxa(ed_Aliqacrescimo);
    if (aliquota != ValorAoEntrar) {
        const std::optional<Centesimos4> acrescimo = AcrescimoPreVenda(entradas(), aliquota);
        // A surcharge money cannot hold: the rate goes back and the totals stay without it.
        if (!acrescimo) recusar(ed_Aliqacrescimo, [this] { Recalcular(); });
        ValorAoEntrar = deFixo(*acrescimo);
        ed_acrescimo->setValor(ValorAoEntrar);
    }
    if (recalcular) Recalcular(ed_Aliqacrescimo);
}

bool TfrmFechaPreVenda::Recalcular(EdicaoValor* origem) {
    const PrazoPreVenda& prazo = PrazoAtual();
    if (prazo.acrescimoDefault) {
        ed_Aliqacrescimo->setValor(prazo.aliq_acrescimento);
        RecalcularAcrescimo(false);
    }
    EntradasPreVenda e = entradas();
    e.entrega = valor(ed_entrega);
    e.acrescimo = valor(ed_acrescimo);
    e.aliqDesconto = taxa(ed_AliqDesconto);
    e.desconto = valor(ed_valorDesconto);
    const Centesimos4 entrada = valor(ed_valorEntrada);
    e.entrada = prazo.crediario ? entrada : 0;
    e.descontoPorAliquota = DescontoPorAliquota;
    ed_valorEntrada->setEnabled(prazo.crediario);

    const std::optional<TotaisPreVenda> calculado = CalcularPreVenda(e);
    if (!calculado) {
        // An amount money cannot hold: the edit it came from goes back, the totals without it.
        EdicaoValor* recusada = origem;
        if (!recusada) recusada = qobject_cast<EdicaoValor*>(focusWidget());
        if (!recusada || refazendo_) startup::MsgErro("Valor Invalido");
        recusar(recusada, [this] { Recalcular(); });
    }
    Totais = *calculado;
    const bool descontoRecusado = Totais.descontoRecusado;
    ValorDescontoPadrao = deFixo(Totais.ValorDescontoPadrao);
    ValorEntrada = deFixo(Totais.entrada);
    // The discount edit typed in gets the focus once everything is shown.
    EdicaoValor* focar = nullptr;
    if (descontoRecusado) {
        dialogs::error(RecusaDesconto(TotalDescontavel));
        DescontoPorAliquota = false;
        ed_valorDesconto->setValor(0);
        ed_AliqDesconto->setValor(0);
        focar = origem == ed_AliqDesconto ? ed_AliqDesconto : ed_valorDesconto;
    } else if (DescontoPorAliquota) {
        ed_valorDesconto->setValor(deFixo(Totais.desconto));
    } else {
        ed_AliqDesconto->setValor(Totais.aliqDesconto);
    }
    if (Totais.aliqDesconto > 0 && TotalDescontavel == 0) {
        dialogs::error(
            "Aliquota Desconto Invalido, todos os itens lançados ja estão com preço minimo registrado");
        ed_AliqDesconto->setValor(0);
        ed_AliqDesconto->setFocus(Qt::OtherFocusReason);
        ed_AliqDesconto->selectAll();
        return false;
    }
    ValorAoEntrar = Totais.aliqAcrescimo;
    ed_Aliqacrescimo->setValor(ValorAoEntrar);
    // Each amount as the total takes it: at its cents.
    ed_entrega->setValor(deFixo(Totais.entrega));
    ed_acrescimo->setValor(deFixo(Totais.acrescimo));
    ed_valorDesconto->setValor(deFixo(Totais.desconto));
    ed_valorEntrada->setValor(deFixo(prazo.crediario ? Totais.entrada : entrada));
    startup::TSessao& s = Sessao();
    lDescontoPadrao->setText(
        QString::fromStdString(fmt::formatFloat(s.MascaraTotalizador(false), ValorDescontoPadrao)));
    TotalPagar = deFixo(Totais.TotalPagar);
    lTotalGeral->setText(QString::fromStdString(s.DinheiroNaTela(TotalDescontavel)));
    lPromocao->setText(QString::fromStdString(s.DinheiroNaTela(TotalPromocional)));
    lTotalPagar->setText(QString::fromStdString(s.DinheiroNaTela(TotalPagar)));
    MontarResumoPrazos();
    if (focar) {
        focar->setFocus(Qt::OtherFocusReason);
        focar->selectAll();
    }
    return !descontoRecusado;
}

void TfrmFechaPreVenda::MontarResumoPrazos() {
    const PrazoPreVenda& atual = PrazoAtual();
    ed_acrescimo->setEnabled(!atual.acrescimoDefault);
    ed_Aliqacrescimo->setEnabled(!atual.acrescimoDefault);
    FigurasPreVenda f;
    f.TotalDescontavel = paraFixo(TotalDescontavel);
    f.TotalPromocional = paraFixo(TotalPromocional);
    f.entrega = Totais.entrega;
    f.desconto = Totais.desconto;
    f.entrada = Totais.entrada;
    const QSignalBlocker bloqueio(gridPrazo);
    for (std::size_t i = 0; i < qPagamento.size() && i < static_cast<std::size_t>(gridPrazo->rowCount()); ++i)
        gridPrazo->item(static_cast<int>(i), 0)
            ->setText(QString::fromStdString(ResumoPrazoPreVenda(qPagamento[i], f)));
}

void TfrmFechaPreVenda::acConcluirExecute() {
    if (Concluida) return;
    // A refused value was said and reset: the operator sees the new total before concluding.
    if (!Recalcular()) return;
    const std::optional<std::string> comanda =
        dialogs::service().input("Varnel Sistemas ", "Informe o Numero da Comanda", "", false);
    if (!comanda) return;
    const int64_t id = std::stoll(HibridoId);
    ConclusaoPreVenda c;
    c.comanda = *comanda;
    c.prazo = PrazoAtual();
    c.TotalBruto = paraFixo(TotalBruto);
    // The figures the window shows, as its total took them.
    c.desconto = Totais.desconto;
    c.aliqDesconto = Totais.aliqDesconto;
    c.ValorDescontoPadrao = Totais.ValorDescontoPadrao;
    c.acrescimo = Totais.acrescimo;
    c.entrega = Totais.entrega;
    // The down payment as typed, also when the edit is disabled.
    c.entrada = valor(ed_valorEntrada);
    c.dadosAdicionais = mObs->toPlainText().toStdString();
    platform::json::Object documento = startup::MontarJsonVenda(HibridoId);
    VerificarTetoDescontoPreVenda(id, documento, c);
    platform::json::Object preVenda = ConcluirPreVenda(id, c);
    Concluida = true;
    // Queued and gone from the terminal: a failing printer no longer undoes anything.
    try {
        ImprimirPreVenda(preVenda);
    } catch (const dialogs::SilentAbort&) {
    } catch (const std::exception& e) {
        startup::GravarLog(std::string("Impressão da pré-venda: ") + e.what());
        dialogs::error(std::string("Impressão da pré-venda: ") + e.what());
    }
    close();
}

void TfrmFechaPreVenda::sair() {
    if (Concluida || !mostrado_ || notasSalvas_ || HibridoId.empty()) return;
    notasSalvas_ = true;
    guard([this] {
        SalvarNotasPreVenda(std::stoll(HibridoId), mObs->toPlainText().toStdString(), PrazoAtual().id);
    });
}

void TfrmFechaPreVenda::closeEvent(QCloseEvent* e) {
    sair();
    QDialog::closeEvent(e);
}

void TfrmFechaPreVenda::reject() {
    sair();
    QDialog::reject();
}

}  // namespace pdv::sale
