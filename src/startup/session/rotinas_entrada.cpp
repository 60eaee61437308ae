/*
 * Binds the typed-entry parsers to the session. Each call passes the scale-label layout from
 * CodigoBalanca, or empty text when no session exists, and leaves all parsing to the shared
 * routines.
 */
#include "startup/session/rotinas_entrada.h"

#include "startup/base/rotinas.h"
#include "startup/session/tobrik_pdv_sessao.h"

namespace pdv::startup {

namespace {

std::string layoutBalanca() {
    return sessionExists() ? Sessao().CodigoBalanca() : std::string();
}

}  // namespace

void LerQuantidadeCodigo(std::string& texto, double& quantidade, bool& porValor) {
    splitQuantityAndCode(texto, quantidade, porValor, layoutBalanca());
}

void LerEtiquetaBalanca(const std::string& codigo, std::string& texto, double& valor, bool& porValor) {
    decodeScaleLabel(layoutBalanca(), codigo, texto, valor, porValor);
}

}  // namespace pdv::startup
