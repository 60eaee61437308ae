// The back office's tinting service (inventory/product/tintometric/), answered from the sample
// file tintometrico.json of the data folder: its systems, their colour collections, the colours
// with the bases they are made on, the packagings and the price of one tinted unit (the base
// product's row, then one row per colourant, scaled to the packaging).
//
//   GET  .../list/                    -> [{"id", "descricao"}]
//   GET  .../<system>/colection/      -> [{"codColecao", "nomeColecao"}]
//   POST .../<system>/color/          {"colecaoID": n, "corUsuario": code}
//                                     -> {"nomeCor", "r", "g", "b", "codCor", "produtos": [bases]}
//   POST .../<system>/packaging/      {"produtoID": text, "baseID": text} -> {"resultado": [...]}
//   POST .../<system>/quantity/       {"codColecao", "codCor", "codProduto", "codBase",
//                                     "codEmbalagem" (texts), "quantidade", "tabela_id",
//                                     "empresa_id"} -> [{"produto_id", "quantidade", "descricao",
//                                     "valor", "custo_medio", "marca_id", "unidade_id",
//                                     "unidade_medida", "subtotal"}]
//
// Every route wants the bearer token of auth/token (401 otherwise); what it cannot find is 404
// and a body it cannot read 400, each with {"msg"}.
#pragma once

#include <httplib.h>

#include <filesystem>

#include "support/backoffice/backoffice_state.h"

namespace pdv::test {

void addTintometricoRoutes(httplib::Server& server, BackOfficeState& state,
                           const std::filesystem::path& dataDir);

}  // namespace pdv::test
