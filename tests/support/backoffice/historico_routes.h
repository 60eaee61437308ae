// The back office's routes of a customer's history and of the operator's sales dashboard, from
// the sample shop and data/sample/historico (dates there are days before today, so the sample
// stays current):
//
//   POST sales/order/historic {"cliente_id", "tipo" ("venda", "fiscal" or "orcamento"), "status"
//        [...], "emissao_inicial", "n_produto", "empresas" [...], "length"} -> array of sale rows
//   GET  sales/order/<id>/pdf (kind-report: json) -> the sale document
//   GET  financeiro/carne/<id> -> {"itens": the sale's instalments, "empresa", "cliente"}
//   POST finance/bill/credit/paid {"pessoa_id", "data_quitacao_inicio", "length"} -> {"report": [...]}
//   GET  finance/bill/credit/<pessoa>/pendency -> {"report": {"empresa", "cliente", "itens"}}
//   GET  finance/bill/credit/<baixa>/paid -> {"report": the settlement, with the "cliente" its
//        instalments are for}
//   POST finance/voucher-credit/list {"pessoa_id", "emissao_inicial", "status" [...]} -> [...]
//   (the customer's returns, POST api/v1/vendas/devolucao/listar, come from the returns' store:
//   devolucao_routes.h)
//   GET  relationship/person/<id>/ -> the person's record (addresses, phones, e-mails, classes)
//   POST sales/order/my {"dataInicial", "dataFinal", "tipo", "status"} -> {"meta", "orcamento",
//        "vendas"}
//   POST sales/order/inf {"data_venda_inicial", "data_venda_final", "segmento_id", "carteira"}
//        -> {"pessoas", "segmentos"}
//
// The customer's conditionals come from the conditional routes' listing (conditional_routes.h).
// Every route wants the bearer token; a body that is not what the route reads, a date that is not
// "yyyy-mm-dd", an unknown id get 400 or 404 with {"msg": ...}, as the real back office answers.
#pragma once

#include <httplib.h>

#include <QDateTime>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/json/json.h"
#include "support/backoffice/backoffice_state.h"
#include "support/backoffice/routes.h"

namespace pdv::test {

void addHistoricoRoutes(httplib::Server& server, BackOfficeState& state, ShopSource shop,
                        const std::filesystem::path& dataDir);

// The shop's sales in the form of data/sample/historico/vendas.json ("dias" before today, "itens"
// as [product, quantity] pairs): that file's, then the sales the upload route took, on the day
// each was issued, under the ids uploadedSaleId gives them ("NFC" and docfiscal once their fiscal
// copy came). An uploaded sale keeps what the terminal sent under "enviada": its moment, totals,
// items (those not cancelled, in the order of "itens"), instalments ("desdobramento"), payments
// and customer; every route that answers about it answers from there. The history, the dashboard,
// the returns, the reprints, the pendencies, the slips and the stock read them alike.
platform::json::Array sampleSales(const httplib::Server& server, const std::filesystem::path& historico);

// An open instalment the back office holds, for its bank slip.
struct OpenInstalment {
    // As the pendency route lists it: "financeiro_id", "pessoa_id", "documento", "vencimento"
    // ("yyyy-mm-dd"), "valor" (what is still due)...
    platform::json::Object row;
    platform::json::Object cliente;  // the person with the fields of her principal address
    int64_t carteira = 0;            // the bank-slip wallet its sale named (boleto_configuracao_id)
    std::string criacao;             // its sale's issue moment; "" for the sample's own
};
// The open instalment of that financeiro_id: the sample's (historico/crediario.json) or one of a
// sale a terminal sent on credit, while settlements have not paid it; nothing otherwise.
std::optional<OpenInstalment> openInstalment(const httplib::Server& server, const BackOfficeState& state,
                                             const SampleShop& shop, const std::filesystem::path& dataDir,
                                             int64_t financeiro);

// An item of a sale of sampleSales: its product and quantity and, for a sale a terminal sent, the
// unit value, subtotal and description it sent (nothing for the sample's own sales, which are
// priced at the shop's table 1).
struct SaleItem {
    int64_t produto = 0;
    double quantidade = 0;
    std::optional<double> unitario;
    std::optional<double> subtotal;
    std::optional<std::string> descricao;
    int64_t grade = 0;          // the variant sent (produtos_gradeamento id), 0 for none
    int64_t armazenamento = 0;  // the stock location sent, 0 when the item named none
};
std::vector<SaleItem> saleItems(const platform::json::Object& venda);
// The sale's total as the terminal sent it; nothing for the sample's own sales.
std::optional<double> sentTotal(const platform::json::Object& venda);
// What the terminal sent of a sale of sampleSales (its "enviada"); nothing for the sample's own.
const platform::json::Object* sentSale(const platform::json::Object& venda);
// The moment a sale of sampleSales was issued, at the back office's offset: as the terminal sent
// it ("data_emissao"), else 14:30 of its day for the sample's own.
QDateTime saleMoment(const platform::json::Object& venda);

}  // namespace pdv::test
