// The PIX charge of the payment frame's "Pix(Efi Bank)" page: the back office creates an
// instant-payment charge for an amount and, a little later, gives its QR code as a Base64 picture.
//
// Both calls go to the main API host with the bearer token; only the statuses 200 and 201 count as
// success. A refused call shows an error box with its failure text
// (TRequisicao::failureText with "#002 Verifique sua conexão com internet: ").
#pragma once

#include <QImage>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/json/json.h"
#include "startup/backoffice/backoffice.h"

namespace pdv::sale {

// The charge request's body, members in this order: "valor", "expira" (300), "conta_digital_id"
// and "pdv_id" of the terminal, "origem", "origem_id", and "texto_pix" = the company's trade name
// + " " + origem + " : " + origemId. Reads the terminal's parameters (main thread).
platform::json::Object CorpoCobrancaPix(const std::string& origem, int64_t origemId, double valor);

// POST webhook/fintech/pix-generate2 with that body, run through waitFor (in place when empty).
// The reply parsed ("id" above 0 when the charge exists); empty after a refusal, whose box is
// shown on the calling thread. A 200 or 201 reply that is not JSON raises.
platform::json::Object GerarCobrancaPix(const std::string& origem, int64_t origemId, double valor,
                                        const startup::WaitFor& waitFor = {});

// What one call of the QR-code route brought, before anyone is told: taken on any thread.
struct RespostaQrCodePix {
    bool aceita = false;              // status 200 or 201
    platform::json::Object resposta;  // the reply parsed, when accepted
    std::string falha;                // the refusal's box text, when not
};
// GET webhook/fintech/pix-qrcode2/<id>, with no box: usable from a worker thread. An accepted
// reply that is not JSON raises.
RespostaQrCodePix RequisitarQrCodePix(int64_t id);
// The call's result as the page reads it: the reply, or after a refusal (whose box is shown here,
// on the calling thread) an object whose "error" is true.
platform::json::Object ResultadoQrCodePix(RespostaQrCodePix consulta);
// Both of the above, the request run through waitFor (in place when empty).
platform::json::Object ConsultarQrCodePix(int64_t id, const startup::WaitFor& waitFor = {});

// The picture of a Base64 text: everything up to and including the first "," is dropped, the rest
// is decoded as standard Base64 and read as a PNG or a JPEG, by its signature, with that format
// given to the reader. A text that is not Base64, a picture of any other format (an SVG, a GIF, ...)
// and bytes that do not read as their format raise std::runtime_error with the reason.
QImage CarregarImagemBase64(std::string_view texto);

}  // namespace pdv::sale
