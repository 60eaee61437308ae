// A sale closed end to end as an operator does it, keyboard first, on a checkout of the sample
// shop: products scanned into the sale window, a registered customer, F6 into the closing wizard,
// store credit with a discount above the term's ceiling (approved by a supervisor) and a down
// payment paid by card, manual PIX and cash with change; the receipt printed on a network printer
// on 127.0.0.1, the sale queued once and then uploaded to the sample back office once. And a card
// sale the shop's rules make an NFC-e: its fiscal copy filled, signed with the company certificate
// the terminal downloads, authorised by the sample back office's homologation services, printed
// on the receipt printer, queued beside the sale and uploaded with it.
#include <QApplication>
#include <QtTest>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/escpos/endpoints.h"
#include "platform/fiscal/schema.h"
#include "platform/fiscal/xml_signature.h"
#include "platform/json/json.h"
#include "platform/ui/qt_dialogs.h"
#include "printing/nfce_cupom.h"
#include "sale/draft/model_pessoa.h"
#include "sale/ui/f_fechamento.h"
#include "sale/ui/form_venda.h"
#include "sale/ui/frame_pagamento.h"
#include "startup/approval/controller_liberacao.h"
#include "startup/backoffice/backoffice.h"
#include "startup/database/estrutura.h"
#include "startup/database/tabelas_terminal.h"
#include "startup/loja_local.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "startup/sync/sendJsonApi.h"
#include "startup/sync/sync_thread.h"
#include "support/backoffice/client_conf.h"
#include "support/backoffice/recorded_requests.h"
#include "support/backoffice/sample_back_office.h"
#include "support/backoffice/upload_routes.h"
#include "support/caminhos.h"
#include "support/db_values.h"
#include "support/modal.h"
#include "support/scripted_dialogs.h"
#include "support/shop/sample_shop.h"
#include "support/temp_home.h"
#include "terminal_venda.h"

using namespace pdv;
using sale::Tf_fechamento;
using sale::Tform_venda;
namespace loja = test::loja;
namespace json = platform::json;

namespace {

// Types into whatever has the focus, then Enter.
void digitarEEnter(const QString& texto) {
    QTest::keyClicks(QApplication::focusWidget(), texto);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
}

void tecla(Qt::Key k) {
    QTest::keyClick(QApplication::focusWidget(), k);
}

int64_t prazoAtual(Tf_fechamento& j) {
    return j.qPagamento.cell(j.gridPrazo->currentIndex().row(), j.qPagamento.fieldIndex("id")).asInteger();
}

std::vector<std::string> liquidacoes(json::Array& linhas) {
    std::vector<std::string> out;
    for (json::Value& v : linhas) {
        json::Object& o = v.asObject();
        out.push_back(o.str("tipo_liquidacao") + " " +
                      QString::number(o.number("valor"), 'f', 2).toStdString());
    }
    return out;
}

}  // namespace

class FechamentoPontaAPontaTest : public QObject {
    Q_OBJECT

  private slots:
    // The checkout: the sample shop at terminal 7, registered on the sample back office.
    void init() {
        shop_ = std::make_unique<test::SampleShop>(test::sampleDataDir());
        backoffice_ = std::make_unique<test::SampleBackOffice>();
        backoffice_->start();
        home_ = std::make_unique<test::TempHome>();
        home_->write("conf.ini", test::clientConf(backoffice_->baseUrl()));
        dialogs_ = std::make_unique<test::ScopedDialogs>();
        startup::DataModuleCreate();
    }
    void cleanup() {
        startup::setPauseScale(1);
        sale::seams::customerSearch.fill({});
        startup::seams::approvalWindow.clear();
        startup::seams::nfceReceipt.clear();
        startup::releaseSession();
        startup::Tdm::destroy();
        dialogs_.reset();
        home_.reset();
        backoffice_->stop();
        backoffice_.reset();
    }

    void vendaNoCrediarioComEntradaMistaDoCaixaAoBackOffice() {
        // The terminal's receipt printer is a network printer on 127.0.0.1; the register is open.
        test::SampleBackOffice& backoffice = *backoffice_;
        test::ScopedDialogs& dialogs = *dialogs_;
        test::registrarTerminal(*shop_, backoffice);
        QVERIFY(test::verificarIndicesProdutos());
        test::TcpPrinter impressora;
        startup::TSessao& s = startup::Sessao();
        test::imprimirNaPorta(impressora.portName());
        test::abrirCaixa(dialogs);
        // The sample shop makes card sales NFC-e; this one is followed as a non-fiscal sale.
        test::execute(startup::banco(), "update parametros_venda set gerar_nfce_cartao = 'false'");
        s.LimparCache();

        // The supervisor stand-in grants whatever is asked and notes its kind.
        std::vector<int> liberacoes;
        startup::seams::approvalWindow.fill([&](startup::tLiberacao& l) {
            liberacoes.push_back(l.Tipo);
            l.Autorizado = true;
        });
        sale::seams::customerSearch.fill([](bool) { return std::optional(sale::PessoaEscolhida{2, ""}); });

        // The sale window: a new sale, three products scanned (one of them twice by quantity)
        // and customer 2 (document and a credit limit of 1.500,00) chosen with F1.
        auto j = std::make_unique<Tform_venda>();
        j->show();
        j->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(j.get()));
        j->ac_novaAba->trigger();
        for (const char* codigo : {"7896000000019", "2*7896000000064", "7896000000118"}) {
            QTest::keyClicks(j.get(), codigo);
            QTest::keyClick(j.get(), Qt::Key_Return);
        }
        const int64_t venda = j->VendaAtual();
        QVERIFY(venda > 0);
        QCOMPARE(j->qryItens->rowCount(), 3);
        QTest::keyClick(j.get(), Qt::Key_F1);
        QCOMPARE(j->ed_cliente->text().mid(7), QString("Francisca Silva Costa"));
        // 27,90 + 2 x 8,99 + 18,90.
        QCOMPARE(sale::dinheiro(j->Totais.TotalBruto), 64.78);

        // The wizard, by keyboard: the store-credit term, a discount of 5,00 (its ceiling is 0 %),
        // a down payment of 20,00; then the down payment paid by card 5,00, manual PIX 5,00 and
        // cash 20,00 (10,00 of change); the summary; F6 concludes.
        QString etapaPagamento, resumo, troco;
        int parcelasNoResumo = -1;
        int64_t prazo = 0;
        bool concluiu = false;
        const auto passos = [&](Tf_fechamento& w) {
            w.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&w));
            QCOMPARE(QApplication::focusWidget(), w.gridPrazo);
            for (int i = 0; i < 10 && prazoAtual(w) != 5; ++i)
                tecla(prazoAtual(w) < 5 ? Qt::Key_Down : Qt::Key_Up);
            prazo = prazoAtual(w);
            tecla(Qt::Key_Return);  // to the discount rate
            tecla(Qt::Key_Tab);     // to the discount value
            QTest::keyClicks(QApplication::focusWidget(), "5,00");
            while (QApplication::focusWidget() != w.ed_valorEntrada && QApplication::focusWidget() != w.mObs)
                tecla(Qt::Key_Tab);
            QTest::keyClicks(QApplication::focusWidget(), "20");
            tecla(Qt::Key_F6);
            etapaPagamento = w.lEtapa->text();

            sale::TframePagamento& f = *w.FramePagamento;
            // Card: down to "Cartão Crédito", Enter to the brand, a brand, the value; Tab past
            // the authorisation to the instalments, 2 of the term's 3; Tab to register.
            QTest::keyClick(f.ListBox1, Qt::Key_Down);
            tecla(Qt::Key_Return);
            tecla(Qt::Key_Down);
            tecla(Qt::Key_Return);
            QTest::keyClicks(QApplication::focusWidget(), "5");
            tecla(Qt::Key_Tab);
            tecla(Qt::Key_Tab);
            QTest::keyClicks(QApplication::focusWidget(), "2");
            tecla(Qt::Key_Tab);
            tecla(Qt::Key_Return);
            // Manual PIX: back in the list on cash, down to "PIX(manual)", a bank, the value,
            // register.
            QCOMPARE(QApplication::focusWidget(), f.ListBox1);
            for (int i = 0; i < 6; ++i)
                QTest::keyClick(f.ListBox1, Qt::Key_Down);
            tecla(Qt::Key_Return);
            tecla(Qt::Key_Down);
            tecla(Qt::Key_Return);
            digitarEEnter("5");
            tecla(Qt::Key_Return);
            // Cash above what is left: back on cash in the list, Enter to the value, Enter
            // registers.
            QCOMPARE(QApplication::focusWidget(), f.ListBox1);
            QCOMPARE(f.ListBox1->currentRow(), 0);
            tecla(Qt::Key_Return);
            digitarEEnter("20");
            troco = f.pnlDisplay->text();
            tecla(Qt::Key_F6);
            resumo = w.lEtapa->text() + "|" + w.ac_fechar->text();
            parcelasNoResumo = w.qCrediario.recordCount();

            dialogs->answer(false);  // "Reemprimir venda?"
            tecla(Qt::Key_F6);
            concluiu = w.Finalizada;
        };
        test::onNextModal<Tf_fechamento>([&](Tf_fechamento& w) {
            passos(w);
            if (w.isVisible()) w.reject();  // a step failed: leave the wizard, the test reports it
        });
        QTest::keyClick(j.get(), Qt::Key_F6);

        QCOMPARE(prazo, int64_t{5});
        QCOMPARE(etapaPagamento, QString("Etapa 2/3"));
        QCOMPARE(troco, QString("Troco R$ 10,00"));
        QCOMPARE(resumo, QString("Etapa 3/3|Concluir (F6)"));
        QCOMPARE(parcelasNoResumo, 3);
        QVERIFY(concluiu);
        // Only the discount needed a supervisor: the customer's credit situation, asked of the
        // back office, lets the 37,70 financed pass.
        QCOMPARE(liberacoes, std::vector<int>{startup::tLiberacao::Desconto});
        QCOMPARE(
            test::withPathStarting(backoffice.requests(), "/relationship/person/2/credit-situation", "GET")
                .size(),
            std::size_t{1});
        QCOMPARE(dialogs->texts(), std::vector<std::string>{"Reemprimir venda?"});

        // The sale window read its drafts again: this one is gone.
        QVERIFY(j->VendaAtual() != venda);
        QVERIFY(loja::valor("select count(*) from vendas where hibrido_id = " + std::to_string(venda)) ==
                "0");

        // One queued document: saved, with its discount, down payment, three instalments and the
        // payment lines with the change.
        std::vector<json::Object> vendas;
        for (const std::string& t :
             test::rows(startup::banco(), "select json from sincronizacao order by id")) {
            json::Object entrada = json::parseObject(t);
            if (entrada.contains("venda")) vendas.push_back(entrada.obj("venda"));
        }
        QCOMPARE(vendas.size(), std::size_t{1});
        json::Object& doc = vendas[0];
        QCOMPARE(doc["hibrido_id"].asInteger(), venda);
        QCOMPARE(doc["status"].asString(), std::string("salva"));
        QCOMPARE(doc["prazo_id"].asInteger(), int64_t{5});
        QCOMPARE(doc["cliente_id"].asInteger(), int64_t{2});
        QCOMPARE(doc["total_entrada"].asNumber(), 20.0);
        // The 5,00 typed plus the coffee's 3,00 off by its campaign.
        QCOMPARE(doc["total_desconto"].asNumber(), 8.0);
        // 64,78 - 8,00 - 20,00 = 36,78 financed, plus the term's 2,5 % (0,92): 37,70 in three.
        QCOMPARE(QString::number(doc["total_nota"].asNumber(), 'f', 2), QString("57.70"));
        QCOMPARE(doc["desdobramento"].asArray().size(), std::size_t{3});
        std::vector<std::string> financeiro;
        for (json::Value& f : doc["financeiro"].asArray()) {
            json::Object& o = f.asObject();
            financeiro.push_back(o.str("status") + " " + o.str("parcela") + "/" + o.str("parcela_de") + " " +
                                 QString::number(o.number("valor"), 'f', 2).toStdString());
        }
        QCOMPARE(financeiro,
                 (std::vector<std::string>{"P 1/1 20.00", "A 1/3 12.56", "A 2/3 12.57", "A 3/3 12.57"}));
        QCOMPARE(liquidacoes(doc["pagamento"].asArray()),
                 (std::vector<std::string>{"credito 5.00", "pix 5.00", "efetivo 20.00", "troco -10.00"}));

        // The receipt reached the network printer: ESC/POS initialised, the customer and a product.
        j.reset();
        const std::string impresso = impressora.received();
        QVERIFY(impresso.find("\x1b@") != std::string::npos);
        QVERIFY(impresso.find("Francisca") != std::string::npos);
        QVERIFY(impresso.find("ARROZ BRANCO") != std::string::npos);

        // The upload: the queue goes to the back office (no pause between entries), which gets
        // the sale once.
        startup::setPauseScale(0);
        {
            startup::TSendJsonApi envio(s.TokenRemoto(), {});
            envio.EnviarFila();
            QVERIFY(!envio.Falhou());
        }
        QCOMPARE(loja::valor("select count(*) from sincronizacao"), std::string("0"));
        std::vector<json::Object> chegaram;
        for (const test::UploadedEntry& e : test::uploadStore(backoffice.server()).entries())
            if (e.kind == "venda") chegaram.push_back(json::parseObject(e.body).obj("venda"));
        QCOMPARE(chegaram.size(), std::size_t{1});
        QCOMPARE(chegaram[0].integer("hibrido_id"), venda);
        QCOMPARE(chegaram[0].str("status"), std::string("salva"));
        // The card's instalments as typed.
        QCOMPARE(chegaram[0].arr("pagamento")[0].asObject().str("tipo_liquidacao"), std::string("credito"));
        QCOMPARE(chegaram[0].arr("pagamento")[0].asObject().integer("cartao_parcela"), int64_t{2});
    }

    void vendaNoCartaoViraNfceAutorizadaPelaAutoridade() {
        // The sample back office answers as the homologation authority for company 1 and stores the
        // company's certificate, which the terminal has not downloaded yet.
        test::SampleBackOffice& backoffice = *backoffice_;
        test::ScopedDialogs& dialogs = *dialogs_;
        backoffice.provideSampleCertificate();
        home_->write("conf.ini", test::clientConf(backoffice.baseUrl(), "empresas_homologacao=1\n"));
        // The official schemas beside the program, where every note is checked before it is sent.
        std::filesystem::create_directories(home_->dir() / "schemas" / "NFe");
        std::filesystem::copy(::pdv::test::caminho::schemas, home_->dir() / "schemas" / "NFe",
                              std::filesystem::copy_options::recursive);
        test::registrarTerminal(*shop_, backoffice);
        QVERIFY(test::verificarIndicesProdutos());
        startup::TSessao& s = startup::Sessao();
        test::imprimirNaPorta((home_->dir() / "cupom.prn").string());
        test::abrirCaixa(dialogs);
        QCOMPARE(loja::valor("select gerar_nfce_cartao from parametros_venda"), std::string("true"));
        startup::seams::nfceReceipt.fill(&printing::ImprimirNfceSessao);

        // Two products scanned, F6, cash-on-delivery term left as it comes, paid whole by card.
        auto j = std::make_unique<Tform_venda>();
        j->show();
        j->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(j.get()));
        j->ac_novaAba->trigger();
        for (const char* codigo : {"7896000000118", "2*7896000000064"}) {
            QTest::keyClicks(j.get(), codigo);
            QTest::keyClick(j.get(), Qt::Key_Return);
        }
        const int64_t venda = j->VendaAtual();
        // 18,90 + 2 x 8,99.
        QCOMPARE(sale::dinheiro(j->Totais.TotalBruto), 36.88);
        bool concluiu = false;
        test::onNextModal<Tf_fechamento>([&](Tf_fechamento& w) {
            w.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&w));
            tecla(Qt::Key_F6);
            sale::TframePagamento& f = *w.FramePagamento;
            QTest::keyClick(f.ListBox1, Qt::Key_Down);  // "Cartão Crédito"
            tecla(Qt::Key_Return);
            tecla(Qt::Key_Down);  // a brand
            tecla(Qt::Key_Return);
            digitarEEnter("33,88");  // what is due after the products' campaigns
            tecla(Qt::Key_Return);
            tecla(Qt::Key_F6);  // the summary
            tecla(Qt::Key_F6);  // concludes
            concluiu = w.Finalizada;
            if (w.isVisible()) w.reject();
        });
        QTest::keyClick(j.get(), Qt::Key_F6);
        QVERIFY(concluiu);
        j.reset();

        // The sale and its fiscal copy in the queue.
        std::vector<json::Object> vendas;
        for (const std::string& t :
             test::rows(startup::banco(), "select json from sincronizacao order by id")) {
            json::Object entrada = json::parseObject(t);
            if (entrada.contains("venda")) vendas.push_back(entrada.obj("venda"));
        }
        QCOMPARE(vendas.size(), std::size_t{2});
        QCOMPARE(vendas[0]["hibrido_id"].asInteger(), venda);
        QCOMPARE(vendas[0]["modelo_conversao_id"].asInteger(), int64_t{2});
        json::Object& nota = vendas[1];
        QCOMPARE(nota["modelo"].asInteger(), int64_t{65});
        QCOMPARE(nota["documento_fiscal_hibrido_id"].asInteger(), venda);
        QCOMPARE(nota["status"].asString(), std::string("autorizada"));
        QVERIFY(nota["encondeXML"].asBoolean());
        const std::string chave = nota["chave_nfe"].asString();
        QCOMPARE(chave.size(), std::size_t{44});
        QCOMPARE(chave.substr(20, 2), std::string("65"));
        QVERIFY(nota["sefaz"].asObject()["susesso"].asBoolean());
        QCOMPARE(nota["sefaz"].asObject()["resumo"].asString(), std::string("Documento Autorizado"));
        QVERIFY(!nota["certificado"].asObject().contains("senha"));

        // What is stored is the signed note with the authority's protocol: it passes the official
        // schema of a processed note, its signature verifies, and it is the key's note.
        const std::string proc =
            QByteArray::fromBase64(QByteArray::fromStdString(nota["xml"].asString())).toStdString();
        const platform::fiscal::ValidationResult v = platform::fiscal::validate(
            proc, std::filesystem::path(::pdv::test::caminho::schemas) / "procNFe_v4.00.xsd");
        QVERIFY2(v.ok, v.messages.empty() ? "" : v.messages.front().c_str());
        const platform::fiscal::SignatureCheck assinatura = platform::fiscal::verifyNote(proc);
        QVERIFY2(assinatura.ok, assinatura.error.c_str());
        QVERIFY(proc.find("<chNFe>" + chave + "</chNFe><dhRecbto>") != std::string::npos);
        QVERIFY(proc.find("<cStat>100</cStat>") != std::string::npos);
        QVERIFY(proc.find("<tpAmb>2</tpAmb>") != std::string::npos);
        // The certificate came from the back office into the program's certificates folder.
        QVERIFY(std::filesystem::exists(home_->dir() / "certificados" /
                                        nota["certificado"].asObject()["file_name"].asString()));
        // Nothing failed on the way, and the NFC-e's receipt went to the printer: the key in groups,
        // the authority's protocol.
        QVERIFY(!std::filesystem::exists(home_->dir() / "log_contabil.txt"));
        QCOMPARE(dialogs->texts(), std::vector<std::string>{});
        const std::string papel = home_->read("cupom.prn");
        std::string chaveEmGrupos;
        for (std::size_t i = 0; i < chave.size(); i += 4)
            chaveEmGrupos += (i ? " " : "") + chave.substr(i, 4);
        QVERIFY(papel.find(chaveEmGrupos) != std::string::npos);
        const std::string protocolo = proc.substr(proc.find("<nProt>") + 7, 15);
        QVERIFY(papel.find(protocolo) != std::string::npos);

        // Both go to the back office.
        startup::setPauseScale(0);
        {
            startup::TSendJsonApi envio(s.TokenRemoto(), {});
            envio.EnviarFila();
            QVERIFY(!envio.Falhou());
        }
        std::vector<std::string> chegaram;
        for (const test::UploadedEntry& e : test::uploadStore(backoffice.server()).entries())
            if (e.kind == "venda") chegaram.push_back(json::parseObject(e.body).obj("venda").str("status"));
        QCOMPARE(chegaram, (std::vector<std::string>{"salva", "autorizada"}));
    }

    // A change credit voucher by keys: "Troco em Contra Vale" ticked, 10,00 by debit card on the
    // milk's 5,29 prints a "Contra - Vale" of 4,71. Once the sale reached the back office, the
    // voucher's code typed at "Vale Crédito" pays 4,71 of the next sale (the rest in cash); once
    // that sale arrived, the code is refused as used.
    void contraValeDoTrocoPagaAVendaSeguinteUmaVez() {
        test::SampleBackOffice& backoffice = *backoffice_;
        test::ScopedDialogs& dialogs = *dialogs_;
        test::registrarTerminal(*shop_, backoffice);
        QVERIFY(test::verificarIndicesProdutos());
        startup::TSessao& s = startup::Sessao();
        test::imprimirNaPorta((home_->dir() / "cupom.prn").string());
        test::abrirCaixa(dialogs);
        // The sample shop makes card sales NFC-e; these are followed as non-fiscal sales.
        test::execute(startup::banco(), "update parametros_venda set gerar_nfce_cartao = 'false'");
        s.LimparCache();
        startup::setPauseScale(0);
        const auto enviar = [&] {
            startup::TSendJsonApi envio(s.TokenRemoto(), {});
            envio.EnviarFila();
            QVERIFY(!envio.Falhou());
        };

        auto j = std::make_unique<Tform_venda>();
        j->show();
        j->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(j.get()));
        // A new sale of the milk (5,29) and F6; in the wizard, F6 takes the term as it comes to the
        // payment, where pagar goes on by keys. Whether the wizard finished the sale.
        const auto vender = [&](const std::function<void(Tf_fechamento&, sale::TframePagamento&)>& pagar) {
            j->activateWindow();
            if (!QTest::qWaitForWindowActive(j.get())) return false;
            j->ac_novaAba->trigger();
            QTest::keyClicks(j.get(), "7896000000255");
            QTest::keyClick(j.get(), Qt::Key_Return);
            bool concluiu = false;
            test::onNextModal<Tf_fechamento>([&](Tf_fechamento& w) {
                w.activateWindow();
                QVERIFY(QTest::qWaitForWindowActive(&w));
                tecla(Qt::Key_F6);
                pagar(w, *w.FramePagamento);
                concluiu = w.Finalizada;
                if (w.isVisible()) w.reject();
            });
            QTest::keyClick(j.get(), Qt::Key_F6);
            return concluiu;
        };
        // From the method list down to "Vale Crédito", the code typed, Enter looks it up (behind the
        // wait window, which hands the keyboard back to the wizard).
        const auto valeCredito = [](Tf_fechamento& w, sale::TframePagamento& f, const std::string& codigo) {
            QCOMPARE(QApplication::focusWidget(), f.ListBox1);
            while (f.ListBox1->currentItem()->text() != "Vale Crédito")
                QTest::keyClick(f.ListBox1, Qt::Key_Down);
            tecla(Qt::Key_Return);
            digitarEEnter(QString::fromStdString(codigo));
            QVERIFY(QTest::qWaitForWindowActive(&w));
        };

        QString troco;
        QVERIFY(vender([&](Tf_fechamento& w, sale::TframePagamento& f) {
            // The box ticked with Space; the method list taken back (Tab out of the box is the
            // wizard's own matter).
            w.ck_contraVale->setFocus();
            QTest::keyClick(w.ck_contraVale, Qt::Key_Space);
            QVERIFY(w.ck_contraVale->isChecked());
            f.ListBox1->setFocus();
            // Debit: down to "Cartão Débito", Enter to the brand, a brand, the value, register.
            QTest::keyClick(f.ListBox1, Qt::Key_Down);
            QTest::keyClick(f.ListBox1, Qt::Key_Down);
            tecla(Qt::Key_Return);
            tecla(Qt::Key_Down);
            tecla(Qt::Key_Return);
            digitarEEnter("10");
            tecla(Qt::Key_Return);
            troco = f.pnlDisplay->text();
            tecla(Qt::Key_F6);       // the summary
            dialogs->answer(false);  // "Reemprimir venda?"
            dialogs->answer(false);  // "Reemprimir Contra - Vale?"
            tecla(Qt::Key_F6);       // concludes
        }));
        QCOMPARE(troco, QString("Troco R$ 4,71"));
        std::string codigo;
        for (const std::string& t : test::rows(startup::banco(), "select json from sincronizacao"))
            if (json::Object e = json::parseObject(t); e.contains("venda"))
                codigo = e.obj("venda").obj("valeCredito").str("codigooff");
        QCOMPARE(codigo.size(), std::size_t{14});
        QVERIFY(home_->read("cupom.prn").find(codigo) != std::string::npos);
        enviar();

        // The next sale: the voucher's 4,71, then 0,58 in cash.
        dialogs->clear();
        std::size_t linhas = 0;
        QVERIFY(vender([&](Tf_fechamento& w, sale::TframePagamento& f) {
            dialogs->answer(true);  // "Registrar Vale"
            valeCredito(w, f, codigo);
            linhas = f.Pagamento().Linhas().size();
            QCOMPARE(QApplication::focusWidget(), f.ListBox1);
            QCOMPARE(f.ListBox1->currentRow(), 0);
            tecla(Qt::Key_Return);
            digitarEEnter("0,58");
            tecla(Qt::Key_F6);
            dialogs->answer(false);  // "Reemprimir venda?"
            tecla(Qt::Key_F6);
        }));
        QCOMPARE(linhas, std::size_t{1});
        QCOMPARE(dialogs->texts(),
                 (std::vector<std::string>{"Registrar Vale\rValor:R$ 4,71", "Reemprimir venda?"}));
        enviar();
        std::vector<std::string> pagamento;
        for (const test::UploadedEntry& e : test::uploadStore(backoffice.server()).entries())
            if (e.kind == "venda")
                pagamento = liquidacoes(json::parseObject(e.body).obj("venda").arr("pagamento"));
        QCOMPARE(pagamento, (std::vector<std::string>{"vale 4.71", "efetivo 0.58"}));

        // Once more: refused as used, nothing registered.
        dialogs->clear();
        QVERIFY(!vender([&](Tf_fechamento& w, sale::TframePagamento& f) {
            valeCredito(w, f, codigo);
            linhas = f.Pagamento().Linhas().size();
        }));
        QCOMPARE(linhas, std::size_t{0});
        QCOMPARE(dialogs->texts(), std::vector<std::string>{"Vale Credito Ja UTILIZADO"});
    }

  private:
    std::unique_ptr<test::SampleShop> shop_;
    std::unique_ptr<test::SampleBackOffice> backoffice_;
    std::unique_ptr<test::TempHome> home_;
    std::unique_ptr<test::ScopedDialogs> dialogs_;
};

int main(int argc, char** argv) {
    platform::ui::Application app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    FechamentoPontaAPontaTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "fechamento_ponta_a_ponta_test.moc"
