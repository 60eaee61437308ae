// The sale document and the entries of the upload queue.
//
// A finished sale leaves the terminal as one JSON document placed in the local upload queue
// (table sincronizacao, sent by the upload thread); once queued, its local rows are deleted. A
// queue entry is the compact JSON text of an object with exactly one member, whose name is the
// entry's kind: "venda" (a sale document), "caixa" (a cash-register row), "preVenda" (a parked
// pre-sale) or "logFinanceiro" (a log_hibrido row).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/query.h"
#include "platform/json/json.h"

namespace pdv::startup {

class TConexao;

// The kinds of queue entry.
inline constexpr std::string_view kEntradaVenda = "venda";
inline constexpr std::string_view kEntradaCaixa = "caixa";
inline constexpr std::string_view kEntradaPreVenda = "preVenda";
inline constexpr std::string_view kEntradaLogFinanceiro = "logFinanceiro";

// The entry text: "{\"" + kind + "\":" + the value's compact JSON + "}". A "venda" entry never
// carries the certificate password: the member senha of its certificado object is left out of
// the text (the value itself is not changed).
std::string buildQueueEntry(std::string_view tipo, const platform::json::Object& valor);

// A sale document's compact JSON text as it may leave the terminal: without the member senha of
// its certificado object (the document itself is not changed).
std::string saleDocumentText(const platform::json::Object& documento);

// buildQueueEntry, then upload_queue::insert (which raises SincronizarEnvio once the entry is
// committed).
int64_t enqueueEntry(std::string_view tipo, const platform::json::Object& valor);

// The sale document of the local sale whose hibrido_id is the given id: the columns of its vendas
// row and their lookup texts, then cliente, itens (with tdesconto), empresa and certificado.
// A sale that does not exist: MsgErro "Dados da Venda Invalido" (code 500).
platform::json::Object MontarJsonVenda(const std::string& hibridoId);
// The same document from its head as MontarCabecalhoVenda read it, when nothing the head is read
// from may have changed since: the items, empresa and certificado are read after it.
platform::json::Object MontarJsonVenda(const std::string& hibridoId, platform::json::Object&& cabecalho);

// The same document of a sale once anterior (such a document of the same sale, completed in
// place) has been written with TConexao::AtualizarJson, its header and every item, and the header's
// totals (TotalizarVenda) after: the sale's row is read again; the items are derived as they read
// back (TConexao::RegistroComoGravado; tdesconto computed by SQLite from the stored values), a row
// whose stored form is not derived being read; cliente, empresa and certificado are moved over from
// anterior, when nothing wrote the customer's, company's or certificate's rows since it was read.
platform::json::Object MontarJsonVendaGravada(const std::string& hibridoId,
                                              platform::json::Object&& anterior);

// The same document of a sale whose items were not written: itens are the items as they read
// back had they been (ItensComoGravados); the sale's row is read, cliente, empresa and
// certificado moved over from anterior as above.
platform::json::Object MontarJsonVendaGravada(const std::string& hibridoId, platform::json::Object&& anterior,
                                              platform::json::Array&& itens);

// The same document of a sale whose items were not written and whose header was written from
// anterior as it stands (TConexao::AtualizarJson) but not given its totals: without writing or
// reading the row, the row as a read gives it back had totais been written after it
// (TConexao::LerComoGravado, with id and datacriacao, which the update leaves, from lidos: those
// columns as first read), its lookup texts read for the keys it holds, then cliente, itens,
// empresa and certificado as above. Empty when the row's stored form is not derived here or some
// lookup's join does not compare two numeric columns (anterior then holds the totals, itens is
// left as it stands): the caller writes the totals and reads the row.
std::optional<platform::json::Object> MontarJsonVendaDerivada(platform::json::Object& anterior,
                                                              const platform::json::Object& totais,
                                                              const platform::json::Object& lidos,
                                                              platform::json::Array& itens);

// The items of a sale document (MontarJsonVenda's, completed in place, in their order) as a read
// of their rows gives them back had each been written as it stands with TConexao::AtualizarJson,
// without writing or reading them: each bound value in its stored form (TConexao::LerComoGravado),
// id and datacriacao (which that update leaves) from naoGravados (those members of each item as
// MontarJsonVenda read them), tdesconto computed by SQLite from the stored values. guardados
// receives, for each item, the stored values of the columns named in nomes (a column not set, as
// std::nullptr_t). aceitar, when given, is asked once every item's row is derived and before any
// item is taken, with those stored values. Empty when some item's stored form is not derived here
// or aceitar refused (escritos is left as it stands): the caller writes the rows and reads them.
// Otherwise the items of escritos were taken over: an item laid out as its row
// (TConexao::TrocasComoGravado) becomes it in place.
struct ItensGravados {
    platform::json::Array itens;
    std::vector<std::vector<platform::db::Param>> guardados;
};
using AceitarGuardados = std::function<bool(const std::vector<std::vector<platform::db::Param>>& guardados)>;
std::optional<ItensGravados> ItensComoGravados(platform::json::Array& escritos,
                                               const std::vector<platform::json::Object>& naoGravados,
                                               const std::vector<std::string>& nomes,
                                               const AceitarGuardados& aceitar = {});

// The head of that document alone: the columns of the vendas row and their lookup texts, then
// cliente; what reads only the sale and its customer needs no more. The same MsgErro when the
// sale does not exist.
platform::json::Object MontarCabecalhoVenda(const std::string& hibridoId);

// Queues documento as an entry of kind tipo (unless enfileirar is false) and deletes the local
// rows of the sale whose hibrido_id is hibridoId: its items, its row, its log (log_hibrido by
// referente, the id's text) and its finance rows. A pre-sale has no finance rows (it is paid at
// the checkout that imports it), so those deletes find nothing there. Runs in the caller's
// transaction; an id that is not a whole number raises std::invalid_argument before anything is
// queued.
void EnfileirarEApagarVenda(std::string_view tipo, const platform::json::Object& documento,
                            const std::string& hibridoId, bool enfileirar = true);

// Completes the document with the sale's finance arrays (financeiroBaixa, financeiroBaixaItens,
// financeiroLiquidacao, pagamento, financeiro, desdobramento), serie_fiscal, log and the cashback
// rebate; queues it as a "venda" entry when enfileirar is true and deletes the sale's local rows in
// every case (EnfileirarEApagarVenda). The reads, the entry and the deletes are one transaction (a savepoint
// inside the caller's): a failure rolls all of it back, is logged and raised. chamadorDesfaz tells that the
// caller's open transaction is rolled back whole when this raises: no savepoint is then opened in
// it (under one, SQLite keeps a copy of every page the deletes change until it is released).
// SincronizarEnvio rises once the entry is committed (upload_queue::insert). The document stays the caller's
// (it is completed in place). An id that is not a whole number raises std::invalid_argument before anything
// is read. With gravado, financeiro, desdobramento, financeiroBaixa, financeiroBaixaItens,
// financeiroLiquidacao and pagamento are taken from it instead of read: the caller inserted those
// rows in this transaction, in the order a read gives them, knows their read forms
// (TConexao::InserirJsonComoGravado, InserirLoteComoGravado) and that the sale had no such rows
// before. The arrays are moved out of it.
struct FinanceiroDaVenda {
    platform::json::Array financeiro, baixa, baixaItens, liquidacao;
};
void EnfileirarVenda(platform::json::Object& documento, const std::string& hibridoId, bool enfileirar,
                     FinanceiroDaVenda* gravado = nullptr, bool chamadorDesfaz = false);

// Applies the cashback rebate to the document in place (unless convertida reads true): each
// item's valor_final drops by vl_cashback / quantidade (nothing when that is not above 0 or the
// quantity is 0), its lucro and vl_produtos by vl_cashback; total_produtos, total_nota and
// total_lucro drop by the sum, which becomes t_cashback.
void AbaterCashback(platform::json::Object& documento);

}  // namespace pdv::startup
