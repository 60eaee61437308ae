// What a finished sale leaves, byte for byte, for a table of sales that covers the finish's
// branches: the upload queue's text (the back office receives exactly that) and every row the
// finish leaves in the sale, finance, series and log tables, each value with its SQL type. Every
// sale is finished each way the finish can come by its rows (derived in memory, the header or the
// items found not derivable, or written and read back: EscritaDaConclusao), against the same
// expected text. The expected texts are files beside this test; PDV_UPDATE_GOLDEN=1 writes them
// again from the derived run. The clock is fixed; what stays variable (instants SQLite takes
// itself, the random codes of the credit voucher and of the raffle coupons) is masked.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "platform/db/query.h"
#include "sale/closing/conclusao_de_teste.h"
#include "sale/closing/conclusao_venda.h"
#include "sale/item/item_add.h"
#include "startup/database/estrutura.h"
#include "startup/session/untCasasDecimais.h"
#include "support/caminhos.h"
#include "support/files.h"
#include "support/relogio.h"
#include "support/shop/crediario_de_teste.h"
#include "support/shop/rascunho_de_teste.h"

namespace {

namespace fs = std::filesystem;
namespace loja = pdv::test::loja;
namespace sale = pdv::sale;
namespace startup = pdv::startup;
namespace test = pdv::test;

// A closing ready for the finish.
struct FechamentoProva {
    sale::ConclusaoVenda dados;
    sale::TPagamento pagamento;
};

class ConclusaoProvaFixture : public test::VendaNoBackOfficeTest {
  protected:
    void SetUp() override {
        VendaNoBackOfficeTest::SetUp();
        ASSERT_TRUE(pdv::test::verificarIndicesProdutos());
        loja::sql(
            "update parametros_venda set venda_sem_estoque = 'true', gerar_nfce_cartao = 'false', "
            "gerar_nfce_pix = 'false', gerar_nfce_crediario = 'false'");
        startup::TSessao& s = startup::Sessao();
        s.Config.set("printDireto", false);
        s.LimparCache();
    }
    // A DAV draft with document number 123.
    int64_t venda(int64_t cliente) {
        const int64_t v = novaVenda(cliente);
        loja::sql("update vendas set id = 123, documento = 123, entrada_saida = 'S' where hibrido_id = ?",
                  {v});
        return v;
    }
    static int64_t item(int64_t venda, double quantidade, double valor, const std::string& medida = "UN") {
        test::ItemDeRascunho i = test::itemDoBalcao(venda, quantidade, valor);
        i.outras.insert(i.outras.end(),
                        {{"ncm", "19053100"}, {"medida_descricao", medida}, {"tributavel_unidade", medida}});
        return test::gravarItem(i);
    }
    // Items of the sample shop's plain products, added as the counter adds them.
    static void produtos(int64_t venda, int itens) {
        const std::vector<std::string> ids = test::rows(
            startup::banco(),
            "select p.id from produtos p join produtos_preco_venda ppv on ppv.produto_id = p.id and "
            "ppv.tabela_id = 1 and ppv.valor > 0 where p.tipo_produto = 'P' and coalesce(p.gradeamento_id, "
            "0) = 0 and coalesce(p.ativo, 'true') <> 'false' and coalesce(p.requisitar_referencia, "
            "'false') <> 'true' order by p.id");
        ASSERT_FALSE(ids.empty());
        int postos = 0;
        for (std::size_t i = 0; postos < itens && i < 4 * ids.size(); ++i)
            if (sale::AdicionarItemVenda(ids[i % ids.size()], venda, false, 1, 0, -1)) ++postos;
        ASSERT_EQ(postos, itens);
    }
    static double bruto(int64_t venda) {
        return std::stod(test::rows(startup::banco(),
                                    "select coalesce(sum(vl_produtos), 0) from venda_itens where "
                                    "hibrido_venda_id = ?",
                                    {venda})[0]);
    }
    // The closing of what the draft holds, paid in full by the lines given (their share of the
    // total, the last line taking what is left).
    static FechamentoProva fechamento(int64_t venda, const std::vector<std::string>& tipos = {"efetivo"},
                                      double aliqDesconto = 0, double entrega = 0) {
        const double total = bruto(venda);
        FechamentoProva f{test::conclusaoDeTeste(venda, total), {}};
        if (aliqDesconto > 0 || entrega > 0) {
            f.dados.calculo.setAliqDesconto(aliqDesconto);
            f.dados.calculo.setValorEntrega(entrega);
            f.dados.calculo.Calcular();
            f.dados.calculo.setValorReceber(f.dados.calculo.TotalPagar());
        }
        const double pagar = f.dados.calculo.ValorReceber();
        test::LinhasPagamento linhas;
        double resto = pagar;
        for (std::size_t i = 0; i < tipos.size(); ++i) {
            const double parte =
                i + 1 == tipos.size()
                    ? resto
                    : startup::ArredondarDecimal(2, "T", pagar / static_cast<double>(tipos.size()));
            linhas.push_back({tipos[i], startup::ArredondarDecimal(2, "T", parte)});
            resto -= parte;
        }
        f.pagamento = test::pagamentoDeTeste(pagar, linhas);
        return f;
    }
};

class ConclusaoProvaTest;

struct CasoProva {
    const char* nome;
    std::function<FechamentoProva(ConclusaoProvaTest&)> montar;
};
// A sale finished one way.
struct ProvaNumModo {
    CasoProva caso;
    sale::seams::EscritaDaConclusao escrita;
};
void PrintTo(const ProvaNumModo& prova, std::ostream* os) {
    *os << prova.caso.nome;
}

class ConclusaoProvaTest : public ConclusaoProvaFixture, public ::testing::WithParamInterface<ProvaNumModo> {
  public:
    // The fixture's helpers, for the cases' builders.
    using ConclusaoProvaFixture::bruto;
    using ConclusaoProvaFixture::fechamento;
    using ConclusaoProvaFixture::item;
    using ConclusaoProvaFixture::produtos;
    using ConclusaoProvaFixture::venda;
};

// Every row of the tables the finish writes or reads for the document, in rowid order, each value
// as SQL quotes it (so a text '1' and an integer 1 differ).
std::string linhasDeixadas() {
    std::string out;
    for (const char* tabela :
         {"vendas", "venda_itens", "financeiro", "financeiro_baixa", "financeiro_baixa_itens",
          "financeiro_liquidacao", "serie_fiscal", "log_hibrido", "sincronizacao"}) {
        std::string expr;
        for (const std::string& coluna :
             test::rows(startup::banco(), "select name from pragma_table_info(?) order by cid", {tabela})) {
            if (tabela == std::string("sincronizacao") && coluna == "json") continue;  // the queue text
            expr += (expr.empty() ? "quote(\"" : " || '|' || quote(\"") + coluna + "\")";
        }
        out += "== " + std::string(tabela) + "\n";
        for (const std::string& linha :
             test::rows(startup::banco(), "select " + expr + " from " + tabela + " order by rowid"))
            out += linha + "\n";
    }
    return out;
}

// Masks what no fixed clock holds: instants (with or without a time zone), the digits of the
// voucher's code and of the raffle coupons, and the sample certificate's due date (years after the
// day the sample shop was loaded, before the test's clock).
std::string mascarado(std::string texto) {
    static const std::regex instante(
        R"x(\d{4}-\d{2}-\d{2}[T ]\d{2}:\d{2}:\d{2}(\.\d+)?(Z|[+-]\d{2}:\d{2})?)x");
    static const std::regex codigo(R"x(("(codigooff|contra_vale_off)":")\d+")x");
    static const std::regex cupons(R"x(("cupons":\[)[^\]]*\])x");
    static const std::regex certificado(R"x(("certificado":\{[^{}]*"vencimento":")\d{4}-\d{2}-\d{2}")x");
    texto = std::regex_replace(texto, instante, "<instante>");
    texto = std::regex_replace(texto, codigo, "$1<codigo>\"");
    texto = std::regex_replace(texto, certificado, "$1<vencimento>\"");
    return std::regex_replace(texto, cupons, "$1<cupons>]");
}

// Where two texts part, with what each holds around it.
std::string ondeDifere(const std::string& obtido, const std::string& esperado) {
    std::size_t i = 0;
    while (i < obtido.size() && i < esperado.size() && obtido[i] == esperado[i])
        ++i;
    const std::size_t de = i > 120 ? i - 120 : 0;
    return "first difference at byte " + std::to_string(i) + "\n got:      ..." + obtido.substr(de, 240) +
           "\n expected: ..." + esperado.substr(de, 240);
}

// The finish takes the way asked while it lives.
struct EscritaForcada {
    explicit EscritaForcada(sale::seams::EscritaDaConclusao escrita) {
        sale::seams::finishWriting.fill([escrita] { return escrita; });
    }
    ~EscritaForcada() { sale::seams::finishWriting.clear(); }
    EscritaForcada(const EscritaForcada&) = delete;
    EscritaForcada& operator=(const EscritaForcada&) = delete;
};

TEST_P(ConclusaoProvaTest, DeixaOMesmoTextoEAsMesmasLinhas) {
    const test::RelogioFixo relogio(test::horaLoja(QDate(2026, 3, 10), QTime(10, 15, 30)));
    const CasoProva& caso = GetParam().caso;
    FechamentoProva f = caso.montar(*this);
    if (HasFatalFailure()) return;
    {
        const EscritaForcada escrita(GetParam().escrita);
        ASSERT_TRUE(sale::ConcluirVenda(f.dados, f.pagamento));
    }

    std::string obtido = "== fila\n";
    for (const std::string& entrada :
         test::rows(startup::banco(), "select json from sincronizacao order by id"))
        obtido += entrada + "\n";
    obtido = mascarado(obtido + linhasDeixadas());

    const fs::path arquivo =
        fs::path(::pdv::test::caminho::provaConclusao) / (std::string(caso.nome) + ".txt");
    if (const char* update = std::getenv("PDV_UPDATE_GOLDEN");
        update && std::string(update) == "1" &&
        GetParam().escrita == sale::seams::EscritaDaConclusao::Derivada) {
        test::writeFile(arquivo, obtido);
        GTEST_SKIP() << "rewrote " << arquivo;
    }
    ASSERT_TRUE(fs::exists(arquivo)) << arquivo;
    const std::string esperado = test::readFile(arquivo);
    EXPECT_TRUE(obtido == esperado) << arquivo << "\n" << ondeDifere(obtido, esperado);
}

using P = ConclusaoProvaTest;

const std::vector<CasoProva> kCasosProva = {
    {"quantidade_zero",
     [](P& t) {
         const int64_t v = t.venda(2);
         P::item(v, 2, 10);
         P::item(v, 0, 10);
         return P::fechamento(v);
     }},
    {"residuo_do_desconto",
     [](P& t) {
         const int64_t v = t.venda(1);
         for (int i = 0; i < 3; ++i)
             P::item(v, 1, 0.35);
         return P::fechamento(v, {"efetivo"}, 10);
     }},
    {"cashback",
     [](P& t) {
         const int64_t v = t.venda(3);
         loja::sql("update vendas set total_cashback = 0.4 where hibrido_id = ?", {v});
         P::item(v, 2, 10);
         P::item(v, 1, 3.33);
         return P::fechamento(v, {"efetivo", "pix"});
     }},
    {"sem_st",
     [](P& t) {
         const int64_t v = t.venda(58);
         loja::sql("update vendas set cliente_endereco_id = 68, aplicar_st = 'false' where hibrido_id = ?",
                   {v});
         EXPECT_TRUE(sale::AdicionarItemVenda("7896000000361", v, false, 2, 0, -1));
         return P::fechamento(v);
     }},
    {"crediario",
     [](P& t) {
         loja::sql("update quv_pdv set active_checkout = 'false'");
         startup::Sessao().LimparCache();
         const int64_t v = t.venda(2);
         P::item(v, 2, 100);
         FechamentoProva f{test::conclusaoDeTeste(v, 200),
                           test::pagamentoDeTeste(50, {{"efetivo", 40}, {"credito", 10}, {"pix", 10}})};
         test::crediarioDeTeste(f.dados, 50, {50, 50, 50});
         return f;
     }},
    {"orcamento",
     [](P& t) {
         const int64_t v = t.venda(2);
         loja::sql("update vendas set serie_id = 4 where hibrido_id = ?", {v});
         P::item(v, 2, 50);
         FechamentoProva f = P::fechamento(v);
         f.dados.trocoContraVale = true;
         return f;
     }},
    {"troco_em_contra_vale",
     [](P& t) {
         const int64_t v = t.venda(2);
         P::item(v, 1, 100);
         FechamentoProva f{test::conclusaoDeTeste(v, 100), test::pagamentoDeTeste(100, {{"efetivo", 120}})};
         f.dados.trocoContraVale = true;
         return f;
     }},
    {"condicional_faturado",
     [](P& t) {
         const int64_t v = t.venda(2);
         const int64_t i = P::item(v, 1, 25);
         P::item(v, 2, 5);
         loja::sql("update venda_itens set condicional_item_id = 41 where hibrido_id = ?", {i});
         return P::fechamento(v);
     }},
    {"pre_venda",
     [](P& t) {
         const int64_t v = t.venda(2);
         loja::sql("update vendas set pre_venda_id = 88 where hibrido_id = ?", {v});
         P::item(v, 3, 7.5);
         return P::fechamento(v, {"efetivo", "credito"});
     }},
    {"taxa_de_entrega",
     [](P& t) {
         const int64_t v = t.venda(2);
         P::item(v, 1, 80);
         P::item(v, 2, 10);
         FechamentoProva f = P::fechamento(v, {"efetivo"}, 5, 12.5);
         f.dados.receberNaEntrega = true;
         return f;
     }},
    {"pesado",
     [](P& t) {
         const int64_t v = t.venda(1);
         P::item(v, 0.108, 1.99, "KG");
         P::item(v, 1.235, 2.999, "KG");
         return P::fechamento(v, {"efetivo"}, 7.5);
     }},
    // The header's weights are the items' sum as it stands, in the order the sale's item index
    // gives the rows (by product, then row): here the reverse of the order they were added in, and
    // 35/11 + 47/7 + 80/7 + 157/7 in doubles differs from the reverse in its 15th digit.
    {"pesos_somados_em_ordem",
     [](P& t) {
         const int64_t v = t.venda(2);
         const std::vector<std::pair<double, int>> pesos = {
             {157.0 / 7, 23}, {80.0 / 7, 22}, {47.0 / 7, 21}, {35.0 / 11, 20}};
         for (const auto& [peso, produto] : pesos) {
             const int64_t i = P::item(v, 1, 2.5);
             loja::sql(
                 "update venda_itens set produto_id = ?, peso_liquido = ?, peso_bruto = ? where hibrido_id = "
                 "?",
                 {produto, peso, peso * 2, i});
         }
         return P::fechamento(v);
     }},
    // A raffle current today: the coupons count the items' rows as the finish leaves them (132.50
    // less 10%: one coupon of 60, where the draft's rows would give two), so they are written
    // whatever way is asked.
    {"sorteio_vigente",
     [](P& t) {
         loja::sql(
             "insert into sorteio (id, descricao, status, datainicio, datasorteio, compra_minima, "
             "empresa_id) values (10, 'SORTEIO DE MARCO', 'vigente', '2026-03-01', '2026-03-31', 60, 1)");
         const int64_t v = t.venda(2);
         P::item(v, 3, 40);
         P::item(v, 1, 12.5);
         return P::fechamento(v, {"efetivo", "credito"}, 10);
     }},
    // The fiscal operations keyed by texts ("01"): the sale's coi_id 1 joins "01" as a number, but
    // bound alone it would compare as a text and find nothing, so the header's lookup texts are read
    // through the join (the header's row read back).
    {"juncao_nao_numerica",
     [](P& t) {
         loja::sql("alter table coi rename to coi_numerica");
         loja::sql(
             "create table coi as select cast(printf('%02d', id) as text) as id, descricao, tipo, cfop, "
             "ativo from coi_numerica");
         const int64_t v = t.venda(2);
         loja::sql("update vendas set coi_id = 1 where hibrido_id = ?", {v});
         P::item(v, 2, 15);
         return P::fechamento(v);
     }},
    {"um_item",
     [](P& t) {
         const int64_t v = t.venda(2);
         P::produtos(v, 1);
         return P::fechamento(v, {"efetivo", "credito", "pix"});
     }},
    {"cem_itens",
     [](P& t) {
         const int64_t v = t.venda(2);
         P::produtos(v, 100);
         return P::fechamento(v, {"efetivo", "credito", "pix"});
     }},
};

std::vector<ProvaNumModo> numModo(sale::seams::EscritaDaConclusao escrita) {
    std::vector<ProvaNumModo> provas;
    for (const CasoProva& caso : kCasosProva)
        provas.push_back({caso, escrita});
    return provas;
}

std::string nomeDaProva(const ::testing::TestParamInfo<ProvaNumModo>& info) {
    return info.param.caso.nome;
}

// One suite a way, so that the ways run side by side.
using E = sale::seams::EscritaDaConclusao;
INSTANTIATE_TEST_SUITE_P(Derivada, ConclusaoProvaTest, ::testing::ValuesIn(numModo(E::Derivada)),
                         nomeDaProva);
INSTANTIATE_TEST_SUITE_P(CabecalhoGravado, ConclusaoProvaTest,
                         ::testing::ValuesIn(numModo(E::CabecalhoGravado)), nomeDaProva);
INSTANTIATE_TEST_SUITE_P(ItensGravados, ConclusaoProvaTest, ::testing::ValuesIn(numModo(E::ItensGravados)),
                         nomeDaProva);
INSTANTIATE_TEST_SUITE_P(Gravada, ConclusaoProvaTest, ::testing::ValuesIn(numModo(E::Gravada)), nomeDaProva);

}  // namespace
