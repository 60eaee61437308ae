// The client of the back office's conditionals against the sample back office: a conditional's
// life (create, add, consult, remove, give back, the items left to invoice, cancel), the listing's
// filter, what typed text may go into a header, the give-back's refusals, failures as the operator
// sees them, and the receipt printed on a file port.
#include "conditional/controller_condicional.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conditional/condicional_teste.h"
#include "platform/dialogs/dialogs.h"
#include "platform/table/table.h"
#include "support/backoffice/person_routes.h"
#include "support/backoffice/recorded_requests.h"

namespace {

namespace json = pdv::platform::json;
namespace table = pdv::platform::table;
using pdv::conditional::FiltroListagem;
using pdv::conditional::TCondicional;
using pdv::test::headerOf;
using pdv::test::RecordedRequest;
using Linhas = std::vector<std::string>;

using CondicionalClienteTest = pdv::test::CondicionalTest;

// The table a give-back window hands over.
void linhaDevolucao(table::Table& t, int64_t id, double quantidade, double devolvida) {
    // Appends one row and posts it, holding the item's id, the quantity the customer holds and the
    // quantity being given back.
    t.append();
    t.field("id").setInteger(id);
    t.field("quantidade").setFloat(quantidade);
    t.field("qtde_devolvida").setFloat(devolvida);
    t.post();
}

// These are the three columns a give-back reads; linhaDevolucao sets fields by these names, so a
// table must get them first.
void camposDevolucao(table::Table& t) {
    t.addField("id", table::FieldType::Integer);
    t.addField("quantidade", table::FieldType::Float);
    t.addField("qtde_devolvida", table::FieldType::Float);
}

TEST_F(CondicionalClienteTest, AConditionalLivesOnTheBackOffice) {
    backoffice_.clearRequests();
    // novo() creates the conditional on the sample back office. The check expects new ids above
    // 700, past the sample's own conditionals such as reservation 502.
    TCondicional c = novo();
    ASSERT_GT(c.Id, 700);
    EXPECT_EQ(c.Json.integer("cliente_id"), 2);
    // The creation body holds the header fields in this order and ends in CR LF. It includes
    // estoque_id 1, though DadosCondicional has no such field.
    EXPECT_EQ(pedidos().at(0).body,
              R"({"empresa_id":1,"vendedor_id":5,"cliente_id":2,"tipo_operacao":1,"tabela_preco_id":1,)"
              R"("estoque_id":1,"canal_venda_id":3})"
              "\r\n");

    // Two pieces of product 1 at the table price, one of product 3 at a price typed on the terminal.
    backoffice_.clearRequests();
    // A price of 0 stands for the table price and still goes in the body as 0.00. Status keeps the
    // HTTP status of the last item request.
    ASSERT_TRUE(c.IncluirItem("1", "", 2, 0));
    EXPECT_EQ(c.Status, 200);
    // Both numbers go with two places: 1234.5 is sent as 1234.50, and 5.999 rounds to 6.00, as the
    // bodies below show.
    ASSERT_TRUE(c.IncluirItem("3", "", 1234.5, 5.999));
    const Linhas corpos{pedidos().at(0).body, pedidos().at(1).body};
    EXPECT_EQ(corpos, (Linhas{"{\"quantidade\" : 2.00,\"preco_venda\" : 0.00}\r\n",
                              "{\"quantidade\" : 1234.50,\"preco_venda\" : 6.00}\r\n"}));
    // The product's id travels in the produto-id header rather than the body, which is why a later
    // test checks typed product codes for control characters.
    EXPECT_EQ(headerOf(pedidos().at(0), "produto-id"), "1");
    // documentoDaResposta reads the conditional's document out of the last reply. Items come in
    // the order they were added, so itens[0] is product 1.
    const std::optional<json::Object> documento = pdv::conditional::documentoDaResposta(c.Resposta);
    ASSERT_TRUE(documento);
    json::Array itens = (*documento)["itens"].asArray();
    ASSERT_EQ(itens.size(), 2u);

    // The customer brings back one piece of product 1 and all of product 3.
    const int64_t item1 = itens[0].asObject().integer("id");
    const int64_t item3 = itens[1].asObject().integer("id");
    table::Table devolucao;
    camposDevolucao(devolucao);
    linhaDevolucao(devolucao, item1, 2, 1);
    linhaDevolucao(devolucao, item3, 1234.5, 1234.5);
    backoffice_.clearRequests();
    // Only the id and the quantity given back are sent, in the sheet's order. These quantities go
    // without forced places (1, 1234.5), unlike the item bodies.
    ASSERT_TRUE(c.DevolverItens(devolucao));
    // A successful give-back marks the object as given back and no longer busy.
    EXPECT_TRUE(c.Devolvido);
    EXPECT_FALSE(c.Ocupado);
    EXPECT_EQ(pedidos().at(0).body, "{\"itens\":[{\"id\":" + std::to_string(item1) +
                                        ",\"quantidade\":1},{\"id\":" + std::to_string(item3) +
                                        ",\"quantidade\":1234.5}]}\r\n");

    // The back office keeps what came back; what is left is to invoice.
    ASSERT_TRUE(c.Carregar());
    EXPECT_EQ(c.Json["devolvido"].asArray().size(), 2u);
    EXPECT_EQ(c.Json.str("status"), "andamento");
    // BuscarItensFaturar replaces Json with what is left to invoice: 2 − 1 = 1 piece of item1.
    // Product 3, given back whole, is absent, and the customer and seller still come with the
    // document.
    ASSERT_TRUE(c.BuscarItensFaturar());
    const json::Array& faturar = c.Json["itens"].asArray();
    ASSERT_EQ(faturar.size(), 1u);
    EXPECT_EQ(faturar[0].asObject()["condicional_item_id"].asInteger(), item1);
    EXPECT_EQ(faturar[0].asObject()["quantidade"].asNumber(), 1.0);
    EXPECT_EQ(c.Json.integer("cliente_id"), 2);
    EXPECT_EQ(c.Json.integer("vendedor_id"), 5);

    // Removing the last item, then cancelling, each with its reason.
    dialogs_->type("cliente desistiu");
    ASSERT_TRUE(c.RemoverItem(item1));
    // An empty reason is still accepted for the cancel.
    dialogs_->type("");
    ASSERT_TRUE(c.Cancelar());
    // The store records the cancel as a removal with item 0, placed after the item's own removal.
    const auto remocoes = condicionais().removals();
    ASSERT_EQ(remocoes.size(), 2u);
    EXPECT_EQ(remocoes[0].motivo, "cliente desistiu");
    EXPECT_EQ(remocoes[1].item, 0);
    EXPECT_EQ(remocoes[1].motivo, "");
    EXPECT_EQ(condicionais().document(c.Id)->str("status"), "cancelado");
    EXPECT_EQ(dialogs_->texts(), (Linhas{"Motivo Removação", "Motivo Cancelamento"}));
}

// A customer a terminal registered is the back office's customer like any other: a conditional for
// her is made under her name, and her receipt and the listing give her address, phone and CPF as
// she was registered.
TEST_F(CondicionalClienteTest, ACustomerRegisteredAtATerminalTakesAConditional) {
    // As the registration route keeps her.
    const json::Object endereco{{"tipo", "Residencial"},
                                {"cep", "13015002"},
                                {"endereco", "Rua das Acácias"},
                                {"numero", "120"},
                                {"bairro", "Cambuí"},
                                {"cidade", "Campinas"},
                                {"uf", "SP"},
                                {"principal", true},
                                {"ativo", true}};
    const json::Object fone{
        {"fone", "19991234567"}, {"tipo", "Celular"}, {"principal", true}, {"ativo", true}};
    // Registers the customer directly in the sample back office's person state, with one main
    // address and one main phone, and takes the id from its reply.
    const int64_t id = pdv::test::personState(backoffice_)
                           .addPerson(json::Object{{"nome", "MARINA SOUZA PRADO"},
                                                   {"cpf_cnpj", "52910473643"},
                                                   {"cliente", true},
                                                   {"enderecos", json::Array{endereco}},
                                                   {"fones", json::Array{fone}}})
                           .integer("id");
    TCondicional c = novo(1, id);
    ASSERT_GT(c.Id, 700);
    // The created conditional's document names the customer, and no dialog was shown on the way.
    EXPECT_EQ(c.Json.str("n_cliente"), "MARINA SOUZA PRADO");
    EXPECT_EQ(condicionais().document(c.Id)->integer("cliente_id"), id);
    EXPECT_TRUE(dialogs_->texts().empty());

    // Pointing the session's port at a file makes Imprimir write the printer's bytes there, where
    // the test reads them back.
    pdv::startup::Sessao().Config.set("porta", (home_ / "cupom.prn").string());
    ASSERT_TRUE(c.IncluirItem("1", "", 1, 0));
    // The dialog double answers no to the reprint question.
    dialogs_->answer(false);  // no reprint
    ASSERT_TRUE(c.Imprimir());
    const std::string impresso = home_.read("cupom.prn");
    // The printer's code page has a byte of its own for the accent.
    for (const char* esperado :
         {"MARINA SOUZA PRADO", "ENDERECO:Rua das Ac", "TELEFONE:19991234567", "DOCUMENTO:52910473643"})
        EXPECT_NE(impresso.find(esperado), std::string::npos) << esperado << "\n" << impresso;

    // The table has the customer columns to compare, and filtering by her id must yield only her
    // conditional.
    table::Table t;
    for (const char* campo : {"cli_nome", "endereco", "numero", "bairro", "fone", "cpf_cnpj"})
        t.addField(campo, table::FieldType::String);
    t.addField("id", table::FieldType::Integer);
    FiltroListagem dela;
    dela.clienteId = std::to_string(id);
    ASSERT_TRUE(TCondicional().Listar(t, dela, pdv::conditional::kListagem));
    ASSERT_EQ(t.recordCount(), 1);
    Linhas linha;
    for (const char* campo : {"cli_nome", "endereco", "numero", "bairro", "fone", "cpf_cnpj"})
        linha.push_back(t.cell(0, t.fieldIndex(campo)).asString());
    EXPECT_EQ(linha, (Linhas{"MARINA SOUZA PRADO", "Rua das Acácias", "120", "Cambuí", "19991234567",
                             "52910473643"}));
}

TEST_F(CondicionalClienteTest, AProductWithVariantsAnswers202AndAddsNothing) {
    TCondicional c = novo();
    // Product 269 has variants, so the consult answers 202 with the list of variants instead of an
    // item.
    ASSERT_TRUE(c.ConsultarItem("269", ""));
    EXPECT_EQ(c.Status, 202);
    EXPECT_TRUE(json::parse(c.Resposta).isArray());
    // Adding it without a grade gets the same 202 and leaves the conditional's items empty.
    ASSERT_TRUE(c.IncluirItem("269", "", 1, 0));
    EXPECT_EQ(c.Status, 202);
    EXPECT_FALSE(pdv::conditional::documentoDaResposta(c.Resposta)) << "a variant list is no document";
    EXPECT_TRUE(condicionais().document(c.Id)->arr("itens").empty());

    // Adding with the first variant's grade_id gets 200 and one item.
    const int64_t grade = json::parse(c.Resposta).asArray()[0].asObject()["grade_id"].asInteger();
    ASSERT_TRUE(c.IncluirItem("269", std::to_string(grade), 1, 0));
    EXPECT_EQ(c.Status, 200);
    EXPECT_EQ(condicionais().document(c.Id)->arr("itens").size(), 1u);
}

TEST_F(CondicionalClienteTest, TypedTextWithControlCharactersNeverReachesAHeader) {
    TCondicional c = novo();
    backoffice_.clearRequests();
    // Each code carries CR LF, LF, tab, NUL or DEL. The NUL case is built with an explicit length
    // because a literal would end at the NUL. Both calls refuse every one, and a grade with CR LF
    // is refused too.
    for (const std::string& produto :
         std::vector<std::string>{"1\r\nX-Injetado: 1", "1\n", "1\t", std::string("1\0", 2), "1\x7f"}) {
        EXPECT_FALSE(c.ConsultarItem(produto, ""));
        EXPECT_FALSE(c.IncluirItem(produto, "", 1, 0));
    }
    EXPECT_FALSE(c.ConsultarItem("1", "2\r\n"));
    // Reasons typed into the box are checked the same way for the remove and the cancel, and the
    // operator is told why.
    dialogs_->type("motivo\r\nX-Injetado: 1");
    EXPECT_FALSE(c.RemoverItem(1));
    dialogs_->type("motivo\n");
    EXPECT_FALSE(c.Cancelar());
    // No request at all reached the back office.
    EXPECT_TRUE(pedidos().empty());
    EXPECT_EQ(dialogs_->calls().back().text,
              "Motivo inválido: não pode conter quebras de linha nem caracteres de controle");

    // A cancelled reason box sends nothing; accented text goes as it is.
    dialogs_->type(std::nullopt);
    EXPECT_FALSE(c.RemoverItem(1));
    dialogs_->type(std::nullopt);
    EXPECT_FALSE(c.Cancelar());
    EXPECT_TRUE(pedidos().empty());
    dialogs_->type("devolução");
    EXPECT_TRUE(c.Cancelar());
    EXPECT_EQ(condicionais().removals().at(0).motivo, "devolução");
}

TEST_F(CondicionalClienteTest, AGiveBackIsCheckedBeforeItIsSentAndSentOnce) {
    TCondicional c = novo();
    ASSERT_TRUE(c.IncluirItem("1", "", 2, 0));
    const int64_t item =
        pdv::conditional::documentoDaResposta(c.Resposta)->arr("itens")[0].asObject().integer("id");
    table::Table t;
    camposDevolucao(t);
    // The row holds 2 pieces and gives back 0, so nothing is marked.
    linhaDevolucao(t, item, 2, 0);
    backoffice_.clearRequests();

    // Nothing marked: said, nothing sent.
    EXPECT_FALSE(c.DevolverItens(t));
    EXPECT_EQ(dialogs_->texts().back(), "Nenhuma quantidade informada para devolução");
    // More than the customer holds, or below 0: refused before sending.
    for (const double q : {2.5, -1.0}) {
        // first() moves to the only row so that the edit and the post change it.
        t.first();
        t.field("qtde_devolvida").setFloat(q);
        t.post();
        EXPECT_FALSE(c.DevolverItens(t));
    }
    EXPECT_TRUE(pedidos().empty());

    // A refusal of the back office: said with its prefix, and the same object may try again.
    t.first();
    t.field("qtde_devolvida").setFloat(2);
    t.post();
    // failNext makes the next request under /sales/conditional fail once with 500 and this body.
    // The give-back reports it with the #002 prefix and leaves Devolvido and Ocupado false, so the
    // same object can retry.
    backoffice_.failNext(500, "Erro interno", 1, "/sales/conditional");
    EXPECT_FALSE(c.DevolverItens(t));
    EXPECT_EQ(dialogs_->texts().back(), "#002 Verifique sua conexão com internet: Erro interno");
    EXPECT_FALSE(c.Devolvido);
    EXPECT_FALSE(c.Ocupado);
    EXPECT_TRUE(c.DevolverItens(t));
    // Once given back, never again from this object.
    EXPECT_FALSE(c.DevolverItens(t));
    EXPECT_EQ(pdv::test::withPathContaining(backoffice_.requests(), "give-back").size(), 2u);
    EXPECT_EQ(condicionais().document(c.Id)->str("status"), "concluido");
}

// Quantities are compared and sent at their places: the whole of a fraction given back in pieces
// (0,1 + 0,2 of 0,3) passes and goes as 0.3; a ten-millionth more is still more.
TEST_F(CondicionalClienteTest, AGiveBackIsComparedAndSentAtTheQuantitysPlaces) {
    TCondicional c = novo();
    ASSERT_TRUE(c.IncluirItem("3", "", 0.3, 0));
    const int64_t item =
        pdv::conditional::documentoDaResposta(c.Resposta)->arr("itens")[0].asObject().integer("id");
    table::Table t;
    camposDevolucao(t);
    // 0.3000001 exceeds the 0.3 held, so it is refused without sending.
    linhaDevolucao(t, item, 0.3, 0.3000001);
    backoffice_.clearRequests();
    EXPECT_FALSE(c.DevolverItens(t));
    EXPECT_TRUE(pedidos().empty());
    t.first();
    // 0.1 + 0.2 is 0.30000000000000004 as a double, which is above 0.3. It still passes and goes
    // as 0.3, so the comparison and the body both round to the quantity's places.
    t.field("qtde_devolvida").setFloat(0.1 + 0.2);
    t.post();
    ASSERT_TRUE(c.DevolverItens(t));
    EXPECT_EQ(pedidos().at(0).body,
              "{\"itens\":[{\"id\":" + std::to_string(item) + ",\"quantidade\":0.3}]}\r\n");
}

TEST_F(CondicionalClienteTest, FailuresShowTheBackOfficesMessageOrTheRawReply) {
    TCondicional c = novo();
    struct Caso {
        int status;
        std::string corpo;
        std::string esperado;
    };
    // A JSON reply shows its msg, and any other body is shown raw.
    const std::vector<Caso> casos = {
        {400, R"({"msg":"Condicional bloqueado"})", "Condicional bloqueado"},
        {500, "falhou", "falhou"},
    };
    for (const Caso& caso : casos) {
        // Each of consult, add and load fails once in turn. Each shows the message with the error
        // icon and keeps the previous Resposta.
        for (int operacao = 0; operacao < 3; ++operacao) {
            backoffice_.failNext(caso.status, caso.corpo, 1, "/sales/conditional");
            const std::string antes = c.Resposta;
            bool ok = true;
            if (operacao == 0) ok = c.ConsultarItem("1", "");
            if (operacao == 1) ok = c.IncluirItem("1", "", 1, 0);
            if (operacao == 2) ok = c.Carregar();
            EXPECT_FALSE(ok);
            EXPECT_EQ(dialogs_->calls().back().text, caso.esperado);
            EXPECT_EQ(dialogs_->calls().back().icon, pdv::platform::dialogs::Icon::Error);
            EXPECT_EQ(c.Resposta, antes);
        }
        // Status keeps the failed item request's status, though Carregar ran after it.
        EXPECT_EQ(c.Status, caso.status) << "the status of the last item request";
    }
    // The listing prefixes a raw reply with its number.
    table::Table t;
    t.addField("id", table::FieldType::Integer);
    // The listing puts #003 and the connection text before a raw reply.
    backoffice_.failNext(500, "fora do ar", 1, "/sales/conditional");
    EXPECT_FALSE(c.Listar(t, {}, pdv::conditional::kListagem));
    EXPECT_EQ(dialogs_->texts().back(), "#003 Verifique sua conexão com internet: fora do ar");
    // A reply that is not the conditional's document leaves Json as it was.
    const json::Object antes = c.Json;
    // breakBodyNext makes the next reply unreadable as a document, so Carregar fails and Json
    // keeps its previous value.
    backoffice_.breakBodyNext(1, "/sales/conditional");
    EXPECT_FALSE(c.Carregar());
    EXPECT_EQ(c.Json, antes);
}

TEST_F(CondicionalClienteTest, TheListingsFilterIsBuiltAsTheBackOfficeReadsIt) {
    TCondicional c;
    // NomeCliente goes into every filter as nome_cliente.
    c.NomeCliente = "Fran";
    struct Caso {
        FiltroListagem filtro;
        std::string esperado;
    };
    FiltroListagem tudo;
    FiltroListagem pendente;
    pendente.status = "Pendente";
    pendente.tipoOperacao = "1";
    pendente.empresa = "1";
    pendente.quantidade = 5;
    pendente.clienteId = "2";
    pendente.emissaoInicial = "1/2/2026";
    pendente.conclusaoFinal = "31/12/2026";
    pendente.referencia = "REF";
    pendente.numeroProduto = "269";
    FiltroListagem cancelado;
    cancelado.status = "Cancelado";
    cancelado.quantidade = 6;
    // An empty filter asks for both operation types as numbers, no status and length 75.
    // 'Pendente' widens to pending and in progress, and a typed type stays a string.
    // Day/month/year dates become year-month-day, with day and month at two digits. Quantidade 5
    // asks for length 999999, while 6 keeps 75.
    const std::vector<Caso> casos = {
        {tudo, R"({"nome_cliente":"Fran","nome_vendedor":"","tipo_operacao":[2,1],"status":[],)"
               R"("referencia":"","n_produto":"","length":75})"},
        {pendente, R"({"nome_cliente":"Fran","nome_vendedor":"","tipo_operacao":["1"],)"
                   R"("status":["pendente","andamento"],"empresas":["1"],"emissao_inicial":"2026-02-01",)"
                   R"("conclusao_final":"2026-12-31","referencia":"REF","n_produto":"269","length":999999,)"
                   R"("cliente_id":"2"})"},
        {cancelado,
         R"({"nome_cliente":"Fran","nome_vendedor":"","tipo_operacao":[2,1],"status":["cancelado"],)"
         R"("referencia":"","n_produto":"","length":75})"},
    };
    for (const Caso& caso : casos)
        EXPECT_EQ(c.FiltroListar(caso.filtro).toJson(), caso.esperado);

    // A date that does not read stops before anything is sent or emptied.
    table::Table t;
    t.addField("id", table::FieldType::Integer);
    t.append();
    t.field("id").setInteger(1);
    t.post();
    FiltroListagem ruim;
    // A day the month does not have makes Listar throw, and so does a listing kind with path
    // segments. In both cases the table keeps its one row and no request is made.
    ruim.emissaoFinal = "31/02/2026";
    backoffice_.clearRequests();
    EXPECT_THROW(c.Listar(t, ruim, pdv::conditional::kListagem), std::invalid_argument);
    EXPECT_THROW(c.Listar(t, {}, "list/../../x"), std::invalid_argument);
    EXPECT_EQ(t.recordCount(), 1);
    EXPECT_TRUE(pedidos().empty());
}

TEST_F(CondicionalClienteTest, AListingFillsTheCallersTable) {
    // a is a conditional, and b is a reservation holding three pieces of product 1.
    TCondicional a = novo(1);
    TCondicional b = novo(2);
    ASSERT_TRUE(b.IncluirItem("1", "", 3, 0));
    table::Table t;
    t.addField("id", table::FieldType::Integer);
    t.addField("tipo_operacao", table::FieldType::Integer);
    t.addField("pecas", table::FieldType::Float);
    // This row is left from before; the listing replaces the table's rows, so the count below is
    // 2, not 3.
    t.append();
    t.field("id").setInteger(1);
    t.post();
    TCondicional lista;
    FiltroListagem reservas;
    reservas.tipoOperacao = "2";
    reservas.status = "Pendente";
    // The sample's reservation 502 (in progress) holds one piece; the new one three.
    ASSERT_TRUE(lista.Listar(t, reservas, pdv::conditional::kListagemCompleta));
    ASSERT_EQ(t.recordCount(), 2);
    EXPECT_EQ(t.cell(0, 0).asInteger(), 502);
    EXPECT_EQ(t.cell(1, 0).asInteger(), b.Id);
    EXPECT_EQ(t.cell(1, 2).asFloat(), 3.0);
    // The plain listing with no filter gives six rows, and only the full listing used the
    // list-full path.
    ASSERT_TRUE(lista.Listar(t, {}, pdv::conditional::kListagem));
    EXPECT_EQ(t.recordCount(), 6);
    EXPECT_EQ(pdv::test::withPathContaining(backoffice_.requests(), "/sales/conditional/list-full/").size(),
              1u);
}

TEST_F(CondicionalClienteTest, TheReceiptIsPrintedWithTotalsInPieces) {
    pdv::startup::Sessao().Config.set("porta", (home_ / "cupom.prn").string());
    pdv::startup::Sessao().Config.set("modelo", "1");
    // A reservation: 2 × 10 + 3 × 1.25 = 23.75, printed as R$ 23,75 together with the reservation
    // title and its number.
    TCondicional c = novo(2);
    ASSERT_TRUE(c.IncluirItem("1", "", 2, 10));
    ASSERT_TRUE(c.IncluirItem("3", "", 3, 1.25));
    backoffice_.clearRequests();
    dialogs_->answer(false);  // no reprint
    ASSERT_TRUE(c.Imprimir());
    // The report is requested with the kind-report header set to json.
    EXPECT_EQ(headerOf(pedidos().at(0), "kind-report"), "json");
    const std::string impresso = home_.read("cupom.prn");
    for (const std::string& esperado :
         std::vector<std::string>{"*** R E S E R V A ***", "Total Itens:", "R$ 23,75",
                                  "RESERVA: " + std::to_string(c.Id), "Francisca Silva Costa"})
        EXPECT_NE(impresso.find(esperado), std::string::npos) << esperado;
    EXPECT_EQ(dialogs_->texts(), (Linhas{"Reemprimir Condicional?"}));

    // A failed report prints nothing.
    std::filesystem::remove(home_ / "cupom.prn");
    // With the report failing (404), Imprimir returns false and no file is written.
    backoffice_.failNext(404, R"({"msg":"Condicional não localizado"})", 1, "/sales/conditional");
    EXPECT_FALSE(c.Imprimir());
    EXPECT_FALSE(std::filesystem::exists(home_ / "cupom.prn"));
}

}  // namespace

namespace {

TEST_F(CondicionalClienteTest, TheBackOfficeKeepsItsConditionalsAcrossARestart) {
    TCondicional c = novo(2);
    ASSERT_TRUE(c.IncluirItem("1", "", 2, 0));
    const int64_t item =
        pdv::conditional::documentoDaResposta(c.Resposta)->arr("itens")[0].asObject().integer("id");
    table::Table t;
    camposDevolucao(t);
    // Half a piece of the two comes back, leaving 1.5.
    linhaDevolucao(t, item, 2, 0.5);
    ASSERT_TRUE(c.DevolverItens(t));

    // A new store restored from what the first one kept holds the same document, the same
    // quantities and the same last id.
    pdv::test::ConditionalStore outra;
    outra.restore(condicionais().kept());
    const std::optional<json::Object> guardado = outra.document(c.Id);
    ASSERT_TRUE(guardado);
    EXPECT_EQ(*guardado, *condicionais().document(c.Id));
    EXPECT_EQ(guardado->operator[]("itens").asArray()[0].asObject()["quantidade"].asNumber(), 1.5);
    EXPECT_EQ(guardado->operator[]("devolvido").asArray()[0].asObject()["quantidade"].asNumber(), 0.5);
    EXPECT_EQ(outra.lastId, condicionais().lastId);
}

}  // namespace
