// What the NFC-e and the NF-e fillings share before their sections: the set-up's values, the
// start of a note (its model, environment and how it leaves) and the note's date-times at the
// company's offset.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "platform/fiscal/certificate.h"
#include "platform/fiscal/nota.h"
#include "platform/format/shop_clock.h"
#include "platform/json/json.h"
#include "printing/fiscal/nfe_secoes.h"

namespace pdv::printing {

// The set-up's values both notes need.
struct ConfiguracaoNota {
    int tpAmb = 2;                                           // 1 production, 2 homologation
    std::string fuso{platform::format::kDefaultShopOffset};  // the company's UTC offset
    const platform::fiscal::Certificate* certificado = nullptr;
    // The technical responsible; empty: read from conf.ini (LerResponsavelTecnico).
    std::optional<ResponsavelTecnico> responsavelTecnico;
    // The moment contingency began when the document does not say it (its key
    // inicio_contingencia); empty: now.
    std::optional<std::chrono::sys_seconds> inicioContingencia;
};

// How a note leaves when it is not sent the normal way: its tpEmis and the justification.
struct Contingencia {
    int tpEmis = 0;
    std::string xJust;
};

// The start both fillings share. A note needs the certificate (else SignatureError "Certificado
// digital não configurado"). ide/mod is the model's (65, 55), tpAmb the set-up's, verProc
// "1.0.0.0"; tpEmis is 1 for a document whose tipo_emissao is "normal" (any case, blanks around),
// else what `contingencia` gives for that text (lower case), with dhCont from
// DataHoraContingencia. Returns the copy of the document the filling works on, its working keys
// vprodutos and vdesconto at 0: the document itself gets what the filling wrote once the note is
// made (GravarChavesDaNota).
platform::json::Object IniciarNota(platform::fiscal::Note& nota, const platform::json::Object& documento,
                                   ModeloNota modelo, const ConfiguracaoNota& config,
                                   const std::function<Contingencia(const std::string& tipo)>& contingencia);

// The contingency's start as the layout writes it: the document's inicio_contingencia, else
// `inicio`, else now; never later than the emission.
std::string DataHoraContingencia(const platform::json::Object& venda,
                                 const std::optional<std::chrono::sys_seconds>& inicio,
                                 const std::string& fuso);

// An ISO-8601 date-time of the document as the layout writes it with the company's offset; a text
// without an offset is read as the company's own clock.
std::string DataHoraNota(const std::string& iso, const std::string& fuso);

}  // namespace pdv::printing
