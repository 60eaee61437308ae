// The fiscal document of a sale set up, emitted and recorded on a terminal of the sample shop: the
// company's certificate (made here with OpenSSL) under certificados/ of the program's folder, the
// fake authority on 127.0.0.1 over TLS named by conf.ini's [fiscal] sefaz_url_base and
// sefaz_ca_arquivo, and the authority's answers from authorised to a dropped connection.
#define QT_NO_EMIT  // the note's member emit: Qt's keyword must not hide it

#include "printing/fiscal/emissao_fiscal.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/fiscal/key.h"
#include "platform/fiscal/leitura.h"
#include "platform/fiscal/schema.h"
#include "platform/fiscal/webservice.h"
#include "platform/fiscal/xml.h"
#include "platform/fiscal/xml_signature.h"
#include "platform/http/http.h"
#include "printing/fiscal/certificado_fiscal.h"
#include "printing/fiscal/notas_pendentes.h"
#include "sale/closing/conversao_fiscal.h"
#include "sale/venda_local.h"
#include "startup/base/worker_thread.h"
#include "startup/sync/fila_envio.h"
#include "support/fiscal/fake_authority.h"
#include "support/fiscal_cert.h"
#include "support/temp_folder.h"
#include "support/wait.h"

#include <sqlite3.h>
#include "support/caminhos.h"

namespace {

namespace f = pdv::platform::fiscal;
namespace fs = std::filesystem;
namespace json = pdv::platform::json;
namespace loja = pdv::test::loja;
namespace printing = pdv::printing;
namespace startup = pdv::startup;
using Answer = pdv::test::FakeAuthority::Answer;
using pdv::platform::dialogs::SilentAbort;
using Textos = std::vector<std::string>;

std::string deBase64(const std::string& texto) {
    return QByteArray::fromBase64(QByteArray::fromStdString(texto)).toStdString();
}

std::string schemaErrors(const std::string& xml) {
    const f::ValidationResult v = f::validate(xml, fs::path(::pdv::test::caminho::schemas) / f::kNoteSchema);
    std::string all;
    for (const auto& m : v.messages)
        all += m + "; ";
    return v.ok ? std::string() : all.empty() ? "fora do schema" : all;
}

std::string tagText(const std::string& xml, const std::string& tag) {
    const std::size_t a = xml.find("<" + tag + ">");
    if (a == std::string::npos) return {};
    const std::size_t b = xml.find("</" + tag + ">", a);
    return xml.substr(a + tag.size() + 2, b - a - tag.size() - 2);
}

std::vector<std::string> nomes(const json::Object& o) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < o.size(); ++i)
        out.push_back(o.name(i));
    return out;
}

class EmissaoFiscalTest : public pdv::test::VendaLocalTest {
  protected:
    static void SetUpTestSuite() {
        VendaLocalTest::SetUpTestSuite();
        pasta_ = new pdv::test::TempFolder;
        // The sample company's CNPJ in the certificate's subject.
        certs_ = new pdv::test::FiscalCertificates(
            pdv::test::makeFiscalCertificates(pasta_->path(), "11222333000181"));
    }
    static void TearDownTestSuite() {
        delete certs_;
        delete pasta_;
        VendaLocalTest::TearDownTestSuite();
    }
    void SetUp() override {
        VendaLocalTest::SetUp();
        autoridade_ = std::make_unique<pdv::test::FakeAuthority>(pastaAutoridade_.path(), certs_->caPemText);
        autoridade_->setSchemaCheck(&schemaErrors);
        autoridade_->setSignatureCheck([](const std::string& xml) { return f::verifyNote(xml).error; });
        conf("empresas_homologacao=6,1\n");
        certificado(certs_->pfx);
        // The local record of the certificate the sale documents carry.
        loja::sql("update parametros_certificado set file_name = 'empresa.pfx', senha = ' senha-do-teste '");
        // The official schemas beside the program, where every note is checked.
        fs::create_directories(home_ / "schemas" / "NFe");
        fs::copy(::pdv::test::caminho::schemas, home_ / "schemas" / "NFe", fs::copy_options::recursive);
    }
    void TearDown() override {
        autoridade_.reset();
        pdv::platform::http::releaseThreadHandle();
        VendaLocalTest::TearDown();
    }

    // conf.ini pointing at the fake authority, with more [fiscal] lines.
    void conf(const std::string& mais) {
        home_.write("conf.ini", "[fiscal]\nsefaz_url_base=" + autoridade_->baseUrl() +
                                    "\nsefaz_ca_arquivo=" + autoridade_->caFile().string() + "\n" + mais);
    }
    // The company's certificate file as the set-up finds it.
    void certificado(const fs::path& pfx) {
        fs::create_directories(home_ / "certificados");
        fs::copy_file(pfx, home_ / "certificados" / "empresa.pfx", fs::copy_options::overwrite_existing);
    }

    // The fiscal copy of a sale of company 1 (Campinas, SP) as the conversion hands it over: an NFC-e
    // with one item paid in cash, and the record of the local table parametros_certificado.
    static json::Object venda() {
        return json::parseObject(R"({
          "id": null, "hibrido_id": 120, "documento": 31, "empresa_id": 1, "modelo": 65,
          "modeloDocumento": 2, "n_serie": 1, "n_coi": "VENDA", "status": "salva", "tipo_emissao": "normal",
          "data_emissao": "2026-12-14T13:00:00.000Z", "cpf": "", "finalidade_documento": "normal",
          "empresa": {"empresa": "Loja Exemplo Ltda", "fantasia": "Loja Exemplo", "cnpj": "11222333000181",
                      "ie": "244123456119", "regime_id": "3", "telefone": "1932345678", "cep": "13015002",
                      "endereco": "Rua Barao de Jaguara", "numero": "1250", "bairro": "Centro",
                      "cidade": "Campinas", "uf": "SP", "ibge_cidade": "3509502"},
          "cliente": {"id": 1, "consumidor_final": true},
          "itens": [{"cfop": "5102", "produto_id": 20, "descricao": "BISCOITO", "ncm": "19053100",
                     "quantidade": 2, "medida_descricao": "UN", "tributavel_unidade": "UN",
                     "valor_unitario": 10.0, "valor_final": 10.0, "tdesconto": 0, "gtin": "7891000100103",
                     "tributavel_gtin": "7891000100103", "origem_mercadoria": "0", "cst_icms": "00",
                     "aliq_icms": 18, "bc_icms": 20, "vl_icms": 3.6, "cst_pis": "49", "cst_cofins": "49"}],
          "pagamento": [{"tipo_liquidacao": "efetivo", "valor": 20.0}],
          "total_nota": 20.0, "bc_icms": 20, "total_icms": 3.6,
          "certificado": {"id": 1, "empresa_id": 1, "file_name": "empresa.pfx", "url": "",
                          "senha": " senha-do-teste ", "validade": "2099-12-31"}
        })");
    }

    // The fiscal copy of an NF-e of a sale to a company (normal regime, freight, cash and two
    // instalments).
    static json::Object vendaNfe() {
        return json::parseObject(R"({
          "hibrido_id": 121, "documento": 321, "empresa_id": 1, "modelo": 55, "modeloDocumento": 1, "n_serie": 1,
          "n_coi": "VENDA DE MERCADORIA", "status": "salva", "tipo_emissao": "normal", "tipo_pessoa": "j",
          "finalidade_documento": "normal", "destino_operacao": "interno", "presenca_id": 1, "entrada_saida": "Saida",
          "data_emissao": "2026-12-14T13:00:00.000Z", "data_saida": "2026-12-14T15:30:00Z",
          "empresa": {"regime_id": "3", "telefone": "1932345678", "uf": "SP"},
          "emitente": {"empresa": "Loja Exemplo Ltda", "fantasia": "Loja Exemplo", "ie": "244123456119",
                       "cnpj": "11222333000181", "regime_id": "3", "telefone": "1932345678", "cep": "13015002",
                       "endereco": "Rua Barao de Jaguara", "numero": "1250", "bairro": "Centro",
                       "cidade": "Campinas", "uf": "SP", "ibge_cidade": "3509502"},
          "cliente": {"nome": "MERCADO DO BAIRRO LTDA", "cpf_cnpj": "11.444.777/0001-61", "tipo_pessoa": "j",
                      "contribuinte_tributacao_id": 3, "rg_ie": "110.042.490.114", "cep": "04567-000",
                      "endereco": "Rua das Flores", "numero": "200", "bairro": "Centro", "ibge": "3550308",
                      "cidade": "Sao Paulo", "uf": "SP", "fone": "(11) 3030-4040", "pais": "Brasil",
                      "consumidor_final": false},
          "itens": [{"cfop": "5102", "produto_id": 20, "descricao": "BISCOITO CX", "ncm": "19053100",
                     "quantidade": 2, "medida_descricao": "CX", "tributavel_unidade": "CX", "show_desconto": false,
                     "vl_produtos": 100.0, "vl_frete": 5.0, "origem_mercadoria": "0", "cst_icms": "00",
                     "aliq_icms": 18, "bc_icms": 105, "vl_icms": 18.9, "cst_pis": "49", "cst_cofins": "49"}],
          "transportador": {}, "frete_por_conta": "D", "volume": 1, "especie": "CAIXA", "peso_liquido": 5,
          "peso_bruto": 6,
          "pagamento": [{"tipo_liquidacao": "efetivo", "valor": 45.0}],
          "desdobramento": [{"vencimento": "2027-01-13", "valor": 30.0}, {"vencimento": "2027-02-12", "valor": 30.0}],
          "total_frete": 5.0, "total_nota": 105.0, "bc_icms": 105, "total_icms": 18.9,
          "certificado": {"id": 1, "empresa_id": 1, "file_name": "empresa.pfx", "url": "",
                          "senha": "senha-do-teste", "validade": "2099-12-31"}
        })");
    }

    // The worker that runs the requests, as a window's wait does; counts its uses.
    startup::WaitFor espera() {
        return [this](const std::function<void()>& trabalho) {
            ++esperas_;
            std::exception_ptr erro;
            std::thread t([&] {
                try {
                    trabalho();
                } catch (...) {
                    erro = std::current_exception();
                }
                pdv::platform::http::releaseThreadHandle();
            });
            t.join();
            if (erro) std::rethrow_exception(erro);
        };
    }

    std::string logContabil() const {
        return fs::exists(home_ / "log_contabil.txt") ? home_.read("log_contabil.txt") : "";
    }

    // The fiscal copies stored and not yet queued, and the queued sale documents, in order.
    static std::vector<json::Object> pendentes() {
        std::vector<json::Object> out;
        for (printing::notas_pendentes::Nota& n : printing::notas_pendentes::todas())
            out.push_back(std::move(n.documento));
        return out;
    }
    static std::vector<json::Object> fila() {
        std::vector<json::Object> out;
        for (const std::string& t :
             pdv::test::rows(startup::banco(), "select json from sincronizacao order by id", {}))
            out.push_back(json::parseObject(t).obj("venda"));
        return out;
    }
    // The copy of this test's sale made fiscal through the conversion, as the closing does.
    void converter() {
        json::Object origem = venda();
        json::Object copia = origem;
        pdv::sale::ConverterVendaFiscal(copia, 0, 2, origem, espera());
    }

    static inline pdv::test::TempFolder* pasta_ = nullptr;
    static inline pdv::test::FiscalCertificates* certs_ = nullptr;
    pdv::test::TempFolder pastaAutoridade_;
    std::unique_ptr<pdv::test::FakeAuthority> autoridade_;
    int esperas_ = 0;
};

// An NFC-e emitted and authorised: the key without its prefix, the signed note in Base64 that
// passes the schema and verifies, then the note with its protocol, the status and the sefaz
// record in the written order; the password's blanks trimmed, the request sent by the worker.
TEST_F(EmissaoFiscalTest, NfceEmitidaEAutorizada) {
    json::Object v = venda();
    printing::EmitirDocumentoFiscal(v, espera());
    const std::string chave = v.str("chave_nfe");
    ASSERT_EQ(chave.size(), 44u) << chave;
    EXPECT_EQ(chave.find_first_not_of("0123456789"), std::string::npos);
    EXPECT_EQ(f::keyCheckDigit(chave.substr(0, 43)), chave[43] - '0');
    EXPECT_TRUE(v["encondeXML"].isBoolean() && v.boolean("encondeXML"));
    const std::string assinada = deBase64(v.str("xml"));
    EXPECT_EQ(schemaErrors(assinada), "");
    EXPECT_TRUE(f::verifyNote(assinada).ok) << f::verifyNote(assinada).error;
    EXPECT_EQ(f::loadNote(assinada).chave, chave);
    EXPECT_EQ(tagText(assinada, "tpAmb"), "2");
    EXPECT_EQ(esperas_, 0);  // nothing to fetch: the certificate is in its folder

    printing::GravarRetornoFiscal(v, 5, espera());
    EXPECT_EQ(esperas_, 1);
    ASSERT_EQ(autoridade_->received().size(), 1u);
    EXPECT_EQ(f::loadNote(autoridade_->received()[0].nfe).chave, chave);
    EXPECT_EQ(v.str("status"), "autorizada");
    EXPECT_EQ(v.str("chave_nfe"), chave);
    const std::string proc = deBase64(v.str("xml"));
    EXPECT_EQ(f::withoutXmlDeclaration(proc).find("<nfeProc"), 0u) << proc.substr(0, 80);
    EXPECT_EQ(tagText(proc, "chNFe"), chave);
    EXPECT_EQ(tagText(tagText(proc, "infProt"), "cStat"), "100");
    EXPECT_NE(proc.find(std::string(f::withoutXmlDeclaration(assinada))), std::string::npos);

    const json::Object& sefaz = v.obj("sefaz");
    EXPECT_EQ(nomes(sefaz), (Textos{"venda_id", "usuario_id", "empresa_id", "datacriacao", "susesso",
                                    "resumo", "resultado"}));
    EXPECT_TRUE(sefaz["venda_id"].isString());
    EXPECT_EQ(sefaz["venda_id"].asString(), "120");
    EXPECT_EQ(sefaz["usuario_id"].asInteger(), 5);
    EXPECT_EQ(sefaz["empresa_id"].asInteger(), 1);
    EXPECT_EQ(sefaz["datacriacao"].asString().back(), 'Z');
    EXPECT_TRUE(sefaz["susesso"].isBoolean() && sefaz["susesso"].asBoolean());
    EXPECT_EQ(sefaz["resumo"].asString(), "Documento Autorizado");
    EXPECT_EQ(sefaz["resultado"].asString(), "Documento Autorizado com sucesso");
    EXPECT_EQ(v.indexOf("sefaz"), static_cast<int>(v.size()) - 1);
    EXPECT_TRUE(dialogs_->texts().empty()) << dialogs_->texts().front();
    EXPECT_EQ(v.obj("certificado").str("senha"), " senha-do-teste ");
}

// An NF-e of a sale to a company (normal regime, freight, cash and two instalments): emitted,
// validated against the schemas beside the program and authorised; a stored note that no longer
// passes the schema stops the recording with the schema's messages before anything is sent.
TEST_F(EmissaoFiscalTest, NfeEmitidaValidadaEAutorizada) {
    json::Object v = vendaNfe();
    printing::EmitirDocumentoFiscal(v);
    const std::string chave = v.str("chave_nfe");
    ASSERT_EQ(chave.size(), 44u);
    EXPECT_EQ(chave.substr(20, 2), "55");
    const std::string assinada = deBase64(v.str("xml"));
    EXPECT_EQ(schemaErrors(assinada), "");

    json::Object alterada = v;
    std::string fora = assinada;
    const std::size_t natOp = fora.find("<natOp>");
    fora.replace(natOp, fora.find("</natOp>") - natOp, "<natOp>");
    alterada.set("xml", QByteArray::fromStdString(fora).toBase64().toStdString());
    try {
        printing::GravarRetornoFiscal(alterada, 5);
        ADD_FAILURE() << "no stop";
    } catch (const SilentAbort& e) {
        EXPECT_NE(std::string(e.what()).find("natOp"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(autoridade_->received().empty());
    EXPECT_FALSE(alterada.contains("sefaz"));
    EXPECT_EQ(alterada.str("status"), "salva");

    dialogs_->clear();
    printing::GravarRetornoFiscal(v, 5);
    EXPECT_EQ(v.str("status"), "autorizada");
    EXPECT_EQ(v.str("chave_nfe"), chave);
    EXPECT_TRUE(v.obj("sefaz").boolean("susesso"));
    ASSERT_EQ(autoridade_->received().size(), 1u);
    EXPECT_TRUE(dialogs_->texts().empty()) << dialogs_->texts().front();
}

// The authority's answers and what the document keeps of each.
TEST_F(EmissaoFiscalTest, TabelaDosCodigosDaAutoridade) {
    const std::string denegado =
        "Documento Denegado possiveis causas:  I.E : Suspensa, Cancelada, Baixada ou em processo de baixa";
    struct Caso {
        const char* nome;
        Answer resposta;
        std::string status;  // after the recording
        bool sefaz;          // the record is there
        bool autorizada;
        std::string parada;  // the stop's message, shown and raised
        std::string caixa;   // a box shown without a stop (a part of its text)
        bool protocolo;      // xml holds nfeProc
    };
    const std::vector<Caso> casos = {
        {"100", Answer::status(100), "autorizada", true, true, "", "", true},
        {"150", Answer::status(150), "autorizada", true, true, "", "", true},
        {"103 e 100", Answer::asynchronous(100, 0), "autorizada", true, true, "", "", true},
        {"110", Answer::status(110), "denegada", false, false, denegado, "", true},
        {"301", Answer::status(301), "denegada", false, false, denegado, "", true},
        {"108", Answer::batch(108), "salva", false, false, "Sefaz paralisado momentaneamente(curto prazo)",
         "", false},
        {"109", Answer::batch(109), "salva", false, false, "Sefaz Serviço Paralisado sem Previsão", "",
         false},
        {"225", Answer::batch(225, "Rejeicao: Falha no Schema XML do lote de NFe"), "salva", true, false, "",
         "225 - Rejeicao: Falha no Schema XML do lote de NFe", false},
        {"queda", Answer::drop(), "pendente", true, false, "", "Falha ao enviar ao sefaz(critico)", false},
        // Authorised only by this note's own protocol: anything else is a failure, said and recorded.
        {"100 do lote sem protocolo", Answer::batch(100), "pendente", true, false, "",
         "Falha ao enviar ao sefaz(critico)\r\rA SEFAZ respondeu 100 sem o protocolo da nota", false},
        {"100 sem numero de protocolo", Answer::forged(100, pdv::test::FakeAuthority::Forgery::NoNumber),
         "pendente", true, false, "", "sem o número do protocolo", false},
        {"100 de outra chave", Answer::forged(100, pdv::test::FakeAuthority::Forgery::OtherKey), "pendente",
         true, false, "", "outra nota", false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        dialogs_->clear();
        json::Object v = venda();
        printing::EmitirDocumentoFiscal(v);
        const std::string chave = v.str("chave_nfe");
        const std::string emitido = v.str("xml");
        v.set("status", "pendente");
        autoridade_->answerNext(c.resposta);

        if (c.parada.empty()) {
            EXPECT_NO_THROW(printing::GravarRetornoFiscal(v, 5));
        } else {
            try {
                printing::GravarRetornoFiscal(v, 5);
                ADD_FAILURE() << "no stop";
            } catch (const SilentAbort& e) {
                EXPECT_EQ(std::string(e.what()), c.parada);
            }
        }
        EXPECT_EQ(v.str("status"), c.status);
        EXPECT_EQ(v.str("chave_nfe"), chave);
        const std::string xml = deBase64(v.str("xml"));
        if (c.protocolo)
            EXPECT_EQ(f::withoutXmlDeclaration(xml).find("<nfeProc"), 0u);
        else
            EXPECT_EQ(v.str("xml"), emitido);

        EXPECT_EQ(v.contains("sefaz"), c.sefaz) << v["sefaz"].toJson();
        if (c.sefaz) {
            const json::Object& sefaz = v.obj("sefaz");
            const bool falhou = c.status == "pendente";
            EXPECT_EQ(sefaz["susesso"].asBoolean(), !falhou);
            if (falhou) {
                EXPECT_EQ(sefaz["resumo"].asString(), "Falha ao enviar ao sefaz(critico)");
                EXPECT_FALSE(sefaz["resultado"].asString().empty());
            } else {
                EXPECT_EQ(sefaz.contains("resumo"), c.autorizada);
                EXPECT_EQ(sefaz.contains("resultado"), c.autorizada);
            }
        }
        const Textos caixas = dialogs_->texts();
        if (!c.parada.empty()) {
            EXPECT_EQ(caixas, Textos{c.parada});
        } else if (!c.caixa.empty()) {
            ASSERT_EQ(caixas.size(), 1u);
            EXPECT_NE(caixas[0].find(c.caixa), std::string::npos) << caixas[0];
        } else {
            EXPECT_TRUE(caixas.empty()) << caixas.front();
        }
    }
}

// The environment follows [fiscal] empresas_homologacao (default "6,23"): the note's tpAmb and
// the authority's address for the state, model and environment.
TEST_F(EmissaoFiscalTest, HomologacaoOuProducaoPelaConfiguracao) {
    home_.write("conf.ini", "");
    EXPECT_EQ(printing::EmpresasHomologacao(), (std::vector<int64_t>{6, 23}));
    struct Caso {
        std::string linha;
        int tpAmb;
    };
    for (const Caso& c :
         {Caso{"", 1}, Caso{"empresas_homologacao=6; 1\n", 2}, Caso{"empresas_homologacao=11\n", 1}}) {
        SCOPED_TRACE(c.linha);
        home_.write("conf.ini", "[fiscal]\n" + c.linha);
        json::Object v = venda();
        const printing::ConfiguracaoFiscal config = printing::ConfigurarDocumentoFiscal(v);
        EXPECT_EQ(config.tpAmb, c.tpAmb);
        EXPECT_EQ(config.autoridade.tpAmb, c.tpAmb);
        EXPECT_EQ(config.autoridade.cUF, 35);
        EXPECT_EQ(config.autoridade.model, 65);
        EXPECT_EQ(config.idCSC, "000001");
        EXPECT_EQ(f::AuthorityClient(config.autoridade).urlOf(f::Service::Authorization),
                  f::serviceUrl("SP", 65, c.tpAmb, f::Service::Authorization));

        conf(c.linha);
        printing::EmitirDocumentoFiscal(v);
        EXPECT_EQ(tagText(deBase64(v.str("xml")), "tpAmb"), std::to_string(c.tpAmb));
    }
}

// The set-up's stops: the box, the stop carrying its message, and an emission that stops there
// passes that stop on, stores nothing and logs the storing's own failure beside it.
TEST_F(EmissaoFiscalTest, ParadasDaConfiguracao) {
    struct Caso {
        std::string mensagem;
        std::function<void(json::Object&)> preparar;
    };
    const std::vector<Caso> casos = {
        {"Telefone Emissor/Emitente Inferior a 08 Digitos",
         [](json::Object& v) { v.obj("empresa").set("telefone", "3234567"); }},
        {"token NFC não informado (Checar parametros Empresa e Fiscal)",
         [](json::Object&) { loja::sql("update parametros_fiscal set nfc_idtoken = '  '"); }},
        {"token NFC não informado (Checar parametros Empresa e Fiscal)",
         [](json::Object& v) { v.set("empresa_id", 99); }},
        {"Faça Upload do certificado primeiro",
         [](json::Object& v) { v.obj("certificado").set("file_name", " "); }},
        {"Senha do certificado invalida",
         [](json::Object& v) { v.obj("certificado").set("senha", "outra"); }},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.mensagem);
        loja::sql("update parametros_fiscal set nfc_idtoken = '000001'");
        fs::remove(home_ / "log_contabil.txt");
        json::Object v = venda();
        c.preparar(v);
        for (int etapa = 0; etapa < 2; ++etapa) {
            dialogs_->clear();
            try {
                if (etapa == 0)
                    printing::ConfigurarDocumentoFiscal(v);
                else
                    printing::EmitirDocumentoFiscal(v);
                ADD_FAILURE() << "no stop";
            } catch (const SilentAbort& e) {
                EXPECT_EQ(std::string(e.what()), c.mensagem);
            }
            EXPECT_EQ(dialogs_->texts(), Textos{c.mensagem});
        }
        EXPECT_FALSE(v.contains("chave_nfe"));
        EXPECT_FALSE(v.contains("xml"));
        EXPECT_NE(logContabil().find("Nenhum documento fiscal gerado para gravar documento :31"),
                  std::string::npos)
            << logContabil();
    }
    // An NF-e reads no NFC-e token.
    loja::sql("update parametros_fiscal set nfc_idtoken = ''");
    json::Object v = venda();
    v.set("modelo", "55");
    EXPECT_EQ(printing::ConfigurarDocumentoFiscal(v).modelo, 55);
}

// TLS to the authority is verified: an authority whose CA the terminal does not trust (none named,
// or another one) gets nothing, and the sending fails as a sending does; the note stays unsent.
TEST_F(EmissaoFiscalTest, AutoridadeSemCaConfiavelNaoRecebeANota) {
    pdv::test::TempFolder outra;
    pdv::test::FakeAuthority estranha(outra.path(), certs_->caPemText);
    const std::vector<std::string> cas = {std::string(),
                                          "sefaz_ca_arquivo=" + estranha.caFile().string() + "\n"};
    for (const std::string& ca : cas) {
        SCOPED_TRACE(ca);
        home_.write("conf.ini", "[fiscal]\nsefaz_url_base=" + autoridade_->baseUrl() + "\n" + ca +
                                    "empresas_homologacao=6,1\n");
        json::Object v = venda();
        printing::EmitirDocumentoFiscal(v);
        dialogs_->clear();
        printing::GravarRetornoFiscal(v, 5);
        EXPECT_EQ(v.str("status"), "salva");
        EXPECT_FALSE(v.obj("sefaz").boolean("susesso"));
        EXPECT_NE(v.obj("sefaz").str("resultado").find("Falha na conexão segura com a SEFAZ"),
                  std::string::npos)
            << v.obj("sefaz").str("resultado");
        ASSERT_EQ(dialogs_->texts().size(), 1u);
        EXPECT_EQ(dialogs_->texts()[0].rfind("Falha ao enviar ao sefaz(critico)", 0), 0u);
    }
    EXPECT_TRUE(autoridade_->received().empty());
    EXPECT_TRUE(estranha.received().empty());
}

// [fiscal] sefaz_url_base is https, or plain http to this machine only (the sample back office's
// fake authority); any other address stops the set-up with a message and a line in log_contabil,
// before anything is filled or sent.
TEST_F(EmissaoFiscalTest, EnderecoDaSefazSoComHttps) {
    const std::vector<std::pair<std::string, bool>> casos = {
        {"http://sefaz.example/ws/", false},
        {"HTTP://nfe.fazenda.sp.gov.br/ws/", false},
        {"ftp://127.0.0.1/ws/", false},
        {"http://127.0.0.1.example/ws/", false},
        {"http://127.0.0.1@sefaz.example/ws/", false},
        {"nfe.fazenda.sp.gov.br/ws/", false},
        {"http://127.0.0.1:8799/sefaz/", true},
        {"http://localhost:8799/sefaz/", true},
        {"http://[::1]:8799/sefaz/", true},
        {"https://sefaz.example/ws/", true},
    };
    for (const auto& [base, aceito] : casos) {
        SCOPED_TRACE(base);
        home_.write("conf.ini", "[fiscal]\nsefaz_url_base=" + base + "\nempresas_homologacao=6,1\n");
        fs::remove(home_ / "log_contabil.txt");
        dialogs_->clear();
        json::Object v = venda();
        if (aceito) {
            EXPECT_EQ(printing::ConfigurarDocumentoFiscal(v).autoridade.baseUrl, base);
            EXPECT_TRUE(dialogs_->texts().empty());
            continue;
        }
        try {
            printing::ConfigurarDocumentoFiscal(v);
            ADD_FAILURE() << "accepted";
        } catch (const SilentAbort& e) {
            EXPECT_NE(std::string(e.what()).find("Endereço da SEFAZ recusado"), std::string::npos)
                << e.what();
            EXPECT_NE(std::string(e.what()).find(base), std::string::npos) << e.what();
        }
        ASSERT_EQ(dialogs_->texts().size(), 1u);
        EXPECT_NE(dialogs_->texts()[0].find("use https://"), std::string::npos);
        EXPECT_NE(logContabil().find("Endereço da SEFAZ recusado"), std::string::npos) << logContabil();
    }
}

// An expired certificate: "Certificado Vencido" once, whether the record's date or the file says
// so, and the note is still emitted and sent.
TEST_F(EmissaoFiscalTest, CertificadoVencidoAvisaESegue) {
    certificado(certs_->expiredPfx);
    for (const char* validade : {"2099-12-31", "2020-01-31"}) {
        SCOPED_TRACE(validade);
        dialogs_->clear();
        json::Object v = venda();
        v.obj("certificado").set("validade", validade);
        printing::EmitirDocumentoFiscal(v);
        EXPECT_EQ(dialogs_->texts(), Textos{"Certificado Vencido"});
        EXPECT_EQ(v.str("chave_nfe").size(), 44u);
        const std::size_t antes = autoridade_->received().size();
        dialogs_->clear();
        printing::GravarRetornoFiscal(v, 5);
        ASSERT_FALSE(dialogs_->texts().empty());
        EXPECT_EQ(dialogs_->texts().front(), "Certificado Vencido");
        EXPECT_TRUE(v.contains("sefaz"));
        // The authority refuses the expired client certificate in the handshake.
        EXPECT_EQ(autoridade_->received().size(), antes);
        EXPECT_FALSE(v.obj("sefaz")["susesso"].asBoolean());
    }
}

// The conversion of a finished sale: the copy emitted, authorised by the fake authority through
// the caller's worker, and queued as the second venda entry with its key, XML and status, without
// the certificate's password.
TEST_F(EmissaoFiscalTest, ConversaoDeUmaVendaFinalizada) {
    startup::TSessao& s = startup::Sessao();
    s.UsuarioId = 4;
    json::Object origem = venda();
    origem.set("hibrido_id", 77);
    origem.set("modelo", "DAV");
    origem.set("modeloDocumento", 3);
    startup::enqueueEntry(startup::kEntradaVenda, origem);

    json::Object copia = origem;
    pdv::sale::ConverterVendaFiscal(copia, 0, 2, origem, espera());
    EXPECT_GE(esperas_, 1);
    EXPECT_EQ(autoridade_->received().size(), 1u);
    EXPECT_EQ(logContabil(), "");

    const std::vector<std::string> fila =
        pdv::test::rows(startup::banco(), "select json from sincronizacao order by id", {});
    ASSERT_EQ(fila.size(), 2u);
    json::Object entrada = json::parseObject(fila[1]);
    ASSERT_EQ(entrada.name(0), "venda");
    json::Object& doc = entrada.obj("venda");
    EXPECT_EQ(doc.integer("modelo"), 65);
    EXPECT_EQ(doc.str("status"), "autorizada");
    const std::string chave = doc.str("chave_nfe");
    EXPECT_EQ(chave.size(), 44u);
    EXPECT_TRUE(doc.boolean("encondeXML"));
    const std::string proc = deBase64(doc.str("xml"));
    EXPECT_EQ(tagText(proc, "chNFe"), chave);
    EXPECT_EQ(tagText(proc, "nNF"), doc.str("documento"));
    EXPECT_TRUE(doc.obj("sefaz").boolean("susesso"));
    EXPECT_EQ(doc.obj("sefaz").integer("usuario_id"), 4);
    EXPECT_EQ(doc.obj("certificado").indexOf("senha"), -1);
    EXPECT_EQ(doc.obj("certificado").str("file_name"), "empresa.pfx");
    // The queued copy carries what the filling wrote, as the authorised note does.
    EXPECT_EQ(doc.number("vprodutos"), 20.0);
    EXPECT_EQ(doc.arr("itens")[0].asObject().number("tributavel_valor"), 10.0);
}

// The copy's number, its signed note and the copy itself are stored in one transaction before the
// note is sent: the authority gets a note the terminal already holds as "pendente". A sending that
// brings no answer leaves it stored and unqueued, and the next emission resolves it first: the
// authority never got it (217), so the same signed note goes again, and it is queued authorised,
// once, before the new copy.
TEST_F(EmissaoFiscalTest, ANotaEGuardadaAntesDoEnvioEResolvidaNaEmissaoSeguinte) {
    const fs::path banco = home_ / "tabela" / "quv.db";
    std::vector<std::string> noBancoAoEnviar;
    autoridade_->setBeforeAnswer([&](const pdv::test::authority::NoteRequest& nota) {
        // What the terminal's database holds, read by another connection, when the note arrives.
        sqlite3* db = nullptr;
        std::string achado = "nada";
        if (sqlite3_open_v2(banco.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, "select json from nota_fiscal_pendente where chave_nfe = ?", -1, &st,
                                   nullptr) == SQLITE_OK) {
                sqlite3_bind_text(st, 1, nota.key.c_str(), -1, SQLITE_TRANSIENT);
                if (sqlite3_step(st) == SQLITE_ROW) {
                    json::Object doc =
                        json::parseObject(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
                    const bool mesma =
                        std::string(f::withoutXmlDeclaration(deBase64(doc.str("xml")))) == nota.nfe;
                    achado = doc.str("status") + (mesma ? " com a nota enviada" : " com outra nota");
                }
            }
            sqlite3_finalize(st);
        }
        sqlite3_close_v2(db);
        noBancoAoEnviar.push_back(achado);
    });
    autoridade_->answerNext(Answer::drop());
    converter();

    const std::vector<json::Object> guardadas = pendentes();
    ASSERT_EQ(guardadas.size(), 1u);
    json::Object nota = guardadas[0];
    const std::string chave = nota.str("chave_nfe");
    EXPECT_EQ(nota.str("status"), "pendente");
    EXPECT_EQ(nota.integer("documento"), 1);
    EXPECT_EQ(schemaErrors(deBase64(nota.str("xml"))), "");
    EXPECT_FALSE(nota.obj("sefaz").boolean("susesso"));
    EXPECT_FALSE(nota.obj("certificado").contains("senha"));
    EXPECT_EQ(noBancoAoEnviar, Textos{"pendente com a nota enviada"});
    EXPECT_TRUE(fila().empty());

    converter();
    EXPECT_TRUE(pendentes().empty()) << logContabil();
    const std::vector<json::Object> docs = fila();
    ASSERT_EQ(docs.size(), 2u);
    json::Object antiga = docs[0];
    EXPECT_EQ(antiga.integer("documento"), 1);
    EXPECT_EQ(antiga.str("status"), "autorizada");
    EXPECT_EQ(antiga.str("chave_nfe"), chave);
    const std::string proc = deBase64(antiga.str("xml"));
    EXPECT_EQ(tagText(proc, "chNFe"), chave);
    EXPECT_EQ(tagText(proc, "nProt"), autoridade_->keptProtocols().at(chave));
    EXPECT_TRUE(antiga.obj("sefaz").boolean("susesso"));
    EXPECT_EQ(json::Object(docs[1]).integer("documento"), 2);
    EXPECT_EQ(json::Object(docs[1]).str("status"), "autorizada");
    EXPECT_EQ(autoridade_->sentKeys().at(chave), 2);
    std::vector<std::string> servicos;
    for (const auto& r : autoridade_->received())
        servicos.push_back(r.service);
    EXPECT_EQ(servicos,
              (Textos{"NFeAutorizacao4", "NFeConsultaProtocolo4", "NFeAutorizacao4", "NFeAutorizacao4"}));
    EXPECT_EQ(noBancoAoEnviar.back(), "pendente com a nota enviada");
}

// A copy left pending is resolved by what the authority holds: a note it authorised or denied is
// recorded with its protocol and queued without being sent again; one it never got goes again and
// its answer is recorded; an answer that proves nothing, or an authority that cannot take the note
// now, leaves it stored for the next try.
TEST_F(EmissaoFiscalTest, ACopiaPendenteEResolvidaPeloQueAAutoridadeTem) {
    using Forgery = pdv::test::FakeAuthority::Forgery;
    struct Caso {
        const char* nome;
        Answer envio;                // what became of the first sending
        std::vector<Answer> depois;  // the answers chosen for the resolution
        std::string status;          // queued with it; empty: still stored
        int envios;                  // how many times the note went to the authority
    };
    const std::vector<Caso> casos = {
        {"autorizada e a resposta perdida", Answer::lost(100), {}, "autorizada", 1},
        {"autorizada fora de prazo e a resposta perdida", Answer::lost(150), {}, "autorizada", 1},
        {"denegada e a resposta perdida", Answer::lost(110), {}, "denegada", 1},
        {"nunca recebida", Answer::drop(), {}, "autorizada", 2},
        {"nunca recebida e rejeitada no reenvio", Answer::drop(), {Answer::status(778)}, "salva", 2},
        // A duplicate or a late sending proves nothing: the authority is asked again, and what it
        // does not hold stays pending.
        {"nunca recebida e duplicada no reenvio", Answer::drop(), {Answer::status(539)}, "", 2},
        {"nunca recebida e atrasada no reenvio", Answer::drop(), {Answer::status(704)}, "", 2},
        {"nunca recebida e a SEFAZ paralisada", Answer::drop(), {Answer::batch(108)}, "", 2},
        {"consulta autorizada sem protocolo", Answer::drop(), {Answer::situationOf(100)}, "", 1},
        {"consulta com o protocolo sem numero",
         Answer::lost(100),
         {Answer::situationOf(100, Forgery::NoNumber)},
         "",
         1},
        {"consulta com o protocolo de outro digest",
         Answer::lost(100),
         {Answer::situationOf(100, Forgery::OtherDigest)},
         "",
         1},
        {"consulta recusada", Answer::lost(100), {Answer::situationOf(656, Forgery::None)}, "", 1},
        {"autorizada com um protocolo forjado", Answer::forged(100, Forgery::OtherKey), {}, "autorizada", 2},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        loja::sql("delete from sincronizacao");
        loja::sql("delete from nota_fiscal_pendente");
        autoridade_->answerNext(c.envio);
        converter();
        std::vector<json::Object> guardadas = pendentes();
        ASSERT_EQ(guardadas.size(), 1u);
        const std::string chave = guardadas[0].str("chave_nfe");
        ASSERT_EQ(guardadas[0].str("status"), "pendente");

        for (const Answer& a : c.depois)
            autoridade_->answerNext(a);
        EXPECT_EQ(printing::ResolverNotasPendentes(5, espera()), c.status.empty() ? 0 : 1);
        EXPECT_EQ(autoridade_->sentKeys().at(chave), c.envios);
        if (c.status.empty()) {
            guardadas = pendentes();
            ASSERT_EQ(guardadas.size(), 1u);
            EXPECT_EQ(guardadas[0].str("status"), "pendente");
            EXPECT_TRUE(fila().empty());
            continue;
        }
        EXPECT_TRUE(pendentes().empty());
        std::vector<json::Object> docs = fila();
        ASSERT_EQ(docs.size(), 1u);
        json::Object& doc = docs[0];
        EXPECT_EQ(doc.str("status"), c.status);
        EXPECT_EQ(doc.str("chave_nfe"), chave);
        const std::string xml = deBase64(doc.str("xml"));
        if (c.status == "salva") {
            EXPECT_EQ(f::withoutXmlDeclaration(xml).find("<NFe"), 0u);
        } else {
            EXPECT_EQ(f::withoutXmlDeclaration(xml).find("<nfeProc"), 0u);
            EXPECT_EQ(tagText(xml, "nProt"), autoridade_->keptProtocols().at(chave));
            EXPECT_EQ(f::readNote(xml).authorised(), c.status == "autorizada");
        }
        if (c.status == "autorizada") {
            EXPECT_TRUE(doc.obj("sefaz").boolean("susesso"));
            EXPECT_EQ(doc.obj("sefaz").integer("usuario_id"), 5);
            EXPECT_EQ(doc.obj("sefaz").str("resumo"), "Documento Autorizado");
        }
    }
}

// A copy someone is working on is left alone; after login the resolution runs on a thread of its
// own and queues what it resolves.
TEST_F(EmissaoFiscalTest, AResolucaoDepoisDoLoginRodaNumaThreadEPulaAsCopiasReservadas) {
    autoridade_->answerNext(Answer::lost(100));
    converter();
    const std::vector<printing::notas_pendentes::Nota> guardadas = printing::notas_pendentes::todas();
    ASSERT_EQ(guardadas.size(), 1u);
    const std::size_t recebidas = autoridade_->received().size();
    {
        printing::ReservaNotaPendente reserva;
        ASSERT_TRUE(reserva.reservar(guardadas[0].id));
        printing::ReservaNotaPendente outra;
        EXPECT_FALSE(outra.reservar(guardadas[0].id));
        EXPECT_EQ(printing::ResolverNotasPendentes(5), 0);
        EXPECT_EQ(autoridade_->received().size(), recebidas);
    }

    startup::TrabalhoEmFundo aposLogin;
    aposLogin.Iniciar([](const std::atomic<bool>* parar) { printing::ResolverNotasPendentes(5, {}, parar); });
    EXPECT_TRUE(pdv::test::waitUntil([] { return pendentes().empty(); }));
    aposLogin.Parar();
    const std::vector<json::Object> docs = fila();
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_EQ(json::Object(docs[0]).str("status"), "autorizada");
    EXPECT_EQ(autoridade_->sentKeys().at(json::Object(docs[0]).str("chave_nfe")), 1);
}

// A note that is never made (an NFC-e of a DAV or an NF-e that the filling stops because the
// schemas beside the program refuse it, here for want of them) takes no number and leaves nothing
// stored or queued, not even under the status the sale had.
TEST_F(EmissaoFiscalTest, UmaNotaNuncaFeitaNaoTomaNumeroNemDeixaCopia) {
    fs::remove_all(home_ / "schemas");
    struct Caso {
        int64_t modeloDocumento;
        int64_t serie;
        json::Object origem;
    };
    for (const Caso& c : {Caso{2, 2, venda()}, Caso{1, 1, vendaNfe()}}) {
        SCOPED_TRACE(c.modeloDocumento);
        dialogs_->clear();
        const std::string numero = loja::valor("select documento from serie_fiscal where id = ?", {c.serie});
        json::Object origem = c.origem;
        origem.set("status", "autorizada");
        json::Object copia = origem;
        EXPECT_THROW(pdv::sale::ConverterVendaFiscal(copia, 0, c.modeloDocumento, origem, espera()),
                     SilentAbort);
        EXPECT_TRUE(autoridade_->received().empty());
        EXPECT_TRUE(pendentes().empty());
        EXPECT_TRUE(fila().empty());
        EXPECT_EQ(loja::valor("select documento from serie_fiscal where id = ?", {c.serie}), numero);
        ASSERT_EQ(dialogs_->texts().size(), 1u);
        EXPECT_EQ(dialogs_->texts()[0].rfind("Documento fora do schema", 0), 0u) << dialogs_->texts()[0];
    }
}

// The terminal stopped while the authority was still processing its note: at the next start the
// situation query finds nothing (217), the note goes again, and by then the first sending is in the
// authority's base, so the resend is a duplicate (204). That proves nothing: the authority is asked
// again, and the copy is queued once, authorised with the protocol the authority gave.
TEST_F(EmissaoFiscalTest, UmReenvioDuplicadoEResolvidoPelaConsulta) {
    // The copy as the stop left it: its signed note stored, pending.
    json::Object v = venda();
    printing::EmitirDocumentoFiscal(v);
    v.set("status", "pendente");
    printing::notas_pendentes::gravar(v);
    const std::string chave = v.str("chave_nfe");
    const std::string xml = deBase64(v.str("xml"));

    // The first sending is held until the resend arrives; the resend is answered once the first is
    // in the authority's base.
    std::mutex m;
    std::condition_variable mudou;
    int chegadas = 0;
    autoridade_->setBeforeAnswer([&](const pdv::test::authority::NoteRequest&) {
        std::unique_lock lock(m);
        const int esta = ++chegadas;
        mudou.notify_all();
        if (esta == 1) {
            mudou.wait_for(lock, std::chrono::seconds(20), [&] { return chegadas >= 2; });
            return;
        }
        lock.unlock();
        pdv::test::waitUntil([&] { return autoridade_->keptProtocols().count(chave) > 0; });
    });
    const f::AuthorityConfig config = printing::ConfigurarDocumentoFiscal(v).autoridade;
    std::thread primeiro([&] {
        try {
            f::AuthorityClient(config).authorize(xml);
        } catch (...) {
        }
        pdv::platform::http::releaseThreadHandle();
    });
    {
        std::unique_lock lock(m);
        ASSERT_TRUE(mudou.wait_for(lock, std::chrono::seconds(20), [&] { return chegadas >= 1; }));
    }

    const int enfileiradas = printing::ResolverNotasPendentes(5, espera());
    primeiro.join();
    EXPECT_EQ(enfileiradas, 1);
    std::vector<std::string> servicos;
    for (const auto& r : autoridade_->received())
        servicos.push_back(r.service);
    EXPECT_EQ(servicos, (Textos{"NFeAutorizacao4", "NFeConsultaProtocolo4", "NFeAutorizacao4",
                                "NFeConsultaProtocolo4"}));
    EXPECT_TRUE(pendentes().empty());
    const std::vector<json::Object> docs = fila();
    ASSERT_EQ(docs.size(), 1u);
    json::Object doc = docs[0];
    EXPECT_EQ(doc.str("status"), "autorizada");
    EXPECT_EQ(doc.str("chave_nfe"), chave);
    const std::string proc = deBase64(doc.str("xml"));
    EXPECT_EQ(tagText(proc, "nProt"), autoridade_->keptProtocols().at(chave));
    EXPECT_TRUE(f::readNote(proc).authorised());
    EXPECT_TRUE(doc.obj("sefaz").boolean("susesso"));
    EXPECT_NE(logContabil().find("(consultada depois do reenvio: 204)"), std::string::npos) << logContabil();
}

// Each stored copy is read on its own: one that cannot be read (no JSON object, no numbered sale
// with items, which would go up as an empty sale, or an item that is not an object with its
// product and a quantity, a number other than 0) is logged and kept, and the copy stored after them is
// resolved and queued, by the emission's resolution as by any other.
TEST_F(EmissaoFiscalTest, UmaCopiaIlegivelNaoParaAsOutras) {
    const std::vector<std::string> ilegiveis = {
        "não é json",
        "[]",
        "{}",
        R"({"status":"autorizada"})",
        R"({"documento":7,"status":"autorizada","itens":[]})",
        R"({"documento":7,"status":"autorizada","itens":[null]})",
        R"({"documento":7,"status":"autorizada","itens":[{}]})",
        R"({"documento":7,"status":"autorizada","itens":[{"produto_id":20,"quantidade":2},7]})",
        R"({"documento":7,"status":"autorizada","itens":[{"produto_id":20}]})",
        R"({"documento":7,"status":"autorizada","itens":[{"produto_id":null,"quantidade":2}]})",
        R"({"documento":7,"status":"autorizada","itens":[{"produto_id":20,"quantidade":0}]})",
        R"({"documento":7,"status":"autorizada","itens":[{"produto_id":20,"quantidade":"0"}]})",
        R"({"documento":7,"status":"autorizada","itens":[{"produto_id":20,"quantidade":"dois"}]})",
        R"({"documento":7,"status":"autorizada","itens":[{"produto_id":20,"quantidade":true}]})",
        R"({"documento":7,"status":"autorizada","itens":[{"produto_id":"","quantidade":2}]})",
        R"({"documento":7,"status":"autorizada","itens":[{"produto_id":" ","quantidade":2}]})"};
    for (const std::string& ilegivel : ilegiveis)
        loja::sql(
            "insert into nota_fiscal_pendente (chave_nfe, serie_id, documento, json) values ('', 1, 1, ?)",
            {ilegivel});
    autoridade_->answerNext(Answer::lost(100));
    converter();
    ASSERT_EQ(pendentes().size(), 1u);
    EXPECT_EQ(printing::ResolverNotasPendentes(5, espera()), 1);
    EXPECT_TRUE(pendentes().empty());
    ASSERT_EQ(fila().size(), 1u);
    EXPECT_EQ(fila()[0].str("status"), "autorizada");
    EXPECT_EQ(pdv::test::rows(startup::banco(), "select json from nota_fiscal_pendente order by id", {}),
              ilegiveis);
    for (std::size_t linha = 1; linha <= ilegiveis.size(); ++linha)
        EXPECT_NE(logContabil().find("Nota pendente " + std::to_string(linha) + " ilegível"),
                  std::string::npos)
            << logContabil();
    for (std::size_t linha = 6; linha <= ilegiveis.size(); ++linha)
        EXPECT_NE(
            logContabil().find("Nota pendente " + std::to_string(linha) +
                               " ilegível: não é uma cópia fiscal (item sem produto ou sem quantidade)"),
            std::string::npos)
            << logContabil();
}

// The resolution after login and the emission's run at once over the same pending copies, each from
// a list read before the other queued anything: each copy is asked about, sent and queued once.
TEST_F(EmissaoFiscalTest, DuasResolucoesAoMesmoTempoResolvemCadaCopiaUmaVez) {
    std::vector<std::string> chaves;
    for (const int documento : {31, 32}) {
        json::Object v = venda();
        v.set("documento", documento);
        printing::EmitirDocumentoFiscal(v);
        v.set("status", "pendente");
        printing::notas_pendentes::gravar(v);
        chaves.push_back(v.str("chave_nfe"));
    }
    const std::vector<printing::notas_pendentes::Nota> guardadas = printing::notas_pendentes::todas();
    ASSERT_EQ(guardadas.size(), 2u);

    // The first copy's query, by the resolution after login, waits until the emission's is over.
    std::mutex m;
    std::condition_variable mudou;
    bool consultou = false, terminou = false;
    autoridade_->setBeforeSituation([&](const pdv::test::authority::SituationRequest& q) {
        if (q.key != chaves[0]) return;
        std::unique_lock lock(m);
        if (consultou) return;
        consultou = true;
        mudou.notify_all();
        mudou.wait_for(lock, std::chrono::seconds(20), [&] { return terminou; });
    });
    startup::TrabalhoEmFundo aposLogin;
    aposLogin.Iniciar([](const std::atomic<bool>* parar) { printing::ResolverNotasPendentes(5, {}, parar); });
    {
        std::unique_lock lock(m);
        ASSERT_TRUE(mudou.wait_for(lock, std::chrono::seconds(20), [&] { return consultou; }));
    }
    // The emission's resolution: the first copy is held by the other, the second is its own.
    EXPECT_EQ(printing::ResolverNotasPendentes(5, espera()), 1);
    {
        std::lock_guard lock(m);
        terminou = true;
    }
    mudou.notify_all();
    EXPECT_TRUE(pdv::test::waitUntil([] { return pendentes().empty(); }));
    aposLogin.Parar();

    const std::vector<json::Object> docs = fila();
    ASSERT_EQ(docs.size(), 2u);
    EXPECT_EQ(json::Object(docs[0]).integer("documento") + json::Object(docs[1]).integer("documento"), 63);
    for (const std::string& chave : chaves) {
        SCOPED_TRACE(chave);
        int consultas = 0;
        for (const auto& r : autoridade_->received())
            consultas += r.service == "NFeConsultaProtocolo4" && r.body.find(chave) != std::string::npos;
        EXPECT_EQ(consultas, 1);
        EXPECT_EQ(autoridade_->sentKeys().at(chave), 1);
    }
    // A copy whose row is gone is never queued again.
    EXPECT_FALSE(printing::notas_pendentes::enfileirar(guardadas[1].id, guardadas[1].documento));
    EXPECT_EQ(fila().size(), 2u);
}

}  // namespace
