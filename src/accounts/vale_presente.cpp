/*
 * Checks a gift voucher about to be sold and reads a card's movement history from the back office
 * into a grid table. ValidarValePresente looks only at the two typed texts. ConsultarValePresente
 * builds the route from the trimmed code, parses the reply as a JSON array and rewrites each
 * datacriacao through the session's date conversion. It then loads the table through
 * CarregarLinhas and builds the text to show from the last element's saldo.
 */
#include "accounts/vale_presente.h"

#include <optional>

#include "accounts/untPendencias.h"
#include "platform/format/format.h"
#include "platform/text/ascii.h"
#include "platform/text/utf8.h"
#include "startup/backoffice/backoffice.h"
#include "startup/backoffice/model_request_http.h"
#include "startup/base/outgoing_request.h"
#include "startup/base/rotinas.h"
#include "startup/base/screen_cursor.h"
#include "startup/session/tobrik_pdv_sessao.h"

namespace pdv::accounts {

namespace json = platform::json;
using platform::table::FieldType;
using platform::table::Table;

ValidacaoValePresente ValidarValePresente(const std::string& valor, const std::string& codigo) {
    // A voucher is sold for an amount: nothing, or less than nothing, is no voucher.
    const std::optional<platform::format::Centesimos4> lido = platform::format::valorDigitado(valor);
    // Text that formaDeValor accepts but valorDigitado cannot read gets "Valor Invalido". It is
    // tested before the general case so it is not reported as a missing value.
    if (!lido && platform::format::formaDeValor(valor)) return {CampoValePresente::Valor, "Valor Invalido"};
    // Covers both no reading at all and a reading of zero or less.
    if (!lido || *lido <= 0) return {CampoValePresente::Valor, "Valor Presente não informado"};
    const std::size_t tamanho = platform::text::utf8Length(platform::text::trimBlanks(codigo));
    // Only a trimmed code of 1 to 9 characters is refused: 0 (a standalone voucher) and 10 or more
    // pass. Length counts UTF-8 characters, not bytes, so "ção123456" is 9 and refused.
    if (tamanho >= 1 && tamanho <= 9) return {CampoValePresente::Codigo, "Codigo Vale Credito Invalido"};
    return {};
}

const std::vector<platform::table::CampoLista>& CamposMovimentosValePresente() {
    static const std::vector<platform::table::CampoLista> campos = {
        {"datacriacao", FieldType::DateTime, "Data", 0, platform::table::FormatoColuna::DataHora},
        {"cliente", FieldType::String, "Cliente"},
        {"n_unidade", FieldType::String, "Unidade"},
        {"venda_id", FieldType::Integer, "ID Venda"},
        {"operacao", FieldType::String, "Operação"},
        {"valor", FieldType::Float, "Valor", 0, platform::table::FormatoColuna::Dinheiro},
        {"saldo", FieldType::Float, "Saldo", 0, platform::table::FormatoColuna::Dinheiro},
    };
    return campos;
}

std::optional<std::string> ConsultarValePresente(Table& movimentos, const std::string& codigo,
                                                 std::string& falha, const startup::WaitFor& waitFor) {
    startup::TRequisicao r;
    const std::string rota = "finance/gift-voucher/" +
                             startup::encodePathSegment(platform::text::trimBlanks(codigo)) + "/historic";
    // With lerJson false the reply is read as text from r.Resposta below rather than as an object.
    const bool ok = startup::chamarApi(r, {.metodo = "get", .rota = rota, .lerJson = false}, waitFor);
    if (!ok) {
        falha = r.failureText();
        return std::nullopt;
    }
    json::Array lista;
    // Any exception from parsing or from the date rewrite returns before the table is touched,
    // with the reason in falha and the log.
    try {
        lista = json::parseArray(r.Resposta);
        for (json::Value& v : lista) {
            json::Object& o = v.asObject();
            const QDateTime data = startup::Sessao().ConverterData(o["datacriacao"].asString());
            o.set("datacriacao", data.toString("yyyy-MM-dd hh:mm:ss").toStdString());
        }
    } catch (const std::exception& e) {
        falha = "Resposta do servidor não pôde ser lida: " + std::string(e.what());
        startup::GravarLog(falha);
        return std::nullopt;
    }
    // If CarregarLinhas reports failure, falha is cleared, so the caller gets nothing with an
    // empty failure text.
    if (!CarregarLinhas(movimentos, [&] {
            movimentos.clear();
            movimentos.loadJson(lista);
        })) {
        falha.clear();
        return std::nullopt;
    }
    if (lista.empty()) return std::string("Sem Movimentação ou invalido");
    // The balance comes from the array's last element, not from the table, so the reply's order
    // decides which movement counts as the latest.
    json::Object& ultimo = lista[lista.size() - 1].asObject();
    return "Saldo Disponivel: " + startup::Sessao().DinheiroNaTela(ultimo["saldo"].asNumber());
}

}  // namespace pdv::accounts
