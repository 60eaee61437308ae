// The object model of an NF-e (model 55) or NFC-e (model 65) of layout 4.00.
//
// Plain structs whose members carry the layout's element names, so code that fills a note reads
// like the layout (`note.infNFe.ide.tpEmis`, `det.prod.vProd`). Texts are held as given and cleaned
// when written (see xml.h); an empty text is an absent optional element. Numbers are exact
// decimals (decimal.h) written with the layout's decimals; an optional number is absent when it
// holds no value. Codes are the layout's codes as text ("00", "102", "17"). Dates and times are the
// layout's texts: "AAAA-MM-DD" and "AAAA-MM-DDThh:mm:ss-03:00" (with the company's own offset).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/fiscal/decimal.h"

namespace pdv::platform::fiscal {

using OptDecimal = std::optional<Decimal>;

// --- ide ---------------------------------------------------------------------------------------

struct RefNF {  // NFref/refNF: a model 1/1A paper note
    int cUF = 0;
    std::string AAMM;
    std::string CNPJ;
    std::string mod = "01";
    int serie = 0;
    int nNF = 0;
};

struct RefNFP {  // NFref/refNFP: a rural producer's note
    int cUF = 0;
    std::string AAMM;
    std::string CNPJ;  // or CPF
    std::string CPF;
    std::string IE;
    std::string mod = "04";
    int serie = 0;
    int nNF = 0;
};

struct RefECF {       // NFref/refECF: a fiscal printer's coupon
    std::string mod;  // "2B", "2C", "2D"
    int nECF = 0;
    int nCOO = 0;
};

// One NFref: exactly one of its forms is filled (the first non-empty one in this order is written).
struct NoteReference {
    std::string refNFe;
    std::string refNFeSig;
    std::optional<RefNF> refNF;
    std::optional<RefNFP> refNFP;
    std::string refCTe;
    std::optional<RefECF> refECF;
};

struct Ide {
    int cUF = 0;
    int cNF = 0;  // 8 digits; drawn by drawCNF (key.h)
    std::string natOp;
    int mod = 65;
    int serie = 0;
    int nNF = 0;
    std::string dhEmi;
    std::string dhSaiEnt;
    int tpNF = 1;
    int idDest = 1;
    int cMunFG = 0;
    int tpImp = 4;
    int tpEmis = 1;
    int cDV = 0;  // set by fillKey (key.h)
    int tpAmb = 2;
    int finNFe = 1;
    int indFinal = 1;
    int indPres = 1;
    std::string indIntermed;  // "", "0" or "1"
    int procEmi = 0;
    std::string verProc;
    std::string dhCont;  // contingency: both dhCont and xJust
    std::string xJust;
    std::vector<NoteReference> NFref;
};

// --- emit, dest ---------------------------------------------------------------------------------

struct Endereco {  // enderEmit and enderDest
    std::string xLgr;
    std::string nro;
    std::string xCpl;
    std::string xBairro;
    int cMun = 0;
    std::string xMun;
    std::string UF;
    int CEP = 0;    // written with 8 digits; 0 leaves an optional CEP out
    int cPais = 0;  // 0 leaves it out
    std::string xPais;
    std::string fone;
};

struct Emit {
    std::string CNPJ;  // or CPF
    std::string CPF;
    std::string xNome;
    std::string xFant;
    Endereco enderEmit;
    std::string IE;
    std::string IEST;
    std::string IM;
    std::string CNAE;
    int CRT = 3;
};

struct Dest {
    std::string CNPJ;  // the first filled of CNPJ and CPF; with neither, idEstrangeiro (which the
    std::string CPF;   // layout lets a foreigner without a document leave empty)
    std::string idEstrangeiro;
    std::string xNome;
    std::optional<Endereco> enderDest;
    int indIEDest = 9;
    std::string IE;
    std::string ISUF;
    std::string IM;
    std::string email;
};

struct AutXML {
    std::string CNPJ;  // or CPF
    std::string CPF;
};

// --- det/prod -----------------------------------------------------------------------------------

struct Adi {
    std::string nAdicao;
    std::string nSeqAdic;
    std::string cFabricante;
    OptDecimal vDescDI;  // left out when 0
    std::string nDraw;
};

struct Import {
    std::string nDI;
    std::string dDI;
    std::string xLocDesemb;
    std::string UFDesemb;
    std::string dDesemb;
    int tpViaTransp = 1;
    OptDecimal vAFRMM;
    int tpIntermedio = 1;
    std::string CNPJ;  // acquirer, for tpIntermedio 2 and 3
    std::string CPF;
    std::string UFTerceiro;
    std::string cExportador;
    std::vector<Adi> adi;
};

struct ExportInd {
    std::string nRE;
    std::string chNFe;
    Decimal qExport;
};

struct DetExport {
    std::string nDraw;
    std::optional<ExportInd> exportInd;
};

struct Rastro {
    std::string nLote;
    Decimal qLote;
    std::string dFab;
    std::string dVal;
    std::string cAgreg;
};

struct Prod {
    std::string cProd;
    std::string cEAN = "SEM GTIN";
    std::string cBarra;
    std::string xProd;
    std::string NCM;
    std::string CEST;  // written only when filled
    std::string indEscala;
    std::string CNPJFab;
    std::string cBenef;
    std::string EXTIPI;
    std::string CFOP;
    std::string uCom;
    Decimal qCom;
    Decimal vUnCom;
    Decimal vProd;
    std::string cEANTrib = "SEM GTIN";
    std::string cBarraTrib;
    std::string uTrib;
    Decimal qTrib;
    Decimal vUnTrib;
    OptDecimal vFrete;  // the four are left out when absent or 0
    OptDecimal vSeg;
    OptDecimal vDesc;
    OptDecimal vOutro;
    int indTot = 1;
    std::vector<Import> DI;
    std::vector<DetExport> detExport;
    std::string xPed;
    std::string nItemPed;
    std::string nFCI;
    std::vector<Rastro> rastro;
};

// --- det/imposto --------------------------------------------------------------------------------

// The ICMS of one item. Set CST (normal regime) or CSOSN (Simples Nacional); the writer writes the
// one group that code calls for (ICMS00 ... ICMS90, ICMSSN101 ... ICMSSN900) with only that group's
// elements, in its order. Required elements without a value are written as 0; optional ones are
// written only when they hold a value; an optional block of the layout (FCP, FCP-ST, relief,
// retained ST, effective values, credit) is written when its first element holds a value.
struct Icms {
    std::string orig = "0";
    std::string CST;
    std::string CSOSN;
    std::string modBC = "3";
    OptDecimal pRedBC;
    OptDecimal vBC;
    OptDecimal pICMS;
    OptDecimal vICMS;
    OptDecimal vBCFCP;
    OptDecimal pFCP;
    OptDecimal vFCP;
    std::string modBCST = "4";
    OptDecimal pMVAST;
    OptDecimal pRedBCST;
    OptDecimal vBCST;
    OptDecimal pICMSST;
    OptDecimal vICMSST;
    OptDecimal vBCFCPST;
    OptDecimal pFCPST;
    OptDecimal vFCPST;
    OptDecimal vICMSDeson;  // with motDesICMS
    std::string motDesICMS;
    std::string indDeduzDeson;
    OptDecimal vICMSSTDeson;  // with motDesICMSST
    std::string motDesICMSST;
    OptDecimal vICMSOp;  // 51: deferral
    OptDecimal pDif;
    OptDecimal vICMSDif;
    OptDecimal vBCSTRet;  // 60, 500: ST retained earlier
    OptDecimal pST;
    OptDecimal vICMSSubstituto;
    OptDecimal vICMSSTRet;
    OptDecimal vBCFCPSTRet;
    OptDecimal pFCPSTRet;
    OptDecimal vFCPSTRet;
    OptDecimal pRedBCEfet;
    OptDecimal vBCEfet;
    OptDecimal pICMSEfet;
    OptDecimal vICMSEfet;
    OptDecimal pCredSN;  // 101, 201, 900
    OptDecimal vCredICMSSN;
};

struct IcmsUfDest {
    Decimal vBCUFDest;
    OptDecimal vBCFCPUFDest;
    OptDecimal pFCPUFDest;
    Decimal pICMSUFDest;
    Decimal pICMSInter;
    Decimal pICMSInterPart;
    OptDecimal vFCPUFDest;
    Decimal vICMSUFDest;
    Decimal vICMSUFRemet;
};

// IPI: CST 00, 49, 50, 99 write IPITrib (by rate when qUnid is absent or 0, else by unit);
// 01–05 and 51–55 write IPINT. An empty CST leaves the whole group out.
struct Ipi {
    std::string CNPJProd;
    std::string cSelo;
    OptDecimal qSelo;  // a whole number; left out when absent or 0
    std::string cEnq = "999";
    std::string clEnq;  // the older layouts' class of framing: kept for the filling, not written in 4.00
    std::string CST;
    Decimal vBC;
    Decimal pIPI;
    OptDecimal qUnid;
    OptDecimal vUnid;
    Decimal vIPI;
};

struct Ii {
    Decimal vBC;
    Decimal vDespAdu;
    Decimal vII;
    Decimal vIOF;
};

// PIS and COFINS: CST 01, 02 write ...Aliq; 03 ...Qtde; 04–09 ...NT; any other ...Outr (by rate
// when qBCProd is absent or 0, else by quantity). An empty CST leaves the group out.
struct Pis {
    std::string CST;
    Decimal vBC;
    Decimal pPIS;
    OptDecimal qBCProd;
    OptDecimal vAliqProd;
    Decimal vPIS;
};

struct Cofins {
    std::string CST;
    Decimal vBC;
    Decimal pCOFINS;
    OptDecimal qBCProd;
    OptDecimal vAliqProd;
    Decimal vCOFINS;
};

// PISST and COFINSST are written only when their value is above 0.
struct PisSt {
    Decimal vBC;
    Decimal pPIS;
    OptDecimal qBCProd;
    OptDecimal vAliqProd;
    Decimal vPIS;
    std::string indSomaPISST;
};

struct CofinsSt {
    Decimal vBC;
    Decimal pCOFINS;
    OptDecimal qBCProd;
    OptDecimal vAliqProd;
    Decimal vCOFINS;
    std::string indSomaCOFINSST;
};

struct Imposto {
    OptDecimal vTotTrib;
    Icms ICMS;
    Ipi IPI;
    std::optional<Ii> II;
    Pis PIS;
    PisSt PISST;
    Cofins COFINS;
    CofinsSt COFINSST;
    std::optional<IcmsUfDest> ICMSUFDest;
};

struct ImpostoDevol {
    Decimal pDevol;
    Decimal vIPIDevol;  // IPI/vIPIDevol
};

struct Det {
    int nItem = 0;  // 0: the writer numbers the items 1, 2, ...
    Prod prod;
    Imposto imposto;
    std::optional<ImpostoDevol> impostoDevol;
    std::string infAdProd;
};

// --- total --------------------------------------------------------------------------------------

struct IcmsTot {
    Decimal vBC;
    Decimal vICMS;
    Decimal vICMSDeson;
    OptDecimal vFCPUFDest;  // the three are left out when absent
    OptDecimal vICMSUFDest;
    OptDecimal vICMSUFRemet;
    Decimal vFCP;
    Decimal vBCST;
    Decimal vST;
    Decimal vFCPST;
    Decimal vFCPSTRet;
    Decimal vProd;
    Decimal vFrete;
    Decimal vSeg;
    Decimal vDesc;
    Decimal vII;
    Decimal vIPI;
    Decimal vIPIDevol;
    Decimal vPIS;
    Decimal vCOFINS;
    Decimal vOutro;
    Decimal vNF;
    OptDecimal vTotTrib;
};

// Written only when a value is above 0 (and dCompet is filled).
struct IssqnTot {
    Decimal vServ;
    Decimal vBC;
    Decimal vISS;
    Decimal vPIS;
    Decimal vCOFINS;
    std::string dCompet;
};

// Each element is written only when above 0; the group only when one is.
struct RetTrib {
    Decimal vRetPIS;
    Decimal vRetCOFINS;
    Decimal vRetCSLL;
    Decimal vBCIRRF;
    Decimal vIRRF;
    Decimal vBCRetPrev;
    Decimal vRetPrev;
};

struct Total {
    IcmsTot ICMSTot;
    IssqnTot ISSQNtot;
    RetTrib retTrib;
};

// --- transp -------------------------------------------------------------------------------------

struct Transporta {
    std::string CNPJ;  // or CPF
    std::string CPF;
    std::string xNome;
    std::string IE;
    std::string xEnder;
    std::string xMun;
    std::string UF;
};

// Written only when its CFOP is filled.
struct RetTransp {
    Decimal vServ;
    Decimal vBCRet;
    Decimal pICMSRet;
    Decimal vICMSRet;
    std::string CFOP;
    int cMunFG = 0;
};

struct VeicTransp {
    std::string placa;
    std::string UF;
    std::string RNTC;
};

struct Vol {
    std::string qVol;
    std::string esp;
    std::string marca;
    std::string nVol;
    OptDecimal pesoL;
    OptDecimal pesoB;
};

struct Transp {
    int modFrete = 9;
    std::optional<Transporta> transporta;
    std::optional<RetTransp> retTransp;
    std::optional<VeicTransp> veicTransp;
    std::vector<Vol> vol;  // a volume with nothing filled is left out
};

// --- cobr, pag ----------------------------------------------------------------------------------

struct Fat {
    std::string nFat;
    OptDecimal vOrig;
    OptDecimal vDesc;
    OptDecimal vLiq;
};

struct Dup {
    std::string nDup;
    std::string dVenc;
    Decimal vDup;
};

struct Cobr {
    std::optional<Fat> fat;
    std::vector<Dup> dup;
};

struct Card {
    int tpIntegra = 2;
    std::string CNPJ;
    std::string tBand;
    std::string cAut;
};

struct DetPag {
    std::string indPag;
    std::string tPag;
    std::string xPag;
    Decimal vPag;
    std::optional<Card> card;
};

struct Pag {
    std::vector<DetPag> detPag;
    OptDecimal vTroco;  // left out when absent or 0
};

// --- infAdic, exporta, infRespTec -----------------------------------------------------------------

struct ObsCont {
    std::string xCampo;
    std::string xTexto;
};

struct InfAdic {
    std::string infAdFisco;
    std::string infCpl;
    std::vector<ObsCont> obsCont;
    std::vector<ObsCont> obsFisco;
};

struct Exporta {
    std::string UFSaidaPais;
    std::string xLocExporta;
    std::string xLocDespacho;
    // Embarkation state and place of the older layouts: kept for the filling, not written in 4.00.
    std::string UFEmbarq;
    std::string xLocEmbarq;
};

struct InfRespTec {
    std::string CNPJ;
    std::string xContato;
    std::string email;
    std::string fone;
    std::string idCSRT;  // both or neither
    std::string hashCSRT;
};

struct InfNFe {
    // The identifier "NFe" + access key; set by fillKey (key.h).
    std::string Id;
    Ide ide;
    Emit emit;
    std::optional<Dest> dest;
    std::vector<AutXML> autXML;
    std::vector<Det> det;
    Total total;
    Transp transp;
    std::optional<Cobr> cobr;
    Pag pag;
    std::optional<InfAdic> infAdic;
    std::optional<Exporta> exporta;
    std::optional<InfRespTec> infRespTec;
};

struct InfNFeSupl {
    std::string qrCode;
    std::string urlChave;
};

struct Note {
    InfNFe infNFe;
    std::optional<InfNFeSupl> infNFeSupl;  // NFC-e only
    // The enveloped signature (a complete ds:Signature element) when the note has been signed;
    // written as given, after infNFeSupl.
    std::string signatureXml;
};

}  // namespace pdv::platform::fiscal
