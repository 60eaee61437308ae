#include "sale/closing/pix_cobranca.h"

#include <QByteArray>

#include <stdexcept>
#include <string_view>
#include <utility>

#include "platform/dialogs/dialogs.h"
#include "startup/backoffice/backoffice.h"
#include "startup/backoffice/model_request_http.h"
#include "startup/session/tobrik_pdv_sessao.h"

namespace pdv::sale {

namespace json = platform::json;
using startup::TRequisicao;

namespace {

bool aceita(const TRequisicao& r) {
    return r.Status == 200 || r.Status == 201;
}

// The box text of a refused call.
constexpr std::string_view kPrefixoFalha = "#002 Verifique sua conexão com internet: ";

}  // namespace

json::Object CorpoCobrancaPix(const std::string& origem, int64_t origemId, double valor) {
    startup::TSessao& sessao = startup::Sessao();
    json::Object corpo;
    corpo.put("valor", valor);
    corpo.put("expira", 300);
    corpo.put("conta_digital_id", sessao.ContaDigitalId());
    corpo.put("pdv_id", sessao.PdvId());
    corpo.put("origem", origem);
    corpo.put("origem_id", origemId);
    corpo.put("texto_pix", sessao.EmpresaFantasia + " " + origem + " : " + std::to_string(origemId));
    return corpo;
}

json::Object GerarCobrancaPix(const std::string& origem, int64_t origemId, double valor,
                              const startup::WaitFor& waitFor) {
    const std::string corpo = CorpoCobrancaPix(origem, origemId, valor).toJson();
    TRequisicao r;
    startup::chamarApi(r, {"post", "webhook/fintech/pix-generate2", "", corpo}, waitFor);
    if (!aceita(r)) {
        platform::dialogs::error(r.failureText(kPrefixoFalha));
        return {};
    }
    return json::parseObject(r.Resposta);
}

RespostaQrCodePix RequisitarQrCodePix(int64_t id) {
    TRequisicao r;
    startup::prepararRequisicaoApi(r, "get", "webhook/fintech/pix-qrcode2/" + std::to_string(id));
    r.Executar(true);
    RespostaQrCodePix consulta;
    consulta.aceita = aceita(r);
    if (consulta.aceita)
        consulta.resposta = json::parseObject(r.Resposta);
    else
        consulta.falha = r.failureText(kPrefixoFalha);
    return consulta;
}

json::Object ResultadoQrCodePix(RespostaQrCodePix consulta) {
    if (consulta.aceita) return std::move(consulta.resposta);
    platform::dialogs::error(consulta.falha);
    json::Object resultado;
    resultado.put("error", true);
    return resultado;
}

json::Object ConsultarQrCodePix(int64_t id, const startup::WaitFor& waitFor) {
    RespostaQrCodePix consulta;
    startup::runWaiting(waitFor, [&] { consulta = RequisitarQrCodePix(id); });
    return ResultadoQrCodePix(std::move(consulta));
}

QImage CarregarImagemBase64(std::string_view texto) {
    if (const auto virgula = texto.find(','); virgula != std::string_view::npos)
        texto.remove_prefix(virgula + 1);
    const QByteArray::FromBase64Result bytes =
        QByteArray::fromBase64Encoding(QByteArray(texto.data(), static_cast<qsizetype>(texto.size())),
                                       QByteArray::AbortOnBase64DecodingErrors);
    if (!bytes) throw std::runtime_error("Imagem do QRCode não está em Base64");
    // Only the two formats a QR code comes in, named to the reader: a format guessed from the
    // bytes would also read an SVG, whose reader draws in the local files the picture names.
    const QByteArray& dados = *bytes;
    const char* formato = nullptr;
    if (dados.startsWith(QByteArray("\x89PNG\r\n\x1a\n", 8)))
        formato = "PNG";
    else if (dados.startsWith(QByteArray("\xFF\xD8\xFF", 3)))
        formato = "JPEG";
    if (!formato) throw std::runtime_error("Imagem do QRCode recusada: só PNG ou JPEG");
    QImage imagem;
    if (!imagem.loadFromData(dados, formato)) throw std::runtime_error("Imagem do QRCode não reconhecida");
    return imagem;
}

}  // namespace pdv::sale
