#include "sale/consulta/consulta_produto.h"

#include <QString>

#include "platform/dialogs/dialogs.h"
#include "platform/format/format.h"
#include "platform/text/ascii.h"
#include "startup/backoffice/backoffice.h"
#include "startup/backoffice/model_request_http.h"
#include "startup/base/outgoing_request.h"
#include "startup/database/quv_conexao.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "startup/session/untCasasDecimais.h"

namespace pdv::sale {

namespace json = platform::json;

namespace {

// Cut to n characters, then padded with blanks to n, on the right or on the left.
std::string ajustar(const std::string& texto, int n, bool aEsquerda) {
    QString t = QString::fromStdString(texto).left(n);
    t = aEsquerda ? t.rightJustified(n, ' ') : t.leftJustified(n, ' ');
    return t.toStdString();
}

}  // namespace

bool ConsultarProduto(const std::string& codigo, json::Object& resposta, std::string& falha,
                      const startup::WaitFor& waitFor) {
    startup::TRequisicao r;
    const bool ok = startup::chamarApi(
        r, {"get", "inventory/product/" + startup::encodePathSegment(codigo) + "/info/1"}, waitFor);
    if (!ok || r.RespostaJson.contains("json_error")) {
        falha = r.failureText();
        return false;
    }
    resposta = std::move(r.RespostaJson);
    return true;
}

std::optional<double> CustoMedioProduto(const std::string& produtoId, std::string& falha,
                                        const startup::WaitFor& waitFor) {
    startup::TRequisicao r;
    const bool ok = startup::chamarApi(
        r, {"get", "sales/order/pdv", "/item/" + startup::encodePathSegment(produtoId) + "/cost"}, waitFor);
    if (!ok) {
        falha = r.failureText();
        return std::nullopt;
    }
    return r.RespostaJson.number("custo_medio");
}

std::string TextoPrecoConsulta(double valor) {
    startup::TSessao& s = startup::Sessao();
    return platform::format::formatFloat(startup::MascaraDecimal(s.CasasDecimaisUnitario(), "U", true, false),
                                         valor);
}

std::string PrecoDaTabelaTerminal(const json::Array& tabelas,
                                  const std::function<int64_t()>& tabelaTerminal) {
    std::optional<int64_t> terminal;
    for (const json::Value& v : tabelas) {
        const json::Object& t = v.asObject();
        if (!terminal) terminal = tabelaTerminal();
        if (t["id"].asInteger() == *terminal)
            return "  Valor Unitario:  " + TextoPrecoConsulta(t["valor"].asNumber());
    }
    return {};
}

std::string TextoTabelas(const json::Array& tabelas) {
    if (tabelas.size() < 2) return {};
    std::string texto;
    for (const json::Value& v : tabelas) {
        const json::Object& t = v.asObject();
        if (!texto.empty()) texto += "\r";
        texto += ajustar(t["descricao"].asString(), 20, false) +
                 ajustar(TextoPrecoConsulta(t["valor"].asNumber()), 15, true);
    }
    return texto;
}

std::optional<std::string> DescricaoProdutoLocal(const std::string& produtoId) {
    startup::TConexao c;
    c.Qry.setSql("select descricao from produtos where id = ?");
    c.Qry.bind(1, std::string(platform::text::trimBlanks(produtoId)));
    c.Qry.open();
    if (c.Qry.eof()) return std::nullopt;
    return c.Qry.fieldByName("descricao").asString();
}

bool CarregarHistoricoItem(platform::table::Table& historico, const std::string& clienteId,
                           const std::string& produtoId, const std::string& nProduto, const QDate& inicio,
                           const startup::WaitFor& waitFor) {
    historico.clear();
    json::Object corpo;
    corpo.put("clienteID", clienteId);
    corpo.put("produtoID", produtoId);
    corpo.put("n_produto", nProduto);
    corpo.put("dataEmissao", inicio.toString("yyyy-MM-dd").toStdString());
    startup::TRequisicao r;
    const bool ok = startup::chamarApi(r, {"post", "sales/order", "item/historic", corpo.toJson()}, waitFor);
    if (!ok) {
        r.MostrarMensagem();
        return false;
    }
    r.CarregarDataSet(historico);
    historico.first();
    return true;
}

}  // namespace pdv::sale
