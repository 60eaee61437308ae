// The session's back-office calls that several windows share and that print what they fetch: a
// customer's pending store-credit instalments (into a list, or printed) and the receipt of a
// settlement, a sale printed from the back office's report data, a product's sales history, the
// stock of a product in the other branches, and the express bank slips. Each is one request to the main API
// host with the bearer token, run through the caller's WaitFor; boxes and prints happen on the calling
// thread.
#pragma once

#include <QDate>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/json/json.h"
#include "platform/seam/seam.h"
#include "platform/table/table.h"
#include "printing/comprovante_comum.h"
#include "startup/backoffice/backoffice.h"

namespace pdv::printing {

// The session's receipt settings with its print footer, as every reprint uses them.
ReceiptSettings ajustesImpressaoSessao();

// The customer's open instalments (documento: the customer id as text): GET
// finance/bill/credit/<documento>/pendency. On success the table is emptied and gets one row per
// element of the reply's report.itens: the texts, numbers and whole numbers of the members of the
// same name where the table has such a field; vencimento, data_juros and desconto_data_limite
// read as "yyyy-mm-dd" (today when not a date); parcela as "parcela/parcela_de"; valor_pago 0;
// valor_pendente the valor_pagar; dispensa_juros as a boolean; jurosDispensado the valor_juros and
// multaDispensada the valor_multa. On failure, with mostrarNaoEncontrado, the information box with
// the failure text (the back office's "msg", else "Nenhum Registro Encontrado(" + the reply or why
// none came + ")"); otherwise nothing is said. True when loaded.
bool CarregarPendencias(platform::table::Table& pendencias, const std::string& documento,
                        bool mostrarNaoEncontrado, const startup::WaitFor& waitFor = {});

// The receipt of the customer's open instalments: GET finance/bill/credit/<id>/pendency, the
// reply's "report" built by MontarComprovantePendencias and printed as "Pendencias" with the logo,
// asking once whether to print again. Customer 0 ends the operation with "Cliente Invalido"
// (MsgErro) before any request. A refusal shows its failure text (the back office's "msg", else the
// reply, else why none came).
void ImprimirPendencias(int64_t clienteId, const startup::WaitFor& waitFor = {});

// The receipt of a settlement: GET finance/bill/credit/<protocolo>/paid, the reply's "report" built
// by MontarReciboBaixa and printed as "Recibo" like the pending instalments. Protocol 0 ends the
// operation with "Codigo Protocolo baixa Invalido" (MsgErro) before any request; a refusal is said
// as there.
void ImprimirRecibo(int64_t protocolo, const startup::WaitFor& waitFor = {});

// A sale printed from the back office's report data: GET sales/order/<id>/pdf with the header
// "kind-report": "json", the reply built by MontarComprovanteVenda and printed as "Venda" with the
// logo, asking once whether to print again. A refusal shows its failure text (the back office's
// "msg", else the reply, else why none came), a reply that does not read as JSON is shown as it
// came, and nothing is printed.
void ImprimirVenda(int64_t vendaId, const startup::WaitFor& waitFor = {});

// A product's sales from inicio to today, at most 1000: POST inventory/product/historic/sales
// {"emissao_inicial", "emissao_final" ("yyyy-mm-dd"), "produto_id", "length": "1000",
// "tipo_operacao": "venda"}; the grade and the company are not sent. The table is emptied first;
// on success the raw reply goes to the log "debug" and its "report" array is loaded into the
// table. A refusal is said as CarregarPendencias says it. True when loaded.
bool HistoricoVendasProduto(int64_t produtoId, platform::table::Table& itens, const std::string& gradeId,
                            const QDate& inicio, int64_t empresaId, const startup::WaitFor& waitFor = {});

// The stock of a product in every branch: POST inventory/product/stock {"produtoID", and
// "gradeamentoID" only when gradeId is above 0}. The raw reply text; on a refusal the error box
// with its failure text (the back office's "msg", else "#002 Verifique sua conexão com internet: "
// + the reply or why none came), and nothing.
std::optional<std::string> BuscarEstoqueFiliais(int64_t produtoId, int64_t gradeId,
                                                const startup::WaitFor& waitFor = {});

// The express bank slips of the body's documents: POST finance/boleto-express/boleto, the reply
// handed to seams::bankSlips, which builds, shows or prints them. A refusal shows the reply's
// "msg" (else the raw reply, else why none came). With the seam empty nothing is sent and the
// operator is told the slips are not available.
void GerarBoletoExpress(const platform::json::Object& corpo, const startup::WaitFor& waitFor = {});

namespace seams {
// Builds the bank slips of the back office's express bank-slip reply and shows or prints them.
// Empty: no slip can be made, and GerarBoletoExpress says so before asking the back office.
inline platform::seam::Seam<void(platform::json::Object& resposta)> bankSlips{"bankSlips"};
}  // namespace seams

}  // namespace pdv::printing
