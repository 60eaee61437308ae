// The back office's routes of the consultations, from the sample shop (rows/), its pictures
// (imagens/<id>/), the shop's sales (sampleSales: historico/vendas.json, "dias" before today, and
// those the terminals sent, at the values they sent), the open conditionals (conditional_routes.h)
// and what data/sample/consulta/produtos.json adds to a product (a note, the pictures' names, an
// extra price table, the average cost). The stock of company 1's location 1 is its row less what
// the terminals sold from it and what the company's open conditionals hold; "condicional" is what
// those conditionals hold:
//
//   GET  inventory/product/<code>/info/1/ -> the product (code: its id or its GTIN) with "tabelas",
//        "grades" (null without grades), "imagens" (null without pictures) and "obs"; stock and
//        prices of company 1, location 1
//   GET  sales/order/pdv//item/<id>/cost -> {"custo_medio"}
//   POST inventory/product/stock {"produtoID", "gradeamentoID"?} -> one row per branch, stock
//        location and grade variant: n_produto, n_unidade, n_estoque, desc_grade_item, desc_grade,
//        desc_grade_item2, desc_grade2, saldo, condicional
//   POST inventory/product/historic/sales {"emissao_inicial", "emissao_final", "produto_id",
//        "length", "tipo_operacao": "venda"} -> {"report": [venda_id, data_emissao, documento,
//        n_cliente, n_unidade, quantidade, n_vendedor, valor_final]}
//   POST sales/order/item/historic {"clienteID", "produtoID", "n_produto", "dataEmissao"} (texts)
//        -> {"resultado": [id, data_emissao, documento, n_vendedor, produto_id, descricao,
//        quantidade, valor_final, vl_produtos, n_unidade]}: the customer's items since the date, of
//        the product, else those whose description holds n_produto
//
// Every route wants the bearer token; an unknown product gets 404, a body that is not what the
// route reads 400, each with {"msg": ...}.
#pragma once

#include <httplib.h>

#include <filesystem>

#include "support/backoffice/backoffice_state.h"
#include "support/backoffice/routes.h"

namespace pdv::test {

void addConsultaRoutes(httplib::Server& server, BackOfficeState& state, ShopSource shop,
                       const std::filesystem::path& dataDir);

}  // namespace pdv::test
