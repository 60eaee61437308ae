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
    int tpAmb = 0;
    std::string chNFe;
    std::string nProt;
    std::string digVal;
    std::string dhRecbto;
    std::string xMsg;
};

struct ReadNote {
    // The groups a printed note shows: ide, emit, dest, det (prod, infAdProd, imposto/vTotTrib),
    // total (ICMSTot, ISSQNtot/vServ), pag, infAdic and infNFeSupl. Other groups stay empty.
    Note note;
    std::string chave;        // the 44 digits of infNFe/@Id
    std::string digestValue;  // the signature's DigestValue, "" when unsigned
    // The protocol of the protNFe of the NF-e namespace right after the note in nfeProc; none for
    // a bare NFe, and none when the only protNFe is of another namespace or elsewhere.
    std::optional<InfProt> protocolo;

    // Authorised only by a protocol of this note: its code handled as 100 (100 or 150, decision
    // 27), its key the note's, a protocol number of 15 digits, the note's environment and the
    // note's digest.
    bool authorised() const;
};

// The note of a text whose root is NFe, or nfeProc holding one NFe and its protNFe; the protocol's
// fields are read strictly (each once, text only). Throws std::runtime_error (Portuguese message)
// when the text is not well-formed XML, has another root, holds no infNFe with an identifier
// "NFe" + 44 digits, or its protocol does not read. A number of the note that does not read is 0.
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
// digits, and in its one ide the digits of nCFe (1 to 6), mod (59), nserieSAT (1 to 9), cUF (2)
// and dEmi (8, AAAAMMDD), and in its one emit the CNPJ (14 digits), each present once and holding
// only text. The key must hold: its check digit (modulo 11, as the NF-e's), and the state, the
// emission's year and month, CNPJ, model, SAT series and number in it equal to those of the XML. Anything
// else throws std::runtime_error saying why (in Portuguese).
ReadCfe readCfe(const std::string& xmlText);

}  // namespace pdv::platform::fiscal
