// The open drafts of the terminal as the sale window shows them: the list of drafts (one tab
// each), the header of one draft, a new draft's row, and a draft's items with its running totals.
// Nothing here needs a window; the sale window calls it and shows the results.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/format/money.h"
#include "platform/json/json.h"
#include "sale/item/totais_venda.h"

namespace pdv::sale {

namespace json = platform::json;

// One open draft (vendas.status 'rascunho'): its local key and the caption of its tab.
struct VendaAberta {
    int64_t hibridoId = 0;
    std::string legenda;
};

// The tab caption of a draft: the model abbreviation, a blank and the key as "000000000", then
// " **" + the conversion model's abbreviation + "**" when there is one.
std::string LegendaVenda(const std::string& abreviacao, int64_t hibridoId,
                         const std::string& abreviacaoConversao);

// Every open draft of the local database, oldest data_emissao first. A draft whose series or
// document model row is missing is still listed (it would be out of the operator's reach
// otherwise), its caption then without the abbreviation.
std::vector<VendaAberta> CarregarVendasAbertas();

// The header of a draft as the sale window reads it (cliente_id, n_cliente, cpf, n_vendedor,
// vendedor_id, dados_adicionais, tabela_id, clube_ativacao, modalidade_id, canal_venda_id,
// hibrido_id, pre_venda_id, entrega, n_cliente_off, vale_presente, cliente_endereco_entrega_id,
// cliente_endereco_id, documento, serie_id, entrada_saida, aplicar_st, editando,
// modelo_documento_id, venda_id). Empty when the draft does not exist. A missing customer,
// seller or series row leaves its members empty.
json::Object CabecalhoVenda(int64_t vendaId);

// Document types of a new sale.
enum TipoDocumento : int { NFe = 1, NFCe = 2, DAV = 3, Orcamento = 4 };

// The caption of a new draft's tab: "NF-e ", "NFC-e ", "DAV " or "ORC " by type, a blank, the key
// as "000000000", and for types 1 and 2 " **" + the same text + "**".
std::string LegendaNovaVenda(int tipo, int64_t hibridoId);

// What InserirVenda wrote.
struct NovaVenda {
    int64_t hibridoId = 0;
    bool entregaPendente = false;  // entrega "-1": the delivery choice is cleared
};

// Inserts a new draft of that type (1 NF-e, 2 NFC-e and 3 DAV on the DAV series, 4 on the quote
// series) with every header column filled from the session, and returns its key. The series'
// next number and the row are written in one transaction: a failing insert leaves the series'
// number as it was. The session's own errors (no series, no price table) end the operation before
// the insert.
NovaVenda InserirVenda(const std::string& cpf, int tipo, int modalidade);

// One row of the checkout grid.
struct LinhaGrade {
    int64_t id = 0;  // venda_itens.hibrido_id
    int sequencia = 0;
    int64_t produtoId = 0;
    std::string descricao;
    double quantidade = 0;
    double valorUnitario = 0;  // valor_final
    double subTotal = 0;       // vl_produtos
    bool promocional = false;
    bool aplicadoAcimaDe = false;
    bool pdvAlternativoAplicado = false;
    int64_t promocaoId = 0;
    int64_t condicionalItemId = 0;
    double vlCashback = 0;
    double aliqCashback = 0;
    double qtdeColetada = 0;  // esperado
    bool validado = true;
    std::string gtin;
    std::string hashKit;
};

struct ItensVenda {
    std::vector<LinhaGrade> linhas;
    TotaisVenda totais;
};

// The draft's rows whose status is empty or 'rascunho', in stored order, as grid rows, and their
// totals (SomaTotaisVenda). conferirPreVenda: the sale came from a pre-sale and the terminal
// confers it, so a row is validated only when its expected quantity was reached. A draft holding a
// line or a total money cannot hold still lists all its rows; its totals say so (cabe false).
ItensVenda CarregarItensVenda(int64_t vendaId, bool conferirPreVenda);

// A scanned item checked against the rows a pre-sale brought into the draft (pre_venda 'true'):
// the product is looked up like an add (the variant picker when several match); the first of its
// rows still short of its expected quantity (esperado) takes the quantity, never more than the
// shortfall; when none is short the last row takes all of it. The row is normalised and written;
// a quantity that would take the row or the draft's totals beyond money ends the operation with
// "Valor Invalido" first (RecusarSeNaoCouber). False when no product was picked or the draft has
// no pre-sale row of it.
bool ConferirPreVenda(const std::string& codigo, double quantidade, int64_t vendaId);

// Fixed-point money (four places, as platform::format::paraFixo makes it) as a double.
inline double dinheiro(int64_t fixo) {
    return platform::format::deFixo(fixo);
}

}  // namespace pdv::sale
