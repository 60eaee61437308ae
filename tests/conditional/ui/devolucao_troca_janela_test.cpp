// The return windows against the sample back office, headless and by their keys: a return of two
// items of a finished sale typed in the editor, chosen in the item choice and confirmed with F6,
// its voucher printed with the credit voucher's bar code; closing with items asks first; the
// return without an origin sale saved (and kept when the back office refuses it); the list that
// searches by itself, cancels with a reason and reprints.
#include <QApplication>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QtTest>

#include <memory>

#include "conditional/controller_devolucao.h"
#include "conditional/ui/ufrmDevolucaoSemOrigem.h"
#include "conditional/ui/view_devolucao_criar.h"
#include "conditional/ui/view_devolucao_filtrar.h"
#include "conditional/ui/view_devolucao_pesquisaProdutos.h"
#include "conditional/ui/view_devolucao_selecao.h"
#include "sale/draft/model_pessoa.h"
#include "sale/item/item_add.h"
#include "sale/ui/f_produtosPesquisa.h"
#include "sale/ui/f_produtosPesquisaSelecao.h"
#include "sale/ui/frame_cliente_localiza.h"
#include "sale/ui/terminal_venda.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "startup/ui/base/Frame2.h"
#include "startup/ui/base/OrdenarGrade.h"
#include "support/backoffice/client_conf.h"
#include "support/backoffice/devolucao_routes.h"
#include "support/backoffice/recorded_requests.h"
#include "support/modal.h"
#include "support/relogio.h"

using namespace pdv;
using conditional::Tf_devolucaoCriar;
using conditional::Tf_devolucaoFiltrar;
using conditional::Tf_devolucaoSeleciona;
using conditional::TfrmDevolucaoSemOrigem;
namespace json = platform::json;
using Textos = std::vector<std::string>;

namespace {

// Stores a quantity in the "Devolver" cell of a row of the item choice, as its editor does.
bool devolver(Tf_devolucaoSeleciona& j, int linha, double quantidade) {
    QAbstractItemModel* m = j.DBGrid1->model();
    return m->setData(m->index(linha, j.cds_selecao.fieldIndex("devolver")), quantidade);
}

void clicarTitulo(QTableView* grade, int coluna) {
    QHeaderView* h = grade->horizontalHeader();
    QTest::mouseClick(
        h->viewport(), Qt::LeftButton, Qt::NoModifier,
        QPoint(h->sectionViewportPosition(coluna) + h->sectionSize(coluna) / 2, h->height() / 2));
}

void clicarIndicador(QTableView* grade) {
    QHeaderView* v = grade->verticalHeader();
    QVERIFY(v->isVisible());
    QTest::mouseClick(v->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(v->width() / 2, v->sectionViewportPosition(0) + v->sectionSize(0) / 2));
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

// One field of a list in the order its grid shows the rows.
std::vector<std::string> coluna(const platform::table::Table& t, const char* campo) {
    std::vector<std::string> v;
    for (int r = 0; r < t.recordCount(); ++r)
        v.push_back(t.cell(r, t.fieldIndex(campo)).asString());
    return v;
}

}  // namespace

class DevolucaoTrocaJanelaTest : public QObject, test::JanelasNaLoja {
    Q_OBJECT

  private slots:
    void initTestCase() { abrirLoja(); }
    void cleanupTestCase() { fecharLoja(); }

    void init() {
        abrirTerminal();
        QVERIFY(test::verificarIndicesProdutos());
        startup::Sessao().UsuarioSenha = "1234";
        startup::Sessao().Config.set("porta", (*home_ / "cupom.prn").string());
        startup::Sessao().Config.set("modelo", "1");
        // The person search picks the sample's customer 2, or its seller 50, unless told otherwise.
        pesquisas_.clear();
        escolhaPesquisa_.reset();
        sale::seams::customerSearch.fill([this](bool colaboradores) -> std::optional<sale::PessoaEscolhida> {
            pesquisas_.push_back(colaboradores);
            if (escolhaPesquisa_)
                return *escolhaPesquisa_ ? std::optional(sale::PessoaEscolhida{**escolhaPesquisa_, {}})
                                         : std::nullopt;
            return sale::PessoaEscolhida{colaboradores ? 50 : 2, {}};
        });
    }
    void cleanup() {
        sale::seams::customerSearch.clear();
        fecharTerminal();
    }

    void duasPecasDeUmaVendaViramValeCredito() {
        Tf_devolucaoCriar j;
        j.show();
        j.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&j));
        j.ed_protocolo->setFocus();
        QTest::keyClicks(j.ed_protocolo, "71001");
        test::onNextModal<Tf_devolucaoSeleciona>([](Tf_devolucaoSeleciona& s) {
            s.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&s));
            QCOMPARE(s.cds_selecao.recordCount(), 3);
            // Only the tick and "Devolver" are edited; what the sale holds is not.
            QStringList editaveis;
            for (int c = 0; c < s.cds_selecao.fieldCount(); ++c)
                if (s.DBGrid1->model()->flags(s.DBGrid1->model()->index(0, c)) &
                    (Qt::ItemIsEditable | Qt::ItemIsUserCheckable))
                    editaveis << QString::fromStdString(s.cds_selecao.fieldDef(c).name);
            QCOMPARE(editaveis, (QStringList{"check", "devolver"}));
            QAbstractItemModel* m = s.DBGrid1->model();
            QVERIFY(!m->setData(m->index(0, s.cds_selecao.fieldIndex("quantidade")), 9.0));
            QVERIFY(devolver(s, 0, 1));  // product 1: one of two
            QVERIFY(devolver(s, 2, 2));  // product 3: two of three
            QVERIFY(s.cds_selecao.cell(0, s.cds_selecao.fieldIndex("check")).asBoolean());
            QVERIFY(!s.cds_selecao.cell(1, s.cds_selecao.fieldIndex("check")).asBoolean());
            QVERIFY(s.cds_selecao.cell(2, s.cds_selecao.fieldIndex("check")).asBoolean());
            QTest::keyClick(s.DBGrid1, Qt::Key_F6);
        });
        QTest::keyClick(j.ed_protocolo, Qt::Key_Return);
        QCOMPARE(j.cds_itens.recordCount(), 2);
        QVERIFY(!j.pnlTitle->isVisible());
        QVERIFY(j.ac_confirmar->isEnabled());
        QCOMPARE(j.edtCliente->text().isEmpty(), false);
        // The sale's emission at the back office's clock, as the return's voucher prints it (the
        // sample sells at 14:30 -03:00).
        QVERIFY2(j.edtDataEmissao->text().endsWith(" 14:30"), qPrintable(j.edtDataEmissao->text()));

        (*dialogs_)->answer(false);  // no reprint
        j.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&j));
        QTest::keyClick(&j, Qt::Key_F6);
        QVERIFY(!j.isVisible());
        const int64_t credito = j.Devolucao().Json.integer("credito_id");
        QVERIFY(credito > 0);
        const std::string impresso = home_->read("cupom.prn");
        const std::string numero = std::to_string(credito);
        QVERIFY(impresso.find(std::string(12 - numero.size(), '0') + numero) != std::string::npos);
        QVERIFY(impresso.find("\x1dk\x49") != std::string::npos);
        QCOMPARE((*dialogs_)->texts(), (Textos{"Reemprimir Venda?"}));
        QCOMPARE(test::returnStore(*backoffice_).voucher(credito)->str("status"), std::string("A"));
    }

    void fecharComItensPerguntaAntes() {
        Tf_devolucaoCriar j;
        j.show();
        j.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&j));
        QTest::keyClicks(j.ed_protocolo, "71005");
        test::onNextModal<Tf_devolucaoSeleciona>([](Tf_devolucaoSeleciona& s) {
            s.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&s));
            // Ticking takes the whole quantity.
            QAbstractItemModel* m = s.DBGrid1->model();
            QVERIFY(
                m->setData(m->index(0, s.cds_selecao.fieldIndex("check")), Qt::Checked, Qt::CheckStateRole));
            QCOMPARE(s.cds_selecao.cell(0, s.cds_selecao.fieldIndex("devolver")).asFloat(),
                     s.cds_selecao.cell(0, s.cds_selecao.fieldIndex("quantidade")).asFloat());
            QTest::keyClick(s.DBGrid1, Qt::Key_F6);
        });
        QTest::keyClick(j.ed_protocolo, Qt::Key_Return);
        QCOMPARE(j.cds_itens.recordCount(), 1);
        (*dialogs_)->answer(false);
        QTest::keyClick(&j, Qt::Key_Escape);
        QVERIFY(j.isVisible());
        (*dialogs_)->answer(false);
        j.close();
        QVERIFY(j.isVisible());
        QCOMPARE((*dialogs_)->texts(), (Textos{"Cancelar Operacao", "Cancelar Operacao"}));
        (*dialogs_)->answer(true);
        QTest::keyClick(&j, Qt::Key_Escape);
        QVERIFY(!j.isVisible());
    }

    // Enter on an empty product id opens the sale finder: closed with Esc nothing changes; the sale
    // picked there is searched like a typed protocol.
    void vendaDaBuscaViraOProtocolo() {
        Tf_devolucaoCriar j;
        j.show();
        j.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&j));
        startup::Sessao().IdSelecionado = "71005";
        test::onNextModal<conditional::Tf_devolucaoLocalizaVenda>(
            [](conditional::Tf_devolucaoLocalizaVenda& b) { QTest::keyClick(b.edtProduto, Qt::Key_Escape); });
        j.ed_produtoID->setFocus();
        QTest::keyClick(j.ed_produtoID, Qt::Key_Return);
        QVERIFY(j.ed_protocolo->text().isEmpty());
        QVERIFY(j.cds_itens.isEmpty());

        test::onNextModal<conditional::Tf_devolucaoLocalizaVenda>(
            [](conditional::Tf_devolucaoLocalizaVenda& b) {
                b.qItens.loadJson(json::Array{json::Object{{"venda_id", 71001}, {"total_nota", 30.5}}});
                b.DBGrid1->setFocus();
                b.DBGrid1->setCurrentIndex(b.DBGrid1->model()->index(0, 0));
                QTest::keyClick(b.DBGrid1, Qt::Key_Return);
            });
        int itens = 0;
        test::onNextModal<Tf_devolucaoSeleciona>([&itens](Tf_devolucaoSeleciona& s) {
            s.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&s));
            itens = s.cds_selecao.recordCount();
            QVERIFY(devolver(s, 0, 1));
            QTest::keyClick(s.DBGrid1, Qt::Key_F6);
        });
        j.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&j));
        j.ed_produtoID->setFocus();
        QTest::keyClick(j.ed_produtoID, Qt::Key_Return);
        QCOMPARE(j.ed_protocolo->text(), QString("71001"));
        QCOMPARE(itens, 3);
        QCOMPARE(j.cds_itens.recordCount(), 1);
    }

    // Enter on an empty product id opens the product search; the product picked comes back into
    // the id at the value 0, and Enter then looks it up.
    void devolucaoSemOrigemPelaPesquisa() {
        TfrmDevolucaoSemOrigem j;
        j.show();
        j.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&j));
        test::onNextModal<sale::Tf_produtosPesquisa>([](sale::Tf_produtosPesquisa& p) {
            p.edt_GTIN->setText("7896000000200");
            p.Timer1->stop();
            p.ac_buscar->trigger();
            QCOMPARE(p.qItens.recordCount(), 1);
            QTest::keyClick(p.edt_GTIN, Qt::Key_Down);
            QTest::keyClick(p.gridProdutos, Qt::Key_Return);
        });
        j.ed_ProdutoID->setFocus();
        QTest::keyClick(j.ed_ProdutoID, Qt::Key_Return);
        QCOMPARE(j.ed_ProdutoID->text(), QString("20"));
        QCOMPARE(j.edtValor->text(), QString("0,00"));
        QVERIFY(j.Produto.empty());
        j.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&j));
        QTRY_VERIFY(j.ed_ProdutoID->hasFocus());
        QTest::keyClick(j.ed_ProdutoID, Qt::Key_Return);
        QCOMPARE(j.Produto.integer("produto_id"), int64_t{20});
        QVERIFY(j.edtValor->hasFocus());
    }

    void devolucaoSemOrigemGravaEImprime() {
        TfrmDevolucaoSemOrigem j;
        j.show();
        j.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&j));
        j.ed_ProdutoID->setFocus();
        QTest::keyClicks(j.ed_ProdutoID, "1");
        j.ed_ProdutoIDReturn();
        QCOMPARE(j.ed_ProdutoDescricao->text().isEmpty(), false);
        QVERIFY(j.edtValor->hasFocus());
        j.edtValor->selectAll();
        QTest::keyClicks(j.edtValor, "1.500,00");
        j.Button1->click();
        QCOMPARE(j.qItens.recordCount(), 1);
        QCOMPARE(j.qItens.cell(0, j.qItens.fieldIndex("sub_total")).asFloat(), 1500.0);

        // A refused save keeps the window and its items.
        backoffice_->failNext(400, R"({"resultado":{"msg":"Cliente obrigatório"}})", 1,
                              "/api/v1/vendas/devolucao-sem-origem");
        QTest::keyClick(&j, Qt::Key_F6);
        QVERIFY(j.isVisible());
        QCOMPARE(j.qItens.recordCount(), 1);
        QCOMPARE((*dialogs_)->texts().back(), std::string("Cliente obrigatório"));

        (*dialogs_)->answer(false);  // no reprint
        j.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&j));
        QTest::keyClick(&j, Qt::Key_F6);
        QVERIFY(!j.isVisible());
        const std::string impresso = home_->read("cupom.prn");
        QVERIFY(impresso.find("R$ 1.500,00") != std::string::npos);
    }

    // A code of a product with variants opens the variant pick; the variant picked is the product
    // looked up, and the item goes into the list.
    void devolucaoSemOrigemComVariante() {
        sale::seams::productVariantPicker.fill(&sale::Tf_produtosPesquisaSelecao::Escolher);
        struct Limpar {
            ~Limpar() { sale::seams::productVariantPicker.clear(); }
        } limpar;
        TfrmDevolucaoSemOrigem j;
        j.show();
        j.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&j));
        int64_t escolhida = 0;
        test::onNextModal<sale::Tf_produtosPesquisaSelecao>([&](sale::Tf_produtosPesquisaSelecao& s) {
            QVERIFY(s.qItens.recordCount() >= 2);
            escolhida = s.qItens.cell(1, s.qItens.fieldIndex("grade_id")).asInteger();
            QTest::keyClick(s.gridProdutos, Qt::Key_Down);
            QTest::keyClick(s.gridProdutos, Qt::Key_Return);
        });
        j.ed_ProdutoID->setFocus();
        QTest::keyClicks(j.ed_ProdutoID, "269");
        QTest::keyClick(j.ed_ProdutoID, Qt::Key_Return);
        QVERIFY(escolhida > 0);
        QCOMPARE(j.Produto.integer("gradeamento_id"), escolhida);
        j.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&j));
        QCOMPARE(QApplication::focusWidget(), j.edtValor);
        QTest::keyClick(j.edtValor, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(j.Button1));
        QTest::keyClick(j.Button1, Qt::Key_Space);  // "Inserir"
        QCOMPARE(j.qItens.recordCount(), 1);
        QCOMPARE(j.qItens.cell(0, j.qItens.fieldIndex("produto_id")).asInteger(), int64_t{269});
        QVERIFY((*dialogs_)->texts().empty());
    }

    // The unit value is read as every typed amount is: entering it again shows the amount it holds
    // as a plain number, ready to be typed over; a text that is no amount, or one money cannot
    // hold, stays as typed and is refused when the item is inserted, never taken as 0.
    void devolucaoSemOrigemValorComoDigitado() {
        TfrmDevolucaoSemOrigem j;
        j.show();
        j.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&j));
        j.ed_ProdutoID->setFocus();
        QTest::keyClicks(j.ed_ProdutoID, "1");
        QTest::keyClick(j.ed_ProdutoID, Qt::Key_Return);
        QVERIFY(j.edtValor->hasFocus());
        const std::pair<const char*, const char*> casos[] = {{"1.500,50", "1500,5"},
                                                             {"12,34567", "12,3457"},
                                                             {"abc", "abc"},
                                                             {"99999999999999999", "99999999999999999"}};
        for (const auto& [digitado, mostrado] : casos) {
            j.edtValor->selectAll();
            QTest::keyClicks(j.edtValor, digitado);
            QTest::keyClick(j.edtValor, Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(j.Button1));
            QTest::keyClick(j.Button1, Qt::Key_Backtab);
            QCOMPARE(QApplication::focusWidget(), j.edtValor);
            QCOMPARE(j.edtValor->text(), QString(mostrado));
            QCOMPARE(j.edtValor->selectedText(), QString(mostrado));
        }
        (*dialogs_)->clear();
        QTest::keyClicks(j.edtValor, "abc");
        QTest::keyClick(j.edtValor, Qt::Key_Tab);
        QTest::keyClick(j.Button1, Qt::Key_Space);  // "Inserir"
        QCOMPARE((*dialogs_)->texts(), std::vector<std::string>{"Valor Unitario Invalido: abc"});
        QCOMPARE(j.qItens.recordCount(), 0);
        QCOMPARE(QApplication::focusWidget(), j.edtValor);
    }

    // Two items of 900.000.000.000.000,00, which the value field takes: the second would take the
    // return's total beyond money and is refused with "Valor Invalido", nothing appended; the total
    // shown and sent is the first's.
    void devolucaoSemOrigemAlemDoDinheiroRecusada() {
        TfrmDevolucaoSemOrigem j;
        j.show();
        j.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&j));
        const auto inserir = [&j] {
            j.ed_ProdutoID->setFocus();
            j.ed_ProdutoID->selectAll();
            QTest::keyClicks(j.ed_ProdutoID, "1");
            QTest::keyClick(j.ed_ProdutoID, Qt::Key_Return);
            QVERIFY(j.edtValor->hasFocus());
            j.edtValor->selectAll();
            QTest::keyClicks(j.edtValor, "900.000.000.000.000,00");
            QTest::keyClick(j.edtValor, Qt::Key_Tab);
            QTest::keyClick(j.Button1, Qt::Key_Space);  // "Inserir"
        };
        inserir();
        QCOMPARE(j.qItens.recordCount(), 1);
        QCOMPARE(j.edtTotal->text(), QString("R$ 900.000.000.000.000,00"));
        QVERIFY((*dialogs_)->texts().empty());

        inserir();
        QCOMPARE((*dialogs_)->texts(), Textos{"Valor Invalido"});
        QCOMPARE(j.qItens.recordCount(), 1);
        QCOMPARE(j.edtTotal->text(), QString("R$ 900.000.000.000.000,00"));
        QCOMPARE(QApplication::focusWidget(), j.edtValor);

        const auto enviados = [this] {
            return test::withPathStarting(backoffice_->requests(), "/api/v1/vendas/devolucao-sem-origem");
        };
        const std::size_t antes = enviados().size();
        (*dialogs_)->answer(false);  // no reprint
        QTest::keyClick(&j, Qt::Key_F6);
        QCOMPARE(enviados().size(), antes + 1);
        json::Object corpo = json::parseObject(enviados().back().body);
        QCOMPARE(corpo.number("total_devolucao"), 900000000000000.0);
        QCOMPARE(corpo["itens"].asArray().size(), std::size_t{1});
    }

    void listaBuscaCancelaEReimprime() {
        // A return of today to find, today being the shop's: 23:30 in São Paulo, the 16th in UTC.
        test::FusoDaMaquina utc("UTC");
        test::RelogioFixo relogio(test::horaLoja(QDate(2026, 12, 15), QTime(23, 30)));
        conditional::TDevolucao d;
        QVERIFY(d.BuscarVenda("71002"));
        json::Object corpo;
        corpo.put("itens", json::Array{json::Object{{"venda_item_id", 7100201}, {"quantidade", 1}}});
        QVERIFY(d.AdicionarItens(corpo));
        (*dialogs_)->answer(false);
        QVERIFY(d.Confirmar());
        (*dialogs_)->clear();

        Tf_devolucaoFiltrar j;
        j.show();
        j.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&j));
        // The first tick searches: today's active returns.
        QCOMPARE(j.ed_emissao_inicial->date(), QDate(2026, 12, 15));
        QCOMPARE(j.ed_emissao_final->date(), QDate(2026, 12, 15));
        QTRY_VERIFY(j.Pronto);
        QTRY_VERIFY(j.cds_devolucao.recordCount() >= 1);
        const int achadas = j.cds_devolucao.recordCount();
        QCOMPARE(j.statusPanel()->text(), QString("Registro(s) Encontrado(s):%1").arg(achadas));
        int linha = 0;
        for (int r = 0; r < achadas; ++r)
            if (j.cds_devolucao.cell(r, j.cds_devolucao.fieldIndex("id")).asInteger() == d.Id) linha = r;
        j.DBGrid1->setCurrentIndex(j.DBGrid1->model()->index(linha, 0));
        QVERIFY(j.StatusTotal->text().startsWith("Registro(s) devolução(s):R$ "));

        std::filesystem::remove(*home_ / "cupom.prn");
        (*dialogs_)->answer(false);
        j.acImprimir->trigger();
        QVERIFY(home_->read("cupom.prn").find("N. DEVOLU") != std::string::npos);

        (*dialogs_)->type(std::string("cliente desistiu"));
        j.acInativar->trigger();
        QCOMPARE((*dialogs_)->texts().back(), std::string("Cancelamento Efetuado com sucesso"));
        QCOMPARE(j.cds_devolucao.recordCount(), achadas - 1);
        // "Cancelada" searches at once.
        j.Frame2_1->cb_status->setCurrentIndex(1);
        QVERIFY(j.cds_devolucao.recordCount() >= 1);
        QCOMPARE(test::returnStore(*backoffice_).cancellations().at(d.Id), std::string("cliente desistiu"));
    }

    // A title click sorts the return list and the sale finder by that column, a second one the other
    // way, and a click on the row indicator puts the rows back in the back office's order; dates
    // sort in time order, not by their day. The finder's search lists in the back office's order.
    void listaEBuscaDeVendasOrdenamPeloTitulo() {
        const json::Array linhas{
            json::Object{{"id", 7}, {"data_emissao", "2026-12-02 09:00:00"}, {"n_cliente", "Bruna"}},
            json::Object{{"id", 5}, {"data_emissao", "2026-11-30 18:00:00"}, {"n_cliente", "ana"}},
            json::Object{{"id", 9}, {"data_emissao", "2026-12-01 10:00:00"}, {"n_cliente", "Carla"}}};
        Tf_devolucaoFiltrar lista;
        lista.show();
        QVERIFY(QTest::qWaitForWindowExposed(&lista));
        QTRY_VERIFY(lista.Pronto);
        // A click on the filter panel itself searches.
        const auto listar = [this] {
            std::size_t n = 0;
            for (const auto& r : backoffice_->requests())
                n += r.path.find("/devolucao/listar") != std::string::npos &&
                     r.path.find("listarvendas") == std::string::npos;
            return n;
        };
        const std::size_t buscas = listar();
        QVERIFY(clicarNoPainel(lista.findChild<QWidget*>("pnlFiltro")));
        QCOMPARE(listar(), buscas + 1);
        lista.cds_devolucao.clear();
        lista.cds_devolucao.loadJson(linhas);
        const int emissao = lista.cds_devolucao.fieldIndex("data_emissao");
        auto* datas = qobject_cast<QStyledItemDelegate*>(lista.DBGrid1->itemDelegateForColumn(emissao));
        QVERIFY(datas);
        QCOMPARE(datas->displayText(lista.DBGrid1->model()->index(0, emissao).data(), QLocale()),
                 QString("02/12/2026 09:00"));
        clicarTitulo(lista.DBGrid1, emissao);
        QCOMPARE(coluna(lista.cds_devolucao, "id"), (Textos{"5", "9", "7"}));
        clicarTitulo(lista.DBGrid1, emissao);
        QCOMPARE(coluna(lista.cds_devolucao, "id"), (Textos{"7", "9", "5"}));
        clicarTitulo(lista.DBGrid1, lista.cds_devolucao.fieldIndex("n_cliente"));
        QCOMPARE(coluna(lista.cds_devolucao, "id"), (Textos{"5", "7", "9"}));
        clicarIndicador(lista.DBGrid1);
        QCOMPARE(coluna(lista.cds_devolucao, "id"), (Textos{"7", "5", "9"}));
        QCOMPARE(startup::sortOrderText(lista.DBGrid1), std::string());

        // The grid's menu, and "Editar" (F2) opens the return editor.
        QStringList menu;
        for (QAction* a : lista.DBGrid1->actions())
            menu << a->text();
        QCOMPARE(menu, (QStringList{"Novo", "Editar", "Inativar", "Buscar", "Imprimir"}));
        bool editor = false;
        test::onNextModal<Tf_devolucaoCriar>([&editor](Tf_devolucaoCriar& e) {
            editor = true;
            e.reject();
        });
        lista.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&lista));
        QTest::keyClick(lista.DBGrid1, Qt::Key_F2);
        QTRY_VERIFY(editor);

        conditional::Tf_devolucaoLocalizaVenda busca;
        busca.show();
        QVERIFY(QTest::qWaitForWindowExposed(&busca));
        busca.qItens.loadJson(json::Array{
            json::Object{{"venda_id", 1}, {"data_emissao", "2026-12-02 09:00:00"}, {"total_nota", 30.5}},
            json::Object{{"venda_id", 2}, {"data_emissao", "2026-11-30 18:00:00"}, {"total_nota", 120}},
            json::Object{{"venda_id", 3}, {"data_emissao", "2026-12-01 10:00:00"}, {"total_nota", 9.9}}});
        const int total = busca.qItens.fieldIndex("total_nota");
        clicarTitulo(busca.DBGrid1, total);
        QCOMPARE(coluna(busca.qItens, "venda_id"), (Textos{"3", "1", "2"}));
        clicarTitulo(busca.DBGrid1, total);
        QCOMPARE(coluna(busca.qItens, "venda_id"), (Textos{"2", "1", "3"}));
        // Enter chooses the row shown first.
        busca.DBGrid1->setFocus();
        busca.DBGrid1->setCurrentIndex(busca.DBGrid1->model()->index(0, 0));
        startup::Sessao().IdSelecionado.clear();
        QTest::keyClick(busca.DBGrid1, Qt::Key_Return);
        QCOMPARE(startup::Sessao().IdSelecionado, std::string("2"));
        busca.show();
        QVERIFY(QTest::qWaitForWindowExposed(&busca));
        clicarTitulo(busca.DBGrid1, busca.qItens.fieldIndex("data_emissao"));
        QCOMPARE(coluna(busca.qItens, "venda_id"), (Textos{"2", "3", "1"}));
        clicarIndicador(busca.DBGrid1);
        QCOMPARE(coluna(busca.qItens, "venda_id"), (Textos{"1", "2", "3"}));
        clicarTitulo(busca.DBGrid1, total);
        busca.ac_buscar->trigger();
        QCOMPARE(startup::sortOrderText(busca.DBGrid1), std::string());
        QVERIFY(!busca.qItens.isSorted());
    }

    // Leaving the finder's seller id looks the seller up and shows the name; an id nobody has is
    // said, keeps the focus, and is not searched with.
    void buscaDeVendasConfereOVendedor() {
        conditional::Tf_devolucaoLocalizaVenda busca;
        busca.show();
        busca.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&busca));
        sale::TframePessoaGet* vendedor = busca.framePessoaGet1;
        vendedor->EditID->setFocus();
        QTest::keyClicks(vendedor->EditID, "50");
        QTest::keyClick(vendedor->EditID, Qt::Key_Tab);
        QTRY_COMPARE(vendedor->edt_name->text(), QString("Ana Paula Ribeiro"));
        QVERIFY(!vendedor->EditID->hasFocus());

        vendedor->EditID->setFocus();
        QTest::keyClick(vendedor->EditID, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(vendedor->EditID, "999999");
        QVERIFY(vendedor->edt_name->text().isEmpty());
        QTest::keyClick(vendedor->EditID, Qt::Key_Tab);
        QTRY_COMPARE((*dialogs_)->texts(), (Textos{"Registro invalido"}));
        QTRY_VERIFY(vendedor->EditID->hasFocus());
        const auto antes = test::withPathContaining(backoffice_->requests(), "listarvendas").size();
        busca.ac_buscar->trigger();
        QCOMPARE((*dialogs_)->texts(), (Textos{"Registro invalido", "Registro invalido"}));
        QCOMPARE(test::withPathContaining(backoffice_->requests(), "listarvendas").size(), antes);
        QVERIFY(pesquisas_.empty());
    }

    // Leaving an empty customer or seller id of the return without origin opens the person search
    // (of sellers for the seller); nobody picked keeps the focus in that id.
    void semOrigemIdVazioAbreAPesquisa() {
        TfrmDevolucaoSemOrigem j;
        j.show();
        j.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&j));
        QVERIFY(j.frameCliente->EditID->hasFocus());
        escolhaPesquisa_ = std::optional<int64_t>();  // nobody picked
        QTest::keyClick(j.frameCliente->EditID, Qt::Key_Tab);
        QTRY_COMPARE(pesquisas_, (std::vector<bool>{false}));
        QTRY_VERIFY(j.frameCliente->EditID->hasFocus());
        QVERIFY(j.frameCliente->edt_name->text().isEmpty());

        escolhaPesquisa_.reset();
        QTest::keyClick(j.frameCliente->EditID, Qt::Key_Tab);
        QTRY_COMPARE(j.frameCliente->edt_name->text(), QString("Francisca Silva Costa"));
        QCOMPARE(j.frameCliente->EditID->text(), QString("2"));
        QTRY_VERIFY(j.frameVendedor->EditID->hasFocus());
        QTest::keyClick(j.frameVendedor->EditID, Qt::Key_Tab);
        QTRY_COMPARE(j.frameVendedor->edt_name->text(), QString("Ana Paula Ribeiro"));
        QCOMPARE(pesquisas_, (std::vector<bool>{false, false, true}));
        QVERIFY((*dialogs_)->texts().empty());
    }

    // As the editor is resized its item columns keep their shares of the grid's width and
    // "Descrição" takes what is left less 30 pixels; the item choice fits "Descrição" likewise.
    void colunasAcompanhamALargura() {
        Tf_devolucaoCriar j;
        j.show();
        QVERIFY(QTest::qWaitForWindowExposed(&j));
        j.Panel4->show();  // the items, as after a sale was found
        const auto larguras = [](QTableView* g, const platform::table::Table& t) {
            int soma = 0;
            for (int c = 0; c < t.fieldCount(); ++c)
                if (!g->isColumnHidden(c)) soma += g->columnWidth(c);
            return soma;
        };
        for (int largura : {1300, 900}) {
            j.resize(largura, 620);
            QTRY_VERIFY(j.DBGrid1->viewport()->width() > largura / 2);
            const int grade = j.DBGrid1->viewport()->width();
            QTRY_COMPARE(larguras(j.DBGrid1, j.cds_itens), grade - 30);
            QCOMPARE(j.DBGrid1->columnWidth(j.cds_itens.fieldIndex("n_marca")),
                     static_cast<int>(grade * 0.12));
        }
        Tf_devolucaoSeleciona s;
        s.show();
        QVERIFY(QTest::qWaitForWindowExposed(&s));
        for (int largura : {1100, 800}) {
            s.resize(largura, 500);
            QTRY_COMPARE(larguras(s.DBGrid1, s.cds_selecao), s.DBGrid1->viewport()->width() - 30);
        }
    }

  private:
    std::vector<bool> pesquisas_;  // the person searches opened: true for sellers
    // What the person search picks: unset for the default, an empty value for nobody.
    std::optional<std::optional<int64_t>> escolhaPesquisa_;
};

QTEST_MAIN(DevolucaoTrocaJanelaTest)
#include "devolucao_troca_janela_test.moc"
