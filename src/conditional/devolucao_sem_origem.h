// A return without an origin sale: products of the local catalogue, one piece each at the value
// the operator types, with the product's cost, sent to the back office as a new return whose
// credit voucher is then printed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/json/json.h"
#include "platform/table/table.h"
#include "sale/closing/pagamento.h"

namespace pdv::conditional {

// The item fields, in the order they are sent: produto_id, n_marca, n_unidade, quantidade,
// valor_unitario, valor_final, aliq_desconto, vl_desconto, sub_total, descricao, valor_custof,
// valor_custo, total_custof, total_custo, grade_id, descricao_adicional.
void DefinirCamposSemOrigem(platform::table::Table& itens);

// The product of a typed code (bound into the catalogue's lookup, priced in the terminal's table,
// stocked in its location) and grade: the row with produto_id, descricao, n_marca,
// medida_descricao, valor_unitario, custo_unitario ... A code that matches several variants opens
// the variant picker: nothing when none is picked. The checks end the operation through MsgErro:
// "Produto Invalido", "produto sem preco definido", "produto esta inativo", "Unidade Medida
// informada Invalida".
std::optional<platform::json::Object> BuscarProdutoDevolucao(const std::string& codigo,
                                                             const std::string& grade);

// Appends one piece of the product at the value (above 0): its description alone, the value as
// unit, final and subtotal, the product's cost four times, grade 0 and no additional text. False,
// with nothing appended, when the return's totals with it would be more than money holds
// (CalcularTotaisSemOrigem): the window then says "Valor Invalido".
[[nodiscard]] bool InserirItemSemOrigem(platform::table::Table& itens, platform::json::Object& produto,
                                        double valor);

// The return's totals, summed with the checked sum of money.
struct TotaisSemOrigem {
    sale::Centesimos4 devolucao = 0;  // sum of the items' sub_total
    sale::Centesimos4 custo = 0;      // sum of their total_custof
    sale::Centesimos4 lucro = 0;      // devolucao less custo
    // False when an item's value or cost, a total or the profit is more than money holds: every
    // amount above is then 0.
    bool cabe = true;
};
TotaisSemOrigem CalcularTotaisSemOrigem(const platform::table::Table& itens);

// The body of the new return: "data_emissao" (dataEmissao), "cliente_id", "vendedor_id",
// "operador_id", "empresa_devolucao_id" and "empresa_venda_id" (both the terminal's company),
// "total_devolucao", "total_custo", "total_lucro", "obs" "", "ativo" true and "itens". Items whose
// totals money cannot hold end the operation with "Valor Invalido" (MsgErro): nothing is sent.
platform::json::Object CorpoDevolucaoSemOrigem(const platform::table::Table& itens, int64_t clienteId,
                                               int64_t vendedorId, int64_t operadorId, int64_t empresaId,
                                               const std::string& dataEmissao);

}  // namespace pdv::conditional
