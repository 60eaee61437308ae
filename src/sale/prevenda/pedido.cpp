#include "sale/prevenda/pedido.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <utility>

#include "platform/db/transaction.h"
#include "platform/dialogs/dialogs.h"
#include "platform/format/money.h"
#include "platform/text/numbers.h"
#include "sale/item/item_values.h"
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

// A pre-sale's closing stores each line's discount, surcharge and delivery fee as the line's
// amounts (vl_desconto, vl_outras_despesas and vl_frete of the whole quantity) beside its value
// (vl_produtos); a sale keeps them by unit. The row comes in carrying them as a pre-sale's row does
// (LinhaDePreVenda): its discount by unit the line's (its gross at the sale's rounding less its
// value) over the quantity, its surcharge and freight the rates of its unit price that give the
// line's amounts back, so the checkout's totals, its upload and its note take the line's figures
// to the cent. Raises when a line's figures are beyond money or a surcharge or freight has no price
// to be carried by (nothing is then imported).
void comoItemDaVenda(json::Object& item) {
    const double quantidade = item.number("quantidade");
    if (quantidade == 0) return;
    const double unitario = startup::ArredondarDecimal(7, "U", item.number("valor_unitario"));
    const std::optional<Centesimos4> bruto = startup::FixoEmCentavos(quantidade * unitario);
    const std::optional<Centesimos4> valor = paraFixoSeCouber(item.number("vl_produtos"));
    if (!bruto || !valor) throw std::range_error("item da pré-venda além do dinheiro");
    const double desconto = DescontoPorUnidadeDaLinha(quantidade, unitario, *bruto, *valor);
    item.set("valor_unitario", unitario);
    item.set("sub_total", platform::format::deFixo(*bruto));
    item.set("vl_desconto", desconto);
    item.set("aliq_desconto", desconto > 0 ? startup::Percentual(unitario, desconto) : 0.0);
    item.set("valor_final", std::max(0.0, startup::ArredondarDecimal(7, "U", unitario - desconto)));
    for (const auto& [linha, aliquota] :
         {std::pair{"vl_outras_despesas", "aliq_outras_despesas"}, std::pair{"vl_frete", "aliq_frete"}}) {
        const std::optional<double> taxa = TaxaDaLinhaDePreVenda(quantidade, unitario, item.number(linha));
        if (!taxa) throw std::runtime_error("item da pré-venda sem preço para o acréscimo ou o frete");
        item.set(aliquota, *taxa);
        item.set(linha, startup::ValorPercentual(unitario, *taxa));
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
