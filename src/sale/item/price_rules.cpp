#include "sale/item/price_rules.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "platform/db/query.h"
#include "platform/format/format.h"
#include "platform/format/money.h"
#include "platform/format/shop_clock.h"
#include "sale/item/dia_local.h"
#include "startup/backoffice/backoffice.h"
#include "startup/base/rotinas.h"
#include "startup/database/quv_conexao.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "startup/session/untCasasDecimais.h"

namespace pdv::sale {

namespace {

using startup::TConexao;

// The rows the stored-row rules may rewrite: active rows of the draft (status null or 'rascunho'),
// of products that take campaigns, that are not a kit's components.
constexpr const char* kLinhaElegivel =
    " and (status is null or status = 'rascunho')"
    " and (ignorar_campanha is null or ignorar_campanha = 'false' or ignorar_campanha = '')"
    " and (hash_kit is null or trim(hash_kit) = '')";

// A price set by another rule stays: a row marked promotional is rewritten only when the quantity
// price or the alternative price put its price there (between those two the last one wins), or
// when it is still at its table price (a price that allows no discount is marked promotional too).
constexpr const char* kPrecoDeOutraRegra =
    " and (coalesce(promocional, 'false') <> 'true' or aplicado_acima_de = 'true'"
    " or pdv_alternativo_aplicado = 'true' or abs(valor_final - valor_acima_de_default) < 0.00005)";

// A row that goes back to its table price is promotional again when that price allows no discount.
constexpr const char* kPromocionalDaTabela =
    "promocional = case when permitir_desconto = 'false' then 'true' else 'false' end";

// A member as text for a bound value, without adding it to the item when it is missing.
std::string texto(const json::Object& item, std::string_view nome) {
    return item[nome].asString();
}

// The draft sum that decides the terminal's money threshold, as money with four decimals (halves
// to even).
int64_t comoDinheiro(double valor) {
    return platform::format::paraFixo(valor, platform::format::Metades::Par);
}

}  // namespace

void AplicarPrecoAcimaDeItem(json::Object& item) {
    const double limite = startup::ArredondarDecimal(0, "Q", item.number("quantidade_acima_de"));
    if (limite <= 0) return;
    // A quantity price of nothing is no price: the table's price stays.
    if (item.number("valor_acima_de") <= 0) return;

    const double quantidade = item.number("quantidade");
    bool atingido = quantidade >= limite;
    if (!atingido) {
        // The row this item replaces (when it names one) counts with its new quantity only.
        const json::Object& lido = item;
        const startup::RowKey chave = startup::rowKey(lido.find("hibrido_id"));
        const int64_t substituida = chave.whole() ? chave.value : 0;
        TConexao c;
        c.Qry.setSql(std::string("select sum(coalesce(quantidade,0)) total from venda_itens"
                                 " where hibrido_venda_id = ? and produto_id = ? and hibrido_id <> ?") +
                     kLinhaElegivel);
        c.Qry.bind(1, texto(item, "hibrido_venda_id"));
        c.Qry.bind(2, texto(item, "produto_id"));
        c.Qry.bind(3, substituida);
        c.Qry.open();
        const double total = c.Qry.eof() ? 0 : c.Qry.fieldByName("total").asFloat();
        c.Qry.close();
        atingido = total + quantidade >= limite;
    }
    if (!atingido) return;

    const json::Value preco = item.number("valor_acima_de");
    item.set("valor_unitario", preco);
    item.set("valor", preco);
    item.set("valor_final", preco);
    item.set("aplicado_acima_de", true);
    item.set("promocional", true);
}

void AplicarPrecoAcimaDe(json::Object& item) {
    TConexao c;
    c.QryExec.setSql(
        std::string("update venda_itens set valor_unitario = valor_acima_de, aplicado_acima_de = 'true',"
                    " pdv_alternativo_aplicado = 'false', promocional = 'true', valor = valor_acima_de,"
                    " valor_final = valor_acima_de, aliq_desconto = 0, vl_desconto = 0,"
                    " vl_produtos = valor_acima_de * quantidade"
                    " where produto_id = ? and hibrido_venda_id = ? and coalesce(valor_acima_de, 0) > 0") +
        kLinhaElegivel + kPrecoDeOutraRegra);
    c.QryExec.bind(1, texto(item, "produto_id"));
    c.QryExec.bind(2, texto(item, "hibrido_venda_id"));
    c.QryExec.execSql();
}

void VerificarPrecoAcimaDe(const std::string& vendaId, const std::string& produtoId) {
    TConexao c;
    c.Qry.setSql(std::string("select sum(coalesce(quantidade,0)) total, quantidade_acima_de from venda_itens"
                             " where hibrido_venda_id = ? and produto_id = ?") +
                 kLinhaElegivel + " group by quantidade_acima_de order by quantidade_acima_de");
    c.Qry.bind(1, vendaId);
    c.Qry.bind(2, produtoId);
    c.Qry.open();
    if (c.Qry.eof()) return;
    const double total = c.Qry.fieldByName("total").asFloat();
    const double limite = c.Qry.fieldByName("quantidade_acima_de").asFloat();
    c.Qry.close();
    if (!(total > 0 && startup::Truncar(total) < startup::Truncar(limite))) return;

    // Only the rows the quantity price priced go back, and never to a price of nothing.
    c.QryExec.setSql(
        std::string(
            "update venda_itens set valor_unitario = valor_acima_de_default, aplicado_acima_de = 'false', ") +
        kPromocionalDaTabela +
        std::string(", valor = valor_acima_de_default,"
                    " valor_final = valor_acima_de_default, aliq_desconto = 0, vl_desconto = 0,"
                    " vl_produtos = valor_acima_de_default * quantidade"
                    " where produto_id = ? and hibrido_venda_id = ? and aplicado_acima_de = 'true'"
                    " and coalesce(valor_acima_de_default, 0) > 0") +
        kLinhaElegivel);
    c.QryExec.bind(1, produtoId);
    c.QryExec.bind(2, vendaId);
    c.QryExec.execSql();
}

void AplicarCampanha(json::Object& item) {
    const auto precoDeTabela = [&item] {
        const json::Value valor = startup::ArredondarDecimal(7, "U", item.number("valor"));
        item.set("valor", valor);
        item.set("valor_unitario", valor);
    };
    precoDeTabela();

    // The shop's date today: read at once while a test moves the clock, else kept for the
    // thread's later adds until the shop's midnight.
    QDate hoje;
    if (startup::seams::clock.get()) {
        hoje = startup::HojeLoja();
    } else {
        thread_local DiaLocal dia;
        hoje = dia.hoje(platform::format::instantMsecs(), [] { return platform::format::shopNow(); });
    }
    TConexao c;
    c.Qry.setSql(
        "select pi.promocao_id, p.valor, p.fimindeterminado, p.datafim, p.aliquota, p.cash_back,"
        " p.cash_back_aliquota"
        " from promocao_itens pi"
        " join promocao p on p.id = pi.promocao_id and p.ativo = 'true'"
        " join promocao_tabelas pt on pt.promocao_id = p.id and pt.ativo = 'true' and pt.tabela_id = ?"
        " join promocao_empresas pe on pe.promocao_id = p.id and pe.empresa_id = ? and pe.ativo = 'true'"
        " where pi.produto_id = ? and pi.ativo = 'true' and substr(p.datainicio, 1, 10) <= ?"
        " order by pi.id desc limit 1");
    c.Qry.bind(1, texto(item, "tabela_id"));
    c.Qry.bind(2, std::to_string(startup::Sessao().EmpresaId()));
    c.Qry.bind(3, texto(item, "produto_id"));
    c.Qry.bind(4, platform::format::formatDateTime("yyyy-mm-dd", hoje));
    c.Qry.open();
    if (!c.Qry.eof()) {
        const int64_t promocao = c.Qry.fieldByName("promocao_id").asInteger();
        const double valorCampanha = c.Qry.fieldByName("valor").asFloat();
        const double aliquota = c.Qry.fieldByName("aliquota").asFloat();
        const bool semFim = c.Qry.fieldByName("fimindeterminado").asString() == "true";
        const std::string fim = c.Qry.fieldByName("datafim").asString();
        const bool cashBack = c.Qry.fieldByName("cash_back").asString() == "true";
        const double aliqCashBack = c.Qry.fieldByName("cash_back_aliquota").asFloat();
        c.Qry.close();

        // An end date that does not read as a date counts as now: the campaign runs.
        if (semFim || startup::TextoParaData(fim).date() >= hoje) {
            item.set("aliqCashBackCampanha", 0);
            item.set("aplicaCashBackCampanha", cashBack);
            if (cashBack) item.set("aliqCashBackCampanha", aliqCashBack);
            const double valor = item.number("valor");
            double valorFinal = item.number("valor_final");
            if (valorCampanha <= 0)
                valorFinal = valorFinal - valorFinal * aliquota / 100;
            else
                valorFinal = valorCampanha;
            item.set("promocao_id", promocao);
            item.set("valor_final", valorFinal);
            item.set("vl_desconto", valor - valorFinal);
            item.set("promocional", true);
        }
    }
    precoDeTabela();
}

void AplicarPrecoAlternativo(const std::string& vendaId, bool reverter) {
    TConexao c;
    c.Qry.setSql(
        std::string("select sum(quantidade) tquantidade, sum(pdv_valor_alternativo*quantidade) tvalor"
                    " from venda_itens where hibrido_venda_id = ?") +
        kLinhaElegivel);
    c.Qry.bind(1, vendaId);
    c.Qry.open();
    // The sum as the number the database holds: read back through the typed-amount reader, a
    // total such as 11.999 would count as 11999.
    const double quantidade = c.Qry.fieldByName("tquantidade").asFloat();
    const double valor = c.Qry.fieldByName("tvalor").asFloat();
    c.Qry.close();
    if (quantidade == 0) return;

    startup::TSessao& sessao = startup::Sessao();
    const bool atingido = sessao.AcimaDeValor > 0 ? comoDinheiro(valor) >= comoDinheiro(sessao.AcimaDeValor)
                                                  : startup::Truncar(quantidade) >= sessao.AcimaDeQuantidade;

    if (atingido && !reverter) {
        c.QryExec.setSql(
            std::string(
                "update venda_itens set valor_unitario = pdv_valor_alternativo,"
                " pdv_alternativo_aplicado = 'true', aplicado_acima_de = 'false', promocional = 'true',"
                " valor = pdv_valor_alternativo, valor_final = pdv_valor_alternativo, aliq_desconto = 0,"
                " vl_desconto = 0, vl_produtos = pdv_valor_alternativo * quantidade"
                " where hibrido_venda_id = ? and coalesce(pdv_valor_alternativo, 0) > 0") +
            kLinhaElegivel + kPrecoDeOutraRegra);
    } else if (reverter && !atingido) {
        c.QryExec.setSql(
            std::string("update venda_itens set valor_unitario = pdv_valor_alternativo_default,"
                        " pdv_alternativo_aplicado = 'false', ") +
            kPromocionalDaTabela +
            std::string(
                ", valor = pdv_valor_alternativo_default, valor_final = pdv_valor_alternativo_default,"
                " aliq_desconto = 0, vl_desconto = 0, vl_produtos = pdv_valor_alternativo_default * "
                "quantidade"
                " where hibrido_venda_id = ? and pdv_alternativo_aplicado = 'true'"
                " and coalesce(pdv_valor_alternativo_default, 0) > 0") +
            kLinhaElegivel);
    } else {
        return;
    }
    c.QryExec.bind(1, vendaId);
    c.QryExec.execSql();
}

}  // namespace pdv::sale
