// Sample documents for the receipt builders, made from the sample shop's rows: its company,
// customers, collaborators, products with their table-1 prices, sale and return parameters.
#pragma once

#include <string>

#include "platform/json/json.h"
#include "printing/comprovante_comum.h"

namespace pdv::test {

class DocumentosExemplo {
  public:
    DocumentosExemplo();

    // The session values of the sample terminal: sample shop masks (2 places for totals and unit
    // prices, 3 for quantities, symbol "R$"), its messages, operador@loja.exemplo, a fixed footer
    // and "now" at 14/03/2025 15:00 in the shop's -03:00.
    printing::ReceiptSettings settings(int colunas) const;

    // A DAV sale to Francisca: five items (discount, promotion, grade code, a long description,
    // cashback), payments, three instalments, cashback and additional data.
    platform::json::Object venda() const;
    // The same customer and items as a quote (modeloid and modelo_documento_id 4, "ORC").
    platform::json::Object orcamento() const;
    // A pre-sale that already holds payments and instalments (they must not print).
    platform::json::Object preVenda() const;
    // A fiscal sale to the final consumer (cliente.id 1) without a seller.
    platform::json::Object vendaConsumidor() const;
    // Long names and accents: a customer, seller and document abbreviation wider than a line.
    platform::json::Object vendaNomesLongos() const;

    // The pendency report of customer 3: overdue, due today, due tomorrow, and a broken date.
    platform::json::Object pendencias() const;
    // A settlement of two instalments of customer 3, paid in cash and PIX.
    platform::json::Object reciboBaixa() const;
    // A sale leaving a credit voucher.
    platform::json::Object vendaContraVale() const;
    // A gift-voucher sale of two vouchers.
    platform::json::Object vendaValePresente() const;
    // A withdrawal report (the same report serves a deposit).
    platform::json::Object movimentoCaixa() const;
    // Francisca's return of two items of sale 1587, which left credit voucher 4521 (the back
    // office's return report).
    platform::json::Object devolucao() const;
    // Francisca's conditional 57: two items pending, one given back (the back office's report).
    platform::json::Object condicional() const;

    // A company and a customer as the documents carry them.
    platform::json::Object empresa() const;
    platform::json::Object cliente(int64_t pessoaId) const;

  private:
    platform::json::Object item(int64_t produtoId, double quantidade, double aliqDesconto,
                                bool promocional) const;
};

}  // namespace pdv::test
