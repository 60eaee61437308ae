// The terminal's client of the back office's conditional sales and reservations
// ("sales/conditional"): create, load, list, consult and add items, remove an item, give items
// back, the items still to invoice, the receipt and the cancellation.
//
// A conditional (tipo_operacao 1: goods lent on approval) or a reservation (2: goods set aside)
// lives on the back office only: nothing here writes to the local database. Every call is one
// TRequisicao on the main API host with the bearer token, run through the caller's WaitFor (a
// window runs it off its thread while its wait window is shown); message boxes and the reason
// prompts come on the calling thread, before or after the wait. Success is a status from 200 to
// 207. A failed call shows the back office's "msg", else the raw reply (with the operation's
// prefix where it has one), else why no reply came, in an error box, and changes nothing.
//
// Texts typed by the operator that go into a header ("produto-id", "grade-id", "motivo") are
// refused with a message, and nothing is sent, when they hold a control character (CR, LF, TAB,
// ...). Opening the editor or the give-back window is the caller's: the windows call these.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/json/json.h"
#include "platform/table/table.h"
#include "startup/backoffice/backoffice.h"

namespace pdv::conditional {

namespace json = platform::json;

// The operation kinds of a conditional document.
inline constexpr int64_t kTipoCondicional = 1;
inline constexpr int64_t kTipoReserva = 2;

// The listings the back office offers ("sales/conditional/<name>").
inline constexpr std::string_view kListagem = "list";
inline constexpr std::string_view kListagemCompleta = "list-full";
inline constexpr std::string_view kListagemProduto = "list-product";

// A conditional document as the back office answers creation, loading, adding and removing items:
// the reply text read as an object whose "id" is a number above 0. Nothing for anything else, so
// a window never replaces its document by an error reply or a variant list.
std::optional<json::Object> documentoDaResposta(std::string_view resposta);

// Whether a typed text may go into a header: no byte below the blank and no DEL.
bool textoCabecalhoValido(std::string_view texto);
// A typed text for a header, refused (said, naming the field) when textoCabecalhoValido refuses it.
bool aceitarCabecalho(std::string_view texto, const char* campo);

// The filter of a listing (Listar), as the list window gives it.
struct FiltroListagem {
    std::string status = "full";                   // "full", or a status ("Pendente" also asks "andamento")
    std::string tipoOperacao = "full";             // "full" (reservations and conditionals) or "1" / "2"
    std::string empresa = "full";                  // "full" or a company id
    std::string emissaoInicial, emissaoFinal;      // "dd/mm/yyyy" or empty
    std::string conclusaoInicial, conclusaoFinal;  // "dd/mm/yyyy" or empty
    std::string numeroProduto;
    std::string referencia;
    int quantidade = 0;     // the row-limit code (QuantidadeRegistros)
    std::string clienteId;  // empty: any customer
};

class TCondicional {
  public:
    // Sent by Criar.
    int64_t CanalVendaId = 0;
    int64_t ClienteId = 0;
    int64_t EmpresaId = 0;
    int64_t TabelaPrecoId = 0;
    int64_t TipoOperacao = kTipoCondicional;
    int64_t VendedorId = 0;
    // The back office's number of the conditional; set before every operation but Criar and Listar.
    int64_t Id = 0;
    // Filters of Listar.
    std::string NomeCliente;
    std::string NomeVendedor;
    // The reason of the last RemoverItem or Cancelar.
    std::string Motivo;

    // The conditional document after Criar or Carregar; after BuscarItensFaturar also "itens"
    // (the items still to invoice) and, when there is one, the first item's "cliente_id",
    // "tipo_operacao", "canal_venda_id" and "vendedor_id".
    json::Object Json;
    // The reply text of the last successful ConsultarItem, IncluirItem or RemoverItem.
    std::string Resposta;
    // The HTTP status of the last ConsultarItem or IncluirItem that was sent, whatever its outcome;
    // 202 means the product has variants to choose from (Resposta then holds them).
    int Status = 0;
    // A give-back succeeded on this object; a second one is refused without a request.
    bool Devolvido = false;
    // A give-back is running on this object.
    bool Ocupado = false;

    // POST sales/conditional with {"empresa_id", "vendedor_id", "cliente_id", "tipo_operacao",
    // "tabela_preco_id", "estoque_id" (the terminal's stock location), "canal_venda_id"}. True when
    // the back office answered with the new conditional's document, which Json then holds.
    bool Criar(const startup::WaitFor& waitFor = {});

    // GET sales/conditional/<Id>/. True when the reply is the conditional's document, which Json
    // then holds.
    bool Carregar(const startup::WaitFor& waitFor = {});

    // POST sales/conditional/<listagem> with the filter (members in the back office's order:
    // nome_cliente, nome_vendedor, tipo_operacao, status, empresas, the four dates as "yyyy-mm-dd",
    // referencia, n_produto, length, cliente_id). A date that is not a valid "dd/mm/yyyy" raises
    // std::invalid_argument before anything changes; so does a listing the back office does not
    // offer. The table is emptied, then filled from the reply's "resultado" (or the whole reply).
    bool Listar(platform::table::Table& tabela, const FiltroListagem& filtro, std::string_view listagem,
                const startup::WaitFor& waitFor = {});
    // The filter object Listar sends.
    json::Object FiltroListar(const FiltroListagem& filtro) const;

    // GET sales/conditional/<Id>/item with the headers "produto-id" (the code as typed, maybe with
    // a quantity prefix) and "grade-id". Status is kept; on success Resposta holds the reply text
    // (the product, or with 202 its variants), which also goes to the log "condicional".
    bool ConsultarItem(const std::string& produto, const std::string& grade,
                       const startup::WaitFor& waitFor = {});

    // POST sales/conditional/<Id>/item with the same headers and the body
    // {"quantidade" : Q,"preco_venda" : P} (two decimals each). Status is kept; on success Resposta
    // holds the reply text: the conditional's document, or with 202 the variants (nothing added).
    bool IncluirItem(const std::string& produto, const std::string& grade, double quantidade, double preco,
                     const startup::WaitFor& waitFor = {});

    // Asks the reason ("Motivo Removação"); cancelled: false and nothing sent. Then
    // DELETE sales/conditional/<Id>/item/<item> with the header "motivo"; on success Resposta holds
    // the conditional's document.
    bool RemoverItem(int64_t itemId, const startup::WaitFor& waitFor = {});

    // POST sales/conditional/<Id>/give-back with {"itens": [{"id", "quantidade"}, ...]}: the rows
    // of the table (fields "id" and "qtde_devolvida", and "quantidade" when the table has it) whose
    // quantity given back is above 0, in row order. Refused without a request: a second give-back
    // after a success or while one runs; no quantity marked ("Nenhuma quantidade informada para
    // devolução"); a quantity below 0 or above what the customer holds. True on success.
    bool DevolverItens(platform::table::Table& itens, const startup::WaitFor& waitFor = {});

    // GET sales/conditional/<Id>/sell-item (the sale's client of that route): Json's "itens" and
    // the first item's ids. A failed call changes nothing.
    bool BuscarItensFaturar(const startup::WaitFor& waitFor = {});

    // GET sales/conditional/<Id>/pdf with "kind-report" = "json", and the receipt built from the
    // reply (ImprimirCondicional) printed as "Condicional", with the stored logo and the reprint
    // question once. True when it went to the printer.
    bool Imprimir(const startup::WaitFor& waitFor = {});

    // Asks the reason ("Motivo Cancelamento"); cancelled: nothing sent. Then
    // DELETE sales/conditional/<Id> with the header "motivo". True on success.
    bool Cancelar(const startup::WaitFor& waitFor = {});
};

}  // namespace pdv::conditional
