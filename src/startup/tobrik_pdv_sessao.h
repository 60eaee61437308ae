// The session object every window asks for the operator, the terminal and its parameters.
// Created when the login window is created and freed when the main window closes.
//
// Threads: the windows call the getters on the main thread. The data-download thread calls
// LimparCache and the upload thread renews the bearer token; both are guarded, so they may run
// while windows read. The operator and company fields, the picker result and Config belong to the
// main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "platform/json/json.h"

namespace pdv::startup {

class TSessao {
  public:
    // Clears the caches and loads conf.ini into Config.
    TSessao();
    TSessao(const TSessao&) = delete;
    TSessao& operator=(const TSessao&) = delete;

    // ------------------------------------------------------------------------------------------
    // Fields

    // The terminal's alternative-price rule, set by CarregarAcimaDe.
    int64_t AcimaDeQuantidade = 0;  // quantity threshold; 0 when the rule is by value or off
    int64_t AcimaDeTabela = 0;      // price table the rule applies
    double AcimaDeValor = 0;        // money threshold; 0 when the rule is by quantity or off

    // The company, set by EmpresaId.
    std::string EmpresaCnpj;
    std::string EmpresaRazao;
    std::string EmpresaFantasia;
    std::string EmpresaNomeResumido;
    std::string EmpresaCidade;
    std::string EmpresaUf;

    // The choice of the last picker window: a picker writes the chosen id (and a product's grade)
    // when the operator confirms; an empty IdSelecionado means nothing was picked.
    std::string IdSelecionado;
    std::string GradeSelecionada;

    // The operator, as typed at login and found in usuarios.
    std::string UsuarioEmail;
    std::string UsuarioSenha;  // the Basic password of the token request; never logged
    int64_t UsuarioId = 0;
    std::string UsuarioNome;

    // The terminal token stored at registration (header pdv-token, synchronisation routes).
    std::string TokenRemoto;

    // The options of conf.ini, one member per option (see configuracao.h); owned by the session.
    // The printer-options window edits it and calls SalvarConfig.
    platform::json::Object Config;

    // The bearer token, shared by the windows and the upload thread.
    std::string Token() const;
    void DefinirToken(std::string token);

    // ------------------------------------------------------------------------------------------
    // Caches

    // Empties the caches of the terminal and sales parameters so the next getter reads the
    // tables again. Safe from any thread (the data-download thread calls it after refreshed
    // parameter rows). GerarControleEntrega and the fiscal defaults are kept: they are read once
    // per process.
    void LimparCache();

    // ------------------------------------------------------------------------------------------
    // Terminal parameters (quv_pdv). Without a row, numbers read 0 and texts empty; a missing
    // column reads as empty. Tests against "true" or "padrao" compare the whole text.

    std::string Layout();          // "balcao" = counter layout; cached (an empty value is read again)
    bool CheckoutAtivo();          // active_checkout = "true"; cached
    bool LerCheckoutAtivo();       // the same, always read from the table
    bool RequisitarVendedor();     // requisitar_vendedor = "true"; cached
    int64_t PdvId();               // id
    int64_t ContaDigitalId();      // conta_digital_id
    std::string LerTokenRemoto();  // token_remoto as stored (the field TokenRemoto is not touched)
    bool EntradaBloqueada();       // permitir_entrada is not "true"
    // "E": coid_entrada_id, 5 when empty or not a number; any other direction: coid_saida_id, 1.
    int64_t CoiId(const std::string& direcao);
    // tabela_preco_id; when it is 0 the price-table window (see DefinirJanelaTabelaPreco) is shown
    // and the result is IdSelecionado read as a whole number (0 when not one). Not stored.
    int64_t TabelaPrecoId();
    int64_t ArmazenamentoId();     // produtos_armazenamento_id; cached
    bool PermitirVendas();         // permitir_vendas = "true"
    bool PermitirBuscaProdutos();  // permitir_busca_produtos = "true"
    bool RequisitarCpfNota();      // requisitar_cpf_nota = "true"
    // Loads the alternative-price rule into AcimaDeValor, AcimaDeQuantidade and AcimaDeTabela.
    // True when acima_de is a whole number above 0.
    bool CarregarAcimaDe();
    // canal_venda_id; when the option canalVenda is on, the delivery prompt (see
    // DefinirJanelaDelivery) is given the channel and the channel it leaves is returned.
    int64_t CanalVendaId();
    std::string ApelidoPdv();              // apelido, trimmed
    bool ConferenciaPreVenda();            // trimmed conferencia_pre_venda = "true"
    bool VendaSomenteAtravesDePreVenda();  // trimmed venda_somente_atraves_de_pre_venda = "true"
    bool LerGerarControleEntrega();        // trimmed gerar_controle_entrega = "true", always read
    // Lower-cased and trimmed gerar_controle_entrega = "true"; the first answer is kept for the
    // rest of the process (LimparCache does not clear it).
    bool GerarControleEntrega();
    // The sale is given by its local id (vendas.hibrido_id). Its document model is the
    // modelo_documento_id of the serie_fiscal row of its serie_id; 4 is a quote.
    bool EnviarSeparacao(const std::string& vendaId);  // trimmed enviar_separacao = "true", not a quote
    // Trimmed requisitar_tipo_entrega = "true"; with verificarModelo also not a quote.
    bool RequisitarTipoEntrega(const std::string& vendaId, bool verificarModelo);
    int64_t ContaCorrenteId();    // conta_corrente_id
    bool PrintPromissoria();      // print_promissoria = "true"
    bool PrintCarne();            // print_carne = "true"
    bool ModeloPreVendaPadrao();  // modelo_pre_venda = "padrao"
    bool UpdateTableSell();       // trimmed update_table_sell = "true"

    // ------------------------------------------------------------------------------------------
    // Company (empresa) and operator

    // The id of the first row of empresa (0 without one); stores its cnpj, empresa, fantasia,
    // nomeresumido, cidade and uf into the company fields. Read at every call.
    int64_t EmpresaId();
    // With the option VendendorDefault on, the id of the person (pessoas) that is the logged
    // operator's collaborator (usuario_schema.colaborador_id of UsuarioId); otherwise 0.
    int64_t VendedorPadrao();

    // ------------------------------------------------------------------------------------------
    // Configuration (conf.ini beside the executable)

    // Reads every option into Config (defaults for missing keys and odd values) and returns it.
    // A file that cannot be read is logged and leaves the defaults.
    platform::json::Object& CarregarConfig();
    // Writes every option of Config to conf.ini (the file's other content is kept), then sets the
    // receipt printer up (ConfigurarImpressora). Failures are logged, not raised; false when the
    // file could not be written.
    bool SalvarConfig();
    // Sets the receipt printer up from Config (see DefinirConfiguradorImpressora).
    void ConfigurarImpressora();

    // Getters over Config, read at each call (no file access).
    bool ConfSatMfe();                  // satMFE
    std::string ConfHostApi();          // hostAPI
    bool ConfHistoricoBuscaProdutos();  // historicoBuscaProdutos
    bool ConfCanalVenda();              // canalVenda
    int64_t ConfJanela();               // janela: 0 normal, 1 maximised, 2 borderless full screen
    bool ConfPrintDireto();             // printDireto
    int ConfColunas();                  // colunas: width of receipt texts
    bool ConfVendedorDefault();         // VendendorDefault
    // printModelo: 0 "cupom", 2 "espelhado", 3 "a4", any other value "matricial".
    std::string ModeloImpressao();
    // modeloReport: 1 "krano", any other value "default".
    std::string ModeloRelatorio();

    // The local path of the company logo (application folder + file name), downloaded from the
    // company's log_url when its logo_file differs from conf.ini [logo] fileName. Only a plain
    // base name of logo_file is used. Empty when the company has no logo (or only an unsafe name).
    std::string LogoEmpresa();

    // ------------------------------------------------------------------------------------------
    // Sales and fiscal parameters, masks (defined in tobrik_pdv_sessao_venda.cpp)

    // ------------------------------------------------------------------------------------------
    // Cash register (defined in tobrik_pdv_sessao_caixa.cpp)

    // ------------------------------------------------------------------------------------------
    // Operator permissions (defined in tobrik_pdv_sessao_permissoes.cpp)

    // ------------------------------------------------------------------------------------------
    // Printing (defined in tobrik_pdv_sessao_impressao.cpp)

    // ------------------------------------------------------------------------------------------
    // Seams filled by the windows and the printing code at program start (process-wide).

    // Shows the price-table picker modally; it writes IdSelecionado when a table is picked.
    // Unset: nothing is shown (IdSelecionado keeps its value).
    static void DefinirJanelaTabelaPreco(std::function<void()> janela);
    // Asks the delivery question for a sales channel and returns the channel it leaves (7 for
    // delivery). Unset: the channel is returned unchanged.
    static void DefinirJanelaDelivery(std::function<int64_t(int64_t canal)> janela);
    // Sets the receipt printer up from the session's Config. Unset: nothing happens.
    static void DefinirConfiguradorImpressora(std::function<void(TSessao&)> configurador);

  private:
    // Reads a cache, loading it when it holds its not-read value. The load runs without the lock;
    // a value loaded while LimparCache ran is returned but not kept. Clearable caches only.
    template <class T, class Load>
    T lerCache(T TSessao::*campo, const T& naoLido, Load carregar);

    mutable std::mutex tokenMutex_;
    std::string token_;

    // Guards every Cache* member and cacheGeracao_.
    mutable std::mutex cacheMutex_;
    uint64_t cacheGeracao_ = 0;  // raised by LimparCache

    std::string CacheLayout;
    std::string CacheCheckoutAtivo;
    std::string CacheRequisitarVendedor;
    int64_t CacheArmazenamentoId = -1;
    int CacheControleEntrega = -1;  // -1 not read, 0 false, 1 true; never cleared
    // Sales parameters (cleared here, read by the sales-parameter getters).
    std::string CacheSimboloMoeda;
    int CacheCasasTotalizador = -1;
    int CacheCasasUnitario = -1;
    int CacheCasasQuantidade = -1;
    int64_t CacheMoedaPadraoId = -1;
    // The company's fiscal defaults, loaded on first use; never cleared.
    std::optional<platform::json::Object> CacheParametrosFiscais;
};

template <class T, class Load>
T TSessao::lerCache(T TSessao::*campo, const T& naoLido, Load carregar) {
    uint64_t geracao = 0;
    {
        std::lock_guard lock(cacheMutex_);
        if (this->*campo != naoLido) return this->*campo;
        geracao = cacheGeracao_;
    }
    T valor = carregar();
    std::lock_guard lock(cacheMutex_);
    if (geracao == cacheGeracao_) this->*campo = valor;
    return valor;
}

// The session of this process; raises std::logic_error when it was not created.
TSessao& Sessao();
bool SessaoExiste();
TSessao& CriarSessao();
void LiberarSessao();

}  // namespace pdv::startup
