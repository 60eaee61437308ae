// The back office's cash-register routes, its store-credit settlement and the gift-voucher
// history, with what it keeps of them (per BackOfficeState, across restarts when the state is kept
// in a folder, as the uploads are):
//
//   POST finance/cashier/checkout/<caixa>/<"sangria"|"supply"> {"pessoa_id", "valor", "obs",
//        "empresa_id"} -> {"report": the movement} (the register must be known and open; valor > 0;
//        a withdrawal above the cash the drawer should hold now, counted as the preview counts
//        "esperado_fechamento", is refused with {"msg"} and nothing is recorded)
//   PUT  finance/cashier/<caixa>/close {"saldo_fechamento", "saldo_fechamentocredito",
//        "saldo_fechamentodebito", "saldo_fechamentovale", "inf_caixa"} -> {"msg"}; the register is
//        closed ("F", with those amounts) in the back office's list; a register closed already, or
//        unknown, is refused with {"msg"}
//   GET  finance/cashier/<caixa>/preview (a register closed, by its close call or by the closed
//        row an upload brought; refused with {"msg"} "Caixa não fechado" otherwise) -> the expected amounts
//        ("esperado_fechamento" cash and cheques: opening balance + cash of the sales net of change +
//        supplies - withdrawals + cash of the settlements, store-credit ones and those of sales pending
//        payment (prevenda_routes.h); "esperado_fechamentodebito", "esperado_fechamentocredito",
//        "esperado_fechamentovale" likewise by kind) beside the informed ones ("saldo_*": of the
//        close call, else of the uploaded row)
//   PUT  finance/cashier/<caixa>/note {"obs"} -> {"msg"}
//   POST finance/bill/credit/pay {"liquidacoes", "caixa_id", "itens": [{"financeiro_id",
//        "valor_pago", ...}], ...} -> {"report": {"id": the settlement}}; the paid amounts leave
//        the customer's open instalments (aplicarBaixasCrediario) and the settlement's receipt is
//        served (reciboBaixaCrediario)
//   GET  finance/gift-voucher/<code>/historic -> the card's movements (data/sample/vendas/
//        vales_presente_historico.json), [] for an unknown card
//
// The sales a register took are the "venda" entries the upload route received with its caixa_id.
// A withdrawal or deposit, a store-credit settlement and a closing each leave a line in the back
// office's log (BackOfficeState::logDocument).
#pragma once

#include <httplib.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "platform/json/json.h"
#include "support/backoffice/backoffice_state.h"
#include "support/backoffice/routes.h"

namespace pdv::test {

void addCaixaRoutes(httplib::Server& server, BackOfficeState& state, ShopSource shop,
                    const std::filesystem::path& dataDir);

// What a server given to addCaixaRoutes recorded (nothing, or empty, for any other server).
// What the back office recorded of a register: closings, notes, movements.
struct CaixaRegistrado {
    int64_t id = 0;
    int fechamentos = 0;                             // close calls it took
    platform::json::Object fechamento;               // the last close body
    std::vector<std::string> notas;                  // the "obs" of each note
    std::vector<platform::json::Object> movimentos;  // the movement reports, in order
};
std::optional<CaixaRegistrado> caixaRegistrado(const httplib::Server& server, int64_t id);

// Called on the server's thread after a route of addCaixaRoutes took a request (what it records is
// recorded) and before its reply goes out, with the request (a test can stop the client at exactly
// that moment). Empty: nothing. Nothing for a server without those routes.
void aoAtenderNoCaixa(const httplib::Server& server, std::function<void(const httplib::Request&)> hook);

// The customer's open instalments less what settlements paid of them: a paid one leaves, a part
// paid one keeps what is still due.
void aplicarBaixasCrediario(const httplib::Server& server, platform::json::Array& itens);
// The receipt (report) of a settlement taken here; nothing for another protocol.
std::optional<platform::json::Object> reciboBaixaCrediario(const httplib::Server& server, int64_t baixa);
// The settlement bodies taken, in order.
std::vector<platform::json::Object> baixasCrediario(const httplib::Server& server);

}  // namespace pdv::test
