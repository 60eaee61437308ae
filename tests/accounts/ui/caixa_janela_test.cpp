// The cash-register windows on a checkout of the sample shop against the sample back office,
// headless, by the keyboard, as the main window and the sale window reach them through the
// session: a withdrawal and a deposit with their slips on a TCP printer, the closing against the
// back office's expected amounts with the final remarks, a refused closing and one made offline;
// the gift-voucher windows; the store-credit collection with a waiver and its payment window.
#include <QApplication>
#include <QHeaderView>
#include <QtTest>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "accounts/ui/f_crediario.h"
#include "accounts/ui/f_fechamentoCaixa.h"
#include "accounts/ui/f_liquidacao.h"
#include "accounts/ui/f_saidaCaixa.h"
#include "accounts/ui/frmValePresente.h"
#include "accounts/ui/frmValePresenteConsulta.h"
#include "platform/escpos/endpoints.h"
#include "platform/json/json.h"
#include "platform/ui/qt_dialogs.h"
#include "sale/ui/frame_cliente_localiza.h"
#include "sale/ui/frame_pagamento.h"
#include "startup/approval/controller_liberacao.h"
#include "support/backoffice/caixa_routes.h"
#include "terminal_clientes.h"

using namespace pdv;
using accounts::Tf_crediario;
using accounts::Tf_crediarioBaixa;
using accounts::Tf_fechamentoCaixa;
using accounts::Tf_liquidacao;
using accounts::Tf_saidaCaixa;
using accounts::TfrmValePresente;
using accounts::TfrmValePresenteConsulta;
using test::digitar;
using test::foco;
using test::tecla;

namespace {

// How long a step may take to show, at this run's pace: a machine busy with other tests is slow.
int limite() {
    return static_cast<int>(test::escalaTempo(test::kEsperaPadrao).count());
}

// The register windows filled as the program fills them, and the operator's register opened with
// 100,00; with sincronizar, known to the back office (its id back in the local row); ComImpressora,
// its slips and receipts going to a network printer on 127.0.0.1 (impressora).
struct Caixa {
    struct ComImpressora {};
    explicit Caixa(test::TerminalClientes& t, bool sincronizar = true) {
        startup::seams::cashClosingWindow.fill(&Tf_fechamentoCaixa::Executar);
        startup::seams::cashInOutWindow.fill(&Tf_saidaCaixa::Executar);
        test::abrirCaixa(t.dialogs);
        hibrido = startup::Sessao().CaixaAberto(false);
        if (sincronizar) id = test::caixaNoBackOffice(t.backoffice, hibrido);
    }
    Caixa(test::TerminalClientes& t, ComImpressora) : Caixa(t) {
        startup::Sessao().Config.set("porta", impressora.emplace().portName());
    }
    ~Caixa() {
        startup::seams::cashClosingWindow.clear();
        startup::seams::cashInOutWindow.clear();
    }
    int64_t hibrido = 0;
    int64_t id = 0;
    std::optional<test::TcpPrinter> impressora;
};

}  // namespace

class CaixaJanelaTest : public QObject {
    Q_OBJECT

    // The checkout of each test function.
    std::unique_ptr<test::TerminalClientes> t_;

  private slots:
    void init() { t_ = std::make_unique<test::TerminalClientes>(); }
    void cleanup() { t_.reset(); }

    // A withdrawal by keyboard (person by id, amount, remark, F6) and a deposit: both recorded,
    // both slips on the printer; then the closing: the amounts counted, F6, the comparison (cash
    // short by 0,50, cards right), the final remarks sent.
    void movimentosEFechamento() {
        Caixa caixa(*t_, Caixa::ComImpressora{});

        t_->dialogs->answer(false);  // "Reemprimir Sangria?"
        test::onNextModal<Tf_saidaCaixa>([&](Tf_saidaCaixa& j) {
            test::Fechar fechar{j};
            QVERIFY(test::ativa(j));
            QCOMPARE(j.windowTitle(), QString("Sangria de Caixa"));
            QTRY_COMPARE_WITH_TIMEOUT(foco(), j.framePessoa->EditID, limite());
            digitar("2");
            tecla(Qt::Key_Return);
            QCOMPARE(j.framePessoa->edt_name->text().isEmpty(), false);
            QTRY_COMPARE_WITH_TIMEOUT(foco(), j.ed_valor, limite());
            digitar("30,00");
            tecla(Qt::Key_Tab);
            QTRY_COMPARE_WITH_TIMEOUT(foco(), j.m_obs, limite());
            digitar("Deposito bancario");
            tecla(Qt::Key_F6);
        });
        startup::Sessao().SangriaCaixa();
        const std::string sangria = caixa.impressora->received();
        QVERIFY(sangria.find("S A N G R I A") != std::string::npos);
        QCOMPARE(t_->textos(), std::vector<std::string>{"Reemprimir Sangria?"});
        QCOMPARE(t_->pedidos("/finance/cashier/checkout/" + std::to_string(caixa.id) + "/sangria").size(),
                 std::size_t{1});

        t_->dialogs->clear();
        t_->dialogs->answer(false);
        test::onNextModal<Tf_saidaCaixa>([&](Tf_saidaCaixa& j) {
            test::Fechar fechar{j};
            QVERIFY(test::ativa(j));
            QCOMPARE(j.windowTitle(), QString("Suprimento de Caixa"));
            j.ed_valor->setFocus();
            digitar("10,50");
            tecla(Qt::Key_F6);
        });
        startup::Sessao().SuprimentoCaixa();
        QVERIFY(caixa.impressora->received(2).find("S U P R I M E N T O") != std::string::npos);

        // Expected cash: 100,00 - 30,00 + 10,50 = 80,50.
        t_->dialogs->clear();
        test::onNextModal<Tf_fechamentoCaixa>([&](Tf_fechamentoCaixa& j) {
            test::Fechar fechar{j};
            QVERIFY(test::ativa(j));
            QCOMPARE(j.windowTitle(), QString("Tobrik Sistemas :: Fechamento de Caixa"));
            QTRY_COMPARE_WITH_TIMEOUT(foco(), j.ed_efetivo, limite());
            digitar("80,00");
            j.mObsCaixa->setFocus();
            digitar("Fechamento do dia");
            tecla(Qt::Key_F6);
            QTRY_COMPARE_WITH_TIMEOUT(j.PageControl1->currentWidget(), j.TabSheet2, limite());
            const std::string s = startup::Sessao().DinheiroNaTela(-0.5);
            QCOMPARE(j.lStatusDinheiro->text(), QString::fromStdString("Falta " + s));
            QCOMPARE(j.lEsperadoDinheiro->text(),
                     QString::fromStdString(startup::Sessao().DinheiroNaTela(80.5)));
            QCOMPARE(j.lInformadoDinheiro->text(),
                     QString::fromStdString(startup::Sessao().DinheiroNaTela(80)));
            QCOMPARE(j.lStatusDebito->text(), QString("OK "));
            QVERIFY(j.pnlDinheiro->styleSheet().contains("252, 181, 181"));
            QVERIFY(j.pnlDebito->styleSheet().contains("204, 237, 218"));
            // F6 does nothing on the comparison.
            tecla(Qt::Key_F6);
            QCOMPARE(t_->pedidos("/finance/cashier/" + std::to_string(caixa.id) + "/close").size(),
                     std::size_t{1});
            j.btEnviar->click();
            QCOMPARE(t_->textos().back(), std::string("Nenhuma Informação para ser enviado"));
            QTRY_COMPARE_WITH_TIMEOUT(foco(), j.mObsCaixa1, limite());
            digitar("Faltou troco");
            j.btEnviar->click();
        });
        startup::Sessao().FecharCaixa();
        QCOMPARE(t_->textos().back(), std::string("Informativo enviado com sucesso"));
        QCOMPARE(test::caixaRegistrado(t_->backoffice.server(), caixa.id)->notas,
                 std::vector<std::string>{"Faltou troco"});
        QCOMPARE(t_->valor("select status from financeiro_caixa where hibrido_id = ?", {caixa.hibrido}),
                 std::string("F"));
        QCOMPARE(startup::Sessao().CaixaAberto(false), int64_t{-1});
    }

    // A register the back office does not know yet closes nowhere; a refusal keeps it open with the
    // back office's message; a back office that cannot be reached gets the closing through the
    // upload queue and the register closes here.
    void fechamentoRecusadoEOffline() {
        {
            Caixa semId(*t_, false);
            test::onNextModal<Tf_fechamentoCaixa>([&](Tf_fechamentoCaixa& j) {
                test::Fechar fechar{j};
                QVERIFY(test::ativa(j));
                tecla(Qt::Key_F6);
                QCOMPARE(t_->textos().back(), std::string("Caixa não sincronizado, tente mais tarde"));
                QCOMPARE(j.PageControl1->currentWidget(), j.TabSheet1);
                tecla(Qt::Key_Escape);
            });
            startup::Sessao().FecharCaixa();
            QVERIFY(t_->pedidos("/finance/cashier").empty());
            t_->sql("delete from financeiro_caixa");
            t_->sql("delete from sincronizacao");
        }
        Caixa caixa(*t_);
        const std::string fila = t_->valor("select count(*) from sincronizacao");
        t_->backoffice.failNext(400, R"({"msg":"Caixa com movimento pendente"})", 1, "/finance/cashier");
        test::onNextModal<Tf_fechamentoCaixa>([&](Tf_fechamentoCaixa& j) {
            test::Fechar fechar{j};
            QVERIFY(test::ativa(j));
            digitar("80,00");
            tecla(Qt::Key_F6);
            QCOMPARE(t_->textos().back(), std::string("Caixa com movimento pendente"));
            QVERIFY(j.isVisible());
            QVERIFY(startup::Sessao().CaixaAberto(false) > 0);
            QCOMPARE(t_->valor("select count(*) from sincronizacao"), fila);
            // Amounts above what a closing takes are refused here.
            j.ed_credito->setFocus();
            digitar("99999999999");
            tecla(Qt::Key_F6);
            QCOMPARE(t_->textos().back(),
                     std::string("Valor inválido: informe um valor como 150,75, até 9.999.999.999,99"));
            j.ed_credito->clear();
            t_->backoffice.stop();
            tecla(Qt::Key_F6);
        });
        startup::Sessao().FecharCaixa();
        QCOMPARE(t_->textos().back(), std::string("Caixa Fechado OFF Line Sem Conexão com servidor"));
        QCOMPARE(startup::Sessao().CaixaAberto(false), int64_t{-1});
        const std::string entrada = t_->valor("select json from sincronizacao order by id desc limit 1");
        platform::json::Object o = platform::json::parseObject(entrada);
        QCOMPARE(o["caixa"].asObject()["status"].asString(), std::string("F"));
        QCOMPARE(o["caixa"].asObject()["saldo_fechamento"].asNumber(), 80.0);
    }

    // A withdrawal, a deposit or a closing whose typed amount does not read as one ("1e5", a sign
    // or letters, more than money holds) is refused with the message, the text stays as typed and nothing is
    // posted. A withdrawal or deposit of nothing (empty, blanks or 0) is refused the same way; a closing
    // counts an empty amount as 0.
    void valorQueNaoELidoERecusado() {
        Caixa caixa(*t_);
        // A withdrawal and a deposit whose amount, typed by digita into the focused field, F6
        // refuses with the message and leaves open; confere then looks at the field.
        const auto saidaRecusada = [&](const std::function<void(QLineEdit&)>& digita,
                                       const std::function<void(QLineEdit&)>& confere) {
            for (const char* tipo : {"sangria", "supply"}) {
                t_->dialogs->clear();
                test::onNextModal<Tf_saidaCaixa>([&](Tf_saidaCaixa& j) {
                    test::Fechar fechar{j};
                    QVERIFY(test::ativa(j));
                    j.ed_valor->setFocus();
                    digita(*j.ed_valor);
                    tecla(Qt::Key_F6);
                    QCOMPARE(t_->textos(),
                             std::vector<std::string>{"Valor inválido: informe um valor como 150,75"});
                    confere(*j.ed_valor);
                    QVERIFY(j.isVisible());
                    tecla(Qt::Key_Escape);
                });
                Tf_saidaCaixa::Executar(tipo, std::to_string(caixa.id), "Caixa");
            }
        };
        for (const QString texto : {"", "  ", "0,00"})
            saidaRecusada(
                [&](QLineEdit& campo) {
                    campo.clear();
                    QTest::keyClicks(&campo, texto);
                },
                [](QLineEdit& campo) { QVERIFY(campo.hasFocus()); });
        for (const QString texto : {"1e5", "-1e5abc", "-5", "99999999999999999999"}) {
            saidaRecusada([&](QLineEdit&) { digitar(texto); },
                          [&](QLineEdit& campo) { QCOMPARE(campo.text(), texto); });
            t_->dialogs->clear();
            test::onNextModal<Tf_fechamentoCaixa>([&](Tf_fechamentoCaixa& j) {
                test::Fechar fechar{j};
                QVERIFY(test::ativa(j));
                j.ed_debito->setFocus();
                digitar(texto);
                tecla(Qt::Key_F6);
                QCOMPARE(t_->textos(),
                         std::vector<std::string>{
                             "Valor inválido: informe um valor como 150,75, até 9.999.999.999,99"});
                QCOMPARE(j.ed_debito->text(), texto);
                QCOMPARE(j.PageControl1->currentWidget(), j.TabSheet1);
                tecla(Qt::Key_Escape);
            });
            startup::Sessao().FecharCaixa();
        }
        QVERIFY(t_->pedidos("/finance/cashier").empty());
        QVERIFY(startup::Sessao().CaixaAberto(false) > 0);
    }

    // A withdrawal above the cash the drawer should hold (the opening's 100,00): the back office
    // refuses it, the window shows its message as it shows any refusal and stays open; nothing is
    // posted or printed.
    void sangriaAcimaDaGavetaRecusada() {
        Caixa caixa(*t_, Caixa::ComImpressora{});
        test::onNextModal<Tf_saidaCaixa>([&](Tf_saidaCaixa& j) {
            test::Fechar fechar{j};
            QVERIFY(test::ativa(j));
            j.ed_valor->setFocus();
            digitar("100.000,00");
            tecla(Qt::Key_F6);
            QTRY_VERIFY_WITH_TIMEOUT(!t_->textos().empty(), limite());
            QVERIFY(t_->textos().back().find(
                        "Valor da sangria maior que o saldo em dinheiro do caixa (100,00)") !=
                    std::string::npos);
            QVERIFY(j.isVisible());
            tecla(Qt::Key_Escape);
        });
        startup::Sessao().SangriaCaixa();
        QCOMPARE(t_->pedidos("/finance/cashier/checkout/" + std::to_string(caixa.id) + "/sangria").size(),
                 std::size_t{1});
        QVERIFY(test::caixaRegistrado(t_->backoffice.server(), caixa.id)->movimentos.empty());
        // No slip: it would ask "Reemprimir Sangria?".
        QCOMPARE(t_->textos().size(), std::size_t{1});
    }

    // A withdrawal of a register the back office does not know yet is not posted.
    void saidaSemIdDoServidor() {
        test::onNextModal<Tf_saidaCaixa>([&](Tf_saidaCaixa& j) {
            test::Fechar fechar{j};
            QVERIFY(test::ativa(j));
            j.ed_valor->setFocus();
            digitar("5,00");
            tecla(Qt::Key_F6);
            QCOMPARE(t_->textos().back(),
                     std::string("Caixa Não sincronizado com servidor tente mais tarde..."));
            tecla(Qt::Key_Escape);
        });
        Tf_saidaCaixa::Executar("sangria", "0", "Sangria de Caixa");
        QVERIFY(t_->pedidos("/finance/cashier").empty());
    }

    // The voucher sold: no value, a code of 9 characters, then a standalone voucher; a voucher's
    // new value keeps its code. The history by keys: a card's balance, a new code at the next key,
    // Backspace and Esc editing it.
    void valesPresente() {
        test::onNextModal<TfrmValePresente>([&](TfrmValePresente& j) {
            test::Fechar fechar{j};
            QVERIFY(test::ativa(j));
            QTRY_COMPARE_WITH_TIMEOUT(foco(), j.edtValor, limite());
            digitar("0,00");
            tecla(Qt::Key_F6);
            QCOMPARE(t_->textos().back(), std::string("Valor Presente não informado"));
            QTRY_COMPARE_WITH_TIMEOUT(foco(), j.edtValor, limite());
            digitar("50,00");
            j.edtCodigoBarra->setFocus();
            digitar("123456789");
            tecla(Qt::Key_F6);
            QCOMPARE(t_->textos().back(), std::string("Codigo Vale Credito Invalido"));
            j.edtCodigoBarra->clear();
            tecla(Qt::Key_F6);
        });
        auto vale = TfrmValePresente::Executar({{}, {}, false});
        QVERIFY(vale);
        QCOMPARE(vale->valor, std::string("50,00"));
        QCOMPARE(vale->codigo, std::string(""));

        test::onNextModal<TfrmValePresente>([&](TfrmValePresente& j) {
            test::Fechar fechar{j};
            QVERIFY(test::ativa(j));
            QCOMPARE(j.edtCodigoBarra->isEnabled(), false);
            QCOMPARE(j.edtValor->text(), QString("20,00"));
            tecla(Qt::Key_Escape);
        });
        QVERIFY(!TfrmValePresente::Executar({"20,00", "7000000000042", true}));

        test::onNextModal<TfrmValePresenteConsulta>([&](TfrmValePresenteConsulta& j) {
            test::Fechar fechar{j};
            QVERIFY(test::ativa(j));
            QTest::keyClicks(&j, "70000-00.000042");
            QCOMPARE(j.lblCodigo->text(), QString("7000000000042"));
            tecla(Qt::Key_Return);
            QTRY_VERIFY_WITH_TIMEOUT(j.DBGrid1->isVisible(), limite());
            QCOMPARE(j.lblCodigo->text(),
                     QString::fromStdString("Saldo Disponivel: " + startup::Sessao().DinheiroNaTela(100)));
            QCOMPARE(j.movimentos.recordCount(), 2);
            QTest::keyClicks(&j, "12");
            QVERIFY(!j.DBGrid1->isVisible());
            QCOMPARE(j.lblCodigo->text(), QString("12"));
            QTest::keyClick(&j, Qt::Key_Backspace);
            QCOMPARE(j.lblCodigo->text(), QString("1"));
            QTest::keyClick(&j, Qt::Key_Escape);
            QCOMPARE(j.lblCodigo->text(), QString(""));
            QVERIFY(j.isVisible());
            j.close();
        });
        TfrmValePresenteConsulta::Executar();
    }

    // Two instalments of customer 2 taken, the first with its interest and fine waived under the
    // supervisor's approval; the payment window takes cash; the settlement goes, its receipt
    // prints, the window closes without a question and the paid instalments leave the customer's
    // open ones.
    void crediarioComDispensa() {
        Caixa caixa(*t_, Caixa::ComImpressora{});
        std::vector<std::string> liberacoes;
        startup::seams::approvalWindow.fill([&](startup::tLiberacao& l) {
            liberacoes.push_back(l.TextoDetalhes());
            l.Autorizado = true;
        });
        struct Limpar {
            ~Limpar() { startup::seams::approvalWindow.clear(); }
        } limpar;

        test::onNextModal<Tf_crediario>([&](Tf_crediario& j) {
            test::Fechar fechar{j};
            QVERIFY(test::ativa(j));
            QCOMPARE(j.windowTitle(), QString("Tobrik Sistemas :: Crediario"));
            j.framePessoaGet1->EditID->setFocus();
            digitar("2");
            tecla(Qt::Key_Return);
            QTRY_COMPARE_WITH_TIMEOUT(j.Crediario.qPendencias.recordCount(), 3, limite());
            QTRY_COMPARE_WITH_TIMEOUT(foco(), j.DBGrid1, limite());
            QCOMPARE(j.ed_pagar->text(), QString::fromStdString(startup::Sessao().DinheiroNaTela(92.49)));

            test::onNextModal<Tf_crediarioBaixa>([&](Tf_crediarioBaixa& b) {
                QVERIFY(test::ativa(b));
                b.DBCheckBox1->click();
                QCOMPARE(b.edTotalPagar->text(), QString("30,52"));
                b.ed_pago->setFocus();
                b.ed_pago->selectAll();
                digitar("30,52");
                tecla(Qt::Key_Return);
            });
            tecla(Qt::Key_Return);
            // The first instalment is taken and the list shown again before the next is picked.
            QTRY_COMPARE_WITH_TIMEOUT(
                j.ed_pago->text(), QString::fromStdString(startup::Sessao().DinheiroNaTela(30.52)), limite());
            QTRY_COMPARE_WITH_TIMEOUT(foco(), j.DBGrid1, limite());
            // Down to the second instalment. A list left without a current row takes the first
            // with the first Down, as an operator would see, and the second with the next.
            for (int vezes = 0; vezes < 2 && j.DBGrid1->currentIndex().row() != 1; ++vezes)
                tecla(Qt::Key_Down);
            QCOMPARE(j.DBGrid1->currentIndex().row(), 1);
            test::onNextModal<Tf_crediarioBaixa>([&](Tf_crediarioBaixa& b) {
                QVERIFY(test::ativa(b));
                QTRY_COMPARE_WITH_TIMEOUT(foco(), static_cast<QWidget*>(b.ed_pago), limite());
                b.ed_pago->selectAll();
                digitar("30,52");
                tecla(Qt::Key_Return);
            });
            tecla(Qt::Key_Return);
            QTRY_COMPARE_WITH_TIMEOUT(
                j.ed_pago->text(), QString::fromStdString(startup::Sessao().DinheiroNaTela(61.04)), limite());

            test::onNextModal<Tf_liquidacao>([&](Tf_liquidacao& l) {
                QVERIFY(test::ativa(l));
                QCOMPARE(l.windowTitle(), QString("Tobrik Sistemas : Vendas Pendentes de Pagamentos"));
                QTRY_VERIFY_WITH_TIMEOUT(l.framePagamento1->ListBox1->hasFocus(), limite());
                tecla(Qt::Key_Return);
                QTRY_COMPARE_WITH_TIMEOUT(foco(), l.framePagamento1->ed_valorDinheiro, limite());
                l.framePagamento1->ed_valorDinheiro->selectAll();
                digitar("70,00");
                tecla(Qt::Key_Return);
                tecla(Qt::Key_F6);
            });
            t_->dialogs->answer(false);  // "Reemprimir Recibo?"
            tecla(Qt::Key_F6);
        });
        Tf_crediario::Executar();
        QCOMPARE(liberacoes.size(), std::size_t{1});
        QVERIFY(liberacoes[0].find("Tipo: Dispensa de Juros e Multa") != std::string::npos);
        const auto baixas = test::baixasCrediario(t_->backoffice.server());
        QCOMPARE(baixas.size(), std::size_t{1});
        platform::json::Object corpo = baixas[0];
        QCOMPARE(corpo["itens"].asArray().size(), std::size_t{2});
        QCOMPARE(corpo["caixa_id"].asInteger(), caixa.id);
        // 61,04 due, 70,00 given: a change line of -8,96.
        platform::json::Array linhas = corpo["liquidacoes"].asArray();
        QCOMPARE(linhas.size(), std::size_t{2});
        QCOMPARE(linhas[1].asObject()["tipo_liquidacao"].asString(), std::string("troco"));
        QCOMPARE(linhas[1].asObject()["valor"].asNumber(), -8.96);
        QVERIFY(caixa.impressora->received().find("61,04") != std::string::npos);
        const std::vector<std::string> textos = t_->textos();
        QVERIFY(std::find(textos.begin(), textos.end(), "Fechar esta Janela") == textos.end());
    }

    // By the keyboard alone: the window opens on the customer's id, Enter loads the instalments
    // and goes to the grid; in the instalment the amount typed survives switching the waiver on
    // (Tab, Space) and Esc keeps it in the row.
    void crediarioPeloTeclado() {
        test::onNextModal<Tf_crediario>([&](Tf_crediario& j) {
            test::Fechar fechar{j};
            QVERIFY(test::ativa(j));
            QTRY_COMPARE_WITH_TIMEOUT(foco(), j.framePessoaGet1->EditID, limite());
            digitar("2");
            tecla(Qt::Key_Return);
            QTRY_COMPARE_WITH_TIMEOUT(j.Crediario.qPendencias.recordCount(), 3, limite());
            QTRY_COMPARE_WITH_TIMEOUT(foco(), static_cast<QWidget*>(j.DBGrid1), limite());
            QCOMPARE(j.framePessoaGet1->edt_name->text().isEmpty(), false);

            test::onNextModal<Tf_crediarioBaixa>([&](Tf_crediarioBaixa& b) {
                test::Fechar fecharBaixa{b};
                QVERIFY(test::ativa(b));
                QTRY_COMPARE_WITH_TIMEOUT(foco(), b.ed_pago, limite());
                QCOMPARE(b.edTotalPagar->text(), QString("31,44"));
                b.ed_pago->selectAll();
                digitar("30,52");
                tecla(Qt::Key_Tab);
                QCOMPARE(foco(), static_cast<QWidget*>(b.DBCheckBox1));
                tecla(Qt::Key_Space);
                QVERIFY(b.DBCheckBox1->isChecked());
                QCOMPARE(b.edTotalPagar->text(), QString("30,52"));
                QCOMPARE(b.ed_pago->text(), QString("30,52"));
                tecla(Qt::Key_Escape);
            });
            tecla(Qt::Key_Return);
            QTRY_COMPARE_WITH_TIMEOUT(foco(), static_cast<QWidget*>(j.DBGrid1), limite());
            const platform::table::Table& p = j.Crediario.qPendencias;
            QCOMPARE(p.cell(0, p.fieldIndex("valor_pago")).asCurrency(),
                     pdv::platform::format::paraFixo(30.52));
            QCOMPARE(j.ed_pago->text(), QString::fromStdString(startup::Sessao().DinheiroNaTela(30.52)));
            t_->dialogs->answer(true);  // "Fechar esta Janela"
            tecla(Qt::Key_Escape);
        });
        Tf_crediario::Executar();
    }

    // "Imp. Venda" prints the instalment's sale as "Venda", with no model to choose; after
    // "Concluir" (the payment window left by Esc) the first instalment is the current one again.
    void crediarioImprimeAVendaEVoltaAPrimeira() {
        Caixa caixa(*t_, Caixa::ComImpressora{});
        test::onNextModal<Tf_crediario>([&](Tf_crediario& j) {
            test::Fechar fechar{j};
            QVERIFY(test::ativa(j));
            j.framePessoaGet1->EditID->setFocus();
            digitar("2");
            tecla(Qt::Key_Return);
            QTRY_COMPARE_WITH_TIMEOUT(j.Crediario.qPendencias.recordCount(), 3, limite());
            QTRY_COMPARE_WITH_TIMEOUT(foco(), static_cast<QWidget*>(j.DBGrid1), limite());

            // Tab goes from the grid to the buttons, Enter presses the focused one, and Tab comes
            // round to the grid again.
            tecla(Qt::Key_Tab);
            QCOMPARE(foco(), static_cast<QWidget*>(j.btImpVenda));
            t_->dialogs->answer(false);  // "Reemprimir Venda?"
            const std::size_t impressoAntes = caixa.impressora->received().size();
            tecla(Qt::Key_Return);
            QCOMPARE(QString::fromStdString(t_->textos().back()), QString("Reemprimir Venda?"));
            QVERIFY(caixa.impressora->received(2).find("1587", impressoAntes) != std::string::npos);
            tecla(Qt::Key_Tab);
            QCOMPARE(foco(), static_cast<QWidget*>(j.btPendencia));
            tecla(Qt::Key_Tab);
            QCOMPARE(foco(), static_cast<QWidget*>(j.btConcluir));
            tecla(Qt::Key_Tab);
            QCOMPARE(foco(), static_cast<QWidget*>(j.DBGrid1));

            tecla(Qt::Key_Down);
            tecla(Qt::Key_Down);
            QCOMPARE(j.DBGrid1->currentIndex().row(), 2);
            test::onNextModal<Tf_crediarioBaixa>([&](Tf_crediarioBaixa& b) {
                QVERIFY(test::ativa(b));
                b.ed_pago->selectAll();
                digitar("30,53");
                tecla(Qt::Key_Return);
            });
            tecla(Qt::Key_Return);
            QTRY_COMPARE_WITH_TIMEOUT(foco(), static_cast<QWidget*>(j.DBGrid1), limite());
            j.DBGrid1->setCurrentIndex(j.DBGrid1->model()->index(2, 0));
            test::onNextModal<Tf_liquidacao>([&](Tf_liquidacao& l) {
                QVERIFY(test::ativa(l));
                tecla(Qt::Key_Escape);
            });
            tecla(Qt::Key_F6);
            QTRY_VERIFY_WITH_TIMEOUT(test::ativa(j), limite());
            QCOMPARE(j.DBGrid1->currentIndex().row(), 0);
            t_->dialogs->answer(true);  // "Fechar esta Janela"
            tecla(Qt::Key_Escape);
        });
        Tf_crediario::Executar();
    }

    // The instalments sort by a column's title; "Concluir" with no register open is refused before
    // the payment window; leaving asks first.
    void crediarioSemCaixa() {
        test::onNextModal<Tf_crediario>([&](Tf_crediario& j) {
            test::Fechar fechar{j};
            QVERIFY(test::ativa(j));
            j.framePessoaGet1->EditID->setFocus();
            digitar("2");
            tecla(Qt::Key_Return);
            QTRY_COMPARE_WITH_TIMEOUT(j.Crediario.qPendencias.recordCount(), 3, limite());
            // "T. Pagar" sorts: 30,52 first, then 31,44 first.
            const auto primeiro = [&j] {
                return j.Crediario.qPendencias.cell(0, j.Crediario.qPendencias.fieldIndex("financeiro_id"))
                    .asInteger();
            };
            const int pagar = 4;
            QTest::mouseClick(j.DBGrid1->horizontalHeader()->viewport(), Qt::LeftButton, {},
                              QPoint(j.DBGrid1->horizontalHeader()->sectionViewportPosition(pagar) + 5, 5));
            QCOMPARE(primeiro(), int64_t{8102});
            QTest::mouseClick(j.DBGrid1->horizontalHeader()->viewport(), Qt::LeftButton, {},
                              QPoint(j.DBGrid1->horizontalHeader()->sectionViewportPosition(pagar) + 5, 5));
            QCOMPARE(primeiro(), int64_t{8101});
            QVERIFY(test::ativa(j));
            j.DBGrid1->setFocus();
            tecla(Qt::Key_F6);
            QCOMPARE(t_->textos().back(), std::string("Não possui caixa Aberto !!!!"));
            t_->dialogs->answer(false);
            tecla(Qt::Key_Escape);
            QCOMPARE(t_->textos().back(), std::string("Fechar esta Janela"));
            QVERIFY(j.isVisible());
            t_->dialogs->answer(true);
            tecla(Qt::Key_Escape);
        });
        Tf_crediario::Executar();
        QVERIFY(t_->pedidos("/finance/bill/credit/pay").empty());
    }
};

// The program's application object: Enter moves between fields as it does for the operator.
int main(int argc, char** argv) {
    platform::ui::Application app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    CaixaJanelaTest t;
    return QTest::qExec(&t, argc, argv);
}
#include "caixa_janela_test.moc"
