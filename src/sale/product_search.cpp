#include "sale/product_search.h"

#include <utility>

#include "platform/db/query.h"
#include "platform/text/ascii.h"
#include "sale/produto_venda_sql.h"
#include "startup/base/rotinas.h"
#include "startup/base/udm.h"
#include "startup/database/estrutura.h"
#include "startup/database/quv_conexao.h"
#include "startup/session/tobrik_pdv_sessao.h"

namespace pdv::sale {

namespace {

namespace db = platform::db;

// The columns, then the joins of a variant on sale (values: company, stock location, price table),
// then "where p.ativo = 'true'" and the filters.
// The NCM's description is the first row of its code: the NCM table may hold a code more than
// once (its "ex" rows), and a join would repeat the variant.
constexpr std::string_view kPesquisa =
    "select p.id, p.descricao, p.gtin, p.referencia, p.ativo, p.ncm_id as ncm, p.tipo_produto,"
    " sg.descricao as n_subgrupo, pg.descricao as n_grupo, trim(pm.descricao) as n_marca,"
    " pu.un as n_unidade, pc.descricao as n_colecao,"
    " case when coalesce(cast(p.gradeamento_id as integer), 0) > 0 then peg.saldo_gerencial"
    " else pe2.saldo_gerencial end as saldo,"
    " ppv.valor, tp.descricao as n_tabela,"
    " (select ncm.descricao from lista_ncm ncm where ncm.ncm = p.ncm_id limit 1) as n_ncm,"
    " p.gradeamento_id, pgi.descricao as n_grade_1, pgi2.descricao as n_grade_2"
    " from produtos p";
constexpr std::string_view kFiltroAtivos = " where p.ativo = 'true'";

bool preenchido(const std::string& texto) {
    return !platform::text::trimBlanks(texto).empty();
}

// Whether the trigram index can narrow the pattern: it needs a run of three characters or more
// between LIKE's wildcards (with a shorter one it would read every row).
bool temTrigrama(std::string_view padrao) {
    int corrida = 0;
    for (unsigned char c : padrao) {
        if (c == '%' || c == '_') {
            corrida = 0;
        } else if ((c & 0xC0) != 0x80 && ++corrida >= 3) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::string PadraoPesquisa(std::string_view texto) {
    std::string padrao = "%";
    for (char c : texto)
        padrao += c == ' ' ? '%' : c;
    padrao += '%';
    return padrao;
}

ConsultaProduto MontarPesquisaProdutos(const FiltrosPesquisaProduto& filtros, int64_t empresaId,
                                       int64_t armazenamentoId, int64_t tabelaId, bool usarIndice) {
    ConsultaProduto r;
    r.valores = {empresaId, armazenamentoId, tabelaId};

    // The filters in the window's order; the ones the index can narrow are kept for it.
    std::string filtro;
    std::vector<std::pair<const char*, std::string>> indexados;
    const auto like = [&](const char* coluna, const char* colunaIndice, const std::string& texto) {
        if (!preenchido(texto)) return;
        std::string padrao = PadraoPesquisa(texto);
        filtro += std::string(" and ") + coluna + " like ?";
        r.valores.emplace_back(padrao);
        if (colunaIndice && temTrigrama(padrao)) indexados.emplace_back(colunaIndice, std::move(padrao));
    };
    like("p.descricao", "descricao", filtros.descricao);
    like("p.gtin", "gtin", filtros.gtin);
    like("pm.descricao", nullptr, filtros.marca);
    if (preenchido(filtros.codigoProduto)) {
        filtro += " and p.id = ?";
        r.valores.emplace_back(filtros.codigoProduto);
    }
    like("p.referencia", "referencia", filtros.referencia);

    // Narrowed through the index, the rows are read by rowid from the ids it gives: "not indexed"
    // keeps the planner, which has no statistics on a terminal, from reading produtos whole in
    // description order and testing each row against that list instead.
    const bool porIndice = usarIndice && !indexados.empty();
    r.sql = std::string(kPesquisa) + (porIndice ? " not indexed" : "") + std::string(kJuncoesProdutoVenda) +
            std::string(kFiltroAtivos) + filtro;
    if (porIndice) {
        r.sql +=
            std::string(" and p.rowid in (select rowid from ") + startup::kTabelaBuscaProdutos + " where ";
        for (std::size_t i = 0; i < indexados.size(); ++i) {
            r.sql += std::string(i ? " and " : "") + indexados[i].first + " like ?";
            r.valores.emplace_back(std::move(indexados[i].second));
        }
        r.sql += ")";
    }
    // Variants of equal descriptions come in a fixed order, so the 1000 rows are always the same.
    r.sql += " order by p.descricao collate nocase, p.id, p.gradeamento_id limit " +
             std::to_string(kLimitePesquisaProdutos);
    return r;
}

std::vector<LinhaPesquisaProduto> PesquisarProdutos(const FiltrosPesquisaProduto& filtros,
                                                    int64_t& tabelaId) {
    startup::TSessao& sessao = startup::Sessao();
    const int64_t armazenamento = sessao.ArmazenamentoId();
    if (armazenamento == 0) startup::MsgErro("Tabela de Armazenamento não informado(armazenamento_id)");
    if (tabelaId == 0) tabelaId = sessao.TabelaPrecoId();
    if (tabelaId == 0) startup::MsgErro("Tabela de Preço padrão não informado(tabela_preco_id)");

    const ConsultaProduto consulta = MontarPesquisaProdutos(filtros, sessao.EmpresaId(), armazenamento,
                                                            tabelaId, startup::IndiceBuscaProdutosPronto());
    startup::TConexao c;
    consulta.preparar(c.Qry);
    std::vector<LinhaPesquisaProduto> linhas;
    for (c.Qry.open(); !c.Qry.eof(); c.Qry.next()) {
        LinhaPesquisaProduto l;
        l.id = c.Qry.fieldByName("id").asInteger();
        l.descricao = c.Qry.fieldByName("descricao").asString();
        l.n_marca = c.Qry.fieldByName("n_marca").asString();
        l.saldo = c.Qry.fieldByName("saldo").asFloat();
        l.grade_id = c.Qry.fieldByName("gradeamento_id").asInteger();
        l.un_medida = c.Qry.fieldByName("n_unidade").asString();
        l.valor = c.Qry.fieldByName("valor").asFloat();
        l.n_grade_1 = c.Qry.fieldByName("n_grade_1").asString();
        l.n_grade_2 = c.Qry.fieldByName("n_grade_2").asString();
        l.referencia = c.Qry.fieldByName("referencia").asString();
        linhas.push_back(std::move(l));
    }
    c.Qry.close();
    return linhas;
}

}  // namespace pdv::sale
