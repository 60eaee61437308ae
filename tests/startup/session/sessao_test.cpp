/*
 * Exercises TSessao against a bare database and a temporary home folder: terminal parameters read
 * from quv_pdv with their caching and LimparCache, also from another thread, the price-table and
 * delivery seams, company and seller lookups, conf.ini loading, saving and range limits, and the
 * company logo download. SetUp creates the data module, builds only the tables these tests read
 * with quv_pdv left empty, and then creates the session; TearDown empties the seams, releases the
 * session and destroys the data module. Configuration is read when a session is created, so tests
 * that write conf.ini release and re-create the session before checking.
 */
#include "startup/session/tobrik_pdv_sessao.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

#include "platform/db/query.h"
#include "platform/text/numbers.h"
#include "startup/base/rotinas.h"
#include "startup/database/quv_conexao.h"
#include "startup/database/tabelas_terminal.h"
#include "startup/session/configuracao.h"
#include "support/backoffice/sample_back_office.h"
#include "support/db_values.h"
#include "support/files.h"
#include "support/temp_home.h"

using namespace pdv::startup;
namespace db = pdv::platform::db;
namespace json = pdv::platform::json;

namespace {

// home_ is a member, so the temporary home exists before SetUp runs; conf.ini, log.txt and the
// logo folder all end up inside it.
class SessaoTest : public ::testing::Test {
  protected:
    void SetUp() override {
        DataModuleCreate();
        TConexao c;
        ASSERT_TRUE(c.ExecutaSQL(
            "drop table if exists quv_pdv;"
            "create table quv_pdv (token_local text, token_remoto text, apelido text, first_sinc text,"
            " modelo_default integer, id integer, layout text, active_checkout text, requisitar_vendedor "
            "text,"
            " conta_digital_id integer, permitir_entrada text, coid_saida_id integer, coid_entrada_id "
            "integer,"
            " tabela_preco_id integer, produtos_armazenamento_id integer, permitir_vendas text,"
            " permitir_busca_produtos text, requisitar_cpf_nota text, acima_de numeric, tabela_acima_de "
            "integer,"
            " tipo_acima_de text, canal_venda_id integer, conferencia_pre_venda text,"
            " venda_somente_atraves_de_pre_venda text, gerar_controle_entrega text, enviar_separacao text,"
            " requisitar_tipo_entrega text, conta_corrente_id integer, print_promissoria text, print_carne "
            "text,"
            " modelo_pre_venda text, update_table_sell text, empresa_id integer);"
            "create table empresa (id integer, empresa text, fantasia text, nomeresumido text, cnpj text,"
            " cidade text, uf text, logo_file text, log_url text);"
            "create table serie_fiscal (id integer, modelo_documento_id integer);"
            "create table vendas (hibrido_id integer primary key autoincrement, id integer, serie_id "
            "integer);"
            "create table usuario_schema (id integer, usuario_id integer, colaborador_id integer);"
            "create table pessoas (id integer, nome text);",
            "teste"));
        createSession();
    }
    void TearDown() override {
        // Seam callbacks capture test locals by reference, so they are emptied before the next
        // test.
        seams::priceTablePicker.fill({});
        seams::deliveryPrompt.fill({});
        releaseSession();
        Tdm::destroy();
    }

    void sql(const std::string& texto, pdv::test::SqlValues valores = {}) {
        pdv::test::execute(banco(), texto, valores);
    }
    // One column of the terminal row (the row is created on first use).
    void pdv(const std::string& coluna, db::Param valor) {
        // The update needs a row to change, so an empty quv_pdv gets one first.
        if (pdv::test::count(banco(), "quv_pdv") == 0) sql("insert into quv_pdv (token_local) values ('x')");
        // The column name goes into the SQL in double quotes while the value is bound, so nullptr
        // stores NULL, int64_t an integer and std::string text; several cases depend on the stored
        // type.
        sql("update quv_pdv set \"" + coluna + "\" = ?", {std::move(valor)});
    }

    pdv::test::TempHome home_;
};

// Turns a literal into std::string so that db::Param and json::Value receive it as text.
std::string t(const char* s) {
    return s;
}

// Every column is written before the first read, so each result shows only how that getter parses
// its text: the nickname loses its spaces, " true " still counts for pre-sale checking, and
// permitir_entrada "false" means entry is blocked.
TEST_F(SessaoTest, ParametrosDoTerminal) {
    TSessao& s = Sessao();
    pdv("layout", t("balcao"));
    pdv("active_checkout", t("true"));
    pdv("requisitar_vendedor", t("True"));  // the test is case-sensitive
    pdv("id", int64_t{7});
    pdv("conta_digital_id", int64_t{3});
    pdv("token_remoto", t("ABCD-1234"));
    pdv("permitir_entrada", t("false"));
    pdv("tabela_preco_id", int64_t{4});
    pdv("produtos_armazenamento_id", int64_t{9});
    pdv("permitir_vendas", t("true"));
    pdv("permitir_busca_produtos", t(" true"));  // not trimmed
    pdv("requisitar_cpf_nota", t("true"));
    pdv("canal_venda_id", int64_t{2});
    pdv("apelido", t("  Caixa 1 "));
    pdv("conferencia_pre_venda", t(" true "));
    pdv("venda_somente_atraves_de_pre_venda", t("true"));
    pdv("gerar_controle_entrega", t(" TRUE "));
    pdv("conta_corrente_id", int64_t{11});
    pdv("print_promissoria", t("true"));
    pdv("print_carne", t("false"));
    pdv("modelo_pre_venda", t("padrao"));
    pdv("update_table_sell", t(" true "));

    EXPECT_EQ(s.Layout(), "balcao");
    EXPECT_TRUE(s.CheckoutAtivo());
    EXPECT_TRUE(s.LerCheckoutAtivo());
    EXPECT_FALSE(s.RequisitarVendedor());
    EXPECT_EQ(s.PdvId(), 7);
    EXPECT_EQ(s.ContaDigitalId(), 3);
    EXPECT_EQ(s.TokenRemoto(), "ABCD-1234");
    EXPECT_TRUE(s.EntradaBloqueada());
    EXPECT_EQ(s.TabelaPrecoId(), 4);
    EXPECT_EQ(s.ArmazenamentoId(), 9);
    EXPECT_TRUE(s.PermitirVendas());
    EXPECT_FALSE(s.PermitirBuscaProdutos());
    EXPECT_TRUE(s.RequisitarCpfNota());
    EXPECT_EQ(s.CanalVendaId(), 2);
    EXPECT_EQ(s.ApelidoPdv(), "Caixa 1");
    EXPECT_TRUE(s.ConferenciaPreVenda());
    EXPECT_TRUE(s.VendaSomenteAtravesDePreVenda());
    EXPECT_FALSE(s.LerGerarControleEntrega());  // trimmed but case-sensitive
    EXPECT_TRUE(s.GerarControleEntrega());      // lower-cased and trimmed
    EXPECT_EQ(s.ContaCorrenteId(), 11);
    EXPECT_TRUE(s.PrintPromissoria());
    EXPECT_FALSE(s.PrintCarne());
    EXPECT_TRUE(s.ModeloPreVendaPadrao());
    EXPECT_TRUE(s.UpdateTableSell());

    // These two reflect the new values at once, so they are read from the table at every call:
    // "true" unblocks entry, and "Padrao" no longer matches the exact "padrao".
    pdv("permitir_entrada", t("true"));
    pdv("modelo_pre_venda", t("Padrao"));
    EXPECT_FALSE(s.EntradaBloqueada());
    EXPECT_FALSE(s.ModeloPreVendaPadrao());
}

// With quv_pdv empty, numbers read as 0 and text as empty, entry counts as blocked, the two
// directions fall back to 5 and 1, and with no empresa row EmpresaId is 0.
TEST_F(SessaoTest, SemLinhaDoTerminal) {
    TSessao& s = Sessao();
    EXPECT_EQ(s.Layout(), "");
    EXPECT_FALSE(s.CheckoutAtivo());
    EXPECT_EQ(s.PdvId(), 0);
    EXPECT_EQ(s.ContaDigitalId(), 0);
    EXPECT_EQ(s.TokenRemoto(), "");
    EXPECT_EQ(s.ArmazenamentoId(), 0);
    EXPECT_EQ(s.CanalVendaId(), 0);
    EXPECT_EQ(s.ContaCorrenteId(), 0);
    EXPECT_EQ(s.ApelidoPdv(), "");
    EXPECT_TRUE(s.EntradaBloqueada());
    EXPECT_EQ(s.CoiId("E"), 5);
    EXPECT_EQ(s.CoiId("S"), 1);
    EXPECT_FALSE(s.CarregarAcimaDe());
    EXPECT_EQ(s.EmpresaId(), 0);
}

// Traced: NULL, empty text, "abc" and "1,5" all fall back to 5 for entry and 1 for exit; 12 and
// 102 are used as stored; " 7 " is trimmed to 7 and "-3" is kept negative.
TEST_F(SessaoTest, CoiIdPorDirecao) {
    TSessao& s = Sessao();
    struct Caso {
        db::Param entrada, saida;
        int64_t e, outra;
    } casos[] = {
        {nullptr, nullptr, 5, 1},   {t(""), t(""), 5, 1},
        {t("abc"), t("1,5"), 5, 1}, {int64_t{12}, int64_t{102}, 12, 102},
        {t(" 7 "), t("-3"), 7, -3},
    };
    // Both columns are rewritten for each case, and the results follow them, so these values are
    // read again at every call.
    for (const auto& c : casos) {
        pdv("coid_entrada_id", c.entrada);
        pdv("coid_saida_id", c.saida);
        EXPECT_EQ(s.CoiId("E"), c.e);
        EXPECT_EQ(s.CoiId("S"), c.outra);
        EXPECT_EQ(s.CoiId("e"), c.outra);  // only "E" is the entry direction
    }
}

TEST_F(SessaoTest, CachesAteLimparCache) {
    TSessao& s = Sessao();
    pdv("layout", t(""));
    EXPECT_EQ(s.Layout(), "");
    pdv("layout", t("balcao"));
    EXPECT_EQ(s.Layout(), "balcao");  // an empty value is read again at every call

    pdv("active_checkout", t("true"));
    pdv("requisitar_vendedor", t("true"));
    pdv("produtos_armazenamento_id", int64_t{4});
    pdv("gerar_controle_entrega", t("true"));
    // These four reads fill the caches that the writes below leave untouched.
    EXPECT_TRUE(s.CheckoutAtivo());
    EXPECT_TRUE(s.RequisitarVendedor());
    EXPECT_EQ(s.ArmazenamentoId(), 4);
    EXPECT_TRUE(s.GerarControleEntrega());

    pdv("layout", t("checkout"));
    pdv("active_checkout", t("false"));
    pdv("requisitar_vendedor", t("false"));
    pdv("produtos_armazenamento_id", int64_t{8});
    pdv("gerar_controle_entrega", t("false"));
    // After the writes the cached getters still give the old values, while LerCheckoutAtivo, a
    // direct read, already sees "false".
    EXPECT_EQ(s.Layout(), "balcao");
    EXPECT_TRUE(s.CheckoutAtivo());
    EXPECT_FALSE(s.LerCheckoutAtivo());
    EXPECT_TRUE(s.RequisitarVendedor());
    EXPECT_EQ(s.ArmazenamentoId(), 4);

    // LimparCache drops the cached values, so the next reads load the rewritten row.
    s.LimparCache();
    EXPECT_EQ(s.Layout(), "checkout");
    EXPECT_FALSE(s.CheckoutAtivo());
    EXPECT_FALSE(s.RequisitarVendedor());
    EXPECT_EQ(s.ArmazenamentoId(), 8);
    // Read once per process, whatever LimparCache does; the plain read sees the change.
    EXPECT_TRUE(s.GerarControleEntrega());
    EXPECT_FALSE(s.LerGerarControleEntrega());
}

// Reads on this thread must always give the stored values while another thread keeps clearing the
// caches.
TEST_F(SessaoTest, LimparCacheDeOutraThreadDuranteLeituras) {
    TSessao& s = Sessao();
    pdv("layout", t("balcao"));
    pdv("active_checkout", t("true"));
    pdv("requisitar_vendedor", t("true"));
    pdv("produtos_armazenamento_id", int64_t{6});

    std::atomic<bool> parar{false};
    std::atomic<int> limpezas{0};
    std::thread limpador([&] {
        while (!parar) {
            s.LimparCache();
            ++limpezas;
        }
    });
    // Reads go on until the other thread has cleared the caches many times over.
    for (int i = 0; i < 400 || limpezas < 200; ++i) {
        ASSERT_EQ(s.Layout(), "balcao");
        ASSERT_TRUE(s.CheckoutAtivo());
        ASSERT_TRUE(s.RequisitarVendedor());
        ASSERT_EQ(s.ArmazenamentoId(), 6);
    }
    // The clearing thread is stopped and joined before the row is changed.
    parar = true;
    limpador.join();

    // A clear from the data thread after refreshed rows makes the next read see them.
    EXPECT_EQ(s.Layout(), "balcao");
    pdv("layout", t("checkout"));
    pdv("produtos_armazenamento_id", int64_t{2});
    // The clear runs on a thread that is joined before the next read, so the read comes after it.
    std::thread([&] { s.LimparCache(); }).join();
    EXPECT_EQ(s.Layout(), "checkout");
    EXPECT_EQ(s.ArmazenamentoId(), 2);
}

// With tabela_preco_id 0 the session looks for a chosen table instead; a stored non-zero id is
// used without asking.
TEST_F(SessaoTest, TabelaPrecoIdComJanelaDeEscolha) {
    TSessao& s = Sessao();
    pdv("tabela_preco_id", int64_t{0});

    // Without the window nothing is chosen: the picker field is read as it is.
    s.IdSelecionado = "";
    // Without the picker, IdSelecionado is read as a whole number: "" gives 0 and "3" gives 3.
    EXPECT_EQ(s.TabelaPrecoId(), 0);
    s.IdSelecionado = "3";
    EXPECT_EQ(s.TabelaPrecoId(), 3);

    int aberturas = 0;
    std::string escolha;
    // Stands for the window: an empty choice closes it with nothing chosen; otherwise the choice
    // is stored in IdSelecionado and returned as a number, 0 if it is none.
    seams::priceTablePicker.fill([&]() -> std::optional<int64_t> {
        ++aberturas;
        if (escolha.empty()) return std::nullopt;
        Sessao().IdSelecionado = escolha;
        return pdv::platform::text::parseWhole(escolha).value_or(0);
    });
    escolha = "8";
    // Traced: "8" gives 8; an empty choice leaves IdSelecionado at "8", so 8 again; "abc" is
    // stored but is no whole number, so 0.
    EXPECT_EQ(s.TabelaPrecoId(), 8);
    escolha = "";  // closed without a choice: the previous value stays
    EXPECT_EQ(s.TabelaPrecoId(), 8);
    escolha = "abc";
    EXPECT_EQ(s.TabelaPrecoId(), 0);
    EXPECT_EQ(aberturas, 3);  // shown at every call, the choice is not stored

    pdv("tabela_preco_id", int64_t{5});
    // The stored id 5 wins and the picker is not shown again.
    EXPECT_EQ(s.TabelaPrecoId(), 5);
    EXPECT_EQ(aberturas, 3);
}

TEST_F(SessaoTest, CanalVendaComPerguntaDelivery) {
    TSessao& s = Sessao();
    pdv("canal_venda_id", int64_t{2});
    int perguntas = 0;
    // The prompt receives the terminal's channel and returns the one to use instead.
    seams::deliveryPrompt.fill([&](int64_t canal) {
        ++perguntas;
        EXPECT_EQ(canal, 2);
        return int64_t{7};
    });
    EXPECT_EQ(s.CanalVendaId(), 2);  // option off: no question
    EXPECT_EQ(perguntas, 0);
    // With the option on and the prompt present, its answer 7 replaces the stored 2.
    s.Config.set("canalVenda", true);
    EXPECT_EQ(s.CanalVendaId(), 7);
    EXPECT_EQ(perguntas, 1);
    seams::deliveryPrompt.fill({});
    // Without the prompt, the option alone changes nothing.
    EXPECT_EQ(s.CanalVendaId(), 2);
}

// Each case sets acima_de and its type and presets the three results to 99 to see which ones the
// call writes. Traced: NULL, 0, "", "abc" and -4 return false and zero all three; 10 with "Q" sets
// quantity 10 and table 2; 100 with " p " sets value 100, the type trimmed and its case ignored;
// 150.5 with "P" stores the value and table yet returns false; 10.5 with "Q" stores only the
// table.
TEST_F(SessaoTest, CarregarAcimaDe) {
    TSessao& s = Sessao();
    struct Caso {
        db::Param acimaDe;
        const char* tipo;
        bool resultado;
        double valor;
        int64_t quantidade, tabela;
    } casos[] = {
        {nullptr, "Q", false, 0, 0, 0},     {int64_t{0}, "Q", false, 0, 0, 0},
        {t(""), "P", false, 0, 0, 0},       {t("abc"), "P", false, 0, 0, 0},
        {int64_t{10}, "Q", true, 0, 10, 2}, {int64_t{100}, " p ", true, 100, 0, 2},
        {150.5, "P", false, 150.5, 0, 2},  // a fractional threshold: by value, but reported off
        {10.5, "Q", false, 0, 0, 2},        {int64_t{-4}, "Q", false, 0, 0, 0},
    };
    pdv("tabela_acima_de", int64_t{2});
    for (const auto& c : casos) {
        pdv("acima_de", c.acimaDe);
        pdv("tipo_acima_de", t(c.tipo));
        s.AcimaDeValor = 99;
        s.AcimaDeQuantidade = 99;
        s.AcimaDeTabela = 99;
        EXPECT_EQ(s.CarregarAcimaDe(), c.resultado) << c.tipo;
        EXPECT_DOUBLE_EQ(s.AcimaDeValor, c.valor) << c.tipo;
        EXPECT_EQ(s.AcimaDeQuantidade, c.quantidade) << c.tipo;
        EXPECT_EQ(s.AcimaDeTabela, c.tabela) << c.tipo;
    }
}

TEST_F(SessaoTest, SeparacaoETipoEntregaPorModeloDaSerie) {
    TSessao& s = Sessao();
    // Series 1 is document model 3 and series 2 model 4; sale 10 uses series 1 and sale 11 series
    // 2.
    sql("insert into serie_fiscal (id, modelo_documento_id) values (1, 3), (2, 4)");
    sql("insert into vendas (hibrido_id, serie_id) values (10, 1), (11, 2)");

    pdv("enviar_separacao", t(" true "));
    pdv("requisitar_tipo_entrega", t("true "));
    // With both columns true once trimmed, sale 10 is sent for separation and sale 11, a quote, is
    // not.
    EXPECT_TRUE(s.EnviarSeparacao("10"));
    EXPECT_FALSE(s.EnviarSeparacao("11"));  // a quote
    // With the second argument true the quote gets no delivery-type question; with false it does.
    EXPECT_TRUE(s.RequisitarTipoEntrega("10", true));
    EXPECT_FALSE(s.RequisitarTipoEntrega("11", true));
    EXPECT_TRUE(s.RequisitarTipoEntrega("11", false));
    EXPECT_TRUE(s.EnviarSeparacao("11' or '1'='1"));  // the id is a value, not SQL: no sale, no quote

    // "false" and NULL turn both off, whatever the sale.
    pdv("enviar_separacao", t("false"));
    pdv("requisitar_tipo_entrega", nullptr);
    EXPECT_FALSE(s.EnviarSeparacao("10"));
    EXPECT_FALSE(s.RequisitarTipoEntrega("10", false));
}

TEST_F(SessaoTest, EmpresaIdCarregaOsSeisCampos) {
    TSessao& s = Sessao();
    sql("insert into empresa (id, empresa, fantasia, nomeresumido, cnpj, cidade, uf) values"
        " (3, 'Loja Exemplo Ltda', 'Loja Exemplo', 'Centro', '11222333000181', 'Campinas', 'SP'),"
        " (4, 'Outra', 'Outra', 'Outra', '1', 'Valinhos', 'MG')");
    // Of the two companies, the row with id 3 is the one loaded; besides returning the id, the
    // call fills the six text fields.
    EXPECT_EQ(s.EmpresaId(), 3);
    EXPECT_EQ(s.EmpresaRazao, "Loja Exemplo Ltda");
    EXPECT_EQ(s.EmpresaFantasia, "Loja Exemplo");
    EXPECT_EQ(s.EmpresaNomeResumido, "Centro");
    EXPECT_EQ(s.EmpresaCnpj, "11222333000181");
    EXPECT_EQ(s.EmpresaCidade, "Campinas");
    EXPECT_EQ(s.EmpresaUf, "SP");

    // Read at every call.
    sql("update empresa set cidade = NULL, uf = 'RJ' where id = 3");
    // The row is read again at every call, and a NULL city becomes an empty string.
    EXPECT_EQ(s.EmpresaId(), 3);
    EXPECT_EQ(s.EmpresaCidade, "");
    EXPECT_EQ(s.EmpresaUf, "RJ");
}

TEST_F(SessaoTest, VendedorPadraoPelaOpcao) {
    TSessao& s = Sessao();
    sql("insert into usuario_schema (id, usuario_id, colaborador_id) values (1, 1, 50), (2, 2, NULL)");
    sql("insert into pessoas (id, nome) values (50, 'Vendedora')");
    // VendedorPadrao gives the colaborador_id of the logged user's usuario_schema row, but only
    // while the option is on.
    s.UsuarioId = 1;
    EXPECT_EQ(s.VendedorPadrao(), 0);  // option off
    // The option's key is used as it is spelled in the configuration.
    s.Config.set("VendendorDefault", true);
    EXPECT_EQ(s.VendedorPadrao(), 50);
    s.UsuarioId = 2;
    // A NULL colaborador_id and a user with no row both give 0.
    EXPECT_EQ(s.VendedorPadrao(), 0);
    s.UsuarioId = 9;
    EXPECT_EQ(s.VendedorPadrao(), 0);
}

// ---------------------------------------------------------------------------------------------
// Configuration

TEST_F(SessaoTest, ConfiguracaoSemArquivoDaOsPadroes) {
    // Without conf.ini every setting takes its default.
    TSessao& s = Sessao();
    EXPECT_FALSE(std::filesystem::exists(home_ / "conf.ini"));
    EXPECT_EQ(s.ConfColunas(), 48);
    EXPECT_EQ(s.ConfPrintDireto(), true);
    EXPECT_EQ(s.ModeloImpressao(), "cupom");
    EXPECT_EQ(s.ModeloRelatorio(), "default");
    EXPECT_EQ(s.ConfJanela(), 2);
    EXPECT_FALSE(s.ConfSatMfe());
    EXPECT_EQ(s.ConfHostApi(), "");
    EXPECT_TRUE(s.ConfHistoricoBuscaProdutos());
    EXPECT_FALSE(s.ConfCanalVenda());
    EXPECT_FALSE(s.ConfVendedorDefault());

    const json::Object esperado = json::parseObject(
        R"({"porta":"","modelo":"","deviceparams":"","colunas":48,"espacoentrelinhas":5,"linhasbuffer":0,)"
        R"("linhaspular":1,"cortarpapel":true,"controleporta":false,"traduzirtags":true,"ignorartags":false,)"
        R"("arqlog":"","paginadecodigo":2,"printDireto":true,"printModelo":0,"modeloReport":0,"largura":0,)"
        R"("altura":0,"hri":true,"tipo":2,"larguramodulo":4,"errorlevel":0,"kc1":3,"kc2":3,"fatorx":1,)"
        R"("fatory":1,"numero":1,"tempoon":50,"tempooff":20,"sinalinvertido":false,"janela":2,"satMFE":false,)"
        R"("hostAPI":"","historicoBuscaProdutos":true,"canalVenda":false,"VendendorDefault":false})");
    // The whole configuration is compared as serialised text after both sides pass through the
    // same serialiser, so an added, missing or retyped member fails the test.
    EXPECT_EQ(s.Config.toJson(), esperado.toJson());
    EXPECT_FALSE(std::filesystem::exists(home_ / "conf.ini"));  // loading writes nothing
}

TEST_F(SessaoTest, ModeloImpressaoEModeloRelatorio) {
    TSessao& s = Sessao();
    // Traced: 0 to 3 each name a model, 4 and -1 fall to "matricial", the text "3" is parsed to 3,
    // and the text "x" reads as 0.
    const std::pair<json::Value, const char*> impressao[] = {
        {0, "cupom"},      {1, "matricial"}, {2, "espelhado"}, {3, "a4"}, {4, "matricial"},
        {-1, "matricial"}, {"3", "a4"},      {"x", "cupom"},  // text that is not a number reads as the
                                                              // default 0
    };
    for (const auto& [valor, texto] : impressao) {
        s.Config.set("printModelo", valor);
        EXPECT_EQ(s.ModeloImpressao(), texto) << valor.toJson();
    }
    // Only 1 selects the second report model; 0 and 2 give "default".
    const std::pair<int, const char*> relatorio[] = {{0, "default"}, {1, "krano"}, {2, "default"}};
    for (const auto& [valor, texto] : relatorio) {
        s.Config.set("MODELOREPORT", valor);  // member names ignore case
        EXPECT_EQ(s.ModeloRelatorio(), texto) << valor;
    }
    s.Config.set("colunas", 40);
    EXPECT_EQ(s.ConfColunas(), 40);  // read at each call
    // Text that is no number falls back to the default 48.
    s.Config.set("colunas", "abc");
    EXPECT_EQ(s.ConfColunas(), 48);
}

TEST_F(SessaoTest, SalvarECarregarMantemOutrasLinhas) {
    // The file uses CRLF line ends and holds a comment, sections and keys the session does not
    // manage; all of them must survive a save.
    home_.write("conf.ini",
                "; configuração da estação\r\n"
                "[geral]\r\n"
                "teste=true\r\n"
                "versao=1.25.08.01\r\n"
                "[PosPrinter]\r\n"
                "Colunas=40\r\n"
                "Extra=mantida\r\n"
                "[default_print]\r\n"
                "printer=2\r\n");
    releaseSession();
    TSessao& s = createSession();
    EXPECT_EQ(s.ConfColunas(), 40);

    // As the printer-options window puts its controls back.
    s.Config.set("porta", "TCP:192.168.0.50:9100");
    s.Config.set("modelo", 1);
    s.Config.set("colunas", 42);
    s.Config.set("cortarpapel", false);
    s.Config.set("printModelo", 2);
    s.Config.set("modeloReport", 1);
    s.Config.set("tempooff", 50);
    s.Config.set("janela", 1);
    s.Config.set("satMFE", true);
    s.Config.set("hostAPI", "10.0.0.5\r\n[x]");
    s.Config.set("canalVenda", true);
    ASSERT_TRUE(s.SalvarConfig());

    // Saved keys use the file's own names and case, booleans are written as 0 and 1, sections such
    // as [Sat] and [venda] are added, and new lines follow the file's CRLF ends.
    const std::string texto = home_.read("conf.ini");
    for (const char* linha :
         {"; configuração da estação\r\n", "[geral]\r\nteste=true\r\nversao=1.25.08.01\r\n",
          "Extra=mantida\r\n", "[default_print]\r\nprinter=2\r\n", "Colunas=42\r\n", "Modelo=1\r\n",
          "CortarPapel=0\r\n", "TraduzirTags=1\r\n", "printModelo=2\r\n",
          "[Sat]\r\nativacao=1\r\nhost=10.0.0.5[x]\r\n", "[venda]\r\ncanalVenda=1\r\n"}) {
        EXPECT_NE(texto.find(linha), std::string::npos) << linha << "\n" << texto;
    }

    // A restart reads what was written.
    releaseSession();
    TSessao& nova = createSession();
    EXPECT_EQ(nova.ConfColunas(), 42);
    EXPECT_EQ(nova.ModeloImpressao(), "espelhado");
    EXPECT_EQ(nova.ModeloRelatorio(), "krano");
    EXPECT_EQ(nova.ConfJanela(), 1);
    EXPECT_TRUE(nova.ConfSatMfe());
    EXPECT_EQ(nova.ConfHostApi(), "10.0.0.5[x]");
    EXPECT_TRUE(nova.ConfCanalVenda());
    EXPECT_EQ(nova.Config["modelo"].asString(), "1");  // the model is held as text
    EXPECT_FALSE(nova.Config["cortarpapel"].asBoolean());
    EXPECT_EQ(nova.Config["tempooff"].asInteger(), 50);

    // Reloading replaces what was changed in memory.
    nova.Config.set("colunas", 10);
    // CarregarConfig returns the same Config object it fills, and the value read back is the
    // file's 42.
    EXPECT_EQ(&nova.CarregarConfig(), &nova.Config);
    EXPECT_EQ(nova.ConfColunas(), 42);
}

TEST_F(SessaoTest, ValoresEstranhosNoArquivo) {
    // Each line holds a value the loader must cope with; the lines here end in LF alone.
    home_.write("conf.ini",
                "[PosPrinter]\n"
                "Colunas=abc\n"
                "EspacoEntreLinhas=   \n"
                "PaginaDeCodigo=12abc\n"
                "LinhasPular=-3\n"
                "CortarPapel=true\n"
                "ControlePorta=1x\n"
                "TraduzirTags=0\n"
                "Modelo=abc\n"
                "printModelo=99999999999\n"
                "[Barras]\n"
                "HRI=\n"
                "[Form]\n"
                "janela=1.5\n");
    releaseSession();
    TSessao& s = createSession();
    // Traced: "abc" and a blank value give the defaults 48 and 5, "12abc" is no number and gives
    // 2, a ControlePorta of "1x" counts as on, the model text is kept as it is, the oversized
    // printModelo ends as "cupom", and "1.5" gives the window default 2.
    EXPECT_EQ(s.ConfColunas(), 48);
    EXPECT_EQ(s.Config["espacoentrelinhas"].asInteger(), 5);
    EXPECT_EQ(s.Config["paginadecodigo"].asInteger(), 2);
    EXPECT_EQ(s.Config["linhaspular"].asInteger(), 0);  // the least the printer options allow
    EXPECT_FALSE(s.Config["cortarpapel"].asBoolean());  // only a first character "1" is true
    EXPECT_TRUE(s.Config["controleporta"].asBoolean());
    EXPECT_FALSE(s.Config["traduzirtags"].asBoolean());
    EXPECT_TRUE(s.Config["hri"].asBoolean());  // empty: the default
    EXPECT_EQ(s.Config["modelo"].asString(), "abc");
    EXPECT_EQ(s.ModeloImpressao(), "cupom");
    EXPECT_EQ(s.ConfJanela(), 2);

    // Odd values in memory are written as their defaults; the model text as a whole number.
    s.Config.set("espacoentrelinhas", "x");
    s.Config.set("ignorartags", json::Value());
    ASSERT_TRUE(s.SalvarConfig());
    const std::string texto = home_.read("conf.ini");
    // The lines end in LF because the loaded file's did.
    EXPECT_NE(texto.find("Modelo=0\n"), std::string::npos) << texto;
    EXPECT_NE(texto.find("EspacoEntreLinhas=5\n"), std::string::npos) << texto;
    EXPECT_NE(texto.find("IgnorarTags=0\n"), std::string::npos) << texto;
    EXPECT_NE(texto.find("Colunas=48\n"), std::string::npos) << texto;
}

// Numbers from the file are kept to what the printer-options window lets an operator choose.
TEST_F(SessaoTest, NumerosDoArquivoFicamNaFaixaDasOpcoes) {
    // Each case gives the section and key in the file, the member in Config, and the range the
    // options window allows.
    struct Caso {
        const char* secao;
        const char* chave;
        const char* membro;
        int64_t minimo;
        int64_t maximo;
    } casos[] = {
        {"PosPrinter", "Colunas", "colunas", 1, 999},
        {"PosPrinter", "EspacoEntreLinhas", "espacoentrelinhas", 0, 255},
        {"PosPrinter", "LinhasBuffer", "linhasbuffer", 0, 255},
        {"PosPrinter", "LinhasPular", "linhaspular", 0, 255},
        {"Barras", "Largura", "largura", 0, 5},
        {"Barras", "Altura", "altura", 0, 255},
        {"QRCode", "Tipo", "tipo", 1, 2},
        {"QRCode", "LarguraModulo", "larguramodulo", 1, 16},
        {"QRCode", "ErrorLevel", "errorlevel", 0, 3},
        {"Logo", "KC1", "kc1", 0, 126},
        {"Logo", "KC2", "kc2", 0, 126},
        {"Logo", "FatorX", "fatorx", 1, 4},
        {"Logo", "FatorY", "fatory", 1, 4},
        {"Gaveta", "Numero", "numero", 1, 2},
        {"Gaveta", "TempoOn", "tempoon", 50, 250},
        {"Gaveta", "TempoOff", "tempooff", 50, 250},
    };
    // Writes every key with the same value and re-creates the session; a pointer from an earlier
    // call is not used after a later one, which releases that session.
    auto carregar = [&](const std::string& valor) {
        std::string texto;
        for (const auto& c : casos)
            texto += std::string("[") + c.secao + "]\n" + c.chave + "=" + valor + "\n";
        home_.write("conf.ini", texto);
        releaseSession();
        return &createSession();
    };
    // Values above a key's maximum, up to the largest 32-bit int, are brought down to it.
    for (const char* valor : {"1000000000", "100000000", "2147483647"}) {
        TSessao* s = carregar(valor);
        for (const auto& c : casos)
            EXPECT_EQ(configInteger(s->Config, c.membro), c.maximo) << c.chave << "=" << valor;
    }
    // Negative values, down to the smallest 32-bit int, are raised to the key's minimum.
    for (const char* valor : {"-2147483648", "-1"}) {
        TSessao* s = carregar(valor);
        for (const auto& c : casos)
            EXPECT_EQ(configInteger(s->Config, c.membro), c.minimo) << c.chave << "=" << valor;
    }
    // Values inside the range stay as they are; so do the defaults of missing keys.
    TSessao* s = carregar("2");
    for (const auto& c : casos)
        EXPECT_EQ(configInteger(s->Config, c.membro), std::clamp<int64_t>(2, c.minimo, c.maximo)) << c.chave;
    EXPECT_EQ(s->ConfColunas(), 2);
    home_.write("conf.ini", "");
    releaseSession();
    // An empty file gives tempooff its default 20, below the 50 its range allows, so defaults are
    // not clamped.
    EXPECT_EQ(configInteger(createSession().Config, "tempooff"), 20);
}

TEST_F(SessaoTest, ArquivoIlegivelNaoDerrubaASessao) {
    // With a folder at that path, the file can be neither read nor written.
    std::filesystem::create_directories(home_ / "conf.ini");  // a folder where the file should be
    releaseSession();
    TSessao* s = nullptr;
    // Creating the session still succeeds and falls back to defaults; saving reports false.
    ASSERT_NO_THROW(s = &createSession());
    EXPECT_EQ(s->ConfColunas(), 48);
    EXPECT_FALSE(s->SalvarConfig());
}

// ---------------------------------------------------------------------------------------------
// Company logo

TEST_F(SessaoTest, LogoEmpresaBaixaUmaVezNaPastaDosLogos) {
    // The sample back office serves files over HTTP and records each request, so the request count
    // tells how many downloads happened.
    pdv::test::SampleBackOffice backoffice;
    backoffice.start();
    TSessao& s = Sessao();
    const std::string bmp = backoffice.baseUrl() + "files/tobrik.bmp";
    const std::string original = pdv::test::readFile(backoffice.dataDir() / "files" / "tobrik.bmp");
    // PastaAplicacao is the temporary home here, so the logo folder is home_/logo.
    const std::string pasta = PastaAplicacao() + "logo/";
    sql("insert into empresa (id, logo_file, log_url) values (1, 'logo.bmp', ?)", {bmp});

    // LogoEmpresa downloads log_url into the logo folder under logo_file, records the name in
    // conf.ini and returns the full path.
    EXPECT_EQ(s.LogoEmpresa(), pasta + "logo.bmp");
    EXPECT_FALSE(original.empty());
    EXPECT_EQ(home_.read("logo/logo.bmp"), original);
    EXPECT_FALSE(std::filesystem::exists(home_ / "logo.bmp"));
    EXPECT_EQ(LerConf(setting("logo", "fileName")), "logo.bmp");
    EXPECT_EQ(backoffice.requests().size(), 1u);

    // The same name recorded: no new download.
    EXPECT_EQ(s.LogoEmpresa(), pasta + "logo.bmp");
    EXPECT_EQ(backoffice.requests().size(), 1u);

    // A name with folder parts keeps only its base name, inside the logo folder; the picture's
    // own bytes decide, not its extension.
    sql("update empresa set logo_file = '../../fora.PNG', log_url = ?",
        {backoffice.baseUrl() + "files/default.jpg"});
    // Only "fora.PNG" remains of the name, and the bytes of default.jpg are accepted under it.
    EXPECT_EQ(s.LogoEmpresa(), pasta + "fora.PNG");
    EXPECT_TRUE(std::filesystem::exists(home_ / "logo" / "fora.PNG"));
    // Not in the test's own folders around the home, where "../../" leads.
    EXPECT_FALSE(std::filesystem::exists(home_.dir().parent_path() / "fora.PNG"));
    EXPECT_FALSE(std::filesystem::exists(home_.root() / "fora.PNG"));
    EXPECT_EQ(LerConf(setting("logo", "fileName")), "fora.PNG");
    EXPECT_EQ(backoffice.requests().size(), 2u);

    // Nothing safe left of the name, no name, or a name that is no picture (it could stand for
    // conf.ini, the program or the database): no logo, nothing asked, conf.ini untouched.
    home_.write("conf.ini.antes", home_.read("conf.ini"));
    // For each name the result is empty and no request is made; the refusals are written to
    // log.txt.
    for (const char* nome :
         {"..", "   ", "logos/", "conf.ini", "pdv", "quv.db", "logo.png.sh", ".png", "linha\nnova"}) {
        sql("update empresa set logo_file = ?", {t(nome)});
        EXPECT_EQ(s.LogoEmpresa(), "") << nome;
    }
    sql("update empresa set logo_file = NULL");
    EXPECT_EQ(s.LogoEmpresa(), "");
    EXPECT_EQ(home_.read("conf.ini"), home_.read("conf.ini.antes"));
    EXPECT_EQ(backoffice.requests().size(), 2u);
    EXPECT_NE(home_.read("log.txt").find("LogoEmpresa: tipo de arquivo do logo recusado: conf.ini"),
              std::string::npos);

    // Bytes that are no picture are refused and logged; a logo already there stays as it was.
    sql("update empresa set logo_file = 'logo.bmp', log_url = ?",
        {backoffice.baseUrl() + "files/leia-me.txt"});
    // Changing the recorded name makes the next call download logo.bmp again.
    GravarConf(setting("logo", "fileName"), "outro");
    // The download is no picture, so it is refused; the path is still returned and the old file
    // stays byte for byte.
    EXPECT_EQ(s.LogoEmpresa(), pasta + "logo.bmp");
    EXPECT_EQ(home_.read("logo/logo.bmp"), original);
    EXPECT_NE(home_.read("log.txt").find("LogoEmpresa: o arquivo do logo não é uma imagem"),
              std::string::npos);
    // Exactly two files remain in the logo folder, logo.bmp and fora.PNG, so the refused download
    // leaves no file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home_ / "logo"), {}), 2);

    // A failed download is logged, the name is recorded all the same.
    sql("update empresa set logo_file = 'novo.png', log_url = ?",
        {backoffice.baseUrl() + "files/nao-existe.png"});
    // On HTTP 404 the path is returned and the name recorded, but no file is written.
    EXPECT_EQ(s.LogoEmpresa(), pasta + "novo.png");
    EXPECT_FALSE(std::filesystem::exists(home_ / "logo" / "novo.png"));
    EXPECT_EQ(LerConf(setting("logo", "fileName")), "novo.png");
    EXPECT_NE(home_.read("log.txt").find("LogoEmpresa: HTTP 404"), std::string::npos);
}

}  // namespace
