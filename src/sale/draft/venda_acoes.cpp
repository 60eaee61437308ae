#include "sale/draft/venda_acoes.h"

#include <utility>

#include "platform/db/transaction.h"
#include "platform/dialogs/dialogs.h"
#include "platform/format/format.h"
#include "platform/format/money.h"
#include "platform/json/json.h"
#include "platform/text/ascii.h"
#include "platform/text/numbers.h"
#include "sale/item/item_taxes.h"
#include "sale/item/item_values.h"
#include "sale/item/price_rules.h"
#include "sale/item/totais_venda.h"
#include "startup/approval/controller_liberacao.h"
#include "startup/base/rotinas.h"
#include "startup/base/udm.h"
#include "startup/database/quv_conexao.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "startup/session/untCasasDecimais.h"
#include "startup/sync/fila_envio.h"

namespace pdv::sale {

namespace {

namespace db = platform::db;
namespace dialogs = platform::dialogs;
namespace json = platform::json;
using startup::MsgErro;
using startup::Sessao;
using startup::TConexao;
using startup::tLiberacao;

// What the actions read of the sale's header.
struct Cabecalho {
    bool editando = false;
    bool valePresente = false;
    int64_t modeloDocumento = 0;
    std::string vendaId;  // the back office's id (vendas.id)
};

Cabecalho lerCabecalho(int64_t vendaId) {
    TConexao c;
    c.Qry.setSql(
        "select v.editando, v.vale_presente, v.id as venda_id, sf.modelo_documento_id"
        " from vendas v left join serie_fiscal sf on sf.id = v.serie_id where v.hibrido_id = ?");
    c.Qry.bind(1, vendaId);
    c.Qry.open();
    if (c.Qry.eof()) MsgErro("Venda Invalida");
    Cabecalho h;
    h.editando = c.Qry.fieldByName("editando").asString() == "true";
    h.valePresente = c.Qry.fieldByName("vale_presente").asString() == "true";
    h.modeloDocumento = c.Qry.fieldByName("modelo_documento_id").asInteger();
    h.vendaId = c.Qry.fieldByName("venda_id").asString();
    c.Qry.close();
    return h;
}

void indisponivel(const std::string& oque) {
    dialogs::information(oque + " não disponível nesta versão");
}

// The sequence the operator types: the grid row's key, 0 when the input box was cancelled. A
// sequence that is not a whole number from 1 to the grid's row count ends the operation.
int64_t pedirSequencia(const std::string& pergunta, const LinhasDaGrade& linhas) {
    const std::optional<std::string> digitado =
        dialogs::service().input(dialogs::kDefaultTitle, pergunta, "", false);
    if (!digitado) return 0;
    const std::optional<int64_t> sequencia =
        platform::text::parseWhole(platform::text::trimBlanks(*digitado));
    if (!sequencia || *sequencia < 1 || static_cast<uint64_t>(*sequencia) > linhas.size())
        MsgErro("Sequencia Invalida");
    return linhas[static_cast<std::size_t>(*sequencia - 1)];
}

// The rows of the sale the statement selects (its first value is the sale, then the others).
json::Array linhasDaVenda(const std::string& sql, int64_t vendaId, const db::Param& valor) {
    TConexao c;
    c.Qry.setSql(sql);
    c.Qry.bind(1, vendaId);
    c.Qry.bind(2, valor);
    c.Qry.open();
    json::Array linhas;
    while (!c.Qry.eof()) {
        linhas.add(c.RegistroAtualJson());
        c.Qry.next();
    }
    c.Qry.close();
    return linhas;
}

json::Object linhaDaVenda(int64_t vendaId, int64_t itemId) {
    json::Array linhas = linhasDaVenda(
        "select * from venda_itens where hibrido_venda_id = ? and hibrido_id = ?", vendaId, itemId);
    if (linhas.empty()) MsgErro("Sequencia Não Localizada !!!");
    return std::move(linhas[0].asObject());
}

std::string quantidade(double valor) {
    return platform::format::formatFloat(startup::MascaraDecimal(7, "Q", false, false), valor);
}

// A gift voucher's new value, typed in the gift-voucher window; no supervisor is asked.
bool alterarValePresente(int64_t vendaId, int64_t itemId) {
    // In the counter layout the grid edits the row itself.
    if (Sessao().Layout() == "balcao") return false;
    json::Object item = linhaDaVenda(vendaId, itemId);
    const auto janela = seams::giftVoucherWindow.getOrReport("Vale Presente");
    if (!janela) return false;
    const std::optional<seams::ValePresente> vale =
        janela({platform::format::formatFloat("#0.00,", item.number("valor_unitario")), item.str("gtin")});
    if (!vale) return false;
    // A value below zero is no value, as one money cannot hold is none.
    const std::optional<platform::format::Centesimos4> lido =
        platform::format::valorDigitado(vale->valor, platform::format::Vazio::Recusado);
    if (!lido || *lido < 0) MsgErro("Valor Invalido");
    const double valor = platform::format::deFixo(*lido);
    const std::string codigo(platform::text::trimBlanks(vale->codigo));
    for (const char* nome : {"valor", "valor_unitario", "valor_final", "vl_produtos"})
        item.set(nome, valor);
    RecusarSeNaoCouber(vendaId, {&item});
    TConexao c;
    c.Executar(
        "update venda_itens set valor = ?1, valor_unitario = ?1, valor_final = ?1, vl_produtos = ?1,"
        " vl_cashback = 0, aliq_cashback = 0, descricao = ?2 where hibrido_id = ?3 and hibrido_venda_id = ?4",
        {valor, codigo.empty() ? std::string("Vale Presente **AVULSO**") : "Vale Presente Card: " + codigo,
         itemId, vendaId});
    return true;
}

}  // namespace

void CancelarVendaLocal(int64_t vendaId, const std::string& motivo) {
    TConexao c;
    db::Transaction tx(startup::banco());
    c.Executar("update vendas set motivo_inativo = ? where hibrido_id = ?",
               {"Cancelado Direto PDV\r" + motivo, vendaId});
    c.Executar(
        "update venda_itens set status = 'cancelada', condicional_item_id = null where hibrido_venda_id = ?",
        {vendaId});
    // The sale's placeholder rows (a counter-grid row without a product); other drafts keep theirs.
    c.Executar("delete from venda_itens where produto_id is null and hibrido_venda_id = ?", {vendaId});
    tx.commit();
}

bool CancelarVenda(int64_t vendaId) {
    if (vendaId <= 0) return false;
    const Cabecalho venda = lerCabecalho(vendaId);
    // An edited back-office quote can only be dropped once the back office released it.
    const bool quoteEditado = venda.editando && venda.modeloDocumento == 4;
    const auto liberar = seams::orderEditCancel.get();
    if (quoteEditado && !liberar) {
        indisponivel("Cancelamento de Edição de Pedido");
        return false;
    }
    if (!dialogs::service().question(dialogs::Icon::Confirmation, dialogs::kDefaultTitle,
                                     "Cancelar Venda/Orçamento", false))
        return false;
    const std::optional<std::string> motivo =
        dialogs::service().input(dialogs::kDefaultTitle, "Informe Motivo", "", false);
    if (!motivo) {
        dialogs::warning("Motivo Não informado");
        return false;
    }

    tLiberacao liberacao;
    liberacao.Tipo = tLiberacao::VendaInutilizada;
    liberacao.Referente = std::to_string(vendaId);
    liberacao.AdicionarParametro("Tipo", liberacao.DescricaoTipo(), 10);
    liberacao.AdicionarParametro("motivo", *motivo, 10);
    liberacao.Solicitar();
    if (!liberacao.Autorizado) return false;

    const std::string id = std::to_string(vendaId);
    if (quoteEditado) {
        // The back office holds the quote as being edited: it is released there first (its
        // message shown when it refuses), and then dropped here without an upload.
        if (!liberar(venda.vendaId)) return false;
        db::Transaction tx(startup::banco());
        CancelarVendaLocal(vendaId, *motivo);
        TotalizarVenda(id, false, false, "", 0, true);
        json::Object documento;
        startup::EnfileirarVenda(documento, id, false);
        tx.commit();
        return true;
    }

    db::Transaction tx(startup::banco());
    CancelarVendaLocal(vendaId, "Cancelamento de venda em andamento Motivo > : " + *motivo);
    TotalizarVenda(id, false, false, "", 0, true);
    json::Object documento = startup::MontarJsonVenda(id);
    startup::EnfileirarVenda(documento, id, true);
    tx.commit();
    return true;
}

bool RemoverItem(int64_t vendaId, const LinhasDaGrade& linhas) {
    if (vendaId <= 0) return false;
    const int64_t itemId = pedirSequencia("Iforme a Sequencia a ser removida", linhas);
    if (itemId == 0) return false;

    const json::Object linha = linhaDaVenda(vendaId, itemId);
    const std::string hashKit(platform::text::trimBlanks(linha["hash_kit"].asString()));
    // A kit's rows go together.
    const json::Array removidas =
        hashKit.empty() ? json::Array{linha}
                        : linhasDaVenda(
                              "select * from venda_itens where hibrido_venda_id = ? and trim(hash_kit) = ?"
                              " order by hibrido_id",
                              vendaId, hashKit);

    tLiberacao liberacao;
    liberacao.Tipo = tLiberacao::ItemRemovido;
    liberacao.Referente = std::to_string(vendaId);
    liberacao.AdicionarParametro("", liberacao.DescricaoTipo(), 15);
    for (const json::Value& v : removidas) {
        const json::Object& r = v.asObject();
        liberacao.AdicionarLinha();
        liberacao.AdicionarParametro("Produto", r["descricao"].asString(), 15);
        liberacao.AdicionarLinha();
        liberacao.AdicionarParametro("Codigo Produto", r["produto_id"].asString(), 15);
        liberacao.AdicionarParametro("Valor", Sessao().DinheiroNaTela(r["valor_unitario"].asNumber()), 15);
        liberacao.AdicionarParametro("Quantidade:", quantidade(r["quantidade"].asNumber()), 15);
    }
    liberacao.Solicitar();
    if (!liberacao.Autorizado) return false;

    const std::string venda = std::to_string(vendaId);
    TConexao c;
    db::Transaction tx(startup::banco());
    if (!hashKit.empty()) {
        c.Executar("delete from venda_itens where hibrido_venda_id = ? and trim(hash_kit) = ?",
                   {vendaId, hashKit});
    } else {
        c.Executar("delete from venda_itens where hibrido_venda_id = ? and hibrido_id = ?",
                   {vendaId, itemId});
        // The product's remaining rows may no longer reach its quantity price, nor the draft the
        // terminal's alternative price.
        if (linha["quantidade_acima_de"].asNumber() > 0)
            VerificarPrecoAcimaDe(venda, linha["produto_id"].asString());
        if (Sessao().CarregarAcimaDe()) AplicarPrecoAlternativo(venda, true);
    }
    tx.commit();
    return true;
}

bool AlterarPreco(int64_t vendaId, const LinhasDaGrade& linhas) {
    if (vendaId <= 0) return false;
    const Cabecalho venda = lerCabecalho(vendaId);
    if (venda.valePresente) {
        const int64_t itemId = pedirSequencia("Informe a Sequencia a ser Alterada", linhas);
        return itemId != 0 && alterarValePresente(vendaId, itemId);
    }

    const int64_t itemId = pedirSequencia("Informe a Sequencia a ser Alterada", linhas);
    if (itemId == 0) return false;
    const std::optional<std::string> digitado =
        dialogs::service().input(dialogs::kDefaultTitle, "Informe o Novo Valor", "", false);
    if (!digitado) return false;
    // A price money cannot hold is no price, nor is one below zero (it would take the line below
    // zero) or an empty text: refused before anything else is read or asked. 0 is a price.
    const std::optional<platform::format::Centesimos4> lido =
        platform::format::valorDigitado(*digitado, platform::format::Vazio::Recusado);
    if (!lido || *lido < 0) MsgErro("Valor Invalido");
    const double novo = platform::format::deFixo(*lido);

    json::Object item = linhaDaVenda(vendaId, itemId);
    // Compared at money's four places; a stored price money cannot hold is never the one typed.
    if (platform::format::paraFixoSeCouber(novo, platform::format::Metades::Par) ==
        platform::format::paraFixoSeCouber(item.number("valor_final"), platform::format::Metades::Par))
        MsgErro("Valor Informado Identico valor atual");
    const double valorOriginal = item.number("valor");

    if (novo > item.number("valor_unitario")) {
        // A raised price is the new list price.
        item.set("valor", novo);
        item.set("valor_unitario", novo);
        item.set("valor_final", novo);
        item.set("vl_desconto", 0);
        item.set("aliq_desconto", 0);
    } else {
        const double desconto = valorOriginal - novo;
        item.set("valor_final", novo);
        item.set("vl_desconto", desconto);
        item.set("aliq_desconto", valorOriginal != 0 ? desconto / valorOriginal * 100 : 0.0);
    }
    // The supervisor's price: promotional, and no longer held by the quantity or the alternative
    // price, so withdrawing either of them leaves it.
    item.set("promocional", true);
    item.set("aplicado_acima_de", false);
    item.set("pdv_alternativo_aplicado", false);
    item.set("vl_cashback", 0);
    item.set("aliq_cashback", 0);
    NormalizarItem(item, vendaId);
    // A price that takes the line or the sale's total beyond money is no price: refused before a
    // supervisor is asked.
    RecusarSeNaoCouber(vendaId, {&item});

    tLiberacao liberacao;
    liberacao.Tipo = tLiberacao::CtrlA;
    liberacao.Referente = std::to_string(vendaId);
    liberacao.AdicionarParametro("Tipo", "Ctral + A ", 15);
    liberacao.AdicionarParametro("Produto", item.str("descricao"), 15);
    liberacao.AdicionarParametro("Codigo Produto", item.str("produto_id"), 15);
    liberacao.AdicionarParametro("Valor", Sessao().DinheiroNaTela(valorOriginal), 15);
    liberacao.AdicionarParametro("Novo Valor", Sessao().DinheiroNaTela(item.number("valor_final")), 15);
    liberacao.AdicionarParametro("Quantidade:", quantidade(item.number("quantidade")), 15);
    liberacao.Solicitar();
    if (!liberacao.Autorizado) return false;

    item.set("tributavel_valor", novo);
    // Columns the row held as null stay null.
    json::Object gravar;
    for (auto& [nome, valor] : item)
        if (!valor.isNull()) gravar.put(nome, std::move(valor));
    TConexao c;
    c.AtualizarJson("venda_itens", gravar);
    return true;
}

void VerCusto(int64_t vendaId) {
    if (vendaId <= 0) return;
    tLiberacao liberacao;
    liberacao.Tipo = tLiberacao::VerCusto;
    liberacao.Referente = std::to_string(vendaId);
    liberacao.AdicionarParametro("Tipo", "Analise Custos de Produto ", 15);
    liberacao.Solicitar();
    if (!liberacao.Autorizado) return;
    const auto janela = seams::costWindow.getOrReport("Análise de Custos");
    if (!janela) return;
    janela(vendaId);
}

}  // namespace pdv::sale
