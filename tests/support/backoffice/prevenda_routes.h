// The back office's routes of pre-sales, orders and sales pending payment:
//
//   POST sales/order/pre-sale          -> {"resultado": [...]}: the pre-sales of the body's
//                                         "status" and "empresas" issued from the day of
//                                         "emissao_inicial" ("yyyy-mm-dd hh:mm") on, each with
//                                         id, documento, data_emissao, nome, n_prazo, n_vendedor,
//                                         total_nota, total_produtos, comanda, status
//   GET  sales/order/<id>              -> the order as the terminal's sale document (the vendas
//                                         columns and "itens"); needs "kind-report: json"; with
//                                         "editar: true" the order (a quote edited, a pre-sale
//                                         imported at a checkout) is held as being edited: asked
//                                         again so, it is refused with 409 until released, and so
//                                         is a pre-sale already charged
//   PUT  sales/order/<id>              -> the edited order sent back: kept saved (its items that
//                                         are not cancelled take the order's status, "salva" for a
//                                         draft's), no longer being edited
//   PUT  sales/order/<id>/cancelar-edicao -> the edit released (400 when it was not being edited)
//   GET  finance/cashier/checkout/list-pending-itens -> the sales pending payment (an array)
//   POST finance/cashier/liquidate-sales -> settles the body's "vendas" with its "liquidacoes":
//                                         400 when a sale is not pending, the register is not
//                                         one of the back office's, or the lines do not add up to
//                                         the sales' sum (a "troco" line counts negative)
//
// Pre-sales are those terminals upload ({"preVenda": ...} through the upload route): each gets the
// back office's id on arrival and is shared by every terminal of its company, whichever uploaded
// it. A sale uploaded with a pre_venda_id frees that pre-sale and, unless the sale is voided
// ("inutilizada": offered again), closes it: status "faturada", and "faturada_por" {"pdv_id",
// "hibrido_id"} names the terminal and its sale. A pre-sale uploaded with a pre_venda_id (an
// imported one parked again) replaces and frees that one, keeping its id, or is ignored when that
// one is closed. A sale with an orcamento_id marks the quote won. The quotes are those of
// data/sample/historico/vendas.json; the sales pending payment those of data/sample/vendas/pendentes.json.
// Every route wants the bearer token. What the routes received and changed is kept in the back office's
// state; an order sent back and a settlement each leave a line in its log (BackOfficeState::logDocument).
#pragma once

#include <httplib.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/json/json.h"
#include "support/backoffice/backoffice_state.h"
#include "support/backoffice/routes.h"

namespace pdv::test {

class SampleBackOffice;

// Orders, edits and settlements of one back office. Usable from any thread while the server runs;
// what terminals uploaded until the call is read first, as the routes read it.
class PrevendaState {
  public:
    // The order of that id (pre-sales and orders sent back), as the back office now keeps it.
    std::optional<platform::json::Object> order(int64_t id) const;
    // The pre-sales taken, in arrival order.
    std::vector<platform::json::Object> preSales() const;
    // The bodies of the edited orders sent back (PUT sales/order/<id>), in arrival order.
    std::vector<platform::json::Object> ordersSentBack() const;
    // The ids whose edit was released, in arrival order.
    std::vector<int64_t> editsCancelled() const;
    bool beingEdited(int64_t id) const;
    // The settlement bodies accepted, in arrival order.
    std::vector<platform::json::Object> settlements() const;
    // The sales settled (no longer pending).
    std::set<int64_t> settled() const;

    // ---- used by the routes ----
    mutable std::mutex mutex;
    std::vector<platform::json::Object> orders;  // pre-sales and orders sent back, by "id"
    std::vector<platform::json::Object> sentBack;
    std::vector<int64_t> cancelled;
    std::set<int64_t> editing;
    std::set<int64_t> won;  // quotes a sale was made from
    std::vector<platform::json::Object> settlementBodies;
    std::set<int64_t> settledSales;
    int64_t uploadsSeen = 0;  // the upload entries already read
    int64_t lastId = 80000;   // the back office's own sequence of pre-sales
    // Reads the uploads not read yet (called with the lock held; empty: nothing to read).
    std::function<void()> readUploads;

    platform::json::Value kept() const;
    void restore(const platform::json::Value& kept);
};

void addPrevendaRoutes(httplib::Server& server, BackOfficeState& state, ShopSource shop,
                       const std::filesystem::path& dataDir);

// The state of a back office; throws std::logic_error when it has no such routes.
PrevendaState& prevendaState(const BackOfficeState& state);
PrevendaState& prevendaState(SampleBackOffice& backOffice);

}  // namespace pdv::test
