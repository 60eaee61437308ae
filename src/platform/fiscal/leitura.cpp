#include "platform/fiscal/leitura.h"

#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "platform/fiscal/key.h"
#include "platform/fiscal/webservice.h"
#include "platform/fiscal/xml_tree.h"

namespace pdv::platform::fiscal {

namespace {

// Elements are found by their local name: a stored note is read whatever prefix it was given.
bool named(const xmlNode* n, const char* name) {
    return n && n->type == XML_ELEMENT_NODE && xmlStrEqual(n->name, BAD_CAST name);
}

xmlNode* kid(xmlNode* parent, const char* name) {
    for (xmlNode* c = parent ? parent->children : nullptr; c; c = c->next)
        if (named(c, name)) return c;
    return nullptr;
}

std::vector<xmlNode*> kids(xmlNode* parent, const char* name) {
    std::vector<xmlNode*> out;
    for (xmlNode* c = parent ? parent->children : nullptr; c; c = c->next)
        if (named(c, name)) out.push_back(c);
    return out;
}

std::string txt(xmlNode* parent, const char* name) {
    return xml::text(kid(parent, name));
}

int whole(xmlNode* parent, const char* name) {
    return std::atoi(txt(parent, name).c_str());
}

OptDecimal optDec(xmlNode* parent, const char* name) {
    xmlNode* n = kid(parent, name);
    if (!n) return std::nullopt;
    try {
        return Decimal::parse(xml::text(n));
    } catch (const std::exception&) {
        return Decimal{};
    }
}

Decimal dec(xmlNode* parent, const char* name) {
    return optDec(parent, name).value_or(Decimal{});
}

std::string attr(xmlNode* node, const char* name) {
    std::string out;
    if (xmlChar* v = xmlGetProp(node, BAD_CAST name)) {
        out = reinterpret_cast<const char*>(v);
        xmlFree(v);
    }
    return out;
}

// A text of exactly n digits.
bool digitsOnlyText(std::string_view t, std::size_t n) {
    if (t.size() != n) return false;
    for (char ch : t)
        if (ch < '0' || ch > '9') return false;
    return true;
}

// "NFe" or "CFe" + 44 digits.
std::string keyOf(const std::string& id, const char* prefix) {
    bool ok = id.size() == 47 && id.rfind(prefix, 0) == 0;
    for (std::size_t k = 3; ok && k < id.size(); ++k)
        ok = id[k] >= '0' && id[k] <= '9';
    if (!ok) throw std::runtime_error("Identificador do documento fiscal inválido: " + id);
    return id.substr(3);
}

Endereco address(xmlNode* e) {
    Endereco a;
    a.xLgr = txt(e, "xLgr");
    a.nro = txt(e, "nro");
    a.xCpl = txt(e, "xCpl");
    a.xBairro = txt(e, "xBairro");
    a.cMun = whole(e, "cMun");
    a.xMun = txt(e, "xMun");
    a.UF = txt(e, "UF");
    a.CEP = whole(e, "CEP");
    a.fone = txt(e, "fone");
    return a;
}

std::vector<ObsCont> observations(xmlNode* parent, const char* name) {
    std::vector<ObsCont> out;
    for (xmlNode* o : kids(parent, name))
        out.push_back({attr(o, "xCampo"), txt(o, "xTexto")});
    return out;
}

// A field of the protocol, read strictly: once, text only.
std::string protocolField(const xmlNode* infProt, const char* name) {
    try {
        return xml::field(infProt, name, xml::kAnyNamespace).value_or(std::string());
    } catch (const xml::XmlError& e) {
        throw std::runtime_error(std::string("Protocolo da nota ilegível: ") + e.what());
    }
}

// The protocol of the note: the protNFe of the NF-e namespace right after the note in nfeProc,
// where the layout puts it. A protNFe of another namespace, or anywhere else, is no protocol of
// this note: none when there is no other.
std::optional<InfProt> readInfProt(const xmlNode* nfeProc, const xmlNode* nfe) {
    try {
        const xmlNode* protNFe = xml::onlyChild(nfeProc, "protNFe", xml::kNfeNs);
        if (!protNFe) return std::nullopt;
        const xmlNode* antes = protNFe->prev;
        while (antes && antes->type != XML_ELEMENT_NODE)
            antes = antes->prev;
        if (antes != nfe) return std::nullopt;
        const xmlNode* infProt = xml::onlyChild(protNFe, "infProt", xml::kNfeNs);
        if (!infProt) throw std::runtime_error("nfeProc sem protNFe/infProt");
        InfProt p;
        const std::string cStat = protocolField(infProt, "cStat");
        p.cStat = digitsOnlyText(cStat, 3) ? std::stoi(cStat) : 0;
        p.xMotivo = protocolField(infProt, "xMotivo");
        const std::string tpAmb = protocolField(infProt, "tpAmb");
        p.tpAmb = digitsOnlyText(tpAmb, 1) ? tpAmb[0] - '0' : 0;
        p.chNFe = protocolField(infProt, "chNFe");
        p.nProt = protocolField(infProt, "nProt");
        p.digVal = protocolField(infProt, "digVal");
        p.dhRecbto = protocolField(infProt, "dhRecbto");
        p.xMsg = protocolField(infProt, "xMsg");
        return p;
    } catch (const xml::XmlError& e) {
        throw std::runtime_error(std::string("Protocolo da nota ilegível: ") + e.what());
    }
}

}  // namespace

bool ReadNote::authorised() const {
    return protocolo && statusAsHandled(protocolo->cStat) == 100 && protocolo->chNFe == chave &&
           digitsOnlyText(protocolo->nProt, 15) && protocolo->tpAmb == note.infNFe.ide.tpAmb &&
           !digestValue.empty() && protocolo->digVal == digestValue;
}

namespace {

// The identification, the issuer and the addressee when there is one.
void readHeader(InfNFe& n, xmlNode* inf) {
    xmlNode* ide = kid(inf, "ide");
    n.ide.cUF = whole(ide, "cUF");
    n.ide.mod = whole(ide, "mod");
    n.ide.serie = whole(ide, "serie");
    n.ide.nNF = whole(ide, "nNF");
    n.ide.dhEmi = txt(ide, "dhEmi");
    n.ide.tpEmis = whole(ide, "tpEmis");
    n.ide.tpAmb = whole(ide, "tpAmb");
    n.ide.dhCont = txt(ide, "dhCont");
    n.ide.xJust = txt(ide, "xJust");

    xmlNode* emit = kid(inf, "emit");
    n.emit.CNPJ = txt(emit, "CNPJ");
    n.emit.CPF = txt(emit, "CPF");
    n.emit.xNome = txt(emit, "xNome");
    n.emit.xFant = txt(emit, "xFant");
    n.emit.enderEmit = address(kid(emit, "enderEmit"));
    n.emit.IE = txt(emit, "IE");

    if (xmlNode* dest = kid(inf, "dest")) {
        Dest d;
        d.CNPJ = txt(dest, "CNPJ");
        d.CPF = txt(dest, "CPF");
        d.idEstrangeiro = txt(dest, "idEstrangeiro");
        d.xNome = txt(dest, "xNome");
        if (xmlNode* e = kid(dest, "enderDest")) d.enderDest = address(e);
        n.dest = std::move(d);
    }
}

// The items, in the order of the note.
void readItems(InfNFe& n, xmlNode* inf) {
    for (xmlNode* det : kids(inf, "det")) {
        Det d;
        d.nItem = std::atoi(attr(det, "nItem").c_str());
        xmlNode* p = kid(det, "prod");
        d.prod.cProd = txt(p, "cProd");
        d.prod.cEAN = txt(p, "cEAN");
        d.prod.xProd = txt(p, "xProd");
        d.prod.uCom = txt(p, "uCom");
        d.prod.qCom = dec(p, "qCom");
        d.prod.vUnCom = dec(p, "vUnCom");
        d.prod.vProd = dec(p, "vProd");
        d.prod.vFrete = optDec(p, "vFrete");
        d.prod.vSeg = optDec(p, "vSeg");
        d.prod.vDesc = optDec(p, "vDesc");
        d.prod.vOutro = optDec(p, "vOutro");
        d.prod.xPed = txt(p, "xPed");
        d.prod.nItemPed = txt(p, "nItemPed");
        d.imposto.vTotTrib = optDec(kid(det, "imposto"), "vTotTrib");
        d.infAdProd = txt(det, "infAdProd");
        n.det.push_back(std::move(d));
    }
}

// The totals, the payments with their cards, and the additional information.
void readTotalsAndPayments(InfNFe& n, xmlNode* inf) {
    xmlNode* total = kid(inf, "total");
    xmlNode* tot = kid(total, "ICMSTot");
    IcmsTot& t = n.total.ICMSTot;
    t.vICMS = dec(tot, "vICMS");
    t.vProd = dec(tot, "vProd");
    t.vFrete = dec(tot, "vFrete");
    t.vSeg = dec(tot, "vSeg");
    t.vDesc = dec(tot, "vDesc");
    t.vOutro = dec(tot, "vOutro");
    t.vNF = dec(tot, "vNF");
    t.vTotTrib = optDec(tot, "vTotTrib");
    n.total.ISSQNtot.vServ = dec(kid(total, "ISSQNtot"), "vServ");

    xmlNode* pag = kid(inf, "pag");
    for (xmlNode* dp : kids(pag, "detPag")) {
        DetPag p;
        p.indPag = txt(dp, "indPag");
        p.tPag = txt(dp, "tPag");
        p.xPag = txt(dp, "xPag");
        p.vPag = dec(dp, "vPag");
        if (xmlNode* card = kid(dp, "card")) {
            Card c;
            c.tpIntegra = whole(card, "tpIntegra");
            c.CNPJ = txt(card, "CNPJ");
            c.tBand = txt(card, "tBand");
            c.cAut = txt(card, "cAut");
            p.card = std::move(c);
        }
        n.pag.detPag.push_back(std::move(p));
    }
    n.pag.vTroco = optDec(pag, "vTroco");

    if (xmlNode* adic = kid(inf, "infAdic")) {
        InfAdic a;
        a.infAdFisco = txt(adic, "infAdFisco");
        a.infCpl = txt(adic, "infCpl");
        a.obsCont = observations(adic, "obsCont");
        a.obsFisco = observations(adic, "obsFisco");
        n.infAdic = std::move(a);
    }
}

}  // namespace

ReadNote readNote(const std::string& xmlText) {
    const xml::Doc doc = xml::parse(xmlText);
    xmlNode* root = xmlDocGetRootElement(doc.get());
    // The note is the root, or the one NFe of nfeProc, whose protNFe beside it holds its protocol.
    xmlNode* nfeProc = named(root, "nfeProc") ? root : nullptr;
    xmlNode* inf = nullptr;
    const xmlNode* nfe = nullptr;
    try {
        nfe = nfeProc ? xml::onlyChild(nfeProc, "NFe", xml::kAnyNamespace)
                      : (named(root, "NFe") ? root : nullptr);
        inf = const_cast<xmlNode*>(xml::onlyChild(nfe, "infNFe", xml::kAnyNamespace));
    } catch (const xml::XmlError& e) {
        throw std::runtime_error(std::string("XML da nota fora do padrão: ") + e.what());
    }
    if (!inf) throw std::runtime_error("XML sem o grupo infNFe");
    ReadNote r;
    InfNFe& n = r.note.infNFe;
    n.Id = attr(inf, "Id");
    r.chave = keyOf(n.Id, "NFe");

    readHeader(n, inf);
    readItems(n, inf);
    readTotalsAndPayments(n, inf);

    xmlNode* nota = inf->parent;
    if (xmlNode* supl = kid(nota, "infNFeSupl"))
        r.note.infNFeSupl = InfNFeSupl{txt(supl, "qrCode"), txt(supl, "urlChave")};
    try {
        const char* any = xml::kAnyNamespace;
        const xmlNode* reference = xml::onlyChild(
            xml::onlyChild(xml::onlyChild(nota, "Signature", any), "SignedInfo", any), "Reference", any);
        r.digestValue = xml::field(reference, "DigestValue", any).value_or(std::string());
    } catch (const xml::XmlError& e) {
        throw std::runtime_error(std::string("Assinatura da nota ilegível: ") + e.what());
    }

    if (nfeProc) r.protocolo = readInfProt(nfeProc, nfe);
    return r;
}

namespace {

// A CF-e is what a SAT device gives, read strictly: an element name without a namespace, a group
// present once, a field holding only text.
bool plainNamed(const xmlNode* n, const char* name) {
    return n->type == XML_ELEMENT_NODE && n->ns == nullptr && xmlStrEqual(n->name, BAD_CAST name);
}

// The one child of that name; nullptr when there is none or more than one.
xmlNode* onlyChild(xmlNode* parent, const char* name) {
    try {
        return const_cast<xmlNode*>(xml::onlyChild(parent, name, xml::kNoNamespace));
    } catch (const xml::XmlError&) {
        return nullptr;
    }
}

bool digitsOnly(std::string_view t, std::size_t least, std::size_t most) {
    if (t.size() < least || t.size() > most) return false;
    for (char ch : t)
        if (ch < '0' || ch > '9') return false;
    return true;
}

// The digits of a field of a group (ide, emit): present once, text only, least to most digits.
std::string groupDigits(xmlNode* group, const char* groupName, const char* name, std::size_t least,
                        std::size_t most) {
    xmlNode* n = onlyChild(group, name);
    std::string t;
    bool ok = n != nullptr;
    if (ok) {
        try {
            t = xml::ownText(n);
        } catch (const xml::XmlError&) {
            ok = false;
        }
    }
    if (!ok || !digitsOnly(t, least, most))
        throw std::runtime_error(std::string(groupName) + "/" + name + " ausente ou inválido");
    return t;
}

// The CF-e's key: cUF(2) AAMM(4) CNPJ(14) mod(2) nserieSAT(9) nCFe(6) cNF(6) cDV(1); AAMM is the
// year and month of the emission date dEmi (AAAAMMDD).
void checkCfeKey(const std::string& chave, const std::string& cUF, const std::string& dEmi,
                 const std::string& cnpj, int mod, const std::string& nserieSAT, int nCFe) {
    if (keyCheckDigit(std::string_view(chave).substr(0, 43)) != chave[43] - '0')
        throw std::runtime_error("o dígito verificador da chave do CF-e não confere");
    auto inteiro = [&](std::size_t at, std::size_t n) { return std::stol(chave.substr(at, n)); };
    if (chave.compare(0, 2, cUF) != 0) throw std::runtime_error("o cUF da chave do CF-e não é o do XML");
    if (chave.compare(2, 4, dEmi, 2, 4) != 0)
        throw std::runtime_error("o ano e mês da chave do CF-e não são os da emissão (dEmi)");
    if (chave.compare(6, 14, cnpj) != 0)
        throw std::runtime_error("o CNPJ da chave do CF-e não é o do emitente");
    if (inteiro(20, 2) != mod) throw std::runtime_error("o modelo da chave do CF-e não é o do XML");
    if (inteiro(22, 9) != std::stol(nserieSAT))
        throw std::runtime_error("a série SAT da chave do CF-e não é a do XML");
    if (inteiro(31, 6) != nCFe) throw std::runtime_error("o número da chave do CF-e não é o do XML");
}

}  // namespace

ReadCfe readCfe(const std::string& xmlText) {
    if (xmlText.empty()) throw std::runtime_error("resposta vazia");
    const xml::Doc doc = xml::parse(xmlText);
    if (doc->intSubset || doc->extSubset) throw std::runtime_error("XML com DTD");
    xmlNode* root = xmlDocGetRootElement(doc.get());
    if (!root || !plainNamed(root, "CFe")) throw std::runtime_error("o elemento raiz não é CFe");
    xmlNode* inf = onlyChild(root, "infCFe");
    if (!inf) throw std::runtime_error("infCFe ausente");
    ReadCfe c;
    const std::string id = attr(inf, "Id");
    if (id.size() != 47 || id.compare(0, 3, "CFe") != 0 ||
        !digitsOnly(std::string_view(id).substr(3), 44, 44))
        throw std::runtime_error("infCFe/@Id inválido");
    c.chave = id.substr(3);
    xmlNode* ide = onlyChild(inf, "ide");
    if (!ide) throw std::runtime_error("ide ausente");
    c.nCFe = std::stoi(groupDigits(ide, "ide", "nCFe", 1, 6));
    c.mod = std::stoi(groupDigits(ide, "ide", "mod", 2, 2));
    if (c.mod != 59) throw std::runtime_error("ide/mod não é 59");
    c.nserieSAT = groupDigits(ide, "ide", "nserieSAT", 1, 9);
    const std::string cUF = groupDigits(ide, "ide", "cUF", 2, 2);
    c.dEmi = groupDigits(ide, "ide", "dEmi", 8, 8);
    xmlNode* emitente = onlyChild(inf, "emit");
    if (!emitente) throw std::runtime_error("emit ausente");
    const std::string cnpj = groupDigits(emitente, "emit", "CNPJ", 14, 14);
    checkCfeKey(c.chave, cUF, c.dEmi, cnpj, c.mod, c.nserieSAT, c.nCFe);
    c.tpAmb = whole(ide, "tpAmb");
    c.hEmi = txt(ide, "hEmi");
    c.numeroCaixa = txt(ide, "numeroCaixa");
    c.assinaturaQRCODE = txt(ide, "assinaturaQRCODE");
    xmlNode* emit = kid(inf, "emit");
    c.emitCNPJ = txt(emit, "CNPJ");
    c.emitXNome = txt(emit, "xNome");
    c.emitXFant = txt(emit, "xFant");
    c.emitIE = txt(emit, "IE");
    c.emitIM = txt(emit, "IM");
    xmlNode* ender = kid(emit, "enderEmit");
    c.emitXLgr = txt(ender, "xLgr");
    c.emitNro = txt(ender, "nro");
    c.emitXBairro = txt(ender, "xBairro");
    c.emitXMun = txt(ender, "xMun");
    c.emitCEP = txt(ender, "CEP");
    xmlNode* dest = kid(inf, "dest");
    c.destCNPJ = txt(dest, "CNPJ");
    c.destCPF = txt(dest, "CPF");
    c.destXNome = txt(dest, "xNome");
    for (xmlNode* det : kids(inf, "det")) {
        CfeItem i;
        i.nItem = std::atoi(attr(det, "nItem").c_str());
        xmlNode* p = kid(det, "prod");
        i.cProd = txt(p, "cProd");
        i.xProd = txt(p, "xProd");
        i.uCom = txt(p, "uCom");
        i.qCom = dec(p, "qCom");
        i.vUnCom = dec(p, "vUnCom");
        i.vProd = dec(p, "vProd");
        i.vDesc = dec(p, "vDesc");
        i.vOutro = dec(p, "vOutro");
        i.vItem = dec(p, "vItem");
        i.vItem12741 = dec(kid(det, "imposto"), "vItem12741");
        c.det.push_back(std::move(i));
    }
    xmlNode* total = kid(inf, "total");
    c.vProd = dec(kid(total, "ICMSTot"), "vProd");
    xmlNode* descAcr = kid(total, "DescAcrEntr");
    c.vDesc = dec(descAcr, "vDescSubtot");
    c.vAcresSubtot = dec(descAcr, "vAcresSubtot");
    c.vCFe = dec(total, "vCFe");
    c.vCFeLei12741 = dec(total, "vCFeLei12741");
    xmlNode* pgto = kid(inf, "pgto");
    for (xmlNode* mp : kids(pgto, "MP"))
        c.pgto.push_back({txt(mp, "cMP"), dec(mp, "vMP")});
    c.vTroco = dec(pgto, "vTroco");
    xmlNode* adic = kid(inf, "infAdic");
    c.infCpl = txt(adic, "infCpl");
    c.obsFisco = observations(adic, "obsFisco");
    return c;
}

}  // namespace pdv::platform::fiscal
