#include "printing/emissao_fiscal.h"

#include <stdexcept>

namespace pdv::printing {

// Until the fiscal layer is in place, both operations refuse; the fiscal copy logs the refusal
// and is queued all the same.

void EmitirDocumentoFiscal(platform::json::Object&) {
    throw std::runtime_error("Emissão fiscal não disponível nesta versão");
}

void GravarRetornoFiscal(platform::json::Object&, int64_t) {
    throw std::runtime_error("Emissão fiscal não disponível nesta versão");
}

}  // namespace pdv::printing
