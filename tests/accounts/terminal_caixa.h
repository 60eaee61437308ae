// A terminal of the sample shop for the cash-register tests: the operator's register opened with
// 100,00 and made known to the back office (as the upload and the next data download do), so the
// back office's routes for that register answer.
#pragma once

#include <cstdint>
#include <string>

#include "startup/session/tobrik_pdv_sessao.h"
#include "support/backoffice/caixa_routes.h"
#include "support/shop/caixa_de_teste.h"
#include "terminal_historico.h"

namespace pdv::test {

class TerminalCaixaTest : public TerminalHistoricoTest {
  protected:
    // Opens the register with 100,00; with sincronizar, the back office takes it and its id comes
    // back into the local row. The back office's id (0 when not synchronised).
    int64_t abrirCaixa(bool sincronizar = true) {
        pdv::test::abrirCaixa(dialogs_);
        hibrido_ = startup::Sessao().CaixaAberto(false);
        return sincronizar ? caixaNoBackOffice(backoffice_, hibrido_) : 0;
    }
    // What the back office recorded of the register.
    CaixaRegistrado registrado(int64_t id) {
        return caixaRegistrado(backoffice_.server(), id).value_or(CaixaRegistrado{});
    }
    int64_t hibrido_ = 0;
};

}  // namespace pdv::test
