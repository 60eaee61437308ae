// The sale window on a counter terminal of the sample shop (layout "balcao"), headless: items typed
// row by row in the grid with Enter (code, quantity, discount, final value) and written through at
// once with live totals, the product search for a row without a code, deleting a row, Esc on an
// edit, and the "Aplicar ST" box with the ICMS ST column.
#include <QApplication>
#include <QtTest>

#include <memory>

#include "sale/ui/f_produtosPesquisa.h"
#include "sale/ui/form_venda.h"
#include "sale/ui/grade_balcao.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "support/modal.h"
#include "terminal_venda.h"

using namespace pdv;
using sale::Tform_venda;
using sale::TqBalcaoItens;
namespace loja = test::loja;

namespace {

// Keys typed where the focus is (the grid, or the cell editor the first key opened).
void teclar(const QString& texto) {
    for (const QChar c : texto)
        QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
}

void enter() {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
}

QString celula(Tform_venda& j, int linha, int coluna) {
    return j.qbalcaoitens->data(j.qbalcaoitens->index(linha, coluna), Qt::DisplayRole).toString();
}

int colunaAtual(Tform_venda& j) {
    return j.gridBalcao->currentIndex().column();
}

}  // namespace

class BalcaoJanelaTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TerminalVenda> t_;
    int64_t venda_ = 0;

    // The draft's stored rows: product, quantity, valor, valor_unitario, valor_final, vl_desconto,
    // aliq_desconto, vl_produtos.
    std::vector<std::string> linhas() {
        return t_->linhas(
            "select produto_id, quantidade, valor, valor_unitario, valor_final, round(vl_desconto, 4), "
            "round(aliq_desconto, 4), round(vl_produtos, 4) from venda_itens where hibrido_venda_id = " +
            std::to_string(venda_) + " order by hibrido_id");
    }

    void abrir(Tform_venda& j) {
        j.show();
        j.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&j));
        QVERIFY(!j.pnlBalcao->isHidden());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(j.gridBalcao));
    }

  private slots:
    void init() {
        t_ = std::make_unique<test::TerminalVenda>();
        t_->sql("update quv_pdv set layout = 'balcao', active_checkout = 'false'");
        startup::Sessao().LimparCache();
        venda_ = t_->novaVenda();
        t_->sql("update vendas set aplicar_st = 'false' where hibrido_id = ?", {venda_});
    }

    void cleanup() { t_.reset(); }

    void linhaDigitadaColunaPorColunaComTotais() {
        Tform_venda j;
        abrir(j);
        QCOMPARE(j.qbalcaoitens->rowCount(), 0);
        QVERIFY(j.cb_tabela->isEnabled());

        // Enter on an empty grid: a placeholder row, on the product column.
        enter();
        QCOMPARE(j.qbalcaoitens->rowCount(), 1);
        QCOMPARE(celula(j, 0, TqBalcaoItens::ColDescricao), QString("#"));
        QCOMPARE(colunaAtual(j), int(TqBalcaoItens::ColProduto));

        // The code fills that very row, which is written at once; then the quantity column.
        teclar("1");
        enter();
        QCOMPARE(linhas(), std::vector<std::string>{"1|1|27.9|27.9|27.9|0|0|27.9"});
        QCOMPARE(j.qbalcaoitens->rowCount(), 1);
        QCOMPARE(celula(j, 0, TqBalcaoItens::ColDescricao).isEmpty(), false);
        QVERIFY(celula(j, 0, TqBalcaoItens::ColDescricao) != "#");
        QCOMPARE(celula(j, 0, TqBalcaoItens::ColMarca),
                 QString::fromStdString(
                     t_->linhas("select pm.descricao from produtos p join produtos_marcas pm on "
                                "pm.id = p.marca_id where p.id = 1")
                         .at(0)));
        QCOMPARE(colunaAtual(j), int(TqBalcaoItens::ColQuantidade));
        QVERIFY(!j.cb_tabela->isEnabled());  // the table changes only on an empty sale

        teclar("3");
        enter();
        QCOMPARE(linhas(), std::vector<std::string>{"1|3|27.9|27.9|27.9|0|0|83.7"});
        QCOMPARE(colunaAtual(j), int(TqBalcaoItens::ColDesconto));
        QCOMPARE(j.lBalcaoTotalLiquido->text(), QString("R$ 83,70"));

        // 10 % off: 2.79 a unit, 3 x 25.11 on the line; the totals show it at once.
        teclar("10");
        enter();
        QCOMPARE(linhas(), std::vector<std::string>{"1|3|27.9|27.9|25.11|2.79|10|75.33"});
        QCOMPARE(colunaAtual(j), int(TqBalcaoItens::ColValorFinal));
        QCOMPARE(j.lBalcaoTotalBruto->text(), QString("R$ 83,70"));
        QCOMPARE(j.lBalcaoTotalDesconto->text(), QString("R$ 8,37"));
        QCOMPARE(j.lBalcaoTotalLiquido->text(), QString("R$ 75,33"));

        // A final value above the price raises it: no discount; then a new row.
        teclar("30,00");
        enter();
        QCOMPARE(linhas(), std::vector<std::string>{"1|3|30|30|30|0|0|90"});
        QCOMPARE(j.lBalcaoTotalLiquido->text(), QString("R$ 90,00"));
        QCOMPARE(j.lBalcaoTotalDesconto->text(), QString("R$ 0,00"));
        QCOMPARE(j.qbalcaoitens->rowCount(), 2);
        QCOMPARE(celula(j, 1, TqBalcaoItens::ColDescricao), QString("#"));
        QCOMPARE(colunaAtual(j), int(TqBalcaoItens::ColProduto));

        // Esc drops the new placeholder, and leaves the window open.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(j.qbalcaoitens->rowCount(), 1);
        QVERIFY(j.isVisible());
        QCOMPARE(linhas().size(), std::size_t(1));

        // Arrows off an untouched placeholder drop it; nothing is saved.
        j.gridBalcao->NovaLinhaBalcao();
        QTest::keyClick(j.gridBalcao, Qt::Key_Right);
        QTest::keyClick(j.gridBalcao, Qt::Key_Up);
        QCOMPARE(j.qbalcaoitens->rowCount(), 1);
        QCOMPARE(linhas().size(), std::size_t(1));

        // Enter on the product column of a priced row goes to its quantity, no new lookup.
        j.gridBalcao->setCurrentIndex(j.qbalcaoitens->index(0, TqBalcaoItens::ColProduto));
        enter();
        QCOMPARE(colunaAtual(j), int(TqBalcaoItens::ColQuantidade));
        QCOMPARE(linhas().size(), std::size_t(1));

        // Not a number: refused with a message, the row as it was.
        teclar("abc");
        enter();
        QCOMPARE(t_->textos(), std::vector<std::string>{"Valor Invalido"});
        QCOMPARE(linhas(), std::vector<std::string>{"1|3|30|30|30|0|0|90"});
        // The refused text is not confirmed: the quantity is typed again.
        QCOMPARE(colunaAtual(j), int(TqBalcaoItens::ColQuantidade));
        // Nor is a refused code: no search opens over a placeholder saved without a product.
        j.gridBalcao->NovaLinhaBalcao();
        teclar("7a");
        enter();
        QCOMPARE(t_->ultimo(), std::string("Produto Invalido"));
        QCOMPARE(linhas().size(), std::size_t(1));
        QCOMPARE(colunaAtual(j), int(TqBalcaoItens::ColProduto));
    }

    void produtoPelaPesquisaEUmCodigoQueNaoExiste() {
        Tform_venda j;
        abrir(j);
        enter();
        // No code: the product search, on the sale's price table.
        test::onNextModal<sale::Tf_produtosPesquisa>([](sale::Tf_produtosPesquisa& p) {
            QCOMPARE(p.TabelaPrecoId, int64_t{1});
            p.edt_GTIN->setText("7896000000200");
            p.Timer1->stop();
            p.ac_buscar->trigger();
            p.gridProdutosDblClick();
        });
        enter();
        QCOMPARE(linhas(), std::vector<std::string>{"20|1|5.99|5.99|5.99|0|0|5.99"});
        QCOMPARE(colunaAtual(j), int(TqBalcaoItens::ColQuantidade));

        // An unknown code: the add says so, the placeholder stays saved without a price and the
        // product is typed again.
        j.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&j));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(j.gridBalcao));
        j.gridBalcao->NovaLinhaBalcao();
        teclar("99999");
        enter();
        QCOMPARE(t_->ultimo(), std::string("Produto Invalido"));
        QCOMPARE(colunaAtual(j), int(TqBalcaoItens::ColProduto));
        QCOMPARE(t_->linhas("select descricao, produto_id from venda_itens where produto_id = 99999"),
                 std::vector<std::string>{"#|99999"});
    }

    // A kit typed in a row comes in as its components' rows; the row it was typed in goes.
    void kitDigitadoNaLinha() {
        t_->sql(
            "insert into produtos (id, descricao, tipo_produto, unidade_id, marca_id, ativo, gradeamento_id, "
            "ignorar_campanhas, clube_desconto, cashback_ativo, requisitar_referencia) values (900100, "
            "'KIT', "
            "'K', 1, 1, 'true', 0, 'false', 'false', 'false', 'false')");
        t_->sql(
            "insert into produtos_empresa (id, produto_id, empresa_id, ativo) values (900100, 900100, 1, "
            "'true')");
        t_->sql(
            "insert into produtos_estoque (id, produto_empresa_id, produto_armazenamento_id, "
            "saldo_gerencial) "
            "values (900100, 900100, 1, 10)");
        t_->sql(
            "insert into produtos_preco_venda (id, produto_empresa_id, produto_id, tabela_id, valor, "
            "acima_de, "
            "valor_acima, clube, permitir_desconto, cashback, ativo) values (900100, 900100, 900100, 1, 9, "
            "0, 0, "
            "0, 'true', 0, 'true')");
        const int64_t componentes[] = {1, 20};
        for (int64_t c : componentes) {
            t_->sql(
                "insert into produtos_kits (id, produto_kit_id, produto_id, quantidade, ativo) values (?, "
                "900100, "
                "?, 1, 'true')",
                {900100 + c, c});
            t_->sql(
                "insert into produtos_kits_tabela (id, produto_kit_id, tabela_id, valor) values (?, ?, 1, "
                "4.5)",
                {900100 + c, 900100 + c});
        }
        Tform_venda j;
        abrir(j);
        enter();
        teclar("900100");
        enter();
        QCOMPARE(t_->textos(), std::vector<std::string>{});
        QCOMPARE(t_->linhas("select produto_id, descricao_adicional from venda_itens order by produto_id"),
                 (std::vector<std::string>{"1|Kit(900100)", "20|Kit(900100)"}));
        QCOMPARE(j.qbalcaoitens->rowCount(), 2);
        QCOMPARE(j.lBalcaoTotalLiquido->text(), QString("R$ 9,00"));
    }

    // Delivery control on: a new row takes the delivery combo's choice; the entrega cell is a
    // check box toggled by the space bar or a click, and saved at once.
    void entregaPorLinha() {
        t_->sql("update quv_pdv set gerar_controle_entrega = 'true'");
        startup::Sessao().LimparCache();
        Tform_venda j;
        abrir(j);
        QVERIFY(!j.cb_entrega->isHidden());
        QVERIFY(!j.gridBalcao->isColumnHidden(TqBalcaoItens::ColEntrega));
        j.cb_entrega->setCurrentIndex(1);  // "Não"
        j.gridBalcao->setFocus();
        enter();
        teclar("20");
        enter();
        const std::string entrega = "select entrega from venda_itens where produto_id = 20";
        QCOMPARE(t_->linhas(entrega), std::vector<std::string>{"false"});

        j.gridBalcao->setCurrentIndex(j.qbalcaoitens->index(0, TqBalcaoItens::ColEntrega));
        QTest::keyClick(j.gridBalcao, Qt::Key_Space);
        QCOMPARE(t_->linhas(entrega), std::vector<std::string>{"true"});
        QCOMPARE(
            j.qbalcaoitens->data(j.qbalcaoitens->index(0, TqBalcaoItens::ColEntrega), Qt::CheckStateRole),
            QVariant(Qt::Checked));
        j.gridBalcao->gridBalcaoCellClick(j.qbalcaoitens->index(0, TqBalcaoItens::ColEntrega));
        QCOMPARE(t_->linhas(entrega), std::vector<std::string>{"false"});
        QVERIFY(!j.qbalcaoitens->Editando());
    }

    // A save the database refuses is shown, and the row shows what the table holds.
    void gravacaoRecusada() {
        t_->sql(
            "insert into venda_itens (hibrido_venda_id, produto_id, descricao, quantidade, valor, "
            "valor_unitario, valor_final, vl_produtos) values (?, 20, 'CREAM CRACKER', 2, 5.99, 5.99, 5.99, "
            "11.98)",
            {venda_});
        t_->sql(
            "create trigger recusa before update of quantidade on venda_itens begin select raise(abort, "
            "'disco cheio'); end");
        Tform_venda j;
        abrir(j);
        j.gridBalcao->setCurrentIndex(j.qbalcaoitens->index(0, TqBalcaoItens::ColQuantidade));
        teclar("5");
        enter();
        QCOMPARE(t_->textos(), std::vector<std::string>{"Não foi possível gravar o item: disco cheio"});
        QVERIFY(!j.qbalcaoitens->Editando());
        QCOMPARE(celula(j, 0, TqBalcaoItens::ColQuantidade).left(1), QString("2"));
        QCOMPARE(j.lBalcaoTotalLiquido->text(), QString("R$ 11,98"));
    }

    // A quantity that takes the line beyond money is refused before anything is written, and the
    // row and the totals stay as the table holds them.
    void quantidadeQueLevaALinhaAlemDoDinheiro() {
        t_->sql(
            "insert into venda_itens (hibrido_venda_id, produto_id, descricao, quantidade, valor, "
            "valor_unitario, valor_final, vl_produtos) values (?, 20, 'CREAM CRACKER', 1, 500000000000000, "
            "500000000000000, 500000000000000, 500000000000000)",
            {venda_});
        const std::vector<std::string> antes = linhas();
        Tform_venda j;
        abrir(j);
        QVERIFY(t_->textos().empty());
        const QString total = j.lBalcaoTotalLiquido->text();
        j.gridBalcao->setCurrentIndex(j.qbalcaoitens->index(0, TqBalcaoItens::ColQuantidade));
        teclar("2");
        enter();
        QCOMPARE(t_->textos(), std::vector<std::string>{"Valor Invalido"});
        QCOMPARE(linhas(), antes);
        QVERIFY(!j.qbalcaoitens->Editando());
        QCOMPARE(celula(j, 0, TqBalcaoItens::ColQuantidade).left(1), QString("1"));
        QCOMPARE(j.lBalcaoTotalLiquido->text(), total);
        QCOMPARE(total, QString("R$ 500.000.000.000.000,00"));
    }

    // A final value below zero, typed or left by a discount above the whole price, is no price:
    // "Valor Invalido", and the row and the totals stay as the table holds them. 0 is a price.
    void precoAbaixoDeZeroRecusado() {
        t_->sql(
            "insert into venda_itens (hibrido_venda_id, produto_id, descricao, quantidade, valor, "
            "valor_unitario, valor_final, vl_produtos) values (?, 20, 'CREAM CRACKER', 2, 5.99, 5.99, 5.99, "
            "11.98)",
            {venda_});
        const std::vector<std::string> antes = linhas();
        Tform_venda j;
        abrir(j);
        QCOMPARE(j.lBalcaoTotalLiquido->text(), QString("R$ 11,98"));

        // Typed: refused at once, and typed again.
        j.gridBalcao->setCurrentIndex(j.qbalcaoitens->index(0, TqBalcaoItens::ColValorFinal));
        teclar("-5");
        enter();
        QCOMPARE(t_->textos(), std::vector<std::string>{"Valor Invalido"});
        QCOMPARE(colunaAtual(j), int(TqBalcaoItens::ColValorFinal));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(linhas(), antes);
        QCOMPARE(celula(j, 0, TqBalcaoItens::ColValorFinal), QString("5,99"));
        QCOMPARE(j.lBalcaoTotalLiquido->text(), QString("R$ 11,98"));

        // 150 % off: the row's final value would be -3,00.
        t_->dialogs->clear();
        j.gridBalcao->setCurrentIndex(j.qbalcaoitens->index(0, TqBalcaoItens::ColDesconto));
        teclar("150");
        enter();
        QCOMPARE(t_->textos(), std::vector<std::string>{"Valor Invalido"});
        QVERIFY(!j.qbalcaoitens->Editando());
        QCOMPARE(linhas(), antes);
        QCOMPARE(celula(j, 0, TqBalcaoItens::ColValorFinal), QString("5,99"));
        QCOMPARE(j.lBalcaoTotalLiquido->text(), QString("R$ 11,98"));

        // The whole price off: a line of nothing.
        t_->dialogs->clear();
        j.gridBalcao->setCurrentIndex(j.qbalcaoitens->index(0, TqBalcaoItens::ColValorFinal));
        teclar("0");
        enter();
        QCOMPARE(t_->textos(), std::vector<std::string>{});
        QCOMPARE(linhas(), std::vector<std::string>{"20|2|5.99|5.99|0|5.99|100|0"});
        QCOMPARE(j.lBalcaoTotalLiquido->text(), QString("R$ 0,00"));
    }

    void excluirUmaVezEEscNaEdicao() {
        t_->sql(
            "insert into venda_itens (hibrido_venda_id, produto_id, descricao, quantidade, valor, "
            "valor_unitario, valor_final, vl_produtos, vl_icms_st, status) values (?, 20, 'CREAM CRACKER', "
            "2, "
            "5.99, 5.99, 5.99, 11.98, 1.5, 'rascunho')",
            {venda_});
        t_->sql(
            "insert into venda_itens (hibrido_venda_id, produto_id, descricao, quantidade, valor, "
            "valor_unitario, valor_final, vl_produtos) values (?, 1, 'OUTRO', 1, 27.9, 27.9, 27.9, 27.9)",
            {venda_});
        Tform_venda j;
        abrir(j);
        QCOMPARE(j.qbalcaoitens->rowCount(), 2);
        QCOMPARE(j.lBalcaoTotalLiquido->text(), QString("R$ 39,88"));

        // Esc in a cell editor drops what was typed; the window stays.
        j.gridBalcao->setCurrentIndex(j.qbalcaoitens->index(0, TqBalcaoItens::ColQuantidade));
        teclar("7");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(j.isVisible());
        QCOMPARE(celula(j, 0, TqBalcaoItens::ColQuantidade).left(1), QString("2"));
        // Esc on a row changed but not saved: the change is dropped.
        QVERIFY(j.qbalcaoitens->setData(j.qbalcaoitens->index(0, TqBalcaoItens::ColQuantidade), "9",
                                        Qt::EditRole));
        QVERIFY(j.qbalcaoitens->Editando());
        QTest::keyClick(j.gridBalcao, Qt::Key_Escape);
        QVERIFY(!j.qbalcaoitens->Editando());
        QVERIFY(j.isVisible());
        QCOMPARE(t_->textos(), std::vector<std::string>{});
        QCOMPARE(t_->linhas("select quantidade from venda_itens where produto_id = 20"),
                 std::vector<std::string>{"2"});

        // An arrow saves and recomputes the row, then moves.
        teclar("4");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QCOMPARE(j.gridBalcao->currentIndex().row(), 1);
        QCOMPARE(t_->linhas("select quantidade, vl_produtos from venda_itens where produto_id = 20"),
                 std::vector<std::string>{"4|23.96"});
        QCOMPARE(j.lBalcaoTotalLiquido->text(), QString("R$ 51,86"));

        // "Aplicar ST": the ICMS ST column and the net total follow it, and the sale keeps it.
        QVERIFY(j.gridBalcao->isColumnHidden(TqBalcaoItens::ColIcmsSt));
        j.findChild<QCheckBox*>("ckAplicarSt")->click();
        QVERIFY(!j.gridBalcao->isColumnHidden(TqBalcaoItens::ColIcmsSt));
        QCOMPARE(j.lBalcaoTotalICMSST->text(), QString("R$ 1,50"));
        QCOMPARE(j.lBalcaoTotalLiquido->text(), QString("R$ 53,36"));
        QCOMPARE(t_->linhas("select aplicar_st from vendas where hibrido_id = " + std::to_string(venda_)),
                 std::vector<std::string>{"true"});

        // Ctrl+Delete answered No: nothing; Delete answered Yes: the row, once, asked once.
        j.gridBalcao->setCurrentIndex(j.qbalcaoitens->index(0, TqBalcaoItens::ColProduto));
        t_->dialogs->answer(false);
        QTest::keyClick(j.gridBalcao, Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(linhas().size(), std::size_t(2));
        t_->dialogs->clear();
        t_->dialogs->answer(true);
        QTest::keyClick(j.gridBalcao, Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(t_->textos(), std::vector<std::string>{"Deletar Este Registro?"});
        QCOMPARE(t_->linhas("select produto_id from venda_itens"), std::vector<std::string>{"1"});
        QCOMPARE(j.qbalcaoitens->rowCount(), 1);
        QCOMPARE(j.lBalcaoTotalLiquido->text(), QString("R$ 27,90"));
    }
};

QTEST_MAIN(BalcaoJanelaTest)
#include "balcao_janela_test.moc"
