/*
 * Lists, reads and creates draft sales and loads a draft's rows for the sale grid.
 * CarregarVendasAbertas, LegendaVenda and LegendaNovaVenda build the drafts' captions.
 * CabecalhoVenda reads one draft's header with the names of its people. InserirVenda writes a new
 * draft from the session's defaults and takes the series' next document number in one transaction.
 * ConferirPreVenda counts a scanned product against the pre-sale rows, and CarregarItensVenda
 * gives the grid's rows with the draft's totals. Each function opens its own queries; apart from
 * the session's IdSelecionado, set by ConferirPreVenda, nothing is kept between calls.
 */
#include "sale/draft/venda_aberta.h"

#include <QDate>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/db/query.h"
#include "platform/db/transaction.h"
#include "platform/format/money.h"
#include "platform/format/shop_clock.h"
#include "platform/text/ascii.h"
#include "platform/text/numbers.h"
#include "sale/item/item_add.h"
#include "sale/item/item_values.h"
#include "startup/base/rotinas.h"
#include "startup/base/udm.h"
#include "startup/database/quv_conexao.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "startup/session/untCasasDecimais.h"

namespace pdv::sale {

namespace db = platform::db;
using startup::Sessao;

namespace {

// The number is zero-padded to at least nine digits, so 42 gives "000000042"; longer numbers are
// not cut.
std::string noveDigitos(int64_t n) {
    char texto[32];
    std::snprintf(texto, sizeof texto, "%09lld", static_cast<long long>(n));
    return texto;
}

std::string aparado(std::string_view s) {
    return std::string(platform::text::trimBlanks(s));
}

// Case and surrounding blanks are ignored, so " TRUE " counts as true.
bool verdadeiro(const std::string& s) {
    return platform::text::toLowerAscii(aparado(s)) == "true";
}

}  // namespace

// For example, "NFC", 42 and "NF" give "NFC 000000042 **NF**"; without an abbreviation the caption
// is the nine digits alone.
std::string LegendaVenda(const std::string& abreviacao, int64_t hibridoId,
                         const std::string& abreviacaoConversao) {
    std::string legenda =
        abreviacao.empty() ? noveDigitos(hibridoId) : abreviacao + " " + noveDigitos(hibridoId);
    if (!abreviacaoConversao.empty()) legenda += " **" + abreviacaoConversao + "**";
    return legenda;
}

std::vector<VendaAberta> CarregarVendasAbertas() {
    db::Query q(startup::banco());
    // Status is compared lowercased, so any case of "rascunho" counts. The left joins keep drafts
    // that have no series; their captions are just the digits.
    q.setSql(
        "select v.hibrido_id, md.abreviacao, md2.abreviacao abreviacao2 "
        " from vendas v left join serie_fiscal sf on sf.id = v.serie_id "
        " left join modelo_documento md on md.id = sf.modelo_documento_id "
        " left join serie_fiscal sf2 on sf2.id = v.serie_conversao_id "
        " left join modelo_documento md2 on md2.id = sf2.modelo_documento_id "
        " where lower(v.status) = 'rascunho' "
        " order by v.data_emissao, v.hibrido_id");
    std::vector<VendaAberta> vendas;
    for (q.open(); !q.eof(); q.next()) {
        const int64_t id = q.fieldByName("hibrido_id").asInteger();
        vendas.push_back({id, LegendaVenda(aparado(q.fieldByName("abreviacao").asString()), id,
                                           aparado(q.fieldByName("abreviacao2").asString()))});
    }
    return vendas;
}

// The first row comes back as an object with the customer's, seller's and offline customer's names
// joined in; the object is empty when no draft has that hibrido_id.
json::Object CabecalhoVenda(int64_t vendaId) {
    db::Query q(startup::banco());
    q.setSql(
        "select v.cliente_id, p.nome n_cliente, v.cpf, "
        " vend.nome n_vendedor, v.vendedor_id, "
        " v.dados_adicionais, v.tabela_id, "
        " p.clube_ativacao , "
        " v.modalidade_id, v.canal_venda_id, "
        " v.hibrido_id,v.pre_venda_id, v.entrega,  "
        " p_off.nome n_cliente_off, vale_presente "
        " ,v.cliente_endereco_entrega_id "
        ", v.cliente_endereco_id "
        ", v.documento "
        ", v.serie_id, v.entrada_saida"
        ", v.aplicar_st "
        ", v.editando"
        " , sf.modelo_documento_id "
        " , v.id venda_id "
        " from vendas v left join pessoas p on (p.id = v.cliente_id)"
        " left join pessoas vend on vend.id = v.vendedor_id"
        " left join serie_fiscal sf on sf.id = v.serie_id "
        " left join pessoas p_off on p_off.codigooff = v.cliente_codigooff "
        " where v.hibrido_id = ?");
    q.bind(1, vendaId);
    q.open();
    if (q.eof()) return {};
    json::Array linhas = startup::TConexao::DataSetParaJson(q);
    return linhas.empty() ? json::Object{} : linhas[0].asObject();
}

std::string LegendaNovaVenda(int tipo, int64_t hibridoId) {
    static const char* const textos[] = {"NF-e ", "NFC-e ", "DAV ", "ORC "};
    // For tipo 1 to 4 the text comes from the table; for any other tipo the text is empty and the
    // caption is a blank followed by the nine digits. Only NFe and NFCe get the ** mark.
    const std::string texto = (tipo >= 1 && tipo <= 4) ? textos[tipo - 1] : "";
    std::string legenda = texto + " " + noveDigitos(hibridoId);
    if (tipo == NFe || tipo == NFCe) legenda += " **" + texto + "**";
    return legenda;
}

// A new draft starts with customer 1, the session's seller, operator, terminal and company, and
// status "rascunho".
NovaVenda InserirVenda(const std::string& cpf, int tipo, int modalidade) {
    startup::TSessao& sessao = Sessao();
    NovaVenda nova;
    json::Object venda;
    venda.put("cliente_id", 1);
    venda.put("vendedor_id", sessao.VendedorPadrao());
    venda.put("operador_id", sessao.UsuarioId);
    venda.put("pdv_id", sessao.PdvId());
    venda.put("empresa_id", sessao.EmpresaId());
    venda.put("data_emissao", startup::AgoraIso());
    venda.put("aplicar_st", "true");
    venda.put("pre_venda", sessao.ModeloPreVendaPadrao());
    const std::string serie = sessao.SerieFiscal(tipo == Orcamento ? 4 : 3, false);
    // A series whose text does not parse as a whole number gives serie_id 0.
    const int64_t serieId = platform::text::parseWhole(serie).value_or(0);
    venda.put("serie_id", serieId);
    // A quote's validity is the shop's date today plus the session's validity period in days,
    // written as yyyy-MM-dd.
    if (tipo == Orcamento)
        venda.put("orcamento_validade", platform::format::shopToday()
                                            .addDays(sessao.PrazoValidadeOrcamento())
                                            .toString("yyyy-MM-dd")
                                            .toStdString());
    // When the session says the delivery type is to be asked, the draft is stored with entrega
    // "-1" and entregaPendente tells the caller.
    if (tipo != Orcamento && sessao.RequisitarTipoEntrega("", false)) {
        venda.put("entrega", "-1");
        nova.entregaPendente = true;
    }
    // NF-e and NF-C-e drafts also record the series and model they convert to.
    if (tipo == NFe || tipo == NFCe) {
        venda.put("serie_conversao_id",
                  platform::text::parseWhole(sessao.SerieFiscal(tipo, false)).value_or(0));
        venda.put("modelo_conversao_id", tipo);
    }
    venda.put("prazo_id", 1);
    venda.put("modalidade_id", modalidade);
    venda.put("canal_venda_id", sessao.CanalVendaId());
    // The direction is "S" when entry is blocked and "E" otherwise, and the session's coi is
    // chosen for that direction.
    const std::string direcao = sessao.EntradaBloqueada() ? "S" : "E";
    venda.put("entrada_saida", direcao);
    venda.put("coi_id", sessao.CoiId(direcao));
    venda.put("tabela_id", sessao.TabelaPrecoId());
    venda.put("armazenamento_id", sessao.ArmazenamentoId());
    venda.put("status", "rascunho");
    venda.put("cpf", cpf);
    venda.put("tipo_emissao", sessao.TipoEmissao(serieId));

    // The series' number and the row that takes it are written together: a failure between
    // them would leave a number no sale has.
    startup::TConexao conexao;
    db::Transaction tx(startup::banco());
    const int64_t documento = sessao.ProximoDocumento(serieId);
    // The sale's id and its documento both take the series' next number.
    venda.put("id", documento);
    venda.put("documento", documento);
    conexao.InserirJson("vendas", venda, true);
    tx.commit();
    // The caller gets the hibrido_id that venda holds after the insert.
    nova.hibridoId = venda["hibrido_id"].asInteger();
    return nova;
}

// The draft's storage and price table drive the product lookup; an unknown draft gives false.
bool ConferirPreVenda(const std::string& codigo, double quantidade, int64_t vendaId) {
    startup::TSessao& sessao = Sessao();
    startup::TConexao c;
    std::string escolhido, gradeEscolhida;
    {
        db::Query q(startup::banco());
        q.setSql("select armazenamento_id, tabela_id from vendas where hibrido_id = ?");
        q.bind(1, vendaId);
        q.open();
        if (q.eof()) return false;
        const ConsultaProduto consulta = ConsultarProdutoTabela(
            codigo, q.fieldByName("armazenamento_id").asString(), q.fieldByName("tabela_id").asString(), "");
        json::Array achados;
        // A lookup without SQL gives no match; escolhido stays empty, fails to parse below, and
        // the result is false.
        if (!consulta.sql.empty()) {
            db::Query p(startup::banco());
            consulta.preparar(p);
            p.open();
            achados = startup::TConexao::DataSetParaJson(p);
        }
        // The first match is the product, unless several match: then the variant picked is.
        escolhido = achados.empty() ? "" : achados[0].asObject()["produto_id"].asString();
        // IdSelecionado takes the first match even when a variant is picked afterwards.
        sessao.IdSelecionado = escolhido;
        if (achados.size() > 1) {
            const std::optional<VarianteEscolhida> escolha = EscolherVariante(achados);
            // A cancelled variant picker gives false, and nothing is written.
            if (!escolha) return false;
            escolhido = escolha->produtoId;
            gradeEscolhida = escolha->gradeId;
        }
    }
    const auto produto = platform::text::parseWhole(escolhido);
    if (!produto) return false;

    std::string sql =
        "select * from venda_itens where hibrido_venda_id = ? and produto_id = ? and pre_venda = 'true'";
    const auto grade = platform::text::parseWhole(gradeEscolhida);
    // When a variant was picked, only the pre-sale rows of that grade are counted against.
    if (grade) sql += " and grade_id = ?";
    sql += " order by hibrido_id";
    c.Qry.setSql(sql);
    c.Qry.bind(1, vendaId);
    c.Qry.bind(2, *produto);
    if (grade) c.Qry.bind(3, *grade);
    c.Qry.open();
    json::Array linhas = startup::TConexao::DataSetParaJson(c.Qry);
    c.Qry.close();
    if (linhas.empty()) return false;

    // The first row still short of esperado gets the smaller of the scanned quantity and its
    // shortfall. For example, esperado 5, quantidade 3 and a scan of 4 add 2; the other 2 are not
    // carried to the next row. When no row is short, the last row gets the whole scanned quantity.
    json::Object* escolhida = nullptr;
    double acrescimo = quantidade;
    for (json::Value& v : linhas) {
        json::Object& l = v.asObject();
        const double falta = l.number("esperado") - l.number("quantidade");
        if (falta > 0) {
            escolhida = &l;
            acrescimo = std::min(quantidade, falta);
            break;
        }
    }
    if (!escolhida) escolhida = &linhas[linhas.size() - 1].asObject();
    escolhida->set("quantidade", escolhida->number("quantidade") + acrescimo);
    // The row is normalised and checked against the sale's totals before it is written; a row that
    // does not fit ends the operation before the update.
    NormalizarItem(*escolhida, vendaId);
    RecusarSeNaoCouber(vendaId, {escolhida});
    c.AtualizarJson("venda_itens", *escolhida);
    return true;
}

// Rows with a null or "rascunho" status are read in hibrido_id order. Every row's amounts are
// added into the totals.
ItensVenda CarregarItensVenda(int64_t vendaId, bool conferirPreVenda) {
    db::Query q(startup::banco());
    q.setSql(
        "select vi.*, "
        " pgi.descricao n_grade_1,"
        " pgi2.descricao n_grade_2, "
        " g1.descricao_resumida grade_1, "
        " g2.descricao_resumida grade_2 "
        " from venda_itens vi"
        " left join produtos_gradeamento fpg on fpg.id = vi.grade_id "
        " left join produtos_grades_itens pgi on pgi.id = fpg.grade_item_id "
        " left join produtos_grades g1 on g1.id = pgi.grade_id "
        " left join produtos_grades_itens pgi2 on pgi2.id = fpg.grade_item2_id "
        " left join produtos_grades g2 on g2.id = pgi2.grade_id "
        " where vi.hibrido_venda_id = ?"
        " and (vi.status is null or vi.status = 'rascunho' )"
        " order by vi.hibrido_id");
    q.bind(1, vendaId);

    ItensVenda r;
    SomaTotaisVenda soma;
    for (q.open(); !q.eof(); q.next()) {
        auto texto = [&q](const char* c) { return q.fieldByName(c).asString(); };
        auto numero = [&q](const char* c) { return q.fieldByName(c).asFloat(); };
        const double quantidade = numero("quantidade");
        soma.somar(ParcelasLinha::de(q));

        LinhaGrade l;
        std::string descricao = texto("descricao");
        // A non-blank descricao_adicional is put in front of the description with no separator.
        // Each grade adds its short name and item, so "Camisa" with "TAM" and "M" becomes "Camisa
        // TAM M".
        if (!aparado(texto("descricao_adicional")).empty())
            descricao = texto("descricao_adicional") + descricao;
        for (const auto& [nome, grade] :
             {std::pair{"n_grade_1", "grade_1"}, std::pair{"n_grade_2", "grade_2"}}) {
            const std::string n = aparado(texto(nome));
            if (!n.empty()) descricao = aparado(descricao) + " " + aparado(texto(grade)) + " " + n;
        }
        l.descricao = descricao;
        l.gtin = aparado(texto("gtin"));
        l.hashKit = texto("hash_kit");
        l.produtoId = q.fieldByName("produto_id").asInteger();
        l.quantidade = quantidade;
        l.valorUnitario = numero("valor_final");
        l.subTotal = numero("vl_produtos");
        l.id = q.fieldByName("hibrido_id").asInteger();
        // The sequence is the row's 1-based position in the grid.
        l.sequencia = static_cast<int>(r.linhas.size()) + 1;
        l.qtdeColetada = numero("esperado");
        l.promocional = verdadeiro(texto("promocional"));
        l.aplicadoAcimaDe = verdadeiro(texto("aplicado_acima_de"));
        l.pdvAlternativoAplicado = verdadeiro(texto("pdv_alternativo_aplicado"));
        l.condicionalItemId = q.fieldByName("condicional_item_id").asInteger();
        l.promocaoId = q.fieldByName("promocao_id").asInteger();
        l.vlCashback = numero("vl_cashback");
        l.aliqCashback = numero("aliq_cashback");
        // Without checking, every row counts as validated; with it, only rows whose esperado
        // exactly equals quantidade do.
        l.validado = !conferirPreVenda || numero("esperado") == quantidade;
        r.linhas.push_back(std::move(l));
    }
    r.totais = soma.totais();
    return r;
}

}  // namespace pdv::sale
