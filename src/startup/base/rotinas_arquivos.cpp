// Zip extraction and plain file downloads.
#include <fstream>
#include <vector>

#include "platform/http/http.h"
#include "platform/paths/paths.h"
#include "platform/text/ascii.h"
#include "startup/base/minizip_library.h"
#include "startup/base/outgoing_request.h"
#include "startup/base/rotinas.h"

namespace pdv::startup {

namespace fs = std::filesystem;

namespace {

// An entry name from an archive as a relative path inside the target folder, or empty when it
// could leave it (absolute, drive letter, "..", NUL, control characters).
fs::path entradaSegura(std::string nome) {
    for (char& c : nome) {
        if (c == '\\') c = '/';
        if (static_cast<unsigned char>(c) < 0x20) return {};
    }
    if (nome.empty() || nome.front() == '/') return {};
    if (nome.size() >= 2 && nome[1] == ':') return {};
    fs::path rel;
    std::size_t start = 0;
    while (start <= nome.size()) {
        std::size_t end = nome.find('/', start);
        if (end == std::string::npos) end = nome.size();
        std::string part = nome.substr(start, end - start);
        if (part == "..") return {};
        if (!part.empty() && part != ".") rel /= part;
        start = end + 1;
    }
    return rel;
}

}  // namespace

void Descompactar(const fs::path& arquivoZip, const fs::path& pasta) {
    const MinizipApi& api = minizipLibrary().get();
    std::unique_ptr<void, decltype(api.close)> zip(api.open64(arquivoZip.string().c_str()), api.close);
    if (!zip) throw std::runtime_error("arquivo zip inválido ou ausente: " + arquivoZip.string());
    fs::create_directories(pasta);
    int rc = api.goToFirstFile(zip.get());
    std::vector<char> buffer(64 * 1024);
    while (rc == UNZ_OK) {
        unz_file_info64 info{};
        char nome[1024];
        if (api.getCurrentFileInfo64(zip.get(), &info, nome, sizeof nome, nullptr, 0, nullptr, 0) != UNZ_OK) {
            throw std::runtime_error("arquivo zip danificado: " + arquivoZip.string());
        }
        std::string entrada(nome);
        fs::path rel = entradaSegura(entrada);
        if (rel.empty()) throw std::runtime_error("entrada recusada no arquivo zip: " + entrada);
        fs::path destino = pasta / rel;
        if (!entrada.empty() && (entrada.back() == '/' || entrada.back() == '\\')) {
            fs::create_directories(destino);
        } else {
            fs::create_directories(destino.parent_path());
            if (api.openCurrentFile(zip.get()) != UNZ_OK) {
                throw std::runtime_error("arquivo zip danificado: " + arquivoZip.string());
            }
            fs::path temp = destino;
            temp += ".part";
            {
                std::ofstream out(temp, std::ios::binary | std::ios::trunc);
                if (!out) {
                    api.closeCurrentFile(zip.get());
                    throw std::runtime_error("não foi possível gravar " + temp.string());
                }
                int n;
                while ((n = api.readCurrentFile(zip.get(), buffer.data(),
                                                static_cast<unsigned>(buffer.size()))) > 0) {
                    out.write(buffer.data(), n);
                }
                out.close();
                if (n < 0 || api.closeCurrentFile(zip.get()) != UNZ_OK || !out) {
                    std::error_code ec;
                    fs::remove(temp, ec);
                    throw std::runtime_error("arquivo zip danificado: " + arquivoZip.string());
                }
            }
            fs::rename(temp, destino);
        }
        rc = api.goToNextFile(zip.get());
    }
    if (rc != UNZ_END_OF_LIST_OF_FILE)
        throw std::runtime_error("arquivo zip danificado: " + arquivoZip.string());
}

bool BaixarArquivo(const std::string& endereco, const std::string& nomeArquivo, const std::string& pastaDada,
                   std::string& erro) {
    erro.clear();
    // The folder is taken trimmed: one of blanks is no folder.
    const std::string pasta(platform::text::trimBlanks(pastaDada));
    if (pasta.empty()) {
        erro = "Diretório de destino não informado.";
        return false;
    }
    fs::path destino = platform::paths::safeChild(pasta, nomeArquivo);
    if (destino.empty()) {
        erro = "Nome de arquivo inválido: " + nomeArquivo;
        return false;
    }
    std::error_code ec;
    fs::create_directories(pasta, ec);

    const platform::http::Response resp =
        platform::http::download(OutgoingRequest(CallKind::FileDownload, "GET", endereco).build(), destino);
    if (!resp.transportOk()) {
        // "Falha HTTPMethod em <url> (código <n>)" with the transport's own words after the code:
        // the code is libcurl's, which alone does not say what failed (60 a certificate not
        // trusted, 6 a name that does not resolve), and the callers only log or show this text.
        erro = "Falha HTTPMethod em " + maskUrlForLog(endereco) + " (código " +
               std::to_string(resp.curlCode) + (resp.error.empty() ? "" : ": " + resp.error) + ")";
        return false;
    }
    if (resp.status < 200 || resp.status > 299) {
        erro = "HTTP " + std::to_string(resp.status) + " ao baixar " + maskUrlForLog(endereco);
        return false;
    }
    return true;
}

}  // namespace pdv::startup
