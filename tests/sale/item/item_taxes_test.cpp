// An item's taxes and the totals of a sale written into its row.
#include "sale/item/item_taxes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "sale/item_json.h"
#include "sale/venda_local.h"

namespace {

namespace json = pdv::platform::json;
namespace db = pdv::platform::db;
using pdv::test::expectMembers;
using pdv::test::VendaLocalTest;
namespace loja = pdv::test::loja;
using namespace pdv::sale;

struct CasoImpostos {
    const char* nome;
    const char* item;
    const char* esperado;
};

TEST(CalcularImpostosItem, TabelaDeCasos) {
    const CasoImpostos casos[] = {
        {"ICMS sem redução", R"({"vl_produtos":100,"quantidade":1,"aliq_icms":18})",
         R"({"bc_icms":100,"vl_icms":18,"vl_icms_st":0,"bc_pis":null,"bc_cofins":null})"},
        {"ICMS com base reduzida",
         R"({"vl_produtos":100,"quantidade":1,"aliq_icms":18,"aliq_redicms":33.33})",
         R"({"bc_icms":66.67,"vl_icms":12})"},
        {"ICMS-ST pela margem, quantidade 2",
         R"({"vl_produtos":100,"quantidade":2,"aliq_icms":12,"aliq_mva":40,"aliq_icmsufdest":18})",
         R"({"bc_icms":100,"vl_icms":12,"bc_icms_st":140,"vl_icms_st":13.2,"total_icms_st":26.4})"},
        {"ICMS-ST com frete por unidade e base reduzida",
         R"({"vl_produtos":100,"quantidade":1,"vl_frete":5,"aliq_icms":12,"aliq_mva":40,
             "aliq_redicmsst":10,"aliq_icmsufdest":18})",
         R"({"bc_icms_st":130.5,"vl_icms_st":11.49,"total_icms_st":11.49})"},
        {"ICMS-ST negativo quando o destino cobra menos",
         R"({"vl_produtos":100,"quantidade":3,"aliq_icms":18,"aliq_mva":10,"aliq_icmsufdest":12})",
         R"({"bc_icms_st":110,"vl_icms_st":-4.8,"total_icms_st":-14.4})"},
        {"sem ICMS não há ST; as bases antigas ficam",
         R"({"vl_produtos":100,"quantidade":2,"aliq_icms":0,"aliq_mva":40,"aliq_icmsufdest":18,
             "bc_icms_st":7,"total_icms_st":8,"vl_icms_st":9,"bc_pis":3,"bc_cofins":4})",
         R"({"vl_icms":0,"vl_icms_st":0,"bc_icms_st":7,"total_icms_st":8,"bc_pis":3,"bc_cofins":4,
             "vl_pis":0,"vl_cofins":0})"},
        {"PIS e COFINS sobre o valor sem ICMS",
         R"({"vl_produtos":100,"quantidade":1,"aliq_icms":18,"aliq_pis":1.65,"aliq_cofins":7.6})",
         R"({"bc_pis":82,"vl_pis":1.35,"bc_cofins":82,"vl_cofins":6.23})"},
        {"valores em 2 casas com empate para o par",
         R"({"vl_produtos":100,"quantidade":1,"aliq_icms":0.125})", R"({"bc_icms":100,"vl_icms":0.12})"},
        {"os demais valores zerados",
         R"({"vl_produtos":10,"quantidade":1,"vl_ipi":3,"vl_iof":1,"vl_acrescimo":2,"vl_retprev":1,
             "vl_redicmsst":1,"vl_cred":1})",
         R"({"vl_ipi":0,"vl_iof":0,"vl_acrescimo":0,"vl_retprev":0,"vl_redicmsst":0,"vl_cred":0,
             "vl_icmsufdest":0,"vl_icmsufremet":0,"vl_fcpufdest":0,"vl_bcufdest":0,"vl_retpis":0,
             "vl_retcofins":0,"vl_retcsll":0,"vl_seguro":0,"vl_irrf":0,"vl_siscomex":0,"vl_ii":0,
             "vl_iva":0,"vl_bcstret":0,"vl_icmsstret":0})"},
    };
    for (const CasoImpostos& c : casos) {
        SCOPED_TRACE(c.nome);
        json::Object item = json::parseObject(c.item);
        CalcularImpostosItem(item);
        expectMembers(item, c.esperado);
    }
}

// ---------------------------------------------------------------------------------------------
// TotalizarVenda on the rows of a draft: its items (JSON objects of venda_itens columns), the
// totals the row held before, then the columns read back.

struct CasoTotais {
    const char* nome;
    const char* itens;
    const char* antes;  // SQL assignments on the row before
    double entrada;
    // When true, the sale's status becomes "inutilizada" even if every item is cancelled, and the
    // earlier totals are left as they were. When false, the status read back is "rascunho".
    bool inutilizada;
    // Text members are compared as strings. Number members are compared with EXPECT_DOUBLE_EQ, so
    // 0.1933334 × 3 must come back as 0.58 up to a few units in the last place.
    const char* esperado;
};
// gtest calls this to print a parameter in failure output, so a failing case shows its name rather
// than the struct's bytes.
void PrintTo(const CasoTotais& c, std::ostream* os) {
    *os << c.nome;
}

class TotalizarVendaCasos : public VendaLocalTest, public ::testing::WithParamInterface<CasoTotais> {
  protected:
    // Builds one insert from the item's member names. For example, {"status":"x","quantidade":1}
    // gives "insert into venda_itens (hibrido_venda_id, status, quantidade) values (?, ?, ?)".
    // Member names are used as column names, so each must exist in venda_itens.
    static void inserirItem(int64_t venda, json::Object item) {
        std::string colunas = "hibrido_venda_id", valores = "?";
        db::Query q(pdv::startup::banco());
        for (const auto& [nome, valor] : item) {
            colunas += ", " + nome;
            valores += ", ?";
        }
        q.setSql("insert into venda_itens (" + colunas + ") values (" + valores + ")");
        q.bind(1, venda);
        // Placeholder 1 is the sale id. The values start at 2 and follow the same iteration over
        // the item as the column list, so names and values line up.
        int i = 2;
        for (const auto& [nome, valor] : item)
            q.bind(i++, db::paramFromJson(valor));
        q.execSql();
    }
};

TEST_P(TotalizarVendaCasos, Caso) {
    const CasoTotais& c = GetParam();
    // A second sale gets its own draft item worth 999. If TotalizarVenda summed rows of other
    // sales, the totals checked below would be off. The second sale's own total_produtos must also
    // stay NULL.
    const int64_t venda = novaVenda();
    const int64_t outra = novaVenda();
    inserirItem(outra, json::parseObject(R"({"status":"rascunho","quantidade":1,"vl_produtos":999})"));
    for (const json::Value& item : json::parseArray(c.itens))
        inserirItem(venda, item.asObject());
    // An empty antes means the row keeps the totals novaVenda left. A non-empty one is spliced in
    // as the SET list, giving the sale totals to keep or overwrite.
    if (*c.antes) loja::sql(std::string("update vendas set ") + c.antes + " where hibrido_id = ?", {venda});

    // The sale id is passed as text. The two flags and the empty string are fixed across every
    // case, so only entrada and inutilizada vary.
    TotalizarVenda(std::to_string(venda), false, false, "", c.entrada, c.inutilizada);

    for (const auto& [coluna, valor] : json::parseObject(c.esperado)) {
        SCOPED_TRACE(coluna);
        const std::string lido =
            loja::valor("select " + coluna + " from vendas where hibrido_id = ?", {venda});
        if (valor.isString()) {
            EXPECT_EQ(lido, valor.asString());
        } else {
            // ASSERT rather than EXPECT: a NULL column reads as an empty string, and std::stod
            // would throw on it.
            ASSERT_FALSE(lido.empty());
            EXPECT_DOUBLE_EQ(std::stod(lido), valor.asNumber());
        }
    }
    // The other sale's row is not touched.
    EXPECT_EQ(pdv::test::valueShowingNull(pdv::startup::banco(),
                                          "select total_produtos from vendas where hibrido_id = ?", {outra}),
              pdv::test::kNull);
}

// The same totals computed in memory from the rows' stored values (as the sale's finish gives
// them, in row order) are the very doubles TotalizarVenda stores.
TEST_P(TotalizarVendaCasos, EmMemoriaComoNoSql) {
    const CasoTotais& c = GetParam();
    const int64_t venda = novaVenda();
    for (const json::Value& item : json::parseArray(c.itens))
        inserirItem(venda, item.asObject());
    if (*c.antes) loja::sql(std::string("update vendas set ") + c.antes + " where hibrido_id = ?", {venda});

    // Reads the ColunasDosTotais columns of this sale's items in rowid order, which is insertion
    // order. This is the order in which the totals' additions must happen to give identical
    // doubles.
    const std::vector<std::vector<db::Param>> linhas =
        pdv::test::storedValues(pdv::startup::banco(), ColunasDosTotais(),
                                "venda_itens where hibrido_venda_id = ? order by rowid", {venda});
    // TotaisDosItensGravados takes pointers to the rows. They point into linhas, which must
    // outlive the call.
    std::vector<const std::vector<db::Param>*> ponteiros;
    for (const auto& l : linhas)
        ponteiros.push_back(&l);
    const std::optional<json::Object> totais =
        TotaisDosItensGravados(std::to_string(venda), ponteiros, c.entrada, c.inutilizada);
    ASSERT_TRUE(totais.has_value());

    // Runs after the in-memory totals are computed, so both paths see the same stored item rows.
    TotalizarVenda(std::to_string(venda), false, false, "", c.entrada, c.inutilizada);
    for (const auto& [coluna, valor] : *totais) {
        SCOPED_TRACE(coluna);
        // The key column is not a total, so it is not compared.
        if (coluna == "hibrido_id") continue;
        db::Query r(pdv::startup::banco());
        r.setSql("select " + coluna + " from vendas where hibrido_id = ?");
        r.bind(1, venda);
        r.open();
        if (valor.isString()) {
            EXPECT_EQ(r.field(0).asString(), valor.asString());
        } else {
            const double lido = r.field(0).asFloat();
            const double derivado = valor.asNumber();
            // Compares bytes rather than using EXPECT_DOUBLE_EQ. Any difference in the order of
            // additions, such as in the 35/11 + 47/7 + … row, or a −0 against 0, makes this fail.
            EXPECT_EQ(std::memcmp(&lido, &derivado, sizeof lido), 0) << lido << " vs " << derivado;
        }
    }
}

// Four rows despite the name. Rows with status "rascunho" and "" count; "cancelada" and null do
// not. total_produtos adds back the per-unit discount times quantity: (90 + 10) × 1 + 50 = 150.
// total_nota is 150 − 10 = 140.
constexpr const char* kDoisItens =
    R"([{"status":"rascunho","quantidade":1,"vl_produtos":90,"vl_desconto":10},
        {"status":"","quantidade":1,"vl_produtos":50},
        {"status":"cancelada","quantidade":1,"vl_produtos":1000,"vl_desconto":100},
        {"status":null,"quantidade":1,"vl_produtos":500,"vl_desconto":1}])";

INSTANTIATE_TEST_SUITE_P(
    Tabela, TotalizarVendaCasos,
    ::testing::Values(
        CasoTotais{"itens com desconto; cancelados e de status nulo não contam", kDoisItens, "", 0, false,
                   R"({"total_produtos":150,"total_desconto":10,"total_nota":140,"total_entrada":0,
                       "status":"rascunho"})"},
        CasoTotais{"todos os totais",
                   R"([{"status":"rascunho","quantidade":2,"vl_produtos":100,"vl_desconto":1,"vl_frete":1.5,
                        "vl_outras_despesas":2,"vl_ipi":5,"vl_icms_st":7,"vl_icms":18,"bc_icms":100,
                        "bc_ipi":100,"bc_icms_st":140,"bc_pis":82,"bc_cofins":82,"vl_pis":1.35,
                        "vl_cofins":6.23,"vl_custo":40,"lucro":60,"vl_acrescimo":0.5,"vl_retpis":0.1,
                        "vl_retcofins":0.2,"vl_retcsll":0.3,"bc_irrf":10,"vl_irrf":1.5,"bc_retprev":11,
                        "vl_retprev":1.1,"vl_seguro":0.7,"vl_siscomex":0.8,"vl_ibpt":9,"vl_cashback":2.5,
                        "peso_liquido":1.25,"peso_bruto":1.5},
                       {"status":"rascunho","quantidade":null,"vl_produtos":10,"vl_desconto":null,
                        "vl_frete":4}])",
                   "", 25.5, false,
                   R"({"total_produtos":112,"total_desconto":2,"total_outras_despesas":4,"total_frete":3,
                       "total_nota":129,"total_acrescimo":0.5,"total_custo":40,"total_lucro":60,"bc_icms":100,
                       "bc_ipi":100,"bc_icms_st":140,"bc_pis":82,"bc_cofins":82,"total_icms":18,
                       "total_icms_st":7,"total_ipi":5,"total_pis":1.35,"total_cofins":6.23,"total_pis_st":0,
                       "total_cofins_st":0,"retpis":0.1,"retcofins":0.2,"retcsll":0.3,"bcirrf":10,"irrf":1.5,
                       "bcretprev":11,"retprev":1.1,"total_seguro":0.7,"total_siscomex":0.8,"total_ibpt":9,
                       "t_cashback":2.5,"peso_liquido":1.25,"peso_bruto":1.5,"total_entrada":25.5})"},
        // 3 x 7,99 with a campaign price and expenses per unit of seven places: the sums leave in
        // cents, and the note's total adds up the rounded totals.
        CasoTotais{"valores unitarios de sete casas: os totais em centavos",
                   R"([{"status":"rascunho","quantidade":3,"vl_produtos":23.39,"vl_desconto":0.1933334,
                        "vl_outras_despesas":0.1933334,"vl_frete":0.0333333,"vl_ibpt":1.0000001,
                        "peso_liquido":0.3333333}])",
                   "", 0, false,
                   R"({"total_produtos":23.97,"total_desconto":0.58,"total_outras_despesas":0.58,
                       "total_frete":0.1,"total_nota":24.07,"total_ibpt":1,"peso_liquido":0.3333333})"},
        CasoTotais{"todos cancelados: os totais de antes ficam",
                   R"([{"status":"cancelada","quantidade":1,"vl_produtos":30}])",
                   "total_produtos = 77, total_nota = 70, total_entrada = 5", 9, false,
                   R"({"total_produtos":77,"total_nota":70,"total_entrada":5,"status":"rascunho"})"},
        CasoTotais{"todos cancelados e anulada: só o status muda",
                   R"([{"status":"cancelada","quantidade":1,"vl_produtos":30}])",
                   "total_produtos = 77, total_nota = 70, total_entrada = 5", 9, true,
                   R"({"total_produtos":77,"total_nota":70,"total_entrada":5,"status":"inutilizada"})"},
        // Stored texts that are no number count as 0 (and make the sums reals), integers sum as
        // integers, and 35/11 + 47/7 + 80/7 + 157/7 depends on the order of the rows.
        CasoTotais{"textos, inteiros e a ordem das linhas",
                   R"([{"status":"rascunho","quantidade":"","vl_produtos":3,"vl_desconto":"","vl_custo":"",
                        "peso_liquido":3.1818181818181817,"peso_bruto":2},
                       {"status":"rascunho","quantidade":2,"vl_produtos":7,"vl_desconto":1,"vl_frete":"x",
                        "peso_liquido":6.714285714285714,"peso_bruto":3},
                       {"status":"rascunho","quantidade":1,"vl_produtos":"","peso_liquido":11.428571428571429},
                       {"status":"rascunho","quantidade":3,"vl_produtos":1.1,"vl_desconto":0.1,
                        "peso_liquido":22.428571428571427}])",
                   "", 0, false, R"({"status":"rascunho"})"},
        CasoTotais{"anulada: o status com os totais atuais", kDoisItens, "total_produtos = 77", 12.3456, true,
                   R"({"total_produtos":150,"total_nota":140,"total_entrada":12.3456,
                       "status":"inutilizada"})"}),
    [](const ::testing::TestParamInfo<CasoTotais>& info) { return "caso" + std::to_string(info.index); });

}  // namespace
