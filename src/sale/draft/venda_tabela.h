// The sale window's actions that change what the current sale holds in one step: switching its
// price table (with re-pricing at the checkout), selling a gift voucher, adding an exchange
// complement and importing the items of a conditional sale or reservation from the back office.
//
// They talk to the operator through the dialog service only and reach the back office through a
// WaitFor, so the window runs the calls off its thread while its wait window is shown. Each
// tells the window whether to reload the sale; a refusal ends the operation through MsgErro or an
// information box, as the texts below say.
#pragma once

#include <cstdint>
#include <string>

#include "platform/json/json.h"
#include "platform/seam/seam.h"
#include "startup/backoffice/backoffice.h"

namespace pdv::sale {

namespace json = platform::json;

// ---- price table ----

// Writes the sale's price table (vendas.tabela_id); no row is re-priced.
void AlterarTabela(int64_t vendaId, int64_t tabelaId);

// The checkout's price-table change: writes the sale's table and, when it differs from anterior
// (the table the combo showed when it took the focus), re-prices the sale's rows in the new table,
// all in one transaction. A price is never replaced by nothing: a row whose product has no price
// in the new table, a row priced by a campaign, the club, the alternative price or a supervisor,
// and a kit row whose kit has no price in the new table keep their price. Rows at their table
// price (also the quantity price of their table) take the new table's price with no discount;
// kit rows take their kit's price in the new table; the quantity price is then applied again to
// every product whose quantity on the sale reaches it.
void TrocarTabelaVenda(int64_t vendaId, int64_t tabelaId, int64_t tabelaAnterior);

// ---- gift voucher ----

// The code of a gift voucher sold without a card: the sale's series ("0000"), two random digits
// and its document number ("000000"). The digits come from a cryptographic source and are drawn
// again while a stored item carries the same code; "Codigo Vale Presente indisponivel" through
// MsgErro when every code of the series and number is taken.
std::string CodigoValeAvulso(int64_t serieId, int64_t documento);

// Asks the back office whether a gift card may be recharged (GET finance/gift-voucher/<code>),
// through waitFor. A single-use voucher ("Recarga não permitida para Vale Presente avulso") or a
// blocked one ("Vale Presente Bloqueado") is refused with an information box; a failed call shows
// the back office's "msg", or the raw reply, in an error box. True when it may be recharged.
bool ValidarRecargaValePresente(const std::string& codigo, const startup::WaitFor& waitFor = {});

// Ctrl+Alt+V. Refuses the counter layout ("Vale Crédito não habilitado para balcão"), no open sale
// ("Nenhuma Operação de Venda Iniciada") and a sale with other items ("Ja possui venda em
// andamento"); otherwise shows the gift-voucher window (seams::giftVoucherWindow) and sets
// janelaMostrada before it does. A value below zero, or one money cannot hold, is "Valor
// Invalido", and 0 "Valor Presente não informado". A confirmed voucher is checked (a card:
// recharge allowed and not already on this sale, "Vale Crédito ja Lançado nesta venda"), stored as
// the sale's item and the sale marked as a gift-voucher sale in one transaction. The window
// reloads the sale whenever janelaMostrada is set, also when this raised.
void VenderValePresente(int64_t vendaId, bool balcao, bool& janelaMostrada,
                        const startup::WaitFor& waitFor = {});

// ---- exchange complement ----

// Ctrl+Insert. Only for a sale whose returned items outweigh the bought ones ("Não identificado
// valor para complemento" otherwise): asks the value ("Informe Valor", proposing what the sale
// owes back) and stores the exchange product's "COMPLEMENTO TROCA" item at that value. A value of
// 0 or less, or one that does not read as a number: "Valor Invalido". valorInformado is set once
// a value above 0 was given; the window then reloads the sale and leaves exchange mode, also when
// this raised.
void IncluirComplemento(int64_t vendaId, bool balcao, bool& valorInformado);

// ---- conditional import ----

// A conditional sale or reservation of the back office, by its number, as the sale invoices its
// items (the conditional subsystem's own client is conditional::TCondicional).
class TCondicionalFaturar {
  public:
    int64_t Id = 0;
    // After BuscarItensFaturar: "itens" (the reply's array) and, when it has an element, the
    // "cliente_id", "tipo_operacao" (1 conditional, 2 reservation), "canal_venda_id" and
    // "vendedor_id" of its first element.
    json::Object Json;

    // GET sales/conditional/<Id>/sell-item on the main API host with the bearer token, through
    // waitFor. A failed call shows the back office's "msg" (or the raw reply) in an error box,
    // changes nothing and gives false.
    bool BuscarItensFaturar(const startup::WaitFor& waitFor = {});
};

// True when an active row of the sale already carries that condicional_item_id.
bool ItemCondicionalLancado(int64_t vendaId, int64_t condicionalItemId);

// Ctrl+I. Refuses a gift-voucher sale ("Rotina não permitido para Vale Presente"); at the checkout
// of a terminal that is not a pre-sale terminal it needs an open register, and an open sale
// ("Nenhuma Venda Iniciada"). Asks the number ("Informe N condicional/Reserva"), fetches the
// items to invoice, refuses another customer than the sale's ("Cliente Condicional Diverge
// Cliente selecionado na venda", unless the sale's customer is the consumer, 1), and shows the
// selection window (seams::conditionalItemsWindow) with the items not yet on the sale, all
// ticked. Confirmed: the sale becomes the conditional's invoice (modalidade_id 3 for a
// conditional, 4 for a reservation, canal_venda_id 6, its customer and seller). True when the
// reply held items: the window then reloads the sale.
bool ImportarCondicional(int64_t vendaId, bool balcao, const startup::WaitFor& waitFor = {});

namespace seams {
// The selection window of a conditional's items (rows with seleciona, produto_id,
// condicional_item_id, descricao, ..., valor_final, valor_bruto), shown modally for the sale (its
// hibrido_id). It stores the ticked rows itself (InserirItemCondicional) and tells whether it was
// confirmed. Empty: the operator is told it is not available and nothing is stored.
inline platform::seam::Seam<bool(const json::Array& linhas, int64_t vendaId)> conditionalItemsWindow{
    "conditionalItemsWindow"};
}  // namespace seams

}  // namespace pdv::sale
