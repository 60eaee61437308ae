// The closing wizard on a draft of the sample shop: the terms and their summaries, the typed
// values and when they recalculate, the checks of step 1, which step follows (payment, or the
// summary with the instalment plan), "Alterar Dia", the keyboard, and what the last step hands
// to the closing (MontarConclusao).
//
// The draft holds 100.00 of discountable items and 50.00 of promotional ones (gross 150.00); one
// item pays 10 % cashback. Terms of the sample shop: 1 "À vista"; 2 "PIX 5% desconto" (default
// discount 5 %); 5 "Crediário 30/60/90" (store credit, 3 instalments 30 days apart, default
// surcharge 2.5 %, not for the consumer without registration); 6 "Boleto 28 dias" (bank slip).
#include <QApplication>
#include <QtTest>

#include <filesystem>
#include <memory>

#include "platform/ui/qt_dialogs.h"
#include "sale/ui/f_fechamento.h"
#include "sale/ui/frame_pagamento.h"
#include "sale/ui/pix_efi_pagina.h"
#include "startup/backoffice/backoffice.h"
#include "startup/base/sync_flags.h"
#include "startup/database/estrutura.h"
#include "support/modal.h"
#include "terminal_venda.h"

using namespace pdv;
namespace json = platform::json;
using sale::Tf_fechamento;

namespace {

const sale::TotaisFechamento kTotais{150, 100, 50, 0};

// A draft with its items; the columns given are set on its vendas row.
int64_t rascunho(test::TerminalVenda& t, const std::string& colunas = {}) {
    const int64_t venda = t.novaVenda();
    t.sql(
        "insert into venda_itens (hibrido_venda_id, produto_id, descricao, quantidade, valor, valor_final, "
        "vl_produtos, aliq_cashback, promocional, status) values (?, 10, 'CADERNO', 2, 50, 50, 100, 10, "
        "'false', 'rascunho'), (?, 11, 'ESTOJO', 1, 50, 50, 50, 0, 'true', 'rascunho')",
        {venda, venda});
    if (!colunas.empty()) t.sql("update vendas set " + colunas + " where hibrido_id = ?", {venda});
    return venda;
}

// The wizard opened on the draft as the sale window opens it (FormShow runs when it is shown).
std::unique_ptr<Tf_fechamento> abrir(int64_t venda, const sale::TotaisFechamento& totais = kTotais) {
    auto janela = std::make_unique<Tf_fechamento>();
    janela->VendaId = std::to_string(venda);
    janela->Calculo.setTotalBruto(totais.TotalBruto);
    janela->Calculo.setTotalDescontavel(totais.TotalDescontavel);
    janela->Calculo.setTotalPromocional(totais.TotalPromocional);
    janela->Calculo.setDescontoItens(totais.DescontoItens);
    janela->show();
    return janela;
}

void ativar(QWidget* janela) {
    janela->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(janela));
}

// Moves into the edit, types the text over what it shows and leaves it for the next field.
void digitar(sale::EdicaoValor* edicao, const QString& texto, QWidget* proximo) {
    edicao->setFocus(Qt::TabFocusReason);
    QVERIFY(edicao->hasFocus());
    edicao->selectAll();
    QTest::keyClicks(edicao, texto);
    proximo->setFocus(Qt::TabFocusReason);
}

QStringList resumos(Tf_fechamento& j) {
    QStringList r;
    const int c = j.qPagamento.fieldIndex("display_resumo");
    for (int i = 0; i < j.qPagamento.recordCount(); ++i)
        r << QString::fromStdString(j.qPagamento.cell(i, c).asString());
    return r;
}

int64_t prazoAtual(Tf_fechamento& j) {
    return j.qPagamento.cell(j.gridPrazo->currentIndex().row(), j.qPagamento.fieldIndex("id")).asInteger();
}

QStringList plano(Tf_fechamento& j) {
    QStringList r;
    for (const sale::ParcelaCrediario& p : j.Parcelas())
        r << QString("%1|%2|%3|%4")
                 .arg(p.Parcela)
                 .arg(QString::fromStdString(p.Documento))
                 .arg(p.Vencimento.toString("dd/MM/yyyy"))
                 .arg(static_cast<double>(p.valor) / 10000, 0, 'f', 2);
    return r;
}

}  // namespace

class FechamentoJanelaTest : public QObject {
    Q_OBJECT

  private slots:
    void cleanup() { startup::seams::clock.clear(); }

    // The sale's own term is selected, every term shows its summary of the current totals, the
    // term's default discount colours its panel; channel, notes and the open instalment rows of
    // the sale are loaded.
    void abreComOPrazoDaVendaEOsResumos() {
        test::TerminalVenda t;
        const int64_t venda =
            rascunho(t, "prazo_id = 2, canal_venda_id = 3, dados_adicionais = 'Entregar cedo'");
        t.sql(
            "insert into financeiro (origem_id, status, parcela, vencimento, valor, documento) values "
            "(?, 'A', 1, '2027-01-10', 20, '001-000001'), (?, 'P', 1, '2027-01-10', 5, '001-000001')",
            {std::to_string(venda), std::to_string(venda)});
        auto j = abrir(venda);

        QCOMPARE(j->lEtapa->text(), QString("Etapa 1/3"));
        QCOMPARE(j->PageControl1->currentIndex(), 0);
        QCOMPARE(prazoAtual(*j), int64_t{2});
        // 5 % off the 100.00 discountable: 145.00 to pay; the inactive term is not listed.
        QCOMPARE(resumos(*j),
                 (QStringList{
                     "À vista     (01 x R$ 145,00)", "PIX 5% desconto     (01 x R$ 145,00)",
                     "Cartão de crédito até 6x     (06 x R$ 24,17)", "Cartão de débito     (01 x R$ 145,00)",
                     "Crediário 30/60/90     (03 x R$ 48,33)  Acresc: 2,50%",
                     "Boleto 28 dias     (01 x R$ 145,00)", "Cheque pré 30 dias     (01 x R$ 145,00)"}));
        QCOMPARE(j->lblDescontoPadrao->text(), QString("R$ 5,00"));
        QCOMPARE(j->lTotalPagar->text(), QString("R$ 145,00"));
        QCOMPARE(j->lTotalGeral->text(), QString("R$ 100,00"));
        QCOMPARE(j->lPromocao->text(), QString("R$ 50,00"));
        // 10 % of 100.00 less the term's 5 %.
        QCOMPARE(j->lblCashBack->text(), QString("9,50"));
        QCOMPARE(j->pnlDescontoDefault->palette().color(QPalette::Window), QColor(0xAE, 0xFD, 0xC0));
        QCOMPARE(j->lblDescontoPadrao->palette().color(QPalette::WindowText), QColor(Qt::black));
        QCOMPARE(j->pnlAcrescimoDefault->palette().color(QPalette::Window), QColor(0xEA, 0xE3, 0xE3));
        QCOMPARE(j->lblAcrecimoPadrao->palette().color(QPalette::WindowText), QColor(0xAF, 0xAB, 0xAB));
        QVERIFY(!j->ed_valorEntrada->isEnabled());  // not a store-credit term

        QCOMPARE(j->cbCanal->currentData().toLongLong(), qlonglong{3});
        QVERIFY(j->cbCanal->isEnabled());
        QVERIFY(!j->cbModalidade->isEnabled());
        QCOMPARE(j->mObs->toPlainText(), QString("Entregar cedo"));
        QVERIFY(j->lOrcamento->isHidden());
        QVERIFY(j->cbTipoEntrega->isHidden());
        QCOMPARE(j->Venda["dados_crediario"].asArray().size(), std::size_t{1});
        QVERIFY(t.textos().empty());

        // Another term: its default surcharge colours the other panel and applies once.
        j->gridPrazo->setCurrentIndex(
            j->gridPrazo->model()->index(4, j->qPagamento.fieldIndex("display_resumo")));
        QCOMPARE(prazoAtual(*j), int64_t{5});
        QCOMPARE(j->pnlAcrescimoDefault->palette().color(QPalette::Window), QColor(0xFF, 0xC2, 0xC2));
        QCOMPARE(j->pnlDescontoDefault->palette().color(QPalette::Window), QColor(0xEA, 0xE3, 0xE3));
        QCOMPARE(j->lblAcrecimoPadrao->text(), QString("R$ 3,75"));
        QCOMPARE(j->lTotalPagar->text(), QString("R$ 153,75"));
        QCOMPARE(j->ed_acrescimo->text(), QString("0,00"));
        QVERIFY(j->ed_valorEntrada->isEnabled());
    }

    // No active term: an empty list and no instalment rows read.
    void semPrazoAtivo() {
        test::TerminalVenda t;
        t.sql("update prazo_pagamento set ativo = 'false'");
        auto j = abrir(rascunho(t));
        QCOMPARE(j->qPagamento.recordCount(), 0);
        QVERIFY(!j->Venda.contains("dados_crediario"));
        QCOMPARE(j->lTotalPagar->text(), QString("R$ 150,00"));
    }

    // A gift-voucher sale takes no discount nor surcharge.
    void valePresenteSemDescontoNemAcrescimo() {
        test::TerminalVenda t;
        auto j = abrir(rascunho(t, "prazo_id = 1, vale_presente = 'true'"));
        for (QWidget* e :
             {static_cast<QWidget*>(j->ed_AliqDesconto), static_cast<QWidget*>(j->ed_valorDesconto),
              static_cast<QWidget*>(j->ed_Aliqacrescimo), static_cast<QWidget*>(j->ed_acrescimo)})
            QVERIFY(!e->isEnabled());
        QVERIFY(j->ed_entrega->isEnabled());
    }

    // A typed value recalculates when it changed on leaving its edit; leaving it unchanged does
    // not; a text that is not a number, or one too large for money, is refused.
    void valoresDigitados() {
        test::TerminalVenda t;
        auto j = abrir(rascunho(t, "prazo_id = 1"));
        ativar(j.get());
        QCOMPARE(j->lTotalPagar->text(), QString("R$ 150,00"));

        // Inputs changed behind the window: only a recalculation would show them.
        j->Calculo.setTotalDescontavel(200);
        j->ed_entrega->setFocus(Qt::TabFocusReason);
        j->ed_valorEntrada->setFocus(Qt::TabFocusReason);
        j->gridPrazo->setFocus(Qt::TabFocusReason);
        QCOMPARE(j->lTotalPagar->text(), QString("R$ 150,00"));
        for (const char* recusado : {"abc", "99999999999999999"}) {
            digitar(j->ed_entrega, recusado, j->gridPrazo);
            QCOMPARE(t.ultimo(), std::string("Valor Invalido"));
            QCOMPARE(j->ed_entrega->text(), QString("0,00"));
            QCOMPARE(j->lTotalPagar->text(), QString("R$ 150,00"));
        }
        j->Calculo.setTotalDescontavel(100);

        // A discount value becomes its rate over the base, and every term's summary follows.
        digitar(j->ed_valorDesconto, "10,00", j->gridPrazo);
        QCOMPARE(j->ed_AliqDesconto->text(), QString("10,00"));
        QCOMPARE(j->ed_valorDesconto->text(), QString("10,00"));
        QCOMPARE(j->lTotalPagar->text(), QString("R$ 140,00"));
        QCOMPARE(resumos(*j).mid(0, 3),
                 (QStringList{"À vista     (01 x R$ 140,00)", "PIX 5% desconto     (01 x R$ 140,00)",
                              "Cartão de crédito até 6x     (06 x R$ 23,33)"}));

        // A surcharge value becomes its rate over the net total (30 / 140 = 21.4285714 %).
        digitar(j->ed_acrescimo, "30", j->gridPrazo);
        QCOMPARE(j->Calculo.AliqAcrescimo(), 21.4285714);
        QCOMPARE(j->lTotalPagar->text(), QString("R$ 170,00"));

        // The delivery fee, typed the plain way.
        digitar(j->ed_entrega, "5.50", j->gridPrazo);
        QCOMPARE(j->ed_entrega->text(), QString("5,50"));
        QCOMPARE(j->lTotalPagar->text(), QString("R$ 175,50"));
    }

    // An amount or a rate money cannot hold, typed in any value edit of step 1 or worked out from
    // one (a surcharge of 900000000000000 % on 150,00, a fee or surcharge that takes the total
    // past what money holds), is refused with "Valor Invalido": the edit goes back (a surcharge
    // value with the rate it set), the totals stay, and the edit has the focus again with its text
    // selected, so the next value typed goes into it.
    void valoresGrandesDemaisRecusados() {
        test::TerminalVenda t;
        auto j = abrir(rascunho(t, "prazo_id = 5"));
        ativar(j.get());
        const QString total = j->lTotalPagar->text();
        QCOMPARE(total, QString("R$ 153,75"));
        const std::pair<sale::EdicaoValor*, const char*> casos[] = {
            {j->ed_AliqDesconto, "99999999999999999"},  {j->ed_valorDesconto, "99999999999999999"},
            {j->ed_Aliqacrescimo, "99999999999999999"}, {j->ed_acrescimo, "99999999999999999"},
            {j->ed_entrega, "99999999999999999"},       {j->ed_valorEntrada, "99999999999999999"},
            {j->ed_Aliqacrescimo, "900000000000000"},   {j->ed_AliqDesconto, "900000000000000"},
            {j->ed_entrega, "922337203685477"},         {j->ed_acrescimo, "922337203685477"}};
        for (const auto& [edicao, texto] : casos) {
            t.dialogs->clear();
            const QString antes = edicao->text();
            const QString taxa = j->ed_Aliqacrescimo->text();
            edicao->setFocus(Qt::TabFocusReason);
            edicao->selectAll();
            QTest::keyClicks(edicao, texto);
            QTest::keyClick(edicao, Qt::Key_Tab);
            QCOMPARE(t.textos(), std::vector<std::string>{"Valor Invalido"});
            QCOMPARE(edicao->text(), antes);
            QCOMPARE(j->ed_Aliqacrescimo->text(), taxa);
            QCOMPARE(j->lTotalPagar->text(), total);
            QCOMPARE(QApplication::focusWidget(), edicao);
            QCOMPARE(edicao->selectedText(), antes);
        }
        t.dialogs->clear();
        QTest::keyClicks(QApplication::focusWidget(), "10");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(t.textos().empty());
        QVERIFY(j->Calculo.ValorAcrescimo() > 0);
        QVERIFY(j->lTotalPagar->text() != total);
    }

    // A negative discount, as a rate or a value, or one above what may be discounted, is refused
    // with the box of the pre-sale closing: both edits back to 0, the totals and the terms without
    // it, the edit typed in focused with its text selected. F6 with it still typed says it and stays; the
    // next F6 goes on with what was shown.
    void descontoNegativoOuAcimaDoDescontavelRecusado() {
        test::TerminalVenda t;
        auto j = abrir(rascunho(t, "prazo_id = 1"));
        ativar(j.get());
        const std::vector<std::string> recusa{"Valor Desconto(100) Invalido"};
        const std::pair<sale::EdicaoValor*, const char*> casos[] = {{j->ed_AliqDesconto, "-5"},
                                                                    {j->ed_valorDesconto, "-5"},
                                                                    {j->ed_valorDesconto, "-0,01"},
                                                                    {j->ed_valorDesconto, "100,01"},
                                                                    {j->ed_AliqDesconto, "101"}};
        for (const auto& [edicao, texto] : casos) {
            t.dialogs->clear();
            edicao->setFocus(Qt::TabFocusReason);
            edicao->selectAll();
            QTest::keyClicks(edicao, texto);
            QTest::keyClick(edicao, Qt::Key_Tab);
            QCOMPARE(t.textos(), recusa);
            QCOMPARE(j->ed_AliqDesconto->Taxa(), std::optional<double>(0));
            QCOMPARE(j->ed_valorDesconto->Numero(), std::optional<sale::Centesimos4>(0));
            QCOMPARE(j->lTotalPagar->text(), QString("R$ 150,00"));
            QCOMPARE(resumos(*j)[0], QString("À vista     (01 x R$ 150,00)"));
            QVERIFY(edicao->hasFocus());
            QCOMPARE(edicao->selectedText(), edicao->text());
        }
        // The whole amount that may be discounted is a discount.
        t.dialogs->clear();
        j->ed_valorDesconto->setFocus(Qt::TabFocusReason);
        j->ed_valorDesconto->selectAll();
        QTest::keyClicks(j->ed_valorDesconto, "100");
        QTest::keyClick(j->ed_valorDesconto, Qt::Key_Tab);
        QCOMPARE(t.textos(), std::vector<std::string>{});
        QCOMPARE(j->lTotalPagar->text(), QString("R$ 50,00"));

        j->ed_valorDesconto->setFocus(Qt::TabFocusReason);
        j->ed_valorDesconto->selectAll();
        QTest::keyClicks(j->ed_valorDesconto, "-5");
        QTest::keyClick(j->ed_valorDesconto, Qt::Key_F6);
        QCOMPARE(t.textos(), recusa);
        QCOMPARE(j->PageControl1->currentIndex(), 0);
        QCOMPARE(j->lTotalPagar->text(), QString("R$ 150,00"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
        QCOMPARE(j->PageControl1->currentIndex(), 1);
        QCOMPARE(j->Calculo.ValorReceber(), 150.0);
        QCOMPARE(j->Calculo.ValorDesconto(), 0.0);
    }

    // Tab leaves the term grid for the discount rate, and Shift+Tab comes back, without moving
    // the term; Up and Down choose it.
    void tabSaiDaGradeDePrazosSemMudarOPrazo() {
        test::TerminalVenda t;
        auto j = abrir(rascunho(t, "prazo_id = 1"));
        ativar(j.get());
        QVERIFY(j->gridPrazo->hasFocus());
        QTest::keyClick(j->gridPrazo, Qt::Key_Down);
        QCOMPARE(prazoAtual(*j), int64_t{2});
        QTest::keyClick(j->gridPrazo, Qt::Key_Tab);
        QVERIFY(j->ed_AliqDesconto->hasFocus());
        QCOMPARE(prazoAtual(*j), int64_t{2});
        QTest::keyClick(j->ed_AliqDesconto, Qt::Key_Tab, Qt::ShiftModifier);
        QVERIFY(j->gridPrazo->hasFocus());
        QCOMPARE(prazoAtual(*j), int64_t{2});
        QTest::keyClick(j->gridPrazo, Qt::Key_Up);
        QCOMPARE(prazoAtual(*j), int64_t{1});
        QCOMPARE(j->lTotalPagar->text(), QString("R$ 150,00"));
    }

    // A sale of 99.999.999.999.999,00, beyond what a double holds at money's four places, paid
    // exactly in cash by keys: step 2 says "Pago" and F6 goes on to the summary.
    void pagoNoLimiteDoDinheiro() {
        test::TerminalVenda t;
        const double total = 99999999999999.0;
        auto j = abrir(rascunho(t, "prazo_id = 1"), sale::TotaisFechamento{total, total, 0, 0});
        ativar(j.get());
        QTest::keyClick(j.get(), Qt::Key_F6);
        QCOMPARE(j->PageControl1->currentIndex(), 1);
        sale::TframePagamento& f = *j->FramePagamento;
        QCOMPARE(f.pnlDisplay->text(), QString("Falta pagar R$ 99.999.999.999.999,00"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), f.ed_valorDinheiro);
        QTest::keyClicks(f.ed_valorDinheiro, "99.999.999.999.999,00");
        QTest::keyClick(f.ed_valorDinheiro, Qt::Key_Return);
        QCOMPARE(f.gridValores->rowCount(), 1);
        QCOMPARE(f.pnlDisplay->text(), QString("Pago"));
        t.dialogs->clear();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
        QVERIFY(t.textos().empty());
        QCOMPARE(j->PageControl1->currentIndex(), 2);
    }

    // Step 2 by the keyboard: Tab goes round every control of the step in one ring (the methods
    // list, the shown page's fields, the lines, the two boxes) and Shift+Tab the other way, from
    // each control to its neighbour, whichever method is shown; with "Receber Na Entrega" ticked
    // and nothing paid the frame is hidden and the ring is the two boxes.
    void tabPercorreAEtapa2EmAnel() {
        test::TerminalVenda t;
        auto j = abrir(rascunho(t, "prazo_id = 1, cliente_id = 2"));
        ativar(j.get());
        QTest::keyClick(j.get(), Qt::Key_F6);
        QCOMPARE(j->PageControl1->currentIndex(), 1);
        sale::TframePagamento& f = *j->FramePagamento;
        QCOMPARE(QApplication::focusWidget(), f.ListBox1);
        const auto foco = [] { return QApplication::focusWidget(); };
        const auto nome = [](QWidget* w) { return w ? w->objectName() : QString("nenhum"); };
        // Tab from each stop reaches the next, and Shift+Tab from each the one before.
        const auto volta = [&](const std::vector<QWidget*>& anel) {
            const std::size_t n = anel.size();
            for (std::size_t i = 0; i < n; ++i) {
                QCOMPARE(nome(foco()), nome(anel[i]));
                QTest::keyClick(foco(), Qt::Key_Tab);
            }
            QCOMPARE(nome(foco()), nome(anel[0]));
            for (std::size_t i = n; i > 0; --i) {
                QTest::keyClick(foco(), Qt::Key_Backtab, Qt::ShiftModifier);
                QCOMPARE(nome(foco()), nome(anel[i - 1]));
            }
        };

        // "Receber Na Entrega", two steps back from the list, hides the frame while nothing is paid.
        QTest::keyClick(foco(), Qt::Key_Backtab, Qt::ShiftModifier);
        QTest::keyClick(foco(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(nome(foco()), nome(j->ck_receberEntrega));
        QTest::keyClick(foco(), Qt::Key_Space);
        QVERIFY(f.isHidden());
        volta({j->ck_receberEntrega, j->ck_contraVale});
        if (QTest::currentTestFailed()) return;
        QTest::keyClick(foco(), Qt::Key_Space);
        QVERIFY(f.isVisible());
        QCOMPARE(foco(), f.ListBox1);

        // A cash line, so the grid has one to move through.
        QTest::keyClick(f.ListBox1, Qt::Key_Return);
        QTest::keyClicks(foco(), "10");
        QTest::keyClick(foco(), Qt::Key_Return);
        QCOMPARE(f.gridValores->rowCount(), 1);
        QCOMPARE(foco(), f.ListBox1);

        auto* pixValor = f.findChild<QLineEdit*>("ed_valorPixEfiBank");
        auto* pixBotao = f.findChild<QPushButton*>("btPixEfi");
        QVERIFY(pixValor && pixBotao);
        const std::vector<std::vector<QWidget*>> paginas = {
            {f.DBLookupComboBox1, f.ed_valorDinheiro, f.btRegistrarDinheiro},
            {f.cbCredito, f.ed_valorCredito, f.ed_autorizacaoCredito, f.edtNParcelasCredito,
             f.btRegistrarCredito},
            {f.cbDebito, f.ed_valorDebito, f.ed_autorizacaoDebito, f.btRegistrarDebito},
            {f.edtNumeroCheque, f.edtNomeBanco, f.edtDocumentoCheque, f.edtNomeCheque, f.edtValorCheque,
             f.edtAgencia, f.edtAgenciaDigito, f.edtConta, f.edtContaDigito, f.edtVencimento,
             f.btRegistrarCheque},
            {f.edtValeCredito, f.btBuscarVale},
            {},  // TEF
            {f.cbPix, f.ed_valorPix, f.btRegistrarPix},
            {f.edtValePresente, f.btBuscarValePresente},
            {pixValor, pixBotao}};
        for (std::size_t metodo = 0; metodo < paginas.size(); ++metodo) {
            QTest::keyClick(f.ListBox1, Qt::Key_Home);
            for (std::size_t i = 0; i < metodo; ++i)
                QTest::keyClick(f.ListBox1, Qt::Key_Down);
            QCOMPARE(f.ListBox1->currentRow(), static_cast<int>(metodo));
            std::vector<QWidget*> anel{f.ListBox1};
            anel.insert(anel.end(), paginas[metodo].begin(), paginas[metodo].end());
            anel.insert(anel.end(), {f.gridValores, j->ck_receberEntrega, j->ck_contraVale});
            volta(anel);
            if (QTest::currentTestFailed()) return;
        }
    }

    // Every term's line is its own instalment count over the totals of the term chosen now: 42,65
    // reads "03 x 14,22" on store credit while cash is chosen, and choosing store credit redraws
    // every line with its 2,5 % (the pre-sale closing works each term's own figure instead).
    void resumosComOsTotaisDoPrazoEscolhido() {
        test::TerminalVenda t;
        auto j = abrir(rascunho(t, "prazo_id = 1"), sale::TotaisFechamento{42.65, 42.65, 0, 0});
        QCOMPARE(resumos(*j)[0], QString("À vista     (01 x R$ 42,65)"));
        QCOMPARE(resumos(*j)[4], QString("Crediário 30/60/90     (03 x R$ 14,22)  Acresc: 2,50%"));
        j->gridPrazo->setCurrentIndex(
            j->gridPrazo->model()->index(4, j->qPagamento.fieldIndex("display_resumo")));
        QCOMPARE(prazoAtual(*j), int64_t{5});
        QCOMPARE(j->lTotalPagar->text(), QString("R$ 43,72"));
        QCOMPARE(resumos(*j)[0], QString("À vista     (01 x R$ 43,72)"));
        QCOMPARE(resumos(*j)[4], QString("Crediário 30/60/90     (03 x R$ 14,57)  Acresc: 2,50%"));
    }

    // The consumer without registration on a term that does not allow it stays on step 1.
    void consumidorRecusadoNoPrazoSemClientePadrao() {
        test::TerminalVenda t;
        auto j = abrir(rascunho(t, "prazo_id = 5"));
        j->ac_fechar->trigger();
        QCOMPARE(t.ultimo(), std::string("Condições não permitida para Cliente sem Cadastro"));
        QCOMPARE(j->PageControl1->currentIndex(), 0);
        QCOMPARE(j->lEtapa->text(), QString("Etapa 1/3"));
    }

    // Store credit without a down payment: no payment step; the summary, the plan (day counts
    // from a fixed today) and "Alterar Dia"; then what the last step hands over.
    void crediarioSemEntradaVaiAoResumo() {
        test::TerminalVenda t;
        startup::seams::clock.fill(
            [] { return QDateTime(QDate(2027, 1, 31), QTime(10, 0), Qt::OffsetFromUTC, -3 * 3600); });
        auto j = abrir(rascunho(t, "prazo_id = 5, cliente_id = 2, documento = 123, modalidade_id = 1"));
        j->ckVendaTroca->setChecked(true);
        j->mObs->setPlainText("Cliente retira amanhã");
        j->ac_fechar->trigger();

        QCOMPARE(j->PageControl1->currentIndex(), 2);
        QCOMPARE(j->ac_fechar->text(), QString("Concluir (F6)"));
        QCOMPARE(j->BCButton4->text(), QString("Concluir (F6)"));
        QCOMPARE(j->lEtapa->text(), QString("Etapa 3/3"));
        QCOMPARE(j->lCondicoes->text(), QString("Crediário 30/60/90     (03 x R$ 51,25)  Acresc: 2,50%"));
        QCOMPARE(j->lCliente->text(), QString("Francisca Silva Costa"));
        QCOMPARE(j->lCPF->text(), QString("29164798801"));
        QCOMPARE(j->lTotal->text(), QString("R$ 150,00"));
        QCOMPARE(j->lAcrescimo->text(), QString("R$ 3,75"));
        QCOMPARE(j->lTotalVenda->text(), QString("R$ 153,75"));
        QVERIFY(!j->gridCrediario->isHidden());
        QVERIFY(!j->btAlteraDia->isHidden());
        QCOMPARE(plano(*j), (QStringList{"1|001-000123|02/03/2027|51.25", "2|001-000123|01/04/2027|51.25",
                                         "3|001-000123|01/05/2027|51.25"}));
        QCOMPARE(j->gridCrediario->model()->index(0, 3).data().toString(), QString("R$ 51,25"));

        t.dialogs->type(std::string("31"));
        j->btAlteraDia->click();
        QCOMPARE(plano(*j), (QStringList{"1|001-000123|31/03/2027|51.25", "2|001-000123|30/04/2027|51.25",
                                         "3|001-000123|31/05/2027|51.25"}));
        t.dialogs->type(std::string("0"));
        j->btAlteraDia->click();
        QCOMPARE(t.ultimo(), std::string("Dia Invalido"));

        // A due date typed in the grid and not yet confirmed is part of the plan handed over.
        const QModelIndex segunda = j->gridCrediario->model()->index(1, 2);
        j->gridCrediario->setCurrentIndex(segunda);
        j->gridCrediario->edit(segunda);
        auto* editor = j->gridCrediario->viewport()->findChild<QLineEdit*>();
        QVERIFY(editor);
        editor->setText("15/04/2027");

        const sale::ConclusaoVenda d = j->MontarConclusao();
        QCOMPARE(d.vendaId, j->VendaId);
        QCOMPARE(d.prazo_id, int64_t{5});
        QCOMPARE(d.meio_pagamento_id, int64_t{5});
        QVERIFY(d.crediario);
        QCOMPARE(d.teto_desconto, 0.0);
        QCOMPARE(d.dados_adicionais, std::string("Cliente retira amanhã"));
        QCOMPARE(d.total_entrada, 0.0);
        QVERIFY(d.modalidade_id == std::optional<int64_t>(1));
        QVERIFY(d.canal_venda_id == std::optional<int64_t>(1));
        QVERIFY(!d.orcamento_validade);
        QVERIFY(!d.boletoHabilitado);
        QVERIFY(!d.receberNaEntrega);
        QVERIFY(!d.trocoContraVale);
        QVERIFY(d.imprimirTroca);
        QCOMPARE(d.calculo.ValorFinanciado(), 153.75);
        QCOMPARE(d.calculo.ValorReceber(), 0.0);
        QCOMPARE(d.calculo.AliqAcrescimoPadrao(), 2.5);
        QCOMPARE(d.calculo.AliqAcrescimo(), 0.0);
        QCOMPARE(d.serieTexto, std::string("1"));
        QCOMPARE(d.documentoTexto, std::string("123"));
        QCOMPARE(d.parcelas.size(), std::size_t{3});
        QCOMPARE(d.parcelas[1].Vencimento, QDate(2027, 4, 15));
        QCOMPARE(d.parcelas[0].valor, int64_t{512500});
    }

    // The payment step is never shown on a terminal without checkout nor for a quote: F6 goes
    // to the summary, whose label still reads step 2 of a payment case.
    void semEtapaDePagamento_data() {
        QTest::addColumn<QString>("checkout");
        QTest::addColumn<int>("serie");
        QTest::newRow("terminal de balcão") << "false" << 3;
        QTest::newRow("orçamento") << "true" << 4;
    }
    void semEtapaDePagamento() {
        QFETCH(QString, checkout);
        QFETCH(int, serie);
        test::TerminalVenda t;
        t.sql("update quv_pdv set active_checkout = ?", {checkout.toStdString()});
        startup::Sessao().LimparCache();
        auto j = abrir(rascunho(
            t, "prazo_id = 1, orcamento_validade = '2027-02-15', serie_id = " + std::to_string(serie)));
        QCOMPARE(j->lOrcamento->isHidden(), serie != 4);
        j->ac_fechar->trigger();
        QCOMPARE(j->PageControl1->currentIndex(), 2);
        QCOMPARE(j->ac_fechar->text(), QString("Concluir (F6)"));
        QCOMPARE(j->lEtapa->text(), QString("Etapa 2/3"));
        QCOMPARE(j->Calculo.ValorReceber(), 150.0);
        QVERIFY(j->gridCrediario->isHidden());
        QVERIFY(j->MontarConclusao().orcamento_validade ==
                (serie == 4 ? std::optional<QDate>(QDate(2027, 2, 15)) : std::nullopt));
    }

    // A down payment on store credit: the payment step shows the frame for the down payment; it
    // needs the payment (or "Receber Na Entrega") and a delivery address before the summary.
    void entradaMostraAEtapaDePagamento() {
        test::TerminalVenda t;
        auto j = abrir(rascunho(t, "prazo_id = 5, cliente_id = 2, canal_venda_id = 7"));
        ativar(j.get());
        // Typed and confirmed with F6 at once: the value counts.
        j->ed_valorEntrada->setFocus(Qt::TabFocusReason);
        j->ed_valorEntrada->selectAll();
        QTest::keyClicks(j->ed_valorEntrada, "30");
        QTest::keyClick(j->ed_valorEntrada, Qt::Key_F6);

        QCOMPARE(j->PageControl1->currentIndex(), 1);
        QCOMPARE(j->lEtapa->text(), QString("Etapa 2/3"));
        QCOMPARE(j->ac_fechar->text(), QString("Proximo (F6)"));
        // 150.00 less the 30.00 down payment, plus 2.5 %: 123.00 financed.
        QCOMPARE(resumos(*j)[4],
                 QString("Crediário 30/60/90 ==>  Entrada: R$ 30,00  (03 x R$ 41,00)  Acresc: 2,50%"));
        QCOMPARE(j->Calculo.ValorReceber(), 30.0);
        QCOMPARE(j->Calculo.ValorFinanciado(), 123.0);
        QCOMPARE(j->FramePagamento->Pagamento().ValorAPagar(), pdv::platform::format::paraFixo(30));
        QCOMPARE(j->FramePagamento->Pagamento().Operacao(), std::string("Compra"));
        QCOMPARE(j->FramePagamento->Pagamento().MaxParcelas(), 3);
        QCOMPARE(j->FramePagamento->ClienteId, std::string("2"));
        QCOMPARE(j->FramePagamento->Venda["cliente_id"].asInteger(), int64_t{2});
        // The PIX charge page sits in the frame and takes the payment's origin.
        auto* pix = j->FramePagamento->tabPixEfiBank->findChild<sale::TPixEfiPagina*>();
        QVERIFY(pix);
        QCOMPARE(pix->Operacao, std::string("Compra"));
        QVERIFY(j->FramePagamento->ListBox1->hasFocus());
        QCOMPARE(j->FramePagamento->ListBox1->currentRow(), 0);

        // Nothing paid: the payment is refused and the step stays.
        j->ac_fechar->trigger();
        QCOMPARE(j->PageControl1->currentIndex(), 1);

        // Something already paid keeps the frame in sight on delivery; nothing paid hides it.
        j->FramePagamento->ed_valorDinheiro->setText("10");
        j->FramePagamento->btRegistrarDinheiro->click();
        QCOMPARE(j->FramePagamento->Pagamento().ValorPagoTotal(), pdv::platform::format::paraFixo(10));
        j->ck_receberEntrega->setChecked(true);
        QVERIFY(!j->FramePagamento->isHidden());
        j->ck_receberEntrega->setChecked(false);
        j->FramePagamento->IniciarPagamento(3, 2, 30, true, "Compra", 0);
        j->ck_receberEntrega->setChecked(true);
        QVERIFY(j->FramePagamento->isHidden());
        t.dialogs->clear();
        j->ac_fechar->trigger();
        QCOMPARE(t.ultimo(), std::string("Endereço de Entrega não informado"));
        QCOMPARE(j->PageControl1->currentIndex(), 1);

        j->Venda.set("cliente_endereco_entrega_id", 4);
        j->ac_fechar->trigger();
        QCOMPARE(j->PageControl1->currentIndex(), 2);
        QCOMPARE(j->lEtapa->text(), QString("Etapa 3/3"));
        QCOMPARE(j->ac_fechar->text(), QString("Concluir (F6)"));
        QCOMPARE(plano(*j).size(), qsizetype{3});

        const sale::ConclusaoVenda d = j->MontarConclusao();
        QVERIFY(d.receberNaEntrega);
        QCOMPARE(d.total_entrada, 30.0);
        QVERIFY(d.canal_venda_id == std::optional<int64_t>(7));
    }

    // At the payment step a card amount that would make change no cash covers is refused when it
    // is registered, with the words F6 would say, and the step goes on; the credit card's
    // instalments typed there are the ones step 3's summary tells.
    void cartaoNoPagamento() {
        test::TerminalVenda t;
        auto j = abrir(rascunho(t, "prazo_id = 3"));
        ativar(j.get());
        QCOMPARE(resumos(*j)[2], QString("Cartão de crédito até 6x     (06 x R$ 25,00)"));
        QTest::keyClick(j.get(), Qt::Key_F6);
        QCOMPARE(j->PageControl1->currentIndex(), 1);
        sale::TframePagamento& f = *j->FramePagamento;

        f.ListBox1->setFocus();
        f.ListBox1->setCurrentRow(2);
        QCOMPARE(f.PageControl1->currentWidget(), f.tabDebito);
        f.cbDebito->setCurrentIndex(0);
        f.ed_valorDebito->setFocus();
        f.ed_valorDebito->selectAll();
        QTest::keyClicks(f.ed_valorDebito, "99999999999");
        QTest::keyClick(f.ed_valorDebito, Qt::Key_Return);
        t.dialogs->clear();
        QTest::keyClick(f.btRegistrarDebito, Qt::Key_Return);
        QCOMPARE(t.textos(), std::vector<std::string>{"troco permitido somente atraves de vale crédito"});
        QCOMPARE(f.Pagamento().Linhas().size(), std::size_t{0});
        QCOMPARE(f.pnlDisplay->text(), QString("Falta pagar R$ 150,00"));
        // The refused amount has the focus back, selected: what is typed next replaces it.
        QVERIFY(f.ed_valorDebito->hasFocus());
        QCOMPARE(f.ed_valorDebito->selectedText(), QString("99999999999"));

        f.ListBox1->setFocus();
        f.ListBox1->setCurrentRow(1);
        QCOMPARE(f.PageControl1->currentWidget(), f.tabCredito);
        QCOMPARE(f.edtNParcelasCredito->text(), QString("6"));
        f.cbCredito->setCurrentIndex(0);
        f.ed_valorCredito->setFocus();
        f.ed_valorCredito->selectAll();
        QTest::keyClicks(f.ed_valorCredito, "150");
        f.edtNParcelasCredito->setFocus();
        f.edtNParcelasCredito->selectAll();
        QTest::keyClicks(f.edtNParcelasCredito, "3");
        QTest::keyClick(f.btRegistrarCredito, Qt::Key_Return);
        QCOMPARE(f.Pagamento().Linhas().size(), std::size_t{1});
        QCOMPARE(f.pnlDisplay->text(), QString("Pago"));

        t.dialogs->clear();
        QTest::keyClick(j.get(), Qt::Key_F6);
        QVERIFY(t.textos().empty());
        QCOMPARE(j->PageControl1->currentIndex(), 2);
        QCOMPARE(j->lCondicoes->text(), QString("Cartão de crédito até 6x     (03 x R$ 50,00)"));
    }

    // Step 3 tells each credit card line's instalments of that line's own share: 150,00 paid 60,00
    // in cash and 90,00 by card in 3 is 3 x 30,00; two card lines are both told.
    void resumoDoCartaoComAParteDeCadaLinha_data() {
        QTest::addColumn<QString>("dinheiro");
        QTest::addColumn<QStringList>("cartoes");  // "valor:parcelas"
        QTest::addColumn<QString>("resumo");
        QTest::addRow("dinheiro e cartão")
            << "60" << QStringList{"90:3"} << "Cartão de crédito até 6x     (03 x R$ 30,00)";
        QTest::addRow("dois cartões") << "" << QStringList{"90:3", "60:4"}
                                      << "Cartão de crédito até 6x     (03 x R$ 30,00 + 04 x R$ 15,00)";
        // Uneven shares: each instalment's figure as a credit plan's instalments take it (the rest
        // on the first, not told).
        QTest::addRow("100,00 em 3") << "50" << QStringList{"100:3"}
                                     << "Cartão de crédito até 6x     (03 x R$ 33,33)";
        QTest::addRow("0,10 em 3") << "149,90" << QStringList{"0,10:3"}
                                   << "Cartão de crédito até 6x     (03 x R$ 0,03)";
        QTest::addRow("0,25 em 2") << "149,75" << QStringList{"0,25:2"}
                                   << "Cartão de crédito até 6x     (02 x R$ 0,12)";
    }

    // The figure of one of n instalments, in money to its edges: the plan's regular instalment.
    void parcelaDoResumo() {
        const struct {
            int64_t valor, n, parcela;
        } casos[] = {
            {1000000, 3, 333300},  // 100,00 in 3: 33,33 (the plan 33,34 + 33,33 + 33,33)
            {1000, 3, 300},        // 0,10 in 3: 0,03
            {2500, 2, 1200},       // 0,125 halves to even: 0,12
            {3500, 2, 1800},       // 0,175: 0,18
            {1500000, 6, 250000},  // even: 25,00
            {1000000, 0, 1000000},
            {-1000000, 3, -333300},
            {999999999999999900, 3, 333333333333333300},  // 99.999.999.999.999,99 in 3
        };
        for (const auto& c : casos)
            QCOMPARE(sale::ParcelaDoResumo(c.valor, c.n), c.parcela);
    }
    void resumoDoCartaoComAParteDeCadaLinha() {
        QFETCH(QString, dinheiro);
        QFETCH(QStringList, cartoes);
        QFETCH(QString, resumo);
        test::TerminalVenda t;
        auto j = abrir(rascunho(t, "prazo_id = 3"));
        ativar(j.get());
        QTest::keyClick(j.get(), Qt::Key_F6);
        QCOMPARE(j->PageControl1->currentIndex(), 1);
        sale::TframePagamento& f = *j->FramePagamento;
        if (!dinheiro.isEmpty()) {
            f.ListBox1->setFocus();
            f.ListBox1->setCurrentRow(0);
            f.ed_valorDinheiro->setFocus();
            f.ed_valorDinheiro->selectAll();
            QTest::keyClicks(f.ed_valorDinheiro, dinheiro);
            QTest::keyClick(f.ed_valorDinheiro, Qt::Key_Return);
        }
        for (const QString& cartao : cartoes) {
            f.ListBox1->setFocus();
            f.ListBox1->setCurrentRow(1);
            f.cbCredito->setCurrentIndex(0);
            f.ed_valorCredito->setFocus();
            f.ed_valorCredito->selectAll();
            QTest::keyClicks(f.ed_valorCredito, cartao.section(':', 0, 0));
            f.edtNParcelasCredito->setFocus();
            f.edtNParcelasCredito->selectAll();
            QTest::keyClicks(f.edtNParcelasCredito, cartao.section(':', 1, 1));
            QTest::keyClick(f.btRegistrarCredito, Qt::Key_Return);
        }
        QCOMPARE(f.pnlDisplay->text(), QString("Pago"));
        QCOMPARE(f.Pagamento().Linhas().size(), std::size_t(cartoes.size() + (dinheiro.isEmpty() ? 0 : 1)));
        t.dialogs->clear();
        QTest::keyClick(j.get(), Qt::Key_F6);
        QVERIFY(t.textos().empty());
        QCOMPARE(j->PageControl1->currentIndex(), 2);
        QCOMPARE(j->lCondicoes->text(), resumo);
    }

    // A bank-slip term lists the company's wallets of its kind; without one the operator is told
    // and the wallet list stays off.
    void carteirasDeBoleto() {
        test::TerminalVenda t;
        {
            auto j = abrir(rascunho(t, "prazo_id = 6, cliente_id = 2"));
            QVERIFY(j->cb_boleto->isEnabled());
            QCOMPARE(j->cb_boleto->count(), 1);
            QCOMPARE(j->cb_boleto->currentText(), QString("Banco do Brasil(Loja Exemplo Ltda)"));
            QCOMPARE(j->MontarConclusao().boleto_configuracao_id, int64_t{1});
            // A cash term has no wallet to choose.
            j->gridPrazo->setCurrentIndex(
                j->gridPrazo->model()->index(0, j->qPagamento.fieldIndex("display_resumo")));
            QVERIFY(!j->cb_boleto->isEnabled());
            QVERIFY(!j->MontarConclusao().boletoHabilitado);
        }
        t.sql("delete from boletos_configuracao where digital = 'false'");
        t.dialogs->clear();
        auto j = abrir(rascunho(t, "prazo_id = 6, cliente_id = 2"));
        QCOMPARE(t.textos(), std::vector<std::string>{"Não existe Carteira Para Boleto Cadastrado"});
        QVERIFY(!j->cb_boleto->isEnabled());
    }

    // "Troco em Contra Vale", ticked or not at any time of the payment, is the one permission for
    // change no cash covers: a card line's registration and F6 answer alike from it, in the same
    // words.
    void contraValeNoPagamento() {
        test::TerminalVenda t;
        auto j = abrir(rascunho(t, "prazo_id = 3"));
        ativar(j.get());
        QTest::keyClick(j.get(), Qt::Key_F6);
        QCOMPARE(j->PageControl1->currentIndex(), 1);
        sale::TframePagamento& f = *j->FramePagamento;
        const std::vector<std::string> troco{"troco permitido somente atraves de vale crédito"};
        const auto debito = [&](const char* valor) {
            f.ListBox1->setFocus();
            f.ListBox1->setCurrentRow(2);
            f.cbDebito->setCurrentIndex(0);
            f.ed_valorDebito->setFocus();
            f.ed_valorDebito->selectAll();
            QTest::keyClicks(f.ed_valorDebito, valor);
            QTest::keyClick(f.btRegistrarDebito, Qt::Key_Return);
        };
        const auto contraVale = [&](bool marcado) {
            j->ck_contraVale->setFocus();
            if (j->ck_contraVale->isChecked() != marcado) QTest::keyClick(j->ck_contraVale, Qt::Key_Space);
            QCOMPARE(j->ck_contraVale->isChecked(), marcado);
        };

        t.dialogs->clear();
        debito("160");
        QCOMPARE(t.textos(), troco);
        QCOMPARE(f.Pagamento().Linhas().size(), std::size_t{0});

        contraVale(true);
        t.dialogs->clear();
        debito("160");
        QVERIFY(t.textos().empty());
        QCOMPARE(f.pnlDisplay->text(), QString("Troco R$ 10,00"));

        contraVale(false);
        t.dialogs->clear();
        QTest::keyClick(j.get(), Qt::Key_F6);
        QCOMPARE(t.textos(), troco);
        QCOMPARE(j->PageControl1->currentIndex(), 1);

        contraVale(true);
        t.dialogs->clear();
        QTest::keyClick(j.get(), Qt::Key_F6);
        QVERIFY(t.textos().empty());
        QCOMPARE(j->PageControl1->currentIndex(), 2);
    }

    // Confirming the last step hands the wizard's values to the closing: the sale is saved and
    // queued, the receipt printed, and the wizard closes finished.
    void confirmaEFinaliza() {
        test::TerminalVenda t;
        test::imprimirNaPorta((t.home / "cupom.prn").string());
        const int64_t venda =
            rascunho(t, "prazo_id = 1, cliente_id = 2, documento = 77, entrada_saida = 'S'");
        auto j = abrir(venda);
        j->mObs->setPlainText("Presente");
        j->ac_fechar->trigger();
        QCOMPARE(j->PageControl1->currentIndex(), 1);
        j->FramePagamento->ed_valorDinheiro->setText("200");
        j->FramePagamento->btRegistrarDinheiro->click();
        j->ac_fechar->trigger();
        QCOMPARE(j->PageControl1->currentIndex(), 2);
        t.dialogs->answer(false);  // no reprint
        j->ac_fechar->trigger();

        QVERIFY(j->Finalizada);
        QVERIFY(j->isHidden());
        const std::vector<std::string> fila = t.linhas("select json from sincronizacao");
        QCOMPARE(fila.size(), std::size_t{1});
        json::Object doc = json::parseObject(fila[0])["venda"].asObject();
        QCOMPARE(doc["prazo_id"].asInteger(), int64_t{1});
        QCOMPARE(doc["status"].asString(), std::string("salva"));
        QCOMPARE(doc["dados_adicionais"].asString(), std::string("Presente"));
        QCOMPARE(doc["pagamento"].asArray().size(), std::size_t{2});  // the cash and its change
        QVERIFY(
            t.linhas("select hibrido_id from vendas where hibrido_id = " + std::to_string(venda)).empty());
        QVERIFY(std::filesystem::exists(t.home / "cupom.prn"));
        QCOMPARE(t.textos(), std::vector<std::string>{"Reemprimir venda?"});
    }

    // The wizard by keyboard alone, as the sale window opens it: arrows pick the term, Enter goes
    // to the discount, a discount value typed and confirmed at once with F6 counts, Esc leaves
    // without finishing; closing asks for the downloads.
    void tecladoEExecutar() {
        test::TerminalVenda t;
        const int64_t venda = rascunho(t, "prazo_id = 1");
        startup::SincronizarDados = false;
        startup::SincronizarImagens = false;
        QString etapa, total, resumo;
        int64_t prazo = 0, aPagar = 0;
        bool noDesconto = false, naLista = false;
        test::onNextModal<Tf_fechamento>([&](Tf_fechamento& j) {
            ativar(&j);
            QTest::keyClick(j.gridPrazo, Qt::Key_Down);
            prazo = prazoAtual(j);
            QTest::keyClick(j.gridPrazo, Qt::Key_Return);
            noDesconto = j.ed_AliqDesconto->hasFocus();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QTest::keyClicks(QApplication::focusWidget(), "9,50");
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
            etapa = j.lEtapa->text();
            total = j.lTotalPagar->text();
            aPagar = j.FramePagamento->Pagamento().ValorAPagar();
            naLista = j.FramePagamento->ListBox1->hasFocus();
            // Paid in cash through the frame (Enter to the value, Enter registers), then F6.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QTest::keyClicks(QApplication::focusWidget(), "150");
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
            resumo = j.lEtapa->text() + "|" + j.ac_fechar->text();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        });
        QVERIFY(!Tf_fechamento::Executar(std::to_string(venda), kTotais));
        QCOMPARE(prazo, int64_t{2});
        QVERIFY(noDesconto);
        // The term's 5 %, then 9.50 (10 % of the 95.00 left): 135.50 to pay now.
        QCOMPARE(total, QString("R$ 135,50"));
        QCOMPARE(etapa, QString("Etapa 2/3"));
        QCOMPARE(aPagar, pdv::platform::format::paraFixo(135.50));
        QVERIFY(naLista);
        QCOMPARE(resumo, QString("Etapa 3/3|Concluir (F6)"));
        QVERIFY(startup::SincronizarDados);
        QVERIFY(startup::SincronizarImagens);
    }
};

int main(int argc, char** argv) {
    platform::ui::Application app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    FechamentoJanelaTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "f_fechamento_test.moc"
