// The raffle the back office runs (table sorteio): while a raffle is current, a sale of at least its
// minimum purchase to an identified customer earns one coupon per whole multiple of that minimum.
//
// A raffle is current when its status is 'vigente', today (startup::Agora) lies between its
// datainicio and its datasorteio, both days included, and its compra_minima is above 0 (a raffle
// without a minimum could not count its coupons). Among several, the first the query returns.
// A sale counts the vl_produtos of its items that are not cancelled.
#pragma once

#include <string>
#include <vector>

#include "platform/json/json.h"

namespace pdv::sale {

class TSorteio {
  public:
    // A consumer sale (cliente_id 1) of the DAV model (3) whose items reach the current raffle's
    // minimum: the sale window asks the operator to identify the customer first.
    bool PodeParticipar(const std::string& hibridoId);

    // Whether a raffle is current today (GerarCupom reads the sale's items only then).
    bool Vigente();

    // For a sale document ("hibrido_id", "documento", "cliente" {"id", "nome", "fone"}) of an
    // identified customer (cliente_id 2 or more) in model 3 that reaches the minimum: puts
    // "sorteio_id", "qtde_cupom" (the sale's total over the minimum, truncated), "cupom" (the
    // tagged text of one coupon; the customer's name cut to 35 characters, outside text escaped)
    // and "cupons" (one code of 12 digits per coupon, from the cryptographic random source, none
    // twice in the sale nor among the sales still in the upload queue). Otherwise the document
    // is left as it is.
    void GerarCupom(platform::json::Object& venda);

    // Prints qtde copies of the coupon text on the receipt printer (TSessao::Imprimir with no
    // document name, no reprint question and no logo); copy i carries code i of codigos on a
    // line of its own before its paper cut.
    void ImprimirCupons(const std::string& cupom, int qtde, const std::vector<std::string>& codigos);
    // The same with the document's "cupom", "qtde_cupom" and "cupons".
    void ImprimirCupons(const platform::json::Object& venda);
};

// The coupon text with the code's line before its closing feed and cut.
std::string CupomComCodigo(const std::string& cupom, const std::string& codigo);

}  // namespace pdv::sale
