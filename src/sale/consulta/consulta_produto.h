// What the consultation windows ask the back office and the local tables about one product: the
// product as the back office knows it (prices of every table, grades, pictures, a note), its
// average cost, a customer's past purchases of an item, and the texts the windows show of them.
#pragma once

#include <QDate>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/json/json.h"
#include "platform/table/table.h"
#include "startup/backoffice/backoffice.h"

namespace pdv::startup {
class TRequisicao;
}

namespace pdv::sale {

// The product behind a typed code: GET inventory/product/<code>/info/1/ on the main API host, the
// code percent-encoded as one path segment. True with the reply object in resposta; false with
// the refusal's words (TRequisicao::failureText) in falha.
bool ConsultarProduto(const std::string& codigo, platform::json::Object& resposta, std::string& falha,
                      const startup::WaitFor& waitFor = {});

// The product's average cost: GET sales/order/pdv//item/<id>/cost/ (the back office's own path, with
// its two slashes). The reply's "custo_medio"; nothing with the refusal's words in falha.
std::optional<double> CustoMedioProduto(const std::string& produtoId, std::string& falha,
                                        const startup::WaitFor& waitFor = {});

// A price as the consultation shows it: the unit-price places, the currency symbol, no thousands
// separator.
std::string TextoPrecoConsulta(double valor);

// "  Valor Unitario:  " + the price of the first entry of tabelas whose "id" is the terminal's price
// table; empty when none is. tabelaTerminal is asked at most once, and only when there is an entry
// to compare (it may open the price-table picker).
std::string PrecoDaTabelaTerminal(const platform::json::Array& tabelas,
                                  const std::function<int64_t()>& tabelaTerminal);

// One line per entry of tabelas when there are two or more (else empty): its "descricao" padded
// with blanks on the right to 20 characters, its price (TextoPrecoConsulta) padded on the left to
// 15, each cut to that length; lines separated by a carriage return.
std::string TextoTabelas(const platform::json::Array& tabelas);

// The product's description in the local products, nothing when there is no such product.
std::optional<std::string> DescricaoProdutoLocal(const std::string& produtoId);

// A customer's purchased items since inicio: POST sales/order/item/historic {"clienteID",
// "produtoID", "n_produto", "dataEmissao" ("yyyy-mm-dd")}, all texts. The table is emptied first;
// on success it gets the reply's "resultado" when present, else the whole reply. A refusal is
// shown (the reply's "msg", or the raw reply). True when loaded.
bool CarregarHistoricoItem(platform::table::Table& historico, const std::string& clienteId,
                           const std::string& produtoId, const std::string& nProduto, const QDate& inicio,
                           const startup::WaitFor& waitFor = {});

}  // namespace pdv::sale
