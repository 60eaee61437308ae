#include "platform/fiscal/xml_tree.h"
#include "platform/fiscal/note_document.h"
#include "platform/text/ascii.h"

#include <libxml/parser.h>
#include <libxml/xmlsave.h>

#include <cstdint>
#include <mutex>

namespace pdv::platform::fiscal::xml {

void initLibxml() {
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

Doc parse(const std::string& xmlText) {
    if (xmlText.size() > static_cast<size_t>(INT32_MAX)) throw XmlError("XML grande demais");
    initLibxml();
    xmlResetLastError();
    Doc doc(xmlReadMemory(xmlText.data(), static_cast<int>(xmlText.size()), "nota.xml", "UTF-8",
                          XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!doc) {
        const xmlError* error = xmlGetLastError();
        const std::string detail(error && error->message ? text::trimBlanks(error->message)
                                                         : "texto ilegível");
        throw XmlError("XML da nota inválido: " + detail);
    }
    return doc;
}

std::string serialize(xmlDoc* doc, bool withDeclaration) {
    xmlBuffer* buffer = xmlBufferCreate();
    if (!buffer) throw XmlError("sem memória para gravar o XML");
    xmlSaveCtxt* save = xmlSaveToBuffer(buffer, "UTF-8", withDeclaration ? 0 : XML_SAVE_NO_DECL);
    bool ok = save && xmlSaveDoc(save, doc) >= 0;
    if (save) ok = xmlSaveClose(save) >= 0 && ok;
    std::string out = ok ? std::string(reinterpret_cast<const char*>(xmlBufferContent(buffer)),
                                       static_cast<size_t>(xmlBufferLength(buffer)))
                         : std::string();
    xmlBufferFree(buffer);
    if (!ok) throw XmlError("falha ao gravar o XML");
    // libxml2 ends the declaration and the document with a line break; the note's text has neither.
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    if (withDeclaration) {
        auto end = out.find("?>");
        if (end != std::string::npos && out.compare(end + 2, 1, "\n") == 0) out.erase(end + 2, 1);
    }
    return out;
}

bool hasDeclaration(const std::string& xmlText) {
    size_t start = xmlText.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    return xmlText.compare(start, 5, "<?xml") == 0;
}

bool is(const xmlNode* node, const char* name, const char* ns) {
    return node && node->type == XML_ELEMENT_NODE && xmlStrEqual(node->name, BAD_CAST name) && node->ns &&
           xmlStrEqual(node->ns->href, BAD_CAST ns);
}

xmlNode* child(xmlNode* parent, const char* name, const char* ns) {
    for (xmlNode* c = parent ? parent->children : nullptr; c; c = c->next)
        if (is(c, name, ns)) return c;
    return nullptr;
}

xmlNode* findNfe(xmlNode* node) {
    for (; node; node = node->next) {
        if (is(node, "NFe", kNfeNs)) return node;
        if (node->type == XML_ELEMENT_NODE)
            if (xmlNode* found = findNfe(node->children)) return found;
    }
    return nullptr;
}

std::string text(const xmlNode* node) {
    if (!node) return {};
    xmlChar* content = xmlNodeGetContent(node);
    std::string out = content ? reinterpret_cast<const char*>(content) : "";
    xmlFree(content);
    return out;
}

const char* const kAnyNamespace = "*";

namespace {

bool matches(const xmlNode* node, const char* name, const char* ns) {
    if (!node || node->type != XML_ELEMENT_NODE || !xmlStrEqual(node->name, BAD_CAST name)) return false;
    if (ns == kAnyNamespace) return true;
    if (ns == kNoNamespace) return node->ns == nullptr;
    return node->ns && xmlStrEqual(node->ns->href, BAD_CAST ns);
}

}  // namespace

const xmlNode* onlyChild(const xmlNode* parent, const char* name, const char* ns) {
    const xmlNode* found = nullptr;
    for (const xmlNode* c = parent ? parent->children : nullptr; c; c = c->next) {
        if (!matches(c, name, ns)) continue;
        if (found) throw XmlError(std::string("o elemento ") + name + " aparece mais de uma vez");
        found = c;
    }
    return found;
}

std::string ownText(const xmlNode* element) {
    std::string out;
    for (const xmlNode* c = element->children; c; c = c->next) {
        if (c->type != XML_TEXT_NODE && c->type != XML_CDATA_SECTION_NODE)
            throw XmlError(std::string("o elemento ") + reinterpret_cast<const char*>(element->name) +
                           " não contém só texto");
        if (c->content) out += reinterpret_cast<const char*>(c->content);
    }
    return out;
}

std::optional<std::string> field(const xmlNode* parent, const char* name, const char* ns) {
    const xmlNode* n = onlyChild(parent, name, ns);
    if (!n) return std::nullopt;
    return ownText(n);
}

}  // namespace pdv::platform::fiscal::xml

namespace pdv::platform::fiscal {

NoteDocument::NoteDocument(const std::string& xmlText)
    : doc_(xml::parse(xmlText).release()), declaration_(xml::hasDeclaration(xmlText)) {}

NoteDocument::~NoteDocument() {
    xmlFreeDoc(doc_);
}

std::string NoteDocument::text() const {
    return xml::serialize(doc_, declaration_);
}

}  // namespace pdv::platform::fiscal
