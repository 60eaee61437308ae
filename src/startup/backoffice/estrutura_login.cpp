/*
 * Before login, brings the local database structure in line with the back office. It sends a
 * signed GET for the full table definition to the terminal host, parses the reply as a JSON array
 * and applies it through AplicarEstrutura, then runs AjustarColunas on quv_pdv. Each failure is
 * shown in an error box and returns false.
 */
#include "startup/backoffice/estrutura_login.h"

#include "platform/dialogs/dialogs.h"
#include "startup/backoffice/assinatura.h"
#include "startup/backoffice/backoffice.h"
#include "startup/backoffice/model_request_http.h"
#include "startup/base/rotinas.h"
#include "startup/database/estrutura.h"
#include "startup/database/quv_conexao.h"

namespace pdv::startup {

bool AtualizarEstrutura(const WaitFor& waitFor) {
    // The stamp is taken once, before the wait, and then both signed and sent unchanged.
    const std::string dataAuth = authDateNow();
    TRequisicao r;
    prepareTerminalRequest(r, "get", "general/pdv/table/full-ddl", dataAuth);
    bool ok = false;
    // The reply is parsed as JSON for its message only; the definitions are read below.
    runWaiting(waitFor, [&] { ok = r.Executar(true); });
    if (!ok) {
        const auto msg = textMember(r.RespostaJson, "msg");
        platform::dialogs::error(msg ? *msg
                                     : "#001 Verifique sua conexão com internet: " + r.failureReason());
        return false;
    }
    platform::json::Array itens = platform::json::parseArray(r.Resposta);
    StructureResult resultado = AplicarEstrutura(itens);
    if (!resultado.ok) {
        platform::dialogs::error("Falha ao criar a estrutura do banco local: " + resultado.erro);
        return false;
    }
    TConexao c;
    // Reached only once the definitions were applied without error.
    c.AjustarColunas("quv_pdv");
    return true;
}

}  // namespace pdv::startup
