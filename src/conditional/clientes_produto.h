// Who holds a product: the conditional sales and reservations in which a product (or one of its
// variants) is out with customers, as the back office lists them.
#pragma once

#include <string>

#include "platform/table/table.h"
#include "startup/backoffice/backoffice.h"

namespace pdv::conditional {

// POST inventory/product/<produto>/conditional on the main API host with the bearer token and the
// body {"empresa_id": empresa, "grade_id": grade}, "grade_id" only when grade reads as a whole
// number above 0 (both as text, as given), through waitFor. The table is emptied, then filled with
// the reply's rows ("resultado", or the whole reply: data_emissao, n_cliente, n_vendedor, pecas, id,
// cliente_id, by the table's fields). A failure shows the back office's "msg", else
// "#003 Verifique sua conexão com internet: " and the raw reply, in an error box, leaves the table
// empty and gives false. The product goes into the path as one encoded segment.
bool ConsultarClientesProduto(platform::table::Table& tabela, const std::string& produtoId,
                              const std::string& empresaId, const std::string& gradeId,
                              const startup::WaitFor& waitFor = {});

}  // namespace pdv::conditional
