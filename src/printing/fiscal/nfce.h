// The NFC-e (model 65) of a sale: the note filled from the fiscal copy of the sale document, its
// XML, its QR code (infNFeSupl) and its signature.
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

// The set-up's values the NFC-e needs.
struct ConfiguracaoNFCe : ConfiguracaoNota {
    std::string idCSC;  // the CSC's id as registered
    std::string csc;    // the security code itself: only inside the QR code's hash
};

struct NFCePreenchida {
    platform::fiscal::Note nota;  // the model, with infNFeSupl
    std::string chave;            // the 44-digit access key
    std::string xml;              // the signed XML text, infNFeSupl included
};

// Fills, generates and signs the NFC-e of the sale document `venda`; its totals are checked by the
// layout's rules before it is signed and the signed note against the official schema beside the
// program (a note that fails either stops with the reasons, PararEmissaoFiscal). Once the note is
// made, what the filling wrote (GravarChavesDaNota: vprodutos, vdesconto, the items' taxable
// value, quantity and origin) is written into `venda`; a filling that stops leaves it as it was.
// Throws what the sections, the key, the QR code and the signature throw.
NFCePreenchida PreencherNFCe(platform::json::Object& venda, const ConfiguracaoNFCe& config);

// The sections particular to the NFC-e, each on the note being filled.
void PreencherIdentificacaoNFCe(platform::fiscal::Note& nota, const platform::json::Object& venda,
                                const std::string& fuso);
void PreencherDestinatarioNFCe(platform::fiscal::Note& nota, const platform::json::Object& venda);
void PreencherPagamentosNFCe(platform::fiscal::Note& nota, const platform::json::Object& venda);

// The payment lines shared by the NFC-e and the NF-e.
// A return, complement or adjustment pays nothing: `pag` gets its one line "90" and true comes
// back; otherwise `pag` is emptied and false comes back.
bool PagamentoSemValor(platform::fiscal::Pag& pag, const platform::json::Object& venda);
// One line for every payment record of a value (cash 01, cheque 02, credit 03, debit 04, credit
// voucher 05, gift voucher 12, PIX 17, cashback 99; any other type as cash); the change records
// ("troco") are left out and what the records pay beyond `total` is the change (vTroco). Returns
// what they leave unpaid of `total` (0 when they cover it).
platform::fiscal::Decimal LinhasPagamento(platform::fiscal::Pag& pag, const platform::json::Array& registros,
                                          const platform::fiscal::Decimal& total);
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
