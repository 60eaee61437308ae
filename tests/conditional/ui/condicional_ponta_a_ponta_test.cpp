// The road of a conditional sale through its windows, headless, against the sample back office: made
// from the list (F5) for a customer, items added and one removed in the editor, its receipt printed
// (the bytes read back), a piece given back by scanning it, the kept pieces invoiced into an open
// sale that is then closed, and the conditional found again as invoiced, in the list and in its
// simple report (PDF text read back with pdftotext). Then the editor of an invoiced reservation:
// the customer's history and the invoicing sale printed again from its "Venda ID".
#include <QApplication>
#include <QProcess>
#include <QtTest>

#include <filesystem>
#include <memory>
#include <optional>

#include "accounts/ui/f_historico.h"
#include "conditional/ui/f_condicionalExtorno.h"
#include "conditional/ui/f_selecionaItensCondicional.h"
#include "conditional/ui/view_condicional.h"
#include "conditional/ui/view_condicional_criar.h"
#include "conditional/ui/view_condicional_filtrar.h"
#include "platform/db/query.h"
#include "platform/report/painter.h"
#include "printing/relatorios/dav_comum.h"
#include "sale/closing/conclusao_de_teste.h"
#include "sale/closing/conclusao_venda.h"
#include "sale/draft/model_pessoa.h"
#include "sale/draft/venda_tabela.h"
#include "sale/ui/frame_cliente_localiza.h"
#include "sale/ui/terminal_venda.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "support/backoffice/client_conf.h"
#include "support/backoffice/conditional_routes.h"
#include "support/backoffice/recorded_requests.h"
#include "support/modal.h"
#include "support/relogio.h"

using namespace pdv;
using conditional::Tf_condicional;
using conditional::Tfrm_CondicionalFIltrar;
using test::ativar;
using test::digitar;
using test::naJanela;
namespace json = platform::json;
using Linhas = std::vector<std::string>;

namespace {

Linhas ids(const platform::table::Table& t) {
    Linhas out;
    for (int r = 0; r < t.recordCount(); ++r)
        out.push_back(t.cell(r, t.fieldIndex("id")).asString());
    return out;
}

}  // namespace

class CondicionalPontaAPontaTest : public QObject, test::JanelasNaLoja {
    Q_OBJECT

    // The shop clock of the windows and of the back office for the whole case: 23:30 on 15
    // December 2026 (-03:00). The invoicing is dated by the back office's now and the "Faturado"
    // list is filtered by the shop's today; one fixed instant keeps them on one day.
    test::RelogioFixo relogio_{test::horaLoja(QDate(2026, 12, 15), QTime(23, 30))};

  private slots:
    // A back office of its own for each test function: what one changes, the next does not see.
    void init() {
        abrirLoja();
        abrirTerminal();
        startup::TSessao& s = startup::Sessao();
        s.UsuarioSenha = "1234";
        test::imprimirNaPorta(porta());
        for (const char* f : {"condicionalSimples.fr3", "condicionalFull.fr3", "condicionalItem.fr3"})
            home_->write(std::string("frx/") + f, "<TfrxReport/>");
        previas_.clear();
        printing::seams::reportPreview.fill(
            [this](const platform::report::Document& d) { previas_.push_back(d); });
        sale::seams::conditionalItemsWindow.fill(&conditional::Tf_selecionaItensCondicional::Executar);
        // The customer history the conditional windows open (filled at program start).
        sale::seams::customerHistory.fill(&accounts::Tf_historico::Executar);
    }
    void cleanup() {
        sale::seams::conditionalItemsWindow.clear();
        sale::seams::customerHistory.clear();
        fecharTerminal();
        fecharLoja();
    }

    void criaImprimeDevolveFaturaELista() {
        int64_t id = 0;
        std::string recibo;
        naJanela<Tfrm_CondicionalFIltrar>([&](Tfrm_CondicionalFIltrar& l) {
            QTRY_COMPARE(ids(l.cds_condicional), (Linhas{"501", "503"}));

            // F5: a conditional for Francisca, seller Ana Paula, in the store.
            naJanela<conditional::TfrmCondicionalCriar>([&](conditional::TfrmCondicionalCriar& j) {
                j.btCondicional->click();
                QTest::keyClick(j.cbCanal, Qt::Key_Down);
                j.frameCliente->EditID->setFocus();
                QTest::keyClicks(j.frameCliente->EditID, "2");
                j.frameVendedor->EditID->setFocus();
                QTest::keyClicks(j.frameVendedor->EditID, "50");
                j.cbCanal->setFocus();
                // Leaving a person's field checks it once the focus has moved.
                QTRY_COMPARE(j.frameCliente->edt_name->text(), QString("Francisca Silva Costa"));
                QTRY_COMPARE(j.frameVendedor->edt_name->text(), QString("Ana Paula Ribeiro"));

                naJanela<Tf_condicional>([&](Tf_condicional& e) {
                    id = e.CondicionalId;
                    digitar(e.ed_ProdutoID, "2*1");
                    digitar(e.ed_ProdutoID, "3");
                    digitar(e.ed_ProdutoID, "10");
                    QCOMPARE(e.cds_itens.recordCount(), 3);
                    // The sugar goes back on the shelf: Delete on its row, with the reason.
                    ativar(e);
                    e.gridPendente->setFocus();
                    e.gridPendente->setCurrentIndex(e.gridPendente->model()->index(2, 0));
                    (*dialogs_)->answer(true);
                    (*dialogs_)->type(std::string("não levou"));
                    QTest::keyClick(e.gridPendente, Qt::Key_Delete);
                    QCOMPARE(e.cds_itens.recordCount(), 2);
                    QCOMPARE(e.lblPecas->text(), QString("3"));
                    QCOMPARE(e.lblTotal->text().toStdString(), startup::Sessao().DinheiroNaTela(62.29));
                    // The receipt: every piece counted in its total.
                    (*dialogs_)->answer(false);  // "Reemprimir Condicional?"
                    e.btImprimir->click();
                    recibo = home_->read("cupom.prn");
                    ativar(e);
                    QTest::keyClick(e.gridPendente, Qt::Key_Escape);
                });
                ativar(j);
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
            });
            ativar(l);
            QTest::keyClick(l.DBGrid1, Qt::Key_F5);
            QVERIFY(id > 0);
            QCOMPARE(ids(l.cds_condicional), (Linhas{"501", "503", std::to_string(id)}));

            // One of the two rice bags of 5 kg comes back, scanned by its bar code.
            naJanela<conditional::Tf_condicionalExtorno>([](conditional::Tf_condicionalExtorno& d) {
                digitar(d.ed_codigo, "7896000000019");
                QCOMPARE(d.qItens.cell(0, d.qItens.fieldIndex("qtde_devolvida")).asFloat(), 1.0);
                QTest::keyClick(d.ed_codigo, Qt::Key_F6);
            });
            (*dialogs_)->answer(false);  // "Reemprimir"
            l.DBGrid1->setCurrentIndex(l.DBGrid1->model()->index(2, 0));
            l.acDevolver->trigger();
        });
        Tfrm_CondicionalFIltrar::Executar();
        QVERIFY(id > 0);

        for (const std::string& esperado :
             Linhas{"ARROZ BRANCO TIPO 1 5KG AURORA", "ARROZ BRANCO TIPO 1 1KG AURORA",
                    "Total Itens:", "R$ 62,29", "Francisca Silva Costa", std::to_string(id)})
            QVERIFY2(recibo.find(esperado) != std::string::npos, esperado.c_str());
        QVERIFY(recibo.find("ACUCAR") == std::string::npos);
        json::Object doc = *test::conditionalStore(*backoffice_).document(id);
        QCOMPARE(doc.str("status"), std::string("andamento"));
        QCOMPARE(doc.arr("itens").size(), std::size_t{2});
        QCOMPARE(doc.arr("itens")[0].asObject().number("quantidade"), 1.0);
        QCOMPARE(doc.arr("devolvido").size(), std::size_t{1});

        // The kept pieces go into an open sale of Francisca (Ctrl+I's import, every row ticked).
        const int64_t venda = novaVenda();
        naJanela<conditional::Tf_selecionaItensCondicional>([](conditional::Tf_selecionaItensCondicional&) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
        });
        (*dialogs_)->type(std::to_string(id));
        QVERIFY(sale::ImportarCondicional(venda, true));
        const Linhas itensVenda =
            test::rows(startup::banco(),
                       "select produto_id || ' ' || quantidade || ' ' || origem_mercadoria || ' ' || "
                       "condicional_item_id "
                       "from venda_itens where hibrido_venda_id = ? order by hibrido_id",
                       {venda});
        QCOMPARE(itensVenda.size(), std::size_t{2});
        QVERIFY(itensVenda[0].starts_with("1 1.0 condicional "));
        QVERIFY(itensVenda[1].starts_with("3 1.0 condicional "));

        // The sale is closed in cash and queued; the back office, taking it, invoices those pieces.
        const double total = 27.90 + 6.49;
        sale::ConclusaoVenda d = conclusao(venda, total);
        sale::TPagamento p = pagamento(total);
        (*dialogs_)->answer(false);  // "Reemprimir venda?"
        QVERIFY(sale::ConcluirVenda(d, p));
        QCOMPARE(test::rows(startup::banco(), "select count(*) from venda_itens where hibrido_venda_id = ?",
                            {venda}),
                 Linhas{"0"});
        const Linhas fila = test::rows(startup::banco(), "select json from sincronizacao order by id", {});
        QCOMPARE(fila.size(), std::size_t{1});
        json::Object vendida = json::parseObject(fila[0])["venda"].asObject();
        QCOMPARE(vendida.arr("itens").size(), std::size_t{2});
        for (json::Value& v : vendida.arr("itens")) {
            json::Object& i = v.asObject();
            QVERIFY(test::conditionalStore(*backoffice_)
                        .invoice(id, i.integer("condicional_item_id"), i.number("quantidade"), 123));
        }
        QCOMPARE(test::conditionalStore(*backoffice_).document(id)->str("status"), std::string("concluido"));

        // Found again among the invoiced, and in the simple report.
        naJanela<Tfrm_CondicionalFIltrar>([&](Tfrm_CondicionalFIltrar& l) {
            QTRY_COMPARE(ids(l.cds_condicional), (Linhas{"501", "503"}));
            l.Frame2_1->cb_status->setCurrentText("Faturado");
            QCOMPARE(ids(l.cds_condicional), (Linhas{std::to_string(id)}));
            QCOMPARE(l.cds_condicional.cell(0, l.cds_condicional.fieldIndex("total_vendido")).asCurrency(),
                     int64_t{343900});
            l.acRelatorio->trigger();
        });
        Tfrm_CondicionalFIltrar::Executar();
        QCOMPARE(previas_.size(), std::size_t{1});
        const QString pdf = QString::fromStdString((*home_ / "lista.pdf").string());
        platform::report::writePdf(previas_[0], pdf);
        QProcess texto;
        texto.start("pdftotext", {"-layout", pdf, "-"});
        QVERIFY(texto.waitForFinished(60000));
        const QString lido = QString::fromUtf8(texto.readAllStandardOutput());
        QVERIFY(lido.contains("Condicionais - Lista Simples"));
        QVERIFY(lido.contains(QString::number(id)));
        QVERIFY(lido.contains("Francisca Silva Costa"));
        QVERIFY(lido.contains("concluido"));
        QVERIFY(lido.contains("Registro(s): 1"));
    }

    // The editor of reservation 498, invoiced by sale 71001: the customer's history from its button,
    // the sale printed again from the "Venda ID" cell (the terminal prints receipts directly).
    void editorDeUmaReservaFaturada() {
        std::optional<int64_t> historico;
        naJanela<Tf_condicional>([&](Tf_condicional& e) {
            QCOMPARE(e.windowTitle(), QString("Varnel Sistemas  : Reserva "));
            QCOMPARE(e.cds_faturado.recordCount(), 2);
            naJanela<accounts::Tf_historico>([&](accounts::Tf_historico& h) { historico = h.ClienteId(); });
            e.btHistorico->click();
            QCOMPARE(historico, std::optional<int64_t>(2));
            e.PageControl1->setCurrentIndex(2);
            (*dialogs_)->answer(false);  // "Reemprimir venda?"
            const QModelIndex celula =
                e.gridFaturados->model()->index(0, e.cds_faturado.fieldIndex("venda_id"));
            emit e.gridFaturados->clicked(celula);
        });
        Tf_condicional::Abrir(498);
        const std::string cupom = home_->read("cupom.prn");
        QVERIFY(cupom.find("1587") != std::string::npos);  // the sale's document number
        QVERIFY(!test::withPathStarting(backoffice_->requests(), "/sales/order/71001/pdf").empty());
    }

  private:
    std::string porta() const { return (*home_ / "cupom.prn").string(); }

    // A draft of Francisca (a DAV, number 123) at this terminal.
    static int64_t novaVenda() {
        const int64_t venda = test::loja::novoRascunho(2);
        test::loja::sql(
            "update vendas set id = 123, documento = 123, entrada_saida = 'S' where hibrido_id = ?", {venda});
        return venda;
    }
    static sale::ConclusaoVenda conclusao(int64_t venda, double devido) {
        return test::conclusaoDeTeste(venda, devido);
    }
    static sale::TPagamento pagamento(double devido) {
        return test::pagamentoDeTeste(devido, {{"efetivo", devido}});
    }

    std::vector<platform::report::Document> previas_;
};

QTEST_MAIN(CondicionalPontaAPontaTest)
#include "condicional_ponta_a_ponta_test.moc"
