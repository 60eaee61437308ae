#include "startup/session/tobrik_pdv_sessao.h"

#include <sqlite3.h>

#include <charconv>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "platform/db/query.h"
#include "platform/paths/paths.h"
#include "platform/text/ascii.h"
#include "startup/base/rotinas.h"
#include "startup/database/quv_conexao.h"
#include "startup/session/configuracao.h"

namespace pdv::startup {

namespace db = platform::db;
namespace json = platform::json;

namespace {

using platform::text::trimBlanks;

std::mutex sessaoMutex;
std::unique_ptr<TSessao> sessao;

void registrar(const std::string& mensagem) {
    try {
        GravarLog(mensagem);
    } catch (...) {
    }
}

// A whole decimal number (optional sign), blanks around it allowed; nothing else.
bool inteiroTexto(std::string_view s, int64_t& out) {
    s = trimBlanks(s);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    int64_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size()) return false;
    out = v;
    return true;
}

// A decimal number with "." or "," as separator, blanks around it allowed.
bool realTexto(std::string_view s, double& out) {
    std::string t(trimBlanks(s));
    for (char& c : t)
        if (c == ',') c = '.';
    if (!t.empty() && t.front() == '+') t.erase(t.begin());
    if (t.empty()) return false;
    double v = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (ec != std::errc() || end != t.data() + t.size() || !std::isfinite(v)) return false;
    out = v;
    return true;
}

// One column of a first row, as SQLite holds it. A missing row or column reads as NULL.
struct Celula {
    int tipo = SQLITE_NULL;
    std::string texto;  // NULL reads as empty
    int64_t inteiroNativo = 0;
    double real = 0;

    // The value as an integer: numbers as they are (reals truncated), text when it holds a
    // whole number; 0 otherwise.
    int64_t inteiro() const {
        if (tipo == SQLITE_INTEGER) return inteiroNativo;
        if (tipo == SQLITE_FLOAT) return std::fabs(real) < 9.2e18 ? static_cast<int64_t>(real) : 0;
        int64_t v = 0;
        return inteiroTexto(texto, v) ? v : 0;
    }
    // The value as a floating-point number; 0 when it does not read as one.
    double numero() const {
        if (tipo == SQLITE_INTEGER) return static_cast<double>(inteiroNativo);
        if (tipo == SQLITE_FLOAT) return real;
        double v = 0;
        return realTexto(texto, v) ? v : 0;
    }
};

// Runs the query on a local-database object of its own and reads the named columns of its first
// row.
std::vector<Celula> primeiraLinha(const std::string& sql, std::initializer_list<std::string_view> colunas,
                                  std::initializer_list<db::Param> parametros = {}) {
    TConexao c;
    c.Qry.clearSql();
    c.Qry.setSql(sql);
    int i = 1;
    for (const db::Param& p : parametros)
        c.Qry.bind(i++, p);
    c.Qry.open();
    std::vector<Celula> linha(colunas.size());
    if (c.Qry.eof()) return linha;
    sqlite3_stmt* st = c.Qry.statement();
    std::size_t k = 0;
    for (std::string_view nome : colunas) {
        const int idx = c.Qry.fieldIndex(nome);
        Celula& cel = linha[k++];
        if (idx < 0) continue;
        cel.tipo = sqlite3_column_type(st, idx);
        if (cel.tipo == SQLITE_NULL) continue;
        cel.texto = c.Qry.field(idx).asString();
        if (cel.tipo == SQLITE_INTEGER) cel.inteiroNativo = sqlite3_column_int64(st, idx);
        if (cel.tipo == SQLITE_FLOAT) cel.real = sqlite3_column_double(st, idx);
    }
    c.Qry.close();
    return linha;
}

const std::string kSqlPdv = "select * from quv_pdv ";

Celula colunaPdv(std::string_view coluna) {
    return primeiraLinha(kSqlPdv, {coluna})[0];
}

std::string textoPdv(std::string_view coluna) {
    return colunaPdv(coluna).texto;
}

int64_t inteiroPdv(std::string_view coluna) {
    return colunaPdv(coluna).inteiro();
}

bool verdadeiroPdv(std::string_view coluna) {
    return textoPdv(coluna) == "true";
}

bool verdadeiroAparadoPdv(std::string_view coluna) {
    return trimBlanks(textoPdv(coluna)) == "true";
}

// The document model of a sale's series (4 = quote); 0 when the sale or its series is missing.
int64_t modeloDocumentoVenda(const std::string& vendaId) {
    return primeiraLinha(
               "select sf.modelo_documento_id from vendas v inner join serie_fiscal sf on sf.id = v.serie_id "
               "where v.hibrido_id = ?",
               {"modelo_documento_id"}, {vendaId})[0]
        .inteiro();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Life, token and caches

TSessao::TSessao() {
    LimparCache();
    Config = json::Object();
    CacheControleEntrega = -1;
    CarregarConfig();
}

std::string TSessao::Token() const {
    std::lock_guard lock(tokenMutex_);
    return token_;
}

void TSessao::DefinirToken(std::string token) {
    std::lock_guard lock(tokenMutex_);
    token_ = std::move(token);
}

void TSessao::LimparCache() {
    std::lock_guard lock(cacheMutex_);
    ++cacheGeracao_;
    CacheSimboloMoeda.clear();
    CacheLayout.clear();
    CacheCheckoutAtivo.clear();
    CacheRequisitarVendedor.clear();
    CacheCasasQuantidade = -1;
    CacheCasasTotalizador = -1;
    CacheCasasUnitario = -1;
    CacheArmazenamentoId = -1;
    CacheMoedaPadraoId = -1;
}

// ---------------------------------------------------------------------------------------------
// Terminal parameters

std::string TSessao::Layout() {
    return lerCache(&TSessao::CacheLayout, std::string(), [] { return textoPdv("layout"); });
}

bool TSessao::CheckoutAtivo() {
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

std::string TSessao::LerTokenRemoto() {
    return textoPdv("token_remoto");
}

bool TSessao::EntradaBloqueada() {
    return !verdadeiroPdv("permitir_entrada");
}

int64_t TSessao::CoiId(const std::string& direcao) {
    const bool entrada = direcao == "E";
    int64_t v = 0;
    if (inteiroTexto(textoPdv(entrada ? "coid_entrada_id" : "coid_saida_id"), v)) return v;
    return entrada ? 5 : 1;
}

int64_t TSessao::TabelaPrecoId() {
    const int64_t tabela = inteiroPdv("tabela_preco_id");
    if (tabela != 0) return tabela;
    if (auto janela = seams::priceTablePicker.get()) janela();
    int64_t escolhida = 0;
    return inteiroTexto(IdSelecionado, escolhida) ? escolhida : 0;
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
    const auto linha = primeiraLinha(kSqlPdv, {"acima_de", "tabela_acima_de", "tipo_acima_de"});
    const Celula& acimaDe = linha[0];
    // A whole number only: a value with a fractional part reads as 0.
    int64_t quantidade = 0;
    if (acimaDe.tipo == SQLITE_INTEGER)
        quantidade = acimaDe.inteiroNativo;
    else if (!inteiroTexto(acimaDe.texto, quantidade))
        quantidade = 0;
    const bool ativa = quantidade > 0;

    AcimaDeValor = 0;
    AcimaDeQuantidade = 0;
    AcimaDeTabela = 0;
    if (acimaDe.numero() > 0) {
        std::string tipo(trimBlanks(linha[2].texto));
        for (char& c : tipo)
            c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
        if (tipo == "P")
            AcimaDeValor = acimaDe.numero();
        else
            AcimaDeQuantidade = quantidade;
        AcimaDeTabela = linha[1].inteiro();
    }
    return ativa;
}

int64_t TSessao::CanalVendaId() {
    int64_t canal = inteiroPdv("canal_venda_id");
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
        if (CacheControleEntrega >= 0) return CacheControleEntrega == 1;
    }
    const bool valor = platform::text::toLowerAscii(trimBlanks(textoPdv("gerar_controle_entrega"))) == "true";
    std::lock_guard lock(cacheMutex_);
    if (CacheControleEntrega < 0) CacheControleEntrega = valor ? 1 : 0;
    return CacheControleEntrega == 1;
}

bool TSessao::EnviarSeparacao(const std::string& vendaId) {
    return verdadeiroAparadoPdv("enviar_separacao") && modeloDocumentoVenda(vendaId) != 4;
}

bool TSessao::RequisitarTipoEntrega(const std::string& vendaId, bool verificarModelo) {
    if (!verdadeiroAparadoPdv("requisitar_tipo_entrega")) return false;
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
    const auto linha = primeiraLinha("select * from empresa ",
                                     {"id", "cnpj", "empresa", "fantasia", "nomeresumido", "cidade", "uf"});
    EmpresaCnpj = linha[1].texto;
    EmpresaRazao = linha[2].texto;
    EmpresaFantasia = linha[3].texto;
    EmpresaNomeResumido = linha[4].texto;
    EmpresaCidade = linha[5].texto;
    EmpresaUf = linha[6].texto;
    return linha[0].inteiro();
}

int64_t TSessao::VendedorPadrao() {
    if (!ConfVendedorDefault()) return 0;
    return primeiraLinha(
               "select p.id from usuario_schema us inner join pessoas p on p.id = us.colaborador_id "
               "where us.usuario_id = ?",
               {"id"}, {UsuarioId})[0]
        .inteiro();
}

// ---------------------------------------------------------------------------------------------
// Configuration

json::Object& TSessao::CarregarConfig() {
    try {
        loadConfig(ArquivoConf(), Config);
    } catch (const std::exception& e) {
        setConfigDefaults(Config);
        registrar(std::string("CarregarConfig: ") + e.what());
    }
    return Config;
}

bool TSessao::SalvarConfig() {
    bool gravado = true;
    try {
        saveConfig(ArquivoConf(), Config);
    } catch (const std::exception& e) {
        gravado = false;
        registrar(std::string("SalvarConfig: ") + e.what());
    }
    try {
        ConfigurarImpressora();
    } catch (const std::exception& e) {
        registrar(std::string("ConfigurarImpressora: ") + e.what());
    }
    return gravado;
}

void TSessao::ConfigurarImpressora() {
    GravarLogoImpressora();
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
    return (colunas < INT32_MIN || colunas > INT32_MAX) ? 48 : static_cast<int>(colunas);
}

bool TSessao::ConfVendedorDefault() {
    return configBoolean(Config, "VendendorDefault");
}

std::string TSessao::ModeloImpressao() {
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

std::string TSessao::LogoEmpresa() {
    const int64_t empresa = EmpresaId();
    const auto linha =
        primeiraLinha("select * from empresa where id = ?", {"logo_file", "log_url"}, {empresa});
    const std::string& logo = linha[0].texto;
    if (trimBlanks(logo).empty()) return {};
    // The name comes from the back office: only a plain base name is used.
    const std::string nome = platform::paths::safeBaseName(logo).string();
    if (nome.empty()) {
        registrar("LogoEmpresa: nome de arquivo do logo recusado");
        return {};
    }
    try {
        if (LerConf("logo", "fileName") != nome) {
            std::string erro;
            if (!BaixarArquivo(linha[1].texto, nome, PastaAplicacao(), erro))
                registrar("LogoEmpresa: " + erro);
            GravarConf("logo", "fileName", nome);
        }
    } catch (const std::exception& e) {
        registrar(std::string("LogoEmpresa: ") + e.what());
    }
    return PastaAplicacao() + nome;
}

// ---------------------------------------------------------------------------------------------
// The process's session

TSessao& Sessao() {
    std::lock_guard lock(sessaoMutex);
    if (!sessao) throw std::logic_error("sessão não foi criada");
    return *sessao;
}

bool SessaoExiste() {
    std::lock_guard lock(sessaoMutex);
    return sessao != nullptr;
}

TSessao& CriarSessao() {
    std::lock_guard lock(sessaoMutex);
    sessao = std::make_unique<TSessao>();
    return *sessao;
}

void LiberarSessao() {
    std::lock_guard lock(sessaoMutex);
    sessao.reset();
}

}  // namespace pdv::startup
