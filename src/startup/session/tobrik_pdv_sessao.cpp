/*
 * Implements the session: terminal parameters from the first row of quv_pdv, company data, the
 * conf.ini options, the company-logo download and the process-wide session pointer. Most getters
 * read the row again at every call through FirstRow. The cached ones go through lerCache under
 * cacheMutex_; LimparCache empties those caches and raises the generation, so a load that overlaps
 * it is returned but not kept. The constructor loads Config once, and the Conf* getters read it
 * without touching the file. The free functions at the end create, fetch and release one session
 * object under sessaoMutex.
 */
#include "startup/session/tobrik_pdv_sessao.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string_view>

#include "platform/db/query.h"
#include "platform/paths/paths.h"
#include "platform/text/ascii.h"
#include "platform/text/numbers.h"
#include "startup/base/rotinas.h"
#include "startup/base/udm.h"
#include "startup/database/first_row.h"
#include "startup/session/configuracao.h"

namespace pdv::startup {

namespace db = platform::db;
namespace json = platform::json;

namespace {

using platform::text::trimBlanks;

// sessaoMutex guards this pointer only, not the object it owns.
std::mutex sessaoMutex;
std::unique_ptr<TSessao> sessao;

// Any exception from GravarLog is swallowed, so a failing log write never escapes from the error
// paths that call this.
void registrar(const std::string& mensagem) {
    try {
        GravarLog(mensagem);
    } catch (...) {
    }
}

const std::string kSqlPdv = "select * from quv_pdv ";

// The terminal's row, read again at every call.
FirstRow pdv() {
    // Each getter reads separately, so two getters called in a row may see different rows if the
    // view is refreshed between them.
    return FirstRow::read(kSqlPdv);
}

std::string textoPdv(std::string_view coluna) {
    return pdv().text(coluna);
}

int64_t inteiroPdv(std::string_view coluna) {
    return pdv().whole(coluna);
}

bool verdadeiroPdv(std::string_view coluna) {
    return pdv().isTrue(coluna);
}

bool verdadeiroAparadoPdv(std::string_view coluna) {
    return pdv().isTrueTrimmed(coluna);
}

// The document model of a sale's series (4 = quote); 0 when the sale or its series is missing.
int64_t modeloDocumentoVenda(const std::string& vendaId) {
    // No matching sale gives 0, which is not 4, so the callers treat a missing sale as not a
    // quote.
    return FirstRow::read(
               "select sf.modelo_documento_id from vendas v inner join serie_fiscal sf on sf.id = v.serie_id "
               "where v.hibrido_id = ?",
               {vendaId})
        .whole("modelo_documento_id");
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Life, token and caches

TSessao::TSessao() {
    // LimparCache resets every clearable cache but not CacheControleEntrega, which is why that one
    // is set here. Config is emptied first because CarregarConfig only replaces or appends
    // members.
    LimparCache();
    Config = json::Object();
    CacheControleEntrega = -1;
    CarregarConfig();
}

std::string TSessao::Token() const {
    std::lock_guard lock(tokenMutex_);
    return token_;
}

void TSessao::setToken(std::string token) {
    std::lock_guard lock(tokenMutex_);
    token_ = std::move(token);
}

void TSessao::LimparCache() {
    std::lock_guard lock(cacheMutex_);
    // Raising the generation makes any load already running in lerCache drop its result instead of
    // storing a value read before the clear.
    ++cacheGeracao_;
    CacheSimboloMoeda.clear();
    CacheLayout.clear();
    CacheCheckoutAtivo.clear();
    CacheRequisitarVendedor.clear();
    // -1 is the not-read value for the numeric caches, matching the naoLido that their getters
    // pass.
    CacheCasasQuantidade = -1;
    CacheCasasTotalizador = -1;
    CacheCasasUnitario = -1;
    CacheArmazenamentoId = -1;
    CacheMoedaPadraoId = -1;
}

// ---------------------------------------------------------------------------------------------
// Terminal parameters

std::string TSessao::Layout() {
    // Empty text is also the not-read value, so an empty layout is read again at every call.
    return lerCache(&TSessao::CacheLayout, std::string(), [] { return textoPdv("layout"); });
}

bool TSessao::CheckoutAtivo() {
    // The cached text is compared whole and case-sensitively, so "True" gives false.
    return lerCache(&TSessao::CacheCheckoutAtivo, std::string(),
                    [] { return textoPdv("active_checkout"); }) == "true";
}

bool TSessao::LerCheckoutAtivo() {
    return verdadeiroPdv("active_checkout");
}

bool TSessao::RequisitarVendedor() {
    return lerCache(&TSessao::CacheRequisitarVendedor, std::string(),
                    [] { return textoPdv("requisitar_vendedor"); }) == "true";
}

int64_t TSessao::PdvId() {
    return inteiroPdv("id");
}

int64_t TSessao::ContaDigitalId() {
    return inteiroPdv("conta_digital_id");
}

std::string TSessao::TokenRemoto() {
    // Read on the calling thread's own connection, not through a TConexao: the upload thread
    // renews the access token in the middle of its pass, and making a TConexao raises the
    // synchronisation flags that the pass holds down.
    db::Query q(banco());
    q.setSql(kSqlPdv);
    q.open();
    // A negative index means the view lacks the column; that case and an empty view both give
    // empty text.
    const int coluna = q.fieldIndex("token_remoto");
    if (q.eof() || coluna < 0) return {};
    return q.field(coluna).asString();
}

bool TSessao::EntradaBloqueada() {
    return !verdadeiroPdv("permitir_entrada");
}

int64_t TSessao::CoiId(const std::string& direcao) {
    const bool entrada = direcao == "E";
    // wholeOr gives the fallback when the column is empty or not a whole number. "E" with an empty
    // coid_entrada_id gives 5, while "S" or a lowercase "e" with an empty coid_saida_id gives 1.
    return pdv().wholeOr(entrada ? "coid_entrada_id" : "coid_saida_id", entrada ? 5 : 1);
}

int64_t TSessao::TabelaPrecoId() {
    const int64_t tabela = inteiroPdv("tabela_preco_id");
    if (tabela != 0) return tabela;
    std::optional<int64_t> escolhida;
    // The picker runs only when the seam is filled; an empty seam leaves escolhida empty.
    if (auto janela = seams::priceTablePicker.get()) escolhida = janela();
    if (escolhida) return *escolhida;
    // Nothing picked: the picker field keeps the last choice of any picker, and that is the result.
    return platform::text::parseWhole(IdSelecionado).value_or(0);
}

int64_t TSessao::ArmazenamentoId() {
    return lerCache(&TSessao::CacheArmazenamentoId, int64_t{-1},
                    [] { return inteiroPdv("produtos_armazenamento_id"); });
}

bool TSessao::PermitirVendas() {
    return verdadeiroPdv("permitir_vendas");
}

bool TSessao::PermitirBuscaProdutos() {
    return verdadeiroPdv("permitir_busca_produtos");
}

bool TSessao::RequisitarCpfNota() {
    return verdadeiroPdv("requisitar_cpf_nota");
}

bool TSessao::CarregarAcimaDe() {
    const FirstRow linha = pdv();
    // A whole number only: a value with a fractional part reads as 0.
    const int64_t quantidade = linha.whole("acima_de");
    // The same column also read as a number: "2.5" makes valor 2.5 but quantidade 0.
    const double valor = linha.number("acima_de");

    // All three fields are reset first, so a rule that is now off leaves no threshold from an
    // earlier call.
    AcimaDeValor = 0;
    AcimaDeQuantidade = 0;
    AcimaDeTabela = 0;
    if (valor > 0) {
        // A trimmed "p" in any case sets a money threshold; anything else sets a quantity one.
        // acima_de "10" with tipo "q" gives AcimaDeQuantidade 10 and returns true. acima_de "2.5"
        // with tipo "p" gives AcimaDeValor 2.5 and returns false, because quantidade is 0.
        if (platform::text::toLowerAscii(linha.trimmed("tipo_acima_de")) == "p")
            AcimaDeValor = valor;
        else
            AcimaDeQuantidade = quantidade;
        AcimaDeTabela = linha.whole("tabela_acima_de");
    }
    return quantidade > 0;
}

int64_t TSessao::CanalVendaId() {
    int64_t canal = inteiroPdv("canal_venda_id");
    // The prompt runs only with canalVenda on and the seam filled; otherwise the stored channel is
    // returned.
    if (ConfCanalVenda()) {
        if (auto janela = seams::deliveryPrompt.get()) canal = janela(canal);
    }
    return canal;
}

std::string TSessao::ApelidoPdv() {
    return std::string(trimBlanks(textoPdv("apelido")));
}

bool TSessao::ConferenciaPreVenda() {
    return verdadeiroAparadoPdv("conferencia_pre_venda");
}

bool TSessao::VendaSomenteAtravesDePreVenda() {
    return verdadeiroAparadoPdv("venda_somente_atraves_de_pre_venda");
}

bool TSessao::LerGerarControleEntrega() {
    return verdadeiroAparadoPdv("gerar_controle_entrega");
}

bool TSessao::GerarControleEntrega() {
    {
        std::lock_guard lock(cacheMutex_);
        // The fast path checks under the lock; the table read below runs unlocked.
        if (CacheControleEntrega >= 0) return CacheControleEntrega == 1;
    }
    const bool valor = platform::text::toLowerAscii(trimBlanks(textoPdv("gerar_controle_entrega"))) == "true";
    std::lock_guard lock(cacheMutex_);
    // Only the first answer is stored. If another thread stored one while this read ran, that
    // answer is returned instead of valor.
    if (CacheControleEntrega < 0) CacheControleEntrega = valor ? 1 : 0;
    return CacheControleEntrega == 1;
}

bool TSessao::EnviarSeparacao(const std::string& vendaId) {
    // The flag is checked first, so the sale is looked up only when enviar_separacao is on.
    return verdadeiroAparadoPdv("enviar_separacao") && modeloDocumentoVenda(vendaId) != 4;
}

bool TSessao::RequisitarTipoEntrega(const std::string& vendaId, bool verificarModelo) {
    if (!verdadeiroAparadoPdv("requisitar_tipo_entrega")) return false;
    // With verificarModelo false, the sale is never looked up.
    return !verificarModelo || modeloDocumentoVenda(vendaId) != 4;
}

int64_t TSessao::ContaCorrenteId() {
    return inteiroPdv("conta_corrente_id");
}

bool TSessao::PrintPromissoria() {
    return verdadeiroPdv("print_promissoria");
}

bool TSessao::PrintCarne() {
    return verdadeiroPdv("print_carne");
}

bool TSessao::ModeloPreVendaPadrao() {
    return textoPdv("modelo_pre_venda") == "padrao";
}

bool TSessao::UpdateTableSell() {
    return verdadeiroAparadoPdv("update_table_sell");
}

// ---------------------------------------------------------------------------------------------
// Company and operator

int64_t TSessao::EmpresaId() {
    // Only the first row is used. The company fields are overwritten at every call, and become
    // empty text when there is no row.
    const FirstRow linha = FirstRow::read("select * from empresa ");
    EmpresaCnpj = linha.text("cnpj");
    EmpresaRazao = linha.text("empresa");
    EmpresaFantasia = linha.text("fantasia");
    EmpresaNomeResumido = linha.text("nomeresumido");
    EmpresaCidade = linha.text("cidade");
    EmpresaUf = linha.text("uf");
    return linha.whole("id");
}

int64_t TSessao::VendedorPadrao() {
    // Off gives 0 without a query; an operator with no usuario_schema row also gives 0.
    if (!ConfVendedorDefault()) return 0;
    return FirstRow::read(
               "select p.id from usuario_schema us inner join pessoas p on p.id = us.colaborador_id "
               "where us.usuario_id = ?",
               {UsuarioId})
        .whole("id");
}

// ---------------------------------------------------------------------------------------------
// Configuration

json::Object& TSessao::CarregarConfig() {
    try {
        loadConfig(confFilePath(), Config);
    } catch (const std::exception& e) {
        // Whatever was loaded before the failure, every option is reset to its default.
        setConfigDefaults(Config);
        registrar(std::string("CarregarConfig: ") + e.what());
    }
    return Config;
}

bool TSessao::SalvarConfig() {
    bool gravado = true;
    try {
        saveConfig(confFilePath(), Config);
    } catch (const std::exception& e) {
        gravado = false;
        registrar(std::string("SalvarConfig: ") + e.what());
    }
    // The printer setup runs whatever the save gave, and its own failure does not change the
    // returned result.
    try {
        ConfigurarImpressora();
    } catch (const std::exception& e) {
        registrar(std::string("ConfigurarImpressora: ") + e.what());
    }
    return gravado;
}

void TSessao::ConfigurarImpressora() {
    storePrinterLogo();
}

bool TSessao::ConfSatMfe() {
    return configBoolean(Config, "satMFE");
}

std::string TSessao::ConfHostApi() {
    return configText(Config, "hostAPI");
}

bool TSessao::ConfHistoricoBuscaProdutos() {
    return configBoolean(Config, "historicoBuscaProdutos");
}

bool TSessao::ConfCanalVenda() {
    return configBoolean(Config, "canalVenda");
}

int64_t TSessao::ConfJanela() {
    return configInteger(Config, "janela");
}

bool TSessao::ConfPrintDireto() {
    return configBoolean(Config, "printDireto");
}

int TSessao::ConfColunas() {
    const int64_t colunas = configInteger(Config, "colunas");
    // A value outside int's range gives 48 rather than a truncated number; a missing or
    // non-numeric member has already become the option's default inside configInteger.
    return (colunas < INT32_MIN || colunas > INT32_MAX) ? 48 : static_cast<int>(colunas);
}

bool TSessao::ConfVendedorDefault() {
    return configBoolean(Config, "VendendorDefault");
}

std::string TSessao::ModeloImpressao() {
    // Value 1, like any unlisted value, gives "matricial".
    switch (configInteger(Config, "printModelo")) {
        case 0:
            return "cupom";
        case 2:
            return "espelhado";
        case 3:
            return "a4";
        default:
            return "matricial";
    }
}

std::string TSessao::ModeloRelatorio() {
    return configInteger(Config, "modeloReport") == 1 ? "krano" : "default";
}

namespace {

// Company logos live in a folder of their own, so no name can replace conf.ini, the program or
// anything else beside them.
constexpr const char* kPastaLogos = "logo";

// The picture types a logo may have, by its name's extension (ASCII case ignored).
bool nomeDeImagem(const std::string& nome) {
    // Only the last extension counts, with case folded: "Logo.PNG" passes and "logo.png.exe" does
    // not.
    const std::string extensao =
        platform::text::toLowerAscii(std::filesystem::path(nome).extension().string());
    for (const char* e : {".png", ".jpg", ".jpeg", ".bmp", ".gif", ".webp"})
        if (extensao == e) return true;
    return false;
}

// True when the bytes begin as a PNG, JPEG, BMP, GIF or WebP file does.
bool inicioDeImagem(std::string_view b) {
    // substr clips to the bytes present, so a prefix longer than what was read never matches.
    auto comeca = [&b](std::string_view p) { return b.substr(0, p.size()) == p; };
    if (comeca("\x89PNG\r\n\x1a\n") || comeca("\xff\xd8\xff") || comeca("GIF87a") || comeca("GIF89a"))
        return true;
    // Besides the leading "RIFF", the four bytes at offset 8 must match too, and at least 12 bytes
    // are needed to read them.
    if (comeca("RIFF") && b.size() >= 12 && b.substr(8, 4) == "WEBP") return true;
    if (comeca("BM") && b.size() >= 18) {
        // The file header, then the size of the bitmap header that follows: one of the known ones.
        uint32_t cabecalho = 0;
        // Bytes 14 to 17 are assembled little-endian: bytes 40, 0, 0, 0 give 40, and 0, 1, 0, 0
        // give 256.
        for (int i = 3; i >= 0; --i)
            cabecalho = cabecalho << 8 | static_cast<unsigned char>(b[14 + static_cast<std::size_t>(i)]);
        for (uint32_t conhecido : {12u, 40u, 52u, 56u, 64u, 108u, 124u})
            if (cabecalho == conhecido) return true;
    }
    return false;
}

// Downloads the logo into its folder under a temporary name and renames it to nome only when
// its bytes are a picture's; otherwise the temporary file goes and false comes back with the
// reason. A logo already there stays as it was on any failure.
bool baixarLogo(const std::string& url, const std::filesystem::path& pasta, const std::string& nome,
                std::string& erro) {
    namespace fs = std::filesystem;
    // The partial download sits under a different name, so a logo already stored as nome stays
    // until the rename.
    const std::string temporario = "." + nome + ".download";
    if (!BaixarArquivo(url, temporario, pasta.string(), erro)) return false;
    const fs::path baixado = pasta / temporario;
    // Up to 32 bytes are read. A shorter file shrinks inicio to what was read, so the prefix tests
    // see only real bytes.
    std::string inicio(32, '\0');
    {
        std::ifstream in(baixado, std::ios::binary);
        in.read(inicio.data(), static_cast<std::streamsize>(inicio.size()));
        inicio.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    }
    std::error_code ec;
    if (!inicioDeImagem(inicio)) {
        fs::remove(baixado, ec);
        erro = "o arquivo do logo não é uma imagem: " + nome;
        return false;
    }
    // The rename replaces any file already called nome in the folder.
    fs::rename(baixado, pasta / nome, ec);
    if (ec) {
        erro = "não foi possível gravar o logo " + nome + ": " + ec.message();
        // This remove's own result is ignored; erro already holds the rename's reason.
        fs::remove(baixado, ec);
        return false;
    }
    return true;
}

}  // namespace

std::string TSessao::LogoEmpresa() {
    // EmpresaId also refreshes the company fields as a side effect.
    const int64_t empresa = EmpresaId();
    const FirstRow linha = FirstRow::read("select * from empresa where id = ?", {empresa});
    const std::string logo = linha.text("logo_file");
    if (trimBlanks(logo).empty()) return {};
    // The name comes from the back office: only a plain base name of a picture type is used.
    const std::string nome = platform::paths::safeBaseName(logo).string();
    if (nome.empty()) {
        registrar("LogoEmpresa: nome de arquivo do logo recusado");
        return {};
    }
    if (!nomeDeImagem(nome)) {
        registrar("LogoEmpresa: tipo de arquivo do logo recusado: " + nome);
        return {};
    }
    const std::filesystem::path pasta = platform::paths::applicationFolder() / kPastaLogos;
    try {
        // The download runs only when the name changed. The name is stored even after a failed
        // download, so that logo is not fetched again until logo_file changes.
        if (LerConf(setting("logo", "fileName")) != nome) {
            std::string erro;
            if (!baixarLogo(linha.text("log_url"), pasta, nome, erro)) registrar("LogoEmpresa: " + erro);
            GravarConf(setting("logo", "fileName"), nome);
        }
    } catch (const std::exception& e) {
        registrar(std::string("LogoEmpresa: ") + e.what());
    }
    // The path is returned whether or not the file was downloaded.
    return PastaAplicacao() + kPastaLogos + "/" + nome;
}

// ---------------------------------------------------------------------------------------------
// The process's session

TSessao& Sessao() {
    std::lock_guard lock(sessaoMutex);
    // Throws std::logic_error when no session was created, or after releaseSession.
    if (!sessao) throw std::logic_error("sessão não foi criada");
    return *sessao;
}

bool sessionExists() {
    std::lock_guard lock(sessaoMutex);
    return sessao != nullptr;
}

TSessao& createSession() {
    std::lock_guard lock(sessaoMutex);
    // A second call replaces the session and destroys the previous object.
    sessao = std::make_unique<TSessao>();
    return *sessao;
}

void releaseSession() {
    std::lock_guard lock(sessaoMutex);
    sessao.reset();
}

}  // namespace pdv::startup
