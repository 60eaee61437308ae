// Two terminals of the sample shop, each in a program folder of its own (its conf.ini, its
// tabela/quv.db), on ONE sample back office. Terminal A is a program of its own (the session and
// the database are the process's): it registers through the registration route, takes the first
// import, parks a pre-sale and uploads it. Terminal B is this process: it imports that pre-sale in
// the sale window (Ctrl+F10) and closes it by card, its NFC-e authorised by the back office's
// homologation services; the back office then holds the pre-sale closed by B's sale. A table of
// pre-sales parked by keys at A's pre-sale closing window with discounts, a surcharge and a
// delivery fee is closed at B as A closed it: the "Total Pagar" A showed is what B charges and
// declares, with the same items and discounts in the sale, its NFC-e, receipt and upload, and no
// second approval. At B too: a quote imported for editing, edited and sent back; another edit
// cancelled, the quote then free to be edited again; two sales pending payment settled in cash and
// by card in the liquidation window. B's register, opened while A downloads, comes back with its
// id to B alone.
#include <QApplication>
#include <QProcess>
#include <QtTest>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "accounts/ui/f_liquidacao.h"
#include "accounts/ui/terminal_clientes.h"
#include "platform/json/json.h"
#include "platform/ui/qt_dialogs.h"
#include "printing/nfce_cupom.h"
#include "sale/closing/conclusao_de_teste.h"
#include "sale/closing/conclusao_venda.h"
#include "sale/closing/pagamento.h"
#include "sale/draft/venda_acoes.h"
#include "sale/item/item_add.h"
#include "sale/prevenda/importar_prevenda.h"
#include "sale/prevenda/pedido.h"
#include "sale/ui/f_fechamento.h"
#include "sale/ui/f_pendente.h"
#include "sale/ui/form_venda.h"
#include "sale/ui/frame_pagamento.h"
#include "sale/ui/frmImportarPreVenda.h"
#include "startup/approval/controller_liberacao.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "startup/sync/data_download.h"
#include "startup/sync/sendJsonApi.h"
#include "startup/sync/sync_thread.h"
#include "support/backoffice/backoffice_clock.h"
#include "support/backoffice/client_conf.h"
#include "support/backoffice/prevenda_routes.h"
#include "support/backoffice/recorded_requests.h"
#include "support/backoffice/upload_routes.h"
#include "support/caminhos.h"
#include "support/files.h"
#include "support/modal.h"
#include "support/relogio.h"
#include "support/temp_folder.h"
#include "terminal_venda.h"

using namespace pdv;
using test::ativa;
using test::digitar;
using test::tecla;
namespace json = platform::json;
namespace loja = test::loja;

namespace {

constexpr const char* kHomologacao = "empresas_homologacao=1\n";

// The shop clock of both terminals and the back office: 23:30 of the shop's New Year's Eve, already
// the next day and year in UTC.
QDateTime agora() {
    return test::horaLoja(QDate(2026, 12, 31), QTime(23, 30));
}

// What terminal A said on its standard output ("name value" per line).
struct TerminalA {
    int64_t id = 0;
    std::string token;
    std::string total;  // the pre-sale's total, "33.88"
};

// Runs terminal A with arguments, on this test's clock (its last argument): what it said on its
// standard output ("name value" per line), nothing when it failed (what it said on its error output,
// the boxes it answered or a failed step, is in the test's output).
std::optional<std::map<std::string, std::string>> rodarA(QStringList argumentos) {
    QProcess a;
    a.setProgram(::pdv::test::caminho::terminalPrevenda);
    argumentos.append(agora().toString(Qt::ISODate));
    a.setArguments(argumentos);
    a.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    a.start();
    // Registration, first import and upload take a few seconds; the bound only keeps a hung child
    // from holding the test until its time-out.
    if (!a.waitForFinished(120000)) {
        a.kill();
        a.waitForFinished();
    }
    if (a.exitStatus() != QProcess::NormalExit || a.exitCode() != 0) return std::nullopt;
    std::map<std::string, std::string> dito;
    for (const QString& linha :
         QString::fromUtf8(a.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
        const qsizetype espaco = linha.indexOf(' ');
        dito[linha.left(espaco).toStdString()] = linha.mid(espaco + 1).toStdString();
    }
    return dito;
}

// Runs terminal A in its own folder on the back office at url: registered, the pre-sale parked
// under comanda and uploaded. Nothing when A failed.
std::optional<TerminalA> rodarTerminalA(const std::filesystem::path& pasta, const std::string& url,
                                        const std::string& comanda) {
    test::writeFile(pasta / "conf.ini", test::clientConf(url, kHomologacao));
    std::optional<std::map<std::string, std::string>> dito =
        rodarA({QString::fromStdString(pasta.string()), QString::fromStdString(comanda)});
    if (!dito || !dito->count("terminal") || !dito->count("token") || !dito->count("total"))
        return std::nullopt;
    return TerminalA{std::stoll((*dito)["terminal"]), (*dito)["token"], (*dito)["total"]};
}

// Terminal A, registered in pasta under token, runs one data download pass: what it said ("baixou",
// "caixas"); nothing when it failed.
std::optional<std::map<std::string, std::string>> baixarNoTerminalA(const std::filesystem::path& pasta,
                                                                    const std::string& token) {
    return rodarA({QString::fromStdString(pasta.string()), "--baixar", QString::fromStdString(token)});
}

std::vector<json::Object> filaDeVendas() {
    std::vector<json::Object> out;
    for (const std::string& t : test::rows(startup::banco(), "select json from sincronizacao order by id")) {
        json::Object entrada = json::parseObject(t);
        if (entrada.contains("venda")) out.push_back(entrada.obj("venda"));
    }
    return out;
}

void enviarFila() {
    startup::setPauseScale(0);
    startup::TSendJsonApi envio(startup::Sessao().TokenRemoto(), {});
    envio.EnviarFila();
    startup::setPauseScale(1);
    QVERIFY2(!envio.Falhou(), envio.Mensagem().c_str());
}

std::vector<std::string> liquidacoes(const json::Array& linhas) {
    std::vector<std::string> out;
    for (const json::Value& v : linhas) {
        const json::Object& o = v.asObject();
        out.push_back(o["tipo_liquidacao"].asString() + " " +
                      QString::number(o["valor"].asNumber(), 'f', 2).toStdString());
    }
    return out;
}

// The wizard's payment step by keys, once F6 has brought it: the card method `abaixo` rows below
// cash, its first brand, the amount typed, Registrar; F6 the summary, F6 concludes. Whether the
// sale was concluded.
bool pagarComCartaoEConcluir(sale::Tf_fechamento& w, int abaixo, const QString& valor) {
    sale::TframePagamento& f = *w.FramePagamento;
    for (int i = 0; i < abaixo; ++i)
        QTest::keyClick(f.ListBox1, Qt::Key_Down);
    tecla(Qt::Key_Return);
    tecla(Qt::Key_Down);  // a brand
    tecla(Qt::Key_Return);
    digitar(valor);
    tecla(Qt::Key_Return);
    tecla(Qt::Key_Return);
    tecla(Qt::Key_F6);  // the summary
    tecla(Qt::Key_F6);  // concludes
    return w.Finalizada;
}

// B imports the pre-sale whose comanda is comanda: Ctrl+F10 in the sale window, the pre-sale picked
// in the list, F6. Whether the list said it imported it.
bool importarPreVenda(sale::Tform_venda& j, const std::string& comanda) {
    bool importou = false;
    // The window fetches its list behind a wait of its own: it is acted on once the list is in.
    const auto listaAberta = [] {
        auto* w = qobject_cast<sale::TfrmImportarPreVenda*>(QApplication::activeModalWidget());
        return w && w->RxDBGrid1->rowCount() > 0 ? w : nullptr;
    };
    test::whenReady([&] { return listaAberta() != nullptr; },
                    [&] {
                        sale::TfrmImportarPreVenda& w = *listaAberta();
                        test::Fechar fechar{w};
                        QVERIFY(ativa(w));
                        int linha = -1;
                        for (int r = 0; r < w.RxDBGrid1->rowCount(); ++r)
                            if (w.RxDBGrid1->item(r, 6)->text().toStdString() == comanda) linha = r;
                        QVERIFY(linha >= 0);
                        w.RxDBGrid1->setFocus();
                        w.RxDBGrid1->selectRow(linha);
                        tecla(Qt::Key_F6);
                        importou = w.Importada;
                    },
                    "the list of pre-sales");
    QTest::keyClick(&j, Qt::Key_F10, Qt::ControlModifier);
    return importou;
}

// A pre-sale of the two-terminal table: the keys terminal A types for it
// ("items:discount:surcharge:fee:term", see terminal_prevenda_main.cpp), the "Total Pagar" its
// counter shows and the items' gross. The first is the counter's: 27,90 + 2 x 4,63 + 5,49, 10 % off
// on debit (ceiling 5 %). A's price table gives 7896000000057 10,00 and 7896000000194 1,00;
// 7896000001696 to ...726 are 3,00. Each lists its items by product, as B's upload does. The last
// ones weigh lines of 0,5 kg (BANANA 6,99 ...631, TOMATE 8,49 ...648, CEBOLA 5,99 ...655, LARANJA
// 4,99 ...679), each gross a half cent held at the even cent (2,995 as 3,00, 4,245 as 4,24):
// CEBOLA alone with an odd cent off, as a value (0,21) and as a rate (5 %, 0,15); three such lines
// with 0,21 off, a surcharge and a delivery fee whose rests fall on the first line; and three with
// 0,03 off, a cent on each line, whose discounts by unit (a cent over half a kilo) no price at the
// sale's places gives back together with the lines.
struct PreVendaDaTabela {
    const char* comanda;
    const char* teclas;
    const char* pagar;
    const char* bruto;
};
constexpr PreVendaDaTabela kPreVendas[] = {
    {"T-TAXA", "7896000000019*1+7896000000163*2+7896000000187*1:10%:0:0:4", "38.39", "42.65"},
    {"T-VALOR", "7896000000033*1+7896000000163*3+7896000002631*0.735:5.00:0:0:4", "20.52", "25.52"},
    {"T-ACRESCIMO", "7896000000064*2+7896000002648*1.25:5%:3.50:0:1", "30.66", "28.59"},
    {"T-ENTREGA", "7896000000095*2+7896000000255*3+7896000002655*0.5:2.00:1.10:7.90:4", "35.85", "28.85"},
    {"T-CAMPANHA", "7896000000118*2+7896000000200*1:10%:0:4.50:4", "41.69", "43.79"},
    {"T-3X10", "7896000000057*1@10+7896000000057*1@10+7896000000057*1@10:10.00:0:0:1", "20.00", "30.00"},
    {"T-3X1", "7896000000194*1@1+7896000000194*1@1+7896000000194*1@1:1.00:0:0:1", "2.00", "3.00"},
    {"T-7X3",
     "7896000001696*1+7896000001696*1+7896000001702*1+7896000001702*1+7896000001719*1+7896000001719*1+"
     "7896000001726*1:5.00:0:0:1",
     "16.00", "21.00"},
    {"T-RESTOS", "7896000000057*1@10+7896000000057*1@10+7896000000057*1@10:0:1.00:1.00:1", "32.00", "30.00"},
    {"T-MISTO", "7896000000057*3@10+7896000000194*1@1+7896000002631*0.735:10.00:1.00:1.00:1", "28.14",
     "36.14"},
    {"T-MEIO", "7896000002655*0.5:0.21:0:0:1", "2.79", "3.00"},
    {"T-MEIO-ALIQ", "7896000002655*0.5:5%:0:0:1", "2.85", "3.00"},
    {"T-MEIOS", "7896000002631*0.5+7896000002648*0.5+7896000002655*0.5:0.21:0.02:0.01:1", "10.56", "10.74"},
    {"T-FRUTAS", "7896000002631*0.5+7896000002655*0.5+7896000002679*0.5:0.03:0:0:1", "8.97", "9.00"},
    {"T-CEBOLAS", "7896000002655*0.5+7896000002655*0.5+7896000002655*0.5:0.03:0:0:1", "8.97", "9.00"},
};

std::string dinheiro(double v) {
    return QString::number(v, 'f', 2).toStdString();
}
QString q(const std::string& t) {
    return QString::fromStdString(t);
}

}  // namespace

class DoisTerminaisTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        loja_ = std::make_unique<test::LojaEBackOffice>();
        loja_->backoffice.provideSampleCertificate();
    }
    void cleanupTestCase() { loja_.reset(); }

    // Terminal B: registered on the back office under an id of its own, the official schemas
    // beside the program, the receipt on a file, the register open.
    void init() {
        b_ = std::make_unique<test::TerminalRegistrado>(*loja_, std::string(), std::function<void()>(),
                                                        kHomologacao);
        const auto registro = loja_->backoffice.state().terminal(startup::Sessao().TokenRemoto());
        QVERIFY(registro);
        loja::sql("update quv_pdv set id = ?", {registro->id});
        startup::Sessao().LimparCache();
        QCOMPARE(startup::Sessao().PdvId(), registro->id);
        std::filesystem::create_directories(b_->home.dir() / "schemas" / "NFe");
        std::filesystem::copy(::pdv::test::caminho::schemas, b_->home.dir() / "schemas" / "NFe",
                              std::filesystem::copy_options::recursive);
        QVERIFY(test::verificarIndicesProdutos());
        test::imprimirNaPorta((b_->home.dir() / "cupom.prn").string());
        test::abrirCaixa(b_->dialogs);
    }
    void cleanup() {
        startup::seams::nfceReceipt.clear();
        startup::seams::approvalWindow.clear();
        sale::seams::liquidationWindow.clear();
        sale::seams::orderEditCancel.clear();
        b_.reset();
    }

    void preVendaDeUmTerminalFechadaComNfceNoOutro() {
        test::SampleBackOffice& backoffice = loja_->backoffice;
        test::TempFolder pastaA("pdv-terminal-a");
        const std::optional<TerminalA> a = rodarTerminalA(pastaA.path(), backoffice.baseUrl(), "A-1");
        QVERIFY(a);

        // Each folder is its own terminal: A registered there under an id and token of its own.
        QVERIFY(std::filesystem::exists(pastaA / "tabela" / "quv.db"));
        const auto registroA = backoffice.state().terminal(a->token);
        QVERIFY(registroA);
        QCOMPARE(registroA->id, a->id);
        const int64_t idB = startup::Sessao().PdvId();
        QVERIFY(a->id != idB);
        QVERIFY(a->token != startup::Sessao().TokenRemoto());
        int64_t preVendaId = 0;
        for (const json::Object& p : test::prevendaState(backoffice).preSales())
            if (p["comanda"].asString() == "A-1") {
                QCOMPARE(p["pdv_id"].asInteger(), a->id);
                preVendaId = p["id"].asInteger();
            }
        QVERIFY(preVendaId > 0);

        // B: the sale window, Ctrl+F10, A's pre-sale picked in the list, F6 imports it.
        startup::seams::nfceReceipt.fill(&printing::ImprimirNfceSessao);
        auto j = std::make_unique<sale::Tform_venda>();
        j->show();
        QVERIFY(ativa(*j));
        QVERIFY(importarPreVenda(*j, "A-1"));
        const int64_t venda = j->VendaAtual();
        QCOMPARE(
            loja::valor("select pre_venda_id || '|' || pdv_id from vendas where hibrido_id = ?", {venda}),
            std::to_string(preVendaId) + "|" + std::to_string(idB));
        // The items in the order A rang them up: the coffee (11), then two packs of beans (6).
        QCOMPARE(test::rows(startup::banco(),
                            "select produto_id || ' x ' || quantidade from venda_itens where "
                            "hibrido_venda_id = " +
                                std::to_string(venda) + " order by hibrido_id"),
                 (std::vector<std::string>{"11 x 1.0", "6 x 2.0"}));

        // F6: the term as it comes, the whole paid by card; the summary; F6 concludes.
        const QString total = QString::fromStdString(a->total).replace('.', ',');
        bool concluiu = false;
        test::onNextModal<sale::Tf_fechamento>([&](sale::Tf_fechamento& w) {
            test::Fechar fechar{w};
            QVERIFY(ativa(w));
            tecla(Qt::Key_F6);
            concluiu = pagarComCartaoEConcluir(w, 1, total);  // "Cartão Crédito"
        });
        QVERIFY(ativa(*j));
        QTest::keyClick(j.get(), Qt::Key_F6);
        QVERIFY2(concluiu,
                 [&] {
                     std::string ditos;
                     for (const std::string& d : b_->dialogs->texts())
                         ditos += d + " | ";
                     return ditos;
                 }()
                     .c_str());
        j.reset();

        // The sale carries the pre-sale; its NFC-e was authorised by the back office's services.
        std::vector<json::Object> vendas = filaDeVendas();
        QCOMPARE(vendas.size(), std::size_t{2});
        QCOMPARE(vendas[0]["hibrido_id"].asInteger(), venda);
        QCOMPARE(vendas[0]["pre_venda_id"].asInteger(), preVendaId);
        QCOMPARE(QString::number(vendas[0]["total_nota"].asNumber(), 'f', 2).toStdString(), a->total);
        QCOMPARE(vendas[1]["modelo"].asInteger(), int64_t{65});
        QCOMPARE(vendas[1]["status"].asString(), std::string("autorizada"));
        QCOMPARE(vendas[1]["documento_fiscal_hibrido_id"].asInteger(), venda);
        QVERIFY(!test::withPathStarting(backoffice.requests(), "/sefaz/", "POST").empty());

        // Uploaded, the back office holds the pre-sale as closed by B's sale; no terminal lists
        // it any more.
        enviarFila();
        const std::optional<json::Object> pre = test::prevendaState(backoffice).order(preVendaId);
        QVERIFY(pre);
        QCOMPARE((*pre)["status"].asString(), std::string("faturada"));
        QCOMPARE((*pre)["faturada_por"].asObject()["pdv_id"].asInteger(), idB);
        QCOMPARE((*pre)["faturada_por"].asObject()["hibrido_id"].asInteger(), venda);
        const std::optional<json::Array> lista = sale::BuscarPreVendas();
        QVERIFY(lista);
        for (const json::Value& l : *lista)
            QVERIFY(l.asObject()["id"].asInteger() != preVendaId);
    }

    // A table of pre-sales parked at A's pre-sale closing window by keys (kPreVendas), each with
    // its discount (a rate or a value), surcharge and delivery fee spread over items of quantity 1,
    // 2, 3 and by weight, amounts that do not divide evenly over them among them, then imported at
    // B (Ctrl+F10) and paid whole by debit card in the wizard by keys. The "Total Pagar" A's counter
    // showed is the pre-sale's total, what B's wizard charges and the NFC-e's vNF, whose vProd is
    // the items' gross; B's sale, its NFC-e, the receipt and the upload carry the pre-sale's own
    // figures: the same items, their values and discounts, the same total, paid with no change; and
    // the supervisor who approved a discount above the term's ceiling at A is not asked again at B.
    void preVendasFechadasNoOutroTerminalComoForamFechadas() {
        const std::optional<std::map<std::string, std::string>> a = estacionarEmA();
        QVERIFY(a);
        // A's supervisor approved the discounts above their term's ceiling (of the gross): those of
        // the three debit pre-sales with 10 %, 5,00 and 2,00 off and of the four with a value off a
        // third to a fourth of their gross at sight (ceiling 10 %), not the 5 % under a ceiling of
        // 10 % nor the 10 % of the one item a campaign leaves discountable.
        QCOMPARE(QString::fromStdString(a->at("aprovacoes")), QString("7"));

        int aprovacoesEmB = 0;
        startup::seams::approvalWindow.fill([&aprovacoesEmB](startup::tLiberacao& l) {
            ++aprovacoesEmB;
            l.Autorizado = true;
        });
        startup::seams::nfceReceipt.fill(&printing::ImprimirNfceSessao);
        auto j = std::make_unique<sale::Tform_venda>();
        j->show();
        QVERIFY(ativa(*j));
        for (const PreVendaDaTabela& caso : kPreVendas) {
            std::optional<json::Object> pre;
            for (const json::Object& p : test::prevendaState(loja_->backoffice).preSales())
                if (p["comanda"].asString() == caso.comanda) pre = p;
            QVERIFY2(pre, caso.comanda);
            conferirNoBalcao(caso, *a, *pre);
            if (QTest::currentTestFailed()) return;
            int64_t venda = 0;
            fecharEmB(*j, caso, *pre, venda);
            if (QTest::currentTestFailed()) return;
            conferirVendaDeB(caso, *pre, venda);
            if (QTest::currentTestFailed()) return;
        }
        j.reset();
        QCOMPARE(aprovacoesEmB, 0);
    }

    // Quote 71101 imported for editing, a product added, concluded: sent back with PUT
    // sales/order/71101 with the new item, no longer being edited. Quote 71103 imported for
    // editing and its edit cancelled (F7 of the sale window): released on the back office, and
    // it can be edited again.
    void orcamentoEditadoDevolvidoEOutraEdicaoCancelada() {
        test::SampleBackOffice& backoffice = loja_->backoffice;
        test::PrevendaState& pedidos = test::prevendaState(backoffice);
        const int64_t editado = sale::BuscarPedidoEdicao(71101, {.modelo = 4, .editando = true});
        QVERIFY(editado > 0);
        QVERIFY(pedidos.beingEdited(71101));
        const int64_t itensAntes = loja::contar("venda_itens", "hibrido_venda_id = ?", {editado});
        std::string produto;
        QVERIFY(sale::AdicionarItemVenda("7896000000118", editado, false, 1, 0, -1, false, &produto));
        const double total = std::stod(loja::valor(
            "select sum(vl_produtos) from venda_itens where hibrido_venda_id = ? and status <> 'cancelada'",
            {editado}));
        sale::ConclusaoVenda d = test::conclusaoDeTeste(
            editado, total, "4", loja::valor("select documento from vendas where hibrido_id = ?", {editado}));
        // The wizard shows the quote's own validity (issued 4 days ago, valid for 10) and hands it on.
        const QDate validade = test::hojeBackOffice().addDays(6);
        {
            sale::Tf_fechamento assistente;
            assistente.VendaId = std::to_string(editado);
            assistente.show();
            QCOMPARE(assistente.edtVencimentoOrcamento->date(), validade);
            d.orcamento_validade = assistente.MontarConclusao().orcamento_validade;
        }
        sale::TPagamento pagamento = test::pagamentoDeTeste(total, {}, 71101);
        b_->dialogs->answer(false);  // "Reemprimir venda?"
        QVERIFY(sale::ConcluirVenda(d, pagamento));
        const std::vector<json::Object> devolvidos = pedidos.ordersSentBack();
        QCOMPARE(devolvidos.size(), std::size_t{1});
        json::Object corpo = devolvidos[0];
        QCOMPARE(corpo.integer("id"), int64_t{71101});
        QCOMPARE(corpo.str("orcamento_validade"), validade.toString("yyyy-MM-dd").toStdString());
        QCOMPARE(static_cast<int64_t>(corpo.arr("itens").size()), itensAntes + 1);
        bool comONovo = false;
        for (json::Value& i : corpo.arr("itens"))
            comONovo = comONovo || i.asObject().str("produto_id") == produto;
        QVERIFY(comONovo);
        QVERIFY(!pedidos.beingEdited(71101));
        // Kept saved: its items no longer the draft's.
        const std::optional<json::Object> guardado = pedidos.order(71101);
        QVERIFY(guardado);
        for (const json::Value& i : std::as_const(*guardado)["itens"].asArray())
            QCOMPARE(json::Object(i.asObject())["status"].asString(), std::string("salva"));
        QCOMPARE(loja::contar("vendas", "hibrido_id = ?", {editado}), int64_t{0});
        QCOMPARE(loja::contar("sincronizacao", "json like '{\"venda\"%'"), int64_t{0});

        // The other edit cancelled with F7's action: confirmed, a reason, a supervisor.
        sale::seams::orderEditCancel.fill(
            [](const std::string& id) { return sale::CancelarEdicaoPedido(id); });
        startup::seams::approvalWindow.fill([](startup::tLiberacao& l) { l.Autorizado = true; });
        const int64_t outro = sale::BuscarPedidoEdicao(71103, {.modelo = 4, .editando = true});
        QVERIFY(outro > 0);
        QVERIFY(pedidos.beingEdited(71103));
        b_->dialogs->answer(true);  // "Cancelar Venda/Orçamento"
        b_->dialogs->type(std::string("cliente desistiu"));
        QVERIFY(sale::CancelarVenda(outro));
        QCOMPARE(pedidos.editsCancelled(), std::vector<int64_t>{71103});
        QVERIFY(!pedidos.beingEdited(71103));
        QCOMPARE(loja::contar("vendas", "hibrido_id = ? and status = 'rascunho'", {outro}), int64_t{0});
        QCOMPARE(loja::contar("sincronizacao", "json like '{\"venda\"%'"), int64_t{0});
        const int64_t denovo = sale::BuscarPedidoEdicao(71103, {.modelo = 4, .editando = true});
        QVERIFY(denovo > 0);
        QVERIFY(pedidos.beingEdited(71103));
        QVERIFY(sale::CancelarEdicaoPedido("71103"));
    }

    // Sales 72001 (30,13) and 72002 (9,28) ticked in the list of sales pending payment and paid in
    // the liquidation window: 20,00 by card and 19,41 in cash. The back office gets one settlement
    // of both sales with both lines, under B's register.
    void pendentesBaixadosEmDinheiroECartao() {
        test::SampleBackOffice& backoffice = loja_->backoffice;
        const int64_t caixa =
            backoffice.state()
                .storeRegister(startup::Sessao().TokenRemoto(), json::Object{{"hibrido_id", 1}})
                .integer("id");
        loja::sql("update financeiro_caixa set id = ?", {caixa});
        sale::seams::liquidationWindow.fill(&accounts::Tf_liquidacao::Executar);
        const std::size_t antes = test::prevendaState(backoffice).settlements().size();

        sale::Tf_pendente p;
        p.show();
        QVERIFY(ativa(p));
        QTRY_VERIFY(p.DBGrid1->rowCount() >= 2);
        p.DBGrid1->setFocus();
        p.DBGrid1->setCurrentCell(0, 0);
        tecla(Qt::Key_Space);
        tecla(Qt::Key_Down);
        tecla(Qt::Key_Space);
        QCOMPARE(p.SomarSelecionados(), pdv::platform::format::paraFixo(39.41));
        bool pagou = false;
        test::onNextModal<accounts::Tf_liquidacao>([&](accounts::Tf_liquidacao& l) {
            test::Fechar fechar{l};
            QVERIFY(ativa(l));
            sale::TframePagamento& f = *l.framePagamento1;
            QTRY_VERIFY(f.ListBox1->hasFocus());
            QTest::keyClick(f.ListBox1, Qt::Key_Down);  // "Cartão Crédito"
            tecla(Qt::Key_Return);
            tecla(Qt::Key_Down);  // a brand
            tecla(Qt::Key_Return);
            digitar("20,00");
            tecla(Qt::Key_Return);
            tecla(Qt::Key_Return);
            QCOMPARE(f.ListBox1->currentRow(), 0);  // back on cash
            tecla(Qt::Key_Return);
            f.ed_valorDinheiro->selectAll();
            digitar("19,41");
            tecla(Qt::Key_Return);
            tecla(Qt::Key_F6);  // "Receber"
            pagou = l.Confirmado;
        });
        p.Button1->click();
        QVERIFY(pagou);
        QTRY_COMPARE(p.DBGrid1->rowCount(), 1);

        const std::vector<json::Object> liquidadas = test::prevendaState(backoffice).settlements();
        QCOMPARE(liquidadas.size(), antes + 1);
        json::Object corpo = liquidadas.back();
        QCOMPARE(corpo.arr("vendas").toJson(), std::string("[72001,72002]"));
        QCOMPARE(corpo["caixa_id"].asInteger(), caixa);
        QCOMPARE(corpo["pdv_id"].asInteger(), startup::Sessao().PdvId());
        QCOMPARE(liquidacoes(corpo.arr("liquidacoes")),
                 (std::vector<std::string>{"credito 20.00", "efetivo 19.41"}));
    }

    // B opens its register while A's sale window is open, A's data thread downloading all the
    // while: the back office holds the register's row, with the id it gave it, for B alone. A
    // downloads first and gets none of it; B's own download brings B's register its id, which a
    // withdrawal and the closing need.
    void caixaDeBVoltaSoParaB() {
        test::SampleBackOffice& backoffice = loja_->backoffice;
        test::TempFolder pastaA("pdv-terminal-a");
        const std::optional<TerminalA> a = rodarTerminalA(pastaA.path(), backoffice.baseUrl(), "A-2");
        QVERIFY(a);
        enviarFila();  // B's register, opened in init
        const std::string tokenB = startup::Sessao().TokenRemoto();
        int64_t idDoCaixa = 0;
        for (const test::StoredRegister& r : backoffice.state().registers())
            if (r.terminal == tokenB) idDoCaixa = r.id;
        QVERIFY(idDoCaixa > 0);
        QCOMPARE(loja::valor("select coalesce(id, 0) from financeiro_caixa"), std::string("0"));

        const auto baixouA = baixarNoTerminalA(pastaA.path(), a->token);
        QVERIFY(baixouA);
        QCOMPARE(baixouA->at("baixou"), std::string("1"));
        QCOMPARE(baixouA->at("caixas"), std::string("0"));

        startup::setPauseScale(0);
        startup::DataDownloadPass passe(tokenB, {}, [](std::chrono::milliseconds) {});
        passe.setStructurePause(std::chrono::milliseconds(0));
        const bool baixouB = passe.BaixarAtualizacao();
        startup::setPauseScale(1);
        QVERIFY(baixouB);
        QCOMPARE(loja::valor("select id from financeiro_caixa"), std::to_string(idDoCaixa));
    }

  private:
    // The boxes B's operator was shown, joined.
    std::string ditos() const {
        std::string texto;
        for (const std::string& d : b_->dialogs->texts())
            texto += d + " | ";
        return texto;
    }

    // Terminal A parks every pre-sale of kPreVendas by keys and uploads them: what it said.
    std::optional<std::map<std::string, std::string>> estacionarEmA() {
        test::TempFolder pastaA("pdv-terminal-a");
        test::writeFile(pastaA / "conf.ini", test::clientConf(loja_->backoffice.baseUrl(), kHomologacao));
        QStringList argumentos{QString::fromStdString(pastaA.path().string())};
        for (const PreVendaDaTabela& c : kPreVendas)
            argumentos.append(QString::fromStdString(std::string(c.comanda) + ":" + c.teclas));
        return rodarA(argumentos);
    }

    // The counter showed the total the pre-sale carries, and the pre-sale's total and gross are the
    // table's.
    static void conferirNoBalcao(const PreVendaDaTabela& caso, const std::map<std::string, std::string>& a,
                                 json::Object& pre) {
        const std::string comanda = caso.comanda;
        const std::string total = dinheiro(pre.number("total_nota"));
        QCOMPARE(q(comanda + " " + a.at("pagar:" + comanda)),
                 q(comanda + " " + startup::Sessao().DinheiroNaTela(pre.number("total_nota"))));
        QCOMPARE(q(a.at("prevenda:" + comanda)), q(total));
        QCOMPARE(q(comanda + " " + total), q(comanda + " " + caso.pagar));
        QCOMPARE(q(comanda + " " + dinheiro(pre.number("total_produtos"))), q(comanda + " " + caso.bruto));
    }

    // B imports the pre-sale (Ctrl+F10) and pays it whole by debit card in the wizard by keys, the
    // term as the pre-sale chose it; venda is the sale made of it. The wizard asks the total the
    // pre-sale carries.
    void fecharEmB(sale::Tform_venda& j, const PreVendaDaTabela& caso, json::Object& pre, int64_t& venda) {
        const std::string comanda = caso.comanda;
        const std::string total = dinheiro(pre.number("total_nota"));
        b_->home.write("cupom.prn", "");
        loja::sql("delete from sincronizacao");
        b_->dialogs->clear();

        QVERIFY(ativa(j));
        QVERIFY2(importarPreVenda(j, comanda), (comanda + ": " + ditos()).c_str());
        venda = j.VendaAtual();

        bool concluiu = false;
        std::string aPagar;
        test::onNextModal<sale::Tf_fechamento>([&](sale::Tf_fechamento& w) {
            test::Fechar fechar{w};
            QVERIFY(ativa(w));
            aPagar = w.lTotalPagar->text().toStdString();
            if (comanda == "T-TAXA") descontoSobreDescontoRecusado(w);
            tecla(Qt::Key_F6);
            concluiu = pagarComCartaoEConcluir(
                w, 2, QString::fromStdString(total).replace('.', ','));  // "Cartão Débito"
        });
        QVERIFY(ativa(j));
        QTest::keyClick(&j, Qt::Key_F6);
        QVERIFY2(concluiu, (comanda + ": " + ditos()).c_str());
        QCOMPARE(q(aPagar), q(startup::Sessao().DinheiroNaTela(pre.number("total_nota"))));
    }

    // Step 1 as the wizard shows any sale: nothing left that may be discounted, the items' value as
    // already discounted. A discount typed on top, as a rate or a value, is refused with the box of
    // one above what may be discounted, not dropped with no word; it leaves the focus in the edit it
    // was typed in, its text selected: the rate once, then the value (Tab from the rate) twice.
    void descontoSobreDescontoRecusado(sale::Tf_fechamento& w) {
        QCOMPARE(w.lTotalGeral->text(), QString("R$ 0,00"));
        QCOMPARE(w.lPromocao->text(), QString("R$ 38,39"));
        tecla(Qt::Key_Return);  // the term's grid to the rate
        const std::pair<sale::EdicaoValor*, const char*> tentativas[] = {
            {w.ed_AliqDesconto, "5"}, {w.ed_valorDesconto, "5"}, {w.ed_valorDesconto, "-5"}};
        for (const auto& [edicao, texto] : tentativas) {
            if (!edicao->hasFocus()) tecla(Qt::Key_Tab);
            QVERIFY(edicao->hasFocus());
            b_->dialogs->clear();
            digitar(texto);
            tecla(Qt::Key_Tab);
            QCOMPARE(q(ditos()), q("Valor Desconto(0) Invalido | "));
            QCOMPARE(w.ed_AliqDesconto->text(), QString("0,00"));
            QCOMPARE(w.ed_valorDesconto->text(), QString("0,00"));
            QVERIFY(edicao->hasFocus());
            QCOMPARE(w.lTotalPagar->text(), QString("R$ 38,39"));
        }
        b_->dialogs->clear();
    }

    // B's sale of the pre-sale: its upload carries the pre-sale's totals, its items' values and
    // discounts, paid by debit; its NFC-e declares that total, its gross and discount, paid by card
    // with no change (a note the terminal would not send says why in a box); the receipt shows the
    // amount paid and no change.
    void conferirVendaDeB(const PreVendaDaTabela& caso, json::Object& pre, int64_t venda) {
        const std::string comanda = caso.comanda;
        const std::string total = dinheiro(pre.number("total_nota"));
        std::vector<json::Object> vendas = filaDeVendas();
        QVERIFY2(vendas.size() == 2, (comanda + ": " + ditos()).c_str());
        json::Object& v = vendas[0];
        QCOMPARE(v["hibrido_id"].asInteger(), venda);
        for (const char* t :
             {"total_nota", "total_produtos", "total_desconto", "total_outras_despesas", "total_frete"})
            QCOMPARE(q(comanda + " " + t + " " + dinheiro(v.number(t))),
                     q(comanda + " " + t + " " + dinheiro(pre.number(t))));
        json::Array& itens = v.arr("itens");
        json::Array& itensPre = pre.arr("itens");
        QCOMPARE(itens.size(), itensPre.size());
        for (std::size_t i = 0; i < itens.size(); ++i) {
            json::Object& item = itens.begin()[static_cast<std::ptrdiff_t>(i)].asObject();
            json::Object& daPre = itensPre.begin()[static_cast<std::ptrdiff_t>(i)].asObject();
            const std::string onde = comanda + " item " + std::to_string(i + 1) + " ";
            QCOMPARE(q(onde + item.str("produto_id")), q(onde + daPre.str("produto_id")));
            QCOMPARE(q(onde + dinheiro(item.number("vl_produtos"))),
                     q(onde + dinheiro(daPre.number("vl_produtos"))));
            // The sale keeps an item's discount by unit, the pre-sale the line's.
            QCOMPARE(q(onde + dinheiro(item.number("vl_desconto") * item.number("quantidade"))),
                     q(onde + dinheiro(daPre.number("vl_desconto"))));
        }
        QCOMPARE(liquidacoes(v.arr("pagamento")), std::vector<std::string>{"debito " + total});

        json::Object& nota = vendas[1];
        QCOMPARE(nota["status"].asString(), std::string("autorizada"));
        const std::string xml =
            QByteArray::fromBase64(QByteArray::fromStdString(nota["xml"].asString())).toStdString();
        // The note's totals and its payments (an item's own vDesc comes before them).
        const auto elemento = [&xml](const std::string& nome) {
            const std::size_t i = xml.find("<" + nome + ">", xml.find("<total>"));
            if (i == std::string::npos) return std::string("-");
            const std::size_t inicio = i + nome.size() + 2;
            return xml.substr(inicio, xml.find('<', inicio) - inicio);
        };
        QCOMPARE(q(comanda + " vNF " + elemento("vNF")), q(comanda + " vNF " + total));
        QCOMPARE(q(comanda + " vProd " + elemento("vProd")),
                 q(comanda + " vProd " + dinheiro(pre.number("total_produtos"))));
        QCOMPARE(q(comanda + " vDesc " + elemento("vDesc")),
                 q(comanda + " vDesc " + dinheiro(pre.number("total_desconto"))));
        QCOMPARE(q(comanda + " vPag " + elemento("vPag")), q(comanda + " vPag " + total));
        QCOMPARE(q(comanda + " vTroco " + elemento("vTroco")), q(comanda + " vTroco -"));

        const std::string papel = b_->home.read("cupom.prn");
        const std::string totalNaTela = QString::fromStdString(total).replace('.', ',').toStdString();
        QVERIFY2(papel.find(totalNaTela) != std::string::npos, comanda.c_str());
        QVERIFY2(papel.find("Troco") == std::string::npos, comanda.c_str());
    }

    test::RelogioFixo relogio_{agora()};

    std::unique_ptr<test::LojaEBackOffice> loja_;
    std::unique_ptr<test::TerminalRegistrado> b_;
};

int main(int argc, char** argv) {
    platform::ui::Application app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    DoisTerminaisTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "dois_terminais_test.moc"
