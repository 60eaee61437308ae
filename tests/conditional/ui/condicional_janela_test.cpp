// A conditional made and edited through its windows against the sample back office, headless and
// by keyboard: the kind, channel, customer and seller, F6 creating it and opening the editor, items
// added by code and removed with Delete; with price editing, a typed price read the pt-BR way and an
// unreadable one refused.
#include <QApplication>
#include <QtTest>

#include <memory>

#include "accounts/ui/frmFiltroCliente.h"
#include "conditional/condicional_de_teste.h"
#include "conditional/controller_condicional.h"
#include "conditional/ui/view_condicional.h"
#include "conditional/ui/view_condicional_criar.h"
#include "platform/ui/qt_dialogs.h"
#include "sale/ui/f_produtosPesquisa.h"
#include "sale/ui/f_produtosPesquisaSelecao.h"
#include "sale/ui/frame_cliente_localiza.h"
#include "sale/ui/terminal_venda.h"
#include "sale/ui/view_produtos_consulta.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "support/backoffice/client_conf.h"
#include "support/backoffice/conditional_routes.h"
#include "support/backoffice/recorded_requests.h"
#include "support/modal.h"

using namespace pdv;
using conditional::Tf_condicional;
using conditional::TfrmCondicionalCriar;
using test::digitar;
using test::naJanela;
namespace json = platform::json;

namespace {

// A conditional for customer 2 and seller 50 on price table 1, channel 1, of the given operation.
conditional::TCondicional preenchido(int64_t tipo) {
    return test::condicionalDeTeste({.vendedor = 50, .tipo = tipo, .canal = 1});
}

}  // namespace

class CondicionalJanelaTest : public QObject, test::JanelasNaLoja {
    Q_OBJECT

  private slots:
    void initTestCase() { abrirLoja(); }
    void cleanupTestCase() { fecharLoja(); }

    void init() {
        abrirTerminal();
        startup::Sessao().UsuarioSenha = "1234";
    }
    void cleanup() { fecharTerminal(); }

    void criaAdicionaERemovePeloTeclado() {
        int64_t id = 0;
        naJanela<TfrmCondicionalCriar>([this, &id](TfrmCondicionalCriar& j) {
            QTest::keyClick(&j, Qt::Key_F6);  // no kind chosen yet: nothing happens
            QVERIFY((*dialogs_)->texts().empty());
            j.btCondicional->click();
            QVERIFY(j.cbCanal->hasFocus());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
            QCOMPARE((*dialogs_)->texts().back(), std::string("Canal de Vendas não informado"));
            QTest::keyClick(j.cbCanal, Qt::Key_Down);
            QCOMPARE(j.cbCanal->currentText(), QString("Loja física"));
            j.frameCliente->EditID->setFocus();
            QTest::keyClicks(j.frameCliente->EditID, "2");
            j.frameVendedor->EditID->setFocus();  // leaving the customer checks it
            QTRY_COMPARE(j.frameCliente->edt_name->text(), QString("Francisca Silva Costa"));
            QTest::keyClicks(j.frameVendedor->EditID, "50");
            j.cbCanal->setFocus();
            QTRY_COMPARE(j.frameVendedor->edt_name->text(), QString("Ana Paula Ribeiro"));

            naJanela<Tf_condicional>([this, &id](Tf_condicional& e) {
                id = e.CondicionalId;
                QCOMPARE(e.windowTitle(), QString("Varnel Sistemas  : Condicional "));
                QVERIFY(e.ed_ProdutoID->hasFocus());
                QVERIFY(!e.btRegistra->isVisible());
                digitar(e.ed_ProdutoID, "2*1");
                digitar(e.ed_ProdutoID, "3");
                QCOMPARE(e.cds_itens.recordCount(), 2);
                QCOMPARE(e.lblPecas->text(), QString("3"));
                QVERIFY(e.ed_ProdutoID->text().isEmpty());
                // Delete removes the selected pending item, with its reason (the wait window of the
                // calls took the activation).
                e.activateWindow();
                QVERIFY(QTest::qWaitForWindowActive(&e));
                e.gridPendente->setFocus();
                e.gridPendente->setCurrentIndex(e.gridPendente->model()->index(0, 0));
                (*dialogs_)->answer(true);
                (*dialogs_)->type(std::string("cliente desistiu"));
                QTest::keyClick(e.gridPendente, Qt::Key_Delete);
                QCOMPARE((*dialogs_)->texts(),
                         (std::vector<std::string>{"Canal de Vendas não informado", "Deletar Registro?",
                                                   "Motivo Removação"}));
                QCOMPARE(e.cds_itens.recordCount(), 1);
                QCOMPARE(e.lblPecas->text(), QString("1"));
                QTest::keyClick(e.gridPendente, Qt::Key_Escape);
            });
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
        });
        TfrmCondicionalCriar::Executar();
        QVERIFY(id > 0);
        const std::optional<json::Object> doc = test::conditionalStore(*backoffice_).document(id);
        QVERIFY(doc.has_value());
        json::Object d = *doc;
        QCOMPARE(d.integer("cliente_id"), int64_t{2});
        QCOMPARE(d.integer("vendedor_id"), int64_t{50});
        QCOMPARE(d.integer("canal_venda_id"), int64_t{1});
        QCOMPARE(d.integer("tipo_operacao"), int64_t{1});
        QCOMPARE(d.arr("itens").size(), std::size_t{1});
        QCOMPARE(d.arr("itens")[0].asObject()["produto_id"].asInteger(), int64_t{3});
        QCOMPARE(test::conditionalStore(*backoffice_).removals().back().motivo,
                 std::string("cliente desistiu"));
    }

    // Leaving the customer or the seller empty opens the person search, which then has the keyboard:
    // what is typed shows in its name field, F4 searches, Enter picks. Esc there picks nobody and
    // the focus goes back to the field left empty, without opening another search: once every
    // check the window queued has run, two searches were opened in all.
    void pessoaVaziaAbreAPesquisaQueRecebeAsTeclas() {
        const auto teclas = [](const QString& texto, QWidget& janela) {
            QTRY_VERIFY(QApplication::focusWidget() && QApplication::focusWidget()->window() == &janela);
            QTest::keyClicks(QApplication::focusWidget(), texto);
        };
        // A key where the keyboard is; with no widget there, the key is lost (and the test fails).
        const auto tecla = [](Qt::Key k) {
            QTRY_VERIFY(QApplication::focusWidget());
            QTest::keyClick(QApplication::focusWidget(), k);
        };
        // The search closed however its checks end, so a failure never leaves it open.
        struct Fechar {
            QWidget& janela;
            ~Fechar() {
                if (janela.isVisible()) janela.close();
            }
        };
        int buscas = 0;
        sale::seams::customerSearch.fill([&buscas](bool colaboradores) {
            ++buscas;
            return accounts::TfrmFiltroCliente::Escolher(colaboradores);
        });
        // Any further search that opens is noted and closed.
        bool abriuOutra = false;
        QTimer vigia;
        vigia.setInterval(10);
        connect(&vigia, &QTimer::timeout, [&] {
            if (auto* outra = qobject_cast<accounts::TfrmFiltroCliente*>(QApplication::activeModalWidget())) {
                abriuOutra = true;
                outra->reject();
            }
        });
        naJanela<TfrmCondicionalCriar>([&](TfrmCondicionalCriar& j) {
            j.btCondicional->setFocus();
            tecla(Qt::Key_Return);
            QTRY_COMPARE(QApplication::focusWidget(), j.cbCanal);
            tecla(Qt::Key_Down);
            for (int i = 0; i < 6 && QApplication::focusWidget() != j.frameCliente->EditID; ++i)
                tecla(Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), j.frameCliente->EditID);

            test::onNextModal<accounts::TfrmFiltroCliente>([&](accounts::TfrmFiltroCliente& p) {
                Fechar fechar{p};
                teclas("francisca", p);
                QCOMPARE(p.edt_razao->text(), QString("francisca"));
                tecla(Qt::Key_F4);
                QCOMPARE(p.qPessoas.recordCount(), 1);
                tecla(Qt::Key_Return);
                tecla(Qt::Key_Return);
            });
            tecla(Qt::Key_Tab);  // leaves the customer empty
            QTRY_COMPARE(j.frameCliente->edt_name->text(), QString("Francisca Silva Costa"));
            QCOMPARE(j.frameCliente->EditID->text(), QString("2"));
            for (int i = 0; i < 4 && QApplication::focusWidget() != j.frameVendedor->EditID; ++i)
                tecla(Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), j.frameVendedor->EditID);

            test::onNextModal<accounts::TfrmFiltroCliente>([&](accounts::TfrmFiltroCliente& p) {
                Fechar fechar{p};
                teclas("x", p);
                tecla(Qt::Key_Escape);
                vigia.start();
            });
            tecla(Qt::Key_Tab);  // leaves the seller empty
            QTRY_COMPARE(QApplication::focusWidget(), j.frameVendedor->EditID);
            QTRY_COMPARE(j.VerificacoesPendentes(), 0);
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            QVERIFY(!abriuOutra);
            QCOMPARE(buscas, 2);
            QCOMPARE(j.frameVendedor->EditID->text(), QString());
        });
        TfrmCondicionalCriar::Executar();
        sale::seams::customerSearch.clear();
    }

    void comEdicaoDePrecoOValorDigitadoPrecisaLerComoNumero() {
        test::loja::sql("update parametros_venda set permitir_editar_preco_condicional = 'true'");
        startup::Sessao().LimparCache();
        QVERIFY(startup::Sessao().PermitirEditarPrecoCondicional());
        conditional::TCondicional c = preenchido(2);
        QVERIFY(c.Criar());
        backoffice_->clearRequests();
        naJanela<Tf_condicional>([this](Tf_condicional& e) {
            QCOMPARE(e.windowTitle(), QString("Varnel Sistemas  : Reserva "));
            QCOMPARE(e.lblTituloMarca->text(), QString());
            digitar(e.ed_ProdutoID, "1");
            QVERIFY(e.btRegistra->isVisible());
            QCOMPARE(e.edt_PrecoVenda->text(), QString("27,90"));
            // The entry's captions while the product (without grade) is shown.
            QCOMPARE((QStringList{e.lblTituloMarca->text(), e.lblTituloGrade->text(),
                                  e.lblTituloQuantidade->text(), e.lblTituloValor->text()}),
                     (QStringList{"Marca", "", "Quantidade", "Valor Venda"}));
            QVERIFY(e.cds_itens.isEmpty());
            e.edt_PrecoVenda->selectAll();
            QTest::keyClicks(e.edt_PrecoVenda, "abc");
            e.btRegistra->click();
            QCOMPARE((*dialogs_)->texts().back(), std::string("Valor de venda inválido: abc"));
            QVERIFY(e.cds_itens.isEmpty());
            e.edt_PrecoVenda->selectAll();
            QTest::keyClicks(e.edt_PrecoVenda, "1.234,50");
            e.btRegistra->click();
            QCOMPARE(e.cds_itens.recordCount(), 1);
            QVERIFY(!e.btRegistra->isVisible());
            QCOMPARE(e.lblTituloValor->text(), QString());
            // A double click on the item shows its product in the price consultation.
            QString consultado;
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
            const QRect celula = e.gridPendente->visualRect(e.gridPendente->model()->index(0, 1));
            QTest::mouseClick(e.gridPendente->viewport(), Qt::LeftButton, Qt::NoModifier, celula.center());
            QTest::mouseDClick(e.gridPendente->viewport(), Qt::LeftButton, Qt::NoModifier, celula.center());
            QTRY_COMPARE(consultado, QString("1"));
        });
        Tf_condicional::Executar(c.Json);
        const auto inclusoes = test::withPathStarting(backoffice_->requests(), "/sales/conditional/", "POST");
        QCOMPARE(inclusoes.size(), std::size_t{1});
        QCOMPARE(inclusoes[0].body, std::string("{\"quantidade\" : 1.00,\"preco_venda\" : 1234.50}\r\n"));
    }

    // The issue moment is shown on the back office's clock, as every other date of the window:
    // 02:30 in UTC is 23:30 of the day before.
    void emissaoNaHoraDoBackOffice() {
        bool visto = false;
        naJanela<Tf_condicional>([&visto](Tf_condicional& e) {
            QCOMPARE(e.lblDataEmissao->text(), QString("15/12/2026 23:30"));
            visto = true;
        });
        Tf_condicional::Executar(
            json::Object{{"id", 900}, {"status", "pendente"}, {"data_emissao", "2026-12-16T02:30:00.000Z"}});
        QVERIFY(visto);
    }

    // A product with variants: the back office lists them, the operator picks one by the keyboard
    // and that variant is the item added.
    void varianteEscolhidaEntraNoCondicional() {
        conditional::TCondicional c = preenchido(1);
        QVERIFY(c.Criar());
        int64_t escolhida = 0;
        QString grade1, grade2;
        naJanela<Tf_condicional>([&](Tf_condicional& e) {
            test::onNextModal<sale::Tf_produtosPesquisaSelecao>([&](sale::Tf_produtosPesquisaSelecao& s) {
                QVERIFY(s.qItens.recordCount() >= 2);
                escolhida = s.qItens.cell(1, s.qItens.fieldIndex("grade_id")).asInteger();
                grade1 = QString::fromStdString(s.qItens.cell(1, s.qItens.fieldIndex("grade_1")).asString());
                grade2 = QString::fromStdString(s.qItens.cell(1, s.qItens.fieldIndex("grade_2")).asString());
                QTest::keyClick(s.gridProdutos, Qt::Key_Down);
                QTest::keyClick(s.gridProdutos, Qt::Key_Return);
            });
            digitar(e.ed_ProdutoID, "269");
            QVERIFY(escolhida > 0);
            QCOMPARE(e.cds_itens.recordCount(), 1);
            QCOMPARE(e.cds_itens.cell(0, e.cds_itens.fieldIndex("produto_id")).asInteger(), int64_t{269});
            const auto celula = [&e](const char* campo) {
                return QString::fromStdString(e.cds_itens.cell(0, e.cds_itens.fieldIndex(campo)).asString());
            };
            QCOMPARE(celula("grade_1"), grade1);
            QCOMPARE(celula("grade_2"), grade2);
        });
        Tf_condicional::Executar(c.Json);
        umItemEnviadoComAGrade(c.Id, escolhida);
    }

    // F3 opens the product search on the document's price table; the variant picked there is the
    // item added, without the variant pick.
    void varianteDaPesquisaEntraComSuaGrade() {
        conditional::TCondicional c = preenchido(1);
        QVERIFY(c.Criar());
        int64_t escolhida = 0;
        naJanela<Tf_condicional>([&](Tf_condicional& e) {
            test::onNextModal<sale::Tf_produtosPesquisa>([&](sale::Tf_produtosPesquisa& p) {
                QCOMPARE(p.TabelaPrecoId, int64_t{1});
                p.edt_CodigoProduto->setText("269");
                p.Timer1->stop();
                p.ac_buscar->trigger();
                QVERIFY(p.qItens.recordCount() >= 2);
                escolhida = p.qItens.cell(1, p.qItens.fieldIndex("grade_id")).asInteger();
                QTest::keyClick(p.edt_CodigoProduto, Qt::Key_Down);
                QTest::keyClick(p.gridProdutos, Qt::Key_Down);
                QTest::keyClick(p.gridProdutos, Qt::Key_Return);
            });
            QTest::keyClick(e.ed_ProdutoID, Qt::Key_F3);
            QVERIFY(escolhida > 0);
            QCOMPARE(e.cds_itens.recordCount(), 1);
            QCOMPARE(e.cds_itens.cell(0, e.cds_itens.fieldIndex("produto_id")).asInteger(), int64_t{269});
        });
        Tf_condicional::Executar(c.Json);
        umItemEnviadoComAGrade(c.Id, escolhida);
    }

  private:
    // The back office holds the conditional with one item, of that grade.
    void umItemEnviadoComAGrade(int64_t id, int64_t grade) {
        const std::optional<json::Object> doc = test::conditionalStore(*backoffice_).document(id);
        QVERIFY(doc.has_value());
        json::Object d = *doc;
        QCOMPARE(d.arr("itens").size(), std::size_t{1});
        QCOMPARE(d.arr("itens")[0].asObject()["grade_id"].asInteger(), grade);
    }
};

// The program's application object: Enter to the next field, the keyboard back to the opener.
int main(int argc, char** argv) {
    platform::ui::Application app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    CondicionalJanelaTest t;
    return QTest::qExec(&t, argc, argv);
}
#include "condicional_janela_test.moc"
