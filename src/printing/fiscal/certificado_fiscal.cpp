#include "printing/fiscal/certificado_fiscal.h"

#include <QDateTime>

#include <system_error>

#include "platform/dialogs/dialogs.h"
#include "platform/format/shop_clock.h"
#include "platform/paths/paths.h"
#include "platform/text/ascii.h"
#include "printing/fiscal/arquivo_api.h"
#include "startup/backoffice/backoffice.h"
#include "startup/backoffice/model_request_http.h"
#include "startup/base/rotinas.h"
#include "startup/database/quv_conexao.h"

namespace pdv::printing {

namespace fs = std::filesystem;
namespace json = platform::json;
using platform::text::trimBlanks;

namespace {

bool existe(const fs::path& arquivo) {
    std::error_code ec;
    return fs::is_regular_file(arquivo, ec);
}

std::string texto(const json::Object& objeto, std::string_view nome) {
    const json::Value* v = objeto.find(nome);
    return v ? std::string(trimBlanks(v->asString())) : std::string();
}

// Expired once its expiry lies before now. An expiry without a time (the form the back office
// sends) is the shop's day: expired from that day's midnight at the company's offset. One that does
// not read as a date is ignored.
bool vencido(const std::string& vencimento) {
    const QDateTime momento = platform::format::readShopMoment(vencimento);
    return momento.isValid() && momento < platform::format::instant();
}

// The certificate's password: the record's own when it carries one; a record handed on without it
// (the fiscal copy of a stored sale) takes it from the terminal's certificate row of the same file,
// else the first row, so the password need not travel inside a sale document.
std::string senhaCertificado(const json::Object& certificado, const std::string& arquivo) {
    if (certificado.find("senha")) return texto(certificado, "senha");
    startup::TConexao c;
    c.Qry.setSql(
        "select senha from parametros_certificado order by case when file_name = ? then 0 else 1 end limit "
        "1");
    c.Qry.bind(1, arquivo);
    c.Qry.open();
    return c.Qry.eof() ? std::string() : std::string(trimBlanks(c.Qry.field(0).asString()));
}

}  // namespace

void PararEmissaoFiscal(const std::string& mensagem) {
    platform::dialogs::error(mensagem);
    throw ParadaFiscal(mensagem);
}

fs::path PastaCertificados() {
    const fs::path pasta = platform::paths::applicationFolder() / "certificados";
    std::error_code ec;
    if (fs::create_directories(pasta, ec)) fs::permissions(pasta, fs::perms::owner_all, ec);
    if (ec) startup::GravarLog("Certificado: não foi possível criar " + pasta.string() + ": " + ec.message());
    return pasta;
}

std::string UrlCertificado(const startup::WaitFor& waitFor) {
    startup::TRequisicao r;
    const bool ok = startup::chamarApi(r, {"get", "general/parameters/certificate"}, waitFor);
    if (!ok) {
        platform::dialogs::error(r.failureText());
        return {};
    }
    return r.RespostaJson["url"].asString();
}

CertificateFile certificateFile(json::Object& certificado, const startup::WaitFor& waitFor) {
    if (texto(certificado, "file_name").empty() && certificado.integer("arquivo_id") > 0) {
        json::Object requisicao;
        requisicao.put("arquivo_id", certificado.integer("arquivo_id"));
        ObterUrlArquivo(requisicao, waitFor);
        const json::Object& arquivo = requisicao.obj("arquivo");
        certificado.set("file_name", arquivo["file_name"]);
        certificado.set("url", arquivo["url"]);
    }
    const std::string nome = texto(certificado, "file_name");
    if (nome.empty()) PararEmissaoFiscal("Faça Upload do certificado primeiro");

    const fs::path pasta = PastaCertificados();
    const fs::path arquivo = platform::paths::safeChild(pasta, nome);
    if (arquivo.empty()) {
        startup::GravarLog("Certificado: nome de arquivo recusado: " + nome);
        PararEmissaoFiscal("Certificado não encontrado");
    }
    if (!existe(arquivo)) {
        const std::string url = UrlCertificado(waitFor);
        certificado.set("url", url);
        std::string erro;
        bool baixado = false;
        startup::runWaiting(waitFor, [&] {
            baixado = startup::BaixarArquivo(url, arquivo.filename().string(), pasta.string(), erro);
        });
        std::error_code ec;
        if (baixado) fs::permissions(arquivo, fs::perms::owner_read | fs::perms::owner_write, ec);
        if (!baixado) startup::GravarLog("Certificado: " + erro);
    }
    if (!existe(arquivo)) PararEmissaoFiscal("Certificado não encontrado");

    // The local table parametros_certificado keeps the date as validade.
    std::string vencimento = texto(certificado, "vencimento");
    if (vencimento.empty()) vencimento = texto(certificado, "validade");
    const bool expirou = vencido(vencimento);
    if (expirou) platform::dialogs::error("Certificado Vencido");
    return {arquivo, senhaCertificado(certificado, nome), expirou};
}

}  // namespace pdv::printing
