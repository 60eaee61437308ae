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

// A row's magnitude is the sum of these terms: each amount SomaTotaisVenda::somar takes from the
// row, unsigned, times the row's unsigned quantity where the row keeps it by unit. The figure of a
// row about to be written (in C++) and that of the stored rows (in SQL) are both made from this one
// list.
struct TermoDaGrandeza {
    const char* coluna;
    double ParcelasLinha::*parte;
    bool porUnidade;
};
constexpr TermoDaGrandeza kTermosDaGrandeza[] = {
    {"valor_unitario", &ParcelasLinha::valor_unitario, true},
    {"vl_desconto", &ParcelasLinha::vl_desconto, true},
    {"vl_outras_despesas", &ParcelasLinha::vl_outras_despesas, true},
    {"vl_frete", &ParcelasLinha::vl_frete, true},
    {"valor_clube", &ParcelasLinha::valor_clube, true},
    {"valor", &ParcelasLinha::valor, true},
    {"vl_produtos", &ParcelasLinha::vl_produtos, false},
    {"vl_icms_st", &ParcelasLinha::vl_icms_st, false},
    {"vl_cashback", &ParcelasLinha::vl_cashback, false},
};

// Infinite or not a number when a part is not finite: never below the slack.
double grandeza(const ParcelasLinha& l) {
    double soma = 0;
    for (const TermoDaGrandeza& t : kTermosDaGrandeza)
        soma += std::fabs(l.*t.parte) * (t.porUnidade ? std::fabs(l.quantidade) : 1.0);
    return soma;
}

// The same sum over a stored row's columns (an empty column is 0). SQLite gives NULL where C++
// gives not a number (an infinite part times a quantity of 0): such a row counts as infinite
// (9e999, SQLite's infinity), so that it is never below the slack either.
std::string grandezaEmSql() {
    std::string soma;
    for (const TermoDaGrandeza& t : kTermosDaGrandeza) {
        if (!soma.empty()) soma += " + ";
        soma += std::string("abs(coalesce(") + t.coluna + ", 0))";
        if (t.porUnidade) soma += " * abs(coalesce(quantidade, 0))";
    }
    return "coalesce(" + soma + ", 9e999)";
}

// The highest row key of the item rows, and the magnitude of the draft's rows (those whose key is
// above desde, when given), read by one statement, so from one state of the table.
struct LeituraDaGrandeza {
    int64_t chave = 0;
    double grandeza = 0;
};
LeituraDaGrandeza lerGrandeza(int64_t vendaId, std::optional<int64_t> desde) {
    static const std::string grandezaDasLinhas =
        "select (select coalesce(max(rowid), 0) from venda_itens) chave, total(" + grandezaEmSql() +
        ") grandeza from venda_itens ";
    platform::db::Query q(startup::banco());
    if (desde) {
        // The rows past the key, by the key's own order (not the draft's index).
        q.setSql(grandezaDasLinhas +
                 "where rowid > ? and +hibrido_venda_id = ? and (status is null or status = 'rascunho')");
        q.bind(1, *desde);
        q.bind(2, vendaId);
    } else {
        q.setSql(grandezaDasLinhas +
                 "where hibrido_venda_id = ? and (status is null or status = 'rascunho')");
        q.bind(1, vendaId);
    }
    q.open();
    return {q.fieldByName("chave").asInteger(), q.fieldByName("grandeza").asFloat()};
}

// The magnitude this thread last found a draft's stored rows to have, the highest row key of the
// item table then (the connection's mark), and the connection's state then. While no other
// connection committed, the schema stood and the connection wrote no item row at or below the key,
// the rows at or below the key are the ones it was found from: the draft's magnitude is this one
// and that of its rows above the key. Taken outside a write transaction only (markRowKey).
struct GrandezaGuardada {
    bool valida = false;
    int64_t vendaId = 0;
    platform::db::ChangeStamp estado;
    uint64_t escritasAteAChave = 0;
    int64_t chave = 0;
    double grandeza = 0;
};
thread_local GrandezaGuardada guardada;

}  // namespace

double GrandezaGravada(int64_t vendaId) {
    return lerGrandeza(vendaId, std::nullopt).grandeza;
}

double GrandezaDoRascunho(int64_t vendaId) {
    platform::db::Database& db = startup::banco();
    if (platform::db::inWriteTransaction(db)) return GrandezaGravada(vendaId);
    const platform::db::ChangeStamp estado = platform::db::changeStamp(db);
    const std::optional<uint64_t> escritas = platform::db::rowsWrittenAtOrBelowMark(db, "venda_itens");
    const GrandezaGuardada& g = guardada;
    const bool segue = g.valida && g.vendaId == vendaId && g.estado.connection == estado.connection &&
                       g.estado.others == estado.others && g.estado.schema == estado.schema && escritas &&
                       *escritas == g.escritasAteAChave;
    const LeituraDaGrandeza lida =
        lerGrandeza(vendaId, segue ? std::optional<int64_t>(g.chave) : std::nullopt);
    platform::db::markRowKey(db, "venda_itens", lida.chave);
    guardada = {escritas.has_value(), vendaId,    estado,
                escritas.value_or(0), lida.chave, (segue ? g.grandeza : 0) + lida.grandeza};
    return guardada.grandeza;
}

bool CabeNoDinheiro(int64_t vendaId, const std::vector<const platform::json::Object*>& linhas) {
    // A stored row the given ones replace is counted too, which only makes the figure larger.
    double soma = GrandezaDoRascunho(vendaId);
    for (const platform::json::Object* l : linhas)
        soma += grandeza(ParcelasLinha::de(*l));
    if (soma < kFolgaDoDinheiro) return true;
    return TotaisComLinhas(vendaId, linhas).cabe;
}

void RecusarSeNaoCouber(int64_t vendaId, const std::vector<const platform::json::Object*>& linhas) {
    if (!CabeNoDinheiro(vendaId, linhas)) startup::MsgErro("Valor Invalido");
}

}  // namespace pdv::sale
