// The back office's upload route: POST general/pdv/<terminal token in upper case>/upload, whose
// body is one queue entry of the terminal ({"venda": ...}, {"caixa": ...}, {"preVenda": ...} or
// {"logFinanceiro": ...}). It checks the bearer token and the terminal, stores each accepted entry
// in arrival order and answers 200 {"msg": "Registro recebido", "id": <arrival number>}; a body that
// is not a JSON object gets 400. A register ({"caixa": {...}}) is kept under the back office's id
// (BackOfficeState::storeRegister) and its row, with that id, is held for that terminal's next data
// refresh; a register its upload closes (a closing the terminal sent offline) is logged as a
// closing too, as the close route logs one; a sale ({"venda": ...}) spends the credit vouchers its
// "vale" payments name (devolucao_routes.h).
// Faults (fail, delay, drop) come from the server's fault list.
#pragma once

#include <httplib.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/json/json.h"
#include "support/backoffice/backoffice_state.h"

namespace pdv::test {

struct UploadedEntry {
    int64_t number = 0;    // arrival number, from 1
    std::string terminal;  // the token as the path gave it
    std::string kind;      // the name of the entry's first member
    std::string body;      // the JSON text as received, trailing blanks and line ends removed
};

// What the upload route received. Usable from any thread while the server runs.
class UploadStore {
  public:
    std::vector<UploadedEntry> entries() const;
    std::size_t size() const;
    void clear();
    // Called on the server's thread after an entry is stored and before the reply goes out (a
    // test can stop the client at exactly that moment). Empty: nothing.
    void setAfterStore(std::function<void(const UploadedEntry&)> hook);

    // Used by the route.
    UploadedEntry store(std::string terminal, std::string kind, std::string body);
    void afterStore(const UploadedEntry& entry) const;

    // What the back office keeps across restarts (BackOfficeState::addKeptPart): every entry.
    platform::json::Value kept() const;
    void restore(const platform::json::Value& kept);

  private:
    mutable std::mutex mutex_;
    std::vector<UploadedEntry> entries_;
    std::function<void(const UploadedEntry&)> hook_;
};

// The line the back office logs for an entry it took: its kind, id, document number and total,
// and the terminal's nickname ("-" for what the entry does not carry). id is the document's own
// (a register's is the back office's id it now has).
std::string uploadLogLine(const UploadedEntry& entry, const platform::json::Object& parsed,
                          const std::string& apelido, const std::string& id);

// The id the back office gives a sale the upload route took, by the entry's arrival number: above
// the ids of the sample's own sales (data/sample/historico/vendas.json). The pieces of a
// conditional such a sale invoices are marked invoiced by it (conditional_routes.h).
constexpr int64_t kFirstUploadedSaleId = 80000;
int64_t uploadedSaleId(int64_t number);

// True when an uploaded sale ({"venda": ...}'s object) is the fiscal copy of another sale the
// terminal sent (convertida true with its note's model, modeloDocumento 1 or 2): it repeats that
// sale's items and payments, so what adds up sales counts it once, through the sale.
bool isFiscalCopy(const platform::json::Object& venda);

// Adds the upload route to the server; every entry it takes is kept in the state (across restarts
// when the state is kept in a folder) and logged in one line (BackOfficeState::log). state must
// outlive it.
void addUploadRoutes(httplib::Server& server, BackOfficeState& state);
// The store of a server given to addUploadRoutes (throws std::out_of_range for any other).
UploadStore& uploadStore(const httplib::Server& server);

}  // namespace pdv::test
