// The electronic fiscal documents of a sale: the NF-e (model 55) or NFC-e (model 65) of a fiscal
// copy, filled, signed and sent to the fiscal authority, and the authority's answer recorded in
// the same sale document.
#pragma once

#include <cstdint>

#include "platform/json/json.h"

namespace pdv::printing {

// Fills, generates and signs the note of the sale document and stores chave_nfe, encondeXML and
// xml in it. Raises what the set-up or the filling raise.
void EmitirDocumentoFiscal(platform::json::Object& venda);

// Sends the note stored in xml to the fiscal authority and stores chave_nfe, xml, status and the
// sefaz record. Raises for the authority's stops (108, 109, 110) and for an NF-e that fails
// validation.
void GravarRetornoFiscal(platform::json::Object& venda, int64_t usuarioId);

}  // namespace pdv::printing
