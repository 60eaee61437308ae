#include "sale/item/product_search.h"

#include <algorithm>
#include <utility>

#include "platform/db/query.h"
#include "platform/json/json.h"
#include "platform/text/ascii.h"
#include "sale/item/produto_venda_sql.h"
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

namespace {

// The filters the trigram index can narrow: its column and the LIKE pattern, in the window's order.
std::vector<std::pair<const char*, std::string>> padroesIndexados(const FiltrosPesquisaProduto& filtros) {
    std::vector<std::pair<const char*, std::string>> r;
    for (const auto& [coluna, texto] :
         {std::pair<const char*, const std::string*>{"descricao", &filtros.descricao},
          {"gtin", &filtros.gtin},
          {"referencia", &filtros.referencia}}) {
        if (!preenchido(*texto)) continue;
        std::string padrao = PadraoPesquisa(*texto);
        if (temTrigrama(padrao)) r.emplace_back(coluna, std::move(padrao));
    }
    return r;
}

// " where a like ? and b like ?" over the index, with its values.
std::string condicaoIndice(const std::vector<std::pair<const char*, std::string>>& padroes,
                           std::vector<platform::db::Param>& valores) {
    std::string sql = std::string(" from ") + startup::kTabelaBuscaProdutos + " where ";
    for (std::size_t i = 0; i < padroes.size(); ++i) {
        sql += std::string(i ? " and " : "") + padroes[i].first + " like ?";
        valores.emplace_back(padroes[i].second);
    }
    return sql;
}

}  // namespace

namespace {

// The rows whose gtin the GTIN box's pattern matches, read from the index of produtos by gtin (a
// scan of that narrow index, with the same LIKE test), fewer than `denso` of them; nothing when the
// box is empty, the index is missing or more rows match. It does not depend on the trigram index,
// so a barcode is found at once while that one fills; once it is complete, that one finds it sooner.
std::optional<std::vector<int64_t>> candidatosPorGtin(const FiltrosPesquisaProduto& filtros, int64_t denso) {
    if (!preenchido(filtros.gtin)) return std::nullopt;
    {
        db::Query q(startup::banco());
        q.setSql("select 1 from sqlite_master where type = 'index' and name = 'idx_produtos_gtin'");
        q.open();
        if (q.eof()) return std::nullopt;
    }
    // A code of digits alone: "%code%" matches exactly the gtins that hold it (case folding and
    // wildcards play no part), which instr tests at a fraction of LIKE's cost.
    const bool digitos =
        std::all_of(filtros.gtin.begin(), filtros.gtin.end(), [](char c) { return c >= '0' && c <= '9'; });
    db::Query q(startup::banco());
    q.setSql(std::string("select rowid from produtos indexed by idx_produtos_gtin where ") +
             (digitos ? "instr(gtin, ?) > 0" : "gtin like ?") + " limit ?");
    q.bind(1, digitos ? filtros.gtin : PadraoPesquisa(filtros.gtin));
    q.bind(2, denso);
    std::vector<int64_t> linhas;
    for (q.open(); !q.eof(); q.next())
        linhas.push_back(q.field(0).asInteger());
    if (static_cast<int64_t>(linhas.size()) >= denso) return std::nullopt;
    std::sort(linhas.begin(), linhas.end());
    return linhas;
}

}  // namespace

std::optional<std::vector<int64_t>> CandidatosBusca(const FiltrosPesquisaProduto& filtros, int64_t denso) {
    // While the trigram index fills, a code in the GTIN box is read through the barcode index.
    if (!startup::IndiceBuscaProdutosPronto()) return candidatosPorGtin(filtros, denso);
    const auto padroes = padroesIndexados(filtros);
    if (padroes.empty()) return std::nullopt;
    ConsultaProduto sonda;
    sonda.sql = "select rowid" + condicaoIndice(padroes, sonda.valores) + " limit ?";
    sonda.valores.emplace_back(denso);
    db::Query q(startup::banco());
    sonda.preparar(q);
    std::vector<int64_t> linhas;
    for (q.open(); !q.eof(); q.next())
        linhas.push_back(q.field(0).asInteger());
    if (static_cast<int64_t>(linhas.size()) >= denso) return std::nullopt;
    return linhas;
}

namespace {

// The statement for these filters; `linhas`, when not empty, is a condition on p.rowid that
// narrows the rows read, with its values.
ConsultaProduto montar(const FiltrosPesquisaProduto& filtros, int64_t empresaId, int64_t armazenamentoId,
                       int64_t tabelaId, const std::string& linhas,
                       std::vector<platform::db::Param> valoresLinhas) {
    ConsultaProduto r;
    r.valores = {empresaId, armazenamentoId, tabelaId};

    // The filters in the window's order.
    std::string filtro;
    const auto like = [&](const char* coluna, const std::string& texto) {
        if (!preenchido(texto)) return;
        filtro += std::string(" and ") + coluna + " like ?";
        r.valores.emplace_back(PadraoPesquisa(texto));
    };
    like("p.descricao", filtros.descricao);
    like("p.gtin", filtros.gtin);
    like("pm.descricao", filtros.marca);
    if (preenchido(filtros.codigoProduto)) {
        filtro += " and p.id = ?";
        r.valores.emplace_back(filtros.codigoProduto);
    }
    like("p.referencia", filtros.referencia);

    // Narrowed to a few rows, they are read by rowid: "not indexed" keeps the planner, which has
    // no statistics on a terminal, from reading produtos whole in description order and testing
    // each row against the list instead.
    r.sql = std::string(kPesquisa) + (linhas.empty() ? "" : " not indexed") +
            std::string(kJuncoesProdutoVenda) + std::string(kFiltroAtivos) + filtro;
    if (!linhas.empty()) {
        r.sql += " and p.rowid in (" + linhas + ")";
        for (auto& v : valoresLinhas)
            r.valores.push_back(std::move(v));
    }
    // Variants of equal descriptions come in a fixed order, so the 1000 rows are always the same.
    r.sql += " order by p.descricao collate nocase, p.id, p.gradeamento_id limit " +
             std::to_string(kLimitePesquisaProdutos);
    return r;
}

}  // namespace

ConsultaProduto MontarPesquisaProdutos(const FiltrosPesquisaProduto& filtros, int64_t empresaId,
                                       int64_t armazenamentoId, int64_t tabelaId, bool usarIndice) {
    const auto indexados = padroesIndexados(filtros);
    if (!usarIndice || indexados.empty())
        return montar(filtros, empresaId, armazenamentoId, tabelaId, {}, {});
    std::vector<platform::db::Param> valores;
    const std::string linhas = "select rowid" + condicaoIndice(indexados, valores);
    return montar(filtros, empresaId, armazenamentoId, tabelaId, linhas, std::move(valores));
}

ConsultaProduto MontarPesquisaProdutos(const FiltrosPesquisaProduto& filtros, int64_t empresaId,
                                       int64_t armazenamentoId, int64_t tabelaId,
                                       const std::vector<int64_t>& candidatos) {
    // The rowids bound as one JSON array.
    platform::json::Array lista;
    lista.reserve(candidatos.size());
    for (int64_t rowid : candidatos)
        lista.add(static_cast<long long>(rowid));
    return montar(filtros, empresaId, armazenamentoId, tabelaId, "select value from json_each(?)",
                  {lista.toJson()});
}

std::vector<LinhaPesquisaProduto> PesquisarProdutos(const FiltrosPesquisaProduto& filtros,
                                                    int64_t& tabelaId) {
    startup::TSessao& sessao = startup::Sessao();
    const int64_t armazenamento = sessao.ArmazenamentoId();
    if (armazenamento == 0) startup::MsgErro("Tabela de Armazenamento não informado(armazenamento_id)");
    if (tabelaId == 0) tabelaId = sessao.TabelaPrecoId();
    if (tabelaId == 0) startup::MsgErro("Tabela de Preço padrão não informado(tabela_preco_id)");

    const std::optional<std::vector<int64_t>> candidatos = CandidatosBusca(filtros);
    const ConsultaProduto consulta =
        candidatos ? MontarPesquisaProdutos(filtros, sessao.EmpresaId(), armazenamento, tabelaId, *candidatos)
                   : MontarPesquisaProdutos(filtros, sessao.EmpresaId(), armazenamento, tabelaId, false);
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
