// The customer model on a terminal of the sample shop: the people search and the check of one
// person, the phone forms and the lookup by phone, the registration of a customer against the
// sample back office (its body, the local rows written together, the duplicate phone, replies that
// prove nothing), the back office's record of a person and the WhatsApp check.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "accounts/model_pessoa.h"
#include "accounts/untPessoaAPI.h"
#include "clientes_local.h"
#include "platform/json/json.h"
#include "startup/database/quv_conexao.h"
#include "support/backoffice/download_routes.h"
#include "support/backoffice/person_routes.h"

using namespace pdv;
namespace loja = test::loja;
namespace json = platform::json;
using accounts::ResultadoGravacao;

namespace {

// Fills a seam for the test's time.
template <class S, class F>
struct Preenchido {
    // Fills the seam for as long as the object lives; the destructor fills it with an empty value,
    // so a lambda capturing a test's locals never outlives that test, even when an ASSERT returns
    // early.
    Preenchido(S& s, F f) : seam(s) { seam.fill(std::move(f)); }
    ~Preenchido() { seam.fill({}); }
    S& seam;
};

class PessoaTest : public test::ClientesLocalTest {
  protected:
    // The search's rows as "id|nome|fone|cashback".
    std::vector<std::string> pesquisar(const sale::TPessoa& p) {
        // Pesquisar runs its query on the connection it is given and leaves the rows in c.Qry,
        // which is read here to eof.
        startup::TConexao c;
        p.Pesquisar(c);
        std::vector<std::string> out;
        // Each row becomes "id|nome|fone|cashback", so a case checks the row order as well as the
        // rows.
        for (; !c.Qry.eof(); c.Qry.next())
            out.push_back(c.Qry.fieldByName("id").asString() + "|" + c.Qry.fieldByName("nome").asString() +
                          "|" + c.Qry.fieldByName("fone").asString() + "|" +
                          c.Qry.fieldByName("cashback").asString());
        return out;
    }

    // A registration as the quick registration makes it: one address, a phone nobody has.
    accounts::TPessoa novaPessoa() {
        accounts::TPessoa p;
        p.Nome = "MARINA SOUZA PRADO";
        p.Apelido = "MARINA";
        p.CpfCnpj = "52910473643";
        // Typed with its mask; the body sends "19997776655", digits only.
        p.Fone = "19 99777-6655";
        p.CodigoPais = "55";
        // Day and month with the year left blank, as a masked date field leaves it; the body below
        // carries it as "9999-03-15".
        p.Nascimento = "15/03/    ";
        // The address's street, type, number, complement, district, city and CEP land in the
        // body's endereco, tipo, numero, complemento, bairro, cidade and cep.
        p.Enderecos.push_back(
            {"RUA BARÃO DE JAGUARA", "CASA", "1020", "APTO 4", "CENTRO", "CAMPINAS", "13015002", ""});
        return p;
    }

    // Counts the local database's rows of tabela that match filtro, with valores bound to its
    // placeholders.
    int64_t contar(const std::string& tabela, const std::string& filtro, test::SqlValues valores = {}) {
        return test::count(startup::banco(), tabela, filtro, valores);
    }
};

// ---------------------------------------------------------------------------------------------
// Search and check

TEST_F(PessoaTest, PesquisaPorCadaFiltro) {
    // oQue names the case in a failure message; esperado is the rows in the order the search
    // returns them.
    struct Caso {
        const char* oQue;
        sale::TPessoa filtros;
        std::vector<std::string> esperado;
    };
    // Builds a TPessoa with only the fields the lambda sets, so each case starts from default
    // filters and checks one filter alone.
    const auto com = [](auto preencher) {
        sale::TPessoa p;
        preencher(p);
        return p;
    };
    const std::vector<Caso> casos = {
        // The words of a name in order, anything between them, in any case; the latest active
        // phone by its length: the landline of the greater id, a mobile with its mask.
        {"nome",
         com([](auto& p) { p.Nome = "francisca costa"; }),
         {"2|Francisca Silva Costa|(19) 9.5080-2654|Não"}},
        {"telefone fixo de id maior",
         com([](auto& p) { p.Nome = "rafael lopes"; }),
         {"3|Rafael Lopes Lima|(19)3325-9352|Sim"}},
        {"fixo inativo fica de fora",
         com([](auto& p) { p.Nome = "paulo silva carv"; }),
         {"4|Paulo Silva Carvalho|(19) 9.9311-7917|Não"}},
        {"um apóstrofo é só texto",
         com([](auto& p) { p.Nome = "D'Arc"; }),
         {"7|Joana D'Arc Silva|(19)3515-6666|Não"}},
        {"documento",
         com([](auto& p) { p.FiltroDocumento = "29164798"; }),
         {"2|Francisca Silva Costa|(19) 9.5080-2654|Não"}},
        {"documento com pontuação",
         com([](auto& p) { p.FiltroDocumento = "291.647.988-01"; }),
         {"2|Francisca Silva Costa|(19) 9.5080-2654|Não"}},
        {"fantasia",
         com([](auto& p) { p.Fantasia = "sabor caseiro"; }),
         {"56|Lanchonete Sabor Caseiro Ltda ME|(19)3251-4400|Não",
          "46|Restaurante Sabor Caseiro Eireli|(19)3330-8196|Não"}},
        {"telefone", com([](auto& p) { p.Fone = "(19) 3325"; }), {"3|Rafael Lopes Lima|(19)3325-9352|Sim"}},
        // An inactive customer is not listed by name, but an id names him whatever else is typed.
        {"inativo pelo nome", com([](auto& p) { p.Nome = "carlos andrade"; }), {}},
        {"inativo pelo id",
         com([](auto& p) {
             // Blanks around the id are accepted and the id wins over the name "zzz"; "8x" and an
             // id of blanks alone list nobody, as the next two cases show.
             p.Id = " 8 ";
             p.Nome = "zzz";
         }),
         {"8|Carlos Andrade Carvalho|(19) 9.3863-3953|Não"}},
        {"id que não é número", com([](auto& p) { p.Id = "8x"; }), {}},
        {"id só de brancos não lista ninguém", com([](auto& p) { p.Id = "   "; }), {}},
    };
    // Each case gets its own connection through pesquisar.
    for (const Caso& c : casos)
        EXPECT_EQ(pesquisar(c.filtros), c.esperado) << c.oQue;

    sale::TPessoa colaboradores;
    colaboradores.Colaborador = true;
    // Four collaborators in the sample shop.
    EXPECT_EQ(pesquisar(colaboradores).size(), 4u);
    colaboradores.Nome = "francisca";
    // Filters add up: Francisca, found by name above, is no collaborator, so name and collaborator
    // together list nobody.
    EXPECT_TRUE(pesquisar(colaboradores).empty());
}

TEST_F(PessoaTest, CadastroComNomeEmBrancoNaoValida) {
    // Active and a customer, so the only reason left to refuse id 900 is its name of blanks.
    loja::sql("insert into pessoas (id, nome, cliente, ativo) values (900, '   ', 'true', 'true')");
    sale::TPessoa p;
    EXPECT_FALSE(p.ValidarCadastro("900"));
    // A valid id fills Nome, as the next line shows, and adds no message: the one text checked
    // after it comes from id 900.
    EXPECT_TRUE(p.ValidarCadastro("3"));
    EXPECT_EQ(p.Nome, "Rafael Lopes Lima");
    EXPECT_EQ(dialogs_->texts(), std::vector<std::string>{"Registro invalido"});
}

// ---------------------------------------------------------------------------------------------
// Phones

TEST_F(PessoaTest, AsDuasFormasDeUmCelular) {
    // An 11-digit mobile also gives its form without the 9 after the area code ("19991234567" to
    // "1991234567"); a 10-digit number gets a 9 put in after the area code ("1933259352" to
    // "19933259352"); a number without an area code gives only itself.
    const std::pair<const char*, std::vector<std::string>> casos[] = {
        {"19 99123-4567", {"19991234567", "1991234567"}},
        {"1933259352", {"1933259352", "19933259352"}},
        {"991234567", {"991234567"}},
    };
    for (const auto& [fone, formas] : casos) {
        accounts::TPessoa p;
        EXPECT_EQ(p.MontarTelefones(fone), formas) << fone;
    }
}

TEST_F(PessoaTest, PessoasAtivasPeloTelefoneEmQualquerForma) {
    // The "id" of each person found, in the order of the reply.
    const auto ids = [](const json::Array& a) {
        std::vector<int64_t> out;
        for (const json::Value& v : a)
            out.push_back(v.asObject()["id"].asInteger());
        return out;
    };
    accounts::TPessoa p;
    // Rafael's mobile typed with its mask, and without the mobile 9.
    EXPECT_EQ(ids(p.BuscarPorTelefone("19 98670-0137")), std::vector<int64_t>{3});
    EXPECT_EQ(ids(p.BuscarPorTelefone("1986700137")), std::vector<int64_t>{3});
    const json::Array achado = p.BuscarPorTelefone("19986700137");
    ASSERT_EQ(achado.size(), 1u);
    // A phone lookup's reply carries id, nome, cpf_cnpj and apelido, in that order.
    EXPECT_EQ(achado[0].toJson(),
              R"({"id":3,"nome":"Rafael Lopes Lima","cpf_cnpj":"06584963799","apelido":""})");
    // Paulo's landline is inactive; Carlos (inactive) keeps an active phone.
    EXPECT_TRUE(p.BuscarPorTelefone("1932526907").empty());
    // Carlos's phone row is active, but Carlos himself is inactive.
    EXPECT_TRUE(p.BuscarPorTelefone("19938633953").empty());
    // A phone holding quotes matches nobody instead of widening the query to every row.
    EXPECT_TRUE(p.BuscarPorTelefone("' or '1' = '1").empty());
}

TEST_F(PessoaTest, WhatsAppNumNumeroSoUmSegmento) {
    accounts::TPessoa p;
    EXPECT_TRUE(p.ValidarWhatsApp("5519997776655"));
    EXPECT_FALSE(p.ValidarWhatsApp("551933259352"));  // a landline
    // Typed marks, a "/" among them, go percent-encoded in one path segment.
    EXPECT_TRUE(p.ValidarWhatsApp("55(19)/99777-6655"));
    const auto pedido = pedidos("/relationship/person/check/whatsapp/");
    // One request per ValidarWhatsApp call so far; the third is the masked number.
    ASSERT_EQ(pedido.size(), 3u);
    // Percent-encoded: "(" is %28, ")" is %29 and "/" is %2F, so the slash stays inside the one
    // segment.
    EXPECT_EQ(pedido[2].path, "/relationship/person/check/whatsapp/55%2819%29%2F99777-6655");
    // A failed call or a reply that does not read is no WhatsApp; nothing is shown.
    backoffice_.failNext(500, R"({"msg":"falha"})", 1, "/relationship");
    EXPECT_FALSE(p.ValidarWhatsApp("5519997776655"));
    backoffice_.breakBodyNext(1, "/relationship");
    EXPECT_FALSE(p.ValidarWhatsApp("5519997776655"));
    EXPECT_TRUE(dialogs_->texts().empty());
}

// ---------------------------------------------------------------------------------------------
// Registration

TEST_F(PessoaTest, CadastroEnviaOCorpoEGravaAsTresLinhasJuntas) {
    accounts::TPessoa p = novaPessoa();
    int esperas = 0;
    // Gravar hands its work to this wait callback, which counts the call and runs it; one wait
    // covers the whole registration.
    ASSERT_EQ(p.Gravar([&esperas](const std::function<void()>& w) {
        ++esperas;
        w();
    }),
              ResultadoGravacao::Cadastrado);
    EXPECT_EQ(esperas, 1);
    // The id the back office gave the new person.
    EXPECT_EQ(p.Id, "9001");
    const auto pedido = pedidos("/relationship/person", "POST");
    ASSERT_EQ(pedido.size(), 1u);
    EXPECT_EQ(pedido[0].path, "/relationship/person/");
    EXPECT_EQ(test::headerOf(pedido[0], "validar-fone"), "true");
    // A birthday without its year goes with the year 9999; no segment is 0.
    EXPECT_EQ(pedido[0].body,
              R"({"nome":"MARINA SOUZA PRADO","fantasia":"MARINA SOUZA PRADO","apelido":"MARINA",)"
              R"("cpf_cnpj":"52910473643","cliente":true,"tipo_pessoa":"f","atividade_id":4,)"
              R"("regime_tributacao_id":4,"finalidade_id":1,"contribuinte_tributacao_id":1,"segmento_id":0,)"
              R"("clube_ativacao":false,"programa_cashback":false,"empresa_registro_id":1,)"
              R"("nascimento_fundacao":"9999-03-15","fones":[{"fone":"19997776655","tipo":"pessoal",)"
              R"("contato":"MARINA","codigo_pais":"55"}],"enderecos":[{"tipo":"CASA","cep":"13015002",)"
              R"("endereco":"RUA BARÃO DE JAGUARA","numero":"1020","complemento":"APTO 4","bairro":"CENTRO",)"
              R"("cidade":"CAMPINAS"}]})"
              "\r\n");
    // The local person row, written with the id the back office returned.
    EXPECT_EQ(linhas("select nome, apelido, cpf_cnpj, cliente, ativo from pessoas where id = 9001"),
              std::vector<std::string>{"MARINA SOUZA PRADO|MARINA|52910473643|true|true"});
    EXPECT_EQ(linhas("select pessoa_id, fone, ativo from pessoas_fone where id = 9001"),
              std::vector<std::string>{"9001|19997776655|true"});
    // uf and ibge are not among the fields novaPessoa sets, yet the local address row holds them.
    EXPECT_EQ(linhas("select pessoa_id, tipo, cep, uf, ibge, ativo from pessoas_endereco where id = 9001"),
              std::vector<std::string>{"9001|CASA|13015002|SP|3509502|true"});
    EXPECT_TRUE(dialogs_->texts().empty());

    // The back office keeps him (across a restart too) and sends him to every terminal with the
    // next data refresh.
    test::PersonState depois;
    // Restoring from what the back office kept stands for a back office restarted.
    depois.restore(test::personState(backoffice_).kept());
    ASSERT_TRUE(depois.registered(9001));
    EXPECT_EQ((*depois.registered(9001))["enderecos"].asArray().size(), 1u);
    EXPECT_TRUE(test::downloadState(backoffice_).refreshPending());
}

TEST_F(PessoaTest, CadastroSemTelefoneNaoGravaLinhaDeTelefone) {
    accounts::TPessoa p = novaPessoa();
    // No phone, a date of blanks only and no address.
    p.Fone.clear();
    p.Nascimento = "  /  /    ";
    p.Enderecos.clear();
    ASSERT_EQ(p.Gravar(), ResultadoGravacao::Cadastrado);
    const std::string corpo = pedidos("/relationship/person", "POST")[0].body;
    EXPECT_NE(corpo.find(R"("fones":[{"fone":"","tipo")"), std::string::npos) << corpo;
    EXPECT_NE(corpo.find(R"("enderecos":[]})"), std::string::npos) << corpo;
    // A date with neither day nor year is left out of the body altogether.
    EXPECT_EQ(corpo.find("nascimento_fundacao"), std::string::npos) << corpo;
    EXPECT_EQ(contar("pessoas", "id = 9001"), 1);
    EXPECT_EQ(contar("pessoas_fone", "pessoa_id = 9001"), 0);
}

// A local write that fails half-way leaves nothing behind: the person, his phone and his address
// go in together or not at all. The back office has him, and says so.
TEST_F(PessoaTest, CadastroLocalTudoOuNada) {
    // Aborts every insert into pessoas_endereco, so the third local write fails after the person
    // and phone rows went in; the zero counts below show those were undone too.
    loja::sql(
        "create trigger recusar_endereco before insert on pessoas_endereco "
        "begin select raise(abort, 'endereço recusado'); end");
    accounts::TPessoa p = novaPessoa();
    // Still Cadastrado: the back office took him, and the single message carries his id.
    EXPECT_EQ(p.Gravar(), ResultadoGravacao::Cadastrado);
    EXPECT_EQ(contar("pessoas", "id = 9001"), 0);
    EXPECT_EQ(contar("pessoas_fone", "pessoa_id = 9001"), 0);
    ASSERT_EQ(dialogs_->texts().size(), 1u);
    EXPECT_NE(dialogs_->texts()[0].find("Cliente cadastrado no servidor (9001)"), std::string::npos);
}

TEST_F(PessoaTest, TelefoneJaCadastradoNaoCadastraNinguem) {
    std::vector<std::string> listados;
    // The duplicate-phone dialog receives the people holding the phone; returning no choice leaves
    // everything unregistered.
    Preenchido dialogo(accounts::seams::duplicatePhoneDialog,
                       [&](const json::Array& lista) -> std::optional<std::string> {
                           listados.push_back(lista.toJson());
                           return std::nullopt;
                       });
    accounts::TPessoa p = novaPessoa();
    p.Fone = "19986700137";  // Rafael's
    EXPECT_EQ(p.Gravar(), ResultadoGravacao::TelefoneExistente);
    EXPECT_EQ(listados, std::vector<std::string>{
                            R"([{"id":3,"nome":"Rafael Lopes Lima","fantasia":"","apelido":""}])"});
    EXPECT_TRUE(p.Id.empty());
    EXPECT_EQ(dialogs_->texts(),
              std::vector<std::string>{
                  "Nenhum cliente foi cadastrado: este telefone já pertence a outro cadastro"});
    EXPECT_EQ(contar("pessoas", "nome = 'MARINA SOUZA PRADO'"), 0);
    // The back office registered nobody either.
    EXPECT_TRUE(test::personState(backoffice_).registeredPersons().empty());
}

TEST_F(PessoaTest, RespostaQueNaoProvaOCadastroEhFalha) {
    struct Caso {
        const char* oQue;
        std::function<void(test::SampleBackOffice&, accounts::TPessoa&)> preparar;
        std::string mensagem;
    };
    const Caso casos[] = {
        {"sem apelido", [](auto&, auto& p) { p.Apelido = "  "; }, "Apelido não informado"},
        {"cpf inválido", [](auto&, auto& p) { p.CpfCnpj = "12345678900"; }, "CPF/CNPJ inválido"},
        {"cpf de outro cliente", [](auto&, auto& p) { p.CpfCnpj = "06584963799"; },
         "CPF/CNPJ já cadastrado: Rafael Lopes Lima"},
        {"200 sem id",
         [](auto& b, auto&) { b.failNext(200, R"({"msg":"Cadastro recebido"})", 1, "/relationship"); },
         "O servidor não informou o código do novo cliente: cadastro não confirmado"},
        {"sem resposta", [](auto& b, auto&) { b.dropNext(1, "/relationship"); }, ""},
    };
    for (const Caso& c : casos) {
        // Cleared per case, so exactly one message belongs to each case.
        dialogs_->clear();
        accounts::TPessoa p = novaPessoa();
        c.preparar(backoffice_, p);
        EXPECT_EQ(p.Gravar(), ResultadoGravacao::NaoCadastrado) << c.oQue;
        ASSERT_EQ(dialogs_->texts().size(), 1u) << c.oQue;
        if (!c.mensagem.empty()) {
            EXPECT_EQ(dialogs_->texts()[0], c.mensagem) << c.oQue;
        }
        // No local row was written for any of the refusals.
        EXPECT_EQ(contar("pessoas", "nome = 'MARINA SOUZA PRADO'"), 0) << c.oQue;
    }
    // The nickname was checked before anything was sent.
    EXPECT_EQ(pedidos("/relationship/person", "POST").size(), 4u);
}

// ---------------------------------------------------------------------------------------------
// The back office's record

TEST_F(PessoaTest, CarregarLeOsEnderecosDoCadastro) {
    accounts::TPessoa p;
    // Carregar takes a numeric id; its path has no trailing slash, unlike Consultar's below.
    ASSERT_TRUE(p.Carregar(9));
    EXPECT_EQ(p.Id, "9");
    EXPECT_EQ(p.Nome, "Patrícia Moreira Almeida");
    ASSERT_EQ(p.Enderecos.size(), 2u);
    // The second of the record's two addresses is the delivery one.
    EXPECT_EQ(p.Enderecos[1].Tipo, "Entrega");
    EXPECT_EQ(p.Enderecos[1].Endereco, "Avenida Amoreiras");
    EXPECT_EQ(p.Enderecos[1].Cep, "13001481");
    EXPECT_EQ(pedidos()[0].path, "/relationship/person/9");

    accounts::TPessoa ninguem;
    EXPECT_FALSE(ninguem.Carregar(4321));
    // An unknown id fails with this message.
    EXPECT_EQ(dialogs_->texts(), std::vector<std::string>{"Pessoa não encontrada"});
}

TEST_F(PessoaTest, RegistroCompletoDaPessoaEComoAparece) {
    std::vector<std::string> vistos;
    // Records each record handed to the person view; with the flag false nothing reaches it.
    Preenchido vista(accounts::seams::personView,
                     [&](const json::Object& r) { vistos.push_back(r.toJson()); });
    accounts::TPessoaAPI api;
    ASSERT_TRUE(api.Consultar("59", false));
    EXPECT_TRUE(vistos.empty());
    EXPECT_EQ(pedidos()[0].path, "/relationship/person/59/");
    EXPECT_EQ(api.Json.str("apelido"), "LENA");
    // The display helpers: the birthday as dd/MM/yyyy, "Fisica" for the person type, the credit
    // limit with a dot for thousands and a comma for decimals.
    EXPECT_EQ(accounts::NascimentoExibido(api.Json["nascimento"]), "15/03/1984");
    EXPECT_EQ(accounts::TipoPessoaExibido(api.Json["tipo_pessoa"]), "Fisica");
    EXPECT_EQ(accounts::ValorExibido(api.Json["limitecredito"]), "2.000,00");
    EXPECT_EQ(api.Json["enderecos"].asArray().size(), 3u);
    EXPECT_EQ(api.Json["emails"].asArray().size(), 1u);

    // A failed read keeps the last record, and so does a reply that is not a record; with the flag
    // the view shows it.
    EXPECT_FALSE(api.Consultar("4321", true));
    EXPECT_EQ(api.Json.str("apelido"), "LENA");
    // A 200 whose body is HTML is not a record: false, Json kept, and the body shown as the
    // message.
    backoffice_.failNext(200, "<html>manutenção</html>", 1, "/relationship/person/");
    EXPECT_FALSE(api.Consultar("2", true));
    EXPECT_EQ(api.Json.str("apelido"), "LENA");
    EXPECT_EQ(dialogs_->texts().back(), "<html>manutenção</html>");
    EXPECT_TRUE(vistos.empty());
    // A good read with the flag true reaches the view once, with the new record.
    EXPECT_TRUE(api.Consultar("2", true));
    ASSERT_EQ(vistos.size(), 1u);
    EXPECT_NE(vistos[0].find("Francisca Silva Costa"), std::string::npos);

    // Case matters: "J" is shown as "Estrangeira", "j" as "Juridica".
    EXPECT_EQ(accounts::TipoPessoaExibido(json::Value("J")), "Estrangeira");
    EXPECT_EQ(accounts::TipoPessoaExibido(json::Value("j")), "Juridica");
    EXPECT_EQ(accounts::ValorExibido(json::Value(1234.5)), "1.234,50");
    // A missing value is shown as zero.
    EXPECT_EQ(accounts::ValorExibido(json::Value()), "0,00");
    // A date that does not exist, 31 February, is shown as empty.
    EXPECT_EQ(accounts::NascimentoExibido(json::Value("31/02/1990")), "");
}

}  // namespace
