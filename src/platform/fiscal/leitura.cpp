#include "platform/fiscal/leitura.h"

#include <cstdlib>
#include <stdexcept>
#include <string_view>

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

xmlNode* find(xmlNode* node, const char* name) {
    for (; node; node = node->next) {
        if (named(node, name)) return node;
        if (node->type == XML_ELEMENT_NODE)
            if (xmlNode* inner = find(node->children, name)) return inner;
    }
    return nullptr;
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

}  // namespace

bool ReadNote::authorised() const {
    return protocolo && statusAsHandled(protocolo->cStat) == 100 && !protocolo->nProt.empty();
}

ReadNote readNote(const std::string& xmlText) {
    const xml::Doc doc = xml::parse(xmlText);
    xmlNode* root = xmlDocGetRootElement(doc.get());
    xmlNode* inf = find(root, "infNFe");
    if (!inf) throw std::runtime_error("XML sem o grupo infNFe");
    ReadNote r;
    InfNFe& n = r.note.infNFe;
    n.Id = attr(inf, "Id");
    r.chave = keyOf(n.Id, "NFe");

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

    xmlNode* nfe = inf->parent;
    if (xmlNode* supl = kid(nfe, "infNFeSupl"))
        r.note.infNFeSupl = InfNFeSupl{txt(supl, "qrCode"), txt(supl, "urlChave")};
    r.digestValue = xml::text(find(kid(nfe, "Signature"), "DigestValue"));

    if (xmlNode* infProt = find(root, "infProt")) {
        InfProt p;
        p.cStat = whole(infProt, "cStat");
        p.xMotivo = txt(infProt, "xMotivo");
        p.nProt = txt(infProt, "nProt");
        p.dhRecbto = txt(infProt, "dhRecbto");
        p.xMsg = txt(infProt, "xMsg");
        r.protocolo = std::move(p);
    }
    return r;
}

namespace {

// A CF-e is what a SAT device gives, read strictly: an element name without a namespace, a group
// present once, a field holding only text.
bool plainNamed(const xmlNode* n, const char* name) {
    return n->type == XML_ELEMENT_NODE && n->ns == nullptr && xmlStrEqual(n->name, BAD_CAST name);
}

xmlNode* onlyChild(xmlNode* parent, const char* name) {
    xmlNode* found = nullptr;
    for (xmlNode* c = parent->children; c; c = c->next) {
        if (!plainNamed(c, name)) continue;
        if (found) return nullptr;
        found = c;
    }
    return found;
}

bool digitsOnly(std::string_view t, std::size_t least, std::size_t most) {
    if (t.size() < least || t.size() > most) return false;
    for (char ch : t)
        if (ch < '0' || ch > '9') return false;
    return true;
}

std::string ideDigits(xmlNode* ide, const char* name, std::size_t least, std::size_t most) {
    xmlNode* n = onlyChild(ide, name);
    std::string t;
    bool ok = n != nullptr;
    for (xmlNode* c = n ? n->children : nullptr; ok && c; c = c->next) {
        if (c->type != XML_TEXT_NODE)
            ok = false;
        else if (c->content)
            t += reinterpret_cast<const char*>(c->content);
    }
    if (!ok || !digitsOnly(t, least, most))
        throw std::runtime_error(std::string("ide/") + name + " ausente ou inválido");
    return t;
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
    c.nCFe = std::stoi(ideDigits(ide, "nCFe", 1, 6));
    c.mod = std::stoi(ideDigits(ide, "mod", 2, 2));
    if (c.mod != 59) throw std::runtime_error("ide/mod não é 59");
    c.nserieSAT = ideDigits(ide, "nserieSAT", 1, 9);
    c.tpAmb = whole(ide, "tpAmb");
    c.dEmi = txt(ide, "dEmi");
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
