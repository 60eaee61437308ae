/*
 * Turns a Note into the layout 4.00 XML text of an NFe, reads the key, model and form of emission
 * back from a stored note, and provides the text cleaning and escaping the writers use. writeXml
 * walks the note's groups in order through one Writer, which only appends opening tags, closing
 * tags and element text to a string. Each group writer decides which optional elements and groups
 * appear, mostly by whether a value is present, positive or non-blank after cleaning. Every free
 * text goes through cleanText, then limited (cut to its schema length), then escape. Groups that
 * may end up empty are first written into a second Writer and wrapped only when it produced text.
 * loadNote parses with the xml tree helpers and keeps the input text unchanged.
 */
#include "platform/fiscal/xml.h"

#include "platform/fiscal/xml_tree.h"
#include "platform/text/utf8.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace pdv::platform::fiscal {

using platform::text::appendUtf8;

namespace {

// The layout's decimals by kind of value.
constexpr int kMoney = 2;       // TDec_1302
constexpr int kRate = 4;        // TDec_0302a04
constexpr int kQuantity = 4;    // TDec_1104v, TDec_1204v
constexpr int kUnitValue = 10;  // TDec_1110v
constexpr int kWeight = 3;      // TDec_1203, TDec_0803v

// The next code point of UTF-8 text, or U+FFFF for a byte that does not start a valid sequence
// (that byte alone is consumed).
char32_t nextCodePoint(std::string_view text, std::size_t& i) {
    // Reads bytes as unsigned so the masks below compare values 0 to 255, not sign-extended chars.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    int length = 0;
    char32_t c = 0;
    // ASCII is its own code point and takes one byte.
    if (lead < 0x80) {
        ++i;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        c = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        c = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        c = lead & 0x07;
    } else {
        ++i;
        return 0xFFFF;
    }
    // A sequence cut short by the end of the text is invalid. Only the lead byte is consumed, so
    // each later byte is read again as a lead; a stray continuation byte (0x80 to 0xBF) then fails
    // every lead test and gives U+FFFF alone.
    if (i + static_cast<std::size_t>(length) > text.size()) {
        ++i;
        return 0xFFFF;
    }
    // Each continuation byte must be 10xxxxxx and adds six bits. For C3 A9, the lead gives 0x03,
    // then (0x03 << 6) | 0x29 = 0xE9 (é), and two bytes are consumed.
    for (int k = 1; k < length; ++k) {
        const unsigned char next = byte(i + static_cast<std::size_t>(k));
        if ((next & 0xC0) != 0x80) {
            ++i;
            return 0xFFFF;
        }
        c = (c << 6) | (next & 0x3F);
    }
    // Indexed by length, this is the smallest code point each length may carry. Anything lower is
    // an overlong form: C0 80 decodes to 0, which is below 0x80, and is refused. Surrogates and
    // values above U+10FFFF are refused as well.
    static constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kMinimum[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++i;
        return 0xFFFF;
    }
    i += static_cast<std::size_t>(length);
    return c;
}

// Escapes all five markup characters, so the result fits both element text and the double-quoted
// attribute values built in writeObservations and writeXml.
std::string escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Negative values are written as 0, and a longer number is never cut. For example, cMun 123 with
// width 7 gives "0000123", and 12345678 with width 7 stays as it is.
std::string zeroPadded(long long value, int width) {
    std::string text = std::to_string(value < 0 ? 0 : value);
    if (static_cast<int>(text.size()) < width)
        text.insert(0, static_cast<std::size_t>(width) - text.size(), '0');
    return text;
}

// An absent value counts as not positive, so positiveNumber leaves it out.
bool positive(const OptDecimal& value) {
    return value && *value > Decimal();
}

// The longest text the official schema takes for each element of free text the writer writes
// (TString with maxLength in leiauteNFe_v4.00.xsd), in characters. An element written under
// several groups has the same length in all of them; xPed is the item's (prod/xPed).
struct TextLength {
    std::string_view name;
    std::size_t characters;
};
// limited searches this table in order; an element name missing from it is never cut.
constexpr TextLength kTextLengths[] = {
    {"IM", 15},         {"RNTC", 20},       {"cAgreg", 20},       {"cAut", 128},        {"cBarra", 30},
    {"cBarraTrib", 30}, {"cEnq", 3},        {"cExportador", 60},  {"cFabricante", 60},  {"cProd", 60},
    {"cSelo", 60},      {"email", 60},      {"esp", 60},          {"infAdFisco", 2000}, {"infAdProd", 500},
    {"infCpl", 5000},   {"marca", 60},      {"nDI", 15},          {"nDraw", 20},        {"nDup", 60},
    {"nFat", 60},       {"nLote", 20},      {"nVol", 60},         {"natOp", 60},        {"nro", 60},
    {"uCom", 6},        {"uTrib", 6},       {"verProc", 20},      {"xBairro", 60},      {"xCampo", 20},
    {"xContato", 60},   {"xCpl", 60},       {"xEnder", 60},       {"xFant", 60},        {"xJust", 256},
    {"xLgr", 60},       {"xLocDesemb", 60}, {"xLocDespacho", 60}, {"xLocExporta", 60},  {"xMun", 60},
    {"xNome", 60},      {"xPag", 60},       {"xPais", 60},        {"xPed", 15},         {"xProd", 120},
    {"xTexto", 60},
};

// A cleaned text (cleanText) cut to its element's length at a whole character; a blank the cut
// leaves at the end goes too, as the schema's texts never end in one.
std::string limited(std::string_view name, std::string text) {
    for (const TextLength& l : kTextLengths) {
        if (l.name != name) continue;
        std::size_t characters = 0;
        // Counts characters by their lead bytes. When the count reaches the limit at byte i, i is
        // where the next character starts, so resize(i) keeps exactly that many whole characters.
        // With a limit of 3, "abcd" is cut at i = 3 to "abc", and "ab cd" becomes "ab " and then
        // "ab".
        for (std::size_t i = 0; i < text.size(); ++i) {
            // A byte that starts a character (cleaned text is valid UTF-8).
            if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
            if (characters++ == l.characters) {
                text.resize(i);
                while (!text.empty() && text.back() == ' ')
                    text.pop_back();
                break;
            }
        }
        break;
    }
    return text;
}

// Builds XML text by appending only. Nothing checks nesting: every open must be matched by a close
// of the same name, in order, by the caller.
class Writer {
  public:
    // The attribute text is placed straight after the name, so it must begin with a blank, as
    // every caller's does (" xmlns=...", " nItem=...").
    void open(const char* name, const std::string& attributes = {}) {
        out_ += '<';
        out_ += name;
        out_ += attributes;
        out_ += '>';
    }
    void close(const char* name) {
        out_ += "</";
        out_ += name;
        out_ += '>';
    }
    // A required text element, written even when empty; cleaned and cut to the schema's length.
    void text(const char* name, std::string_view value) {
        open(name);
        // Cleaning comes first so the cut counts cleaned characters. Escaping comes last so an
        // entity such as &amp; is never split or counted as several characters.
        out_ += escape(limited(name, cleanText(value)));
        close(name);
    }
    // An optional text element: left out when nothing is left after cleaning.
    void optText(const char* name, std::string_view value) {
        // Text made only of blanks or dropped characters cleans to empty and leaves no element at
        // all.
        const std::string clean = limited(name, cleanText(value));
        if (clean.empty()) return;
        open(name);
        out_ += escape(clean);
        close(name);
    }
    // With a width, zeroPadded pads the number and writes negatives as 0. Without one,
    // std::to_string writes the number as it is, sign included.
    void whole(const char* name, long long value, int width = 0) {
        open(name);
        out_ += width > 0 ? zeroPadded(value, width) : std::to_string(value);
        close(name);
    }
    void number(const char* name, const Decimal& value, int decimals) {
        open(name);
        out_ += value.text(decimals);
        close(name);
    }
    // A required number: 0 when absent.
    void number(const char* name, const OptDecimal& value, int decimals) {
        number(name, value.value_or(Decimal()), decimals);
    }
    void optNumber(const char* name, const OptDecimal& value, int decimals) {
        // Unlike positiveNumber, a present zero is written here; only an absent value is left out.
        if (value) number(name, *value, decimals);
    }
    // Elements whose type refuses 0 (the layout's "Opc" money types).
    void positiveNumber(const char* name, const OptDecimal& value, int decimals) {
        if (positive(value)) number(name, *value, decimals);
    }
    // Appended unescaped; used for bodies already built by an inner Writer and for the signature
    // text.
    void raw(std::string_view text) { out_ += text; }
    // Moves the text out; each caller reads it once and then discards the Writer.
    std::string take() { return std::move(out_); }

  private:
    std::string out_;
};

// Text with only blanks, control characters or characters cleanText drops counts as blank.
bool blank(std::string_view text) {
    return cleanText(text).empty();
}

// For the issuer (cepRequired true), CEP is always written, padded to 8 digits, so 0 gives
// "00000000". For a destination it appears only when positive. cPais is likewise written only when
// positive.
void writeEndereco(Writer& w, const char* name, const Endereco& e, bool cepRequired) {
    w.open(name);
    w.text("xLgr", e.xLgr);
    w.text("nro", e.nro);
    w.optText("xCpl", e.xCpl);
    w.text("xBairro", e.xBairro);
    w.whole("cMun", e.cMun, 7);
    w.text("xMun", e.xMun);
    w.text("UF", e.UF);
    if (cepRequired || e.CEP > 0) w.whole("CEP", e.CEP, 8);
    if (e.cPais > 0) w.whole("cPais", e.cPais, 4);
    w.optText("xPais", e.xPais);
    w.optText("fone", e.fone);
    w.close(name);
}

void writeIde(Writer& w, const Ide& ide) {
    w.open("ide");
    w.whole("cUF", ide.cUF, 2);
    w.whole("cNF", ide.cNF, 8);
    w.text("natOp", ide.natOp);
    w.whole("mod", ide.mod);
    w.whole("serie", ide.serie);
    w.whole("nNF", ide.nNF);
    w.text("dhEmi", ide.dhEmi);
    w.optText("dhSaiEnt", ide.dhSaiEnt);
    w.whole("tpNF", ide.tpNF);
    w.whole("idDest", ide.idDest);
    w.whole("cMunFG", ide.cMunFG, 7);
    w.whole("tpImp", ide.tpImp);
    w.whole("tpEmis", ide.tpEmis);
    w.whole("cDV", ide.cDV);
    w.whole("tpAmb", ide.tpAmb);
    w.whole("finNFe", ide.finNFe);
    w.whole("indFinal", ide.indFinal);
    w.whole("indPres", ide.indPres);
    w.optText("indIntermed", ide.indIntermed);
    w.whole("procEmi", ide.procEmi);
    w.text("verProc", ide.verProc);
    // dhCont and xJust always go together: when either is non-blank, both are written, the other
    // even if empty.
    if (!blank(ide.dhCont) || !blank(ide.xJust)) {
        w.text("dhCont", ide.dhCont);
        w.text("xJust", ide.xJust);
    }
    // Each reference writes one kind only: the first non-empty one in the order refNFe, refNFeSig,
    // refNF, refNFP, refCTe, refECF. Every branch opens NFref, and the shared close after the
    // chain closes it.
    for (const NoteReference& ref : ide.NFref) {
        if (!blank(ref.refNFe)) {
            w.open("NFref");
            w.text("refNFe", ref.refNFe);
        } else if (!blank(ref.refNFeSig)) {
            w.open("NFref");
            w.text("refNFeSig", ref.refNFeSig);
        } else if (ref.refNF) {
            w.open("NFref");
            w.open("refNF");
            w.whole("cUF", ref.refNF->cUF, 2);
            w.text("AAMM", ref.refNF->AAMM);
            w.text("CNPJ", ref.refNF->CNPJ);
            w.text("mod", ref.refNF->mod);
            w.whole("serie", ref.refNF->serie);
            w.whole("nNF", ref.refNF->nNF);
            w.close("refNF");
        } else if (ref.refNFP) {
            w.open("NFref");
            w.open("refNFP");
            w.whole("cUF", ref.refNFP->cUF, 2);
            w.text("AAMM", ref.refNFP->AAMM);
            // CNPJ wins when present; otherwise CPF is written even when blank, so the group
            // always has one of the two.
            if (!blank(ref.refNFP->CNPJ))
                w.text("CNPJ", ref.refNFP->CNPJ);
            else
                w.text("CPF", ref.refNFP->CPF);
            w.text("IE", ref.refNFP->IE);
            w.text("mod", ref.refNFP->mod);
            w.whole("serie", ref.refNFP->serie);
            w.whole("nNF", ref.refNFP->nNF);
            w.close("refNFP");
        } else if (!blank(ref.refCTe)) {
            w.open("NFref");
            w.text("refCTe", ref.refCTe);
        } else if (ref.refECF) {
            w.open("NFref");
            w.open("refECF");
            w.text("mod", ref.refECF->mod);
            w.whole("nECF", ref.refECF->nECF, 3);
            w.whole("nCOO", ref.refECF->nCOO, 6);
            w.close("refECF");
        } else {
            // The continue also skips the shared close, so no closing tag is written for an NFref
            // that was never opened.
            continue;  // an empty reference
        }
        w.close("NFref");
    }
    w.close("ide");
}

void writeEmit(Writer& w, const Emit& emit) {
    w.open("emit");
    // The CNPJ takes precedence; with no CNPJ, the CPF element is written even if blank.
    if (!blank(emit.CNPJ))
        w.text("CNPJ", emit.CNPJ);
    else
        w.text("CPF", emit.CPF);
    w.text("xNome", emit.xNome);
    w.optText("xFant", emit.xFant);
    writeEndereco(w, "enderEmit", emit.enderEmit, true);
    w.text("IE", emit.IE);
    w.optText("IEST", emit.IEST);
    // CNAE is written only along with a non-blank IM, never on its own.
    if (!blank(emit.IM)) {
        w.text("IM", emit.IM);
        w.optText("CNAE", emit.CNAE);
    }
    w.whole("CRT", emit.CRT);
    w.close("emit");
}

void writeDest(Writer& w, const Dest& dest) {
    w.open("dest");
    // Precedence is CNPJ, then CPF, then idEstrangeiro. The last is written even when blank, so
    // dest always holds one identifier element.
    if (!blank(dest.CNPJ))
        w.text("CNPJ", dest.CNPJ);
    else if (!blank(dest.CPF))
        w.text("CPF", dest.CPF);
    else
        w.text("idEstrangeiro", dest.idEstrangeiro);
    w.optText("xNome", dest.xNome);
    // The destination's address is optional, and within it the CEP appears only when positive.
    if (dest.enderDest) writeEndereco(w, "enderDest", *dest.enderDest, false);
    w.whole("indIEDest", dest.indIEDest);
    w.optText("IE", dest.IE);
    w.optText("ISUF", dest.ISUF);
    w.optText("IM", dest.IM);
    w.optText("email", dest.email);
    w.close("dest");
}

void writeProd(Writer& w, const Prod& p) {
    w.open("prod");
    w.text("cProd", p.cProd);
    w.text("cEAN", p.cEAN);
    w.optText("cBarra", p.cBarra);
    w.text("xProd", p.xProd);
    w.text("NCM", p.NCM);
    // indEscala and CNPJFab are written only with a non-blank CEST.
    if (!blank(p.CEST)) {
        w.text("CEST", p.CEST);
        w.optText("indEscala", p.indEscala);
        w.optText("CNPJFab", p.CNPJFab);
    }
    w.optText("cBenef", p.cBenef);
    w.optText("EXTIPI", p.EXTIPI);
    w.text("CFOP", p.CFOP);
    w.text("uCom", p.uCom);
    w.number("qCom", p.qCom, kQuantity);
    w.number("vUnCom", p.vUnCom, kUnitValue);
    w.number("vProd", p.vProd, kMoney);
    w.text("cEANTrib", p.cEANTrib);
    w.optText("cBarraTrib", p.cBarraTrib);
    w.text("uTrib", p.uTrib);
    w.number("qTrib", p.qTrib, kQuantity);
    w.number("vUnTrib", p.vUnTrib, kUnitValue);
    // Freight, insurance, discount and other charges are left out when zero or absent.
    w.positiveNumber("vFrete", p.vFrete, kMoney);
    w.positiveNumber("vSeg", p.vSeg, kMoney);
    w.positiveNumber("vDesc", p.vDesc, kMoney);
    w.positiveNumber("vOutro", p.vOutro, kMoney);
    w.whole("indTot", p.indTot);
    for (const Import& di : p.DI) {
        w.open("DI");
        w.text("nDI", di.nDI);
        w.text("dDI", di.dDI);
        w.text("xLocDesemb", di.xLocDesemb);
        w.text("UFDesemb", di.UFDesemb);
        w.text("dDesemb", di.dDesemb);
        w.whole("tpViaTransp", di.tpViaTransp);
        w.optNumber("vAFRMM", di.vAFRMM, kMoney);
        w.whole("tpIntermedio", di.tpIntermedio);
        // A non-blank CNPJ is written; otherwise the CPF is optional and may be left out.
        if (!blank(di.CNPJ))
            w.text("CNPJ", di.CNPJ);
        else
            w.optText("CPF", di.CPF);
        w.optText("UFTerceiro", di.UFTerceiro);
        w.text("cExportador", di.cExportador);
        for (const Adi& adi : di.adi) {
            w.open("adi");
            w.optText("nAdicao", adi.nAdicao);
            w.text("nSeqAdic", adi.nSeqAdic);
            w.text("cFabricante", adi.cFabricante);
            w.positiveNumber("vDescDI", adi.vDescDI, kMoney);
            w.optText("nDraw", adi.nDraw);
            w.close("adi");
        }
        w.close("DI");
    }
    for (const DetExport& e : p.detExport) {
        w.open("detExport");
        w.optText("nDraw", e.nDraw);
        if (e.exportInd) {
            w.open("exportInd");
            w.text("nRE", e.exportInd->nRE);
            w.text("chNFe", e.exportInd->chNFe);
            w.number("qExport", e.exportInd->qExport, kQuantity);
            w.close("exportInd");
        }
        w.close("detExport");
    }
    w.optText("xPed", p.xPed);
    w.optText("nItemPed", p.nItemPed);
    w.optText("nFCI", p.nFCI);
    for (const Rastro& r : p.rastro) {
        w.open("rastro");
        w.text("nLote", r.nLote);
        w.number("qLote", r.qLote, kWeight);
        w.text("dFab", r.dFab);
        w.text("dVal", r.dVal);
        w.optText("cAgreg", r.cAgreg);
        w.close("rastro");
    }
    w.close("prod");
}

// --- ICMS: the blocks the groups share, each in the layout's order ---

void icmsOwn(Writer& w, const Icms& i, bool withReduction) {  // modBC, [pRedBC], vBC, pICMS, vICMS
    w.text("modBC", i.modBC);
    if (withReduction) w.number("pRedBC", i.pRedBC, kRate);
    w.number("vBC", i.vBC, kMoney);
    w.number("pICMS", i.pICMS, kRate);
    w.number("vICMS", i.vICMS, kMoney);
}

void icmsFcp(Writer& w, const Icms& i, bool withBase) {
    // With a base, the FCP block is written only when vBCFCP is present. Without one (CST 00),
    // only pFCP and vFCP are written, and only when pFCP is present. An absent vFCP inside a
    // written block comes out as 0.
    if (withBase ? !i.vBCFCP : !i.pFCP) return;
    if (withBase) w.number("vBCFCP", i.vBCFCP, kMoney);
    w.number("pFCP", i.pFCP, kRate);
    w.number("vFCP", i.vFCP, kMoney);
}

void icmsSt(Writer& w, const Icms& i) {  // modBCST ... vICMSST, [FCP-ST]
    w.text("modBCST", i.modBCST);
    // The MVA and base reduction are optional. The FCP-ST triple appears only when its base
    // vBCFCPST is present.
    w.optNumber("pMVAST", i.pMVAST, kRate);
    w.optNumber("pRedBCST", i.pRedBCST, kRate);
    w.number("vBCST", i.vBCST, kMoney);
    w.number("pICMSST", i.pICMSST, kRate);
    w.number("vICMSST", i.vICMSST, kMoney);
    if (i.vBCFCPST) {
        w.number("vBCFCPST", i.vBCFCPST, kMoney);
        w.number("pFCPST", i.pFCPST, kRate);
        w.number("vFCPST", i.vFCPST, kMoney);
    }
}

void icmsDeson(Writer& w, const Icms& i) {
    // Both the relieved value and its reason are needed; without either one, no element of the
    // block is written.
    if (!i.vICMSDeson || blank(i.motDesICMS)) return;
    w.number("vICMSDeson", i.vICMSDeson, kMoney);
    w.text("motDesICMS", i.motDesICMS);
    w.optText("indDeduzDeson", i.indDeduzDeson);
}

void icmsStDeson(Writer& w, const Icms& i) {
    if (!i.vICMSSTDeson || blank(i.motDesICMSST)) return;
    w.number("vICMSSTDeson", i.vICMSSTDeson, kMoney);
    w.text("motDesICMSST", i.motDesICMSST);
}

// Three independent blocks, each written only when its first value (vBCSTRet, vBCFCPSTRet,
// pRedBCEfet) is present.
void icmsRetained(Writer& w, const Icms& i) {  // 60 and 500: ST charged earlier
    if (i.vBCSTRet) {
        w.number("vBCSTRet", i.vBCSTRet, kMoney);
        w.number("pST", i.pST, kRate);
        w.optNumber("vICMSSubstituto", i.vICMSSubstituto, kMoney);
        w.number("vICMSSTRet", i.vICMSSTRet, kMoney);
    }
    if (i.vBCFCPSTRet) {
        w.number("vBCFCPSTRet", i.vBCFCPSTRet, kMoney);
        w.number("pFCPSTRet", i.pFCPSTRet, kRate);
        w.number("vFCPSTRet", i.vFCPSTRet, kMoney);
    }
    if (i.pRedBCEfet) {
        w.number("pRedBCEfet", i.pRedBCEfet, kRate);
        w.number("vBCEfet", i.vBCEfet, kMoney);
        w.number("pICMSEfet", i.pICMSEfet, kRate);
        w.number("vICMSEfet", i.vICMSEfet, kMoney);
    }
}

void icmsCredit(Writer& w, const Icms& i) {
    w.number("pCredSN", i.pCredSN, kRate);
    w.number("vCredICMSSN", i.vCredICMSSN, kMoney);
}

// The group of an ICMS by its CST, written; its name is returned for the closing.
std::string writeIcmsCst(Writer& w, const Icms& i, const std::string& cst) {
    // CST 41 and 50 share the ICMS40 group, and every other known CST names its own group. The
    // code is checked against the list before the group opens, and an unknown one throws
    // std::invalid_argument.
    std::string group = cst == "41" || cst == "50" ? "ICMS40" : "ICMS" + cst;
    static const char* const kKnown[] = {"00", "10", "20", "30", "40", "41", "50", "51", "60", "70", "90"};
    bool known = false;
    for (const char* k : kKnown)
        known = known || cst == k;
    if (!known) throw std::invalid_argument("CST de ICMS não suportado: " + cst);
    w.open(group.c_str());
    w.text("orig", i.orig);
    w.text("CST", cst);
    if (cst == "00") {
        icmsOwn(w, i, false);
        icmsFcp(w, i, false);
    } else if (cst == "10") {
        icmsOwn(w, i, false);
        icmsFcp(w, i, true);
        icmsSt(w, i);
        icmsStDeson(w, i);
    } else if (cst == "20") {
        w.text("modBC", i.modBC);
        w.number("pRedBC", i.pRedBC, kRate);
        w.number("vBC", i.vBC, kMoney);
        w.number("pICMS", i.pICMS, kRate);
        w.number("vICMS", i.vICMS, kMoney);
        icmsFcp(w, i, true);
        icmsDeson(w, i);
    } else if (cst == "30") {
        icmsSt(w, i);
        icmsDeson(w, i);
    } else if (cst == "40" || cst == "41" || cst == "50") {
        icmsDeson(w, i);
    } else if (cst == "51") {
        w.text("modBC", i.modBC);
        w.optNumber("pRedBC", i.pRedBC, kRate);
        w.optNumber("vBC", i.vBC, kMoney);
        w.optNumber("pICMS", i.pICMS, kRate);
        w.optNumber("vICMSOp", i.vICMSOp, kMoney);
        w.optNumber("pDif", i.pDif, kRate);
        w.optNumber("vICMSDif", i.vICMSDif, kMoney);
        w.optNumber("vICMS", i.vICMS, kMoney);
        icmsFcp(w, i, true);
    } else if (cst == "60") {
        icmsRetained(w, i);
    } else if (cst == "70") {
        icmsOwn(w, i, true);
        icmsFcp(w, i, true);
        icmsSt(w, i);
        icmsDeson(w, i);
        icmsStDeson(w, i);
    } else {  // 90: own ICMS when a base is given, ST when an ST base is given
        // Own ICMS in CST 90 puts vBC before pRedBC and leaves pRedBC optional, unlike icmsOwn.
        // Each part of this group depends on its own base.
        if (i.vBC) {
            w.text("modBC", i.modBC);
            w.number("vBC", i.vBC, kMoney);
            w.optNumber("pRedBC", i.pRedBC, kRate);
            w.number("pICMS", i.pICMS, kRate);
            w.number("vICMS", i.vICMS, kMoney);
            icmsFcp(w, i, true);
        }
        if (i.vBCST) icmsSt(w, i);
        icmsDeson(w, i);
        icmsStDeson(w, i);
    }
    return group;
}

// The group of a Simples Nacional ICMS by its CSOSN, written; its name is returned for the closing.
std::string writeIcmsCsosn(Writer& w, const Icms& i, const std::string& csosn) {
    std::string group;
    // Several CSOSNs share a group. For example, CSOSN 300 is written as ICMSSN102 with CSOSN 300
    // inside it, and 203 as ICMSSN202.
    if (csosn == "101") {
        group = "ICMSSN101";
    } else if (csosn == "102" || csosn == "103" || csosn == "300" || csosn == "400") {
        group = "ICMSSN102";
    } else if (csosn == "201") {
        group = "ICMSSN201";
    } else if (csosn == "202" || csosn == "203") {
        group = "ICMSSN202";
    } else if (csosn == "500") {
        group = "ICMSSN500";
    } else if (csosn == "900") {
        group = "ICMSSN900";
    } else {
        throw std::invalid_argument("CSOSN não suportado: " + csosn);
    }
    w.open(group.c_str());
    w.text("orig", i.orig);
    w.text("CSOSN", csosn);
    if (csosn == "101") {
        icmsCredit(w, i);
    } else if (csosn == "201") {
        icmsSt(w, i);
        icmsCredit(w, i);
    } else if (csosn == "202" || csosn == "203") {
        icmsSt(w, i);
    } else if (csosn == "500") {
        icmsRetained(w, i);
    } else if (csosn == "900") {
        // Each part of CSOSN 900 depends on its own value: own ICMS on vBC, ST on vBCST, and the
        // credit on pCredSN.
        if (i.vBC) {
            w.text("modBC", i.modBC);
            w.number("vBC", i.vBC, kMoney);
            w.optNumber("pRedBC", i.pRedBC, kRate);
            w.number("pICMS", i.pICMS, kRate);
            w.number("vICMS", i.vICMS, kMoney);
        }
        if (i.vBCST) icmsSt(w, i);
        if (i.pCredSN) icmsCredit(w, i);
    }
    return group;
}

void writeIcms(Writer& w, const Icms& i) {
    // Codes are compared after cleaning. A CST takes precedence over a CSOSN, and a tax with
    // neither writes no ICMS group at all. The group name returned by the writers closes the group
    // they opened.
    const std::string cst = cleanText(i.CST);
    const std::string csosn = cleanText(i.CSOSN);
    if (cst.empty() && csosn.empty()) return;
    w.open("ICMS");
    const std::string group = !cst.empty() ? writeIcmsCst(w, i, cst) : writeIcmsCsosn(w, i, csosn);
    w.close(group.c_str());
    w.close("ICMS");
}

// Exact comparison of text, so "1" does not match "01".
bool oneOf(const std::string& code, std::initializer_list<const char*> codes) {
    for (const char* c : codes)
        if (code == c) return true;
    return false;
}

void writeIpi(Writer& w, const Ipi& ipi) {
    const std::string cst = cleanText(ipi.CST);
    // Without a CST the IPI group is left out entirely.
    if (cst.empty()) return;
    w.open("IPI");
    w.optText("CNPJProd", ipi.CNPJProd);
    w.optText("cSelo", ipi.cSelo);
    // The seal quantity is written with no decimals, and only when positive.
    if (positive(ipi.qSelo)) w.number("qSelo", *ipi.qSelo, 0);
    w.text("cEnq", ipi.cEnq);
    // The four taxed codes get IPITrib; any other non-empty code gets IPINT holding only the CST.
    if (oneOf(cst, {"00", "49", "50", "99"})) {
        w.open("IPITrib");
        w.text("CST", cst);
        // Taxation per unit is used when qUnid is positive; otherwise base and rate are written.
        if (positive(ipi.qUnid)) {
            w.number("qUnid", ipi.qUnid, kQuantity);
            w.number("vUnid", ipi.vUnid, kQuantity);
        } else {
            w.number("vBC", ipi.vBC, kMoney);
            w.number("pIPI", ipi.pIPI, kRate);
        }
        w.number("vIPI", ipi.vIPI, kMoney);
        w.close("IPITrib");
    } else {
        w.open("IPINT");
        w.text("CST", cst);
        w.close("IPINT");
    }
    w.close("IPI");
}

// PIS and COFINS share their form; `rate` and `value` are pPIS/vPIS or pCOFINS/vCOFINS.
void writeContribution(Writer& w, const char* name, const std::string& rawCst, const Decimal& vBC,
                       const Decimal& rate, const OptDecimal& qBCProd, const OptDecimal& vAliqProd,
                       const Decimal& value, const char* rateName, const char* valueName) {
    const std::string cst = cleanText(rawCst);
    if (cst.empty()) return;
    const std::string n = name;
    w.open(name);
    std::string group;
    // The CST picks the group. For example, PIS with CST "01" gives PIS/PISAliq, "03" gives
    // PISQtde, "06" gives PISNT, and "49" or any other code gives PISOutr.
    if (oneOf(cst, {"01", "02"})) {
        group = n + "Aliq";
        w.open(group.c_str());
        w.text("CST", cst);
        w.number("vBC", vBC, kMoney);
        w.number(rateName, rate, kRate);
        w.number(valueName, value, kMoney);
    } else if (cst == "03") {
        group = n + "Qtde";
        w.open(group.c_str());
        w.text("CST", cst);
        w.number("qBCProd", qBCProd, kQuantity);
        w.number("vAliqProd", vAliqProd, kQuantity);
        w.number(valueName, value, kMoney);
    } else if (oneOf(cst, {"04", "05", "06", "07", "08", "09"})) {
        group = n + "NT";
        w.open(group.c_str());
        w.text("CST", cst);
    } else {
        group = n + "Outr";
        w.open(group.c_str());
        w.text("CST", cst);
        // The Outr group taxes per unit when qBCProd is positive; otherwise it uses base and rate.
        if (positive(qBCProd)) {
            w.number("qBCProd", qBCProd, kQuantity);
            w.number("vAliqProd", vAliqProd, kQuantity);
        } else {
            w.number("vBC", vBC, kMoney);
            w.number(rateName, rate, kRate);
        }
        w.number(valueName, value, kMoney);
    }
    w.close(group.c_str());
    w.close(name);
}

void writeContributionSt(Writer& w, const char* name, const Decimal& vBC, const Decimal& rate,
                         const OptDecimal& qBCProd, const OptDecimal& vAliqProd, const Decimal& value,
                         const std::string& indSoma, const char* rateName, const char* valueName,
                         const char* indSomaName) {
    // The ST contribution group appears only when its value is positive, and is written per unit
    // when qBCProd is positive.
    if (!(value > Decimal())) return;
    w.open(name);
    if (positive(qBCProd)) {
        w.number("qBCProd", qBCProd, kQuantity);
        w.number("vAliqProd", vAliqProd, kQuantity);
    } else {
        w.number("vBC", vBC, kMoney);
        w.number(rateName, rate, kRate);
    }
    w.number(valueName, value, kMoney);
    w.optText(indSomaName, indSoma);
    w.close(name);
}

void writeImposto(Writer& w, const Imposto& t) {
    w.open("imposto");
    // The item's tax groups follow in a fixed order. vTotTrib is written only when present.
    w.optNumber("vTotTrib", t.vTotTrib, kMoney);
    writeIcms(w, t.ICMS);
    writeIpi(w, t.IPI);
    // The import tax group appears only when the item carries one.
    if (t.II) {
        w.open("II");
        w.number("vBC", t.II->vBC, kMoney);
        w.number("vDespAdu", t.II->vDespAdu, kMoney);
        w.number("vII", t.II->vII, kMoney);
        w.number("vIOF", t.II->vIOF, kMoney);
        w.close("II");
    }
    writeContribution(w, "PIS", t.PIS.CST, t.PIS.vBC, t.PIS.pPIS, t.PIS.qBCProd, t.PIS.vAliqProd, t.PIS.vPIS,
                      "pPIS", "vPIS");
    writeContributionSt(w, "PISST", t.PISST.vBC, t.PISST.pPIS, t.PISST.qBCProd, t.PISST.vAliqProd,
                        t.PISST.vPIS, t.PISST.indSomaPISST, "pPIS", "vPIS", "indSomaPISST");
    writeContribution(w, "COFINS", t.COFINS.CST, t.COFINS.vBC, t.COFINS.pCOFINS, t.COFINS.qBCProd,
                      t.COFINS.vAliqProd, t.COFINS.vCOFINS, "pCOFINS", "vCOFINS");
    writeContributionSt(w, "COFINSST", t.COFINSST.vBC, t.COFINSST.pCOFINS, t.COFINSST.qBCProd,
                        t.COFINSST.vAliqProd, t.COFINSST.vCOFINS, t.COFINSST.indSomaCOFINSST, "pCOFINS",
                        "vCOFINS", "indSomaCOFINSST");
    if (t.ICMSUFDest) {
        const IcmsUfDest& u = *t.ICMSUFDest;
        w.open("ICMSUFDest");
        w.number("vBCUFDest", u.vBCUFDest, kMoney);
        w.optNumber("vBCFCPUFDest", u.vBCFCPUFDest, kMoney);
        w.optNumber("pFCPUFDest", u.pFCPUFDest, kRate);
        w.number("pICMSUFDest", u.pICMSUFDest, kRate);
        w.number("pICMSInter", u.pICMSInter, 2);  // the layout's fixed rates: 4.00, 7.00, 12.00
        w.number("pICMSInterPart", u.pICMSInterPart, kRate);
        w.optNumber("vFCPUFDest", u.vFCPUFDest, kMoney);
        w.number("vICMSUFDest", u.vICMSUFDest, kMoney);
        w.number("vICMSUFRemet", u.vICMSUFRemet, kMoney);
        w.close("ICMSUFDest");
    }
    w.close("imposto");
}

// ICMSTot is always written, and every required total appears even when zero. Only the three UF
// destination totals and vTotTrib are optional.
void writeTotal(Writer& w, const Total& total) {
    const IcmsTot& t = total.ICMSTot;
    w.open("total");
    w.open("ICMSTot");
    w.number("vBC", t.vBC, kMoney);
    w.number("vICMS", t.vICMS, kMoney);
    w.number("vICMSDeson", t.vICMSDeson, kMoney);
    w.optNumber("vFCPUFDest", t.vFCPUFDest, kMoney);
    w.optNumber("vICMSUFDest", t.vICMSUFDest, kMoney);
    w.optNumber("vICMSUFRemet", t.vICMSUFRemet, kMoney);
    w.number("vFCP", t.vFCP, kMoney);
    w.number("vBCST", t.vBCST, kMoney);
    w.number("vST", t.vST, kMoney);
    w.number("vFCPST", t.vFCPST, kMoney);
    w.number("vFCPSTRet", t.vFCPSTRet, kMoney);
    w.number("vProd", t.vProd, kMoney);
    w.number("vFrete", t.vFrete, kMoney);
    w.number("vSeg", t.vSeg, kMoney);
    w.number("vDesc", t.vDesc, kMoney);
    w.number("vII", t.vII, kMoney);
    w.number("vIPI", t.vIPI, kMoney);
    w.number("vIPIDevol", t.vIPIDevol, kMoney);
    w.number("vPIS", t.vPIS, kMoney);
    w.number("vCOFINS", t.vCOFINS, kMoney);
    w.number("vOutro", t.vOutro, kMoney);
    w.number("vNF", t.vNF, kMoney);
    w.optNumber("vTotTrib", t.vTotTrib, kMoney);
    w.close("ICMSTot");

    const IssqnTot& s = total.ISSQNtot;
    // ISSQNtot appears only when at least one of the five service values is positive and dCompet
    // is non-blank. Inside it, zero values are left out.
    const bool anyService = s.vServ > Decimal() || s.vBC > Decimal() || s.vISS > Decimal() ||
                            s.vPIS > Decimal() || s.vCOFINS > Decimal();
    if (anyService && !blank(s.dCompet)) {
        w.open("ISSQNtot");
        w.positiveNumber("vServ", s.vServ, kMoney);
        w.positiveNumber("vBC", s.vBC, kMoney);
        w.positiveNumber("vISS", s.vISS, kMoney);
        w.positiveNumber("vPIS", s.vPIS, kMoney);
        w.positiveNumber("vCOFINS", s.vCOFINS, kMoney);
        w.text("dCompet", s.dCompet);
        w.close("ISSQNtot");
    }

    const RetTrib& r = total.retTrib;
    // retTrib appears only when at least one of the seven retained values is positive; zero values
    // inside it are left out.
    const Decimal* const retained[] = {&r.vRetPIS, &r.vRetCOFINS, &r.vRetCSLL, &r.vBCIRRF,
                                       &r.vIRRF,   &r.vBCRetPrev, &r.vRetPrev};
    bool anyRetained = false;
    for (const Decimal* v : retained)
        anyRetained = anyRetained || *v > Decimal();
    if (anyRetained) {
        w.open("retTrib");
        w.positiveNumber("vRetPIS", r.vRetPIS, kMoney);
        w.positiveNumber("vRetCOFINS", r.vRetCOFINS, kMoney);
        w.positiveNumber("vRetCSLL", r.vRetCSLL, kMoney);
        w.positiveNumber("vBCIRRF", r.vBCIRRF, kMoney);
        w.positiveNumber("vIRRF", r.vIRRF, kMoney);
        w.positiveNumber("vBCRetPrev", r.vBCRetPrev, kMoney);
        w.positiveNumber("vRetPrev", r.vRetPrev, kMoney);
        w.close("retTrib");
    }
    w.close("total");
}

void writeTransp(Writer& w, const Transp& t) {
    w.open("transp");
    w.whole("modFrete", t.modFrete);
    if (t.transporta) {
        const Transporta& c = *t.transporta;
        // Built apart so the transporta element appears only when at least one of its fields was
        // written.
        Writer inner;
        if (!blank(c.CNPJ))
            inner.text("CNPJ", c.CNPJ);
        else
            inner.optText("CPF", c.CPF);
        inner.optText("xNome", c.xNome);
        inner.optText("IE", c.IE);
        inner.optText("xEnder", c.xEnder);
        inner.optText("xMun", c.xMun);
        inner.optText("UF", c.UF);
        const std::string body = inner.take();
        if (!body.empty()) {
            w.open("transporta");
            w.raw(body);
            w.close("transporta");
        }
    }
    // retTransp requires a CFOP, and veicTransp requires a plate; without them the group is
    // skipped.
    if (t.retTransp && !blank(t.retTransp->CFOP)) {
        w.open("retTransp");
        w.number("vServ", t.retTransp->vServ, kMoney);
        w.number("vBCRet", t.retTransp->vBCRet, kMoney);
        w.number("pICMSRet", t.retTransp->pICMSRet, kRate);
        w.number("vICMSRet", t.retTransp->vICMSRet, kMoney);
        w.text("CFOP", t.retTransp->CFOP);
        w.whole("cMunFG", t.retTransp->cMunFG, 7);
        w.close("retTransp");
    }
    if (t.veicTransp && !blank(t.veicTransp->placa)) {
        w.open("veicTransp");
        w.text("placa", t.veicTransp->placa);
        w.optText("UF", t.veicTransp->UF);
        w.optText("RNTC", t.veicTransp->RNTC);
        w.close("veicTransp");
    }
    // Each volume is built apart and skipped when all of its fields are absent or blank.
    for (const Vol& v : t.vol) {
        Writer inner;
        inner.optText("qVol", v.qVol);
        inner.optText("esp", v.esp);
        inner.optText("marca", v.marca);
        inner.optText("nVol", v.nVol);
        inner.optNumber("pesoL", v.pesoL, kWeight);
        inner.optNumber("pesoB", v.pesoB, kWeight);
        const std::string body = inner.take();
        if (body.empty()) continue;
        w.open("vol");
        w.raw(body);
        w.close("vol");
    }
    w.close("transp");
}

void writeCobr(Writer& w, const Cobr& c) {
    // fat is wrapped only when it has content. Each dup is always written, since vDup is required,
    // so any duplicate makes cobr appear. With neither, cobr is left out.
    Writer inner;
    if (c.fat) {
        Writer fat;
        fat.optText("nFat", c.fat->nFat);
        fat.optNumber("vOrig", c.fat->vOrig, kMoney);
        fat.optNumber("vDesc", c.fat->vDesc, kMoney);
        fat.optNumber("vLiq", c.fat->vLiq, kMoney);
        const std::string body = fat.take();
        if (!body.empty()) {
            inner.open("fat");
            inner.raw(body);
            inner.close("fat");
        }
    }
    for (const Dup& d : c.dup) {
        inner.open("dup");
        inner.optText("nDup", d.nDup);
        inner.optText("dVenc", d.dVenc);
        inner.number("vDup", d.vDup, kMoney);
        inner.close("dup");
    }
    const std::string body = inner.take();
    if (body.empty()) return;
    w.open("cobr");
    w.raw(body);
    w.close("cobr");
}

void writePag(Writer& w, const Pag& pag) {
    w.open("pag");
    // Each payment writes its required tPag and vPag. The change (vTroco) is written only when
    // positive.
    for (const DetPag& d : pag.detPag) {
        w.open("detPag");
        w.optText("indPag", d.indPag);
        w.text("tPag", d.tPag);
        w.optText("xPag", d.xPag);
        w.number("vPag", d.vPag, kMoney);
        if (d.card) {
            w.open("card");
            w.whole("tpIntegra", d.card->tpIntegra);
            w.optText("CNPJ", d.card->CNPJ);
            w.optText("tBand", d.card->tBand);
            w.optText("cAut", d.card->cAut);
            w.close("card");
        }
        w.close("detPag");
    }
    w.positiveNumber("vTroco", pag.vTroco, kMoney);
    w.close("pag");
}

void writeObservations(Writer& w, const char* name, const std::vector<ObsCont>& list) {
    for (const ObsCont& o : list) {
        // An entry missing either its field name or its text is skipped. xCampo goes into an
        // attribute, cleaned, cut and escaped like element text.
        if (blank(o.xCampo) || blank(o.xTexto)) continue;
        w.open(name, " xCampo=\"" + escape(limited("xCampo", cleanText(o.xCampo))) + "\"");
        w.text("xTexto", o.xTexto);
        w.close(name);
    }
}

}  // namespace

// The escape used by the writers, for callers outside this file.
std::string escapeXml(std::string_view text) {
    return escape(text);
}

std::string cleanText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool pendingBlank = false;
    // A blank is held back until a later character arrives. This drops leading blanks (out is
    // still empty), collapses runs of blanks into one, and drops trailing blanks, which are never
    // flushed. For example, "  a\t\tb  " becomes "a b".
    const auto put = [&](char32_t c) {
        if (c == ' ') {
            pendingBlank = !out.empty();
            return;
        }
        if (pendingBlank) out += ' ';
        pendingBlank = false;
        appendUtf8(out, c);
    };
    std::size_t i = 0;
    while (i < text.size()) {
        const char32_t c = nextCodePoint(text, i);
        // C0 controls, DEL, the C1 controls and the no-break space all become blanks.
        if (c < 0x20 || (c >= 0x7F && c <= 0xA0)) {
            put(' ');  // control characters and the no-break space
        } else if (c <= 0xFF) {
            put(c);
        } else {
            // Typographic quotes, primes, dashes, the minus sign, the bullet, the ellipsis (three
            // dots) and narrow or wide spaces map to their plain forms. Invalid bytes come in as
            // U+FFFF and are dropped by the default case.
            switch (c) {
                case 0x2018:
                case 0x2019:
                case 0x201A:
                case 0x2032:
                    put('\'');
                    break;
                case 0x201C:
                case 0x201D:
                case 0x201E:
                case 0x2033:
                    put('"');
                    break;
                case 0x2010:
                case 0x2011:
                case 0x2012:
                case 0x2013:
                case 0x2014:
                case 0x2015:
                case 0x2212:
                    put('-');
                    break;
                case 0x2026:
                    put('.');
                    put('.');
                    put('.');
                    break;
                case 0x2022:
                    put('-');
                    break;
                case 0x2002:
                case 0x2003:
                case 0x2009:
                case 0x200A:
                case 0x202F:
                    put(' ');
                    break;
                default:
                    break;  // outside the layout's characters: dropped
            }
        }
    }
    return out;
}

std::string writeXml(const Note& note) {
    const InfNFe& inf = note.infNFe;
    Writer w;
    w.open("NFe", std::string(" xmlns=\"") + xml::kNfeNs + "\"");
    // The Id is cleaned and escaped but not cut; infNFe carries the version 4.00.
    w.open("infNFe", " versao=\"4.00\" Id=\"" + escape(cleanText(inf.Id)) + "\"");
    writeIde(w, inf.ide);
    writeEmit(w, inf.emit);
    if (inf.dest) writeDest(w, *inf.dest);
    for (const AutXML& a : inf.autXML) {
        // An authorised reader without either a CNPJ or a CPF is skipped.
        if (blank(a.CNPJ) && blank(a.CPF)) continue;
        w.open("autXML");
        if (!blank(a.CNPJ))
            w.text("CNPJ", a.CNPJ);
        else
            w.text("CPF", a.CPF);
        w.close("autXML");
    }
    int number = 0;
    for (const Det& det : inf.det) {
        ++number;
        // Items numbered 0 or below take their 1-based position. For example, nItem values 0, 0
        // and 5 are written as 1, 2 and 5.
        w.open("det", " nItem=\"" + std::to_string(det.nItem > 0 ? det.nItem : number) + "\"");
        writeProd(w, det.prod);
        writeImposto(w, det.imposto);
        if (det.impostoDevol) {
            w.open("impostoDevol");
            // The return percentage is written with two decimals.
            w.number("pDevol", det.impostoDevol->pDevol, 2);
            w.open("IPI");
            w.number("vIPIDevol", det.impostoDevol->vIPIDevol, kMoney);
            w.close("IPI");
            w.close("impostoDevol");
        }
        w.optText("infAdProd", det.infAdProd);
        w.close("det");
    }
    writeTotal(w, inf.total);
    writeTransp(w, inf.transp);
    if (inf.cobr) writeCobr(w, *inf.cobr);
    writePag(w, inf.pag);
    // infAdic is built apart and written only when one of its texts or observations survived
    // cleaning.
    if (inf.infAdic) {
        Writer inner;
        inner.optText("infAdFisco", inf.infAdic->infAdFisco);
        inner.optText("infCpl", inf.infAdic->infCpl);
        writeObservations(inner, "obsCont", inf.infAdic->obsCont);
        writeObservations(inner, "obsFisco", inf.infAdic->obsFisco);
        const std::string body = inner.take();
        if (!body.empty()) {
            w.open("infAdic");
            w.raw(body);
            w.close("infAdic");
        }
    }
    // exporta requires UFSaidaPais, and infRespTec requires a CNPJ. The CSRT pair is written only
    // when both parts are non-blank.
    if (inf.exporta && !blank(inf.exporta->UFSaidaPais)) {
        w.open("exporta");
        w.text("UFSaidaPais", inf.exporta->UFSaidaPais);
        w.text("xLocExporta", inf.exporta->xLocExporta);
        w.optText("xLocDespacho", inf.exporta->xLocDespacho);
        w.close("exporta");
    }
    if (inf.infRespTec && !blank(inf.infRespTec->CNPJ)) {
        const InfRespTec& r = *inf.infRespTec;
        w.open("infRespTec");
        w.text("CNPJ", r.CNPJ);
        w.text("xContato", r.xContato);
        w.text("email", r.email);
        w.text("fone", r.fone);
        if (!blank(r.idCSRT) && !blank(r.hashCSRT)) {
            w.text("idCSRT", r.idCSRT);
            w.text("hashCSRT", r.hashCSRT);
        }
        w.close("infRespTec");
    }
    w.close("infNFe");
    // infNFeSupl follows infNFe, and the signature text is appended last, raw, inside NFe.
    if (note.infNFeSupl) {
        w.open("infNFeSupl");
        w.text("qrCode", note.infNFeSupl->qrCode);
        w.text("urlChave", note.infNFeSupl->urlChave);
        w.close("infNFeSupl");
    }
    w.raw(note.signatureXml);
    w.close("NFe");
    return w.take();
}

LoadedNote loadNote(std::string xmlText) {
    const xml::Doc doc = xml::parse(xmlText);
    // The first infNFe of the document, wherever it is (NFe alone or inside nfeProc).
    const auto find = [](auto&& self, xmlNode* node, const char* name) -> xmlNode* {
        for (; node; node = node->next) {
            if (node->type == XML_ELEMENT_NODE && xmlStrEqual(node->name, BAD_CAST name)) return node;
            if (xmlNode* inner = self(self, node->children, name)) return inner;
        }
        return nullptr;
    };
    xmlNode* inf = find(find, xmlDocGetRootElement(doc.get()), "infNFe");
    if (!inf) throw std::runtime_error("XML sem o grupo infNFe");
    LoadedNote loaded;
    // An absent Id leaves the text empty, and the check below then fails.
    if (xmlChar* id = xmlGetProp(inf, BAD_CAST "Id")) {
        loaded.Id = reinterpret_cast<const char*>(id);
        xmlFree(id);
    }
    // The Id must be 47 characters: "NFe" followed by 44 digits. The digits become chave.
    bool digits = loaded.Id.size() == 47 && loaded.Id.rfind("NFe", 0) == 0;
    for (std::size_t k = 3; digits && k < loaded.Id.size(); ++k)
        digits = loaded.Id[k] >= '0' && loaded.Id[k] <= '9';
    if (!digits) throw std::runtime_error("Identificador da nota inválido: " + loaded.Id);
    loaded.chave = loaded.Id.substr(3);
    // Takes the first ide under infNFe, then the first element of that name inside it. A missing
    // element, or text that std::atoi cannot read as a number, gives 0.
    const auto wholeOf = [&](const char* name) {
        xmlNode* ide = find(find, inf->children, "ide");
        xmlNode* node = ide ? find(find, ide->children, name) : nullptr;
        if (!node) return 0;
        return std::atoi(xml::text(node).c_str());
    };
    loaded.mod = wholeOf("mod");
    loaded.tpEmis = wholeOf("tpEmis");
    // The input text is moved only after the tree parsed from it has been read for the last time.
    loaded.xml = std::move(xmlText);
    return loaded;
}

}  // namespace pdv::platform::fiscal
