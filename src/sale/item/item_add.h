// Adding a product to a draft sale: the code is looked up in the sale's price table, checked,
// priced (alternative price, club, campaign, quantity price), checked against stock, normalised
// and written to venda_itens; a kit becomes one row per component.
//
// Everything the operator is asked (the variant picker, the reference, the stock approval, the
// kit's grades) is asked before anything is written; the rows of one add are then written in one
// transaction, so an add that fails at any step leaves the draft as it was.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/db/query.h"
#include "platform/json/json.h"
#include "platform/seam/seam.h"

namespace pdv::sale {

namespace json = platform::json;

// True when at least one row was written. porValor: quantidade holds an amount of money (a scale
// label priced by value). itemId: the venda_itens row to rewrite, 0 for a new one. tabelaId: -1
// for the sale's own table. The flag says the code was picked in a picker and has no effect of
// its own; gradeEscolhida is the variant picked with it (empty for a typed code), which narrows
// the lookup.
//
// A check that fails ends the operation through MsgErro ("Venda Invalida", "Tabela Preço não
// Informada", "Tabela Armazenamento não Informada", "Produto Invalido", "produto sem preco
// definido", "produto esta inativo", "Unidade Medida informada Invalida", "Referencia Não
// informada", and "Valor Invalido" for a price and quantity that would take the line or the sale's
// totals beyond money, said before a supervisor is asked to approve selling beyond the stock);
// nothing chosen in the variant picker, the reference prompt cancelled, a refused stock approval
// or a kit window closed without confirming give false. Database errors and an
// 8-character "8"/"9" code whose characters 2 to 7 are not a whole number raise.
// When the item is stored and produtoAdicionado is given, it receives the item's produto_id.
bool AdicionarItemVenda(const std::string& codigo, int64_t vendaId, bool porValor, double quantidade,
                        int64_t itemId, int64_t tabelaId, bool = false,
                        std::string* produtoAdicionado = nullptr, const std::string& gradeEscolhida = {});

// The product lookup statement and the values bound to its "?" in order. An empty sql means no
// statement was produced.
struct ConsultaProduto {
    std::string sql;
    std::vector<platform::db::Param> valores;

    // Sets the query's text and binds the values (the query is not opened).
    void preparar(platform::db::Query& q) const;
};

// The lookup of a typed code among the products of the session's company stocked in the
// terminal's stock location and priced in the table, one row per variant, ordered by description.
// The code forms: 8 characters beginning "9" name a variant (gradeamento_id = characters 2 to 7)
// or a variant barcode; 8 characters beginning "8" name a product (id = characters 2 to 7) or a
// variant barcode; any other code is a barcode (gtin, gtin_interno, gtin_grade) or, with at most
// 8 characters, a product id. A grade above 0 narrows the last two forms to that variant. The
// stock-location argument is not used (the terminal's location always is). A price table that is
// not a whole number other than 0 shows "tabela de preço não informada" and gives no statement.
// Clears Sessao().GradeSelecionada. Raises InvalidConversion for an "8"/"9" code whose
// characters 2 to 7 are not a whole number.
ConsultaProduto ConsultarProdutoTabela(const std::string& codigo, const std::string& armazenamentoId,
                                       const std::string& tabelaId, const std::string& gradeId);

// The product the operator picked and its variant: the product's id and its grade id (the variant
// pick gives "0" for a row without grades, the product search an empty text).
struct VarianteEscolhida {
    std::string produtoId;
    std::string gradeId;
};

// The variant picker over the rows one code matched (rows of ConsultarProdutoTabela): clears
// Sessao().IdSelecionado and GradeSelecionada, shows the picker and gives back the pick; nothing
// when the operator picks none. Without a picker it says
// the window is not available and gives nothing.
std::optional<VarianteEscolhida> EscolherVariante(const json::Array& linhas);

// Stores an item brought from a conditional sale ("Valor Invalido" when it would take the line or
// its sale's totals beyond money).
void InserirItemCondicional(json::Object& item);

// The windows of the sale library's callers (filled at program start, see platform/seam/seam.h).
namespace seams {
// The variant picker: shows the rows one code matched (id, descricao, grade_id, n_marca, saldo,
// un_medida, grade_1, grade_2, valor) with the status text, modally, and gives back the row
// picked; nothing when it is closed without a pick.
// Empty: the add ends with false after telling the operator the window is not available.
inline platform::seam::Seam<std::optional<VarianteEscolhida>(const json::Array& linhas,
                                                             const std::string& status)>
    productVariantPicker{"productVariantPicker"};

// What the kit grade window gives back: whether it was confirmed, and its rows with the
// gradeamento_id chosen for each.
struct EscolhaGradeKit {
    bool confirmado = false;
    json::Array linhas;
};
// The kit grade window: shows one row per component unit of each kit copy (n_marca, descricao,
// desc_original, produto_id, unidade, preco_kit_id, valor, kit, hash_kit, button, grade) modally
// and lets the operator choose the variant of each graded component. Empty: the add ends with
// false after telling the operator the window is not available.
inline platform::seam::Seam<EscolhaGradeKit(const json::Array& linhas)> kitGradeWindow{"kitGradeWindow"};
}  // namespace seams

}  // namespace pdv::sale
