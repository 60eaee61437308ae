// A register's day end to end on a checkout of the sample shop, by keyboard, against the sample
// back office, with the receipt printer on 127.0.0.1: the register opened and brought to the back
// office by the upload and the data refresh; a cash sale; a withdrawal and a deposit with their
// slips; a sale pending payment settled from the sale window; a gift voucher sold in the sale window, spent
// in a later sale and refused once spent; two store-credit instalments of a customer collected, the first
// with its interest and fine waived under the supervisor's approval; the register closed against the amounts
// the back office expected. Then a second day's register closed with the back office stopped, whose closing
// reaches the back office once when it returns.
#include <QApplication>
#include <QtTest>

#include <memory>
#include <string>
#include <vector>

#include "accounts/ui/f_crediario.h"
#include "accounts/ui/f_fechamentoCaixa.h"
#include "accounts/ui/f_liquidacao.h"
#include "accounts/ui/f_saidaCaixa.h"
#include "accounts/ui/frmValePresente.h"
#include "platform/escpos/endpoints.h"
#include "platform/json/json.h"
#include "sale/draft/model_pessoa.h"
#include "sale/draft/venda_acoes.h"
#include "sale/draft/venda_cliente.h"
#include "sale/ui/f_fechamento.h"
#include "sale/ui/f_pendente.h"
#include "sale/ui/form_venda.h"
#include "sale/ui/frame_pagamento.h"
#include "startup/approval/controller_liberacao.h"
#include "startup/sync/data_download.h"
#include "startup/sync/sendJsonApi.h"
#include "startup/sync/sync_thread.h"
#include "support/backoffice/caixa_routes.h"
#include "support/backoffice/prevenda_routes.h"
#include "support/backoffice/upload_routes.h"
#include "terminal_clientes.h"

using namespace pdv;
using accounts::Tf_crediario;
using accounts::Tf_crediarioBaixa;
using accounts::Tf_fechamentoCaixa;
using accounts::Tf_liquidacao;
using accounts::Tf_saidaCaixa;
using accounts::TfrmValePresente;
using sale::Tf_fechamento;
using sale::Tform_venda;
using test::digitar;
using test::foco;
using test::tecla;
namespace json = platform::json;

namespace {

// The upload queue sent, then a data refresh: what the upload thread and the data thread do.
void sincronizar() {
    const std::string token = startup::Sessao().TokenRemoto();
    startup::setPauseScale(0);
    {
        startup::TSendJsonApi envio(token, {});
        envio.EnviarFila();
        QVERIFY2(!envio.Falhou(), envio.Mensagem().c_str());
    }
    startup::setPauseScale(1);
    startup::DataDownloadPass passe(token, {}, [](std::chrono::milliseconds) {});
    passe.setStructurePause(std::chrono::milliseconds(0));
    QVERIFY(passe.BaixarAtualizacao());
}

std::string dinheiro(double v) {
    return startup::Sessao().DinheiroNaTela(v);
}

// The register entries the back office took, as it received them.
std::vector<json::Object> caixasRecebidos(test::SampleBackOffice& b) {
    std::vector<json::Object> out;
    for (const test::UploadedEntry& e : test::uploadStore(b.server()).entries())
        if (e.kind == "caixa") out.push_back(json::parseObject(e.body).obj("caixa"));
    return out;
}

// The code of the standalone gift voucher an uploaded sale sold: the gtin of its item.
std::string codigoDoValeVendido(test::SampleBackOffice& b) {
    for (const test::UploadedEntry& e : test::uploadStore(b.server()).entries()) {
        if (e.kind != "venda") continue;
        json::Object venda = json::parseObject(e.body).obj("venda");
        for (json::Value& item : venda["itens"].asArray())
            if (item.asObject()["tipo_vale_presente"].asString() == "A")
                return item.asObject()["gtin"].asString();
    }
    return {};
}

}  // namespace

class CaixaPontaAPontaTest : public QObject {
    Q_OBJECT

  private slots:
    void cleanup() {
        startup::setPauseScale(1);
        startup::seams::approvalWindow.clear();
        startup::seams::cashClosingWindow.clear();
        startup::seams::cashInOutWindow.clear();
        sale::seams::storeCreditWindow.clear();
        sale::seams::giftVoucherWindow.clear();
        sale::seams::liquidationWindow.clear();
    }

    void umDiaDeCaixa() {
        test::TerminalClientes t;
        test::TcpPrinter impressora;
        startup::TSessao& s = startup::Sessao();
        test::imprimirNaPorta(impressora.portName());
        test::execute(startup::banco(), "update parametros_venda set gerar_nfce_cartao = 'false'");
        s.LimparCache();
        startup::seams::cashClosingWindow.fill(&Tf_fechamentoCaixa::Executar);
        startup::seams::cashInOutWindow.fill(&Tf_saidaCaixa::Executar);
        sale::seams::storeCreditWindow.fill(&Tf_crediario::Executar);
        sale::seams::giftVoucherWindow.fill(&TfrmValePresente::Executar);
        std::vector<int> liberacoes;
        startup::seams::approvalWindow.fill([&](startup::tLiberacao& l) {
            liberacoes.push_back(l.Tipo);
            l.Autorizado = true;
        });

        // ---- The register, opened with 100,00, reaches the back office and comes back with its id.
        test::abrirCaixa(t.dialogs);
        QCOMPARE(s.CaixaAberto(true), int64_t{0});
        sincronizar();
        const int64_t caixa = s.CaixaAberto(true);
        QVERIFY(caixa > 0);

        // ---- A cash sale of 27,90 paid with 30,00.
        {
            auto j = std::make_unique<Tform_venda>();
            j->show();
            j->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(j.get()));
            j->ac_novaAba->trigger();
            QTest::keyClicks(j.get(), "7896000000019");
            QTest::keyClick(j.get(), Qt::Key_Return);
            QCOMPARE(j->qryItens->rowCount(), 1);
            bool concluiu = false;
            test::onNextModal<Tf_fechamento>([&](Tf_fechamento& w) {
                w.activateWindow();
                QVERIFY(QTest::qWaitForWindowActive(&w));
                tecla(Qt::Key_F6);
                sale::TframePagamento& f = *w.FramePagamento;
                QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.ListBox1));
                tecla(Qt::Key_Return);
                digitar("30");
                tecla(Qt::Key_Return);
                tecla(Qt::Key_F6);
                t.dialogs->answer(false);  // "Reemprimir venda?"
                tecla(Qt::Key_F6);
                concluiu = w.Finalizada;
                if (w.isVisible()) w.reject();
            });
            QTest::keyClick(j.get(), Qt::Key_F6);
            QVERIFY(concluiu);

            // A standalone gift voucher of 50,00 sold (Ctrl+Alt+V) in a new sale, paid in cash.
            j->ac_novaAba->trigger();
            test::onNextModal<TfrmValePresente>([&](TfrmValePresente& v) {
                test::Fechar fechar{v};
                QVERIFY(test::ativa(v));
                QTRY_COMPARE(foco(), static_cast<QWidget*>(v.edtValor));
                digitar("50,00");
                tecla(Qt::Key_F6);
            });
            QVERIFY(test::ativa(*j));
            QTest::keyClick(j.get(), Qt::Key_V, Qt::ControlModifier | Qt::AltModifier);
            QTRY_COMPARE(j->qryItens->rowCount(), 1);
            // A gift voucher is sold to a customer: customer 2, by F1.
            sale::seams::customerSearch.fill([](bool) {
                return std::optional(sale::PessoaEscolhida{2, ""});
            });
            QVERIFY(test::ativa(*j));
            QTest::keyClick(j.get(), Qt::Key_F1);
            QCOMPARE(j->ed_cliente->text().mid(7), QString("Francisca Silva Costa"));
            concluiu = false;
            std::string etapas;
            test::onNextModal<Tf_fechamento>([&](Tf_fechamento& w) {
                w.activateWindow();
                QVERIFY(QTest::qWaitForWindowActive(&w));
                tecla(Qt::Key_F6);
                sale::TframePagamento& f = *w.FramePagamento;
                QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.ListBox1));
                tecla(Qt::Key_Return);
                digitar("50");
                tecla(Qt::Key_Return);
                etapas += w.lEtapa->text().toStdString() + " " + f.pnlDisplay->text().toStdString() + ";";
                tecla(Qt::Key_F6);
                etapas += w.lEtapa->text().toStdString() + ";";
                t.dialogs->answer(false);  // "Reemprimir venda?"
                tecla(Qt::Key_F6);
                concluiu = w.Finalizada;
                if (w.isVisible()) w.reject();
            });
            QVERIFY(test::ativa(*j));
            QTest::keyClick(j.get(), Qt::Key_F6);
            {
                std::string ditos;
                for (const std::string& d : t.textos())
                    ditos += d + " | ";
                ditos += etapas;
                QVERIFY2(concluiu, ditos.c_str());
            }
            j.reset();
        }
        QTRY_VERIFY(impressora.received(0).find("\x1b@") != std::string::npos);

        // ---- A withdrawal of 30,00 and a deposit of 10,50, each with its slip.
        t.dialogs->clear();
        t.dialogs->answer(false);
        test::onNextModal<Tf_saidaCaixa>([&](Tf_saidaCaixa& j) {
            test::Fechar fechar{j};
            QVERIFY(test::ativa(j));
            j.ed_valor->setFocus();
            digitar("30,00");
            tecla(Qt::Key_F6);
        });
        s.SangriaCaixa();
        QTRY_VERIFY(impressora.received(0).find("S A N G R I A") != std::string::npos);
        t.dialogs->answer(false);
        test::onNextModal<Tf_saidaCaixa>([&](Tf_saidaCaixa& j) {
            test::Fechar fechar{j};
            QVERIFY(test::ativa(j));
            j.ed_valor->setFocus();
            digitar("10,50");
            tecla(Qt::Key_F6);
        });
        s.SuprimentoCaixa();
        QTRY_VERIFY(impressora.received(0).find("S U P R I M E N T O") != std::string::npos);

        // ---- Two instalments of customer 2: 31,44 with 0,92 of interest and fine waived, and
        // 30,52; paid 70,00 in cash.
        test::onNextModal<Tf_crediario>([&](Tf_crediario& j) {
            test::Fechar fechar{j};
            QVERIFY(test::ativa(j));
            j.framePessoaGet1->EditID->setFocus();
            digitar("2");
            tecla(Qt::Key_Return);
            QTRY_COMPARE(foco(), static_cast<QWidget*>(j.DBGrid1));
            test::onNextModal<Tf_crediarioBaixa>([&](Tf_crediarioBaixa& b) {
                QVERIFY(test::ativa(b));
                b.DBCheckBox1->click();
                b.ed_pago->setFocus();
                b.ed_pago->selectAll();
                digitar("30,52");
                tecla(Qt::Key_Return);
            });
            tecla(Qt::Key_Return);
            QTRY_COMPARE(foco(), static_cast<QWidget*>(j.DBGrid1));
            tecla(Qt::Key_Down);
            test::onNextModal<Tf_crediarioBaixa>([&](Tf_crediarioBaixa& b) {
                QVERIFY(test::ativa(b));
                b.ed_pago->selectAll();
                digitar("30,52");
                tecla(Qt::Key_Return);
            });
            tecla(Qt::Key_Return);
            test::onNextModal<Tf_liquidacao>([&](Tf_liquidacao& l) {
                QVERIFY(test::ativa(l));
                QTRY_VERIFY(l.framePagamento1->ListBox1->hasFocus());
                tecla(Qt::Key_Return);
                l.framePagamento1->ed_valorDinheiro->selectAll();
                digitar("70,00");
                tecla(Qt::Key_Return);
                tecla(Qt::Key_F6);
            });
            t.dialogs->answer(false);  // "Reemprimir Recibo?"
            tecla(Qt::Key_F6);
        });
        sale::seams::storeCreditWindow.get()();
        QVERIFY(std::find(liberacoes.begin(), liberacoes.end(),
                          int{startup::tLiberacao::DispensaJurosMulta}) != liberacoes.end());
        QCOMPARE(test::baixasCrediario(t.backoffice.server()).size(), std::size_t{1});
        QTRY_VERIFY(impressora.received(0).find("61,04") != std::string::npos);

        // ---- A sale left pending payment (2101, 30,13) settled from the sale window's list
        // (Ctrl+P): ticked with Space, "Baixar", paid 30,13 in cash in the liquidation window.
        sale::seams::liquidationWindow.fill(&Tf_liquidacao::Executar);
        {
            auto j = std::make_unique<Tform_venda>();
            j->show();
            QVERIFY(test::ativa(*j));
            bool liquidou = false;
            // The window fetches its list behind a wait of its own: it is acted on once the list is
            // in, never from inside that wait.
            const auto listaAberta = [] {
                auto* p = qobject_cast<sale::Tf_pendente*>(QApplication::activeModalWidget());
                return p && p->DBGrid1->rowCount() > 0 ? p : nullptr;
            };
            test::whenReady([&] { return listaAberta() != nullptr; },
                            [&] {
                                sale::Tf_pendente& p = *listaAberta();
                                test::Fechar fechar{p};
                                QVERIFY(test::ativa(p));
                                QCOMPARE(p.DBGrid1->rowCount(), 3);
                                QCOMPARE(p.DBGrid1->item(0, 0) != nullptr, true);
                                p.DBGrid1->setFocus();
                                p.DBGrid1->setCurrentCell(0, 0);
                                tecla(Qt::Key_Space);
                                QCOMPARE(p.SomarSelecionados(), pdv::platform::format::paraFixo(30.13));
                                while (foco() != p.Button1 && foco() != nullptr)
                                    tecla(Qt::Key_Tab);
                                test::onNextModal<Tf_liquidacao>([&](Tf_liquidacao& l) {
                                    QVERIFY(test::ativa(l));
                                    QTRY_VERIFY(l.framePagamento1->ListBox1->hasFocus());
                                    tecla(Qt::Key_Return);
                                    l.framePagamento1->ed_valorDinheiro->selectAll();
                                    digitar("30,13");
                                    tecla(Qt::Key_Return);
                                    tecla(Qt::Key_F6);
                                });
                                tecla(Qt::Key_Space);
                                QTRY_COMPARE(p.DBGrid1->rowCount(), 2);
                                liquidou = true;
                            },
                            "the list of sales pending payment");
            QTest::keyClick(j.get(), Qt::Key_P, Qt::ControlModifier);
            QVERIFY2(liquidou,
                     [&] {
                         std::string ditos;
                         for (const std::string& d : t.textos())
                             ditos += d + " | ";
                         return ditos;
                     }()
                         .c_str());
        }
        {
            const auto liquidadas = test::prevendaState(t.backoffice).settlements();
            QCOMPARE(liquidadas.size(), std::size_t{1});
            json::Object corpo = liquidadas.back();
            QCOMPARE(corpo.arr("vendas").toJson(), std::string("[72001]"));
            QCOMPARE(corpo["caixa_id"].asInteger(), caixa);
            QCOMPARE(corpo.arr("liquidacoes").size(), std::size_t{1});
            QCOMPARE(corpo.arr("liquidacoes")[0].asObject()["tipo_liquidacao"].asString(),
                     std::string("efetivo"));
            QCOMPARE(corpo.arr("liquidacoes")[0].asObject()["valor"].asNumber(), 30.13);
        }

        // ---- The gift voucher sold reaches the back office and is spent in a new sale of 55,80:
        // 50,00 on the voucher, 5,80 in cash. A sale of 27,90 then offers it again: the back
        // office answers it without balance and the sale is paid 30,00 in cash.
        sincronizar();
        const std::string vale = codigoDoValeVendido(t.backoffice);
        QVERIFY(!vale.empty());
        {
            auto j = std::make_unique<Tform_venda>();
            j->show();
            QVERIFY(test::ativa(*j));
            auto venderComVale = [&](int unidades, const char* dinheiroPago, bool saldo,
                                     const std::string& esperado) {
                j->ac_novaAba->trigger();
                for (int i = 0; i < unidades; ++i) {
                    QTest::keyClicks(j.get(), "7896000000019");
                    QTest::keyClick(j.get(), Qt::Key_Return);
                }
                bool concluiu = false;
                std::string registrado;
                test::onNextModal<Tf_fechamento>([&](Tf_fechamento& w) {
                    w.activateWindow();
                    QVERIFY(QTest::qWaitForWindowActive(&w));
                    tecla(Qt::Key_F6);
                    sale::TframePagamento& f = *w.FramePagamento;
                    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.ListBox1));
                    for (int i = 0; i < 7; ++i)  // down to "Vale Presente"
                        tecla(Qt::Key_Down);
                    tecla(Qt::Key_Return);
                    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.edtValePresente));
                    t.dialogs->clear();
                    if (saldo) t.dialogs->answer(true);  // "Registrar Vale"
                    digitar(QString::fromStdString(vale));
                    tecla(Qt::Key_Return);
                    for (const std::string& d : t.textos())
                        registrado += d + "|";
                    for (int i = 0; i < f.gridValores->rowCount(); ++i)
                        registrado += "[" + f.gridValores->item(i, 0)->text().toStdString() + "]";
                    f.ListBox1->setFocus();
                    f.ListBox1->setCurrentRow(0);
                    tecla(Qt::Key_Return);
                    digitar(dinheiroPago);
                    tecla(Qt::Key_Return);
                    tecla(Qt::Key_F6);
                    t.dialogs->answer(false);  // "Reemprimir venda?"
                    tecla(Qt::Key_F6);
                    concluiu = w.Finalizada;
                    if (w.isVisible()) w.reject();
                });
                QVERIFY(test::ativa(*j));
                QTest::keyClick(j.get(), Qt::Key_F6);
                QVERIFY2(concluiu, registrado.c_str());
                QCOMPARE(registrado, esperado);
            };
            venderComVale(2, "5,80", true,
                          "Registrar Vale\rValor:" + dinheiro(50) + "|[Vale Presente " + vale + "]");
            sincronizar();
            // Without balance it is refused before the operator is asked to register it.
            venderComVale(1, "30,00", false, "Vale presente sem saldo !!!|");
        }

        // ---- The sales reach the back office; the closing: cash counted 282,27 against
        // 100,00 + 27,90 + 50,00 - 30,00 + 10,50 + 61,04 + 30,13 + 5,80 + 27,90 = 283,27 expected.
        sincronizar();
        t.dialogs->clear();
        test::onNextModal<Tf_fechamentoCaixa>([&](Tf_fechamentoCaixa& j) {
            test::Fechar fechar{j};
            QVERIFY(test::ativa(j));
            QTRY_COMPARE(foco(), static_cast<QWidget*>(j.ed_efetivo));
            digitar("282,27");
            tecla(Qt::Key_F6);
            QTRY_COMPARE(j.PageControl1->currentWidget(), j.TabSheet2);
            QCOMPARE(j.lEsperadoDinheiro->text(), QString::fromStdString(dinheiro(283.27)));
            QCOMPARE(j.lStatusDinheiro->text(), QString::fromStdString("Falta " + dinheiro(-1)));
            QCOMPARE(j.lStatusCredito->text(), QString("OK "));
            tecla(Qt::Key_Escape);
        });
        s.FecharCaixa();
        QCOMPARE(s.CaixaAberto(false), int64_t{-1});
        QCOMPARE(test::caixaRegistrado(t.backoffice.server(), caixa)->fechamentos, 1);

        // ---- The next day: a register opened and synchronised, closed with the back office
        // stopped; the closing reaches it once when it returns.
        t.sql("delete from financeiro_caixa");
        test::abrirCaixa(t.dialogs);
        sincronizar();
        const int64_t segundo = s.CaixaAberto(true);
        QVERIFY(segundo > caixa);
        const int porta = t.backoffice.port();
        t.backoffice.stop();
        test::onNextModal<Tf_fechamentoCaixa>([&](Tf_fechamentoCaixa& j) {
            test::Fechar fechar{j};
            QVERIFY(test::ativa(j));
            digitar("100,00");
            tecla(Qt::Key_F6);
        });
        s.FecharCaixa();
        QCOMPARE(t.textos().back(), std::string("Caixa Fechado OFF Line Sem Conexão com servidor"));
        QCOMPARE(s.CaixaAberto(false), int64_t{-1});
        // Back where the terminal knows it.
        t.backoffice.start(porta);
        startup::setPauseScale(0);
        for (int vez = 0; vez < 2; ++vez) {
            startup::TSendJsonApi envio(s.TokenRemoto(), {});
            envio.EnviarFila();
            QVERIFY2(!envio.Falhou(), envio.Mensagem().c_str());
        }
        QCOMPARE(t.valor("select count(*) from sincronizacao"), std::string("0"));
        std::vector<json::Object> fechamentos;
        for (json::Object& c : caixasRecebidos(t.backoffice))
            if (c["id"].asInteger() == segundo && c["status"].asString() == "F") fechamentos.push_back(c);
        QCOMPARE(fechamentos.size(), std::size_t{1});
        json::Object fechado = fechamentos[0];
        QCOMPARE(fechado["id"].asInteger(), segundo);
        QCOMPARE(fechado["status"].asString(), std::string("F"));
        QCOMPARE(fechado["saldo_fechamento"].asNumber(), 100.0);
        bool registrado = false;
        for (const test::StoredRegister& r : t.backoffice.state().registers()) {
            if (r.id != segundo) continue;
            registrado = true;
            QCOMPARE(json::Object(r.row)["status"].asString(), std::string("F"));
        }
        QVERIFY(registrado);
    }
};

QTEST_MAIN(CaixaPontaAPontaTest)
#include "caixa_ponta_a_ponta_test.moc"
