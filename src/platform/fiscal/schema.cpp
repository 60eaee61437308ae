#include "platform/fiscal/schema.h"

#include <libxml/parser.h>
#include <libxml/xmlschemas.h>

#include <climits>

#include <map>
#include <memory>
#include <mutex>

#include "platform/fiscal/note_document.h"
#include "platform/fiscal/xml_tree.h"
#include "platform/paths/paths.h"
#include "platform/text/ascii.h"

namespace pdv::platform::fiscal {

namespace {

// Collects libxml2's structured errors of one parse or validation.
void collect(void* context, xmlErrorPtr error) {
    if (!error || !error->message) return;
    auto* messages = static_cast<std::vector<std::string>*>(context);
    std::string text(platform::text::trimBlanks(error->message));
    if (error->line > 0) text = "linha " + std::to_string(error->line) + ": " + text;
    messages->push_back(std::move(text));
}

struct CompiledSchema {
    xmlSchemaPtr schema = nullptr;
    std::vector<std::string> errors;  // why it could not be compiled
    ~CompiledSchema() {
        if (schema) xmlSchemaFree(schema);
    }
};

// One compiled schema per file for the whole process. The map's mutex guards only the lookup;
// the compilation of one file happens once, under its own once_flag.
struct Entry {
    std::once_flag once;
    CompiledSchema compiled;
};

const CompiledSchema& compiledSchema(const std::filesystem::path& file) {
    static std::mutex mutex;
    static std::map<std::filesystem::path, std::unique_ptr<Entry>> entries;
    Entry* entry = nullptr;
    {
        std::lock_guard lock(mutex);
        auto& slot = entries[file];
        if (!slot) slot = std::make_unique<Entry>();
        entry = slot.get();
    }
    std::call_once(entry->once, [&] {
        CompiledSchema& c = entry->compiled;
        std::error_code error;
        if (!std::filesystem::is_regular_file(file, error)) {
            c.errors.push_back("Schema não encontrado: " + file.string());
            return;
        }
        xmlSchemaParserCtxtPtr parser = xmlSchemaNewParserCtxt(file.string().c_str());
        if (!parser) {
            c.errors.push_back("Schema não encontrado: " + file.string());
            return;
        }
        xmlSchemaSetParserStructuredErrors(parser, &collect, &c.errors);
        c.schema = xmlSchemaParse(parser);
        xmlSchemaFreeParserCtxt(parser);
        if (!c.schema && c.errors.empty()) c.errors.push_back("Schema inválido: " + file.string());
    });
    return entry->compiled;
}

}  // namespace

std::filesystem::path schemaFolder() {
    return paths::applicationFolder() / "schemas" / "NFe";
}

namespace {

// The compiled schema of `schemaFile` (a bare name: in schemaFolder()); nullptr, with the
// messages in `result`, when it cannot be read.
xmlSchemaPtr schemaFor(const std::filesystem::path& schemaFile, ValidationResult& result) {
    const std::filesystem::path file =
        schemaFile.has_parent_path() ? schemaFile : schemaFolder() / schemaFile;
    const CompiledSchema& compiled = compiledSchema(std::filesystem::absolute(file).lexically_normal());
    if (!compiled.schema) {
        result.messages = compiled.errors;
        if (result.messages.empty()) result.messages.push_back("Schema inválido: " + file.string());
    }
    return compiled.schema;
}

void validateTree(xmlDoc* doc, xmlSchemaPtr schema, ValidationResult& result) {
    xmlSchemaValidCtxtPtr context = xmlSchemaNewValidCtxt(schema);
    if (!context) {
        result.messages.push_back("Sem memória para validar o XML");
        return;
    }
    xmlSchemaSetValidStructuredErrors(context, &collect, &result.messages);
    const int rc = xmlSchemaValidateDoc(context, doc);
    xmlSchemaFreeValidCtxt(context);
    result.ok = rc == 0;
    if (!result.ok && result.messages.empty()) result.messages.push_back("XML fora do schema");
}

}  // namespace

ValidationResult NoteDocument::validate(const std::filesystem::path& schemaFile) const {
    ValidationResult result;
    if (xmlSchemaPtr schema = schemaFor(schemaFile, result)) validateTree(doc_, schema, result);
    return result;
}

ValidationResult validate(std::string_view xml, const std::filesystem::path& schemaFile) {
    xml::initLibxml();
    ValidationResult result;
    xmlSchemaPtr schema = schemaFor(schemaFile, result);
    if (!schema) return result;

    if (xml.size() > static_cast<std::size_t>(INT_MAX)) {
        result.messages.push_back("XML grande demais");
        return result;
    }
    xmlParserCtxtPtr parser = xmlNewParserCtxt();
    if (!parser) {
        result.messages.push_back("Sem memória para ler o XML");
        return result;
    }
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
        xmlCtxtReadMemory(parser, xml.data(), static_cast<int>(xml.size()), "nota.xml", "UTF-8",
                          XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
        &xmlFreeDoc);
    if (!doc) collect(&result.messages, xmlCtxtGetLastError(parser));
    xmlFreeParserCtxt(parser);
    if (!doc) {
        if (result.messages.empty()) result.messages.push_back("XML inválido");
        return result;
    }

    validateTree(doc.get(), schema, result);
    return result;
}

}  // namespace pdv::platform::fiscal
