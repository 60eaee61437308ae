// The NFC-e QR code, version 2 (the layout's DANFE NFC-e and QR Code manual), and the
// consultation addresses of each state that fill infNFeSupl.
#pragma once

#include <stdexcept>
#include <string>

#include "platform/fiscal/nota.h"
#include "platform/fiscal/uf.h"

namespace pdv::platform::fiscal {

class QrCodeError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct QrCodeData {
    std::string chave;        // the 44-digit access key
    int tpAmb = 2;            // 1 production, 2 homologation
    int tpEmis = 1;           // 9 (offline contingency) takes the longer form below
    std::string idCSC;        // the CSC's id as registered ("000001"): written without leading zeros
    std::string csc;          // the contributor's security code: only inside the hash
    std::string dhEmi;        // offline: ide/dhEmi ("2026-12-14T10:00:00-03:00")
    std::string vNF;          // offline: total/ICMSTot/vNF as the note writes it ("10.00")
    std::string digestValue;  // offline: the signature's DigestValue (Base64) of the same note
};

// The "p" parameter.
//   online:  chave|2|tpAmb|idCSC|hash,  hash = SHA-1 of "chave|2|tpAmb|idCSC" + CSC
//   offline: chave|2|tpAmb|day|vNF|digVal|idCSC|hash, digVal = the DigestValue's characters in
//            hexadecimal, day = dhEmi's day (2 digits), hash = SHA-1 of everything before it + CSC
// The hash is written in upper-case hexadecimal. Throws QrCodeError on a field the manual forbids.
std::string nfceQrCodeParameter(const QrCodeData& data);
// url + "?p=" + the parameter.
std::string nfceQrCode(const std::string& url, const QrCodeData& data);

// One state's addresses for one environment.
struct NfceAddresses {
    std::string qrCode;    // before "?p="
    std::string urlChave;  // the consultation by access key
};
// By state (UF, e.g. "SP") and environment (1 or 2); throws QrCodeError for an unknown state.
NfceAddresses nfceAddresses(const std::string& uf, int tpAmb);

// infNFeSupl of an NFC-e: the group of the note's model (nota.h).
// The group for a note of state uf: the QR code on that state's address and its urlChave.
InfNFeSupl nfceSupplement(const std::string& uf, const QrCodeData& data);
// Puts infNFeSupl into a note's XML text right after infNFe (replacing one already there). The
// group lies outside the signed infNFe, so a signature already made stays valid.
std::string withNfceSupplement(const std::string& xmlText, const InfNFeSupl& supl);

}  // namespace pdv::platform::fiscal
