#include "conditional/clientes_produto.h"

#include <optional>

#include "conditional/falha_requisicao.h"
#include "platform/dialogs/dialogs.h"
#include "platform/json/json.h"
#include "platform/text/ascii.h"
#include "platform/text/numbers.h"
#include "startup/backoffice/model_request_http.h"
#include "startup/base/outgoing_request.h"

namespace pdv::conditional {

namespace json = platform::json;

bool ConsultarClientesProduto(platform::table::Table& tabela, const std::string& produtoId,
                              const std::string& empresaId, const std::string& gradeId,
                              const startup::WaitFor& waitFor) {
    json::Object corpo;
    corpo.put("empresa_id", empresaId);
    const std::optional<int64_t> grade = platform::text::parseWhole(platform::text::trimBlanks(gradeId));
    if (grade && *grade > 0) corpo.put("grade_id", gradeId);
    startup::TRequisicao r;
    r.Corpo = corpo.toJson();
    bool ok = false;
    startup::runWaiting(waitFor, [&] {
        startup::prepararRequisicaoApi(
            r, "post", "inventory/product/" + startup::encodePathSegment(produtoId) + "/conditional");
        ok = r.Executar(true);
    });
    tabela.clear();
    if (!ok) {
        platform::dialogs::error(textoFalha(r, "#003 Verifique sua conexão com internet: "));
        return false;
    }
    r.CarregarDataSet(tabela);
    return true;
}

}  // namespace pdv::conditional
