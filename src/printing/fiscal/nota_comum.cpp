// The note's issuer group is named emit, as the layout names it: Qt's keyword must not hide it.
#define QT_NO_EMIT

#include "printing/fiscal/nota_comum.h"

#include <QDateTime>
#include <algorithm>

#include "platform/fiscal/datetime.h"
#include "platform/fiscal/xml_signature.h"
#include "platform/format/shop_clock.h"
#include "platform/text/ascii.h"
#include "startup/base/rotinas.h"

namespace pdv::printing {

namespace f = platform::fiscal;
namespace json = platform::json;
using startup::Aparar;

namespace {

// The moment of an ISO-8601 text of the document. A text without an offset is the company's
// wall clock (a local draft keeps "yyyy-mm-dd hh:nn:ss"), not UTC.
std::chrono::sys_seconds momento(const std::string& iso, const std::string& fuso) {
    std::string t = Aparar(iso);
    if (t.size() > 10 && t[10] == ' ') t[10] = 'T';
    const bool comFuso = t.size() > 10 && t.find_first_of("Z+-", 10) != std::string::npos;
    const std::chrono::sys_seconds lido(std::chrono::seconds(startup::IsoParaDataHora(t).toSecsSinceEpoch()));
    return comFuso ? lido : lido - std::chrono::minutes(f::offsetMinutes(Aparar(fuso)));
}

}  // namespace

std::string DataHoraNota(const std::string& iso, const std::string& fuso) {
    return f::layoutDateTime(momento(iso, fuso), fuso);
}

std::string DataHoraContingencia(const json::Object& venda,
                                 const std::optional<std::chrono::sys_seconds>& inicio,
                                 const std::string& fuso) {
    // Contingency since the moment it began, never after the sale itself.
    const std::string doDocumento = Aparar(venda["inicio_contingencia"].asString());
    std::chrono::sys_seconds quando =
        !doDocumento.empty() ? momento(doDocumento, fuso)
        : inicio
            ? *inicio
            : std::chrono::sys_seconds(std::chrono::seconds(platform::format::instant().toSecsSinceEpoch()));
    quando = std::min(quando, momento(venda["data_emissao"].asString(), fuso));
    return f::layoutDateTime(quando, fuso);
}

json::Object IniciarNota(f::Note& nota, const json::Object& documento, ModeloNota modelo,
                         const ConfiguracaoNota& config,
                         const std::function<Contingencia(const std::string& tipo)>& contingencia) {
    if (!config.certificado) throw f::SignatureError("Certificado digital não configurado");
    json::Object venda = documento;
    f::Ide& ide = nota.infNFe.ide;
    ide.mod = modelo == ModeloNota::NFCe ? 65 : 55;
    ide.tpAmb = config.tpAmb;
    ide.verProc = "1.0.0.0";
    const std::string tipo = platform::text::toLowerAscii(Aparar(venda["tipo_emissao"].asString()));
    if (tipo == "normal") {
        ide.tpEmis = 1;
    } else {
        const Contingencia c = contingencia(tipo);
        ide.tpEmis = c.tpEmis;
        ide.dhCont = DataHoraContingencia(venda, config.inicioContingencia, config.fuso);
        ide.xJust = c.xJust;
    }
    venda.set("vprodutos", 0);
    venda.set("vdesconto", 0);
    return venda;
}

}  // namespace pdv::printing
