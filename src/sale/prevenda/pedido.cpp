#include "sale/prevenda/pedido.h"

#include <optional>
#include <stdexcept>
#include <utility>

#include "platform/db/transaction.h"
#include "platform/dialogs/dialogs.h"
#include "platform/format/money.h"
#include "platform/text/numbers.h"
#include "sale/prevenda/fecha_prevenda.h"
#include "startup/backoffice/backoffice.h"
#include "startup/backoffice/model_request_http.h"
#include "startup/base/outgoing_request.h"
#include "startup/base/rotinas.h"
#include "startup/base/udm.h"
#include "startup/database/quv_conexao.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "startup/session/untCasasDecimais.h"

namespace pdv::sale {

namespace json = platform::json;
namespace db = platform::db;
using platform::format::Centesimos4;
using platform::format::paraFixoSeCouber;
using startup::Sessao;

namespace {

// The members a new draft leaves empty: they belong to the order it came from.
constexpr const char* kAnulados[] = {"convertida",          "request_http_id",
                                     "documento_fiscal_id", "nseriesat",
                                     "cfe_numero",          "modelo_cfe",
                                     "woocomerce_id",       "integracao_id",
                                     "status_loja_virtual", "documento_fiscal_hibrido_id",
                                     "agrupar_financeiro",  "contra_vale_off",
                                     "modelo_conversao_id", "serie_conversao_id",
                                     "ecommerce_venda_id"};

// The sale's members as a new draft of this terminal takes them.
void comoNovoRascunho(json::Object& pedido, const FormaImportacao& forma) {
    startup::TSessao& s = Sessao();
    const json::Value idPedido = pedido["id"];
    if (!forma.novoRascunho) {
        pedido.set("modalidade_id", 1);
    } else if (forma.preVenda) {
        pedido.set("pre_venda_id", idPedido);
        pedido.set("modalidade_id", 1);
    } else {
        if (pedido["orcamento_ganho"].asBoolean()) startup::MsgErro("Orçamento ja convertido");
        pedido.set("orcamento_id", idPedido);
        pedido.set("modalidade_id", 5);
        pedido.set("pre_venda_id", nullptr);
        pedido.set("pre_venda", nullptr);
    }
    pedido.set("hibrido_id", nullptr);
    pedido.set("operador_id", s.UsuarioId);
    const int64_t serie = platform::text::parseWhole<int64_t>(s.SerieFiscal(forma.modelo, false)).value_or(0);
    pedido.set("serie_id", serie);
    pedido.set("copia_venda_id", idPedido);
    const int64_t numero = s.ProximoDocumento(serie);
    pedido.set("id", numero);
    pedido.set("documento", numero);
    const std::string agora = startup::AgoraIso();
    pedido.set("data_emissao", agora);
    pedido.set("data_saida", agora);
    for (const char* membro : kAnulados)
        pedido.set(membro, nullptr);
    pedido.set("pdv_id", s.PdvId());
    pedido.set("status", "rascunho");
    pedido.set("empresa_id", s.EmpresaId());
    pedido.set("sinc_pendente", "S");
    pedido.set("armazenamento_id", s.ArmazenamentoId());
    pedido.set("tipo_emissao", s.TipoEmissao(serie));
}

// A pre-sale's closing spreads its discount, surcharge and delivery fee over the items as the
// line's amounts (vl_desconto, vl_outras_despesas and vl_frete of the whole quantity); a sale keeps
// them by unit, as every routine that values, totals or declares an item reads them. The item
// comes in by unit as the closing priced it: its final price the one its value (vl_produtos) was
// worked out from, at the seven places a sale keeps; its discount the gross unit price less that
// (an item's own discount, which the closing leaves alone, is already so); its surcharge and
// freight the rates of that final price that give the line's amounts back, held as valuing the
// item again computes them, so that it keeps them and the finish adds any rate of its own.
void comoItemDaVenda(json::Object& item) {
    const double quantidade = item.number("quantidade");
    if (quantidade == 0) return;
    const auto u7 = [](double v) { return startup::ArredondarDecimal(7, "U", v); };
    const double unitario = item.number("valor_unitario");
    const double valor = item.number("vl_produtos");
    double final = u7(item.number("valor_final"));
    // A final price may miss the line by a cent (a pre-sale's closing once priced a weighed line
    // whose gross is a half cent so), and the line is what the customer was told: the price is then
    // the closing's for that line and the gross the note declares (quantity x unit price at the
    // sale's rounding), which gives back the line and its discount, so the sale's totals, adding up
    // the discounts by unit, take off what the line did; else the line's own by unit.
    const auto t2 = [](double v) { return startup::ArredondarDecimal(2, "T", v); };
    if (t2(final * quantidade) != valor) {
        const std::optional<Centesimos4> bruto = paraFixoSeCouber(t2(quantidade * unitario));
        const std::optional<Centesimos4> linha = paraFixoSeCouber(valor);
        std::optional<double> preco;
        if (bruto && linha) preco = PrecoFinalDaLinha(unitario, quantidade, *bruto, *linha);
        final = preco.value_or(u7(valor / quantidade));
    }
    item.set("valor_final", final);
    item.set("vl_desconto", final < unitario ? u7(unitario - final) : 0.0);
    for (const auto& [linha, aliquota] :
         {std::pair{"vl_outras_despesas", "aliq_outras_despesas"}, std::pair{"vl_frete", "aliq_frete"}}) {
        const double taxa = final > 0 ? item.number(linha) / quantidade / final * 100 : 0.0;
        item.set(aliquota, taxa);
        item.set(linha, u7(startup::ValorPercentual(final, taxa)));
    }
}

}  // namespace

int64_t ImportarPedido(json::Object pedido, const FormaImportacao& forma) {
    json::Array itens;
    if (const json::Value* v = pedido.find("itens"); v && v->isArray()) itens = v->asArray();
    startup::TConexao c;
    db::Transaction tx(startup::banco());
    if (forma.editando) {
        pedido.set("editando", "true");
        pedido.set("status", "rascunho");
    } else {
        comoNovoRascunho(pedido, forma);
    }
    c.InserirJson("vendas", pedido, true);
    const int64_t vendaId = pedido["hibrido_id"].asInteger();
    if (vendaId <= 0) throw std::runtime_error("Venda importada sem chave local");

    const bool conferir = forma.preVenda && Sessao().ConferenciaPreVenda();
    for (json::Value& v : itens) {
        if (!v.isObject()) continue;
        json::Object& item = v.asObject();
        item.set("id", nullptr);
        item.set("status", "rascunho");
        item.set("hibrido_id", nullptr);
        if (forma.editando) continue;
        item.set("venda_id", nullptr);
        item.set("pdv_id", pedido["pdv_id"]);
        if (!forma.preVenda) continue;
        comoItemDaVenda(item);
        item.set("pre_venda", true);
        item.set("esperado", item["quantidade"]);
        if (conferir) {
            // Each unit must be confirmed again at this checkout.
            item.set("quantidade", 0);
            item.set("vl_produtos", 0);
            item.set("validado", false);
        }
    }
    c.InserirLote("venda_itens", itens, vendaId, "hibrido_venda_id");
    tx.commit();
    return vendaId;
}

namespace {

std::optional<json::Object> buscar(int64_t pedidoId, bool editar, const startup::WaitFor& waitFor) {
    startup::TRequisicao r;
    r.AdicionarHeader("kind-report", "json");
    if (editar) r.AdicionarHeader("editar", "true");
    const bool ok = startup::chamarApi(r, {"get", "sales/order", std::to_string(pedidoId)}, waitFor);
    if (!ok) {
        r.MostrarMensagem();
        return std::nullopt;
    }
    return r.RespostaJson;
}

}  // namespace

std::optional<json::Object> BuscarPedido(int64_t pedidoId, const startup::WaitFor& waitFor) {
    return buscar(pedidoId, false, waitFor);
}

int64_t BuscarPedidoEdicao(int64_t pedidoId, const FormaImportacao& forma, const startup::WaitFor& waitFor) {
    // A pre-sale is taken as an order being edited is: the back office holds it for this terminal
    // until the sale made of it arrives or it is released, and refuses it to any other meanwhile.
    const bool reter = forma.editando || forma.preVenda;
    std::optional<json::Object> pedido = buscar(pedidoId, reter, waitFor);
    if (!pedido) return 0;
    // Nothing was written here when the import stops: the back office must not keep the order
    // held for an edit or a pre-sale that cannot go on.
    try {
        return ImportarPedido(std::move(*pedido), forma);
    } catch (const platform::dialogs::SilentAbort&) {
        if (reter) CancelarEdicaoPedido(std::to_string(pedidoId), waitFor);
        throw;
    } catch (const std::exception& e) {
        startup::GravarLog("ImportarPedido " + std::to_string(pedidoId) + ": " + e.what());
        if (reter) CancelarEdicaoPedido(std::to_string(pedidoId), waitFor);
        startup::MsgErro(std::string("Falha ao importar o pedido: ") + e.what());
    }
}

bool CancelarEdicaoPedido(const std::string& pedidoId, const startup::WaitFor& waitFor) {
    startup::TRequisicao r;
    const bool ok = startup::chamarApi(
        r, {"put", "sales/order/" + startup::encodePathSegment(pedidoId) + "/cancelar-edicao"}, waitFor);
    if (!ok) r.MostrarMensagem();
    return ok;
}

}  // namespace pdv::sale
