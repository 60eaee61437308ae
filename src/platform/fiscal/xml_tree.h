// libxml2 helpers shared by the fiscal layer's own code: read a note's text, find its groups,
// write it back without changing anything else. Not for use outside platform/fiscal.
#pragma once

#include <libxml/tree.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace pdv::platform::fiscal::xml {

inline constexpr const char* kNfeNs = "http://www.portalfiscal.inf.br/nfe";
inline constexpr const char* kDsigNs = "http://www.w3.org/2000/09/xmldsig#";

// Initialises libxml2 once for the process; safe from any thread. Every use of libxml2 in this
// layer calls it first (parse below does).
void initLibxml();

class XmlError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct DocFree {
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
using Doc = std::unique_ptr<xmlDoc, DocFree>;

// Reads the text (no network, no entities, no DTD); throws XmlError with libxml2's message.
Doc parse(const std::string& xmlText);
// The text again, with an XML declaration only when the original had one, and no line break
// added at the end.
std::string serialize(xmlDoc* doc, bool withDeclaration);
bool hasDeclaration(const std::string& xmlText);

bool is(const xmlNode* node, const char* name, const char* ns);
xmlNode* child(xmlNode* parent, const char* name, const char* ns);
// The first NFe element in document order: a note's root, or inside nfeProc or a batch.
xmlNode* findNfe(xmlNode* node);
std::string text(const xmlNode* node);

}  // namespace pdv::platform::fiscal::xml
