// The consultation windows at a checkout of the sample shop, headless: the price consultation by
// the keyboard (grades and their colours, the price tables, the cost, the branch stock, the
// customers holding a product), its pictures and zoom, a hostile picture name and a hostile note
// shown harmlessly, the product sales history and the item history with their reprints, and the
// keys of the sale window and the product search that open them.
#include <QApplication>
#include <QBrush>
#include <QImage>
#include <QTextDocument>
#include <QtTest>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "conditional/condicional_de_teste.h"
#include "conditional/controller_condicional.h"
#include "platform/format/format.h"
#include "platform/format/shop_clock.h"
#include "platform/json/json.h"
#include "platform/paths/paths.h"
#include "sale/ui/f_produtosPesquisa.h"
#include "sale/ui/form_venda.h"
#include "sale/ui/uf_historicoItem.h"
#include "sale/ui/ufrmZoom.h"
#include "sale/ui/view_filtros_estoque_filiais.h"
#include "sale/ui/view_produtos.h"
#include "sale/ui/view_produtos_consulta.h"
#include "startup/base/historico_busca.h"
#include "startup/base/udm.h"
#include "startup/database/estrutura.h"
#include "startup/loja_local.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "support/backoffice/client_conf.h"
#include "support/backoffice/recorded_requests.h"
#include "support/backoffice/sample_back_office.h"
#include "support/modal.h"
#include "support/relogio.h"
#include "support/scripted_dialogs.h"
#include "support/shop/sample_shop.h"
#include "support/temp_home.h"
#include "terminal_venda.h"

using namespace pdv;
using sale::TfrmConsultaPreco;
using test::ativar;
namespace fs = std::filesystem;

namespace {

void teclar(QWidget* w, const QString& texto) {
    QTest::keyClicks(w, texto);
}

QColor corTexto(const QTableView* grade, int linha, int coluna) {
    return grade->model()->index(linha, coluna).data(Qt::ForegroundRole).value<QBrush>().color();
}

QStringList titulosVisiveis(const QTableView* grade) {
    QStringList t;
    for (int c = 0; c < grade->model()->columnCount(); ++c)
        if (!grade->isColumnHidden(c)) t << grade->model()->headerData(c, Qt::Horizontal).toString();
    return t;
}

// Runs act on the next modal window of class W once it is active and waits for no call.
template <class W>
void quandoPronta(std::function<void(W&)> act, std::function<bool(W&)> pronta = {}) {
    test::whenReady(
        [pronta] {
            auto* w = qobject_cast<W*>(QApplication::activeModalWidget());
            return w && !w->Esperando() && (!pronta || pronta(*w));
        },
        [act] { act(*qobject_cast<W*>(QApplication::activeModalWidget())); }, "a ready modal window");
}

// The consultation with its product shown.
void quandoConsultada(std::function<void(TfrmConsultaPreco&)> act) {
    quandoPronta<TfrmConsultaPreco>(std::move(act),
                                    [](TfrmConsultaPreco& j) { return !j.lProduto->text().isEmpty(); });
}

// A modal window the test acts on is closed when the act ends, even by a failed check.
struct FecharAoFim {
    QDialog& janela;
    ~FecharAoFim() {
        if (janela.isVisible()) janela.reject();
    }
};

}  // namespace

class ConsultaJanelaTest : public QObject, test::JanelasNaLoja {
    Q_OBJECT

    // The shop clock of the windows and of the back office for the whole case: 23:30 on 15
    // December 2026 (-03:00).
    test::RelogioFixo relogio_{test::horaLoja(QDate(2026, 12, 15), QTime(23, 30))};

    std::vector<std::string> textos() { return (*dialogs_)->texts(); }
    std::vector<test::RecordedRequest> pedidos(const std::string& rota) {
        return test::withPathStarting(backoffice_->requests(), rota);
    }
    // The body of the last request whose path starts with rota, as compact JSON.
    std::string ultimoCorpo(const std::string& rota) {
        const auto p = pedidos(rota);
        return p.empty() ? std::string() : platform::json::parseObject(p.back().body).toJson();
    }
    fs::path imagens() const { return platform::paths::applicationFolder() / "imagem"; }
    // A new conditional of customer 2 at the back office, holding pieces of a product's variants
    // ("" for none), as the conditional window makes it.
    static void emCondicional(const std::string& produto,
                              const std::vector<std::pair<std::string, double>>& pecas) {
        conditional::TCondicional c = test::condicionalDeTeste();
        QVERIFY(c.Criar());
        for (const auto& [grade, quantidade] : pecas)
            QVERIFY(c.IncluirItem(produto, grade, quantidade, 0));
    }
    std::string impresso() const {
        return fs::exists(*home_ / "impressora.txt") ? home_->read("impressora.txt") : std::string();
    }

  private slots:
    void initTestCase() { abrirLoja(); }
    void cleanupTestCase() { fecharLoja(); }

    void init() {
        abrirTerminal();
        QVERIFY(test::verificarIndicesProdutos());
        test::abrirCaixa(*dialogs_);
        startup::Sessao().Config.set("porta", (*home_ / "impressora.txt").string());
        // The pictures the image download put in place: product 1's two, and a 10x10 default.
        fs::create_directories(imagens() / "1");
        for (const char* f : {"arroz-aurora-5kg.png", "arroz-aurora-5kg-verso.png"})
            fs::copy_file(test::sampleDataDir() / "imagens" / "1" / f, imagens() / "1" / f);
        QImage padrao(10, 10, QImage::Format_RGB32);
        padrao.fill(Qt::red);
        QVERIFY(padrao.save(QString::fromStdString((imagens() / "default.jpg").string())));
        backoffice_->clearRequests();
    }

    void cleanup() {
        sale::seams::productHolders.clear();
        fecharTerminal();
    }

    // Codes typed on the keyboard: Enter without a code asks nothing; Backspace takes the last
    // character and clears the display; a product with grades shows them coloured, its three
    // tables, the cost and the branch stock; the customers holding a grade on conditional sale go
    // through their seam; a refused code shows the back office's message in red. A conditional
    // holds two of the first variant and one of the third.
    void consultaDigitadaComGrades() {
        emCondicional("269", {{"1", 2}, {"3", 1}});
        TfrmConsultaPreco j;
        ativar(j);
        QTest::keyClick(&j, Qt::Key_Return);
        QVERIFY(pedidos("/inventory/product/").empty());
        teclar(&j, "2#");
        QCOMPARE(j.lCodigo->text(), QString("2"));
        QTest::keyClick(&j, Qt::Key_Backspace);
        QCOMPARE(j.lCodigo->text(), QString());
        teclar(&j, "269");
        QTest::keyClick(&j, Qt::Key_Return);
        QVERIFY2(j.lProduto->text().startsWith("269 CAMISETA"), qPrintable(j.lProduto->text()));
        QCOMPARE(j.lCodigo->text(), QString());
        QCOMPARE(j.pnlPreco->text().startsWith("  Valor Unitario:  R$ "), true);
        QCOMPARE(j.lblDisplayMarca->text(), QString("Marca: "));
        QCOMPARE(j.lblCondicional->text(), QString("3,000"));
        QVERIFY(j.TemCondicional);
        QCOMPARE(j.lblCriacao->text().size(), 16);
        QVERIFY(j.btTabelas->isVisible() && j.btVerEstoque->isVisible() && j.btVerCusto->isVisible());
        QVERIFY(j.RxDBGrid1->isVisible() && j.btVerClienteGrid->isVisible());

        // The grades: Disponivel 0 red, above blue; Condicional 2 blue, 0 black.
        QCOMPARE(titulosVisiveis(j.RxDBGrid1),
                 QStringList({"Grade 01", "Grade 02", "Disponivel", "Condicional"}));
        QCOMPARE(j.qGrade.recordCount(), 12);
        const int saldo = j.qGrade.fieldIndex("Saldo"), condicional = j.qGrade.fieldIndex("condicional");
        bool vermelho = false;
        for (int i = 0; i < j.qGrade.recordCount(); ++i) {
            const double s = j.qGrade.cell(i, saldo).asFloat();
            QCOMPARE(corTexto(j.RxDBGrid1, i, saldo), s <= 0 ? QColor(Qt::red) : QColor(Qt::blue));
            vermelho = vermelho || s <= 0;
            const double c = j.qGrade.cell(i, condicional).asFloat();
            QCOMPARE(corTexto(j.RxDBGrid1, i, condicional), c <= 0 ? QColor(Qt::black) : QColor(Qt::blue));
        }
        QVERIFY(vermelho);
        QCOMPARE(j.qGrade.cell(0, condicional).asFloat(), 2.0);

        // Tabelas: one line per table.
        QVERIFY(QTest::qWaitForWindowActive(&j));
        QTest::keyClick(&j, Qt::Key_T, Qt::AltModifier);
        QTRY_COMPARE(textos().size(), std::size_t{1});
        QCOMPARE(QString::fromStdString(textos()[0]).split('\r').size(), 3);
        QVERIFY(textos()[0].find("OUTLET LIQUIDACAO DE") != std::string::npos);
        (*dialogs_)->clear();

        // Ver Clientes: the first grade is on conditional sale, the second is not.
        std::optional<std::pair<int64_t, int64_t>> consultado;
        sale::seams::productHolders.fill(
            [&](int64_t produto, int64_t grade) { consultado = std::make_pair(produto, grade); });
        QTest::keyClick(&j, Qt::Key_V, Qt::AltModifier);
        QTRY_COMPARE(consultado, std::make_optional(std::make_pair(int64_t{269}, int64_t{1})));
        j.RxDBGrid1->setCurrentIndex(j.RxDBGrid1->model()->index(1, 0));
        consultado.reset();
        QTest::keyClick(&j, Qt::Key_V, Qt::AltModifier);
        QTRY_COMPARE(textos().size(), std::size_t{1});
        QVERIFY(!consultado);
        QCOMPARE(textos(), std::vector<std::string>{"Este itens não esta em condicionais"});
        (*dialogs_)->clear();

        // Ver Custo: the average cost with the currency symbol.
        QTest::keyClick(&j, Qt::Key_C, Qt::AltModifier);
        QTRY_COMPARE(textos().size(), std::size_t{1});
        QVERIFY2(textos()[0].rfind("R$ ", 0) == 0, textos()[0].c_str());
        QCOMPARE(pedidos("/sales/order/pdv//item/269/cost").size(), std::size_t{1});
        (*dialogs_)->clear();

        // Ver Estoque Filiais: both branches, the grade columns titled, red where the whole number
        // is 0.
        bool viu = false;
        test::onNextModal<sale::TfrmFiltroEstoqueFiliais>([&](sale::TfrmFiltroEstoqueFiliais& e) {
            FecharAoFim fechar{e};
            QCOMPARE(e.windowTitle(), QString("Tobrik Sistemas : Analise Estoque Filiais"));
            QVERIFY(e.lDescricao->text().startsWith("CAMISETA"));
            QCOMPARE(titulosVisiveis(e.RxDBGrid1),
                     QStringList({"Unidade", "Local", "TAMANHO", "COR", "Saldo", "Condicional"}));
            QCOMPARE(e.qry.recordCount(), 36);
            const int s = e.qry.fieldIndex("saldo");
            for (int i = 0; i < e.qry.recordCount(); ++i)
                QCOMPARE(corTexto(e.RxDBGrid1, i, s),
                         e.qry.cell(i, s).asFloat() >= 1 ? QColor(Qt::black) : QColor(Qt::red));
            QTest::keyClick(e.RxDBGrid1, Qt::Key_Escape);
            viu = !e.isVisible();
        });
        j.btVerEstoque->click();
        QVERIFY(viu);
        QCOMPARE(ultimoCorpo("/inventory/product/stock"), std::string("{\"produtoID\":269}"));

        // A new character clears the product; a refused code shows the reply's message in red.
        teclar(&j, "9");
        QVERIFY(!j.pnlImg->isVisible() && !j.RxDBGrid1->isVisible() && j.lProduto->text().isEmpty());
        teclar(&j, "99999");
        QTest::keyClick(&j, Qt::Key_Return);
        QCOMPARE(j.lProduto->text(), QString("Produto não encontrado"));
        QVERIFY(j.lProduto->styleSheet().contains("red"));
        QCOMPARE(j.lCodigo->text(), QString("999999"));
        QVERIFY(!j.btVerCusto->isVisible());
    }

    // Who holds the product has a key, F9, shown on the caption of the quantity on conditional
    // sale, and does what a click on that quantity does: product 1, held by the sample's
    // conditional 501 (2) and a new one (3), shows 5 held and its available stock less them, and F9
    // hands the product to who-holds with no variant; product 4, held by none, gets the warning;
    // with no product shown F9 does nothing.
    void quemTemOProdutoPelaTecla() {
        std::vector<std::pair<int64_t, int64_t>> consultados;
        sale::seams::productHolders.fill(
            [&](int64_t produto, int64_t grade) { consultados.emplace_back(produto, grade); });
        TfrmConsultaPreco j;
        ativar(j);
        QVERIFY(QTest::qWaitForWindowActive(&j));
        QTest::keyClick(&j, Qt::Key_F9);
        QVERIFY(consultados.empty());
        QVERIFY(textos().empty());

        teclar(&j, "1");
        QTest::keyClick(&j, Qt::Key_Return);
        QTRY_VERIFY(!j.Esperando() && !j.lblCondicional->text().isEmpty());
        // The balance shown, read as a quantity is typed.
        const auto saldo = [&j] {
            return platform::format::valorDigitado(j.lblSaldoDisponivel->text().toStdString()).value_or(-1);
        };
        const platform::format::Centesimos4 antes = saldo();
        QCOMPARE(j.lblCondicional->text(), QString("2,000"));
        emCondicional("1", {{"", 3}});
        teclar(&j, "1");
        QTest::keyClick(&j, Qt::Key_Return);
        QTRY_COMPARE(j.lblCondicional->text(), QString("5,000"));
        QTRY_VERIFY(!j.Esperando());
        QVERIFY(QTest::qWaitForWindowActive(&j));  // the wait window gone
        QCOMPARE(j.lblDisplayCondicional->text(), QString("Em Condicional (F9): "));
        QCOMPARE(saldo(), antes - platform::format::paraFixo(3));
        QTest::keyClick(&j, Qt::Key_F9);
        QTRY_COMPARE(consultados, (std::vector<std::pair<int64_t, int64_t>>{{1, 0}}));
        QVERIFY(textos().empty());

        teclar(&j, "4");
        QTest::keyClick(&j, Qt::Key_Return);
        QTRY_COMPARE(j.lblCondicional->text(), QString("0,000"));
        QTRY_VERIFY(!j.Esperando());
        QVERIFY(QTest::qWaitForWindowActive(&j));
        QTest::keyClick(&j, Qt::Key_F9);
        QTRY_COMPARE(textos(), std::vector<std::string>{"Este itens não esta em condicionais"});
        QCOMPARE(consultados.size(), std::size_t{1});
    }

    // A product looked up at once: its pictures browsed (a named picture missing from the folder
    // shows the default; the ends stay put), zoomed around the mouse; its note shown.
    void imagensEZoom() {
        bool fechou = false;
        quandoConsultada([&](TfrmConsultaPreco& j) {
            FecharAoFim fechar{j};
            QVERIFY2(j.lProduto->text().startsWith("1 ARROZ"), qPrintable(j.lProduto->text()));
            QVERIFY(j.ConsultaDireta && !j.lblInforme->isVisible());
            QVERIFY(!j.RxDBGrid1->isVisible() && !j.btVerClienteGrid->isVisible());
            QVERIFY(j.btTabelas->isVisible());
            QVERIFY(j.dadosAdicionais->toPlainText().contains("grãos longos"));
            const QImage frente(QString::fromStdString((imagens() / "1" / "arroz-aurora-5kg.png").string()));
            const QImage verso(
                QString::fromStdString((imagens() / "1" / "arroz-aurora-5kg-verso.png").string()));
            QCOMPARE(j.Imagens->Atual().size(), frente.size());
            j.btProxima->click();
            QCOMPARE(j.Imagens->Indice, 1);
            QCOMPARE(j.Imagens->Atual().toImage().convertToFormat(QImage::Format_RGB32),
                     verso.convertToFormat(QImage::Format_RGB32));
            j.btProxima->click();
            QCOMPARE(j.Imagens->Indice, 2);
            QCOMPARE(j.Imagens->Atual().size(), QSize(10, 10));  // missing: the default
            j.btProxima->click();
            QCOMPARE(j.Imagens->Indice, 2);
            for (int i = 0; i < 3; ++i)
                j.btAnterior->click();
            QCOMPARE(j.Imagens->Indice, 0);

            bool ampliou = false;
            test::onNextModal<sale::TfrmZoom>([&](sale::TfrmZoom& z) {
                FecharAoFim fecharZoom{z};
                const QSize inicio = z.ImageZoom->size();
                QCOMPARE(inicio, frente.size());
                const QPoint mouse(40, 30);
                for (int i = 0; i < 3; ++i)
                    z.Zoom(true, mouse);
                QCOMPARE(z.ImageZoom->width(), qRound(qRound(qRound(inicio.width() * 1.1) * 1.1) * 1.1));
                QVERIFY(qAbs(z.ImageZoom->width() - inicio.width() * 1.331) <= 2);
                // The point under the mouse stays in place (within the rounding).
                QVERIFY(qAbs(z.ImageZoom->x() - (mouse.x() - mouse.x() * 1.331)) <= 2);
                for (int i = 0; i < 3; ++i)
                    z.Zoom(false, mouse);
                QVERIFY(qAbs(z.ImageZoom->width() - inicio.width() * 1.331 * 0.729) <= 2);
                QTest::keyClick(&z, Qt::Key_Escape);
                ampliou = !z.isVisible();
            });
            QVERIFY(QTest::qWaitForWindowActive(&j));
            QTest::keyClick(&j, Qt::Key_Z, Qt::AltModifier);
            QVERIFY(ampliou);
            QTest::keyClick(&j, Qt::Key_Escape);
            fechou = !j.isVisible();
        });
        TfrmConsultaPreco::ConsultarPreco("1");
        QVERIFY(fechou);
    }

    // A picture name with folder parts keeps only its file name, which must be in the product's
    // folder: the files it points at elsewhere are not shown. The note's script does not run and
    // its remote and local pictures are not fetched. An unreadable creation date is said.
    void nomeDeImagemENotaHostis() {
        quandoConsultada([&](TfrmConsultaPreco& j) {
            FecharAoFim fechar{j};
            QVERIFY2(j.lProduto->text().startsWith("3 ARROZ"), qPrintable(j.lProduto->text()));
            QCOMPARE(j.Imagens->Imagens.size(), std::size_t{2});
            QCOMPARE(j.Imagens->CaminhoImagem(j.Imagens->Imagens[0].file),
                     imagens() / "3" / "arroz-aurora-5kg.png");
            QCOMPARE(j.Imagens->CaminhoImagem(j.Imagens->Imagens[1].file),
                     imagens() / "3" / "arroz-aurora-5kg-verso.png");
            QCOMPARE(j.Imagens->Atual().size(), QSize(10, 10));
            j.btProxima->click();
            QCOMPARE(j.Imagens->Atual().size(), QSize(10, 10));
            const QString nota = j.dadosAdicionais->toPlainText();
            QVERIFY2(nota.contains("Nota do produto") && !nota.contains("ALTERADO"), qPrintable(nota));
            QVERIFY(j.dadosAdicionais->RecursosRecusados >= 1);
            for (const char* fora : {"file:///etc/passwd", "imagem-remota.png"}) {
                const QVariant lido =
                    j.dadosAdicionais->document()->resource(QTextDocument::ImageResource, QUrl(fora));
                QVERIFY2(lido.isNull() || lido.toByteArray().isEmpty(), fora);
            }
            QCOMPARE(j.lblCriacao->text(), QString("Data Cadastro não informado!"));
        });
        TfrmConsultaPreco::ConsultarPreco("3");
        QVERIFY(pedidos("/imagem-remota").empty());
        // Only the lookup (and the token) reached the back office.
        for (const auto& r : backoffice_->requests())
            QVERIFY2(r.path == "/inventory/product/3/info/1/" || r.path.rfind("/auth/token", 0) == 0,
                     r.path.c_str());
    }

    // The product's recent sales since 90 days back, and one printed again; without a product the
    // search refuses.
    void historicoDeVendasDoProduto() {
        startup::Sessao().Config.set("printDireto", true);
        startup::Sessao().Config.set("printModelo", 0);
        sale::TfrmViewProdutos j;
        j.ProdutoId = "1";
        j.Descricao = "ARROZ BRANCO TIPO 1 5KG AURORA";
        ativar(j);
        QTRY_COMPARE(j.qItens.recordCount(), 1);
        QCOMPARE(j.windowTitle(), QString("Varnel Sistemas  :: Historico Produtos"));
        QCOMPARE(j.lblDescricaoProduto->text(), QString("1 - ARROZ BRANCO TIPO 1 5KG AURORA"));
        QCOMPARE(j.edtDataInicial->date(), pdv::platform::format::shopToday().addDays(-90));
        QCOMPARE(titulosVisiveis(j.gridItens), QStringList({"Venda ID", "Data", "Cliente", "Documento",
                                                            "Vendedor", "Qtde", "Valor", "Unidade"}));
        QCOMPARE(j.gridItens->model()->index(0, 0).data().toString(), QString("71001"));
        QVERIFY(j.gridItens->model()
                    ->index(0, j.qItens.fieldIndex("valor_final"))
                    .data()
                    .toString()
                    .startsWith("R$"));
        QVERIFY(j.gridItens->hasFocus());
        const auto corpo =
            test::withPathStarting(backoffice_->requests(), "/inventory/product/historic/sales");
        QCOMPARE(corpo.size(), std::size_t{1});

        (*dialogs_)->answer(false);
        j.MenuItem1->trigger();
        QVERIFY2(impresso().find("1587") != std::string::npos, impresso().c_str());
        QCOMPARE(textos(), std::vector<std::string>{"Reemprimir venda?"});
        (*dialogs_)->clear();

        j.ProdutoId = "";
        j.acFiltro->trigger();
        QCOMPARE(textos(), std::vector<std::string>{"Nenhum Produto Informado para busca"});
    }

    // The customer's purchases of the product, without the description column; with the product
    // cleared, the text filter lists the items whose description holds it, with the column. An
    // unknown product id is said beside the box.
    void historicoDoItem() {
        sale::Tf_historicoItem j;
        j.ClienteId = "2";
        j.ProdutoId = "9";
        ativar(j);
        QTRY_COMPARE(j.qHitorico.recordCount(), 1);
        QCOMPARE(j.lDescricao->text(), QString("ACUCAR REFINADO 1KG"));
        QVERIFY(!j.edtDescricaoContenha->isEnabled());
        const int descricao = j.qHitorico.fieldIndex("descricao");
        QVERIFY(j.DBGrid1->isColumnHidden(descricao));
        QCOMPARE(j.DBGrid1->model()->index(0, 0).data().toString(), QString("71002"));

        j.edtProdutoID->clear();
        QVERIFY(j.edtDescricaoContenha->isEnabled());
        j.edtDescricaoContenha->setText("arroz");
        QVERIFY(QTest::qWaitForWindowActive(&j));
        QTest::keyClick(j.edtDescricaoContenha, Qt::Key_F4);
        QCOMPARE(j.qHitorico.recordCount(), 3);
        QVERIFY(!j.DBGrid1->isColumnHidden(descricao));
        QCOMPARE(
            QString::fromStdString(ultimoCorpo("/sales/order/item/historic")),
            QString::fromStdString(
                std::string(
                    "{\"clienteID\":\"2\",\"produtoID\":\"\",\"n_produto\":\"arroz\",\"dataEmissao\":\"") +
                pdv::platform::format::shopToday().addDays(-90).toString("yyyy-MM-dd").toStdString() +
                "\"}"));

        j.edtProdutoID->setText("424242");
        QVERIFY(j.edtDescricaoContenha->text().isEmpty());
        j.edtProdutoIDExit();
        QCOMPARE(j.lDescricao->text(), QString("Produto não localizado!"));
    }

    // The sale window: F4 opens the consultation waiting for a code, F10 consults the selected
    // item at once, Ctrl+F8 the customer's history of it. The product search: F1 the branch stock
    // of the row's variant, F10 the consultation, F2 the product's sales history.
    void teclasDaVendaEDaPesquisa() {
        sale::Tform_venda v;
        ativar(v);
        QTest::keyClicks(&v, "2*1");
        QTest::keyClick(&v, Qt::Key_Return);
        QVERIFY(v.VendaAtual() > 0);

        std::vector<std::string> abertas;
        test::onNextModal<TfrmConsultaPreco>([&](TfrmConsultaPreco& j) {
            FecharAoFim fechar{j};
            abertas.push_back(j.ConsultaDireta ? "direta" : "digitada");
        });
        v.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&v));
        QTest::keyClick(&v, Qt::Key_F4);
        quandoConsultada([&](TfrmConsultaPreco& j) {
            FecharAoFim fechar{j};
            QVERIFY(j.lProduto->text().startsWith("1 ARROZ"));
            abertas.push_back(j.ConsultaDireta ? "direta" : "digitada");
        });
        v.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&v));
        QTest::keyClick(&v, Qt::Key_F10);
        quandoPronta<sale::Tf_historicoItem>([&](sale::Tf_historicoItem& j) {
            FecharAoFim fechar{j};
            abertas.push_back("item " + j.ProdutoId + " cliente " + j.ClienteId);
        });
        v.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&v));
        QTest::keyClick(&v, Qt::Key_F8, Qt::ControlModifier);
        QCOMPARE(QString::fromStdString(abertas.empty() ? "" : abertas.back()),
                 QString("item 1 cliente 000001"));
        QCOMPARE(abertas, (std::vector<std::string>{"digitada", "direta", "item 1 cliente 000001"}));
        v.close();

        startup::resetSearchHistory();
        sale::Tf_produtosPesquisa p;
        p.Timer1->setInterval(24 * 3600 * 1000);
        ativar(p);
        p.Timer1->stop();
        p.edt_CodigoProduto->setText("269");
        p.Pesquisar();
        QVERIFY(p.qItens.recordCount() > 1);
        abertas.clear();
        test::onNextModal<sale::TfrmFiltroEstoqueFiliais>([&](sale::TfrmFiltroEstoqueFiliais& e) {
            FecharAoFim fechar{e};
            abertas.push_back("estoque " + std::to_string(e.qry.recordCount()));
        });
        p.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&p));
        QTest::keyClick(&p, Qt::Key_F1);
        quandoConsultada([&](TfrmConsultaPreco& j) {
            FecharAoFim fechar{j};
            QVERIFY(j.lProduto->text().startsWith("269 "));
            abertas.push_back("consulta");
        });
        p.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&p));
        QTest::keyClick(&p, Qt::Key_F10);
        quandoPronta<sale::TfrmViewProdutos>([&](sale::TfrmViewProdutos& h) {
            FecharAoFim fechar{h};
            abertas.push_back("historico " + h.ProdutoId + " grade " + h.GradeId);
        });
        p.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&p));
        QTest::keyClick(&p, Qt::Key_F2);
        const std::string grade = p.qItens.cell(0, p.qItens.fieldIndex("grade_id")).asString();
        QCOMPARE(abertas,
                 (std::vector<std::string>{"estoque 3", "consulta", "historico 269 grade " + grade}));
        QCOMPARE(ultimoCorpo("/inventory/product/stock"),
                 "{\"produtoID\":269,\"gradeamentoID\":" + grade + "}");
    }
};

QTEST_MAIN(ConsultaJanelaTest)
#include "consulta_janela_test.moc"
