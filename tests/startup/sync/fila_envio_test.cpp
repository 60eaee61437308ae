// The sale document and the upload queue entries, on the sample shop's tables.
#include "startup/sync/fila_envio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/dialogs/dialogs.h"
#include "startup/base/sync_flags.h"
#include "startup/loja_local.h"
#include "support/backoffice/sample_back_office.h"
#include "support/scripted_dialogs.h"
#include "support/temp_home.h"

using namespace pdv::startup;
using namespace pdv::test::loja;
namespace json = pdv::platform::json;

namespace {

// Each test gets a fresh data module with the sample shop loaded, an open session and the upload
// flag cleared. Its members give it a temporary home folder and scripted dialogs, so the tests can
// read log.txt and the texts of any message shown.
class FilaEnvioTest : public ::testing::Test {
  protected:
    // The sample shop is built once for the whole suite and kept behind this static pointer. SetUp
    // copies it into each test's new database, so no test sees rows written by another.
    static void SetUpTestSuite() { shop_ = new pdv::test::SampleShop(pdv::test::sampleDataDir()); }
    static void TearDownTestSuite() {
        delete shop_;
        shop_ = nullptr;
    }
    // DataModuleCreate comes first, since carregarLoja and abrirSessao work on the database it
    // creates. The flag is cleared last, so any check of SincronizarEnvio reflects only the test's
    // own calls.
    void SetUp() override {
        DataModuleCreate();
        carregarLoja(*shop_);
        abrirSessao("ABCDEF0123456789ABCDEF0123456789");
        SincronizarEnvio = false;
    }
    // Runs in the reverse order of SetUp: the session is released before the data module is
    // destroyed.
    void TearDown() override {
        releaseSession();
        Tdm::destroy();
    }

    // Gives member names in document order with duplicates kept, so comparing the result with a
    // vector checks order and repetition together.
    static std::vector<std::string> nomes(const json::Object& o) {
        std::vector<std::string> out;
        for (const auto& [nome, valor] : o)
            out.push_back(nome);
        return out;
    }
    // Counts members with that exact name. The enqueue test uses it to show that a name set more
    // than once ends up present only once.
    static int ocorrencias(const json::Object& o, const std::string& nome) {
        int n = 0;
        for (const auto& [k, v] : o)
            n += k == nome;
        return n;
    }
    // Reads the stored JSON text of one queue row by id and parses it back into an object.
    json::Object entradaNaFila(int64_t id) {
        return json::parseObject(valor("select json from sincronizacao where id = ?", {id}));
    }

    // Raw pointer owned by the suite: it is created in SetUpTestSuite and deleted and nulled in
    // TearDownTestSuite.
    static pdv::test::SampleShop* shop_;
    pdv::test::TempHome home_;
    pdv::test::ScopedDialogs dialogs_;
};

pdv::test::SampleShop* FilaEnvioTest::shop_ = nullptr;

TEST_F(FilaEnvioTest, DocumentoDaVendaTemOsMembrosNaOrdem) {
    const int64_t venda = criarVenda("doc");
    json::Object doc = MontarJsonVenda(std::to_string(venda));

    // The vendas columns first, then the lookup texts, then the objects and the items.
    std::vector<std::string> esperado;
    {
        // A query with limit 0 still reports its column names. The expected order therefore
        // follows the live vendas schema rather than a hand-kept copy.
        pdv::platform::db::Query q(banco());
        q.setSql("select * from vendas limit 0");
        q.open();
        for (int i = 0; i < q.fieldCount(); ++i)
            esperado.push_back(q.fieldName(i));
    }
    // After the columns come the lookup texts, then the model fields, then the nested customer,
    // items, company and certificate.
    for (const char* n : {"n_prazo", "n_meio_pagamento", "n_vendedor", "n_serie", "modelo", "modeloid",
                          "modeloDocumento", "n_coi", "n_modelo_documento_abreviado", "n_modelo_documento",
                          "tipo_forma", "cliente", "itens", "empresa", "certificado"})
        esperado.push_back(n);
    // Vector equality also compares order, so a member out of place fails the test here.
    EXPECT_EQ(nomes(doc), esperado);

    EXPECT_EQ(doc["hibrido_id"].asInteger(), venda);
    EXPECT_EQ(doc["obs"].asString(), "doc");
    EXPECT_EQ(doc["n_prazo"].asString(), "Cartão de crédito até 6x");
    EXPECT_EQ(doc["n_meio_pagamento"].asString(), "Cartão de crédito");
    EXPECT_EQ(doc["n_vendedor"].asString(), "Ana Paula Ribeiro");
    EXPECT_EQ(doc["n_serie"].asString(), "1");
    EXPECT_EQ(doc["modelo"].asString(), "DAV");
    EXPECT_EQ(doc["modeloid"].asInteger(), 3);
    EXPECT_EQ(doc["modeloDocumento"].asInteger(), 3);
    EXPECT_EQ(doc["n_coi"].asString(), "Venda de mercadoria");
    EXPECT_EQ(doc["n_modelo_documento_abreviado"].asString(), "DAV");
    EXPECT_EQ(doc["n_modelo_documento"].asString(), "Documento Auxiliar de Venda");
    EXPECT_EQ(doc["tipo_forma"].asString(), "cartao");

    // The customer with the sale's address and an active phone.
    json::Object& cliente = doc["cliente"].asObject();
    EXPECT_EQ(cliente["nome"].asString(), "Rafael Lopes Lima");
    EXPECT_EQ(cliente["endereco"].asString(), "Rua José Paulino");
    EXPECT_EQ(cliente["fone"].asString(), "19986700137");

    json::Array& itens = doc["itens"].asArray();
    // Asserted rather than expected, because the lines below index items 0 and 1.
    ASSERT_EQ(itens.size(), 2u);
    EXPECT_EQ(itens[0].asObject()["descricao"].asString(), "doc item 1");
    // ((10 x 7.5) / 100) x 2
    EXPECT_DOUBLE_EQ(itens[1].asObject()["tdesconto"].asNumber(), 1.5);
    EXPECT_EQ(doc["empresa"].asObject()["cnpj"].asString(), "11222333000181");
    EXPECT_EQ(doc["certificado"].asObject()["file_name"].asString(), "certificado-homologacao.pfx");
}

TEST_F(FilaEnvioTest, LookupsAusentesEClienteSemEnderecoNemFone) {
    const int64_t venda = criarVenda("sem");
    // The prazo key and the address key point at no row, seller and operation are null, and
    // customer 1 is the sample's final consumer.
    sql("update vendas set prazo_id = 999, vendedor_id = null, coi_id = null, cliente_endereco_id = 999, "
        "cliente_id = 1 where hibrido_id = ?",
        {venda});
    json::Object doc = MontarJsonVenda(std::to_string(venda));
    // A missing lookup gives an empty string, not a null or an absent member.
    EXPECT_EQ(doc["n_prazo"].asString(), "");
    EXPECT_EQ(doc["n_vendedor"].asString(), "");
    EXPECT_EQ(doc["n_coi"].asString(), "");
    json::Object& cliente = doc["cliente"].asObject();
    EXPECT_EQ(cliente["nome"].asString(), "CONSUMIDOR FINAL");
    EXPECT_EQ(cliente["endereco"].asString(), "");
    EXPECT_EQ(cliente["fone"].asString(), "");

    // A customer unknown locally gives the empty-row object.
    sql("update vendas set cliente_id = 99999 where hibrido_id = ?", {venda});
    // An unknown customer still gives the cliente member, as an empty object.
    EXPECT_TRUE(MontarJsonVenda(std::to_string(venda))["cliente"].asObject().empty());
}

// A sale's document derived once its header was written but not its totals is the document a
// write of the totals and a read of the row give: for a table of headers, each column in its
// stored form, the totals over the header's values, and the lookup texts of the keys the header
// holds (each key different from the others, keys of no row, a key taken away).
TEST_F(FilaEnvioTest, ODocumentoDerivadoEOQueSeLeDepoisDosTotais) {
    // Returns the id of the row at position depois in id order. The cases below use it to get keys
    // that exist in the sample tables.
    const auto primeiro = [](const char* tabela, int depois) {
        return std::stoll(valor(std::string("select id from ") + tabela + " order by id limit 1 offset ?",
                                {int64_t{depois}}));
    };
    // A case is a trace name plus an edit made to the built document before it is written as the
    // sale's header.
    struct Caso {
        const char* nome;
        std::function<void(json::Object&)> mudar;
    };
    // id and datacriacao as read, which the header's update leaves.
    const auto queFicam = [](const json::Object& doc) {
        json::Object l;
        for (const char* nome : {"id", "datacriacao"})
            if (const json::Value* m = doc.find(nome)) l.put(nome, *m);
        return l;
    };
    const int64_t prazo = primeiro("prazo_pagamento", 2);
    const int64_t meio = primeiro("meios_pagamento", 0);
    const int64_t serie = primeiro("serie_fiscal", 1);
    // The swap case only means something if the two picked ids differ.
    ASSERT_NE(prazo, meio);
    const Caso casos[] = {
        {"as chaves da leitura", [](json::Object&) {}},
        {"prazo e meio trocados",
         [&](json::Object& doc) {
             doc.set("prazo_id", prazo);
             doc.set("meio_pagamento_id", meio);
             doc.set("serie_id", serie);
         }},
        {"chaves sem linha",
         [](json::Object& doc) {
             doc.set("prazo_id", 999);
             doc.set("vendedor_id", 0);
             doc.set("coi_id", nullptr);
         }},
        {"textos e números nas colunas",
         [](json::Object& doc) {
             doc.set("obs", "");
             doc.set("dados_adicionais", nullptr);
             doc.set("total_entrada", 12.5);
         }},
    };
    // For each case, the document is built and edited, then its header is written. The document
    // derived from the totals is then compared with the one read back after the same totals are
    // actually written.
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        const int64_t venda = criarVenda(caso.nome);
        const std::string id = std::to_string(venda);
        json::Object doc = MontarJsonVenda(id);
        const json::Object lidos = queFicam(doc);
        caso.mudar(doc);
        // Writes the edited header, including the items and nested objects the document carries,
        // into the vendas row.
        TConexao().AtualizarJson("vendas", doc);
        const json::Object totais = json::parseObject(R"({"hibrido_id":)" + id +
                                                      R"(,"total_produtos":30.5,"total_desconto":1.25,)"
                                                      R"("total_nota":29.25,"total_custo":7})");
        // The JSON round trip gives the derived path its own copy, leaving doc for
        // MontarJsonVendaGravada below.
        json::Object copia = json::parseObject(doc.toJson());
        json::Array itens = doc["itens"].asArray();
        std::optional<json::Object> derivado = MontarJsonVendaDerivada(copia, totais, lidos, itens);
        ASSERT_TRUE(derivado.has_value());

        // The write goes through a copy, so totais itself is never handed to the call.
        json::Object escrito = totais;
        TConexao().AtualizarJson("vendas", escrito);
        json::Array lidosItens = doc["itens"].asArray();
        const json::Object lido = MontarJsonVendaGravada(id, std::move(doc), std::move(lidosItens));
        // The comparison is of serialized text, so member order and number formatting must match,
        // not just the values.
        EXPECT_EQ(derivado->toJson(), lido.toJson());
    }

    // A text with digits in a numeric column is SQLite's to convert: nothing is derived and the
    // items are left as they are, for the caller to write and read.
    const std::string id = std::to_string(criarVenda("texto"));
    json::Object doc = MontarJsonVenda(id);
    const json::Object lidos = queFicam(doc);
    TConexao().AtualizarJson("vendas", doc);
    json::Array itens = doc["itens"].asArray();
    // Serialized before the call, so the check after it shows the items were left untouched.
    const std::string antes = itens.toJson();
    // A quoted "7" for total_custo makes the derivation give up and return nullopt.
    EXPECT_FALSE(
        MontarJsonVendaDerivada(doc, json::parseObject(R"({"hibrido_id":)" + id + R"(,"total_custo":"7"})"),
                                json::Object(), itens)
            .has_value());
    EXPECT_EQ(itens.toJson(), antes);
}

// An id with no sale shows one message and then stops by throwing SilentAbort; dialogs_ records
// the text.
TEST_F(FilaEnvioTest, VendaInexistenteEncerraComMensagem) {
    EXPECT_THROW(MontarJsonVenda("424242"), pdv::platform::dialogs::SilentAbort);
    EXPECT_EQ(dialogs_->texts(), std::vector<std::string>{"Dados da Venda Invalido"});
}

TEST_F(FilaEnvioTest, EnfileirarCompletaEnfileiraEApagaEmUmaTransacao) {
    const int64_t outra = criarVenda("outra");
    const int64_t venda = criarVenda("fila", 1.0);
    // The password is set so that its absence from the queued text can be checked.
    sql("update parametros_certificado set senha = 'segredo-do-certificado'");
    json::Object doc = MontarJsonVenda(std::to_string(venda));
    // What the closing wizard put there is replaced, once.
    doc.put("pagamento", json::Array{1, 2});
    doc.put("pagamento", json::Array{3});
    doc.put("desdobramento", json::Array{});

    // With true the sale is queued; SemEnfileirarApagaSemFila passes false.
    EnfileirarVenda(doc, std::to_string(venda), true);

    EXPECT_TRUE(SincronizarEnvio);
    // Only this sale's local rows are deleted; the other sale keeps all of its rows.
    EXPECT_EQ(linhasLocais(venda), 0);
    EXPECT_EQ(linhasLocais(outra), pdv::test::loja::kLinhasPorVenda);
    ASSERT_EQ(contar("sincronizacao"), 1);

    // Every list the call fills appears exactly once, including pagamento and desdobramento, which
    // the test had already set.
    for (const char* n : {"financeiroBaixa", "financeiroBaixaItens", "financeiroLiquidacao", "pagamento",
                          "financeiro", "desdobramento", "serie_fiscal", "log"})
        EXPECT_EQ(ocorrencias(doc, n), 1) << n;
    EXPECT_EQ(doc["financeiroLiquidacao"].asArray().size(), 1u);
    EXPECT_EQ(doc["pagamento"], doc["financeiroLiquidacao"]);
    EXPECT_EQ(doc["financeiro"].asArray().size(), 2u);
    ASSERT_EQ(doc["desdobramento"].asArray().size(), 1u);
    EXPECT_EQ(doc["desdobramento"].asArray()[0].asObject()["status"].asString(), "A");
    // serie_fiscal carries every serie_fiscal row of the shop, not only the sale's own.
    EXPECT_EQ(doc["serie_fiscal"].asArray().size(), shop_->rows("serie_fiscal").size());
    EXPECT_EQ(doc["log"].asArray().size(), 1u);
    EXPECT_DOUBLE_EQ(doc["t_cashback"].asNumber(), 2.0);

    // The queued entry is the document, without the certificate password; the caller's copy
    // keeps it.
    const std::string texto = valor("select json from sincronizacao");
    // rfind with position 0 is a prefix test: the entry is wrapped under venda, with hibrido_id as
    // the first member.
    EXPECT_EQ(texto.rfind("{\"venda\":{\"hibrido_id\":", 0), 0u);
    EXPECT_EQ(texto.find("segredo-do-certificado"), std::string::npos);
    json::Object entrada = json::parseObject(texto);
    json::Object& copia = entrada["venda"].asObject();
    EXPECT_FALSE(copia["certificado"].asObject().contains("senha"));
    EXPECT_EQ(doc["certificado"].asObject()["senha"].asString(), "segredo-do-certificado");
    // Putting the password back makes the lengths equal, which shows it is the only text the
    // queued copy lost.
    copia["certificado"].asObject().put("senha", "segredo-do-certificado");
    EXPECT_EQ(json::Object(copia).toJson().size(), doc.toJson().size());
}

TEST_F(FilaEnvioTest, VendaEFilaGravadasComSincronizacaoTotal) {
    // A finished sale leaves its local rows and enters the queue on the connection of the thread
    // that finishes it, as does a register's entry; that connection syncs every commit to disk
    // (FULL, under WAL), so neither is lost to a power cut.
    anotarModoDaConexao("vendas", "delete");
    anotarModoDaConexao("sincronizacao", "insert");
    const int64_t venda = criarVenda("duravel");
    json::Object doc = MontarJsonVenda(std::to_string(venda));
    EnfileirarVenda(doc, std::to_string(venda), true);
    enqueueEntry(kEntradaCaixa, json::Object{{"id", 1}, {"status", "A"}});
    // Three recordings: the sale's delete, its queue insert, and the register entry's insert. The
    // sorted list holds one line per table.
    EXPECT_EQ(contar("modo_gravacao"), 3);
    EXPECT_EQ(modosAnotados(), (std::vector<std::string>{"sincronizacao|2|wal", "vendas|2|wal"}));
}

TEST_F(FilaEnvioTest, SemEnfileirarApagaSemFila) {
    const int64_t venda = criarVenda("put");
    json::Object doc = MontarJsonVenda(std::to_string(venda));
    // With false the local rows are still deleted, but no queue row is written and the flag stays
    // down.
    EnfileirarVenda(doc, std::to_string(venda), false);
    EXPECT_EQ(linhasLocais(venda), 0);
    EXPECT_EQ(contar("sincronizacao"), 0);
    EXPECT_FALSE(SincronizarEnvio);  // nothing queued, nothing to send
}

TEST_F(FilaEnvioTest, FalhaDesfazTudoSemLevantarAFlag) {
    const int64_t venda = criarVenda("falha");
    json::Object doc = MontarJsonVenda(std::to_string(venda));
    // The last delete fails, after the entry was written and the other rows deleted.
    sql("create trigger recusar before delete on financeiro begin select raise(abort, 'recusado'); end");
    EXPECT_THROW(EnfileirarVenda(doc, std::to_string(venda), true), std::exception);
    EXPECT_FALSE(SincronizarEnvio);
    // Everything is rolled back: all of the sale's rows are back and no entry remains.
    EXPECT_EQ(linhasLocais(venda), pdv::test::loja::kLinhasPorVenda);
    EXPECT_EQ(contar("sincronizacao"), 0);
    // The failure is logged to log.txt in the test's home folder under the function's name.
    EXPECT_NE(home_.read("log.txt").find("EnfileirarVenda"), std::string::npos);

    // Told that its caller rolls back, but called outside any transaction: still all or nothing.
    EXPECT_THROW(EnfileirarVenda(doc, std::to_string(venda), true, nullptr, true), std::exception);
    EXPECT_FALSE(SincronizarEnvio);
    EXPECT_EQ(linhasLocais(venda), pdv::test::loja::kLinhasPorVenda);
    EXPECT_EQ(contar("sincronizacao"), 0);

    // An id that is not a number reads nothing.
    SincronizarEnvio = false;
    // A non-numeric id is rejected with std::invalid_argument, and the flag stays down.
    EXPECT_THROW(EnfileirarVenda(doc, "12a", true), std::invalid_argument);
    EXPECT_FALSE(SincronizarEnvio);
}

TEST_F(FilaEnvioTest, VendaInexistenteEnfileiraODocumentoComListasVazias) {
    // No sale 777 exists locally; the bare document is still queued, its lists are added empty and
    // itens is never filled.
    json::Object doc{{"hibrido_id", 777}};
    EnfileirarVenda(doc, "777", true);
    EXPECT_EQ(contar("sincronizacao"), 1);
    EXPECT_TRUE(doc["financeiro"].asArray().empty());
    EXPECT_TRUE(doc["itens"].isNull());
}

TEST_F(FilaEnvioTest, AbaterCashback) {
    // Each case gives a quantity and a per-item cashback, plus convertida (a null value means the
    // member is left out). It also gives the expected item values and the amount each item takes
    // off the sale totals.
    struct Caso {
        const char* nome;
        double quantidade, cashback;
        json::Value convertida;
        double valorFinal, lucro, produtos, total;
    };
    // In the first case each item loses 1.0 from lucro and vl_produtos, and valor_final drops by
    // 1.0/2 to 9.5. Two items take 2 off each total, and t_cashback becomes 2. With quantity 0,
    // valor_final stays at 10.
    const Caso casos[] = {
        {"um real em duas unidades", 2, 1.0, json::Value(), 9.5, 3.0, 19.0, 1.0},
        {"sem cashback", 2, 0, json::Value(false), 10, 4, 20, 0},
        {"convertida texto", 2, 1.0, json::Value("TRUE"), 10, 4, 20, 0},
        {"convertida numero", 2, 1.0, json::Value(1), 10, 4, 20, 0},
        {"quantidade zero", 0, 1.0, json::Value("false"), 10, 3.0, 19.0, 1.0},
        {"cashback negativo", 2, -1.0, json::Value(), 10, 5.0, 21.0, -1.0},
    };
    for (const Caso& c : casos) {
        json::Object doc{{"total_produtos", 100}, {"total_nota", 90}, {"total_lucro", 40}, {"t_cashback", 0}};
        if (!c.convertida.isNull()) doc.put("convertida", c.convertida);
        json::Array itens;
        for (int i = 0; i < 2; ++i) {
            itens.add(json::Object{{"quantidade", c.quantidade},
                                   {"vl_cashback", c.cashback},
                                   {"valor_final", 10},
                                   {"lucro", 4},
                                   {"vl_produtos", 20}});
        }
        doc.put("itens", std::move(itens));
        // Worked out before the call; a null, false or "false" value counts as not converted, and
        // then t_cashback should equal the amount deducted.
        const bool convertida = c.convertida.asBoolean();
        AbaterCashback(doc);
        for (json::Value& v : doc["itens"].asArray()) {
            json::Object& item = v.asObject();
            EXPECT_DOUBLE_EQ(item["valor_final"].asNumber(), c.valorFinal) << c.nome;
            EXPECT_DOUBLE_EQ(item["lucro"].asNumber(), c.lucro) << c.nome;
            EXPECT_DOUBLE_EQ(item["vl_produtos"].asNumber(), c.produtos) << c.nome;
        }
        // Both items together take twice the per-item amount off each sale total.
        const double total = 2 * c.total;
        EXPECT_DOUBLE_EQ(doc["total_produtos"].asNumber(), 100 - total) << c.nome;
        EXPECT_DOUBLE_EQ(doc["total_nota"].asNumber(), 90 - total) << c.nome;
        EXPECT_DOUBLE_EQ(doc["total_lucro"].asNumber(), 40 - total) << c.nome;
        EXPECT_DOUBLE_EQ(doc["t_cashback"].asNumber(), convertida ? 0 : total) << c.nome;
        // Read, so present (null) when it was missing.
        EXPECT_TRUE(doc.contains("convertida")) << c.nome;
    }

    // The sale's cashback is the items' summed as money: three of 0,10 are 0,30, not a double's
    // 0,30000000000000004.
    json::Array itens;
    for (int i = 0; i < 3; ++i)
        itens.add(
            json::Object{{"quantidade", 1}, {"vl_cashback", 0.1}, {"valor_final", 1}, {"vl_produtos", 1}});
    json::Object doc{
        {"total_produtos", 3}, {"total_nota", 3}, {"total_lucro", 1}, {"itens", std::move(itens)}};
    AbaterCashback(doc);
    // Exact equality rather than EXPECT_DOUBLE_EQ, so the money rounding of 0.1 + 0.1 + 0.1 to 0.3
    // is actually checked.
    EXPECT_EQ(doc["t_cashback"].asNumber(), 0.3);
    EXPECT_EQ(doc["total_nota"].asNumber(), 3 - 0.3);
}

TEST_F(FilaEnvioTest, FormatosDasEntradas) {
    json::Object caixa{{"hibrido_id", 3}, {"status", "F"}, {"obs", "a/b"}};
    // The object is wrapped under the entry kind's key, and the slash is written escaped as \/.
    EXPECT_EQ(buildQueueEntry(kEntradaCaixa, caixa),
              R"({"caixa":{"hibrido_id":3,"status":"F","obs":"a\/b"}})");
    EXPECT_EQ(buildQueueEntry(kEntradaPreVenda, json::Object{{"comanda", "12"}}),
              R"({"preVenda":{"comanda":"12"}})");
    EXPECT_EQ(buildQueueEntry(kEntradaLogFinanceiro, json::Object{{"hash", "x"}}),
              R"({"logFinanceiro":{"hash":"x"}})");
    // Only a sale's certificate loses its password.
    json::Object comSenha{{"certificado", json::Object{{"Senha", "s1"}, {"senha", "s2"}, {"url", "u"}}}};
    // For a sale, both spellings of the password key are removed and the other certificate members
    // kept; a pre-sale entry keeps them all.
    EXPECT_EQ(buildQueueEntry(kEntradaVenda, comSenha), R"({"venda":{"certificado":{"url":"u"}}})");
    EXPECT_EQ(buildQueueEntry(kEntradaPreVenda, comSenha),
              R"({"preVenda":{"certificado":{"Senha":"s1","senha":"s2","url":"u"}}})");

    // enqueueEntry returns the new row's id and raises the upload flag.
    const int64_t id = enqueueEntry(kEntradaCaixa, caixa);
    EXPECT_TRUE(SincronizarEnvio);
    EXPECT_EQ(entradaNaFila(id)["caixa"].asObject()["status"].asString(), "F");
}

// Each entry is stored exactly as written, whatever came before it through the same statement and
// buffer, and an insert that fails says so and leaves the next one working.
TEST_F(FilaEnvioTest, EntradasGuardadasComoEscritasEFalhaDita) {
    std::string grande;
    // Builds a text of about 40000 lines with accented letters, quotes and newlines, so it is
    // large and needs escaping.
    for (int i = 0; i < 40000; ++i)
        grande += "ação \"" + std::to_string(i) + "\"\n";
    // Large, small, medium, large: each shorter entry follows a longer one through the same
    // statement, so any leftover bytes would show in the stored text.
    const json::Object entradas[] = {json::Object{{"texto", grande}}, json::Object{{"hibrido_id", 1}},
                                     json::Object{{"texto", grande.substr(0, 1000)}},
                                     json::Object{{"texto", grande}}};
    for (const json::Object& entrada : entradas) {
        const int64_t id = enqueueEntry(kEntradaCaixa, entrada);
        EXPECT_EQ(valor("select json from sincronizacao where id = ?", {id}),
                  buildQueueEntry(kEntradaCaixa, entrada));
    }

    const std::string antes = valor("select count(*) from sincronizacao");
    // Renaming the table makes the next insert fail.
    ASSERT_TRUE(TConexao().ExecutaSQL("alter table sincronizacao rename to guardada", "teste"));
    EXPECT_THROW(enqueueEntry(kEntradaCaixa, entradas[1]), std::exception);
    ASSERT_TRUE(TConexao().ExecutaSQL("alter table guardada rename to sincronizacao", "teste"));
    // Once the table is back, inserting works again, and the count rises by exactly one, so the
    // failed insert left no row.
    const int64_t id = enqueueEntry(kEntradaCaixa, entradas[2]);
    EXPECT_EQ(valor("select json from sincronizacao where id = ?", {id}),
              buildQueueEntry(kEntradaCaixa, entradas[2]));
    EXPECT_EQ(valor("select count(*) from sincronizacao"), std::to_string(std::stoi(antes) + 1));
}

}  // namespace
