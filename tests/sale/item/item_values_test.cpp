// An item's money values, its tax rule and its normalisation before it is stored.
#include "sale/item/item_values.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "sale/item_json.h"
#include "sale/venda_local.h"

namespace {

namespace json = pdv::platform::json;
using pdv::test::expectMembers;
using pdv::test::VendaLocalTest;
namespace loja = pdv::test::loja;
using namespace pdv::sale;

// Blank input gives "". Texts of one or two characters stay as they are. Longer ones keep their
// last two: "060" → "60" and "0102" → "02".
TEST(ExtrairCst, TiraODigitoDeOrigem) {
    const std::vector<std::pair<std::string, std::string>> casos = {
        {"", ""}, {"   ", ""}, {"0", "0"}, {"60", "60"}, {"060", "60"}, {"0102", "02"},
    };
    // The quotes around the input in the message make blank inputs visible on failure.
    for (const auto& [texto, esperado] : casos)
        EXPECT_EQ(ExtrairCst(texto), esperado) << "'" << texto << "'";
}

// Each Preencher call sets a member only when it is absent, null or the empty string. Zeros,
// false, and texts such as "3" or "false" are kept. Whitespace differs by kind: a text member of "
// " is kept, but a boolean member of "  " is replaced.
TEST(Preencher, SoOsMembrosAusentesNulosOuVazios) {
    json::Object item =
        json::parseObject(R"({"t_nulo":null,"t_vazio":"","t_branco":" ","t_cheio":"x","t_zero":0,)"
                          R"("n_nulo":null,"n_vazio":"","n_zero":0,"n_texto":"3",)"
                          R"("b_nulo":null,"b_branco":"  ","b_falso":false,"b_texto":"false"})");
    for (const char* nome : {"t_nulo", "t_vazio", "t_branco", "t_cheio", "t_zero", "t_ausente"})
        PreencherTexto(item, nome, "novo");
    // The number filled in is rounded to four places, so 1.23456 lands as 1.2346 in every member
    // it fills.
    for (const char* nome : {"n_nulo", "n_vazio", "n_zero", "n_texto", "n_ausente"})
        PreencherNumero(item, nome, 1.23456);
    for (const char* nome : {"b_nulo", "b_branco", "b_falso", "b_texto", "b_ausente"})
        PreencherBooleano(item, nome, true);
    expectMembers(item, R"({"t_nulo":"novo","t_vazio":"novo","t_branco":" ","t_cheio":"x","t_ausente":"novo",
        "n_nulo":1.2346,"n_vazio":1.2346,"n_zero":0,"n_texto":"3","n_ausente":1.2346,
        "b_nulo":true,"b_branco":true,"b_falso":false,"b_texto":"false","b_ausente":true})");
    // PreencherTexto leaves a non-empty number alone rather than turning it into text.
    EXPECT_TRUE(item["t_zero"].isInteger());
    // Filling replaces the member: no second member of the same name.
    EXPECT_EQ(item.size(), 16u);
}

struct CasoValores {
    const char* nome;
    const char* item;
    const char* esperado;
};

// Worked numbers from the first row: valor_final is 100 − 10 = 90 and aliq_desconto is 10/100 =
// 10%. vl_produtos is 90 × 3 = 270 and sub_total is 100 × 3 = 300. vl_custo is 50 × 3 = 150 and
// lucro is 270 − 150 = 120. Later rows show a final price above the unit price raising the unit
// price and zeroing the discount, and quantity 0 becoming 1. They also show aliq_desconto left
// unrounded: 10/30 gives 33.333333333333336.
TEST(CalcularValoresItem, TabelaDeCasos) {
    const CasoValores casos[] = {
        {"desconto por unidade",
         R"({"quantidade":3,"valor_unitario":100,"valor_final":100,"vl_desconto":10,"custo_unitario":50})",
         R"({"valor_final":90,"valor_unitario":100,"vl_desconto":10,"aliq_desconto":10,"vl_produtos":270,
             "sub_total":300,"vl_custo":150,"lucro":120,"vl_icms":0,"bc_icms":0,"vl_frete":0,
             "vl_outras_despesas":0,"vl_cashback":0})"},
        {"preço final acima do unitário sobe o unitário",
         R"({"quantidade":1,"valor_unitario":100,"valor_final":105,"vl_desconto":5,"aliq_desconto":5})",
         R"({"valor_unitario":105,"valor_final":105,"vl_desconto":0,"aliq_desconto":0,"vl_produtos":105,
             "sub_total":105})"},
        {"quantidade 0 vira 1", R"({"quantidade":0,"valor_unitario":12.5,"valor_final":12.5})",
         R"({"quantidade":1,"vl_produtos":12.5,"sub_total":12.5})"},
        {"sem desconto o preço final é o unitário; a alíquota antiga fica",
         R"({"quantidade":2,"valor_unitario":100,"valor_final":80,"vl_desconto":0,"aliq_desconto":20})",
         R"({"valor_final":100,"vl_desconto":0,"aliq_desconto":20,"vl_produtos":200})"},
        {"alíquota de desconto sem arredondar",
         R"({"quantidade":1,"valor_unitario":30,"valor_final":30,"vl_desconto":10})",
         R"({"valor_final":20,"aliq_desconto":33.333333333333336})"},
        {"cashback, outras despesas e frete",
         R"({"quantidade":3,"valor_unitario":10,"valor_final":10,"aliq_cashback":5,
             "aliq_outras_despesas":10,"aliq_frete":2.5})",
         R"({"vl_produtos":30,"vl_cashback":1.5,"vl_outras_despesas":1,"vl_frete":0.25})"},
        {"preços em 7 casas, totais em 2 com empate para o par",
         R"({"quantidade":1,"valor_unitario":0.125,"valor_final":0.125,"custo_unitario":0.333333333})",
         R"({"valor_final":0.125,"vl_produtos":0.12,"sub_total":0.12,"vl_custo":0.33,"lucro":-0.21})"},
        {"unitário arredondado em 7 casas antes dos totais",
         R"({"quantidade":3,"valor_unitario":0.33333333333,"valor_final":0.33333333333})",
         R"({"valor_unitario":0.3333333,"valor_final":0.3333333,"vl_produtos":1,"sub_total":1})"},
        {"unidade tributável igual à de venda mostra o preço cheio",
         R"({"quantidade":2,"valor_unitario":50,"valor_final":50,"vl_desconto":5,"medida_descricao":"UN",
             "tributavel_unidade":" UN ","show_desconto":true,"gtin":"789","tributavel_gtin":"111"})",
         R"({"tributavel_valor":50,"tributavel_quantidade":2,"tributavel_gtin":"789"})"},
        {"sem mostrar desconto o valor tributável é o final",
         R"({"quantidade":2,"valor_unitario":50,"valor_final":50,"vl_desconto":5,"medida_descricao":"UN",
             "tributavel_unidade":"UN","show_desconto":false,"gtin":"789"})",
         R"({"tributavel_valor":45,"tributavel_quantidade":2,"tributavel_gtin":"789"})"},
        {"outra unidade tributável guarda seus valores",
         R"({"quantidade":1,"valor_unitario":50,"valor_final":50,"medida_descricao":"CX",
             "tributavel_unidade":"UN","tributavel_valor":4.5,"tributavel_quantidade":12,
             "tributavel_gtin":"111","gtin":"789"})",
         R"({"tributavel_valor":4.5,"tributavel_quantidade":12,"tributavel_gtin":"111"})"},
    };
    // More traced rows. Cashback is 5% of the 30 total, giving 1.5. Outras despesas and frete take
    // their rates on the unit price 10, giving 1 and 0.25. A unit of 0.33333333333 is cut to
    // 0.3333333 before totals, so 3 × 0.3333333 = 0.9999999 → 1. 0.125 rounds half to even to
    // 0.12, giving lucro 0.12 − 0.33 = −0.21.
    for (const CasoValores& c : casos) {
        // The tributável rows compare the units after trimming, since " UN " matches "UN". In that
        // case the item's gtin replaces tributavel_gtin. With show_desconto the unit price 50 is
        // used, without it the final 45.
        SCOPED_TRACE(c.nome);
        json::Object item = json::parseObject(c.item);
        CalcularValoresItem(item);
        expectMembers(item, c.esperado);
    }
}

// ---------------------------------------------------------------------------------------------
// Tax rules on a small fixture: the company's defaults (SP), a customer of purpose 2 and regime 3
// with one address in SP and one in RJ.

constexpr const char* kRegraUnica =
    "insert into regra_ncm (id, ncm, unica, regra, ativo) values "
    "(9000, '99000001', 'true', '{\"icms_cst\":\"000\",\"icms_aliq\":18,\"cfop_interno\":5101}', 'true'), "
    "(9001, '99000001', 'true', '{\"icms_cst\":\"020\",\"icms_aliq\":7,\"icms_reducao\":33.33,"
    "\"csosn\":\"\",\"cfop_interno\":5405,\"cfop_externo\":6405,\"icms_st_mva\":0,"
    "\"icms_st_icms_reducao\":0,\"icms_st_icms_uf_destino\":0,\"ipi_aliquota\":0,\"ipi_cst\":\"99\","
    "\"msg_fisco\":\"Base reduzida\",\"codigo_beneficio\":\"SP000123\"}', 'true'), "
    "(9002, '99000001', 'true', '{\"icms_cst\":\"040\",\"cfop_interno\":5999}', 'false')";

// With unica 'false' and a null regra, the rule's values come from the regra_tributacao rows that
// point at id 9010.
constexpr const char* kRegrasDetalhadas =
    "insert into regra_ncm (id, ncm, unica, regra, ativo) values (9010, '99000002', 'false', null, 'true')";
// Columns: id, uf, finalidade_id, origem_mercadoria, regime, cfop, cst_icms, csosn, icms_aliq,
// icms_reducao, icms_st_mva, icms_st_icms_uf_destino, icms_st_icms_reducao, ipi_cst, ipi_aliquota,
// msg_fisco, codigo_beneficio, ativo.
constexpr const char* kRegraTributacao =
    "insert into regra_tributacao (id, regra_ncm_id, uf, finalidade_id, origem_mercadoria, "
    "tobrik_regime_tributacao_id, cfop, cst_icms, csosn, icms_aliq, icms_reducao, icms_st_mva, "
    "icms_st_icms_uf_destino, icms_st_icms_reducao, ipi_cst, ipi_aliquota, msg_fisco, codigo_beneficio, "
    "ativo) values ";
// Row 9101 is the one expected for a sale to RJ. Row 9100 also matches every field and has the
// lower id. Each of the other rows differs from 9101 in just one field: state, ativo, origin,
// finalidade or regime. Each must therefore be excluded by that one field.
const std::string kRegrasRj =
    std::string(kRegraTributacao) +
    "(9100, 9010, 'RJ', 2, '0', 3, 6401, '010', '', 10, 0, 0, 0, 0, '53', 0, 'antiga', '', 'true'), "
    "(9101, 9010, 'RJ', 2, '0', 3, 6403, '060', '500', 12, 0, 40, 18, 10, '50', 5, 'ICMS ST', 'RJ9', "
    "'true'), "
    "(9102, 9010, 'MG', 2, '0', 3, 6404, '000', '', 18, 0, 0, 0, 0, '53', 0, 'MG', '', 'true'), "
    "(9103, 9010, 'RJ', 2, '0', 3, 6405, '000', '', 18, 0, 0, 0, 0, '53', 0, 'inativa', '', 'false'), "
    "(9104, 9010, 'RJ', 2, '1', 3, 6406, '000', '', 18, 0, 0, 0, 0, '53', 0, 'importado', '', 'true'), "
    "(9105, 9010, 'RJ', 1, '0', 3, 6407, '000', '', 18, 0, 0, 0, 0, '53', 0, 'outra finalidade', '', "
    "'true'), "
    "(9106, 9010, 'RJ', 2, '0', 1, 6408, '000', '', 18, 0, 0, 0, 0, '53', 0, 'outro regime', '', 'true')";

// Nenhuma stands for sale id 0. Sp and Rj choose the customer address the sale points to.
enum class Venda { Nenhuma, Sp, Rj };

struct CasoRegra {
    const char* nome;
    // SQL statements run before the sale is made. In the exception rows only the active
    // classification applies. A pis aliquota of "sete" stops reading after pis cst 07 is taken, so
    // aliq_pis keeps 1.65 and COFINS keeps its defaults.
    std::vector<std::string> linhas;
    const char* item;
    Venda venda;
    const char* esperado;
    const char* erroRegistrado = nullptr;  // part of the rule text logged to "regras"
};
void PrintTo(const CasoRegra& c, std::ostream* os) {
    *os << c.nome;
}

class RegrasFiscais : public VendaLocalTest {
  protected:
    // Leaves one fiscal parameter row, id 1, with regime 3, CFOPs 5102 and 6102, and PIS 1.65 /
    // COFINS 7.6. These are the defaults kPadroesSp expects.
    void SetUp() override {
        VendaLocalTest::SetUp();
        loja::sql("delete from parametros_fiscal");
        loja::sql(
            "insert into parametros_fiscal (id, empresa_id, regime_id, csosn, cst_icms, cst_ipi, cst_pis, "
            "cst_cofins, aliq_icms, aliq_ipi, aliq_pis, aliq_cofins, cfop_estadual, cfop_interestadual, "
            "info_fisco) values (1, 1, 3, '102', '00', '53', '01', '01', 18, 0, 1.65, 7.6, 5102, 6102, "
            "'mensagem padrão')");
        // The company's state SP is what the sale's address is compared against. That comparison
        // picks cfop_interno/estadual or cfop_externo/interestadual.
        loja::sql("update empresa set parametros_fiscal_id = 1, uf = 'SP'");
        // Finalidade 2 and regime 3 are the values the detailed rules in kRegrasRj filter on.
        loja::sql(
            "insert into pessoas (id, nome, cliente, clube_ativacao, finalidade_id, regime_tributacao_id, "
            "ativo) values (900, 'Cliente Fiscal', 'true', 'false', 2, 3, 'true')");
        // The SP address is stored as ' sp ', lower case with spaces. Sales to it still get the
        // same-state CFOP 5405 in the unique-rule case, so the state comparison must tolerate this
        // form.
        loja::sql(
            "insert into pessoas_endereco (id, pessoa_id, uf, ativo) values (901, 900, ' sp ', 'true'), "
            "(902, 900, 'rj', 'true')");
    }
    // Returns 0 without creating a sale. Otherwise it creates a sale for customer 900 and points
    // it at address 901 (SP) or 902 (RJ).
    int64_t venda(Venda v) {
        if (v == Venda::Nenhuma) return 0;
        const int64_t id = novaVenda(900);
        loja::sql("update vendas set cliente_endereco_id = ? where hibrido_id = ?",
                  {int64_t{v == Venda::Sp ? 901 : 902}, id});
        return id;
    }
};

class BuscarRegraTributacaoCasos : public RegrasFiscais, public ::testing::WithParamInterface<CasoRegra> {};

// Each case is checked twice: once by a plain call, and again through a RegrasFiscaisVenda shared
// by two items.
TEST_P(BuscarRegraTributacaoCasos, Caso) {
    const CasoRegra& c = GetParam();
    for (const std::string& linha : c.linhas)
        loja::sql(linha);
    const int64_t vendaId = venda(c.venda);
    json::Object item = json::parseObject(c.item);
    BuscarRegraTributacao(item, vendaId);
    expectMembers(item, c.esperado);
    // The further rates are always there.
    expectMembers(item, R"({"aliq_frete":0,"aliq_iva":0,"aliq_ibpt":0,"aliq_pis_r":0,"aliq_fcpufdest":0})");
    // A rule text that fails to parse leaves a non-empty regraErro.txt under home_. It also leaves
    // the rule text, matched by the erroRegistrado fragment, in regras.txt. Without an error the
    // file must not exist at all.
    if (c.erroRegistrado) {
        EXPECT_FALSE(home_.read("regraErro.txt").empty());
        EXPECT_NE(home_.read("regras.txt").find(c.erroRegistrado), std::string::npos);
    } else {
        EXPECT_FALSE(std::filesystem::exists(home_ / "regraErro.txt"));
    }
    // The same through the rules kept for a sale's items: the second item takes what the first read.
    RegrasFiscaisVenda regras;
    for (int vez = 0; vez < 2; ++vez) {
        json::Object outro = json::parseObject(c.item);
        BuscarRegraTributacao(outro, vendaId, &regras);
        expectMembers(outro, c.esperado);
    }
}

// A new item with defaultvalue true. When a rule is applied, the result carries defaultvalue
// false. It stays true when only the company's defaults were used.
constexpr const char* kNovo = R"({"ncm":"99000001","origem_mercadoria":"0","defaultvalue":true})";
// The values a sale to SP gets when no rule applies: the same-state CFOP 5102 and the parameter
// row's codes and rates. inf_fisco is empty even though the parameter row holds a message.
constexpr const char* kPadroesSp =
    R"({"cfop":"5102","cst_icms":"00","aliq_icms":18,"aliq_redicms":0,"csosn":"102","cst_ipi":"53",
        "aliq_ipi":0,"cst_pis":"01","aliq_pis":1.65,"cst_cofins":"01","aliq_cofins":7.6,"inf_fisco":"",
        "codigo_beneficio":"","aliq_mva":0,"aliq_icmsufdest":0,"aliq_redicmsst":0,"defaultvalue":true})";

// In the unique-rule rows, 9002 is inactive, so 9001 is used over 9000. Its icms_cst "020" is
// stored as "20", and a sale to RJ takes cfop_externo 6405 in place of 5405. A stored item keeps
// its own cfop, cst and rates. Only empty or missing ones, such as aliq_redicms "" → 33.33 and
// cst_ipi → "99", are filled from the rule. Sale 0 ignores both the rule and the exception.
INSTANTIATE_TEST_SUITE_P(
    Tabela, BuscarRegraTributacaoCasos,
    ::testing::Values(
        CasoRegra{"regra JSON única, a mais nova ativa",
                  {kRegraUnica},
                  kNovo,
                  Venda::Sp,
                  R"({"cfop":"5405","cst_icms":"20","aliq_icms":7,"aliq_redicms":33.33,"csosn":"",
                      "cst_ipi":"99","aliq_ipi":0,"inf_fisco":"Base reduzida","codigo_beneficio":"SP000123",
                      "cst_pis":"01","aliq_pis":1.65,"cst_cofins":"01","aliq_cofins":7.6,
                      "defaultvalue":false})"},
        CasoRegra{"regra JSON única para outro estado",
                  {kRegraUnica},
                  kNovo,
                  Venda::Rj,
                  R"({"cfop":"6405","cst_icms":"20","defaultvalue":false})"},
        CasoRegra{"sem regra, outro estado",
                  {},
                  R"({"ncm":"99000009","origem_mercadoria":"0"})",
                  Venda::Rj,
                  R"({"cfop":"6102","cst_icms":"00","aliq_icms":18,"csosn":"102","inf_fisco":"",
                      "defaultvalue":null})"},
        CasoRegra{"regra detalhada: a mais nova do estado, finalidade, origem e regime",
                  {kRegrasDetalhadas, kRegrasRj},
                  R"({"ncm":"99000002","origem_mercadoria":"0","defaultvalue":true})",
                  Venda::Rj,
                  R"({"cfop":"6403","cst_icms":"60","csosn":"500","aliq_icms":12,"aliq_redicms":0,
                      "aliq_mva":40,"aliq_icmsufdest":18,"aliq_redicmsst":10,"cst_ipi":"50","aliq_ipi":5,
                      "inf_fisco":"ICMS ST","codigo_beneficio":"RJ9","cst_pis":"01","defaultvalue":false})"},
        CasoRegra{"regras detalhadas sem nenhuma para o estado do cliente",
                  {kRegrasDetalhadas, kRegrasRj},
                  R"({"ncm":"99000002","origem_mercadoria":"0","defaultvalue":true})",
                  Venda::Sp,
                  kPadroesSp},
        CasoRegra{"a regra detalhada mais nova sem cfop é ignorada inteira",
                  {kRegrasDetalhadas, kRegrasRj,
                   std::string(kRegraTributacao) +
                       "(9200, 9010, 'SP', 2, '0', 3, 5401, '010', '', 10, 0, 0, 0, 0, '53', 0, 'com cfop', "
                       "'', 'true'), "
                       "(9201, 9010, 'SP', 2, '0', 3, null, '060', '', 12, 0, 0, 0, 0, '53', 0, 'sem cfop', "
                       "'', 'true')"},
                  R"({"ncm":"99000002","origem_mercadoria":"0","defaultvalue":true})",
                  Venda::Sp,
                  kPadroesSp},
        CasoRegra{"exceção de PIS/COFINS ativa, alíquota 0",
                  {"insert into excecao_imposto_federal (id, ncm, classificacao, ativo) values "
                   "(9001, '99000003', '{\"pis\":{\"cst\":\"06\",\"aliquota\":0},"
                   "\"cofins\":{\"cst\":\"06\",\"aliquota\":0}}', 'true'), "
                   "(9002, '99000003', '{\"pis\":{\"cst\":\"99\",\"aliquota\":9},"
                   "\"cofins\":{\"cst\":\"99\",\"aliquota\":9}}', 'false')"},
                  R"({"ncm":"99000003","origem_mercadoria":"0"})",
                  Venda::Sp,
                  R"({"cst_pis":"06","aliq_pis":0,"cst_cofins":"06","aliq_cofins":0,"cst_icms":"00"})"},
        CasoRegra{"exceção interrompida guarda o que já tomou",
                  {"insert into excecao_imposto_federal (id, ncm, classificacao, ativo) values "
                   "(9005, '99000007', '{\"pis\":{\"cst\":\"07\",\"aliquota\":\"sete\"},"
                   "\"cofins\":{\"cst\":\"07\",\"aliquota\":0}}', 'true')"},
                  R"({"ncm":"99000007","origem_mercadoria":"0"})",
                  Venda::Sp,
                  R"({"cst_pis":"07","aliq_pis":1.65,"cst_cofins":"01","aliq_cofins":7.6})"},
        CasoRegra{"classificação ilegível ignorada sem registro",
                  {"insert into excecao_imposto_federal (id, ncm, classificacao, ativo) values "
                   "(9003, '99000004', 'não é json', 'true')"},
                  R"({"ncm":"99000004","origem_mercadoria":"0","defaultvalue":true})",
                  Venda::Sp,
                  kPadroesSp},
        CasoRegra{"regra JSON malformada: registrada, os padrões ficam",
                  {"insert into regra_ncm (id, ncm, unica, regra, ativo) values (9020, '99000005', ' true ', "
                   "'{\"icms_cst\": \"020\", \"icms_aliq\": ', 'true')"},
                  R"({"ncm":"99000005","origem_mercadoria":"0","defaultvalue":true})",
                  Venda::Sp,
                  kPadroesSp,
                  "{\"icms_cst\": \"020\", \"icms_aliq\": "},
        CasoRegra{"regra JSON interrompida guarda o que já tomou",
                  {"insert into regra_ncm (id, ncm, unica, regra, ativo) values (9021, '99000006', 'true', "
                   "'{\"icms_cst\":\"041\",\"icms_aliq\":\"sete\",\"cfop_interno\":5405}', 'true')"},
                  R"({"ncm":"99000006","origem_mercadoria":"0","defaultvalue":true})",
                  Venda::Sp,
                  R"({"cst_icms":"41","aliq_icms":18,"cfop":"5102","defaultvalue":true})",
                  "\"icms_aliq\":\"sete\""},
        CasoRegra{"item armazenado guarda seus códigos e alíquotas",
                  {kRegraUnica},
                  R"({"ncm":"99000001","origem_mercadoria":"0","cfop":"5949","cst_icms":"41","aliq_icms":0,
                      "aliq_redicms":"","cst_pis":"49","aliq_pis":0.65,"defaultvalue":true})",
                  Venda::Sp,
                  R"({"cfop":"5949","cst_icms":"41","aliq_icms":0,"aliq_redicms":33.33,"cst_ipi":"99",
                      "cst_pis":"49","aliq_pis":0.65,"aliq_cofins":7.6,"defaultvalue":false})"},
        CasoRegra{"venda 0: só os padrões, cfop estadual",
                  {kRegraUnica,
                   "insert into excecao_imposto_federal (id, ncm, classificacao, ativo) values "
                   "(9004, '99000001', '{\"pis\":{\"cst\":\"06\",\"aliquota\":0},"
                   "\"cofins\":{\"cst\":\"06\",\"aliquota\":0}}', 'true')"},
                  kNovo,
                  Venda::Nenhuma,
                  kPadroesSp}),
    [](const ::testing::TestParamInfo<CasoRegra>& info) { return "caso" + std::to_string(info.index); });

// ---------------------------------------------------------------------------------------------
// NormalizarItem: everything in its order.

struct CasoNormalizar {
    const char* nome;
    const char* item;
    const char* esperado;
};
void PrintTo(const CasoNormalizar& c, std::ostream* os) {
    *os << c.nome;
}

class NormalizarItemCasos : public RegrasFiscais, public ::testing::WithParamInterface<CasoNormalizar> {};

TEST_P(NormalizarItemCasos, Caso) {
    json::Object item = json::parseObject(GetParam().item);
    // Every case uses a sale to SP. Ncm 99000009 has no rule, so the defaults give cfop 5102
    // unless the item already holds one.
    NormalizarItem(item, venda(Venda::Sp));
    expectMembers(item, GetParam().esperado);
}

// Worked numbers for "item novo": valor_final is 50 − 5 = 45 and vl_produtos is 90. lucro is 90 −
// 2 × 20 = 50. ICMS is 18% of 90 = 16.2. PIS and COFINS are taken on 90 − 16.2 = 73.8, giving
// 1.2177 → 1.22 and 5.6088 → 5.61. tributavel_valor follows the final price 45 even with
// show_desconto true. An empty tributavel_unidade and a zero quantity are filled from
// medida_descricao and quantidade, giving "KG" and 1.5.
INSTANTIATE_TEST_SUITE_P(
    Tabela, NormalizarItemCasos,
    ::testing::Values(
        CasoNormalizar{"item novo",
                       R"({"ncm":"99000009","origem_mercadoria":"0","quantidade":2,"valor":50,
                           "valor_unitario":50,"valor_final":50,"vl_desconto":5,"custo_unitario":20,
                           "medida_descricao":"UN","gtin":"7890000000017"})",
                       R"({"valor_final":45,"aliq_desconto":10,"aliq_outras_despesas":0,"vl_produtos":90,
                           "lucro":50,"lote_id":"","inflote":"","chave_nfe":"","drawback":"",
                           "reg_exportacao":"","num_fatura":"","defaultvalue":true,"show_desconto":true,
                           "cfop":"5102","cst_icms":"00","bc_icms":90,"vl_icms":16.2,"bc_pis":73.8,
                           "vl_pis":1.22,"bc_cofins":73.8,"vl_cofins":5.61,"tributavel_quantidade":2,
                           "tributavel_unidade":"UN","tributavel_valor":45,
                           "tributavel_gtin":"7890000000017"})"},
        CasoNormalizar{"valor tributável segue o preço final na unidade de venda",
                       R"({"ncm":"99000009","quantidade":2,"valor_unitario":50,"valor_final":50,
                           "vl_desconto":5,"medida_descricao":"UN","tributavel_unidade":"UN",
                           "tributavel_valor":99,"tributavel_quantidade":2,"show_desconto":true,
                           "gtin":"789","cfop":"5949"})",
                       R"({"tributavel_valor":45,"tributavel_quantidade":2,"tributavel_gtin":"789",
                           "cfop":"5949"})"},
        CasoNormalizar{"outra unidade tributável guarda seu valor",
                       R"({"ncm":"99000009","quantidade":1,"valor_unitario":50,"valor_final":50,
                           "medida_descricao":"CX","tributavel_unidade":"UN","tributavel_valor":4.5,
                           "tributavel_quantidade":12,"gtin":"789"})",
                       R"({"tributavel_valor":4.5,"tributavel_quantidade":12,"tributavel_unidade":"UN",
                           "tributavel_gtin":"789"})"},
        CasoNormalizar{"quantidade tributável 0 e unidade vazia se preenchem",
                       R"({"ncm":"99000009","quantidade":1.5,"valor_unitario":10,"valor_final":10,
                           "medida_descricao":"KG","tributavel_unidade":"","tributavel_quantidade":0,
                           "tributavel_valor":0})",
                       R"({"tributavel_quantidade":1.5,"tributavel_unidade":"KG","tributavel_valor":10})"}),
    [](const ::testing::TestParamInfo<CasoNormalizar>& info) { return "caso" + std::to_string(info.index); });

}  // namespace
