// The history's actions on a terminal of the sample shop against the sample back office: how a
// stored sale is reprinted (the terminal's settings against the row's kind), the exchange slip,
// the booklet's data, the pending instalments and settlement receipts, the express bank slips
// without their layouts, the NFC-e of a DAV (the document handed to the fiscal copy, the copy
// through a SAT/MFE bridge) and the resend of a SAT/MFE coupon.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "accounts/historico_acoes.h"
#include "accounts/untPendencias.h"
#include "platform/dialogs/dialogs.h"
#include "platform/json/json.h"
#include "printing/reimpressao.h"
#include "printing/sessao_servicos.h"
#include "startup/database/upload_queue.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "support/fiscal/fake_sat_bridge.h"
#include "terminal_historico.h"

namespace {

namespace accounts = pdv::accounts;
namespace json = pdv::platform::json;
namespace startup = pdv::startup;
using printing::Reimpressao;
using Linhas = std::vector<std::string>;

class HistoricoAcoesTest : public pdv::test::TerminalHistoricoTest {
  protected:
    void antesDeIniciar() override {
        // The update of a resent coupon (a route of the fiscal copy, answered here as the test says).
        backoffice_.server().Put(
            R"(/sales/order/(\d+)/mfe/?)", [this](const httplib::Request&, httplib::Response& res) {
                res.status = putStatus_;
                res.set_content(putStatus_ == 200 ? R"({"msg":"ok"})" : "{}", "application/json");
            });
    }
    void SetUp() override {
        TerminalHistoricoTest::SetUp();
        ponte_.start();
        startup::Sessao().Config.set("hostAPI", ponte_.host());
    }
    void TearDown() override {
        startup::seams::printModelChooser.clear();
        startup::seams::documentLayouts.clear();
        pdv::printing::seams::bankSlips.clear();
        TerminalHistoricoTest::TearDown();
        ponte_.stop();
    }
    void sat(bool ligado) { startup::Sessao().Config.set("satMFE", ligado); }
    static std::vector<json::Object> vendasNaFila() {
        std::vector<json::Object> out;
        for (const std::string& t :
             pdv::test::rows(startup::banco(), "select json from sincronizacao order by id", {}))
            out.push_back(json::parseObject(t)["venda"].asObject());
        return out;
    }

    pdv::test::FakeSatBridge ponte_;
    int putStatus_ = 200;
};

// The reprint rule: kind "NFC" prints its fiscal receipt unless the terminal prints directly on a
// model other than "cupom"; direct printing on "cupom" prints the receipt; else the chooser.
TEST_F(HistoricoAcoesTest, ComoReimprimirPelaConfiguracaoEPeloTipo) {
    struct Caso {
        bool direto;
        const char* modelo;
        const char* tipo;
        Reimpressao esperado;
    };
    const std::vector<Caso> casos = {
        {true, "cupom", "NFC", Reimpressao::Fiscal},      {true, "cupom", "dav", Reimpressao::Comprovante},
        {true, "cupom", "nfc", Reimpressao::Comprovante}, {true, "matricial", "NFC", Reimpressao::Escolha},
        {true, "espelhado", "dav", Reimpressao::Escolha}, {false, "cupom", "NFC", Reimpressao::Fiscal},
        {false, "matricial", "NFC", Reimpressao::Fiscal}, {false, "cupom", "dav", Reimpressao::Escolha},
        {false, "cupom", "", Reimpressao::Escolha},       {true, "cupom", "", Reimpressao::Comprovante},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(printing::ComoReimprimir(c.direto, c.modelo, c.tipo), c.esperado)
            << c.direto << " " << c.modelo << " " << c.tipo;
}

// The sale receipt of a stored sale; the chooser's "Cupom" prints the receipt, another model the
// page layout, a chooser closed without a choice prints nothing; a sale that cannot be fetched
// prints nothing.
TEST_F(HistoricoAcoesTest, ReimpressaoDoComprovanteOuDoLayout) {
    dialogs_->answer(false);  // "Reemprimir venda?"
    printing::ReimprimirVenda(71001, Reimpressao::Comprovante);
    const std::string cupom = impresso();
    EXPECT_NE(cupom.find("1587"), std::string::npos);
    EXPECT_NE(cupom.find("Francisca Silva Costa"), std::string::npos);
    EXPECT_EQ(textos(), (Linhas{"Reemprimir venda?"}));

    std::vector<std::string> layouts;
    startup::seams::documentLayouts.fill([&](const std::string& layout, json::Object& d, bool) {
        layouts.push_back(layout + " " + d.str("documento"));
    });
    // The chooser comes before the sale is fetched; closed without a choice, nothing is fetched.
    std::pair<int, bool> escolha{1, false};
    std::vector<std::size_t> buscasAntesDaEscolha;
    backoffice_.clearRequests();
    startup::seams::printModelChooser.fill([&] {
        buscasAntesDaEscolha.push_back(pedidos("/sales/order/7100").size());
        return escolha;
    });
    printing::ReimprimirVenda(71001, Reimpressao::Escolha);
    escolha = {-1, false};
    printing::ReimprimirVenda(71002, Reimpressao::Escolha);
    EXPECT_EQ(layouts, (Linhas{"matricial 1587"}));
    EXPECT_EQ(buscasAntesDaEscolha, (std::vector<std::size_t>{0, 1}));
    EXPECT_TRUE(pedidos("/sales/order/71002/pdf").empty());
    escolha = {0, false};
    dialogs_->answer(false);
    printing::ReimprimirVenda(71003, Reimpressao::Escolha);
    EXPECT_NE(impresso().find("233"), std::string::npos);

    dialogs_->clear();
    const std::size_t antes = impresso().size();
    printing::ReimprimirVenda(999, Reimpressao::Comprovante);
    EXPECT_EQ(impresso().size(), antes);
    EXPECT_EQ(textos(), (Linhas{"Venda não localizada"}));
}

// The exchange slip is asked again after each print until the operator answers No.
TEST_F(HistoricoAcoesTest, ValeTrocaPerguntaAteNao) {
    dialogs_->answer(true);
    dialogs_->answer(false);
    printing::ImprimirValeTroca(71001);
    const std::string saida = impresso();
    int vezes = 0;
    for (auto p = saida.find("COMPROVANTE PARA TROCA"); p != std::string::npos;
         p = saida.find("COMPROVANTE PARA TROCA", p + 1))
        ++vezes;
    EXPECT_EQ(vezes, 2);
    EXPECT_EQ(textos(), (Linhas{"Reemprimir Comprovante Troca?", "Reemprimir Comprovante Troca?"}));
}

// The booklet's data of a credit sale; a cash sale has none, which the back office says.
TEST_F(HistoricoAcoesTest, DadosDoCarne) {
    std::optional<json::Object> carne = accounts::BuscarCarne(71001);
    ASSERT_TRUE(carne);
    EXPECT_EQ(pedidos("/financeiro/carne/71001").size(), 1u);
    EXPECT_EQ((*carne)["itens"].asArray().size(), 3u);
    EXPECT_EQ((*carne)["cliente"].asObject()["nome"].asString(), "Francisca Silva Costa");
    EXPECT_FALSE(accounts::BuscarCarne(71002));
    EXPECT_EQ(textos(), (Linhas{"Venda sem parcelas de crediário"}));
}

// The receipts of the pending instalments and of a settlement, printed with the logo and asked
// once; a customer or protocol of 0 is refused before any request; a refusal shows the reply.
TEST_F(HistoricoAcoesTest, PendenciasERecibo) {
    EXPECT_THROW(pdv::printing::ImprimirPendencias(0), pdv::platform::dialogs::SilentAbort);
    EXPECT_THROW(pdv::printing::ImprimirRecibo(0), pdv::platform::dialogs::SilentAbort);
    EXPECT_TRUE(pedidos("/finance/bill/credit").empty());
    EXPECT_EQ(textos(), (Linhas{"Cliente Invalido", "Codigo Protocolo baixa Invalido"}));
    dialogs_->clear();

    dialogs_->answer(false);
    pdv::printing::ImprimirPendencias(2);
    EXPECT_NE(impresso().find("1587-2"), std::string::npos);
    dialogs_->answer(false);
    pdv::printing::ImprimirRecibo(9202);
    EXPECT_NE(impresso().find("1490-2"), std::string::npos);
    EXPECT_EQ(textos(), (Linhas{"Reemprimir Pendencias?", "Reemprimir Recibo?"}));

    dialogs_->clear();
    pdv::printing::ImprimirRecibo(12345);
    EXPECT_EQ(textos(), (Linhas{"Baixa não localizada"}));
}

// The express bank slips need their layouts: until they come nothing is asked of the back office
// and the operator is told.
TEST_F(HistoricoAcoesTest, BoletosSemSeusLayoutsNaoPedemNada) {
    pdv::printing::GerarBoletoExpress(json::Object{{"documentos", json::Array{8101}}});
    EXPECT_TRUE(pedidos("/finance/boleto-express").empty());
    EXPECT_EQ(textos(), (Linhas{"Emissão de boletos não disponível nesta versão"}));
}

// The document handed to the fiscal copy of a DAV: the back office's certificate record replaced
// by the terminal's without its password, the origin sale named, and with SAT/MFE one payment
// line of the chosen kind for the whole total.
TEST_F(HistoricoAcoesTest, DocumentoDaNfceSemSenhaDoCertificado) {
    std::optional<json::Object> venda = printing::BuscarDocumentoVenda(71001, false);
    ASSERT_TRUE(venda);
    venda->put("certificado", json::Object{{"file_name", "da-retaguarda.pfx"}, {"senha", "segredo"}});
    json::Object doc = accounts::MontarDocumentoNfce(*venda, 71001, "pix");
    EXPECT_EQ(doc["documento_fiscal_id"], json::Value("71001"));
    EXPECT_EQ(doc.obj("certificado").str("file_name"), "certificado-homologacao.pfx");
    EXPECT_EQ(doc.obj("certificado").indexOf("senha"), -1);
    EXPECT_EQ(doc.toJson().find("senha"), std::string::npos);
    EXPECT_EQ(doc.arr("pagamento").toJson(), R"([{"tipo_liquidacao":"pix","valor":94.17}])");
    // Without SAT/MFE the sale's own payments stay.
    json::Object semSat = accounts::MontarDocumentoNfce(*venda, 71001, "");
    EXPECT_EQ(semSat.arr("pagamento").size(), 2u);
}

// "Gerar NFC-e" refuses a row that is not a DAV (kind compared trimmed and in any case), a DAV
// with a fiscal document already, and with SAT/MFE a payment kind left blank; none asks the back
// office anything.
TEST_F(HistoricoAcoesTest, NfceRecusadaSemPedido) {
    auto forma = [] { return std::string("  "); };
    EXPECT_FALSE(accounts::GerarNfceDav(71002, "NFC", false, forma));
    EXPECT_FALSE(accounts::GerarNfceDav(71003, " DAV ", true, forma));
    sat(true);
    EXPECT_FALSE(accounts::GerarNfceDav(71001, "dav", false, forma));
    EXPECT_EQ(textos(), (Linhas{"Ja é um documento fiscal", "Ja foi gerado documento fiscal para esta venda",
                                "Forma de Pagamento não informado"}));
    EXPECT_TRUE(pedidos("/sales/order/").empty());
}

// The NFC-e of a DAV with the SAT/MFE device: the sale fetched, the CPF question, the coupon
// authorised by the bridge, the copy queued once naming its origin, paid by the chosen kind,
// without the certificate's password in what went to the bridge or to the queue.
TEST_F(HistoricoAcoesTest, NfceDeUmDavPeloSat) {
    sat(true);
    startup::Sessao().Config.set("printDireto", true);
    dialogs_->answer(false);  // "CPF na Nota?"
    ASSERT_TRUE(accounts::GerarNfceDav(71001, "dav", false, [] { return std::string("credito"); }));
    ASSERT_EQ(ponte_.bodies().size(), 1u);
    EXPECT_EQ(ponte_.bodies()[0].find("senha"), std::string::npos);
    const std::vector<json::Object> fila = vendasNaFila();
    ASSERT_EQ(fila.size(), 1u);
    json::Object copia = fila[0];
    EXPECT_EQ(copia.str("documento_fiscal_id"), "71001");
    EXPECT_EQ(copia.str("status"), "autorizada");
    EXPECT_EQ(copia.integer("modelo"), 65);
    EXPECT_EQ(copia.arr("pagamento").toJson(), R"([{"tipo_liquidacao":"credito","valor":94.17}])");
    EXPECT_EQ(copia.obj("certificado").str("file_name"), "certificado-homologacao.pfx");
    EXPECT_EQ(copia.toJson().find("senha"), std::string::npos);
    EXPECT_EQ(textos()[0], "CPF na Nota?");
}

// "Enviar Sefaz": only an "NFC" row, only with SAT/MFE; "Processado com sucesso" only when the
// bridge authorised the coupon and the back office took the update.
TEST_F(HistoricoAcoesTest, ReenvioDoCupomSat) {
    EXPECT_FALSE(accounts::EnviarSefazCupom(71002, "nfc"));
    EXPECT_FALSE(accounts::EnviarSefazCupom(71002, "NFC"));
    EXPECT_EQ(textos(), (Linhas{"Rotina valida somente para cupom fiscal SAT/MFE"}));
    EXPECT_TRUE(pedidos("/sales/order/").empty());

    sat(true);
    dialogs_->clear();
    EXPECT_TRUE(accounts::EnviarSefazCupom(71002, "NFC"));
    EXPECT_EQ(pdv::test::headerOf(pedidos("/sales/order/71002/pdf").back(), "mfe"), "true");
    EXPECT_EQ(pedidos("/sales/order/71002/mfe").size(), 1u);
    EXPECT_EQ(textos(), (Linhas{"Processado com sucesso"}));

    struct Caso {
        const char* nome;
        std::function<void()> preparar;
        std::string mensagem;
    };
    const std::vector<Caso> falhas = {
        {"ponte recusa", [&] { ponte_.answerStatus(500, R"({"msg":"SAT sem comunicação"})"); },
         "SAT sem comunicação"},
        {"retaguarda recusa",
         [&] {
             ponte_.answerCfe(pdv::test::FakeSatBridge::cfeXml(241));
             putStatus_ = 500;
         },
         "#0085 Falha Update API/MFE"},
    };
    for (const Caso& c : falhas) {
        SCOPED_TRACE(c.nome);
        dialogs_->clear();
        c.preparar();
        EXPECT_FALSE(accounts::EnviarSefazCupom(71002, "NFC"));
        EXPECT_EQ(textos(), (Linhas{c.mensagem}));
    }
}

}  // namespace
