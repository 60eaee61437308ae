// The session object every window asks for the operator, the terminal and its parameters.
// Created when the login window is created and freed when the main window closes.
//
// Threads: the windows call the getters on the main thread. The data-download thread calls
// LimparCache and the upload thread renews the bearer token; both are guarded, so they may run
// while windows read. The operator and company fields, the picker result and Config belong to the
// main thread.
#pragma once

#include <QDateTime>

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "platform/json/json.h"
#include "platform/seam/seam.h"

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
    // when the operator confirms, and gives the same choice back to its caller; an empty
    // IdSelecionado means nothing was picked.
    std::string IdSelecionado;
    std::string GradeSelecionada;

    // The operator, as typed at login and found in usuarios.
    std::string UsuarioEmail;
    std::string UsuarioSenha;  // the Basic password of the token request; never logged
    int64_t UsuarioId = 0;
    std::string UsuarioNome;

    // The options of conf.ini, one member per option (see configuracao.h); owned by the session.
    // The printer-options window edits it and calls SalvarConfig.
    platform::json::Object Config;

    // The bearer token, shared by the windows and the upload thread.
    std::string Token() const;
    void setToken(std::string token);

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

    std::string Layout();       // "balcao" = counter layout; cached (an empty value is read again)
    bool CheckoutAtivo();       // active_checkout = "true"; cached
    bool LerCheckoutAtivo();    // the same, always read from the table
    bool RequisitarVendedor();  // requisitar_vendedor = "true"; cached
    int64_t PdvId();            // id
    int64_t ContaDigitalId();   // conta_digital_id
    // token_remoto as stored: the terminal token (header pdv-token of the token request, the
    // synchronisation threads' routes). Read at every call, from any thread (each reads on its
    // own connection, raising no synchronisation flag), so a refresh of quv_pdv that brings a new
    // token is what goes out next.
    std::string TokenRemoto();
    bool EntradaBloqueada();  // permitir_entrada is not "true"
    // "E": coid_entrada_id, 5 when empty or not a number; any other direction: coid_saida_id, 1.
    int64_t CoiId(const std::string& direcao);
    // tabela_preco_id; when it is 0 the price-table window (seams::priceTablePicker) is shown
    // and the result is the table picked. Nothing picked (or no window): IdSelecionado as it
    // stands, read as a whole number (0 when not one). Not stored.
    int64_t TabelaPrecoId();
    int64_t ArmazenamentoId();     // produtos_armazenamento_id; cached
    bool PermitirVendas();         // permitir_vendas = "true"
    bool PermitirBuscaProdutos();  // permitir_busca_produtos = "true"
    bool RequisitarCpfNota();      // requisitar_cpf_nota = "true"
    // Loads the alternative-price rule into AcimaDeValor, AcimaDeQuantidade and AcimaDeTabela.
    // True when acima_de is a whole number above 0.
    bool CarregarAcimaDe();
    // canal_venda_id; when the option canalVenda is on, the delivery prompt (seams::deliveryPrompt)
    // is given the channel and the channel it leaves is returned.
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
    // Sets the receipt printer up from Config: storePrinterLogo.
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

    // The local path of the company logo (application folder + "logo/" + file name), downloaded
    // from the company's log_url when its logo_file differs from conf.ini [logo] fileName. Only a
    // plain base name of logo_file is used, and only with a picture's extension (png, jpg, jpeg,
    // bmp, gif, webp); the download is kept only when its bytes are a PNG, JPEG, BMP, GIF or WebP
    // picture (refused ones are logged). Empty when the company has no logo, or only an unsafe
    // name or one of another type.
    std::string LogoEmpresa();

    // ------------------------------------------------------------------------------------------
    // Sales and fiscal parameters, masks (defined in tobrik_pdv_sessao_venda.cpp)
    //
    // Each getter reads the first row of its table (parametros_venda, parametros_devolucao,
    // empresa, ...) on a local-database object of its own. Texts read NULL as empty; tests against
    // "true" compare the whole text, case-sensitive; "trimmed" removes blanks at both ends; whole
    // numbers read 0 when empty or not a whole number.

    std::string ProdutoTrocaId();           // codigo_produto_troca_id as decimal text ("0" when none)
    bool VendaSemEstoque();                 // venda_sem_estoque = "true"
    bool PermitirEditarPrecoCondicional();  // permitir_editar_preco_condicional = "true"
    bool CashbackAtivo();                   // cashback_ativo = "true"
    double Cashback();                      // cashback, 0 when NULL
    bool GerarNfceCartao();                 // gerar_nfce_cartao = "true"
    bool GerarNfcePix();                    // gerar_nfce_pix = "true"
    bool GerarNfceCrediario();              // gerar_nfce_crediario = "true"
    int64_t CondicionalDias();              // condicional_dias
    int64_t PrazoValidadeOrcamento();       // prazo_validade_orcamento
    bool ExigirLiberacaoSenha();            // trimmed exigir_liberacao_senha = "true"
    std::string CodigoBalanca();            // trimmed codigo_balanca (scale-label layout)
    std::string ModeloPromissoria();        // trimmed modelo_promissoria
    bool InformarVendedor();                // trimmed informar_vendedor = "true"
    std::string Mensagem1();                // trimmed mensagem_1
    std::string Mensagem2();                // trimmed mensagem_2
    // Decimal places of totals, unit prices and quantities, from the parametros_venda row the
    // company names (empresa.parametros_venda_id); cached until LimparCache.
    int CasasDecimaisTotalizador();
    int CasasDecimaisUnitario();
    int CasasDecimaisQuantidade();

    // Return parameters (parametros_devolucao).
    std::string MsgReportDevolucao();  // trimmed msg_report
    std::string DevolucaoDisplay();    // trimmed devolucao_display
    int64_t DiasMaximoDevolucao();     // dias_maximodevolucao

    // Company and currency.
    std::string SchemaInfoId();  // trimmed empresa.schema_info_id
    // moeda_padrao_id of the company's parametros_geral row; cached until LimparCache.
    int64_t MoedaPadraoId();
    // Trimmed symbol of the default currency; cached until LimparCache (an empty symbol is read
    // again at every call).
    std::string SimboloMoeda();

    // The company's fiscal defaults (parametros_fiscal joined with empresa): csosn, cst_pis,
    // cst_cofins, cst_icms, cst_ipi, aliq_pis, aliq_cofins, aliq_ipi, aliq_icms, cfop_estadual,
    // cfop_interestadual, info_fisco, regime_id and uf (trimmed, upper-cased). Read on the first
    // call and kept for the rest of the process (LimparCache does not clear it); the object
    // belongs to the session. Empty when there is no such row.
    const platform::json::Object& ParametrosFiscais();
    // The fiscal destination of a sale (given by its local id, vendas.hibrido_id) as JSON text:
    // finalidade_id and regime_tributacao_id of its customer, uf_destino (the state of the sale's
    // customer address, else the company's, trimmed and upper-cased) and uf_emissor (the
    // company's state). "{}" when the sale or its customer is missing.
    std::string DestinoVenda(const std::string& vendaId);

    // Fiscal series (serie_fiscal). The first series of the document model (1 NF-e, 2 NFC-e,
    // 3 DAV, 4 quote): its serie with retornarSerie, else its id as decimal text. Without one:
    // error box "Modelo De Documento Default não definido", then the operation ends (MsgErro).
    std::string SerieFiscal(int64_t modelo, bool retornarSerie);
    // empresa_id of that series; the same error without one.
    int64_t EmpresaSerieFiscal(int64_t modelo);
    // The next document number of the series: the increment and the read-back are one write
    // transaction, so numbers taken at the same time by several threads never repeat nor skip.
    // A series whose documento is NULL (or reaches 0) starts at 1. A series that does not exist
    // ends the operation with an error box (MsgErro) and writes nothing.
    int64_t ProximoDocumento(int64_t serieId);
    std::string TipoEmissao(int64_t serie);  // always "normal"

    // Display masks (FormatFloat language, see platform/format).
    // "#,##0." + one "0" per decimal place of totals + ","; with comSimbolo the currency symbol
    // and a blank in front.
    std::string MascaraTotalizador(bool comSimbolo);
    // A money value as the screens show totals: MascaraTotalizador(true) applied.
    std::string DinheiroNaTela(double valor);
    std::string MascaraMilhar();                   // "#,#######"
    std::string MascaraPercentual(bool comSinal);  // "% #0.00," or "#0.00,"
    std::string FormatoDataHora();                 // "dd/mm/yyyy hh:mm"
    // A date-time of the back office as its local date-time, at its fixed offset (DataBackOffice).
    QDateTime ConverterData(const std::string& iso);

    // ------------------------------------------------------------------------------------------
    // Cash register (defined in tobrik_pdv_sessao_caixa.cpp)
    //
    // A register is a row of financeiro_caixa; it counts as open while its trimmed status is not
    // "F". Its id is the back office's (0 or NULL until the data download brings it back), its
    // hibrido_id the local key.

    // The open register of any operator (the oldest when several are open): -1 when none; its id
    // with serverId (0 while the back office does not know it), else its hibrido_id. A register
    // of another operator ends the operation with "Ja Existe um Caixa aberto para usuario:" and
    // that operator's login (MsgErro).
    int64_t CaixaAberto(bool serverId);
    // The back office's id of the logged operator's open register as decimal text; "0" when
    // there is none or it has no id yet.
    std::string CaixaOperador();
    // On a checkout terminal (CheckoutAtivo), ends the operation like CaixaAberto when another
    // operator's register is open. True otherwise.
    bool ValidarCaixaOperador();
    // True when the operator has an open register; else the error box "Não possui caixa Aberto
    // !!!!" and false.
    bool PossuiCaixaAberto();
    // Asks the opening balance ("Informe Saldo Abertura"; a text that does not read as an amount
    // is asked again, cancel does nothing) and writes the register row and its {"caixa": row}
    // upload-queue entry in one transaction; the upload flag rises once it is committed. A failure
    // to write is passed on, with nothing written.
    void AbrirCaixa();
    // The cash-closing window (seams::cashClosingWindow).
    void FecharCaixa();
    // The supply ("supply") and withdrawal ("sangria") window for the operator's register; a
    // register not yet known to the back office gets the warning "Caixa Não sincronizado com
    // servidor tente mais tarde..." instead.
    void SuprimentoCaixa();
    void SangriaCaixa();

    // ------------------------------------------------------------------------------------------
    // Operator permissions (defined in tobrik_pdv_sessao_permissoes.cpp)

    // The trimmed nivel_id of the user's usuario_schema row; an empty userId means the logged
    // operator. Empty text when the user has no row.
    std::string NivelUsuario(const std::string& userId);
    // Whether the level may call the route with the method. A level "1" (trimmed) stands for the
    // logged operator's own level; the level "1" may do everything. Otherwise the level's rule in
    // nivel_itens decides (permissao exactly "true"); without a rule an information box names
    // the route, the method and the level, and the answer is false.
    bool VerificarPermissao(const std::string& url, const std::string& metodo, std::string nivel);

    // ------------------------------------------------------------------------------------------
    // Printing (defined in tobrik_pdv_sessao_impressao.cpp)

    // Prints tagged receipt text on the receipt printer set up from Config (a fresh printer each
    // call, the port closed afterwards), each line fitted to the paper's width with its words
    // kept (escpos::fitToPaper). Nothing happens for a blank text or an empty porta. With
    // imprimirLogo the logo stored in the printer comes first (its failure is ignored). Then
    // "Reemprimir <documento>?" (Yes prints the text again): after every print while the answer
    // is Yes with perguntarSempre; never with nuncaPerguntar; else once. Each print counts once
    // the printer took it (see Port::flush). A failing printer is logged and shows "Erro Porta
    // Impressora" with the reason on the next line; nothing is retried.
    void Imprimir(const std::string& texto, const std::string& documento, bool perguntarSempre = false,
                  bool nuncaPerguntar = false, bool imprimirLogo = false);
    // With a porta set, stores tobrik.bmp (working folder, else the application folder) as the
    // printer's logo under the key codes kc1 and kc2. Every error is logged and ignored.
    void storePrinterLogo();
    // "Impresso em dd/mm/yyyy hh:mm Term: " + PdvId with at least three digits + " " + ApelidoPdv;
    // the moment (now when not given) in the company's offset (FusoHorario), the clock every
    // time on a receipt is read by.
    std::string RodapeImpressao(const QDateTime& momento = {});
    // Shows the print-model chooser and returns {"modelo": its index, -1 when it was closed
    // without choosing, "visualizar": the preview choice}. Without a chooser: -1 and false.
    platform::json::Object EscolherModeloImpressao();
    // Prints a sale document in a page layout by a chooser's answer: "modelo" 1 the matrix layout
    // ("matricial"), 2 the mirrored A4 layout ("espelhado", or "krano" when ModeloRelatorio is
    // "krano"); directly unless "visualizar". Any other model prints nothing. An error inside the
    // layout is logged and shown in an error box.
    void ImprimirDocumento(platform::json::Object& documento, const platform::json::Object& escolha);
    // The NFC-e receipt of a sale document holding the note's XML ("xml", Base64 when "encondeXML"
    // is true), with auxiliar (the document itself when none is given) in the receipt's own
    // additional block; the SAT CF-e extract likewise (auxiliar accepted, not used). Both go to the
    // receipt layouts of seams::nfceReceipt and seams::satReceipt; an empty seam prints nothing and
    // says so. A failing print shows "Falha Imprenssão" and the reason on the next line.
    void ImprimirNfce(platform::json::Object& documento, const platform::json::Object* auxiliar = nullptr);
    void ImprimirSat(platform::json::Object& documento, const platform::json::Object* auxiliar = nullptr);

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

// ---------------------------------------------------------------------------------------------
// Seams: windows and page layouts of higher libraries the session opens (filled at program start,
// see platform/seam/seam.h).

namespace seams {
// Shows the price-table picker modally and gives back the table picked (which it also leaves in
// IdSelecionado); nothing when it is closed without a pick. Empty: nothing is shown.
inline platform::seam::Seam<std::optional<int64_t>()> priceTablePicker{"priceTablePicker"};
// Asks the delivery question for a sales channel and returns the channel it leaves (7 for
// delivery). Empty: the channel is returned unchanged.
inline platform::seam::Seam<int64_t(int64_t canal)> deliveryPrompt{"deliveryPrompt"};
// Shows the cash-closing window modally. Empty: the operator is told it is not available.
inline platform::seam::Seam<void()> cashClosingWindow{"cashClosingWindow"};
// Shows the supply/withdrawal window modally: tipo "supply" or "sangria", the register's
// back-office id as text, the caption. Empty: the operator is told it is not available.
inline platform::seam::Seam<void(const std::string& tipo, const std::string& caixaId,
                                 const std::string& titulo)>
    cashInOutWindow{"cashInOutWindow"};
// The print-model chooser window: returns the chosen index (-1 for none) and the preview flag.
// Empty: nothing is chosen.
inline platform::seam::Seam<std::pair<int, bool>()> printModelChooser{"printModelChooser"};
// The page layouts of sale documents, by layout name ("matricial", "espelhado", "krano"):
// prints the document, directly or after a preview. Empty: nothing is printed.
inline platform::seam::Seam<void(const std::string& layout, platform::json::Object& documento, bool direto)>
    documentLayouts{"documentLayouts"};
// The NFC-e receipt and the SAT CF-e extract on the receipt printer, given the sale document and
// the auxiliary document. Empty: nothing is printed and the operator is told so.
inline platform::seam::Seam<void(platform::json::Object& documento, const platform::json::Object& auxiliar)>
    nfceReceipt{"nfceReceipt"};
inline platform::seam::Seam<void(platform::json::Object& documento, const platform::json::Object& auxiliar)>
    satReceipt{"satReceipt"};
}  // namespace seams

// The session of this process; raises std::logic_error when it was not created.
TSessao& Sessao();
bool sessionExists();
TSessao& createSession();
void releaseSession();

}  // namespace pdv::startup
