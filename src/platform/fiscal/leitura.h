// Reading a stored fiscal document back for its printed form: an NF-e/NFC-e (alone or inside
// nfeProc, with the authority's protocol when it came) into the note's model, and a SAT CF-e into
// the fields its extract prints.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/fiscal/nota.h"

namespace pdv::platform::fiscal {

// protNFe/infProt as the authority wrote it.
struct InfProt {
    int cStat = 0;
    std::string xMotivo;
    std::string nProt;
    std::string dhRecbto;
    std::string xMsg;
};

struct ReadNote {
    // The groups a printed note shows: ide, emit, dest, det (prod, infAdProd, imposto/vTotTrib),
    // total (ICMSTot, ISSQNtot/vServ), pag, infAdic and infNFeSupl. Other groups stay empty.
    Note note;
    std::string chave;        // the 44 digits of infNFe/@Id
    std::string digestValue;  // the signature's DigestValue, "" when unsigned
    std::optional<InfProt> protocolo;

    // Decision 27: authorised only with a protocol whose code is handled as 100 (100 or 150) and
    // that carries its number.
    bool authorised() const;
};

// Throws std::runtime_error (Portuguese message) when the text is not well-formed XML or holds no
// infNFe with an identifier "NFe" + 44 digits. A number that does not read is 0.
ReadNote readNote(const std::string& xmlText);

// A SAT CF-e, as its extract prints it.
struct CfeItem {
    int nItem = 0;
    std::string cProd;
    std::string xProd;
    std::string uCom;
    Decimal qCom;
    Decimal vUnCom;
    Decimal vProd;
    Decimal vDesc;
    Decimal vOutro;
    Decimal vItem;
    Decimal vItem12741;
};

struct CfePayment {
    std::string cMP;
    Decimal vMP;
};

struct ReadCfe {
    std::string chave;  // the 44 digits of infCFe/@Id
    int tpAmb = 0;
    int nCFe = 0;
    int mod = 59;
    std::string nserieSAT;
    std::string dEmi;  // AAAAMMDD
    std::string hEmi;  // hhmmss
    std::string numeroCaixa;
    std::string assinaturaQRCODE;
    std::string emitCNPJ;
    std::string emitXNome;
    std::string emitXFant;
    std::string emitIE;
    std::string emitIM;
    std::string emitXLgr;
    std::string emitNro;
    std::string emitXBairro;
    std::string emitXMun;
    std::string emitCEP;
    std::string destCNPJ;  // or CPF
    std::string destCPF;
    std::string destXNome;
    std::vector<CfeItem> det;
    Decimal vProd;
    Decimal vDesc;  // DescAcrEntr/vDescSubtot
    Decimal vAcresSubtot;
    Decimal vCFe;
    Decimal vCFeLei12741;
    std::vector<CfePayment> pgto;
    Decimal vTroco;
    std::string infCpl;
    std::vector<ObsCont> obsFisco;
};

// Reads a CF-e strictly, as only what a SAT device gives counts as one: a well-formed XML document
// without a DTD whose root is CFe (no namespace), holding one infCFe with an Id of "CFe" and 44
// digits, and in its one ide the digits of nCFe (1 to 6), mod (59) and nserieSAT (1 to 9), each
// present once and holding only text. Anything else throws std::runtime_error saying why (in
// Portuguese).
ReadCfe readCfe(const std::string& xmlText);

}  // namespace pdv::platform::fiscal
