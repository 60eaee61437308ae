/*
 * Checks a completed closing (FechamentoVenda) before it goes further. VerificarFechamento runs
 * three checks in order: the discount ceiling, the due dates and the credit sale. The first two
 * end the operation through MsgErro when they are refused. The credit check returns false when a
 * supervisor refuses. Supervisor approvals are tLiberacao requests built from labelled parameters,
 * and the credit check also asks the back office for the customer's credit situation.
 */
#include "sale/closing/fechamento_verificacoes.h"

#include <cmath>
#include <string>

#include "platform/dialogs/dialogs.h"
#include "platform/format/format.h"
#include "platform/format/money.h"
#include "platform/text/ascii.h"
#include "startup/approval/controller_liberacao.h"
#include "startup/backoffice/backoffice.h"
#include "startup/backoffice/model_request_http.h"
#include "startup/base/outgoing_request.h"
#include "startup/base/rotinas.h"
#include "startup/database/quv_conexao.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "startup/session/untCasasDecimais.h"

namespace pdv::sale {

namespace json = platform::json;
using startup::MsgErro;
using startup::tLiberacao;

namespace {

constexpr int kLargura = 15;

std::string percentual(double valor) {
    return platform::format::formatFloat("0.00,%", valor);
}
// A text member is kept as it is and a number goes through floatToStr, so cliente_id reads the
// same either way.
std::string texto(const json::Value& v) {
    return v.isString() ? v.asString() : platform::format::floatToStr(v.asNumber());
}

}  // namespace

// GET relationship/person/<id>/credit-situation, with the id path-encoded. On failure the
// request's message is shown and an empty object is returned.
json::Object ConsultarSituacaoCredito(int64_t clienteId, const startup::WaitFor& waitFor) {
    startup::TRequisicao r;
    const bool ok =
        startup::chamarApi(r,
                           {"get", "relationship/person",
                            startup::encodePathSegment(std::to_string(clienteId)) + "/credit-situation"},
                           waitFor);
    if (!ok) {
        r.MostrarMensagem();
        return {};
    }
    return r.RespostaJson;
}

// Reads the draft's items whose status is null or rascunho, ordered by description; SQL computes
// the total cost and the gross value.
json::Array ItensDescontoExcedido(int64_t vendaId, double aliqDescontoDigitada) {
    startup::TConexao c;
    c.Qry.setSql(
        "select produto_id, descricao, vl_produtos, quantidade,vl_desconto, "
        " (custo_unitario*quantidade) custo, (valor_unitario * quantidade) vBruto , valor_unitario"
        " from venda_itens where hibrido_venda_id = ? and (status is null  or status = 'rascunho' )"
        " order by descricao");
    c.Qry.bind(1, vendaId);
    c.Qry.open();
    json::Array itens;
    while (!c.Qry.eof()) {
        json::Object item = c.RegistroAtualJson();
        // An item without its own discount gets the typed rate. With valor_unitario 10, a rate of
        // 5 and quantity 3, the unit discount is 0.5, and a vl_produtos of 30 becomes 28.5.
        if (item.number("vl_desconto") == 0) {
            const double desconto = startup::ArredondarDecimal(
                7, "U", item.number("valor_unitario") * aliqDescontoDigitada / 100);
            item.set("vl_desconto", desconto);
            item.set("vl_produtos",
                     startup::ArredondarDecimal(
                         2, "T", item.number("vl_produtos") - item.number("quantidade") * desconto));
        }
        // An item without cost has no margin to show: 0, not a division by zero.
        const double custo = item.number("custo");
        double margem = 0;
        // Margin is (vl_produtos − cost) / cost × 100, rounded to 7 places and then to 4; 28.5
        // against a cost of 20 gives 42.5.
        if (custo != 0)
            margem = startup::ArredondarDecimal(
                4, "U",
                startup::ArredondarDecimal(7, "U", (item.number("vl_produtos") - custo) / custo * 100));
        item.set("aliq_margem", margem);
        itens.add(std::move(item));
        c.Qry.next();
    }
    c.Qry.close();
    return itens;
}

void VerificarTetoDesconto(const FechamentoVenda& f) {
    // What a pre-sale's closing discounted was checked against the ceiling at its counter (and
    // approved there when it was above): only what this closing adds is.
    const double daPreVenda = f.calculo.DescontoPreVenda();
    const double descontos = f.calculo.TotalDescontos() - daPreVenda;
    // With a pre-sale discount, the percentage is computed from the gross total and only the
    // discount this closing added. Without one, the general discount rate is used as it is.
    const double utilizado =
        daPreVenda > 0
            ? startup::ArredondarDecimal(7, "T", startup::Percentual(f.calculo.TotalBruto(), descontos))
            : f.calculo.AliqDescontoGeral();
    // Both sides are truncated to whole percents: a ceiling of 10 lets 10.9 pass, while 11.0 asks
    // for approval.
    if (std::trunc(f.tetoDesconto) >= std::trunc(utilizado)) return;
    json::Object doc = f.documento;
    tLiberacao liberacao;
    liberacao.Tipo = tLiberacao::Desconto;
    liberacao.Referente = std::to_string(f.vendaId);
    liberacao.AdicionarParametro("Tipo", "Desconto Excedido", kLargura);
    liberacao.AdicionarParametro("IDCliente", texto(doc["cliente_id"]), kLargura);
    liberacao.AdicionarParametro("Cliente", doc.obj("cliente").str("nome"), kLargura);
    liberacao.AdicionarParametro("Limite", percentual(f.tetoDesconto), kLargura);
    liberacao.AdicionarParametro("Utilizado", percentual(utilizado), kLargura);
    liberacao.AdicionarLinha();
    liberacao.AdicionarParametro("Total Bruto", startup::Sessao().DinheiroNaTela(f.calculo.TotalBruto()),
                                 kLargura);
    liberacao.AdicionarLinha();
    liberacao.AdicionarParametro("Total Desconto", startup::Sessao().DinheiroNaTela(descontos), kLargura);
    liberacao.AdicionarLinha();
    liberacao.AdicionarParametro("Total Liquido", startup::Sessao().DinheiroNaTela(f.calculo.TotalLiquido()),
                                 kLargura);
    // The items are listed with the typed rate (AliqDesconto), not the effective percentage
    // computed above.
    liberacao.Objeto.set("itens", ItensDescontoExcedido(f.vendaId, f.calculo.AliqDesconto()));
    liberacao.Solicitar();
    // A refusal ends the closing.
    if (!liberacao.Autorizado) MsgErro("Venda não permitida");
}

void ValidarVencimentos(const FechamentoVenda& f) {
    const QDate hoje = startup::Agora().date();
    startup::TConexao c;
    c.Qry.setSql("select * from financeiro where origem_id = ?");
    c.Qry.bind(1, f.vendaId);
    c.Qry.open();
    bool invalida = false;
    // The scan stops at the first financeiro row of this sale whose due date is before today.
    while (!c.Qry.eof() && !invalida) {
        invalida = startup::TextoParaData(c.Qry.fieldByName("vencimento").asString()).date() < hoje;
        c.Qry.next();
    }
    c.Qry.close();
    if (invalida) MsgErro("Data Vencimento Invalida");
    // Each typed instalment is then checked too; the first one that falls before today ends the
    // operation.
    for (const ParcelaCrediario& p : f.parcelas)
        if (p.Vencimento < hoje) MsgErro("Vencimento não pode ser menor que hoje");
}

bool VerificarCrediario(const FechamentoVenda& f, const startup::WaitFor& waitFor) {
    // A sale that is not on credit, or a document whose entrada_saida is not "S", passes.
    if (!f.crediario) return true;
    json::Object doc = f.documento;
    if (doc.str("entrada_saida") != "S") return true;
    // Only the first instalment's value is tested against 0.
    if (f.parcelas.empty() || f.parcelas.front().valor == 0) MsgErro("Valor da Parcela Invalida");
    // With modeloid 4 the customer, limit and overdue checks are skipped.
    if (doc["modeloid"].asNumber() == 4) return true;

    const auto clienteId = static_cast<int64_t>(doc["cliente_id"].asNumber());
    json::Object& cliente = doc.obj("cliente");
    // Each of these checks ends the operation, so the back office is asked only for a non-consumer
    // customer that has a document and a non-zero limit.
    if (clienteId == 1) MsgErro("Venda Crediario para consumidor não permitida");
    if (platform::text::trimBlanks(cliente.str("cpf_cnpj")).empty())
        MsgErro("Cliente Sem Documento(cpf/cnpj/RUC) não permitido para venda Crediario");
    const double limite = cliente.number("limitecredito");
    if (limite == 0) MsgErro("Cliente Sem Limite de Crédito Informado");

    json::Object situacao = ConsultarSituacaoCredito(clienteId, waitFor);
    const double disponivel = situacao.number("limiteDisponivel");
    const double vencido = situacao.number("vencido");
    const std::string id = texto(doc["cliente_id"]);
    const std::string nome = cliente.str("nome");

    tLiberacao liberacao;
    liberacao.Referente = std::to_string(f.vendaId);
    // The financed value exceeds what is available. With limit 1000, available 300 and financed
    // 500, Utilizado shows 700 and Valor Excedido 200. The request kind depends on whether
    // anything is overdue.
    if (disponivel < f.calculo.ValorFinanciado()) {
        liberacao.Tipo = vencido != 0 ? tLiberacao::LimiteEInadimplencia : tLiberacao::LimiteCredito;
        liberacao.AdicionarParametro(
            "Tipo", vencido != 0 ? "Limite Crédito e Inadimplencia" : "Limite Crédito", kLargura);
        liberacao.AdicionarParametro("IDCliente", id, kLargura);
        liberacao.AdicionarParametro("Cliente", nome, kLargura);
        liberacao.AdicionarParametro("Limite", startup::Sessao().DinheiroNaTela(limite), kLargura);
        liberacao.AdicionarParametro("Utilizado", startup::Sessao().DinheiroNaTela(limite - disponivel),
                                     kLargura);
        liberacao.AdicionarLinha();
        liberacao.AdicionarParametro(
            "Limite Disponivel", startup::Sessao().DinheiroNaTela(disponivel > 0 ? disponivel : 0), kLargura);
        liberacao.AdicionarLinha();
        liberacao.AdicionarParametro("Venda Atual",
                                     startup::Sessao().DinheiroNaTela(f.calculo.ValorFinanciado()), kLargura);
        liberacao.AdicionarLinha();
        liberacao.AdicionarParametro(
            "Valor Excedido", startup::Sessao().DinheiroNaTela(f.calculo.ValorFinanciado() - disponivel),
            kLargura);
        if (vencido > 0)
            liberacao.AdicionarParametro("Valor Vencido", startup::Sessao().DinheiroNaTela(vencido),
                                         kLargura);
    } else if (vencido > 0) {
        liberacao.Tipo = tLiberacao::Inadimplencia;
        liberacao.AdicionarParametro("Tipo", "Inadimplencia", kLargura);
        liberacao.AdicionarParametro("IDCliente", id, kLargura);
        liberacao.AdicionarParametro("Cliente", nome, kLargura);
        liberacao.AdicionarParametro("Limite", startup::Sessao().DinheiroNaTela(limite), kLargura);
        liberacao.AdicionarParametro("Limite Disponivel", startup::Sessao().DinheiroNaTela(disponivel),
                                     kLargura);
        liberacao.AdicionarLinha();
        liberacao.AdicionarParametro("Valor Vencido", startup::Sessao().DinheiroNaTela(vencido), kLargura);
        liberacao.AdicionarLinha();
        liberacao.AdicionarParametro("Venda Atual",
                                     startup::Sessao().DinheiroNaTela(f.calculo.ValorFinanciado()), kLargura);
    } else {
        // Within the limit and nothing overdue: the check passes without a request.
        return true;
    }
    liberacao.Solicitar();
    return liberacao.Autorizado;
}

// The ceiling runs first and the due dates second, and either can end the operation; only the
// credit check's answer is returned.
bool VerificarFechamento(const FechamentoVenda& f, const startup::WaitFor& waitFor) {
    VerificarTetoDesconto(f);
    ValidarVencimentos(f);
    return VerificarCrediario(f, waitFor);
}

}  // namespace pdv::sale
