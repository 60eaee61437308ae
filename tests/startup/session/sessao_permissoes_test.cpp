// Operator levels and the rules that grant or deny a route and method to a level, read from the
// sample shop's tables.
#include <gtest/gtest.h>

#include "platform/dialogs/dialogs.h"
#include "startup/loja_importada.h"
#include "startup/session/tobrik_pdv_sessao.h"

using namespace pdv::startup;
using pdv::test::LojaImportada;

namespace {

// Rules of the sample shop: level 2 (operador) may remove items only; level 3 may do everything.
constexpr const char* kCtrlA = "/sales/pdv/ctrl-a";
constexpr const char* kRemoverItem = "/sales/pdv/order/{p}/item/{p}";

class SessaoPermissoesTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(loja_.ok); }
    LojaImportada loja_;
};

TEST_F(SessaoPermissoesTest, NivelDoUsuario) {
    TSessao& s = Sessao();
    EXPECT_EQ(s.NivelUsuario(""), "2");  // the logged operator
    EXPECT_EQ(s.NivelUsuario("3"), "1");
    EXPECT_EQ(s.NivelUsuario("99"), "");
    EXPECT_EQ(s.NivelUsuario("1 or 1=1"), "");
    ASSERT_TRUE(loja_.entrar("gerente@loja.exemplo", "4321"));
    EXPECT_EQ(s.NivelUsuario(""), "1");
}

TEST_F(SessaoPermissoesTest, RegrasDoNivel) {
    TSessao& s = Sessao();
    struct Caso {
        const char* url;
        const char* metodo;
        const char* nivel;
        bool permitido;
    } casos[] = {
        {kCtrlA, "get", "1", false},  // "1" is the operator's own level, 2
        {kRemoverItem, "delete", " 1 ", true},
        {kCtrlA, "get", "2", false},
        {kCtrlA, "get", "3", true},  // used unchanged, whatever the operator's level
        {"/sales/pdv", "delete", "3", true},
        {kCtrlA, "GET", "3", false},  // no rule for "GET": the box below
    };
    for (const auto& c : casos)
        EXPECT_EQ(s.VerificarPermissao(c.url, c.metodo, c.nivel), c.permitido)
            << c.url << c.metodo << c.nivel;
    EXPECT_EQ(
        loja_.dialogs->texts(),
        std::vector<std::string>{"recurso não identificado\nHost: /sales/pdv/ctrl-a\nMetodo: GET\nNivel: 3"});

    // Only "true" grants.
    LojaImportada::executar("update nivel_itens set permissao = 'True' where nivel_id = 2");
    EXPECT_FALSE(s.VerificarPermissao(kRemoverItem, "delete", "2"));

    // An operator of level 3 asking with "1" gets his level's rules.
    LojaImportada::executar("update usuario_schema set nivel_id = 3 where usuario_id = 1");
    EXPECT_TRUE(s.VerificarPermissao(kCtrlA, "get", "1"));
}

TEST_F(SessaoPermissoesTest, NivelUmPodeTudoSemConsultarRegras) {
    ASSERT_TRUE(loja_.entrar("gerente@loja.exemplo", "4321"));
    loja_.dialogs->clear();
    LojaImportada::executar("alter table nivel_itens rename to nivel_itens_fora");
    EXPECT_TRUE(Sessao().VerificarPermissao("/qualquer/rota", "post", "1"));
    EXPECT_TRUE(loja_.dialogs->texts().empty());
    LojaImportada::executar("alter table nivel_itens_fora rename to nivel_itens");
}

TEST_F(SessaoPermissoesTest, RotaSemRegraNaoEhPermitida) {
    EXPECT_FALSE(Sessao().VerificarPermissao("/sales/pdv/x' or '1'='1", "post", "2"));
    EXPECT_EQ(loja_.dialogs->texts(),
              std::vector<std::string>{
                  "recurso não identificado\nHost: /sales/pdv/x' or '1'='1\nMetodo: post\nNivel: 2"});
    EXPECT_EQ(loja_.dialogs->calls()[0].icon, pdv::platform::dialogs::Icon::Information);
}

}  // namespace
