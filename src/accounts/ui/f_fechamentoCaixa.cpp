/*
 * Closes the open cash register in two pages. On page 1 the operator types the counted cash,
 * credit, debit and voucher amounts and presses F6. Action2Execute checks that the register is
 * known to the back office, reads the amounts, calls FecharCaixa, and lets
 * AvaliarResultadoFechamento decide whether to stay, close or compare. On page 2 the expected and
 * the informed amounts of each kind are shown side by side, coloured by CompararValor. "Enviar"
 * then sends the final remarks using the server register id saved by Action2Execute.
 */
#include "accounts/ui/f_fechamentoCaixa.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "accounts/caixa_operacoes.h"
#include "accounts/desfecho_fechamento.h"
#include "accounts/ui/campos_caixa.h"
#include "platform/dialogs/dialogs.h"
#include "platform/ui/named.h"
#include "platform/ui/qt_dialogs.h"
#include "startup/base/rotinas.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "startup/ui/base/frmWait.h"
#include "startup/ui/base/rotinas_ui.h"

namespace pdv::accounts {

using platform::ui::guard;
using platform::ui::named;
namespace dialogs = platform::dialogs;

namespace {

// The remarks a closing carries, at most.
constexpr int kMaximoObservacao = 2000;

// Green when the expected and informed amounts agree, red otherwise.
void colorir(QFrame* painel, bool confere) {
    painel->setStyleSheet(confere ? "QFrame { background-color: rgb(204, 237, 218); }"
                                  : "QFrame { background-color: rgb(252, 181, 181); }");
}

}  // namespace

Tf_fechamentoCaixa::Tf_fechamentoCaixa(QWidget* parent) : QDialog(parent) {
    setObjectName("f_fechamentoCaixa");
    setWindowTitle("Tobrik Sistemas :: Fechamento de Caixa");
    auto* raiz = new QVBoxLayout(this);
    PageControl1 = named<QStackedWidget>("PageControl1", this);
    raiz->addWidget(PageControl1);

    // ---- Page 1: the amounts counted
    TabSheet1 = named<QWidget>("TabSheet1", this);
    auto* g1 = new QGridLayout(TabSheet1);
    int linha = 0;
    // Each amount is a caption in column 0 with its value field in column 1. The caption is the
    // field's buddy, and linha advances one row per field.
    auto valor = [&](QLineEdit*& e, const char* nome, const char* rotulo) {
        e = CampoValor(nome, TabSheet1);
        auto* l = new QLabel(rotulo, TabSheet1);
        l->setBuddy(e);
        g1->addWidget(l, linha, 0);
        g1->addWidget(e, linha++, 1);
    };
    valor(ed_efetivo, "ed_efetivo", "Valor Efetivo(Dinheiro+Cheque)");
    valor(ed_credito, "ed_credito", "Valor Cartão Credito");
    valor(ed_debito, "ed_debito", "Valor Cartão Débito");
    valor(ed_vale, "ed_vale", "Valor Vale Crédito");
    // The remarks take two grid rows from linha, hence the advance by two before the button.
    mObsCaixa = CampoObservacao("mObsCaixa", "Observação", kMaximoObservacao, g1, linha, 2);
    linha += 2;
    btConfirma = named<QPushButton>("btConfirma", "Confirma (F6)", TabSheet1);
    btConfirma->setAutoDefault(false);
    g1->addWidget(btConfirma, linha, 1, Qt::AlignRight);
    PageControl1->addWidget(TabSheet1);

    // ---- Page 2: expected beside informed
    TabSheet2 = named<QWidget>("TabSheet2", this);
    auto* g2 = new QGridLayout(TabSheet2);
    g2->addWidget(new QLabel("Saldo Informado", TabSheet2), 0, 1);
    g2->addWidget(new QLabel("Status", TabSheet2), 0, 2);
    // One row per kind: the title and expected amount stacked in column 0, the informed amount in
    // column 1, and the coloured status panel in column 2.
    auto especie = [&](int l, const char* titulo, QLabel*& esperado, const char* nomeEsperado,
                       QLabel*& informado, const char* nomeInformado, QFrame*& painel, const char* nomePainel,
                       QLabel*& status, const char* nomeStatus) {
        auto* coluna = new QVBoxLayout;
        coluna->addWidget(new QLabel(titulo, TabSheet2));
        esperado = named<QLabel>(nomeEsperado, TabSheet2);
        coluna->addWidget(esperado);
        g2->addLayout(coluna, l, 0);
        informado = named<QLabel>(nomeInformado, TabSheet2);
        g2->addWidget(informado, l, 1);
        painel = named<QFrame>(nomePainel, TabSheet2);
        auto* p = new QHBoxLayout(painel);
        status = named<QLabel>(nomeStatus, painel);
        p->addWidget(status);
        g2->addWidget(painel, l, 2);
    };
    especie(1, "Esperado Dinheiro", lEsperadoDinheiro, "lEsperadoDinheiro", lInformadoDinheiro,
            "lInformadoDinheiro", pnlDinheiro, "pnlDinheiro", lStatusDinheiro, "lStatusDinheiro");
    especie(2, "Esperado Cartão Débito", lEsperadoDebito, "lEsperadoDebito", lInformadoDebito,
            "lInformadoDebito", pnlDebito, "pnlDebito", lStatusDebito, "lStatusDebito");
    especie(3, "Esperado Cartão Crédito", lEsperadoCredito, "lEsperadoCredito", lInformadoCredito,
            "lInformadoCredito", pnlCredito, "pnlCredito", lStatusCredito, "lStatusCredito");
    especie(4, "Esperado Vale Crédito", lEsperadoVale, "lEsperadoVale", lInformadoVale, "lInformadoVale",
            pnlVale, "pnlVale", lStatusVale, "lStatusVale");
    mObsCaixa1 = CampoObservacao("mObsCaixa1", "Considerações Finais", kMaximoObservacao, g2, 5, 3);
    btEnviar = named<QPushButton>("btEnviar", "Enviar", TabSheet2);
    btFechar = named<QPushButton>("btFechar", "Fechar", TabSheet2);
    for (QPushButton* b : {btEnviar, btFechar})
        b->setAutoDefault(false);
    auto* botoes = new QHBoxLayout;
    botoes->addStretch();
    botoes->addWidget(btEnviar);
    botoes->addWidget(btFechar);
    // The buttons span all three columns below the remarks.
    g2->addLayout(botoes, 7, 0, 1, 3);
    PageControl1->addWidget(TabSheet2);
    // Always opens on the amounts page. The comparison page is reached only through
    // Action2Execute.
    PageControl1->setCurrentWidget(TabSheet1);

    Action2 = named<QAction>("Action2", "Confirma", this);
    Action2->setShortcut(QKeySequence(Qt::Key_F6));
    // F6 belongs to the whole window, so Action2Execute checks the page itself.
    connect(Action2, &QAction::triggered, this, [this] { guard([this] { Action2Execute(); }); });
    Action1 = named<QAction>("Action1", "Cancelar", this);
    Action1->setShortcut(QKeySequence(Qt::Key_Escape));
    connect(Action1, &QAction::triggered, this, &QDialog::reject);
    acConsideracaoFinal = named<QAction>("acConsideracaoFinal", "Enviar", this);
    connect(acConsideracaoFinal, &QAction::triggered, this,
            [this] { guard([this] { acConsideracaoFinalExecute(); }); });
    addActions({Action2, Action1, acConsideracaoFinal});
    connect(btConfirma, &QPushButton::clicked, Action2, &QAction::trigger);
    connect(btEnviar, &QPushButton::clicked, acConsideracaoFinal, &QAction::trigger);
    connect(btFechar, &QPushButton::clicked, Action1, &QAction::trigger);
    resize(620, 420);
}

void Tf_fechamentoCaixa::Executar() {
    startup::AbrirFormModal<Tf_fechamentoCaixa>();
}

void Tf_fechamentoCaixa::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // The first amount gets focus, so typing can start at once.
    ed_efetivo->setFocus();
}

void Tf_fechamentoCaixa::Action2Execute() {
    // On the comparison page the closing has already been sent, and F6 does nothing.
    if (PageControl1->currentWidget() == TabSheet2) return;
    startup::TSessao& sessao = startup::Sessao();
    // false gives the local register, true the register as the back office knows it. Both go to
    // FecharCaixa.
    const int64_t local = sessao.CaixaAberto(false);
    const int64_t servidor = sessao.CaixaAberto(true);
    // Saved as text for acConsideracaoFinalExecute, which sends the remarks against this id.
    CaixaServidorId = std::to_string(servidor);
    // A register the back office does not know (zero or negative) is not closed, and the amounts
    // are not read.
    if (servidor <= 0) {
        dialogs::information("Caixa não sincronizado, tente mais tarde");
        return;
    }

    ValoresFechamento valores;
    const std::pair<QLineEdit*, Centesimos4*> campos[] = {{ed_efetivo, &valores.efetivo},
                                                          {ed_credito, &valores.credito},
                                                          {ed_debito, &valores.debito},
                                                          {ed_vale, &valores.vale}};
    // The first field that does not read as an amount up to kMaiorValorCaixa is warned about, and
    // the closing stops there, before anything is sent.
    for (const auto& [campo, destino] : campos) {
        const std::optional<Centesimos4> lido = LerValorOuAvisar(
            campo, kMaiorValorCaixa, "Valor inválido: informe um valor como 150,75, até 9.999.999.999,99");
        if (!lido) return;
        *destino = *lido;
    }
    valores.obs = TextoMemo(mObsCaixa);

    // The closing is stored before it goes, and resolved whatever the answer: a stop leaves it to
    // the next start.
    ResultadoFechamento r;
    // Any failure while closing is logged and shown, and the window stays on the amounts page.
    try {
        r = FecharCaixa(local, servidor, valores, &startup::TfrmWait::runWhileWaiting);
    } catch (const std::exception& e) {
        startup::GravarLog(std::string("Fechamento caixa : ") + e.what());
        dialogs::error(std::string("Fechamento caixa : ") + e.what());
        return;
    }
    // Logs and warns as the outcome says. Then the outcome either keeps the window, closes it as
    // accepted, or falls through to the comparison.
    const DesfechoFechamento d = AvaliarResultadoFechamento(r);
    if (!d.log.empty()) startup::GravarLog(d.log);
    if (d.aviso == AvisoFechamento::Erro) dialogs::error(d.mensagem);
    if (d.aviso == AvisoFechamento::Informacao) dialogs::information(d.mensagem);
    if (d.passo == PassoFechamento::Permanecer) return;
    if (d.passo == PassoFechamento::Fechar) {
        accept();
        return;
    }
    platform::json::Object previa = *r.previa;
    mostrarComparacao(previa);
}

void Tf_fechamentoCaixa::mostrarComparacao(platform::json::Object& previa) {
    startup::TSessao& sessao = startup::Sessao();
    PageControl1->setCurrentWidget(TabSheet2);
    const auto mostrar = [&](QLabel* rotulo, const char* membro) {
        // Each label shows one member of the preview as money, in the session's format.
        rotulo->setText(QString::fromStdString(sessao.DinheiroNaTela(previa[membro].asNumber())));
    };
    mostrar(lEsperadoDinheiro, "esperado_fechamento");
    mostrar(lEsperadoDebito, "esperado_fechamentodebito");
    mostrar(lEsperadoCredito, "esperado_fechamentocredito");
    mostrar(lEsperadoVale, "esperado_fechamentovale");
    mostrar(lInformadoDinheiro, "saldo_fechamento");
    mostrar(lInformadoDebito, "saldo_fechamentodebito");
    mostrar(lInformadoCredito, "saldo_fechamentocredito");
    mostrar(lInformadoVale, "saldo_fechamentovale");
    const auto comparar = [&](QFrame* painel, QLabel* status, const char* esperado, const char* informado) {
        // Both amounts are turned into fixed-point before the comparison, so the status text and
        // the colour come from the same result.
        const StatusComparacao s = CompararValor(platform::format::paraFixo(previa[esperado].asNumber()),
                                                 platform::format::paraFixo(previa[informado].asNumber()));
        colorir(painel, s.confere);
        status->setText(QString::fromStdString(s.texto));
    };
    comparar(pnlDinheiro, lStatusDinheiro, "esperado_fechamento", "saldo_fechamento");
    comparar(pnlDebito, lStatusDebito, "esperado_fechamentodebito", "saldo_fechamentodebito");
    comparar(pnlCredito, lStatusCredito, "esperado_fechamentocredito", "saldo_fechamentocredito");
    comparar(pnlVale, lStatusVale, "esperado_fechamentovale", "saldo_fechamentovale");
    // Focus moves to the final remarks, the only thing left to do on this page.
    mObsCaixa1->setFocus();
}

void Tf_fechamentoCaixa::acConsideracaoFinalExecute() {
    const std::string texto = TextoMemo(mObsCaixa1);
    // Blank remarks are not sent, and the window stays open.
    if (startup::Aparar(texto).empty()) {
        dialogs::information("Nenhuma Informação para ser enviado");
        return;
    }
    // The id comes from the last Action2Execute; an empty one is sent as 0. When sending fails,
    // the window stays open so the remarks can be sent again.
    if (!EnviarConsideracoes(std::stoll(CaixaServidorId.empty() ? "0" : CaixaServidorId), texto,
                             &startup::TfrmWait::runWhileWaiting))
        return;
    dialogs::warning("Informativo enviado com sucesso");
    accept();
}

}  // namespace pdv::accounts
