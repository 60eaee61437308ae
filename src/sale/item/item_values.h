// One item of a draft sale (a JSON object whose members are venda_itens columns) brought to a
// complete, consistent state before it is stored: defaults, money values, the tax rule of its
// NCM for the sale's destination, its taxes and the taxable members of the fiscal document.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/format/money.h"
#include "platform/json/json.h"

namespace pdv::sale {

namespace json = platform::json;

// The JSON text of an NCM's single rule, read: the object, or why it could not be read.
struct RegraUnicaLida {
    std::optional<json::Object> regra;
    std::string erro;
};
RegraUnicaLida lerRegraUnica(const std::string& texto);

// What an NCM's PIS/COFINS exception gives, read in this order: cst_pis, aliq_pis, cst_cofins,
// aliq_cofins; lidos says how many were read (none without an exception; a classification that
// cannot be read to its end gives those read before the value that failed).
struct ExcecaoPisCofins {
    int lidos = 0;
    std::string cst_pis;
    double aliq_pis = 0;
    std::string cst_cofins;
    double aliq_cofins = 0;
};

// What the tax rule of a sale's items is read from, kept while the items of one sale are
// normalised together: the sale's destination, the NCM rule of each destination, merchandise
// origin and NCM, and each NCM's PIS/COFINS exception. It holds only while none of these is written (the
// sale's customer, address and company, the NCM rules, the exceptions): saving a sale's items touches none of
// them. Without it, every item reads them again.
class RegrasFiscaisVenda {
  public:
    // The sale's destination as DestinoVenda gives it.
    json::Object& destino(int64_t vendaId);
    // The destination is read again at its next use (the sale's header was written).
    void esquecerDestino() { destino_.reset(); }
    // The NCM rule row for the item's origin and NCM under the destination (empty: none).
    const json::Object& regra(json::Object& item, json::Object& destino);
    // The NCM's active exception, its classification read once.
    const ExcecaoPisCofins& excecao(const std::string& ncm);
    // A single rule's text, read once.
    const RegraUnicaLida& unica(const std::string& texto);

  private:
    std::optional<std::pair<int64_t, json::Object>> destino_;
    std::map<std::string, json::Object> regras_;
    std::map<std::string, ExcecaoPisCofins> excecoes_;
    std::map<std::string, RegraUnicaLida> unicas_;
};

// The rules this thread keeps for the items added one by one: what was read for earlier adds,
// when nothing it is read from may have changed since (startup::EstadoDasLeituras: no commit of
// another connection, no schema change, no row this connection wrote but draft items); otherwise
// emptied, to be read again. Take it right before the items are normalised, with nothing written
// in between.
RegrasFiscaisVenda& RegrasFiscaisMantidas();

// Defaults, CalcularValoresItem, the tax rule (skipped for a sale id of 0: the company's fiscal
// defaults apply), CalcularImpostosItem and the taxable members, in that order. regras, when
// given, keeps what the tax rule reads for the sale's next items.
void NormalizarItem(json::Object& item, int64_t vendaId, RegrasFiscaisVenda* regras = nullptr);
// The item's money values: unit and final price, discount, line values, cost and profit. A row a
// pre-sale brought is valued by its own rule (LinhaDePreVenda).
void CalcularValoresItem(json::Object& item);

// A row a pre-sale brought (pre_venda true) carries the line amounts its closing stored, by unit and
// unrounded: its discount by unit is the line's discount over the quantity (never above the unit
// price), and its surcharge and freight are rates over its unit price. It is valued as its gross
// (quantity x unit price) at the sale's rounding less its discount (quantity x discount by unit) at
// that rounding, so a line's value, discount, surcharge and freight come back to the cent at any
// quantity, and its final price (the unit price less the discount by unit) is never below zero. A
// final price by unit cannot carry them: 0,5 kg at 5,99 is 3,00, and 0,21 off leaves 2,79, which no
// price at seven places gives back together with its discount.
bool LinhaDePreVenda(const json::Object& item);
// The discount by unit of a pre-sale row of that quantity and unit price whose gross at the sale's
// rounding is bruto and whose value is valor (money): the line's discount (bruto - valor, within 0
// and bruto) over the quantity, or the unit price itself for a line that takes its whole gross.
double DescontoPorUnidadeDaLinha(double quantidade, double unitario, platform::format::Centesimos4 bruto,
                                 platform::format::Centesimos4 valor);
// The rate over a pre-sale row's unit price that gives a line amount (its surcharge or freight) for
// its quantity; 0 for an amount of 0. Nothing when no rate does (a line without quantity or price).
std::optional<double> TaxaDaLinhaDePreVenda(double quantidade, double unitario, double valorDaLinha);
// The rate over a pre-sale row's unit price that gives what a closing's own surcharge or delivery
// rate of the net total gives the row, which takes it on top of its pre-sale's: the rate of its
// final price (its unit price less its discount by unit) with the surcharge and freight it carries,
// as the net total counts them.
double TaxaSobreOPrecoDePreVenda(const json::Object& item, double taxaDoLiquido);
// Tax codes and rates of the item from the fiscal defaults, the NCM rule and the PIS/COFINS
// exception; members the item already holds are kept.
void BuscarRegraTributacao(json::Object& item, int64_t vendaId, RegrasFiscaisVenda* regras = nullptr);

// A tax-situation code without its origin digit: blank gives "", fewer than 3 characters are
// returned unchanged, a longer code gives its last two characters.
std::string ExtrairCst(std::string_view texto);

// Set the member when it is missing, null or an empty text (a number, 0 included, is filled).
void PreencherTexto(json::Object& objeto, std::string_view nome, std::string_view texto);
// The value is rounded to four decimals.
void PreencherNumero(json::Object& objeto, std::string_view nome, double valor);
// Set the member when it is missing or its text is blank.
void PreencherBooleano(json::Object& objeto, std::string_view nome, bool valor);

}  // namespace pdv::sale
