// Validation of a note or a batch against the layout's official schemas.
//
// The schemas are data kept in the repository (data/schemas/nfe) and copied beside the program as
// schemas/NFe/. Each schema file is compiled once per process, on its first use, and shared by
// every thread afterwards (a compiled schema is read-only; each validation has its own context).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace pdv::platform::fiscal {

inline constexpr const char* kNoteSchema = "nfe_v4.00.xsd";
inline constexpr const char* kBatchSchema = "enviNFe_v4.00.xsd";

struct ValidationResult {
    bool ok = false;
    std::vector<std::string> messages;  // one per error, with its line
};

// The folder of the schemas beside the program: applicationFolder()/schemas/NFe.
std::filesystem::path schemaFolder();

// Validates `xml` against `schemaFile` (a path; a bare name is looked up in schemaFolder()).
// A text that is not well-formed, or a schema that cannot be read, gives ok false with a message.
ValidationResult validate(std::string_view xml, const std::filesystem::path& schemaFile);

}  // namespace pdv::platform::fiscal
