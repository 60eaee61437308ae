// The NFC-e (model 65) of a sale: the note filled from the fiscal copy of the sale document, its
// XML, its QR code (infNFeSupl) and its signature.
#pragma once

#include <string>

#include "platform/fiscal/nota.h"
#include "platform/json/json.h"
#include "printing/fiscal/nota_comum.h"

namespace pdv::printing {

// The set-up's values the NFC-e needs.
struct ConfiguracaoNFCe : ConfiguracaoNota {
    std::string idCSC;  // the CSC's id as registered
    std::string csc;    // the security code itself: only inside the QR code's hash
};

struct NFCePreenchida {
    platform::fiscal::Note nota;  // the model, with infNFeSupl
    std::string chave;            // the 44-digit access key
    std::string xml;              // the signed XML text, infNFeSupl included
};

// Fills, generates and signs the NFC-e of the sale document `venda`; its totals are checked by the
// layout's rules before it is signed and the signed note against the official schema beside the
// program (a note that fails either stops with the reasons, PararEmissaoFiscal). Once the note is
// made, what the filling wrote (GravarChavesDaNota: vprodutos, vdesconto, the items' taxable
// value, quantity and origin) is written into `venda`; a filling that stops leaves it as it was.
// Throws what the sections, the key, the QR code and the signature throw.
NFCePreenchida PreencherNFCe(platform::json::Object& venda, const ConfiguracaoNFCe& config);

// The sections particular to the NFC-e, each on the note being filled.
void PreencherIdentificacaoNFCe(platform::fiscal::Note& nota, const platform::json::Object& venda,
                                const std::string& fuso);
void PreencherDestinatarioNFCe(platform::fiscal::Note& nota, const platform::json::Object& venda);
void PreencherPagamentosNFCe(platform::fiscal::Note& nota, const platform::json::Object& venda);

}  // namespace pdv::printing
