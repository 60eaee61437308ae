#include "sale/item/totais_venda.h"

#include <algorithm>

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

void RecusarSeNaoCouber(int64_t vendaId, const std::vector<const platform::json::Object*>& linhas) {
    if (!TotaisComLinhas(vendaId, linhas).cabe) startup::MsgErro("Valor Invalido");
}

}  // namespace pdv::sale
