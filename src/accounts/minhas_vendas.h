// The operator's sales dashboard as figures, apart from its window: the goals of the day and the
// month against what was sold, the quotes of the month, the operator's documents of a period, and
// the customers grouped by segment with their counts or purchases. Everything comes from the back
// office (POST sales/order/my and sales/order/inf on the main API host, through the caller's
// WaitFor) except the segment list, read from the local pessoas_segmentos.
#pragma once

#include <QDate>

#include <cstdint>
#include <string>
#include <vector>

#include "accounts/historico_cliente.h"
#include "platform/table/table.h"
#include "startup/backoffice/backoffice.h"

namespace pdv::accounts {

// The dashboard's lists; the grid columns come first, in the grid's order.
struct ListasMinhasVendas {
    platform::table::Table documentos;        // the operator's documents of the period
    platform::table::Table clientesSegmento;  // "Clientes Por Segmento"
    platform::table::Table vendasSegmento;    // "Vendas Por Segmento"
    platform::table::Table segmentos;         // id, segmento: "Todos" (0) and the active segments

    ListasMinhasVendas();
    ListasMinhasVendas(const ListasMinhasVendas&) = delete;
    ListasMinhasVendas& operator=(const ListasMinhasVendas&) = delete;

    const std::vector<platform::table::CampoLista>& campos(const platform::table::Table& lista) const;
};

// The segment list: the row 0 "Todos", then each active row of pessoas_segmentos by description,
// the description trimmed and upper-cased.
void CarregarSegmentos(platform::table::Table& segmentos);

// A gauge's value: realizado against meta in percent, truncated, between 0 and 100 (0 when meta
// is 0).
int ValorMedidor(double realizado, double meta);

// What the "Minhas Vendas" page shows after a search.
struct ResumoMinhasVendas {
    int medidorDia = 0;
    int medidorMes = 0;
    int medidorOrcamentos = 0;
    std::string metaDia, realizadoDia;  // "Meta: " and "Realizado:" followed by the amount
    std::string metaMes, realizadoMes;
    std::string gerados, ganhos;  // "(" count ")  " amount
};

// POST sales/order/my {"dataInicial", "dataFinal" ("yyyy-mm-dd"), "tipo" ("orcamento" or "vendas"),
// "status" ("cancelada" or "salva")}. On success the gauges and labels are filled (amounts with
// the session's totals mask and currency symbol) and the documents replace the list: tipo
// "Devolução" for modelo -1, "Venda" for 3, "Orçamento" otherwise; data_emissao in local time at
// "-03:00"; print "P". A refusal shows its "msg" (else the raw reply, else why none came) in an
// error box and changes nothing: false.
bool BuscarMinhasVendas(const QDate& inicial, const QDate& final, bool orcamento, bool cancelada,
                        platform::table::Table& documentos, ResumoMinhasVendas& resumo,
                        const startup::WaitFor& waitFor = {});

// One slice of a segment chart.
struct FatiaSegmento {
    std::string segmento;
    double valor = 0;
};

// What a segment page shows after a search.
struct InfoSegmentos {
    std::vector<FatiaSegmento> fatias;
    std::string contagem;  // "N Cliente(s)", or with porValor "N Cliente(s) - R$: " and the sum "#0.00,"
};

// POST sales/order/inf {"data_venda_inicial", "data_venda_final", "segmento_id" (null for 0, the
// "Todos" row), "carteira" ("atendidoPorMim" or "minhaCarteira")}. The customer list is emptied
// first; on success it gets the reply's "pessoas", and the slices are its "segmentos" with their
// "qtde" (or "valor_compra" with porValor). A refusal is shown as above: false.
bool BuscarVendasSegmento(const QDate& de, const QDate& ate, int64_t segmentoId, bool atendidoPorMim,
                          bool porValor, platform::table::Table& clientes, InfoSegmentos& info,
                          const startup::WaitFor& waitFor = {});

}  // namespace pdv::accounts
