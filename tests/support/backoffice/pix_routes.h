// The back office's PIX charge routes (the payment frame's "Pix(Efi Bank)" page):
//
//   POST webhook/fintech/pix-generate2 {"valor", "expira", "conta_digital_id", "pdv_id", "origem",
//        "origem_id", "texto_pix"}           -> {"id": n}, with the status the state sets (200)
//   GET  webhook/fintech/pix-qrcode2/<id>   -> {"error": false, "code": null} for the first polls
//        the state sets, then {"error": false, "code": {"imagemQrcode": "data:image/png;base64,..."}}
//
// The picture is a real QR code (libqrencode) of the charge's PIX payload, as a PNG. Every route
// wants the bearer token of auth/token (401); a body it cannot read is 400 and an unknown charge
// 404, each with {"msg"}. The bodies received are kept in the state (pixCharges).
#pragma once

#include <httplib.h>

#include <string>

#include "support/backoffice/backoffice_state.h"

namespace pdv::test {

void addPixRoutes(httplib::Server& server, BackOfficeState& state);

// The PIX payload (the "copia e cola" text, with its CRC) of a charge of that id and value.
std::string pixPayload(int64_t charge, double valor);
// That text drawn as a QR code: a PNG, four pixels a module, four modules of margin.
std::string qrCodePng(const std::string& text);

}  // namespace pdv::test
