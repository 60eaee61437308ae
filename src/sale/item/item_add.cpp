#include "sale/item/item_add.h"

#include <optional>
#include <string_view>
#include <utility>

#include "platform/db/read_snapshot.h"
#include "platform/db/transaction.h"
#include "platform/dialogs/dialogs.h"
#include "platform/format/format.h"
#include "platform/text/ascii.h"
#include "platform/text/numbers.h"
#include "platform/text/utf8.h"
#include "sale/item/club.h"
#include "sale/item/item_values.h"
#include "sale/item/price_rules.h"
#include "sale/item/produto_venda_sql.h"
#include "sale/item/totais_venda.h"
#include "startup/approval/controller_liberacao.h"
#include "startup/base/rotinas.h"
#include "startup/base/udm.h"
#include "startup/database/first_row.h"
#include "startup/database/quv_conexao.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "startup/session/untCasasDecimais.h"

namespace pdv::sale {

namespace {

namespace db = platform::db;
namespace dialogs = platform::dialogs;
using startup::ArredondarDecimal;
using startup::MsgErro;
using startup::Sessao;
using startup::TConexao;
using startup::tLiberacao;
using startup::TSessao;

// The product lookup: one row per variant of the company's products stocked in the terminal's
// location and priced in the table. Values: company, stock location, price table; the code
// condition follows "where 1 = 1". The index hint keeps the planner on the product keys and
// barcodes, whatever the statistics say. The NCM's description is the first row of its code:
// the NCM table may hold a code more than once (its "ex" rows), and a join would repeat the
// variant.
constexpr std::string_view kConsultaProduto =
    "select p.id as produto_id, p.descricao, p.tipo_produto, p.tipo_produto, p.gtin, p.referencia, p.ativo,"
    " p.ncm_id as ncm, p.origemmercadoria as origem_mercadoria, p.cest, p.pesobruto, p.pesoliquido,"
    " sg.descricao as n_subgrupo, pg.descricao as n_grupo, pm.descricao as n_marca,"
    " pu.un as medida_descricao, pu.id as unidade_medida_id, pc.descricao as n_colecao, p.gtin_grade,"
    " case when coalesce(cast(p.gradeamento_id as integer), 0) > 0 then peg.saldo_gerencial"
    " else pe2.saldo_gerencial end as saldo_gerencial,"
    " COALESCE(p.ignorar_campanhas,'false') as ignorar_campanha,"
    " ppv.valor, ppv.valor as valor_unitario, ppv.valor as valor_final, tp.descricao as n_tabela,"
    " tp.id as tabela_id, ppv.acima_de as quantidade_acima_de, ppv.valor_acima as valor_acima_de,"
    " ppv.valor as valor_acima_de_default, ppv.valor as pdv_valor_alternativo_default,"
    " ppv.clube as valor_clube, p.clube_desconto,"
    " (select ncm.descricao from lista_ncm ncm where ncm.ncm = p.ncm_id limit 1) as n_ncm, p.gradeamento_id,"
    " p.gradeamento_id as grade_id, p.preco_custo_g as custo_unitario, 0 as pdv_valor_alternativo,"
    " 'false' as pdv_alternativo_aplicado, pgi.descricao as n_grade_1, pgi2.descricao as n_grade_2,"
    " p.localizacao,"
    " case when pgi.id is not null and pgi2.id is not null then"
    " coalesce(pg_1.descricao_resumida, '') || ' : ' || coalesce(pgi.descricao, '') || ' ' ||"
    " coalesce(pg_2.descricao_resumida, '') || ' : ' || coalesce(pgi2.descricao, '')"
    " when pgi.id is not null then coalesce(pg_1.descricao_resumida, '') || ' : ' || coalesce(pgi.descricao, "
    "'')"
    " else '' end as descricao_complementar,"
    " ppv.permitir_desconto, p.cashback_ativo, ppv.cashback, p.requisitar_referencia"
    " from produtos p INDEXED BY idx_produtos_ids";
// After the common joins: the grades the variant's two items belong to.
constexpr std::string_view kConsultaProdutoGrades =
    " left join produtos_grades pg_1 on pg_1.id = pgi.grade_id"
    " left join produtos_grades pg_2 on pg_2.id = pgi2.grade_id"
    " where 1 = 1";

// The components of a kit in a price table: their quantity in the kit, price and the kit row
// that priced them (preco_kit_id).
constexpr const char* kComponentesKit =
    "select pk.quantidade, pkt.tabela_id, pkt.valor, produto_id, p.gradeamento_id, p.descricao,"
    " pu.un n_unidade, pm.descricao n_marca, pkt.produto_kit_id preco_kit_id"
    " from produtos_kits pk"
    " join produtos_kits_tabela pkt on pkt.produto_kit_id = pk.id"
    " join produtos p on p.id = pk.produto_id"
    " left join produtos_unidades pu on pu.id = p.unidade_id"
    " left join produtos_marcas pm on pm.id = p.marca_id"
    " where pk.produto_kit_id = ? and pkt.tabela_id = ? and pk.ativo = 'true'"
    " group by pk.quantidade, pkt.tabela_id, pkt.valor, pk.produto_id, p.descricao, pu.un, pm.descricao";

// Characters 2 to 7 of an 8-character "8"/"9" code, read by the one whole-number reader.
int64_t numeroDoCodigo(const std::string& codigo) {
    const std::string parte = codigo.substr(1, 6);
    const auto n = platform::text::parseWhole(parte);
    if (!n) throw startup::InvalidConversion("\"" + parte + "\" não é um número inteiro válido");
    return *n;
}

bool emBranco(const json::Value& v) {
    return platform::text::trimBlanks(v.asString()).empty();
}

// The rows of the lookup, each as RegistroAtualJson gives it.
json::Array consultar(TConexao& c, const ConsultaProduto& consulta) {
    json::Array linhas;
    if (consulta.sql.empty()) return linhas;
    consulta.preparar(c.Qry);
    c.QryAtual = &c.Qry;
    c.Qry.open();
    while (!c.Qry.eof()) {
        linhas.add(c.RegistroAtualJson());
        c.Qry.next();
    }
    c.Qry.close();
    return linhas;
}

// The members every row of the sale takes from the sale and the terminal.
void dadosDaVenda(json::Object& item, int64_t vendaId, TSessao& sessao) {
    item.set("hibrido_venda_id", vendaId);
    item.set("status", "rascunho");
    item.set("pdv_id", sessao.PdvId());
    item.set("armazenamento_id", sessao.ArmazenamentoId());
}

void controleEntrega(json::Object& item, TSessao& sessao) {
    if (sessao.Layout() != "balcao") item.set("entrega", sessao.GerarControleEntrega());
}

// A kit component as it is stored: the component's row of the lookup priced by the kit.
json::Object componenteKit(TConexao& c, const std::string& produtoId, const std::string& grade,
                           const std::string& armazenamento, const std::string& tabela) {
    json::Array linhas = consultar(c, ConsultarProdutoTabela(produtoId, armazenamento, tabela, grade));
    // The id may also be another product's barcode: the component is the row of its own id.
    for (json::Value& linha : linhas)
        if (linha.asObject()["produto_id"].asString() == produtoId) return std::move(linha.asObject());
    // A component that is not sold here (no price in the table, not listed for the company or
    // the stock location) would be an item without a product: the kit is refused whole.
    MsgErro("Produto " + produtoId + " do kit não encontrado na tabela de preço " + tabela);
}

void precoDoKit(json::Object& item, const std::string& codigoKit, const std::string& hash, double valor) {
    item.set("descricao_adicional", "Kit(" + codigoKit + ")");
    item.set("hash_kit", hash);
    const double preco = ArredondarDecimal(7, "U", valor);
    item.set("valor", preco);
    item.set("valor_unitario", preco);
    item.set("valor_final", preco);
    item.set("promocional", true);
}

// Rows of a kit, written together; refused whole when they would take a line or the sale's total
// beyond money.
bool gravarLinhas(TConexao& c, std::vector<json::Object>& itens, int64_t vendaId) {
    if (itens.empty()) return false;
    std::vector<const json::Object*> linhas;
    for (const json::Object& item : itens)
        linhas.push_back(&item);
    RecusarSeNaoCouber(vendaId, linhas);
    db::Transaction tx(startup::banco());
    for (json::Object& item : itens)
        c.InserirJson("venda_itens", item, false);
    tx.commit();
    return true;
}

bool adicionarKit(TConexao& c, const std::string& codigo, const json::Object& kit, int64_t vendaId,
                  double quantidade, int64_t tabela, int64_t armazenamento, TSessao& sessao) {
    const std::string tabelaTexto = std::to_string(tabela);
    const std::string armazenamentoTexto = std::to_string(armazenamento);
    c.Qry2.clearSql();
    c.Qry2.setSql(kComponentesKit);
    c.Qry2.bind(1, db::paramFromJson(kit["produto_id"]));
    c.Qry2.bind(2, tabela);
    c.Qry2.open();
    json::Array componentes = c.ConsultaParaJson(true);
    c.Qry2.close();

    bool gradeado = false;
    for (const json::Value& comp : componentes)
        if (comp.asObject()["gradeamento_id"].asInteger() > 0) gradeado = true;

    const int64_t copias = startup::Truncar(quantidade);
    std::vector<json::Object> itens;
    // One component row of one kit copy, priced by the kit's table and normalised.
    auto componente = [&](const std::string& produtoId, const std::string& grade, const std::string& hash,
                          const json::Value& valor, const json::Value& quantidadeItem,
                          const json::Value& precoKitId) {
        json::Object item = componenteKit(c, produtoId, grade, armazenamentoTexto, tabelaTexto);
        precoDoKit(item, codigo, hash, valor.asNumber());
        item.set("quantidade", quantidadeItem);
        dadosDaVenda(item, vendaId, sessao);
        controleEntrega(item, sessao);
        item.set("produtos_kits_tabela_id", precoKitId);
        NormalizarItem(item, vendaId);
        itens.push_back(std::move(item));
    };
    if (!gradeado) {
        for (int64_t copia = 1; copia <= copias; ++copia) {
            const std::string hash = startup::NovoGuid();
            for (const json::Value& v : componentes) {
                const json::Object& comp = v.asObject();
                componente(comp["produto_id"].asString(), {}, hash, comp["valor"], comp["quantidade"],
                           comp["preco_kit_id"]);
            }
        }
        return gravarLinhas(c, itens, vendaId);
    }

    const auto janela = seams::kitGradeWindow.getOrReport("Seleção De Itens");
    if (!janela) return false;
    json::Array linhas;
    for (int64_t copia = 1; copia <= copias; ++copia) {
        const std::string hash = startup::NovoGuid();
        for (const json::Value& v : componentes) {
            const json::Object& comp = v.asObject();
            json::Object& linha = linhas.addObject();
            linha.put("n_marca", comp["n_marca"]);
            linha.put("descricao", comp["descricao"]);
            linha.put("desc_original", comp["descricao"]);
            linha.put("produto_id", comp["produto_id"]);
            linha.put("unidade", comp["n_unidade"]);
            linha.put("preco_kit_id", comp["preco_kit_id"]);
            linha.put("valor", comp["valor"]);
            linha.put("kit", std::to_string(copia));
            linha.put("hash_kit", hash);
            linha.put("button", "...");
            linha.put("grade", comp["gradeamento_id"].asInteger() >= 1);
        }
    }
    seams::EscolhaGradeKit escolha = janela(linhas);
    startup::FirstRow::Memo::esquecer();
    if (!escolha.confirmado) return false;
    for (json::Value& v : escolha.linhas) {
        json::Object& linha = v.asObject();
        const int64_t gradeamento = linha["gradeamento_id"].asInteger();
        // Each confirmed row is one unit, whatever the component's quantity in the kit.
        componente(linha["produto_id"].asString(), gradeamento > 0 ? std::to_string(gradeamento) : "",
                   linha["hash_kit"].asString(), linha["valor"], json::Value(1), linha["preco_kit_id"]);
    }
    return gravarLinhas(c, itens, vendaId);
}

}  // namespace

void ConsultaProduto::preparar(db::Query& q) const {
    q.clearSql();
    q.setSql(sql);
    for (std::size_t i = 0; i < valores.size(); ++i)
        q.bind(static_cast<int>(i + 1), valores[i]);
}

ConsultaProduto ConsultarProdutoTabela(const std::string& codigo, const std::string& /*armazenamentoId*/,
                                       const std::string& tabelaId, const std::string& gradeId) {
    TSessao& sessao = Sessao();
    ConsultaProduto r;
    const std::optional<int64_t> tabela = platform::text::parseWhole(tabelaId);
    if (!tabela || *tabela == 0) {
        sessao.GradeSelecionada.clear();
        dialogs::information("tabela de preço não informada");
        return r;
    }
    r.sql = std::string(kConsultaProduto) + std::string(kJuncoesProdutoVenda) +
            std::string(kConsultaProdutoGrades);
    r.valores = {sessao.EmpresaId(), sessao.ArmazenamentoId(), *tabela};

    // The code condition comes after "p.id in (...)": the ids of the products the code can name,
    // each found through the index of its own column, so the hinted index is searched by id
    // rather than read whole for a barcode. The condition itself then picks the rows.
    const std::optional<int64_t> grade = platform::text::parseWhole(gradeId);
    const bool porGrade = grade && *grade > 0;
    const auto condicaoGrade = [&] {
        if (!porGrade) return;
        r.sql += " and p.gradeamento_id = ?";
        r.valores.emplace_back(*grade);
    };
    if (codigo.size() == 8 && codigo[0] == '9') {
        r.sql +=
            " and p.id in (select id from produtos where gradeamento_id = ?4"
            " union select id from produtos where gtin_grade = ?5)"
            " and (p.gradeamento_id = ?4 or p.gtin_grade = ?5)";
        r.valores.emplace_back(numeroDoCodigo(codigo));
        r.valores.emplace_back(codigo);
    } else if (codigo.size() == 8 && codigo[0] == '8') {
        r.sql +=
            " and p.id in (select ?4 union select id from produtos where gtin_grade = ?5)"
            " and (p.id = ?4 or p.gtin_grade = ?5)";
        r.valores.emplace_back(numeroDoCodigo(codigo));
        r.valores.emplace_back(codigo);
        condicaoGrade();
    } else {
        // A product id is at most 8 characters long: a longer code is a barcode only.
        const bool porId = codigo.size() <= 8;
        r.sql += porId ? " and p.id in (select ?4 union " : " and p.id in (";
        r.sql +=
            "select id from produtos where gtin = ?4 union select id from produtos where gtin_interno = ?4"
            " union select id from produtos where gtin_grade = ?4)";
        r.sql += porId ? " and (p.id = ?4 or p.gtin = ?4 or p.gtin_interno = ?4 or p.gtin_grade = ?4)"
                       : " and (p.gtin = ?4 or p.gtin_interno = ?4 or p.gtin_grade = ?4)";
        r.valores.emplace_back(codigo);
        condicaoGrade();
    }
    r.sql += " order by 2";
    sessao.GradeSelecionada.clear();
    return r;
}

std::optional<VarianteEscolhida> EscolherVariante(const json::Array& linhas) {
    TSessao& sessao = Sessao();
    sessao.IdSelecionado.clear();
    sessao.GradeSelecionada.clear();
    const auto picker = seams::productVariantPicker.getOrReport("Seleção de Grade");
    if (!picker) return std::nullopt;
    json::Array lista;
    for (const json::Value& v : linhas) {
        const json::Object& l = v.asObject();
        json::Object& o = lista.addObject();
        o.put("id", l["produto_id"]);
        o.put("descricao", l["descricao"]);
        o.put("grade_id", l["gradeamento_id"]);
        o.put("n_marca", l["n_marca"]);
        o.put("saldo", l["saldo_gerencial"].asNumber());
        o.put("un_medida", l["medida_descricao"]);
        o.put("grade_1", l["n_grade_1"]);
        o.put("grade_2", l["n_grade_2"]);
        o.put("valor", ArredondarDecimal(7, "U", l["valor"].asNumber()));
    }
    std::optional<VarianteEscolhida> escolha =
        picker(lista, "Registro(s) Encontrado(s): " + std::to_string(lista.size()));
    if (escolha && platform::text::trimBlanks(escolha->produtoId).empty()) escolha.reset();
    return escolha;
}

namespace {

// What an item reads of its sale.
struct VendaDoItem {
    int64_t tabela = 0;         // the price table
    int64_t armazenamento = 0;  // the stock location
    bool membroClube = false;   // its customer is a club member
};

// The sale: its price table, stock location and whether its customer is a club member.
VendaDoItem lerVenda(TConexao& c, int64_t vendaId) {
    c.Qry.clearSql();
    c.Qry.setSql(
        "select COALESCE(v.tabela_id,0) AS tabela_preco_id, COALESCE(v.armazenamento_id,0) AS "
        "armazenamento_id,"
        " v.cliente_id, p.clube_ativacao from vendas v left join pessoas p on p.id = v.cliente_id"
        " where v.hibrido_id = ?");
    c.Qry.bind(1, vendaId);
    c.Qry.open();
    if (c.Qry.eof()) MsgErro("Venda Invalida");
    VendaDoItem v;
    v.tabela = c.Qry.fieldByName("tabela_preco_id").asInteger();
    v.armazenamento = c.Qry.fieldByName("armazenamento_id").asInteger();
    v.membroClube = c.Qry.fieldByName("clube_ativacao").asString() == "true";
    c.Qry.close();
    return v;
}

// The terminal's alternative price of the product (0 when its table has none).
void lerPrecoAlternativo(TConexao& c, json::Object& item, TSessao& sessao) {
    c.Qry2.clearSql();
    c.Qry2.setSql("select * from produtos_preco_venda where produto_id = ? and tabela_id = ?");
    c.Qry2.bind(1, db::paramFromJson(item["produto_id"]));
    c.Qry2.bind(2, sessao.AcimaDeTabela);
    c.Qry2.open();
    item.set("pdv_valor_alternativo", c.Qry2.eof() ? 0.0 : c.Qry2.fieldByName("valor").asFloat());
    c.Qry2.close();
}

// A terminal that does not sell without stock: the quantity of the variant on the draft with this
// one, against its stock; above it, a supervisor's approval (the snapshot ends before it is asked).
// False when it was refused.
bool saldoLiberado(TConexao& c, const json::Object& item, int64_t vendaId, int64_t itemId, double quantidade,
                   TSessao& sessao, db::ReadSnapshot& instantaneo, startup::FirstRow::Memo& leituras) {
    // What the draft already holds of the variant; a row being rewritten is replaced, so its
    // stored quantity does not count.
    const int64_t grade = item["grade_id"].asInteger();
    c.Qry2.clearSql();
    c.Qry2.setSql(std::string("select sum(quantidade) qt from venda_itens where hibrido_venda_id = ?"
                              " and status <> 'cancelada' and produto_id = ?") +
                  (grade > 0 ? " and grade_id = ?" : "") + (itemId != 0 ? " and hibrido_id <> ?" : ""));
    int p = 1;
    c.Qry2.bind(p++, vendaId);
    c.Qry2.bind(p++, db::paramFromJson(item["produto_id"]));
    if (grade > 0) c.Qry2.bind(p++, grade);
    if (itemId != 0) c.Qry2.bind(p++, itemId);
    c.Qry2.open();
    const double ja = c.Qry2.field(0).asFloat();
    c.Qry2.close();
    const double vendido = quantidade + ja;
    const double saldo = item["saldo_gerencial"].asNumber();
    if (ArredondarDecimal(2, "T", vendido) > ArredondarDecimal(2, "T", saldo)) {
        const std::string mascara = startup::MascaraDecimal(7, "Q", false, false);
        tLiberacao liberacao;
        liberacao.Tipo = tLiberacao::ProdutoSemSaldo;
        liberacao.Referente = std::to_string(vendaId);
        liberacao.AdicionarParametro("Tipo", liberacao.DescricaoTipo(), 10);
        liberacao.AdicionarParametro("Produto", item["descricao"].asString(), 15);
        liberacao.AdicionarParametro(
            "Valor",
            platform::format::formatFloat(sessao.MascaraTotalizador(true), item["valor_unitario"].asNumber()),
            15);
        liberacao.AdicionarLinha();
        liberacao.AdicionarParametro("Vendido", platform::format::formatFloat(mascara, vendido), 15);
        liberacao.AdicionarParametro("Saldo", platform::format::formatFloat(mascara, saldo), 15);
        instantaneo.end();
        liberacao.Solicitar();
        leituras.esquecer();
        if (!liberacao.Autorizado) return false;
    }
    return true;
}

// The item's cashback rate and value: its own rate, else the terminal's (a negative one is none);
// a campaign's when the campaign applies one.
void aplicarCashback(json::Object& item, TSessao& sessao) {
    item.set("aliq_cashback", 0);
    item.set("vl_cashback", 0);
    if (item["cashback_ativo"].asString() == "true") {
        double taxa = 0;
        if (item["promocao_id"].asInteger() < 1) {
            taxa = item["cashback"].asNumber();
            if (taxa == 0) {
                taxa = sessao.Cashback();
            } else if (taxa < 0) {
                taxa = 0;
            }
        } else if (item["aplicaCashBackCampanha"].asBoolean()) {
            taxa = item["aliqCashBackCampanha"].asNumber();
        }
        if (taxa > 0) {
            item.set("aliq_cashback", taxa);
            item.set("vl_cashback", item["vl_produtos"].asNumber() * taxa / 100);
        }
    }
}

// Writes the row (a rewritten one in place) and, when campaigns apply, the prices it changes on the
// draft's other rows, in one transaction.
void gravarItem(TConexao& c, json::Object& item, int64_t vendaId, int64_t itemId, bool campanha,
                bool alternativo) {
    db::Transaction tx(startup::banco());
    if (itemId != 0) {
        c.AtualizarJson("venda_itens", item);
    } else {
        c.InserirJson("venda_itens", item, true);
    }
    if (campanha) {
        if (item["aplicado_acima_de"].asBoolean()) AplicarPrecoAcimaDe(item);
        if (alternativo) AplicarPrecoAlternativo(std::to_string(vendaId), false);
    }
    tx.commit();
}

}  // namespace

bool AdicionarItemVenda(const std::string& codigo, int64_t vendaId, bool porValor, double quantidade,
                        int64_t itemId, int64_t tabelaId, bool, std::string* produtoAdicionado,
                        const std::string& gradeEscolhida) {
    TSessao& sessao = Sessao();
    // The terminal's settings, read once for the add until the operator is asked something.
    startup::FirstRow::Memo leituras;
    TConexao c;
    // The reads until the row is written share one snapshot; it ends before the operator is asked
    // anything and before the write.
    db::ReadSnapshot instantaneo(startup::banco());

    const VendaDoItem venda = lerVenda(c, vendaId);
    const int64_t armazenamento = venda.armazenamento;
    const int64_t tabela = tabelaId == -1 ? venda.tabela : tabelaId;
    if (tabela == 0) MsgErro("Tabela Preço não Informada");
    if (armazenamento == 0) MsgErro("Tabela Armazenamento não Informada");
    const std::string tabelaTexto = std::to_string(tabela);
    const std::string armazenamentoTexto = std::to_string(armazenamento);

    json::Array linhas =
        consultar(c, ConsultarProdutoTabela(codigo, armazenamentoTexto, tabelaTexto, gradeEscolhida));

    // Several variants: the operator picks one, and the pick is looked up again.
    if (linhas.size() > 1) {
        instantaneo.end();
        const std::optional<VarianteEscolhida> escolha = EscolherVariante(linhas);
        leituras.esquecer();
        if (!escolha) return false;
        linhas = consultar(
            c, ConsultarProdutoTabela(escolha->produtoId, armazenamentoTexto, tabelaTexto, escolha->gradeId));
    }

    if (linhas.empty()) MsgErro("Produto Invalido");
    json::Object item = std::move(linhas[0].asObject());
    if (item["valor"].asNumber() == 0) MsgErro("produto sem preco definido");
    if (item["ativo"].asString() == "false") MsgErro("produto esta inativo");
    if (platform::text::utf8Length(item["medida_descricao"].asString()) < 2)
        MsgErro("Unidade Medida informada Invalida");

    if (item["requisitar_referencia"].asBoolean()) {
        instantaneo.end();
        const std::optional<std::string> referencia =
            dialogs::service().input(dialogs::kDefaultTitle, "Informe Referencia", "", false);
        leituras.esquecer();
        if (!referencia) return false;
        if (platform::text::trimBlanks(*referencia).empty()) MsgErro("Referencia Não informada");
        item.set("descricao", item["descricao"].asString() + " (" + *referencia + ")");
    }

    if (item["tipo_produto"].asString() == "K") {
        instantaneo.end();
        return adicionarKit(c, codigo, item, vendaId, quantidade, tabela, armazenamento, sessao);
    }

    // The terminal's alternative price of the product.
    const bool alternativo = sessao.CarregarAcimaDe();
    if (alternativo) lerPrecoAlternativo(c, item, sessao);

    // The club price, for a member, of a club product that has one.
    item.set("promocional", false);
    PrecoClubeItem(item, venda.membroClube);
    const bool ignorarCampanha = item["ignorar_campanha"].asBoolean();
    const bool semKit = emBranco(item["hash_kit"]);
    if (!ignorarCampanha && semKit) AplicarCampanha(item);
    // A price that allows no discount counts as promotional.
    if (!item["promocional"].asBoolean()) item.set("promocional", !item["permitir_desconto"].asBoolean());
    // By amount: the table price gives the quantity, whatever club or campaign price applies.
    if (porValor) quantidade = quantidade / item["valor_unitario"].asNumber();

    item.set("descricao_adicional", "");
    item.set("quantidade", quantidade);
    item.set("esperado", 0);
    dadosDaVenda(item, vendaId, sessao);
    // The row being rewritten is named, so the quantity price counts it with its new quantity.
    if (itemId != 0) item.set("hibrido_id", itemId);
    if (semKit) AplicarPrecoAcimaDeItem(item);

    controleEntrega(item, sessao);
    NormalizarItem(item, vendaId, &RegrasFiscaisMantidas());

    if (sessao.CashbackAtivo()) aplicarCashback(item, sessao);
    // A price and quantity (a weighed or counted one too) that take the line or the sale's total
    // beyond money are refused before anything is written, and before a supervisor is asked to
    // approve selling more than the stock.
    RecusarSeNaoCouber(vendaId, {&item});

    if (!sessao.VendaSemEstoque() &&
        !saldoLiberado(c, item, vendaId, itemId, quantidade, sessao, instantaneo, leituras))
        return false;

    // The row and the prices it changes on the draft's other rows, together.
    instantaneo.end();
    gravarItem(c, item, vendaId, itemId, !ignorarCampanha && semKit, alternativo);
    if (produtoAdicionado) *produtoAdicionado = item["produto_id"].asString();
    return true;
}

void InserirItemCondicional(json::Object& item) {
    item.set("valor", item["valor_unitario"]);
    const double desconto = item["valor_unitario"].asNumber() - item["valor_final"].asNumber();
    item.set("vl_desconto", desconto);
    if (desconto > 0) item.set("promocional", "true");
    NormalizarItem(item, 0);
    RecusarSeNaoCouber(item["hibrido_venda_id"].asInteger(), {&item});
    TConexao c;
    c.InserirJson("venda_itens", item, false);
}

}  // namespace pdv::sale
