// The product search: the statement behind the search window's grid and its rows.
//
// Up to 1000 active variants of the session's company that are stocked in the terminal's stock
// location and priced in one price table, ordered by description (ASCII case ignored), filtered
// by the boxes that hold more than blanks. A box's text becomes a LIKE pattern: "%" + the text
// with every blank replaced by "%" + "%", so words typed with blanks between them match in that
// order with anything between, and "%" and "_" typed keep their LIKE meaning. Every value is
// bound.
//
// The description, GTIN and reference patterns are also looked up in the search's trigram index
// (startup/database/estrutura.h) when it is ready and the pattern holds a run of three
// characters or more; the index only narrows the rows the LIKE conditions then test, so the rows
// are those of the LIKE conditions alone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sale/item/item_add.h"

namespace pdv::sale {

// The five filter boxes of the search window, as typed.
struct FiltrosPesquisaProduto {
    std::string descricao;
    std::string marca;
    std::string referencia;
    std::string gtin;
    std::string codigoProduto;  // compared with the product id as typed
};

// One row of the search, the fields of the window's list.
struct LinhaPesquisaProduto {
    int64_t id = 0;
    std::string descricao;
    std::string n_marca;
    double saldo = 0;  // an empty balance (a variant without its grade stock row) reads as 0
    int64_t grade_id = 0;
    std::string un_medida;
    double valor = 0;
    std::string n_grade_1;
    std::string n_grade_2;
    std::string referencia;
};

inline constexpr int kLimitePesquisaProdutos = 1000;

// "%" + the text with every blank replaced by "%" + "%".
std::string PadraoPesquisa(std::string_view texto);

// The statement for these filters. usarIndice: narrow the LIKE conditions through the search's
// trigram index (only when it is ready, see IndiceBuscaProdutosPronto).
ConsultaProduto MontarPesquisaProdutos(const FiltrosPesquisaProduto& filtros, int64_t empresaId,
                                       int64_t armazenamentoId, int64_t tabelaId, bool usarIndice);

// The rows of produtos (rowids, in rowid order) an index gives for these filters, when reading
// through it pays: the trigram index is ready, a pattern can use it and fewer than `denso` rows
// match; while it is not ready, a GTIN box whose pattern fewer than `denso` gtins match is read from
// the index of produtos by gtin instead. Otherwise nothing: the search then reads
// produtos in description order and stops at its limit sooner than it would fetch and sort every match of a
// common word among a million products. Either way the rows of the search are the same.
inline constexpr int64_t kCandidatosDensos = 2000;
std::optional<std::vector<int64_t>> CandidatosBusca(const FiltrosPesquisaProduto& filtros,
                                                    int64_t denso = kCandidatosDensos);

// The statement for these filters, reading only the rows of `candidatos` (from CandidatosBusca).
ConsultaProduto MontarPesquisaProdutos(const FiltrosPesquisaProduto& filtros, int64_t empresaId,
                                       int64_t armazenamentoId, int64_t tabelaId,
                                       const std::vector<int64_t>& candidatos);

// The search of the window: the terminal's stock location must be set ("Tabela de Armazenamento
// não informado(armazenamento_id)") and a price table found: tabelaId when above 0, else the
// session's (which may ask for one); it is written back to tabelaId for the next search ("Tabela
// de Preço padrão não informado(tabela_preco_id)" when there is none). Both messages end the
// search through MsgErro. Uses the index when it pays (CandidatosBusca).
std::vector<LinhaPesquisaProduto> PesquisarProdutos(const FiltrosPesquisaProduto& filtros, int64_t& tabelaId);

}  // namespace pdv::sale
