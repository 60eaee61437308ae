// The shop's digital certificate (a PKCS#12 file) for a fiscal document's set-up: the file under
// certificados/ beside the executable, resolved or downloaded when it is not there yet, and the
// check of its expiry.
//
// The folder is made readable by its owner only (0700) and a downloaded file likewise (0600). Only
// a plain base name of the record's file name is used, so a name cannot climb out of the folder.
// The password is never logged.
#pragma once

#include <filesystem>
#include <string>

#include "platform/dialogs/dialogs.h"
#include "platform/json/json.h"
#include "startup/backoffice/backoffice.h"

namespace pdv::printing {

// A stop of the fiscal set-up or of the recording: the error box has been shown (as MsgErro shows
// it) and the operation ends silently, as with MsgErro; the stop carries the message, so the
// caller that logs it names the cause.
class ParadaFiscal : public platform::dialogs::SilentAbort {
  public:
    explicit ParadaFiscal(std::string mensagem) : mensagem_(std::move(mensagem)) {}
    const char* what() const noexcept override { return mensagem_.c_str(); }

  private:
    std::string mensagem_;
};

// Shows the message in an error box, then raises ParadaFiscal.
[[noreturn]] void PararEmissaoFiscal(const std::string& mensagem);

// certificados/ beside the executable, created readable by its owner only (0700) when missing.
std::filesystem::path PastaCertificados();

// The download address of the company's certificate: GET general/parameters/certificate on the
// main API host with the bearer token, the reply's "url". A refused call shows the reply's "msg"
// (else the reply text, else why no reply came) in an error box and gives an empty text. The
// request runs through waitFor; the box is shown on the calling thread.
std::string UrlCertificado(const startup::WaitFor& waitFor = {});

struct CertificateFile {
    std::filesystem::path path;  // the file under certificados/
    // certificado.senha, blanks removed at both ends; a record without one takes the password of
    // the terminal's parametros_certificado row of that file (else its first row).
    std::string password;
    bool vencido = false;  // "Certificado Vencido" was shown
};

// The certificate of a sale document's record "certificado" (file_name, arquivo_id, url,
// vencimento, senha), in this order:
//  - a blank file_name with an arquivo_id above 0 is resolved (ObterUrlArquivo), and the reply's
//    file_name and url are copied into the record; a file_name still blank ends the operation with
//    "Faça Upload do certificado primeiro" (PararEmissaoFiscal, as every stop here);
//  - when the file is not in certificados/ yet, url := UrlCertificado and the file is downloaded
//    from it into the folder (a failed download is logged); still missing, or a name with no safe
//    base name: "Certificado não encontrado" (MsgErro);
//  - a vencimento (ISO 8601; a blank one is read from validade, the local table's name for it)
//    before now shows the error box "Certificado Vencido" and goes on; a date without a time
//    ("2027-01-01") is the shop's day, so the certificate is expired from that day's midnight at
//    the company's offset; one that does not read as a date is ignored.
// Requests run through waitFor; boxes are shown on the calling thread. A failure to reach the
// resolver raises.
CertificateFile certificateFile(platform::json::Object& certificado, const startup::WaitFor& waitFor = {});

}  // namespace pdv::printing
