// The sale tests' terminal: the session sees the terminal, its company, table and stock location.
#include "sale/venda_local.h"

#include "startup/session/tobrik_pdv_sessao.h"

namespace {

using pdv::test::VendaLocalTest;

TEST_F(VendaLocalTest, OTerminalDaLojaEstaPronto) {
    auto& s = pdv::startup::Sessao();
    EXPECT_EQ(s.PdvId(), 7);
    EXPECT_EQ(s.EmpresaId(), 1);
    EXPECT_EQ(s.ArmazenamentoId(), 1);
    const int64_t venda = novaVenda();
    EXPECT_EQ(pdv::test::loja::valor("select status from vendas where hibrido_id = ?", {venda}), "rascunho");
}

}  // namespace
