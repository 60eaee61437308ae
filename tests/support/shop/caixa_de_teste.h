// A checkout's register and receipt printer as the tests set them up: the receipts printed at once
// to a port, the operator's register opened with 100,00 through the scripted dialogs, and the
// register made known to the sample back office as the upload and the next data download leave it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/json/json.h"
#include "startup/base/udm.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "support/backoffice/sample_back_office.h"
#include "support/db_values.h"
#include "support/scripted_dialogs.h"

namespace pdv::test {

// Receipts printed at once (no layout asked), in layout 1, to porta: a file, a device or a network
// printer's address.
inline void imprimirNaPorta(const std::string& porta) {
    startup::TSessao& s = startup::Sessao();
    s.Config.set("porta", porta);
    s.Config.set("modelo", "1");
    s.Config.set("printDireto", true);
    s.Config.set("printModelo", 0);
}

// Opens the operator's register with 100,00, answering the session's question through the scripted
// dialogs.
inline void abrirCaixa(ScopedDialogs& dialogs) {
    dialogs->type(std::string("100,00"));
    startup::Sessao().AbrirCaixa();
    dialogs->clear();
}

// The open register (its hibrido_id) kept by the back office and its id written back into the local
// row, as the upload and the next data download leave it, so the back office's routes for that
// register answer. The back office's id.
inline int64_t caixaNoBackOffice(SampleBackOffice& backoffice, int64_t hibrido) {
    platform::json::Object row;
    row.put("hibrido_id", hibrido);
    row.put("saldo_abertura", 100.0);
    row.put("operador_id", startup::Sessao().UsuarioId);
    row.put("status", "A");
    const platform::json::Object kept =
        backoffice.state().storeRegister(startup::Sessao().TokenRemoto(), row);
    const int64_t id = platform::json::Object(kept)["id"].asInteger();
    execute(startup::banco(), "update financeiro_caixa set id = ? where hibrido_id = ?", {id, hibrido});
    return id;
}

}  // namespace pdv::test
