#include "platform/fiscal/totals.h"

#include <array>
#include <stdexcept>

#include "platform/fiscal/decimal.h"
#include "platform/fiscal/note_document.h"
#include "platform/fiscal/xml_tree.h"

namespace pdv::platform::fiscal {

namespace {

const char* const kNs = xml::kNfeNs;

// The child element's value as a number; 0 when the element is absent.
Decimal value(xmlNode* parent, const char* name) {
    xmlNode* node = parent ? xml::child(parent, name, kNs) : nullptr;
    if (!node) return Decimal();
    try {
        return Decimal::parse(xml::text(node));
    } catch (const std::exception&) {
        throw std::runtime_error(std::string("Valor inválido em ") + name + ": " + xml::text(node));
    }
}

// The only element child of a choice group (ICMS/ICMS00, IPI/IPITrib, ...), when there is one.
xmlNode* onlyGroup(xmlNode* parent) {
    if (!parent) return nullptr;
    for (xmlNode* c = parent->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE) return c;
    return nullptr;
}

std::string money(const Decimal& d) {
    std::string t = d.text(2);
    for (char& c : t)
        if (c == '.') c = ',';
    return t;
}

// The totals of ICMSTot that the items add up to, in the order of the layout's sum.
enum Total { vProd, vDesc, vICMSDeson, vST, vFCPST, vFrete, vSeg, vOutro, vII, vIPI, vIPIDevol, kTotals };
constexpr std::array<const char*, kTotals> kNames = {
    "vProd", "vDesc", "vICMSDeson", "vST", "vFCPST", "vFrete", "vSeg", "vOutro", "vII", "vIPI", "vIPIDevol"};

}  // namespace

std::vector<std::string> checkTotals(std::string_view text) {
    return NoteDocument(std::string(text)).checkTotals();
}

std::vector<std::string> NoteDocument::checkTotals() const {
    xmlNode* nfe = xml::findNfe(xmlDocGetRootElement(doc_));
    xmlNode* inf = nfe ? xml::child(nfe, "infNFe", kNs) : nullptr;
    if (!inf) throw std::runtime_error("XML sem o grupo infNFe");

    std::array<Decimal, kTotals> items{};
    Decimal itemsTotTrib;
    for (xmlNode* det = inf->children; det; det = det->next) {
        if (!xml::is(det, "det", kNs)) continue;
        xmlNode* prod = xml::child(det, "prod", kNs);
        xmlNode* indTot = prod ? xml::child(prod, "indTot", kNs) : nullptr;
        // An item that does not enter the note's value (indTot 0) is out of vProd only.
        if (!indTot || xml::text(indTot) == "1") items[vProd] = items[vProd] + value(prod, "vProd");
        items[vDesc] = items[vDesc] + value(prod, "vDesc");
        items[vFrete] = items[vFrete] + value(prod, "vFrete");
        items[vSeg] = items[vSeg] + value(prod, "vSeg");
        items[vOutro] = items[vOutro] + value(prod, "vOutro");

        xmlNode* imposto = xml::child(det, "imposto", kNs);
        itemsTotTrib = itemsTotTrib + value(imposto, "vTotTrib");
        xmlNode* icms = onlyGroup(imposto ? xml::child(imposto, "ICMS", kNs) : nullptr);
        items[vST] = items[vST] + value(icms, "vICMSST");
        items[vFCPST] = items[vFCPST] + value(icms, "vFCPST");
        xmlNode* deduz = icms ? xml::child(icms, "indDeduzDeson", kNs) : nullptr;
        if (deduz && xml::text(deduz) == "1")
            items[vICMSDeson] = items[vICMSDeson] + value(icms, "vICMSDeson");
        xmlNode* ipi = imposto ? xml::child(imposto, "IPI", kNs) : nullptr;
        items[vIPI] = items[vIPI] + value(ipi ? xml::child(ipi, "IPITrib", kNs) : nullptr, "vIPI");
        items[vII] = items[vII] + value(imposto ? xml::child(imposto, "II", kNs) : nullptr, "vII");
        xmlNode* devol = xml::child(det, "impostoDevol", kNs);
        items[vIPIDevol] =
            items[vIPIDevol] + value(devol ? xml::child(devol, "IPI", kNs) : nullptr, "vIPIDevol");
    }

    xmlNode* total = xml::child(inf, "total", kNs);
    xmlNode* icmsTot = total ? xml::child(total, "ICMSTot", kNs) : nullptr;
    if (!icmsTot) throw std::runtime_error("XML sem o grupo ICMSTot");
    std::vector<std::string> problems;
    for (int t = 0; t < kTotals; ++t) {
        const Decimal written = value(icmsTot, kNames[t]);
        // vICMSDeson in the total is every item's relief; only the deducted part enters vNF.
        if (t == vICMSDeson) continue;
        if (written != items[t])
            problems.push_back(std::string("Total ") + kNames[t] + " " + money(written) +
                               " difere da soma dos itens " + money(items[t]));
    }
    // The approximate taxes, when the note states them, are its items' too.
    if (xml::child(icmsTot, "vTotTrib", kNs)) {
        const Decimal written = value(icmsTot, "vTotTrib");
        if (written != itemsTotTrib)
            problems.push_back("Total vTotTrib " + money(written) + " difere da soma dos itens " +
                               money(itemsTotTrib));
    }
    xmlNode* issqn = xml::child(total, "ISSQNtot", kNs);
    const Decimal sum = items[vProd] - items[vDesc] - items[vICMSDeson] + items[vST] + items[vFCPST] +
                        items[vFrete] + items[vSeg] + items[vOutro] + items[vII] + items[vIPI] +
                        items[vIPIDevol] + value(issqn, "vServ");
    const Decimal vNF = value(icmsTot, "vNF");
    if (vNF != sum)
        problems.push_back("Total da nota (vNF) " + money(vNF) +
                           " difere da soma dos itens pela regra do leiaute " + money(sum));
    return problems;
}

}  // namespace pdv::platform::fiscal
