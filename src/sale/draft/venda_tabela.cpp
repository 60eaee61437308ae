#include "sale/draft/venda_tabela.h"
#include "sale/draft/codigo_aleatorio.h"

#include <cstdio>
#include <optional>
#include <set>
#include <utility>

#include "platform/db/transaction.h"
#include "platform/dialogs/dialogs.h"
#include "platform/format/format.h"
#include "platform/format/money.h"
#include "platform/text/ascii.h"
#include "platform/text/numbers.h"
#include "sale/draft/venda_aberta.h"
#include "sale/draft/venda_acoes.h"
#include "sale/item/item_add.h"
#include "sale/item/item_values.h"
#include "sale/item/price_rules.h"
#include "startup/backoffice/backoffice.h"
#include "startup/backoffice/model_request_http.h"
#include "startup/base/hosts.h"
#include "startup/base/outgoing_request.h"
#include "startup/base/rotinas.h"
#include "startup/base/udm.h"
#include "startup/database/quv_conexao.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "startup/session/untCasasDecimais.h"

namespace pdv::sale {

namespace {

namespace db = platform::db;
namespace dialogs = platform::dialogs;
using startup::MsgErro;
using startup::Sessao;
using startup::TConexao;

// What the actions read of the sale's header; nothing for a sale that is not there.
struct Cabecalho {
    bool valePresente = false;
    int64_t clienteId = 0;
    int64_t serieId = 0;
    int64_t documento = 0;
};

std::optional<Cabecalho> lerCabecalho(int64_t vendaId) {
    if (vendaId <= 0) return std::nullopt;
    TConexao c;
    c.Qry.setSql("select vale_presente, cliente_id, serie_id, documento from vendas where hibrido_id = ?");
    c.Qry.bind(1, vendaId);
    c.Qry.open();
    if (c.Qry.eof()) return std::nullopt;
    Cabecalho h;
    h.valePresente = c.Qry.fieldByName("vale_presente").asString() == "true";
    h.clienteId = c.Qry.fieldByName("cliente_id").asInteger();
    h.serieId = c.Qry.fieldByName("serie_id").asInteger();
    h.documento = c.Qry.fieldByName("documento").asInteger();
    c.Qry.close();
    return h;
}

bool existe(const std::string& sql, std::initializer_list<db::Param> valores) {
    TConexao c;
    c.Qry.setSql(sql);
    c.Qry.bindAll(valores);
    c.Qry.open();
    const bool achou = !c.Qry.eof();
    c.Qry.close();
    return achou;
}

// The rows of the sale that are counted (status empty or 'rascunho').
constexpr const char* kLinhaAtiva = " and (status is null or status = '' or status = 'rascunho')";

// A non-kit row at its table's price: not promotional, or promotional only by its own table (the
// table's quantity price, or a table price that allows no discount), and with a price in the new
// table (?1) to take. Campaign, club, alternative and supervisor prices stay.
constexpr const char* kLinhaDaTabela =
    " where hibrido_venda_id = ?2 and coalesce(produtos_kits_tabela_id, 0) = 0"
    " and coalesce((select ppv.valor from produtos_preco_venda ppv"
    " where ppv.produto_id = venda_itens.produto_id and ppv.tabela_id = ?1 limit 1), 0) > 0"
    " and (coalesce(promocional, 'false') <> 'true'"
    " or (coalesce(quantidade_acima_de, 0) > 0 and coalesce(pdv_alternativo_aplicado, 'false') <> 'true'"
    " and (aplicado_acima_de = 'true' or abs(valor_final - valor_acima_de_default) < 0.00005)))";

// The new table's row of the product, for the assignments.
std::string ppv(const char* coluna) {
    return std::string("(select ppv.") + coluna +
           " from produtos_preco_venda ppv where ppv.produto_id = venda_itens.produto_id"
           " and ppv.tabela_id = ?1 limit 1)";
}

// A kit row still at its kit's price (a supervisor's price stays) whose kit has a price in the
// new table.
constexpr const char* kPrecoKitNovo =
    "(select pkt.valor from produtos_kits_tabela pkt where pkt.produto_kit_id = "
    "venda_itens.produtos_kits_tabela_id and pkt.tabela_id = ?1 order by pkt.id limit 1)";

std::optional<json::Value> lerJson(const std::string& texto) {
    try {
        return json::parse(texto);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Why a call failed (TRequisicao::failureText), in an error box.
void mostrarFalha(const startup::TRequisicao& r) {
    dialogs::error(r.failureText());
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Price table

void AlterarTabela(int64_t vendaId, int64_t tabelaId) {
    json::Object alteracao{{"hibrido_id", vendaId}, {"tabela_id", tabelaId}};
    TConexao c;
    c.AtualizarJson("vendas", alteracao);
}

void TrocarTabelaVenda(int64_t vendaId, int64_t tabelaId, int64_t tabelaAnterior) {
    TConexao c;
    db::Transaction tx(startup::banco());
    AlterarTabela(vendaId, tabelaId);
    if (tabelaId != tabelaAnterior) {
        const int64_t u = Sessao().CasasDecimaisUnitario();
        const int64_t q = Sessao().CasasDecimaisQuantidade();
        const std::string preco = "round(" + ppv("valor") + ", ?3)";
        c.Executar("update venda_itens set valor_unitario = " + preco + ", valor = " + preco +
                       ", valor_final = " + preco + ", tributavel_valor = " + preco +
                       ", valor_acima_de_default = " + preco + ", pdv_valor_alternativo_default = " + preco +
                       ", vl_produtos = " + preco +
                       " * quantidade, vl_desconto = 0, aliq_desconto = 0, tabela_id = ?1,"
                       " promocional = 'false', aplicado_acima_de = 'false'" +
                       kLinhaDaTabela,
                   {tabelaId, vendaId, u});
        // The new table's quantity price on the rows just re-priced.
        c.Executar("update venda_itens set valor_acima_de = round(" + ppv("valor_acima") +
                       ", ?3), quantidade_acima_de = round(" + ppv("acima_de") + ", ?4)" + kLinhaDaTabela +
                       " and coalesce(quantidade_acima_de, 0) > 0",
                   {tabelaId, vendaId, u, q});
        c.Executar(
            std::string("update venda_itens set valor_unitario = ") + kPrecoKitNovo +
                ", valor = " + kPrecoKitNovo + ", valor_final = " + kPrecoKitNovo +
                ", tributavel_valor = " + kPrecoKitNovo + ", vl_produtos = " + kPrecoKitNovo +
                " * quantidade, vl_desconto = 0, aliq_desconto = 0, tabela_id = ?1, promocional = 'true'"
                " where hibrido_venda_id = ?2 and coalesce(produtos_kits_tabela_id, 0) > 0"
                " and abs(valor_final - valor) < 0.00005 and coalesce(" +
                kPrecoKitNovo + ", 0) > 0",
            {tabelaId, vendaId});

        // The quantity price again for every product whose quantity on the sale reaches it.
        c.Qry.setSql(std::string("select produto_id, sum(quantidade) quantidade, max(quantidade_acima_de)"
                                 " quantidade_acima_de from venda_itens vi where quantidade_acima_de > 0"
                                 " and coalesce(produtos_kits_tabela_id, 0) = 0 and hibrido_venda_id = ?") +
                     kLinhaAtiva + " group by produto_id");
        c.Qry.bind(1, vendaId);
        c.Qry.open();
        std::vector<std::string> produtos;
        for (; !c.Qry.eof(); c.Qry.next())
            if (c.Qry.fieldByName("quantidade").asFloat() >=
                c.Qry.fieldByName("quantidade_acima_de").asFloat())
                produtos.push_back(c.Qry.fieldByName("produto_id").asString());
        c.Qry.close();
        for (const std::string& produto : produtos) {
            json::Object item{{"produto_id", produto}, {"hibrido_venda_id", vendaId}};
            AplicarPrecoAcimaDe(item);
        }
    }
    tx.commit();
}

// ---------------------------------------------------------------------------------------------
// Gift voucher

std::string CodigoValeAvulso(int64_t serieId, int64_t documento) {
    char prefixo[16];
    char sufixo[16];
    std::snprintf(prefixo, sizeof prefixo, "%04lld", static_cast<long long>(serieId));
    std::snprintf(sufixo, sizeof sufixo, "%06lld", static_cast<long long>(documento));
    // The codes of this series and number already stored; all hundred taken ends the sale.
    std::set<std::string> usados;
    {
        TConexao c;
        c.Qry.setSql("select distinct trim(gtin) gtin from venda_itens where trim(gtin) like ? escape '\\'");
        c.Qry.bind(1, std::string(prefixo) + "__" + sufixo);
        for (c.Qry.open(); !c.Qry.eof(); c.Qry.next())
            usados.insert(c.Qry.fieldByName("gtin").asString());
        c.Qry.close();
    }
    if (usados.size() >= 100) MsgErro("Codigo Vale Presente indisponivel");
    for (;;) {
        const std::string codigo = prefixo + DigitosAleatorios(2) + sufixo;
        if (!usados.count(codigo)) return codigo;
    }
}

bool ValidarRecargaValePresente(const std::string& codigo, const startup::WaitFor& waitFor) {
    startup::TRequisicao r;
    const bool ok =
        startup::chamarApi(r, {"get", "finance/gift-voucher/" + startup::encodePathSegment(codigo)}, waitFor);
    if (!ok) {
        mostrarFalha(r);
        return false;
    }
    if (r.RespostaJson["tipo_vale_presente"].asString() == "A") {
        dialogs::information("Recarga não permitida para Vale Presente avulso");
        return false;
    }
    if (r.RespostaJson["status"].asString() == "B") {
        dialogs::information("Vale Presente Bloqueado");
        return false;
    }
    return true;
}

void VenderValePresente(int64_t vendaId, bool balcao, bool& janelaMostrada, const startup::WaitFor& waitFor) {
    janelaMostrada = false;
    if (balcao) {
        dialogs::information("Vale Crédito não habilitado para balcão");
        return;
    }
    const std::optional<Cabecalho> venda = lerCabecalho(vendaId);
    if (!venda) {
        dialogs::information("Nenhuma Operação de Venda Iniciada");
        return;
    }
    if (!venda->valePresente &&
        existe(std::string("select 1 from venda_itens where hibrido_venda_id = ?") + kLinhaAtiva,
               {vendaId})) {
        dialogs::warning("Ja possui venda em andamento");
        return;
    }
    const auto janela = seams::giftVoucherWindow.getOrReport("Vale Presente");
    if (!janela) return;
    janelaMostrada = true;
    const std::optional<seams::ValePresente> vale = janela({{}, {}, false});
    if (!vale) return;
    const std::optional<platform::format::Centesimos4> lido =
        platform::format::valorDigitado(vale->valor, platform::format::Vazio::Recusado);
    // A voucher below zero is no voucher, as one money cannot hold is none.
    if (!lido || *lido < 0) MsgErro("Valor Invalido");
    const double valor = platform::format::deFixo(*lido);
    if (valor == 0) MsgErro("Valor Presente não informado");
    const std::string cartao(platform::text::trimBlanks(vale->codigo));

    if (!cartao.empty()) {
        if (!ValidarRecargaValePresente(cartao, waitFor)) return;
        if (existe("select 1 from venda_itens where hibrido_venda_id = ? and trim(gtin) = ?",
                   {vendaId, cartao})) {
            dialogs::information("Vale Crédito ja Lançado nesta venda");
            return;
        }
    }

    TConexao c;
    db::Transaction tx(startup::banco());
    const std::string gtin = cartao.empty() ? CodigoValeAvulso(venda->serieId, venda->documento) : cartao;
    json::Object item;
    item.put("produto_id", "0");
    for (const char* nome : {"valor", "valor_unitario", "valor_final", "vl_produtos"})
        item.put(nome, valor);
    item.put("quantidade", 1);
    item.put("gtin", gtin);
    item.put("descricao",
             cartao.empty() ? std::string("Vale Presente **AVULSO**") : "Vale Presente Card: " + cartao);
    item.put("tipo_vale_presente", cartao.empty() ? "A" : "C");
    item.put("hibrido_venda_id", vendaId);
    item.put("status", "rascunho");
    item.put("pdv_id", Sessao().PdvId());
    item.put("promocional", true);
    NormalizarItem(item, vendaId);
    RecusarSeNaoCouber(vendaId, {&item});
    c.InserirJson("venda_itens", item, false);
    c.Executar("update vendas set vale_presente = 'true', convertida = 'true' where hibrido_id = ?",
               {vendaId});
    tx.commit();
}

// ---------------------------------------------------------------------------------------------
// Exchange complement

void IncluirComplemento(int64_t vendaId, bool balcao, bool& valorInformado) {
    valorInformado = false;
    const TotaisVenda totais = CarregarItensVenda(vendaId, false).totais;
    if (!totais.cabe) MsgErro("Valor Invalido");
    const platform::format::Centesimos4 t = totais.totalPagar();
    if (t >= 0) {
        dialogs::information("Não identificado valor para complemento");
        return;
    }
    const std::optional<std::string> digitado = dialogs::service().input(
        dialogs::kDefaultTitle, "Informe Valor", platform::format::formatFloat("#0.00", dinheiro(-t)), false);
    if (!digitado) return;
    const std::optional<platform::format::Centesimos4> lido =
        platform::format::valorDigitado(*digitado, platform::format::Vazio::Recusado);
    if (!lido || *lido <= 0) {
        dialogs::information("Valor Invalido");
        return;
    }
    valorInformado = true;

    startup::TSessao& sessao = Sessao();
    const double valor =
        startup::ArredondarDecimal(sessao.CasasDecimaisUnitario(), "U", platform::format::deFixo(*lido));
    json::Object item;
    item.put("produto_id", sessao.ProdutoTrocaId());
    item.put("descricao", "COMPLEMENTO TROCA");
    item.put("ncm", "00000000");
    item.put("medida_descricao", "UN");
    item.put("unidade_medida_id", "1");
    item.put("origem_mercadoria", "0");
    item.put("descricao_adicional", "");
    item.put("quantidade", 1);
    item.put("hibrido_venda_id", vendaId);
    item.put("status", "rascunho");
    item.put("pdv_id", sessao.PdvId());
    item.put("armazenamento_id", sessao.ArmazenamentoId());
    if (balcao) item.put("entrega", sessao.GerarControleEntrega());
    item.put("valor", valor);
    item.put("valor_unitario", valor);
    item.put("valor_final", valor);
    item.put("custo_unitario", 0);
    item.put("promocional", false);
    NormalizarItem(item, vendaId);
    RecusarSeNaoCouber(vendaId, {&item});
    TConexao c;
    c.InserirJson("venda_itens", item, false);
}

// ---------------------------------------------------------------------------------------------
// Conditional import

bool TCondicionalFaturar::BuscarItensFaturar(const startup::WaitFor& waitFor) {
    startup::TRequisicao r;
    const bool ok =
        startup::chamarApi(r, {"get", "sales/conditional/" + std::to_string(Id) + "/sell-item"}, waitFor);
    std::optional<json::Value> resposta;
    if (ok) resposta = lerJson(r.Resposta);
    if (!ok || !resposta || !resposta->isArray()) {
        mostrarFalha(r);
        return false;
    }
    Json.remove("itens");
    Json.put("itens", *resposta);
    const json::Array& itens = Json["itens"].asArray();
    if (!itens.empty()) {
        const json::Object& primeiro = itens[0].asObject();
        for (const char* nome : {"cliente_id", "tipo_operacao", "canal_venda_id", "vendedor_id"}) {
            const json::Value* v = primeiro.find(nome);
            Json.set(nome, v ? *v : json::Value());
        }
    }
    return true;
}

bool ItemCondicionalLancado(int64_t vendaId, int64_t condicionalItemId) {
    return existe(
        std::string("select 1 from venda_itens where hibrido_venda_id = ? and condicional_item_id = ?") +
            kLinhaAtiva,
        {vendaId, condicionalItemId});
}

bool ImportarCondicional(int64_t vendaId, bool balcao, const startup::WaitFor& waitFor) {
    const std::optional<Cabecalho> venda = lerCabecalho(vendaId);
    if (venda && venda->valePresente) {
        dialogs::information("Rotina não permitido para Vale Presente");
        return false;
    }
    if (!balcao) {
        if (!Sessao().ModeloPreVendaPadrao() && !Sessao().PossuiCaixaAberto()) return false;
        if (!venda) MsgErro("Nenhuma Venda Iniciada");
    }
    if (!venda) return false;
    const std::optional<std::string> digitado =
        dialogs::service().input(dialogs::kDefaultTitle, "Informe N condicional/Reserva", "", false);
    if (!digitado) return false;
    const std::optional<int64_t> numero = platform::text::parseWhole(platform::text::trimBlanks(*digitado));
    if (!numero || *numero == 0) return false;

    TCondicionalFaturar condicional;
    condicional.Id = *numero;
    if (!condicional.BuscarItensFaturar(waitFor)) return false;
    json::Object& dados = condicional.Json;
    if (dados.integer("cliente_id") != venda->clienteId && venda->clienteId != 1)
        MsgErro("Cliente Condicional Diverge Cliente selecionado na venda");
    const json::Array& itens = dados["itens"].asArray();
    if (itens.empty()) return false;

    json::Array linhas;
    for (const json::Value& v : itens) {
        json::Object item = v.asObject();
        if (ItemCondicionalLancado(vendaId, item.integer("condicional_item_id"))) continue;
        json::Object linha;
        linha.put("seleciona", true);
        for (const char* nome : {"produto_id", "condicional_item_id", "descricao", "gtin", "referencia",
                                 "ncm", "tipo_produto", "cest", "quantidade", "pesobruto", "pesoliquido",
                                 "medida_descricao", "unidade_medida_id", "gtin_grade", "codigo_grade"})
            linha.put(nome, item[nome]);
        linha.put("valor_bruto", item["valor_unitario"]);
        linha.put("valor_final", item["valor_final"]);
        linha.put("custo_unitario", item["custo_medio"]);
        for (const char* nome : {"grade_id", "status", "grade_1", "grade_2", "desc_grade_1", "desc_grade_2"})
            linha.put(nome, item[nome]);
        linha.put("origem_mercadoria", "condicional");
        linhas.add(std::move(linha));
    }

    const auto janela = seams::conditionalItemsWindow.getOrReport("Faturar Condicional");
    if (!janela) return true;
    if (janela(linhas, vendaId)) {
        json::Object alteracao;
        alteracao.put("hibrido_id", vendaId);
        alteracao.put("modalidade_id", dados.integer("tipo_operacao") == 2 ? 4 : 3);
        alteracao.put("canal_venda_id", 6);
        alteracao.put("cliente_id", dados["cliente_id"]);
        alteracao.put("vendedor_id", dados["vendedor_id"]);
        TConexao c;
        c.AtualizarJson("vendas", alteracao);
    }
    return true;
}

}  // namespace pdv::sale
