// The NFC-e (model 65) of a sale: the note filled from the fiscal copy of the sale document, its
// XML, its QR code (infNFeSupl) and its signature.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "platform/fiscal/certificate.h"
#include "platform/fiscal/nota.h"
#include "platform/json/json.h"
#include "printing/nfe_secoes.h"

namespace pdv::printing {

// The set-up's values the NFC-e needs.
struct ConfiguracaoNFCe {
    int tpAmb = 2;                // 1 production, 2 homologation
    std::string idCSC;            // the CSC's id as registered
    std::string csc;              // the security code itself: only inside the QR code's hash
    std::string fuso = "-03:00";  // the company's UTC offset
    const platform::fiscal::Certificate* certificado = nullptr;
    // The technical responsible; empty: read from conf.ini (LerResponsavelTecnico).
    std::optional<ResponsavelTecnico> responsavelTecnico;
    // The moment offline contingency began when the document does not say it (its key
    // inicio_contingencia); empty: now.
    std::optional<std::chrono::sys_seconds> inicioContingencia;
};

struct NFCePreenchida {
    platform::fiscal::Note nota;  // the model, with infNFeSupl
    std::string chave;            // the 44-digit access key
    std::string xml;              // the signed XML text, infNFeSupl included
};

// Fills, generates and signs the NFC-e of the sale document `venda`. The working keys of the
// filling (vprodutos, vdesconto, item keys) are written into a copy, never into `venda`.
// Throws what the sections, the key, the QR code and the signature throw.
NFCePreenchida PreencherNFCe(const platform::json::Object& venda, const ConfiguracaoNFCe& config);

// The sections particular to the NFC-e, each on the note being filled.
void PreencherIdentificacaoNFCe(platform::fiscal::Note& nota, const platform::json::Object& venda,
                                const std::string& fuso);
void PreencherDestinatarioNFCe(platform::fiscal::Note& nota, const platform::json::Object& venda);
void PreencherPagamentosNFCe(platform::fiscal::Note& nota, const platform::json::Object& venda);

// An ISO-8601 date-time of the document as the layout writes it with the company's offset; a text
// without an offset is read as the company's own clock.
std::string DataHoraNota(const std::string& iso, const std::string& fuso);

}  // namespace pdv::printing
