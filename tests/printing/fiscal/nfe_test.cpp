// The NF-e of a sale: filled from sale documents shaped as the fiscal conversion makes them,
// written and signed; each note passes the official schema, its signature verifies, its key,
// cNF, totals, payments and billing add up.
#include "printing/fiscal/nfe.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dialogs/dialogs.h"
#include "platform/fiscal/xml.h"
#include "platform/json/json.h"
#include "printing/fiscal/nota_teste.h"
#include "startup/database/quv_conexao.h"
#include "startup/database/tabelas_terminal.h"
#include "support/fiscal_cert.h"
#include "support/scripted_dialogs.h"
#include "support/temp_folder.h"
#include "support/temp_home.h"

namespace {

namespace f = pdv::platform::fiscal;
namespace json = pdv::platform::json;
namespace printing = pdv::printing;
using pdv::platform::dialogs::SilentAbort;
using pdv::test::all;
using pdv::test::between;

// A sale of the sample shop (São Paulo, normal regime) to a company in the same town: two items
// with freight, 45.00 paid in cash and the rest in two instalments, a carrier chosen by the buyer.
json::Object vendaEmpresa(const std::string& cnpj) {
    // The literal is one consistent sale. The items' 100.00 + 50.00 plus 15.00 of freight make
    // total_nota 165.00, settled as 45.00 in cash and two instalments of 60.00. The item ICMS of
    // 19.80 + 9.90 gives total_icms 29.70. The dates are in UTC, and the tests expect them at
    // -03:00 in the note.
    json::Object v = json::parseObject(R"({
      "id": 321, "documento": 321, "modelo": 55, "n_serie": 1, "n_coi": "VENDA DE MERCADORIA",
      "tipo_emissao": "normal", "tipo_pessoa": "j", "finalidade_documento": "normal",
      "destino_operacao": "interno", "presenca_id": 1, "entrada_saida": "Saida",
      "data_emissao": "2026-12-14T13:00:00.000Z", "data_saida": "2026-12-14T15:30:00Z",
      "empresa": {"regime_id": "3"},
      "emitente": {"empresa": "LOJA EXEMPLO LTDA", "fantasia": "Loja Exemplo", "ie": "111222333444",
                   "regime_id": "3", "contador_cnpj": "11.444.777/0001-61", "telefone": "(11) 3333-4444",
                   "cep": "01310-100", "endereco": "Avenida Paulista", "numero": "1000",
                   "bairro": "Bela Vista", "cidade": "Sao Paulo", "uf": "SP", "ibge_cidade": "3550308"},
      "cliente": {"nome": "MERCADO DO BAIRRO LTDA", "cpf_cnpj": "11.444.777/0001-61", "tipo_pessoa": "j",
                  "contribuinte_tributacao_id": 3, "rg_ie": "110.042.490.114", "cep": "04567-000",
                  "endereco": "Rua das Flores", "numero": "200", "complemento": "Loja 2", "bairro": "Centro",
                  "ibge": "3550308", "cidade": "Sao Paulo", "uf": "SP", "fone": "(11) 3030-4040",
                  "pais": "Brasil", "consumidor_final": false},
      "itens": [
        {"cfop": "5102", "produto_id": 20, "descricao": "BISCOITO CX", "ncm": "19053100", "quantidade": 2,
         "medida_descricao": "CX", "tributavel_unidade": "CX", "show_desconto": false, "vl_produtos": 100.0,
         "vl_frete": 5.0, "origem_mercadoria": "0", "cst_icms": "00", "aliq_icms": 18, "bc_icms": 110,
         "vl_icms": 19.8, "cst_pis": "49", "cst_cofins": "49"},
        {"cfop": "5102", "produto_id": 21, "descricao": "SUCO DE UVA CX", "ncm": "20096100", "quantidade": 1,
         "medida_descricao": "CX", "tributavel_unidade": "CX", "show_desconto": false, "vl_produtos": 50.0,
         "vl_frete": 5.0, "cst_icms": "00", "aliq_icms": 18, "bc_icms": 55, "vl_icms": 9.9,
         "cst_pis": "49", "cst_cofins": "49"}
      ],
      "transportador": {"cpf_cnpj": "19.131.243/0001-97", "nome": "TRANSPORTES RAPIDOS LTDA",
                        "rg_ie": "123.456.789.110", "endereco": "Rua do Porto 10", "cidade": "Santos",
                        "uf": "SP", "placa_veiculo": "ABC1D23", "uf_veiculo": "SP", "pais": "Brasil"},
      "frete_por_conta": "D", "volume": 3, "especie": "CAIXA", "peso_liquido": 10.5, "peso_bruto": 11,
      "peso_bruto_manual": 12,
      "pagamento": [{"tipo_liquidacao": "efetivo", "valor": 45.0}],
      "desdobramento": [{"vencimento": "2027-01-13", "valor": 60.0}, {"vencimento": "2027-02-12", "valor": 60.0}],
      "total_frete": 15.0, "total_nota": 165.0, "bc_icms": 165, "total_icms": 29.7
    })");
    // The issuer's CNPJ comes from the argument, so every builder below makes notes under whatever
    // CNPJ the caller passes; every test here passes the fixture's cnpj().
    v["emitente"].asObject().set("cnpj", cnpj);
    return v;
}

// A Simples Nacional sale to a person by CPF, paid in cash with change, no freight.
json::Object vendaPessoa(const std::string& cnpj) {
    // Starts from the company sale and changes only what differs. The items keep 100.00 and 50.00,
    // so with the freight cleared the total becomes 150.00. The regime is set on both empresa (as
    // a number) and emitente (as text).
    json::Object v = vendaEmpresa(cnpj);
    v["empresa"].asObject().set("regime_id", 1);
    v["emitente"].asObject().set("regime_id", "1");
    v.set("tipo_pessoa", "f");
    // An empty data_saida leaves the note without a dhSaiEnt value, as the person test asserts.
    v.set("data_saida", "");
    json::Object& c = v["cliente"].asObject();
    c.set("nome", "MARIA DA SILVA");
    c.set("cpf_cnpj", "529.982.247-25");
    c.set("tipo_pessoa", "f");
    c.set("rg_ie", "12.345.678-9");
    c.set("fone", "3030");
    c.set("consumidor_final", true);
    json::Array& itens = v["itens"].asArray();
    // Each item gets CSOSN 102, no freight and 10.00 of approximate taxes, so the two items carry
    // 20.00 between them.
    for (std::size_t i = 0; i < itens.size(); ++i) {
        itens[i].asObject().set("csosn", "102");
        itens[i].asObject().set("vl_frete", 0);
        itens[i].asObject().set("vl_ibpt", 10.0);
    }
    // An empty carrier with no freight is the case that gives modFrete 9.
    v.set("transportador", json::Object());
    v.set("total_frete", 0);
    v.set("total_nota", 150.0);
    v.set("total_ibpt", 9.99);  // the note declares its items' sum, 20
    v.set("aliq_ibpt", 13.33);
    // 200.00 handed over and -50.00 of change net to 150.00, the note's total. The test expects a
    // single tPag 01 and a vTroco of 50.00.
    v.set("pagamento", json::parse(R"([{"tipo_liquidacao": "efetivo", "valor": 200.0},
                                      {"tipo_liquidacao": "troco", "valor": -50.0}])"));
    // No instalments, with payments that cover the total, is what leaves the note without a cobr
    // group.
    v.set("desdobramento", json::Array());
    return v;
}

// A normal-regime sale to a final consumer in Rio de Janeiro: the destination state's share.
json::Object vendaInterestadual(const std::string& cnpj) {
    // Builds on the person sale so the buyer stays a final consumer by CPF. It then restores
    // regime 3 and moves the buyer's address to RJ.
    json::Object v = vendaPessoa(cnpj);
    v["empresa"].asObject().set("regime_id", 3);
    v["emitente"].asObject().set("regime_id", "3");
    v.set("destino_operacao", "interestadual");
    json::Object& c = v["cliente"].asObject();
    c.set("uf", "RJ");
    c.set("ibge", "3304557");
    c.set("cidade", "Rio de Janeiro");
    c.set("cep", "20040-002");
    json::Array& itens = v["itens"].asArray();
    // Per-item bases drive every value below. Item 0 on 100: ICMS 12.00, FCP 2.00, destination
    // share 8.00. Item 1 on 50: 6.00, 1.00 and 4.00. This gives the totals 18, 3.00 and 12.00 that
    // the interstate test expects.
    const double bases[] = {100, 50};
    for (std::size_t i = 0; i < itens.size(); ++i) {
        json::Object& it = itens[i].asObject();
        it.set("cfop", "6108");
        it.set("aliq_icms", 12);
        it.set("bc_icms", bases[i]);
        it.set("vl_icms", bases[i] * 0.12);
        it.set("vl_bcufdest", bases[i]);
        it.set("aliq_fcpufdest", 2);
        it.set("aliq_icmsufdest", 20);
        it.set("aliq_icmsinter", 12);
        it.set("aliq_icmsinterpart", 100);
        it.set("vl_fcpufdest", bases[i] * 0.02);
        it.set("vl_icmsufdest", bases[i] * 0.08);
        it.set("vl_icmsufremet", 0);
    }
    // The document totals are the sums of the item values, 100 + 50 and 12 + 6, so they agree with
    // the items.
    v.set("bc_icms", 150);
    v.set("total_icms", 18);
    return v;
}

// Builds on NotaFiscalTest, whose cert_ and cnpj() supply the certificate and the issuer CNPJ.
// preencher fills and checks every note the same way.
class NfeTest : public pdv::test::NotaFiscalTest {
  protected:
    // Copies the shared certificate into a fresh ConfiguracaoNFe; every other setting keeps its
    // default.
    static printing::ConfiguracaoNFe config() {
        printing::ConfiguracaoNFe c;
        c.certificado = cert_;
        return c;
    }
    // Accepts a temporary sale. Inside, v is a named lvalue, so the call goes to the reference
    // overload below rather than back to this one.
    static printing::NFePreenchida preencher(json::Object&& v) { return preencher(v); }
    // Takes the sale by reference so tests can read back what PreencherNFe wrote into it. Every
    // note must pass checkSignedNote. The key's characters 20–21, the model field in the NF-e key
    // layout, must read 55.
    static printing::NFePreenchida preencher(json::Object& v) {
        printing::NFePreenchida n = printing::PreencherNFe(v, config());
        pdv::test::checkSignedNote(n.xml, n.chave);
        EXPECT_EQ(n.chave.substr(20, 2), "55");
        return n;
    }
};

// Emission at 13:00Z is expected as 10:00-03:00, and departure at 15:30Z as 12:30-03:00.
TEST_F(NfeTest, CompanyCustomerWithFreightCarrierAndInstalments) {
    json::Object v = vendaEmpresa(cnpj());
    const printing::NFePreenchida n = preencher(v);
    const std::string& xml = n.xml;
    EXPECT_EQ(between(xml, "mod"), "55");
    EXPECT_EQ(between(xml, "tpEmis"), "1");
    EXPECT_EQ(between(xml, "idDest"), "1");
    EXPECT_EQ(between(xml, "indFinal"), "0");
    EXPECT_EQ(between(xml, "tpNF"), "1");
    EXPECT_EQ(between(xml, "tpImp"), "1");
    EXPECT_EQ(between(xml, "dhEmi"), "2026-12-14T10:00:00-03:00");
    EXPECT_EQ(between(xml, "dhSaiEnt"), "2026-12-14T12:30:00-03:00");
    // autXML carries the digits of the issuer's contador_cnpj.
    EXPECT_EQ(between(between(xml, "autXML"), "CNPJ"), "11444777000161");

    const std::string dest = between(xml, "dest");
    EXPECT_EQ(between(dest, "CNPJ"), "11444777000161");
    // The recipient name asserted is the fixed homologation text, not the customer's name.
    EXPECT_EQ(between(dest, "xNome"), "NF-E EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL");
    EXPECT_EQ(between(dest, "indIEDest"), "1");
    EXPECT_EQ(between(dest, "IE"), "110042490114");
    EXPECT_EQ(between(dest, "CEP"), "04567000");
    EXPECT_EQ(between(dest, "cMun"), "3550308");
    // The country goes out as code 1058 with its name uppercased.
    EXPECT_EQ(between(dest, "cPais") + " " + between(dest, "xPais"), "1058 BRASIL");
    EXPECT_EQ(between(dest, "fone"), "1130304040");

    // The asserted freight values add up to the 15.00 total as 10.00 + 5.00, not as the 5.00 each
    // set on the items.
    EXPECT_EQ(all(xml, "vFrete"), (std::vector<std::string>{"10.00", "5.00", "15.00"}));
    EXPECT_EQ(xml.find("ICMSUFDest"), std::string::npos);

    const std::string transp = between(xml, "transp");
    // A carrier present with frete_por_conta D gives modFrete 1.
    EXPECT_EQ(between(transp, "modFrete"), "1");
    EXPECT_EQ(between(transp, "CNPJ"), "19131243000197");
    EXPECT_EQ(between(transp, "IE"), "123456789110");
    EXPECT_EQ(between(transp, "placa"), "ABC1D23");
    EXPECT_EQ(between(transp, "qVol") + " " + between(transp, "esp"), "3 CAIXA");
    // pesoB shows peso_bruto_manual 12 rather than peso_bruto 11; both weights have three places.
    EXPECT_EQ(between(transp, "pesoL") + " " + between(transp, "pesoB"), "10.500 12.000");
    EXPECT_EQ(transp.find("retTransp"), std::string::npos);

    // 45.00 paid now; 120.00 billed in the two instalments, which add up to the net value.
    const std::string fat = between(xml, "fat");
    EXPECT_EQ(between(fat, "nFat") + " " + between(fat, "vOrig") + " " + between(fat, "vDesc") + " " +
                  between(fat, "vLiq"),
              "321 165.00 45.00 120.00");
    // Instalment numbers are padded to three digits.
    EXPECT_EQ(all(xml, "nDup"), (std::vector<std::string>{"001", "002"}));
    EXPECT_EQ(all(xml, "dVenc"), (std::vector<std::string>{"2027-01-13", "2027-02-12"}));
    EXPECT_EQ(all(xml, "vDup"), (std::vector<std::string>{"60.00", "60.00"}));
    // The cash part is tPag 01 with indPag 0, and the billed 120.00 is 14 with indPag 1.
    EXPECT_EQ(all(xml, "tPag"), (std::vector<std::string>{"01", "14"}));
    EXPECT_EQ(all(xml, "indPag"), (std::vector<std::string>{"0", "1"}));
}

TEST_F(NfeTest, PersonPaidInCashWithChange) {
    const printing::NFePreenchida n = preencher(vendaPessoa(cnpj()));
    const std::string& xml = n.xml;
    const std::string dest = between(xml, "dest");
    // Only the digits of the punctuated CPF reach the note.
    EXPECT_EQ(between(dest, "CPF"), "52998224725");
    // A person gets indIEDest 9 and an empty IE, even though rg_ie is filled.
    EXPECT_EQ(between(dest, "indIEDest"), "9");
    EXPECT_EQ(between(dest, "IE"), "");
    EXPECT_EQ(between(dest, "fone"), "0000000000");  // shorter than 8 characters
    EXPECT_EQ(between(xml, "indFinal"), "1");
    EXPECT_EQ(between(xml, "dhSaiEnt"), "");
    // CRT follows the Simples Nacional regime, 1.
    EXPECT_EQ(between(xml, "CRT"), "1");
    EXPECT_EQ(all(xml, "CSOSN"), (std::vector<std::string>{"102", "102"}));
    // Simples Nacional: the document's ICMS is zeroed, so no base nor value reaches the note.
    EXPECT_EQ(between(between(xml, "ICMSTot"), "vICMS"), "0.00");
    EXPECT_EQ(between(xml, "modFrete"), "9");
    EXPECT_EQ(all(xml, "tPag"), std::vector<std::string>{"01"});
    EXPECT_EQ(between(xml, "vTroco"), "50.00");
    EXPECT_EQ(xml.find("<cobr>"), std::string::npos);  // nothing left to bill
    EXPECT_EQ(between(between(xml, "ICMSTot"), "vTotTrib"), "20.00");
    // The text shows the items' sum of 20, not total_ibpt 9.99, and the rate is written with a
    // decimal comma.
    EXPECT_EQ(all(xml, "xTexto"), (std::vector<std::string>{"Valor Aprox.tributos 20 (13,33 %)",
                                                            "(Lei nº 12.741/12, de 8 de dezembro de 2012)"}));
}

// Whatever places an item's approximate taxes carry, the note is made: each item declares them
// with two places, the total is their sum and the text shows that total.
TEST_F(NfeTest, ApproximateTaxesOfMorePlacesStillMakeTheNote) {
    // Each case gives the per-item values, the list of vTotTrib values expected (items then total)
    // and the amount the text must show.
    for (const pdv::test::TributosAproximados& caso : pdv::test::tributosAproximados()) {
        SCOPED_TRACE(caso.texto);
        json::Object v = vendaPessoa(cnpj());
        json::Array& itens = v["itens"].asArray();
        // A third item: a second SUCO DE UVA CX of 50,00, paid in cash.
        if (caso.itens.size() == 3) {
            // The copy of item 1 raises the total from 150 to 200. Cash of 250 with the unchanged
            // -50.00 of change still nets to 200.
            itens.add(json::Value(itens[1]));
            v.set("total_nota", 200.0);
            v["pagamento"].asArray()[0].asObject().set("valor", 250.0);
        }
        // caso.itens must have one entry per item of the sale, two or three; otherwise the index
        // runs past it.
        for (std::size_t i = 0; i < itens.size(); ++i)
            itens[i].asObject().set("vl_ibpt", caso.itens[i]);
        const std::string xml = preencher(v).xml;
        EXPECT_EQ(all(xml, "vTotTrib"), caso.declarados);
        EXPECT_EQ(all(xml, "xTexto").at(0), "Valor Aprox.tributos " + caso.texto + " (13,33 %)");
    }
}

// The sale document gets what the filling writes: the padded phone, the Simples Nacional ICMS
// zeroed, the working totals and the items' taxable value and quantity; a filling that stops
// leaves the document as it was.
TEST_F(NfeTest, TheSaleDocumentGetsWhatTheFillingWrites) {
    json::Object v = vendaPessoa(cnpj());
    // Calls PreencherNFe directly, without preencher's signature checks, only to inspect what it
    // wrote into v.
    printing::PreencherNFe(v, config());
    EXPECT_EQ(v.obj("cliente").str("fone"), "0000000000");
    EXPECT_EQ(v.number("bc_icms") + v.number("total_icms"), 0.0);
    // The working product total is 100 + 50.
    EXPECT_EQ(v.number("vprodutos"), 150.0);
    EXPECT_EQ(v.number("vdesconto"), 0.0);
    EXPECT_EQ(v.number("calcFrete"), 0.0);
    json::Object& item = v.arr("itens")[0].asObject();
    EXPECT_EQ(item.number("aliq_icms") + item.number("vl_icms") + item.number("bc_icms"), 0.0);
    // For the first item, 100.00 over quantity 2 gives a taxable unit value of 50.00.
    EXPECT_EQ(item.number("tributavel_valor"), 50.0);
    EXPECT_EQ(item.number("tributavel_quantidade"), 2.0);

    // The company sale keeps its 15.00 of freight in calcFrete.
    v = vendaEmpresa(cnpj());
    preencher(v);
    EXPECT_EQ(v.number("calcFrete"), 15.0);

    pdv::test::ScopedDialogs dialogs;
    v = vendaPessoa(cnpj());
    // The empty house number makes the recipient check throw SilentAbort. Comparing v with the
    // copy antes shows the document is untouched when the filling stops.
    v["cliente"].asObject().set("numero", "");
    const json::Object antes = v;
    EXPECT_THROW(printing::PreencherNFe(v, config()), SilentAbort);
    EXPECT_EQ(v, antes);
}

// indFinal reads consumidor_final as every section does: the text "true" is true.
TEST_F(NfeTest, FinalConsumerAsTextOrBoolean) {
    // The text "true" and the boolean true give indFinal 1; the text "false" and a null give 0.
    for (const auto& [valor, indFinal] :
         std::vector<std::pair<json::Value, std::string>>{{json::Value("true"), "1"},
                                                          {json::Value(true), "1"},
                                                          {json::Value("false"), "0"},
                                                          {json::Value(), "0"}}) {
        json::Object v = vendaPessoa(cnpj());
        v["cliente"].asObject().set("consumidor_final", valor);
        const printing::NFePreenchida n = preencher(v);
        EXPECT_EQ(between(n.xml, "indFinal"), indFinal);
        // Approximate taxes reach the total only for a final consumer: 20.00 when indFinal is 1,
        // 0.00 otherwise.
        EXPECT_EQ(between(between(n.xml, "ICMSTot"), "vTotTrib"), indFinal == "1" ? "20.00" : "0.00");
    }
}

TEST_F(NfeTest, InterstateSaleToFinalConsumerCarriesTheDestinationShare) {
    const printing::NFePreenchida n = preencher(vendaInterestadual(cnpj()));
    const std::string& xml = n.xml;
    // interestadual maps to idDest 2.
    EXPECT_EQ(between(xml, "idDest"), "2");
    EXPECT_EQ(between(between(xml, "enderDest"), "UF"), "RJ");
    const std::vector<std::string> grupos = all(xml, "ICMSUFDest");
    // ASSERT ends the test before grupos is indexed if there are not exactly two groups.
    ASSERT_EQ(grupos.size(), 2u);
    EXPECT_EQ(between(grupos[0], "vICMSUFDest"), "8.00");
    EXPECT_EQ(between(grupos[1], "vICMSUFDest"), "4.00");
    const std::string tot = between(xml, "ICMSTot");
    EXPECT_EQ(
        between(tot, "vFCPUFDest") + " " + between(tot, "vICMSUFDest") + " " + between(tot, "vICMSUFRemet"),
        "3.00 12.00 0.00");

    // The same sale inside the state carries no share (the group is an interstate one).
    json::Object interno = vendaInterestadual(cnpj());
    // An empty destino_operacao gives idDest 1, as the identification table shows, and then no
    // ICMSUFDest group appears.
    interno.set("destino_operacao", "");
    EXPECT_EQ(preencher(interno).xml.find("ICMSUFDest"), std::string::npos);
}

TEST_F(NfeTest, ContingencyReturnAndReferences) {
    json::Object v = vendaEmpresa(cnpj());
    // The value is still recognised with a leading space and in capitals. The asserted 6 also sits
    // at key index 34, the tpEmis position of the NF-e key layout.
    v.set("tipo_emissao", " TESVCAN");
    v.set("inicio_contingencia", "2026-12-14T12:40:00Z");
    printing::NFePreenchida n = preencher(v);
    EXPECT_EQ(between(n.xml, "tpEmis"), "6");
    EXPECT_EQ(n.chave[34], '6');
    // The contingency start of 12:40Z is expected as 09:40-03:00.
    EXPECT_EQ(between(n.xml, "dhCont"), "2026-12-14T09:40:00-03:00");
    // The filled model keeps the justification's leading space; only the written XML drops it.
    EXPECT_EQ(n.nota.infNFe.ide.xJust, " Queda servidor Sefaz do Estado");
    EXPECT_EQ(between(n.xml, "xJust"), "Queda servidor Sefaz do Estado");  // the layout's text trims

    // The lowercase form selects tpEmis 7.
    v.set("tipo_emissao", "tesvcrs");
    v.remove("inicio_contingencia");
    n = preencher(v);
    EXPECT_EQ(between(n.xml, "tpEmis"), "7");
    EXPECT_EQ(between(n.xml, "dhCont"), "2026-12-14T10:00:00-03:00");  // never after the emission

    // A return of two earlier notes: its ICMS stays under Simples Nacional, nothing is paid.
    v = vendaEmpresa(cnpj());
    // Only empresa's regime becomes 1 and emitente keeps "3"; the first item's ICMS still comes
    // out as 19.80.
    v["empresa"].asObject().set("regime_id", "1");
    v.set("finalidade_documento", "devolucao");
    v.set("entrada_saida", "entrada");
    // A blank line, surrounding spaces and CRLF separate two keys. Each non-blank line, trimmed,
    // becomes one refNFe.
    v.set("referencia_fiscal",
          "35261211444777000161550010000001231000001234\n\n"
          " 35261211444777000161550010000001241000001240 \r\n");
    n = preencher(v);
    EXPECT_EQ(between(n.xml, "finNFe"), "4");
    EXPECT_EQ(between(n.xml, "tpNF"), "0");
    EXPECT_EQ(all(n.xml, "refNFe"),
              (std::vector<std::string>{"35261211444777000161550010000001231000001234",
                                        "35261211444777000161550010000001241000001240"}));
    EXPECT_EQ(n.nota.infNFe.det[0].imposto.ICMS.vICMS->text(2), "19.80");
    // The return pays nothing: a single tPag 90 and no cobr group.
    EXPECT_EQ(all(n.xml, "tPag"), std::vector<std::string>{"90"});
    EXPECT_EQ(n.xml.find("<cobr>"), std::string::npos);
}

// An export to a customer abroad: the foreign id, the town and state abroad, the country's code
// from the table; an unknown country stops the filling.
TEST_F(NfeTest, ForeignCustomer) {
    pdv::test::ScopedDialogs dialogs;
    // The data module is created before the connection. The test then creates its own ibge_pais
    // with one country, and Tdm::destroy at the end tears it down.
    pdv::startup::DataModuleCreate();
    pdv::startup::TConexao c;
    c.ExecutaSQL(
        "create table ibge_pais (codigo_pais integer, pais text);"
        "insert into ibge_pais values (639, 'ARGENTINA');",
        "t");
    json::Object v = vendaEmpresa(cnpj());
    v.set("destino_operacao", "exterior");
    v.set("finalidade_documento", "exportacao");
    v.set("tipo_pessoa", "e");
    json::Object& cliente = v["cliente"].asObject();
    cliente.set("tipo_pessoa", "e");
    // Only the digits of the foreign document reach idEstrangeiro.
    cliente.set("cpf_cnpj", "30-71234567-9");
    cliente.set("pais", "Argentina");
    cliente.set("ibge", "");
    cliente.set("cep", "");
    cliente.set("uf", "");
    json::Array& itens = v["itens"].asArray();
    for (std::size_t i = 0; i < itens.size(); ++i)
        itens[i].asObject().set("cfop", "7102");
    const printing::NFePreenchida n = preencher(v);
    const std::string dest = between(n.xml, "dest");
    EXPECT_EQ(between(dest, "idEstrangeiro"), "30712345679");
    EXPECT_EQ(between(dest, "CNPJ") + between(dest, "CPF") + between(dest, "CEP") + between(dest, "IE"), "");
    // A customer abroad gets town code 9999999, town EXTERIOR and state EX, even with ibge, cep
    // and uf empty.
    EXPECT_EQ(between(dest, "cMun") + " " + between(dest, "xMun") + " " + between(dest, "UF"),
              "9999999 EXTERIOR EX");
    // "Argentina" finds the row stored as ARGENTINA, and code 639 is padded to four digits, 0639.
    EXPECT_EQ(between(dest, "cPais") + " " + between(dest, "xPais"), "0639 ARGENTINA");
    EXPECT_EQ(between(n.xml, "idDest"), "3");
    EXPECT_EQ(between(between(n.xml, "exporta"), "UFSaidaPais"), "RS");
    // A successful filling raises no dialog.
    EXPECT_TRUE(dialogs->texts().empty());

    // A country missing from ibge_pais stops the filling with a single dialog message.
    cliente.set("pais", "Atlantida");
    EXPECT_THROW(printing::PreencherNFe(v, config()), SilentAbort);
    EXPECT_EQ(dialogs->texts(), std::vector<std::string>{"Pais informado invalido"});
    pdv::startup::Tdm::destroy();
}

// The recipient checks stop the filling with their message before anything else is filled.
TEST_F(NfeTest, RecipientChecksStopWithTheirMessage) {
    // Each case names the cliente field to change, the value to give it, and the first dialog
    // message expected.
    struct Caso {
        const char* chave;
        const char* valor;
        const char* mensagem;
    };
    // Each case breaks one field of an otherwise valid sale. The bad CNPJ differs from the valid
    // one only in its last check digit, 61 becoming 62.
    const std::vector<Caso> casos = {
        {"nome", "", "Razao/Nome não informado"},
        {"cpf_cnpj", "", "Documento(cpf/cnpj) não informado"},
        {"cpf_cnpj", "11.444.777/0001-62", "CNPJ inválido"},
        {"ibge", "", "Cidade Invalida"},
        {"pais", "", "Pais Não informado"},
        {"cidade", "", "Cidade Não Informado"},
        {"cep", "00000-000", "Cep Invalida ou não informado"},
        {"numero", "", "Numero Predial Não Informado"},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.chave);
        pdv::test::ScopedDialogs dialogs;
        json::Object v = vendaEmpresa(cnpj());
        v["cliente"].asObject().set(caso.chave, caso.valor);
        EXPECT_THROW(printing::PreencherNFe(v, config()), SilentAbort);
        // ASSERT keeps front() from being read when no dialog was raised.
        ASSERT_FALSE(dialogs->texts().empty());
        EXPECT_EQ(dialogs->texts().front(), caso.mensagem);
    }
    pdv::test::ScopedDialogs dialogs;
    json::Object v = vendaEmpresa(cnpj());
    // Regime "0" on empresa stops the filling with a single message.
    v["empresa"].asObject().set("regime_id", "0");
    EXPECT_THROW(printing::PreencherNFe(v, config()), SilentAbort);
    EXPECT_EQ(dialogs->texts(),
              std::vector<std::string>{
                  "Regime empresa não definido, va em parametros> empresa  e defina o regime tributacao"});

    // A foreign customer needs no town code, postcode nor house number.
    json::Object estrangeiro = vendaEmpresa(cnpj());
    // A country other than Brasil exempts the customer from the town code, town, postcode and
    // house number checks.
    json::Object& c = estrangeiro["cliente"].asObject();
    c.set("pais", "Argentina");
    for (const char* k : {"ibge", "cidade", "cep", "numero"})
        c.set(k, "");
    EXPECT_NO_THROW(printing::ValidarDestinatarioNFe(estrangeiro));
}

// Sets only the fields the identification reads and fills it with a fixed offset of -03:00.
TEST(NfeSecoes, IdentificationCodes) {
    struct Caso {
        json::Value presenca;
        const char* entradaSaida;
        const char* finalidade;
        const char* destino;
        int indPres, tpNF, finNFe, idDest;
    };
    // Worked mappings from the table below. presenca 5 gives indPres 9, while 7, 0 and 4 give 1, 0
    // and 4. " saida" and "S" give tpNF 1; "entrada" and "" give 0. complementar, ajuste, normal
    // and importacao give finNFe 2, 3, 1 and 1. exterior, interestadual and anything else give
    // idDest 3, 2 and 1.
    const std::vector<Caso> casos = {
        {json::Value(5), " saida", "normal", "exterior", 9, 1, 1, 3},
        {json::Value(7), "entrada", "complementar", "interestadual", 1, 0, 2, 2},
        {json::Value(0), "S", "ajuste", "outro", 0, 1, 3, 1},
        {json::Value(4), "", "importacao", "", 4, 0, 1, 1},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.finalidade);
        json::Object v;
        v.set("presenca_id", caso.presenca);
        v.set("entrada_saida", caso.entradaSaida);
        v.set("finalidade_documento", caso.finalidade);
        v.set("destino_operacao", caso.destino);
        v.set("documento", 12);
        v.set("data_emissao", "2026-12-14T13:00:00Z");
        f::Note nota;
        printing::PreencherIdentificacaoNFe(nota, v, "-03:00");
        const f::Ide& ide = nota.infNFe.ide;
        EXPECT_EQ(ide.indPres, caso.indPres);
        EXPECT_EQ(ide.tpNF, caso.tpNF);
        EXPECT_EQ(ide.finNFe, caso.finNFe);
        EXPECT_EQ(ide.idDest, caso.idDest);
        // cNF must not equal the document number, 12.
        EXPECT_NE(ide.cNF, 12);
    }
}

TEST(NfeSecoes, RecipientByKindOfPerson) {
    struct Caso {
        const char* tipo;
        const char* documento;
        int contribuinte;
        const char* produtor;
        std::string esperado;  // "CNPJ|CPF indIEDest IE"
    };
    // For a company, contribuinte 2 gives indIEDest 2 and contribuinte 1 gives 9, and both carry
    // the digits of rg_ie. For a person with a bare CPF, the trimmed produtor_rural becomes the
    // IE.
    const std::vector<Caso> casos = {
        {"j", "11.444.777/0001-61", 2, "", "11444777000161| 2 1234567890001"},
        {"j", "11.444.777/0001-61", 1, "", "11444777000161| 9 1234567890001"},
        {"f", "52998224725", 0, " 123456 ", "|52998224725 9 123456"},
        {"f", "529.982.247-25", 0, "123456", "|52998224725 9 "},
    };
    for (const Caso& caso : casos) {
        json::Object v;
        json::Object& c = v["cliente"].asObject();
        c.set("tipo_pessoa", caso.tipo);
        c.set("nome", "CLIENTE");
        c.set("cpf_cnpj", caso.documento);
        c.set("contribuinte_tributacao_id", caso.contribuinte);
        c.set("rg_ie", "123.456.789/0001");
        c.set("produtor_rural", caso.produtor);
        f::Note nota;
        printing::PreencherDestinatarioNFe(nota, v);
        const f::Dest& d = *nota.infNFe.dest;
        EXPECT_EQ(d.CNPJ + "|" + d.CPF + " " + std::to_string(d.indIEDest) + " " + d.IE, caso.esperado);
    }
    // The name's first 60 characters as the note carries it, an accented letter counting as one.
    json::Object v;
    v["cliente"].asObject().set("tipo_pessoa", "j");
    v["cliente"].asObject().set("nome", std::string(58, 'A') + "ÇÃO LTDA");
    f::Note nota;
    printing::PreencherDestinatarioNFe(nota, v);
    // From 58 A's followed by ÇÃO LTDA, the first 60 characters end at ÇÃ.
    EXPECT_EQ(between(between(f::writeXml(nota), "dest"), "xNome"), std::string(58, 'A') + "ÇÃ");
}

TEST(NfeSecoes, TransportModes) {
    struct Caso {
        const char* transportador;
        double frete;
        const char* porConta;
        int modFrete;
    };
    // With a carrier, D gives 1 and E gives 0. Without one, no freight gives 9, while freight of
    // 12 gives 3 under E and 1 under D.
    const std::vector<Caso> casos = {
        {R"({"cpf_cnpj": "19.131.243/0001-97"})", 0, "D", 1},
        {R"({"cpf_cnpj": "19.131.243/0001-97"})", 10, "E", 0},
        {"{}", 0, "D", 9},
        {"{}", 12, "E", 3},
        {"{}", 12, "D", 1},
    };
    for (const Caso& caso : casos) {
        json::Object v;
        v.set("transportador", json::parse(caso.transportador));
        v.set("total_frete", caso.frete);
        v.set("frete_por_conta", caso.porConta);
        f::Note nota;
        printing::PreencherTransporteNFe(nota, v);
        // The streamed carrier text and freight value identify which table row failed.
        EXPECT_EQ(nota.infNFe.transp.modFrete, caso.modFrete) << caso.transportador << caso.frete;
    }
    // A foreign carrier: no document nor IE, its town abroad, its plate trimmed.
    json::Object v;
    v.set("transportador", json::parse(R"({"cpf_cnpj": "30-71234567-9", "nome": "TRANSPORTES SUR",
        "rg_ie": "99", "cidade": "Rosario", "uf": "SF", "placa_veiculo": " AB123CD ", "uf_veiculo": "EX",
        "pais": "Argentina"})"));
    f::Note nota;
    printing::PreencherTransporteNFe(nota, v);
    const f::Transporta& t = *nota.infNFe.transp.transporta;
    // A foreign carrier gets no CNPJ, CPF or IE, and its town and state become EXTERIOR and EX.
    EXPECT_EQ(t.CNPJ + t.CPF + t.IE + "|" + t.xNome + "|" + t.xMun + "|" + t.UF,
              "|TRANSPORTES SUR|EXTERIOR|EX");
    EXPECT_EQ(nota.infNFe.transp.veicTransp->placa, "AB123CD");
}

TEST(NfeSecoes, PaymentsAndBilling) {
    struct Caso {
        const char* nome;
        const char* pagamento;
        const char* desdobramento;
        double total;
        std::vector<std::string> linhas;    // tPag vPag
        std::string fatura;                 // "vOrig vDesc vLiq" or empty (no cobr)
        std::vector<std::string> parcelas;  // nDup dVenc vDup
    };
    // First case: 60 + 40 covers 100, so there is no cobr. Second: pix 17, the two vales 05 and
    // 12, and the unpaid 80 as 14, billed as 100 − 20. Third: 33.33 × 3 is 99.99, so the last
    // instalment becomes 33.34 to close 100.00.
    const std::vector<Caso> casos = {
        {"pago a vista",
         R"([{"tipo_liquidacao":"efetivo","valor":60},{"tipo_liquidacao":"credito","valor":40}])",
         "[]",
         100,
         {"01 60.00", "03 40.00"},
         "",
         {}},
        {"pix, vales e o resto faturado",
         R"([{"tipo_liquidacao":"pix","valor":10},{"tipo_liquidacao":"vale credito","valor":5},)"
         R"({"tipo_liquidacao":"vale_presente","valor":5}])",
         "[]",
         100,
         {"17 10.00", "05 5.00", "12 5.00", "14 80.00"},
         "100.00 20.00 80.00",
         {"001 2026-12-14 80.00"}},
        {"tres parcelas que nao fecham",
         "[]",
         R"([{"vencimento":"2027-01-10","valor":33.33},{"vencimento":"2027-02-10","valor":33.33},)"
         R"({"vencimento":"2027-03-10","valor":33.33}])",
         100,
         {"14 100.00"},
         "100.00 0.00 100.00",
         {"001 2027-01-10 33.33", "002 2027-02-10 33.33", "003 2027-03-10 33.34"}},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        json::Object v;
        v.set("documento", 77);
        v.set("finalidade_documento", "normal");
        v.set("pagamento", json::parse(caso.pagamento));
        v.set("desdobramento", json::parse(caso.desdobramento));
        v.set("total_nota", caso.total);
        f::Note nota;
        // The date passed in becomes the due date of the single billed instalment when
        // desdobramento is empty, as the second case expects.
        printing::PreencherPagamentosNFe(nota, v, "2026-12-14");
        std::vector<std::string> linhas;
        for (const f::DetPag& p : nota.infNFe.pag.detPag)
            linhas.push_back(p.tPag + " " + p.vPag.text(2));
        EXPECT_EQ(linhas, caso.linhas);
        const auto& cobr = nota.infNFe.cobr;
        // A note without cobr yields an empty string, which stands for no billing in the table.
        EXPECT_EQ(cobr ? cobr->fat->vOrig->text(2) + " " + cobr->fat->vDesc->text(2) + " " +
                             cobr->fat->vLiq->text(2)
                       : "",
                  caso.fatura);
        std::vector<std::string> parcelas;
        if (cobr)
            for (const f::Dup& d : cobr->dup)
                parcelas.push_back(d.nDup + " " + d.dVenc + " " + d.vDup.text(2));
        EXPECT_EQ(parcelas, caso.parcelas);
    }
}

}  // namespace

namespace {

// The import declaration's dates are read as ISO 8601 like every other date of the document; one
// that does not read stops the note naming its field.
TEST(NfeItens, ImportDeclarationDates) {
    // A minimal import sale: one item, the declaration fields, and the timestamp form of the
    // clearance date.
    json::Object v = json::parseObject(R"({
      "finalidade_documento": "importacao", "emitente": {"regime_id": "3"}, "cliente_id": 77,
      "imp_numerodi": "2612345678", "imp_dataregistro": "2026-03-10", "imp_localdesembaraco": "Santos",
      "imp_ufdesembaraco": "SP", "imp_datadesembaraco": "2026-03-12T10:00:00Z",
      "itens": [{"quantidade": 1, "show_desconto": false, "vl_produtos": 10.0, "cst_icms": "00"}]})");
    f::Note nota;
    printing::PreencherItens(nota, v, printing::ModeloNota::NFe);
    ASSERT_EQ(nota.infNFe.det.size(), 1u);
    // Each item carries one import declaration; the ASSERTs guard the indexing below.
    ASSERT_EQ(nota.infNFe.det[0].prod.DI.size(), 1u);
    const f::Import& di = nota.infNFe.det[0].prod.DI[0];
    // The timestamp 2026-03-12T10:00:00Z is reduced to its date, 2026-03-12.
    EXPECT_EQ(di.dDI + " " + di.dDesemb, "2026-03-10 2026-03-12");

    pdv::test::ScopedDialogs dialogs;
    // A day/month/year date does not read as ISO 8601, so the filling stops with one dialog that
    // names the field.
    v.set("imp_datadesembaraco", "12/03/2026");
    f::Note recusada;
    EXPECT_THROW(printing::PreencherItens(recusada, v, printing::ModeloNota::NFe), SilentAbort);
    ASSERT_EQ(dialogs->texts().size(), 1u);
    EXPECT_NE(dialogs->texts()[0].find("imp_datadesembaraco"), std::string::npos) << dialogs->texts()[0];
}

}  // namespace
