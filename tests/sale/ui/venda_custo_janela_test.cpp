// The cost view window on a draft of the sample shop: its list, its masks and its totals, and the
// keyboard (Esc closes it).
#include <QtTest>

#include "platform/db/query.h"
#include "platform/ui/qt_dialogs.h"
#include "sale/ui/f_vendaCusto.h"
#include "startup/loja_local.h"
#include "support/backoffice/sample_back_office.h"
#include "support/modal.h"
#include "support/scripted_dialogs.h"
#include "support/temp_home.h"

using namespace pdv;
namespace loja = pdv::test::loja;

// One test stores a draft sale with three items straight in the database and opens the cost window
// on it. While the window is open it reads the grid and the figures, then checks them after the
// window has closed.
class VendaCustoJanelaTest : public QObject {
    Q_OBJECT

  private slots:
    void listaEFigurasDaVenda() {
        test::TempHome home;
        test::ScopedDialogs dialogs;
        test::SampleShop shop(test::sampleDataDir());
        startup::DataModuleCreate();
        loja::carregarLoja(shop);
        loja::abrirSessao("ABCDEF0123456789ABCDEF0123456789");
        // Draft 41 is the key passed to Executar below, and the items point at it through
        // hibrido_venda_id.
        loja::sql(
            "insert into vendas (hibrido_id, status, empresa_id, pdv_id, serie_id) values (41, 'rascunho', "
            "1, 7, "
            "3)");
        // Sold at 100 with a cost of 60; one without cost; one cancelled.
        loja::sql(
            "insert into venda_itens (hibrido_venda_id, produto_id, descricao, quantidade, vl_produtos, "
            "custo_unitario, status) values (41, 10, 'CADERNO', 2, 100, 30, 'rascunho'), (41, 11, "
            "'BORRACHA', "
            "1, 20, 0, null), (41, 12, 'ESTOJO', 1, 50, 10, 'cancelada')");

        QStringList linhas;
        QString figuras;
        bool fechou = false;
        // The callback runs while the window is shown and copies what it reads into the locals,
        // which are checked once Executar returns.
        test::onNextModal<sale::Tf_vendaCusto>([&](sale::Tf_vendaCusto& janela) {
            const QAbstractItemModel* m = janela.DBGrid1->model();
            // The first entries of linhas are the column captions, followed by one pipe-joined
            // entry per grid row.
            for (int c = 0; c < m->columnCount(); ++c)
                linhas << m->headerData(c, Qt::Horizontal).toString();
            for (int r = 0; r < m->rowCount(); ++r) {
                QStringList celulas;
                for (int c = 0; c < m->columnCount(); ++c)
                    celulas << m->index(r, c).data().toString();
                linhas << celulas.join("|");
            }
            figuras = QStringList{janela.lCusto->text(), janela.lVenda->text(), janela.lLucro->text(),
                                  janela.lMargem->text(), janela.lMargemContribuicao->text()}
                          .join("|");
            QCOMPARE(janela.windowTitle(), QString("Tobrik Sistemas :: Analise Custo x Vendas"));
            // Esc on the grid must close the window, so fechou samples its visibility right after
            // the key.
            QTest::keyClick(janela.DBGrid1, Qt::Key_Escape);
            fechou = !janela.isVisible();
        });
        sale::Tf_vendaCusto::Executar(41);

        QVERIFY(fechou);
        // The cancelled ESTOJO row is left out. CADERNO: cost 2 x 30 = 60 against 100 leaves 40,
        // so the margin is 40/60 = 66,67 % and the contribution is 40/100 = 40 %. BORRACHA has no
        // cost, so its margin shows 0 and its contribution 100 %.
        QCOMPARE(linhas,
                 (QStringList{"Produto ID", "Descrição", "Sub Total", "Custo", "Lucro Bruto", "Margem",
                              "Contribuição", "11|BORRACHA|R$ 20,00|R$ 0,00|R$ 20,00|% 0,00|% 100,00",
                              "10|CADERNO|R$ 100,00|R$ 60,00|R$ 40,00|% 66,67|% 40,00"}));
        // Totals: cost 60, sales 100 + 20 = 120, profit 60, margin 60/60 = 100 % and contribution
        // 60/120 = 50 %.
        QCOMPARE(figuras, QString("R$ 60,00|R$ 120,00|R$ 60,00|% 100,00|% 50,00"));
        startup::releaseSession();
        startup::Tdm::destroy();
    }
};

int main(int argc, char** argv) {
    platform::ui::Application app(argc, argv);
    // Keeps the application running when the modal window closes, so the test can go on.
    app.setQuitOnLastWindowClosed(false);
    VendaCustoJanelaTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "venda_custo_janela_test.moc"
