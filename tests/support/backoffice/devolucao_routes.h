// The back office's returns and exchanges (API v1 host, "vendas/devolucao") and the credit
// vouchers they create, kept in one store:
//
//   POST   api/v1/vendas/devolucao/listar        {"ativo", "credito_id", "cliente_id",
//          "emissao_inicial", "emissao_final", "empresa_devolucao" [...], "n_cliente"}
//          -> {"resultado": [rows], "total": {"total_devolucao"}} (every customer's without
//          cliente_id; the return list and the customer history both read it)
//   DELETE api/v1/vendas/devolucao/<id>          header motivo -> cancelled, its voucher with it
//   GET    api/v1/vendas/devolucao/<id>/report   header kind-report = json -> the return document
//   GET    api/v1/vendas/devolucao/venda/<sale>  header protocolo -> {"resultado": the open return}
//   POST   api/v1/vendas/devolucao/item          {"itens": [{"venda_item_id", "quantidade"}],
//          "protocolo", "venda_id"} -> {"resultado": the open return}
//   DELETE api/v1/vendas/devolucao/item/<sale item>   headers protocolo, motivo -> likewise
//   POST   api/v1/vendas/devolucao/              {"protocolo", "venda_id", "obs"} -> the return
//          document with its new credit voucher ("credito_id")
//   POST   api/v1/vendas/devolucao/listarvendas  the sale finder's filter -> {"resultado": [...]}
//   POST   api/v1/vendas/devolucao-sem-origem/   the return's document -> {"resultado": {"id"}}
//   GET    finance/voucher-credit/<number>       the credit voucher (number as typed, leading
//                                                zeros allowed) -> {"id", "numero", "valor",
//                                                "status"}
//
// The origin sales are those of data/sample/historico/vendas.json (quotes and cancelled sales
// left out), found by their id; item n of sale S is sale item S * 100 + n. A return takes at most
// what was sold less what active returns already took. The store starts with the returns of
// data/sample/historico/devolucoes.json (each with a voucher of its value when it has a credit
// number) and the vouchers of data/sample/vendas/vales_credito.json. A sale uploaded with a change
// credit voucher ("valeCredito", from "Troco em Contra Vale") adds that voucher, found by the code
// printed on it ("codigooff") at its value; a sale uploaded with a "vale" payment spends that
// voucher (status "U"): a voucher is spent once. Every route wants the bearer token; a refusal
// answers {"msg"} with 400 or 404.
#pragma once

#include <httplib.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/json/json.h"
#include "support/backoffice/backoffice_state.h"
#include "support/backoffice/routes.h"

namespace pdv::test {

class SampleBackOffice;

class ReturnStore {
  public:
    // A return's document as the report route answers it; nothing when there is no such id.
    std::optional<platform::json::Object> document(int64_t id) const;
    // A credit voucher by its number; nothing when there is none.
    std::optional<platform::json::Object> voucher(int64_t numero) const;
    // The reason each cancellation came with, by return id.
    std::map<int64_t, std::string> cancellations() const;
    // What the upload of a sale does: its change credit voucher ("valeCredito") is kept, once
    // whatever copies of the sale arrive; then each "vale" payment's voucher (by "vale_id") is
    // spent.
    void takeSale(const platform::json::Object& venda);

    // ---- used by the routes ----
    mutable std::mutex mutex;
    bool seeded = false;
    int64_t lastId = 4600;
    int64_t lastVoucher = 7000;
    int64_t lastProtocol = 0;
    std::vector<platform::json::Object> returns;
    // {"id", "numero", "valor", "status"}, and "chave", the code a voucher is also found by
    std::vector<platform::json::Object> vouchers;
    std::map<std::string, platform::json::Object> open;  // by protocol: {"venda_id", "itens"}
    std::map<int64_t, std::string> cancelled;

    platform::json::Value kept() const;
    void restore(const platform::json::Value& kept);
};

void addDevolucaoRoutes(httplib::Server& server, BackOfficeState& state, ShopSource shop,
                        std::filesystem::path dataDir);

// The returns of a sample back office (std::logic_error when it has no such routes).
ReturnStore& returnStore(const BackOfficeState& state);
ReturnStore& returnStore(SampleBackOffice& backOffice);

}  // namespace pdv::test
