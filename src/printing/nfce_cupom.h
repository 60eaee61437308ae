// The NFC-e receipt (DANFE NFC-e) and the SAT CF-e extract on the receipt printer, drawn from the
// document's XML as tagged receipt text, and the session's printing of both.
//
// Every text taken from the note is escaped (EscaparTexto) before it is laid out. Only a note the
// authority authorised (ReadNote::authorised) is printed with its protocol: any other note prints
// without protocol lines and with the notice of what it is (contingency pending authorisation, or
// not authorised and without fiscal value).
#pragma once

#include <string>

#include "platform/escpos/escpos.h"
#include "platform/json/json.h"

// The read documents (platform/fiscal/leitura.h), declared here so that this header does not bring
// the note's model, whose issuer group "emit" Qt's keyword would hide, to every includer.
namespace pdv::platform::fiscal {
struct ReadNote;
struct ReadCfe;
}  // namespace pdv::platform::fiscal

namespace pdv::printing {

// What the receipt reads besides the note: the printer's settings (columns, model, QR module
// width, line spacing) and the layout options, with the defaults the program prints with unless
// said otherwise.
struct OpcoesDanfeNfce {
    platform::escpos::Settings impressora;
    bool suportaCondensado = true;  // every line condensed, W the condensed columns
    bool imprimeNomeFantasia = false;
    bool imprimeLogoLateral = false;    // logo beside the issuer (page mode)
    bool imprimeQRCodeLateral = false;  // QR code beside the consumer and protocol (page mode)
    bool imprimeItens = true;
    bool imprimeDescAcrescItem = true;
    bool imprimeEmUmaLinha = false;
    bool imprimeCodigoEan = false;
    bool infAdProdSeparadamente = false;  // infAdProd on its own line instead of in the description
    bool imprimeXPedNItemPed = false;
    bool imprimeInfContr = true;
    enum class Tributos { Normal, Separadamente, Nenhum } tributos = Tributos::Normal;
    std::string sistema;
    std::string site;
    bool viaConsumidor = false;  // "Via Consumidor" instead of "Via Empresa" on a note without protocol
    double troco = 0;            // printed when the note itself carries no change
    double tributosFederais = 0, tributosEstaduais = 0, tributosMunicipais = 0;
};

// The whole receipt as tagged text; complemento (the system's own block, MontarComplementoNfce)
// is appended before the final feed when not empty. Throws std::runtime_error when the note has
// no QR code and none can be made (it carries no infNFeSupl).
std::string MontarDanfeNfce(const platform::fiscal::ReadNote& nota, const OpcoesDanfeNfce& opcoes,
                            const std::string& complemento = {});

// The cancellation (or other event) receipt of a note: the header, the note's identification, the
// event's data, the consumer, the justification or correction, the QR code with its captions.
struct EventoNfce {
    std::string tpEvento;   // "110111"
    std::string descricao;  // "Cancelamento", "Carta de Correcao"
    int cOrgao = 0;         // 0: the key's state
    int tpAmbRetorno = 2;   // the reply's environment
    std::string dhEvento;
    int nSeqEvento = 1;
    std::string versao = "1.00";
    std::string xMotivo;  // the reply's status text
    std::string nProt;
    std::string dhRegEvento;
    std::string xJust;
    std::string xCorrecao;
};
std::string MontarEventoNfce(const platform::fiscal::ReadNote& nota, const EventoNfce& evento,
                             const OpcoesDanfeNfce& opcoes);

// The voiding of a range of numbers, as the authority answered it, with the header of a note of
// the issuer when one is given (nota may be null).
struct InutilizacaoNfe {
    int cUF = 0;
    int tpAmb = 2;
    int ano = 0;
    int modelo = 65;
    int serie = 0;
    int nNFIni = 0;
    int nNFFin = 0;
    int cStat = 0;
    std::string xMotivo;
    std::string nProt;
    std::string dhRecbto;
    std::string xJust;
};
std::string MontarInutilizacaoNfe(const platform::fiscal::ReadNote* nota, const InutilizacaoNfe& inutilizacao,
                                  const OpcoesDanfeNfce& opcoes);

// The SAT CF-e extract: issuer, the extract's number, items, totals, payments, the consumer, the
// SAT's number and the time, the key and the QR code (the SAT's own QR data).
std::string MontarExtratoSat(const platform::fiscal::ReadCfe& cfe, const OpcoesDanfeNfce& opcoes);

// The session's routines behind seams::nfceReceipt and seams::satReceipt: the XML of the sale
// document ("xml", Base64 when "encondeXML" is true) drawn and printed on the printer of the
// session's configuration, with the auxiliary document's block at the end of the NFC-e. Every
// failure (no port, a note that does not read, a failing printer) is raised for the session to
// show and log.
void ImprimirNfceSessao(platform::json::Object& documento, const platform::json::Object& auxiliar);
void ImprimirSatSessao(platform::json::Object& documento, const platform::json::Object& auxiliar);

}  // namespace pdv::printing
