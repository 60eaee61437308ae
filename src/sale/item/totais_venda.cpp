#include "sale/item/totais_venda.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "platform/db/database.h"
#include "platform/text/ascii.h"
#include "startup/base/rotinas.h"
#include "startup/base/udm.h"
#include "startup/session/untCasasDecimais.h"

namespace pdv::sale {

namespace fmt = platform::format;
using fmt::Centesimos4;

namespace {

// A part of a row at its cents, by the sale's rounding of totals (ArredondarDecimal, kind "T");
// nothing when money cannot hold it.
std::optional<Centesimos4> centavos(double valor) {
    return fmt::paraFixoSeCouber(startup::ArredondarDecimal(2, "T", valor));
}

bool verdadeiro(std::string_view texto) {
    return platform::text::toLowerAscii(platform::text::trimBlanks(texto)) == "true";
}

// The columns a row gives the totals, in the order of ParcelasLinha.
constexpr const char* kColunas =
    "quantidade, valor_unitario, vl_produtos, vl_desconto, vl_outras_despesas, vl_frete, vl_icms_st, "
    "vl_cashback, valor_clube, valor, promocional, pre_venda";

// A row's parts from its columns, read by numero and texto (by column name).
template <class Numero, class Texto>
ParcelasLinha parcelasDe(const Numero& numero, const Texto& texto) {
    ParcelasLinha p;
    p.quantidade = numero("quantidade");
    p.valor_unitario = numero("valor_unitario");
    p.vl_produtos = numero("vl_produtos");
    p.vl_desconto = numero("vl_desconto");
    p.vl_outras_despesas = numero("vl_outras_despesas");
    p.vl_frete = numero("vl_frete");
    p.vl_icms_st = numero("vl_icms_st");
    p.vl_cashback = numero("vl_cashback");
    p.valor_clube = numero("valor_clube");
    p.valor = numero("valor");
    p.promocional = verdadeiro(texto("promocional"));
    p.pre_venda = verdadeiro(texto("pre_venda"));
    return p;
}

}  // namespace

ParcelasLinha ParcelasLinha::de(const platform::json::Object& linha) {
    return parcelasDe([&linha](const char* nome) { return linha[nome].asNumber(); },
                      [&linha](const char* nome) { return linha[nome].asString(); });
}

ParcelasLinha ParcelasLinha::de(const platform::db::Query& q) {
    return parcelasDe([&q](const char* nome) { return q.fieldByName(nome).asFloat(); },
                      [&q](const char* nome) { return q.fieldByName(nome).asString(); });
}

Centesimos4 SomaTotaisVenda::mais(Centesimos4 a, std::optional<Centesimos4> b) {
    return conta_.mais(a, conta_.guardar(b));
}

bool SomaTotaisVenda::somar(const ParcelasLinha& l) {
    if (!conta_.cabe()) return false;
    const double q = l.quantidade;
    // The line's value as the grid shows it is one money holds, whatever part it is counted as.
    conta_.guardar(centavos(l.vl_produtos));
    if (!l.promocional && l.vl_desconto <= 0) {
        t_.TotalDescontavel = mais(t_.TotalDescontavel, centavos(q * l.valor_unitario));
    } else {
        t_.TotalPromocional = mais(t_.TotalPromocional, centavos(l.vl_produtos));
        t_.DescontoItens = mais(t_.DescontoItens, centavos(l.vl_desconto * q));
    }
    if (l.pre_venda) {
        t_.DescontoPreVenda = mais(t_.DescontoPreVenda, centavos(l.vl_desconto * q));
        despesas_ = mais(despesas_, fmt::paraFixoSeCouber(l.vl_outras_despesas * q));
        frete_ = mais(frete_, fmt::paraFixoSeCouber(l.vl_frete * q));
    }
    t_.TotalIcmsSt = mais(t_.TotalIcmsSt, centavos(l.vl_icms_st));
    // The cashback as the rows hold it: a row keeps its rate applied to its value unrounded.
    t_.TotalCashback = mais(t_.TotalCashback, fmt::paraFixoSeCouber(l.vl_cashback));
    const std::optional<Centesimos4> comClube = centavos(q * l.valor_clube);
    conta_.guardar(comClube);
    if (comClube && *comClube > 0) {
        const std::optional<Centesimos4> semClube = centavos(q * l.valor);
        t_.DescontoClube =
            mais(t_.DescontoClube, semClube ? fmt::diferencaSeCouber(*semClube, *comClube) : std::nullopt);
    }
    t_.TotalPecas += q;
    return conta_.cabe();
}

TotaisVenda SomaTotaisVenda::totais() const {
    TotaisVenda t = t_;
    // The gross, and what is paid with what a pre-sale's closing added (also with the ICMS ST the
    // counter adds), are totals too.
    fmt::ContaEmDinheiro conta = conta_;
    t.TotalBruto = conta.mais(conta.mais(t.TotalPromocional, t.TotalDescontavel), t.DescontoItens);
    t.DespesasPreVenda = conta.fixo(startup::ArredondarDecimal(2, "T", fmt::deFixo(despesas_)));
    t.FretePreVenda = conta.fixo(startup::ArredondarDecimal(2, "T", fmt::deFixo(frete_)));
    const Centesimos4 pagar = conta.mais(
        conta.mais(conta.mais(t.TotalPromocional, t.TotalDescontavel), t.DespesasPreVenda), t.FretePreVenda);
    conta.mais(pagar, t.TotalIcmsSt);
    if (!conta.cabe()) {
        TotaisVenda fora;
        fora.TotalPecas = t.TotalPecas;
        fora.cabe = false;
        return fora;
    }
    return t;
}

TotaisVenda TotaisComLinhas(int64_t vendaId, const std::vector<const platform::json::Object*>& linhas) {
    std::vector<int64_t> substituidas;
    for (const platform::json::Object* l : linhas)
        if (const int64_t id = (*l)["hibrido_id"].asInteger(); id != 0) substituidas.push_back(id);
    SomaTotaisVenda soma;
    platform::db::Query q(startup::banco());
    q.setSql(std::string("select hibrido_id, ") + kColunas +
             " from venda_itens where hibrido_venda_id = ? and (status is null or status = 'rascunho')");
    q.bind(1, vendaId);
    for (q.open(); !q.eof(); q.next()) {
        const int64_t id = q.fieldByName("hibrido_id").asInteger();
        if (std::find(substituidas.begin(), substituidas.end(), id) != substituidas.end()) continue;
        soma.somar(ParcelasLinha::de(q));
    }
    for (const platform::json::Object* l : linhas)
        soma.somar(ParcelasLinha::de(*l));
    return soma.totais();
}

namespace {

// Far below what money holds (about 9,2 x 10^14): a draft whose parts add up, in magnitude, to less
// than this holds every line and total, however they are rounded and summed.
constexpr double kFolgaDoDinheiro = 1e14;

// The magnitude of everything a row gives the totals; not finite (never below the slack) when a
// part is not.
double grandeza(const ParcelasLinha& l) {
    const double q = std::fabs(l.quantidade);
    return q * (std::fabs(l.valor_unitario) + std::fabs(l.vl_desconto) + std::fabs(l.vl_outras_despesas) +
                std::fabs(l.vl_frete) + std::fabs(l.valor_clube) + std::fabs(l.valor)) +
           std::fabs(l.vl_produtos) + std::fabs(l.vl_icms_st) + std::fabs(l.vl_cashback);
}

double grandeza(const std::vector<const platform::json::Object*>& linhas) {
    double soma = 0;
    for (const platform::json::Object* l : linhas)
        soma += grandeza(ParcelasLinha::de(*l));
    return soma;
}

// The magnitude of a draft's stored rows (those whose key is above desde, when given), read in one
// aggregate.
double grandezaGravada(int64_t vendaId, std::optional<int64_t> desde = std::nullopt) {
    const std::string grandezaDasLinhas =
        "select total(abs(coalesce(quantidade, 0)) * (abs(coalesce(valor_unitario, 0)) + "
        "abs(coalesce(vl_desconto, 0)) + abs(coalesce(vl_outras_despesas, 0)) + abs(coalesce(vl_frete, 0)) + "
        "abs(coalesce(valor_clube, 0)) + abs(coalesce(valor, 0))) + abs(coalesce(vl_produtos, 0)) + "
        "abs(coalesce(vl_icms_st, 0)) + abs(coalesce(vl_cashback, 0))) g from venda_itens ";
    platform::db::Query q(startup::banco());
    if (desde) {
        // The rows past the key, by the key's own order (not the draft's index).
        q.setSql(
            grandezaDasLinhas +
            "where hibrido_id > ? and +hibrido_venda_id = ? and (status is null or status = 'rascunho')");
        q.bind(1, *desde);
        q.bind(2, vendaId);
    } else {
        q.setSql(grandezaDasLinhas +
                 "where hibrido_venda_id = ? and (status is null or status = 'rascunho')");
        q.bind(1, vendaId);
    }
    q.open();
    return q.fieldByName("g").asFloat();
}

// The highest key of the item rows.
int64_t maiorChave() {
    platform::db::Query q(startup::banco());
    q.setSql("select coalesce(max(hibrido_id), 0) k from venda_itens");
    q.open();
    return q.fieldByName("k").asInteger();
}

// What this thread last found a draft's stored rows to add up to in magnitude, the highest item key
// then, and its connection's state then. It stands while no other connection committed, the schema
// stood, and this connection updated no item row and inserted none at or below that key: what it
// wrote since is new rows above the key, whose magnitude is added, or rows that went away, which
// leave it an upper bound. Taken and used outside a write transaction only: rows a transaction
// deleted come back with its rollback.
struct GrandezaGuardada {
    bool valida = false;
    int64_t vendaId = 0;
    platform::db::ChangeStamp estado;
    platform::db::TableRowWrites escritas;
    int64_t chave = 0;
    double grandeza = 0;
};
thread_local GrandezaGuardada guardada;

bool seguem(const GrandezaGuardada& g, int64_t vendaId, const platform::db::ChangeStamp& estado,
            const platform::db::TableRowWrites& escritas) {
    return g.valida && g.vendaId == vendaId && g.estado.connection == estado.connection &&
           g.estado.others == estado.others && g.estado.schema == estado.schema && escritas.watching &&
           g.escritas.updated == escritas.updated &&
           g.escritas.insertedAtOrBelowMark == escritas.insertedAtOrBelowMark;
}

// The magnitude of the draft's stored rows: the guarded one and what came after it, while it
// stands; else read whole.
double grandezaDoRascunho(int64_t vendaId) {
    platform::db::Database& db = startup::banco();
    if (platform::db::inWriteTransaction(db)) return grandezaGravada(vendaId);
    const platform::db::ChangeStamp estado = platform::db::changeStamp(db);
    const platform::db::TableRowWrites escritas = platform::db::rowWritesOf(db, "venda_itens");
    const bool segue = seguem(guardada, vendaId, estado, escritas);
    const int64_t chave = maiorChave();
    platform::db::markRowKey(db, "venda_itens", chave);
    // A row committed between the two reads may be counted twice, which only makes it larger.
    const double grandeza =
        segue ? guardada.grandeza + grandezaGravada(vendaId, guardada.chave) : grandezaGravada(vendaId);
    guardada = {true, vendaId, estado, escritas, chave, grandeza};
    return grandeza;
}

}  // namespace

bool CabeNoDinheiro(int64_t vendaId, const std::vector<const platform::json::Object*>& linhas) {
    // A stored row the given ones replace is counted too, which only makes the figure larger.
    if (grandezaDoRascunho(vendaId) + grandeza(linhas) < kFolgaDoDinheiro) return true;
    return TotaisComLinhas(vendaId, linhas).cabe;
}

void RecusarSeNaoCouber(int64_t vendaId, const std::vector<const platform::json::Object*>& linhas) {
    if (!CabeNoDinheiro(vendaId, linhas)) startup::MsgErro("Valor Invalido");
}

}  // namespace pdv::sale
