// A note's XML read once and worked on in memory: its totals checked, its infNFe signed, its
// NFC-e supplement added and the whole note validated against the official schema, all on the
// same tree, which is then written out once. The text-in, text-out routines (checkTotals,
// signNote, withNfceSupplement, validate) are these same steps on a tree of their own.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/fiscal/certificate.h"
#include "platform/fiscal/schema.h"

struct _xmlDoc;  // libxml2's xmlDoc

namespace pdv::platform::fiscal {

struct InfNFeSupl;  // nota.h

class NoteDocument {
  public:
    // Reads the text (no network, no entities, no DTD); throws xml::XmlError (a
    // std::runtime_error) with libxml2's message when it is not well-formed.
    explicit NoteDocument(const std::string& xmlText);
    ~NoteDocument();
    NoteDocument(const NoteDocument&) = delete;
    NoteDocument& operator=(const NoteDocument&) = delete;

    // The layout's rules for the totals (totals.h): one text per rule broken, empty when they add
    // up. Throws std::runtime_error when the text is not a note.
    std::vector<std::string> checkTotals() const;
    // Signs infNFe (xml_signature.h: signNote), replacing a signature already there. Throws
    // SignatureError, and the tree is then left half-signed: the caller drops it.
    void sign(const Certificate& cert);
    // The signature's DigestValue (Base64); empty when the note is not signed.
    std::string digestValue() const;
    // Puts infNFeSupl right after infNFe, replacing one already there (qrcode_nfce.h).
    void addNfceSupplement(const InfNFeSupl& supl);
    // The note as it stands against `schemaFile` (a bare name is looked up in schemaFolder()).
    ValidationResult validate(const std::filesystem::path& schemaFile) const;
    // The text: with an XML declaration only when the text read had one, no line breaks added.
    std::string text() const;

    _xmlDoc* doc() const { return doc_; }

  private:
    _xmlDoc* doc_ = nullptr;
    bool declaration_ = false;
};

}  // namespace pdv::platform::fiscal
