// The sale window on a checkout terminal of the sample shop, headless: drafts in tabs, new sales
// of each document type, the code line (quantities, scale labels, unknown codes, exchange mode, a
// scanner's burst), the grid and its totals, the product picture, the keys of the supervisor
// actions, and the main window's "Vendas". Also the document type chooser.
#include <QApplication>
#include <QHeaderView>
#include <QtTest>

#include <memory>
#include <optional>

#include "app/ui/frmPrincipal.h"
#include "platform/format/shop_clock.h"
#include "platform/ui/qt_dialogs.h"
#include "sale/ui/f_produtosPesquisa.h"
#include "sale/ui/f_tipoDocumento.h"
#include "sale/ui/form_venda.h"
#include "sale/ui/view_frmVendedorListar.h"
#include "startup/approval/controller_liberacao.h"
#include "startup/backoffice/backoffice.h"
#include "startup/database/estrutura.h"
#include "startup/database/tabelas_terminal.h"
#include "startup/loja_local.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "support/backoffice/sample_back_office.h"
#include "support/files.h"
#include "support/modal.h"
#include "support/relogio.h"
#include "support/scripted_dialogs.h"
#include "support/shop/caixa_de_teste.h"
#include "support/shop/sample_shop.h"
#include "support/temp_home.h"

using namespace pdv;
using sale::Tform_venda;
namespace loja = test::loja;

namespace {

constexpr const char* kToken = "ABCDEF0123456789ABCDEF0123456789";

// A draft as another session left it; returns its hibrido_id.
int64_t rascunho(const std::string& emissao, int64_t serie = 3, int64_t conversao = 0) {
    loja::sql(
        "insert into vendas (status, empresa_id, pdv_id, operador_id, cliente_id, tabela_id, "
        "armazenamento_id, "
        "serie_id, serie_conversao_id, data_emissao, entrada_saida) values ('rascunho', 1, 7, 1, 1, 1, 1, ?, "
        "?, "
        "?, 'S')",
        {serie, conversao == 0 ? platform::db::Param{nullptr} : platform::db::Param{conversao}, emissao});
    return std::stoll(loja::valor("select max(hibrido_id) from vendas"));
}

std::vector<std::string> itens(int64_t venda) {
    return test::rows(
        startup::banco(),
        "select produto_id || '|' || quantidade from venda_itens where hibrido_venda_id = ? order by "
        "hibrido_id",
        {venda});
}

QString celula(Tform_venda& j, int linha, int coluna) {
    return j.qryItens->item(linha, coluna)->text();
}

// The layouts' pending requests carried out, as the event loop does before the next paint.
void disporJanela() {
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
}

void digitar(Tform_venda& j, const QString& texto) {
    QTest::keyClicks(&j, texto);
    QTest::keyClick(&j, Qt::Key_Return);
}

}  // namespace

class VendaJanelaTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() { shop_ = std::make_unique<test::SampleShop>(test::sampleDataDir()); }

    void init() {
        // The shop clock from the start, for the session and the windows: campaigns are read on a
        // fixed day (campaign 2 runs, campaign 4 has not started).
        relogio_.emplace(test::horaLoja(QDate(2026, 12, 14), QTime(10, 0)));
        home_ = std::make_unique<test::TempHome>();
        dialogs_ = std::make_unique<test::ScopedDialogs>();
        startup::DataModuleCreate();
        loja::carregarLoja(*shop_);
        loja::sql("update quv_pdv set id = 7, token_remoto = ?", {std::string(kToken)});
        loja::abrirSessao(kToken);
        QVERIFY(pdv::test::verificarIndicesProdutos());
        // The operator's register is open at this checkout.
        test::abrirCaixa(*dialogs_);
    }

    void cleanup() {
        startup::releaseSession();
        startup::Tdm::destroy();
        dialogs_.reset();
        home_.reset();
        relogio_.reset();
    }

    void tipoDocumentoEnterEscESegundaLinha() {
        struct Caso {
            QList<Qt::Key> teclas;
            int tipo;
        };
        const Caso casos[] = {
            {{Qt::Key_Return}, 3}, {{Qt::Key_Escape}, 0}, {{Qt::Key_Down, Qt::Key_Return}, 4}};
        for (const Caso& c : casos) {
            test::onNextModal<sale::Tf_tipoDocumento>([&c](sale::Tf_tipoDocumento& janela) {
                QCOMPARE(janela.windowTitle(), QString("Tobrik Sistemas :: Tipo Documento"));
                for (Qt::Key k : c.teclas)
                    QTest::keyClick(janela.ListBox1, k);
            });
            QCOMPARE(sale::Tf_tipoDocumento::Escolher(), c.tipo);
        }
    }

    void rascunhosEmAbasPelaChaveDeCadaUm() {
        const int64_t segunda = rascunho("2026-12-14 10:05:00");
        const int64_t primeira = rascunho("2026-12-14 09:00:00", 3, 2);
        const int64_t semModelo = rascunho("2026-12-14 11:00:00", 99);  // its series row is missing
        loja::sql(
            "insert into venda_itens (hibrido_venda_id, produto_id, descricao, quantidade, valor, "
            "valor_unitario, valor_final, vl_produtos, promocional) values (?, 20, 'CREAM CRACKER', 2, 5.99, "
            "5.99, 5.99, 11.98, 'false')",
            {segunda});

        Tform_venda j;
        j.show();
        QCOMPARE(j.TabControl1->count(), 3);
        QCOMPARE(j.TabControl1->tabText(0),
                 QString("DAV 000000%1 **NFC-e**").arg(primeira, 3, 10, QChar('0')));
        QCOMPARE(j.TabControl1->tabText(1), QString("DAV 000000%1").arg(segunda, 3, 10, QChar('0')));
        QCOMPARE(j.TabControl1->tabText(2), QString("000000%1").arg(semModelo, 3, 10, QChar('0')));
        QCOMPARE(j.VendaAtual(), primeira);
        QCOMPARE(j.qryItens->rowCount(), 0);

        // The key comes from the tab's data: a caption changed on screen does not move the sale.
        j.TabControl1->setTabText(1, "DAV 000000999");
        j.TabControl1->setCurrentIndex(1);
        QCOMPARE(j.VendaAtual(), segunda);
        QCOMPARE(j.Venda["hibrido_id"].asInteger(), segunda);
        QCOMPARE(j.qryItens->rowCount(), 1);
        QCOMPARE(celula(j, 0, 2), QString("CREAM CRACKER"));
        QCOMPARE(j.lblSubTotal->text(), QString("R$ 11,98"));
        j.TabControl1->setCurrentIndex(2);
        QCOMPARE(j.Venda["hibrido_id"].asInteger(), semModelo);
        QCOMPARE(j.qryItens->rowCount(), 0);
    }

    // The tabs take no focus: Ctrl+Tab and Ctrl+PgDown go to the next open sale, Ctrl+Shift+Tab and
    // Ctrl+PgUp to the previous one, round the ends, and what is typed next goes into that sale.
    void abasPeloTeclado() {
        const int64_t a = rascunho("2026-12-14 09:00:00");
        const int64_t b = rascunho("2026-12-14 09:05:00");
        const int64_t c = rascunho("2026-12-14 09:10:00");
        Tform_venda j;
        test::ativar(j);
        QCOMPARE(j.VendaAtual(), a);
        struct Passo {
            Qt::Key tecla;
            Qt::KeyboardModifiers modificadores;
            int64_t venda;
        };
        const Passo passos[] = {{Qt::Key_Tab, Qt::ControlModifier, b},
                                {Qt::Key_PageDown, Qt::ControlModifier, c},
                                {Qt::Key_Tab, Qt::ControlModifier, a},
                                {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, c},
                                {Qt::Key_PageUp, Qt::ControlModifier, b}};
        for (const Passo& p : passos) {
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &j, p.tecla,
                            p.modificadores);
            QCOMPARE(j.VendaAtual(), p.venda);
            QCOMPARE(j.Venda["hibrido_id"].asInteger(), p.venda);
        }
        digitar(j, "7896000000200");
        QCOMPARE(itens(b).size(), std::size_t(1));
        QVERIFY(itens(a).empty() && itens(c).empty());
    }

    // "Caixa Livre" (no sale open at an open register): F1 is the register's key there, so the
    // button captioned "Cliente (F1)" is not offered; with a sale open F1 and the button are the
    // customer's.
    void caixaLivreSemBotaoDeClienteNoF1() {
        loja::sql("update financeiro_caixa set id = 55");
        Tform_venda j;
        test::ativar(j);
        QVERIFY(j.pnlDisponivel->isVisible());
        QPushButton* cliente = nullptr;
        for (QPushButton* b : j.findChildren<QPushButton*>())
            if (b->text() == "Cliente (F1)") cliente = b;
        QVERIFY(cliente);
        QVERIFY(!cliente->isVisible());
        QTest::keyClick(&j, Qt::Key_F1);
        QCOMPARE((*dialogs_)->texts(), std::vector<std::string>{"Ja Existe um caixa aberto em andamento"});

        QTest::keyClick(&j, Qt::Key_F5);
        QCOMPARE(j.TabControl1->count(), 1);
        QVERIFY(cliente->isVisible());
        QVERIFY(j.ac_alterarCliente->shortcuts().contains(QKeySequence(Qt::Key_F1)));
    }

    void novaVendaDeCadaTipoComOCabecalhoCompleto() {
        Tform_venda j;
        j.show();
        QCOMPARE(j.TabControl1->count(), 0);

        // F5 on the checkout: a DAV.
        j.ac_novaAba->trigger();
        QCOMPARE(j.TabControl1->count(), 1);
        const int64_t dav = j.VendaAtual();
        QCOMPARE(j.TabControl1->tabText(0), QString("DAV  %1").arg(dav, 9, 10, QChar('0')));
        const char* colunas =
            "cliente_id, vendedor_id, operador_id, pdv_id, empresa_id, aplicar_st, pre_venda, serie_id, "
            "coalesce(serie_conversao_id, '-'), coalesce(modelo_conversao_id, '-'), id = documento, "
            "prazo_id, "
            "modalidade_id, canal_venda_id, entrada_saida, coi_id, tabela_id, armazenamento_id, status, "
            "coalesce(cpf, '-'), tipo_emissao, data_emissao is not null, coalesce(orcamento_validade, '-'), "
            "coalesce(entrega, '-')";
        auto cabecalho = [colunas](int64_t venda) {
            return test::rows(startup::banco(),
                              std::string("select ") + colunas + " from vendas where hibrido_id = ?",
                              {venda});
        };
        QCOMPARE(cabecalho(dav),
                 std::vector<std::string>{"1|0|1|7|1|true|false|3|-|-|1|1|1|1|S|1|1|1|rascunho|-|"
                                          "normal|1|-|-"});

        // CPF on the note, answered Yes: an invalid CPF is asked again; an empty one still makes
        // the draft an NFC-e conversion.
        loja::sql("update quv_pdv set requisitar_cpf_nota = 'true', requisitar_tipo_entrega = 'true'");
        startup::Sessao().LimparCache();
        (*dialogs_)->answer(true);
        (*dialogs_)->type(std::string("123"));
        (*dialogs_)->type(std::string(""));
        j.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&j));
        QTest::keyClick(&j, Qt::Key_F5);
        const int64_t nfce = j.VendaAtual();
        QVERIFY(nfce != dav);
        QCOMPARE(j.TabControl1->count(), 2);
        QCOMPARE(j.TabControl1->tabText(1), QString("NFC-e  %1 **NFC-e **").arg(nfce, 9, 10, QChar('0')));
        const auto textos = (*dialogs_)->texts();
        QVERIFY(std::find(textos.begin(), textos.end(), "Informe CPF Novamente") != textos.end());
        QCOMPARE(cabecalho(nfce),
                 std::vector<std::string>{"1|0|1|7|1|true|false|3|2|2|1|1|1|1|S|1|1|1|rascunho|-|"
                                          "normal|1|-|-1"});
        QCOMPARE(loja::valor("select documento from vendas where hibrido_id = ?", {nfce}), std::string("2"));

        // An NF-e conversion, as the customer routines make it.
        j.InserirVenda("", sale::NFe, 1);
        QCOMPARE(
            test::rows(
                startup::banco(),
                "select serie_id, serie_conversao_id, modelo_conversao_id from vendas where hibrido_id = ?",
                {j.VendaAtual()}),
            std::vector<std::string>{"3|1|1"});

        // The counter layout asks the document type: a quote on its own series, valid for the
        // configured days, never waiting for a delivery choice.
        loja::sql("update quv_pdv set layout = 'balcao'");
        loja::sql("update parametros_venda set prazo_validade_orcamento = 10");
        startup::Sessao().LimparCache();
        j.CarregarVendas(false);
        QVERIFY(!j.pnlBalcao->isHidden());
        test::onNextModal<sale::Tf_tipoDocumento>([](sale::Tf_tipoDocumento& janela) {
            QTest::keyClick(janela.ListBox1, Qt::Key_Down);
            QTest::keyClick(janela.ListBox1, Qt::Key_Return);
        });
        j.ac_novaAba->trigger();
        const int64_t orcamento = j.VendaAtual();
        QCOMPARE(j.TabControl1->tabText(j.TabControl1->currentIndex()),
                 QString("ORC  %1").arg(orcamento, 9, 10, QChar('0')));
        QCOMPARE(
            loja::valor("select serie_id || '|' || orcamento_validade || '|' || coalesce(entrega, '-') from "
                        "vendas where hibrido_id = ?",
                        {orcamento}),
            "4|" + pdv::platform::format::shopToday().addDays(10).toString("yyyy-MM-dd").toStdString() +
                "|-");

        // Closed without a choice: no sale.
        const int64_t antes = loja::contar("vendas");
        test::onNextModal<sale::Tf_tipoDocumento>(
            [](sale::Tf_tipoDocumento& janela) { QTest::keyClick(janela.ListBox1, Qt::Key_Escape); });
        j.ac_novaAba->trigger();
        QCOMPARE(loja::contar("vendas"), antes);
    }

    void linhaDeCodigo() {
        Tform_venda j;
        j.show();
        j.ac_novaAba->trigger();
        const int64_t venda = j.VendaAtual();

        digitar(j, "3*7896000000200");    // quantity and code
        digitar(j, "2x7896000000019");    // "x" for the asterisk
        digitar(j, "2.5*7896000000200");  // a "." is a decimal comma
        QCOMPARE(j.lblCodigo->text(), QString());
        digitar(j, "2000263005987");  // scale label of R$ 5,98 at 6.99 a kilogram
        QCOMPARE(itens(venda),
                 (std::vector<std::string>{"20|3.0", "1|2.0", "20|2.5", "263|0.855507868383405"}));

        // Refusals: the line is emptied once a code was read; nothing is added.
        (*dialogs_)->clear();
        digitar(j, "0*7896000000200");
        digitar(j, "7899999999999");
        QCOMPARE((*dialogs_)->texts(), (std::vector<std::string>{"Quantidade Invalida", "Produto Invalido"}));
        QCOMPARE(j.lblCodigo->text(), QString());
        QCOMPARE(itens(venda).size(), std::size_t(4));

        // Backspace and Esc edit the line; a blank or "+" is not part of a code.
        QTest::keyClicks(&j, "12 3+");
        QCOMPARE(j.lblCodigo->text(), QString("123"));
        QTest::keyClick(&j, Qt::Key_Backspace);
        QCOMPARE(j.lblCodigo->text(), QString("12"));
        QTest::keyClick(&j, Qt::Key_Escape);
        QCOMPARE(j.lblCodigo->text(), QString());
        QVERIFY(j.isVisible());

        // Exchange mode: the next item goes in negated, then the mode is off.
        j.acTrocaVenda->trigger();
        QVERIFY(j.ModoTroca);
        digitar(j, "2*7896000000200");
        QVERIFY(!j.ModoTroca);
        QCOMPARE(itens(venda).back(), std::string("20|-2.0"));

        // The grid and totals follow the stored rows: 3 x 5.99 + 2 x 27.90 + 2.5 x 5.99 + 5.98
        // - 2 x 5.99 = 17.97 + 55.80 + 14.98 (14.975 rounded to even) + 5.98 - 11.98.
        QCOMPARE(j.qryItens->rowCount(), 5);
        QCOMPARE(celula(j, 1, 0), QString("2"));
        QCOMPARE(j.Linhas().size(), std::size_t(5));
        QCOMPARE(j.lblPecas->text().left(13), QString("Peças: 6,3555"));
        // A weighed quantity's seven places are shown whole, however narrow the window.
        j.resize(420, 400);
        QCoreApplication::processEvents();
        const QString pesado = celula(j, 3, 3);
        QVERIFY2(pesado.startsWith("0,8555"), qPrintable(pesado));
        // A cell elides its text unless it has room for the text and its margins on both sides.
        QVERIFY(j.dbGridItens->columnWidth(3) >= j.dbGridItens->fontMetrics().horizontalAdvance(pesado) + 8);
    }

    // A long line typed without its Enter (a scanner's burst) neither widens the window nor
    // stretches the grid, then or after the line is emptied.
    void linhaLongaNaoAlargaAJanela() {
        rascunho("2026-12-14 10:05:00");
        Tform_venda j;
        j.show();
        QVERIFY(QTest::qWaitForWindowExposed(&j));
        disporJanela();
        const int janela = j.width();
        const int grade = j.dbGridItens->width();
        QTest::keyClicks(&j, QString(2000, QChar('7')));
        QCOMPARE(j.lblCodigo->text().size(), 2000);
        disporJanela();
        QCOMPARE(j.width(), janela);
        QCOMPARE(j.dbGridItens->width(), grade);
        QTest::keyClick(&j, Qt::Key_Escape);
        QVERIFY(j.lblCodigo->text().isEmpty());
        disporJanela();
        QCOMPARE(j.width(), janela);
        QCOMPARE(j.dbGridItens->width(), grade);
    }

    // The grid's proportions at any size: rows 8 % of its height, the code, quantity, unit price
    // and total columns 10, 10, 11 and 13 % of its width, the description the rest less 40 pixels.
    void proporcoesDaGrade() {
        rascunho("2026-12-14 10:05:00");
        Tform_venda j;
        j.show();
        for (const QSize tamanho : {QSize(1100, 720), QSize(1600, 1000)}) {
            j.resize(tamanho);
            disporJanela();
            const QTableView& g = *j.dbGridItens;
            const int w = g.width();
            QCOMPARE(g.verticalHeader()->defaultSectionSize(), g.height() * 8 / 100);
            QCOMPARE(g.columnWidth(1), w * 10 / 100);
            QCOMPARE(g.columnWidth(3), w * 10 / 100);
            QCOMPARE(g.columnWidth(4), w * 11 / 100);
            QCOMPARE(g.columnWidth(5), w * 13 / 100);
            QCOMPARE(g.columnWidth(2), w - 40 - g.columnWidth(0) - g.columnWidth(1) - g.columnWidth(3) -
                                           g.columnWidth(4) - g.columnWidth(5));
        }
    }

    // F3: the product picked in the search is added with the quantity typed before it, its
    // variant included.
    void pesquisaDeProdutos() {
        Tform_venda j;
        j.show();
        QVERIFY(QTest::qWaitForWindowActive(&j));
        j.ac_novaAba->trigger();
        const int64_t venda = j.VendaAtual();
        QTest::keyClicks(&j, "2*");
        test::onNextModal<sale::Tf_produtosPesquisa>([](sale::Tf_produtosPesquisa& p) {
            QCOMPARE(p.TabelaPrecoId, int64_t{1});
            p.edt_GTIN->setText("7896000000200");
            p.Timer1->stop();
            p.ac_buscar->trigger();
            QCOMPARE(p.qItens.recordCount(), 1);
            p.gridProdutosDblClick();
        });
        QTest::keyClick(&j, Qt::Key_F3);
        QCOMPARE(itens(venda), std::vector<std::string>{"20|2.0"});
        QCOMPARE((*dialogs_)->texts(), std::vector<std::string>{});
        QCOMPARE(j.lblCodigo->text(), QString());

        // Closed without a pick: nothing is added.
        test::onNextModal<sale::Tf_produtosPesquisa>([](sale::Tf_produtosPesquisa& p) { p.reject(); });
        QTest::keyClick(&j, Qt::Key_F3);
        QCOMPARE(itens(venda).size(), std::size_t(1));
    }

    void conferenciaDaPreVenda() {
        Tform_venda j;
        j.show();
        j.ac_novaAba->trigger();
        const int64_t venda = j.VendaAtual();
        digitar(j, "7896000000200");
        digitar(j, "7896000000200");
        // As a pre-sale import leaves them: two rows of the product expecting 3 and 2 units.
        loja::sql(
            "update venda_itens set pre_venda = 'true', quantidade = 1, esperado = 4 - hibrido_id + (select "
            "min(hibrido_id) from venda_itens) where hibrido_venda_id = ?",
            {venda});
        loja::sql("update vendas set pre_venda_id = 5 where hibrido_id = ?", {venda});
        loja::sql("update quv_pdv set conferencia_pre_venda = 'true'");
        startup::Sessao().LimparCache();
        j.CarregarVendaAtual();
        auto quantidades = [venda] {
            return test::rows(
                startup::banco(),
                "select quantidade || '/' || esperado from venda_itens where hibrido_venda_id = ? order "
                "by hibrido_id",
                {venda});
        };
        QCOMPARE(quantidades(), (std::vector<std::string>{"1.0/4.0", "1.0/3.0"}));
        QVERIFY(!j.qryItens->item(0, 0)->data(Qt::UserRole + 1).toBool());

        digitar(j, "2*7896000000200");  // the first short row
        digitar(j, "5*7896000000200");  // the first row's shortfall of 1 only
        digitar(j, "2*7896000000200");  // the second row's
        digitar(j, "7896000000200");    // no row short: the last row
        QCOMPARE(quantidades(), (std::vector<std::string>{"4.0/4.0", "4.0/3.0"}));
        QVERIFY(j.qryItens->item(0, 0)->data(Qt::UserRole + 1).toBool());

        // A product the pre-sale does not hold is added only when the operator says so.
        (*dialogs_)->answer(false);
        (*dialogs_)->answer(true);
        digitar(j, "7896000000019");
        digitar(j, "7896000000019");
        QCOMPARE((*dialogs_)->texts(),
                 std::vector<std::string>(2, "Produto não encontrado na venda Deseja lançar?"));
        QCOMPARE(itens(venda).size(), std::size_t(3));
    }

    void rajadaDoLeitor() {
        Tform_venda j;
        j.show();
        // No sale is open: the first reading opens one.
        const char* codigos[] = {"7896000000200", "7896000000019", "7896000000491"};
        std::vector<std::string> esperado;
        const char* produtos[] = {"20", "1", "49"};
        // Every key of the 30 readings is queued before the window handles any of them.
        for (int i = 0; i < 30; ++i) {
            const int quantidade = i % 4 + 1;
            const QString leitura = QString("%1*%2").arg(quantidade).arg(codigos[i % 3]);
            for (QChar c : leitura)
                QCoreApplication::postEvent(&j,
                                            new QKeyEvent(QEvent::KeyPress, 0, Qt::NoModifier, QString(c)));
            QCoreApplication::postEvent(
                &j, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r"));
            esperado.push_back(std::string(produtos[i % 3]) + "|" + std::to_string(quantidade) + ".0");
        }
        QCoreApplication::processEvents();
        QCOMPARE(j.TabControl1->count(), 1);
        QCOMPARE(itens(j.VendaAtual()), esperado);
        QCOMPARE(j.qryItens->rowCount(), 30);
        QCOMPARE(j.lblCodigo->text(), QString());
    }

    void coresDaGrade() {
        Tform_venda j;
        j.show();
        j.ac_novaAba->trigger();
        digitar(j, "7896000000200");     // table price: white
        digitar(j, "7896000000125");     // campaign 2: light green
        digitar(j, "10*7896000001870");  // quantity price: light blue
        const QColor cores[] = {QColor(0xFF, 0xFF, 0xFF), QColor(0x9C, 0xF3, 0x9C), QColor(0x96, 0xC8, 0xF7)};
        QCOMPARE(j.qryItens->rowCount(), 3);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(j.qryItens->item(i, 2)->background().color(), cores[i]);
        // 5.99 + 15.90 + 31.40
        QCOMPARE(j.lblSubTotal->text(), QString("R$ 53,29"));
        QCOMPARE(j.Totais.DescontoItens, int64_t(45100));  // the campaign's 4.51
    }

    void figuraDoProdutoEmOrdemAlfabetica() {
        const auto pasta = home_->dir() / "imagem" / "20";
        std::filesystem::create_directories(pasta);
        QImage figura(4, 4, QImage::Format_RGB32);
        figura.fill(Qt::red);
        QVERIFY(figura.save(QString::fromStdString((pasta / "b.jpg").string())));
        QVERIFY(figura.save(QString::fromStdString((pasta / "a.png").string())));
        Tform_venda j;
        j.show();
        j.ac_novaAba->trigger();
        digitar(j, "7896000000200");
        QCOMPARE(j.Image2->property("arquivo").toString(),
                 QString::fromStdString((pasta / "a.png").string()));
    }

    void teclasDasAcoesDoSupervisor() {
        const int64_t venda = rascunho("2026-12-14 09:00:00");
        Tform_venda j;
        std::vector<std::string> chamadas;
        j.acoes.cancelar = [&](int64_t v) {
            chamadas.push_back("F7 " + std::to_string(v));
            loja::sql("update vendas set status = 'inutilizada' where hibrido_id = ?", {v});
            return true;
        };
        j.acoes.remover = [&](int64_t v, const sale::LinhasDaGrade& l) {
            chamadas.push_back("F2 " + std::to_string(v) + " " + std::to_string(l.size()));
            loja::sql("delete from venda_itens where hibrido_id = ?", {l.front()});
            return true;
        };
        j.acoes.alterarPreco = [&](int64_t v, const sale::LinhasDaGrade& l) {
            chamadas.push_back("Ctrl+A " + std::to_string(v) + " " + std::to_string(l.back()));
            return false;
        };
        j.acoes.verCusto = [&](int64_t v) { chamadas.push_back("F11 " + std::to_string(v)); };
        j.show();
        j.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&j));
        digitar(j, "7896000000200");
        digitar(j, "7896000000019");
        const sale::LinhasDaGrade linhas = j.Linhas();
        QCOMPARE(linhas.size(), std::size_t(2));

        QTest::keyClick(&j, Qt::Key_F2);
        QCOMPARE(j.qryItens->rowCount(), 1);  // reloaded after the removal
        QTest::keyClick(&j, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(&j, Qt::Key_F11);
        QTest::keyClick(&j, Qt::Key_F7);
        const std::string v = std::to_string(venda);
        QCOMPARE(chamadas,
                 (std::vector<std::string>{"F2 " + v + " 2", "Ctrl+A " + v + " " + std::to_string(linhas[1]),
                                           "F11 " + v, "F7 " + v}));
        QCOMPARE(j.TabControl1->count(), 0);  // the open sales were reloaded

        // Ctrl+T toggles the exchange mode; Esc with no sale open closes the window.
        QTest::keyClick(&j, Qt::Key_T, Qt::ControlModifier);
        QVERIFY(j.ModoTroca);
        QTest::keyClick(&j, Qt::Key_Escape);
        QVERIFY(!j.isVisible());
    }

    void f7CancelaAVendaPeloSupervisor() {
        // The window's own actions: F7 runs the sale's cancel with its questions and approval.
        startup::seams::approvalWindow.fill([](startup::tLiberacao& l) { l.Autorizado = l.Tipo == 2; });
        Tform_venda j;
        j.show();
        j.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&j));
        j.ac_novaAba->trigger();
        digitar(j, "7896000000200");
        const int64_t venda = j.VendaAtual();
        cancelarPorF7(j, venda, "desistiu");
    }

    // Ctrl+A on item 2 (quantity 2) with a price that takes its line beyond money, or below zero:
    // "Valor Invalido" before a supervisor is asked, nothing written, and the sale goes on by keys.
    void precoForaDoDinheiroRecusadoEAVendaSegue() {
        int aprovacoes = 0;
        startup::seams::approvalWindow.fill([&aprovacoes](startup::tLiberacao& l) {
            ++aprovacoes;
            l.Autorizado = true;
        });
        Tform_venda j;
        test::ativar(j);
        j.ac_novaAba->trigger();
        digitar(j, "7896000000200");    // 5,99
        digitar(j, "2*7896000000019");  // 2 x 27,90
        QCOMPARE(j.lblSubTotal->text(), QString("R$ 61,79"));
        const std::vector<std::string> antes = itens(j.VendaAtual());

        for (const char* preco : {"900000000000000", "-5"}) {
            (*dialogs_)->clear();
            (*dialogs_)->type(std::string("2"));
            (*dialogs_)->type(std::string(preco));
            QTest::keyClick(&j, Qt::Key_A, Qt::ControlModifier);
            QCOMPARE((*dialogs_)->texts(),
                     (std::vector<std::string>{"Informe a Sequencia a ser Alterada", "Informe o Novo Valor",
                                               "Valor Invalido"}));
            QCOMPARE(aprovacoes, 0);
            QCOMPARE(itens(j.VendaAtual()), antes);
            QCOMPARE(j.lblSubTotal->text(), QString("R$ 61,79"));
        }

        (*dialogs_)->type(std::string("2"));
        (*dialogs_)->type(std::string("25,00"));
        QTest::keyClick(&j, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(aprovacoes, 1);
        QCOMPARE(j.lblSubTotal->text(), QString("R$ 55,99"));
        digitar(j, "7896000000200");
        QCOMPARE(j.qryItens->rowCount(), 3);
        QCOMPARE(j.lblSubTotal->text(), QString("R$ 61,98"));
        startup::seams::approvalWindow.clear();
    }

    // A quantity beyond the stock whose line money cannot hold: "Valor Invalido" before a supervisor
    // is asked to approve selling without stock, nothing written, and the sale goes on by keys.
    void quantidadeForaDoDinheiroRecusadaAntesDoEstoque() {
        int aprovacoes = 0;
        startup::seams::approvalWindow.fill([&aprovacoes](startup::tLiberacao& l) {
            ++aprovacoes;
            l.Autorizado = true;
        });
        Tform_venda j;
        test::ativar(j);
        j.ac_novaAba->trigger();
        digitar(j, "7896000000200");  // 5,99
        const std::vector<std::string> antes = itens(j.VendaAtual());
        (*dialogs_)->clear();
        digitar(j, "40000000000000*7896000000019");  // 40.000.000.000.000 x 27,90
        QCOMPARE((*dialogs_)->texts(), std::vector<std::string>{"Valor Invalido"});
        QCOMPARE(aprovacoes, 0);
        QCOMPARE(itens(j.VendaAtual()), antes);
        QCOMPARE(j.lblSubTotal->text(), QString("R$ 5,99"));
        digitar(j, "7896000000019");
        QCOMPARE(j.qryItens->rowCount(), 2);
        QCOMPARE(j.lblSubTotal->text(), QString("R$ 33,89"));
        startup::seams::approvalWindow.clear();
    }

    // A draft holding a line money cannot hold (as a price change once wrote it) opens with the
    // refusal and no total, is not closed (F6), and is cancelled by F7.
    void rascunhoComLinhaForaDoDinheiroAbreComARecusaEECancelado() {
        const int64_t venda = rascunho("2026-12-14 09:00:00");
        loja::sql(
            "insert into venda_itens (hibrido_venda_id, produto_id, descricao, quantidade, valor, "
            "valor_unitario, valor_final, vl_produtos, promocional, status) values (?, 1, 'ARROZ', 2, "
            "900000000000000, 900000000000000, 900000000000000, 1800000000000000, 'true', 'rascunho')",
            {venda});
        startup::seams::approvalWindow.fill([](startup::tLiberacao& l) { l.Autorizado = l.Tipo == 2; });
        Tform_venda j;
        bool fechou = false;
        j.acoes.fechamento = [&fechou](const std::string&, const sale::TotaisFechamento&) {
            fechou = true;
            return false;
        };
        test::ativar(j);
        QCOMPARE((*dialogs_)->texts(), std::vector<std::string>{"Valor Invalido"});
        QCOMPARE(j.VendaAtual(), venda);
        QCOMPARE(j.qryItens->rowCount(), 1);
        QCOMPARE(j.lblSubTotal->text(), QString("R$ 0,00"));

        (*dialogs_)->clear();
        QTest::keyClick(&j, Qt::Key_F6);
        QCOMPARE((*dialogs_)->texts(), std::vector<std::string>{"Valor Invalido"});
        QVERIFY(!fechou);

        cancelarPorF7(j, venda, "valor errado");
    }

    void ctrlF2EscolheOVendedorDaVenda() {
        Tform_venda j;
        j.show();
        j.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&j));
        j.ac_novaAba->trigger();
        QString codigo;
        test::onNextModal<sale::TfrmVendedorListar>([&codigo](sale::TfrmVendedorListar& v) {
            v.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&v));
            const auto achados = v.RxDBGrid1->findItems("Marcos Antônio Ferreira", Qt::MatchExactly);
            QCOMPARE(achados.size(), qsizetype(1));
            const int linha = achados.front()->row();
            codigo = v.RxDBGrid1->item(linha, 0)->text();
            v.RxDBGrid1->setFocus();
            v.RxDBGrid1->setCurrentCell(linha, 0);
            QTest::keyClick(v.RxDBGrid1, Qt::Key_Return);
        });
        QTest::keyClick(&j, Qt::Key_F2, Qt::ControlModifier);
        QVERIFY(!codigo.isEmpty());
        QCOMPARE(QString::fromStdString(
                     loja::valor("select vendedor_id from vendas where hibrido_id = ?", {j.VendaAtual()})),
                 codigo);
        QVERIFY(j.ed_vendedor->text().endsWith(" Marcos Antônio Ferreira"));
    }

    void escComVendaAbertaPergunta() {
        rascunho("2026-12-14 09:00:00");
        Tform_venda j;
        j.show();
        j.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&j));
        (*dialogs_)->answer(false);
        QTest::keyClick(&j, Qt::Key_Escape);
        QVERIFY(j.isVisible());
        (*dialogs_)->answer(true);
        QTest::keyClick(&j, Qt::Key_Escape);
        QVERIFY(!j.isVisible());
        QCOMPARE((*dialogs_)->texts(), std::vector<std::string>(2, "Fechar Janela?"));
    }

    void vendasDaJanelaPrincipalNoModoDaJanela() {
        home_->write("conf.ini", "[Form]\njanela=1\n");
        startup::Sessao().CarregarConfig();
        app::TfrmPrincipal p;
        Qt::WindowStates estado;
        test::onNextModal<Tform_venda>([&estado](Tform_venda& j) {
            estado = j.windowState();
            j.done(QDialog::Rejected);
        });
        p.ac_venda->trigger();
        QVERIFY(estado & Qt::WindowMaximized);
    }

  private:
    // F7 with the reason given, the cancel approved: the tab closes, the draft is gone and its
    // number goes up as used ("inutilizada").
    void cancelarPorF7(Tform_venda& j, int64_t venda, const char* motivo) {
        (*dialogs_)->answer(true);
        (*dialogs_)->type(std::string(motivo));
        QTest::keyClick(&j, Qt::Key_F7);
        startup::seams::approvalWindow.clear();
        QCOMPARE(j.TabControl1->count(), 0);
        QCOMPARE(loja::contar("vendas", "hibrido_id = ?", {venda}), int64_t(0));
        QVERIFY(loja::valor("select json from sincronizacao order by id desc limit 1").find("inutilizada") !=
                std::string::npos);
    }

    std::unique_ptr<test::SampleShop> shop_;
    std::unique_ptr<test::TempHome> home_;
    std::unique_ptr<test::ScopedDialogs> dialogs_;
    std::optional<test::RelogioFixo> relogio_;
};

int main(int argc, char** argv) {
    platform::ui::Application app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    VendaJanelaTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "venda_janela_test.moc"
