// The terminal's client of the back office's returns and exchanges ("vendas/devolucao" on the API
// v1 host): list returns, cancel one, fetch a sale to return goods from with the open return the
// back office builds on it, add items to that open return and remove them, confirm it, and print
// the return voucher with its credit voucher.
//
// Returns live on the back office only: nothing here writes to the local database. Every call is
// one TRequisicao on the API v1 host with the bearer token, run through the caller's WaitFor (a
// window runs it off its thread while its wait window is shown); message boxes and the reason
// prompt come on the calling thread. Success is a status from 200 to 207. A failed call shows the
// back office's "msg", else the operation's prefix and the raw reply (or why no reply came), and
// changes nothing.
//
// Text that goes into a route is percent-encoded as one path segment; text that goes into a
// header (the reason, the open return's protocol) is refused with a message, and nothing is sent,
// when it holds a control character.
#pragma once

#include <cstdint>
#include <string>

#include "platform/json/json.h"
#include "platform/table/table.h"
#include "sale/closing/pagamento.h"
#include "startup/backoffice/backoffice.h"

namespace pdv::conditional {

class TDevolucao {
  public:
    // ---- Filters of Listar
    bool Ativo = true;             // true: active returns; false: cancelled ones
    std::string ClienteId;         // sent only when it reads as an integer above 0
    std::string CreditoId;         // the credit voucher's number; likewise
    std::string EmissaoFinal;      // "dd/mm/yyyy"; sent only when not empty
    std::string EmissaoInicial;    // likewise
    std::string EmpresaDevolucao;  // the company where the goods came back; sent only when not empty
    std::string NCliente;          // part of the customer's name, always sent

    // The back office's number of a confirmed return, for Cancelar and Imprimir.
    int64_t Id = 0;
    // The observation Confirmar sends.
    std::string Obs;
    // The total of the returns the last successful Listar found.
    sale::Centesimos4 TotalDevolucao = 0;
    // The open return while a return is being built (after BuscarVenda, AdicionarItens and
    // RemoverItem), the return document after Confirmar or Imprimir with fetching.
    platform::json::Object Json;

    // The filter object Listar sends: "ativo", "credito_id", "cliente_id", "emissao_inicial",
    // "emissao_final" (as "yyyy-mm-dd"), "empresa_devolucao" ([company]), "n_cliente". A date that
    // is not a valid "dd/mm/yyyy" raises std::invalid_argument.
    platform::json::Object FiltroListar() const;

    // POST vendas/devolucao/listar with the filter. The table is emptied first, then gets the
    // reply's "resultado"; TotalDevolucao := the reply's total.total_devolucao. A date that does
    // not read raises std::invalid_argument before anything changes.
    bool Listar(platform::table::Table& tabela, const startup::WaitFor& waitFor = {});

    // Asks the reason ("Motivo Cancelamento"); cancelled: nothing sent. Then
    // DELETE vendas/devolucao/<Id> with the header "motivo"; "Cancelamento Efetuado com sucesso".
    bool Cancelar(const startup::WaitFor& waitFor = {});

    // With buscar, GET vendas/devolucao/<Id>/report ("kind-report" = "json") into Json first (a
    // failure prints nothing). Then the voucher built from Json is printed as "Venda", with the
    // stored logo and the reprint question once. A document without a credit number is an error
    // that is said, and nothing is printed. True when it went to the printer.
    bool Imprimir(bool buscar, const startup::WaitFor& waitFor = {});

    // GET vendas/devolucao/venda/<text> with the header "protocolo" (the open return's, empty at
    // first): Json := the reply's "resultado". A blank text: false without a request.
    bool BuscarVenda(const std::string& texto, const startup::WaitFor& waitFor = {});

    // The chosen items ({"itens": [{"venda_item_id", "quantidade"}]}) checked against what the
    // open return's "disponivel" still allows: every item must be one of the sale's, with a
    // quantity above 0 and at most what can still be returned. Empty when they pass; else the
    // message that says why.
    std::string ConferirItens(const platform::json::Object& corpo) const;

    // POST vendas/devolucao/item with the chosen items, the open return's "protocolo" and
    // "venda_id" added behind them: Json := the reply's "resultado". Items ConferirItens refuses
    // are said and nothing is sent.
    bool AdicionarItens(platform::json::Object corpo, const startup::WaitFor& waitFor = {});

    // DELETE vendas/devolucao/item/<sale item id> with the headers "protocolo" and "motivo":
    // Json := the reply's "resultado".
    bool RemoverItem(int64_t vendaItemId, const startup::WaitFor& waitFor = {});

    // POST vendas/devolucao/ with {"protocolo", "venda_id" (as text), "obs"}: Json := the whole
    // reply (the return document), then the voucher is printed from it. A reply without a credit
    // number is said as an error and nothing is printed; the result is then false.
    bool Confirmar(const startup::WaitFor& waitFor = {});
};

// The sale finder's search: POST vendas/devolucao/listarvendas on the API v1 host with the filter;
// vendas := the reply's "resultado". A refusal shows its "msg", else "#150 Verifique sua conexão
// com internet: " and the reply (or why none came).
bool ListarVendasDevolucao(const platform::json::Object& filtro, platform::json::Array& vendas,
                           const startup::WaitFor& waitFor = {});

// A return created without an origin sale: POST vendas/devolucao-sem-origem/ on the API v1 host
// with the body. True with the new return's id; otherwise the back office's message ("resultado"
// "msg", else the reply's own "msg", else the raw reply or why none came, with a prefix) said.
bool GravarDevolucaoSemOrigem(const platform::json::Object& corpo, int64_t& id,
                              const startup::WaitFor& waitFor = {});

}  // namespace pdv::conditional
