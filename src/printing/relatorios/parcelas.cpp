/*
 * Builds the parts that the promissory-note and booklet reports share, and lays them out.
 * relatorioParcelas first fills any missing creation time in the caller's own items. It then
 * merges the top-level address into a copy of the customer and asks the caller's RegistroParcela
 * for one record per instalment. Those records are laid out under one detail band on an A4 page
 * centred on the band. The other helpers turn JSON members into printable text: money goes through
 * the session's totals mask, and dates through a format pattern.
 */
#include "printing/relatorios/parcelas.h"

#include <QFile>

#include "platform/format/format.h"
#include "printing/texto_impressao.h"
#include "startup/base/rotinas.h"
#include "startup/session/tobrik_pdv_sessao.h"

namespace pdv::printing {

namespace json = platform::json;

AjustesRelatorio ajustesRelatorioDaSessao() {
    AjustesRelatorio ajustes;
    ajustes.mascaraTotalizador = startup::Sessao().MascaraTotalizador(false);
    return ajustes;
}

QImage carregarLogo(const std::string& caminho) {
    if (caminho.empty()) return {};
    const QString arquivo = QString::fromStdString(caminho);
    if (!QFile::exists(arquivo)) return {};
    return QImage(arquivo);
}

namespace relatorios {

platform::report::PageSettings paginaParcelas() {
    auto pagina = platform::report::PageSettings::a4Portrait();
    // kLarguraFaixa is in pixels, so it is turned into millimetres before being taken from the
    // page width; what is left is split evenly, which centres the band.
    const double lateral = (pagina.widthMm - kLarguraFaixa / platform::report::kPixelsPerMm) / 2;
    pagina.margins(lateral, 5, lateral, 5);
    return pagina;
}

QString texto(json::Object& o, std::string_view membro) {
    return QString::fromStdString(o.str(membro));
}

json::Object sacado(json::Object& contexto) {
    json::Object cliente = contexto.obj("cliente");
    // Otherwise all seven top-level members overwrite the customer copy, so an empty top-level
    // complemento also blanks the customer's own.
    if (!contexto.contains("endereco")) return cliente;
    for (const char* campo : {"endereco", "numero", "complemento", "bairro", "cidade", "uf", "cep"})
        cliente.set(campo, contexto.str(campo));
    return cliente;
}

QString enderecoNumero(json::Object& pessoa) {
    QString linha = texto(pessoa, "endereco") + ", " + texto(pessoa, "numero");
    const QString complemento = texto(pessoa, "complemento");
    if (!complemento.isEmpty()) linha += ", " + complemento;
    return linha;
}

QString dinheiro(double valor, const AjustesRelatorio& ajustes) {
    return QString::fromStdString(FormatFloatBr(valor, ajustes.mascaraTotalizador));
}

QString dataDoTexto(const std::string& texto, std::string_view formato) {
    // Only the first ten characters are read, so an ISO time such as "2024-03-05T10:00:00-03:00"
    // is read as 2024-03-05; a shorter text is taken whole.
    return QString::fromStdString(platform::format::formatDateTime(
        formato, startup::TextoParaData(std::string_view(texto).substr(0, 10))));
}

void preencherDataCriacao(json::Array& itens) {
    for (json::Value& item : itens) {
        json::Object& parcela = item.asObject();
        // The time is written into the caller's JSON, so a second print of the same context keeps
        // this first time.
        if (parcela.str("datacriacao").empty()) parcela.set("datacriacao", startup::AgoraIso());
    }
}

platform::report::Document relatorioParcelas(json::Object& contexto, const AjustesRelatorio& ajustes,
                                             platform::report::Band faixa, const RegistroParcela& registro) {
    // A reference, so preencherDataCriacao changes contexto itself.
    json::Array& itens = contexto.arr("itens");
    preencherDataCriacao(itens);
    json::Object cliente = sacado(contexto);
    platform::report::Rows linhas;
    for (json::Value& item : itens)
        linhas.push_back(registro(item.asObject(), contexto.obj("empresa"), cliente, ajustes));

    platform::report::Report r;
    r.title = kTituloRelatorio;
    r.page = paginaParcelas();
    r.body.detail = std::move(faixa);
    return platform::report::layout(r, linhas);
}

}  // namespace relatorios
}  // namespace pdv::printing
