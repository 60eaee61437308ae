// The pre-sale windows and the sales pending payment, driven by the keyboard on a terminal of the
// sample shop against the sample back office: a pre-sale concluded with a discount and queued, the
// notes kept on leaving, a pre-sale of another terminal imported at the checkout, pending sales
// ticked and settled with mixed payments through a stand-in liquidation window.
#include <QHeaderView>
#include <QMenu>
#include <QtTest>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>

#include "accounts/ui/terminal_clientes.h"
#include "platform/json/json.h"
#include "platform/ui/qt_dialogs.h"
#include "sale/closing/pagamento.h"
#include "sale/prevenda/fecha_prevenda.h"
#include "sale/ui/f_pendente.h"
#include "sale/ui/form_venda.h"
#include "sale/ui/frmFechaPreVenda.h"
#include "sale/ui/frmImportarPreVenda.h"
#include "startup/approval/controller_liberacao.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "startup/sync/sendJsonApi.h"
#include "startup/terminal_da_sessao.h"
#include "support/backoffice/client_conf.h"
#include "support/backoffice/prevenda_routes.h"
#include "support/modal.h"
#include "support/relogio.h"
#include "terminal_venda.h"

namespace pdv::sale {

namespace json = platform::json;
namespace loja = test::loja;

class PreVendaJanelaTest : public QObject, test::JanelasNaLoja {
    Q_OBJECT

  private slots:
    void initTestCase() { abrirLoja(); }
    void cleanupTestCase() { fecharLoja(); }

    void init() {
        abrirTerminal();
        token_ = terminal_->token;
        startup::Sessao().Config.set("porta", (home_->dir() / "cupom.prn").string());
        test::abrirCaixa(*dialogs_);
    }
    void cleanup() {
        seams::liquidationWindow.clear();
        startup::seams::approvalWindow.clear();
        fecharTerminal();
    }

    // Ten of a hundred off, typed as a value; F6, the comanda, and the pre-sale is queued, gone
    // from the terminal and printed.
    void preVendaConcluidaPeloTeclado() {
        TfrmFechaPreVenda j;
        abrirFechamento(j, {40, 60}, 100);
        QCOMPARE(j.gridPrazo->currentRow(), 0);
        trocarValor(j.ed_valorDesconto, "10,00");
        QCOMPARE(j.TotalPagar, 90.0);
        QCOMPARE(j.ed_AliqDesconto->text(), QString("10,00"));
        // The terms in a grid of one column, "Descrição", each row the term's summary.
        QCOMPARE(j.gridPrazo->columnCount(), 1);
        QCOMPARE(j.gridPrazo->horizontalHeaderItem(0)->text(), QString("Descrição"));
        QCOMPARE(j.gridPrazo->rowCount(), static_cast<int>(j.qPagamento.size()));
        QVERIFY(j.gridPrazo->item(0, 0)->text().contains(" x "));

        (*dialogs_)->type(std::string("M-15"));
        (*dialogs_)->answer(false);  // "Reemprimir venda?"
        QTest::keyClick(&j, Qt::Key_F6);
        QVERIFY(j.Concluida);
        QCOMPARE(loja::contar("vendas", "hibrido_id = " + j.HibridoId), int64_t{0});
        json::Object entrada =
            json::parseObject(loja::valor("select json from sincronizacao order by id desc limit 1"));
        json::Object& pre = entrada.obj("preVenda");
        QCOMPARE(pre.str("comanda"), std::string("M-15"));
        QCOMPARE(pre.number("total_nota"), 90.0);
        QVERIFY(std::filesystem::file_size(home_->dir() / "cupom.prn") > 0);
    }

    // On a pre-sale terminal, by keys: F5 a new draft, "1" Enter its item (27,90), F6 the pre-sale
    // closing; Down three times to the debit card's term, and Enter moves to "Aliq. Desc.%" with its
    // text selected, asking no comanda. The 10 % typed there is the discount the pre-sale goes with.
    void enterNosPrazosVaiParaAliquotaDeDesconto() {
        loja::sql("update quv_pdv set modelo_pre_venda = 'padrao'");
        startup::Sessao().LimparCache();
        QVERIFY(test::verificarIndicesProdutos());
        startup::seams::approvalWindow.fill([](startup::tLiberacao& l) { l.Autorizado = true; });
        Tform_venda venda;
        test::ativar(venda);
        bool concluida = false;
        test::onNextModal<TfrmFechaPreVenda>([&](TfrmFechaPreVenda& j) {
            test::Fechar fechar{j};
            QVERIFY(test::ativa(j));
            QCOMPARE(QApplication::focusWidget(), j.gridPrazo);
            for (int i = 0; i < 3; ++i)
                QTest::keyClick(j.gridPrazo, Qt::Key_Down);
            QCOMPARE(j.PrazoAtual().descricao, std::string("Cartão de débito"));
            (*dialogs_)->clear();
            QTest::keyClick(j.gridPrazo, Qt::Key_Return);
            QCOMPARE((*dialogs_)->texts(), std::vector<std::string>{});
            QVERIFY(!j.Concluida);
            QCOMPARE(QApplication::focusWidget(), j.ed_AliqDesconto);
            QCOMPARE(j.ed_AliqDesconto->selectedText(), j.ed_AliqDesconto->text());
            QTest::keyClicks(j.ed_AliqDesconto, "10");
            QTest::keyClick(j.ed_AliqDesconto, Qt::Key_Tab);
            QCOMPARE(j.ed_valorDesconto->text(), QString("2,79"));
            QCOMPARE(j.lTotalPagar->text().toStdString(), startup::Sessao().DinheiroNaTela(25.11));
            (*dialogs_)->type(std::string("M-20"));
            (*dialogs_)->answer(false);  // "Reemprimir venda?"
            QTest::keyClick(&j, Qt::Key_F6);
            concluida = j.Concluida;
        });
        QTest::keyClick(&venda, Qt::Key_F5);
        QTest::keyClicks(&venda, "1");
        QTest::keyClick(&venda, Qt::Key_Return);
        QTest::keyClick(&venda, Qt::Key_F6);
        QVERIFY2(concluida, QString::fromStdString([this] {
                                std::string ditos;
                                for (const std::string& d : (*dialogs_)->texts())
                                    ditos += d + " | ";
                                return ditos;
                            }())
                                .toUtf8()
                                .constData());
        json::Object entrada =
            json::parseObject(loja::valor("select json from sincronizacao order by id desc limit 1"));
        json::Object& pre = entrada.obj("preVenda");
        QCOMPARE(pre.str("comanda"), std::string("M-20"));
        QCOMPARE(pre.integer("prazo_id"), int64_t{4});
        QCOMPARE(pre.number("total_desconto"), 2.79);
        QCOMPARE(pre.number("total_nota"), 25.11);
    }

    // A negative discount, as a value or a percentage, is refused like one above what may be
    // discounted: said, both edits back to 0, the total without it; F6 with it still typed asks
    // no comanda and concludes nothing, and the pre-sale then goes with what was shown.
    void descontoNegativoRecusado() {
        TfrmFechaPreVenda j;
        abrirFechamento(j, {27.90}, 27.90);
        const std::string recusa = "Valor Desconto(27,9) Invalido";
        for (EdicaoValor* edicao : {j.ed_valorDesconto, j.ed_AliqDesconto}) {
            (*dialogs_)->clear();
            trocarValor(edicao, "-5");
            QCOMPARE((*dialogs_)->texts(), std::vector<std::string>{recusa});
            QCOMPARE(j.TotalPagar, 27.90);
            QCOMPARE(j.ed_valorDesconto->Numero(), std::optional<Centesimos4>(0));
            QCOMPARE(j.ed_AliqDesconto->Taxa(), std::optional<double>(0));
            QCOMPARE(j.lTotalPagar->text().toStdString(), startup::Sessao().DinheiroNaTela(27.90));
        }

        (*dialogs_)->clear();
        j.ed_valorDesconto->selectAll();
        QTest::keyClicks(j.ed_valorDesconto, "-5");
        QTest::keyClick(&j, Qt::Key_F6);
        QCOMPARE((*dialogs_)->texts(), std::vector<std::string>{recusa});
        QVERIFY(!j.Concluida);
        QCOMPARE(loja::contar("sincronizacao", "json like '{\"preVenda\"%'"), int64_t{0});

        (*dialogs_)->type(std::string("M-3"));
        (*dialogs_)->answer(false);  // "Reemprimir venda?"
        QTest::keyClick(&j, Qt::Key_F6);
        QVERIFY(j.Concluida);
        json::Object entrada =
            json::parseObject(loja::valor("select json from sincronizacao order by id desc limit 1"));
        json::Object& pre = entrada.obj("preVenda");
        QCOMPARE(pre.number("total_nota"), 27.90);
        QCOMPARE(pre.number("total_desconto"), 0.0);
    }

    // An amount or a rate money cannot hold, typed in any edit, or an amount worked out from one
    // (a surcharge of 100000000000000 % on 1.000,00, a fee that takes the total past what money
    // holds), is refused in the window's own words: the edit goes back, the total stays, and the
    // edit has the focus again with its text selected, so the next value typed goes into it.
    void valorGrandeDemaisRecusado() {
        TfrmFechaPreVenda j;
        abrirFechamento(j, {1000}, 1000);
        const std::pair<EdicaoValor*, const char*> casos[] = {
            {j.ed_entrega, "99999999999999999"},       {j.ed_AliqDesconto, "99999999999999999"},
            {j.ed_valorDesconto, "99999999999999999"}, {j.ed_Aliqacrescimo, "99999999999999999"},
            {j.ed_acrescimo, "99999999999999999"},     {j.ed_Aliqacrescimo, "100000000000000"},
            {j.ed_AliqDesconto, "900000000000000"},    {j.ed_entrega, "922337203685477"},
            {j.ed_acrescimo, "922337203685477"}};
        for (const auto& [edicao, texto] : casos) {
            (*dialogs_)->clear();
            const QString antes = edicao->text();
            trocarValor(edicao, texto);
            QCOMPARE((*dialogs_)->texts(), std::vector<std::string>{"Valor Invalido"});
            QCOMPARE(edicao->text(), antes);
            QCOMPARE(j.TotalPagar, 1000.0);
            QCOMPARE(j.lTotalPagar->text().toStdString(), startup::Sessao().DinheiroNaTela(1000));
            QCOMPARE(QApplication::focusWidget(), edicao);
            QCOMPARE(edicao->selectedText(), antes);
        }
        (*dialogs_)->clear();
        QTest::keyClicks(QApplication::focusWidget(), "10");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE((*dialogs_)->texts(), std::vector<std::string>{});
        QCOMPARE(j.ed_acrescimo->text(), QString("10,00"));
        QCOMPARE(j.TotalPagar, 1010.0);
    }

    // A store-credit term: a down payment money cannot hold is refused the same way.
    void entradaGrandeDemaisRecusada() {
        TfrmFechaPreVenda j;
        abrirFechamento(j, {1000}, 1000);
        j.gridPrazo->setCurrentCell(4, 0);
        QVERIFY(j.PrazoAtual().crediario);
        QVERIFY(j.ed_valorEntrada->isEnabled());
        const double pagar = j.TotalPagar;
        (*dialogs_)->clear();
        trocarValor(j.ed_valorEntrada, "99999999999999999");
        QCOMPARE((*dialogs_)->texts(), std::vector<std::string>{"Valor Invalido"});
        QCOMPARE(j.ed_valorEntrada->text(), QString("0,00"));
        QCOMPARE(j.TotalPagar, pagar);
        QCOMPARE(QApplication::focusWidget(), j.ed_valorEntrada);
    }

    // 10 % off is one figure, rounded to its cents (4,269 gives 4,27, never cut to 4,26): the
    // discount the total takes off is the one the discount edit and the supervisor's box show and
    // the one the pre-sale carries; a discount refused there leaves the focus in the edit typed in.
    void descontoPorAliquotaUmaFigura_data() {
        QTest::addColumn<double>("segundo");  // the second item's value, beside 10,00 and 18,00
        QTest::addColumn<QString>("desconto");
        QTest::addColumn<double>("pagar");
        QTest::addColumn<std::string>("recusa");  // that of 101 %
        QTest::addRow("42,65") << 14.65 << "4,26" << 38.39 << std::string("Valor Desconto(42,65) Invalido");
        QTest::addRow("42,69") << 14.69 << "4,27" << 38.42 << std::string("Valor Desconto(42,69) Invalido");
    }
    void descontoPorAliquotaUmaFigura() {
        QFETCH(double, segundo);
        QFETCH(QString, desconto);
        QFETCH(double, pagar);
        QFETCH(std::string, recusa);
        loja::sql("update prazo_pagamento set teto_desconto = 5 where id = 1");
        std::vector<std::string> detalhes;
        startup::seams::approvalWindow.fill([&](startup::tLiberacao& l) {
            detalhes = l.Detalhes;
            l.Autorizado = true;
        });
        TfrmFechaPreVenda j;
        const double total = 10.00 + segundo + 18.00;
        const int64_t venda = abrirFechamento(j, {10.00, segundo, 18.00}, total);
        loja::sql("update venda_itens set custo_unitario = 5 where hibrido_venda_id = ?", {venda});
        trocarValor(j.ed_AliqDesconto, "10");
        QCOMPARE(j.ed_valorDesconto->text(), desconto);
        QCOMPARE(j.TotalPagar, pagar);
        QCOMPARE(j.lTotalPagar->text().toStdString(), startup::Sessao().DinheiroNaTela(pagar));

        (*dialogs_)->clear();
        trocarValor(j.ed_AliqDesconto, "101");
        QCOMPARE((*dialogs_)->texts(), std::vector<std::string>{recusa});
        QCOMPARE(QApplication::focusWidget(), j.ed_AliqDesconto);
        QCOMPARE(j.ed_AliqDesconto->selectedText(), j.ed_AliqDesconto->text());
        QTest::keyClicks(j.ed_AliqDesconto, "10");
        QTest::keyClick(j.ed_AliqDesconto, Qt::Key_Tab);
        QCOMPARE(j.ed_valorDesconto->text(), desconto);

        (*dialogs_)->type(std::string("M-9"));
        (*dialogs_)->answer(false);  // "Reemprimir venda?"
        QTest::keyClick(&j, Qt::Key_F6);
        QVERIFY(j.Concluida);
        const auto linha = [&detalhes](const std::string& rotulo) {
            for (const std::string& d : detalhes)
                if (d.rfind(rotulo, 0) == 0) return d;
            return std::string();
        };
        QVERIFY2(linha("Total Desconto").find("R$ " + desconto.toStdString()) != std::string::npos,
                 linha("Total Desconto").c_str());
        QVERIFY2(linha("Total Liquido").find(startup::Sessao().DinheiroNaTela(pagar)) != std::string::npos,
                 linha("Total Liquido").c_str());
        json::Object entrada =
            json::parseObject(loja::valor("select json from sincronizacao order by id desc limit 1"));
        json::Object& pre = entrada.obj("preVenda");
        QCOMPARE(startup::Sessao().DinheiroNaTela(pre.number("total_desconto")),
                 "R$ " + desconto.toStdString());
        QCOMPARE(pre.number("total_nota"), pagar);
    }

    // Every term's line is its own figure, with its own discount and surcharge, whichever term is
    // chosen: 42,65 on store credit reads "03 x 14,57" (the closing wizard reads its lines over the
    // chosen term's totals instead).
    void resumosComAFiguraDeCadaPrazo() {
        TfrmFechaPreVenda j;
        abrirFechamento(j, {42.65}, 42.65);
        const auto resumos = [&j] {
            QStringList r;
            for (int i = 0; i < j.gridPrazo->rowCount(); ++i)
                r << j.gridPrazo->item(i, 0)->text();
            return r;
        };
        for (int linha : {0, 4}) {
            j.gridPrazo->setCurrentCell(linha, 0);
            QCOMPARE(resumos()[0], QString("À vista     (01 x R$ 42,65)"));
            QCOMPARE(resumos()[4], QString("Crediário 30/60/90     (03 x R$ 14,57)  Acresc: 2,50%"));
        }
        QCOMPARE(j.TotalPagar, 43.72);
    }

    // Cents that do not add up exactly in binary are summed at their places: the amount to pay is
    // the exact one, and the whole amount that may be discounted is not refused as above itself.
    void totaisExatosEmCentavos() {
        struct Caso {
            std::initializer_list<double> itens;
            double descontavel;
            const char* desconto;
            double pagar;
        };
        for (const Caso& caso :
             {Caso{{0.30}, 0.30, "0,10", 0.20}, Caso{{0.10, 0.70}, 0.10 + 0.70, "0,80", 0.0}}) {
            TfrmFechaPreVenda j;
            abrirFechamento(j, caso.itens, caso.descontavel);
            (*dialogs_)->clear();
            trocarValor(j.ed_valorDesconto, caso.desconto);
            QCOMPARE((*dialogs_)->texts(), std::vector<std::string>{});
            QVERIFY2(j.TotalPagar == caso.pagar, QByteArray::number(j.TotalPagar, 'g', 17).constData());
            QCOMPARE(j.lTotalPagar->text().toStdString(), startup::Sessao().DinheiroNaTela(caso.pagar));
        }
    }

    // A conclusion that fails prints nothing and leaves the window open; the retry prints once.
    void preVendaQueFalhaNaoImprime() {
        TfrmFechaPreVenda j;
        abrirFechamento(j, {30}, 30);
        loja::sql(
            "create trigger falha before delete on vendas begin select raise(abort, 'disco cheio'); end");
        (*dialogs_)->type(std::string("7"));
        QTest::keyClick(&j, Qt::Key_F6);
        QVERIFY(!j.Concluida);
        QVERIFY(j.isVisible());
        QVERIFY(!std::filesystem::exists(home_->dir() / "cupom.prn"));
        QCOMPARE(loja::contar("sincronizacao", "json like '{\"preVenda\"%'"), int64_t{0});

        loja::sql("drop trigger falha");
        (*dialogs_)->type(std::string("7"));
        (*dialogs_)->answer(false);  // "Reemprimir venda?"
        QTest::keyClick(&j, Qt::Key_F6);
        QVERIFY(j.Concluida);
        QCOMPARE(loja::contar("sincronizacao", "json like '{\"preVenda\"%'"), int64_t{1});
        QVERIFY(std::filesystem::file_size(home_->dir() / "cupom.prn") > 0);
    }

    // Esc leaves the draft open with the notes and the term chosen.
    void sairGuardaAsNotas() {
        TfrmFechaPreVenda j;
        const int64_t venda = abrirFechamento(j, {25}, 25);
        j.gridPrazo->setFocus();
        QTest::keyClick(j.gridPrazo, Qt::Key_Down);
        j.mObs->setFocus();
        QTest::keyClicks(j.mObs, "Entregar a tarde");
        QTest::keyClick(&j, Qt::Key_Escape);
        QVERIFY(!j.isVisible());
        QCOMPARE(loja::valor("select dados_adicionais || '|' || prazo_id from vendas where hibrido_id = ?",
                             {venda}),
                 std::string("Entregar a tarde|2"));
    }

    // A pre-sale parked at the counter terminal is listed at the checkout and F6 imports it.
    void preVendaDeOutroTerminalImportada() {
        const int64_t venda = rascunho({40, 60});
        ConclusaoPreVenda c;
        c.comanda = "B-3";
        c.prazo.id = 1;
        ConcluirPreVenda(venda, c);
        {
            startup::TSendJsonApi envio(token_, {});
            envio.EnviarFila();
        }
        const std::string caixa = backoffice_->state().addTerminal(1, "Caixa 2").token;
        pdv::test::terminalDaSessao(caixa);

        TfrmImportarPreVenda j;
        test::ativar(j);
        QTRY_VERIFY(j.RxDBGrid1->rowCount() > 0);
        const int ultima = j.RxDBGrid1->rowCount() - 1;
        QCOMPARE(j.RxDBGrid1->item(ultima, 6)->text(), QString("B-3"));
        j.RxDBGrid1->setFocus();
        // The quick filter narrows the list to the pre-sale of comanda B-3 and makes it current;
        // Esc shows every pre-sale again and leaves the window open.
        QTest::keyClick(j.RxDBGrid1, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
        QTest::keyClicks(QApplication::focusWidget(), "b-3");
        int mostradas = 0;
        for (int r = 0; r < j.RxDBGrid1->rowCount(); ++r)
            mostradas += j.RxDBGrid1->isRowHidden(r) ? 0 : 1;
        QCOMPARE(mostradas, 1);
        QCOMPARE(j.RxDBGrid1->currentRow(), ultima);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        for (int r = 0; r < j.RxDBGrid1->rowCount(); ++r)
            QVERIFY(!j.RxDBGrid1->isRowHidden(r));
        QVERIFY(j.isVisible());
        j.RxDBGrid1->selectRow(ultima);
        const int64_t preVendaId = j.qry[static_cast<std::size_t>(ultima)].asObject()["id"].asInteger();

        // One the back office no longer has: said, nothing imported, the window stays.
        j.qry[static_cast<std::size_t>(ultima)].asObject().set("id", 99999);
        QTest::keyClick(&j, Qt::Key_F6);
        QVERIFY(!j.Importada);
        QVERIFY(j.isVisible());
        QCOMPARE((*dialogs_)->texts().back(), std::string("Pedido não localizado"));

        j.qry[static_cast<std::size_t>(ultima)].asObject().set("id", preVendaId);
        QVERIFY(QTest::qWaitForWindowActive(&j));
        QTest::keyClick(&j, Qt::Key_F6);
        QVERIFY(j.Importada);
        QCOMPARE(loja::valor("select count(*) from vendas where pre_venda_id = ? and status = 'rascunho'",
                             {preVendaId}),
                 std::string("1"));
    }

    // A title click sorts the pending sales by that column (amounts as numbers), a second one the
    // other way, and a click on the row indicator puts them back in the back office's order; a
    // ticked row is still the sale it shows.
    void pendentesOrdenamPeloTitulo() {
        Tf_pendente j;
        test::ativar(j);
        QTRY_VERIFY(j.DBGrid1->rowCount() >= 3);
        const auto vendas = [&j] {
            std::vector<int64_t> v;
            for (int r = 0; r < j.DBGrid1->rowCount(); ++r)
                v.push_back(j.DBGrid1->item(r, 1)->text().toLongLong());
            return v;
        };
        const auto valores = [&j] {
            std::vector<double> v;
            for (int r = 0; r < j.DBGrid1->rowCount(); ++r)
                v.push_back(j.qry[static_cast<std::size_t>(j.LinhaLista(r))].asObject().number("valor"));
            return v;
        };
        const std::vector<int64_t> original = vendas();
        const auto clicarTitulo = [&j](int coluna) {
            QHeaderView* h = j.DBGrid1->horizontalHeader();
            QTest::mouseClick(
                h->viewport(), Qt::LeftButton, Qt::NoModifier,
                QPoint(h->sectionViewportPosition(coluna) + h->sectionSize(coluna) / 2, h->height() / 2));
        };
        clicarTitulo(7);  // "Valor"
        std::vector<double> v = valores();
        QVERIFY(std::is_sorted(v.begin(), v.end()));
        clicarTitulo(7);
        v = valores();
        QVERIFY(std::is_sorted(v.rbegin(), v.rend()));
        QVERIFY(v.front() > v.back());
        j.DBGrid1->item(0, 0)->setCheckState(Qt::Checked);
        QCOMPARE(j.SomarSelecionados(), pdv::platform::format::paraFixo(v.front()));
        QHeaderView* indicador = j.DBGrid1->verticalHeader();
        QVERIFY(indicador->isVisible());
        QTest::mouseClick(indicador->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(indicador->width() / 2, indicador->sectionViewportPosition(0) + 2));
        QCOMPARE(vendas(), original);
        QCOMPARE(j.SomarSelecionados(), pdv::platform::format::paraFixo(v.front()));
    }

    // The grid's tools on the pending sales, by keys: Ctrl+F lands on the row of the typed
    // customer, the filter keeps only that customer's rows through a title-click sort and Esc
    // shows them all, the chooser hides "Venda" and shows it back.
    void pendentesLocalizaFiltraEEscolheColunas() {
        Tf_pendente j;
        test::ativar(j);
        QTRY_COMPARE(j.DBGrid1->rowCount(), 3);
        QTableWidget* g = j.DBGrid1;
        const int alvo = 2;
        const QString cliente = g->item(alvo, 5)->text();
        int doCliente = 0;
        for (int r = 0; r < g->rowCount(); ++r)
            doCliente += g->item(r, 5)->text() == cliente ? 1 : 0;
        QVERIFY(doCliente < 3);
        g->setFocus();
        QTest::keyClick(g, Qt::Key_F, Qt::ControlModifier);
        QTest::keyClicks(QApplication::focusWidget(), cliente.toUpper());
        QCOMPARE(g->item(g->currentRow(), 5)->text(), cliente);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);

        const auto mostradas = [g] {
            QStringList clientes;
            for (int r = 0; r < g->rowCount(); ++r)
                if (!g->isRowHidden(r)) clientes << g->item(r, 5)->text();
            return clientes;
        };
        QTest::keyClick(g, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
        QTest::keyClicks(QApplication::focusWidget(), cliente);
        QCOMPARE(mostradas(), QStringList(doCliente, cliente));
        j.OrdenarPor(7);
        j.OrdenarPor(7);
        QTRY_COMPARE(mostradas(), QStringList(doCliente, cliente));
        QVERIFY(!g->isRowHidden(g->currentRow()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(mostradas().size(), 3);
        QVERIFY(j.isVisible());

        QTest::keyClick(g, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
        QMenu* colunas = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(colunas);
        QCOMPARE(colunas->actions().first()->text(), QString("Venda"));
        QTest::keyClick(colunas, Qt::Key_Return);
        QTRY_VERIFY(g->isColumnHidden(1));
        QTest::keyClick(g, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
        colunas = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(colunas);
        QTest::keyClick(colunas, Qt::Key_Return);
        QTRY_VERIFY(!g->isColumnHidden(1));
    }

    // Two pending sales whose sum money cannot hold, ticked by keys: "Valor Invalido", and the
    // liquidation window is not asked to take a wrapped amount.
    void pendentesAlemDoDinheiroRecusados() {
        sincronizarCaixa();
        bool aberta = false;
        seams::liquidationWindow.fill([&](Centesimos4, int64_t) -> std::optional<json::Array> {
            aberta = true;
            return std::nullopt;
        });
        Tf_pendente j;
        test::ativar(j);
        QTRY_COMPARE(j.DBGrid1->rowCount(), 3);
        for (int r = 0; r < 2; ++r)
            j.qry[static_cast<std::size_t>(j.LinhaLista(r))].asObject().set("valor", 900000000000000.0);
        j.DBGrid1->setFocus();
        j.DBGrid1->setCurrentCell(0, 0);
        QTest::keyClick(j.DBGrid1, Qt::Key_Space);
        QTest::keyClick(j.DBGrid1, Qt::Key_Down);
        QTest::keyClick(j.DBGrid1, Qt::Key_Space);
        QVERIFY(!j.SomaSelecionada());
        (*dialogs_)->clear();
        j.Button1->click();
        QVERIFY(!aberta);
        QCOMPARE((*dialogs_)->texts(), std::vector<std::string>{"Valor Invalido"});
        QVERIFY(test::prevendaState(*backoffice_).settlements().empty());
    }

    // The second and third sales (9,28 of customer 3 and 75,27 of customer 2) ticked with Space:
    // the liquidation window gets 84,55 and the first ticked row's customer; 40,00 in cash, 50,00
    // by PIX and 5,45 of change settle both.
    void pendentesBaixadosComPagamentoMisto() {
        sincronizarCaixa();
        std::optional<std::pair<Centesimos4, int64_t>> pedido;
        seams::liquidationWindow.fill([&](Centesimos4 valor, int64_t pessoa) -> std::optional<json::Array> {
            pedido = {valor, pessoa};
            return json::Array{json::Object{{"tipo_liquidacao", "efetivo"}, {"valor", 40.0}},
                               json::Object{{"tipo_liquidacao", "pix"}, {"valor", 50.0}},
                               json::Object{{"tipo_liquidacao", "troco"}, {"valor", -5.45}}};
        });
        Tf_pendente j;
        test::ativar(j);
        QTRY_COMPARE(j.DBGrid1->rowCount(), 3);
        j.DBGrid1->setFocus();
        j.DBGrid1->setCurrentCell(1, 0);
        QTest::keyClick(j.DBGrid1, Qt::Key_Space);
        QTest::keyClick(j.DBGrid1, Qt::Key_Down);
        QTest::keyClick(j.DBGrid1, Qt::Key_Space);
        QCOMPARE(j.SomarSelecionados(), pdv::platform::format::paraFixo(84.55));
        j.Button1->click();
        QVERIFY(pedido);
        QCOMPARE(pedido->first, pdv::platform::format::paraFixo(84.55));
        QCOMPARE(pedido->second, int64_t{3});
        QTRY_COMPARE(j.DBGrid1->rowCount(), 1);
        const auto liquidadas = test::prevendaState(*backoffice_).settlements();
        QCOMPARE(liquidadas.size(), std::size_t{1});
        json::Object corpo = liquidadas.back();
        QCOMPARE(corpo.arr("liquidacoes").size(), std::size_t{3});
        QCOMPARE(corpo.arr("vendas").toJson(), std::string("[72002,72003]"));
    }

    // Without an open register nothing is taken: the liquidation window does not open.
    void pendentesSemCaixaAberto() {
        loja::sql("update financeiro_caixa set status = 'F'");
        bool aberta = false;
        seams::liquidationWindow.fill([&](Centesimos4, int64_t) -> std::optional<json::Array> {
            aberta = true;
            return std::nullopt;
        });
        Tf_pendente j;
        test::ativar(j);
        QTRY_VERIFY(j.DBGrid1->rowCount() > 0);
        j.DBGrid1->item(0, 0)->setCheckState(Qt::Checked);
        (*dialogs_)->clear();
        j.Button1->click();
        QVERIFY(!aberta);
        QCOMPARE((*dialogs_)->texts(), std::vector<std::string>{"Não possui caixa Aberto !!!!"});
    }

  private:
    // A draft with one item per value (quantity 1); its hibrido_id.
    int64_t rascunho(std::initializer_list<double> valores) {
        const int64_t venda = loja::novoRascunho(2);
        loja::sql("update vendas set vendedor_id = 51, prazo_id = 1 where hibrido_id = ?", {venda});
        for (double v : valores)
            loja::sql(
                "insert into venda_itens (hibrido_venda_id, produto_id, descricao, quantidade, valor, "
                "valor_unitario, "
                "valor_final, vl_desconto, vl_produtos, status, promocional) values (?, 1, 'ITEM', 1, ?, ?, "
                "?, 0, ?, "
                "'rascunho', 'false')",
                {venda, v, v, v, v});
        return venda;
    }
    // The terminal's open register as the back office knows it.
    void sincronizarCaixa() {
        const int64_t id =
            backoffice_->state().storeRegister(token_, json::Object{{"hibrido_id", 1}}).integer("id");
        loja::sql("update financeiro_caixa set id = ?", {id});
    }
    // The pre-sale closing of a new draft of one item per value, every item discountable, shown
    // and active; the draft's hibrido_id.
    int64_t abrirFechamento(TfrmFechaPreVenda& j, std::initializer_list<double> itens, double total) {
        const int64_t venda = rascunho(itens);
        j.HibridoId = std::to_string(venda);
        j.TotalDescontavel = total;
        j.TotalBruto = total;
        test::ativar(j);
        return venda;
    }
    // A value typed over a field's whole text, then Tab, as the keyboard would.
    static void trocarValor(EdicaoValor* campo, const char* texto) {
        campo->setFocus();
        campo->selectAll();
        QTest::keyClicks(campo, texto);
        QTest::keyClick(campo, Qt::Key_Tab);
    }

    std::string token_;
    // The shop clock: 23:30 of the shop's New Year's Eve, already the next day and year in UTC, so a
    // pre-sale parked is listed on the shop's day whatever the machine's clock says.
    test::RelogioFixo relogio_{test::horaLoja(QDate(2026, 12, 31), QTime(23, 30))};
};

}  // namespace pdv::sale

int main(int argc, char** argv) {
    pdv::platform::ui::Application app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    pdv::sale::PreVendaJanelaTest t;
    return QTest::qExec(&t, argc, argv);
}
#include "prevenda_janela_test.moc"
