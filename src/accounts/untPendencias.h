// The back office's lists of one customer's history (sales, quotes, paid store-credit instalments,
// credit vouchers), loaded into tables the caller owns (a finished sale's document is fetched by
// printing::BuscarDocumentoVenda).
//
// Every call is one request to the main API host with the bearer token, run through the caller's
// WaitFor (a window runs it off its thread behind the wait window). A refusal, no reply or a reply
// that cannot be read shows why in a box on the calling thread (the back office's "msg", else the
// raw reply, else why no reply came) and loads nothing; the result is then false (or no document).
// Dates go as "yyyy-mm-dd", the start date's day only.
#pragma once

#include <QDate>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/json/json.h"
#include "platform/table/table.h"
#include "startup/backoffice/backoffice.h"

namespace pdv::startup {
class TRequisicao;
}

namespace pdv::accounts {

// The customer's sales: POST sales/order/historic {"cliente_id", "tipo" ("fiscal" with
// somenteFiscais, else "venda"), "status" (["salva"] with somentePendentes, else ["salva",
// "autorizada"]), "emissao_inicial", "length" (1000, for customer 1 only), "n_produto" (also when
// empty), "empresas" ([empresa], left out when empresa is "-1", the consolidated choice)}. The
// reply, an array of rows, is appended to the table (its caller empties it first).
bool CarregarHistoricoVendas(platform::table::Table& vendas, const std::string& produto, int64_t clienteId,
                             const QDate& inicio, const std::string& empresa, bool somenteFiscais,
                             bool somentePendentes, const startup::WaitFor& waitFor = {});

// The customer's quotes: POST sales/order/historic {"cliente_id", "tipo": "orcamento", "status":
// ["salva", "autorizada"], "emissao_inicial", "length" (100, customer 1 only), "n_produto"}. The
// table is emptied, then gets the reply's "resultado" when it has one, else the whole reply.
bool CarregarHistoricoOrcamentos(platform::table::Table& orcamentos, const std::string& produto,
                                 int64_t clienteId, const QDate& inicio,
                                 const startup::WaitFor& waitFor = {});

// The customer's paid store-credit instalments: POST finance/bill/credit/paid {"pessoa_id",
// "hibrido": true, "data_quitacao_inicio", "length" (500, customer 1 only)}. The table is emptied,
// then gets the reply's "report" array, each element's "vencimento" and "pagamento" with
// " 00:00:00" after their text so the date-time fields read them.
bool CarregarCrediarioQuitado(platform::table::Table& quitados, int64_t clienteId, const QDate& inicio,
                              const startup::WaitFor& waitFor = {});

// The customer's credit vouchers: POST finance/voucher-credit/list {"pessoa_id", "hibrido": true,
// "emissao_inicial", "status": ["P", "B", "U"] with todos, else ["P"]}. The table is emptied, then
// gets the reply read as an array.
bool CarregarValesCredito(platform::table::Table& vales, int64_t clienteId, bool todos, const QDate& inicio,
                          const startup::WaitFor& waitFor = {});

// ---- Shared by the customer subsystem's calls

// Runs a load of reply rows into a table: a reply whose rows cannot be stored (not an array of
// objects, a value that does not convert) is logged and said in an error box, the table left
// empty, and the result is false.
bool CarregarLinhas(platform::table::Table& tabela, const std::function<void()>& carregar);

}  // namespace pdv::accounts
