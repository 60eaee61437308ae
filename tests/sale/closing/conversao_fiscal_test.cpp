// The fiscal copy of a finished sale on the sample shop: the copy's series, number, model and
// items, the copy queued once, a note never made taking no number and leaving no copy, the CF-e through
// a fake SAT/MFE bridge (authorised, number 0, refused, dropped, unreachable, not a CF-e), the
// receipt question, the consumer's CPF and the reports' context document.
// The note's issuer group is named emit, as the layout names it: Qt's keyword must not hide it.
#define QT_NO_EMIT

#include "sale/closing/conversao_fiscal.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/dialogs/dialogs.h"
#include "platform/fiscal/key.h"
#include "platform/json/json.h"
#include "printing/fiscal/notas_pendentes.h"
#include "sale/venda_local.h"
#include "startup/base/sync_flags.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "startup/sync/fila_envio.h"
#include "startup/terminal_da_sessao.h"
#include "support/backoffice/client_conf.h"
#include "support/fiscal/fake_sat_bridge.h"

namespace {

namespace json = pdv::platform::json;
namespace loja = pdv::test::loja;
namespace sale = pdv::sale;
namespace startup = pdv::startup;
using pdv::platform::dialogs::SilentAbort;
using pdv::test::FakeSatBridge;
using Linhas = std::vector<std::string>;

class ConversaoFiscalTest : public pdv::test::VendaLocalTest {
  protected:
    void SetUp() override {
        backoffice_.server().Put(
            R"(/sales/order/(\d+)/mfe/?)", [this](const httplib::Request& req, httplib::Response& res) {
                res.status = putStatus_;
                res.set_content(putStatus_ == 200 ? "{\"msg\":\"ok\"}" : "{}", "application/json");
                putBodies_.push_back(req.body);
            });
        backoffice_.start();
        ponte_.start();
        home_.write("conf.ini", pdv::test::clientConf(backoffice_.baseUrl()));
        VendaLocalTest::SetUp();
        startup::TSessao& s = startup::Sessao();
        pdv::test::terminalDaSessao(backoffice_.state().addTerminal(1, "Caixa 1").token);
        s.UsuarioId = 1;
        s.Config.set("printDireto", true);
        s.Config.set("hostAPI", ponte_.host());
        s.Config.set("satMFE", false);
        startup::SincronizarEnvio = false;
    }
    void TearDown() override {
        startup::seams::nfceReceipt.clear();
        startup::seams::satReceipt.clear();
        VendaLocalTest::TearDown();
        ponte_.stop();
        backoffice_.stop();
    }

    // The finished sale as the closing hands it over: a DAV of series 3 with one item sold below
    // its table price, its finance arrays, a payment line and the certificate record.
    json::Object venda() {
        json::Object v = json::parseObject(R"({"id":123,"hibrido_id":9,"documento":77,"serie_id":3,
            "n_serie":"1","empresa_id":1,"cliente_id":2,"status":"salva","modelo":"DAV",
            "modeloDocumento":3,"modelo_conversao_id":2,"serie_conversao_id":2,
            "itens":[{"id":41,"produto_id":20,"quantidade":2,"valor":10.5,"valor_final":8.25}],
            "financeiro":[{"id":1}],"financeiroBaixa":[{"id":2}],"financeiroBaixaItens":[{"id":3}],
            "financeiroLiquidacao":[{"id":4}],"financeiro_caixa":{"id":5},"serie_fiscal":[{"id":1}],
            "pagamento":[{"tipo_liquidacao":"efetivo","valor":16.5}],
            "desdobramento":[{"documento":"77","parcela":1,"valor":16.5}],
            "certificado":{"file_name":"loja.pfx","senha":"segredo-do-certificado"}})");
        return v;
    }
    static std::vector<json::Object> fila() {
        std::vector<json::Object> out;
        for (const std::string& t :
             pdv::test::rows(startup::banco(), "select json from sincronizacao order by id", {})) {
            json::Object entrada = json::parseObject(t);
            EXPECT_EQ(entrada.size(), 1u);
            EXPECT_EQ(entrada.name(0), "venda");
            out.push_back(entrada["venda"].asObject());
        }
        return out;
    }
    std::string logContabil() const {
        return std::filesystem::exists(home_ / "log_contabil.txt") ? home_.read("log_contabil.txt") : "";
    }
    static int vezes(const std::string& texto, const std::string& trecho) {
        int n = 0;
        for (auto p = texto.find(trecho); p != std::string::npos; p = texto.find(trecho, p + 1))
            ++n;
        return n;
    }

    pdv::test::SampleBackOffice backoffice_;
    FakeSatBridge ponte_;
    int putStatus_ = 200;
    std::vector<std::string> putBodies_;
};

// The copy of an NFC-e (model 2) and an NF-e (model 1), series 0, sent to the SAT/MFE bridge: the
// model's default series, its company and next number (drawn afresh each time), the members reset,
// the items' taxable value the table price even below it, the finance gone, and the copy queued
// once without the certificate's password; printed at once, which says the receipt layout is
// missing.
TEST_F(ConversaoFiscalTest, CopiaDoDocumentoFiscalPorModelo) {
    startup::Sessao().Config.set("satMFE", true);
    struct Caso {
        int64_t modeloDocumento;
        int64_t modelo;
        int64_t serie;
    };
    for (const Caso c : {Caso{2, 65, 2}, Caso{1, 55, 1}}) {
        SCOPED_TRACE(c.modeloDocumento);
        loja::sql("delete from sincronizacao");
        dialogs_->clear();
        for (int64_t numero = 1; numero <= 2; ++numero) {
            json::Object origem = venda();
            json::Object copia = venda();
            sale::ConverterVendaFiscal(copia, 0, c.modeloDocumento, origem);
            EXPECT_TRUE(copia["id"].isNull());
            EXPECT_TRUE(copia["convertida"].asBoolean());
            EXPECT_EQ(copia.integer("serie_id"), c.serie);
            EXPECT_EQ(copia.str("n_serie"), "1");
            EXPECT_EQ(copia.integer("empresa_id"), 1);
            EXPECT_EQ(copia.integer("documento"), numero);
            EXPECT_EQ(copia.integer("pdv_id"), 7);
            EXPECT_EQ(copia.integer("modeloDocumento"), c.modeloDocumento);
            EXPECT_EQ(copia.integer("modelo"), c.modelo);
            EXPECT_TRUE(copia["modelo_conversao_id"].isNull());
            EXPECT_TRUE(copia["serie_conversao_id"].isNull());
            json::Object& item = copia.arr("itens")[0].asObject();
            EXPECT_TRUE(item["id"].isNull());
            EXPECT_EQ(item.number("tributavel_quantidade"), 2);
            EXPECT_EQ(item.number("tributavel_valor"), 10.5);
            EXPECT_EQ(item.number("valor_final"), 8.25);
            for (const char* m : {"financeiro", "financeiroBaixa", "financeiroBaixaItens",
                                  "financeiroLiquidacao", "financeiro_caixa", "serie_fiscal"})
                EXPECT_EQ(copia.indexOf(m), -1) << m;
            EXPECT_EQ(copia.arr("pagamento").size(), 1u);
            EXPECT_EQ(copia.str("data_emissao").back(), 'Z');
            EXPECT_EQ(copia.str("status"), "autorizada");
            // The source sale is left as it was.
            EXPECT_EQ(origem, venda());
        }
        EXPECT_EQ(
            pdv::test::value(startup::banco(), "select documento from serie_fiscal where id = ?", {c.serie}),
            "2");
        const std::vector<json::Object> docs = fila();
        ASSERT_EQ(docs.size(), 2u);
        EXPECT_EQ(json::Object(docs[0]).integer("documento"), 1);
        EXPECT_EQ(json::Object(docs[1]).integer("documento"), 2);
        EXPECT_EQ(json::Object(docs[0]).obj("certificado").indexOf("senha"), -1);
        EXPECT_EQ(json::Object(docs[0]).obj("certificado").str("file_name"), "loja.pfx");
        EXPECT_TRUE(startup::SincronizarEnvio.load());
        const std::string semExtrato = "Impressão do extrato do CF-e SAT não disponível nesta versão";
        EXPECT_EQ(dialogs_->texts(), (Linhas{semExtrato, semExtrato}));
    }
}

// A note that is never made (here the set-up stops: the document carries no issuer's phone) takes
// no number and leaves nothing stored, queued or printed, whatever status the source sale had; the
// stop is shown once, logged and passed on.
TEST_F(ConversaoFiscalTest, NotaNaoGeradaNaoTomaNumeroNemDeixaCopia) {
    startup::Sessao().Config.set("printDireto", false);
    const std::string telefone = "Telefone Emissor/Emitente Inferior a 08 Digitos";
    for (const int64_t modeloDocumento : {2, 1}) {
        SCOPED_TRACE(modeloDocumento);
        dialogs_->clear();
        std::filesystem::remove(home_ / "log_contabil.txt");
        const std::string serie =
            pdv::test::value(startup::banco(), "select documento from serie_fiscal where id = ?",
                             {modeloDocumento == 2 ? 2 : 1});
        json::Object origem = venda();
        origem.set("status", "autorizada");
        json::Object copia = origem;
        EXPECT_THROW(sale::ConverterVendaFiscal(copia, 0, modeloDocumento, origem), SilentAbort);
        EXPECT_EQ(copia.integer("documento"), 0);
        EXPECT_EQ(pdv::test::value(startup::banco(), "select documento from serie_fiscal where id = ?",
                                   {modeloDocumento == 2 ? 2 : 1}),
                  serie);
        EXPECT_TRUE(fila().empty());
        EXPECT_TRUE(pdv::printing::notas_pendentes::todas().empty());
        EXPECT_EQ(dialogs_->texts(), Linhas{telefone});
        EXPECT_EQ(vezes(logContabil(), telefone + " documento :0\n"), 1) << logContabil();
    }
}

// A model without a default series ends the conversion before any number is drawn or anything is
// queued.
TEST_F(ConversaoFiscalTest, ModeloSemSeriePadraoNadaEnfileira) {
    loja::sql("delete from serie_fiscal where modelo_documento_id = 2");
    json::Object origem = venda();
    json::Object copia = venda();
    EXPECT_THROW(sale::ConverterVendaFiscal(copia, 0, 2, origem), SilentAbort);
    EXPECT_TRUE(fila().empty());
    EXPECT_EQ(copia, venda());
}

// Not printing directly: No prints nothing, Yes prints the receipt with the source sale in its
// additional block.
TEST_F(ConversaoFiscalTest, PerguntaDeImpressao) {
    startup::Sessao().Config.set("printDireto", false);
    startup::Sessao().Config.set("satMFE", true);
    std::vector<std::string> impressos;
    startup::seams::satReceipt.fill([&](json::Object& documento, const json::Object& auxiliar) {
        impressos.push_back(documento.str("documento") + " " + json::Object(auxiliar).str("documento"));
    });
    for (const bool sim : {false, true}) {
        dialogs_->clear();
        dialogs_->answer(sim);
        json::Object origem = venda();
        json::Object copia = venda();
        sale::ConverterVendaFiscal(copia, 2, 2, origem);
        EXPECT_EQ(dialogs_->texts(), Linhas{"Imprimir Nota Consumidor(Cupom Fiscal NFC-e)?"});
    }
    EXPECT_EQ(impressos, Linhas{"2 77"});
    EXPECT_EQ(fila().size(), 2u);
}

// The session's NFC-e receipt: without an auxiliary document the sale document itself fills the
// additional block; a failing layout is shown as "Falha Imprenssão" with its reason.
TEST_F(ConversaoFiscalTest, ImprimirNfceDaSessao) {
    std::vector<std::string> auxiliares;
    startup::seams::nfceReceipt.fill([&](json::Object&, const json::Object& auxiliar) {
        auxiliares.push_back(json::Object(auxiliar).str("documento"));
        if (auxiliares.size() == 2) throw std::runtime_error("porta fechada");
    });
    json::Object documento{{"documento", 5}};
    startup::Sessao().ImprimirNfce(documento);
    startup::Sessao().ImprimirNfce(documento);
    EXPECT_EQ(auxiliares, (Linhas{"5", "5"}));
    EXPECT_EQ(dialogs_->texts(), Linhas{"Falha Imprenssão\nporta fechada"});
}

// With the SAT/MFE device: the document goes to the bridge (never to the NF-e emission), the CF-e
// comes back authorised and is stored, written to cfeAux.xml and its extract printed.
TEST_F(ConversaoFiscalTest, CfeAutorizadoPelaPonte) {
    startup::Sessao().Config.set("satMFE", true);
    std::vector<std::string> extratos;
    startup::seams::satReceipt.fill(
        [&](json::Object& documento, const json::Object&) { extratos.push_back(documento.str("status")); });
    const std::string xml = FakeSatBridge::cfeXml(241);
    ponte_.answerCfe(xml);
    json::Object origem = venda();
    json::Object copia = venda();
    sale::ConverterVendaFiscal(copia, 0, 2, origem);

    ASSERT_EQ(ponte_.bodies().size(), 1u);
    json::Object enviado = json::parseObject(ponte_.bodies()[0]);
    EXPECT_EQ(enviado.integer("modelo"), 65);
    EXPECT_EQ(enviado.obj("certificado").indexOf("senha"), -1);
    EXPECT_EQ(copia.str("status"), "autorizada");
    EXPECT_EQ(copia.str("chave_nfe"), FakeSatBridge::chaveCfe(241));
    EXPECT_EQ(copia.integer("cfe_numero"), 241);
    EXPECT_EQ(copia.integer("modelo_cfe"), 59);
    EXPECT_EQ(copia.str("nseriesat"), "900004019");
    EXPECT_TRUE(copia["encondeXML"].asBoolean());
    EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(copia.str("xml"))).toStdString(), xml);
    EXPECT_EQ(home_.read("cfeAux.xml"), xml);
    EXPECT_EQ(copia["sefaz"].toJson(),
              R"({"susesso":true,"resumo":"Autorizado com sucesso","resultado":"Autorizado com sucesso"})");
    EXPECT_EQ(logContabil(), "");
    ASSERT_EQ(fila().size(), 1u);
    EXPECT_EQ(fila()[0].str("status"), "autorizada");
    EXPECT_EQ(extratos, Linhas{"autorizada"});
    EXPECT_TRUE(dialogs_->texts().empty());
}

// Every bridge answer that is not an authorised CF-e: nothing becomes "autorizada", the failure is
// recorded in sefaz and shown, and the copy is still queued once.
TEST_F(ConversaoFiscalTest, PonteSemCfeAutorizado) {
    startup::Sessao().Config.set("satMFE", true);
    startup::seams::satReceipt.fill([](json::Object&, const json::Object&) {});
    const std::string semConexao = "#0085 Falha Conexao API MFE/SAT\r\rCupom não foi gerado";
    const std::string naoCfe = "#0085 Resposta da API MFE/SAT não é um CF-e\r\rCupom não foi gerado";
    struct Caso {
        const char* nome;
        std::function<void(FakeSatBridge&)> preparar;
        std::string caixa;   // the box shown; empty: none
        std::string resumo;  // sefaz.resumo; empty: no sefaz member
        bool guardaXml;      // the XML and key stored
    };
    const std::vector<Caso> casos = {
        {"numero zero", [](FakeSatBridge& p) { p.answerCfe(FakeSatBridge::cfeXml(0)); }, "", "", true},
        {"recusa com msg", [](FakeSatBridge& p) { p.answerStatus(500, R"({"msg":"SAT bloqueado"})"); },
         "SAT bloqueado", "Falha ao enviar ao sefaz(critico)", false},
        {"recusa sem msg", [](FakeSatBridge& p) { p.answerStatus(503, "indisponivel"); }, semConexao,
         "Falhou", false},
        {"conexao cortada", [](FakeSatBridge& p) { p.answerDropped(); }, semConexao, "Falhou", false},
        {"texto qualquer", [](FakeSatBridge& p) { p.answerCfe("Cupom emitido com sucesso"); }, naoCfe,
         "Falhou", false},
        {"json de sucesso", [](FakeSatBridge& p) { p.answerCfe(R"({"status":"autorizada","nCFe":5})"); },
         naoCfe, "Falhou", false},
        {"xml truncado", [](FakeSatBridge& p) { p.answerCfe(FakeSatBridge::cfeXml(5).substr(0, 120)); },
         naoCfe, "Falhou", false},
        // Last: the bridge does not come back.
        {"ponte fora do ar", [](FakeSatBridge& p) { p.stop(); }, semConexao, "Falhou", false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        loja::sql("delete from sincronizacao");
        dialogs_->clear();
        c.preparar(ponte_);
        json::Object origem = venda();
        json::Object copia = venda();
        sale::ConverterVendaFiscal(copia, 0, 2, origem);
        EXPECT_EQ(copia.str("status"), "salva");
        EXPECT_EQ(copia.indexOf("chave_nfe") >= 0, c.guardaXml);
        EXPECT_EQ(copia.indexOf("xml") >= 0, c.guardaXml);
        if (c.guardaXml) {
            EXPECT_EQ(copia.str("chave_nfe"), FakeSatBridge::chaveCfe(0));
        }
        if (c.resumo.empty()) {
            EXPECT_EQ(copia.indexOf("sefaz"), -1);
        } else {
            EXPECT_FALSE(copia.obj("sefaz").boolean("susesso"));
            EXPECT_EQ(copia.obj("sefaz").str("resumo"), c.resumo);
        }
        Linhas esperado;
        if (!c.caixa.empty()) esperado.push_back(c.caixa);
        EXPECT_EQ(dialogs_->texts(), esperado);
        const std::vector<json::Object> docs = fila();
        ASSERT_EQ(docs.size(), 1u);
        EXPECT_NE(json::Object(docs[0]).str("status"), "autorizada");
    }
}

// A copy a stop left stored without a note (here a CF-e's, whose bridge never answered) is queued
// as it is before the next copy, once.
TEST_F(ConversaoFiscalTest, CopiaGuardadaSemNotaEnfileiradaAntesDaSeguinte) {
    startup::Sessao().Config.set("satMFE", true);
    startup::seams::satReceipt.fill([](json::Object&, const json::Object&) {});
    json::Object deixada = venda();
    deixada.set("documento", 5);
    pdv::printing::notas_pendentes::gravar(deixada);
    json::Object origem = venda();
    json::Object copia = venda();
    sale::ConverterVendaFiscal(copia, 0, 2, origem);
    const std::vector<json::Object> docs = fila();
    ASSERT_EQ(docs.size(), 2u);
    EXPECT_EQ(json::Object(docs[0]).integer("documento"), 5);
    EXPECT_EQ(json::Object(docs[0]).str("status"), "salva");
    EXPECT_EQ(json::Object(docs[1]).str("status"), "autorizada");
    EXPECT_TRUE(pdv::printing::notas_pendentes::todas().empty());
}

// What counts as a CF-e: only the document a SAT gives, read strictly, whose key holds and agrees
// with it in every field it repeats.
TEST(LerCFe, SomenteUmCfeBemFormado) {
    const std::string bom = FakeSatBridge::cfeXml(12);
    const std::string chave = FakeSatBridge::chaveCfe(12);
    const auto lido = sale::LerCFe(bom);
    ASSERT_TRUE(lido);
    EXPECT_EQ(lido->chave, chave);
    EXPECT_EQ(lido->numero, 12);
    EXPECT_EQ(lido->modelo, 59);
    EXPECT_EQ(lido->serieSat, "900004019");
    auto trocar = [&](const std::string& de, const std::string& para) {
        std::string t = bom;
        t.replace(t.find(de), de.size(), para);
        return t;
    };
    // The CF-e with another key whose check digit holds.
    auto comChave = [](const std::string& semDigito) {
        return FakeSatBridge::cfeXml(
            12, semDigito + std::to_string(pdv::platform::fiscal::keyCheckDigit(semDigito)));
    };
    const std::vector<std::pair<const char*, std::string>> ruins = {
        {"vazio", ""},
        {"com DTD", trocar("<CFe>", "<!DOCTYPE CFe [<!ENTITY x \"1\">]><CFe>")},
        {"raiz com namespace", trocar("<CFe>", "<CFe xmlns=\"http://www.fazenda.sp.gov.br/sat\">")},
        {"outra raiz", trocar("<CFe>", "<NFe>").replace(bom.size() - 6, 6, "</NFe>")},
        {"chave curta", trocar(chave, "3517")},
        {"digito verificador errado",
         trocar(chave, chave.substr(0, 43) + std::to_string((chave[43] - '0' + 1) % 10))},
        {"chave de outro numero", FakeSatBridge::cfeXml(12, FakeSatBridge::chaveCfe(13))},
        {"chave de outra serie", FakeSatBridge::cfeXml(12, FakeSatBridge::chaveCfe(12, "900004020"))},
        {"chave de outro CNPJ", trocar("<emit><CNPJ>08723218000186", "<emit><CNPJ>11222333000181")},
        {"chave de outro modelo", comChave(chave.substr(0, 20) + "65" + chave.substr(22, 21))},
        {"chave de outro estado", comChave("33" + chave.substr(2, 41))},
        {"chave de outro mes", comChave("352611" + chave.substr(6, 37))},
        {"chave de outro ano", comChave("352512" + chave.substr(6, 37))},
        {"sem cUF", trocar("<cUF>35</cUF>", "")},
        {"sem dEmi", trocar("<dEmi>20261214</dEmi>", "")},
        {"dEmi curto", trocar("<dEmi>20261214</dEmi>", "<dEmi>261214</dEmi>")},
        {"emit sem CNPJ", trocar("<emit><CNPJ>08723218000186</CNPJ>", "<emit>")},
        {"sem prefixo", trocar("Id=\"CFe", "Id=\"NFe")},
        {"numero com letra", trocar("<nCFe>000012", "<nCFe>00001A")},
        {"modelo 65", trocar("<mod>59", "<mod>65")},
        {"dois ide", trocar("<emit>", "<ide><nCFe>1</nCFe></ide><emit>")},
        {"nCFe com elemento", trocar("<nCFe>000012", "<nCFe><b>12</b>")},
    };
    for (const auto& [nome, texto] : ruins) {
        std::string motivo;
        EXPECT_FALSE(sale::LerCFe(texto, &motivo)) << nome;
        EXPECT_FALSE(motivo.empty()) << nome;
    }
}

TEST(EnderecoPonteSat, PortaPadraoOuADoHost) {
    const std::vector<std::pair<std::string, std::string>> casos = {
        {"192.168.0.10", "http://192.168.0.10:9000/send-cfe"},
        {" sat.local ", "http://sat.local:9000/send-cfe"},
        {"127.0.0.1:45123", "http://127.0.0.1:45123/send-cfe"},
        {"[::1]", "http://[::1]:9000/send-cfe"},
        {"[::1]:81", "http://[::1]:81/send-cfe"},
    };
    for (const auto& [host, url] : casos)
        EXPECT_EQ(sale::EnderecoPonteSat(host), url) << host;
}

// With the back office to be updated, the document goes with PUT to sales/order/<id>/mfe (a
// failure without a message shows "#0085 Falha Update API/MFE"); the answer is true only for an
// authorised coupon the back office took.
TEST_F(ConversaoFiscalTest, EnviarCFeAtualizaARetaguarda) {
    json::Object v = venda();
    EXPECT_TRUE(sale::EnviarCFe(v, false));
    EXPECT_TRUE(putBodies_.empty());

    EXPECT_TRUE(sale::EnviarCFe(v, true));
    ASSERT_EQ(putBodies_.size(), 1u);
    json::Object enviado = json::parseObject(putBodies_[0]);
    EXPECT_EQ(enviado.str("status"), "autorizada");
    EXPECT_EQ(enviado.obj("certificado").indexOf("senha"), -1);
    EXPECT_TRUE(dialogs_->texts().empty());

    putStatus_ = 500;
    EXPECT_FALSE(sale::EnviarCFe(v, true));
    EXPECT_EQ(dialogs_->texts(), Linhas{"#0085 Falha Update API/MFE"});
}

// The consumer's CPF: a wrong check digit is refused and asked again, a valid one kept as typed;
// a blank answer or Cancel stores nothing.
TEST_F(ConversaoFiscalTest, InformarCpfNota) {
    struct Caso {
        const char* nome;
        std::vector<std::optional<std::string>> respostas;
        std::optional<std::string> cpf;
        int perguntas;
    };
    const std::vector<Caso> casos = {
        {"digito errado e depois valido", {"529.982.247-24", "529.982.247-25"}, "529.982.247-25", 2},
        {"tamanho errado", {"1234", "  "}, std::nullopt, 2},
        {"cnpj", {"11.222.333/0001-81"}, "11.222.333/0001-81", 1},
        {"em branco", {""}, std::nullopt, 1},
        {"cancelar", {std::nullopt}, std::nullopt, 1},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        dialogs_->clear();
        for (const auto& r : c.respostas)
            dialogs_->type(r);
        json::Object v{{"id", 1}};
        sale::InformarCpfNota(v);
        if (c.cpf)
            EXPECT_EQ(v.str("cpf"), *c.cpf);
        else
            EXPECT_EQ(v.indexOf("cpf"), -1);
        int perguntas = 0, invalidos = 0;
        for (const auto& chamada : dialogs_->calls()) {
            if (chamada.kind == pdv::test::DialogCall::Kind::Input) {
                ++perguntas;
                EXPECT_EQ(chamada.text, "Informe um cpf ou deixe em branco para prosseguir");
                EXPECT_EQ(chamada.title, "Varnel Sistemas ");
            }
            if (chamada.text == "CPf Invalido") ++invalidos;
        }
        EXPECT_EQ(perguntas, c.perguntas);
        EXPECT_EQ(invalidos, c.perguntas - 1);
    }
}

// The reports' context: the instalments, the company and customer rows, the customer's first
// address at the top level; a customer without an address gives empty texts.
TEST_F(ConversaoFiscalTest, ContextoDaVenda) {
    json::Object v = venda();
    json::Object contexto = sale::CarregarContextoVenda(v);
    EXPECT_EQ(contexto.arr("itens").size(), 1u);
    EXPECT_EQ(contexto.obj("empresa").integer("id"), 1);
    EXPECT_EQ(contexto.obj("cliente").integer("id"), 2);
    EXPECT_EQ(contexto.str("endereco"), "Avenida Orosimbo Maia");
    EXPECT_EQ(contexto.str("numero"), "91");
    EXPECT_EQ(contexto.str("cidade"), "Hortolândia");
    EXPECT_EQ(contexto.str("cep"), "13113050");

    v.set("cliente_id", 1);
    v.remove("desdobramento");
    loja::sql("delete from pessoas_endereco where pessoa_id = 1");
    contexto = sale::CarregarContextoVenda(v);
    EXPECT_TRUE(contexto.arr("itens").empty());
    EXPECT_EQ(contexto.obj("cliente").integer("id"), 1);
    for (const char* campo : {"endereco", "numero", "complemento", "bairro", "cidade", "uf", "cep"})
        EXPECT_EQ(contexto.str(campo), "") << campo;
}

}  // namespace
