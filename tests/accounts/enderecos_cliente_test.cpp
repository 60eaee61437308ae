// A customer's addresses against the sample back office: the CEP lookup, the street finder, the
// checks and the save of a new address (its body, its local row active at once), and the
// addresses the delivery-address chooser offers.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "accounts/enderecos_cliente.h"
#include "clientes_local.h"

using namespace pdv;
namespace loja = test::loja;
using accounts::NovoEndereco;

namespace {

class EnderecoTest : public test::ClientesLocalTest {
  protected:
    // A complete address that passes ConferirEndereco as the "completo" case. The street is padded
    // with spaces and the CEP has a hyphen; the saved body shows both cleaned, as "Rua Barão de
    // Jaguara" and "13015002".
    static NovoEndereco endereco() {
        NovoEndereco e;
        e.cep = "13015-002";
        e.endereco = " Rua Barão de Jaguara ";
        e.numero = "1020";
        e.complemento = "";
        e.cidade = "Campinas";
        e.uf = "SP";
        e.bairro = "Centro";
        e.ibge = "3509502";
        e.tipo = "Trabalho";
        e.pais = "BRASIL";
        return e;
    }
    // Each offered address becomes "id|tipo|endereco", so a whole list compares in one
    // expectation.
    static std::vector<std::string> oferecidos(int64_t cliente) {
        std::vector<std::string> out;
        for (const accounts::EnderecoSelecao& e : accounts::EnderecosParaSelecao(cliente))
            out.push_back(std::to_string(e.id) + "|" + e.tipo + "|" + e.endereco);
        return out;
    }
};

TEST_F(EnderecoTest, ConsultaDeCep) {
    const std::optional<accounts::EnderecoCep> achado = accounts::ConsultarCep("13015-002");
    ASSERT_TRUE(achado);
    EXPECT_EQ(achado->endereco, "Rua Barão de Jaguara");
    EXPECT_EQ(achado->cidade, "Campinas");
    EXPECT_EQ(achado->uf, "SP");
    EXPECT_EQ(achado->ibge, "3509502");
    EXPECT_EQ(achado->pais, "BRASIL");
    // The path carries the CEP without its hyphen.
    EXPECT_EQ(pedidos()[0].path, "/relationship/person/cep/13015002");
    // Not found: nothing, no message. Refused: the back office's message.
    EXPECT_FALSE(accounts::ConsultarCep("99999999"));
    EXPECT_TRUE(dialogs_->texts().empty());
    // A CEP of 7 digits is refused with "CEP inválido", unlike the unknown 8-digit one above,
    // which says nothing.
    EXPECT_FALSE(accounts::ConsultarCep("1301500"));
    EXPECT_EQ(dialogs_->texts(), std::vector<std::string>{"CEP inválido"});
    // A 502 on a /relationship route is shown as the #002 connection message followed by the
    // reply's text.
    backoffice_.failNext(502, "Bad Gateway", 1, "/relationship");
    EXPECT_FALSE(accounts::ConsultarCep("13015002"));
    EXPECT_EQ(dialogs_->texts().back(), "#002 Verifique sua conexão com internet: Bad Gateway");
}

TEST_F(EnderecoTest, BuscaDeLogradouro) {
    const std::optional<platform::json::Array> linhas =
        accounts::BuscarLogradouro("norte-sul", "Campinas", "SP");
    ASSERT_TRUE(linhas);
    std::vector<std::string> ceps;
    for (const platform::json::Value& v : *linhas)
        ceps.push_back(v.asObject()["cep"].asString());
    // The CEPs come in the order the back office lists them.
    EXPECT_EQ(ceps, (std::vector<std::string>{"13072879", "13074719", "13073010"}));
    // The finder posts its three fields as JSON, followed by CRLF.
    EXPECT_EQ(pedidos()[0].body, R"({"logradouro":"norte-sul","cidade":"Campinas","uf":"SP"})"
                                 "\r\n");
    // A refusal says the back office's words; a reply that is not a list, the prefix and the reply.
    EXPECT_FALSE(accounts::BuscarLogradouro("no", "Campinas", "SP"));
    // A 200 reply that is not a list still fails, and the reply's text is shown after the #002
    // prefix.
    backoffice_.failNext(200, "<html>manutenção</html>", 1, "/relationship");
    EXPECT_FALSE(accounts::BuscarLogradouro("norte-sul", "Campinas", "SP"));
    // Only two texts appear: the "no" search of two letters is refused with the minimum-letters
    // message, then the reply that is not a list.
    EXPECT_EQ(dialogs_->texts(),
              (std::vector<std::string>{"Informe ao menos 3 letras do logradouro",
                                        "#002 Verifique sua conexão com internet: <html>manutenção</html>"}));
}

TEST_F(EnderecoTest, ConferenciaDoEndereco) {
    struct Caso {
        const char* oQue;
        std::function<void(NovoEndereco&)> mudar;
        std::optional<std::string> falta;
    };
    // The "a primeira" case blanks both the number and the street but expects the number's
    // message, so the number is checked first. "Brasil " is still Brazil despite its case and
    // trailing space, so a blank CEP fails. A foreign country, in any case, needs no ibge, state
    // or CEP.
    const Caso casos[] = {
        {"completo", [](NovoEndereco&) {}, std::nullopt},
        {"sem número, a primeira", [](NovoEndereco& e) { e.numero = " ", e.endereco = ""; },
         "Numero não informado"},
        {"sem rua", [](NovoEndereco& e) { e.endereco = ""; }, "Endereço não informado"},
        {"sem país", [](NovoEndereco& e) { e.pais = ""; }, "Pais não informada"},
        {"sem cidade", [](NovoEndereco& e) { e.cidade = ""; }, "Cidade não informada"},
        {"sem ibge", [](NovoEndereco& e) { e.ibge = ""; }, "Ibge Não informado"},
        {"sem estado", [](NovoEndereco& e) { e.uf = ""; }, "Estado não informado"},
        {"cep de 7 dígitos", [](NovoEndereco& e) { e.cep = "1301500"; }, "Cep não informado ou invalido"},
        {"Brasil com branco", [](NovoEndereco& e) { e.pais = "Brasil ", e.cep = ""; },
         "Cep não informado ou invalido"},
        {"estrangeiro", [](NovoEndereco& e) { e.pais = "ARGENTINA", e.ibge = e.uf = e.cep = ""; },
         std::nullopt},
        {"estrangeiro minúsculo", [](NovoEndereco& e) { e.pais = "argentina", e.ibge = e.uf = e.cep = ""; },
         std::nullopt},
    };
    for (const Caso& c : casos) {
        // Each case starts from a fresh complete address, so only its own change is checked.
        NovoEndereco e = endereco();
        c.mudar(e);
        // The result is nullopt for a complete address; otherwise it is the message of the first
        // missing field.
        EXPECT_EQ(accounts::ConferirEndereco(e), c.falta) << c.oQue;
    }
}

// A new address is offered by the delivery-address chooser at once: its local row is active.
TEST_F(EnderecoTest, EnderecoNovoAtivoNaHora) {
    // In the sample data customer 59 has addresses 69 and 71.
    EXPECT_EQ(oferecidos(59), (std::vector<std::string>{"69|Residencial|Rua Barão de Jaguara",
                                                        "71|Sem Inf.|Avenida Albert Einstein"}));
    const int64_t id = accounts::GravarEnderecoCliente("59", endereco());
    EXPECT_EQ(id, 9001);
    const auto pedido = pedidos("/relationship/person/59/address", "POST");
    ASSERT_EQ(pedido.size(), 1u);
    // The body has the CEP without its hyphen and the street trimmed, and ends with principal
    // false.
    EXPECT_EQ(pedido[0].body, R"({"cep":"13015002","endereco":"Rua Barão de Jaguara","numero":"1020",)"
                              R"("complemento":"","cidade":"Campinas","uf":"SP","bairro":"Centro",)"
                              R"("ibge":"3509502","tipo":"Trabalho","pais":"BRASIL","principal":false})"
                              "\r\n");
    // The new address 9001 is offered right after the old ones, because its local row was written
    // active.
    EXPECT_EQ(oferecidos(59), (std::vector<std::string>{"69|Residencial|Rua Barão de Jaguara",
                                                        "71|Sem Inf.|Avenida Albert Einstein",
                                                        "9001|Trabalho|Rua Barão de Jaguara"}));
    // The local row keeps the customer, the CEP without its hyphen, the ibge and ativo true.
    EXPECT_EQ(linhas("select pessoa_id, cep, ibge, ativo from pessoas_endereco where id = 9001"),
              std::vector<std::string>{"59|13015002|3509502|true"});
    EXPECT_TRUE(dialogs_->texts().empty());
}

TEST_F(EnderecoTest, EnderecoRecusadoOuSemIdNaoEntra) {
    NovoEndereco semNumero = endereco();
    semNumero.numero = "";
    // A failed check returns -1 before any request is made.
    EXPECT_EQ(accounts::GravarEnderecoCliente("59", semNumero), -1);
    EXPECT_TRUE(pedidos("/relationship/person/59/address").empty());
    // An unknown person 4321 gets -1 and "Pessoa não encontrada".
    EXPECT_EQ(accounts::GravarEnderecoCliente("4321", endereco()), -1);
    // A 200 reply holding only a msg gives no new id, so the address is not confirmed.
    backoffice_.failNext(200, R"({"msg":"Endereço recebido"})", 1, "/relationship");
    EXPECT_EQ(accounts::GravarEnderecoCliente("59", endereco()), -1);
    EXPECT_EQ(dialogs_->texts(),
              (std::vector<std::string>{
                  "Numero não informado", "Pessoa não encontrada",
                  "O servidor não informou o código do novo endereço: cadastro não confirmado"}));
    // None of the three refusals left a local row in the id range the saved address took above.
    EXPECT_EQ(test::count(startup::banco(), "pessoas_endereco", "id >= 9000"), 0);
}

}  // namespace
