// The give-back window against the sample back office, headless and by its keys: scans in the
// code field, "Devolvendo" as the only column edited and kept within what the customer holds, F6
// sending the marked quantities once, and nothing sent without a quantity marked.
#include <QApplication>
#include <QtTest>

#include <memory>

#include "conditional/condicional_de_teste.h"
#include "conditional/controller_condicional.h"
#include "conditional/ui/f_condicionalExtorno.h"
#include "platform/format/format.h"
#include "sale/ui/terminal_venda.h"
#include "sale/ui/view_produtos_consulta.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "startup/session/untCasasDecimais.h"
#include "support/backoffice/client_conf.h"
#include "support/backoffice/conditional_routes.h"
#include "support/backoffice/recorded_requests.h"
#include "support/modal.h"

using namespace pdv;
using conditional::Tf_condicionalExtorno;
using test::naJanela;
namespace json = platform::json;

namespace {

// Types the text into the code field and presses Return, which the window takes as one scan; a
// quantity may come before "*", as in "3*7896000000019" or "0,1*3".
void digitar(Tf_condicionalExtorno& j, const QString& texto) {
    QTest::keyClicks(j.ed_codigo, texto);
    QTest::keyClick(j.ed_codigo, Qt::Key_Return);
}

// Formats a count with the session's thousands mask, so the expected label text matches what the
// window shows, e.g. milhar(3) for the three pieces of the conditional made in init.
QString milhar(double n) {
    return QString::fromStdString(platform::format::formatFloat(startup::Sessao().MascaraMilhar(), n));
}

}  // namespace

// The shop and its back office are opened once for the whole case, so conditionals made by earlier
// functions stay there; each function gets a new terminal and, from init, a new conditional.
class DevolucaoJanelaTest : public QObject, test::JanelasNaLoja {
    Q_OBJECT

  private slots:
    void initTestCase() { abrirLoja(); }
    void cleanupTestCase() { fecharLoja(); }

    // Each function starts with a conditional of 2 of product 1 and 1 of product 3, three pieces
    // in all, whose id is kept in id_.
    void init() {
        abrirTerminal();
        startup::Sessao().UsuarioSenha = "1234";
        conditional::TCondicional c = test::condicionalDeTeste();
        QVERIFY(c.Criar());
        QVERIFY(c.IncluirItem("1", "", 2, 0));
        QVERIFY(c.IncluirItem("3", "", 1, 0));
        id_ = c.Id;
    }
    void cleanup() { fecharTerminal(); }

    void escaneiaCorrigeEDevolve() {
        naJanela<Tf_condicionalExtorno>([](Tf_condicionalExtorno& j) {
            QVERIFY(j.ed_codigo->hasFocus());
            QCOMPARE(j.lTotalItens->text(), milhar(3));
            // A double click on an item shows its product in the price consultation, and edits
            // nothing.
            const int linha = 1;
            const QString produto =
                QString::fromStdString(j.qItens.cell(linha, j.qItens.fieldIndex("produto_id")).asString());
            QString consultado;
            // Runs once the price consultation is modal, done waiting and showing a product; it
            // records the product id and rejects the dialog so the double click returns to the
            // give-back window.
            test::whenReady(
                [] {
                    auto* c = qobject_cast<sale::TfrmConsultaPreco*>(QApplication::activeModalWidget());
                    return c && !c->Esperando() && !c->lProduto->text().isEmpty();
                },
                [&] {
                    auto* c = qobject_cast<sale::TfrmConsultaPreco*>(QApplication::activeModalWidget());
                    consultado = QString::fromStdString(c->ProdutoId);
                    c->reject();
                },
                "the price consultation with its product");
            const QModelIndex celula = j.gridItens->model()->index(linha, j.qItens.fieldIndex("descricao"));
            // A double click is a click and then the second press.
            QTest::mouseClick(j.gridItens->viewport(), Qt::LeftButton, Qt::NoModifier,
                              j.gridItens->visualRect(celula).center());
            QTest::mouseDClick(j.gridItens->viewport(), Qt::LeftButton, Qt::NoModifier,
                               j.gridItens->visualRect(celula).center());
            // QTRY, because the consultation opens and is answered from the event loop, after the
            // double click has been sent.
            QTRY_COMPARE(consultado, produto);
            // No cell editor opened.
            QVERIFY(j.gridItens->viewport()->findChildren<QWidget*>().isEmpty());
            // Focus goes back to the give-back window and its code field; otherwise the keys sent
            // by digitar would not reach ed_codigo.
            j.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&j));
            j.ed_codigo->setFocus();
            // Worked case: 3 are asked, the row of product 1 holds 2, so 2 are marked and the 1
            // left over is reported in the "Quantidade Superior ao esperado" message checked after
            // the window closes.
            digitar(j, "3*7896000000019");  // two fit the row of product 1
            QCOMPARE(j.qItens.cell(0, j.qItens.fieldIndex("qtde_devolvida")).asFloat(), 2.0);
            QCOMPARE(j.LDevolvendo->text(), milhar(2));

            // Only "Devolvendo" is edited, and only within what the customer holds.
            QAbstractItemModel* m = j.gridItens->model();
            const int devolvendo = j.qItens.fieldIndex("qtde_devolvida");
            // setData returns false here: the quantity column takes no edits.
            QVERIFY(!m->setData(m->index(1, j.qItens.fieldIndex("quantidade")), 9.0));
            // 5 is more than the 1 of product 3 held: setData still returns true, but the cell
            // keeps 0 and the "between 0 and" message is shown; -1 is kept out the same way.
            QVERIFY(m->setData(m->index(1, devolvendo), 5.0));
            QCOMPARE(j.qItens.cell(1, devolvendo).asFloat(), 0.0);
            QVERIFY(m->setData(m->index(1, devolvendo), -1.0));
            QCOMPARE(j.qItens.cell(1, devolvendo).asFloat(), 0.0);
            // The 1 of product 3 plus the 2 of product 1 cover all three pieces, so nothing is
            // pending.
            QVERIFY(m->setData(m->index(1, devolvendo), 1.0));
            QCOMPARE(j.lItensPendente->text(), milhar(0));
            QTest::keyClick(j.ed_codigo, Qt::Key_F6);
            QVERIFY(!j.isVisible());
        });
        (*dialogs_)->answer(false);  // no reprint
        Tf_condicionalExtorno::AbrirDevolucao(id_);
        // Messages in the order shown: the over-quantity scan, then the out-of-range edit, with
        // the reprint question last.
        const auto textos = (*dialogs_)->texts();
        QCOMPARE(textos.at(0),
                 std::string("Quantidade Superior ao esperado: ") +
                     platform::format::formatFloat(startup::MascaraDecimal(7, "Q", false, false), 1));
        QVERIFY(textos.at(1).starts_with("Quantidade devolvida deve estar entre 0 e "));
        QCOMPARE(textos.back(), std::string("Reemprimir"));

        const std::optional<json::Object> doc = test::conditionalStore(*backoffice_).document(id_);
        QVERIFY(doc.has_value());
        json::Object d = *doc;
        // Every piece came back, so the back office marks the conditional concluded, with one
        // give-back entry per row.
        QCOMPARE(d.str("status"), std::string("concluido"));
        QCOMPARE(d.arr("devolvido").size(), std::size_t{2});
        QCOMPARE(d.arr("devolvido")[0].asObject()["quantidade"].asNumber(), 2.0);
    }

    // 0,1 and then 0,2 of the 0,3 the customer holds: all of it marked, nothing refused, and the
    // give-back goes as 0.3.
    void fracaoDevolvidaEmPartes() {
        conditional::TCondicional c = test::condicionalDeTeste();
        QVERIFY(c.Criar());
        QVERIFY(c.IncluirItem("3", "", 0.3, 0));
        // Cleared so that only this function's give-back is counted below.
        backoffice_->clearRequests();
        naJanela<Tf_condicionalExtorno>([](Tf_condicionalExtorno& j) {
            // Both scans add to the same row, reaching the whole 0,3 held, so no message comes
            // before the reprint question.
            digitar(j, "0,1*3");
            digitar(j, "0,2*3");
            QCOMPARE(j.qItens.cell(0, j.qItens.fieldIndex("qtde_devolvida")).asFloat(), 0.3);
            QCOMPARE(j.lItensPendente->text(), milhar(0));
            QTest::keyClick(j.ed_codigo, Qt::Key_F6);
            QVERIFY(!j.isVisible());
        });
        (*dialogs_)->answer(false);  // no reprint
        Tf_condicionalExtorno::AbrirDevolucao(c.Id);
        QCOMPARE((*dialogs_)->texts(), std::vector<std::string>{"Reemprimir"});
        const auto envios = test::withPathContaining(backoffice_->requests(), "give-back");
        QCOMPARE(envios.size(), std::size_t{1});
        // Typed with a decimal comma, the quantity goes to the back office in JSON with a point.
        QVERIFY(envios[0].body.find("\"quantidade\":0.3}") != std::string::npos);
    }

    void semQuantidadeNadaEEnviado() {
        backoffice_->clearRequests();
        naJanela<Tf_condicionalExtorno>([](Tf_condicionalExtorno& j) {
            // F6 with nothing marked is refused and leaves the window open; Escape closes it, and
            // the reprint question is still asked.
            QTest::keyClick(j.ed_codigo, Qt::Key_F6);
            QVERIFY(j.isVisible());
            QTest::keyClick(j.ed_codigo, Qt::Key_Escape);
        });
        (*dialogs_)->answer(false);
        Tf_condicionalExtorno::AbrirDevolucao(id_);
        QCOMPARE((*dialogs_)->texts(),
                 (std::vector<std::string>{"Nenhuma quantidade informada para devolução", "Reemprimir"}));
        QVERIFY(test::withPathContaining(backoffice_->requests(), "give-back").empty());
    }

    // The open items could not be read: the refusal is shown, and neither an empty window nor the
    // reprint question follows.
    void cargaRecusadaNemJanelaNemReimpressao() {
        bool aberta = false;
        // A zero timer fires once events are processed: if AbrirDevolucao opened a modal dialog,
        // the timer rejects it and records that it was open.
        QTimer::singleShot(0, [&aberta] {
            if (auto* janela = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                aberta = true;
                janela->reject();
            }
        });
        // An id the sample back office does not hold, so loading the open items fails.
        Tf_condicionalExtorno::AbrirDevolucao(987654);
        // Lets the timer run when AbrirDevolucao returned without entering an event loop of its
        // own.
        QCoreApplication::processEvents();
        QVERIFY(!aberta);
        QCOMPARE((*dialogs_)->texts(), std::vector<std::string>{"Condicional não localizado"});
    }

  private:
    // Set by init for each function and read by the functions that give back that conditional.
    int64_t id_ = 0;
};

QTEST_MAIN(DevolucaoJanelaTest)
#include "devolucao_janela_test.moc"
