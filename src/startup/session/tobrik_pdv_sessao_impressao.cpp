// The session's printing routines: tagged text on the receipt printer, the logo kept in the
// printer, the receipt footer, and the choice and printing of page layouts.
#include "startup/session/tobrik_pdv_sessao_impressao.h"

#include <QDateTime>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "platform/dialogs/dialogs.h"
#include "platform/format/shop_clock.h"
#include "platform/paths/paths.h"
#include "platform/text/ascii.h"
#include "startup/base/rotinas.h"
#include "startup/session/configuracao.h"
#include "startup/session/tobrik_pdv_sessao.h"

namespace pdv::startup {

namespace escpos = platform::escpos;
namespace json = platform::json;
using platform::text::trimBlanks;

namespace {

// Any exception from GravarLog is swallowed, so a failing log can never replace or add to the
// print error it was recording.
void registrar(const std::string& mensagem) {
    try {
        GravarLog(mensagem);
    } catch (...) {
    }
}

// Config integers are read as 64-bit and clamped into int range rather than wrapped, so a stored
// 5000000000 becomes INT32_MAX.
int inteiro(const json::Object& config, std::string_view membro) {
    const int64_t v = configInteger(config, membro);
    return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Prints the text on an open printer, asking to print it again as the caller chose.
void imprimirPerguntando(escpos::PosPrinter& impressora, const std::string& texto,
                         const std::string& documento, bool perguntarSempre, bool nuncaPerguntar) {
    const std::string pergunta = "Reemprimir " + documento + "?";
    auto reimprimir = [&] {
        return platform::dialogs::service().question(platform::dialogs::Icon::Information,
                                                     platform::dialogs::kDefaultTitle, pergunta, false);
    };
    // The first copy always prints. With perguntarSempre the operator is asked again after every
    // copy until they answer no. Otherwise they get at most one offer of a reprint, and none when
    // nuncaPerguntar is set. When both flags are true, perguntarSempre wins because the other flag
    // is only checked in the else branch.
    impressora.print(texto);
    if (perguntarSempre) {
        while (reimprimir())
            impressora.print(texto);
    } else if (!nuncaPerguntar) {
        if (reimprimir()) impressora.print(texto);
    }
}

// Runs a print; a failure is logged and shown as "Erro Porta Impressora" with the reason on the
// next line.
template <class F>
void comAvisoDeFalha(const std::string& documento, F imprimir) {
    // Only std::exception is caught here; anything else thrown by the print propagates to the
    // caller. The log entry is written before the dialog opens.
    try {
        imprimir();
    } catch (const std::exception& e) {
        registrar("Falha na impressão de " + documento + ": " + e.what());
        platform::dialogs::information(std::string("Erro Porta Impressora\n") + e.what());
    }
}

}  // namespace

// Builds printer settings from config, with every integer member clamped to int. The port is
// trimmed of blanks, and callers treat an empty port as "no printer configured". A log name
// without '/' is placed in the application folder (e.g. "esc.log" becomes
// applicationFolder/esc.log); one containing '/' is used as given.
escpos::PrinterConfig printerConfigFrom(const json::Object& config) {
    escpos::PrinterConfig c;
    escpos::Settings& s = c.settings;
    s.model = inteiro(config, "modelo");
    s.columns = inteiro(config, "colunas");
    s.lineSpacing = inteiro(config, "espacoentrelinhas");
    s.linesBetweenReceipts = inteiro(config, "linhaspular");
    s.cutPaper = configBoolean(config, "cortarpapel");
    s.ignoreTags = configBoolean(config, "ignorartags");
    s.codePage = escpos::codePageOf(inteiro(config, "paginadecodigo"));
    s.barcode.width = inteiro(config, "largura");
    s.barcode.height = inteiro(config, "altura");
    s.barcode.showText = configBoolean(config, "hri");
    s.qr.type = inteiro(config, "tipo");
    s.qr.moduleWidth = inteiro(config, "larguramodulo");
    s.qr.errorLevel = inteiro(config, "errorlevel");
    s.logo.keyCode1 = inteiro(config, "kc1");
    s.logo.keyCode2 = inteiro(config, "kc2");
    s.logo.scaleX = inteiro(config, "fatorx");
    s.logo.scaleY = inteiro(config, "fatory");
    c.port = std::string(trimBlanks(configText(config, "porta")));
    c.options.serial.setParamsString(configText(config, "deviceparams"));
    const std::string log(trimBlanks(configText(config, "arqlog")));
    if (!log.empty())
        c.logFile =
            log.find('/') != std::string::npos ? log : (platform::paths::applicationFolder() / log).string();
    return c;
}

// Produces the test page as tagged lines, each ending in CRLF. An unknown model index prints as
// "?", and the three column counts come from the same settings the real receipts use.
std::string testReceiptText(const json::Object& config) {
    const escpos::PrinterConfig c = printerConfigFrom(config);
    const auto modelos = escpos::modelNames();
    const auto paginas = escpos::codePageNames();
    const int modelo = c.settings.model;
    const int pagina = static_cast<int>(c.settings.codePage);
    const std::string nomeModelo =
        modelo >= 0 && modelo < static_cast<int>(modelos.size()) ? std::string(modelos[modelo]) : "?";
    const std::string colunas = std::to_string(escpos::columnsNormal(c.settings)) + "/" +
                                std::to_string(escpos::columnsCondensed(c.settings)) + "/" +
                                std::to_string(escpos::columnsExpanded(c.settings));
    std::string t;
    auto linha = [&t](const std::string& l) { t += l + "\r\n"; };
    linha("</zera>");
    linha("</ce><e><n>TESTE DE IMPRESSÃO</n></e>");
    linha("</linha_dupla>");
    linha("</ae>Modelo: " + escpos::escapeText(nomeModelo));
    linha("</ae>Porta: " + escpos::escapeText(c.port));
    linha("</ae>Colunas (normal/condensada/expandida): " + colunas);
    linha("</ae>Página de código: " + std::string(paginas[static_cast<size_t>(pagina)]));
    linha("</linha_simples>");
    linha("</ae>Normal: ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789");
    linha("</ae>Acentos: áéíóú àâêô ãõ ç ÁÉÍÓÚ ÃÕ Ç");
    linha("<n>Negrito</n> <s>Sublinhado</s> <in> Invertido </in>");
    linha("<e>Expandido</e> <a>Altura dupla</a>");
    // The condensed line fills its width; on paper narrower than its label it is the label alone.
    const int pontos = std::max(escpos::columnsCondensed(c.settings) - 12, 0);
    // With 64 condensed columns the 12-character label "Condensado: " is followed by 52 dots; with
    // 10 columns it gets 0 dots.
    linha("<c>Condensado: " + std::string(static_cast<size_t>(pontos), '.') + "</c>");
    linha("</fb>Fonte B</fa> Fonte A");
    linha("</ce>Centralizado");
    linha("</ad>Alinhado à direita");
    linha("</ae></linha_simples>");
    linha("</ce><code128>0123456789</code128>");
    linha("</ce><qrcode>TESTE DE IMPRESSAO</qrcode>");
    linha("</fn></ae>");
    linha("</pular_linhas>");
    linha("</corte_total>");
    return t;
}

// Returns false only when no port is configured. After that it returns true even if printing
// failed, since comAvisoDeFalha has already logged and shown that failure. The config is parsed
// twice, once here and again inside testReceiptText.
bool printTestReceipt(const json::Object& config) {
    escpos::PrinterConfig c = printerConfigFrom(config);
    if (c.port.empty()) return false;
    c.options.jobName = "Teste";
    const std::string texto = testReceiptText(config);
    comAvisoDeFalha("Teste", [&] {
        escpos::PosPrinter impressora(c);
        impressora.open();
        impressora.print(texto);
        impressora.close();
    });
    return true;
}

// ---------------------------------------------------------------------------------------------
// TSessao

void TSessao::Imprimir(const std::string& texto, const std::string& documento, bool perguntarSempre,
                       bool nuncaPerguntar, bool imprimirLogo) {
    // Blank text or a missing port returns without printing and without any message to the
    // operator.
    if (trimBlanks(texto).empty()) return;
    escpos::PrinterConfig c = printerConfigFrom(Config);
    if (c.port.empty()) return;
    // The document name becomes the job name and is also used in the failure log and the reprint
    // question.
    c.options.jobName = documento;
    // No line runs past the paper: a wider one is fitted with its words kept (escpos.h).
    const std::string ajustado = escpos::fitToPaper(texto, c.settings);
    comAvisoDeFalha(documento, [&] {
        escpos::PosPrinter impressora(c);
        impressora.open();
        // A logo failure is only logged, and the receipt itself still prints after it.
        if (imprimirLogo) {
            try {
                impressora.printLogo();
            } catch (const std::exception& e) {
                registrar("Falha no logotipo de " + documento + ": " + e.what());
            }
        }
        imprimirPerguntando(impressora, ajustado, documento, perguntarSempre, nuncaPerguntar);
        impressora.close();
    });
}

// Stores the logo only for the EscPos dialect. It looks for tobrik.bmp in the working folder first
// and falls back to the application folder. Any failure, including a missing file, is logged only
// and never shown to the operator.
void TSessao::storePrinterLogo() {
    const escpos::PrinterConfig c = printerConfigFrom(Config);
    if (c.port.empty()) return;
    if (escpos::dialectOf(c.settings.model) != escpos::Dialect::EscPos) return;  // no logo memory
    try {
        std::filesystem::path arquivo = platform::paths::workingFolder() / "tobrik.bmp";
        if (!std::filesystem::exists(arquivo)) arquivo = platform::paths::applicationFolder() / "tobrik.bmp";
        const escpos::MonoImage logo = escpos::loadBmp(arquivo);
        escpos::PosPrinter impressora(c);
        impressora.open();
        impressora.storeLogo(logo);
        impressora.close();
    } catch (const std::exception& e) {
        registrar(std::string("Falha ao gravar o logotipo na impressora: ") + e.what());
    }
}

std::string TSessao::RodapeImpressao(const QDateTime& momento) {
    char terminal[32];
    // The terminal number is zero-padded to three digits: PdvId 7 prints "007", while 1234 stays
    // "1234".
    std::snprintf(terminal, sizeof terminal, "%03lld", static_cast<long long>(PdvId()));
    // The shop's clock, as every other time on the receipt, whatever the machine's zone.
    const QDateTime agora =
        HoraNoFuso(momento.isValid() ? momento : platform::format::instant(), FusoHorario());
    // The result reads "Impresso em dd/MM/yyyy hh:mm Term: 007 " followed by the PDV nickname. An
    // invalid momento means the current instant.
    return "Impresso em " + agora.toString("dd/MM/yyyy hh:mm").toStdString() + " Term: " + terminal + " " +
           ApelidoPdv();
}

// With no chooser seam set, the result is modelo -1 and visualizar false, which ImprimirDocumento
// treats as nothing to print.
json::Object TSessao::EscolherModeloImpressao() {
    const auto janela = seams::printModelChooser.get();
    std::pair<int, bool> escolha{-1, false};
    if (janela) escolha = janela();
    json::Object resultado;
    resultado.set("modelo", static_cast<int64_t>(escolha.first));
    resultado.set("visualizar", escolha.second);
    return resultado;
}

void TSessao::ImprimirDocumento(json::Object& documento, const json::Object& escolha) {
    const json::Value* modelo = escolha.find("modelo");
    const json::Value* visualizar = escolha.find("visualizar");
    const int64_t m = modelo ? modelo->asInteger() : -1;
    const bool previa = visualizar && visualizar->asBoolean();
    std::string layout;
    // Model 1 maps to the "matricial" layout. Model 2 maps to "espelhado" when ModeloRelatorio is
    // "default" and to "krano" otherwise. Any other value, including a missing "modelo", returns
    // without printing or telling anyone.
    if (m == 1) layout = "matricial";
    if (m == 2) layout = ModeloRelatorio() == "default" ? "espelhado" : "krano";
    if (layout.empty()) return;
    const auto imprimir = seams::documentLayouts.get();
    if (!imprimir) return;
    // A failed print is logged and shown: the operator must know the document did not print.
    try {
        // The third argument is true when no preview was asked for, meaning print directly.
        imprimir(layout, documento, !previa);
    } catch (const platform::dialogs::SilentAbort&) {
        throw;
    } catch (const std::exception& e) {
        registrar("Falha no relatório " + layout + ": " + e.what());
        platform::dialogs::error(std::string("Falha Imprenssão\n") + e.what());
    } catch (...) {
        registrar("Falha no relatório " + layout);
        platform::dialogs::error("Falha Imprenssão");
    }
}

namespace {

// A fiscal receipt through its layout's seam; an empty seam prints nothing and says so.
void imprimirFiscal(const platform::seam::Seam<void(json::Object&, const json::Object&)>& seam,
                    const std::string& documentoNome, json::Object& documento, const json::Object* auxiliar) {
    // getOrReport reports an empty seam under documentoNome, so the operator learns the fiscal
    // receipt was not printed.
    const auto imprimir = seam.getOrReport(documentoNome);
    if (!imprimir) return;
    try {
        // Without an auxiliar object, the document itself is passed as both arguments.
        imprimir(documento, auxiliar ? *auxiliar : documento);
    } catch (const platform::dialogs::SilentAbort&) {
        throw;
    } catch (const std::exception& e) {
        registrar("Falha na impressão de " + documentoNome + ": " + e.what());
        platform::dialogs::error(std::string("Falha Imprenssão\n") + e.what());
    }
}

}  // namespace

// The NFC-e receipt goes through the nfceReceipt seam. Failures are logged and shown, and a
// SilentAbort still propagates to the caller.
void TSessao::ImprimirNfce(json::Object& documento, const json::Object* auxiliar) {
    imprimirFiscal(seams::nfceReceipt, "Impressão da NFC-e", documento, auxiliar);
}

// The CF-e SAT extract goes through the satReceipt seam, with the same failure handling as the
// NFC-e receipt.
void TSessao::ImprimirSat(json::Object& documento, const json::Object* auxiliar) {
    imprimirFiscal(seams::satReceipt, "Impressão do extrato do CF-e SAT", documento, auxiliar);
}

}  // namespace pdv::startup
