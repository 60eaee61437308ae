// The receipt printer as the session's configuration sets it up, for the session's printing
// routines (TSessao::Imprimir and the others in tobrik_pdv_sessao.h), the fiscal receipts and the
// printer-options window.
#pragma once

#include <string>

#include "platform/escpos/printer.h"
#include "platform/json/json.h"

namespace pdv::startup {

// The printer set up from a configuration object (members of configuracao.h):
//   modelo -> model, porta -> port, colunas -> columns, espacoentrelinhas -> line spacing,
//   linhaspular -> lines fed by </pular_linhas>, cortarpapel -> paper cut, ignorartags -> tags
//   dropped, paginadecodigo -> code page, largura/altura/hri -> bar codes, tipo/larguramodulo/
//   errorlevel -> QR codes, kc1/kc2/fatorx/fatory -> the stored logo, arqlog -> the log of sent
//   bytes (a name without "/" lies in the application folder), deviceparams -> the serial
//   settings of a serial port.
// Tag translation is always on (traduzirtags is not consulted); linhasbuffer and controleporta are
// kept but have nothing to govern (every print is sent whole and the port is opened per print);
// the drawer settings are not applied (the drawer tag pulses drawer 1 with the printer's
// defaults).
platform::escpos::PrinterConfig printerConfigFrom(const platform::json::Object& config);

// A test receipt for the printer of this configuration: every kind of tag, accents, the model,
// port, columns and code page.
std::string testReceiptText(const platform::json::Object& config);

// Prints the test receipt on the printer of this configuration (which need not be saved yet).
// False, printing nothing, when no port is set; a failing printer is logged and shows
// "Erro Porta Impressora" with the reason (true is still returned: the port was tried).
bool printTestReceipt(const platform::json::Object& config);

}  // namespace pdv::startup
