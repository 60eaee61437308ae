#include "accounts/untPessoaAPI.h"

#include "platform/dialogs/dialogs.h"
#include "platform/format/format.h"
#include "startup/backoffice/backoffice.h"
#include "startup/backoffice/model_request_http.h"
#include "startup/base/outgoing_request.h"

namespace pdv::accounts {

namespace json = platform::json;

bool TPessoaAPI::Consultar(const std::string& id, bool exibir, const startup::WaitFor& waitFor) {
    startup::TRequisicao r;
    r.Segmento = startup::encodePathSegment(id);
    const bool ok = startup::chamarApi(r, {"get", "relationship/person"}, waitFor);
    // A reply that is not a JSON object is no record: the request layer keeps it under json_error.
    if (!ok || r.RespostaJson.find("json_error")) {
        platform::dialogs::error(r.failureText());
        return false;
    }
    Json = r.RespostaJson;
    if (exibir)
        if (const auto vista = seams::personView.get()) vista(Json);
    return true;
}

std::string NascimentoExibido(const json::Value& nascimento) {
    const std::string texto = nascimento.isString() ? nascimento.asString() : std::string();
    std::optional<QDate> data = platform::format::parseDate(texto);
    if (!data)
        if (const auto iso = platform::format::parseIso8601(texto)) data = iso->date();
    return data ? platform::format::formatDateTime("dd/mm/yyyy", *data) : std::string();
}

std::string TipoPessoaExibido(const json::Value& tipo) {
    const std::string t = tipo.isString() ? tipo.asString() : std::string();
    if (t == "f") return "Fisica";
    if (t == "j") return "Juridica";
    return "Estrangeira";
}

std::string ValorExibido(const json::Value& valor) {
    double v = 0;
    try {
        v = valor.asNumber();
    } catch (const json::ConversionError&) {
    }
    return platform::format::formatFloat("#0.00,", v);
}

}  // namespace pdv::accounts
