// The running totals of a draft, summed in money. Each row gives its parts (its value, its item
// discount, the surcharge and freight a pre-sale's closing gave it, its ICMS ST, cashback and club
// saving), each held as money, and they are added with the checked sum of money
// (platform::format::somaSeCouber). A line (price x quantity with its parts) or a total money
// cannot hold makes the whole sum one that does not fit: such a line is refused with "Valor
// Invalido" before it is written, and a draft that already holds one loads with totals that say
// so (TotaisVenda::cabe) and cannot be closed.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/db/query.h"
#include "platform/format/money.h"
#include "platform/json/json.h"

namespace pdv::sale {

// The running totals of a draft, money as fixed point (value x 10000).
struct TotaisVenda {
    int64_t TotalDescontavel = 0;
    int64_t TotalPromocional = 0;
    int64_t DescontoItens = 0;
    int64_t TotalBruto = 0;
    int64_t TotalIcmsSt = 0;
    int64_t TotalCashback = 0;
    int64_t DescontoClube = 0;
    // The discount of the rows a pre-sale brought (pre_venda), each row's at its cents: what that
    // pre-sale's closing gave them.
    int64_t DescontoPreVenda = 0;
    // The surcharge and the freight a pre-sale's closing gave its rows (by unit, times the
    // quantity), each summed at its cents: they are paid with those rows.
    int64_t DespesasPreVenda = 0;
    int64_t FretePreVenda = 0;
    double TotalPecas = 0;
    // False when a line or a total is more than money holds: every amount above is then 0.
    bool cabe = true;

    // What the customer pays: TotalPromocional + TotalDescontavel, and what a pre-sale's closing
    // added to its rows. It holds in money, and so does it with TotalIcmsSt added (the counter's
    // net total with ST applied): both were checked when the totals were summed.
    int64_t totalPagar() const {
        return TotalPromocional + TotalDescontavel + DespesasPreVenda + FretePreVenda;
    }
};

// What one row of venda_itens gives the totals (its columns of those names).
struct ParcelasLinha {
    double quantidade = 0;
    double valor_unitario = 0;
    double vl_produtos = 0;
    double vl_desconto = 0;
    double vl_outras_despesas = 0;
    double vl_frete = 0;
    double vl_icms_st = 0;
    double vl_cashback = 0;
    double valor_clube = 0;
    double valor = 0;
    bool promocional = false;
    bool pre_venda = false;

    // From a row as a JSON object (a missing member reads as 0 or false), or from the current row
    // of a query that selects those columns.
    static ParcelasLinha de(const platform::json::Object& linha);
    static ParcelasLinha de(const platform::db::Query& q);
};

// The totals of rows added one by one.
class SomaTotaisVenda {
  public:
    // Adds the row's parts: a row that is not promotional and has no item discount counts
    // quantidade x valor_unitario at its cents as what may be discounted; any other row its
    // vl_produtos as promotional and vl_desconto x quantidade as item discount; a pre-sale's row
    // also its discount, and its surcharge and freight by unit times the quantity; every row its
    // ICMS ST, cashback, quantity and club saving. False, from then on, when the row's parts or a
    // total leave money.
    bool somar(const ParcelasLinha& linha);
    bool cabe() const { return conta_.cabe(); }
    // The totals of the rows added; TotaisVenda::cabe false and every amount 0 when they do not fit.
    TotaisVenda totais() const;

  private:
    // a + b in the account; a b money could not hold makes the account one that does not fit.
    platform::format::Centesimos4 mais(platform::format::Centesimos4 a,
                                       std::optional<platform::format::Centesimos4> b);

    TotaisVenda t_;
    platform::format::Centesimos4 despesas_ = 0, frete_ = 0;  // at four places until the end
    platform::format::ContaEmDinheiro conta_;
};

// The totals of the draft's rows whose status is empty or 'rascunho', with the given rows in place
// of the stored row of the same hibrido_id (added when they have none or no such row is stored).
TotaisVenda TotaisComLinhas(int64_t vendaId, const std::vector<const platform::json::Object*>& linhas);

// True when the draft with the given rows in place holds every line and total in money, as
// TotaisComLinhas(...).cabe says. A draft whose magnitude (GrandezaDoRascunho, with that of the
// given rows added) is far below what money holds is answered without summing its rows one by one.
bool CabeNoDinheiro(int64_t vendaId, const std::vector<const platform::json::Object*>& linhas);

// The magnitude of a draft's stored rows (those whose status is empty or 'rascunho'): every amount
// a row gives the totals, unsigned, those kept by unit times the unsigned quantity; infinite when
// a row's is not a number. GrandezaGravada reads it whole in one aggregate. GrandezaDoRascunho gives
// the same figure (up to the order it is summed in) from what this thread last found for the draft
// with the item table's highest key then, and the draft's rows above that key now, while no other
// connection committed and this one wrote no item row at or below that key
// (platform::db::rowsWrittenAtOrBelowMark); otherwise, and inside a write transaction, it reads it
// whole.
double GrandezaGravada(int64_t vendaId);
double GrandezaDoRascunho(int64_t vendaId);

// Ends the operation with "Valor Invalido" (MsgErro) when the given rows would take a line or the
// draft's totals beyond money (CabeNoDinheiro); called before they are written, so nothing is.
void RecusarSeNaoCouber(int64_t vendaId, const std::vector<const platform::json::Object*>& linhas);

}  // namespace pdv::sale
