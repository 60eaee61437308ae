// The NFC-e of a sale: filled from sale documents shaped as the closing queues them, written,
// signed and given its QR code; each note passes the official schema, its signature verifies,
// its key and totals hold and the QR code's hash is recomputed here from the manual's rule.
#include "printing/fiscal/nfce.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/fiscal/key.h"
#include "platform/fiscal/leitura.h"
#include "platform/fiscal/schema.h"
#include "platform/fiscal/webservice.h"
#include "platform/fiscal/xml_signature.h"
#include "platform/json/json.h"
#include "printing/fiscal/nota_teste.h"
#include "printing/nfce_cupom.h"
#include "support/fiscal_cert.h"
#include "support/scripted_dialogs.h"
#include "support/temp_folder.h"
#include "support/temp_home.h"

namespace {

namespace f = pdv::platform::fiscal;
namespace json = pdv::platform::json;
namespace printing = pdv::printing;
using pdv::platform::dialogs::SilentAbort;

json::Object parse(const std::string& text) {
    return json::parseObject(text);
}

// A sale document of the sample shop (São Paulo): empresa, consumer, items and payments as the
// closing writes them. `regime` 1 (Simples Nacional, CSOSN 102) or 3 (normal regime, CST 00 with
// a campaign discount on the first item).
json::Object venda(const std::string& cnpj, int regime) {
    json::Object v = parse(R"({
      "id": 55, "hibrido_id": 120, "documento": 120, "modelo": 65, "n_serie": 1, "n_coi": "VENDA",
      "tipo_emissao": "normal", "data_emissao": "2026-12-14T13:00:00.000Z", "cpf": "",
      "finalidade_documento": "normal", "dados_adicionais": "Obrigado pela preferencia\nVolte sempre",
      "empresa": {"empresa": "LOJA EXEMPLO LTDA", "fantasia": "Loja Exemplo", "ie": "111222333444",
                  "contador_cnpj": "11.444.777/0001-61", "telefone": "(11) 3333-4444",
                  "cep": "01310-100", "endereco": "Avenida Paulista", "numero": "1000",
                  "bairro": "Bela Vista", "cidade": "Sao Paulo", "uf": "SP", "ibge_cidade": "3550308"},
      "cliente": {"id": 1, "consumidor_final": true},
      "itens": [
        {"cfop": "5102", "produto_id": 20, "descricao": "BISCOITO", "ncm": "19053100", "quantidade": 2,
         "medida_descricao": "UN", "tributavel_unidade": "UN", "show_desconto": true,
         "valor_unitario": 10.0, "valor_final": 9.0, "tdesconto": 2.0, "gtin": "7891000100103",
         "tributavel_gtin": "7891000100103", "vl_ibpt": 3.1, "origem_mercadoria": "0",
         "csosn": "102", "cst_icms": "00", "aliq_icms": 18, "bc_icms": 18, "vl_icms": 3.24,
         "cst_ipi": "", "cst_pis": "01", "bc_pis": 18, "aliq_pis": 1.65, "vl_pis": 0.297,
         "cst_cofins": "01", "bc_cofins": 18, "aliq_cofins": 7.6, "vl_cofins": 1.368},
        {"cfop": "5102", "produto_id": 21, "descricao": "SUCO DE UVA", "ncm": "20096100", "quantidade": 1,
         "medida_descricao": "UN", "tributavel_unidade": "UN", "show_desconto": false,
         "valor_unitario": 5.0, "valor_final": 5.0, "tdesconto": 0, "gtin": "7891000100104",
         "vl_ibpt": 1.2, "origem_mercadoria": "", "inf_fisco": "Lote conferido", "inflote": "L-77",
         "csosn": "102", "cst_icms": "00", "aliq_icms": 18, "bc_icms": 5, "vl_icms": 0.9,
         "cst_pis": "49", "cst_cofins": "49"}
      ],
      "pagamento": [
        {"tipo_liquidacao": "efetivo", "valor": 10.0},
        {"tipo_liquidacao": "credito", "valor": 5.0},
        {"tipo_liquidacao": "pix", "valor": 10.0},
        {"tipo_liquidacao": "troco", "valor": -2.0}
      ],
      "total_nota": 23.0, "total_ibpt": 4.3, "aliq_ibpt": 18.7,
      "bc_icms": 23, "total_icms": 4.14, "total_pis": 0.297, "total_cofins": 1.368
    })");
    v["empresa"].asObject().set("cnpj", cnpj);
    v["empresa"].asObject().set("regime_id", std::to_string(regime));
    if (regime != 3) {
        for (const char* k : {"bc_icms", "total_icms"})
            v.set(k, 0);
    }
    return v;
}

using pdv::test::all;
using pdv::test::between;
using pdv::test::cents;

std::string sha1Hex(const std::string& text) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(text.data(), text.size(), md, &n, EVP_sha1(), nullptr);
    std::string out;
    char buf[3];
    for (unsigned i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, "%02X", md[i]);
        out += buf;
    }
    return out;
}
// The manual's digVal: the DigestValue's Base64 characters, each as two hexadecimal digits.
std::string charactersHex(const std::string& text) {
    std::string hex;
    char buf[3];
    for (unsigned char c : text) {
        std::snprintf(buf, sizeof buf, "%02x", c);
        hex += buf;
    }
    return hex;
}

class NfceTest : public pdv::test::NotaFiscalTest {
  protected:
    static printing::ConfiguracaoNFCe config() {
        printing::ConfiguracaoNFCe c;
        c.tpAmb = 2;
        c.idCSC = "000001";
        c.csc = "0123456789ABCDEF0123456789ABCDEF";
        c.fuso = "-03:00";
        c.certificado = cert_;
        return c;
    }

    // Fills a note the filling must refuse: a stop whose box is the only one shown, whose text
    // holds every part of `partes`, and the document left exactly as it was.
    static void recusada(json::Object& v, const std::vector<std::string>& partes) {
        pdv::test::ScopedDialogs dialogs;
        const json::Object antes = v;
        EXPECT_THROW(printing::PreencherNFCe(v, config()), SilentAbort);
        ASSERT_EQ(dialogs->texts().size(), 1u);
        for (const std::string& parte : partes)
            EXPECT_NE(dialogs->texts()[0].find(parte), std::string::npos) << parte << "\n"
                                                                          << dialogs->texts()[0];
        EXPECT_EQ(v, antes);
    }

    // Everything a note must hold whatever its content.
    static void checkNote(const printing::NFCePreenchida& n) {
        const std::string& xml = n.xml;
        pdv::test::checkSignedNote(xml, n.chave);
        const std::string tot = between(xml, "ICMSTot");

        // The QR code, recomputed from the manual's rule.
        const std::string qr = between(xml, "qrCode");
        const std::size_t p = qr.find("?p=");
        ASSERT_NE(p, std::string::npos) << qr;
        const std::string param = qr.substr(p + 3);
        const std::string hash = param.substr(param.rfind('|') + 1);
        const std::string before = param.substr(0, param.rfind('|'));
        EXPECT_EQ(hash, sha1Hex(before + config().csc));
        std::string expected;
        if (between(xml, "tpEmis") == "9") {
            const std::string dhEmi = between(xml, "dhEmi");
            expected = n.chave + "|2|2|" + dhEmi.substr(8, 2) + "|" + between(tot, "vNF") + "|" +
                       charactersHex(between(xml, "DigestValue")) + "|1";
        } else {
            expected = n.chave + "|2|2|1";
        }
        EXPECT_EQ(before, expected);
        EXPECT_FALSE(between(xml, "urlChave").empty());
    }
};

TEST_F(NfceTest, SimplesNacionalWithCashCardAndPixAndChange) {
    json::Object v = venda(cnpj(), 1);
    const printing::NFCePreenchida n = printing::PreencherNFCe(v, config());
    checkNote(n);
    const std::string& xml = n.xml;
    EXPECT_EQ(between(xml, "tpEmis"), "1");
    EXPECT_EQ(between(xml, "dhEmi"), "2026-12-14T10:00:00-03:00");
    EXPECT_EQ(between(xml, "dhSaiEnt"), "");
    EXPECT_EQ(between(xml, "CRT"), "1");
    EXPECT_EQ(all(xml, "CSOSN"), (std::vector<std::string>{"102", "102"}));
    EXPECT_EQ(xml.find("<dest>"), std::string::npos);  // no CPF: no recipient
    EXPECT_EQ(between(between(xml, "autXML"), "CNPJ"), "11444777000161");
    EXPECT_EQ(all(xml, "tPag"), (std::vector<std::string>{"01", "03", "17"}));
    EXPECT_EQ(between(xml, "tpIntegra"), "2");
    EXPECT_EQ(between(xml, "vTroco"), "2.00");
    EXPECT_EQ(between(xml, "vDesc"), "2.00");
    EXPECT_EQ(all(xml, "cEAN"), (std::vector<std::string>{"7891000100103", "SEM GTIN"}));
    EXPECT_EQ(between(xml, "infAdProd"), "Lote conferido ( Lote: L-77)");
    EXPECT_NE(xml.find("<obsCont xCampo=\"Fonte IBPT:\"><xTexto>Valor Aprox.tributos 4.3 (18,70 %)</xTexto>"),
              std::string::npos);
    EXPECT_EQ(between(xml, "infCpl"), "Obrigado pela preferencia Volte sempre");
    EXPECT_EQ(between(between(xml, "infRespTec"), "CNPJ"), "11222333000181");  // conf.ini's default
    EXPECT_NE(xml.find("<xProd>NOTA FISCAL EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL</xProd>"),
              std::string::npos);
    EXPECT_NE(xml.find("<xProd>SUCO DE UVA</xProd>"), std::string::npos);
}

// The sale document gets what the filling writes: the working totals and the items' taxable
// value, quantity and origin, as the note carries them.
TEST_F(NfceTest, TheSaleDocumentGetsWhatTheFillingWrites) {
    json::Object v = venda(cnpj(), 1);
    v["itens"].asArray()[0].asObject().set("tributavel_valor", 99);
    printing::PreencherNFCe(v, config());
    EXPECT_EQ(v.number("vprodutos"), 25.0);
    EXPECT_EQ(v.number("vdesconto"), 2.0);
    json::Object& primeiro = v.arr("itens")[0].asObject();
    json::Object& segundo = v.arr("itens")[1].asObject();
    EXPECT_EQ(primeiro.number("tributavel_valor"), 10.0);
    EXPECT_EQ(primeiro.number("tributavel_quantidade"), 2.0);
    EXPECT_EQ(segundo.number("tributavel_valor"), 5.0);
    EXPECT_EQ(segundo.str("origem_mercadoria"), "0");
}

// A note the schema refuses is not made: the operator is told why and the document is untouched.
TEST_F(NfceTest, ANoteTheSchemaRefusesIsNotMade) {
    json::Object v = venda(cnpj(), 1);
    v["itens"].asArray()[1].asObject().set("ncm", "2009");
    recusada(v, {"NCM"});
}

// The note's totals add up by the layout's rule or the note is not made; the item's value is the
// sale's, rounded once by the sale's rule (a weighed 0,108 kg at 1,99 is 0,22 in the sale).
TEST_F(NfceTest, TotalsAddUpFromTheItemsOrTheNoteStops) {
    json::Object v = venda(cnpj(), 1);
    json::Object& pesado = v["itens"].asArray()[1].asObject();
    pesado.set("quantidade", 0.108);
    pesado.set("valor_unitario", 1.99);
    pesado.set("valor_final", 1.99);
    pesado.set("vl_produtos", 0.22);
    pesado.set("medida_descricao", "KG");
    pesado.set("tributavel_unidade", "KG");
    v.set("total_nota", 18.22);
    const printing::NFCePreenchida n = printing::PreencherNFCe(v, config());
    checkNote(n);
    EXPECT_EQ(all(n.xml, "vProd"), (std::vector<std::string>{"20.00", "0.22", "20.22"}));
    EXPECT_EQ(between(n.xml, "vNF"), "18.22");

    v = venda(cnpj(), 1);
    v.set("total_nota", 23.01);
    recusada(v, {"vNF", "23,01", "23,00"});
}

// The note's approximate taxes are its items' own, whatever the sale's total says, and its "Fonte
// IBPT" text shows that one figure; a note that declares none (a buyer who is not a final
// consumer, items without taxes) carries no text.
TEST_F(NfceTest, TheTaxTotalIsTheSumOfTheItems) {
    const std::string lei = "(Lei nº 12.741/12, de 8 de dezembro de 2012)";
    json::Object v = venda(cnpj(), 1);
    v.set("total_ibpt", 9.99);
    const printing::NFCePreenchida n = printing::PreencherNFCe(v, config());
    checkNote(n);
    EXPECT_EQ(all(n.xml, "vTotTrib"), (std::vector<std::string>{"3.10", "1.20", "4.30"}));
    EXPECT_EQ(all(n.xml, "xTexto"), (std::vector<std::string>{"Valor Aprox.tributos 4.3 (18,70 %)", lei}));

    v = venda(cnpj(), 1);
    v["cliente"].asObject().set("consumidor_final", false);
    std::string xml = printing::PreencherNFCe(v, config()).xml;
    EXPECT_EQ(all(xml, "vTotTrib"), std::vector<std::string>{"0.00"});
    EXPECT_EQ(all(xml, "xTexto"), std::vector<std::string>{});

    v = venda(cnpj(), 1);
    for (json::Value& item : v.arr("itens"))
        item.asObject().set("vl_ibpt", 0);
    xml = printing::PreencherNFCe(v, config()).xml;
    EXPECT_EQ(all(xml, "vTotTrib"), (std::vector<std::string>{"0.00", "0.00", "0.00"}));
    EXPECT_EQ(all(xml, "xTexto"), std::vector<std::string>{});
}

// Whatever places an item's approximate taxes carry, the note is made: each item declares them
// with two places, the total is their sum and the text shows that total.
TEST_F(NfceTest, ApproximateTaxesOfMorePlacesStillMakeTheNote) {
    for (const pdv::test::TributosAproximados& caso : pdv::test::tributosAproximados()) {
        SCOPED_TRACE(caso.texto);
        json::Object v = venda(cnpj(), 1);
        json::Array& itens = v["itens"].asArray();
        // A third item: a second SUCO DE UVA of 5,00, paid in cash.
        if (caso.itens.size() == 3) {
            itens.add(json::Value(itens[1]));
            v.set("total_nota", 28.0);
            v["pagamento"].asArray()[0].asObject().set("valor", 15.0);
        }
        for (std::size_t i = 0; i < itens.size(); ++i)
            itens[i].asObject().set("vl_ibpt", caso.itens[i]);
        const printing::NFCePreenchida n = printing::PreencherNFCe(v, config());
        checkNote(n);
        EXPECT_EQ(all(n.xml, "vTotTrib"), caso.declarados);
        EXPECT_EQ(all(n.xml, "xTexto").at(0), "Valor Aprox.tributos " + caso.texto + " (18,70 %)");
    }
}

// A fiscal value that does not read as a number stops the note naming the field and the item.
TEST_F(NfceTest, AnUnreadableFiscalValueStopsNamingFieldAndItem) {
    json::Object v = venda(cnpj(), 3);
    v["itens"].asArray()[1].asObject().set("aliq_icms", "18%");
    recusada(v, {"aliq_icms", "item 2", "SUCO DE UVA", "18%"});
    // Missing and blank values read as 0.
    v = venda(cnpj(), 1);
    v["itens"].asArray()[1].asObject().set("vl_ibpt", " ");
    v["itens"].asArray()[1].asObject().remove("bc_icms");
    checkNote(printing::PreencherNFCe(v, config()));
}

// The filled, signed and authorised note reads back into its receipt.
TEST_F(NfceTest, TheAuthorisedNotePrintsFromItsXml) {
    json::Object v = venda(cnpj(), 1);
    const printing::NFCePreenchida n = printing::PreencherNFCe(v, config());
    f::Protocol p;
    p.cStat = 100;
    p.tpAmb = 2;
    p.chNFe = n.chave;
    p.nProt = "135260000012345";
    p.digVal = f::signatureDigestValue(n.xml);
    p.xml =
        "<protNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><infProt><tpAmb>2</tpAmb>"
        "<chNFe>" +
        n.chave + "</chNFe><dhRecbto>2026-12-14T10:00:03-03:00</dhRecbto><nProt>" + p.nProt +
        "</nProt><digVal>" + p.digVal +
        "</digVal><cStat>100</cStat><xMotivo>Autorizado o uso da NF-e</xMotivo></infProt></protNFe>";
    const f::ReadNote nota = f::readNote(f::buildNfeProc(n.xml, p));
    ASSERT_TRUE(nota.authorised());
    EXPECT_EQ(nota.chave, n.chave);
    EXPECT_FALSE(nota.digestValue.empty());
    const std::string t = printing::MontarDanfeNfce(nota, {});
    for (const std::string& parte :
         std::vector<std::string>{"<n>LOJA EXEMPLO LTDA</n>", "SUCO DE UVA", "Pagamento Instantâneo (PIX)",
                                  "Troco R$", "<c><n>Protocolo de Autorização:</n> 135260000012345",
                                  "<qrcode>" + between(n.xml, "qrCode") + "</qrcode>",
                                  "EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO - SEM VALOR FISCAL",
                                  "<c>Fonte IBPT:: Valor Aprox.tributos 4.3"})
        EXPECT_NE(t.find(parte), std::string::npos) << parte << "\n" << t;
}

TEST_F(NfceTest, NormalRegimeWithCampaignDiscountAndConsumerCpf) {
    json::Object v = venda(cnpj(), 3);
    v.set("cpf", " 529.982.247-25 ");
    home_.write("conf.ini", "[fiscal]\nresptec_contato=Equipe Fiscal\nresptec_fone=(11) 2222-0000\n");
    const printing::NFCePreenchida n = printing::PreencherNFCe(v, config());
    checkNote(n);
    const std::string& xml = n.xml;
    EXPECT_EQ(between(xml, "CRT"), "3");
    EXPECT_EQ(all(xml, "CST").front(), "00");
    EXPECT_NE(
        xml.find("<ICMS00><orig>0</orig><CST>00</CST><modBC>2</modBC><vBC>18.00</vBC><pICMS>18.0000</pICMS>"
                 "<vICMS>3.24</vICMS></ICMS00>"),
        std::string::npos)
        << xml;
    EXPECT_EQ(between(between(xml, "dest"), "CPF"), "52998224725");
    EXPECT_EQ(between(between(xml, "dest"), "indIEDest"), "9");
    EXPECT_EQ(xml.find("ICMSUFDest"), std::string::npos);
    EXPECT_EQ(between(between(xml, "infRespTec"), "xContato"), "Equipe Fiscal");
    EXPECT_EQ(between(between(xml, "infRespTec"), "fone"), "1122220000");
}

TEST_F(NfceTest, OfflineContingencyCarriesItsStartAndTheDigestInTheQrCode) {
    json::Object v = venda(cnpj(), 1);
    v.set("tipo_emissao", "contingencia");
    v.set("inicio_contingencia", "2026-12-14T12:40:00Z");
    printing::ConfiguracaoNFCe c = config();
    c.fuso = "-04:00";
    const printing::NFCePreenchida n = printing::PreencherNFCe(v, c);
    checkNote(n);
    EXPECT_EQ(between(n.xml, "tpEmis"), "9");
    EXPECT_EQ(n.chave[34], '9');
    EXPECT_EQ(between(n.xml, "dhEmi"), "2026-12-14T09:00:00-04:00");
    EXPECT_EQ(between(n.xml, "dhCont"), "2026-12-14T08:40:00-04:00");
    EXPECT_EQ(between(n.xml, "xJust"), "Sem conexão com a internet");

    // Without a start in the document, contingency began no later than the sale.
    for (const char* tipo : {"", "offline"}) {
        v.set("tipo_emissao", tipo);
        v.remove("inicio_contingencia");
        const printing::NFCePreenchida sem = printing::PreencherNFCe(v, c);
        EXPECT_EQ(between(sem.xml, "tpEmis"), "9");
        EXPECT_EQ(between(sem.xml, "dhCont"), "2026-12-14T09:00:00-04:00");
    }
    v.set("tipo_emissao", " Normal ");
    EXPECT_EQ(between(printing::PreencherNFCe(v, c).xml, "tpEmis"), "1");
}

// The payments of the sale, each case on its own note.
TEST(NfcePagamentos, EachRecordBecomesItsLine) {
    struct Caso {
        const char* nome;
        const char* pagamento;
        double total;
        const char* finalidade;
        std::vector<std::string> linhas;  // tPag vPag [xPag]
        std::string vTroco;
    };
    const std::vector<Caso> casos = {
        {"sem registros", "[]", 50, "normal", {"01 50.0000"}, ""},
        {"troco",
         R"([{"tipo_liquidacao":"efetivo","valor":100},{"tipo_liquidacao":"troco","valor":-30}])",
         70,
         "normal",
         {"01 100.0000"},
         "30.0000"},
        {"arredondamento",
         R"([{"tipo_liquidacao":"credito","valor":40},{"tipo_liquidacao":"efetivo","valor":29.99}])",
         70,
         "normal",
         {"03 40.0000", "01 29.9900", "99 0.0100 arredondamento"},
         ""},
        {"valor zero",
         R"([{"tipo_liquidacao":"pix","valor":0},{"tipo_liquidacao":"debito","valor":8}])",
         8,
         "normal",
         {"04 8.0000"},
         "0.0000"},
        {"vales e cheque",
         R"([{"tipo_liquidacao":"vale","valor":3},{"tipo_liquidacao":"vale_presente","valor":4},)"
         R"({"tipo_liquidacao":"cheque","valor":5},{"tipo_liquidacao":"outro","valor":1}])",
         13,
         "normal",
         {"05 3.0000 Vale Crédito(troca)", "12 4.0000", "02 5.0000", "01 1.0000"},
         "0.0000"},
        {"devolucao", R"([{"tipo_liquidacao":"efetivo","valor":10}])", 10, "devolucao", {"90 0.0000"}, ""},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        json::Object v;
        v.set("pagamento", json::parse(caso.pagamento));
        v.set("total_nota", caso.total);
        v.set("finalidade_documento", caso.finalidade);
        f::Note nota;
        printing::PreencherPagamentosNFCe(nota, v);
        std::vector<std::string> linhas;
        for (const f::DetPag& p : nota.infNFe.pag.detPag) {
            linhas.push_back(p.tPag + " " + p.vPag.text(4) + (p.xPag.empty() ? "" : " " + p.xPag));
            EXPECT_EQ(p.card.has_value(), p.tPag == "03" || p.tPag == "04");
        }
        EXPECT_EQ(linhas, caso.linhas);
        EXPECT_EQ(nota.infNFe.pag.vTroco ? nota.infNFe.pag.vTroco->text(4) : "", caso.vTroco);
    }
}

TEST(NfceIdentificacao, AccountantAndRecipientDocuments) {
    struct Caso {
        const char* contador;
        const char* cpf;
        std::string autXml;
        std::string dest;  // "CPF n", "CNPJ n" or empty (no recipient)
    };
    for (const Caso& caso : std::vector<Caso>{{"11.444.777/0001-61", "", "11444777000161", ""},
                                              {"1144477700016", "52998224725", "", "CPF 52998224725"},
                                              {"", "11.444.777/0001-61", "", "CNPJ 11444777000161"}}) {
        json::Object v = parse(R"({"documento": 7, "modelo": 65, "data_emissao": "2026-01-02T03:04:05Z"})");
        v["empresa"].asObject().set("contador_cnpj", caso.contador);
        v.set("cpf", caso.cpf);
        f::Note nota;
        printing::PreencherIdentificacaoNFCe(nota, v, "-03:00");
        printing::PreencherDestinatarioNFCe(nota, v);
        EXPECT_EQ(nota.infNFe.autXML.empty() ? "" : nota.infNFe.autXML.front().CNPJ, caso.autXml);
        const auto& d = nota.infNFe.dest;
        EXPECT_EQ(!d ? "" : !d->CPF.empty() ? "CPF " + d->CPF : "CNPJ " + d->CNPJ, caso.dest);
        if (d) {
            EXPECT_EQ(d->indIEDest, 9);
        }
        EXPECT_NE(nota.infNFe.ide.cNF, 7);
        EXPECT_EQ(nota.infNFe.ide.dhEmi, "2026-01-02T00:04:05-03:00");
    }
}

// The item section's NFC-e rules on single items.
TEST(NfceItens, ValuesDiscountsExpensesAndCashback) {
    json::Object v = parse(R"({
      "empresa": {"regime_id": "1"}, "cliente": {"consumidor_final": false},
      "total_outras_despesas": 1.00, "total_frete": 0,
      "itens": [
        {"quantidade": 2, "show_desconto": true, "valor_unitario": 1.5, "valor_final": 1.35, "tdesconto": 0.3,
         "gtin": "7891000100104", "medida_descricao": "", "tributavel_unidade": ""},
        {"quantidade": 2, "show_desconto": false, "valor_unitario": 1.5, "valor_final": 1.35, "tdesconto": 0.3,
         "vl_outras_despesas": 0.495, "vl_cashback": 2.5, "inflote": "L1", "inf_fisco": "x",
         "medida_descricao": "CX", "tributavel_unidade": "UN", "tributavel_quantidade": 12,
         "tributavel_valor": 0.225}
      ]})");
    f::Note nota;
    printing::PreencherItens(nota, v, printing::ModeloNota::NFCe);
    ASSERT_EQ(nota.infNFe.det.size(), 2u);
    const f::Prod& a = nota.infNFe.det[0].prod;
    const f::Prod& b = nota.infNFe.det[1].prod;
    EXPECT_EQ(a.vProd.text(2) + " " + a.vDesc->text(2) + " " + a.vUnCom.text(1, 10), "3.00 0.30 1.5");
    EXPECT_EQ(b.vProd.text(2) + " " + b.vDesc->text(2) + " " + b.vUnCom.text(1, 10), "2.70 0.00 1.35");
    EXPECT_EQ(a.cEAN, "SEM GTIN");  // wrong check digit
    EXPECT_EQ(a.uCom + " " + a.uTrib + " " + a.qTrib.text(0, 4), "UN UN 2");
    EXPECT_EQ(b.uTrib + " " + b.qTrib.text(0, 4) + " " + b.vUnTrib.text(1, 10), "UN 12 0.225");
    // 0.495 × 2 = 0.99 against 1.00 of the document: the cent goes to the first item with expenses.
    EXPECT_FALSE(a.vOutro && !a.vOutro->isZero());
    EXPECT_EQ(b.vOutro->text(2), "1.00");
    EXPECT_EQ(nota.infNFe.det[1].infAdProd, "CASHBACK: 2,50");
    EXPECT_FALSE(nota.infNFe.det[1].imposto.vTotTrib.has_value());
    EXPECT_EQ(v["vprodutos"].asNumber(), 5.7);
    EXPECT_DOUBLE_EQ(v["vdesconto"].asNumber(), 0.3);
    EXPECT_EQ(v.arr("itens")[0].asObject()["origem_mercadoria"].asString(), "0");
}

// The NF-e variant of the same section, where it differs.
TEST(NfeItens, FreightSpreadRegimeAndDestinationShare) {
    json::Object v = parse(R"({
      "emitente": {"regime_id": "5"}, "cliente": {"consumidor_final": true}, "total_frete": 10.00,
      "total_outras_despesas": 1.50,
      "itens": [
        {"quantidade": 3, "show_desconto": false, "vl_produtos": 10.0, "vl_frete": 1.11, "cst_icms": "00",
         "aliq_icms": 12, "vl_bcufdest": 10, "vl_outras_despesas": 0.5},
        {"quantidade": 1, "show_desconto": false, "vl_produtos": 4.0, "vl_frete": 3.33, "cst_icms": "60",
         "aliq_icms": 12},
        {"quantidade": 1, "show_desconto": false, "vl_produtos": 4.0, "vl_frete": 3.33, "cst_icms": "00",
         "aliq_icms": 0}
      ]})");
    f::Note nota;
    printing::PreencherItens(nota, v, printing::ModeloNota::NFe);
    ASSERT_EQ(nota.infNFe.det.size(), 3u);
    const f::Det& a = nota.infNFe.det[0];
    EXPECT_EQ(a.prod.vProd.text(2) + " " + a.prod.vUnCom.text(1, 10), "10.00 3.3333333333");
    std::vector<std::string> fretes;
    for (const f::Det& d : nota.infNFe.det)
        fretes.push_back(d.prod.vFrete->text(2));
    EXPECT_EQ(fretes, (std::vector<std::string>{"3.34", "3.33", "3.33"}));
    // Other expenses are a value per unit, like the freight: the line carries it times the quantity.
    EXPECT_EQ(a.prod.vOutro->text(2), "1.50");
    for (const f::Det& d : nota.infNFe.det)
        EXPECT_EQ(d.imposto.ICMS.CST + d.imposto.ICMS.CSOSN, "");  // regime 5: neither
    EXPECT_TRUE(a.imposto.ICMSUFDest.has_value());
    EXPECT_FALSE(nota.infNFe.det[1].imposto.ICMSUFDest.has_value());  // CST 60
    EXPECT_FALSE(nota.infNFe.det[2].imposto.ICMSUFDest.has_value());  // no ICMS rate
    EXPECT_EQ(a.imposto.ICMS.modBC, "0");
}

TEST(NfceTextos, DatesCarryTheCompanysOffset) {
    struct Caso {
        const char* iso;
        const char* fuso;
        const char* nota;
    };
    for (const Caso& c :
         std::vector<Caso>{{"2026-12-14T02:30:00Z", "-03:00", "2026-12-13T23:30:00-03:00"},
                           {"2026-12-14T10:00:00-02:00", "-04:00", "2026-12-14T08:00:00-04:00"},
                           {"2026-12-14T10:00:00", "-03:00", "2026-12-14T10:00:00-03:00"},
                           {"2026-12-14 10:00:00", "+01:00", "2026-12-14T10:00:00+01:00"}})
        EXPECT_EQ(printing::DataHoraNota(c.iso, c.fuso), c.nota) << c.iso;
}

TEST(NfceTextos, DecimalTextAndRounding) {
    EXPECT_EQ(printing::TextoDecimal(1234567.875), "1.234.567,88");
    EXPECT_EQ(printing::TextoDecimal(-0.5), "-0,50");
    // The note's one rounding is the sale's rounding of totals: one extra place first (half away
    // from zero), then halves to even, as the sale stores an item's value.
    EXPECT_EQ(printing::ArredondarTotal2(0.125).text(2), "0.12");
    EXPECT_EQ(printing::ArredondarTotal2(0.375).text(2), "0.38");
    EXPECT_EQ(printing::ArredondarTotal2(0.1251).text(2), "0.12");
    EXPECT_EQ(printing::ArredondarTotal2(2.675).text(2), "2.68");
    EXPECT_EQ(printing::ArredondarTotal2(0.108 * 1.99).text(2), "0.22");
}

}  // namespace
