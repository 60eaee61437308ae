// The selection of a conditional's kept items, headless: the counters, "Marcar Todos", only the
// tick box editable, F6 inserting the ticked rows into the sale together, Esc inserting nothing,
// and a failed insertion leaving the sale as it was and the window open.
#include <QApplication>
#include <QtTest>

#include "conditional/ui/f_selecionaItensCondicional.h"
#include "platform/format/format.h"
#include "platform/json/json.h"
#include "sale/ui/terminal_venda.h"
#include "startup/session/untCasasDecimais.h"
#include "support/modal.h"

using namespace pdv;
using conditional::Tf_selecionaItensCondicional;
using test::naJanela;
namespace json = platform::json;

namespace {

// Three rows, all ticked, with item ids 9001 to 9003 and quantities 1 to 3. Only the third has a
// grade ("COR", "AZUL"), which is why its sale line reads "CAMISA COR AZUL 3.0" while the others
// read plain "CAMISA".
json::Array linhas() {
    json::Array l;
    for (int i = 0; i < 3; ++i)
        l.add(json::Object{{"seleciona", true},
                           {"produto_id", 1 + i},
                           {"condicional_item_id", 9001 + i},
                           {"descricao", "CAMISA"},
                           {"quantidade", 1 + i},
                           {"valor_final", 10.0},
                           {"valor_bruto", 12.0},
                           {"desc_grade_1", i == 2 ? "COR" : ""},
                           {"grade_1", i == 2 ? "AZUL" : ""},
                           {"status", "aberto"},
                           {"origem_mercadoria", "condicional"}});
    return l;
}

// The counters' text of a number of rows: the shop's quantity mask.
QString q(double n) {
    // The counters are compared with the shop's own quantity formatting, so the checks do not
    // depend on a fixed number of decimals.
    return QString::fromStdString(
        platform::format::formatFloat(startup::MascaraDecimal(7, "Q", false, false), n));
}

// Ticks or unticks a row by setting the check state of column 0 through the grid's model. QVERIFY
// fails the test if the model refuses the change.
void marcar(Tf_selecionaItensCondicional& j, int linha, bool marcada) {
    QAbstractItemModel* m = j.gridItens->model();
    QVERIFY(m->setData(m->index(linha, 0), marcada ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole));
}

}  // namespace

// Each test opens its own terminal and a new sale. The window is worked through the naJanela
// callback while Executar runs. Results are read back from venda_itens by the sale's
// hibrido_venda_id.
class SelecaoItensTest : public QObject {
    Q_OBJECT

  private slots:
    // Unticking row 0 moves one row between the counters, from 3 and 0 to 2 and 1. F6 then inserts
    // rows 1 and 2, items 9002 and 9003, in row order.
    void osMarcadosEntramNaVendaJuntos() {
        test::TerminalVenda t;
        const int64_t venda = t.novaVenda();
        naJanela<Tf_selecionaItensCondicional>([](Tf_selecionaItensCondicional& j) {
            QCOMPARE(j.windowTitle(), QString("Varnel Sistemas  : Faturar"));
            QCOMPARE(j.lSelecionado->text(), q(3));
            QCOMPARE(j.lItens->text(), q(0));
            marcar(j, 0, false);
            QCOMPARE(j.lSelecionado->text(), q(2));
            QCOMPARE(j.lItens->text(), q(1));
            // Only the tick box takes edits: the grade, quantity and value stay as the item has them.
            QAbstractItemModel* m = j.gridItens->model();
            // setData must return false for each of these columns; only column 0's check state may
            // change.
            for (const char* campo : {"grade_1", "grade_2", "quantidade", "valor_final", "descricao"})
                QVERIFY(!m->setData(m->index(1, j.cds_itens.fieldIndex(campo)), QString("X")));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
        });
        QVERIFY(Tf_selecionaItensCondicional::Executar(linhas(), venda));
        QCOMPARE(
            t.linhas("select condicional_item_id || ' ' || descricao || ' ' || quantidade from venda_itens "
                     "where hibrido_venda_id = " +
                     std::to_string(venda) + " order by hibrido_id"),
            (std::vector<std::string>{"9002 CAMISA 2.0", "9003 CAMISA COR AZUL 3.0"}));
    }

    // Both ways out (F6 with nothing ticked, and Esc with everything ticked) make Executar return
    // false and leave the sale without items.
    void semMarcadosOuComEscNadaEntra() {
        test::TerminalVenda t;
        const int64_t venda = t.novaVenda();
        naJanela<Tf_selecionaItensCondicional>([](Tf_selecionaItensCondicional& j) {
            j.ckMarcar->click();  // unticks every row
            QCOMPARE(j.lSelecionado->text(), q(0));
            QCOMPARE(j.lItens->text(), q(3));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
        });
        QVERIFY(!Tf_selecionaItensCondicional::Executar(linhas(), venda));
        naJanela<Tf_selecionaItensCondicional>(
            [](Tf_selecionaItensCondicional& j) { QTest::keyClick(&j, Qt::Key_Escape); });
        QVERIFY(!Tf_selecionaItensCondicional::Executar(linhas(), venda));
        QVERIFY(
            t.linhas("select 1 from venda_itens where hibrido_venda_id = " + std::to_string(venda)).empty());
    }

    void umaFalhaNaoDeixaNadaNaVendaEAJanelaAberta() {
        test::TerminalVenda t;
        const int64_t venda = t.novaVenda();
        // This SQLite trigger aborts any insert of item 9003, the third row, so the first F6 fails
        // part way.
        t.sql(
            "create trigger recusa before insert on venda_itens when new.condicional_item_id = 9003 "
            "begin select raise(abort, 'recusado'); end");
        naJanela<Tf_selecionaItensCondicional>([&t](Tf_selecionaItensCondicional& j) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
            QVERIFY(j.isVisible());
            QVERIFY(j.ac_confirma->isEnabled());
            // The trigger's 'recusado' text must reach the message the terminal recorded.
            QVERIFY(t.ultimo().find("recusado") != std::string::npos);
            // Leaving the failing row out, a second confirmation goes through.
            marcar(j, 2, false);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
        });
        QVERIFY(Tf_selecionaItensCondicional::Executar(linhas(), venda));
        // Exactly 9001 and 9002, each once. This shows the failed first F6 kept none of the rows
        // it had already inserted before reaching 9003.
        QCOMPARE(t.linhas("select condicional_item_id from venda_itens where hibrido_venda_id = " +
                          std::to_string(venda) + " order by hibrido_id"),
                 (std::vector<std::string>{"9001", "9002"}));
    }
};

QTEST_MAIN(SelecaoItensTest)
#include "selecao_itens_test.moc"
