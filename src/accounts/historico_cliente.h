// What the customer history window shows, apart from the window: its lists with their grid
// columns, the customer's conditional sales and returns as the history asks for them, the
// registration card read from the back office, and the totals under each page.
//
// Amounts are summed in fixed point (value x 10000) with the checked sum of money, each row's value
// rounded before it is added; a row or a sum money cannot hold makes the sum nothing, which a
// footer shows as "Valor Invalido" (FiguraDoRodape).
#pragma once

#include <QDate>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/format/money.h"
#include "platform/json/json.h"
#include "platform/table/campos_lista.h"
#include "platform/table/table.h"
#include "startup/backoffice/backoffice.h"

namespace pdv::accounts {

// The history's lists, each with its fields; the grid columns come first, in the page's order.
struct ListasHistorico {
    platform::table::Table vendas;
    platform::table::Table condicionais;
    platform::table::Table devolucoes;
    platform::table::Table pendentes;
    platform::table::Table quitados;
    platform::table::Table orcamentos;
    platform::table::Table vales;
    // The registration card's lists.
    platform::table::Table enderecos;
    platform::table::Table fones;
    platform::table::Table emails;
    platform::table::Table classificacoes;

    ListasHistorico();
    ListasHistorico(const ListasHistorico&) = delete;
    ListasHistorico& operator=(const ListasHistorico&) = delete;

    // The fields a list was made with.
    const std::vector<platform::table::CampoLista>& campos(const platform::table::Table& lista) const;
};

// The fields of a customer's open store-credit instalments (the history's and the collection's
// list), the grid columns first.
const std::vector<platform::table::CampoLista>& CamposPendencias();

// ---- The lists the history asks of the conditional and return resources

// The customer's conditional sales and reservations of every state, company and kind since
// inicio, at most 75: POST sales/conditional/list {"nome_cliente": "", "nome_vendedor": "",
// "tipo_operacao": [2, 1], "status": [], "emissao_inicial", "referencia": "", "n_produto",
// "length": 75, "cliente_id": the id as text}. The table is emptied, then gets the reply's
// "resultado" (else the whole reply). A refusal shows its "msg", else "#003 Verifique sua conexão
// com internet: " and the reply (or why none came), in an error box.
bool ListarCondicionaisCliente(platform::table::Table& condicionais, const std::string& produto,
                               int64_t clienteId, const QDate& inicio, const startup::WaitFor& waitFor = {});

// The customer's active returns since inicio: POST vendas/devolucao/listar on the API v1 host
// {"ativo": true, "cliente_id": the id as text (only above 0), "emissao_inicial", "n_cliente": ""}.
// The table is emptied, then gets the reply's "resultado". A refusal shows its "msg", else
// "#010 Verifique sua conexão com internet: " and the reply (or why none came), in an error box.
bool ListarDevolucoesCliente(platform::table::Table& devolucoes, int64_t clienteId, const QDate& inicio,
                             const startup::WaitFor& waitFor = {});

// ---- The registration card

// The person's record: GET relationship/person/<id>/ on the main API host. A refusal shows its
// "msg" (else the raw reply, else why none came) in an error box: nothing.
std::optional<platform::json::Object> ConsultarPessoa(int64_t pessoaId, const startup::WaitFor& waitFor = {});

// The card's texts as shown.
struct CadastroCliente {
    std::string razao, fantasia, apelido, cpfCnpj, rgIe, cnh, produtorRural, nomeMae, observacao;
    std::string nascimento;  // "dd/mm/yyyy"; empty when the record's is not a dd/mm/yyyy date
    std::string renda;       // "#0.00,"
    std::string limite;      // "#0.00,"
    std::string tipoPessoa;  // "Fisica" for "f", "Juridica" for "j", "Estrangeira" otherwise
};

// Fills the card from the record: the texts, and the four lists emptied and filled from
// "enderecos", "fones", "emails" and "classificacao" (its "n_classificacao" as descricao), each on
// its first row.
CadastroCliente PreencherCadastro(platform::json::Object& registro, ListasHistorico& listas);

// ---- Totals

// A sum of money that may not fit: nothing when a part or the sum is more than money holds.
using SomaRodape = std::optional<platform::format::Centesimos4>;

// The sum of a money field over the rows, x 10000: the footers of the history's pages and of the
// sales dashboard's lists.
SomaRodape SomarValores(const platform::table::Table& lista, const char* campo);

// A footer's figure: the sum through the mask with every digit it holds (formatMoney), "Valor
// Invalido" for a sum money cannot hold.
std::string FiguraDoRodape(const SomaRodape& soma, std::string_view mascara);

// The open instalments' valor_pagar: overdue (due before hoje), still to fall due, and both.
struct TotaisPendencias {
    SomaRodape vencido = 0;
    SomaRodape vencer = 0;
    SomaRodape total = 0;
};
TotaisPendencias SomarPendencias(const platform::table::Table& pendentes, const QDate& hoje);

// The credit vouchers by state: each row's status "U" becomes "Utilizado", "P" "Disponivel" and
// "B" "Bloqueado", and its valor is added to that state's sum; any other status stays and counts
// nowhere.
struct TotaisVales {
    SomaRodape utilizado = 0;
    SomaRodape disponivel = 0;
    SomaRodape bloqueado = 0;
};
TotaisVales ClassificarVales(platform::table::Table& vales);

}  // namespace pdv::accounts
