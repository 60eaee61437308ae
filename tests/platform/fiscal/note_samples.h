// Filled notes for the fiscal tests: an NFC-e and an NF-e as the filling would leave them, a
// signature block the schema accepts (the real signature is checked where it is made), and the
// schemas of the repository.
#pragma once

#include <filesystem>
#include <string>

#include "platform/fiscal/key.h"
#include "platform/fiscal/nota.h"
#include "support/caminhos.h"

namespace pdv::test::fiscal {

namespace f = pdv::platform::fiscal;

// Joins the repository's schema folder with the given file name; nothing here checks that the file
// exists.
inline std::filesystem::path schemaFile(const std::string& name) {
    return std::filesystem::path(::pdv::test::caminho::schemas) / name;
}

// A ds:Signature of the shape the layout's schema accepts; it signs nothing.
inline std::string dummySignature(const std::string& id) {
    // Only the Reference URI depends on id, written as "#" followed by id, so it points at the
    // element whose Id is that text; every other part, digest and signature value included, is the
    // same fixed text on each call.
    return "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo>"
           "<CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>"
           "<SignatureMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#rsa-sha1\"/>"
           "<Reference URI=\"#" +
           id +
           "\"><Transforms>"
           "<Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\"/>"
           "<Transform Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/></Transforms>"
           "<DigestMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\"/>"
           "<DigestValue>AAAAAAAAAAAAAAAAAAAAAAAAAAA=</DigestValue></Reference></SignedInfo>"
           "<SignatureValue>AAAA</SignatureValue><KeyInfo><X509Data><X509Certificate>AAAA</X509Certificate>"
           "</X509Data></KeyInfo></Signature>";
}

// Used for quantities, unit values and rates as well as amounts, so the text keeps whatever
// decimals the caller gives, such as "1.250" or "4.3333333333".
inline f::Decimal money(const char* text) {
    return f::Decimal::parse(text);
}

// The two sample notes differ here only in crt: sampleNfce passes 1 and sampleNfe passes 3. Every
// other emitter field, the address included, is shared, and sampleNfe copies that address into
// dest.
inline f::Emit sampleEmit(int crt) {
    f::Emit emit;
    emit.CNPJ = "11222333000181";
    emit.xNome = "LOJA EXEMPLO LTDA";
    emit.xFant = "Loja Exemplo";
    emit.enderEmit.xLgr = "Rua das Flores";
    emit.enderEmit.nro = "100";
    emit.enderEmit.xBairro = "Centro";
    emit.enderEmit.cMun = 3550308;
    emit.enderEmit.xMun = "Sao Paulo";
    emit.enderEmit.UF = "SP";
    emit.enderEmit.CEP = 1310100;  // written 01310100
    emit.enderEmit.cPais = 1058;
    emit.enderEmit.xPais = "BRASIL";
    emit.enderEmit.fone = "1133334444";
    emit.IE = "111222333444";
    emit.CRT = crt;
    return emit;
}

// Quantity and unit value fill both the commercial and the taxable pair, while total goes only to
// vProd and is never computed from them: "1.250" times "4.3333333333" is 5.41666…, which the
// caller gives as "5.42". The ICMS origin and the PIS and COFINS CST set here are defaults that
// callers overwrite or complete.
inline f::Det sampleItem(const char* code, const char* description, const char* quantity,
                         const char* unitValue, const char* total) {
    f::Det det;
    det.prod.cProd = code;
    det.prod.xProd = description;
    det.prod.NCM = "61091000";
    det.prod.CFOP = "5102";
    det.prod.uCom = "UN";
    det.prod.qCom = money(quantity);
    det.prod.vUnCom = money(unitValue);
    det.prod.vProd = money(total);
    det.prod.uTrib = "UN";
    det.prod.qTrib = money(quantity);
    det.prod.vUnTrib = money(unitValue);
    det.imposto.ICMS.orig = "0";
    det.imposto.PIS.CST = "99";
    det.imposto.COFINS.CST = "99";
    return det;
}

// Both sample notes get this same technical-contact block.
inline f::InfRespTec sampleRespTec() {
    f::InfRespTec r;
    r.CNPJ = "99888777000166";
    r.xContato = "Suporte";
    r.email = "suporte@example.com";
    r.fone = "1140040000";
    return r;
}

// Model 65, Simples Nacional (CSOSN 102), paid by PIX and cash, no dest, with infNFeSupl.
inline f::Note sampleNfce() {
    // Every field is set before fillKey runs near the end; the supplement is built after it
    // because it reads inf.Id.
    f::Note note;
    f::InfNFe& inf = note.infNFe;
    inf.ide.cUF = 35;
    inf.ide.natOp = "VENDA";
    inf.ide.mod = 65;
    inf.ide.serie = 1;
    inf.ide.nNF = 1234;
    inf.ide.cNF = 40302010;
    inf.ide.dhEmi = "2026-12-14T15:30:00-03:00";
    inf.ide.cMunFG = 3550308;
    inf.ide.tpImp = 4;
    inf.ide.tpAmb = 2;
    inf.ide.verProc = "pdv 1.0";
    inf.emit = sampleEmit(1);
    // Item 0 carries the discount, a zero vOutro and an infAdProd; item 1 has a quantity with
    // three decimals and a unit value with ten.
    for (int n = 0; n < 2; ++n) {
        f::Det det = n == 0 ? sampleItem("10", "CAMISETA", "2", "1.5", "3.00")
                            : sampleItem("11", "MEIA", "1.250", "4.3333333333", "5.42");
        det.imposto.ICMS.CSOSN = "102";
        if (n == 0) {
            det.prod.vDesc = money("0.30");
            det.prod.vOutro = money("0");  // zero: left out
            det.infAdProd = "Lote 7";
        }
        inf.det.push_back(det);
    }
    // The totals follow from the items: 3.00 + 5.42 = 8.42 of products, less the 0.30 discount,
    // gives vNF 8.12.
    inf.total.ICMSTot.vProd = money("8.42");
    inf.total.ICMSTot.vDesc = money("0.30");
    inf.total.ICMSTot.vNF = money("8.12");
    inf.transp.modFrete = 9;
    f::DetPag pix;
    pix.tPag = "17";
    pix.vPag = money("5.00");
    f::DetPag cash;
    cash.tPag = "01";
    cash.vPag = money("3.62");
    // The payments add to 5.00 + 3.62 = 8.62, and 8.62 less the 0.50 of change is the 8.12 of vNF.
    inf.pag.detPag = {pix, cash};
    inf.pag.vTroco = money("0.50");
    inf.infAdic = f::InfAdic{};
    inf.infAdic->infCpl = "Obrigado pela preferencia\n";
    inf.infRespTec = sampleRespTec();
    // Sets inf.Id from the fields above; substr(3) below drops Id's three-character prefix so the
    // QR text carries only the key.
    f::fillKey(inf);
    // The QR text is joined by hand here rather than by nfceQrCode, so its last field is fixed
    // text and not a hash of this note.
    note.infNFeSupl = f::InfNFeSupl{
        "https://www.homologacao.nfce.fazenda.sp.gov.br/NFCeConsultaPublica/Paginas/ConsultaQRCode.aspx?p=" +
            inf.Id.substr(3) + "|2|2|1|0123456789ABCDEF0123456789ABCDEF01234567",
        "https://www.homologacao.nfce.fazenda.sp.gov.br/consulta"};
    return note;
}

// Model 55, normal regime (CST 00 and 60), dest with CNPJ, transport, billing and a credit-card
// payment.
inline f::Note sampleNfe() {
    f::Note note;
    f::InfNFe& inf = note.infNFe;
    inf.ide.cUF = 35;
    inf.ide.natOp = "VENDA DE MERCADORIA";
    inf.ide.mod = 55;
    inf.ide.serie = 2;
    inf.ide.nNF = 98765;
    inf.ide.cNF = 12121212;
    inf.ide.dhEmi = "2026-12-14T15:30:00-03:00";
    inf.ide.dhSaiEnt = "2026-12-14T16:00:00-03:00";
    inf.ide.cMunFG = 3550308;
    inf.ide.tpImp = 1;
    inf.ide.tpAmb = 2;
    inf.ide.indFinal = 0;
    inf.ide.verProc = "pdv 1.0";
    f::NoteReference ref;
    ref.refNFe = "35261211222333000181550020000987641121212128";
    inf.ide.NFref.push_back(ref);
    inf.emit = sampleEmit(3);
    f::Dest dest;
    dest.CNPJ = "33444555000172";
    dest.xNome = "CLIENTE EXEMPLO S/A";
    dest.enderDest = inf.emit.enderEmit;
    dest.enderDest->CEP = 0;  // optional here: left out
    dest.indIEDest = 1;
    dest.IE = "222333444555";
    dest.email = "compras@example.com";
    inf.dest = dest;
    inf.autXML.push_back(f::AutXML{"44555666000110", ""});

    // 3 times "3.3333333333" is 9.9999999999, yet vProd is given as 10.00. Each tax below is its
    // rate applied to the 10.00 base: 18% gives 1.80 of ICMS, 5% gives 0.50 of IPI, 1.65% gives
    // 0.165, written 0.17, of PIS, and 7.6% gives 0.76 of COFINS.
    f::Det first = sampleItem("20", "BLUSA", "3", "3.3333333333", "10.00");
    first.imposto.ICMS.CST = "00";
    first.imposto.ICMS.modBC = "0";
    first.imposto.ICMS.vBC = money("10.00");
    first.imposto.ICMS.pICMS = money("18");
    first.imposto.ICMS.vICMS = money("1.80");
    first.imposto.IPI.CST = "50";
    first.imposto.IPI.vBC = money("10.00");
    first.imposto.IPI.pIPI = money("5");
    first.imposto.IPI.vIPI = money("0.50");
    // Positional aggregate initialisation: the two {} leave the fourth and fifth members at their
    // defaults.
    first.imposto.PIS = {"01", money("10.00"), money("1.65"), {}, {}, money("0.17")};
    first.imposto.COFINS = {"01", money("10.00"), money("7.6"), {}, {}, money("0.76")};
    first.prod.vFrete = money("2.00");
    f::Det second = sampleItem("21", "CALCA", "1", "50", "50.00");
    second.imposto.ICMS.CST = "60";
    second.imposto.ICMS.vBCSTRet = money("0");
    second.imposto.ICMS.pST = money("0");
    second.imposto.ICMS.vICMSSTRet = money("0");
    second.imposto.PIS.CST = "04";
    second.imposto.COFINS.CST = "04";
    inf.det = {first, second};

    // Only the first item has ICMS, so vBC and vICMS are its 10.00 and 1.80. vNF is 60.00 of
    // products plus 2.00 of freight plus 0.50 of IPI, which is 62.50.
    f::IcmsTot& t = inf.total.ICMSTot;
    t.vBC = money("10.00");
    t.vICMS = money("1.80");
    t.vProd = money("60.00");
    t.vFrete = money("2.00");
    t.vIPI = money("0.50");
    t.vPIS = money("0.17");
    t.vCOFINS = money("0.76");
    t.vNF = money("62.50");
    inf.transp.modFrete = 0;
    inf.transp.transporta = f::Transporta{"55666777000198", "", "TRANSPORTES EXEMPLO", "", "", "", "SP"};
    inf.transp.vol.push_back(f::Vol{"2", "CAIXA", "", "", money("10.5"), money("11")});
    inf.transp.retTransp = f::RetTransp{};  // zeros and no CFOP, as the filling leaves it: left out
    inf.transp.vol.push_back(f::Vol{});     // nothing filled: left out
    f::Cobr cobr;
    // The invoice's 62.50, with no discount, stays 62.50 and is split into two instalments of
    // 31.25.
    cobr.fat = f::Fat{"98765", money("62.50"), money("0"), money("62.50")};
    cobr.dup.push_back(f::Dup{"001", "2027-01-13", money("31.25")});
    cobr.dup.push_back(f::Dup{"002", "2027-02-12", money("31.25")});
    inf.cobr = cobr;
    f::DetPag card;
    card.indPag = "1";
    card.tPag = "03";
    card.vPag = money("62.50");
    card.card = f::Card{2, "", "", ""};
    inf.pag.detPag = {card};
    inf.infAdic = f::InfAdic{};
    inf.infAdic->obsCont.push_back(f::ObsCont{"Fonte IBPT: ", "Valor Aprox.tributos 10.5 (17,50 %)"});
    inf.infRespTec = sampleRespTec();
    // Called last, as in sampleNfce; this note gets no infNFeSupl.
    f::fillKey(inf);
    return note;
}

}  // namespace pdv::test::fiscal
