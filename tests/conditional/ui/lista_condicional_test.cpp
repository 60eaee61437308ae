// The conditional list against the sample back office, headless: the first search with the default
// filters, the filters that search and the one that waits, the record count, the editor, the
// cancellation and the customer history from a row, and the three list reports laid out by us
// (read back from PDF with pdftotext) or refused when the back office's report file is missing.
#include <QApplication>
#include <QProcess>
#include <QtTest>

#include <memory>
#include <optional>

#include "accounts/ui/f_historico.h"
#include "conditional/condicional_de_teste.h"
#include "conditional/controller_condicional.h"
#include "conditional/listagem_condicional.h"
#include "conditional/ui/view_condicional.h"
#include "conditional/ui/view_condicional_filtrar.h"
#include "platform/format/shop_clock.h"
#include "platform/report/painter.h"
#include "printing/relatorios/dav_comum.h"
#include "sale/draft/model_pessoa.h"
#include "sale/ui/terminal_venda.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "support/backoffice/client_conf.h"
#include "support/backoffice/conditional_routes.h"
#include "support/backoffice/recorded_requests.h"
#include "support/modal.h"
#include "support/relogio.h"

using namespace pdv;
using conditional::Tfrm_CondicionalFIltrar;
using test::ativar;
using Linhas = std::vector<std::string>;

namespace {

// Runs verificar on the list window once its first search has filled it, then closes it.
void naLista(std::function<void(Tfrm_CondicionalFIltrar&)> verificar) {
    test::onNextModal<Tfrm_CondicionalFIltrar>([verificar](Tfrm_CondicionalFIltrar& j) {
        verificar(j);
        if (j.isVisible()) j.reject();
    });
}

// The window active again (the wait window of each call takes the activation), for its shortcuts.
Linhas ids(const platform::table::Table& t) {
    Linhas out;
    for (int r = 0; r < t.recordCount(); ++r)
        out.push_back(t.cell(r, t.fieldIndex("id")).asString());
    return out;
}

// Clicks the filter panel where none of its controls is; false when the panel has no such place.
bool clicarNoPainel(QWidget* painel) {
    for (int y = 1; y < painel->height(); y += 3)
        for (int x = 1; x < painel->width(); x += 3)
            if (!painel->childAt(x, y)) {
                QTest::mouseClick(painel, Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
                return true;
            }
    return false;
}

QString textoPdf(const platform::report::Document& d, const QString& caminho) {
    platform::report::writePdf(d, caminho);
    QProcess p;
    p.start("pdftotext", {"-layout", caminho, "-"});
    if (!p.waitForFinished(60000)) return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

}  // namespace

class ListaCondicionalTest : public QObject, test::JanelasNaLoja {
    Q_OBJECT

  private slots:
    // A back office of its own for each test function: what one changes, the next does not see.
    void init() {
        abrirLoja();
        abrirTerminal();
        startup::Sessao().UsuarioSenha = "1234";
        previas_.clear();
        printing::seams::reportPreview.fill(
            [this](const platform::report::Document& d) { previas_.push_back(d); });
        // The customer history the conditional windows open (filled at program start).
        sale::seams::customerHistory.fill(&accounts::Tf_historico::Executar);
    }
    void cleanup() {
        sale::seams::customerHistory.clear();
        fecharTerminal();
        fecharLoja();
    }

    // Opening searches once: pending (with those in progress) conditionals of the terminal's
    // company, every record; the labels count them and add up what is pending.
    void abreBuscandoUmaVezComOsFiltrosIniciais() {
        naLista([this](Tfrm_CondicionalFIltrar& j) {
            QCOMPARE(j.windowTitle(), QString("Varnel Sistemas  : Condicional/Reserva"));
            QTRY_COMPARE(listas().size(), std::size_t{1});
            QCOMPARE(listas()[0].body,
                     std::string(
                         "{\"nome_cliente\":\"\",\"nome_vendedor\":\"\",\"tipo_operacao\":[\"1\"],"
                         "\"status\":[\"pendente\",\"andamento\"],\"empresas\":[\"1\"],\"referencia\":\"\","
                         "\"n_produto\":\"\",\"length\":999999}"
                         "\r\n"));
            QCOMPARE(ids(j.cds_condicional), (Linhas{"501", "503"}));
            QCOMPARE(j.lRegistroEncontado->text(), QString("Registro(s) Encontrado(s):2"));
            QCOMPARE(j.lTotalPendente->text().toStdString(),
                     "Total Pendente(s):" + startup::Sessao().DinheiroNaTela(56.49));
            QVERIFY(j.DBGrid1->isColumnHidden(j.cds_condicional.fieldIndex("data_conclusao")));
            QVERIFY(!j.DBGrid1->isColumnHidden(j.cds_condicional.fieldIndex("dataatualizacao")));
            QCOMPARE(j.focusWidget(), j.edt_nome);
            // Reservations: the one in progress (502).
            j.cbTipoOperacao->setCurrentIndex(1);
            QCOMPARE(listas().size(), std::size_t{2});
            QCOMPARE(ids(j.cds_condicional), (Linhas{"502"}));
            // Typing a name searches once the typing settles.
            QTest::keyClicks(j.edt_nome, "raf");
            QTRY_COMPARE(listas().size(), std::size_t{3});
            QVERIFY(listas().back().body.find("\"nome_cliente\":\"raf\"") != std::string::npos);
            QCOMPARE(ids(j.cds_condicional), (Linhas{"502"}));
        });
        Tfrm_CondicionalFIltrar::Executar();
        QVERIFY((*dialogs_)->texts().empty());
    }

    // "Faturado" fills empty closing dates with today and enables them; another status clears and
    // disables them; each change searches once. An issue date waits for a search; the record count
    // sets the limit.
    // Today is the shop's: at 23:30 in São Paulo, with the machine's clock in UTC already on the 16th.
    void filtrosQueBuscamEOQueEspera() {
        test::FusoDaMaquina utc("UTC");
        test::RelogioFixo relogio(test::horaLoja(QDate(2026, 12, 15), QTime(23, 30)));
        naLista([this](Tfrm_CondicionalFIltrar& j) {
            QTRY_COMPARE(listas().size(), std::size_t{1});
            j.cbTipoOperacao->setCurrentIndex(1);
            QCOMPARE(listas().size(), std::size_t{2});
            const QString hoje = "15/12/2026";
            const std::string iso = "2026-12-15";
            j.Frame2_1->cb_status->setCurrentText("Faturado");
            QCOMPARE(listas().size(), std::size_t{3});
            QCOMPARE(j.ed_conclusao_inicial->text(), hoje);
            QCOMPARE(j.ed_conclusao_final->text(), hoje);
            QVERIFY(j.ed_conclusao_inicial->isEnabled() && j.ed_conclusao_final->isEnabled());
            QVERIFY(listas().back().body.find("\"status\":[\"faturado\"]") != std::string::npos);
            QVERIFY(listas().back().body.find("\"conclusao_inicial\":\"" + iso + "\",\"conclusao_final\":\"" +
                                              iso + "\"") != std::string::npos);
            QVERIFY(!j.DBGrid1->isColumnHidden(j.cds_condicional.fieldIndex("data_conclusao")));
            QVERIFY(j.cds_condicional.isEmpty());  // 498 closed eight days ago
            j.ed_conclusao_inicial->setText("15/11/2026");
            ativar(j);
            QTest::keyClick(j.ed_conclusao_inicial, Qt::Key_F4);
            QCOMPARE(ids(j.cds_condicional), (Linhas{"498"}));
            const std::size_t antes = listas().size();
            j.Frame2_1->cb_status->setCurrentText("Cancelado");
            QCOMPARE(listas().size(), antes + 1);
            QVERIFY(j.ed_conclusao_inicial->text().isEmpty() && j.ed_conclusao_final->text().isEmpty());
            QVERIFY(!j.ed_conclusao_inicial->isEnabled() && !j.ed_conclusao_final->isEnabled());
            QVERIFY(j.DBGrid1->isColumnHidden(j.cds_condicional.fieldIndex("data_conclusao")));
            // An issue date alone does not search; F4 does, with it.
            ativar(j);
            j.ed_emissao_inicial->setFocus();
            QTest::keyClicks(j.ed_emissao_inicial, "01/02/2026");
            QTest::keyClick(j.ed_emissao_inicial, Qt::Key_Tab);
            QCOMPARE(listas().size(), antes + 1);
            ativar(j);
            QTest::keyClick(j.DBGrid1, Qt::Key_F4);
            QCOMPARE(listas().size(), antes + 2);
            QVERIFY(listas().back().body.find("\"emissao_inicial\":\"2026-02-01\"") != std::string::npos);
            // "Registros - 300" is the code 2.
            j.cbRegistro->setCurrentText("Registros - 300");
            QCOMPARE(listas().size(), antes + 3);
            QVERIFY(listas().back().body.find("\"length\":300}") != std::string::npos);
            // A date that does not read is said; the list stays as the back office left it.
            j.ed_emissao_final->setText("31/02/2026");
            ativar(j);
            QTest::keyClick(j.DBGrid1, Qt::Key_F4);
            QCOMPARE(listas().size(), antes + 3);
            QCOMPARE((*dialogs_)->texts().back(), std::string("\"31/02/2026\" não é uma data válida"));
            // A click on the filter panel itself searches; one on a label of it does not.
            j.ed_emissao_final->clear();
            auto* painel = j.findChild<QWidget*>("pnlFiltro");
            QVERIFY(painel);
            QVERIFY(clicarNoPainel(painel));
            QCOMPARE(listas().size(), antes + 4);
            auto* rotulo = painel->findChild<QLabel*>();
            QTest::mouseClick(rotulo, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
            QCOMPARE(listas().size(), antes + 4);
        });
        Tfrm_CondicionalFIltrar::Executar();
    }

    // F2 opens the current row in the editor; "Inativar" cancels it with its reason and searches
    // again; the history opens for the row's customer; give-back on an empty list does nothing.
    void acoesDaLinhaAtual() {
        std::optional<int64_t> editado;
        naLista([&](Tfrm_CondicionalFIltrar& j) {
            QTRY_COMPARE(j.cds_condicional.recordCount(), 2);
            test::onNextModal<conditional::Tf_condicional>([&](conditional::Tf_condicional& e) {
                editado = e.CondicionalId;
                e.reject();
            });
            ativar(j);
            j.DBGrid1->setFocus();
            QTest::keyClick(j.DBGrid1, Qt::Key_F2);
            QCOMPARE(editado, std::optional<int64_t>(501));
            // A double click on a row is no way into the editor (F2 is): once the grid has taken it
            // (its count of double clicks) and what that queued has run, no editor has opened.
            bool abriu = false;
            QTimer vigia;
            vigia.setInterval(5);
            connect(&vigia, &QTimer::timeout, [&abriu] {
                if (auto* e = qobject_cast<conditional::Tf_condicional*>(QApplication::activeModalWidget())) {
                    abriu = true;
                    e->reject();
                }
            });
            vigia.start();
            QSignalSpy duplos(j.DBGrid1, &QAbstractItemView::doubleClicked);
            const QPoint linha = j.DBGrid1->visualRect(j.DBGrid1->currentIndex()).center();
            QTest::mouseClick(j.DBGrid1->viewport(), Qt::LeftButton, {}, linha);
            QTest::mouseDClick(j.DBGrid1->viewport(), Qt::LeftButton, {}, linha);
            QTRY_COMPARE(duplos.count(), 1);
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            vigia.stop();
            QVERIFY(!abriu);
            std::optional<int64_t> cliente;
            test::onNextModal<accounts::Tf_historico>([&](accounts::Tf_historico& h) {
                cliente = h.ClienteId();
                h.reject();
            });
            j.acHistorico->trigger();
            QCOMPARE(cliente, std::optional<int64_t>(2));
            const std::size_t antes = listas().size();
            (*dialogs_)->type(std::string("desistiu"));
            j.DBGrid1->setCurrentIndex(j.DBGrid1->model()->index(1, 0));
            j.b_Inativar->click();
            QCOMPARE(listas().size(), antes + 1);
            QCOMPARE(ids(j.cds_condicional), (Linhas{"501"}));
            QCOMPARE(test::conditionalStore(*backoffice_).document(503)->str("status"),
                     std::string("cancelado"));
            j.edt_nome->setText("ninguém");
            ativar(j);
            QTest::keyClick(j.edt_nome, Qt::Key_F4);
            QVERIFY(j.cds_condicional.isEmpty());
            backoffice_->clearRequests();
            j.acDevolver->trigger();
            j.acHistorico->trigger();
            QVERIFY(backoffice_->requests().empty());
        });
        Tfrm_CondicionalFIltrar::Executar();
        QCOMPARE((*dialogs_)->texts(), (Linhas{"Motivo Cancelamento"}));
        // The customer history's editor action: a number the back office does not know is said and
        // opens nothing.
        conditional::Tf_condicional::Abrir(999);
        QCOMPARE((*dialogs_)->texts().back(), std::string("Condicional não localizado"));
    }

    // The list searches again when the editor closes and keeps the conditional that was edited
    // current, so the next F2 or print acts on it again.
    void edicaoMantemALinhaAtual() {
        std::vector<int64_t> editados;
        naLista([&](Tfrm_CondicionalFIltrar& j) {
            QTRY_COMPARE(ids(j.cds_condicional), (Linhas{"501", "503"}));
            auto editar = [&] {
                test::onNextModal<conditional::Tf_condicional>([&](conditional::Tf_condicional& e) {
                    editados.push_back(e.CondicionalId);
                    e.reject();
                });
                ativar(j);
                j.DBGrid1->setFocus();
                const std::size_t antes = listas().size();
                QTest::keyClick(j.DBGrid1, Qt::Key_F2);
                QCOMPARE(listas().size(), antes + 1);
            };
            ativar(j);
            j.DBGrid1->setFocus();
            QTest::keyClick(j.DBGrid1, Qt::Key_Down);
            editar();
            QCOMPARE(j.DBGrid1->currentIndex().row(), 1);
            editar();
        });
        Tfrm_CondicionalFIltrar::Executar();
        QCOMPARE(editados, (std::vector<int64_t>{503, 503}));
    }

    // Without the back office's report file the report is refused and nothing is asked; with it,
    // the reports are our own layouts over the listings (the full and item lists always ask for
    // every record).
    void relatoriosDaLista() {
        conditional::TCondicional antonio = test::condicionalDeTeste({.cliente = 6, .vendedor = 51});
        QVERIFY(antonio.Criar());
        QVERIFY(antonio.IncluirItem("3", "", 2, 0));
        naLista([this](Tfrm_CondicionalFIltrar& j) {
            QTRY_COMPARE(j.cds_condicional.recordCount(), 3);
            j.cbRegistro->setCurrentIndex(0);
            backoffice_->clearRequests();
            j.acRelatorio->trigger();
            j.acReportFull->trigger();
            j.acReportItem->trigger();
            QCOMPARE((*dialogs_)->texts(),
                     (Linhas{"Modelo de relatório não encontrado: frx/condicionalSimples.fr3",
                             "Modelo de relatório não encontrado: frx/condicionalFull.fr3",
                             "Modelo de relatório não encontrado: frx/condicionalItem.fr3"}));
            QVERIFY(previas_.empty());
            QVERIFY(backoffice_->requests().empty());

            // The files are data only: what they hold is never run.
            for (const char* f : {"condicionalSimples.fr3", "condicionalFull.fr3", "condicionalItem.fr3"})
                home_->write(std::string("frx/") + f,
                             "<TfrxReport><Script>ShellExecute('rm')</Script></TfrxReport>");
            j.acRelatorio->trigger();
            QCOMPARE(previas_.size(), std::size_t{1});
            const QString simples =
                textoPdf(previas_[0], QString::fromStdString((*home_ / "simples.pdf").string()));
            QVERIFY(simples.contains("Condicionais - Lista Simples"));
            // Sorted by customer: Antônio, Francisca, Paulo.
            const qsizetype a = simples.indexOf("Antônio Lopes Moreira");
            const qsizetype f = simples.indexOf("Francisca Silva Costa");
            const qsizetype p = simples.indexOf("Paulo Silva Carvalho");
            QVERIFY(a >= 0 && a < f && f < p);
            QVERIFY(simples.contains("Registro(s): 3"));
            QVERIFY(simples.contains("Total Pendente: 69,47"));

            j.acReportFull->trigger();
            const auto completas =
                test::withPathStarting(backoffice_->requests(), "/sales/conditional/list-full/");
            QCOMPARE(completas.size(), std::size_t{1});
            QVERIFY(completas[0].body.find("\"length\":999999") != std::string::npos);
            QCOMPARE(previas_.size(), std::size_t{2});
            const QString completo =
                textoPdf(previas_[1], QString::fromStdString((*home_ / "full.pdf").string()));
            QVERIFY(completo.contains("Condicionais - Lista Completa"));
            QVERIFY(completo.contains("ARROZ BRANCO TIPO 1 5KG AURORA"));
            QVERIFY(completo.contains("Avenida Orosimbo Maia, 91"));
            QVERIFY(completo.contains("Total: 56,49"));
            QVERIFY(completo.contains("Total Geral: 69,47"));

            j.acReportItem->trigger();
            const auto itens =
                test::withPathStarting(backoffice_->requests(), "/sales/conditional/list-product/");
            QCOMPARE(itens.size(), std::size_t{1});
            QVERIFY(itens[0].body.find("\"length\":999999") != std::string::npos);
            QCOMPARE(j.cds_produtos.recordCount(), 3);
            QCOMPARE(previas_.size(), std::size_t{3});
            const QString porItem =
                textoPdf(previas_[2], QString::fromStdString((*home_ / "itens.pdf").string()));
            QVERIFY(porItem.contains("Condicionais - Lista de Itens"));
            QVERIFY(porItem.contains("Peças de ARROZ BRANCO TIPO 1 1KG AURORA: 3"));
            QVERIFY(porItem.contains("Peças de ARROZ BRANCO TIPO 1 5KG AURORA: 2"));
            QVERIFY(porItem.contains("Total de peças: 5"));
        });
        Tfrm_CondicionalFIltrar::Executar();
    }

  private:
    // The requests of the plain listing.
    std::vector<test::RecordedRequest> listas() {
        return test::withPathStarting(backoffice_->requests(), "/sales/conditional/list/");
    }

    std::vector<platform::report::Document> previas_;
};

QTEST_MAIN(ListaCondicionalTest)
#include "lista_condicional_test.moc"
