// The tinting service of the back office: the tinting systems, a system's colour collections, a
// colour with the bases it is made on, a base's packagings and the price of one tinted unit. The
// service is always on the main API host's production root, under
// "inventory/product/tintometric/"; every call carries the bearer token.
//
// Each call empties its target list first; a refused call shows the service's "msg" (or its raw
// reply) in an error box and leaves the list empty. A reply that cannot be read raises.
#pragma once

#include <cstdint>
#include <string>

#include "platform/json/json.h"
#include "platform/table/table.h"
#include "startup/backoffice/backoffice.h"

namespace pdv::sale {

namespace json = platform::json;
using platform::table::Table;

// The lists of the tinting window, with the fields the service's replies fill.
struct ListasTintometrico {
    ListasTintometrico();
    Table qryTintometrico;  // id, descricao
    Table qryColecao;       // codColecao, nomeColecao
    Table qryBase;          // codBase, nomeBase, codProduto, nomeProduto, descricaoGrupoProduto
    Table qryEmbalagens;    // codEmbalagem, descricaoEmbalagem
    Table qryItens;         // produto_id, quantidade, descricao, valor, custo_medio, marca_id,
                            // unidade_id, unidade_medida, subtotal
};

// The service's root: the main API host's production root + "inventory/product/tintometric/".
std::string UrlTintometrico();

class TTintometrico {
  public:
    // The calls run through waitFor (a window's wait); empty, they run in place.
    explicit TTintometrico(startup::WaitFor waitFor = {});

    // GET list/: the tinting systems.
    bool Listar(Table& qryTintometrico);
    // GET <system>/colection/: the system's colour collections.
    bool Colecoes(Table& qryColecao, const std::string& sistema);
    // POST <system>/color/ {"colecaoID", "corUsuario"}: the reply's "produtos" into qryBase; the
    // whole reply kept in RespostaCor (empty after a refusal).
    bool BuscarCor(Table& qryBase, const json::Object& corpo, const std::string& sistema);
    // POST <system>/packaging/ {"produtoID", "baseID"}: the reply's "resultado", else the reply.
    bool Embalagens(Table& qryEmbalagens, const json::Object& corpo, const std::string& sistema);
    // POST <system>/quantity/ {"codColecao", "codCor", "codProduto", "codBase", "codEmbalagem",
    // "quantidade", "tabela_id", "empresa_id"}: the priced rows.
    bool Precos(Table& qryItens, const json::Object& corpo, const std::string& sistema);

    // The last colour search's reply: "nomeCor", "r", "g", "b", "codCor", "produtos".
    json::Object RespostaCor;

  private:
    // Runs one call; on a refusal shows why and gives false.
    bool executar(const std::string& metodo, const std::string& segmento, const std::string& corpo,
                  std::string& resposta, json::Object& respostaJson);

    startup::WaitFor waitFor_;
};

// The figures of a price reply: the sum of subtotal (as money, with the checked sum: three of 0,10
// are 0,30) and of custo_medio x quantidade over its rows. The cursor is left on the first row.
struct TotaisTintometrico {
    double valor = 0;
    double custo = 0;
    // False when a subtotal or their sum is more than money holds: valor is then 0.
    bool cabe = true;
};
TotaisTintometrico SomarItensTintometrico(Table& qryItens);

// The description of the tinted item: the first priced row's description, its base and the colour
// code as typed.
std::string DescricaoTintometrico(const std::string& descricao, const std::string& base,
                                  const std::string& cor);

// What the tinting window gives back: a product above 0 is to be sold.
struct ResultadoTintometrico {
    int64_t ProdutoId = 0;
    std::string Descricao;
    double ValorTotal = 0;
    double CustoTotal = 0;
};

// The tinted product added to the sale with quantity 1 at the terminal's price table; true when
// it was added (the sale is then to be reloaded, whatever AplicarTintometrico does). A tinting
// price that would take the sale's totals beyond money ends the operation with "Valor Invalido"
// (RecusarSeNaoCouber) before the product is added.
bool AdicionarProdutoTintometrico(int64_t vendaId, const ResultadoTintometrico& resultado);
// The sale's newest row takes the tinting description, price and cost, is normalised and written
// back; a row that money cannot then hold, or that would take the sale's totals beyond it, ends
// the operation with "Valor Invalido" before it is written, as every writer of a line does.
void AplicarTintometrico(int64_t vendaId, const ResultadoTintometrico& resultado);

}  // namespace pdv::sale
