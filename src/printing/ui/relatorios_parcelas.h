// The promissory notes and the instalment booklet of a credit sale shown in the report preview,
// from which the operator prints or saves them.
#pragma once

#include "platform/json/json.h"

namespace pdv::printing {

// Each Imprimir lays out the object's instalments from the first (sale::CarregarContextoVenda's
// object, or the back office's reply with the same keys) with the session's totals mask and the
// company logo (TSessao::LogoEmpresa, fetched behind the wait window; a missing file leaves the
// logo out), then shows the preview modally. A report that cannot be laid out raises
// platform::report::ReportError; a failed print or save in the preview is shown and logged.
class TfrmPromissoriaReport {
  public:
    static void Imprimir(platform::json::Object& contexto);
};

class TfrmCarneReport {
  public:
    static void Imprimir(platform::json::Object& contexto);
};

}  // namespace pdv::printing
