#include "sale/pagamento.h"

#include <cmath>

#include "platform/dialogs/dialogs.h"
#include "platform/format/format.h"
#include "platform/text/ascii.h"
#include "startup/session/untCasasDecimais.h"

namespace pdv::sale {

namespace json = platform::json;
namespace dialogs = platform::dialogs;

Centesimos4 ParaMoeda4(double valor) {
    if (!std::isfinite(valor)) return 0;
    return static_cast<Centesimos4>(std::llround(valor * kEscalaMoeda));
}

double DeMoeda4(Centesimos4 valor) {
    return static_cast<double>(valor) / kEscalaMoeda;
}

namespace {

Centesimos4 duasCasas(Centesimos4 valor) {
    return ParaMoeda4(startup::ArredondarDecimal(2, "T", DeMoeda4(valor)));
}

json::Value texto(const std::optional<std::string>& v) {
    if (!v) return {};
    return json::Value(std::string(platform::text::trimBlanks(*v)));
}

json::Value inteiro(const std::optional<int64_t>& v) {
    if (!v) return {};
    return json::Value(static_cast<long long>(*v));
}

}  // namespace

json::Object LinhaParaJson(const LinhaPagamento& l) {
    json::Object o;
    o.put("valor", DeMoeda4(l.valor));
    o.put("display", std::string(platform::text::trimBlanks(l.display)));
    o.put("moeda_id", inteiro(l.moeda_id));
    o.put("cambio", json::Value());
    o.put("valor_moeda", json::Value());
    o.put("tipo_liquidacao", std::string(platform::text::trimBlanks(l.tipo_liquidacao)));
    o.put("pdv_id", inteiro(l.pdv_id));
    o.put("hibrido_baixa_id", inteiro(l.hibrido_baixa_id));
    o.put("cartao_bandeira_id", inteiro(l.cartao_bandeira_id));
    o.put("vale_id", inteiro(l.vale_id));
    o.put("cheque_numero", texto(l.cheque_numero));
    o.put("cheque_pessoa_id", inteiro(l.cheque_pessoa_id));
    o.put("cheque_cpf_cnpj", texto(l.cheque_cpf_cnpj));
    o.put("cheque_emitente", texto(l.cheque_emitente));
    o.put("cheque_agencia", texto(l.cheque_agencia));
    o.put("cheque_conta", texto(l.cheque_conta));
    o.put("cheque_agencia_digito", texto(l.cheque_agencia_digito));
    o.put("cheque_conta_digito", texto(l.cheque_conta_digito));
    o.put("chequeBanco", texto(l.chequeBanco));
    if (l.cheque_vencimento && l.cheque_vencimento->isValid())
        o.put("cheque_vencimento", l.cheque_vencimento->toString("yyyy-MM-dd").toStdString());
    else
        o.put("cheque_vencimento", json::Value());
    o.put("cartao_nsu", texto(l.cartao_nsu));
    o.put("cartao_parcela", inteiro(l.cartao_parcela));
    o.put("codigo_vale_presente", texto(l.codigo_vale_presente));
    return o;
}

void TPagamento::IniciarPagamento(int maxParcelas, int64_t pessoaId, double valor, bool ehVenda,
                                  const std::string& operacao, int64_t documento) {
    ehVenda_ = ehVenda;
    operacao_ = operacao;
    documento_ = documento;
    pessoaId_ = pessoaId;
    linhas_.clear();
    valorAPagar_ = ParaMoeda4(startup::ArredondarDecimal(2, "T", valor));
    maxParcelas_ = maxParcelas;
    recalcular();
}

void TPagamento::Adicionar(LinhaPagamento linha) {
    linhas_.push_back(std::move(linha));
    recalcular();
}

void TPagamento::recalcular() {
    Centesimos4 soma = 0;
    for (const LinhaPagamento& l : linhas_)
        soma += l.valor;
    valorPagoTotal_ = soma;
}

Centesimos4 TPagamento::ValorPago() const {
    return std::min(valorPagoTotal_, valorAPagar_);
}

Centesimos4 TPagamento::ValorTroco() const {
    const Centesimos4 troco = valorPagoTotal_ - valorAPagar_;
    return troco > 0 ? troco : 0;
}

Centesimos4 TPagamento::TotalDoTipo(const std::string& tipo) const {
    Centesimos4 soma = 0;
    for (const LinhaPagamento& l : linhas_)
        if (l.tipo_liquidacao == tipo) soma += l.valor;
    return soma;
}

Centesimos4 TPagamento::TotalEfetivo() const {
    return TotalDoTipo("efetivo");
}

bool TPagamento::TemPix() const {
    for (const LinhaPagamento& l : linhas_)
        if (l.tipo_liquidacao == "pix") return true;
    return false;
}

bool TPagamento::TemCartao() const {
    for (const LinhaPagamento& l : linhas_)
        if (l.tipo_liquidacao == "credito" || l.tipo_liquidacao == "debito") return true;
    return false;
}

std::string TPagamento::TextoDisplay(const std::string& mascara) const {
    if (valorAPagar_ > valorPagoTotal_)
        return "Falta pagar " +
               platform::format::formatFloat(mascara, DeMoeda4(valorAPagar_ - valorPagoTotal_));
    if (valorAPagar_ == valorPagoTotal_) return "Pago";
    return "Troco " + platform::format::formatFloat(mascara, DeMoeda4(valorPagoTotal_ - valorAPagar_));
}

bool TPagamento::ValidarPagamento(bool permitirTrocoAlemDoEfetivo) const {
    if (duasCasas(valorPagoTotal_) < duasCasas(valorAPagar_)) {
        dialogs::service().message(dialogs::Icon::Confirmation, dialogs::kDefaultTitle,
                                   "Valor Pago Insuficiente");
        return false;
    }
    if (valorPagoTotal_ > valorAPagar_) {
        const Centesimos4 troco = valorPagoTotal_ - valorAPagar_;
        if (troco > TotalEfetivo()) {
            if (permitirTrocoAlemDoEfetivo) return true;
            dialogs::information("troco permitido somente atraves de vale crédito");
            return false;
        }
    }
    return true;
}

json::Array TPagamento::GerarQuitacao(int64_t pdvId, int64_t hibridoBaixaId, bool semTroco) {
    if (pdvId >= 0) {
        if (valorPagoTotal_ > valorAPagar_ && !semTroco) {
            LinhaPagamento troco;
            troco.display = "troco";
            troco.tipo_liquidacao = "troco";
            troco.valor = duasCasas(duasCasas(valorAPagar_) - duasCasas(valorPagoTotal_));
            linhas_.push_back(std::move(troco));
            recalcular();
        }
        for (LinhaPagamento& l : linhas_) {
            l.pdv_id = pdvId;
            l.hibrido_baixa_id = hibridoBaixaId;
        }
    }
    json::Array a;
    for (const LinhaPagamento& l : linhas_)
        a.add(LinhaParaJson(l));
    return a;
}

std::string TPagamento::GerarQuitacaoTexto(int64_t pdvId, int64_t hibridoBaixaId, bool semTroco) {
    return GerarQuitacao(pdvId, hibridoBaixaId, semTroco).toJson();
}

}  // namespace pdv::sale
