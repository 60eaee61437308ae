/*
 * Asks the back office which conditional sales hold a product and loads the reply into a table. On
 * failure it shows an error box.
 */
#include "conditional/clientes_produto.h"

#include <optional>

#include "platform/dialogs/dialogs.h"
#include "platform/json/json.h"
#include "platform/text/ascii.h"
#include "platform/text/numbers.h"
#include "startup/backoffice/backoffice.h"
#include "startup/backoffice/model_request_http.h"
#include "startup/base/outgoing_request.h"

namespace pdv::conditional {

namespace json = platform::json;

bool ConsultarClientesProduto(platform::table::Table& tabela, const std::string& produtoId,
                              const std::string& empresaId, const std::string& gradeId,
                              const startup::WaitFor& waitFor) {
    json::Object corpo;
    corpo.put("empresa_id", empresaId);
    // The grade is trimmed of blanks only for the test, while the untrimmed text is what is sent.
    // " 7 " sends " 7 "; "0", "abc" and "" leave grade_id out.
    const std::optional<int64_t> grade = platform::text::parseWhole(platform::text::trimBlanks(gradeId));
    if (grade && *grade > 0) corpo.put("grade_id", gradeId);
    startup::TRequisicao r;
    const bool ok = startup::chamarApi(
        r,
        {"post", "inventory/product/" + startup::encodePathSegment(produtoId) + "/conditional", "",
         corpo.toJson()},
        waitFor);
    // The table is cleared after the call whatever its outcome, so a failure never leaves rows
    // from an earlier query.
    tabela.clear();
    if (!ok) {
        platform::dialogs::error(r.failureText("#003 Verifique sua conexão com internet: "));
        return false;
    }
    r.CarregarDataSet(tabela);
    return true;
}

}  // namespace pdv::conditional
