/*
 * Implements the receipt pieces the builders share: reading the session into a ReceiptSettings,
 * and the ReceiptWriter methods that format values through the settings' masks, read dates in the
 * company's offset and append tagged lines to the writer's Linhas. A builder makes one
 * ReceiptWriter over a settings object that must outlive it, since the writer keeps only a
 * reference. It calls these methods in print order, ending with fechamento, and then takes
 * texto(). Every formatter escapes its result, so it can be joined into a tagged line as it is.
 */
#include "printing/comprovante_comum.h"

#include <algorithm>
#include <stdexcept>

#include "platform/escpos/escpos.h"
#include "platform/format/format.h"
#include "platform/format/shop_clock.h"
#include "platform/text/ascii.h"
#include "platform/text/numbers.h"
#include "startup/base/rotinas.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "startup/session/untCasasDecimais.h"

namespace pdv::printing {

namespace fmt = platform::format;
using platform::json::Object;

// Reads every setting from the session once, at the call. The same agora is stored for the
// writer's dates and passed to the footer. The default, an invalid QDateTime, makes
// ReceiptWriter::agora() fall back to the current time.
ReceiptSettings receiptSettingsFromSession(const QDateTime& agora) {
    startup::TSessao& sessao = startup::Sessao();
    ReceiptSettings conf;
    // The printer's own width rule: a stored width outside the options' range takes the nearest
    // limit, so no line is padded to a negative or huge width.
    conf.colunas = std::clamp(sessao.ConfColunas(), 1, platform::escpos::kMaxColumns);
    conf.mascaraTotalizador = sessao.MascaraTotalizador(true);
    conf.mascaraQuantidade = startup::MascaraDecimal(7, "Q", false, false);
    conf.mascaraUnitario = startup::MascaraDecimal(7, "U", true, true);
    conf.mascaraDinheiro = startup::MascaraDecimal(2, "T", true, true);
    conf.mensagem1 = sessao.Mensagem1();
    conf.mensagem2 = sessao.Mensagem2();
    conf.msgReportDevolucao = sessao.MsgReportDevolucao();
    conf.usuarioEmail = sessao.UsuarioEmail;
    conf.fuso = startup::FusoHorario();
    conf.agora = agora;
    conf.rodape = sessao.RodapeImpressao(agora);
    return conf;
}

std::string ReceiptWriter::money(double x) const {
    return EscaparTexto(FormatFloatBr(x, conf_.mascaraTotalizador));
}

std::string ReceiptWriter::dinheiro(std::optional<fmt::Centesimos4> valor) const {
    return valor ? EscaparTexto(fmt::formatMoney(conf_.mascaraTotalizador, *valor)) : "Valor Invalido";
}

std::string ReceiptWriter::qty(double x) const {
    return EscaparTexto(FormatFloatBr(x, conf_.mascaraQuantidade));
}

std::string ReceiptWriter::unit(double x) const {
    return EscaparTexto(FormatFloatBr(x, conf_.mascaraUnitario));
}

std::string ReceiptWriter::cash(double x) const {
    return EscaparTexto(FormatFloatBr(x, conf_.mascaraDinheiro));
}

QDateTime ReceiptWriter::agora() const {
    // A stored instant wins over the clock. Either way the result is shifted into the company's
    // offset, so fallback dates and printed times share one clock.
    return startup::HoraNoFuso(conf_.agora.isValid() ? conf_.agora : fmt::instant(), conf_.fuso);
}

std::string ReceiptWriter::dataHora(std::string_view iso) const {
    QDateTime local;
    try {
        local = startup::DataIsoLocal(iso, conf_.fuso);
    } catch (const std::invalid_argument&) {
        return {};  // a missing or unreadable date prints an empty field
    }
    return fmt::formatDateTime("dd/mm/yyyy hh:mm", local);
}

QDateTime ReceiptWriter::textoParaData(std::string_view texto) const {
    // Reads fixed positions of yyyy-mm-dd: the year at 0, the month at 5 and the day at 8.
    // Separators are not checked, and anything past the tenth character is ignored. A text that is
    // too short, or a part that is not a whole number, gives -1, which makes the QDate invalid and
    // the result agora().
    auto num = [&](std::size_t pos, std::size_t len) -> int {
        if (texto.size() < pos + len) return -1;
        auto v = platform::text::parseWhole(texto.substr(pos, len));
        return v ? static_cast<int>(*v) : -1;
    };
    const QDate d(num(0, 4), num(5, 2), num(8, 2));
    if (!d.isValid()) return agora();
    // HorasFuso's hours times 3600 give the offset in seconds, so -3 becomes -10800. The date is
    // midnight of that local day.
    return QDateTime(d, QTime(0, 0), Qt::OffsetFromUTC, startup::HorasFuso(conf_.fuso) * 3600);
}

void ReceiptWriter::cabecalhoEmpresa(Object& empresa, const std::string& segundoNome) {
    add("</zera>");
    add("</ce><e><n>" + E(empresa, "fantasia") + "</N></e>");
    add("</ce><e><n>" + EscaparTexto(segundoNome) + "</N></e>");
    add("<c></ce>" + E(empresa, "empresa") + "</c>");
    add("<c></ce>" + E(empresa, "endereco") + "," + E(empresa, "numero") + "</c>");
    add("</fn></ce>" + E(empresa, "telefone"));
}

// A missing or null member reads as empty after trimming blanks. A non-blank top-level fone wins.
// Otherwise, entries in fones that are not objects or have a blank fone are skipped; the first one
// flagged principal is returned at once, else the first usable one. Example: [{fone A}, {fone B,
// principal true}] gives B; without the flag it gives A.
std::string TelefoneCliente(const Object& cliente) {
    const auto texto = [](const platform::json::Value* v) {
        return v && !v->isNull() ? std::string(platform::text::trimBlanks(v->asString())) : std::string();
    };
    if (std::string fone = texto(cliente.find("fone")); !fone.empty()) return fone;
    const platform::json::Value* fones = cliente.find("fones");
    if (!fones || !fones->isArray()) return {};
    std::string primeiro;
    for (const platform::json::Value& v : fones->asArray()) {
        if (!v.isObject()) continue;
        const Object& f = v.asObject();
        std::string fone = texto(f.find("fone"));
        if (fone.empty()) continue;
        const platform::json::Value* principal = f.find("principal");
        if (principal && !principal->isNull() && principal->asBoolean()) return fone;
        if (primeiro.empty()) primeiro = std::move(fone);
    }
    return primeiro;
}

void ReceiptWriter::blocoCliente(Object& cliente, std::string_view juntaEndereco,
                                 std::string_view rotuloTelefone, std::string_view rotuloDocumento) {
    add("</fn><ae>CLIENTE:(" + E(cliente, "id") + ")" + E(cliente, "nome") + "</ae>");
    add("</fn><ae>ENDERECO:" + E(cliente, "endereco") + std::string(juntaEndereco) + E(cliente, "numero") +
        "</ae>");
    add("</fn><ae>" + std::string(rotuloTelefone) + EscaparTexto(TelefoneCliente(cliente)) + "</ae>");
    add("</fn><ae>" + std::string(rotuloDocumento) + E(cliente, "cpf_cnpj") + "</ae>");
}

// Three layouts are tried in order. Take W 48, column 25 and the 15-character label Total
// Produtos:. An 11-character value prints the label right-aligned in 25 and the value in the other
// 23. A 30-character value right-aligns the label in the 18 before it. A 40-character value puts
// the label and the value on a line each, the value padded to 48.
void ReceiptWriter::linhaValor(std::string_view abre, std::string_view rotulo, int coluna,
                               std::string_view valor, std::string_view fecha) {
    const auto linha = [&](const std::string& texto) { add(std::string(abre) + texto + std::string(fecha)); };
    const int tamValor = TamanhoCaracteres(valor);
    if (coluna + tamValor <= W()) {
        linha(PadLeft(rotulo, coluna) + PadLeft(valor, W() - coluna));
        return;
    }
    // The label as its column would show it, without the fill.
    const std::string rotuloCortado = PadLeft(rotulo, std::min(coluna, TamanhoCaracteres(rotulo)));
    if (TamanhoCaracteres(rotuloCortado) + tamValor <= W()) {
        linha(PadLeft(rotuloCortado, W() - tamValor) + std::string(valor));
        return;
    }
    linha(PadLeft(rotuloCortado, W()));
    linha(PadLeft(valor, std::max(W(), tamValor)));
}

// Packs columns greedily, with usado counting the characters on the current line. Only a line that
// already holds something is broken, so a line's first column is placed even if it overflows.
// Example with largura 48: a 20-character column and one of width 28 fill a line exactly. Were the
// first 25 characters, the second would start a new line, drop its antes and align in all 48.
void ReceiptWriter::linhaColunas(std::string_view abre, const std::vector<ColunaRecibo>& colunas, int largura,
                                 std::string_view fecha) {
    std::string atual;
    int usado = 0;
    for (const ColunaRecibo& c : colunas) {
        const int tam = TamanhoCaracteres(c.texto);
        int ocupa = std::max(c.largura, tam);
        std::string antes = c.antes;
        if (usado > 0 && usado + TamanhoCaracteres(antes) + ocupa > largura) {
            add(std::string(abre) + atual + std::string(fecha));
            atual.clear();
            usado = 0;
            antes.clear();
            ocupa = std::max(largura, tam);
        }
        atual += antes + (c.direita ? PadLeft(c.texto, ocupa) : PadRight(c.texto, ocupa));
        usado += TamanhoCaracteres(antes) + ocupa;
    }
    add(std::string(abre) + atual + std::string(fecha));
}

void ReceiptWriter::linhaTotal(std::string_view rotulo, double valor) {
    linhaValor("<ad>", rotulo, 25, money(valor), "</ad>");
}

void ReceiptWriter::linhaSoma(std::string_view rotulo, std::optional<fmt::Centesimos4> valor) {
    linhaValor("<ad>", rotulo, 25, dinheiro(valor), "</ad>");
}

void ReceiptWriter::linhaLiquidacao(const std::string& tipo, double valor) {
    linhaValor("", EscaparTexto(tipo) + ":", 25, money(valor), "");
}

void ReceiptWriter::cabecalhoParcelas() {
    // The fixed columns and their blanks take 10+1+3+1+10+1 = 26 characters, so the value column
    // fills the line exactly; with W 48 it is 22 wide.
    add("</fn><ad>" + PadLeft("Documento", 10) + " " + PadLeft("Parc.", 3) + " " + PadLeft("Vencimento", 10) +
        " " + PadLeft("valor", W() - 26) + "</ad>");
}

void ReceiptWriter::linhaParcela(Object& parcela) {
    const std::string documento = E(parcela, "documento");
    const std::string numero = FormatarInteiro(parcela.integer("parcela"), "000");
    const std::string vencimento =
        fmt::formatDateTime("dd/mm/yyyy", textoParaData(parcela.str("vencimento")));
    const std::string colunas =
        PadLeft(documento, 10) + " " + PadLeft(numero, 3) + " " + PadLeft(vencimento, 10) + " ";
    // The fixed part is one column of width 0. An amount wider than its W - 26 column therefore
    // moves to its own line, right-aligned in W, rather than being cut.
    linhaColunas("</fn><ad>", {{colunas}, {money(parcela.number("valor")), W() - 26}}, W(), "</ad>");
}

void ReceiptWriter::fechamento() {
    add("</linha_simples>");
    add("</fb></ce>" + std::string(kMakerWebAddress));
    add("</linha_simples>");
    add("</fb></ce>Usuario " + EscaparTexto(conf_.usuarioEmail));
    add("</fb></ce>" + EscaparTexto(conf_.rodape));
    add("</pular_linhas>");
    // The cut comes last, so this is a builder's final call.
    add("</corte_total>");
}

}  // namespace pdv::printing
