// The typed-entry routines that read the session's sale parameters: a quantity typed before the
// code and the scale labels laid out by the sale parameters' codigo_balanca.
#pragma once

#include <string>

namespace pdv::startup {

// Splits a typed "quantity * code" (or "quantity X code") entry and decodes scale labels with the
// layout of the sale parameters (none without a session). See splitQuantityAndCode.
void LerQuantidadeCodigo(std::string& texto, double& quantidade, bool& porValor);
// Decodes a scale label with the layout of the sale parameters. See decodeScaleLabel.
void LerEtiquetaBalanca(const std::string& codigo, std::string& texto, double& valor, bool& porValor);

}  // namespace pdv::startup
