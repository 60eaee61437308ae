// What is paid now: the payment lines (the payment record) the payment frame collects, their
// sums, the check before they are accepted and the JSON array the sale and the settlement store.
//
// Amounts are fixed point with four decimals (value x 10000), as the frame's Currency figures;
// a line's valor is kept the same way and written to JSON as a number.
#pragma once

#include <QDate>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/format/money.h"
#include "platform/json/json.h"
#include "platform/seam/seam.h"
#include "startup/backoffice/backoffice.h"

namespace pdv::sale {

// Fixed point with four decimals, converted by platform/format/money.h (paraFixo, deFixo).
using Centesimos4 = platform::format::Centesimos4;
inline constexpr int64_t kEscalaMoeda = platform::format::kEscalaMoeda;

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

// One entry of a method list: a currency, a card brand or a PIX account.
struct OpcaoPagamento {
    int64_t id = 0;
    std::string descricao;
};

// The lists the payment pages choose from, each in its description's order.
struct ListasPagamento {
    std::vector<OpcaoPagamento> moedas;   // active rows of moeda
    std::vector<OpcaoPagamento> credito;  // active credit brands of bandeira_cartao
    std::vector<OpcaoPagamento> debito;   // active debit brands of bandeira_cartao
    std::vector<OpcaoPagamento> pix;      // active PIX accounts of pix
};
// Reads the four lists, each only when its table exists locally (a missing table leaves its list
// empty and is logged by the table check); descriptions trimmed.
ListasPagamento CarregarListasPagamento();

// How registering a line went: Lancado, a line was added; Ignorado, an amount of 0 was passed over;
// ValorRecusado, the amount typed was refused (not an amount, more than money holds, or change no
// cash covers), so its edit takes the focus back; Recusado, another check refused it; SemSelecao,
// the kind's choice (brand, account) is missing.
enum class Registro { Lancado, Ignorado, Recusado, SemSelecao, ValorRecusado };

// The cheque page's edits, as typed.
struct DadosCheque {
    std::string numero, banco, documento, nome, valor;
    std::string agencia, agenciaDigito, conta, contaDigito;
    std::string vencimento;  // "dd/mm/yyyy"
};

// The cashback page's figures (fixed point, four decimals).
struct FigurasCashback {
    Centesimos4 TetoCashback = 0;  // the customer's ceiling, %, at most 100 once applied
    Centesimos4 CashbackUtilizavel = 0;
    Centesimos4 TotalProdutosCashback = 0;
    Centesimos4 TotalProdutosSemCashback = 0;
    Centesimos4 CashbackEstimado = 0;
    Centesimos4 CashbackLancado = 0;
};

// Whether change beyond the cash lines may be given (as a credit voucher, or by a liquidation):
// asked each time a line or the whole payment is checked, so a host's choice made during the
// payment counts at once. None: never.
using PermissaoTroco = std::function<bool()>;

class TPagamento {
  public:
    // Starts a payment of valor (rounded to 2 places, totals kind, and taken at its cents as money:
    // startup::FixoEmCentavos; std::range_error when money cannot hold it): the lines are emptied,
    // and trocoAlemDoEfetivo is what allows change beyond the cash lines until the next start.
    void IniciarPagamento(int maxParcelas, int64_t pessoaId, double valor, bool ehVenda,
                          const std::string& operacao, int64_t documento,
                          PermissaoTroco trocoAlemDoEfetivo = {});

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
    // by the cash lines unless the payment's permission allows more. Shows the refusal's message
    // box.
    bool ValidarPagamento() const;
    // What ValidarPagamento says when the change is not covered by the cash lines.
    static constexpr const char* kTrocoSomenteEmVale = "troco permitido somente atraves de vale crédito";

    // With pdvId >= 0: appends the change line ("troco", negative) when overpaid and !semTroco,
    // and stamps pdv_id and hibrido_baixa_id on every line. With a negative pdvId neither. The
    // lines as a JSON array in their order.
    platform::json::Array GerarQuitacao(int64_t pdvId, int64_t hibridoBaixaId, bool semTroco);
    std::string GerarQuitacaoTexto(int64_t pdvId, int64_t hibridoBaixaId, bool semTroco);

    // ---- Registering a line of each kind. Typed values read as every typed amount is
    // (platform::format::valorDigitado); a value of 0 registers nothing (Ignorado); a text that is
    // not a number, a negative value or one money cannot hold is refused with "Valor Invalido"
    // (only the change line is negative), as is one that would take the paid total beyond what
    // money holds. A typed amount that is not cash (a card, PIX, a cheque) is refused before it
    // is added when ValidarPagamento would refuse the change it makes, by the same check: above
    // what is left to pay by more than the cash lines, unless the payment's permission allows it
    // (kTrocoSomenteEmVale).

    // Cash: "Efetivo" in the default currency, "Efetivo (<currency>)" in another. Without a
    // chosen currency the line takes the default currency.
    Registro RegistrarEfetivo(std::string_view valor, const OpcaoPagamento* moeda, int64_t moedaPadraoId);
    // Credit card: the typed instalment count must be a whole number above 0 ("Numero de parcelas
    // invalida") and not above MaxParcelas ("Numero de parcelas Excede maximo permitido..."), a
    // brand chosen ("Bandeira Não selecionada"). cartao_parcela := the typed count.
    Registro RegistrarCredito(std::string_view valor, const OpcaoPagamento* bandeira,
                              const std::string& autorizacao, std::string_view parcelas);
    // Debit card: a brand chosen; cartao_parcela := MaxParcelas.
    Registro RegistrarDebito(std::string_view valor, const OpcaoPagamento* bandeira,
                             const std::string& autorizacao);
    // Manual PIX: an account chosen ("Banco Pix Não selecionado"); cartao_bandeira_id := the account.
    Registro RegistrarPix(std::string_view valor, const OpcaoPagamento* conta);
    // Cheque, when its value is not 0: a registered customer (PessoaId > 1), a due date
    // dd/mm/yyyy, number, bank, document and name filled, and the value a plain decimal number
    // with "," (a thousands separator makes it unreadable: "Valor do Cheque Invalido").
    Registro RegistrarCheque(const DadosCheque& cheque);

    // A "vale" line of that back-office id (above 0) is already there.
    bool ValeCreditoLancado(int64_t valeId) const;
    // A "vale_presente" line of that code (both trimmed) is already there.
    bool ValePresenteLancado(std::string_view codigo) const;

    // The credit voucher of the typed number: GET finance/voucher-credit/<number> through waitFor,
    // its status checked, the operator asked, the whole voucher appended. A voucher already among
    // the lines, by the typed number or by the id of the reply, ends the operation ("Vale Ja
    // Lançado"). True when the page clears its number (registered, declined, or the request
    // failed); false when it keeps it (no number, a voucher of value 0). MsgErro cases raise the
    // silent abort.
    bool LancarValeCredito(const std::string& numero, const startup::WaitFor& waitFor = {});
    // The gift voucher of the typed code (only in a sale): GET finance/gift-voucher/<code>; at most
    // what is still missing is taken, the label then tells the balance left on the voucher. A
    // balance ("saldo") of 0 or below is refused ("Vale presente sem saldo !!!") before the
    // operator is asked. True when the page clears its code, as above.
    bool LancarValePresente(const std::string& codigo, const startup::WaitFor& waitFor = {});

    // ---- Cashback
    FigurasCashback Cashback;
    // The products of the sale (its "itens"): with and without cashback, the estimated cashback,
    // each product's vl_produtos reduced by aliqDesconto % when it has no discount of its own;
    // CashbackLancado := the "cashback" lines. An empty sale document only zeroes the totals.
    void CalcularCashback(const platform::json::Object& venda, double aliqDesconto);
    // The customer's ceiling (%) and available cashback: 0 ceiling shows "Não possui teto
    // informado para uso cashback" and gives false. Otherwise the usable amount (products x
    // ceiling, at most 100 %, at most the available amount, less what was already used) and the
    // ceiling label "( <whole ceiling> %)" followed by the usable amount (mask given).
    bool AplicarTetoCashback(double teto, double disponivel, const std::string& mascara, std::string& rotulo);
    // The typed cashback: not 0 ("Valor Invalido!") and not above the usable amount ("Saldo
    // Insuficiente/ Ou superior A Pagar!"), both rounded to 2 places; appends a "cashback" line.
    Registro LancarCashback(std::string_view valor);

    int MaxParcelas() const { return maxParcelas_; }
    int64_t PessoaId() const { return pessoaId_; }
    bool EhVenda() const { return ehVenda_; }
    const std::string& Operacao() const { return operacao_; }
    int64_t Documento() const { return documento_; }

  private:
    void recalcular();
    // The one change rule: with pagoTotal paid, the change (beyond what is due) is covered by the
    // cash lines, or the payment's permission allows more; else says kTrocoSomenteEmVale.
    bool trocoPermitido(Centesimos4 pagoTotal) const;
    // A typed line that is not cash, of valor, may be added (see above); says why not.
    bool cabeSemTroco(Centesimos4 valor) const;
    Registro RegistrarComEscolha(
        std::string_view valor, const OpcaoPagamento* escolha, const char* semEscolha,
        const std::function<bool()>& verificar,
        const std::function<void(LinhaPagamento&, const OpcaoPagamento&)>& preencher);

    std::vector<LinhaPagamento> linhas_;
    Centesimos4 valorAPagar_ = 0;
    Centesimos4 valorPagoTotal_ = 0;
    int maxParcelas_ = 0;
    int64_t pessoaId_ = 0;
    bool ehVenda_ = false;
    std::string operacao_;
    int64_t documento_ = 0;
    PermissaoTroco trocoAlemDoEfetivo_;
};

namespace seams {
// The liquidation window: takes the payment of an amount its caller worked out (a store-credit
// collection, sales left pending payment) through the payment frame and hands back the payment
// lines as the JSON array the settlement sends; nothing when the operator gives up. It sends
// nothing itself.
inline platform::seam::Seam<std::optional<platform::json::Array>(Centesimos4 valor, int64_t pessoaId)>
    liquidationWindow{"liquidationWindow"};
}  // namespace seams

}  // namespace pdv::sale
