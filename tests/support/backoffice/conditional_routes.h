// The back office's conditional sales and reservations ("sales/conditional"), kept in the state:
//
//   POST   sales/conditional                      create -> the new conditional's document
//   GET    sales/conditional/<id>/                the document
//   POST   sales/conditional/list|list-full|list-product   filter -> {"resultado": [rows]}: "list"
//          one row per conditional (totals, customer, address), "list-full" one per item held,
//          "list-product" one per item held with the product's stock; the customer history's
//          listing is this one too
//   GET    sales/conditional/<id>/item            headers produto-id, grade-id -> the product (200)
//                                                 or its variants (202)
//   POST   sales/conditional/<id>/item            same headers, {"quantidade", "preco_venda"} ->
//                                                 the document (200) or the variants (202)
//   DELETE sales/conditional/<id>/item/<item>     header motivo -> the document
//   POST   sales/conditional/<id>/give-back       {"itens": [{"id", "quantidade"}]} -> the document
//   GET    sales/conditional/<id>/sell-item       the items still with the customer
//   GET    sales/conditional/<id>/pdf             header kind-report = json -> the receipt's report
//   DELETE sales/conditional/<id>                 header motivo -> cancelled
//   POST   inventory/product/<id>/conditional     {"empresa_id", "grade_id"} -> {"resultado": the
//                                                 open conditionals holding it, with their pieces}
//
// Products, prices, grades, people and companies come from the sample shop. A document's "itens"
// holds what the customer still has (its quantidade goes down as pieces come back), "devolvido"
// one entry per give-back of an item (quantity and date), "faturado" what was invoiced. A
// give-back of more than an item holds, of an unknown item or with no item is refused (400), and
// changes nothing. The store starts with the conditionals of data/sample/vendas/condicionais.json
// (498 and 501 to 503: issued "dias" before today, items priced there, product data from the
// shop). A listing's filter that is not what the route reads (tipo_operacao or status not an
// array, a date that is not "yyyy-mm-dd") gets 400; the status "faturado" also finds the
// conditionals decided to the last piece ("concluido"). Every route wants the bearer token.
#pragma once

#include <httplib.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/json/json.h"
#include "support/backoffice/backoffice_state.h"
#include "support/backoffice/routes.h"

namespace pdv::test {

class SampleBackOffice;

class ConditionalStore {
  public:
    struct Removal {
        int64_t conditional = 0;
        int64_t item = 0;
        std::string motivo;
    };

    // A conditional's document as the routes answer it; nothing when there is no such number.
    std::optional<platform::json::Object> document(int64_t id) const;
    // The item removals and cancellations (item 0), with the reason sent, in arrival order.
    std::vector<Removal> removals() const;
    // Marks pieces of an item as invoiced by a sale (what the upload of that sale does on the real
    // back office): they leave "itens" for "faturado". False when the item does not hold them.
    bool invoice(int64_t conditional, int64_t item, double quantidade, int64_t vendaId);
    // The same for the conditional that holds the item (item ids are the back office's, one
    // numbering for every conditional).
    bool invoiceItem(int64_t item, double quantidade, int64_t vendaId);
    // The pieces of a product the company's open conditionals hold (of one variant, when grade is
    // above 0): what the price consultation shows "Em Condicional" and who-holds lists.
    double piecesHeld(int64_t empresa, int64_t produto, int64_t grade = 0) const;

    // ---- used by the routes ----
    mutable std::mutex mutex;
    int64_t lastId = 700;
    int64_t lastItemId = 70000;
    // The sample's conditionals, put in on the first use of the store (under the mutex).
    std::function<std::vector<platform::json::Object>()> seed;
    mutable bool seeded = false;
    mutable std::vector<platform::json::Object> documents;
    std::vector<Removal> removed;

    platform::json::Value kept() const;
    void restore(const platform::json::Value& kept);
    platform::json::Object* find(int64_t id);      // under the mutex
    std::vector<platform::json::Object>& todos();  // under the mutex: every document
    void semear() const;                           // under the mutex
};

void addConditionalRoutes(httplib::Server& server, BackOfficeState& state, ShopSource shop,
                          std::filesystem::path dataDir);

// The conditionals of a sample back office (std::logic_error when it has no such routes).
ConditionalStore& conditionalStore(const BackOfficeState& state);
ConditionalStore& conditionalStore(SampleBackOffice& backOffice);

}  // namespace pdv::test
