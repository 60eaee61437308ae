// What is paid now: the payment lines (the payment record) the payment frame collects, their
// sums, the check before they are accepted and the JSON array the sale and the settlement store.
//
// Amounts are fixed point with four decimals (value x 10000), as the frame's Currency figures;
// a line's valor is kept the same way and written to JSON as a number.
#pragma once

#include <QDate>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/json/json.h"

namespace pdv::sale {

// Fixed point with four decimals.
using Centesimos4 = int64_t;
inline constexpr int64_t kEscalaMoeda = 10000;
Centesimos4 ParaMoeda4(double valor);  // rounded to the nearest 1/10000
double DeMoeda4(Centesimos4 valor);

// One payment line; fields left unset are written as null. Member names are the JSON names.
struct LinhaPagamento {
    Centesimos4 valor = 0;  // negative only on the change line
    std::string display;
    std::optional<int64_t> moeda_id;
    std::string tipo_liquidacao;  // "efetivo", "credito", "debito", "cheque", "vale", "pix",
                                  // "vale_presente", "cashback", "troco"
    std::optional<int64_t> pdv_id;
    std::optional<int64_t> hibrido_baixa_id;
    std::optional<int64_t> cartao_bandeira_id;  // card brand; PIX account of a manual PIX line
    std::optional<int64_t> vale_id;
    std::optional<std::string> cheque_numero;
    std::optional<int64_t> cheque_pessoa_id;
    std::optional<std::string> cheque_cpf_cnpj, cheque_emitente, cheque_agencia, cheque_conta;
    std::optional<std::string> cheque_agencia_digito, cheque_conta_digito, chequeBanco;
    std::optional<QDate> cheque_vencimento;
    std::optional<std::string> cartao_nsu;
    std::optional<int64_t> cartao_parcela;
    std::optional<std::string> codigo_vale_presente;
};

// The line as a JSON object: every member of the record in its order, text trimmed, unset as
// null, the cheque's due date as "YYYY-MM-DD".
platform::json::Object LinhaParaJson(const LinhaPagamento& linha);

class TPagamento {
  public:
    // Starts a payment of valor (rounded to 2 places, totals kind): the lines are emptied.
    void IniciarPagamento(int maxParcelas, int64_t pessoaId, double valor, bool ehVenda,
                          const std::string& operacao, int64_t documento);

    // Appends a line and recomputes the paid total.
    void Adicionar(LinhaPagamento linha);
    const std::vector<LinhaPagamento>& Linhas() const { return linhas_; }

    Centesimos4 ValorAPagar() const { return valorAPagar_; }
    Centesimos4 ValorPagoTotal() const { return valorPagoTotal_; }
    // The sum of the lines, never more than the amount due.
    Centesimos4 ValorPago() const;
    // Paid minus due when positive, else 0.
    Centesimos4 ValorTroco() const;
    // Due minus paid (what is still missing; negative when overpaid).
    Centesimos4 ValorFaltante() const { return valorAPagar_ - valorPagoTotal_; }
    // The sum of the "efetivo" lines.
    Centesimos4 TotalEfetivo() const;
    // The sum of the lines of one kind.
    Centesimos4 TotalDoTipo(const std::string& tipo) const;
    bool TemPix() const;     // a "pix" line
    bool TemCartao() const;  // a "credito" or "debito" line

    // The display panel: "Falta pagar " + missing, "Pago", or "Troco " + change, amounts with
    // the given mask (the totals mask with currency symbol).
    std::string TextoDisplay(const std::string& mascara) const;

    // True when the lines may be accepted: paid (2 places) not below due, and any change covered
    // by the cash lines unless permitirTrocoAlemDoEfetivo. Shows the refusal's message box.
    bool ValidarPagamento(bool permitirTrocoAlemDoEfetivo) const;

    // With pdvId >= 0: appends the change line ("troco", negative) when overpaid and !semTroco,
    // and stamps pdv_id and hibrido_baixa_id on every line. With a negative pdvId neither. The
    // lines as a JSON array in their order.
    platform::json::Array GerarQuitacao(int64_t pdvId, int64_t hibridoBaixaId, bool semTroco);
    std::string GerarQuitacaoTexto(int64_t pdvId, int64_t hibridoBaixaId, bool semTroco);

    int MaxParcelas() const { return maxParcelas_; }
    int64_t PessoaId() const { return pessoaId_; }
    bool EhVenda() const { return ehVenda_; }
    const std::string& Operacao() const { return operacao_; }
    int64_t Documento() const { return documento_; }

  private:
    void recalcular();

    std::vector<LinhaPagamento> linhas_;
    Centesimos4 valorAPagar_ = 0;
    Centesimos4 valorPagoTotal_ = 0;
    int maxParcelas_ = 0;
    int64_t pessoaId_ = 0;
    bool ehVenda_ = false;
    std::string operacao_;
    int64_t documento_ = 0;
};

}  // namespace pdv::sale
