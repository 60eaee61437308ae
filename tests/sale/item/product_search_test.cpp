// The product search on a terminal of the sample shop: which variants it lists and in what order,
// its LIKE patterns, the same rows with and without the trigram index, the index kept in step with
// produtos, and the two messages that end a search.
#include "sale/item/product_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dialogs/dialogs.h"
#include "sale/venda_local.h"
#include "startup/database/estrutura.h"
#include "startup/database/quv_conexao.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "startup/sync/data_download.h"

namespace {

namespace db = pdv::platform::db;
namespace loja = pdv::test::loja;
namespace sale = pdv::sale;
using pdv::platform::dialogs::SilentAbort;
using Linhas = std::vector<std::string>;

class PesquisaProdutosTest : public pdv::test::VendaLocalTest {
  protected:
    void SetUp() override {
        VendaLocalTest::SetUp();
        verificar();
    }
    static void verificar() { ASSERT_TRUE(pdv::test::verificarIndicesProdutos()); }

    // A product of company 1 stocked in location 1 and priced in table 1.
    static void produto(int64_t id, const std::string& descricao, const std::string& gtin = {},
                        const std::string& referencia = {}, double saldo = 10) {
        loja::sql(
            "insert into produtos (id, descricao, tipo_produto, gtin, referencia, unidade_id, marca_id, "
            "ativo, "
            "gradeamento_id) values (?, ?, 'P', ?, ?, 1, 1, 'true', 0)",
            {id, descricao, gtin.empty() ? db::Param(nullptr) : db::Param(gtin),
             referencia.empty() ? db::Param(nullptr) : db::Param(referencia)});
        loja::sql("insert into produtos_empresa (id, produto_id, empresa_id, ativo) values (?, ?, 1, 'true')",
                  {id, id});
        loja::sql(
            "insert into produtos_estoque (id, produto_empresa_id, produto_armazenamento_id, "
            "saldo_gerencial) "
            "values (?, ?, 1, ?)",
            {id, id, saldo});
        loja::sql(
            "insert into produtos_preco_venda (id, produto_empresa_id, produto_id, tabela_id, valor, ativo) "
            "values (?, ?, ?, 1, 9.9, 'true')",
            {id, id, id});
    }

    // "id/grade" of each row, in order.
    static Linhas pesquisa(const sale::FiltrosPesquisaProduto& f, bool indice, int64_t tabela = 1) {
        const sale::ConsultaProduto c = sale::MontarPesquisaProdutos(f, 1, 1, tabela, indice);
        db::Query q(pdv::startup::banco());
        c.preparar(q);
        Linhas r;
        for (q.open(); !q.eof(); q.next())
            r.push_back(q.fieldByName("id").asString() + "/" + q.fieldByName("gradeamento_id").asString());
        return r;
    }
    // The (trigram, rowid) pairs the index holds are exactly those a build from produtos as it
    // stands gives: no row missing, none stale.
    static void indiceConfere() {
        loja::sql(
            "create virtual table ref_busca using fts5(descricao, gtin, referencia, content='produtos',"
            " content_rowid='rowid', tokenize='trigram', detail=none, columnsize=0)");
        loja::sql("insert into ref_busca(ref_busca) values ('rebuild')");
        loja::sql("create virtual table temp.v_busca using fts5vocab(main, produtos_busca, instance)");
        loja::sql("create virtual table temp.v_ref using fts5vocab(main, ref_busca, instance)");
        EXPECT_NE(loja::valor("select count(*) from v_ref"), "0");
        EXPECT_EQ(loja::valor("select count(*) from (select term, doc from v_busca"
                              " except select term, doc from v_ref)"),
                  "0")
            << "stale entries";
        EXPECT_EQ(loja::valor("select count(*) from (select term, doc from v_ref"
                              " except select term, doc from v_busca)"),
                  "0")
            << "missing entries";
        loja::sql("drop table temp.v_busca");
        loja::sql("drop table temp.v_ref");
        loja::sql("drop table ref_busca");
    }
    static sale::FiltrosPesquisaProduto descricao(const std::string& texto) {
        sale::FiltrosPesquisaProduto f;
        f.descricao = texto;
        return f;
    }
};

TEST(PadraoPesquisa, BrancosViramCuringa) {
    EXPECT_EQ(sale::PadraoPesquisa("ARROZ"), "%ARROZ%");
    EXPECT_EQ(sale::PadraoPesquisa("arroz tipo 1"), "%arroz%tipo%1%");
    // The text as typed: a blank at either end is one more "%".
    EXPECT_EQ(sale::PadraoPesquisa(" a  b "), "%%a%%b%%");
    EXPECT_EQ(sale::PadraoPesquisa("50%_x'"), "%50%_x'%");
}

// Tricky texts give the same rows through the index as through LIKE alone, and the rows LIKE
// gives: blanks match any run in order, ASCII case is ignored (accented letters are not folded),
// "%" and "_" stay wildcards, a quote matches a quote.
TEST_F(PesquisaProdutosTest, MesmasLinhasComESemIndice) {
    ASSERT_TRUE(pdv::startup::IndiceBuscaProdutosPronto());
    produto(900001, "AÇÃO ZETA camisa Polo");
    produto(900002, "ação zeta CAMISA");
    produto(900003, "ZETA 50% OFF");
    produto(900004, "ZETA 50 OFF", "7899990000011", "REF_A1");
    produto(900005, "ZETA D'AGUA", "7899990000028", "REFXA1");
    produto(900006, "zeta camisa   listrada");

    struct Caso {
        const char* descricao;
        const char* gtin;
        const char* referencia;
        Linhas esperadas;
    };
    const Caso casos[] = {
        {"zeta camisa", "", "", {"900001/0", "900002/0", "900006/0"}},
        {"ZETA CAMISA POLO", "", "", {"900001/0"}},
        {"camisa zeta", "", "", {}},
        {"ação", "", "", {"900002/0"}},
        {"AÇÃO", "", "", {"900001/0"}},
        {"Ção zeta", "", "", {}},
        {"zeta 50%", "", "", {"900004/0", "900003/0"}},
        {"ZETA 50_OFF", "", "", {"900004/0"}},
        {"d'agua", "", "", {"900005/0"}},
        {"zeta", "999000", "", {"900004/0", "900005/0"}},
        {"", "", "ref_a1", {"900004/0", "900005/0"}},
        {"ze", "", "", {}},  // a short text is not indexed; the rows below are checked all the same
        {"  ", "", " a1", {"900004/0", "900005/0"}},
    };
    for (const Caso& c : casos) {
        sale::FiltrosPesquisaProduto f;
        f.descricao = c.descricao;
        f.gtin = c.gtin;
        f.referencia = c.referencia;
        const Linhas semIndice = pesquisa(f, false);
        EXPECT_EQ(pesquisa(f, true), semIndice) << c.descricao << "|" << c.gtin << "|" << c.referencia;
        if (std::string(c.descricao) != "ze") {
            EXPECT_EQ(semIndice, c.esperadas) << c.descricao << "|" << c.gtin << "|" << c.referencia;
        }
    }
    // The short text reads every row; it still finds the new products among the shop's.
    const Linhas ze = pesquisa(descricao("ze"), true);
    EXPECT_EQ(std::count(ze.begin(), ze.end(), "900003/0"), 1);
}

// With every box empty: the active variants of the company, stock location and price table, by
// description; a product without its company, stock or price row is not listed.
TEST_F(PesquisaProdutosTest, CaixasVaziasEListagem) {
    const Linhas todas = pesquisa({}, true);
    EXPECT_EQ(
        std::to_string(todas.size()),
        loja::valor("select count(*) from produtos p join produtos_empresa pe on pe.produto_id = p.id"
                    " and pe.empresa_id = 1 join produtos_estoque e on e.produto_empresa_id = pe.id"
                    " and e.produto_armazenamento_id = 1 join produtos_preco_venda v on v.produto_id = p.id"
                    " and v.tabela_id = 1 where p.ativo = 'true'"));
    ASSERT_GT(todas.size(), 100u);
    {
        db::Query q(pdv::startup::banco());
        sale::MontarPesquisaProdutos({}, 1, 1, 1, true).preparar(q);
        std::string anterior;
        for (q.open(); !q.eof(); q.next()) {
            std::string d = q.fieldByName("descricao").asString();
            for (char& ch : d)
                ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            EXPECT_LE(anterior, d);
            anterior = d;
        }
    }

    produto(900010, "QWERTY COMPLETO");
    produto(900011, "QWERTY SEM PRECO");
    loja::sql("delete from produtos_preco_venda where produto_id = 900011");
    produto(900012, "QWERTY SEM EMPRESA");
    loja::sql("update produtos_empresa set empresa_id = 2 where produto_id = 900012");
    produto(900013, "QWERTY OUTRO ESTOQUE");
    loja::sql("update produtos_estoque set produto_armazenamento_id = 2 where id = 900013");
    produto(900014, "QWERTY INATIVO");
    loja::sql("update produtos set ativo = 'false' where id = 900014");
    EXPECT_EQ(pesquisa(descricao("qwerty"), true), Linhas{"900010/0"});

    // Other boxes: the product code as typed, the brand through its table.
    sale::FiltrosPesquisaProduto f;
    f.codigoProduto = "900010";
    EXPECT_EQ(pesquisa(f, true), Linhas{"900010/0"});
    f.codigoProduto = "900010x";
    EXPECT_TRUE(pesquisa(f, true).empty());
    f = {};
    f.descricao = "qwerty";
    f.marca = loja::valor("select descricao from produtos_marcas where id = 1").substr(0, 3);
    EXPECT_EQ(pesquisa(f, true), Linhas{"900010/0"});
    f.marca = "nenhuma marca assim";
    EXPECT_TRUE(pesquisa(f, true).empty());
}

// A product with grades lists one row per variant; a variant without its grade stock row reads
// a balance of 0.
TEST_F(PesquisaProdutosTest, VariantesESaldo) {
    const std::string id = loja::valor(
        "select p.id from produtos p join produtos_gradeamento g on g.id = p.gradeamento_id"
        " group by p.id having count(*) >= 2 limit 1");
    ASSERT_FALSE(id.empty());
    sale::FiltrosPesquisaProduto f;
    f.codigoProduto = id;
    int64_t tabela = 1;
    std::vector<sale::LinhaPesquisaProduto> linhas = sale::PesquisarProdutos(f, tabela);
    ASSERT_GE(linhas.size(), 2u);
    EXPECT_EQ(std::to_string(linhas[0].id), id);
    EXPECT_EQ(linhas[0].id, linhas[1].id);
    EXPECT_NE(linhas[0].grade_id, linhas[1].grade_id);
    EXPECT_NE(linhas[0].n_grade_1 + linhas[0].n_grade_2, linhas[1].n_grade_1 + linhas[1].n_grade_2);

    loja::sql("delete from produtos_estoque_grade where produto_gradeamento_id = ?", {linhas[1].grade_id});
    const std::vector<sale::LinhaPesquisaProduto> depois = sale::PesquisarProdutos(f, tabela);
    ASSERT_EQ(depois.size(), linhas.size());
    EXPECT_EQ(depois[1].saldo, 0);
    EXPECT_EQ(depois[1].grade_id, linhas[1].grade_id);
}

// The triggers keep the index in step with inserts, updates and deletes of produtos; the wipe of
// a first import drops it and the next verification builds it from the rows there.
TEST_F(PesquisaProdutosTest, IndiceAcompanhaProdutos) {
    produto(900020, "XILOFONE AZUL");
    EXPECT_EQ(pesquisa(descricao("xilofone"), true), Linhas{"900020/0"});
    loja::sql("update produtos set descricao = 'TAMBOR AZUL' where id = 900020");
    EXPECT_TRUE(pesquisa(descricao("xilofone"), true).empty());
    EXPECT_EQ(pesquisa(descricao("tambor azul"), true), Linhas{"900020/0"});
    loja::sql("delete from produtos where id = 900020");
    EXPECT_TRUE(pesquisa(descricao("tambor"), true).empty());
    EXPECT_EQ(loja::valor("select count(*) from produtos_busca where descricao like '%tambor%'"), "0");
    indiceConfere();

    // An index that is not the one this version makes is made again, from the rows there.
    loja::sql("drop trigger produtos_busca_au");
    EXPECT_FALSE(pdv::startup::IndiceBuscaProdutosPronto());
    verificar();
    EXPECT_TRUE(pdv::startup::IndiceBuscaProdutosPronto());

    {
        pdv::startup::TConexao c;
        c.LimparBanco();
    }
    EXPECT_FALSE(pdv::startup::IndiceBuscaProdutosPronto());
    EXPECT_EQ(loja::valor("select count(*) from produtos"), "0");
    produto(900021, "XILOFONE VERDE");
    verificar();
    ASSERT_TRUE(pdv::startup::IndiceBuscaProdutosPronto());

    // A first import's script writes produtos under data-only rules; the index comes back whole.
    {
        std::ofstream(home_ / "script.db") << "insert into produtos (id, descricao, ativo) values (900022, "
                                              "'XILOFONE ROXO', 'true');\n";
        pdv::startup::TConexao c;
        ASSERT_TRUE(c.ImportarScript()) << home_.read("importacao.txt");
    }
    // The import leaves it empty, for the data download thread to fill after the login.
    EXPECT_TRUE(pdv::startup::IndiceBuscaProdutosEmCarga());
    EXPECT_EQ(loja::valor("select count(*) from produtos_busca where descricao like '%xilofone%'"), "0");
    EXPECT_TRUE(pdv::startup::ContinuarIndiceBuscaProdutos({}, {}));
    EXPECT_TRUE(pdv::startup::IndiceBuscaProdutosPronto());
    EXPECT_EQ(loja::valor("select group_concat(p.id) from produtos p where p.rowid in"
                          " (select rowid from produtos_busca where descricao like '%xilofone%')"),
              "900021,900022");
    indiceConfere();
}

// The index is read only when it narrows the search: a pattern that many rows match is read in
// description order instead (the same rows either way, see MesmasLinhasComESemIndice).
TEST_F(PesquisaProdutosTest, IndiceSoQuandoCompensa) {
    for (int i = 0; i < 5; ++i)
        produto(900060 + i, "ZABUMBA " + std::to_string(i), "78999900001" + std::to_string(i) + "0");
    struct Caso {
        const char* descricao;
        const char* gtin;
        int64_t denso;
        bool compensa;
    };
    const Caso casos[] = {
        {"zabumba", "", 6, true}, {"zabumba", "", 5, false}, {"zabumba", "0000120", 2, true},
        {"za", "", 6, false},     {"", "", 6, false},        {"zabumba 3", "", 2, true},
    };
    for (const Caso& c : casos) {
        sale::FiltrosPesquisaProduto f = descricao(c.descricao);
        f.gtin = c.gtin;
        const auto candidatos = sale::CandidatosBusca(f, c.denso);
        EXPECT_EQ(candidatos.has_value(), c.compensa) << c.descricao << " " << c.denso;
        if (!candidatos) continue;
        // Read through the rows the index gave: the rows LIKE alone gives.
        const sale::ConsultaProduto consulta = sale::MontarPesquisaProdutos(f, 1, 1, 1, *candidatos);
        db::Query q(pdv::startup::banco());
        consulta.preparar(q);
        Linhas r;
        for (q.open(); !q.eof(); q.next())
            r.push_back(q.fieldByName("id").asString() + "/" + q.fieldByName("gradeamento_id").asString());
        EXPECT_EQ(r, pesquisa(f, false)) << c.descricao;
        EXPECT_FALSE(r.empty());
    }
    loja::sql("drop trigger produtos_busca_ai");
    EXPECT_FALSE(sale::CandidatosBusca(descricao("zabumba"), 6));
}

// A code in the GTIN box is looked up in the index of produtos by gtin, also while the trigram
// index is being filled: the rows are those of LIKE alone (a code held anywhere in a gtin, ASCII
// case ignored, "_" a wildcard), and a code many gtins hold is left to the search in order.
TEST_F(PesquisaProdutosTest, CodigoPeloIndiceDoGtin) {
    produto(900070, "PANDEIRO A", "7899990000707");
    produto(900071, "PANDEIRO B", "17899990000707");
    produto(900072, "PANDEIRO C", "7899990000714");
    produto(900073, "PANDEIRO D", "ABC7899990000721");
    pdv::startup::IniciarIndiceBuscaProdutos();
    ASSERT_FALSE(pdv::startup::IndiceBuscaProdutosPronto());
    struct Caso {
        const char* gtin;
        const char* descricao;
        int64_t denso;
        Linhas esperadas;  // empty: left to the search in order
    };
    const Caso casos[] = {
        {"7899990000707", "", 50, {"900070/0", "900071/0"}},
        {"17899990000707", "", 50, {"900071/0"}},
        {"999000071", "pandeiro c", 50, {"900072/0"}},
        {"abc789", "", 50, {"900073/0"}},
        {"78999900007_4", "", 50, {"900072/0"}},
        {"7899990000707", "", 2, {}},
    };
    for (const Caso& c : casos) {
        sale::FiltrosPesquisaProduto f = descricao(c.descricao);
        f.gtin = c.gtin;
        const auto candidatos = sale::CandidatosBusca(f, c.denso);
        EXPECT_EQ(candidatos.has_value(), !c.esperadas.empty()) << c.gtin;
        if (!c.esperadas.empty()) {
            EXPECT_EQ(pesquisa(f, false), c.esperadas) << c.gtin;
        }
        if (!candidatos) continue;
        const sale::ConsultaProduto consulta = sale::MontarPesquisaProdutos(f, 1, 1, 1, *candidatos);
        db::Query q(pdv::startup::banco());
        consulta.preparar(q);
        Linhas r;
        for (q.open(); !q.eof(); q.next())
            r.push_back(q.fieldByName("id").asString() + "/" + q.fieldByName("gradeamento_id").asString());
        EXPECT_EQ(r, c.esperadas) << c.gtin;
    }
    // The whole search as the window runs it.
    int64_t tabela = 1;
    sale::FiltrosPesquisaProduto f;
    f.gtin = "7899990000707";
    const auto linhas = sale::PesquisarProdutos(f, tabela);
    ASSERT_EQ(linhas.size(), 2u);
    EXPECT_EQ(linhas[0].id, 900070);
    EXPECT_EQ(linhas[1].id, 900071);
}

// A big catalogue's index is filled in slices after the import: the search reads produtos alone
// until it is complete, and whatever changes produtos meanwhile (in a slice already filled or not
// yet) leaves the complete index exactly in step with the table.
TEST_F(PesquisaProdutosTest, IndicePreenchidoEmFatias) {
    for (int i = 0; i < 8; ++i)
        produto(900040 + i, "XILOFONE " + std::to_string(i));
    pdv::startup::IniciarIndiceBuscaProdutos();
    EXPECT_TRUE(pdv::startup::IndiceBuscaProdutosEmCarga());
    EXPECT_FALSE(pdv::startup::IndiceBuscaProdutosPronto());
    const std::string total = loja::valor("select count(*) from produtos");
    const int64_t meio = std::stoll(total) / 2;
    ASSERT_FALSE(pdv::startup::AvancarIndiceBuscaProdutos(meio));
    const std::string ate = loja::valor("select ate from produtos_busca_carga");
    EXPECT_EQ(loja::valor("select count(*) from produtos where rowid <= " + ate), std::to_string(meio));

    // Rows on both sides of the last one filled: text changed, other columns changed, deleted, new.
    const std::string dentro = loja::valor("select min(rowid) from produtos");
    const std::string fora = loja::valor("select max(rowid) from produtos");
    loja::sql("update produtos set descricao = 'TAMBOR DENTRO' where rowid = " + dentro);
    loja::sql("update produtos set ativo = ativo where rowid <= " + ate);
    loja::sql("update produtos set descricao = 'TAMBOR FORA', gtin = '7899990000035' where rowid = " + fora);
    loja::sql("delete from produtos where rowid in (" + dentro + " + 1, " + fora + " - 1)");
    produto(900050, "PANDEIRO NOVO");
    // A second change of a row not filled yet must leave nothing of its first.
    loja::sql("update produtos set descricao = 'TAMBOR NOVO' where id = 900050");
    loja::sql("update produtos set gtin = '7899990000042' where rowid = " + fora);
    // The search as the window runs it meanwhile: LIKE alone, every row.
    const Linhas tambores{"1/0", "900047/0", "900050/0"};
    EXPECT_EQ(pesquisa(descricao("tambor"), pdv::startup::IndiceBuscaProdutosPronto()), tambores);

    // Stopped after one slice, it goes on later from there; the pauses come between two slices.
    int slices = 0, pausas = 0;
    EXPECT_FALSE(pdv::startup::ContinuarIndiceBuscaProdutos([&] { return slices++ == 2; },
                                                            [&](std::chrono::milliseconds) { ++pausas; }, 2));
    EXPECT_EQ(pausas, 2);
    EXPECT_TRUE(pdv::startup::IndiceBuscaProdutosEmCarga());
    pdv::startup::DataDownloadPass passe(
        "token", [](const std::string&, const std::string&) {}, [](std::chrono::milliseconds) {});
    passe.CompletarIndiceBusca();
    ASSERT_TRUE(pdv::startup::IndiceBuscaProdutosPronto());
    EXPECT_FALSE(pdv::startup::IndiceBuscaProdutosEmCarga());
    indiceConfere();
    for (const char* texto : {"tambor", "xilofone", "7899990000035", "e"}) {
        sale::FiltrosPesquisaProduto g = descricao(texto);
        EXPECT_EQ(pesquisa(g, true), pesquisa(g, false)) << texto;
    }
    EXPECT_EQ(pesquisa(descricao("tambor"), true), tambores);
    // Complete, the index follows every row at once.
    loja::sql("update produtos set descricao = 'TAMBOR OUTRO' where id = 900041");
    EXPECT_EQ(pesquisa(descricao("tambor outro"), true), Linhas{"900041/0"});
    indiceConfere();
}

TEST_F(PesquisaProdutosTest, SemArmazenamentoOuTabela) {
    int64_t tabela = 0;
    loja::sql("update quv_pdv set tabela_preco_id = 0");
    pdv::startup::Sessao().LimparCache();
    EXPECT_THROW(sale::PesquisarProdutos({}, tabela), SilentAbort);
    EXPECT_EQ(dialogs_->texts(), Linhas{"Tabela de Preço padrão não informado(tabela_preco_id)"});

    loja::sql("update quv_pdv set produtos_armazenamento_id = 0");
    pdv::startup::Sessao().LimparCache();
    tabela = 1;
    EXPECT_THROW(sale::PesquisarProdutos({}, tabela), SilentAbort);
    EXPECT_EQ(dialogs_->texts().back(), "Tabela de Armazenamento não informado(armazenamento_id)");
}

}  // namespace
