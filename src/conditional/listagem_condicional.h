// The lists of the conditional list window and its three list reports.
//
// The list ("list") holds one row per conditional; the full list ("list-full") one row per item a
// customer holds, with its conditional's fields; the item list ("list-product") one row per item
// held with the product's stock. The reports are our own page layouts over these rows. The back
// office also supplies report files for them (frx/condicionalSimples.fr3, condicionalFull.fr3 and
// condicionalItem.fr3 beside the program, fetched at login): they are data only, never run; a
// report whose file is missing is refused with a message rather than shown empty.
#pragma once

#include <optional>
#include <string>

#include "platform/report/layout.h"
#include "platform/table/table.h"

namespace pdv::conditional {

// The report files the back office supplies, one per report.
inline constexpr const char* kModeloSimples = "condicionalSimples.fr3";
inline constexpr const char* kModeloCompleto = "condicionalFull.fr3";
inline constexpr const char* kModeloItens = "condicionalItem.fr3";

// The fields of the three lists, in order; the list's grid columns carry titles ("Documento",
// "OLD ID", "Emissão", "Conclusão", "Atualização", "Cliente", "Vendedor", "Status", "Dias",
// "Total Pendente", "Total Vendido", "Operação", "Empresa", "Operador"), the other fields none.
void DefinirListaCondicional(platform::table::Table& lista);
void DefinirListaCompleta(platform::table::Table& lista);
void DefinirListaProdutos(platform::table::Table& lista);

// The sum of total_pendente over the list (value x 10000), with the checked sum of money: nothing
// when it is more than money holds.
std::optional<int64_t> TotalPendente(const platform::table::Table& lista);

// The message for a report whose file is missing from frx beside the program: "Modelo de
// relatório não encontrado: frx/<file>"; nothing when it is there.
std::optional<std::string> ModeloAusente(const char* arquivo);

// "Lista Simples": the list's rows sorted by customer name (pieces as whole numbers), a count and
// the pending total at the end.
platform::report::Document RelatorioSimples(const platform::table::Table& lista);
// "Lista Completa": the items of each conditional under its header (customer, address, phone),
// its pieces and value after them, the totals at the end.
platform::report::Document RelatorioCompleto(const platform::table::Table& completa);
// "Lista Itens": the items held, by product (description, then id), each with its customer, and
// the pieces of each product after it.
platform::report::Document RelatorioItens(const platform::table::Table& produtos);

}  // namespace pdv::conditional
