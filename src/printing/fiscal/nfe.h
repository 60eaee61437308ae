// The NF-e (model 55) of a sale: the note filled from the fiscal copy of the sale document, its
// XML and its signature.
#pragma once

#include <string>

#include "platform/fiscal/nota.h"
#include "platform/json/json.h"
#include "printing/fiscal/nfe_secoes.h"
#include "printing/fiscal/nota_comum.h"

namespace pdv::printing {

// The set-up's values the NF-e needs.
struct ConfiguracaoNFe : ConfiguracaoNota {};

struct NFePreenchida {
    platform::fiscal::Note nota;  // the model
    std::string chave;            // the 44-digit access key
    std::string xml;              // the signed XML text
};

// Checks, fills, generates and signs the NF-e of the sale document `venda`; its totals are checked
// by the layout's rules before it is signed and the signed note against the official schema
// beside the program. A check that fails ends the operation with its message (MsgErro,
// PararEmissaoFiscal) and leaves `venda` as it was; once the note is made, what the filling wrote
// (GravarChavesDaNota: vprodutos, vdesconto, calcFrete, the padded cliente.fone, the Simples
// Nacional ICMS zeroed, the items' taxable value and quantity) is written into `venda`.
// Otherwise throws what the sections, the key and the signature throw.
NFePreenchida PreencherNFe(platform::json::Object& venda, const ConfiguracaoNFe& config);

// The sections particular to the NF-e, each on the note being filled (or the document).
// Stops through MsgErro on recipient data the note cannot carry; may set cliente.fone.
void ValidarDestinatarioNFe(platform::json::Object& venda);
// Stops without a tax regime; Simples Nacional (1) zeroes the ICMS of a sale that is no return.
void AjustarRegimeNFe(platform::json::Object& venda);
void PreencherIdentificacaoNFe(platform::fiscal::Note& nota, const platform::json::Object& venda,
                               const std::string& fuso);
void PreencherDestinatarioNFe(platform::fiscal::Note& nota, const platform::json::Object& venda);
void PreencherReferenciasNFe(platform::fiscal::Note& nota, const platform::json::Object& venda);
void PreencherTransporteNFe(platform::fiscal::Note& nota, const platform::json::Object& venda);
// pag and cobr. `hoje` is the layout date ("yyyy-mm-dd") the single instalment falls due on when
// the document has no instalment records.
void PreencherPagamentosNFe(platform::fiscal::Note& nota, const platform::json::Object& venda,
                            const std::string& hoje);

}  // namespace pdv::printing
