// The product search window and the variant pick on a terminal of the sample shop, offscreen: the
// typing-pause timer driven tick by tick, the filters, the balance colours, the keyboard, the pick
// through the session's picker fields, the filter memory, the two messages, and the variant pick
// answering the item add's seam.
#include <QApplication>
#include <QBrush>
#include <QToolButton>
#include <QtTest>

#include <cstdio>
#include <memory>
#include <string>

#include "platform/ui/qt_dialogs.h"
#include "sale/item/item_add.h"
#include "sale/ui/f_produtosPesquisa.h"
#include "sale/ui/f_produtosPesquisaSelecao.h"
#include "startup/base/historico_busca.h"
#include "startup/database/estrutura.h"
#include "startup/loja_local.h"
#include "support/backoffice/sample_back_office.h"
#include "support/modal.h"
#include "support/scripted_dialogs.h"
#include "support/temp_home.h"

using namespace pdv;
namespace loja = pdv::test::loja;
namespace json = pdv::platform::json;
using sale::Tf_produtosPesquisa;
using sale::Tf_produtosPesquisaSelecao;
using startup::Sessao;

namespace {

constexpr const char* kToken = "ABCDEF0123456789ABCDEF0123456789";

// A window of the test, active: its timer never fires by itself; the test ticks it.
std::unique_ptr<Tf_produtosPesquisa> janela() {
    auto j = std::make_unique<Tf_produtosPesquisa>();
    j->Timer1->setInterval(24 * 3600 * 1000);
    j->show();
    j->activateWindow();
    if (!QTest::qWaitForWindowActive(j.get())) qWarning("the search window did not become active");
    return j;
}

// A modal window the test acts on is closed when the act ends, even by a failed check.
struct FecharAoFim {
    QDialog& janela;
    ~FecharAoFim() {
        if (janela.isVisible()) janela.reject();
    }
};

// A product with two variants or more that the search lists (company 1, location 1, table 1).
std::string produtoComGrades() {
    return loja::valor(
        "select p.id from produtos p join produtos_preco_venda v on v.produto_id = p.id and v.tabela_id = 1"
        " join produtos_empresa pe on pe.produto_id = p.id and pe.empresa_id = 1"
        " join produtos_estoque e on e.produto_empresa_id = pe.id and e.produto_armazenamento_id = 1"
        " where p.ativo = 'true' and p.gradeamento_id > 0 and p.tipo_produto = 'P'"
        " and coalesce(p.requisitar_referencia, 'false') <> 'true'"
        " group by p.id having count(*) >= 2 order by p.id limit 1");
}

QString coluna(const Tf_produtosPesquisa& j, int linha, const char* campo) {
    return j.gridProdutos->model()->index(linha, j.qItens.fieldIndex(campo)).data().toString();
}

void tecla(QWidget* w, Qt::Key k) {
    QTest::keyClick(w, k);
}

}  // namespace

class ProdutosPesquisaTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TempHome> home_;
    std::unique_ptr<test::ScopedDialogs> dialogs_;
    test::SampleShop shop_{test::sampleDataDir()};

  private slots:
    void init() {
        home_ = std::make_unique<test::TempHome>();
        dialogs_ = std::make_unique<test::ScopedDialogs>();
        startup::DataModuleCreate();
        loja::carregarLoja(shop_);
        loja::sql("update quv_pdv set id = 7, token_remoto = ?", {std::string(kToken)});
        loja::abrirSessao(kToken);
        QVERIFY(pdv::test::verificarIndicesProdutos());
        startup::resetSearchHistory();
    }
    void cleanup() {
        sale::seams::productVariantPicker.clear();
        startup::releaseSession();
        startup::Tdm::destroy();
        dialogs_.reset();
        home_.reset();
    }

    // The pause after typing: a search runs at the first tick that sees the counted texts as long
    // as at the tick before; two letters typed between ticks make one search, a replaced letter or
    // the product-code box search at the next tick.
    void pausaDeDigitacao() {
        auto j = janela();
        QVERIFY(j->Timer1->isActive());  // the search after showing
        QCOMPARE(j->PesquisasFeitas, 0);
        j->Timer1Timer();
        QCOMPARE(j->PesquisasFeitas, 1);
        QVERIFY(!j->Timer1->isActive());
        QVERIFY(j->qItens.recordCount() > 100);
        QCOMPARE(j->StatusPanel->text(),
                 "Registro(s) Encontrado(s): " + QString::number(j->qItens.recordCount()));

        QTest::keyClicks(j->edt_descricao, "ar");
        QVERIFY(j->Timer1->isActive());
        j->Timer1Timer();  // the length moved since the last tick
        QCOMPARE(j->PesquisasFeitas, 1);
        QTest::keyClicks(j->edt_descricao, "roz");
        j->Timer1Timer();
        QCOMPARE(j->PesquisasFeitas, 1);
        j->Timer1Timer();
        QCOMPARE(j->PesquisasFeitas, 2);
        QVERIFY(!j->Timer1->isActive());
        QVERIFY(j->qItens.recordCount() >= 3);
        for (int i = 0; i < j->qItens.recordCount(); ++i)
            QVERIFY2(coluna(*j, i, "descricao").contains("ARROZ"), qPrintable(coluna(*j, i, "descricao")));

        // One letter for another: the length stays, the next tick searches.
        j->edt_descricao->setText("arroy");
        j->Timer1Timer();
        QCOMPARE(j->PesquisasFeitas, 3);
        QCOMPARE(j->qItens.recordCount(), 0);
        QCOMPARE(j->StatusPanel->text(), QString("Registro(s) Encontrado(s): 0"));

        j->edt_descricao->clear();
        j->Timer1Timer();
        j->Timer1Timer();
        QCOMPARE(j->PesquisasFeitas, 4);
        QTest::keyClicks(j->edt_CodigoProduto, "5");
        j->Timer1Timer();
        QCOMPARE(j->PesquisasFeitas, 5);
        QCOMPARE(j->qItens.recordCount(), 1);
        QCOMPARE(coluna(*j, 0, "id"), QString("5"));

        // F4 searches at once.
        QTest::keyClicks(j->edt_marca, "zzz");
        j->Timer1->stop();
        tecla(j->edt_marca, Qt::Key_F4);
        QCOMPARE(j->PesquisasFeitas, 6);
        QCOMPARE(j->qItens.recordCount(), 0);
    }

    // The pause after typing keeps the timer's rhythm, on a short interval with real keys: the
    // ticks go on while keys keep coming (a key never restarts the timer), no search runs while
    // the text keeps growing between two ticks, and once the keys stop the search runs one or two
    // ticks after the last one, with what was typed.
    void ritmoComTeclasReais() {
        auto j = std::make_unique<Tf_produtosPesquisa>();
        j->Timer1->setInterval(10);
        j->show();
        j->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(j.get()));
        QTRY_COMPARE(j->PesquisasFeitas, 1);  // the search after showing
        const int pesquisas = j->PesquisasFeitas;
        const int ciclos = j->CiclosFeitos();
        // One key after another, each followed by whatever is due, until five ticks came; a timer
        // restarted by every key would not tick before the keys run out.
        constexpr int kMaximoTeclas = 1000;
        int teclas = 0;
        for (; j->CiclosFeitos() < ciclos + 5 && teclas < kMaximoTeclas; ++teclas) {
            QTest::keyClick(j->edt_descricao, Qt::Key_A);
            QCoreApplication::processEvents();
        }
        QVERIFY2(j->CiclosFeitos() >= ciclos + 5,
                 qPrintable(QString("%1 ciclos em %2 teclas").arg(j->CiclosFeitos() - ciclos).arg(teclas)));
        QCOMPARE(j->PesquisasFeitas, pesquisas);

        j->edt_descricao->selectAll();
        QTest::keyClicks(j->edt_descricao, "arroz");
        const int ultimaTecla = j->CiclosFeitos();
        QTRY_COMPARE(j->PesquisasFeitas, pesquisas + 1);
        QVERIFY2(j->CiclosFeitos() - ultimaTecla <= 2,
                 qPrintable(QString::number(j->CiclosFeitos() - ultimaTecla)));
        QVERIFY(j->qItens.recordCount() >= 3);
        for (int i = 0; i < j->qItens.recordCount(); ++i)
            QVERIFY2(coluna(*j, i, "descricao").contains("ARROZ"), qPrintable(coluna(*j, i, "descricao")));
    }

    // The buttons carry the window's own captions; each one's tip names its key, the key its
    // action answers to.
    void legendasETeclas() {
        auto j = janela();
        QStringList legendas, dicas;
        for (const QToolButton* b : j->findChildren<QToolButton*>()) {
            const QAction* a = b->defaultAction();
            QVERIFY(a);
            QVERIFY(!a->shortcut().isEmpty());
            QCOMPARE(b->toolTip(), b->text() + " (" + a->shortcut().toString(QKeySequence::NativeText) + ")");
            legendas << b->text();
            dicas << b->toolTip();
        }
        QCOMPARE(legendas, (QStringList{"Busca", "Estoque Outras Lojas", "Info Produtos", "Historico Vendas",
                                        "Fechar"}));
        QCOMPARE(dicas.first(), QString("Busca (F4)"));
        QCOMPARE(dicas.last(), QString("Fechar (Esc)"));
    }

    // Saldo red at most 0, blue above; columns and masks; a variant without its grade stock row
    // reads 0.
    void coresDoSaldo() {
        loja::sql(
            "update produtos_estoque set saldo_gerencial = 0 where produto_empresa_id ="
            " (select id from produtos_empresa where produto_id = 1 and empresa_id = 1)"
            " and produto_armazenamento_id = 1");
        auto j = janela();
        j->edt_referencia->setText("REF0100");
        j->Timer1Timer();
        j->Timer1Timer();
        QVERIFY(j->qItens.recordCount() >= 2);
        const int saldo = j->qItens.fieldIndex("saldo");
        const QAbstractItemModel* m = j->gridProdutos->model();
        QStringList titulos;
        for (int c = 0; c < m->columnCount(); ++c)
            if (!j->gridProdutos->isColumnHidden(c)) titulos << m->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(titulos, QStringList({"ID", "Descrição", "Referencia", "Grade", "Grade", "Marca", "Saldo",
                                       "UN", "Valor"}));
        bool vermelho = false, azul = false;
        for (int i = 0; i < j->qItens.recordCount(); ++i) {
            const QColor cor = m->index(i, saldo).data(Qt::ForegroundRole).value<QBrush>().color();
            const double valor = j->qItens.cell(i, saldo).asFloat();
            QCOMPARE(cor, valor <= 0 ? QColor(Qt::red) : QColor(Qt::blue));
            (valor <= 0 ? vermelho : azul) = true;
            QCOMPARE(m->index(i, 0).data(Qt::ForegroundRole).isValid(), false);
        }
        QVERIFY(vermelho && azul);
        QVERIFY(coluna(*j, 0, "valor").startsWith("R$"));
    }

    // Enter on the grid picks the row; a product without grades leaves GradeSelecionada as it was,
    // a variant hands its grade back.
    void escolhaEGrade() {
        const std::string produto = produtoComGrades();
        QVERIFY(!produto.empty());
        test::onNextModal<Tf_produtosPesquisa>([&](Tf_produtosPesquisa& j) {
            FecharAoFim fechar{j};
            QVERIFY(QTest::qWaitForWindowActive(&j));
            j.edt_CodigoProduto->setText(QString::fromStdString(produto));
            j.Timer1->stop();
            j.ac_buscar->trigger();
            QVERIFY(j.qItens.recordCount() >= 2);
            tecla(j.edt_CodigoProduto, Qt::Key_Down);
            QCOMPARE(QApplication::focusWidget(), j.gridProdutos);
            tecla(j.gridProdutos, Qt::Key_Down);
            tecla(j.gridProdutos, Qt::Key_Return);
        });
        QVERIFY(Tf_produtosPesquisa::Escolher(1));
        QCOMPARE(Sessao().IdSelecionado, produto);
        const std::string segunda = loja::valor(
            "select p.gradeamento_id from produtos p where p.id = ? order by p.descricao collate nocase, "
            "p.id,"
            " p.gradeamento_id limit 1 offset 1",
            {produto});
        QCOMPARE(Sessao().GradeSelecionada, segunda);

        test::onNextModal<Tf_produtosPesquisa>([&](Tf_produtosPesquisa& j) {
            FecharAoFim fechar{j};
            QVERIFY(QTest::qWaitForWindowActive(&j));
            j.edt_CodigoProduto->setText("5");
            j.Timer1->stop();
            j.ac_buscar->trigger();
            const QRect celula = j.gridProdutos->visualRect(j.gridProdutos->model()->index(0, 1));
            QVERIFY2(celula.isValid(), "the first row is not laid out");
            // A double click is a click and then the second press.
            QTest::mouseClick(j.gridProdutos->viewport(), Qt::LeftButton, {}, celula.center());
            QTest::mouseDClick(j.gridProdutos->viewport(), Qt::LeftButton, {}, celula.center());
        });
        QVERIFY(Tf_produtosPesquisa::Escolher());
        QCOMPARE(Sessao().IdSelecionado, std::string("5"));
        QCOMPARE(Sessao().GradeSelecionada, std::string());
    }

    // Down, Left and Right move between the boxes and the grid; Up on the first row goes back.
    void teclado() {
        auto j = janela();
        j->Timer1Timer();
        QVERIFY(QTest::qWaitForWindowActive(j.get()));
        j->edt_descricao->setFocus();
        const auto foco = [] { return QApplication::focusWidget(); };
        tecla(j->edt_descricao, Qt::Key_Right);
        QCOMPARE(foco(), j->edt_marca);
        tecla(j->edt_marca, Qt::Key_Right);
        QCOMPARE(foco(), j->edt_referencia);
        tecla(j->edt_referencia, Qt::Key_Right);
        QCOMPARE(foco(), j->edt_GTIN);
        tecla(j->edt_GTIN, Qt::Key_Left);
        QCOMPARE(foco(), j->edt_referencia);
        tecla(j->edt_referencia, Qt::Key_Left);
        QCOMPARE(foco(), j->edt_marca);
        tecla(j->edt_marca, Qt::Key_Left);
        QCOMPARE(foco(), j->edt_descricao);
        j->edt_CodigoProduto->setFocus();
        tecla(j->edt_CodigoProduto, Qt::Key_Left);
        QCOMPARE(foco(), j->edt_referencia);
        tecla(j->edt_referencia, Qt::Key_Down);
        QCOMPARE(foco(), j->gridProdutos);
        tecla(j->gridProdutos, Qt::Key_Down);
        QCOMPARE(j->gridProdutos->currentIndex().row(), 1);
        tecla(j->gridProdutos, Qt::Key_Up);
        QCOMPARE(j->gridProdutos->currentIndex().row(), 0);
        QCOMPARE(foco(), j->gridProdutos);
        tecla(j->gridProdutos, Qt::Key_Up);
        QCOMPARE(foco(), j->edt_descricao);
        j->edt_descricao->setText("arroz");
        tecla(j->edt_descricao, Qt::Key_Return);
        QCOMPARE(foco(), j->gridProdutos);
        QVERIFY(j->isVisible());
    }

    // Esc closes without a pick; the boxes come back at the next opening while the option is on.
    void escEMemoria() {
        Sessao().Config.set("historicoBuscaProdutos", true);
        test::onNextModal<Tf_produtosPesquisa>([](Tf_produtosPesquisa& j) {
            FecharAoFim fechar{j};
            QVERIFY(QTest::qWaitForWindowActive(&j));
            j.edt_descricao->setText("arroz");
            j.edt_marca->setText("aurora");
            j.edt_CodigoProduto->setText("3");
            tecla(j.edt_descricao, Qt::Key_Escape);
        });
        QVERIFY(!Tf_produtosPesquisa::Escolher());
        QCOMPARE(Sessao().IdSelecionado, std::string());

        auto j = janela();
        QCOMPARE(j->edt_descricao->text(), QString("arroz"));
        QCOMPARE(j->edt_marca->text(), QString("aurora"));
        QCOMPARE(j->edt_CodigoProduto->text(), QString("3"));
        QCOMPARE(j->edt_GTIN->text(), QString());
        j->Timer1Timer();
        j->Timer1Timer();
        QCOMPARE(j->qItens.recordCount(), 1);
        j->close();
        j.reset();

        Sessao().Config.set("historicoBuscaProdutos", false);
        j = janela();
        QCOMPARE(j->edt_descricao->text(), QString());
        // Stored whatever the option says.
        j->edt_GTIN->setText("789");
        j->close();
        QCOMPARE(startup::HistoricoBusca()["f_produtosPesquisa"].asObject()["edt_GTIN"].asString(),
                 std::string("789"));
    }

    // The two checks stop the search and keep the rows.
    void mensagens() {
        auto j = janela();
        j->Timer1Timer();
        const int linhas = j->qItens.recordCount();
        QVERIFY(linhas > 0);
        loja::sql("update quv_pdv set produtos_armazenamento_id = 0");
        Sessao().LimparCache();
        tecla(j->edt_descricao, Qt::Key_F4);
        QCOMPARE((*dialogs_)->texts().back(),
                 std::string("Tabela de Armazenamento não informado(armazenamento_id)"));
        QCOMPARE(j->qItens.recordCount(), linhas);

        loja::sql("update quv_pdv set produtos_armazenamento_id = 1, tabela_preco_id = 0");
        Sessao().LimparCache();
        auto k = janela();
        platform::ui::guard([&] { k->Timer1Timer(); });
        QCOMPARE((*dialogs_)->texts().back(),
                 std::string("Tabela de Preço padrão não informado(tabela_preco_id)"));
        QCOMPARE(k->qItens.recordCount(), 0);
    }

    // The variant pick: Enter picks the current row (grade "0" included), Esc picks nothing.
    void selecaoDeGrade() {
        json::Array linhas;
        for (int g : {0, 12}) {
            json::Object& o = linhas.addObject();
            o.put("id", 77);
            o.put("descricao", "CAMISA");
            o.put("grade_id", g);
            o.put("n_marca", "MARCA");
            o.put("saldo", 3.0);
            o.put("un_medida", "UN");
            o.put("grade_1", g ? "G" : "");
            o.put("grade_2", "AZUL");
            o.put("valor", 1234.5);
        }
        test::onNextModal<Tf_produtosPesquisaSelecao>([](Tf_produtosPesquisaSelecao& j) {
            FecharAoFim fechar{j};
            QVERIFY(QTest::qWaitForWindowActive(&j));
            QCOMPARE(j.StatusPanel->text(), QString("Registro(s) Encontrado(s): 2"));
            QCOMPARE(j.windowTitle(), QString("Tobrik Sistemas :: Selecção de Grade"));
            QCOMPARE(j.gridProdutos->model()->index(1, 2).data().toString(), QString("G"));
            tecla(j.gridProdutos, Qt::Key_Return);
        });
        const auto escolha = Tf_produtosPesquisaSelecao::Escolher(linhas, "Registro(s) Encontrado(s): 2");
        QVERIFY(escolha);
        QCOMPARE(escolha->produtoId, std::string("77"));
        QCOMPARE(escolha->gradeId, std::string("0"));

        test::onNextModal<Tf_produtosPesquisaSelecao>(
            [](Tf_produtosPesquisaSelecao& j) { tecla(j.gridProdutos, Qt::Key_Escape); });
        QVERIFY(!Tf_produtosPesquisaSelecao::Escolher(linhas, ""));
    }

    // The item add's picker: a code that names a product with grades opens the pick, and the
    // variant picked is the one added.
    void selecaoNaInclusaoDeItem() {
        sale::seams::productVariantPicker.fill(&Tf_produtosPesquisaSelecao::Escolher);
        const std::string produto = produtoComGrades();
        QVERIFY(!produto.empty());
        loja::sql("update produtos_estoque_grade set saldo_gerencial = 100");
        const int64_t venda = loja::novoRascunho();
        std::string escolhida;
        test::onNextModal<Tf_produtosPesquisaSelecao>([&](Tf_produtosPesquisaSelecao& j) {
            FecharAoFim fechar{j};
            QVERIFY(QTest::qWaitForWindowActive(&j));
            QVERIFY(j.qItens.recordCount() >= 2);
            escolhida = j.qItens.cell(1, j.qItens.fieldIndex("grade_id")).asString();
            tecla(j.gridProdutos, Qt::Key_Down);
            tecla(j.gridProdutos, Qt::Key_Return);
        });
        char codigo[16];
        std::snprintf(codigo, sizeof codigo, "8%06lld9", std::stoll(produto));
        QVERIFY(sale::AdicionarItemVenda(codigo, venda, false, 1, 0, -1));
        QCOMPARE(
            loja::valor("select produto_id || '/' || grade_id from venda_itens where hibrido_venda_id = ?",
                        {venda}),
            produto + "/" + escolhida);
    }
};

int main(int argc, char** argv) {
    platform::ui::Application app(argc, argv);
    ProdutosPesquisaTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "produtos_pesquisa_test.moc"
